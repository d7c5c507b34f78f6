// The data check: the whole program taken apart by the next-move generator without touching
// the work. It follows the tool changes and collects the codes, tools, D and H numbers used,
// the extents of all moves and of the cutting moves in machine coordinates, feed and spindle
// extremes, path lengths and the machining time (nc/nc_check_time.h), per tool and in total.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/current_tool.h"
#include "core/machine.h"
#include "core/tooltable.h"
#include "nc/nc_check_time.h"
#include "nc/nc_context.h"

// What the check asks of the program around it.
struct NcCheckHost {
    virtual ~NcCheckHost() = default;
    // The progress display of the NC file, with its caption in both languages.
    virtual void progress_open(const std::string& path, std::string_view japanese, std::string_view english) = 0;
    virtual void progress_update() = 0;
    virtual void progress_close() = 0;
    // The selected reader plug-in opens the program: 0 it did not, 1 it did, 2 it did and
    // supplied the current tool.
    virtual int plug_read_open() = 0;
    virtual void plug_read_close() = 0;
    // The NC alarm report (alarm.txt) is closed.
    virtual void close_alarm_report() = 0;
};

// The values and state blocks the check works with.
struct NcCheckSetup {
    NcCheckSetup(NcContext& n, const MachineDef& m, const ToolTableState& t, CurrentTool& ct, ToolContext tc,
                 NcCheckHost& h)
        : nc(n), machine(m), table(t), tool(ct), toolContext(tc), host(h)
    {
    }
    NcContext& nc;
    const MachineDef& machine;
    const ToolTableState& table;
    CurrentTool& tool;
    ToolContext toolContext;
    NcCheckHost& host;
    double rapidThreshold = 999999999.0;  // RAPID FEEDRATE
    bool progressBar = false;             // PROGRESS BAR
    double gridPitch = 0;                 // the pitch tools are selected with
    // The tool in the spindle and the tool waiting at the changer: both are restored at the end.
    int32_t currentTool = 0, preparedTool = 0;
    // MAX MAGAZINE: the size of the tool-use map less one.
    int32_t maxMagazine = 0;
};

// The caption of the check's progress display.
inline constexpr std::string_view kNcCheckCaptionJa = "データチェック";
inline constexpr std::string_view kNcCheckCaptionEn = "Check Data";

// Runs the check into `result` (reset first). The interpreter's alarm is left in nc_alarm: 3
// when the start character was never seen. Returns 1, or 0 when the program did not open (then
// nothing was checked and nc_alarm is untouched). The interpreter's state stays as the program
// left it; the caller restores the control point and the origin. nc_check_mode is the caller's.
int nc_check_program(NcCheckSetup& c, NcCheckResult& result);
