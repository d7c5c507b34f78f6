// Work surface drawing: facet shades, the surface walk, walls, wire frame, block and the paint.
#include "view/work_draw.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

// The brush offset of the first rule that applies, and whether one did.
int32_t special_group(const FacetShading& s, bool painted, int group, bool discoloured, bool& applied)
{
    applied = true;
    if (s.interference) return kGroupInterference;
    if (painted) return kGroupPainted;
    if (group != 0) return 50 * group + 50;
    if (discoloured) return kGroupDiscoloured;
    applied = false;
    return kGroupWork;
}

bool within(const FacetShading& s, float h) { return h >= s.lower && h <= s.upper; }

bool octant_in(int32_t octant, std::initializer_list<int32_t> set)
{
    return std::find(set.begin(), set.end(), octant) != set.end();
}

void fill_background(DrawContext& ctx)
{
    RasterDC& dc = ctx.draw.back_buffer_dc;
    raster_clear_clip(dc);
    const RasterSurface& s = ctx.draw.back_buffer_bitmap;
    raster_fill_rect(dc, RasterRect{0, 0, s.width, s.height}, ctx.resources.backgroundBrush);
    raster_set_clip(dc, ctx.draw.view_clip_region);
}

RasterPoint screen_point(const WorkGrid& g, int32_t column, int32_t row)
{
    const size_t at = size_t(row) * size_t(g.nx) + size_t(column);
    return RasterPoint{g.screenXY[at], g.screenXY[g.cellCount + at]};
}

int32_t wall_brush(const FacetShading& shading, float nx, float ny)
{
    return kGroupWork + draw_shade_index(shading, {nx, ny, 0.0f});
}

void draw_polygon_with(DrawContext& ctx, int32_t brush, std::span<const RasterPoint> points)
{
    RasterDC& dc = ctx.draw.back_buffer_dc;
    dc.brush = ctx.resources.shadeBrushes[size_t(std::clamp(brush, 0, kShadeBrushes - 1))];
    raster_polygon(dc, points);
}

} // namespace

// Whether the grid, its layers and the screen grid agree well enough to be drawn.
bool draw_work_drawable(const DrawContext& ctx)
{
    const WorkGrid& g = ctx.grid;
    const ScreenGrid& s = ctx.screen;
    if (!screen_grid_usable(g) || g.nx < 2 || g.ny < 2 || s.meshStep < 1) return false;
    return s.columnCount >= 2 && s.rowCount >= 2 &&
           int64_t(s.columnCount - 2) * s.meshStep + s.lastColumnWidth == g.nx - 1 &&
           int64_t(s.rowCount - 2) * s.meshStep + s.lastRowDepth == g.ny - 1;
}

void FacetPainter::flush()
{
    if (counts.empty()) return;
    dc.brush = resources.shadeBrushes[size_t(std::clamp(brush, 0, kShadeBrushes - 1))];
    raster_poly_polygon(dc, points, counts);
    points.clear();
    counts.clear();
}

void FacetPainter::add(int32_t b, std::initializer_list<RasterPoint> polygon)
{
    if (!counts.empty() && (b != brush || points.size() >= kBatchPoints)) flush();
    points.insert(points.end(), polygon.begin(), polygon.end());
    counts.push_back(int32_t(polygon.size()));
    brush = b;
}

FacetShading draw_facet_shading(const ViewState& view, const DefineSettings& define, double pitch, int32_t cutState)
{
    FacetShading s;
    s.sinA = float(view.sinA);
    s.cosA = float(view.cosA);
    s.sinNegB = float(view.sinNegB);
    s.cosNegB = float(view.cosNegB);
    for (size_t k = 0; k < 3; ++k) {
        s.light[k] = float(view.lightVector[k]);
        s.view[k] = float(view.viewVector[k]);
    }
    s.pitch = float(pitch);
    s.interference = cutState == kCutStateInterference ? 1 : 0;
    s.byDirection = define.colour_by_direction;
    s.discolour = define.discoloration;
    s.lower = define.discoloration_lower;
    s.upper = define.discoloration_upper;
    s.flatShade = draw_shade_index(s, {0.0f, 0.0f, 1.0f});
    return s;
}

int draw_shade_index(const FacetShading& s, const std::array<float, 3>& n)
{
    // Written so that a normal that is not a number still gives a shade in range.
    const float slope = n[2] * 49.0f * 0.5f;
    const int base = slope > 0 ? (slope < 24 ? int(slope) : 24) : 0;
    const float h0 = 2.0f * n[0] - s.light[0], h1 = 2.0f * n[1] - s.light[1], h2 = 2.0f * n[2] - s.light[2];
    const float d = s.view[0] * h0 + s.view[1] * h1 + s.view[2] * h2;
    const float len = std::sqrt(h0 * h0 + h1 * h1 + h2 * h2);
    if (!(d > 0) || !(len > 0)) return base;
    float t = d / len;
    t = t * t;
    t = t * t;
    t = t * t;
    const float shade = float(base) + float(49 - base) * t;
    return shade < 49 ? std::max(int(shade), base) : 49;
}

int draw_colour_group(uint8_t attribute, int32_t byDirection)
{
    // Bits 6 and 7 carry the painted pattern and the kernel's flag, not a direction.
    if (byDirection) return (attribute >> 4) & 0x03;
    return (attribute & 0x0F) >> 1;
}

int draw_triangle_group(int a, int b, int c)
{
    if (a == b && b == c) return a;
    if (a != 0 && (a == b || a == c)) return a;
    if (b != 0 && b == c) return b;
    if (a != 0 && b == 0 && c == 0) return a;
    if (b != 0 && a == 0 && c == 0) return b;
    if (c != 0 && a == 0 && b == 0) return c;
    return 0;
}

void draw_quad_shades(const FacetShading& s, const WorkGrid& g, int32_t ix, int32_t ix1, int32_t dx, int32_t iy,
                      int32_t iy1, int32_t dy, std::array<int32_t, 2>& brush, float& facing1, float& facing2)
{
    const size_t nx = size_t(g.nx);
    const size_t i00 = size_t(iy) * nx + size_t(ix), i10 = size_t(iy) * nx + size_t(ix1);
    const size_t i01 = size_t(iy1) * nx + size_t(ix), i11 = size_t(iy1) * nx + size_t(ix1);
    const float h00 = g.heights[i00], h10 = g.heights[i10], h01 = g.heights[i01], h11 = g.heights[i11];
    const uint8_t a00 = g.paint[i00], a10 = g.paint[i10], a01 = g.paint[i01], a11 = g.paint[i11];
    const int c00 = draw_colour_group(a00, s.byDirection), c10 = draw_colour_group(a10, s.byDirection);
    const int c01 = draw_colour_group(a01, s.byDirection), c11 = draw_colour_group(a11, s.byDirection);
    const int group1 = draw_triangle_group(c00, c10, c01), group2 = draw_triangle_group(c10, c01, c11);
    const bool painted1 = (a00 & a10 & a01 & PaintBits::mark) != 0;
    const bool painted2 = (a10 & a01 & a11 & PaintBits::mark) != 0;

    if (h00 == h10 && h01 == h11 && h10 == h11) {
        bool applied = false;
        const int32_t add = special_group(s, painted1, group1, s.discolour && within(s, h00), applied);
        if (applied) {
            brush = {s.flatShade + add, s.flatShade + add};
            facing1 = facing2 = s.cosNegB;
            return;
        }
    }

    // The normals are the cross products of the triangles' edges, so that a facet of the last,
    // narrower column or row (dx != dy) is shaded by its true slope.
    const float fdx = float(dx), fdy = float(dy), z = s.pitch * fdx * fdy;
    const std::array<float, 3> n1{(h00 - h10) * fdy, (h00 - h01) * fdx, z};
    const std::array<float, 3> n2{(h01 - h11) * fdy, (h10 - h11) * fdx, z};
    auto shade = [&](const std::array<float, 3>& raw, bool painted, int group, bool discoloured, float& facing) {
        const float len = std::sqrt(raw[0] * raw[0] + raw[1] * raw[1] + raw[2] * raw[2]);
        const std::array<float, 3> n{raw[0] / len, raw[1] / len, raw[2] / len};
        facing = (n[0] * s.sinA + n[1] * s.cosA) * s.sinNegB + n[2] * s.cosNegB;
        bool applied = false;
        return draw_shade_index(s, n) + special_group(s, painted, group, discoloured, applied);
    };
    const bool disc1 = s.discolour && within(s, h00) && within(s, h10) && within(s, h01);
    const bool disc2 = s.discolour && within(s, h10) && within(s, h01) && within(s, h11);
    brush[0] = shade(n1, painted1, group1, disc1, facing1);
    brush[1] = shade(n2, painted2, group2, disc2, facing2);
}

bool draw_walk_columns_outer(int32_t octant) { return octant_in(octant, {2, 3, 4, 8, 9, 10}); }

void draw_work_region(FacetPainter& painter, int32_t ix, int32_t ix1, int32_t dx, int32_t iy, int32_t iy1, int32_t dy,
                      RasterPoint p00, RasterPoint p10, RasterPoint p01, RasterPoint p11)
{
    const int32_t x00 = p00.x, x10 = p10.x, x01 = p01.x, x11 = p11.x;
    const int32_t y00 = p00.y, y10 = p10.y, y01 = p01.y, y11 = p11.y;
    if ((x00 == x10 && x10 == x01 && x01 == x11) || (y00 == y10 && y10 == y01 && y01 == y11)) return;
    // A triangle is drawn when it turns towards the viewer on the screen, as its pixel
    // positions give it. The facing value of its normal would leave gaps: where the view is in
    // perspective, and where the rounding to pixels folds a nearly edge-on triangle over (the
    // triangles turned towards the viewer cover the whole outline only when they are judged by
    // the same positions they are drawn with).
    const bool front1 = int64_t(x10 - x00) * (y01 - y00) - int64_t(y10 - y00) * (x01 - x00) < 0;
    const bool front2 = int64_t(x01 - x11) * (y10 - y11) - int64_t(y01 - y11) * (x10 - x11) < 0;
    if (!front1 && !front2) return;
    std::array<int32_t, 2> b{};
    float f1 = 0, f2 = 0;
    draw_quad_shades(painter.shading, painter.grid, ix, ix1, dx, iy, iy1, dy, b, f1, f2);
    if (b[0] == b[1] && front1 && front2) {
        painter.add(b[0], {p00, p10, p11, p01});
        return;
    }
    // Two triangles, each drawn at once in the order that keeps the nearer one on top.
    const bool t2First = painter.octant <= 4;
    const bool firstFaces = t2First ? front2 : front1;
    const bool secondFaces = t2First ? front1 : front2;
    if (firstFaces) {
        if (t2First) painter.add(b[1], {p11, p01, p10});
        else painter.add(b[0], {p00, p10, p01});
    }
    painter.flush();
    if (secondFaces) {
        if (t2First) painter.add(b[0], {p00, p10, p01});
        else painter.add(b[1], {p11, p01, p10});
    }
}

void draw_work_walls(FacetPainter& painter, const ScreenGrid& s)
{
    painter.flush();
    // A wall is drawn as one strip per displayed facet column: a wall seen nearly edge-on folds
    // over itself on the screen, and the outline as one polygon would lose its overlaps to the
    // even-odd rule.
    auto wall = [&](const std::vector<RasterPoint>& outline, int32_t brush) {
        const size_t n = outline.size() / 2;
        for (size_t j = 0; j + 1 < n; ++j)
            painter.add(brush, {outline[j], outline[j + 1], outline[2 * n - 2 - j], outline[2 * n - 1 - j]});
        painter.flush();
    };
    const WorkGrid& g = painter.grid;
    const int32_t octant = painter.octant;
    const VisibleBox& box = s.visibleBox;
    if (!octant_in(octant, {3, 9})) {
        const bool rowZero = octant_in(octant, {0, 1, 2, 10, 11});
        if (rowZero ? box.minRow == 0 : box.maxRow == g.ny - 1)
            wall(s.frontRowWall, wall_brush(painter.shading, 0, rowZero ? -1.0f : 1.0f));
    }
    if (!octant_in(octant, {0, 6})) {
        const bool columnZero = octant_in(octant, {1, 2, 3, 4, 5});
        if (columnZero ? box.minColumn == 0 : box.maxColumn == g.nx - 1)
            wall(s.frontColumnWall, wall_brush(painter.shading, columnZero ? -1.0f : 1.0f, 0));
    }
}

namespace {

// What every stripe of one surface drawing shares.
struct SurfaceWalk {
    const WorkGrid& grid;
    const ScreenGrid& screen;
    const DrawResources& resources;
    const FacetShading& shading;
    RasterRect view;
    int32_t octant;
    bool cullInView;  // some corner of the grid lies outside the view
};

// Walks the facets of the visible walk range back to front and then the two front walls into
// `dc`, leaving out what lies wholly outside its clip.
void walk_surface(const SurfaceWalk& w, RasterDC& dc, std::vector<RasterPoint>& points, std::vector<int32_t>& counts)
{
    const ScreenGrid& s = w.screen;
    const RasterRect& view = w.view;
    const RasterRect clip = raster_effective_clip(dc);
    const RasterPoint* shown = s.displayed.data();
    const size_t columns = size_t(s.columnCount);
    points.clear();
    counts.clear();
    points.reserve(kBatchPoints + 8);
    counts.reserve(kBatchPoints / 3 + 4);
    FacetPainter painter{dc, w.resources, w.shading, w.grid, w.octant, points, counts};

    auto facet = [&](int32_t j, int32_t k) {
        const size_t at = size_t(k) * columns + size_t(j);
        const RasterPoint p00 = shown[at], p10 = shown[at + 1], p01 = shown[at + columns], p11 = shown[at + columns + 1];
        if (w.cullInView) {
            if (p00.x < view.left && p10.x < view.left && p01.x < view.left && p11.x < view.left) return;
            if (p00.x >= view.right && p10.x >= view.right && p01.x >= view.right && p11.x >= view.right) return;
        }
        // A stripe of the view leaves out the facets above and below it.
        if (p00.y < clip.top && p10.y < clip.top && p01.y < clip.top && p11.y < clip.top) return;
        if (p00.y >= clip.bottom && p10.y >= clip.bottom && p01.y >= clip.bottom && p11.y >= clip.bottom) return;
        const int32_t ix = j * s.meshStep, iy = k * s.meshStep;
        const int32_t dx = screen_grid_facet_width(s, j), dy = screen_grid_facet_depth(s, k);
        draw_work_region(painter, ix, ix + dx, dx, iy, iy + dy, dy, p00, p10, p01, p11);
    };

    // A line of facets of the outer loop that lies wholly above or below the clip is passed
    // over as a whole.
    auto outside = [&](int32_t line) {
        return s.lineBottom[size_t(line)] < clip.top || s.lineTop[size_t(line)] >= clip.bottom;
    };
    const WalkRange& r = s.visibleRange;
    const int32_t cd = s.walk.columnDirection, rd = s.walk.rowDirection;
    if (draw_walk_columns_outer(w.octant)) {
        for (int32_t j = r.firstColumn; (r.lastColumn - j) * cd >= 0; j += cd)
            if (!outside(j))
                for (int32_t k = r.firstRow; (r.lastRow - k) * rd >= 0; k += rd) facet(j, k);
    } else {
        for (int32_t k = r.firstRow; (r.lastRow - k) * rd >= 0; k += rd)
            if (!outside(k))
                for (int32_t j = r.firstColumn; (r.lastColumn - j) * cd >= 0; j += cd) facet(j, k);
    }
    draw_work_walls(painter, s);
}

// Surfaces with at least this many displayed facets are drawn in stripes on several threads.
constexpr int64_t kStripedFacets = 20000;
constexpr int32_t kMaxStripes = 4;

// The common start of the surface and block drawings: the background, then nothing more for a
// work that cannot be drawn, or the wire frame in mesh mode. True when the caller draws on.
bool begin_work_drawing(DrawContext& ctx)
{
    fill_background(ctx);
    if (!draw_work_drawable(ctx)) {
        raster_clear_clip(ctx.draw.back_buffer_dc);
        return false;
    }
    if (ctx.define.mesh_mode) {
        draw_work_wireframe(ctx);
        return false;
    }
    return true;
}

} // namespace

void draw_work_surface(DrawContext& ctx)
{
    if (!begin_work_drawing(ctx)) return;
    RasterDC& dc = ctx.draw.back_buffer_dc;
    const WorkGrid& g = ctx.grid;
    ScreenGrid& s = ctx.screen;
    const RasterRect& view = ctx.draw.view_rect;
    const FacetShading shading = draw_facet_shading(ctx.view, ctx.define, g.pitch, ctx.cutState);
    bool cull = false;
    for (const RasterPoint p : {screen_point(g, 0, 0), screen_point(g, g.nx - 1, 0), screen_point(g, 0, g.ny - 1),
                                screen_point(g, g.nx - 1, g.ny - 1)})
        if (!(p.x > view.left && p.x < view.right && p.y > view.top && p.y < view.bottom)) cull = true;
    const SurfaceWalk walk{g, s, ctx.resources, shading, view, ctx.view.azimuthOctant, cull};
    // The displayed points side by side, so that the walk reads them in order, and the screen
    // rows each line of facets of the walk's outer loop spans.
    const size_t cols = size_t(s.columnCount), rows = size_t(s.rowCount);
    s.displayed.resize(cols * rows);
    for (size_t k = 0; k < rows; ++k) {
        const size_t row = size_t(screen_grid_row(s, int32_t(k), g.ny)) * size_t(g.nx);
        RasterPoint* out = s.displayed.data() + k * cols;
        for (size_t j = 0; j < cols; ++j) {
            const size_t at = row + size_t(screen_grid_column(s, int32_t(j), g.nx));
            out[j] = RasterPoint{g.screenXY[at], g.screenXY[g.cellCount + at]};
        }
    }
    const bool byColumns = draw_walk_columns_outer(walk.octant);
    const size_t lines = byColumns ? cols : rows, along = byColumns ? rows : cols;
    s.lineTop.assign(lines, INT32_MAX);
    s.lineBottom.assign(lines, INT32_MIN);
    for (size_t a = 0; a < lines; ++a)
        for (size_t b = 0; b < along; ++b) {
            const int32_t y = s.displayed[byColumns ? b * cols + a : a * cols + b].y;
            s.lineTop[a] = std::min(s.lineTop[a], y);
            s.lineBottom[a] = std::max(s.lineBottom[a], y);
        }
    // A line of facets spans its own points and those of the next line.
    for (size_t a = 0; a + 1 < lines; ++a) {
        s.lineTop[a] = std::min(s.lineTop[a], s.lineTop[a + 1]);
        s.lineBottom[a] = std::max(s.lineBottom[a], s.lineBottom[a + 1]);
    }

    // Horizontal stripes of the view, each walking the whole surface in the same order but
    // drawing only into its own rows: every pixel ends as the last facet over it leaves it, so
    // the picture does not depend on the number of stripes.
    const RasterRect clip = raster_effective_clip(dc);
    const int64_t facets = int64_t(s.columnCount - 1) * int64_t(s.rowCount - 1);
    int32_t stripes = ctx.draw.surface_stripes;
    if (stripes <= 0) {
        const int32_t machine = int32_t(std::max(1u, std::thread::hardware_concurrency()));
        stripes = facets >= kStripedFacets ? std::min(machine, kMaxStripes) : 1;
    }
    stripes = std::clamp(stripes, 1, std::max(1, std::min(kMaxStripes, (clip.bottom - clip.top) / 16)));
    if (stripes == 1) {
        walk_surface(walk, dc, s.points, s.pointCounts);
        raster_clear_clip(dc);
        return;
    }
    struct Stripe {
        RasterDC dc;
        std::vector<RasterPoint> points;
        std::vector<int32_t> counts;
    };
    std::vector<Stripe> parts(static_cast<size_t>(stripes));
    std::vector<std::thread> workers;
    const int32_t height = clip.bottom - clip.top;
    for (int32_t i = 0; i < stripes; ++i) {
        Stripe& part = parts[size_t(i)];
        raster_dc_init(part.dc, ctx.draw.back_buffer_bitmap);
        raster_set_clip(part.dc, RasterRect{clip.left, clip.top + int32_t(int64_t(height) * i / stripes), clip.right,
                                            clip.top + int32_t(int64_t(height) * (i + 1) / stripes)});
        if (i == 0) continue;
        try {
            workers.emplace_back([&walk, &part] { walk_surface(walk, part.dc, part.points, part.counts); });
        } catch (...) {
            walk_surface(walk, part.dc, part.points, part.counts);  // no thread to be had
        }
    }
    walk_surface(walk, parts[0].dc, parts[0].points, parts[0].counts);
    for (std::thread& t : workers) t.join();
    raster_clear_clip(dc);
}

void draw_work_wireframe(DrawContext& ctx)
{
    RasterDC& dc = ctx.draw.back_buffer_dc;
    if (!draw_work_drawable(ctx)) {
        raster_clear_clip(dc);
        return;
    }
    const WorkGrid& g = ctx.grid;
    ScreenGrid& s = ctx.screen;
    const VisibleBox& box = s.visibleBox;
    raster_select_pen(dc, ctx.resources.workPen);
    std::vector<RasterPoint>& line = s.points;
    for (int32_t k = 0; k < s.rowCount; ++k) {
        const int32_t row = screen_grid_row(s, k, g.ny);
        if (row < box.minRow || row > box.maxRow) continue;
        line.clear();
        for (int32_t j = 0; j < s.columnCount; ++j) {
            const int32_t column = screen_grid_column(s, j, g.nx);
            if (column >= box.minColumn && column <= box.maxColumn) line.push_back(screen_point(g, column, row));
        }
        if (line.size() >= 2) raster_polyline(dc, line);
    }
    for (int32_t j = 0; j < s.columnCount; ++j) {
        const int32_t column = screen_grid_column(s, j, g.nx);
        if (column < box.minColumn || column > box.maxColumn) continue;
        line.clear();
        for (int32_t k = 0; k < s.rowCount; ++k) {
            const int32_t row = screen_grid_row(s, k, g.ny);
            if (row >= box.minRow && row <= box.maxRow) line.push_back(screen_point(g, column, row));
        }
        if (line.size() >= 2) raster_polyline(dc, line);
    }
    auto bottom = [&](size_t c) { return RasterPoint{s.bottomX[c], s.bottomY[c]}; };
    const RasterPoint outline[5] = {bottom(0), bottom(2), bottom(3), bottom(1), bottom(0)};
    raster_polyline(dc, outline);
    const int32_t lc = g.nx - 1, lr = g.ny - 1;
    const bool minC = box.minColumn == 0, minR = box.minRow == 0, maxC = box.maxColumn == lc, maxR = box.maxRow == lr;
    const struct { bool shown; int32_t column, row; size_t corner; } edges[4] = {
        {minC && minR, 0, 0, 0}, {maxC && minR, lc, 0, 2}, {minC && maxR, 0, lr, 1}, {maxC && maxR, lc, lr, 3}};
    for (const auto& e : edges) {
        if (!e.shown) continue;
        const RasterPoint edge[2] = {screen_point(g, e.column, e.row), bottom(e.corner)};
        raster_polyline(dc, edge);
    }
    raster_select_pen(dc, ctx.resources.nullPen);
    raster_clear_clip(dc);
}

void draw_work_block(DrawContext& ctx)
{
    if (!begin_work_drawing(ctx)) return;
    RasterDC& dc = ctx.draw.back_buffer_dc;
    const WorkGrid& g = ctx.grid;
    const ScreenGrid& s = ctx.screen;
    const int32_t octant = ctx.view.azimuthOctant;
    const FacetShading shading = draw_facet_shading(ctx.view, ctx.define, g.pitch, ctx.cutState);
    const int32_t lc = g.nx - 1, lr = g.ny - 1;
    const RasterPoint t00 = screen_point(g, 0, 0), t10 = screen_point(g, lc, 0);
    const RasterPoint t01 = screen_point(g, 0, lr), t11 = screen_point(g, lc, lr);
    auto bottom = [&](size_t c) { return RasterPoint{s.bottomX[c], s.bottomY[c]}; };
    const RasterPoint b00 = bottom(0), b01 = bottom(1), b10 = bottom(2), b11 = bottom(3);

    int32_t top = shading.flatShade;
    if (g.paint[0] == PaintBits::mark) top += kGroupPainted;
    else if (shading.discolour && within(shading, g.heights[0])) top += kGroupDiscoloured;
    const RasterPoint topFace[5] = {t00, t10, t11, t01, t00};
    draw_polygon_with(ctx, top, topFace);

    if (!octant_in(octant, {3, 9})) {
        const bool rowZero = octant_in(octant, {0, 1, 2, 10, 11});
        const RasterPoint face[4] = {rowZero ? t00 : t01, rowZero ? t10 : t11, rowZero ? b10 : b11, rowZero ? b00 : b01};
        draw_polygon_with(ctx, wall_brush(shading, 0, rowZero ? -1.0f : 1.0f), face);
    }
    if (!octant_in(octant, {0, 6})) {
        const bool columnLast = octant_in(octant, {7, 8, 9, 10, 11});
        const RasterPoint face[4] = {columnLast ? t10 : t00, columnLast ? t11 : t01, columnLast ? b11 : b01,
                                     columnLast ? b10 : b00};
        draw_polygon_with(ctx, wall_brush(shading, columnLast ? 1.0f : -1.0f, 0), face);
    }
    raster_clear_clip(dc);
}

void draw_paint_view(DrawContext& ctx, RasterSurface& window, PaintServices& services)
{
    DrawState& draw = ctx.draw;
    if (!ctx.view.batchMode) {
        RasterDC wdc;
        raster_dc_init(wdc, window);
        wdc.background = ctx.resources.backgroundBrush.colour;
        const RasterRect& vr = draw.view_rect;
        const int32_t w = vr.right - vr.left, h = vr.bottom - vr.top;
        const bool held = ctx.grid.shape != 0;

        if (draw.panel_dirty[0] == 0 || draw.panel_dirty[1] == 1) {
            if (services.drawInfoPanel) services.drawInfoPanel(wdc);
        }
        draw.panel_dirty = {0, 0};

        if (ctx.runDrawing || draw.redraw_all) {
            RasterDC& bdc = draw.back_buffer_dc;
            raster_select_pen(bdc, ctx.resources.nullPen);
            draw.flat_shade = draw_facet_shading(ctx.view, ctx.define, ctx.grid.pitch, ctx.cutState).flatShade;
            draw.last_mesh_step = ctx.screen.meshStep;
            draw.last_mesh_mode = ctx.define.mesh_mode;
            if (!held) {
                raster_fill_rect(wdc, vr, ctx.resources.backgroundBrush);
            } else {
                if (ctx.grid.shape == 2 || ctx.grid.paintState == 2) draw_work_surface(ctx);
                else draw_work_block(ctx);
                if (ctx.define.difference_always && services.drawDifferenceOverlay && services.differenceDisplay)
                    services.differenceStatus = services.drawDifferenceOverlay(bdc, services.differenceDisplay);
                raster_blit(wdc, vr.left, vr.top, w, h, draw.back_buffer_bitmap, vr.left, vr.top);
            }
            draw.view_changed[0] = 0;
            draw.view_changed[1] = 0;
            draw.redraw_all = 0;
        } else if (!held) {
            raster_fill_rect(wdc, vr, ctx.resources.backgroundBrush);
        } else {
            raster_blit(wdc, vr.left, vr.top, w, h, draw.back_buffer_bitmap, vr.left, vr.top);
        }
        if (ctx.define.tool_display && held && services.drawTool) services.drawTool(wdc);
        if (services.drawAxisTriad) services.drawAxisTriad(wdc);
    }
    if (!draw.first_paint_done) {
        draw.first_paint_done = 1;
        if (ctx.define.sound_on && services.playFirstPaintSound) services.playFirstPaintSound();
    }
}
