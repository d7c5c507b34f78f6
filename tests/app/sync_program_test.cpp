// Instance synchronisation of the velmor program itself: two unattended instances in lock-step,
// one of them killed on the way, and the block as velmor-inspect prints it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/base/batch.h"
#include "links/sync.h"
#include "platform/shared_memory.h"
#include "test_util.h"
#include "tests/app/spawn_util.h"

namespace {

const std::string kSamples = std::string(VELMOR_TEST_DATA) + "/../../samples/";
const char* const kBox = "-D(100,80,30,0,0,0)";

// A unique block name, removed at the end whatever the instances left.
struct ShareName {
    std::string name = "VELMORSYNCTEST" + std::to_string(::getpid()) + "x" + std::to_string(counter()++);
    ~ShareName() { ::shm_unlink(("/" + name).c_str()); }
    static int& counter()
    {
        static int n = 0;
        return n;
    }
    bool exists() const { return std::filesystem::exists("/dev/shm/" + name); }
};

// `blocks` moves after the start line; in the air, or cutting 2 deep into the block's top in
// long strokes of a small move pitch (slow blocks).
std::string program(int blocks, bool cutting)
{
    std::string p = "%\n";
    for (int k = 1; k <= blocks; ++k) {
        const std::string y = std::to_string(10 + k % 60) + ".";
        if (cutting) p += "G01X" + std::string(k % 2 ? "95." : "5.") + "Y" + y + "Z28.F3000\n";
        else p += "G01X" + std::to_string(k % 90) + ".Y" + y + "Z40.F3000\n";
    }
    return p + "%\n";
}

// A folder with the samples and a settings file of its own for instance `no` of 2.
struct Instance : BackgroundChild {
    TempDir dir;
    Instance(const ShareName& share, int no, const std::string& nc, const std::string& extra_define = "")
    {
        for (const auto& e : std::filesystem::directory_iterator(kSamples))
            if (e.path().filename() != "velmor.mes")
                std::filesystem::copy_file(e.path(), dir.file(e.path().filename().string()));
        for (const char* key : {"INTERFERENCE", "ARBOR CHECK", "HEIGHT CHECK", "CHIP-W CHECK", "SPINDLE CHECK"})
            set(key, "NO");
        set("SYNC MODE", "SYNC");
        set("SYNC TOTAL", "2");
        set("SYNC NO", std::to_string(no));
        set("SHARE NAME", share.name);
        if (!extra_define.empty()) set("PITCH(MOVE)", extra_define);
        write_file(dir.file("job.nc"), nc);
    }
    // Changes one key of the instance's velmor.ini (its last line of that key).
    void set(const std::string& key, const std::string& value) const
    {
        std::string ini = read_file(dir.file("velmor.ini"));
        const size_t at = ini.rfind("\n" + key + "=") + 1;
        ini.replace(at, ini.find('\n', at) - at, key + "=" + value);
        write_file(dir.file("velmor.ini"), ini);
    }
    void start() { ASSERT_TRUE(start_in(dir.path, {VELMOR_EXE, kBox, "-X6", "job.nc"})); }
    // The child goes before its folder.
    ~Instance() { stop(); }
    std::string log() const { return read_file(dir.file("velmor.log")); }
};

// Waits until the first instance has made the block, however slowly it starts; the tests'
// alarm ends a wait that never ends.
void wait_for(const ShareName& share)
{
    while (!share.exists()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

// A has 100 blocks, B 50: they step together; B ends its run and its program; A's next
// barrier aborts, so A ends as interrupted right after B's last block and logs the line.
TEST(SyncPrograms, TwoInstancesStepTogetherAndTheLongerOneIsInterrupted)
{
    ::alarm(60);
    ShareName share;
    Instance a(share, 1, program(100, false)), b(share, 2, program(50, false));
    a.start();
    wait_for(share);
    b.start();
    EXPECT_EQ(b.wait(), kBatchExitOk) << b.log();
    EXPECT_EQ(a.wait(), kBatchExitRunStopped) << a.log();
    // B's last move is line 51 (line 1 is the start line); A has run one block more, the one
    // both were released into when B's program ended at its next line.
    EXPECT_NE(a.log().find("52行目で中断しました"), std::string::npos) << a.log();
    EXPECT_FALSE(share.exists()) << "the block's name is gone";
    ::alarm(0);
}

// B killed in the middle of its run: A notices that it died (long before the 60 s in which a
// peer that never joined is given up), says so and ends as interrupted.
TEST(SyncPrograms, ACrashedPeerEndsTheWaitWithAMessage)
{
    ::alarm(60);
    ShareName share;
    Instance a(share, 1, program(4000, true), "0.05"), b(share, 2, program(4000, true), "0.05");
    a.start();
    wait_for(share);
    b.start();
    // Killed once it takes part: its state byte has left 0 (it waits or has been released).
    SharedMemory view;
    ASSERT_EQ(shm_map(view, share.name, kSyncLockStepBytes), kShmOk);
    const auto joined_by = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::atomic_ref<uint8_t>(static_cast<uint8_t*>(view.data)[1]).load() == 0 &&
           std::chrono::steady_clock::now() < joined_by)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(::kill(b.pid, SIGKILL), 0);
    const auto killed = std::chrono::steady_clock::now();
    EXPECT_EQ(b.wait(), -SIGKILL);
    // A's wait ends with its message (the log line is written then); its process then ends
    // the run, which a sanitizer build's exit may make slow.
    const std::string told = "同期中のインスタンス2が応答しません。";
    while (a.log().find(told) == std::string::npos && std::chrono::steady_clock::now() - killed < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_NE(a.log().find(told), std::string::npos) << "the death is noticed, not the join limit: " << a.log();
    EXPECT_EQ(a.wait(), kBatchExitRunStopped) << a.log();
    EXPECT_NE(a.log().find(told), std::string::npos) << a.log();
    shm_release(view);
    EXPECT_FALSE(share.exists());
    ::alarm(0);
}

// An instance that asks for the lock-step and cannot join it fails, with the reason in its log,
// and its partner does not wait its minute for it: the partner's run ends as interrupted,
// saying so, and both end at once, whichever started first. A block nobody can use fails both
// at start-up. Nothing is saved.
TEST(SyncPrograms, AnInstanceThatCannotJoinFailsAndItsPartnerDoesNotWaitForIt)
{
    struct Case {
        const char* what;
        const char* key;    // of the second instance's settings
        const char* value;
        const char* obstacle_told;  // a block of 4 bytes stands under the name, and both say this
    };
    const Case cases[] = {
        {"the same SYNC NO twice", "SYNC NO", "1", nullptr},
        {"SYNC NO 3 of 2", "SYNC NO", "3", nullptr},
        {"SYNC TOTAL 9", "SYNC TOTAL", "9", nullptr},
        {"SYNC TOTAL 0", "SYNC TOTAL", "0", nullptr},
        {"a block too small under the name", "SYNC NO", "2", "必要な大きさより小さいです"},
    };
    const std::string refused = "同期できないため、実行しません。";
    const std::string interrupted = "が参加できませんでした。同期した実行を中断します。";
    // Before the mend the instance that could not join ran unsynchronised to exit 0 and its
    // partner waited a minute: this guard ends a test that waits that long.
    ::alarm(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShareName share;
        int obstacle = -1;
        if (c.obstacle_told) {
            obstacle = ::shm_open(("/" + share.name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
            ASSERT_GE(obstacle, 0);
            ASSERT_EQ(::ftruncate(obstacle, 4), 0);
        }
        Instance a(share, 1, program(40, false)), b(share, 2, program(40, false));
        b.set(c.key, c.value);
        a.start();
        b.start();
        const int rc_a = a.wait(), rc_b = b.wait();
        EXPECT_EQ(rc_a, kBatchExitRunStopped) << a.log();
        EXPECT_EQ(rc_b, kBatchExitRunStopped) << b.log();
        const std::string logs = a.log() + "\n----\n" + b.log();
        if (c.obstacle_told) {
            for (const Instance* i : {&a, &b}) {
                EXPECT_NE(i->log().find(c.obstacle_told), std::string::npos) << i->log();
                EXPECT_NE(i->log().find(refused), std::string::npos) << i->log();
            }
            struct stat st{};
            ASSERT_EQ(::fstat(obstacle, &st), 0);
            EXPECT_EQ(st.st_size, 4) << "the block stays as it was";
            ::close(obstacle);
        } else {
            // One of them (for the same number, whichever came second) could not join.
            const bool a_refused = a.log().find(refused) != std::string::npos;
            const Instance& joined = a_refused ? b : a;
            const Instance& other = a_refused ? a : b;
            EXPECT_NE(other.log().find(refused), std::string::npos) << logs;
            EXPECT_NE(joined.log().find(interrupted), std::string::npos) << logs;
        }
    }
    ::alarm(0);
}

// The tool reads a block in place: a lock-step block's states and control byte, a published
// record's state, line and point.
TEST(SyncPrograms, InspectPrintsTheBlock)
{
    auto inspect = [](const std::vector<std::string>& args) {
        TempDir out;
        std::vector<std::string> argv = {VELMOR_INSPECT};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> av;
        for (std::string& a : argv) av.push_back(a.data());
        av.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string path = out.file("out");
        posix_spawn_file_actions_addopen(&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        int status = -1;
        char* envp[] = {const_cast<char*>("LC_ALL=de_DE.UTF-8"), nullptr};
        if (posix_spawn(&pid, VELMOR_INSPECT, &actions, nullptr, av.data(), envp) == 0) ::waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(path));
    };
    {
        ShareName share;
        SharedMemory m;
        ASSERT_EQ(shm_map(m, share.name, kSyncLockStepBytes), kShmOk);
        SyncLockStep s;
        s.block = static_cast<uint8_t*>(m.data);
        s.total = 2;
        s.block[0] = kSyncStopping;
        s.block[1] = kSyncWaiting;
        sync_set_control(s, kSyncControlStop);
        EXPECT_EQ(inspect({"sync", share.name, "--total", "2"}),
                  std::make_pair(0, std::string("state 1: 3\nstate 2: 2\ncontrol: 1\n")));
        EXPECT_EQ(inspect({"sync", share.name}), std::make_pair(0, std::string("lock-step bytes: 3 2 1 0 0 0 0 0 0\n")));
        shm_release(m);
    }
    {
        ShareName share;
        SharedMemory m;
        ASSERT_EQ(shm_map(m, share.name, kSyncPublishBytes), kShmOk);
        const double point[3] = {12.5, -3.25, 40};
        sync_publish_block(static_cast<uint8_t*>(m.data), 51, point);
        EXPECT_EQ(inspect({"sync", share.name}),
                  std::make_pair(0, std::string("state: 1\nline: 51\npoint: 12.5000 -3.2500 40.0000\n")));
        shm_release(m);
        EXPECT_EQ(inspect({"sync", share.name}).first, 1) << "no block of that name";
    }
}
