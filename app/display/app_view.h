// The work view in the application: the display over the view's state blocks that the work
// model, the NC code and the runs draw through, the paint of the main window, the drawings of a
// run (the changed rectangle after a step, the path of a move, the intermediate and the final
// picture) and the view the timers turn and project. Nothing of it draws in batch mode: there
// the App keeps its null display.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "app/base/timers.h"
#include "nc/nc_state.h"
#include "platform/window.h"
#include "view/view_display.h"
#include "work/work_load.h"

struct App;

// The view's display. A full redraw that the run asks of it (SYNC DISPLAY) takes the run's cut
// state first, so that an interference is drawn red there too.
struct AppViewDisplay : ViewDisplay {
    AppViewDisplay(ViewState& v, ScreenGrid& s, DrawState& d, WorkGrid& g, DefineSettings& def, const DrawResources& r,
                   const int32_t& runCutState)
        : ViewDisplay(v, s, d, g, def, r), run_cut_state(runCutState)
    {
    }
    const int32_t& run_cut_state;  // SimRunState.cut_state
    void draw_work_surface(int32_t nx, int32_t ny, uint32_t cellCount, int32_t lastCol, int32_t lastRow) override;
};

// The view the animation and settle timers turn and project, the light line of the light
// animation, and the panel cells of the held step buttons.
struct AppTimerView : TimerViewHost {
    explicit AppTimerView(App& a) : app(a) {}
    ViewState& view() override;
    DrawState& draw() override;
    void draw_view_update_rotation() override;
    void draw_project_grid() override;
    void view_draw_light_line() override;
    void draw_panel_control_point() override;
    void draw_panel_step_buttons_raised() override;
    App& app;
};

// What the last full redraw drew; a work replaced or reallocated since (another grid, size,
// pitch or origin) is projected again and drawn in full by the next paint.
struct DrawnWork {
    const float* heights = nullptr;
    int32_t nx = 0, ny = 0;
    double pitch = 0, originX = 0, originY = 0;
    int32_t held = 0;
    bool operator==(const DrawnWork&) const = default;
};

// A part of the window drawn outside a paint reaches the screen at most every this many
// milliseconds, so that a run drawing at every step does not wait for the screen at every step.
constexpr uint32_t kWindowShowMs = 20;

// The window drawing's own state.
struct WindowDrawing {
    DrawnWork drawn;
    Rect unshown;            // drawn on the window and not yet put on the screen
    uint32_t shown_at = 0;   // the platform clock when it was last put there
    // A run's tool picture waits for the next time the window reaches the screen, or for the next
    // drawing on the window, and is then moved once to where the last step left it.
    bool tool_pending = false;
    std::array<double, 3> tool_position{};
    // The changed rectangles of a run's steps since the back buffer last took them, merged: the
    // pictures between two times on the screen are never seen, so the merged rectangle is drawn
    // once, before the window next reaches the screen or is drawn on. The drawing of a rectangle
    // depends only on the work as it is then and on the red of an interference: steps with
    // another cut state colour, or another way to the window, are drawn apart.
    DirtyRect region;
    CellBox region_cells;           // the cells the merged steps lowered, projected anew with them
    CellBox moved_cells;            // every cell the stamps projected since the last drawing
    int32_t region_cut_state = 0;   // the run's cut state of the merged steps
    int32_t region_accumulate = 0;  // their copy waits for the tool picture
    bool region_waiting() const { return region.xmin <= region.xmax && region.ymin <= region.ymax; }
};

// ---- start-up and teardown ----

// After the settings are read: the camera from the settings; outside batch mode the pens and
// brushes from the colour table, and the view's display and timer view take over.
void app_view_create(App& app);
// At the end: the null display again, and the window drawing context released.
void app_view_delete(App& app);

// ---- the main window ----

// The back buffer the size of the desktop, of the background colour (at window creation); it
// grows, never shrinks, to a larger client area so that the view rectangle lies inside it.
void app_view_create_back_buffer(App& app, int32_t width, int32_t height);
void app_view_fit_back_buffer(App& app, int32_t width, int32_t height);
// The view rectangle of the window, also as the drawing's view rectangle and clip.
void app_view_set_rect(App& app, const Rect& rect);
// The working angles from the settings; with a work held also the walk order.
void app_view_update_rotation(App& app);
// The screen origin: the integer centre of the view rectangle plus half a pixel.
void app_view_set_screen_origin(App& app, int32_t x, int32_t y);
// Scale to fit the work (or the target area) into the view, then the mesh step.
void app_view_zoom_to_fit(App& app);
// The paint of the work view: the work drawn into the back buffer when the redraw-all flag is
// set, a run draws, or the work is another than the one drawn last (else the back buffer as it
// is), and the view rectangle copied to the window.
void app_view_paint(App& app);

// The whole view drawn again now: with `reproject` the grid's screen positions first; the
// redraw-all flag (and with `with_panel` the panel's) set and the view rectangle repainted at
// once, so that the back buffer holds the new picture when this returns.
void app_redraw_view(App& app, bool reproject, bool with_panel);

// STL CHECK: the facets of the STL file at `path` (kind 2, 3 or 4) as red one-pixel outlines on
// the window, over the work as it is drawn, clipped to the view; nothing in batch mode.
void app_view_stl_check(App& app, WorkLoadHost& host, int kind, const std::string& path);

// ---- a run ----

// Takes the window surface as the shared drawing context (draw_begin).
void app_view_draw_begin(App& app);
// A part of the window drawn outside a paint: on the screen now, or with the next one when the
// last was put there only a moment ago (kWindowShowMs).
void app_view_window_drawn(App& app, const Rect& rect);
// The window surface as the shared drawing context (taken when not yet taken).
RasterDC& app_view_window_dc(App& app);
// Puts what was drawn on the window outside a paint on the screen now (a run that pauses or
// ends calls it), with a waiting tool picture moved first.
void app_view_show_drawn(App& app);
// The tool picture of a run's step: moved at once when the window is due on the screen, else
// moved with the next drawing on the window or the next time it reaches the screen.
void app_view_step_tool(App& app, const std::array<double, 3>& position);
// The cells the last stamp changed (the kernel's dirty rectangle) merged into the waiting
// rectangle; drawn again in the back buffer and copied to the window (or to the tool picture's
// box) when the window is due on the screen. Returns 1 when part of the view was drawn now.
int app_view_update_region(App& app, int32_t accumulate);
// The waiting rectangle of a run's steps drawn into the back buffer now (also before anything
// reads the back buffer or draws on the window). Returns 1 when part of the view was drawn.
int app_view_draw_waiting_region(App& app);
// The path of a move on the window with the pens of `pens` (RunPathPens) or the reader
// plug-in's path colour `pathIndex`. Returns 1 when something was drawn.
int app_view_move_path(App& app, const NcMove& move, int32_t pens, int32_t pathIndex);
// The view rectangle of the back buffer copied to the window.
void app_view_copy_to_window(App& app);
// The grid projected again and the whole work drawn into the back buffer and copied to the
// window (the TAB picture of a run).
void app_view_intermediate_picture(App& app);
// The grid projected again, the redraw-all flag set and `rect` (null: the whole client area)
// repainted at once: the final picture of a run and the picture of a pause.
void app_view_repaint_projected(App& app, const Rect* rect);

// The light line on the window, clipped to the view, 2 pixels wide when `thick`.
void app_draw_light_line(App& app, bool thick);
// The overlay of display state `mode` (1 both sides, 2 above, 3 below) into `dc`, clipped to
// the view. Returns its status.
int32_t app_draw_difference(App& app, RasterDC& dc, int32_t mode);
// Fills the view rectangle of the window with the background colour (after a failed set-up).
void app_blank_view(App& app);
