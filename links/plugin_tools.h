// The tool parameter block exchanged with plug-in modules and its conversion to and from the
// tool records. Sizes are numbered as the tool table numbers them: 0 diameter, 1 corner radius,
// 2 aux1, 3 flat radius, 4 corner height, 5 bottom angle, 6 tip diameter, 7 side angle, 8 taper
// end diameter, 9 edge width, 10 aux2, 11 aux3, 12 flute length.
#pragma once
#include <array>
#include <cstdint>
#include <type_traits>

#include "core/tooltable.h"

struct PluginToolParams {
    int32_t code = 0;
    std::array<float, 2> A{}, B{}, C{}, D{};
    std::array<float, 3> length{};
};

// Size `n` (0 to 12) of a tool record (ToolSlot or CurrentTool, which share the field names).
template <class Tool> auto& plug_tool_size(Tool& t, int n)
{
    using Size = std::remove_reference_t<decltype((t.diameter))>;  // float, or const float
    Size* const sizes[] = {&t.diameter,   &t.cornerRadius, &t.aux1,      &t.flatRadius, &t.cornerHeight,
                            &t.bottomAngle, &t.tipDiameter, &t.sideAngle, &t.taperEndDiameter,
                            &t.edgeWidth,   &t.aux2,        &t.aux3,      &t.fluteLength};
    return *sizes[n < 0 || n > 12 ? 0 : n];
}

// Fills the block from a tool record: code = kind (+ 100 with a taper end), A, B, C, D. B and C[1]
// carry sizes 5, 6 and 8 as well, so that a module that hands the block back unchanged keeps
// the tool as it was.
template <class Tool> PluginToolParams plug_tool_to_params(const Tool& t)
{
    PluginToolParams p;
    auto s = [&](int n) { return float(plug_tool_size(t, n)); };
    p.code = t.kind + (s(8) > 0 ? 100 : 0);
    p.A = {s(1), t.kind == 7 ? s(2) : 0.0f};
    p.B = {s(5), s(6)};
    p.C = {s(7), s(8)};
    p.D = t.kind == 7 ? std::array<float, 2>{s(10), s(11)} : std::array<float, 2>{s(9), 0.0f};
    return p;
}

void plug_toollen_to_params(const ToolLengthDef& len, std::array<float, 3>& params);
void plug_toollen_from_params(ToolLengthDef& len, const std::array<float, 3>& params);

// Completes a tool record whose kind field holds the module's code. Returns false, with the
// kind -1 (no tool), for a record that describes no tool: a corner radius above half the
// diameter or a negative one for code 7, or a taper angle of 90 degrees or more.
bool plug_tool_from_params(ToolSlot& t, const PluginToolParams& p);

// Recomputes the sizes that follow from the others, by kind.
void plug_tool_derived_dims(ToolSlot& t);
