// The run host over the window platform, on the headless platform.
#include "sim/run_host_platform.h"

#include <gtest/gtest.h>

#include "sim/run_state.h"
#include "tests/platform/window_test_util.h"

namespace {

// What the shell adds: the pictures and dialogs of a run.
struct ShellRunHost : PlatformRunHost {
    using PlatformRunHost::PlatformRunHost;
    void app_stop_view_animation() override {}
    int dlg_progress_open_for_plugin(const std::string&, std::string_view, std::string_view) override { return 1; }
    int32_t dlg_progress_count() override { return 0; }
    int dlg_optimize_nc() override { return 1; }
    void draw_begin() override {}
    void show_intermediate_picture() override {}
    void copy_view_to_window() override {}
    void app_set_exit_code(int) override {}
};

using Log = std::vector<std::string>;

}  // namespace

// Posting only puts the command into the platform's queue; the window procedure sees it when
// pump_messages runs. A key that arrives during the same pump takes another way: the host records
// it for key_down and does not pass it on.
TEST(PlatformRunHost, PumpDeliversPostedCommandsAndRecordsKeys)
{
    WindowFixture f;
    ShellRunHost host(f.platform);
    f.platform.work_begin();
    host.post_command(kCmdRealCut);
    ASSERT_FALSE(f.platform.posted.empty());
    EXPECT_EQ(f.platform.posted.back().id, kCmdRealCut);
    EXPECT_TRUE(f.proc.log.empty()) << "a posted command waits for the pump";

    f.platform.set_clock(5000);  // past the pump's look interval
    f.platform.at_pump(1, msg_key(MsgKind::KeyDown, vk::escape));
    host.pump_messages();
    // The list must match exactly, so this also shows that the key left no entry. 32774 is the
    // number of kCmdRealCut, the command posted above.
    EXPECT_EQ(f.proc.log, (Log{"Command 32774"}));
    EXPECT_TRUE(host.key_down(vk::escape)) << "the key went into the key table, not to the procedure";
    EXPECT_FALSE(host.key_down(vk::tab));
    f.platform.work_end();
}

TEST(PlatformRunHost, WindowTimersClockAndCursor)
{
    WindowFixture f;
    ShellRunHost host(f.platform);

    f.platform.foreground = false;
    EXPECT_FALSE(host.main_window_foreground());
    f.platform.foreground = true;
    EXPECT_TRUE(host.main_window_foreground());
    // The count is compared with its value just before the call, so activations made during set-up
    // do not matter.
    const int activations = f.platform.activations;
    host.main_window_activate();
    EXPECT_EQ(f.platform.activations, activations + 1);

    EXPECT_EQ(host.timer_set(5, 500), 5);
    EXPECT_TRUE(f.platform.timer_armed(5));
    EXPECT_EQ(f.platform.timer_interval(5), 500u);
    // Killing gives 1 while the timer is armed; the second kill of timer 5 below finds nothing and
    // gives 0.
    EXPECT_EQ(host.timer_kill(5), 1);
    EXPECT_FALSE(f.platform.timer_armed(5));
    EXPECT_EQ(host.timer_kill(5), 0);
    // Timer 5 came back as its own id, but 8 comes back as 0, so the result is not simply the id
    // passed in.
    EXPECT_EQ(host.timer_set(8, 100), 0);

    f.platform.set_clock(123456);
    EXPECT_EQ(host.clock_ms(), 123456u);

    host.show_wait_cursor();
    EXPECT_EQ(f.platform.cursor, CursorShape::Wait);
}
