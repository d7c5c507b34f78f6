// Cutter compensation: the intersection solvers, the corner rules, the compensated move stream
// of small programs (inside and outside corners, G39, plunges, cancel forms, program ends, G52
// and transforms under compensation), the interference report, and properties over random
// convex contours.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "nc/nc_compensation.h"
#include "nc/nc_input.h"
#include "nc/nc_next_move.h"
#include "nc/nc_warnings.h"
#include "platform/numtext.h"
#include "tests/test_util.h"
#include "tests/nc/test_nc_host.h"

namespace {

constexpr double kPi = std::numbers::pi;

NcVec v(double x, double y, double z = 0) { return {x, y, z}; }

void expect_point(const NcVec& got, const NcVec& want, const std::string& what, double tolerance = 1e-9)
{
    for (size_t a = 0; a < 3; ++a) EXPECT_NEAR(got[a], want[a], tolerance) << what << ", axis " << a;
}

// One move as a run takes it: after the cutting-side copy.
struct Move {
    int32_t line = 0, motion = 0, queued = 0, interference = 0, offsetAlarm = 0;
    NcVec start{}, end{}, centre{}, cutStart{}, cutEnd{}, origin{};
    double sweep = 0, arcLength = 0;
};

// A program in a private folder, taken apart by a fresh generator. D1 is 2 unless a test sets
// it; every value is taken as written.
struct Comp {
    TempDir dir;
    ControllerDef ctl;
    OffsetMemories mem;
    TestNcHost nc_host;
    std::unique_ptr<NcContext> owned = std::make_unique<NcContext>(ctl, mem, nc_host);
    NcContext& nc = *owned;
    NcMoveGenerator gen;
    std::vector<int32_t> alarms;

    Comp()
    {
        ctl.decimalPoint = 3;
        ctl.g00Mode = kG00Line;
        mem.toolOffsets.dGeometry[1] = 2;
    }

    std::vector<Move> run(const std::string& program, int32_t limit = 100000)
    {
        write_file(dir.file("p.nc"), program);
        nc_reset_state(nc);
        EXPECT_EQ(nc_open_main_file(nc, dir.file("p.nc")), 1);
        std::vector<Move> out;
        for (int32_t guard = 0; guard < limit; ++guard) {
            nc_next_move(nc, gen);
            if (nc.nc_alarm != 0) {
                alarms.push_back(nc.nc_alarm);
                nc.nc_alarm = 0;
            }
            if (nc.nc_skip_move) continue;
            if (nc.nc_end_state >= 2) return out;
            nc_move_to_cutting_side(nc);
            const NcMove& m = nc.move;
            const bool arc = m.motion == 2 || m.motion == 3;
            if (!(arc ? m.sweep > 0 : m.moves != 0)) continue;
            out.push_back(Move{m.line, m.motion, m.queued, m.offsetInterference, nc.state.offsetAlarm, m.start, m.end, m.centre, m.cutStart,
                               m.cutEnd, nc.state.origin, m.sweep, m.arcLength});
        }
        ADD_FAILURE() << "the program never ended";
        return out;
    }
};

// ---- The intersection solvers ----

TEST(Intersections, TwoLines)
{
    struct Case {
        const char* name;
        NcVec A, B, C, D;
        int32_t found, error;
        double t1, t2;
        NcVec X1, X2;
    };
    const Case cases[] = {
        {"crossing inside both; the tool axis interpolated on each", v(0, 2, 0), v(10, 2, 1), v(8, 0, 3), v(8, 10, 5), 1,
         0, 0.8, 0.2, v(8, 2, 0.8), v(8, 2, 3.4)},
        {"crossing beyond the first", v(0, 0), v(1, 0), v(5, -1), v(5, 1), 1, -1, 5, 0.5, v(5, 0), v(5, 0)},
        {"crossing before the second", v(0, 0), v(10, 0), v(5, 1), v(5, 3), 1, -1, 0.5, -0.5, v(5, 0), v(5, 0)},
        {"parallel", v(0, 0), v(10, 0), v(0, 1), v(10, 1), 0, -2, 0, 0, {}, {}},
        {"a second line without length", v(0, 0), v(10, 0), v(4, 4), v(4, 4), 0, -2, 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        IsectResult r;
        nc_isect_line_line(c.A, c.B, c.C, c.D, 0, 1, r);
        EXPECT_EQ(r.found, c.found) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
        if (c.found == 0) continue;
        EXPECT_NEAR(r.t1[0], c.t1, 1e-12) << c.name;
        EXPECT_NEAR(r.t2[0], c.t2, 1e-12) << c.name;
        expect_point(r.X1[0], c.X1, std::string(c.name) + ": X1");
        expect_point(r.X2[0], c.X2, std::string(c.name) + ": X2");
    }
}

TEST(Intersections, LineAndArc)
{
    // Circles about (0, 0) of radius 5; the line from (-10, y) to (10, y) rises from Z 0 to 2 and
    // the arcs from Z 4 to 6.
    const IsectSegment rightHalf{3, v(0, -5, 4), v(0, 5, 6), v(0, 0), 5};
    const IsectSegment allButLast{3, v(0, -5, 4), v(-3, -4, 6), v(0, 0), 5};  // 323.13 degrees counter-clockwise
    const IsectSegment upperHalf{3, v(5, 0, 4), v(-5, 0, 6), v(0, 0), 5};
    const double longSweep = 2 * kPi - std::acos(0.8);
    struct Case {
        const char* name;
        NcVec A, B;
        IsectSegment arc;
        int32_t found, error;
        std::vector<double> t1, t2;
    };
    const Case cases[] = {
        {"the first crossing is off the arc: the second takes its place", v(-10, 0, 0), v(10, 0, 2), rightHalf, 1, 0,
         {0.75}, {0.5}},
        {"two crossings on both, in the order of the line", v(-10, 0, 0), v(10, 0, 2), allButLast, 2, 0, {0.25, 0.75},
         {1.5 * kPi / longSweep, 0.5 * kPi / longSweep}},
        {"a tangent touches once", v(-10, 5, 0), v(10, 5, 2), upperHalf, 1, 0, {0.5}, {0.5}},
        {"a line that passes the circle", v(-10, 6, 0), v(10, 6, 2), upperHalf, 0, 0, {}, {}},
        {"a line that ends before the circle", v(-10, 0, 0), v(-6, 0, 2), upperHalf, 0, -1, {}, {}},
        {"a line without length", v(1, 1, 0), v(1, 1, 2), upperHalf, 0, -2, {}, {}},
        {"an arc without radius", v(-10, 0, 0), v(10, 0, 2), IsectSegment{3, v(0, 0), v(0, 0), v(0, 0), 0}, 0, 0, {},
         {}},
    };
    for (const Case& c : cases) {
        IsectResult r;
        nc_isect_line_arc(c.A, c.B, c.arc, 0, 1, r);
        EXPECT_EQ(r.found, c.found) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
        ASSERT_EQ(size_t(r.found), c.t1.size()) << c.name;
        for (size_t i = 0; i < c.t1.size(); ++i) {
            EXPECT_NEAR(r.t1[i], c.t1[i], 1e-9) << c.name << " " << i;
            EXPECT_NEAR(r.t2[i], c.t2[i], 1e-9) << c.name << " " << i;
            // One point, on the circle and on the line, with each segment's own tool axis.
            EXPECT_NEAR(std::hypot(r.X1[i][0], r.X1[i][1]), 5, 1e-9) << c.name;
            EXPECT_NEAR(r.X1[i][1], c.A[1], 1e-9) << c.name;
            EXPECT_NEAR(r.X1[i][2], 2 * c.t1[i], 1e-9) << c.name;
            EXPECT_NEAR(r.X2[i][2], 4 + 2 * c.t2[i], 1e-9) << c.name;
        }
    }
}

TEST(Intersections, TwoArcs)
{
    // Circles of radius 8 about (0, 0) and (10, 0) cross at (5, -6.245) and (5, 6.245).
    const double h = std::sqrt(64.0 - 25.0);
    const double a8 = std::atan2(std::sqrt(48.0), 4.0);  // (4, 6.928) on the first circle: 60 degrees
    const IsectSegment first{3, v(0, -8), v(4, std::sqrt(48.0)), v(0, 0), 8};
    const IsectSegment second{3, v(6, std::sqrt(48.0)), v(10, -8), v(10, 0), 8};
    const IsectSegment shortFirst{3, v(8, 0), v(0, 8), v(0, 0), 8};  // 0 to 90 degrees: only the upper crossing
    const double sweep1 = kPi / 2 + a8, sweep2 = 3 * kPi / 2 - (kPi - a8);
    const double up1 = std::atan2(h, 5.0), up2 = kPi - up1;  // the upper crossing seen from either centre
    struct Case {
        const char* name;
        IsectSegment a, b;
        int32_t found, error;
        std::vector<double> t1, t2;
    };
    const Case cases[] = {
        {"two crossings inside both", first, second, 2, 0, {(kPi / 2 - up1) / sweep1, (kPi / 2 + up1) / sweep1},
         {(kPi + up1 - (kPi - a8)) / sweep2, (up2 - (kPi - a8)) / sweep2}},
        {"the lower crossing is off the first arc", shortFirst, second, 1, 0, {up1 / (kPi / 2)},
         {(up2 - (kPi - a8)) / sweep2}},
        {"concentric", first, IsectSegment{3, v(8, 0), v(0, 8), v(0, 0), 5}, 0, -2, {}, {}},
        {"too far apart", first, IsectSegment{3, v(28, 0), v(20, 8), v(20, 0), 8}, 0, -2, {}, {}},
        {"one inside the other", first, IsectSegment{3, v(3, 0), v(1, 2), v(1, 0), 2}, 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        IsectResult r;
        nc_isect_arc_arc(c.a, c.b, 0, 1, r);
        EXPECT_EQ(r.found, c.found) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
        ASSERT_EQ(size_t(r.found), c.t1.size()) << c.name;
        for (size_t i = 0; i < c.t1.size(); ++i) {
            EXPECT_NEAR(r.t1[i], c.t1[i], 1e-9) << c.name << " " << i;
            EXPECT_NEAR(r.t2[i], c.t2[i], 1e-9) << c.name << " " << i;
            EXPECT_NEAR(r.X1[i][0], 5, 1e-9) << c.name;
        }
    }
}

TEST(Intersections, AnArcFirstGetsItsOwnPositions)
{
    const IsectSegment arc{3, v(0, -5, 4), v(0, 5, 6), v(0, 0), 5};
    const IsectSegment line{1, v(-10, 0, 0), v(10, 0, 2), {}, 0};
    IsectResult lineFirst, arcFirst;
    nc_isect_dispatch(line, arc, 0, 1, lineFirst);
    nc_isect_dispatch(arc, line, 0, 1, arcFirst);
    ASSERT_EQ(lineFirst.found, 1);
    ASSERT_EQ(arcFirst.found, 1);
    EXPECT_EQ(arcFirst.error, 0);
    EXPECT_NEAR(arcFirst.t1[0], 0.5, 1e-12) << "t1 is the arc's";
    EXPECT_NEAR(arcFirst.t2[0], 0.75, 1e-12) << "t2 is the line's";
    expect_point(arcFirst.X1[0], v(5, 0, 5), "X1 on the arc");
    expect_point(arcFirst.X2[0], v(5, 0, 1.5), "X2 on the line");
}

// ---- Corner rules ----

TEST(Corners, OutsideForTheSideOfTheOffset)
{
    struct Case {
        const char* name;
        int32_t motion2;
        NcVec end2, startDir2;
        double d;
        int32_t want;
    };
    // The previous move goes from (0, 0) to (10, 0); the current one starts at (10, 0).
    const Case cases[] = {
        {"right turn, G41", 1, v(10, -10), {}, 2, 1},
        {"right turn, G42", 1, v(10, -10), {}, -2, 0},
        {"left turn, G41", 1, v(10, 10), {}, 2, 0},
        {"left turn, G42", 1, v(10, 10), {}, -2, 1},
        {"straight on", 1, v(20, 0), {}, 2, 0},
        {"into a clockwise arc bending right, tangent", 2, v(15, -5), v(0, 1), 2, 0},
        {"into a counter-clockwise arc turning left, G42", 3, v(15, 5), v(1, 0), -2, 1},
        {"into a clockwise arc turning right, G41", 2, v(15, -5), v(1, 0), 2, 1},
    };
    for (const Case& c : cases) {
        ControllerDef ctl;
        OffsetMemories mem;
        TestNcHost nc_host;
        NcContext nc(ctl, mem, nc_host);
        MoveHistory& h = nc.pending.history;
        h.previous.motion = 1;
        h.previous.start = v(0, 0);
        h.previous.end = v(10, 0);
        h.current.motion = c.motion2;
        h.current.start = v(10, 0);
        h.current.end = c.end2;
        h.current.startDir = c.startDir2;
        nc.move.radiusOffset = c.d;
        EXPECT_EQ(nc_comp_corner_outside(nc), c.want) << c.name;
    }
}

TEST(Corners, PointsRoundAnOutsideCorner)
{
    const double s = std::sqrt(2.0);
    struct Case {
        const char* name;
        int32_t side;
        NcVec P, Q;
        std::vector<NcVec> want;
    };
    // The corner is at (10, 0) and r is 2.
    const Case cases[] = {
        {"90 degrees: where the offset lines meet", 2, v(10, 2), v(12, 0), {v(12, 2), v(12, 0)}},
        {"45 degrees", 2, v(10, 2), v(10 + s, s), {v(10 + 2 * std::tan(kPi / 8), 2), v(10 + s, s)}},
        {"135 degrees: one point on each offset line", 2, v(10, 2), v(10 + s, -s),
         {v(12, 2), v(10 + 2 * s, 0), v(10 + s, -s)}},
        {"a reversal", 2, v(10, 2), v(10, -2), {v(12, 2), v(12, -2), v(10, -2)}},
        {"the other side", 3, v(10, -2), v(12, 0), {v(12, -2), v(12, 0)}},
        {"points that are one", 2, v(10, 2), v(10.0004, 2.0004), {v(10.0004, 2.0004)}},
        {"no turn", 2, v(10, 2), v(10, 2.0011), {v(10, 2.0011)}},
    };
    for (const Case& c : cases) {
        NcCornerPoints out;
        nc_comp_corner_points(c.side, c.P, c.Q, v(10, 0), 2, 0, 1, out);
        ASSERT_EQ(size_t(out.count), c.want.size()) << c.name;
        for (size_t i = 0; i < c.want.size(); ++i) expect_point(out.point[i], c.want[i], c.name, 1e-12);
    }
}

// ---- Move streams ----

struct Want {
    NcVec end;
    int32_t motion = 1, queued = 0;
};

void expect_moves(const std::vector<Move>& got, const std::vector<Want>& want, const std::string& name)
{
    ASSERT_EQ(got.size(), want.size()) << name;
    for (size_t i = 0; i < want.size(); ++i) {
        const std::string what = name + ", move " + std::to_string(i);
        expect_point(got[i].end, want[i].end, what, 1e-6);
        EXPECT_EQ(got[i].motion, want[i].motion) << what;
        EXPECT_EQ(got[i].queued, want[i].queued) << what;
        if (i > 0) expect_point(got[i].start, got[i - 1].end, what + " starts where the one before ended", 1e-9);
    }
}

TEST(CompensatedPath, SmallPrograms)
{
    const double s = std::sqrt(2.0);
    struct Case {
        const char* name;
        int32_t onlyG40;
        const char* program;
        std::vector<Want> want;
    };
    const char* const approach = "G90 G1 F100 X-10 Y0\n";
    const Case cases[] = {
        {"G42: a right turn is the inside corner", 1, "G42 D1 X0 Y0\nX10\nX10 Y-10\nG40 X0 Y-20\n",
         {{v(0, -2)}, {v(8, -2)}, {v(8, -10)}, {v(0, -20)}}},
        {"G42: a left turn is outside", 1, "G42 D1 X0 Y0\nX10\nX10 Y10\nG40 X0 Y20\n",
         {{v(0, -2)}, {v(10, -2)}, {v(12, -2), 1, 1}, {v(12, 0), 1, 1}, {v(12, 10)}, {v(0, 20)}}},
        {"G42 with G39: a counter-clockwise corner arc", 1, "G42 D1 X0 Y0\nX10\nG39\nX10 Y10\nG40 X0 Y20\n",
         {{v(0, -2)}, {v(10, -2)}, {v(12, 0), 3, 1}, {v(12, 10)}, {v(0, 20)}}},
        {"G39 waits for the next outside corner", 1, "G41 D1 X0 Y0\nG39\nX10\nX10 Y10\nX0 Y10\nX0 Y20\nG40 X-10 Y20\n",
         {{v(0, 2)}, {v(8, 2)}, {v(8, 8)}, {v(0, 8)}, {v(-2, 10), 2, 1}, {v(-2, 20)}, {v(-10, 20)}}},
        {"a move in the plane only after G41: the tool-axis move goes out as programmed", 1,
         "G41 D1 Z-5\nX0\nX10 Y10\nG40 X20\n", {{v(-10, 0, -5)}, {v(-s, s, -5)}, {v(10 - s, 10 + s, -5)}, {v(20, 10, -5)}}},
        {"G40 right after the start-up move", 1, "G41 D1 X0 Y0\nG40 X10\n", {{v(0, 2)}, {v(10, 0)}}},
        {"G40 alone, OFFSET: the next move in the plane cancels", 1,
         "G41 D1 X0 Y0\nX10\nX10 Y10\nG40\nZ5\nX30 Y30\n",
         {{v(0, 2)}, {v(8, 2)}, {v(8, 10)}, {v(8, 10, 5)}, {v(30, 30, 5)}}},
        {"G40 alone, RESET: the block after it cancels", 2, "G41 D1 X0 Y0\nX10\nX10 Y10\nG40\nZ5\nX30 Y30\n",
         {{v(0, 2)}, {v(8, 2)}, {v(8, 10)}, {v(8, 10, 5)}, {v(10, 10, 5)}, {v(30, 30, 5)}}},
        {"the program ends under compensation", 1, "G41 D1 X0 Y0\nX10\nX10 Y10\n",
         {{v(0, 2)}, {v(8, 2)}, {v(8, 10)}}},
        {"the program ends in the start-up", 1, "G41 D1 X0 Y0\nZ5\n", {{v(0, 2)}, {v(0, 2, 5)}}},
        {"a G40 waits at the end, OFFSET", 1, "G41 D1 X0 Y0\nX10\nG40 Z3\n",
         {{v(0, 2)}, {v(10, 2)}, {v(10, 2, 3)}, {v(10, 0, 3)}}},
        {"a reversal is joined straight", 1, "G41 D1 X0 Y0\nX10\nX0\nG40 X0 Y-10\n",
         {{v(0, 2)}, {v(10, 2)}, {v(10, -2), 1, 1}, {v(0, -2)}, {v(0, -10)}}},
    };
    for (const Case& c : cases) {
        Comp t;
        t.ctl.onlyG40 = c.onlyG40;
        std::vector<Move> moves = t.run(std::string(approach) + c.program);
        ASSERT_FALSE(moves.empty()) << c.name;
        moves.erase(moves.begin());  // the approach
        expect_moves(moves, c.want, c.name);
        EXPECT_EQ(t.nc.state.compPhase, 0) << c.name;
        EXPECT_TRUE(t.alarms.empty()) << c.name;
    }
}

TEST(CompensatedPath, TheEndUnderCompensationIsAWarning)
{
    struct Case {
        const char* name;
        const char* program;
        int32_t warned, line;
    };
    const Case cases[] = {
        {"no G40", "G41 D1 X0 Y0\nX10\nX10 Y10\n", 1, 3},
        {"an end character", "%\nG41 D1 X0 Y0\nX10\nX10 Y10\n%\nX99\n", 1, 4},
        {"the end of the start-up", "G1 X-10\nG41 D1 X0 Y0\nZ5\n", 1, 2},
        {"a cancelled program", "G41 D1 X0 Y0\nX10\nG40 X20\n", 0, 0},
        {"before any move in the plane", "G41 D1 Z5\n", 0, 0},
    };
    for (const Case& c : cases) {
        Comp t;
        if (std::string(c.program).starts_with("%")) t.ctl.startChar = '%';
        std::vector<Move> moves = t.run(c.program);
        EXPECT_EQ(t.nc.warnings.compensationEnd, c.warned) << c.name;
        EXPECT_EQ(t.nc.warnings.compensationEndLine, c.line) << c.name;
        EXPECT_EQ(nc_warning_lines(t.nc.warnings).size(), size_t(c.warned)) << c.name;
        for (const Move& m : moves) EXPECT_NE(m.end[0], 99) << c.name << ": nothing after the end character";
    }
}

// An inside corner into an arc: the line ends where the offset circle crosses it, and the arc
// starts there with the rest of its sweep and length.
TEST(CompensatedPath, AnInsideCornerTrimsAnArcAtItsStart)
{
    Comp t;
    // G41, d = 2: the line's offset is y = 2, the counter-clockwise arc's offset radius 8.
    std::vector<Move> moves = t.run("G1 F100 X-10\nG41 D1 X0 Y0\nX10\nG3 X0 Y10 I-10 J0\nG40 G1 X-10 Y10\n");
    ASSERT_EQ(moves.size(), 5u);
    const NcVec X = v(std::sqrt(64.0 - 4.0), 2);
    const double rest = kPi / 2 - std::asin(2.0 / 8.0);
    expect_point(moves[2].end, X, "the line ends on the circle");
    const Move& arc = moves[3];
    EXPECT_EQ(arc.motion, 3);
    expect_point(arc.start, X, "the arc starts there");
    expect_point(arc.centre, v(0, 0), "the arc keeps its centre");
    expect_point(arc.end, v(0, 8), "the arc ends on its offset");
    EXPECT_NEAR(arc.sweep, rest, 1e-9);
    EXPECT_NEAR(arc.arcLength, 8 * rest, 1e-9);
}

// An inside corner out of an arc: the arc ends where its offset circle meets the line's offset.
TEST(CompensatedPath, AnInsideCornerTrimsAnArcAtItsEnd)
{
    Comp t;
    std::vector<Move> moves = t.run("G41 D1 G1 F100 X10 Y0\nG3 X0 Y10 I-10 J0\nG1 X-10 Y0\nG40 X-20 Y0\n");
    ASSERT_EQ(moves.size(), 4u);
    const Move& arc = moves[1];
    const Move& line = moves[2];
    EXPECT_EQ(arc.motion, 3);
    EXPECT_NEAR(std::hypot(arc.end[0], arc.end[1]), 8, 1e-9) << "on the offset circle";
    // The line from (0, 10) to (-10, 0) offset by 2 to its left: x - y = -10 + 2 * sqrt(2).
    // The offset of a line is taken in single precision.
    EXPECT_NEAR(arc.end[0] - arc.end[1], -10 + 2 * std::sqrt(2.0), 1e-6) << "on the offset line";
    expect_point(line.start, arc.end, "the line starts there");
    const double angle = std::atan2(arc.end[1], arc.end[0]);
    EXPECT_NEAR(arc.sweep, angle, 1e-9) << "the arc keeps the sweep up to the crossing";
    EXPECT_NEAR(arc.arcLength, 8 * angle, 1e-9);
}

// A plunge between two moves in the plane goes out after the first, and the corner points take
// its tool-axis coordinate, at an inside corner and at an outside one.
TEST(CompensatedPath, HeldToolAxisMovesAtCorners)
{
    struct Case {
        const char* name;
        const char* turn;
        std::vector<Want> want;
    };
    const Case cases[] = {
        {"inside", "X10 Y10", {{v(0, 2)}, {v(8, 2)}, {v(8, 2, -5)}, {v(8, 10, -5)}, {v(0, 20, -5)}}},
        {"outside", "X10 Y-10",
         {{v(0, 2)}, {v(10, 2)}, {v(10, 2, -5)}, {v(12, 2, -5), 1, 1}, {v(12, 0, -5), 1, 1}, {v(12, -10, -5)},
          {v(0, 20, -5)}}},
    };
    for (const Case& c : cases) {
        Comp t;
        std::vector<Move> moves =
            t.run(std::string("G1 F100 X-10\nG41 D1 X0 Y0\nX10\nZ-5\n") + c.turn + "\nG40 X0 Y20\n");
        ASSERT_FALSE(moves.empty());
        moves.erase(moves.begin());  // the approach
        expect_moves(moves, c.want, c.name);
        ASSERT_GE(moves.size(), 3u);
        EXPECT_EQ(moves[2].line, 4) << c.name << ": the plunge keeps its own line";
    }
}

// A block that shifts the local system (G52) ends the held move in the old system; the path goes
// on in the new one from the same machine position.
TEST(CompensatedPath, LocalShiftJunction)
{
    Comp t;
    std::vector<Move> moves = t.run("G1 F100 X-10\nG41 D1 X0 Y0\nX10\nG52 X5 Y0\nX20\nG40 X30\n");
    std::vector<NcVec> machine;
    for (const Move& m : moves)
        if (m.cutStart != m.cutEnd)
            machine.push_back(v(m.cutEnd[0] + m.origin[0], m.cutEnd[1] + m.origin[1], m.cutEnd[2] + m.origin[2]));
    ASSERT_EQ(machine.size(), 5u);
    expect_point(machine[1], v(0, 2), "start-up");
    expect_point(machine[2], v(10, 2), "the held move, in the old system");
    expect_point(machine[3], v(25, 2), "X20 of the new system");
    expect_point(machine[4], v(35, 0), "cancel");
}

// With D0 compensation is invisible: whatever a program sets between its moves (a mirror, a
// rotation, a tool-length offset, a work system), the cutting side is that of the same program
// without G41 and G40.
TEST(CompensatedPath, NoOffsetCutsTheProgrammedPath)
{
    struct Case {
        const char* name;
        const char* program;
    };
    const Case cases[] = {
        {"mirror", "G0 X0 Y0 Z5\nG41 G1 X10 Y0\nG2 X20 Y0 I5 J0\nG51.1 X50\nG0 X10 Y0\nG2 X20 Y0 I5 J0\n"
                   "G3 X30 Y0 R5\nG1 X45 Y5\nG51.1 Y0\nG2 X35 Y5 R5\nG50.1 X0 Y0\nG0 X10 Y0\nG40 G1 X0 Y0\n"},
        {"rotation", "G41 G1 X0 Y0\nX10\nG68 X0 Y0 R30.\nX20\nX20 Y10\nG69\nX30\nG40 X40\n"},
        {"tool-length offset", "G41 G1 X0 Y0\nX10\nG43 H1 Z2\nX20 Y5\nG49 Z0\nX30\nG40 X40\n"},
        {"work system", "G41 G1 X0 Y0\nX10\nG55\nX20\nY10\nG54\nX5\nG40 X0\n"},
        {"a plunge and an arc", "G41 G1 X0 Y0\nX10\nZ-3\nG2 X20 Y0 R5\nG1 Y-10\nG40 X0\n"},
    };
    for (const Case& c : cases) {
        auto cut = [&c](bool compensated) {
            Comp t;
            t.mem.toolOffsets.hGeometry[1] = 50;
            t.mem.workOffsets.offset[2] = {100, 50, 0};
            std::string text = c.program;
            if (!compensated)
                for (const char* word : {"G41 ", "G40 "})
                    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word))
                        text.erase(at, 4);
            std::vector<std::array<double, 7>> out;
            for (const Move& m : t.run(text)) {
                if (m.cutStart == m.cutEnd) continue;
                out.push_back({double(m.motion), m.cutStart[0], m.cutStart[1], m.cutStart[2], m.cutEnd[0], m.cutEnd[1],
                               m.cutEnd[2]});
            }
            return out;
        };
        const auto plain = cut(false), compensated = cut(true);
        ASSERT_EQ(compensated.size(), plain.size()) << c.name;
        for (size_t i = 0; i < plain.size(); ++i)
            for (size_t k = 0; k < 7; ++k) EXPECT_NEAR(compensated[i][k], plain[i][k], 1e-9) << c.name << ", move " << i;
    }
}

// A mirror set while a move is held: the held move is cut as it was read, and compensation
// starts again with the next move in the plane.
TEST(CompensatedPath, AHeldMoveIsCutInTheFrameItWasReadIn)
{
    Comp t;
    std::vector<Move> moves = t.run("G1 F100 X-10\nG41 D1 X0\nX10\nG51.1 X50\nX10 Y10\nG40 X20 Y10\n");
    ASSERT_EQ(moves.size(), 5u);
    expect_point(moves[2].cutEnd, v(10, 2), "the held move, not mirrored");
    // Mirrored, the path keeps the tool on its left: the offset turns to the other side of the
    // programmed path.
    expect_point(moves[3].end, v(12, 10), "the next move starts compensation again");
    expect_point(moves[3].cutEnd, v(88, 10), "mirrored");
    expect_point(moves[4].cutEnd, v(80, 10), "the cancel move, mirrored");
}

// Bad input ends in an alarm or a joined path, never in NaN.
TEST(CompensatedPath, ReverseArcAndOddMovesStayFinite)
{
    {
        Comp t;
        t.ctl.checkReverseArc = 1;
        t.run("G41 D1 G1 X10 Y0\nG3 X11 Y1 I0 J1\nG1 X20\nG40 X30\n");
        ASSERT_FALSE(t.alarms.empty());
        EXPECT_EQ(t.alarms[0], 6) << "an offset that reverses an arc";
    }
    // Random programs of lines, arcs, corner arcs, side changes, cancels and zero-length moves.
    std::mt19937 rng(30);
    const char* const words[] = {"G1", "G0", "G2", "G3", "G39", "G40", "G41", "G42", "D1", "D2", "Z-1", ""};
    for (int32_t program = 0; program < 200; ++program) {
        Comp t;
        t.mem.toolOffsets.dGeometry[2] = 7;
        std::string text;
        for (int32_t line = 0; line < 30; ++line) {
            text += words[rng() % std::size(words)];
            text += words[rng() % std::size(words)];
            const int32_t x = int32_t(rng() % 5) * 5, y = int32_t(rng() % 5) * 5;
            if (rng() % 4) text += " X" + std::to_string(x) + " Y" + std::to_string(y);
            if (rng() % 3 == 0) text += " R" + std::to_string(int32_t(rng() % 20) - 10);
            else if (rng() % 3 == 0) text += " I" + std::to_string(int32_t(rng() % 11) - 5) + " J3";
            text += "\n";
        }
        for (const Move& m : t.run(text)) {
            for (const NcVec* p : {&m.start, &m.end, &m.cutStart, &m.cutEnd, &m.centre})
                for (double c : *p) ASSERT_TRUE(std::isfinite(c)) << text;
            ASSERT_TRUE(std::isfinite(m.sweep) && std::isfinite(m.arcLength)) << text;
        }
    }
}

// ---- The interference report ----

struct RecordingReport : NcAlarmReport {
    std::vector<std::string> events;
    void nc_report_offset_interference(double d, int32_t line, std::string_view text) override
    {
        events.push_back(num_format("%.3f %d:", d, line) + std::string(text));
    }
};

TEST(InterferenceReport, WhatIsWrittenAndWhatIsMarked)
{
    // A segment too short for the inside corner: the paths are joined by a jump of 0.02 in X.
    const std::string program = "G1 F100 X-10\nG41 D1 X0 Y0\nX10\nX10.005 Y0.00005\nG40 X20 Y0\n";
    struct Case {
        const char* name;
        int32_t stop, list, paint, checking;
        size_t events;
        int32_t marked;
    };
    const Case cases[] = {
        {"LIST", 0, 1, 0, 0, 1, 1},
        {"OPEN", 0, 2, 0, 0, 1, 1},
        {"STOP alone pauses and keeps no report", 1, 0, 0, 0, 0, 1},
        {"PENKI alone marks", 0, 0, 1, 0, 0, 1},
        {"LIST during the data check", 0, 1, 0, 1, 0, 0},
        {"no check", 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Comp t;
        RecordingReport report;
        t.nc.alarm_report = &report;
        t.ctl.radiusOffsetStop = c.stop;
        t.ctl.radiusOffsetList = c.list;
        t.ctl.radiusOffsetPaint = c.paint;
        t.ctl.radiusOffsetCheck = c.stop || c.list || c.paint;
        t.nc.nc_checking = c.checking;
        const std::vector<Move> moves = t.run(program);
        ASSERT_EQ(report.events.size(), c.events) << c.name;
        if (c.events) {
            EXPECT_EQ(report.events[0], "2.000 4:X10.005 Y0.00005\n") << c.name;
        }
        ASSERT_EQ(moves.size(), 6u) << c.name;
        // The offset alarm (a run under STOP pauses on it) lasts until the next block is read.
        EXPECT_EQ(moves[2].offsetAlarm, c.marked) << c.name;
        EXPECT_EQ(moves[3].offsetAlarm, c.marked) << c.name;
        EXPECT_EQ(moves[4].offsetAlarm, 0) << c.name;
        // The move before the jump and the jump itself are marked.
        EXPECT_EQ(moves[2].interference, c.marked) << c.name;
        EXPECT_EQ(moves[3].interference, c.marked) << c.name;
        EXPECT_EQ(moves[3].queued, 1) << c.name;
        EXPECT_NEAR(moves[3].start[0] - moves[3].end[0], 0.02, 1e-5) << c.name;
        EXPECT_EQ(moves[0].interference + moves[1].interference + moves[4].interference + moves[5].interference, 0)
            << c.name;
    }
}

// ---- Random convex contours ----

// One element of a closed contour: a line or an arc (2 clockwise, 3 counter-clockwise).
struct Element {
    int32_t motion = 1;
    NcVec start{}, end{}, centre{};
};

double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// The distance of p to the element in the plane.
double distance_to(const Element& e, const NcVec& p)
{
    if (e.motion == 1) {
        const double ux = e.end[0] - e.start[0], uy = e.end[1] - e.start[1];
        const double t = std::clamp(((p[0] - e.start[0]) * ux + (p[1] - e.start[1]) * uy) / (ux * ux + uy * uy), 0.0, 1.0);
        return std::hypot(p[0] - e.start[0] - t * ux, p[1] - e.start[1] - t * uy);
    }
    const double sx = e.start[0] - e.centre[0], sy = e.start[1] - e.centre[1];
    const double ex = e.end[0] - e.centre[0], ey = e.end[1] - e.centre[1];
    const double px = p[0] - e.centre[0], py = p[1] - e.centre[1];
    // Inside the arc's sector the distance is the one to its circle, else to its ends.
    const double sense = e.motion == 3 ? 1 : -1;
    const bool inside = sense * cross(sx, sy, px, py) >= 0 && sense * cross(px, py, ex, ey) >= 0;
    if (inside) return std::fabs(std::hypot(px, py) - std::hypot(sx, sy));
    return std::min(std::hypot(p[0] - e.start[0], p[1] - e.start[1]), std::hypot(p[0] - e.end[0], p[1] - e.end[1]));
}

// Points along a handed-out move.
std::vector<NcVec> samples(const Move& m)
{
    std::vector<NcVec> out;
    const int32_t n = 16;
    for (int32_t k = 0; k <= n; ++k) {
        const double f = double(k) / n;
        if (m.motion == 2 || m.motion == 3) {
            const double a0 = std::atan2(m.start[1] - m.centre[1], m.start[0] - m.centre[0]);
            const double r = std::hypot(m.start[0] - m.centre[0], m.start[1] - m.centre[1]);
            const double a = a0 + (m.motion == 3 ? 1 : -1) * f * m.sweep;
            out.push_back(v(m.centre[0] + r * std::cos(a), m.centre[1] + r * std::sin(a)));
        } else {
            out.push_back(v(m.start[0] + f * (m.end[0] - m.start[0]), m.start[1] + f * (m.end[1] - m.start[1])));
        }
    }
    return out;
}

struct Contour {
    std::vector<Element> elements;   // the closed contour, from M on its first edge back to M
    std::vector<int32_t> lineOf;     // the program line of each element
    std::vector<double> turn;        // the turn at the start of each element (0 where it is tangent)
    std::string program;
    int32_t startUpLine = 0, cancelLine = 0;
};

// A number as the interpreter will read it.
double as_read(double x) { return num_parse_double(num_format("%.9f", x)); }

// A convex polygon of n corners on an ellipse, counter-clockwise or clockwise, optionally with
// its corners rounded by arcs of radius `round`. The contour starts and ends at M, the middle of
// the part of its first edge that an offset by |d| keeps.
Contour make_contour(std::mt19937& rng, int32_t n, bool ccw, double& dOut, bool rounded, int32_t g)
{
    std::uniform_real_distribution<double> U(0, 1);
    std::vector<double> angle(static_cast<size_t>(n));
    for (;;) {
        std::vector<double> w(static_cast<size_t>(n));
        double sum = 0;
        for (double& x : w) sum += x = 1 + 2 * U(rng);
        double at = U(rng) * 2 * kPi, widest = 0;
        for (size_t i = 0; i < size_t(n); ++i) {
            angle[i] = at;
            widest = std::max(widest, w[i] / sum * 2 * kPi);
            at += w[i] / sum * 2 * kPi;
        }
        if (widest < 0.9 * kPi) break;
    }
    const double a = 20 + 40 * U(rng), b = 20 + 40 * U(rng), tilt = U(rng) * kPi;
    std::vector<NcVec> p;
    for (double t : angle) {
        const double x = a * std::cos(t), y = b * std::sin(t);
        p.push_back(v(as_read(x * std::cos(tilt) - y * std::sin(tilt)), as_read(x * std::sin(tilt) + y * std::cos(tilt))));
    }
    if (!ccw) std::reverse(p.begin(), p.end());
    const size_t N = p.size();
    auto dir = [&p, N](size_t i) {
        const NcVec& s = p[i % N];
        const NcVec& e = p[(i + 1) % N];
        const double l = std::hypot(e[0] - s[0], e[1] - s[1]);
        return std::array<double, 3>{(e[0] - s[0]) / l, (e[1] - s[1]) / l, l};
    };
    // The turn at corner i (between edges i - 1 and i), and how far an offset may go before an
    // edge vanishes.
    std::vector<double> turn(N);
    for (size_t i = 0; i < N; ++i) {
        const auto u0 = dir(i + N - 1), u1 = dir(i);
        turn[i] = std::acos(std::clamp(u0[0] * u1[0] + u0[1] * u1[1], -1.0, 1.0));
    }
    double vanish = 1e9;
    for (size_t i = 0; i < N; ++i)
        vanish = std::min(vanish, dir(i)[2] / (std::tan(turn[i] / 2) + std::tan(turn[(i + 1) % N] / 2)));
    const double d = double(float(std::min(8.0, (0.05 + 0.75 * U(rng)) * vanish)));
    dOut = d;
    const double R = rounded ? as_read(d + (0.2 + 0.6 * U(rng)) * (vanish - d)) : 0;
    const double keep = rounded ? R : d;  // what each corner takes off an edge's ends, per tan(turn / 2)

    Contour c;
    int32_t line = 1;
    auto put = [&c, &line](const std::string& text) {
        c.program += text + "\n";
        ++line;
    };
    auto xy = [](const NcVec& q) { return "X" + num_format("%.9f", q[0]) + " Y" + num_format("%.9f", q[1]); };
    const auto u0 = dir(0);
    const double s0 = keep * std::tan(turn[0] / 2), s1 = u0[2] - keep * std::tan(turn[1 % N] / 2);
    const NcVec M = v(as_read(p[0][0] + u0[0] * (s0 + s1) / 2), as_read(p[0][1] + u0[1] * (s0 + s1) / 2));
    put("G90 G17 G1 F500 " + xy(v(M[0] - 10 * u0[0], M[1] - 10 * u0[1])));
    c.startUpLine = line;
    put(std::string(g == 41 ? "G41" : "G42") + " D1 " + xy(M));
    NcVec at = M;
    auto add = [&](int32_t motion, const NcVec& end, const NcVec& centre, double turnAt) {
        c.elements.push_back(Element{motion, at, end, centre});
        c.lineOf.push_back(line);
        c.turn.push_back(turnAt);
        std::string text = (motion == 1 ? "G1 " : motion == 2 ? "G2 " : "G3 ") + xy(end);
        if (motion != 1) text += " I" + num_format("%.9f", centre[0] - at[0]) + " J" + num_format("%.9f", centre[1] - at[1]);
        put(text);
        at = end;
    };
    for (size_t k = 1; k <= N; ++k) {
        const size_t i = k % N;
        const double turnAt = k == 1 || rounded ? 0 : turn[(k - 1) % N];
        if (!rounded) {
            add(1, p[i], {}, turnAt);
            continue;
        }
        const auto ui = dir(i + N - 1), uo = dir(i);
        const double t = R * std::tan(turn[i] / 2);
        const NcVec in = v(as_read(p[i][0] - ui[0] * t), as_read(p[i][1] - ui[1] * t));
        const NcVec out = v(as_read(p[i][0] + uo[0] * t), as_read(p[i][1] + uo[1] * t));
        const double side = ccw ? 1 : -1;  // the inward normal is the left one of a counter-clockwise contour
        const NcVec centre = v(as_read(in[0] - side * ui[1] * R), as_read(in[1] + side * ui[0] * R));
        add(1, in, {}, turnAt);
        add(ccw ? 3 : 2, out, centre, 0);
    }
    add(1, M, {}, rounded ? 0 : turn[0]);
    c.cancelLine = line;
    put("G40 " + xy(v(M[0] + 10 * u0[0], M[1] + 10 * u0[1])));
    return c;
}

TEST(CompensatedPath, RandomConvexContours)
{
    std::mt19937 rng(20260530);
    int32_t checked = 0;
    for (int32_t k = 0; k < 80; ++k) {
        const int32_t n = 3 + k % 10;
        for (const bool rounded : {false, true}) {
            for (const bool ccw : {true, false}) {
                for (const int32_t g : {41, 42}) {
                    double d = 0;
                    const Contour c = make_contour(rng, n, ccw, d, rounded, g);
                    const std::string name = std::to_string(n) + " corners" + (rounded ? " rounded" : "") +
                                             (ccw ? " ccw G" : " cw G") + std::to_string(g) + ", d " +
                                             num_format("%.6f", d) + "\n" + c.program;
                    // G41 on a counter-clockwise contour (or G42 on a clockwise one) offsets inward.
                    const bool inside = (g == 41) == ccw;
                    const double side = g == 41 ? 1 : -1;  // left
                    Comp t;
                    t.mem.toolOffsets.dGeometry[1] = float(d);
                    const std::vector<Move> moves = t.run(c.program);
                    ASSERT_TRUE(t.alarms.empty()) << name;
                    // The moves between the start-up move and the cancel move.
                    size_t from = 0, to = moves.size();
                    while (from < moves.size() && moves[from].line <= c.startUpLine) ++from;
                    while (to > from && moves[to - 1].line >= c.cancelLine && !moves[to - 1].queued) --to;
                    ASSERT_LT(from, to) << name;
                    int32_t queued = 0;
                    for (size_t i = from; i < to; ++i) {
                        const Move& m = moves[i];
                        const std::string what = name + "move " + std::to_string(i);
                        const size_t e = size_t(std::find(c.lineOf.begin(), c.lineOf.end(), m.line) - c.lineOf.begin());
                        ASSERT_LT(e, c.elements.size()) << what;
                        // On the offset of its programmed element, on the side of the G code.
                        auto on_offset_line = [&](const Element& el, const NcVec& q) {
                            const double ux = el.end[0] - el.start[0], uy = el.end[1] - el.start[1];
                            const double l = std::hypot(ux, uy);
                            return std::fabs(cross(ux / l, uy / l, q[0] - el.start[0], q[1] - el.start[1]) - side * d) <= 1e-6;
                        };
                        if (m.queued) {
                            ++queued;
                            // A corner point: on the offset of the element before the corner or of
                            // the one after it, or the join of an outside corner above 90 degrees.
                            const Element& before = c.elements[e - 1];
                            const Element& after = c.elements[e];
                            const bool onBefore = on_offset_line(before, m.start) && on_offset_line(before, m.end);
                            const bool onAfter = on_offset_line(after, m.start) && on_offset_line(after, m.end);
                            EXPECT_TRUE(onBefore || onAfter || (!inside && c.turn[e] > kPi / 2)) << what;
                        } else if (m.motion == 1) {
                            EXPECT_EQ(c.elements[e].motion, 1) << what;
                            EXPECT_TRUE(on_offset_line(c.elements[e], m.start)) << what;
                            EXPECT_TRUE(on_offset_line(c.elements[e], m.end)) << what;
                        } else {
                            const Element& el = c.elements[e];
                            EXPECT_EQ(m.motion, el.motion) << what;
                            expect_point(m.centre, el.centre, what + ": centre");
                            // The left of a counter-clockwise arc is towards its centre.
                            const double grow = -side * d * (el.motion == 3 ? 1 : -1);
                            const double r0 = std::hypot(el.start[0] - el.centre[0], el.start[1] - el.centre[1]);
                            const double r1 = std::hypot(el.end[0] - el.centre[0], el.end[1] - el.centre[1]);
                            EXPECT_NEAR(std::hypot(m.start[0] - el.centre[0], m.start[1] - el.centre[1]), r0 + grow, 1e-6)
                                << what;
                            EXPECT_NEAR(std::hypot(m.end[0] - el.centre[0], m.end[1] - el.centre[1]), r1 + grow, 1e-6)
                                << what;
                        }
                        // Never nearer to the contour than the offset.
                        for (const NcVec& q : samples(m)) {
                            double nearest = 1e9;
                            for (const Element& el : c.elements) nearest = std::min(nearest, distance_to(el, q));
                            EXPECT_GE(nearest, d - 1e-6) << what;
                        }
                        // Inside offsets meet exactly; nothing joins them.
                        if (inside && i > from) expect_point(m.start, moves[i - 1].end, what + ": meets", 1e-6);
                    }
                    // Corner points only at the corners of an outside offset.
                    if (inside || rounded) {
                        EXPECT_EQ(queued, 0) << name;
                    } else {
                        EXPECT_GE(queued, n) << name;
                    }
                    ++checked;
                }
            }
        }
    }
    EXPECT_EQ(checked, 80 * 8);
}

}  // namespace
