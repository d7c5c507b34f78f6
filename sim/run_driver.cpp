// The normal run's block loop: one elementary move a pass, drawn or stepped and stamped, with the
// tool changes between moves.
#include "sim/run_driver.h"

#include <cmath>

#include "nc/nc_input.h"
#include "sim/run_fast.h"
#include "sim/run_pause.h"

namespace {

bool slot_defined(const ToolTableState& table, int32_t n)
{
    return n > 0 && size_t(n) < table.tool_slots.size() && table.tool_slots[size_t(n)].used;
}

// The NC alarm of a tool change to a slot the tool table does not define: the run ends there,
// told as such, instead of cutting on with the tool in the spindle.
constexpr int32_t kNcAlarmMissingTool = 16;

void missing_tool(RunDriver& d, int32_t tool)
{
    d.step.missing_tool = tool;
    d.c.nc.nc_alarm = kNcAlarmMissingTool;
}

// The tool request of a block, by ATC TYPE.
void handle_tool_request(RunDriver& d)
{
    NcState& st = d.c.nc.state;
    const int32_t req = st.toolRequest;
    if (req == 0) return;
    const bool m06 = st.mCode == 6;
    const bool plugin = d.c.nc.read_plugin_slot >= 0;
    const int32_t atc = d.c.machine.atcKind;
    if (atc == kAtcWait2 && m06 && st.tWord != 0 && slot_defined(d.table, req)) {
        const int32_t next = d.step.prepared_tool;
        d.step.prepared_tool = req;
        if (slot_defined(d.table, next)) sim_change_tool(d, next);
        st.toolRequest = 0;
    } else if (atc == kAtcDirect || m06 || plugin) {
        if (slot_defined(d.table, req)) sim_change_tool(d, req);
        else missing_tool(d, req);
        st.toolRequest = 0;
    } else {
        // A T word without M06 prepares the tool. The request stays, so that an M06 in a later
        // block changes to it.
        if (slot_defined(d.table, req) && req != d.step.prepared_tool) {
            d.step.prepared_tool = req;
            d.hooks.tool_window_repaint();
        }
    }
}

bool same_point(const NcVec& a, const NcVec& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// The instance synchronisation at the head of a block: the lock-step barrier (a stop request
// pauses the run at this block, an abort ends it as interrupted), or the published line and
// control point that the run waits at until the peer releases it. Returns false when the run
// ends here.
bool sync_block_head(RunDriver& d)
{
    RunContext& c = d.c;
    RunState& run = c.sim.run;
    const int32_t mode = c.settings.sync.sync_mode;
    int32_t r = 0;
    if (mode == 1) {
        r = c.services.sync_barrier();
        if (r == 3) run.stopRequest = 1;
    } else if (mode == 2 && !run.optimise) {
        r = c.services.sync_publish_block(c.nc.nc_line_count, c.nc.state.toolPosition);
        if (r == 1) {
            if (d.pause) d.pause->waiting = 1;
            run.stopRequest = 1;
        }
    }
    if (r != 4) return true;
    run.interrupted = 1;
    return false;
}

}  // namespace

void sim_change_tool(RunDriver& d, int32_t tool)
{
    RunContext& c = d.c;
    const Settings& s = c.settings;
    const RunState& run = c.sim.run;
    // Text cut data marks the tool change.
    if (run.optimise && (s.optimize.cut_data_mode == 1 || s.optimize.cut_data_mode == 2)) d.hooks.out_cut_data_tool(tool);
    // The high-speed run keeps no load-limit log and no required values.
    if (!run.highSpeed) {
        if (size_t(tool) < d.table.tool_limits.size() && d.table.tool_limits[size_t(tool)].kind > 10)
            d.hooks.limit_log_tool(tool);
        d.hooks.write_required_values(d.step.tool_number);
    }
    if (run.kind == kRunRealCut || run.kind == kRunSkipCut) {
        if (s.define.sound_on) {
            d.hooks.tool_window_repaint();
            c.services.snd_stop_all();
            d.hooks.snd_play_tool_change();
            d.hooks.snd_loop(kSoundAirCut);
        }
        c.sim.cut_state = 0;
    }
    const ToolContext ctx{s, c.machine, c.definitions, c.grid.pitch, run.highSpeed != 0, run.optimise != 0};
    ttl_select_tool(c.tool, d.table, ctx, tool, 1, 0.0);
    ttl_select_tool(c.tool, d.table, ctx, tool, 0, c.grid.pitch);
    d.step.tool_number = tool;
    c.nc.state.tool = tool;
    d.hooks.tool_window_repaint();
    if (!c.cl.cl_unattended_run) c.host.main_window_activate();
}

int32_t sim_run_block(RunDriver& d)
{
    RunContext& c = d.c;
    NcContext& nc = c.nc;
    NcState& st = nc.state;
    NcMove& move = nc.move;
    const Settings& s = c.settings;
    RunState& run = c.sim.run;
    const int32_t kind = run.kind;

    if (kind == kRunRealCut || kind == kRunSkipCut) {
        const NcExecutedLine shown = nc_executed_line(nc);
        std::string_view text = shown.text;
        if (!text.empty()) text.remove_suffix(1);
        d.hooks.panel_nc_line(shown.line, text);
    }
    if (nc.nc_alarm > 0) {
        run.interrupted = 1;
        d.step.stop_code = 100 + nc.nc_alarm;
        return kBlockEnd;
    }
    d.step.cut_class = -1;
    // The last move's stamp serves this move's first only when nothing but reading the block
    // came between: no message handed on, no plug-in reading the program, no instance sync.
    bool chained = d.step.stamp_chain != 0 && nc.read_plugin_slot < 0 && s.sync.sync_mode == 0;
    d.step.stamp_chain = 0;
    if (!nc.nc_start_seen || nc.nc_skip_move || (nc.ctl.preRead && d.moves.prefetch_skip(nc))) return kBlockNext;

    const int32_t toolBefore = d.step.tool_number;
    handle_tool_request(d);
    if (d.step.tool_number != toolBefore) chained = false;
    if (nc.nc_alarm > 0) {
        run.interrupted = 1;
        d.step.stop_code = 100 + nc.nc_alarm;
        return kBlockEnd;
    }

    // The optimised output is headed by the start point: of a G92 block, or of the reader plug-in
    // before its first record. The G92 block is not cut; the record is a move of the program.
    if (st.gCode == 92 || (run.optHeadPending && nc.read_plugin_start)) {
        run.optHeadPending = 0;
        if (run.optimise) d.hooks.out_write_start_position();
        if (st.gCode == 92) return kBlockNext;
    }
    if (st.gCode == 68) return kBlockNext;
    if (st.rotationState == 2) {
        if ((move.motion == 0 || move.motion == 1) && same_point(move.start, move.end)) return kBlockNext;
        if ((move.motion == 2 || move.motion == 3) && move.arcLength == 0) return kBlockNext;
    }
    if (st.lengthCancelPending == 1) {
        // The held G49: the offset still on the move shifts it on the tool axis, once.
        if (move.lengthOffsetSet != 0) {
            const size_t t = size_t(d.axes.toolAxis);
            for (NcVec* v : {&move.start, &move.end, &move.cutStart, &move.cutEnd}) (*v)[t] += move.lengthOffsetSet;
            move.lengthOffsetSet = 0.0;
            return kBlockNext;
        }
    } else if (st.lengthCancelPending == 2) {
        st.lengthCancelPending = 0;
    }

    d.moves.move_to_cutting_side(nc);
    if (s.define.progress_bar && nc.nc_sub_depth == 0) d.hooks.dlg_progress_update();
    if (c.host.pump_messages()) chained = false;
    for (size_t i = 0; i < 3; ++i) move.delta[i] = move.cutEnd[i] - move.cutStart[i];

    if (run.optimise && s.optimize.opt_nc_mode != 0 && (st.mCode >= 0 || st.spindleSpeed != 0 || st.tWord != 0))
        d.hooks.out_write_block_words(st.tWord, st.mCode, st.spindleSpeed);

    // X, Y and Z here are the machine's axes, whatever the plane of the block.
    d.step.z_only = 0;
    d.step.rapid_axis_only = 0;
    if (!st.machineCoords && st.refReturn == 0 && (move.motion == 0 || move.motion == 1)) {
        const size_t a1 = size_t(d.axes.machineAxis1), a2 = size_t(d.axes.machineAxis2), t = size_t(d.axes.toolAxis);
        if (move.delta[a1] == 0 && move.delta[a2] == 0) {
            if (move.delta[t] != 0) {
                d.step.z_only = 1;
                // A piece of a split rapid runs along the axis only on the path tried; the
                // programmed rapid does not.
                d.step.rapid_axis_only = move.motion == 0 && nc.pending.rapidSplit.count == 0 ? 1 : 0;
            } else {
                st.toolPosition = move.cutEnd;
                if (s.define.tool_display && kind <= kRunSkipCut) d.hooks.draw_move_tool(move.cutEnd);
                return kBlockNext;
            }
        }
    }
    if ((move.motion == 2 || move.motion == 3) && move.arcLength == 0) return kBlockNext;

    st.toolPosition = move.cutEnd;
    d.ks.required.pending = 1;
    if (nc.nc_alarm > 0) {
        run.interrupted = 1;
        d.step.stop_code = 100 + nc.nc_alarm;
        return kBlockEnd;
    }

    if (kind == kRunPathPoints || kind == kRunPathTip) {
        d.hooks.draw_move_path(move, kind == kRunPathPoints ? kPensTopPath : kPensControlPath, -1);
        if (move.motion == 132) move.motion = 0;
        return kBlockNext;
    }

    d.step.stamp_chain = chained ? 1 : 0;
    const int32_t stepped = run.highSpeed ? sim_step_fast(d) : sim_step_move(d);
    if (stepped == kStepEnd || run.interrupted) return kBlockEnd;
    if (d.step.interference_pending) {
        d.hooks.out_write_interference_line();
        d.step.interference_pending = 0;
    }
    return kBlockNext;
}

int32_t sim_run_normal(RunDriver& d, uint32_t command)
{
    RunContext& c = d.c;
    // A run set up or resumed starts from heights anything may have changed.
    d.step.stamp_chain = 0;
    const int32_t setup = sim_run_setup(c, command);
    if (setup == kRunSetupNone) return kRunNormalNone;
    if (setup == kRunSetupEnd) return kRunNormalEnded;
    c.nc.move.delta = {};
    sim_set_grid_params(d.ks.grid, c.grid);
    d.axes = sim_kernel_axes(c.nc.ctl);
    if (!sim_run_paused(c)) {
        d.step.tool_number = c.current_tool;
        c.nc.state.tool = c.current_tool;
        // The surface before the run, for a scribing tool on a work without its undo copy.
        if (!sim_scribe_reference_for_run(d.ks.scribe, c.grid, d.table)) {
            sim_run_memory_over(c);
            return kRunNormalEnded;
        }
    }

    while (c.nc.nc_end_state < 2) {
        const int32_t head = sim_block_head(c, command);
        if (head == kBlockHeadEnd) {
            d.step.stop_position = c.nc.state.toolPosition;
            return kRunNormalEnded;
        }
        int32_t test = kStopTestMove;
        if (head != kBlockHeadResume) {
            if (head == kBlockHeadNext && d.pause)
                sim_pause_triggers(c, *d.pause, PauseTriggerInputs{d.hooks.interference_state(), d.pause->wait_dir});
            if (!sync_block_head(d)) {
                d.step.stop_position = c.nc.state.toolPosition;
                return kRunNormalEnded;
            }
            test = sim_stop_mode_test(c, d.moves);
            if (test == kStopTestPause) return kRunNormalPaused;
        }
        if (test == kStopTestMove) d.moves.next_move(c.nc);
        if (sim_run_block(d) == kBlockEnd) return kRunNormalEnded;
    }
    return kRunNormalEnded;
}
