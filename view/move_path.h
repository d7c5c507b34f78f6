// The path of an elementary move drawn straight on the window: rapid moves dotted, feed moves
// solid (dash-dotted at or above the rapid feed), arcs and helices as chains of short lines,
// NURBS curves through the interpreter's curve drawing, and an optional mark at the start.
#pragma once
#include <array>
#include <cstdint>

#include "core/settings.h"
#include "nc/nc_context.h"
#include "platform/raster.h"
#include "sim/kernel.h"
#include "view/draw_resources.h"
#include "view/draw_state.h"
#include "view/view_state.h"
#include "work/work_grid.h"

// The most lines an arc is drawn with; finer chains draw the same pixels at any sensible scale.
constexpr int32_t kMaxArcSegments = 65536;

// What a move's path is drawn with besides the move itself.
struct MovePathContext {
    RasterDC& window;                // the shared window drawing context
    const ViewState& view;
    const DrawState& draw;           // its view clip region
    const DrawResources& resources;  // the construction pen
    const Settings& settings;        // RAPID FEEDRATE, PITCH(MOVE), CONSTRUCTION POINT
    const WorkGrid& grid;            // the grid origin
    const NcState& nc;               // the work origin in use, the plane axes, the G68 state
    KernelAxes axes;                 // the machine axes shown as the grid's X and Y, the tool axis
    double toolLength = 0;           // the current tool's length
    int32_t runKind = 0;             // kRunPathTip draws the control point, the others the tool tip
    int32_t hideRapid = 0;           // the Shift key was held when the run started
    // The interpreter that holds the curve of a NURBS move (and maps its points to the cutting
    // side); without one a NURBS move draws nothing.
    const NcContext* interpreter = nullptr;
};

// out = base + m * w + a * e / |e| with e = b * u + c * v; out is left as it is when |e| is 0.
void draw_offset_point(const NcVec& base, const NcVec& u, const NcVec& v, const NcVec& w, double a, double b,
                       double c, double m, NcVec& out);

// Number of lines an arc of the given length in its plane and change h along the plane normal
// is drawn with: ceil(sqrt(length^2 + h^2) / movePitch), at least 3 and at most
// kMaxArcSegments; a move pitch of 0 or less (or not a number) counts as 1. 0 when the length
// or h is not a number.
int32_t draw_arc_segments(double arcLength, double h, double movePitch);

// The pens of a path: the reader plug-in's path colour `pathIndex` of module `pluginModule` when
// that module reported it, else the set named by `pens` (RunPathPens: 0 cut path, 1 top path,
// 2 control path; any other value the cut path).
const PathPens& draw_path_pens(const DrawResources& res, int32_t pens, int32_t pluginModule, int32_t pathIndex);

// Draws `move` on the window, clipped to the view (the clip stays selected), with transparent
// pattern gaps: a rapid move (unless hidden) from start to end with the dotted pen; a line with
// the solid pen, or the dash-dotted one when its feed is at or above RAPID FEEDRATE; an arc
// (motion 2 or 3) with the solid pen as draw_arc_segments lines about its cutting-side centre
// with the radius going from the start to the end radius and the rise spread evenly (about the
// move's plane normal under a G68 rotation); a NURBS move with the solid pen as the
// interpreter's curve drawing gives its points (nc_nurbs_draw), joined by two-point lines, with
// a small square of the construction pen at each span's start under CONSTRUCTION POINT. Points are the
// cutting-side positions with the work origin, less the grid origin, and less the tool length
// along the tool axis except in the control-point path run. With CONSTRUCTION POINT on, a small
// cross marks the start of a rapid, line or arc move that was drawn. Nothing in batch mode.
// Returns 1 when something was drawn, else 0.
int draw_move_path(MovePathContext& ctx, const NcMove& move, const PathPens& pens);
