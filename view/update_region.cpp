// Partial redraw of the changed rectangle of the work.
#include "view/update_region.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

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

namespace {

// Facets are looked at in square tiles of this many a side: the screen box of a tile's corner
// points lets the extent and the walk pass over the tiles that lie wholly apart from the
// rectangle, so that a redraw costs little more than the facets it draws.
constexpr int32_t kTile = 16;

// The facet columns j0..j1 and rows k0..k1 of the visible walk range, ascending, and the tiles
// over them (tile (tj, tk) at tk * across + tj) with their screen boxes.
struct RegionTiles {
    int32_t j0 = 0, j1 = -1, k0 = 0, k1 = -1;
    int32_t across = 0, down = 0;
    std::vector<DirtyRect>& box;
    size_t tile(int32_t j, int32_t k) const { return size_t((k - k0) / kTile) * size_t(across) + size_t((j - j0) / kTile); }
};

bool meets_inclusive(const DirtyRect& a, const DirtyRect& b)
{
    return a.xmax >= b.xmin && a.xmin <= b.xmax && a.ymax >= b.ymin && a.ymin <= b.ymax;
}

// The layout of the tiles over the visible walk range; false when the screen grid does not
// describe the grid, so that nothing can be drawn.
bool layout_tiles(const ScreenGrid& s, const WorkGrid& g, RegionTiles& t)
{
    if (!screen_grid_usable(g)) return false;
    const WalkRange& w = s.visibleRange;
    const int32_t lastFacetColumn = s.columnCount - 2, lastFacetRow = s.rowCount - 2;
    if (s.meshStep < 1 || lastFacetColumn < 0 || lastFacetRow < 0 ||
        int64_t(lastFacetColumn) * s.meshStep + s.lastColumnWidth != g.nx - 1 ||
        int64_t(lastFacetRow) * s.meshStep + s.lastRowDepth != g.ny - 1)
        return false;
    auto in = [](int32_t i, int32_t last) { return i >= 0 && i <= last; };
    if (!in(w.firstColumn, lastFacetColumn) || !in(w.lastColumn, lastFacetColumn) || !in(w.firstRow, lastFacetRow) ||
        !in(w.lastRow, lastFacetRow))
        return false;
    t.j0 = std::min(w.firstColumn, w.lastColumn);
    t.j1 = std::max(w.firstColumn, w.lastColumn);
    t.k0 = std::min(w.firstRow, w.lastRow);
    t.k1 = std::max(w.firstRow, w.lastRow);
    t.across = (t.j1 - t.j0) / kTile + 1;
    t.down = (t.k1 - t.k0) / kTile + 1;
    return true;
}

// Gathers the screen boxes of the tiles in tile rows tk0..tk1 and tile columns tj0..tj1 anew.
void fill_tiles(const ScreenGrid& s, const WorkGrid& g, RegionTiles& t, int32_t tj0, int32_t tj1, int32_t tk0,
                int32_t tk1)
{
    for (int32_t tk = tk0; tk <= tk1; ++tk)
        for (int32_t tj = tj0; tj <= tj1; ++tj) t.box[size_t(tk) * size_t(t.across) + size_t(tj)] = DirtyRect{};
    const int16_t* screenX = g.screenXY.data();
    const int16_t* screenY = screenX + g.cellCount;
    const size_t nx = size_t(g.nx);
    const int32_t step = s.meshStep, lastColumn = g.nx - 1;
    // Each row of points belongs to the facet rows above and below it, each run of points in it
    // to the tile columns on both sides of a tile border.
    const int32_t kFirst = t.k0 + tk0 * kTile, kLast = std::min(t.k0 + (tk1 + 1) * kTile, t.k1 + 1);
    for (int32_t k = kFirst; k <= kLast; ++k) {
        const size_t row = size_t(screen_grid_row(s, k, g.ny)) * nx;
        int32_t below = k <= t.k1 ? (k - t.k0) / kTile : -1;
        int32_t above = k > t.k0 ? (k - 1 - t.k0) / kTile : -1;
        if (below < tk0 || below > tk1) below = -1;
        if (above < tk0 || above > tk1) above = -1;
        for (int32_t tj = tj0; tj <= tj1; ++tj) {
            const int32_t ja = t.j0 + tj * kTile, jb = std::min(ja + kTile, t.j1 + 1);
            int32_t xmin = INT32_MAX, xmax = INT32_MIN, ymin = INT32_MAX, ymax = INT32_MIN;
            // The displayed columns j * step, and the grid's last column after them.
            const int32_t jInside = std::min(jb, lastColumn / step);
            const int16_t* rx = screenX + row;
            const int16_t* ry = screenY + row;
            for (int32_t j = ja; j <= jInside; ++j) {
                const int32_t x = rx[j * step], y = ry[j * step];
                xmin = std::min(xmin, x);
                xmax = std::max(xmax, x);
                ymin = std::min(ymin, y);
                ymax = std::max(ymax, y);
            }
            if (jb > jInside) {
                const int32_t x = rx[lastColumn], y = ry[lastColumn];
                xmin = std::min(xmin, x);
                xmax = std::max(xmax, x);
                ymin = std::min(ymin, y);
                ymax = std::max(ymax, y);
            }
            auto grow = [&](int32_t tk) {
                DirtyRect& b = t.box[size_t(tk) * size_t(t.across) + size_t(tj)];
                b.grow(xmin, ymin);
                b.grow(xmax, ymax);
            };
            if (below >= 0) grow(below);
            if (above >= 0 && above != below) grow(above);
        }
    }
}

// False when the screen grid does not describe the grid, so that nothing can be drawn.
bool build_tiles(const ScreenGrid& s, const WorkGrid& g, RegionTiles& t)
{
    if (!layout_tiles(s, g, t)) return false;
    t.box.assign(size_t(t.across) * size_t(t.down), DirtyRect{});
    fill_tiles(s, g, t, 0, t.across - 1, 0, t.down - 1);
    return true;
}

// The tiles of the screen grid's own record: kept while nothing but the cells in `changed`
// moved since they were gathered (only the tiles over those are gathered again), gathered
// afresh otherwise.
bool kept_tiles(ScreenGrid& s, const WorkGrid& g, RegionTiles& t, const CellBox* changed)
{
    if (!layout_tiles(s, g, t)) return false;
    const std::array<int64_t, 6> layout{t.j0, t.j1, t.k0, t.k1, int64_t(g.cellCount),
                                        int64_t(reinterpret_cast<intptr_t>(g.screenXY.data()))};
    const bool keep = changed && s.regionTilesProjection == s.projection && s.regionTilesLayout == layout &&
                      t.box.size() == size_t(t.across) * size_t(t.down);
    if (!keep) {
        t.box.assign(size_t(t.across) * size_t(t.down), DirtyRect{});
        fill_tiles(s, g, t, 0, t.across - 1, 0, t.down - 1);
    } else if (!changed->empty()) {
        // A changed grid point is a corner of the facets on both sides of it.
        const int32_t step = s.meshStep;
        const int32_t jA = std::max(t.j0, changed->colMin / step - 1), jB = std::min(t.j1, changed->colMax / step + 1);
        const int32_t kA = std::max(t.k0, changed->rowMin / step - 1), kB = std::min(t.k1, changed->rowMax / step + 1);
        if (jA <= jB && kA <= kB)
            fill_tiles(s, g, t, (jA - t.j0) / kTile, (jB - t.j0) / kTile, (kA - t.k0) / kTile, (kB - t.k0) / kTile);
    }
    s.regionTilesProjection = s.projection;
    s.regionTilesLayout = layout;
    return true;
}

DirtyRect extent_in_tiles(const ScreenGrid& s, const WorkGrid& g, const RegionTiles& t, const DirtyRect& dirty)
{
    DirtyRect out = dirty;
    const int16_t* screenX = g.screenXY.data();
    const int16_t* screenY = screenX + g.cellCount;
    const size_t nx = size_t(g.nx);
    auto in = [&](size_t at) {
        return screenX[at] >= dirty.xmin && screenX[at] <= dirty.xmax && screenY[at] >= dirty.ymin &&
               screenY[at] <= dirty.ymax;
    };
    for (int32_t tk = 0; tk < t.down; ++tk)
        for (int32_t tj = 0; tj < t.across; ++tj) {
            if (!meets_inclusive(t.box[size_t(tk) * size_t(t.across) + size_t(tj)], dirty)) continue;
            const int32_t kEnd = std::min(t.k0 + (tk + 1) * kTile - 1, t.k1);
            const int32_t jEnd = std::min(t.j0 + (tj + 1) * kTile - 1, t.j1);
            for (int32_t k = t.k0 + tk * kTile; k <= kEnd; ++k) {
                const size_t row = size_t(screen_grid_row(s, k, g.ny)) * nx;
                const size_t next = size_t(screen_grid_row(s, k + 1, g.ny)) * nx;
                for (int32_t j = t.j0 + tj * kTile; j <= jEnd; ++j) {
                    const size_t c0 = size_t(screen_grid_column(s, j, g.nx));
                    const size_t c1 = size_t(screen_grid_column(s, j + 1, g.nx));
                    const size_t corners[4] = {row + c0, row + c1, next + c0, next + c1};
                    if (!in(corners[0]) && !in(corners[1]) && !in(corners[2]) && !in(corners[3])) continue;
                    for (const size_t at : corners) out.grow(screenX[at], screenY[at]);
                }
            }
        }
    // A wall strip whose top point changed changes down to the bottom: along its edges the
    // pixels that lie exactly on them go to one strip or the other by the strip's shape.
    for (const std::vector<RasterPoint>* wall : {&s.frontRowWall, &s.frontColumnWall}) {
        const std::vector<RasterPoint>& o = *wall;
        const size_t n = o.size() / 2;
        for (size_t j = 0; j < n; ++j) {
            const RasterPoint p = o[j];
            if (p.x < dirty.xmin || p.x > dirty.xmax || p.y < dirty.ymin || p.y > dirty.ymax) continue;
            for (size_t i = j > 0 ? j - 1 : 0; i <= j + 1 && i < n; ++i) {
                out.grow(o[i].x, o[i].y);
                out.grow(o[2 * n - 1 - i].x, o[2 * n - 1 - i].y);
            }
        }
    }
    return out;
}

} // namespace

DirtyRect draw_region_extent(const ScreenGrid& s, const WorkGrid& g, const DirtyRect& dirty)
{
    std::vector<DirtyRect> boxes;
    RegionTiles t{.box = boxes};
    if (empty(dirty) || !build_tiles(s, g, t)) return DirtyRect{};
    return extent_in_tiles(s, g, t, dirty);
}

int draw_update_region(DrawContext& ctx, RasterDC& dc, const DirtyRect& dirty, int32_t accumulate, RasterDC& window,
                       ToolPictureBox* toolBox, const CellBox* changed, RasterRect* copied)
{
    if (copied) *copied = RasterRect{};
    if (ctx.view.batchMode || empty(dirty) || !dc.surface || ctx.grid.shape == 0 || !draw_work_drawable(ctx))
        return 0;
    const WorkGrid& g = ctx.grid;
    ScreenGrid& s = ctx.screen;
    const RasterRect& view = ctx.draw.view_rect;
    RegionTiles tiles{.box = s.regionTiles};
    if (!kept_tiles(s, g, tiles, changed)) return 0;
    // The walls take the changed cells' positions, even when none of them is in the view.
    draw_renew_wall_tops(s, g);
    const DirtyRect extent = extent_in_tiles(s, g, tiles, dirty);
    const RasterRect r = draw_region_rect(extent, draw_region_margin(g.pitch, ctx.view.scale), view);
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
        // The tiles whose screen box meets the rectangle, and the rows and columns of tiles that
        // hold one; the walk jumps over the others.
        std::vector<uint8_t>& hit = s.regionTileHits;
        hit.assign(tiles.box.size() + size_t(tiles.across) + size_t(tiles.down), 0);
        uint8_t* tileColumnHit = hit.data() + tiles.box.size();
        uint8_t* tileRowHit = tileColumnHit + tiles.across;
        for (int32_t tk = 0; tk < tiles.down; ++tk)
            for (int32_t tj = 0; tj < tiles.across; ++tj) {
                const DirtyRect& b = tiles.box[size_t(tk) * size_t(tiles.across) + size_t(tj)];
                if (b.xmax >= r.left && b.xmin < r.right && b.ymax >= r.top && b.ymin < r.bottom) {
                    hit[size_t(tk) * size_t(tiles.across) + size_t(tj)] = 1;
                    tileColumnHit[tj] = tileRowHit[tk] = 1;
                }
            }
        // The last index of the tile of index i in walk direction d, so that the next step
        // leaves the tile.
        auto tile_end = [](int32_t i, int32_t first, int32_t d) {
            const int32_t start = first + (i - first) / kTile * kTile;
            return d > 0 ? start + kTile - 1 : start;
        };
        const WalkRange& w = s.visibleRange;
        const int32_t cd = s.walk.columnDirection, rd = s.walk.rowDirection;
        if (draw_walk_columns_outer(ctx.view.azimuthOctant)) {
            for (int32_t j = w.firstColumn; (w.lastColumn - j) * cd >= 0; j += cd) {
                if (!tileColumnHit[(j - tiles.j0) / kTile]) {
                    j = tile_end(j, tiles.j0, cd);
                    continue;
                }
                for (int32_t k = w.firstRow; (w.lastRow - k) * rd >= 0; k += rd) {
                    if (!hit[tiles.tile(j, k)]) k = tile_end(k, tiles.k0, rd);
                    else facet(j, k);
                }
            }
        } else {
            for (int32_t k = w.firstRow; (w.lastRow - k) * rd >= 0; k += rd) {
                if (!tileRowHit[(k - tiles.k0) / kTile]) {
                    k = tile_end(k, tiles.k0, rd);
                    continue;
                }
                for (int32_t j = w.firstColumn; (w.lastColumn - j) * cd >= 0; j += cd) {
                    if (!hit[tiles.tile(j, k)]) j = tile_end(j, tiles.j0, cd);
                    else facet(j, k);
                }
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
    if (r2.left < r2.right && r2.top < r2.bottom) {
        raster_blit(window, r2.left, r2.top, r2.right - r2.left, r2.bottom - r2.top, *dc.surface, r2.left, r2.top);
        if (copied) *copied = r2;
    }
    return drew;
}
