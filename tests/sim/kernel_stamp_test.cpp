// The stamp driver and the row worker: window, half footprints, paint bytes and cut sides,
// line numbers, checks, volumes, the watched point and the screen.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/sim/kernel_fixture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
const char* const kBall = "MAGAZINE 1\nBALL 10, 30\nLENGTH 50\n";
const char* const kFlat = "MAGAZINE 1\nFLAT 10, 20\nLENGTH 50\n";

TEST(KernelStamp, HalfFootprintCodes)
{
    struct Case {
        int32_t motion, plane;
        double dx, dy, dz;
        int32_t want;
    };
    const Case cases[] = {
        {1, 17, 0.5, 0, 0, 1},  {0, 17, -0.5, 0, 0, -1}, {1, -17, 0, 2, 0, 2}, {1, 17, 0, -2, 0, -2},
        {1, 17, 0.5, 0.5, 0, 0}, {1, 17, 0.5, 0, 0.1, 0}, {2, 17, 0.5, 0, 0, 0}, {1, 18, 0.5, 0, 0, 0},
        {1, 17, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sim_half_code(c.motion, c.plane, c.dx, c.dy, c.dz), c.want)
            << c.motion << " " << c.plane << " " << c.dx << " " << c.dy << " " << c.dz;
}

TEST(KernelStamp, CircleCellWindow)
{
    struct Case {
        double x, y, R;
        int32_t halfCode;
        double dx, dy;
        int ok;
        int32_t firstCol, endCol, firstRow, endRow;
    };
    const Case cases[] = {
        {10.2, 5.5, 3, 0, 0, 0, 1, 8, 13, 3, 8},
        {10.2, 5.5, 3, 1, 0.5, 0, 1, 10, 13, 3, 8},    // columns from the previous tip x
        {10.2, 5.5, 3, -1, -0.5, 0, 1, 8, 10, 3, 8},
        {10.2, 5.5, 3, 2, 0, 0.5, 1, 8, 13, 5, 8},
        {10.2, 5.5, 3, -2, 0, -0.5, 1, 8, 13, 3, 6},
        {-4.5, 5, 3, 0, 0, 0, 1, -7, -1, 2, 8},         // trunc(-1.5) = -1: empty
        {-3.5, 5, 3, 0, 0, 0, 1, -6, 0, 2, 8},          // trunc(-0.5) = 0: not empty
        {25, 5, 3, 0, 0, 0, 0, 22, 0, 0, 0},            // first column past the grid
        // Behind a half footprint the bound is the floor: a previous tip at -0.2 does not take
        // in column (row) 0, which the step before covered.
        {-0.5, 5, 3, -1, -0.3, 0, 0, -3, -1, 2, 8},
        {5, -0.5, 3, -2, 0, -0.3, 0, 2, 8, -3, -1},
        {0.5, 5, 3, -1, -0.3, 0, 1, -2, 0, 2, 8},      // previous tip at 0.8: column 0 is ahead
    };
    for (const Case& c : cases) {
        const double centre[2] = {c.x, c.y};
        int32_t fc = 0, ec = 0, fr = 0, er = 0;
        const int ok = sim_circle_cell_window(centre, c.R, 1.0, 20, 20, c.halfCode, c.dx, c.dy, fc, ec, fr, er);
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " code " << c.halfCode);
        const bool empty = c.endCol < 0;
        EXPECT_EQ(ok, empty ? 0 : c.ok);
        if (!ok) continue;
        EXPECT_EQ(fc, c.firstCol);
        EXPECT_EQ(ec, c.endCol);
        EXPECT_EQ(fr, c.firstRow);
        EXPECT_EQ(er, c.endRow);
    }
}

TEST(KernelStamp, TipAboveTheWorkChangesNothing)
{
    KernelFixture f;
    f.block(41, 41, 0.5, 10);
    f.tool(kBall);
    f.ks.result.cutClass = 3;
    f.ks.result.cut = 1;
    f.ks.engagement.minRadius = 1;
    f.stamp(10, 10, 10.001);
    EXPECT_EQ(f.ks.result.cut, 0);
    EXPECT_EQ(f.ks.result.cutClass, -1);
    EXPECT_EQ(f.ks.engagement.minRadius, 100000.0);
    EXPECT_EQ(heights_of(f.work.grid), std::vector<float>(f.work.grid.cellCount, 10.0f));
    EXPECT_EQ(f.work.grid.shape, 1);
}

TEST(KernelStamp, WindowOutsideTheGridCutsNothing)
{
    for (double x : {-5.6, -5.4}) {  // endCol -1 (empty), and 0 with no point in reach
        KernelFixture f;
        f.block(21, 21, 1.0, 10);
        f.tool(kFlat);
        f.stamp(x, 10, 0);
        EXPECT_EQ(f.ks.result.cut, 0) << x;
        EXPECT_EQ(f.work.grid.shape, 1) << x;
        EXPECT_EQ(heights_of(f.work.grid), std::vector<float>(f.work.grid.cellCount, 10.0f)) << x;
    }
}

// The grid origin is taken off the program position, and the NC origin and tool length applied.
TEST(KernelStamp, ProgramPositionToGrid)
{
    KernelFixture f;
    f.block(41, 41, 0.5, 10, 100, -50);
    f.tool("MAGAZINE 1\nFLAT 2, 20\nLENGTH 50\nSHIFT 3\n");
    f.nc.origin = {90, -60, 1};
    f.stamp(15, 20, 7);  // machine (105, -40, 8), tip z 5 -> grid (5, 10)
    EXPECT_EQ(f.h(10, 20), 5.0f);
    EXPECT_EQ(f.h(12, 20), 5.0f);
    EXPECT_EQ(f.h(13, 20), 10.0f);
    EXPECT_EQ(f.h(10, 22), 5.0f);
    EXPECT_EQ(f.h(10, 23), 10.0f);
    double out[3];
    sim_program_to_grid(f.ks.grid, KernelAxes{}, {15, 20, 7}, f.nc.origin, 3.0, out);
    EXPECT_EQ(out[0], 5.0);
    EXPECT_EQ(out[1], 10.0);
    EXPECT_EQ(out[2], 5.0);
}

// A +X step of 0.5 at pitch 1 cuts the columns from ceil(x - 0.5) to trunc(x + R), those left of
// the tip by their distance across the travel.
TEST(KernelStamp, StepAlongXCutsTheLeadingPart)
{
    KernelFixture f;
    f.block(31, 31, 1.0, 10);
    f.tool("MAGAZINE 1\nBALL 6, 30\nLENGTH 50\n");
    f.stamp(10.2, 15, 0, 0.5, 0, 0);
    for (int32_t ix = 0; ix <= 30; ++ix) {
        const bool inWindow = ix >= 10 && ix <= 13;
        EXPECT_EQ(f.h(ix, 15) < 10.0f, inWindow) << ix;
    }
    // Column 10 lies left of the tip: measured across the travel, it is at the ball's bottom.
    EXPECT_EQ(f.h(10, 15), 0.0f);
    EXPECT_EQ(f.h(10, 17), float(3.0 - std::sqrt(5.0)));
    // Column 11 lies right of the tip: true distance 0.8.
    EXPECT_EQ(f.h(11, 15), float(3.0 - std::sqrt(9.0 - 0.8 * 0.8)));
}

TEST(KernelStamp, StepAlongYUsesTheRowsItPassed)
{
    KernelFixture f;
    f.block(31, 31, 1.0, 10);
    f.tool("MAGAZINE 1\nBALL 6, 30\nLENGTH 50\n");
    f.stamp(15, 10.2, 0, 0, 0.5, 0);
    for (int32_t iy = 0; iy <= 30; ++iy) EXPECT_EQ(f.h(15, iy) < 10.0f, iy >= 10 && iy <= 13) << iy;
    EXPECT_EQ(f.h(17, 10), float(3.0 - std::sqrt(5.0)));  // at or below the tip row: across
}

TEST(KernelStamp, VerticalPlungeMarksEveryPointVertical)
{
    KernelFixture f;
    f.block(41, 41, 0.5, 10);
    f.tool(kBall);
    f.stamp(10, 10, 8, 0, 0, -1);
    ASSERT_EQ(f.ks.result.cut, 1);
    EXPECT_EQ(f.ks.result.cutClass, 1);
    EXPECT_EQ(f.ks.result.lastSide, 1);
    int cut = 0;
    for (uint32_t k = 0; k < f.work.grid.cellCount; ++k) {
        if (f.work.grid.heights[k] == 10.0f) continue;
        ++cut;
        EXPECT_EQ(f.work.grid.paint[k] & PaintBits::sideMask, PaintBits::sideVertical) << k;
    }
    EXPECT_GT(cut, 50);
    EXPECT_EQ(f.work.grid.shape, 2);
}

TEST(KernelStamp, CutSidesAndClass)
{
    struct Case {
        const char* name;
        bool below, above;  // work present below / above the tip's row
        int32_t wantClass;
        uint8_t wantBelow, wantAbove;
    };
    const Case cases[] = {
        {"both sides", true, true, 0, PaintBits::sideDown, PaintBits::sideUp},
        {"above only", false, true, 2, 0, PaintBits::sideUp},
        {"below only", true, false, 3, PaintBits::sideDown, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KernelFixture f;
        f.block(41, 41, 0.5, 10);
        f.tool(kFlat);
        for (int32_t iy = 0; iy < 41; ++iy)
            for (int32_t ix = 0; ix < 41; ++ix)
                if ((iy < 20 && !c.below) || (iy > 20 && !c.above) || iy == 20) f.h(ix, iy) = -5;
        f.move.motion = 2;  // full footprint
        f.stamp(10, 10, 0, 1, 0, 0);
        EXPECT_EQ(f.ks.result.cutClass, c.wantClass);
        EXPECT_EQ(f.paint(20, 15) & PaintBits::sideMask, c.wantBelow);
        EXPECT_EQ(f.paint(20, 25) & PaintBits::sideMask, c.wantAbove);
    }
}

TEST(KernelStamp, PaintBytesKeepBit7AndTakeThePen)
{
    KernelFixture f;
    f.block(41, 41, 0.5, 10);
    f.tool("MAGAZINE 1\nFLAT 10, 20\nLENGTH 50\nPEN 3\n");
    f.paint(20, 20) = 0xCF;  // bit 7, pattern, pen 7, mark
    f.paint(21, 20) = 0x30;
    f.stamp(10, 10, 0, 0, 0, -1);
    EXPECT_EQ(f.paint(20, 20), 0x80 | PaintBits::sideVertical | 6);
    EXPECT_EQ(f.paint(21, 20), PaintBits::sideVertical | 6);
}

TEST(KernelStamp, LineNumbers)
{
    struct Case {
        int32_t subDepth, queued;
        int32_t want;
    };
    const Case cases[] = {{0, 0, 42}, {0, 1, -42}, {2, 0, 7}, {1, 1, -7}};
    for (const Case& c : cases) {
        KernelFixture f;
        f.block(41, 41, 0.5, 10);
        f.tool(kFlat);
        f.move.line = 42;
        f.lineCount = 7;
        f.subDepth = c.subDepth;
        f.move.queued = c.queued;
        f.stamp(10, 10, 5);
        EXPECT_EQ(f.line(20, 20), c.want);
        EXPECT_EQ(f.line(0, 0), 0);
    }
}

// Edge rows and columns count half, a corner a quarter: a flat cut over the whole grid
// removes the grid's area times the depth.
TEST(KernelStamp, BorderPointsWeighHalf)
{
    KernelFixture f;
    f.block(5, 5, 1.0, 10);
    f.tool("MAGAZINE 1\nFLAT 30, 20\nLENGTH 50\n");
    f.toolLimitKind = 1;
    f.stamp(2, 2, 9);
    EXPECT_DOUBLE_EQ(f.ks.result.volume, 16.0);
    f.run.optimise = 1;  // the optimising run keeps volume without a load limit
    f.toolLimitKind = 0;
    f.stamp(2, 2, 8);
    EXPECT_DOUBLE_EQ(f.ks.result.volume, 16.0);
    f.run.optimise = 0;
    f.stamp(2, 2, 7);
    EXPECT_EQ(f.ks.result.volume, 0.0);
    EXPECT_EQ(f.ks.result.cut, 1);
}

// A straight slot of a flat end mill and a ball plunge against their analytic volumes.
TEST(KernelStamp, VolumesMatchTheGeometry)
{
    {
        KernelFixture f;
        f.block(801, 301, 0.1, 10);
        f.tool(kFlat);
        f.toolLimitKind = 1;
        const std::vector<float> before = heights_of(f.work.grid);
        const double y = 15.05, z = 8, step = 0.2, length = 40;
        double volume = 0;
        f.stamp(10, y, z, 0, 0, -1);
        volume += f.ks.result.volume;
        for (int i = 1; i <= int(length / step + 0.5); ++i) {
            f.stamp(10 + i * step, y, z, step, 0, 0);
            volume += f.ks.result.volume;
        }
        const double want = (kPi * 25 + 10 * length) * 2;
        EXPECT_NEAR(volume, want, want * 0.005);
        EXPECT_NEAR(removed_volume(before, f.work.grid), volume, 1e-6 * want);
    }
    {
        KernelFixture f;
        f.block(301, 301, 0.05, 10);
        f.tool(kBall);
        f.toolLimitKind = 1;
        double volume = 0;
        for (int i = 1; i <= 6; ++i) {
            f.stamp(7.5, 7.5, 10 - 0.5 * i, 0, 0, -0.5);
            volume += f.ks.result.volume;
        }
        const double d = 3, R = 5, want = kPi * d * d * (3 * R - d) / 3;
        EXPECT_NEAR(volume, want, want * 0.005);
    }
}

TEST(KernelStamp, PeakFilterAndMoment)
{
    KernelFixture f;
    f.block(41, 41, 0.5, 10);
    f.tool(kFlat);
    f.toolLimitKind = 1;
    f.tools.settings.optimize.opt_torque = 1;
    f.stamp(10, 10, 9);
    const double plain = f.ks.result.volume;
    EXPECT_GT(f.ks.result.moment, 0);
    EXPECT_LT(f.ks.result.moment, plain * 5);
    EXPECT_GT(f.ks.result.moment, plain * 2);
    f.ks.peak = PeakFilter{1, 1.0, 0.5, 3.0};  // points within 1 of the edge dropping more than 0.5
    f.stamp(10, 10, 8);
    EXPECT_GT(f.ks.result.volume, plain);
    EXPECT_LT(f.ks.result.volume, 3 * plain);
    f.ks.peak.minDrop = 1.0;  // a drop of exactly 1 is not more than 1
    f.stamp(10, 10, 7);
    EXPECT_DOUBLE_EQ(f.ks.result.volume, plain);
}

// ARBOR CHECK over a neck and a holder that reach into the work.
TEST(KernelStamp, ArborCheckModes)
{
    struct Case {
        int32_t mode;
        bool lowered, marked, flags;
    };
    const Case cases[] = {
        {0, false, false, false}, {1, false, false, false}, {2, true, false, false},
        {3, true, true, true},   {4, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        KernelFixture f;
        f.block(81, 81, 0.5, 100);
        f.tools.settings.checks.holder = c.mode;
        f.tool("MAGAZINE 1\nFLAT 10, 20\nLENGTH2 50, 20, 10, 12\nARBOR 40, 30\n");
        f.stamp(20, 20, 40);  // neck from 60 at r 5 to 70 at r 6, holder bottom at 90
        EXPECT_EQ(f.h(40 + 10, 40), 40.0f);                         // the cutter's edge
        EXPECT_EQ(f.h(40 + 11, 40) < 100.0f, c.lowered);             // neck, r 5.5
        EXPECT_EQ(f.h(40 + 30, 40) < 100.0f, c.lowered);             // holder, r 15
        EXPECT_EQ(f.ks.result.hitTaper, c.flags ? 1 : 0);
        EXPECT_EQ(f.ks.result.hitArbor, c.flags ? 1 : 0);
        EXPECT_EQ(f.ks.result.hitAttachment, 0);
        EXPECT_EQ(f.work.grid.paintState == 2, c.flags);
        // Mode 2 sets bit 0 of the point only; modes 3 and 4 mark its neighbours too.
        EXPECT_EQ((f.paint(40 + 30, 40) & PaintBits::mark) != 0, c.lowered);
        EXPECT_EQ((f.paint(40 + 41, 40) & PaintBits::mark) != 0, c.marked);  // just outside r 20
    }
}

TEST(KernelStamp, RequiredStickOutAndNeck)
{
    KernelFixture f;
    f.block(81, 81, 0.5, 100);
    f.tools.settings.checks.holder = 1;
    f.tool("MAGAZINE 1\nFLAT 10, 20\nLENGTH2 50, 20, 10, 12\nARBOR 40, 30\n");
    f.stamp(20, 20, 40);
    EXPECT_DOUBLE_EQ(f.ks.required.length, 60.0);      // the holder must start at the work's top
    EXPECT_DOUBLE_EQ(f.ks.required.neckLength, 60.0);  // the neck at the cutter must reach it too
    EXPECT_EQ(f.h(40 + 11, 40), 100.0f);
    EXPECT_EQ(f.ks.result.hitTaper + f.ks.result.hitArbor, 0);
    // With the stick-out found, the holder no longer reaches the work: the window shrinks to
    // the shank and a deeper stamp raises the stick-out again.
    f.stamp(20, 20, 30);
    EXPECT_DOUBLE_EQ(f.ks.required.length, 70.0);
}

TEST(KernelStamp, HeightAndChipWidthChecks)
{
    struct Case {
        const char* table;
        int32_t heightMode, chipMode;
        double z;
        int32_t hitLength, hitBottom;
        double height, tipWidth;
    };
    const Case cases[] = {
        {kFlat, 2, 0, 75, 1, 0, 0, 0},     // 25 deep with a flute of 20
        {kFlat, 2, 0, 85, 0, 0, 0, 0},     // 15 deep
        {kFlat, 1, 0, 75, 0, 0, 25, 0},
        {"MAGAZINE 1\nVERTICAL 20, 5, 15\nLENGTH 50\n", 0, 2, 95, 0, 1, 0, 0},
        {"MAGAZINE 1\nVERTICAL 20, 5, 15\nLENGTH 50\n", 0, 1, 95, 0, 0, 0, 10},
        {kBall, 0, 2, 95, 0, 0, 0, 0},     // no dead centre
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.table << " " << c.heightMode << " " << c.chipMode);
        KernelFixture f;
        f.block(81, 81, 0.5, 100);
        f.tools.settings.checks.fluteLength = c.heightMode;
        f.tools.settings.checks.chipWidth = c.chipMode;
        f.tool(c.table);
        f.stamp(20, 20, c.z, 0, 0, -1);
        EXPECT_EQ(f.ks.result.hitLength, c.hitLength);
        EXPECT_EQ(f.ks.result.hitBottom, c.hitBottom);
        EXPECT_EQ(f.work.grid.paintState == 2, c.hitLength || c.hitBottom);
        EXPECT_DOUBLE_EQ(f.ks.required.height, c.height);
        EXPECT_DOUBLE_EQ(f.ks.required.tipWidth, c.tipWidth);
        if (c.hitLength || c.hitBottom) {
            EXPECT_GT(f.ks.engagement.maxRadius, 0);
            EXPECT_EQ(f.ks.engagement.minRadius, 0.0);
        }
    }
}

TEST(KernelStamp, RapidInterferenceAndOffsetMarks)
{
    struct Case {
        int32_t motion;
        double feed;
        int32_t interference, offsetPaint;
        bool marked;
    };
    const Case cases[] = {
        {0, 0, 1, 0, true}, {1, 100, 1, 0, false}, {1, 1e9, 1, 0, true}, {0, 0, 0, 0, false}, {1, 100, 0, 1, true},
    };
    for (const Case& c : cases) {
        KernelFixture f;
        f.block(41, 41, 0.5, 10);
        f.tools.settings.checks.interference = c.interference;
        f.tool(kFlat);
        f.move.motion = c.motion;
        f.move.feed = c.feed;
        f.radiusOffsetPaint = c.offsetPaint;
        f.move.offsetInterference = 1;
        f.stamp(10, 10, 5);
        // Column 30 is the cutter's edge; the mark reaches its neighbour and no further.
        EXPECT_EQ((f.paint(30, 20) & PaintBits::mark) != 0, c.marked) << c.motion << " " << c.feed;
        EXPECT_EQ((f.paint(31, 20) & PaintBits::mark) != 0, c.marked) << c.motion << " " << c.feed;
        EXPECT_EQ(f.paint(32, 20), 0);
        EXPECT_EQ(f.work.grid.paintState == 2, c.marked && c.interference > 0);
    }
}

TEST(KernelStamp, ClearanceBandContact)
{
    struct Case {
        int32_t optimise;
        float height;  // of one point just outside the cutter
        int32_t want;
    };
    const Case cases[] = {{1, 5.05f, 1}, {1, 4.95f, 2}, {1, 4.85f, 0}, {0, 5.05f, 1}, {0, 4.95f, 0}};
    for (const Case& c : cases) {
        KernelFixture f;
        f.block(41, 41, 0.5, 10);
        std::fill_n(f.work.grid.heights, f.work.grid.cellCount, 0.0f);
        f.tools.settings.define.tool_clearance_mode = 2;
        f.tools.settings.define.tool_clearance = 0.6;
        f.run.optimise = c.optimise;
        f.tool(kFlat);
        ttl_derive_tool_values(f.tools.tool, ToolContext{f.tools.settings, f.tools.machine, f.tools.host, 0.5, false,
                                                         c.optimise != 0});
        f.move.motion = 0;
        f.h(31, 20) = c.height;  // r 5.5: band distance b = 5.5 - clearance, on the flat bottom
        f.stamp(10, 10, 5);
        EXPECT_EQ(f.ks.result.contact, c.want) << c.optimise << " " << c.height;
        EXPECT_EQ(f.ks.result.cut, 0);
        EXPECT_EQ(f.h(31, 20), c.height);
        // From the contact on, every band point counts as engaged.
        if (c.want) {
            EXPECT_GE(f.ks.engagement.maxRadius, 5.5);
        } else {
            EXPECT_EQ(f.ks.engagement.maxRadius, 0.0);
        }
    }
}

TEST(KernelStamp, WatchedPoint)
{
    struct Case {
        int32_t byHeight;
        float watchHeight;
        int32_t batch;
        int32_t want;
    };
    const Case cases[] = {{0, 0, 0, 1}, {1, 10.0f, 0, 1}, {1, 9.5f, 0, 0}, {0, 0, 1, 0}};
    for (const Case& c : cases) {
        KernelFixture f;
        f.block(41, 41, 0.5, 10);
        f.tool(kFlat);
        f.work.state.watch_cell = 20 * 41 + 22;
        f.ks.watch_by_height = c.byHeight;
        f.ks.watch_height = c.watchHeight;
        f.batchMode = c.batch;
        f.stamp(10, 10, 5);
        EXPECT_EQ(f.run.watchHit, c.want) << c.byHeight << " " << c.watchHeight << " " << c.batch;
        EXPECT_EQ(f.h(22, 20), 5.0f);
    }
}

// The columns a stamp takes for mesh points follow the screen's mesh step from one stamp to the
// next, also when the window stays where it was.
TEST(KernelStamp, MeshPointsFollowAChangedMeshStep)
{
    KernelFixture f;
    f.block(41, 41, 0.5, 10);
    f.tool("MAGAZINE 1\nFLAT 2, 20\nLENGTH 50\n");
    const size_t n = f.work.grid.cellCount;
    int16_t* sxy = f.work.grid.screenXY.data();
    struct Step {
        int32_t meshStep;
        double z;
        bool grows;  // the old position of column 21 (not a multiple of 4) grows the rectangle
    };
    const Step steps[] = {{4, 5, false}, {1, 4, true}, {4, 3, false}, {2, 2, false}, {1, 1, true}};
    for (const Step& st : steps) {
        f.ks.screen.meshStep = st.meshStep;
        sxy[20 * 41 + 21] = 950;
        sxy[n + 20 * 41 + 21] = -950;
        f.stamp(10, 10, st.z);
        ASSERT_EQ(f.h(21, 20), float(st.z)) << "mesh step " << st.meshStep;
        EXPECT_EQ(f.ks.screen.dirty.xmax >= 950, st.grows) << "mesh step " << st.meshStep;
        EXPECT_EQ(f.ks.screen.dirty.ymin <= -950, st.grows) << "mesh step " << st.meshStep;
    }
}

TEST(KernelStamp, ScreenPointsAndDirtyRectangle)
{
    KernelFixture f;
    f.block(41, 41, 0.5, 10);
    f.tool("MAGAZINE 1\nFLAT 2, 20\nLENGTH 50\n");
    f.ks.screen.meshStep = 4;
    const size_t n = f.work.grid.cellCount;
    int16_t* sxy = f.work.grid.screenXY.data();
    sxy[20 * 41 + 20] = 900;  // a mesh point: its old position grows the rectangle
    sxy[n + 20 * 41 + 20] = -900;
    sxy[20 * 41 + 21] = 950;  // not a mesh point: its old position does not
    f.stamp(10, 10, 5);
    int16_t x, y;
    f.display.draw_project_point16(10.5, 10, 5, &x, &y);
    EXPECT_EQ(sxy[20 * 41 + 21], x);
    EXPECT_EQ(sxy[n + 20 * 41 + 21], y);
    int32_t xmin = 999999, xmax = -999999, ymin = 999999, ymax = -999999;
    for (int32_t iy = 18; iy <= 22; ++iy)
        for (int32_t ix = 18; ix <= 22; ++ix) {
            if (f.h(ix, iy) != 5.0f) continue;
            f.display.draw_project_point16(ix * 0.5, iy * 0.5, 5, &x, &y);
            xmin = std::min<int32_t>(xmin, x), xmax = std::max<int32_t>(xmax, x);
            ymin = std::min<int32_t>(ymin, y), ymax = std::max<int32_t>(ymax, y);
        }
    xmax = std::max(xmax, 900), ymin = std::min(ymin, -900);
    EXPECT_EQ(f.ks.screen.dirty, (DirtyRect{xmax, ymax, xmin, ymin}));

    // Kind 2 keeps one rectangle per move; kind 3 and batch mode project nothing.
    f.run.kind = 2;
    const DirtyRect first = f.ks.screen.dirty;
    f.stamp(10, 10, 4, 0, 0, -1, 2);
    EXPECT_EQ(f.ks.screen.dirty.xmax, std::max(first.xmax, f.ks.screen.dirty.xmax));
    EXPECT_LE(f.ks.screen.dirty.xmin, first.xmin);
    for (int kind3 = 0; kind3 < 2; ++kind3) {
        KernelFixture g;
        g.block(41, 41, 0.5, 10);
        g.tool(kFlat);
        if (kind3) g.run.kind = 3;
        else g.batchMode = 1;
        g.stamp(10, 10, 5, 0, 0, 0, 1);
        EXPECT_EQ(g.ks.screen.dirty, DirtyRect{});
        const std::vector<int16_t> zero(2 * g.work.grid.cellCount, 0);
        EXPECT_TRUE(std::equal(zero.begin(), zero.end(), g.work.grid.screenXY.data()));
        EXPECT_EQ(g.h(20, 20), 5.0f);
    }
}

}  // namespace
