// The path display of the sample NURBS program in the program's own window on the real toolkit
// (offscreen): the curve is drawn with the solid pen of the programmed-point path along its
// projected quarter circle.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "app/shell/app.h"
#include "app/shell/core_subsystems.h"
#include "core/lang.h"
#include "platform/qt/qt_platform.h"
#include "test_util.h"
#include "view/view_state.h"

namespace {

int g_argc = 1;
char g_name[] = "app_qt_tests";
char* g_argv[] = {g_name, nullptr};

const std::string kSamples = std::string(VELMOR_TEST_DATA) + "/../../samples/";

// Runs the path display once the start-up steps are done, takes the window's picture while the
// paths are still on it, and ends the program.
struct PathDisplayOnce : CoreSubsystems {
    QtPlatform* platform = nullptr;
    MemorySurface shot;
    Rect client;
    ViewState view;  // the camera the paths were drawn with
    int grabbed = 0;
    void cfg_run_command_line_steps(App& app) override
    {
        CoreSubsystems::cfg_run_command_line_steps(app);
        app.platform.send_command(32777);
        client = platform->client_rect();
        view = app.view;
        grabbed = platform->grab_window(shot);
        app_request_exit(app);
    }
};

} // namespace

TEST(NurbsPathOnScreen, PathDisplayDrawsTheCurve)
{
    ui_set_english(false);
    TempDir dir;
    for (const auto& e : std::filesystem::directory_iterator(kSamples))
        std::filesystem::copy_file(e.path(), dir.file(e.path().filename().string()));
    QtPlatform platform(g_argc, g_argv);
    PathDisplayOnce core;
    core.platform = &platform;
    AppStart start;
    start.args = {"-D(100,80,30,0,0,0)", dir.file("nurbs.nc")};
    start.current_dir = dir.dir();
    start.program_dir = dir.dir();
    auto app = std::make_unique<App>(platform, core, start);
    EXPECT_EQ(app_winmain(*app), 0);
    ASSERT_EQ(core.grabbed, 1);
    ASSERT_FALSE(core.client.empty());
    // The grab holds the menu bar above the client area.
    const int32_t bar = core.shot.height - core.client.height();
    ASSERT_GE(bar, 0);

    // TOP-PATH COLOR of the sample settings.
    const uint32_t red = 0xFF0000;
    auto red_near = [&](int32_t x, int32_t y) {
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const int32_t px = x + dx, py = y + dy + bar;
                if (px < 0 || py < 0 || px >= core.shot.width || py >= core.shot.height) continue;
                if ((core.shot.pixels[size_t(py) * size_t(core.shot.width) + size_t(px)] & 0xFFFFFF) == red)
                    return true;
            }
        return false;
    };
    // The tool tip's path: the circle of radius 40 about X30 Y20 at Z28 in the block's grid.
    int32_t onCurve = 0, samples = 0;
    for (int32_t i = 1; i < 30; ++i) {
        const double a = i * (3.14159265358979323846 / 2) / 30;
        int16_t sx = 0, sy = 0;
        draw_project_point16(core.view, 30 + 40 * std::cos(a), 20 + 40 * std::sin(a), 28, sx, sy);
        ++samples;
        onCurve += red_near(sx, sy) ? 1 : 0;
    }
    EXPECT_EQ(onCurve, samples);
    // Not the whole picture is of that colour: inside the arc there is none.
    int16_t cx = 0, cy = 0;
    draw_project_point16(core.view, 45, 35, 28, cx, cy);
    EXPECT_FALSE(red_near(cx, cy));
}
