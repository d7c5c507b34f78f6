// The strokes of the view as the program applies them (the App's side; what a stroke does to the
// grid is view/strokes.h): the brush and spatula marks and the welder, grinder and sandpaper
// edits under the cursor, drawn at once in the view, and the traced path written as an NC
// program (command WriteTracedPathAsNc).
#pragma once
#include <cstdint>
#include <string>

struct App;

// One step of a mark stroke at the cursor: mode 6 (kCursorBrush) paints, 7 scrapes.
void app_mark_stroke(App& app, int32_t mode, float width);
// One step of an editing stroke at the cursor: tool 1 weld, 2 grind, 3 sand; `dz` the height
// change (negative removes), with the tool's pen of [Define].
void app_edit_stroke(App& app, int32_t tool, float dz, float width);

// The traced path written to `path` as an NC program with the controller's start character and
// least increment from the control point; a failed write is reported. Returns 1 when written,
// 0 when the list is empty or the write failed.
int app_write_trace_nc(App& app, const std::string& path);
// WriteTracedPathAsNc: the NC save dialog with the NC folder and the last trace name, then the writer.
int64_t app_trace_nc_command(App& app);
