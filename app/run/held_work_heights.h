// The height questions asked of the App's held work, current tool and interpreter (the App's
// side; the questions themselves are sim/height_queries.h).
#pragma once
#include "nc/nc_rapid.h"
#include "sim/height_queries.h"

struct App;

// The context of the height queries at this moment: the held grid, the current tool, the
// interpreter's origin, the controller's axes, ARBOR CHECK, PITCH(MOVE) and the run in progress.
HeightQueryContext app_height_context(const App& app);

// The rapid split's question for an unknown rapid path, answered from the held work.
NcCellAboveZ app_cell_above_z(const App& app);
