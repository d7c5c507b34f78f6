// The analytic sweep case by case: which points a line, a sloped line and an arc reach and how
// deep, the bounds at the grid's edges, the screen points by run kind, the holder marks by the
// ARBOR CHECK, the rapid marks, the moves it declines and what a declined move leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "sim/sweep_internal.h"
#include "tests/sim/sweep_fixture.h"

namespace {

const char* const kFlat6 = "MAGAZINE 1\nFLAT 6, 20\nLENGTH 50\nPEN 2\n";
const char* const kBall6 = "MAGAZINE 1\nBALL 6, 20\nLENGTH 50\nPEN 3\n";
// A flat D4 whose neck stands 10 above the tip, level out to a D10 shank.
const char* const kNecked = "MAGAZINE 1\nFLAT 4, 10\nLENGTH2 50, 10, 0, 10\n";

struct Point {
    int32_t ix, iy;
    bool cut;
};

// The +X line from 10 to 20 of a flat R3 at pitch 1: the columns from its start to three past
// its end, the points past the end only within 3 of it, nothing behind the start.
TEST(SweepLines, FlatLineAlongXFromItsStartToItsEndDisc)
{
    SweepFixture f;
    f.block(41, 21, 1.0, 10);
    f.tool(kFlat6);
    f.ks.result.volume = f.ks.result.moment = 9;
    EXPECT_EQ(f.sweep_line({10, 10, 5}, {20, 10, 5}), 0);
    const Point points[] = {
        {7, 10, false},  {8, 10, false},  {9, 10, false},  {9, 12, false},  // behind the start
        {10, 10, true},  {15, 10, true},  {20, 10, true},  {23, 10, true},  {24, 10, false},
        {10, 13, true},  {10, 14, false}, {15, 7, true},   {15, 6, false},  {20, 13, true},
        {21, 12, true},  {22, 12, true},  {21, 13, false}, {23, 11, false}, {22, 8, true},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(testing::Message() << "point " << p.ix << "," << p.iy);
        EXPECT_EQ(f.h(p.ix, p.iy), p.cut ? 5.0f : 10.0f);
        EXPECT_EQ(f.paint(p.ix, p.iy), p.cut ? f.tools.tool.penBits : 0);
        EXPECT_EQ(f.line(p.ix, p.iy), p.cut ? 7 : 0);
    }
    EXPECT_EQ(f.ks.result.cut, 1);
    EXPECT_EQ(f.ks.result.volume, 0.0);
    EXPECT_EQ(f.ks.result.moment, 0.0);
    EXPECT_EQ(f.work.grid.shape, 2);
}

// Moves that reach nothing return 0 and leave the work and its shape as they were.
TEST(SweepLines, MovesThatReachNothing)
{
    struct Case {
        const char* name;
        NcVec a, b;
    };
    const Case cases[] = {
        {"a diagonal of 0.00005", {10, 10, 5}, {10.00003, 10.00004, 5}},
        {"both tips above the top", {10, 10, 10.5}, {20, 12, 11}},
        {"left of the grid", {-4.5, 10, 5}, {-3.2, 10, 5}},
        {"below the grid", {10, -4.5, 5}, {10, -3.5, 5}},
        {"past the right edge", {44, 10, 5}, {46, 10, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SweepFixture f;
        f.block(41, 21, 1.0, 10);
        f.tool(kFlat6);
        const auto before = f.heights();
        const int32_t shape = f.work.grid.shape;
        f.ks.result.cut = 1;
        EXPECT_EQ(f.sweep_line(c.a, c.b), 0);
        EXPECT_EQ(f.ks.result.cut, 0);
        EXPECT_TRUE(f.heights() == before);
        EXPECT_EQ(f.work.grid.shape, shape);
    }
}

// The first index of a window is the ceiling, the last the floor: a start just below the grid's
// first row or column is not taken for it, and a window that ends just below 0 holds no column.
TEST(SweepLines, BoundsNearTheGridsFirstLines)
{
    struct Case {
        const char* name;
        NcVec a, b;
        int32_t ix, iy;  // a point the move must not lower below its envelope
        double envelope; // its height after the move: the start ball stood there before
    };
    // A ball R3 with the tip at 5: the start ball at 0.3 from the point lies above the tip; out
    // of reach the side line continued lies below the top.
    const double ball = 5 + 3 - std::sqrt(9 - 0.09);
    const Case cases[] = {
        {"along -Y from y -0.3", {10, -0.3, 5}, {10, -2, 5}, 10, 0, ball},
        {"along -X from x -0.3", {-0.3, 10, 5}, {-2, 10, 5}, 0, 10, ball},
        {"along Y 3.2 left of the grid", {-3.2, 5, 5}, {-3.2, 15, 5}, 0, 10, 10},
        {"along X 3.2 below the grid", {5, -3.2, 5}, {15, -3.2, 5}, 10, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SweepFixture f;
        f.block(41, 21, 1.0, 10);
        f.tool(kBall6);
        EXPECT_EQ(f.sweep_line(c.a, c.b), 0);
        EXPECT_GE(f.h(c.ix, c.iy), float(c.envelope) - 1e-6f);
    }
}

// Kind 2 starts a new dirty rectangle and projects every point it lowers, but not in batch
// mode; kind 3 projects nothing and leaves the rectangle alone.
TEST(SweepLines, ScreenPointsByRunKind)
{
    struct Case {
        const char* name;
        int32_t kind, batch;
        bool projected;
        DirtyRect untouched;  // the rectangle when nothing is projected
    };
    const DirtyRect before{5, 6, 1, 2};
    const Case cases[] = {{"skip cut", kRunSkipCut, 0, true, {}},
                          {"cut and show the result", kRunCutResult, 0, false, before},
                          {"skip cut in batch mode", kRunSkipCut, 1, false, DirtyRect{}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SweepFixture f;
        f.block(41, 21, 1.0, 10);
        f.tool(kFlat6);
        f.run.kind = c.kind;
        f.batchMode = c.batch;
        f.ks.screen.dirty = before;
        const std::vector<int16_t> screen(f.work.grid.screenXY.data(),
                                          f.work.grid.screenXY.data() + 2 * f.work.grid.cellCount);
        EXPECT_EQ(f.sweep_line({10, 10, 5}, {20, 10, 5}), 0);
        EXPECT_EQ(f.ks.result.cut, 1);
        const int16_t* now = f.work.grid.screenXY.data();
        const size_t k = size_t(10) * 41 + 15;  // a cut point
        if (!c.projected) {
            EXPECT_EQ(f.ks.screen.dirty, c.untouched);
            EXPECT_TRUE(std::equal(screen.begin(), screen.end(), now));
            continue;
        }
        int16_t sx, sy;
        f.display.draw_project_point16(15, 10, 5, &sx, &sy);
        EXPECT_EQ(now[k], sx);
        EXPECT_EQ(now[k + f.work.grid.cellCount], sy);
        // The rectangle holds the new positions only: the old ones (0, 0) were mesh points too.
        DirtyRect want;
        for (int32_t iy = 0; iy < 21; ++iy)
            for (int32_t ix = 0; ix < 41; ++ix)
                if (f.h(ix, iy) < 10) {
                    f.display.draw_project_point16(ix, iy, 5, &sx, &sy);
                    want.grow(sx, sy);
                    want.grow(0, 0);
                }
        EXPECT_EQ(f.ks.screen.dirty, want);
    }
}

// What the neck marks when it cuts, by the ARBOR CHECK: nothing reaches it at 0, mode 2 marks the
// point alone, mode 3 the point and its neighbours with the taper flag.
TEST(SweepLines, NeckCutsByTheArborCheck)
{
    struct Case {
        int32_t mode;
        bool neckCuts, flag, neighbours;
    };
    const Case cases[] = {{0, false, false, false}, {2, true, false, false}, {3, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ARBOR CHECK " << c.mode);
        SweepFixture f;
        f.tools.settings.checks.holder = c.mode;
        f.block(41, 21, 1.0, 10);
        f.tool(kNecked);
        // The tip 12 deep: the neck 2 into the work, out to 5 from the line.
        EXPECT_EQ(f.sweep_line({10, 10, -2}, {30, 10, -2}), 0);
        const uint8_t pen = f.tools.tool.penBits;
        EXPECT_EQ(f.h(20, 10), -2.0f);
        EXPECT_EQ(f.h(20, 12), -2.0f) << "the cutter's edge";
        for (int32_t iy : {7, 13, 15}) {
            EXPECT_EQ(f.h(20, iy), c.neckCuts ? 8.0f : 10.0f) << "row " << iy;
            EXPECT_EQ(f.paint(20, iy), c.neckCuts ? uint8_t(pen | PaintBits::mark) : 0) << "row " << iy;
        }
        EXPECT_EQ(f.h(20, 16), 10.0f);
        EXPECT_EQ(f.paint(20, 16), c.neighbours ? PaintBits::mark : 0) << "the neighbour beyond the shank";
        EXPECT_EQ(f.ks.result.hitTaper, c.flag ? 1 : 0);
        EXPECT_EQ(f.ks.result.hitArbor, 0);
        EXPECT_EQ(f.work.grid.paintState, c.flag ? 2 : 0);
    }
}

// A rapid, or a feed at RAPID FEEDRATE, under INTERFERENCE marks every point it cuts and its
// neighbours, and raises no flag itself.
TEST(SweepLines, RapidInterferenceMarksWithoutAFlag)
{
    struct Case {
        const char* name;
        int32_t interference, motion;
        double feed;
        bool marks;
    };
    const Case cases[] = {
        {"rapid", 1, 0, 0, true},
        {"feed at RAPID FEEDRATE", 1, 1, 5000, true},
        {"slower feed", 1, 1, 4999, false},
        {"rapid without INTERFERENCE", 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SweepFixture f;
        f.tools.settings.checks.interference = c.interference;
        f.tools.settings.checks.rapidFeedThreshold = 5000;
        f.block(41, 21, 1.0, 10);
        f.tool(kFlat6);
        f.move.feed = c.feed;
        EXPECT_EQ(f.sweep_line({10, 10, 5}, {20, 14, 5}, c.motion), 0);
        const uint8_t mark = c.marks ? PaintBits::mark : 0;
        EXPECT_EQ(f.paint(15, 12), uint8_t(f.tools.tool.penBits | mark)) << "a cut point";
        EXPECT_EQ(f.h(13, 17), 10.0f);
        EXPECT_EQ(f.paint(13, 17), 0) << "beyond the neighbours";
        const StampResult& r = f.ks.result;
        EXPECT_EQ(r.cut, 1);
        EXPECT_EQ(r.hitArbor + r.hitTaper + r.hitLength + r.hitBottom + r.hitAttachment, 0);
        EXPECT_EQ(f.work.grid.paintState, 0);
    }
}

// Sloped ball lines in a plane of the tool axis: a descending one cuts w' behind its start with
// the tangent line, an ascending one nothing before w' past its start.
TEST(SweepSlopedLines, BallInAnAxisPlane)
{
    // R 3, from (10, 10, 8) to (14, 10, 6) or back: k = 2, w' = 3 / sqrt(5) in the line's row.
    const double wp = 3 / std::sqrt(5.0);
    const double k = 2;
    struct Case {
        const char* name;
        NcVec a, b;
        double x;      // a point of row 10 (YZ: of column 10 at y = x)
        bool cut;
        double want;   // its height after the move
    };
    const double down = 8 + 3 - k * wp;  // the tangent line of the descending move at u = -w'
    const double up = 6 + 3 - k * wp;    // the ascending one's at u = w'
    const Case cases[] = {
        {"descending, u = -0.5", {10, 10, 8}, {14, 10, 6}, 9.5, true, down - (-0.5 + wp) / k},
        {"descending, u = -1.25", {10, 10, 8}, {14, 10, 6}, 8.75, true, down - (-1.25 + wp) / k},
        {"descending, u = -1.5 < -w'", {10, 10, 8}, {14, 10, 6}, 8.5, false, 20},
        {"descending, on the line", {10, 10, 8}, {14, 10, 6}, 12, true, down - (2 + wp) / k},
        {"descending, the end ball", {10, 10, 8}, {14, 10, 6}, 15, true, 6 + 3 - std::sqrt(9 - 1)},
        {"ascending, u = 1.25 < w'", {10, 10, 6}, {14, 10, 8}, 11.25, false, 20},
        {"ascending, u = 1.5", {10, 10, 6}, {14, 10, 8}, 11.5, true, up + (1.5 - wp) / k},
        {"ascending, the end ball", {10, 10, 6}, {14, 10, 8}, 16, true, 8 + 3 - std::sqrt(9 - 4)},
        {"toward -X, descending", {14, 10, 8}, {10, 10, 6}, 14.5, true, down - (-0.5 + wp) / k},
    };
    for (bool yz : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (yz ? " (YZ)" : " (XZ)"));
            SweepFixture f;
            f.block(81, 81, 0.25, 20);
            f.tool(kBall6);
            NcVec a = c.a, b = c.b;
            if (yz) {
                std::swap(a[0], a[1]);
                std::swap(b[0], b[1]);
            }
            EXPECT_EQ(f.sweep_line(a, b), 0);
            const int32_t i = int32_t(std::lround(c.x / 0.25));
            const float h = yz ? f.h(40, i) : f.h(i, 40);
            EXPECT_EQ(h < 20.0f, c.cut);
            EXPECT_NEAR(h, c.want, 2e-6);
        }
    }
}

// A sloped ball line in a general direction: a descending one's point under the start on the
// path lies A below the ball's centre; an ascending one lowers no point behind its start.
TEST(SweepSlopedLines, BallInAGeneralDirection)
{
    SweepFixture f;
    f.block(81, 81, 0.25, 20);
    f.tool(kBall6);
    // From (10, 10, 8) 3 along X, 4 along Y and 2 down: cos of the slope 5 / sqrt(29).
    EXPECT_EQ(f.sweep_line({10, 10, 8}, {13, 14, 6}), 0);
    EXPECT_NEAR(f.h(40, 40), 8 + 3 - 3 * std::sqrt(29.0) / 5, 2e-6);

    SweepFixture g;
    g.block(81, 81, 0.25, 20);
    g.tool(kBall6);
    EXPECT_EQ(g.sweep_line({10, 10, 6}, {13, 14, 8}), 0);
    EXPECT_EQ(g.ks.result.cut, 1);
    int32_t behind = 0;
    for (int32_t iy = 0; iy < 81; ++iy)
        for (int32_t ix = 0; ix < 81; ++ix) {
            const double t = ((ix * 0.25 - 10) * 3 + (iy * 0.25 - 10) * 4) / 25;
            if (t > 0) continue;
            ++behind;
            EXPECT_EQ(g.h(ix, iy), 20.0f) << ix << "," << iy;
        }
    EXPECT_GT(behind, 1000);
}

// A second sweep of the same move finds every point at its envelope already: a point whose
// height equals the envelope is not lowered, so nothing is cut or painted again.
// Sloped lines in an axis plane lower most points through a common cut (height, pen, line) and
// take the full update point by point when the move needs more (here the screen points of run
// kind 2, in batch mode so that nothing is projected) or at the watched point: both leave the
// same heights, paint and lines, to the bit, on an uneven work where the tool stood at the start.
TEST(SweepSlopedLines, CommonCutAndFullUpdateAgree)
{
    struct Case {
        const char* name;
        NcVec a, b;
    };
    const Case cases[] = {
        {"descending 0.1 step toward +X", {10, 7.5, 8}, {10.1, 7.5, 7.97}},
        {"ascending toward -X", {12, 7.5, 7}, {9, 7.5, 8.5}},
        {"descending toward -Y", {10, 10, 8}, {10, 8.7, 7}},
        {"ascending 0.1 step toward +Y", {10, 7, 7}, {10, 7.1, 7.02}},
        {"from beyond one side of the grid to beyond the other", {-5, 7.5, 9}, {25, 7.5, 6}},
        {"steep, descending", {10, 7.5, 9.5}, {10.3, 7.5, 7}},
        {"rows past the grid's first", {10, 0.6, 8}, {12.2, 0.6, 7}},
    };
    for (bool yz : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (yz ? " (YZ)" : " (XZ)"));
            NcVec a = c.a, b = c.b;
            if (yz) {
                std::swap(a[0], a[1]);
                std::swap(b[0], b[1]);
            }
            // 0: the common cut; 1: the full update; 2: the common cut with a point it cuts watched.
            SweepFixture f[3];
            for (int32_t v = 0; v < 3; ++v) {
                f[v].block(81, 81, 0.25, 10);
                f[v].tool(kBall6);
                for (int32_t iy = 0; iy < 81; ++iy)
                    for (int32_t ix = 0; ix < 81; ++ix)
                        f[v].h(ix, iy) = float(9.2 - 0.8 * std::sin(0.7 * ix * 0.25) * std::cos(0.45 * iy * 0.25));
                f[v].stamp(a[0], a[1], a[2]);
                f[v].work.state.watch_cell = f[v].work.grid.cellCount + 1;
            }
            f[1].run.kind = kRunSkipCut;
            f[1].batchMode = 1;
            const std::vector<float> before = f[0].heights();
            ASSERT_EQ(f[0].sweep_line(a, b), 0);
            ASSERT_EQ(f[1].sweep_line(a, b), 0);
            int32_t lowered = 0;
            uint32_t watched = 0;
            for (size_t k = 0; k < before.size(); ++k)
                if (f[0].work.grid.heights[k] < before[k] && lowered++ == 20) watched = uint32_t(k);
            EXPECT_GT(lowered, 40);
            f[2].work.state.watch_cell = watched;
            ASSERT_EQ(f[2].sweep_line(a, b), 0);
            for (int32_t v = 1; v < 3; ++v) {
                const WorkGrid &x = f[0].work.grid, &y = f[v].work.grid;
                const size_t n = x.cellCount;
                EXPECT_EQ(std::memcmp(x.heights, y.heights, n * sizeof(float)), 0) << v;
                EXPECT_EQ(std::memcmp(x.paint, y.paint, n), 0) << v;
                EXPECT_EQ(std::memcmp(x.lines.data(), y.lines.data(), n * sizeof(int32_t)), 0) << v;
                EXPECT_EQ(f[v].ks.result.cut, 1) << v;
            }
            EXPECT_EQ(f[0].work.grid.lines[watched], 7);
            EXPECT_EQ(f[0].run.watchHit, 0);
            EXPECT_EQ(f[2].run.watchHit, 1);
        }
}

// Random sloped lines in the XZ and YZ planes, up and down, either way, short and long, from
// inside and beyond the grid, on an uneven work where the tool stood at the start: the common
// cut with the wide registers, with the narrower code, with a watched point it cuts and without
// a line layer leaves the same heights, paint and lines, to the bit, as the full update point by
// point.
TEST(SweepSlopedLines, RandomLinesCutAlikeByEveryPath)
{
    std::mt19937 random(20261219);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    struct Restore {
        ~Restore() { sweep::use_wide_vectors(true); }
    } restore;
    int32_t cutMoves = 0;
    for (int32_t n = 0; n < 160; ++n) {
        const bool yz = n % 2 == 1;
        const double length = n % 5 == 0 ? uniform(0.01, 0.3) : uniform(0.3, 12);
        const double along = uniform(-2, 22), across = uniform(-1, 21), z = uniform(6.5, 9.5);
        const double dz = (n % 3 == 0 ? -1 : 1) * uniform(0.005, 1.0) * (n % 7 == 0 ? 4 : 1);
        const double sign = n % 4 < 2 ? 1.0 : -1.0;
        NcVec a{along, across, z}, b{along + sign * length, across, z + dz};
        if (yz) {
            std::swap(a[0], a[1]);
            std::swap(b[0], b[1]);
        }
        SCOPED_TRACE(testing::Message() << "move " << n << " from " << a[0] << "," << a[1] << "," << a[2] << " to "
                                        << b[0] << "," << b[1] << "," << b[2]);
        // 0: the common cut, wide; 1: the full update; 2: the common cut, narrow; 3: wide with a
        // point it cuts watched; 4: wide without a line layer.
        SweepFixture f[5];
        for (int32_t v = 0; v < 5; ++v) {
            f[v].block(81, 81, 0.25, 10, 0.1, -0.15);
            f[v].tool(kBall6);
            for (int32_t iy = 0; iy < 81; ++iy)
                for (int32_t ix = 0; ix < 81; ++ix)
                    f[v].h(ix, iy) = float(9.0 - 0.9 * std::sin(0.6 * ix * 0.25 + 0.3) * std::cos(0.5 * iy * 0.25));
            f[v].stamp(a[0], a[1], a[2]);
            f[v].work.state.watch_cell = f[v].work.grid.cellCount + 1;
        }
        f[1].run.kind = kRunSkipCut;
        f[1].batchMode = 1;
        f[4].ks.grid.lines = nullptr;
        const std::vector<int32_t> linesBefore(f[4].work.grid.lines.data(),
                                               f[4].work.grid.lines.data() + f[4].work.grid.cellCount);
        const std::vector<float> before = f[0].heights();
        ASSERT_EQ(f[0].sweep_line(a, b), 0);
        ASSERT_EQ(f[1].sweep_line(a, b), 0);
        sweep::use_wide_vectors(false);
        ASSERT_EQ(f[2].sweep_line(a, b), 0);
        sweep::use_wide_vectors(true);
        ASSERT_EQ(f[4].sweep_line(a, b), 0);
        int32_t lowered = 0;
        uint32_t watched = f[3].work.grid.cellCount + 1;
        for (size_t k = 0; k < before.size(); ++k)
            if (f[0].work.grid.heights[k] < before[k] && lowered++ == 3) watched = uint32_t(k);
        f[3].work.state.watch_cell = watched;
        ASSERT_EQ(f[3].sweep_line(a, b), 0);
        if (lowered > 0) ++cutMoves;
        const WorkGrid& x = f[0].work.grid;
        const size_t cells = x.cellCount;
        for (int32_t v = 1; v < 5; ++v) {
            const WorkGrid& y = f[v].work.grid;
            EXPECT_EQ(std::memcmp(x.heights, y.heights, cells * sizeof(float)), 0) << v;
            EXPECT_EQ(std::memcmp(x.paint, y.paint, cells), 0) << v;
            if (v != 4) {
                EXPECT_EQ(std::memcmp(x.lines.data(), y.lines.data(), cells * sizeof(int32_t)), 0) << v;
            }
            EXPECT_EQ(f[v].ks.result.cut, f[0].ks.result.cut) << v;
        }
        EXPECT_EQ(f[0].ks.result.cut, lowered > 0 ? 1 : 0);
        if (lowered > 3) {
            EXPECT_EQ(f[3].run.watchHit, 1);
        }
        // Without a line layer the lines are left alone.
        EXPECT_TRUE(std::equal(linesBefore.begin(), linesBefore.end(), f[4].work.grid.lines.data()));
    }
    EXPECT_GT(cutMoves, 120);
}

TEST(SweepMoves, APointAtItsEnvelopeIsNotCut)
{
    struct Case {
        const char* name;
        NcVec a, b;
        bool arc;
        ArcSpec spec;
    };
    const Case cases[] = {
        {"along X", {4, 10, 15}, {16, 10, 15}, false, {}},
        {"along Y", {10, 4, 15}, {10, 16, 15}, false, {}},
        {"diagonal", {4, 5, 15}, {16, 13, 15}, false, {}},
        {"sloped in XZ", {4, 10, 17}, {16, 10, 14}, false, {}},
        {"sloped, general", {4, 5, 14}, {16, 13, 17}, false, {}},
        {"XY arc", {}, {}, true, {17, {10, 10, 15}, 5, 0.3, 2.0}},
        {"XZ arc", {}, {}, true, {18, {10, 10, 10}, 8, -0.6, 1.2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SweepFixture f;
        f.block(81, 81, 0.25, 20);
        f.tool(kBall6);
        EXPECT_EQ(c.arc ? f.sweep_arc(c.spec) : f.sweep_line(c.a, c.b), 0);
        EXPECT_EQ(f.ks.result.cut, 1);
        const auto once = f.heights();
        std::fill_n(f.work.grid.paint, f.work.grid.cellCount, uint8_t(0));
        EXPECT_EQ(c.arc ? f.sweep_arc(c.spec) : f.sweep_line(c.a, c.b), 0);
        EXPECT_EQ(f.ks.result.cut, 0);
        EXPECT_TRUE(f.heights() == once);
        EXPECT_TRUE(f.paints() == std::vector<uint8_t>(f.work.grid.cellCount, 0));
    }
}

// XY arcs of a flat R1 about (10, 10) with radius 4, on a grid of pitch 0.25.
struct ArcCase {
    const char* name;
    double start, turn;
};

// What an XY arc must leave at a point at distance d from the centre and angle a: cut when d
// lies in the annulus and a within the arc, or the point within the reach of the end point.
bool xy_arc_cuts(const ArcSpec& s, double rho, double px, double py)
{
    const double dx = px - s.centre[0], dy = py - s.centre[1];
    const double d = std::sqrt(dx * dx + dy * dy);
    const NcVec e = s.at(1);
    const double de = std::hypot(px - e[0], py - e[1]);
    double a = std::atan2(dy, dx) - s.start;
    if (s.turn < 0) a = -a;
    a = std::fmod(std::fmod(a, 2 * kSweepPi) + 2 * kSweepPi, 2 * kSweepPi);
    return (std::fabs(d - s.r) <= rho && a <= std::fabs(s.turn) + 1e-12) || de <= rho;
}

TEST(SweepArcs, XyArcsCutTheirAnnulusWithinTheirAngle)
{
    const ArcCase cases[] = {
        {"full circle", 0.4, 2 * kSweepPi},
        {"quarter, counter-clockwise", 0, kSweepPi / 2},
        {"quarter, clockwise", 0, -kSweepPi / 2},
        {"three quarters from the left", kSweepPi, 1.5 * kSweepPi},
        {"half, clockwise from the top", kSweepPi / 2, -kSweepPi},
    };
    for (const ArcCase& c : cases) {
        SCOPED_TRACE(c.name);
        SweepFixture f;
        f.block(81, 81, 0.25, 10);
        f.tool("MAGAZINE 1\nFLAT 2, 10\nLENGTH 50\n");
        const ArcSpec spec{17, {10, 10, 6}, 4, c.start, c.turn};
        EXPECT_EQ(f.sweep_arc(spec), 0);
        int32_t wrong = 0, cut = 0;
        for (int32_t iy = 0; iy < 81; ++iy)
            for (int32_t ix = 0; ix < 81; ++ix) {
                const double px = ix * 0.25, py = iy * 0.25;
                // The start's disc stood there before the arc: it may go either way.
                const NcVec s = spec.at(0);
                if (std::hypot(px - s[0], py - s[1]) <= 1 && std::fabs(c.turn) < 2 * kSweepPi) continue;
                const bool want = xy_arc_cuts(spec, 1, px, py);
                const bool got = f.h(ix, iy) < 10;
                cut += got;
                if (want != got && ++wrong <= 5) ADD_FAILURE() << "point " << px << "," << py << " cut " << got;
                if (got) {
                    EXPECT_EQ(f.h(ix, iy), 6.0f);
                }
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(cut, 100);
    }
}

// A clockwise and a counter-clockwise arc with the same start, end and centre cut the two parts
// of the annulus: away from the start and end points each annulus point is cut by one of them.
TEST(SweepArcs, ClockwiseAndCounterClockwiseAreComplementary)
{
    SweepFixture ccw, cw;
    for (SweepFixture* f : {&ccw, &cw}) {
        f->block(81, 81, 0.25, 10);
        f->tool("MAGAZINE 1\nFLAT 2, 10\nLENGTH 50\n");
    }
    const ArcSpec a{17, {10, 10, 6}, 4, 0.3, 2.0};
    const ArcSpec b{17, {10, 10, 6}, 4, 0.3, -(2 * kSweepPi - 2.0)};
    EXPECT_EQ(ccw.sweep_arc(a), 0);
    EXPECT_EQ(cw.sweep_arc(b), 0);
    int32_t annulus = 0;
    for (int32_t iy = 0; iy < 81; ++iy)
        for (int32_t ix = 0; ix < 81; ++ix) {
            const double px = ix * 0.25, py = iy * 0.25;
            const double d = std::hypot(px - 10, py - 10);
            const NcVec s = a.at(0), e = a.at(1);
            if (std::fabs(d - 4) > 0.99 || std::hypot(px - s[0], py - s[1]) <= 1.01 ||
                std::hypot(px - e[0], py - e[1]) <= 1.01)
                continue;
            ++annulus;
            EXPECT_NE(ccw.h(ix, iy) < 10, cw.h(ix, iy) < 10) << px << "," << py;
        }
    EXPECT_GT(annulus, 500);
}

// An arc whose centre lies left of the grid is cut by its right side's walks over every column
// of its window; one whose centre lies right of it by its left side's.
TEST(SweepArcs, CentreOutsideTheWindow)
{
    struct Case {
        const char* name;
        ArcSpec spec;
    };
    const Case cases[] = {
        {"centre left of the grid", {17, {-3, 10, 6}, 9, -0.8, 1.6}},
        {"centre right of the grid", {17, {23, 10, 6}, 9, kSweepPi - 0.8, 1.6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SweepFixture f;
        f.block(81, 81, 0.25, 10);
        f.tool("MAGAZINE 1\nFLAT 2, 10\nLENGTH 50\n");
        EXPECT_EQ(f.sweep_arc(c.spec), 0);
        int32_t wrong = 0, cut = 0;
        for (int32_t iy = 0; iy < 81; ++iy)
            for (int32_t ix = 0; ix < 81; ++ix) {
                const double px = ix * 0.25, py = iy * 0.25;
                const NcVec s = c.spec.at(0);
                if (std::hypot(px - s[0], py - s[1]) <= 1) continue;
                const bool want = xy_arc_cuts(c.spec, 1, px, py), got = f.h(ix, iy) < 10;
                cut += got;
                if (want != got && ++wrong <= 5) ADD_FAILURE() << "point " << px << "," << py << " cut " << got;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(cut, 400);
    }
}

// A negative radius with both direction vectors reversed is the same arc: the move record keeps
// the radius positive and the vectors turned back, and the cut is the same.
TEST(SweepArcs, NegativeRadius)
{
    const ArcSpec spec{17, {10, 10, 6}, 4, 0.5, 1.7};
    SweepFixture plain, negative;
    for (SweepFixture* f : {&plain, &negative}) {
        f->block(81, 81, 0.25, 10);
        f->tool("MAGAZINE 1\nFLAT 2, 10\nLENGTH 50\n");
    }
    EXPECT_EQ(plain.sweep_arc(spec), 0);
    negative.set_arc(spec);
    NcMove& m = negative.move;
    m.startRadius = -m.startRadius;
    m.endRadius = -m.endRadius;
    for (size_t i = 0; i < 3; ++i) {
        m.startDir[i] = -m.startDir[i];
        m.endDir[i] = -m.endDir[i];
    }
    EXPECT_EQ(sim_sweep_planar_move(negative.ks, negative.inputs(), m, negative.run.kind), 0);
    EXPECT_EQ(m.startRadius, 4.0);
    EXPECT_EQ(m.endRadius, 4.0);
    EXPECT_EQ(m.startDir, spec.dir(0));
    EXPECT_EQ(m.endDir, spec.dir(1));
    EXPECT_TRUE(negative.heights() == plain.heights());
}

// Arcs of a ball in a vertical plane: within a quadrant of their circle they are swept; across
// a horizontal extreme, or over an upper arc tighter than the ball, the sweep declines before it
// changes anything, and only the entry's resets have happened.
TEST(SweepArcs, VerticalArcsSweptOrDeclined)
{
    struct Case {
        const char* name;
        ArcSpec spec;
        int32_t result;
    };
    const Case cases[] = {
        {"XZ, upper, within a quadrant", {18, {10, 10, 4}, 8, 0.2, 0.9}, 0},
        {"XZ, upper, across the top", {18, {10, 10, 4}, 8, -0.6, 1.2}, 0},
        {"XZ, lower, clockwise", {18, {10, 10, 20}, 8, 3.6, -0.7}, 0},
        {"XZ, across the rightmost point", {18, {10, 10, 4}, 8, 1.2, 0.6}, -1},
        {"XZ, across the leftmost point", {18, {10, 10, 4}, 8, -1.2, -0.6}, -1},
        {"XZ, a full circle", {18, {10, 10, 4}, 8, 0.3, 2 * kSweepPi}, -1},
        {"XZ, upper and tighter than the ball", {18, {10, 10, 9}, 2, -0.6, 1.2}, -1},
        {"YZ, upper, within a quadrant", {19, {10, 10, 4}, 8, 1.2, 0.3}, 0},
        {"YZ, across the Y extreme", {19, {10, 10, 4}, 8, 0.3, -0.6}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SweepFixture f;
        f.block(81, 81, 0.25, 14);
        f.tool(kBall6);
        f.run.kind = kRunSkipCut;
        // A work already cut somewhere, with marks, lines and screen points to keep.
        f.sweep_line({3, 3, 12}, {17, 17, 12});
        const auto heights = f.heights();
        const auto paint = f.paints();
        const std::vector<int32_t> lines(f.work.grid.lines.data(), f.work.grid.lines.data() + f.work.grid.cellCount);
        const std::vector<int16_t> screen(f.work.grid.screenXY.data(),
                                          f.work.grid.screenXY.data() + 2 * f.work.grid.cellCount);
        f.move.line = 9;
        f.ks.result.hitArbor = f.ks.result.hitTaper = 1;
        f.ks.result.volume = 3;
        EXPECT_EQ(f.sweep_arc(c.spec), c.result);
        EXPECT_EQ(f.ks.result.hitArbor + f.ks.result.hitTaper, 0) << "the entry's resets";
        EXPECT_EQ(f.ks.result.volume, 0.0);
        if (c.result == 0) {
            EXPECT_EQ(f.ks.result.cut, 1);
            continue;
        }
        EXPECT_EQ(f.ks.result.cut, 0);
        EXPECT_TRUE(f.heights() == heights);
        EXPECT_TRUE(f.paints() == paint);
        EXPECT_TRUE(std::equal(lines.begin(), lines.end(), f.work.grid.lines.data()));
        EXPECT_TRUE(std::equal(screen.begin(), screen.end(), f.work.grid.screenXY.data()));
    }
}

// The profile the sweep lowers points to: the stamp's within the cutter, the neck and the
// holder; the side line continued beyond them.
TEST(SweepProfile, HeightsByZone)
{
    SweepFixture f;
    f.tools.settings.checks.holder = 3;
    f.tool("MAGAZINE 1\nFLAT 4, 10\nLENGTH2 20, 10, 0, 10\nARBOR 30, 15\n");
    const CurrentTool& t = f.tools.tool;
    struct Case {
        double r, want;
    };
    const Case cases[] = {{0, 1}, {1.9, 1}, {2, 1}, {3, 11}, {5, 11}, {10, 21}, {15, 21}, {16, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(sim_tool_profile_height(t, 1, 1 + t.centreRise, c.r, c.r * c.r), float(c.want)) << "r " << c.r;
        EXPECT_EQ(sim_tool_profile_height_sweep(t, 1, 1 + t.centreRise, c.r * c.r), float(c.want)) << "r " << c.r;
    }
    // The reach: the holder once it is below the top, else the shank; the cutter below ARBOR CHECK 2.
    EXPECT_EQ(sim_sweep_reach_radius(t, 3, 0, 25), 15.0);
    EXPECT_EQ(sim_sweep_reach_radius(t, 2, 0, 19), 5.0);
    EXPECT_EQ(sim_sweep_reach_radius(t, 1, 0, 25), 2.0);
    EXPECT_EQ(sim_sweep_reach_radius(t, 0, 0, 25), 2.0);

    // A three-column holder reaches with its outermost step once that is below the top, as the
    // stamp's does: steps D20 from 10, D28 from 40 and D40 from 85 above the tip, all flat.
    SweepFixture g;
    g.tools.settings.checks.holder = 3;
    g.tool("MAGAZINE 1\nFLAT 4, 10\nLENGTH 10\nARBOR3 20, 30, 0, 28, 45, 0, 40\n");
    const CurrentTool& h = g.tools.tool;
    struct Reach {
        double top, want;
    };
    const Reach reaches[] = {{100, 20}, {50, 14}, {20, 10}, {5, 2}};
    for (const Reach& r : reaches) {
        EXPECT_EQ(sim_sweep_reach_radius(h, 3, 0, r.top), r.want) << "top " << r.top;
        EXPECT_EQ(sim_holder_reach(h, 0, r.top, 0) < 0 ? h.shankR : sim_holder_reach(h, 0, r.top, 0), r.want);
    }
}

}  // namespace
