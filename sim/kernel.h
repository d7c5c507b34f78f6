// The cutting kernel: one tool position (a stamp) applied to the work grid. Every grid point
// under the tool that lies above the tool's radial profile is lowered onto it, and the paint
// byte, line number, removed volume, engagement and interference flags are recorded.
//
// A stamp gives the same result, bit for bit, for every worker count: each band of rows writes
// only its own rows and collects its scalar results apart; the bands are merged in row order.
#pragma once
#include <array>
#include <cstdint>

#include "core/controller.h"
#include "core/current_tool.h"
#include "core/display.h"
#include "core/settings.h"
#include "nc/nc_state.h"
#include "sim/kernel_types.h"
#include "sim/run_state.h"
#include "sim/worker_pool.h"
#include "work/work_grid.h"

struct KernelState;
struct KernelInputs;

// The controller's machine axes shown as the grid's X and Y, and its tool axis.
struct KernelAxes {
    int32_t machineAxis1 = 0, machineAxis2 = 1, toolAxis = 2;
};

// The axes of a controller definition; an index outside 0 to 2 becomes the plain X, Y, Z one.
KernelAxes sim_kernel_axes(const ControllerDef& ctl);

// A stamp of its own kind (the scribing tool, the radius mill), provided by the run drivers.
using SpecialStampFn = void (*)(KernelState& ks, const KernelInputs& in, int32_t runKind, int32_t step,
                                int32_t halfCode, double dx, double dy);

// The kernel's state block.
struct KernelState {
    KernelGridParams grid;
    KernelMoveParams move;
    StampResult result;
    EngagementStats engagement;
    RequiredValues required;
    PeakFilter peak;
    KernelScreen screen;
    std::array<double, 3> step_position{};  // position of the current step, program coordinates
    int32_t watch_by_height = 0;            // the watched point pauses only at watch_height
    float watch_height = 0;
    SpecialStampFn stamp_scriber = nullptr;      // ToolKind 99
    SpecialStampFn stamp_radius_mill = nullptr;  // ToolKind 9
    WorkerPool pool;
};

// What a stamp reads besides its own state, and the few values it writes elsewhere
// (WorkGrid.shape and paintState, RunState.watchHit).
struct KernelInputs {
    const CurrentTool& tool;
    const Settings& settings;
    const NcState& nc;          // origin, control point, previous control point, tool number
    const NcMove& move;         // the cutting-side move of the step
    WorkGrid& grid;
    const WorkState& work;
    RunState& run;
    // Projects cut points into the screen arrays; called from several threads at once, so it
    // may only read the view.
    DisplayHost& display;
    int32_t toolLimitKind = 0;  // ToolLimit kind of the current tool; removed volume is kept when not 0
    int32_t batchMode = 0;      // no screen points, no watched point
    // Of the interpreter and the controller definition.
    int32_t ncSubDepth = 0;     // subprogram depth; 0 the main program
    int32_t ncLineCount = 0;    // lines read from the main program
    KernelAxes axes;
    int32_t radiusOffsetPaint = 0;  // CHECK RADIUS OFFSET with PENKI
};

// Per-stamp values shared by every band, built by sim_stamp_tool on its stack.
struct StampJob {
    const KernelState* ks = nullptr;
    const KernelInputs* in = nullptr;
    RequiredValues* required = nullptr;  // written only by a stamp that runs as one band
    double tip[3] = {0, 0, 0};
    double vx = 0, vy = 0;       // control point minus the previous control point
    int32_t vertical = 0;        // the control point did not move in XY
    int32_t lineValue = 0;       // what sim_store_cell_line_number writes
    int32_t markOffsets = 0;     // radius-offset interference marks every cut point
    int32_t rapid = 0;           // rapid interference applies to the cutting part
    int32_t keepVolume = 0;
    int32_t torque = 0;
    int32_t optimise = 0, highSpeed = 0;
    int32_t screenOn = 0;
    int32_t estimates = 0;       // ARBOR CHECK mode 1 estimates (the stamp runs as one band)
    int32_t twoSectionNeck = 0;  // length types 3 and 13
    double L2 = 0, L3 = 0, L4 = 0;
    int32_t firstRow = 0, endRow = -1;
};

// Copies the grid's current layers and geometry into the kernel's grid parameters.
void sim_set_grid_params(KernelGridParams& params, const WorkGrid& grid);

// A position in program coordinates, with the NC origin, as a point relative to the grid
// origin: out[0] and out[1] from the controller's machine axes, out[2] from its tool axis less
// `toolLength`. Every caller that turns a program position into a grid position uses this.
void sim_program_to_grid(const KernelGridParams& params, const KernelAxes& axes, const std::array<double, 3>& program,
                         const std::array<double, 3>& ncOrigin, double toolLength, double out[3]);

// The half-footprint code of a step (dx, dy, dz) of a move with the given motion and plane.
int32_t sim_half_code(int32_t motion, int32_t plane, double dx, double dy, double dz);

// The cell window of a circle of radius `radius` about centre (x, y) (grid coordinates):
// columns ceil((x - R)/p) to trunc((x + R)/p), rows alike, the trailing side of a half footprint
// starting at the previous position. Returns 1 when the window is not empty, 0 otherwise. The
// bounds are not clamped.
int sim_circle_cell_window(const double centre[2], double radius, double pitch, int32_t nx, int32_t ny,
                           int32_t halfCode, double dx, double dy, int32_t& firstCol, int32_t& endCol,
                           int32_t& firstRow, int32_t& endRow);

// One stamp at ks.step_position. Results are in ks.result and ks.engagement (and
// ks.required, ks.screen.dirty, in.run.watchHit, in.grid.paintState and shape). Returns
// ks.result.cut.
int32_t sim_stamp_tool(KernelState& ks, const KernelInputs& in, int32_t runKind, int32_t step, double dx, double dy,
                       double dz);

// The profile height above squared radius q (zones bottom, corner arc, side; and neck, holder
// and attachment), as single precision. (ex, ey) is the point's offset from the tip for the
// square attachment. Returns the zone: 1 to 3 cutting part, 4 neck, 5 holder or attachment,
// 0 when the point lies outside the attachment (no height).
int32_t sim_profile_height(const CurrentTool& tool, const StampJob& job, double q, double ex, double ey, float& z);

// The cutting part's height only (zones bottom, corner arc, side), for the clearance band.
float sim_cutter_height(const CurrentTool& tool, double tipZ, double centreHeight, double q);

// Updates engagement statistics for a contact at squared radius q with profile height z.
void sim_engagement_stats(EngagementStats& stats, int32_t tool, const std::array<double, 3>& position, double q,
                          double z, double tipZ);

// Processes rows slot.firstRow..slot.lastRow of `job` into slot.band.
void sim_stamp_rows(const StampJob& job, WorkerSlot& slot);
