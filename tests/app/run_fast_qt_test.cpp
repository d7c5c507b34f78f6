// The high-speed run in the program's window on the real toolkit (offscreen): 32882 posted to the
// window with a work and a program from the command line cuts the work, and the window's
// picture shows the cut in the tool's pen colour where before the run it did not.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <memory>
#include <string>

#include "app/shell/app.h"
#include "app/shell/core_subsystems.h"
#include "core/command_ids.h"
#include "core/lang.h"
#include "platform/qt/qt_platform.h"
#include "test_util.h"

namespace {

int g_argc = 1;
char g_name[] = "app_qt_tests";
char* g_argv[] = {g_name, nullptr};

// Posts 32882 once the start-up steps are done, and takes the window's picture before it and
// once the run has returned to the message loop.
struct FastRunInTheWindow : CoreSubsystems {
    explicit FastRunInTheWindow(QtPlatform& p) : qt(p) {}
    QtPlatform& qt;
    MemorySurface before, after;
    int grabbedBefore = 0, grabbedAfter = 0, runs = 0, sweeps = 0;
    float cut = 0;  // the height at (5, 2) after the run
    void cfg_run_command_line_steps(App& app) override
    {
        CoreSubsystems::cfg_run_command_line_steps(app);
        grabbedBefore = qt.grab_window(before);
        app.platform.post_command(kCmdFastCutResult);
    }
    RunOutcome run_high_speed(App& app, uint32_t id) override
    {
        ++runs;
        const RunOutcome out = CoreSubsystems::run_high_speed(app, id);
        sweeps = app.run.step.sweeps;
        cut = app.work.heights[size_t(20) * size_t(app.work.nx) + 50];
        QTimer::singleShot(0, [this, &app] {
            grabbedAfter = qt.grab_window(after);
            app_request_exit(app);
        });
        return out;
    }
};

// A pixel in the red of pen 1, shaded: red well above green and blue.
bool red(uint32_t p)
{
    const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
    return r > 80 && r > 2 * g && r > 2 * b;
}

// The pixels that turned red between two pictures of the window.
int turned_red(const MemorySurface& before, const MemorySurface& after)
{
    int n = 0;
    for (size_t k = 0; k < after.pixels.size() && k < before.pixels.size(); ++k)
        if (red(after.pixels[k]) && !red(before.pixels[k])) ++n;
    return n;
}

}  // namespace

TEST(FastRunOnScreen, TheCutShowsInTheWindow)
{
    ui_set_english(false);
    TempDir dir;
    write_file(dir.file("velmor.ini"), "[Table]\nTOOL_TABLE=atc.ttl\n[OUTPUTdata]\nTarget_LOGdir=" + dir.dir() +
                                           "\n[Define]\nPITCH(WORK)=0.1\nPITCH(MOVE)=0.1\n"
                                           "COLOR MODE=TOOL-PEN\nWORK COLOR=(127,127,255)\nPEN1 COLOR=(255,0,0)\n"
                                           "BACKGROUND=WHITE\nTOOL DISPLAY=OFF\nPATH(RESULT)=NO\nPROGRESS BAR=NO\n"
                                           "NEW CONTROL POINTD=BOX-TOP\n[Save]\nDISPLAY=0\n");
    write_file(dir.file("atc.ttl"), "MAGAZINE 1\nBALL 3, 10 \"B3\"\nLENGTH 20\nPEN 1\n");
    write_file(dir.file("job.nc"), "T1 M06\nG00 X1. Y2. Z8.\nG01 Z3.5 F100.\nG01 X9.\nG03 X9. Y6. I0. J2.\n"
                                   "G01 X1.\nG00 Z8.\nM30\n");
    QtPlatform platform(g_argc, g_argv);
    FastRunInTheWindow core(platform);
    AppStart start;
    start.args = {"-D(10,8,5,0,0,0)", dir.file("job.nc")};
    start.current_dir = dir.dir();
    start.program_dir = dir.dir();
    auto app = std::make_unique<App>(platform, core, start);
    EXPECT_EQ(app_winmain(*app), 0);
    EXPECT_EQ(core.runs, 1);
    // The rapid down from the box top's control point, the two lines and the arc.
    EXPECT_EQ(core.sweeps, 4);
    EXPECT_LT(core.cut, 4.0f) << "the work is cut at (5, 2)";
    ASSERT_EQ(core.grabbedBefore, 1);
    ASSERT_EQ(core.grabbedAfter, 1);
    ASSERT_EQ(core.after.width, core.before.width);
    ASSERT_EQ(core.after.height, core.before.height);
    EXPECT_GT(turned_red(core.before, core.after), 2000) << "the cut in pen 1's red";
}
