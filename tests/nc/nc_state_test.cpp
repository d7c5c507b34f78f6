// The interpreter's state: the reset before a program, the work origin by dialect, the plane
// map, scaling and mirror, and the controller read that seeds it.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "nc/nc_context.h"
#include "tests/test_util.h"
#include "tests/nc/test_nc_host.h"

namespace {

// Checks how the interpreter's state is set up, by a reset before a program and by a controller
// read, and how the plane, scaling and mirror functions use it. The reset tests first dirty the
// state or load a controller through Interp::read, then call nc_reset_state and compare the
// fields. The run host logs each callback by name, so the order of the notifications can be
// checked as well; its cutting origin starts at -1 on each axis, which no expected origin matches.
// The plane and transform tests set their inputs directly on a context without a run host.
struct RecordingRunHost : NcRunHost {
    std::vector<std::string> calls;
    NcVec cuttingOrigin{-1, -1, -1};
    void nc_empty_tool_slot_zero() override { calls.push_back("slot0"); }
    void nc_clear_watch_hit() override { calls.push_back("watch"); }
    void nc_set_cutting_origin(const NcVec& origin) override
    {
        calls.push_back("origin");
        cuttingOrigin = origin;
    }
    void nc_forget_reports() override { calls.push_back("reports"); }
};

// nc keeps using the controller, memories and hosts it is given, so it is declared last: it is
// built after them and destroyed before them.
struct Interp {
    TempDir dir;
    ControllerDef ctl;
    OffsetMemories mem;
    TestNcHost nc_host;
    DefFileState files;
    RecordingRunHost run;
    NcContext nc{ctl, mem, nc_host, &run};
    // Reads a controller definition through the interpreter, as the program does.
    void read(const std::string& text)
    {
        write_file(dir.file("c.ctl"), text);
        // Passing &nc is what ties the read to the interpreter, so the state is seeded as well as
        // ctl and mem.
        ctl_read_controller_file(dir.file("c.ctl"), ctl, mem, files, &nc, dir.path);
        // A fatal assertion leaves only this function; the calling test carries on after a failed
        // read.
        ASSERT_EQ(files.def_file_status[kDefFileController], 1);
    }
};

// A state left by a program that ended inside G54.1 P5, G51, G51.1, two G68 levels, a cycle,
// compensation and an alarm.
void leave_everything_active(NcContext& nc)
{
    // The values differ from those expected after a reset, so a field that the reset forgets shows
    // up. The tool position is left alone because the reset starts from it.
    NcState& s = nc.state;
    NcMove& m = nc.move;
    // G54 has index 1 and G59 therefore 6, which puts G54.1 P5 at 6 + 5 = 11.
    s.workIndex = 11;
    s.origin = {500, 500, 500};
    s.scaling = 1;
    s.scaleCommon = 1;
    s.scaleFactor = 2.0;
    s.mirror = {1, 0, 1};
    s.mirrorActive = 1;
    s.mirrorCentre = {5, 5, 5};
    s.rotationState = 2;
    s.rotationLevels = 2;
    s.rotationAxisWord = {0, 3};
    s.rotationAngle = {30, 45};
    s.rotationCentre = {NcVec{1, 2, 3}, NcVec{4, 5, 6}};
    s.cycle = 81;
    s.definedCycle = 83;
    s.cycleRun = 1;
    s.compPhase = 1;
    s.compSide = -1;
    s.lengthComp = 1;
    s.lengthCancelPending = 2;
    s.incremental = 1;
    s.returnInitial = 2;
    s.modalFeed = 800;
    s.spindleSpeedValue = 12000;
    s.tool = 7;
    s.g92Seen = 1;
    s.refReturn = 1;
    s.refPointIndex = 2;
    s.refVia = {1, 1, 1};
    s.machineCoords = 1;
    s.localShift = 1;
    s.pendingPoints = 5;
    s.ospG71 = 1;
    s.rigidTap = 1;
    // A negative plane is one that has already gone through the plane map.
    m.plane = -19;
    m.motion = 3;
    m.moves = 1;
    m.spindle = 1;
    m.line = 120;
    m.feed = 800;
    m.lengthOffset = 100;
    m.radiusOffset = -5;
    m.axisGiven = {1, 1, 1};
    m.offsetInterference = 1;
    m.end = {9, 9, 9};
    m.cutEnd = {9, 9, 9};
    // Shifts are planted at a low and a high index, so clearing just the start of the table would
    // be noticed.
    nc.workOffsets.local[1] = {3, 3, 3};
    nc.workOffsets.local[200] = {4, 4, 4};
    nc.workOffsets.g92Shift = {7, 8, 9};
    // From here on the values live in the context itself, outside NcState and NcMove; replacing
    // those two structures would not clear them.
    nc.nc_alarm = 5;
    nc.nc_end_state = 2;
    nc.nc_line_count = 300;
    nc.nc_sub_line = 12;
    nc.nc_decimal_state = 2;
    nc.pending.rapidSplit.count = 3;
    nc.pending.axisMoves.count = 2;
    nc.pending.points.index = 4;
    nc.pending.refReturnStep = 1;
    nc.pending.history.current.feed = 55;
    nc.line_queue.count = 4;
    nc.line_queue.index = 2;
    nc.line_queue.replaying = 1;
    nc.comment_hook.nccom_status = {1, 1, 1};
    nc.comment_hook.plugin_tool_active = 1;
}

} // namespace

TEST(NcReset, LeavesNoModeOfThePreviousProgramActive)
{
    Interp t;
    t.read("MEMORY EXOFS= (1,2,3)\nMEMORY G54= (10,20,30)\nRETURN LEVEL=R\nDECIMAL POINT=NORMAL\n");
    t.nc.state.toolPosition = {15, 25, 100};
    leave_everything_active(t.nc);
    // Anything logged during the controller read is dropped, so the list below holds the reset's
    // calls alone.
    t.run.calls.clear();
    nc_reset_state(t.nc);

    const NcState& s = t.nc.state;
    const NcMove& m = t.nc.move;
    EXPECT_EQ(s.workIndex, 1);
    // The origin is the common offset plus G54, 1 + 10 = 11 on X, with nothing left of the local
    // and G92 shifts.
    EXPECT_EQ(s.origin, (NcVec{11, 22, 33}));
    EXPECT_EQ(s.scaling, 0);
    EXPECT_EQ(s.scaleCommon, 0);
    EXPECT_EQ(s.mirror, (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(s.mirrorActive, 0);
    EXPECT_EQ(s.mirrorCentre, (NcVec{0, 0, 0}));
    EXPECT_EQ(s.rotationState, 0);
    EXPECT_EQ(s.rotationLevels, 0);
    EXPECT_EQ(s.rotationAxisWord, (std::array<int32_t, 2>{0, 0}));
    EXPECT_EQ(s.rotationAngle, (std::array<double, 2>{0, 0}));
    EXPECT_EQ(s.rotationCentre[1], (NcVec{0, 0, 0}));
    // The idle value of a cycle is 80, as in G80, not 0.
    EXPECT_EQ(s.cycle, 80);
    EXPECT_EQ(s.definedCycle, 80);
    EXPECT_EQ(s.cycleRun, 0);
    EXPECT_EQ(s.compPhase, 0);
    EXPECT_EQ(s.compSide, 0);
    EXPECT_EQ(s.lengthComp, 0);
    EXPECT_EQ(s.lengthCancelPending, 0);
    EXPECT_EQ(s.incremental, 0);
    EXPECT_EQ(s.returnInitial, 0);
    EXPECT_EQ(s.modalFeed, 0.0);
    EXPECT_EQ(s.spindleSpeedValue, 0.0);
    EXPECT_EQ(s.tool, 0);
    EXPECT_EQ(s.g92Seen, 0);
    EXPECT_EQ(s.refReturn, 0);
    EXPECT_EQ(s.refPointIndex, 0);
    EXPECT_EQ(s.refVia, (NcVec{0, 0, 0}));
    EXPECT_EQ(s.machineCoords, 0);
    EXPECT_EQ(s.localShift, 0);
    EXPECT_EQ(s.pendingPoints, 0);
    EXPECT_EQ(s.ospG71, 0);
    EXPECT_EQ(s.rigidTap, 0);
    EXPECT_EQ(m.plane, 17);
    EXPECT_EQ(m.motion, 0);
    EXPECT_EQ(m.moves, 0);
    EXPECT_EQ(m.spindle, 0);
    EXPECT_EQ(m.line, 0);
    EXPECT_EQ(m.feed, 0.0);
    EXPECT_EQ(m.lengthOffset, 0.0);
    EXPECT_EQ(m.radiusOffset, 0.0);
    EXPECT_EQ(m.axisGiven, (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(m.offsetInterference, 0);
    const WorkOffsetTable& w = t.nc.workOffsets;
    EXPECT_EQ(w.local[1], (NcVec{0, 0, 0}));
    EXPECT_EQ(w.local[200], (NcVec{0, 0, 0}));
    EXPECT_EQ(w.g92Shift, (NcVec{0, 0, 0}));
    EXPECT_EQ(w.offset[1], (NcVec{10, 20, 30}));  // the work offsets themselves stay
    EXPECT_EQ(t.nc.nc_alarm, 0);
    EXPECT_EQ(t.nc.nc_end_state, 0);
    EXPECT_EQ(t.nc.nc_line_count, 0);
    EXPECT_EQ(t.nc.nc_sub_line, 0);
    // The decimal state returns to the controller's rule, here 3 for NORMAL, and not to 0.
    EXPECT_EQ(t.nc.nc_decimal_state, 3);
    EXPECT_EQ(t.nc.pending.rapidSplit.count, 0);
    EXPECT_EQ(t.nc.pending.axisMoves.count, 0);
    EXPECT_EQ(t.nc.pending.points.index, 0);
    EXPECT_EQ(t.nc.pending.refReturnStep, 0);
    EXPECT_EQ(t.nc.pending.history.current.feed, 0.0);
    EXPECT_EQ(t.nc.line_queue.count, 0);
    EXPECT_EQ(t.nc.line_queue.index, 0);
    EXPECT_EQ(t.nc.line_queue.replaying, 0);
    EXPECT_EQ(t.nc.comment_hook.nccom_status, (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(t.nc.comment_hook.plugin_tool_active, 0);
    // Every position starts from the control point, which stays.
    const NcVec p{15, 25, 100};
    EXPECT_EQ(s.toolPosition, p);
    EXPECT_EQ(s.previous_control_point, p);
    EXPECT_EQ(s.home, p);
    EXPECT_EQ(s.programmed, p);
    EXPECT_EQ(m.end, p);
    EXPECT_EQ(m.cutEnd, p);
    // The order is part of the check. The origin handed over must be the new one, not the 500s of
    // the previous program.
    EXPECT_EQ(t.run.calls, (std::vector<std::string>{"watch", "slot0", "origin", "reports"}));
    EXPECT_EQ(t.run.cuttingOrigin, s.origin);
}

TEST(NcReset, WorkOriginAndStartByDialect)
{
    struct Case {
        const char* ctl;
        int32_t workIndex;
        NcVec origin;
        int32_t startSeen;
    };
    const char* offsets = "MEMORY EXOFS= (1,2,3)\nMEMORY G54= (10,20,30)\n";
    // The common dialect starts in G54, so both offsets add up. OSP and HEIDENHAIN start at index
    // 0, where the common offset stands alone. EOR=% leaves the start of the program still to be
    // found.
    const Case cases[] = {
        {"", 1, {11, 22, 33}, 1},
        {"PRODUCT=OSP\n", 0, {1, 2, 3}, 1},
        {"PRODUCT=HEIDENHAIN\n", 0, {1, 2, 3}, 1},
        {"EOR=%\n", 1, {11, 22, 33}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ctl);
        Interp t;
        t.read(std::string(c.ctl) + offsets);
        nc_reset_state(t.nc);
        EXPECT_EQ(t.nc.state.workIndex, c.workIndex);
        EXPECT_EQ(t.nc.state.origin, c.origin);
        EXPECT_EQ(t.nc.nc_start_seen, c.startSeen);
        // The function returns the dialect it acted on; calling it again after the reset is
        // harmless here because the origin has already been compared.
        EXPECT_EQ(nc_init_work_origin(t.nc), t.ctl.dialect);
    }
    Interp t;
    t.read("EOR=%\n");
    // With the plugin slot at 0 the start counts as seen although EOR=% is set.
    t.nc.read_plugin_slot = 0;
    nc_reset_state(t.nc);
    EXPECT_EQ(t.nc.nc_start_seen, 1);
}

TEST(NcReset, CommentHookToolIsKeptWhenTheHookDefinedIt)
{
    Interp t;
    // With these flags set, the reset neither empties slot 0 nor clears plugin_tool_active. The
    // first reset test leaves both flags alone and expects the opposite.
    t.nc.comment_hook.nccom_tool_defined = 1;
    t.nc.comment_hook.keep_comment_tool = 1;
    t.nc.comment_hook.plugin_tool_active = 1;
    nc_reset_state(t.nc);
    EXPECT_EQ(t.run.calls, (std::vector<std::string>{"watch", "origin", "reports"}));
    EXPECT_EQ(t.nc.comment_hook.plugin_tool_active, 1);
}

TEST(NcReset, InitialPlaneGoesThroughThePlaneMap)
{
    Interp t;
    t.read("INITIAL PLANE=ZX\nX-CODE=-X\n");
    // Reversing X negates the entries for the two planes that contain X, 17 and 18; 19 keeps its
    // sign.
    ASSERT_EQ(t.ctl.planeMap, (std::array<int32_t, 3>{-17, -18, 19}));
    nc_reset_state(t.nc);
    // ZX is plane 18, which the map turns into -18. The sign stays in the plane number, while the
    // axes are still Z, X and drill axis Y.
    EXPECT_EQ(t.nc.move.plane, -18);
    EXPECT_EQ(t.nc.state.planeAxis1, 2);
    EXPECT_EQ(t.nc.state.planeAxis2, 0);
    EXPECT_EQ(t.nc.state.drillAxis, 1);
}

TEST(NcPlane, ProgrammedPlaneThroughTheMap)
{
    struct Case {
        std::array<int32_t, 3> map;
        int32_t programmed;
        int32_t plane, axis1, axis2, drill;
    };
    // Programmed 17 reads the first map entry and 18 the second, and the axes follow the mapped
    // plane: 17 through {-18, -17, -19} gives -18 and so Z, X, Y. Plane 19 takes only the sign of
    // the third entry, as the last case shows: an entry of -17 still gives -19.
    const Case cases[] = {
        {{17, 18, 19}, 17, 17, 0, 1, 2},
        {{17, 18, 19}, 18, 18, 2, 0, 1},
        {{17, 18, 19}, 19, 19, 1, 2, 0},
        {{17, 18, 19}, 0, 19, 1, 2, 0},   // anything else stands for 19
        {{-17, -18, 19}, 17, -17, 0, 1, 2},
        {{-17, -18, 19}, 18, -18, 2, 0, 1},
        {{-18, -17, -19}, 17, -18, 2, 0, 1},
        {{-18, -17, -19}, 18, -17, 0, 1, 2},
        {{-18, -17, -19}, 19, -19, 1, 2, 0},
        {{18, 17, 19}, 19, 19, 1, 2, 0},
        {{18, 17, -17}, 19, -19, 1, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.map[0] << "," << c.map[1] << "," << c.map[2] << " P" << c.programmed);
        ControllerDef ctl;
        OffsetMemories mem;
        TestNcHost nc_host;
        NcContext nc(ctl, mem, nc_host);
        ctl.planeMap = c.map;
        // The plane is both input and output: the call replaces the programmed number with the
        // mapped one. It must therefore be set afresh before each call, since a mapped -18 is
        // neither 17 nor 18 and would be taken for 19.
        nc.move.plane = c.programmed;
        nc_set_plane_axes(nc);
        EXPECT_EQ(nc.move.plane, c.plane);
        EXPECT_EQ(nc.state.planeAxis1, c.axis1);
        EXPECT_EQ(nc.state.planeAxis2, c.axis2);
        EXPECT_EQ(nc.state.drillAxis, c.drill);
    }
}

TEST(NcTransforms, ScalingAndMirrorTest)
{
    ControllerDef ctl;
    OffsetMemories mem;
    TestNcHost nc_host;
    NcContext nc(ctl, mem, nc_host);
    NcState& s = nc.state;
    // Scaling itself is still off here; nc_scale_axis_value does not look at that switch, so its
    // callers decide whether to scale.
    s.scaleCentre = {10, 0, 0};
    s.scaleAxisFactor = {2, 3, 4};
    s.scaleFactor = 0.5;
    double v = 20;
    nc_scale_axis_value(nc, 0, v);
    EXPECT_DOUBLE_EQ(v, 30);  // 10 + (20 - 10) * 2
    // The common factor replaces the axis factor: 10 + (20 - 10) * 0.5 = 15.
    s.scaleCommon = 1;
    v = 20;
    nc_scale_axis_value(nc, 0, v);
    EXPECT_DOUBLE_EQ(v, 15);
    // An axis switched off in the controller keeps its value even under the common factor, and so
    // does an index outside the three axes.
    ctl.scaleAxisOn = {0, 1, 1};
    v = 20;
    nc_scale_axis_value(nc, 0, v);
    EXPECT_DOUBLE_EQ(v, 20);
    v = 20;
    nc_scale_axis_value(nc, 5, v);
    EXPECT_DOUBLE_EQ(v, 20);

    s.scaleCommon = 0;
    ctl.scaleAxisOn = {1, 1, 1};
    NcVec out{};
    s.scaling = 1;
    // The result comes in the order of the axis triple. Y gives 8 * 3 = 24 and Z gives 9 * 4 = 36;
    // the third entry, X, is passed on as 7, where scaling would have made it 10 + (7 - 10) * 2 =
    // 4.
    EXPECT_EQ(nc_scale_point(nc, {1, 2, 0}, {7, 8, 9}, out), 0);
    EXPECT_EQ(out, (NcVec{24, 36, 7}));
    // Under G92 the values are only reordered, although scaling is on.
    s.gCode = 92;
    nc_scale_point(nc, {1, 2, 0}, {7, 8, 9}, out);
    EXPECT_EQ(out, (NcVec{8, 9, 7}));
    // The G code goes back to 1 first, so that the switch alone accounts for the unscaled result.
    s.gCode = 1;
    s.scaling = 0;
    nc_scale_point(nc, {1, 2, 0}, {7, 8, 9}, out);
    EXPECT_EQ(out, (NcVec{8, 9, 7}));

    struct Mirror {
        int32_t plane;
        std::array<int32_t, 3> mirror;
        int32_t want;
    };
    // An arc changes direction when exactly one of its plane's two axes is mirrored. Mirroring
    // both amounts to a half turn and keeps the direction, and the drill axis has no say: -17 with
    // Y and Z mirrored counts Y alone and gives 1.
    const Mirror mirrors[] = {
        {17, {1, 0, 0}, 1}, {17, {1, 1, 0}, 0}, {17, {0, 0, 1}, 0}, {-17, {0, 1, 1}, 1},
        {18, {0, 0, 1}, 1}, {-18, {1, 0, 1}, 0}, {18, {0, 1, 0}, 0},
        {19, {0, 1, 0}, 1}, {-19, {0, 1, 1}, 0}, {19, {1, 0, 0}, 0},
    };
    for (const Mirror& c : mirrors) {
        SCOPED_TRACE(testing::Message() << c.plane << " " << c.mirror[0] << c.mirror[1] << c.mirror[2]);
        // The plane axes are not recomputed here, so the answer has to come from the plane number,
        // whatever its sign.
        nc.move.plane = c.plane;
        s.mirror = c.mirror;
        EXPECT_EQ(nc_arc_mirrored(nc), c.want);
    }
}

TEST(NcControllerLink, TheControllerReadSeedsTheInterpreter)
{
    Interp t;
    // These leftovers must give way to the controller's values when it is read.
    t.nc.state.workIndex = 9;
    t.nc.state.scaleCentre = {4, 4, 4};
    t.nc.move.plane = -18;  // left mapped by an earlier run
    t.read("SCALE(X)=2\nSCALE(Z)=0.5\nMEMORY EXOFS= (1,2,3)\nMEMORY G54= (10,20,30)\nRUN TYPE=MEMORY\n");
    EXPECT_EQ(t.nc.state.workIndex, 1);
    // SCALE(Y) is not given, so its factor is the neutral 1.
    EXPECT_EQ(t.nc.state.scaleAxisFactor, (NcVec{2, 1, 0.5}));
    EXPECT_EQ(t.nc.state.scaleCentre, (NcVec{0, 0, 0}));
    EXPECT_EQ(t.nc.state.origin, (NcVec{11, 22, 33}));
    EXPECT_EQ(t.nc.move.plane, 17);
    // RUN TYPE=MEMORY sizes the program index for 1000 entries; the next read omits it and the
    // index must end up empty.
    EXPECT_EQ(t.nc.program.index.number.size(), 1000u);

    // Planted traces of a loaded program and an open subprogram level, which the next controller
    // read has to discard.
    t.nc.program.nc_program_text = "O1\0M99\0";
    t.nc.program.nc_program_time = 5;
    t.nc.program.index.count = 1;
    t.nc.nc_sub_depth = 2;
    t.nc.sub.directory = "/programs";
    t.nc.sub.level[1].name = "O1000";
    t.read("PRODUCT=OSP\nINITIAL PLANE=YZ\nMEMORY EXOFS= (1,2,3)\nMEMORY G54= (10,20,30)\n");
    EXPECT_EQ(t.nc.state.workIndex, 0);
    EXPECT_EQ(t.nc.state.origin, (NcVec{1, 2, 3}));
    EXPECT_EQ(t.nc.move.plane, 19);
    EXPECT_EQ(t.nc.state.drillAxis, 0);
    EXPECT_TRUE(t.nc.program.nc_program_text.empty());
    EXPECT_EQ(t.nc.program.nc_program_time, 0);
    EXPECT_EQ(t.nc.program.index.count, 0);
    EXPECT_TRUE(t.nc.program.index.number.empty());
    EXPECT_EQ(t.nc.nc_sub_depth, 0);
    EXPECT_TRUE(t.nc.sub.directory.empty());
    EXPECT_TRUE(t.nc.sub.level[1].name.empty());

    // The HEIDENHAIN dialect keeps G54 after a read; its programs start in the common offset.
    t.read("PRODUCT=HEIDENHAIN\nMEMORY EXOFS= (1,2,3)\nMEMORY G54= (10,20,30)\n");
    // A reset in this dialect gives index 0 and origin (1, 2, 3). The read gives G54 without the
    // common offset, so X is 10 and not 11.
    EXPECT_EQ(t.nc.state.workIndex, 1);
    EXPECT_EQ(t.nc.state.origin, (NcVec{10, 20, 30}));
}

TEST(NcContextLife, FreshContextsAreIndependent)
{
    ControllerDef ctl;
    OffsetMemories mem;
    TestNcHost nc_host;
    NcContext a(ctl, mem, nc_host);
    // a is changed before b is built, so any state shared between contexts would show in b.
    a.state.scaling = 1;
    a.nc_alarm = 3;
    NcContext b(ctl, mem, nc_host);
    EXPECT_EQ(b.state.scaling, 0);
    EXPECT_EQ(b.nc_alarm, 0);
    EXPECT_EQ(b.state.cycle, 80);
    // The factors must start at 1, because a factor of 0 would pull every coordinate onto the
    // scaling centre.
    EXPECT_EQ(b.state.scaleAxisFactor, (NcVec{1, 1, 1}));
}
