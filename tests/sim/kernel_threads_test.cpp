// The worker pool and the band merge: a stamp gives the same bits for every worker count.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <limits>
#include <random>
#include <thread>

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
    "MAGAZINE 7\nCUTTER 8, 0, 0, 0, 45; 1, 0, 20\nLENGTH 30\nARBOR 20, 20\n"
    "MAGAZINE 8\nBULL 8, -1.5, 20\nLENGTH2A 30, 12, 5, 10\nPEN 7\n"
    "MAGAZINE 9\nFLAT 6, 10\nLENGTH3 40, 10, 4, 0, 45, 12\nARBOR 30, 20\n";

// The tools with stamps of their own: radius mills with and without a neck and holder, and
// scribing tools.
const char* const kSpecialTools =
    "MAGAZINE 1\nRADIUS 8, 2, 0.5\nLENGTH2 40, 12, 4, 10\nARBOR 30, 20\nPEN 3\n"
    "MAGAZINE 2\nRADIUS 6, 1.5, 3\nLENGTH 30\n"
    "MAGAZINE 3\nKEGAKI 0.8, 1.5\nLENGTH 30\nPEN 4\n"
    "MAGAZINE 4\nKEGAKI 1.2, 1\nLENGTH 30\n";

uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

struct Outcome : KernelOutcome {
    int64_t bandedStamps = 0;  // stamps that ran as more than one band
};

// One random scenario, the same for every worker count: tool, checks, run, grid and stamps all
// come from the seed.
Outcome run_scenario(uint32_t seed, int32_t threadnc, WorkerSpawnFn spawn = thr_spawn_worker_thread,
                     const char* tools = kTools, int toolCount = 9, int32_t pointByPoint = 0, int32_t variant = 0)
{
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };

    KernelFixture f;
    CheckModes& checks = f.tools.settings.checks;
    checks.interference = pick(0, 2);
    checks.holder = pick(0, 4);
    checks.fluteLength = pick(0, 3);
    checks.chipWidth = pick(0, 3);
    f.tools.settings.define.tool_clearance_mode = pick(0, 2);
    f.tools.settings.define.tool_clearance = 0.3;
    f.tools.settings.optimize.opt_torque = pick(0, 1);
    f.run.optimise = pick(0, 3) == 0;
    f.run.kind = pick(1, 3);
    f.toolLimitKind = pick(0, 1);
    f.batchMode = pick(0, 4) == 0;
    f.radiusOffsetPaint = pick(0, 1);
    f.ks.screen.meshStep = pick(1, 4);
    f.ks.watch_by_height = pick(0, 1);
    const double p = pick(0, 1) ? 0.25 : 0.3;
    const int32_t nx = pick(30, 90), ny = pick(30, 90);
    const double top = 20;
    f.block(nx, ny, p, top);
    if (testing::Test::HasFatalFailure()) return {};
    // Variant 3 stamps mostly with the ball end, near the surface, where the walk of its arc
    // ends at the row's highest point.
    const int toolPick = pick(1, toolCount);
    f.tool(tools, variant == 3 && seed % 3 != 0 ? 1 : toolPick);
    ttl_derive_tool_values(f.tools.tool, ToolContext{f.tools.settings, f.tools.machine, f.tools.host, p, false,
                                                     f.run.optimise != 0});
    CurrentTool& t = f.tools.tool;
    if (variant == 1) {
        // A profile that falls outward from the tip, and one that falls on the side only.
        if (seed % 2 && t.kind != kToolOval) {
            t.bottomSlope = -0.4;
            t.tipFlatR = t.tipFlatR2 = 0;
        }
        t.sideSlope = -0.3;
    } else if (variant == 2 && checks.holder >= 1) {
        // A square attachment of two steps low over the holder, reaching into the work.
        t.attachOn = 1;
        t.attachCount = 2;
        t.attachR[0] = t.reachR;
        t.attachHeight[0] = 1.5;
        t.attachR[1] = t.reachR + 1.5;
        t.attachHeight[1] = 3.0;
        t.attachR[2] = t.reachR + 3.0;
        t.attachHeight[2] = 4.5;
        t.attachOuterR = t.attachR[2];
    }
    for (uint32_t k = 0; k < f.work.grid.cellCount; ++k) {
        f.work.grid.heights[k] = float(top - real(0, 2));
        if (pick(0, 40) == 0) f.work.grid.heights[k] = float(top - real(0, 0.01));
        // Heights that are no number, and lone points standing far above the rest.
        if (variant == 3 && pick(0, 60) == 0) f.work.grid.heights[k] = std::numeric_limits<float>::quiet_NaN();
        if (variant == 3 && pick(0, 60) == 0) f.work.grid.heights[k] = float(top + real(0, 8));
        f.work.grid.paint[k] = uint8_t(pick(0, 255));
    }
    f.work.state.watch_cell = uint32_t(pick(0, int(f.work.grid.cellCount)));
    f.ks.watch_height = f.work.grid.heights[std::min(f.work.state.watch_cell, f.work.grid.cellCount - 1)];

    f.ks.pointByPoint = pointByPoint;
    f.ks.pool.spawn = spawn;
    f.ks.pool.minParallelCells = 0;
    f.ks.pool.spinCount = 64;
    thr_start_workers(f.ks.pool, threadnc);

    Outcome out;
    const double s = p * real(0.3, 3);
    const std::array<std::array<double, 3>, 8> steps{{{s, 0, 0}, {-s, 0, 0}, {0, s, 0}, {0, -s, 0}, {s, s, 0},
                                                      {0, 0, -s}, {0, 0, 0}, {s, 0, -s}}};
    for (int i = 0; i < 24; ++i) {
        const auto& d = steps[size_t(pick(0, 7))];
        const double x = real(-4, nx * p + 4), y = real(-4, ny * p + 4);
        const double z = variant == 3 ? real(top - 4, top + 0.5) : real(top - 25, top + 0.5);
        f.move.motion = pick(0, 2);
        f.move.feed = pick(0, 1) ? 100 : 1e9;
        f.move.line = i + 1;
        f.move.queued = pick(0, 1);
        f.move.offsetInterference = pick(0, 1);
        f.ks.peak = PeakFilter{pick(0, 1), 1.0, 0.2, 1.5};
        f.run.watchHit = 0;
        f.stamp(x, y, z, d[0], d[1], d[2], pick(1, 2));
        out.add_stamp(f);
    }
    out.bandedStamps = f.ks.pool.epoch;  // the pool numbers the stamps it shared
    thr_stop_workers(f.ks.pool);
    out.take_layers(f.work.grid);
    return out;
}

TEST(KernelThreads, SameBitsForEveryWorkerCount)
{
    int64_t banded = 0;
    for (uint32_t seed = 1; seed <= 36; ++seed) {
        const Outcome reference = run_scenario(seed, 0);
        for (int32_t n : {1, 2, 3, 4, 7, 16}) {
            const Outcome got = run_scenario(seed, n);
            expect_same_outcome(reference, got, "seed " + std::to_string(seed) + " threadnc " + std::to_string(n));
            banded += got.bandedStamps;
        }
    }
    EXPECT_GT(banded, 500) << "the comparison covered real multi-band stamps";
}

// The walk that evaluates a half-row's profile zone by zone gives the bits of the walk point by
// point, for every tool form, check mode and step, for profiles that fall outward, with an
// attachment, and for the radius mill.
TEST(KernelThreads, SameBitsAsThePointByPointWalk)
{
    const char* const variants[] = {"", " falling profile", " attachment", " heights no number or far above"};
    struct Restore {
        ~Restore() { sweep::use_wide_vectors(true); }
    } restore;
    for (int32_t variant : {0, 1, 2, 3})
        for (uint32_t seed = 1; seed <= 60; ++seed) {
            const Outcome reference = run_scenario(seed, 0, thr_spawn_worker_thread, kTools, 9, 1, variant);
            // With and without the 256-bit registers (where the processor has them).
            for (int32_t n : {0, 4, -1}) {
                sweep::use_wide_vectors(n >= 0);
                const Outcome got = run_scenario(seed, std::max(n, 0), thr_spawn_worker_thread, kTools, 9, 0, variant);
                expect_same_outcome(reference, got,
                            "seed " + std::to_string(seed) + (n < 0 ? " narrow" : " threadnc " + std::to_string(n)) +
                                variants[variant]);
            }
        }
    // The radius mill's walk passes over the points its quick reject rejects as its point-by-point
    // walk does.
    for (uint32_t seed = 1; seed <= 40; ++seed)
        expect_same_outcome(run_scenario(seed, 0, thr_spawn_worker_thread, kSpecialTools, 4, 1),
                    run_scenario(seed, 0, thr_spawn_worker_thread, kSpecialTools, 4, 0),
                    "seed " + std::to_string(seed) + " radius mill or scriber");
}

// The radius mill and the scribing tool run on the calling thread: their layers and results are
// the same whatever the pool holds.
TEST(KernelThreads, SpecialStampsSameBitsForEveryWorkerCount)
{
    int64_t cut = 0, scribed = 0;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        const Outcome reference = run_scenario(seed, 0, thr_spawn_worker_thread, kSpecialTools, 4);
        for (int32_t n : {1, 4, 16}) {
            const Outcome got = run_scenario(seed, n, thr_spawn_worker_thread, kSpecialTools, 4);
            expect_same_outcome(reference, got, "seed " + std::to_string(seed) + " threadnc " + std::to_string(n));
        }
        for (const auto& stamp : reference.stamps) {
            cut += int64_t(stamp[0]);
            if (!stamp[0] && stamp[7] != bits(0.0)) ++scribed;  // volume without a cut
        }
    }
    // The comparison covered cutting radius mills and scribing tools.
    EXPECT_GT(cut, 50);
    EXPECT_GT(scribed, 15);
}

// A thread that cannot be created leaves its band to the calling thread.
int fail_second_slot(WorkerSlot& slot) { return slot.index == 1 ? 0 : thr_spawn_worker_thread(slot); }

TEST(KernelThreads, FailedThreadCreationRunsTheBandHere)
{
    {
        WorkerPool pool;
        pool.spawn = fail_second_slot;
        thr_start_workers(pool, 4);
        EXPECT_EQ(pool.started, 1);
        EXPECT_EQ(thr_worker_thread_count(pool), 2);
        EXPECT_EQ(pool.slots[1]->isThread, 0);
        thr_stop_workers(pool);
        EXPECT_EQ(thr_worker_thread_count(pool), 0);
    }
    for (uint32_t seed : {3u, 11u, 17u}) {
        const Outcome reference = run_scenario(seed, 0);
        expect_same_outcome(reference, run_scenario(seed, 4, fail_second_slot), "seed " + std::to_string(seed));
    }
}

TEST(KernelThreads, StartAndStopManyTimes)
{
    KernelFixture f;
    f.block(41, 41, 0.5, 10);
    f.tool("MAGAZINE 1\nFLAT 10, 20\nLENGTH 50\n");
    f.ks.pool.minParallelCells = 0;
    f.ks.pool.spinCount = 16;
    for (int i = 0; i < 1000; ++i) {
        thr_start_workers(f.ks.pool, 4);
        ASSERT_EQ(thr_worker_thread_count(f.ks.pool), 3);
        if (i % 100 == 0) {
            f.stamp(10, 10, 10 - 0.001 * (i + 1));
            EXPECT_EQ(f.ks.result.cut, 1);
        }
        thr_stop_workers(f.ks.pool);
        ASSERT_EQ(thr_worker_thread_count(f.ks.pool), 0);
        ASSERT_EQ(f.ks.pool.started, 0);
    }
    EXPECT_EQ(f.h(20, 20), float(10 - 0.001 * 901));
}

// Workers that parked after a stamp are woken by the next shared one and cut bands of it,
// rather than leaving every band to the caller.
TEST(KernelThreads, ParkedWorkersCutBandsOfTheNextStamp)
{
    KernelFixture f;
    f.block(301, 301, 0.1, 10);
    f.tool("MAGAZINE 1\nFLAT 30, 20\nLENGTH 50\n");
    f.ks.pool.spinMicros = 0;
    f.ks.pool.spinCount = 1;
    f.ks.pool.tune = 0;
    thr_start_workers(f.ks.pool, 4);
    ASSERT_EQ(thr_worker_thread_count(f.ks.pool), 3);
    const int32_t caller = int32_t(f.ks.pool.slots.size()) - 1;
    int32_t byWorkers = 0, stamps = 0;
    auto allParked = [&] {
        for (int32_t k = 0; k < caller; ++k)
            if (f.ks.pool.slots[size_t(k)]->parked.load() != 1) return false;
        return true;
    };
    // On a loaded machine a woken worker may come too late for a stamp now and then: twenty
    // stamps at least, more until a worker has cut a band.
    for (int i = 0; i < 20 || (byWorkers == 0 && i < 2000); ++i) {
        stamps = i + 1;
        // Every worker parks before the stamp; the limit only ends a wait that never ends.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!allParked()) {
            ASSERT_LT(std::chrono::steady_clock::now(), limit) << "a worker never parked";
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        f.stamp(15, 15, 10 - 0.01 * (i + 1));
        ASSERT_EQ(f.ks.result.cut, 1);
        const int32_t bands = f.ks.pool.bandCount;
        ASSERT_GE(bands, 2);
        for (int32_t k = 0; k < bands; ++k) {
            const int32_t by = thr_band_slot(f.ks.pool, k, bands).cutBy;
            EXPECT_GE(by, 0);
            EXPECT_LE(by, caller);
            if (by != caller) ++byWorkers;
        }
    }
    thr_stop_workers(f.ks.pool);
    EXPECT_GT(byWorkers, 0);
    EXPECT_EQ(f.h(150, 150), float(10 - 0.01 * stamps));
}

// Workers that the stamps do not ask for park once their spin is over, also while shared
// stamps keep coming: an idle worker takes no processor time.
TEST(KernelThreads, WorkersNotAskedParkWhileStampsGoOn)
{
    KernelFixture f;
    f.block(301, 301, 0.1, 10);
    f.tool("MAGAZINE 1\nFLAT 8, 20\nLENGTH 50\n");  // 6,561 cells a stamp
    f.ks.pool.spinMicros = 20000;
    thr_start_workers(f.ks.pool, 4);
    ASSERT_EQ(thr_worker_thread_count(f.ks.pool), 3);
    // One worker asked, and the tuner kept from changing that.
    for (ShareTuner& t : f.ks.pool.tuners) {
        t.active = 1;
        t.stamps = -1000000;
    }
    const int32_t caller = int32_t(f.ks.pool.slots.size()) - 1;
    const int32_t asked = f.ks.pool.slots[0]->index;
    auto idleParked = [&] {
        return f.ks.pool.slots[1]->parked.load() == 1 && f.ks.pool.slots[2]->parked.load() == 1;
    };
    // Stamps far closer together than the spin, for five spins at least and until both idle
    // workers parked.
    const auto start = std::chrono::steady_clock::now();
    bool parked = false;
    // However loaded the machine, the idle workers park within the minute.
    for (int32_t i = 0; std::chrono::steady_clock::now() - start < std::chrono::seconds(60); ++i) {
        f.stamp(15, 15, 10 - 0.00001 * (i + 1));
        ASSERT_EQ(f.ks.result.cut, 1);
        const int32_t bands = f.ks.pool.bandCount;
        ASSERT_EQ(bands, 2);
        for (int32_t k = 0; k < bands; ++k) {
            const int32_t by = thr_band_slot(f.ks.pool, k, bands).cutBy;
            EXPECT_TRUE(by == caller || by == asked) << by;
        }
        parked = idleParked();
        if (parked && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(100)) break;
    }
    EXPECT_TRUE(parked);
    thr_stop_workers(f.ks.pool);
}

// What the threads write into their bands' vectors during a stamp never shares a cache line
// with another band's: each band's storage starts on a line and has its lines to itself, also
// after the windows grew and the vectors were made again by whichever thread cut them.
TEST(KernelThreads, BandStorageKeepsToItsOwnLines)
{
    KernelFixture f;
    f.block(401, 401, 0.1, 10);
    f.tool("MAGAZINE 1\nBALL 10, 20\nLENGTH 50\n");
    f.ks.pool.minParallelCells = 0;
    f.ks.pool.tune = 0;
    thr_start_workers(f.ks.pool, 8);
    // The tool comes in over the block's corner: rows and columns of the window grow.
    for (int i = 0; i < 40; ++i) {
        const double c = -4.5 + 0.25 * i;
        f.stamp(c, c, 9.5 - 0.001 * i);
    }
    const int32_t bands = f.ks.pool.bandCount;
    ASSERT_GE(bands, 2);
    struct Span {
        uintptr_t first, last;  // the first and the last line
        int32_t band;
    };
    std::vector<Span> spans;
    auto add = [&](const void* data, size_t bytes, int32_t band) {
        if (!data || bytes == 0) return;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 64, 0u) << "band " << band;
        spans.push_back({reinterpret_cast<uintptr_t>(data) / 64, (reinterpret_cast<uintptr_t>(data) + bytes - 1) / 64, band});
    };
    for (int32_t k = 0; k < bands; ++k) {
        const RowBand& slot = thr_band_slot(f.ks.pool, k, bands);
        const BandResult& b = slot.band;
        add(&slot, sizeof slot, k);
        add(b.rowVolume.data(), b.rowVolume.capacity() * sizeof(double), k);
        add(b.rowMoment.data(), b.rowMoment.capacity() * sizeof(double), k);
        add(b.marks.data(), b.marks.capacity() * sizeof(PendingMark), k);
        add(b.firstRowCut.data(), b.firstRowCut.capacity(), k);
        add(b.qScratch.data(), b.qScratch.capacity() * sizeof(double), k);
        add(b.zScratch.data(), b.zScratch.capacity() * sizeof(float), k);
    }
    for (const Span& a : spans)
        for (const Span& b : spans)
            if (a.band != b.band) {
                EXPECT_TRUE(a.last < b.first || b.last < a.first) << "bands " << a.band << ", " << b.band;
            }
    thr_stop_workers(f.ks.pool);
}

TEST(KernelThreads, StopWithoutStart)
{
    WorkerPool pool;
    thr_stop_workers(pool);
    thr_stop_workers(pool);
    EXPECT_EQ(pool.started, 0);
    thr_start_workers(pool, 0);  // threadnc NO: no threads
    EXPECT_EQ(thr_worker_thread_count(pool), 0);
    thr_start_workers(pool, 1);  // one slot, served by the caller
    EXPECT_EQ(thr_worker_thread_count(pool), 0);
    thr_stop_workers(pool);
}

// The bands of a shared stamp tile the window's rows in order and carry about equal work: a
// row weighs its chord through the reach circle.
TEST(KernelThreads, BandRows)
{
    struct Case {
        int32_t threadnc;
        double y, R;  // tip row and radius: rows ceil(y - R) .. trunc(y + R)
        int32_t firstRow, endRow;
    };
    const std::vector<Case> cases = {
        {3, 15, 5, 10, 20},
        {4, 11, 1.5, 10, 12},  // fewer rows than bands: one row each
        {8, 20, 12.5, 8, 32},
        {16, 20, 19, 1, 39},
    };
    for (const Case& c : cases) {
        KernelFixture f;
        f.block(41, 41, 1.0, 10);
        f.tool("MAGAZINE 1\nFLAT " + num_format_shortest(2 * c.R) + ", 20\nLENGTH 50\n");
        f.ks.pool.minParallelCells = 0;
        thr_start_workers(f.ks.pool, c.threadnc);
        f.stamp(20, c.y, 5);
        const int32_t bands = f.ks.pool.bandCount;
        const std::string what = "threadnc " + std::to_string(c.threadnc);
        ASSERT_GE(bands, 2) << what;
        EXPECT_LE(bands, std::min(3 * c.threadnc, c.endRow - c.firstRow + 1)) << what;
        int32_t next = c.firstRow;
        std::vector<double> weights;
        for (int32_t k = 0; k < bands; ++k) {
            const RowBand& s = thr_band_slot(f.ks.pool, k, bands);
            EXPECT_EQ(s.firstRow, next) << what << " band " << k;
            EXPECT_GE(s.lastRow, s.firstRow) << what << " band " << k;
            next = s.lastRow + 1;
            double w = 0;
            for (int32_t iy = s.firstRow; iy <= s.lastRow; ++iy)
                w += 1 + 2 * std::sqrt(std::max(0.0, c.R * c.R - (iy - c.y) * (iy - c.y)));
            weights.push_back(w);
        }
        EXPECT_EQ(next, c.endRow + 1) << what;
        // No band carries more than its share and two of the widest rows.
        double total = 0;
        for (double w : weights) total += w;
        for (size_t k = 0; k < weights.size(); ++k)
            EXPECT_LE(weights[k], total / double(bands) + 2 * (1 + 2 * c.R)) << what << " band " << k;
        for (int32_t iy = 0; iy < 41; ++iy)
            EXPECT_EQ(f.h(20, iy) == 5.0f, iy >= c.firstRow && iy <= c.endRow) << what << " row " << iy;
        thr_stop_workers(f.ks.pool);
    }
}

TEST(KernelThreads, SplitRowsByChord)
{
    struct Case {
        int32_t first, end;
        double centre, radius;
        int32_t count;
        std::vector<std::pair<int32_t, int32_t>> want;
    };
    const std::vector<Case> cases = {
        // Equal chords: equal rows.
        {0, 5, 2.5, 0, 3, {{0, 1}, {2, 3}, {4, 5}}},
        // A disc: the middle band, over the longest chords, has the fewest rows.
        {0, 20, 10, 10, 3, {{0, 7}, {8, 12}, {13, 20}}},
        {10, 12, 11, 1.5, 4, {{10, 10}, {11, 11}, {12, 12}}},
        {7, 7, 7, 3, 4, {{7, 7}}},
        {7, 6, 7, 3, 4, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int32_t, int32_t>> got;
        const int32_t n = thr_split_rows(c.first, c.end, c.centre, c.radius, c.count, got);
        EXPECT_EQ(n, int32_t(c.want.size())) << c.first << ".." << c.end;
        EXPECT_EQ(got, c.want) << c.first << ".." << c.end;
    }
}

// Bands learnt from their measured times carry about equal real work within a few stamps,
// whatever part of the disc costs more than its chord says.
TEST(KernelThreads, BandsLearnTheirRowsCost)
{
    struct Case {
        const char* what;
        double (*extra)(int32_t iy);  // a row's real cost per chord cell
    };
    const std::vector<Case> cases = {
        {"leading rows three times", [](int32_t iy) { return iy >= 150 ? 3.0 : 1.0; }},
        {"middle rows five times", [](int32_t iy) { return iy >= 70 && iy <= 130 ? 5.0 : 1.0; }},
        {"as the chord", [](int32_t) { return 1.0; }},
    };
    const int32_t first = 0, end = 200, count = 8;
    const double centre = 100, radius = 100;
    auto real_cost = [&](const Case& c, int32_t a, int32_t b) {
        double sum = 0;
        for (int32_t iy = a; iy <= b; ++iy) {
            const double d = iy - centre;
            sum += (1 + 2 * std::sqrt(std::max(0.0, radius * radius - d * d))) * c.extra(iy);
        }
        return sum;
    };
    for (const Case& c : cases) {
        WorkerPool pool;
        std::vector<std::pair<int32_t, int32_t>> rows;
        double spread = 0, gap = 0, widest = 0;
        for (int32_t iy = first; iy <= end; ++iy) widest = std::max(widest, real_cost(c, iy, iy));
        for (int stamp = 0; stamp < 12; ++stamp) {
            const int32_t n = thr_split_rows(first, end, centre, radius, count, rows, &pool.bandWeight, &pool.rowCost);
            ASSERT_EQ(n, count) << c.what;
            while (pool.bands.size() < size_t(n)) pool.bands.push_back(std::make_unique<RowBand>());
            double lo = 1e300, hi = 0;
            for (int32_t k = 0; k < n; ++k) {
                RowBand& b = *pool.bands[size_t(k)];
                b.firstRow = rows[size_t(k)].first;
                b.lastRow = rows[size_t(k)].second;
                const double t = real_cost(c, b.firstRow, b.lastRow);
                b.nanos = int64_t(t * 100);
                lo = std::min(lo, t);
                hi = std::max(hi, t);
            }
            spread = hi / lo;
            gap = hi - lo;
            if (stamp == 0 && c.extra(100) != c.extra(0)) {
                EXPECT_GT(spread, 1.8) << c.what << ": the chord alone is off";
            }
            thr_learn_row_cost(pool.rowCost, pool, n, centre, radius);
        }
        // What is left: a row is the smallest piece of a band.
        EXPECT_LE(gap, 2 * widest) << c.what;
        EXPECT_LT(spread, 1.25) << c.what;
    }
}

}  // namespace
