// Rapid-move paths under each G00MODE and the cutter-radius offset of lines and arcs.
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "nc/nc_rapid.h"
#include "tests/nc/test_nc_host.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Member order matters: nc is built from ctl, mem and nc_host, so these must be declared before it
// and outlive it. Tests change ctl and nc->state after construction and count on the next call
// seeing the new values.
struct Interp {
    ControllerDef ctl;
    OffsetMemories mem;
    TestNcHost nc_host;
    std::unique_ptr<NcContext> nc = std::make_unique<NcContext>(ctl, mem, nc_host);
};

// Equal drives on the three axes leave the travels as the only thing that can make one axis arrive
// before another. Units are those of the machine settings: 600 with 0.01 means 10 per second and
// 10 per second squared in the checks below.
NcRapidSetup uniform_setup(double rate, double accel, double pitch)
{
    NcRapidSetup s;
    s.machine.rapid = {rate, rate, rate};
    s.machine.rapidAcceleration = {accel, accel, accel};
    s.movePitch = pitch;
    return s;
}

// Every point of a split, stored or computed.
std::vector<NcVec> split(const NcContext& nc, const NcRapidSetup& setup, int32_t mode, NcVec start, NcVec end,
                         RapidSplitList* keep = nullptr)
{
    // A caller that passes keep can read onDemand and dt after the call; otherwise the list dies
    // with this function. An empty result means the move was not split.
    RapidSplitList local;
    RapidSplitList& list = keep ? *keep : local;
    list.count = 3;  // leftovers of an earlier move do not count
    // Preset to the opposite of what a stored split must report, so the dog-leg fallback test can
    // see that the flag was really cleared.
    list.onDemand = 1;
    nc_split_rapid(nc, setup, mode, start, end, list);
    std::vector<NcVec> out;
    // Points are numbered from 1 up to and including count. The start of the move is not among
    // them; the last one is its end.
    for (int32_t k = 1; k <= list.count; ++k) {
        NcVec p{};
        nc_rapid_split_point(list, k, p);
        out.push_back(p);
    }
    return out;
}

std::string show(const std::vector<NcVec>& pts)
{
    std::string s;
    for (const NcVec& p : pts) s += " (" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + ")";
    return s;
}

void expect_points(const std::vector<NcVec>& got, const std::vector<NcVec>& want, const std::string& name)
{
    // The size check must come first, since the loop indexes want by the size of got. A failed
    // ASSERT leaves only this helper, so the calling test goes on with its next case.
    ASSERT_EQ(got.size(), want.size()) << name << ":" << show(got);
    for (size_t i = 0; i < got.size(); ++i)
        for (size_t a = 0; a < 3; ++a) EXPECT_NEAR(got[i][a], want[i][a], 1e-9) << name << " point " << i << " axis " << a;
}

// The moving axes run at one common speed, so a corner appears where a shorter travel is used up.
// For travels 10, 4 and 2 the corners lie after 2 and after 4, giving (2,2,2), (4,4,2) and the
// end. Moving axes with equal travels finish together, which leaves no corner and an empty list.
TEST(RapidSplit, Async1DogLeg)
{
    struct Case {
        const char* name;
        NcVec start, end;
        std::vector<NcVec> want;
    };
    const std::vector<Case> cases = {
        {"X and Y, Y shorter", {0, 0, 0}, {10, 4, 0}, {{4, 4, 0}, {10, 4, 0}}},
        {"X and Y equal, Z shorter", {0, 0, 0}, {10, 10, 4}, {{4, 4, 4}, {10, 10, 4}}},
        {"three travels", {0, 0, 0}, {10, 4, 2}, {{2, 2, 2}, {4, 4, 2}, {10, 4, 2}}},
        {"negative directions", {10, 10, 10}, {0, 6, 8}, {{8, 8, 8}, {6, 6, 8}, {0, 6, 8}}},
        {"decimal steps end on the end", {0.1, 0, 0}, {0.4, 0.1, 0}, {{0.2, 0.1, 0}, {0.4, 0.1, 0}}},
        {"two equal axes alone", {0, 0, 0}, {5, 5, 0}, {}},
        {"one axis", {0, 0, 0}, {0, 0, 7}, {}},
        {"Y and Z equal, X still", {0, 0, 0}, {0, 5, 5}, {}},
        {"Z and X equal, Y still", {0, 0, 0}, {-3, 0, 3}, {}},
        {"three equal travels", {0, 0, 0}, {3, -3, 3}, {}},
        {"no move", {1, 2, 3}, {1, 2, 3}, {}},
    };
    Interp n;
    for (const Case& k : cases) {
        // The corners follow from the travels alone, so a default setup without rates or pitch is
        // enough here.
        auto pts = split(*n.nc, NcRapidSetup{}, kG00Async1, k.start, k.end);
        expect_points(pts, k.want, k.name);
        if (!pts.empty()) {
            // Adding steps to 0.1 need not give exactly 0.4 in binary, so the last point has to be
            // the programmed end itself. Otherwise the next move would start slightly off.
            EXPECT_EQ(pts.back(), k.end) << k.name;  // exactly, not within a tolerance
        }
    }
}

TEST(RapidSplit, NothingSplitUnderLineModeRotationOrPathDisplay)
{
    struct Case {
        const char* name;
        int32_t mode, rotationState, pathLine, runKind;
        bool split;
    };
    const Case cases[] = {
        {"LINE", kG00Line, 0, 0, 1, false},
        {"ASYNC1", kG00Async1, 0, 0, 1, true},
        {"an unknown mode value", 5, 0, 0, 1, false},
        {"G68 read", kG00Async1, 1, 0, 1, false},
        {"G68 active", kG00Unknown, 2, 0, 1, false},
        {"G69 read", kG00Async1, 3, 0, 1, false},
        {"G00PATH LINE in a path display", kG00Async1, 0, 1, 4, false},
        {"G00PATH LINE in a tool-tip path display", kG00Unknown, 0, 1, 5, false},
        {"G00PATH LINE in a cutting run", kG00Async1, 0, 1, 3, true},
        {"path display without G00PATH LINE", kG00Async1, 0, 0, 4, true},
    };
    for (const Case& k : cases) {
        // A fresh context per case keeps the rotation state and run kind of one row from leaking
        // into the next.
        Interp n;
        n.nc->state.rotationState = k.rotationState;
        n.ctl.g00PathLine = k.pathLine;
        n.nc->run_kind = k.runKind;
        // The travels are 20, 10 and 45, all different, so a mode that may split has corners to
        // produce. An empty list therefore comes from the mode or state in the row, not from the
        // geometry.
        auto pts = split(*n.nc, uniform_setup(10000, 0.1, 1.0), k.mode, {0, 0, 50}, {20, 10, 5});
        EXPECT_EQ(!pts.empty(), k.split) << k.name;
    }
}

// One axis on its own trapezoidal profile, written from the motion itself: accelerate, cruise,
// brake, each phase in closed form.
double travelled(double distance, double v, double a, double t)
{
    // tr is the time to full speed. The two ramps together cover v * tr, so a longer travel has a
    // cruise phase and takes tr + distance / v: with v = 10, a = 10 and distance 30 that is 1 + 3
    // = 4 seconds. Both v and a must be positive.
    const double tr = v / a;
    if (distance > v * tr) {  // reaches full speed
        const double total = tr + distance / v;
        if (t <= tr) return 0.5 * a * t * t;
        if (t <= total - tr) return 0.5 * v * tr + v * (t - tr);
        if (t >= total) return distance;
        return distance - 0.5 * a * (total - t) * (total - t);
    }
    // Without a cruise phase half the distance is covered while accelerating, so distance / 2 = a
    // * half * half / 2. At distance = v * tr this gives half = tr, so the two branches meet
    // without a jump.
    const double half = std::sqrt(distance / a);
    if (t <= half) return 0.5 * a * t * t;
    if (t >= 2 * half) return distance;
    return distance - 0.5 * a * (2 * half - t) * (2 * half - t);
}

// Points are evenly spaced in time, not in distance. The count is the longest travel over the
// pitch, 30 / 3 = 10 in the second case, and the slowest axis sets the total of 4 seconds, so dt
// is 0.4. At point 4, t = 1.6, X has reached 5 + 10 * 0.6 = 11 while Y has already stopped at 5.
TEST(RapidSplit, Async2FollowsEachAxisProfile)
{
    struct Case {
        const char* name;
        double rate, accel, pitch;  // per minute, g-units of the machine file, PITCH(MOVE)
        NcVec start, end;
        int32_t count;
        double totalTime;
    };
    const Case cases[] = {
        // 10000/min, 0.1: no axis reaches full speed over these travels.
        {"short travels: triangular", 10000, 0.1, 1.0, {0, 0, 0}, {3, 1, 0}, 3, 2 * std::sqrt(3.0 / 100.0)},
        // 600/min (10/s) and 0.01 (10/s^2): one second to full speed; X cruises, Y does not.
        {"long travel: trapezoid", 600, 0.01, 3.0, {0, 0, 0}, {30, 5, 0}, 10, 4.0},
        {"Z dominant, downwards", 600, 0.01, 2.0, {5, 5, 40}, {0, 7, 0}, 20, 5.0},
    };
    for (const Case& k : cases) {
        Interp n;
        NcRapidSetup setup = uniform_setup(k.rate, k.accel, k.pitch);
        RapidSplitList list;
        auto pts = split(*n.nc, setup, kG00Async2, k.start, k.end, &list);
        ASSERT_EQ(int32_t(pts.size()), k.count) << k.name;
        // These points are computed from the profile when asked for, in contrast to the dog leg,
        // whose corners are reported with onDemand 0.
        EXPECT_EQ(list.onDemand, 1) << k.name;
        EXPECT_NEAR(list.dt * k.count, k.totalTime, 1e-12) << k.name;
        const double v = k.rate / 60.0, a = k.accel * 1000.0;
        for (int32_t i = 0; i < k.count; ++i) {
            // Point i + 1 belongs to the end of its time step, so the last one falls on totalTime
            // and must be the end of the move.
            const double t = (i + 1) * k.totalTime / k.count;
            for (size_t ax = 0; ax < 3; ++ax) {
                const double d = std::fabs(k.end[ax] - k.start[ax]);
                const double s = d == 0 ? 0 : travelled(d, v, a, t);
                const double want = k.end[ax] < k.start[ax] ? k.start[ax] - s : k.start[ax] + s;
                EXPECT_NEAR(pts[size_t(i)][ax], want, 1e-9) << k.name << " point " << i + 1 << " axis " << ax;
            }
        }
        EXPECT_EQ(pts.back(), k.end) << k.name;
    }
}

TEST(RapidSplit, Async2ShortAxisArrivesFirst)
{
    Interp n;
    // With an acceleration of 100, Y needs 2 * sqrt(1 / 100) = 0.2 s and X about 0.346 s. The
    // three points fall at about 0.115, 0.231 and 0.346 s, so Y arrives between the first and the
    // second, where X is still at about 2.33.
    auto pts = split(*n.nc, uniform_setup(10000, 0.1, 1.0), kG00Async2, {0, 0, 0}, {3, 1, 0});
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_LT(pts[0][1], 1.0);
    EXPECT_EQ(pts[1][1], 1.0);  // Y has arrived ...
    EXPECT_LT(pts[1][0], 3.0);  // ... while X still travels
    EXPECT_GT(pts[1][0], pts[0][0]);
}

// Equal travels give a straight diagonal only if the drives match too. For X = Y = 20 at 600 both
// axes take 3 s; with Y at 300 it takes 4.5 s, the path leaves the diagonal and is split. A
// longest travel of 0.5 under a pitch of 1 leaves no intermediate point to place.
TEST(RapidSplit, Async2StraightPathsAreNotSplit)
{
    struct Case {
        const char* name;
        std::array<double, 3> rate, accel;
        NcVec end;
        bool split;
    };
    const std::array<double, 3> same{600, 600, 600}, sameA{0.01, 0.01, 0.01};
    const Case cases[] = {
        {"one axis", same, sameA, {30, 0, 0}, false},
        {"X = Y on equal drives", same, sameA, {20, 20, 0}, false},
        {"X = Y on different rates", {600, 300, 600}, sameA, {20, 20, 0}, true},
        {"X = Y on different accelerations", same, {0.01, 0.02, 0.01}, {20, 20, 0}, true},
        {"Y = Z on equal drives", {300, 600, 600}, sameA, {10, 20, 20}, false},
        {"Z = X on equal drives", {600, 300, 600}, sameA, {20, 10, 20}, false},
        {"all equal, Y on its own drive", {600, 300, 600}, sameA, {20, 20, 20}, true},
        {"travel within one pitch", same, sameA, {0.5, 0.2, 0}, false},
        {"different travels", same, sameA, {30, 5, 0}, true},
    };
    for (const Case& k : cases) {
        Interp n;
        NcRapidSetup setup;
        setup.machine.rapid = k.rate;
        setup.machine.rapidAcceleration = k.accel;
        setup.movePitch = 1.0;
        auto pts = split(*n.nc, setup, kG00Async2, {0, 0, 0}, k.end);
        EXPECT_EQ(!pts.empty(), k.split) << k.name;
    }
}

// A profile divides by rate and acceleration, so a moving axis needs both above zero. If one fails
// this, the move falls back to the stored dog leg. An axis that stands still is not asked for a
// drive, which is why the last row still gets its 10 / 1 = 10 timed points.
TEST(RapidSplit, Async2WithoutUsableDriveTakesTheDogLeg)
{
    struct Case {
        const char* name;
        std::array<double, 3> rate, accel;
        bool dogLeg;
    };
    const Case cases[] = {
        {"X rate 0", {0, 600, 600}, {0.01, 0.01, 0.01}, true},
        {"Y acceleration 0", {600, 600, 600}, {0.01, 0, 0.01}, true},
        {"negative rate", {600, -600, 600}, {0.01, 0.01, 0.01}, true},
        {"Z has no drive but does not move", {600, 400, 0}, {0.01, 0.01, 0}, false},
    };
    for (const Case& k : cases) {
        Interp n;
        NcRapidSetup setup;
        setup.machine.rapid = k.rate;
        setup.machine.rapidAcceleration = k.accel;
        setup.movePitch = 1.0;
        RapidSplitList list;
        auto pts = split(*n.nc, setup, kG00Async2, {0, 0, 0}, {10, 4, 0}, &list);
        // Checked before the branch so that an infinity or NaN from a zero drive is caught
        // whichever path the split took.
        for (const NcVec& p : pts)
            for (double c : p) EXPECT_TRUE(std::isfinite(c)) << k.name;
        if (k.dogLeg) {
            EXPECT_EQ(list.onDemand, 0) << k.name;
            expect_points(pts, {{4, 4, 0}, {10, 4, 0}}, k.name);
        } else {
            EXPECT_EQ(list.onDemand, 1) << k.name;
            EXPECT_EQ(pts.size(), 10u) << k.name;
        }
    }
}

// The count comes from travel over pitch, and 30 / 1e-300 is far outside int32_t. The limit is one
// below the largest int32_t, so a loop that runs up to and including count can still step past it
// without overflow. A zero, negative or NaN pitch gives count 0 and no division result is used.
TEST(RapidSplit, Async2PitchAndCountLimits)
{
    struct Case {
        const char* name;
        double pitch;
        int32_t count;
    };
    const Case cases[] = {
        {"pitch 0 gives no steps", 0.0, 0},
        {"negative pitch", -1.0, 0},
        {"not a number", std::nan(""), 0},
        {"a count beyond the int range is held to it", 1e-300, 2147483646},
    };
    for (const Case& k : cases) {
        Interp n;
        RapidSplitList list;
        NcRapidSetup setup = uniform_setup(600, 0.01, k.pitch);
        // Called directly rather than through split(), which would try to collect some two billion
        // points in a vector.
        nc_split_rapid(*n.nc, setup, kG00Async2, {0, 0, 0}, {30, 5, 0}, list);
        EXPECT_EQ(list.count, k.count) << k.name;
        if (list.count > 0) {
            NcVec p{};
            // With the count as third argument the result must be the exact end even at this size;
            // with 1 it must still be finite although the time step is minute.
            nc_next_pending_point(list, list.count, list.count, p);
            EXPECT_EQ(p, (NcVec{30, 5, 0})) << k.name;
            nc_next_pending_point(list, list.count, 1, p);
            EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1])) << k.name;
        }
    }
}

// The real path is unknown, so the points run round both sides of the XY rectangle at the end
// level: over (0,10) to the end, back to the start corner, then over (20,0) to the end. A level
// move drops the first point, as it would equal the start. If a cell is found, the path goes
// through it instead, and without Y travel the rectangle shrinks to a line.
TEST(RapidSplit, UnknownPathSweepsTheBox)
{
    struct Case {
        const char* name;
        NcVec start, end;
        bool cellFound;
        std::vector<NcVec> want;
    };
    const std::vector<Case> cases = {
        {"empty rectangle", {0, 0, 50}, {20, 10, 5}, false,
         {{0, 0, 5}, {0, 10, 5}, {20, 10, 5}, {0, 0, 5}, {20, 0, 5}, {20, 10, 5}}},
        {"a cell above the end level", {0, 0, 50}, {20, 10, 5}, true, {{0, 0, 5}, {7, 3, 5}, {20, 10, 5}}},
        {"level move", {0, 0, 5}, {20, 10, 5}, false,
         {{0, 10, 5}, {20, 10, 5}, {0, 0, 5}, {20, 0, 5}, {20, 10, 5}}},
        {"X and Z only", {0, 4, 50}, {20, 4, 5}, false, {{0, 4, 5}, {20, 4, 5}}},
        {"X and Z, cell found", {0, 4, 50}, {20, 4, 5}, true, {{0, 4, 5}, {7, 3, 5}, {20, 4, 5}}},
        {"one axis", {0, 0, 50}, {0, 0, 5}, true, {}},
    };
    for (const Case& k : cases) {
        Interp n;
        NcRapidSetup setup;
        std::vector<double> asked;
        setup.cellAboveZ = [&](const NcVec& s, const NcVec& e, double z, std::array<double, 2>& out) {
            EXPECT_EQ(s, k.start) << k.name;
            EXPECT_EQ(e, k.end) << k.name;
            asked.push_back(z);
            // Returning 0 leaves out unwritten, so the split must not use it in that case.
            if (!k.cellFound) return 0;
            out = {7, 3};
            return 1;
        };
        auto pts = split(*n.nc, setup, kG00Unknown, k.start, k.end);
        expect_points(pts, k.want, k.name);
        // The model is asked once, at the end level, and not at all when the move has no corners
        // to sweep.
        EXPECT_EQ(asked, k.want.empty() ? std::vector<double>{} : std::vector<double>{k.end[2]}) << k.name;
    }
    // Without a work model to ask, nothing is in the way.
    Interp n;
    // The same move as the first case with no callback set: the result must be the full sweep of
    // six points.
    auto pts = split(*n.nc, NcRapidSetup{}, kG00Unknown, {0, 0, 50}, {20, 10, 5});
    EXPECT_EQ(pts.size(), 6u);
}

struct OffsetCase {
    Interp n;
    // Both references point into the context owned by n, so n has to be declared first. Each
    // nc_apply_offsets call rewrites out, and a test that applies two moves reads the second
    // result.
    NcMove& m = n.nc->move;
    OffsetRecord& out = n.nc->pending.history.freshOffset;
    void line(NcVec s, NcVec e, double d, double feed = 500)
    {
        m.motion = 1;
        m.start = s;
        m.end = e;
        m.radiusOffset = d;
        m.feed = feed;
    }
    // A quarter arc about the origin in XY from angle 0 to 90 degrees, from radius r to r2 (r
    // when not given).
    void quarter(int32_t motion, double r, double d, double feed = 1000, double r2 = 0)
    {
        // Zero stands for "not given", so this helper cannot build an arc that ends at radius 0.
        // The points and directions are the same for motion 2 and 3; only the motion code decides
        // which way the offset acts.
        if (r2 == 0) r2 = r;
        m.motion = motion;
        m.start = {r, 0, 1};
        m.end = {0, r2, 2};
        m.centre = {0, 0, 1};
        m.startDir = {1, 0, 0};
        m.endDir = {0, 1, 0};
        m.startRadius = r;
        m.endRadius = r2;
        m.sweep = kPi / 2;
        // Mean radius times sweep, which also covers a spiral: radii 10 and 14 give 12 * pi / 2.
        m.arcLength = (r + r2) * 0.5 * kPi / 2;
        m.radiusOffset = d;
        m.feed = feed;
    }
};

// The offset is d times the unit direction turned left, (-ey, ex) / length. Along Y with d = -2
// that is (2, 0). Start-up leaves the start on the programmed point, cancel does the same with the
// end.
TEST(Offsets, LinePerMode)
{
    struct Case {
        const char* name;
        int32_t mode;
        NcVec s, e;
        double d;
        NcVec wantStart, wantEnd;
    };
    const Case cases[] = {
        {"G41 along X, normal", kOffsetNormal, {0, 0, 1}, {10, 0, 2}, 2, {0, 2, 1}, {10, 2, 2}},
        {"G41 along X, start-up", kOffsetStartUp, {0, 0, 1}, {10, 0, 2}, 2, {0, 0, 1}, {10, 2, 2}},
        {"G41 along X, cancel", kOffsetCancel, {0, 0, 1}, {10, 0, 2}, 2, {5, 7, 2}, {10, 0, 2}},
        {"G42 along Y", kOffsetNormal, {0, 0, 0}, {0, 10, 0}, -2, {2, 0, 0}, {2, 10, 0}},
        {"G41 backwards along X", kOffsetNormal, {10, 0, 0}, {0, 0, 0}, 3, {10, -3, 0}, {0, -3, 0}},
    };
    for (const Case& k : cases) {
        OffsetCase c;
        // Values found nowhere else in the rows show where a cancelled move starts: X and Y come
        // from this earlier end, while Z is 2, the end level of the move, not 9.
        c.n.nc->pending.history.currentOffset.end = {5, 7, 9};
        c.line(k.s, k.e, k.d);
        nc_apply_offsets(*c.n.nc, k.mode);
        EXPECT_EQ(c.out.start, k.wantStart) << k.name;
        EXPECT_EQ(c.out.end, k.wantEnd) << k.name;
        EXPECT_EQ(c.out.feed, 500) << k.name;
        EXPECT_EQ(c.n.nc->nc_alarm, 0) << k.name;
    }
}

TEST(Offsets, LineOffsetVectorIsSinglePrecision)
{
    // The differences, their squares and their sum are single precision, and so are the
    // components; the square root and the division are double.
    const float ex = float(0.01), ey = float(0.05);
    // The casts drop any extra precision the compiler may keep in float expressions, so the
    // expected value is rounded at the same steps on every platform.
    const float sum = float(ex * ex) + float(ey * ey);
    const double len = std::sqrt(double(sum));
    const double wantX = double(float(2.0 * (double(-ey) / len)));
    const double wantY = double(float(2.0 * (double(ex) / len)));
    // In double precision throughout the components would differ.
    const double dlen = std::sqrt(0.01 * 0.01 + 0.05 * 0.05);
    // Guards the choice of input: if these results agreed, the comparison below would pass for a
    // double-precision calculation as well and prove nothing.
    ASSERT_NE(wantY, double(float(2.0 * 0.01 / dlen)));
    ASSERT_NE(wantY, 2.0 * 0.01 / dlen);

    OffsetCase c;
    c.line({0, 0, 0}, {0.01, 0.05, 0}, 2);
    nc_apply_offsets(*c.n.nc, kOffsetNormal);
    EXPECT_EQ(c.out.start[0], wantX);
    EXPECT_EQ(c.out.start[1], wantY);
}

TEST(Offsets, PlaneOfTheMove)
{
    // G18: first axis Z, second X; a move along Z with G41 is offset along X.
    OffsetCase c;
    // The plane axes are zero-based indices in order. The move has 10 along the first and 0 along
    // the second, so the left-hand offset of 2 falls on the second, X. Y lies outside the plane
    // and passes through as 5 and 6.
    c.n.nc->state.planeAxis1 = 2;
    c.n.nc->state.planeAxis2 = 0;
    c.line({0, 5, 0}, {0, 6, 10}, 2);
    nc_apply_offsets(*c.n.nc, kOffsetNormal);
    EXPECT_EQ(c.out.start, (NcVec{2, 5, 0}));
    EXPECT_EQ(c.out.end, (NcVec{2, 6, 10}));
}

// A pure Z move has no direction in the plane, and dividing by its zero length would give NaN. The
// last offset vector is reused instead, or zero if there was none. After an arc that vector is d'
// times the end direction, here -2 * (0, 1).
TEST(Offsets, MoveWithoutPlaneLengthKeepsThePreviousOffset)
{
    struct Case {
        const char* name;
        int32_t before;  // 0 nothing, 1 a line along X, 2 a counter-clockwise arc
        int32_t mode;
        NcVec wantStart, wantEnd;
    };
    const Case cases[] = {
        {"first move", 0, kOffsetNormal, {10, 0, 5}, {10, 0, 0}},
        {"after a line", 1, kOffsetNormal, {10, 2, 5}, {10, 2, 0}},
        {"after a line, start-up", 1, kOffsetStartUp, {10, 0, 5}, {10, 2, 0}},
        {"after an arc", 2, kOffsetNormal, {10, -2, 5}, {10, -2, 0}},
    };
    for (const Case& k : cases) {
        OffsetCase c;
        if (k.before == 1) {
            c.line({0, 0, 5}, {10, 0, 5}, 2);
            nc_apply_offsets(*c.n.nc, kOffsetNormal);
        } else if (k.before == 2) {
            c.quarter(3, 10, 2);  // d' = -2 on the end direction (0, 1)
            nc_apply_offsets(*c.n.nc, kOffsetNormal);
        }
        c.line({10, 0, 5}, {10, 0, 0}, 2);
        nc_apply_offsets(*c.n.nc, k.mode);
        for (size_t a = 0; a < 3; ++a) {
            EXPECT_TRUE(std::isfinite(c.out.start[a]) && std::isfinite(c.out.end[a])) << k.name;
        }
        EXPECT_EQ(c.out.start, k.wantStart) << k.name;
        EXPECT_EQ(c.out.end, k.wantEnd) << k.name;
    }
    // A reset forgets the offset of the last program.
    OffsetCase c;
    c.line({0, 0, 5}, {10, 0, 5}, 2);
    nc_apply_offsets(*c.n.nc, kOffsetNormal);
    // Without the reset the start would be (10, 2, 5), still carrying the offset of the line
    // before.
    nc_reset_state(*c.n.nc);
    c.line({10, 0, 5}, {10, 0, 0}, 2);
    nc_apply_offsets(*c.n.nc, kOffsetNormal);
    EXPECT_EQ(c.out.start, (NcVec{10, 0, 5}));
}

// The offset radius is r + d', where d' is d for motion 2 and -d for motion 3. An arc made smaller
// has its feed scaled by offset over programmed start radius, 1000 * 8 / 10 = 800; a larger one
// keeps 1000. Start-up begins at the full radius, so its factor is 1. At a radius of 0.0005 the
// scaling would leave a feed of 0.25, so the feed is kept there.
TEST(Offsets, ArcPerModeAndConcaveFeed)
{
    struct Case {
        const char* name;
        int32_t motion, mode;
        double r, r2, d;
        int32_t keepFeed;
        double wantStartR, wantEndR, wantFeed;
        NcVec wantStart, wantEnd;
    };
    const Case cases[] = {
        {"concave normal", 2, kOffsetNormal, 10, 10, -2, 0, 8, 8, 800, {8, 0, 1}, {0, 8, 2}},
        {"concave, CONCAVE-ARC FEED KEEP", 2, kOffsetNormal, 10, 10, -2, 1, 8, 8, 1000, {8, 0, 1}, {0, 8, 2}},
        {"counter-clockwise with G41 is concave", 3, kOffsetNormal, 10, 10, 2, 0, 8, 8, 800, {8, 0, 1}, {0, 8, 2}},
        {"convex keeps its feed", 2, kOffsetNormal, 10, 10, 2, 0, 12, 12, 1000, {12, 0, 1}, {0, 12, 2}},
        {"start-up: builds up along the arc", 2, kOffsetStartUp, 10, 10, -2, 0, 10, 8, 1000, {10, 0, 1}, {0, 8, 2}},
        {"cancel: runs out along the arc", 2, kOffsetCancel, 10, 10, -2, 0, 8, 10, 800, {8, 0, 1}, {0, 10, 2}},
        {"offset radius within one increment", 2, kOffsetNormal, 2, 2, -1.9995, 0, 0.0005, 0.0005, 1000,
         {0.0005, 0, 1}, {0, 0.0005, 2}},
        // The feed scales with the start radius of a spiral arc.
        {"concave spiral", 2, kOffsetNormal, 10, 14, -2, 0, 8, 12, 800, {8, 0, 1}, {0, 12, 2}},
    };
    for (const Case& k : cases) {
        OffsetCase c;
        // The setting is the reverse of the table column: 0 keeps the feed, 1 scales it.
        c.n.ctl.concaveArcFeed = k.keepFeed ? 0 : 1;
        c.quarter(k.motion, k.r, k.d, 1000, k.r2);
        nc_apply_offsets(*c.n.nc, k.mode);
        EXPECT_NEAR(c.out.startRadius, k.wantStartR, 1e-6) << k.name;
        EXPECT_NEAR(c.out.endRadius, k.wantEndR, 1e-6) << k.name;
        EXPECT_NEAR(c.out.feed, k.wantFeed, 1e-3) << k.name;
        for (size_t a = 0; a < 3; ++a) {
            EXPECT_NEAR(c.out.start[a], k.wantStart[a], 1e-6) << k.name << " axis " << a;
            EXPECT_NEAR(c.out.end[a], k.wantEnd[a], 1e-6) << k.name << " axis " << a;
        }
        // The arc length scales with the sum of the radii over the programmed start radius.
        EXPECT_NEAR(c.out.arcLength, (c.out.startRadius + c.out.endRadius) * c.m.arcLength / k.r * 0.5, 1e-9)
            << k.name;
        EXPECT_EQ(c.n.nc->nc_alarm, 0) << k.name;
    }
}

// An offset larger than the radius turns the arc inside out. Half an increment, 0.0005, is
// tolerated: -0.0004 passes and -0.0006 raises alarm 6. Both ends count, as the spiral shows with
// a start radius of 3 - 2 = 1 and an end radius of 1 - 2 = -1.
TEST(Offsets, ReverseArcAlarm)
{
    struct Case {
        const char* name;
        double r, r2, dprime;
        int32_t check;
        int32_t alarm;
    };
    const Case cases[] = {
        {"radius 1 with d' -2", 1, 1, -2, 1, 6},
        {"the same without CHECK REVERSE ARC", 1, 1, -2, 0, 0},
        {"offset radius exactly 0", 2, 2, -2, 1, 0},
        {"negative by less than half an increment", 1, 1, -1.0004, 1, 0},
        {"negative by more than half an increment", 1, 1, -1.0006, 1, 6},
        {"spiral whose end radius turns negative", 3, 1, -2, 1, 6},
    };
    for (const Case& k : cases) {
        OffsetCase c;
        c.n.ctl.checkReverseArc = k.check;
        // Motion 2 takes the offset with its sign unchanged, so d' can be passed directly as d.
        c.quarter(2, k.r, k.dprime, 1000, k.r2);
        nc_apply_offsets(*c.n.nc, kOffsetNormal);
        EXPECT_EQ(c.n.nc->nc_alarm, k.alarm) << k.name;
        EXPECT_NEAR(c.out.startRadius, k.r + k.dprime, 1e-6) << k.name;  // the record is written all the same
    }
}

TEST(Offsets, ArcOfZeroStartRadiusGivesNumbers)
{
    OffsetCase c;
    c.quarter(2, 10, -2);
    // Set after quarter() so that the end radius stays 10. The length of 5 * pi / 2 matches the
    // mean of 0 and 10.
    c.m.startRadius = 0;
    c.m.arcLength = 5 * kPi / 2;
    nc_apply_offsets(*c.n.nc, kOffsetNormal);
    EXPECT_TRUE(std::isfinite(c.out.arcLength));
    EXPECT_TRUE(std::isfinite(c.out.feed));
    // Scaling by offset over start radius would divide by zero here, so the feed stays as
    // programmed and the length comes from the mean offset radius times the sweep: (-2 + 8) / 2 =
    // 3, times pi / 2.
    EXPECT_EQ(c.out.feed, 1000);
    EXPECT_NEAR(c.out.arcLength, std::fabs(-2.0 + 8.0) * 0.5 * kPi / 2, 1e-9);
}

} // namespace
