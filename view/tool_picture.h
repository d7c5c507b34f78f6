// Tool picture: the wire-frame silhouette of the current tool, its holder and its attachment
// over the shaded work. The silhouette is a surface of revolution: rings (radius, height above
// the tip) built once when a tool becomes current, each sampled at 36 angles; drawing the tool at
// a position only projects the prepared points and draws lines. During a run the picture
// follows the tool step by step: the rectangle of the previous picture is copied back from the
// back buffer, then the tool is drawn at the new position. Nothing of it runs in batch mode.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "core/arbor.h"
#include "core/current_tool.h"
#include "platform/raster.h"
#include "sim/kernel.h"
#include "view/draw_resources.h"
#include "view/tool_picture_box.h"
#include "view/view_state.h"

constexpr int32_t kToolRingAngles = 36;            // samples per ring, 10 degrees apart
constexpr double kToolRingStep = 0.17453292519943295;  // 10 degrees in radians

// The silhouette of the current tool. The tables hold one entry per ring built (a holder of many
// rows makes many rings: they are sized by what is built, never by a fixed count).
struct ToolOutline {
    int32_t allocated = 0;             // the tables are ready (after the first tool-table read)
    std::vector<double> radius;        // ring k's radius, mm
    std::vector<double> height;        // ring k's height above the tip, mm
    std::vector<double> ringX, ringY;  // radius(k) x cos / sin(j x 10 degrees), index k x 36 + j
    // Projected points: all X values, then all Y values; the Y of point i is at pointCount + i.
    std::vector<int16_t> screen;
    int32_t cuttingRings = 0;          // rings 0 .. cuttingRings - 1 form the cutting part
    int32_t toolRings = 0;             // rings 0 .. toolRings - 1 reach the holder's lower face
    int32_t ringCount = 0;
    int32_t anglesPerRing = kToolRingAngles;
    int32_t pointCount = 0;
    // Per attachment level the four lower corners, then the four upper ones.
    std::vector<std::array<RasterPoint, 8>> attachCorners;
    ToolPictureBox box;                // where the last picture was drawn
};

// Makes the tables ready; nothing in batch mode. They stay when the tool table is read again.
void draw_alloc_tool_tables(ToolOutline& outline, int32_t batchMode);
// Empties the tables and forgets the picture.
void draw_free_tool_tables(ToolOutline& outline);

// Rebuilds every ring and ring point from the current tool's derived profile and the slot's
// own holder record (`holder`, not enlarged by ARBOR CLEARANCE); `gridPitch` is the work grid's
// pitch, which sets the number of samples of the corner and oval zones (a pitch of 0 or less
// gives the fewest). Nothing before the tables are ready or in batch mode.
void draw_build_tool_outline(ToolOutline& outline, const CurrentTool& tool, const ArborDef& holder, double gridPitch,
                             int32_t batchMode);

// What placing and drawing the picture reads.
struct ToolPictureContext {
    const ViewState& view;
    const DrawResources& resources;
    const CurrentTool& tool;
    RasterRect viewRect;               // the view area: drawing is clipped to it, the erase stays in it
    bool slotDefined = false;          // the current tool's magazine slot is defined
    bool attachment = false;           // the machine has attachments and the mounted one is shown
    double gridOriginX = 0, gridOriginY = 0;
    std::array<double, 3> origin{};    // the work coordinate origin in use
    KernelAxes axes;                   // the controller's axes, as the cutting uses them
};

// The tip of the tool at a position in program coordinates, relative to the grid origin (z
// absolute), as the cutting places it: origin added, the tool length taken off the tool axis.
std::array<double, 3> draw_tool_tip(const ToolPictureContext& ctx, const std::array<double, 3>& position);

// Projects every ring point and the attachment corners of the tool at `position`.
void draw_project_tool(ToolOutline& outline, const ToolPictureContext& ctx, const std::array<double, 3>& position);
// The picture box from the projected points: square about the tip in the plan view, else the
// bounds of every point.
void draw_tool_bounds(ToolOutline& outline, const ToolPictureContext& ctx);
// Draws the projected picture into `dc`, clipped to the view area, then renews the box. Nothing
// when the slot is not defined or no outline is built. The pen and the clip of `dc` are as before.
void draw_tool_outline(ToolOutline& outline, const ToolPictureContext& ctx, RasterDC& dc);
// Erases the previous picture (its box, cut to the view and 2 pixels lower, copied from
// `backBuffer`) and draws the tool at `position` into `window`. Nothing when the slot is not
// defined or no outline is built.
void draw_move_tool(ToolOutline& outline, const ToolPictureContext& ctx, RasterDC& window,
                    const RasterSurface& backBuffer, const std::array<double, 3>& position);

// The rectangle the erase copies for a picture box: inclusive bounds cut to the view's pixels,
// the bottom two pixels lower; empty (left > right or top > bottom) when nothing is to be copied.
ToolPictureBox draw_tool_erase_box(const ToolPictureBox& box, const RasterRect& viewRect);
