// Batch mode: exit codes, failed and warned steps, and the telling of them.
#include "app/base/batch.h"

#include <string>

#include "app/shell/app.h"
#include "core/lang.h"
#include "platform/numtext.h"
#include "platform/termination.h"

// Keeps the outcome of a batch run and turns it into the process exit code. Steps record failures
// and warnings in two separate fields, where the first code of each kind stays and later ones are
// dropped. Command-line faults and end signals feed the same failure field, and
// app_batch_exit_code weighs the fields once the message loop has returned.
void app_step_failed(App& app, int32_t code)
{
    if (app.state.batch_failure == 0) app.state.batch_failure = code;
}

void app_tell(App& app, std::string_view text, std::string_view caption)
{
    // In batch mode the message host itself writes the box as a log line; the second branch serves
    // a run that is unattended without batch mode, where a box would wait for a click.
    if (app_batch(app)) app.messages.message_box(text, caption);
    else if (app_unattended(app)) app.messages.log_entry(std::string(caption) + ": " + std::string(text));
    else app.messages.message_box(text, caption);
}

void app_tell_command_line_faults(App& app)
{
    const CommandLine& cl = app.command_line;
    for (const std::string& word : cl.malformed_options) {
        const std::string text = ui_english()
                                     ? "The option \"" + word + "\" is not well formed (its list in parentheses is "
                                                                 "missing or not closed) and was not taken."
                                     : "オプション「" + word + "」の形式が正しくないため無視しました（括弧の値がないか閉じていません）。";
        app_tell(app, text, ui_text("コマンドライン", "Command Line"));
        if (app_unattended(app)) app_step_failed(app, kBatchExitInput);
    }
    if (cl.run_without_program != 0) {
        const std::string level = num_format("-X%d", cl.run_without_program);
        const std::string text = ui_english() ? "No NC program was named for the run (" + level + "): nothing was run or saved."
                                              : "実行するNCプログラムが指定されていません（" + level + "）。切削も保存もしません。";
        app_tell(app, text, "Batch");
        if (app_unattended(app)) app_step_failed(app, kBatchExitNotEnded);
    }
}

void app_end_signal_taken(App& app)
{
    const int signal = app.platform.end_signal();
    // The mark keeps a second call from logging the signal again.
    if (signal == 0 || app.state.end_signal_told) return;
    app.state.end_signal_told = 1;
    const std::string name = term_signal_name(signal);
    app.messages.log_entry(ui_english() ? "velmor: ended by " + name + " as by Exit."
                                        : "velmor: " + name + " を受けて終了しました。");
    // SIGTERM is 15 and gives 128 + 15 = 143, but a failure recorded earlier, say 3, remains the
    // exit code.
    app_step_failed(app, kBatchExitSignalBase + signal);
}

void app_step_warned(App& app, int32_t code)
{
    if (app.state.batch_warning == 0) app.state.batch_warning = code;
}

int app_batch_exit_code(const App& app, int loop_result)
{
    // The order is the ranking: with failure 5 and warning 8 recorded the result is 5, and the
    // warning counts only when the loop returned 0.
    if (app.state.batch_failure != 0) return app.state.batch_failure;
    if (app.state.exit_code == -1) return -1;
    if (loop_result != 0) return kBatchExitNotEnded;
    return app.state.batch_warning;
}
