// Read-ahead compensation: the generator, the corner segment list and the tests the run asks.
#include "nc/nc_preread.h"

#include <algorithm>

#include "nc/nc_block.h"
#include "nc/nc_compensation.h"
#include "nc/nc_input.h"
#include "nc/nc_next_move.h"
#include "nc/nc_rapid.h"
#include "nc/nc_words.h"

namespace {

size_t ax(int32_t a) { return size_t(a >= 0 && a <= 2 ? a : 0); }

bool is_arc(int32_t motion) { return motion == 2 || motion == 3; }

NcPrereadState& pre(NcContext& nc) { return nc.pending.preread; }

// The move in NcMove goes out with this call.
void out(NcContext& nc)
{
    NcPrereadState& st = nc.pending.preread;
    st.handedOut = 1;
    st.stale = 1;
}

// A read the replay answered holds no line: a step that hands a move out without reading lets
// the held flag go, so that the run does not take itself for paused.
void release_replay_answer(NcContext& nc)
{
    if (nc.nc_held_line && nc.line_queue.answered) nc.nc_held_line = 0;
}

void interpret_block(NcContext& nc)
{
    nc_interpret_block(nc, nc.nc_line);
    nc.move.line = nc_current_line_number(nc);
    nc.pending.preread.stale = 0;
}

// The block just read (a G40 without a move in the plane) leaves the cancel to a later block: the
// next that moves in the plane (1), or the next at all (2).
void owe_cancel(NcContext& nc, int32_t owed)
{
    NcPrereadState& st = pre(nc);
    st.cancelOwed = owed;
    st.programmedEnd = nc.move.end;
    st.programmedMotion = nc.move.motion;
}

// The cancel a G40 without a move in the plane left, along the offset path of the block in
// NcMove: from where the held move ended to the programmed end.
void cancel_owed_move(NcContext& nc)
{
    pre(nc).cancelOwed = 0;
    nc_apply_offsets(nc, kOffsetCancel);
    nc_push_move_history(nc);
    nc_comp_cancel_move(nc);
    out(nc);
}

// The programmed position goes over to the new local system after a G52 junction; the point
// where the last move ended goes with it.
void local_change_over(NcContext& nc)
{
    MoveHistory& h = nc.pending.history;
    if (!h.localShiftPending) return;
    NcVec& last = pre(nc).lastOut;
    for (size_t a = 0; a < 3; ++a) last[a] += h.localShift[a];
    nc_comp_local_shift_change_over(nc);
}

// The replay restarts at the line after the one whose move went out, and the line just read
// joins the queue.
void tail(NcContext& nc)
{
    LineQueue& q = nc.line_queue;
    nc_lineq_push(nc);
    q.index = q.count > 1 ? 1 : 0;
    q.replaying = q.count > 1 ? 1 : 0;
}

// The points of the junction just resolved wait for the next one. The first of several points
// round an outside corner waits apart: it goes out as soon as the move before the corner has.
void put_pending(NcContext& nc, const NcCornerSegments& j)
{
    CornerSegmentList& l = pre(nc).segments;
    CornerSegments& p = l.pending;
    p = CornerSegments{};
    // Every point of a corner belongs to the block after it, as without PRE READ.
    p.line = nc.pending.history.current.line;
    p.arcCentre = j.arcCentre;
    size_t from = 0;
    if (j.corner && j.count > 1) {
        l.single.flag = 1;
        l.single.motion = 1;
        l.single.point = j.point[0];
        l.single.line = p.line;
        from = 1;
    }
    for (size_t i = from; i < size_t(j.count) && i < j.point.size(); ++i) {
        p.point[size_t(p.count)] = j.point[i];
        p.motion[size_t(p.count)] = j.motion[i];
        ++p.count;
    }
}

// The move in NcMove (the one the junction hands out) goes out now, unless corner points of the
// junction before are still to go: then it is kept back and the first of them goes out.
void hand_out_or_segment(NcContext& nc)
{
    if (pre(nc).segments.active.count > 0) {
        nc_save_move_b(nc);
        nc_segq_next(nc);
        return;
    }
    out(nc);
}

// A held tool-axis move goes out in the call whose replayed line is its own; while the replay
// shows another line, the call only moves the replay on. Without a replay it goes out at once.
void hand_out_held_axis_move(NcContext& nc)
{
    AxisMoveQueue& axis = nc.pending.axisMoves;
    const LineQueue& q = nc.line_queue;
    NcMove& m = nc.move;
    const size_t i = size_t(axis.index);
    if (axis.index < 0 || i >= axis.value.size() || i >= axis.motion.size() || i >= axis.lineNumber.size()) {
        axis.count = axis.index = 0;
        m.moves = 0;
        return;
    }
    const bool shown = !q.replaying || (q.index >= 0 && q.index < q.count && size_t(q.index) < q.line.size() &&
                                        q.line[size_t(q.index)] == axis.lineNumber[i]);
    if (shown) {
        const NcVec& from = pre(nc).lastOut;
        m.motion = axis.motion[i];
        m.line = axis.lineNumber[i];
        m.queued = 1;
        m.moves = 1;
        m.start = from;
        m.end = from;
        m.end[ax(nc.state.drillAxis)] = axis.value[i];
        axis.index += 1;
        out(nc);
    } else {
        m.queued = 0;
        m.moves = 0;
    }
    nc_queue_advance(nc);
}

// Steps 3 to 6: what waits to go out before anything is read. The held tool-axis moves go out
// before the first point of an outside corner, so that the corner is cut at their depth (a
// plunge is not turned into a ramp round the corner). False when nothing waits.
bool hand_out_waiting(NcContext& nc)
{
    NcPrereadState& st = pre(nc);
    CornerSegmentList& l = st.segments;
    NcState& s = nc.state;
    NcMove& m = nc.move;
    const AxisMoveQueue& axis = nc.pending.axisMoves;

    // 3. Corner points of the junction before.
    if (l.active.count > 0 && l.index >= 0) {
        release_replay_answer(nc);
        nc_segq_next(nc);
        return true;
    }
    // 4. They are out: the move they waited for (when leaving, the held move along its offset
    // path, ending square to its own end).
    if (l.index == -1) {
        release_replay_answer(nc);
        l.index = 0;
        if (s.compPhase == 4) {
            local_change_over(nc);
            nc_restore_move_a_partial(nc);
        } else {
            nc_restore_move_b(nc);
        }
        nc_comp_handed_out(nc);
        out(nc);
        return true;
    }
    // 6. Tool-axis moves held since the move before, once a block after them moved on.
    if (st.released && axis.index < axis.count) {
        release_replay_answer(nc);
        hand_out_held_axis_move(nc);
        return true;
    }
    // 5. The first point of an outside corner.
    if (l.single.flag) {
        release_replay_answer(nc);
        l.single.flag = 0;
        m.motion = l.single.motion;
        m.line = l.single.line;
        m.queued = 1;
        m.moves = 1;
        m.feed = s.modalFeed;
        m.start = st.lastOut;
        m.end = l.single.point;
        out(nc);
        return true;
    }
    return false;
}

void start_compensation(NcContext& nc);

// Step 16: everything held has gone out. Compensation is off; a block that changed the cutting
// frame goes out now in its new frame, and unless it cancelled, compensation starts again: with
// this block when it moves in the plane, else with the next block.
void finish_leaving(NcContext& nc)
{
    NcState& s = nc.state;
    NcPrereadState& st = pre(nc);
    release_replay_answer(nc);
    nc_lineq_clear(nc.line_queue);
    st.released = 0;
    st.segments = CornerSegmentList{};
    s.compPhase = 0;
    if (!nc.pending.history.frameChangePending) {
        nc.move.moves = 0;
        return;
    }
    nc_comp_frame_take_over(nc);
    const bool restart = s.compSide != 0;
    if (restart && nc_comp_moves_in_plane(nc, nc.move)) {
        s.compPhase = 1;
        start_compensation(nc);
        return;
    }
    st.restart = restart ? 1 : 0;
    out(nc);
}

// Compensation leaves (phase 4): the pending corner points, the held compensated move (when
// there is one) and the held tool-axis moves go out one per call, the first of them now.
void leave(NcContext& nc, bool heldMove)
{
    NcPrereadState& st = pre(nc);
    CornerSegmentList& l = st.segments;
    nc.state.compPhase = 4;
    st.released = 1;
    if (l.pending.count > 0) nc_segq_take_over(nc);
    else if (heldMove) l.index = -1;
    if (!hand_out_waiting(nc)) finish_leaving(nc);
}

// The block in NcMove switched compensation on (phase 1): with a move in the plane its start-up
// offsets are taken (phase 2), otherwise its tool-axis move is held.
void start_compensation(NcContext& nc)
{
    NcPrereadState& st = pre(nc);
    if (nc_comp_moves_in_plane(nc, nc.move)) {
        nc.state.compPhase = 2;
        nc_apply_offsets(nc, kOffsetStartUp);
        nc_push_move_history(nc);
        st.released = 1;
    } else {
        nc_comp_hold_tool_axis_move(nc);
        st.released = 0;
    }
    nc_lineq_push(nc);
}

// The program ended (its file, or its end character at the main level). What compensation
// holds goes out, with the warning that it ended under compensation; the end state is 1 while
// anything is still to go.
void program_end(NcContext& nc)
{
    NcState& s = nc.state;
    s.incremental = 0;
    const int32_t phase = s.compPhase;
    NcPrereadState& st = pre(nc);
    if (phase < 1 || phase > 3) {
        nc.nc_end_state = s.pendingPoints != 0 || nc.line_queue.count > 0 ? 1 : 2;
        if (!st.cancelOwed) return;
        // A G40 without a move in the plane before the end: under ONLY G40 OFFSET the cancel
        // goes to the programmed end; otherwise the program ended offset, and says so.
        if (nc.ctl.onlyG40 != 1) {
            st.cancelOwed = 0;
            nc_comp_end_warning(nc);
            return;
        }
        NcMove& m = nc.move;
        const size_t p = ax(s.planeAxis1), q = ax(s.planeAxis2);
        m.end[p] = st.programmedEnd[p];
        m.end[q] = st.programmedEnd[q];
        m.start = m.end;
        m.motion = st.programmedMotion;
        cancel_owed_move(nc);
        nc.nc_end_state = 1;
        return;
    }
    nc.nc_end_state = 1;
    if (phase >= 2) nc_comp_end_warning(nc);
    leave(nc, phase >= 2);
    if (!pre(nc).handedOut) nc.nc_end_state = 2;
}

// A block read while a cancel is owed. It goes on from the programmed position: the block that
// cancels (ONLY G40 OFFSET: the first that moves in the plane; RESET: the first) goes along its
// cancel offset from where the held move ended; one before it moves from where the tool stands.
// True when the block was the cancel.
bool owed_block(NcContext& nc)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    NcPrereadState& st = pre(nc);
    const size_t p = ax(s.planeAxis1), q = ax(s.planeAxis2);
    const NcVec tool = m.end;
    m.end[p] = st.programmedEnd[p];
    m.end[q] = st.programmedEnd[q];
    m.motion = st.programmedMotion;
    const NcCuttingFrame before = nc_comp_capture_frame(nc);
    interpret_block(nc);
    st.programmedMotion = m.motion;
    // A block in a new frame goes to its programmed position, as after any frame change.
    if (nc_comp_frame_changed(nc, before)) {
        st.cancelOwed = 0;
        return false;
    }
    const bool inPlane = nc_comp_moves_in_plane(nc, m) != 0;
    if (s.compPhase != 0 || st.cancelOwed == 2 || inPlane) {
        s.compPhase = 0;
        const size_t t = ax(s.drillAxis);
        if (inPlane || nc_round_to_units(nc, m.end[t] - m.start[t]) == 0) {
            cancel_owed_move(nc);
            return true;
        }
        // A block without a move in the plane cancels with its tool-axis move first, from where
        // the tool stands; the cancel move follows (phase 5).
        st.cancelOwed = 0;
        nc_apply_offsets(nc, kOffsetCancel);
        nc_push_move_history(nc);
        const double depth = m.end[t];
        m.start = m.end = tool;
        m.end[t] = depth;
        m.moves = 1;
        m.queued = 0;
        s.compPhase = 5;
        out(nc);
        return true;
    }
    m.start[p] = m.end[p] = tool[p];
    m.start[q] = m.end[q] = tool[q];
    return false;
}

// Step 12: a block outside compensation, or the one that switches it on.
void phase0_block(NcContext& nc, const NcMoveGenerator& gen)
{
    NcState& s = nc.state;
    NcPrereadState& st = pre(nc);
    if (st.cancelOwed) {
        if (owed_block(nc)) return;
    } else {
        interpret_block(nc);
    }
    if (st.restart) {
        st.restart = 0;
        if (s.compSide != 0 && s.compPhase == 0) s.compPhase = 1;
    }
    if (s.compPhase != 0) {
        start_compensation(nc);
        return;
    }
    // G28, G30 and G29 go by their intermediate point, and canned cycles expand, as without
    // PRE READ.
    nc_split_block_rapid(nc, gen);
    nc_block_return_or_cycle(nc, gen);
    out(nc);
}

// Step 13: G41/G42 has been read, no move in the plane yet.
void phase1_block(NcContext& nc)
{
    NcState& s = nc.state;
    const NcCuttingFrame before = nc_comp_capture_frame(nc);
    interpret_block(nc);
    // A G40 before any move in the plane, or a block that changes the cutting frame: the held
    // tool-axis moves go out (in the frame they were read in), then the block as programmed.
    if (s.compPhase == 0 || nc_comp_frame_changed(nc, before)) {
        nc_comp_keep_frame_block(nc, before);
        leave(nc, false);
        return;
    }
    start_compensation(nc);
}

// Step 14: the start-up offsets are taken; the next move in the plane is the look-ahead.
void phase2_block(NcContext& nc)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    NcPrereadState& st = pre(nc);
    // Held tool-axis moves that went out since the start-up block: the interpreter goes on from
    // the start-up block's programmed position.
    if (st.stale) nc_restore_move_a(nc);
    const NcCuttingFrame before = nc_comp_capture_frame(nc);
    interpret_block(nc);
    const bool inPlane = nc_comp_moves_in_plane(nc, m) != 0;
    if (s.compPhase == 0 && inPlane) {
        // G40 with the look-ahead: the start-up move ends square to its own end, where the
        // cancel move starts.
        st.released = 1;
        nc_comp_start_up_hand_out(nc, kOffsetCancel);
        out(nc);
        s.compPhase = 5;
        st.lastBlock = 1;
        tail(nc);
        return;
    }
    if (s.compPhase == 0 || nc_comp_frame_changed(nc, before)) {
        // A G40 alone, or a new frame: the start-up move goes out along its offset path.
        if (s.compPhase == 0) {
            nc_comp_hold_tool_axis_move(nc);
            owe_cancel(nc, 1);
        } else {
            nc_comp_keep_frame_block(nc, before);
        }
        leave(nc, true);
        tail(nc);
        return;
    }
    if (!inPlane) {
        if (m.motion == 0 || m.motion == 1 || is_arc(m.motion)) {
            nc_comp_hold_tool_axis_move(nc);
            st.released = 0;
        }
        nc_lineq_push(nc);
        return;
    }
    st.released = 1;
    nc_comp_start_up_hand_out(nc, kOffsetNormal);
    out(nc);
    s.compPhase = 3;
    st.lastBlock = 1;
    // The editor is shown the start-up move's block (the first queued line, unless tool-axis
    // blocks came before it).
    const bool follows = nc.run_kind > 0 && nc.host.editor_connected();
    if (follows) nc.host.follow_line(m.line);
    tail(nc);
}

// A G52 block while a move is held: the held move goes out in the old system, without a corner;
// the programmed position goes over to the new system when the next line is read.
void local_shift_block(NcContext& nc)
{
    NcState& s = nc.state;
    NcPrereadState& st = pre(nc);
    const bool cancel = s.compPhase == 4;
    nc_comp_local_shift_offsets(nc, cancel ? kOffsetCancel : kOffsetNormal);
    st.lastBlock = 1;
    st.released = 1;
    if (st.segments.pending.count > 0) nc_segq_take_over(nc);
    nc_restore_move_b(nc);
    nc_comp_handed_out(nc);
    hand_out_or_segment(nc);
    if (cancel) s.compPhase = 5;
}

// 15.6 The block read is the cancel move: the move before it goes out first (after the pending
// corner points), without a corner at this junction.
void cancel_with_block(NcContext& nc)
{
    NcPrereadState& st = pre(nc);
    st.released = 1;
    st.lastBlock = 1;
    nc_apply_offsets(nc, kOffsetCancel);
    nc_push_move_history(nc);
    if (st.segments.pending.count > 0) nc_segq_take_over(nc);
    nc_restore_move_b(nc);
    nc_comp_handed_out(nc);
    nc.state.compPhase = 5;
    hand_out_or_segment(nc);
    tail(nc);
}

// Step 15: a block read while compensation is active (phase 3; 4 when it is a G40 block).
void phase3_block(NcContext& nc)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    NcPrereadState& st = pre(nc);
    // 15.1 The interpreter goes on from the programmed position, not from the offset path.
    local_change_over(nc);
    if (st.lastBlock) nc_restore_move_a(nc);
    const NcCuttingFrame before = nc_comp_capture_frame(nc);
    interpret_block(nc);

    if (s.localShift) {
        local_shift_block(nc);
        tail(nc);
        return;
    }
    if (nc_comp_frame_changed(nc, before)) {
        nc_comp_keep_frame_block(nc, before);
        leave(nc, true);
        tail(nc);
        return;
    }

    // 15.2 No move in the plane: its tool-axis move is held. A G40 here ends compensation, and
    // leaves the cancel to a later block; under ONLY G40 RESET a G40 read after another block
    // without a move in the plane is the cancel itself.
    if (!nc_comp_moves_in_plane(nc, m)) {
        const bool afterAnother = !st.lastBlock;
        nc_comp_hold_tool_axis_move(nc);
        st.released = 0;
        st.lastBlock = 0;
        if (s.compPhase == 4 && nc.ctl.onlyG40 == 2 && afterAnother) {
            cancel_with_block(nc);
            return;
        }
        if (s.compPhase == 4) {
            owe_cancel(nc, nc.ctl.onlyG40 == 2 ? 2 : 1);
            leave(nc, true);
            tail(nc);
            return;
        }
        nc_lineq_push(nc);
        return;
    }

    // 15.3 to 15.5 The block moves in the plane: the move before it goes out.
    if (s.compPhase == 4) {
        cancel_with_block(nc);
        return;
    }
    st.lastBlock = 1;
    st.released = 1;
    nc_apply_offsets(nc, kOffsetNormal);
    nc_push_move_history(nc);
    if (st.segments.pending.count > 0) nc_segq_take_over(nc);
    // 15.7, 15.8 The corner.
    NcCornerSegments j;
    nc_comp_junction(nc, j);
    put_pending(nc, j);
    hand_out_or_segment(nc);
    // 15.9
    tail(nc);
}

// 9. The next line. Under compensation a subprogram that ends goes on with its parent.
bool read_line(NcContext& nc)
{
    for (int32_t levels = 0; levels < 8; ++levels) {
        if (nc_read_next_line(nc)) return true;
        if (nc.nc_alarm != 0 || nc.nc_end_state > 0 || nc.state.compPhase == 0) return false;
    }
    return false;
}

void preread_call(NcContext& nc, const NcMoveGenerator& gen)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    NcPendingStores& pending = nc.pending;
    NcPrereadState& st = pending.preread;
    AxisMoveQueue& axis = pending.axisMoves;

    // 1. What one call clears; held tool-axis moves that are all out leave the queue.
    nc_next_move_begin_call(nc);
    if (axis.count > 0 && axis.index >= axis.count) axis.count = axis.index = 0;
    st.axisIndexAtCall = axis.index;

    // 2. Rapid split points.
    if (pending.rapidSplit.count > 0) {
        nc_hand_out_split_point(nc);
        out(nc);
        return;
    }

    // 3 to 6. Corner points, the move they waited for, held tool-axis moves.
    if (hand_out_waiting(nc)) return;

    // 7. Canned-cycle points.
    m.queued = 0;
    if (s.pendingPoints > 0 && nc_hand_out_pending_point(nc)) {
        out(nc);
        return;
    }

    // The second step of a reference return.
    m.moves = 0;
    if (pending.refReturnStep == 1) {
        nc_reference_return_second_step(nc);
        out(nc);
        return;
    }

    // 8. The end was seen while moves were still to go; they are out now.
    if (nc.nc_end_state == 1) {
        nc.nc_end_state = 2;
        if (s.compPhase >= 4) {
            nc_lineq_clear(nc.line_queue);
            st.released = 0;
            s.compPhase = 0;
        }
        return;
    }

    // 9. The next line, unless the cancel move is due. In phases 4 and 5 the reader reads
    // none.
    s.g29Given = 0;
    s.refViaGiven = 0;
    if (s.compPhase != 5 && !read_line(nc)) {
        if (nc.nc_end_state > 0 && nc.nc_alarm == 0) program_end(nc);
        return;
    }

    // 10. A replayed line: the replay moves on, and while it lasts nothing is read.
    LineQueue& q = nc.line_queue;
    if (q.replaying && q.index <= q.count - 1) {
        nc_queue_advance(nc);
        if (q.replaying) return;
    }

    // 16, 17. Nothing was read.
    if (s.compPhase == 4) {
        finish_leaving(nc);
        return;
    }
    if (s.compPhase == 5) {
        release_replay_answer(nc);
        nc_comp_cancel_move(nc);
        nc_lineq_clear(q);
        st.released = 0;
        out(nc);
        return;
    }

    // 11. The start character: it starts the program, and a second one ends it.
    const bool startLine = nc_is_start_line(nc, nc.nc_line) != 0;
    if (!nc.nc_start_seen) {
        if (startLine) {
            nc.nc_start_seen = 1;
            nc.nc_skip_move = 1;
        }
        return;
    }
    if (startLine) {
        if (nc.nc_sub_depth > 0) nc.nc_skip_move = 1;
        else program_end(nc);
        return;
    }

    // 12 to 15. The block, by phase.
    switch (s.compPhase) {
    case 0: phase0_block(nc, gen); return;
    case 1: phase1_block(nc); return;
    case 2: phase2_block(nc); return;
    default: phase3_block(nc); return;
    }
}

}  // namespace

void nc_next_move_preread(NcContext& nc, const NcMoveGenerator& gen)
{
    NcPrereadState& st = nc.pending.preread;
    st.handedOut = 0;
    preread_call(nc, gen);
    if (st.handedOut) st.lastOut = nc.move.end;
}

void nc_segq_take_over(NcContext& nc)
{
    CornerSegmentList& l = nc.pending.preread.segments;
    l.active = l.pending;
    l.index = 0;
    l.pending = CornerSegments{};
}

void nc_segq_next(NcContext& nc)
{
    NcPrereadState& st = nc.pending.preread;
    CornerSegmentList& l = st.segments;
    NcMove& m = nc.move;
    const int32_t count = std::clamp<int32_t>(l.active.count, 0, int32_t(l.active.motion.size()));
    if (l.index < 0 || l.index >= count) {
        l.active.count = 0;
        l.index = 0;
        m.moves = 0;
        return;
    }
    const size_t i = size_t(l.index);
    m.motion = l.active.motion[i];
    m.line = l.active.line;
    m.queued = 1;
    m.moves = 1;
    m.feed = nc.state.modalFeed;
    m.start = st.lastOut;
    m.end = l.active.point[i];
    l.index += 1;
    if (is_arc(m.motion)) nc_rebuild_arc(nc, l.active.arcCentre);
    if (l.index >= count) {
        l.active.count = 0;
        l.index = -1;
    }
    st.handedOut = 1;
}

int32_t nc_prefetch_ready(const NcContext& nc)
{
    const int32_t phase = nc.state.compPhase;
    const LineQueue& q = nc.line_queue;
    const CornerSegmentList& l = nc.pending.preread.segments;
    if (phase <= 0) return 0;
    if (phase == 1 || phase == 2) return 1;
    if (phase == 3 && !q.replaying) return 1;
    // Corner points to go, or the move they waited for.
    if ((l.active.count > 0 && l.index >= 0) || l.index == -1) return 1;
    // The first point of an outside corner goes out without a line; no table is read for it.
    if (l.single.flag) return 1;
    // Leaving, after the replay: no block is left to show, only what is held.
    if (phase >= 4 && !q.replaying) return 1;
    return 0;
}

int32_t nc_prefetch_skip(const NcContext& nc)
{
    const NcPrereadState& st = nc.pending.preread;
    const NcMove& m = nc.move;
    const LineQueue& q = nc.line_queue;
    const bool heldOut = nc.pending.axisMoves.index > st.axisIndexAtCall;
    switch (nc.state.compPhase) {
    case 1:
        return 1;
    case 2:
        return heldOut ? 0 : 1;
    case 3:
        if (heldOut) return 0;
        if (!st.lastBlock) return 1;  // a tool-axis block read and held
        if (m.queued) return 0;       // a corner point, also after held tool-axis moves
        if (!m.moves) return 1;       // the replay only moved on
        return q.replaying && q.index > 1 ? 1 : 0;
    default:
        return 0;
    }
}
