// What the definition readers and the tool selection ask of the display, the application shell,
// the outputs and links, the NC interpreter and the cutting side. Those subsystems sit above
// this one; the application implements the interface and hands it in at start-up. Tests and
// batch runs without those parts use NullDefinitionHost.
#pragma once
#include <string_view>

#include "core/colours.h"

struct ArborDef;
struct CurrentTool;

struct DefinitionHost {
    virtual ~DefinitionHost() = default;

    // Display: prepares the tool silhouette tables after a tool-table read (nothing in batch
    // mode).
    virtual void draw_alloc_tool_tables() = 0;
    // Display: rebuilds the tool outline from the current tool and the slot's unenlarged holder.
    virtual void draw_build_tool_outline(const CurrentTool& tool, const ArborDef& holder) = 0;
    // Display: the tool-top pen, and its replacement by a solid pen of width 1.
    virtual bool tool_top_pen_exists() = 0;
    virtual ColourRef tool_top_pen_colour() = 0;
    virtual void tool_top_pen_recreate(ColourRef colour) = 0;

    // Shell: the tool window's view step goes back to 0 after a tool-table read.
    virtual void tool_view_step_reset() = 0;
    // Shell: copies the working colours into the twin the colour dialog restores from.
    virtual void dlg_colours_save_copy(const ColourTable& colours) = 0;

    // NC interpreter: forgets that a tool supplied by the NC comment hook is kept across runs.
    virtual void nc_clear_kept_comment_tool() = 0;
    // Cutting: the engagement statistics' tool number becomes -1.
    virtual void engagement_forget_tool() = 0;

    // Synchronisation module: VLSYNCGETNAME with the machine name, when the module offers it;
    // the module decides whether the panel shows its GET and PUT cells.
    virtual void vlsync_get_name(std::string_view machineName) = 0;
};

struct NullDefinitionHost : DefinitionHost {
    void draw_alloc_tool_tables() override {}
    void draw_build_tool_outline(const CurrentTool&, const ArborDef&) override {}
    bool tool_top_pen_exists() override { return false; }
    ColourRef tool_top_pen_colour() override { return 0; }
    void tool_top_pen_recreate(ColourRef) override {}
    void tool_view_step_reset() override {}
    void dlg_colours_save_copy(const ColourTable&) override {}
    void nc_clear_kept_comment_tool() override {}
    void engagement_forget_tool() override {}
    void vlsync_get_name(std::string_view) override {}
};
