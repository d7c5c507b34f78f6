// Work sharing: the height, paint and line layers in named blocks that a second process opens.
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
enum ChildResult { kChildOk = 0, kChildAlloc = 10, kChildMaker, kChildSawNothing, kChildNoSecondWrite, kChildPipe };

int run_second_instance(const std::string& name, int toParent, int fromParent)
{
    WorkGrid g;
    g.config.shareMode = 1;
    g.config.shareName = name;
    g.nx = 8;
    g.ny = 5;
    g.pitch = 1;
    g.cellCount = 40;
    g.lastCol = 7;
    g.lastRow = 4;
    if (work_alloc_grids(g, 1) != 1) return kChildAlloc;
    if (g.heightsA.mapping().created) return kChildMaker;
    if (g.heights[12] != 6.5f || g.paint[12] != PaintBits::mark || g.lines[12] != 33) return kChildSawNothing;
    g.heights[20] = -2.0f;
    g.paint[20] = PaintBits::sideDown;
    g.lines[20] = 4711;
    char token = 'w';
    if (write(toParent, &token, 1) != 1 || read(fromParent, &token, 1) != 1) return kChildPipe;
    if (g.heights[30] != 1.25f || g.paint[30] != PaintBits::pattern) return kChildNoSecondWrite;
    work_free_grids(g);
    return kChildOk;
}

TEST(SharedWork, SecondProcessSeesWritesBothWays) {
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
    if (pid == 0) _exit(run_second_instance(name, toParent[1], toChild[0]));

    char token = 0;
    ASSERT_EQ(read(toParent[0], &token, 1), 1);  // the child has written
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
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
    // The second process only opened the blocks: they stay while their maker holds them.
    EXPECT_EQ(block_size(name + "_TOP"), 160);
}

TEST(SharedWork, BlockOfAnotherInstanceTooSmallFailsTheAllocation) {
    const std::string name = test_share_name("small");
    // Another instance made the paint block for a smaller grid.
    const std::string paintName = "/" + name + "_TOPC";
    int fd = shm_open(paintName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 16), 0);
    close(fd);

    TestWork w;
    w.grid.config.shareMode = 1;
    w.grid.config.shareName = name;
    ASSERT_EQ(w.define_block({0, 0, 0}, {7, 4, 2}, 1.0), 0);
    EXPECT_EQ(w.grid.allocated, 0);
    EXPECT_EQ(w.grid.shape, 0);
    EXPECT_EQ(w.grid.heights, nullptr);
    EXPECT_TRUE(w.grid.heightsA.empty());
    EXPECT_EQ(block_size(name + "_TOP"), -1);   // made here, removed with the failure
    EXPECT_EQ(block_size(name + "_TOPC"), 16);  // the other instance's block is left alone
    shm_unlink(paintName.c_str());
}

} // namespace
