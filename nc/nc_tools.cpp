// The interpreter's links to the tools; see nc_tools.h.
#include "nc/nc_tools.h"

#include <algorithm>

#include "nc/nc_block.h"

int32_t nc_tool_slot_by_name(const ToolTableState& table, std::string_view name)
{
    // Bounded by the slots that exist as well as by max_magazine: 20 magazines with 11 slots stop
    // at 10, and an empty table gives -1, so the loop never runs.
    const int32_t last = std::min<int32_t>(table.max_magazine, int32_t(table.tool_slots.size()) - 1);
    // Starts at 1 because 0 is the answer for no match.
    for (int32_t n = 1; n <= last; ++n) {
        const ToolSlot& slot = table.tool_slots[size_t(n)];
        if (slot.used && slot.name && nc_tool_name_equal(*slot.name, name)) return n;
    }
    return 0;
}

void nc_take_t_word(NcContext& nc, const MachineDef& machine)
{
    nc.tWordMode = machine.tWordMode;
    nc.tSplitB = machine.tSplitB;
}
