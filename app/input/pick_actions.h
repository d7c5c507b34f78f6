// What a pick does in the program (the App's side; finding the cell under a screen point is
// view/pick.h): the cell under the cursor, the work point that a left press picks by cursor mode
// (measuring, the NC line of a cell, the watched cell of a run), and the NC line of a FindLine
// pick shown in the panel's top strip and sent to the editor.
#pragma once
#include <cstdint>

#include "platform/window.h"

struct App;

// Cursor modes that pick, beside kCursorFindLine (5) of the panel.
enum PickCursorMode : int32_t {
    kCursorMeasure = 1,
    kCursorWatchFirstCut = 8,
    kCursorWatchEveryCut = 9,
};

// The cell under the current cursor position: 1 and the cell, or 0 (column -1, row 0). Once
// after a command-menu button it finds none. It records the cursor as the last mouse point,
// the model point under it as the restore point and the cell as the last picked cell.
int draw_cursor_cell(App& app, int32_t& column, int32_t& row);

// The pick under the cursor for the current cursor mode: the picked point and line, the trace
// point, the measured distances and radii, the watched cell; then the measured cells and a red
// cross at the cell. Nothing happens without a work.
void view_pick_work_point(App& app);

// The NC line that last cut the picked cell, in the top strip (blinking in red, or yellow for a
// line of a generated move), and the editor sent to it. Read through a handle of its own: a
// paused run's input is left alone.
void app_find_nc_line(App& app);
