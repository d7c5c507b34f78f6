// velmor-inspect check PROGRAM [--ctl C] [--ttl T] [--mtl M] [--ini I]: runs the data check over
// the program as the report command does and prints what it found, one "key value" line per
// field: both sets of lengths and times, the per-tool rows, the extents, feeds and spindle, the
// used codes as the report lists them, the line count and the alarm. The program starts at the
// CONTROL POINT of the settings (0,0,0 without --ini), where a run starts unless a work's
// definition (NEW CONTROL POINT) or -S moved it.
#include <cstdio>
#include <string>
#include <string_view>

#include "core/lang.h"
#include "links/verify_report.h"
#include "nc/nc_check.h"
#include "nc/nc_input.h"
#include "nc/nc_tools.h"
#include "platform/numtext.h"
#include "tools/inspect.h"
#include "tools/inspect_definitions.h"

namespace {

int usage()
{
    std::fputs("usage: velmor-inspect check PROGRAM [--ctl C] [--ttl T] [--mtl M] [--ini I]\n", stderr);
    return 2;
}

// Without a window: no progress display, no reader plug-in, no alarm report to close.
struct ToolCheckHost : NcCheckHost {
    void progress_open(const std::string&, std::string_view, std::string_view) override {}
    void progress_update() override {}
    void progress_close() override {}
    int plug_read_open() override { return 0; }
    void plug_read_close() override {}
    void close_alarm_report() override {}
};

std::string number(double v) { return num_format("%.6f", v); }
std::string triple(const NcVec& p) { return number(p[0]) + " " + number(p[1]) + " " + number(p[2]); }

void line(std::string_view key, const std::string& value)
{
    std::printf("%.*s %s\n", int(key.size()), key.data(), value.c_str());
}

}  // namespace

int inspect_check(int argc, char** argv)
{
    std::string program, ctlPath, ttlPath, mtlPath, iniPath;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool value = i + 1 < argc;
        if (arg == "--ctl" && value) ctlPath = argv[++i];
        else if (arg == "--ttl" && value) ttlPath = argv[++i];
        else if (arg == "--mtl" && value) mtlPath = argv[++i];
        else if (arg == "--ini" && value) iniPath = argv[++i];
        else if (!arg.starts_with("--") && program.empty()) program = arg;
        else return usage();
    }
    if (program.empty()) return usage();

    ui_set_english(true);
    InspectDefinitions d;
    d.read_settings(iniPath);
    ControllerDef ctl;
    OffsetMemories mem;
    InspectNcHost nc_host(d);
    NcContext nc(ctl, mem, nc_host);
    if (!d.read_nc_files(nc, mem, ctlPath, mtlPath, ttlPath)) return 1;
    nc_take_t_word(nc, d.machine);
    nc.nc_path = program;
    // A run starts at the control point of the settings.
    nc.state.toolPosition = d.settings.define.control_point;

    ToolCheckHost host;
    NcCheckSetup setup(nc, d.machine, d.table, d.tool, d.context(0.0), host);
    setup.rapidThreshold = d.settings.checks.rapidFeedThreshold;
    setup.currentTool = ttlPath.empty() ? 0 : d.table.initial_tool;
    setup.maxMagazine = d.settings.define.max_magazine;
    NcCheckResult r;
    nc.nc_check_mode = 1;
    const int ran = nc_check_program(setup, r);
    nc.nc_check_mode = 0;
    if (!ran) {
        std::fprintf(stderr, "velmor-inspect: %s does not open\n", program.c_str());
        return 1;
    }
    r.usedG = nc.nc_used_g;
    r.usedM = nc.nc_used_m;

    line("rapidLength", number(r.rapidLength));
    line("cutLength", number(r.cutLength));
    line("rapidTime", number(r.rapidTime));
    line("cutTime", number(r.cutTime));
    line("g00Length", number(r.g00Length));
    line("feedLength", number(r.feedLength));
    line("g00Time", number(r.g00Time));
    line("feedTime", number(r.feedTime));
    line("toolIndex", std::to_string(r.toolIndex));
    for (size_t i = 1; i <= size_t(r.toolIndex) && i < r.toolNumber.size(); ++i)
        line("tool", std::to_string(i) + " T" + std::to_string(r.toolNumber[i]) + " cut " + number(r.toolCutLength[i]) +
                         " path " + number(r.toolPathLength[i]) + " time " + number(r.toolTime[i]));
    line("maxAll", triple(r.maxAll));
    line("minAll", triple(r.minAll));
    line("maxCut", triple(r.maxCut));
    line("minCut", triple(r.minCut));
    line("maxFeed", number(r.maxFeed));
    line("minFeed", number(r.minFeed));
    line("maxCutFeed", number(r.maxCutFeed));
    line("maxSpindle", number(r.maxSpindle));
    const struct {
        const char* key;
        int32_t first, last;
        std::span<const uint8_t> flags;
    } codes[] = {{"usedD", 1, 999, r.usedD},
                 {"usedH", 1, 999, r.usedH},
                 {"usedT", 1, d.settings.define.max_magazine, r.toolUseMap},
                 {"usedG", 0, 199, r.usedG},
                 {"usedM", 0, 199, r.usedM}};
    for (const auto& c : codes) {
        std::string list;
        out_report_code_list(list, c.first, c.last, c.flags);
        line(c.key, list);
    }
    line("lineCount", std::to_string(r.lineCount));
    line("alarm", std::to_string(nc.nc_alarm));
    return std::fflush(stdout) != 0 || std::ferror(stdout) ? 1 : 0;
}
