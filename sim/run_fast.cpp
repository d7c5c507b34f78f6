// The high-speed run; see run_fast.h.
#include "sim/run_fast.h"

#include <cmath>

#include "sim/sweep.h"

namespace {

bool arc_motion(int32_t motion) { return motion == 2 || motion == 3; }

void derive_tool_values(RunContext& c)
{
    const ToolContext ctx{c.settings, c.machine, c.definitions, c.grid.pitch, c.sim.run.highSpeed != 0,
                          c.sim.run.optimise != 0};
    ttl_derive_tool_values(c.tool, ctx);
}

// What the kernel reads of the run. No load limit is asked for: the high-speed run evaluates no
// removed volume.
KernelInputs kernel_inputs(RunDriver& d)
{
    RunContext& c = d.c;
    NcContext& nc = c.nc;
    return KernelInputs{c.tool,    c.settings, nc.state,         nc.move,          c.grid,
                        d.work,    c.sim.run,  c.display,        0,                c.cl.cl_unattended_run ? 1 : 0,
                        nc.nc_sub_depth, nc.nc_line_count, d.axes, nc.ctl.radiusOffsetPaint};
}

// The cut state after a sweep or a stamp, from the kernel's cut flag alone.
void fast_cut_state(RunDriver& d)
{
    const StampResult& r = d.ks.result;
    const Settings& s = d.c.settings;
    const NcMove& move = d.c.nc.move;
    if (!r.cut) {
        sim_cut_state_air(d, move.motion == 0);
        return;
    }
    bool interference = s.checks.interference != 0 && (move.motion == 0 || move.feed >= s.checks.rapidFeedThreshold);
    if (s.checks.spindle != 0) {
        if (move.spindle == 0) interference = true;
        const double speed = d.c.nc.state.spindleSpeedValue;
        if (s.define.spindle_range_given && move.spindle == 1 &&
            (speed < s.define.spindle_low || speed > s.define.spindle_high))
            interference = true;
    }
    if (r.hitArbor || r.hitTaper || r.hitAttachment || r.hitLength || r.hitBottom) interference = true;
    sim_set_cut_state(d, interference ? 4 : 1);
}

// What follows the sweep or step k of n: in run kind 2 the changed region and the tool drawn at
// the last step or at an interference, then the escape key; at an interference its line and the
// stop decision. Kind 3 draws nothing and leaves the escape key to the block loop's head.
int32_t after_cut(RunDriver& d, int32_t k, int32_t n)
{
    RunContext& c = d.c;
    const Settings& s = c.settings;
    const NcVec& cp = c.nc.state.toolPosition;
    const int32_t cs = c.sim.cut_state;
    if (c.sim.run.kind == kRunSkipCut && (k == n || cs == 4)) {
        d.hooks.draw_update_region(s.define.tool_display);
        if (s.define.tool_display) d.hooks.draw_move_tool(cp);
        if (cs != 4 && sim_step_escape(d)) return kStepEnd;
    }
    if (cs == 4) {
        d.step.interference_pending = 1;
        d.hooks.out_write_interference_step(k, n, cp);
        if (sim_step_stop_decision(d)) return kStepEnd;
    }
    return kStepNext;
}

int show_control_point(RunDriver& d, int32_t k)
{
    RunContext& c = d.c;
    const NcState& st = c.nc.state;
    const NcVec& cp = st.toolPosition;
    d.step.program_position = {cp[0] - st.origin[0], cp[1] - st.origin[1], cp[2]};
    const int pumped = c.host.pump_messages();
    if (c.sim.run.kind <= kRunSkipCut) d.hooks.panel_control_point(k);
    return pumped;
}

constexpr int32_t kSweepDeclined = -1;

// One pass of the sweep: kStepNext, kStepEnd, or kSweepDeclined when the sweep cannot take the
// move (nothing has been cut then).
int32_t sweep_move(RunDriver& d)
{
    RunContext& c = d.c;
    NcMove& move = c.nc.move;
    NcState& st = c.nc.state;
    st.previous_control_point = move.cutStart;
    st.toolPosition = move.cutEnd;
    show_control_point(d, 1);
    const KernelInputs in = kernel_inputs(d);
    if (sim_sweep_planar_move(d.ks, in, move, c.sim.run.kind) < 0) return kSweepDeclined;
    ++d.step.sweeps;
    d.step.steps_of_move = 0;
    fast_cut_state(d);
    return after_cut(d, 1, 1);
}

int32_t step_move(RunDriver& d, double length)
{
    RunContext& c = d.c;
    NcMove& move = c.nc.move;
    NcState& st = c.nc.state;
    const int32_t kind = c.sim.run.kind;
    const std::array<int32_t, 3> ax{st.planeAxis1, st.planeAxis2, st.drillAxis};
    const bool arc = arc_motion(move.motion);
    const int32_t n = sim_fast_step_count(length, c.settings.define.move_pitch, d.step.z_only);
    d.step.steps_of_move = n;
    d.step.step_length = length / n;

    // The step along the plane normal in single precision, as the arcs of the normal run.
    StepIncrements inc;
    inc.step3 = double(float(move.delta[size_t(ax[2])] / n));
    if (arc) {
        inc.angleStep = move.sweep / n;
        if (move.motion == 2) inc.angleStep = -inc.angleStep;
    } else {
        inc.step1 = move.delta[size_t(ax[0])] / n;
        inc.step2 = move.delta[size_t(ax[1])] / n;
    }

    const KernelInputs in = kernel_inputs(d);
    const size_t m[3] = {size_t(d.axes.machineAxis1), size_t(d.axes.machineAxis2), size_t(d.axes.toolAxis)};
    // The last stamp may serve the next one of this move while no message was handled and no
    // stop was weighed between them.
    bool chained = false;
    for (int32_t k = 1; k <= n; ++k) {
        st.previous_control_point = k == 1 ? move.cutStart : st.toolPosition;
        NcVec& cp = st.toolPosition;
        sim_step_control_point(move, st, k, n, inc, cp);
        const NcVec& prev = st.previous_control_point;
        // The step on the grid's X and Y and the tool axis, whatever the plane.
        double step[3];
        for (size_t i = 0; i < 3; ++i) {
            if (arc) step[i] = cp[m[i]] - prev[m[i]];
            else step[i] = int32_t(m[i]) == ax[2] ? inc.step3 : move.delta[m[i]] / n;
        }
        if (show_control_point(d, k)) chained = false;
        d.ks.step_position = cp;
        d.ks.follows = chained ? 1 : 0;
        sim_stamp_tool(d.ks, in, kind, kind == kRunCutResult ? 0 : k, step[0], step[1], step[2]);
        if (d.ks.scribe.failed) {
            sim_run_memory_over(c);
            return kStepEnd;
        }
        ++d.step.stamps;
        fast_cut_state(d);
        chained = c.sim.cut_state != 4;
        if (after_cut(d, k, n) == kStepEnd) return kStepEnd;
    }
    return c.sim.run.interrupted ? kStepEnd : kStepNext;
}

}  // namespace

bool sim_run_is_fast(uint32_t command) { return command == kCmdFastSkipCut || command == kCmdFastCutResult; }

int32_t sim_fast_move_way(const RunDriver& d)
{
    const NcMove& m = d.c.nc.move;
    const NcState& st = d.c.nc.state;
    const int32_t kind = d.c.tool.kind;
    // These two cut by rules of their own, which only their stamps know.
    if (kind == kToolRadius || kind == kToolScriber) return kFastStepped;
    const bool ball = kind == kToolBall;
    const size_t z = size_t(d.axes.toolAxis);
    if (m.motion == 0 || m.motion == 1) {
        if (d.step.z_only) return kFastStepped;
        return m.cutStart[z] == m.cutEnd[z] || ball ? kFastSwept : kFastStepped;
    }
    if (!arc_motion(m.motion)) return kFastStepped;
    const size_t normal = size_t(st.drillAxis);
    if (st.rotationState == 2)
        for (size_t i = 0; i < 3; ++i)
            if (m.normal[i] != (i == normal ? 1.0 : 0.0)) return kFastStepped;
    if ((st.drillAxis == d.axes.toolAxis || ball) && m.cutStart[normal] == m.cutEnd[normal]) return kFastSwept;
    return kFastStepped;
}

int32_t sim_fast_step_count(double length, double movePitch, int32_t singleStep)
{
    if (singleStep) return 1;
    // A pitch of 0 or less never comes from the settings; it is taken as their default of 1.
    if (!(movePitch > 0)) movePitch = 1.0;
    double n = std::trunc(length / movePitch + 0.99);
    if (!(n < 1e8)) n = 1e8;
    return n < 1 ? 1 : int32_t(n);
}

int32_t sim_run_fast(RunDriver& d, uint32_t command)
{
    RunContext& c = d.c;
    if (c.grid.shape == 0) return kRunNormalNone;
    // A paused normal run is resumed or ended by its own commands only.
    if (sim_run_paused(c) && !c.sim.run.highSpeed) return kRunNormalPaused;
    c.sim.run.highSpeed = 1;
    derive_tool_values(c);
    const int32_t r = sim_run_normal(d, command);
    if (r == kRunNormalNone) sim_fast_run_ended(c);
    return r;
}

int32_t sim_step_fast(RunDriver& d)
{
    double length = 0;
    if (const int32_t done = sim_step_prelude(d, length); done != kStepCut) return done;
    if (sim_fast_move_way(d) == kFastSwept) {
        const int32_t r = sweep_move(d);
        if (r != kSweepDeclined) return r;
    }
    return step_move(d, length);
}

void sim_fast_run_ended(RunContext& c)
{
    RunState& run = c.sim.run;
    run.kind = kRunNone;
    run.stoppedByOperator = 0;
    run.highSpeed = 0;
    derive_tool_values(c);
}
