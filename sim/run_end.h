// The end of a normal run: inputs and workers closed, the stop code decided and shown, the view
// brought to its final state, the required values written and the run's output files closed and
// shown. Also the one launcher that opens a file with its associated program.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/alarms.h"
#include "core/settings.h"
#include "sim/kernel_types.h"
#include "sim/run_state.h"

// Opens files with their associated program: `xdg-open` with the path as its one argument,
// started by argument list (never a shell). `spawn` starts it and returns 1, or 0 when it
// cannot be started; the program wires it to its platform, tests record the call. Unset, nothing
// is started.
struct FileOpener {
    std::function<int(const std::vector<std::string>&)> spawn;
};

// Opens `path` unless in batch mode or kept closed. Returns 1 when started, 0 when skipped,
// -1 when the launcher could not be started.
int sim_open_with_associated_program(FileOpener& opener, const std::string& path, bool batch, bool keepClosed);

// What the stop code is decided from.
struct StopCodeInputs {
    CheckModes checks;
    StampResult stamp;             // the flags of the last step
    int32_t lastStepCut = 0;
    int32_t spindle = 0;           // 1 M03, -1 M04, 0 stopped
    double spindleSpeed = 0;
    int32_t spindleRangeGiven = 0;
    double spindleLow = 0, spindleHigh = 100000000.0;
    int32_t ncAlarm = 0;           // the interpreter's alarm, 0 none
    int32_t rapid = 0;             // the last move was a rapid
    int32_t overloadStop = 0;
};

struct StopCode {
    int32_t code = 0;
    int32_t pokin = 0;  // reached the rows below the NC alarm: the pokin sound starts (SOUND on)
};

// The first row of the stop-code table that holds.
StopCode sim_stop_code(const StopCodeInputs& in);

// The stop code of the high-speed run, whatever the check modes: taper side 5, attachment 8,
// holder 2, flute length 3, dead centre 4; the spindle stopped under SPINDLE CHECK's stop mode 9,
// out of its speed range 10; an NC alarm 100 + alarm; else 1 after a rapid, 6 after a feed move.
StopCode sim_stop_code_fast(const StopCodeInputs& in);

// What the end of run asks of the parts around it, in the order it asks.
struct RunEndHooks {
    virtual ~RunEndHooks() = default;
    virtual void work_clamp_min_z() = 0;              // BOTTOM FILTER 2
    virtual void sync_end_lockstep() = 0;             // SYNC MODE 1: own state 2, control 2
    virtual void nc_reset_end_state() = 0;            // last G code, G53 flag, reference return := 0
    virtual void close_nc_input() = 0;                // the reader plug-in's close, else the file
    virtual void thr_stop_workers() = 0;
    virtual void nc_nurbs_free() = 0;
    virtual void set_editor_line(bool batch) = 0;     // and, outside batch mode, the panel cells
    virtual void repaint_tool_window() = 0;
    virtual void restore_start_point() = 0;           // control point and work origin to the start
    virtual void draw_end_tool(bool normalEnd) = 0;   // cells, tool, triad (outside batch mode)
    virtual void play_end_sound() = 0;                // stop all sounds, toolchg.wav synchronously
    virtual void play_system_hand() = 0;
    virtual void play_pokin() = 0;                    // asynchronously
    virtual AlarmInputs alarm_inputs() = 0;
    virtual void progress_close() = 0;                // sub-program depth 0, progress closed
    virtual void draw_final_picture(bool engaged) = 0;  // kind 3, outside batch mode
    virtual void write_required_values(int32_t stopped, int32_t stopCode) = 0;
    virtual std::string close_required_values() = 0;  // returns the file's path
    virtual void out_close_outputs() = 0;             // optimising runs
    virtual void open_optimised_outputs(bool optNc, bool cutData) = 0;
    virtual void close_limit_log() = 0;               // and shows it
    virtual void close_alarm_report() = 0;
    virtual void close_interference_report() = 0;
    virtual void sync_publish_end() = 0;              // SYNC MODE 2: published state 2
    virtual void restore_cursor() = 0;
};

// The values the end of run reads besides RunState.
struct RunEndInputs {
    int32_t bottomFilter = 0;
    int32_t syncMode = 0;
    int32_t threadnc = 0;
    int32_t nurbsAllocated = 0;
    int32_t batch = 0;               // batch mode: no drawing
    int32_t startCodeSeen = 1;
    int32_t soundOn = 0;
    int32_t progressBar = 0;
    int32_t toolDisplay = 0;
    int32_t optNc = 0, cutData = 0;  // OPT-NC and CUT-DATA of the optimising run
    int32_t noOpenResults = 0;       // the command line keeps result files closed
    std::string ncPath;
    StopCodeInputs stop;
    std::array<double, 3> controlPoint{};
};

// What the end of run leaves besides RunState.
struct RunEndResult {
    int32_t stopCode = 0;
    std::array<double, 3> stopPosition{};
    int32_t stopPositionSet = 0;
};

// Ends the run, step by step in the fixed order; a high-speed run (RunState.highSpeed) with its
// own stop codes and without the bottom filter, workers, required values and load-limit log. The engagement record's tool is emptied (-1)
// after a normal end; a non-empty record at an interference end places the final tool picture.
RunEndResult sim_end_run(SimRunState& sim, RunEndInputs& in, int32_t& engagementTool, MessageNotifier& notifier,
                         RunEndHooks& hooks, FileOpener& opener);
