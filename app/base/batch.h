// Batch mode: the exit codes of an unattended run, the record of the first step that failed or
// found problems, and how a failure is told. The command-line steps and the message of a command
// this build cannot carry out are app/shell/command_steps.h.
#pragma once
#include <cstdint>
#include <string_view>

struct App;

// The process exit code of a batch run: 0 only when every requested step succeeded.
enum BatchExit : int32_t {
    kBatchExitOk = 0,
    kBatchExitNotEnded = 1,     // nothing ended the program: no step to run, or the steps left it open
    kBatchExitInput = 2,        // a named input is missing or cannot be read, or a step found no work
    kBatchExitNcAlarm = 3,      // the NC program raised an alarm
    kBatchExitRunStopped = 4,   // a run ended by a check, or paused, before its end
    kBatchExitSave = 5,         // the work could not be saved
    kBatchExitUnavailable = 6,  // a requested step cannot be carried out by this build
    kBatchExitWork = 7,         // the work could not be made: too big for the memory, or a bad box
    kBatchExitChecksReported = 8,  // every step done, but a run's checks in their pause mode reported problems
    kBatchExitSignalBase = 128, // + n: ended by the end signal n (SIGTERM 143, SIGINT 130, SIGHUP 129)
};

// A run or a key that asked for exit code -1 ends the process with it, which the system reports
// as 255.
inline constexpr int32_t kBatchExitAsked = 255;

// Every exit code a batch run ends with, in order, as the users' manual lists them (the signal
// row stands for 128 + n).
inline constexpr int32_t kBatchExitCodes[] = {
    kBatchExitOk,   kBatchExitNotEnded,    kBatchExitInput,           kBatchExitNcAlarm,    kBatchExitRunStopped,
    kBatchExitSave, kBatchExitUnavailable, kBatchExitWork,            kBatchExitChecksReported,
    kBatchExitSignalBase, kBatchExitAsked,
};

// Records a failed step; the first failure gives the exit code. The command-line steps end at
// a failure in batch mode.
void app_step_failed(App& app, int32_t code);

// Records a step that was done but found problems (kBatchExitChecksReported): the steps go on,
// and the exit code says so unless a step failed.
void app_step_warned(App& app, int32_t code);

// Once the program has taken an end signal: says so in the log ("ended by SIGTERM") and
// records kBatchExitSignalBase + the signal as a failure, in every mode. Once.
void app_end_signal_taken(App& app);

// Tells a failure of the command line or its steps: a log line "caption: text" when nobody is
// there to click a box (batch mode, or a run level that ends the program itself), else a box.
void app_tell(App& app, std::string_view text, std::string_view caption);

// Tells what the command line got wrong (malformed options, a run level without a program);
// each fails an unattended program (kBatchExitInput, kBatchExitNotEnded) before its first step.
void app_tell_command_line_faults(App& app);

// The exit code of a batch run whose message loop returned `loop_result` (-1 when it ran out
// of things to do without a quit): the first failure, else -1 when a run or key asked for it,
// else kBatchExitNotEnded when nothing ended the program, else the first warning, else 0.
int app_batch_exit_code(const App& app, int loop_result);
