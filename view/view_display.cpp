// The display over the view's state blocks.
#include "view/view_display.h"

void ViewDisplay::draw_project_point16(double x, double y, double z, int16_t* screenX, int16_t* screenY)
{
    ::draw_project_point16(view, x, y, z, *screenX, *screenY);
}

// The model x is worked out from the integer column at each step rather than summed, so no
// rounding error builds up along the row. With ix0 10, dir -1 and pitch 0.5 the points lie at 5.0,
// 4.5, 4.0. The arrays z, screenX and screenY are indexed by step, not by column.
void ViewDisplay::draw_project_row16(int32_t ix0, int32_t dir, int32_t count, double pitch, double y, const float* z,
                                     int16_t* screenX, int16_t* screenY)
{
    for (int32_t i = 0; i < count; ++i)
        ::draw_project_point16(view, double(ix0 + dir * i) * pitch, y, double(z[i]), screenX[i], screenY[i]);
}

void ViewDisplay::draw_project_grid() { ::draw_project_grid(screen, grid, view, draw); }

int ViewDisplay::draw_set_decimation(int flag) { return ::draw_set_decimation(screen, view, grid, define, flag); }

void ViewDisplay::draw_view_centre_on_stock() { ::draw_view_centre_on_stock(view, draw_view_work(grid)); }

void ViewDisplay::view_centre(double& x, double& y) const
{
    x = view.centre[0];
    y = view.centre[1];
}

void ViewDisplay::view_move_centre(double dx, double dy)
{
    if (view.batchMode) return;
    view.centre[0] += dx;
    view.centre[1] += dy;
}

void ViewDisplay::view_set_eye_distance(double distance)
{
    // Zero or a negative distance is stored as given; draw_project_point then projects in
    // parallel.
    if (view.batchMode) return;
    view.eyeDistance = distance;
}

// The grid's own sizes are drawn; the arguments name the same grid.
void ViewDisplay::draw_work_surface(int32_t, int32_t, uint32_t, int32_t, int32_t)
{
    // Built afresh for each call, so the current cutState goes in; runDrawing keeps its default 0.
    DrawContext ctx = context();
    ::draw_work_surface(ctx);
}

void ViewDisplay::draw_alloc_tool_tables()
{
    // Calling an empty std::function throws, so a hook left unset is skipped here and in the three
    // methods below.
    if (allocToolTables) allocToolTables();
}

void ViewDisplay::draw_move_tool(const double position[3])
{
    if (moveTool) moveTool(position);
}

void ViewDisplay::draw_axis_triad()
{
    if (axisTriad) axisTriad();
}

void ViewDisplay::draw_info_panel()
{
    if (infoPanel) infoPanel();
}
