// The interpreter and the tools: the tool table's slot by name (what NcHost::find_tool_by_name
// answers) and the machine's split T word, which a run, the data check and velmor-inspect take alike.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/current_tool.h"
#include "core/machine.h"
#include "core/tooltable.h"
#include "nc/nc_context.h"

// The first defined magazine slot whose name is `name` (nc_tool_name_equal); 0 when none.
int32_t nc_tool_slot_by_name(const ToolTableState& table, std::string_view name);

// Takes the T word of `machine` (ATC TYPE DIRECT T a,b) into `nc`.
void nc_take_t_word(NcContext& nc, const MachineDef& machine);
