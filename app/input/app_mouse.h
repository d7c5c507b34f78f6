// The mouse in the main window: the left button's press, drag and release by cursor mode (the
// panel cells first, then turning, zooming and panning the view, turning the light, the rubber-
// band box zoom, the picks, the manual tools), the right button (the move switch during a drag,
// the origin window, the right-button palette) and the wheel zoom.
//
// The states of the left button (ViewMouseState with TimerState's drag flags):
//   Idle -> view drag    press in the view in modes 11 to 13      [app_left_button_down]
//   Idle -> light drag   press in the view in mode 14
//   Idle -> box          Z arms the box, a press starts the band  [app_keys, app_left_button_down]
//   box  -> Idle         a release with a band of at least 5 x 5 pixels zooms; Esc disarms it
//   drag -> Idle         the release; a quick one starts the animation (timer 2 or 3)
// Invariant: at most one drag or tool flag is on, and none of them while the box is armed.
#pragma once
#include <cstdint>

#include "platform/window.h"
#include "view/view_drag.h"

struct App;

// The cursor modes of the left button in the view (beside kCursorMeasure, kCursorFindLine and the
// watch modes of the picks).
enum CursorMode : int32_t {
    kCursorWeld = 2,
    kCursorGrind = 3,
    kCursorSand = 4,
    kCursorBrush = 6,
    kCursorSpatula = 7,
    kCursorTurn = 11,
    kCursorZoom = 12,  // only during a drag (Ctrl held)
    kCursorPan = 13,   // only during a drag (the right button)
    kCursorLight = 14,
};

// The smallest rubber band that zooms, in pixels each way.
constexpr int32_t kBoxZoomMinimum = 5;
// A release within this many milliseconds of the last turning step starts the animation.
constexpr uint32_t kAnimationReleaseMs = 75;
// A right press nearer than this (|dx| + |dy|) to the origin mark opens the origin window.
constexpr int32_t kOriginMarkReach = 20;

// The main window's mouse and modifier state beside the pick state (the last mouse point, the
// measure drag, the watch variant) and the timers' (the held step button, the drag flags, the
// wheel settle).
struct ViewMouseState {
    ViewDragState drag;            // the last-step tick and the last turn step with its axis
    uint32_t release_tick = 0;
    int32_t right_held = 0;        // the right button went down and has not come up
    int32_t ctrl_held = 0;         // the Ctrl key went down and has not come up
    // The manual tools of the left button; at most one on.
    int32_t weld = 0, grind = 0, sand = 0, brush = 0, spatula = 0;
    float grind_level = 999999.0f;  // the grinder stroke's level; 999999 until its first cell
    // The box zoom: armed by Z, its button down, the band's corners in client pixels.
    int32_t box_armed = 0, box_down = 0;
    Point box_start, box_end;
    int32_t origin_window_open = 0;
};

// The strokes and the origin window: manual editing (welding, grinding, sanding), paint marks
// (brush and spatula) and the modeless origin window.
struct AppViewTools {
    virtual ~AppViewTools() = default;
    // An editing stroke at the cursor: tool 1 weld, 2 grind, 3 sand; depth negative removes.
    virtual void edit_stroke(int32_t tool, double depth, double width) = 0;
    // A mark stroke at the cursor: mode 6 paints with the brush, 7 scrapes with the spatula.
    virtual void mark_stroke(int32_t mode, double width) = 0;
    // The client point of the work-coordinate origin mark; false while none is drawn.
    virtual bool origin_mark(Point& at) = 0;
    // Opens the origin window at a client point, and closes it.
    virtual void origin_window_open(Point at) = 0;
    virtual void origin_window_close() = 0;
};

// This build: the strokes act on the work (app_strokes.h); the origin mark is the work origin
// of the axis marker, and the origin window is dialog 225.
struct CoreViewTools : AppViewTools {
    explicit CoreViewTools(App& a) : app(a) {}
    void edit_stroke(int32_t tool, double depth, double width) override;
    void mark_stroke(int32_t mode, double width) override;
    bool origin_mark(Point& at) override;
    void origin_window_open(Point at) override;
    void origin_window_close() override;
    App& app;
};

// True when the client point lies in the view area: right of the panel's column and below its
// top strip.
bool app_in_view_area(const App& app, Point at);

// The cursor of a cursor mode.
CursorShape app_mode_cursor(int32_t mode);

// ---- the handlers ----

void app_left_button_down(App& app, const Msg& msg);
void app_mouse_move(App& app, const Msg& msg);
void app_left_button_up(App& app, const Msg& msg);
void app_right_button_down(App& app, const Msg& msg);
void app_right_button_up(App& app, const Msg& msg);
void app_mouse_wheel(App& app, const Msg& msg);

// ---- the view steps, with their redraw flags ----

// One drag step of the view at client point `at` in the current cursor mode; a step that changed
// the view marks the panel and the whole view for the next paint. Returns the ViewDragResult.
int app_view_drag_step(App& app, Point at);
// One light step at `at`.
int app_view_light_step(App& app, Point at);
// n wheel notches, the mesh step after them, and the marks for the next paint.
void app_view_wheel_zoom(App& app, int16_t n);
// The notches of a wheel message's distance: n = d / 120 beyond one notch either way, else 1
// for a positive distance and -1 otherwise; reversed with WHEEL ZOOM "REVERSE".
int16_t app_wheel_notches(int32_t distance, bool reverse);

// ---- the box zoom ----

// Z: the box armed (the band starts at the next press inside the view).
void app_box_arm(App& app);
// Esc while the box is armed: no zoom, the box disarmed.
void app_box_disarm(App& app);

// ---- the marks drawn on the window over the back buffer ----

// The back buffer over the view, the tool picture and the axis triad, and with `box` the work's
// bounding box, on the window.
void app_show_back_buffer(App& app, bool box);
