// The tool parameter block's conversions; see plugin_tools.h.
#include "links/plugin_tools.h"

#include <cmath>

// Converts tool lengths and tool sizes between the program's records and the float block used with
// plug-in modules, and recomputes sizes that depend on others. plug_tool_from_params expects the
// caller to have put the module's code in the record's kind, and reads the diameter and flute
// length already there.
void plug_toollen_to_params(const ToolLengthDef& len, std::array<float, 3>& params)
{
    params = {len.value[5], 0.0f, 0.0f};
    if (len.type == 3) params[1] = len.value[3], params[2] = len.value[4];
}

void plug_toollen_from_params(ToolLengthDef& len, const std::array<float, 3>& params)
{
    len.value[5] = params[0];
    if (len.type == 3) len.value[3] = params[1], len.value[4] = params[2];
}

bool plug_tool_from_params(ToolSlot& t, const PluginToolParams& p)
{
    auto s = [&](int n) -> float& { return plug_tool_size(t, n); };
    // Saved first because t.kind is overwritten below.
    const int32_t code = t.kind;
    s(1) = p.A[0];
    s(5) = p.B[0];
    s(7) = p.C[0];
    s(9) = p.D[0];
    if (code == 1100 || code == 1000) {
        t.kind = 0;
        s(6) = p.B[1];
        s(8) = code == 1100 ? p.C[1] : 0.0f;
    } else {
        s(6) = 0;
        // Code 103 becomes kind 3 with a taper end from C[1]; code 3 stays 3 with none.
        t.kind = code >= 100 ? code - 100 : code;
        s(8) = code >= 100 ? p.C[1] : 0.0f;
    }
    const bool taper = s(8) > 0 || t.kind == 4;
    // Written as a negation so that NaN is refused too.
    if (taper && !(std::fabs(s(7)) < 90.0f)) {
        t.kind = -1;
        return false;
    }
    if (t.kind != 7) {
        s(2) = s(10) = s(11) = 0;
        return true;
    }
    const float r = p.A[0];
    if (!(r >= 0) || r > s(0) / 2) {
        t.kind = -1;
        return false;
    }
    s(2) = p.A[1];
    s(10) = p.D[0];
    s(11) = p.D[1];
    if (s(12) < r) s(12) = r;
    s(3) = s(0) / 2 - r;
    s(4) = r;
    s(5) = s(7) = s(9) = 0;
    // With diameter 10, radius 0 gives kind 2, radius 5 gives 1 and radius 2 gives 3.
    t.kind = r == 0 ? 2 : s(0) == 2 * r ? 1 : 3;
    return true;
}

void plug_tool_derived_dims(ToolSlot& t)
{
    auto s = [&](int n) -> float& { return plug_tool_size(t, n); };
    switch (t.kind) {
    case 0:
        if (s(8) > 0) geo_taper_tool_extent(s(0), s(1), s(5), s(7), s(12), s(8));
        break;
    case 1: s(1) = s(4) = s(0) / 2; break;
    case 3:
        s(3) = s(0) / 2 - s(1);
        s(4) = s(1);
        break;
    case 4: {
        const double a = double(s(7)) * M_PI / 180.0, r = s(1);
        s(0) = float(2 * r * (std::cos(a) + std::sin(a) * std::tan(a) - std::tan(a)));
        s(5) = 0;
        geo_taper_tool_extent(s(0), s(1), 0.0f, s(7), s(12), s(9));
        break;
    }
    case 9: {
        const double r = s(1), b = s(4);
        // With r 5 and b 2, x is the root of 25 - 9, so 4; diameter 30 then gives 15 - 4 - 5 = 6.
        const double x = b >= r ? r : std::sqrt(std::max(0.0, r * r - (r - b) * (r - b)));
        s(3) = float(s(0) / 2 - x - r);
        break;
    }
    default: break;
    }
}
