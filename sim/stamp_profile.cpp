// The tool's radial profile as the stamp evaluates it: the cutting part's height by zone, the
// radius mill's, the neck, holder and attachment, the zone routines the fast row walk runs over
// a half-row, and what the kernel learns of a profile's shape (where it never falls).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "sim/kernel.h"
#include "sim/stamp_internal.h"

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

namespace stamp {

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

}  // namespace stamp

using namespace stamp;

double sim_profile_least_rise(const CurrentTool& t, double reach2)
{
    if (!(reach2 > 0)) return 0;
    const ProfileRoutine r = profile_routine(t);
    // A ball: C - sqrt(cornerR2 - q) rises by 1 / (2 sqrt(cornerR2 - q)) per unit of q, at least
    // 1 / (2 cornerR); its bottom is the axis alone.
    if (r.arc == arc_ball && t.zone0R2 == 0 && t.zone1R2 >= reach2 && t.cornerR > 0 && t.cornerR2 >= reach2 &&
        t.centreRise == t.cornerR && t.cornerR2 == t.cornerR * t.cornerR)
        return 0.5 / t.cornerR * (1 - 1e-9);
    // A cone: k sqrt(q) rises by k / (2 sqrt(q)), at least k / (2 sqrt(reach2)).
    if (r.bottom == bottom_cone && t.zone0R2 >= reach2 && t.bottomSlope > 0)
        return 0.5 * t.bottomSlope / std::sqrt(reach2) * (1 - 1e-9);
    return 0;
}

double sim_profile_flat_reach2(const CurrentTool& t, double reach2)
{
    const ProfileRoutine r = profile_routine(t);
    if (r.bottom == bottom_level) return std::min(t.zone0R2, reach2);
    if (r.bottom == bottom_flat_cone) return std::min({t.tipFlatR2, t.zone0R2, reach2});
    return -1;
}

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
