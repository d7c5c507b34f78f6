// The work fitted to a program and the report in the program's own window on the real toolkit
// (offscreen): a run named with no work cuts a work fitted to the program's cutting moves, and
// the report command writes verify.txt and hands it to the launcher.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/lang.h"
#include "platform/qt/qt_platform.h"
#include "tests/app/qt_program.h"

namespace {

// The window platform with the launcher recorded instead of started.
struct RecordingQtPlatform : QtPlatform {
    using QtPlatform::QtPlatform;
    std::vector<std::vector<std::string>> spawned;
    int spawn(const std::vector<std::string>& argv, const std::string&) override
    {
        spawned.push_back(argv);
        return 1;
    }
};

}  // namespace

TEST(FitAndReportOnScreen, RunWithoutAWorkFitsItAndTheReportIsOpened)
{
    ui_set_english(true);
    TempDir dir;
    copy_samples_for_window(dir);
    RecordingQtPlatform platform(g_argc, g_argv);
    Core core;
    int32_t shape = 0, nx = 0;
    double originX = 0, maxX = 0;
    size_t work_pixels = 0, view_pixels = 0;
    std::string report;
    core.after_steps = [&](App& a) {
        shape = a.work.shape;
        nx = a.work.nx;
        originX = a.work.originX;
        maxX = a.work.maxX;
        MemorySurface shot;
        if (platform.grab_window(shot) == 1) {
            // The view as grabbed (below the menu bar): the work covers a good part of it, where
            // an empty view is its background alone.
            const Rect view = a.state.view_rect;
            const int32_t bar = shot.height - platform.client_rect().height();
            const uint32_t background = rgb(shot.pixels[size_t(view.top + bar) * size_t(shot.width) + size_t(view.left)]);
            for (int32_t y = view.top; y < view.bottom; ++y)
                for (int32_t x = view.left; x < view.right; ++x)
                    if (rgb(shot.pixels[size_t(y + bar) * size_t(shot.width) + size_t(x)]) != background) ++work_pixels;
            view_pixels = size_t(view.width()) * size_t(view.height());
        }
        a.platform.send_command(32773);
        report = read_file(dir.file("verify.txt"));
    };
    auto app = std::make_unique<App>(platform, core, start_in(dir, {"-X4", dir.file("pocket.nc")}, 0));
    EXPECT_EQ(app_winmain(*app), 0);
    ui_set_english(false);

    EXPECT_EQ(shape, 2) << "the fitted work was cut";
    // The pocket's cutting moves span X 25 to 75 (WORK MARGIN 0), on whole cells of 0.25.
    EXPECT_DOUBLE_EQ(originX, 25.0);
    EXPECT_DOUBLE_EQ(maxX, 75.0);
    EXPECT_EQ(nx, 201);
    ASSERT_GT(view_pixels, 0u);
    EXPECT_GT(work_pixels, view_pixels / 10) << "the grab shows the work";
    EXPECT_EQ(report.rfind("<<< \"" + dir.file("pocket.nc") + "\" Cutting Information >>>\n", 0), 0u) << report;
    ASSERT_EQ(platform.spawned.size(), 1u);
    EXPECT_EQ(platform.spawned[0], (std::vector<std::string>{"xdg-open", dir.file("verify.txt")}));
}
