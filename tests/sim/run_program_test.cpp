// The normal run of real NC programs on the program's composition of a run: the interpreter's
// next-move generator feeds the driver, the controller, tool table and machine come from their
// files, and the cut work is measured against what the program describes.
#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "core/controller.h"
#include "core/deffile.h"
#include "core/machine.h"
#include "core/tooltable.h"
#include "nc/nc_warnings.h"
#include "sim/nc_move_source.h"
#include "sim/run_driver.h"
#include "tests/app/forwarding_run_parts.h"
#include "tests/sim/app_run_blocks.h"

namespace {

const std::string kSamples = VELMOR_SAMPLES;
const std::string kData = std::string(VELMOR_TEST_DATA) + "/sim";
constexpr double kPi = 3.14159265358979323846;

// Counts what a run draws and writes; every call goes on to the program's own step hooks.
struct CountingHooks : ForwardingStepHooks {
    using ForwardingStepHooks::ForwardingStepHooks;
    int paths = 0, tool_changes = 0, interference_steps = 0;
    std::vector<int32_t> required_for;
    void draw_move_path(const NcMove& move, int32_t pens, int32_t pathIndex) override
    {
        ++paths;
        next.draw_move_path(move, pens, pathIndex);
    }
    void out_write_interference_step(int32_t k, int32_t n, const NcVec& controlPoint) override
    {
        ++interference_steps;
        next.out_write_interference_step(k, n, controlPoint);
    }
    void snd_play_tool_change() override
    {
        ++tool_changes;
        next.snd_play_tool_change();
    }
    void write_required_values(int32_t previous) override
    {
        required_for.push_back(previous);
        next.write_required_values(previous);
    }
    int limit_lines = 0;
    void limit_log_line(int32_t tool, int32_t cutClass, double value, double limit) override
    {
        ++limit_lines;
        next.limit_log_line(tool, cutClass, value, limit);
    }
};

// A run of a program file through the real definitions on the program's composition of a run
// (an App on the headless platform, not started): the controller, the tool table and the machine
// are read from their files, the interpreter reads the program, and a block of work is defined
// where the program cuts. The runs go to their end or pause through the driver; the end of run is
// not taken.
struct ProgramRun : AppRunBlocks {
    CountingHooks hooks{app.run_parts.own_step_hooks};

    explicit ProgramRun(const std::string& ctlPath, const std::string& ttlPath = kData + "/run.ttl",
                        const std::string& mtlPath = kSamples + "/velmor.mtl")
    {
        app.run_parts.step_hooks = &hooks;
        ctl_read_controller_file(ctlPath, ctl, offsets, files, &nc);
        EXPECT_EQ(files.def_file_status[kDefFileController], 1) << ctlPath;
        mtl_read_machine_file(machine, tool, files, mtlPath, definitions);
        EXPECT_EQ(files.def_file_status[kDefFileMachine], 1) << mtlPath;
        settings.table.tool_table_path = ttlPath;
        ttl_read_tool_table(table, tool, files, ToolContext{settings, machine, definitions, 0.0}, 0);
        EXPECT_EQ(files.def_file_status[kDefFileToolTable], 1) << ttlPath;
        settings.define.progress_bar = 0;
        settings.define.move_pitch = 0.5;
        settings.checks.holder = 0;
        // The program's start point, above everything it cuts.
        nc.state.toolPosition = {0, 0, 300};
        app.run.tool_in_spindle = 0;
        app_connect_interpreter(app);
    }
    // A uniform block of work from `lo` to `hi` at `pitch`.
    void block(const std::array<double, 3>& lo, const std::array<double, 3>& hi, double pitch)
    {
        const UndoNcLink link{nc.state.toolPosition, nc.state.origin};
        ASSERT_EQ(work_define_block(grid, work_state, *app.display, settings.define, lo, hi, pitch, link), 1);
    }

    int32_t run(const std::string& program, uint32_t command = kCmdCutResult)
    {
        nc.nc_path = program;
        moves.gen.rapid = nc_rapid_setup(machine, settings.define.move_pitch);
        RunParts parts(app);
        return sim_run_normal(parts.driver, command);
    }
    // The volume the run removed: the work against its undo copy.
    double removed()
    {
        work_removed_volume(grid, work_state);
        return -work_state.removed_volume;
    }
    float h(int32_t ix, int32_t iy) const { return grid.heights[size_t(iy) * size_t(grid.nx) + size_t(ix)]; }
    // The height of the grid point nearest to machine position (x, y).
    float at(double x, double y) const
    {
        const int32_t ix = int32_t(std::lround((x - grid.originX) / grid.pitch));
        const int32_t iy = int32_t(std::lround((y - grid.originY) / grid.pitch));
        return h(ix, iy);
    }

    // How far the tip of tool `n` with length offset `h` lies from the programmed tool-axis
    // position under the controller's G54: the work origin plus the H offset less the tool's
    // length.
    double tip_shift(int32_t n, int32_t h)
    {
        CurrentTool t;
        ttl_select_tool(t, table, ToolContext{settings, machine, definitions, 0.0}, n, 1, 0.0);
        const ToolOffsetMemory& m = offsets.toolOffsets;
        return offsets.workOffsets.offset[1][2] + double(m.hGeometry[size_t(h)]) + double(m.hWear[size_t(h)]) -
               double(t.length);
    }
};

// A sample program of the block 0,0,0 - 100,80,30 in its work system, run under the sample
// controller (G54 and the H offsets it holds) and machine: the block is placed where the
// program's tool tip lands in machine coordinates.
struct SampleRun : ProgramRun {
    std::array<double, 3> at0{};  // machine position of the program's X0 Y0 Z0 for the tool tip

    SampleRun(int32_t toolNumber, int32_t h, double pitch) : ProgramRun(kSamples + "/velmor.ctl", kSamples + "/atc.ttl")
    {
        const std::array<double, 3>& g54 = offsets.workOffsets.offset[1];
        at0 = {g54[0], g54[1], tip_shift(toolNumber, h)};
        // Half a pitch before the block's edges, so that no grid point lies on a programmed wall.
        block({at0[0] - pitch / 2, at0[1] - pitch / 2, at0[2]}, {at0[0] + 100, at0[1] + 80, at0[2] + 30}, pitch);
    }
    // The height at program position (x, y), as a program Z.
    double z(double x, double y) const { return double(at(at0[0] + x, at0[1] + y)) - at0[2]; }
    // The program X and Y of the grid point nearest to program position (x, y).
    double grid_x(double x) const
    {
        return grid.originX + std::round((at0[0] + x - grid.originX) / grid.pitch) * grid.pitch - at0[0];
    }
    double grid_y(double y) const
    {
        return grid.originY + std::round((at0[1] + y - grid.originY) / grid.pitch) * grid.pitch - at0[1];
    }
};

TEST(RunProgram, SlotAndPocketRemoveTheirAnalyticVolume)
{
    struct Case {
        const char* program;
        double volume;  // depth 3 times the area the tool's centre path sweeps with radius 5
    };
    const double R = 5.0;
    const Case cases[] = {
        // A stadium: 40 long, 10 wide, round ends.
        {"slot.nc", 3.0 * (40.0 * 2 * R + kPi * R * R)},
        // 40 x 30 with the four corners of radius R left standing.
        {"pocket.nc", 3.0 * (40.0 * 30.0 - (4.0 - kPi) * R * R)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        ProgramRun f(kData + "/run.ctl");
        // Grid points half a pitch off the programmed walls: none lies on an edge of the cut.
        f.block({-0.05, -0.05, 0}, {100, 80, 30}, 0.1);
        EXPECT_EQ(f.run(kData + "/" + c.program), kRunNormalEnded);
        EXPECT_EQ(f.step.stop_code, 0);
        EXPECT_EQ(f.sim.run.interrupted, 0);
        EXPECT_EQ(f.step.tool_number, 2);
        EXPECT_NEAR(f.removed(), c.volume, 0.005 * c.volume);
        // The floor is at the programmed depth, the top elsewhere untouched.
        EXPECT_FLOAT_EQ(f.at(50, 40), 27.0f);
        EXPECT_FLOAT_EQ(f.at(10, 10), 30.0f);
        EXPECT_FLOAT_EQ(f.at(90, 70), 30.0f);
        EXPECT_EQ(f.sim.cut_state, 0);
    }
}

// Depth 3, 40 long, 10 wide with round ends.
constexpr double kSlotVolume = 3.0 * (40.0 * 10.0 + kPi * 25.0);

// The test controller's slot programs on the block 0,0,0 - 100,80,30 at pitch 0.1.
struct SlotRun : ProgramRun {
    SlotRun() : ProgramRun(kData + "/run.ctl") { block({-0.05, -0.05, 0}, {100, 80, 30}, 0.1); }
};

TEST(RunProgram, EveryRunKindEndsAndCutsOrLeavesTheWork)
{
    struct Case {
        uint32_t command;
        int32_t kind;
        bool cuts;
    };
    const Case cases[] = {
        {kCmdRealCut, kRunRealCut, true},       {kCmdSkipCut, kRunSkipCut, true},
        {kCmdCutResult, kRunCutResult, true},   {kCmdPathPoints, kRunPathPoints, false},
        {kCmdPathTip, kRunPathTip, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        SlotRun f;
        f.settings.define.path_start = 0;
        f.settings.define.path_result = 0;
        const std::vector<float> before = f.heights();
        EXPECT_EQ(f.run(kData + "/slot.nc", c.command), kRunNormalEnded);
        EXPECT_EQ(f.sim.run.kind, c.kind);
        EXPECT_EQ(f.nc.nc_end_state, 2);
        EXPECT_EQ(f.step.stop_code, 0);
        EXPECT_EQ(f.sim.run.interrupted, 0);
        EXPECT_EQ(f.nc.nc_held_line, 0);
        EXPECT_EQ(f.step.tool_number, 2);
        if (c.cuts) {
            EXPECT_NEAR(f.removed(), kSlotVolume, 0.005 * kSlotVolume);
            EXPECT_FLOAT_EQ(f.at(50, 40), 27.0f);
            EXPECT_EQ(f.hooks.paths, 0);
        } else {
            EXPECT_EQ(f.heights(), before);
            EXPECT_EQ(f.step.stamps, 0);
            // Every move that moves: the rapid to the start, G43 up, the rapid and the feed
            // down, the slot, the retract.
            EXPECT_EQ(f.hooks.paths, 6);
        }
    }
}

TEST(RunProgram, AlarmsAndTheStartCharacter)
{
    {
        SCOPED_TRACE("an arc off its circle ends the run after the slot");
        SlotRun f;
        EXPECT_EQ(f.run(kData + "/slot_alarm.nc"), kRunNormalEnded);
        EXPECT_EQ(f.step.stop_code, 101);
        EXPECT_EQ(f.sim.run.interrupted, 1);
        EXPECT_LT(f.nc.nc_end_state, 2);
        EXPECT_NEAR(f.removed(), kSlotVolume, 0.005 * kSlotVolume);
    }
    {
        SCOPED_TRACE("a G92 block moves nothing and the slot is cut in its system");
        SlotRun f;
        EXPECT_EQ(f.run(kData + "/slot_g92.nc"), kRunNormalEnded);
        EXPECT_EQ(f.step.stop_code, 0);
        EXPECT_EQ(f.hooks.interference_steps, 0);
        EXPECT_NEAR(f.removed(), kSlotVolume, 0.005 * kSlotVolume);
        EXPECT_FLOAT_EQ(f.at(50, 40), 27.0f);
    }
    {
        SCOPED_TRACE("a G49 block without a position moves nothing");
        SlotRun f;
        EXPECT_EQ(f.run(kData + "/slot_g49.nc"), kRunNormalEnded);
        EXPECT_EQ(f.hooks.interference_steps, 0);
        EXPECT_NEAR(f.removed(), kSlotVolume, 0.005 * kSlotVolume);
        EXPECT_FLOAT_EQ(f.at(70, 40), 27.0f);
    }
    {
        SCOPED_TRACE("the lines before the start character cut nothing");
        SlotRun f;
        EXPECT_EQ(f.run(kData + "/prestart.nc"), kRunNormalEnded);
        EXPECT_EQ(f.step.stop_code, 0);
        EXPECT_NEAR(f.removed(), kSlotVolume, 0.005 * kSlotVolume);
        EXPECT_FLOAT_EQ(f.at(50, 20), 30.0f);
        EXPECT_FLOAT_EQ(f.at(50, 60), 30.0f);
    }
}

TEST(RunProgram, ToolChangesOfTheMachinesAtcTypes)
{
    // T and M06 on lines of their own, then the slot of slot.nc with the H number of the
    // mounted tool (H-CODE VALUE AUTO takes its length).
    struct Case {
        const char* name;
        int32_t atc;
        const char* words;
        int32_t tool, prepared;
    };
    const Case cases[] = {
        {"direct: T alone changes", kAtcDirect, "T2\n", 2, 0},
        {"wait: T prepares, M06 changes", kAtcWait, "T2\nG00 X30.\nM06\n", 2, 2},
        {"wait: T alone only prepares", kAtcWait, "T2\n", 0, 2},
        {"wait: the last T before M06 counts", kAtcWait, "T3\nT2\nM06\n", 2, 2},
        {"wait2: T prepares, M06 T mounts it and prepares the next", kAtcWait2, "T2\nM06 T1\n", 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlotRun f;
        f.machine.atcKind = c.atc;
        const std::string program = f.dir.file("atc.nc");
        write_file(program, std::string("%\nG90 G54 G17 G40 G49 G80\n") + c.words +
                                "G00 X30. Y40.\nG43 Z50. H01\nZ31.\nG01 Z27. F150.\nX70. F600.\nG00 Z50.\nM30\n%\n");
        EXPECT_EQ(f.run(program), kRunNormalEnded);
        EXPECT_EQ(f.step.tool_number, c.tool);
        EXPECT_EQ(f.step.prepared_tool, c.prepared);
        if (c.tool == 2) {
            // The flat end mill's slot at the programmed depth.
            EXPECT_NEAR(f.removed(), kSlotVolume, 0.005 * kSlotVolume);
            EXPECT_FLOAT_EQ(f.at(50, 40), 27.0f);
            EXPECT_FLOAT_EQ(f.at(50, 44.5), 27.0f);
        }
    }
}

TEST(RunProgram, NurbsCurvesAreCutAlongTheCurve)
{
    // The quarter-circle slot of the curve and the straight slot after it: an annulus quarter
    // of width 10 about radius 20, a straight part of 20, and the two half disks at the ends.
    struct Case {
        uint32_t command;
        int32_t kind;
    };
    const Case cases[] = {{kCmdRealCut, kRunRealCut}, {kCmdSkipCut, kRunSkipCut}, {kCmdCutResult, kRunCutResult}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        SlotRun f;
        EXPECT_EQ(f.run(kData + "/nurbs.nc", c.command), kRunNormalEnded);
        EXPECT_EQ(f.sim.run.kind, c.kind);
        EXPECT_EQ(f.step.stop_code, 0);
        EXPECT_EQ(f.hooks.interference_steps, 0);
        EXPECT_TRUE(nc_warning_lines(f.nc.warnings).empty());
        const double volume = (kPi / 4 * (25.0 * 25.0 - 15.0 * 15.0) + 20.0 * 10.0 + kPi * 25.0) * 3.0;
        EXPECT_NEAR(f.removed(), volume, 0.005 * volume);
        // The floor along the arc and past it, the work left inside and outside the arc.
        for (double a : {0.1, 0.4, 0.8, 1.2, 1.5})
            EXPECT_FLOAT_EQ(f.at(30 + 20 * std::cos(a), 20 + 20 * std::sin(a)), 27.0f) << a;
        EXPECT_FLOAT_EQ(f.at(20, 40), 27.0f);
        EXPECT_FLOAT_EQ(f.at(30, 20), 30.0f);
        EXPECT_FLOAT_EQ(f.at(50, 40), 30.0f);
        EXPECT_EQ(f.nc.state.toolPosition[0], 10.0);
        EXPECT_EQ(f.nc.state.toolPosition[1], 40.0);
    }
}

namespace {

// A run that records, at every point of a curve, the step number, the control point and the
// previous control point the kernel was given.
struct CurvePoints : ForwardingStepHooks {
    CurvePoints(RunStepHooks& next, const NcContext& n) : ForwardingStepHooks(next), nc(n) {}
    const NcContext& nc;
    struct Point {
        int32_t step;
        NcVec at, previous;
    };
    std::vector<Point> points;
    void panel_control_point(int32_t k) override
    {
        if (nc.move.motion == 132) points.push_back({k, nc.state.toolPosition, nc.state.previous_control_point});
        next.panel_control_point(k);
    }
};

struct CurveRun : ProgramRun {
    CurvePoints points{app.run_parts.own_step_hooks, nc};
    CurveRun() : ProgramRun(kData + "/run.ctl")
    {
        block({-0.05, -0.05, 0}, {100, 80, 30}, 0.5);
        app.run_parts.step_hooks = &points;
    }
    int32_t run_curve(const std::string& program, double pitch)
    {
        settings.define.move_pitch = pitch;
        return run(program, kCmdSkipCut);
    }
};

} // namespace

// The points of a curve: trunc(span length / PITCH(MOVE)) + 1 per span, the last exactly at the
// span's end; the previous control point is the curve's start for its first point and the point
// before for every other one, across spans too.
TEST(RunProgram, NurbsPointList)
{
    TempDir dir;
    const std::string head = "%\nG90 G54 G17 G40 G49 G80\nT2 M06\nS3000 M03\nG00 X30. Y40.\nG43 Z50. H02\nZ31.\n"
                             "G01 Z27. F150.\n";
    // Two straight spans, 10 and 4.5 long; a quarter circle of radius 20 (ten chords: 31.38).
    const std::string polyline = "G06.2 P2 K0. X30. Y40. Z27. F600.\nK0. X40.\nK1. Y44.5\nK2.\nK2.\n";
    const std::string arc = "G06.2 P3 K0. X30. Y40. Z27. F600.\nK0. X30. Y60. R0.7071067811865476\nK0. X10. Y60.\n"
                            "K1.\nK1.\nK1.\n";
    struct Row {
        const char* name;
        std::string curve;
        double pitch;
        std::vector<int32_t> parts;
        std::vector<NcVec> spanEnds;  // program X, Y at the end of each span
    };
    const Row rows[] = {
        {"two straight spans, pitch 1", polyline, 1.0, {11, 5}, {{40, 40, 0}, {40, 44.5, 0}}},
        {"two straight spans, pitch 0.5", polyline, 0.5, {21, 10}, {{40, 40, 0}, {40, 44.5, 0}}},
        {"two straight spans, pitch 4", polyline, 4.0, {3, 2}, {{40, 40, 0}, {40, 44.5, 0}}},
        {"a quarter circle, pitch 1", arc, 1.0, {32}, {{10, 60, 0}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CurveRun f;
        const std::string program = dir.file("curve.nc");
        write_file(program, head + r.curve + "G00 Z50.\nM30\n%\n");
        ASSERT_EQ(f.run_curve(program, r.pitch), kRunNormalEnded);
        EXPECT_EQ(f.step.stop_code, 0);
        const std::vector<CurvePoints::Point>& p = f.points.points;
        int32_t total = 0;
        for (int32_t n : r.parts) total += n;
        ASSERT_EQ(int32_t(p.size()), total);
        // Steps count 1 to m in every span; the last one lands on the span's end exactly.
        size_t at = 0;
        for (size_t span = 0; span < r.parts.size(); ++span) {
            for (int32_t j = 1; j <= r.parts[span]; ++j, ++at) EXPECT_EQ(p[at].step, j) << "span " << span;
            EXPECT_EQ(p[at - 1].at[0], r.spanEnds[span][0]) << "span " << span;
            EXPECT_EQ(p[at - 1].at[1], r.spanEnds[span][1]) << "span " << span;
        }
        // The first point starts from where the curve starts; every other from the point before.
        EXPECT_EQ(p[0].previous[0], 30.0);
        EXPECT_EQ(p[0].previous[1], 40.0);
        EXPECT_DOUBLE_EQ(p[0].previous[2], p[0].at[2]);
        for (size_t i = 1; i < p.size(); ++i) EXPECT_EQ(p[i].previous, p[i - 1].at) << "point " << i;
        // After the curve the move counts as a rapid.
        EXPECT_EQ(f.nc.move.motion, 0);
    }
}

// A curve that cannot be used ends the run with its NC alarm before anything of it is cut; a
// point that is not finite does so as well when it comes up while stepping.
TEST(RunProgram, NurbsAlarmEndsTheRun)
{
    SlotRun f;
    TempDir dir;
    const std::string program = dir.file("bad.nc");
    write_file(program, "%\nT2 M06\nG00 X30. Y40.\nG43 Z50. H02\nG01 Z27. F150.\n"
                        "G06.2 P3 K0. X30. Y40. Z27.\nK0. X50. Y40.\nK0. X60. Y40.\nK1.\nK0.5\nK1.\nG00 Z50.\nM30\n%\n");
    EXPECT_EQ(f.run(program), kRunNormalEnded);
    EXPECT_EQ(f.step.stop_code, 100 + kNcAlarmNurbs);
    EXPECT_EQ(f.nc.nurbs.fault, kNurbsDecreasingKnot);
    EXPECT_EQ(f.nc.nurbs.faultLine, 10);
    EXPECT_EQ(f.sim.run.interrupted, 1);
    EXPECT_FLOAT_EQ(f.at(40, 40), 30.0f);  // nothing of the curve was cut

    // The same run with a curve the reader passed, one of whose points the buffers then lose.
    SlotRun g;
    struct LosingSource : NcMoveSource {
        void next_move(NcContext& nc) override
        {
            NcMoveSource::next_move(nc);
            if (nc.move.motion == 132 && nc.nurbs.valid) nc.nurbs.x[2] = std::nan("");
        }
    };
    LosingSource losing;
    losing.gen = g.moves.gen;
    RunParts parts(g.app);
    RunDriver driver{parts.ctx, g.ks, g.work_state, g.table, losing, parts.step_hooks, g.step};
    write_file(program, "%\nT2 M06\nG00 X30. Y40.\nG43 Z50. H02\nG01 Z27. F150.\n"
                        "G06.2 P2 K0. X30. Y40. Z27.\nK0. X40. Y40.\nK1. X50.\nK2.\nK2.\nG00 Z50.\nM30\n%\n");
    g.nc.nc_path = program;
    losing.gen.rapid = nc_rapid_setup(g.machine, g.settings.define.move_pitch);
    EXPECT_EQ(sim_run_normal(driver, kCmdCutResult), kRunNormalEnded);
    EXPECT_EQ(g.step.stop_code, 100 + kNcAlarmNurbs);
    EXPECT_EQ(g.nc.nurbs.fault, kNurbsNotFinite);
    EXPECT_FLOAT_EQ(g.at(35, 40), 27.0f);  // the first span was cut
    EXPECT_FLOAT_EQ(g.at(47, 40), 30.0f);  // the second was not
}

TEST(RunProgram, SingleBlockPausesBeforeEveryLineAndRunsEachOnce)
{
    SlotRun whole;
    EXPECT_EQ(whole.run(kData + "/slot_incremental.nc"), kRunNormalEnded);
    EXPECT_NEAR(whole.removed(), kSlotVolume, 0.005 * kSlotVolume);

    SlotRun f;
    f.sim.RunMode = kRunModeSingle;
    int32_t r = f.run(kData + "/slot_incremental.nc");
    int pauses = 0;
    while (r == kRunNormalPaused && pauses < 100) {
        ++pauses;
        EXPECT_EQ(f.nc.nc_held_line, 1);
        EXPECT_TRUE(f.paused());
        r = f.run(kData + "/slot_incremental.nc");
    }
    EXPECT_EQ(r, kRunNormalEnded);
    // A pause before each of the 15 lines, the start character's included.
    EXPECT_EQ(pauses, 15);
    EXPECT_EQ(f.step.stop_code, 0);
    EXPECT_EQ(f.heights(), whole.heights());
    // The undo copy was taken once, before the first block.
    EXPECT_NEAR(f.removed(), kSlotVolume, 0.005 * kSlotVolume);
}

// Distance from (x, y) to the segment a-b.
double segment_distance(double x, double y, std::array<double, 2> a, std::array<double, 2> b)
{
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    double t = ((x - a[0]) * dx + (y - a[1]) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(x - a[0] - t * dx, y - a[1] - t * dy);
}

TEST(RunProgram, WorkBlockAwayFromTheZeroIsCutWhereTheProgramSays)
{
    // A block whose minimum corner is not at the machine zero, cut by a diagonal slot and a
    // G19 arc of the ball end mill: every grid point is tested against the programmed path.
    const std::string text = "%\nG90 G54 G17 G40 G49 G80\nT2 M06\nG00 X25. Y-10.\nG43 Z50. H02\nZ31.\n"
                             "G01 Z27. F150.\nX35. Y0. F600.\nG00 Z50.\n"
                             // The ball's tip on a circle of R36 about Y5 Z-10 in the YZ plane at X50.
                             "T1 M06\nG00 X50. Y-10.\nG43 Z50. H01\nG01 Z22.726 F300.\n"
                             "G19 G02 Y20. Z22.726 J15. K-32.726 F1500.\n"
                             // Along X, the tool axis of the G19 plane but not of the machine.
                             "G01 X58.\nG17 G00 Z50.\nM30\n%\n";
    // The block, the program in the fixture's folder, and the run.
    const auto cut = [&](ProgramRun& f) {
        f.block({20, -15, 0}, {60, 25, 30}, 0.25);
        const std::string program = f.dir.file("offset.nc");
        write_file(program, text);
        return f.run(program);
    };
    {
        // The ball's plunge of 7.3 into the block, at its full width, is past its LIMIT 50%:
        // the run ends there as an overload.
        ProgramRun f(kData + "/run.ctl");
        EXPECT_EQ(cut(f), kRunNormalEnded);
        EXPECT_EQ(f.sim.run.overloadStop, 1);
        EXPECT_EQ(f.step.overload_tool, 1);
        EXPECT_EQ(f.nc.nc_line_count, 13);
        EXPECT_FLOAT_EQ(f.at(30, -5), 27.0f) << "the slot before it was cut";
    }
    // Without its load limit the ball cuts the rest.
    ProgramRun f(kData + "/run.ctl");
    f.table.tool_limits[1].kind = 0;
    EXPECT_EQ(cut(f), kRunNormalEnded);
    EXPECT_EQ(f.sim.run.overloadStop, 0);
    EXPECT_EQ(f.step.stop_code, 0);
    EXPECT_EQ(f.step.tool_number, 1);
    int wrong = 0, checked = 0;
    for (int32_t iy = 0; iy < f.grid.ny; ++iy)
        for (int32_t ix = 0; ix < f.grid.nx; ++ix) {
            const double x = 20 + ix * 0.25, y = -15 + iy * 0.25;
            const double h = f.h(ix, iy);
            // The slot: the flat end mill R5 from (25,-10) to (35,0) at Z27.
            const double slot = segment_distance(x, y, {25, -10}, {35, 0});
            // The arc: the ball's centre on a circle of R36 about Y5 Z-5, so the ball leaves one
            // of R31 at X50 and a sphere's section beside it.
            // Steps of 0.5 along the arc leave a scallop of the ball's section there.
            double arc = 30, scallop = 0;
            const double side = std::abs(x - 50);
            if (side < 5 && y > -10 && y < 20) {
                const double section = std::sqrt(25 - side * side), r = 36 - section;
                arc = -5 + std::sqrt(r * r - (y - 5) * (y - 5));
                scallop = section - std::sqrt(section * section - 0.0625);
            }
            double want = 30, above = 1e-4;
            if (slot < 5 - 1e-6) want = 27;
            if (arc < want) {
                want = arc;
                above = scallop + 1e-3;
            }
            if (std::abs(slot - 5) < 1e-6 || (side > 4.9 && side < 5.1) || std::abs(y + 10) < 5.1 || y > 14.9)
                continue;  // an edge of a cut, the ends of the arc and the move along X
            ++checked;
            if (h < want - 1e-3 || h > want + above) ++wrong;
        }
    EXPECT_GT(checked, 10000);
    EXPECT_EQ(wrong, 0);
    EXPECT_FLOAT_EQ(f.at(30, -5), 27.0f);
    EXPECT_NEAR(f.at(50, 5), 26.0f, 0.01);
    EXPECT_NEAR(f.at(55, 20), 22.726f, 1e-3);
    EXPECT_NEAR(f.at(58, 20), 22.726f, 1e-3);
    EXPECT_FLOAT_EQ(f.at(58, -14), 30.0f);
    EXPECT_FLOAT_EQ(f.at(21, 20), 30.0f);
}

TEST(RunProgram, SamplePocketCutsItsPocket)
{
    SampleRun f(2, 2, 0.1);
    EXPECT_EQ(f.run(kSamples + "/pocket.nc"), kRunNormalEnded);
    EXPECT_EQ(f.step.stop_code, 0);
    EXPECT_EQ(f.hooks.interference_steps, 0);
    EXPECT_EQ(f.step.tool_number, 2);
    // 60 x 40 x 5 with corners of R8 (corner arcs R3 of the centre path and the tool's R5).
    const double volume = 5.0 * (60.0 * 40.0 - (4.0 - kPi) * 64.0);
    EXPECT_NEAR(f.removed(), volume, 0.005 * volume);
    EXPECT_NEAR(f.z(50, 40), 25.0, 1e-4);
    EXPECT_NEAR(f.z(21, 21), 30.0, 1e-4);  // inside a corner round
    EXPECT_NEAR(f.z(23, 30), 25.0, 1e-4);
    EXPECT_NEAR(f.z(19, 30), 30.0, 1e-4);
    EXPECT_NEAR(f.z(50, 61), 30.0, 1e-4);
}

TEST(RunProgram, SampleBallFinishingCutsTheCrownInItsG18Arcs)
{
    SampleRun f(1, 1, 0.1);
    EXPECT_EQ(f.run(kSamples + "/ball_finish.nc"), kRunNormalEnded);
    EXPECT_EQ(f.step.stop_code, 0);
    EXPECT_EQ(f.step.tool_number, 1);
    // The block is not roughed: the first passes take up to 13 deep at the sides, over the
    // tool's LIMITP of half its cross-section. Those steps go to the load-limit log; the run
    // does not stop for them.
    EXPECT_EQ(f.sim.run.overloadStop, 0);
    EXPECT_GT(f.hooks.limit_lines, 0);
    // The tip runs on a cylinder of R105 about X50 Z-75, so the ball's centre on one of R105
    // about Z-70: the ball leaves a cylinder of R100 under every pass, and at dy from a pass one
    // of R105 - sqrt(5^2 - dy^2). Steps of 0.5 along the arc leave at most 5 - sqrt(5^2 - 0.25^2).
    const double along = 5.0 - std::sqrt(25.0 - 0.0625) + 1e-4;
    for (double x : {10.0, 25.0, 40.0, 60.0, 85.0}) {
        SCOPED_TRACE(x);
        const double gx = f.grid_x(x) - 50;
        for (double y : {20.0, 40.0, 60.0}) {
            const double surface = -70.0 + std::sqrt(100.0 * 100.0 - gx * gx);
            EXPECT_GE(f.z(x, y), surface - 1e-4);
            EXPECT_LE(f.z(x, y), surface + along);
            const double dy = std::min(f.grid_y(y + 2) - y, y + 4 - f.grid_y(y + 2));  // to the nearer pass
            const double r = 105.0 - std::sqrt(25.0 - dy * dy);
            const double scallop = -70.0 + std::sqrt(r * r - gx * gx);
            EXPECT_GE(f.z(x, y + 2), scallop - 1e-4);
            EXPECT_LE(f.z(x, y + 2), scallop + along);
        }
    }
    // The crown touches the top at X50 only.
    EXPECT_NEAR(f.z(50, 40), 30.0, 1e-4);
    EXPECT_LT(f.z(47, 40), 29.99);
}

TEST(RunProgram, SampleDrillingCyclesDrillTheirHoles)
{
    SampleRun f(4, 4, 0.05);
    EXPECT_EQ(f.run(kSamples + "/drill.nc"), kRunNormalEnded);
    EXPECT_EQ(f.step.stop_code, 0);
    // The cycles' rapids (down to R, up from the bottom, down to above the last peck) cut nothing.
    EXPECT_EQ(f.hooks.interference_steps, 0);
    EXPECT_EQ(f.step.tool_number, 4);
    EXPECT_FLOAT_EQ(f.tool.diameter, 8.5f);
    // A hole of radius r whose 118-degree point reaches depth D: a cylinder with a cone.
    const double r = 4.25, cone = r / std::tan(59.0 * kPi / 180.0);
    const auto hole = [&](double depth) { return kPi * r * r * (depth - cone + cone / 3.0); };
    const double volume = 3 * hole(15.0) + 2 * hole(20.0);
    EXPECT_NEAR(f.removed(), volume, 0.005 * volume);
    // The grid point nearest to a hole's axis lies half a pitch off in X and Y, up the point.
    const double rise = std::hypot(0.025, 0.025) / std::tan(59.0 * kPi / 180.0);
    EXPECT_NEAR(f.z(20, 20), 15.0 + rise, 1e-3);
    EXPECT_NEAR(f.z(80, 20), 15.0 + rise, 1e-3);
    EXPECT_NEAR(f.z(65, 55), 10.0 + rise, 1e-3);
    EXPECT_NEAR(f.z(50, 40), 30.0, 1e-4);
}

}  // namespace
