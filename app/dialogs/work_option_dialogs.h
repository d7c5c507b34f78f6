// The dialogs of two work commands:
//   271 how the difference to the basic model is painted onto the work
//   274 the thinning of the work grid, with the size the thinned work would have on disk
// Each returns 1 for OK after storing its settings, 0 for Cancel (and in batch mode).
#pragma once
#include <cstdint>
#include <string>

struct App;

int dlg_diff_paint_proc(App& app);  // 271
int dlg_thin_proc(App& app);        // 274

// The sizes dialog 274 estimates for a grid of nx × ny points `height` high (top Z − bottom Z)
// thinned by `count` with the ends added (1) or cut (0), at DMF save level `save_level`.
struct ThinEstimate {
    int64_t cx = 0, cy = 0, cz = 0;
    int64_t dmf_bytes = 0, dme_bytes = 0;  // the .DMF file, and at least the .DME file
};
ThinEstimate dlg_thin_estimate(int32_t nx, int32_t ny, double height, int32_t count, int32_t add_x, int32_t add_y,
                               int32_t save_level);

// The commands, DifferencePainting (271, then the painting) and ThinOut (274), are
// handle_difference_painting and handle_thin (app/shell/command_handlers.h).
