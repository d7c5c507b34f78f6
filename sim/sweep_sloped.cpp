// The sweep of a sloped line of a ball end mill. In a plane of the tool axis each row (or
// column) of grid points across the line meets the moving ball in discs of one radius whose
// lower envelope is a straight tangent line and the end ball; in a general direction the
// envelope is a tilted cylinder and the end ball. The start ball stood there before the move.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "sim/sweep_internal.h"

namespace sweep {

namespace {

double root(double v) { return std::sqrt(v > 0 ? v : 0.0); }

// A point whose height lies more than kNear below the end disc's centre and outside the disc
// with margin, r² < (centre - height)² · kClear, needs no root: it is not cut.
constexpr double kNear = 1e-4, kClear = 1 - 1e-9;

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

// The height point i of one line across is lowered to, from its height h: the tangent line of
// the discs the ball leaves on the line, then the end disc; h when the point is not above
// `lowest` or lies below the disc by more than rounding (the root would put it at or above h).
template <bool Descending>
float envelope_at(const LineEnvelope& e, double p, int32_t i, float h, float lowest)
{
    if (!(h > lowest)) return h;
    const double x = double(i) * p;
    const double u = e.sigma * (x - e.as);
    if (u < (Descending ? e.ue - e.wp : e.ue + e.wp))
        return float(Descending ? e.top - (u + e.wp) / e.k : e.top + (u - e.wp) / e.k);
    const double r2 = e.Rw2 - (x - e.ae) * (x - e.ae);
    const double c = e.Ce - double(h);
    if (c > kNear && r2 < c * c * kClear) return h;
    return float(e.Ce - root(r2));
}

// A walk of the points of one line across from `from` to `to` (either way), lowering each point
// above the envelope onto it with the full update, in the walk's order. The envelope rises along
// the walk from `lowest`, so a point not above that cannot be cut; every other point is
// measured on its own, which keeps each square root independent of the one before.
template <bool Descending>
void walk(Sweep& s, const Axes& a, int32_t across, int32_t from, int32_t to, float lowest, const LineEnvelope& e)
{
    const int32_t step = from <= to ? 1 : -1;
    const ptrdiff_t stride = ptrdiff_t(step) * (a.alongX ? 1 : ptrdiff_t(s.g.nx));
    size_t k = s.index(a.ix(from, across), a.iy(from, across));
    for (int32_t i = from;; i += step, k = size_t(ptrdiff_t(k) + stride)) {
        const float h = s.g.heights[k];
        const float z = envelope_at<Descending>(e, s.p, i, h, lowest);
        if (z < h) s.lower(a.ix(i, across), a.iy(i, across), k, h, z, 0.0, kRapidMark);
        if (i == to) break;
    }
}


// The points lo to hi of one line across lowered onto the envelope with the common cut, in the
// grid's order (the common cut does not depend on it): what `walk` does over the same points.
// The tangent line's few points at one end are measured one by one, the end disc's two at a
// time where the processor allows, in the operations of envelope_at, so that every height has
// the same bits.
template <bool Descending, bool AlongX>
void cut_plain(Sweep& s, PlainCut& c, int32_t across, int32_t lo, int32_t hi, float lowest, const LineEnvelope& e)
{
    const ptrdiff_t stride = AlongX ? 1 : ptrdiff_t(s.g.nx);
    const size_t k0 = AlongX ? s.index(0, across) : s.index(across, 0);
    // The layers and values in locals: a store through the paint layer's bytes may alias memory.
    float* const heights = c.heights;
    uint8_t* const paint = c.paint;
    int32_t* const lines = c.lines;
    const size_t watchCell = c.watchCell;
    const uint8_t pen = c.pen;
    const int32_t line = c.line;
    bool cut = false;
    const double p = s.p, as = e.as, sigma = e.sigma, ae = e.ae, Ce = e.Ce, Rw2 = e.Rw2;
    const double lineEnd = Descending ? e.ue - e.wp : e.ue + e.wp;
    auto at = [&](int32_t i) { return size_t(ptrdiff_t(k0) + ptrdiff_t(i) * stride); };
    auto on_line = [&](int32_t i) { return sigma * (double(i) * p - as) < lineEnd; };
    auto lower = [&](int32_t i, size_t k, float z) {
        if (k != watchCell) {
            heights[k] = z;
            paint[k] = pen;
            if (lines) lines[k] = line;
            cut = true;
        } else {
            s.lower(AlongX ? i : across, AlongX ? across : i, k, heights[k], z, 0.0, kRapidMark);
        }
    };
    auto one = [&](int32_t i) {
        const size_t k = at(i);
        const float h = heights[k];
        const float z = envelope_at<Descending>(e, p, i, h, lowest);
        if (z < h) lower(i, k, z);
    };
    // The tangent line lies at the start's end of the points: u rises with i when sigma is 1.
    if (sigma > 0) {
        for (; lo <= hi && on_line(lo); ++lo) one(lo);
    } else {
        for (; hi >= lo && on_line(hi); --hi) one(hi);
    }
    int32_t i = lo;
#if defined(__SSE2__)
    const __m128d pv = _mm_set1_pd(p), aev = _mm_set1_pd(ae), Rw2v = _mm_set1_pd(Rw2), Cev = _mm_set1_pd(Ce),
                  low = _mm_set1_pd(double(lowest)), zero = _mm_setzero_pd(), near = _mm_set1_pd(kNear),
                  clearly = _mm_set1_pd(kClear);
    // Two points at x (their coordinates) with heights hd: r² of the end disc at them and the
    // bits of those clearly below it.
    struct Disc {
        __m128d r2;
        int clear;
    };
    auto disc = [&](__m128d x, __m128d hd) __attribute__((always_inline)) {
        const __m128d dx = _mm_sub_pd(x, aev);
        const __m128d r2 = _mm_sub_pd(Rw2v, _mm_mul_pd(dx, dx));
        const __m128d d = _mm_sub_pd(Cev, hd);
        const __m128d clear = _mm_and_pd(_mm_cmpgt_pd(d, near), _mm_cmplt_pd(r2, _mm_mul_pd(_mm_mul_pd(d, d), clearly)));
        return Disc{r2, _mm_movemask_pd(clear)};
    };
    // The disc's heights at them, as floats in the low lanes; max(v, 0) is v > 0 ? v : 0, the
    // clamp of root().
    auto on_disc = [&](__m128d r2) __attribute__((always_inline)) {
        return _mm_cvtpd_ps(_mm_sub_pd(Cev, _mm_sqrt_pd(_mm_max_pd(r2, zero))));
    };
    // Float heights and float results compare as their exact doubles.
    if constexpr (AlongX) {
        // Four points at a time, passing over those not above the lowest point; four points all
        // cut (none of them watched) are written at once.
        const __m128 low4 = _mm_set1_ps(lowest);
        const __m128i four = _mm_set1_epi32(4), line4 = _mm_set1_epi32(line);
        const uint32_t pen4 = uint32_t(pen) * 0x01010101u;
        __m128i index = _mm_set_epi32(i + 3, i + 2, i + 1, i);
        for (; i + 3 <= hi; i += 4, index = _mm_add_epi32(index, four)) {
            const size_t k = at(i);
            const __m128 h4 = _mm_loadu_ps(heights + k);
            const int above = _mm_movemask_ps(_mm_cmpgt_ps(h4, low4));
            if (above == 0) continue;
            const Disc d0 = disc(_mm_mul_pd(_mm_cvtepi32_pd(index), pv), _mm_cvtps_pd(h4));
            const Disc d1 = disc(_mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(index, 0xEE)), pv),
                                 _mm_cvtps_pd(_mm_movehl_ps(h4, h4)));
            const int take = above & ~(d0.clear | (d1.clear << 2));
            if (take == 0) continue;
            const __m128 z4 = _mm_movelh_ps(on_disc(d0.r2), on_disc(d1.r2));
            const int lowered = take & _mm_movemask_ps(_mm_cmplt_ps(z4, h4));
            if (lowered == 15 && watchCell - k >= 4) {
                _mm_storeu_ps(heights + k, z4);
                std::memcpy(paint + k, &pen4, 4);
                if (lines) _mm_storeu_si128(reinterpret_cast<__m128i*>(lines + k), line4);
                cut = true;
            } else {
                alignas(16) float z[4];
                _mm_store_ps(z, z4);
                for (int bits = lowered; bits; bits &= bits - 1) {
                    const int j = __builtin_ctz(unsigned(bits));
                    lower(i + j, k + size_t(j), z[j]);
                }
            }
        }
    }
    for (; i + 1 <= hi; i += 2) {
        const size_t k = at(i);
        const __m128d hd = _mm_set_pd(double(heights[k + size_t(stride)]), double(heights[k]));
        const int above = _mm_movemask_pd(_mm_cmpgt_pd(hd, low));
        if (above == 0) continue;
        const Disc d = disc(_mm_mul_pd(_mm_cvtepi32_pd(_mm_set_epi32(0, 0, i + 1, i)), pv), hd);
        const int take = above & ~d.clear;
        if (take == 0) continue;
        const __m128 z2 = on_disc(d.r2);
        const int lowered = take & _mm_movemask_pd(_mm_cmplt_pd(_mm_cvtps_pd(z2), hd));
        if (lowered & 1) lower(i, k, _mm_cvtss_f32(z2));
        if (lowered & 2) lower(i + 1, k + size_t(stride), _mm_cvtss_f32(_mm_shuffle_ps(z2, z2, 1)));
    }
#endif
    for (; i <= hi; ++i) one(i);
    if (cut) c.cut = true;
}

#if defined(__x86_64__)
// What a sloped line in the XZ plane hands the common cut of all its rows.
struct XzLine {
    double as, ae, bs, zs, R, R2, sigma, ue, k, Ce, slope, Rw2Base;
    int32_t b0, b1;
};

// The common cut of every row of a sloped line in the XZ plane, four points at a time in the
// 256-bit registers where the processor has them, the last block of a row masked. The rows'
// sections, spans and envelopes are those of line_in_plane and each point takes the operations
// of envelope_at lane by lane, so that every height has the same bits as there. A block is
// written back whole, its points not lowered with the values they had; only the points of a
// masked block are touched. The watched point takes the full update. AVX2 is asked for by a
// function attribute, which g++ and clang both honour, on each function that uses the wide
// registers.
//
// The steps: the rows' values planned four at a time (plan4), the rows that meet the grid taken
// with their spans on the end disc (take_rows), then each row's points eight at a time on the end
// disc (disc8), four at a time elsewhere (block), and its last few points masked (cut_row).
template <bool Descending>
struct XzCommonCut {
    // The rows of one batch, planned before any of them is cut.
    static constexpr int32_t kBatch = 32;
    // A row's section, span and envelope, as line_in_plane has them; the points on the tangent
    // line lie at the start's end, below discLo or above discHi.
    struct Row {
        int32_t ib, i0, i1, discLo, discHi;
        double wp, top, lineEnd, Rw2;
        float lowest;
    };
    // The rows' values four at a time, with no branch between them so that the roots and
    // divisions of a whole batch overlap.
    struct Plan {
        alignas(32) double wp[kBatch], top[kBatch], end[kBatch], Rw2[kBatch];
        alignas(16) int32_t i0[kBatch], i1[kBatch];
        alignas(16) float low[kBatch];
    };

    Sweep& s;
    PlainCut& c;
    const XzLine& m;
    double p, as, sigma, ue, k, Ce;
    int32_t lastAlong;
    uint32_t pen4;
    uint64_t pen8;
    uint8_t pen;
    int32_t lineValue;
    bool cut = false;

    __attribute__((target("avx2"))) XzCommonCut(Sweep& sweep, PlainCut& plain, const XzLine& line)
        : s(sweep), c(plain), m(line), p(sweep.p), as(line.as), sigma(line.sigma), ue(line.ue), k(line.k),
          Ce(line.Ce), lastAlong(sweep.g.lastCol), pen4(uint32_t(plain.pen) * 0x01010101u),
          pen8(uint64_t(pen4) << 32 | pen4), pen(plain.pen), lineValue(plain.line)
    {
    }

    // Lane masks by their bits: 32-bit lanes, and the bytes of four paint points.
    static const int32_t* lanes(int bits)
    {
        alignas(16) static const int32_t kLanes[16][4] = {
            {0, 0, 0, 0},   {-1, 0, 0, 0},   {0, -1, 0, 0},   {-1, -1, 0, 0},   {0, 0, -1, 0},   {-1, 0, -1, 0},
            {0, -1, -1, 0}, {-1, -1, -1, 0}, {0, 0, 0, -1},   {-1, 0, 0, -1},   {0, -1, 0, -1},  {-1, -1, 0, -1},
            {0, 0, -1, -1}, {-1, 0, -1, -1}, {0, -1, -1, -1}, {-1, -1, -1, -1}};
        return kLanes[bits];
    }
    static uint32_t bytes(int bits)
    {
        static const uint32_t kBytes[16] = {0x00000000, 0x000000FF, 0x0000FF00, 0x0000FFFF, 0x00FF0000, 0x00FF00FF,
                                            0x00FFFF00, 0x00FFFFFF, 0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFF00FFFF,
                                            0xFFFF0000, 0xFFFF00FF, 0xFFFFFF00, 0xFFFFFFFF};
        return kBytes[bits];
    }
    static __attribute__((target("avx2"))) __m128i steps() { return _mm_setr_epi32(0, 1, 2, 3); }

    bool on_line(int32_t i, double lineEnd) const { return sigma * (double(i) * p - as) < lineEnd; }

    __attribute__((target("avx2"))) void run();
    __attribute__((always_inline, target("avx2"))) void plan4(int32_t ib, Plan& q, int32_t at) const;
    __attribute__((target("avx2"))) int32_t take_rows(const Plan& q, int32_t first, int32_t count, Row* out) const;
    __attribute__((target("avx2"))) void cut_row(const Row& r);
    __attribute__((always_inline, target("avx2"))) void block(const Row& r, float* heights, uint8_t* paint,
                                                               int32_t* lines, size_t row, size_t watch,
                                                               const __m256d& Rw2v, int32_t i, __m128 h4, int above,
                                                               bool whole);
    __attribute__((always_inline, target("avx2"))) void disc8(float* heights, uint8_t* paint, int32_t* lines,
                                                               const __m256d& Rw2v, int32_t i, __m256 h8, int above);
};

// The rows planned a batch at a time ahead of their cuts, so that the roots and divisions of a
// batch overlap instead of each waiting on the cut of the row before.
template <bool Descending>
__attribute__((target("avx2"))) void XzCommonCut<Descending>::run()
{
    Row rows[kBatch];
    Plan plan;
    for (int32_t first = m.b0; first <= m.b1; first += kBatch) {
        const int32_t count = std::min(m.b1 - first + 1, kBatch);
        for (int32_t at = 0; at < count; at += 4) plan4(first + at, plan, at);
        const int32_t n = take_rows(plan, first, count, rows);
        for (int32_t j = 0; j < n; ++j) cut_row(rows[j]);
    }
    if (cut) c.cut = true;
}

// Rows ib to ib + 3 planned four at a time, in the operations of the scalar plan lane by lane.
template <bool Descending>
inline __attribute__((always_inline, target("avx2"))) void XzCommonCut<Descending>::plan4(int32_t ib, Plan& q,
                                                                                    int32_t at) const
{
    const __m256d pv = _mm256_set1_pd(p), zero = _mm256_setzero_pd();
    const __m256d R2v = _mm256_set1_pd(m.R2), bsv = _mm256_set1_pd(m.bs), slopev = _mm256_set1_pd(m.slope),
                  uev = _mm256_set1_pd(ue), asv = _mm256_set1_pd(as), sigmav = _mm256_set1_pd(sigma),
                  invv = _mm256_set1_pd(s.inv), zsR = _mm256_set1_pd(m.zs + m.R), kv = _mm256_set1_pd(k),
                  Rw2Basev = _mm256_set1_pd(m.Rw2Base), below = _mm256_set1_pd(-2e9), beyond = _mm256_set1_pd(2e9),
                  Cev = _mm256_set1_pd(Ce);
    const __m256d db = _mm256_sub_pd(bsv, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(ib), steps())), pv));
    const __m256d db2 = _mm256_mul_pd(db, db);
    const __m256d w = _mm256_sqrt_pd(_mm256_max_pd(_mm256_sub_pd(R2v, db2), zero));
    const __m256d wp = _mm256_div_pd(w, slopev);
    const __m256d u0 = Descending ? _mm256_xor_pd(wp, _mm256_set1_pd(-0.0)) : wp, u1 = _mm256_add_pd(uev, w);
    const __m256d x0 = _mm256_add_pd(asv, _mm256_mul_pd(sigmav, u0));
    const __m256d x1 = _mm256_add_pd(asv, _mm256_mul_pd(sigmav, u1));
    // std::min(x0, x1) is x1 < x0 ? x1 : x0, std::max(x0, x1) is x0 < x1 ? x1 : x0.
    const __m256d lo = _mm256_min_pd(x1, x0), hi = _mm256_max_pd(x1, x0);
    // to_index of the ceiling or floor: kept within ±2e9.
    const __m256d top = _mm256_sub_pd(zsR, _mm256_mul_pd(kv, wp));
    const __m256d first = _mm256_min_pd(_mm256_max_pd(_mm256_ceil_pd(_mm256_mul_pd(lo, invv)), below), beyond);
    const __m256d last = _mm256_min_pd(_mm256_max_pd(_mm256_floor_pd(_mm256_mul_pd(hi, invv)), below), beyond);
    _mm_store_si128(reinterpret_cast<__m128i*>(q.i0 + at), _mm256_cvttpd_epi32(first));
    _mm_store_si128(reinterpret_cast<__m128i*>(q.i1 + at), _mm256_cvttpd_epi32(last));
    _mm256_store_pd(q.wp + at, wp);
    _mm256_store_pd(q.top + at, top);
    _mm256_store_pd(q.end + at, Descending ? _mm256_sub_pd(uev, wp) : _mm256_add_pd(uev, wp));
    _mm256_store_pd(q.Rw2 + at, _mm256_sub_pd(Rw2Basev, db2));
    _mm_store_ps(q.low + at, _mm256_cvtpd_ps(Descending ? _mm256_sub_pd(Cev, w) : top));
}

// Rows first to first + count - 1 from their planned values; the rows that miss the grid are
// left out. Returns how many.
template <bool Descending>
__attribute__((target("avx2"))) int32_t XzCommonCut<Descending>::take_rows(const Plan& q, int32_t first,
                                                                            int32_t count, Row* out) const
{
    const __m256d pv = _mm256_set1_pd(p), asv = _mm256_set1_pd(as), sigmav = _mm256_set1_pd(sigma);
    int32_t n = 0;
    for (int32_t j = 0; j < count; ++j) {
        const int32_t i0 = q.i0[j], i1 = q.i1[j];
        if (i0 > lastAlong || i1 < 0 || i0 > i1) continue;
        Row& r = out[n++];
        r.ib = first + j;
        r.i0 = std::max(i0, 0);
        r.i1 = std::min(i1, lastAlong);
        r.wp = q.wp[j];
        r.top = q.top[j];
        r.lineEnd = q.end[j];
        r.lowest = q.low[j];
        r.Rw2 = q.Rw2[j];
        r.discLo = r.i0;
        r.discHi = r.i1;
        // The points on the line are a run at one end (u is monotone in i): the first four
        // counted side by side, any further ones one by one.
        const __m256d lineEnd = _mm256_set1_pd(r.lineEnd);
        if (sigma > 0) {
            const __m128i at = _mm_add_epi32(_mm_set1_epi32(r.i0), steps());
            const __m256d u = _mm256_mul_pd(sigmav, _mm256_sub_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(at), pv), asv));
            const int past = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(at, _mm_set1_epi32(r.i1))));
            r.discLo += __builtin_popcount(unsigned(_mm256_movemask_pd(_mm256_cmp_pd(u, lineEnd, _CMP_LT_OQ)) & ~past));
            if (r.discLo == r.i0 + 4)
                while (r.discLo <= r.i1 && on_line(r.discLo, r.lineEnd)) ++r.discLo;
        } else {
            const __m128i at = _mm_sub_epi32(_mm_set1_epi32(r.i1), steps());
            const __m256d u = _mm256_mul_pd(sigmav, _mm256_sub_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(at), pv), asv));
            const int past = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(at, _mm_set1_epi32(r.i0))));
            r.discHi -= __builtin_popcount(unsigned(_mm256_movemask_pd(_mm256_cmp_pd(u, lineEnd, _CMP_LT_OQ)) & ~past));
            if (r.discHi == r.i1 - 4)
                while (r.discHi >= r.i0 && on_line(r.discHi, r.lineEnd)) --r.discHi;
        }
    }
    return n;
}

// One row's points: eight at a time past those not above the row's lowest point, then four,
// then the last few masked.
template <bool Descending>
__attribute__((target("avx2"))) void XzCommonCut<Descending>::cut_row(const Row& r)
{
    const __m256d Rw2v = _mm256_set1_pd(r.Rw2);
    const __m128 low4 = _mm_set1_ps(r.lowest);
    const __m256 low8 = _mm256_set1_ps(r.lowest);
    const size_t row = s.index(0, r.ib);
    float* const heights = c.heights + row;
    uint8_t* const paint = c.paint + row;
    int32_t* const lines = c.lines ? c.lines + row : nullptr;
    const size_t watch = c.watchCell - row;  // wraps past every index when the row holds none
    int32_t i = r.i0;
    for (; i + 7 <= r.i1; i += 8) {
        const __m256 h8 = _mm256_loadu_ps(heights + size_t(i));
        const int above = _mm256_movemask_ps(_mm256_cmp_ps(h8, low8, _CMP_GT_OQ));
        if (above == 0) continue;
        if (i >= r.discLo && i + 7 <= r.discHi && watch - size_t(i) >= 8) {
            disc8(heights, paint, lines, Rw2v, i, h8, above);
            continue;
        }
        if (above & 15) block(r, heights, paint, lines, row, watch, Rw2v, i, _mm256_castps256_ps128(h8), above & 15, true);
        if (above >> 4)
            block(r, heights, paint, lines, row, watch, Rw2v, i + 4, _mm256_extractf128_ps(h8, 1), above >> 4, true);
    }
    if (i + 3 <= r.i1) {
        const __m128 h4 = _mm_loadu_ps(heights + size_t(i));
        const int above = _mm_movemask_ps(_mm_cmpgt_ps(h4, low4));
        if (above) block(r, heights, paint, lines, row, watch, Rw2v, i, h4, above, true);
        i += 4;
    }
    if (i <= r.i1) {
        // The last few points: a block that ends inside the grid's row is read and written back
        // whole, the points past the row's span with the values they had; at the end of the
        // grid's row only the row's points are touched.
        const __m128i valid = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes((1 << (r.i1 - i + 1)) - 1)));
        const bool inside = i + 3 <= lastAlong;
        const __m128 h4 = inside ? _mm_loadu_ps(heights + size_t(i)) : _mm_maskload_ps(heights + size_t(i), valid);
        const int above = _mm_movemask_ps(_mm_and_ps(_mm_cmpgt_ps(h4, low4), _mm_castsi128_ps(valid)));
        if (above) block(r, heights, paint, lines, row, watch, Rw2v, i, h4, above, inside);
    }
}

// Block i of a row: heights h4 and the bits of those above the row's lowest point; `whole` when
// all four points belong to the row.
template <bool Descending>
inline __attribute__((always_inline, target("avx2"))) void XzCommonCut<Descending>::block(
    const Row& r, float* heights, uint8_t* paint, int32_t* lines, size_t row, size_t watch, const __m256d& Rw2v,
    int32_t i, __m128 h4, int above, bool whole)
{
    const __m256d pv = _mm256_set1_pd(p), aev = _mm256_set1_pd(m.ae), Cev = _mm256_set1_pd(Ce),
                  zero = _mm256_setzero_pd(), near = _mm256_set1_pd(kNear), clearly = _mm256_set1_pd(kClear);
    const size_t at = size_t(i);
    // r² of the end disc at the four points, and those clearly below it.
    const __m256d x = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(i), steps())), pv);
    const __m256d dx = _mm256_sub_pd(x, aev);
    const __m256d r2 = _mm256_sub_pd(Rw2v, _mm256_mul_pd(dx, dx));
    const __m256d d = _mm256_sub_pd(Cev, _mm256_cvtps_pd(h4));
    const __m256d clear = _mm256_and_pd(_mm256_cmp_pd(d, near, _CMP_GT_OQ),
                                        _mm256_cmp_pd(r2, _mm256_mul_pd(_mm256_mul_pd(d, d), clearly), _CMP_LT_OQ));
    int take = above & ~_mm256_movemask_pd(clear);
    const bool tangent = i < r.discLo || i + 3 > r.discHi;
    __m256d onLine = zero, u = zero;
    if (tangent) {
        u = _mm256_mul_pd(_mm256_set1_pd(sigma), _mm256_sub_pd(x, _mm256_set1_pd(as)));
        onLine = _mm256_cmp_pd(u, _mm256_set1_pd(r.lineEnd), _CMP_LT_OQ);
        take = above & (_mm256_movemask_pd(onLine) | take);
    }
    if (take == 0) return;
    // max(v, 0) is v > 0 ? v : 0, the clamp of root().
    __m256d zd = _mm256_sub_pd(Cev, _mm256_sqrt_pd(_mm256_max_pd(r2, zero)));
    if (tangent && (take & _mm256_movemask_pd(onLine))) {
        const __m256d wpv = _mm256_set1_pd(r.wp), kv = _mm256_set1_pd(k), topv = _mm256_set1_pd(r.top);
        const __m256d t = Descending ? _mm256_sub_pd(topv, _mm256_div_pd(_mm256_add_pd(u, wpv), kv))
                                     : _mm256_add_pd(topv, _mm256_div_pd(_mm256_sub_pd(u, wpv), kv));
        zd = _mm256_blendv_pd(zd, t, onLine);
    }
    const __m128 z4 = _mm256_cvtpd_ps(zd);
    const int low = take & _mm_movemask_ps(_mm_cmplt_ps(z4, h4));
    if (low == 0) return;
    if (watch - at < 4) {
        alignas(16) float z[4];
        _mm_store_ps(z, z4);
        for (int bits = low; bits; bits &= bits - 1) {
            const size_t j = size_t(__builtin_ctz(unsigned(bits)));
            if (at + j == watch) {
                s.lower(i + int32_t(j), r.ib, row + at + j, heights[at + j], z[j], 0.0, kRapidMark);
            } else {
                heights[at + j] = z[j];
                paint[at + j] = pen;
                if (lines) lines[at + j] = lineValue;
                cut = true;
            }
        }
        return;
    }
    cut = true;
    const __m128i line4 = _mm_set1_epi32(lineValue);
    if (low == 15) {
        _mm_storeu_ps(heights + at, z4);
        std::memcpy(paint + at, &pen4, 4);
        if (lines) _mm_storeu_si128(reinterpret_cast<__m128i*>(lines + at), line4);
        return;
    }
    const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes(low)));
    if (whole) {
        _mm_storeu_ps(heights + at, _mm_blendv_ps(h4, z4, _mm_castsi128_ps(mask)));
        uint32_t old;
        std::memcpy(&old, paint + at, 4);
        old = (old & ~bytes(low)) | (pen4 & bytes(low));
        std::memcpy(paint + at, &old, 4);
        if (lines) {
            __m128i* const to = reinterpret_cast<__m128i*>(lines + at);
            _mm_storeu_si128(to, _mm_blendv_epi8(_mm_loadu_si128(to), line4, mask));
        }
    } else {
        _mm_maskstore_ps(heights + at, mask, z4);
        for (int bits = low; bits; bits &= bits - 1) paint[at + size_t(__builtin_ctz(unsigned(bits)))] = pen;
        if (lines) _mm_maskstore_epi32(lines + at, mask, line4);
    }
}

// Eight points i to i + 7 of a row on the end disc, none of them watched, heights h8 and the bits
// of those above the row's lowest point: the two blocks of `block` side by side, lane by lane in
// the same operations, written back at once.
template <bool Descending>
inline __attribute__((always_inline, target("avx2"))) void XzCommonCut<Descending>::disc8(
    float* heights, uint8_t* paint, int32_t* lines, const __m256d& Rw2v, int32_t i, __m256 h8, int above)
{
    const __m256d pv = _mm256_set1_pd(p), aev = _mm256_set1_pd(m.ae), Cev = _mm256_set1_pd(Ce),
                  zero = _mm256_setzero_pd(), near = _mm256_set1_pd(kNear), clearly = _mm256_set1_pd(kClear);
    const size_t at = size_t(i);
    const __m128i index = _mm_add_epi32(_mm_set1_epi32(i), steps());
    const __m256d xa = _mm256_mul_pd(_mm256_cvtepi32_pd(index), pv);
    const __m256d xb = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_add_epi32(index, _mm_set1_epi32(4))), pv);
    const __m256d dxa = _mm256_sub_pd(xa, aev), dxb = _mm256_sub_pd(xb, aev);
    const __m256d r2a = _mm256_sub_pd(Rw2v, _mm256_mul_pd(dxa, dxa)), r2b = _mm256_sub_pd(Rw2v, _mm256_mul_pd(dxb, dxb));
    const __m256d da = _mm256_sub_pd(Cev, _mm256_cvtps_pd(_mm256_castps256_ps128(h8)));
    const __m256d db = _mm256_sub_pd(Cev, _mm256_cvtps_pd(_mm256_extractf128_ps(h8, 1)));
    const __m256d clearA = _mm256_and_pd(_mm256_cmp_pd(da, near, _CMP_GT_OQ),
                                         _mm256_cmp_pd(r2a, _mm256_mul_pd(_mm256_mul_pd(da, da), clearly), _CMP_LT_OQ));
    const __m256d clearB = _mm256_and_pd(_mm256_cmp_pd(db, near, _CMP_GT_OQ),
                                         _mm256_cmp_pd(r2b, _mm256_mul_pd(_mm256_mul_pd(db, db), clearly), _CMP_LT_OQ));
    const int take = above & ~(_mm256_movemask_pd(clearA) | _mm256_movemask_pd(clearB) << 4);
    if (take == 0) return;
    // max(v, 0) is v > 0 ? v : 0, the clamp of root().
    const __m128 za = _mm256_cvtpd_ps(_mm256_sub_pd(Cev, _mm256_sqrt_pd(_mm256_max_pd(r2a, zero))));
    const __m128 zb = _mm256_cvtpd_ps(_mm256_sub_pd(Cev, _mm256_sqrt_pd(_mm256_max_pd(r2b, zero))));
    const __m256 z8 = _mm256_set_m128(zb, za);
    const int low = take & _mm256_movemask_ps(_mm256_cmp_ps(z8, h8, _CMP_LT_OQ));
    if (low == 0) return;
    cut = true;
    const __m256i line8 = _mm256_set1_epi32(lineValue);
    if (low == 255) {
        _mm256_storeu_ps(heights + at, z8);
        std::memcpy(paint + at, &pen8, 8);
        if (lines) _mm256_storeu_si256(reinterpret_cast<__m256i*>(lines + at), line8);
        return;
    }
    const __m256i mask = _mm256_set_m128i(_mm_load_si128(reinterpret_cast<const __m128i*>(lanes(low >> 4))),
                                          _mm_load_si128(reinterpret_cast<const __m128i*>(lanes(low & 15))));
    _mm256_storeu_ps(heights + at, _mm256_blendv_ps(h8, z8, _mm256_castsi256_ps(mask)));
    const uint64_t byteMask = uint64_t(bytes(low >> 4)) << 32 | bytes(low & 15);
    uint64_t old;
    std::memcpy(&old, paint + at, 8);
    old = (old & ~byteMask) | (pen8 & byteMask);
    std::memcpy(paint + at, &old, 8);
    if (lines) {
        __m256i* const to = reinterpret_cast<__m256i*>(lines + at);
        _mm256_storeu_si256(to, _mm256_blendv_epi8(_mm256_loadu_si256(to), line8, mask));
    }
}

template <bool Descending>
__attribute__((target("avx2"))) void xz_common_cut_avx2(Sweep& s, PlainCut& c, const XzLine& m)
{
    XzCommonCut<Descending>(s, c, m).run();
}

#endif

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
    PlainCut plain = s.plain_cut(kRapidMark);
#if defined(__x86_64__)
    if (plain.all && alongX && wide_vectors()) {
        const XzLine m{as, ae, bs, zs, R, R2, sigma, ue, k, Ce, slope, s.t.cornerR2, b0, b1};
        descending ? xz_common_cut_avx2<true>(s, plain, m) : xz_common_cut_avx2<false>(s, plain, m);
        if (plain.cut) s.ks.result.cut = 1;
        return;
    }
#endif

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
    // A line across: the half width w of the ball's section on it, w' and the span of its points
    // (from -w' descending, from w' ascending, to ue + w).
    struct Across {
        double w = 0, wp = 0;
        int32_t i0 = 0, i1 = -1;
        bool hit = false;
    };
    auto across = [&](int32_t ib) {
        Across c;
        const double db = bs - s.coord(ib);
        c.w = root(R2 - db * db);
        c.wp = c.w / slope;
        c.hit = span(descending ? -c.wp : c.wp, ue + c.w, c.i0, c.i1);
        return c;
    };

    // The lines' sections a batch at a time ahead of their cuts, so that the roots and divisions
    // of one batch overlap instead of each waiting on the cut of the line before.
    constexpr int32_t kBatch = 64;
    Across batch[kBatch];
    for (int32_t ib = b0; ib <= b1; ++ib) {
        const int32_t j = (ib - b0) % kBatch;
        if (j == 0)
            for (int32_t n = 0; n < kBatch && ib + n <= b1; ++n) batch[n] = across(ib + n);
        const Across& c = batch[j];
        if (!c.hit) continue;
        const double db = bs - s.coord(ib);
        const double w = c.w, wp = c.wp;
        const int32_t i0 = c.i0, i1 = c.i1;
        const LineEnvelope env{as, sigma, ue, wp, k, zs + R - k * wp, ae, Ce, s.t.cornerR2 - db * db, descending};
        if (plain.all) {
            // The common cut: the points once each, in any order.
            const float lowest = descending ? float(Ce - w) : float(env.top);
            if (descending) alongX ? cut_plain<true, true>(s, plain, ib, i0, i1, lowest, env)
                                   : cut_plain<true, false>(s, plain, ib, i0, i1, lowest, env);
            else alongX ? cut_plain<false, true>(s, plain, ib, i0, i1, lowest, env)
                        : cut_plain<false, false>(s, plain, ib, i0, i1, lowest, env);
        } else if (descending) {
            // Walked from beside the end point both ways, from the lowest point of the row.
            const float lowest = float(Ce - w);
            const int32_t left = std::min(endLine, i1), right = std::max(endLine + 1, i0);
            if (left >= i0) walk<true>(s, a, ib, left, i0, lowest, env);
            if (right <= i1) walk<true>(s, a, ib, right, i1, lowest, env);
        } else {
            // Walked once from the start ball's edge toward and past the end.
            if (minus) walk<false>(s, a, ib, i1, i0, float(env.top), env);
            else walk<false>(s, a, ib, i0, i1, float(env.top), env);
        }
    }
    if (plain.cut) s.ks.result.cut = 1;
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

#if defined(__x86_64__)
namespace {
bool& wide_vectors_on()
{
    static bool on = __builtin_cpu_supports("avx2");
    return on;
}
}  // namespace

bool wide_vectors() { return wide_vectors_on(); }
#else
bool wide_vectors() { return false; }
#endif

void use_wide_vectors(bool on)
{
#if defined(__x86_64__)
    wide_vectors_on() = on && __builtin_cpu_supports("avx2");
#else
    (void)on;
#endif
}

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
