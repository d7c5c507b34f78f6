// Started processes: argument lists reach the program word for word, never through a shell.
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "platform/process.h"
#include "tests/test_util.h"

TEST(Process, ArgumentsAreWordsAndTheExitStatusComesBack)
{
    struct Case {
        std::vector<std::string> argv;
        int want;
    };
    // `test` answers 0 or 1; with a shell in between, the blanks, quotes and ';' would change
    // what it is asked.
    const Case cases[] = {
        {{"true"}, 0},
        {{"false"}, 1},
        {{"test", "a b", "=", "a b"}, 0},
        {{"test", "x;false", "=", "x;false"}, 0},
        {{"test", "'q'", "=", "q"}, 1},
        {{"test", "$HOME", "=", "$HOME"}, 0},
    };
    for (const Case& c : cases) {
        pid_t pid = proc_spawn(c.argv);
        ASSERT_GT(pid, 0) << c.argv[0];
        EXPECT_EQ(proc_wait(pid), c.want) << c.argv[0] << " " << (c.argv.size() > 1 ? c.argv[1] : "");
    }
}

TEST(Process, FolderAndFailures)
{
    TempDir dir;
    write_file(dir.file("marker"), "x");
    pid_t here = proc_spawn({"test", "-f", "marker"}, dir.path);
    ASSERT_GT(here, 0);
    EXPECT_EQ(proc_wait(here), 0);
    EXPECT_EQ(proc_spawn({"test", "-f", "marker"}, dir.file("missing-folder")), -1);
    EXPECT_EQ(proc_spawn({"velmor-no-such-program"}), -1);
    EXPECT_EQ(proc_spawn({}), -1);
    EXPECT_EQ(proc_spawn({""}), -1);
    EXPECT_EQ(proc_wait(1), -1) << "not a child";
}

TEST(Process, ReapCollectsOnlyEndedChildren)
{
    std::vector<pid_t> started;
    pid_t quick = proc_spawn({"true"});
    ASSERT_GT(quick, 0);
    started.push_back(quick);
    // Wait for it the way a zombie is found, without taking its status.
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(quick), &info, WEXITED | WNOWAIT), 0);
    pid_t slow = proc_spawn({"sleep", "30"});
    ASSERT_GT(slow, 0);
    started.push_back(slow);
    EXPECT_EQ(proc_reap(started), 1);
    EXPECT_EQ(started, (std::vector<pid_t>{slow}));
    kill(slow, SIGTERM);
    EXPECT_EQ(proc_wait(slow), 128 + SIGTERM);
}
