// Work surface drawing: shade indices, colour groups, facets, golden pictures in every octant,
// the wire frame and the paint.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "tests/view/view_test_util.h"

namespace {

using Vec = std::array<double, 3>;

// With a along +x and b along +y the product points up, +z; the tests below take facet edges in
// such an order that both normals of a quad point upward.
Vec cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The length must not be zero. Callers pass cross products of facet edges, whose z part is width
// times depth of the cell, so even a steep facet gives a finite result.
Vec unit(const Vec& v)
{
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / l, v[1] / l, v[2] / l};
}

double dot(const Vec& a, const std::array<double, 3>& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A shaped work with what makes drawing hard: a round pocket and a one-cell slot with vertical
// walls, a ramp, bumps, a notch through a corner down to the bottom, pen colours and marks.
void shaped_fixture(TestView& t)
{
    // Pitch 1 gives 49 x 37 grid points. The steps below lower the heights from 20 and leave the
    // bottom at 0.
    t.block({0, 0, 0}, {48, 36, 20}, 1);
    WorkGrid& g = t.grid;
    // The fixed seed gives the same bumps in each run, which the golden hashes depend on. Values
    // are drawn in loop order, so changing the order or the bump area changes the pictures.
    std::mt19937 rng(99);
    for (int32_t iy = 0; iy < g.ny; ++iy)
        for (int32_t ix = 0; ix < g.nx; ++ix) {
            float& h = t.height_at(ix, iy);
            uint8_t& a = t.paint_at(ix, iy);
            if ((ix - 14) * (ix - 14) + (iy - 18) * (iy - 18) <= 64) {
                h = 8;
                // Pen 2 shows up as brush group 150, pen 3 as 200 and pen 5 as 300: a pen p adds
                // 50 x (p + 1) to the shade.
                a = 2 << PaintBits::penShift;
            }
            // One row of points is lowered from 20 to 5, so the facets on both sides of it drop 15
            // within a single pitch.
            if (iy == 28 && ix >= 25 && ix <= 45) {
                h = 5;
                a = 3 << PaintBits::penShift;
            }
            if (ix >= 30 && iy >= 2 && iy <= 14) {
                // The ramp falls from 20 at column 30 to 5.6 at column 48, the edge of the grid,
                // so the side wall there has a lowered top.
                h = float(20 - (ix - 30) * 0.8);
                a = 5 << PaintBits::penShift | PaintBits::sideDown;
            }
            if (ix >= 25 && ix <= 45 && iy >= 16 && iy <= 24) h = float(20 - int(rng() % 7));
            if (ix <= 5 && iy <= 3) h = 0;
            // The mark is added with an or, so a pen already in the byte stays.
            if (ix >= 5 && ix <= 10 && iy >= 28 && iy <= 34) a |= PaintBits::mark;
        }
    // Shape 2 has the work drawn from its heights and paint state 2 has the paint read point by
    // point. As a plain block the cuts above would not show.
    g.shape = 2;
    g.paintState = 2;
}

// Pixels inside the outline of the work as the displayed mesh gives it: every facet's two
// triangles, whichever way they face, all four side walls and the bottom. The bottom points are
// the grid projected once more cut down to its bottom.
RasterSurface outline_mask(TestView& t)
{
    WorkGrid& g = t.grid;
    const ScreenGrid& s = t.screen;
    // screenXY holds the x of every point first and then the y of every point, hence twice the
    // cell count.
    const std::vector<int16_t> top(g.screenXY.data(), g.screenXY.data() + 2 * g.cellCount);
    const std::vector<float> heights(g.heights, g.heights + g.cellCount);
    // The projection reads the heights from the grid itself, so they are overwritten for the
    // moment; the copy taken above brings them back.
    std::fill_n(g.heights, g.cellCount, float(g.baseZ));
    t.display->draw_project_grid();
    const std::vector<int16_t> low(g.screenXY.data(), g.screenXY.data() + 2 * g.cellCount);
    std::copy(heights.begin(), heights.end(), g.heights);
    // Projecting again with the real heights leaves screenXY as the caller had it, not at the
    // bottom points.
    t.display->draw_project_grid();

    RasterSurface mask;
    raster_create(mask, t.width, t.height, 0);
    RasterDC dc;
    raster_dc_init(dc, mask);
    dc.brush = RasterBrush{false, raster_rgb(255, 255, 255)};
    // The drawing is held to the view rectangle, so the mask must be too; otherwise pixels outside
    // it would count as holes.
    raster_set_clip(dc, t.draw.view_rect);
    auto at = [&](const std::vector<int16_t>& xy, int32_t ix, int32_t iy) {
        const size_t i = size_t(iy) * size_t(g.nx) + size_t(ix);
        return RasterPoint{xy[i], xy[g.cellCount + i]};
    };
    // Row and column counts are counts of displayed points, so there is one facet fewer in each
    // direction.
    for (int32_t k = 0; k + 1 < s.rowCount; ++k)
        for (int32_t j = 0; j + 1 < s.columnCount; ++j) {
            const int32_t x0 = screen_grid_column(s, j, g.nx), x1 = screen_grid_column(s, j + 1, g.nx);
            const int32_t y0 = screen_grid_row(s, k, g.ny), y1 = screen_grid_row(s, k + 1, g.ny);
            // The quad is split along the diagonal from (x1, y0) to (x0, y1), as the shading tests
            // below also expect. The other diagonal would give a different outline wherever the
            // four corners are not in one plane.
            const RasterPoint t1[3] = {at(top, x0, y0), at(top, x1, y0), at(top, x0, y1)};
            const RasterPoint t2[3] = {at(top, x1, y1), at(top, x0, y1), at(top, x1, y0)};
            raster_polygon(dc, t1);
            raster_polygon(dc, t2);
        }
    // The border of the grid once round, as grid points.
    std::vector<std::pair<int32_t, int32_t>> border;
    // The four loops walk the border in one direction and take each corner once: a mesh of 3 x 3
    // points gives 3 + 2 + 2 + 1 = 8 entries. A repeated or skipped corner would spoil the ring
    // used for the walls and the base.
    for (int32_t j = 0; j < s.columnCount; ++j) border.push_back({screen_grid_column(s, j, g.nx), 0});
    for (int32_t k = 1; k < s.rowCount; ++k) border.push_back({g.nx - 1, screen_grid_row(s, k, g.ny)});
    for (int32_t j = s.columnCount - 2; j >= 0; --j) border.push_back({screen_grid_column(s, j, g.nx), g.ny - 1});
    for (int32_t k = s.rowCount - 2; k > 0; --k) border.push_back({0, screen_grid_row(s, k, g.ny)});
    for (size_t i = 0; i < border.size(); ++i) {
        const auto [ax, ay] = border[i];
        // The remainder joins the last point to the first and so closes the ring.
        const auto [bx, by] = border[(i + 1) % border.size()];
        // Along the top edge one way and back along the bottom edge, so the quad does not cross
        // itself.
        const RasterPoint quad[4] = {at(top, ax, ay), at(top, bx, by), at(low, bx, by), at(low, ax, ay)};
        raster_polygon(dc, quad);
    }
    std::vector<RasterPoint> base;
    for (const auto& [x, y] : border) base.push_back(at(low, x, y));
    raster_polygon(dc, base);
    return mask;
}

// One azimuth for each octant number, in order: the four axis directions have numbers of their own
// (0, 3, 6, 9), and each quadrant between them has two, one on each side of its diagonal.
const float kOctantAzimuths[12] = {0, 20, 60, 90, 120, 160, 180, 200, 240, 270, 300, 340};

} // namespace

TEST(ShadeIndex, TableOfNormals)
{
    struct Case {
        const char* name;
        float a, b;
        std::array<double, 3> light;
        std::array<float, 3> n;
        int want;
    };
    // The fraction is dropped, not rounded: 24 + 25 / 16 = 25.56 gives 25, and 24 + 25 x 0.4096 =
    // 34.24 gives 34. Tilt 0 looks straight down, tilt 90 from the side.
    const Case cases[] = {
        {"level, from above, light above", 0, 0, {0, 0, 1}, {0, 0, 1}, 49},
        {"wall facing away from the highlight", 0, 0, {0, 0, 1}, {1, 0, 0}, 0},
        {"wall seen head on", 90, 90, {0, 0, 1}, {-1, 0, 0}, 20},        // t = 2 / sqrt 5, t^8 = 0.4096
        {"level at tilt 45", 315, 45, {0, 0, 1}, {0, 0, 1}, 25},         // 24 + 25 / 16
        {"slope 0.6 / 0.8 from above", 0, 0, {0, 0, 1}, {0.6f, 0, 0.8f}, 19},
        {"level, light from the side", 0, 0, {1, 0, 0}, {0, 0, 1}, 34},  // 24 + 25 x 0.4096
    };
    for (const Case& c : cases) {
        ViewState v;
        v.azimuthSetting = c.a;
        v.tiltSetting = c.b;
        v.lightVector = c.light;
        // The view vector and the cosines come from the angle settings, so they are worked out
        // after the settings are in place and before the shading is taken from the view.
        draw_view_update_rotation(v, 1);
        const FacetShading s = draw_facet_shading(v, DefineSettings{}, 1, 0);
        EXPECT_EQ(draw_shade_index(s, c.n), c.want) << c.name;
    }
}

// Converting a NaN to an integer is undefined in C++, and a shade outside 0 to 49 would land in
// the brushes of another colour group, which are 50 apart. The exact shade does not matter here,
// just its range.
TEST(ShadeIndex, NormalThatIsNoNumberStaysInRange)
{
    ViewState v;
    draw_view_update_rotation(v, 1);
    const FacetShading s = draw_facet_shading(v, DefineSettings{}, 1, 0);
    const float nan = std::nanf(""), inf = INFINITY;
    // Infinity is included because infinity times a zero component is itself not a number.
    for (const std::array<float, 3>& n : {std::array<float, 3>{nan, nan, nan}, {0, 0, nan}, {0, 0, inf}, {0, 0, -inf}}) {
        const int shade = draw_shade_index(s, n);
        EXPECT_GE(shade, 0);
        EXPECT_LE(shade, 49);
    }
}

TEST(ColourGroups, CellsAndTriangles)
{
    struct Cell { uint8_t byte; int32_t byDirection; int want; };
    // Without direction the group is the pen in bits 1 to 3: 0x3E shifted right by one is 0x1F,
    // and its low three bits give 7. By direction it is bits 4 and 5: 0x2E gives 2 and 0x31 gives
    // 3.
    const Cell cells[] = {
        {0x00, 0, 0}, {0x04, 0, 2}, {0x0F, 0, 7}, {0x3E, 0, 7}, {0x10, 1, 1},
        {0x2E, 1, 2}, {0x31, 1, 3},
        // Bits 6 and 7 (painted pattern, kernel flag) are no direction.
        {0xF0, 1, 3}, {0xC0, 1, 0},
    };
    // The byte is cast because a uint8_t would be printed as a character.
    for (const Cell& c : cells) EXPECT_EQ(draw_colour_group(c.byte, c.byDirection), c.want) << int(c.byte);

    struct Tri { int a, b, c, want; };
    // Zero is no colour and does not outvote one: 4 0 0 gives 4. A colour held by two corners
    // wins, as in 2 5 2. Different colours without a pair, such as 2 5 7 or 0 3 6, give 0.
    const Tri tris[] = {
        {2, 2, 5, 2}, {5, 2, 2, 2}, {2, 5, 2, 2}, {2, 5, 7, 0}, {4, 0, 0, 4}, {0, 0, 4, 4},
        {0, 4, 0, 4}, {0, 0, 0, 0}, {3, 3, 3, 3}, {0, 3, 3, 3}, {0, 3, 6, 0},
    };
    for (const Tri& t : tris)
        EXPECT_EQ(draw_triangle_group(t.a, t.b, t.c), t.want) << t.a << t.b << t.c;
}

TEST(QuadShades, BrushesAndFacings)
{
    struct Case {
        const char* name;
        std::array<float, 4> h;    // h00, h10, h01, h11
        std::array<uint8_t, 4> a;  // attribute bytes in the same order
        int32_t cutState, discolour;
        int32_t add1, add2;        // group added to the shade of each triangle
        bool flat;                 // both take the level shade and face by cos(-B)
    };
    const uint8_t m = PaintBits::mark, pen2 = 2 << 1, pen4 = 4 << 1, pen5 = 5 << 1;
    // The first triangle has corners h00, h10, h01 and the second h11, h01, h10. With pens 2 2 5
    // and 0 the first sees 2 2 5 and takes pen 2, 150; the second sees 0 5 2 and stays at 0. Paint
    // and discolouring of a sloped triangle need all three of its corners: heights 5 6 5 lie
    // within 4 to 8, but 3 does not. A level quad takes one brush for both halves.
    const Case cases[] = {
        {"level, first triangle painted", {5, 5, 5, 5}, {m, m, m, 0}, 0, 0, 450, 450, true},
        {"level, interference", {5, 5, 5, 5}, {m, 0, 0, 0}, 4, 0, 500, 500, true},
        {"level, pen 4 at one corner", {5, 5, 5, 5}, {pen4, 0, 0, 0}, 0, 0, 250, 250, true},
        {"level, discoloured", {5, 5, 5, 5}, {0, 0, 0, 0}, 0, 1, 50, 50, true},
        {"level, plain", {5, 5, 5, 5}, {0, 0, 0, 0}, 0, 0, 0, 0, false},
        {"sloped, pens 2 2 5", {5, 6, 5, 6}, {pen2, pen2, pen5, 0}, 0, 0, 150, 0, false},
        {"sloped, second painted", {5, 6, 5, 6}, {0, m, m, m}, 0, 0, 0, 450, false},
        {"sloped, interference", {5, 6, 5, 6}, {0, 0, 0, 0}, 4, 0, 500, 500, false},
        {"sloped, discoloured in part", {5, 6, 5, 3}, {0, 0, 0, 0}, 0, 1, 50, 0, false},
        {"folded, second faces away", {0, 0, 0, 30}, {0, 0, 0, 0}, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        TestView t;
        t.block({0, 0, -40}, {1, 1, 10}, 1);  // 2 x 2 points
        t.view.azimuthSetting = 200;           // looking from +y, towards -y, down at 50 degrees
        t.view.tiltSetting = 50;
        draw_view_update_rotation(t.view, 1);
        t.define.discoloration = c.discolour;
        t.define.discoloration_lower = 4;
        t.define.discoloration_upper = 8;
        // i % 2 is the column and i / 2 the row, which gives the order h00, h10, h01, h11 of the
        // case table.
        for (int i = 0; i < 4; ++i) {
            t.height_at(i % 2, i / 2) = c.h[size_t(i)];
            t.paint_at(i % 2, i / 2) = c.a[size_t(i)];
        }
        const FacetShading s = draw_facet_shading(t.view, t.define, 1, c.cutState);
        std::array<int32_t, 2> brush{};
        float f1 = 0, f2 = 0;
        draw_quad_shades(s, t.grid, 0, 1, 1, 0, 1, 1, brush, f1, f2);
        const Vec p00{0, 0, c.h[0]}, p10{1, 0, c.h[1]}, p01{0, 1, c.h[2]}, p11{1, 1, c.h[3]};
        auto sub = [](const Vec& a, const Vec& b) { return Vec{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
        // The second normal uses the edges that leave p11. Both run backwards, so their cross
        // product still points up: (-1, 0) and (0, -1) give z = +1.
        const Vec n1 = unit(cross(sub(p10, p00), sub(p01, p00))), n2 = unit(cross(sub(p01, p11), sub(p10, p11)));
        // The facing is the dot product of normal and view vector; below zero the triangle faces
        // away. In the folded case n2 is along (-30, -30, 1), which looks away from a viewer on
        // the +y side.
        const double want1 = c.flat ? t.view.cosNegB : dot(n1, t.view.viewVector);
        const double want2 = c.flat ? t.view.cosNegB : dot(n2, t.view.viewVector);
        EXPECT_NEAR(f1, want1, 1e-5) << c.name;
        EXPECT_NEAR(f2, want2, 1e-5) << c.name;
        // The expected shade comes from draw_shade_index itself, so what is tested here is the
        // normal and the group; the shade values have their own table above.
        auto shade_of = [&](const Vec& n) { return draw_shade_index(s, {float(n[0]), float(n[1]), float(n[2])}); };
        const int32_t shade1 = c.flat ? s.flatShade : shade_of(n1), shade2 = c.flat ? s.flatShade : shade_of(n2);
        EXPECT_EQ(brush[0], shade1 + c.add1) << c.name;
        EXPECT_EQ(brush[1], shade2 + c.add2) << c.name;
    }
}

// The last displayed column or row of facets may be narrower than the step: its normals must
// still be the true cross products of its edges.
TEST(QuadShades, NarrowLastFacetsHaveTrueNormals)
{
    struct Case { int32_t dx, dy; std::array<float, 4> h; };
    // For 3 x 1 with heights 0 3 0 3 the edges (3, 0, 3) and (0, 1, 0) give (-3, 0, 3), a slope of
    // 45 degrees. Taking the width as one pitch would give (-3, 0, 1), much too steep. The 4 x 4
    // case is square for comparison.
    const Case cases[] = {
        {3, 1, {0, 3, 0, 3}},  {1, 3, {0, 0, 3, 3}}, {3, 1, {0, 0, 2, 2}},   {2, 5, {1, 4, 2, 6}},
        {5, 2, {6, 1, 0, 3}},  {4, 4, {1, 4, 2, 6}}, {1, 2, {0, -1, 1, 0}},
    };
    TestView t;
    // Six points each way, enough for the widest case of 5. The four corners are set anew per
    // case, so heights left by earlier cases play no part.
    t.block({0, 0, 0}, {5, 5, 10}, 1);
    t.view.azimuthSetting = 300;
    t.view.tiltSetting = 40;
    draw_view_update_rotation(t.view, 1);
    const FacetShading s = draw_facet_shading(t.view, t.define, t.grid.pitch, 0);
    for (const Case& c : cases) {
        t.height_at(0, 0) = c.h[0];
        t.height_at(c.dx, 0) = c.h[1];
        t.height_at(0, c.dy) = c.h[2];
        t.height_at(c.dx, c.dy) = c.h[3];
        std::array<int32_t, 2> brush{};
        float f1 = 0, f2 = 0;
        draw_quad_shades(s, t.grid, 0, c.dx, c.dx, 0, c.dy, c.dy, brush, f1, f2);
        const Vec p00{0, 0, c.h[0]}, p10{double(c.dx), 0, c.h[1]}, p01{0, double(c.dy), c.h[2]};
        const Vec p11{double(c.dx), double(c.dy), c.h[3]};
        auto sub = [](const Vec& a, const Vec& b) { return Vec{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
        const Vec n1 = unit(cross(sub(p10, p00), sub(p01, p00))), n2 = unit(cross(sub(p01, p11), sub(p10, p11)));
        EXPECT_NEAR(f1, dot(n1, t.view.viewVector), 1e-5) << c.dx << "x" << c.dy;
        EXPECT_NEAR(f2, dot(n2, t.view.viewVector), 1e-5) << c.dx << "x" << c.dy;
        for (int i = 0; i < 2; ++i) {
            const Vec& n = i == 0 ? n1 : n2;
            // The normal here is worked out in double and the tested one may differ in the last
            // digits, which can tip the dropped fraction into the neighbouring shade. One step is
            // allowed; a wrong colour group would be off by at least 50.
            EXPECT_NEAR(brush[size_t(i)], draw_shade_index(s, {float(n[0]), float(n[1]), float(n[2])}), 1);
        }
    }
}

// Seen from anywhere, the drawn work has no background pixel inside its outline: a crack
// between facets, a facet culled or left out of the walk range, or a wall built on the wrong
// side would show one.
TEST(SurfaceDrawing, NoBackgroundInsideTheOutline)
{
    TestView t(200, 150);
    shaped_fixture(t);
    struct View { float a, b; int32_t perspective, decimate; float dots, zoom; };
    // Hand-picked views along the axes, straight down (tilt 0) and almost level (tilt 89), with
    // and without perspective and decimation; random ones are added below.
    std::vector<View> views = {{0, 45, 1, 1, 3, 1}, {90, 30, 1, 1, 3, 1}, {180, 60, 1, 0, 3, 1},
                               {270, 20, 0, 1, 2, 1}, {45, 0, 1, 1, 3, 1},  {315, 89, 1, 1, 3, 1}};
    // The seed is fixed, so a view that fails can be drawn again. The order of the draws in the
    // loop is part of that.
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<float> azimuth(0, 360), tilt(0, 89), dots(1, 4), zoom(0.5f, 1.0f);
    for (int i = 0; i < 30; ++i) {
        View v;
        v.a = azimuth(rng);
        v.b = tilt(rng);
        v.perspective = int32_t(rng() % 2);
        v.decimate = int32_t(rng() % 2);
        v.dots = dots(rng);
        v.zoom = zoom(rng);
        views.push_back(v);
    }
    int drawnViews = 0;
    for (const View& v : views) {
        t.define.optimize_dots = v.dots;
        t.look(v.a, v.b, v.perspective, v.decimate);
        t.view.scale *= v.zoom;
        // The scale was changed after the look, so the points must be projected again; the paint
        // and the mask would otherwise use positions of the old scale.
        t.reproject(v.decimate);
        t.paint();
        const RasterSurface mask = outline_mask(t);
        int64_t inside = 0, holes = 0;
        int32_t firstX = -1, firstY = -1;
        for (int32_t y = 0; y < t.height; ++y)
            for (int32_t x = 0; x < t.width; ++x) {
                // The check goes one way: pixels outside the outline may have any colour.
                if (mask.row(y)[x] == 0) continue;
                ++inside;
                if (t.pixel(x, y) == t.background()) {
                    if (holes++ == 0) firstX = x, firstY = y;
                }
            }
        // An outline of a few pixels or none would have no holes either and prove nothing, so the
        // views with more than 500 inside pixels are counted and compared below.
        drawnViews += inside > 500;
        EXPECT_EQ(holes, 0) << "azimuth " << v.a << " tilt " << v.b << " perspective " << v.perspective
                            << " step " << t.screen.meshStep << ": first at " << firstX << "," << firstY;
        if (holes) t.save_if_asked("hole_" + std::to_string(int(v.a)) + "_" + std::to_string(int(v.b)));
    }
    EXPECT_EQ(drawnViews, int(views.size()));  // every view showed the work
}

// Painter's order: a pillar standing on a low floor keeps its top in front of the floor behind
// it, which projects onto the same pixels when the walk runs the wrong way.
TEST(SurfaceDrawing, PillarTopStaysInFront)
{
    TestView t(200, 150);
    t.block({0, 0, 0}, {30, 30, 10}, 1);
    for (int32_t iy = 0; iy < t.grid.ny; ++iy)
        for (int32_t ix = 0; ix < t.grid.nx; ++ix) {
            // Five by five points around (15, 15), the point whose pixel is looked up below.
            const bool pillar = ix >= 13 && ix <= 17 && iy >= 13 && iy <= 17;
            t.height_at(ix, iy) = pillar ? 10.0f : 2.0f;
            // Different pens tell pillar and floor apart by brush group, whatever shade the light
            // gives them: pen 3 is group 200, pen 2 group 150.
            t.paint_at(ix, iy) = uint8_t((pillar ? 3 : 2) << PaintBits::penShift);
        }
    t.grid.shape = 2;
    for (float a : kOctantAzimuths)
        for (float b : {30.0f, 60.0f}) {
            t.look(a, b);
            t.paint();
            int16_t x, y;
            draw_project_point16(t.view, 15, 15, 10, x, y);
            EXPECT_EQ(brush_group_of(t.resources, t.pixel(x, y)), 200) << "azimuth " << a << " tilt " << b;
            draw_project_point16(t.view, 3, 3, 2, x, y);  // and the floor is drawn as floor
            EXPECT_EQ(brush_group_of(t.resources, t.pixel(x, y)), 150) << "azimuth " << a << " tilt " << b;
        }
}

// Hashes of the pixel buffer, taken from pictures that were looked at.
TEST(SurfaceDrawing, GoldenPicturesInEveryOctant)
{
    // Indexed by octant, in the order of kOctantAzimuths. A change of shade, palette or projection
    // changes these values as much as a drawing mistake does.
    const uint64_t block[12] = {
        0xb1457c29d64e6b83ull, 0xeebbfb753ab841a3ull, 0x5d20b29612d58047ull, 0x4f07ee67aeb9a9a3ull,
        0xaee66ed1ab188dd6ull, 0x452b93a4af9d8b53ull, 0x35134dfdb68da843ull, 0xd97163b1818d3e67ull,
        0xc580a6ae26b7991eull, 0xc5470854aff1803ull, 0xd249e42cdbcab532ull, 0x4fe73c0075cb9e3ull,
    };
    const uint64_t shaped[12] = {
        0x6dfa421da431776bull, 0xadc04675beba9ecull, 0xd246d86cf6cf05fbull, 0x5f34691f28ca3300ull,
        0x4eec70bc35c0c4bbull, 0x4c279df247b53539ull, 0x5dd3121b71fecba4ull, 0xdfacba21a66f052ull,
        0xe5ac581d04d792b2ull, 0x2b398e12e69472bull, 0x3735f78ed80bd7afull, 0x7a0b525ec4d3ba4eull,
    };
    for (int fixture = 0; fixture < 2; ++fixture) {
        TestView t(160, 120);
        if (fixture == 0) t.block({0, 0, 0}, {48, 36, 20}, 1);
        else shaped_fixture(t);
        for (int o = 0; o < 12; ++o) {
            t.look(kOctantAzimuths[o], 40);
            // Without this a picture could be compared with the hash of another octant.
            ASSERT_EQ(t.view.azimuthOctant, o);
            t.paint();
            const uint64_t h = picture_hash(t.window);
            const uint64_t want = fixture == 0 ? block[o] : shaped[o];
            // A mismatch prints the new hash in the form the tables use. Hex output drops leading
            // zeros, so some entries are shorter.
            EXPECT_EQ(h, want) << (fixture == 0 ? "block" : "shaped") << " octant " << o << ": 0x" << std::hex << h
                               << "ull";
            t.save_if_asked(std::string(fixture == 0 ? "block_" : "shaped_") + std::to_string(o));
        }
    }
}

// A facet needs two points in both directions, so there is nothing to fill and no line of the mesh
// to draw.
TEST(SurfaceDrawing, GridOnePointWideDrawsNothing)
{
    for (auto [nx, ny] : {std::pair{1, 8}, std::pair{8, 1}, std::pair{1, 1}}) {
        TestView t;
        WorkGrid& g = t.grid;
        g.nx = nx;
        g.ny = ny;
        g.lastCol = nx - 1;
        g.lastRow = ny - 1;
        g.cellCount = uint32_t(nx * ny);
        g.pitch = 1;
        g.maxX = nx - 1;
        g.maxY = ny - 1;
        g.topZ = 5;
        // The heights and paint filled below live in the arrays made here, so the test stops if
        // they were not made.
        ASSERT_EQ(work_alloc_grids(g, 1), 1);
        std::fill_n(g.heights, g.cellCount, 5.0f);
        std::fill_n(g.paint, g.cellCount, uint8_t(PaintBits::mark));
        g.shape = 2;
        g.paintState = 2;
        t.look(315, 45);
        // With another colour in the window first, a full count of background proves that the
        // paint cleared the view.
        std::fill(t.window.pixels.begin(), t.window.pixels.end(), raster_rgb(9, 9, 9));
        t.paint();
        EXPECT_EQ(t.count_background(), int64_t(t.width) * t.height) << nx << "x" << ny;
        t.define.mesh_mode = 1;
        t.paint();
        EXPECT_EQ(t.count_background(), int64_t(t.width) * t.height) << nx << "x" << ny << " wire frame";
        g.shape = 1;
        g.paintState = 0;
        t.define.mesh_mode = 0;
        t.paint();
        EXPECT_EQ(t.count_background(), int64_t(t.width) * t.height) << nx << "x" << ny << " block";
    }
}

TEST(SurfaceDrawing, ZoomedIntoOneFacet)
{
    struct Case { float a, b; int32_t perspective; };
    const Case cases[] = {{315, 45, 1}, {30, 70, 1}, {180, 20, 0}, {100, 0, 1}};
    for (const Case& c : cases) {
        TestView t(200, 150);
        shaped_fixture(t);
        t.look(c.a, c.b, c.perspective, 0);
        // The middle of the cell between columns 20 and 21 and rows 5 and 6, on the uncut top.
        // Points at the far edge, 27.5 units away, lie some 41000 pixels out at this scale, beyond
        // the 32767 that a 16-bit screen coordinate holds.
        t.view.centre = {20.5, 5.5, 20};
        t.view.scale = 1500;  // one facet is 1500 pixels across, the view 200
        t.reproject(0);
        t.paint();
        EXPECT_EQ(t.count_background(), 0) << "azimuth " << c.a;
        EXPECT_EQ(brush_group_of(t.resources, t.pixel(100, 75)), 0) << "azimuth " << c.a;
    }
}

TEST(SurfaceDrawing, UniformBlockAsThreeFacesOrAsSurface)
{
    TestView t(160, 120);
    t.block({0, 0, 0}, {40, 30, 10}, 1);
    t.look(315, 45);
    const FacetShading s = draw_facet_shading(t.view, t.define, 1, 0);
    int16_t x, y;
    draw_project_point16(t.view, 20, 15, 10, x, y);  // the middle of the top face
    t.paint();
    EXPECT_EQ(t.pixel(x, y), t.brush(s.flatShade));
    // Every cell painted: the top takes the paint group.
    std::fill_n(t.grid.paint, t.grid.cellCount, uint8_t(PaintBits::mark));
    // In state 1 the whole block shares one paint, read from cell (0, 0).
    t.grid.paintState = 1;
    t.paint();
    EXPECT_EQ(t.pixel(x, y), t.brush(s.flatShade + 450));
    // Marks on some cells only (attribute state 2): drawn point by point, so the unmarked middle
    // is plain and cell (0, 0) no longer decides.
    std::fill_n(t.grid.paint, t.grid.cellCount, uint8_t(0));
    // Two rows of five points are marked, because a triangle takes the paint group when its three
    // corners are marked. The point (2, 0.3) looked up below has such facets on both sides.
    for (int32_t ix = 0; ix < 5; ++ix) t.paint_at(ix, 0) = t.paint_at(ix, 1) = PaintBits::mark;
    t.grid.paintState = 2;
    t.paint();
    EXPECT_EQ(t.pixel(x, y), t.brush(s.flatShade));
    int16_t mx, my;
    draw_project_point16(t.view, 2, 0.3, 10, mx, my);
    EXPECT_EQ(t.pixel(mx, my), t.brush(s.flatShade + 450));
    // The discoloured range on the block's top.
    t.grid.paintState = 0;
    std::fill_n(t.grid.paint, t.grid.cellCount, uint8_t(0));
    t.define.discoloration = 1;
    t.define.discoloration_lower = 9;
    t.define.discoloration_upper = 11;
    t.paint();
    EXPECT_EQ(t.pixel(x, y), t.brush(s.flatShade + 50));
}

TEST(SurfaceDrawing, InterferenceDrawsRed)
{
    TestView t(160, 120);
    shaped_fixture(t);
    t.look(315, 45);
    t.display->cutState = kCutStateInterference;
    t.paint(1);
    int64_t red = 0, plain = 0;
    for (int32_t y = 0; y < t.height; ++y)
        for (int32_t x = 0; x < t.width; ++x) {
            const int group = brush_group_of(t.resources, t.pixel(x, y));
            // Interference outranks the pens: with it set, groups 150, 200 and 300 must vanish
            // from the picture.
            red += group == 500;
            plain += group == 150 || group == 200 || group == 300;  // pens of the fixture
        }
    EXPECT_GT(red, 3000);
    EXPECT_EQ(plain, 0);
}

TEST(SurfaceDrawing, MeshModeDrawsTheWireFrame)
{
    for (int shaped = 0; shaped < 2; ++shaped) {
        TestView t(160, 120);
        if (shaped) shaped_fixture(t);
        else t.block({0, 0, 0}, {48, 36, 20}, 2);
        t.define.mesh_mode = 1;
        t.look(315, 45);
        t.paint();
        int64_t pen = 0, other = 0;
        for (int32_t y = 0; y < t.height; ++y)
            for (int32_t x = 0; x < t.width; ++x) {
                const RasterPixel p = t.pixel(x, y);
                pen += p == t.resources.workPen.colour;
                // A third colour would mean that a facet was filled.
                other += p != t.resources.workPen.colour && p != t.background();
            }
        EXPECT_GT(pen, 500) << shaped;
        EXPECT_EQ(other, 0) << shaped;
        EXPECT_EQ(t.draw.last_mesh_mode, 1);
    }
}

TEST(PaintView, WhatEachPaintDraws)
{
    TestView t(160, 120);
    int panels = 0, tools = 0, triads = 0, sounds = 0;
    PaintServices services;
    services.drawInfoPanel = [&](RasterDC&) { ++panels; };
    services.drawTool = [&](RasterDC&) { ++tools; };
    services.drawAxisTriad = [&](RasterDC&) { ++triads; };
    services.playFirstPaintSound = [&] { ++sounds; };
    const RasterPixel marker = raster_rgb(9, 9, 9);
    auto paint = [&](int32_t runDrawing) {
        DrawContext ctx = t.display->context(runDrawing);
        draw_paint_view(ctx, t.window, services);
    };

    // No work: the view is the background and no tool is drawn.
    std::fill(t.window.pixels.begin(), t.window.pixels.end(), marker);
    // The expected counts run through the whole test: the triad is drawn in the four paints
    // outside batch mode, the panel in three of them, as the second leaves it out.
    t.draw.redraw_all = 1;
    t.define.sound_on = 1;
    paint(0);
    EXPECT_EQ(t.count_background(), int64_t(160) * 120);
    EXPECT_EQ(tools, 0);
    EXPECT_EQ(triads, 1);
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(t.draw.redraw_all, 0);

    t.block({0, 0, 0}, {40, 30, 10}, 1);
    t.look(315, 45);
    t.draw.redraw_all = 1;
    t.draw.view_changed = {1, 1, 0};
    t.draw.panel_dirty = {1, 0};  // leave the panel as it is
    paint(0);
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(tools, 1);
    EXPECT_EQ(sounds, 1);  // only the first paint of the process
    EXPECT_EQ(t.draw.view_changed, (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(t.draw.panel_dirty, (std::array<int32_t, 2>{0, 0}));
    const int64_t workPixels = int64_t(160) * 120 - t.count_background();
    EXPECT_GT(workPixels, 3000);

    // Without a redraw the back buffer is copied as it is, even when it was drawn on since.
    raster_set_pixel(t.draw.back_buffer_dc, 80, 60, marker);
    paint(0);
    EXPECT_EQ(t.pixel(80, 60), marker);
    // A run that draws redraws every paint.
    paint(1);
    EXPECT_NE(t.pixel(80, 60), marker);
    EXPECT_EQ(panels, 3);

    // Batch mode draws nothing.
    t.view.batchMode = 1;
    std::fill(t.window.pixels.begin(), t.window.pixels.end(), marker);
    paint(1);
    EXPECT_EQ(t.pixel(0, 0), marker);
    EXPECT_EQ(t.pixel(80, 60), marker);
    EXPECT_EQ(triads, 4);
}

TEST(PaintView, FirstPaintSoundOnlyWhenOn)
{
    TestView t;
    int sounds = 0;
    PaintServices services;
    services.playFirstPaintSound = [&] { ++sounds; };
    t.view.batchMode = 1;  // also in batch mode
    t.define.sound_on = 0;
    DrawContext ctx = t.display->context();
    draw_paint_view(ctx, t.window, services);
    EXPECT_EQ(sounds, 0);
    // The first paint counts as done even though it was silent, so switching the sound on later
    // would not play it for this state.
    EXPECT_EQ(t.draw.first_paint_done, 1);
    // A new DrawState stands for a new process, with its first paint still to come. The context
    // refers to it, so it must outlive the context.
    DrawState fresh;
    DrawContext second{fresh, t.screen, t.grid, t.view, t.define, t.resources};
    t.define.sound_on = 1;
    draw_paint_view(second, t.window, services);
    draw_paint_view(second, t.window, services);
    EXPECT_EQ(sounds, 1);
}

// Large grids are projected in bands and drawn in stripes on several threads; the result must
// not depend on how many.
TEST(SurfaceDrawing, SameResultForAnyNumberOfThreads)
{
    struct Result {
        std::vector<int16_t> screen;
        std::vector<RasterPixel> pixels;
        VisibleBox box;
        std::vector<RasterPoint> rowWall, columnWall;
    };
    auto run = [](int32_t threads, float azimuth, int decimate) {
        TestView t(240, 180);
        shaped_fixture(t);
        // Both numbers are set before the look, so that its projection already runs with them.
        t.screen.projectionThreads = threads;
        t.draw.surface_stripes = threads;
        t.look(azimuth, 50, 1, decimate);
        t.view.scale *= 1.6;  // part of the work outside the view
        t.reproject(decimate);
        t.paint();
        Result r;
        // Comparing both halves of screenXY catches a wrong point even where no pixel shows it.
        r.screen.assign(t.grid.screenXY.data(), t.grid.screenXY.data() + 2 * t.grid.cellCount);
        r.pixels = t.window.pixels;
        r.box = t.screen.visibleBox;
        r.rowWall = t.screen.frontRowWall;
        r.columnWall = t.screen.frontColumnWall;
        return r;
    };
    for (float azimuth : {35.0f, 160.0f, 250.0f, 330.0f})
        for (int decimate : {0, 1}) {
            const Result one = run(1, azimuth, decimate);
            // The 37 rows of the fixture divide evenly by none of these numbers.
            for (int32_t threads : {2, 3, 7}) {
                const Result many = run(threads, azimuth, decimate);
                EXPECT_TRUE(many.screen == one.screen) << azimuth << " threads " << threads;
                EXPECT_TRUE(many.pixels == one.pixels) << azimuth << " threads " << threads;
                EXPECT_EQ(many.box.minColumn, one.box.minColumn) << azimuth << " threads " << threads;
                EXPECT_EQ(many.box.maxColumn, one.box.maxColumn) << azimuth << " threads " << threads;
                EXPECT_EQ(many.box.minRow, one.box.minRow) << azimuth << " threads " << threads;
                EXPECT_EQ(many.box.maxRow, one.box.maxRow) << azimuth << " threads " << threads;
                EXPECT_EQ(many.rowWall, one.rowWall) << azimuth << " threads " << threads;
                EXPECT_EQ(many.columnWall, one.columnWall) << azimuth << " threads " << threads;
            }
        }
}
