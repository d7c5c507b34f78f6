// Read-only height questions about the work grid for planning tool motion without cutting:
// whether a straight rapid move passes below the work's top, how high the tool tip must stay
// so that the current tool (neck, holder and attachment included) touches no grid point, and
// how high the work stands under a whole move.
#pragma once
#include <cstdint>

#include "core/current_tool.h"
#include "nc/nc_state.h"
#include "sim/kernel.h"
#include "work/work_grid.h"

struct HeightQueryContext {
    const WorkGrid& grid;
    const CurrentTool& tool;
    NcVec origin{};         // machine position of the active origin
    KernelAxes axes{};
    int32_t arborCheck = 0;  // the ARBOR CHECK mode
    double movePitch = 0;    // PITCH(MOVE)
    int32_t runKind = 0;     // RunKind of the run in progress
};

// The radius around the tip within which the current tool may touch the work.
double work_reach_radius(const HeightQueryContext& c);

// Looks for a grid point inside the XY rectangle of the move start..end (program coordinates)
// that stands higher than the tool tip at program height z. Returns 1 with the point's X, Y in
// program coordinates in out, else 0 (also without a work or during a path display).
int32_t work_find_cell_above_z(const HeightQueryContext& c, const double start[3], const double end[3], double z,
                               double out[2]);

// The lowest tip level, not below point[2], at which the current tool touches no grid point;
// point[0], point[1] are grid X, Y (from grid point (0, 0)).
float work_tool_touch_height(const HeightQueryContext& c, const double point[3]);

// A height the tool tip must stay above for the whole move start..end (program coordinates).
float work_max_height_under_move(const HeightQueryContext& c, const double start[3], const double end[3]);
