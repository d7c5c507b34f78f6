// Next-move generator: the one entry through which the run drivers and the data check take an
// NC program apart, one elementary move per call. Between two calls it holds what one block
// expands into (rapid split points, tool-axis moves held back by cutter compensation, canned-
// cycle and compensation points, the second step of a reference return) and hands those out
// one per call before it reads the next line. After each call the caller builds the
// cutting-side copy of the move with nc_move_to_cutting_side.
#pragma once
#include <cstdint>
#include <functional>

#include "core/machine.h"
#include "nc/nc_context.h"
#include "nc/nc_rapid.h"

// What the generator needs beyond the interpreter's state: how the machine moves in rapid.
struct NcMoveGenerator {
    NcRapidSetup rapid;
};

// The rapid-move set-up of a machine definition: its rapid rates and accelerations per axis,
// the move pitch (PITCH(MOVE); one of 0 or less, or not a number, counts as 1.0) and the work
// model's question for an unknown rapid path (may be empty).
NcRapidSetup nc_rapid_setup(const MachineDef& machine, double movePitch, NcCellAboveZ cellAboveZ = {});

// One elementary move (or none) into NcContext.move; with a PRE READ count the read-ahead form
// (nc/nc_preread.h) takes the call. Afterwards the caller reads nc_end_state
// (stop at 2), nc_alarm (message 100 + code), nc_skip_move (a start-character line: no move),
// NcMove.moves (a rapid or linear move whose flag is 0 is not cut), NcState.toolRequest and
// nc.pending.refReturnStep (1: the second step of a reference return comes with the next call,
// which reads no line). Hand-out order: rapid split points, held tool-axis moves, canned-cycle
// and compensation points, the second step of a reference return, then the next line: a start
// character, a compensated block, or a block interpreted with its rapid split, compensation
// start-up, reference return or canned cycle.
void nc_next_move(NcContext& nc, const NcMoveGenerator& gen);

// The cutting-side copy of the current move: cutStart from the previous cutEnd, cutEnd (and for
// an arc cutCentre) from the programmed end with the tool-length offset on the tool axis, then
// the G68 rotation and the G51.1 mirror (which turns a G2 into a G3 and the compensation side
// round when exactly one plane axis is mirrored). The G69 block instead re-synchronises the
// programmed position with the cutting side and moves nothing there. Called after every
// nc_next_move that did not report a start-character line.
void nc_move_to_cutting_side(NcContext& nc);

// Appends a held tool-axis move (its tool-axis coordinate, motion and physical line) to the
// queue that nc_next_move hands out next.
void nc_hold_axis_move(AxisMoveQueue& queue, double value, int32_t motion, int32_t lineNumber);

// The compensation look-ahead history (nc.pending.history).
// previous := current, current := the move in NcMove (its line the physical line, or the
// subprogram's line when nested; its feed the fresh offset record's), and the offset
// generations move on the same way. The rotation vectors go along only while a rotation is set.
void nc_push_move_history(NcContext& nc);
// The move in NcMove becomes the previous generation (programmed data and offset path).
void nc_save_move_b(NcContext& nc);
// NcMove := the previous move along its offset path.
void nc_restore_move_b(NcContext& nc);
// NcMove := the current move as programmed, every field.
void nc_restore_move_a(NcContext& nc);
// NcMove := the current move along its offset path.
void nc_restore_move_a_partial(NcContext& nc);

// The line number of the line just read: the physical line of the main program, or the line
// inside the subprogram when one is running.
int32_t nc_current_line_number(const NcContext& nc);

// 1 when `line` is a start-character line under the controller's start character: its first
// character, or its second after a blank, is that character (never for a blank one, nor while
// a reader plug-in delivers the program).
int32_t nc_is_start_line(const NcContext& nc, std::string_view line);

// ---- The steps the read-ahead form shares (nc/nc_preread.h) ----

// What every call clears first: the words of the block before, the sweep and length of its move.
void nc_next_move_begin_call(NcContext& nc);
// Hands out the next point of the rapid split.
void nc_hand_out_split_point(NcContext& nc);
// Hands out the next canned-cycle or compensation point; 0 (and the list emptied) when its
// index and count disagree.
int32_t nc_hand_out_pending_point(NcContext& nc);
// The second step of a reference return: to the reference point or home (G28, G30), or to the
// G29 point.
void nc_reference_return_second_step(NcContext& nc);
// A rapid block outside compensation takes the machine's rapid path; its first point goes out.
void nc_split_block_rapid(NcContext& nc, const NcMoveGenerator& gen);
// After a block outside compensation: a reference return goes to its intermediate point, or the
// canned cycle of the block is expanded and its first point goes out.
void nc_block_return_or_cycle(NcContext& nc, const NcMoveGenerator& gen);
// Centre, directions, radii, sweep and length of a generated arc from its centre, start, end and
// sense; a zero angle is a full turn.
void nc_rebuild_arc(NcContext& nc, const NcVec& centre);
