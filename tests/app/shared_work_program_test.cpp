// Work sharing through the velmor program itself: unattended runs in folders of their own that
// name one shared work at once, a run whose blocks a killed one left behind, and twenty runs
// started together, half of them on the default name.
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
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/base/batch.h"
#include "links/sync.h"
#include "platform/shared_memory.h"
#include "test_util.h"
#include "tests/app/spawn_util.h"

namespace {

namespace fs = std::filesystem;

const std::string kSamples = std::string(VELMOR_TEST_DATA) + "/../../samples/";
const std::vector<std::string> kBox = {"-D(100,80,30,0,0,0)", "-P(0.2,0.2)"};
const char* const kHeld = "」は切削中の別のインスタンスが保持しています。";
const char* const kSmaller = "」は別のインスタンスがより小さい被切削材で使用中なので開きません。";

bool block_exists(const std::string& name) { return fs::exists("/dev/shm/" + name); }

// A name of this test process, and the three blocks of a work under it removed at the end.
struct WorkName {
    std::string name;
    explicit WorkName(const char* tag) : name("VLSHAREPROG" + std::string(tag) + std::to_string(::getpid())) {}
    ~WorkName()
    {
        for (const char* suffix : {"_TOP", "_TOPC", "_TOPN"}) ::shm_unlink(("/" + name + suffix).c_str());
    }
    bool any_block() const
    {
        return block_exists(name + "_TOP") || block_exists(name + "_TOPC") || block_exists(name + "_TOPN");
    }
};

// One run of the program in a folder of its own with the samples.
struct Job : BackgroundChild {
    TempDir dir;

    // `share`: SHARE MODE=YES under that name (the default name when "VELMORDMF"); `publish`: the
    // run publishes every block under that synchronisation name and waits for it to be released.
    explicit Job(const std::string& share = "", const std::string& publish = "")
    {
        for (const auto& e : fs::directory_iterator(kSamples))
            if (e.path().filename() != "velmor.mes") fs::copy_file(e.path(), dir.file(e.path().filename().string()));
        if (!share.empty()) {
            set("SHARE MODE", "YES");
            set("SHARE NAME", share);
        }
        if (!publish.empty()) {
            set("SYNC MODE", "MAPFILE");
            set("SHARE NAME", publish, true);
        }
    }
    // Changes one key of the run's velmor.ini: its first line of that key, or its last with
    // `last` (the first SHARE NAME is the work's, [DMFdata], the last the synchronisation's).
    void set(const std::string& key, const std::string& value, bool last = false) const
    {
        std::string ini = read_file(dir.file("velmor.ini"));
        const std::string line = "\n" + key + "=";
        const size_t at = (last ? ini.rfind(line) : ini.find(line)) + 1;
        ini.replace(at, ini.find('\n', at) - at, key + "=" + value);
        write_file(dir.file("velmor.ini"), ini);
    }
    void start(const std::string& program, const std::vector<std::string>& box = kBox)
    {
        std::vector<std::string> args = {VELMOR_EXE};
        args.insert(args.end(), box.begin(), box.end());
        args.insert(args.end(), {"-X6", "-O", "out.dmf", program});
        ASSERT_TRUE(start_in(dir.path, args));
    }
    int run(const std::string& program, const std::vector<std::string>& box = kBox)
    {
        start(program, box);
        return wait();
    }
    // The child goes before its folder.
    ~Job() { stop(); }
    std::string log() const { return read_file(dir.file("velmor.log")); }
    std::string out() const { return read_file(dir.file("out.dmf")); }
    bool has_out() const { return fs::exists(dir.file("out.dmf")); }
};

// The saved work of a program run alone, without sharing.
std::string alone(const std::string& program, const std::vector<std::string>& box = kBox)
{
    Job job;
    EXPECT_EQ(job.run(program, box), kBatchExitOk) << job.log();
    EXPECT_TRUE(job.has_out());
    return job.out();
}

// The peer of a publishing run: the block made before the run starts, so that the test sees
// every block the run publishes.
struct Publisher {
    std::string name = "VLSHAREPROGSYNC" + std::to_string(::getpid()) + "x" + std::to_string(counter()++);
    SharedMemory view;
    Publisher() { EXPECT_EQ(shm_map(view, name, kSyncPublishBytes), kShmOk); }
    ~Publisher() { shm_release(view); }
    static int& counter()
    {
        static int n = 0;
        return n;
    }
    uint8_t* block() const { return static_cast<uint8_t*>(view.data); }
    // Waits until the run has published a block (it has its work then and waits at the block).
    bool wait_published(const Job& job) const
    {
        for (;;) {
            if (sync_published_state(block()) == 1) return true;
            int status = 0;
            if (::waitpid(job.pid, &status, WNOHANG) == job.pid) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Releases every block until the run has ended.
    void release_to_the_end() const
    {
        for (;;) {
            const int32_t state = sync_published_state(block());
            if (state == 2) return;
            if (state == 1) std::atomic_ref<int32_t>(*reinterpret_cast<int32_t*>(block())).store(0);
            else std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
};

}  // namespace

// A run that names the shared work another live run is cutting is refused with a message that
// names the block and says another instance holds it, before it writes a byte; the first run's
// result is exactly its result alone.
TEST(SharedWorkPrograms, ASecondRunOnOneShareNameIsRefusedAndTheFirstCutsAsAlone)
{
    ::alarm(120);
    const std::string reference = alone("pocket.nc");
    WorkName work("two");
    Publisher held;
    Job first(work.name, held.name), second(work.name);
    first.start("pocket.nc");
    ASSERT_TRUE(held.wait_published(first)) << first.log();
    // A viewer opens the cutter's heights by name while it runs, as other programs do.
    const int viewer = ::shm_open(("/" + work.name + "_TOP").c_str(), O_RDONLY, 0);
    ASSERT_GE(viewer, 0);
    struct stat st{};
    ASSERT_EQ(::fstat(viewer, &st), 0);
    EXPECT_EQ(st.st_size, off_t(4 * 501 * 401)) << "the whole grid of the box at pitch 0.2";
    ::close(viewer);

    EXPECT_EQ(second.run("boss.nc"), kBatchExitWork) << second.log();
    const std::string log = second.log();
    EXPECT_NE(log.find("共有の被切削材ブロック「/" + work.name + "_TOP" + kHeld), std::string::npos) << log;
    EXPECT_EQ(log.find("Memory over"), std::string::npos) << log;
    EXPECT_FALSE(second.has_out());

    held.release_to_the_end();
    EXPECT_EQ(first.wait(), kBatchExitOk) << first.log();
    EXPECT_TRUE(first.out() == reference) << "the first run's work is its work alone";
    EXPECT_FALSE(work.any_block()) << "removed by the run that held them";
    ::alarm(0);
}

// The blocks of a run killed on the way (kill -9) stay behind; the next run under the name
// makes them afresh, for its own larger work, cuts exactly as alone and removes them at its end.
TEST(SharedWorkPrograms, BlocksAKilledRunLeftAreMadeAfreshAndRemoved)
{
    ::alarm(120);
    const std::string reference = alone("pocket.nc");
    WorkName work("stale");
    {
        Publisher held;
        Job killed(work.name, held.name);
        killed.start("boss.nc", {"-D(50,40,30,0,0,0)", "-P(0.2,0.2)"});
        ASSERT_TRUE(held.wait_published(killed)) << killed.log();
        ASSERT_EQ(::kill(killed.pid, SIGKILL), 0);
        EXPECT_EQ(killed.wait(), -SIGKILL);
    }
    ASSERT_TRUE(block_exists(work.name + "_TOP")) << "left by the killed run";

    Job next(work.name);
    EXPECT_EQ(next.run("pocket.nc"), kBatchExitOk) << next.log();
    EXPECT_TRUE(next.out() == reference) << next.log();
    EXPECT_FALSE(work.any_block()) << "removed by the run that made them afresh";
    ::alarm(0);
}

// A shared block that cannot be had for another reason than another cutter is refused with a
// message that says why, not as out of memory; the run saves nothing and whatever stands under
// the name is left as it was.
TEST(SharedWorkPrograms, ABlockRefusedForAnotherReasonSaysWhy)
{
    enum Obstacle { kForeign, kHeldSmaller, kLink, kFolder, kBadName };
    struct Case {
        const char* what;
        Obstacle obstacle;
        const char* told;  // after the block's name
    };
    const Case cases[] = {
        {"another user's block", kForeign, "」は別のユーザーのものなので開きません。"},
        {"a smaller block a viewer holds", kHeldSmaller, kSmaller},
        {"a link", kLink, "」は共有メモリではありません（リンクまたはフォルダ）。開きません。"},
        {"a folder", kFolder, "」は共有メモリではありません（リンクまたはフォルダ）。開きません。"},
        {"a name with a '/'", kBadName, "」は使えません（「/」なしの名前が必要です）。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.obstacle == kForeign && ::geteuid() != 0) continue;  // only root can give a block away
        WorkName work("why");
        WorkName target("whytarget");
        const std::string top = work.name + "_TOP", path = "/dev/shm/" + top;
        SharedMemory viewer;
        switch (c.obstacle) {
        case kForeign: {
            const int fd = ::shm_open(("/" + top).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, 1 << 20), 0);
            ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
            ::close(fd);
            break;
        }
        case kHeldSmaller: ASSERT_EQ(shm_map(viewer, top, 64, {ShmUse::Tracked, ShmClaim::None}), kShmOk); break;
        case kLink:
            ASSERT_EQ(shm_map(viewer, target.name + "_TOP", 1 << 20, {ShmUse::Tracked, ShmClaim::None}), kShmOk);
            fs::create_symlink("/dev/shm/" + target.name + "_TOP", path);
            break;
        case kFolder: fs::create_directory(path); break;
        case kBadName: break;
        }
        const std::string name = c.obstacle == kBadName ? "VEL/" + work.name : work.name;
        Job job(name);
        EXPECT_EQ(job.run("pocket.nc"), kBatchExitWork) << job.log();
        const std::string log = job.log();
        EXPECT_NE(log.find("「/" + name + "_TOP" + c.told), std::string::npos) << log;
        EXPECT_EQ(log.find("Memory over"), std::string::npos) << log;
        EXPECT_FALSE(job.has_out());
        struct stat st{};
        switch (c.obstacle) {
        case kForeign:
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 65534u);
            EXPECT_EQ(st.st_size, 1 << 20) << "left as it was";
            break;
        case kHeldSmaller:
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_size, 64) << "left as it was";
            break;
        case kLink:
            EXPECT_TRUE(fs::is_symlink(path)) << "left as it was";
            EXPECT_EQ(fs::file_size("/dev/shm/" + target.name + "_TOP"), 1u << 20);
            fs::remove(path);
            break;
        case kFolder:
            EXPECT_TRUE(fs::is_directory(path)) << "left as it was";
            fs::remove(path);
            break;
        case kBadName: EXPECT_FALSE(work.any_block()); break;
        }
        shm_release(viewer);
        EXPECT_FALSE(work.any_block() && c.obstacle != kForeign) << "the run removed what it made";
    }
}

// Two instances in lock-step cut one shared work together: neither is refused, and each ends
// with the program's result alone (both cut the same program into the same blocks).
TEST(SharedWorkPrograms, InstancesInLockStepCutOneWorkTogether)
{
    ::alarm(120);
    const std::string reference = alone("pocket.nc");
    WorkName work("lockstep");
    const std::string sync = "VLSHAREPROGLS" + std::to_string(::getpid());
    Job a(work.name), b(work.name);
    for (const Job* job : {&a, &b}) {
        job->set("SYNC MODE", "SYNC");
        job->set("SYNC TOTAL", "2");
        job->set("SHARE NAME", sync, true);
    }
    a.set("SYNC NO", "1");
    b.set("SYNC NO", "2");
    a.start("pocket.nc");
    b.start("pocket.nc");
    EXPECT_EQ(a.wait(), kBatchExitOk) << a.log();
    EXPECT_EQ(b.wait(), kBatchExitOk) << b.log();
    EXPECT_TRUE(a.out() == reference) << a.log();
    EXPECT_TRUE(b.out() == reference) << b.log();
    EXPECT_FALSE(work.any_block()) << "removed by the last holder";
    ::shm_unlink(("/" + sync).c_str());
    ::alarm(0);
}

// Twenty unattended runs started together, each in its own folder, half of them sharing the
// default name: every run gives exactly its result alone or, sharing, is refused with the
// message (another instance of the program, even one of another test, may hold the name); none
// ends well with a wrong result, and the runs leave no block behind.
TEST(SharedWorkPrograms, TwentyRunsAtOnceGiveTheirResultAloneOrAreRefused)
{
    ::alarm(300);
    const char* const programs[] = {"pocket.nc", "boss.nc"};
    const std::string references[] = {alone(programs[0]), alone(programs[1])};
    const bool default_there = block_exists("VELMORDMF_TOP");
    std::vector<std::unique_ptr<Job>> jobs;
    for (int k = 0; k < 20; ++k) jobs.push_back(std::make_unique<Job>(k % 2 == 0 ? "VELMORDMF" : ""));
    for (int k = 0; k < 20; ++k) jobs[size_t(k)]->start(programs[(k / 2) % 2]);
    int done = 0, refused = 0;
    for (int k = 0; k < 20; ++k) {
        Job& job = *jobs[size_t(k)];
        const bool shared = k % 2 == 0;
        SCOPED_TRACE(testing::Message() << "run " << k << (shared ? " shared" : " alone") << ": " << job.log());
        const int rc = job.wait();
        if (rc == kBatchExitOk) {
            ++done;
            EXPECT_TRUE(job.out() == references[(k / 2) % 2]) << "a run that ended well has its result alone";
            continue;
        }
        ++refused;
        EXPECT_TRUE(shared) << "only a shared run may be refused";
        EXPECT_EQ(rc, kBatchExitWork);
        const std::string log = job.log();
        EXPECT_TRUE(log.find("「/VELMORDMF_TOP" + std::string(kHeld)) != std::string::npos ||
                    log.find("「/VELMORDMF_TOP" + std::string(kSmaller)) != std::string::npos);
        EXPECT_EQ(log.find("Memory over"), std::string::npos);
        EXPECT_FALSE(job.has_out()) << "a refused run saves nothing";
    }
    EXPECT_GE(done, 10) << "every run that does not share ends well";
    EXPECT_EQ(done + refused, 20);
    if (!default_there) {
        EXPECT_FALSE(block_exists("VELMORDMF_TOP")) << "no block left behind";
    }
    ::alarm(0);
}
