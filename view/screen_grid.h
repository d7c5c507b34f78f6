// Screen grid: the display mesh step that thins the drawn grid to a few pixels a facet, the
// back-to-front walk order of the facets, the screen positions of the displayed grid points
// (kept in the work's 16-bit screen array), the part of the grid that lies in the view, the
// outlines of the two front side walls and the bottom corners of the work.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "core/settings.h"
#include "platform/raster.h"
#include "sim/kernel_types.h"
#include "view/draw_state.h"
#include "view/view_state.h"
#include "work/work_grid.h"

// The order in which the facets are walked so that the back of the work is drawn first.
struct WalkOrder {
    int32_t firstColumn = 0, lastColumn = 0;            // grid columns at the back and the front
    int32_t firstRow = 0, lastRow = 0;                  // grid rows at the back and the front
    int32_t firstColumnIndex = 0, lastColumnIndex = 0;  // displayed facet columns, back and front
    int32_t firstRowIndex = 0, lastRowIndex = 0;
    int32_t columnDirection = 1, rowDirection = 1;      // +1 or -1
    int32_t columnStep = 1, rowStep = 1;                // +-mesh step
};

// Grid indices of the displayed points that lie in the view; all 0 when none does.
struct VisibleBox {
    int32_t maxColumn = 0, maxRow = 0, minColumn = 0, minRow = 0;
};

// First and last displayed facet column and row in walk direction, both drawn.
struct WalkRange {
    int32_t firstColumn = 0, lastColumn = -1, firstRow = 0, lastRow = -1;
};

// Scratch and result of one band of rows of the whole-grid projection.
struct ScreenGridBand {
    std::vector<float> z;
    std::vector<int16_t> x, y;
    std::vector<uint8_t> codes, previousCodes;
    int32_t minColumn = 0, maxColumn = 0, minRow = 0, maxRow = 0;
};

struct ScreenGrid {
    int32_t meshStep = 1;         // grid cells per displayed facet edge
    int32_t columnCount = 0;      // displayed grid columns and rows, the last ones always included
    int32_t rowCount = 0;
    int32_t lastColumnWidth = 1;  // cells covered by the last displayed facet column and row
    int32_t lastRowDepth = 1;
    WalkOrder walk;
    WalkRange visibleRange;
    VisibleBox visibleBox;
    // Top profile of the front row at the displayed columns, then the display bottom under
    // them from the last column back to the first; the front column likewise along the
    // displayed rows.
    std::vector<RasterPoint> frontRowWall, frontColumnWall;
    // Bottom corners (0, 0), (0, last Y), (last X, 0), (last X, last Y) at the display bottom Z,
    // projected as the grid points are.
    std::array<int16_t, 4> bottomX{}, bottomY{};
    // Screen box of the cells changed since the last stamp began (the record the cutting kernel
    // keeps as well); empty while a minimum exceeds its maximum.
    DirtyRect dirty;
    std::vector<RasterPoint> points;   // scratch for the polygons and polylines of one batch
    std::vector<RasterPoint> displayed;  // scratch: the displayed points' positions, row by row
    std::vector<int32_t> lineTop, lineBottom;  // scratch: screen rows of each line of facets
    std::vector<int32_t> pointCounts;  // point count of each polygon of one batch
    // Scratch of the partial redraw: screen boxes of tiles of facets and which meet its rectangle.
    std::vector<DirtyRect> regionTiles;
    std::vector<uint8_t> regionTileHits;
    // Counts the whole-grid projections and the changes of mesh, walk and visible range. The
    // partial redraw keeps its tile boxes while the count and the tiles' layout stand, and then
    // gathers again only the tiles over the cells a run changed.
    uint64_t projection = 0;
    uint64_t regionTilesProjection = ~uint64_t(0);
    std::array<int64_t, 6> regionTilesLayout{};  // first and last facet column and row, cells, screen array

    // Bands of rows the whole-grid projection runs in: 0 chooses by the grid's size and the
    // machine (one band for small grids), n > 0 takes n. The result does not depend on it.
    int32_t projectionThreads = 0;
    // Scratch of the projection.
    std::vector<float> scratchColumnU, scratchColumnF;
    std::vector<ScreenGridBand> bands;
};

// Grid column of displayed column j (0 .. columnCount - 1): j * step, the last one nx - 1.
inline int32_t screen_grid_column(const ScreenGrid& s, int32_t j, int32_t nx)
{
    return j >= s.columnCount - 1 ? nx - 1 : j * s.meshStep;
}
inline int32_t screen_grid_row(const ScreenGrid& s, int32_t k, int32_t ny)
{
    return k >= s.rowCount - 1 ? ny - 1 : k * s.meshStep;
}
// Width in cells of displayed facet column j (0 .. columnCount - 2), and depth of facet row k.
inline int32_t screen_grid_facet_width(const ScreenGrid& s, int32_t j)
{
    return j >= s.columnCount - 2 ? s.lastColumnWidth : s.meshStep;
}
inline int32_t screen_grid_facet_depth(const ScreenGrid& s, int32_t k)
{
    return k >= s.rowCount - 2 ? s.lastRowDepth : s.meshStep;
}

// Whether the work's layers hold heights, paint and screen positions for nx x ny points.
bool screen_grid_usable(const WorkGrid& grid);

// What the view needs of the work grid.
ViewWork draw_view_work(const WorkGrid& grid);

// The mesh step: with enable 0 every cell; otherwise by OPTIMIZE DRAWING, about OPTIMIZE DOTS
// pixels a facet (mode 2), one pixel (mode 1) or every cell (mode 0); never more than nx - 1 or
// ny - 1 and never below 1. Then the displayed counts, the last widths and the walk order.
// Computed in batch mode too. Returns 1.
int draw_set_decimation(ScreenGrid& screen, const ViewState& view, const WorkGrid& grid, const DefineSettings& define,
                        int enable);

// The walk order from the azimuth: columns ascend when A > 180, rows when 90 <= A <= 270.
void draw_view_walk_order(ScreenGrid& screen, const ViewState& view, const WorkGrid& grid);

// Projects every displayed grid point into the work's screen array (in single precision), then
// finds the visible index box, the visible walk range, the front wall outlines and the bottom
// corners. With draw.view_changed[2] set and a shaped work only the points around the previous
// visible box are renewed; the flag is cleared.
void draw_project_grid(ScreenGrid& screen, WorkGrid& grid, const ViewState& view, DrawState& draw);

// The visible walk range from the visible index box: one facet before the first visible point
// up to the facet after the last one.
void draw_visible_range(ScreenGrid& screen, const ViewState& view, const WorkGrid& grid);

// Renews the top profiles of the two front wall outlines from the screen positions of the front
// row and column, after cut cells were projected anew; the bottoms stay. Outlines that do not
// match the displayed counts are left alone.
void draw_renew_wall_tops(ScreenGrid& screen, const WorkGrid& grid);

// The screen position of grid point (column, row) at its current height, computed exactly as
// the whole-grid projection computes it, so that a point projected alone draws as a fresh full
// projection would. Nothing is written in batch mode or for a point outside the grid.
void draw_project_grid_point(const ViewState& view, const WorkGrid& grid, const DrawState& draw, int32_t column,
                             int32_t row, int16_t& screenX, int16_t& screenY);

// The displayed points of the cells in `cells` projected at their current heights exactly as
// the whole-grid projection projects them, and `moved` grown by their new screen positions: the
// stamps of a run project the points they lower on their own, which may fall a pixel beside
// where a fresh full projection puts them. Nothing in batch mode or when the screen grid does not
// describe the grid.
void draw_project_grid_cells(const ScreenGrid& screen, WorkGrid& grid, const ViewState& view, const DrawState& draw,
                             const CellBox& cells, DirtyRect& moved);
