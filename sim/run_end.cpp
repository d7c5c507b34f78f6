// The end of a normal run and the launcher for associated programs.
#include "sim/run_end.h"

#include "sim/required_values.h"

int sim_open_with_associated_program(FileOpener& opener, const std::string& path, bool batch, bool keepClosed)
{
    if (batch || keepClosed || path.empty()) return 0;
    if (!opener.spawn || opener.spawn({"xdg-open", path}) == 0) return -1;
    return 1;
}

StopCode sim_stop_code(const StopCodeInputs& in)
{
    const CheckModes& k = in.checks;
    const StampResult& s = in.stamp;
    if (s.hitTaper && k.holder == 3) return {5, 0};
    if (s.hitAttachment && k.holder == 3) return {8, 0};
    if (s.hitArbor && k.holder == 3) return {2, 0};
    if (s.hitLength && k.fluteLength == 2) return {3, 0};
    if (s.hitBottom && k.chipWidth == 2) return {4, 0};
    if (k.spindle == 1 && in.spindle == 0 && in.lastStepCut) return {9, 0};
    const bool ranged = k.spindle != 0 && in.spindleRangeGiven && in.lastStepCut && in.spindle == 1;
    if (ranged && in.spindleSpeed < in.spindleLow) return {10, 0};
    if (ranged && in.spindleSpeed > in.spindleHigh) return {10, 0};
    if (in.ncAlarm > 0) return {100 + in.ncAlarm, 0};
    if (in.rapid && k.interference == 1) return {1, 1};
    if (in.overloadStop) return {7, 1};
    return {6, 1};
}

StopCode sim_stop_code_fast(const StopCodeInputs& in)
{
    const CheckModes& k = in.checks;
    const StampResult& s = in.stamp;
    if (s.hitTaper) return {5, 0};
    if (s.hitAttachment) return {8, 0};
    if (s.hitArbor) return {2, 0};
    if (s.hitLength) return {3, 0};
    if (s.hitBottom) return {4, 0};
    if (k.spindle == 1 && in.spindle == 0 && in.lastStepCut) return {9, 0};
    const bool ranged = k.spindle != 0 && in.spindleRangeGiven && in.lastStepCut && in.spindle == 1;
    if (ranged && (in.spindleSpeed < in.spindleLow || in.spindleSpeed > in.spindleHigh)) return {10, 0};
    if (in.ncAlarm > 0) return {100 + in.ncAlarm, 0};
    return {in.rapid ? 1 : 6, 1};
}

RunEndResult sim_end_run(SimRunState& sim, RunEndInputs& in, int32_t& engagementTool, MessageNotifier& notifier,
                         RunEndHooks& hooks, FileOpener& opener)
{
    RunState& run = sim.run;
    const bool batch = in.batch != 0;
    const int32_t kind = run.kind;
    // The high-speed run has no bottom filter, workers, required values or load-limit logs.
    const bool fast = run.highSpeed != 0;
    RunEndResult out;

    if (in.bottomFilter == 2 && !fast) hooks.work_clamp_min_z();
    if (in.syncMode == 1) hooks.sync_end_lockstep();
    hooks.nc_reset_end_state();
    hooks.close_nc_input();
    if (in.threadnc > 0 && !fast) hooks.thr_stop_workers();
    if (in.nurbsAllocated) hooks.nc_nurbs_free();
    // The high-speed run redraws its panel cells in batch mode too.
    hooks.set_editor_line(batch && !fast);

    // The control point: a normal end keeps it at the program end (an optimising run that engaged
    // the work goes back to the start); any other end goes back to the start.
    const int32_t ncAlarmAtEnd = in.stop.ncAlarm;
    const bool normal = sim.cut_state != 4 && !run.interrupted && kind >= 1 && kind <= 3 && ncAlarmAtEnd == 0;
    if (normal) {
        if (run.optimise && engagementTool != -1) hooks.restore_start_point();
        engagementTool = -1;
        if (!batch) hooks.repaint_tool_window();
    } else {
        if (run.interrupted) {
            out.stopPosition = in.controlPoint;
            out.stopPositionSet = 1;
        }
        hooks.restore_start_point();
    }
    if (!batch) hooks.draw_end_tool(normal);

    // The stop code and its message.
    if (!in.startCodeSeen) in.stop.ncAlarm = 3;
    // An NC alarm also marks the run interrupted; it is still reported, only the other
    // interruptions (the escape key, a sync abort, an input that did not open) end quietly.
    const bool quiet = (sim.cut_state != 4 && in.stop.ncAlarm == 0) || (run.interrupted && ncAlarmAtEnd == 0);
    if (quiet) {
        if (!run.interrupted && in.soundOn && (kind == 1 || kind == 2)) hooks.play_end_sound();
    } else {
        if (!batch) hooks.repaint_tool_window();
        sim.cut_state = 0;
        if (in.soundOn) hooks.play_system_hand();
        const StopCode sc = fast ? sim_stop_code_fast(in.stop) : sim_stop_code(in.stop);
        out.stopCode = sc.code;
        if (sc.pokin && in.soundOn) hooks.play_pokin();
        const bool shown = kind == 1 || kind == 2 || ((kind == 4 || kind == 5) && out.stopCode > 100);
        if (shown) msg_show_alarm(notifier, run.loggingRun, in.ncPath, out.stopCode, hooks.alarm_inputs());
    }
    if (in.progressBar) hooks.progress_close();
    sim.cut_state = 0;

    if (kind == 3) {
        if (!batch) hooks.draw_final_picture(in.toolDisplay && engagementTool != -1);
        run.kind = kRunNone;
        if (out.stopCode != 0) msg_show_alarm(notifier, run.loggingRun, in.ncPath, out.stopCode, hooks.alarm_inputs());
    }

    // An operator stop is told by the escape-key flag alone, so that an NC alarm is not
    // reported as one.
    if (!fast) {
        hooks.write_required_values(run.stoppedByOperator, out.stopCode);
        if (sim_required_values_wanted(in.stop.checks) && kind < 4) {
            const std::string path = hooks.close_required_values();
            sim_open_with_associated_program(opener, path, batch || run.loggingRun, in.noOpenResults != 0);
        }
    }
    if (run.optimise) {
        hooks.out_close_outputs();
        if (!run.loggingRun) hooks.open_optimised_outputs(in.optNc == 2, in.cutData == 2 || in.cutData == 4);
    }
    if (!fast) hooks.close_limit_log();
    hooks.close_alarm_report();
    hooks.close_interference_report();
    if (in.syncMode == 2 && !run.optimise) hooks.sync_publish_end();
    hooks.restore_cursor();
    run.kind = kRunNone;
    run.interrupted = 0;
    run.inputMissing = 0;
    return out;
}
