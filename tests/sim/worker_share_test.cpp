// How many threads a shared stamp asks for: no more than the free cores, fewer or none while
// the workers do not pay, and idle workers parked without taking processor time.
#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/sim/kernel_fixture.h"

namespace {

// Threads ready to run that a test makes the machine show.
std::atomic<int32_t> g_ready{0};
int32_t test_ready(FreeCores&) { return g_ready.load(); }

// The bands of the first shared stamp, with `usable` cores of which `others` run other work.
TEST(KernelThreadsShare, StampsAskNoMoreThreadsThanFreeCores)
{
    struct Case {
        int32_t usable, others, threadnc;
        int32_t bands;  // the caller and the workers asked
    };
    const Case cases[] = {
        {16, 0, 8, 8},    // every worker
        {16, 12, 8, 4},   // four cores free: three workers and the caller
        {16, 14, 8, 2},   // two free
        {16, 20, 8, 2},   // none free: one worker still, so that the stamps measure what it brings
        {4, 0, 16, 4},    // more workers than cores: as many threads as cores
        {16, 0, 16, 16},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.usable) + " cores, " + std::to_string(c.others) + " busy, threadnc " +
                                 std::to_string(c.threadnc);
        KernelFixture f;
        f.block(201, 201, 0.1, 10);
        f.tool("MAGAZINE 1\nFLAT 16, 20\nLENGTH 50\n");
        f.ks.pool.minParallelCells = 0;
        f.ks.pool.usableCores = c.usable;
        f.ks.pool.readyCount = test_ready;
        // The look before the workers start counts the caller alone as the pool's.
        g_ready = c.others + 1;
        f.ks.pool.lookMicros = 1 << 30;
        thr_start_workers(f.ks.pool, c.threadnc);
        ASSERT_EQ(thr_worker_thread_count(f.ks.pool), c.threadnc - 1) << what;
        f.stamp(10, 10, 9.5);
        EXPECT_EQ(f.ks.pool.epoch, 1u) << what;
        EXPECT_EQ(f.ks.pool.bandCount, c.bands) << what;
        EXPECT_EQ(f.h(100, 100), 9.5f) << what;
        thr_stop_workers(f.ks.pool);
    }
}

// Cores that other work takes while the run goes on leave the stamps fewer threads within a
// few stamps.
TEST(KernelThreadsShare, BandsFollowTheCoresAsOtherWorkTakesThem)
{
    KernelFixture f;
    f.block(201, 201, 0.1, 10);
    f.tool("MAGAZINE 1\nFLAT 16, 20\nLENGTH 50\n");
    f.ks.pool.minParallelCells = 0;
    f.ks.pool.usableCores = 16;
    f.ks.pool.readyCount = test_ready;
    f.ks.pool.lookMicros = 0;  // a look at every stamp
    g_ready = 1;
    thr_start_workers(f.ks.pool, 8);
    f.stamp(10, 10, 9.9);
    EXPECT_EQ(f.ks.pool.bandCount, 8);
    g_ready = 100;
    int32_t stamps = 0;
    while (f.ks.pool.bandCount > 2 && stamps < 10) {
        ++stamps;
        f.stamp(10, 10, 9.9 - 0.01 * stamps);
    }
    EXPECT_EQ(f.ks.pool.bandCount, 2) << "after " << stamps << " stamps";
    EXPECT_LE(stamps, 3);
    EXPECT_EQ(f.h(100, 100), float(9.9 - 0.01 * stamps));
    thr_stop_workers(f.ks.pool);
}

// Stamps of each size have a tuner of their own: while small stamps rest unshared, large ones are
// still shared.
TEST(KernelThreadsShare, SmallStampsRestWhileLargeOnesShare)
{
    KernelFixture f;
    f.block(401, 401, 0.05, 10);
    f.tool("MAGAZINE 1\nFLAT 3, 20\nLENGTH 50\nMAGAZINE 2\nFLAT 16, 20\nLENGTH 50\n");
    f.ks.pool.minParallelCells = 0;
    thr_start_workers(f.ks.pool, 4);
    // The small stamps' tuner found that sharing did not pay.
    ShareTuner& small = thr_share_tuner(f.ks.pool, 61 * 61);
    small.active = 0;
    small.restStamps = 1000;
    small.restFree = 3;  // as many cores free as when it began
    EXPECT_NE(&small, &thr_share_tuner(f.ks.pool, 321 * 321));
    struct Case {
        int32_t tool;
        bool shared;
    };
    const Case cases[] = {{1, false}, {2, true}, {1, false}, {2, true}};
    int32_t i = 0;
    for (const Case& c : cases) {
        f.tool("MAGAZINE 1\nFLAT 3, 20\nLENGTH 50\nMAGAZINE 2\nFLAT 16, 20\nLENGTH 50\n", c.tool);
        const uint32_t before = f.ks.pool.epoch;
        ++i;
        f.stamp(10, 10, 9.9 - 0.01 * i);
        EXPECT_EQ(f.ks.pool.epoch != before, c.shared) << "stamp " << i << " with tool " << c.tool;
        EXPECT_EQ(f.h(200, 200), float(9.9 - 0.01 * i)) << "stamp " << i;
    }
    thr_stop_workers(f.ks.pool);
}

double thread_cpu_seconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Workers parked after a shared stamp take no processor time while the caller works alone.
TEST(KernelThreadsShare, IdleWorkersTakeNoProcessorTime)
{
    KernelFixture f;
    f.block(201, 201, 0.1, 10);
    f.tool("MAGAZINE 1\nFLAT 16, 20\nLENGTH 50\n");
    f.ks.pool.minParallelCells = 0;
    f.ks.pool.tune = 0;
    thr_start_workers(f.ks.pool, 4);
    ASSERT_EQ(thr_worker_thread_count(f.ks.pool), 3);
    f.stamp(10, 10, 9.9);
    ASSERT_EQ(f.ks.pool.bandCount, 4);
    std::vector<clockid_t> clocks;
    for (int32_t i = 0; i < 3; ++i) {
        WorkerSlot& slot = *f.ks.pool.slots[size_t(i)];
        // Each worker parks once its spin finds no stamp.
        while (!slot.parked.load()) std::this_thread::yield();
        clockid_t c{};
        ASSERT_EQ(pthread_getcpuclockid(slot.thread.native_handle(), &c), 0);
        clocks.push_back(c);
    }
    std::vector<double> before;
    for (clockid_t c : clocks) before.push_back(thread_cpu_seconds(c));
    // The caller cuts on alone until it has itself taken a tenth of a second of processor time.
    f.ks.pool.minParallelCells = int64_t(1) << 40;
    const double callerStart = thread_cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    int32_t stamps = 0;
    while (thread_cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - callerStart < 0.1) {
        ++stamps;
        f.stamp(10 + 0.001 * (stamps % 1000), 10, 9.8);
    }
    EXPECT_EQ(f.ks.pool.epoch, 1u) << "no stamp was shared";
    for (size_t i = 0; i < clocks.size(); ++i) {
        EXPECT_EQ(f.ks.pool.slots[i]->parked.load(), 1) << "worker " << i;
        EXPECT_LT(thread_cpu_seconds(clocks[i]) - before[i], 0.002) << "worker " << i << " over " << stamps << " stamps";
    }
    thr_stop_workers(f.ks.pool);
}

// The tuner fed with shared stamps of a given speed: `shared(k, i)` is the time of stamp i shared
// with k workers, that of one thread alone 1 (a measured pace of 1 per cell, stamps of one
// cell). Returns the workers asked, stamp by stamp.
template <class Shared>
std::vector<int32_t> drive_tuner(ShareTuner& t, int32_t stamps, Shared shared, int32_t (*allowed)(int32_t stamp))
{
    std::vector<int32_t> asked;
    for (int32_t i = 0; i < stamps; ++i) {
        const int32_t free = allowed(i);
        const int32_t k = thr_share_count(t, free);
        asked.push_back(k);
        if (k > 0) thr_share_result(t, free, 1.0, shared(k, i), 1.0);
        else if (thr_time_alone(t)) thr_alone_result(t, 1.0);
    }
    return asked;
}

// Runs of equal counts: (count, stamps).
std::vector<std::pair<int32_t, int32_t>> runs_of(const std::vector<int32_t>& asked)
{
    std::vector<std::pair<int32_t, int32_t>> runs;
    for (int32_t k : asked) {
        if (!runs.empty() && runs.back().first == k) ++runs.back().second;
        else runs.emplace_back(k, 1);
    }
    return runs;
}

// Workers that make every stamp slower are halved window by window down to none; one is tried
// again after a rest, which doubles while the tries keep failing.
TEST(KernelThreadsShare, WorkersThatCostMoreAreDroppedAndTriedAgain)
{
    ShareTuner t;
    const std::vector<int32_t> asked =
        drive_tuner(t, 12000, [](int32_t, int32_t) { return 1.5; }, [](int32_t) { return 8; });
    const auto runs = runs_of(asked);
    ASSERT_GE(runs.size(), 8u);
    // The first shared stamps ask what the free cores allow; then 4, 2 and 1.
    const std::pair<int32_t, int32_t> want[] = {{8, 32}, {0, 2}, {4, 32}, {2, 32}, {1, 32}};
    for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(runs[i], want[i]) << "run " << i;
    // Rests between the tries of one worker, each twice as long as the one before.
    EXPECT_EQ(runs[5].first, 0);
    EXPECT_EQ(runs[6], std::make_pair(1, 32));
    EXPECT_EQ(runs[7].first, 0);
    EXPECT_EQ(runs[7].second, 2 * runs[5].second);
    EXPECT_GE(runs[5].second, 500);
    for (const auto& r : runs) EXPECT_LE(r.first, 8);
}

// A window of stamps far slower shared than alone ends after a few of them, whether every stamp
// is three times slower or one is held up for a time slice; a window a little slower, one slow
// stamp among fast ones, and the run's first window are measured to their end.
TEST(KernelThreadsShare, AWindowFarSlowerEndsAfterAFewStamps)
{
    struct Case {
        const char* what;
        int32_t windows;  // windows decided before
        double (*shared)(int32_t k, int32_t i);
        std::pair<int32_t, int32_t> first;  // the first run of one worker and its stamps
    };
    const Case cases[] = {
        {"three times slower", 1, [](int32_t, int32_t) { return 3.0; }, {1, 4}},
        {"the first held up", 5, [](int32_t, int32_t i) { return i == 0 ? 40.0 : 0.5; }, {1, 4}},
        {"one held up later", 1, [](int32_t, int32_t i) { return i == 20 ? 12.0 : 0.5; }, {1, 32}},
        {"a little slower", 1, [](int32_t, int32_t) { return 1.9; }, {1, 32}},
        {"the run's first window", 0, [](int32_t, int32_t) { return 3.0; }, {1, 32}},
    };
    for (const Case& c : cases) {
        ShareTuner t;
        t.windows = c.windows;
        const std::vector<int32_t> asked = drive_tuner(t, 40, c.shared, [](int32_t) { return 1; });
        const auto runs = runs_of(asked);
        ASSERT_GE(runs.size(), 2u) << c.what;
        EXPECT_EQ(runs[0], c.first) << c.what;
        EXPECT_EQ(runs[1].first, 0) << c.what;
    }
}

// A rest ends early when more cores come free than when it began.
TEST(KernelThreadsShare, ARestEndsWhenCoresComeFree)
{
    ShareTuner t;
    // Sharing does not pay while one worker is all the free cores allow; from stamp 200 on six
    // are, and sharing pays, the more the more workers: the count grows again.
    const std::vector<int32_t> asked = drive_tuner(
        t, 400, [](int32_t k, int32_t i) { return i < 200 ? 1.5 : 1.0 / (k + 1); },
        [](int32_t i) { return i < 200 ? 1 : 6; });
    EXPECT_EQ(asked[100], 0);
    EXPECT_EQ(asked[199], 0);
    EXPECT_EQ(asked[200], 1);
    EXPECT_GE(asked[399], 3);
}

// While more workers make the stamps faster, the count grows up to what the free cores allow; a
// growth that brings nothing is taken back, and not tried again for a while.
TEST(KernelThreadsShare, GrowsWhileMoreWorkersPay)
{
    struct Case {
        const char* what;
        int32_t pays;  // workers beyond this bring nothing
        int32_t allowed;
        int32_t settles;
    };
    const Case cases[] = {
        {"all pay", 16, 8, 8},
        {"four pay", 4, 8, 4},
        {"two pay, six cores", 2, 6, 2},
    };
    for (const Case& c : cases) {
        ShareTuner t;
        t.active = 1;  // as after a rest
        static int32_t allowed;
        allowed = c.allowed;
        const int32_t pays = c.pays;
        const std::vector<int32_t> asked = drive_tuner(
            t, 1200, [&](int32_t k, int32_t) { return 1.0 / double(1 + std::min(k, pays)); }, [](int32_t) { return allowed; });
        for (int32_t k : asked) EXPECT_LE(k, c.allowed) << c.what;
        // Settled: the last stamps ask `settles` workers, but for a measure of one thread alone
        // and a try of fewer workers.
        int32_t settled = 0;
        for (size_t i = asked.size() - 300; i < asked.size(); ++i) settled += asked[i] == c.settles;
        EXPECT_GE(settled, 300 - 2 - 32) << c.what;
        // It grew step by step from one.
        std::vector<int32_t> counts;
        for (const auto& r : runs_of(asked))
            if (r.first > 0) counts.push_back(r.first);
        ASSERT_GE(counts.size(), 3u) << c.what;
        EXPECT_EQ(counts[0], 1) << c.what;
        EXPECT_EQ(counts[1], 2) << c.what;
        EXPECT_EQ(counts[2], 3) << c.what;
    }
}

// Where workers beyond a few make the stamps slower, fewer are tried now and then and kept.
TEST(KernelThreadsShare, FewerWorkersWhenMoreMakeTheStampsSlower)
{
    ShareTuner t;
    const std::vector<int32_t> asked = drive_tuner(
        t, 12000, [](int32_t k, int32_t) { return k <= 3 ? 1.0 / (k + 1) : 0.25 + 0.02 * (k - 3); },
        [](int32_t) { return 8; });
    EXPECT_EQ(asked[0], 8);
    int32_t settled = 0;
    for (size_t i = asked.size() - 300; i < asked.size(); ++i) settled += asked[i] == 3;
    EXPECT_GE(settled, 300 - 2 - 32);
}

// Fewer free cores take effect at once.
TEST(KernelThreadsShare, FewerFreeCoresTakeEffectAtOnce)
{
    ShareTuner t;
    EXPECT_EQ(thr_share_count(t, 8), 8);
    EXPECT_EQ(thr_share_count(t, 3), 3);
    EXPECT_EQ(thr_share_count(t, 1), 1);
}

// One thread alone is measured now and then: the second of two unshared stamps is timed, and the
// middle one of the last three measures is the pace (the least of fewer).
TEST(KernelThreadsShare, MeasuresOneThreadAloneNowAndThen)
{
    ShareTuner t;
    int32_t unshared = 0, timed = 0, firstUnshared = -1;
    const double paces[] = {1.0, 4.0, 5.0, 6.0};
    const double want[] = {1.0, 1.0, 4.0, 5.0};
    for (int32_t i = 0; i < 3200; ++i) {
        const int32_t k = thr_share_count(t, 4);
        if (k > 0) {
            thr_share_result(t, 4, 1.0, 0.5, 1.0);
            continue;
        }
        if (firstUnshared < 0) firstUnshared = i;
        ++unshared;
        if (thr_time_alone(t)) {
            ASSERT_LT(timed, 4);
            thr_alone_result(t, paces[timed]);
            EXPECT_EQ(thr_alone_pace(t), want[timed]) << "measure " << timed;
            ++timed;
        }
    }
    EXPECT_GE(firstUnshared, 32) << "a few shared stamps come first";
    EXPECT_EQ(timed, 4);
    EXPECT_EQ(unshared, 2 * timed);
    thr_alone_result(t, 0.0);  // no measure
    EXPECT_EQ(thr_alone_pace(t), 5.0);
}

}  // namespace
