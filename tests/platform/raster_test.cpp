// The raster surface: its layout, filled polygons by the top-left rule, lines and their
// patterns, circles, pixels and blits, all clipped.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/raster.h"

namespace {

// Checks the software drawing routines pixel by pixel, mostly by turning a small surface into text
// and comparing it with a picture written in the test. A Canvas joins a surface filled with paper
// colour to a drawing context with an ink brush and a gap colour, so a wrong pixel shows up as a
// wrong character. Where pictures would be too large, the tests state the rule itself and count
// the pixels that break it: single coverage for triangulations, distance and symmetry for circles,
// source coordinates for blits. Rectangles, fills and lines are half-open throughout, which is why
// right columns, bottom rows and end points stay blank in the expected pictures.
constexpr RasterPixel kPaper = raster_rgb(10, 20, 30);   // untouched surface, shown '.'
constexpr RasterPixel kInk = raster_rgb(200, 0, 0);      // pen or brush, shown '#'
constexpr RasterPixel kGap = raster_rgb(0, 0, 200);      // background of pattern gaps, shown 'o'

// The surface as text, one line per row: '#' ink, 'o' gap colour, '.' paper, '?' anything else.
std::string picture(const RasterSurface& s)
{
    std::string out;
    for (int32_t y = 0; y < s.height; ++y) {
        for (int32_t x = 0; x < s.width; ++x) {
            RasterPixel p = raster_get_pixel(s, x, y);
            out += p == kInk ? '#' : p == kGap ? 'o' : p == kPaper ? '.' : '?';
        }
        out += '\n';
    }
    return out;
}

// Ends each row with a line break, the last one too, just as picture() does, so the two strings
// can be compared directly.
std::string lines(std::initializer_list<const char*> rows)
{
    std::string out;
    for (const char* r : rows) out += std::string(r) + "\n";
    return out;
}

// A surface of paper with a context that draws on it. The brush is solid ink from the start, but
// no pen is chosen: the fill tests depend on the initial pen adding no outline, which would
// otherwise colour the right and bottom edges. Line and circle tests select their own pen first.
struct Canvas {
    RasterSurface surface;
    RasterDC dc;
    Canvas(int32_t w, int32_t h)
    {
        EXPECT_EQ(raster_create(surface, w, h, kPaper), 1);
        raster_dc_init(dc, surface);
        dc.background = kGap;
        dc.brush = RasterBrush{false, kInk};
    }
};

} // namespace

// The largest side, kRasterMaxSide, is still accepted and one more is refused, as are zero and
// negative sides.
TEST(RasterSurface, CreateChecksTheSize)
{
    struct Case { int32_t w, h; int want; };
    const Case cases[] = {
        {1, 1, 1}, {1600, 1000, 1}, {kRasterMaxSide, 1, 1},
        {0, 5, 0}, {5, 0, 0}, {-3, 5, 0}, {kRasterMaxSide + 1, 1, 0}, {1, INT32_MAX, 0},
    };
    for (const Case& c : cases) {
        RasterSurface s;
        // The surface starts as a valid 2 x 3 one, so the test can tell a refusal that leaves it
        // alone from one that clears or half changes it.
        ASSERT_EQ(raster_create(s, 2, 3, kPaper), 1);
        int got = raster_create(s, c.w, c.h, kInk);
        EXPECT_EQ(got, c.want) << c.w << "x" << c.h;
        if (got == 1) {
            EXPECT_EQ(s.width, c.w);
            EXPECT_EQ(s.height, c.h);
            EXPECT_GE(s.stride, s.width);
            // The buffer holds stride times height pixels, padding included if the stride is wider
            // than the row. The product is taken in size_t so that it cannot overflow 32 bits.
            EXPECT_EQ(s.pixels.size(), size_t(s.stride) * size_t(s.height));
            // The far corner has the fill colour only if the fill reached the last row and the
            // last column.
            EXPECT_EQ(raster_get_pixel(s, c.w - 1, c.h - 1), kInk);
        } else {
            EXPECT_EQ(s.width, 2);  // a refused size leaves the surface as it was
            EXPECT_EQ(s.height, 3);
            EXPECT_EQ(raster_get_pixel(s, 1, 2), kPaper);
        }
    }
}

TEST(RasterSurface, PixelLayoutIsRgb32)
{
    RasterSurface s;
    ASSERT_EQ(raster_create(s, 3, 2), 1);
    RasterDC dc;
    raster_dc_init(dc, s);
    raster_set_pixel(dc, 2, 1, raster_rgb(0x12, 0x34, 0x56));
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.pixels.data());
    // Byte offset of pixel (2, 1): one full row plus two pixels, four bytes each. With a stride of
    // 3 that is (3 + 2) * 4 = 20.
    const size_t at = (size_t(1) * size_t(s.stride) + 2) * 4;
    // Blue, green, red, then an opaque top byte, as a 32-bit RGB image expects in memory.
    EXPECT_EQ(bytes[at + 0], 0x56);
    EXPECT_EQ(bytes[at + 1], 0x34);
    EXPECT_EQ(bytes[at + 2], 0x12);
    EXPECT_EQ(bytes[at + 3], 0xFF);
    // Reading outside gives 0. It cannot be mistaken for a colour made by raster_rgb, whose top
    // byte is 0xFF as checked above.
    EXPECT_EQ(raster_get_pixel(s, 3, 0), 0u);  // outside
    EXPECT_EQ(raster_get_pixel(s, -1, 0), 0u);
}

// A row fills the pixels from its left crossing up to but not including its right one, and a
// crossing between two pixel centres moves to the next pixel on the right. For the triangle (0,0),
// (6,0), (0,4) the slanted side crosses rows 0 to 3 at 6, 4.5, 3 and 1.5, which gives 6, 5, 3 and
// 2 pixels.
TEST(RasterFill, PolygonsByTheTopLeftRule)
{
    struct Case {
        const char* name;
        std::vector<RasterPoint> points;
        std::string want;  // on a 7 x 7 surface
    };
    // Some cases need a closer look. The frame reaches its inner loop along (0,0)-(2,2) and
    // returns the same way, so those two crossings cancel. In the crossed quadrilateral, row 1 is
    // crossed at 0, 1, 5 and 6, which leaves pixels 0 and 5. In the last case the corners lie
    // 4000000000 apart, more than a 32-bit difference can hold.
    const Case cases[] = {
        {"rectangle: left and top rows in, right and bottom out",
         {{1, 1}, {5, 1}, {5, 4}, {1, 4}},
         lines({".......", ".####..", ".####..", ".####..", ".......", ".......", "......."})},
        {"triangle",
         {{0, 0}, {6, 0}, {0, 6}},
         lines({"######.", "#####..", "####...", "###....", "##.....", "#......", "......."})},
        {"crossings between pixel centres round to the right",
         {{0, 0}, {6, 0}, {0, 4}},
         lines({"######.", "#####..", "###....", "##.....", ".......", ".......", "......."})},
        {"the same triangle wound the other way",
         {{0, 6}, {6, 0}, {0, 0}},
         lines({"######.", "#####..", "####...", "###....", "##.....", "#......", "......."})},
        {"even-odd: a frame whose inner loop is a hole",
         {{0, 0}, {6, 0}, {6, 6}, {0, 6}, {0, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}},
         lines({"######.", "######.", "##..##.", "##..##.", "######.", "######.", "......."})},
        {"a crossed quadrilateral fills both lobes",
         {{0, 0}, {6, 6}, {6, 0}, {0, 6}},
         lines({".......", "#....#.", "##..##.", "######.", "##..##.", "#....#.", "......."})},
        {"a dart, not convex",
         {{0, 0}, {6, 3}, {0, 6}, {3, 3}},
         lines({".......", ".#.....", "..##...", "...###.", "..##...", ".#.....", "......."})},
        {"partly outside the surface",
         {{-3, -3}, {3, -3}, {3, 2}, {-3, 2}},
         lines({"###....", "###....", ".......", ".......", ".......", ".......", "......."})},
        {"cut at the top edge between pixel centres",
         {{0, -1}, {6, -1}, {0, 3}},
         lines({"#####..", "###....", "##.....", ".......", ".......", ".......", "......."})},
        {"all points on one line",
         {{0, 0}, {3, 3}, {6, 6}},
         lines({".......", ".......", ".......", ".......", ".......", ".......", "......."})},
        {"two points",
         {{0, 0}, {6, 6}},
         lines({".......", ".......", ".......", ".......", ".......", ".......", "......."})},
        {"far beyond 16 bits on every side covers everything",
         {{-2000000000, -2000000000}, {2000000000, -2000000000}, {0, 2000000000}},
         lines({"#######", "#######", "#######", "#######", "#######", "#######", "#######"})},
    };
    for (const Case& c : cases) {
        Canvas cv(7, 7);
        raster_polygon(cv.dc, c.points);
        EXPECT_EQ(picture(cv.surface), c.want) << c.name;
    }
}

// Clips are half-open as well: {2, 1, 5, 3} lets through columns 2 to 4 and rows 1 and 2.
TEST(RasterFill, ClipRectangleAndBrushes)
{
    Canvas cv(7, 5);
    const std::vector<RasterPoint> square{{0, 0}, {7, 0}, {7, 5}, {0, 5}};
    raster_set_clip(cv.dc, RasterRect{2, 1, 5, 3});
    raster_polygon(cv.dc, square);
    EXPECT_EQ(picture(cv.surface), lines({".......", "..###..", "..###..", ".......", "......."}));

    // A hollow brush fills nothing; a pen outlines the closed figure, every corner included.
    Canvas outline(7, 5);
    outline.dc.brush.hollow = true;
    raster_select_pen(outline.dc, RasterPen{PenStyle::Solid, 1, kInk});
    // The last point is not a repeat of the first, yet the left side is drawn, so the polygon
    // closes itself. The outline reaches column 5 and row 3, one further than a fill of the same
    // points would.
    raster_polygon(outline.dc, std::vector<RasterPoint>{{1, 1}, {5, 1}, {5, 3}, {1, 3}});
    EXPECT_EQ(picture(outline.surface), lines({".......", ".#####.", ".#...#.", ".#####.", "......."}));

    Canvas rect(6, 4);
    // Both the clip and the rectangle stick out of the surface. What is left of them is columns 0
    // to 3 and rows 1 to 3.
    raster_set_clip(rect.dc, RasterRect{-10, 1, 4, 100});
    raster_fill_rect(rect.dc, RasterRect{-5, -5, 50, 50}, RasterBrush{false, kGap});
    // Row 0 is clipped, but the columns of this rectangle overlap the painted area, so any ink
    // from the hollow brush would show there.
    raster_fill_rect(rect.dc, RasterRect{1, 0, 3, 50}, RasterBrush{true, kInk});
    EXPECT_EQ(picture(rect.surface), lines({"......", "oooo..", "oooo..", "oooo.."}));
}

// A square of side 240 cut into triangles: a lattice whose inner points are shifted at random
// (boundary points only along their side), each cell split along a random diagonal, triangles
// wound either way. Drawn one by one, as batches, and with some cells drawn whole as
// quadrilaterals, every pixel of the square is covered exactly once and nothing outside it.
TEST(RasterFill, TriangulationCoversEveryPixelOnce)
{
    // The square spans 5 to 244 on a surface of 250, leaving a margin of 5 pixels in which
    // anything drawn outside it can be seen.
    constexpr int kCells = 24, kStep = 10, kSide = kCells * kStep, kOff = 5, kSize = kSide + 2 * kOff;
    // The fixed seed makes the same mesh on each run, so a failure can be repeated.
    std::mt19937 rng(20240611);
    // Points are 10 apart and move by at most 3, so neighbours in a row still differ by at least 4
    // in x and never change places.
    std::uniform_int_distribution<int> jitter(-3, 3), coin(0, 1);
    std::vector<RasterPoint> lattice((kCells + 1) * (kCells + 1));
    for (int j = 0; j <= kCells; ++j)
        for (int i = 0; i <= kCells; ++i) {
            int x = i * kStep, y = j * kStep;
            if (i > 0 && i < kCells) x += jitter(rng);
            if (j > 0 && j < kCells) y += jitter(rng);
            // Stored row by row, 25 points to a row for 24 cells, which is the index that at()
            // uses too.
            lattice[size_t(j * (kCells + 1) + i)] = RasterPoint{x + kOff, y + kOff};
        }
    auto at = [&](int i, int j) { return lattice[size_t(j * (kCells + 1) + i)]; };
    std::vector<std::array<RasterPoint, 3>> triangles;
    std::vector<std::vector<RasterPoint>> mixed;  // each cell as one quadrilateral or two triangles
    for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i) {
            RasterPoint p00 = at(i, j), p10 = at(i + 1, j), p01 = at(i, j + 1), p11 = at(i + 1, j + 1);
            // Whole cells go both ways through the fill: as four corners, and with a corner
            // repeated, which the general even-odd walk takes.
            const int form = coin(rng) + coin(rng);
            const bool quad = form > 0;
            if (form == 1) mixed.push_back({p00, p10, p11, p01});
            if (form == 2) mixed.push_back({p00, p10, p11, p11, p01});
            std::array<RasterPoint, 3> a, b;
            // Both ways of splitting use the same four corners, so the two triangles share the
            // diagonal. A pixel on that diagonal has to go to just one of them.
            if (coin(rng)) {
                a = {p00, p10, p11};
                b = {p00, p11, p01};
            } else {
                a = {p00, p10, p01};
                b = {p10, p11, p01};
            }
            // Swapping any two corners reverses the winding and leaves the triangle as it is. The
            // two triangles of a cell are turned independently.
            if (coin(rng)) std::swap(a[1], a[2]);
            if (coin(rng)) std::swap(b[0], b[2]);
            triangles.push_back(a);
            triangles.push_back(b);
            // The list of triangles gets both halves in any case, while the mixed list gets them
            // only when the cell was not added whole. Each list therefore tiles the same square.
            if (!quad) {
                mixed.emplace_back(a.begin(), a.end());
                mixed.emplace_back(b.begin(), b.end());
            }
        }

    // Each pixel must be counted once inside the square and not at all in the margin. A 0 inside
    // would be a seam and a 2 an overlap.
    auto check_counts = [&](const std::vector<int>& count, const char* how) {
        int wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                bool inside = x >= kOff && x < kOff + kSide && y >= kOff && y < kOff + kSide;
                if (count[size_t(y * kSize + x)] != (inside ? 1 : 0)) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << how;
    };

    // One by one: draw each triangle on a blank surface and count the pixels it set.
    Canvas cv(kSize, kSize);
    std::vector<int> count(size_t(kSize * kSize), 0);
    for (const auto& t : triangles) {
        raster_polygon(cv.dc, t);
        int32_t x0 = std::min({t[0].x, t[1].x, t[2].x}), x1 = std::max({t[0].x, t[1].x, t[2].x});
        int32_t y0 = std::min({t[0].y, t[1].y, t[2].y}), y1 = std::max({t[0].y, t[1].y, t[2].y});
        // The box is scanned with its right and bottom edges included, although a correct fill
        // leaves them out, so that a pixel set there by mistake is counted.
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                if (raster_get_pixel(cv.surface, x, y) == kInk) {
                    ++count[size_t(y * kSize + x)];
                    // Counted pixels go back to paper, so the next triangle starts on a blank
                    // surface and a pixel covered by two triangles is counted twice.
                    cv.surface.row(y)[x] = kPaper;
                }
    }
    check_counts(count, "one by one");
    // Nothing was drawn outside a triangle's bounding box.
    EXPECT_EQ(picture(cv.surface).find('#'), std::string::npos);

    // In batches of mixed sizes, alternating two brushes, each polygon is filled on its own:
    // neighbours that share a brush neither cancel nor leave seams.
    Canvas batch(kSize, kSize);
    std::vector<RasterPoint> points;
    std::vector<int32_t> counts;
    for (size_t k = 0; k < triangles.size(); ++k) {
        points.insert(points.end(), triangles[k].begin(), triangles[k].end());
        counts.push_back(3);
        if (counts.size() == 1 + k % 17 || k + 1 == triangles.size()) {
            // All corners stand in one list, and the second list says how many of them belong to
            // each polygon, here 3. The last triangle always triggers this call, so nothing is
            // left undrawn.
            raster_poly_polygon(batch.dc, points, counts);
            points.clear();
            counts.clear();
        }
    }
    std::vector<int> covered(size_t(kSize * kSize), 0);
    // This surface is not wiped between polygons, so it shows only whether a pixel is covered.
    // Overlaps stay hidden here, but a pixel lost between neighbours, or cancelled by being filled
    // twice in one call, shows as 0.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) covered[size_t(y * kSize + x)] = raster_get_pixel(batch.surface, x, y) == kInk;
    check_counts(covered, "batched");

    // Whole cells beside triangles meet them without seams or overlap as well.
    Canvas mix(kSize, kSize);
    std::vector<int> mixCount(size_t(kSize * kSize), 0);
    for (const auto& poly : mixed) {
        raster_polygon(mix.dc, poly);
        // The box starts inside out, minimum at kSize and maximum at 0, so the first point sets
        // all four bounds. It works for three, four or five corners.
        int32_t x0 = kSize, x1 = 0, y0 = kSize, y1 = 0;
        for (const RasterPoint& p : poly) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                if (raster_get_pixel(mix.surface, x, y) == kInk) {
                    ++mixCount[size_t(y * kSize + x)];
                    mix.surface.row(y)[x] = kPaper;
                }
    }
    check_counts(mixCount, "whole cells and triangles");
    EXPECT_EQ(picture(mix.surface).find('#'), std::string::npos);
}

// Seven points serve the counts 4 and 4: the first polygon takes four, and the three left are too
// few for the second. A negative count ends the batch as well, so the valid 4 behind it draws
// nothing.
TEST(RasterFill, BatchStopsWhereThePointsRunOut)
{
    Canvas cv(6, 3);
    const std::vector<RasterPoint> points{{0, 0}, {2, 0}, {2, 3}, {0, 3}, {3, 0}, {5, 0}, {5, 3}};
    // The second count asks for more points than are left: only the first polygon is drawn.
    raster_poly_polygon(cv.dc, points, std::vector<int32_t>{4, 4});
    EXPECT_EQ(picture(cv.surface), lines({"##....", "##....", "##...."}));
    Canvas neg(6, 3);
    raster_poly_polygon(neg.dc, points, std::vector<int32_t>{-1, 4});
    EXPECT_EQ(picture(neg.surface), lines({"......", "......", "......"}));
}

// Lines leave out their end point, and a pattern counts pixels along the line. A half step
// sideways is taken in the line's own direction: from (0,0) to (4,2), y is 0.5 at x = 1 and
// becomes 1, while from (2,4) up to (0,0), x is 1.5 at y = 3 and becomes 1.
TEST(RasterLine, StylesAndPatterns)
{
    struct Case {
        const char* name;
        int32_t w, h;
        RasterPen pen;
        // Decides what happens in the gaps of a pattern: true paints them in the background
        // colour, false leaves the surface as it was.
        bool opaque;
        // A case may hold several polylines because the pattern carries on through the corners of
        // one but begins again with the next.
        std::vector<std::vector<RasterPoint>> polylines;
        std::string want;
    };
    const RasterPen solid{PenStyle::Solid, 1, kInk}, dot{PenStyle::Dot, 1, kInk};
    // One round of this pattern is 6 + 3 + 1 + 3 = 13 pixels, so in the 20-pixel line of the table
    // the second dash begins at pixel 13 and pixel 19 is a gap again.
    const RasterPen dashDot{PenStyle::DashDot, 1, kInk};
    // With a width of 2 the dots and gaps double in length too. The second pixel goes below a flat
    // line and to the right of a steep one.
    const RasterPen dot2{PenStyle::Dot, 2, kInk}, solid2{PenStyle::Solid, 2, kInk};
    const Case cases[] = {
        {"solid, last pixel left out", 8, 3, solid, true, {{{1, 1}, {7, 1}}},
         lines({"........", ".######.", "........"})},
        {"dot, opaque gaps", 10, 1, dot, true, {{{0, 0}, {9, 0}}}, lines({"#o#o#o#o#."})},
        {"dot, transparent gaps", 10, 1, dot, false, {{{0, 0}, {9, 0}}}, lines({"#.#.#.#.#."})},
        {"dash-dot: 6 on, 3 off, 1 on, 3 off", 21, 1, dashDot, true, {{{0, 0}, {20, 0}}},
         lines({"######ooo#ooo######o."})},
        {"the pattern runs on around corners", 5, 4, dot, true, {{{0, 0}, {4, 0}, {4, 3}, {0, 3}}},
         lines({"#o#o#", "....o", "....#", ".#o#o"})},
        {"each polyline starts the pattern again", 5, 2, dot, true, {{{0, 0}, {3, 0}}, {{0, 1}, {3, 1}}},
         lines({"#o#..", "#o#.."})},
        {"shallow line: half steps round up", 5, 3, solid, true, {{{0, 0}, {4, 2}}},
         lines({"#....", ".##..", "...#."})},
        {"steep line drawn upwards", 3, 5, solid, true, {{{2, 4}, {0, 0}}},
         lines({"...", "#..", ".#.", ".#.", "..#"})},
        {"diagonal", 4, 4, solid, true, {{{3, 0}, {0, 3}}}, lines({"...#", "..#.", ".#..", "...."})},
        {"width 2, dotted: two on, two off, two rows", 9, 3, dot2, true, {{{0, 1}, {8, 1}}},
         lines({".........", "##oo##oo.", "##oo##oo."})},
        {"width 2, steep: the second pixel to the right", 4, 4, solid2, true, {{{1, 0}, {1, 3}}},
         lines({".##.", ".##.", ".##.", "...."})},
        {"zero length draws nothing", 3, 1, solid, true, {{{1, 0}, {1, 0}}}, lines({"..."})},
        {"one point draws nothing", 3, 1, solid, true, {{{1, 0}}}, lines({"..."})},
    };
    for (const Case& c : cases) {
        Canvas cv(c.w, c.h);
        raster_select_pen(cv.dc, c.pen);
        cv.dc.opaqueBackground = c.opaque;
        for (const auto& pl : c.polylines) raster_polyline(cv.dc, pl);
        EXPECT_EQ(picture(cv.surface), c.want) << c.name;
    }
}

TEST(RasterLine, MoveToStartsThePatternAndLineToCarriesIt)
{
    Canvas cv(6, 2);
    raster_select_pen(cv.dc, RasterPen{PenStyle::Dot, 1, kInk});
    raster_move_to(cv.dc, 0, 0);
    // The first line draws x = 0 to 2 and leaves out 3, which the second line then draws as step
    // 3, an odd one and so a gap. No pixel is painted twice and none is missed at the joint.
    raster_line_to(cv.dc, 3, 0);  // steps 0..2
    raster_line_to(cv.dc, 6, 0);  // steps 3..5 go on from the first line
    raster_move_to(cv.dc, 1, 1);
    raster_line_to(cv.dc, 6, 1);
    EXPECT_EQ(picture(cv.surface), lines({"#o#o#o", ".#o#o#"}));
    // The position is the end point as given, even though x = 6 is already outside this surface of
    // width 6.
    EXPECT_EQ(cv.dc.position.x, 6);
    EXPECT_EQ(cv.dc.position.y, 1);
}

// Clipping must skip steps without losing count of them. With a start at x = -1000001, column 0 is
// step 1000001, an odd number and therefore a gap. The line from -2000000000 to 2000000000 has
// more steps than 32 bits can count, and column 0 is its step 2000000000, so it is ink.
TEST(RasterLine, ClippingKeepsThePattern)
{
    struct Case {
        const char* name;
        RasterRect clip;
        RasterPoint from, to;
        std::string want;  // 10 x 3
    };
    const Case cases[] = {
        {"clip across the line", {3, 0, 8, 3}, {0, 1}, {10, 1}, lines({"..........", "...o#o#o..", ".........."})},
        {"start far off to the left", {0, 0, 10, 3}, {-1000001, 1}, {10, 1},
         lines({"..........", "o#o#o#o#o#", ".........."})},
        {"both ends far off", {0, 0, 10, 3}, {-2000000000, 2}, {2000000000, 2},
         lines({"..........", "..........", "#o#o#o#o#o"})},
        {"steep line through a narrow clip", {2, 0, 3, 3}, {0, -20}, {4, 20},
         lines({"..#.......", "..o.......", "..#......."})},
        {"shallow line crossing the clip", {0, 1, 10, 2}, {0, 0}, {10, 2},
         lines({"..........", "...o#o#o..", ".........."})},
        {"clip outside the surface", {20, 0, 30, 3}, {0, 1}, {10, 1}, lines({"..........", "..........", ".........."})},
    };
    for (const Case& c : cases) {
        Canvas cv(10, 3);
        raster_select_pen(cv.dc, RasterPen{PenStyle::Dot, 1, kInk});
        raster_set_clip(cv.dc, c.clip);
        raster_move_to(cv.dc, c.from.x, c.from.y);
        raster_line_to(cv.dc, c.to.x, c.to.y);
        EXPECT_EQ(picture(cv.surface), c.want) << c.name;
    }
}

// Radius 0 marks the centre pixel alone and a negative radius adds nothing to it. Radius 1 gives
// the four direct neighbours and leaves the centre empty.
TEST(RasterCircle, SmallCirclesByHand)
{
    Canvas dotted(7, 7);
    raster_select_pen(dotted.dc, RasterPen{PenStyle::Dot, 1, kInk});
    raster_circle(dotted.dc, 3, 3, 2);
    // Twelve pixels, clockwise from the top: on, off, on, ...
    EXPECT_EQ(picture(dotted.surface), lines({".......", "..o#o..", ".#...#.", ".o...o.", ".#...#.", "..o#o..", "......."}));

    Canvas one(3, 3);
    raster_select_pen(one.dc, RasterPen{PenStyle::Solid, 1, kInk});
    raster_circle(one.dc, 1, 1, 0);
    raster_circle(one.dc, 1, 1, -1);
    EXPECT_EQ(picture(one.surface), lines({"...", ".#.", "..."}));

    Canvas r1(3, 3);
    raster_select_pen(r1.dc, RasterPen{PenStyle::Solid, 1, kInk});
    raster_circle(r1.dc, 1, 1, 1);
    EXPECT_EQ(picture(r1.surface), lines({".#.", "#.#", ".#."}));
}

// For a range of radii: the outline lies within half a pixel of the circle, has the eightfold
// symmetry, closes on itself, and patterned pens paint it step by step, each pixel once.
TEST(RasterCircle, OutlineProperties)
{
    for (int32_t r : {3, 4, 5, 7, 10, 17, 50, 99}) {
        // The circle gets one blank pixel on each side: for r = 3 the surface is 9 wide, the
        // centre is at 4 and the ring runs from 1 to 7. Lookups of neighbours therefore stay on
        // the surface.
        const int32_t size = 2 * r + 3, c = r + 1;
        // The same circle is drawn with three pens. The solid one defines which pixels belong to
        // the ring, and the patterned ones are measured against it.
        Canvas solid(size, size), dotted(size, size), dashed(size, size);
        raster_select_pen(solid.dc, RasterPen{PenStyle::Solid, 1, kInk});
        raster_select_pen(dotted.dc, RasterPen{PenStyle::Dot, 1, kInk});
        raster_select_pen(dashed.dc, RasterPen{PenStyle::DashDot, 1, kInk});
        raster_circle(solid.dc, c, c, r);
        raster_circle(dotted.dc, c, c, r);
        raster_circle(dashed.dc, c, c, r);
        int on = 0, dashOn = 0, total = 0, far = 0, asym = 0, stray = 0, open = 0;
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x) {
                bool drawn = raster_get_pixel(solid.surface, x, y) == kInk;
                RasterPixel d = raster_get_pixel(dotted.surface, x, y);
                // Off the ring the dotted circle must have left paper, and on the ring each of its
                // pixels must be ink or gap. Both kinds of mistake are counted as stray.
                if (!drawn) {
                    if (d != kPaper) ++stray;
                    continue;
                }
                ++total;
                if (raster_get_pixel(dashed.surface, x, y) == kInk) ++dashOn;
                if (d == kInk) ++on;
                else if (d != kGap) ++stray;
                const double dist = std::hypot(double(x - c), double(y - c));
                // The limit is a little above the half pixel that the rule promises, which leaves
                // room for rounding on diagonal parts.
                if (std::fabs(dist - r) > 0.6) ++far;
                const int dx = x - c, dy = y - c;
                // Mirroring left to right, top to bottom and across the diagonal is enough, since
                // the other symmetric positions come from combining these and each ring pixel is
                // tested.
                for (auto [mx, my] : {std::pair{-dx, dy}, {dx, -dy}, {dy, dx}})
                    if (raster_get_pixel(solid.surface, c + mx, c + my) != kInk) ++asym;
                int neighbours = 0;
                for (int ny = -1; ny <= 1; ++ny)
                    for (int nx = -1; nx <= 1; ++nx)
                        if ((nx || ny) && raster_get_pixel(solid.surface, x + nx, y + ny) == kInk) ++neighbours;
                if (neighbours < 2) ++open;
            }
        EXPECT_EQ(far, 0) << r;
        EXPECT_EQ(asym, 0) << r;
        EXPECT_EQ(stray, 0) << r;
        // Dots start with ink and alternate, so half the ring is ink, rounded up; a ring of 12
        // pixels has 6. A pixel painted twice or skipped would upset the count.
        EXPECT_EQ(on, (total + 1) / 2) << r;
        int wantDash = 0;  // steps 0 .. total - 1 of 6 on, 3 off, 1 on, 3 off
        // The remainder by 13 is the place within one round: 0 to 5 is the dash and 9 the dot. For
        // a ring of 12 pixels, steps 0 to 5 and step 9 make 7.
        for (int i = 0; i < total; ++i) wantDash += i % 13 < 6 || i % 13 == 9;
        EXPECT_EQ(dashOn, wantDash) << r;
        EXPECT_EQ(raster_get_pixel(dashed.surface, c, c - r), kInk) << r;  // the pattern starts at the top
        EXPECT_EQ(open, 0) << r;  // a closed ring: every pixel has two neighbours on it
    }
}

// The clip ends before column 5, the column of the centre, so only the left half may appear, with
// its outermost pixel at (1, 5).
TEST(RasterCircle, ClippedAndHuge)
{
    Canvas cv(10, 10);
    raster_select_pen(cv.dc, RasterPen{PenStyle::Solid, 1, kInk});
    raster_set_clip(cv.dc, RasterRect{0, 0, 5, 10});
    raster_circle(cv.dc, 5, 5, 4);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 5; x < 10; ++x) EXPECT_EQ(raster_get_pixel(cv.surface, x, y), kPaper) << x << "," << y;
    EXPECT_EQ(raster_get_pixel(cv.surface, 1, 5), kInk);
    // A circle whose box misses the clip, and one above the limit, draw nothing (and return).
    Canvas none(10, 10);
    raster_select_pen(none.dc, RasterPen{PenStyle::Solid, 1, kInk});
    raster_circle(none.dc, 100, 100, 50);
    // This centre lies just one radius below (5, 5), so the top of the circle would touch the
    // surface if it were drawn. The blank picture therefore comes from the size limit and not from
    // clipping.
    raster_circle(none.dc, 5, 5 + kRasterMaxCircle + 1, kRasterMaxCircle + 1);
    EXPECT_EQ(picture(none.surface).find('#'), std::string::npos);
}

// The clip lets through columns 1 and 2. The row of pixels starts left of the surface and ends
// right of it, and the extreme coordinates must be rejected without being used as an index.
TEST(RasterPixel, SetPixelHonoursTheClip)
{
    Canvas cv(4, 2);
    raster_set_clip(cv.dc, RasterRect{1, 0, 3, 2});
    for (int32_t x = -1; x <= 4; ++x) raster_set_pixel(cv.dc, x, 0, kInk);
    raster_set_pixel(cv.dc, 2, 5, kInk);
    raster_set_pixel(cv.dc, INT32_MIN, INT32_MAX, kInk);
    EXPECT_EQ(picture(cv.surface), lines({".##.", "...."}));
}

// Blits are checked against the rule itself: a destination pixel takes the source pixel when it
// lies in the block, in the clip and over the source; otherwise it keeps its value.
TEST(RasterBlit, ClippedToBothSurfaces)
{
    constexpr int32_t kSw = 9, kSh = 7, kDw = 12, kDh = 10;
    RasterSurface src;
    ASSERT_EQ(raster_create(src, kSw, kSh), 1);
    // Each source pixel holds its own coordinates in red and green, so a copy that is off by one
    // column or row shows. The blue of 77 keeps all of them different from paper.
    for (int32_t y = 0; y < kSh; ++y)
        for (int32_t x = 0; x < kSw; ++x) src.row(y)[x] = raster_rgb(x, y, 77);

    struct Case { int32_t x, y, w, h, sx, sy; bool clip; };
    // The extreme cases make sums such as x + w overflow if they are taken in 32 bits. The block
    // that starts at INT32_MIN with a size of INT32_MAX ends before -1, so it misses the surface
    // altogether.
    const Case cases[] = {
        {0, 0, kSw, kSh, 0, 0, false},       // whole source
        {3, 2, 4, 3, 1, 1, false},           // inside both
        {-4, -3, 8, 8, 0, 0, false},         // hangs over the destination's top left
        {8, 7, 10, 10, 0, 0, false},         // hangs over its bottom right
        {0, 0, 20, 20, -5, -2, false},       // source position before the source
        {2, 2, 30, 30, 6, 4, false},         // reads past the source's end
        {20, 20, 5, 5, 0, 0, false},         // wholly outside the destination
        {0, 0, 5, 5, 50, 50, false},         // wholly outside the source
        {0, 0, -5, 5, 0, 0, false},          // negative width
        {0, 0, 5, 0, 0, 0, false},           // zero height
        {INT32_MAX - 2, 0, INT32_MAX, 5, 0, 0, false},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, false},
        {-1, -1, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, false},
        {0, 0, kSw, kSh, 0, 0, true},        // clip rectangle inside
        {1, 1, 30, 30, 0, 0, true},
    };
    const RasterRect clip{2, 3, 7, 8};
    for (const Case& c : cases) {
        RasterSurface dst;
        ASSERT_EQ(raster_create(dst, kDw, kDh, kPaper), 1);
        RasterDC dc;
        raster_dc_init(dc, dst);
        if (c.clip) raster_set_clip(dc, clip);
        raster_blit(dc, c.x, c.y, c.w, c.h, src, c.sx, c.sy);
        int wrong = 0;
        for (int32_t py = 0; py < kDh; ++py)
            for (int32_t px = 0; px < kDw; ++px) {
                RasterPixel want = kPaper;
                // Source position for a destination pixel, in 64 bits because the subtraction can
                // leave the 32-bit range. With the block {3, 2, 4, 3, 1, 1}, destination (6, 4)
                // reads source (4, 3). With a source start of (-5, -2), destination (4, 2) gives
                // -1 and keeps its paper.
                const int64_t qx = int64_t(px) - c.x + c.sx, qy = int64_t(py) - c.y + c.sy;
                // A negative width or height makes the end lie before the start, so no pixel is in
                // the block and nothing may be copied.
                const bool inBlock = px >= int64_t(c.x) && px < int64_t(c.x) + c.w && py >= int64_t(c.y) &&
                                     py < int64_t(c.y) + c.h;
                const bool inClip = !c.clip || (px >= clip.left && px < clip.right && py >= clip.top && py < clip.bottom);
                if (inBlock && inClip && qx >= 0 && qx < kSw && qy >= 0 && qy < kSh)
                    want = raster_get_pixel(src, int32_t(qx), int32_t(qy));
                if (raster_get_pixel(dst, px, py) != want) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << c.x << "," << c.y << " " << c.w << "x" << c.h << " from " << c.sx << "," << c.sy;
    }
}

// Source and destination are the same surface, so the order of copying matters. When moving down
// by one, writing row 2 before it has been read would put row 1 into row 3 as well. The shifts go
// down, up, right, left and along two slanted directions, so no single order suits them all.
TEST(RasterBlit, OverlappingOnOneSurface)
{
    struct Case { int32_t dx, dy; };
    for (const Case c : {Case{0, 1}, Case{0, -1}, Case{2, 0}, Case{-2, 0}, Case{1, 2}, Case{-1, -2}}) {
        RasterSurface s;
        ASSERT_EQ(raster_create(s, 6, 6), 1);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 6; ++x) s.row(y)[x] = raster_rgb(x, y, 1);
        // A full copy of the pixels as they were, since the blit overwrites part of its own
        // source.
        const RasterSurface before = s;
        RasterDC dc;
        raster_dc_init(dc, s);
        // With a shift of 2 to the right the block would cover columns 3 to 6, so its last column
        // falls off the surface of width 6 and is clipped.
        raster_blit(dc, 1 + c.dx, 1 + c.dy, 4, 4, s, 1, 1);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                const int32_t qx = x - c.dx, qy = y - c.dy;
                // A pixel whose origin lies in the 4 x 4 block must hold the old value from there,
                // and any other must still hold its own.
                const bool moved = qx >= 1 && qx < 5 && qy >= 1 && qy < 5;
                EXPECT_EQ(raster_get_pixel(s, x, y), raster_get_pixel(before, moved ? qx : x, moved ? qy : y))
                    << c.dx << "," << c.dy << " at " << x << "," << y;
            }
    }
}
