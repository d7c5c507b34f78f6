// The screen grid: mesh steps, the walk order, the grid projection, the visible box and range,
// and the display host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "tests/view/view_test_util.h"
#include "tests/work/work_test_util.h"

namespace {

// The value is 0.9, so pitch times scale times 1.1111111111111112 comes to 1 and a dot covers one
// cell. 4 dots then ask for trunc(4 + 0.5) = 4 cells; at a third of this scale one dot covers 3
// cells and asks for trunc(3 + 0.5) = 3.
constexpr double kPixelScale = 1 / 1.1111111111111112;  // pitch 1 at this scale: step = trunc(dots + 0.5)

// screenXY holds two planes of cellCount entries: the X of the points row by row, then the Y in
// the same order. On an 11 x 7 grid (77 points) the point (3, 2) has its X at 2 * 11 + 3 = 25 and
// its Y at 77 + 25 = 102.
int32_t screen_x(const WorkGrid& g, int32_t ix, int32_t iy) { return g.screenXY[size_t(iy) * size_t(g.nx) + size_t(ix)]; }
int32_t screen_y(const WorkGrid& g, int32_t ix, int32_t iy)
{
    return g.screenXY[g.cellCount + size_t(iy) * size_t(g.nx) + size_t(ix)];
}

// Overwrites both planes with one marker value, so that an entry still holding it after a
// projection shows that the projection did not write that point.
void fill_screen(WorkGrid& g, int16_t value) { std::fill_n(g.screenXY.data(), 2 * size_t(g.cellCount), value); }

} // namespace

TEST(MeshStep, StepCountsAndLastWidths)
{
    // The step and the last width and depth are in grid cells, while cols and rows count displayed
    // points, one more than the facets between them.
    struct Case {
        const char* name;
        double x, y, pitch, scale;
        int32_t mode;
        float dots;
        int enable;
        int32_t step, cols, lastWidth, rows, lastDepth;
    };
    // The last displayed point sits on the grid's edge even when the step does not divide the
    // cells: 10 cells at step 4 show 0, 4, 8, 10, which is 4 columns with a last width of 2. A
    // step above the shorter side is cut to it: 8 becomes 4 on 10 x 4 cells, leaving rows 0 and 4.
    // A step that rounds to 0 becomes 1: 3 dots at scale 10 ask for trunc(0.27 + 0.5) = 0.
    const Case cases[] = {
        {"step 4 over 10 cells", 10, 10, 1, kPixelScale, 2, 4, 1, 4, 4, 2, 4, 2},
        {"step 5 over 10 cells", 10, 10, 1, kPixelScale, 2, 5, 1, 5, 3, 5, 3, 5},
        {"fine enough for every cell", 10, 10, 1, 10, 2, 3, 1, 1, 11, 1, 11, 1},
        {"cut to the shorter side", 10, 4, 1, kPixelScale, 2, 8, 1, 4, 4, 2, 2, 4},
        {"a 2 x 2 grid", 1, 1, 1, kPixelScale, 2, 10, 1, 1, 2, 1, 2, 1},
        {"OPTIMIZE DRAWING NO", 10, 10, 1, kPixelScale, 0, 4, 1, 1, 11, 1, 11, 1},
        {"NO_OLD takes one pixel", 10, 10, 1, kPixelScale / 3, 1, 5, 1, 3, 5, 1, 5, 1},
        {"decimation off", 10, 10, 1, kPixelScale, 2, 4, 0, 1, 11, 1, 11, 1},
        {"dots below 1 count as 1", 10, 10, 1, kPixelScale / 2, 2, 0.2f, 1, 2, 6, 2, 6, 2},
        {"scale 0: the whole grid", 10, 10, 1, 0, 2, 3, 1, 10, 2, 10, 2, 10},
        {"pitch 0.5 at scale 2", 20, 10, 0.5, 2, 2, 3, 1, 3, 15, 1, 8, 2},
    };
    for (const Case& c : cases) {
        TestView t;
        t.block({0, 0, 0}, {c.x, c.y, 5}, c.pitch);
        t.define.optimize_drawing = c.mode;
        t.define.optimize_dots = c.dots;
        t.view.scale = c.scale;
        EXPECT_EQ(draw_set_decimation(t.screen, t.view, t.grid, t.define, c.enable), 1);
        EXPECT_EQ(t.screen.meshStep, c.step) << c.name;
        EXPECT_EQ(t.screen.columnCount, c.cols) << c.name;
        EXPECT_EQ(t.screen.lastColumnWidth, c.lastWidth) << c.name;
        EXPECT_EQ(t.screen.rowCount, c.rows) << c.name;
        EXPECT_EQ(t.screen.lastRowDepth, c.lastDepth) << c.name;
        // The displayed columns run by the step and end on the last grid column.
        EXPECT_EQ(screen_grid_column(t.screen, t.screen.columnCount - 1, t.grid.nx), t.grid.nx - 1) << c.name;
        // The facet check needs a column before the last one. At 10 cells and step 4 that is
        // column 2 at grid column 8, and its width of 2 must reach column 10.
        if (t.screen.columnCount >= 2) {
            EXPECT_EQ(screen_grid_column(t.screen, t.screen.columnCount - 2, t.grid.nx) +
                          screen_grid_facet_width(t.screen, t.screen.columnCount - 2),
                      t.grid.nx - 1)
                << c.name;
        }
    }
}

// Spells out the positions and widths behind the counts of the table: the last facet takes what is
// left over, 10 - 8 = 2, instead of the full step.
TEST(MeshStep, DisplayedColumnsOfTenCellsAtStepFour)
{
    TestView t;
    t.block({0, 0, 0}, {10, 10, 5}, 1);
    t.define.optimize_dots = 4;
    t.view.scale = kPixelScale;
    draw_set_decimation(t.screen, t.view, t.grid, t.define, 1);
    std::vector<int32_t> columns, widths;
    for (int32_t j = 0; j < t.screen.columnCount; ++j) columns.push_back(screen_grid_column(t.screen, j, t.grid.nx));
    // There is one facet fewer than there are columns, so the loop stops before the last column,
    // which starts no facet.
    for (int32_t j = 0; j + 1 < t.screen.columnCount; ++j) widths.push_back(screen_grid_facet_width(t.screen, j));
    EXPECT_EQ(columns, (std::vector<int32_t>{0, 4, 8, 10}));
    EXPECT_EQ(widths, (std::vector<int32_t>{4, 4, 2}));
}

TEST(MeshStep, GridOnePointWideHasNoFacet)
{
    // Loaded works may be one point wide; the step must not become 0.
    for (auto [nx, ny] : {std::pair{1, 8}, std::pair{8, 1}, std::pair{1, 1}}) {
        TestView t;
        // The size is set by hand and the arrays are allocated for it afterwards, because the
        // allocation has to see the final nx and ny.
        t.grid.nx = nx;
        t.grid.ny = ny;
        t.grid.pitch = 1;
        ASSERT_EQ(work_alloc_grids(t.grid, 1), 1);
        // One dot now covers ten cells, so the step asked for is at least 10. The shorter side has
        // 0 cells, and cutting the step to it would give 0 without the lower limit of 1.
        t.view.scale = kPixelScale / 10;
        EXPECT_EQ(draw_set_decimation(t.screen, t.view, t.grid, t.define, 1), 1);
        EXPECT_EQ(t.screen.meshStep, 1) << nx << "x" << ny;
        EXPECT_EQ(t.screen.columnCount, nx) << nx << "x" << ny;
        EXPECT_EQ(t.screen.rowCount, ny) << nx << "x" << ny;
    }
}

TEST(WalkOrder, DirectionsFromTheAzimuth)
{
    // Columns ascend above 180 degrees, and rows ascend from 90 to 270 inclusive. The values on
    // the axes fix the ties: at 180 the columns still descend, at 90 and 270 the rows already or
    // still ascend.
    struct Case { float a; bool columnsAscend, rowsAscend; };
    const Case cases[] = {
        {0, false, false},    {45, false, false},  {89.9f, false, false}, {90, false, true},
        {135, false, true},   {180, false, true},  {180.5f, true, true},  {270, true, true},
        {270.5f, true, false}, {315, true, false}, {359.9f, true, false},
    };
    TestView t;
    t.block({0, 0, 0}, {10, 6, 5}, 1);
    t.define.optimize_dots = 4;
    t.view.scale = kPixelScale;
    for (const Case& c : cases) {
        t.view.azimuthSetting = c.a;
        // The azimuth setting has to be turned into the view's rotation before the walk order is
        // worked out from the view, hence this call ahead of the decimation.
        draw_view_update_rotation(t.view, 1);
        draw_set_decimation(t.screen, t.view, t.grid, t.define, 1);  // step 4: 4 columns, 3 rows
        const WalkOrder& w = t.screen.walk;
        EXPECT_EQ(w.columnDirection, c.columnsAscend ? 1 : -1) << c.a;
        EXPECT_EQ(w.columnStep, c.columnsAscend ? 4 : -4) << c.a;
        // First and last column are grid columns, the ends of the walk: 0 and 10 here, swapped
        // when the walk descends.
        EXPECT_EQ(w.firstColumn, c.columnsAscend ? 0 : 10) << c.a;
        EXPECT_EQ(w.lastColumn, c.columnsAscend ? 10 : 0) << c.a;
        // The index fields count facets, not points. The columns 0, 4, 8, 10 bound facets 0 to 2,
        // so a descending walk begins at facet 2; the rows 0, 4, 6 bound two facets, so it begins
        // at facet 1.
        EXPECT_EQ(w.firstColumnIndex, c.columnsAscend ? 0 : 2) << c.a;
        EXPECT_EQ(w.lastColumnIndex, c.columnsAscend ? 2 : 0) << c.a;
        EXPECT_EQ(w.rowDirection, c.rowsAscend ? 1 : -1) << c.a;
        EXPECT_EQ(w.rowStep, c.rowsAscend ? 4 : -4) << c.a;
        EXPECT_EQ(w.firstRow, c.rowsAscend ? 0 : 6) << c.a;
        EXPECT_EQ(w.lastRow, c.rowsAscend ? 6 : 0) << c.a;
        EXPECT_EQ(w.firstRowIndex, c.rowsAscend ? 0 : 1) << c.a;
        EXPECT_EQ(w.lastRowIndex, c.rowsAscend ? 1 : 0) << c.a;
    }
}

// The whole-grid projection runs in single precision; it must land within a pixel of the
// double-precision projection of each point, and leave the points that are not displayed alone.
TEST(GridProjection, AgreesWithThePointProjection)
{
    struct Case { const char* name; float a, b; int32_t perspective; float dots; };
    const Case cases[] = {
        {"plan", 30, 0, 1, 3},          {"side", 120, 90, 1, 3},          {"parallel", 200, 35, 0, 3},
        {"perspective", 315, 45, 1, 3}, {"axis view", 90, 60, 1, 3},     {"every cell", 250, 70, 1, 0.5f},
    };
    for (const Case& c : cases) {
        TestView t;
        t.block({-20, 10, -5}, {40, 50, 15}, 0.5);
        for (int32_t iy = 0; iy < t.grid.ny; ++iy)
            for (int32_t ix = 0; ix < t.grid.nx; ++ix) t.height_at(ix, iy) = float(-5 + (ix * 7 + iy * 3) % 20);
        // Shape 2 stands for heights that differ from point to point; with shape 1 the grid is
        // treated as a uniform block, which would not fit the pattern just written.
        t.grid.shape = 2;
        t.define.optimize_dots = c.dots;
        // The marker has to be in place before look(), since look() runs the projection under
        // test.
        fill_screen(t.grid, 12345);
        t.look(c.a, c.b, c.perspective);
        const ScreenGrid& s = t.screen;
        ASSERT_GE(s.columnCount, 2) << c.name;
        // A point is displayed when both its column and its row are. Keeping the two as separate
        // flags lets the loop below sort the grid points into shown and hidden ones.
        std::vector<bool> displayedColumn(size_t(t.grid.nx)), displayedRow(size_t(t.grid.ny));
        for (int32_t j = 0; j < s.columnCount; ++j) displayedColumn[size_t(screen_grid_column(s, j, t.grid.nx))] = true;
        for (int32_t k = 0; k < s.rowCount; ++k) displayedRow[size_t(screen_grid_row(s, k, t.grid.ny))] = true;
        int worst = 0, stale = 0, untouched = 0;
        for (int32_t iy = 0; iy < t.grid.ny; ++iy)
            for (int32_t ix = 0; ix < t.grid.nx; ++ix) {
                const bool shown = displayedColumn[size_t(ix)] && displayedRow[size_t(iy)];
                const int32_t gx = screen_x(t.grid, ix, iy), gy = screen_y(t.grid, ix, iy);
                if (!shown) {
                    // A hidden point counts as untouched when both coordinates still hold the
                    // marker, so a stray write to either plane lowers the count.
                    untouched += gx == 12345 && gy == 12345;
                    continue;
                }
                int16_t px, py;
                // The projection takes positions measured from the grid's first point, ix times
                // pitch, and not work coordinates: the block's origin of (-20, 10) is not added.
                draw_project_point16(t.view, ix * t.grid.pitch, iy * t.grid.pitch, t.height_at(ix, iy), px, py);
                // The largest deviation over both axes is kept, so a single bad point fails the
                // case however many others agree.
                worst = std::max({worst, std::abs(gx - px), std::abs(gy - py)});
                stale += gx == 12345;
            }
        EXPECT_LE(worst, 1) << c.name;
        EXPECT_EQ(stale, 0) << c.name;
        // The displayed points form a full product of columns and rows, so the rest of the grid is
        // hidden. At step 1 this is 0 and the check asks for no untouched point.
        const int hidden = t.grid.nx * t.grid.ny - s.columnCount * s.rowCount;
        EXPECT_EQ(untouched, hidden) << c.name;
    }
}

TEST(GridProjection, BottomCornersAndFrontWalls)
{
    struct Case { float a; int32_t frontRow, frontColumn; int32_t perspective; };  // 1: the last one
    // The front walls stand where the walk ends, on the side nearest the viewer. At 315 degrees
    // the columns ascend and the rows descend, so the front is the last column and row 0; at 135
    // it is the reverse.
    const Case cases[] = {{315, 0, 1, 1}, {135, 1, 0, 1}, {30, 0, 0, 0}, {200, 1, 1, 1}};
    for (const Case& c : cases) {
        TestView t;
        t.block({0, 0, 0}, {30, 20, 10}, 1);
        for (int32_t iy = 0; iy < t.grid.ny; ++iy)
            for (int32_t ix = 0; ix < t.grid.nx; ++ix) t.height_at(ix, iy) = float(2 + (ix + 2 * iy) % 7);
        t.grid.shape = 2;
        // A coarse setting that gives a step above 1, asserted below. The walls then have to run
        // through displayed points, which differ from plain consecutive grid points.
        t.define.optimize_dots = 15;
        t.look(c.a, 50, c.perspective);
        const WorkGrid& g = t.grid;
        // A copy, not a reference: the second projection below rewrites t.screen, and the walls
        // and corners to be checked belong to the first one.
        const ScreenGrid s = t.screen;
        ASSERT_GT(s.meshStep, 1);
        const std::vector<int16_t> top(g.screenXY.data(), g.screenXY.data() + 2 * g.cellCount);
        // The bottom as the projection gives it: the same grid cut down to its bottom.
        std::fill_n(t.grid.heights, g.cellCount, float(g.baseZ));
        // Overwrites screenXY with the positions of the flattened grid. From here on the tops
        // survive only in the copy made above, and the grid itself holds the bottoms.
        t.display->draw_project_grid();
        // Reads the saved copy, while bottom_at reads the grid's current array; both use the same
        // index with Y one cellCount further on.
        auto top_at = [&](int32_t ix, int32_t iy) {
            const size_t i = size_t(iy) * size_t(g.nx) + size_t(ix);
            return RasterPoint{top[i], top[g.cellCount + i]};
        };
        auto bottom_at = [&](int32_t ix, int32_t iy) { return RasterPoint{screen_x(g, ix, iy), screen_y(g, ix, iy)}; };

        const double lastX = (g.nx - 1) * g.pitch, lastY = (g.ny - 1) * g.pitch;
        // The corner order is that of bottomX and bottomY: the index is 2 for the far X plus 1 for
        // the far Y, so corner 2 is (lastX, 0).
        const double corners[4][2] = {{0, 0}, {0, lastY}, {lastX, 0}, {lastX, lastY}};
        for (size_t k = 0; k < 4; ++k) {
            int16_t x, y;
            draw_project_point16(t.view, corners[k][0], corners[k][1], g.baseZ, x, y);
            // Against the double-precision projection a pixel of rounding is allowed. Against the
            // grid's own projection further down the match must be exact, or the base would not
            // meet the walls.
            EXPECT_LE(std::abs(s.bottomX[k] - x), 1) << c.a << " corner " << k;
            EXPECT_LE(std::abs(s.bottomY[k] - y), 1) << c.a << " corner " << k;
            const RasterPoint b = bottom_at(corners[k][0] > 0 ? g.nx - 1 : 0, corners[k][1] > 0 ? g.ny - 1 : 0);
            EXPECT_EQ(s.bottomX[k], b.x) << c.a << " corner " << k;
            EXPECT_EQ(s.bottomY[k], b.y) << c.a << " corner " << k;
        }
        const int32_t row = c.frontRow ? g.ny - 1 : 0, column = c.frontColumn ? g.nx - 1 : 0;
        EXPECT_EQ(s.walk.lastRow, row) << c.a;
        EXPECT_EQ(s.walk.lastColumn, column) << c.a;
        // A wall is a closed outline: the top edge from the first displayed point to the last,
        // then the bottom edge back again. Four displayed columns give eight points, and the order
        // starts at column 0 whichever way the walk goes.
        std::vector<RasterPoint> rowWall, columnWall;
        for (int32_t j = 0; j < s.columnCount; ++j) rowWall.push_back(top_at(screen_grid_column(s, j, g.nx), row));
        for (int32_t j = s.columnCount - 1; j >= 0; --j)
            rowWall.push_back(bottom_at(screen_grid_column(s, j, g.nx), row));
        for (int32_t k = 0; k < s.rowCount; ++k) columnWall.push_back(top_at(column, screen_grid_row(s, k, g.ny)));
        for (int32_t k = s.rowCount - 1; k >= 0; --k)
            columnWall.push_back(bottom_at(column, screen_grid_row(s, k, g.ny)));
        EXPECT_EQ(s.frontRowWall, rowWall) << c.a;
        EXPECT_EQ(s.frontColumnWall, columnWall) << c.a;
    }
}

TEST(VisibleBox, WholeWorkOutsideAndTallColumns)
{
    TestView t(100, 100);
    t.block({0, 0, 0}, {10, 10, 20}, 1);
    t.grid.shape = 2;
    t.look(315, 45);
    EXPECT_EQ(t.screen.visibleBox.minColumn, 0);
    EXPECT_EQ(t.screen.visibleBox.minRow, 0);
    EXPECT_EQ(t.screen.visibleBox.maxColumn, 10);
    EXPECT_EQ(t.screen.visibleBox.maxRow, 10);

    // Far to one side: nothing lies in the view.
    t.view.centre[0] += 1000;
    t.reproject();
    // A default-constructed box is the result for an empty view, so callers can recognise it by
    // its fields.
    const VisibleBox none{};
    EXPECT_EQ(t.screen.visibleBox.maxColumn, none.maxColumn);
    EXPECT_EQ(t.screen.visibleBox.maxRow, none.maxRow);
    EXPECT_EQ(t.screen.visibleBox.minColumn, none.minColumn);
    EXPECT_EQ(t.screen.visibleBox.minRow, none.minRow);

    // A horizontal view at scale 10, sy = 50.5 - 10 (z - centre z): with the centre at z = 10 the
    // tops (z = 20) lie above the view but the bottoms (z = 0) below its top edge, so every
    // point counts; with the centre at z = -10 the bottoms are above the view too.
    struct Case { double centreZ; bool visible; };
    // With the centre at 10 a column runs from sy = 50.5 - 10 * 10 = -49.5 at its top to 50.5 + 10
    // * 10 = 150.5 at its bottom. It crosses the 100 pixel view although neither end lies inside.
    // At -10 the bottom itself is at -49.5 and nothing crosses.
    for (const Case c : {Case{10, true}, Case{-10, false}}) {
        t.view.azimuthSetting = 0;
        t.view.tiltSetting = 90;
        t.view.scale = 10;
        t.view.centre = {5, 5, c.centreZ};
        t.view.screenOrigin = {50.5, 50.5};
        t.reproject(0);
        EXPECT_EQ(t.screen.visibleBox.maxRow, c.visible ? 10 : 0) << c.centreZ;
        EXPECT_EQ(t.screen.visibleBox.maxColumn, c.visible ? 10 : 0) << c.centreZ;
    }
}

TEST(VisibleBox, FacetLargerThanTheViewCounts)
{
    // Zoomed in on the middle of one facet: no grid point lies in the view, the facet does. With
    // eight bands of rows the facet's two rows fall into different bands.
    // The plan view at azimuth 0 looks along the grid: every other facet lies wholly beside the
    // view.
    for (float azimuth : {0.0f, 315.0f})
        for (int32_t threads : {1, 8}) {
            TestView t(80, 60);
            t.block({0, 0, 0}, {20, 20, 5}, 1);
            t.grid.shape = 2;
            t.screen.projectionThreads = threads;
            t.look(azimuth, azimuth == 0 ? 0.0f : 45.0f);
            // The centre is the middle of the facet between points 9 and 10. In the plan view at
            // scale 2000 its corners lie 0.5 * 2000 = 1000 pixels away along both axes, far beyond
            // the 80 x 60 window.
            t.view.centre = {9.5, 9.5, 5};
            t.view.scale = 2000;
            t.reproject(0);
            const VisibleBox& b = t.screen.visibleBox;
            // Looking straight along the grid, the neighbouring facets begin where this one ends,
            // 1000 pixels from the centre, so the box must be exactly this facet's corners for
            // both thread counts.
            if (azimuth == 0) {
                EXPECT_EQ(b.minColumn, 9) << threads;
                EXPECT_EQ(b.maxColumn, 10) << threads;
                EXPECT_EQ(b.minRow, 9) << threads;
                EXPECT_EQ(b.maxRow, 10) << threads;
                continue;
            }
            // In the tilted view the screen boxes of other facets overlap the window too, so the
            // box may be larger, but it has to contain this facet.
            EXPECT_LE(b.minColumn, 9) << threads;
            EXPECT_GE(b.maxColumn, 10) << threads;
            EXPECT_LE(b.minRow, 9) << threads;
            EXPECT_GE(b.maxRow, 10) << threads;
            // Only facets whose screen box meets the view: at this azimuth those along the
            // screen's vertical diagonal through the centre, not the whole grid.
            EXPECT_LE(b.maxColumn - b.minColumn, 8) << threads;
            EXPECT_LE(b.maxRow - b.minRow, 8) << threads;
        }
}

TEST(VisibleRange, FromTheBox)
{
    struct Case { int32_t minC, maxC; bool ascend; int32_t first, last; };
    // 11 columns at step 4: displayed 0, 4, 8, 10; facets 0..2.
    const Case cases[] = {
        {0, 10, true, 0, 2}, {4, 8, true, 0, 2}, {8, 10, true, 1, 2}, {0, 4, true, 0, 1},
        {0, 0, true, 0, 0},  {4, 8, false, 2, 0}, {8, 10, false, 2, 1},
    };
    TestView t;
    t.block({0, 0, 0}, {10, 10, 5}, 1);
    t.define.optimize_dots = 4;
    t.view.scale = kPixelScale;
    for (const Case& c : cases) {
        t.view.azimuthSetting = c.ascend ? 200 : 100;  // columns ascend, rows ascend in both
        draw_view_update_rotation(t.view, 1);
        draw_set_decimation(t.screen, t.view, t.grid, t.define, 1);
        // The box is written by hand in place of a projection's result, after the decimation that
        // gives the step and the walk order. The maxima come before the minima in the initialiser.
        t.screen.visibleBox = VisibleBox{c.maxC, c.maxC, c.minC, c.minC};
        draw_visible_range(t.screen, t.view, t.grid);
        EXPECT_EQ(t.screen.visibleRange.firstColumn, c.first) << c.minC << ".." << c.maxC;
        EXPECT_EQ(t.screen.visibleRange.lastColumn, c.last) << c.minC << ".." << c.maxC;
        // The grid and the box are square, so rows cover the same facets as columns. Rows ascend
        // at both azimuths, so the first row is the lower facet index, which the descending cases
        // list as last.
        EXPECT_EQ(t.screen.visibleRange.firstRow, c.ascend ? c.first : c.last) << c.minC << ".." << c.maxC;
    }
}

TEST(GridProjection, PartialModeRenewsWhatTheWalkReads)
{
    TestView t(160, 120);
    t.block({0, 0, 0}, {60, 40, 10}, 0.5);
    for (int32_t iy = 0; iy < t.grid.ny; ++iy)
        for (int32_t ix = 0; ix < t.grid.nx; ++ix) t.height_at(ix, iy) = float(5 + (ix * iy) % 5);
    t.grid.shape = 2;
    t.look(315, 45, 1, 0);
    // Zoom in about the middle of the view twice, the second time with a partial projection.
    t.view.scale *= 3;
    t.display->draw_project_grid();
    t.view.scale *= 2;
    // The marker goes in after the zoom and before the partial projection, so what that projection
    // skips can be told from what it renews.
    fill_screen(t.grid, 31000);
    // This flag asks the next projection for partial mode. The projection clears it, so the later
    // call with the same view is a full one and serves as the reference.
    t.draw.view_changed[2] = 1;
    t.display->draw_project_grid();
    EXPECT_EQ(t.draw.view_changed[2], 0);
    // Copies are needed here, since the full projection that follows writes into the same arrays
    // and screen state.
    const std::vector<int16_t> partial(t.grid.screenXY.data(), t.grid.screenXY.data() + 2 * t.grid.cellCount);
    const VisibleBox box = t.screen.visibleBox;
    const WalkRange range = t.screen.visibleRange;
    const std::vector<RasterPoint> rowWall = t.screen.frontRowWall, columnWall = t.screen.frontColumnWall;
    t.display->draw_project_grid();
    const std::vector<int16_t> full(t.grid.screenXY.data(), t.grid.screenXY.data() + 2 * t.grid.cellCount);

    EXPECT_EQ(t.screen.visibleBox.minColumn, box.minColumn);
    EXPECT_EQ(t.screen.visibleBox.maxColumn, box.maxColumn);
    EXPECT_EQ(t.screen.visibleBox.minRow, box.minRow);
    EXPECT_EQ(t.screen.visibleBox.maxRow, box.maxRow);
    EXPECT_EQ(rowWall, t.screen.frontRowWall);
    EXPECT_EQ(columnWall, t.screen.frontColumnWall);
    // Every corner of every facet of the walk range holds the current position.
    const int32_t c0 = std::min(range.firstColumn, range.lastColumn), c1 = std::max(range.firstColumn, range.lastColumn);
    const int32_t r0 = std::min(range.firstRow, range.lastRow), r1 = std::max(range.firstRow, range.lastRow);
    int wrong = 0;
    // Facet r1 has its far corners on row r1 + 1, and the same goes for the columns, so the loops
    // run one past the last facet.
    for (int32_t iy = r0; iy <= r1 + 1; ++iy)
        for (int32_t ix = c0; ix <= c1 + 1; ++ix) {
            const size_t at = size_t(iy) * size_t(t.grid.nx) + size_t(ix);
            wrong += partial[at] != full[at] || partial[t.grid.cellCount + at] != full[t.grid.cellCount + at];
        }
    EXPECT_EQ(wrong, 0);
    // And it is partial: points far from the view were left as they were.
    EXPECT_EQ(partial[size_t(t.grid.ny - 1) * size_t(t.grid.nx)], 31000);
    // The count covers both planes, 2 * cellCount entries, so at least about an eighth of them
    // must have been skipped.
    EXPECT_GT(std::count(partial.begin(), partial.end(), int16_t(31000)), int64_t(t.grid.cellCount) / 4);

    // A uniform block ignores the flag: everything is projected.
    t.grid.shape = 1;
    fill_screen(t.grid, 31000);
    // The flag is set again because the earlier projection cleared it; without it this would test
    // an ordinary full projection.
    t.draw.view_changed[2] = 1;
    t.display->draw_project_grid();
    EXPECT_EQ(std::count(t.grid.screenXY.data(), t.grid.screenXY.data() + 2 * t.grid.cellCount, int16_t(31000)), 0);
}

TEST(GridProjection, BatchModeProjectsNothing)
{
    TestView t;
    t.block({0, 0, 0}, {10, 10, 5}, 1);
    t.look(315, 45);
    t.view.batchMode = 1;
    fill_screen(t.grid, 777);
    t.display->draw_project_grid();
    // Both planes must still hold the marker in full: in batch mode the projection returns without
    // writing a single screen position.
    EXPECT_EQ(std::count(t.grid.screenXY.data(), t.grid.screenXY.data() + 2 * t.grid.cellCount, int16_t(777)),
              int64_t(2 * t.grid.cellCount));
    // The mesh step is computed in batch mode too.
    t.define.optimize_dots = 4;
    t.view.scale = kPixelScale;
    draw_set_decimation(t.screen, t.view, t.grid, t.define, 1);
    EXPECT_EQ(t.screen.meshStep, 4);
}

// A row projected in one call lands where each of its points lands on its own, in every kind of
// view (plan, side, tilted, perspective near and behind the eye, saturated), along and against X.
TEST(ViewDisplay, RowProjectionMatchesPointProjection)
{
    struct View {
        const char* name;
        float azimuth, tilt;
        double scale;
        int32_t perspective;
        double eye;
    };
    const View views[] = {
        {"plan", 0, 0, 3, 1, 300},
        {"horizontal", 0, 90, 3, 1, 300},
        {"axis azimuth", 90, 45, 2.5, 1, 300},
        {"parallel tilted", 30, 60, 4, 0, 300},
        {"perspective", 45, 45, 7, 1, 40},
        {"perspective, points behind the eye", 210, 35, 7, 1, 3},
        {"saturated", 33, 20, 5000, 1, 300},
    };
    struct Span {
        int32_t ix0, dir, count;
        double pitch, y;
    };
    // A span starts at column ix0 and moves by dir for count points. The second runs backwards
    // from 117 over 118 points and so ends on column 0; the last is a single point, which the
    // loops must handle without a neighbour.
    const Span spans[] = {{0, 1, 40, 0.05, 0.35}, {117, -1, 118, 0.05, 2.5}, {3, 1, 300, 0.1, 7.7}, {9, -1, 1, 0.3, 0}};
    for (const View& c : views) {
        TestView t;
        t.view.azimuthSetting = c.azimuth;
        t.view.tiltSetting = c.tilt;
        t.view.scale = c.scale;
        t.view.perspective = c.perspective;
        t.view.eyeDistance = c.eye;
        t.view.centre = {3, 2, 1};
        draw_view_update_rotation(t.view, 1);
        for (const Span& sp : spans) {
            std::vector<float> z(size_t(sp.count));
            for (int32_t i = 0; i < sp.count; ++i) z[size_t(i)] = float(10 * std::sin(0.37 * i) - 0.01 * i);
            // A point far below the others sends the projection to extreme positions, and the NaN
            // that follows checks that a row treats an undefined height the same way as a single
            // point does.
            z[0] = -200;
            if (sp.count > 2) z[2] = std::numeric_limits<float>::quiet_NaN();
            // The row's outputs start at 7 and the single point's at 0, so an entry that one of
            // them fails to write shows up as a difference unless the values happen to coincide.
            std::vector<int16_t> sx(size_t(sp.count), 7), sy(size_t(sp.count), 7);
            t.display->draw_project_row16(sp.ix0, sp.dir, sp.count, sp.pitch, sp.y, z.data(), sx.data(), sy.data());
            int differing = 0, distinct = 0;
            for (int32_t i = 0; i < sp.count; ++i) {
                int16_t wx = 0, wy = 0;
                // X is the column index times the pitch, computed afresh for the point and not
                // summed step by step. The results must match exactly, so a row that accumulated
                // the pitch could drift by a rounding error and fail.
                t.display->draw_project_point16(double(sp.ix0 + sp.dir * i) * sp.pitch, sp.y, double(z[size_t(i)]), &wx, &wy);
                differing += sx[size_t(i)] != wx || sy[size_t(i)] != wy;
                // Guards against an empty success: if the whole row were saturated to one
                // position, the two projections would agree without showing anything. A span of
                // one point has nothing to compare and is exempt.
                distinct += i > 0 && (sx[size_t(i)] != sx[0] || sy[size_t(i)] != sy[0]);
            }
            EXPECT_EQ(differing, 0) << c.name << ", span from " << sp.ix0 << " dir " << sp.dir;
            if (sp.count > 1) {
                EXPECT_GT(distinct, 0) << c.name << ": the points of the span land apart";
            }
        }
    }
}

// Without a display every point of a row lands on (0, 0); by default a host's rows are
// projected by its own point projection.
TEST(DisplayHost, RowProjectionWithoutADisplayAndByPoints)
{
    // PointByPoint replaces the row projection of its base with calls to the class's own point
    // projection. The base here gives zeros, so results other than zero show that the override
    // below was reached.
    struct ByPoints : PointByPoint<NullDisplayHost> {
        void draw_project_point16(double x, double y, double z, int16_t* sx, int16_t* sy) override
        {
            *sx = int16_t(std::lround(10 * x + z));
            *sy = int16_t(std::lround(-10 * y));
        }
    };
    const float z[3] = {1, 2, 3};
    for (int32_t dir : {1, -1}) {
        // The arrays start at 5 so that zeros afterwards are known to have been written.
        int16_t sx[3] = {5, 5, 5}, sy[3] = {5, 5, 5};
        NullDisplayHost none;
        none.draw_project_row16(4, dir, 3, 0.5, 2, z, sx, sy);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(sx[i], 0) << i;
            EXPECT_EQ(sy[i], 0) << i;
        }
        ByPoints points;
        // The call goes through the base interface, as a user of a host makes it, so it depends on
        // virtual dispatch to reach the point projection.
        DisplayHost& host = points;
        host.draw_project_row16(4, dir, 3, 0.5, 2, z, sx, sy);
        for (int i = 0; i < 3; ++i) {
            // For dir 1, point 1 is column 5 at x = 2.5 with z = 2, giving 25 + 2 = 27; for dir
            // -1, point 2 is column 2 at x = 1 with z = 3, giving 13. The heights follow the order
            // of the walk, not the column.
            EXPECT_EQ(sx[i], int16_t(10 * 0.5 * (4 + dir * i) + z[i])) << "dir " << dir << " point " << i;
            EXPECT_EQ(sy[i], -20) << "dir " << dir << " point " << i;
        }
    }
}

TEST(ViewDisplay, WorkModelCallsReachTheView)
{
    TestView t;
    t.block({10, 20, -5}, {70, 60, 15}, 1);
    // Defining the block centred the view on the stock and set the eye distance.
    EXPECT_DOUBLE_EQ(t.view.centre[0], t.grid.nx * t.grid.pitch / 2);
    EXPECT_DOUBLE_EQ(t.view.centre[1], t.grid.ny * t.grid.pitch / 2);
    EXPECT_DOUBLE_EQ(t.view.centre[2], 5);
    // The eye distance grows with the work, 20 times the larger centre coordinate, but does not
    // fall below 300 for a small one.
    EXPECT_DOUBLE_EQ(t.view.eyeDistance, std::max({200.0, 300.0, 20 * t.view.centre[0], 20 * t.view.centre[1]}));
    double x = 0, y = 0;
    // The move is relative to the current centre, so the expected values add 2 and -3 to those
    // checked above.
    t.display->view_move_centre(2, -3);
    t.display->view_centre(x, y);
    EXPECT_DOUBLE_EQ(x, t.grid.nx * t.grid.pitch / 2 + 2);
    EXPECT_DOUBLE_EQ(y, t.grid.ny * t.grid.pitch / 2 - 3);
    int16_t sx = 0, sy = 0, wx = 0, wy = 0;
    t.display->draw_project_point16(1, 2, 3, &sx, &sy);
    draw_project_point16(t.view, 1, 2, 3, wx, wy);
    EXPECT_EQ(sx, wx);
    EXPECT_EQ(sy, wy);
    // In batch mode the host ignores a new eye distance, and the view keeps the one it got when
    // the block was defined.
    t.view.batchMode = 1;
    t.display->view_set_eye_distance(5);
    EXPECT_NE(t.view.eyeDistance, 5);
}
