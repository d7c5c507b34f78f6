// Difference overlay; see difference_overlay.h.
#include "view/difference_overlay.h"

// Marks each visible grid point whose height differs from the basic layer with a line from the
// basic height to the present one. Higher points use the plus pen and lower ones the minus pen; a
// positive sign shows only the higher, a negative one only the lower, and 0 both. The clip and pen
// of dc stay changed afterwards.
int32_t draw_grid_difference(RasterDC& dc, const RasterRect& clip, const ScreenGrid& screen, const WorkGrid& grid,
                             const ViewState& view, const DrawResources& resources, int32_t sign)
{
    raster_set_clip(dc, clip);
    const uint32_t n = grid.cellCount;
    // Without a basic layer made for exactly this cell count, the shared index could read wrong or
    // absent points, so nothing is drawn.
    if (grid.basic.empty() || grid.basic.count() < n || uint32_t(grid.basicCapCells) != n || !grid.heights) return 0;
    const VisibleBox& box = screen.visibleBox;
    const RasterPen* selected = nullptr;
    for (int32_t k = 0; k < screen.rowCount; ++k) {
        const int32_t iy = screen_grid_row(screen, k, grid.ny);
        if (iy < box.minRow || iy > box.maxRow) continue;
        for (int32_t j = 0; j < screen.columnCount; ++j) {
            const int32_t ix = screen_grid_column(screen, j, grid.nx);
            if (ix < box.minColumn || ix > box.maxColumn) continue;
            const size_t at = size_t(iy) * size_t(grid.nx) + size_t(ix);
            const float r = grid.basic[at], h = grid.heights[at];
            if (work_no_data(r) || r == h) continue;
            const RasterPen* pen = nullptr;
            if (r < h && sign >= 0) pen = &resources.plusPen;
            else if (r > h && sign <= 0) pen = &resources.minusPen;
            // With a basic height of 10, a present height of 8 and sign 1, no pen fits and the
            // point is skipped.
            if (!pen) continue;
            if (pen != selected) {
                raster_select_pen(dc, *pen);
                selected = pen;
            }
            const double x = ix * grid.pitch, y = iy * grid.pitch;
            int16_t x0, y0, x1, y1;
            draw_project_point16(view, x, y, r, x0, y0);
            draw_project_point16(view, x, y, h, x1, y1);
            const RasterPoint line[2] = {{x0, y0}, {x1, y1}};
            raster_polyline(dc, line);
        }
    }
    return 0;
}
