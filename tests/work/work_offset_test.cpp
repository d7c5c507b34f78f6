// The grid offset: the bands of the workers, the kernel's cases, a boss offset along the normal,
// sideways and in Z against the rolling ball's values, painted-only and soft offsets, undo, the
// same layers for every worker count (run under ThreadSanitizer too), the skip of neighbours
// that cannot win, points without data, the stop, and the tables that do not fit the memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "tests/work/offset_test_util.h"

namespace {

// The comparison is by bits, so a last-bit difference fails, and so would 0.0 against -0.0, which
// compare equal as floats.
bool same_bytes(const std::vector<float>& a, const std::vector<float>& b)
{
    // The sizes are compared first, so memcmp never reads past the shorter vector.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// A boss of height 5 over rows and columns 15 to 25 of a 41 x 41 plate at 0, pitch 0.25.
constexpr int32_t kBossLo = 15, kBossHi = 25;
// A quarter is exact in binary: 3 steps are exactly 0.75 and 4 steps exactly 1. The tests at the
// rim of the ball, s <= r, therefore do not hang on rounding.
constexpr double kBossPitch = 0.25;
constexpr float kBossTop = 5.0f;
// Both ends count, so the boss is 11 x 11 points with its centre at (20, 20).
bool on_boss(int32_t ix, int32_t iy) { return ix >= kBossLo && ix <= kBossHi && iy >= kBossLo && iy <= kBossHi; }
float boss(int32_t ix, int32_t iy) { return on_boss(ix, iy) ? kBossTop : 0.0f; }
float level10(int32_t, int32_t) { return 10.0f; }

// Distance from a plate point to the boss's top, and from a boss point to the nearest plate point.
double to_boss(int32_t ix, int32_t iy)
{
    // The distance along one axis is 0 within the boss's span and the steps to its nearer side
    // outside it. Point (12, 11) is 3 columns and 4 rows away: 0.75 and 1.0, together 1.25.
    const double dx = std::max({0, kBossLo - ix, ix - kBossHi}) * kBossPitch;
    const double dy = std::max({0, kBossLo - iy, iy - kBossHi}) * kBossPitch;
    return std::hypot(dx, dy);
}
// Valid for points on the boss, where the nearest plate point lies straight across the nearest
// side, in row or column 14 or 26. The rim point (15, 20) gives 1 step, 0.25, and the centre gives
// 6 steps, 1.5.
double to_plate(int32_t ix, int32_t iy)
{
    return std::min({ix - (kBossLo - 1), (kBossHi + 1) - ix, iy - (kBossLo - 1), (kBossHi + 1) - iy}) * kBossPitch;
}

// The ball of radius |d| rolled over the boss, from above (d > 0) or below: tops and the plate
// move by d, and within d of the boss's edge the ball's quarter circles.
double rolled_ball(int32_t ix, int32_t iy, double d)
{
    // The radius is the size of d; its sign selects the side the ball rolls on.
    const double r = std::fabs(d);
    if (d > 0) {
        if (on_boss(ix, iy)) return kBossTop + d;
        const double s = to_boss(ix, iy);
        // With d = 1 a plate point 0.75 from the boss gets 5 + sqrt(1 - 0.5625) = 5.661, and one
        // exactly 1 away gets 5. One step further the ball rests on the plate alone and the height
        // is d.
        return s <= r ? kBossTop + std::sqrt(r * r - s * s) : d;
    }
    if (!on_boss(ix, iy)) return d;
    const double s = to_plate(ix, iy);
    // The mirror image of the raised case: a boss point near the rim is held down by the plate at
    // 0. With d = -1 the rim point, 0.25 from the plate, falls to -sqrt(1 - 0.0625) = -0.968, and
    // the centre, 1.5 away, falls to 4.
    return s <= r ? -std::sqrt(r * r - s * s) : kBossTop + d;
}

// The disc pushed sideways: the flanks move by |d|, nothing rises above the boss or sinks below
// the plate.
double pushed_disc(int32_t ix, int32_t iy, double d)
{
    // Plate points up to and including the distance d take the full height of the boss, with no
    // rounding at the edge.
    if (d > 0) return on_boss(ix, iy) || to_boss(ix, iy) <= d ? kBossTop : 0.0;
    // With d = -0.75 the boss loses the three outer rings at 0.25, 0.5 and 0.75 from the plate,
    // which leaves 5 x 5 points.
    return !on_boss(ix, iy) || to_plate(ix, iy) <= -d ? 0.0 : kBossTop;
}

// A surface of random heights between 2 and 4 with a patch without data.
float random_surface(int32_t ix, int32_t iy)
{
    // The patch is columns 30 to 35 of rows 10 to 13; the thread test looks at points inside it
    // and next to it.
    if (ix >= 30 && ix < 36 && iy >= 10 && iy < 14) return kModelNoData;
    // The generator is seeded from the point itself, so a height depends on neither the order nor
    // the number of calls. Works built from this function are therefore equal, which the
    // comparisons between worker counts need.
    std::mt19937 rng(uint32_t(ix * 7919 + iy * 104729));
    return std::uniform_real_distribution<float>(2.0f, 4.0f)(rng);
}

}  // namespace

TEST(OffsetBands, RowsOfEachWorker)
{
    // Band b runs from b * ny / threads to (b + 1) * ny / threads in whole numbers: 10 rows on 4
    // threads split at 2, 5 and 7. More threads than rows leave an empty band, as 3 rows on 4 do,
    // and 0 threads still give one band. The last band is the one with ownThread 0.
    struct Case {
        int32_t ny, threads;
        std::vector<std::array<int32_t, 3>> want;  // first, end, ownThread
    };
    const Case cases[] = {
        {10, 4, {{0, 2, 1}, {2, 5, 1}, {5, 7, 1}, {7, 10, 0}}},
        {10, 1, {{0, 10, 0}}},
        {10, 0, {{0, 10, 0}}},
        {3, 4, {{0, 0, 1}, {0, 1, 1}, {1, 2, 1}, {2, 3, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ny " << c.ny << ", threads " << c.threads);
        std::vector<RowSlice> bands;
        work_offset_bands(c.ny, c.threads, bands);
        ASSERT_EQ(bands.size(), c.want.size());
        for (size_t b = 0; b < bands.size(); ++b) {
            EXPECT_EQ(bands[b].first, c.want[b][0]) << "band " << b;
            EXPECT_EQ(bands[b].end, c.want[b][1]) << "band " << b;
            EXPECT_EQ(bands[b].ownThread, c.want[b][2]) << "band " << b;
        }
    }
}

TEST(GridOffset, KernelCases)
{
    struct Case {
        const char* name;
        double pitch;
        float r;
        int32_t direction;
        std::function<float(int32_t, int32_t)> surface;
        std::vector<std::array<float, 3>> want;  // ix, iy, height
    };
    // The spike stands in the middle of 7 x 7 points, three away from each edge, so a reach of 1
    // leaves the corners to show the flat area.
    const auto flat = [](int32_t, int32_t) { return 10.0f; };
    const auto spike = [](int32_t ix, int32_t iy) { return ix == 3 && iy == 3 ? 20.0f : 10.0f; };
    // A height is the best of the source points in reach plus the ball's height at their distance.
    // With r 1 at pitch 1 a direct neighbour adds sqrt(1 - 1) = 0, so the spike lends it 20, while
    // a diagonal one at 1.414 is out of reach and stays at 11. Lowered, the lowest candidate wins:
    // the spike has 20 - 1 = 19 of its own, but 10 - 0 from a neighbour.
    const Case cases[] = {
        {"r 0.4 at pitch 1 along the normal: R is 0, every point rises by 0.4", 1.0, 0.4f, kOffsetDirNormal, spike,
         {{0, 0, 10.4f}, {3, 3, 20.4f}, {3, 4, 10.4f}, {6, 6, 10.4f}}},
        {"r 0.4 at pitch 1 sideways: nothing moves", 1.0, 0.4f, kOffsetDirHorizontal, spike,
         {{0, 0, 10.0f}, {3, 3, 20.0f}, {3, 4, 10.0f}}},
        {"a flat area at 10 offset by 1", 1.0, 1.0f, kOffsetDirNormal, flat, {{0, 0, 11.0f}, {3, 3, 11.0f}}},
        {"a spike of 20 on it: 21 there, 20 at its four neighbours", 1.0, 1.0f, kOffsetDirNormal, spike,
         {{3, 3, 21.0f}, {2, 3, 20.0f}, {4, 3, 20.0f}, {3, 2, 20.0f}, {3, 4, 20.0f}, {2, 2, 11.0f}, {0, 0, 11.0f}}},
        {"the spike pushed sideways by 1", 1.0, 1.0f, kOffsetDirHorizontal, spike,
         {{3, 3, 20.0f}, {2, 3, 20.0f}, {3, 4, 20.0f}, {2, 2, 10.0f}}},
        {"the spike lowered by 1 sinks into the plane", 1.0, -1.0f, kOffsetDirNormal, spike,
         {{3, 3, 10.0f}, {2, 3, 9.0f}, {0, 0, 9.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapedWork w(7, 7, c.pitch, c.surface);
        // A grid of another size would put the spike and the corners at other indices, so the case
        // ends here.
        ASSERT_EQ(w.grid.nx, 7);
        w.state.offset_direction = c.direction;
        ScriptedOffsetHost host;
        OffsetRun run = w.run(host);
        ASSERT_EQ(work_offset_whole(run, c.r), kOffsetDone);
        // The indices are stored as floats beside the height; such small whole numbers convert
        // back exactly.
        for (const auto& p : c.want)
            EXPECT_FLOAT_EQ(w.at(int32_t(p[0]), int32_t(p[1])), p[2]) << "point " << p[0] << "," << p[1];
    }
}

TEST(GridOffset, BossAgainstTheRolledBallAndThePushedDisc)
{
    struct Case {
        const char* name;
        int32_t direction;
        float d;
        // The model that gives the expected height: a function of the point and the signed
        // distance, computed without the kernel under test.
        double (*want)(int32_t, int32_t, double);
    };
    const Case cases[] = {
        {"normal +1", kOffsetDirNormal, 1.0f, rolled_ball},
        {"normal -1", kOffsetDirNormal, -1.0f, rolled_ball},
        {"normal +0.5", kOffsetDirNormal, 0.5f, rolled_ball},
        {"horizontal +1", kOffsetDirHorizontal, 1.0f, pushed_disc},
        {"horizontal -0.75", kOffsetDirHorizontal, -0.75f, pushed_disc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapedWork w(41, 41, kBossPitch, boss);
        w.state.offset_direction = c.direction;
        ScriptedOffsetHost host;
        OffsetRun run = w.run(host, 3);
        ASSERT_EQ(work_offset_whole(run, c.d), kOffsetDone);
        // The wrong points are all counted, but only the first five are printed. The increment
        // stands after the &&, so a correct point does not use up one of the five.
        int wrong = 0;
        double top = -1e30;
        for (int32_t iy = 0; iy < 41; ++iy)
            for (int32_t ix = 0; ix < 41; ++ix) {
                const double want = c.want(ix, iy, c.d);
                // The top is taken from the expected heights, so grid.topZ is checked against the
                // model and not against the grid's own points.
                top = std::max(top, want);
                if (std::fabs(w.at(ix, iy) - want) > 1e-5 && ++wrong <= 5)
                    ADD_FAILURE() << "point " << ix << "," << iy << ": " << w.at(ix, iy) << ", want " << want;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_NEAR(w.grid.topZ, top, 1e-5);
        // Lowering the work lowers its underside with it.
        EXPECT_DOUBLE_EQ(w.grid.bottomZ, c.d < 0 && c.direction == kOffsetDirNormal ? double(c.d) : 0.0);
        // The base has to follow the bottom: both are -1 after the offset by -1 along the normal,
        // and both stay 0 when the work rises or is pushed sideways.
        EXPECT_EQ(w.grid.baseZ, w.grid.bottomZ);
        EXPECT_EQ(host.added, w.grid.cellCount) << "every point counted once";
    }
}

TEST(GridOffset, ZMovesEveryPoint)
{
    struct Case {
        const char* name;
        float r;
        bool shaped;
        // The bottom goes down only as far as the lowest point needs. The block from 0 to 10
        // lowered by 12 has its points at -2 and its bottom there too, not at -12; raising the
        // boss by 2 leaves the bottom at 0.
        double top, bottom;
    };
    const Case cases[] = {
        {"the boss raised by 2", 2.0f, true, 7.0, 0.0},
        {"the boss lowered by 1", -1.0f, true, 4.0, -1.0},
        {"a block from 0 to 10 lowered by 12", -12.0f, false, -2.0, -2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapedWork w(41, 41, kBossPitch, c.shaped ? boss : level10);
        if (!c.shaped) w.grid.shape = 1;
        // The heights are copied before the offset, because it changes the grid in place.
        const std::vector<float> before = heights_of(w.grid);
        w.paint_at(3, 3) = 0x11;
        work_save_undo(w.grid, w.nc.link());
        work_offset_z(w.grid, c.r);
        for (uint32_t i = 0; i < w.grid.cellCount; ++i) ASSERT_FLOAT_EQ(w.grid.heights[i], before[i] + c.r) << i;
        // A moved point loses its paint, and an offset in Z moves each point.
        EXPECT_EQ(w.paint_at(3, 3), 0);
        EXPECT_DOUBLE_EQ(w.grid.topZ, c.top);
        EXPECT_DOUBLE_EQ(w.grid.bottomZ, c.bottom);
        EXPECT_DOUBLE_EQ(w.grid.baseZ, c.bottom);
    }
}

TEST(GridOffset, PaintedOnlyAndSoftBoundary)
{
    // A row at 10, pitch 1; points 3 and 4 painted. r 1.5 reaches one point on each side with
    // 1.5 * sqrt(1 - 1 / 2.25) = 1.118.
    const float side = float(1.5 * std::sqrt(1.0 - 1.0 / 2.25));
    struct Case {
        const char* name;
        // For the Z case the direction is set but the Z function is called directly, chosen by
        // zOnly.
        int32_t direction;
        bool soft, zOnly;
        std::array<float, 8> want;
    };
    const Case cases[] = {
        {"painted only: unpainted points never change", kOffsetDirNormal, false, false,
         {10, 10, 10, 11.5f, 11.5f, 10, 10, 10}},
        {"soft: the neighbours rise, and push nothing further", kOffsetDirNormal, true, false,
         {10, 10, 10 + side, 11.5f, 11.5f, 10 + side, 10, 10}},
        {"sideways and painted only: nothing rises", kOffsetDirHorizontal, false, false, {10, 10, 10, 10, 10, 10, 10, 10}},
        {"in Z, painted only", kOffsetDirZ, false, true, {10, 10, 10, 11.5f, 11.5f, 10, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The three rows are alike and the middle one is checked. Its diagonal neighbours are at
        // 1.414, within r 1.5, but add only 1.5 * sqrt(1 - 2 / 2.25) = 0.5 and so lose to the
        // 1.118 from the side.
        ShapedWork w(8, 3, 1.0, [](int32_t, int32_t) { return 10.0f; });
        w.state.offset_direction = c.direction;
        for (int32_t iy = 0; iy < 3; ++iy) {
            // The bit 0x80 beside the mark shows that the whole paint byte is cleared or kept, not
            // the mark alone.
            w.paint_at(3, iy) = PaintBits::mark | 0x80;
            w.paint_at(4, iy) = PaintBits::mark;
            w.grid.lines[size_t(iy) * 8 + 3] = 7;
            // Point 2 is unpainted but has a line, so the soft case can show that a neighbour
            // which rises loses its line as well.
            w.grid.lines[size_t(iy) * 8 + 2] = 8;
        }
        work_save_undo(w.grid, w.nc.link());
        ScriptedOffsetHost host;
        OffsetRun run = w.run(host);
        if (c.zOnly) work_offset_z_marked(w.grid, 1.5f);
        else ASSERT_EQ(c.soft ? work_offset_marked_soft(run, 1.5f) : work_offset_marked(run, 1.5f), kOffsetDone);
        for (int32_t ix = 0; ix < 8; ++ix) EXPECT_FLOAT_EQ(w.at(ix, 1), c.want[size_t(ix)]) << "point " << ix;
        // A point that moved lost its paint and line; one that did not kept them.
        const bool moved = c.want[3] != 10;
        EXPECT_EQ(w.paint_at(3, 1), moved ? 0 : PaintBits::mark | 0x80);
        EXPECT_EQ(w.grid.lines[8 + 3], moved ? 0 : 7);
        EXPECT_EQ(w.grid.lines[8 + 2], c.want[2] != 10 ? 0 : 8);
        if (moved) {
            EXPECT_FLOAT_EQ(w.grid.topZ, 11.5f);
        }
    }
}

TEST(GridOffset, UndoGivesBackTheWorkAndASecondOffsetStartsFromTheFirst)
{
    for (int level : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "DATA_LEVEL " << level);
        ShapedWork w(41, 41, kBossPitch, boss, level);
        w.paint_at(20, 20) = 0x13;
        work_save_undo(w.grid, w.nc.link());
        const WorkSnapshot before(w.grid);
        ScriptedOffsetHost host;
        OffsetRun run = w.run(host, 2);
        ASSERT_EQ(work_offset_whole(run, 1.0f), kOffsetDone);
        EXPECT_EQ(w.paint_at(20, 20), 0);
        const std::vector<float> once = heights_of(w.grid);
        // The undo swaps the two states, so the offset result is not lost: this call brings the
        // original back, and the second one below returns to the result.
        work_swap_undo(w.grid, w.display, w.nc.link());
        EXPECT_EQ(heights_of(w.grid), before.heightValues);
        EXPECT_EQ(paint_of(w.grid), before.paintValues);
        EXPECT_DOUBLE_EQ(w.grid.topZ, before.topZ);

        // Offset by 1 twice: as by the first result offset again, not from the original.
        work_swap_undo(w.grid, w.display, w.nc.link());
        ASSERT_TRUE(same_bytes(heights_of(w.grid), once));
        // Saved again, so that the result of the first offset is the state the second one starts
        // from.
        work_save_undo(w.grid, w.nc.link());
        ASSERT_EQ(work_offset_whole(run, 1.0f), kOffsetDone);
        // The reference is a new work built with the first result as its surface and offset once.
        // Equal bytes show that nothing of the original leaks into the second offset.
        ShapedWork ref(41, 41, kBossPitch, [&](int32_t ix, int32_t iy) { return once[size_t(iy) * 41 + size_t(ix)]; });
        OffsetRun refRun = ref.run(host);
        ASSERT_EQ(work_offset_whole(refRun, 1.0f), kOffsetDone);
        EXPECT_TRUE(same_bytes(heights_of(w.grid), heights_of(ref.grid)));
        // 5 + 1 + 1 = 7 at the centre; a second offset that started from the original would give
        // 6.
        EXPECT_FLOAT_EQ(w.at(20, 20), kBossTop + 2.0f);
    }
}

TEST(GridOffset, WithoutTheUndoPairTheSourceIsACopy)
{
    for (int32_t direction : {kOffsetDirNormal, kOffsetDirHorizontal}) {
        for (bool painted : {false, true}) {
            SCOPED_TRACE(testing::Message() << "direction " << direction << (painted ? ", painted" : ""));
            std::vector<float> results[2];
            for (int level : {1, 3}) {
                ShapedWork w(41, 41, kBossPitch, boss, level);
                // The painted stretch of row 20 covers the boss and plate on both sides of it, so
                // both directions find painted points that move.
                for (int32_t ix = 10; ix < 30; ++ix) w.paint_at(ix, 20) = PaintBits::mark;
                work_save_undo(w.grid, w.nc.link());
                w.state.offset_direction = direction;
                ScriptedOffsetHost host;
                OffsetRun run = w.run(host, 4);
                ASSERT_EQ(painted ? work_offset_marked(run, 0.75f) : work_offset_whole(run, 0.75f), kOffsetDone);
                results[level == 1 ? 0 : 1] = heights_of(w.grid);
                // Along the normal the boss's top moves; sideways the plate at its foot rises.
                const int32_t moved = direction == kOffsetDirNormal ? 20 : 14;
                if (painted) {
                    EXPECT_EQ(w.paint_at(moved, 20), 0) << "moved, so no longer painted";
                }
                if (painted && direction == kOffsetDirHorizontal) {
                    // Point 11 is 4 steps from the boss, 1.0, beyond the 0.75 of the push. Point
                    // 14 is one step away and rises.
                    EXPECT_EQ(w.paint_at(11, 20), PaintBits::mark) << "not moved";
                }
                if (painted) {
                    EXPECT_FLOAT_EQ(w.at(20, 21), kBossTop) << "not painted, so not moved";
                }
            }
            // The two levels must agree to the bit, wherever the offset reads its source heights
            // from.
            EXPECT_TRUE(same_bytes(results[0], results[1]));
        }
    }
}

// The layers of an offset on MULTI THREAD 0, 1, 2, 3, 8 and 16 bands, bit for bit; they are
// also run under ThreadSanitizer.
TEST(OffsetThreads, LayersAreIdenticalForEveryWorkerCount)
{
    struct Case {
        int32_t direction;
        float r;
    };
    const Case cases[] = {{kOffsetDirNormal, 0.35f}, {kOffsetDirNormal, -0.35f}, {kOffsetDirHorizontal, 0.25f},
                          {kOffsetDirHorizontal, -0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << ", r " << c.r);
        std::vector<float> reference;
        for (int32_t threads : {0, 1, 2, 3, 8, 16}) {
            SCOPED_TRACE(testing::Message() << threads << " bands");
            // 53 rows divide evenly by none of the counts above 1. On 16 bands each has 3 or 4
            // rows, and r 0.35 at pitch 0.1 reaches 3 rows, so points depend on heights that lie
            // in other bands.
            ShapedWork w(67, 53, 0.1, random_surface);
            w.state.offset_direction = c.direction;
            work_alloc_row_slices(w.state, 2);
            ScriptedOffsetHost host;
            OffsetRun run = w.run(host, threads);
            ASSERT_EQ(work_offset_whole(run, c.r), kOffsetDone);
            // The points without data are counted as well, so the progress reaches the full number
            // of cells.
            EXPECT_EQ(host.added, w.grid.cellCount);
            if (reference.empty()) reference = heights_of(w.grid);
            else EXPECT_TRUE(same_bytes(heights_of(w.grid), reference));
            // Without data a point stays so; its neighbours are not pulled down to it.
            EXPECT_TRUE(work_no_data(w.at(32, 12)));
            // The heights start at 2, so the deepest an offset by -0.35 can bring a point is 1.65.
            // A result below 1 would mean that the patch took part as a height.
            EXPECT_GT(w.at(29, 12), 1.0f);
            EXPECT_GT(w.at(32, 14), 1.0f);
        }
    }
}

TEST(GridOffset, SkippingNeighboursThatCannotWinChangesNoResult)
{
    // 0.05 is less than the pitch of 0.1, so no neighbour is in reach and each point moves by r
    // alone.
    for (float r : {0.35f, -0.35f, 0.05f}) {
        SCOPED_TRACE(testing::Message() << "r " << r);
        ShapedWork w(67, 53, 0.1, random_surface);
        const std::vector<float> src = heights_of(w.grid);
        // Every neighbour of the footprint looked at, with the kernel's own tables.
        OffsetKernel k;
        ASSERT_EQ(work_offset_build_kernel(k, w.grid, r, kOffsetDirNormal), kOffsetDone);
        // Starting from the source leaves the points without data as they are, since the loop
        // skips them.
        std::vector<float> want = src;
        const int32_t nx = 67, ny = 53;
        for (int32_t i = 0; i < ny; ++i)
            for (int32_t j = 0; j < nx; ++j) {
                const float f = src[size_t(i * nx + j)];
                if (work_no_data(f)) continue;
                float best = f + r;
                for (int32_t t = -k.R; t <= k.R; ++t) {
                    const int32_t row = i + t;
                    // The reach is the half width of the footprint in columns at that row
                    // distance; a negative one means that the row is not touched.
                    if (row < 0 || row >= ny || k.reach[size_t(std::abs(t))] < 0) continue;
                    const int32_t reach = k.reach[size_t(std::abs(t))];
                    for (int32_t d = -reach; d <= reach; ++d) {
                        const int32_t col = j + d;
                        if (col < 0 || col >= nx) continue;
                        const float s = src[size_t(row * nx + col)];
                        if (work_no_data(s)) continue;
                        // The profile is one quarter of the footprint, R + 1 values a row, and is
                        // read by absolute distances because the ball is symmetric. The sum is
                        // done in float from the kernel's own values, so the bytes can be compared
                        // at the end.
                        const float v = s + k.profile[size_t(std::abs(t)) * size_t(k.R + 1) + size_t(std::abs(d))];
                        // A raised surface keeps the highest candidate, a lowered one the lowest.
                        best = r > 0 ? std::max(best, v) : std::min(best, v);
                    }
                }
                want[size_t(i * nx + j)] = best;
            }
        ScriptedOffsetHost host;
        OffsetRun run = w.run(host, 0);
        ASSERT_EQ(work_offset_whole(run, r), kOffsetDone);
        EXPECT_TRUE(same_bytes(heights_of(w.grid), want));
    }
}

TEST(GridOffset, TheStopPutsTheWorkBack)
{
    struct Case {
        const char* name;
        int32_t threads;
        bool painted;
    };
    const Case cases[] = {
        {"8 workers, stopped at the third poll", 8, false},
        {"the calling thread alone", 0, false},
        {"a painted offset", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapedWork w(120, 200, 0.1, random_surface);
        for (int32_t ix = 0; ix < 120; ++ix) w.paint_at(ix, 50) = PaintBits::mark | 0x20;
        work_save_undo(w.grid, w.nc.link());
        // The snapshot comes after the undo is saved, so it is compared with the state the offset
        // found.
        const WorkSnapshot before(w.grid);
        ScriptedOffsetHost host;
        host.stopAt = 3;
        OffsetRun run = w.run(host, c.threads);
        EXPECT_EQ(c.painted ? work_offset_marked_soft(run, 0.5f) : work_offset_whole(run, 0.5f), kOffsetCancelled);
        EXPECT_TRUE(WorkSnapshot(w.grid) == before) << "the work as it was";
        // Once the host has said stop it is not asked again, with 8 workers as with none.
        EXPECT_EQ(host.polls, 3);
    }
}

TEST(GridOffset, TablesBeyondTheMemoryAreRefused)
{
    // r 50 at pitch 0.01: R 5000, a profile of 25 million floats.
    ShapedWork w(20, 20, 0.01, random_surface);
    // The limit leaves 1 MiB above what the work uses now, while the profile alone would need
    // about 100 MB. The grid's own 20 x 20 points are no reason to accept it.
    w.grid.config.memoryLimit = work_memory_bytes(w.grid) + (1u << 20);
    work_save_undo(w.grid, w.nc.link());
    const WorkSnapshot before(w.grid);
    for (bool painted : {false, true}) {
        SCOPED_TRACE(painted ? "painted" : "whole");
        ScriptedOffsetHost host;
        OffsetRun run = w.run(host, 4);
        EXPECT_EQ(painted ? work_offset_marked(run, 50.0f) : work_offset_whole(run, 50.0f), kOffsetNoMemory);
        EXPECT_TRUE(WorkSnapshot(w.grid) == before);
    }
    OffsetKernel k;
    // 1e30 / 0.01 is 1e32, far beyond an int32_t, and NaN has no integer value at all. Both have
    // to be refused before such a quotient is used as a table size.
    EXPECT_EQ(work_offset_build_kernel(k, w.grid, 1e30f, kOffsetDirNormal), kOffsetNoMemory);
    EXPECT_EQ(work_offset_build_kernel(k, w.grid, std::nanf(""), kOffsetDirNormal), kOffsetNoMemory);
}
