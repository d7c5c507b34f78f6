// Height questions about the work grid: a rapid move below the top, the tool's touch height at
// a point, the highest point under a move.
#include "sim/height_queries.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLowest = -9999999.0;

size_t axis(int32_t a) { return a >= 0 && a <= 2 ? size_t(a) : 0; }

// The grid points of the rectangle [x1, x2] x [y1, y2] widened by w, rounded inward and clamped
// to the grid.
struct Window {
    int32_t col0 = 0, col1 = -1, row0 = 0, row1 = -1;
};

// One axis of the window; false when it misses the grid. The bounds are compared as doubles
// before they become indexes, so that far-away points cannot overflow them.
bool window_axis(double lo, double hi, double w, double pitch, int32_t count, int32_t& first, int32_t& last)
{
    const double f = std::ceil((lo - w) / pitch);
    const double l = std::trunc((hi + w) / pitch);
    if (!(f < double(count)) || !(l >= 0)) return false;
    first = f < 0 ? 0 : int32_t(f);
    last = l > double(count - 1) ? count - 1 : int32_t(l);
    return true;
}

bool grid_window(const WorkGrid& g, double x1, double x2, double y1, double y2, double w, Window& out)
{
    if (g.nx <= 0 || g.ny <= 0 || !(g.pitch > 0)) return false;
    return window_axis(std::min(x1, x2), std::max(x1, x2), w, g.pitch, g.nx, out.col0, out.col1) &&
           window_axis(std::min(y1, y2), std::max(y1, y2), w, g.pitch, g.ny, out.row0, out.row1);
}

void to_grid(const HeightQueryContext& c, const double p[3], double& x, double& y)
{
    x = p[0] + c.origin[axis(c.axes.machineAxis1)] - c.grid.originX;
    y = p[1] + c.origin[axis(c.axes.machineAxis2)] - c.grid.originY;
}

// The tool's profile height at squared radius q with the tip at L; false when the point lies
// outside the attachment's square and so has no height.
bool touch_profile(const HeightQueryContext& c, double q, double dx, double dy, float L, float& z)
{
    const CurrentTool& t = c.tool;
    if (q <= t.cutterR2) {
        z = sim_cutter_height(t, L, double(L) + t.centreRise, q);
        return true;
    }
    if (q <= t.shankR2) {
        // The neck, measured from the margin radii that allow for a cell.
        const double r = std::sqrt(q);
        const double L2 = t.lengthDef.value[1], L3 = t.lengthDef.value[2];
        double h;
        if (t.lengthDef.type == 3 || t.lengthDef.type == 13) {
            if (q <= t.neck2R2) h = double(L) + L2 + (q > t.marginR2 ? (r - t.marginR) * t.neckSlope1 : 0.0);
            else h = double(L) + L2 + L3 + (q > t.neck2MarginR2 ? (r - t.neck2MarginR) * t.neckSlope2 : 0.0);
        } else {
            h = double(L) + L2 + (q > t.marginR2 ? (r - t.marginR) * t.neckSlope2 : 0.0);
        }
        z = float(h);
        return true;
    }
    StampJob job;
    job.tip[2] = L;
    if (sim_profile_height(t, job, q, dx, dy, z) != 0) return true;
    if (t.holderOn && q <= t.reachR2) {
        // Within the holder's reach but beyond its last listed step: that step stands there.
        z = float(double(L) + t.reachHeight);
        return true;
    }
    return false;
}

}  // namespace

double work_reach_radius(const HeightQueryContext& c)
{
    const CurrentTool& t = c.tool;
    const double plain = std::max(t.cutterRBand, t.shankR);
    if (c.arborCheck == 0) return plain;
    if (t.attachOn) return t.attachOuterR;
    if (!t.holderOn) return plain;
    const int32_t rows = std::clamp(t.holder.rows, 0, kHolderSteps - 2);
    const bool triples = t.holder.form == kArborTriples && rows > 0 && t.holder.column3[size_t(rows - 1)] != 0;
    return t.holderStepR[size_t(triples ? rows + 1 : rows)];
}

int32_t work_find_cell_above_z(const HeightQueryContext& c, const double start[3], const double end[3], double z,
                               double out[2])
{
    const WorkGrid& g = c.grid;
    if (g.shape == 0 || c.runKind >= 4 || !g.heights) return 0;
    const double level = c.origin[axis(c.axes.toolAxis)] - c.tool.length + z;
    double sx, sy, ex, ey;
    to_grid(c, start, sx, sy);
    to_grid(c, end, ex, ey);
    Window w;
    if (!grid_window(g, sx, ex, sy, ey, 0.0, w)) return 0;
    for (int32_t j = w.row0; j <= w.row1; ++j) {
        const float* row = g.heights + size_t(j) * size_t(g.nx);
        for (int32_t i = w.col0; i <= w.col1; ++i) {
            if (double(row[i]) > level) {
                out[0] = g.coordTable[size_t(i)] + g.originX - c.origin[axis(c.axes.machineAxis1)];
                out[1] = g.coordTable[size_t(j)] + g.originY - c.origin[axis(c.axes.machineAxis2)];
                return 1;
            }
        }
    }
    return 0;
}

float work_tool_touch_height(const HeightQueryContext& c, const double point[3])
{
    const WorkGrid& g = c.grid;
    const CurrentTool& t = c.tool;
    const double x = point[0], y = point[1];
    float L = float(point[2]);
    Window w;
    if (!g.heights || !grid_window(g, x, x, y, y, work_reach_radius(c), w)) return L;
    const double p = g.pitch;
    const double cd = std::clamp(std::trunc(x / p), -1.0, double(g.nx));
    const int32_t centre = int32_t(cd);

    auto sweep = [&](int32_t from, int32_t to, int32_t dir, double dy, const float* row) {
        float T = L;
        for (int32_t i = from; dir < 0 ? i >= to : i <= to; i += dir) {
            const float h = row[i];
            if (h <= T) continue;
            const double dx = x - double(i) * p;
            const double d = std::sqrt(dx * dx + dy * dy) - t.clearance;
            const double q = d > 0 ? d * d : 0.0;
            if (c.arborCheck == 0 ? q > t.cutterR2 : (q > t.reachR2 && t.attachOn == 0)) return;
            float z;
            if (!touch_profile(c, q, dx, dy, L, z)) continue;
            T = z;
            if (h > T) L = (L + h) - T;
        }
    };

    for (int32_t j = w.row0; j <= w.row1; ++j) {
        const float* row = g.heights + size_t(j) * size_t(g.nx);
        const double dy = y - double(j) * p;
        if (centre >= 0) sweep(std::min(centre, g.lastCol), w.col0, -1, dy, row);
        if (centre + 1 <= g.lastCol) sweep(std::max(centre + 1, 0), w.col1, 1, dy, row);
    }
    return L;
}

float work_max_height_under_move(const HeightQueryContext& c, const double start[3], const double end[3])
{
    const WorkGrid& g = c.grid;
    double sx, sy, ex, ey;
    to_grid(c, start, sx, sy);
    to_grid(c, end, ex, ey);
    if (sx == ex || sy == ey) {
        // A step of PITCH(MOVE); without one the grid's own pitch keeps the steps finite.
        const double step = c.movePitch > 0 ? c.movePitch : g.pitch;
        const double len = std::hypot(ex - sx, ey - sy);
        double nd = step > 0 ? std::ceil(len / step) : 1.0;
        if (!(nd >= 1)) nd = 1;
        const int64_t n = int64_t(std::min(nd, 1e9));
        float L = float(kLowest);
        for (int64_t i = 0; i <= n; ++i) {
            double pt[3];
            if (i == n) {
                pt[0] = ex;
                pt[1] = ey;
            } else {
                pt[0] = sx + (ex - sx) * double(i) / double(n);
                pt[1] = sy + (ey - sy) * double(i) / double(n);
            }
            pt[2] = L;
            L = work_tool_touch_height(c, pt);
        }
        return L;
    }
    Window w;
    if (!g.heights || !grid_window(g, sx, ex, sy, ey, work_reach_radius(c), w)) return float(std::max(start[2], end[2]));
    float top = float(kLowest);
    for (int32_t j = w.row0; j <= w.row1; ++j) {
        const float* row = g.heights + size_t(j) * size_t(g.nx);
        for (int32_t i = w.col0; i <= w.col1; ++i) top = std::max(top, row[i]);
    }
    return top;
}
