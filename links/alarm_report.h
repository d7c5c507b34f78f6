// alarm.txt, the report of the interferences that cutter compensation finds: created (replacing
// an older one) with its head at the first event of a run, one entry per event, closed at the
// end of the run (msg_close_alarm_report).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/host.h"
#include "nc/nc_compensation.h"

struct AlarmReport : NcAlarmReport {
    FILE* file = nullptr;
    std::string path;            // ReportPaths.alarm: absolute, fixed at start-up
    MessageHost* warn = nullptr; // where a failure is told (none: not told)
    int32_t createFailed = 0;    // could not be created in this run: told once, not tried again
    int32_t failed = 0;          // an entry was lost in this run (not created, not written, not closed)

    // "\nINTERFERENCE IN RADIUS(%.3f) OFFSET\n" with d, then "%d:%s" with the line counter and
    // the line, after the head "<<< ALARM INFORMATION >>>\n--------------" of a new report.
    void nc_report_offset_interference(double d, int32_t line, std::string_view text) override;
};

// A new run: the report may be tried again, and nothing has been lost yet.
void out_alarm_report_new_run(AlarmReport& r);

// Before the report is closed: what it holds is written out; a failure is told and counted.
void out_flush_alarm_report(AlarmReport& r);
