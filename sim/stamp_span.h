// The straight loops of the fast row walk over the points of a half-row (point i of the walk
// at column start + dir·i): finding the first point above a height, the squared distances, the
// profile's rise, the reject height, the spans the profile lies below and their screen points.
// Each loop computes what the point-by-point walk computes, in the same operations, so that every
// value has the same bits. Only the row walk includes this.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace stamp {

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

#if defined(__x86_64__)
// first_above_dir<1> in the 256-bit registers, eight points at a time (the caller knows the
// processor has them).
__attribute__((target("avx2"))) inline int32_t first_above_wide(const float* h, int32_t end, float top)
{
    int32_t i = 0;
    const __m256 t8 = _mm256_set1_ps(top);
    for (; i + 8 <= end; i += 8) {
        // Not at or below: also a NaN height.
        const int mask = _mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(h + i), t8, _CMP_NLE_UQ));
        if (mask) return i + __builtin_ctz(unsigned(mask));
    }
    for (; i < end; ++i)
        if (!(h[i] <= top)) return i;
    return end;
}
#endif

inline int32_t first_above(const float* h, int32_t dir, int32_t end, float top)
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

inline void fill_q(double* q, int32_t a, int32_t b, double tipX, double p, int32_t start, int32_t dir, int rule, double dyy)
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

// The profile does not fall along the walk from point a to b (a NaN counts as falling).
inline bool profile_rises(const float* z, int32_t a, int32_t b)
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
inline float reject_height(const float* z, const float* h, int32_t dir, int32_t a, int32_t b, float top)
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
// from the last tip) whose squared distance from this tip (tipX), by the distance the walk
// measures now (`rule` as in fill_q), exceeds that from the last tip (px) by `threshold` at
// least, as the range [s0, s1). The difference of the two squared distances is linear along the
// row (for the rule along the step, convex), so the range is contiguous; its ends are settled by
// the computed distances, and a point inside lies as far inside as the ends do, far beyond the
// rounding of either distance. The step's reciprocals (of the pitch and of 2·(tipX - px)) are
// the caller's, taken once for every row: the bounds are guesses.
struct CoverStep {
    double p = 0, invP = 0, tipX = 0, px = 0, invK = 0, threshold = 0;
};

inline CoverStep cover_step(double p, double tipX, double px, double threshold)
{
    const double k = 2.0 * (tipX - px);
    return CoverStep{p, 1.0 / p, tipX, px, k != 0 ? 1.0 / k : 0.0, threshold};
}

inline void covered_span(int32_t a, int32_t b, int32_t start, int32_t dir, const CoverStep& step, double dy, double dy0,
                         int rule, int32_t& s0, int32_t& s1)
{
    const double p = step.p, tipX = step.tipX, px = step.px, threshold = step.threshold;
    s0 = s1 = a;
    if (a >= b) return;
    const double dyy = dy * dy, dyy0 = dy0 * dy0;
    auto covered = [&](int32_t i) {
        const double x = double(start + dir * i) * p;
        const double dx = tipX - x, dx0 = px - x;
        const double q = rule == 1 ? dyy : (rule == 2 ? dx * dx : dx * dx + dyy);
        return dx0 * dx0 + dyy0 - q <= -threshold;
    };
    // The range in X where the exact difference is below -threshold.
    double lo = -std::numeric_limits<double>::infinity(), hi = std::numeric_limits<double>::infinity();
    if (rule == 1) {
        const double rhs = dyy - dyy0 - threshold;
        if (!(rhs >= 0)) return;
        lo = px - std::sqrt(rhs);
        hi = px + std::sqrt(rhs);
    } else {
        // (px - x)² - (tipX - x)² = px² - tipX² + 2x(tipX - px).
        const double c0 = dyy0 - (rule == 2 ? 0.0 : dyy) + px * px - tipX * tipX;
        const double k = 2.0 * (tipX - px);
        const double bound = (-threshold - c0) * step.invK;
        if (k > 0) hi = bound;
        else if (k < 0) lo = bound;
        else if (!(c0 <= -threshold)) return;
    }
    // To walk indices, clamped to [a, b): the first at or after ia, the last at or before ib.
    // Guesses by the reciprocal: one that falls a point inside only passes over a point less.
    const double invP = step.invP;
    const double ia = dir > 0 ? lo * invP - double(start) : double(start) - hi * invP;
    const double ib = dir > 0 ? hi * invP - double(start) : double(start) - lo * invP;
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

// The points i in [a, b) of a half-row whose squared distance (cx - x)² + dyy from a tip at
// column position cx, computed as the walk computes it, is at most `limit`, as the range [s0, s1)
// (the chord of a disc: contiguous, its ends settled by the computed distances).
inline void chord_span(int32_t a, int32_t b, int32_t start, int32_t dir, double p, double cx, double dyy, double limit,
                       int32_t& s0, int32_t& s1)
{
    s0 = s1 = a;
    const double c2 = limit - dyy;
    if (a >= b || !(c2 >= 0)) return;
    auto inside = [&](int32_t i) {
        const double dx = cx - double(start + dir * i) * p;
        return dx * dx + dyy <= limit;
    };
    const double half = std::sqrt(c2);
    const double lo = cx - half, hi = cx + half;
    const double ia = dir > 0 ? lo / p - double(start) : double(start) - hi / p;
    const double ib = dir > 0 ? hi / p - double(start) : double(start) - lo / p;
    if (!(ia <= double(b)) || !(ib >= double(a) - 1)) return;
    int32_t i0 = ia > double(a) ? int32_t(ia) : a, i1 = ib < double(b - 1) ? int32_t(ib) + 1 : b;
    i0 = std::clamp(i0, a, b);
    i1 = std::clamp(i1, i0, b);
    // The guesses are a point off at most: settled by the computed distances.
    while (i0 > a && inside(i0 - 1)) --i0;
    while (i0 < i1 && !inside(i0)) ++i0;
    while (i1 < b && inside(i1)) ++i1;
    while (i1 > i0 && !inside(i1 - 1)) --i1;
    s0 = i0;
    s1 = i1;
}

// The extremes of the screen positions a span moves.
struct SpanBox {
    int16_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};

#if defined(__SSE2__)
// a where the mask is set, else b.
inline __m128d pick(__m128d mask, __m128d a, __m128d b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }

// The profile of a flat bottom or a ball over two points, and the points the ball's arc stands
// clear above, as the lean walks of the row walker take them.
struct BallArc2 {
    __m128d cc, cc2, z0, bottom, outside, zero;
    // C the ball's centre height, c2 its squared radius, zone0 the squared reach of the bottom at
    // height `tip`, clearFrom the least d² + q of a point clear of the arc.
    BallArc2(double C, double c2, double zone0, float tip, double clearFrom)
        : cc(_mm_set1_pd(C)), cc2(_mm_set1_pd(c2)), z0(_mm_set1_pd(zone0)), bottom(_mm_set1_pd(double(tip))),
          outside(_mm_set1_pd(clearFrom)), zero(_mm_setzero_pd())
    {
    }
    // The heights at squared distances v: the bottom up to zone0, else the arc. The bottom's
    // float(tip) is exact as a double, so picking it before the rounding keeps it.
    __m128d height(__m128d v) const
    {
        const __m128d arc = pick(_mm_cmpge_pd(v, cc2), cc, _mm_sub_pd(cc, _mm_sqrt_pd(_mm_sub_pd(cc2, v))));
        return pick(_mm_cmple_pd(v, z0), bottom, arc);
    }
    // The points (mask bits) of heights h (lanes 0 and 1) and squared distances q that lie
    // outside the sphere, below its centre, beyond the first zone.
    int clear(__m128 h, __m128d q) const
    {
        const __m128d d = _mm_sub_pd(cc, _mm_cvtps_pd(h));
        const __m128d out = _mm_cmpge_pd(_mm_add_pd(_mm_mul_pd(d, d), q), outside);
        return _mm_movemask_pd(_mm_and_pd(_mm_and_pd(out, _mm_cmpgt_pd(d, zero)), _mm_cmpgt_pd(q, z0)));
    }
};

// Points i to i + 3 of the walk, point i at p[Dir·i].
template <int Dir>
__m128 walk_load4(const float* p, int32_t i)
{
    if constexpr (Dir > 0) return _mm_loadu_ps(p + i);
    const __m128 v = _mm_loadu_ps(p - i - 3);
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}

inline __m128i reverse16(__m128i v)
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

}  // namespace stamp
