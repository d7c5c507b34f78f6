// The row worker of a stamp: distance of each grid point from the tool axis, the tool's radial
// profile there, the cut, and what the cut means (paint byte, line number, volume, engagement,
// the ARBOR, HEIGHT and CHIP-W checks, the required values, the watched point, the screen).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "sim/kernel.h"

namespace {

// The cutting part's height before its rounding to single precision.
double cutter_height(const CurrentTool& t, double tipZ, double C, double q)
{
    double z;
    if (q <= t.zone0R2) {
        if (t.bottomSlope == 0) z = tipZ;
        else if (t.kind == kToolOval) z = q >= t.ovalA2 ? tipZ + t.ovalB : tipZ + t.ovalB * (1.0 - std::sqrt(1.0 - q / t.ovalA2));
        else if (t.tipFlatR == 0) z = tipZ + t.bottomSlope * std::sqrt(q);
        else if (q > t.tipFlatR2) z = tipZ + t.bottomSlope * (std::sqrt(q) - t.tipFlatR);
        else z = tipZ;
    } else if (q <= t.zone1R2) {
        if (t.arcCentreR == 0) {
            z = q >= t.cornerR2 ? C : C - std::sqrt(t.cornerR2 - q);
        } else if (t.cornerRadius > 0) {
            const double u = std::sqrt(q) - t.arcCentreR;
            z = u >= t.cornerR ? C : C - std::sqrt(t.cornerR2 - u * u);
        } else {
            const double u = t.arcCentreR + t.cornerR - std::sqrt(q);
            z = u >= t.cornerR ? C - t.cornerR : C - t.cornerR + std::sqrt(t.cornerR2 - u * u);
        }
    } else {
        z = tipZ + t.sideOffset + std::sqrt(q) * t.sideSlope;
    }
    return z;
}

}  // namespace

float sim_cutter_height(const CurrentTool& t, double tipZ, double C, double q)
{
    return float(cutter_height(t, tipZ, C, q));
}

float sim_radius_mill_height(const CurrentTool& t, double tipZ, double C, double q)
{
    if (q <= t.radiusMillR2) return float(tipZ + double(t.cornerHeight));
    const double u = t.arcCentreR - std::sqrt(q);
    const double v = t.cornerR2 - u * u;
    return float(C - std::sqrt(v > 0 ? v : 0.0));
}

float sim_radius_mill_band_height(const CurrentTool& t, double tipZ, double C, double r)
{
    const double clearance = t.clearance;
    double v;
    if (r < t.arcCentreR) {
        if (r + clearance <= double(t.flatRadius)) return float(tipZ + double(t.cornerHeight));
        v = t.arcCentreR - clearance - r;
    } else {
        v = r - (clearance + t.arcCentreR);
    }
    if (v < 0) v = 0;
    // A ring narrower than the flat leaves, or a clearance that reaches past the arc, would put
    // v beyond the corner radius; the arc then ends at its centre height, never at a NaN that
    // fails every compare.
    const double w = t.cornerR2 - v * v;
    return float(C - std::sqrt(w > 0 ? w : 0.0));
}

int32_t sim_profile_height(const CurrentTool& t, const StampJob& job, double q, double ex, double ey, float& z)
{
    const double tipZ = job.tip[2];
    if (q <= t.cutterR2) {
        z = sim_cutter_height(t, tipZ, tipZ + t.centreRise, q);
        return q <= t.zone0R2 ? 1 : (q <= t.zone1R2 ? 2 : 3);
    }
    if (q <= t.shankR2) {
        const double r = std::sqrt(q);
        if (!job.twoSectionNeck) z = float(tipZ + job.L2 + t.neckSlope2 * (r - t.cutterR));
        else if (q <= t.neck2R2) z = float(tipZ + job.L2 + t.neckSlope1 * (r - t.cutterR));
        else z = float(tipZ + job.L2 + job.L3 + t.neckSlope2 * (r - t.neck2R));
        return 4;
    }
    if (t.holderOn && q <= t.reachR2) {
        const auto& H = t.holderStepHeight;
        const auto& R = t.holderStepR;
        const auto& R2 = t.holderStepR2;
        const int32_t rows = t.holder.rows;
        if (t.holder.form == kArborTriples) {
            if (q <= R2[1]) {
                z = float(tipZ + H[0]);
                return 5;
            }
            for (int32_t k = 2; k <= rows + 1; ++k) {
                if (q > R2[size_t(k)]) continue;
                if (t.holder.column3[size_t(k - 2)] == 0) {
                    z = float(tipZ + H[size_t(k - 1)]);
                } else {
                    const double r = std::sqrt(q);
                    z = float(tipZ + H[size_t(k - 2)] +
                              (H[size_t(k - 1)] - H[size_t(k - 2)]) * (r - R[size_t(k - 1)]) /
                                  (R[size_t(k)] - R[size_t(k - 1)]));
                }
                return 5;
            }
            return 0;
        }
        if (t.holder.form == kArborPairs2) {
            if (q <= R2[0]) {
                z = float(tipZ + H[0]);
                return 5;
            }
            for (int32_t k = 1; k <= rows; ++k) {
                if (q > R2[size_t(k)]) continue;
                const double r = std::sqrt(q);
                z = float(tipZ + H[size_t(k - 1)] +
                          (H[size_t(k)] - H[size_t(k - 1)]) * (r - R[size_t(k - 1)]) / (R[size_t(k)] - R[size_t(k - 1)]));
                return 5;
            }
            return 0;
        }
        for (int32_t k = 1; k <= rows; ++k) {
            if (q > R2[size_t(k)]) continue;
            z = float(tipZ + H[size_t(k - 1)]);
            return 5;
        }
        return 0;
    }
    if (t.attachOn) {
        // The attachment is square.
        const double ax = std::fabs(ex), ay = std::fabs(ey);
        if (ax > t.attachOuterR || ay > t.attachOuterR) return 0;
        for (int32_t k = 1; k <= t.attachCount; ++k) {
            if (ax <= t.attachR[size_t(k)] && ay <= t.attachR[size_t(k)]) {
                z = float(tipZ + t.attachHeight[size_t(k - 1)]);
                return 5;
            }
        }
    }
    return 0;
}

namespace {

constexpr double kNone = -std::numeric_limits<double>::infinity();

// ---- the fast half-row: straight loops over the points of a half-row, point i of the walk at
// column start + dir·i. Each loop computes what the point-by-point walk computes, in the same
// operations, so that every value has the same bits.

// The first point of the walk, from 0 to end, that lies above `top`; end when none does.
template <int Dir>
int32_t first_above_dir(const float* h, int32_t end, float top)
{
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128 t4 = _mm_set1_ps(top);
    for (; i + 4 <= end; i += 4) {
        // cmpnle also holds for a NaN height, which the walk does not reject either.
        if constexpr (Dir > 0) {
            const int mask = _mm_movemask_ps(_mm_cmpnle_ps(_mm_loadu_ps(h + i), t4));
            if (mask) return i + __builtin_ctz(unsigned(mask));
        } else {
            // Lanes 3 to 0 hold points i to i + 3.
            const int mask = _mm_movemask_ps(_mm_cmpnle_ps(_mm_loadu_ps(h - i - 3), t4));
            if (mask) return i + (3 - (31 - __builtin_clz(unsigned(mask))));
        }
    }
#endif
    for (; i < end; ++i)
        if (!(h[Dir * i] <= top)) return i;
    return end;
}

int32_t first_above(const float* h, int32_t dir, int32_t end, float top)
{
    return dir > 0 ? first_above_dir<1>(h, end, top) : first_above_dir<-1>(h, end, top);
}

// Squared distances by the distance rule: 0 normal, 1 along (dy² alone), 2 across (dx² alone).
template <int Rule, int Dir>
void fill_q_rule(double* q, int32_t a, int32_t b, double tipX, double p, int32_t start, double dyy)
{
    for (int32_t i = a; i < b; ++i) {
        const double dx = tipX - double(start + Dir * i) * p;
        if constexpr (Rule == 1) q[i] = dyy;
        else if constexpr (Rule == 2) q[i] = dx * dx;
        else q[i] = dx * dx + dyy;
    }
}

void fill_q(double* q, int32_t a, int32_t b, double tipX, double p, int32_t start, int32_t dir, int rule, double dyy)
{
    if (dir > 0) {
        if (rule == 1) fill_q_rule<1, 1>(q, a, b, tipX, p, start, dyy);
        else if (rule == 2) fill_q_rule<2, 1>(q, a, b, tipX, p, start, dyy);
        else fill_q_rule<0, 1>(q, a, b, tipX, p, start, dyy);
    } else {
        if (rule == 1) fill_q_rule<1, -1>(q, a, b, tipX, p, start, dyy);
        else if (rule == 2) fill_q_rule<2, -1>(q, a, b, tipX, p, start, dyy);
        else fill_q_rule<0, -1>(q, a, b, tipX, p, start, dyy);
    }
}

// The zone loops below compute, two points at a time where the processor allows, exactly the
// operations of sim_cutter_height. A choice computes both sides and keeps one by its mask (the
// root of a negative number is a NaN that is not kept). `zone_loop` runs `pair` over pairs of
// points and `one` over the rest.
#if defined(__SSE2__)
using Pair = __m128d;
inline Pair pair_set(double v) { return _mm_set1_pd(v); }
inline Pair pick(Pair mask, Pair a, Pair b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }

template <class PairFn, class OneFn>
void zone_loop(const double* q, float* z, int32_t a, int32_t b, PairFn pair, OneFn one)
{
    int32_t i = a;
    for (; i + 2 <= b; i += 2) _mm_storel_pi(reinterpret_cast<__m64*>(z + i), _mm_cvtpd_ps(pair(_mm_loadu_pd(q + i))));
    for (; i < b; ++i) z[i] = float(one(q[i]));
}
#else
template <class PairFn, class OneFn>
void zone_loop(const double* q, float* z, int32_t a, int32_t b, PairFn, OneFn one)
{
    for (int32_t i = a; i < b; ++i) z[i] = float(one(q[i]));
}
#endif

void bottom_level(const CurrentTool&, const double*, float* z, int32_t a, int32_t b, double tipZ)
{
    const float zt = float(tipZ);
    for (int32_t i = a; i < b; ++i) z[i] = zt;
}

void bottom_oval(const CurrentTool& t, const double* q, float* z, int32_t a, int32_t b, double tipZ)
{
    const double A2 = t.ovalA2, B = t.ovalB, top = tipZ + t.ovalB;
    auto one = [&](double v) { return v >= A2 ? top : tipZ + B * (1.0 - std::sqrt(1.0 - v / A2)); };
#if defined(__SSE2__)
    const Pair a2 = pair_set(A2), bb = pair_set(B), topv = pair_set(top), tz = pair_set(tipZ), one1 = pair_set(1.0);
    auto pair = [&](Pair v) {
        const Pair inside = _mm_add_pd(tz, _mm_mul_pd(bb, _mm_sub_pd(one1, _mm_sqrt_pd(_mm_sub_pd(one1, _mm_div_pd(v, a2))))));
        return pick(_mm_cmpge_pd(v, a2), topv, inside);
    };
    zone_loop(q, z, a, b, pair, one);
#else
    zone_loop(q, z, a, b, 0, one);
#endif
}

void bottom_cone(const CurrentTool& t, const double* q, float* z, int32_t a, int32_t b, double tipZ)
{
    const double k = t.bottomSlope;
    auto one = [&](double v) { return tipZ + k * std::sqrt(v); };
#if defined(__SSE2__)
    const Pair kk = pair_set(k), tz = pair_set(tipZ);
    zone_loop(q, z, a, b, [&](Pair v) { return _mm_add_pd(tz, _mm_mul_pd(kk, _mm_sqrt_pd(v))); }, one);
#else
    zone_loop(q, z, a, b, 0, one);
#endif
}

void bottom_flat_cone(const CurrentTool& t, const double* q, float* z, int32_t a, int32_t b, double tipZ)
{
    const double k = t.bottomSlope, f = t.tipFlatR, f2 = t.tipFlatR2;
    auto one = [&](double v) { return v > f2 ? tipZ + k * (std::sqrt(v) - f) : tipZ; };
#if defined(__SSE2__)
    const Pair kk = pair_set(k), ff = pair_set(f), ff2 = pair_set(f2), tz = pair_set(tipZ);
    auto pair = [&](Pair v) {
        const Pair cone = _mm_add_pd(tz, _mm_mul_pd(kk, _mm_sub_pd(_mm_sqrt_pd(v), ff)));
        return pick(_mm_cmpgt_pd(v, ff2), cone, tz);
    };
    zone_loop(q, z, a, b, pair, one);
#else
    zone_loop(q, z, a, b, 0, one);
#endif
}

// The corner-arc zone: a ball, a convex torus, a concave arc.
void arc_ball(const CurrentTool& t, const double* q, float* z, int32_t a, int32_t b, double C)
{
    const double c2 = t.cornerR2;
    auto one = [&](double v) { return v >= c2 ? C : C - std::sqrt(c2 - v); };
#if defined(__SSE2__)
    const Pair cc = pair_set(C), cc2 = pair_set(c2);
    auto pair = [&](Pair v) { return pick(_mm_cmpge_pd(v, cc2), cc, _mm_sub_pd(cc, _mm_sqrt_pd(_mm_sub_pd(cc2, v)))); };
    zone_loop(q, z, a, b, pair, one);
#else
    zone_loop(q, z, a, b, 0, one);
#endif
}

void arc_torus(const CurrentTool& t, const double* q, float* z, int32_t a, int32_t b, double C)
{
    const double ac = t.arcCentreR, c = t.cornerR, c2 = t.cornerR2;
    auto one = [&](double v) {
        const double u = std::sqrt(v) - ac;
        return u >= c ? C : C - std::sqrt(c2 - u * u);
    };
#if defined(__SSE2__)
    const Pair cc = pair_set(C), acv = pair_set(ac), cv = pair_set(c), cc2 = pair_set(c2);
    auto pair = [&](Pair v) {
        const Pair u = _mm_sub_pd(_mm_sqrt_pd(v), acv);
        return pick(_mm_cmpge_pd(u, cv), cc, _mm_sub_pd(cc, _mm_sqrt_pd(_mm_sub_pd(cc2, _mm_mul_pd(u, u)))));
    };
    zone_loop(q, z, a, b, pair, one);
#else
    zone_loop(q, z, a, b, 0, one);
#endif
}

void arc_concave(const CurrentTool& t, const double* q, float* z, int32_t a, int32_t b, double C)
{
    const double ac = t.arcCentreR, c = t.cornerR, c2 = t.cornerR2;
    auto one = [&](double v) {
        const double u = ac + c - std::sqrt(v);
        return u >= c ? C - c : C - c + std::sqrt(c2 - u * u);
    };
#if defined(__SSE2__)
    const Pair low = pair_set(C - c), acc = pair_set(ac + c), cv = pair_set(c), cc2 = pair_set(c2);
    auto pair = [&](Pair v) {
        const Pair u = _mm_sub_pd(acc, _mm_sqrt_pd(v));
        return pick(_mm_cmpge_pd(u, cv), low, _mm_add_pd(low, _mm_sqrt_pd(_mm_sub_pd(cc2, _mm_mul_pd(u, u)))));
    };
    zone_loop(q, z, a, b, pair, one);
#else
    zone_loop(q, z, a, b, 0, one);
#endif
}

void fill_side(const CurrentTool& t, const double* q, float* z, int32_t a, int32_t b, double tipZ)
{
    const double off = t.sideOffset, k = t.sideSlope;
    auto one = [&](double v) { return tipZ + off + std::sqrt(v) * k; };
#if defined(__SSE2__)
    const Pair base = pair_set(tipZ + off), kk = pair_set(k);
    zone_loop(q, z, a, b, [&](Pair v) { return _mm_add_pd(base, _mm_mul_pd(_mm_sqrt_pd(v), kk)); }, one);
#else
    zone_loop(q, z, a, b, 0, one);
#endif
}

using ZoneFill = void (*)(const CurrentTool&, const double*, float*, int32_t, int32_t, double);

// The profile's two shaped zones, chosen once per stamp.
struct ProfileRoutine {
    ZoneFill bottom = bottom_level;
    ZoneFill arc = arc_ball;
};

ProfileRoutine profile_routine(const CurrentTool& t)
{
    ProfileRoutine r;
    if (t.bottomSlope == 0) r.bottom = bottom_level;
    else if (t.kind == kToolOval) r.bottom = bottom_oval;
    else if (t.tipFlatR == 0) r.bottom = bottom_cone;
    else r.bottom = bottom_flat_cone;
    if (t.arcCentreR == 0) r.arc = arc_ball;
    else if (t.cornerRadius > 0) r.arc = arc_torus;
    else r.arc = arc_concave;
    return r;
}

// The profile does not fall along the walk from point a to b (a NaN counts as falling).
bool profile_rises(const float* z, int32_t a, int32_t b)
{
    int32_t i = a + 1;
#if defined(__SSE2__)
    for (; i + 4 <= b; i += 4)
        if (_mm_movemask_ps(_mm_cmpge_ps(_mm_loadu_ps(z + i), _mm_loadu_ps(z + i - 1))) != 0xF) return false;
#endif
    for (; i < b; ++i)
        if (!(z[i] >= z[i - 1])) return false;
    return true;
}

// The walk's reject height after points a to b when it was `top` before them: the profile height
// of the last point above the reject height of its time.
float reject_height(const float* z, const float* h, int32_t dir, int32_t a, int32_t b, float top)
{
#if defined(__SSE2__)
    // A select per point rather than a branch on where the point lies.
    __m128 r = _mm_set_ss(top);
    for (int32_t i = a; i < b; ++i) {
        const __m128 keep = _mm_cmple_ss(_mm_load_ss(h + dir * i), r);
        r = _mm_or_ps(_mm_and_ps(keep, r), _mm_andnot_ps(keep, _mm_load_ss(z + i)));
    }
    return _mm_cvtss_f32(r);
#else
    for (int32_t i = a; i < b; ++i)
        if (!(h[dir * i] <= top)) top = z[i];
    return top;
#endif
}

// The highest of the heights of points a to b of the walk (point i at h[Dir·i]); a NaN height
// does not count, -infinity when none does.
template <int Dir>
float highest_dir(const float* h, int32_t a, int32_t b)
{
    float top = -std::numeric_limits<float>::infinity();
    int32_t i = a;
#if defined(__SSE2__)
    __m128 t4 = _mm_set1_ps(top);
    // maxps keeps its second operand where the first is a NaN.
    for (; i + 4 <= b; i += 4) t4 = _mm_max_ps(_mm_loadu_ps(Dir > 0 ? h + i : h - i - 3), t4);
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, t4);
    for (float v : lanes)
        if (v > top) top = v;
#endif
    for (; i < b; ++i)
        if (h[Dir * i] > top) top = h[Dir * i];
    return top;
}

// Calls fn(i) for every point i from a to b, in walk order, that lies above the profile.
template <int Dir, class Fn>
void each_below_dir(const float* z, const float* h, int32_t a, int32_t b, Fn fn)
{
    int32_t i = a;
#if defined(__SSE2__)
    // A mask per four points, so that where the points lie does not steer a branch per point.
    for (; i + 4 <= b; i += 4) {
        __m128 hv;
        if constexpr (Dir > 0) hv = _mm_loadu_ps(h + i);
        else hv = _mm_shuffle_ps(_mm_loadu_ps(h - i - 3), _mm_loadu_ps(h - i - 3), _MM_SHUFFLE(0, 1, 2, 3));
        for (unsigned mask = unsigned(_mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(z + i), hv))); mask; mask &= mask - 1)
            fn(i + __builtin_ctz(mask));
    }
#endif
    for (; i < b; ++i)
        if (z[i] < h[Dir * i]) fn(i);
}

// The first point of [lo, hi) where a test that fails and then holds along the walk holds, hi
// when none does: tried at a guess and its neighbour, then found by halving what is left.
template <class Test>
int32_t first_holding(int32_t lo, int32_t hi, int32_t guess, Test holds)
{
    if (lo >= hi) return lo;
    const int32_t g = std::clamp(guess, lo, hi);
    if (g < hi && holds(g)) {
        if (g == lo || !holds(g - 1)) return g;
        hi = g - 1;
    } else if (g == hi) {
        if (!holds(hi - 1)) return hi;
        hi = hi - 1;
    } else {
        if (g + 1 == hi || holds(g + 1)) return g + 1;
        lo = g + 2;
    }
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (holds(mid)) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

// The points i in [a, b) of a half-row (column start + dir·i; row offset dy from the tip, dy0
// from the last tip) that lie at least `margin` nearer to the last tip (px) than to this one
// (tipX) by the squared distance the walk measures now (`rule` as in fill_q), as the range
// [s0, s1). The difference of the two squared distances is convex along the row, so the range
// is contiguous; its ends are settled by the computed distances, and a point inside lies as far
// inside as the ends do, far beyond the rounding of either distance.
void covered_span(int32_t a, int32_t b, int32_t start, int32_t dir, double p, double tipX, double px, double dy,
                  double dy0, int rule, double margin, int32_t& s0, int32_t& s1)
{
    s0 = s1 = a;
    if (a >= b) return;
    const double dyy = dy * dy, dyy0 = dy0 * dy0;
    auto covered = [&](int32_t i) {
        const double x = double(start + dir * i) * p;
        const double dx = tipX - x, dx0 = px - x;
        const double q = rule == 1 ? dyy : (rule == 2 ? dx * dx : dx * dx + dyy);
        return dx0 * dx0 + dyy0 - q <= -margin;
    };
    // The range in X where the exact difference is below -margin.
    double lo = -std::numeric_limits<double>::infinity(), hi = std::numeric_limits<double>::infinity();
    if (rule == 1) {
        const double rhs = dyy - dyy0 - margin;
        if (!(rhs >= 0)) return;
        lo = px - std::sqrt(rhs);
        hi = px + std::sqrt(rhs);
    } else {
        // (px - x)² - (tipX - x)² = px² - tipX² + 2x(tipX - px).
        const double c0 = dyy0 - (rule == 2 ? 0.0 : dyy) + px * px - tipX * tipX;
        const double k = 2.0 * (tipX - px);
        const double bound = (-margin - c0) / k;
        if (k > 0) hi = bound;
        else if (k < 0) lo = bound;
        else if (!(c0 <= -margin)) return;
    }
    // To walk indices, clamped to [a, b): the first at or after ia, the last at or before ib.
    const double ia = dir > 0 ? lo / p - double(start) : double(start) - hi / p;
    const double ib = dir > 0 ? hi / p - double(start) : double(start) - lo / p;
    if (!(ia <= ib)) return;
    int32_t i0 = a, i1 = b;
    if (ia > double(a)) {
        i0 = ia < double(b) ? int32_t(ia) : b;  // truncated: at most one short of the first
        if (i0 < b && double(i0) < ia) ++i0;
    }
    if (ib < double(b - 1)) {
        i1 = ib >= double(a) ? int32_t(ib) + 1 : a;
    }
    while (i0 < i1 && !covered(i0)) ++i0;
    while (i1 > i0 && !covered(i1 - 1)) --i1;
    s0 = i0;
    s1 = i1;
}

// The extremes of the screen positions a span moves.
struct SpanBox {
    int16_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};

#if defined(__SSE2__)
// Points i to i + 3 of the walk, point i at p[Dir·i].
template <int Dir>
__m128 walk_load4(const float* p, int32_t i)
{
    if constexpr (Dir > 0) return _mm_loadu_ps(p + i);
    const __m128 v = _mm_loadu_ps(p - i - 3);
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}

__m128i reverse16(__m128i v)
{
    v = _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3)), _MM_SHUFFLE(0, 1, 2, 3));
}

// Points i to i + 7 of the walk, point i at p[Dir·i].
template <int Dir>
__m128i walk_load8(const int16_t* p, int32_t i)
{
    if constexpr (Dir > 0) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    return reverse16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p - i - 7)));
}

template <int Dir>
void walk_store8(int16_t* p, int32_t i, __m128i v)
{
    if constexpr (Dir > 0) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
    else _mm_storeu_si128(reinterpret_cast<__m128i*>(p - i - 7), reverse16(v));
}

// The bytes of points i to i + 7 as 16-bit lanes.
template <int Dir>
__m128i walk_load8_bytes(const uint8_t* p, int32_t i)
{
    const __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(Dir > 0 ? p + i : p - i - 7)),
                                        _mm_setzero_si128());
    return Dir > 0 ? v : reverse16(v);
}

inline __m128i select16(__m128i mask, __m128i a, __m128i b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
#endif

// The first point of [a, b) that the profile z lies below (point i of the walk at h[Dir·i]), b
// when none is.
template <int Dir>
int32_t first_below(const float* z, const float* h, int32_t a, int32_t b)
{
    int32_t i = a;
#if defined(__SSE2__)
    for (; i + 4 <= b; i += 4) {
        const int mask = _mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(z + i), walk_load4<Dir>(h, i)));
        if (mask) return i + __builtin_ctz(unsigned(mask));
    }
#endif
    for (; i < b; ++i)
        if (z[i] < h[Dir * i]) return i;
    return b;
}

// One past the last point of [a, b) that the profile lies below, a when none is.
template <int Dir>
int32_t last_below_end(const float* z, const float* h, int32_t a, int32_t b)
{
    int32_t i = b;
#if defined(__SSE2__)
    for (; i - 4 >= a; i -= 4) {
        const int mask = _mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(z + i - 4), walk_load4<Dir>(h, i - 4)));
        if (mask) return i - 4 + (31 - __builtin_clz(unsigned(mask))) + 1;
    }
#endif
    for (; i > a; --i)
        if (z[i - 1] < h[Dir * (i - 1)]) return i;
    return a;
}

// The screen positions of the points a to b of a span (point i of the walk at sx[Dir·i],
// sy[Dir·i], drawn[Dir·i], height h[Dir·i]): a point the profile z lies below takes its new
// position nx[i], ny[i]; the box grows by that and, on a drawn point of a drawn row, by the old
// one. A point not lowered keeps its position and offers a position the box already holds, so
// that nothing branches on where the points lie.
template <int Dir>
void screen_span(const float* z, const float* h, const int16_t* nx, const int16_t* ny, int16_t* sx, int16_t* sy,
                 const uint8_t* drawn, bool meshRow, int32_t a, int32_t b, SpanBox& box)
{
    int32_t i = a;
#if defined(__SSE2__)
    if (i + 8 <= b) {
        const __m128i keepX = _mm_set1_epi16(box.xmin), keepY = _mm_set1_epi16(box.ymin);
        const __m128i rowDrawn = _mm_set1_epi16(meshRow ? -1 : 0), zero = _mm_setzero_si128();
        __m128i xmin = _mm_set1_epi16(box.xmin), xmax = _mm_set1_epi16(box.xmax);
        __m128i ymin = _mm_set1_epi16(box.ymin), ymax = _mm_set1_epi16(box.ymax);
        for (; i + 8 <= b; i += 8) {
            const __m128i c = _mm_packs_epi32(_mm_castps_si128(_mm_cmplt_ps(_mm_loadu_ps(z + i), walk_load4<Dir>(h, i))),
                                              _mm_castps_si128(_mm_cmplt_ps(_mm_loadu_ps(z + i + 4), walk_load4<Dir>(h, i + 4))));
            const __m128i old = _mm_and_si128(_mm_andnot_si128(_mm_cmpeq_epi16(walk_load8_bytes<Dir>(drawn, i), zero), c),
                                              rowDrawn);
            const __m128i newX = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nx + i));
            const __m128i newY = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ny + i));
            const __m128i oldX = walk_load8<Dir>(sx, i), oldY = walk_load8<Dir>(sy, i);
            const __m128i px = select16(c, newX, keepX), py = select16(c, newY, keepY);
            const __m128i ox = select16(old, oldX, px), oy = select16(old, oldY, py);
            xmin = _mm_min_epi16(xmin, _mm_min_epi16(px, ox));
            xmax = _mm_max_epi16(xmax, _mm_max_epi16(px, ox));
            ymin = _mm_min_epi16(ymin, _mm_min_epi16(py, oy));
            ymax = _mm_max_epi16(ymax, _mm_max_epi16(py, oy));
            walk_store8<Dir>(sx, i, select16(c, newX, oldX));
            walk_store8<Dir>(sy, i, select16(c, newY, oldY));
        }
        // The lanes' extremes, the minima as maxima of the complements: x in lanes 0 to 3 and y in
        // 4 to 7 of one vector, each group folded onto its every lane.
        const __m128i ones = _mm_set1_epi16(-1);
        auto fold = [](__m128i v) {
            v = _mm_max_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
            return _mm_max_epi16(v, _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1)));
        };
        const __m128i hi = fold(_mm_max_epi16(_mm_unpacklo_epi64(xmax, ymax), _mm_unpackhi_epi64(xmax, ymax)));
        const __m128i cx = _mm_xor_si128(xmin, ones), cy = _mm_xor_si128(ymin, ones);
        const __m128i lo = fold(_mm_max_epi16(_mm_unpacklo_epi64(cx, cy), _mm_unpackhi_epi64(cx, cy)));
        box.xmax = int16_t(_mm_extract_epi16(hi, 0));
        box.ymax = int16_t(_mm_extract_epi16(hi, 4));
        box.xmin = int16_t(~_mm_extract_epi16(lo, 0));
        box.ymin = int16_t(~_mm_extract_epi16(lo, 4));
    }
#endif
    const int16_t keepX = box.xmin, keepY = box.ymin;
    for (; i < b; ++i) {
        const bool c = z[i] < h[Dir * i];
        const int16_t oldX = sx[Dir * i], oldY = sy[Dir * i];
        const int16_t px = c ? nx[i] : keepX, py = c ? ny[i] : keepY;
        const bool old = c & meshRow & (drawn[Dir * i] != 0);
        const int16_t ox = old ? oldX : px, oy = old ? oldY : py;
        box.xmin = std::min({box.xmin, px, ox});
        box.xmax = std::max({box.xmax, px, ox});
        box.ymin = std::min({box.ymin, py, oy});
        box.ymax = std::max({box.ymax, py, oy});
        sx[Dir * i] = c ? nx[i] : oldX;
        sy[Dir * i] = c ? ny[i] : oldY;
    }
}

void reset_band(BandResult& b, int32_t rows, int32_t cols)
{
    b.cut = b.hitArbor = b.hitTaper = b.hitLength = b.hitBottom = b.hitAttachment = 0;
    b.contact = 0;
    b.localClass = -1;
    b.sawSide0 = b.sawSide2 = b.sawSide3 = 0;
    b.lastSide = -1;
    b.beforeContact.reset();
    b.engagement.reset();
    b.seq = 0;
    b.tipWidth = b.height = b.centerHeight = kNone;
    b.paintMixed = b.watchHit = 0;
    b.passedOver = 0;
    b.dirty.reset();
    b.rowVolume.assign(size_t(rows), 0.0);
    b.rowMoment.assign(size_t(rows), 0.0);
    b.marks.clear();
    b.firstRowCut.assign(size_t(cols), 0);
    if (b.qScratch.size() < size_t(cols)) {
        b.qScratch.resize(size_t(cols));
        b.zScratch.resize(size_t(cols));
    }
}

// The band's walk: everything one band needs, in locals.
struct RowWalk {
    const StampJob& job;
    const KernelState& ks;
    const KernelInputs& in;
    const CurrentTool& t;
    const KernelGridParams& g;
    BandResult& b;
    int32_t bandFirst, bandLast;

    // Bit 0 of a point and its neighbours; a neighbour on another band's row is left for the merge.
    void mark(int32_t ix, int32_t iy)
    {
        for (int32_t y = iy - 1; y <= iy + 1; ++y) {
            if (y < 0 || y > g.lastRow) continue;
            const bool own = y >= bandFirst && y <= bandLast;
            for (int32_t x = ix - 1; x <= ix + 1; ++x) {
                if (x < 0 || x > g.lastCol) continue;
                if (own) g.paint[size_t(y) * size_t(g.nx) + size_t(x)] |= PaintBits::mark;
                else b.marks.push_back(PendingMark{x, y});
            }
        }
    }

    void engage(double r, double z)
    {
        b.engagement.add(r, z - job.tip[2], b.seq++);
    }

    // ARBOR CHECK mode 1: how far the tool must stick out, and the neck it needs, so that the
    // neck and holder would not touch this point. Returns the new reject height.
    float estimate(int32_t zone, double q, double r, float h, float z)
    {
        RequiredValues& rv = *job.required;
        const double tipZ = job.tip[2];
        const double u = r - t.cutterR;
        if (zone == 5) {
            if (t.holderOn) {
                const double zr = (rv.length - t.stickOut) + double(z);
                if (zr < double(h)) rv.length += double(h) - zr;
            }
            return z;
        }
        float prevZ = z;
        if (!job.twoSectionNeck) {
            prevZ = float((rv.neckLength - job.L2) + double(z));
            double zn = tipZ + rv.neckLength;
            if (q > t.marginR2) zn += (u - t.margin) * t.neckSlope2;
            if (double(h) > zn) rv.neckLength += double(h) - zn;
            if (rv.taperLength >= 0) {
                const double zt = double(float(tipZ + job.L2 + t.neckSlope2 * u)) +
                                  double(float((rv.taperSlope - t.neckSlope2) * u));
                if (double(h) > zt) {
                    if (u == 0) {
                        rv.taperLength = -1;
                    } else {
                        rv.taperSlope += (double(h) - zt) / u;
                        rv.taperLength = rv.taperSlope * (t.shankR - t.cutterR);
                    }
                }
            }
            return prevZ;
        }
        double zn;
        if (q <= t.neck2R2) {
            zn = tipZ + rv.neckLength;
            if (q > t.marginR2) zn += (u - t.margin) * t.neckSlope1;
        } else {
            zn = tipZ + rv.neckLength + job.L3;
            if (q > t.neck2MarginR2) zn += (r - t.neck2R - t.neck2Margin) * t.neckSlope2;
        }
        if (double(h) > zn) rv.neckLength += double(h) - zn;
        if (rv.taperLength >= 0 && double(h) > tipZ + job.L2 + u * t.neckSlope2) {
            const double X = q <= t.neck2R2 ? t.cutterR : t.neck2R;
            const double B = double(h) - (tipZ + job.L2) - X * t.neckSlope2;
            if (job.L4 <= 0) {
                if (B > rv.taperLength) rv.taperLength = B;
            } else if (double(h) > tipZ + job.L2 + u * t.neckSlope1) {
                rv.taperLength = -1;
            } else {
                const double v = t.neckSlope1 * B / (t.neckSlope1 - t.neckSlope2);
                if (v > rv.taperLength) rv.taperLength = v;
            }
        }
        return prevZ;
    }

    template <bool RadiusMill>
    void run();
};

// The row procedure. RadiusMill: the radius mill's profile and checks. A profile that falls
// somewhere (the radius mill's is lowest on its ring, not at its axis) rises only beyond the
// stamp's ring radius: a point is measured across the path only when it lies at least that far
// to the side and within the step, and the quick reject waits until the half-row has passed it.
//
// Every half-row of the general tool without the clearance band (with ARBOR CHECK 1, its cutting
// part) takes a shorter road to the same result: it stops where the reach circle ends,
// passes over the points at or below the tip (the walk rejects them at once), evaluates the
// profile over the rest in straight loops, one per zone, and cuts where the profile lies below
// the point. When the profile rises along the walk, the walk's reject test can only pass over
// points the profile would not lower, so the two agree; when it does not rise, the half-row is
// walked point by point.
template <bool RadiusMill>
void RowWalk::run()
{
    const KernelMoveParams& mp = *job.move;
    const CheckModes& checks = in.settings.checks;
    const double p = g.pitch;
    const double tipX = job.tip[0], tipY = job.tip[1], tipZ = job.tip[2];
    const float tipZf = float(tipZ);
    const int32_t halfCode = mp.halfCode;
    const int32_t bandOn = mp.bandOn;
    const double cutterR2 = t.cutterR2, shankR2 = t.shankR2, reachR2 = t.reachR2;
    const double clearance = t.clearance;
    const double centreHeight = mp.centreHeight;
    const int32_t attachOn = t.attachOn;
    const int32_t holderMode = checks.holder;
    const int32_t chipMode = checks.chipWidth, heightMode = checks.fluteLength;
    const bool rejectException = holderMode == 1 && t.lengthDef.type >= 2;
    const uint8_t penBits = t.penBits;
    const double halfDiameter = double(t.diameter) / 2.0;
    const int32_t s = job.meshStep;
    const uint32_t watchCell = in.work.watch_cell;
    const PeakFilter& peak = ks.peak;
    float* const heights = g.heights;
    uint8_t* const paint = g.paint;
    int32_t* const lines = g.lines;
    int16_t* const screen = g.screenXY;
    // A profile that falls somewhere rises only beyond the ring of radius ringR: only there do
    // the distance rules and the quick reject hold.
    const bool ring = RadiusMill || job.ringR2 > 0;
    const double ringR = job.ringR, ringR2 = job.ringR2, flatR2 = t.radiusMillR2;
    const double stepLenX = job.stepX, stepLenY = job.stepY;  // |dx|, |dy| of the step
    const bool fast = !ring && !bandOn && !ks.pointByPoint;
    // The fast walk covers the cutting part. Beyond it nothing is cut with ARBOR CHECK 0; with
    // the other modes the neck, holder and attachment are walked point by point, from the reject
    // height the cutting part left (nearly every point there lies below the holder's height).
    const double fastReach2 = std::min(cutterR2, reachR2);
    const ProfileRoutine profile = fast ? profile_routine(t) : ProfileRoutine{};
    // Beside the fast half-row, a point the quick reject passes over does nothing else unless
    // the clearance band or the neck-taper estimate looks at it.
    const bool passOver = !ks.pointByPoint && !bandOn && !rejectException;
    const bool ballArc = fast && profile.arc == arc_ball;
    // A cut point that only takes its height, paint, line and volume (the cutting part with no
    // rapid check, no offset marks, no dead-centre chip check and no flute-length hit).
    const bool plain = fast && !job.rapid && !job.markOffsets && !(chipMode > 0 && t.deadCentreR2 > 0) && heightMode <= 1;
    const bool highSpeed = job.highSpeed != 0, vertical = job.vertical != 0, keepVolume = job.keepVolume != 0;
    const bool torque = job.torque != 0, screenOn = job.screenOn != 0, batch = in.batchMode != 0;
    const bool peakOn = peak.active != 0;
    const double vx = job.vx, vy = job.vy;
    const int32_t lineValue = job.lineValue, firstCol = mp.firstCol;
    const uint8_t* const meshColumn = ks.meshColumns.data();
    double* const qBuf = b.qScratch.data();
    float* const zBuf = b.zScratch.data();

    for (int32_t iy = bandFirst; iy <= bandLast; ++iy) {
        const bool edgeRow = iy == 0 || iy == g.lastRow;
        const double w = edgeRow ? g.cellArea / 2 : g.cellArea;
        const int32_t m = edgeRow ? iy : s * (iy / s);
        const double dy = tipY - double(iy) * p;
        const bool across = (halfCode == 2 && dy >= 0) || (halfCode == -2 && dy <= 0);
        double rowVolume = 0, rowMoment = 0;
        const size_t rowBase = size_t(iy) * size_t(g.nx);

        // What a point the profile lies below receives: paint byte, line, checks, volume, the
        // new height and its screen position.
        auto cut = [&](int32_t ix, size_t k, float h, float z, double q, double ex, double ey, double r) {
            uint8_t byte;
            if (job.highSpeed) {
                byte = penBits;
            } else {
                byte = uint8_t(paint[k] & ~PaintBits::sideMask);
                int32_t side;
                if (job.vertical) {
                    byte |= PaintBits::sideVertical;
                    side = 1;
                } else {
                    const double cross = job.vx * ey - job.vy * ex;
                    if (cross < 0) {
                        byte |= PaintBits::sideUp;
                        side = 2;
                    } else if (cross > 0) {
                        byte |= PaintBits::sideDown;
                        side = 3;
                    } else {
                        side = 0;
                    }
                }
                b.lastSide = side;
                b.localClass = b.localClass == -1                                      ? side
                               : (b.localClass == 2 && (side == 3 || side == 0))      ? 0
                               : (b.localClass == 3 && (side == 2 || side == 0))      ? 0
                                                                                      : b.localClass;
                if (side == 0) b.sawSide0 = 1;
                else if (side == 2) b.sawSide2 = 1;
                else if (side == 3) b.sawSide3 = 1;
                byte = uint8_t((byte & 0xB0) | penBits);
            }
            paint[k] = byte;
            if (lines) lines[k] = job.lineValue;
            b.cut = 1;
            if (iy == bandFirst) b.firstRowCut[size_t(ix - mp.firstCol)] = 1;
            if (job.markOffsets) mark(ix, iy);

            if (q <= cutterR2) {
                if (job.rapid) {
                    b.paintMixed = 1;
                    mark(ix, iy);
                    if (r < 0) r = std::sqrt(q);
                    engage(r, z);
                } else {
                    if (RadiusMill) {
                        // CHIP-W CHECK on the recessed flat.
                        if (chipMode > 0 && q < flatR2) {
                            if (chipMode == 1) {
                                // The flat would have to stand this much lower; the point
                                // keeps its height.
                                const double need = double(h) - double(z);
                                if (need > b.centerHeight) b.centerHeight = need;
                                return;
                            }
                            mark(ix, iy);
                            b.hitBottom = 1;
                            b.paintMixed = 1;
                            if (r < 0) r = std::sqrt(q);
                            engage(r, z);
                        }
                    } else if (chipMode > 0 && t.deadCentreR2 > 0) {
                        if (chipMode == 1) {
                            if (r < 0) r = std::sqrt(q);
                            const double need = halfDiameter - r;
                            if (need > b.tipWidth) b.tipWidth = need;
                        } else if (q < t.deadCentreR2) {
                            mark(ix, iy);
                            b.hitBottom = 1;
                            b.paintMixed = 1;
                            if (r < 0) r = std::sqrt(q);
                            engage(r, z);
                        }
                    }
                    if (heightMode == 1) {
                        const double need = double(h) - tipZ;
                        if (need > b.height) b.height = need;
                    } else if (heightMode >= 2 && h > mp.fluteTop) {
                        mark(ix, iy);
                        b.hitLength = 1;
                        b.paintMixed = 1;
                        if (r < 0) r = std::sqrt(q);
                        engage(r, z);
                    }
                }
            } else if (holderMode == 2) {
                paint[k] |= PaintBits::mark;
            } else {
                mark(ix, iy);
                if (q <= shankR2) b.hitTaper = 1;
                else if (q <= reachR2) b.hitArbor = 1;
                else b.hitAttachment = 1;
                b.paintMixed = 1;
                if (r < 0) r = std::sqrt(q);
                engage(r, z);
            }

            if (job.keepVolume) {
                const double drop = double(h) - double(z);
                double v = drop * w;
                if (ix == 0 || ix == g.lastCol) v *= 0.5;
                if (peak.active && drop > peak.minDrop) {
                    if (r < 0) r = std::sqrt(q);
                    if (t.cutterR - r < peak.edgeBand) v *= peak.factor;
                }
                rowVolume += v;
                if (job.torque) {
                    if (r < 0) r = std::sqrt(q);
                    rowMoment += v * r;
                }
            }

            if (in.batchMode) {
                heights[k] = z;
                return;
            }
            if (k == size_t(watchCell) && (!ks.watch_by_height || ks.watch_height == h)) b.watchHit = 1;
            heights[k] = z;

            if (job.screenOn) {
                int16_t sx, sy;
                const size_t ky = k + size_t(g.cellCount);
                if (iy == m && meshColumn[ix - mp.firstCol]) {
                    const int32_t oldX = screen[k], oldY = screen[ky];
                    in.display.draw_project_point16(double(ix) * p, double(iy) * p, double(z), &sx, &sy);
                    b.dirty.grow(sx, sy);
                    b.dirty.grow(oldX, oldY);
                } else {
                    in.display.draw_project_point16(double(ix) * p, double(iy) * p, double(z), &sx, &sy);
                    b.dirty.grow(sx, sy);
                }
                screen[k] = sx;
                screen[ky] = sy;
            }
        };

        // The half-row point by point from column `from` outward, with `prevZ` the reject height
        // and `reject` whether the quick reject is in force.
        auto walk = [&](bool left, int32_t from, float prevZ, bool reject) {
            const int32_t stop = left ? mp.firstCol : mp.endCol;
            const int32_t stepX = left ? -1 : 1;
            const bool along = (halfCode == 1 && left) || (halfCode == -1 && !left);
            for (int32_t ix = from; left ? ix >= stop : ix <= stop; ix += stepX) {
                if (passOver && reject) {
                    // The points the quick reject passes over, four at a time.
                    const int32_t count = (stop - ix) * stepX + 1;
                    ix += stepX * first_above(heights + rowBase + ix, stepX, count, prevZ);
                    if (left ? ix < stop : ix > stop) break;
                }
                const size_t k = rowBase + size_t(ix);
                const float h = heights[k];
                const double dx = tipX - double(ix) * p;
                bool ptAlong = along, ptAcross = across;
                if (ring) {
                    const double adx = std::fabs(dx), ady = std::fabs(dy);
                    ptAlong = along && ady >= ringR && adx < stepLenX;
                    ptAcross = across && adx >= ringR && ady < stepLenY;
                }
                // Offsets by the distance rule: a point the tool passed straight over is
                // measured across the direction of travel.
                const double ex = ptAlong ? 0.0 : dx;
                const double ey = ptAcross ? 0.0 : dy;
                double q = -1, qb = 0, r = -1;
                auto distance = [&]() { q = ptAlong ? dy * dy : (ptAcross ? dx * dx : dx * dx + dy * dy); };

                if (bandOn) {
                    distance();
                    const double bd = ptAlong ? std::fabs(dy) - clearance
                                              : (ptAcross ? std::fabs(dx) - clearance : std::sqrt(q) - clearance);
                    qb = bd > 0 ? bd * bd : 0.0;
                    if (qb <= cutterR2) {
                        r = std::sqrt(q);
                        float zb;
                        if constexpr (RadiusMill) zb = sim_radius_mill_band_height(t, tipZ, centreHeight, r);
                        else zb = sim_cutter_height(t, tipZ, centreHeight, qb);
                        if (h > zb) b.contact = 1;
                        else if (job.optimise && double(h) > double(zb) - 0.1) b.contact = 2;
                        if (b.contact > 0) b.engagement.add(r, double(zb) - tipZ, b.seq++);
                        else b.beforeContact.add(r, double(zb) - tipZ, b.seq++);
                    }
                }

                if (reject && h <= prevZ) {
                    if (!rejectException || job.required->taperLength < 0) continue;
                    if (q < 0) distance();
                    if (!(q > cutterR2 && q <= shankR2)) continue;
                }
                if (q < 0) distance();
                if (ring && q >= ringR2) reject = true;  // from the next point on
                if (q > reachR2 && !attachOn) {
                    if (bandOn && qb <= cutterR2) continue;
                    break;
                }

                float z;
                int32_t zone;
                if (RadiusMill && q <= cutterR2) {
                    z = sim_radius_mill_height(t, tipZ, centreHeight, q);
                    zone = 1;
                } else {
                    zone = sim_profile_height(t, job, q, ex, ey, z);
                }
                if (zone == 0) continue;
                prevZ = z;
                if (zone >= 4) {
                    if (holderMode == 0) continue;
                    if (holderMode == 1) {
                        if (r < 0) r = std::sqrt(q);
                        prevZ = estimate(zone, q, r, h, z);
                        continue;
                    }
                }
                if (!(z < h)) continue;
                cut(ix, k, h, z, q, ex, ey, r);
            }
        };

        // The cut of the fast half-row where no check can mark, stop or record at a point: the
        // operations of `cut` for that case, as straight loops over the points from the first to
        // the last one the profile lies below (nearly all of those between are cut too). A loop
        // writes every point of that span, the ones not cut with what they hold, so that nothing
        // branches on where a point lies. What `cut` keeps from point to point follows from the
        // whole set: the volume is summed in walk order, the cut class from the class before and
        // the sides met (a class of 2 or 3 falls to 0 on any other side but 1, and only a first
        // side sets it).
        auto cut_plain = [&](int32_t start, int32_t dir, bool along, double dyRow, int32_t a, int32_t e) {
            auto cut_dir = [&](auto dirTag) __attribute__((always_inline)) {
                constexpr int Dir = decltype(dirTag)::value;
                // What the loops read, in locals: every paint byte stored may alias what a
                // captured reference leads to, which would be loaded again at every point.
                const int32_t st = start;
                const float* const hrow = heights + rowBase + st;
                const float* const zb = zBuf;
                const double* const qb = qBuf;
                const uint8_t pen = penBits;
                auto lowers = [zb, hrow](int32_t i) { return zb[i] < hrow[Dir * i]; };
                const int32_t f = first_below<Dir>(zb, hrow, a, e);
                if (f == e) return;
                const int32_t n = last_below_end<Dir>(zb, hrow, f, e);
                b.cut = 1;
                const double eyRow = across ? 0.0 : dyRow;
                const int32_t colBase = st - firstCol;
                uint8_t* const paintRow = paint + rowBase + st;
                float* const heightRow = heights + rowBase + st;
                // The watched point, when it lies on this half-row.
                int32_t watchI = -1;
                if (!batch && watchCell >= rowBase && watchCell < rowBase + size_t(g.nx)) {
                    const int32_t wi = (int32_t(watchCell - rowBase) - st) * Dir;
                    if (wi >= f && wi < n) watchI = wi;
                }
                if (highSpeed) {
                    for (int32_t i = f; i < n; ++i) {
                        const uint8_t old = paintRow[Dir * i];
                        paintRow[Dir * i] = lowers(i) ? pen : old;
                    }
                } else {
                    // The side of a point by the sign of the cross product of the step and its
                    // offset; a half-row measured along the step has one offset for every point.
                    auto side_of = [&](int32_t i) {
                        if (vertical) return 1;
                        const double ex = along ? 0.0 : tipX - double(st + Dir * i) * p;
                        const double cross = vx * eyRow - vy * ex;
                        return cross < 0 ? 2 : (cross > 0 ? 3 : 0);
                    };
                    auto side_bits = [](int32_t side) {
                        return side == 1   ? PaintBits::sideVertical
                               : side == 2 ? PaintBits::sideUp
                               : side == 3 ? PaintBits::sideDown
                                           : uint8_t(0);
                    };
                    // The points of [i0, i1) the profile lies below take the side; whether one does.
                    auto paint_span = [&](int32_t i0, int32_t i1, int32_t side) {
                        const uint8_t bits = uint8_t(side_bits(side) | pen);
                        uint8_t any = 0;
                        for (int32_t i = i0; i < i1; ++i) {
                            const uint8_t old = paintRow[Dir * i];
                            const bool c = lowers(i);
                            paintRow[Dir * i] = c ? uint8_t((old & 0x80) | bits) : old;
                            any |= uint8_t(c);
                        }
                        return any != 0;
                    };
                    auto cross_at = [&](int32_t i) {
                        const double ex = tipX - double(st + Dir * i) * p;
                        return vx * eyRow - vy * ex;
                    };
                    unsigned seen = 0;
                    if (vertical || along) {
                        const int32_t side = side_of(f);
                        paint_span(f, n, side);
                        seen = 1u << side;
                    } else if (std::isfinite(cross_at(f)) && std::isfinite(cross_at(n - 1))) {
                        // Every operation of the cross product is monotone in the column and
                        // rounds monotonically, so along the walk its sign changes at most twice
                        // (through 0), and between finite ends it is finite: the sides lie in at
                        // most three spans, found by halving with the point's own test.
                        const int32_t s0 = side_of(f), s1 = side_of(n - 1);
                        if (s0 == s1) {
                            paint_span(f, n, s0);
                            seen = 1u << s0;
                        } else {
                            const int32_t b1 =
                                first_holding(f + 1, n - 1, f + 1, [&](int32_t i) { return side_of(i) != s0; });
                            const int32_t b2 = first_holding(b1, n - 1, b1, [&](int32_t i) { return side_of(i) == s1; });
                            paint_span(f, b1, s0);
                            if (b1 < b2 && paint_span(b1, b2, 0)) seen |= 0x1u;
                            paint_span(b2, n, s1);
                            seen |= (1u << s0) | (1u << s1);
                        }
                    } else {
                        uint8_t up = 0, down = 0, level = 0;
                        for (int32_t i = f; i < n; ++i) {
                            const double cross = cross_at(i);
                            const uint8_t c = lowers(i) ? 1 : 0;
                            const uint8_t isUp = cross < 0 ? 1 : 0, isDown = cross > 0 ? 1 : 0;
                            const uint8_t sideBits =
                                uint8_t(isUp * PaintBits::sideUp | isDown * PaintBits::sideDown);
                            const uint8_t old = paintRow[Dir * i];
                            paintRow[Dir * i] = c ? uint8_t((old & 0x80) | sideBits | pen) : old;
                            up |= uint8_t(c & isUp);
                            down |= uint8_t(c & isDown);
                            level |= uint8_t(c & ~(isUp | isDown));
                        }
                        seen = (up ? 0x4u : 0u) | (down ? 0x8u : 0u) | (level ? 0x1u : 0u);
                    }
                    int32_t c = b.localClass;
                    if (c == -1) c = side_of(f);
                    if (c == 2 && (seen & 0x9u)) c = 0;
                    else if (c == 3 && (seen & 0x5u)) c = 0;
                    b.localClass = c;
                    b.lastSide = side_of(n - 1);
                    if (seen & 0x1u) b.sawSide0 = 1;
                    if (seen & 0x4u) b.sawSide2 = 1;
                    if (seen & 0x8u) b.sawSide3 = 1;
                }
                if (lines) {
                    int32_t* const lineRow = lines + rowBase + st;
                    const int32_t lv = lineValue;
                    for (int32_t i = f; i < n; ++i) {
                        const int32_t old = lineRow[Dir * i];
                        lineRow[Dir * i] = lowers(i) ? lv : old;
                    }
                }
                if (iy == bandFirst) {
                    uint8_t* const firstCut = b.firstRowCut.data() + colBase;
                    for (int32_t i = f; i < n; ++i) {
                        const uint8_t old = firstCut[Dir * i];
                        firstCut[Dir * i] = lowers(i) ? 1 : old;
                    }
                }
                if (heightMode == 1) {
                    double top = b.height;
                    for (int32_t i = f; i < n; ++i) {
                        if (!lowers(i)) continue;
                        const double need = double(hrow[Dir * i]) - tipZ;
                        if (need > top) top = need;
                    }
                    b.height = top;
                }
                if (keepVolume) {
                    // In a local: the sum is a chain from point to point, kept out of memory.
                    double volume = rowVolume, moment = rowMoment;
                    const int32_t lastCol = g.lastCol;
                    const double cellW = w, minDrop = peak.minDrop, edgeBand = peak.edgeBand, factor = peak.factor;
                    const double cutterR = t.cutterR;
                    const bool peaks = peakOn, moments = torque;
                    for (int32_t i = f; i < n; ++i) {
                        if (!lowers(i)) continue;
                        const int32_t ix = st + Dir * i;
                        const double drop = double(hrow[Dir * i]) - double(zb[i]);
                        double v = drop * cellW;
                        if (ix == 0 || ix == lastCol) v *= 0.5;
                        if (peaks && drop > minDrop) {
                            const double r = std::sqrt(qb[i]);
                            if (cutterR - r < edgeBand) v *= factor;
                        }
                        volume += v;
                        if (moments) moment += v * std::sqrt(qb[i]);
                    }
                    rowVolume = volume;
                    rowMoment = moment;
                }
                if (watchI >= 0 && lowers(watchI) && (!ks.watch_by_height || ks.watch_height == hrow[Dir * watchI]))
                    b.watchHit = 1;
                if (screenOn) {
                    DisplayHost& display = in.display;
                    int16_t* const sxRow = screen + rowBase;
                    int16_t* const syRow = sxRow + size_t(g.cellCount);
                    // A column not drawn, or a row not drawn, offers the point's new position
                    // again as its old one, which changes nothing.
                    const uint8_t* const drawn = meshColumn + (st - firstCol);
                    const bool meshRow = iy == m;
                    const double y = double(iy) * p;
                    const int32_t col = st;
                    // The span is projected a piece at a time.
                    constexpr int32_t kPiece = 256;
                    alignas(16) int16_t newX[kPiece], newY[kPiece];
                    SpanBox box;
                    for (int32_t i0 = f; i0 < n; i0 += kPiece) {
                        const int32_t i1 = std::min(n, i0 + kPiece);
                        display.draw_project_row16(col + Dir * i0, Dir, i1 - i0, p, y, zb + i0, newX, newY);
                        // The first lowered point's new position stands in for the points not
                        // lowered: the rectangle holds it anyway.
                        if (i0 == f) box = SpanBox{newX[0], newX[0], newY[0], newY[0]};
                        screen_span<Dir>(zb, hrow, newX - i0, newY - i0, sxRow + col, syRow + col, drawn, meshRow, i0,
                                         i1, box);
                    }
                    b.dirty.grow(box.xmax, box.ymax);
                    b.dirty.grow(box.xmin, box.ymin);
                }
                // The heights last: every loop above compares with the old ones.
                for (int32_t i = f; i < n; ++i) {
                    const float h = heightRow[Dir * i], z = zb[i];
                    heightRow[Dir * i] = z < h ? z : h;
                }
            };
            if (dir > 0) cut_dir(std::integral_constant<int, 1>{});
            else cut_dir(std::integral_constant<int, -1>{});
        };

        // The same half-row by zones (see above).
        auto walk_fast = [&](bool left) {
            const int32_t start = left ? mp.centreCol : mp.rightCol;
            const int32_t stop = left ? mp.firstCol : mp.endCol;
            const int32_t dir = left ? -1 : 1;
            const int32_t n = (stop - start) * dir + 1;
            if (n <= 0) return;
            const bool along = (halfCode == 1 && left) || (halfCode == -1 && !left);
            const double dyy = dy * dy;
            auto q_at = [&](int32_t i) {
                const double dx = tipX - double(start + dir * i) * p;
                return along ? dyy : (across ? dx * dx : dx * dx + dyy);
            };
            // q grows along the walk: the points within `limit` are the first ones. Their count
            // is estimated from the chord and then settled by the walk's own q.
            const double a0 = std::fabs(tipX - double(start) * p);
            const double invP = 1.0 / p;  // a guess needs no exact division
            auto estimate = [&](double limit) -> int32_t {
                if (along) return dyy <= limit ? n : 0;
                const double c2 = across ? limit : limit - dyy;
                if (!(c2 >= 0)) return 0;
                const double e = (std::sqrt(c2) - a0) * invP;
                return !(e >= 0) ? 0 : (e >= double(n) ? n : int32_t(e) + 1);
            };
            auto within = [&](double limit) {
                int32_t count = estimate(limit);
                while (count < n && q_at(count) <= limit) ++count;
                while (count > 0 && !(q_at(count - 1) <= limit)) --count;
                return count;
            };
            const int32_t end = within(fastReach2);
            if (end == 0 && holderMode == 0) return;
            const float* const hrow = heights + rowBase + start;  // point i at hrow[dir * i]
            // Points at or below the tip are rejected while the reject height is the tip's.
            int32_t i0 = first_above(hrow, dir, end, tipZf);
            // Points beyond the reach circle do nothing but end the walk, unless an attachment
            // reaches past it.
            const bool rest = holderMode >= 1 && end < n && (attachOn || (reachR2 > fastReach2 && within(reachR2) > end));
            if (i0 == end) {
                if (rest) walk(left, start + dir * end, tipZf, true);
                return;
            }

            // The points the last stamp left at or below this profile; only where the half-row
            // hands no reject height on to the walk beyond the cutting part.
            const int rule = along ? 1 : (across ? 2 : 0);
            int32_t s0 = end, s1 = end;
            // A half-row that runs ahead of the step has next to nothing the last stamp covered.
            const bool behind = rule != 0 || !(double(dir) * (tipX - job.prevX) > 0);
            if (job.skip && !rest && behind && iy >= job.prevFirstRow && iy <= job.prevEndRow) {
                const int32_t c0 = dir > 0 ? job.prevFirstCol - start : start - job.prevEndCol;
                const int32_t c1 = dir > 0 ? job.prevEndCol - start : start - job.prevFirstCol;
                covered_span(std::max(i0, c0), std::min(end, c1 + 1), start, dir, p, tipX, job.prevX, dy,
                             job.prevY - double(iy) * p, rule, job.skipMargin, s0, s1);
            }
            // The ranges walked: the whole, or what lies before and after the passed-over points.
            const int32_t ranges = s0 < s1 ? 2 : 1;
            const int32_t from[2] = {i0, s1}, to[2] = {s0 < s1 ? s0 : end, end};
            int32_t last[2] = {0, 0};
            // The zones' ends along the whole half-row; a zone that reaches past the cutting part
            // ends with it.
            const int32_t zone0End = t.zone0R2 >= fastReach2 ? end : within(t.zone0R2);
            const int32_t zone1End = t.zone1R2 >= fastReach2 ? end : within(t.zone1R2);
            for (int32_t k = 0; k < ranges; ++k) {
                const int32_t a = from[k], e = to[k];
                if (a >= e) {
                    last[k] = a;
                    continue;
                }
                int32_t n0 = t.zone0R2 >= fastReach2 ? e : zone0End;
                int32_t n1 = t.zone1R2 >= fastReach2 ? e : zone1End;
                n0 = std::clamp(n0, a, e);
                n1 = std::clamp(n1, n0, e);
                // The ball's arc rises along the walk (q does not fall, the arc does not fall with
                // q, and rounding keeps both orders), so from the first point where it reaches the
                // highest point of the range on, nothing is cut. That point is looked for near
                // where the exact arc meets that height, with the arc's operations at each point
                // tried, and the profile is evaluated up to it and one point beyond for the rise
                // test.
                int32_t l = e;
                if (ballArc && n1 == e && n0 < e) {
                    const float top = dir > 0 ? highest_dir<1>(hrow, a, e) : highest_dir<-1>(hrow, a, e);
                    const double c2 = t.cornerR2;
                    const double depth = centreHeight - double(top);
                    const int32_t guess = depth > 0 ? estimate(c2 - depth * depth) : e;
                    l = first_holding(n0, e, guess, [&](int32_t i) {
                        const double v = q_at(i);
                        return float(v >= c2 ? centreHeight : centreHeight - std::sqrt(c2 - v)) >= top;
                    });
                }
                last[k] = l;
                const int32_t evalEnd = l < e ? l + 1 : e;
                // Beyond the cutting part the walk reads the distances past the last point
                // evaluated.
                fill_q(qBuf, a, rest ? e : evalEnd, tipX, p, start, dir, rule, dyy);
                const int32_t e0 = std::min(n0, evalEnd), e1 = std::min(n1, evalEnd);
                profile.bottom(t, qBuf, zBuf, a, e0, tipZ);
                profile.arc(t, qBuf, zBuf, e0, e1, centreHeight);
                fill_side(t, qBuf, zBuf, e1, evalEnd, tipZ);
                // Where the profile passed over points it never falls; the test stays as a guard.
                if (!profile_rises(zBuf, a, evalEnd)) {
                    walk(left, start + dir * i0, tipZf, true);
                    return;
                }
            }
            // The reject height the cutting part leaves for the walk beyond it (no points are
            // passed over then) is that of the last point above the reject height of its time, or
            // that height when none is.
            float restZ = rest ? reject_height(zBuf, hrow, dir, i0, last[0], tipZf) : tipZf;
            if (rest) {
                // Past the first, only a height that is no number passes the reject height.
                for (int32_t j = last[0]; j < end;) {
                    j += first_above(hrow + dir * j, dir, end - j, restZ);
                    if (j == end) break;
                    profile.arc(t, qBuf, zBuf, j, j + 1, centreHeight);
                    restZ = zBuf[j];
                    ++j;
                }
            }
            auto cut_at = [&](int32_t i) {
                const int32_t ix = start + dir * i;
                const double dx = tipX - double(ix) * p;
                cut(ix, rowBase + size_t(ix), hrow[dir * i], zBuf[i], qBuf[i], along ? 0.0 : dx, across ? 0.0 : dy, -1);
            };
            for (int32_t k = 0; k < ranges; ++k) {
                if (from[k] >= last[k]) continue;
                if (plain) {
                    cut_plain(start, dir, along, dy, from[k], last[k]);
                } else if (dir > 0) {
                    each_below_dir<1>(zBuf, hrow, from[k], last[k], cut_at);
                } else {
                    each_below_dir<-1>(zBuf, hrow, from[k], last[k], cut_at);
                }
            }
            if (ranges == 2) b.passedOver += s1 - s0;
            if (rest) walk(left, start + dir * end, restZ, true);
        };

        for (int half = 0; half < 2; ++half) {
            const bool left = half == 0;
            if (left ? !mp.leftOn : !mp.rightOn) continue;
            if (fast) {
                walk_fast(left);
            } else {
                // A profile that falls (the radius mill's from its raised flat to its ring) has its
                // quick reject wait, on either half, until the half-row has met a point beyond
                // the ring. Behind a step the points near the axis are not all at or below this
                // profile: after a plunge they stand at the flat's height, above the ring.
                walk(left, left ? mp.centreCol : mp.rightCol, tipZf, !ring);
            }
        }
        b.rowVolume[size_t(iy - bandFirst)] = rowVolume;
        b.rowMoment[size_t(iy - bandFirst)] = rowMoment;
    }
}

}  // namespace

int32_t sim_profile_never_falls(const CurrentTool& t, double tipZ, double C)
{
    const ProfileRoutine r = profile_routine(t);
    auto at = [&](double q) {
        float z;
        if (q <= t.zone0R2) r.bottom(t, &q, &z, 0, 1, tipZ);
        else if (q <= t.zone1R2) r.arc(t, &q, &z, 0, 1, C);
        else fill_side(t, &q, &z, 0, 1, tipZ);
        return z;
    };
    const double top = t.cutterR2;
    const double inf = std::numeric_limits<double>::infinity();
    // Each zone's operations do not fall with q where these hold.
    if ((r.bottom == bottom_cone || r.bottom == bottom_flat_cone) && !(t.bottomSlope >= 0)) return 0;
    if (r.bottom == bottom_oval && !(t.ovalB >= 0 && t.ovalA2 > 0)) return 0;
    if (t.zone1R2 < top && !(t.sideSlope >= 0)) return 0;
    const bool arcWalked = t.zone0R2 < top && t.zone0R2 < t.zone1R2;
    if (arcWalked && r.arc != arc_ball) {
        // Inside the arc the offset from its centre stays on one side, and below the corner
        // radius its square stays within cornerR2.
        if (!(t.cornerR >= 0) || !(t.cornerR2 >= t.cornerR * t.cornerR)) return 0;
        if (r.arc == arc_torus && !(std::sqrt(std::nextafter(t.zone0R2, inf)) - t.arcCentreR >= 0)) return 0;
        if (r.arc == arc_concave && !(t.arcCentreR + t.cornerR - std::sqrt(std::min(t.zone1R2, top)) >= 0)) return 0;
    }
    // Nowhere below the tip, and no fall where one formula hands over to the next.
    if (!(at(0.0) >= float(tipZ))) return 0;
    const double joins[3] = {r.bottom == bottom_flat_cone ? t.tipFlatR2 : -1.0, t.zone0R2, t.zone1R2};
    for (double q : joins)
        if (q >= 0 && q < top && !(at(std::nextafter(q, inf)) >= at(q))) return 0;
    return 1;
}

double sim_profile_rise_from(const CurrentTool& t)
{
    const ProfileRoutine r = profile_routine(t);
    const double top = t.cutterR2;
    const double inf = std::numeric_limits<double>::infinity();
    // A zone whose own operations fall: nothing is known inside the cutting part.
    if ((r.bottom == bottom_cone || r.bottom == bottom_flat_cone) && !(t.bottomSlope >= 0)) return top;
    if (r.bottom == bottom_oval && !(t.ovalB >= 0 && t.ovalA2 > 0)) return top;
    if (t.zone1R2 < top && !(t.sideSlope >= 0)) return top;
    if (t.zone0R2 < top && t.zone0R2 < t.zone1R2 && r.arc != arc_ball) {
        if (!(t.cornerR >= 0) || !(t.cornerR2 >= t.cornerR * t.cornerR)) return top;
        if (r.arc == arc_torus && !(std::sqrt(std::nextafter(t.zone0R2, inf)) - t.arcCentreR >= 0)) return top;
        if (r.arc == arc_concave && !(t.arcCentreR + t.cornerR - std::sqrt(std::min(t.zone1R2, top)) >= 0)) return top;
    }
    // The heights with the tip at 0, unrounded: a fall where one formula hands over to the next
    // (a concave corner that starts below the bottom). A fall within a micrometre is the rounding
    // of the outline's single-precision sizes (a side line meets the arc it is tangent to a
    // little lower), which the walk has always passed over.
    const double C = t.centreRise, slack = 1e-3;
    auto at = [&](double q) { return cutter_height(t, 0.0, C, q); };
    if (!(at(0.0) >= -slack)) return top;
    double from = 0;
    const double joins[3] = {r.bottom == bottom_flat_cone ? t.tipFlatR2 : -1.0, t.zone0R2, t.zone1R2};
    for (double q : joins) {
        if (!(q >= 0 && q < top)) continue;
        const double z = at(q), next = at(std::nextafter(q, inf));
        if (!(next >= z - slack)) from = std::max(from, q);
    }
    return from;
}

void sim_stamp_rows(const StampJob& job, int32_t firstRow, int32_t lastRow, BandResult& band)
{
    const KernelState& ks = *job.ks;
    const int32_t rows = lastRow >= firstRow ? lastRow - firstRow + 1 : 0;
    reset_band(band, rows, job.move->endCol - job.move->firstCol + 1);
    if (rows == 0) return;
    RowWalk walk{job, ks, *job.in, job.in->tool, ks.grid, band, firstRow, lastRow};
    if (job.radiusMill) walk.run<true>();
    else walk.run<false>();
}
