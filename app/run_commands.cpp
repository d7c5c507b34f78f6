// The run subsystem of the application; see run_commands.h.
#include "app/run_commands.h"

#include <algorithm>
#include <climits>
#include <string>

#include "app/app.h"
#include "app/app_sync.h"
#include "app/batch.h"
#include "app/pitch_dialogs.h"
#include "app/height_queries_app.h"
#include "app/opt_output_app.h"
#include "app/plugin_commands.h"
#include "app/plugin_links.h"
#include "core/command_ids.h"
#include "core/alarms.h"
#include "core/definition_host.h"
#include "core/lang.h"
#include "nc/nc_block.h"
#include "nc/nc_input.h"
#include "nc/nc_tools.h"
#include "sim/run_host_platform.h"
#include "view/tool_window.h"

namespace {

// ---- the parts of a run the shell provides ----

// Keys, window, pump, timers and clock come from the platform; what a run shows goes to the
// view. Nothing is drawn in batch mode.
struct AppRunHost : PlatformRunHost {
    explicit AppRunHost(App& a) : PlatformRunHost(a.platform), app(a) {}

    void app_stop_view_animation() override { app.subsystems.app_stop_view_animation(app); }
    int dlg_progress_open_for_plugin(const std::string& path, std::string_view japanese,
                                     std::string_view english) override
    {
        ::dlg_progress_open_for_plugin(app.run.progress, path, japanese, english);
        return 1;
    }
    int32_t dlg_progress_count() override
    {
        return int32_t(std::min<uint64_t>(::dlg_progress_count(app.run.progress), INT32_MAX));
    }
    // The dialog may change the output names: they are checked once it is answered.
    int dlg_optimize_nc() override { return dlg_optimize_nc_proc(app) == 1 && app_opt_check_names(app) ? 1 : 0; }
    void draw_begin() override { app_view_draw_begin(app); }
    void show_intermediate_picture() override { app_view_intermediate_picture(app); }
    void copy_view_to_window() override { app_view_copy_to_window(app); }
    void app_set_exit_code(int code) override { app.state.exit_code = code; }

    App& app;
};

int32_t limit_kind(const App& app, int32_t tool)
{
    const auto& limits = app.tool_table.tool_limits;
    return tool >= 0 && size_t(tool) < limits.size() ? limits[size_t(tool)].kind : 0;
}

// The kernel and its workers, the required-values file, the NC input and the load-limit log.
// No plug-in is loaded in this build, so none is asked.
struct AppRunServices : RunServices {
    explicit AppRunServices(App& a) : app(a) {}

    void sim_set_grid_params(float*, uint8_t*, int32_t*, int32_t, int32_t, int32_t, int32_t, double) override
    {
        ::sim_set_grid_params(app.run.kernel.grid, app.work);
        // The stamps renew the screen positions of the displayed points, which the mesh step
        // names; the dirty rectangle they record starts empty.
        KernelScreen& screen = app.run.kernel.screen;
        screen.meshStep = app.display == &app.view_display ? std::max(app.screen.meshStep, 1) : 1;
        screen.dirty.reset();
    }
    void thr_start_workers() override { ::thr_start_workers(app.run.kernel.pool, app.settings.define.cut_thread_count); }
    void sim_open_required_file() override
    {
        AppRunState& r = app.run;
        sim_open_required_values(r.required_file, r.kernel.required, app.settings, app.nc.nc_path, r.sim.run.kind,
                                 r.reports.folder);
    }
    void nc_load_program() override { ::nc_load_program(app.nc); }
    void nc_set_main_file(NcFile file) override { app.nc.nc_file.reset(file.release()); }
    // The selected reader opens the program and may supply its tool.
    int plug_read_tool() override { return app_plug_read_tool(app); }
    void plug_nccom_tool_from_block() override { app_plug_nccom_tool_from_block(app); }
    void ext_jump_to_line(int32_t, int32_t line, int32_t progress) override
    {
        if (app.links->editor_connected()) app.links->ext_jump_to_line(line, progress);
    }
    void out_open_outputs() override { app_opt_open(app); }
    void out_open_limit_report(int32_t tool) override { ::out_open_limit_report(app.run.limit_log, limit_kind(app, tool)); }
    void sync_clear_lockstep_block() override { app_sync_clear(app); }
    int32_t sync_barrier() override { return app_sync_barrier(app); }
    int32_t sync_publish_block(int32_t line, const NcVec& point) override
    {
        return app_sync_publish(app, line, point.data());
    }
    int32_t sync_published_state() override { return app_sync_published_state(app); }
    int32_t sync_control() override { return app_sync_control(app); }
    void snd_stop_all() override { app_snd_purge(app); }

    App& app;
};

// The NC line the reports name.
ReportLine report_line(const NcContext& nc)
{
    ReportLine line;
    line.depth = nc.nc_sub_depth;
    line.lineCount = nc.nc_line_count;
    if (nc.nc_sub_depth > 0 && size_t(nc.nc_sub_depth) < nc.sub.level.size())
        line.subName = nc.sub.level[size_t(nc.nc_sub_depth)].name;
    line.subLine = nc.nc_sub_line;
    line.text = nc.nc_line;
    return line;
}

// The reports repaint the tool window; the alarm sounds.
struct AppReportEffects : ReportSideEffects {
    explicit AppReportEffects(App& a) : app(a) {}
    void repaint_tool_window() override { app_tool_window_repaint(app); }
    void play_system_hand() override { app_snd_alarm(app); }
    App& app;
};

// The required-values line of the tool `number` (the current tool's profile), named as the
// tool window names it; a tool a plug-in supplied is a temporary one.
void write_required(App& app, int32_t number, int32_t stopped, int32_t stopCode)
{
    AppRunState& r = app.run;
    const auto& slots = app.tool_table.tool_slots;
    const std::string name = number >= 0 && size_t(number) < slots.size() ? draw_tool_kind_name(slots[size_t(number)])
                                                                          : draw_tool_kind_name(ToolSlot{});
    const RequiredTool tool{app.current_tool, number, app.current_tool.tool_is_temporary, name};
    sim_write_required_values(r.required_file, r.kernel.required, app.settings, tool, r.sim.run.kind, stopped, stopCode);
}

StepConditions step_conditions(const App& app)
{
    const NcMove& move = app.nc.move;
    const StepMove m{move.motion, move.feed, move.spindle, app.nc.state.spindleSpeedValue};
    return msg_step_conditions(app.run.kernel.result, m, app.settings.checks, app.settings);
}

// What the run draws and writes while it steps: the changed rectangle, the paths and the tool
// picture in the view, the panel's cells, required values, load-limit logs and interference
// reports, and the interference state that pauses a run. Nothing is drawn in batch mode (the
// App's display is then the null one).
struct AppStepHooks : RunStepHooks {
    explicit AppStepHooks(App& a) : app(a) {}

    void draw_move_path(const NcMove& move, int32_t pens, int32_t pathIndex) override
    {
        app_view_move_path(app, move, pens, pathIndex);
    }
    // The partial redraw fills its facets without outlines whatever pen the path left.
    void select_null_pen() override {}
    void draw_update_region(int32_t toolDisplay) override { app_view_update_region(app, toolDisplay); }
    void draw_move_tool(const NcVec& controlPoint) override { app_view_step_tool(app, controlPoint); }
    void panel_control_point(int32_t) override { app_panel_draw_control_point(app, 0); }
    void panel_nc_line(int32_t line, std::string_view text) override { app_panel_run_line(app, line, text); }
    void tool_window_repaint() override { app_tool_window_repaint(app); }
    void dlg_progress_update() override { ::dlg_progress_update(app.run.progress); }
    void snd_loop(int32_t sound) override
    {
        app_snd_play(app, sound == kSoundCutting ? kSndCutting1 : kSndAircut1, SoundMode::Looped);
    }
    void snd_play_tool_change() override { app_snd_play(app, kSndToolchg, SoundMode::OnceWaiting); }
    void out_step(int32_t cut, int32_t step) override { app_opt_step(app, cut, step); }
    void out_write_start_position() override { app_opt_start_position(app); }
    void out_write_block_words(int32_t tWord, int32_t mWord, int32_t sValue) override
    {
        app_opt_block_words(app, tWord, mWord, sValue);
    }
    void out_cut_data_tool(int32_t tool) override { app_opt_cut_data_tool(app, tool); }
    void write_required_values(int32_t previousTool) override { write_required(app, previousTool, 0, 0); }
    void limit_log_tool(int32_t tool) override { out_limit_log_tool(app.run.limit_log, limit_kind(app, tool), tool); }
    void limit_log_line(int32_t tool, int32_t cutClass, double value, double) override
    {
        out_limit_log_step(app.run.limit_log, limit_kind(app, tool), app.nc.nc_line_count,
                           app.nc.state.toolPosition.data(), value, cutClass);
    }
    void out_write_interference_step(int32_t k, int32_t n, const NcVec& controlPoint) override
    {
        InterferenceReport& r = app.run.interference;
        const StepConditions c = step_conditions(app);
        if (!r.file) out_open_interference2_report(r, app.settings.checks, c);
        out_write_interference2_line(r, app.settings.checks, c, report_line(app.nc));
        ::out_write_interference_step(r, k, n, controlPoint.data());
    }
    void out_write_interference_line() override
    {
        AppReportEffects fx(app);
        ::out_write_interference_line(app.run.interference, report_line(app.nc), app.run.sim.cut_state, app_batch(app),
                                      app.settings.define.sound_on != 0, fx);
    }
    int32_t msg_evaluate_stop_checks() override
    {
        const int32_t end = ::msg_evaluate_stop_checks(app.run.interference, app.settings.checks, step_conditions(app));
        if (end == 0) app.run.checks_reported = 1;
        return end;
    }
    int32_t interference_state() override { return app.run.interference.interference; }

    App& app;
};

// The end of a run as the shell carries it out.
struct AppEndHooks : RunEndHooks {
    explicit AppEndHooks(App& a) : app(a) {}

    void work_clamp_min_z() override { ::work_clamp_min_z(app.work); }
    void sync_end_lockstep() override { app_sync_end_lockstep(app); }
    void nc_reset_end_state() override
    {
        NcState& st = app.nc.state;
        st.gCode = 0;
        st.machineCoords = 0;
        st.refReturn = 0;
    }
    void close_nc_input() override { nc_close_input(app.nc); }
    void thr_stop_workers() override { ::thr_stop_workers(app.run.kernel.pool); }
    void nc_nurbs_free() override { ::nc_nurbs_free(app.nc.nurbs); }
    // No editor is connected (the link says so when asked); the panel shows the run's last line.
    void set_editor_line(bool batch) override
    {
        if (batch) return;
        app_panel_current_line(app);
        app_panel_draw_run_modes(app);
    }
    void repaint_tool_window() override { app_tool_window_repaint(app); }
    void restore_start_point() override
    {
        app.nc.state.toolPosition = app.run.start_position;
        app.nc.state.origin = app.run.start_origin;
    }
    // The control-point cells, the tool at the end (moved there after a normal end, else drawn
    // where it stands) and the axis triad; then all of it on the screen, before any message of
    // the end.
    void draw_end_tool(bool normalEnd) override
    {
        app_panel_draw_control_point(app, 1);
        if (app.settings.define.tool_display) {
            if (normalEnd) app_tool_move(app, app.nc.state.toolPosition);
            else if (app.display == &app.view_display) app_tool_draw(app, app_view_window_dc(app));
        }
        app_axis_triad_window(app);
        app_view_show_drawn(app);
    }
    void play_end_sound() override
    {
        app_snd_stop(app);
        app_snd_play(app, kSndToolchg, SoundMode::OnceWaiting);
    }
    void play_system_hand() override { app_snd_alarm(app); }
    void play_pokin() override { app_snd_play(app, kSndPokin, SoundMode::Once); }
    AlarmInputs alarm_inputs() override
    {
        const NcContext& nc = app.nc;
        AlarmInputs in;
        in.nc_line_count = nc.nc_line_count;
        in.g00Mode = nc.ctl.g00Mode;
        in.rapid_axis_only = app.run.step.rapid_axis_only;
        in.overload_cut_class = app.run.step.overload_class;
        in.spindleLow = app.settings.define.spindle_low;
        in.spindleSpeed = nc.state.spindleSpeedValue;
        in.checkColumn = nc.nc_alarm_column;
        in.checkChar = nc.nc_alarm_char;
        in.startChar = nc.ctl.startChar;
        in.subprogramName = nc.nc_alarm_name;
        in.nurbsFault = nc.nurbs.fault;
        in.nurbsLine = nc.nurbs.faultLine;
        return in;
    }
    void progress_close() override
    {
        app.nc.nc_sub_depth = 0;
        dlg_progress_close_for_plugin(app.run.progress);
    }
    void draw_final_picture(bool) override { app_view_repaint_projected(app, nullptr); }
    void write_required_values(int32_t stopped, int32_t stopCode) override
    {
        write_required(app, app.run.step.tool_number, stopped, stopCode);
    }
    std::string close_required_values() override
    {
        std::string path = app.run.required_file.required_path;
        sim_close_required_values(app.run.required_file);
        return path;
    }
    void out_close_outputs() override { app_opt_close(app); }
    void open_optimised_outputs(bool optNc, bool cutData) override { app_opt_open_results(app, optNc, cutData); }
    void close_limit_log() override
    {
        out_close_limit_log(app.run.limit_log, limit_kind(app, app.run.step.tool_number), app_batch(app),
                            app.command_line.cl_no_open_reports != 0, app.run.opener);
    }
    void close_alarm_report() override
    {
        msg_close_alarm_report(app.nc.state.offsetAlarm, app.run.alarm.file, app.run.alarm.path, app_batch(app),
                               app.nc.ctl.radiusOffsetList == 2, app.run.opener, &app.run.report_errors);
    }
    void close_interference_report() override
    {
        AppReportEffects fx(app);
        msg_close_interference_report(app.run.interference, report_line(app.nc), app.run.sim.cut_state, app_batch(app),
                                      app.settings.define.sound_on != 0, app.command_line.cl_no_open_reports != 0, fx,
                                      app.run.opener);
    }
    void sync_publish_end() override { app_sync_publish_end(app); }
    void restore_cursor() override { app.subsystems.view_restore_cursor(app); }

    App& app;
};

// What a pause shows: the held line in the panel, the work projected and drawn again at once,
// the blinking GO and ESC cells with the title, and the menu greyed where the command gate refuses
// what a paused run does not allow (the gate is set once the run has returned, and the menu
// follows it then as well).
struct AppPauseHooks : PauseHooks {
    explicit AppPauseHooks(App& a) : app(a) {}
    void show_held_line() override { app_panel_current_line(app); }
    void menu_disable_run() override { app_menu_disable_run(app); }
    void repaint_all() override { app_view_repaint_projected(app, nullptr); }
    void restore_cursor() override { app.subsystems.view_restore_cursor(app); }
    void play_air_cut_loop() override { app_snd_play(app, kSndAircut1, SoundMode::Looped); }
    void show_blink() override { app_panel_blink(app); }
    void clear_interference() override
    {
        app.run.interference.interference = 0;
        app.run.interference.InterferenceFlags = {};
    }
    void draw_go_pressed() override
    {
        if (!app_batch(app))
            app.panel.painter.paint(
                {panel_cell(app.settings.panel.goButton, "\tGO", StatusBorder::Sunken, app.controller)});
    }
    // The resumed run's menu and title.
    void menu_enable_run() override
    {
        app_menu_enable_run(app);
        app.subsystems.app_update_title(app);
    }
    App& app;
};

// Everything one run command works with, built afresh per command around the App's blocks.
struct RunParts {
    explicit RunParts(App& a)
        : app(a), definitions(a), notifier(a.messages, a.log), host(a), services(a), step_hooks(a), end_hooks(a),
          pause_hooks(a),
          ctx{a.run.sim,      a.nc,      a.work,    a.settings, a.command_line, a.current_tool, a.machine, definitions,
              a.run.tool_in_spindle, a.log, notifier, *a.display, host,           services},
          driver{ctx, a.run.kernel, a.work_state, a.tool_table, a.run.moves, step_hooks, a.run.step}
    {
    }

    App& app;
    AppDefinitionHost definitions;
    HostNotifier notifier;
    AppRunHost host;
    AppRunServices services;
    AppStepHooks step_hooks;
    AppEndHooks end_hooks;
    AppPauseHooks pause_hooks;
    RunContext ctx;
    RunDriver driver;
};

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

// The interpreter's links to the current tool, the tool table, the machine's tool word and the
// progress display, set before every run.
void connect_interpreter(App& app)
{
    NcHooks& h = app.nc.hooks;
    h.progress_bar = app.settings.define.progress_bar != 0;
    h.progress_add = [&app](int32_t steps) { dlg_progress_add(app.run.progress, uint64_t(std::max(steps, 0))); };
    nc_connect_tools(app.nc, app.machine, app.tool_table, app.current_tool);
    h.clear_interference_state = [&app] { app.run.interference.interference = 0; };
    h.editor_connected = [&app] { return app.links->editor_connected(); };
    h.editor_follows_lines = [&app] { return app.links->editor_follows_lines(); };
    h.follow_line = [&app](int32_t line) { app.links->ext_follow_line(line); };
    h.jump_to_line = [&app](int32_t line, int32_t progress) { app.links->ext_jump_to_line(line, progress); };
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
    return {};
}

}  // namespace

RunOutcome app_run_normal(App& app, uint32_t id) { return run_command(app, id); }

RunOutcome app_run_fast(App& app, uint32_t id) { return run_command(app, id); }

void app_run_stop_paused(App& app)
{
    RunParts p(app);
    if (!sim_run_paused(p.ctx)) return;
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
