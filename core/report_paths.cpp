// Where a run writes its reports and wait files, fixed at start-up, and the message, once per
// run, when one of them cannot be written.
#include "core/report_paths.h"

#include <algorithm>

#include "core/controller_text.h"
#include "core/lang.h"
#include "platform/paths.h"

namespace {

// Marks the run failed and tells the path once.
void tell_once(ReportErrors* e, const std::string& path, const std::string& text, const std::string& caption)
{
    if (!e) return;
    e->failed = 1;
    if (std::find(e->told.begin(), e->told.end(), path) != e->told.end()) return;
    e->told.push_back(path);
    if (e->warn) e->warn->message_box(text, caption);
}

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

void report_errors_new_run(ReportErrors& e)
{
    e.told.clear();
    e.failed = 0;
}

void report_cannot_create(ReportErrors* e, const std::string& path)
{
    tell_once(e, path, ui_text("書き込み保護されています", "Write protect"), path);
}

void report_write_failed(ReportErrors* e, const std::string& path)
{
    tell_once(e, path, "Write Error: " + path, "Disk Over?");
}
