// What the NC interpreter calls outside itself: the external editor that follows the program,
// the progress display, the reader plug-in, the stop checks, the comment plug-in and the tool
// table. The program implements it once (app/) and hands it to the NcContext it builds.
#pragma once
#include <cstdint>
#include <string_view>

struct NcContext;
struct PluginMove;

struct NcHost {
    virtual ~NcHost() = default;

    // External editor: it follows the program; it can also jump (memory sections, returns from
    // subprograms); show the executed line; jump to a line.
    virtual bool editor_connected() = 0;
    virtual bool editor_follows_lines() = 0;
    virtual void follow_line(int32_t line) = 0;
    virtual void jump_to_line(int32_t line, int32_t progress) = 0;

    // Progress display: steps to add (asked only while NcContext.progress_bar is set).
    virtual void progress_add(int32_t steps) = 0;

    // The selected reader plug-in: fills the record, returns its result (0: the program ended).
    virtual int32_t plugin_read_path(PluginMove& record) = 0;

    // The interference state of the stop checks, cleared at the start of every block.
    virtual void clear_interference_state() = 0;

    // The current tool (its diameter and length, mm); 0 when there is none.
    virtual double tool_diameter() = 0;
    virtual double tool_length() = 0;

    // The tool table: the first defined magazine slot whose name equals `name` without regard
    // to case (nc_tool_slot_by_name), 0 when there is none.
    virtual int32_t find_tool_by_name(std::string_view name) = 0;

    // The NC comment hook of the comment plug-in, on the current line (NcContext.nc_line); it
    // may define the current tool from the comment.
    virtual void nccom_tool_from_block(NcContext& nc) = 0;
};
