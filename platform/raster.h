// Raster surface: 32-bit RGB pixel memory and a drawing context with one pen, one brush, a
// background colour and one clip rectangle. The view draws its pictures with these calls; the
// window shows a surface by wrapping its memory, so pixels are kept in the RGB32 layout.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

// 0xFFRRGGBB: in memory blue, green, red, then 0xFF.
using RasterPixel = uint32_t;

constexpr RasterPixel raster_rgb(int r, int g, int b)
{
    return 0xFF000000u | (RasterPixel(r & 0xFF) << 16) | (RasterPixel(g & 0xFF) << 8) | RasterPixel(b & 0xFF);
}
constexpr int raster_red(RasterPixel p) { return int((p >> 16) & 0xFF); }
constexpr int raster_green(RasterPixel p) { return int((p >> 8) & 0xFF); }
constexpr int raster_blue(RasterPixel p) { return int(p & 0xFF); }

struct RasterPoint {
    int32_t x = 0, y = 0;
    bool operator==(const RasterPoint&) const = default;
};

// Left and top inclusive, right and bottom exclusive.
struct RasterRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const RasterRect&) const = default;
};

// The largest width or height of a surface.
constexpr int32_t kRasterMaxSide = 32767;
// The largest circle radius drawn; the view's positions are 16-bit, so larger circles are
// meaningless there, and their cost grows with the radius.
constexpr int32_t kRasterMaxCircle = 1 << 24;

struct RasterSurface {
    int32_t width = 0, height = 0;
    int32_t stride = 0;               // pixels from one row to the next; bytes per row = 4 * stride
    std::vector<RasterPixel> pixels;  // stride * height, top row first

    RasterPixel* row(int32_t y) { return pixels.data() + size_t(y) * size_t(stride); }
    const RasterPixel* row(int32_t y) const { return pixels.data() + size_t(y) * size_t(stride); }
};

// Gives the surface width x height pixels, all `fill`. Returns 1; 0 when a side is below 1 or
// above kRasterMaxSide; -9 when the memory cannot be had. On failure the surface is unchanged.
int raster_create(RasterSurface& surface, int32_t width, int32_t height, RasterPixel fill = raster_rgb(0, 0, 0));

// The pixel at (x, y), or 0 (no valid pixel has a zero top byte) outside the surface.
RasterPixel raster_get_pixel(const RasterSurface& surface, int32_t x, int32_t y);

enum class PenStyle : uint8_t {
    Null,     // draws nothing
    Solid,
    Dot,      // 1 on, 1 off
    DashDot,  // 6 on, 3 off, 1 on, 3 off
};

// A pen of width 2 also covers the next pixel across the line: below it on lines that run more
// across than down, right of it on the others; its pattern runs in steps of two pixels.
struct RasterPen {
    PenStyle style = PenStyle::Null;
    int32_t width = 1;  // 1 or 2
    RasterPixel colour = raster_rgb(0, 0, 0);
    bool operator==(const RasterPen&) const = default;
};

struct RasterBrush {
    bool hollow = false;  // a hollow brush fills nothing
    RasterPixel colour = raster_rgb(255, 255, 255);
    bool operator==(const RasterBrush&) const = default;
};

// Scratch of the polygon fill: one non-horizontal edge, stepped one row at a time.
struct RasterEdge {
    int32_t yStart = 0, yEnd = 0;  // rows yStart .. yEnd - 1 (already cut to the clip)
    int64_t x = 0;                 // first pixel column at or right of the crossing
    int64_t rem = 0;               // (x - crossing) * dy, 0 <= rem < dy
    int64_t stepQ = 0, stepR = 0;  // dx / dy as quotient and remainder, 0 <= stepR < dy
    int64_t dy = 0;
};

// A drawing context on one surface.
struct RasterDC {
    RasterSurface* surface = nullptr;
    RasterPen pen;
    RasterBrush brush;
    RasterPixel background = raster_rgb(255, 255, 255);  // colour of pattern gaps
    bool opaqueBackground = true;  // false: pattern gaps leave the picture as it is
    bool clipOn = false;
    RasterRect clip;               // with clipOn, drawing stays inside it
    RasterPoint position;          // current position of raster_move_to / raster_line_to
    int64_t dashPhase = 0;         // pixels of the pen pattern used since the last move or pen
    // Reused from call to call so that filling allocates only when a larger polygon comes.
    std::vector<RasterEdge> edges;
    std::vector<int32_t> active;
    std::vector<int64_t> crossings;
};

// A context drawing on `surface` with the null pen, a white brush, opaque white background and
// no clip.
void raster_dc_init(RasterDC& dc, RasterSurface& surface);

// Selects a pen; its pattern starts again.
void raster_select_pen(RasterDC& dc, const RasterPen& pen);

void raster_set_clip(RasterDC& dc, const RasterRect& rect);
void raster_clear_clip(RasterDC& dc);

// Where drawing may write: the surface cut by the clip rectangle (possibly empty).
RasterRect raster_effective_clip(const RasterDC& dc);

// Fills the rectangle with the brush.
void raster_fill_rect(RasterDC& dc, const RasterRect& rect, const RasterBrush& brush);

// One pixel in the given colour, when inside the clip.
void raster_set_pixel(RasterDC& dc, int32_t x, int32_t y, RasterPixel colour);

// Fills a closed polygon with the brush, even-odd, then outlines it with the pen. A pixel is
// filled when its centre, the integer point (x, y), lies inside; a centre on an edge belongs to
// the polygon on the edge's right or below it, so polygons that share edges tile without gaps
// or overlap. Fewer than three points fill nothing.
void raster_polygon(RasterDC& dc, std::span<const RasterPoint> points);

// Draws polygon after polygon, each filled and outlined on its own, taking counts[i] points at a
// time from `points`; stops where the points run out.
void raster_poly_polygon(RasterDC& dc, std::span<const RasterPoint> points, std::span<const int32_t> counts);

// Sets the current position; the pen pattern starts again.
void raster_move_to(RasterDC& dc, int32_t x, int32_t y);
// A line from the current position to (x, y), leaving out (x, y), which becomes the current
// position; the pen pattern carries on from the previous line.
void raster_line_to(RasterDC& dc, int32_t x, int32_t y);
// Lines through the points, leaving out the last one, with one pattern along all of them. The
// current position becomes the last point.
void raster_polyline(RasterDC& dc, std::span<const RasterPoint> points);

// The outline of a circle with the pen's colour and pattern, one pixel wide, every pixel once,
// the pattern running clockwise from the top. Radius 0 is one pixel; a negative radius, or one
// above kRasterMaxCircle, draws nothing.
void raster_circle(RasterDC& dc, int32_t cx, int32_t cy, int32_t radius);

// Copies the width x height block at (sx, sy) of `src` to (x, y) of the context's surface. Only
// pixels inside the source and inside the destination's clip are copied; the others stay as
// they were. Source and destination may be the same surface.
void raster_blit(RasterDC& dst, int32_t x, int32_t y, int32_t width, int32_t height,
                 const RasterSurface& src, int32_t sx, int32_t sy);
