// Defining the work as a block: the grid of a stock box (app_size_work_grid) and the fresh grid
// made of it (app_set_up_work_grid), which the load without a file name and the fitting of a work
// to the program use too; commands DefineWorkByTwoPoints (two corners, dialog 148) and DefineWorkFromOrigin (size and place from
// the work origin, dialog 275); the control-point rule of a new block, written to the settings
// file at once; and what every new work shows.
#pragma once
#include <array>
#include <cstdint>

#include "work/work_grid.h"

struct App;

// The grid a box gives, before it becomes the held work.
struct WorkGridPlan {
    double pitch = 0;
    WorkSize size;
    // The box with its X and Y maxima moved onto the last grid points.
    std::array<double, 3> boxMin{}, boxMax{};
};

// Results of app_size_work_grid.
enum WorkSizeResult : int32_t {
    kWorkSizeOk = 1,
    kWorkSizeBadBox = -1,    // a corner is not a finite number
    kWorkSizeBadPitch = -2,  // the pitch is not a finite number above 0
    kWorkSizeTooBig = -9,    // more points or bytes than the work may have
};

// The grid of the stock box boxMin..boxMax: the pitch of PITCH(WORK) (or the AUTO choice),
// nx = max(2, trunc((maxX - minX) / pitch + 1.5)) and ny likewise, counted in 64 bits and
// checked against the cell cap and the memory. Only a grid that can be had moves the pitch
// settings and selects the initial tool for its pitch; the held work is not touched. Returns a
// WorkSizeResult.
int32_t app_size_work_grid(App& app, const std::array<double, 3>& boxMin, const std::array<double, 3>& boxMax,
                           WorkGridPlan& plan);

// The message of a box or pitch that app_size_work_grid refused: "Memory over! Try again!"
// (caption "Work Size") for a grid too big, else one naming what is wrong.
void app_report_work_size(App& app, int32_t result);

// Makes the held work a uniform block of the plan: the layers with the coordinate table, every
// point at the top, the line and paint layers cleared, the undo copy saved, the trace points and
// the basic model (laid out for the grid before) dropped. Returns 1, or 0 when the memory could
// not be had: "Memory over! Try again!" (or why the shared block was refused) was shown, the view
// blanked and no work is held.
int app_set_up_work_grid(App& app, const WorkGridPlan& plan);

// The control point of a new block by NEW CONTROL POINT: 0 the corner at the box minimum X and Y
// at the top, 1 the current one raised to the top when below it, 2 SPECIFIED POINT; the rule is
// written at once to the settings file ("BOX-TOP", "CURRENT", "SPECIFY"), only its own line.
void app_new_control_point(App& app);

// True when every maximum of the box exceeds its minimum; else the first axis (X, Y, Z) that does
// not is named in a message ("The maximum and the minimum of X value are reversed.").
bool app_work_box_valid(App& app, const std::array<double, 3>& boxMin, const std::array<double, 3>& boxMax);

// Command DefineWorkByTwoPoints: dialog 148, then the block of its corners with the control-point rule; the work
// has no file afterwards. The Work cell of the panel is redrawn raised in every case.
int64_t app_define_work_corners(App& app);

// Command DefineWorkFromOrigin: dialog 275, then the block placed from the work origin (common work offset and
// the work coordinate system in use), widened by the margins, with the control-point rule.
int64_t app_define_work_origin(App& app);

// What a new work shows outside batch mode: the view turned and zoomed onto it, the whole work
// and the panel redrawn, and with `sound` the confirmation sound.
void app_show_new_work(App& app, bool sound = true);

// Selects tool `tool` of the tool table for a work of pitch `pitch`.
void app_select_tool_for_pitch(App& app, int32_t tool, double pitch);
