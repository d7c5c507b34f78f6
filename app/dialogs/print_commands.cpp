// The print and picture commands; see print_commands.h.
#include "app/dialogs/print_commands.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/shell/app.h"
#include "app/dialogs/file_dialogs.h"
#include "app/base/title.h"
#include "core/alarms.h"
#include "core/lang.h"
#include "links/png_picture.h"

namespace {

// The program's name: the print job's name.
constexpr const char* kProgramName = "velmor";

// True when there is a live view to work on: not in batch, and with app.display pointing at the
// app's own view. app_full_detail_redraw returns on false before it touches the cursor or the
// display.
bool view_drawn(const App& app) { return !app_batch(app) && app.display == &app.view_display; }

// The view rectangle of the back buffer, copied. Returns false when there is none.
bool copy_view(const App& app, RasterSurface& out)
{
    const RasterRect& r = app.draw.view_rect;
    // Right and bottom are exclusive: left 10 and right 650 give a surface 640 wide. Without a
    // surface app_print_view ends with no message.
    if (raster_create(out, r.right - r.left, r.bottom - r.top, raster_rgb(0, 0, 0)) != 1) return false;
    RasterDC dc;
    raster_dc_init(dc, out);
    raster_blit(dc, 0, 0, out.width, out.height, app.draw.back_buffer_bitmap, r.left, r.top);
    return true;
}

}  // namespace

void app_full_detail_redraw(App& app)
{
    if (!view_drawn(app)) return;
    app.platform.set_cursor(CursorShape::Wait);
    const DrawState& d = app.draw;
    // The wait cursor set above stays on when this returns. Both callers put the cursor back later
    // with view_restore_cursor, on the cancelled paths too.
    if (app.work.shape == 0 || d.last_mesh_step <= 1 || d.last_mesh_mode != 0) return;
    HostNotifier notifier(app.messages, app.log);
    DefineSettings& define = app.settings.define;
    if (!msg_ask_detail_display(notifier, define.display_guidance)) return;
    const int32_t mesh = define.mesh_mode;
    define.mesh_mode = 0;
    app.display->draw_set_decimation(0);
    // The box is taken before the grid is projected again, so that it can be put back once
    // thinning is on and the visible range worked out from it.
    const VisibleBox box = app.screen.visibleBox;
    app.display->draw_project_grid();
    app_redraw_view(app, false, true);
    // The back buffer keeps the full picture; the view goes on thinned.
    define.mesh_mode = mesh;
    app.display->draw_set_decimation(1);
    app.screen.visibleBox = box;
    draw_visible_range(app.screen, app.view, app.work);
}

int64_t app_save_picture(App& app)
{
    app.state.redraw_all = 0;
    app.draw.redraw_all = 0;
    app_full_detail_redraw(app);
    // The tool at the control point (with TOOL DISPLAY and a work held) and the axis triad.
    const OverlaysInBackBuffer overlays(app);
    // path goes in as the suggested name, and the picture is written to whatever it holds after
    // the dialog.
    std::string path = app.state.work_title_name;
    const int chosen = dlg_save_file(app, kSaveDialogPicture, app.settings.dmf.dmf_dir, path);
    if (chosen != 1) {
        app.subsystems.view_restore_cursor(app);
        return 0;
    }
    app.platform.set_cursor(CursorShape::Wait);
    const RasterRect& r = app.draw.view_rect;
    const int written =
        png_save_window(path, app.draw.back_buffer_bitmap, r.left, r.top, r.right - r.left, r.bottom - r.top);
    app.subsystems.view_restore_cursor(app);
    if (!written)
        app.messages.message_box(ui_text("画像を書き込めませんでした: ", "The picture could not be written: ") + path,
                                 "Write Error");
    return 0;
}

int64_t app_print_view(App& app)
{
    // Nobody is there to choose a printer.
    if (app_batch(app)) {
        app_dialog_cancelled_in_batch(app, ui_text("印刷", "Print"));
        return 0;
    }
    app_full_detail_redraw(app);
    Printer& printer = app.platform.printer();
    // The flag is set after a successful fetch, so a failed one is tried again at the next print.
    if (!app.state.printer_ready) {
        if (!printer.fetch_default()) {
            app.subsystems.view_restore_cursor(app);
            return 0;
        }
        app.state.printer_ready = 1;
    }
    const int chosen = app.platform.print_dialog();
    app.subsystems.view_restore_cursor(app);
    if (chosen != 1) return 0;
    if (!printer.takes_raster_images()) {
        app.messages.message_box("Cannot Print Raster Images", "Error");
        return 0;
    }
    // This has to stand before copy_view: the copy is taken from the back buffer, and the tool and
    // triad must already be in it.
    const OverlaysInBackBuffer overlays(app);
    // The scale is taken per axis, with 1 as the least screen resolution so the division cannot be
    // by zero. A 600 dpi printer over a 96 dpi screen gives 6.25, so a view 801 wide prints 5006
    // wide, truncated from 5006.25.
    const double sx = double(printer.dpi_x()) / double(std::max(1, printer.screen_dpi_x()));
    const double sy = double(printer.dpi_y()) / double(std::max(1, printer.screen_dpi_y()));
    RasterSurface picture;
    if (!copy_view(app, picture)) return 0;
    PrintJob job;
    job.document = kProgramName;
    // The job holds just a pointer, so picture must stay alive until print returns.
    job.picture = &picture;
    job.width = int32_t(std::trunc(picture.width * sx));
    job.height = int32_t(std::trunc(picture.height * sy));
    job.copies = printer.copies();
    app.platform.set_cursor(CursorShape::Wait);
    const int printed = printer.print(job);
    app.subsystems.view_restore_cursor(app);
    if (!printed) app.messages.message_box(ui_text("印刷できませんでした。", "The view could not be printed."), "Error");
    return 0;
}
