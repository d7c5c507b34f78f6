// The stop decision after a step that met a violated check, and the interference reports:
// interference.txt (one line per block with the conditions met) and interference2.txt (written
// only when the file exists already: the NC line once, then one line per violating step).
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/host.h"
#include "core/report_paths.h"
#include "core/settings.h"
#include "sim/kernel_types.h"
#include "sim/run_end.h"

// What a step met, from the kernel's StampResult and the current move.
struct StepConditions {
    int32_t rapid = 0;         // the move is a rapid (motion 0)
    int32_t tooFast = 0;       // a feed move at or above RAPID FEEDRATE
    int32_t holder = 0, taper = 0, attachment = 0;
    int32_t overLength = 0;    // cut above the effective flute length
    int32_t overChip = 0;      // cut inside the dead-centre radius
    int32_t spindleStop = 0;   // the step cut with the spindle stopped
    int32_t lowSpindle = 0, overSpindle = 0;  // the step cut at M03 below / above the speed range
};

// The move and spindle values the conditions are taken from.
struct StepMove {
    int32_t motion = 0;        // 0 rapid
    double feed = 0;
    int32_t spindle = 0;       // 1 M03, -1 M04, 0 stopped
    double spindleSpeed = 0;
};

// Conditions of a step; the speed range is that of SPINDLE CHECK.
StepConditions msg_step_conditions(const StampResult& stamp, const StepMove& move, const CheckModes& checks,
                                   const Settings& settings);

// One byte per reported condition, in the order of the report words.
enum InterferenceFlag : int32_t {
    kFlagRapid = 0, kFlagHolder, kFlagOverLength, kFlagOverChip, kFlagTaper, kFlagTooFast,
    kFlagAttachment, kFlagSpindleStop, kFlagLowSpindle, kFlagOverSpindle, kFlagCount
};

// The NC line a report names.
struct ReportLine {
    int32_t depth = 0;            // sub-program depth; 0 the main file
    int32_t lineCount = 0;        // the main file's physical line count
    std::string subName;          // the sub-program's name when depth > 0
    int32_t subLine = 0;          // the line within the sub-program
    std::string text;             // the line as read, with its line end
};

struct InterferenceReport {
    std::array<uint8_t, kFlagCount> InterferenceFlags{};
    int32_t interference = 0;     // 0 nothing pending, 1 recorded, 2 reported
    FILE* file = nullptr;         // the one report file open
    int32_t mode = 1;             // 1 interference.txt, 2 interference2.txt
    int32_t lastLine = 0;         // the last NC line written in mode 2
    std::string lastSub;          // and the sub-program it was in (empty: the main file)
    ReportPaths paths;            // absolute, fixed at start-up
    // Where a report that cannot be created or written is told (none: not told), and whether
    // its creation failed: the run goes on without the file and does not try it again.
    ReportErrors* errors = nullptr;
    int32_t createFailed = 0;
};

// What writing a mode-1 line does besides the file.
struct ReportSideEffects {
    virtual ~ReportSideEffects() = default;
    virtual void repaint_tool_window() = 0;     // only called outside batch mode
    virtual void play_system_hand() = 0;        // synchronously; only called with SOUND on
};

// 1 when a check in its abort mode has its condition.
int msg_abort_condition_present(const CheckModes& checks, const StepConditions& c);

// 1 when at least one check is in its pause mode.
int msg_pause_mode_present(const CheckModes& checks);

// After a step with cut state 4: records the conditions of the checks in pause mode. Returns 1
// to end the run now, 0 to go on and pause at the next block boundary.
int msg_evaluate_stop_checks(InterferenceReport& r, const CheckModes& checks, const StepConditions& c);

// At a cut-state-4 step with no report open: when a check in pause mode has its condition and
// interference2.txt exists as a file, rewrites it with its head and selects mode 2. Returns 1
// when opened.
int out_open_interference2_report(InterferenceReport& r, const CheckModes& checks, const StepConditions& c);

// Mode 2, at every cut-state-4 step: the NC line when it changed, then the words and ":".
// The caller appends the step and position (out_write_interference_step).
void out_write_interference2_line(InterferenceReport& r, const CheckModes& checks, const StepConditions& c,
                                  const ReportLine& line);
// At every cut-state-4 step while a report file is open, in either mode: "%d/%d:X%fY%fZ%f\n"
// with the step, the step count and the control point.
void out_write_interference_step(InterferenceReport& r, int32_t step, int32_t steps, const double point[3]);

// After a move with a pending interference: the mode-1 line (creating interference.txt with its
// head), then cut state 0, the flags cleared, the tool window repainted, the sound, state 2.
void out_write_interference_line(InterferenceReport& r, const ReportLine& line, int32_t& cutState, bool batch,
                                 bool soundOn, ReportSideEffects& fx);

// At the end of a run and when a paused run is ended: reports what is pending, clears the
// flags, closes the report and opens it with its associated program unless kept closed. A
// report that could not be created in this run may be tried again by the next run.
void msg_close_interference_report(InterferenceReport& r, const ReportLine& line, int32_t& cutState, bool batch,
                                   bool soundOn, bool keepReportsClosed, ReportSideEffects& fx, FileOpener& opener);

// The interpreter's alarm report alarm.txt: clears the offset-alarm flag, closes the file (a
// failed close is told through `errors`) and opens it (outside batch mode) when CHECK RADIUS
// OFFSET holds OPEN.
void msg_close_alarm_report(int32_t& offsetAlarm, FILE*& alarmFile, const std::string& alarmPath, bool batch,
                            bool openWanted, FileOpener& opener, ReportErrors* errors);
