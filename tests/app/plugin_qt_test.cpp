// The simulation plug-in in the program's window on the real toolkit (offscreen): with a
// vlsim module beside the program, its item stands in 加工 at position 6 with the F8 hint, and
// F8 pressed on the view starts the module's run (its call log shows the cutting calls).
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "core/lang.h"
#include "platform/qt/qt_platform.h"
#include "tests/app/qt_program.h"
#include "tests/app/qt_window_util.h"

namespace {

// The calls the module logged that begin with `entry`.
int logged(const std::string& log, const std::string& entry)
{
    int n = 0;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find(" " + entry) != std::string::npos) ++n;
    return n;
}

}  // namespace

TEST(PluginOnScreen, TheSimItemStandsInTheRunMenuAndF8StartsTheRun)
{
    ui_set_english(false);
    TempDir dir;
    write_file(dir.file("velmor.ini"), "[Table]\nTOOL_TABLE=atc.ttl\nCONTROLLER_TABLE=run.ctl\n[OUTPUTdata]\nTarget_LOGdir=" +
                                           dir.dir() + "\n[Define]\nPITCH(WORK)=1.0\nPITCH(MOVE)=1.0\n[Save]\nDISPLAY=0\n");
    write_file(dir.file("atc.ttl"), "I1\nMAGAZINE 1\nBALL 10, 20\nLENGTH 50\n");
    write_file(dir.file("run.ctl"), "UNIT=0.001\nDECIMAL POINT=NORMAL\nINITIAL PLANE=XY\nEOR=%\nSTOP OPTION=NONE\n");
    write_file(dir.file("job.nc"), "%\nG01X50.F500\nY50.\nX0.\n%\n");
    std::filesystem::copy_file(std::string(VELMOR_TEST_PLUGIN_DIR) + "/test_sim.so", dir.file("vlsim.so"));
    setenv("VLTEST_LOG", dir.file("calls.log").c_str(), 1);
    setenv("VLTEST_SCRIPT", "", 1);

    QtPlatform platform(g_argc, g_argv);
    Core core;
    QString item_text;
    uint32_t item_id = 0;
    bool item_enabled = false, pressed = false;
    int ticks = 0;
    core.script = [&](App&) {
        if (!pressed) {
            if (QMainWindow* w = main_window()) {
                const QList<QAction*> bar = w->menuBar()->actions();
                if (bar.size() > 2 && bar[2]->menu() && bar[2]->menu()->actions().size() > 6) {
                    QAction* a = bar[2]->menu()->actions()[6];
                    item_text = a->text();
                    item_id = a->data().toUInt();
                    item_enabled = a->isEnabled();
                }
            }
            QKeyEvent down(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier);
            QCoreApplication::sendEvent(platform.view_widget(), &down);
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_F8, Qt::NoModifier);
            QCoreApplication::sendEvent(platform.view_widget(), &up);
            pressed = true;
            return false;
        }
        // Ten seconds without the end: the checks below tell what is missing.
        return logged(read_file(dir.file("calls.log")), "VLSIMEND") > 0 || ++ticks > 500;
    };
    auto app = std::make_unique<App>(platform, core,
                                     start_in(dir, {"-D(100,80,30,0,0,0)", "-S(0,0,10)", dir.file("job.nc")}, 0));
    EXPECT_EQ(app_winmain(*app), 0);
    unsetenv("VLTEST_LOG");
    unsetenv("VLTEST_SCRIPT");

    EXPECT_EQ(item_id, 32941u);
    EXPECT_EQ(item_text.toStdString(), "vlsim or F8キー");
    EXPECT_TRUE(item_enabled) << "a program is selected";
    const std::string log = read_file(dir.file("calls.log"));
    EXPECT_EQ(logged(log, "VLSIMCUTWORK"), 3) << log;
    EXPECT_EQ(logged(log, "VLSIMEND"), 1) << log;
}
