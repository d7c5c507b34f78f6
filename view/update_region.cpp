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

int draw_update_region(DrawContext& ctx, RasterDC& dc, const DirtyRect& dirty, int32_t accumulate, RasterDC& window,
                       ToolPictureBox* toolBox)
{
    if (ctx.view.batchMode || empty(dirty) || !dc.surface || !draw_work_drawable(ctx)) return 0;
    const WorkGrid& g = ctx.grid;
    ScreenGrid& s = ctx.screen;
    const RasterRect& view = ctx.draw.view_rect;
    const RasterRect r = draw_region_rect(dirty, draw_region_margin(g.pitch, ctx.view.scale), view);

    if (r.left < r.right && r.top < r.bottom) {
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
        draw_renew_wall_tops(s, g);
        draw_work_walls(painter, s);
        raster_clear_clip(dc);
    }

    if (dc.surface == window.surface || !window.surface) return 1;
    const int32_t clientHeight = window.surface->height;
    if (!(dirty.xmax > view.left && dirty.xmin < view.right && dirty.ymax > 0 && dirty.ymin < clientHeight)) return 1;
    const int32_t m2 = draw_region_copy_margin(g.pitch, ctx.view.scale);
    if (accumulate && toolBox) {
        draw_tool_box_include(*toolBox, clamp32(int64_t(dirty.xmin) - m2), clamp32(int64_t(dirty.ymin) - m2),
                              clamp32(int64_t(dirty.xmax) + m2), clamp32(int64_t(dirty.ymax) + m2));
        return 1;
    }
    const RasterRect r2 = draw_region_rect(dirty, m2, view);
    if (r2.left < r2.right && r2.top < r2.bottom)
        raster_blit(window, r2.left, r2.top, r2.right - r2.left, r2.bottom - r2.top, *dc.surface, r2.left, r2.top);
    return 1;
}
