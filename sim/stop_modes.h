// Run stop modes: whether a run pauses before a block, by the one-shot stop request and the
// run's RunMode (M00, M00 and M01, single block, the controller's stop strings).
#pragma once
#include <cstdint>
#include <string_view>

#include "nc/nc_context.h"
#include "sim/run_host.h"
#include "sim/run_state.h"

// 1 when the run stops before the block of `line` (an NC line with its line end), else 0. A
// pending stop request stops whatever the mode and is cleared. M00 and M01 count only as M
// words outside comments, and the last M word of the line decides; with a reader plug-in
// there is no NC text, so only single block and the stop request stop. Every comment passed
// while no reader plug-in is active is shown to the NC-comment hook first.
int32_t sim_stop_at_block(SimRunState& sim, const NcContext& nc, RunServices& services, std::string_view line);

// The same for the line the interpreter executes next: with PRE READ and lines waiting in the
// read-ahead queue the queued line at its index, otherwise the current line.
int32_t sim_stop_at_current_line(SimRunState& sim, const NcContext& nc, RunServices& services);
