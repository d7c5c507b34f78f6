// The progress display with its window on the real toolkit (offscreen): opened at the view
// corner with its caption, showing 0.0 % at the first tick and the bar and text as the counter
// grows, moved back to the corner after a resize and gone after closing; and the program's own
// run in the window shows it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QObject>
#include <QProgressBar>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/core_subsystems.h"
#include "app/base/progress.h"
#include "core/lang.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_progress_window.h"
#include "test_util.h"

namespace {

int g_argc = 1;
char g_name[] = "app_qt_tests";
char* g_argv[] = {g_name, nullptr};

struct Proc : WindowProc {
    explicit Proc(Platform& p) : platform(p) {}
    Platform& platform;
    int64_t window_proc(const Msg& m) override { return platform.default_proc(m); }
};

}  // namespace

TEST(ProgressWindowOnScreen, OpensTicksMovesAndCloses)
{
    ui_set_english(true);
    QtPlatform platform(g_argc, g_argv);
    Proc proc(platform);
    WindowPlacement at;
    at.use_rect = true;
    at.x = 20;
    at.y = 20;
    at.width = 800;
    at.height = 600;
    ASSERT_EQ(platform.window_create(proc, at), 1);

    QtProgressWindow window(platform);
    ProgressState progress;
    progress.links.platform = &platform;
    progress.links.window = &window;
    progress.links.view_rect = Rect{140, 15, 800, 600};

    dlg_progress_open(progress, ProgressCount, 200, "", "読込み中", "Reading");
    ASSERT_TRUE(window.exists());
    EXPECT_TRUE(window.visible());
    EXPECT_EQ(window.caption(), "Reading");
    EXPECT_EQ(window.bar_maximum(), 1001);
    EXPECT_EQ(window.client_x(), 140);
    EXPECT_EQ(window.client_y(), 15);

    dlg_progress_tick(progress);
    EXPECT_EQ(window.text(), "  0.0%");
    EXPECT_EQ(window.bar_position(), 0);
    dlg_progress_add(progress, 100);
    dlg_progress_update(progress);
    EXPECT_EQ(window.text(), " 50.0%");
    EXPECT_EQ(window.bar_position(), 500);

    progress.links.view_rect = Rect{140, 40, 800, 600};
    dlg_progress_place(progress);
    EXPECT_TRUE(window.visible());
    EXPECT_EQ(window.client_y(), 40);

    dlg_progress_close(progress);
    EXPECT_FALSE(window.exists());
    platform.window_destroy();
    ui_set_english(false);
}

namespace {

// Watches every widget the toolkit shows or repaints: the progress window's caption and the
// percentages its label showed.
struct ShownWindows : QObject {
    std::vector<std::string> captions;
    std::vector<std::string> texts;
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* w = qobject_cast<QWidget*>(object);
        if (w && w->isWindow() && event->type() == QEvent::Show && w->findChild<QProgressBar*>())
            captions.push_back(w->windowTitle().toStdString());
        if (auto* label = qobject_cast<QLabel*>(object); label && event->type() == QEvent::Paint) {
            const std::string text = label->text().toStdString();
            if (!text.empty() && (texts.empty() || texts.back() != text)) texts.push_back(text);
        }
        return false;
    }
};

struct RunOnce : CoreSubsystems {
    void cfg_run_command_line_steps(App& app) override
    {
        CoreSubsystems::cfg_run_command_line_steps(app);
        app.platform.send_command(32776);
        app_request_exit(app);
    }
};

}  // namespace

TEST(ProgressWindowOnScreen, TheProgramsRunShowsItsProgressWindow)
{
    ui_set_english(false);
    TempDir dir;
    write_file(dir.file("velmor.ini"), "[Table]\nTOOL_TABLE=atc.ttl\n[OUTPUTdata]\nTarget_LOGdir=" + dir.dir() +
                                           "\n[Define]\nPITCH(WORK)=0.25\nPITCH(MOVE)=0.05\n"
                                           "NEW CONTROL POINTD=BOX-TOP\n[Save]\nDISPLAY=0\n");
    write_file(dir.file("atc.ttl"), "MAGAZINE 1\nFLAT 2, 10 \"F2\"\nLENGTH 20\n");
    std::string program = "T1 M06\nG00 X1. Y1. Z8.\nG01 Z3. F100.\n";
    for (int i = 0; i < 40; ++i) program += i % 2 ? "G01 X1.\n" : "G01 X9.\n";
    write_file(dir.file("job.nc"), program + "G00 Z8.\nM30\n");
    QtPlatform platform(g_argc, g_argv);
    // The toolkit's events (the label's repaint among them) are taken at every pump rather than
    // every 10 ms, so that the percentage is painted during the run however fast it goes.
    platform.timing.input_ms = 0;
    RunOnce core;
    AppStart start;
    start.args = {"-D(10,8,5,0,0,0)", dir.file("job.nc")};
    start.current_dir = dir.dir();
    start.program_dir = dir.dir();
    auto app = std::make_unique<App>(platform, core, start);
    ShownWindows shown;
    qApp->installEventFilter(&shown);
    EXPECT_EQ(app_winmain(*app), 0);
    qApp->removeEventFilter(&shown);
    EXPECT_EQ(shown.captions, std::vector<std::string>{"加工中"});
    ASSERT_FALSE(shown.texts.empty()) << "the percentage is painted while the run goes on";
    EXPECT_EQ(shown.texts.back().back(), '%');
}
