// The lock-step barrier on two or three mappings of one named block, in threads and in forked
// processes, and the published record of the other mode.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "links/sync.h"
#include "platform/shared_memory.h"

namespace {

// A caller that is never interrupted.
struct NoHooks : SyncWaitHooks {
    bool escape_pressed() override { return false; }
    bool end_requested() override { return false; }
};

// A block of a unique name mapped once per instance; the name is removed in TearDown.
class SyncBlockTest : public testing::Test {
protected:
    void SetUp() override
    {
        static int counter = 0;
        name = "/velmor-synctest-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    }
    void TearDown() override
    {
        for (SyncLockStep& s : views) sync_presence_drop(s);
        for (SharedMemory& m : maps) shm_release(m);
        ::shm_unlink(name.c_str());
    }
    // Views of instances 0 .. count-1 of `total`, each on its own mapping.
    void open(int32_t total, int32_t count, bool presence = false)
    {
        maps.resize(size_t(count));
        views.resize(size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            ASSERT_EQ(shm_map(maps[size_t(i)], name, kSyncLockStepBytes), kShmOk);
            SyncLockStep& s = views[size_t(i)];
            s.block = static_cast<uint8_t*>(maps[size_t(i)].data);
            s.own = i;
            s.total = total;
            if (presence) {
                ASSERT_TRUE(sync_presence_take(s, name));
            }
        }
    }
    std::string name;
    std::vector<SharedMemory> maps;
    std::vector<SyncLockStep> views;
};

// Runs the barrier of every view in its own thread, once each; the results by view.
std::vector<int32_t> barrier_all(std::vector<SyncLockStep>& views, std::vector<size_t> which)
{
    std::vector<int32_t> out(views.size(), -1);
    std::vector<std::thread> threads;
    for (size_t i : which)
        threads.emplace_back([&views, &out, i] {
            NoHooks h;
            out[i] = sync_barrier(views[i], h);
        });
    for (std::thread& t : threads) t.join();
    return out;
}

}  // namespace

TEST(SyncQueries, LeaderAndArrivals)
{
    struct Case {
        std::array<uint8_t, 4> states;
        int32_t own, leader, waiting, stopping;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 0, 0, 0, 0},
        {{9, 2, 3, 9}, 1, 1, 1, 1},
        {{9, 2, 3, 9}, 2, 1, 1, 0},
        {{9, 3, 3, 3}, 2, 1, 1, 1},
        {{9, 9, 9, 9}, 0, 0, 1, 1},  // all 9: index 0
        {{2, 1, 2, 2}, 0, 0, 0, 0},  // one released, not yet gone on
        {{3, 9, 2, 2}, 2, 0, 1, 0},
    };
    for (const Case& c : cases) {
        std::array<uint8_t, kSyncLockStepBytes> block{};
        std::copy(c.states.begin(), c.states.end(), block.begin());
        SyncLockStep s;
        s.block = block.data();
        s.total = 4;
        s.own = c.own;
        EXPECT_EQ(sync_leader_index(s), c.leader) << int(c.states[0]) << int(c.states[1]) << " own " << c.own;
        EXPECT_EQ(sync_others_waiting(s), c.waiting) << " own " << c.own;
        EXPECT_EQ(sync_others_stopping(s), c.stopping) << " own " << c.own;
    }
}

TEST_F(SyncBlockTest, AnInstanceOfStateNineIsNeitherWaitedForNorTheLeader)
{
    open(3, 3);
    views[0].block[0] = kSyncNotTakingPart;
    for (int round = 0; round < 200; ++round) {
        const std::vector<int32_t> r = barrier_all(views, {1, 2});
        ASSERT_EQ(r[1], kSyncGo) << round;
        ASSERT_EQ(r[2], kSyncGo) << round;
    }
    EXPECT_EQ(sync_leader_index(views[1]), 1);
    EXPECT_EQ(views[0].block[0], kSyncNotTakingPart) << "never released";
}

TEST_F(SyncBlockTest, StopRequestPausesBothAndControlZeroResumesThemInStep)
{
    open(2, 2);
    EXPECT_EQ(barrier_all(views, {0, 1}), (std::vector<int32_t>{kSyncGo, kSyncGo}));
    sync_set_control(views[0], kSyncControlStop);
    EXPECT_EQ(barrier_all(views, {0, 1}), (std::vector<int32_t>{kSyncPause, kSyncPause}));
    EXPECT_EQ(sync_state(views[0], 0), kSyncStopping);
    EXPECT_EQ(sync_state(views[0], 1), kSyncStopping);
    sync_set_control(views[1], kSyncControlNone);  // GO
    EXPECT_EQ(barrier_all(views, {0, 1}), (std::vector<int32_t>{kSyncGo, kSyncGo}));
    EXPECT_EQ(barrier_all(views, {0, 1}), (std::vector<int32_t>{kSyncGo, kSyncGo}));
}

TEST_F(SyncBlockTest, AbortEndsBothFromTheStopState)
{
    open(2, 2);
    sync_set_control(views[0], kSyncControlStop);
    EXPECT_EQ(barrier_all(views, {0, 1}), (std::vector<int32_t>{kSyncPause, kSyncPause}));
    sync_set_control(views[0], kSyncControlAbort);  // ESC while paused
    EXPECT_EQ(barrier_all(views, {0, 1}), (std::vector<int32_t>{kSyncAbort, kSyncAbort}));
}

TEST_F(SyncBlockTest, WhenOneEndsTheOthersNextBarrierAborts)
{
    open(2, 2);
    EXPECT_EQ(barrier_all(views, {0, 1}), (std::vector<int32_t>{kSyncGo, kSyncGo}));
    sync_end_lockstep(views[0]);
    EXPECT_EQ(barrier_all(views, {1})[1], kSyncAbort);
}

TEST_F(SyncBlockTest, EscapeWhileWaitingWritesAbort)
{
    open(2, 2);
    struct Escape : SyncWaitHooks {
        bool escape_pressed() override { return true; }
        bool end_requested() override { return false; }
    } esc;
    EXPECT_EQ(sync_barrier(views[0], esc), kSyncEscape) << "the peer never arrives";
    EXPECT_EQ(sync_control(views[1]), kSyncControlAbort);
    EXPECT_EQ(barrier_all(views, {1})[1], kSyncAbort);
}

TEST_F(SyncBlockTest, AHundredThousandRoundsLoseNoReleaseAndNeverSlip)
{
    open(2, 2);
    constexpr int kRounds = 100000;
    std::array<std::atomic<int>, 2> done{};
    std::atomic<int> slips{0}, failures{0};
    auto walk = [&](int me) {
        NoHooks h;
        for (int r = 0; r < kRounds; ++r) {
            if (sync_barrier(views[size_t(me)], h) != kSyncGo) ++failures;
            const int mine = ++done[size_t(me)];
            const int other = done[size_t(1 - me)].load();
            if (other < mine - 1 || other > mine + 1) ++slips;
        }
    };
    std::thread a(walk, 0), b(walk, 1);
    a.join();
    b.join();
    EXPECT_EQ(done[0].load(), kRounds);
    EXPECT_EQ(done[1].load(), kRounds);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(slips.load(), 0);
}

// Two processes, each with its own mapping, a thousand rounds; the counters sit in memory both
// share. A lost release hangs, and the alarm ends the test process.
TEST_F(SyncBlockTest, TwoProcessesKeepInStep)
{
    constexpr int kRounds = 1000;
    auto* counters = static_cast<std::atomic<int>*>(
        ::mmap(nullptr, 2 * sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(counters, MAP_FAILED);
    new (&counters[0]) std::atomic<int>(0);
    new (&counters[1]) std::atomic<int>(0);
    open(2, 2);
    auto walk = [&](int me) {
        NoHooks h;
        int slips = 0;
        for (int r = 0; r < kRounds; ++r) {
            if (sync_barrier(views[size_t(me)], h) != kSyncGo) return 2;
            const int mine = ++counters[me];
            const int other = counters[1 - me].load();
            if (other < mine - 1 || other > mine + 1) ++slips;
        }
        return slips == 0 ? 0 : 1;
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(20);
        ::_exit(walk(1));
    }
    ::alarm(20);
    const int mine = walk(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::alarm(0);
    EXPECT_EQ(mine, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(counters[0].load(), kRounds);
    EXPECT_EQ(counters[1].load(), kRounds);
    ::munmap(counters, 2 * sizeof(std::atomic<int>));
}

// A wait that does not end hangs, and the alarm ends the test process.
TEST_F(SyncBlockTest, ADeadPeerIsNoticedAndOneThatNeverJoinsEndsTheWait)
{
    open(2, 1, true);
    ::alarm(30);
    views[0].limits.never_joined_ms = 300;
    const auto t0 = std::chrono::steady_clock::now();
    NoHooks h;
    EXPECT_EQ(sync_barrier(views[0], h), kSyncPeerGone) << "instance 2 never started";
    EXPECT_EQ(views[0].silent_peer, 2);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300)) << "it waited for the join";

    // A peer process that takes its lock, passes one barrier and dies in the next block: with
    // no join limit, only its death can end the wait.
    views[0].limits.never_joined_ms = std::numeric_limits<uint32_t>::max();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SharedMemory m;
        if (shm_map(m, name, kSyncLockStepBytes) != kShmOk) ::_exit(3);
        SyncLockStep s;
        s.block = static_cast<uint8_t*>(m.data);
        s.own = 1;
        s.total = 2;
        if (!sync_presence_take(s, name)) ::_exit(4);
        NoHooks ch;
        sync_barrier(s, ch);
        ::usleep(200000);
        ::_exit(0);  // dies without ending its run
    }
    EXPECT_EQ(sync_barrier(views[0], h), kSyncGo);
    EXPECT_EQ(sync_barrier(views[0], h), kSyncPeerGone);
    EXPECT_EQ(views[0].silent_peer, 2);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::alarm(0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// An instance that could not join marks the block: a partner waiting for a peer that never
// joined ends its wait at once with the marker's number (0 for a number outside 1 to 8), and the
// marked instance's own wait ends when the joined partner has gone.
TEST_F(SyncBlockTest, AMarkOfAnInstanceThatCannotJoinEndsThePartnersWait)
{
    struct Case { int32_t number; int32_t told; };
    for (const Case c : {Case{2, 2}, Case{1, 1}, Case{9, 0}}) {
        SCOPED_TRACE(c.number);
        TearDown();
        views.clear();
        maps.clear();
        SetUp();
        open(2, 1, true);
        SharedMemory refused;
        ASSERT_EQ(shm_map(refused, name, kSyncLockStepBytes), kShmOk);
        NoHooks h;
        views[0].limits.never_joined_ms = 600000;  // the test would hang rather than pass by the limit
        ASSERT_TRUE(sync_refusal_mark(refused.fd, c.number));
        EXPECT_EQ(sync_refused_peer(views[0]), c.told);
        EXPECT_EQ(sync_barrier(views[0], h), kSyncPeerRefused);
        EXPECT_EQ(views[0].silent_peer, c.told);

        // The partner goes once the wait has looked at the block (its second round).
        struct PartnerGoes : NoHooks {
            SyncLockStep* partner = nullptr;
            int rounds = 0;
            bool end_requested() override
            {
                if (++rounds == 2) sync_presence_drop(*partner);
                return false;
            }
        } goes;
        goes.partner = &views[0];
        EXPECT_TRUE(sync_refusal_wait(refused.fd, 600000, goes));
        EXPECT_EQ(goes.rounds, 2) << "it waited while the partner was there, and no longer";
        shm_release(refused);
    }
}

TEST(SyncPublish, APeerSeesTheWholeRecordOfEveryBlock)
{
    alignas(8) std::array<uint8_t, kSyncPublishBytes> block{};
    constexpr int kBlocks = 2000;
    std::atomic<int> bad{0};
    std::thread peer([&] {
        for (int seen = 0; seen < kBlocks;) {
            const SyncPublished p = sync_read_published(block.data());
            if (p.state != 1) {
                std::this_thread::yield();
                continue;
            }
            if (p.line != seen + 1 || p.x != p.line * 0.5 || p.y != -p.line || p.z != p.line + 0.25) ++bad;
            ++seen;
            std::atomic_ref<int32_t>(*reinterpret_cast<int32_t*>(block.data())).store(0, std::memory_order_release);
        }
    });
    for (int line = 1; line <= kBlocks; ++line) {
        const double point[3] = {line * 0.5, double(-line), line + 0.25};
        sync_publish_block(block.data(), line, point);
        while (sync_published_state(block.data()) != 0) std::this_thread::yield();
    }
    sync_publish_end(block.data());
    peer.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(sync_published_state(block.data()), 2);
}
