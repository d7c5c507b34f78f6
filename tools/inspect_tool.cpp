// velmor-inspect tool --ttl T [--mtl M] --slot N [--pitch P] [--ini FILE] [--outline]: reads the
// machine definition and the tool table, changes to tool N as a run does (without and then with
// the grid pitch) and prints every field of the current tool; with --outline instead the rings
// of the tool picture built for it at grid pitch P (radius and height of each) and their counts.
#include <cstdio>
#include <string>
#include <string_view>

#include "core/tool_dump.h"
#include "platform/numtext.h"
#include "tools/inspect.h"
#include "tools/inspect_definitions.h"
#include "view/tool_picture.h"

int inspect_tool(int argc, char** argv)
{
    std::string ini, ttl, mtl;
    int32_t slot = -1;
    double pitch = 0.0;
    bool ok = true, outline = false;
    for (int i = 2; i < argc && ok; ++i) {
        std::string_view arg = argv[i];
        bool value = i + 1 < argc;
        if (arg == "--ttl" && value) ttl = argv[++i];
        else if (arg == "--mtl" && value) mtl = argv[++i];
        else if (arg == "--ini" && value) ini = argv[++i];
        else if (arg == "--slot" && value) slot = num_parse_int(argv[++i]);
        else if (arg == "--pitch" && value) pitch = num_parse_double(argv[++i]);
        else if (arg == "--outline") outline = true;
        else ok = false;
    }
    if (!ok || ttl.empty() || slot < 0) {
        std::fputs("usage: velmor-inspect tool --ttl T [--mtl M] --slot N [--pitch P] [--ini FILE] [--outline]\n", stderr);
        return 2;
    }
    InspectDefinitions d;
    d.read_settings(ini);
    if (!mtl.empty()) mtl_read_machine_file(d.machine, d.tool, d.files, mtl, d.host);
    d.settings.table.tool_table_path = ttl;
    ToolContext ctx = d.context(pitch);
    ttl_read_tool_table(d.table, d.tool, d.files, ctx, 0);
    bool read = d.files.def_file_status[kDefFileToolTable] == 1 &&
                (mtl.empty() || d.files.def_file_status[kDefFileMachine] == 1);
    if (!read) {
        std::fprintf(stderr, "velmor-inspect: %s does not open\n",
                     d.files.def_file_status[kDefFileToolTable] == 1 ? mtl.c_str() : ttl.c_str());
        return 1;
    }
    ttl_select_tool(d.tool, d.table, ctx, slot, 1, 0.0);
    ttl_select_tool(d.tool, d.table, ctx, slot, 0, pitch);
    std::string out = "slot: " + std::to_string(slot) + " pitch: " + num_format_shortest(pitch) + "\n";
    if (outline) {
        // The outline as the display builds it when the tool becomes current.
        ToolOutline o;
        draw_alloc_tool_tables(o, 0);
        const size_t i = size_t(slot);
        if (i < d.table.tool_arbors.size() && d.table.tool_slots[i].used)
            draw_build_tool_outline(o, d.tool, d.table.tool_arbors[i], pitch, 0);
        for (int32_t k = 0; k < o.ringCount; ++k)
            out += "ring " + std::to_string(k) + ": r=" + num_format_shortest(o.radius[size_t(k)]) +
                   " z=" + num_format_shortest(o.height[size_t(k)]) + "\n";
        out += "rings: cutting=" + std::to_string(o.cuttingRings) + " tool=" + std::to_string(o.toolRings) +
               " all=" + std::to_string(o.ringCount) + "\n";
    } else {
        out += ttl_dump_current_tool(d.tool);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::ferror(stdout) ? 1 : 0;
}
