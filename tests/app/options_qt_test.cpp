// The display switches and a dropped definition on the real toolkit (offscreen), in a copy of the
// samples with a defined work: the mesh item of the menu bar redraws the view and marks itself.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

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
#include "tests/app/qt_window_util.h"

namespace {

// Kept at namespace scope because a Qt application object takes argc by reference and needs argc
// and argv for its whole life.
int g_argc = 1;
char g_name[] = "app_options_qt_tests";
char* g_argv[] = {g_name, nullptr};

const std::string kSamples = VELMOR_SAMPLES;

// The 表示制御 drop-down of the menu bar.
QMenu* display_menu(QMainWindow* m)
{
    // Matches on part of the text, so extra characters around the name, such as a shortcut letter,
    // do no harm.
    for (QAction* a : m->menuBar()->actions())
        if (a->menu() && a->text().contains(QString::fromUtf8("表示制御"))) return a->menu();
    return nullptr;
}

// Pixels of the window raster, row by row; right and bottom are exclusive, so two results compare
// equal only if every pixel matches.
std::vector<RasterPixel> view_pixels(App& a)
{
    const RasterRect& r = a.draw.view_rect;
    std::vector<RasterPixel> out;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) out.push_back(raster_get_pixel(a.platform.window_raster(), x, y));
    return out;
}

}  // namespace

TEST(OptionsOnScreen, MeshItemRedrawsTheViewAndMarksItself)
{
    TempDir dir;
    for (const auto& e : std::filesystem::directory_iterator(kSamples))
        std::filesystem::copy_file(e.path(), dir.file(e.path().filename().string()));
    // Without the samples' message file the menus keep their Japanese texts.
    std::filesystem::remove(dir.file("velmor.mes"));

    // Each starts at the value the checks below reject, so a callback that never ran cannot pass.
    bool found = false, marked_before = true, marked_after = false, changed = false;
    int32_t mesh = -1;
    {
        ui_set_english(false);
        QtPlatform platform(g_argc, g_argv);
        CoreSubsystems core;
        AppStart start;
        // The -D box supplies the work; without one the shape stays 0 and the first poll keeps
        // waiting.
        start.args = {"-D(100,80,30,0,0,0)", "-P(1,1)"};
        start.current_dir = dir.dir();
        start.program_dir = dir.dir();
        App a(platform, core, start);
        poll(a, [&] {
            QMainWindow* m = main_window();
            if (a.work.shape == 0 || !m || a.state.startup_timer) return false;
            QMenu* menu = display_menu(m);
            QAction* item = menu ? find_action(menu->actions(), 32872) : nullptr;
            found = item != nullptr;
            // Ends the program at once, leaving `found` false for the assertion after the loop to
            // report.
            if (!item) {
                app_request_exit(a);
                return true;
            }
            marked_before = item->isChecked();
            const std::vector<RasterPixel> before = view_pixels(a);
            item->trigger();
            // `item` and `before` are captured by value because they are locals of the outer
            // callback, which has returned by the time this one runs.
            poll(a, [&, item, before] {
                // The mark and the setting are read only once the pixels differ from the snapshot
                // taken before the trigger.
                if (view_pixels(a) == before) return false;
                changed = true;
                marked_after = item->isChecked();
                mesh = a.settings.define.mesh_mode;
                app_request_exit(a);
                return true;
            });
            return true;
        });
        EXPECT_EQ(app_winmain(a), 0);
    }
    ASSERT_TRUE(found) << "the mesh item is in 表示制御";
    EXPECT_FALSE(marked_before);
    EXPECT_TRUE(changed) << "the view's pixels changed";
    EXPECT_TRUE(marked_after);
    EXPECT_EQ(mesh, 1);
}
