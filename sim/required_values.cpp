// The required-values file.
#include "sim/required_values.h"

#include <algorithm>

#include "core/lang.h"
#include "core/textio.h"
#include "platform/numtext.h"
#include "platform/paths.h"

// Builds the report of tool dimensions a run would need. sim_open_required_values picks the path,
// opens the file and heads it with the NC path; sim_write_required_values then adds a line per
// tool from the values gathered since the last reset, and sim_close_required_values ends it. The
// same check modes gate opening and writing, and both do nothing for a run kind of 4 or more.
bool sim_required_values_wanted(const CheckModes& checks)
{
    return checks.holder == 1 || checks.fluteLength == 1 || checks.chipWidth == 1;
}

namespace {

// Tests and joins the path_from_stored form, but hands back `path` itself when the start folder is
// empty or the stored form begins with '/'.
std::string from_start(std::string_view startDir, std::string path)
{
    const std::string stored = path_from_stored(path);
    if (startDir.empty() || (!stored.empty() && stored.front() == '/')) return path;
    return txt_path_join(startDir, stored);
}

}  // namespace

std::string sim_required_values_path(const Settings& settings, std::string_view ncPath, std::string_view startDir)
{
    const CheckModes& checks = settings.checks;
    const OutputSettings& out = settings.output;
    if (out.length_naming == 2) {
        // The extension is what follows the last '.' of the file name; either separator ends
        // the search.
        for (size_t i = ncPath.size(); i-- > 0;) {
            // For example, "a.b/part.v2.nc" gives "a.b/part.v2_length.txt", while "a.b/part" stops
            // at the '/' and gives "a.b/part_length.txt".
            const char c = ncPath[i];
            if (c == '.') return from_start(startDir, std::string(ncPath.substr(0, i)) + "_length.txt");
            if (c == '\\' || c == '/') break;
        }
        return from_start(startDir, std::string(ncPath) + "_length.txt");
    }
    const char* name = "length.txt";
    // The order of the tests is the priority: with holder and chipWidth both 1, the holder name is
    // used.
    if (out.length_naming == 0) {
        if (checks.holder == 1) name = ui_text("突出し長.txt", "length.txt");
        else if (checks.fluteLength == 1) name = ui_text("有効刃長.txt", "height.txt");
        else if (checks.chipWidth == 1) name = ui_text("チップ幅.txt", "chip-w.txt");
    }
    return from_start(startDir, txt_path_join(out.length_dir, name));
}

int sim_open_required_values(RequiredValuesFile& file, RequiredValues& values, const Settings& settings,
                             std::string_view ncPath, int32_t runKind, std::string_view startDir)
{
    // Closes before required_path is replaced, so that a failed close is reported under the old
    // file's path.
    sim_close_required_values(file);
    // Having nothing to open counts as success; 0 is kept for a file that could not be opened.
    if (runKind >= 4 || !sim_required_values_wanted(settings.checks)) return 1;
    file.required_path = sim_required_values_path(settings, ncPath, startDir);
    std::string folder;
    // The folder stays empty under naming 2, where the path comes from the NC program and not from
    // length_dir.
    if (settings.output.length_naming != 2 && !settings.output.length_dir.empty())
        folder = from_start(startDir, settings.output.length_dir);
    file.required_file = txt_open_output_file(settings.output.length_append != 0, file.required_path, folder, nullptr);
    values = RequiredValues{};
    if (!file.required_file) {
        report_cannot_create(file.errors, file.required_path);
        return 0;
    }
    // A failed header write is reported, yet the run still gets 1 and the file stays open.
    if (!txt_write_output(file.required_file, std::string(ncPath) + "\n"))
        report_write_failed(file.errors, file.required_path);
    return 1;
}

std::string sim_required_values_line(const RequiredValues& values, const Settings& settings, const RequiredTool& rt,
                                     int32_t stopped, int32_t stopCode)
{
    const CheckModes& checks = settings.checks;
    const CurrentTool& tool = rt.tool;
    const std::string name(rt.displayName);
    std::string line = rt.temporary ? "TMP:" + name : num_format("T%02d:", rt.number) + name;
    const int32_t type = tool.lengthDef.type;

    if (checks.holder == 1) {
        if (tool.holderOn || tool.attachOn) {
            double length = values.length;
            const int32_t rule = settings.define.length_type;
            // With rule 1 and kLength2, a length of 40, value[2] of 30 and neckLength of 15 give
            // max(40, 45) = 45, printed as 46.000 after the added 1.0.
            if (rule == 1 && type == kLength2) length = std::max(length, double(tool.lengthDef.value[2]) + values.neckLength);
            else if (rule == 1 && type == kLength3) length = std::max(length, values.neckLength + tool.neck2Rise);
            else if (rule == 4 && (type == kLength2 || type == kLength3)) length = std::max(length, values.neckLength);
            line += num_format(ui_text(":突出=%8.3f以上", ":Length=%8.3f"), length + 1.0);
        } else {
            line += ui_text(":ARBOR未定義（算出不能） ", ":ARBOR not defined ");
        }
        // Stands outside the holder test, so the neck is printed even when the arbor is reported
        // as not defined.
        if (type >= 2) {
            // A negative taperLength means no usable taper length: NG is printed in place of a
            // number.
            if (values.taperLength < 0)
                line += num_format(ui_text(":首下=%7.3f or Lt= NG", ":Lu=%7.3f or Lt= NG"), values.neckLength + 1.0);
            else
                line += num_format(ui_text(":首下=%7.3f or Lt=%7.3f以上", ":Lu=%7.3f or Lt=%7.3f"), values.neckLength + 1.0,
                                   values.taperLength + 1.0);
        }
    }
    if (checks.fluteLength == 1) line += num_format(ui_text(":刃長=%8.3f以上", ":Height=%8.3f"), values.height + 1.0);
    // Unlike the lengths above, these two values are printed without the added 1.0.
    if (checks.chipWidth == 1) {
        if (tool.kind == kToolVertical) line += num_format(ui_text(":チップ幅=%8.3f以上", ":TipW=%8.3f"), values.tipWidth);
        else if (tool.kind == kToolRadius)
            line += num_format(ui_text(":中心高さ=%8.3f以上", ":CenterH=%8.3f"), values.centerHeight);
        else line += ui_text(":NOT VERTICAL（算出不能）", ":NOT VERTICAL ");
    }
    // The first match wins, so an operator stop hides any code. 7 must come before the last test,
    // which would take it for interference; alarm 16 arrives as 116 and reads as an NC error.
    if (stopped) line += ui_text(" *警告*中断(操作)", " *Warning*STOP(Operation)");
    else if (stopCode == 7) line += ui_text(" *警告*中断(過負荷)", " *Warning*STOP(Over Load)");
    else if (stopCode > 100) line += ui_text(" *警告*中断(NCエラー)", " *Warning*STOP(NC Error)");
    else if (stopCode > 0) line += ui_text(" *警告*中断(干渉など)", " *Warning*STOP(Interference etc)");
    return line;
}

void sim_write_required_values(RequiredValuesFile& file, RequiredValues& values, const Settings& settings,
                               const RequiredTool& tool, int32_t runKind, int32_t stopped, int32_t stopCode)
{
    // sim_run_block sets pending once a move gets past its skips; otherwise this returns with the
    // values untouched.
    if (!sim_required_values_wanted(settings.checks) || runKind >= 4 || values.pending != 1) return;
    if (file.required_file) {
        const std::string line = sim_required_values_line(values, settings, tool, stopped, stopCode) + "\n";
        if (!txt_write_output(file.required_file, line)) report_write_failed(file.errors, file.required_path);
    }
    // Resets even when no file is open or the write failed, so one tool's values never carry over
    // to the next.
    values = RequiredValues{};
}

void sim_close_required_values(RequiredValuesFile& file)
{
    if (!txt_close_output_file(file.required_file)) report_write_failed(file.errors, file.required_path);
}
