// The normal run: the set-up, then one elementary move per block-loop pass, each drawn as a
// path (path displays) or stepped and stamped into the work (cutting runs), with the tool
// changes by the machine's ATC type between moves.
#pragma once
#include <cstdint>

#include "sim/run_step.h"

enum RunNormalResult : int32_t {
    kRunNormalNone = 0,   // no run: the set-up did not start one
    kRunNormalEnded = 1,  // the program ended or a stop ended the run: the end of run is due
    kRunNormalPaused = 2, // a stop before a block holds the run; the same command resumes it
};

enum BlockResult : int32_t {
    kBlockNext = 0,  // on with the next block
    kBlockEnd = 1,   // the end of the run is due
};

// Runs the normal run for `command` to its end or to a stop before a block. Returns a
// RunNormalResult.
int32_t sim_run_normal(RunDriver& d, uint32_t command);

// The part of a block after the move has been made: alarm, skips, tool change, G92 and G68
// blocks, the held length shift, the cutting side, the zero-length rules, then the path or the
// steps. Returns a BlockResult.
int32_t sim_run_block(RunDriver& d);

// The tool change of a run: the previous tool's required values, the sounds, the tool selected
// twice (outline and pen, then with the clearance for the grid pitch) and the tool window.
void sim_change_tool(RunDriver& d, int32_t tool);
