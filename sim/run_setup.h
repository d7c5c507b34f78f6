// The normal run's set-up and the head of its block loop. The set-up runs once per run, from
// the run command to the first block: the checks, the RunState, and in a fixed order the kernel
// parameters, logging, undo copy, required-values file, program reload and interpreter reset,
// workers, outputs and NC input. A paused run re-enters through the same command and skips the
// set-up. The head runs before every block: escape key, intermediate picture, periodic redraw.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/alarms.h"
#include "core/command_line.h"
#include "core/current_tool.h"
#include "core/definition_host.h"
#include "core/display.h"
#include "core/machine.h"
#include "core/settings.h"
#include "core/textio.h"
#include "nc/nc_context.h"
#include "sim/run_host.h"
#include "sim/run_state.h"
#include "work/work_grid.h"

// The state blocks and interfaces a run works with.
struct RunContext {
    SimRunState& sim;
    NcContext& nc;
    WorkGrid& grid;
    const Settings& settings;
    CommandLine& cl;                 // run_request is cleared by the set-up
    CurrentTool& tool;
    const MachineDef& machine;
    DefinitionHost& definitions;
    const int32_t& current_tool;     // number of the tool in the spindle
    LogState& log;
    MessageNotifier& notifier;       // the boxes of the main window
    DisplayHost& display;
    RunHost& host;
    RunServices& services;
};

enum RunSetupResult : int32_t {
    kRunSetupNone = 0,  // no run: no work, not a run command, or the optimising dialog cancelled
    kRunSetupLoop = 1,  // enter the block loop (a resumed run continues with its held block)
    kRunSetupEnd = 2,   // go to the end of the run at once: the program has ended already, or its
                        // input could not be opened (reported, RunState.interrupted set)
};

enum BlockHeadResult : int32_t {
    kBlockHeadNext = 0,    // go on with the stop key, the pause checks and the next move
    kBlockHeadResume = 1,  // a resumed run: go on with the held block
    kBlockHeadSync = 2,    // a path display: go on with the instance-synchronisation step
    kBlockHeadEnd = 3,     // the escape key ended the run: go to the end of the run
};

// True while a run is paused at a held block: its set-up is not repeated.
bool sim_run_paused(const RunContext& c);

// The set-up of a run for the commands kCmdRealCut to kCmdPathTip, kCmdOptimise and the
// high-speed kCmdFastSkipCut and kCmdFastCutResult (which open no required-values file, reload no
// program, start no workers, open no load-limit log and keep the overload flag); with a run
// paused, only the steps common to both (the kernel parameters, the editor line, the window's
// focus and drawing context). Returns a RunSetupResult.
int32_t sim_run_setup(RunContext& c, uint32_t command);

// The head of the block loop, before every block. Returns a BlockHeadResult.
int32_t sim_block_head(RunContext& c, uint32_t command);
