// Where a run writes its reports: interference.txt, interference2.txt, limitp.txt, limitsp.txt,
// alarm.txt and the wait files of the wait M codes. The paths are made absolute once, from the
// current folder at start-up, so that a run writes them where the program started whatever the
// current folder is at the time of writing.
#pragma once
#include <string>
#include <string_view>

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
