// The offset-memory and coordinate dialogs:
//   155 the control point (X, Y, Z)
//   234 the tool offset memories of the D or the H codes, 50 pages of 20 codes
//   263 the work coordinate systems, 20 pages of 10 systems
//   225 the origin window: where the origin of the active control coordinate system lies in
//       machine coordinates, modeless
// 234 and 263 edit a copy of the memory; OK stores it and, while the write-back box is checked
// and a value changed, rewrites the memory lines of the controller definition file. Each returns
// 1 for OK, 0 for Cancel (and in batch mode).
#pragma once
#include <array>
#include <cstdint>

#include "platform/window.h"

struct App;

// 155 over `point`, which holds the values shown and, after OK, those typed.
int dlg_control_point_proc(App& app, std::array<double, 3>& point);
// 234 for the D codes (`which` 0, radius) or the H codes (1, length).
int dlg_dcode_proc(App& app, int32_t which);
int dlg_work_coord_proc(App& app);  // 263

// 225 at the main window's client point `at`, shown at once: the origin of the active control
// coordinate system with "%9.3f", and whether it differs from the machine's. It stays open while
// the main window works and hides itself on OK, Cancel, any other command and a mouse button
// pressed or released on it. Replaces one open before; nothing in batch mode.
void dlg_origin_display_open(App& app, Point at);
// Removes it (the main window does at its next button event).
void dlg_origin_display_close(App& app);

// The commands, ControlPoint (155 over the control point), ToolRadiusOffsets and
// ToolLengthOffsets (234 for D and H) and WorkCoordinateSystems (263), are handle_control_point,
// handle_offsets and handle_work_coordinates (app/shell/command_handlers.h).
