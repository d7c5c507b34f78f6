// Grid reshaping: the Z cut rule with its drop and follow options, the crop with its clamped
// rectangle and snapped origin, rotation and mirroring, the Move, the turn-over of a pressing
// load and thinning, each at every DATA_LEVEL that changes which buffers exist.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "tests/work/work_test_util.h"
#include "work/work_reshape.h"

namespace {

// A block of nx x ny points at pitch 1 from (x0, y0) with the given heights (row-major), a
// bottom at `bottom`; undo saved, as the commands do before an operation.
struct Shaped {
    TestWork w;
    Shaped(int level, int32_t nx, int32_t ny, const std::vector<float>& heights, double bottom = 0, double x0 = 0,
           double y0 = 0)
        : w(level)
    {
        // nx points at pitch 1 span nx - 1, hence the - 1 in both corners. The height of 1 merely
        // makes a valid block; the real top is set below.
        EXPECT_EQ(w.define_block({x0, y0, bottom}, {x0 + nx - 1, y0 + ny - 1, bottom + 1}, 1.0), 1);
        EXPECT_EQ(w.grid.nx, nx);
        EXPECT_EQ(w.grid.ny, ny);
        // The copy runs over the length of the vector, so the caller must pass exactly nx * ny
        // heights.
        std::copy(heights.begin(), heights.end(), w.grid.heights);
        w.grid.shape = 2;
        // The heights are written behind the grid's back, so its top and the block's upper corner
        // are brought into step by hand.
        float top = -1e30f;
        for (float h : heights) top = std::max(top, h);
        w.grid.topZ = top;
        w.grid.blockMax[2] = top;
        for (uint32_t i = 0; i < w.grid.cellCount; ++i) {
            // The paint is never 0, so a cleared point can be told from a kept one. The low four
            // bits repeat after 16 points; the line numbers from 100 on do not, and identify a
            // point exactly.
            w.grid.paint[i] = uint8_t(0x10 | (i & 0x0F));
            if (!w.grid.lines.empty()) w.grid.lines[i] = int32_t(100 + i);
        }
        // This comes last, so that the saved state already has these heights, paint and lines.
        work_save_undo(w.grid, w.nc.link());
    }
    WorkGrid& g() { return w.grid; }
};

std::vector<float> iota_heights(size_t n)
{
    // The heights start at 1, so with a bottom of 0 no point lies at the bottom, and each value
    // tells which point it came from.
    std::vector<float> h(n);
    std::iota(h.begin(), h.end(), 1.0f);
    return h;
}

}  // namespace

TEST(ZCut, LevelMinimumDropAndFollow)
{
    struct Case {
        const char* name;
        // The four values are level, minimum, drop and follow, in that order.
        ZCutParams zc;
        std::vector<float> want;
    };
    // The row 25, 20, 10, 3 and a point at the bottom, twice.
    const std::vector<float> row = {25, 20, 10, 3, 0};
    // With level 20 and minimum 5 the row 25, 20, 10, 3, 0 becomes 20, 20, 10, 5, 5. With drop, 25
    // and 20 go to the old bottom at 0 instead, and the minimum does not lift them again.
    const Case cases[] = {
        {"cut to L, raised to M", {20, 5, 0, 0}, {20, 20, 10, 5, 5}},
        {"drop: at or above L to the bottom", {20, 5, 1, 0}, {0, 0, 10, 5, 5}},
        {"follow: at the bottom to M", {20, 2, 0, 1}, {20, 20, 10, 3, 2}},
        {"follow with drop: the dropped points stay at the bottom", {20, 2, 1, 1}, {0, 0, 10, 3, 2}},
    };
    for (int level : {1, 4}) {
        for (const Case& c : cases) {
            std::vector<float> heights = row;
            heights.insert(heights.end(), row.begin(), row.end());
            Shaped s(level, 5, 2, heights);
            work_z_cut(s.g(), c.zc);
            for (size_t i = 0; i < 10; ++i) {
                EXPECT_FLOAT_EQ(s.g().heights[i], c.want[i % 5]) << c.name << " level " << level << " point " << i;
                // A point at exactly the level keeps its height, and without drop its paint too:
                // 20 cut to 20 is not a change.
                const bool changed = s.g().heights[i] != row[i % 5] || (c.zc.follow && row[i % 5] == 0) ||
                                     (c.zc.drop && row[i % 5] >= c.zc.level);
                EXPECT_EQ(s.g().paint[i] == 0, changed) << c.name << " point " << i << ": a changed point loses its paint";
                if (!s.g().lines.empty()) {
                    EXPECT_EQ(s.g().lines[i] == 0, changed) << c.name << " point " << i;
                }
            }
            // The bottom and the top become the two limits themselves, even where dropped points
            // lie below the minimum.
            EXPECT_DOUBLE_EQ(s.g().bottomZ, c.zc.minimum) << c.name;
            EXPECT_DOUBLE_EQ(s.g().baseZ, c.zc.minimum) << c.name;
            EXPECT_DOUBLE_EQ(s.g().topZ, c.zc.level) << c.name;
        }
    }
}

TEST(ZCut, PaintStateFollowsWhatWasKept)
{
    struct Case {
        const char* name;
        // In this table 1 stands for all painted, 2 for mixed and 0 for none.
        int32_t before;
        ZCutParams zc;
        int32_t want;
    };
    const Case cases[] = {
        {"nothing kept clears the state", 2, {1, 0, 0, 0}, 0},
        {"some kept: mixed stays mixed", 2, {5, 0, 0, 0}, 2},
        {"some kept: all painted becomes mixed", 1, {5, 0, 0, 0}, 2},
        {"all kept: unchanged", 1, {100, 0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        // The heights are 2 to 12 in steps of 2. A level of 1 changes all six, 5 keeps just 2 and
        // 4, and 100 changes nothing.
        Shaped s(1, 3, 2, {2, 4, 6, 8, 10, 12});
        s.g().paintState = c.before;
        work_z_cut(s.g(), c.zc);
        EXPECT_EQ(s.g().paintState, c.want) << c.name;
    }
    // A uniform block whose points no longer equal the top is shaped from then on.
    TestWork w;
    ASSERT_EQ(w.define_block({0, 0, 0}, {4, 4, 10}, 1.0), 1);
    ASSERT_EQ(w.grid.shape, 1);
    work_z_cut(w.grid, {20, 0, 0, 0});
    EXPECT_EQ(w.grid.shape, 2) << "points at 10, top at 20";
    work_z_cut(w.grid, {5, 0, 0, 0});
    // The points are now level with the top again, but a work that has become shaped does not go
    // back to a uniform block.
    EXPECT_EQ(w.grid.shape, 2);
    TestWork u;
    ASSERT_EQ(u.define_block({0, 0, 0}, {4, 4, 10}, 1.0), 1);
    work_z_cut(u.grid, {5, 0, 0, 0});
    EXPECT_EQ(u.grid.shape, 1) << "every point cut to the new top";
}

TEST(Crop, KeepsTheRectangleAndSnapsTheOrigin)
{
    // A result of 0 means refused, and the grid must then be as it was: 6 x 4 points from (10,
    // 20). The corners snap to the nearest grid point, so 12.95 becomes 13 and 14.3 becomes 14,
    // while 12 and 12.05 meet in one column, too few for a grid.
    struct Case {
        const char* name;
        double x0, y0, x1, y1;
        int rc;
        int32_t nx, ny;
        double originX, originY, maxX, maxY;
        double centreShiftX;
    };
    // 6 x 4 points at pitch 1 from (10, 20).
    const Case cases[] = {
        {"three columns off the left", 13, 20, 15, 23, 1, 3, 4, 13, 20, 15, 23, -3},
        {"corners between grid points", 12.95, 20.4, 14.3, 22.2, 1, 2, 3, 13, 20, 14, 22, -3},
        {"a rectangle reaching outside is clamped", 5, 0, 12, 100, 1, 3, 4, 10, 20, 12, 23, 0},
        {"the whole grid", 10, 20, 15, 23, 1, 6, 4, 10, 20, 15, 23, 0},
        {"a reversed rectangle", 14, 20, 12, 23, 0, 6, 4, 10, 20, 15, 23, 0},
        {"one column only", 12, 20, 12.05, 23, 0, 6, 4, 10, 20, 15, 23, 0},
        {"outside the work", 100, 100, 120, 120, 0, 6, 4, 10, 20, 15, 23, 0},
        {"not a number", std::nan(""), 20, 15, 23, 0, 6, 4, 10, 20, 15, 23, 0},
    };
    for (int level : {1, 3, 4}) {
        for (const Case& c : cases) {
            Shaped s(level, 6, 4, iota_heights(24), 0, 10, 20);
            // The display centre goes against the origin: moving the origin from 10 to 13 takes
            // the centre from 50 to 47.
            s.w.display.centreX = 50;
            const std::vector<float> before = heights_of(s.g());
            // The level lies above the highest height, 24, and the minimum is the bottom, so the Z
            // cut changes nothing here and the crop is seen alone.
            const ZCutParams zc{100, 0, 0, 0};
            ASSERT_EQ(work_crop_to_rect(s.g(), s.w.display, zc, c.x0, c.y0, c.x1, c.y1), c.rc) << c.name;
            const WorkGrid& g = s.g();
            EXPECT_EQ(g.nx, c.nx) << c.name;
            EXPECT_EQ(g.ny, c.ny) << c.name;
            EXPECT_EQ(g.cellCount, uint32_t(c.nx * c.ny)) << c.name;
            EXPECT_DOUBLE_EQ(g.originX, c.originX) << c.name;
            EXPECT_DOUBLE_EQ(g.originY, c.originY) << c.name;
            EXPECT_DOUBLE_EQ(g.maxX, c.maxX) << c.name;
            EXPECT_DOUBLE_EQ(g.maxY, c.maxY) << c.name;
            EXPECT_DOUBLE_EQ(g.blockMin[0], c.originX) << c.name;
            EXPECT_DOUBLE_EQ(s.w.display.centreX, 50 + c.centreShiftX) << c.name;
            // Every kept point is the source point of its grid position.
            const int32_t ix0 = int32_t(c.originX - 10), iy0 = int32_t(c.originY - 20);
            for (int32_t iy = 0; iy < g.ny; ++iy)
                for (int32_t ix = 0; ix < g.nx; ++ix) {
                    // The source row is 6 points long, the cropped row g.nx; mixing up the two
                    // strides would slant the picture.
                    const size_t src = size_t(iy + iy0) * 6 + size_t(ix + ix0), dst = size_t(iy) * size_t(g.nx) + size_t(ix);
                    ASSERT_FLOAT_EQ(g.heights[dst], before[src]) << c.name << " level " << level;
                    ASSERT_EQ(g.paint[dst], uint8_t(0x10 | (src & 0x0F))) << c.name;
                    if (!g.lines.empty()) {
                        ASSERT_EQ(g.lines[dst], int32_t(100 + src)) << c.name;
                    }
                }
        }
    }
}

TEST(Crop, AppliesTheZCutOnlyWhenItWouldChangeSomething)
{
    // Columns 1 to 3 of the heights 1 to 12 are kept, so 12 stays the highest. A cut that ran
    // anyway would set the top to its level, 50.
    Shaped kept(1, 4, 3, iota_heights(12));
    ASSERT_EQ(work_crop_to_rect(kept.g(), kept.w.display, {50, 0, 0, 0}, 1, 0, 3, 2), 1);
    EXPECT_DOUBLE_EQ(kept.g().topZ, 12.0) << "the highest kept point";
    EXPECT_DOUBLE_EQ(kept.g().bottomZ, 0.0);

    Shaped cut(1, 4, 3, iota_heights(12));
    // The kept points start at 2 and end at 12, so both limits take effect and the top and bottom
    // become 6 and 3.
    ASSERT_EQ(work_crop_to_rect(cut.g(), cut.w.display, {6, 3, 0, 0}, 1, 0, 3, 2), 1);
    EXPECT_DOUBLE_EQ(cut.g().topZ, 6.0);
    EXPECT_DOUBLE_EQ(cut.g().bottomZ, 3.0);
    EXPECT_FLOAT_EQ(cut.g().heights[0], 3.0f) << "2 raised to the minimum";
    EXPECT_FLOAT_EQ(cut.g().heights[8], 6.0f) << "12 cut to the level";

    // The basic model was laid out for the old grid.
    Shaped modelled(1, 4, 3, iota_heights(12));
    // The model is allocated before the crop, so the check below shows that the crop released it.
    ASSERT_EQ(work_alloc_basic_model(modelled.g()), 1);
    ASSERT_EQ(work_crop_to_rect(modelled.g(), modelled.w.display, {50, 0, 0, 0}, 1, 0, 3, 2), 1);
    EXPECT_TRUE(modelled.g().basic.empty());
}

TEST(RotateMirror, DestinationsAndCorners)
{
    // Rotations and mirrorings go about the coordinate origin, not the middle of the work. +90
    // takes (x, y) to (-y, x): the new minimum is (-3, 1), and the first row holds the old column
    // x = 1 from y = 3 down, 4 then 1.
    struct Case {
        const char* name;
        int32_t mode;
        std::vector<float> want;  // heights in the layout the command leaves after any exchange
        double originX, originY;
    };
    // 3 x 2 points from (1, 2): row 0 is 1 2 3, row 1 is 4 5 6; maxX 3, maxY 3.
    const Case cases[] = {
        {"+90", kRotatePlus90, {4, 1, 5, 2, 6, 3}, -3, 1},
        {"180", kRotate180, {6, 5, 4, 3, 2, 1}, -3, -3},
        {"-90", kRotateMinus90, {3, 6, 2, 5, 1, 4}, 2, -3},
        {"mirror X", kMirrorX, {3, 2, 1, 6, 5, 4}, -3, 2},
        {"mirror Y", kMirrorY, {4, 5, 6, 1, 2, 3}, 1, -3},
    };
    for (int level : {1, 4}) {
        for (const Case& c : cases) {
            // For the quarter turns the sides change places, so the 3 x 2 points become 2 x 3 and
            // the expected list is read with two points a row.
            Shaped s(level, 3, 2, iota_heights(6), 0, 1, 2);
            ASSERT_EQ(work_rotate_mirror(s.g(), c.mode), 1) << c.name;
            EXPECT_EQ(heights_of(s.g()), c.want) << c.name << " level " << level;
            EXPECT_DOUBLE_EQ(s.g().originX, c.originX) << c.name;
            EXPECT_DOUBLE_EQ(s.g().originY, c.originY) << c.name;
            EXPECT_DOUBLE_EQ(s.g().blockMin[0], c.originX) << c.name;
            if (!s.g().lines.empty()) {
                EXPECT_EQ(s.g().lines[0], 0) << c.name << ": the line layer is cleared";
            }
        }
    }
    // The point (0, 0) of a 3 x 2 grid lands at index 1 of the new row 0 after +90.
    Shaped s(1, 3, 2, {7, 0, 0, 0, 0, 0});
    ASSERT_EQ(work_rotate_mirror(s.g(), kRotatePlus90), 1);
    EXPECT_FLOAT_EQ(s.g().heights[1], 7.0f);
    // Unlike the lines, the paint travels: 0x10 is what the helper gave to point 0.
    EXPECT_EQ(s.g().paint[1], 0x10);
    EXPECT_EQ(work_rotate_mirror(s.g(), 6), 0) << "no such mode";
}

TEST(RotateMirror, MirrorInXOfAWorkFromZeroToHundred)
{
    TestWork w;
    ASSERT_EQ(w.define_block({0, 0, 0}, {100, 50, 10}, 1.0), 1);
    work_save_undo(w.grid, w.nc.link());
    ASSERT_EQ(work_rotate_mirror(w.grid, kMirrorX), 1);
    // The old maximum, negated, becomes the new minimum, and the old minimum of 0 the new maximum.
    // Y is not touched.
    EXPECT_DOUBLE_EQ(w.grid.originX, -100.0);
    EXPECT_DOUBLE_EQ(w.grid.maxX, 0.0);
    EXPECT_DOUBLE_EQ(w.grid.originY, 0.0);
}

TEST(Move, ByAmountsAndToAMinimum)
{
    // To a minimum, the shift in Z is measured from the bottom and not from the lowest point. With
    // z 5 the bottom goes from 0 to 5 and the heights 1 to 6 rise by 5, so the top is 11.
    struct Case {
        const char* name;
        int32_t mode;
        std::array<double, 3> values;
        double originX, originY, bottomZ, baseZ, topZ, shift;
    };
    const Case cases[] = {
        {"by amounts", kMoveByAmounts, {1, -2, 3}, 11, 18, 3, 3, 9, 3},
        {"to a minimum with z 5", kMoveToMinimum, {0, 0, 5}, 0, 0, 5, 5, 11, 5},
        {"to a minimum below", kMoveToMinimum, {-4, 7, -1}, -4, 7, -1, -1, 5, -1},
    };
    for (int level : {1, 4}) {
        for (const Case& c : cases) {
            Shaped s(level, 3, 2, iota_heights(6), 0, 10, 20);
            const std::vector<uint8_t> paint = paint_of(s.g());
            ASSERT_EQ(work_move(s.g(), c.mode, c.values), 1) << c.name;
            const WorkGrid& g = s.g();
            EXPECT_DOUBLE_EQ(g.originX, c.originX) << c.name;
            EXPECT_DOUBLE_EQ(g.originY, c.originY) << c.name;
            EXPECT_DOUBLE_EQ(g.bottomZ, c.bottomZ) << c.name;
            EXPECT_DOUBLE_EQ(g.baseZ, c.baseZ) << c.name;
            EXPECT_DOUBLE_EQ(g.topZ, c.topZ) << c.name;
            EXPECT_DOUBLE_EQ(g.blockMax[2], c.topZ) << c.name;
            // The size stays 2 x 1 at pitch 1, so the upper corners must move with the origin.
            EXPECT_DOUBLE_EQ(g.maxX, c.originX + 2) << c.name;
            EXPECT_DOUBLE_EQ(g.maxY, c.originY + 1) << c.name;
            for (uint32_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(g.heights[i], float(i + 1 + c.shift)) << c.name;
            EXPECT_EQ(paint_of(g), paint) << c.name << ": paint stays";
        }
    }
    Shaped s(1, 3, 2, iota_heights(6));
    // Mode 3 is not one of the moves and is answered with 0.
    EXPECT_EQ(work_move(s.g(), 3, {1, 1, 1}), 0);
}

TEST(TurnOver, FlipsMirrorsAndRecomputesTheTop)
{
    // A new height is c minus the old one, so the old highest point ends at 10 above the bottom.
    // For the heights 1 to 6, c is 16: the row 1, 2, 3 becomes 15, 14, 13 and is then mirrored to
    // 13, 14, 15.
    struct Case {
        const char* name;
        int32_t axis;
        uint8_t mask;
        std::vector<float> heights;
        std::vector<float> want;
    };
    // 3 x 2 from a bottom of 0; the highest point T gives c = 10 + 0 + T.
    const Case cases[] = {
        {"flat 30", 1, 0, {30, 30, 30, 30, 30, 30}, {10, 10, 10, 10, 10, 10}},
        {"mirror X", 1, 0xFF, {1, 2, 3, 4, 5, 6}, {13, 14, 15, 10, 11, 12}},
        {"mirror Y", 2, 0xFF, {1, 2, 3, 4, 5, 6}, {12, 11, 10, 15, 14, 13}},
    };
    for (int level : {1, 2, 3, 4}) {
        for (const Case& c : cases) {
            Shaped s(level, 3, 2, c.heights);
            work_turn_over(s.g(), c.axis, c.mask);
            EXPECT_EQ(heights_of(s.g()), c.want) << c.name << " level " << level;
            // The new top belongs to the old lowest point, for example 16 - 1 = 15, so the old
            // value cannot be kept.
            const float top = *std::max_element(c.want.begin(), c.want.end());
            EXPECT_DOUBLE_EQ(s.g().topZ, top) << c.name << ": the turned work's top";
            EXPECT_DOUBLE_EQ(s.g().bottomZ, 0.0) << c.name;
            if (!s.g().lines.empty()) {
                EXPECT_EQ(s.g().lines[0], 0) << c.name;
            }
            if (!s.g().heightsB.empty()) {
                // The current heights may be either of the two buffers, so the other one is found
                // by comparing pointers. It must hold the turned work too, or a swap of the pairs
                // would bring back the side before the turn.
                const float* other = s.g().heights == s.g().heightsA.data() ? s.g().heightsB.data() : s.g().heightsA.data();
                EXPECT_EQ(std::vector<float>(other, other + 6), c.want) << c.name << ": both pairs hold it";
            }
        }
    }
    // The kept paint bits travel with their points.
    struct Mask {
        int32_t mark, pen, side;
        uint8_t want;
    };
    // Each option keeps its own bits, the mark 0x01, the pen 0x0E and the side 0xF0, and options
    // together are combined, up to 0xFF.
    const Mask masks[] = {{0, 0, 0, 0x00}, {1, 0, 0, 0x01}, {0, 1, 0, 0x0E}, {0, 0, 1, 0xF0}, {1, 1, 1, 0xFF}};
    for (const Mask& m : masks) {
        ASSERT_EQ(work_turn_keep_mask(m.mark, m.pen, m.side), m.want);
        Shaped s(1, 3, 2, iota_heights(6));
        // The bytes run from 0xA0 to 0xD7 and vary in the bits of all three options, so a wrong
        // mask shows.
        for (uint32_t i = 0; i < 6; ++i) s.g().paint[i] = uint8_t(0xA0 + 0x0B * i);
        work_turn_over(s.g(), 1, m.want);
        for (uint32_t iy = 0; iy < 2; ++iy)
            for (uint32_t ix = 0; ix < 3; ++ix) {
                // Axis 1 reverses the columns within a row and leaves the rows in place.
                const uint32_t from = iy * 3 + (2 - ix);
                EXPECT_EQ(s.g().paint[iy * 3 + ix], uint8_t((0xA0 + 0x0B * from) & m.want)) << int(m.want);
            }
    }
}

TEST(Thin, KeepsEveryKthPoint)
{
    struct Case {
        const char* name;
        ThinParams thin;
        int32_t nx;
        float last;  // the height of the last kept point of the row (height = old index)
    };
    // Of the indices 0 to 100, k = 3 keeps 0 to 99, 34 points; adding the end appends index 100 as
    // a 35th. With k = 4 index 100 is kept anyway, and must not appear twice among the 26.
    const Case cases[] = {
        {"end cut", {3, 0, 0}, 34, 99},
        {"end added", {3, 1, 0}, 35, 100},
        {"exact fit, added", {4, 1, 0}, 26, 100},
        {"by 2", {2, 0, 0}, 51, 100},
    };
    for (int level : {1, 2, 3, 4}) {
        for (const Case& c : cases) {
            std::vector<float> heights(202);
            // Both rows hold the old column index as the height, so a kept point names the column
            // it came from.
            for (size_t i = 0; i < 202; ++i) heights[i] = float(i % 101);
            Shaped s(level, 101, 2, heights, 0, 5, 0);
            ASSERT_EQ(work_thin_grid(s.g(), c.thin), 1) << c.name;
            const WorkGrid& g = s.g();
            EXPECT_EQ(g.nx, c.nx) << c.name;
            // The second row lay one pitch up, short of k: it is kept as the last row, a grid
            // has two rows at least.
            ASSERT_EQ(g.ny, 2) << c.name;
            for (int32_t ix = 0; ix + 1 < c.nx; ++ix)
                EXPECT_FLOAT_EQ(g.heights[size_t(c.nx + ix)], float(ix * c.thin.count)) << c.name << ", second row";
            EXPECT_DOUBLE_EQ(g.maxY, c.thin.count) << c.name;
            EXPECT_DOUBLE_EQ(g.pitch, c.thin.count) << c.name;
            // The thinned grid stays regular. With the end added the last column therefore lies at
            // 5 + 34 * 3 = 107 and carries the height of old index 100.
            EXPECT_DOUBLE_EQ(g.maxX, 5 + (c.nx - 1) * double(c.thin.count)) << c.name;
            EXPECT_FLOAT_EQ(g.heights[size_t(c.nx - 1)], c.last) << c.name << " level " << level;
            // The last column is left out of the loop, as an added end does not follow the
            // multiples of k.
            for (int32_t ix = 0; ix + 1 < c.nx; ++ix) EXPECT_FLOAT_EQ(g.heights[size_t(ix)], float(ix * c.thin.count)) << c.name;
            if (!g.lines.empty()) {
                EXPECT_EQ(g.lines[size_t(c.nx - 1)], int32_t(100 + c.last)) << c.name;
            }
        }
    }
    Shaped s(1, 3, 2, iota_heights(6));
    // Keeping every single point is no thinning: the call returns 0 and the grid keeps its 3
    // columns.
    EXPECT_EQ(work_thin_grid(s.g(), {1, 0, 0}), 0);
    EXPECT_EQ(s.g().nx, 3);
}
