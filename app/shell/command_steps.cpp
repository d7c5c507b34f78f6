// The command-line steps run through the main window, and the message of a command this build
// cannot carry out; see command_steps.h.
#include "app/shell/command_steps.h"

#include <string>

#include "app/base/batch.h"
#include "app/shell/app.h"
#include "core/batch_steps.h"
#include "core/lang.h"

namespace {

std::string command_description(uint32_t id)
{
    const CommandRow* row = app_find_command(id);
    if (row && row->japanese) return ui_text(row->japanese, row->english);
    return ui_text("コマンド", "command");
}

// The main window as the command-line steps see it.
struct AppBatchHost : BatchStepHost {
    explicit AppBatchHost(App& a) : app(a) {}

    void send_command(uint32_t id, int64_t param) override
    {
        const CommandRow* row = app_find_command(id);
        if (app_unattended(app) && row && row->needs_work && app.work.shape == 0) {
            // The command would return at once and the step would pass for done.
            tell(ui_text("被切削材がありません: ", "There is no work for: ") + command_description(id));
            app_step_failed(app, kBatchExitInput);
            return;
        }
        app.platform.send_command(id, param);
        if (app.platform.end_requested()) app_end_signal_taken(app);
        if (!app_unattended(app)) return;
        if (app.state.gate.phase == RunPhase::Paused) {
            // Nobody can resume it: the run ends as interrupted, and nothing after it runs.
            tell(ui_text("切削が終了前に一時停止したため中断しました。", "The run paused before its end and was stopped."));
            app_stop_paused_run(app);
            app_step_failed(app, kBatchExitRunStopped);
        }
        if (app.nc.nc_alarm > 0) app_step_failed(app, kBatchExitNcAlarm);
    }
    void send_paint() override
    {
        Msg paint;
        paint.kind = MsgKind::Paint;
        paint.rect = app.platform.client_rect();
        app.platform.send(paint);
    }
    void send_destroy() override { app_request_exit(app); }
    const std::string& work_file_path() override { return app.state.work_file_path; }
    int32_t work_loaded() override { return app.state.work_loaded; }
    int32_t nc_alarm() override { return app.nc.nc_alarm; }
    void log_end_line() override
    {
        if (!app.log.file) return;
        txt_log_append(app.log, "\n");
        txt_log_close(app.log);
    }
    // A program asked to end by a signal carries out no further step in any mode: a save after
    // a stopped run would pass the unfinished work for the result.
    bool step_failed() override
    {
        return app.platform.end_requested() || (app_unattended(app) && app.state.batch_failure != 0);
    }

    App& app;

private:
    // A message of the steps: a log line in batch mode, and with the window shown too, where a
    // box would wait for a click that nobody gives.
    void tell(const std::string& text)
    {
        if (app_batch(app)) app.messages.message_box(text, "Batch");
        else app.messages.log_entry(text);
    }
};

}  // namespace

int64_t app_command_unavailable(App& app, uint32_t id, std::string_view what)
{
    // The user knows the item by its text in the menu (in English that of the message file).
    std::string item = app_menu_item_text(app.platform.menu(), id);
    if (item.empty()) item = command_description(id);
    const bool en = ui_english();
    std::string text = en ? "\"" + item + "\"" : "「" + item + "」";
    if (!what.empty()) text += (en ? ": " : "：") + std::string(what);
    text += en ? " is not available in this build." : "はこのビルドでは実行できません。";
    app.messages.message_box(text, ui_text("未対応", "Not available"));
    app_step_failed(app, kBatchExitUnavailable);
    return 0;
}

int64_t app_plugin_not_loaded(App& app, uint32_t id, int32_t slot)
{
    // A step naming a module not loaded has no item of its own: another module may hold the slot.
    std::string item = slot < 0 ? std::string() : app_menu_item_text(app.platform.menu(), id);
    if (item.empty()) item = command_description(id);
    const bool en = ui_english();
    std::string text = en ? "\"" + item + "\": " : "「" + item + "」：";
    if (slot < 0) text += en ? "the module the command line names is not loaded." : "コマンドラインのモジュールは読み込まれていません。";
    else if (en) text += "the module of slot " + std::to_string(slot + 1) + " is not loaded.";
    else text += "スロット" + std::to_string(slot + 1) + "のモジュールは読み込まれていません。";
    app.messages.message_box(text, ui_text("プラグイン", "Plug-in"));
    app_step_failed(app, kBatchExitUnavailable);
    return 0;
}

void app_run_command_line_steps(App& app)
{
    AppBatchHost host(app);
    // A failure at start-up (a malformed option, a definition file that cannot be opened) ends
    // an unattended program before its first step.
    if (app_unattended(app) && app.state.batch_failure != 0) {
        app_request_exit(app);
        return;
    }
    cfg_run_command_line_steps(app.command_line, host);
    // Steps that ended at a failure leave a logging run's entry open: its line is ended here.
    if (app_unattended(app)) host.log_end_line();
    if (!app_batch(app) || !app.platform.window_exists() || app.state.gate.close_pending) return;
    // Nobody is there to go on from here.
    if (app.state.batch_failure == 0) {
        app.messages.message_box(ui_text("バッチの手順が終了を指示しませんでした。",
                                         "The batch steps did not end the program: nothing was left to do."),
                                 "Batch");
        app_step_failed(app, kBatchExitNotEnded);
    }
    app_request_exit(app);
}
