// The sweep of a sloped line of a ball end mill. In a plane of the tool axis each row (or
// column) of grid points across the line meets the moving ball in discs of one radius whose
// lower envelope is a straight tangent line and the end ball; in a general direction the
// envelope is a tilted cylinder and the end ball. The start ball stood there before the move.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "sim/sweep_internal.h"

namespace sweep {

namespace {

double root(double v) { return std::sqrt(v > 0 ? v : 0.0); }

// Rows and columns of the grid named along the line and across it.
struct Axes {
    bool alongX;  // the line runs in an XZ plane
    int32_t ix(int32_t along, int32_t across) const { return alongX ? along : across; }
    int32_t iy(int32_t along, int32_t across) const { return alongX ? across : along; }
};

// The envelope of one line of points across a sloped move in a plane of the tool axis, at
// along-coordinate x: the tangent line of the discs the ball leaves on it, then the end disc.
struct LineEnvelope {
    double as, sigma, ue, wp, k, top, ae, Ce, Rw2;
    bool descending;
};

// A walk of the points of one line across from `from` to `to` (either way), lowering each point
// above the envelope onto it. The envelope rises along the walk from `lowest`, so a point not
// above that cannot be cut; every other point is measured on its own, which keeps each square
// root independent of the one before, and a point of the end disc is passed over without its
// root when its height lies clearly below the disc.
template <bool Descending>
void walk(Sweep& s, const Axes& a, int32_t across, int32_t from, int32_t to, float lowest, const LineEnvelope& e)
{
    const int32_t step = from <= to ? 1 : -1;
    const ptrdiff_t stride = ptrdiff_t(step) * (a.alongX ? 1 : ptrdiff_t(s.g.nx));
    size_t k = s.index(a.ix(from, across), a.iy(from, across));
    const float* heights = s.g.heights;
    const double p = s.p, as = e.as, sigma = e.sigma, k1 = e.k, top = e.top, ae = e.ae, Ce = e.Ce, Rw2 = e.Rw2;
    const double lineEnd = Descending ? e.ue - e.wp : e.ue + e.wp, wp = e.wp;
    for (int32_t i = from;; i += step, k = size_t(ptrdiff_t(k) + stride)) {
        const float h = heights[k];
        if (h > lowest) {
            const double x = double(i) * p;
            const double u = sigma * (x - as);
            float z;
            if (u < lineEnd) {
                z = float(Descending ? top - (u + wp) / k1 : top + (u - wp) / k1);
            } else {
                const double r2 = Rw2 - (x - ae) * (x - ae);
                const double c = Ce - double(h);
                // Below the disc by more than rounding: the root would put it at or above h.
                if (c > 1e-4 && r2 < c * c * (1 - 1e-9)) z = h;
                else z = float(Ce - root(r2));
            }
            if (z < h) s.lower(a.ix(i, across), a.iy(i, across), k, h, z, 0.0, kRapidMark);
        }
        if (i == to) break;
    }
}

// A line in a plane of the tool axis: XZ (ys = ye) or YZ (xs = xe).
void line_in_plane(Sweep& s, bool alongX)
{
    const Axes a{alongX};
    const int32_t A = alongX ? 0 : 1, B = 1 - A;
    const int32_t lastAlong = alongX ? s.g.lastCol : s.g.lastRow;
    const int32_t countAlong = lastAlong + 1;
    const double as = s.S[A], ae = s.E[A], bs = s.S[B];
    const double zs = s.S[2], ze = s.E[2];
    const double R = s.t.cutterR, R2 = s.t.cutterR2;

    int32_t b0 = s.first(bs - R), b1 = s.last(bs + R);
    if (!(alongX ? s.clamp_rows(b0, b1) : s.clamp_cols(b0, b1))) return;
    const bool descending = ze < zs;
    const double reachBack = descending ? R : 0.0;
    const bool minus = ae <= as;
    if (minus ? (s.last(as + reachBack) < 0 || s.first(ae - R) >= countAlong)
              : (s.first(as - reachBack) >= countAlong || s.last(ae + R) < 0))
        return;

    const double sigma = minus ? -1.0 : 1.0;
    const double ue = std::fabs(ae - as);
    const double k = ue / std::fabs(ze - zs);
    const double Ce = ze + s.t.centreRise;
    const double slope = std::sqrt(1.0 + k * k);
    const int32_t endLine = s.last(ae);

    for (int32_t ib = b0; ib <= b1; ++ib) {
        const double db = bs - s.coord(ib);
        const double w = root(R2 - db * db);  // half width of the ball's section on this line
        const double wp = w / slope;
        const LineEnvelope env{as, sigma, ue, wp, k, zs + R - k * wp, ae, Ce, s.t.cornerR2 - db * db, descending};
        // The span from along-coordinate u0 to u1 as grid lines, clamped; false when it misses.
        auto span = [&](double u0, double u1, int32_t& i0, int32_t& i1) {
            const double x0 = as + sigma * u0, x1 = as + sigma * u1;
            i0 = s.first(std::min(x0, x1));
            i1 = s.last(std::max(x0, x1));
            if (i0 > lastAlong || i1 < 0 || i0 > i1) return false;
            i0 = std::max(i0, 0);
            i1 = std::min(i1, lastAlong);
            return true;
        };
        int32_t i0, i1;
        if (descending) {
            // Walked from beside the end point both ways, from the lowest point of the row.
            if (!span(-wp, ue + w, i0, i1)) continue;
            const float lowest = float(Ce - w);
            const int32_t left = std::min(endLine, i1), right = std::max(endLine + 1, i0);
            if (left >= i0) walk<true>(s, a, ib, left, i0, lowest, env);
            if (right <= i1) walk<true>(s, a, ib, right, i1, lowest, env);
        } else {
            // Walked once from the start ball's edge toward and past the end.
            if (!span(wp, ue + w, i0, i1)) continue;
            if (minus) walk<false>(s, a, ib, i1, i0, float(env.top), env);
            else walk<false>(s, a, ib, i0, i1, float(env.top), env);
        }
    }
}

enum Outcome { kSkip, kStop, kCylinder, kEndBall };

// A line in a general direction: each point by where the ball that touches it lowest stands,
// before the start (skip), on the move (the cylinder) or at its end (the end ball).
void line_general(Sweep& s)
{
    const double xs = s.S[0], ys = s.S[1], zs = s.S[2], xe = s.E[0], ye = s.E[1], ze = s.E[2];
    const double R = s.t.cutterR, R2 = s.t.cutterR2;
    int32_t c0 = s.first(std::min(xs, xe) - R), c1 = s.last(std::max(xs, xe) + R);
    if (!s.clamp_cols(c0, c1)) return;
    int32_t r0 = s.first(std::min(ys, ye) - R), r1 = s.last(std::max(ys, ye) + R);
    if (!s.clamp_rows(r0, r1)) return;

    const double dx = xe - xs, dy = ye - ys;
    const double Lh2 = dx * dx + dy * dy, Lh = std::sqrt(Lh2), dz = ze - zs;
    const double L3 = std::sqrt(Lh2 + dz * dz);
    const double A = R * L3 / Lh;
    const double sf = R * std::fabs(dz) / (L3 * Lh);
    const double tEnd = 1.0 + R / Lh;
    const bool descending = dz < 0;
    const double V = descending ? 1.0 - sf : 1.0 + sf;
    const double Cs = zs + s.t.centreRise, Ce = ze + s.t.centreRise;
    const float lowest = float(std::min(zs, ze));

    // Where e² stops the ball touching a point lowest from standing before the start (t in the
    // first fraction sf of the move) or beyond the end (t within sf of 1).
    auto startBulge = [&](double t) { return (1.0 - (t / sf) * (t / sf)) * R2; };
    auto endBulge = [&](double t) { return (1.0 - ((t - 1.0) / sf) * ((t - 1.0) / sf)) * R2; };
    auto descendingOutcome = [&](double t, double e, double e2, double q) {
        if (t < -sf) return kSkip;
        if (t >= 1) return t <= tEnd && q <= R2 ? kEndBall : kStop;
        if (e > R) return kStop;
        if (t >= V && !(endBulge(t) < e2)) return q <= R2 ? kEndBall : kStop;
        if (t >= 0) return kCylinder;
        return startBulge(t) <= e2 ? kSkip : kCylinder;
    };
    auto ascendingOutcome = [&](double t, double e, double e2, double q) {
        if (t <= 0) return kSkip;
        if (t >= V) return t < tEnd && q <= R2 ? kEndBall : kStop;
        if (e > R) return kStop;
        const bool nearStart = t <= sf;
        // Near the start the ball touching the point lowest may stand before it, and the start
        // ball cut the point. The row goes on: it may meet the cylinder again further along.
        if (nearStart && !(startBulge(t) < e2)) return kSkip;
        if ((nearStart ? t <= 1 : t < 1) || e2 < endBulge(t)) return kCylinder;
        return q <= R2 ? kEndBall : kStop;
    };

    for (int32_t iy = r0; iy <= r1; ++iy) {
        const double py = s.coord(iy) - ys, qy = s.coord(iy) - ye;
        const size_t row = s.index(0, iy);
        bool found = false;
        for (int32_t ix = c0; ix <= c1; ++ix) {
            const size_t k = row + size_t(ix);
            const float h = s.g.heights[k];
            if (h <= lowest) continue;
            const double px = s.coord(ix) - xs, qx = s.coord(ix) - xe;
            const double t = (px * dx + py * dy) / Lh2;
            const double e = std::fabs(px * dy - py * dx) / Lh;
            const double e2 = e * e;
            const double q = qx * qx + qy * qy;
            const Outcome o = descending ? descendingOutcome(t, e, e2, q) : ascendingOutcome(t, e, e2, q);
            if (o == kSkip) continue;
            if (o == kStop) {
                if (found) break;
                continue;
            }
            found = true;
            const float z = o == kCylinder ? float(Cs + t * dz - root(1.0 - e2 / R2) * A)
                                           : float(Ce - root(s.t.cornerR2 - q));
            s.lower(ix, iy, k, h, z, q, kRapidMark);
        }
    }
}

}  // namespace

int32_t sweep_sloped_line(Sweep& s)
{
    // The envelope is the ball's: the caller never hands over a sloped line of another tool.
    if (s.t.kind != kToolBall) return -1;
    const double dx = s.E[0] - s.S[0], dy = s.E[1] - s.S[1];
    // With next to no horizontal travel the cylinder's terms cancel out: the line is stepped.
    if (std::sqrt(dx * dx + dy * dy) < s.p / 1000.0) return -1;
    if (dy == 0) line_in_plane(s, true);
    else if (dx == 0) line_in_plane(s, false);
    else line_general(s);
    return 0;
}

}  // namespace sweep
