// The pitch and NC optimisation dialogs:
//   139 the work pitch, the move pitch and their automatic modes
//   227 how an optimising run rewrites cutting and air moves and which outputs it writes; its
//       GO starts the run
// Each returns 1 for OK (GO), 0 for Cancel (and in batch mode).
#pragma once
#include <cstdint>

struct App;

int dlg_pitch_proc(App& app);        // 139
int dlg_optimize_nc_proc(App& app);  // 227

// Without a work: the set work pitch becomes the current grid pitch (its square the cell area)
// and the initial tool is taken again for it.
void app_pitch_take_without_work(App& app);

// Command Pitch (dialog 139, then the pitch's follow-up) is handle_pitch (app/shell/command_handlers.h).
