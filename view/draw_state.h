// Drawing state of the main view: the back buffer that full redraws go into, the view rectangle
// and its clip, and the flags that tell the next paint what to redraw.
#pragma once
#include <array>
#include <cstdint>

#include "platform/raster.h"

struct DrawState {
    RasterSurface back_buffer_bitmap;  // the size of the desktop's client area
    RasterDC back_buffer_dc;           // draws on back_buffer_bitmap
    RasterRect view_rect;              // the part of the window that shows the work
    std::array<int32_t, 2> view_size{};  // its width and height
    RasterRect view_clip_region;       // every drawing of the work stays inside it
    int32_t redraw_all = 0;            // the next paint redraws the whole work
    // [0] = 1: the next paint leaves the information panel as it is; [1] = 1: it draws it.
    std::array<int32_t, 2> panel_dirty{};
    // [0] the view was turned, [1] zoomed out (both cleared by a full redraw); [2] the next grid
    // projection only renews the points inside the previous visible box.
    std::array<int32_t, 3> view_changed{};
    int32_t flat_shade = 0;            // shade of a level facet, taken by every full redraw
    int32_t last_mesh_step = 1;        // mesh step and mesh mode of the last full redraw
    int32_t last_mesh_mode = 0;
    int32_t first_paint_done = 0;
    // Stripes of the view a large surface is drawn in, each on its own thread: 0 chooses by the
    // number of facets and the machine, n > 0 takes n. The picture does not depend on it.
    int32_t surface_stripes = 0;

    DrawState() = default;
    DrawState(const DrawState&) = delete;  // back_buffer_dc points into this record
    DrawState& operator=(const DrawState&) = delete;
};

// Makes the back buffer width x height pixels of `fill` and points its context at it (null pen,
// no clip). Returns the raster_create result: 1, 0 for a bad size, -9 without memory; on failure
// the old buffer stays.
int draw_create_back_buffer(DrawState& draw, int32_t width, int32_t height, RasterPixel fill);

// Sets the view rectangle, its size and its clip region.
void draw_set_view_rect(DrawState& draw, const RasterRect& rect);
