// The information panel in the main window: its state, the painter on the window surface, what
// it reads of the program, the cells redrawn where the program changes what they show, the
// window title, and the panel's clicks (the hit order, the step buttons, GET and PUT, the stop
// modes, GO and ESC of a paused run).
//
// The cells are drawn on the window surface outside the paint; what they drew reaches the
// screen with the view's throttle (app_view_window_drawn), and at once when the message being
// handled ends outside a run, or when a run pauses or ends. Nothing is drawn in batch mode.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "app/base/title.h"
#include "platform/status_cell.h"
#include "platform/window.h"
#include "view/info_panel.h"

struct App;

// Draws through the window's status painter and hands what it drew to the view's throttle.
struct AppPanelPainter : StatusPainter {
    explicit AppPanelPainter(App& a) : app(a) {}
    void paint(const std::vector<StatusCell>& cells) override;
    int32_t text_width(std::string_view text) override;
    App& app;
    std::unique_ptr<StatusPainter> window;  // the platform's painter; none in batch mode
};

struct AppPanel {
    explicit AppPanel(App& a) : painter(a) {}
    InfoPanelState state;
    AppPanelPainter painter;
    // The window surface the whole panel was last drawn on; another one (first show, resize)
    // is drawn in full by the next paint.
    const uint32_t* drawn_pixels = nullptr;
    int32_t drawn_width = 0, drawn_height = 0;
    int32_t exchange_enabled = 1;  // the GET and PUT cells of the offset-exchange module are shown
};

// ---- start-up and teardown ----

// At window creation outside batch mode: the painter on the window surface.
void app_panel_create(App& app);
void app_panel_delete(App& app);

// ---- what the panel shows ----

// The panel's inputs, read from the App.
PanelInputs app_panel_inputs(App& app);
// The panel with its painter; without one (batch mode, before the window) nothing is drawn.
InfoPanel app_info_panel(App& app);
// The title's inputs, read from the App.
TitleInputs app_title_inputs(App& app);

// The whole panel (the paint calls it when the panel is dirty or the surface is new).
void app_panel_draw_all(App& app);
// True when the window surface is another than the one the panel was last drawn on.
bool app_panel_surface_new(App& app);

void app_panel_draw_nc(App& app);
void app_panel_draw_control_point(App& app, int32_t force);
void app_panel_draw_run_modes(App& app);
void app_panel_draw_position(App& app);
void app_panel_draw_measure(App& app);
// The work-extent cells (the edits that raise the top Z).
void app_panel_draw_extents(App& app);
void app_panel_draw_cell_text(App& app, int32_t state, double gap_a, double gap_b);
// The six step buttons raised.
void app_panel_draw_step_buttons_raised(App& app);

// A run's current line in the top strip (the run drivers, per block): the line number and the
// text without its line end.
void app_panel_run_line(App& app, int32_t line, std::string_view text);
// The current line of the NC interpreter as the run's line (a pause, the end of a run).
void app_panel_current_line(App& app);
// One blink of a paused run: the run-mode cells and the title.
void app_panel_blink(App& app);

// ---- clicks ----

// A left press at `at` (client point): the panel cells in their fixed order; the first that
// takes the click acts. Returns 1 when a cell took it.
int app_panel_press(App& app, Point at);
// The left button released: a held step button comes up and its repeat stops.
void app_panel_release(App& app);
