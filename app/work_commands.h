// The work commands the shell carries out itself: loading the work that the command line or a
// drop named (with no name, a new block of the work box), and saving the work in a save kind.
#pragma once
#include <cstdint>

struct App;

// Command 32784. A named file is looked up in the work folder (then, when the user accepts, in
// the program folder); a missing one is reported ("The Work data does not exist.", a log line
// in the unattended modes) and state.work_loaded stays 0. A .DMF or .DMFZ file is loaded; an
// empty name makes a uniform block of the work box (settings.dmf.block_min..block_max) with the
// pitch of PITCH(WORK), refused when a maximum does not exceed its minimum. The control point
// then follows NEW CONTROL POINTD unless the command line gave it. A failure leaves the held work
// as it was (no work at all after an allocation failure) and is recorded for the batch exit.
int64_t app_load_work(App& app);

// Command 32786 with the save kind as its parameter (1 .DMF, or .DMFZ by the name; 2 to 4 STL;
// 5, 6 VRML): writes the work to the command line's output file, which lands in the start-up
// work folder when it names no folder. A failed save keeps any old file whole, is reported and
// recorded for the batch exit.
int64_t app_save_work(App& app, int64_t kind);

// Raises PITCH(MOVE) to the smallest step a grid of `workPitch` can show (a thousandth of it,
// at least MINIMUM PITCH(WORK)) and says so in the log, so that a tiny move pitch cannot make a
// run step for ever. Called when the pitches are read and whenever a work sets the grid pitch.
void app_limit_move_pitch(App& app, double workPitch);
