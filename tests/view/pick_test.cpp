// Picking in the view: the cell under a screen point from every side of the work, the view's
// border and the background, a wall in front of a floor, the corner ties; the radii of the
// measuring picks; and the NC line of a cell read from the program file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "test_util.h"
#include "view/pick.h"
#include "view_test_util.h"

namespace {

RasterPoint point_of(const WorkGrid& g, int32_t c, int32_t r)
{
    const size_t at = size_t(r) * size_t(g.nx) + size_t(c);
    return RasterPoint{g.screenXY[at], g.screenXY[size_t(g.cellCount) + at]};
}

struct Cell {
    int32_t column = -1, row = 0;
    int found = 0;
};

Cell cell_at(const TestView& t, RasterPoint p)
{
    Cell c;
    c.found = draw_screen_to_cell(t.screen, t.grid, t.draw.view_rect, p.x, p.y, c.column, c.row);
    return c;
}

}  // namespace

// The screen point of a grid point gives that point from every side; the projection is
// the view's own, every cell displayed.
TEST(ScreenToCell, GridPointsFromEightSides)
{
    const float azimuths[] = {20, 65, 110, 160, 200, 245, 290, 340};
    for (float a : azimuths) {
        SCOPED_TRACE(a);
        TestView t(320, 240);
        t.block({0, 0, 0}, {12, 9, 5}, 1.0);
        t.look(a, 40, 1, 0);
        ASSERT_EQ(t.screen.meshStep, 1);
        for (int32_t r : {1, 4, 7})
            for (int32_t c : {1, 6, 10}) {
                const Cell got = cell_at(t, point_of(t.grid, c, r));
                EXPECT_EQ(got.found, 1) << c << "," << r;
                EXPECT_EQ(got.column, c) << r;
                EXPECT_EQ(got.row, r) << c;
            }
    }
}

TEST(ScreenToCell, NoCellOnTheViewBorderOrOverTheBackground)
{
    TestView t(320, 240);
    t.block({0, 0, 0}, {12, 9, 5}, 1.0);
    t.look(315, 45, 1, 0);
    const RasterPoint inside = point_of(t.grid, 6, 4);
    ASSERT_EQ(cell_at(t, inside).found, 1);
    const RasterRect v{inside.x, 0, 320, 240};  // the point lies on the view's left edge
    struct Case {
        const char* name;
        RasterRect view;
        RasterPoint at;
    };
    const Case cases[] = {
        {"left border", v, inside},
        {"top border", RasterRect{0, inside.y, 320, 240}, inside},
        {"right border", RasterRect{0, 0, inside.x, 240}, inside},
        {"outside", RasterRect{0, 0, 100, 100}, RasterPoint{150, 150}},
        {"background corner", t.draw.view_rect, RasterPoint{2, 2}},
    };
    for (const Case& c : cases) {
        int32_t column = 7, row = 7;
        EXPECT_EQ(draw_screen_to_cell(t.screen, t.grid, c.view, c.at.x, c.at.y, column, row), 0) << c.name;
        EXPECT_EQ(column, -1) << c.name;
        EXPECT_EQ(row, 0) << c.name;
    }
}

// A wall across the middle of the floor hides the floor behind it: a point over both takes a
// corner of the wall's front face, the facet of the nearer row.
TEST(ScreenToCell, TheNearerRowWins)
{
    TestView t(320, 240);
    t.block({0, 0, 0}, {12, 12, 2}, 1.0);
    t.look(0, 60, 0, 0);
    const int32_t front = t.screen.walk.lastRow, step = t.screen.walk.rowDirection;
    auto row_back = [&](int32_t k) { return front - k * step; };
    for (int32_t c = 0; c < t.grid.nx; ++c)
        for (int32_t k : {3, 4}) t.height_at(c, row_back(k)) = 12;
    t.grid.shape = 2;
    t.reproject(0);
    const RasterPoint floor = point_of(t.grid, 6, row_back(7));
    ASSERT_LT(point_of(t.grid, 6, row_back(3)).y, floor.y) << "the wall's top is drawn above the floor behind it";
    const Cell got = cell_at(t, floor);
    ASSERT_EQ(got.found, 1);
    EXPECT_TRUE(got.row == row_back(2) || got.row == row_back(3)) << got.row;
    EXPECT_EQ(got.column, 6);
}

// Of the facet taken, the corner nearest the point; equal distances go to p00, p10, p01, p11.
TEST(ScreenToCell, CornerTiesInTheirOrder)
{
    TestView t(320, 240);
    t.block({0, 0, 0}, {1, 1, 5}, 1.0);
    t.look(315, 45, 1, 0);
    ASSERT_EQ(t.grid.nx, 2);
    ASSERT_EQ(t.grid.ny, 2);
    // The one facet's corners placed by hand: a square of 20 pixels.
    auto place = [&](int32_t c, int32_t r, int16_t x, int16_t y) {
        const size_t at = size_t(r) * 2 + size_t(c);
        t.grid.screenXY[at] = x;
        t.grid.screenXY[size_t(t.grid.cellCount) + at] = y;
    };
    place(0, 0, 100, 100);  // p00
    place(1, 0, 120, 100);  // p10
    place(0, 1, 100, 120);  // p01
    place(1, 1, 120, 120);  // p11
    t.screen.visibleRange = WalkRange{0, 0, 0, 0};
    struct Case {
        RasterPoint at;
        int32_t column, row;
    };
    const Case cases[] = {
        {{110, 100}, 0, 0},  // p00 and p10
        {{110, 110}, 0, 0},  // all four
        {{120, 110}, 1, 0},  // p10 and p11
        {{110, 120}, 0, 1},  // p01 and p11
        {{119, 119}, 1, 1},
    };
    for (const Case& c : cases) {
        const Cell got = cell_at(t, c.at);
        EXPECT_EQ(got.found, 1) << c.at.x << "," << c.at.y;
        EXPECT_EQ(got.column, c.column) << c.at.x << "," << c.at.y;
        EXPECT_EQ(got.row, c.row) << c.at.x << "," << c.at.y;
    }
}

// ---- radii ----

TEST(MeasureRadii, ThreeHeightsAlongAnAxis)
{
    struct Case {
        const char* name;
        float a, b;
        double pitch, want;
    };
    const Case cases[] = {
        {"a flat row is a plane", 0, 0, 1, kRadiusPlane},
        {"a slope is a plane", 1, -1, 1, kRadiusPlane},
        {"a crest, centre below", -1, -1, 1, -1.0},
        {"a hollow, centre above", 1, 1, 1, 1.0},
        // The circle through (-2, 0.2), (0, 0), (2, 0.2): radius 10.1.
        {"a shallow hollow", 0.2f, 0.2f, 2, 10.1},
    };
    for (const Case& c : cases) EXPECT_NEAR(view_radius_of_heights(c.a, c.b, c.pitch), c.want, 1e-9) << c.name;
}

TEST(MeasureRadii, CellsAtTheEdgeAndNarrowGrids)
{
    TestView t;
    t.block({0, 0, 0}, {4, 3, 5}, 1.0);
    // Along X a bowl: 6, 5, 5.5, 7, 9 in every row; along Y flat.
    const float row[] = {6, 5, 5.5f, 7, 9};
    for (int32_t r = 0; r < t.grid.ny; ++r)
        for (int32_t c = 0; c < t.grid.nx; ++c) t.height_at(c, r) = row[c];
    const double second = view_radius_of_heights(5 - 5.5f, 7 - 5.5f, 1);
    struct Case {
        const char* name;
        int32_t column;
        double rx;
    };
    const Case cases[] = {
        {"the first column takes columns 0, 1, 2", 0, view_radius_of_heights(6 - 5.0f, 5.5f - 5, 1)},
        {"column 2", 2, second},
        {"the last column takes the three before it", 4, view_radius_of_heights(5.5f - 7, 9 - 7.0f, 1)},
    };
    for (const Case& c : cases) {
        const std::array<double, 2> r = view_cell_radii(t.grid, c.column, 1);
        EXPECT_DOUBLE_EQ(r[0], c.rx) << c.name;
        EXPECT_EQ(r[1], kRadiusPlane) << c.name;
    }
    EXPECT_NE(view_cell_radii(t.grid, 0, 1)[0], view_cell_radii(t.grid, 2, 1)[0]);

    // Two points along an axis have no neighbours on both sides: that radius reads as a plane.
    TestView narrow;
    narrow.block({0, 0, 0}, {1, 4, 5}, 1.0);
    ASSERT_EQ(narrow.grid.nx, 2);
    for (int32_t r = 0; r < narrow.grid.ny; ++r) {
        narrow.height_at(0, r) = 5.0f + float(r * r);
        narrow.height_at(1, r) = 2.0f;
    }
    const std::array<double, 2> r = view_cell_radii(narrow.grid, 1, 2);
    EXPECT_EQ(r[0], kRadiusPlane);
    EXPECT_EQ(r[1], kRadiusPlane);  // column 1 is flat along Y
    EXPECT_NE(view_cell_radii(narrow.grid, 0, 2)[1], kRadiusPlane);
}

TEST(MeasureRadii, ThroughThreePoints)
{
    using P = std::array<double, 3>;
    auto groove = [](double x) { return P{x, 4.0, double(float(-std::sqrt(4.0 - x * x)))}; };
    // A circle of radius 5 about (1, 2, 3) in a plane tilted about two axes.
    auto tilted = [](double angle) {
        const double u = 5 * std::cos(angle), v = 5 * std::sin(angle), h = std::sqrt(0.75);
        return P{1 + u * 0.6 - v * 0.4, 2 + u * 0.8 + v * 0.3, 3 + v * h};
    };
    struct Case {
        const char* name;
        P p1, p2, p3;
        double want, tolerance;
    };
    const Case cases[] = {
        {"on a line", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, kRadiusLine, 0},
        {"on a line along X", {0, 3, 1}, {0.25, 3, 1}, {0.5, 3, 1}, kRadiusLine, 0},
        {"back to the first point", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, kRadiusLine, 0},
        {"a quarter circle in XY", {2, 0, 0}, {std::sqrt(2.0), std::sqrt(2.0), 0}, {0, 2, 0}, 2.0, 1e-12},
        {"picks 0.3 mm apart across a groove of radius 2", groove(-0.3), groove(0), groove(0.3), 2.0, 0.02},
        {"picks 0.05 mm apart across it", groove(-0.05), groove(0), groove(0.05), 2.0, 0.02},
        {"a tilted circle", tilted(0.1), tilted(1.3), tilted(2.9), 5.0, 1e-9},
    };
    for (const Case& c : cases) {
        const double got = view_three_point_radius(c.p1, c.p2, c.p3);
        if (c.tolerance == 0) {
            EXPECT_EQ(got, c.want) << c.name;
        }
        else EXPECT_NEAR(got, c.want, c.tolerance) << c.name;
    }
}

// ---- the NC line of a cell ----

TEST(NcLineOfACell, CountsWholeLinesLikeTheRun)
{
    TempDir dir;
    const std::string longLine = "(" + std::string(300, 'C') + ")";
    const std::string text = "%\r\nO1\r\n" + longLine + "\nG01 X1.\n\nG01 Y2.\r\nG01 Z3.";
    write_file(dir.file("p.nc"), text);
    struct Case {
        int32_t line;
        int32_t result;
        std::string text;
        int64_t offset;
    };
    const Case cases[] = {
        {1, kNcLineFound, "%", 0},
        {2, kNcLineFound, "O1", 3},
        {3, kNcLineFound, longLine, 7},
        {4, kNcLineFound, "G01 X1.", 7 + 303},
        {5, kNcLineFound, "", 7 + 303 + 8},
        {6, kNcLineFound, "G01 Y2.", 7 + 303 + 9},
        {7, kNcLineFound, "G01 Z3.", 7 + 303 + 18},
        {8, kNcLineMissing, "", 0},
        {0, kNcLineMissing, "", 0},
    };
    for (const Case& c : cases) {
        std::string got = "x";
        int64_t offset = -1;
        EXPECT_EQ(view_read_nc_line(dir.file("p.nc"), c.line, got, offset), c.result) << c.line;
        EXPECT_EQ(got, c.text) << c.line;
        EXPECT_EQ(offset, c.offset) << c.line;
    }
    std::string got;
    int64_t offset = 0;
    EXPECT_EQ(view_read_nc_line(dir.file("gone.nc"), 1, got, offset), kNcLineNoFile);
}
