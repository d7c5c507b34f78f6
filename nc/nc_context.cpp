// The NC interpreter's modal state: reset, plane mapping, work origin, scaling and mirror test.
#include "nc/nc_context.h"

#include <cstdlib>

namespace {

NcVec add(const NcVec& a, const NcVec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

} // namespace

void NcContext::ctl_reset_interpreter_values()
{
    state.workIndex = 1;
    state.scaleAxisFactor = {1.0, 1.0, 1.0};
    state.scaleCentre = {0.0, 0.0, 0.0};
}

void NcContext::ctl_free_program_buffers()
{
    program = ProgramMemory{};
    sub = SubprogramStack{};  // closes a subprogram file still open
    nc_sub_depth = 0;
}

void NcContext::ctl_set_work_index(int32_t workIndex)
{
    if (workIndex >= 0 && workIndex < kWorkOffsetCount) state.workIndex = workIndex;
}

void NcContext::ctl_set_initial_plane(int32_t plane) { move.plane = plane; }

void NcContext::ctl_set_scale_axis_factor(int32_t axis, double factor)
{
    if (axis >= 0 && axis < 3) state.scaleAxisFactor[size_t(axis)] = factor;
}

void NcContext::ctl_alloc_program_index()
{
    ProgramIndex& index = program.index;
    if (!index.number.empty()) return;
    index.number.assign(1000, 0);
    index.length.assign(1000, 0);
    index.startLine.assign(1000, 0);
    index.offset.assign(1000, 0);
}

void NcContext::ctl_finish_read(const ControllerDef& def, const WorkOffsetTable& work)
{
    // The plane is mapped from the programmed plane; one left mapped by an earlier read or run
    // would be mapped a second time.
    move.plane = def.initialPlane;
    nc_set_plane_axes(*this);
    int32_t w = state.workIndex >= 0 && state.workIndex < kWorkOffsetCount ? state.workIndex : 0;
    state.origin = work.offset[size_t(w)];
    if (def.dialect == kDialectCommon) state.origin = add(state.origin, work.offset[0]);
}

void nc_set_plane_axes(NcContext& nc)
{
    const int32_t p = nc.move.plane == 17 || nc.move.plane == 18 ? nc.move.plane : 19;
    const std::array<int32_t, 3>& map = nc.ctl.planeMap;
    NcState& s = nc.state;
    struct Row {
        int32_t plane, axis1, axis2, drill;
    };
    Row r;
    if (map[0] == p) r = {17, 0, 1, 2};
    else if (map[0] == -p) r = {-17, 0, 1, 2};
    else if (map[1] == p) r = {18, 2, 0, 1};
    else if (map[1] == -p) r = {-18, 2, 0, 1};
    else if (map[2] == p) r = {19, 1, 2, 0};
    else r = {-19, 1, 2, 0};
    nc.move.plane = r.plane;
    s.planeAxis1 = r.axis1;
    s.planeAxis2 = r.axis2;
    s.drillAxis = r.drill;
}

Dialect nc_init_work_origin(NcContext& nc)
{
    const WorkOffsetTable& w = nc.workOffsets;
    if (nc.ctl.dialect == kDialectCommon) {
        nc.state.origin = add(w.offset[0], w.offset[1]);
        nc.state.workIndex = 1;
    } else {
        nc.state.origin = w.offset[0];
        nc.state.workIndex = 0;
    }
    return nc.ctl.dialect;
}

void nc_reset_state(NcContext& nc)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    const ControllerDef& ctl = nc.ctl;

    // The run works on its own copy of the offset memories and of the peck values.
    nc.runOffsets = nc.loadedOffsets;
    nc.g83Peck = ctl.g83Peck;
    nc.g73Peck = ctl.g73Peck;
    nc.nc_alarm_name.clear();

    // 1. The initial plane; the comment hook is asked again in this run.
    m.plane = ctl.initialPlane;
    nc.comment_hook.nccom_status = {};
    nc_set_plane_axes(nc);

    // 2. Doubles.
    nc.workOffsets.g92Shift[2] = 0.0;
    s.rotationCentre = {};
    s.rotationAngle = {};
    s.mirrorCentre = {};
    s.refVia = {};
    s.spindleSpeedValue = 0.0;
    s.modalFeed = 0.0;
    m.feed = 0.0;
    m.lengthOffset = 0.0;
    m.radiusOffset = 0.0;
    nc.pending.history = MoveHistory{};

    // 3. The return level of the controller.
    s.returnInitial = ctl.returnLevel;

    // 4. Ints.
    s.mirror = {};
    s.mirrorActive = 0;
    s.scaleCommon = 0;
    s.scaling = 0;
    s.rotationAxisWord = {};
    s.rotationLevels = 0;
    s.rotationState = 0;
    m.spindle = 0;
    nc.pending.refReturnStep = 0;
    s.refPointIndex = 0;
    s.refReturn = 0;
    m.moves = 0;
    m.motion = 0;
    s.dwell = 0;
    s.cycleRun = 0;
    s.compPhase = 0;
    s.ospG15 = 0;
    s.g10Active = 0;
    s.ospG71 = 0;
    s.ospNoCycle = 0;
    s.ijkGiven = 0;
    s.lengthCancelPending = 0;
    s.machineCoords = 0;
    s.localShift = 0;
    s.g92Seen = 0;
    s.cornerArc = 0;
    m.axisGiven = {};
    s.tool = 0;
    s.toolRequest = 0;
    s.rigidTap = 0;
    nc.nc_alarm = 0;
    s.compSide = 0;
    s.compSideTurned = 0;
    s.lengthComp = 0;
    s.incremental = 0;
    nc.nc_end_state = 0;
    if (nc.run) nc.run->nc_clear_watch_hit();
    nc.nc_sub_line = 0;
    m.line = 0;
    nc.nc_line_count = 0;
    nc.pending.rapidSplit.count = 0;
    nc.pending.rapidSplit.index = 0;
    nc.pending.axisMoves.count = 0;
    nc.pending.axisMoves.index = 0;
    nc.pending.points.index = 0;
    s.pendingPoints = 0;
    nc.pending.points.cycleRest.passesLeft = 0;
    nc.line_queue = LineQueue{};
    nc.nc_alarm_column = 0;
    nc.nc_alarm_char = 0;
    nc.warnings = NcWarnings{};

    // 5. The local offsets of every work system.
    nc.workOffsets.local = {};

    // 6. The G92 shift in the plane, then the origin of the start.
    nc.workOffsets.g92Shift[0] = 0.0;
    nc.workOffsets.g92Shift[1] = 0.0;
    nc_init_work_origin(nc);

    // 7. Tool slot 0 unless the comment hook defined it.
    if (!nc.comment_hook.nccom_tool_defined && nc.run) nc.run->nc_empty_tool_slot_zero();
    if (!nc.comment_hook.keep_comment_tool) nc.comment_hook.plugin_tool_active = 0;

    // 8. The decimal-point rule of the controller.
    nc.nc_decimal_state = ctl.decimalPoint;

    // 9. No canned cycle.
    s.cycle = 80;
    s.definedCycle = 80;

    // 10. Without a start character (or with a reader plug-in) the program starts at once.
    nc.nc_start_seen = ctl.startChar == ' ' || nc.read_plugin_slot >= 0 ? 1 : 0;

    // 11. Every position starts from the control point.
    s.previous_control_point = s.toolPosition;
    s.home = s.toolPosition;
    m.cutEnd = s.toolPosition;
    m.end = s.toolPosition;
    s.programmed = s.toolPosition;
    nc.pending.preread = NcPrereadState{};
    nc.pending.preread.lastOut = m.end;
    if (nc.run) nc.run->nc_set_cutting_origin(s.origin);

    // 12. The reports of the previous run are forgotten.
    if (nc.run) nc.run->nc_forget_reports();
    m.offsetInterference = 0;
}

void nc_scale_axis_value(const NcContext& nc, int32_t axis, double& value)
{
    if (axis < 0 || axis > 2 || !nc.ctl.scaleAxisOn[size_t(axis)]) return;
    const NcState& s = nc.state;
    double c = s.scaleCentre[size_t(axis)];
    double f = s.scaleCommon == 1 ? s.scaleFactor : s.scaleAxisFactor[size_t(axis)];
    value = c + (value - c) * f;
}

int32_t nc_scale_point(const NcContext& nc, const std::array<int32_t, 3>& axes, const NcVec& point, NcVec& out)
{
    for (size_t i = 0; i < 3; ++i) {
        int32_t a = axes[i];
        out[i] = a >= 0 && a <= 2 ? point[size_t(a)] : 0.0;
    }
    if (nc.state.scaling && nc.state.gCode != 92) {
        nc_scale_axis_value(nc, axes[0], out[0]);
        nc_scale_axis_value(nc, axes[1], out[1]);
    }
    return axes[2];
}

int32_t nc_arc_mirrored(const NcContext& nc)
{
    const std::array<int32_t, 3>& mirror = nc.state.mirror;
    int32_t p = std::abs(nc.move.plane);
    bool a, b;
    if (p == 17) {
        a = mirror[0];
        b = mirror[1];
    } else if (p == 18) {
        a = mirror[2];
        b = mirror[0];
    } else {
        a = mirror[1];
        b = mirror[2];
    }
    return a != b ? 1 : 0;
}
