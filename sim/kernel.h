// The cutting kernel: one tool position (a stamp) applied to the work grid. Every grid point
// under the tool that lies above the tool's radial profile is lowered onto it, and the paint
// byte, line number, removed volume, engagement and interference flags are recorded.
//
// A stamp gives the same result, bit for bit, for every worker count: each band of rows writes
// only its own rows and collects its scalar results apart; the bands are merged in row order.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/controller.h"
#include "core/current_tool.h"
#include "core/display.h"
#include "core/settings.h"
#include "core/tooltable.h"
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

// The surface the scribing tool scribes below: the surface the work had before the run. It is
// the work's undo copy; a work that keeps no undo pair gets a private copy of its heights here.
struct ScribeReference {
    std::unique_ptr<float[]> copy;  // the private copy; null while the undo copy serves
    uint32_t cells = 0;             // cells of the copy
    int32_t failed = 0;             // a copy could not be had: the run ends with the memory message
};

// The profile of the general stamp: what its heights depend on besides the tip.
struct ProfileKey {
    int32_t kind = 0;
    float cornerRadius = 0;
    double v[16] = {};
    bool operator==(const ProfileKey&) const = default;
};

ProfileKey sim_profile_key(const CurrentTool& tool);

// The last general stamp. After it every point it walked within the cutting part lies at or
// below its profile there, as long as only later stamps lowered the heights since.
struct StampRecord {
    int32_t valid = 0;
    double tip[3] = {0, 0, 0};
    const float* heights = nullptr;  // the grid it cut
    int32_t nx = 0, ny = 0;
    double pitch = 0;
    int32_t firstCol = 0, endCol = -1, firstRow = 0, endRow = -1;  // its cell window
    ProfileKey profile;
};

// The kernel's state block. What every band of a shared stamp reads comes first and is written
// only between stamps' runs (the move's values at every stamp, on a line of their own); what the
// caller alone writes at every stamp starts a line after it, so that the workers' copies of the
// first lines stay valid.
struct KernelState {
    KernelGridParams grid;
    PeakFilter peak;
    int32_t watch_by_height = 0;            // the watched point pauses only at watch_height
    float watch_height = 0;
    int32_t pointByPoint = 0;  // every half-row walked point by point (tests compare the two walks)
    // Per column of the stamp's window, 1 where the column is drawn (a multiple of the mesh
    // step, or the last one); filled before the rows when the stamp projects its points.
    std::vector<uint8_t> meshColumns;
    alignas(64) KernelMoveParams move;

    alignas(64) StampResult result;
    EngagementStats engagement;
    RequiredValues required;
    KernelScreen screen;
    std::array<double, 3> step_position{};  // position of the current step, program coordinates
    ScribeReference scribe;
    // A stamp that does not descend passes over the points the last one left at or below its
    // profile nearer to it than to this one (tests compare with and without).
    int32_t skipCovered = 1;
    // Set by the caller before a stamp, for that stamp only: nothing but the last stamp of the
    // same run has changed the heights since it. sim_stamp_tool clears it.
    int32_t follows = 0;
    StampRecord lastStamp;
    int64_t passedOver = 0;  // points passed over that way, over the kernel's life
    // What the mesh flags depend on: the first column's place in the step, the window's width,
    // the step and where the last grid column falls in the window (-1 outside). The flags are
    // rewritten only when that changes, so that the workers' copies of them stay valid.
    std::array<int32_t, 4> meshKey{-1, -1, -1, -1};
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
    const KernelMoveParams* move = nullptr;  // KernelState.move, or the radius mill's own copy
    RequiredValues* required = nullptr;  // written only by a stamp that runs as one band
    double tip[3] = {0, 0, 0};
    int32_t radiusMill = 0;      // the radius mill's profile and distance rules
    int32_t neverFalls = 0;      // sim_profile_never_falls for this stamp
    double stepX = 0, stepY = 0; // |dx| and |dy| of the step
    // A profile that falls somewhere rises only beyond the ring of this radius; 0 everywhere.
    double ringR = 0, ringR2 = 0;
    double vx = 0, vy = 0;       // control point minus the previous control point
    int32_t vertical = 0;        // the control point did not move in XY
    int32_t lineValue = 0;       // what sim_store_cell_line_number writes
    int32_t markOffsets = 0;     // radius-offset interference marks every cut point
    int32_t rapid = 0;           // rapid interference applies to the cutting part
    int32_t keepVolume = 0;
    int32_t torque = 0;
    int32_t optimise = 0, highSpeed = 0;
    int32_t screenOn = 0;
    int32_t meshStep = 1;        // the screen's mesh step, at least 1
    int32_t estimates = 0;       // ARBOR CHECK mode 1 estimates (the stamp runs as one band)
    int32_t twoSectionNeck = 0;  // length types 3 and 13
    double L2 = 0, L3 = 0, L4 = 0;
    int32_t firstRow = 0, endRow = -1;
    double reach = 0;            // reach radius of the window
    // The points of the cutting part that this stamp cannot lower below what the last stamp at
    // (prevX, prevY) left there may be passed over (the last stamp's window and rows only): those
    // whose squared distance from this tip exceeds that from the last one by skipFrom at least,
    // and, while the tip does not descend, those within skipFlat2 of both tips (the flat bottom).
    int32_t skip = 0;
    double prevX = 0, prevY = 0;
    int32_t prevFirstCol = 0, prevEndCol = -1, prevFirstRow = 0, prevEndRow = -1;
    double skipFrom = 0;         // mm²; far above the rounding of the squared distances
    double skipFlat2 = -1;       // mm²; negative: none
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

// The largest radius of the holder step that reaches lowest below the work's top `topZ` with
// the tip at `tipZ` and the holder raised by `raise`; negative when no step reaches below it.
double sim_holder_reach(const CurrentTool& tool, double tipZ, double topZ, double raise);

// The cell window of a circle of radius `radius` about centre (x, y) (grid coordinates):
// columns ceil((x - R)/p) to trunc((x + R)/p), rows alike, the trailing side of a half footprint
// starting at the previous position. Returns 1 when the window is not empty, 0 otherwise. The
// bounds are not clamped.
int sim_circle_cell_window(const double centre[2], double radius, double pitch, int32_t nx, int32_t ny,
                           int32_t halfCode, double dx, double dy, int32_t& firstCol, int32_t& endCol,
                           int32_t& firstRow, int32_t& endRow);

// One stamp at ks.step_position. Results are in ks.result and ks.engagement (and
// ks.required, ks.screen.dirty, in.run.watchHit, in.grid.paintState and shape). Every tool kind
// has its stamp: the scribing tool and the radius mill their own ones below. Returns
// ks.result.cut.
int32_t sim_stamp_tool(KernelState& ks, const KernelInputs& in, int32_t runKind, int32_t step, double dx, double dy,
                       double dz);

// The part of a stamp before its rows: results reset, dirty rectangle, tip, flute top, the
// clearance band, reach radius, cell window and centre column. Fills `job` (its tip, the per-stamp
// values of the row walk, job.move = &mp) and `mp`. Returns 0 when nothing can be cut (the tip
// above the work, an empty window), 1 otherwise.
int sim_prepare_stamp(KernelState& ks, const KernelInputs& in, int32_t runKind, int32_t step, int32_t halfCode,
                      double dx, double dy, StampJob& job, KernelMoveParams& mp);

// Folds what the `bands` bands of the last thr_run_bands collected into the stamp's results,
// in row order.
void sim_merge_bands(KernelState& ks, const KernelInputs& in, const StampJob& job, int32_t bands);

// What sim_store_cell_line_number writes for the current move: its line at subprogram depth 0,
// else the main program's line that called the subprogram; negated for a generated move.
int32_t sim_cell_line_value(const KernelInputs& in);

// A stamp of the radius mill (ToolKind 9): the general stamp with the radius-mill profile, the
// distance rules and quick reject of a tool that is lowest on its ring, and CHIP-W CHECK on its
// recessed flat. It runs as one band on the calling thread and leaves KernelState.move as it was.
int32_t sim_stamp_radius_mill(KernelState& ks, const KernelInputs& in, int32_t runKind, int32_t step,
                              int32_t halfCode, double dx, double dy);

// A stamp of the scribing tool (ToolKind 99): every point of the tool's disc is set to the
// scribing depth below the surface before the run where that is lower, whatever the tip height,
// and takes the tool's pen and the line. Nothing on a rapid or at a feed at or above RAPID
// FEEDRATE. Every call starts from cleared results (cut 0, no flags, volume 0), so a run sees
// scribing as feeding. Without a reference surface it takes the private copy first; when that
// fails, ks.scribe.failed is set and nothing is scribed. Returns 0.
int32_t sim_stamp_scriber(KernelState& ks, const KernelInputs& in, int32_t runKind, int32_t step);

// The reference surface of the scribing tool: the undo copy (heightsB while the heights are
// heightsA, else heightsA) when the work keeps a valid undo pair, else the private copy; null when
// there is neither.
const float* sim_scribe_reference(const ScribeReference& ref, const WorkGrid& grid);

// Takes a private copy of the current heights, within the memory the work may take. Returns 1,
// or 0 (and sets ref.failed) when the copy cannot be had.
int sim_scribe_reference_take(ScribeReference& ref, const WorkGrid& grid);

// At the set-up of a run: forgets the last run's copy, and when the work keeps no undo pair and
// the tool table holds a scribing tool, takes the copy. Returns 1, or 0 when it cannot be had.
int sim_scribe_reference_for_run(ScribeReference& ref, const WorkGrid& grid, const ToolTableState& table);

// Frees the private copy at the end of a run; ref.failed stays for the run's end to read.
void sim_scribe_reference_free(ScribeReference& ref);

// The profile height above squared radius q (zones bottom, corner arc, side; and neck, holder
// and attachment), as single precision. (ex, ey) is the point's offset from the tip for the
// square attachment. Returns the zone: 1 to 3 cutting part, 4 neck, 5 holder or attachment,
// 0 when the point lies outside the attachment (no height).
int32_t sim_profile_height(const CurrentTool& tool, const StampJob& job, double q, double ex, double ey, float& z);

// The squared radius beyond which the cutting part's profile never falls, whatever the tip's
// height: 0 for a profile that rises from its axis; the radius mill's ring; the join where a
// concave corner that dips below the bottom starts; cutterR2 when a zone itself falls.
double sim_profile_rise_from(const CurrentTool& tool);

// A lower bound of the rise of the cutting part's height per unit of squared radius between any
// two squared radii up to reach2 (the profile as a function of q never rises slower): for a ball
// 1 / (2 cornerR), for a cone without a flat tip bottomSlope / (2 sqrt(reach2)); 0 when no such
// bound is known (a flat bottom, a torus, a side zone).
double sim_profile_least_rise(const CurrentTool& tool, double reach2);

// The squared radius up to which the cutting part stands exactly at the tip's height (a flat
// bottom or a flat drill tip), at most reach2; negative when it rises from the axis.
double sim_profile_flat_reach2(const CurrentTool& tool, double reach2);

// 1 when the cutting part's height as the fast walk computes it (zones bottom, corner arc,
// side) never falls with the squared radius from 0 to cutterR2 and is nowhere below the tip.
int32_t sim_profile_never_falls(const CurrentTool& tool, double tipZ, double centreHeight);

// A height at or below which no point beyond the cutting part is cut with the tip at the stamp's
// tip: below the lowest of the neck, holder and attachment heights; -infinity when the neck
// falls outward.
float sim_profile_rest_floor(const CurrentTool& tool, const StampJob& job);

// The cutting part's height only (zones bottom, corner arc, side), for the clearance band.
float sim_cutter_height(const CurrentTool& tool, double tipZ, double centreHeight, double q);

// The radius mill's cutting part at squared radius q (q up to cutterR2): the recessed flat
// cornerHeight above the tip inside radiusMillR2, else the corner arc, lowest (the tip) on the
// ring of radius arcCentreR and rising to the arc centre height C = tip + centreRise.
float sim_radius_mill_height(const CurrentTool& tool, double tipZ, double centreHeight, double q);

// The radius mill's profile widened by the clearance on both sides of its ring, at the point's
// radius r, for the clearance band.
float sim_radius_mill_band_height(const CurrentTool& tool, double tipZ, double centreHeight, double r);

// Updates engagement statistics for a contact at squared radius q with profile height z.
void sim_engagement_stats(EngagementStats& stats, int32_t tool, const std::array<double, 3>& position, double q,
                          double z, double tipZ);

// Processes rows firstRow..lastRow of `job` into `band`.
void sim_stamp_rows(const StampJob& job, int32_t firstRow, int32_t lastRow, BandResult& band);
