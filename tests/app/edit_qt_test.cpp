// The work editing commands in the program's window on the real toolkit (offscreen): a work from
// X 0 to 20 at pitch 0.5 cut by the XYZ cut dialog to an X maximum typed as 7.3 (snapped to
// 7.5), then turned a quarter by the rotate dialog; after each the view is what a fresh full
// redraw draws, and the turned work is fitted into the view again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/core_subsystems.h"
#include "core/lang.h"
#include "platform/qt/qt_platform.h"
#include "test_util.h"
#include "tests/app/qt_program.h"
#include "tests/work/offset_test_util.h"
#include "work/work_files.h"

namespace {

QWidget* modal_named(const QString& name)
{
    QWidget* w = QApplication::activeModalWidget();
    return w && w->objectName() == name && w->isVisible() ? w : nullptr;
}

// The pixels of the view rectangle of the window.
std::vector<uint32_t> view_pixels(App& a)
{
    const SurfaceView s = a.platform.window_surface();
    const Rect& v = a.state.view_rect;
    std::vector<uint32_t> out;
    for (int32_t y = std::max(v.top, 0); y < std::min(v.bottom, s.height); ++y)
        for (int32_t x = std::max(v.left, 0); x < std::min(v.right, s.width); ++x)
            out.push_back(s.pixels[size_t(y) * size_t(s.stride) + size_t(x)] & 0xFFFFFFu);
    return out;
}

// How much of the view rectangle the projected box of the work fills, along the side it fills
// most (0 when a corner lies outside): a work fitted into the view fills most of one side.
double fill_of_view(App& a)
{
    const WorkGrid& w = a.work;
    const Rect& v = a.state.view_rect;
    int32_t lo_x = INT32_MAX, hi_x = INT32_MIN, lo_y = INT32_MAX, hi_y = INT32_MIN;
    // The view projects grid coordinates: from point (0, 0).
    for (double x : {0.0, w.lastCol * w.pitch})
        for (double y : {0.0, w.lastRow * w.pitch})
            for (double z : {w.bottomZ, w.topZ}) {
                int16_t sx = 0, sy = 0;
                draw_project_point16(a.view, x, y, z, sx, sy);
                if (sx < v.left || sx >= v.right || sy < v.top || sy >= v.bottom) return 0.0;
                lo_x = std::min<int32_t>(lo_x, sx);
                hi_x = std::max<int32_t>(hi_x, sx);
                lo_y = std::min<int32_t>(lo_y, sy);
                hi_y = std::max<int32_t>(hi_y, sy);
            }
    return std::max(double(hi_x - lo_x) / (v.right - v.left), double(hi_y - lo_y) / (v.bottom - v.top));
}

}  // namespace

TEST(EditCommandsOnScreen, XyzCutAndQuarterTurnFromTheirDialogs)
{
    TempDir dir;
    for (const auto& e : std::filesystem::directory_iterator(kQtSampleDir))
        if (e.is_regular_file()) std::filesystem::copy_file(e.path(), dir.file(e.path().filename().string()));
    write_file(dir.file("velmor.mes"), "");
    {
        ShapedWork work(41, 9, 0.5, [](int32_t ix, int32_t iy) { return ix >= 6 && ix <= 12 && iy >= 2 ? 12.0f : 10.0f; });
        DmfState state;
        ASSERT_EQ(dmf_write(work.grid, state, 2, 0, dir.file("work.dmf")), kDmfOk);
    }
    QtPlatform platform(g_argc, g_argv);
    Core core;
    AppStart start;
    start.args = {dir.file("work.dmf")};
    start.current_dir = dir.dir();
    start.program_dir = dir.dir();
    auto app = std::make_unique<App>(platform, core, start);
    int stage = 0;
    double max_x = 0;
    bool cut_view_fresh = false, turned_view_fresh = false;
    double cut_fill = 0, turned_fill = 0;
    int32_t nx = 0, ny = 0;
    const auto began = std::chrono::steady_clock::now();
    core.script = [&](App& a) -> bool {
        if (std::chrono::steady_clock::now() - began > std::chrono::seconds(60)) {
            ADD_FAILURE() << "the script stopped at stage " << stage;
            return true;
        }
        switch (stage) {
        case 0:
            if (a.work.shape == 0) return false;
            EXPECT_DOUBLE_EQ(a.work.maxX, 20.0);
            a.platform.post_command(32817);
            ++stage;
            return false;
        case 1: {
            QWidget* d = modal_named("dialog216");
            if (!d) return false;
            QTest::mouseClick(d->findChild<QCheckBox*>("1255"), Qt::LeftButton);
            auto* field = d->findChild<QLineEdit*>("1016");
            EXPECT_TRUE(field->isEnabled());
            field->selectAll();
            QTest::keyClicks(field, "7.3");
            QTest::mouseClick(d->findChild<QPushButton*>("1"), Qt::LeftButton);
            ++stage;
            return false;
        }
        case 2: {
            if (QApplication::activeModalWidget() || a.work.maxX == 20.0) return false;
            QTest::qWait(50);
            max_x = a.work.maxX;
            cut_fill = fill_of_view(a);
            const std::vector<uint32_t> shown = view_pixels(a);
            app_redraw_view(a, true, false);
            cut_view_fresh = !shown.empty() && shown == view_pixels(a);
            a.platform.post_command(32826);
            ++stage;
            return false;
        }
        case 3: {
            QWidget* d = modal_named("dialog223");
            if (!d) return false;
            QTest::mouseClick(d->findChild<QRadioButton*>("1040"), Qt::LeftButton);
            QTest::mouseClick(d->findChild<QPushButton*>("1"), Qt::LeftButton);
            ++stage;
            return false;
        }
        default: {
            if (QApplication::activeModalWidget() || a.work.nx == 16) return false;
            QTest::qWait(50);
            nx = a.work.nx;
            ny = a.work.ny;
            turned_fill = fill_of_view(a);
            const std::vector<uint32_t> shown = view_pixels(a);
            EXPECT_EQ(platform.save_window_png(std::string(VELMOR_BUILD_DIR) + "/edit_turned.png"), 1);
            app_redraw_view(a, true, false);
            turned_view_fresh = !shown.empty() && shown == view_pixels(a);
            return true;
        }
        }
    };
    app_winmain(*app);
    ui_set_english(false);
    EXPECT_DOUBLE_EQ(max_x, 7.5);
    EXPECT_TRUE(cut_view_fresh) << "the cut work's view is the one a full redraw draws";
    EXPECT_EQ(nx, 9);
    EXPECT_EQ(ny, 16);
    // The cut keeps the view's scale; the turn fits the turned work into the view again.
    EXPECT_GT(turned_fill, 0.7) << "cut: " << cut_fill;
    EXPECT_GT(turned_fill, cut_fill + 0.1);
    EXPECT_TRUE(turned_view_fresh);
}
