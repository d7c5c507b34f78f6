// Pausing a normal run: the pause triggers tested before a block, the pause exit that leaves
// the run held at its line with timer 5 armed, the timer-5 tick that resumes a run waiting for a
// wait file, and GO and ESC of a paused run.
#pragma once
#include <cstdint>
#include <string>

#include "core/command_ids.h"
#include "sim/run_driver.h"
#include "sim/run_end.h"
#include "sim/run_setup.h"

// The main window's timer that blinks and resumes a paused run.
constexpr uint32_t kTimerResume = 5;
// Timer 5 delays: waiting for a wait file, paused otherwise.
constexpr uint32_t kResumeWaitMs = 100;
// Waiting for the peer of SYNC MODE 2: as soon as possible, but a timer of 0 would starve the
// message loop.
constexpr uint32_t kResumePeerMs = 1;
constexpr uint32_t kResumePausedMs = 500;
// The resume command of the high-speed run is this base + its kind.
constexpr uint32_t kCmdHighSpeedResumeBase = cmd_id(CommandId::HighSpeedSkipCut) - kRunSkipCut;

// The pause values of a run, kept across the pause. The application holds one for the whole
// program beside SimRunState and sets wait_dir once at start-up.
struct RunPauseState {
    int32_t resume_timer = 0;  // handle of timer 5 while paused, 0 none
    int32_t blink_state = 0;   // GO and ESC flash while paused
    int32_t waiting = 0;       // paused for a wait file
    int32_t wait_index = -1;   // the wait file waited for
    std::string wait_path;     // and its path
    int32_t in_tick = 0;       // a timer-5 tick is being handled
    // Folder of the wait files (absolute, the report folder of ReportPaths); a name with a
    // relative folder is taken from it too. Kept when a run ends.
    std::string wait_dir;
};

// What a block's pause triggers look at besides the run state.
struct PauseTriggerInputs {
    int32_t interferencePending = 0;  // an interference state waits for the stop decision
    std::string waitDir;              // folder of wait files whose name holds no folder
};

// What a pause, its resume and its end ask of the shell. The program implements every call;
// tests hand in their own.
struct PauseHooks {
    virtual ~PauseHooks() = default;
    // The held line becomes the editor and panel line; the NC cells are redrawn.
    virtual void show_held_line() = 0;
    virtual void menu_disable_run() = 0;
    // Projects the grid, sets the redraw-all flag and repaints the whole client area now.
    virtual void repaint_all() = 0;
    virtual void restore_cursor() = 0;
    virtual void play_air_cut_loop() = 0;
    // Redraws the run-mode cells (blink) and the window title.
    virtual void show_blink() = 0;
    // Clears the interference state and the interference flags (GO).
    virtual void clear_interference() = 0;
    // The GO cell drawn pressed ("\tGO"): SYNC MODE 1 resumes by itself.
    virtual void draw_go_pressed() = 0;
    // A paused run is resumed by its command: the top-level menus enabled again (outside SYNC
    // MODE) and the window title refreshed.
    virtual void menu_enable_run() = 0;
};

// The stop key and the pause triggers at the head of a block (kinds 1 to 3): a set trigger sets
// the run's one-shot stop request, so that the stop-mode test holds the next line. A wait M
// code creates its wait file empty; when it cannot be created the run pauses as for the stop
// key (GO resumes it) and the failure is told. Returns 1 when a pause was requested.
int32_t sim_pause_triggers(RunContext& c, RunPauseState& p, const PauseTriggerInputs& in);

enum StopModeTest : int32_t {
    kStopTestMove = 0,    // take the next move
    kStopTestPause = 1,   // the next line is held: the run pauses before it
    kStopTestNoLine = 2,  // no line could be read: no move is taken and the block is passed over
};

// The stop-mode test before a block. Without a stop request and with RunMode 0, or while the
// block just handed out has moves left, the next move is taken untested (a request waits for
// the next line). An optimising run drops its request. Otherwise the next line is read and
// held, and sim_stop_at_current_line decides. Returns a StopModeTest.
int32_t sim_stop_mode_test(RunContext& c, MoveSource& moves);

// The exit of a run held at its line: the line shown, the menus greyed and the window
// repainted (outside SYNC MODE 2), the blink state reset, the air-cut loop started when coming
// from cutting, and timer 5 armed (100 ms waiting, 500 ms otherwise; 0 ms waiting in SYNC
// MODE 2). The run's kind and values stay.
void sim_pause_exit(RunContext& c, RunPauseState& p, PauseHooks& h);

// Resumes a paused run: the wait ends, a view-turn animation stops, timer 5 is stopped and the
// run's resume command is posted.
void sim_resume_run(RunContext& c, RunPauseState& p);

// A timer-5 tick. Outside SYNC MODE the window comes to the front and the blink state toggles;
// a run waiting for a wait file resumes once the file is gone. A file that is there but cannot
// be read (its permissions) is still there. Returns 1 when it resumed the run.
int32_t sim_pause_tick(RunContext& c, RunPauseState& p, PauseHooks& h);

// GO on a paused run: unless it waits for a wait file, the interference state and offset alarm
// are cleared and the run resumes. Returns 1 when it resumed.
int32_t sim_resume_paused_run(RunContext& c, RunPauseState& p, PauseHooks& h);

// ESC on a paused run: timer 5 stopped, the held line released and the run ended as the escape
// key ends one (interrupted, stopped by the operator) by the end of run, which closes the NC
// input, stops the workers and closes the reports. Returns the end of run's result; a run that
// is not paused is left alone (stopCode -1).
RunEndResult sim_stop_paused_run(RunContext& c, RunPauseState& p, RunEndInputs& in, int32_t& engagementTool,
                                 RunEndHooks& hooks, FileOpener& opener);

// A run command to the normal run or the high-speed run: the pause state made the driver's, the
// menus enabled again when it resumes a paused run, the run to its end or to a stop before a
// block, and at a stop the pause exit. At kRunNormalEnded the caller runs the end of run (sim_end_run). Returns the
// RunNormalResult.
int32_t sim_run_command(RunDriver& d, RunPauseState& p, PauseHooks& h, uint32_t command);
