// The next-move generator: start characters, the end state, the order moves are handed out in,
// rapid splits, reference returns, canned cycles, compensation and the cutting-side move.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "nc/nc_block.h"
#include "nc/nc_cycles.h"
#include "nc/nc_input.h"
#include "nc/nc_next_move.h"
#include "nc/nc_preread.h"
#include "tests/test_util.h"
#include "tests/nc/test_nc_host.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// What one call left, taken after the cutting-side copy was built.
struct Call {
    int32_t line = 0, motion = 0, moves = 0, queued = 0, skip = 0, endState = 0, alarm = 0;
    // The plain points are the programmed side, the cut ones the cutting side after length offset,
    // rotation and mirror. Under a rotation, for example, end stays (20, 0, 0) while cutEnd is
    // (10, 10, 0).
    NcVec start{}, end{}, cutStart{}, cutEnd{}, centre{}, cutCentre{};
    double sweep = 0, arcLength = 0;
};

// A program in a private folder, taken apart call by call.
struct Generator {
    TempDir dir;
    ControllerDef ctl;
    OffsetMemories mem;
    TestNcHost nc_host;
    // Members are built in the order declared, so ctl, mem and nc_host must stand above this line,
    // which passes them to the context, and nc must stand below it. They are destroyed in the
    // opposite order, so the context goes before what it was given.
    std::unique_ptr<NcContext> owned = std::make_unique<NcContext>(ctl, mem, nc_host);
    NcContext& nc = *owned;
    NcMoveGenerator gen;

    // Gives the rapid planner the same rate and acceleration on all three axes, so the legs of a
    // split follow from the distances alone. The expected points of the rapid tests rest on that;
    // a test that needs other values sets them before open.
    Generator()
    {
        ctl.decimalPoint = 3;  // every value as written
        gen.rapid.machine.rapid = {10000, 10000, 10000};
        gen.rapid.machine.rapidAcceleration = {0.1, 0.1, 0.1};
        gen.rapid.movePitch = 1.0;
    }

    // Resets the interpreter (after the test has set the controller) and opens the program.
    void open(const std::string& text)
    {
        // The reset comes after the controller settings and before the open, so the program starts
        // under them. Tests that fill nc.state or nc.pending by hand do so after this call. The
        // ASSERT leaves just this helper: a failed open is recorded, but the test goes on.
        write_file(dir.file("p.nc"), text);
        nc_reset_state(nc);
        ASSERT_EQ(nc_open_main_file(nc, dir.file("p.nc")), 1);
    }

    // Runs the generator once, then the cutting-side step, and copies the result because the next
    // call fills nc.move anew. A call may read a line, hand out something stored, skip, or report
    // the end, so calls and lines need not match: a rapid split in three takes three calls for one
    // line.
    Call call()
    {
        nc_next_move(nc, gen);
        Call c;
        // What a run passes over: a start-character line, or a call of the read-ahead form that
        // handed nothing out.
        c.skip = nc.nc_skip_move || (nc.ctl.preRead != 0 && nc_prefetch_skip(nc));
        c.endState = nc.nc_end_state;
        c.alarm = nc.nc_alarm;
        // End state 1 still hands out stored points, so the step is left out from state 2 on.
        // Blocks without a cut go through it too: a G51.1 block shifts the place on the cutting
        // side, and the next cutStart has to begin there.
        if (!c.skip && c.endState < 2) nc_move_to_cutting_side(nc);
        const NcMove& m = nc.move;
        c.line = m.line;
        // Read after the cutting-side step, which may turn an arc: with one plane axis mirrored a
        // programmed G2 shows as 3 here, while sweep keeps the programmed geometry.
        c.motion = m.motion;
        c.moves = m.moves;
        c.queued = m.queued;
        c.start = m.start;
        c.end = m.end;
        c.cutStart = m.cutStart;
        c.cutEnd = m.cutEnd;
        c.centre = m.centre;
        c.cutCentre = m.cutCentre;
        c.sweep = m.sweep;
        c.arcLength = m.arcLength;
        return c;
    }

    // The moves a run cuts, up to the end of the program.
    std::vector<Call> moves()
    {
        std::vector<Call> out;
        // The guard turns a program that does not end into a reported failure instead of a hanging
        // test.
        for (int guard = 0; guard < 100000; ++guard) {
            Call c = call();
            if (c.endState >= 2) return out;
            if (c.skip) continue;
            const bool arc = c.motion == 2 || c.motion == 3;
            // An arc with a sweep counts even when moves is 0, so a full circle that ends where it
            // starts is not dropped. Blocks that move nothing fall out here, so the result is
            // indexed by moves and not by lines.
            if (c.moves || (arc && c.sweep > 0)) out.push_back(c);
        }
        ADD_FAILURE() << "the program never ended";
        return out;
    }
};

void expect_vec(const NcVec& got, const NcVec& want, const std::string& what, double tolerance = 1e-9)
{
    for (size_t a = 0; a < 3; ++a) EXPECT_NEAR(got[a], want[a], tolerance) << what << " axis " << a;
}

bool finite(const NcVec& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

void expect_finite(const NcMove& m, const std::string& what)
{
    for (const NcVec* v : {&m.start, &m.end, &m.centre, &m.startDir, &m.endDir, &m.cutStart, &m.cutEnd, &m.cutCentre})
        EXPECT_TRUE(finite(*v)) << what;
    for (double d : {m.startRadius, m.endRadius, m.sweep, m.arcLength, m.feed}) EXPECT_TRUE(std::isfinite(d)) << what;
}

TEST(StartCharacter, WhichLinesAreStartLines)
{
    struct Case {
        char startChar;
        const char* line;
        bool plugin;
        int32_t want;
    };
    // The character has to be the first on its line or follow a single blank; two blanks, a tab or
    // other words before it give 0. A missing line break does not matter. A blank as start
    // character gives 0 even for a line holding just a blank.
    const Case cases[] = {
        {'%', "%\n", false, 1},        {'%', " %\n", false, 1},     {'%', "  %\n", false, 0},
        {'%', "G0 X1 %\n", false, 0},  {'%', "%", false, 1},        {'%', "", false, 0},
        {' ', " \n", false, 0},        {'%', "%\n", true, 0},       {'#', "#\n", false, 1},
        {'%', "\t%\n", false, 0},
    };
    for (const Case& c : cases) {
        Generator g;
        g.ctl.startChar = c.startChar;
        g.nc.read_plugin_slot = c.plugin ? 0 : -1;
        EXPECT_EQ(nc_is_start_line(g.nc, c.line), c.want) << "'" << c.line << "' with '" << c.startChar << "'";
    }
}

TEST(StartCharacter, LinesBeforeTheStartAreIgnoredAndTheSecondOneEnds)
{
    Generator g;
    g.ctl.startChar = '%';
    // The first two lines are read and counted but give no move, so G0 X10 is the first one. The
    // second % ends the program with G0 X20 still unread.
    g.open("G0 X5\nG1 X7\n%\nG0 X10\n%\nG0 X20\n");
    EXPECT_EQ(g.nc.nc_start_seen, 0);
    for (int i = 0; i < 2; ++i) {
        Call c = g.call();
        EXPECT_EQ(c.skip, 0) << "line " << i + 1;
        EXPECT_EQ(c.moves, 0) << "line " << i + 1;
        EXPECT_EQ(g.nc.nc_start_seen, 0) << "line " << i + 1;
    }
    Call start = g.call();
    EXPECT_EQ(start.skip, 1);
    EXPECT_EQ(g.nc.nc_start_seen, 1);
    Call move = g.call();
    EXPECT_EQ(move.skip, 0);
    EXPECT_EQ(move.moves, 1);
    EXPECT_EQ(move.line, 4);
    expect_vec(move.end, {10, 0, 0}, "first move");
    // Set by hand so that the reset at the end can be seen; no line of the program sets G91, so
    // without this the 0 expected below would prove nothing.
    g.nc.state.incremental = 1;
    Call end = g.call();
    EXPECT_EQ(end.endState, 2);
    EXPECT_EQ(g.nc.state.incremental, 0);
    EXPECT_EQ(g.nc.nc_line_count, 5);  // the line after the end is never read
}

TEST(StartCharacter, BlankStartCharacterEndsOnlyAtTheEndOfTheFile)
{
    Generator g;
    g.ctl.startChar = ' ';
    // With no start line to wait for, nc_start_seen is 1 straight after opening. The % line gives
    // no move and does not end the run, so four lines give three moves; the blank before G0 X2
    // does no harm.
    g.open("G0 X1\n%\n G0 X2\nG0 X3\n");
    EXPECT_EQ(g.nc.nc_start_seen, 1);
    std::vector<Call> moves = g.moves();
    ASSERT_EQ(moves.size(), 3u);
    expect_vec(moves[2].end, {3, 0, 0}, "last move");
    EXPECT_EQ(g.nc.nc_line_count, 4);
}

TEST(StartCharacter, InsideASubprogramItOnlySkips)
{
    Generator g;
    g.ctl.startChar = '%';
    g.open("%\nG0 X1\nG0 X3\n%\n");
    write_file(g.dir.file("SUB"), "%\nG0 Y2\n%\n");
    ASSERT_EQ(g.call().skip, 1);
    Call first = g.call();
    expect_vec(first.end, {1, 0, 0}, "main program");
    // Puts the subprogram on level 1 by hand in place of a call block; the level takes over the
    // file handle, and the raised depth makes the next read come from it. X1 must carry over from
    // the main program: Y2 ends at (1, 2, 0) and the later X3 at (3, 2, 0).
    g.nc.sub.level[1].file.reset(std::fopen(g.dir.file("SUB").c_str(), "rb"));
    g.nc.nc_sub_depth = 1;
    EXPECT_EQ(g.call().skip, 1);
    Call sub = g.call();
    EXPECT_EQ(sub.line, 2);  // the subprogram's own line
    expect_vec(sub.end, {1, 2, 0}, "subprogram move");
    Call second = g.call();
    EXPECT_EQ(second.skip, 1);
    EXPECT_EQ(second.endState, 0);
    Call back = g.call();  // the subprogram file ends and closes
    EXPECT_EQ(back.moves, 0);
    EXPECT_EQ(g.nc.nc_sub_depth, 0);
    Call main = g.call();
    expect_vec(main.end, {3, 2, 0}, "back in the main program");
    EXPECT_EQ(g.call().endState, 2);
}

TEST(EndState, PointsPendingAtTheEndComeOutFirst)
{
    Generator g;
    g.open("G0 X1\n");
    PendingPointList& list = g.nc.pending.points;
    list.motion[0] = 1;
    list.point[0] = {5, 0, 0};
    list.motion[1] = 0;
    list.point[1] = {5, 0, 9};
    g.nc.state.pendingPoints = 2;
    // In state 1 the program is over but stored moves remain. G0 X1 in the file must stay unread,
    // and state 2 comes with the call after the last point.
    g.nc.nc_end_state = 1;
    Call a = g.call();
    Call b = g.call();
    EXPECT_EQ(a.endState, 1);
    EXPECT_EQ(b.endState, 1);
    expect_vec(a.end, {5, 0, 0}, "first pending point");
    expect_vec(b.end, {5, 0, 9}, "second pending point");
    EXPECT_EQ(g.call().endState, 2);
    EXPECT_EQ(g.nc.nc_line_count, 0);  // nothing more was read
}

// Every store filled at once: split points, then held tool-axis moves, then pending points,
// then the second step of a reference return, and only then the next line.
TEST(HandOut, StoresComeOutInOrderBeforeTheNextLine)
{
    Generator g;
    g.open("G1 X50 Y60\n");
    NcPendingStores& p = g.nc.pending;
    p.rapidSplit.count = 2;
    p.rapidSplit.point[0] = {1, 1, 0};
    p.rapidSplit.point[1] = {2, 2, 0};
    // The second argument is the target on the tool axis, here Z, and the third the motion: a feed
    // to Z-3, then a rapid to Z4. X and Y stay at 2 from the last split point.
    nc_hold_axis_move(p.axisMoves, -3, 1, 7);
    nc_hold_axis_move(p.axisMoves, 4, 0, 8);
    p.points.motion[0] = 1;
    p.points.point[0] = {6, 6, 6};
    p.points.motion[1] = 0;
    p.points.point[1] = {7, 7, 7};
    g.nc.state.pendingPoints = 2;
    // Step 1 with refReturn 2 is a G29 whose move is still due. Just the X bit is given, so X goes
    // to 30 while Y and Z stay at 7; the zeros in g29Point are not used for them.
    p.refReturnStep = 1;
    g.nc.state.refReturn = 2;
    g.nc.state.g29Given = 1;  // X
    g.nc.state.g29Point = {30, 0, 0};
    // Stands for a skip left by an earlier call. The first call has to clear it, or the move it
    // hands out would be passed over.
    g.nc.nc_skip_move = 1;

    struct Want {
        int32_t motion;
        NcVec start, end;
    };
    // Apart from the second split point, each start is the end before it, so every store has to
    // carry the position on to the next. Seven moves come out with no line read; the eighth call
    // reads the line.
    const Want want[] = {
        {0, {0, 0, 0}, {1, 1, 0}},  {0, {0, 0, 0}, {2, 2, 0}},   // split points keep the rapid's start
        {1, {2, 2, 0}, {2, 2, -3}}, {0, {2, 2, -3}, {2, 2, 4}},  // the tool axis only
        {1, {2, 2, 4}, {6, 6, 6}},  {0, {6, 6, 6}, {7, 7, 7}},
        {0, {7, 7, 7}, {30, 7, 7}},                              // G29 to its point
        {1, {30, 7, 7}, {50, 60, 7}},                            // the line
    };
    for (size_t i = 0; i < std::size(want); ++i) {
        Call c = g.call();
        EXPECT_EQ(c.skip, 0) << "call " << i;
        EXPECT_EQ(c.moves, 1) << "call " << i;
        EXPECT_EQ(c.motion, want[i].motion) << "call " << i;
        expect_vec(c.start, want[i].start, "start of call " + std::to_string(i));
        expect_vec(c.end, want[i].end, "end of call " + std::to_string(i));
    }
    EXPECT_EQ(g.nc.nc_line_count, 1);
    EXPECT_EQ(p.axisMoves.count, 0);
    EXPECT_EQ(g.nc.state.pendingPoints, 0);
    EXPECT_EQ(p.refReturnStep, 0);
    EXPECT_EQ(g.call().endState, 2);
}

TEST(HandOut, CallClearsTheCodesOfTheBlockBefore)
{
    Generator g;
    g.open("G91 G1 X1 M3 S500 T4 N20\nG0 X1\n");
    g.call();
    g.nc.state.mCode = 3;  // as the word handlers will leave them
    g.nc.state.tWord = 4;
    g.nc.state.sequenceNumber = 20;
    g.nc.state.spindleSpeed = 500;
    g.nc.state.cycleRepeat = 9;
    g.nc.move.axisGiven = {1, 1, 1};
    // With a point pending the second call reads no line, so the clearing must come from the call
    // itself and not from reading a block. The empty values differ: -1 for mCode, since 0 is a
    // valid M code, and 1 for cycleRepeat, which means one pass.
    g.nc.pending.points.motion[0] = 1;
    g.nc.pending.points.point[0] = {1, 0, 0};
    g.nc.state.pendingPoints = 1;
    g.call();
    const NcState& s = g.nc.state;
    EXPECT_EQ(s.mCode, -1);
    EXPECT_EQ(s.tWord, 0);
    EXPECT_EQ(s.gCode, 0);
    EXPECT_EQ(s.sequenceNumber, 0);
    EXPECT_EQ(s.spindleSpeed, 0);
    EXPECT_EQ(s.cycleRepeat, 1);
    EXPECT_EQ(g.nc.move.axisGiven, (std::array<int32_t, 3>{0, 0, 0}));
}

TEST(RapidSplit, Async1GivesThreeCallsWithOneStart)
{
    Generator g;
    g.ctl.g00Mode = kG00Async1;
    g.open("G0 X10 Y4 Z2\nG1 X0\n");
    // With equal rates each leg lasts until the axis with the least distance left arrives: Z after
    // 2, Y after 4, then X alone to 10. The start stays that of the whole rapid, and the next line
    // is read after the third leg.
    const NcVec want[] = {{2, 2, 2}, {4, 4, 2}, {10, 4, 2}};
    for (size_t i = 0; i < 3; ++i) {
        Call c = g.call();
        EXPECT_EQ(c.motion, 0) << i;
        EXPECT_EQ(c.moves, 1) << i;
        EXPECT_EQ(c.line, 1) << i;
        expect_vec(c.start, {0, 0, 0}, "start " + std::to_string(i));
        expect_vec(c.end, want[i], "end " + std::to_string(i));
        EXPECT_EQ(g.nc.nc_line_count, 1) << i;
    }
    expect_vec(g.call().end, {0, 4, 2}, "the next line");
    EXPECT_EQ(g.nc.nc_line_count, 2);
}

TEST(RapidSplit, WhenARapidIsNotSplit)
{
    struct Case {
        const char* name;
        int32_t g00Mode;
        bool checking;
        const char* program;
        size_t want;  // moves of the program
    };
    // G0 X10 Y4 splits into (4, 4) and (10, 4), hence 2. The G81 block has four moves,
    // positioning, R level, bottom and retract, and a fifth when the positioning is split.
    const Case cases[] = {
        {"ASYNC1", kG00Async1, false, "G0 X10 Y4\n", 2},
        {"LINE", kG00Line, false, "G0 X10 Y4\n", 1},
        {"during the data check", kG00Async1, true, "G0 X10 Y4\n", 1},
        {"a line", kG00Async1, false, "G1 X10 Y4\n", 1},
        {"under G68", kG00Async1, false, "G68 X0 Y0 R30.\nG0 X10 Y4\n", 1},
        // The cycle's positioning rapid is split like a programmed one.
        {"cycle positioning", kG00Async1, false, "G81 X10 Y4 Z-1 R2\n", 5},
        {"cycle positioning in the check", kG00Async1, true, "G81 X10 Y4 Z-1 R2\n", 4},
    };
    for (const Case& c : cases) {
        Generator g;
        g.ctl.g00Mode = c.g00Mode;
        g.nc.nc_checking = c.checking ? 1 : 0;
        g.open(c.program);
        EXPECT_EQ(g.moves().size(), c.want) << c.name;
    }
}

TEST(ReferenceReturn, ViaPointThenHomeUnderLengthOffset)
{
    struct Case {
        const char* name;
        const char* program;
        bool refPoint2;
        NcVec via, last, cutLast;
        // The step left after the second move: 2 when G30 went to its defined point, otherwise 0.
        // After the next line it has to be 0 in either case.
        int32_t stepAfter;
    };
    // The tool starts at (0, 0, 0); G43 takes H0 = 50.
    const Case cases[] = {
        {"G28 home, Z less the offset", "G43 G0 X10 Y20 Z30\nG28 X15 Z40\nG91 X1\n", false, {15, 20, 40},
         {0, 20, -50}, {0, 20, 0}, 0},
        // The via point goes on from the programmed Z 30, not from the cutting side's 80 that
        // carries the offset.
        {"G28 incremental via", "G43 G0 X10 Y20 Z30\nG91 G28 Z5\nX1\n", false, {10, 20, 35}, {10, 20, -50},
         {10, 20, 0}, 0},
        {"G91 G28 Z0 goes up nowhere", "G43 G0 X10 Y20 Z30\nG91 G28 Z0\nX1\n", false, {10, 20, 30}, {10, 20, -50},
         {10, 20, 0}, 0},
        {"G30 to the second reference point", "G43 G0 X10 Y20 Z30\nG30 X11 Y12\nG91 X1\n", true, {11, 12, 30},
         {-100, -200, 30}, {-100, -200, 80}, 2},
        {"G30 without the point goes home", "G43 G0 X10 Y20 Z30\nG30 X11 Y12\nG91 X1\n", false, {11, 12, 30},
         {0, 0, 30}, {0, 0, 80}, 0},
    };
    for (const Case& c : cases) {
        Generator g;
        // Home at cutting-side Z 0 is program Z -50 under this offset, so the first case ends at
        // (0, 20, -50). Y stays at 20 because the block names X and Z; an axis that is not named
        // does not go home. For the same reason the G30 cases keep Z 30.
        g.mem.toolOffsets.hGeometry[0] = 50;
        if (c.refPoint2) {
            g.mem.refPointDefined[1] = 1;
            g.mem.refPoint[1] = {-100, -200, -300};
        }
        g.open(c.program);
        g.call();
        Call via = g.call();
        EXPECT_EQ(via.motion, 0) << c.name;
        EXPECT_EQ(via.moves, 1) << c.name;
        EXPECT_EQ(g.nc.pending.refReturnStep, 1) << c.name;
        expect_vec(via.end, c.via, std::string(c.name) + ": via point");
        Call home = g.call();
        EXPECT_EQ(g.nc.nc_line_count, 2) << c.name << ": the second step reads no line";
        EXPECT_EQ(home.motion, 0) << c.name;
        EXPECT_EQ(home.moves, 1) << c.name;
        EXPECT_EQ(home.line, 2) << c.name;
        EXPECT_EQ(g.nc.pending.refReturnStep, c.stepAfter) << c.name;
        expect_vec(home.start, c.via, std::string(c.name) + ": second step start");
        expect_vec(home.end, c.last, std::string(c.name) + ": second step end");
        expect_vec(home.cutStart, via.cutEnd, std::string(c.name) + ": cutting side goes on");
        expect_vec(home.cutEnd, c.cutLast, std::string(c.name) + ": cutting side end");
        // Incremental words go on from where the return went.
        Call next = g.call();
        EXPECT_EQ(g.nc.pending.refReturnStep, 0) << c.name;
        expect_vec(next.start, c.last, std::string(c.name) + ": next start");
        EXPECT_NEAR(next.end[0], c.last[0] + 1, 1e-9) << c.name;
    }
}

TEST(ReferenceReturn, G29GoesToItsPoint)
{
    Generator g;
    // Z is not named after the first line and stays at 10. G29 goes from home straight to X5 Y6
    // without passing the via point (20, 30) again.
    g.open("G0 X10 Y10 Z10\nG28 X20 Y30\nG29 X5 Y6\n");
    std::vector<Call> moves = g.moves();
    ASSERT_EQ(moves.size(), 4u);
    expect_vec(moves[1].end, {20, 30, 10}, "G28 via");
    expect_vec(moves[2].end, {0, 0, 10}, "G28 home");
    expect_vec(moves[3].end, {5, 6, 10}, "G29 point");
    EXPECT_EQ(moves[3].line, 3);
}

TEST(CannedCycle, FirstPointStartsAtTheBlockAndPointsFollow)
{
    Generator g;
    // The initial level is 20, the Z before the cycle, and the retract goes back there and not to
    // R2. The positioning runs at that level, so nothing goes down before the tool is over the
    // hole.
    g.open("G0 X0 Y0 Z20\nG81 X10 Y5 Z-3 R2\nG80 G0 Z30\n");
    std::vector<Call> moves = g.moves();
    ASSERT_EQ(moves.size(), 6u);
    struct Want {
        int32_t motion;
        NcVec end;
    };
    const Want want[] = {{0, {10, 5, 20}}, {0, {10, 5, 2}}, {1, {10, 5, -3}}, {0, {10, 5, 20}}};
    expect_vec(moves[1].start, {0, 0, 20}, "first cycle point start");
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(moves[1 + i].motion, want[i].motion) << i;
        EXPECT_EQ(moves[1 + i].line, 2) << i;
        EXPECT_EQ(moves[1 + i].queued, 0) << i;
        expect_vec(moves[1 + i].end, want[i].end, "cycle point " + std::to_string(i));
    }
    expect_vec(moves[5].end, {10, 5, 30}, "after the cycle");
}

// A repeated incremental cycle leaves the block's end on its last hole; its first point still
// starts where the block started.
TEST(CannedCycle, RepeatedCycleStartsAtTheBlock)
{
    Generator g;
    // R counts from the initial level here, 10 - 2 = 8. K3 puts holes at X 10, 20 and 30, so a
    // start taken from the block's end would be X 30 instead of 0.
    g.open("G0 Z10\nG91 G81 X10 Z-5 R-2 K3\n");
    std::vector<Call> moves = g.moves();
    ASSERT_GE(moves.size(), 5u);
    expect_vec(moves[1].start, {0, 0, 10}, "first point start");
    expect_vec(moves[1].end, {10, 0, 10}, "first hole");
    EXPECT_EQ(moves[2].motion, 0);
    expect_vec(moves[2].end, {10, 0, 8}, "R level");
}

// Holes of a repeated cycle beyond the list come in as the list drains, before the next line.
TEST(CannedCycle, RefilledHolesComeOutBeforeTheNextLine)
{
    Generator g;
    g.open("G0 X-1\n");
    NcDrillCycle c;
    c.cycle = 81;
    c.bottom = -5;  // incremental: below the R level, which lies below the initial level
    c.r = -8;
    c.repeat = 300;
    c.incremental = 1;
    c.initialLevel = 10;
    // The way from start to end, 1 in X, is the step between holes, so hole n lies at X n and the
    // last at 300. The R level is 10 - 8 = 2 and the bottom 2 - 5 = -3.
    NcVec start{0, 0, 10}, end{1, 0, 10};
    int32_t error = 0;
    nc_expand_drill_cycle(c, start, end, g.nc.pending.points, g.nc.state.pendingPoints, error);
    // Holes must be left over here; if all 300 fitted into the list at once, the refill would not
    // be tested.
    ASSERT_GT(g.nc.pending.points.cycleRest.passesLeft, 0);
    int32_t bottoms = 0;
    double lastX = 0;
    // A line count other than 0 shows that the stored holes have run out. The check inside the
    // loop keeps the move of that line from being taken for a hole.
    for (int guard = 0; guard < 5000 && g.nc.nc_line_count == 0; ++guard) {
        Call call = g.call();
        if (g.nc.nc_line_count != 0) break;
        if (call.motion == 1) {
            ++bottoms;
            EXPECT_NEAR(call.end[2], -3, 1e-9);
            lastX = call.end[0];
        }
    }
    EXPECT_EQ(bottoms, 300);
    EXPECT_NEAR(lastX, 300, 1e-9);
    expect_vec(g.nc.move.end, {-1, 0, 10}, "the line after the cycle");
}

TEST(GeneratedArc, ArcDataFromTheCentre)
{
    struct Case {
        const char* name;
        int32_t motion;
        NcVec end;
        double sweep;
    };
    // From (10, 0) around (0, 0).
    const Case cases[] = {
        {"clockwise quarter", 2, {0, -10, 0}, kPi / 2},
        {"clockwise three quarters", 2, {0, 10, 0}, 3 * kPi / 2},
        {"counter-clockwise quarter", 3, {0, 10, 0}, kPi / 2},
        {"counter-clockwise half", 3, {-10, 0, 0}, kPi},
        {"full circle", 3, {10, 0, 0}, 2 * kPi},
    };
    for (const Case& c : cases) {
        Generator g;
        g.open("");
        g.nc.move.end = {10, 0, 5};
        g.nc.move.cutEnd = {10, 0, 5};
        PendingPointList& list = g.nc.pending.points;
        list.motion[0] = c.motion;
        list.point[0] = {c.end[0], c.end[1], 5};
        // Z 99 lies off the level of the arc, so the centre expected at Z 5 below proves that its
        // height comes from the start point.
        list.arcCentre = {0, 0, 99};
        g.nc.state.pendingPoints = 1;
        Call a = g.call();
        const NcMove& m = g.nc.move;
        EXPECT_EQ(a.motion, c.motion) << c.name;
        // The sweep is measured in the sense of the motion and is positive both ways: (10, 0) to
        // (0, 10) is a quarter for G3 but three quarters for G2, with length 4.712 * 10 = 47.12.
        // Equal start and end give a full turn and not 0.
        EXPECT_NEAR(m.sweep, c.sweep, 1e-9) << c.name;
        EXPECT_NEAR(m.arcLength, c.sweep * 10, 1e-9) << c.name;
        EXPECT_NEAR(m.startRadius, 10, 1e-12) << c.name;
        EXPECT_NEAR(m.endRadius, 10, 1e-12) << c.name;
        expect_vec(m.centre, {0, 0, 5}, std::string(c.name) + ": centre on the start level");
        expect_vec(m.startDir, {1, 0, 0}, std::string(c.name) + ": start direction");
        expect_vec(m.endDir, {c.end[0] / 10, c.end[1] / 10, 0}, std::string(c.name) + ": end direction");
        expect_vec(a.cutCentre, {0, 0, 5}, std::string(c.name) + ": cutting-side centre");
    }
}

TEST(G52Rule, PointsKeepTheOldOriginUntilTheLast)
{
    Generator g;
    g.open("");
    NcState& s = g.nc.state;
    s.localShift = 1;
    s.originBeforeG52 = {100, 0, 0};
    s.originAfterG52 = {110, 5, 0};
    // The new origin is already in force while the stored points were computed in the old one. The
    // first call has to go back to the old origin, and the one that hands out the last point
    // changes over.
    s.origin = s.originAfterG52;
    PendingPointList& list = g.nc.pending.points;
    list.motion[0] = 1;
    list.point[0] = {1, 0, 0};
    list.motion[1] = 1;
    list.point[1] = {2, 0, 0};
    s.pendingPoints = 2;
    Call first = g.call();
    expect_vec(s.origin, {100, 0, 0}, "origin while points remain");
    expect_vec(first.cutEnd, {1, 0, 0}, "first point on the cutting side");
    Call last = g.call();
    expect_vec(s.origin, {110, 5, 0}, "origin after the last");
    // The last move is expressed in the new system whole: it starts where the tool is and ends
    // where it was computed to end, machine position 102.
    expect_vec(last.start, {-9, -5, 0}, "last move start");
    // The tool stood at X 1 in the old system, machine 101, which reads 101 - 110 = -9 in the new
    // one; Y goes from 0 to 0 - 5 = -5.
    expect_vec(last.cutStart, {-9, -5, 0}, "last move cutting start");
    expect_vec(last.end, {-8, -5, 0}, "last move end");
    expect_vec(last.cutEnd, {-8, -5, 0}, "last move cutting end");
}

// A cycle in the block that shifts the local system: every point of the hole, the first too,
// is in the old system, so the hole is one vertical line in machine coordinates and the retract
// leaves it straight up.
TEST(G52Rule, ACycleInTheShiftingBlockStaysOverItsHole)
{
    Generator g;
    // G52 X5 Y-5 leaves the program position at X20 Y20, so the G81 without X and Y drills at
    // machine (25, 15). No positioning move is needed, which leaves three points.
    g.open("G0 X20 Y20 Z10\nG52 X5 Y-5\nG81 Z-2 R2 G52 X0 Y0\nG80\nG91 X1\n");
    g.call();
    g.call();
    const NcState& s = g.nc.state;
    expect_vec(s.origin, {5, -5, 0}, "origin after G52 X5 Y-5");
    const double holeZ[] = {2, -2, 10};
    for (int k = 0; k < 3; ++k) {
        Call c = g.call();
        SCOPED_TRACE(testing::Message() << "cycle point " << k);
        EXPECT_EQ(c.moves, 1);
        // End plus the origin in force is the machine position and must not change with the
        // system: 20 + 5 for the first two points, 25 + 0 for the last.
        EXPECT_NEAR(c.end[0] + s.origin[0], 25, 1e-9);
        EXPECT_NEAR(c.end[1] + s.origin[1], 15, 1e-9);
        EXPECT_NEAR(c.end[2], holeZ[k], 1e-9);
        EXPECT_NEAR(c.cutStart[0] + s.origin[0], 25, 1e-9);
        EXPECT_NEAR(c.cutStart[1] + s.origin[1], 15, 1e-9);
    }
    expect_vec(s.origin, {0, 0, 0}, "origin after the last point");
    EXPECT_EQ(g.call().moves, 0);  // G80
    Call next = g.call();
    expect_vec(next.start, {25, 15, 10}, "the next block starts over the hole");
    expect_vec(next.end, {26, 15, 10}, "incremental words go on from there");
}

TEST(G52Rule, HeldToolAxisMovesToo)
{
    Generator g;
    g.open("");
    NcState& s = g.nc.state;
    s.localShift = 1;
    s.originBeforeG52 = {0, 0, 10};
    s.originAfterG52 = {0, 0, 4};
    // After the first move machine Z is -1 + 10 = 9. Under the new origin that reads 9 - 4 = 5,
    // the start expected for the last move.
    nc_hold_axis_move(g.nc.pending.axisMoves, -1, 1, 1);
    nc_hold_axis_move(g.nc.pending.axisMoves, -2, 1, 1);
    g.call();
    expect_vec(s.origin, {0, 0, 10}, "first");
    Call last = g.call();
    expect_vec(s.origin, {0, 0, 4}, "last");
    expect_vec(last.start, {0, 0, 5}, "last start");
}

TEST(CuttingSide, LengthOffsetOnTheToolAxis)
{
    struct Case {
        const char* name;
        int32_t toolAxis, lengthComp;
        NcVec cutEnd, cutCentre;
    };
    const Case cases[] = {
        {"Z axis", 2, 1, {10, 0, 32}, {5, 0, 32}},
        {"X axis", 0, 1, {22, 0, 2}, {17, 0, 2}},
        {"off", 2, 0, {10, 0, 2}, {5, 0, 2}},
    };
    for (const Case& c : cases) {
        Generator g;
        g.ctl.toolAxis = c.toolAxis;
        g.open("G0 Z2\nG2 X10 I5\n");
        g.call();
        // Set between the calls in place of a G43, so the offset has to carry over into the next
        // block. It goes on the tool axis alone, for end and centre alike: with X as tool axis 10
        // + 12 = 22 and 5 + 12 = 17.
        g.nc.state.lengthComp = c.lengthComp;
        g.nc.move.lengthOffset = c.lengthComp ? 12 : 0;
        if (c.toolAxis == 2 && c.lengthComp) g.nc.move.lengthOffset = 30;
        Call a = g.call();
        expect_vec(a.cutEnd, c.cutEnd, std::string(c.name) + ": end");
        expect_vec(a.cutCentre, c.cutCentre, std::string(c.name) + ": centre");
        expect_vec(a.end, {10, 0, 2}, std::string(c.name) + ": program side unchanged");
    }
}

TEST(CuttingSide, CoordinatesNearZeroBecomeZero)
{
    Generator g;
    g.open("G0 X0.0000004 Y-0.0000009 Z0.000002\n");
    Call a = g.call();
    EXPECT_EQ(a.end[0], 0.0);
    // -0.0 compares equal to 0.0, so the sign needs its own check. The limit for zeroing lies
    // between the 0.0000009 of this word and the 0.000002 of Z, which is kept.
    EXPECT_FALSE(std::signbit(a.end[1]));
    EXPECT_EQ(a.end[1], 0.0);
    EXPECT_EQ(a.end[2], 0.000002);
}

TEST(CuttingSide, RotationTurnsTheCuttingSideOnly)
{
    Generator g;
    // A quarter turn about (10, 0) takes (20, 0) to (10, 10). G69 must make that the program
    // position; otherwise the program side would still stand at (20, 0) and the next move would
    // start away from the tool.
    g.open("G68 X10 Y0 R90.\nG1 X20 Y0\nG69\nG1 X20 Y5\n");
    Call g68 = g.call();
    expect_vec(g68.cutEnd, {0, 0, 0}, "the G68 block itself is not turned");
    Call turned = g.call();
    expect_vec(turned.end, {20, 0, 0}, "program side");
    expect_vec(turned.cutEnd, {10, 10, 0}, "turned about (10, 0)");
    Call g69 = g.call();
    expect_vec(g69.cutEnd, {10, 10, 0}, "G69 moves nothing on the cutting side");
    expect_vec(g69.cutStart, {10, 10, 0}, "G69 start");
    expect_vec(g69.end, {10, 10, 0}, "G69 takes the turned position");
    EXPECT_EQ(g.nc.state.rotationState, 0);
    EXPECT_EQ(g.nc.state.rotationLevels, 0);
    Call after = g.call();
    expect_vec(after.start, {10, 10, 0}, "the next move starts where the tool is");
    expect_vec(after.cutEnd, {20, 5, 0}, "and is not turned");
}

// A G69 under length compensation takes over the turned axes; the tool axis keeps its
// programmed value unless it was turned too, so the next move does not dive by the offset.
TEST(CuttingSide, G69KeepsTheToolAxisUnderLengthCompensation)
{
    struct Case {
        const char* name;
        const char* program;
        NcVec afterG69, nextCutEnd;
    };
    const Case cases[] = {
        {"plane rotation", "G43 G0 Z5\nG68 X0 Y0 R90.\nG1 X10\nG69\nG1 Y3\n", {0, 10, 5}, {0, 3, 55}},
        // The turned cutting side carries the offset; the tool axis is taken over without it.
        {"about X", "G43 G0 Z5\nG68 X0 Y0 Z0 I1 R90.\nG1 Y10\nG69\nG1 X3\n", {0, -55, -40}, {3, -55, 10}},
    };
    for (const Case& c : cases) {
        Generator g;
        g.mem.toolOffsets.hGeometry[0] = 50;
        g.open(c.program);
        // Three lines come before the G69. In the second case (0, 10, 5) carries the offset as Z
        // 55, and the quarter turn about X gives Y -55, Z 10. Less the offset that is program Z
        // -40, and the next move adds 50 again and stays at 10.
        for (int i = 0; i < 3; ++i) g.call();
        Call g69 = g.call();
        expect_vec(g69.end, c.afterG69, std::string(c.name) + ": G69 end");
        expect_vec(g69.cutEnd, g69.cutStart, std::string(c.name) + ": G69 moves nothing");
        Call next = g.call();
        expect_vec(next.cutStart, g69.cutEnd, std::string(c.name) + ": next start");
        expect_vec(next.cutEnd, c.nextCutEnd, std::string(c.name) + ": next end");
    }
}

TEST(CuttingSide, MirrorOfOnePlaneAxisTurnsArcsAndTheSide)
{
    struct Case {
        const char* name;
        const char* mirror;
        int32_t cutMotion, side;
        NcVec cutEnd, cutCentre;
    };
    // G41 G2 from (0, 0) to (10, 0) about (5, 0); mirrored about X50 and/or Y20.
    const Case cases[] = {
        {"X mirrored", "G51.1 X50\n", 3, -1, {90, 0, 0}, {95, 0, 0}},
        {"Y mirrored", "G51.1 Y20\n", 3, -1, {10, 40, 0}, {5, 40, 0}},
        {"both mirrored", "G51.1 X50 Y20\n", 2, 1, {90, 40, 0}, {95, 40, 0}},
        {"not mirrored", "", 2, 1, {10, 0, 0}, {5, 0, 0}},
    };
    for (const Case& c : cases) {
        Generator g;
        // A mirror about a takes x to 2a - x: X10 about 50 gives 90, its centre 95, and Y0 about
        // 20 gives 40. One mirrored axis reverses the arc and the side; with two the reversals
        // cancel, though the points still move.
        g.open(std::string("G41 G0 X0 Y0\n") + c.mirror + "G2 X10 Y0 I5 J0\nG1 X12\n");
        std::vector<Call> moves = g.moves();
        const Call& arc = moves.back().motion == 1 ? moves[moves.size() - 2] : moves.back();
        EXPECT_EQ(arc.motion, c.cutMotion) << c.name;
        EXPECT_EQ(g.nc.state.compSide, c.side) << c.name;
        expect_vec(arc.cutEnd, c.cutEnd, std::string(c.name) + ": end");
        expect_vec(arc.cutCentre, c.cutCentre, std::string(c.name) + ": centre");
        // The line after the arc stays a line.
        EXPECT_EQ(moves.back().motion, 1) << c.name;
    }
}

// The turn stays in the modal motion: a modal arc is cut the other way too, while its geometry
// keeps the programmed sense; a line is never turned.
TEST(CuttingSide, MirrorTurnsModalArcsAndNeverALine)
{
    Generator g;
    // Seven blocks give six moves, as the G51.1 block cuts nothing. The modal arc runs from (10,
    // 0) about (15, 0) to (15, 5), a clockwise quarter as programmed, and is cut with motion 3,
    // ending at X 100 - 15 = 85.
    g.open("G2 X10 Y0 I5 J0\nG51.1 X50\nX15 Y5 I5 J0\nG1 X20\nG3 X25 Y10 I0 J5\nX30 Y15 I0 J5\nG1 X35\n");
    std::vector<Call> moves = g.moves();
    struct Want {
        int32_t motion;
        double sweep;
        NcVec cutEnd;
    };
    const Want want[] = {
        {2, kPi, {10, 0, 0}},          // before the mirror
        {3, kPi / 2, {85, 5, 0}},      // modal G2 after the G51.1 block
        {1, 0, {80, 5, 0}},
        {2, kPi / 2, {75, 10, 0}},     // G3 cut as G2
        {2, kPi / 2, {70, 15, 0}},     // and the modal G3 after it
        {1, 0, {65, 15, 0}},
    };
    ASSERT_EQ(moves.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(moves[i].motion, want[i].motion) << "move " << i;
        if (want[i].motion != 1) {
            EXPECT_NEAR(moves[i].sweep, want[i].sweep, 1e-9) << "move " << i;
        }
        expect_vec(moves[i].cutEnd, want[i].cutEnd, "move " + std::to_string(i));
    }
}

TEST(CuttingSide, MirrorNeverTurnsALine)
{
    // The G2 is read before the mirror and leaves its mark; the mirror comes in a line block.
    Generator g;
    // The modal X30 must keep motion 1 and end at 100 - 30 = 70, whatever the first G2 left
    // behind, while the last G2 has to turn to 3.
    g.open("G2 X10 Y0 I5 J0\nG1 X20\nG51.1 X50\nX30\nG2 X40 I5\n");
    std::vector<Call> moves = g.moves();
    ASSERT_EQ(moves.size(), 4u);
    EXPECT_EQ(moves[2].motion, 1);
    expect_vec(moves[2].cutEnd, {70, 0, 0}, "mirrored line");
    EXPECT_EQ(moves[3].motion, 3);
}

// The side of compensation is the programmed one, turned exactly while one plane axis is
// mirrored, however the arcs fall; a block that only sets or cancels a mirror moves the cutting
// side over to it without a cut.
TEST(CuttingSide, MirrorTurnsTheSideAndItsBlockCutsNothing)
{
    struct Step {
        const char* line;
        int32_t side;
        NcVec cutEnd;
        bool noCut;  // the block's move has no length on the cutting side
    };
    // Setting a mirror takes X10 to 90 at once. G51.1 Y0 turns the side although Y 0 lies on the
    // mirror line and no point moves. G50.1 cancels by axis, whatever its value: X0 ends the
    // mirror set at X50 and brings 70 back to 30. G41 and G42 give the programmed side, which a
    // mirror in force turns again.
    const Step steps[] = {
        {"G41 G1 X10 Y0", 1, {10, 0, 0}, false},
        {"G51.1 X50", -1, {90, 0, 0}, true},
        {"G2 X20 Y0 I5 J0", -1, {80, 0, 0}, false},
        {"G51.1 Y0", 1, {80, 0, 0}, true},
        {"G1 X30 Y5", 1, {70, -5, 0}, false},
        {"G50.1 X0", -1, {30, -5, 0}, true},
        {"G50.1 Y0", 1, {30, 5, 0}, true},
        {"G42 G1 X40", -1, {40, 5, 0}, false},
        {"G51.1 X50", 1, {60, 5, 0}, true},
        {"G41 G1 X45", -1, {55, 5, 0}, false},
        {"G50.1 X50", 1, {45, 5, 0}, true},
        {"G40 G1 X0", 0, {0, 5, 0}, false},
    };
    Generator g;
    std::string program;
    // The program and the checks walk the same table, so this relies on one call for each line; a
    // block that gave two moves would shift the steps after it.
    for (const Step& s : steps) program += std::string(s.line) + "\n";
    g.open(program);
    for (const Step& s : steps) {
        Call c = g.call();
        SCOPED_TRACE(s.line);
        EXPECT_EQ(g.nc.state.compSide, s.side);
        expect_vec(c.cutEnd, s.cutEnd, "cutting end");
        if (s.noCut) expect_vec(c.cutStart, c.cutEnd, "no cut");
        else EXPECT_NE(c.cutStart, c.cutEnd);
    }
}

TEST(CuttingSide, MirrorWithTwoRotationLevelsStaysInBounds)
{
    Generator g;
    g.open("G51.1 X50\nG68 X0 Y0 Z0 I1 R10.\nG68 X0 Y0 Z0 J1 R20.\nG2 X10 I5\n");
    std::vector<Call> moves = g.moves();
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(g.nc.state.rotationLevels, 2);
    EXPECT_EQ(g.nc.state.rotationAngle[0], 10);
    EXPECT_EQ(g.nc.state.rotationAngle[1], 20);
    expect_finite(g.nc.move, "two levels and a mirror");
}

TEST(History, PushAndRestore)
{
    Generator g;
    g.open("");
    NcMove& m = g.nc.move;
    MoveHistory& h = g.nc.pending.history;
    // The stored line comes from this counter and not from the move: at the second push move.line
    // is 9 and the counter 8, and 8 comes back.
    g.nc.nc_line_count = 7;
    m.motion = 2;
    m.start = {1, 0, 0};
    m.end = {0, 1, 0};
    m.centre = {0, 0, 0};
    m.startDir = {1, 0, 0};
    m.endDir = {0, 1, 0};
    m.startRadius = m.endRadius = 1;
    m.sweep = kPi / 2;
    m.arcLength = kPi / 2;
    m.feed = 100;
    m.normal = {0, 0, 1};
    m.startTangent = {0, 1, 0};
    // An arc of radius 1.5 against the programmed 1, with length 2.25 and feed 80. The values
    // differ from those of the move, so the checks below can tell which path a restore used. It
    // has to be filled before the push.
    h.freshOffset = {{1.5, 0, 0}, {0, 1.5, 0}, 1.5, 1.5, 2.25, 80};
    nc_push_move_history(g.nc);
    EXPECT_EQ(h.current.line, 7);
    EXPECT_EQ(h.current.feed, 80);  // the feed of the offset path
    EXPECT_EQ(h.current.normal, (NcVec{0, 0, 0}));  // no rotation: not kept
    EXPECT_EQ(h.currentOffset.arcLength, 2.25);

    // A second move pushes the first back.
    m.motion = 1;
    m.line = 9;
    m.start = {0, 1, 0};
    m.end = {0, 5, 0};
    h.freshOffset = {{-1.5, 1, 0}, {-1.5, 5, 0}, 0, 0, 0, 90};
    g.nc.nc_line_count = 8;
    nc_push_move_history(g.nc);
    EXPECT_EQ(h.previous.line, 7);
    EXPECT_EQ(h.previous.motion, 2);

    // The three restores overwrite nc.move and differ in generation and path: this one gives the
    // previous move on its offset path, the partial one the current move on its offset path, and
    // the last the current move as programmed.
    nc_restore_move_b(g.nc);
    EXPECT_EQ(m.motion, 2);
    EXPECT_EQ(m.line, 7);
    EXPECT_EQ(m.feed, 80);
    expect_vec(m.start, {1.5, 0, 0}, "previous along its offset path");
    EXPECT_EQ(m.arcLength, 2.25);
    EXPECT_NEAR(m.sweep, kPi / 2, 1e-12);

    nc_restore_move_a_partial(g.nc);
    EXPECT_EQ(m.motion, 1);
    EXPECT_EQ(m.line, 8);
    expect_vec(m.start, {-1.5, 1, 0}, "current along its offset path");

    nc_restore_move_a(g.nc);
    expect_vec(m.start, {0, 1, 0}, "current as programmed");
    expect_vec(m.end, {0, 5, 0}, "current as programmed");

    // The move becomes the previous generation again.
    m.end = {0, 4, 0};
    m.feed = 33;
    nc_save_move_b(g.nc);
    // Blanking the move makes sure that what is read back comes from the store. The save must
    // therefore write the end and feed where this restore takes them.
    m = NcMove{};
    nc_restore_move_b(g.nc);
    expect_vec(m.end, {0, 4, 0}, "saved move");
    EXPECT_EQ(m.feed, 33);
    EXPECT_EQ(m.line, 8);
}

TEST(History, RotationVectorsKeptWhileARotationIsSet)
{
    Generator g;
    g.open("");
    // With a rotation set the push must keep the normal, which it stores as zero without one, and
    // the start tangent.
    g.nc.state.rotationState = 2;
    g.nc.move.normal = {0, 0, 1};
    g.nc.move.startTangent = {0.6, 0.8, 0};
    nc_push_move_history(g.nc);
    EXPECT_EQ(g.nc.pending.history.current.startTangent, (NcVec{0.6, 0.8, 0}));
    g.nc.move = NcMove{};
    nc_restore_move_a(g.nc);
    EXPECT_EQ(g.nc.move.normal, (NcVec{0, 0, 1}));
}

// A machine axis without a rapid rate or acceleration: the time-synchronous path cannot be
// computed on it, and the move must still be numbers.
TEST(NoNaN, Async2WithAnAxisAtRestOrWithoutAcceleration)
{
    struct Case {
        const char* name;
        std::array<double, 3> rapid, accel;
    };
    const Case cases[] = {
        {"Z rate 0", {10000, 10000, 0}, {0.1, 0.1, 0.1}},
        {"X acceleration 0", {10000, 10000, 10000}, {0, 0.1, 0.1}},
        {"all 0", {0, 0, 0}, {0, 0, 0}},
        {"Y rate not a number", {10000, NAN, 10000}, {0.1, 0.1, 0.1}},
    };
    for (const Case& c : cases) {
        Generator g;
        g.ctl.g00Mode = kG00Async2;
        g.gen.rapid.machine.rapid = c.rapid;
        g.gen.rapid.machine.rapidAcceleration = c.accel;
        g.open("G0 X30 Y10 Z-5\nG0 X0 Y0 Z0\n");
        std::vector<Call> moves = g.moves();
        ASSERT_GE(moves.size(), 2u) << c.name;
        for (const Call& m : moves) {
            EXPECT_TRUE(finite(m.end)) << c.name;
            EXPECT_TRUE(finite(m.cutEnd)) << c.name;
        }
        // Whatever path is taken when the timing cannot be worked out, the last move must land on
        // the programmed point, on the axis with rate 0 as well.
        expect_vec(moves.back().end, {0, 0, 0}, std::string(c.name) + ": ends on the end");
    }
}

TEST(NoNaN, ZeroLengthLineUnderOffsets)
{
    Generator g;
    g.ctl.g00Mode = kG00Async2;
    g.mem.workOffsets.offset[1] = {-250, -180, -320};
    g.mem.toolOffsets.hGeometry[0] = 100;
    g.mem.toolOffsets.dGeometry[0] = 5;
    // The second half goes to where the tool is programmed to be already: lines of no length, an R
    // arc with chord 0 and a G3 with radius 0. These are the cases where a direction or a radius
    // can lead to a division by zero, here with offsets, rotation and mirror together.
    g.open("G54 G43 G0 X10 Y10 Z5\nG52 X3 Y4\nG68 X0 Y0 R33.\nG51.1 X7\n"
           "G41 G1 X10 Y10 Z5\nX10 Y10\nG2 X10 Y10 R5\nG0 X10 Y10\nG3 X10 Y10 I0 J0\n");
    // Runs call by call instead of through moves(), which would drop the blocks of no length. The
    // end state checked last tells a finished program from one stopped by the guard.
    for (int guard = 0; guard < 50 && g.nc.nc_end_state < 2; ++guard) {
        g.call();
        expect_finite(g.nc.move, "call " + std::to_string(guard));
        nc_apply_offsets(g.nc, kOffsetNormal);
        const OffsetRecord& o = g.nc.pending.history.freshOffset;
        EXPECT_TRUE(finite(o.start) && finite(o.end) && std::isfinite(o.arcLength) && std::isfinite(o.feed))
            << "offsets of call " << guard;
    }
    EXPECT_EQ(g.nc.nc_end_state, 2);
}

TEST(Compensation, MoreThanTenHeldToolAxisMoves)
{
    // Every plunge and retract between two moves in the plane is held and goes out after the
    // move before them, in the order read.
    Generator g;
    g.mem.toolOffsets.dGeometry[1] = 2;
    std::string program = "G41 D1 G1 X10 Y0\nX20\n";
    const int32_t held = 25;
    // Odd steps feed and even ones are rapids, so a held move must keep its motion as well as its
    // depth. The end of the X20 move depends on the next move in the plane, so all 25 wait until
    // X30 is read.
    for (int32_t i = 1; i <= held; ++i) program += "Z-" + std::to_string(i) + (i % 2 ? " G1\n" : " G0\n");
    program += "X30\nG40 X40\n";
    g.open(program);
    std::vector<Call> moves = g.moves();
    // The other four are X10, X20, X30 and X40, so held move i sits at index 1 + i. Radius 2 to
    // the left of +X puts the path at Y 2.
    ASSERT_EQ(moves.size(), size_t(held + 4));
    expect_vec(moves[0].end, {10, 2, 0}, "start-up move");
    expect_vec(moves[1].end, {20, 2, 0}, "move before the plunges");
    for (int32_t i = 1; i <= held; ++i) {
        const Call& z = moves[size_t(1 + i)];
        EXPECT_EQ(z.motion, i % 2 ? 1 : 0) << "held move " << i;
        expect_vec(z.end, {20, 2, double(-i)}, "held move " + std::to_string(i));
    }
    expect_vec(moves[size_t(held + 2)].end, {30, 2, double(-held)}, "move after the plunges");
    expect_vec(moves[size_t(held + 3)].end, {40, 0, double(-held)}, "cancel move");
    EXPECT_EQ(g.nc.pending.axisMoves.count, 0);
    EXPECT_EQ(g.nc.state.compPhase, 0);
}

TEST(Compensation, EveryGeneratorOffsetsThePath)
{
    // No branch is installed: a fresh generator compensates.
    Generator g;
    // No D word is given, so D0 applies and its radius 5 puts the path at Y 5 until the G40 block
    // ends on the programmed (30, 0).
    g.mem.toolOffsets.dGeometry[0] = 5;
    g.open("G41 G1 X10 Y0\nX20\nG40 X30\n");
    std::vector<Call> moves = g.moves();
    ASSERT_EQ(moves.size(), 3u);
    const NcVec ends[] = {{10, 5, 0}, {20, 5, 0}, {30, 0, 0}};
    for (size_t i = 0; i < 3; ++i) {
        expect_vec(moves[i].end, ends[i], "move " + std::to_string(i));
        EXPECT_EQ(moves[i].queued, 0);
    }
    EXPECT_EQ(g.nc.state.compPhase, 0);
    EXPECT_EQ(g.nc.state.compSide, 0);
}

TEST(Compensation, ReadAheadTakesTheWholeCall)
{
    // With a PRE READ count the read-ahead form takes every call and compensates the same path.
    for (const int32_t preRead : {0, 1, 10, 500}) {
        Generator g;
        g.ctl.preRead = preRead;
        g.mem.toolOffsets.dGeometry[0] = 5;
        // A count of 0 is the plain form for comparison. Counts of 10 and 500 exceed the three
        // lines, so moves must still come out when there is nothing more to read, and the queue
        // has to be empty at the end.
        g.open("G41 G1 X10 Y0\nX20\nG40 X30\n");
        const std::vector<Call> moves = g.moves();
        const std::string name = "PRE READ " + std::to_string(preRead);
        ASSERT_EQ(moves.size(), 3u) << name;
        const NcVec ends[] = {{10, 5, 0}, {20, 5, 0}, {30, 0, 0}};
        for (size_t i = 0; i < 3; ++i) expect_vec(moves[i].end, ends[i], name + ", move " + std::to_string(i));
        EXPECT_EQ(g.nc.state.compPhase, 0) << name;
        EXPECT_EQ(g.nc.line_queue.count, 0) << name;
    }
}

TEST(RapidSetup, FromTheMachineDefinition)
{
    MachineDef machine;
    machine.rapid = {24000, 20000, 15000};
    machine.rapidAcceleration = {0.5f, 0.25f, 0.4f};
    // Pairs of the pitch given and the pitch wanted. A positive finite value is kept; 0, a
    // negative value, NaN and infinity become 1.
    const double pitches[][2] = {{0.25, 0.25}, {0, 1}, {-2, 1}, {NAN, 1}, {INFINITY, 1}};
    for (const auto& p : pitches) {
        NcRapidSetup s = nc_rapid_setup(machine, p[0]);
        EXPECT_EQ(s.movePitch, p[1]) << p[0];
        EXPECT_EQ(s.machine.rapid, (std::array<double, 3>{24000, 20000, 15000}));
        // 0.5 and 0.25 are exact in binary, but 0.4f widened to double is not the double 0.4, so
        // this exact comparison needs double(0.4f).
        EXPECT_EQ(s.machine.rapidAcceleration, (std::array<double, 3>{0.5, 0.25, double(0.4f)}));
        EXPECT_FALSE(s.cellAboveZ);
    }
}

} // namespace
