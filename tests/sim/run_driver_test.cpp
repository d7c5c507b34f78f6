// The normal run over scripted move streams, cutting through the real kernel.
#include <cmath>
#include <deque>

#include <gtest/gtest.h>

#include "core/deffile.h"
#include "core/tooltable.h"
#include "sim/run_driver.h"
#include "tests/sim/null_run_hooks.h"
#include "tests/sim/run_test_util.h"

namespace {

// One scripted block: the move and the words of its block.
struct Block {
    // The defaults describe a plain feed move: G code 1, -1 for no M code and 0 for no tool
    // request.
    NcMove move;
    int32_t gCode = 1, mCode = -1, tWord = 0, toolRequest = 0;
    int32_t alarm = 0;  // the interpreter raises this NC alarm at the block
    bool prefetchSkip = false;  // the read-ahead says the call handed nothing out
};

// The arc fields keep their defaults, so use this for motions 0 (rapid) and 1 (feed) only.
NcMove line_move(int32_t motion, NcVec a, NcVec b, double feed = 500)
{
    NcMove m;
    m.motion = motion;
    m.start = a;
    m.end = b;
    m.feed = feed;
    m.spindle = 1;
    return m;
}

// A counter-clockwise (motion 3) or clockwise (2) arc in the XY plane about `c`.
NcMove arc_move(int32_t motion, NcVec c, double r, double a0, double sweep, double z0, double z1)
{
    NcMove m;
    m.motion = motion;
    m.feed = 500;
    m.spindle = 1;
    // The sweep is positive for both directions and the motion number carries the sign. A
    // clockwise arc from angle pi with sweep pi therefore ends at angle 0.
    const double s = motion == 3 ? 1.0 : -1.0;
    m.start = {c[0] + r * std::cos(a0), c[1] + r * std::sin(a0), z0};
    m.end = {c[0] + r * std::cos(a0 + s * sweep), c[1] + r * std::sin(a0 + s * sweep), z1};
    // The centre lies at the start height; a rise shows only in the end point.
    m.centre = {c[0], c[1], z0};
    m.startRadius = m.endRadius = r;
    m.startDir = {std::cos(a0), std::sin(a0), 0};
    m.sweep = sweep;
    // This is the length in the XY plane, without the rise: radius 2 and sweep pi give 6.283
    // whatever z1 is.
    m.arcLength = sweep * r;
    return m;
}

// Feeds the driver from a queue in place of the interpreter. next_move copies one block into the
// NC context and remembers its skip flag, which prefetch_skip then reports, so the flag belongs to
// the block handed out last.
struct ScriptedMoves : MoveSource {
    std::deque<Block> blocks;
    bool skipLast = false;
    int32_t skipAsked = 0;
    bool prefetch_skip(NcContext&) override
    {
        ++skipAsked;
        return skipLast;
    }
    void next_move(NcContext& nc) override
    {
        nc.nc_held_line = 0;  // the held block is the one handed out now
        nc.nc_start_seen = 1;
        // An empty queue reports the end of the program and hands out no move. The context's old
        // move stays in place, so nc_skip_move is what keeps it from being cut again.
        if (blocks.empty()) {
            nc.nc_skip_move = 1;
            nc.nc_end_state = 2;
            return;
        }
        nc.nc_skip_move = 0;
        // Copied before pop_front, which destroys the queued block.
        const Block b = blocks.front();
        blocks.pop_front();
        nc.move = b.move;
        nc.state.gCode = b.gCode;
        nc.state.mCode = b.mCode;
        nc.state.tWord = b.tWord;
        nc.state.toolRequest = b.toolRequest;
        // Assigned for every block handed out, so a block without an alarm also clears an earlier
        // one.
        nc.nc_alarm = b.alarm;
        skipLast = b.prefetchSkip;
    }
    void move_to_cutting_side(NcContext& nc) override
    {
        // The cutting path equals the programmed path, without any offset, so the expected cells
        // can be worked out directly from the coordinates in the tests.
        nc.move.cutStart = nc.move.start;
        nc.move.cutEnd = nc.move.end;
        nc.move.cutCentre = nc.move.centre;
    }
};

// Records the control point of every step and what was drawn and written.
struct RecordingHooks : NullStepHooks {
    NcContext* nc = nullptr;
    std::vector<NcVec> steps;
    int tool_pictures = 0, paths = 0, interference_steps = 0;
    std::vector<int32_t> required_for;
    void panel_control_point(int32_t k) override
    {
        // Calls with 0 are left out, so the size of this list can be compared with the number of
        // steps. The position is read from the context during the call, so it must be up to date
        // by then.
        if (k > 0) steps.push_back(nc->state.toolPosition);
    }
    void draw_move_tool(const NcVec&) override { ++tool_pictures; }
    void draw_move_path(const NcMove&, int32_t, int32_t) override { ++paths; }
    void write_required_values(int32_t previous) override { required_for.push_back(previous); }
    void out_write_interference_step(int32_t, int32_t, const NcVec&) override { ++interference_steps; }
};

// The radii 1.1 and 2.1 avoid ties on the 0.5 grid. Squared distances between grid points are
// multiples of 0.25, and 1.21 and 4.41 are not, so with the cutter centred on a grid point no
// other point lies exactly on its edge.
constexpr const char* kTable = "MAGAZINE 1\nFLAT 2.2, 20\nLENGTH 50\nLIMITP 100000\n"
                               "MAGAZINE 2\nFLAT 4.2, 20\nLENGTH 50\nLIMITP 100000\n";

// A 10 x 5 block at pitch 0.5 with its top at Z 10, two flat mills, and a driver.
struct DriverFixture : RunFixture {
    ToolTableState table;
    DefFileState files;
    KernelState ks;
    ScriptedMoves moves;
    RecordingHooks hooks;
    RunStepState step;
    // Members are built in the order of declaration, so the driver has to stay below the objects
    // it is given.
    RunDriver driver{ctx, ks, work_state, table, moves, hooks, step};

    DriverFixture()
    {
        current_tool = 1;
        // Points into this fixture, so a copied fixture would record the positions of the
        // original.
        hooks.nc = &nc;
        const UndoNcLink link{nc.state.toolPosition, nc.state.origin};
        EXPECT_EQ(work_define_block(grid, work_state, null_display, settings.define, {0, 0, 0}, {10, 5, 10}, 0.5, link),
                  1);
        // Equal to the grid pitch, so one step along X or Y moves the cutter by one grid point.
        settings.define.move_pitch = 0.5;
        settings.define.progress_bar = 0;
        settings.checks.holder = 0;
        write_file(dir.file("atc.ttl"), kTable);
        settings.table.tool_table_path = dir.file("atc.ttl");
        // Takes the grid pitch, so the block must be defined first. The table file must likewise
        // be written and read before a tool can be selected from it.
        const ToolContext tc{settings, machine, definitions, grid.pitch, false, false};
        ttl_read_tool_table(table, tool, files, tc, 0);
        ttl_select_tool(tool, table, tc, 1, 1, 0.0);
        ttl_select_tool(tool, table, tc, 1, 0, grid.pitch);
    }
    void add(const NcMove& m, int32_t toolRequest = 0, int32_t mCode = -1, int32_t tWord = 0)
    {
        Block b;
        b.move = m;
        // The motion doubles as the G code, so the two agree in every block added here.
        b.gCode = m.motion;
        b.toolRequest = toolRequest;
        b.mCode = mCode;
        b.tWord = tWord;
        moves.blocks.push_back(b);
    }
    int32_t run(uint32_t command = kCmdCutResult) { return sim_run_normal(driver, command); }
    // Heights are stored row by row along X. The indices are widened before multiplying, so the
    // product is not limited to 32 bits.
    float h(int32_t ix, int32_t iy) const { return grid.heights[size_t(iy) * size_t(grid.nx) + size_t(ix)]; }
    // Returns a copy, because the run changes the grid in place and the tests compare before with
    // after.
    std::vector<float> heights() const { return {grid.heights, grid.heights + grid.cellCount}; }
};

// Sum of (before - after) over the grid, edge rows and columns weighing half.
double volume_between(const std::vector<float>& before, const WorkGrid& g)
{
    double v = 0;
    for (int32_t iy = 0; iy < g.ny; ++iy)
        for (int32_t ix = 0; ix < g.nx; ++ix) {
            // A corner is halved twice: with a cell area of 0.25 an inner point weighs 0.25, an
            // edge point 0.125 and a corner 0.0625. The weights then add up to the real area of
            // the block.
            double w = g.cellArea;
            if (iy == 0 || iy == g.lastRow) w /= 2;
            if (ix == 0 || ix == g.lastCol) w /= 2;
            const size_t k = size_t(iy) * size_t(g.nx) + size_t(ix);
            v += (double(before[k]) - double(g.heights[k])) * w;
        }
    return v;
}

// Points within `r` of any of the stamp centres are at `z`, all others at the top.
void expect_cut_by_centres(const DriverFixture& f, const std::vector<std::array<double, 2>>& centres, double r,
                           float z)
{
    // Wrong points are counted and reported once, instead of one failure for each grid point.
    int wrong = 0;
    for (int32_t iy = 0; iy < f.grid.ny; ++iy)
        for (int32_t ix = 0; ix < f.grid.nx; ++ix) {
            bool under = false;
            for (const auto& c : centres) {
                // Assumes the fixture's grid, with pitch 0.5 and its first point at X0 Y0.
                const double dx = ix * 0.5 - c[0], dy = iy * 0.5 - c[1];
                if (dx * dx + dy * dy < r * r) under = true;
            }
            // Exact comparison works because 9 and 10 have exact float values and a flat cutter
            // leaves its tip height unchanged.
            if (f.h(ix, iy) != (under ? z : 10.0f)) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

TEST(RunDriver, SimpleProgramCutsTheCellsAndVolumeOfItsStamps)
{
    DriverFixture f;
    ASSERT_EQ(f.table.tool_limits[1].kind, 11);
    f.add(line_move(0, {2, 2.5, 20}, {2, 2.5, 11}));  // rapid down, above the work
    f.add(line_move(1, {2, 2.5, 11}, {2, 2.5, 9}));   // plunge: Z only, downward
    f.add(line_move(1, {2, 2.5, 9}, {8, 2.5, 9}));    // slot along X
    f.add(line_move(0, {8, 2.5, 9}, {8, 2.5, 20}));   // Z only up: never cut
    const std::vector<float> before = f.heights();
    EXPECT_EQ(f.run(), kRunNormalEnded);

    std::vector<std::array<double, 2>> centres{{2, 2.5}};
    // The plunge gives the centre at X2 and the 12 slot steps give X2.5 to X8, 13 centres in all.
    for (int k = 1; k <= 12; ++k) centres.push_back({2 + 0.5 * k, 2.5});
    expect_cut_by_centres(f, centres, 1.1, 9.0f);
    // Plunge: 4 steps, two of them with the tip above the top; slot: 12 steps.
    EXPECT_EQ(f.step.stamps, 16);
    // Compares the total added up stamp by stamp with one taken from the heights before and after,
    // so a point counted twice where stamps overlap would show.
    EXPECT_NEAR(f.step.removed, volume_between(before, f.grid), 1e-9);
    EXPECT_GT(f.step.removed, 0.0);
    EXPECT_EQ(f.nc.state.toolPosition, (NcVec{8, 2.5, 20}));
    EXPECT_EQ(f.sim.cut_state, 0);
}

TEST(RunDriver, StepCountsOfLinesAndArcs)
{
    struct Case {
        const char* name;
        NcMove move;
        double pitch;
        int32_t steps;
    };
    const double pi = std::acos(-1.0);
    // The count is the length over the pitch, rounded up. The diagonal is 5 long and takes 5 steps
    // at pitch 1; the quarter arc is 4 x pi/2 = 6.283 and takes 7; the half arc is also 6.283 and
    // takes 26 at pitch 0.25. The cases just over one pitch show that a ratio of 1.0001 already
    // costs a second step.
    const Case cases[] = {
        {"line of one pitch", line_move(1, {2, 2.5, 9}, {2.5, 2.5, 9}), 0.5, 1},
        {"line just over one pitch", line_move(1, {2, 2.5, 9}, {2.500050, 2.5, 9}), 0.5, 2},
        {"line of two pitches", line_move(1, {2, 2.5, 9}, {3, 2.5, 9}), 0.5, 2},
        {"plunge of one pitch", line_move(1, {2, 2.5, 9.5}, {2, 2.5, 9}), 0.5, 1},
        {"arc of one pitch", arc_move(3, {5, 2.5, 0}, 2, 0, 0.25, 9, 9), 0.5, 1},
        {"arc just over one pitch", arc_move(3, {5, 2.5, 0}, 2, 0, 0.25 * 1.0001, 9, 9), 0.5, 2},
        {"diagonal line", line_move(1, {1, 1, 9}, {4, 5, 9}), 1.0, 5},
        {"quarter arc", arc_move(3, {5, 0, 0}, 4, pi / 2, pi / 2, 9, 9), 1.0, 7},
        {"clockwise half arc with rise", arc_move(2, {5, 2.5, 0}, 2, pi, pi, 9.5, 9), 0.25, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverFixture f;
        f.settings.define.move_pitch = c.pitch;
        f.add(c.move);
        EXPECT_EQ(f.run(kCmdRealCut), kRunNormalEnded);
        EXPECT_EQ(f.step.steps_of_move, c.steps);
        ASSERT_EQ(f.hooks.steps.size(), size_t(c.steps));
        // Compared exactly: the last step has to land on the programmed end itself, so rounding
        // cannot build up from move to move.
        EXPECT_EQ(f.hooks.steps.back(), c.move.end);
        for (size_t k = 0; k + 1 < f.hooks.steps.size(); ++k) {
            const NcVec& p = f.hooks.steps[k];
            // The first recorded position is already step 1, hence k + 1. With 7 steps the entries
            // checked here lie at 1/7 to 6/7.
            const double frac = double(k + 1) / c.steps;
            if (c.move.motion == 1) {
                for (size_t i = 0; i < 3; ++i)
                    EXPECT_NEAR(p[i], c.move.start[i] + frac * (c.move.end[i] - c.move.start[i]), 1e-9);
            } else {
                const double dx = p[0] - c.move.centre[0], dy = p[1] - c.move.centre[1];
                EXPECT_NEAR(std::hypot(dx, dy), c.move.startRadius, 1e-9);
                const double a0 = std::atan2(c.move.startDir[1], c.move.startDir[0]);
                const double want = a0 + (c.move.motion == 3 ? 1 : -1) * frac * c.move.sweep;
                // Angles from atan2 jump by a full turn at pi, so the difference is folded back
                // first: 3.1 against -3.1 counts as about 0.08 apart, not 6.2.
                EXPECT_NEAR(std::remainder(std::atan2(dy, dx) - want, 2 * pi), 0.0, 1e-9);
                EXPECT_NEAR(p[2], c.move.start[2] + frac * (c.move.end[2] - c.move.start[2]), 1e-6);
            }
        }
    }
}

TEST(RunDriver, ZeroLengthAndZOnlyMoves)
{
    struct Case {
        const char* name;
        NcMove move;
        int32_t stamps;
        int32_t zOnly;
    };
    // Going down 1.5 at pitch 0.5 makes 3 stamps. Going straight up cuts nothing even inside the
    // work, since the cutter has already been lower there, but it still counts as a Z-only move; a
    // move without any change does not.
    const Case cases[] = {
        {"no change at all", line_move(1, {5, 2.5, 9}, {5, 2.5, 9}), 0, 0},
        {"Z only down", line_move(1, {5, 2.5, 9.5}, {5, 2.5, 8}), 3, 1},
        {"Z only up inside the work", line_move(1, {5, 2.5, 8}, {5, 2.5, 9.5}), 0, 1},
        {"rapid without change", line_move(0, {5, 2.5, 9}, {5, 2.5, 9}), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverFixture f;
        f.add(c.move);
        const std::vector<float> before = f.heights();
        EXPECT_EQ(f.run(kCmdRealCut), kRunNormalEnded);
        EXPECT_EQ(f.step.stamps, c.stamps);
        EXPECT_EQ(f.step.z_only, c.zOnly);
        // Ties the counter to the grid: the heights change exactly in the case that stamps.
        EXPECT_EQ(f.heights() != before, c.stamps > 0);
        EXPECT_EQ(f.nc.state.toolPosition, c.move.end);
        // A move that does not move only shows the tool at its end.
        if (c.move.start == c.move.end) {
            EXPECT_EQ(f.hooks.tool_pictures, 1);
        }
    }
    // An arc of no length is not cut.
    DriverFixture f;
    NcMove arc = arc_move(3, {5, 2.5, 0}, 2, 0, 0, 9, 9);
    f.add(arc);
    f.run(kCmdRealCut);
    EXPECT_EQ(f.step.stamps, 0);
}

TEST(RunDriver, ToolChangeByAtcType)
{
    struct Case {
        const char* name;
        int32_t atc;
        int32_t request, mCode, tWord;
        int32_t preparedBefore;
        int32_t toolAfter, preparedAfter;
        int32_t changes;
    };
    // With the direct type a T word changes the tool at once. With wait it only prepares the tool
    // until M06 comes. With wait2, M06 takes the tool prepared earlier and the T word of the same
    // block becomes the next prepared one, so 1 and 2 swap places. Slot 9 is not in the table, so
    // its request leaves the tool as it was.
    const Case cases[] = {
        {"direct, T alone", kAtcDirect, 2, -1, 2, 0, 2, 0, 1},
        {"wait, T alone prepares", kAtcWait, 2, -1, 2, 0, 1, 2, 0},
        {"wait, M06 changes", kAtcWait, 2, 6, 2, 0, 2, 0, 1},
        {"wait2, M06 takes the prepared tool", kAtcWait2, 1, 6, 1, 2, 2, 1, 1},
        {"undefined slot dropped", kAtcDirect, 9, 6, 9, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverFixture f;
        f.machine.atcKind = c.atc;
        f.step.prepared_tool = c.preparedBefore;
        f.add(line_move(1, {2, 2.5, 9}, {3, 2.5, 9}));
        // The request sits on the middle of three cutting moves, so there is a cut before the
        // change and one after it.
        f.add(line_move(1, {3, 2.5, 9}, {3.5, 2.5, 9}), c.request, c.mCode, c.tWord);
        f.add(line_move(1, {3.5, 2.5, 9}, {4, 2.5, 9}));
        const std::vector<float> before = f.heights();
        f.run();
        EXPECT_EQ(f.step.tool_number, c.toolAfter);
        EXPECT_EQ(f.step.prepared_tool, c.preparedAfter);
        EXPECT_FLOAT_EQ(f.tool.diameter, c.toolAfter == 2 ? 4.2f : 2.2f);
        EXPECT_EQ(f.nc.state.toolRequest, 0);
        // The required values are written once for each real change and carry the number of the
        // outgoing tool, which is 1 here. Preparing a tool or dropping a request writes nothing.
        ASSERT_EQ(f.hooks.required_for.size(), size_t(c.changes));
        if (c.changes) {
            EXPECT_EQ(f.hooks.required_for[0], 1);
        }
        // The bigger tool reaches row 2.5 +- 2; the smaller only +- 1.
        EXPECT_EQ(f.h(8, 1) < 10.0f, c.toolAfter == 2);
    }
}

// With a PRE READ count a call the read-ahead passes over is not a move: nothing is cut and its
// tool request waits; without one the skip test is not asked.
TEST(RunDriver, ReadAheadSkipPassesOverTheCall)
{
    struct Case {
        const char* name;
        int32_t preRead;
        bool skip;
        bool cut;
        int32_t toolAfter;
    };
    // The third case keeps the skip flag set and is still cut, which shows that the flag has no
    // effect without a PRE READ count.
    const Case cases[] = {
        {"PRE READ, passed over", 10, true, false, 1},
        {"PRE READ, handed out", 10, false, true, 2},
        {"no PRE READ: not asked", 0, true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverFixture f;
        f.ctl.preRead = c.preRead;
        // With the direct type the T word alone changes the tool, so the tool number afterwards
        // tells whether the request was taken up.
        f.machine.atcKind = kAtcDirect;
        f.add(line_move(1, {2, 2.5, 9}, {8, 2.5, 9}), 2, -1, 2);
        f.moves.blocks.back().prefetchSkip = c.skip;
        const std::vector<float> before = f.heights();
        EXPECT_EQ(f.run(), kRunNormalEnded);
        EXPECT_EQ(f.heights() != before, c.cut);
        EXPECT_EQ(f.step.stamps > 0, c.cut);
        EXPECT_EQ(f.step.tool_number, c.toolAfter);
        EXPECT_EQ(f.moves.skipAsked > 0, c.preRead != 0);
    }
}

TEST(RunDriver, RapidsAboveTheWorkAndIgnoreG00)
{
    struct Case {
        const char* name;
        NcVec a, b;
        int32_t ignore;
        bool cuts;
        int32_t cutState;  // an ignored rapid leaves the set-up's cutting state
    };
    // The top is at Z10, so a tip at 10.001 already passes without a cut. An ignored rapid is not
    // the same as a harmless one: it leaves cut_state at the 1 it had, whereas a rapid above the
    // work sets it to 0.
    const Case cases[] = {
        {"above the work", {1, 1, 12}, {9, 4, 12}, 0, false, 0},
        {"tip just above the top", {1, 2.5, 10.001}, {9, 2.5, 10.001}, 0, false, 0},
        {"through the work", {1, 2.5, 9}, {9, 2.5, 9}, 0, true, 4},
        {"through the work, IGNORE G00", {1, 2.5, 9}, {9, 2.5, 9}, 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverFixture f;
        f.settings.define.ignore_g00 = c.ignore;
        f.add(line_move(0, c.a, c.b));
        const std::vector<float> before = f.heights();
        f.run(kCmdRealCut);
        EXPECT_EQ(f.step.stamps > 0, c.cuts);
        EXPECT_EQ(f.heights() != before, c.cuts);
        // A rapid that cuts is an interference when INTERFERENCE is on.
        EXPECT_EQ(f.sim.cut_state, c.cutState);
        EXPECT_EQ(f.hooks.interference_steps > 0, c.cuts);
    }
}

TEST(RunDriver, NcAlarmEndsTheRunAndPathDisplaysDoNotStamp)
{
    DriverFixture f;
    f.add(line_move(1, {2, 2.5, 9}, {8, 2.5, 9}));
    const std::vector<float> before = f.heights();
    // A path display draws the move and runs to the normal end, but leaves the grid alone.
    EXPECT_EQ(f.run(kCmdPathPoints), kRunNormalEnded);
    EXPECT_EQ(f.heights(), before);
    EXPECT_EQ(f.hooks.paths, 1);
    EXPECT_EQ(f.step.stamps, 0);

    DriverFixture g;
    g.add(line_move(1, {2, 2.5, 9}, {8, 2.5, 9}));
    g.add(line_move(1, {8, 2.5, 9}, {8, 4, 9}));
    g.moves.blocks.back().alarm = 5;
    // An alarm does not change the return value; callers have to look at interrupted and
    // stop_code, where alarm 5 arrives as 105.
    EXPECT_EQ(g.run(), kRunNormalEnded);
    EXPECT_EQ(g.sim.run.interrupted, 1);
    EXPECT_EQ(g.step.stop_code, 105);
    // The slot is 6 long, so 12 steps at pitch 0.5. Cutting the alarm block as well would add 3
    // more for its 1.5 along Y.
    EXPECT_EQ(g.step.stamps, 12);  // the first block only
}

TEST(RunDriver, PeakFilterOfAShortSingleStepMove)
{
    // Tool 2 (R2.1) into fresh work at Z9 by 0.05 along X: one step below 0.2 x PITCH(WORK).
    double removed[2] = {0, 0};
    for (int32_t on = 0; on <= 1; ++on) {
        SCOPED_TRACE(on);
        DriverFixture f;
        f.settings.optimize.peak_filter = on;
        // A move without length brings in tool 2 and does not stamp, so the work is still fresh
        // for the short move that follows.
        f.add(line_move(1, {3, 2.5, 9}, {3, 2.5, 9}), 2, 6, 2);
        f.add(line_move(1, {3, 2.5, 9}, {3.05, 2.5, 9}));
        f.run();
        ASSERT_EQ(f.step.tool_number, 2);
        EXPECT_EQ(f.step.steps_of_move, 1);
        EXPECT_EQ(f.ks.peak.active, on);
        EXPECT_EQ(f.step.peak_mode, on);
        if (on) {
            // Points dropping by more than 5 x the step length within the move's XY length of
            // the cutter's edge weigh XY length^2 / cell area.
            EXPECT_NEAR(f.ks.peak.minDrop, 0.25, 1e-12);
            EXPECT_NEAR(f.ks.peak.edgeBand, 0.05, 1e-12);
            // 0.0025 / 0.25 is 0.01, so a point that meets both conditions counts for one
            // hundredth of its volume.
            EXPECT_NEAR(f.ks.peak.factor, 0.05 * 0.05 / 0.25, 1e-12);
        }
        removed[on] = f.step.removed;
    }
    EXPECT_GT(removed[0], 0.0);
    // The point X2.5 Y4.5, for example, is 2.074 from the centre at X3.05 Y2.5, between 2.05 and
    // 2.1, and drops by 1, more than 0.25. It counts in full without the filter and for one
    // hundredth with it.
    EXPECT_LT(removed[1], removed[0]);
}

TEST(RunDriver, StepCountRules)
{
    // A move without length still counts as one step, so dividing by the count is possible.
    EXPECT_EQ(sim_step_count(0.0, 0.5, kToolFlat, 2), 1);
    EXPECT_EQ(sim_step_count(1.0, 0.5, kToolFlat, 2), 2);
    EXPECT_EQ(sim_step_count(1.0001, 0.5, kToolFlat, 2), 3);
    // A pitch the settings cannot hold counts as their default of 1.
    EXPECT_EQ(sim_step_count(10.0, 0.0, kToolFlat, 2), 10);
    EXPECT_EQ(sim_step_count(10.0, -1.0, kToolFlat, 2), 10);
    // NaN needs its own case because every ordering comparison with it is false, so a plain test
    // for pitch <= 0 would let it through.
    EXPECT_EQ(sim_step_count(10.0, std::nan(""), kToolFlat, 2), 10);
    // Scribing tool: at least truncate(2L/d + 0.99) steps.
    EXPECT_EQ(sim_step_count(10.0, 5.0, kToolScriber, 0.5), 40);
    // The larger count wins. Here 20 / 100 + 0.99 truncates to 1 and the pitch asks for 10; in the
    // case above, 20 / 0.5 + 0.99 truncates to 40 and beats the 2 from the pitch.
    EXPECT_EQ(sim_step_count(10.0, 1.0, kToolScriber, 100), 10);
}

}  // namespace
