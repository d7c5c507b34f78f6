// Cutter-radius compensation (G41 left, G42 right, G40 cancel, G39 corner arc) of the
// next-move generator. The program is handed out one move behind: a move goes out only once
// the next move in the plane has been read, so that the junction of the two offset paths is
// resolved first. Inside corners are joined at the intersection of the offset paths, outside
// corners by extension points or a G39 arc, and what cannot be resolved by a straight
// connecting move, which is reported to alarm.txt when it jumps. The corner rules, the
// intersection solvers and the report are functions of their own, so that the read-ahead form
// of compensation uses the same ones.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "nc/nc_context.h"

// Where the interpreter reports the interferences of compensation: the run writes them to
// alarm.txt. Without one (velmor-inspect, the data check) nothing is written; the move is
// still marked.
struct NcAlarmReport {
    virtual ~NcAlarmReport() = default;
    // One event: the signed offset d, the physical line counter and the current line as read
    // (with its line end). The report is opened, replacing an older one, at a run's first event.
    virtual void nc_report_offset_interference(double d, int32_t line, std::string_view text) = 0;
};

// ---- Junctions ----

// One segment of a junction: a rapid or line (motion 0, 1) or an arc (2 clockwise, 3
// counter-clockwise) along its offset path, with the arc's centre and offset start radius.
struct IsectSegment {
    int32_t motion = 1;
    NcVec start{}, end{}, centre{};
    double radius = 0;
};

// What the intersection solvers found.
struct IsectResult {
    int32_t found = 0;  // intersections found: 0, 1 or 2
    int32_t error = 0;  // 0; -1 outside the segments; -2 no solution (parallel lines, a zero-length
                        // line, concentric or distant circles)
    // Position of each intersection along the first and the second segment, 0 at its start and
    // 1 at its end (for an arc the fraction of its swept angle), and the points with the
    // tool-axis coordinate interpolated on the first and on the second segment.
    std::array<double, 2> t1{}, t2{};
    std::array<NcVec, 2> X1{}, X2{};
};

// The two straight segments A-B and C-D in the plane of the axes p1, p2.
void nc_isect_line_line(const NcVec& A, const NcVec& B, const NcVec& C, const NcVec& D, int32_t p1, int32_t p2,
                        IsectResult& result);
// A line A-B and an arc: X1 and t1 on the line, X2 and t2 on the arc.
void nc_isect_line_arc(const NcVec& A, const NcVec& B, const IsectSegment& arc, int32_t p1, int32_t p2,
                       IsectResult& result);
// Two arcs.
void nc_isect_arc_arc(const IsectSegment& arc1, const IsectSegment& arc2, int32_t p1, int32_t p2, IsectResult& result);
// The solver for the two kinds of segment; t1 and X1 always belong to the first.
void nc_isect_dispatch(const IsectSegment& first, const IsectSegment& second, int32_t p1, int32_t p2,
                       IsectResult& result);

// 1 when the junction of the previous and the current programmed move (the move history) is an
// outside corner for the side of the offset d (NcMove.radiusOffset): the path turns away from
// the tool.
int32_t nc_comp_corner_outside(const NcContext& nc);

// The points that take the tool round an outside corner: at most 90 degrees one point where
// the two offset lines meet, above that one point on each offset line |r| beyond its end (the
// second only when it differs from the first), then the current offset start Q. side 2 turns
// clockwise about the corner C (G41), 3 counter-clockwise; P is the previous offset end.
struct NcCornerPoints {
    int32_t count = 0;
    std::array<NcVec, 3> point{};
};
void nc_comp_corner_points(int32_t side, const NcVec& P, const NcVec& Q, const NcVec& C, double r, int32_t p1,
                           int32_t p2, NcCornerPoints& out);

// How the previous move of the history meets the current one at an inside corner (or where
// the paths cannot be joined otherwise). With one intersection of the two offset paths the
// current move's offset start (and, for an arc, its sweep, length, start direction and radius)
// is moved to it and `trimEnd` tells the previous move's new end (X1 with its t1); otherwise,
// unless the paths meet already, `connect` asks for a straight connecting move to the current
// offset start, and `jump` tells that it jumps more than 0.01 in the plane.
struct NcJunction {
    int32_t trimEnd = 0;
    NcVec end{};
    double t1 = 1;
    int32_t connect = 0, jump = 0;
};
void nc_comp_inside_junction(NcContext& nc, NcJunction& out);

// The previous move as it is handed out after nc_comp_inside_junction: ends at the
// intersection, and an arc keeps the part of its sweep and length before it.
void nc_comp_trim_handed_out(NcContext& nc, const NcJunction& junction);

// An interference of compensation at the current line: with CHECK RADIUS OFFSET on and no data
// check running the move is marked (NcMove.offsetInterference) and the offset alarm set (a run
// under STOP pauses on it); with LIST or OPEN the event is written to the report.
void nc_comp_report_interference(NcContext& nc);

// ---- The generator's branches (nc_next_move) ----

// The block just interpreted switched compensation on (compPhase 1): with a move in the plane
// it is the start-up move, handed out once the next move in the plane has been read, ending
// where that one's offset path starts; without one it goes out as programmed and the first
// move in the plane that follows starts compensation.
void nc_comp_start_up(NcContext& nc);

// compPhase 1 (a line has been read and waits in nc_line) or 2 (a cancel waits; no line was
// read): the next compensated move.
void nc_comp_next_move(NcContext& nc);

// The program ended (its end character at the main level, or the end of its file) while
// compensation held a move: with a G40 waiting under ONLY G40 OFFSET the held move and the
// cancel move go out, otherwise the held move goes out along its offset path, ending square to
// its own end, and the warnings say that the program ended under compensation. Nothing is held
// before the first move in the plane.
void nc_comp_program_end(NcContext& nc);

// After a block changed the cutting frame while a move was held (the held move has gone out):
// the block in its new frame. One that moves in the plane starts compensation again.
void nc_comp_change_over(NcContext& nc);

// 1 while compensation has a move to hand out before the next line is read: a waiting cancel
// or a frame change-over.
int32_t nc_comp_moves_pending(const NcContext& nc);

// ---- Shared with the read-ahead form (nc/nc_preread.h) ----

// 1 when the move moves in the plane: a rapid or line whose plane coordinates change by half an
// NC unit or more, or an arc with length. Curves and other records have no offset of their own.
int32_t nc_comp_moves_in_plane(const NcContext& nc, const NcMove& m);

// Holds the tool-axis move of the block in NcMove (it has no motion in the plane) when it moves
// that axis, with the block's line.
void nc_comp_hold_tool_axis_move(NcContext& nc);

// NcMove is a move of compensation that the run cuts: it moves, it is not a generated point.
void nc_comp_handed_out(NcContext& nc);

// The cutting frame as it stands, and whether the block just read changed it (or is a G68 or
// G92 block, which the run takes apart itself).
NcCuttingFrame nc_comp_capture_frame(const NcContext& nc);
int32_t nc_comp_frame_changed(const NcContext& nc, const NcCuttingFrame& before);
// The block just read waits, with its new frame, until the held moves have gone out in the old
// frame (`before`), which is set again.
void nc_comp_keep_frame_block(NcContext& nc, const NcCuttingFrame& before);
// The waiting block takes its frame over: NcMove := the block, the cutting position
// re-expressed in the new frame.
void nc_comp_frame_take_over(NcContext& nc);

// A G52 block read while a move is held: the block's offsets (mode) go into the history, the
// origin stays the old one while what is held goes out, and the programmed position goes over
// to the new system afterwards (nc_comp_local_shift_change_over).
void nc_comp_local_shift_offsets(NcContext& nc, int32_t mode);
void nc_comp_local_shift_change_over(NcContext& nc);

// What joins the previous move to the current one at a junction: up to three points, lines or a
// G39 arc about `arcCentre`; `corner` when they are the points round an outside corner.
struct NcCornerSegments {
    int32_t count = 0;
    std::array<int32_t, 3> motion{};
    std::array<NcVec, 3> point{};
    NcVec arcCentre{};
    int32_t corner = 0;
};
// The junction of the previous and the current move of the history: NcMove := the previous
// move as it is handed out (ending at the intersection of an inside corner), `out` what
// follows it. A connecting move that jumps is reported (nc_comp_report_interference).
void nc_comp_junction(NcContext& nc, NcCornerSegments& out);

// The look-ahead of the start-up move has been read: its offsets (mode normal, or cancel when
// it is a G40 move) go into the history and the start-up move goes out, ending square to the
// start of the look-ahead's offset path.
void nc_comp_start_up_hand_out(NcContext& nc, int32_t mode);

// The cancel move along its offset path, from where the previous offset move ended to the
// programmed end; compensation is off afterwards.
void nc_comp_cancel_move(NcContext& nc);

// The warning that the program ended under compensation, with the line of the held move.
void nc_comp_end_warning(NcContext& nc);
