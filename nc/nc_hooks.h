// What the NC interpreter calls outside itself: the external editor that follows the program,
// the progress display, the reader plug-in, the stop checks, the comment plug-in and the tool
// table. The program sets them when it starts; an empty hook does nothing
// (and a query answers no), so a test sets only what it looks at.
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

struct NcContext;
struct PluginMove;

struct NcHooks {
    // External editor. `editor_connected`: the editor follows the program; `editor_follows_lines`:
    // it can also jump (memory sections, returns from subprograms).
    std::function<bool()> editor_connected;
    std::function<bool()> editor_follows_lines;
    std::function<void(int32_t line)> follow_line;                     // show the executed line
    std::function<void(int32_t line, int32_t progress)> jump_to_line;  // jump to a line

    // Progress display: PROGRESS BAR is on, and the steps to add.
    bool progress_bar = false;
    std::function<void(int32_t steps)> progress_add;

    // The selected reader plug-in: fills the record, returns its result (0: the program ended).
    // `plugin_total_block`: the plug-in gives a total block count (progress per record).
    std::function<int32_t(PluginMove& record)> plugin_read_path;
    bool plugin_total_block = false;

    // The interference state of the stop checks, cleared at the start of every block.
    std::function<void()> clear_interference_state;

    // The current tool (its diameter and length, mm); 0 when there is none.
    std::function<double()> tool_diameter;
    std::function<double()> tool_length;

    // The tool table: the first defined magazine slot whose name equals `name` without regard
    // to case (nc_tool_name_equal), 0 when there is none.
    std::function<int32_t(std::string_view name)> find_tool_by_name;

    // The NC comment hook of the comment plug-in, on the current line (NcContext.nc_line); it
    // may define the current tool from the comment.
    std::function<void(NcContext& nc)> nccom_tool_from_block;
};
