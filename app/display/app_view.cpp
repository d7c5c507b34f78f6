// The work view in the application; see app_view.h.
#include "app/display/app_view.h"

#include <algorithm>

#include "app/shell/app.h"
#include "core/colours.h"
#include "sim/kernel.h"
#include "view/difference_overlay.h"
#include "view/move_path.h"
#include "view/update_region.h"
#include "work/stl_import.h"

namespace {

RasterRect raster_rect(const Rect& r) { return RasterRect{r.left, r.top, r.right, r.bottom}; }

// The view draws only outside batch mode, once its display has taken over.
bool view_live(const App& app) { return !app_batch(app) && app.display == &app.view_display; }

// A run is in progress and not paused: every paint draws the work in full.
int32_t run_drawing(const App& app)
{
    return app.run.sim.run.kind != kRunNone && app.state.gate.phase == RunPhase::Running ? 1 : 0;
}

DrawContext view_context(App& app, int32_t runDrawing = 0)
{
    app.view_display.cutState = app.run.sim.cut_state;
    return app.view_display.context(runDrawing);
}

DrawnWork drawn_work(const WorkGrid& g)
{
    return DrawnWork{g.heights, g.nx, g.ny, g.pitch, g.originX, g.originY, g.shape != 0 ? 1 : 0};
}

RasterDC& window_dc(App& app) { return app_view_window_dc(app); }
void window_drawn(App& app, const Rect& r) { app_view_window_drawn(app, r); }

// The window surface without moving a waiting tool picture: for drawing that only grows the
// tool's box.
RasterDC& window_dc_as_is(App& app)
{
    if (!app.draw_dc.surface) app_view_draw_begin(app);
    return app.draw_dc;
}

void move_waiting_tool(App& app)
{
    WindowDrawing& w = app.window_drawing;
    if (!w.tool_pending) return;
    w.tool_pending = false;
    app.display->draw_move_tool(w.tool_position.data());
}

uint32_t app_background_pixel(const App& app)
{
    const ColourRef c = app.settings.colours.colours[24];
    return 0xFF000000u | (uint32_t(colour_red(c)) << 16) | (uint32_t(colour_green(c)) << 8) |
           uint32_t(colour_blue(c));
}

void fill_rect(SurfaceView s, const Rect& r, uint32_t pixel)
{
    Rect clip = rect_intersect(r, Rect{0, 0, s.width, s.height});
    for (int32_t y = clip.top; y < clip.bottom; ++y)
        std::fill_n(s.pixels + static_cast<size_t>(y) * static_cast<size_t>(s.stride) + static_cast<size_t>(clip.left),
                    clip.width(), pixel);
}

}  // namespace

RasterDC& app_view_window_dc(App& app)
{
    app_view_draw_waiting_region(app);
    move_waiting_tool(app);
    return window_dc_as_is(app);
}

void app_view_step_tool(App& app, const std::array<double, 3>& position)
{
    WindowDrawing& w = app.window_drawing;
    w.tool_pending = true;
    w.tool_position = position;
    if (app.platform.tick_ms() - w.shown_at >= kWindowShowMs) app_view_show_drawn(app);
}

void app_view_window_drawn(App& app, const Rect& r)
{
    WindowDrawing& w = app.window_drawing;
    w.unshown = rect_union(w.unshown, r);
    if (app.platform.tick_ms() - w.shown_at >= kWindowShowMs) app_view_show_drawn(app);
}

void AppViewDisplay::draw_work_surface(int32_t nx, int32_t ny, uint32_t cellCount, int32_t lastCol, int32_t lastRow)
{
    cutState = run_cut_state;
    ViewDisplay::draw_work_surface(nx, ny, cellCount, lastCol, lastRow);
}

ViewState& AppTimerView::view() { return app.view; }
DrawState& AppTimerView::draw() { return app.draw; }
void AppTimerView::draw_view_update_rotation() { app_view_update_rotation(app); }
void AppTimerView::draw_project_grid() { app.display->draw_project_grid(); }
void AppTimerView::view_draw_light_line() { app_draw_light_line(app, false); }
void AppTimerView::draw_panel_control_point() { app_panel_draw_control_point(app, 1); }
void AppTimerView::draw_panel_step_buttons_raised() { app_panel_draw_step_buttons_raised(app); }

// ---- start-up and teardown ----

void app_view_create(App& app)
{
    const bool batch = app_batch(app);
    draw_view_init(app.view, app.settings.define, batch ? 1 : 0);
    if (batch) return;
    ::draw_create_gdi_objects(app.resources, app.settings.colours, app.settings.define, app.current_tool.pen, {});
    app.display = &app.view_display;
    app.timers.view = &app.timer_view;
    ViewDisplay& d = app.view_display;
    d.allocToolTables = [&app] { draw_alloc_tool_tables(app.tool_view.outline, 0); };
    d.moveTool = [&app](const double p[3]) { app_tool_move(app, {p[0], p[1], p[2]}); };
    d.axisTriad = [&app] { app_axis_triad_window(app); };
}

void app_view_delete(App& app)
{
    app_panel_delete(app);
    app.display = &app.no_display;
    app.timers.view = nullptr;
    draw_end(app.draw_dc);
}

// ---- the main window ----

void app_view_create_back_buffer(App& app, int32_t width, int32_t height)
{
    const RasterPixel background = draw_pixel(app.settings.colours.colours[24]);
    draw_create_back_buffer(app.draw, width, height, background);
}

void app_view_fit_back_buffer(App& app, int32_t width, int32_t height)
{
    const RasterSurface& b = app.draw.back_buffer_bitmap;
    if (width <= b.width && height <= b.height) return;
    // The picture is lost; the resize that asks for more redraws the work in full.
    app_view_create_back_buffer(app, std::max(width, b.width), std::max(height, b.height));
}

void app_view_set_rect(App& app, const Rect& rect)
{
    app.state.view_rect = rect;
    draw_set_view_rect(app.draw, raster_rect(rect));
}

void app_view_update_rotation(App& app)
{
    const int32_t held = app.work.shape != 0 ? 1 : 0;
    ::draw_view_update_rotation(app.view, held);
    if (held) draw_view_walk_order(app.screen, app.view, app.work);
}

void app_view_set_screen_origin(App& app, int32_t x, int32_t y)
{
    if (app_batch(app)) return;
    app.view.screenOrigin = {x + 0.5, y + 0.5};
}

void app_view_zoom_to_fit(App& app)
{
    ::draw_view_zoom_to_fit(app.view, draw_view_work(app.work), app.state.view_size.width,
                            app.state.view_size.height);
    app.display->draw_set_decimation(1);
}

void app_view_paint(App& app)
{
    AppState& st = app.state;
    DrawState& draw = app.draw;
    // The shell's flags ask the view's paint. The panel lives on the window surface: it is
    // drawn again when asked and when the surface is a new one (first show, resize).
    if (st.redraw_all) draw.redraw_all = 1;
    if (st.panel_dirty || app_panel_surface_new(app)) draw.panel_dirty[1] = 1;
    else draw.panel_dirty[0] = 1;
    st.redraw_all = 0;
    st.panel_dirty = 0;
    if (!view_live(app)) return;
    // A run's waiting cells go into the back buffer (a work replaced since has none), and a
    // waiting tool picture where the run left it, before the paint draws over them.
    const DrawnWork now = drawn_work(app.work);
    if (now != app.window_drawing.drawn) {
        app.window_drawing.region.reset();
        app.window_drawing.region_cells.reset();
    } else {
        app_view_draw_waiting_region(app);
    }
    move_waiting_tool(app);

    if (now != app.window_drawing.drawn) {
        if (now.held) {
            app.view_display.draw_set_decimation(1);
            app.view_display.draw_project_grid();
        }
        draw.redraw_all = 1;
    }
    const int32_t full = draw.redraw_all || run_drawing(app);
    DrawContext ctx = view_context(app, run_drawing(app));
    PaintServices services;
    services.drawInfoPanel = [&app](RasterDC&) { app_panel_draw_all(app); };
    services.drawTool = [&app](RasterDC& w) { app_tool_draw(app, w); };
    services.drawAxisTriad = [&app](RasterDC& w) { app_axis_triad_draw(app, w); };
    services.drawDifferenceOverlay = [&app](RasterDC& dc, int32_t mode) { return app_draw_difference(app, dc, mode); };
    services.differenceDisplay = st.difference_display;
    services.differenceStatus = st.difference_result;
    ::draw_paint_view(ctx, app.platform.window_raster(), services);
    st.difference_result = services.differenceStatus;
    if (full) app.window_drawing.drawn = now;
    window_drawn(app, st.view_rect);
    app_view_show_drawn(app);
}

void app_redraw_view(App& app, bool reproject, bool with_panel)
{
    if (!view_live(app)) return;
    if (reproject) app.display->draw_project_grid();
    app.state.redraw_all = 1;
    if (with_panel) app.state.panel_dirty = 1;
    app.platform.window_invalidate(&app.state.view_rect);
    app.platform.window_update();
}

void app_view_stl_check(App& app, WorkLoadHost& host, int kind, const std::string& path)
{
    if (!view_live(app)) return;
    RasterDC& dc = window_dc(app);
    struct Outline : StlOutlineSink {
        explicit Outline(RasterDC& d) : dc(d) {}
        void draw_facet_outline(const std::array<int16_t, 4>& x, const std::array<int16_t, 4>& y) override
        {
            const RasterPoint points[4] = {{x[0], y[0]}, {x[1], y[1]}, {x[2], y[2]}, {x[3], y[3]}};
            raster_polyline(dc, points);
        }
        RasterDC& dc;
    } outline(dc);
    const RasterPen pen = dc.pen;
    raster_select_pen(dc, app.resources.redPen);
    raster_set_clip(dc, app.draw.view_rect);
    SwingParams none;
    stl_draw_wireframe(host, kind, path, none, app.work.originX, app.work.originY, *app.display, outline);
    raster_clear_clip(dc);
    raster_select_pen(dc, pen);
    window_drawn(app, app.state.view_rect);
    app_view_show_drawn(app);
}

// ---- a run ----

void app_view_draw_begin(App& app)
{
    if (app_batch(app)) return;
    ::draw_begin(app.draw_dc, app.platform.window_raster(), app.resources, app.settings.colours, app.settings.panel);
}

void app_view_show_drawn(App& app)
{
    app_view_draw_waiting_region(app);
    move_waiting_tool(app);
    WindowDrawing& w = app.window_drawing;
    if (!w.unshown.empty()) app.platform.window_flush(w.unshown);
    w.unshown = {};
    w.shown_at = app.platform.tick_ms();
}

int app_view_update_region(App& app, int32_t accumulate)
{
    if (!view_live(app)) return 0;
    WindowDrawing& w = app.window_drawing;
    // The cells of this step: the redraw of any earlier steps gathers the screen boxes over them
    // as well (their points have moved), this step's redraw projects them anew.
    CellBox& stamped = app.run.kernel.screen.changed;
    const CellBox cells = stamped;
    stamped.reset();
    if (!cells.empty()) w.moved_cells.grow(cells.colMin, cells.colMax, cells.rowMin, cells.rowMax);
    const DirtyRect& dirty = app.run.kernel.screen.dirty;
    const bool none = dirty.xmin > dirty.xmax || dirty.ymin > dirty.ymax;
    // A minimised window has no view to draw the change into: the next paint draws it all.
    if (app.state.view_rect.empty() && !none) app.state.redraw_all = 1;
    const int32_t cutState = app.run.sim.cut_state;
    int drew = 0;
    if (!none && w.region_waiting() &&
        ((w.region_cut_state == kCutStateInterference) != (cutState == kCutStateInterference) ||
         w.region_accumulate != accumulate))
        drew = app_view_draw_waiting_region(app);
    if (!cells.empty()) w.region_cells.grow(cells.colMin, cells.colMax, cells.rowMin, cells.rowMax);
    if (none) return drew;
    w.region.grow(dirty.xmin, dirty.ymin);
    w.region.grow(dirty.xmax, dirty.ymax);
    w.region_cut_state = cutState;
    w.region_accumulate = accumulate;
    // A rectangle that waits for the tool picture reaches the screen with the picture's next
    // move; one copied to the window at once goes there when the window is due.
    const bool withTool = accumulate && app_tool_region_box(app);
    if (!withTool && app.platform.tick_ms() - w.shown_at >= kWindowShowMs) {
        drew |= app_view_draw_waiting_region(app);
        app_view_show_drawn(app);
    }
    return drew;
}

int app_view_draw_waiting_region(App& app)
{
    WindowDrawing& w = app.window_drawing;
    if (!w.region_waiting()) return 0;
    DirtyRect dirty = w.region;
    w.region.reset();
    if (!view_live(app)) return 0;
    // The moved points where a fresh full projection puts them, so that the picture is the one a
    // full redraw draws.
    CellBox& changed = w.moved_cells;
    draw_project_grid_cells(app.screen, app.work, app.view, app.draw, w.region_cells, dirty);
    w.region_cells.reset();
    DrawContext ctx = view_context(app, run_drawing(app));
    ctx.cutState = w.region_cut_state;
    // With a tool picture the rectangle waits for the picture's move to copy it; without one it
    // is copied to the window at once. The stamps' record of the cells they moved lets the redraw
    // keep what it knows of the rest of the screen grid.
    RasterRect copied;
    ToolPictureBox* const toolBox = app_tool_region_box(app);
    RasterDC& window = w.region_accumulate && toolBox ? window_dc_as_is(app) : app_view_window_dc(app);
    const int drew = ::draw_update_region(ctx, app.draw.back_buffer_dc, dirty, w.region_accumulate, window, toolBox,
                                          &changed, &copied);
    changed.reset();
    // What reaches the screen is the rectangles copied since the last time, merged (the tool's
    // move reports its own).
    if (copied.left < copied.right && copied.top < copied.bottom)
        w.unshown = rect_union(w.unshown, Rect{copied.left, copied.top, copied.right, copied.bottom});
    return drew;
}

int app_view_move_path(App& app, const NcMove& move, int32_t pens, int32_t pathIndex)
{
    if (!view_live(app)) return 0;
    MovePathContext ctx{window_dc(app),
                        app.view,
                        app.draw,
                        app.resources,
                        app.settings,
                        app.work,
                        app.nc.state,
                        sim_kernel_axes(app.nc.ctl),
                        double(app.current_tool.length),
                        app.run.sim.run.kind,
                        app.run.sim.run_shift_held,
                        &app.nc};
    const PathPens& p = draw_path_pens(app.resources, pens, app.nc.read_plugin_slot, pathIndex);
    const int drew = ::draw_move_path(ctx, move, p);
    if (drew) window_drawn(app, app.state.view_rect);
    return drew;
}

void app_view_copy_to_window(App& app)
{
    if (!view_live(app)) return;
    const RasterRect& r = app.draw.view_rect;
    raster_blit(window_dc(app), r.left, r.top, r.right - r.left, r.bottom - r.top, app.draw.back_buffer_bitmap, r.left,
                r.top);
    window_drawn(app, app.state.view_rect);
    app_view_show_drawn(app);
}

void app_view_intermediate_picture(App& app)
{
    if (!view_live(app)) return;
    const WorkGrid& g = app.work;
    app.display->draw_project_grid();
    app.display->draw_work_surface(g.nx, g.ny, g.cellCount, g.lastCol, g.lastRow);
    app_view_copy_to_window(app);
}

void app_view_repaint_projected(App& app, const Rect* rect)
{
    if (!view_live(app)) return;
    app.display->draw_project_grid();
    app.state.redraw_all = 1;
    app.platform.window_invalidate(rect);
    app.platform.window_update();
}

void app_draw_light_line(App& app, bool thick)
{
    if (!view_live(app)) return;
    RasterDC& dc = app_view_window_dc(app);
    raster_set_clip(dc, raster_rect(app.state.view_rect));
    view_draw_light_line(dc, app.view, app.state.view_rect.height(), app.resources, thick);
    raster_clear_clip(dc);
    app_view_window_drawn(app, app.state.view_rect);
}

int32_t app_draw_difference(App& app, RasterDC& dc, int32_t mode)
{
    const int32_t sign = mode == 2 ? kDifferencePlus : mode == 3 ? kDifferenceMinus : kDifferenceBoth;
    return draw_grid_difference(dc, app.draw.view_rect, app.screen, app.work, app.view, app.resources, sign);
}

void app_blank_view(App& app)
{
    if (app_batch(app) || !app.platform.window_exists()) return;
    fill_rect(app.platform.window_surface(), app.state.view_rect, app_background_pixel(app));
    app.platform.window_flush(app.state.view_rect);
}
