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
};
