// The menus and the printer on the real toolkit (offscreen), in a copy of the samples: the run
// items of the menu bar are enabled by the program, run, pause with the menu greyed where a
// paused run refuses, and resume to the same work an unattended run cuts; and the print item
// prints three copies at 600 dpi into a PDF file of three pages, one picture of the view each.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QSpinBox>
#include <QTimer>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/core_subsystems.h"
#include "core/lang.h"
#include "platform/qt/qt_platform.h"
#include "test_util.h"
#include "tests/app/qt_window_util.h"
#include "tests/app/work_file_util.h"

extern char** environ;

namespace {

int g_argc = 1;
char g_name[] = "app_menus_qt_tests";
char* g_argv[] = {g_name, nullptr};

const std::string kSamples = VELMOR_SAMPLES;

// The samples in a private folder.
struct Samples {
    TempDir dir;
    Samples()
    {
        for (const auto& e : std::filesystem::directory_iterator(kSamples))
            std::filesystem::copy_file(e.path(), dir.file(e.path().filename().string()));
    }
};

// The program on the toolkit in the samples' folder with a command line.
struct Session {
    Session(const Samples& s, std::vector<std::string> args) : platform(g_argc, g_argv)
    {
        ui_set_english(false);
        AppStart start;
        start.args = std::move(args);
        start.current_dir = s.dir.dir();
        start.program_dir = s.dir.dir();
        app = std::make_unique<App>(platform, core, start);
    }
    ~Session() { ui_set_english(false); }
    bool started() const { return app->work.shape != 0 && app->run.nc_selected != 0; }
    QtPlatform platform;
    CoreSubsystems core;
    std::unique_ptr<App> app;
};

double volume(const WorkGrid& g)
{
    double v = 0;
    for (uint32_t k = 0; k < g.cellCount; ++k) v += double(g.heights[k]) - g.bottomZ;
    return v * g.cellArea;
}

std::vector<float> heights(const WorkGrid& g) { return std::vector<float>(g.heights, g.heights + g.cellCount); }

}  // namespace

// 32776 is enabled once the program is selected and runs; with an M00 under STOP OPTION NORMAL
// the run pauses, the menu greys what the paused run refuses, and 32776 resumes it to the work
// that the unattended run of the program without the M00 cuts.
TEST(MenusOnScreen, TheRunItemRunsPausesWithTheMenuGreyedAndResumes)
{
    Samples s;
    std::string program = read_file(s.dir.file("pocket.nc"));
    const size_t at = program.find("G01 X63. F600.");
    ASSERT_NE(at, std::string::npos);
    program.insert(at, "M00\n");
    write_file(s.dir.file("m00.nc"), program);
    ASSERT_EQ(run_program(s.dir.path, {VELMOR_EXE, "-D(100,80,30,0,0,0)", "-X6", "-O", "ref.dmf", "pocket.nc"}), 0);
    WorkGrid ref;
    ASSERT_TRUE(load_work_file(s.dir.file("ref.dmf"), ref));

    double uncut = 0, cut = 0;
    bool enabled = false, marked = false, marked_after_click = false, other_marked = true;
    {
        Session w(s, {"-D(100,80,30,0,0,0)", "-X1", s.dir.file("pocket.nc")});
        App& a = *w.app;
        poll(a, [&] {
            if (!w.started()) return false;
            // The stop mode of STOP OPTION NORMAL is marked; a click on it toggles the action,
            // and the mark the program shows is put back at once.
            QAction* m00 = action(32854);
            marked = m00->isChecked();
            m00->trigger();
            marked_after_click = m00->isChecked();
            other_marked = action(32853)->isChecked();
            QAction* run = action(32776);
            enabled = run && run->isEnabled();
            uncut = volume(a.work);
            if (run) run->trigger();
            poll(a, [&] {
                if (a.state.gate.phase != RunPhase::Idle || a.work.shape != 2) return false;
                cut = volume(a.work);
                app_request_exit(a);
                return true;
            });
            return true;
        });
        EXPECT_EQ(app_winmain(a), 0);
    }
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(marked);
    EXPECT_TRUE(marked_after_click);
    EXPECT_FALSE(other_marked);
    EXPECT_LT(cut, uncut) << "the run cut the pocket";
    EXPECT_DOUBLE_EQ(cut, volume(ref));

    std::map<uint32_t, bool> paused;
    int32_t pauses = 0;
    std::vector<float> resumed;
    double resumed_volume = 0;
    {
        Session w(s, {"-D(100,80,30,0,0,0)", "-X1", s.dir.file("m00.nc")});
        App& a = *w.app;
        poll(a, [&] {
            if (!w.started()) return false;
            action(32776)->trigger();
            poll(a, [&] {
                if (a.state.gate.phase != RunPhase::Paused) return false;
                ++pauses;
                for (uint32_t id : {32771u, 32784u, 32775u, 32776u, 32841u}) paused[id] = action(id)->isEnabled();
                action(32776)->trigger();
                poll(a, [&] {
                    if (a.state.gate.phase != RunPhase::Idle) return false;
                    resumed = heights(a.work);
                    resumed_volume = volume(a.work);
                    app_request_exit(a);
                    return true;
                });
                return true;
            });
            return true;
        });
        EXPECT_EQ(app_winmain(a), 0);
    }
    EXPECT_EQ(pauses, 1);
    EXPECT_FALSE(paused[32771]);
    EXPECT_FALSE(paused[32784]);
    EXPECT_FALSE(paused[32775]);
    EXPECT_TRUE(paused[32776]) << "the paused run's own command resumes it";
    EXPECT_TRUE(paused[32841]);
    EXPECT_DOUBLE_EQ(resumed_volume, volume(ref));
    EXPECT_TRUE(resumed == heights(ref)) << "the resumed run cut what the run without a pause cuts";
}

// The print item with three copies into a PDF file at 600 dpi: three pages in one file, on each
// one picture of the view's size at the screen's 96 dpi (stretched by 6.25).
TEST(MenusOnScreen, PrintsThreeCopiesIntoAPdfAtTheScalesOfTheResolutions)
{
    Samples s;
    const std::string pdf = s.dir.file("view.pdf");
    int32_t view_w = 0, view_h = 0;
    bool dialog = false;
    {
        Session w(s, {"-D(100,80,30,0,0,0)", "-X1", s.dir.file("pocket.nc")});
        App& a = *w.app;
        poll(a, [&] {
            if (!w.started()) return false;
            view_w = a.state.view_rect.width();
            view_h = a.state.view_rect.height();
            action(32815)->trigger();
            poll(a, [&] {
                auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
                if (!d || !d->isVisible()) return false;
                dialog = true;
                if (auto* printers = d->findChild<QComboBox*>("printers"))
                    for (int k = 0; k < printers->count(); ++k)
                        if (printers->itemText(k).contains("PDF")) printers->setCurrentIndex(k);
                if (auto* name = d->findChild<QLineEdit*>("filename")) name->setText(QString::fromStdString(pdf));
                if (auto* copies = d->findChild<QSpinBox*>("copies")) copies->setValue(3);
                d->printer()->setResolution(600);  // the printer the user has
                d->accept();
                poll(a, [&] {
                    if (!std::filesystem::exists(pdf) || a.platform.modal_depth() > 0) return false;
                    app_request_exit(a);
                    return true;
                });
                return true;
            });
            return true;
        });
        EXPECT_EQ(app_winmain(a), 0);
    }
    ASSERT_TRUE(dialog);
    std::string info, images;
    ASSERT_EQ(run_program(s.dir.path, {"/usr/bin/pdfinfo", pdf}, &info), 0);
    EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
    ASSERT_EQ(run_program(s.dir.path, {"/usr/bin/pdfimages", "-list", pdf}, &images), 0);
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    std::istringstream lines(images);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    std::vector<int> pages;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        int page = 0, num = 0, width = 0, height = 0, comp = 0, bpc = 0, object = 0, generation = 0, xppi = 0, yppi = 0;
        std::string type, colour, enc, interp;
        f >> page >> num >> type >> width >> height >> colour >> comp >> bpc >> enc >> interp >> object >> generation >>
            xppi >> yppi;
        pages.push_back(page);
        EXPECT_EQ(type, "image") << line;
        EXPECT_EQ(width, view_w) << line;
        EXPECT_EQ(height, view_h) << line;
        EXPECT_EQ(xppi, 96) << line;
        EXPECT_EQ(yppi, 96) << line;
    }
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 3})) << images;
    for (const auto& e : std::filesystem::directory_iterator(s.dir.path))
        EXPECT_EQ(e.path().filename().string().find(".view.pdf."), std::string::npos) << "a temporary left behind";
}
