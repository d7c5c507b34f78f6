// The tool picture and the axis overlays in the application; see app_tool_view.h.
#include "app/display/app_tool_view.h"

#include <algorithm>

#include "app/shell/app.h"

namespace {

// True between app_view_create, which installs view_display after the drawing resources exist, and
// app_view_delete, which puts no_display back. Everything here that draws asks this first, so it
// never uses pens or a window that are not there.
bool view_live(const App& app) { return !app_batch(app) && app.display == &app.view_display; }

bool picture_shown(const App& app) { return view_live(app) && app.settings.define.tool_display && app.work.shape != 0; }

// A ToolPictureBox includes its right and bottom pixels, a Rect ends before them: left 10, right
// 19 becomes 10 to 20, still ten pixels wide.
Rect to_rect(const ToolPictureBox& b) { return {b.left, b.top, b.right + 1, b.bottom + 1}; }

AxisOverlayContext axis_context(App& app)
{
    const Rect client = app.platform.client_rect();
    // The anchor follows the panel's right edge and the window's bottom: with panelColumn.right
    // 200 and a client bottom of 600 it is (240, 560).
    const RasterPoint anchor{app.settings.panel.panelColumn.right + 40, client.bottom - 40};
    return AxisOverlayContext{app.view,
                              app.resources,
                              app.draw.view_clip_region,
                              anchor,
                              app.work.shape != 0 ? 1 : 0,
                              app.settings.define.basic_axis,
                              app.work.originX,
                              app.work.originY,
                              app.nc.state.origin,
                              app.nc.state.toolPosition,
                              app_batch(app) ? 1 : 0};
}

}  // namespace

// ---- the definition host ----

void AppDefinitionHost::draw_alloc_tool_tables() { ::draw_alloc_tool_tables(app.tool_view.outline, app_batch(app) ? 1 : 0); }

void AppDefinitionHost::draw_build_tool_outline(const CurrentTool& tool, const ArborDef& holder)
{
    // The samples follow the held work's pitch; before a work, the pitch the next one takes.
    const double pitch = app.work.shape != 0 ? app.work.pitch : app.settings.define.work_pitch;
    ::draw_build_tool_outline(app.tool_view.outline, tool, holder, pitch, app_batch(app) ? 1 : 0);
}

bool AppDefinitionHost::tool_top_pen_exists() { return view_live(app); }

ColourRef AppDefinitionHost::tool_top_pen_colour() { return app.settings.colours.colours[kCurrentToolColourSlot]; }

// The colour table and the pen change together, so that tool_top_pen_colour keeps answering with
// the colour the pen draws in.
void AppDefinitionHost::tool_top_pen_recreate(ColourRef colour)
{
    app.settings.colours.colours[kCurrentToolColourSlot] = colour;
    app.resources.toolTopPen = RasterPen{PenStyle::Solid, 1, draw_pixel(colour)};
}

void AppDefinitionHost::tool_view_step_reset() { app.companions.tool.steps = {}; }

void AppDefinitionHost::engagement_forget_tool() { app.run.kernel.engagement.tool = -1; }

void AppDefinitionHost::vlsync_get_name(std::string_view machineName)
{
    app.subsystems.app_plug_sync_machine_name(app, machineName);
}

// A new tool table ends the NC-comment file hook's hold on the plug-in tool at the next reset.
void AppDefinitionHost::nc_clear_kept_comment_tool() { app.nc.comment_hook.keep_comment_tool = 0; }

// ---- the picture ----

int32_t app_current_tool_number(const App& app)
{
    // Long work other than a run (a load) holds the gate too: only a run has a kind.
    if (app.state.gate.phase == RunPhase::Paused || app.run.sim.run.kind != kRunNone) return app.run.step.tool_number;
    // Zero counts as a tool number: with 0 in the spindle and initial_tool 5 the answer is 0,
    // while -1 gives 5.
    return app.run.tool_in_spindle >= 0 ? app.run.tool_in_spindle : app.tool_table.initial_tool;
}

ToolPictureContext app_tool_picture_context(App& app)
{
    const int32_t n = app_current_tool_number(app);
    const auto& slots = app.tool_table.tool_slots;
    ToolPictureContext ctx{app.view, app.resources, app.current_tool, app.draw.view_clip_region, false, false, 0, 0, {}, {}};
    // The number may be negative or past the table, so both bounds are tested before the slot is
    // read; with 20 slots, 20 already counts as undefined.
    ctx.slotDefined = n >= 0 && size_t(n) < slots.size() && slots[size_t(n)].used != 0;
    ctx.attachment = app.machine.attachmentCount > 0 && app.current_tool.attachment.shape != kAttachmentNone;
    ctx.gridOriginX = app.work.originX;
    ctx.gridOriginY = app.work.originY;
    ctx.origin = app.nc.state.origin;
    ctx.axes = sim_kernel_axes(app.nc.ctl);
    return ctx;
}

void app_tool_draw(App& app, RasterDC& dc)
{
    if (!picture_shown(app)) return;
    const ToolPictureContext ctx = app_tool_picture_context(app);
    // The outline is projected anew at the current tool position before it is drawn, so a paint
    // after a change of view does not use old screen points.
    draw_project_tool(app.tool_view.outline, ctx, app.nc.state.toolPosition);
    draw_tool_outline(app.tool_view.outline, ctx, dc);
}

void app_tool_move(App& app, const std::array<double, 3>& position)
{
    if (!picture_shown(app)) return;
    // A run's waiting cells first: their rectangle joins the box the move copies.
    app_view_draw_waiting_region(app);
    ToolOutline& o = app.tool_view.outline;
    const ToolPictureContext ctx = app_tool_picture_context(app);
    // This has to be taken before draw_move_tool, which leaves the new picture's box in o.box;
    // afterwards the old area could no longer be reported.
    const ToolPictureBox erased = draw_tool_erase_box(o.box, ctx.viewRect);
    draw_move_tool(o, ctx, app_view_window_dc(app), app.draw.back_buffer_bitmap, position);
    // Old and new area go to the screen together, or the old picture would stay visible there:
    // columns 10 to 20 and 15 to 30 give a Rect from 10 to 31.
    Rect drawn = rect_union(to_rect(erased), to_rect(o.box));
    drawn = rect_intersect(drawn, app.state.view_rect);
    if (!drawn.empty()) app_view_window_drawn(app, drawn);
}

// The pointer is to the live box, not a copy: what draw_update_region adds to it is what the next
// app_tool_move erases and shows.
ToolPictureBox* app_tool_region_box(App& app)
{
    const ToolOutline& o = app.tool_view.outline;
    if (!picture_shown(app) || o.ringCount == 0 || !app_tool_picture_context(app).slotDefined) return nullptr;
    return &app.tool_view.outline.box;
}

// ---- the axis overlays ----

void app_axis_triad_draw(App& app, RasterDC& dc)
{
    // Unlike the tool picture, the triad is drawn without a held work and with tool_display off.
    if (!view_live(app)) return;
    draw_axis_triad(app.tool_view.axes, axis_context(app), dc);
}

void app_axis_marker_draw(App& app, RasterDC& dc)
{
    if (!view_live(app)) return;
    draw_axis_marker(app.tool_view.axes, axis_context(app), dc);
}

void app_axis_triad_window(App& app)
{
    if (!view_live(app)) return;
    app_axis_triad_draw(app, app_view_window_dc(app));
    // The triad's own extent is not known here, so the whole view is reported as drawn.
    app_view_window_drawn(app, app.state.view_rect);
}

// ---- pictures and prints ----

OverlaysInBackBuffer::OverlaysInBackBuffer(App& a) : app(a)
{
    if (!view_live(app)) return;
    // The back buffer takes a run's waiting cells before it is copied.
    app_view_draw_waiting_region(app);
    const RasterRect& r = app.draw.view_rect;
    // The size is at least 1 by 1, so an empty view still gets a surface. If none can be made, no
    // overlay is drawn, because the back buffer could not be restored.
    if (raster_create(saved, std::max(r.right - r.left, 1), std::max(r.bottom - r.top, 1)) != 1) return;
    RasterDC copy;
    raster_dc_init(copy, saved);
    raster_blit(copy, 0, 0, saved.width, saved.height, app.draw.back_buffer_bitmap, r.left, r.top);
    drawn = true;
    // The picture's box stays that of the window's picture, which the next move erases.
    const ToolPictureBox box = app.tool_view.outline.box;
    app_tool_draw(app, app.draw.back_buffer_dc);
    app.tool_view.outline.box = box;
    app_axis_triad_draw(app, app.draw.back_buffer_dc);
}

// Puts the saved pixels back at the view's present corner, so view_rect and the back buffer must
// not change while the object lives: a left edge moved from 200 to 240 would shift the picture by
// 40 pixels.
OverlaysInBackBuffer::~OverlaysInBackBuffer()
{
    if (!drawn) return;
    const RasterRect& r = app.draw.view_rect;
    RasterDC& back = app.draw.back_buffer_dc;
    const bool clipOn = back.clipOn;
    const RasterRect clip = back.clip;
    // A clip still set would keep part of the overlays in the back buffer, so it is lifted for the
    // copy and then set again.
    raster_clear_clip(back);
    raster_blit(back, r.left, r.top, saved.width, saved.height, saved, 0, 0);
    if (clipOn) raster_set_clip(back, clip);
}
