// The interpreter's host in tests that take the interpreter on its own: each call does what the
// test put in `hooks`, and nothing (a query answers no or 0) where it put nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "nc/nc_context.h"

// Lets a test play the host's part by filling in just the callbacks it cares about. TestNcHost
// overrides the NcHost calls and passes each one, with its arguments unchanged, to the function of
// the same name in its hooks. The hooks are looked up at the moment of the call, so a test may set
// or replace one between two calls.
struct NcTestHooks {
    std::function<bool()> editor_connected;
    std::function<bool()> editor_follows_lines;
    std::function<void(int32_t line)> follow_line;
    std::function<void(int32_t line, int32_t progress)> jump_to_line;
    std::function<void(int32_t steps)> progress_add;
    std::function<int32_t(PluginMove& record)> plugin_read_path;
    std::function<void()> clear_interference_state;
    std::function<double()> tool_diameter;
    std::function<double()> tool_length;
    std::function<int32_t(std::string_view name)> find_tool_by_name;
    std::function<void(NcContext& nc)> nccom_tool_from_block;
};

struct TestNcHost : NcHost {
    NcTestHooks hooks;
    // The left side of the && guards the call: an empty std::function throws
    // std::bad_function_call when invoked, so an unset hook has to be tested first.
    bool editor_connected() override { return hooks.editor_connected && hooks.editor_connected(); }
    bool editor_follows_lines() override { return hooks.editor_follows_lines && hooks.editor_follows_lines(); }
    void follow_line(int32_t line) override
    {
        if (hooks.follow_line) hooks.follow_line(line);
    }
    void jump_to_line(int32_t line, int32_t progress) override
    {
        if (hooks.jump_to_line) hooks.jump_to_line(line, progress);
    }
    void progress_add(int32_t steps) override
    {
        if (hooks.progress_add) hooks.progress_add(steps);
    }
    int32_t plugin_read_path(PluginMove& record) override
    {
        // Without a hook the record stays as the caller passed it; a hook may fill it through the
        // reference, and its return value goes back unchanged.
        return hooks.plugin_read_path ? hooks.plugin_read_path(record) : 0;
    }
    void clear_interference_state() override
    {
        if (hooks.clear_interference_state) hooks.clear_interference_state();
    }
    double tool_diameter() override { return hooks.tool_diameter ? hooks.tool_diameter() : 0.0; }
    double tool_length() override { return hooks.tool_length ? hooks.tool_length() : 0.0; }
    int32_t find_tool_by_name(std::string_view name) override
    {
        return hooks.find_tool_by_name ? hooks.find_tool_by_name(name) : 0;
    }
    void nccom_tool_from_block(NcContext& nc) override
    {
        if (hooks.nccom_tool_from_block) hooks.nccom_tool_from_block(nc);
    }
};
