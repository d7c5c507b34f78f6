// The work editing commands that reshape the work; see work_edit.h.
#include "app/dialogs/work_edit.h"

#include <algorithm>
#include <cassert>
#include <span>

#include "app/shell/app.h"
#include "app/base/batch.h"
#include "app/dialogs/edit_commands.h"
#include "core/definition_host.h"
#include "core/lang.h"

namespace {

UndoNcLink undo_link(App& app) { return app_undo_link(app); }
bool needs_work(App& app, const char* japanese, const char* english) { return app_needs_work(app, japanese, english); }

// The basic model's file no longer fits a work that turned or moved.
void drop_basic_model(App& app)
{
    // The path goes together with the loaded model, since a path left behind would still name a
    // model lying in the old position.
    app.settings.dmf.basic_model_path.clear();
    work_free_basic_model(app.work);
}

// The view of the reshaped work, outside batch mode: reprojected and drawn in full, with the
// panel and its work extents.
void redraw(App& app)
{
    if (app_batch(app)) return;
    app.display->draw_project_grid();
    // Both flags must be set before window_update, because the paint it brings about reads them.
    app.state.redraw_all = 1;
    app.state.panel_dirty = 1;
    app.platform.window_invalidate(&app.state.view_rect);
    app.platform.window_update();
}

// Spare layers for a quarter turn. One that stays empty means the layer held by the work is
// already long enough, so the swap after the turn skips it.
struct TurnedLayers {
    WorkLayer<int32_t> rowBuffer;
    WorkLayer<double> colScratch, rowScratch;
};

}  // namespace

UndoNcLink app_undo_link(App& app)
{
    // The spans look straight into the interpreter's state and copy nothing, so a link must not
    // outlive `app`.
    return {std::span<double, 3>(app.nc.state.toolPosition), std::span<double, 3>(app.nc.state.origin)};
}

// Shape 0 means that no work is held. The refusal is also recorded as an input failure, so a
// caller just returns 0 without reporting again.
bool app_needs_work(App& app, const char* japanese, const char* english)
{
    if (app.work.shape != 0) return true;
    app.messages.message_box(std::string(ui_text("被切削材がありません: ", "There is no work for: ")) +
                                 ui_text(japanese, english),
                             "velmor");
    app_step_failed(app, kBatchExitInput);
    return false;
}

int64_t app_rotate_command(App& app, int64_t mode)
{
    assert(mode > 0 && "lParam 0 goes to the dialog");
    // The clamp keeps a large lParam from wrapping into a valid mode: 4294967297 would be cut to
    // 1, but becomes INT32_MAX and fails the range test in app_work_rotate.
    app_work_rotate(app, int32_t(std::min<int64_t>(mode, INT32_MAX)));
    return 0;
}

int64_t app_move_command(App& app, int64_t mode)
{
    assert(mode > 0 && "lParam 0 goes to the dialog");
    // Clamped as for the rotation, and a mode that app_work_move does not know makes it return
    // before the work changes. The amounts come from the command line.
    app_work_move(app, int32_t(std::min<int64_t>(mode, INT32_MAX)), app.command_line.move_amount);
    return 0;
}

namespace {

// The per-row and per-column layers of the turned grid (nx and ny exchanged), had before the
// work turns so that a refusal leaves it as it was. Returns false when the memory is not there.
bool alloc_turned_layers(WorkGrid& w, TurnedLayers& out)
{
    WorkSize size;
    // The exchanged counts are checked before anything is allocated.
    if (work_check_size(w, w.ny, w.nx, size) != 1) return false;
    const size_t nx = size_t(w.ny), ny = size_t(w.nx);  // after the turn
    // Allocates only when the held layer is too short; otherwise `fresh` stays empty and the call
    // still succeeds.
    auto take = [](WorkLayer<double>& fresh, const WorkLayer<double>& held, size_t count) {
        return held.count() >= count || fresh.alloc(count) == 1;
    };
    // A work of 300 by 200 points turns into 200 by 300: the row buffer then needs 200 entries,
    // colScratch 202 and rowScratch 302.
    if (w.rowBuffer.count() < nx && out.rowBuffer.alloc(nx) != 1) return false;
    return take(out.colScratch, w.colScratch, nx + 2) && take(out.rowScratch, w.rowScratch, ny + 2);
}

}  // namespace

int app_work_rotate(App& app, int32_t mode)
{
    if (!needs_work(app, "回転・ミラー", "rotate or mirror the work")) return 0;
    // The modes are tested as one range, so their values must stay consecutive, with kRotatePlus90
    // first and kMirrorY last.
    if (mode < kRotatePlus90 || mode > kMirrorY) {
        app.messages.message_box(ui_text("回転・ミラーの指定が正しくありません。", "The rotate or mirror mode is not valid."),
                                 "Rotation and Mirror");
        app_step_failed(app, kBatchExitInput);
        return 0;
    }
    WorkGrid& w = app.work;
    // A quarter turn exchanges nx and ny; the other modes keep the counts, so they need neither
    // new layers nor new extents.
    const bool quarter = mode == kRotatePlus90 || mode == kRotateMinus90;
    TurnedLayers turned;
    if (quarter && !alloc_turned_layers(w, turned)) {
        // Nothing has changed yet: the work stays as it was, unturned.
        work_report_memory_over(app.messages);
        app_step_failed(app, kBatchExitWork);
        return 0;
    }
    drop_basic_model(app);
    // The snapshot has to come before the turn, or undo would have nothing older to return to.
    work_save_undo(w, undo_link(app));
    if (work_rotate_mirror(w, mode) != 1) {
        work_report_memory_over(app.messages);
        app_step_failed(app, kBatchExitWork);
        return 0;
    }
    if (quarter) {
        // The counts are exchanged first because the last indices and maxima below derive from
        // them: 300 by 200 gives nx 200 and lastCol 199.
        std::swap(w.nx, w.ny);
        w.lastCol = w.nx - 1;
        w.lastRow = w.ny - 1;
        app.state.difference_display = 0;
        // The layers had above take the exchanged sizes; the rest keep their cell count.
        if (!turned.rowBuffer.empty()) w.rowBuffer.swap(turned.rowBuffer);
        if (!turned.colScratch.empty()) w.colScratch.swap(turned.colScratch);
        if (!turned.rowScratch.empty()) w.rowScratch.swap(turned.rowScratch);
        std::swap(w.capNx, w.capNy);
        // The minimum corner stays in place and the maxima are recomputed from it: origin 0, pitch
        // 0.5 and 201 points give 100.
        w.maxX = w.blockMax[0] = w.originX + (w.nx - 1) * w.pitch;
        w.maxY = w.blockMax[1] = w.originY + (w.ny - 1) * w.pitch;
        if (!app_batch(app)) {
            app.subsystems.draw_view_update_rotation(app);
            app.subsystems.draw_view_zoom_to_fit(app);
        }
    }
    if (!app_batch(app)) app.display->draw_view_centre_on_stock();
    redraw(app);
    return 1;
}

int app_work_move(App& app, int32_t mode, const std::array<double, 3>& values)
{
    if (!needs_work(app, "移動", "move the work")) return 0;
    // An unknown mode is turned away without a message, before the basic model is dropped or the
    // undo copy replaced.
    if (mode != kMoveByAmounts && mode != kMoveToMinimum) return 0;
    drop_basic_model(app);
    work_save_undo(app.work, undo_link(app));
    work_move(app.work, mode, values);
    if (app_batch(app)) return 1;
    // The undo copy is the moved work: undoing at once shows no change.
    work_save_undo(app.work, undo_link(app));
    redraw(app);
    return 1;
}

int app_work_xyz_cut(App& app, const ZCutParams& zc, double x0, double y0, double x1, double y1)
{
    if (!needs_work(app, "XYZカット", "the XYZ cut")) return 0;
    WorkGrid& w = app.work;
    // Any side of the rectangle that lies inside the work calls for a crop. For a work from 0 to
    // 100 on both axes, x0 = 10 crops, while a rectangle from -5 to 105, or one exactly on the
    // edges, leaves just the Z cut.
    if (x0 > w.originX || y0 > w.originY || x1 < w.maxX || y1 < w.maxY) {
        work_save_undo(w, undo_link(app));
        // The crop receives the Z parameters too, so this branch makes no separate call to
        // work_z_cut.
        if (work_crop_to_rect(w, *app.display, zc, x0, y0, x1, y1) != 1) {
            app.messages.message_box(ui_text("切り取る範囲が正しくありません。", "The range to keep is not valid."), "XYZ-Cut");
            app_step_failed(app, kBatchExitInput);
            return 0;
        }
        app.display->draw_set_decimation(1);
    } else {
        work_save_undo(w, undo_link(app));
        work_z_cut(w, zc);
    }
    app_redraw_with_sound(app, ToolSound{nullptr, "grinder2.wav", "grindoff.wav", true});
    return 1;
}

int app_work_thin(App& app, const ThinParams& thin)
{
    if (!needs_work(app, "間引き", "thin the grid")) return 0;
    // A count below 2 returns before the snapshot, so the existing undo copy survives.
    if (thin.count < 2) return 0;
    work_save_undo(app.work, undo_link(app));
    work_thin_grid(app.work, thin);
    app_work_refresh_after_resize(app);
    return 1;
}

// Expects nx, ny, pitch and the heights to describe the new grid already, and rebuilds what
// depends on them: indices, cell count, coordinates, pitch settings, tool, top and shape.
void app_work_refresh_after_resize(App& app)
{
    WorkGrid& w = app.work;
    w.lastCol = w.nx - 1;
    w.lastRow = w.ny - 1;
    // The casts come before the product: 50000 by 50000 is 2500000000, too large for a signed
    // 32-bit number but not for this one.
    w.cellCount = uint32_t(w.nx) * uint32_t(w.ny);
    const size_t m = size_t(std::max(w.nx, w.ny));
    // Entries are distances from the grid's first point, so with pitch 0.5 entry 3 is 1.5. The
    // second bound keeps the loop inside the table.
    for (size_t k = 0; k < m && k < w.coordTable.count(); ++k) w.coordTable[k] = double(k) * w.pitch;
    DefineSettings& d = app.settings.define;
    d.work_pitch_setting = w.pitch;
    // An automatic move pitch follows the grid: pitch 0.2 with factor 0.5 gives 0.1. One set by
    // hand stays.
    if (d.move_pitch_auto) d.move_pitch = w.pitch * d.move_pitch_factor;
    w.cellArea = w.pitch * w.pitch;
    AppDefinitionHost definitions(app);
    const ToolContext ctx{app.settings, app.machine, definitions, w.pitch};
    // The tool is selected for a given pitch, so the initial tool is selected again once the grid
    // has a new one.
    ttl_select_tool(app.current_tool, app.tool_table, ctx, app.tool_table.initial_tool, 1, w.pitch);
    app.display->draw_set_decimation(1);
    // Shape 1 is provisional here and holds only if the scan below finds a uniform block; in share
    // mode the shape is 2 at once and that scan does not run.
    w.shape = w.config.shareMode ? 2 : 1;
    float top = -999999.9f;
    // The top must be known before the comparison below. Keeping it as a float, like the heights,
    // makes that comparison exact.
    for (uint32_t i = 0; i < w.cellCount; ++i) top = std::max(top, w.heights[i]);
    w.topZ = double(top);
    // The first point below the top or with paint on it settles the shape as 2 and ends the loop:
    // a single height of 9.5 under a top of 10 is enough.
    for (uint32_t i = 0; i < w.cellCount && w.shape == 1; ++i)
        if (w.heights[i] != top || w.paint[i] != 0) w.shape = 2;
    redraw(app);
}
