// Screen grid: mesh step, walk order, whole-grid projection and the visible part of the grid.
#include "view/screen_grid.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

constexpr int32_t kNoMinimum = 3000000;

enum class ProjectionKind { Plan, Side, Parallel, Perspective };

// The camera of one whole-grid projection in single precision.
struct GridProjection {
    ProjectionKind kind = ProjectionKind::Parallel;
    float cosA = 1, sinA = 0, cosNegB = 1, sinNegB = 0;
    float scale = 1, ox = 0, oy = 0;
    float eye = 0, scaleEye = 0, nearest = 0;
    float centreZ = 0;
    float bottomDz = 0;  // display bottom Z less the centre's z
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

GridProjection grid_projection(const ViewState& v, const WorkGrid& g, const RasterRect& view)
{
    GridProjection p;
    const double a = v.azimuth;
    if (v.tilt == 0) p.kind = ProjectionKind::Plan;
    else if (v.tilt == 90) p.kind = ProjectionKind::Side;
    else if (!v.perspective || !(v.eyeDistance > 0) || a == 0 || a == 90 || a == 180 || a == 270)
        p.kind = ProjectionKind::Parallel;
    else p.kind = ProjectionKind::Perspective;
    p.cosA = float(v.cosA);
    p.sinA = float(v.sinA);
    p.cosNegB = float(v.cosNegB);
    p.sinNegB = float(v.sinNegB);
    p.scale = float(v.scale);
    p.ox = float(v.screenOrigin[0]);
    p.oy = float(v.screenOrigin[1]);
    p.eye = float(v.eyeDistance);
    p.scaleEye = float(v.scale * v.eyeDistance);
    p.nearest = float(v.eyeDistance * kViewNearestDepth);
    p.centreZ = float(v.centre[2]);
    p.bottomDz = float(g.baseZ - v.centre[2]);
    p.left = view.left;
    p.top = view.top;
    p.right = view.right;
    p.bottom = view.bottom;
    return p;
}

// Truncation toward zero into the 16-bit range, the ends kept; NaN gives the lower end.
inline int16_t saturate16(float v)
{
    v = v > -32768.0f ? v : -32768.0f;
    v = v < 32767.0f ? v : 32767.0f;
    return int16_t(int32_t(v));
}

// Bit 0 left of the view, 1 right of it, 2 below it, 3 above it even at the display bottom Z.
// 0 is a visible point: left < sx < right, sy < bottom and the bottom's sy > top.
inline uint8_t outcode(const GridProjection& p, int32_t sx, int32_t sy, int32_t syBottom)
{
    return uint8_t(int(sx <= p.left) | int(sx >= p.right) << 1 | int(sy >= p.bottom) << 2 | int(syBottom <= p.top) << 3);
}

// Projects n points of one row (or single points of a column): u = uc - dys and F = fc + dyc are
// the rotated differences from the centre, z the heights. Made for wider vectors too where the
// processor has them; each lane computes the same single-precision operations, so the results
// do not depend on the processor.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void project_points(const GridProjection& p, int32_t n, const float* __restrict uc, const float* __restrict fc,
                    float dys, float dyc, const float* __restrict z, int16_t* __restrict sx, int16_t* __restrict sy,
                    uint8_t* __restrict code)
{
    const float s = p.scale, ox = p.ox, oy = p.oy, cz = p.centreZ;
    const float cb = p.cosNegB, sb = p.sinNegB;
    switch (p.kind) {
    case ProjectionKind::Plan:
        for (int32_t i = 0; i < n; ++i) {
            const float u = uc[i] - dys, f = fc[i] + dyc;
            const int16_t x = saturate16(u * s + ox), y = saturate16(-f * s + oy);
            sx[i] = x;
            sy[i] = y;
            code[i] = outcode(p, x, y, y);
        }
        break;
    case ProjectionKind::Side: {
        const int16_t yb = saturate16(-p.bottomDz * s + oy);
        for (int32_t i = 0; i < n; ++i) {
            const float u = uc[i] - dys, dz = z[i] - cz;
            const int16_t x = saturate16(u * s + ox), y = saturate16(-dz * s + oy);
            sx[i] = x;
            sy[i] = y;
            code[i] = outcode(p, x, y, yb);
        }
        break;
    }
    case ProjectionKind::Parallel: {
        const float db = sb * p.bottomDz;
        for (int32_t i = 0; i < n; ++i) {
            const float u = uc[i] - dys, f = fc[i] + dyc, dz = z[i] - cz;
            const float fv = f * cb;
            const float v = fv - sb * dz, vb = fv - db;
            const int16_t x = saturate16(u * s + ox), y = saturate16(-v * s + oy);
            sx[i] = x;
            sy[i] = y;
            code[i] = outcode(p, x, y, saturate16(-vb * s + oy));
        }
        break;
    }
    case ProjectionKind::Perspective: {
        const float e = p.eye, se = p.scaleEye, nearest = p.nearest;
        const float db = sb * p.bottomDz, wb0 = p.bottomDz * cb;
        for (int32_t i = 0; i < n; ++i) {
            const float u = uc[i] - dys, f = fc[i] + dyc, dz = z[i] - cz;
            const float fv = f * cb, fw = f * sb;
            const float v = fv - sb * dz, w = fw + dz * cb;
            float depth = e - w;
            depth = depth > nearest ? depth : nearest;
            const float k = se / depth;
            const float vb = fv - db, wb = fw + wb0;
            float depthB = e - wb;
            depthB = depthB > nearest ? depthB : nearest;
            const float kb = se / depthB;
            const int16_t x = saturate16(u * k + ox), y = saturate16(-v * k + oy);
            sx[i] = x;
            sy[i] = y;
            code[i] = outcode(p, x, y, saturate16(-vb * kb + oy));
        }
        break;
    }
    }
}

// Displayed column index of a grid column that is a displayed column.
int32_t column_index(const ScreenGrid& s, int32_t column, int32_t nx)
{
    if (column >= nx - 1) return s.columnCount - 1;
    return std::clamp(column / s.meshStep, 0, s.columnCount - 1);
}
int32_t row_index(const ScreenGrid& s, int32_t row, int32_t ny)
{
    if (row >= ny - 1) return s.rowCount - 1;
    return std::clamp(row / s.meshStep, 0, s.rowCount - 1);
}

// Whether the displayed counts describe an nx x ny grid, so that every index they give lies in it.
bool counts_match(const ScreenGrid& s, int32_t nx, int32_t ny)
{
    auto fits = [&](int32_t count, int32_t last, int32_t points) {
        if (count < 1 || last < 1 || last > s.meshStep) return false;
        if (count == 1) return points == 1;
        return int64_t(count - 2) * s.meshStep + last == int64_t(points) - 1;
    };
    return s.meshStep >= 1 && fits(s.columnCount, s.lastColumnWidth, nx) && fits(s.rowCount, s.lastRowDepth, ny);
}

template <class T>
void grow(std::vector<T>& v, size_t n)
{
    if (v.size() < n) v.resize(n);
}

// Grids with at least this many displayed points are projected in bands on several threads.
constexpr int64_t kThreadedPoints = int64_t(1) << 20;
constexpr int32_t kMaxProjectionThreads = 8;

// What every band of one projection shares: the displayed columns pj0..pj1 and rows from pk0
// are projected; visibility is judged on columns ej0..ej1 and rows ek0..ek1.
struct GridPass {
    const ScreenGrid& s;
    const WorkGrid& g;
    const GridProjection& p;
    const ViewState& view;
    int16_t* screenX;
    int16_t* screenY;
    int32_t pj0, pj1, pk0, ej0, ej1, ek0, ek1;
};

// Projects displayed row k into the screen array (or, with store false, only into the band's
// scratch) and its visibility codes into `code`.
void project_row(const GridPass& a, int32_t k, ScreenGridBand& b, uint8_t* code, bool store)
{
    const ScreenGrid& s = a.s;
    const WorkGrid& g = a.g;
    const int32_t r = screen_grid_row(s, k, g.ny);
    const float dy = float(double(r) * g.pitch - a.view.centre[1]);
    const float dys = dy * a.p.sinA, dyc = dy * a.p.cosA;
    const size_t rowStart = size_t(r) * size_t(g.nx), width = size_t(a.pj1 - a.pj0 + 1);
    const float* uc = s.scratchColumnU.data() + a.pj0;
    const float* fc = s.scratchColumnF.data() + a.pj0;
    if (s.meshStep == 1 && store) {
        const size_t at = rowStart + size_t(a.pj0);
        project_points(a.p, int32_t(width), uc, fc, dys, dyc, g.heights + at, a.screenX + at, a.screenY + at, code);
        return;
    }
    grow(b.z, width);
    grow(b.x, width);
    grow(b.y, width);
    for (size_t i = 0; i < width; ++i) b.z[i] = g.heights[rowStart + size_t(screen_grid_column(s, a.pj0 + int32_t(i), g.nx))];
    project_points(a.p, int32_t(width), uc, fc, dys, dyc, b.z.data(), b.x.data(), b.y.data(), code);
    if (!store) return;
    for (size_t i = 0; i < width; ++i) {
        const size_t at = rowStart + size_t(screen_grid_column(s, a.pj0 + int32_t(i), g.nx));
        a.screenX[at] = b.x[i];
        a.screenY[at] = b.y[i];
    }
}

// Projects the displayed rows k0..k1 and finds the part of the visible box they hold: the
// visible points, and the corners of every facet that does not lie wholly beyond one edge of
// the view (a facet larger than the view has no corner in it and must still be drawn).
void project_band(const GridPass& a, int32_t k0, int32_t k1, ScreenGridBand& b)
{
    const ScreenGrid& s = a.s;
    const int32_t nx = a.g.nx, ny = a.g.ny;
    const size_t width = size_t(a.pj1 - a.pj0 + 1);
    grow(b.codes, width);
    grow(b.previousCodes, width);
    b.minColumn = b.minRow = kNoMinimum;
    b.maxColumn = b.maxRow = 0;
    auto widen_column = [&](int32_t i) {
        const int32_t c = screen_grid_column(s, a.pj0 + i, nx);
        b.minColumn = std::min(b.minColumn, c);
        b.maxColumn = std::max(b.maxColumn, c);
    };
    auto widen_row = [&](int32_t k) {
        const int32_t r = screen_grid_row(s, k, ny);
        b.minRow = std::min(b.minRow, r);
        b.maxRow = std::max(b.maxRow, r);
    };
    const int32_t e0 = a.ej0 - a.pj0, e1 = a.ej1 - a.pj0;  // the judged columns within the projected ones
    // The row before the band, for the facets between it and the band's first row.
    bool havePrevious = false;
    if (k0 > a.ek0 && k0 - 1 <= a.ek1 && k0 - 1 >= a.pk0) {
        project_row(a, k0 - 1, b, b.previousCodes.data(), false);
        havePrevious = true;
    }
    for (int32_t k = k0; k <= k1; ++k) {
        uint8_t* code = b.codes.data();
        project_row(a, k, b, code, true);
        if (k < a.ek0 || k > a.ek1) {
            havePrevious = false;
            continue;
        }
        int32_t first = e0, last = e1;
        while (first <= e1 && code[first] != 0) ++first;
        if (first <= e1) {
            while (code[last] != 0) --last;
            widen_column(first);
            widen_column(last);
            widen_row(k);
        }
        if (havePrevious && e1 > e0) {
            const uint8_t* above = b.previousCodes.data();
            auto open = [&](int32_t i) { return (code[i] & code[i + 1] & above[i] & above[i + 1]) == 0; };
            first = e0;
            while (first < e1 && !open(first)) ++first;
            if (first < e1) {
                last = e1 - 1;
                while (!open(last)) --last;
                widen_column(first);
                widen_column(last + 1);
                widen_row(k - 1);
                widen_row(k);
            }
        }
        std::swap(b.codes, b.previousCodes);
        havePrevious = true;
    }
}

} // namespace

bool screen_grid_usable(const WorkGrid& grid)
{
    if (grid.nx < 1 || grid.ny < 1 || !grid.heights || !grid.paint) return false;
    const uint64_t n = uint64_t(grid.nx) * uint64_t(grid.ny);
    return n == grid.cellCount && grid.screenXY.count() >= 2 * n && grid.heightsA.count() >= n;
}

ViewWork draw_view_work(const WorkGrid& grid)
{
    ViewWork w;
    w.held = grid.shape != 0 ? 1 : 0;
    w.nx = grid.nx;
    w.ny = grid.ny;
    w.pitch = grid.pitch;
    w.originX = grid.originX;
    w.originY = grid.originY;
    w.xMax = grid.maxX;
    w.yMax = grid.maxY;
    w.bottomZ = grid.bottomZ;
    w.topZ = grid.topZ;
    w.displayBottomZ = grid.baseZ;
    w.top = grid.heights;
    return w;
}

int draw_set_decimation(ScreenGrid& screen, const ViewState& view, const WorkGrid& grid, const DefineSettings& define,
                        int enable)
{
    ++screen.projection;
    int32_t step = 1;
    if (enable && define.optimize_drawing != 0) {
        const double dots = define.optimize_drawing == 2 ? std::max(1.0, double(define.optimize_dots)) : 1.0;
        const double q = dots / (grid.pitch * view.scale * 1.1111111111111112) + 0.5;
        // A pitch or scale of 0 gives an endless step, which the grid size cuts below.
        if (q >= 1073741824.0) step = 1073741824;
        else if (q >= 1) step = int32_t(q);
    }
    step = std::min({step, grid.nx - 1, grid.ny - 1});
    // A grid one point wide has no facet; the step stays 1 so that nothing divides by 0.
    screen.meshStep = std::max(step, 1);
    auto counts = [&](int32_t points, int32_t& count, int32_t& last) {
        const int32_t cells = std::max(points - 1, 0);
        const int32_t q = cells / screen.meshStep, r = cells - q * screen.meshStep;
        if (r == 0) {
            last = screen.meshStep;
            count = q + 1;
        } else {
            last = r;
            count = q + 2;
        }
    };
    counts(grid.nx, screen.columnCount, screen.lastColumnWidth);
    counts(grid.ny, screen.rowCount, screen.lastRowDepth);
    draw_view_walk_order(screen, view, grid);
    return 1;
}

void draw_view_walk_order(ScreenGrid& screen, const ViewState& view, const WorkGrid& grid)
{
    ++screen.projection;
    if (view.batchMode) return;
    WalkOrder& w = screen.walk;
    const double a = view.azimuth;
    const int32_t s = screen.meshStep;
    const int32_t lastColumnFacet = screen.columnCount - 2, lastRowFacet = screen.rowCount - 2;
    if (a > 180) {
        w.firstColumn = 0, w.lastColumn = grid.nx - 1;
        w.firstColumnIndex = 0, w.lastColumnIndex = lastColumnFacet;
        w.columnDirection = 1, w.columnStep = s;
    } else {
        w.firstColumn = grid.nx - 1, w.lastColumn = 0;
        w.firstColumnIndex = lastColumnFacet, w.lastColumnIndex = 0;
        w.columnDirection = -1, w.columnStep = -s;
    }
    if (a < 90 || a > 270) {
        w.firstRow = grid.ny - 1, w.lastRow = 0;
        w.firstRowIndex = lastRowFacet, w.lastRowIndex = 0;
        w.rowDirection = -1, w.rowStep = -s;
    } else {
        w.firstRow = 0, w.lastRow = grid.ny - 1;
        w.firstRowIndex = 0, w.lastRowIndex = lastRowFacet;
        w.rowDirection = 1, w.rowStep = s;
    }
}

void draw_project_grid(ScreenGrid& s, WorkGrid& g, const ViewState& view, DrawState& draw)
{
    ++s.projection;
    if (view.batchMode) return;
    const bool partial = g.shape == 2 && draw.view_changed[2] != 0;
    draw.view_changed[2] = 0;
    const VisibleBox previous = s.visibleBox;
    s.visibleBox = VisibleBox{};
    s.frontRowWall.clear();
    s.frontColumnWall.clear();
    if (!screen_grid_usable(g) || !counts_match(s, g.nx, g.ny)) {
        s.visibleRange = WalkRange{};
        return;
    }

    const int32_t nx = g.nx, ny = g.ny, cols = s.columnCount, rows = s.rowCount;
    const size_t n = g.cellCount;
    int16_t* screenX = g.screenXY.data();
    int16_t* screenY = screenX + n;
    const GridProjection p = grid_projection(view, g, draw.view_rect);

    // Displayed columns and rows projected, and the part of them whose visibility is judged. In
    // the partial mode the previous box is widened by two displayed points for the projection
    // and by one for the judging, so that the facets of the walk range, which reaches one facet
    // beyond the box, never use positions of an older view.
    int32_t pj0 = 0, pj1 = cols - 1, pk0 = 0, pk1 = rows - 1;
    int32_t ej0 = pj0, ej1 = pj1, ek0 = pk0, ek1 = pk1;
    if (partial) {
        const int32_t j0 = column_index(s, previous.minColumn, nx), j1 = column_index(s, previous.maxColumn, nx);
        const int32_t k0 = row_index(s, previous.minRow, ny), k1 = row_index(s, previous.maxRow, ny);
        pj0 = std::max(j0 - 2, 0), pj1 = std::min(j1 + 2, cols - 1);
        pk0 = std::max(k0 - 2, 0), pk1 = std::min(k1 + 2, rows - 1);
        ej0 = std::max(j0 - 1, 0), ej1 = std::min(j1 + 1, cols - 1);
        ek0 = std::max(k0 - 1, 0), ek1 = std::min(k1 + 1, rows - 1);
    }

    // Per displayed column the rotated difference in X from the centre, in single precision.
    grow(s.scratchColumnU, size_t(cols));
    grow(s.scratchColumnF, size_t(cols));
    for (int32_t j = 0; j < cols; ++j) {
        const float dx = float(double(screen_grid_column(s, j, nx)) * g.pitch - view.centre[0]);
        s.scratchColumnU[size_t(j)] = dx * p.cosA;
        s.scratchColumnF[size_t(j)] = dx * p.sinA;
    }
    const GridPass pass{s, g, p, view, screenX, screenY, pj0, pj1, pk0, ej0, ej1, ek0, ek1};

    // Bands of rows, each on its own thread for a large grid; every band writes only its own
    // rows, so the result is the same for any number of bands.
    const int64_t points = int64_t(pj1 - pj0 + 1) * int64_t(pk1 - pk0 + 1);
    int32_t bands = s.projectionThreads;
    if (bands <= 0) {
        const int32_t machine = int32_t(std::max(1u, std::thread::hardware_concurrency()));
        bands = points >= kThreadedPoints ? std::min(machine, kMaxProjectionThreads) : 1;
    }
    bands = std::clamp(bands, 1, std::min(pk1 - pk0 + 1, kMaxProjectionThreads));
    if (s.bands.size() < size_t(bands)) s.bands.resize(size_t(bands));
    std::vector<std::thread> workers;
    const int32_t total = pk1 - pk0 + 1;
    for (int32_t b = 1; b < bands; ++b) {
        const int32_t k0 = pk0 + int32_t(int64_t(total) * b / bands), k1 = pk0 + int32_t(int64_t(total) * (b + 1) / bands) - 1;
        ScreenGridBand& band = s.bands[size_t(b)];
        try {
            workers.emplace_back([&pass, k0, k1, &band] { project_band(pass, k0, k1, band); });
        } catch (...) {
            project_band(pass, k0, k1, band);  // no thread to be had: this one does the band
        }
    }
    project_band(pass, pk0, pk0 + int32_t(int64_t(total) / bands) - 1, s.bands[0]);
    for (std::thread& w : workers) w.join();

    int32_t minColumn = kNoMinimum, maxColumn = 0, minRow = kNoMinimum, maxRow = 0;
    for (int32_t b = 0; b < bands; ++b) {
        const ScreenGridBand& band = s.bands[size_t(b)];
        minColumn = std::min(minColumn, band.minColumn);
        maxColumn = std::max(maxColumn, band.maxColumn);
        minRow = std::min(minRow, band.minRow);
        maxRow = std::max(maxRow, band.maxRow);
    }
    s.visibleBox.maxColumn = maxColumn;
    s.visibleBox.maxRow = maxRow;
    s.visibleBox.minColumn = minColumn == kNoMinimum ? 0 : minColumn;
    s.visibleBox.minRow = minRow == kNoMinimum ? 0 : minRow;
    draw_visible_range(s, view, g);

    // The front row and column feed the wall outlines; in the partial mode they may lie outside
    // the renewed points, so they are projected here.
    const int32_t frontRow = s.walk.lastRow, frontColumn = s.walk.lastColumn;
    if (partial) {
        for (int32_t j = 0; j < cols; ++j) {
            const int32_t k = row_index(s, frontRow, ny);
            if (j >= pj0 && j <= pj1 && k >= pk0 && k <= pk1) continue;
            const float dy = float(double(frontRow) * g.pitch - view.centre[1]);
            const size_t at = size_t(frontRow) * size_t(nx) + size_t(screen_grid_column(s, j, nx));
            uint8_t unused;
            project_points(p, 1, &s.scratchColumnU[size_t(j)], &s.scratchColumnF[size_t(j)], dy * p.sinA,
                           dy * p.cosA, g.heights + at, screenX + at, screenY + at, &unused);
        }
        const int32_t j = column_index(s, frontColumn, nx);
        for (int32_t k = 0; k < rows; ++k) {
            if (j >= pj0 && j <= pj1 && k >= pk0 && k <= pk1) continue;
            const int32_t r = screen_grid_row(s, k, ny);
            const float dy = float(double(r) * g.pitch - view.centre[1]);
            const size_t at = size_t(r) * size_t(nx) + size_t(frontColumn);
            uint8_t unused;
            project_points(p, 1, &s.scratchColumnU[size_t(j)], &s.scratchColumnF[size_t(j)], dy * p.sinA,
                           dy * p.cosA, g.heights + at, screenX + at, screenY + at, &unused);
        }
    }

    // The bottom under the front row and column and the four bottom corners, projected by the
    // same arithmetic as the heights: where the work is cut down to its bottom, the top and the
    // bottom of a wall meet exactly, and the walls close on the surface without a sliver.
    const float bottomZ = float(g.baseZ);
    auto project_bottom = [&](int32_t j, int32_t row, int16_t& x, int16_t& y) {
        const float dy = float(double(row) * g.pitch - view.centre[1]);
        uint8_t unused;
        project_points(p, 1, &s.scratchColumnU[size_t(j)], &s.scratchColumnF[size_t(j)], dy * p.sinA, dy * p.cosA,
                       &bottomZ, &x, &y, &unused);
    };
    const int32_t cornerColumn[4] = {0, 0, cols - 1, cols - 1}, cornerRow[4] = {0, ny - 1, 0, ny - 1};
    for (size_t c = 0; c < 4; ++c) project_bottom(cornerColumn[c], cornerRow[c], s.bottomX[c], s.bottomY[c]);

    // Each wall: the top profile from the same screen positions as the facets, then the bottom
    // under it back to the start.
    s.frontRowWall.reserve(2 * size_t(cols));
    for (int32_t j = 0; j < cols; ++j) {
        const size_t at = size_t(frontRow) * size_t(nx) + size_t(screen_grid_column(s, j, nx));
        s.frontRowWall.push_back(RasterPoint{screenX[at], screenY[at]});
    }
    for (int32_t j = cols - 1; j >= 0; --j) {
        int16_t x, y;
        project_bottom(j, frontRow, x, y);
        s.frontRowWall.push_back(RasterPoint{x, y});
    }
    const int32_t frontColumnIndex = column_index(s, frontColumn, nx);
    s.frontColumnWall.reserve(2 * size_t(rows));
    for (int32_t k = 0; k < rows; ++k) {
        const size_t at = size_t(screen_grid_row(s, k, ny)) * size_t(nx) + size_t(frontColumn);
        s.frontColumnWall.push_back(RasterPoint{screenX[at], screenY[at]});
    }
    for (int32_t k = rows - 1; k >= 0; --k) {
        int16_t x, y;
        project_bottom(frontColumnIndex, screen_grid_row(s, k, ny), x, y);
        s.frontColumnWall.push_back(RasterPoint{x, y});
    }
}

void draw_visible_range(ScreenGrid& s, const ViewState& view, const WorkGrid& grid)
{
    ++s.projection;
    if (view.batchMode) return;
    const VisibleBox& b = s.visibleBox;
    const int32_t step = std::max(s.meshStep, 1);
    auto range = [&](int32_t minIndex, int32_t maxIndex, int32_t points, int32_t count, int32_t direction,
                     int32_t& first, int32_t& last) {
        const int32_t lo = minIndex > 0 ? (minIndex - step) / step : 0;
        const int32_t hi = maxIndex >= points - 1 ? count - 2 : std::min(maxIndex / step, count - 2);
        if (direction > 0) {
            first = lo;
            last = hi;
        } else {
            first = hi;
            last = lo;
        }
    };
    range(b.minColumn, b.maxColumn, grid.nx, s.columnCount, s.walk.columnDirection, s.visibleRange.firstColumn,
          s.visibleRange.lastColumn);
    range(b.minRow, b.maxRow, grid.ny, s.rowCount, s.walk.rowDirection, s.visibleRange.firstRow,
          s.visibleRange.lastRow);
}

void draw_renew_wall_tops(ScreenGrid& s, const WorkGrid& g)
{
    if (!screen_grid_usable(g) || !counts_match(s, g.nx, g.ny)) return;
    const size_t cols = size_t(s.columnCount), rows = size_t(s.rowCount), nx = size_t(g.nx);
    const int32_t frontRow = s.walk.lastRow, frontColumn = s.walk.lastColumn;
    if (frontRow < 0 || frontRow >= g.ny || frontColumn < 0 || frontColumn >= g.nx) return;
    const int16_t* screenX = g.screenXY.data();
    const int16_t* screenY = screenX + g.cellCount;
    if (s.frontRowWall.size() == 2 * cols)
        for (size_t j = 0; j < cols; ++j) {
            const size_t at = size_t(frontRow) * nx + size_t(screen_grid_column(s, int32_t(j), g.nx));
            s.frontRowWall[j] = RasterPoint{screenX[at], screenY[at]};
        }
    if (s.frontColumnWall.size() == 2 * rows)
        for (size_t k = 0; k < rows; ++k) {
            const size_t at = size_t(screen_grid_row(s, int32_t(k), g.ny)) * nx + size_t(frontColumn);
            s.frontColumnWall[k] = RasterPoint{screenX[at], screenY[at]};
        }
}

void draw_project_grid_point(const ViewState& view, const WorkGrid& g, const DrawState& draw, int32_t column, int32_t row,
                             int16_t& screenX, int16_t& screenY)
{
    if (view.batchMode || column < 0 || row < 0 || column >= g.nx || row >= g.ny || !g.heights) return;
    const GridProjection p = grid_projection(view, g, draw.view_rect);
    const float dx = float(double(column) * g.pitch - view.centre[0]);
    const float u = dx * p.cosA, f = dx * p.sinA;
    const float dy = float(double(row) * g.pitch - view.centre[1]);
    const float z = g.heights[size_t(row) * size_t(g.nx) + size_t(column)];
    uint8_t code = 0;
    project_points(p, 1, &u, &f, dy * p.sinA, dy * p.cosA, &z, &screenX, &screenY, &code);
}

void draw_project_grid_cells(const ScreenGrid& s, WorkGrid& g, const ViewState& view, const DrawState& draw,
                             const CellBox& cells, DirtyRect& moved)
{
    if (view.batchMode || cells.empty() || !screen_grid_usable(g) || !counts_match(s, g.nx, g.ny)) return;
    const int32_t nx = g.nx, ny = g.ny, step = s.meshStep;
    // The displayed indices whose grid column (row) lies in the box: the multiples of the step,
    // and the last column (row) of the grid.
    auto first = [&](int32_t cell, int32_t count) { return std::min((std::max(cell, 0) + step - 1) / step, count - 1); };
    auto last = [&](int32_t cell, int32_t points, int32_t count) {
        return cell >= points - 1 ? count - 1 : std::min(cell / step, count - 2);
    };
    const int32_t j0 = first(cells.colMin, s.columnCount), j1 = last(cells.colMax, nx, s.columnCount);
    const int32_t k0 = first(cells.rowMin, s.rowCount), k1 = last(cells.rowMax, ny, s.rowCount);
    if (j0 > j1 || k0 > k1) return;
    const GridProjection p = grid_projection(view, g, draw.view_rect);
    const size_t width = size_t(j1 - j0 + 1);
    std::vector<float> uc(width), fc(width), z(width);
    std::vector<int16_t> x(width), y(width);
    std::vector<uint8_t> code(width);
    for (size_t i = 0; i < width; ++i) {
        const float dx = float(double(screen_grid_column(s, j0 + int32_t(i), nx)) * g.pitch - view.centre[0]);
        uc[i] = dx * p.cosA;
        fc[i] = dx * p.sinA;
    }
    int16_t* screenX = g.screenXY.data();
    int16_t* screenY = screenX + g.cellCount;
    for (int32_t k = k0; k <= k1; ++k) {
        const int32_t r = screen_grid_row(s, k, ny);
        const float dy = float(double(r) * g.pitch - view.centre[1]);
        const size_t rowStart = size_t(r) * size_t(nx);
        for (size_t i = 0; i < width; ++i) z[i] = g.heights[rowStart + size_t(screen_grid_column(s, j0 + int32_t(i), nx))];
        project_points(p, int32_t(width), uc.data(), fc.data(), dy * p.sinA, dy * p.cosA, z.data(), x.data(), y.data(),
                       code.data());
        for (size_t i = 0; i < width; ++i) {
            const size_t at = rowStart + size_t(screen_grid_column(s, j0 + int32_t(i), nx));
            screenX[at] = x[i];
            screenY[at] = y[i];
            moved.grow(x[i], y[i]);
        }
    }
}
