// The command-line steps run through the main window, and the message of a command (or of a
// plug-in slot) that this build cannot carry out: both name a command by its row in the command
// table and its menu text.
#pragma once
#include <cstdint>
#include <string_view>

struct App;

// A command (or, with `what`, one form of it) that has no handler in this build: says so once,
// naming the command by its menu text (a box, or a log line in batch mode), and records
// kBatchExitUnavailable. Returns 0, the command's result.
int64_t app_command_unavailable(App& app, uint32_t id, std::string_view what = {});

// A plug-in command whose slot holds no module (`slot` 0 to 2), or a batch step naming a module
// that is not loaded (`slot` -1): says that the module is not loaded, naming the command as
// app_command_unavailable does, and records kBatchExitUnavailable. Returns 0.
int64_t app_plugin_not_loaded(App& app, uint32_t id, int32_t slot);

// The command-line steps of timer 7, sent to the main window. In batch mode the program never
// stays open afterwards: steps that leave it open end it with kBatchExitNotEnded.
void app_run_command_line_steps(App& app);
