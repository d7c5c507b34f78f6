// What the definition subcommands of velmor-inspect share: the settings they read the files
// under, and the machine, tool table and current tool they fill.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/current_tool.h"
#include "core/definition_host.h"
#include "core/deffile.h"
#include "core/machine.h"
#include "core/settings.h"
#include "core/tooltable.h"
#include "nc/nc_context.h"
#include "nc/nc_tools.h"

struct InspectDefinitions {
    Settings settings;
    MachineDef machine;
    ToolTableState table;
    CurrentTool tool;
    DefFileState files;
    NullDefinitionHost host;

    // Reads the settings file when one is named; the defaults otherwise.
    void read_settings(const std::string& iniPath);
    ToolContext context(double gridPitch) { return ToolContext{settings, machine, host, gridPitch}; }
    // Reads the controller (into the interpreter and the offset memories it was made with),
    // machine and tool table files that are named; an empty path is not read. False, with a
    // message on stderr, when a named file does not open.
    bool read_nc_files(NcContext& nc, OffsetMemories& mem, const std::string& ctlPath, const std::string& mtlPath,
                       const std::string& ttlPath);
};

// What the interpreter asks of velmor-inspect: the current tool and the tool table's names as the
// definitions hold them. No editor, progress display or plug-in is connected to the tool.
struct InspectNcHost : NcHost {
    explicit InspectNcHost(const InspectDefinitions& d) : defs(d) {}
    bool editor_connected() override { return false; }
    bool editor_follows_lines() override { return false; }
    void follow_line(int32_t) override {}
    void jump_to_line(int32_t, int32_t) override {}
    void progress_add(int32_t) override {}
    int32_t plugin_read_path(PluginMove&) override { return 0; }
    void clear_interference_state() override {}
    double tool_diameter() override { return double(defs.tool.diameter); }
    double tool_length() override { return double(defs.tool.length); }
    int32_t find_tool_by_name(std::string_view name) override { return nc_tool_slot_by_name(defs.table, name); }
    void nccom_tool_from_block(NcContext&) override {}
    const InspectDefinitions& defs;
};
