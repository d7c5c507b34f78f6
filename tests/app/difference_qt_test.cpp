// The difference keys in the program's window on the real toolkit (offscreen): a work with a
// boss 2 above a model plate, started with the model on the command line; + pressed through the
// toolkit's key events draws the plus colour at the projected model points under the boss and
// no minus colour; with DIFFERENCE MODE ALWAYS the overlay of L is drawn again after a resize.
// A picture of each window goes to the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/shell/app.h"
#include "app/shell/core_subsystems.h"
#include "core/lang.h"
#include "platform/qt/qt_platform.h"
#include "test_util.h"
#include "tests/app/qt_program.h"
#include "tests/work/offset_test_util.h"
#include "work/work_files.h"

namespace {

// The grid spans 12 by 9 units: 24 steps of 0.5 in x and 18 in y.
constexpr int32_t kNx = 25, kNy = 19;
constexpr double kPitch = 0.5;
bool on_boss(int32_t ix, int32_t iy) { return ix >= 8 && ix <= 16 && iy >= 6 && iy <= 12; }

// The samples with the window at a known place and size, and the work and its model.
void prepare(const TempDir& dir, bool always)
{
    for (const auto& e : std::filesystem::directory_iterator(kQtSampleDir))
        if (e.is_regular_file()) std::filesystem::copy_file(e.path(), dir.file(e.path().filename().string()));
    std::string ini = read_file(dir.file("velmor.ini"));
    // Replaces the first match only and records a failure when the text is absent. The leading
    // newline in the shorter keys ties them to the start of a line, so that "X=-1" cannot match
    // the end of a longer key.
    auto set = [&](const std::string& from, const std::string& to) {
        const size_t at = ini.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        ini.replace(at, from.size(), to);
    };
    set("[Save]\nDISPLAY=0", "[Save]\nDISPLAY=1");
    set("\nX=-1", "\nX=40");
    set("\nY=-1", "\nY=40");
    set("\nWIDE=-1", "\nWIDE=900");
    set("\nHEIGHT=-1", "\nHEIGHT=640");
    if (always) set("DIFFERENCE MODE=TMP", "DIFFERENCE MODE=ALWAYS");
    write_file(dir.file("velmor.ini"), ini);
    write_file(dir.file("velmor.mes"), "");
    DmfState state;
    // The work stands at 12 on the boss and at 10 elsewhere. Against the flat model at 10, the
    // difference is +2 on the boss points and 0 on the rest, so nothing lies below the model.
    ShapedWork work(kNx, kNy, kPitch, [](int32_t ix, int32_t iy) { return on_boss(ix, iy) ? 12.0f : 10.0f; });
    ASSERT_EQ(dmf_write(work.grid, state, 2, 0, dir.file("cut.dmf")), kDmfOk);
    ShapedWork model(kNx, kNy, kPitch, [](int32_t, int32_t) { return 10.0f; });
    ASSERT_EQ(dmf_write(model.grid, state, 2, 0, dir.file("model.dmf")), kDmfOk);
}

int64_t count_in_view(App& a, uint32_t colour)
{
    const Rect& v = a.state.view_rect;
    int64_t n = 0;
    // The right and bottom edges are exclusive, here and in the clipping of the projected points
    // below.
    for (int32_t y = v.top; y < v.bottom; ++y)
        for (int32_t x = v.left; x < v.right; ++x) n += surface_pixel(a.platform, x, y) == rgb(colour);
    return n;
}

// The boss's points whose projected model point shows the plus colour, of those in the view.
std::pair<int, int> plus_at_model_points(App& a)
{
    int hit = 0, points = 0;
    const Rect& v = a.state.view_rect;
    for (int32_t iy = 0; iy < kNy; ++iy)
        for (int32_t ix = 0; ix < kNx; ++ix) {
            if (!on_boss(ix, iy)) continue;
            int16_t x = 0, y = 0;
            // The height projected is the model's 10, not the boss top's 12, because the overlay
            // is looked for at the model's points.
            draw_project_point16(a.view, ix * kPitch, iy * kPitch, 10.0, x, y);
            // A point outside the view counts neither as a hit nor as a point, so hit == points
            // also holds when nothing is visible. The tests therefore ask for more than 20 points
            // as well.
            if (x < v.left || x >= v.right || y < v.top || y >= v.bottom) continue;
            ++points;
            hit += surface_pixel(a.platform, x, y) == rgb(a.resources.plusPen.colour);
        }
    return {hit, points};
}

// sendEvent delivers directly and returns after the handlers have run, so the events can live on
// the stack and anything to be measured before the key must be read before this call.
void press(QtPlatform& platform, int key, const char* text)
{
    QWidget* view = platform.view_widget();
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text));
    QCoreApplication::sendEvent(view, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString::fromLatin1(text));
    QCoreApplication::sendEvent(view, &up);
}

AppStart start_in(const TempDir& dir)
{
    AppStart start;
    start.args = {dir.file("cut.dmf"), "-K", dir.file("model.dmf")};
    start.current_dir = dir.dir();
    start.program_dir = dir.dir();
    return start;
}

}  // namespace

TEST(DifferenceKeysOnScreen, PlusDrawsThePlusColourAtTheModelPoints)
{
    TempDir dir;
    prepare(dir, false);
    // The platform and the core are declared before the program that is built on them, so they are
    // destroyed after it.
    QtPlatform platform(g_argc, g_argv);
    Core core;
    auto app = std::make_unique<App>(platform, core, start_in(dir));
    int stage = 0;
    std::pair<int, int> before{0, 0}, after{0, 0};
    // The two minus counts start at different values, so a script that ends early cannot pass the
    // equality check at the end.
    int64_t minus = -1, plusBefore = -1, minusBefore = -2;
    int32_t state = -1;
    const auto began = std::chrono::steady_clock::now();
    // The script is a state machine: false asks to be called again, true ends it. Each stage
    // returns false until its condition holds, and the 60 second limit turns a condition that
    // never comes into a failure instead of a hang.
    core.script = [&](App& a) -> bool {
        if (std::chrono::steady_clock::now() - began > std::chrono::seconds(60)) {
            ADD_FAILURE() << "the script stopped at stage " << stage;
            return true;
        }
        switch (stage) {
        case 0:
            if (a.work.shape == 0) return false;
            // The baselines have to be read before the key goes out, since they show that the plus
            // colour comes from the key press alone.
            before = plus_at_model_points(a);
            plusBefore = count_in_view(a, a.resources.plusPen.colour);
            // The axis triad and marker are red as the minus colour is.
            minusBefore = count_in_view(a, a.resources.minusPen.colour);
            press(platform, Qt::Key_Plus, "+");
            ++stage;
            return false;
        default:
            if (a.state.difference_display == 0) return false;
            after = plus_at_model_points(a);
            minus = count_in_view(a, a.resources.minusPen.colour);
            state = a.state.difference_display;
            EXPECT_EQ(platform.save_window_png(std::string(VELMOR_BUILD_DIR) + "/difference_plus.png"), 1);
            return true;
        }
    };
    app_winmain(*app);
    // The language setting is not held by the App object, so it is put back for the tests that run
    // after this one.
    ui_set_english(false);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(plusBefore, 0);
    EXPECT_EQ(before.first, 0);
    EXPECT_GT(after.second, 20);
    EXPECT_EQ(after.first, after.second) << "every projected model point under the boss";
    EXPECT_EQ(minus, minusBefore) << "no minus lines";
}

TEST(DifferenceKeysOnScreen, AlwaysKeepsTheOverlayOfLThroughAResize)
{
    TempDir dir;
    prepare(dir, true);
    QtPlatform platform(g_argc, g_argv);
    Core core;
    auto app = std::make_unique<App>(platform, core, start_in(dir));
    int stage = 0;
    std::pair<int, int> shown{0, 0}, resized{0, 0};
    int32_t width = 0;
    const auto began = std::chrono::steady_clock::now();
    core.script = [&](App& a) -> bool {
        if (std::chrono::steady_clock::now() - began > std::chrono::seconds(60)) {
            ADD_FAILURE() << "the script stopped at stage " << stage;
            return true;
        }
        switch (stage) {
        case 0:
            if (a.work.shape == 0) return false;
            press(platform, Qt::Key_L, "l");
            ++stage;
            return false;
        case 1: {
            // L gives display state 1, where the + key of the test above gives 2.
            if (a.state.difference_display != 1) return false;
            shown = plus_at_model_points(a);
            QWidget* top = platform.view_widget()->window();
            // The width is taken before the resize so that the last stage can tell when the new
            // size has arrived.
            width = platform.client_rect().right;
            top->resize(top->width() - 200, top->height() - 100);
            ++stage;
            return false;
        }
        default:
            // Both conditions are needed: the changed width shows that the resize reached the
            // program, and the disarmed timer that it has settled. Reading the pixels earlier
            // could catch the view before it is drawn again.
            if (platform.client_rect().right == width || platform.timer_armed(kTimerResizeSettle)) return false;
            // The view rectangle and the projection are read afresh here, so the points are looked
            // for at their places in the smaller window.
            resized = plus_at_model_points(a);
            EXPECT_EQ(platform.save_window_png(std::string(VELMOR_BUILD_DIR) + "/difference_always.png"), 1);
            return true;
        }
    };
    app_winmain(*app);
    ui_set_english(false);
    EXPECT_GT(shown.second, 20);
    EXPECT_EQ(shown.first, shown.second);
    EXPECT_GT(resized.second, 20);
    EXPECT_EQ(resized.first, resized.second) << "drawn again with the resized view";
}
