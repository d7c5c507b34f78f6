// Work sharing: the height, paint and line layers in named blocks that a second process opens.
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/work/work_test_util.h"

namespace {

// A share name of this test process, so that tests running side by side do not meet.
std::string test_share_name(const char* tag)
{
    return std::string("VLTEST") + tag + std::to_string(getpid());
}

// Size of the named block, or -1 when there is none.
long block_size(const std::string& name)
{
    int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
    if (fd < 0) return -1;
    struct stat st {};
    long size = fstat(fd, &st) == 0 ? long(st.st_size) : -2;
    close(fd);
    return size;
}

TEST(SharedWork, DefinedBlockLivesInTheNamedBlocks) {
    struct Case { int level; long lineBytes; };
    const Case cases[] = {{1, 160}, {2, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const std::string name = test_share_name("def");
        TestWork w(c.level);
        w.grid.config.shareMode = 1;
        w.grid.config.shareName = name;
        ASSERT_EQ(w.define_block({0, 0, 0}, {7, 4, 2}, 1.0), 1);  // 8 x 5
        EXPECT_EQ(w.grid.shape, 2);
        EXPECT_EQ(block_size(name + "_TOP"), 160);
        EXPECT_EQ(block_size(name + "_TOPC"), 40);
        EXPECT_EQ(block_size(name + "_TOPN"), c.lineBytes);
        EXPECT_EQ(w.grid.heightsA.mapping().name, "/" + name + "_TOP");
        EXPECT_TRUE(w.grid.heightsB.mapping().name.empty());  // the undo pair stays private
        // The block that other instances read holds the block's heights.
        int fd = shm_open(("/" + name + "_TOP").c_str(), O_RDONLY, 0);
        ASSERT_GE(fd, 0);
        void* view = mmap(nullptr, 160, PROT_READ, MAP_SHARED, fd, 0);
        close(fd);
        ASSERT_NE(view, MAP_FAILED);
        EXPECT_EQ(static_cast<const float*>(view)[39], 2.0f);
        munmap(view, 160);

        work_free_grids(w.grid);  // the maker removes the names
        EXPECT_EQ(block_size(name + "_TOP"), -1);
        EXPECT_EQ(block_size(name + "_TOPC"), -1);
        EXPECT_EQ(block_size(name + "_TOPN"), -1);
    }
}

// What the second process reports back through its exit code.
enum ChildResult { kChildOk = 0, kChildMap = 10, kChildMaker, kChildSawNothing, kChildNoSecondWrite, kChildPipe };

// A reader of the shared work, as a viewer program opens it: the three blocks, no claim.
int run_viewer(const std::string& name, int toParent, int fromParent)
{
    SharedMemory top, paint, lines;
    const ShmMode reader{ShmUse::Tracked, ShmClaim::None};
    if (shm_map(top, name + "_TOP", 160, reader) != kShmOk || shm_map(paint, name + "_TOPC", 40, reader) != kShmOk ||
        shm_map(lines, name + "_TOPN", 160, reader) != kShmOk)
        return kChildMap;
    if (top.created || paint.created || lines.created) return kChildMaker;
    float* heights = static_cast<float*>(top.data);
    uint8_t* marks = static_cast<uint8_t*>(paint.data);
    int32_t* numbers = static_cast<int32_t*>(lines.data);
    if (heights[12] != 6.5f || marks[12] != PaintBits::mark || numbers[12] != 33) return kChildSawNothing;
    heights[20] = -2.0f;
    marks[20] = PaintBits::sideDown;
    numbers[20] = 4711;
    char token = 'w';
    if (write(toParent, &token, 1) != 1 || read(fromParent, &token, 1) != 1) return kChildPipe;
    if (heights[30] != 1.25f || marks[30] != PaintBits::pattern) return kChildNoSecondWrite;
    for (SharedMemory* m : {&top, &paint, &lines}) shm_release(*m);
    return kChildOk;
}

TEST(SharedWork, AViewerInAnotherProcessSeesWritesBothWays) {
    const std::string name = test_share_name("two");
    TestWork w;
    w.grid.config.shareMode = 1;
    w.grid.config.shareName = name;
    ASSERT_EQ(w.define_block({0, 0, 0}, {7, 4, 3}, 1.0), 1);
    ASSERT_TRUE(w.grid.heightsA.mapping().created);
    w.grid.heights[12] = 6.5f;
    w.grid.paint[12] = PaintBits::mark;
    w.grid.lines[12] = 33;

    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(toParent[0]);
        _exit(run_viewer(name, toParent[1], toChild[0]));
    }
    close(toParent[1]);  // a child that ends early gives an end of file, not a hang

    char token = 0;
    ASSERT_EQ(read(toParent[0], &token, 1), 1) << "the viewer wrote nothing";
    EXPECT_EQ(w.grid.heights[20], -2.0f);
    EXPECT_EQ(w.grid.paint[20], PaintBits::sideDown);
    EXPECT_EQ(w.grid.lines[20], 4711);
    w.grid.heights[30] = 1.25f;
    w.grid.paint[30] = PaintBits::pattern;
    ASSERT_EQ(write(toChild[1], &token, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kChildOk);
    for (int fd : {toParent[0], toChild[0], toChild[1]}) close(fd);
    // The viewer only opened the blocks: they stay while the cutter holds them.
    EXPECT_EQ(block_size(name + "_TOP"), 160);
    work_free_grids(w.grid);
    EXPECT_EQ(block_size(name + "_TOP"), -1);
}

// A second work in the blocks of a live one: refused before a byte is written, unless both cut
// in lock-step; a reader never stands in the way.
TEST(SharedWork, ASecondCutterIsRefusedUnlessBothCutTogether) {
    enum First { kCutterAlone, kCutterTogether, kReader };
    struct Case { const char* what; First first; int32_t secondTogether; int want; };
    const Case cases[] = {
        {"alone after alone", kCutterAlone, 0, kShmHeld},
        {"together after alone", kCutterAlone, 1, kShmHeld},
        {"alone after together", kCutterTogether, 0, kShmHeld},
        {"together after together", kCutterTogether, 1, kShmOk},
        {"alone beside a reader", kReader, 0, kShmOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = test_share_name("cut");
        TestWork first;
        SharedMemory reader;
        if (c.first == kReader) {
            ASSERT_EQ(shm_map(reader, name + "_TOP", 160, {ShmUse::Tracked, ShmClaim::None}), kShmOk);
            static_cast<float*>(reader.data)[5] = 9.0f;
        } else {
            first.grid.config.shareMode = 1;
            first.grid.config.shareName = name;
            first.grid.config.shareTogether = c.first == kCutterTogether;
            ASSERT_EQ(first.define_block({0, 0, 0}, {7, 4, 3}, 1.0), 1);
            first.grid.heights[5] = 9.0f;  // cut
        }
        TestWork second;
        second.grid.config.shareMode = 1;
        second.grid.config.shareName = name;
        second.grid.config.shareTogether = c.secondTogether;
        const int rc = second.define_block({0, 0, 0}, {7, 4, 3}, 1.0);
        EXPECT_EQ(rc, c.want == kShmOk ? 1 : 0);
        EXPECT_EQ(second.grid.shareRefusal.rc, c.want);
        if (c.want != kShmOk) {
            EXPECT_EQ(second.grid.shareRefusal.block, "/" + name + "_TOP");
            EXPECT_EQ(second.grid.allocated, 0);
            EXPECT_EQ(first.grid.heights[5], 9.0f) << "the first work is untouched";
        }
        work_free_grids(second.grid);
        EXPECT_EQ(block_size(name + "_TOP"), 160) << "the first holder keeps the block";
        work_free_grids(first.grid);
        shm_release(reader);
        EXPECT_EQ(block_size(name + "_TOP"), -1) << "the last holder removes it";
    }
}

TEST(SharedWork, BlockOfAnotherInstanceTooSmallFailsTheAllocation) {
    const std::string name = test_share_name("small");
    // Another instance holds the paint block for a smaller grid.
    SharedMemory other;
    ASSERT_EQ(shm_map(other, name + "_TOPC", 16, {ShmUse::Tracked, ShmClaim::None}), kShmOk);

    TestWork w;
    w.grid.config.shareMode = 1;
    w.grid.config.shareName = name;
    ASSERT_EQ(w.define_block({0, 0, 0}, {7, 4, 2}, 1.0), 0);
    EXPECT_EQ(w.grid.shareRefusal.rc, kShmTooSmall);
    EXPECT_EQ(w.grid.shareRefusal.block, "/" + name + "_TOPC");
    EXPECT_EQ(w.grid.allocated, 0);
    EXPECT_EQ(w.grid.shape, 0);
    EXPECT_EQ(w.grid.heights, nullptr);
    EXPECT_TRUE(w.grid.heightsA.empty());
    EXPECT_EQ(block_size(name + "_TOP"), -1);   // made here, removed with the failure
    EXPECT_EQ(block_size(name + "_TOPC"), 16);  // the other instance's block is left alone
    shm_release(other);
    EXPECT_EQ(block_size(name + "_TOPC"), -1);
}

// Blocks a killed instance left behind (nobody holds them) are made afresh at the size asked,
// zeroed, and removed by the instance that now holds them.
TEST(SharedWork, BlocksOfAKilledInstanceAreMadeAfreshAndRemoved) {
    const std::string name = test_share_name("stale");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(ready[0]);
        TestWork killed;
        killed.grid.config.shareMode = 1;
        killed.grid.config.shareName = name;
        if (killed.define_block({0, 0, 0}, {3, 1, 5}, 1.0) != 1) _exit(1);  // 4 x 2, smaller
        std::fill_n(killed.grid.heights, 8, 77.0f);
        char token = 'r';
        if (write(ready[1], &token, 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char token = 0;
    ASSERT_EQ(read(ready[0], &token, 1), 1);
    close(ready[0]);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_EQ(block_size(name + "_TOP"), 32) << "left behind by the killed instance";

    TestWork w;
    w.grid.config.shareMode = 1;
    w.grid.config.shareName = name;
    ASSERT_EQ(w.define_block({0, 0, 0}, {7, 4, 2}, 1.0), 1) << w.grid.shareRefusal.rc;
    EXPECT_TRUE(w.grid.heightsA.mapping().created);
    EXPECT_EQ(block_size(name + "_TOP"), 160);
    EXPECT_EQ(block_size(name + "_TOPC"), 40);
    EXPECT_EQ(w.grid.heights[0], 2.0f);
    work_free_grids(w.grid);
    for (const char* suffix : {"_TOP", "_TOPC", "_TOPN"}) EXPECT_EQ(block_size(name + suffix), -1) << suffix;
}

} // namespace
