// Where a run writes its reports: interference.txt, interference2.txt, limitp.txt, limitsp.txt,
// alarm.txt and the wait files of the wait M codes. The paths are made absolute once, from the
// current folder at start-up, so that a run writes them where the program started whatever the
// current folder is at the time of writing.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/host.h"
#include "core/textio.h"

struct ReportPaths {
    std::string folder;         // absolute, ending in '/'; empty until filled
    std::string interference;   // interference.txt
    std::string interference2;  // interference2.txt
    std::string limitp;         // limitp.txt
    std::string limitsp;        // limitsp.txt
    std::string alarm;          // alarm.txt
};

// The report paths in `folder`; a relative folder is completed from the current folder now, an
// empty one is the current folder now.
ReportPaths report_paths_in(std::string_view folder);

// The report paths of a program run: the current folder at start-up (AppPaths.currentDir), or
// the current folder now when that was not recorded.
ReportPaths report_paths_at_start(const AppPaths& paths);

// The path of a wait file in the report folder; empty for a name that is not a plain name
// (ctl_wait_file_deletable_name), which no run may create.
std::string report_wait_file_path(const ReportPaths& paths, std::string_view name);

// The failures of a run's report files (the reports above and the required-values file). A
// file that cannot be created, or loses what was written to it, is told once per run through
// `warn` (a box, or a log line in batch mode); `failed` stays set to the end of the run, so that
// an unattended run ends with the exit code of a failed write. The run itself goes on.
struct ReportErrors {
    MessageHost* warn = nullptr;
    std::vector<std::string> told;  // the paths told in this run
    int32_t failed = 0;
};

// A new run: nothing told, nothing failed.
void report_errors_new_run(ReportErrors& e);

// `path` could not be created as a regular file: "Write protect" captioned with the path. A null
// record tells nothing.
void report_cannot_create(ReportErrors* e, const std::string& path);

// A write or the close of `path` failed: "Write Error" with the path, captioned "Disk Over?".
void report_write_failed(ReportErrors* e, const std::string& path);
