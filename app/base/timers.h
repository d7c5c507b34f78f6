// The seven timers of the main window: repeating a held control-point step button, the view-
// and light-turn animations after a flick of the mouse, settling a wheel zoom and a window resize
// before the full redraw, the paused run's tick, and the deferred start-up work. Every tick comes
// as a Timer message to the main window procedure, which hands it to app_on_timer; a tick with
// any other identifier is ignored.
//
// The platform raises intervals below kTimerMinimumMs (10 ms) to that minimum, so the 1 ms
// repeat of timer 1 and the 0 ms of timer 5 tick every 10 ms.
#pragma once
#include <cstdint>

struct App;
struct ViewState;
struct DrawState;

// TimerId: the identifiers of the main window's timers.
enum TimerId : uint32_t {
    kTimerButtonRepeat = 1,  // a held +/- button of the control point
    kTimerViewTurn = 2,      // view-turn animation
    kTimerLightTurn = 3,     // light-turn animation
    kTimerWheelSettle = 4,   // full redraw after a series of wheel steps
    kTimerPausedRun = 5,     // blink, wait-file and peer tests of a paused run
    kTimerResizeSettle = 6,  // full redraw after the window's size settled
    kTimerStartup = 7,       // the deferred start-up work, once
};

constexpr uint32_t kButtonRepeatFirstMs = 500;  // from the press to the first tick
constexpr uint32_t kButtonRepeatMs = 1;         // from the first tick on
constexpr uint32_t kViewTurnMs = 10;            // both animations
constexpr uint32_t kWheelSettleMs = 100;
constexpr uint32_t kResizeSettleMs = 50;
constexpr uint32_t kStartupDelayMs = 10;
constexpr uint32_t kStartupDelayBatchMs = 100;

// How long the view must have been left alone before the settle ticks redraw it in full.
constexpr uint32_t kWheelQuietMs = 200;             // wheel, drawing the whole work meanwhile
constexpr uint32_t kWheelQuietBoundaryBoxMs = 500;  // wheel, drawing only the bounding box
constexpr uint32_t kResizeQuietMs = 350;

constexpr double kTurnDegreesPerStep = 2.5;  // an animation tick turns 2.5 degrees per drag step
constexpr double kRepeatStepLimit = 1000.0;  // the held button's step grows up to this

// What the animation and settle ticks ask of the work view. The view implements it; without one
// (no view yet, batch mode) the ticks change no angle and project nothing.
struct TimerViewHost {
    virtual ~TimerViewHost() = default;
    // The camera and light the animations turn: azimuthSetting and tiltSetting (A and B, with
    // `azimuth` the double copy of A), lightAzimuth and lightPolar (the light's horizontal and
    // vertical angle).
    virtual ViewState& view() = 0;
    // The turned, zoomed-out and partial-reprojection flags (view_changed 0, 1 and 2).
    virtual DrawState& draw() = 0;
    // Takes the working angles from the settings into the rotation (draw_view_update_rotation)
    // and renews what depends on it.
    virtual void draw_view_update_rotation() = 0;
    // Projects the grid points of the work to the screen with the view as it is.
    virtual void draw_project_grid() = 0;
    // The light line over the view with the first pen, clipped to the view.
    virtual void view_draw_light_line() = 0;
    // The three control-point value cells.
    virtual void draw_panel_control_point() = 0;
    // The six +/- buttons of the control point, raised ("\t+" and "\t-", pop-out style).
    virtual void draw_panel_step_buttons_raised() = 0;
};

// The timers' own state, and the mouse state that their ticks read.
struct TimerState {
    TimerViewHost* view = nullptr;

    // Timer 1: the held button, 1 X-, 2 X+, 3 Y-, 4 Y+, 5 Z-, 6 Z+, -1 after the cursor left it,
    // 0 none; the step in NC units, 1.0 at the press.
    int32_t held_button = 0;
    double repeat_step = 1.0;
    int32_t button_timer = 0;  // timer 1 armed

    // Timers 2 and 3: axis 1 horizontal (azimuth), 2 vertical (tilt); the signed step count of
    // the last drag step, which the tilt animations turn round at their limits.
    int32_t turn_axis = 1;
    int32_t turn_step = 0;
    uint32_t view_anim_timer = 0;  // 2 or 3 while an animation runs, else 0
    int32_t view_animating = 0;

    // Timer 4.
    int32_t wheel_settle_pending = 0;
    uint32_t wheel_time = 0;  // the recorded wheel time, ms of the platform clock
    int32_t wheel_timer = 0;  // timer 4 armed

    // The mouse handler's drags in progress (the wheel settle and the paused run wait for them).
    int32_t view_drag = 0;
    int32_t light_drag = 0;
};

// The Timer message of the main window: the handler of `id`, or nothing for an unknown one.
void app_on_timer(App& app, uint32_t id);

// ---- arming and ending, for the handlers of the panel, the mouse and the keys ----

// A +/- button of the control point pressed (1 to 6): the step starts at 1.0 and timer 1 gives
// the first repeat after 500 ms. Nothing is armed while a run is running or paused, and a run
// that starts while the button is held stops the movement: the control point is the run's.
void app_button_repeat_start(App& app, int32_t button);
// The left button released: timer 1 stops.
void app_button_repeat_stop(App& app);

// The left button released right after a turning drag (timer 2) or a light drag (timer 3):
// the animation repeats the drag's last step on `axis` every 10 ms. Any running animation is
// replaced.
void app_start_view_animation(App& app, uint32_t timer, int32_t axis, int32_t step);
// Ends a running view-turn or light-turn animation (a click in the view, several keys, a menu
// selection, the start or resumption of a run).
void app_stop_view_animation(App& app);

// A wheel step: with the bounding-box display the wheel time is recorded at every step, so the
// full redraw comes 500 ms after the last step; without it only when timer 4 is armed, so the
// redraw comes at the first tick more than 200 ms after the series began.
void app_wheel_settle_note(App& app);

// ---- the ticks, one per timer ----

void app_timer_button_repeat(App& app);
void app_timer_view_turn(App& app);
void app_timer_light_turn(App& app);
void app_timer_wheel_settle(App& app);
void app_timer_paused_run(App& app);
void app_timer_resize_settle(App& app);
void app_timer_startup(App& app);

// ---- the turning arithmetic of the animations ----

// One view-turn step. Axis 1: A := A's double copy + 2.5 x step as a float, brought back into
// 0..360 on the side it turns to. Axis 2: B := B + 2.5 x step held within 0..90; at the limit
// in force the step changes its sign, so the view rocks between the two.
void app_turn_view_step(int32_t axis, int32_t& step, double azimuth_copy, float& azimuth, float& tilt);
// One light-turn step: the horizontal angle as A, the vertical angle as B within -90..90.
void app_turn_light_step(int32_t axis, int32_t& step, double& horizontal, double& vertical);
