// The interpreter's links to the tools; see nc_tools.h.
#include "nc/nc_tools.h"

#include <algorithm>

#include "nc/nc_block.h"

int32_t nc_tool_slot_by_name(const ToolTableState& table, std::string_view name)
{
    const int32_t last = std::min<int32_t>(table.max_magazine, int32_t(table.tool_slots.size()) - 1);
    for (int32_t n = 1; n <= last; ++n) {
        const ToolSlot& slot = table.tool_slots[size_t(n)];
        if (slot.used && slot.name && nc_tool_name_equal(*slot.name, name)) return n;
    }
    return 0;
}

void nc_connect_tools(NcContext& nc, const MachineDef& machine, const ToolTableState& table, const CurrentTool& tool)
{
    NcHooks& h = nc.hooks;
    h.tool_diameter = [&tool] { return double(tool.diameter); };
    h.tool_length = [&tool] { return double(tool.length); };
    h.find_tool_by_name = [&table](std::string_view name) { return nc_tool_slot_by_name(table, name); };
    nc.tWordMode = machine.tWordMode;
    nc.tSplitB = machine.tSplitB;
}
