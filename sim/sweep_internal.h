// What the parts of the analytic sweep share: the move's tips in grid coordinates, the window
// bounds, and the update of one grid point with the variants the move shapes use.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "sim/sweep.h"

namespace sweep {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// An index bound far outside the grid kept finite and just past it.
inline int32_t to_index(double v)
{
    if (!(v > -2e9)) return -2000000000;
    if (!(v < 2e9)) return 2000000000;
    return int32_t(v);
}

// The grid line at or after v (v in pitches): the true ceiling.
inline int32_t first_index(double v) { return to_index(std::ceil(v)); }
// The grid line at or before v: the floor, so that a coordinate just below 0 is not taken for
// line 0 (truncation toward zero would visit a line behind a start or beyond a window's end).
inline int32_t last_index(double v) { return to_index(std::floor(v)); }

// What the point update does besides lowering the point.
enum Checks : uint32_t {
    kNoChecks = 0,
    kRapidMark = 1,    // a rapid (or a rapid feed) with INTERFERENCE on marks the point and its neighbours
    kHolderCheck = 2,  // the neck and holder beyond the cutter mark the point or raise a hit flag
};

// What the common cut of Sweep::lower (the height, pen and line, nothing more) needs, for
// loops that hold it in locals: a store through the paint layer's bytes may alias memory, which
// would reload the sweep's fields after every point. The watched point takes the full update.
struct PlainCut {
    float* heights;
    uint8_t* paint;
    int32_t* lines;
    size_t watchCell;  // past every index when nothing is watched
    uint8_t pen;
    int32_t line;
    bool all;          // the move's points take the common cut
    bool cut = false;  // a point was cut
};

struct Sweep {
    Sweep(KernelState& ks, const KernelInputs& in, NcMove& move, int32_t runKind);

    KernelState& ks;
    const KernelInputs& in;
    NcMove& move;
    const CurrentTool& t;
    const KernelGridParams& g;
    int32_t runKind;
    double S[3] = {0, 0, 0};  // start tip, grid coordinates (x, y on the grid, z the tip height)
    double E[3] = {0, 0, 0};  // end tip
    double p = 0, inv = 0;    // pitch and its inverse
    double rho = 0, rho2 = 0; // reach radius and its square
    double C = 0;             // the corner-arc centre height at the start

    // Per-move values of the point update.
    uint8_t penBits = 0;
    int32_t lineValue = 0;
    bool markOffsets = false, rapid = false, watchOn = false;
    bool projecting = false;  // run kind 2 puts cut points into the screen arrays
    int32_t holderMode = 0;
    uint32_t watchCell = 0;

    size_t index(int32_t ix, int32_t iy) const { return size_t(iy) * size_t(g.nx) + size_t(ix); }
    double coord(int32_t i) const { return double(i) * p; }
    int32_t first(double v) const { return first_index(v * inv); }
    int32_t last(double v) const { return last_index(v * inv); }

    // The window tests: false when the range misses the grid; else it is clamped into the grid.
    bool clamp_cols(int32_t& c0, int32_t& c1) const;
    bool clamp_rows(int32_t& r0, int32_t& r1) const;

    // Lowers point (ix, iy), layer index k and height h, to z with squared radius q when z lies
    // strictly below h: the watched point, the height, the screen point (run kind 2), the pen,
    // the line, the radius-offset marks, then what `checks` asks for. Inline for the common cut
    // that needs no more than the height, pen and line.
    void lower(int32_t ix, int32_t iy, size_t k, float h, float z, double q, uint32_t checks)
    {
        if (!(z < h)) return;
        const bool more = projecting || markOffsets || ((checks & kRapidMark) && rapid) ||
                          ((checks & kHolderCheck) && q > t.cutterR2);
        if (more || (watchOn && k == size_t(watchCell))) {
            lower_checked(ix, iy, k, h, z, q, checks);
            return;
        }
        g.heights[k] = z;
        g.paint[k] = penBits;
        if (g.lines) g.lines[k] = lineValue;
        ks.result.cut = 1;
    }
    // The common cut from locals, for points lowered with `checks` but no holder check.
    PlainCut plain_cut(uint32_t checks) const
    {
        const bool more = projecting || markOffsets || ((checks & kRapidMark) && rapid);
        return PlainCut{g.heights, g.paint, g.lines, watchOn ? size_t(watchCell) : SIZE_MAX, penBits, lineValue, !more};
    }
    void lower_checked(int32_t ix, int32_t iy, size_t k, float h, float z, double q, uint32_t checks);

    // Bit 0 of point (ix, iy) and of its neighbours inside the grid.
    void mark(int32_t ix, int32_t iy);
};

// Whether the kernel's loops that have a form for the 256-bit registers use it where the
// processor has them (the default): sloped lines in the XZ plane and the lean rows of a stamp.
// Off, they take the narrower code, which leaves the same heights.
void use_wide_vectors(bool on);
bool wide_vectors();

// A line that changes height, of a ball end mill.
int32_t sweep_sloped_line(Sweep& s);

// A circular arc; its negative radius is turned positive in the move first.
int32_t sweep_arc(Sweep& s);

}  // namespace sweep
