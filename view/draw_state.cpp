// Drawing state of the main view.
#include "view/draw_state.h"

// Replaces the back buffer and sets the view geometry; the surface is built locally first, so a
// failed creation leaves the state untouched.
int draw_create_back_buffer(DrawState& draw, int32_t width, int32_t height, RasterPixel fill)
{
    RasterSurface surface;
    const int rc = raster_create(surface, width, height, fill);
    if (rc != 1) return rc;
    draw.back_buffer_bitmap = std::move(surface);
    // Must follow the move, so the context refers to the member, not the local.
    raster_dc_init(draw.back_buffer_dc, draw.back_buffer_bitmap);
    return 1;
}

void draw_set_view_rect(DrawState& draw, const RasterRect& rect)
{
    draw.view_rect = rect;
    draw.view_size = {rect.right - rect.left, rect.bottom - rect.top};
    draw.view_clip_region = rect;
}
