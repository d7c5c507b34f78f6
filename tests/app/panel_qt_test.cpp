// The program in its window on the real toolkit (offscreen), with the samples, English texts and
// a work box on the command line: the panel painted beside the work (a picture of the window is
// written to the build folder), its extents after the work was made, the column after a resize,
// a real cut of ball_finish.nc paused at an M00 blinking in the title and the GO cell, GO by a
// press on the cell finishing the cut as a headless run cuts it, and ESC by a press ending a run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/core_subsystems.h"
#include "core/lang.h"
#include "platform/headless/headless.h"
#include "platform/qt/qt_platform.h"
#include "test_util.h"
#include "tests/app/qt_program.h"

namespace {

void press(QtPlatform& platform, int x, int y)
{
    QWidget* view = platform.view_widget();
    const QPointF at(x, y);
    QMouseEvent down(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &up);
}

bool ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The heights a real cut of ball_finish.nc leaves, run without a window.
std::vector<float> headless_real_cut(const TempDir& dir)
{
    HeadlessPlatform platform;
    Core core;
    std::vector<float> heights;
    core.after_steps = [&](App& a) { heights.assign(a.work.heights, a.work.heights + a.work.cellCount); };
    auto app = std::make_unique<App>(
        platform, core, start_in(dir, {"-D(100,80,30,0,0,0)", "-P(1,1)", "-X2", dir.file("ball_finish.nc")}, 1));
    app_winmain(*app);
    ui_set_english(false);
    return heights;
}

}  // namespace

TEST(PanelOnScreen, PanelBesideTheWorkAndAPausedRunOnItsCells)
{
    TempDir dir;
    copy_samples_for_window(dir);
    const std::vector<float> reference = headless_real_cut(dir);
    ASSERT_FALSE(reference.empty());

    QtPlatform platform(g_argc, g_argv);
    Core core;
    auto app = std::make_unique<App>(
        platform, core, start_in(dir, {"-D(100,80,30,0,0,0)", "-P(1,1)", "-X2", dir.file("ball_m00.nc")}, 0));
    const PanelCells& cells = app->settings.panel;
    const Rect32 extents{cells.workValue[1].left, cells.workValue[1].top, cells.workValue[6].right,
                         cells.workValue[6].bottom};

    std::vector<uint32_t> undefined_extents, made_extents;
    int32_t paused_at_start = 0;
    core.before_steps = [&](App&) { undefined_extents = pixels_of(platform, extents); };
    core.after_steps = [&](App& a) {
        made_extents = pixels_of(platform, extents);
        paused_at_start = a.state.gate.phase == RunPhase::Paused;
    };

    // The script, one stage at a time.
    int stage = 0;
    std::vector<std::string> titles;
    std::vector<std::vector<uint32_t>> go_pixels;
    bool face_at_column = false, name_colours = false, grown = false, resumed_equal = false, escaped = false;
    int32_t workers_after_esc = -1;
    const auto began = std::chrono::steady_clock::now();
    core.script = [&](App& a) -> bool {
        if (std::chrono::steady_clock::now() - began > std::chrono::seconds(240)) {
            ADD_FAILURE() << "the script stopped at stage " << stage;
            if (a.state.gate.phase == RunPhase::Paused) app_stop_paused_run(a);
            return true;
        }
        switch (stage) {
        case 0: {  // the panel beside the work, and its picture
            const std::string png = std::string(VELMOR_BUILD_DIR) + "/panel_window.png";
            EXPECT_EQ(platform.save_window_png(png), 1);
            MemorySurface grab;
            EXPECT_EQ(platform.grab_window(grab), 1);
            face_at_column = rgb(grab.pixels[331 * size_t(grab.width) + 2]) == kStatusFace &&
                             surface_pixel(platform, 2, 331) == kStatusFace;
            int background = 0;
            for (uint32_t px : pixels_of(platform, cells.controllerName)) background += px == status_rgb(255, 255, 160);
            name_colours = background > 20;
            platform.view_widget()->window()->resize(1200, 900 + platform.view_widget()->window()->height() -
                                                                platform.client_rect().bottom);
            ++stage;
            return false;
        }
        case 1:  // the column reaches the new bottom once the size has settled
            if (platform.client_rect().bottom != 900) return false;
            if (platform.timer_armed(kTimerResizeSettle)) return false;
            grown = surface_pixel(platform, 2, 895) == kStatusFace && surface_pixel(platform, 2, 331) == kStatusFace;
            ++stage;
            return false;
        case 2: {  // two ticks of timer 5 apart
            const std::string title = platform.window_title();
            if (titles.empty() || titles.back() != title) {
                titles.push_back(title);
                go_pixels.push_back(pixels_of(platform, cells.goButton));
            }
            if (titles.size() < 3) return false;
            press(platform, 75, 140);  // GO
            ++stage;
            return false;
        }
        case 3:  // the resumed run has ended
            if (a.state.gate.phase != RunPhase::Idle) return false;
            resumed_equal = std::equal(reference.begin(), reference.end(), a.work.heights) &&
                            reference.size() == a.work.cellCount;
            a.platform.post_command(32774);  // the same program again: it pauses at its M00
            ++stage;
            return false;
        case 4:
            if (a.state.gate.phase != RunPhase::Paused) return false;
            press(platform, 115, 140);  // ESC
            escaped = a.state.gate.phase == RunPhase::Idle;
            workers_after_esc = a.run.kernel.pool.started;
            return true;
        }
        return true;
    };
    app_winmain(*app);
    ui_set_english(false);

    EXPECT_EQ(paused_at_start, 1);
    ASSERT_EQ(undefined_extents.size(), made_extents.size());
    EXPECT_NE(undefined_extents, made_extents) << "the extents of the new work are drawn";
    EXPECT_TRUE(face_at_column);
    EXPECT_TRUE(name_colours) << "NAME COLOR's background in the controller cell";
    EXPECT_TRUE(grown);
    ASSERT_GE(titles.size(), 3u);
    const std::string stop = " --- STOP! (G or ESC)Check-YYYN";
    EXPECT_NE(ends_with(titles[1], stop), ends_with(titles[2], stop)) << titles[1] << " / " << titles[2];
    EXPECT_NE(go_pixels[1], go_pixels[2]) << "the GO cell blinks";
    EXPECT_TRUE(resumed_equal) << "GO finished the cut as a run without a pause";
    EXPECT_TRUE(escaped);
    EXPECT_EQ(workers_after_esc, 0);
}
