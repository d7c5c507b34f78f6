// The tool window's texts: the display name of a tool, which its caption and the required-values
// file show.
#pragma once
#include <string>

#include "core/tooltable.h"

// The display name of a magazine slot in the interface language: "No Tool" for an unused slot,
// else the tool's own name from the tool table as it stands, else the name of its kind.
std::string draw_tool_kind_name(const ToolSlot& slot);
