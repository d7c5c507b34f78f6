// Next-move generator, the cutting-side copy of a move and the compensation look-ahead history.
#include "nc/nc_next_move.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <utility>

#include "nc/nc_block.h"
#include "nc/nc_compensation.h"
#include "nc/nc_cycles.h"
#include "nc/nc_input.h"
#include "nc/nc_preread.h"
#include "nc/nc_rotation.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

bool valid_axis(int32_t a) { return a >= 0 && a <= 2; }
size_t ax(int32_t a) { return size_t(valid_axis(a) ? a : 0); }

// Points left by a block that shifted the local system were computed in the old system: the
// old origin holds while they are handed out, and with the last one the position changes over
// to the new system. The last move is re-expressed whole, its end and the programmed position
// with its start, so that it still ends where it was computed to (a cycle's retract stays over
// the hole).
void apply_g52_rule(NcContext& nc, bool last)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    if (!s.localShift) return;
    if (!last) {
        s.origin = s.originBeforeG52;
        return;
    }
    for (size_t a = 0; a < 3; ++a) {
        const double shift = s.originBeforeG52[a] - s.originAfterG52[a];
        m.start[a] += shift;
        m.end[a] += shift;
        m.cutEnd[a] += shift;
        s.programmed[a] += shift;
    }
    s.origin = s.originAfterG52;
}

// The next point of the rapid split. The move's start stays the start of the programmed rapid.
void hand_out_split_point(NcContext& nc)
{
    RapidSplitList& list = nc.pending.rapidSplit;
    NcMove& m = nc.move;
    m.moves = 1;
    m.queued = 0;
    m.motion = 0;
    list.index += 1;
    nc_rapid_split_point(list, list.index, m.end);
    if (list.index >= list.count) {
        list.count = 0;
        list.index = 0;
    }
}

// False (and the queue emptied) when the queue's count and its entries disagree.
bool hand_out_axis_move(NcContext& nc)
{
    AxisMoveQueue& q = nc.pending.axisMoves;
    NcMove& m = nc.move;
    const size_t i = size_t(q.index);
    if (q.index < 0 || i >= q.value.size() || i >= q.motion.size()) {
        q.count = 0;
        q.index = 0;
        return false;
    }
    m.motion = q.motion[i];
    m.queued = 0;
    m.moves = 1;
    // The move belongs to the block it was read in, not to the move it waited for.
    if (i < q.lineNumber.size()) m.line = q.lineNumber[i];
    m.start = m.end;
    m.end[ax(nc.state.drillAxis)] = q.value[i];
    q.index += 1;
    const bool last = q.index >= q.count;
    if (last) {
        q.count = 0;
        q.index = 0;
    }
    apply_g52_rule(nc, last);
    return true;
}

// Centre, directions, radii, sweep and length of a generated arc from its centre, start, end
// and sense.
void rebuild_arc(NcContext& nc, const NcVec& centre)
{
    const NcState& s = nc.state;
    NcMove& m = nc.move;
    const size_t p = ax(s.planeAxis1), q = ax(s.planeAxis2), t = ax(s.drillAxis);
    m.centre = centre;
    m.centre[t] = m.start[t];
    m.startDir = {0, 0, 0};
    m.endDir = {0, 0, 0};
    m.startDir[p] = m.start[p] - m.centre[p];
    m.startDir[q] = m.start[q] - m.centre[q];
    m.endDir[p] = m.end[p] - m.centre[p];
    m.endDir[q] = m.end[q] - m.centre[q];
    const double r1 = std::hypot(m.startDir[p], m.startDir[q]);
    const double r2 = std::hypot(m.endDir[p], m.endDir[q]);
    if (r1 > 0) {
        m.startDir[p] /= r1;
        m.startDir[q] /= r1;
    }
    if (r2 > 0) {
        m.endDir[p] /= r2;
        m.endDir[q] /= r2;
    }
    m.startRadius = r1;
    m.endRadius = r2;
    const double dot = std::clamp(m.startDir[p] * m.endDir[p] + m.startDir[q] * m.endDir[q], -1.0, 1.0);
    double angle = std::acos(dot);
    const double cross = m.startDir[p] * m.endDir[q] - m.startDir[q] * m.endDir[p];
    if ((m.motion == 2 && cross > 0) || (m.motion == 3 && cross < 0)) angle = kTwoPi - angle;
    m.sweep = angle == 0 ? kTwoPi : angle;
    m.arcLength = m.sweep * (r1 + r2) * 0.5;
    m.normal = {0, 0, 0};
    m.normal[t] = 1.0;
    m.rise = m.end[t] - m.start[t];
}

// When the list is drained, the next passes of a repeated cycle come in; only when there are
// none is the point just handed out the block's last.
bool drain_points(NcContext& nc)
{
    PendingPointList& list = nc.pending.points;
    if (list.index < nc.state.pendingPoints) return false;
    if (nc_refill_drill_cycle(nc)) return false;
    nc.state.pendingPoints = 0;
    list.index = 0;
    return true;
}

// False (and the list emptied) when its index and count disagree.
bool hand_out_point(NcContext& nc)
{
    PendingPointList& list = nc.pending.points;
    NcState& s = nc.state;
    NcMove& m = nc.move;
    const int32_t count = std::min<int32_t>(s.pendingPoints, int32_t(list.point.size()));
    if (list.index < 0 || list.index >= count) {
        s.pendingPoints = 0;
        list.index = 0;
        return false;
    }
    const size_t i = size_t(list.index);
    if (s.compPhase != 0) m.feed = s.modalFeed;
    m.queued = s.compPhase != 0 ? 1 : 0;
    m.line = nc_current_line_number(nc);
    m.motion = list.motion[i];
    m.moves = 1;
    m.start = m.end;
    m.end = list.point[i];
    list.index += 1;
    if (m.motion == 2 || m.motion == 3) rebuild_arc(nc, list.arcCentre);
    apply_g52_rule(nc, drain_points(nc));
    return true;
}

// An axis given in a reference return takes `value`; the programmed position goes with it so
// that incremental words continue from where the tool went.
void return_axis(NcContext& nc, size_t a, double value)
{
    nc.move.end[a] = value;
    nc.state.programmed[a] = value;
}

// The second step of G28/G30 (to the reference point, or home) or of G29 (to the G29 point).
void reference_return_second_step(NcContext& nc)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    int32_t& step = nc.pending.refReturnStep;
    m.motion = 0;
    m.start = m.end;
    if (s.refReturn == 1) {
        const int32_t k = s.refPointIndex;
        const bool entry = k >= 0 && k < int32_t(nc.runOffsets.refPointDefined.size()) &&
                           nc.runOffsets.refPointDefined[size_t(k)] != 0;
        for (size_t a = 0; a < 3; ++a) {
            if (!(s.refViaGiven & (1 << a))) continue;
            double v;
            if (entry) v = double(nc.runOffsets.refPoint[size_t(k)][a]);
            else if (a == 2 && s.lengthComp != 0) v = s.home[2] - m.lengthOffset;
            else v = s.home[a];
            return_axis(nc, a, v);
            m.moves = 1;
        }
        if (entry) {
            step = 2;
        } else {
            step = 0;
            s.refReturn = 0;
        }
    } else if (s.refReturn == 2) {
        step = 0;
        s.refReturn = 0;
        for (size_t a = 0; a < 3; ++a) {
            if (!(s.g29Given & (1 << a))) continue;
            return_axis(nc, a, s.g29Point[a]);
            m.moves = 1;
        }
    }
}

// The block of a reference return goes to the intermediate point first.
void reference_return_first_step(NcContext& nc)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    nc.pending.refReturnStep = 1;
    m.motion = 0;
    for (size_t a = 0; a < 3; ++a) {
        if (!(s.refViaGiven & (1 << a))) continue;
        m.end[a] = s.refVia[a];
        m.moves = 1;
    }
}

// The canned cycle of the block: its points into the pending list and the first handed out.
void run_canned_cycle(NcContext& nc, const NcMoveGenerator& gen)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    PendingPointList& list = nc.pending.points;
    // The expansion leaves start and end on the last pass for the history; the first point
    // still starts where the block started.
    const NcVec blockStart = m.start;
    if (s.ospNoCycle) s.ospNoCycle = 0;
    else nc_expand_drill_cycle(nc);
    nc_push_move_history(nc);
    if (s.pendingPoints <= 0) return;
    m.start = blockStart;
    m.motion = list.motion[0];
    m.end = list.point[0];
    m.moves = 1;
    list.index = 1;
    // The block's own end of block already moved the origin; its first point is the old
    // system's like the rest.
    apply_g52_rule(nc, drain_points(nc));
    if (m.motion == 2 || m.motion == 3) s.arcSeen = 1;
    if (m.motion == 0 && !nc.nc_checking) {
        nc_split_rapid(nc, gen.rapid, nc.ctl.g00Mode, m.start, m.end, nc.pending.rapidSplit);
        if (nc.pending.rapidSplit.count > 0) hand_out_split_point(nc);
    }
}

void copy_prog_record(ProgRecord& r, const NcMove& m)
{
    r.motion = m.motion;
    r.centre = m.centre;
    r.startDir = m.startDir;
    r.endDir = m.endDir;
    r.sweep = m.sweep;
}

void take_prog_record(NcMove& m, const ProgRecord& r)
{
    m.line = r.line;
    m.motion = r.motion;
    m.centre = r.centre;
    m.startDir = r.startDir;
    m.endDir = r.endDir;
    m.sweep = r.sweep;
    m.feed = r.feed;
}

void take_offset_record(NcMove& m, const OffsetRecord& o)
{
    m.start = o.start;
    m.end = o.end;
    m.startRadius = o.startRadius;
    m.endRadius = o.endRadius;
    m.arcLength = o.arcLength;
}

// The G51.1 mirror of the cutting side: each mirrored axis of the end and, for an arc, of the
// centres and the start direction.
void mirror_cutting_side(NcContext& nc, bool arc)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    if (!s.mirrorActive) return;
    for (size_t i = 0; i < 3; ++i) {
        if (!s.mirror[i]) continue;
        const double c2 = 2.0 * s.mirrorCentre[i];
        m.cutEnd[i] = c2 - m.cutEnd[i];
        if (!arc) continue;
        m.centre[i] = c2 - m.centre[i];
        m.cutCentre[i] = c2 - m.cutCentre[i];
        m.startDir[i] = -m.startDir[i];
        s.ijk[i] = -s.ijk[i];
    }
    // A freshly read G2 or G3 turns the other way once; the motion stays turned for the modal
    // arcs that follow.
    if (arc && s.arcSeen && nc_arc_mirrored(nc)) {
        m.motion = 5 - m.motion;
        s.arcSeen = 0;
        if (s.rotationLevels >= 0 && s.rotationLevels < int32_t(s.rotationAngle.size()))
            s.rotationAngle[size_t(s.rotationLevels)] = -s.rotationAngle[size_t(s.rotationLevels)];
    }
}

} // namespace

NcRapidSetup nc_rapid_setup(const MachineDef& machine, double movePitch, NcCellAboveZ cellAboveZ)
{
    NcRapidSetup setup;
    for (size_t a = 0; a < 3; ++a) {
        setup.machine.rapid[a] = double(machine.rapid[a]);
        setup.machine.rapidAcceleration[a] = double(machine.rapidAcceleration[a]);
    }
    setup.movePitch = std::isfinite(movePitch) && movePitch > 0 ? movePitch : 1.0;
    setup.cellAboveZ = std::move(cellAboveZ);
    return setup;
}

int32_t nc_current_line_number(const NcContext& nc) { return nc.nc_sub_depth > 0 ? nc.nc_sub_line : nc.nc_line_count; }

int32_t nc_is_start_line(const NcContext& nc, std::string_view line)
{
    const char c = nc.ctl.startChar;
    if (c == ' ' || nc.read_plugin_slot >= 0 || line.empty()) return 0;
    if (line[0] == c) return 1;
    return line[0] == ' ' && line.size() > 1 && line[1] == c ? 1 : 0;
}

void nc_next_move(NcContext& nc, const NcMoveGenerator& gen)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    NcPendingStores& pending = nc.pending;

    // 1. The read-ahead form takes the whole call.
    if (nc.ctl.preRead != 0) {
        nc_next_move_preread(nc, gen);
        return;
    }

    // 2. What one call clears.
    nc_next_move_begin_call(nc);

    // 3 to 5. Moves that an earlier block left.
    if (pending.rapidSplit.count > 0) {
        hand_out_split_point(nc);
        return;
    }
    if (pending.axisMoves.count > 0 && hand_out_axis_move(nc)) return;
    if (s.pendingPoints > 0 && hand_out_point(nc)) return;
    if (pending.history.frameChangePending) {
        nc_comp_change_over(nc);
        return;
    }

    // 6. The second step of a reference return.
    m.queued = 0;
    m.moves = 0;
    if (pending.refReturnStep == 1) {
        nc_reference_return_second_step(nc);
        return;
    }

    // 7. The end was seen while points were pending; they are out now.
    if (nc.nc_end_state == 1) {
        nc.nc_end_state = 2;
        return;
    }

    // 8. The next line, unless a compensation cancel reuses the one in the buffer.
    s.g29Given = 0;
    s.refViaGiven = 0;
    const bool lineRead = s.compPhase != 2;
    if (lineRead && nc_read_next_line(nc) == 0) {
        if (s.compPhase == 1 && nc.nc_end_state > 0 && nc.nc_alarm == 0) nc_comp_program_end(nc);
        return;
    }

    // 9. The start character: it starts the program, and a second one ends it. A waiting cancel
    // read no line, and the line in the buffer has been taken already.
    const bool startLine = lineRead && nc_is_start_line(nc, nc.nc_line) != 0;
    if (!nc.nc_start_seen) {
        if (startLine) {
            nc.nc_start_seen = 1;
            nc.nc_skip_move = 1;
        }
        return;
    }
    if (startLine) {
        if (nc.nc_sub_depth > 0) {
            nc.nc_skip_move = 1;
        } else {
            s.incremental = 0;
            nc.nc_end_state = s.pendingPoints != 0 ? 1 : 2;
            if (s.compPhase == 1) nc_comp_program_end(nc);
        }
        return;
    }

    // 10. Compensation works one move behind the program.
    if (s.compPhase == 1 || s.compPhase == 2) {
        nc_comp_next_move(nc);
        return;
    }

    // 11. The block itself.
    nc_interpret_block(nc, nc.nc_line);
    m.line = nc_current_line_number(nc);

    // 11.1 A rapid takes the machine's rapid path.
    nc_split_block_rapid(nc, gen);

    // 11.2 Compensation starts.
    if (s.compPhase == 1) {
        nc_comp_start_up(nc);
        return;
    }

    // 11.3, 11.4 A reference return or a canned cycle.
    nc_block_return_or_cycle(nc, gen);
}

void nc_next_move_begin_call(NcContext& nc)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    s.cycleRepeat = 1;
    if (nc.pending.refReturnStep == 2) nc.pending.refReturnStep = 0;
    m.sweep = 0;
    m.arcLength = 0;
    s.mCode = -1;
    nc.nc_skip_move = 0;
    s.sequenceNumber = 0;
    s.spindleSpeed = 0;
    s.programNumber = 0;
    s.tWord = 0;
    s.gCode = 0;
    m.axisGiven = {0, 0, 0};
}

void nc_split_block_rapid(NcContext& nc, const NcMoveGenerator& gen)
{
    const NcState& s = nc.state;
    NcMove& m = nc.move;
    RapidSplitList& split = nc.pending.rapidSplit;
    if (m.motion != 0 || s.cycle != 80 || nc.nc_checking || (s.compPhase != 0 && m.radiusOffset != 0)) return;
    nc_split_rapid(nc, gen.rapid, nc.ctl.g00Mode, m.start, m.end, split);
    if (split.count > 0) hand_out_split_point(nc);
}

void nc_block_return_or_cycle(NcContext& nc, const NcMoveGenerator& gen)
{
    const NcState& s = nc.state;
    // No cycle runs in this block: a reference return goes to its intermediate point.
    if (s.cycle == 80 || s.cycleRun != 1) {
        if (s.refReturn == 1 || s.refReturn == 2) reference_return_first_step(nc);
        return;
    }
    run_canned_cycle(nc, gen);
}

void nc_hand_out_split_point(NcContext& nc) { hand_out_split_point(nc); }

int32_t nc_hand_out_pending_point(NcContext& nc) { return hand_out_point(nc) ? 1 : 0; }

void nc_reference_return_second_step(NcContext& nc) { reference_return_second_step(nc); }

void nc_rebuild_arc(NcContext& nc, const NcVec& centre) { rebuild_arc(nc, centre); }

void nc_move_to_cutting_side(NcContext& nc)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    const size_t tool = ax(nc.ctl.toolAxis);
    const bool lengthOn = s.lengthComp != 0;

    // 1.
    m.cutStart = m.cutEnd;

    // 2. G69: the programmed position becomes the rotated one, and nothing moves.
    if (s.rotationState == 3) {
        std::array<bool, 3> copied{};
        if (s.rotationAxisWord[0] == 0) {
            for (int32_t a : {s.rotationAxes[0][0], s.rotationAxes[0][1]})
                if (valid_axis(a)) copied[size_t(a)] = true;
        } else {
            copied = {true, true, true};
        }
        for (size_t a = 0; a < 3; ++a) {
            if (!copied[a]) continue;
            // Only a coordinate taken from the cutting side carries the length offset.
            m.end[a] = m.cutEnd[a] - (lengthOn && a == tool ? m.lengthOffset : 0.0);
        }
        s.rotationLevels = 0;
        s.rotationState = 0;
        s.rotationAxisWord = {0, 0};
        return;
    }

    // 3. Rounding noise around zero.
    for (double& v : m.end)
        if (std::fabs(v) < 1e-6) v = 0.0;

    // 4, 5. The tool-length offset on the tool axis.
    const bool arc = m.motion == 2 || m.motion == 3;
    m.cutEnd = m.end;
    if (lengthOn) m.cutEnd[tool] += m.lengthOffset;
    if (arc) {
        m.cutCentre = m.centre;
        if (lengthOn) m.cutCentre[tool] += m.lengthOffset;
    }

    // 6. G68.
    if (s.rotationState == 2 && s.gCode != 68) nc_rotate_cutting_side(nc);

    // 7. G51.1.
    mirror_cutting_side(nc, arc);

    // A block that only sets or cancels a mirror moves no axis: the cutting side changes over
    // to the new mirror there without a cut.
    if ((s.gCode == 501 || s.gCode == 511) && !m.moves) m.cutStart = m.cutEnd;
}

void nc_hold_axis_move(AxisMoveQueue& queue, double value, int32_t motion, int32_t lineNumber)
{
    if (queue.count < 0) queue.count = 0;
    if (queue.count == INT32_MAX) return;
    const size_t n = size_t(queue.count);
    if (queue.value.size() <= n) queue.value.resize(n + 1);
    if (queue.motion.size() <= n) queue.motion.resize(n + 1);
    if (queue.lineNumber.size() <= n) queue.lineNumber.resize(n + 1);
    queue.value[n] = value;
    queue.motion[n] = motion;
    queue.lineNumber[n] = lineNumber;
    queue.count += 1;
}

void nc_push_move_history(NcContext& nc)
{
    MoveHistory& h = nc.pending.history;
    const NcMove& m = nc.move;
    h.previous = h.current;
    ProgRecord& c = h.current;
    c.line = nc_current_line_number(nc);
    copy_prog_record(c, m);
    c.start = m.start;
    c.end = m.end;
    c.startRadius = m.startRadius;
    c.endRadius = m.endRadius;
    c.arcLength = m.arcLength;
    c.feed = h.freshOffset.feed;
    if (nc.state.rotationState > 0) {
        c.normal = m.normal;
        c.startTangent = m.startTangent;
    }
    h.previousOffset = h.currentOffset;
    h.currentOffset = h.freshOffset;
}

void nc_save_move_b(NcContext& nc)
{
    MoveHistory& h = nc.pending.history;
    const NcMove& m = nc.move;
    h.previous.line = m.line;
    copy_prog_record(h.previous, m);
    h.previous.feed = m.feed;
    OffsetRecord& o = h.previousOffset;
    o.start = m.start;
    o.end = m.end;
    o.startRadius = m.startRadius;
    o.endRadius = m.endRadius;
    o.arcLength = m.arcLength;
}

void nc_restore_move_b(NcContext& nc)
{
    const MoveHistory& h = nc.pending.history;
    take_prog_record(nc.move, h.previous);
    take_offset_record(nc.move, h.previousOffset);
}

void nc_restore_move_a(NcContext& nc)
{
    const ProgRecord& r = nc.pending.history.current;
    NcMove& m = nc.move;
    take_prog_record(m, r);
    m.start = r.start;
    m.end = r.end;
    m.startRadius = r.startRadius;
    m.endRadius = r.endRadius;
    m.arcLength = r.arcLength;
    m.normal = r.normal;
    m.startTangent = r.startTangent;
}

void nc_restore_move_a_partial(NcContext& nc)
{
    const MoveHistory& h = nc.pending.history;
    take_prog_record(nc.move, h.current);
    take_offset_record(nc.move, h.currentOffset);
}
