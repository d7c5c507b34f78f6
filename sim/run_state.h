// The state of the run in progress that the cutting kernel reads and writes.
#pragma once
#include <cstdint>

// RunKind: 0 no run; 1 real cut (draw every step); 2 skip cut (draw once per move); 3 cut and
// show result (draw only at the end; also the optimising run); 4 path display of the programmed
// points; 5 path display of the tool tip.
struct RunState {
    int32_t kind = 0;               // RunKind
    int32_t optimise = 0;           // 1 in the optimising run
    int32_t optHeadPending = 0;     // the optimised output still has to write its head
    int32_t overloadStop = 0;       // an overload ended the run
    int32_t loggingRun = 0;         // requested from the command line: logs and does not pause
    int32_t stoppedByOperator = 0;  // the escape key ended the run
    int32_t highSpeed = 0;          // 1 during a high-speed run
    int32_t watchHit = 0;           // the watched point was cut
};
