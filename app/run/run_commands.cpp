// The run subsystem of the application; see run_commands.h.
#include "app/run/run_commands.h"

#include <algorithm>
#include <climits>
#include <string>

#include "app/shell/app.h"
#include "app/base/batch.h"
#include "app/run/held_work_heights.h"
#include "app/run/opt_output_feed.h"
#include "app/plugins/plugin_commands.h"
#include "app/plugins/plugin_links.h"
#include "app/run/run_parts.h"
#include "app/run/sync_run.h"
#include "core/command_ids.h"
#include "core/lang.h"
#include "nc/nc_input.h"
#include "nc/nc_tools.h"

namespace {

RunEndInputs end_inputs(const App& app)
{
    const Settings& s = app.settings;
    const NcContext& nc = app.nc;
    const AppRunState& r = app.run;
    RunEndInputs in;
    in.bottomFilter = s.dmf.bottom_filter;
    in.syncMode = s.sync.sync_mode;
    in.threadnc = r.kernel.pool.started ? 1 : 0;
    in.batch = app_batch(app) ? 1 : 0;
    in.startCodeSeen = nc.nc_start_seen;
    in.soundOn = s.define.sound_on;
    in.progressBar = s.define.progress_bar;
    in.toolDisplay = s.define.tool_display;
    in.noOpenResults = app.command_line.cl_no_open_results;
    in.ncPath = nc.nc_path;
    in.stop.checks = s.checks;
    in.stop.stamp = r.kernel.result;
    in.stop.lastStepCut = r.kernel.result.cut;
    in.stop.spindle = nc.move.spindle;
    in.stop.spindleSpeed = nc.state.spindleSpeedValue;
    in.stop.spindleRangeGiven = s.define.spindle_range_given;
    in.stop.spindleLow = s.define.spindle_low;
    in.stop.spindleHigh = s.define.spindle_high;
    in.stop.ncAlarm = nc.nc_alarm;
    in.stop.rapid = nc.move.motion == 0 ? 1 : 0;
    in.stop.overloadStop = r.sim.run.overloadStop;
    in.controlPoint = nc.state.toolPosition;
    in.nurbsAllocated = nc.nurbs.allocated;
    in.optNc = s.optimize.opt_nc_mode;
    in.cutData = s.optimize.cut_data_mode;
    return in;
}

// What the interpreter takes from the program before every run and data check.
void connect_interpreter(App& app)
{
    app.nc.progress_bar = app.settings.define.progress_bar != 0 ? 1 : 0;
    nc_take_t_word(app.nc, app.machine);
    app.nc.alarm_report = &app.run.alarm;
}

// The batch exit of a run that has ended: an NC alarm, a check's stop, an operator stop, an NC
// input that could not be opened, or the memory the scribing tool's surface needs; then a report
// file that lost lines; a run that completed past the checks in their pause mode (a logging run
// goes on) still says that they reported.
void record_run_failure(App& app, int32_t stopCode, bool interrupted, bool inputMissing)
{
    // A run that an end signal stopped: the signal is what ended it.
    if (interrupted && app.platform.end_requested()) {
        app_end_signal_taken(app);
        return;
    }
    if (app.run.kernel.scribe.failed) app_step_failed(app, kBatchExitWork);
    else if (stopCode > 100 || app.nc.nc_alarm > 0) app_step_failed(app, kBatchExitNcAlarm);
    else if (inputMissing) app_step_failed(app, kBatchExitInput);
    else if (stopCode > 0 || interrupted) app_step_failed(app, kBatchExitRunStopped);
    if (app.run.report_errors.failed) app_step_failed(app, kBatchExitSave);
    if (app.run.checks_reported) {
        const InterferenceReport& r = app.run.interference;
        const std::string& report = r.mode == 2 ? r.paths.interference2 : r.paths.interference;
        app.messages.log_entry(ui_text("チェックが問題を報告しました: ", "The checks reported problems: ") + report);
        app_step_warned(app, kBatchExitChecksReported);
    }
}

RunEndResult end_run(RunParts& p)
{
    App& app = p.app;
    AppRunState& r = app.run;
    RunEndInputs in = end_inputs(app);
    const bool fast = r.sim.run.highSpeed != 0;
    RunEndResult out = sim_end_run(r.sim, in, r.step.overload_tool, p.notifier, p.end_hooks, r.opener);
    if (fast) sim_fast_run_ended(p.ctx);
    sim_scribe_reference_free(r.kernel.scribe);
    if (out.stopPositionSet) r.step.stop_position = out.stopPosition;
    r.tool_in_spindle = r.step.tool_number;
    return out;
}

// The report files and the wait files take the folder fixed at start-up; their failures are
// told through the message host.
void attach_report_paths(App& app)
{
    AppRunState& r = app.run;
    r.interference.paths = r.limit_log.paths = r.reports;
    r.report_errors.warn = &app.messages;
    r.interference.errors = r.limit_log.errors = r.required_file.errors = r.alarm.errors = &r.report_errors;
    r.alarm.path = r.reports.alarm;
    r.pause.wait_dir = r.reports.folder;
}

}  // namespace

void app_connect_interpreter(App& app) { connect_interpreter(app); }

bool AppNcHost::editor_connected() { return app.links->editor_connected(); }
bool AppNcHost::editor_follows_lines() { return app.links->editor_follows_lines(); }
void AppNcHost::follow_line(int32_t line) { app.links->ext_follow_line(line); }
void AppNcHost::jump_to_line(int32_t line, int32_t progress) { app.links->ext_jump_to_line(line, progress); }
void AppNcHost::progress_add(int32_t steps) { dlg_progress_add(app.run.progress, uint64_t(std::max(steps, 0))); }
int32_t AppNcHost::plugin_read_path(PluginMove& record) { return app_plug_read_record(app, record); }
void AppNcHost::clear_interference_state() { app.run.interference.interference = 0; }
double AppNcHost::tool_diameter() { return double(app.current_tool.diameter); }
double AppNcHost::tool_length() { return double(app.current_tool.length); }
int32_t AppNcHost::find_tool_by_name(std::string_view name) { return nc_tool_slot_by_name(app.tool_table, name); }
void AppNcHost::nccom_tool_from_block(NcContext&) { app_plug_nccom_tool_from_block(app); }

void AppNcRunHost::nc_empty_tool_slot_zero()
{
    ToolTableState& t = app.tool_table;
    if (t.tool_slots.empty()) return;  // no tool table is allocated
    t.tool_slots[0].kind = -1;
    t.tool_pen[0] = -1;
    t.tool_shift[0] = kNoToolLength;
    t.tool_arbors[0].defined = 0;
    t.tool_length_defs[0].type = kLengthNone;
}

void AppNcRunHost::nc_clear_watch_hit() { app.run.sim.run.watchHit = 0; }

void AppNcRunHost::nc_set_cutting_origin(const NcVec& origin) { app.run.start_origin = origin; }

void AppNcRunHost::nc_forget_reports()
{
    AppRunState& r = app.run;
    // The previous run closed its reports at its end; a handle left open is closed rather than
    // lost.
    if (r.interference.file) std::fclose(r.interference.file);
    r.interference.file = nullptr;
    r.interference.interference = 0;
    if (r.alarm.file) std::fclose(r.alarm.file);
    r.alarm.file = nullptr;
}

void app_run_fix_report_paths(App& app)
{
    app.run.reports = report_paths_at_start(app.settings.paths);
    attach_report_paths(app);
}

void app_progress_connect(App& app)
{
    ProgressLinks& links = app.run.progress.links;
    links.platform = &app.platform;
    links.window = &app.platform.progress_window();
    // The selected reader's records; without one the main program is read from the file even
    // when it is held in memory: the NC input counts bytes, so the file's size is the total.
    links.sources = app_plug_progress_sources(app);
    links.batch_mode = app_batch(app) ? 1 : 0;
    links.progress_name = app.settings.define.progress_name;
    links.view_rect = app.state.view_rect;
    links.frame_border = app.state.frame_border;
    links.composition_on = app.state.composition_on;
}

namespace {

// A run command of the normal or the high-speed run, to its end or its pause.
RunOutcome run_command(App& app, uint32_t id)
{
    AppRunState& r = app.run;
    // Unattended, nobody is asked: outputs that would replace the program being read refuse
    // the run before anything is cut (the window asks after its dialog).
    if (id == kCmdOptimise && app_batch(app) && app.work.shape != 0 && !app_opt_check_names(app)) return {};
    if (!r.run_mode_taken) {
        r.sim.RunMode = app.controller.RunMode;
        r.run_mode_taken = 1;
    }
    if (r.tool_in_spindle < 0) r.tool_in_spindle = app.tool_table.initial_tool;
    RunParts p(app);
    const bool resumed = sim_run_paused(p.ctx);
    if (!resumed) {
        app_progress_connect(app);
        r.step = RunStepState{};
        r.step.tool_number = r.tool_in_spindle;  // the tool the run starts with, also for its first pictures
        r.kernel.result = StampResult{};  // the last stamp of an earlier run decides nothing here
        r.step.overload_tool = -1;
        r.interference = InterferenceReport{};
        r.limit_log.createFailed = 0;  // a report that could not be created is told once per run
        report_errors_new_run(r.report_errors);
        r.checks_reported = 0;
        r.alarm.createFailed = 0;
        attach_report_paths(app);
        r.last_stop_code = 0;
        r.last_interrupted = 0;
        r.start_position = app.nc.state.toolPosition;  // the origin comes with the interpreter's reset
        r.moves.gen.rapid = nc_rapid_setup(app.machine, app.settings.define.move_pitch, app_cell_above_z(app));
        connect_interpreter(app);
    }

    const int32_t result = sim_run_command(p.driver, r.pause, p.pause_hooks, id);
    app_view_show_drawn(app);
    if (result == kRunNormalPaused) {
        RunOutcome out;
        out.paused = 1;
        // The run held is resumed by its own command, whichever command came.
        out.resume_command = (r.sim.run.highSpeed ? kCmdHighSpeedResumeBase : kCmdRunResumeBase) + uint32_t(r.sim.run.kind);
        return out;
    }
    if (result == kRunNormalNone) return {};

    const bool interrupted = r.sim.run.interrupted != 0;
    const bool inputMissing = interrupted && !app.nc.nc_file && app.nc.read_plugin_slot < 0;
    const RunEndResult end = end_run(p);
    if (app.nc.read_plugin_slot >= 0) app_plug_read_close(app);
    r.last_stop_code = end.stopCode;
    r.last_interrupted = interrupted ? 1 : 0;
    if (app_unattended(app)) record_run_failure(app, end.stopCode, interrupted, inputMissing);
    RunOutcome out;
    out.ended = 1;
    out.end = end;
    return out;
}

}  // namespace

RunOutcome app_run_normal(App& app, uint32_t id) { return run_command(app, id); }

RunOutcome app_run_fast(App& app, uint32_t id) { return run_command(app, id); }

RunEndResult app_run_stop_paused(App& app)
{
    RunParts p(app);
    if (!sim_run_paused(p.ctx)) return RunEndResult{-1, {}, 0};
    AppRunState& r = app.run;
    RunEndInputs in = end_inputs(app);
    const RunEndResult out = sim_stop_paused_run(p.ctx, r.pause, in, r.step.overload_tool, p.end_hooks, r.opener);
    if (app.nc.read_plugin_slot >= 0) app_plug_read_close(app);
    sim_scribe_reference_free(r.kernel.scribe);
    if (out.stopPositionSet) r.step.stop_position = out.stopPosition;
    r.tool_in_spindle = r.step.tool_number;
    r.last_stop_code = out.stopCode;
    r.last_interrupted = 1;
    if (app_unattended(app)) {
        app_step_failed(app, kBatchExitRunStopped);
        if (r.report_errors.failed) app_step_failed(app, kBatchExitSave);
    }
    return out;
}

int32_t app_run_pause_tick(App& app)
{
    RunParts p(app);
    return sim_pause_tick(p.ctx, app.run.pause, p.pause_hooks);
}

int32_t app_run_resume_paused(App& app)
{
    RunParts p(app);
    return sim_resume_paused_run(p.ctx, app.run.pause, p.pause_hooks);
}

// The GO and ESC of a paused run (declared in app/shell/app.h).

int app_resume_paused_run(App& app)
{
    const RunGate& gate = app.state.gate;
    if (gate.phase != RunPhase::Paused || app.run.pause.waiting) return 0;
    // In lock-step GO releases the stop of every instance; their timers resume the runs.
    if (app_sync_go(app)) return 1;
    app.subsystems.app_stop_view_animation(app);
    if (!app_batch(app))
        app.panel.painter.paint(
            {panel_cell(app.settings.panel.goButton, "\tGO", StatusBorder::Sunken, app.controller)});
    return app.subsystems.run_resume_paused(app) ? 1 : 0;
}

void app_escape_paused_run(App& app, bool key)
{
    if (app.state.gate.phase == RunPhase::Paused && app_sync_escape(app)) return;
    app_stop_paused_run(app, key);
}

void app_stop_paused_run(App& app, bool key)
{
    RunGate& gate = app.state.gate;
    if (gate.phase != RunPhase::Paused) return;
    if (app.settings.define.sound_on) app.links->snd_stop_all();
    app.subsystems.app_stop_view_animation(app);
    if (!app_batch(app))
        app.panel.painter.paint(
            {panel_cell(app.settings.panel.escButton, "\tESC", StatusBorder::Sunken, app.controller)});
    if (app.links->editor_connected()) app.links->ext_follow_line(1);
    // The end of run closes the NC input and the reports, stops the workers and writes the
    // required values with the stopped flag.
    app.subsystems.run_stop_paused(app);
    gate.phase = RunPhase::Idle;
    gate.resume_command = 0;
    app.subsystems.app_update_title(app);
    app_panel_draw_nc(app);
    app_panel_draw_run_modes(app);
    if (key && app.command_line.cl_unattended_run) app.state.exit_code = -1;
    app.subsystems.app_update_menu(app);
}
