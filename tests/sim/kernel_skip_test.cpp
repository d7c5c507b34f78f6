// A stamp that follows another and does not descend passes over the points the other left at
// or below its profile: every stamp's results and every layer are the same, bit for bit, as
// when every point is walked, for every worker count.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>

#include "sim/sweep_internal.h"
#include "tests/sim/kernel_fixture.h"

namespace {

const char* const kTools =
    "MAGAZINE 1\nBALL 6, 20\nLENGTH2 40, 12, 4, 8\nARBOR 30, 20\n"
    "MAGAZINE 2\nFLAT 8, 15\nLENGTH 30\nARBOR2 20, 10, 30, 20\nPEN 2\n"
    "MAGAZINE 3\nBULL 8, 1.5, 20\nLENGTH3A 40, 12, 4, 30, 60, 12\nARBOR3 24, 30, 1, 28, 45, 2, 40\n"
    "MAGAZINE 4\nTAPERBALL 1, 5; 6, 20\nLENGTH 40\n"
    "MAGAZINE 5\nVERTICAL 10, 3, 10\nLENGTH2 30, 10, 4, 12\nARBOR 26, 30\nPEN 5\n"
    "MAGAZINE 6\nOVAL 8, 2, 3, 20\nLENGTH 30\n"
    "MAGAZINE 7\nDRILL 6, 31, 20\nLENGTH 30\n"
    "MAGAZINE 8\nBULL 8, -1.5, 20\nLENGTH2A 30, 12, 5, 10\nPEN 7\n"
    "MAGAZINE 9\nBALL 4, 10\nLENGTH 30\n";

struct Outcome : KernelOutcome {
    int64_t passedOver = 0;
};

// One random scenario: tool, checks, run kind and grid from the seed, then paths of stamps that
// follow one another, level, rising, falling, straight, turning and along the axes.
Outcome run_paths(uint32_t seed, int32_t threadnc, int32_t skip)
{
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };

    KernelFixture f;
    CheckModes& checks = f.tools.settings.checks;
    checks.interference = pick(0, 2);
    checks.holder = pick(0, 3) == 0 ? 0 : pick(0, 4);
    checks.fluteLength = pick(0, 3);
    checks.chipWidth = pick(0, 3);
    f.tools.settings.define.tool_clearance_mode = pick(0, 3) == 0 ? 1 : 0;
    f.tools.settings.define.tool_clearance = 0.3;
    f.tools.settings.optimize.opt_torque = pick(0, 1);
    f.run.optimise = pick(0, 5) == 0;
    f.run.kind = pick(1, 3);
    f.toolLimitKind = pick(0, 1);
    f.batchMode = pick(0, 3) == 0;
    f.radiusOffsetPaint = pick(0, 1);
    f.ks.screen.meshStep = pick(1, 3);
    const double p = pick(0, 1) ? 0.2 : 0.25;
    const int32_t nx = pick(50, 90), ny = pick(50, 90);
    const double top = 20;
    f.block(nx, ny, p, top);
    if (testing::Test::HasFatalFailure()) return {};
    f.tool(kTools, pick(1, 9));
    for (uint32_t k = 0; k < f.work.grid.cellCount; ++k) {
        f.work.grid.heights[k] = float(top - real(0, 0.5));
        f.work.grid.paint[k] = uint8_t(pick(0, 255));
    }
    f.work.state.watch_cell = uint32_t(pick(0, int(f.work.grid.cellCount) - 1));
    f.ks.watch_by_height = 0;

    f.ks.skipCovered = skip;
    f.ks.pool.minParallelCells = 0;
    f.ks.pool.spinCount = 64;
    thr_start_workers(f.ks.pool, threadnc);

    Outcome out;
    int32_t line = 0;
    for (int path = 0; path < 6; ++path) {
        double x = real(2, nx * p - 2), y = real(2, ny * p - 2), z = real(top - 3, top - 0.5);
        const double len = p * real(0.3, 2);
        double ang = real(0, 6.3);
        // 0 level, 1 rising, 2 falling, 3 up and down; straight, an arc or a turn now and then.
        const int climb = pick(0, 3), bend = pick(0, 2);
        const bool axis = pick(0, 3) == 0;
        f.move.motion = pick(0, 5) == 0 ? 0 : 1;
        f.move.feed = pick(0, 3) == 0 ? 1e9 : 100;
        f.move.line = ++line;
        f.move.queued = pick(0, 4) == 0;
        f.move.offsetInterference = pick(0, 1);
        for (int k = 0; k < 30; ++k) {
            double dx = len * std::cos(ang), dy = len * std::sin(ang);
            if (axis) {
                dx = (k / 10) % 2 ? 0 : len;
                dy = (k / 10) % 2 ? len : 0;
            }
            const double dz =
                climb == 0 ? 0 : climb == 1 ? len * 0.2 : climb == 2 ? -len * 0.2 : (k % 4 < 2 ? 0.03 : -0.03);
            x += dx;
            y += dy;
            z += dz;
            if (bend == 1) ang += 0.15;
            if (bend == 2 && k % 7 == 6) ang += real(-2.5, 2.5);
            f.run.watchHit = 0;
            f.ks.follows = k > 0 ? 1 : 0;
            f.stamp(x, y, z, dx, dy, dz, k + 1);
            out.add_stamp(f);
        }
    }
    thr_stop_workers(f.ks.pool);
    out.take_layers(f.work.grid);
    out.passedOver = f.ks.passedOver;
    return out;
}

TEST(KernelSkip, SameBitsWithAndWithoutPassingOverWhatTheLastStampCovered)
{
    struct Restore {
        ~Restore() { sweep::use_wide_vectors(true); }
    } restore;
    int64_t passed = 0;
    int scenariosPassing = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        const Outcome reference = run_paths(seed, 0, 0);
        EXPECT_EQ(reference.passedOver, 0) << "seed " << seed;
        // -1: one thread with the narrower registers (where the processor has the 256-bit ones).
        for (int32_t n : {0, 1, 4, -1}) {
            sweep::use_wide_vectors(n >= 0);
            const Outcome got = run_paths(seed, std::max(n, 0), 1);
            expect_same_outcome(reference, got,
                                "seed " + std::to_string(seed) + (n < 0 ? " narrow" : " threadnc " + std::to_string(n)));
            passed += got.passedOver;
            if (n == 0 && got.passedOver > 0) ++scenariosPassing;
        }
    }
    // The comparison covered stamps that passed over points, in many scenarios.
    EXPECT_GT(passed, 100000);
    EXPECT_GT(scenariosPassing, 20);
}

// A stamp its caller does not say follows the last one walks every point: heights raised
// between two stamps are cut by the second.
TEST(KernelSkip, HeightsRaisedBetweenStampsAreCutUnlessTheStampFollows)
{
    KernelFixture f;
    f.tools.settings.checks.holder = 0;
    f.block(81, 81, 0.1, 10);
    f.tool("MAGAZINE 1\nBALL 6, 20\nLENGTH 30\n");
    f.stamp(3.0, 3.0, 9.0);
    f.ks.follows = 1;
    f.stamp(3.1, 3.05, 9.0, 0.1, 0.05, 0);
    EXPECT_GT(f.ks.passedOver, 0) << "a following stamp passes over the trailing side";
    // Material welded back behind the tool.
    std::fill_n(f.work.grid.heights, f.work.grid.cellCount, 10.0f);
    const int64_t before = f.ks.passedOver;
    f.stamp(3.2, 3.1, 9.0, 0.1, 0.05, 0);
    EXPECT_EQ(f.ks.passedOver, before);
    // Every point of the ball's disc below the top is cut to the ball's profile.
    int32_t wrong = 0;
    for (int32_t iy = 0; iy < 81; ++iy)
        for (int32_t ix = 0; ix < 81; ++ix) {
            const double dx = ix * 0.1 - 3.2, dy = iy * 0.1 - 3.1, r2 = dx * dx + dy * dy;
            if (r2 > 2.5 * 2.5) continue;
            const double want = std::min(10.0, 9.0 + 3.0 - std::sqrt(9.0 - r2));
            if (std::fabs(f.h(ix, iy) - want) > 1e-4) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
