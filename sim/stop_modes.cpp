// Run stop modes.
#include "sim/stop_modes.h"

#include <algorithm>

#include "nc/nc_input.h"
#include "nc/nc_words.h"

namespace {

// The value of the last M word of the line outside comments, -1 when there is none. The line
// end is not scanned.
int32_t last_m_value(const NcContext& nc, RunServices& services, std::string_view line)
{
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);

    const bool plugin = nc.read_plugin_slot >= 0;
    int32_t value = -1;
    int32_t pos = 0;
    while (size_t(pos) < line.size()) {
        const char c = line[size_t(pos)];
        if (c == 'M') {
            // The scan starts just past the M and moves pos itself; each later M overwrites value,
            // so the last one wins.
            ++pos;
            value = nc_scan_int_to_letter(pos, line);
        } else if (c == '(') {
            // Scanning is not a pure read: without a read plugin, each comment met also triggers
            // this service call.
            if (!plugin) services.plug_nccom_tool_from_block();
            nc_skip_comment(pos, line);
        } else {
            ++pos;
        }
    }
    return value;
}

}  // namespace

int32_t sim_stop_at_block(SimRunState& sim, const NcContext& nc, RunServices& services, std::string_view line)
{
    // With no NUL, find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('\0'));
    RunState& run = sim.run;
    // A pending request is tested before the run mode, so it stops in any mode, and is cleared so
    // that it stops only once.
    if (run.stopRequest) {
        run.stopRequest = 0;
        return 1;
    }
    const bool plugin = nc.read_plugin_slot >= 0;
    switch (sim.RunMode) {
    case kRunModeM00:
        // The text search is a cheap prefilter: M08 also contains "M0", so the parsed value must
        // still equal 0.
        if (plugin || line.find("M0") == std::string_view::npos) return 0;
        return last_m_value(nc, services, line) == 0 ? 1 : 0;
    case kRunModeM01: {
        if (plugin || line.find('M') == std::string_view::npos) return 0;
        const int32_t m = last_m_value(nc, services, line);
        return m == 0 || m == 1 ? 1 : 0;
    }
    case kRunModeSingle:
        return 1;
    case kRunModeStopLines: {
        if (plugin) return 0;
        const ControllerDef& ctl = nc.ctl;
        const int32_t count = std::min(ctl.stopPatternCount, int32_t(ctl.stopPatterns.size()));
        for (int32_t k = 0; k < count; ++k) {
            const std::string& pattern = ctl.stopPatterns[size_t(k)];
            // An empty pattern would be found at position 0 of any line and stop every block.
            if (!pattern.empty() && line.find(pattern) != std::string_view::npos) return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

// This also consumes a pending stopRequest, so a second check of the same block no longer sees it.
int32_t sim_stop_at_current_line(SimRunState& sim, const NcContext& nc, RunServices& services)
{
    return sim_stop_at_block(sim, nc, services, nc_executed_line(nc).text);
}
