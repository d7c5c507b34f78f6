// The sweep against the truth over random moves of every shape, for flat, ball and bull tools,
// with and without a neck and holder under ARBOR CHECK 0, 2 and 3, on a grid whose origin is not
// 0 and on an uneven work where the tool has already stood at the start: no swept point lies
// below the exact envelope of the tool's profile over the move (found here by fine sampling and
// refinement of the path), and every swept point lies within 1e-3 of dense stepping with the
// kernel's stamp at a twentieth of the pitch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "tests/sim/sweep_fixture.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPitch = 0.5, kTop = 10, kOx = -3.7, kOy = 2.3;
constexpr int32_t kNx = 41, kNy = 37;

enum Shape { kAlongX, kAlongY, kDiagonal, kXyArc, kSlopedXz, kSlopedYz, kSlopedGeneral, kArcXz, kArcYz };
const char* const kShapeNames[] = {"along X",    "along Y",    "diagonal", "XY arc", "sloped in XZ",
                                   "sloped in YZ", "sloped, general", "XZ arc", "YZ arc"};

struct ToolCase {
    const char* name;
    const char* table;
    int32_t holderMode;
    double deepest;  // the deepest tip below the top
    bool sloped;     // the ball whose neck and holder stay above the work: every shape
};

// The held flat D3: the neck from 3 above the tip rising 1 to a D5 shank, the holder D8 from 7 to
// 10 above it. The held ball D4 likewise with its neck from 3 to a D5 shank.
const ToolCase kTools[] = {
    {"flat D4", "MAGAZINE 1\nFLAT 4, 20\nLENGTH 50\n", 0, 4, false},
    {"ball D4", "MAGAZINE 1\nBALL 4, 20\nLENGTH 50\n", 0, 4, true},
    {"bull D6 R1", "MAGAZINE 1\nBULL 6, 1, 20\nLENGTH 50\n", 0, 4, false},
    {"held flat D3, ARBOR CHECK 0", "MAGAZINE 1\nFLAT 3, 6\nLENGTH2 7, 3, 1, 5\nARBOR 8, 3\n", 0, 9, false},
    {"held flat D3, ARBOR CHECK 2", "MAGAZINE 1\nFLAT 3, 6\nLENGTH2 7, 3, 1, 5\nARBOR 8, 3\n", 2, 9, false},
    {"held flat D3, ARBOR CHECK 3", "MAGAZINE 1\nFLAT 3, 6\nLENGTH2 7, 3, 1, 5\nARBOR 8, 3\n", 3, 9, false},
    {"held ball D4, ARBOR CHECK 3", "MAGAZINE 1\nBALL 4, 6\nLENGTH2 7, 3, 1, 5\nARBOR 8, 3\n", 3, 9, false},
};

// A move: a path of the tip in program coordinates, parameter 0 to 1, and how to hand it to the
// sweep.
struct Move {
    Shape shape;
    NcVec a, b;   // lines
    ArcSpec arc;  // arcs
    bool isArc = false;
    NcVec at(double f) const
    {
        if (isArc) return arc.at(f);
        return {a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), a[2] + f * (b[2] - a[2])};
    }
    double length() const
    {
        if (isArc) return std::fabs(arc.turn) * arc.r;
        return std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
    }
};

struct Rng {
    std::mt19937 gen{20240611};
    double u(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); }
    bool coin() { return u(0, 1) < 0.5; }
};

Move random_move(Rng& rng, Shape shape, double deepest, double ballR)
{
    Move m;
    m.shape = shape;
    const double x = rng.u(kOx - 2, kOx + 22), y = rng.u(kOy - 2, kOy + 20);
    const double z = kTop - rng.u(0.2, deepest);
    const double len = rng.u(0.3, 8) * (rng.coin() ? 1 : -1);
    switch (shape) {
    case kAlongX: m.a = {x, y, z}, m.b = {x + len, y, z}; break;
    case kAlongY: m.a = {x, y, z}, m.b = {x, y + len, z}; break;
    case kDiagonal: {
        const double dir = rng.u(0, 2 * kSweepPi);
        m.a = {x, y, z};
        m.b = {x + len * std::cos(dir), y + len * std::sin(dir), z};
        break;
    }
    case kSlopedXz:
    case kSlopedYz:
    case kSlopedGeneral: {
        const double dz = rng.u(0.05, 3) * (rng.coin() ? 1 : -1);
        const double dir = shape == kSlopedXz ? 0 : shape == kSlopedYz ? kSweepPi / 2 : rng.u(0, 2 * kSweepPi);
        const double l = shape == kSlopedGeneral ? len : rng.u(0.05, 8) * (rng.coin() ? 1 : -1);
        m.a = {x, y, z};
        m.b = {x + (shape == kSlopedYz ? 0 : l * std::cos(dir)), y + (shape == kSlopedXz ? 0 : l * std::sin(dir)),
               z + dz};
        break;
    }
    case kXyArc: {
        m.isArc = true;
        const double turn = rng.u(0.0, 1.0) < 0.15 ? 2 * kSweepPi : rng.u(0.2, 2 * kSweepPi);
        m.arc = ArcSpec{17, {x, y, z}, rng.u(0.3, 7), rng.u(0, 2 * kSweepPi), rng.coin() ? turn : -turn};
        break;
    }
    case kArcXz:
    case kArcYz: {
        m.isArc = true;
        const bool upper = rng.coin();
        // Angles of one half of the circle, away from its horizontal extremes: in XZ measured from
        // +Z toward +X, in YZ from +Y toward +Z.
        const double base = shape == kArcXz ? (upper ? -kSweepPi / 2 : kSweepPi / 2) : (upper ? 0 : kSweepPi);
        const double t0 = base + rng.u(0.05, kSweepPi - 0.05), t1 = base + rng.u(0.05, kSweepPi - 0.05);
        const double r = rng.u(ballR + 0.5, 9);
        ArcSpec s{shape == kArcXz ? 18 : 19, {x, y, 0}, r, t0, t1 - t0};
        // The arc's lowest tip at z: the centre height from its lowest point.
        double low = kInf;
        for (int i = 0; i <= 400; ++i) low = std::min(low, s.at(i / 400.0)[2]);
        s.centre[2] = z - low;
        m.arc = s;
        break;
    }
    }
    return m;
}

// The tool's bottom at squared radius q with the tip at tipZ, as the stamp evaluates it; +inf
// beyond what the ARBOR CHECK lets cut.
double profile(const CurrentTool& t, int32_t holderMode, double tipZ, double q)
{
    if (q > (holderMode >= 2 ? t.reachR2 : t.cutterR2)) return kInf;
    StampJob job;
    job.tip[2] = tipZ;
    job.twoSectionNeck = 0;
    job.L2 = t.lengthDef.value[1];
    job.L3 = t.lengthDef.value[2];
    float z;
    return sim_profile_height(t, job, q, 0, 0, z) == 0 ? kInf : double(z);
}

// The lowest the tool comes at grid point (px, py) over the move (grid coordinates of the path,
// `length` long; `closed`: a full circle, whose ends meet).
double envelope(const std::function<NcVec(double)>& path, double length, bool closed, const CurrentTool& t,
                int32_t mode, double px, double py)
{
    auto q_at = [&](double f) {
        const NcVec p = path(f);
        return (p[0] - px) * (p[0] - px) + (p[1] - py) * (p[1] - py);
    };
    // Far from the path nothing reaches the point.
    constexpr int kCoarse = 40;
    double nearest = kInf;
    for (int i = 0; i <= kCoarse; ++i) nearest = std::min(nearest, q_at(double(i) / kCoarse));
    const double reach = (mode >= 2 ? t.reachR : t.cutterR) + length / kCoarse + 1e-9;
    if (nearest > reach * reach) return kInf;
    auto z_at = [&](double f) { return profile(t, mode, path(f)[2], q_at(f)); };
    // Golden-section refinement of g about a sample, within the samples beside it.
    auto refine = [closed](const std::function<double(double)>& g, double centre, double half) {
        double lo = closed ? centre - half : std::max(0.0, centre - half);
        double hi = closed ? centre + half : std::min(1.0, centre + half);
        const double k = (std::sqrt(5.0) - 1) / 2;
        double best = centre, bestValue = g(centre);
        for (int i = 0; i < 50; ++i) {
            const double m1 = hi - k * (hi - lo), m2 = lo + k * (hi - lo);
            const double g1 = g(m1), g2 = g(m2);
            if (g1 < bestValue) bestValue = g1, best = m1;
            if (g2 < bestValue) bestValue = g2, best = m2;
            if (g1 <= g2) hi = m2;
            else lo = m1;
        }
        return best;
    };
    constexpr int kSamples = 160;
    double bestZ = kInf, fz = 0, bestQ = kInf, fq = 0;
    for (int i = 0; i <= kSamples; ++i) {
        const double f = double(i) / kSamples;
        const double z = z_at(f), q = q_at(f);
        if (z < bestZ) bestZ = z, fz = f;
        if (q < bestQ) bestQ = q, fq = f;
    }
    // The closest approach: at one height the lowest point, and where the reach ends in a sliver
    // between two samples the one that finds it.
    const double closest = refine(q_at, fq, 1.0 / kSamples);
    double z = std::min(bestZ, z_at(closest));
    if (bestZ < kInf) z = std::min(z, z_at(refine(z_at, fz, 1.0 / kSamples)));
    return z;
}

struct Tally {
    int moves = 0, points = 0, belowEnvelope = 0, offStepping = 0, steppingMissed = 0;
};

void check_move(const ToolCase& tc, const Move& move, Tally& tally)
{
    SweepFixture f;
    f.tools.settings.checks.holder = tc.holderMode;
    f.block(kNx, kNy, kPitch, kTop, kOx, kOy);
    f.tool(tc.table);
    const CurrentTool& t = f.tools.tool;
    WorkGrid& g = f.work.grid;
    for (int32_t iy = 0; iy < kNy; ++iy)
        for (int32_t ix = 0; ix < kNx; ++ix)
            f.h(ix, iy) = float(kTop - 1.2 * (0.5 + 0.5 * std::sin(0.9 * ix * kPitch + 0.3) * std::cos(0.7 * iy * kPitch)));

    // The tool stood at the start: the move before cut its footprint.
    const NcVec s = move.at(0);
    f.move.motion = 1;
    f.set_plane(17);
    f.stamp(s[0], s[1], s[2]);
    const std::vector<float> before = f.heights();

    const int32_t result = move.isArc ? f.sweep_arc(move.arc) : f.sweep_line(move.a, move.b);
    ASSERT_EQ(result, 0);
    const std::vector<float> swept = f.heights();

    // Dense stepping from the same work.
    std::copy(before.begin(), before.end(), g.heights);
    const int32_t n = std::max(1, int32_t(std::ceil(move.length() / (kPitch / 20))));
    f.move.motion = move.isArc ? f.move.motion : 1;
    if (!move.isArc) f.set_plane(17);
    NcVec prev = s;
    for (int32_t k = 1; k <= n; ++k) {
        const NcVec p = move.at(double(k) / n);
        f.stamp(p[0], p[1], p[2], p[0] - prev[0], p[1] - prev[1], p[2] - prev[2]);
        prev = p;
    }
    const std::vector<float> stepped = f.heights();

    auto path = [&](double u) {
        NcVec p = move.at(u);
        return NcVec{p[0] - kOx, p[1] - kOy, p[2]};
    };
    ++tally.moves;
    int reported = 0;
    for (int32_t iy = 0; iy < kNy; ++iy)
        for (int32_t ix = 0; ix < kNx; ++ix) {
            const size_t k = size_t(iy) * kNx + size_t(ix);
            const double e =
                std::min(double(before[k]), envelope(path, move.length(), move.isArc && std::fabs(move.arc.turn) >= 2 * kSweepPi, t,
                                                      tc.holderMode, ix * kPitch, iy * kPitch));
            if (e == before[k] && swept[k] == before[k] && stepped[k] == before[k]) continue;
            ++tally.points;
            const double sw = swept[k], st = stepped[k];
            bool bad = false;
            if (sw < e - 1e-6) {
                ++tally.belowEnvelope;
                bad = true;
            }
            // Stepping misses the thin sliver a wall of the profile sweeps between two positions;
            // there the envelope is the reference.
            const bool missed = st > e + 1e-3;
            tally.steppingMissed += missed;
            if (std::fabs(sw - (missed ? e : st)) > 1e-3) {
                ++tally.offStepping;
                bad = true;
            }
            if (bad && ++reported <= 3)
                ADD_FAILURE() << kShapeNames[move.shape] << " from " << s[0] << "," << s[1] << "," << s[2] << " to "
                              << move.at(1)[0] << "," << move.at(1)[1] << "," << move.at(1)[2]
                              << (move.isArc ? " (arc r " + std::to_string(move.arc.r) + " turn " +
                                                   std::to_string(move.arc.turn) + ")"
                                             : std::string())
                              << ": point " << ix << "," << iy << " swept " << sw << " stepped " << st << " envelope "
                              << e << " before " << before[k];
        }
}

TEST(SweepOracle, RandomMovesAgreeWithTheEnvelopeAndDenseStepping)
{
    Rng rng;
    Tally tally;
    for (const ToolCase& tc : kTools) {
        SCOPED_TRACE(tc.name);
        std::vector<Shape> shapes = {kAlongX, kAlongY, kDiagonal, kXyArc};
        if (tc.sloped) shapes.insert(shapes.end(), {kSlopedXz, kSlopedYz, kSlopedGeneral, kArcXz, kArcYz});
        for (Shape shape : shapes)
            for (int i = 0; i < 6; ++i) {
                const double ballR = 2;
                check_move(tc, random_move(rng, shape, tc.deepest, ballR), tally);
                if (HasFatalFailure()) return;
            }
    }
    EXPECT_EQ(tally.belowEnvelope, 0);
    EXPECT_EQ(tally.offStepping, 0);
    // The moves reach the work, and stepping's slivers stay rare.
    EXPECT_GT(tally.points, 20 * tally.moves);
    EXPECT_LT(tally.steppingMissed, tally.points / 50);
    std::printf("%d moves, %d points compared, %d where stepping missed the envelope\n", tally.moves, tally.points,
                tally.steppingMissed);
}

// Moves the random ones may miss: steep sloped lines whose rows cross the part near the start
// or the end where the start or end ball lies lowest, an arc tighter than the reach about a grid
// point, arcs about a centre outside the grid, starts just outside its first line, vertical
// arcs close to the ball's size.
TEST(SweepOracle, ChosenMovesAgreeWithTheEnvelopeAndDenseStepping)
{
    struct Case {
        const char* name;
        int tool;  // index into kTools
        Move move;
    };
    auto line = [](Shape shape, NcVec a, NcVec b) {
        Move m;
        m.shape = shape;
        m.a = a;
        m.b = b;
        return m;
    };
    auto arc = [](Shape shape, ArcSpec spec) {
        Move m;
        m.shape = shape;
        m.isArc = true;
        m.arc = spec;
        return m;
    };
    const Case cases[] = {
        {"steep, ascending, mostly along Y", 1, line(kSlopedGeneral, {5, 8, 7}, {5.3, 10, 9.5})},
        {"steep, ascending, mostly along X", 1, line(kSlopedGeneral, {5, 8, 7}, {7, 8.3, 9.5})},
        {"steep, descending, mostly along Y", 1, line(kSlopedGeneral, {5, 8, 9.5}, {5.3, 10, 7})},
        {"steep, descending, mostly along X", 1, line(kSlopedGeneral, {5, 8, 9.5}, {7, 8.3, 7})},
        {"steep, ascending, in XZ", 1, line(kSlopedXz, {5, 8, 7}, {5.4, 8, 9.5})},
        {"steep, descending, in YZ", 1, line(kSlopedYz, {5, 8, 9.5}, {5, 8.4, 7})},
        {"a finishing step in XZ, descending", 1, line(kSlopedXz, {5, 8, 8}, {5.1, 8, 7.97})},
        {"a finishing step in YZ toward -Y, ascending", 1, line(kSlopedYz, {6, 9, 7}, {6, 8.9, 7.03})},
        {"in XZ across the whole grid", 1, line(kSlopedXz, {-6, 8.1, 9.5}, {19, 8.1, 7})},
        {"in YZ across the whole grid, ascending", 1, line(kSlopedYz, {4.1, 24, 6.5}, {4.1, 0, 9})},
        {"full circle about a grid point, tighter than the tool", 0, arc(kXyArc, {17, {1.3, 7.3, 8}, 0.4, 0.2, 2 * kSweepPi})},
        {"half circle about a grid point, tighter than the tool", 2, arc(kXyArc, {17, {1.3, 7.3, 8}, 0.7, 0.2, -kSweepPi})},
        {"centre left of the grid", 0, arc(kXyArc, {17, {-6, 10, 8}, 5, -0.6, 1.2})},
        {"centre right of the grid", 5, arc(kXyArc, {17, {19, 10, 3}, 5.5, kSweepPi + 0.6, -1.2})},
        {"along -Y from just below the first row", 1, line(kAlongY, {5, 2.1, 8}, {5, -1, 8})},
        {"along -X from just left of the first column", 2, line(kAlongX, {-3.9, 8, 8}, {-6, 8, 8})},
        {"XZ arc across the top, just wider than the ball", 1, arc(kArcXz, {18, {6, 9, 6}, 2.5, -1.2, 2.4})},
        {"YZ arc, lower, clockwise", 1, arc(kArcYz, {19, {6, 9, 14}, 6, 4.4, -1.0})},
    };
    Tally tally;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check_move(kTools[c.tool], c.move, tally);
    }
    EXPECT_EQ(tally.belowEnvelope, 0);
    EXPECT_EQ(tally.offStepping, 0);
    EXPECT_GT(tally.points, 10 * tally.moves);
}

}  // namespace
