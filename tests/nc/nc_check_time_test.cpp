// The machining-time model against hand-computed times: rapid 10000 mm/min at 0.1 g, feed
// acceleration 0.3 g on every axis.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "nc/nc_check_time.h"

namespace {

// Drives the timer directly, without a program or a host. The timer is built over machine and
// result, so tests set rates on machine and read the totals from result. Feed moves collect into a
// stretch that is booked when it closes, so a test calls nc_time_flush after lines() before it
// reads the feed results.
struct Timing {
    MachineDef machine;
    NcCheckResult result;
    NcTimer timer{machine, result};

    // Feed lines from point to point at the given feeds, then the closing flush.
    void lines(const std::vector<NcVec>& points, const std::vector<double>& feeds)
    {
        // feeds[i - 1] belongs to the move from points[i - 1] to points[i], so feeds needs one
        // entry fewer than points. With fewer than two points nothing is added.
        for (size_t i = 1; i < points.size(); ++i) {
            NcTimeMove m{points[i - 1], points[i], 1, feeds[i - 1]};
            const NcVec d{m.end[0] - m.start[0], m.end[1] - m.start[1], m.end[2] - m.start[2]};
            // A straight line keeps one direction from start to end, so the same vector serves for
            // both direction arguments.
            nc_time_add_move(timer, m, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), d, d);
        }
    }
};

// A point at distance 50 from (50, 0, 0) in the XY plane, turned by `degrees` from X.
NcVec turned(double degrees)
{
    // At 0 degrees the point is (100, 0, 0), straight on from a first line along X, so the
    // argument is exactly the angle of the corner at (50, 0, 0).
    const double a = degrees * M_PI / 180.0;
    return {50.0 + 50.0 * std::cos(a), 50.0 * std::sin(a), 0.0};
}

TEST(CheckTime, RapidMoves)
{
    struct Case {
        const char* what;
        NcVec end;
        double seconds;
    };
    const Case cases[] = {
        {"100 mm along X", {100, 0, 0}, 0.750272},
        {"1 mm along X: the triangular profile", {1, 0, 0}, 0.046660},
        {"(10, 10, 0): timed on X, the earlier axis of the tie", {10, 10, 0}, -1},
    };
    for (const Case& c : cases) {
        Timing t;
        t.machine.rapid = {10000.0f, 2000.0f, 1000.0f};  // a tie must not take Y's rate
        nc_time_rapid(t.timer, {0, 0, 0}, c.end);
        // A negative time marks the tie case, which is computed instead: 10 mm on X at 10000
        // mm/min. Y's 2000 mm/min would give a clearly longer time. The length is still the full
        // diagonal, about 14.142 mm.
        const double want = c.seconds >= 0 ? c.seconds : nc_time_trapezoid(10.0, 0, 10000.0 / 60.0, 0, 0.1);
        EXPECT_NEAR(t.result.g00Time, want, 1e-6) << c.what;
        EXPECT_DOUBLE_EQ(t.result.rapidTime, t.result.g00Time) << c.what;
        EXPECT_DOUBLE_EQ(t.result.toolTime[1], t.result.g00Time) << c.what;
        const double L = std::sqrt(c.end[0] * c.end[0] + c.end[1] * c.end[1] + c.end[2] * c.end[2]);
        EXPECT_DOUBLE_EQ(t.result.g00Length, L) << c.what;
        EXPECT_DOUBLE_EQ(t.result.toolPathLength[1], L) << c.what;
    }
    Timing z;
    // A move in the negative direction is timed by its absolute distance, with the rate and
    // acceleration of Z.
    nc_time_rapid(z.timer, {0, 0, 0}, {0, 0, -5});
    EXPECT_NEAR(z.result.g00Time, nc_time_trapezoid(5.0, 0, z.machine.rapid[2] / 60.0, 0, z.machine.rapidAcceleration[2]), 1e-12);
}

TEST(CheckTime, FeedStretches)
{
    const double single50 = 3.000907;  // 50 mm at F1000 from and to a stop, along X
    struct Case {
        const char* what;
        std::vector<NcVec> points;
        std::vector<double> feeds;
        double seconds;
    };
    const Case cases[] = {
        {"two collinear 50 mm lines: one stretch", {{0, 0, 0}, {50, 0, 0}, {100, 0, 0}}, {1000, 1000}, 6.000907},
        {"a 1 degree turn joins", {{0, 0, 0}, {50, 0, 0}, turned(1)}, {1000, 1000}, 6.000907},
        {"a 3 degree turn stops", {{0, 0, 0}, {50, 0, 0}, turned(3)}, {1000, 1000}, -1},
        {"F1000 to F500 closes at 500", {{0, 0, 0}, {50, 0, 0}, {100, 0, 0}}, {1000, 500}, 3.001162 + 6.000057},
    };
    for (const Case& c : cases) {
        Timing t;
        // With a limit of 2 degrees, the 1 degree corner runs through and the 3 degree corner
        // forces a stop.
        t.timer.smoothAngle = 2.0f;
        t.lines(c.points, c.feeds);
        nc_time_flush(t.timer);
        double want = c.seconds;
        if (want < 0) {
            // Two stops: the first along X, the second along its own dominant axis.
            const NcVec& p = c.points[2];
            const double L = std::hypot(p[0] - 50.0, p[1]);
            // The feed acts along the path, so the dominant axis gets only its share. At 3 degrees
            // D is about 49.931 mm and s about 0.9986, so X runs at about 998.6 mm/min.
            const double D = std::fabs(p[0] - 50.0), s = D / L;
            want = single50 + nc_time_trapezoid(D, 0, 1000.0 * s / 60.0, 0, 0.3);
        }
        EXPECT_NEAR(t.result.feedTime, want, 1e-6) << c.what;
        EXPECT_DOUBLE_EQ(t.result.cutTime, t.result.feedTime) << c.what;
        EXPECT_DOUBLE_EQ(t.result.rapidTime, 0.0) << c.what;
        EXPECT_NEAR(t.result.feedLength, 100.0, 1e-9) << c.what;
        EXPECT_NEAR(t.result.toolCutLength[1], 100.0, 1e-9) << c.what;
        EXPECT_DOUBLE_EQ(t.timer.stretch.length, 0.0) << c.what << ": the flush leaves nothing pending";
    }
    Timing one;
    one.lines({{0, 0, 0}, {50, 0, 0}}, {1000});
    nc_time_flush(one.timer);
    EXPECT_NEAR(one.result.feedTime, single50, 1e-6);
}

TEST(CheckTime, StretchAtRapidFeedIsBookedAsRapid)
{
    Timing t;
    // The move's feed equals the threshold exactly, which pins down that the limit itself already
    // counts as rapid.
    t.timer.rapidThreshold = 5000;
    t.lines({{0, 0, 0}, {50, 0, 0}}, {5000});
    nc_time_flush(t.timer);
    EXPECT_DOUBLE_EQ(t.result.rapidLength, 50.0);
    EXPECT_DOUBLE_EQ(t.result.cutLength, 0.0);
    EXPECT_GT(t.result.rapidTime, 0.0);
    // The time counts as rapid instead of cutting, but it stays in feedTime because the stretch
    // came from feed moves. Per tool, the 50 mm enter the path length and not the cut length.
    EXPECT_DOUBLE_EQ(t.result.rapidTime, t.result.feedTime);
    EXPECT_DOUBLE_EQ(t.result.toolCutLength[1], 0.0);
    EXPECT_DOUBLE_EQ(t.result.toolPathLength[1], 50.0);
}

TEST(CheckTime, TrapezoidWithoutAccelerationIsInstant)
{
    // Zero acceleration means no ramps, so the time is distance over speed: 100 / 50 = 2 s.
    EXPECT_DOUBLE_EQ(nc_time_trapezoid(100.0, 0, 50.0, 0, 0.0), 2.0);
    // Different start and end speeds must not lead to a division by the zero acceleration.
    EXPECT_TRUE(std::isfinite(nc_time_trapezoid(100.0, 20.0, 50.0, 30.0, 0.0)));
    Timing t;
    t.machine.acceleration = {0.0f, 0.0f, 0.0f};
    t.lines({{0, 0, 0}, {50, 0, 0}}, {600});
    nc_time_flush(t.timer);
    // F600 is 10 mm/s, so 50 mm take exactly 5 s.
    EXPECT_DOUBLE_EQ(t.result.feedTime, 5.0);
}

TEST(CheckTime, PerToolTablesGrowPastTheirFirstEntries)
{
    Timing t;
    for (int k = 0; k < 250; ++k) {
        // The index starts at 1, so pass k writes number k + 1 into entry k + 1. The write relies
        // on nc_check_next_tool_entry having made room for that entry in the pass before.
        t.result.toolNumber[size_t(t.result.toolIndex)] = k + 1;
        nc_time_rapid(t.timer, {0, 0, 0}, {1, 0, 0});
        nc_check_next_tool_entry(t.result);
    }
    ASSERT_EQ(t.result.toolIndex, 251);
    // After 250 passes the index points at the fresh entry 251, so the tables must be larger than
    // 251 for the reads below to stay in range.
    ASSERT_GT(t.result.toolTime.size(), 251u);
    EXPECT_EQ(t.result.toolNumber[201], 201);
    EXPECT_EQ(t.result.toolNumber[250], 250);
    EXPECT_NEAR(t.result.toolTime[250], 0.046660, 1e-6);
    // The entry just opened starts at zero and takes nothing over from the one before it.
    EXPECT_DOUBLE_EQ(t.result.toolTime[251], 0.0);
}

}  // namespace
