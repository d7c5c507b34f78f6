// A tool table, machine and settings for tests, with a host that records what it is asked.
#pragma once
#include <cmath>
#include <string>
#include <vector>

#include "core/current_tool.h"
#include "core/definition_host.h"
#include "core/machine.h"
#include "core/settings.h"
#include "core/tool_dump.h"
#include "core/tooltable.h"
#include "platform/numtext.h"
#include "tests/test_util.h"

// Gives a test everything a tool table read needs in one object: settings, a machine, a table, the
// spindle tool and a host that counts or stores the calls made to it. The fixture writes a text to
// its own temporary folder, points the settings at that file and runs the reader, which gets the
// host through the context. A test then looks at the table, the tool and the host's counters,
// which add up over repeated reads. A separate scan searches a text dump for numbers that are not
// finite.
struct RecordingDefinitionHost : NullDefinitionHost {
    int toolTables = 0, outlines = 0, viewStepResets = 0, keptToolClears = 0, engagementResets = 0;
    bool penExists = true;
    ColourRef penColour = 0;
    std::vector<ColourRef> recreated;
    std::vector<std::string> syncNames;
    std::vector<ColourTable> savedColours;
    void draw_alloc_tool_tables() override { ++toolTables; }
    void draw_build_tool_outline(const CurrentTool&, const ArborDef&) override { ++outlines; }
    bool tool_top_pen_exists() override { return penExists; }
    ColourRef tool_top_pen_colour() override { return penColour; }
    void tool_top_pen_recreate(ColourRef c) override
    {
        recreated.push_back(c);
        // Kept so that the next tool_top_pen_colour call answers with the new colour, as a
        // recreated pen would.
        penColour = c;
    }
    void tool_view_step_reset() override { ++viewStepResets; }
    void dlg_colours_save_copy(const ColourTable& c) override { savedColours.push_back(c); }
    void nc_clear_kept_comment_tool() override { ++keptToolClears; }
    void engagement_forget_tool() override { ++engagementResets; }
    void vlsync_get_name(std::string_view name) override { syncNames.emplace_back(name); }
};

struct ToolFixture {
    TempDir dir;
    Settings settings;
    MachineDef machine;
    ToolTableState table;
    CurrentTool tool;
    DefFileState files;
    RecordingDefinitionHost host;
    double gridPitch = 0.5;
    bool highSpeed = false, optimising = false;

    ToolFixture()
    {
        // Slots 1 to 20 are valid here, beside slot 0. A test that wants another size must set it
        // before the read, which sizes the arrays.
        settings.define.max_magazine = 20;
        for (const ColourKey& k : kColourKeys) settings.colours.colours[size_t(k.slot)] = colour_rgb(k.r, k.g, k.b);
    }
    ToolContext context() { return ToolContext{settings, machine, host, gridPitch, highSpeed, optimising}; }

    // Writes the tool table text and reads it.
    void read(const std::string& text, int32_t clInitialTool = 0)
    {
        write_file(dir.file("atc.ttl"), text);
        settings.table.tool_table_path = dir.file("atc.ttl");
        ttl_read_tool_table(table, tool, files, context(), clInitialTool);
    }
    void read_machine(const std::string& text)
    {
        write_file(dir.file("m.mtl"), text);
        mtl_read_machine_file(machine, tool, files, dir.file("m.mtl"), host);
    }
    void select(int32_t n, int32_t refresh, double pitch) { ttl_select_tool(tool, table, context(), n, refresh, pitch); }
    // A tool change in a run.
    void change(int32_t n)
    {
        select(n, 1, 0.0);
        select(n, 0, gridPitch);
    }
    const ToolSlot& slot(int32_t n) const { return table.tool_slots[size_t(n)]; }
};

// Every number in a dump, so that a test can ask that none is infinite or not a number.
inline std::vector<std::string> non_finite_fields(const std::string& dump)
{
    std::vector<std::string> bad;
    size_t pos = 0;
    while ((pos = dump.find('=', pos)) != std::string::npos) {
        size_t end = dump.find_first_of(" \n", pos);
        std::string value = dump.substr(pos + 1, end - pos - 1);
        // With no space or line feed before the name, find_last_of gives npos, and npos + 1 wraps
        // to 0, the start of the dump.
        size_t nameStart = dump.find_last_of(" \n", pos) + 1;
        std::string name = dump.substr(nameStart, pos - nameStart);
        for (const char* word : {"inf", "nan", "INF", "NAN"})
            if (value.find(word) != std::string::npos) bad.push_back(name + "=" + value);
        // The last field may have no separator behind it; moving to the dump's size makes the next
        // search fail and ends the loop.
        pos = end == std::string::npos ? dump.size() : end;
    }
    return bad;
}
