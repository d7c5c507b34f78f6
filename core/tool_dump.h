// The tool table, the machine definition, the colours and the current tool as the program
// holds them, one line per record, for checking a definition file by eye.
#pragma once
#include <string>

#include "core/colours.h"
#include "core/current_tool.h"
#include "core/deffile.h"
#include "core/machine.h"
#include "core/tooltable.h"

// Slot 0 and every slot a MAGAZINE line defined.
std::string ttl_dump_tool_table(const ToolTableState& table, const DefFileState& files);
std::string mtl_dump_machine(const MachineDef& machine, const DefFileState& files);
std::string cfg_dump_colours(const ColourTable& colours);
// Every copied and derived field of the current tool.
std::string ttl_dump_current_tool(const CurrentTool& tool);
