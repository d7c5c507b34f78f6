// The high-speed run (commands 32881, skip cut, and 32882, cut and show the result): the normal
// run with the kernel on the main thread only, without required values, reload, workers,
// optimised outputs, load-limit logs or load evaluation, in which a line at one height, any line
// of a ball end mill and an arc without rise are swept in one analytic pass instead of stepped.
//
// The states, as the command gate sees them:
//   Idle    -> Running   32881 or 32882: RunState.highSpeed set, the normal set-up without its
//                        optional parts                                  [sim_run_fast]
//   Running -> Paused    as the normal run; highSpeed stays set, so the resume command is
//                        32879 + kind, the run's own command             [sim_pause_exit]
//   Paused  -> Running   that command again, without the set-up          [sim_run_fast]
//   Running or Paused -> Idle   the end of run with the high-speed stop codes, then the flags
//                        cleared and the tool's clearances derived again [sim_fast_run_ended]
#pragma once
#include <cstdint>

#include "sim/run_driver.h"

// 1 for the two commands of the high-speed run.
bool sim_run_is_fast(uint32_t command);

// How the high-speed run takes a cutting move.
enum FastMoveWay : int32_t {
    kFastSwept = 0,    // one pass of the planar sweep (stepped after all when the sweep declines)
    kFastStepped = 1,  // stepped and stamped
};

// Swept or stepped, for the current cutting-side move: a line or rapid that is not a single-step
// move when its start and end have one height or the tool is a ball end mill; an arc when its
// plane normal is the tool axis or the tool is a ball end mill, and its start and end have one
// coordinate along the normal. The radius mill and the scribing tool, whose stamps are their own,
// and an arc in a plane turned out of its own by a rotation are stepped.
int32_t sim_fast_move_way(const RunDriver& d);

// The step count of the high-speed run: trunc(L / movePitch + 0.99), at least 1; 1 for a
// single-step move.
int32_t sim_fast_step_count(double length, double movePitch, int32_t singleStep);

// Runs the high-speed run for `command` to its end or to a stop before a block, or resumes it
// when it is the paused one. A paused normal run is not this command's: it is left as it is.
// Returns a RunNormalResult.
int32_t sim_run_fast(RunDriver& d, uint32_t command);

// Cuts the current move of a high-speed run, swept or stepped. Returns a StepResult.
int32_t sim_step_fast(RunDriver& d);

// After the end of a high-speed run: the run kind, the operator's stop and the high-speed flag
// cleared and the tool's clearances derived again for the runs that follow.
void sim_fast_run_ended(RunContext& c);
