// The work editing commands that reshape the held work, each with what its command completes
// after the operation: the undo snapshot before, the size exchange and reallocation of a
// quarter turn, the pitch settings, the tool profile and the mesh step after a size change,
// the view. The batch steps call the commands with their lParam; the dialogs of the window
// call the app_work_* bodies with what the user chose.
#pragma once
#include <array>
#include <cstdint>

#include "work/work_reshape.h"

struct App;

// The NC values the undo copy keeps with the work.
UndoNcLink app_undo_link(App& app);
// True with a work held; otherwise "There is no work for: " and what the command does, and the
// step fails.
bool app_needs_work(App& app, const char* japanese, const char* english);

// Command RotateMirrorWork with lParam 1 to 5 (the batch step -XR): rotates or mirrors the work. lParam 0
// is the dialog's (app_edit_command).
int64_t app_rotate_command(App& app, int64_t mode);
// Command MoveWork with lParam 1 (-XMS, by the amounts) or 2 (-XMO, to the minimum corner) and the
// three numbers of the command line. lParam 0 is the dialog's (app_edit_command).
int64_t app_move_command(App& app, int64_t mode);

// Rotate or mirror: the basic model (whose file no longer fits) is dropped, undo saved, the
// operation; a quarter turn exchanges nx and ny and reallocates the layers. Outside batch mode
// the view follows. Returns 1; 0 when there is no work, the mode is not 1 to 5 or the memory
// cannot be had (reported; after a failed reallocation no work is held).
int app_work_rotate(App& app, int32_t mode);

// Move by (dx, dy, dz) (mode 1) or to the minimum corner (x, y, z) (mode 2): the basic model is
// dropped, undo saved, the work moved; outside batch mode undo is saved again (so that the undo
// copy is the moved work) and the view redrawn. Returns 1, or 0 without a work or mode.
int app_work_move(App& app, int32_t mode, const std::array<double, 3>& values);

// The XYZ cut: a rectangle that cuts into the work on any side crops it (and recomputes the
// mesh step), else the Z cut alone; undo saved before. Returns 1, or 0 without a work or for
// a crop rectangle that keeps fewer than two points across (reported).
int app_work_xyz_cut(App& app, const ZCutParams& zc, double x0, double y0, double x1, double y1);

// Thinning: undo saved, the grid thinned, then the refresh after a size change. Returns 1, or
// 0 without a work or for a count below 2.
int app_work_thin(App& app, const ThinParams& thin);

// What follows a change of the grid's size or pitch: the counts, the coordinate table, the
// pitch setting and the move pitch, the cell area, the initial tool's profile for the pitch,
// the mesh step, the shape and top from the heights, and outside batch mode the view.
void app_work_refresh_after_resize(App& app);
