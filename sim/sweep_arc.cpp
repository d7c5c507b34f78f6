// The sweep of circular arcs without rise. An arc in the XY plane, of any tool: each grid point
// of the annulus about the arc's circle within the arc's angle is lowered to the profile at its
// distance from the circle, the points just past the end by the tool standing at the end point.
// An arc of a ball end mill in an XZ or YZ plane: each line of points across the plane meets the
// ball in discs whose lower envelope is a circle offset from the arc and the two end balls, when
// the arc passes no horizontal extreme of its circle.
#include <algorithm>
#include <cmath>

#include "core/geometry.h"
#include "sim/sweep_internal.h"

namespace sweep {

namespace {

double root(double v) { return std::sqrt(v > 0 ? v : 0.0); }

// The box's coordinates from program coordinates, as the tips are.
struct Shift {
    double x = 0, y = 0, z = 0;
};

Shift grid_shift(const Sweep& s)
{
    const KernelAxes& a = s.in.axes;
    const auto& o = s.in.nc.origin;
    return {o[size_t(a.machineAxis1)] - s.g.originX, o[size_t(a.machineAxis2)] - s.g.originY,
            o[size_t(a.toolAxis)] - double(s.t.length)};
}

// A point of the program in the order grid x, grid y, tool axis.
GeoVec3 grid_order(const Sweep& s, const NcVec& v)
{
    const KernelAxes& a = s.in.axes;
    return {v[size_t(a.machineAxis1)], v[size_t(a.machineAxis2)], v[size_t(a.toolAxis)]};
}

int32_t arc_xy(Sweep& s, double r)
{
    const NcMove& m = s.move;
    const double zs = s.S[2], ze = s.E[2];
    if (zs > s.in.grid.topZ) return 0;
    const double rho = s.rho, rho2 = s.rho2;

    // The box of what the tool sweeps, widened by the reach.
    const GeoVec3 start = grid_order(s, m.cutStart), end = grid_order(s, m.cutEnd), centre = grid_order(s, m.cutCentre);
    GeoVec3 lo{centre[0] - r - rho, centre[1] - r - rho, 0}, hi{centre[0] + r + rho, centre[1] + r + rho, 0};
    geo_arc_extent_xy(m.motion, start, end, centre, r, m.sweep, rho, lo, hi);
    const Shift sh = grid_shift(s);
    const double minx = lo[0] + sh.x, maxx = hi[0] + sh.x, miny = lo[1] + sh.y, maxy = hi[1] + sh.y;
    int32_t c0 = s.first(minx), c1 = s.last(maxx), r0 = s.first(miny), r1 = s.last(maxy);
    if (c0 > s.g.lastCol || c1 < 0 || r0 > s.g.lastRow || r1 < 0) return 0;
    c0 = std::max(c0, 0);
    c1 = std::min(c1, s.g.lastCol);
    r0 = std::max(r0, 0);
    r1 = std::min(r1, s.g.lastRow);

    double cxyz[3];
    sim_program_to_grid(s.g, s.in.axes, m.cutCentre, s.in.nc.origin, double(s.t.length), cxyz);
    const double cx = cxyz[0], cy = cxyz[1];
    const double ex = s.E[0], ey = s.E[1];
    const double ux0 = m.startDir[size_t(s.in.axes.machineAxis1)], uy0 = m.startDir[size_t(s.in.axes.machineAxis2)];

    // The sides of the centre the walks keep to.
    bool leftOn = false, rightOn = false;
    int32_t leftLimit = c1, rightLimit = c0;
    if (std::max(0.0, minx) > cx) {
        rightOn = true;
    } else {
        leftOn = true;
        if (std::min(s.coord(s.g.lastCol), maxx) >= cx) {
            rightOn = true;
            const int32_t split = s.last(cx);
            leftLimit = split;
            rightLimit = std::min(split + 1, c1);
        }
    }

    const double rin = r - rho, rout = r + rho;
    const double C = zs + s.t.centreRise;
    const double arcSweep = m.sweep;
    const bool cw = m.motion == 2;

    for (int32_t iy = r0; iy <= r1; ++iy) {
        const double dy = s.coord(iy) - cy, dy2 = dy * dy;
        const double ady = std::fabs(dy);
        if (ady - r > rho) continue;
        const float b0 = ady > r ? sim_tool_profile_height(s.t, ze, C, ady - r, (ady - r) * (ady - r)) : float(ze);
        const double xout = root(rout * rout - dy2);
        const double xarc = dy2 <= r * r ? std::sqrt(r * r - dy2) : 0.0;
        bool leftPart = true, rightPart = true;
        if (dy2 <= r * r && rin > 0 && dy2 < rin * rin) {
            const double xin = std::sqrt(rin * rin - dy2);
            leftPart = minx <= cx - xin;
            rightPart = cx + xin <= maxx;
        }
        const size_t row = s.index(0, iy);

        // One walk from where the row meets the circle, outward or inward.
        auto walk = [&](int32_t from, int32_t to) {
            const int32_t step = from <= to ? 1 : -1;
            float bound = b0;
            bool found = false;
            for (int32_t ix = from;; ix += step) {
                const size_t k = row + size_t(ix);
                const float h = s.g.heights[k];
                if (h > bound) {
                    const double x = s.coord(ix), dx = x - cx;
                    const double rc = std::sqrt(dx * dx + dy2);
                    const double delta = std::fabs(rc - r);
                    if (delta > rho) {
                        if (found) return;
                    } else {
                        // The angle from the start; the centre is as far from every point of the arc.
                        double phi = 0;
                        if (rc > 0) {
                            const double ux = dx / rc, uy = dy / rc;
                            phi = std::acos(std::clamp(ux * ux0 + uy * uy0, -1.0, 1.0));
                            const double cross = uy * ux0 - ux * uy0;
                            if ((cw && cross > 0) || (!cw && cross < 0)) phi = kTwoPi - phi;
                        }
                        if (phi <= arcSweep) {
                            found = true;
                            const float z = sim_tool_profile_height(s.t, ze, C, delta, delta * delta);
                            bound = z;
                            s.lower(ix, iy, k, h, z, delta * delta, kHolderCheck);
                        } else if (phi - arcSweep <= kTwoPi - phi) {
                            const double qx = x - ex, qy = s.coord(iy) - ey;
                            const double q = qx * qx + qy * qy;
                            if (q > rho2) {
                                if (found) return;
                            } else {
                                found = true;
                                const float z = sim_tool_profile_height_sweep(s.t, ze, C, q);
                                // Toward the end point's x the end disc comes lower again.
                                if (step < 0 ? x < ex : x > ex) bound = z;
                                s.lower(ix, iy, k, h, z, q, kHolderCheck);
                            }
                        }
                    }
                }
                if (ix == to) return;
            }
        };

        const int32_t a = s.last(cx - xarc), b = s.first(cx + xarc);
        if (leftOn && leftPart) {
            const int32_t outer = std::max(s.first(cx - xout), c0);
            if (a >= c0 && s.first(cx - xout) <= leftLimit && std::min(a, leftLimit) >= outer)
                walk(std::min(a, leftLimit), outer);
            if (xarc > 0 && std::max(a + 1, c0) <= leftLimit) walk(std::max(a + 1, c0), leftLimit);
        }
        if (rightOn && rightPart) {
            const int32_t outer = std::min(s.last(cx + xout), c1);
            if (b <= c1 && s.last(cx + xout) >= c0 && std::max(b, c0) <= outer) walk(std::max(b, c0), outer);
            if (xarc > 0 && std::min(b - 1, c1) >= rightLimit) walk(std::min(b - 1, c1), rightLimit);
        }
    }
    return 0;
}

// An arc in a vertical plane of a ball end mill; `alongX`: the XZ plane, else the YZ plane.
int32_t arc_vertical(Sweep& s, double r, bool alongX)
{
    const NcMove& m = s.move;
    const NcState& st = s.in.nc;
    const double R = s.t.cutterR, R2 = s.t.cutterR2;
    GeoVec3 lo{}, hi{};
    geo_arc_extent_in_plane(st.planeAxis1, st.planeAxis2, st.drillAxis, m.motion, m.cutStart, m.cutEnd, m.cutCentre,
                            r, m.sweep, lo, hi);
    const KernelAxes& ax = s.in.axes;
    const size_t pa = size_t(alongX ? ax.machineAxis1 : ax.machineAxis2);  // along the plane
    const size_t pb = size_t(alongX ? ax.machineAxis2 : ax.machineAxis1);  // across it
    const size_t pt = size_t(ax.toolAxis);
    const Shift sh = grid_shift(s);
    const double shA = alongX ? sh.x : sh.y, shB = alongX ? sh.y : sh.x;
    const double minA = lo[pa], maxA = hi[pa];  // unshifted, for the shape
    if (lo[pt] + sh.z > s.in.grid.topZ && hi[pt] + sh.z > s.in.grid.topZ) return 0;

    const double minAs = minA + shA, maxAs = maxA + shA;
    const double minBs = lo[pb] + shB, maxBs = hi[pb] + shB;
    const double minX = alongX ? minAs : minBs, maxX = alongX ? maxAs : maxBs;
    const double minY = alongX ? minBs : minAs, maxY = alongX ? maxBs : maxAs;
    int32_t c0 = s.first(minX - R), c1 = s.last(maxX + R);
    if (c0 >= s.g.nx || c1 < 0) return 0;
    int32_t r0 = s.first(minY - R), r1 = s.last(maxY + R);
    if (r0 >= s.g.ny || r1 < 0) return 0;
    c0 = std::max(c0, 0);
    c1 = std::min(c1, s.g.lastCol);
    r0 = std::max(r0, 0);
    r1 = std::min(r1, s.g.lastRow);

    // Upper or lower part of the circle, by the exact extremes; the sense turns in the YZ plane.
    const double sA = m.cutStart[pa], eA = m.cutEnd[pa];
    const int32_t upperMotion = alongX ? 3 : 2, lowerMotion = alongX ? 2 : 3;
    const bool forward = minA == sA && maxA == eA, backward = minA == eA && maxA == sA;
    const bool upper = (forward && m.motion == upperMotion) || (backward && m.motion == lowerMotion);
    const bool lower = (forward && m.motion == lowerMotion) || (backward && m.motion == upperMotion);
    // Across an extreme the envelope is not one offset circle; over an upper arc tighter than
    // the ball the inner offset circle turns inside out. Either way the arc is stepped.
    if (!upper && !lower) return -1;
    if (upper && r < R) return -1;

    // The ends: the left one at the box's low end along the plane (exactly a tip of the move),
    // the right one at its high end; in program coordinates for their slopes.
    const bool endIsLeft = eA <= sA;
    const NcVec& leftP = endIsLeft ? m.cutEnd : m.cutStart;
    const NcVec& rightP = endIsLeft ? m.cutStart : m.cutEnd;
    const double* leftTip = endIsLeft ? s.E : s.S;
    const double* rightTip = endIsLeft ? s.S : s.E;
    const int32_t A = alongX ? 0 : 1;
    const double xL = leftTip[A], xR = rightTip[A];
    const double CL = leftTip[2] + s.t.centreRise, CR = rightTip[2] + s.t.centreRise;
    const double aL = leftP[pa] - m.cutCentre[pa], aR = rightP[pa] - m.cutCentre[pa];
    const double secL = std::sqrt(1.0 + (leftP[pt] - m.cutCentre[pt]) * (leftP[pt] - m.cutCentre[pt]) / (aL * aL));
    const double secR = std::sqrt(1.0 + (rightP[pt] - m.cutCentre[pt]) * (rightP[pt] - m.cutCentre[pt]) / (aR * aR));
    double centre[3];
    sim_program_to_grid(s.g, ax, m.cutCentre, st.origin, double(s.t.length), centre);
    const double cA = centre[A];
    const double Cc = centre[2] + s.t.centreRise;
    const double bs = alongX ? s.S[1] : s.S[0];
    const int32_t a0 = alongX ? c0 : r0, a1 = alongX ? c1 : r1;
    const int32_t b0 = alongX ? r0 : c0, b1 = alongX ? r1 : c1;

    for (int32_t ib = b0; ib <= b1; ++ib) {
        const double e = std::fabs(s.coord(ib) - bs);
        if (e > R) continue;
        const double w2 = R2 - e * e, w = std::sqrt(w2);
        auto limit = [&](double xEnd, double aEnd, double sec) {
            if (aEnd == 0) return xEnd;
            const double shift = std::copysign(w / sec, aEnd);
            return upper ? xEnd - shift : xEnd + shift;
        };
        const double xl = limit(xL, aL, secL), xr = limit(xR, aR, secR);
        const double off = upper ? r - w : r + w;
        // No point of this line lies lower than an end ball's bottom or the circle's.
        const float lowest = float(std::min({CL, CR, upper ? Cc : Cc - r}) - w);
        for (int32_t ia = a0; ia <= a1; ++ia) {
            const double x = s.coord(ia);
            if (x < xL - w) continue;
            float z;
            if (x < xl) z = float(CL - root(w2 - (x - xL) * (x - xL)));
            else if (x < xr) z = float(upper ? Cc + root(off * off - (x - cA) * (x - cA))
                                            : Cc - root(off * off - (x - cA) * (x - cA)));
            else if (x < xR + w) z = float(CR - root(w2 - (x - xR) * (x - xR)));
            else break;
            const int32_t ix = alongX ? ia : ib, iy = alongX ? ib : ia;
            const size_t k = s.index(ix, iy);
            const float h = s.g.heights[k];
            if (h <= lowest) continue;
            s.lower(ix, iy, k, h, z, 0.0, kNoChecks);
        }
    }
    return 0;
}

}  // namespace

int32_t sweep_arc(Sweep& s)
{
    NcMove& m = s.move;
    if (m.startRadius < 0) {
        m.startRadius = -m.startRadius;
        m.endRadius = -m.endRadius;
        for (size_t i = 0; i < 3; ++i) {
            m.startDir[i] = -m.startDir[i];
            m.endDir[i] = -m.endDir[i];
        }
    }
    const double r = m.startRadius;
    const KernelAxes& ax = s.in.axes;
    const int32_t normal = s.in.nc.drillAxis;
    if (normal == ax.toolAxis) return arc_xy(s, r);
    // The envelope is the ball's: the caller never hands over a vertical arc of another tool.
    if (s.t.kind != kToolBall) return -1;
    return arc_vertical(s, r, normal == ax.machineAxis2);
}

}  // namespace sweep
