// The composition of a run; see run_parts.h.
#include "app/run/run_parts.h"

#include <algorithm>
#include <climits>
#include <string>

#include "app/shell/app.h"
#include "app/run/sync_run.h"
#include "app/base/batch.h"
#include "app/run/held_work_heights.h"
#include "app/run/opt_output_feed.h"
#include "app/dialogs/pitch_dialogs.h"
#include "app/plugins/plugin_commands.h"
#include "app/plugins/plugin_links.h"
#include "core/alarms.h"
#include "nc/nc_block.h"
#include "nc/nc_input.h"
#include "nc/nc_tools.h"
#include "view/tool_window.h"

namespace {

// Carries the calls of a run over to the program: the host, service, step, end and pause classes
// turn them into calls on the view, panel, sounds, reports, synchronisation and NC reader. They
// keep no run state of their own, but share it through one App reference, mostly in `app.run`,
// `app.nc` and `app.settings`. What one hook leaves there another picks up later, so files opened
// by the services are written by the step hooks and closed by the end hooks. AppRunParts owns one
// object of each class, and RunParts binds the ones in use to a context and driver for one
// command.
int32_t limit_kind(const App& app, int32_t tool)
{
    const auto& limits = app.tool_table.tool_limits;
    // A tool without an entry counts as kind 0. With three entries, tool 2 gives its own kind,
    // while tool 3 and tool -1 both give 0.
    return tool >= 0 && size_t(tool) < limits.size() ? limits[size_t(tool)].kind : 0;
}

// The NC line the reports name.
ReportLine report_line(const NcContext& nc)
{
    ReportLine line;
    line.depth = nc.nc_sub_depth;
    line.lineCount = nc.nc_line_count;
    // The name is filled in for depth 1 and deeper, and only if that level exists. At depth 0, or
    // at depth 2 with just two levels stored, subName keeps its default.
    if (nc.nc_sub_depth > 0 && size_t(nc.nc_sub_depth) < nc.sub.level.size())
        line.subName = nc.sub.level[size_t(nc.nc_sub_depth)].name;
    line.subLine = nc.nc_sub_line;
    line.text = nc.nc_line;
    return line;
}

// The reports repaint the tool window; the alarm sounds.
struct AppReportEffects : ReportSideEffects {
    explicit AppReportEffects(App& a) : app(a) {}
    void repaint_tool_window() override { app.subsystems.app_tool_window_repaint(app); }
    void play_system_hand() override { app_snd_alarm(app); }
    App& app;
};

// The required-values line of the tool `number` (the current tool's profile), named as the
// tool window names it; a tool a plug-in supplied is a temporary one.
void write_required(App& app, int32_t number, int32_t stopped, int32_t stopCode)
{
    AppRunState& r = app.run;
    const auto& slots = app.tool_table.tool_slots;
    // `number` selects only the name and the number written. The profile and the temporary flag
    // come from current_tool, so the call must come while current_tool still describes that tool.
    // A number outside the slots is named as an empty ToolSlot.
    const std::string name = number >= 0 && size_t(number) < slots.size() ? draw_tool_kind_name(slots[size_t(number)])
                                                                          : draw_tool_kind_name(ToolSlot{});
    const RequiredTool tool{app.current_tool, number, app.current_tool.tool_is_temporary, name};
    sim_write_required_values(r.required_file, r.kernel.required, app.settings, tool, r.sim.run.kind, stopped, stopCode);
}

StepConditions step_conditions(const App& app)
{
    const NcMove& move = app.nc.move;
    // The motion, feed and spindle come from the current move, the speed value from the NC state,
    // and the cutting result from the kernel. The stop checks and the interference report both
    // build their conditions here, so they judge a step by the same values.
    const StepMove m{move.motion, move.feed, move.spindle, app.nc.state.spindleSpeedValue};
    return msg_step_conditions(app.run.kernel.result, m, app.settings.checks, app.settings);
}

}  // namespace

AppRunHost::AppRunHost(App& a) : PlatformRunHost(a.platform), app(a) {}

void AppRunHost::app_stop_view_animation() { app.subsystems.app_stop_view_animation(app); }
// The leading :: is needed wherever a method shares its name with the function it calls: inside
// the class the plain name would find the method itself.
int AppRunHost::dlg_progress_open_for_plugin(const std::string& path, std::string_view japanese,
                                             std::string_view english)
{
    ::dlg_progress_open_for_plugin(app.run.progress, path, japanese, english);
    return 1;
}
int32_t AppRunHost::dlg_progress_count()
{
    // The count has 64 bits and is capped before the cast: 3,000,000,000 becomes 2,147,483,647
    // instead of a negative number.
    return int32_t(std::min<uint64_t>(::dlg_progress_count(app.run.progress), INT32_MAX));
}
// Gives 1 only if the dialog ended with 1 and the output names pass. After any other answer the
// names are not checked.
int AppRunHost::dlg_optimize_nc() { return dlg_optimize_nc_proc(app) == 1 && app_opt_check_names(app) ? 1 : 0; }
void AppRunHost::draw_begin() { app_view_draw_begin(app); }
void AppRunHost::show_intermediate_picture() { app_view_intermediate_picture(app); }
void AppRunHost::copy_view_to_window() { app_view_copy_to_window(app); }
void AppRunHost::app_set_exit_code(int code) { app.state.exit_code = code; }

// The arguments are ignored: the grid is set up from the App's work straight into the kernel's
// grid.
void AppRunServices::sim_set_grid_params(float*, uint8_t*, int32_t*, int32_t, int32_t, int32_t, int32_t, double)
{
    ::sim_set_grid_params(app.run.kernel.grid, app.work);
    // The stamps renew the screen positions of the displayed points, which the mesh step
    // names; the dirty rectangle they record starts empty.
    KernelScreen& screen = app.run.kernel.screen;
    // The view's own mesh step counts only while the run draws through the view, and is at least
    // 1: a step of 3 stays 3 and 0 becomes 1. With another display it is 1.
    screen.meshStep = app.display == &app.view_display ? std::max(app.screen.meshStep, 1) : 1;
    screen.dirty.reset();
}
// These workers belong to the kernel's pool, which AppEndHooks::thr_stop_workers stops at the end.
void AppRunServices::thr_start_workers() { ::thr_start_workers(app.run.kernel.pool, app.settings.define.cut_thread_count); }
void AppRunServices::sim_open_required_file()
{
    AppRunState& r = app.run;
    // Must come before write_required, which writes to this same required_file;
    // close_required_values ends it.
    sim_open_required_values(r.required_file, r.kernel.required, app.settings, app.nc.nc_path, r.sim.run.kind,
                             r.reports.folder);
}
void AppRunServices::nc_load_program() { ::nc_load_program(app.nc); }
int AppRunServices::nc_open_main_file() { return ::nc_open_main_file(app.nc, app.nc.nc_path); }
int AppRunServices::plug_read_tool() { return app_plug_read_tool(app); }
void AppRunServices::plug_nccom_tool_from_block() { app_plug_nccom_tool_from_block(app); }
void AppRunServices::ext_jump_to_line(int32_t, int32_t line, int32_t progress)
{
    // Without a connected editor the jump is dropped silently.
    if (app.links->editor_connected()) app.links->ext_jump_to_line(line, progress);
}
void AppRunServices::out_open_outputs() { app_opt_open(app); }
void AppRunServices::out_open_limit_report(int32_t tool) { ::out_open_limit_report(app.run.limit_log, limit_kind(app, tool)); }
// Also clears the remembered escape, even when the run is not in lockstep.
void AppRunServices::sync_clear_lockstep_block() { app_sync_clear(app); }
// Returns kSyncGo at once outside lockstep; otherwise it can block until the peers arrive. The
// caller sees go, pause or abort, since a refused or vanished peer is reported inside and comes
// back as kSyncAbort.
int32_t AppRunServices::sync_barrier() { return app_sync_barrier(app); }
int32_t AppRunServices::sync_publish_block(int32_t line, const NcVec& point)
{
    // 0 means go on, either because nothing is published or because an unattended run has already
    // waited for its peer here. 1 means published with the peer's answer still open, and
    // kSyncAbort that an end signal broke the wait.
    return app_sync_publish(app, line, point.data());
}
// Belongs to publishing mode and sync_control to lockstep mode; each gives 0 in the other mode.
int32_t AppRunServices::sync_published_state() { return app_sync_published_state(app); }
int32_t AppRunServices::sync_control() { return app_sync_control(app); }
void AppRunServices::snd_stop_all() { app_snd_purge(app); }

void AppStepHooks::draw_move_path(const NcMove& move, int32_t pens, int32_t pathIndex)
{
    app_view_move_path(app, move, pens, pathIndex);
}
void AppStepHooks::select_null_pen() {}
void AppStepHooks::draw_update_region(int32_t toolDisplay) { app_view_update_region(app, toolDisplay); }
void AppStepHooks::draw_move_tool(const NcVec& controlPoint) { app_view_step_tool(app, controlPoint); }
// The argument is dropped and 0 is passed on; the end of the run passes 1 instead, in
// draw_end_tool.
void AppStepHooks::panel_control_point(int32_t) { app_panel_draw_control_point(app, 0); }
void AppStepHooks::panel_nc_line(int32_t line, std::string_view text) { app_panel_run_line(app, line, text); }
void AppStepHooks::tool_window_repaint() { app.subsystems.app_tool_window_repaint(app); }
void AppStepHooks::dlg_progress_update() { ::dlg_progress_update(app.run.progress); }
void AppStepHooks::snd_loop(int32_t sound)
{
    // Any sound other than kSoundCutting plays the air-cut loop. A loop has no end of its own, so
    // something must stop it, as play_end_sound does.
    app_snd_play(app, sound == kSoundCutting ? kSndCutting1 : kSndAircut1, SoundMode::Looped);
}
void AppStepHooks::snd_play_tool_change() { app_snd_play(app, kSndToolchg, SoundMode::OnceWaiting); }
void AppStepHooks::out_step(int32_t cut, int32_t step) { app_opt_step(app, cut, step); }
void AppStepHooks::out_write_start_position() { app_opt_start_position(app); }
void AppStepHooks::out_write_block_words(int32_t tWord, int32_t mWord, int32_t sValue)
{
    app_opt_block_words(app, tWord, mWord, sValue);
}
void AppStepHooks::out_cut_data_tool(int32_t tool) { app_opt_cut_data_tool(app, tool); }
// Both stop values are 0 because this line is written at a tool change, not at the end of the run.
void AppStepHooks::write_required_values(int32_t previousTool) { write_required(app, previousTool, 0, 0); }
void AppStepHooks::limit_log_tool(int32_t tool) { out_limit_log_tool(app.run.limit_log, limit_kind(app, tool), tool); }
void AppStepHooks::limit_log_line(int32_t tool, int32_t cutClass, double value, double)
{
    // The line number and position are read from the NC context at the moment of the call, so it
    // must come before the reader moves on to another block.
    out_limit_log_step(app.run.limit_log, limit_kind(app, tool), app.nc.nc_line_count,
                       app.nc.state.toolPosition.data(), value, cutClass);
}
void AppStepHooks::out_write_interference_step(int32_t k, int32_t n, const NcVec& controlPoint)
{
    InterferenceReport& r = app.run.interference;
    const StepConditions c = step_conditions(app);
    // The report is opened at the first step that needs it, so a run without such a step never
    // opens it here. The conditions are taken once, so that the opening and the line below agree.
    if (!r.file) out_open_interference2_report(r, app.settings.checks, c);
    out_write_interference2_line(r, app.settings.checks, c, report_line(app.nc));
    ::out_write_interference_step(r, k, n, controlPoint.data());
}
void AppStepHooks::out_write_interference_line()
{
    AppReportEffects fx(app);
    ::out_write_interference_line(app.run.interference, report_line(app.nc), app.run.sim.cut_state, app_batch(app),
                                  app.settings.define.sound_on != 0, fx);
}
int32_t AppStepHooks::msg_evaluate_stop_checks()
{
    const int32_t end = ::msg_evaluate_stop_checks(app.run.interference, app.settings.checks, step_conditions(app));
    // A result of 0 sets checks_reported. Other results leave it as it was; it is not cleared
    // here.
    if (end == 0) app.run.checks_reported = 1;
    return end;
}
// AppPauseHooks::clear_interference sets this same value back to 0.
int32_t AppStepHooks::interference_state() { return app.run.interference.interference; }

void AppEndHooks::work_clamp_min_z() { ::work_clamp_min_z(app.work); }
void AppEndHooks::sync_end_lockstep() { app_sync_end_lockstep(app); }
void AppEndHooks::nc_reset_end_state()
{
    // Only these three fields are reset. The tool position and origin are handled by
    // restore_start_point.
    NcState& st = app.nc.state;
    st.gCode = 0;
    st.machineCoords = 0;
    st.refReturn = 0;
}
void AppEndHooks::close_nc_input() { nc_close_input(app.nc); }
void AppEndHooks::thr_stop_workers() { ::thr_stop_workers(app.run.kernel.pool); }
void AppEndHooks::nc_nurbs_free() { ::nc_nurbs_free(app.nc.nurbs); }
void AppEndHooks::set_editor_line(bool batch)
{
    // In batch mode the panel is left alone.
    if (batch) return;
    app_panel_current_line(app);
    app_panel_draw_run_modes(app);
}
void AppEndHooks::repaint_tool_window() { app.subsystems.app_tool_window_repaint(app); }
void AppEndHooks::restore_start_point()
{
    // draw_end_tool takes the tool position from this same state, so if it is called after this,
    // it shows the tool at the start point.
    app.nc.state.toolPosition = app.run.start_position;
    app.nc.state.origin = app.run.start_origin;
}
void AppEndHooks::draw_end_tool(bool normalEnd)
{
    app_panel_draw_control_point(app, 1);
    if (app.settings.define.tool_display) {
        // Drawing the tool where it stands needs the window's device context, so after an abnormal
        // end it is drawn only if the view is the display in use.
        if (normalEnd) app_tool_move(app, app.nc.state.toolPosition);
        else if (app.display == &app.view_display) app_tool_draw(app, app_view_window_dc(app));
    }
    app_axis_triad_window(app);
    app_view_show_drawn(app);
}
void AppEndHooks::play_end_sound()
{
    // The stop comes first, so that a cutting or air-cut loop does not run on into the closing
    // sound.
    app_snd_stop(app);
    app_snd_play(app, kSndToolchg, SoundMode::OnceWaiting);
}
void AppEndHooks::play_system_hand() { app_snd_alarm(app); }
void AppEndHooks::play_pokin() { app_snd_play(app, kSndPokin, SoundMode::Once); }
AlarmInputs AppEndHooks::alarm_inputs()
{
    const NcContext& nc = app.nc;
    // A copy of the values as they stand now, gathered from the NC context, the step state and the
    // settings. Later changes to these do not reach it.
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
    in.missingTool = app.run.step.missing_tool;
    return in;
}
void AppEndHooks::progress_close()
{
    // With the depth at 0, report_line leaves the subprogram name out, so a report line built
    // after this call no longer names the subprogram in which the run ended.
    app.nc.nc_sub_depth = 0;
    dlg_progress_close_for_plugin(app.run.progress);
}
void AppEndHooks::draw_final_picture(bool) { app_view_repaint_projected(app, nullptr); }
void AppEndHooks::write_required_values(int32_t stopped, int32_t stopCode)
{
    // At the end the tool is the one the step state holds, whereas the step hook is told the
    // previous tool by its caller.
    write_required(app, app.run.step.tool_number, stopped, stopCode);
}
std::string AppEndHooks::close_required_values()
{
    // The path is copied before the close, so the returned name does not depend on what closing
    // leaves in required_file.
    std::string path = app.run.required_file.required_path;
    sim_close_required_values(app.run.required_file);
    return path;
}
void AppEndHooks::out_close_outputs() { app_opt_close(app); }
void AppEndHooks::open_optimised_outputs(bool optNc, bool cutData) { app_opt_open_results(app, optNc, cutData); }
void AppEndHooks::close_limit_log()
{
    // The kind is looked up for the last tool of the run, by the same rule that was used when the
    // log was opened and written.
    out_close_limit_log(app.run.limit_log, limit_kind(app, app.run.step.tool_number), app_batch(app),
                        app.command_line.cl_no_open_reports != 0, app.run.opener);
}
void AppEndHooks::close_alarm_report()
{
    // The list flag is true for the value 2 alone. report_errors is handed over by address, so
    // that errors can be recorded in the run's own state.
    msg_close_alarm_report(app.nc.state.offsetAlarm, app.run.alarm.file, app.run.alarm.path, app_batch(app),
                           app.nc.ctl.radiusOffsetList == 2, app.run.opener, &app.run.report_errors);
}
void AppEndHooks::close_interference_report()
{
    AppReportEffects fx(app);
    msg_close_interference_report(app.run.interference, report_line(app.nc), app.run.sim.cut_state, app_batch(app),
                                  app.settings.define.sound_on != 0, app.command_line.cl_no_open_reports != 0, fx,
                                  app.run.opener);
}
void AppEndHooks::sync_publish_end() { app_sync_publish_end(app); }
void AppEndHooks::restore_cursor() { app.subsystems.view_restore_cursor(app); }

void AppPauseHooks::show_held_line() { app_panel_current_line(app); }
void AppPauseHooks::menu_disable_run() { app.subsystems.app_menu_disable_run(app); }
void AppPauseHooks::repaint_all() { app_view_repaint_projected(app, nullptr); }
void AppPauseHooks::restore_cursor() { app.subsystems.view_restore_cursor(app); }
void AppPauseHooks::play_air_cut_loop() { app_snd_play(app, kSndAircut1, SoundMode::Looped); }
void AppPauseHooks::show_blink() { app_panel_blink(app); }
void AppPauseHooks::clear_interference()
{
    // The state and its flags are cleared together; otherwise interference_state would go on
    // returning the interference already shown once the run resumes.
    app.run.interference.interference = 0;
    app.run.interference.InterferenceFlags = {};
}
void AppPauseHooks::draw_go_pressed()
{
    if (!app_batch(app))
        app.panel.painter.paint(
            {panel_cell(app.settings.panel.goButton, "\tGO", StatusBorder::Sunken, app.controller)});
}
void AppPauseHooks::menu_enable_run()
{
    app.subsystems.app_menu_enable_run(app);
    app.subsystems.app_update_title(app);
}

// The header's default initialisers point the five in-use pointers at these own objects. A copy
// would still point into the original, which is why copying is deleted.
AppRunParts::AppRunParts(App& a)
    : own_host(a), own_services(a), own_step_hooks(a), own_end_hooks(a), own_pause_hooks(a)
{
}

// Members are initialised in the order the header declares them: ctx needs definitions, notifier,
// host and services bound before it, and driver needs ctx. The part pointers and the display are
// dereferenced here, so a replacement part or another display must be set before construction;
// redirecting them later does not affect this object.
RunParts::RunParts(App& a)
    : app(a), definitions(a), notifier(a.messages, a.log), host(*a.run_parts.host), services(*a.run_parts.services),
      step_hooks(*a.run_parts.step_hooks), end_hooks(*a.run_parts.end_hooks), pause_hooks(*a.run_parts.pause_hooks),
      ctx{a.run.sim,      a.nc,      a.work,    a.settings, a.command_line, a.current_tool, a.machine, definitions,
          a.run.tool_in_spindle, a.log, notifier, *a.display, host,           services},
      driver{ctx, a.run.kernel, a.work_state, a.tool_table, a.run.moves, step_hooks, a.run.step}
{
}
