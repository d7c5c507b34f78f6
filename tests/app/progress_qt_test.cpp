// The progress display with its window on the real toolkit (offscreen): opened at the view
// corner with its caption, showing 0.0 % at the first tick and the bar and text as the counter
// grows, moved back to the corner after a resize and gone after closing.
#include <gtest/gtest.h>

#include "app/progress.h"
#include "core/lang.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_progress_window.h"

namespace {

int g_argc = 1;
char g_name[] = "app_qt_tests";
char* g_argv[] = {g_name, nullptr};

struct Proc : WindowProc {
    explicit Proc(Platform& p) : platform(p) {}
    Platform& platform;
    int64_t window_proc(const Msg& m) override { return platform.default_proc(m); }
};

}  // namespace

TEST(ProgressWindowOnScreen, OpensTicksMovesAndCloses)
{
    ui_set_english(true);
    QtPlatform platform(g_argc, g_argv);
    Proc proc(platform);
    WindowPlacement at;
    at.use_rect = true;
    at.x = 20;
    at.y = 20;
    at.width = 800;
    at.height = 600;
    ASSERT_EQ(platform.window_create(proc, at), 1);

    QtProgressWindow window(platform);
    ProgressState progress;
    progress.links.platform = &platform;
    progress.links.window = &window;
    progress.links.view_rect = Rect{140, 15, 800, 600};

    dlg_progress_open(progress, ProgressCount, 200, "", "読込み中", "Reading");
    ASSERT_TRUE(window.exists());
    EXPECT_TRUE(window.visible());
    EXPECT_EQ(window.caption(), "Reading");
    EXPECT_EQ(window.bar_maximum(), 1001);
    EXPECT_EQ(window.client_x(), 140);
    EXPECT_EQ(window.client_y(), 15);

    dlg_progress_tick(progress);
    EXPECT_EQ(window.text(), "  0.0%");
    EXPECT_EQ(window.bar_position(), 0);
    dlg_progress_add(progress, 100);
    dlg_progress_update(progress);
    EXPECT_EQ(window.text(), " 50.0%");
    EXPECT_EQ(window.bar_position(), 500);

    progress.links.view_rect = Rect{140, 40, 800, 600};
    dlg_progress_place(progress);
    EXPECT_TRUE(window.visible());
    EXPECT_EQ(window.client_y(), 40);

    dlg_progress_close(progress);
    EXPECT_FALSE(window.exists());
    platform.window_destroy();
    ui_set_english(false);
}
