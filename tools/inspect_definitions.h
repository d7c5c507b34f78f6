// What the definition subcommands of velmor-inspect share: the settings they read the files
// under, and the machine, tool table and current tool they fill.
#pragma once
#include <string>

#include "core/current_tool.h"
#include "core/definition_host.h"
#include "core/deffile.h"
#include "core/machine.h"
#include "core/settings.h"
#include "core/tooltable.h"
#include "nc/nc_context.h"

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
