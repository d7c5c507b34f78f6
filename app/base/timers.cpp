// The seven timers of the main window; see timers.h.
#include "app/base/timers.h"

#include "app/shell/app.h"
#include "app/base/title.h"
#include "nc/nc_words.h"
#include "view/draw_state.h"
#include "view/view_state.h"

namespace {

// Drawing flags of the view (DrawState::view_changed).
constexpr size_t kTurned = 0, kZoomedOut = 1, kPartialReprojection = 2;

uint32_t elapsed_since(App& app, uint32_t then)
{
    return app.platform.tick_ms() - then;  // the clock wraps like a 32-bit tick count
}

void mark_panel_and_view(App& app)
{
    app.state.panel_dirty = 1;
    app.state.redraw_all = 1;
}

void invalidate_view_and_update(App& app)
{
    app.platform.window_invalidate(&app.state.view_rect);
    app.platform.window_update();
}

// Clearing the turned or zoomed-out flag also clears the partial reprojection: the next full
// redraw must reproject every point.
void clear_turned_and_zoomed(TimerViewHost* view)
{
    if (!view) return;
    auto& f = view->draw().view_changed;
    f[kTurned] = 0;
    f[kZoomedOut] = 0;
    f[kPartialReprojection] = 0;
}

void project_grid(TimerViewHost* view)
{
    if (view) view->draw_project_grid();
}

// The held button under the cursor: 2, 4, 6 the plus buttons of X, Y, Z (left in the column),
// 1, 3, 5 the minus buttons; 0 outside the column or the rows.
int32_t step_button_at(const PanelCells& cells, Point p)
{
    if (p.x < cells.plusButton[0].left || p.x >= cells.minusButton[0].right) return 0;
    for (int32_t k = 0; k < 3; ++k) {
        const Rect32& row = cells.plusButton[size_t(k)];
        if (p.y > row.top && p.y < row.bottom) return p.x < cells.plusButton[0].right ? 2 * k + 2 : 2 * k + 1;
    }
    return 0;
}

// Wraps an angle that a step has just turned back into 0..360, on the side it turned to.
template <class T>
void wrap_turned_angle(T& angle, int32_t step)
{
    if (step > 0) {
        if (angle >= T(360)) angle -= T(360);
    } else if (angle < T(0)) {
        angle += T(360);
    }
}

// Holds an angle within low..high by the step's direction; at the limit the step turns round.
template <class T>
void rock_angle(T& angle, int32_t& step, T low, T high)
{
    const T limit = step >= 0 ? high : low;
    if (step >= 0 ? angle > limit : angle < limit) angle = limit;
    if (angle == limit) step = -step;
}

}  // namespace

void app_turn_view_step(int32_t axis, int32_t& step, double azimuth_copy, float& azimuth, float& tilt)
{
    if (axis == 1) {
        azimuth = float(azimuth_copy + kTurnDegreesPerStep * step);
        wrap_turned_angle(azimuth, step);
    } else if (axis == 2) {
        tilt = float(double(tilt) + kTurnDegreesPerStep * step);
        rock_angle(tilt, step, 0.0f, 90.0f);
    }
}

void app_turn_light_step(int32_t axis, int32_t& step, double& horizontal, double& vertical)
{
    if (axis == 1) {
        horizontal += kTurnDegreesPerStep * step;
        wrap_turned_angle(horizontal, step);
    } else if (axis == 2) {
        vertical += kTurnDegreesPerStep * step;
        rock_angle(vertical, step, -90.0, 90.0);
    }
}

// ---- arming and ending ----

void app_button_repeat_start(App& app, int32_t button)
{
    // The control point is where a run goes on from: it stays while a run is running or paused.
    if (app.state.gate.phase != RunPhase::Idle) return;
    TimerState& t = app.timers;
    t.held_button = button;
    t.repeat_step = 1.0;
    t.button_timer = app.platform.timer_set(kTimerButtonRepeat, kButtonRepeatFirstMs) ? 1 : 0;
}

void app_button_repeat_stop(App& app)
{
    app.platform.timer_kill(kTimerButtonRepeat);
    app.timers.button_timer = 0;
}

void app_start_view_animation(App& app, uint32_t timer, int32_t axis, int32_t step)
{
    if (timer != kTimerViewTurn && timer != kTimerLightTurn) return;
    TimerState& t = app.timers;
    // One animation at a time: the other one's timer must not keep turning.
    if (t.view_anim_timer != 0 && t.view_anim_timer != timer) app.platform.timer_kill(t.view_anim_timer);
    t.turn_axis = axis;
    t.turn_step = step;
    if (!app.platform.timer_set(timer, kViewTurnMs)) return;
    t.view_anim_timer = timer;
    t.view_animating = 1;
}

void app_stop_view_animation(App& app)
{
    TimerState& t = app.timers;
    ::app_stop_view_animation(app.platform, t.view_anim_timer, t.view_animating);
    t.view_anim_timer = 0;
}

void app_wheel_settle_note(App& app)
{
    TimerState& t = app.timers;
    const bool boundary_box = app.settings.define.boundary_box != 0;
    if (boundary_box) t.wheel_time = app.platform.tick_ms();
    if (t.wheel_settle_pending) return;
    if (!boundary_box) t.wheel_time = app.platform.tick_ms();
    t.wheel_settle_pending = 1;
    t.wheel_timer = app.platform.timer_set(kTimerWheelSettle, kWheelSettleMs) ? 1 : 0;
}

// ---- the ticks ----

void app_timer_button_repeat(App& app)
{
    TimerState& t = app.timers;
    const Point at = app.platform.cursor_pos();
    app.platform.timer_set(kTimerButtonRepeat, kButtonRepeatMs);
    t.button_timer = 1;

    const int32_t under = step_button_at(app.settings.panel, at);
    if (t.held_button <= 0 || under != t.held_button) {
        // Slid off: the buttons come up and the point stays; the timer runs until the release.
        t.held_button = -1;
        if (t.view) t.view->draw_panel_step_buttons_raised();
        return;
    }
    // A run started while the button was held owns the control point now.
    if (app.state.gate.phase != RunPhase::Idle) return;
    if (t.repeat_step < kRepeatStepLimit) t.repeat_step += 0.5;
    int32_t amount = static_cast<int32_t>(t.repeat_step);
    if (t.held_button % 2 == 1) amount = -amount;
    const int32_t units = app.controller.unitsPerMm;
    // A controller without a unit would divide by zero; the point then stays where it is.
    if (units <= 0) return;
    double& coordinate = app.nc.state.toolPosition[size_t((t.held_button - 1) / 2)];
    coordinate += double(amount) / units;
    coordinate = double(nc_to_int_units(app.nc, coordinate)) / units;
    if (t.view) t.view->draw_panel_control_point();
}

void app_timer_view_turn(App& app)
{
    TimerState& t = app.timers;
    if (TimerViewHost* v = t.view) {
        ViewState& view = v->view();
        app_turn_view_step(t.turn_axis, t.turn_step, view.azimuth, view.azimuthSetting, view.tiltSetting);
        v->draw().view_changed[kPartialReprojection] = 0;
    }
    mark_panel_and_view(app);
    if (t.view) {
        t.view->draw_view_update_rotation();
        t.view->draw_project_grid();
    }
    invalidate_view_and_update(app);
}

void app_timer_light_turn(App& app)
{
    TimerState& t = app.timers;
    TimerViewHost* v = t.view;
    if (v) {
        ViewState& view = v->view();
        app_turn_light_step(t.turn_axis, t.turn_step, view.lightAzimuth, view.lightPolar);
    }
    mark_panel_and_view(app);
    if (v) {
        auto& f = v->draw().view_changed;
        if (f[kZoomedOut] || f[kPartialReprojection]) v->draw_project_grid();
        f[kZoomedOut] = 0;
        f[kPartialReprojection] = 0;
        // The vector follows the angles this tick turned, on either axis.
        draw_view_set_light(v->view(), 1);
    }
    invalidate_view_and_update(app);
    if (v) v->view_draw_light_line();
}

void app_timer_wheel_settle(App& app)
{
    TimerState& t = app.timers;
    const bool boundary_box = app.settings.define.boundary_box != 0;
    const uint32_t quiet = boundary_box ? kWheelQuietBoundaryBoxMs : kWheelQuietMs;
    if (elapsed_since(app, t.wheel_time) <= quiet) return;
    app.platform.timer_kill(kTimerWheelSettle);
    t.wheel_timer = 0;
    t.wheel_settle_pending = 0;
    t.wheel_time = 0;
    // A drag still in progress draws its own picture; its end redraws in full.
    if (boundary_box && (t.view_drag || t.light_drag)) return;
    if (boundary_box) app.platform.set_cursor(CursorShape::Wait);
    clear_turned_and_zoomed(t.view);
    mark_panel_and_view(app);
    project_grid(t.view);
    invalidate_view_and_update(app);
    if (boundary_box) app.subsystems.view_restore_cursor(app);
}

void app_timer_paused_run(App& app)
{
    // A tick with no paused run would come back for ever: the timer belongs to the pause.
    if (app.state.gate.phase != RunPhase::Paused) {
        app.platform.timer_kill(kTimerPausedRun);
        return;
    }
    const TimerState& t = app.timers;
    if (t.wheel_settle_pending || t.view_drag) return;
    app.subsystems.run_pause_tick(app);
}

void app_timer_resize_settle(App& app)
{
    AppState& st = app.state;
    if (elapsed_since(app, st.last_resize_time) <= kResizeQuietMs) return;
    app.platform.set_cursor(CursorShape::Wait);
    app.platform.timer_kill(kTimerResizeSettle);
    st.last_resize_time = app.platform.tick_ms();
    st.redraw_all = 1;
    project_grid(app.timers.view);
    st.resize_timer_pending = 0;
    st.panel_dirty = 1;
    app.platform.window_invalidate();
    app.platform.window_update();
    app.subsystems.view_restore_cursor(app);
}

void app_timer_startup(App& app)
{
    if (!app.state.startup_timer) return;
    app.platform.timer_kill(kTimerStartup);
    app.state.startup_timer = 0;
    app.subsystems.cfg_run_command_line_steps(app);
}

void app_on_timer(App& app, uint32_t id)
{
    switch (id) {
    case kTimerButtonRepeat: app_timer_button_repeat(app); return;
    case kTimerViewTurn: app_timer_view_turn(app); return;
    case kTimerLightTurn: app_timer_light_turn(app); return;
    case kTimerWheelSettle: app_timer_wheel_settle(app); return;
    case kTimerPausedRun: app_timer_paused_run(app); return;
    case kTimerResizeSettle: app_timer_resize_settle(app); return;
    case kTimerStartup: app_timer_startup(app); return;
    default: return;
    }
}
