// The state of a run: what it does (RunKind), where it stops by itself (RunMode) and the record
// of the run in progress (RunState), with the run commands of the main window that start and
// resume the normal run.
#pragma once
#include <cstdint>

#include "core/command_ids.h"

// What a run does; also the kernel's drawing mode.
enum RunKind : int32_t {
    kRunNone = 0,
    kRunRealCut = 1,     // stepped and stamped, drawn at every step
    kRunSkipCut = 2,     // drawn once per move
    kRunCutResult = 3,   // drawn only at the end; also the optimising run
    kRunPathPoints = 4,  // path display of the programmed points
    kRunPathTip = 5,     // path display of the tool tip
};

// Where a run stops by itself before a block.
enum RunMode : int32_t {
    kRunModeNone = 0,
    kRunModeM00 = 1,        // at M00
    kRunModeM01 = 2,        // at M00 and M01
    kRunModeSingle = 3,     // before every block
    kRunModeStopLines = 4,  // at the controller's stop strings
};

struct RunState {
    int32_t kind = kRunNone;      // RunKind of the run in progress, 0 none
    int32_t optimise = 0;         // 1 in the optimising run
    int32_t optHeadPending = 0;   // the optimised output still has to write its head
    int32_t overloadStop = 0;     // an overload ended the run
    int32_t loggingRun = 0;       // started by a command-line run request above 4: logs, never pauses
    int32_t stoppedByOperator = 0;  // the escape key ended the run
    int32_t interrupted = 0;      // the escape key, a sync abort, an NC alarm or missing NC input ended it
    int32_t inputMissing = 0;     // the run's NC input could not be opened
    int32_t highSpeed = 0;        // a high-speed run owns the loop (never set by the normal run)
    int32_t watchHit = 0;         // the watched point was cut
    int32_t stopRequest = 0;      // one-shot: stop before the next block
    int32_t displayCounter = 0;   // blocks since the last full redraw of SYNC DISPLAY
};

// The run driver's process-wide values.
struct SimRunState {
    RunState run;
    int32_t RunMode = kRunModeNone;  // starts as the controller's STOP OPTION
    int32_t cut_state = 0;           // 0 rapid or idle, 1 cutting, 2 feeding in air, 4 interference
    int32_t run_shift_held = 0;      // the Shift key was down when the run started
};
