// The end signals: the first one is recorded and turned into one close request of the main
// window, at once when idle and after the work when busy; a second one ends the process. Each
// case runs in a child process, so that the test runner keeps its own signal handling.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/headless/headless.h"
#include "platform/termination.h"

namespace {

struct CountCloses : WindowProc {
    Platform& platform;
    int closes = 0;
    explicit CountCloses(Platform& p) : platform(p) {}
    int64_t window_proc(const Msg& msg) override
    {
        if (msg.kind == MsgKind::Close) ++closes;
        return platform.default_proc(msg);
    }
};

// Runs `body` in a child; its failures (any EXPECT) give exit code 1.
int in_child(const std::function<void()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

TEST(EndSignals, TheFirstSignalBecomesOneCloseRequest)
{
    struct Case { int signal; bool busy; };
    const Case cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGTERM, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(in_child([&] {
                      term_install_handlers();
                      HeadlessPlatform platform;
                      CountCloses proc(platform);
                      ASSERT_EQ(platform.window_create(proc, WindowPlacement{}), 1);
                      platform.run_until_idle();
                      EXPECT_FALSE(platform.end_requested());
                      if (c.busy) platform.work_begin();
                      ::raise(c.signal);
                      EXPECT_EQ(platform.end_signal(), c.signal);
                      EXPECT_EQ(std::string(term_signal_name(c.signal)).rfind("SIG", 0), 0u);
                      platform.pump_messages();
                      platform.run_until_idle();
                      EXPECT_EQ(proc.closes, c.busy ? 0 : 1) << "a busy program closes after its work";
                      if (c.busy) platform.work_end();
                      platform.run_until_idle();
                      EXPECT_EQ(proc.closes, 1);
                      EXPECT_FALSE(platform.window_exists());
                      char byte = 0;
                      EXPECT_EQ(::read(term_wake_fd(), &byte, 1), 1) << "the wake pipe holds the signal";
                  }),
                  0)
            << c.signal;
    }
}

TEST(EndSignals, ASecondSignalEndsTheProcessAtOnce)
{
    EXPECT_EQ(in_child([] {
                  term_install_handlers();
                  ::raise(SIGTERM);
                  ::raise(SIGTERM);
                  ::_exit(0);
              }),
              128 + SIGTERM);
}

}  // namespace
