// Block interpreter: one NC line into changes of the modal state (NcState) and the current move
// (NcMove). The line is walked once from left to right and every word acts at once, so within a
// block a G code affects only the words after it; then the block is finished: a G68 level is
// stacked, the arc geometry is computed, G92, G52 and the OSP G16 act, and the zero-feed check
// runs. A record of the reader plug-in is copied instead of parsed.
#pragma once
#include <cstdint>
#include <string_view>

#include "nc/nc_context.h"

// The highest K or L repeat count a block may give.
constexpr int32_t kNcMaxRepeat = 9999;

// Interprets one line; callers read NcMove, NcState, nc_alarm and nc_end_state afterwards.
// Alarms: 1 an arc's radii differ or its centre is not given, 2 zero feed, 9 a subprogram not
// found, 10 a fifth subprogram level, 11 a call with a repeat count, 12 a subprogram name
// outside the program's folder (the name in nc_alarm_name), 13 a repeat count above
// kNcMaxRepeat, 14 a NURBS curve that cannot be used (its fault in NcContext.nurbs). A line that does not end in "\n" is taken as if it did; text from a NUL byte
// on is not read.
void nc_interpret_block(NcContext& nc, std::string_view line);

// A coordinate word of axis `a` as a block gives it: the sign of a reversed axis turned, an
// incremental value added to the programmed position (not under G92), the programmed position
// updated, then scaled (not under G92) into NcMove.end; the axis counts as given. The NURBS
// reader's coordinates too.
void nc_block_coordinate(NcContext& nc, int32_t a, double value);

// The tool of a name, through the tool table's lookup hook; 0 when there is none.
int32_t nc_find_tool_by_name(const NcContext& nc, std::string_view name);

// How the tool table compares a slot's name with a name from NC text: the same length and the
// same characters without regard to case.
bool nc_tool_name_equal(std::string_view slotName, std::string_view name);
