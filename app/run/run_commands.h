// The run subsystem of the application: the state blocks of the normal run held by the App, the
// services, hooks and pause and end steps that the run drivers ask of the program, the run
// commands (RealCut to ProgrammedPointPath, CutAndWriteOptimisedNc, and the high-speed HighSpeedSkipCut and HighSpeedCutAndShowResult) with their pause and end.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/base/progress.h"
#include "app/shell/subsystems.h"
#include "links/alarm_report.h"
#include "links/interference_report.h"
#include "links/limit_logs.h"
#include "links/opt_output.h"
#include "nc/nc_context.h"
#include "nc/nc_state.h"
#include "sim/kernel.h"
#include "sim/nc_move_source.h"
#include "sim/required_values.h"
#include "sim/run_end.h"
#include "sim/run_fast.h"
#include "sim/run_pause.h"
#include "sim/run_state.h"
#include "sim/run_step.h"

struct App;

// What the normal run keeps between its commands: the run's state and the kernel's, the values
// kept across a pause, the move source, the run's report files and the program's start values.
struct AppRunState {
    SimRunState sim;
    KernelState kernel;
    RunStepState step;
    RunPauseState pause;
    NcMoveSource moves;
    FileOpener opener;
    ProgressState progress;
    RequiredValuesFile required_file;
    InterferenceReport interference;
    LimitLog limit_log;
    AlarmReport alarm;               // alarm.txt of cutter compensation
    OptOutputs opt;                  // the optimising run's NC and cut-data outputs
    int32_t opt_kept = 0;            // they replaced their targets at the end of the last run
    // Where the reports and wait files go: absolute, fixed once the settings are read.
    ReportPaths reports;
    // The report files this run could not create or write; told once each.
    ReportErrors report_errors;
    // A run that goes on past the checks in their pause mode (a logging run) recorded at least
    // one of their conditions.
    int32_t checks_reported = 0;
    int32_t tool_in_spindle = -1;    // the tool a run starts with; -1 until the first run takes the initial tool
    int32_t run_mode_taken = 0;      // RunMode was taken from the controller's STOP OPTION
    NcVec start_position{};          // the control point and origin the run started from
    NcVec start_origin{};
    int32_t nc_selected = 0;         // 0 before the first NC program selection, 1 after it, 2 after later ones
    // What the last run ended with, for the batch exit.
    int32_t last_stop_code = 0;
    int32_t last_interrupted = 0;
};

// What the interpreter's reset clears on the run side of the App: tool slot 0 of the tool table,
// the watched-point hit of the run, the origin a run returns to at its end, and the report
// handles and interference state of the previous run.
struct AppNcRunHost : NcRunHost {
    explicit AppNcRunHost(App& a) : app(a) {}
    void nc_empty_tool_slot_zero() override;
    void nc_clear_watch_hit() override;
    void nc_set_cutting_origin(const NcVec& origin) override;
    void nc_forget_reports() override;
    App& app;
};

// What the NC interpreter calls outside itself: the editor link, the progress display, the
// selected reader, the interference state of the stop checks, the current tool and the tool
// table's names, the comment plug-in.
struct AppNcHost : NcHost {
    explicit AppNcHost(App& a) : app(a) {}
    bool editor_connected() override;
    bool editor_follows_lines() override;
    void follow_line(int32_t line) override;
    void jump_to_line(int32_t line, int32_t progress) override;
    void progress_add(int32_t steps) override;
    int32_t plugin_read_path(PluginMove& record) override;
    void clear_interference_state() override;
    double tool_diameter() override;
    double tool_length() override;
    int32_t find_tool_by_name(std::string_view name) override;
    void nccom_tool_from_block(NcContext& nc) override;
    App& app;
};

// Fixes the report folder (the current folder at start-up) for every later run; called once
// after the settings are read.
void app_run_fix_report_paths(App& app);

// Hands the progress display what it shows through: the platform and its progress window, the
// batch flag, PROGRESS NAME, the view rectangle and the frame. Called as a run starts and when
// the window is resized.
void app_progress_connect(App& app);

// What the interpreter takes from the program before a run or a data check: PROGRESS BAR, the
// machine's T word, the NC alarm report.
void app_connect_interpreter(App& app);

// Commands RealCut to ProgrammedPointPath and CutAndWriteOptimisedNc: the normal run to its end or to a pause; at its end the end
// of run. In batch mode a run that ends on a check or an NC alarm records its exit code.
RunOutcome app_run_normal(App& app, uint32_t id);

// Commands HighSpeedSkipCut and HighSpeedCutAndShowResult: the high-speed run to its end or to a pause, as the normal run.
RunOutcome app_run_fast(App& app, uint32_t id);

// ESC of a paused run: the run is ended through the end of run. Returns its end result, with
// stop code -1 when no run was paused.
RunEndResult app_run_stop_paused(App& app);

// GO of a paused run: unless it waits for a wait file, the interference state and the offset
// alarm are cleared and the run's command is posted. Returns 1 when it resumed the run.
int32_t app_run_resume_paused(App& app);

// The timer-5 tick of a paused run (blink, and the wait-file test). Returns 1 when it resumed
// the run.
int32_t app_run_pause_tick(App& app);
