// Difference painting and paint growth: which points the difference rule paints on each side,
// by height or along the normal, in the paint or a pen, keeping or removing the colour; the
// bits a pen paints and unpaints; the growth of marks in 3D and the emphasis of a pen; the gap
// to the basic model and to its work file.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "tests/test_util.h"
#include "tests/work/offset_test_util.h"
#include "work/work_difference.h"
#include "work/work_files.h"

namespace {

// A strip of 60 x 3 points at pitch 0.004: the model a block at 10 with a pocket 1 deep over
// columns 20 to 39 and no data over columns 50 to 54. The work stands 0.02 above the model on
// columns 2-6 and at the pocket's wall (20, 21), 0.005 above on 10-12, 0.02 below at the outer
// foot of the wall (17, 18) and in the pocket (28-32); elsewhere it is the model.
float pocket_model(int32_t ix, int32_t)
{
    if (ix >= 50 && ix <= 54) return kModelNoData;
    return ix >= 20 && ix <= 39 ? 9.0f : 10.0f;
}
float pocket_work(int32_t ix, int32_t iy)
{
    if (ix >= 50 && ix <= 54) return 9.5f;
    const float m = pocket_model(ix, iy);
    if ((ix >= 2 && ix <= 6) || ix == 20 || ix == 21) return m + 0.02f;
    if (ix >= 10 && ix <= 12) return m + 0.005f;
    if (ix == 17 || ix == 18 || (ix >= 28 && ix <= 32)) return m - 0.02f;
    return m;
}

std::set<int32_t> columns(std::initializer_list<std::pair<int32_t, int32_t>> ranges)
{
    std::set<int32_t> out;
    for (const auto& r : ranges)
        for (int32_t c = r.first; c <= r.second; ++c) out.insert(c);
    return out;
}

// The paint each row starts with: pen 3 with bit 7; the mark with bit 6 and a cut side; none.
constexpr uint8_t kStartPaint[3] = {0x86, 0x51, 0x00};

}  // namespace

TEST(DifferencePainting, ExactlyTheExpectedPoints)
{
    struct Side {
        const char* name;
        int32_t area, normal;
        std::set<int32_t> painted;
    };
    const Side sides[] = {
        {"plus by height", 1, 0, columns({{2, 6}, {20, 21}})},
        {"plus along the normal: the wall's foot lies under the model grown by the margin", 1, 1, columns({{2, 6}})},
        {"minus by height", -1, 0, columns({{17, 18}, {28, 32}})},
        {"minus along the normal: next to the pocket the model shrunk by the margin dips", -1, 1,
         columns({{17, 17}, {28, 32}})},
    };
    struct Colour {
        const char* name;
        int32_t byPen, pen, recolourSame;
        std::array<uint8_t, 3> painted, unpainted;  // by row
    };
    const Colour colours[] = {
        {"paint, others lose it", 0, 1, 1, {0x87, 0x51, 0x01}, {0x86, 0x50, 0x00}},
        {"paint, KEEP SAME COLOR", 0, 1, 0, {0x87, 0x51, 0x01}, {0x86, 0x51, 0x00}},
        {"pen 3, others lose it", 1, 3, 1, {0x86, 0x17, 0x06}, {0x80, 0x51, 0x00}},
        {"pen 3, KEEP SAME COLOR", 1, 3, 0, {0x86, 0x17, 0x06}, {0x86, 0x51, 0x00}},
        {"pen 99 paints the mark", 1, 99, 1, {0x87, 0x51, 0x01}, {0x86, 0x50, 0x00}},
    };
    for (const Side& s : sides) {
        for (const Colour& c : colours) {
            SCOPED_TRACE(std::string(s.name) + ", " + c.name);
            ShapedWork w(60, 3, 0.004, pocket_work);
            w.model(pocket_model);
            for (int32_t iy = 0; iy < 3; ++iy)
                for (int32_t ix = 0; ix < 60; ++ix) w.paint_at(ix, iy) = kStartPaint[iy];
            DefineSettings d;
            d.difference_area = s.area;
            d.difference_margin = 0.01;
            d.difference_normal = s.normal;
            d.difference_by_pen = c.byPen;
            d.difference_pen = c.pen;
            d.difference_recolour_same = c.recolourSame;
            std::vector<int32_t> flags(w.grid.cellCount, 7);
            ScriptedOffsetHost host;
            OffsetRun run = w.run(host, 3);
            ASSERT_EQ(work_paint_difference(run, d, flags.data()), kDifferenceDone);
            for (int32_t iy = 0; iy < 3; ++iy)
                for (int32_t ix = 0; ix < 60; ++ix) {
                    const bool want = s.painted.count(ix) != 0;
                    const bool noData = ix >= 50 && ix <= 54;
                    const uint8_t byte = noData ? kStartPaint[iy] : want ? c.painted[size_t(iy)] : c.unpainted[size_t(iy)];
                    EXPECT_EQ(flags[size_t(iy) * 60 + size_t(ix)], want ? 1 : 0) << "point " << ix << "," << iy;
                    EXPECT_EQ(int(w.paint_at(ix, iy)), int(byte)) << "point " << ix << "," << iy;
                }
            EXPECT_EQ(w.grid.paintState, 2);
            EXPECT_EQ(w.grid.shape, 2);
            EXPECT_EQ(host.added, s.normal ? w.grid.cellCount : 0) << "the normal side offsets the model";
        }
    }
}

TEST(DifferencePainting, ThePaintBitsOfAPen)
{
    PaintPattern pen3;
    work_set_paint_pattern(pen3, 3);
    struct Case {
        uint8_t before, paintedByPen, unpaintedByPen, paintedMark, unpaintedMark;
    };
    // By pen 3: bits 1-3 become 3 and bit 6 clears, bits 0, 4, 5 and 7 stay; unpainting clears
    // only a byte whose bits 1-3 are 3 with bit 6 clear.
    const Case cases[] = {
        {0x00, 0x06, 0x00, 0x01, 0x00}, {0xFF, 0xB7, 0xFF, 0xFF, 0xFE}, {0x41, 0x07, 0x41, 0x41, 0x40},
        {0xB0, 0xB6, 0xB0, 0xB1, 0xB0}, {0x07, 0x07, 0x01, 0x07, 0x06}, {0x86, 0x86, 0x80, 0x87, 0x86},
        {0x46, 0x06, 0x46, 0x47, 0x46}, {0x0A, 0x06, 0x0A, 0x0B, 0x0A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int(c.before));
        WorkGrid g;
        uint8_t b = c.before;
        work_paint_cell(g, pen3, true, b);
        EXPECT_EQ(int(b), int(c.paintedByPen));
        EXPECT_EQ(g.paintState, 2);
        EXPECT_EQ(g.shape, 2);
        b = c.before;
        work_unpaint_cell(pen3, true, b);
        EXPECT_EQ(int(b), int(c.unpaintedByPen));
        b = c.before;
        work_paint_cell(g, pen3, false, b);
        EXPECT_EQ(int(b), int(c.paintedMark));
        b = c.before;
        work_unpaint_cell(pen3, false, b);
        EXPECT_EQ(int(b), int(c.unpaintedMark));
    }
    for (int32_t pen = 1; pen <= 7; ++pen) {
        PaintPattern p;
        work_set_paint_pattern(p, pen);
        EXPECT_EQ(p.patternByte, 2 * pen);
        EXPECT_EQ(p.patternCode, pen);
    }
    for (int32_t pen : {0, 8, 12, 50, 98, 100, -1}) EXPECT_FALSE(work_pen_valid(pen)) << pen;
    EXPECT_TRUE(work_pen_valid(99));
}

TEST(PaintGrowth, ThreeDimensionalRadiusAroundTheSources)
{
    // rho 1 at pitch 0.5 on a flat area: the eight neighbours and the points two steps away
    // along the axes; two steps diagonally (e = 2) and two and one (e = 1.25) are too far.
    const std::set<std::pair<int32_t, int32_t>> disc = {{0, 0},  {1, 0},  {-1, 0}, {0, 1},  {0, -1}, {1, 1}, {1, -1},
                                                        {-1, 1}, {-1, -1}, {2, 0}, {-2, 0}, {0, 2},  {0, -2}};
    struct Case {
        const char* name;
        float raised;  // height of point (5, 4); the area lies at 10
        int32_t pen;
        bool fromList;
        uint8_t grown;  // what a grown point of byte 0x10 becomes
    };
    const Case cases[] = {
        {"the flagged point, in the paint", 10.0f, 99, true, 0x11},
        {"the flagged point, in pen 4", 10.0f, 4, true, 0x18},
        {"a neighbour 0.9 higher lies beyond 1 in 3D", 10.9f, 99, true, 0x11},
        {"the marks of the paint, grown once: new marks are no sources", 10.0f, 99, false, 0x11},
        {"the marks of pen 4", 10.0f, 4, false, 0x18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapedWork w(9, 9, 0.5, [&](int32_t ix, int32_t iy) { return ix == 5 && iy == 4 ? c.raised : 10.0f; });
        for (uint32_t i = 0; i < w.grid.cellCount; ++i) w.grid.paint[i] = 0x10;
        std::vector<int32_t> flags(w.grid.cellCount, 0);
        flags[4 * 9 + 4] = 1;
        // The source carries its colour; a point of pen 3 with the mark is none for pen 4.
        w.paint_at(4, 4) = c.pen == 99 ? 0x11 : 0x18;
        w.paint_at(8, 8) = c.pen == 99 ? 0x10 : 0x17;
        if (c.fromList) work_grow_marks_list(w.grid, w.state, c.pen, 1.0, flags.data());
        else ASSERT_EQ(work_grow_marks(w.grid, w.state, c.pen, 1.0), 1);
        for (int32_t iy = 0; iy < 9; ++iy)
            for (int32_t ix = 0; ix < 9; ++ix) {
                if (ix == 8 && iy == 8) continue;
                const bool inside = disc.count({ix - 4, iy - 4}) != 0 && !(c.raised != 10.0f && ix == 5 && iy == 4);
                EXPECT_EQ(int(w.paint_at(ix, iy)), inside ? int(c.grown) : 0x10) << "point " << ix << "," << iy;
            }
        EXPECT_EQ(int(w.paint_at(8, 8)), c.pen == 99 ? 0x10 : 0x17);
    }
}

TEST(PaintGrowth, EmphasisKeepsWhatItDoesNotSpread)
{
    // Pen 99 spreads bit 0 only; pen 4 spreads the pen code and keeps the mark of a marked point.
    struct Case {
        int32_t pen;
        uint8_t neighbourBefore, neighbourAfter;
    };
    const Case cases[] = {{99, 0x06, 0x07}, {99, 0x00, 0x01}, {4, 0x01, 0x09}, {4, 0x4E, 0x48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pen " << c.pen << ", neighbour 0x" << std::hex << int(c.neighbourBefore));
        ShapedWork w(5, 5, 1.0, [](int32_t, int32_t) { return 3.0f; });
        w.paint_at(2, 2) = c.pen == 99 ? 0x01 : 0x08;
        w.paint_at(3, 2) = c.neighbourBefore;
        ASSERT_EQ(work_grow_marks(w.grid, w.state, c.pen, 1.0), 1);
        EXPECT_EQ(int(w.paint_at(3, 2)), int(c.neighbourAfter));
        EXPECT_EQ(int(w.paint_at(0, 0)), 0) << "beyond the radius";
    }
}

TEST(DifferenceGap, AgainstTheBasicModel)
{
    struct Case {
        const char* name;
        float work;                  // height of point (5, 5); the work elsewhere lies on the model
        std::array<float, 3> model;  // ix, iy, height of one model point that differs from 10
        int32_t shape;
        int want;
        float signedGap, gap;
        std::array<double, 3> nearPoint;
    };
    const float nd = kModelNoData;
    const Case cases[] = {
        {"0.3 above a flat model", 10.3f, {0, 0, 10}, 2, kGapDone, 0.3f, 0.3f, {5, 5, 10}},
        {"3.0 above: nothing nearer in R 3", 13.0f, {0, 0, 10}, 2, kGapDone, 3.0f, 3.0f, {5, 5, 10}},
        {"3.0 above, a model point 1 below 2 away", 13.0f, {7, 5, 12}, 2, kGapDone, 3.0f, float(std::sqrt(5.0)),
         {7, 5, 12}},
        {"3.0 above, the model crosses the height next to it", 13.0f, {6, 5, 14}, 2, kGapDone, 3.0f, 1.0f, {6, 5, 13}},
        {"3.0 below, the model crosses it next to it", 7.0f, {6, 5, 6}, 2, kGapDone, -3.0f, -1.0f, {6, 5, 7}},
        {"3.0 below, no model data next to it is no crossing", 7.0f, {6, 5, nd}, 2, kGapDone, -3.0f, -3.0f, {5, 5, 10}},
        {"a uniform block", 13.0f, {7, 5, 12}, 1, kGapDone, 3.0f, 3.0f, {5, 5, 10}},
        {"no model data under the point", 10.3f, {5, 5, nd}, 2, kGapNoModel, 0, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapedWork w(11, 11, 1.0, [&](int32_t ix, int32_t iy) { return ix == 5 && iy == 5 ? c.work : 10.0f; });
        w.grid.shape = c.shape;
        w.model([&](int32_t ix, int32_t iy) { return ix == int32_t(c.model[0]) && iy == int32_t(c.model[1]) ? c.model[2] : 10.0f; });
        GapResult g;
        ASSERT_EQ(work_gap_at_cell(w.grid, 5, 5, g), c.want);
        if (c.want != kGapDone) continue;
        EXPECT_NEAR(g.signedGap, c.signedGap, 1e-5);
        EXPECT_NEAR(g.gap, c.gap, 1e-5);
        EXPECT_EQ(g.modelPoint, (std::array<double, 3>{5, 5, 10}));
        EXPECT_EQ(g.nearPoint, c.nearPoint);
    }
    ShapedWork w(11, 11, 1.0, [](int32_t, int32_t) { return 10.0f; });
    w.model([](int32_t, int32_t) { return 10.0f; });
    GapResult g;
    for (auto p : {std::array<int32_t, 2>{-1, 0}, {0, 11}, {11, 0}, {0, -1}}) EXPECT_EQ(work_gap_at_cell(w.grid, p[0], p[1], g), kGapOutside);
}

TEST(DifferenceGap, TheReferenceFileIsReadRowByRowInOrder)
{
    // A point 1.5 above the model in row 5 at pitch 1 searches R = 2: its own row, then 3 to 7.
    struct Rows : DmfRowSource {
        std::vector<float> heights;
        int32_t nx = 0;
        std::vector<int32_t> read;
        const float* row(int32_t iy) override
        {
            read.push_back(iy);
            return heights.data() + size_t(iy) * size_t(nx);
        }
    };
    ShapedWork w(11, 11, 1.0, [](int32_t ix, int32_t iy) { return ix == 4 && iy == 5 ? 11.5f : 10.0f; });
    Rows rows;
    rows.nx = 11;
    rows.heights.assign(121, 10.0f);
    rows.heights[6 * 11 + 4] = 11.25f;
    GapResult g;
    ASSERT_EQ(work_gap_from_rows(w.grid, rows, 4, 5, g), kGapDone);
    EXPECT_EQ(rows.read, (std::vector<int32_t>{5, 3, 4, 5, 6, 7}));
    EXPECT_NEAR(g.signedGap, 1.5, 1e-6);
    EXPECT_NEAR(g.gap, std::sqrt(0.0625 + 1.0), 1e-6);
    EXPECT_EQ(g.nearPoint, (std::array<double, 3>{4, 6, 11.25}));
}

TEST(DifferenceGap, TheReferenceFileGivesTheModelsGaps)
{
    TempDir dir;
    const auto model = [](int32_t ix, int32_t iy) { return 10.0f + 0.5f * float((ix * 3 + iy * 5) % 4); };
    const auto work = [&](int32_t ix, int32_t iy) { return model(ix, iy) + float((ix + iy) % 5) - 2.0f; };
    ShapedWork file(12, 9, 1.0, model);
    DmfState state;
    ASSERT_EQ(dmf_write(file.grid, state, 1, 0, dir.file("model.dmf")), kDmfOk);
    ShapedWork block(12, 9, 1.0, [](int32_t, int32_t) { return 4.0f; });
    block.grid.shape = 1;
    ASSERT_EQ(dmf_write(block.grid, state, 1, 0, dir.file("block.dmf")), kDmfOk);
    ShapedWork narrow(11, 9, 1.0, model);
    ASSERT_EQ(dmf_write(narrow.grid, state, 1, 0, dir.file("narrow.dmf")), kDmfOk);

    ShapedWork held(12, 9, 1.0, work);
    held.model(model);
    ShapedWork alone(12, 9, 1.0, work);
    for (int32_t iy = 0; iy < 9; ++iy)
        for (int32_t ix = 0; ix < 12; ++ix) {
            SCOPED_TRACE(testing::Message() << "point " << ix << "," << iy);
            GapResult a, b;
            ASSERT_EQ(work_gap_to_dmf(held.grid, state, "", ix, iy, a), kGapDone);
            ASSERT_EQ(work_gap_to_dmf(alone.grid, state, dir.file("model.dmf"), ix, iy, b), kGapDone);
            EXPECT_EQ(a.signedGap, b.signedGap);
            EXPECT_EQ(a.gap, b.gap);
            EXPECT_EQ(a.nearPoint, b.nearPoint);
        }
    GapResult g;
    ASSERT_EQ(work_gap_to_dmf(alone.grid, state, dir.file("block.dmf"), 3, 2, g), kGapDone);
    EXPECT_FLOAT_EQ(g.signedGap, work(3, 2) - 4.0f);
    EXPECT_EQ(g.gap, g.signedGap);
    EXPECT_EQ(g.nearPoint, (std::array<double, 3>{3, 2, 4}));

    struct Case {
        const char* name;
        std::string path;
        int want;
    };
    ShapedWork moved(12, 9, 1.0, model);
    moved.grid.originX = 0.0011;
    ASSERT_EQ(dmf_write(moved.grid, state, 1, 0, dir.file("moved.dmf")), kDmfOk);
    ShapedWork fine(12, 9, 0.5, model);
    ASSERT_EQ(dmf_write(fine.grid, state, 1, 0, dir.file("fine.dmf")), kDmfOk);
    const Case cases[] = {
        {"no such file", dir.file("none.dmf"), kGapOutside},
        {"another origin", dir.file("moved.dmf"), 2},
        {"another size", dir.file("narrow.dmf"), 3},
        {"another pitch", dir.file("fine.dmf"), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(work_gap_to_dmf(alone.grid, state, c.path, 3, 2, g), c.want);
    }
    EXPECT_EQ(work_gap_to_dmf(alone.grid, state, dir.file("model.dmf"), 12, 2, g), kGapOutside);
}
