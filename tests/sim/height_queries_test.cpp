// The height queries over small blocks with a ball end mill of radius 5.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/height_queries.h"
#include "tests/sim/kernel_fixture.h"

namespace {

const char* const kBallR5 = "MAGAZINE 1\nBALL 10, 30\nLENGTH 50\n";

struct HeightFixture : KernelFixture {
    HeightFixture()
    {
        block(41, 41, 0.5, 10.0);  // 0 .. 20 in X and Y
        tool(kBallR5);
    }
    HeightQueryContext ctx(int32_t arbor = 0, double movePitch = 1.0)
    {
        HeightQueryContext c{work.grid, tools.tool};
        c.origin = nc.origin;
        c.arborCheck = arbor;
        c.movePitch = movePitch;
        c.runKind = run.kind;
        return c;
    }
    float touch(double x, double y, double z0)
    {
        const double p[3] = {x, y, z0};
        return work_tool_touch_height(ctx(), p);
    }
};

// The ball's rise above its tip at radius r.
double ball_rise(double r) { return 5.0 - std::sqrt(25.0 - r * r); }

TEST(HeightQueries, CellAboveLevel)
{
    HeightFixture f;
    ASSERT_EQ(f.tools.tool.clearance, 0.0);
    struct Case {
        const char* what;
        double sx, sy, ex, ey, z;
        int32_t found;
        double x, y;
    };
    const Case cases[] = {
        {"across the block below its top: first point of the lowest row", 3.2, 4.7, 8.0, 9.0, 5.0, 1, 3.5, 5.0},
        {"the same move reversed", 8.0, 9.0, 3.2, 4.7, 5.0, 1, 3.5, 5.0},
        {"above the top", 3.2, 4.7, 8.0, 9.0, 10.0, 0, 0, 0},
        {"just below the top", 1.0, 1.0, 2.0, 2.0, 9.99, 1, 1.0, 1.0},
        {"entirely outside the grid", 30.0, 30.0, 40.0, 45.0, 0.0, 0, 0, 0},
        {"left of the grid", -10.0, 2.0, -1.0, 5.0, 0.0, 0, 0, 0},
        {"between two columns: rounded inward, no column", 10.1, 2.0, 10.4, 5.0, 0.0, 0, 0, 0},
        {"partly outside: clamped", -5.0, -5.0, 0.2, 0.7, 0.0, 1, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const double s[3] = {c.sx, c.sy, 0}, e[3] = {c.ex, c.ey, c.z};
        double out[2] = {-1, -1};
        EXPECT_EQ(work_find_cell_above_z(f.ctx(), s, e, c.z, out), c.found) << c.what;
        if (c.found) {
            EXPECT_DOUBLE_EQ(out[0], c.x) << c.what;
            EXPECT_DOUBLE_EQ(out[1], c.y) << c.what;
        }
    }
}

TEST(HeightQueries, CellAboveLevelUsesOriginAndToolLength)
{
    HeightFixture f;
    // The origin shifts the program's points by (2, 3) and raises the program's zero by 4; the
    // tool length (the slot's shift) lowers the tip below the programmed point.
    f.nc.origin = {2.0, 3.0, 4.0};
    const double length = f.tools.tool.length;
    const double s[3] = {0.0, 0.0, 0}, e[3] = {1.0, 1.0, 0};
    double out[2];
    const double topInProgram = 10.0 - 4.0 + length;
    EXPECT_EQ(work_find_cell_above_z(f.ctx(), s, e, topInProgram + 0.01, out), 0);
    ASSERT_EQ(work_find_cell_above_z(f.ctx(), s, e, topInProgram - 0.01, out), 1);
    EXPECT_DOUBLE_EQ(out[0], 0.0);  // grid point (4, 6) less the origin
    EXPECT_DOUBLE_EQ(out[1], 0.0);

    HeightFixture none;
    none.work.grid.shape = 0;
    EXPECT_EQ(work_find_cell_above_z(none.ctx(), s, e, -100.0, out), 0) << "no work";
    HeightFixture path;
    path.run.kind = 4;
    EXPECT_EQ(work_find_cell_above_z(path.ctx(), s, e, -100.0, out), 0) << "path display";
}

TEST(HeightQueries, TouchHeightOfABallOverAFlatWork)
{
    HeightFixture f;
    // On a grid point the point under the tip decides.
    EXPECT_FLOAT_EQ(f.touch(10.0, 10.0, 0.0), 10.0f);
    // A starting level above the work stays.
    EXPECT_FLOAT_EQ(f.touch(10.0, 10.0, 12.5), 12.5f);
    // Between grid points: the nearest points, at distance sqrt(0.125), touch the ball's side.
    const double r = std::sqrt(0.125);
    EXPECT_NEAR(f.touch(10.25, 10.25, 0.0), 10.0 - ball_rise(r), 1e-5);
    // Midway between two columns on a row.
    EXPECT_NEAR(f.touch(10.25, 10.0, -3.0), 10.0 - ball_rise(0.25), 1e-5);
}

TEST(HeightQueries, TouchHeightOfARaisedPointBesideTheTip)
{
    HeightFixture f;
    f.h(24, 20) = 15.0f;  // (12, 10): 2 mm right of the tip at (10, 10)
    f.h(16, 20) = 14.0f;  // (8, 10): 2 mm left
    const float left = float(14.0 - ball_rise(2.0)), right = float(15.0 - ball_rise(2.0));
    EXPECT_NEAR(f.touch(10.0, 10.0, 0.0), std::max(left, right), 1e-5);
    // Out of the ball's reach (radius 5) a high point does not matter.
    HeightFixture far;
    far.h(40, 20) = 50.0f;  // (20, 10): 10 mm away
    EXPECT_FLOAT_EQ(far.touch(10.0, 10.0, 0.0), 10.0f);
}

TEST(HeightQueries, OutsideTheGrid)
{
    HeightFixture f;
    EXPECT_FLOAT_EQ(f.touch(40.0, 40.0, 3.25), 3.25f) << "a window beyond the grid keeps the level";
    const double s[3] = {40.0, 30.0, 1.0}, eAxis[3] = {60.0, 30.0, 2.0}, eDiag[3] = {60.0, 45.0, 7.5};
    EXPECT_FLOAT_EQ(work_max_height_under_move(f.ctx(), s, eAxis), -9999999.0f);
    EXPECT_FLOAT_EQ(work_max_height_under_move(f.ctx(), s, eDiag), 7.5f);
}

TEST(HeightQueries, HeightUnderAMove)
{
    struct Case {
        const char* what;
        double sx, sy, ex, ey;
        double movePitch;
        double expected;
    };
    // A bump of 13 at (10, 10); the ball reaches 5 mm.
    const double bumpSide = 13.0 - ball_rise(3.0);
    const Case cases[] = {
        {"along X over the bump", 2.0, 10.0, 18.0, 10.0, 1.0, 13.0},
        {"along Y beside the bump within reach", 13.0, 2.0, 13.0, 18.0, 1.0, bumpSide},
        {"along X far from the bump", 2.0, 18.0, 18.0, 18.0, 1.0, 10.0},
        {"without a PITCH(MOVE) the grid pitch steps", 2.0, 10.0, 18.0, 10.0, 0.0, 13.0},
        {"diagonal: the highest point of the widened box", 1.0, 1.0, 6.0, 6.0, 1.0, 13.0},
        {"diagonal far from the bump", 1.0, 18.0, 2.0, 19.0, 1.0, 10.0},
    };
    for (const Case& c : cases) {
        HeightFixture f;
        f.h(20, 20) = 13.0f;
        const double s[3] = {c.sx, c.sy, 0}, e[3] = {c.ex, c.ey, 0};
        EXPECT_NEAR(work_max_height_under_move(f.ctx(0, c.movePitch), s, e), c.expected, 1e-5) << c.what;
    }
}

TEST(HeightQueries, ReachRadiusByArborCheck)
{
    HeightFixture f;
    f.tool("MAGAZINE 1\nBALL 10, 30\nLENGTH 50\nARBOR 40, 20, 60, 50\n");
    const CurrentTool& t = f.tools.tool;
    EXPECT_DOUBLE_EQ(work_reach_radius(f.ctx(0)), std::max(t.cutterRBand, t.shankR));
    ASSERT_EQ(t.holderOn, 1);
    EXPECT_DOUBLE_EQ(work_reach_radius(f.ctx(3)), t.holderStepR[size_t(t.holder.rows)]);
    EXPECT_GT(work_reach_radius(f.ctx(3)), work_reach_radius(f.ctx(0)));
}

// A three-column holder point beyond every listed step but within the holder's reach is met by
// the last step, not passed over.
TEST(HeightQueries, ThreeColumnHolderBeyondItsLastStepUsesTheLastStep)
{
    HeightFixture f;
    f.tool("MAGAZINE 1\nBALL 10, 30\nLENGTH 50\nARBOR3 20, 30, 1, 28, 45, 2, 40\n");
    CurrentTool& t = f.tools.tool;
    ASSERT_EQ(t.holderOn, 1);
    ASSERT_EQ(t.holder.form, kArborTriples);
    ASSERT_NEAR(t.reachR, 20.0, 1e-9);
    // The last step ends short of the reach.
    t.holderStepR2[size_t(t.holder.rows + 1)] = 18.0 * 18.0;
    const float tall = float(10.0 + t.reachHeight + 5.0);
    f.h(38, 20) = tall;  // (19, 10): 19 mm from the tip at (0, 10)
    const double p[3] = {0.0, 10.0, 0.0};
    EXPECT_NEAR(work_tool_touch_height(f.ctx(3), p), double(tall) - t.reachHeight, 1e-4);
}

}  // namespace
