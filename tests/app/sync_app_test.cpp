// Instance synchronisation through the program's own wiring on the headless platform, with the
// other instance (or the other program) played by a thread of the test on the same block.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/app.h"
#include "core/command_ids.h"
#include "links/sync.h"
#include "platform/shared_memory.h"
#include "tests/app/app_program.h"

namespace {

// The peer of the test's thread, which nothing interrupts.
struct PeerHooks : SyncWaitHooks {
    bool escape_pressed() override { return false; }
    bool end_requested() override { return false; }
};

std::string unique_name()
{
    static int n = 0;
    return "VELMORAPPSYNC" + std::to_string(::getpid()) + "x" + std::to_string(++n);
}

std::string ini(const std::string& mode, const std::string& name)
{
    return "[Table]\nTOOL_TABLE=atc.ttl\nCONTROLLER_TABLE=run.ctl\n[OUTPUTdata]\nTarget_LOGdir=$D/\n"
           "[DMFdata]\nINITIAL SIZE=(0,0,0,10,5,10)\n[Define]\nPITCH(WORK)=0.5\nPITCH(MOVE)=0.5\n"
           "INTERFERENCE=NO\nARBOR CHECK=NO\nHEIGHT CHECK=NO\nCHIP-W CHECK=NO\nSPINDLE CHECK=NO\n"
           "[Sync]\nSYNC MODE=" + mode + "\nSHARE NAME=" + name + "\nSYNC TOTAL=2\nSYNC NO=1\n";
}

// `blocks` moves in the air: move k ends at (k, k / 2, 12).
std::string air_program(int blocks)
{
    std::string p = "%\n";
    for (int k = 1; k <= blocks; ++k) p += "G01X" + std::to_string(k) + ".Y" + std::to_string(k) + ".5Z12.F500\n";
    return p + "%\n";
}

struct SyncProgram : Program {
    SyncProgram(const std::string& mode, const std::string& name, int blocks)
        : Program({"-D(10,5,10,0,0,0)", "-S(1,2.5,12)", "$D/job.nc"}, ini(mode, name))
    {
        write_file(dir.file("atc.ttl"), "I1\nMAGAZINE 1\nFLAT 2.2, 20\nLENGTH 50\n");
        write_file(dir.file("run.ctl"), "UNIT=0.001\nDECIMAL POINT=NORMAL\nINITIAL PLANE=XY\nEOR=%\nSTOP OPTION=NONE\n");
        write_file(dir.file("job.nc"), air_program(blocks));
    }
};

}  // namespace

// A stop request from the peer pauses A in state 3; ESC through the platform writes the abort,
// the peer's barrier ends, and A's run ends at its barrier as an operator's stop.
TEST(AppSync, EscWhilePausedInLockStepAbortsEveryInstance)
{
    const std::string name = unique_name();
    SyncProgram p("SYNC", name, 40);
    std::atomic<int32_t> peer_end{-1};
    RunPhase paused = RunPhase::Idle, after_esc = RunPhase::Idle, after = RunPhase::Paused;
    uint8_t own_state = 0, control_after_esc = 0;
    int32_t operator_stop = 0;
    p.core.after_steps = [&](App& a) {
        ASSERT_NE(a.state.sync_map_view.data, nullptr);
        std::thread peer([&] {
            SharedMemory m;
            ASSERT_EQ(shm_map(m, name, kSyncLockStepBytes), kShmOk);
            SyncLockStep s;
            s.block = static_cast<uint8_t*>(m.data);
            s.own = 1;
            s.total = 2;
            PeerHooks h;
            int rounds = 0;
            for (;;) {
                const int32_t r = sync_barrier(s, h);
                if (r == kSyncGo && ++rounds == 3) sync_set_control(s, kSyncControlStop);
                if (r == kSyncPause) {
                    while (sync_control(s) == kSyncControlStop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
                if (r != kSyncGo) {
                    peer_end = r;
                    break;
                }
            }
            shm_release(m);
        });
        a.platform.send_command(kCmdRealCut);
        paused = a.state.gate.phase;
        own_state = sync_state(a.state.sync_lockstep, 0);
        p.platform.user_input(msg_key(MsgKind::KeyDown, vk::escape));
        after_esc = a.state.gate.phase;
        control_after_esc = sync_control(a.state.sync_lockstep);
        // Timer 5 sees the control byte no longer 1 and resumes; the barrier ends the run.
        for (int i = 0; i < 50 && a.state.gate.phase == RunPhase::Paused; ++i) p.platform.advance(100);
        after = a.state.gate.phase;
        operator_stop = a.run.sim.run.stoppedByOperator;
        peer.join();
        app_request_exit(a);
    };
    EXPECT_EQ(p.run(), 0);
    EXPECT_EQ(paused, RunPhase::Paused);
    EXPECT_EQ(own_state, kSyncStopping);
    EXPECT_EQ(after_esc, RunPhase::Paused) << "ESC only writes the abort";
    EXPECT_EQ(control_after_esc, kSyncControlAbort);
    EXPECT_EQ(peer_end.load(), kSyncAbort);
    EXPECT_EQ(after, RunPhase::Idle);
    EXPECT_EQ(operator_stop, 1);
}

// Publishing: every block waits until the peer writes state 0; the peer sees at each block a
// line and the control point that belong together, and state 2 at the end.
TEST(AppSync, EveryBlockIsPublishedAndWaitsForThePeer)
{
    const std::string name = unique_name();
    constexpr int kBlocks = 12;
    SyncProgram p("MAPFILE", name, kBlocks);
    struct Seen {
        int32_t line;
        double x, y, z;
    };
    std::vector<Seen> seen;
    std::atomic<bool> ended{false};  // written by the peer, read by the test's thread while the peer runs
    RunPhase after = RunPhase::Paused;
    std::vector<float> heights;
    p.core.after_steps = [&](App& a) {
        ASSERT_NE(a.state.sync_map_view.data, nullptr);
        std::atomic<bool> stop{false};
        std::thread peer([&] {
            SharedMemory m;
            ASSERT_EQ(shm_map(m, name, kSyncPublishBytes), kShmOk);
            auto* block = static_cast<uint8_t*>(m.data);
            while (!stop) {
                const SyncPublished r = sync_read_published(block);
                if (r.state == 2) {
                    ended = true;
                    break;
                }
                if (r.state == 1) {
                    seen.push_back({r.line, r.x, r.y, r.z});
                    std::atomic_ref<int32_t>(*reinterpret_cast<int32_t*>(block)).store(0, std::memory_order_release);
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            shm_release(m);
        });
        a.platform.send_command(kCmdRealCut);
        // The run goes on as fast as the peer answers; the limit only ends a wait that never ends.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (a.state.gate.phase == RunPhase::Paused && std::chrono::steady_clock::now() < limit) {
            p.platform.advance(1);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        after = a.state.gate.phase;
        while (!ended && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stop = true;
        peer.join();
        app_request_exit(a);
    };
    EXPECT_EQ(p.run(), 0);
    EXPECT_EQ(after, RunPhase::Idle);
    EXPECT_TRUE(ended.load()) << "state 2 marks the end";
    ASSERT_GE(seen.size(), size_t(kBlocks));
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].line, seen[i - 1].line);
    int moves = 0;
    for (const Seen& s : seen) {
        if (s.line < 2 || s.line > kBlocks + 1) continue;
        // Line 1 is the start line: after line L the tool stands at the end of move L - 1.
        const int k = s.line - 1;
        EXPECT_EQ(s.x, k) << s.line;
        EXPECT_EQ(s.y, k + 0.5) << s.line;
        EXPECT_EQ(s.z, 12) << s.line;
        ++moves;
    }
    EXPECT_GE(moves, kBlocks - 1);
}
