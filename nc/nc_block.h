// Block interpreter: one NC line into changes of the modal state (NcState) and the current move
// (NcMove). The line is walked once from left to right and every word acts at once, so within a
// block a G code affects only the words after it; then the block is finished: a G68 level is
// stacked, the arc geometry is computed, G92, G52 and the OSP G16 act, and the zero-feed check
// runs. A record of the reader plug-in is copied instead of parsed.
#pragma once
#include <string_view>

#include "nc/nc_context.h"

// Interprets one line; callers read NcMove, NcState, nc_alarm (1 an arc's radii differ or
// its centre is not given, 2 zero feed) and nc_end_state afterwards. A line that does not
// end in "\n" is taken as if it did; text from a NUL byte on is not read.
void nc_interpret_block(NcContext& nc, std::string_view line);
