// The analytic sweep: its entry and reach radius, the two bottom-height functions, the point
// update, the screen points of the partial redraw, and the lines that keep their height.
#include "sim/sweep.h"

#include <algorithm>
#include <cmath>

#include "sim/sweep_internal.h"

namespace sweep {

// Fixes the values that stay the same for the whole move, so the point loops need not look them up
// again. The sweep keeps references to the kernel, inputs and move and must not outlive them. It
// leaves rho, rho2 and C at 0: sim_sweep_planar_move sets the reach before any sweep runs and C
// for lines, while the arc sweeps work out their own centre height.
Sweep::Sweep(KernelState& k, const KernelInputs& i, NcMove& m, int32_t kind)
    : ks(k), in(i), move(m), t(i.tool), g(k.grid), runKind(kind)
{
    sim_program_to_grid(g, in.axes, move.cutStart, in.nc.origin, double(t.length), S);
    sim_program_to_grid(g, in.axes, move.cutEnd, in.nc.origin, double(t.length), E);
    p = g.pitch;
    inv = 1.0 / p;
    const CheckModes& checks = in.settings.checks;
    penBits = t.penBits;
    lineValue = sim_cell_line_value(in);
    markOffsets = in.radiusOffsetPaint && move.offsetInterference;
    rapid = checks.interference > 0 && (move.motion == 0 || move.feed >= checks.rapidFeedThreshold);
    watchOn = !in.batchMode;
    projecting = runKind == kRunSkipCut;
    watchCell = in.work.watch_cell;
    holderMode = checks.holder;
}

bool Sweep::clamp_cols(int32_t& c0, int32_t& c1) const
{
    // Both ends are tested before either is clamped, otherwise a range wholly outside would
    // collapse onto an edge line and be cut there. With nx = 100, -5..3 becomes 0..3, while
    // 100..105 is refused. An empty range such as 5..4 passes, and the caller's loop then runs no
    // turns.
    if (c0 >= g.nx || c1 < 0) return false;
    c0 = std::max(c0, 0);
    c1 = std::min(c1, g.lastCol);
    return true;
}

bool Sweep::clamp_rows(int32_t& r0, int32_t& r1) const
{
    if (r0 >= g.ny || r1 < 0) return false;
    r0 = std::max(r0, 0);
    r1 = std::min(r1, g.lastRow);
    return true;
}

void Sweep::mark(int32_t ix, int32_t iy)
{
    // The bit is OR-ed in so the neighbours keep their pen; the window is cut off at the grid's
    // edges.
    for (int32_t y = std::max(iy - 1, 0); y <= std::min(iy + 1, g.lastRow); ++y)
        for (int32_t x = std::max(ix - 1, 0); x <= std::min(ix + 1, g.lastCol); ++x)
            g.paint[index(x, y)] |= PaintBits::mark;
}

void Sweep::lower_checked(int32_t ix, int32_t iy, size_t k, float h, float z, double q, uint32_t checks)
{
    // h is the height before the cut, so this must be tested with the old value; when watching by
    // height, only an exact match counts as a hit.
    if (watchOn && k == size_t(watchCell) && (!ks.watch_by_height || ks.watch_height == h)) in.run.watchHit = 1;
    g.heights[k] = z;
    if (projecting) sim_project_grid_point(ks, in, ix, iy, k, z);
    // The whole byte: a high-speed run records no cut side.
    g.paint[k] = penBits;
    if (g.lines) g.lines[k] = lineValue;
    // Marks come after the pen, because storing the whole byte would wipe a mark set earlier on
    // this point.
    if (markOffsets) mark(ix, iy);
    if ((checks & kRapidMark) && rapid) mark(ix, iy);
    StampResult& r = ks.result;
    r.cut = 1;
    // A contact outside the cutter radius belongs to the neck or holder. Below mode 3 only the
    // point itself is marked; from mode 3 the neighbours are marked too and a flag tells shank
    // from holder. Beyond reachR2 neither flag is raised.
    if ((checks & kHolderCheck) && q > t.cutterR2) {
        if (holderMode < 3) {
            g.paint[k] |= PaintBits::mark;
        } else {
            mark(ix, iy);
            if (q <= t.shankR2) r.hitTaper = 1;
            else if (q <= t.reachR2) r.hitArbor = 1;
            in.grid.paintState = 2;
            sim_engagement_stats(ks.engagement, in.nc.tool, in.nc.toolPosition, q, double(z), E[2]);
        }
    }
}

namespace {

// Along a grid axis (along X: ys = ye, along Y: xs = xe): each line of points across the move
// is walked from the start's point in the direction of travel; the points beside the move get
// the cross-section h0, those beyond its end the end disc.
template <bool AlongX>
void line_along_axis(Sweep& s)
{
    constexpr int32_t A = AlongX ? 0 : 1, B = 1 - A;
    const double as = s.S[A], ae = s.E[A], bs = s.S[B], zs = s.S[2];
    int32_t b0 = s.first(bs - s.rho), b1 = s.last(bs + s.rho);
    const bool back = ae <= as;
    // The range begins at the start tip itself and reaches past the end tip by rho. Forward with
    // pitch 0.5, start 1.2, end 3 and rho 1, it covers indices 3 to 8, that is 1.5 to 4.0; 3.5 and
    // 4.0 fall to the end disc.
    int32_t a0 = back ? s.first(ae - s.rho) : s.first(as);
    int32_t a1 = back ? s.last(as) : s.last(ae + s.rho);
    if (AlongX ? !s.clamp_cols(a0, a1) || !s.clamp_rows(b0, b1) : !s.clamp_cols(b0, b1) || !s.clamp_rows(a0, a1))
        return;
    const int32_t step = back ? -1 : 1;
    for (int32_t ib = b0; ib <= b1; ++ib) {
        const double db = bs - s.coord(ib);
        const double db2 = db * db;
        // The distance across the move is the same for the whole line of points, so one profile
        // height serves until the end tip is passed.
        const float h0 = sim_tool_profile_height(s.t, zs, s.C, std::fabs(db), db2);
        float bound = h0;
        bool found = false;
        const size_t base = AlongX ? s.index(0, ib) : s.index(ib, 0);
        const size_t stride = AlongX ? 1 : size_t(s.g.nx);
        for (int32_t ia = back ? a1 : a0; back ? ia >= a0 : ia <= a1; ia += step) {
            const int32_t ix = AlongX ? ia : ib, iy = AlongX ? ib : ia;
            const size_t k = base + size_t(ia) * stride;
            const float h = s.g.heights[k];
            // The bottom only rises along the walk: a point not above the last one is not cut.
            if (h <= bound) continue;
            const double u = s.coord(ia);
            float z;
            double q;
            if (back ? u < ae : u > ae) {
                const double du = ae - u;
                q = db2 + du * du;
                if (q > s.rho2) {
                    if (found) break;
                    continue;
                }
                z = sim_tool_profile_height_sweep(s.t, zs, s.C, q);
            } else {
                z = h0;
                q = db2;
            }
            found = true;
            bound = z;
            s.lower(ix, iy, k, h, z, q, kRapidMark | kHolderCheck);
        }
    }
}

// Any other direction: each point by its distance across the move within it, the end disc past
// it; a row is left at the first point out of reach once it has met the move.
void line_diagonal(Sweep& s)
{
    const double xs = s.S[0], ys = s.S[1], xe = s.E[0], ye = s.E[1], ze = s.E[2];
    const double dx = xe - xs, dy = ye - ys;
    const double L2 = dx * dx + dy * dy, L = std::sqrt(L2);
    // Guards the divisions by L and L2 below; so short a move cuts nothing here.
    if (L < 0.0001) return;
    const double rho = s.rho, rho2 = s.rho2;
    // A vector of length rho across the travel. The box needs only the flat edge at the start but
    // the full disc at the end: from (0,0) to (3,4) with rho 5 it is (-4,3), giving x from -4 to 8
    // and y from -3 to 9.
    const double nx = -dy * rho / L, ny = dx * rho / L;
    const double xmin = xs < xe ? std::min(xs - nx, xs + nx) : xe - rho;
    const double xmax = xs < xe ? xe + rho : std::max(xs - nx, xs + nx);
    const double ymin = ys < ye ? std::min(ys - ny, ys + ny) : ye - rho;
    const double ymax = ys < ye ? ye + rho : std::max(ys - ny, ys + ny);
    int32_t c0 = s.first(xmin), c1 = s.last(xmax), r0 = s.first(ymin), r1 = s.last(ymax);
    if (!s.clamp_cols(c0, c1) || !s.clamp_rows(r0, r1)) return;
    const float lowest = float(s.S[2]);
    const double tEnd = 1.0 + rho / L;
    for (int32_t iy = r0; iy <= r1; ++iy) {
        const double py = s.coord(iy) - ys;
        const size_t row = s.index(0, iy);
        bool found = false;
        for (int32_t ix = c0; ix <= c1; ++ix) {
            const size_t k = row + size_t(ix);
            const float h = s.g.heights[k];
            if (h <= lowest) continue;
            const double px = s.coord(ix) - xs;
            // The fraction of the move at which the point lies abreast: 0 at the start, 1 at the
            // end. For the move (3,4), the point (3,-1) gives 5/25 = 0.2, and its distance across
            // is 15/5 = 3.
            const double t = (px * dx + py * dy) / L2;
            if (t <= 0) continue;  // behind the start: the move before cut it
            float z;
            double q;
            if (t <= 1) {
                const double e = std::fabs(px * dy - py * dx) / L;
                if (e > rho) {
                    // The reached part of a row is one unbroken stretch, so the first miss after a
                    // hit ends it; before a hit the walk must go on.
                    if (found) break;
                    continue;
                }
                q = e * e;
                z = sim_tool_profile_height(s.t, ze, s.C, e, q);
            } else {
                const double ex = s.coord(ix) - xe, ey = s.coord(iy) - ye;
                q = ex * ex + ey * ey;
                if (t > tEnd || q > rho2) {
                    if (found) break;
                    continue;
                }
                z = sim_tool_profile_height_sweep(s.t, ze, s.C, q);
            }
            found = true;
            s.lower(ix, iy, k, h, z, q, kRapidMark | kHolderCheck);
        }
    }
}

}  // namespace

}  // namespace sweep

float sim_tool_profile_height(const CurrentTool& t, double tip, double C, double r, double q)
{
    // r must be the square root of q, as the branches use one or the other. A radius between shank
    // and reach counts as holder only while the holder is on; a zero return from the stamp's
    // profile falls through to the side line.
    if (q <= t.cutterR2) return sim_cutter_height(t, tip, C, q);
    if (q <= t.shankR2 || (t.holderOn && q <= t.reachR2)) {
        // The neck and the holder as the stamp has them.
        StampJob job;
        job.tip[2] = tip;
        job.twoSectionNeck = (t.lengthDef.type == kLength3 || t.lengthDef.type == kLength3A) ? 1 : 0;
        job.L2 = t.lengthDef.value[1];
        job.L3 = t.lengthDef.value[2];
        float z;
        if (sim_profile_height(t, job, q, 0.0, 0.0, z) != 0) return z;
    }
    return float(tip + t.sideOffset + r * t.sideSlope);
}

float sim_tool_profile_height_sweep(const CurrentTool& t, double tip, double C, double q)
{
    return sim_tool_profile_height(t, tip, C, std::sqrt(q), q);
}

double sim_sweep_reach_radius(const CurrentTool& t, int32_t holderMode, double tipZ, double topZ)
{
    if (holderMode >= 2 && t.holderOn) {
        const double r = sim_holder_reach(t, tipZ, topZ, 0.0);
        // A negative reach is not used; the shank radius then applies.
        if (r >= 0) return r;
    }
    return holderMode >= 2 ? t.shankR : t.cutterR;
}

void sim_project_grid_point(KernelState& ks, const KernelInputs& in, int32_t ix, int32_t iy, size_t k, float z)
{
    const KernelGridParams& g = ks.grid;
    if (in.batchMode || !g.screenXY) return;
    const int32_t s = ks.screen.meshStep > 0 ? ks.screen.meshStep : 1;
    // The mesh row at or below iy, with the first and last rows counting as mesh rows themselves.
    // With step 4 and last row 10, row 9 gives 8 and is no mesh row, while row 10 is.
    const int32_t m = (iy == 0 || iy == g.lastRow) ? iy : s * (iy / s);
    const size_t ky = k + size_t(g.cellCount);
    DirtyRect& dirty = ks.screen.dirty;
    // The old position has to be taken in before the new one overwrites it below, or the redraw
    // would miss the place the point left. The array holds all x values first, then all y values,
    // cellCount apart.
    if (iy == m && (ix % s == 0 || ix == g.lastCol)) dirty.grow(g.screenXY[k], g.screenXY[ky]);
    int16_t sx, sy;
    in.display.draw_project_point16(double(ix) * g.pitch, double(iy) * g.pitch, double(z), &sx, &sy);
    dirty.grow(sx, sy);
    g.screenXY[k] = sx;
    g.screenXY[ky] = sy;
    ks.screen.changed.grow(ix, ix, iy, iy);
}

int32_t sim_sweep_planar_move(KernelState& ks, const KernelInputs& in, NcMove& move, int32_t runKind)
{
    StampResult& r = ks.result;
    r.moment = r.volume = 0;
    sweep::Sweep s(ks, in, move, runKind);
    // Cleared before the sweep so that the cut test at the end speaks for this move alone.
    r.hitBottom = r.hitLength = r.hitAttachment = r.hitTaper = r.hitArbor = r.cut = 0;
    if (runKind == kRunSkipCut) ks.screen.dirty.reset();

    const CurrentTool& t = in.tool;
    const double topZ = in.grid.topZ;
    const double zs = s.S[2], ze = s.E[2];
    const bool arc = move.motion == 2 || move.motion == 3;
    // Only a move at constant tip height gets the wider reach of neck and holder; the others are
    // swept with the cutter radius alone.
    const bool level = arc ? in.nc.drillAxis == in.axes.toolAxis : zs == ze;
    s.rho = level ? sim_sweep_reach_radius(t, in.settings.checks.holder, zs, topZ) : t.cutterR;
    s.rho2 = s.rho * s.rho;

    int32_t result = 0;
    if (arc) {
        result = sweep::sweep_arc(s);
    } else if (!(zs > topZ && ze > topZ)) {
        // Taken from the start tip, which for a level line holds along the whole move. A line with
        // both tips above the work top skips all this and still counts as handled.
        s.C = zs + t.centreRise;
        if (zs != ze) result = sweep::sweep_sloped_line(s);
        else if (s.S[0] == s.E[0]) sweep::line_along_axis<false>(s);
        else if (s.S[1] == s.E[1]) sweep::line_along_axis<true>(s);
        else sweep::line_diagonal(s);
    }
    // Leaves before the grid's shape is touched, so the caller can step the move instead.
    if (result < 0) return -1;
    if (r.cut) in.grid.shape = 2;
    return 0;
}
