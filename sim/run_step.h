// Per-move stepping of the normal run: the air test, the step count, the steps with a stamp of
// the cutting kernel at each, the load per step against the tool's limits, the cut state, the
// drawing by run kind, the interference lines and the stop decision. The plug-in and high-speed
// runs use the same named steps.
#pragma once
#include <array>
#include <cstdint>

#include "core/tooltable.h"
#include "nc/nc_context.h"
#include "sim/kernel.h"
#include "sim/run_setup.h"

// Where the elementary moves come from: the NC interpreter in the application, scripted move
// streams in tests.
struct MoveSource {
    virtual ~MoveSource() = default;
    // Makes the next elementary move (NcContext.move and the block's words in NcContext.state).
    virtual void next_move(NcContext& nc) = 0;
    // Maps the move to the cutting side (length offset, mirror, rotation): move.cutStart,
    // cutEnd and cutCentre.
    virtual void move_to_cutting_side(NcContext& nc) = 0;
    // With PRE READ: the read-ahead says the block is to be passed over.
    virtual bool prefetch_skip(NcContext&) { return false; }
    // ---- the line test of the stop modes ----
    // The block just handed out still has moves to give (split points, held axis moves, cycle
    // or compensation points, the second step of a reference return): the next move reads no
    // line.
    virtual bool block_moves_pending(const NcContext&) { return false; }
    // With PRE READ: the next move needs no new line.
    virtual bool prefetch_ready(NcContext&) { return false; }
    // Reads the line of the next block into nc_line ahead of next_move, which then takes it as
    // held. Returns 1, or 0 when no line could be read (the end of a file, an input alarm). A
    // source without NC text has its next block ready and reads nothing.
    virtual int32_t read_next_line(NcContext&) { return 1; }
};

// Pen sets of a drawn path.
enum RunPathPens : int32_t {
    kPensCutPath = 0,      // the move before it is cut (PATH(START), PATH(RESULT))
    kPensTopPath = 1,      // path display of the programmed points
    kPensControlPath = 2,  // path display of the tool tip
};

// Looping sounds of a run.
enum RunSound : int32_t {
    kSoundAirCut = 0,  // "aircut1"
    kSoundCutting = 1, // "cutting1"
};

// What the run draws, plays and writes while it steps. The program implements every call (in
// app/, for the window and batch mode); tests hand in their own.
struct RunStepHooks {
    virtual ~RunStepHooks() = default;
    // ---- drawing ----
    // The path of the move; pathIndex is the reader plug-in's path colour (0-9) or -1.
    virtual void draw_move_path(const NcMove& move, int32_t pens, int32_t pathIndex) = 0;
    virtual void select_null_pen() = 0;
    // The changed region of the work redrawn (with the tool picture when toolDisplay is 1).
    virtual void draw_update_region(int32_t toolDisplay) = 0;
    // The tool picture moved to the control point.
    virtual void draw_move_tool(const NcVec& controlPoint) = 0;
    // The panel's control-point cells showing step k of the move.
    virtual void panel_control_point(int32_t step) = 0;
    // The panel's NC line cells: the line number and the NC text without its line end.
    virtual void panel_nc_line(int32_t line, std::string_view text) = 0;
    virtual void tool_window_repaint() = 0;
    virtual void dlg_progress_update() = 0;
    // ---- sounds ----
    virtual void snd_loop(int32_t sound) = 0;
    // The tool-change sound, played to its end.
    virtual void snd_play_tool_change() = 0;
    // ---- outputs ----
    // The required-values line of the tool that is being put away.
    virtual void write_required_values(int32_t previousTool) = 0;
    // Optimised outputs: one step of a move (cut 1 or 0, step number), the start position of a
    // G92 block, the words of a block (T, M, S) after the pending block is flushed.
    virtual void out_step(int32_t cut, int32_t step) = 0;
    virtual void out_write_start_position() = 0;
    virtual void out_write_block_words(int32_t tWord, int32_t mWord, int32_t sValue) = 0;
    // "T%02d" into the text cut data at a tool change of an optimising run.
    virtual void out_cut_data_tool(int32_t tool) = 0;
    // "T%02d" into the tool's load-limit log (limit kinds above 10).
    virtual void limit_log_tool(int32_t tool) = 0;
    // A limit-log line for a step over a limit of kind 11 or 12.
    virtual void limit_log_line(int32_t tool, int32_t cutClass, double value, double limit) = 0;
    // The per-step line "%d/%d:X%fY%fZ%f" of an interference (k of n at the control point).
    virtual void out_write_interference_step(int32_t k, int32_t n, const NcVec& controlPoint) = 0;
    // The line of an interference pending after a move.
    virtual void out_write_interference_line() = 0;
    // The stop decision at an interference; 1 ends the run.
    virtual int32_t msg_evaluate_stop_checks() = 0;
    // The interference state of the reports: 0 nothing pending, 1 recorded, 2 reported. Not 0
    // at a block head pauses the run.
    virtual int32_t interference_state() = 0;
};

// The per-run values of the driver and the stepping, kept across a pause.
struct RunStepState {
    int32_t tool_number = 0;     // tool in the spindle
    int32_t prepared_tool = 0;   // tool waiting at the changer (ATC TYPE WAIT, WAIT2)
    int32_t missing_tool = 0;    // the tool a change asked for that the tool table does not hold
    int32_t stop_code = 0;       // AlarmCode that ended the run (100 + NC alarm), 0 normal
    int32_t stop_decided = 0;    // the stop decision ended the run
    int32_t interference_pending = 0;  // an interference line is due after the move
    // The last stamp may serve the next one: only stamps of this run changed the heights since
    // it (set after a move's steps, taken by the next block).
    int32_t stamp_chain = 0;
    // Engagement record of an overload: tool (-1 empty), cut-direction class, control point.
    int32_t overload_tool = -1, overload_class = -1;
    NcVec overload_position{};
    NcVec stop_position{};       // control point where an interrupted run ended
    NcVec program_position{};    // control point less the work origin in X and Y
    std::array<NcVec, 2> tip{};  // tip points of the current move: start, end
    double step_length = 0;
    std::array<double, 3> load{};  // area per step length, moment per step length, removal rate
    int32_t z_only = 0;          // the current move changes Z alone
    int32_t rapid_axis_only = 0; // the current move is a rapid along the tool axis alone
    int32_t cut_class = -1;      // cut-direction class of the block, -1 no cut yet
    // Peak filter of a single-step move.
    int32_t peak_mode = 0;
    double peak_length = 0, peak_xy_length = 0, peak_xy_ratio = 0;
    int32_t steps_of_move = 0;   // n of the last stepped move
    int32_t sweeps = 0;          // moves the high-speed run swept since the run started
    int32_t stamps = 0;          // stamps since the run started
    double removed = 0;          // volume the stamps removed since the run started
};

struct RunPauseState;

// Everything the driver and the stepping work with.
struct RunDriver {
    RunContext& c;
    KernelState& ks;
    WorkState& work;
    const ToolTableState& table;
    MoveSource& moves;
    RunStepHooks& hooks;
    RunStepState& step;
    KernelAxes axes{};
    // The pause values of the run, kept across its pauses; the pause triggers at the head of
    // every block are tested only when it is set (sim_run_command sets it).
    RunPauseState* pause = nullptr;
};

// n = ceil(L / movePitch), at least truncate(2L / diameter + 0.99) for the scribing tool, at
// least 1.
int32_t sim_step_count(double length, double movePitch, int32_t toolKind, double diameter);

// Length of the cutting-side move: |delta| for rapids and lines, else the arc length with the
// third-axis rise (the rotated rise under a 3-D rotation).
double sim_move_length(const NcMove& move, int32_t thirdAxis, int32_t rotated3d);

// 1 when the move stays above the work and is passed over (a Z-only move up always is).
int32_t sim_air_test(const RunDriver& d);

// Cut-state update after a step that neither cut nor touched (or after an air move).
void sim_cut_state_air(RunDriver& d, int32_t rapid);

// The run cannot have the memory it needs (the scribing tool's copy of the surface before the
// run): the memory message, as a box or in a logging run's log entry, and the run ends
// interrupted.
void sim_run_memory_over(RunContext& c);

// Results of stepping a move.
enum StepResult : int32_t {
    kStepNext = 0,  // back to the block loop
    kStepEnd = 1,   // go to the end of the run (interrupted or the stop decision)
    kStepCut = 2,   // sim_step_prelude: the move is to be cut
};

// The per-step increments of a move taken in n steps: lines on the plane's three axes, arcs by
// angle (negative clockwise) and on the plane normal.
struct StepIncrements {
    double step1 = 0, step2 = 0, step3 = 0, angleStep = 0;
};

// The control point of step k of n (1 to n; exactly the cutting end at n): lines from the start
// by k increments, arcs about the centre with the radius going from the start's to the end's,
// under a 3-D rotation in the rotated plane.
void sim_step_control_point(const NcMove& move, const NcState& st, int32_t k, int32_t n, const StepIncrements& inc,
                            NcVec& cp);

// What every cutting run does with a move before it cuts it: the path drawn, a NURBS curve, IGNORE
// G00, the tip points, the air test and the minimum length. Returns kStepCut with the move's
// length in `length` when the move is to be cut, else the StepResult of a move that is done.
int32_t sim_step_prelude(RunDriver& d, double& length);

// The cut state becomes `state` (0 rapid or idle, 1 cutting, 2 feeding in air, 4 interference),
// with the looping cutting or air-cut sound when it turns to or from cutting (kinds 1 and 2).
void sim_set_cut_state(RunDriver& d, int32_t state);

// The escape test of a step: 1 when the operator ended the run; else the run is not interrupted.
int32_t sim_step_escape(RunDriver& d);

// The stop decision at an interference: 1 when it ends the run.
int32_t sim_step_stop_decision(RunDriver& d);

// Steps and stamps the current cutting-side move (run kinds 1 to 3). Returns a StepResult.
int32_t sim_step_move(RunDriver& d);

// The NURBS point list of a curve move: every point of the interpreter's curve (its spans in
// trunc(span length / PITCH(MOVE)) + 1 parts) mapped to the cutting side and stamped, with the
// load, the cut state of a feed move, the drawing by run kind, and the stop decision and the
// escape test at every point; the previous control point is the curve's cutting-side start for
// its first point, then the point before. Afterwards the move counts as a rapid (motion 0). A
// point that is not finite ends the run with the NURBS alarm. Returns a StepResult.
int32_t sim_step_nurbs(RunDriver& d);
