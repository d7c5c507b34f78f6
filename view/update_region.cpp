// Partial redraw of the changed rectangle of the work.
#include "view/update_region.h"

#include <algorithm>

namespace {

// A margin far beyond any screen is as good as the screen itself.
constexpr double kMaxMargin = 1 << 20;

int32_t margin_of(double pixels)
{
    if (!(pixels >= 1)) return 1;  // also for NaN
    return pixels >= kMaxMargin ? int32_t(kMaxMargin) : int32_t(pixels);
}

bool empty(const DirtyRect& d) { return d.xmin > d.xmax || d.ymin > d.ymax; }

int32_t clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

} // namespace

int32_t draw_region_margin(double pitch, double scale) { return margin_of(pitch * scale); }

int32_t draw_region_copy_margin(double pitch, double scale)
{
    return std::max(margin_of(pitch * scale + 0.5), draw_region_margin(pitch, scale));
}

RasterRect draw_region_rect(const DirtyRect& d, int32_t margin, const RasterRect& view)
{
    if (empty(d)) return RasterRect{view.left, view.top, view.left, view.top};
    RasterRect r;
    r.left = clamp32(std::max<int64_t>(view.left, int64_t(d.xmin) - margin));
    r.top = clamp32(std::max<int64_t>(view.top, int64_t(d.ymin) - margin));
    r.right = clamp32(std::min<int64_t>(view.right, int64_t(d.xmax) + margin));
    r.bottom = clamp32(std::min<int64_t>(view.bottom, int64_t(d.ymax) + margin));
    return r;
}

DirtyRect draw_region_extent(const ScreenGrid& s, const WorkGrid& g, const DirtyRect& dirty)
{
    DirtyRect out;
    if (empty(dirty) || !screen_grid_usable(g)) return out;
    const WalkRange& w = s.visibleRange;
    const int32_t lastFacetColumn = s.columnCount - 2, lastFacetRow = s.rowCount - 2;
    if (s.meshStep < 1 || lastFacetColumn < 0 || lastFacetRow < 0 ||
        int64_t(lastFacetColumn) * s.meshStep + s.lastColumnWidth != g.nx - 1 ||
        int64_t(lastFacetRow) * s.meshStep + s.lastRowDepth != g.ny - 1)
        return out;
    out = dirty;
    const int32_t j0 = std::clamp(std::min(w.firstColumn, w.lastColumn), 0, lastFacetColumn);
    const int32_t j1 = std::clamp(std::max(w.firstColumn, w.lastColumn), 0, lastFacetColumn);
    const int32_t k0 = std::clamp(std::min(w.firstRow, w.lastRow), 0, lastFacetRow);
    const int32_t k1 = std::clamp(std::max(w.firstRow, w.lastRow), 0, lastFacetRow);
    const int16_t* screenX = g.screenXY.data();
    const int16_t* screenY = screenX + g.cellCount;
    const size_t nx = size_t(g.nx);
    auto in = [&](size_t at) {
        return screenX[at] >= dirty.xmin && screenX[at] <= dirty.xmax && screenY[at] >= dirty.ymin &&
               screenY[at] <= dirty.ymax;
    };
    for (int32_t k = k0; k <= k1; ++k) {
        const size_t row = size_t(screen_grid_row(s, k, g.ny)) * nx, next = size_t(screen_grid_row(s, k + 1, g.ny)) * nx;
        for (int32_t j = j0; j <= j1; ++j) {
            const size_t c0 = size_t(screen_grid_column(s, j, g.nx)), c1 = size_t(screen_grid_column(s, j + 1, g.nx));
            const size_t corners[4] = {row + c0, row + c1, next + c0, next + c1};
            if (!in(corners[0]) && !in(corners[1]) && !in(corners[2]) && !in(corners[3])) continue;
            for (const size_t at : corners) out.grow(screenX[at], screenY[at]);
        }
    }
    return out;
}

int draw_update_region(DrawContext& ctx, RasterDC& dc, const DirtyRect& dirty, int32_t accumulate, RasterDC& window,
                       ToolPictureBox* toolBox)
{
    if (ctx.view.batchMode || empty(dirty) || !dc.surface || !draw_work_drawable(ctx)) return 0;
    const WorkGrid& g = ctx.grid;
    ScreenGrid& s = ctx.screen;
    const RasterRect& view = ctx.draw.view_rect;
    const DirtyRect extent = draw_region_extent(s, g, dirty);
    const RasterRect r = draw_region_rect(extent, draw_region_margin(g.pitch, ctx.view.scale), view);

    // The walls take the changed cells' positions even when none of them is in the view.
    draw_renew_wall_tops(s, g);
    int drew = 0;
    if (r.left < r.right && r.top < r.bottom) {
        drew = 1;
        raster_set_clip(dc, r);
        raster_fill_rect(dc, r, ctx.resources.backgroundBrush);
        raster_select_pen(dc, ctx.resources.nullPen);

        const FacetShading shading = draw_facet_shading(ctx.view, ctx.define, g.pitch, ctx.cutState);
        FacetPainter painter{dc, ctx.resources, shading, g, ctx.view.azimuthOctant, s.points, s.pointCounts};
        s.points.clear();
        s.pointCounts.clear();
        const int16_t* screenX = g.screenXY.data();
        const int16_t* screenY = screenX + g.cellCount;
        const size_t nx = size_t(g.nx);
        auto facet = [&](int32_t j, int32_t k) {
            const int32_t ix = screen_grid_column(s, j, g.nx), iy = screen_grid_row(s, k, g.ny);
            const int32_t dx = screen_grid_facet_width(s, j), dy = screen_grid_facet_depth(s, k);
            const size_t a00 = size_t(iy) * nx + size_t(ix), a10 = a00 + size_t(dx);
            const size_t a01 = a00 + size_t(dy) * nx, a11 = a01 + size_t(dx);
            const RasterPoint p00{screenX[a00], screenY[a00]}, p10{screenX[a10], screenY[a10]};
            const RasterPoint p01{screenX[a01], screenY[a01]}, p11{screenX[a11], screenY[a11]};
            // A facet lies inside the box of its corners; one wholly beyond an edge of the
            // rectangle has no pixel in it.
            if (p00.x < r.left && p10.x < r.left && p01.x < r.left && p11.x < r.left) return;
            if (p00.x >= r.right && p10.x >= r.right && p01.x >= r.right && p11.x >= r.right) return;
            if (p00.y < r.top && p10.y < r.top && p01.y < r.top && p11.y < r.top) return;
            if (p00.y >= r.bottom && p10.y >= r.bottom && p01.y >= r.bottom && p11.y >= r.bottom) return;
            draw_work_region(painter, ix, ix + dx, dx, iy, iy + dy, dy, p00, p10, p01, p11);
        };
        const WalkRange& w = s.visibleRange;
        const int32_t cd = s.walk.columnDirection, rd = s.walk.rowDirection;
        const int32_t lastFacetColumn = s.columnCount - 2, lastFacetRow = s.rowCount - 2;
        auto inColumns = [&](int32_t j) { return j >= 0 && j <= lastFacetColumn; };
        auto inRows = [&](int32_t k) { return k >= 0 && k <= lastFacetRow; };
        if (inColumns(w.firstColumn) && inColumns(w.lastColumn) && inRows(w.firstRow) && inRows(w.lastRow)) {
            if (draw_walk_columns_outer(ctx.view.azimuthOctant)) {
                for (int32_t j = w.firstColumn; (w.lastColumn - j) * cd >= 0; j += cd)
                    for (int32_t k = w.firstRow; (w.lastRow - k) * rd >= 0; k += rd) facet(j, k);
            } else {
                for (int32_t k = w.firstRow; (w.lastRow - k) * rd >= 0; k += rd)
                    for (int32_t j = w.firstColumn; (w.lastColumn - j) * cd >= 0; j += cd) facet(j, k);
            }
        }
        draw_work_walls(painter, s);
        raster_clear_clip(dc);
    }

    if (dc.surface == window.surface || !window.surface) return drew;
    const int32_t clientHeight = window.surface->height;
    const DirtyRect& e = extent;
    if (!(e.xmax > view.left && e.xmin < view.right && e.ymax > 0 && e.ymin < clientHeight)) return drew;
    const int32_t m2 = draw_region_copy_margin(g.pitch, ctx.view.scale);
    if (accumulate && toolBox) {
        draw_tool_box_include(*toolBox, clamp32(int64_t(e.xmin) - m2), clamp32(int64_t(e.ymin) - m2),
                              clamp32(int64_t(e.xmax) + m2), clamp32(int64_t(e.ymax) + m2));
        return drew;
    }
    const RasterRect r2 = draw_region_rect(e, m2, view);
    if (r2.left < r2.right && r2.top < r2.bottom)
        raster_blit(window, r2.left, r2.top, r2.right - r2.left, r2.bottom - r2.top, *dc.surface, r2.left, r2.top);
    return drew;
}
