// Read-ahead compensation: with a PRE READ count in the controller definition, cutter
// compensation works like a control that buffers blocks. The lines read ahead are kept in the
// line queue, and while the compensated moves go out the queued lines are replayed one per call,
// so that the panel, the stop modes and the external editor follow the block being executed
// rather than the block being read. Corner points go through a two-stage segment list, and the
// tool-axis moves held back during compensation carry their block's line and go out when the
// replay reaches it. The corner rules, the intersection solvers and the interference report are
// those of nc/nc_compensation.h.
//
// NcState.compPhase of this form:
//   0 off -> 1       G41/G42 read without a move in the plane    (its tool-axis moves are held)
//   0, 1 -> 2        the first move in the plane: start-up offsets (nothing goes out yet)
//   2 -> 3           the next move in the plane: the start-up move goes out, the replay starts
//   3 -> 3           each move in the plane: the move before it goes out, with its corner
//   3 -> 4           G40 without a move in the plane, the end of the program, a block that
//                    changes the cutting frame: what is held goes out, nothing is read meanwhile
//   3 -> 5           G40 with a move in the plane: the move before it goes out
//   5 -> 0           the cancel move goes out;  4 -> 0 when everything held is out
//   1, 2 -> 0 or 5   G40 before compensation got going (the start-up ends square, then cancels)
// Invariant: a line is read only when nothing held is due; in phases 4 and 5 none is read.
#pragma once
#include <cstdint>

#include "nc/nc_context.h"

struct NcMoveGenerator;

// One elementary move (or none) into NcContext.move, with the results nc_next_move reports.
// A call may hand out nothing (a line read ahead, a replayed line): nc_prefetch_skip says so.
void nc_next_move_preread(NcContext& nc, const NcMoveGenerator& gen);

// The pending corner points become the active ones, handed out from the first.
void nc_segq_take_over(NcContext& nc);

// Hands out the next active corner point into NcMove: a generated move (queued) from where the
// last move ended, carrying the line of the block after its corner. After the last one the
// active index is -1: the move the points waited for is due.
void nc_segq_next(NcContext& nc);

// 1 when the next move may be asked for without reading a line first: compensation is waiting
// for its first moves (phases 1 and 2), is active but not replaying, or has corner points or a
// held move to hand out; or nothing is left to show but what is held (phases 4 and 5 after the
// replay). 0 outside compensation and while a replayed line waits to be executed.
int32_t nc_prefetch_ready(const NcContext& nc);

// 1 when the move the last call left is to be ignored: it handed nothing out (phase 1 always; in
// phase 2 unless it handed out a held tool-axis move; in phase 3 when it read a tool-axis block
// and held it, or only moved the replay on).
int32_t nc_prefetch_skip(const NcContext& nc);
