// The stamps of the radius mill and the scribing tool, and the stamp of every tool kind.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/sim/kernel_fixture.h"

namespace {

// D 20, R 3, c 1: the flat 10 - 3 - sqrt(5) in radius, the ring at 7, the arc centre 3 up.
const char* const kRadius = "MAGAZINE 1\nRADIUS 20, 3, 1\nLENGTH 50\nPEN 2\n";

// The radius mill's profile above the tip at radius r, as the tool is drawn: the recessed flat
// 1 up to its radius, then the corner arc of radius 3 about the ring at 7, centre 3 up.
double radius_profile(double r)
{
    const double flat = 10.0 - 3.0 - std::sqrt(5.0);
    if (r <= double(float(flat))) return 1.0;
    return 3.0 - std::sqrt(std::max(0.0, 9.0 - (7.0 - r) * (7.0 - r)));
}

TEST(RadiusMill, DerivedValues)
{
    KernelFixture f;
    f.tool(kRadius);
    const CurrentTool& t = f.tools.tool;
    EXPECT_EQ(t.kind, kToolRadius);
    EXPECT_EQ(t.flatRadius, float(10.0 - 3.0 - std::sqrt(5.0)));
    EXPECT_NEAR(t.flatRadius, 4.764, 0.001);
    EXPECT_EQ(t.cornerHeight, 1.0f);
    EXPECT_EQ(t.arcCentreR, 7.0);
    EXPECT_EQ(t.centreRise, 3.0);
    EXPECT_EQ(t.radiusMillR2, double(t.flatRadius) * double(t.flatRadius));
}

// A plunge to the tip at 0 lowers each point above the profile exactly onto it, in single
// precision; a point on the profile or below it stays as it was.
TEST(RadiusMill, ProfileLowersPointsOntoIt)
{
    struct Case {
        double r;      // distance from the axis along +X
        float before;  // the point's height
        float want;
    };
    const Case cases[] = {
        {0, 5, 1.0f},                                 // the flat stands 1 above the tip
        {2, 5, 1.0f},
        {4.5, 5, 1.0f},
        {5, 5, float(3.0 - std::sqrt(5.0))},          // the inner arc, 0.764
        {7, 5, 0.0f},                                 // the ring is the lowest
        {9, 5, float(3.0 - std::sqrt(5.0))},          // 0.764 again outside
        {10, 5, 3.0f},                                // the arc's top at the edge
        {2, 1.0f, 1.0f},                              // on the profile: unchanged
        {9, float(3.0 - std::sqrt(5.0)), float(3.0 - std::sqrt(5.0))},
        {9, 0.5f, 0.5f},                              // below it
        {5, 0.9f, float(3.0 - std::sqrt(5.0))},       // below the flat, inside the ring: still cut
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "r " << c.r << " from " << c.before);
        KernelFixture f;
        f.block(61, 41, 0.5, 5);
        f.tool(kRadius);
        const int32_t ix = 20 + int32_t(std::lround(c.r / 0.5));
        f.h(ix, 20) = c.before;
        f.move.line = 5;
        f.stamp(10, 10, 0, 0, 0, -1);
        EXPECT_EQ(f.h(ix, 20), c.want);
        EXPECT_EQ(c.want, std::min(c.before, float(radius_profile(c.r))));
        const bool cut = c.want < c.before;
        EXPECT_EQ(f.paint(ix, 20) != 0, cut) << "pen bits only where it cut";
        EXPECT_EQ(f.line(ix, 20) != 0, cut);
    }
    // Every other point of the footprint too: by its radius, in single precision.
    KernelFixture f;
    f.block(61, 61, 0.5, 5);
    f.tool(kRadius);
    f.stamp(15, 15, 0, 0, 0, -1);
    for (int32_t iy = 0; iy < 61; ++iy)
        for (int32_t ix = 0; ix < 61; ++ix) {
            const double r = std::hypot(ix * 0.5 - 15, iy * 0.5 - 15);
            const float want = r <= 10 ? std::min(5.0f, float(radius_profile(r))) : 5.0f;
            ASSERT_EQ(f.h(ix, iy), want) << ix << " " << iy;
        }
    EXPECT_EQ(f.ks.result.cut, 1);
    EXPECT_EQ(f.work.grid.shape, 2);
}

// A +X or +Y step measures a point behind the tip across the path only when it lies at least
// the ring's radius to the side and within the step; any other point by its true distance.
TEST(RadiusMill, DistanceRulesOfAStep)
{
    struct Case {
        const char* name;
        double tipX, tipY, dx, dy;  // the step ends at the tip
        double px, py;              // the point
        double measured;            // the radius it is cut at
    };
    const double tx = 20.3, ty = 20.0;
    const Case cases[] = {
        {"+X, 8 to the side, within the step", tx, ty, 0.5, 0, 20.0, 12.0, 8.0},
        {"+X, 6 to the side", tx, ty, 0.5, 0, 20.0, 14.0, std::hypot(0.3, 6.0)},
        {"+X, right behind the tip on the path", tx, ty, 0.5, 0, 20.0, 20.0, 0.3},
        {"+X, ahead of the tip", tx, ty, 0.5, 0, 20.5, 12.0, std::hypot(0.2, 8.0)},
        {"+X, at the previous tip", 20.5, ty, 0.5, 0, 20.0, 12.0, std::hypot(0.5, 8.0)},
        {"-X, 8 to the side, within the step", 19.7, ty, -0.5, 0, 20.0, 28.0, 8.0},
        {"+Y, 8 to the side, within the step", ty, tx, 0, 0.5, 12.0, 20.0, 8.0},
        {"+Y, 6 to the side", ty, tx, 0, 0.5, 14.0, 20.0, std::hypot(0.3, 6.0)},
        {"-Y, 8 to the side, within the step", ty, 19.7, 0, -0.5, 28.0, 20.0, 8.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KernelFixture f;
        f.block(81, 81, 0.5, 5);
        f.tool(kRadius);
        const int32_t ix = int32_t(std::lround(c.px / 0.5)), iy = int32_t(std::lround(c.py / 0.5));
        f.stamp(c.tipX, c.tipY, 0, c.dx, c.dy, 0);
        EXPECT_EQ(f.h(ix, iy), float(radius_profile(c.measured)));
    }
}

// CHIP-W CHECK on the recessed flat: mode 1 keeps a point inside it at its height (pen bits and
// line written) and asks for the centre height it would need; mode 2 cuts it and reports it.
TEST(RadiusMill, ChipWidthCheckOnTheFlat)
{
    struct Case {
        int32_t mode;
        float inside;        // the point at r 2 (on the flat)
        double centerHeight;
        int32_t hitBottom;
    };
    const Case cases[] = {{0, 4.0f, 0, 0}, {1, 5.0f, 1.0, 0}, {2, 4.0f, 0, 1}, {3, 4.0f, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        KernelFixture f;
        f.block(61, 61, 0.5, 5);
        f.tools.settings.checks.chipWidth = c.mode;
        f.tool(kRadius);
        f.toolLimitKind = 1;
        f.move.line = 12;
        const std::vector<float> before = heights_of(f.work.grid);
        f.stamp(15, 15, 3, 0, 0, -1);  // the flat at 4, one below the top
        EXPECT_EQ(f.h(34, 30), c.inside);
        EXPECT_EQ(f.paint(34, 30) & PaintBits::penMask, 2 * 2) << "the pen bits are written in every mode";
        EXPECT_EQ(f.line(34, 30), 12);
        EXPECT_EQ(f.h(44, 30), 3.0f) << "the ring cuts in every mode";
        EXPECT_EQ(f.ks.result.cut, 1);
        EXPECT_DOUBLE_EQ(f.ks.required.centerHeight, c.centerHeight);
        EXPECT_EQ(f.ks.required.tipWidth, 0.0);
        EXPECT_EQ(f.ks.result.hitBottom, c.hitBottom);
        EXPECT_EQ(f.work.grid.paintState == 2, c.hitBottom == 1);
        EXPECT_EQ((f.paint(34, 30) & PaintBits::mark) != 0, c.hitBottom == 1);
        // A point kept at its height removed nothing.
        EXPECT_NEAR(f.ks.result.volume, removed_volume(before, f.work.grid), 1e-9);
        EXPECT_GT(f.ks.result.volume, 0);
    }
}


// The clearance band widens the ring by the clearance on both sides; a clearance larger than the
// corner radius, or a flat narrower than the arc reaches, still gives finite heights.
TEST(RadiusMill, BandProfile)
{
    KernelFixture f;
    f.tool(kRadius);
    struct Case {
        double r, clearance;
        float flatRadius;  // 0: the tool's own
        double want;       // above the tip
    };
    const double C = 3.0;
    const Case cases[] = {
        {2, 0.5, 0, 1.0},                                  // r + clearance on the flat
        {4.5, 0.5, 0, C - std::sqrt(9.0 - 2.0 * 2.0)},     // the inner arc 0.5 nearer the ring
        {6.8, 0.5, 0, 0.0},                                // within the clearance of the ring
        {7.3, 0.5, 0, 0.0},
        {8, 0.5, 0, C - std::sqrt(9.0 - 0.5 * 0.5)},       // the outer arc 0.5 further out
        {12, 5, 0, 0.0},                                   // a clearance larger than the corner
        {0, 5, 0, C - std::sqrt(5.0)},
        {2, 0.5, 1.0f, C},                                 // the arc ends at its centre height
        {20, 5, 0, C},
    };
    for (const Case& c : cases) {
        CurrentTool t = f.tools.tool;
        t.clearance = c.clearance;
        if (c.flatRadius > 0) t.flatRadius = c.flatRadius;
        const float z = sim_radius_mill_band_height(t, 10.0, 10.0 + t.centreRise, c.r);
        EXPECT_TRUE(std::isfinite(z)) << c.r << " " << c.clearance;
        EXPECT_EQ(z, float(10.0 + c.want)) << c.r << " " << c.clearance;
    }

    // A rapid with TOOL CLEARANCE 5 meets the work outside the cutter and cuts nothing there.
    KernelFixture g;
    g.block(81, 81, 0.5, 5);
    g.tools.settings.define.tool_clearance_mode = 2;
    g.tools.settings.define.tool_clearance = 5;
    g.tool(kRadius);
    ttl_derive_tool_values(g.tools.tool, ToolContext{g.tools.settings, g.tools.machine, g.tools.host, 0.5, false, false});
    ASSERT_EQ(g.tools.tool.clearance, 5.0);
    g.move.motion = 0;
    g.stamp(20, 20, 4.5);
    EXPECT_EQ(g.ks.result.contact, 1);
    EXPECT_GE(g.ks.engagement.maxRadius, 10.0);
    for (uint32_t k = 0; k < g.work.grid.cellCount; ++k) ASSERT_TRUE(std::isfinite(g.work.grid.heights[k])) << k;
    EXPECT_EQ(g.h(40 + 28, 40), 5.0f) << "r 14: inside the band, outside the cutter";
    EXPECT_EQ(g.h(40 + 14, 40), 4.5f) << "r 7: the ring";
}

// A rapid of the radius mill into the work is a rapid interference: marked and engaged.
TEST(RadiusMill, RapidIntoTheWork)
{
    KernelFixture f;
    f.block(61, 61, 0.5, 5);
    f.tools.settings.checks.interference = 1;
    f.tool(kRadius);
    f.move.motion = 0;
    f.stamp(15, 15, 4, 0, 0, -1);
    EXPECT_EQ(f.ks.result.cut, 1);
    EXPECT_EQ(f.work.grid.paintState, 2);
    EXPECT_NE(f.paint(44, 30) & PaintBits::mark, 0);
    EXPECT_GT(f.ks.engagement.maxRadius, 7.0);
}

// Every tool kind has its stamp: a feed stamp deep in a block changes the work, and a stamp
// above the work afterwards reports nothing cut.
TEST(KernelStamp, EveryToolKindHasItsStamp)
{
    struct Case {
        const char* line;
        int32_t kind;
    };
    const Case cases[] = {
        {"DRILL 8, 118, 30", kToolDrill},          {"BALL 8, 30", kToolBall},
        {"FLAT 8, 30", kToolFlat},                 {"BULL 8, 1, 30", kToolBull},
        {"TAPERBALL 1, 3; 8, 30", kToolTaperBall}, {"VERTICAL 8, 2, 30", kToolVertical},
        {"OVAL 8, 2, 3, 30", kToolOval},           {"RADIUS 8, 1, 0.5", kToolRadius},
        {"KEGAKI 1, 0.5", kToolScriber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        KernelFixture f;
        f.block(41, 41, 0.5, 10);
        f.tool(std::string("MAGAZINE 1\n") + c.line + "\nLENGTH 50\nPEN 1\n");
        ASSERT_EQ(f.tools.tool.kind, c.kind);
        f.move.feed = 100;
        const std::vector<float> before = heights_of(f.work.grid);
        f.stamp(10, 10, 7, 0, 0, -1);
        EXPECT_NE(heights_of(f.work.grid), before);
        EXPECT_EQ(f.work.grid.shape, 2);
        EXPECT_LT(f.h(20, 20), 10.0f);
        f.stamp(10, 10, 10.5, 0, 0, 1);
        EXPECT_EQ(f.ks.result.cut, 0);
        EXPECT_EQ(f.ks.result.hitArbor + f.ks.result.hitTaper + f.ks.result.hitLength + f.ks.result.hitBottom +
                      f.ks.result.hitAttachment,
                  0);
    }
}

// ---- the scribing tool ----

// Diameter 1, depth 0.5, pen 3.
const char* const kScriber = "MAGAZINE 1\nKEGAKI 1, 0.5\nLENGTH 50\nPEN 3\n";

struct ScriberFixture : KernelFixture {
    explicit ScriberFixture(const char* table = kScriber, int level = 1)
    {
        set_data_level(work.grid, level);
        block(101, 101, 0.1, 10);
        tool(table);
        tools.settings.checks.rapidFeedThreshold = 10000;
        move.feed = 500;
        move.line = 7;
        toolLimitKind = 0;  // the scriber sums its volume in every run
    }
    // The surface the run starts from, as the run's set-up keeps it.
    void start_run()
    {
        work_save_undo(work.grid, work.nc.link());
        ASSERT_EQ(sim_scribe_reference_for_run(ks.scribe, work.grid, tools.table), 1);
    }
    // A scribed line from (x0, y0) to (x1, y1) in steps of 0.05.
    double line_xy(double x0, double y0, double x1, double y1, double z = 3)
    {
        const int n = int(std::lround(std::hypot(x1 - x0, y1 - y0) / 0.05));
        double volume = 0;
        for (int k = 0; k <= n; ++k) {
            const double x = x0 + (x1 - x0) * k / n, y = y0 + (y1 - y0) * k / n;
            stamp(x, y, z, (x1 - x0) / n, (y1 - y0) / n, 0);
            volume += ks.result.volume;
        }
        return volume;
    }
};

TEST(Scriber, Stamps)
{
    const float bottom = 10.0f - 0.5f;
    struct Case {
        const char* name;
        std::function<void(ScriberFixture&)> act;
        std::function<void(ScriberFixture&, const std::vector<float>& before)> check;
        const char* table = kScriber;
    };
    // A stamp at (x, y) on the edge of the 10 x 10 work: its volume is what the work's measure
    // finds, `share` of the disc 0.5 deep.
    auto weighs = [](const char* name, double x, double y, double share) {
        return Case{name, [x, y](ScriberFixture& f) { f.stamp(x, y, 3); },
                    [share](ScriberFixture& f, const std::vector<float>& before) {
                        EXPECT_NEAR(f.ks.result.volume, removed_volume(before, f.work.grid), 1e-12);
                        EXPECT_NEAR(f.ks.result.volume, 0.5 * 3.14159265 * 0.25 * share, 0.02);
                    }};
    };
    const Case cases[] = {
        {"a rapid scribes nothing and reports nothing, after another tool's cut too",
         [](ScriberFixture& f) {
             f.ks.result.cut = 1;
             f.ks.result.hitArbor = f.ks.result.contact = 1;
             f.ks.result.volume = 3;
             f.move.motion = 0;
             f.stamp(5, 5, 3);
         },
         [](ScriberFixture& f, const std::vector<float>& before) {
             EXPECT_EQ(heights_of(f.work.grid), before);
             EXPECT_EQ(f.paint(50, 50), 0);
             EXPECT_EQ(f.ks.result.cut, 0);
             EXPECT_EQ(f.ks.result.hitArbor + f.ks.result.contact, 0);
             EXPECT_EQ(f.ks.result.volume, 0.0);
         }},
        {"a feed at RAPID FEEDRATE scribes nothing",
         [](ScriberFixture& f) {
             f.ks.result.cut = 1;
             f.move.feed = 10000;
             f.stamp(5, 5, 3);
         },
         [](ScriberFixture& f, const std::vector<float>& before) {
             EXPECT_EQ(heights_of(f.work.grid), before);
             EXPECT_EQ(f.ks.result.cut, 0);
         }},
        {"a feed below it scribes the disc to the depth",
         [](ScriberFixture& f) {
             f.move.feed = 9999;
             f.stamp(5.02, 5.01, 3);
         },
         [bottom](ScriberFixture& f, const std::vector<float>& before) {
             for (int32_t iy = 40; iy <= 60; ++iy)
                 for (int32_t ix = 40; ix <= 60; ++ix) {
                     const bool in = std::hypot(ix * 0.1 - 5.02, iy * 0.1 - 5.01) < 0.5;
                     EXPECT_EQ(f.h(ix, iy), in ? bottom : 10.0f) << ix << " " << iy;
                     EXPECT_EQ(f.paint(ix, iy), in ? 6 : 0) << ix << " " << iy;
                     EXPECT_EQ(f.line(ix, iy), in ? 7 : 0) << ix << " " << iy;
                 }
             EXPECT_EQ(f.ks.result.cut, 0) << "the run sees scribing as feeding";
             EXPECT_EQ(f.ks.result.moment, 0.0);
             EXPECT_NEAR(f.ks.result.volume, removed_volume(before, f.work.grid), 1e-12);
             EXPECT_GT(f.ks.result.volume, 0.3);
             EXPECT_EQ(f.work.grid.shape, 2);
         }},
        {"two crossing lines meet at one depth below the surface before the run",
         [](ScriberFixture& f) {
             f.line_xy(1, 5, 9, 5);
             f.line_xy(5, 1, 5, 9);
         },
         [bottom](ScriberFixture& f, const std::vector<float>&) {
             EXPECT_EQ(f.h(50, 50), bottom);
             for (uint32_t k = 0; k < f.work.grid.cellCount; ++k)
                 ASSERT_TRUE(f.work.grid.heights[k] == 10.0f || f.work.grid.heights[k] == bottom) << k;
         }},
        {"a point cut deeper earlier stays as it is",
         [](ScriberFixture& f) {
             f.h(50, 50) = 8.0f;
             f.paint(50, 50) = 0x12;
             f.stamp(5, 5, 3);
         },
         [bottom](ScriberFixture& f, const std::vector<float>&) {
             EXPECT_EQ(f.h(50, 50), 8.0f);
             EXPECT_EQ(f.paint(50, 50), 0x12);
             EXPECT_EQ(f.line(50, 50), 0);
             EXPECT_EQ(f.h(51, 50), bottom);
         }},
        {"a point at the depth takes the pen and the line again and adds no volume",
         [](ScriberFixture& f) {
             f.line_xy(2, 5, 8, 5);
             std::fill_n(f.work.grid.paint, f.work.grid.cellCount, uint8_t(0x80));
             f.move.line = 9;
             f.stamp(5, 5, 3);
         },
         [](ScriberFixture& f, const std::vector<float>&) {
             EXPECT_EQ(f.ks.result.volume, 0.0);
             EXPECT_EQ(f.paint(50, 50), 0x80 | 6);
             EXPECT_EQ(f.line(50, 50), 9);
             EXPECT_EQ(f.line(50, 49), 9);
         }},
        {"pen 0 with depth 0 sets bit 0 only and keeps the heights",
         [](ScriberFixture& f) {
             std::fill_n(f.work.grid.paint, f.work.grid.cellCount, uint8_t(0x36));
             f.stamp(5, 5, 3);
         },
         [](ScriberFixture& f, const std::vector<float>& before) {
             EXPECT_EQ(heights_of(f.work.grid), before);
             EXPECT_EQ(f.paint(50, 50), 0x37);
             EXPECT_EQ(f.paint(60, 50), 0x36);
             EXPECT_EQ(f.line(50, 50), 7);
             EXPECT_EQ(f.ks.result.volume, 0.0);
         },
         "MAGAZINE 1\nKEGAKI 1, 0\nLENGTH 50\n"},
        {"a tip above the work scribes",
         [](ScriberFixture& f) { f.stamp(5, 5, 60); },
         [bottom](ScriberFixture& f, const std::vector<float>&) { EXPECT_EQ(f.h(50, 50), bottom); }},
        {"in the high-speed run the paint byte is the pen's",
         [](ScriberFixture& f) {
             f.run.highSpeed = 1;
             std::fill_n(f.work.grid.paint, f.work.grid.cellCount, uint8_t(0xB1));
             f.stamp(5, 5, 3);
         },
         [](ScriberFixture& f, const std::vector<float>&) {
             EXPECT_EQ(f.paint(50, 50), 6);
             EXPECT_EQ(f.paint(60, 50), 0xB1);
         }},
        weighs("edge points weigh half, a corner a quarter", 0, 0, 0.25),
        weighs("the far corner weighs a quarter, its edges half", 10, 10, 0.25),
        weighs("the last column weighs half", 10, 5.03, 0.5),
        weighs("the last row weighs half", 5.03, 10, 0.5),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriberFixture f(c.table);
        f.start_run();
        const std::vector<float> before = heights_of(f.work.grid);
        c.act(f);
        c.check(f, before);
    }
}

TEST(Scriber, WatchedPointAndScreen)
{
    for (int32_t batch = 0; batch < 2; ++batch) {
        ScriberFixture f;
        f.start_run();
        f.batchMode = batch;
        f.work.state.watch_cell = 50 * 101 + 50;
        f.stamp(5, 5, 3);
        EXPECT_EQ(f.run.watchHit, batch ? 0 : 1);
        int16_t x, y;
        f.display.draw_project_point16(5, 5, 9.5, &x, &y);
        EXPECT_EQ(f.work.grid.screenXY[50 * 101 + 50], batch ? 0 : x);
        EXPECT_EQ(f.ks.screen.dirty.xmin <= x && f.ks.screen.dirty.xmax >= x, batch == 0);
    }
}

// A work without the undo pair: the run's set-up takes a copy of the surface when the tool table
// holds a scribing tool; a scribing tool it did not see takes it at its first stamp; a copy that
// cannot be had scribes nothing and tells the run.
TEST(Scriber, SurfaceBeforeTheRunWithoutTheUndoPair)
{
    struct Case {
        int level;
        bool tableHasScriber;
        bool memory;
        float want;  // at the point cut before the first scribing stamp
    };
    const Case cases[] = {
        {3, true, true, 9.5f},   // against the surface at the set-up
        {4, true, true, 9.5f},
        {3, false, true, 9.3f},  // taken at the first stamp: the earlier cut is its surface
        {4, true, false, 9.8f},  // no copy: nothing scribed
        {4, false, false, 9.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " scriber " << c.tableHasScriber << " memory "
                                        << c.memory);
        ScriberFixture f(kScriber, c.level);
        ASSERT_TRUE(f.work.grid.heightsB.empty());
        if (!c.memory) f.work.grid.config.memoryLimit = work_memory_bytes(f.work.grid) + 1000;
        ToolTableState table = f.tools.table;
        if (!c.tableHasScriber) table.tool_slots[1].kind = kToolFlat;
        EXPECT_EQ(sim_scribe_reference_for_run(f.ks.scribe, f.work.grid, table), c.memory || !c.tableHasScriber ? 1 : 0);
        EXPECT_EQ(f.ks.scribe.copy != nullptr, c.tableHasScriber && c.memory);
        f.h(50, 50) = 9.8f;  // cut earlier in the run
        f.line_xy(4, 5, 6, 5);
        EXPECT_EQ(f.h(50, 50), c.want);
        EXPECT_EQ(f.ks.scribe.failed, c.memory ? 0 : 1);
        EXPECT_EQ(f.h(40, 50), c.memory ? 9.5f : 10.0f);
        f.line_xy(5, 4, 5, 6);  // crossing: no deeper
        EXPECT_EQ(f.h(50, 50), c.want);
        sim_scribe_reference_free(f.ks.scribe);
        EXPECT_EQ(f.ks.scribe.copy, nullptr);
    }
}

}  // namespace
