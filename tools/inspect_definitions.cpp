// Settings for the definition subcommands of velmor-inspect.
#include "tools/inspect_definitions.h"

#include <cstdio>
#include <thread>

#include "core/controller.h"

// Fills the members of InspectDefinitions from named files. The tool table is read through a
// context that carries the settings and the machine, so both have to be in place before it.
void InspectDefinitions::read_settings(const std::string& iniPath)
{
    if (iniPath.empty()) return;
    CommandLine cl;
    SettingsEnvironment env;
    env.processorCount = int32_t(std::thread::hardware_concurrency());
    settings.paths.settingsName = iniPath;
    cl.cl_settings_given = 1;
    cfg_read_settings(settings, cl, env);
}

bool InspectDefinitions::read_nc_files(NcContext& nc, OffsetMemories& mem, const std::string& ctlPath,
                                       const std::string& mtlPath, const std::string& ttlPath)
{
    if (!ctlPath.empty()) ctl_read_controller_file(ctlPath, nc.ctl, mem, files, &nc);
    if (!mtlPath.empty()) mtl_read_machine_file(machine, tool, files, mtlPath, host);
    if (!ttlPath.empty()) {
        // The reader gets no path argument: it finds the file through the settings in its context,
        // so the path is stored first.
        settings.table.tool_table_path = ttlPath;
        ttl_read_tool_table(table, tool, files, context(0.0), 0);
    }
    const struct {
        const std::string& path;
        int32_t kind;
    } named[] = {{ctlPath, kDefFileController}, {mtlPath, kDefFileMachine}, {ttlPath, kDefFileToolTable}};
    // Success is judged from the status left in files, where 1 stands for opened. Only the first
    // failed file is reported, and what the others filled stays.
    for (const auto& f : named) {
        if (f.path.empty() || files.def_file_status[size_t(f.kind)] == 1) continue;
        std::fprintf(stderr, "velmor-inspect: %s does not open\n", f.path.c_str());
        return false;
    }
    return true;
}
