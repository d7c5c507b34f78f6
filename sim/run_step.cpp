// The steps of one move: air test, step count, stamps, load against the tool's limits, cut
// state, drawing and the stop decision.
#include "sim/run_step.h"

#include <cmath>

namespace {

// These are the motion codes compared with NcMove::motion. The other arc direction, code 3, has no
// constant and is tested as a plain number in arc_motion.
constexpr int32_t kMotionRapid = 0, kMotionLine = 1, kMotionCw = 2, kMotionNurbs = 132;

bool arc_motion(int32_t motion) { return motion == 2 || motion == 3; }

// Indices into an NcVec: the first two span the plane an arc turns in, and the third is the axis
// square to it, along which a helix rises.
std::array<int32_t, 3> plane_axes(const NcState& st) { return {st.planeAxis1, st.planeAxis2, st.drillAxis}; }

// A tool number outside the table gives 0, which step_load takes as a tool without a limit, so an
// unknown tool is neither stopped nor logged.
int32_t tool_limit_kind(const RunDriver& d)
{
    const int32_t t = d.step.tool_number;
    if (t < 0 || size_t(t) >= d.table.tool_limits.size()) return 0;
    return d.table.tool_limits[size_t(t)].kind;
}

// What the kernel is handed for the stamps of the current move.
KernelInputs kernel_inputs(RunDriver& d, int32_t radiusOffsetPaint)
{
    RunContext& c = d.c;
    NcContext& nc = c.nc;
    return KernelInputs{c.tool,      c.settings,
                        nc.state,    nc.move,
                        c.grid,      d.work,
                        c.sim.run,   c.display,
                        tool_limit_kind(d),
                        c.cl.cl_unattended_run ? 1 : 0,
                        nc.nc_sub_depth,
                        nc.nc_line_count,
                        d.axes,
                        radiusOffsetPaint};
}

// The limit is stored per cut class, 0 to 3. An unknown tool or a class outside that range, such
// as a negative one from a stamp, gives 0, and step_load then skips the comparison.
float tool_limit_value(const RunDriver& d, int32_t cls)
{
    const int32_t t = d.step.tool_number;
    if (t < 0 || size_t(t) >= d.table.tool_limits.size() || cls < 0 || cls > 3) return 0;
    return d.table.tool_limits[size_t(t)].value[size_t(cls)];
}

// Sound follows changes of state and not the state itself, so a long cut does not restart its loop
// at every step. Entering 1 starts the cutting sound, and leaving 1 for 0 or 2 starts the air
// sound. A change to 4 leaves the current loop playing. Runs above kRunSkipCut change no sound,
// but the state is still stored for them.
void set_cut_state(RunDriver& d, int32_t state)
{
    int32_t& cs = d.c.sim.cut_state;
    const bool sound = d.c.settings.define.sound_on && d.c.sim.run.kind <= kRunSkipCut;
    if (state == 1) {
        if (cs != 1 && sound) d.hooks.snd_loop(kSoundCutting);
    } else if (state != 4 && cs == 1 && sound) {
        d.hooks.snd_loop(kSoundAirCut);
    }
    cs = state;
}

// Load per step against the tool's limits; the optimiser's per-length values.
void step_load(RunDriver& d, const NcMove& move, int32_t k, double stepLength)
{
    RunState& run = d.c.sim.run;
    const StampResult& r = d.ks.result;
    const int32_t limitKind = tool_limit_kind(d);
    // The optimising run needs the volume and moment per unit of length for its output and
    // compares nothing with the tool's limits. out_step is called for air steps too, with 0 as its
    // first argument.
    if (run.optimise) {
        d.step.load[0] = stepLength > 0 ? r.volume / stepLength : 0;
        d.step.load[1] = stepLength > 0 ? r.moment / stepLength : 0;
        d.hooks.out_step((r.cut || r.contact > 0) ? 1 : 0, k);
        return;
    }
    // Only feed stamps that removed material are weighed. The test of stepLength also protects the
    // divisions below.
    if (move.motion == kMotionRapid || !r.cut || limitKind == 0 || stepLength <= 0) return;
    const double area = r.volume / stepLength;
    d.step.load[0] = area;
    d.step.load[1] = r.moment / stepLength;
    // The feed is taken per minute and turned into a rate per second. A volume of 2 over a step of
    // 0.5 gives an area of 4, and at a feed of 600 the rate is 4 * 600 / 60 = 40.
    d.step.load[2] = area * move.feed * (1.0 / 60.0);
    const double limit = tool_limit_value(d, r.cutClass);
    if (!(limit > 0)) return;
    // Kinds 1 and 11 compare the area, the other kinds the rate. A value equal to the limit still
    // passes.
    const double value = (limitKind == 1 || limitKind == 11) ? area : d.step.load[2];
    if (value <= limit) return;
    // Kinds 1 and 2 end the run: the flag makes step_cut_state report interference, which leads to
    // the stop decision, and the tool, class and position are kept with it. Other kinds only write
    // a log line and cutting goes on.
    if (limitKind == 1 || limitKind == 2) {
        run.overloadStop = 1;
        d.step.overload_tool = d.step.tool_number;
        d.step.overload_class = r.cutClass;
        d.step.overload_position = d.c.nc.state.toolPosition;
    } else {
        d.hooks.limit_log_line(d.step.tool_number, r.cutClass, value, limit);
    }
}

// Cut-state update after a stamp.
void step_cut_state(RunDriver& d, const NcMove& move, bool rapidRule)
{
    const StampResult& r = d.ks.result;
    const Settings& s = d.c.settings;
    const NcState& st = d.c.nc.state;
    // Touching without removing volume counts as contact, so a tool that rubs on the work is not
    // taken as being in air. For curves rapidRule is false, so their air state is 2 and never 0.
    if (!(r.cut || r.contact > 0)) {
        sim_cut_state_air(d, rapidRule && move.motion == kMotionRapid);
        return;
    }
    bool interference = false;
    // A feed at or above the threshold is judged like a rapid. In the optimising run a stamp that
    // reports contact is exempt from this rule, though the checks below still apply to it.
    if (s.checks.interference != 0 && rapidRule &&
        (move.motion == kMotionRapid || move.feed >= s.checks.rapidFeedThreshold) &&
        (!d.c.sim.run.optimise || r.contact == 0))
        interference = true;
    // Cutting with the spindle code at 0 is interference. The speed range is checked only for
    // spindle code 1, and only when the settings give a range; both of its ends are allowed
    // values.
    if (s.checks.spindle != 0 && r.cut) {
        if (move.spindle == 0) interference = true;
        if (s.define.spindle_range_given && move.spindle == 1 &&
            (st.spindleSpeedValue < s.define.spindle_low || st.spindleSpeedValue > s.define.spindle_high))
            interference = true;
    }
    if (r.hitArbor || r.hitTaper || r.hitAttachment || r.hitLength || r.hitBottom) interference = true;
    // step_load must have run before this for the same stamp, or an overload would show only at
    // the next one. The flag is not cleared here, so later stamps in contact are interference as
    // well.
    if (d.c.sim.run.overloadStop) interference = true;
    set_cut_state(d, interference ? 4 : 1);
}

// The escape test of a step: 1 when the operator ended the run.
int32_t step_escape(RunDriver& d)
{
    const Settings& s = d.c.settings;
    RunState& run = d.c.sim.run;
    const bool ended = d.c.host.end_requested();
    // A request to end the program counts in every mode, while the escape key counts only outside
    // synchronised runs and with the main window in front, so that a key typed into another
    // program does not end the run.
    if (ended || (s.sync.sync_mode == 0 && d.c.host.main_window_foreground() &&
                  d.c.host.key_down(uint32_t(s.define.escape_key)))) {
        if (s.define.sound_on) d.c.services.snd_stop_all();
        run.interrupted = 1;
        run.stoppedByOperator = 1;
        // The program's end gives its own exit code.
        if (d.c.cl.cl_unattended_run && !ended) d.c.host.app_set_exit_code(-1);
        d.step.stop_position = d.c.nc.state.toolPosition;
        return 1;
    }
    // A step that goes on clears the flag, so the tests after the step loops see only what was set
    // since the last escape test.
    run.interrupted = 0;
    return 0;
}

// The stop checks decide whether the run really ends. On 0 the callers carry on with the move,
// even after interference.
int32_t stop_decision(RunDriver& d)
{
    if (d.hooks.msg_evaluate_stop_checks() == 1) {
        d.step.stop_decided = 1;
        return 1;
    }
    return 0;
}

}  // namespace

int32_t sim_step_count(double length, double movePitch, int32_t toolKind, double diameter)
{
    // The settings never hold a pitch of 0 or less; one that comes here all the same is taken
    // as the settings reader's default of 1.
    if (!(movePitch > 0)) movePitch = 1.0;
    // Rounding up keeps each step no longer than the pitch: a length of 10.2 at a pitch of 1 gives
    // 11 steps of about 0.93.
    double n = std::ceil(length / movePitch);
    // A scriber also needs steps of about half its diameter, however coarse the pitch. Length 10,
    // diameter 2 and pitch 5 give 2 steps by pitch but trunc(10.99) = 10 here, and the larger
    // count wins.
    if (toolKind == kToolScriber && diameter > 0) n = std::max(n, std::trunc(2.0 * length / diameter + 0.99));
    // A count that does not fit is kept finite; no real move comes near it.
    if (!(n < 1e8)) n = 1e8;
    // At least one step is returned, even for a length of 0, because the callers divide by this
    // count.
    return n < 1 ? 1 : int32_t(n);
}

double sim_move_length(const NcMove& move, int32_t thirdAxis, int32_t rotated3d)
{
    if (!arc_motion(move.motion))
        return std::sqrt(move.delta[0] * move.delta[0] + move.delta[1] * move.delta[1] + move.delta[2] * move.delta[2]);
    // An arc with a rise is a helix, whose length follows from its unrolled triangle: an arc
    // length of 3 and a rise of 4 give 5. In a rotated plane the rise lies along no single axis,
    // so move.rise replaces the delta.
    const double rise = rotated3d ? move.rise : move.delta[size_t(thirdAxis)];
    return std::sqrt(move.arcLength * move.arcLength + rise * rise);
}

int32_t sim_air_test(const RunDriver& d)
{
    const NcMove& move = d.c.nc.move;
    const NcState& st = d.c.nc.state;
    const int32_t toolAxis = d.axes.toolAxis;
    // With z_only set, a move in the positive direction of the tool axis is air wherever it
    // starts, even below the top of the work.
    if (d.step.z_only && move.delta[size_t(toolAxis)] > 0) return 1;
    // In these moves the tip height changes evenly from start to end, so two ends above the top
    // prove the whole path clear. An arc in another plane can dip between its ends and has to be
    // stamped. A scriber is never judged by its tip height.
    if (move.motion == kMotionRapid || move.motion == kMotionLine ||
        (arc_motion(move.motion) && st.drillAxis == toolAxis)) {
        if (d.step.tip[0][2] > d.c.grid.topZ && d.step.tip[1][2] > d.c.grid.topZ && d.c.tool.kind != kToolScriber)
            return 1;
    }
    return 0;
}

void sim_cut_state_air(RunDriver& d, int32_t rapid) { set_cut_state(d, rapid ? 0 : 2); }

// This only reports and marks the run as interrupted; the caller has to leave the move with
// kStepEnd itself.
void sim_run_memory_over(RunContext& c)
{
    constexpr const char* kText = "Memory over! Try again!";
    msg_show_or_log(c.notifier, c.sim.run.loggingRun, c.nc.nc_path, kText, kText, c.nc.nc_line_count);
    c.sim.run.interrupted = 1;
}

void sim_step_control_point(const NcMove& move, const NcState& st, int32_t k, int32_t n, const StepIncrements& inc,
                            NcVec& cp)
{
    const std::array<int32_t, 3> ax = plane_axes(st);
    const bool arc = arc_motion(move.motion);
    const bool rotated3d = st.rotationState == 2;
    const double step1 = inc.step1, step2 = inc.step2, step3 = inc.step3, angleStep = inc.angleStep;
    // The last step takes the exact end point, so rounding in the increments is not carried into
    // the next move. The other points are computed from the start with k and not from the point
    // before, which keeps errors from adding up.
    if (k == n) {
        cp = move.cutEnd;
    } else if (!arc) {
        cp[size_t(ax[0])] = move.cutStart[size_t(ax[0])] + k * step1;
        cp[size_t(ax[1])] = move.cutStart[size_t(ax[1])] + k * step2;
        cp[size_t(ax[2])] = move.cutStart[size_t(ax[2])] + k * step3;
    } else {
        const double f = double(k) / n;
        // The radius runs evenly from start to end, so an arc whose two radii differ closes
        // without a jump: 10 and 10.02 give 10.01 at step 2 of 4.
        const double r = (1.0 - f) * move.startRadius + f * move.endRadius;
        const double a = k * angleStep;
        if (!rotated3d) {
            // The start direction is turned by the angle a within the plane; a quarter turn takes
            // (1, 0) to (0, 1).
            const double u1 = move.startDir[size_t(ax[0])], u2 = move.startDir[size_t(ax[1])];
            cp[size_t(ax[0])] = move.cutCentre[size_t(ax[0])] + r * (std::cos(a) * u1 - std::sin(a) * u2);
            cp[size_t(ax[1])] = move.cutCentre[size_t(ax[1])] + r * (std::sin(a) * u1 + std::cos(a) * u2);
            cp[size_t(ax[2])] = move.cutStart[size_t(ax[2])] + k * step3;
        } else {
            NcVec dir{};
            double len = 0;
            for (size_t i = 0; i < 3; ++i) {
                dir[i] = std::cos(a) * move.startDir[i] + std::sin(a) * move.startTangent[i];
                len += dir[i] * dir[i];
            }
            // The direction is brought to length 1 so that r alone sets the distance from the
            // centre. A zero direction leaves the point on the arc's axis instead of dividing by
            // zero.
            len = std::sqrt(len);
            for (size_t i = 0; i < 3; ++i)
                cp[i] = move.cutCentre[i] + (k * move.rise / n) * move.normal[i] + (len > 0 ? r * dir[i] / len : 0);
        }
    }
}

// Cuts a whole curve as one move. nc_nurbs_steps produces the points and calls the lambda for
// each, which maps, stamps, weighs and draws it much as sim_step_move does for a step. Returning
// false from the lambda breaks off the curve. The result is kStepEnd or kStepNext, never kStepCut,
// so the caller does no stamping of its own afterwards.
int32_t sim_step_nurbs(RunDriver& d)
{
    RunContext& c = d.c;
    NcContext& nc = c.nc;
    NcMove& move = nc.move;
    NcState& st = nc.state;
    const Settings& s = c.settings;
    RunState& run = c.sim.run;
    const int32_t kind = run.kind;
    // A curve's points are stamped without the radius-offset paint.
    const KernelInputs in = kernel_inputs(d, 0);

    // The points are mapped one by one from where the curve starts on the cutting side.
    const NcVec curveStart = move.cutStart;
    move.cutEnd = curveStart;
    int32_t points = 0;
    bool ended = false;
    // As in a straight move: the last point's stamp serves the next while nothing came between.
    bool chained = false;
    auto step = [&](const NurbsStep& p) {
        ++points;
        // This has to be read before toolPosition is overwritten below, since that still holds the
        // point stamped last.
        st.previous_control_point = p.firstOfCurve ? curveStart : st.toolPosition;
        move.end = p.point;
        d.moves.move_to_cutting_side(nc);
        if (nc.nc_alarm > 0) {
            run.interrupted = 1;
            // NC alarms are passed on as stop codes from 100 up; alarm 12 becomes 112.
            d.step.stop_code = 100 + nc.nc_alarm;
            ended = true;
            return false;
        }
        for (size_t i = 0; i < 3; ++i) move.delta[i] = move.cutEnd[i] - move.cutStart[i];
        NcVec& cp = st.toolPosition;
        cp = move.cutEnd;
        d.step.program_position = {cp[0] - st.origin[0], cp[1] - st.origin[1], cp[2]};
        if (c.host.pump_messages()) chained = false;
        if (kind <= kRunSkipCut) d.hooks.panel_control_point(p.j);

        const size_t m1 = size_t(d.axes.machineAxis1), m2 = size_t(d.axes.machineAxis2), mt = size_t(d.axes.toolAxis);
        const double stepLength = std::hypot(move.delta[0], move.delta[1], move.delta[2]);
        d.step.step_length = stepLength;
        d.ks.step_position = cp;
        d.ks.follows = chained && !p.firstOfCurve ? 1 : 0;
        sim_stamp_tool(d.ks, in, kind, kind == kRunCutResult ? 0 : p.j, move.delta[m1], move.delta[m2], move.delta[mt]);
        if (d.ks.scribe.failed) {
            sim_run_memory_over(c);
            ended = true;
            return false;
        }
        ++d.step.stamps;
        d.step.removed += d.ks.result.volume;
        if (d.ks.result.cutClass >= 0) d.step.cut_class = d.ks.result.cutClass;

        // A curve is a feed move: the rapid rule of the cut state does not apply.
        step_load(d, move, 1, stepLength);
        step_cut_state(d, move, false);

        const int32_t cs = c.sim.cut_state;
        chained = cs != 4;
        const bool lastOrInterference = p.lastOfCurve || cs == 4;
        // A real cut skips the redraw while the tool feeds through air, except at the last point.
        // A skip cut draws only at the last point or at interference.
        if ((kind == kRunRealCut && (cs != 2 || lastOrInterference)) || (kind == kRunSkipCut && lastOrInterference)) {
            d.hooks.draw_update_region(s.define.tool_display);
            if (cs == 1 || cs == 4) d.hooks.draw_move_tool(cp);
        }
        if (cs == 4) {
            d.step.interference_pending = 1;
            d.hooks.out_write_interference_step(p.j, p.parts, cp);
            if (stop_decision(d)) {
                ended = true;
                return false;
            }
        }
        if (step_escape(d)) {
            ended = true;
            return false;
        }
        return true;
    };
    const int32_t result = nc_nurbs_steps(nc.nurbs, s.define.move_pitch, step);
    d.step.steps_of_move = points;
    // The lambda has already recorded why it stopped, so this comes before the result of the
    // broken-off walk is looked at.
    if (ended) return kStepEnd;
    if (result == kNurbsStepsNotFinite || result == kNurbsStepsNoCurve) {
        // The reader checked the curve; a point that still comes out not finite, or a curve
        // move without its curve, is not cut.
        nc_nurbs_raise(nc, result == kNurbsStepsNoCurve ? kNurbsNoCurve : kNurbsNotFinite);
        run.interrupted = 1;
        d.step.stop_code = 100 + nc.nc_alarm;
        return kStepEnd;
    }
    if (run.interrupted) return kStepEnd;
    if (c.sim.cut_state == 4 && stop_decision(d)) return kStepEnd;
    // After a completed curve the move no longer carries the curve code, so later readers of the
    // move do not take it for a curve.
    move.motion = kMotionRapid;
    return kStepNext;
}

// Settles the moves that need no step loop. Only kStepCut asks the caller to stamp, and only then
// is length ready for use; the other results mean that the move is done or the run ends.
int32_t sim_step_prelude(RunDriver& d, double& length)
{
    RunContext& c = d.c;
    NcContext& nc = c.nc;
    NcMove& move = nc.move;
    NcState& st = nc.state;
    const Settings& s = c.settings;
    RunState& run = c.sim.run;
    const int32_t kind = run.kind;
    const std::array<int32_t, 3> ax = plane_axes(st);

    // The path before the move is cut.
    if (((kind == kRunRealCut || kind == kRunSkipCut) && s.define.path_start) ||
        (kind == kRunCutResult && s.define.path_result))
        d.hooks.draw_move_path(move, kPensCutPath, -1);
    if (kind == kRunRealCut || kind == kRunSkipCut) d.hooks.select_null_pen();
    // The peak filter is switched off for every move, curves included, because sim_step_move only
    // ever switches it on.
    d.step.peak_mode = 0;
    d.ks.peak.active = 0;

    if (move.motion == kMotionNurbs) return sim_step_nurbs(d);
    // An ignored rapid leaves before the air test, so the cut state and the step count keep the
    // values of the move before.
    if (s.define.ignore_g00 && move.motion == kMotionRapid) return kStepNext;

    // Tip points: the work origin added, the tool length taken off on the tool axis; the same
    // conversion as the kernel's.
    for (int e = 0; e < 2; ++e)
        sim_program_to_grid(d.ks.grid, d.axes, e == 0 ? move.cutStart : move.cutEnd, st.origin,
                            double(c.tool.length), d.step.tip[size_t(e)].data());

    if (sim_air_test(d)) {
        if (kind <= kRunSkipCut) d.hooks.panel_control_point(0);
        if (run.optimise) d.hooks.out_step(0, 1);
        // No stamp follows to refresh the kernel's result, so the cut flag of the previous move is
        // cleared by hand.
        d.ks.result.cut = 0;
        sim_cut_state_air(d, move.motion == kMotionRapid);
        if (s.define.tool_display && kind <= kRunSkipCut) d.hooks.draw_move_tool(move.cutEnd);
        d.step.steps_of_move = 0;
        return kStepNext;
    }

    length = sim_move_length(move, ax[2], st.rotationState == 2 ? 1 : 0);
    // A move below half an increment is too short to stamp. The test comes after the air test, so
    // a tiny move in air still updates the cut state.
    if (length < c.nc.ctl.halfIncrement) {
        d.step.steps_of_move = 0;
        return kStepNext;
    }
    return kStepCut;
}

int32_t sim_step_move(RunDriver& d)
{
    double L = 0;
    if (const int32_t done = sim_step_prelude(d, L); done != kStepCut) return done;
    RunContext& c = d.c;
    NcContext& nc = c.nc;
    NcMove& move = nc.move;
    NcState& st = nc.state;
    const Settings& s = c.settings;
    RunState& run = c.sim.run;
    const int32_t kind = run.kind;
    const std::array<int32_t, 3> ax = plane_axes(st);
    const bool arc = arc_motion(move.motion);
    const int32_t n = sim_step_count(L, s.define.move_pitch, c.tool.kind, double(c.tool.diameter));
    d.step.steps_of_move = n;
    const double stepLength = L / n;
    d.step.step_length = stepLength;

    double step1 = 0, step2 = 0, step3 = 0, angleStep = 0;
    if (arc) {
        angleStep = move.sweep / n;
        // The sweep is given the sign of the turn here: clockwise steps count the angle down, the
        // others up.
        if (move.motion == kMotionCw) angleStep = -angleStep;
        // An arc's rise per step is rounded to float, unlike that of a straight move. The end is
        // still met exactly, because the last step takes cutEnd.
        step3 = double(float(move.delta[size_t(ax[2])] / n));
    } else {
        step1 = move.delta[size_t(ax[0])] / n;
        step2 = move.delta[size_t(ax[1])] / n;
        step3 = move.delta[size_t(ax[2])] / n;
    }

    // The filter is for single-step moves far smaller than a grid cell. With a pitch of 0.1 the
    // bound is 0.02, so a move of 0.015 along X qualifies: peak_length is 0.075, peak_xy_length
    // 0.015, and with a cell area of 0.01 the ratio is 0.0225.
    if (n == 1 && !d.step.z_only && s.optimize.peak_filter && c.tool.kind != kToolTaperBall &&
        stepLength < 0.2 * c.grid.pitch) {
        d.step.peak_mode = 1;
        d.ks.peak.active = 1;
        d.step.peak_length = 5.0 * stepLength;
        d.step.peak_xy_length = std::sqrt(move.delta[0] * move.delta[0] + move.delta[1] * move.delta[1]);
        d.step.peak_xy_ratio = c.grid.cellArea > 0 ? d.step.peak_xy_length * d.step.peak_xy_length / c.grid.cellArea : 0;
        // What the kernel weighs the removed volume with.
        d.ks.peak.minDrop = d.step.peak_length;
        d.ks.peak.edgeBand = d.step.peak_xy_length;
        d.ks.peak.factor = d.step.peak_xy_ratio;
    }

    const KernelInputs in = kernel_inputs(d, nc.ctl.radiusOffsetPaint);

    // The last stamp may serve the next one while no message was handled and no stop was
    // weighed between them; the block before says whether the last move's may.
    bool chained = d.step.stamp_chain != 0;
    // Cleared first, so every early return below leaves the next move without a chain; only a move
    // that runs to its end sets it again.
    d.step.stamp_chain = 0;
    for (int32_t k = 1; k <= n; ++k) {
        st.previous_control_point = k == 1 ? move.cutStart : st.toolPosition;
        NcVec& cp = st.toolPosition;
        sim_step_control_point(move, st, k, n, StepIncrements{step1, step2, step3, angleStep}, cp);
        const NcVec& prev = st.previous_control_point;
        // The step on the grid's X and Y and the tool axis, whatever the plane.
        const size_t m1 = size_t(d.axes.machineAxis1), m2 = size_t(d.axes.machineAxis2), mt = size_t(d.axes.toolAxis);
        // Straight steps are all equal, so the delta is divided. On an arc each step points
        // another way and is taken from the two neighbouring points.
        const double d1 = arc ? cp[m1] - prev[m1] : move.delta[m1] / n;
        const double d2 = arc ? cp[m2] - prev[m2] : move.delta[m2] / n;
        const double d3 = arc ? cp[mt] - prev[mt] : move.delta[mt] / n;

        d.step.program_position = {cp[0] - st.origin[0], cp[1] - st.origin[1], cp[2]};
        if (c.host.pump_messages()) chained = false;
        if (kind <= kRunSkipCut) d.hooks.panel_control_point(k);

        d.ks.step_position = cp;
        d.ks.follows = chained ? 1 : 0;
        sim_stamp_tool(d.ks, in, kind, kind == kRunCutResult ? 0 : k, d1, d2, d3);
        if (d.ks.scribe.failed) {
            sim_run_memory_over(c);
            return kStepEnd;
        }
        ++d.step.stamps;
        d.step.removed += d.ks.result.volume;
        // A negative class means that this stamp has none; the last real one is kept.
        if (d.ks.result.cutClass >= 0) d.step.cut_class = d.ks.result.cutClass;

        // The load comes first because it can raise overloadStop, which the cut state reads.
        step_load(d, move, k, stepLength);
        step_cut_state(d, move, true);

        const int32_t cs = c.sim.cut_state;
        // Interference leads to a stop being weighed, and after that the next stamp may not build
        // on this one.
        chained = cs != 4;
        if (kind == kRunRealCut) {
            d.hooks.draw_update_region(s.define.tool_display);
            if (cs == 1 || cs == 4) d.hooks.draw_move_tool(cp);
        } else if (kind == kRunSkipCut) {
            // The quiet steps of a skip cut go straight to the next stamp, passing over drawing
            // and the escape test. In a move of 50 steps without interference, only step 50 gets
            // that far.
            if (k != n && cs != 4) continue;
            d.hooks.draw_update_region(s.define.tool_display);
            if (cs == 1 || cs == 4) d.hooks.draw_move_tool(cp);
        }

        if (cs == 4) {
            d.step.interference_pending = 1;
            d.hooks.out_write_interference_step(k, n, cp);
            if (stop_decision(d)) return kStepEnd;
        }
        if (step_escape(d)) return kStepEnd;
        if (kind <= kRunSkipCut && cs == 4 && stop_decision(d)) return kStepEnd;
    }
    if (run.interrupted) return kStepEnd;
    if (c.sim.cut_state == 4 && stop_decision(d)) return kStepEnd;
    d.step.stamp_chain = chained ? 1 : 0;
    return kStepNext;
}

// These three give callers outside this unit the same sound, escape and stop handling as the steps
// use.
void sim_set_cut_state(RunDriver& d, int32_t state) { set_cut_state(d, state); }

int32_t sim_step_escape(RunDriver& d) { return step_escape(d); }

int32_t sim_step_stop_decision(RunDriver& d) { return stop_decision(d); }
