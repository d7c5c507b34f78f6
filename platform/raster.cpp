// Raster surface and drawing context.
#include "platform/raster.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

using Wide = __int128;  // set-up products of 32-bit coordinates and 33-bit differences

bool rect_empty(const RasterRect& r) { return r.left >= r.right || r.top >= r.bottom; }

constexpr int32_t kSmall = 1 << 30;
bool small(RasterPoint p) { return p.x > -kSmall && p.x < kSmall && p.y > -kSmall && p.y < kSmall; }

// Whether step `step` of a line drawn with the pen is an "on" pixel.
bool pattern_on(PenStyle style, int64_t step, int32_t width)
{
    switch (style) {
    case PenStyle::Solid: return true;
    case PenStyle::Dot: return (step / width) % 2 == 0;
    case PenStyle::DashDot: {
        int64_t k = (step / width) % 13;
        return k < 6 || k == 9;
    }
    case PenStyle::Null: break;
    }
    return false;
}

void put_pixel(RasterSurface& s, const RasterRect& clip, int64_t x, int64_t y, RasterPixel colour)
{
    if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) return;
    s.row(int32_t(y))[x] = colour;
}

// One step of a line: the pixel in the pen colour or the background, and for a width-2 pen the
// pixel next to it across the line.
void line_stamp(RasterDC& dc, const RasterRect& clip, int64_t x, int64_t y, int64_t step, bool xMajor)
{
    const RasterPen& pen = dc.pen;
    RasterPixel colour;
    if (pattern_on(pen.style, step, pen.width))
        colour = pen.colour;
    else if (dc.opaqueBackground)
        colour = dc.background;
    else
        return;
    put_pixel(*dc.surface, clip, x, y, colour);
    if (pen.width == 2) put_pixel(*dc.surface, clip, xMajor ? x : x + 1, xMajor ? y + 1 : y, colour);
}

// The line from (x0, y0) to (x1, y1) without its last pixel, pattern steps counted from `phase`.
// Pixel i (0 <= i < n, n the longer of the two extents) lies i steps along the major axis and
// floor((2 i a + b) / 2b) steps along the minor one, a and b the minor and major extents. Only
// the steps that can reach the clip are walked.
void draw_line(RasterDC& dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int64_t phase)
{
    const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const int64_t n = std::max(adx, ady);
    if (n == 0 || dc.pen.style == PenStyle::Null || !dc.surface) return;
    const RasterRect clip = raster_effective_clip(dc);
    if (rect_empty(clip)) return;

    const bool xMajor = adx >= ady;
    const int64_t maj0 = xMajor ? x0 : y0, min0 = xMajor ? y0 : x0;
    const int64_t sMaj = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int64_t sMin = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const int64_t aMaj = xMajor ? adx : ady, aMin = xMajor ? ady : adx;
    const int64_t extra = dc.pen.width == 2 ? 1 : 0;  // the second pixel lies across the line
    const int64_t majLo = xMajor ? clip.left : clip.top, majHi = (xMajor ? clip.right : clip.bottom) - 1;
    const int64_t minLo = (xMajor ? clip.top : clip.left) - extra, minHi = (xMajor ? clip.bottom : clip.right) - 1;

    int64_t iLo = 0, iHi = n - 1;
    if (sMaj > 0) {
        iLo = std::max(iLo, majLo - maj0);
        iHi = std::min(iHi, majHi - maj0);
    } else {
        iLo = std::max(iLo, maj0 - majHi);
        iHi = std::min(iHi, maj0 - majLo);
    }
    if (iLo > iHi) return;

    const Wide den = Wide(2) * aMaj;
    auto minor_at = [&](int64_t i) { return int64_t((Wide(2) * i * aMin + aMaj) / den); };
    const int64_t mLo = sMin > 0 ? minLo - min0 : min0 - minHi;
    const int64_t mHi = sMin > 0 ? minHi - min0 : min0 - minLo;
    // minor_at is nondecreasing: find the steps whose minor offset lies in [mLo, mHi].
    if (minor_at(iLo) < mLo) {
        if (minor_at(iHi) < mLo) return;
        int64_t lo = iLo, hi = iHi;  // minor_at(lo) < mLo <= minor_at(hi)
        while (hi - lo > 1) {
            int64_t mid = lo + (hi - lo) / 2;
            (minor_at(mid) < mLo ? lo : hi) = mid;
        }
        iLo = hi;
    }
    if (minor_at(iHi) > mHi) {
        if (minor_at(iLo) > mHi) return;
        int64_t lo = iLo, hi = iHi;  // minor_at(lo) <= mHi < minor_at(hi)
        while (hi - lo > 1) {
            int64_t mid = lo + (hi - lo) / 2;
            (minor_at(mid) > mHi ? hi : lo) = mid;
        }
        iHi = lo;
    }

    const Wide num = Wide(2) * iLo * aMin + aMaj;
    int64_t m = int64_t(num / den), rem = int64_t(num % den);
    const int64_t den64 = int64_t(den), step = 2 * aMin;
    for (int64_t i = iLo; i <= iHi; ++i) {
        const int64_t maj = maj0 + sMaj * i, mn = min0 + sMin * m;
        line_stamp(dc, clip, xMajor ? maj : mn, xMajor ? mn : maj, phase + i, xMajor);
        rem += step;
        if (rem >= den64) {
            rem -= den64;
            ++m;
        }
    }
}

// Sets up the edge from a to b (a.y < b.y) at the first row of the clip it crosses; false
// when it crosses none.
bool edge_setup(RasterPoint a, RasterPoint b, const RasterRect& clip, RasterEdge& e)
{
    const int32_t ys = std::max(a.y, clip.top), ye = std::min(b.y, clip.bottom);
    if (ys >= ye) return false;
    e.yStart = ys;
    e.yEnd = ye;
    e.dy = int64_t(b.y) - a.y;
    const int64_t dx = int64_t(b.x) - a.x;
    // Crossing at row ys: num / dy; the first column at or right of it is its ceiling.
    // Coordinates within 2^30 keep the products in 64 bits.
    if (small(a) && small(b)) {
        const int64_t num = int64_t(a.x) * e.dy + (int64_t(ys) - a.y) * dx;
        int64_t q = num / e.dy;
        if (q * e.dy < num) ++q;
        e.x = q;
        e.rem = q * e.dy - num;
    } else {
        const Wide num = Wide(a.x) * e.dy + Wide(int64_t(ys) - a.y) * dx;
        Wide q = num / e.dy;
        if (q * e.dy < num) ++q;
        e.x = int64_t(q);
        e.rem = int64_t(q * e.dy - num);
    }
    int64_t sq = dx / e.dy;
    if (sq * e.dy > dx) --sq;
    e.stepQ = sq;
    e.stepR = dx - sq * e.dy;
    return true;
}

// The crossing one row further down.
inline void edge_step(RasterEdge& e)
{
    e.x += e.stepQ;
    e.rem -= e.stepR;
    if (e.rem < 0) {
        e.rem += e.dy;
        ++e.x;
    }
}

inline void fill_span(RasterPixel* row, int64_t xa, int64_t xb, const RasterRect& clip, RasterPixel colour)
{
    xa = std::max<int64_t>(xa, clip.left);
    xb = std::min<int64_t>(xb, clip.right);
    if (xa < xb) std::fill(row + xa, row + xb, colour);
}

// A triangle by its long edge and its two short ones; the same edges as the general fill, so the
// two agree pixel for pixel.
void fill_triangle(RasterDC& dc, const RasterRect& clip, RasterPoint p0, RasterPoint p1, RasterPoint p2,
                   RasterPixel colour)
{
    if (p1.y < p0.y) std::swap(p0, p1);
    if (p2.y < p1.y) std::swap(p1, p2);
    if (p1.y < p0.y) std::swap(p0, p1);
    RasterEdge along, upper, lower;
    if (p0.y == p2.y || !edge_setup(p0, p2, clip, along)) return;
    int32_t y = along.yStart;
    for (int half = 0; half < 2; ++half) {
        RasterEdge& e = half == 0 ? upper : lower;
        if (half == 0 ? p0.y == p1.y || !edge_setup(p0, p1, clip, e) : p1.y == p2.y || !edge_setup(p1, p2, clip, e))
            continue;
        for (; y < e.yEnd; ++y) {
            if (along.x < e.x)
                fill_span(dc.surface->row(y), along.x, e.x, clip, colour);
            else
                fill_span(dc.surface->row(y), e.x, along.x, clip, colour);
            edge_step(along);
            edge_step(e);
        }
    }
}

// True when the four corners turn the same way at every corner (straight counts as either way),
// so that the diagonal from corner 0 to corner 2 lies inside.
bool convex_quad(std::span<const RasterPoint> p)
{
    for (int i = 0; i < 4; ++i)
        if (!small(p[size_t(i)])) return false;
    bool left = false, right = false;
    for (int i = 0; i < 4; ++i) {
        const RasterPoint a = p[size_t(i)], b = p[size_t((i + 1) % 4)], c = p[size_t((i + 2) % 4)];
        const int64_t cross = (int64_t(b.x) - a.x) * (int64_t(c.y) - b.y) - (int64_t(b.y) - a.y) * (int64_t(c.x) - b.x);
        left = left || cross > 0;
        right = right || cross < 0;
    }
    return !(left && right);
}

// Even-odd fill of one polygon. Each row y is sampled at the integer points (x, y); an edge
// from a to b (a.y < b.y) crosses rows a.y .. b.y - 1, and on a row the pixels from the first
// column at or right of one crossing up to, but not including, the first column at or right of
// the next are filled. Both polygons sharing an edge compute its crossings alike.
void fill_polygon(RasterDC& dc, std::span<const RasterPoint> pts, RasterPixel colour)
{
    const size_t n = pts.size();
    if (n < 3 || !dc.surface) return;
    const RasterRect clip = raster_effective_clip(dc);
    if (rect_empty(clip)) return;
    if (n == 3) {
        fill_triangle(dc, clip, pts[0], pts[1], pts[2], colour);
        return;
    }
    if (n == 4 && convex_quad(pts)) {
        // The two halves tile the quadrilateral exactly: the diagonal's pixels go to one of them.
        fill_triangle(dc, clip, pts[0], pts[1], pts[2], colour);
        fill_triangle(dc, clip, pts[0], pts[2], pts[3], colour);
        return;
    }

    std::vector<RasterEdge>& edges = dc.edges;
    edges.clear();
    for (size_t i = 0; i < n; ++i) {
        RasterPoint a = pts[i], b = pts[i + 1 == n ? 0 : i + 1];
        if (a.y == b.y) continue;
        if (a.y > b.y) std::swap(a, b);
        RasterEdge e;
        if (edge_setup(a, b, clip, e)) edges.push_back(e);
    }
    if (edges.empty()) return;
    // Insertion sort: the view's polygons have three or four edges.
    for (size_t i = 1; i < edges.size(); ++i) {
        const RasterEdge e = edges[i];
        size_t j = i;
        while (j > 0 && edges[j - 1].yStart > e.yStart) {
            edges[j] = edges[j - 1];
            --j;
        }
        edges[j] = e;
    }

    std::vector<int32_t>& active = dc.active;
    std::vector<int64_t>& cross = dc.crossings;
    active.clear();
    size_t next = 0;
    int32_t y = edges[0].yStart;
    for (;;) {
        while (next < edges.size() && edges[next].yStart == y) active.push_back(int32_t(next++));
        if (active.empty()) {
            if (next == edges.size()) break;
            y = edges[next].yStart;
            continue;
        }
        cross.clear();
        for (int32_t k : active) {
            const int64_t x = edges[size_t(k)].x;
            size_t j = cross.size();
            cross.push_back(x);
            while (j > 0 && cross[j - 1] > x) {
                cross[j] = cross[j - 1];
                --j;
            }
            cross[j] = x;
        }
        RasterPixel* row = dc.surface->row(y);
        for (size_t k = 0; k + 1 < cross.size(); k += 2) fill_span(row, cross[k], cross[k + 1], clip, colour);
        size_t kept = 0;
        for (int32_t k : active) {
            RasterEdge& e = edges[size_t(k)];
            if (e.yEnd <= y + 1) continue;
            edge_step(e);
            active[kept++] = k;
        }
        active.resize(kept);
        ++y;
    }
}

} // namespace

int raster_create(RasterSurface& surface, int32_t width, int32_t height, RasterPixel fill)
{
    if (width < 1 || height < 1 || width > kRasterMaxSide || height > kRasterMaxSide) return 0;
    std::vector<RasterPixel> pixels;
    try {
        pixels.assign(size_t(width) * size_t(height), fill);
    } catch (const std::bad_alloc&) {
        return -9;
    }
    surface.width = width;
    surface.height = height;
    surface.stride = width;
    surface.pixels.swap(pixels);
    return 1;
}

RasterPixel raster_get_pixel(const RasterSurface& surface, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= surface.width || y >= surface.height) return 0;
    return surface.row(y)[x];
}

void raster_dc_init(RasterDC& dc, RasterSurface& surface)
{
    dc.surface = &surface;
    dc.pen = RasterPen{};
    dc.brush = RasterBrush{};
    dc.background = raster_rgb(255, 255, 255);
    dc.opaqueBackground = true;
    dc.clipOn = false;
    dc.clip = RasterRect{};
    dc.position = RasterPoint{};
    dc.dashPhase = 0;
}

void raster_select_pen(RasterDC& dc, const RasterPen& pen)
{
    dc.pen = pen;
    if (dc.pen.width != 2) dc.pen.width = 1;
    dc.dashPhase = 0;
}

void raster_set_clip(RasterDC& dc, const RasterRect& rect)
{
    dc.clipOn = true;
    dc.clip = rect;
}

void raster_clear_clip(RasterDC& dc) { dc.clipOn = false; }

RasterRect raster_effective_clip(const RasterDC& dc)
{
    RasterRect r;
    if (!dc.surface) return r;
    r.right = dc.surface->width;
    r.bottom = dc.surface->height;
    if (dc.clipOn) {
        r.left = std::max(r.left, dc.clip.left);
        r.top = std::max(r.top, dc.clip.top);
        r.right = std::min(r.right, dc.clip.right);
        r.bottom = std::min(r.bottom, dc.clip.bottom);
    }
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

void raster_fill_rect(RasterDC& dc, const RasterRect& rect, const RasterBrush& brush)
{
    if (!dc.surface || brush.hollow) return;
    const RasterRect clip = raster_effective_clip(dc);
    const int32_t l = std::max(rect.left, clip.left), r = std::min(rect.right, clip.right);
    const int32_t t = std::max(rect.top, clip.top), b = std::min(rect.bottom, clip.bottom);
    if (l >= r || t >= b) return;
    for (int32_t y = t; y < b; ++y) {
        RasterPixel* row = dc.surface->row(y);
        std::fill(row + l, row + r, brush.colour);
    }
}

void raster_set_pixel(RasterDC& dc, int32_t x, int32_t y, RasterPixel colour)
{
    if (!dc.surface) return;
    put_pixel(*dc.surface, raster_effective_clip(dc), x, y, colour);
}

void raster_polygon(RasterDC& dc, std::span<const RasterPoint> points)
{
    if (!dc.brush.hollow) fill_polygon(dc, points, dc.brush.colour);
    if (dc.pen.style == PenStyle::Null || points.size() < 2) return;
    raster_move_to(dc, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) raster_line_to(dc, points[i].x, points[i].y);
    raster_line_to(dc, points[0].x, points[0].y);
}

void raster_poly_polygon(RasterDC& dc, std::span<const RasterPoint> points, std::span<const int32_t> counts)
{
    size_t at = 0;
    for (int32_t count : counts) {
        if (count < 0 || size_t(count) > points.size() - at) return;
        raster_polygon(dc, points.subspan(at, size_t(count)));
        at += size_t(count);
    }
}

void raster_move_to(RasterDC& dc, int32_t x, int32_t y)
{
    dc.position = RasterPoint{x, y};
    dc.dashPhase = 0;
}

void raster_line_to(RasterDC& dc, int32_t x, int32_t y)
{
    const RasterPoint from = dc.position;
    draw_line(dc, from.x, from.y, x, y, dc.dashPhase);
    const int64_t dx = int64_t(x) - from.x, dy = int64_t(y) - from.y;
    dc.dashPhase += std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
    dc.position = RasterPoint{x, y};
}

void raster_polyline(RasterDC& dc, std::span<const RasterPoint> points)
{
    if (points.empty()) return;
    raster_move_to(dc, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) raster_line_to(dc, points[i].x, points[i].y);
}

// The first octant, from the top clockwise, holds the points (j, y_j) for j = 0 .. N - 1 with
// the midpoint rule; the other seven are its mirror images, walked so that the whole outline runs
// clockwise from the top and no pixel comes twice. Each point's step along the outline is
// computed from j, so nothing is stored.
void raster_circle(RasterDC& dc, int32_t cx, int32_t cy, int32_t radius)
{
    if (!dc.surface || radius < 0 || radius > kRasterMaxCircle || dc.pen.style == PenStyle::Null) return;
    const RasterRect clip = raster_effective_clip(dc);
    if (rect_empty(clip)) return;
    const int64_t r = radius;
    if (int64_t(cx) + r < clip.left || int64_t(cx) - r >= clip.right || int64_t(cy) + r < clip.top ||
        int64_t(cy) - r >= clip.bottom)
        return;

    auto stamp = [&](int64_t x, int64_t y, int64_t step) {
        RasterPixel colour;
        if (pattern_on(dc.pen.style, step, 1))
            colour = dc.pen.colour;
        else if (dc.opaqueBackground)
            colour = dc.background;
        else
            return;
        put_pixel(*dc.surface, clip, cx + x, cy + y, colour);
    };
    if (r == 0) {
        stamp(0, 0, 0);
        return;
    }

    // Count the octant's points and see whether its last one lies on the diagonal.
    int64_t count = 0, lastX = 0, lastY = 0;
    {
        int64_t x = 0, y = r, d = 1 - r;
        while (x <= y) {
            lastX = x;
            lastY = y;
            ++count;
            if (d < 0) {
                d += 2 * x + 3;
            } else {
                d += 2 * (x - y) + 5;
                --y;
            }
            ++x;
        }
    }
    const int64_t N = count, D = lastX == lastY ? 1 : 0;
    // Points per octant and where each octant starts along the outline.
    const int64_t len[8] = {N, N - D, N - 1, N - D, N - 1, N - D, N - 1, N - D - 1};
    int64_t start[8];
    start[0] = 0;
    for (int k = 1; k < 8; ++k) start[k] = start[k - 1] + len[k - 1];

    int64_t x = 0, y = r, d = 1 - r;
    for (int64_t j = 0; j < N; ++j) {
        // Forward octants 0, 2, 4, 6 (the last three without j = 0); reversed octants 1, 3, 5, 7
        // run from j = N - 1 - D down (octant 7 stops before j = 0).
        stamp(x, -y, start[0] + j);
        if (j <= N - 1 - D) {
            const int64_t rev = N - 1 - D - j;
            stamp(y, -x, start[1] + rev);
            stamp(x, y, start[3] + rev);
            stamp(-y, x, start[5] + rev);
            if (j > 0) stamp(-x, -y, start[7] + rev);
        }
        if (j > 0) {
            stamp(y, x, start[2] + j - 1);
            stamp(-x, y, start[4] + j - 1);
            stamp(-y, -x, start[6] + j - 1);
        }
        if (d < 0) {
            d += 2 * x + 3;
        } else {
            d += 2 * (x - y) + 5;
            --y;
        }
        ++x;
    }
}

void raster_blit(RasterDC& dst, int32_t x, int32_t y, int32_t width, int32_t height,
                 const RasterSurface& src, int32_t sx, int32_t sy)
{
    if (!dst.surface || width <= 0 || height <= 0 || src.width <= 0 || src.height <= 0) return;
    const RasterRect clip = raster_effective_clip(dst);
    const int64_t ox = int64_t(x) - sx, oy = int64_t(y) - sy;  // destination = source + offset
    const int64_t l = std::max({int64_t(x), int64_t(clip.left), ox});
    const int64_t t = std::max({int64_t(y), int64_t(clip.top), oy});
    const int64_t r = std::min({int64_t(x) + width, int64_t(clip.right), ox + src.width});
    const int64_t b = std::min({int64_t(y) + height, int64_t(clip.bottom), oy + src.height});
    if (l >= r || t >= b) return;
    const size_t bytes = size_t(r - l) * sizeof(RasterPixel);
    auto copy_row = [&](int64_t row) {
        std::memmove(dst.surface->row(int32_t(row)) + l, src.row(int32_t(row - oy)) + (l - ox), bytes);
    };
    // On one surface, a copy downwards must start with the bottom row.
    if (&src == dst.surface && oy > 0) {
        for (int64_t row = b - 1; row >= t; --row) copy_row(row);
    } else {
        for (int64_t row = t; row < b; ++row) copy_row(row);
    }
}
