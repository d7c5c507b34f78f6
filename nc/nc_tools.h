// The interpreter's links to the tools: the current tool's diameter and length, the tool table's
// names, and the machine's split T word. A run, the data check and velmor-inspect set them alike.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/current_tool.h"
#include "core/machine.h"
#include "core/tooltable.h"
#include "nc/nc_context.h"

// The first defined magazine slot whose name is `name` (nc_tool_name_equal); 0 when none.
int32_t nc_tool_slot_by_name(const ToolTableState& table, std::string_view name);

// Connects `nc` to `tool` (its diameter and length), to the names of `table` and to the T word
// of `machine` (ATC TYPE DIRECT T a,b). The three must outlive the interpreter's use of them.
void nc_connect_tools(NcContext& nc, const MachineDef& machine, const ToolTableState& table, const CurrentTool& tool);
