// The mouse in the main window; see app_mouse.h.
#include "app/input/app_mouse.h"

#include <algorithm>
#include <cstdlib>

#include "app/shell/app.h"
#include "app/input/pick_actions.h"
#include "app/input/stroke_edits.h"
#include "app/base/batch.h"
#include "app/dialogs/offset_dialogs.h"
#include "view/pick.h"

namespace {

RasterRect raster_of(const Rect& r) { return RasterRect{r.left, r.top, r.right, r.bottom}; }

// False in a batch run, and also while another display stands in for the view's own one, which is
// told by address. The functions that draw straight on the window test this first, so their
// callers need no check of their own.
bool view_live(const App& app) { return !app_batch(app) && app.display == &app.view_display; }
bool boundary_box(const App& app) { return app.settings.define.boundary_box != 0; }
// Chooses between two ways of panning. At 1 the view pans while the right button is held and goes
// back to turning afterwards; at any other value a right press during a drag toggles between
// turning and panning, and the release leaves that choice standing.
bool move_on_right_down(const App& app) { return app.settings.mouse.move_on_rbutton_down == 1; }
// A range test, so it relies on turn, zoom and pan keeping the consecutive values 11, 12 and 13.
// The light mode, 14, stays outside because it has its own drag flag and release.
bool drag_mode(int32_t mode) { return mode >= kCursorTurn && mode <= kCursorPan; }

void show_mode_cursor(App& app, int32_t mode) { app.platform.set_cursor(app_mode_cursor(mode)); }

// The band stays inside the view: nothing confines the cursor on this platform.
Point inside_view(const App& app, Point p)
{
    const Rect& v = app.state.view_rect;
    // An empty view would hand std::clamp an upper bound below its lower one, which is undefined,
    // so the point is returned as it came.
    if (v.empty()) return p;
    // The right and bottom edges are exclusive: in a view from x = 200 to 1000, a point at 1300
    // becomes 999 and one at 50 becomes 200.
    return Point{std::clamp(p.x, v.left, v.right - 1), std::clamp(p.y, v.top, v.bottom - 1)};
}

void redraw_projected(App& app)
{
    // The grid is projected before the paint is asked for, so that the paint finds the new
    // projection. A caller that changes the view or its change flags must do so before calling
    // this.
    app.display->draw_project_grid();
    app.platform.window_invalidate(&app.state.view_rect);
    app.platform.window_update();
}

void draw_tool_and_triad(App& app)
{
    // These marks go over the picture and are not part of the back buffer, so code that copies the
    // back buffer to the window has to call this again afterwards. The tool is left out when there
    // is no work; the triad is drawn in either case.
    if (app.settings.define.tool_display && app.work.shape != 0) app.display->draw_move_tool(app.nc.state.toolPosition.data());
    app.display->draw_axis_triad();
}

// The work's bounding box over whatever the window shows now.
void draw_box_on_window(App& app)
{
    if (!view_live(app) || app.work.shape == 0) return;
    RasterDC& dc = app_view_window_dc(app);
    // The clip keeps a box larger than the view from running over the panel cells. It is cleared
    // again below because the same window context serves the other drawing functions.
    raster_set_clip(dc, raster_of(app.state.view_rect));
    view_draw_drag_marks(dc, app.view, app.work, app.resources);
    raster_clear_clip(dc);
    app_view_window_drawn(app, app.state.view_rect);
}

void clear_tools(App& app)
{
    ViewMouseState& m = app.mouse;
    // Ends the manual tools and the measuring drag together. The view and light drags, the box and
    // the watch variant are untouched; callers that must end those do it themselves.
    m.weld = m.grind = m.sand = m.brush = m.spatula = 0;
    app.pick.measure_drag = 0;
}

// The rubber band from the box start to `end`: the previous band's pixels are taken back from
// the back buffer, then the new band is drawn over them.
void draw_band(App& app, Point end)
{
    ViewMouseState& m = app.mouse;
    app.platform.set_cursor(CursorShape::Cross);
    const Point s = m.box_start, old = m.box_end;
    // The new corner is stored before the test for a live view, so the band is tracked even when
    // nothing can be drawn. The old corner was copied first, since its rectangle is still needed
    // to erase the previous band.
    m.box_end = end;
    if (!view_live(app)) return;
    RasterDC& dc = app_view_window_dc(app);
    const RasterSurface& back = app.draw.back_buffer_bitmap;
    // The 2-pixel pen also covers the pixel below and right of the line.
    const Rect before{std::min(s.x, old.x) - 1, std::min(s.y, old.y) - 1, std::max(s.x, old.x) + 2,
                      std::max(s.y, old.y) + 2};
    // For a band from (10, 10) to (50, 40) this restores x 9 to 51 and y 9 to 41. The min and max
    // make it work for a band pulled in any direction.
    raster_blit(dc, before.left, before.top, before.width(), before.height(), back, before.left, before.top);
    const bool opaque = dc.opaqueBackground;
    dc.opaqueBackground = false;
    raster_select_pen(dc, app.resources.redDot2Pen);
    const RasterPoint band[5] = {{s.x, s.y}, {end.x, s.y}, {end.x, end.y}, {s.x, end.y}, {s.x, s.y}};
    raster_polyline(dc, band);
    dc.opaqueBackground = opaque;
    // The copy from the back buffer may have wiped parts of the tool and the triad, so both are
    // drawn again after the band.
    draw_tool_and_triad(app);
    const Rect after{std::min(s.x, end.x) - 1, std::min(s.y, end.y) - 1, std::max(s.x, end.x) + 2,
                     std::max(s.y, end.y) + 2};
    // The reported area covers both bands, so the erased one disappears from the window too. The
    // margins can reach past the window's edge, hence the intersection with the client rectangle.
    app_view_window_drawn(app, rect_intersect(rect_union(before, after), app.platform.client_rect()));
}

void finish_box_zoom(App& app)
{
    ViewMouseState& m = app.mouse;
    const Point s = m.box_start, e = m.box_end;
    const Point centre{(s.x + e.x) / 2, (s.y + e.y) / 2};
    const Rect& v = app.state.view_rect;
    // The point under the band's middle and the cell there are looked up before the scale changes,
    // because the band was drawn on the old projection. They could not be found from these pixel
    // coordinates afterwards.
    const std::array<double, 3> restore =
        draw_point_under_cursor(app.view, v.left, v.top, v.width(), v.height(), centre.x, centre.y);
    int32_t column = -1, row = 0;
    const int found = draw_screen_to_cell(app.screen, app.work, raster_of(v), centre.x, centre.y, column, row);
    // The caller must already have refused bands under kBoxZoomMinimum: dx and dy are divisors
    // here, and a band without width or height would divide by zero.
    const int32_t w = v.width(), h = v.height(), dx = std::abs(e.x - s.x), dy = std::abs(e.y - s.y);
    // The side that allows the smaller enlargement decides, so the whole band fits. In an 800 x
    // 600 view a band of 100 x 150 gives 8 across and 4 down, and the scale is multiplied by 4
    // before it is limited.
    const double factor = w / dx < h / dy ? double(w) / dx : double(h) / dy;
    app.view.scale = view_limit_scale(app.view.scale * factor);
    app.display->draw_set_decimation(1);
    m.box_armed = 0;
    m.box_down = 0;
    app.subsystems.app_companions_hide_for_box(app, false);
    app.state.panel_dirty = 1;
    app.state.redraw_all = 1;
    // A cell of the work found under the band's middle becomes the new centre. When the middle lay
    // beside the work, the point saved before the scaling is used instead.
    if (found) draw_view_centre_on_cell(app.view, draw_view_work(app.work), column, row);
    else draw_view_restore_centre(app.view, restore);
    app.draw.view_changed[kViewPartialReprojection] = 1;
    redraw_projected(app);
    app.subsystems.view_restore_cursor(app);
}

bool animation_due(const App& app)
{
    const ViewMouseState& m = app.mouse;
    // Both release handlers set release_tick before asking. With the last step at tick 1000, a
    // release at 1060 starts the animation and one at 1075 does not. The step is zeroed at the
    // press, so a drag that never turned anything cannot start one from an earlier drag.
    return m.drag.lastTurnStep != 0 && m.release_tick - m.drag.lastStepTick < kAnimationReleaseMs;
}

void view_drag_release(App& app)
{
    ViewMouseState& m = app.mouse;
    AppState& st = app.state;
    // Taken before any projection, so that the time spent on redrawing does not count against a
    // quick release.
    m.release_tick = app.platform.tick_ms();
    const bool wheel_pending = app.timers.wheel_settle_pending != 0;
    if (boundary_box(app)) {
        // A drag step that changed the view has set panel_dirty. If it is clear, copying the back
        // buffer is enough to remove the box. While a wheel settle is pending, no projection is
        // made here. Without the box setting nothing is needed, as the steps projected the grid
        // themselves.
        if (st.panel_dirty && !wheel_pending) {
            app.platform.set_cursor(CursorShape::Wait);
            // The whole grid is projected again: the box stood in for every step since the press.
            std::array<int32_t, 3>& f = app.draw.view_changed;
            // A partial reprojection flagged along with a zoom or a turn is dropped together with
            // it; one flagged alone is left standing.
            if (f[kViewZoomedOut]) f[kViewZoomedOut] = f[kViewPartialReprojection] = 0;
            if (f[kViewTurned]) f[kViewTurned] = f[kViewPartialReprojection] = 0;
            redraw_projected(app);
        } else if (!st.panel_dirty) {
            app_show_back_buffer(app, false);
        }
    }
    app.timers.view_drag = 0;
    st.cursor_mode = kCursorTurn;
    if (animation_due(app)) app_start_view_animation(app, kTimerViewTurn, m.drag.lastTurnAxis, m.drag.lastTurnStep);
    app.subsystems.view_restore_cursor(app);
}

void light_drag_release(App& app)
{
    ViewMouseState& m = app.mouse;
    AppState& st = app.state;
    m.release_tick = app.platform.tick_ms();
    const bool wheel_pending = app.timers.wheel_settle_pending != 0;
    // The light steps moved only the line on the window and projected nothing, so the work is
    // shown under the new light from here on. A press that never moved the light just gets its
    // line wiped off by the back buffer.
    if (st.panel_dirty && !wheel_pending) {
        app.platform.set_cursor(CursorShape::Wait);
        redraw_projected(app);
    } else if (!st.panel_dirty) {
        app_show_back_buffer(app, false);
    }
    app.timers.light_drag = 0;
    st.cursor_mode = kCursorLight;
    if (animation_due(app)) {
        app_draw_light_line(app, false);
        app_start_view_animation(app, kTimerLightTurn, m.drag.lastTurnAxis, m.drag.lastTurnStep);
    }
    app.subsystems.view_restore_cursor(app);
}

// The put-away sound of the tool that was in use.
void put_tool_away(App& app)
{
    // Reads the tool flags, so it has to run before clear_tools. With no tool on, no sound is
    // chosen and whatever is playing goes on.
    const ViewMouseState& m = app.mouse;
    if (!app.settings.define.sound_on) return;
    const char* sound = m.weld ? "weldoku.wav"
                        : m.grind ? "grindoff.wav"
                        : m.sand ? "paperoku.wav"
                        : m.brush ? "kanoku.wav"
                        : m.spatula ? "heraoku.wav"
                                    : nullptr;
    if (!sound) return;
    app.links->snd_stop_all();
    app.links->snd_play(sound, false);
}

}  // namespace

// ---- this build's strokes and origin window ----

void CoreViewTools::edit_stroke(int32_t tool, double depth, double width)
{
    app_edit_stroke(app, tool, float(depth), float(width));
}
void CoreViewTools::mark_stroke(int32_t mode, double width) { app_mark_stroke(app, mode, float(width)); }
bool CoreViewTools::origin_mark(Point& at)
{
    // The marker's points are kept at every redraw of the overlays, also when it is not shown.
    const AxisMarkerPoints& m = app.tool_view.axes.marker;
    // The point is written even when the result is false, so a caller must test the result before
    // using it.
    at = {m.x[kMarkW0], m.y[kMarkW0]};
    return !app_batch(app);
}
void CoreViewTools::origin_window_open(Point at) { dlg_origin_display_open(app, at); }
void CoreViewTools::origin_window_close() { dlg_origin_display_close(app); }

// ---- helpers ----

bool app_in_view_area(const App& app, Point at)
{
    const PanelCells& c = app.settings.panel;
    // Both comparisons are strict, so a point exactly on the panel's right edge or the strip's
    // bottom edge still belongs to the panel. The view's right and bottom edges are not tested.
    return at.x > c.panelColumn.right && at.y > c.ncLabel.bottom;
}

CursorShape app_mode_cursor(int32_t mode)
{
    switch (mode) {
    case kCursorTurn:
    case kCursorLight: return CursorShape::SizeAll;
    case kCursorPan: return CursorShape::PointingHand;
    default: return CursorShape::Cross;  // zooming, picking, the tools
    }
}

int16_t app_wheel_notches(int32_t distance, bool reverse)
{
    // The message carries the distance in 16 bits.
    const int32_t d = std::clamp(distance, -32768, 32767);
    // The division drops the remainder: 300 gives 2 and -250 gives -2, while a fine wheel's 40
    // still gives a full notch. A distance of zero counts as -1 before the reversal.
    int32_t n = d > 120 || d < -120 ? d / 120 : d > 0 ? 1 : -1;
    if (reverse) n = -n;
    return int16_t(n);
}

int app_view_drag_step(App& app, Point at)
{
    if (app.work.shape == 0) return kDragNone;
    // The change flags, the drag state and the last mouse point are handed over together, so a
    // step is measured from where the previous one left off. Drawing is left to the caller, which
    // decides by the result.
    const int r = view_drag_update(app.view, app.draw.view_changed, app.mouse.drag, app.pick.last_mouse,
                                   app.state.cursor_mode, RasterPoint{at.x, at.y}, raster_of(app.state.view_rect),
                                   app.platform.tick_ms());
    if (r == kDragTurned) app_view_update_rotation(app);
    if (r == kDragZoomed) app.display->draw_set_decimation(1);
    // Relies on the order of the results: those below kDragTurned left the view as it was, so
    // nothing is marked for painting.
    if (r >= kDragTurned) {
        app.state.panel_dirty = 1;
        app.state.redraw_all = 1;
    }
    return r;
}

int app_view_light_step(App& app, Point at)
{
    if (app.work.shape == 0) return kDragNone;
    const int r = view_drag_light(app.view, app.mouse.drag, app.pick.last_mouse, RasterPoint{at.x, at.y},
                                  raster_of(app.state.view_rect), app.platform.tick_ms());
    if (r >= kDragTurned) {
        app.state.panel_dirty = 1;
        app.state.redraw_all = 1;
    }
    return r;
}

void app_view_wheel_zoom(App& app, int16_t n)
{
    // Does not look for a work itself; the wheel handler has done so before calling.
    view_wheel_zoom(app.view, app.draw.view_changed, n);
    app.display->draw_set_decimation(1);
    app.state.panel_dirty = 1;
    app.state.redraw_all = 1;
}

void app_box_arm(App& app)
{
    ViewMouseState& m = app.mouse;
    m.box_armed = 1;
    m.box_down = 0;
    // Hiding here is paired with showing in app_box_disarm and finish_box_zoom. Any further way
    // out of the armed state has to show them again as well.
    app.subsystems.app_companions_hide_for_box(app, true);
    app.platform.set_cursor(CursorShape::Cross);
}

void app_box_disarm(App& app)
{
    ViewMouseState& m = app.mouse;
    // Lets a caller disarm without checking first: when no box is armed, neither the cursor nor
    // the companions are touched.
    if (!m.box_armed) return;
    // Whatever band was drawn goes with the back buffer.
    if (m.box_down) app_show_back_buffer(app, false);
    m.box_armed = 0;
    m.box_down = 0;
    app.subsystems.app_companions_hide_for_box(app, false);
    app.subsystems.view_restore_cursor(app);
}

void app_show_back_buffer(App& app, bool box)
{
    if (!view_live(app)) return;
    RasterDC& dc = app_view_window_dc(app);
    const RasterRect& r = app.draw.view_rect;
    raster_blit(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, app.draw.back_buffer_bitmap, r.left, r.top);
    // The copy has just covered the tool and the triad, so they follow it; the box comes last and
    // lies over both.
    draw_tool_and_triad(app);
    app_view_window_drawn(app, app.state.view_rect);
    if (box) draw_box_on_window(app);
}

// ---- the left button ----

void app_left_button_down(App& app, const Msg& msg)
{
    ViewMouseState& m = app.mouse;
    AppState& st = app.state;
    const Point at{msg.x, msg.y};
    // The tests run from what must swallow a press to what merely starts one: the open origin
    // window, the palette's leftover press, the armed box, the panel, and last the view itself.
    if (m.origin_window_open) {
        app.view_tools->origin_window_close();
        m.origin_window_open = 0;
        return;
    }
    // The press that closed the palette without a choice does nothing else.
    if (st.palette_click_pending) {
        st.palette_click_pending = 0;
        return;
    }
    if (m.box_armed) {
        // After too small a band the box still counts as pressed. A new press then keeps the first
        // corner, and the next release tries again with that corner.
        if (m.box_down) return;
        app.platform.set_cursor(CursorShape::Cross);
        m.box_start = m.box_end = inside_view(app, at);
        m.box_down = 1;
        return;
    }
    app.timers.repeat_step = 1.0;
    // Cleared before the panel gets the press, because the release handler takes a nonzero held
    // button as a press that began on the panel.
    app.timers.held_button = 0;
    // Gives the first drag step its starting point; without it the view would jump by the distance
    // from wherever the mouse was last noted.
    app.pick.last_mouse = RasterPoint{at.x, at.y};
    if (app_panel_press(app, at)) return;
    if (!app_in_view_area(app, at)) return;
    app.subsystems.app_stop_view_animation(app);
    if (app.work.shape == 0) return;

    // A reference, so the choices below also change the cursor mode that app_view_drag_step reads.
    int32_t& mode = st.cursor_mode;
    if (drag_mode(mode)) {
        const bool right = app.platform.key_is_down(vk::rbutton) || (msg.mods & mods::rbutton);
        const bool ctrl = app.platform.key_is_down(vk::control) || (msg.mods & mods::control);
        // Both the button's present state and the flag from its press are required. Opening the
        // palette clears right_held, so a button belonging to the menu does not start a pan.
        if (right && m.right_held) {
            if (move_on_right_down(app)) mode = kCursorPan;
        } else if (ctrl && m.ctrl_held) {
            mode = kCursorZoom;
        } else if (move_on_right_down(app)) {
            mode = kCursorTurn;
        }
    }
    const EditToolSizes& sizes = app.settings.define.edit_tool_sizes;
    switch (mode) {
    case kCursorMeasure:
        app.pick.measure_drag = 1;
        view_pick_work_point(app);
        return;
    case kCursorWeld:
        // The stroke's tool numbers 1, 2 and 3 are not the cursor modes 2, 3 and 4. Welding passes
        // a positive height to add material, grinding a negative depth to remove it.
        app.view_tools->edit_stroke(1, sizes.weldingHeight, sizes.weldingWidth);
        m.weld = 1;
        return;
    case kCursorGrind:
        app_snd_play_file(app, "grinder1.wav", SoundMode::Looped);
        app.view_tools->edit_stroke(2, -double(sizes.grinderDepth), sizes.grinderWidth);
        app_snd_play_file(app, "grinder1.wav", SoundMode::Looped);
        m.grind = 1;
        return;
    // Only the flag is set here; the first sanding stroke is made by the next mouse move.
    case kCursorSand: m.sand = 1; return;
    case kCursorFindLine:
        view_pick_work_point(app);
        app_find_nc_line(app);
        return;
    case kCursorBrush:
        m.brush = 1;
        app.view_tools->mark_stroke(kCursorBrush, sizes.brushWidth);
        return;
    case kCursorSpatula:
        app.view_tools->mark_stroke(kCursorSpatula, sizes.heraWidth);
        m.spatula = 1;
        return;
    case kCursorWatchFirstCut:
    case kCursorWatchEveryCut:
        // Nonzero for as long as the left button is held, which is how app_right_button_down knows
        // to switch the variant instead of opening the palette.
        app.pick.watch_variant = mode == kCursorWatchFirstCut ? 1 : 2;
        view_pick_work_point(app);
        return;
    case kCursorTurn:
    case kCursorZoom:
    case kCursorPan:
        show_mode_cursor(app, mode);
        // This drag's own steps decide about the animation at its release.
        m.drag.lastTurnStep = 0;
        if (boundary_box(app)) draw_box_on_window(app);
        app.timers.view_drag = 1;
        return;
    case kCursorLight:
        show_mode_cursor(app, mode);
        m.drag.lastTurnStep = 0;
        app_draw_light_line(app, true);
        app.timers.light_drag = 1;
        return;
    default: return;
    }
}

void app_mouse_move(App& app, const Msg& msg)
{
    ViewMouseState& m = app.mouse;
    TimerState& t = app.timers;
    int32_t& mode = app.state.cursor_mode;
    const Point at{msg.x, msg.y};
    // An armed box takes the move before any drag or tool, whether or not its button is down.
    if (m.box_armed) {
        if (!m.box_down) {
            app.platform.set_cursor(CursorShape::Cross);
            return;
        }
        draw_band(app, inside_view(app, at));
        return;
    }
    if (t.view_drag) {
        // A release that never reached the window ends the drag's mode here.
        if (!app.platform.key_is_down(vk::lbutton)) {
            mode = kCursorTurn;
            show_mode_cursor(app, mode);
            return;
        }
        const bool right = app.platform.key_is_down(vk::rbutton);
        const bool ctrl = app.platform.key_is_down(vk::control) || (msg.mods & mods::control);
        const bool switches = move_on_right_down(app);
        // With panning bound to the held button, the mode is chosen afresh at every move: right
        // pans, Ctrl zooms, neither turns. With toggling, a pan survives both keys, Ctrl zooms
        // only out of turning, and letting go of Ctrl returns a zoom to turning.
        if (right && m.right_held) {
            if (switches) mode = kCursorPan;
        } else if (ctrl) {
            if (switches || mode == kCursorTurn) mode = kCursorZoom;
        } else if (switches || mode == kCursorZoom) {
            mode = kCursorTurn;
        }
        // Only a step that changed the view draws: jitter inside the dead zone re-projects nothing.
        if (app_view_drag_step(app, at) >= kDragTurned) {
            // With the box setting the old picture stays and just the box follows the mouse;
            // projecting the grid waits for the release. Otherwise the grid is projected at this
            // step.
            if (boundary_box(app)) app_show_back_buffer(app, true);
            else redraw_projected(app);
        }
        show_mode_cursor(app, mode);
        return;
    }
    if (t.light_drag) {
        if (app_view_light_step(app, at) >= kDragTurned) {
            app_show_back_buffer(app, false);
            app_draw_light_line(app, true);
        }
        return;
    }
    if (app.pick.measure_drag) {
        show_mode_cursor(app, kCursorMeasure);
        view_pick_work_point(app);
        return;
    }
    const EditToolSizes& sizes = app.settings.define.edit_tool_sizes;
    // From here the flag set at the press decides, not the cursor mode, so a stroke goes on with
    // the tool it began with.
    if (m.weld) {
        show_mode_cursor(app, kCursorWeld);
        app.view_tools->edit_stroke(1, sizes.weldingHeight, sizes.weldingWidth);
    } else if (m.grind) {
        app.view_tools->edit_stroke(2, -double(sizes.grinderDepth), sizes.grinderWidth);
        app_snd_play_file(app, "grinder1.wav", SoundMode::Looped);
        show_mode_cursor(app, kCursorGrind);
    } else if (m.sand) {
        show_mode_cursor(app, kCursorSand);
        app.view_tools->edit_stroke(3, -double(sizes.paperDepth), sizes.paperWidth);
    } else if (m.brush) {
        show_mode_cursor(app, kCursorBrush);
        app.view_tools->mark_stroke(kCursorBrush, sizes.brushWidth);
        if (app.settings.define.sound_on) app_snd_stop(app);
    } else if (m.spatula) {
        show_mode_cursor(app, kCursorSpatula);
        app.view_tools->mark_stroke(kCursorSpatula, sizes.heraWidth);
        if (app.settings.define.sound_on) app_snd_stop(app);
    }
    // The keyboard focus stays with the view while the window is active: there is no tool
    // window in this build to hand it to.
}

void app_left_button_up(App& app, const Msg& msg)
{
    ViewMouseState& m = app.mouse;
    TimerState& t = app.timers;
    AppState& st = app.state;
    app.pick.watch_variant = 0;
    if (m.box_armed) {
        if (!m.box_down) return;
        app.platform.set_cursor(CursorShape::Wait);
        m.box_end = inside_view(app, Point{msg.x, msg.y});
        // Too small a band leaves the box armed with its button down: the next move draws on.
        if (std::abs(m.box_end.x - m.box_start.x) < kBoxZoomMinimum ||
            std::abs(m.box_end.y - m.box_start.y) < kBoxZoomMinimum)
            return;
        finish_box_zoom(app);
        return;
    }
    if (t.view_drag) {
        view_drag_release(app);
        return;
    }
    if (t.light_drag) {
        light_drag_release(app);
        return;
    }
    if (t.held_button != 0) {
        app_panel_release(app);
        if (app.work.shape != 0) app_show_back_buffer(app, false);
        return;
    }
    // The count is checked against the vector before it serves as an index: with three trace
    // points the flag at index 2 is cleared, and with none nothing is touched.
    if (st.trace_count > 0 && size_t(st.trace_count) <= st.trace_pen_flags.size())
        st.trace_pen_flags[size_t(st.trace_count - 1)] = 0;
    // The sound is picked from the tool flags, so this comes before clear_tools.
    put_tool_away(app);
    m.grind_level = 999999.0f;
    clear_tools(app);
    app.subsystems.view_restore_cursor(app);
}

// ---- the right button ----

void app_right_button_down(App& app, const Msg& msg)
{
    ViewMouseState& m = app.mouse;
    PickState& pick = app.pick;
    int32_t& mode = app.state.cursor_mode;
    // The right button switches the watched cell's variant while the left one picks it.
    if (pick.watch_variant != 0) {
        const bool first = pick.watch_variant == 1;
        // The cursor mode itself is not changed, so the next left press starts again with the
        // variant that mode stands for.
        pick.watch_variant = first ? 2 : 1;
        app.subsystems.sim_set_watch_mode(app, first ? 0 : 1);
        show_mode_cursor(app, first ? kCursorWatchEveryCut : kCursorWatchFirstCut);
        return;
    }
    m.right_held = 1;
    const bool dragging = app.timers.view_drag != 0;
    if (move_on_right_down(app)) {
        if (drag_mode(mode) && dragging) {
            mode = kCursorPan;
            show_mode_cursor(app, mode);
            return;
        }
    } else {
        if (dragging) {
            // A drag that is zooming also goes to turning here, not to panning.
            mode = mode == kCursorTurn ? kCursorPan : kCursorTurn;
            show_mode_cursor(app, mode);
            return;
        }
        if (app.timers.light_drag) return;
    }
    // The press is not used up by closing the window: on the origin mark it opens it again at the
    // new point, elsewhere it can still bring up the palette.
    if (m.origin_window_open) {
        app.view_tools->origin_window_close();
        m.origin_window_open = 0;
    }
    const Point at{msg.x, msg.y};
    Point mark;
    // The distance is the sum of both offsets: with the mark at (100, 100), a press at (110, 109)
    // gives 19 and hits, one at (110, 110) gives 20 and misses. The mark is read only after
    // origin_mark has returned true.
    if (app.view_tools->origin_mark(mark) && std::abs(at.x - mark.x) + std::abs(at.y - mark.y) < kOriginMarkReach) {
        if (app.work.shape != 0) {
            app.view_tools->origin_window_open(at);
            m.origin_window_open = 1;
        }
        // A press on the mark ends here even without a work, so the palette does not open over it.
        return;
    }
    if (!app_in_view_area(app, at)) return;
    clear_tools(app);
    pick.watch_variant = 0;
    // Raised before the menu opens; app_left_button_down then uses up one press to clear it.
    app.state.palette_click_pending = 1;
    app.platform.popup_menu(app.state.palette_menu, at);
    // The open menu takes the button's release: no drag may find the button still held.
    m.right_held = 0;
}

void app_right_button_up(App& app, const Msg&)
{
    ViewMouseState& m = app.mouse;
    int32_t& mode = app.state.cursor_mode;
    m.right_held = 0;
    // The origin window stays open just as long as the right button is held, and its release does
    // nothing more.
    if (m.origin_window_open) {
        app.view_tools->origin_window_close();
        m.origin_window_open = 0;
        return;
    }
    if (app.timers.view_drag) {
        // Ctrl still held takes the drag from panning to zooming under either setting. Without it,
        // only the held-button setting goes back to turning.
        if (m.ctrl_held) {
            mode = kCursorZoom;
            show_mode_cursor(app, mode);
        } else if (move_on_right_down(app)) {
            mode = kCursorTurn;
            show_mode_cursor(app, mode);
        }
    } else if (drag_mode(mode) && move_on_right_down(app)) {
        mode = kCursorTurn;
    }
}

// ---- the wheel ----

void app_mouse_wheel(App& app, const Msg& msg)
{
    const int16_t n = app_wheel_notches(msg.wheel, app.settings.mouse.wheel_zoom_reverse != 0);
    if (app.work.shape == 0) return;
    app_view_wheel_zoom(app, n);
    // Without the box the picture stays until the wheel has settled; with it the box follows
    // every step.
    if (boundary_box(app)) app_show_back_buffer(app, true);
    app_wheel_settle_note(app);
}
