// The strokes of the view as the program applies them; see stroke_edits.h.
#include "app/input/stroke_edits.h"

#include "app/shell/app.h"
#include "app/input/pick_actions.h"
#include "app/dialogs/file_dialogs.h"
#include "core/command_ids.h"
#include "core/lang.h"
#include "platform/file_io.h"
#include "view/strokes.h"
#include "view/trace_nc.h"
#include "view/update_region.h"

namespace {

// Connects the stroke code of the view to the running program. Each step of a stroke builds an
// AppStrokeHost and a StrokeContext over the App's own work, screen and trace list, runs the
// stroke and then shows what was drawn; during it the stroke calls back through the host for the
// cell, sounds, redraws and panel. The trace list that the strokes share is also what the NC
// writer reads, so a path must have been traced before it can be written. Direct drawing takes
// place only outside batch mode with the view display active, which is what view_live tests.
bool view_live(const App& app) { return !app_batch(app) && app.display == &app.view_display; }

// The window's side of a stroke: the cell lookup, the sounds, the partial redraw, the panel.
struct AppStrokeHost : StrokeHost {
    explicit AppStrokeHost(App& a) : app(a) {}
    int cursor_cell(int32_t& column, int32_t& row) override { return draw_cursor_cell(app, column, row); }
    void play_sound(std::string_view name, bool looped) override
    {
        app_snd_play_file(app, name, looped ? SoundMode::Looped : SoundMode::Once);
    }
    void redraw_region() override
    {
        if (!view_live(app)) return;
        const Rect& v = app.state.view_rect;
        const DirtyRect& dirty = app.screen.dirty;
        if (v.empty()) {
            // A minimised window: the next paint draws it all.
            if (dirty.xmin <= dirty.xmax) app.state.redraw_all = 1;
            return;
        }
        // The display carries the run's cut state only for this drawing: it is set before the
        // context is made from the display and goes back to 0 afterwards, so that other drawing
        // does not see it.
        app.view_display.cutState = app.run.sim.cut_state;
        DrawContext ctx = app.view_display.context(0);
        RasterRect copied;
        ::draw_update_region(ctx, app.draw.back_buffer_dc, dirty, 0, app_view_window_dc(app), nullptr, nullptr, &copied);
        app.view_display.cutState = 0;
        // The view is reported as drawn only where pixels were really copied; an empty rectangle
        // means that none were.
        if (copied.left < copied.right && copied.top < copied.bottom)
            app_view_window_drawn(app, Rect{copied.left, copied.top, copied.right, copied.bottom});
    }
    // Called once a stroke has completed its record: the one before the count.
    void draw_status_position() override
    {
        // With three points recorded the last is index 2. The index is set first because the panel
        // is drawn from the state right after.
        app.state.trace_last = app.state.trace_count - 1;
        app_panel_draw_position(app);
    }
    void draw_work_extents() override { app_panel_draw_extents(app); }
    void set_grinding_cursor() override { app.platform.set_cursor(app_mode_cursor(kCursorGrind)); }
    void enable_paint_all() override { app.platform.menu().enable(cmd_id(CommandId::PaintEverything), true); }
    App& app;
};

// The blocks of a stroke; the trace list is allocated at start-up.
StrokeContext stroke_context(App& app, AppStrokeHost& host)
{
    AppState& st = app.state;
    // Both lists get their full length before they go into the context, so each index below
    // kTracePointCount exists in both.
    if (st.trace_points.size() < size_t(kTracePointCount)) st.trace_points.resize(size_t(kTracePointCount));
    if (st.trace_pen_flags.size() < size_t(kTracePointCount)) st.trace_pen_flags.resize(size_t(kTracePointCount));
    return StrokeContext{app.work,
                         app.screen,
                         app.view,
                         app.draw,
                         app.pick,
                         st.trace_points,
                         st.trace_pen_flags,
                         st.trace_count,
                         app.nc.state.origin,
                         app.dialogs.edit.painted_all,
                         app.run.sim.cut_state,
                         app.mouse.grind_level,
                         app.settings.define.sound_on != 0,
                         host};
}

// A uniform block is drawn as one; the first stroke that shapes it has the whole view drawn
// again as a shaped work, or the picture outside the stroke would stay in the block's drawing.
void redraw_if_shaped(App& app, int32_t shapeBefore)
{
    if (shapeBefore == 1 && app.work.shape == 2 && view_live(app)) app_redraw_view(app, false, false);
}

}  // namespace

void app_mark_stroke(App& app, int32_t mode, float width)
{
    AppStrokeHost host(app);
    StrokeContext ctx = stroke_context(app, host);
    // The shape is taken before the stroke, since the stroke itself may turn 1 into 2 and
    // redraw_if_shaped compares the two.
    const int32_t shape = app.work.shape;
    view_trace_mark_stroke(ctx, width, mode == kCursorBrush, app.mouse.spatula != 0);
    redraw_if_shaped(app, shape);
    app_view_show_drawn(app);
}

void app_edit_stroke(App& app, int32_t tool, float dz, float width)
{
    const EditToolSizes& s = app.settings.define.edit_tool_sizes;
    // A tool that is neither weld nor grind takes the sandpaper's pen.
    const int32_t pen = tool == kEditWeld ? s.weldingPen : tool == kEditGrind ? s.grinderPen : s.paperPen;
    AppStrokeHost host(app);
    StrokeContext ctx = stroke_context(app, host);
    const int32_t shape = app.work.shape;
    view_edit_stroke(ctx, tool, dz, width, pen);
    redraw_if_shaped(app, shape);
    app_view_show_drawn(app);
}

int app_write_trace_nc(App& app, const std::string& path)
{
    const AppState& st = app.state;
    // A negative count becomes 0 before the conversion, as size_t would make it huge. The smallest
    // of the three then bounds both spans: a count of 50 with 40 flags writes 40 points.
    const size_t count = std::min({size_t(std::max(st.trace_count, 0)), st.trace_points.size(), st.trace_pen_flags.size()});
    if (count == 0) return 0;
    const int rc = view_write_trace_nc(path, std::span(st.trace_points.data(), count),
                                       std::span(st.trace_pen_flags.data(), count), app.controller.startChar,
                                       app.controller.unitsPerMm, app.nc.state.toolPosition[2]);
    if (rc == kFileOk) return 1;
    app.messages.message_box("Write Error: " + path, "Disk Over?");
    return 0;
}

int64_t app_trace_nc_command(App& app)
{
    if (app_batch(app)) {
        app_dialog_cancelled_in_batch(app, ui_text("NCデータ出力", "Write the traced path as NC"));
        return 0;
    }
    std::string path = app.state.trace_nc_name;
    if (dlg_save_file(app, kSaveDialogNc, app.settings.nc.nc_dir, path) != 1) return 0;
    // The dialog works on a copy, so a cancelled dialog leaves the last name as it was.
    app.state.trace_nc_name = path;
    app.platform.set_cursor(CursorShape::Wait);
    app_write_trace_nc(app, path);
    app.subsystems.view_restore_cursor(app);
    return 0;
}
