// The tool picture and the axis overlays in the application: the outline the tool selection
// builds when a tool becomes current, the picture drawn at the control point by the paint, moved
// step by step by the runs, drawn into the back buffer for pictures and prints, and the axis
// triad and marker after it. Nothing of it draws in batch mode.
#pragma once
#include <array>
#include <cstdint>

#include "core/definition_host.h"
#include "platform/raster.h"
#include "view/axis_triad.h"
#include "view/tool_picture.h"

struct App;

struct AppToolView {
    ToolOutline outline;
    AxisOverlayState axes;
};

// What the definition readers and the tool selection ask of the program: the outline tables
// after a tool-table read, the outline of a tool made current for the display, the tool-top
// pen, and the tool window's step state after a tool-table read.
struct AppDefinitionHost : DefinitionHost {
    explicit AppDefinitionHost(App& a) : app(a) {}
    void draw_alloc_tool_tables() override;
    void draw_build_tool_outline(const CurrentTool& tool, const ArborDef& holder) override;
    bool tool_top_pen_exists() override;
    ColourRef tool_top_pen_colour() override;
    void tool_top_pen_recreate(ColourRef colour) override;
    void tool_view_step_reset() override;
    // The colour dialog's twin copy comes with its subsystem; a tool-table read asks for it only
    // to forget what it holds. The machine's name goes to the offset-exchange module.
    void dlg_colours_save_copy(const ColourTable&) override {}
    void nc_clear_kept_comment_tool() override;
    void engagement_forget_tool() override;
    void vlsync_get_name(std::string_view machineName) override;
    App& app;
};

// The tool in the spindle: a run's while it runs or is paused, else the one the next run takes.
int32_t app_current_tool_number(const App& app);

// What the picture reads of the App.
ToolPictureContext app_tool_picture_context(App& app);

// The tool at the control point, projected and outlined into `dc` (the paint's window, the back
// buffer of a picture or a print); only with TOOL DISPLAY and a work held.
void app_tool_draw(App& app, RasterDC& dc);
// The picture moved to `position` on the window (the runs, the keys, the commands that move
// the control point); only with TOOL DISPLAY and a work held.
void app_tool_move(App& app, const std::array<double, 3>& position);
// The box that the partial redraw of a run widens for the picture's next move to copy, or null
// when no picture will be drawn (the rectangle then goes to the window at once).
ToolPictureBox* app_tool_region_box(App& app);

// The axis triad, then the marker, into `dc`.
void app_axis_triad_draw(App& app, RasterDC& dc);
// The marker alone (the command that switches BASIC AXIS on).
void app_axis_marker_draw(App& app, RasterDC& dc);
// The triad on the window as the runs and commands redraw it.
void app_axis_triad_window(App& app);

// The tool and the triad drawn into the back buffer for a picture or a print, for as long as the
// object lives; the view of the back buffer is as before once it is gone, so that the next move
// of the picture does not copy a tool back.
struct OverlaysInBackBuffer {
    explicit OverlaysInBackBuffer(App& app);
    ~OverlaysInBackBuffer();
    OverlaysInBackBuffer(const OverlaysInBackBuffer&) = delete;
    OverlaysInBackBuffer& operator=(const OverlaysInBackBuffer&) = delete;
    App& app;
    RasterSurface saved;
    bool drawn = false;
};
