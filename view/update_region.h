// Partial redraw: while a run cuts the work (and while the mouse edits it) only the screen
// rectangle of the changed cells is drawn again, facet by facet in the order of the full
// redraw, and copied to the window or left for the next move of the tool picture to copy.
#pragma once
#include <cstdint>

#include "platform/raster.h"
#include "sim/kernel_types.h"
#include "view/tool_picture_box.h"
#include "view/work_draw.h"

// Pixels a rectangle of changed cells is widened by before it is redrawn and before it is
// copied, from one cell's size on the screen (pitch x scale): the redraw margin is its integer
// part, at least 1; the copy margin is it rounded, never below the redraw margin, so that
// every redrawn pixel reaches the window.
int32_t draw_region_margin(double pitch, double scale);
int32_t draw_region_copy_margin(double pitch, double scale);

// The rectangle the partial redraw draws: `dirty` (inclusive screen box) widened by `margin`
// on each side and cut to `view`. Empty when `dirty` is.
RasterRect draw_region_rect(const DirtyRect& dirty, int32_t margin, const RasterRect& view);

// The changed rectangle grown by the screen boxes of the facets of the visible walk range that
// have a corner inside it, and of the front wall strips whose top point lies inside it (down to
// the wall's bottom): a changed corner pulls its facets and strips along, and their pixels reach
// as far as their other corners, which a margin of one cell does not cover once the view is
// tilted or the mesh thinned. Reads the wall outlines as they are (the partial redraw renews
// their tops first). Empty when `dirty` is, or when the screen grid cannot be drawn.
DirtyRect draw_region_extent(const ScreenGrid& screen, const WorkGrid& grid, const DirtyRect& dirty);

// Redraws the rectangle of `dirty` (the cells changed since the last stamp began; the kernel's
// KernelScreen.dirty) into `dc`, normally the back buffer: clips to its extent (above) widened by
// the redraw margin and cut to the view, clears it to the background, draws every facet of the
// visible walk range whose screen box meets it (back to front, through the surface drawing's
// facet code, shaded even in mesh mode), renews the front walls' top profiles from the screen
// positions and draws the walls as the full redraw does; then removes the clip.
//
// When `dc` does not draw on the window's surface and the extent meets the view: with
// `accumulate` 0 the extent widened by the copy margin and cut to the view is copied from `dc`
// to `window` at once; with `accumulate` not 0 `toolBox` is widened by the extent widened by the
// copy margin (not cut to the view), and the tool picture's next move copies it.
// Without a tool picture (`toolBox` null) the copy is made at once, so nothing is lost.
//
// Draws nothing in batch mode, for an empty rectangle, without a work or for a work that cannot
// be drawn. Returns
// 1 when it redrew some part of the view, else 0. The rectangle is not reset: each stamp of the kernel starts it
// empty.
//
// `changed`, when given, holds every grid cell whose screen point moved since the last call that
// had it (a run's stamps record it): the screen boxes of the tiles of facets are then kept from
// the last call and gathered again only over those cells, unless the screen grid was projected
// or laid out anew since. Null: any point may have moved. `copied`, when given, receives the
// rectangle copied to `window` (empty when nothing was copied).
int draw_update_region(DrawContext& ctx, RasterDC& dc, const DirtyRect& dirty, int32_t accumulate, RasterDC& window,
                       ToolPictureBox* toolBox, const CellBox* changed = nullptr, RasterRect* copied = nullptr);
