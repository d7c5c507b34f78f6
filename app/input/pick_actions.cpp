// What a pick does in the program; see pick_actions.h.
#include "app/input/pick_actions.h"

#include <cmath>
#include <string>

#include "app/shell/app.h"
#include "core/lang.h"
#include "platform/numtext.h"
#include "platform/textcode.h"
#include "view/pick.h"
#include "work/work_difference.h"

namespace {

// Turns the cursor position into a work cell and acts on it by cursor mode. view_pick_work_point
// gets the cell from draw_cursor_cell and leaves what it found in app.pick, the trace list and, in
// the watch modes, the run's watched cell. app_find_nc_line searches for no cell itself: it works
// from the picked_line an earlier pick left, so the pick has to come first. The cross and the gap
// lines go straight to the view window under a clip and are then reported as drawn; both are left
// out in batch mode, on another display or without a usable screen grid.
constexpr uint32_t kBlinkMs = 100;

RasterRect view_rect(const App& app)
{
    const Rect& r = app.state.view_rect;
    return RasterRect{r.left, r.top, r.right, r.bottom};
}

bool sound_on(const App& app) { return app.settings.define.sound_on != 0; }

// Cell indexes run from 0 to cellCount - 1, so one past the count matches no cell. Zero could not
// mark this, since it is the first cell.
void watch_none(App& app) { app.work_state.watch_cell = app.work.cellCount + 1; }

// The red cross of a pick at the cell's screen point, 2 pixels each way, clipped to the view.
void draw_pick_cross(App& app, int32_t column, int32_t row)
{
    if (app_batch(app) || app.display != &app.view_display || !screen_grid_usable(app.work)) return;
    const WorkGrid& g = app.work;
    const size_t at = size_t(row) * size_t(g.nx) + size_t(column);
    // screenXY holds the x of every cell first and then the y, so the y lies cellCount entries
    // further on. With nx = 100, column 5 of row 2 is index 205, and its y is at cellCount + 205.
    const int32_t x = g.screenXY[at], y = g.screenXY[size_t(g.cellCount) + at];
    RasterDC& dc = app_view_window_dc(app);
    raster_set_clip(dc, view_rect(app));
    raster_select_pen(dc, app.resources.redPen);
    const RasterPoint across[2] = {{x - 2, y}, {x + 3, y}};
    const RasterPoint down[2] = {{x, y - 2}, {x, y + 3}};
    raster_polyline(dc, across);
    raster_polyline(dc, down);
    raster_clear_clip(dc);
    // The right and bottom edges of the rectangle are exclusive: x + 3 is needed to take in pixel
    // x + 2.
    app_view_window_drawn(app, rect_intersect(Rect{x - 2, y - 2, x + 3, y + 3}, app.state.view_rect));
}

// One state of the NC-line blink, on the screen before the wait that follows it.
void show_strip(App& app, int32_t mode)
{
    app.panel.state.nc_strip_mode = mode;
    app_panel_draw_nc(app);
    app_view_show_drawn(app);
}

// "pi.wav" to its end, or the same pause without a sound.
void beep_or_wait(App& app)
{
    // Without sound the player is not called at all, and a play that fails also ends in the pause,
    // so the blink keeps its rhythm in each case.
    if (!(sound_on(app) && app.links->snd_play("pi.wav", true))) app.platform.sleep_ms(kBlinkMs);
}

void report_line_not_found(App& app, int32_t found, int32_t line)
{
    const std::string& path = app.nc.nc_path;
    if (found == kNcLineNoFile) {
        app.messages.message_box(ui_text("NCデータが存在しません", "The NC data does not exist."), path);
        return;
    }
    app.messages.message_box(ui_english() ? num_format("The NC data has no line %d.", line)
                                          : num_format("NCデータに%d行目がありません", line),
                             path);
}

// The two gaps between the work and the basic model (or its file) at a FindLine pick, and the
// lines from the cell to the model points they reach, in the plus or minus pen.
void show_gaps(App& app, int32_t column, int32_t row)
{
    GapResult gap;
    const int rc = work_gap_to_dmf(app.work, app.dmf_state, app.settings.dmf.basic_model_path, column, row, gap);
    // These two codes have a text of their own in the panel and no gap values, so zeros go with
    // them and no line is drawn.
    if (rc == kGapOutside || rc == kGapNoModel) {
        app_panel_draw_cell_text(app, rc, 0, 0);
        return;
    }
    if (rc != kGapDone) return;
    app_panel_draw_cell_text(app, 0, gap.signedGap, gap.gap);
    if (app_batch(app) || app.display != &app.view_display || !screen_grid_usable(app.work)) return;
    const WorkGrid& g = app.work;
    const size_t at = size_t(row) * size_t(g.nx) + size_t(column);
    const RasterPoint cell{g.screenXY[at], g.screenXY[size_t(g.cellCount) + at]};
    RasterDC& dc = app_view_window_dc(app);
    raster_set_clip(dc, view_rect(app));
    raster_select_pen(dc, gap.signedGap > 0 ? app.resources.plusPen : app.resources.minusPen);
    // Starts as the cell's own pixel and grows with each line, so that one report at the end
    // covers both.
    Rect drawn{cell.x, cell.y, cell.x + 1, cell.y + 1};
    auto line_to = [&](const std::array<double, 3>& p) {
        int16_t x = 0, y = 0;
        draw_project_point16(app.view, p[0], p[1], p[2], x, y);
        const RasterPoint line[2] = {cell, {x, y}};
        raster_polyline(dc, line);
        drawn = rect_union(drawn, Rect{std::min<int32_t>(cell.x, x), std::min<int32_t>(cell.y, y),
                                       std::max<int32_t>(cell.x, x) + 1, std::max<int32_t>(cell.y, y) + 1});
    };
    // A gap of exactly zero gets no line. The pen follows the sign of signedGap for both lines,
    // even when only the second is drawn.
    if (gap.signedGap != 0) line_to(gap.modelPoint);
    if (gap.gap != 0) line_to(gap.nearPoint);
    raster_clear_clip(dc);
    app_view_window_drawn(app, rect_intersect(drawn, app.state.view_rect));
}

}  // namespace

int draw_cursor_cell(App& app, int32_t& column, int32_t& row)
{
    PickState& pick = app.pick;
    column = -1;
    row = 0;
    // The flag is cleared as it is used, so it swallows one lookup. The mouse points and the
    // restore point keep their values from the lookup before.
    if (pick.skip_cursor_pick) {
        pick.skip_cursor_pick = 0;
        pick.picked_column = -1;
        pick.picked_row = 0;
        return 0;
    }
    // Has to come before last_mouse is overwritten, or both would hold the new position.
    pick.previous_mouse = pick.last_mouse;
    const Point at = app.platform.cursor_pos();
    pick.last_mouse = RasterPoint{at.x, at.y};
    const Rect& v = app.state.view_rect;
    pick.restore_point = draw_point_under_cursor(app.view, v.left, v.top, v.width(), v.height(), at.x, at.y);
    const int found = draw_screen_to_cell(app.screen, app.work, view_rect(app), at.x, at.y, column, row);
    pick.picked_column = column;
    pick.picked_row = row;
    return found;
}

void view_pick_work_point(App& app)
{
    WorkGrid& g = app.work;
    if (g.shape == 0) return;
    PickState& pick = app.pick;
    AppState& st = app.state;
    const int32_t mode = st.cursor_mode;
    const bool watch = mode == kCursorWatchFirstCut || mode == kCursorWatchEveryCut;

    int32_t column = -1, row = 0;
    if (!draw_cursor_cell(app, column, row)) {
        // No cell and an uncut cell are kept apart: kNoPickedCell here, 0 for a cell without a
        // line. app_find_nc_line shows a different strip for each.
        pick.picked_line = kNoPickedCell;
        if (watch) watch_none(app);
        return;
    }
    const size_t cell = size_t(row) * size_t(g.nx) + size_t(column);
    // Without the line layer no line is known for the cell.
    pick.picked_line = g.lines.empty() ? 0 : g.lines[cell];
    if (mode == kCursorFindLine && sound_on(app)) app.links->snd_play("touch.wav", false);

    const NcVec& origin = app.nc.state.origin;
    const float height = g.heights[cell];
    // Cell index to work coordinates, then relative to the NC origin. With pitch 0.5, originX -20
    // and origin[0] 5, column 10 gives 5 - 20 - 5 = -20.
    pick.picked_point = {column * g.pitch + g.originX - origin[0], row * g.pitch + g.originY - origin[1],
                         double(height) - origin[2]};
    const TracePoint point{float(pick.picked_point[0]), float(pick.picked_point[1]), float(pick.picked_point[2])};
    std::vector<TracePoint>& trace = st.trace_points;
    if (trace.size() < size_t(kTracePointCount)) trace.resize(size_t(kTracePointCount));
    if (st.trace_pen_flags.size() < size_t(kTracePointCount)) st.trace_pen_flags.resize(size_t(kTracePointCount));
    const int32_t count = st.trace_count;
    if (count > 0) {
        const TracePoint& last = trace[size_t(count - 1)];
        // A pick equal to the last stored point ends here, so holding the mouse over one cell
        // neither fills the list nor adds a zero distance. The comparison is exact because both
        // sides went through the same rounding to float.
        if (last.x == point.x && last.y == point.y && last.z == point.z) return;
    }
    if (pick.measure_drag && sound_on(app)) app.links->snd_play("workset.wav", false);

    std::array<double, 7>& m = pick.measure;
    if (mode == kCursorMeasure) {
        const std::array<double, 2> radii = view_cell_radii(g, column, row);
        m[4] = radii[0];
        m[5] = radii[1];
        m[6] = 0;
        // A radius needs three points: the two stored last and the new one, which is not in the
        // list yet. Until then m[6] stays 0.
        if (count >= 2) {
            auto as_vec = [](const TracePoint& p) { return std::array<double, 3>{p.x, p.y, p.z}; };
            m[6] = view_three_point_radius(as_vec(trace[size_t(count - 2)]), as_vec(trace[size_t(count - 1)]),
                                           as_vec(point));
        }
    }
    // A full list stores nothing from this pick and is only emptied; the next pick starts again at
    // index 0.
    if (count < kTracePointCount) {
        if (!watch) {
            trace[size_t(count)] = point;
            st.trace_pen_flags[size_t(count)] = 1;
            st.trace_last = count;
            if (count >= 1 && mode == kCursorMeasure) {
                const TracePoint& prev = trace[size_t(count - 1)];
                m[0] = double(point.x) - double(prev.x);
                m[1] = double(point.y) - double(prev.y);
                m[2] = double(point.z) - double(prev.z);
                m[3] = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
            } else {
                // The first point has no predecessor, and the other modes measure nothing, so old
                // distances must not remain.
                m[0] = m[1] = m[2] = m[3] = 0;
            }
        }
        // Only measuring advances the count. In the other modes that store a point, each pick
        // overwrites the same slot.
        if (mode == kCursorMeasure) st.trace_count = count + 1;
        pick.last_stroke_column = column;
        pick.last_stroke_row = row;
        if (watch) {
            // The cell and its present height are set together, as the height belongs to this cell
            // alone.
            app.work_state.watch_cell = uint32_t(cell);
            app.run.kernel.watch_height = height;
        }
    } else {
        st.trace_count = 0;
        pick.last_stroke_column = pick.last_stroke_row = -1;
        if (watch) watch_none(app);
    }

    app_panel_draw_position(app);
    if (mode == kCursorMeasure) app_panel_draw_measure(app);
    draw_pick_cross(app, column, row);
    if (mode == kCursorFindLine) show_gaps(app, column, row);
}

void app_find_nc_line(App& app)
{
    if (app.run.nc_selected <= 0) return;
    InfoPanelState& st = app.panel.state;
    const int32_t picked = app.pick.picked_line;
    if (!app.work.allocated || picked == 0) {
        show_strip(app, StripNotCut);
        return;
    }
    // INT32_MIN is turned away here because its negation below would overflow.
    if (picked == kNoPickedCell || picked == INT32_MIN) {
        show_strip(app, StripNoLine);
        return;
    }
    const int32_t line = picked < 0 ? -picked : picked;
    std::string text;
    int64_t offset = 0;
    const int32_t found = view_read_nc_line(app.nc.nc_path, line, text, offset);
    if (found != kNcLineFound) {
        show_strip(app, StripNoLine);
        report_line_not_found(app, found, line);
        return;
    }
    st.panel_nc_line = text_cut_bytes(text, kPanelLineBytes);
    st.panel_picked_line = picked;
    if (sound_on(app)) app.links->snd_play("pi.wav", true);
    if (app.links->editor_connected())
        app.links->ext_jump_to_line(line, app.links->editor_offers_jump2() ? offset : 0);

    show_strip(app, StripPickLine);
    app.platform.sleep_ms(picked < 0 ? 2 * kBlinkMs : kBlinkMs);
    show_strip(app, StripPickBlank);
    beep_or_wait(app);
    show_strip(app, StripPickLine);
    if (picked > 0) {
        app.platform.sleep_ms(kBlinkMs);
        show_strip(app, StripPickBlank);
        beep_or_wait(app);
        show_strip(app, StripPickLine);
    }
}
