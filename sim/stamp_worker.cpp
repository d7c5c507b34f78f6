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
#include "sim/stamp_internal.h"
#include "sim/stamp_span.h"
#include "sim/sweep_internal.h"

using namespace stamp;

namespace {

constexpr double kNone = -std::numeric_limits<double>::infinity();

// The first of n heights from h on that stands above `top` (or is no number); n when none does.
// `wide`: in the 256-bit registers.
int32_t first_above_row(const float* h, int32_t n, float top, bool wide)
{
#if defined(__x86_64__)
    if (wide) return first_above_wide(h, n, top);
#else
    (void)wide;
#endif
    return first_above_dir<1>(h, n, top);
}

#if defined(__SSE2__)
// The lanes of four points whose bits a mask sets, as a register mask.
alignas(16) constexpr uint32_t kLaneMasks[16][4] = {
    {0, 0, 0, 0}, {~0u, 0, 0, 0}, {0, ~0u, 0, 0}, {~0u, ~0u, 0, 0},
    {0, 0, ~0u, 0}, {~0u, 0, ~0u, 0}, {0, ~0u, ~0u, 0}, {~0u, ~0u, ~0u, 0},
    {0, 0, 0, ~0u}, {~0u, 0, 0, ~0u}, {0, ~0u, 0, ~0u}, {~0u, ~0u, 0, ~0u},
    {0, 0, ~0u, ~0u}, {~0u, 0, ~0u, ~0u}, {0, ~0u, ~0u, ~0u}, {~0u, ~0u, ~0u, ~0u}};

inline __m128 lane_mask(int bits) { return _mm_load_ps(reinterpret_cast<const float*>(kLaneMasks[bits])); }
#endif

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


// One row of a band: where it lies and what it collects.
struct Row {
    int32_t iy = 0;
    double w = 0;          // the weight of its points: half on the first and last row
    int32_t m = 0;         // the mesh row it is drawn with
    double dy = 0;         // tip y less the row's y
    double chord = -1;     // about half the cutting part's chord on the row, for guesses; negative: none
    bool across = false;   // a step along Y passed over the row: points measured across it
    size_t base = 0;       // layer index of the row's first point
    double volume = 0, moment = 0;
};

// A half-row of the fast walk: point i at column start + dir·i, n points to the window's edge.
struct Half {
    bool left = false;
    int32_t start = 0, dir = 1, n = 0;
    bool along = false;        // behind a step along X: every point measured along it
    int rule = 0;              // the distance rule, as in fill_q
    double dyy = 0;            // dy²
    const float* hrow = nullptr;  // point i at hrow[dir·i]
};

// The band's walk: everything one band needs, and the stamp's values it reads at every point,
// in members set once per band.
template <bool RadiusMill>
struct RowWalk {
    const StampJob& job;
    const KernelState& ks;
    const KernelInputs& in;
    const CurrentTool& t;
    const KernelGridParams& g;
    BandResult& b;
    int32_t bandFirst, bandLast;
    const KernelMoveParams& mp;

    double p, tipX, tipY, tipZ, centreHeight;
    float tipZf;
    int32_t halfCode;
    bool bandOn;
    double cutterR2, shankR2, reachR2, clearance;
    int32_t attachOn, holderMode, chipMode, heightMode;
    bool rejectException;      // ARBOR CHECK 1 estimates the neck taper at rejected points
    uint8_t penBits;
    double halfDiameter;
    uint32_t watchCell;
    float* heights;
    uint8_t* paint;
    int32_t* lines;
    int16_t* screen;
    // A profile that falls somewhere rises only beyond the ring of radius ringR: only there do
    // the distance rules and the quick reject hold.
    bool ring;
    double ringR, ringR2, flatR2;
    double stepLenX, stepLenY;  // |dx|, |dy| of the step
    bool fast;                  // half-rows take the fast walk
    // The fast walk covers the cutting part. Beyond it nothing is cut with ARBOR CHECK 0; with
    // the other modes the neck, holder and attachment are walked point by point, from the reject
    // height the cutting part left (nearly every point there lies below the holder's height).
    double fastReach2;
    // Beyond the cutting part no point at or below this height can be cut (the neck, holder and
    // attachment all stand higher); -infinity when that is not known.
    float restFloor;
    double invP;  // 1 / pitch, for guesses that need no exact division
    // Far above the roundings of C - h, its square, the distances and the root: a point whose
    // d² + q reaches this, d = C - h > 0, lies where the ball's arc stands at or above it.
    double clearFrom;
    CoverStep cover;  // the step from the last stamp, for the points it left covered
    // The last chord count_guess took a root for: its squared half-length and its half-length.
    mutable double guessC2 = -1, guessRoot = 0;
    ProfileRoutine profile;
    // Beside the fast half-row, a point the quick reject passes over does nothing else unless
    // the clearance band or the neck-taper estimate looks at it.
    bool passOver;
    bool ballArc;
    // The cutting part is a flat bottom, or a ball (its axis alone the bottom): the half-row's
    // points are evaluated and cut in one pass (lean_range).
    bool lean;
    // A lean band whose window holds nothing the walk beyond the cutting part could meet: its
    // half-rows measured by the plain distance take one pass each (lean_half).
    bool leanRows = false;
    bool wide = false;  // the lean walk takes the 256-bit registers
    int32_t spanLo = 0, spanHi = 0;  // the span of a plain lean range's cut points found so far
    // A cut point that only takes its height, paint, line and volume (the cutting part with no
    // rapid check, no offset marks, no dead-centre chip check and no flute-length hit).
    bool plain;
    bool highSpeed, vertical, keepVolume, torque, screenOn, batch, peakOn;
    double vx, vy;
    int32_t lineValue, firstCol;
    const uint8_t* meshColumn;
    double* qBuf;
    float* zBuf;

    RowWalk(const StampJob& j, BandResult& band, int32_t first, int32_t last);
    void run();

    // ---- what every walk shares
    Row row_at(int32_t iy) const;
    void mark(int32_t ix, int32_t iy);
    void engage(double r, double z) { b.engagement.add(r, z - tipZ, b.seq++); }
    float estimate(int32_t zone, double q, double r, float h, float z);

    // ---- a cut point
    void cut(Row& row, int32_t ix, size_t k, float h, float z, double q, double ex, double ey, double r);
    uint8_t cut_paint(size_t k, double ex, double ey);
    bool cut_checks(const Row& row, int32_t ix, float h, float z, double q, double& r);
    void cut_volume(Row& row, int32_t ix, float h, float z, double q, double& r);
    void cut_store(const Row& row, int32_t ix, size_t k, float h, float z);

    // ---- the half-row point by point
    void walk(Row& row, bool left, int32_t from, float prevZ, bool reject);
    void band_contact(double qb, double r, float h);

    // ---- the fast half-row
    Half half_of(const Row& row, bool left) const;
    double q_at(const Half& hf, const Row& row, int32_t i) const;
    int32_t count_guess(const Half& hf, const Row& row, double limit) const;
    int32_t within(const Half& hf, const Row& row, double limit) const;
    void walk_fast(Row& row, bool left);
    void passed_over(const Half& hf, const Row& row, int32_t i0, int32_t end, int32_t& s0, int32_t& s1) const;
    template <int Dir>
    void lean_range(Row& row, const Half& hf, int32_t a, int32_t e);
    bool without_rest() const;
    bool row_below(const Row& row) const;
    template <int Dir>
    void lean_half(Row& row, const Half& hf);
    template <int Dir>
    int32_t lean_points(Row& row, const Half& hf, int32_t a, int32_t e);
    template <int Dir>
    int32_t lean_walk(Row& row, const Half& hf, int32_t a, int32_t e, bool& beyond);
    template <int Dir>
    int32_t lean_groups(Row& row, const Half& hf, int32_t a, int32_t e, bool& beyond);
#if defined(__x86_64__)
    template <int Dir>
    __attribute__((target("avx2"))) int32_t lean_groups_wide(Row& row, const Half& hf, int32_t a, int32_t e,
                                                             bool& beyond);
#endif
    void lean_cut4(Row& row, const Half& hf, int32_t i, int low, const double* q, const double* dx, const float* z,
                   const float* h);
    void grow_span(int32_t i, int low);
    int32_t evaluate(const Half& hf, const Row& row, int32_t a, int32_t e, int32_t zone0End, int32_t zone1End,
                     bool rest, bool& rises);
    float rest_height(const Half& hf, int32_t i0, int32_t last, int32_t end);

    // ---- the cut of a fast half-row's span, loop by loop
    template <int Dir>
    void cut_span(Row& row, int32_t start, bool along, int32_t a, int32_t e);
    template <int Dir>
    void span_sides(const Row& row, int32_t st, bool along, int32_t f, int32_t n);
    template <int Dir>
    void span_volume(Row& row, int32_t st, int32_t f, int32_t n);
    template <int Dir>
    void span_screen(const Row& row, int32_t st, int32_t f, int32_t n);
};

template <bool RadiusMill>
RowWalk<RadiusMill>::RowWalk(const StampJob& j, BandResult& band, int32_t first, int32_t last)
    : job(j), ks(*j.ks), in(*j.in), t(j.in->tool), g(j.ks->grid), b(band), bandFirst(first), bandLast(last),
      mp(*j.move)
{
    const CheckModes& checks = in.settings.checks;
    p = g.pitch;
    tipX = job.tip[0];
    tipY = job.tip[1];
    tipZ = job.tip[2];
    tipZf = float(tipZ);
    centreHeight = mp.centreHeight;
    halfCode = mp.halfCode;
    bandOn = mp.bandOn != 0;
    cutterR2 = t.cutterR2;
    shankR2 = t.shankR2;
    reachR2 = t.reachR2;
    clearance = t.clearance;
    attachOn = t.attachOn;
    holderMode = checks.holder;
    chipMode = checks.chipWidth;
    heightMode = checks.fluteLength;
    rejectException = holderMode == 1 && t.lengthDef.type >= 2;
    penBits = t.penBits;
    halfDiameter = double(t.diameter) / 2.0;
    watchCell = in.work.watch_cell;
    heights = g.heights;
    paint = g.paint;
    lines = g.lines;
    screen = g.screenXY;
    ring = RadiusMill || job.ringR2 > 0;
    ringR = job.ringR;
    ringR2 = job.ringR2;
    flatR2 = t.radiusMillR2;
    stepLenX = job.stepX;
    stepLenY = job.stepY;
    fast = !ring && !bandOn && !ks.pointByPoint;
    fastReach2 = std::min(cutterR2, reachR2);
    restFloor = fast && holderMode >= 2 ? sim_profile_rest_floor(t, job) : -std::numeric_limits<float>::infinity();
    invP = 1.0 / p;
    clearFrom = t.cornerR2 + 1e-9 * (1.0 + centreHeight * centreHeight + t.cornerR2);
    if (job.skip) cover = cover_step(p, tipX, job.prevX, job.skipFrom);
    profile = fast ? profile_routine(t) : ProfileRoutine{};
    passOver = !ks.pointByPoint && !bandOn && !rejectException;
    ballArc = fast && profile.arc == arc_ball;
    lean = fast && job.neverFalls && profile.bottom == bottom_level &&
           (t.zone0R2 >= fastReach2 || (profile.arc == arc_ball && t.zone0R2 == 0 && t.zone1R2 >= fastReach2));
    plain = fast && !job.rapid && !job.markOffsets && !(chipMode > 0 && t.deadCentreR2 > 0) && heightMode <= 1;
    highSpeed = job.highSpeed != 0;
    vertical = job.vertical != 0;
    keepVolume = job.keepVolume != 0;
    torque = job.torque != 0;
    screenOn = job.screenOn != 0;
    batch = in.batchMode != 0;
    peakOn = ks.peak.active != 0;
    vx = job.vx;
    vy = job.vy;
    lineValue = job.lineValue;
    firstCol = mp.firstCol;
    meshColumn = ks.meshColumns.data();
    qBuf = b.qScratch.data();
    zBuf = b.zScratch.data();
}

// The row procedure: each row's weight, mesh row and offset from the tip, then its left half
// (the centre column and below) and its right half, each walked outward from the tip.
//
// RadiusMill: the radius mill's profile and checks. A profile that falls somewhere (the radius
// mill's is lowest on its ring, not at its axis) rises only beyond the stamp's ring radius: a
// point is measured across the path only when it lies at least that far to the side and within
// the step, and the quick reject waits until the half-row has passed it. Behind a step the points
// near the axis are not all at or below such a profile: after a plunge they stand at the flat's
// height, above the ring.
//
// Every half-row of the general tool without the clearance band (with ARBOR CHECK 1, its cutting
// part) takes a shorter road to the same result (walk_fast).
template <bool RadiusMill>
void RowWalk<RadiusMill>::run()
{
    // The half-chord of the cutting part's circle on the next row is taken while this row is
    // walked, so that its root is ready when the next row guesses its reach.
    auto chord = [&](int32_t iy) {
        const double dy = tipY - double(iy) * p, c2 = fastReach2 - dy * dy;
        return c2 >= 0 ? std::sqrt(c2) : -1.0;
    };
    double nextChord = chord(bandFirst);
    wide = sweep::wide_vectors();
    leanRows = lean && without_rest();
    for (int32_t iy = bandFirst; iy <= bandLast; ++iy) {
        Row row = row_at(iy);
        row.chord = nextChord;
        nextChord = chord(iy + 1);
        if (leanRows && halfCode == 0 && row_below(row)) continue;
        for (int half = 0; half < 2; ++half) {
            const bool left = half == 0;
            if (left ? !mp.leftOn : !mp.rightOn) continue;
            if (fast) walk_fast(row, left);
            else walk(row, left, left ? mp.centreCol : mp.rightCol, tipZf, !ring);
        }
        b.rowVolume[size_t(iy - bandFirst)] = row.volume;
        b.rowMoment[size_t(iy - bandFirst)] = row.moment;
    }
}

template <bool RadiusMill>
Row RowWalk<RadiusMill>::row_at(int32_t iy) const
{
    Row row;
    const bool edgeRow = iy == 0 || iy == g.lastRow;
    const int32_t s = job.meshStep;
    row.iy = iy;
    row.w = edgeRow ? g.cellArea / 2 : g.cellArea;
    // Only the screen reads it (a division a row otherwise).
    row.m = edgeRow || !screenOn ? iy : s * (iy / s);
    row.dy = tipY - double(iy) * p;
    row.across = (halfCode == 2 && row.dy >= 0) || (halfCode == -2 && row.dy <= 0);
    row.base = size_t(iy) * size_t(g.nx);
    return row;
}

// Bit 0 of a point and its neighbours; a neighbour on another band's row is left for the merge.
template <bool RadiusMill>
void RowWalk<RadiusMill>::mark(int32_t ix, int32_t iy)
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

// ARBOR CHECK mode 1: how far the tool must stick out, and the neck it needs, so that the neck
// and holder would not touch this point. Returns the new reject height.
template <bool RadiusMill>
float RowWalk<RadiusMill>::estimate(int32_t zone, double q, double r, float h, float z)
{
    RequiredValues& rv = *job.required;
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
            const double zt =
                double(float(tipZ + job.L2 + t.neckSlope2 * u)) + double(float((rv.taperSlope - t.neckSlope2) * u));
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

// ---- a cut point: what a point the profile lies below receives (paint byte, line, checks,
// volume, the new height and its screen position). r is the point's radius, or negative while
// it is not known.

template <bool RadiusMill>
void RowWalk<RadiusMill>::cut(Row& row, int32_t ix, size_t k, float h, float z, double q, double ex, double ey,
                              double r)
{
    paint[k] = cut_paint(k, ex, ey);
    if (lines) lines[k] = job.lineValue;
    b.cut = 1;
    if (row.iy == bandFirst) b.firstRowCut[size_t(ix - mp.firstCol)] = 1;
    if (job.markOffsets) mark(ix, row.iy);
    if (!cut_checks(row, ix, h, z, q, r)) return;
    if (job.keepVolume) cut_volume(row, ix, h, z, q, r);
    cut_store(row, ix, k, h, z);
}

// The paint byte of a cut point: the tool's pen, and the side of the cut by the sign of the
// cross product of the step and the point's offset. The band's cut class follows the sides met.
template <bool RadiusMill>
uint8_t RowWalk<RadiusMill>::cut_paint(size_t k, double ex, double ey)
{
    if (job.highSpeed) return penBits;
    uint8_t byte = uint8_t(paint[k] & ~PaintBits::sideMask);
    int32_t side;
    if (job.vertical) {
        byte |= PaintBits::sideVertical;
        side = 1;
    } else {
        // Without a branch: the points of a row lie on either side of the path.
        const double cross = job.vx * ey - job.vy * ex;
        const int32_t up = cross < 0 ? 1 : 0, down = cross > 0 ? 1 : 0;
        byte = uint8_t(byte | (up * PaintBits::sideUp) | (down * PaintBits::sideDown));
        side = 2 * up + 3 * down;
    }
    b.lastSide = side;
    b.localClass = b.localClass == -1                                 ? side
                   : (b.localClass == 2 && (side == 3 || side == 0)) ? 0
                   : (b.localClass == 3 && (side == 2 || side == 0)) ? 0
                                                                     : b.localClass;
    b.sawSide0 |= side == 0 ? 1 : 0;
    b.sawSide2 |= side == 2 ? 1 : 0;
    b.sawSide3 |= side == 3 ? 1 : 0;
    return uint8_t((byte & 0xB0) | penBits);
}

// The checks of a cut point: the rapid interference, the chip width and the flute length in the
// cutting part, the neck, holder and attachment beyond it. Returns false when the point keeps its
// height (the radius mill's flat under CHIP-W CHECK 1).
template <bool RadiusMill>
bool RowWalk<RadiusMill>::cut_checks(const Row& row, int32_t ix, float h, float z, double q, double& r)
{
    const int32_t iy = row.iy;
    auto engageHere = [&] {
        if (r < 0) r = std::sqrt(q);
        engage(r, z);
    };
    if (q > cutterR2) {
        if (holderMode == 2) {
            paint[row.base + size_t(ix)] |= PaintBits::mark;
            return true;
        }
        mark(ix, iy);
        if (q <= shankR2) b.hitTaper = 1;
        else if (q <= reachR2) b.hitArbor = 1;
        else b.hitAttachment = 1;
        b.paintMixed = 1;
        engageHere();
        return true;
    }
    if (job.rapid) {
        b.paintMixed = 1;
        mark(ix, iy);
        engageHere();
        return true;
    }
    if (RadiusMill) {
        // CHIP-W CHECK on the recessed flat.
        if (chipMode > 0 && q < flatR2) {
            if (chipMode == 1) {
                // The flat would have to stand this much lower; the point keeps its height.
                const double need = double(h) - double(z);
                if (need > b.centerHeight) b.centerHeight = need;
                return false;
            }
            mark(ix, iy);
            b.hitBottom = 1;
            b.paintMixed = 1;
            engageHere();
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
            engageHere();
        }
    }
    if (heightMode == 1) {
        const double need = double(h) - tipZ;
        if (need > b.height) b.height = need;
    } else if (heightMode >= 2 && h > mp.fluteTop) {
        mark(ix, iy);
        b.hitLength = 1;
        b.paintMixed = 1;
        engageHere();
    }
    return true;
}

// The volume a cut point removes, weighted at the grid's border and by the peak filter.
template <bool RadiusMill>
void RowWalk<RadiusMill>::cut_volume(Row& row, int32_t ix, float h, float z, double q, double& r)
{
    const PeakFilter& peak = ks.peak;
    const double drop = double(h) - double(z);
    double v = drop * row.w;
    if (ix == 0 || ix == g.lastCol) v *= 0.5;
    if (peak.active && drop > peak.minDrop) {
        if (r < 0) r = std::sqrt(q);
        if (t.cutterR - r < peak.edgeBand) v *= peak.factor;
    }
    row.volume += v;
    if (job.torque) {
        if (r < 0) r = std::sqrt(q);
        row.moment += v * r;
    }
}

// The new height of a cut point; outside batch mode the watched point and the screen.
template <bool RadiusMill>
void RowWalk<RadiusMill>::cut_store(const Row& row, int32_t ix, size_t k, float h, float z)
{
    if (in.batchMode) {
        heights[k] = z;
        return;
    }
    if (k == size_t(watchCell) && (!ks.watch_by_height || ks.watch_height == h)) b.watchHit = 1;
    heights[k] = z;
    if (!job.screenOn) return;
    int16_t sx, sy;
    const size_t ky = k + size_t(g.cellCount);
    const int32_t iy = row.iy;
    if (iy == row.m && meshColumn[ix - mp.firstCol]) {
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

// ---- the half-row point by point from column `from` outward, with `prevZ` the reject height
// and `reject` whether the quick reject is in force. At each point: the clearance band, the quick
// reject, the distance, the profile, and the cut where the profile lies below the point.

template <bool RadiusMill>
void RowWalk<RadiusMill>::walk(Row& row, bool left, int32_t from, float prevZ, bool reject)
{
    const int32_t stop = left ? mp.firstCol : mp.endCol;
    const int32_t stepX = left ? -1 : 1;
    const bool along = (halfCode == 1 && left) || (halfCode == -1 && !left);
    const double dy = row.dy;
    for (int32_t ix = from; left ? ix >= stop : ix <= stop; ix += stepX) {
        if (passOver && reject) {
            // The points the quick reject passes over, four at a time.
            const int32_t count = (stop - ix) * stepX + 1;
            ix += stepX * first_above(heights + row.base + ix, stepX, count, prevZ);
            if (left ? ix < stop : ix > stop) break;
        }
        const size_t k = row.base + size_t(ix);
        const float h = heights[k];
        const double dx = tipX - double(ix) * p;
        bool ptAlong = along, ptAcross = row.across;
        if (ring) {
            const double adx = std::fabs(dx), ady = std::fabs(dy);
            ptAlong = along && ady >= ringR && adx < stepLenX;
            ptAcross = row.across && adx >= ringR && ady < stepLenY;
        }
        // Offsets by the distance rule: a point the tool passed straight over is measured
        // across the direction of travel.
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
                band_contact(qb, r, h);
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
        cut(row, ix, k, h, z, q, ex, ey, r);
    }
}

// The clearance band at a point of the cutting part's enlarged profile (squared band distance
// qb): a point above it is in contact; in an optimising run, also one less than 0.1 below it.
template <bool RadiusMill>
void RowWalk<RadiusMill>::band_contact(double qb, double r, float h)
{
    float zb;
    if constexpr (RadiusMill) zb = sim_radius_mill_band_height(t, tipZ, centreHeight, r);
    else zb = sim_cutter_height(t, tipZ, centreHeight, qb);
    if (h > zb) b.contact = 1;
    else if (job.optimise && double(h) > double(zb) - 0.1) b.contact = 2;
    if (b.contact > 0) b.engagement.add(r, double(zb) - tipZ, b.seq++);
    else b.beforeContact.add(r, double(zb) - tipZ, b.seq++);
}

// ---- the fast half-row: it stops where the reach circle ends, passes over the points at or
// below the tip (the walk rejects them at once) and the points the last stamp left covered,
// evaluates the profile over the rest in straight loops, one per zone, and cuts where the profile
// lies below the point. When the profile rises along the walk, the walk's reject test can only
// pass over points the profile would not lower, so the two agree; when it does not rise, the
// half-row is walked point by point.

template <bool RadiusMill>
Half RowWalk<RadiusMill>::half_of(const Row& row, bool left) const
{
    Half hf;
    hf.left = left;
    hf.start = left ? mp.centreCol : mp.rightCol;
    const int32_t stop = left ? mp.firstCol : mp.endCol;
    hf.dir = left ? -1 : 1;
    hf.n = (stop - hf.start) * hf.dir + 1;
    hf.along = (halfCode == 1 && left) || (halfCode == -1 && !left);
    hf.rule = hf.along ? 1 : (row.across ? 2 : 0);
    hf.dyy = row.dy * row.dy;
    hf.hrow = heights + row.base + hf.start;
    return hf;
}

// The squared distance of point i by the distance rule.
template <bool RadiusMill>
double RowWalk<RadiusMill>::q_at(const Half& hf, const Row& row, int32_t i) const
{
    const double dx = tipX - double(hf.start + hf.dir * i) * p;
    return hf.along ? hf.dyy : (row.across ? dx * dx : dx * dx + hf.dyy);
}

// q grows along the walk: the points within `limit` are the first ones. Their count estimated
// from the chord (a guess needs no exact division)...
template <bool RadiusMill>
int32_t RowWalk<RadiusMill>::count_guess(const Half& hf, const Row& row, double limit) const
{
    if (hf.along) return hf.dyy <= limit ? hf.n : 0;
    const double c2 = row.across ? limit : limit - hf.dyy;
    if (!(c2 >= 0)) return 0;
    const double a0 = std::fabs(tipX - double(hf.start) * p);
    // The reach of the cutting part was guessed with the row; the two halves of a row ask for the
    // same chord.
    if (limit == fastReach2 && !row.across && row.chord >= 0) {
        guessC2 = c2;
        guessRoot = row.chord;
    } else if (!(c2 == guessC2)) {
        guessC2 = c2;
        guessRoot = std::sqrt(c2);
    }
    const double e = (guessRoot - a0) * invP;
    return !(e >= 0) ? 0 : (e >= double(hf.n) ? hf.n : int32_t(e) + 1);
}

// ...and settled by the walk's own q.
template <bool RadiusMill>
int32_t RowWalk<RadiusMill>::within(const Half& hf, const Row& row, double limit) const
{
    int32_t count = count_guess(hf, row, limit);
    while (count < hf.n && q_at(hf, row, count) <= limit) ++count;
    while (count > 0 && !(q_at(hf, row, count - 1) <= limit)) --count;
    return count;
}

template <bool RadiusMill>
void RowWalk<RadiusMill>::walk_fast(Row& row, bool left)
{
    const Half hf = half_of(row, left);
    if (hf.n <= 0) return;
    if (leanRows && hf.rule == 0) {
        if (hf.dir > 0) lean_half<1>(row, hf);
        else lean_half<-1>(row, hf);
        return;
    }
    const int32_t dir = hf.dir, start = hf.start;
    const int32_t end = within(hf, row, fastReach2);
    if (end == 0 && holderMode == 0) return;
    // Points at or below the tip are rejected while the reject height is the tip's.
    const int32_t i0 = first_above(hf.hrow, dir, end, tipZf);
    // Points beyond the reach circle do nothing but end the walk, unless an attachment reaches
    // past it; nor does the walk beyond the cutting part where every point lies at or below what
    // stands lowest there (with ARBOR CHECK 1 it estimates the required values at them).
    bool rest =
        holderMode >= 1 && end < hf.n && (attachOn || (reachR2 > fastReach2 && within(hf, row, reachR2) > end));
    if (rest && holderMode >= 2) {
        const float top = dir > 0 ? highest_dir<1>(hf.hrow, end, hf.n) : highest_dir<-1>(hf.hrow, end, hf.n);
        if (top <= restFloor) rest = false;
    }
    if (i0 == end) {
        if (rest) walk(row, left, start + dir * end, tipZf, true);
        return;
    }

    // The points this stamp cannot lower below what the last one left; only where the half-row
    // hands no reject height on to the walk beyond the cutting part.
    int32_t s0 = end, s1 = end;
    if (job.skip && !rest) passed_over(hf, row, i0, end, s0, s1);
    // The ranges walked: the whole, or what lies before and after the passed-over points.
    const int32_t ranges = s0 < s1 ? 2 : 1;
    const int32_t from[2] = {i0, s1}, to[2] = {s0 < s1 ? s0 : end, end};
    int32_t last[2] = {0, 0};
    if (lean && !rest) {
        for (int32_t k = 0; k < ranges; ++k) {
            if (from[k] >= to[k]) continue;
            if (dir > 0) lean_range<1>(row, hf, from[k], to[k]);
            else lean_range<-1>(row, hf, from[k], to[k]);
        }
        if (ranges == 2) b.passedOver += s1 - s0;
        return;
    }
    // The zones' ends along the whole half-row; a zone that reaches past the cutting part ends
    // with it.
    const int32_t zone0End = t.zone0R2 >= fastReach2 ? end : within(hf, row, t.zone0R2);
    const int32_t zone1End = t.zone1R2 >= fastReach2 ? end : within(hf, row, t.zone1R2);
    for (int32_t k = 0; k < ranges; ++k) {
        bool rises = true;
        last[k] = evaluate(hf, row, from[k], to[k], zone0End, zone1End, rest, rises);
        if (!rises) {
            walk(row, left, start + dir * i0, tipZf, true);
            return;
        }
    }
    const float restZ = rest ? rest_height(hf, i0, last[0], end) : tipZf;
    for (int32_t k = 0; k < ranges; ++k) {
        if (from[k] >= last[k]) continue;
        if (plain) {
            if (dir > 0) cut_span<1>(row, start, hf.along, from[k], last[k]);
            else cut_span<-1>(row, start, hf.along, from[k], last[k]);
            continue;
        }
        auto cut_at = [&](int32_t i) {
            const int32_t ix = start + dir * i;
            const double dx = tipX - double(ix) * p;
            cut(row, ix, row.base + size_t(ix), hf.hrow[dir * i], zBuf[i], qBuf[i], hf.along ? 0.0 : dx,
                row.across ? 0.0 : row.dy, -1);
        };
        if (dir > 0) each_below_dir<1>(zBuf, hf.hrow, from[k], last[k], cut_at);
        else each_below_dir<-1>(zBuf, hf.hrow, from[k], last[k], cut_at);
    }
    if (ranges == 2) b.passedOver += s1 - s0;
    if (rest) walk(row, left, start + dir * end, restZ, true);
}

// The points of [i0, end) this stamp cannot lower below what the last stamp left, as one range
// [s0, s1) (empty: s0 = s1 = end): those of the last stamp's window farther from this tip than
// from the last one by job.skipFrom, and those both tips' flat bottoms cover. When the two ranges
// are apart, the longer one.
template <bool RadiusMill>
void RowWalk<RadiusMill>::passed_over(const Half& hf, const Row& row, int32_t i0, int32_t end, int32_t& s0,
                                      int32_t& s1) const
{
    if (row.iy < job.prevFirstRow || row.iy > job.prevEndRow) return;
    const int32_t dir = hf.dir, start = hf.start;
    const int32_t c0 = dir > 0 ? job.prevFirstCol - start : start - job.prevEndCol;
    const int32_t c1 = dir > 0 ? job.prevEndCol - start : start - job.prevFirstCol;
    const int32_t a = std::max(i0, c0), e = std::min(end, c1 + 1);
    if (a >= e) return;
    const double dy0 = job.prevY - double(row.iy) * p;
    // A half-row that runs ahead of the step has next to nothing farther from this tip.
    const bool behind = hf.rule != 0 || !(double(dir) * (tipX - job.prevX) > 0);
    int32_t f0 = end, f1 = end;
    if (behind) covered_span(a, e, start, dir, cover, row.dy, dy0, hf.rule, f0, f1);
    int32_t b0 = end, b1 = end;
    if (job.skipFlat2 >= 0 && hf.rule == 0) {
        int32_t n0, n1, o0, o1;
        chord_span(a, e, start, dir, p, tipX, hf.dyy, job.skipFlat2, n0, n1);
        chord_span(n0, n1, start, dir, p, job.prevX, dy0 * dy0, job.skipFlat2, o0, o1);
        if (o0 < o1) {
            b0 = o0;
            b1 = o1;
        }
    }
    if (f0 >= f1) {
        s0 = b0;
        s1 = b1;
    } else if (b0 >= b1) {
        s0 = f0;
        s1 = f1;
    } else if (std::max(f0, b0) <= std::min(f1, b1)) {
        s0 = std::min(f0, b0);
        s1 = std::max(f1, b1);
    } else if (f1 - f0 >= b1 - b0) {
        s0 = f0;
        s1 = f1;
    } else {
        s0 = b0;
        s1 = b1;
    }
}

// Points a to e of a half-row of a flat bottom or a ball in one pass: each point above the tip
// takes its distance and its height in the operations of the zone routines (the bottom for a
// squared distance up to zone0R2, else the ball's arc), and is cut where that lies below it, in
// walk order. Four points at a time share their loads, distances and roots; four points that all
// lie outside the ball's sphere below its centre by more than the roundings can reach (the arc
// there stands at or above them) take no roots.
template <bool RadiusMill>
template <int Dir>
void RowWalk<RadiusMill>::lean_range(Row& row, const Half& hf, int32_t a, int32_t e)
{
    const float* const hrow = hf.hrow;
    const double tx = tipX, pitch = p, dyy = hf.dyy, c2 = t.cornerR2, C = centreHeight, zone0 = t.zone0R2;
    const float bottom = tipZf;
    const int rule = hf.rule;
    const int32_t start = hf.start;
    auto q_of = [&](int32_t i, double& dx) {
        dx = tx - double(start + Dir * i) * pitch;
        return rule == 1 ? dyy : (rule == 2 ? dx * dx : dx * dx + dyy);
    };
    auto z_of = [&](double q) { return q <= zone0 ? bottom : float(q >= c2 ? C : C - std::sqrt(c2 - q)); };
    auto cut_at = [&](int32_t i, float h, float z, double q, double dx) {
        const int32_t ix = start + Dir * i;
        cut(row, ix, row.base + size_t(ix), h, z, q, hf.along ? 0.0 : dx, row.across ? 0.0 : row.dy, -1);
    };
    int32_t i = a;
#if defined(__SSE2__)
    const __m128 tip4 = _mm_set1_ps(bottom);
    const BallArc2 ball(C, c2, zone0, bottom, clearFrom);
    const __m128d txv = _mm_set1_pd(tx), pv = _mm_set1_pd(pitch), dyyv = _mm_set1_pd(dyy);
    const __m128i lanes = _mm_set_epi32(0, 0, Dir, 0);
    // Two points' offsets and squared distances by the operations of q_of.
    auto q2 = [&](int32_t ix, __m128d& dx) {
        dx = _mm_sub_pd(txv, _mm_mul_pd(_mm_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(ix), lanes)), pv));
        return rule == 1 ? dyyv : (rule == 2 ? _mm_mul_pd(dx, dx) : _mm_add_pd(_mm_mul_pd(dx, dx), dyyv));
    };
    // The four-point groups that have a point above the tip and not clear of the arc, without a
    // branch: only the groups from the first to the last of those are taken one by one.
    auto open4 = [&](int32_t k, __m128 h4, __m128d& qLo, __m128d& qHi, __m128d& dxLo, __m128d& dxHi) {
        const int above = _mm_movemask_ps(_mm_cmpgt_ps(h4, tip4));
        const int32_t ix = start + Dir * k;
        qLo = q2(ix, dxLo);
        qHi = q2(ix + 2 * Dir, dxHi);
        const int clear = ball.clear(h4, qLo) | (ball.clear(_mm_movehl_ps(h4, h4), qHi) << 2);
        return above & ~clear;
    };
    const int32_t groups = e > a ? (e - a) / 4 : 0;
    int32_t firstOpen = groups, lastOpen = -1;
    for (int32_t g4 = 0; g4 < groups; ++g4) {
        __m128d qLo, qHi, dxLo, dxHi;
        const int32_t k = a + 4 * g4;
        const bool open = open4(k, walk_load4<Dir>(hrow, k), qLo, qHi, dxLo, dxHi) != 0;
        firstOpen = open && g4 < firstOpen ? g4 : firstOpen;
        lastOpen = open ? g4 : lastOpen;
    }
    const int32_t groupsEnd = a + 4 * groups;
    for (i = a + 4 * firstOpen; i < a + 4 * (lastOpen + 1); i += 4) {
        const __m128 h4 = walk_load4<Dir>(hrow, i);
        __m128d qLo, qHi, dxLo, dxHi;
        if (open4(i, h4, qLo, qHi, dxLo, dxHi) == 0) continue;
        const __m128 z4 = _mm_movelh_ps(_mm_cvtpd_ps(ball.height(qLo)), _mm_cvtpd_ps(ball.height(qHi)));
        int low = _mm_movemask_ps(_mm_and_ps(_mm_cmplt_ps(z4, h4), _mm_cmpgt_ps(h4, tip4)));
        if (low == 0) continue;
        alignas(16) double q[4], dx[4];
        alignas(16) float z[4], h[4];
        _mm_store_pd(q, qLo);
        _mm_store_pd(q + 2, qHi);
        _mm_store_pd(dx, dxLo);
        _mm_store_pd(dx + 2, dxHi);
        _mm_store_ps(z, z4);
        _mm_store_ps(h, h4);
        for (; low; low &= low - 1) {
            const int32_t j = __builtin_ctz(unsigned(low));
            cut_at(i + j, h[j], z[j], q[j], dx[j]);
        }
    }
    i = groupsEnd;
#endif
    for (; i < e; ++i) {
        const float h = hrow[Dir * i];
        if (!(h > bottom)) continue;
        double dx;
        const double q = q_of(i, dx);
        // Outside the sphere below its centre, as the groups of four test it.
        const double d = C - double(h);
        if (d * d + q >= clearFrom && d > 0 && q > zone0) continue;
        const float z = z_of(q);
        if (z < h) cut_at(i, h, z, q, dx);
    }
}

// Whether no half-row of the band walks beyond its cutting part: with ARBOR CHECK 0 nothing is
// cut there; with nothing wider than the cutting part there is nothing to walk; with the checks
// that cut the neck, holder and attachment, every point of the band's window stands at or below
// what stands lowest there. (ARBOR CHECK 1 estimates at every point beyond.)
template <bool RadiusMill>
bool RowWalk<RadiusMill>::without_rest() const
{
    if (holderMode == 0 || (!attachOn && !(reachR2 > fastReach2))) return true;
    if (holderMode == 1) return false;
    // A height that is no number counts as standing above: the half-rows then take walk_fast.
    const int32_t cols = mp.endCol - mp.firstCol + 1;
    for (int32_t iy = bandFirst; iy <= bandLast; ++iy)
        if (first_above_row(heights + size_t(iy) * size_t(g.nx) + size_t(mp.firstCol), cols, restFloor, wide) < cols)
            return false;
    return true;
}

// Whether a lean row measured by the plain distance has no point to cut: every point within the
// reach circle's chord (and a column or two more each side) stands at or below the
// lowest the profile comes on the row: the arc at the least distance dy², or the tip where the
// bottom reaches the row (the arc does not fall with the distance, and each rounding keeps the
// order).
template <bool RadiusMill>
bool RowWalk<RadiusMill>::row_below(const Row& row) const
{
    if (!(row.chord >= 0)) return true;
    // Truncated towards zero, two columns more each side hold the chord's ends.
    const double lo = (tipX - row.chord) * invP - 2, hi = (tipX + row.chord) * invP + 2;
    const int32_t a = lo > double(mp.firstCol) ? int32_t(lo) : mp.firstCol;
    const int32_t e = hi < double(mp.endCol) ? int32_t(hi) : mp.endCol;
    if (a > e) return true;
    const double dyy = row.dy * row.dy, c2 = t.cornerR2, C = centreHeight;
    const float arc = float(dyy >= c2 ? C : C - std::sqrt(c2 - dyy));
    const float lowest = dyy <= t.zone0R2 ? std::min(tipZf, arc) : arc;
    // A height that is no number counts as standing above: such a point is never cut anyway.
    return first_above_row(heights + row.base + size_t(a), e - a + 1, lowest, wide) == e - a + 1;
}

// A lean half-row measured by the plain distance, with nothing to walk beyond the cutting part:
// the tests of walk_fast and lean_range at every point out to the reach circle, in one pass,
// four points at a time as masks, on either side of the points the last stamp left covered
// (passed_over). A point is cut where it lies within the reach, above the tip, inside the ball's
// sphere (lean_range's test) and above its profile. The squared distance grows along the walk,
// so the first four points all beyond the reach end it.
template <bool RadiusMill>
template <int Dir>
void RowWalk<RadiusMill>::lean_half(Row& row, const Half& hf)
{
    int32_t s0 = hf.n, s1 = hf.n;
    if (job.skip) passed_over(hf, row, 0, hf.n, s0, s1);
    if (s0 >= s1) s0 = s1 = hf.n;
    b.passedOver += s1 - s0;
    const int32_t first = lean_points<Dir>(row, hf, 0, s0);
    if (first == s0 && s1 < hf.n) lean_points<Dir>(row, hf, s1, hf.n);
}

// Points a to e of a lean half-row (lean_half), up to the reach circle. Returns the end of what
// was walked: e, or the first point beyond the reach.
template <bool RadiusMill>
template <int Dir>
int32_t RowWalk<RadiusMill>::lean_points(Row& row, const Half& hf, int32_t a, int32_t e)
{
    bool beyond = false;
    spanLo = spanHi = a;
    const int32_t end = lean_walk<Dir>(row, hf, a, e, beyond);
    // Where no check looks at a cut point, the points found are cut as one span, loop by loop.
    if (plain && spanLo < spanHi) cut_span<Dir>(row, hf.start, false, spanLo, spanHi);
    return end;
}

// The walk of lean_points: its groups of four, then the last few points one by one.
template <bool RadiusMill>
template <int Dir>
int32_t RowWalk<RadiusMill>::lean_walk(Row& row, const Half& hf, int32_t a, int32_t e, bool& beyond)
{
    int32_t i = a;
    // Fewer than four points (the few ahead of what a trailing half-row left covered) go one by one.
    if (e - a >= 4) {
#if defined(__x86_64__)
        if (wide) i = lean_groups_wide<Dir>(row, hf, a, e, beyond);
        else i = lean_groups<Dir>(row, hf, a, e, beyond);
#elif defined(__SSE2__)
        i = lean_groups<Dir>(row, hf, a, e, beyond);
#endif
    }
    if (beyond) return i;
    const float* const hrow = hf.hrow;
    const double c2 = t.cornerR2, C = centreHeight, zone0 = t.zone0R2;
    for (; i < e; ++i) {
        const double dx = tipX - double(hf.start + Dir * i) * p;
        const double q = dx * dx + hf.dyy;
        if (!(q <= fastReach2)) return i;
        const float h = hrow[Dir * i];
        const double d = C - double(h);
        const bool open = h > tipZf && !(d * d + q >= clearFrom && d > 0 && q > zone0);
        const float z = !open ? h : q <= zone0 ? tipZf : float(q >= c2 ? C : C - std::sqrt(c2 - q));
        const bool low = z < h;
        if (plain) {
            zBuf[i] = z;
            qBuf[i] = q;
            grow_span(i, low ? 1 : 0);
        } else if (low) {
            lean_cut4(row, hf, i, 1, &q, &dx, &z, &h);
        }
    }
    return e;
}

// The cut points among four of a lean half-row from point i (bit j of `low`: point i + j), in
// walk order, with their squared distances, offsets, profile heights and heights. (Where no check
// looks at a cut point, `plain`, the walk instead leaves each point's profile height, or its own
// height where it is not cut, and its distance in the walk's scratch for cut_span.)
template <bool RadiusMill>
void RowWalk<RadiusMill>::lean_cut4(Row& row, const Half& hf, int32_t i, int low, const double* q, const double* dx,
                                    const float* z, const float* h)
{
    for (; low; low &= low - 1) {
        const int32_t ix = hf.start + hf.dir * (i + __builtin_ctz(unsigned(low)));
        const int32_t j = __builtin_ctz(unsigned(low));
        cut(row, ix, row.base + size_t(ix), h[j], z[j], q[j], dx[j], row.dy, -1);
    }
}

// The span of a plain lean range grown by the cut points among four from point i (bits of `low`).
template <bool RadiusMill>
void RowWalk<RadiusMill>::grow_span(int32_t i, int low)
{
    if (low == 0) return;
    if (spanLo == spanHi) spanLo = i + __builtin_ctz(unsigned(low));
    spanHi = i + 32 - __builtin_clz(unsigned(low));
}

// The groups of four points of lean_points from a, while four remain before e: each point within
// the reach (q at most fastReach2), above the tip, not clear of the ball's sphere below its centre
// (lean_range's test) and above its profile is cut. Returns where the groups ended; `beyond` is
// set when four points all beyond the reach ended them.
template <bool RadiusMill>
template <int Dir>
int32_t RowWalk<RadiusMill>::lean_groups(Row& row, const Half& hf, int32_t a, int32_t e, bool& beyond)
{
    int32_t i = a;
#if defined(__SSE2__)
    const float* const hrow = hf.hrow;
    const int32_t start = hf.start;
    const __m128 tip4 = _mm_set1_ps(tipZf);
    const BallArc2 ball(centreHeight, t.cornerR2, t.zone0R2, tipZf, clearFrom);
    const __m128d txv = _mm_set1_pd(tipX), pv = _mm_set1_pd(p);
    const __m128d dyyv = _mm_set1_pd(hf.dyy), reach = _mm_set1_pd(fastReach2);
    const __m128i lanes = _mm_set_epi32(0, 0, Dir, 0);
    // Two points' offsets and squared distances, as q_at has them.
    auto q2 = [&](int32_t ix, __m128d& dx) {
        dx = _mm_sub_pd(txv, _mm_mul_pd(_mm_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(ix), lanes)), pv));
        return _mm_add_pd(_mm_mul_pd(dx, dx), dyyv);
    };
    for (; i + 4 <= e; i += 4) {
        __m128d dxLo, dxHi;
        const int32_t ix = start + Dir * i;
        const __m128d qLo = q2(ix, dxLo), qHi = q2(ix + 2 * Dir, dxHi);
        const int within = _mm_movemask_pd(_mm_cmple_pd(qLo, reach)) | (_mm_movemask_pd(_mm_cmple_pd(qHi, reach)) << 2);
        if (within == 0) {
            beyond = true;
            return i;
        }
        const __m128 h4 = walk_load4<Dir>(hrow, i);
        const int open = within & _mm_movemask_ps(_mm_cmpgt_ps(h4, tip4)) &
                         ~(ball.clear(h4, qLo) | (ball.clear(_mm_movehl_ps(h4, h4), qHi) << 2));
        if (open == 0) {
            if (plain) _mm_storeu_ps(zBuf + i, h4);
            continue;
        }
        const __m128 z4 = _mm_movelh_ps(_mm_cvtpd_ps(ball.height(qLo)), _mm_cvtpd_ps(ball.height(qHi)));
        const int low = _mm_movemask_ps(_mm_cmplt_ps(z4, h4)) & open;
        if (plain) {
            const __m128 m = lane_mask(low);
            _mm_storeu_ps(zBuf + i, _mm_or_ps(_mm_and_ps(m, z4), _mm_andnot_ps(m, h4)));
            _mm_storeu_pd(qBuf + i, qLo);
            _mm_storeu_pd(qBuf + i + 2, qHi);
            grow_span(i, low);
            continue;
        }
        if (low == 0) continue;
        alignas(16) double q[4], dx[4];
        alignas(16) float z[4], h[4];
        _mm_store_pd(q, qLo);
        _mm_store_pd(q + 2, qHi);
        _mm_store_pd(dx, dxLo);
        _mm_store_pd(dx + 2, dxHi);
        _mm_store_ps(z, z4);
        _mm_store_ps(h, h4);
        lean_cut4(row, hf, i, low, q, dx, z, h);
    }
#else
    (void)row, (void)hf, (void)e, (void)beyond;
#endif
    return i;
}

#if defined(__x86_64__)
// lean_groups in the 256-bit registers: four points' distances, tests and profile in one
// register each, by the same operations (a compare that is false for a NaN where lean_groups'
// is; a blend where it picks by masks).
template <bool RadiusMill>
template <int Dir>
__attribute__((target("avx2"))) int32_t RowWalk<RadiusMill>::lean_groups_wide(Row& row, const Half& hf, int32_t a,
                                                                               int32_t e, bool& beyond)
{
    int32_t i = a;
    const float* const hrow = hf.hrow;
    const int32_t start = hf.start;
    const double c2 = t.cornerR2, C = centreHeight;
    const __m128 tip4 = _mm_set1_ps(tipZf);
    const __m256d cc = _mm256_set1_pd(C), cc2 = _mm256_set1_pd(c2), z0 = _mm256_set1_pd(t.zone0R2);
    const __m256d bottom4 = _mm256_set1_pd(double(tipZf)), txv = _mm256_set1_pd(tipX), pv = _mm256_set1_pd(p);
    const __m256d dyyv = _mm256_set1_pd(hf.dyy), zero = _mm256_setzero_pd(), reach = _mm256_set1_pd(fastReach2);
    const __m256d outside = _mm256_set1_pd(clearFrom);
    const __m128i lanes = _mm_set_epi32(3 * Dir, 2 * Dir, Dir, 0);
    for (; i + 4 <= e; i += 4) {
        const int32_t ix = start + Dir * i;
        const __m256d dx = _mm256_sub_pd(txv, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(ix), lanes)), pv));
        const __m256d q = _mm256_add_pd(_mm256_mul_pd(dx, dx), dyyv);
        const int within = _mm256_movemask_pd(_mm256_cmp_pd(q, reach, _CMP_LE_OQ));
        if (within == 0) {
            beyond = true;
            return i;
        }
        const __m128 h4 = walk_load4<Dir>(hrow, i);
        const __m256d d = _mm256_sub_pd(cc, _mm256_cvtps_pd(h4));
        const __m256d out = _mm256_cmp_pd(_mm256_add_pd(_mm256_mul_pd(d, d), q), outside, _CMP_GE_OQ);
        const __m256d clear =
            _mm256_and_pd(_mm256_and_pd(out, _mm256_cmp_pd(d, zero, _CMP_GT_OQ)), _mm256_cmp_pd(q, z0, _CMP_GT_OQ));
        const int open = within & _mm_movemask_ps(_mm_cmpgt_ps(h4, tip4)) & ~_mm256_movemask_pd(clear);
        if (open == 0) {
            if (plain) _mm_storeu_ps(zBuf + i, h4);
            continue;
        }
        const __m256d arc = _mm256_blendv_pd(_mm256_sub_pd(cc, _mm256_sqrt_pd(_mm256_sub_pd(cc2, q))), cc,
                                             _mm256_cmp_pd(q, cc2, _CMP_GE_OQ));
        const __m128 z4 = _mm256_cvtpd_ps(_mm256_blendv_pd(arc, bottom4, _mm256_cmp_pd(q, z0, _CMP_LE_OQ)));
        const int low = _mm_movemask_ps(_mm_cmplt_ps(z4, h4)) & open;
        if (plain) {
            _mm_storeu_ps(zBuf + i, _mm_blendv_ps(h4, z4, lane_mask(low)));
            _mm256_storeu_pd(qBuf + i, q);
            grow_span(i, low);
            continue;
        }
        if (low == 0) continue;
        alignas(32) double qs[4], dxs[4];
        alignas(16) float z[4], h[4];
        _mm256_store_pd(qs, q);
        _mm256_store_pd(dxs, dx);
        _mm_store_ps(z, z4);
        _mm_store_ps(h, h4);
        lean_cut4(row, hf, i, low, qs, dxs, z, h);
    }
    return i;
}
#endif

// The profile over points a to e of a range into zBuf (their distances into qBuf), zone by zone.
// Returns the end of what may be cut. `rises` is cleared where the profile falls along the walk.
template <bool RadiusMill>
int32_t RowWalk<RadiusMill>::evaluate(const Half& hf, const Row& row, int32_t a, int32_t e, int32_t zone0End,
                                      int32_t zone1End, bool rest, bool& rises)
{
    if (a >= e) return a;
    int32_t n0 = t.zone0R2 >= fastReach2 ? e : zone0End;
    int32_t n1 = t.zone1R2 >= fastReach2 ? e : zone1End;
    n0 = std::clamp(n0, a, e);
    n1 = std::clamp(n1, n0, e);
    // The ball's arc rises along the walk (q does not fall, the arc does not fall with q, and
    // rounding keeps both orders), so from the first point where it reaches the highest point of
    // the range on, nothing is cut. That point is looked for near where the exact arc meets that
    // height, with the arc's operations at each point tried, and the profile is evaluated up to it
    // and one point beyond for the rise test.
    int32_t l = e;
    if (ballArc && n1 == e && n0 < e) {
        const float top = hf.dir > 0 ? highest_dir<1>(hf.hrow, a, e) : highest_dir<-1>(hf.hrow, a, e);
        const double c2 = t.cornerR2;
        const double depth = centreHeight - double(top);
        const int32_t guess = depth > 0 ? count_guess(hf, row, c2 - depth * depth) : e;
        l = first_holding(n0, e, guess, [&](int32_t i) {
            const double v = q_at(hf, row, i);
            return float(v >= c2 ? centreHeight : centreHeight - std::sqrt(c2 - v)) >= top;
        });
    }
    const int32_t evalEnd = l < e ? l + 1 : e;
    // Beyond the cutting part the walk reads the distances past the last point evaluated.
    fill_q(qBuf, a, rest ? e : evalEnd, tipX, p, hf.start, hf.dir, hf.rule, hf.dyy);
    const int32_t e0 = std::min(n0, evalEnd), e1 = std::min(n1, evalEnd);
    profile.bottom(t, qBuf, zBuf, a, e0, tipZ);
    profile.arc(t, qBuf, zBuf, e0, e1, centreHeight);
    fill_side(t, qBuf, zBuf, e1, evalEnd, tipZ);
    // Where the profile passed over points it never falls; the test stays as a guard.
    rises = profile_rises(zBuf, a, evalEnd);
    return l;
}

// The reject height the cutting part leaves for the walk beyond it (no points are passed over
// then): that of the last point above the reject height of its time, or that height when none
// is.
template <bool RadiusMill>
float RowWalk<RadiusMill>::rest_height(const Half& hf, int32_t i0, int32_t last, int32_t end)
{
    float restZ = reject_height(zBuf, hf.hrow, hf.dir, i0, last, tipZf);
    // Past the first, only a height that is no number passes the reject height.
    for (int32_t j = last; j < end;) {
        j += first_above(hf.hrow + hf.dir * j, hf.dir, end - j, restZ);
        if (j == end) break;
        profile.arc(t, qBuf, zBuf, j, j + 1, centreHeight);
        restZ = zBuf[j];
        ++j;
    }
    return restZ;
}

// ---- the cut of the fast half-row where no check can mark, stop or record at a point: the
// operations of `cut` for that case, as straight loops over the points from the first to the last
// one the profile lies below (nearly all of those between are cut too). A loop writes every point
// of that span, the ones not cut with what they hold, so that nothing branches on where a point
// lies. What `cut` keeps from point to point follows from the whole set: the volume is summed in
// walk order, the cut class from the class before and the sides met (a class of 2 or 3 falls to 0
// on any other side but 1, and only a first side sets it). What the loops read is held in locals:
// every paint byte stored may alias what a member leads to, which would be loaded again at every
// point.

template <bool RadiusMill>
template <int Dir>
void RowWalk<RadiusMill>::cut_span(Row& row, int32_t start, bool along, int32_t a, int32_t e)
{
    const int32_t st = start;
    const float* const hrow = heights + row.base + st;
    const float* const zb = zBuf;
    auto lowers = [zb, hrow](int32_t i) { return zb[i] < hrow[Dir * i]; };
    const int32_t f = first_below<Dir>(zb, hrow, a, e);
    if (f == e) return;
    const int32_t n = last_below_end<Dir>(zb, hrow, f, e);
    b.cut = 1;
    const size_t rowBase = row.base;
    // The watched point, when it lies on this half-row.
    int32_t watchI = -1;
    if (!batch && watchCell >= rowBase && watchCell < rowBase + size_t(g.nx)) {
        const int32_t wi = (int32_t(watchCell - rowBase) - st) * Dir;
        if (wi >= f && wi < n) watchI = wi;
    }
    if (highSpeed) {
        uint8_t* const paintRow = paint + rowBase + st;
        const uint8_t pen = penBits;
        for (int32_t i = f; i < n; ++i) {
            const uint8_t old = paintRow[Dir * i];
            paintRow[Dir * i] = lowers(i) ? pen : old;
        }
    } else {
        span_sides<Dir>(row, st, along, f, n);
    }
    if (lines) {
        int32_t* const lineRow = lines + rowBase + st;
        const int32_t lv = lineValue;
        for (int32_t i = f; i < n; ++i) {
            const int32_t old = lineRow[Dir * i];
            lineRow[Dir * i] = lowers(i) ? lv : old;
        }
    }
    if (row.iy == bandFirst) {
        uint8_t* const firstCut = b.firstRowCut.data() + (st - firstCol);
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
    if (keepVolume) span_volume<Dir>(row, st, f, n);
    if (watchI >= 0 && lowers(watchI) && (!ks.watch_by_height || ks.watch_height == hrow[Dir * watchI]))
        b.watchHit = 1;
    if (screenOn) span_screen<Dir>(row, st, f, n);
    // The heights last: every loop above compares with the old ones.
    float* const heightRow = heights + rowBase + st;
    for (int32_t i = f; i < n; ++i) {
        const float h = heightRow[Dir * i], z = zb[i];
        heightRow[Dir * i] = z < h ? z : h;
    }
}

// The paint bytes of a span with the side of each cut point, and the band's cut class.
template <bool RadiusMill>
template <int Dir>
void RowWalk<RadiusMill>::span_sides(const Row& row, int32_t st, bool along, int32_t f, int32_t n)
{
    const float* const hrow = heights + row.base + st;
    const float* const zb = zBuf;
    uint8_t* const paintRow = paint + row.base + st;
    const uint8_t pen = penBits;
    const bool isVertical = vertical;
    const double tx = tipX, pitch = p, stepX = vx, stepY = vy;
    const double eyRow = row.across ? 0.0 : row.dy;
    auto lowers = [zb, hrow](int32_t i) { return zb[i] < hrow[Dir * i]; };
    // The side of a point by the sign of the cross product of the step and its offset; a
    // half-row measured along the step has one offset for every point.
    auto side_of = [&](int32_t i) {
        if (isVertical) return 1;
        const double ex = along ? 0.0 : tx - double(st + Dir * i) * pitch;
        const double cross = stepX * eyRow - stepY * ex;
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
        const double ex = tx - double(st + Dir * i) * pitch;
        return stepX * eyRow - stepY * ex;
    };
    unsigned seen = 0;
    if (isVertical || along) {
        const int32_t side = side_of(f);
        paint_span(f, n, side);
        seen = 1u << side;
    } else if (std::isfinite(cross_at(f)) && std::isfinite(cross_at(n - 1))) {
        // Every operation of the cross product is monotone in the column and rounds
        // monotonically, so along the walk its sign changes at most twice (through 0), and
        // between finite ends it is finite: the sides lie in at most three spans, found by
        // halving with the point's own test.
        const int32_t s0 = side_of(f), s1 = side_of(n - 1);
        if (s0 == s1) {
            paint_span(f, n, s0);
            seen = 1u << s0;
        } else {
            const int32_t b1 = first_holding(f + 1, n - 1, f + 1, [&](int32_t i) { return side_of(i) != s0; });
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
            const uint8_t sideBits = uint8_t(isUp * PaintBits::sideUp | isDown * PaintBits::sideDown);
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

// The volume (and moment) the span removes, summed in walk order in a local: the sum is a chain
// from point to point, kept out of memory.
template <bool RadiusMill>
template <int Dir>
void RowWalk<RadiusMill>::span_volume(Row& row, int32_t st, int32_t f, int32_t n)
{
    const float* const hrow = heights + row.base + st;
    const float* const zb = zBuf;
    const double* const qb = qBuf;
    const PeakFilter& peak = ks.peak;
    double volume = row.volume, moment = row.moment;
    const int32_t lastCol = g.lastCol;
    const double cellW = row.w, minDrop = peak.minDrop, edgeBand = peak.edgeBand, factor = peak.factor;
    const double cutterR = t.cutterR;
    const bool peaks = peakOn, moments = torque;
    for (int32_t i = f; i < n; ++i) {
        if (!(zb[i] < hrow[Dir * i])) continue;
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
    row.volume = volume;
    row.moment = moment;
}

// The screen positions of the span's cut points and the dirty rectangle they grow. A column not
// drawn, or a row not drawn, offers the point's new position again as its old one, which changes
// nothing.
template <bool RadiusMill>
template <int Dir>
void RowWalk<RadiusMill>::span_screen(const Row& row, int32_t st, int32_t f, int32_t n)
{
    const float* const hrow = heights + row.base + st;
    const float* const zb = zBuf;
    DisplayHost& display = in.display;
    int16_t* const sxRow = screen + row.base;
    int16_t* const syRow = sxRow + size_t(g.cellCount);
    const uint8_t* const drawn = meshColumn + (st - firstCol);
    const bool meshRow = row.iy == row.m;
    const double y = double(row.iy) * p;
    // The span is projected a piece at a time.
    constexpr int32_t kPiece = 256;
    alignas(16) int16_t newX[kPiece], newY[kPiece];
    SpanBox box;
    for (int32_t i0 = f; i0 < n; i0 += kPiece) {
        const int32_t i1 = std::min(n, i0 + kPiece);
        display.draw_project_row16(st + Dir * i0, Dir, i1 - i0, p, y, zb + i0, newX, newY);
        // The first lowered point's new position stands in for the points not lowered: the
        // rectangle holds it anyway.
        if (i0 == f) box = SpanBox{newX[0], newX[0], newY[0], newY[0]};
        screen_span<Dir>(zb, hrow, newX - i0, newY - i0, sxRow + st, syRow + st, drawn, meshRow, i0, i1, box);
    }
    b.dirty.grow(box.xmax, box.ymax);
    b.dirty.grow(box.xmin, box.ymin);
}

}  // namespace

void sim_stamp_rows(const StampJob& job, int32_t firstRow, int32_t lastRow, BandResult& band)
{
    const int32_t rows = lastRow >= firstRow ? lastRow - firstRow + 1 : 0;
    reset_band(band, rows, job.move->endCol - job.move->firstCol + 1);
    if (rows == 0) return;
    if (job.radiusMill) RowWalk<true>(job, band, firstRow, lastRow).run();
    else RowWalk<false>(job, band, firstRow, lastRow).run();
}

float sim_profile_rest_floor(const CurrentTool& t, const StampJob& job)
{
    const float none = -std::numeric_limits<float>::infinity();
    double low = std::numeric_limits<double>::infinity();
    if (t.shankR2 > t.cutterR2) {
        if (!(t.neckSlope1 >= 0) || !(t.neckSlope2 >= 0)) return none;
        low = std::min(low, job.L2);
        if (job.twoSectionNeck) low = std::min(low, job.L2 + job.L3);
    }
    if (t.holderOn) {
        const size_t steps = std::min(size_t(std::max(t.holder.rows + 2, 0)), t.holderStepHeight.size());
        for (size_t k = 0; k < steps; ++k) low = std::min(low, t.holderStepHeight[k]);
    }
    if (t.attachOn) {
        const size_t steps = std::min(size_t(std::max(t.attachCount, 0)), t.attachHeight.size());
        for (size_t k = 0; k < steps; ++k) low = std::min(low, t.attachHeight[k]);
    }
    if (!std::isfinite(low)) return none;
    // Far below the roundings of the heights there, and rounded down.
    const double floor = job.tip[2] + low - 1e-6 * (1.0 + std::fabs(job.tip[2]) + std::fabs(low));
    float f = float(floor);
    if (double(f) > floor) f = std::nextafter(f, none);
    return f;
}
