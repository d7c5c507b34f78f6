// The command-line batch steps: what the command line asked for is carried out once the main
// window exists, by sending the window the same commands the menu sends, one after another:
// load (or define) the work, one work operation, open the NC program, the report, the run, the
// save, and in the unattended modes the end of the program.
#pragma once
#include <cstdint>
#include <string>

#include "core/command_ids.h"

struct CommandLine;

// The commands the steps send (the main window's command identifiers).
namespace batch_cmd {
constexpr uint32_t kLoadWork = cmd_id(CommandId::LoadWork);
constexpr uint32_t kOpenNc = cmd_id(CommandId::SelectNcProgram);
constexpr uint32_t kOffset = cmd_id(CommandId::OffsetWork);
constexpr uint32_t kMerge = cmd_id(CommandId::MergeWork);
constexpr uint32_t kMove = cmd_id(CommandId::MoveWork);
constexpr uint32_t kRotate = cmd_id(CommandId::RotateMirrorWork);
constexpr uint32_t kPaintAll = cmd_id(CommandId::PaintEverything);
constexpr uint32_t kStripPaint = cmd_id(CommandId::StripPaint);
constexpr uint32_t kStripPen = cmd_id(CommandId::StripPenColour);
constexpr uint32_t kModPluginBase = cmd_id(CommandId::ModPlugin1) - 1;  // + slot 1 to 3
constexpr uint32_t kDifference = cmd_id(CommandId::DifferencePainting);
constexpr uint32_t kRunReal = kCmdRealCut;
constexpr uint32_t kRunSkip = kCmdSkipCut;
constexpr uint32_t kRunShow = kCmdCutResult;
constexpr uint32_t kRunPluginBase = cmd_id(CommandId::SimPlugin1) - 1;  // + simulation plug-in 1 to 3
constexpr uint32_t kRunOptimise = kCmdOptimise;
constexpr uint32_t kReport = kCmdReport;         // lParam 1: do not open the report afterwards
constexpr uint32_t kSaveWork = cmd_id(CommandId::SaveWork);       // lParam: the save kind
}  // namespace batch_cmd

// What the steps ask of the main window. Each send returns once the window has handled it.
struct BatchStepHost {
    virtual ~BatchStepHost() = default;
    virtual void send_command(uint32_t id, int64_t param) = 0;
    // Paints the loaded work before a work operation.
    virtual void send_paint() = 0;
    // Ends the program (the main window is destroyed).
    virtual void send_destroy() = 0;
    // The work file the load command reads, and whether it found it (0 when a named file was
    // missing).
    virtual const std::string& work_file_path() = 0;
    virtual int32_t work_loaded() = 0;
    // The NC alarm pending after the last command, 0 none.
    virtual int32_t nc_alarm() = 0;
    // Ends the open log entry with a line feed and closes the log; nothing when it is not open.
    virtual void log_end_line() = 0;
    // True when the last command failed in a way that must end the steps: nothing after it is
    // sent and the program ends. The host answers so only in batch mode, where a later save
    // would store an unfinished work as if it were the result.
    virtual bool step_failed() = 0;
};

// Carries out the requests of the command line once, reading and clearing them in `cl`: a work
// step (the first of offset, merge, move, rotate, paint, strip pen, MOD plug-in, difference)
// on the named work and its save; or the work load, the NC program, the report before or after
// the run, the run of the requested level and the save. Ends the program itself in the
// unattended modes (work steps, run levels 5 to 7, a save without a run); with run levels 0 to
// 4 the program stays open. Returns at once when nothing was requested.
void cfg_run_command_line_steps(CommandLine& cl, BatchStepHost& host);

// The report after a run of kind `runKind` (2, 3, 4, or 5 for the unattended kinds): sent
// unless an NC alarm is pending, with lParam 1 for kind 5 or when results are not to be
// opened; then the report requests are cleared. Returns false when the report step failed.
bool cfg_post_report_output(CommandLine& cl, BatchStepHost& host, int32_t runKind);
