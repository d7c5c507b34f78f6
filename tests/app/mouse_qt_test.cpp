// The mouse and the keys in the program's window on the real toolkit (offscreen), driven by
// synthetic events: a turning drag of 100 pixels in an 800-pixel-wide client, after which the
// view is what a fresh full redraw draws; a Ctrl drag that zooms; wheel notches, whole and in a
// touchpad's parts (a picture of the turned window is written to the build folder); the palette
// at the cursor; the origin window while the right button is held on the origin mark; and a
// paused run that G resumes to the volume an unattended run leaves and that Esc ends through the
// end of run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/lang.h"
#include "platform/qt/qt_platform.h"
#include "tests/app/qt_program.h"
#include "tests/app/spawn_util.h"

namespace {

using Clock = std::chrono::steady_clock;

void mouse(QtPlatform& p, QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* view = p.view_widget();
    const QPointF at(x, y);
    QMouseEvent e(type, at, view->mapToGlobal(at), button, buttons, mods);
    QCoreApplication::sendEvent(view, &e);
}

void key(QtPlatform& p, QEvent::Type type, int code, Qt::KeyboardModifiers mods, const QString& text = {})
{
    QKeyEvent e(type, code, mods, text);
    QCoreApplication::sendEvent(p.view_widget(), &e);
}

void wheel(QtPlatform& p, int x, int y, int delta)
{
    QWidget* view = p.view_widget();
    const QPointF at(x, y);
    QWheelEvent e(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &e);
}

Rect32 view_of(const App& a)
{
    const Rect& v = a.state.view_rect;
    return Rect32{v.left, v.top, v.right, v.bottom};
}

double elapsed_ms(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// The line "volume: ... mm3" that velmor-inspect prints for a work file.
std::string volume_of(const TempDir& dir, const std::string& file)
{
    const Outcome o = spawn(dir.path, {VELMOR_INSPECT, "work", "--dmf", file}, {"PATH=/usr/bin:/bin"});
    const size_t at = o.out.find("volume: ");
    return at == std::string::npos ? "no volume in: " + o.out : o.out.substr(at, o.out.find('\n', at) - at);
}

}  // namespace

TEST(ViewOnScreen, TurnZoomWheelAndPaletteByTheMouse)
{
    TempDir dir;
    copy_samples_for_window(dir, 800);
    QtPlatform platform(g_argc, g_argv);
    Core core;
    auto app = std::make_unique<App>(platform, core, start_in(dir, {"-D(100,80,30,0,0,0)", dir.file("pocket.nc")}, 0));

    int stage = 0;
    Clock::time_point mark;
    const auto began = Clock::now();
    float azimuth0 = 0, turned = -1;
    int32_t xc = 0;
    bool animating = true;
    std::vector<uint32_t> before_drag, after_drag, fresh;
    double scale0 = 0, zoom_ratio = 0, notch_ratio = 0, parts_ratio = 0;
    float azimuth_after_zoom = -1;
    QPoint popup_at(-1, -1), wanted_at;
    int greyed = -1;
    core.script = [&](App& a) -> bool {
        if (elapsed_ms(began) > 120000) {
            ADD_FAILURE() << "the script stopped at stage " << stage;
            return true;
        }
        switch (stage) {
        case 0: {  // the client 800 pixels wide
            QWidget* top = platform.view_widget()->window();
            top->resize(800 + top->width() - platform.client_rect().right, top->height());
            ++stage;
            return false;
        }
        case 1:  // a press in the view and one move of 100 pixels to the right
            if (platform.client_rect().right != 800 || platform.timer_armed(kTimerResizeSettle)) return false;
            xc = (a.state.view_rect.left + a.state.view_rect.right) / 2;
            azimuth0 = a.view.azimuthSetting;
            before_drag = pixels_of(platform, view_of(a));
            mouse(platform, QEvent::MouseButtonPress, 300, 300, Qt::LeftButton, Qt::LeftButton);
            mouse(platform, QEvent::MouseMove, 400, 300, Qt::NoButton, Qt::LeftButton);
            mark = Clock::now();
            ++stage;
            return false;
        case 2:  // released well after the step: no animation
            if (elapsed_ms(mark) < 150) return false;
            mouse(platform, QEvent::MouseButtonRelease, 400, 300, Qt::LeftButton, Qt::NoButton);
            turned = a.view.azimuthSetting;
            animating = platform.timer_armed(kTimerViewTurn);
            after_drag = pixels_of(platform, view_of(a));
            a.display->draw_project_grid();
            a.state.redraw_all = 1;
            platform.window_invalidate(&a.state.view_rect);
            platform.window_update();
            fresh = pixels_of(platform, view_of(a));
            platform.save_window_png(std::string(VELMOR_BUILD_DIR) + "/turned_window.png");
            ++stage;
            return false;
        case 3:  // a drag with Ctrl held
            scale0 = a.view.scale;
            key(platform, QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
            mouse(platform, QEvent::MouseButtonPress, 300, 300, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
            mouse(platform, QEvent::MouseMove, 350, 300, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
            mark = Clock::now();
            ++stage;
            return false;
        case 4:
            if (elapsed_ms(mark) < 150) return false;
            mouse(platform, QEvent::MouseButtonRelease, 350, 300, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
            key(platform, QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
            zoom_ratio = a.view.scale / scale0;
            azimuth_after_zoom = a.view.azimuthSetting;
            ++stage;
            return false;
        case 5: {  // a wheel notch, then a touchpad's four parts of one
            double s = a.view.scale;
            wheel(platform, 400, 300, 120);
            notch_ratio = a.view.scale / s;
            s = a.view.scale;
            for (int k = 0; k < 4; ++k) wheel(platform, 400, 300, 30);
            parts_ratio = a.view.scale / s;
            ++stage;
            return false;
        }
        case 6: {  // a right click: the palette opens at the cursor
            wanted_at = platform.view_widget()->mapToGlobal(QPoint(400, 100));
            auto* look = new QTimer;
            QObject::connect(look, &QTimer::timeout, [&, look] {
                QWidget* w = QApplication::activePopupWidget();
                if (!w) return;
                popup_at = w->pos();
                greyed = 0;
                if (auto* menu = qobject_cast<QMenu*>(w))
                    for (QAction* action : menu->actions()) greyed += !action->isSeparator() && !action->isEnabled();
                w->close();
                look->stop();
                look->deleteLater();
            });
            look->start(20);
            mouse(platform, QEvent::MouseButtonPress, 400, 100, Qt::RightButton, Qt::RightButton);
            mouse(platform, QEvent::MouseButtonRelease, 400, 100, Qt::RightButton, Qt::NoButton);
            return true;
        }
        }
        return true;
    };
    app_winmain(*app);
    ui_set_english(false);

    EXPECT_EQ(xc, 470) << "the view beside the 140-pixel panel in an 800-pixel client";
    EXPECT_EQ(turned, std::fmod(azimuth0 + 2.5f * std::trunc(7200.0f / float(xc) + 0.5f), 360.0f));
    EXPECT_EQ(std::fmod(turned - azimuth0 + 360.0f, 360.0f), 37.5f);
    EXPECT_FALSE(animating);
    ASSERT_FALSE(after_drag.empty());
    EXPECT_TRUE(after_drag == fresh) << "the view after the drag is a full redraw at the new view";
    EXPECT_TRUE(after_drag != before_drag) << "and shows the work turned";
    EXPECT_NEAR(zoom_ratio, std::pow(1.1, 20.0 * 50 / 470), 1e-9);
    EXPECT_EQ(azimuth_after_zoom, turned) << "Ctrl held zooms instead of turning";
    EXPECT_NEAR(notch_ratio, 1.1, 1e-12);
    EXPECT_NEAR(parts_ratio, 1.1, 1e-12) << "four parts of 30 make one notch";
    EXPECT_EQ(popup_at, wanted_at);
    EXPECT_EQ(greyed, 0) << "every tool of the palette is available";
}

// The right button held on the work origin's mark shows the origin window (225), modeless, at
// the cursor: the origin of the control coordinate system, 0.5 above the machine's. Behind it the
// window goes on working (a wheel notch zooms); the release removes it, and a click on the
// dialog itself hides it. A picture of it in both
// languages is written to the dialog gallery of the build.
TEST(ViewOnScreen, OriginWindowWhileTheRightButtonIsHeld)
{
    for (bool english : {true, false}) {
        SCOPED_TRACE(english ? "English" : "Japanese");
        TempDir dir;
        copy_samples_for_window(dir, 800);
        if (!english) std::filesystem::remove(dir.file("velmor.mes"));
        QtPlatform platform(g_argc, g_argv);
        Core core;
        auto app = std::make_unique<App>(platform, core, start_in(dir, {"-D(100,80,30,0,0,0)"}, 0));
        int stage = 0;
        const auto began = Clock::now();
        QPoint at, shown_at(-1, -1), wanted_at;
        QString said, z, x;
        bool modal = true, gone = false, was_english = !english, hidden_by_click = false;
        double zoomed = 0;
        QWidget* origin = nullptr;
        core.script = [&](App& a) -> bool {
            if (elapsed_ms(began) > 60000) {
                ADD_FAILURE() << "the script stopped at stage " << stage;
                return true;
            }
            switch (stage) {
            case 0:  // the origin moved up, the overlays drawn with its mark
                a.nc.state.origin = {0, 0, 0.5};
                platform.window_invalidate(nullptr);
                ++stage;
                return false;
            case 1: {
                const AxisMarkerPoints& m = a.tool_view.axes.marker;
                at = QPoint(m.x[kMarkW0] + 3, m.y[kMarkW0] - 4);
                wanted_at = platform.view_widget()->mapToGlobal(at);
                QTimer::singleShot(5000, [] {
                    if (QWidget* w = QApplication::activePopupWidget()) w->close();
                });
                mouse(platform, QEvent::MouseButtonPress, at.x(), at.y(), Qt::RightButton, Qt::RightButton);
                ++stage;
                return false;
            }
            case 2: {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->objectName() == QLatin1String("dialog225") && w->isVisible()) origin = w;
                if (!origin) return false;
                was_english = ui_english();
                modal = QApplication::activeModalWidget() != nullptr || a.platform.modal_depth() > 0;
                shown_at = origin->pos();
                said = origin->findChild<QLabel*>("1049")->text();
                x = origin->findChild<QLineEdit*>("1050")->text();
                z = origin->findChild<QLineEdit*>("1052")->text();
                const std::string png = std::string(VELMOR_BUILD_DIR) + "/../../dialog_gallery/225" +
                                        (english ? "_en" : "_ja") + ".png";
                std::filesystem::create_directories(std::filesystem::path(png).parent_path());
                origin->grab().save(QString::fromStdString(png), "PNG");
                const double s = a.view.scale;
                wheel(platform, 400, 300, 120);
                zoomed = a.view.scale / s;
                mouse(platform, QEvent::MouseButtonRelease, at.x(), at.y(), Qt::RightButton, Qt::NoButton);
                ++stage;
                return false;
            }
            case 3:
                gone = a.dialogs.origin_window.id == 0;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->objectName() == QLatin1String("dialog225") && w->isVisible()) gone = false;
                // The zoom moved the mark: the overlays drawn again first.
                platform.window_invalidate(nullptr);
                ++stage;
                return false;
            case 4: {  // held again, then a click on the dialog itself, off its controls
                if (platform.timer_armed(kTimerWheelSettle)) return false;
                const AxisMarkerPoints& m = a.tool_view.axes.marker;
                at = QPoint(m.x[kMarkW0], m.y[kMarkW0]);
                // Should the press miss the mark, the palette it opens must not hold the test.
                QTimer::singleShot(5000, [] {
                    if (QWidget* w = QApplication::activePopupWidget()) w->close();
                });
                mouse(platform, QEvent::MouseButtonPress, at.x(), at.y(), Qt::RightButton, Qt::RightButton);
                ++stage;
                return false;
            }
            case 5: {
                QWidget* again = nullptr;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->objectName() == QLatin1String("dialog225") && w->isVisible()) again = w;
                if (!again) return false;
                const QPointF corner(2, again->height() - 2);
                QMouseEvent press(QEvent::MouseButtonPress, corner, again->mapToGlobal(corner), Qt::LeftButton,
                                  Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(again, &press);
                hidden_by_click = !again->isVisible() && a.dialogs.origin_window.id != 0;
                mouse(platform, QEvent::MouseButtonRelease, at.x(), at.y(), Qt::RightButton, Qt::NoButton);
                return true;
            }
            }
            return true;
        };
        app_winmain(*app);
        ui_set_english(false);
        ASSERT_NE(origin, nullptr) << "no origin window";
        EXPECT_EQ(was_english, english);
        EXPECT_FALSE(modal);
        EXPECT_EQ(shown_at, wanted_at) << "its corner at the cursor";
        EXPECT_EQ(said, english ? QStringLiteral("different from Machine One.") : QStringLiteral("下記のようにズレがあります"));
        EXPECT_EQ(x, QStringLiteral("    0.000"));
        EXPECT_EQ(z, QStringLiteral("    0.500"));
        EXPECT_NEAR(zoomed, 1.1, 1e-12) << "the window zoomed behind it";
        EXPECT_TRUE(gone) << "the release removed it";
        EXPECT_TRUE(hidden_by_click) << "a click on it hid it";
    }
}

// A cut of pocket.nc with an M00 (STOP OPTION=NORMAL) pauses in the window; G resumes it to the
// volume that an unattended run of pocket.nc leaves; Esc ends the run paused a second time.
TEST(ViewOnScreen, PausedRunResumedByGAndEndedByEsc)
{
    TempDir dir;
    copy_samples_for_window(dir, 800);
    {
        std::string text = read_file(dir.file("pocket.nc"));
        size_t at = 0;
        for (int line = 0; line < 25; ++line) at = text.find('\n', at) + 1;
        text.insert(at, "M00\n");
        write_file(dir.file("m00.nc"), text);
    }
    const Outcome batch = spawn(dir.path, {VELMOR_EXE, "-D(100,80,30,0,0,0)", "-X6", "-O", "ref.dmf", "pocket.nc"},
                                {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"});
    ASSERT_EQ(batch.rc, 0) << read_file(dir.file("velmor.log"));
    ASSERT_EQ(spawn(dir.path, {VELMOR_EXE, "-D(100,80,30,0,0,0)", "-O", "pocket_block.dmf"}, {"PATH=/usr/bin:/bin"}).rc, 0);

    QtPlatform platform(g_argc, g_argv);
    Core core;
    auto app = std::make_unique<App>(platform, core, start_in(dir, {"-D(100,80,30,0,0,0)", "-X4", dir.file("m00.nc")}, 0));
    int32_t paused_at_start = 0, saved = 0, ended = 0, interrupted = 0, workers = -1;
    std::string title;
    int stage = 0;
    const auto began = Clock::now();
    core.after_steps = [&](App& a) { paused_at_start = a.state.gate.phase == RunPhase::Paused; };
    core.script = [&](App& a) -> bool {
        if (elapsed_ms(began) > 240000) {
            ADD_FAILURE() << "the script stopped at stage " << stage;
            if (a.state.gate.phase == RunPhase::Paused) app_stop_paused_run(a);
            return true;
        }
        switch (stage) {
        case 0:
            if (a.state.gate.phase != RunPhase::Paused) return false;
            key(platform, QEvent::KeyPress, Qt::Key_G, Qt::NoModifier, "g");
            key(platform, QEvent::KeyRelease, Qt::Key_G, Qt::NoModifier, "g");
            ++stage;
            return false;
        case 1:  // the resumed run has ended: its work saved, and the program cut again
            if (a.state.gate.phase != RunPhase::Idle) return false;
            a.command_line.output_path = dir.file("window.dmf");
            a.platform.send_command(32786, 1);
            saved = std::filesystem::exists(dir.file("window.dmf"));
            a.platform.post_command(32776);
            ++stage;
            return false;
        case 2:
            if (a.state.gate.phase != RunPhase::Paused) return false;
            key(platform, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            key(platform, QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
            ended = a.state.gate.phase == RunPhase::Idle;
            interrupted = a.run.last_interrupted;
            workers = a.run.kernel.pool.started;
            title = platform.window_title();
            return true;
        }
        return true;
    };
    app_winmain(*app);
    ui_set_english(false);

    EXPECT_EQ(paused_at_start, 1);
    ASSERT_EQ(saved, 1);
    const std::string volume = volume_of(dir, "ref.dmf");
    EXPECT_EQ(volume.rfind("volume: ", 0), 0u) << volume;
    EXPECT_NE(volume, volume_of(dir, "pocket_block.dmf")) << "the program cut something";
    EXPECT_EQ(volume_of(dir, "window.dmf"), volume);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(interrupted, 1) << "the end of run of an interrupted run";
    EXPECT_EQ(workers, 0);
    EXPECT_EQ(title.find("STOP!"), std::string::npos) << title;
}
