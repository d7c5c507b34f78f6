// The display as the work model, the NC code and the cutting code see it: projections, the mesh
// step, the view centre and eye distance, and the drawing of the work, over the view's own
// state blocks.
#pragma once
#include <functional>

#include "core/display.h"
#include "view/draw_resources.h"
#include "view/draw_state.h"
#include "view/screen_grid.h"
#include "view/view_state.h"
#include "view/work_draw.h"
#include "work/work_grid.h"

struct ViewDisplay : DisplayHost {
    ViewState& view;
    ScreenGrid& screen;
    DrawState& draw;
    WorkGrid& grid;
    DefineSettings& define;
    const DrawResources& resources;
    int32_t cutState = 0;  // the run's cut state, for the red drawing of an interference
    // The pictures of the other parts of the view; each may be left empty.
    std::function<void()> allocToolTables;
    std::function<void(const double position[3])> moveTool;
    std::function<void()> axisTriad;
    std::function<void()> infoPanel;

    ViewDisplay(ViewState& v, ScreenGrid& s, DrawState& d, WorkGrid& g, DefineSettings& def, const DrawResources& r)
        : view(v), screen(s), draw(d), grid(g), define(def), resources(r)
    {
    }

    DrawContext context(int32_t runDrawing = 0) { return DrawContext{draw, screen, grid, view, define, resources, cutState, runDrawing}; }

    void draw_project_point16(double x, double y, double z, int16_t* screenX, int16_t* screenY) override;
    void draw_project_row16(int32_t ix0, int32_t dir, int32_t count, double pitch, double y, const float* z,
                            int16_t* screenX, int16_t* screenY) override;
    void draw_project_grid() override;
    int draw_set_decimation(int flag) override;
    void draw_view_centre_on_stock() override;
    void view_centre(double& x, double& y) const override;
    void view_move_centre(double dx, double dy) override;
    void view_set_eye_distance(double distance) override;
    void draw_work_surface(int32_t nx, int32_t ny, uint32_t cellCount, int32_t lastCol, int32_t lastRow) override;
    void draw_alloc_tool_tables() override;
    void draw_move_tool(const double position[3]) override;
    void draw_axis_triad() override;
    void draw_info_panel() override;
};
