#include "core/report_paths.h"

#include "core/controller_text.h"
#include "platform/paths.h"

namespace {

std::string as_folder(std::string_view folder)
{
    std::string dir = folder.empty() ? path_current_dir() : path_absolute(folder);
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

}  // namespace

ReportPaths report_paths_in(std::string_view folder)
{
    ReportPaths p;
    p.folder = as_folder(folder);
    p.interference = p.folder + "interference.txt";
    p.interference2 = p.folder + "interference2.txt";
    p.limitp = p.folder + "limitp.txt";
    p.limitsp = p.folder + "limitsp.txt";
    p.alarm = p.folder + "alarm.txt";
    return p;
}

ReportPaths report_paths_at_start(const AppPaths& paths) { return report_paths_in(paths.currentDir); }

std::string report_wait_file_path(const ReportPaths& paths, std::string_view name)
{
    if (!ctl_wait_file_deletable_name(name)) return {};
    return paths.folder + std::string(name);
}
