// alarm.txt, the report of the interferences that cutter compensation finds: created (replacing
// an older one) with its head at the first event of a run, one entry per event, closed at the
// end of the run (msg_close_alarm_report).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/report_paths.h"
#include "nc/nc_compensation.h"

struct AlarmReport : NcAlarmReport {
    FILE* file = nullptr;
    std::string path;               // ReportPaths.alarm: absolute, fixed at start-up
    ReportErrors* errors = nullptr; // where a report that cannot be created or written is told
    int32_t createFailed = 0;       // could not be created in this run: not tried again in it

    // "\nINTERFERENCE IN RADIUS(%.3f) OFFSET\n" with d, then "%d:%s" with the line counter and
    // the line, after the head "<<< ALARM INFORMATION >>>\n--------------" of a new report.
    void nc_report_offset_interference(double d, int32_t line, std::string_view text) override;
};
