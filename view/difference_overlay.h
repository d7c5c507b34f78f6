// Difference overlay: at every displayed grid point inside the visible box, a vertical line
// from the basic model's height to the surface height, in the plus colour where the surface
// lies above the model (material left) and in the minus colour where it lies below (overcut).
#pragma once
#include <cstdint>

#include "platform/raster.h"
#include "view/draw_resources.h"
#include "view/screen_grid.h"
#include "view/view_state.h"
#include "work/work_grid.h"

// Which lines the overlay draws.
constexpr int32_t kDifferenceBoth = 0;
constexpr int32_t kDifferencePlus = 1;   // only where the surface is above the model
constexpr int32_t kDifferenceMinus = -1; // only where it is below

// Draws the overlay into `dc` clipped to `clip` (which stays selected). Points where the model
// has no data or equals the surface draw nothing; without a basic model of the grid's size
// nothing is drawn. Returns 0, the status the difference keys keep.
int32_t draw_grid_difference(RasterDC& dc, const RasterRect& clip, const ScreenGrid& screen, const WorkGrid& grid,
                             const ViewState& view, const DrawResources& resources, int32_t sign);
