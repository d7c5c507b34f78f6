// The data check as the shell runs it (its progress, reader plug-in and alarm report are the
// run's), and the verification report command.
#include "app/run/data_check.h"

#include <string>

#include "app/shell/app.h"
#include "app/base/batch.h"
#include "app/plugins/plugin_commands.h"
#include "app/plugins/plugin_links.h"
#include "app/base/progress.h"
#include "app/run/run_commands.h"
#include "core/alarms.h"
#include "core/lang.h"
#include "core/textio.h"
#include "links/interference_report.h"
#include "links/verify_report.h"
#include "nc/nc_check.h"
#include "nc/nc_input.h"
#include "work/work_grid.h"

namespace {

// The check's progress display, reader plug-in and alarm report are the run's.
struct AppCheckHost : NcCheckHost {
    explicit AppCheckHost(App& a) : app(a) {}
    void progress_open(const std::string& path, std::string_view japanese, std::string_view english) override
    {
        app_progress_connect(app);
        dlg_progress_open_for_plugin(app.run.progress, path, japanese, english);
    }
    void progress_update() override { dlg_progress_update(app.run.progress); }
    void progress_close() override { dlg_progress_close_for_plugin(app.run.progress); }
    // Answers 0 unless app_plug_read_tool gives exactly 1; after that, 2 stands for a temporary
    // current tool and 1 for any other. The flag is read only after the call has succeeded.
    int plug_read_open() override
    {
        if (app_plug_read_tool(app) != 1) return 0;
        return app.current_tool.tool_is_temporary ? 2 : 1;
    }
    void plug_read_close() override { app_plug_read_close(app); }
    void close_alarm_report() override
    {
        msg_close_alarm_report(app.nc.state.offsetAlarm, app.run.alarm.file, app.run.alarm.path, app_batch(app),
                               app.nc.ctl.radiusOffsetList == 2, app.run.opener, &app.run.report_errors);
    }
    App& app;
};

// app_data_check calls this itself when the check did not run, so its callers just return on 0; a
// second message or step failure there would repeat this one.
void tell_not_opened(App& app)
{
    const auto [japanese, english] = nc_open_failure_text(app.nc.nc_path);
    app.messages.message_box(ui_text(japanese, english), app.nc.nc_path);
    if (app_unattended(app)) app_step_failed(app, kBatchExitInput);
}

}  // namespace

// Puts back the tool position and the origin and nothing else; alarm, line count and check results
// stay readable afterwards.
void app_check_restore_start(App& app)
{
    app.nc.state.toolPosition = app.nc.state.home;
    app.nc.state.origin = app.run.start_origin;
}

// Gathers the shell's state into one setup, lets nc_check_program fill app.check, then copies the
// used codes and the tool use map to where the rest of the program finds them. A nonzero return
// says only that the program was read: callers must still look at nc.nc_alarm before they use the
// results.
int app_data_check(App& app)
{
    AppRunState& r = app.run;
    // A negative number means no tool has been set yet. With -1 held and an initial tool of 3, the
    // run state becomes 3 and keeps it after the check; 0 and above are left alone.
    if (r.tool_in_spindle < 0) r.tool_in_spindle = app.tool_table.initial_tool;
    app_connect_interpreter(app);
    AppCheckHost host(app);
    AppDefinitionHost definitions(app);
    NcCheckSetup setup{app.nc,
                       app.machine,
                       app.tool_table,
                       app.current_tool,
                       ToolContext{app.settings, app.machine, definitions, app.work.pitch},
                       host};
    setup.rapidThreshold = app.settings.checks.rapidFeedThreshold;
    setup.progressBar = app.settings.define.progress_bar != 0;
    setup.gridPitch = app.work.pitch;
    setup.currentTool = r.tool_in_spindle;
    setup.preparedTool = r.step.prepared_tool;
    setup.maxMagazine = app.settings.define.max_magazine;
    // The mode is on only around the check, so a return added in between would leave the
    // interpreter in it. The marks are emptied first, or codes of an earlier program would count
    // as used by this one.
    app.nc.nc_check_mode = 1;
    app.nc.nc_used_g = {};
    app.nc.nc_used_m = {};
    const int ran = nc_check_program(setup, app.check);
    app.nc.nc_check_mode = 0;
    app.check.usedG = app.nc.nc_used_g;
    app.check.usedM = app.nc.nc_used_m;
    app.tool_table.tool_use_map = app.check.toolUseMap;
    if (!ran) tell_not_opened(app);
    return ran;
}

void app_tell_check_alarm(App& app, bool log)
{
    NcContext& nc = app.nc;
    AlarmInputs in;
    in.nc_line_count = nc.nc_line_count;
    in.startChar = nc.ctl.startChar;
    in.g00Mode = nc.ctl.g00Mode;
    in.checkColumn = nc.nc_alarm_column;
    in.checkChar = nc.nc_alarm_char;
    in.subprogramName = nc.nc_alarm_name;
    in.nurbsFault = nc.nurbs.fault;
    in.nurbsLine = nc.nurbs.faultLine;
    HostNotifier notifier(app.messages, app.log);
    // The log has to be open before msg_show_alarm, since the notifier is built on app.log; the
    // program path goes in ahead of the alarm text.
    if (log) {
        txt_log_open(app.log, app.settings.output.log_dir);
        txt_log_write(app.log, nc.nc_path);
        // Alarm codes start above 100: nc_alarm 5 is shown as code 105.
        msg_show_alarm(notifier, 1, nc.nc_path, AlarmCode(100 + nc.nc_alarm), in);
        txt_log_append(app.log, "\n");
        txt_log_close(app.log);
    } else {
        msg_show_alarm(notifier, 0, nc.nc_path, AlarmCode(100 + nc.nc_alarm), in);
    }
    if (app_unattended(app)) app_step_failed(app, kBatchExitNcAlarm);
}

// Returns 0 on every path, so success cannot be told from the result; failures show as messages,
// log lines or a failed step.
int64_t app_verify_report_command(App& app, int64_t lParam)
{
    app.platform.set_cursor(CursorShape::Wait);
    const int ran = app_data_check(app);
    // Set back before the result is looked at, so that no early return leaves the wait cursor.
    app.platform.set_cursor(CursorShape::Arrow);
    if (!ran) return 0;
    NcContext& nc = app.nc;
    const CommandLine& cl = app.command_line;
    if (nc.nc_alarm > 0) {
        // The report level counts only without a run request: run 0 with report 5 logs, run 2 with
        // report 5 shows the message, run 4 logs whatever the report level.
        const bool log = cl.run_request >= 4 || (cl.run_request <= 0 && cl.report_request >= 5);
        app_tell_check_alarm(app, log);
        return 0;
    }
    app_check_restore_start(app);

    VerifyReportInputs in{app.check, app.settings, app.offsets.workOffsets};
    in.ncPath = nc.nc_path;
    in.ttlPath = app.settings.table.tool_table_path;
    in.ctlPath = app.settings.table.controller_path;
    in.mtlPath = app.settings.table.machine_path;
    in.dialect = nc.ctl.dialect;
    in.axisOrder = {nc.ctl.machineAxis1, nc.ctl.machineAxis2, nc.ctl.toolAxis};
    in.rapid = app.machine.rapid;
    // Worked out only when the report writer calls it; the volume passes through app.work_state,
    // which keeps the new value.
    in.removedVolume = [&app] {
        work_removed_volume(app.work, app.work_state);
        return app.work_state.removed_volume;
    };
    in.currentDir = app.start.current_dir;
    in.programDir = app.start.program_dir;
    std::string path;
    // A report named without a folder lies in the start-up folder.
    const std::string named = out_verify_report_path(app.settings, nc.nc_path);
    // With the start-up folder /home/u, the name out.txt becomes /home/u/out.txt. An empty name or
    // one starting with a slash leaves reportPath unset.
    if (!named.empty() && named.front() != '/' && !app.start.current_dir.empty())
        in.reportPath = txt_path_join(app.start.current_dir, named);
    const VerifyWrite written = out_write_verify_report(in, &app.messages, path);
    if (written == VerifyWrite::NotCreated) {
        if (app_unattended(app)) app_step_failed(app, kBatchExitSave);
        return 0;
    }
    if (written == VerifyWrite::Failed) {
        app.messages.message_box(ui_text("レポートを書き込めませんでした（ディスクの空きなど）。",
                                         "The report could not be written completely (disk full?)."),
                                 path);
        if (app_unattended(app)) app_step_failed(app, kBatchExitSave);
        return 0;
    }
    // Batch mode never starts a viewer, whatever lParam says.
    if (lParam != 1 && !app_batch(app)) app.platform.spawn({"xdg-open", path}, "");
    return 0;
}
