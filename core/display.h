// What the settings, work, NC and cutting code asks of the display: point projection, the
// decimation of the drawn mesh, the view centre and eye distance, and the pictures drawn on
// request. The display implements it; without a display the null one below stands in.
#pragma once
#include <cstdint>

struct DisplayHost {
    virtual ~DisplayHost() = default;

    // Projects a point (relative to the grid origin, z the height) through the current view
    // into screen coordinates.
    virtual void draw_project_point16(double x, double y, double z, int16_t* screenX, int16_t* screenY) = 0;
    // Projects `count` points of one grid row in one call: point i at x = double(ix0 + dir * i)
    // * pitch, the row's y and height z[i], into screenX[i], screenY[i], each where
    // draw_project_point16 puts it. By default it asks draw_project_point16 point by point.
    virtual void draw_project_row16(int32_t ix0, int32_t dir, int32_t count, double pitch, double y, const float* z,
                                    int16_t* screenX, int16_t* screenY)
    {
        for (int32_t i = 0; i < count; ++i)
            draw_project_point16(double(ix0 + dir * i) * pitch, y, double(z[i]), screenX + i, screenY + i);
    }
    // Projects every displayed grid point into the work's screen array.
    virtual void draw_project_grid() = 0;
    // With a non-zero flag derives the display mesh step from the drawing settings, the pitch
    // and the scale; with 0 draws every cell; then recomputes the walk order.
    virtual int draw_set_decimation(int flag) = 0;
    // Outside batch mode sets the view centre to the middle of the stock.
    virtual void draw_view_centre_on_stock() = 0;
    // The view centre, X and Y, relative to the grid origin.
    virtual void view_centre(double& x, double& y) const = 0;
    // Moves the view centre by (dx, dy).
    virtual void view_move_centre(double dx, double dy) = 0;
    // The eye distance of the perspective view.
    virtual void view_set_eye_distance(double distance) = 0;
    // Draws the shaded work into the back buffer.
    virtual void draw_work_surface(int32_t nx, int32_t ny, uint32_t cellCount, int32_t lastCol, int32_t lastRow) = 0;
    // Outside batch mode makes the tool silhouette tables ready.
    virtual void draw_alloc_tool_tables() = 0;
    // Erases the tool picture drawn last and draws the current tool at `position`.
    virtual void draw_move_tool(const double position[3]) = 0;
    // The X/Y/Z axis triad in the corner of the view.
    virtual void draw_axis_triad() = 0;
    // The whole information panel.
    virtual void draw_info_panel() = 0;
};

// No display: nothing is drawn, projections land on (0, 0), the view centre stays at 0.
struct NullDisplayHost : DisplayHost {
    void draw_project_point16(double, double, double, int16_t* screenX, int16_t* screenY) override
    {
        *screenX = 0;
        *screenY = 0;
    }
    void draw_project_row16(int32_t, int32_t, int32_t count, double, double, const float*, int16_t* screenX,
                            int16_t* screenY) override
    {
        for (int32_t i = 0; i < count; ++i) screenX[i] = screenY[i] = 0;
    }
    void draw_project_grid() override {}
    int draw_set_decimation(int) override { return 1; }
    void draw_view_centre_on_stock() override {}
    void view_centre(double& x, double& y) const override { x = y = 0; }
    void view_move_centre(double, double) override {}
    void view_set_eye_distance(double) override {}
    void draw_work_surface(int32_t, int32_t, uint32_t, int32_t, int32_t) override {}
    void draw_alloc_tool_tables() override {}
    void draw_move_tool(const double*) override {}
    void draw_axis_triad() override {}
    void draw_info_panel() override {}
};
