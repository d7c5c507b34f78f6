// Cutter-radius compensation of the next-move generator: start-up, continuing, cancel and the
// end of a program under compensation; the corner rules, the intersection solvers and the
// interference report.
#include "nc/nc_compensation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "nc/nc_block.h"
#include "nc/nc_input.h"
#include "nc/nc_next_move.h"
#include "nc/nc_rapid.h"
#include "nc/nc_words.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

size_t ax(int32_t a) { return size_t(a >= 0 && a <= 2 ? a : 0); }

// The tool axis of the plane p1, p2.
size_t tool_axis(int32_t p1, int32_t p2) { return ax(3 - int32_t(ax(p1)) - int32_t(ax(p2))); }

bool is_arc(int32_t motion) { return motion == 2 || motion == 3; }

// Two coordinates of a junction are one when they differ by less than half an NC unit. Rounding
// each on its own would part two points a hair apart on either side of a unit's boundary, and a
// tangent junction would get a connecting move of no length.
bool same_in_units(const NcContext& nc, double a, double b) { return nc_round_to_units(nc, b - a) == 0; }

bool inside01(double t) { return t >= 0.0 && t <= 1.0; }

// ---- Angles on an arc ----

// The angle swept from S to X about the centre c of an arc of radius R turning clockwise
// (motion 2) or counter-clockwise (3). A cosine of 1 (no angle) is a full turn.
double arc_angle(const NcVec& S, const NcVec& X, const NcVec& c, double R, int32_t motion, size_t p, size_t q)
{
    const double sx = S[p] - c[p], sy = S[q] - c[q];
    const double xx = X[p] - c[p], xy = X[q] - c[q];
    const double r2 = R * R;
    const double cosine = r2 > 0 ? std::clamp((sx * xx + sy * xy) / r2, -1.0, 1.0) : 1.0;
    if (cosine == 1.0) return kTwoPi;
    double angle = std::acos(cosine);
    const double cross = sx * xy - sy * xx;
    if ((motion == 2 && cross > 0) || (motion == 3 && cross < 0)) angle = kTwoPi - angle;
    return angle;
}

// The position of X along the arc: its angle from the start over the arc's sweep.
double arc_position(const IsectSegment& arc, const NcVec& X, size_t p, size_t q)
{
    const double sweep = arc_angle(arc.start, arc.end, arc.centre, arc.radius, arc.motion, p, q);
    return arc_angle(arc.start, X, arc.centre, arc.radius, arc.motion, p, q) / sweep;
}

// The tool-axis coordinate at the position t of an arc (its start and end interpolated).
double arc_tool_axis(const IsectSegment& arc, double t, size_t axis)
{
    return t * arc.end[axis] + (1.0 - t) * arc.start[axis];
}

// Candidates of a line-arc or an arc-arc intersection, with their positions on both segments.
struct Candidates {
    int32_t count = 0;
    std::array<NcVec, 2> point{};
    std::array<double, 2> tFirst{}, tSecond{};
};

// Keeps the candidates whose positions on both segments lie in [0, 1]: the first one out makes
// the second take its place, and a second one out is dropped. Returns the number kept.
int32_t select_candidates(Candidates& c)
{
    auto ok = [&c](size_t i) { return inside01(c.tFirst[i]) && inside01(c.tSecond[i]); };
    if (c.count >= 1 && !ok(0)) {
        if (c.count == 1) return c.count = 0;
        c.point[0] = c.point[1];
        c.tFirst[0] = c.tFirst[1];
        c.tSecond[0] = c.tSecond[1];
        c.count = ok(0) ? 1 : 0;
        return c.count;
    }
    if (c.count == 2 && !ok(1)) c.count = 1;
    return c.count;
}

// ---- The generator's helpers ----

// The previous offset path ends at P and the current one starts at Q: they meet when Q is where
// the tool stands after P and the tool-axis moves held at the junction, which go out first.
bool paths_meet(const NcContext& nc, const NcVec& P, const NcVec& Q)
{
    NcVec there = P;
    const AxisMoveQueue& axis = nc.pending.axisMoves;
    if (axis.count > 0 && size_t(axis.count) <= axis.value.size())
        there[ax(nc.state.drillAxis)] = axis.value[size_t(axis.count - 1)];
    for (size_t a = 0; a < 3; ++a)
        if (!same_in_units(nc, there[a], Q[a])) return false;
    return true;
}

bool moves_in_plane(const NcContext& nc, const NcMove& m) { return nc_comp_moves_in_plane(nc, m) != 0; }

bool record_moves_in_plane(const NcContext& nc, const ProgRecord& r)
{
    if (is_arc(r.motion)) return r.arcLength != 0;
    const size_t p = ax(nc.state.planeAxis1), q = ax(nc.state.planeAxis2);
    return nc_round_to_units(nc, r.end[p] - r.start[p]) != 0 || nc_round_to_units(nc, r.end[q] - r.start[q]) != 0;
}

void hold_tool_axis_move(NcContext& nc) { nc_comp_hold_tool_axis_move(nc); }

// One block of compensation's reading on, with what the generator clears before each block.
void interpret(NcContext& nc)
{
    NcMove& m = nc.move;
    m.moves = 0;
    m.axisGiven = {0, 0, 0};
    m.sweep = 0;
    m.arcLength = 0;
    nc.state.gCode = 0;
    nc_interpret_block(nc, nc.nc_line);
    nc.move.line = nc_current_line_number(nc);
}

// What reading on found.
enum class Read { Line, End, Failed };

// The next line of the look-ahead. A start-character line ends the program at the main level
// and is passed over inside a subprogram (as the generator does); a subprogram file that ends
// goes on with its parent. Failed: an alarm of the reader.
Read read_on(NcContext& nc)
{
    // A subprogram level ends at most once per level before the main program ends.
    for (int32_t levels = 0; levels < 16;) {
        if (!nc_read_next_line(nc)) {
            if (nc.nc_alarm != 0) return Read::Failed;
            if (nc.nc_end_state > 0) return Read::End;
            ++levels;
            continue;
        }
        if (!nc_is_start_line(nc, nc.nc_line)) return Read::Line;
        if (nc.nc_sub_depth == 0) {
            nc.state.incremental = 0;
            return Read::End;
        }
    }
    return Read::Failed;
}

void handed_out(NcContext& nc) { nc_comp_handed_out(nc); }

// The unit direction and the radius of `point` about the arc's centre in the plane.
void arc_dir_to(const NcVec& centre, const NcVec& point, size_t p, size_t q, NcVec& dir, double& radius)
{
    const double dx = point[p] - centre[p], dy = point[q] - centre[q];
    radius = std::hypot(dx, dy);
    dir = {0, 0, 0};
    if (radius > 0) {
        dir[p] = dx / radius;
        dir[q] = dy / radius;
    }
}

}  // namespace

// ---- The cutting frame ----

NcCuttingFrame nc_comp_capture_frame(const NcContext& nc)
{
    const NcState& s = nc.state;
    NcCuttingFrame f;
    f.mirror = s.mirror;
    f.mirrorActive = s.mirrorActive;
    f.mirrorCentre = s.mirrorCentre;
    f.rotationState = s.rotationState;
    f.rotationLevels = s.rotationLevels;
    f.rotationAxisWord = s.rotationAxisWord;
    f.rotationAngle = s.rotationAngle;
    f.rotationCentre = s.rotationCentre;
    f.rotationAxes = s.rotationAxes;
    f.rotationSin = s.rotationSin;
    f.rotationCos = s.rotationCos;
    f.lengthComp = s.lengthComp;
    f.lengthOffset = nc.move.lengthOffset;
    f.origin = s.origin;
    f.cutEnd = nc.move.cutEnd;
    f.toolPosition = s.toolPosition;
    f.compSide = s.compSide;
    f.compSideTurned = s.compSideTurned;
    f.radiusOffset = nc.move.radiusOffset;
    return f;
}

namespace {

NcCuttingFrame capture_frame(const NcContext& nc) { return nc_comp_capture_frame(nc); }

// The side and the offset that G40, G41, G42 and D words change are compensation's own; only
// their turn under a mirror belongs to the frame.
bool same_frame(NcCuttingFrame a, NcCuttingFrame b)
{
    a.compSide = b.compSide = 0;
    a.radiusOffset = b.radiusOffset = 0;
    return a == b;
}

void apply_frame(NcContext& nc, const NcCuttingFrame& f)
{
    NcState& s = nc.state;
    s.mirror = f.mirror;
    s.mirrorActive = f.mirrorActive;
    s.mirrorCentre = f.mirrorCentre;
    s.rotationState = f.rotationState;
    s.rotationLevels = f.rotationLevels;
    s.rotationAxisWord = f.rotationAxisWord;
    s.rotationAngle = f.rotationAngle;
    s.rotationCentre = f.rotationCentre;
    s.rotationAxes = f.rotationAxes;
    s.rotationSin = f.rotationSin;
    s.rotationCos = f.rotationCos;
    s.lengthComp = f.lengthComp;
    nc.move.lengthOffset = f.lengthOffset;
    s.origin = f.origin;
    nc.move.cutEnd = f.cutEnd;
    s.toolPosition = f.toolPosition;
    s.compSide = f.compSide;
    s.compSideTurned = f.compSideTurned;
    nc.move.radiusOffset = f.radiusOffset;
}

// A block read while a move is held changed the frame the cutting side takes moves in (a
// mirror, a rotation, a tool-length offset, a work system), or is one that the run takes apart
// (G68, G92): the held move goes out now, in the frame it was read in, along its offset path
// ending square to its own end; the block follows in the new frame (nc_comp_change_over), and
// compensation starts again with the next move in the plane.
void frame_junction(NcContext& nc, const NcCuttingFrame& before)
{
    NcState& s = nc.state;
    MoveHistory& h = nc.pending.history;
    nc_comp_keep_frame_block(nc, before);
    nc_restore_move_a_partial(nc);
    handed_out(nc);
    s.gCode = 0;
    // A waiting G40 has nothing left to cancel: the block in the new frame leaves the offset.
    if (s.compPhase == 2) s.compPhase = 0;
    else h.startUpWaiting = 1;
}

// Interprets a line of the look-ahead. True when it changed the cutting frame, and the held
// move went out (frame_junction). With `localShiftJoins` a G52 block is left to its own
// junction; the end of the program is left to the caller.
bool interpret_held(NcContext& nc, bool localShiftJoins)
{
    const NcCuttingFrame before = capture_frame(nc);
    interpret(nc);
    const NcState& s = nc.state;
    if (nc.nc_end_state > 0 || (localShiftJoins && s.localShift)) return false;
    if (!nc_comp_frame_changed(nc, before)) return false;
    frame_junction(nc, before);
    return true;
}

// A block that shifted the local system ends the held move in the old system: it goes out
// now, without a corner, and the programmed position changes over to the new system when the
// generator goes on (nc_comp_next_move).
void local_shift_junction(NcContext& nc)
{
    nc_comp_local_shift_offsets(nc, nc.state.compPhase == 2 ? kOffsetCancel : kOffsetNormal);
    nc_restore_move_b(nc);
    handed_out(nc);
}

}  // namespace

void nc_comp_local_shift_offsets(NcContext& nc, int32_t mode)
{
    NcState& s = nc.state;
    MoveHistory& h = nc.pending.history;
    nc_apply_offsets(nc, mode);
    nc_push_move_history(nc);
    for (size_t a = 0; a < 3; ++a) h.localShift[a] = s.originBeforeG52[a] - s.originAfterG52[a];
    h.localShiftPending = 1;
    s.origin = s.originBeforeG52;
    // The held moves and points that follow are still the old system's; the change-over
    // comes after them.
    s.localShift = 0;
}

void nc_comp_local_shift_change_over(NcContext& nc)
{
    NcState& s = nc.state;
    MoveHistory& h = nc.pending.history;
    if (!h.localShiftPending) return;
    h.localShiftPending = 0;
    for (size_t a = 0; a < 3; ++a) {
        const double shift = h.localShift[a];
        h.current.start[a] += shift;
        h.current.end[a] += shift;
        h.current.centre[a] += shift;
        h.currentOffset.start[a] += shift;
        h.currentOffset.end[a] += shift;
        nc.move.cutEnd[a] += shift;
        s.programmed[a] += shift;
    }
    s.origin = s.originAfterG52;
}

namespace {

void local_shift_change_over(NcContext& nc) { nc_comp_local_shift_change_over(nc); }

// Cancel, first step: the block just interpreted is the cancel move; the held move goes out
// now and the cancel move with the next call.
void cancel_first_step(NcContext& nc)
{
    nc_apply_offsets(nc, kOffsetCancel);
    nc_push_move_history(nc);
    nc_restore_move_b(nc);
    handed_out(nc);
}

void cancel_second_step(NcContext& nc) { nc_comp_cancel_move(nc); }

}  // namespace

void nc_comp_cancel_move(NcContext& nc)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    MoveHistory& h = nc.pending.history;
    local_shift_change_over(nc);
    nc_restore_move_a_partial(nc);
    m.queued = 0;
    if (is_arc(m.motion)) {
        m.moves = m.arcLength != 0 ? 1 : 0;
        s.arcSeen = 1;
    } else {
        m.moves = m.start != m.end ? 1 : 0;
    }
    s.compPhase = 0;
    if (h.endAfterCancel) {
        h.endAfterCancel = 0;
        nc.nc_end_state = 1;  // the program ended with the cancel waiting; this is its last move
    }
}

namespace {

// One point that follows the move handed out at a junction.
void one_point(NcCornerSegments& out, const NcVec& point, int32_t motion)
{
    out.count = 1;
    out.point[0] = point;
    out.motion[0] = motion;
}

// The outside corner between the previous and the current move: a G39 arc or the corner
// points, after the previous move, which goes out whole.
void outside_corner(NcContext& nc, NcCornerSegments& out)
{
    NcState& s = nc.state;
    const MoveHistory& h = nc.pending.history;
    const double d = nc.move.radiusOffset;
    const int32_t p1 = s.planeAxis1, p2 = s.planeAxis2;
    const NcVec P = h.previousOffset.end;
    const NcVec Q = h.currentOffset.start;
    const size_t p = ax(p1), q = ax(p2);
    nc_restore_move_b(nc);
    handed_out(nc);
    // A tangent junction that only rounding noise turns the other way needs no corner.
    if (paths_meet(nc, P, Q)) return;
    // A corner arc between two points that are one would be a full circle: it is a point.
    const bool apart = std::fabs(P[p] - Q[p]) + std::fabs(P[q] - Q[q]) >= 0.001;
    if (s.cornerArc) {
        s.cornerArc = 0;
        one_point(out, Q, apart ? (d > 0 ? 2 : 3) : 1);
        out.arcCentre = h.previous.end;
        return;
    }
    NcCornerPoints corner;
    nc_comp_corner_points(d > 0 ? 2 : 3, P, Q, h.previous.end, std::fabs(d), p1, p2, corner);
    const AxisMoveQueue& axis = nc.pending.axisMoves;
    const bool held = axis.count > 0 && size_t(axis.count) <= axis.value.size();
    out.count = corner.count;
    out.corner = 1;
    for (size_t i = 0; i < size_t(corner.count); ++i) {
        out.point[i] = corner.point[i];
        out.motion[i] = 1;
        if (held) out.point[i][ax(s.drillAxis)] = axis.value[size_t(axis.count - 1)];
    }
}

// The junction of the previous and the current move: the previous move goes out, and the
// pending list joins it to the current one.
void junction(NcContext& nc)
{
    NcCornerSegments j;
    nc_comp_junction(nc, j);
    PendingPointList& list = nc.pending.points;
    list.index = 0;
    for (size_t i = 0; i < size_t(j.count); ++i) {
        list.point[i] = j.point[i];
        list.motion[i] = j.motion[i];
    }
    list.arcCentre = j.arcCentre;
    nc.state.pendingPoints = j.count;
}

// The start-up move in NcMove (it moves in the plane): offset in start-up mode, then read on
// to the next move in the plane, holding the tool-axis moves in between; the start-up move
// goes out ending where that move's offset path starts.
void start_up_move(NcContext& nc)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    nc_apply_offsets(nc, kOffsetStartUp);
    nc_push_move_history(nc);
    for (;;) {
        const Read r = read_on(nc);
        if (r == Read::End) {
            nc_comp_program_end(nc);
            return;
        }
        if (r == Read::Failed) return;
        if (interpret_held(nc, false)) return;
        if (nc.nc_end_state > 0) {
            nc_comp_program_end(nc);
            return;
        }
        if (moves_in_plane(nc, m)) break;
        hold_tool_axis_move(nc);
    }
    // A G40 read on the way makes the look-ahead the cancel move: the start-up then ends
    // square to its own end, where the cancel move starts.
    nc_comp_start_up_hand_out(nc, s.compPhase == 2 ? kOffsetCancel : kOffsetNormal);
}

// A block read while compensation waits for its first move in the plane: a move in the plane
// starts it, anything else goes out as programmed, and a G40 ends the wait.
void waiting_block(NcContext& nc)
{
    NcState& s = nc.state;
    MoveHistory& h = nc.pending.history;
    interpret(nc);
    if (s.compPhase == 2) {
        s.compPhase = 0;
        h.startUpWaiting = 0;
        return;
    }
    if (!moves_in_plane(nc, nc.move)) return;
    h.startUpWaiting = 0;
    start_up_move(nc);
}

}  // namespace

// ---- Intersection solvers ----

void nc_isect_line_line(const NcVec& A, const NcVec& B, const NcVec& C, const NcVec& D, int32_t p1, int32_t p2,
                        IsectResult& r)
{
    r = IsectResult{};
    const size_t p = ax(p1), q = ax(p2), t = tool_axis(p1, p2);
    const double ux = B[p] - A[p], uy = B[q] - A[q];
    const double vx = D[p] - C[p], vy = D[q] - C[q];
    const double den = ux * vy - uy * vx;
    if (den == 0) {
        r.error = -2;
        return;
    }
    const double t1 = ((C[p] - A[p]) * vy - (C[q] - A[q]) * vx) / den;
    NcVec X1{};
    X1[p] = A[p] + t1 * ux;
    X1[q] = A[q] + t1 * uy;
    const double t2 = std::fabs(vx) <= std::fabs(vy) ? (X1[q] - C[q]) / vy : (X1[p] - C[p]) / vx;
    if (!inside01(t1) || !inside01(t2)) r.error = -1;
    r.found = 1;
    X1[t] = A[t] + t1 * (B[t] - A[t]);
    r.t1[0] = t1;
    r.t2[0] = t2;
    r.X1[0] = X1;
    for (size_t a = 0; a < 3; ++a) r.X2[0][a] = C[a] + t2 * (D[a] - C[a]);
}

void nc_isect_line_arc(const NcVec& A, const NcVec& B, const IsectSegment& arc, int32_t p1, int32_t p2, IsectResult& r)
{
    r = IsectResult{};
    const double R = arc.radius;
    if (R == 0) return;
    const size_t p = ax(p1), q = ax(p2), t = tool_axis(p1, p2);
    const double ux = B[p] - A[p], uy = B[q] - A[q];
    const double length = std::hypot(ux, uy);
    if (length == 0) {
        r.error = -2;
        return;
    }
    const double ex = ux / length, ey = uy / length;
    const NcVec& C = arc.centre;
    const double along = (C[p] - A[p]) * ex + (C[q] - A[q]) * ey;
    const double fx = A[p] + along * ex, fy = A[q] + along * ey;
    const double far2 = (C[p] - fx) * (C[p] - fx) + (C[q] - fy) * (C[q] - fy);
    if (R * R < far2) return;
    const double h = std::sqrt(R * R - far2);

    Candidates c;
    const bool onX = std::fabs(ux) >= std::fabs(uy);
    for (const double sign : {-1.0, 1.0}) {
        NcVec X{};
        X[p] = fx + sign * h * ex;
        X[q] = fy + sign * h * ey;
        const double tL = onX ? (X[p] - A[p]) / ux : (X[q] - A[q]) / uy;
        if (!inside01(tL)) continue;
        // A tangent line touches once.
        if (c.count == 1 && tL == c.tFirst[0]) continue;
        X[t] = A[t] + tL * (B[t] - A[t]);
        c.point[size_t(c.count)] = X;
        c.tFirst[size_t(c.count)] = tL;
        ++c.count;
    }
    if (c.count == 0) {
        r.error = -1;
        return;
    }
    for (int32_t i = 0; i < c.count; ++i) c.tSecond[size_t(i)] = arc_position(arc, c.point[size_t(i)], p, q);
    if (select_candidates(c) == 0) {
        r.error = -1;
        return;
    }
    r.found = c.count;
    for (size_t i = 0; i < size_t(c.count); ++i) {
        r.t1[i] = c.tFirst[i];
        r.t2[i] = c.tSecond[i];
        r.X1[i] = c.point[i];
        r.X2[i] = c.point[i];
        r.X2[i][t] = arc_tool_axis(arc, c.tSecond[i], t);
    }
}

void nc_isect_arc_arc(const IsectSegment& a1, const IsectSegment& a2, int32_t p1, int32_t p2, IsectResult& r)
{
    r = IsectResult{};
    const double R1 = a1.radius, R2 = a2.radius;
    if (R1 == 0 || R2 == 0) return;
    const size_t p = ax(p1), q = ax(p2), t = tool_axis(p1, p2);
    const double dx = a2.centre[p] - a1.centre[p], dy = a2.centre[q] - a1.centre[q];
    const double dist = std::hypot(dx, dy);
    if (dist == 0 || R1 + R2 < dist) {
        r.error = -2;
        return;
    }
    const double a = (dist * dist + R1 * R1 - R2 * R2) * 0.5 / dist;
    if (R1 * R1 < a * a) return;
    const double mx = a1.centre[p] + dx * a / dist, my = a1.centre[q] + dy * a / dist;
    const double h = std::sqrt(R1 * R1 - a * a);
    const double nx = -dy / dist, ny = dx / dist;

    Candidates c;
    c.count = 2;
    for (size_t i = 0; i < 2; ++i) {
        const double sign = i == 0 ? -1.0 : 1.0;
        c.point[i] = {0, 0, 0};
        c.point[i][p] = mx + sign * h * nx;
        c.point[i][q] = my + sign * h * ny;
        c.tFirst[i] = arc_position(a1, c.point[i], p, q);
    }
    if (c.tFirst[0] == c.tFirst[1]) c.count = 1;
    if (!inside01(c.tFirst[0])) {
        c.point[0] = c.point[1];
        c.tFirst[0] = c.tFirst[1];
        c.count = 1;
        if (!inside01(c.tFirst[0])) {
            r.error = -1;
            return;
        }
    }
    for (size_t i = 0; i < size_t(c.count); ++i) c.tSecond[i] = arc_position(a2, c.point[i], p, q);
    if (select_candidates(c) == 0) {
        r.error = -1;
        return;
    }
    r.found = c.count;
    for (size_t i = 0; i < size_t(c.count); ++i) {
        r.t1[i] = c.tFirst[i];
        r.t2[i] = c.tSecond[i];
        r.X1[i] = c.point[i];
        r.X1[i][t] = arc_tool_axis(a1, c.tFirst[i], t);
        r.X2[i] = c.point[i];
        r.X2[i][t] = arc_tool_axis(a2, c.tSecond[i], t);
    }
}

void nc_isect_dispatch(const IsectSegment& first, const IsectSegment& second, int32_t p1, int32_t p2, IsectResult& r)
{
    const bool arc1 = is_arc(first.motion), arc2 = is_arc(second.motion);
    if (!arc1 && !arc2) {
        nc_isect_line_line(first.start, first.end, second.start, second.end, p1, p2, r);
    } else if (!arc1) {
        nc_isect_line_arc(first.start, first.end, second, p1, p2, r);
    } else if (!arc2) {
        // The line goes first into the solver; its results belong to the second segment.
        nc_isect_line_arc(second.start, second.end, first, p1, p2, r);
        std::swap(r.t1, r.t2);
        std::swap(r.X1, r.X2);
    } else {
        nc_isect_arc_arc(first, second, p1, p2, r);
    }
}

// ---- Corner rules ----

int32_t nc_comp_corner_outside(const NcContext& nc)
{
    const ProgRecord& a = nc.pending.history.previous;
    const ProgRecord& b = nc.pending.history.current;
    const size_t p = ax(nc.state.planeAxis1), q = ax(nc.state.planeAxis2);
    double d1x, d1y, d2x, d2y;
    if (a.motion == 2) {
        d1x = a.endDir[q];
        d1y = -a.endDir[p];
    } else if (a.motion == 3) {
        d1x = -a.endDir[q];
        d1y = a.endDir[p];
    } else {
        d1x = a.end[p] - a.start[p];
        d1y = a.end[q] - a.start[q];
    }
    if (b.motion == 2) {
        d2x = b.startDir[q];
        d2y = -b.startDir[p];
    } else if (b.motion == 3) {
        d2x = -b.startDir[q];
        d2y = b.startDir[p];
    } else {
        d2x = b.end[p] - b.start[p];
        d2y = b.end[q] - b.start[q];
    }
    const double c = d1x * d2y - d1y * d2x;
    const double d = nc.move.radiusOffset;
    return (d < 0 && c > 0) || (d > 0 && c < 0) ? 1 : 0;
}

void nc_comp_corner_points(int32_t side, const NcVec& P, const NcVec& Q, const NcVec& C, double r, int32_t p1,
                           int32_t p2, NcCornerPoints& out)
{
    out = NcCornerPoints{};
    const size_t p = ax(p1), q = ax(p2);
    auto append = [&out](const NcVec& v) {
        if (out.count < int32_t(out.point.size())) out.point[size_t(out.count++)] = v;
    };
    if (std::fabs(P[p] - Q[p]) + std::fabs(P[q] - Q[q]) < 0.001 || r <= 0) {
        append(Q);
        return;
    }
    const double rPx = P[p] - C[p], rPy = P[q] - C[q];
    const double rQx = Q[p] - C[p], rQy = Q[q] - C[q];
    const double cross = rPx * rQy - rPy * rQx;
    const double cosine = (rPx * rQx + rPy * rQy) / (r * r);
    if (cosine >= 1.0) {
        append(Q);
        return;
    }
    double angle = std::acos(std::max(cosine, -1.0));
    if ((side == 3 && cross < 0) || (side == 2 && cross > 0)) angle = kTwoPi - angle;
    double e1x, e1y, e2x, e2y;
    if (side == 2) {
        e1x = rPy, e1y = -rPx;
        e2x = rQy, e2y = -rQx;
    } else {
        e1x = -rPy, e1y = rPx;
        e2x = -rQy, e2y = rQx;
    }
    if (angle > std::numbers::pi / 2) {
        NcVec a = P, b = Q;
        a[p] = P[p] + e1x;
        a[q] = P[q] + e1y;
        b[p] = Q[p] - e2x;
        b[q] = Q[q] - e2y;
        append(a);
        if (b[p] != a[p] || b[q] != a[q]) append(b);
    } else {
        const double k = std::tan(angle * 0.5);
        NcVec a = P;
        a[p] = P[p] + e1x * k;
        a[q] = P[q] + e1y * k;
        append(a);
    }
    append(Q);
}

void nc_comp_inside_junction(NcContext& nc, NcJunction& out)
{
    out = NcJunction{};
    MoveHistory& h = nc.pending.history;
    const int32_t p1 = nc.state.planeAxis1, p2 = nc.state.planeAxis2;
    const size_t p = ax(p1), q = ax(p2);
    const NcVec& P = h.previousOffset.end;
    NcVec& Q = h.currentOffset.start;
    auto same = [&nc](double a, double b) { return same_in_units(nc, a, b); };

    IsectResult r;
    if (!same(P[p], Q[p]) || !same(P[q], Q[q])) {
        const IsectSegment first{h.previous.motion, h.previousOffset.start, h.previousOffset.end, h.previous.centre,
                                 h.previousOffset.startRadius};
        const IsectSegment second{h.current.motion, h.currentOffset.start, h.currentOffset.end, h.current.centre,
                                  h.currentOffset.startRadius};
        nc_isect_dispatch(first, second, p1, p2, r);
    }
    if (r.found == 1 && r.error == 0) {
        Q = r.X2[0];
        if (is_arc(h.current.motion)) {
            h.currentOffset.arcLength *= 1.0 - r.t2[0];
            h.current.sweep *= 1.0 - r.t2[0];
            double radius = 0;
            arc_dir_to(h.current.centre, Q, p, q, h.current.startDir, radius);
            h.currentOffset.startRadius = radius;
        }
        out.trimEnd = 1;
        out.end = r.X1[0];
        out.t1 = r.t1[0];
        return;
    }
    if (paths_meet(nc, P, Q)) return;
    out.connect = 1;
    out.jump = std::fabs(Q[p] - P[p]) > 0.01 || std::fabs(Q[q] - P[q]) > 0.01 ? 1 : 0;
}

void nc_comp_trim_handed_out(NcContext& nc, const NcJunction& j)
{
    if (!j.trimEnd) return;
    NcMove& m = nc.move;
    m.end = j.end;
    if (!is_arc(m.motion)) return;
    const size_t p = ax(nc.state.planeAxis1), q = ax(nc.state.planeAxis2);
    m.arcLength *= j.t1;
    m.sweep *= j.t1;
    arc_dir_to(m.centre, m.end, p, q, m.endDir, m.endRadius);
}

void nc_comp_report_interference(NcContext& nc)
{
    const ControllerDef& ctl = nc.ctl;
    if (!ctl.radiusOffsetCheck || nc.nc_checking) return;
    nc.move.offsetInterference = 1;
    nc.state.offsetAlarm = 1;
    // Only LIST and OPEN keep a report; STOP and PENKI alone pause and mark.
    if (ctl.radiusOffsetList != 0 && nc.alarm_report)
        nc.alarm_report->nc_report_offset_interference(nc.move.radiusOffset, nc.nc_line_count, nc.nc_line);
}

// ---- The generator's branches ----

void nc_comp_start_up(NcContext& nc)
{
    MoveHistory& h = nc.pending.history;
    h.startUpWaiting = 0;
    h.endAfterCancel = 0;
    h.localShiftPending = 0;
    // Without motion in the plane the block has no offset direction: it goes out as programmed.
    if (!moves_in_plane(nc, nc.move)) {
        h.startUpWaiting = 1;
        return;
    }
    start_up_move(nc);
}

void nc_comp_next_move(NcContext& nc)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    MoveHistory& h = nc.pending.history;

    if (s.compPhase == 2) {
        cancel_second_step(nc);
        return;
    }
    if (h.startUpWaiting) {
        waiting_block(nc);
        return;
    }

    // 1. The interpreter goes on from the programmed position, not from the offset one.
    local_shift_change_over(nc);
    nc_restore_move_a(nc);
    if (interpret_held(nc, true)) return;

    // 2. Blocks without motion in the plane: their tool-axis moves are held, and the next line
    // is read, until a block moves in the plane. A block that shifts the local system ends the
    // held move first; under ONLY G40 RESET a later block without motion in the plane cancels.
    for (bool first = true;; first = false) {
        if (nc.nc_end_state > 0) {
            nc_comp_program_end(nc);
            return;
        }
        if (s.localShift) {
            local_shift_junction(nc);
            return;
        }
        if (moves_in_plane(nc, m)) break;
        hold_tool_axis_move(nc);
        if (!first && s.compPhase == 2 && nc.ctl.onlyG40 == 2) {
            cancel_first_step(nc);
            return;
        }
        const Read r = read_on(nc);
        if (r == Read::End) {
            nc_comp_program_end(nc);
            return;
        }
        if (r == Read::Failed) return;
        if (interpret_held(nc, true)) return;
    }

    // 3. The previous records now hold the move to hand out, the current ones the move just read.
    nc_apply_offsets(nc, s.compPhase == 2 ? kOffsetCancel : kOffsetNormal);
    nc_push_move_history(nc);

    // 4. The new block cancels: no corner at this junction.
    if (s.compPhase == 2) {
        nc_restore_move_b(nc);
        handed_out(nc);
        return;
    }

    // 5, 6. The corner.
    junction(nc);
}

void nc_comp_program_end(NcContext& nc)
{
    NcState& s = nc.state;
    MoveHistory& h = nc.pending.history;
    s.incremental = 0;
    if (h.startUpWaiting || (s.compPhase != 1 && s.compPhase != 2)) {
        h.startUpWaiting = 0;
        return;
    }
    // A G40 waits for the move that ends the offset: the block read last is that move.
    if (s.compPhase == 2 && nc.ctl.onlyG40 == 1) {
        cancel_first_step(nc);
        h.endAfterCancel = 1;
        nc.nc_end_state = 0;
        return;
    }
    local_shift_change_over(nc);
    nc_restore_move_a_partial(nc);
    handed_out(nc);
    s.compPhase = 0;
    nc.nc_end_state = 1;
    nc_comp_end_warning(nc);
}

void nc_comp_change_over(NcContext& nc)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    MoveHistory& h = nc.pending.history;
    if (!h.frameChangePending) return;
    nc_comp_frame_take_over(nc);
    // A block that moves in the plane starts compensation again at once.
    if (h.startUpWaiting && s.compPhase == 1 && moves_in_plane(nc, m)) {
        h.startUpWaiting = 0;
        start_up_move(nc);
    }
}

int32_t nc_comp_moves_pending(const NcContext& nc)
{
    return nc.state.compPhase == 2 || nc.pending.history.frameChangePending ? 1 : 0;
}

// ---- Shared with the read-ahead form ----

int32_t nc_comp_moves_in_plane(const NcContext& nc, const NcMove& m)
{
    if (is_arc(m.motion)) return m.arcLength != 0 ? 1 : 0;
    if (m.motion != 0 && m.motion != 1) return 0;
    const size_t p = ax(nc.state.planeAxis1), q = ax(nc.state.planeAxis2);
    return nc_round_to_units(nc, m.end[p] - m.start[p]) != 0 || nc_round_to_units(nc, m.end[q] - m.start[q]) != 0;
}

void nc_comp_hold_tool_axis_move(NcContext& nc)
{
    const NcMove& m = nc.move;
    const size_t t = ax(nc.state.drillAxis);
    if (nc_round_to_units(nc, m.end[t] - m.start[t]) == 0) return;
    nc_hold_axis_move(nc.pending.axisMoves, m.end[t], m.motion, nc_current_line_number(nc));
}

void nc_comp_handed_out(NcContext& nc)
{
    NcMove& m = nc.move;
    m.moves = 1;
    m.queued = 0;
    if (is_arc(m.motion)) nc.state.arcSeen = 1;
}

int32_t nc_comp_frame_changed(const NcContext& nc, const NcCuttingFrame& before)
{
    const int32_t g = nc.state.gCode;
    return g == 68 || g == 92 || !same_frame(capture_frame(nc), before) ? 1 : 0;
}

void nc_comp_keep_frame_block(NcContext& nc, const NcCuttingFrame& before)
{
    NcState& s = nc.state;
    MoveHistory& h = nc.pending.history;
    h.frameAfter = capture_frame(nc);
    h.frameBefore = before;
    h.frameBlock = nc.move;
    h.frameBlockGCode = s.gCode;
    h.frameChangePending = 1;
    apply_frame(nc, before);
}

void nc_comp_frame_take_over(NcContext& nc)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    MoveHistory& h = nc.pending.history;
    h.frameChangePending = 0;
    // The held move has been cut since the block was read: the new frame re-expresses where
    // it ended.
    const NcVec cutEnd = m.cutEnd, toolPosition = s.toolPosition;
    const NcCuttingFrame& before = h.frameBefore;
    const NcCuttingFrame& after = h.frameAfter;
    apply_frame(nc, after);
    m = h.frameBlock;
    for (size_t a = 0; a < 3; ++a) {
        m.cutEnd[a] = cutEnd[a] + after.cutEnd[a] - before.cutEnd[a];
        s.toolPosition[a] = toolPosition[a] + after.toolPosition[a] - before.toolPosition[a];
    }
    s.gCode = h.frameBlockGCode;
    m.queued = 0;
}

void nc_comp_junction(NcContext& nc, NcCornerSegments& out)
{
    out = NcCornerSegments{};
    const MoveHistory& h = nc.pending.history;
    // A move without motion in the plane before (the block of a G52 junction) has no corner:
    // the paths are joined by a straight move, which is no interference.
    if (!record_moves_in_plane(nc, h.previous)) {
        const NcVec P = h.previousOffset.end, Q = h.currentOffset.start;
        nc_restore_move_b(nc);
        handed_out(nc);
        if (!paths_meet(nc, P, Q)) one_point(out, Q, 1);
        return;
    }
    if (nc_comp_corner_outside(nc)) {
        outside_corner(nc, out);
        return;
    }
    NcJunction j;
    nc_comp_inside_junction(nc, j);
    nc_restore_move_b(nc);
    handed_out(nc);
    nc_comp_trim_handed_out(nc, j);
    if (!j.connect) return;
    one_point(out, nc.pending.history.currentOffset.start, 1);
    if (j.jump) nc_comp_report_interference(nc);
}

void nc_comp_start_up_hand_out(NcContext& nc, int32_t mode)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    const MoveHistory& h = nc.pending.history;
    nc_apply_offsets(nc, mode);
    nc_push_move_history(nc);
    nc_restore_move_b(nc);
    const size_t p = ax(s.planeAxis1), q = ax(s.planeAxis2);
    m.end[p] = h.currentOffset.start[p];
    m.end[q] = h.currentOffset.start[q];
    if (is_arc(m.motion)) arc_dir_to(m.centre, m.end, p, q, m.endDir, m.endRadius);
    handed_out(nc);
}

void nc_comp_end_warning(NcContext& nc)
{
    NcWarnings& w = nc.warnings;
    if (w.compensationEnd++ == 0) w.compensationEndLine = nc.pending.history.current.line;
}
