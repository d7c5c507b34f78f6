// The real cut in the program's window on the real toolkit (offscreen), on its own clock: the
// samples' ball finish cut over a shaped block leaves the window as a fresh full redraw draws it,
// and what the window shows on the screen once the run has returned is what was drawn.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <vector>

#include "core/command_ids.h"
#include "core/lang.h"
#include "platform/qt/qt_platform.h"
#include "tests/app/qt_program.h"

namespace {

int64_t differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size() || a.empty()) return -1;
    int64_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

}  // namespace

TEST(RealCutOnScreen, FinalPictureIsAFreshFullRedrawAndOnTheScreen)
{
    ui_set_english(true);
    TempDir dir;
    copy_samples_for_window(dir);
    QtPlatform platform(g_argc, g_argv);
    Core core;
    int64_t stamps = 0, changed = -1, unlike_fresh = -1, unlike_screen = -1;
    core.after_steps = [&](App& a) {
        // A shaped work: its picture is the facets' alone, which the run's redraws cover.
        a.work.shape = 2;
        app_redraw_view(a, true, false);
        QCoreApplication::processEvents();
        const Rect& v = a.state.view_rect;
        const Rect32 view{v.left, v.top, v.right, v.bottom};
        const std::vector<uint32_t> before = pixels_of(a.platform, view);
        a.platform.send_command(kCmdRealCut);
        stamps = a.run.step.stamps;
        QCoreApplication::processEvents();
        const std::vector<uint32_t> after = pixels_of(a.platform, view);
        changed = differing(before, after);
        // The window as shown, below the menu bar.
        MemorySurface shot;
        if (platform.grab_window(shot) == 1) {
            const int32_t bar = shot.height - platform.client_rect().height();
            std::vector<uint32_t> shown;
            for (int32_t y = view.top; y < view.bottom; ++y)
                for (int32_t x = view.left; x < view.right; ++x) {
                    const bool inside = x >= 0 && x < shot.width && y + bar >= 0 && y + bar < shot.height;
                    shown.push_back(inside ? rgb(shot.pixels[size_t(y + bar) * size_t(shot.width) + size_t(x)]) : ~0u);
                }
            unlike_screen = differing(after, shown);
        }
        app_redraw_view(a, true, false);
        unlike_fresh = differing(after, pixels_of(a.platform, view));
    };
    auto app = std::make_unique<App>(platform, core, start_in(dir, {"-D(100,80,30,0,0,0)", "-P(0.5,0.5)",
                                                                    dir.file("ball_finish.nc")}, 0));
    EXPECT_EQ(app_winmain(*app), 0);
    ui_set_english(false);

    EXPECT_GT(stamps, 1000) << "the whole program was cut";
    EXPECT_GT(changed, 10000) << "the run drew the cut";
    EXPECT_EQ(unlike_fresh, 0) << "the picture a fresh full redraw draws";
    EXPECT_EQ(unlike_screen, 0) << "all of it on the screen";
}
