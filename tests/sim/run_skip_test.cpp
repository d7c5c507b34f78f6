// The steps of a move pass over what the step before left covered only while nothing else can
// have changed the work: material put back while the run handed a message on, or while it was
// paused, is cut by the next step as by a run that walks every point.
#include <algorithm>

#include <gtest/gtest.h>

#include "tests/sim/run_scenario.h"

namespace {

// A ball of 3 along a diagonal, level and then rising, 1 mm into the 10 x 5 block.
const char* const kProgram = "%\nG01X1.Y1.Z9.F500\nX9.Y4.\nX1.Y4.5Z9.5\nM00\nX9.Y1.Z9.5\nG01Z12.\n%\n";

ScenarioSetup ball_setup()
{
    ScenarioSetup setup;
    setup.table = "MAGAZINE 1\nBALL 3, 20\nLENGTH 50\n";
    setup.start = {1, 1, 12};
    return setup;
}

struct Cut {
    std::vector<float> heights;
    std::vector<uint8_t> paint;
    double removed = 0;
    int64_t passedOver = 0;
};

// The program cut and shown as a result; `weld` puts the block's top back at pump `at` (0
// never) and during the M00 pause.
Cut cut(int32_t skip, int at, bool weldWhilePaused)
{
    Scenario s(kProgram, ball_setup());
    s.ks.skipCovered = skip;
    s.sim.RunMode = kRunModeM00;
    auto weld = [&] { std::fill_n(s.grid.heights, s.grid.cellCount, 10.0f); };
    if (at > 0)
        s.host.on_pump = [&](int n) {
            if (n == at) weld();
        };
    EXPECT_EQ(s.command(kCmdCutResult), kRunNormalPaused);
    if (weldWhilePaused) weld();
    EXPECT_EQ(s.go(), 1);
    EXPECT_EQ(s.ended, 1);
    return {s.heights(), {s.grid.paint, s.grid.paint + s.grid.cellCount}, s.step.removed, s.ks.passedOver};
}

TEST(RunSkip, MaterialPutBackBetweenStepsIsCutAsWhenEveryPointIsWalked)
{
    const Cut plain = cut(1, 0, false);
    EXPECT_GT(plain.passedOver, 0) << "the steps of the level and the rising moves pass over points";
    EXPECT_EQ(cut(0, 0, false).heights, plain.heights);

    struct Case { const char* what; int at; bool paused; };
    const Case cases[] = {
        {"put back while the level move hands a message on", 8, false},
        {"put back while the rising move hands a message on", 24, false},
        {"put back during the pause", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Cut want = cut(0, c.at, c.paused);
        const Cut got = cut(1, c.at, c.paused);
        EXPECT_EQ(want.passedOver, 0);
        EXPECT_TRUE(got.heights == want.heights);
        EXPECT_TRUE(got.paint == want.paint);
        EXPECT_EQ(got.removed, want.removed);
        EXPECT_NE(want.heights, plain.heights) << "the material put back changed the result";
    }
}

}  // namespace
