// The load-limit logs of tools whose limit only logs: limitp.txt for area limits (kind 11) and
// limitsp.txt for removal-rate limits (kind 12). One log serves a whole run.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/host.h"
#include "core/report_paths.h"
#include "sim/run_end.h"

struct LimitLog {
    FILE* file = nullptr;   // the open log, none when closed
    int32_t lines = 0;      // exceeding-step lines written in this run
    int32_t kind = 0;       // 1 limitp.txt, 2 limitsp.txt
    ReportPaths paths;      // absolute, fixed at start-up
    // Where a log that cannot be created or written is told (none: not told), and whether its
    // creation failed: the run goes on without the log and only the set-up of the next run
    // tries again.
    ReportErrors* errors = nullptr;
    int32_t createFailed = 0;
};

// Opens the log of a tool's limit kind (11 limitp.txt, 12 limitsp.txt), rewritten; any other kind
// does nothing. A log still open is closed first, so no handle is lost. Returns 1 when opened.
// Called by the run set-up; the tool-change and step writers below open the log only while no
// attempt of this run has failed.
int out_open_limit_report(LimitLog& log, int32_t limitKind);

// A tool change to a tool whose limit kind is above 10: opens the log when none is, then writes
// "T%02d\n" (not counted).
void out_limit_log_tool(LimitLog& log, int32_t limitKind, int32_t toolNumber);

// An exceeding step of a logging tool: opens the log when none is, then
// "%d:X%fY%fZ%f:%f(<class>)\n", class V, U, D or A for cut classes 1, 2, 3 and any other.
void out_limit_log_step(LimitLog& log, int32_t limitKind, int32_t lineCount, const double point[3], double value,
                        int32_t cutClass);

// End of run: closes the log (a failed close is told); when lines were written and reports are not kept closed, opens
// limitp.txt (kind 1) or, when the tool current at the end logs rates (kind 12), limitsp.txt.
// The failure of this run is forgotten.
void out_close_limit_log(LimitLog& log, int32_t currentLimitKind, bool batch, bool keepReportsClosed,
                         FileOpener& opener);
