// The work from the window on the real toolkit (offscreen), in a copy of the samples: started
// without arguments, the program takes its NC program from the NC dialog, says that a work is to
// be loaded, defines the block of dialog 148, cuts it with F5 and saves it through the save
// dialog; the saved work is the one the unattended program cuts from the command line. A work
// file turned over through the menu's dialogs is the one the command line's turn-over loads.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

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
#include "work/work_files.h"

// Drives the real event loop from inside: each test queues a poll before app_winmain, and each
// poll looks at the program's state, returns false to be asked again or true when done, and queues
// the poll for the next step. The last step requests the exit, so app_winmain returns and the
// checks run on what the callbacks left in the test's locals and in the folder. The window's
// result is then compared with that of a second, unattended process started in the same folder, as
// text from the inspection program.
extern char** environ;

namespace {

// Qt keeps a reference to the argument count and uses the argument array for as long as the
// application object lives, so both have static storage and the array ends with a null pointer.
int g_argc = 1;
char g_name[] = "app_work_qt_tests";
char* g_argv[] = {g_name, nullptr};

// Null means "not yet" to the polls: no modal widget, another type, still hidden or another object
// name. Without a name the type alone decides, as for message boxes.
template <class T>
T* modal(const char* name = nullptr)
{
    auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!w || !w->isVisible()) return nullptr;
    if (name && w->objectName() != QLatin1String(name)) return nullptr;
    return w;
}

// Types `name` into the file dialog's name box and presses Enter, as a user does.
void answer_file_dialog(QFileDialog* d, const char* name)
{
    // The object name Qt gives the box in its own file dialog, so this works on Qt's widget dialog
    // and not on a native one.
    auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
    if (!edit) {
        ADD_FAILURE() << "no file-name box";
        // Rejecting ends the dialog's modal loop, which would otherwise keep waiting for an
        // answer.
        d->reject();
        return;
    }
    edit->setFocus();
    QTest::keyClicks(edit, name);
    QTest::keyClick(edit, Qt::Key_Return);
    // An accepted name closes the dialog within the key click, so a dialog still visible has
    // refused it.
    if (d->isVisible()) {
        ADD_FAILURE() << "the dialog did not take " << name;
        d->reject();
    }
}

}  // namespace

TEST(WorkWindowOnScreen, ProgramFromTheDialogBlockFromDialog148F5AndTheSaveDialog)
{
    TempDir dir;
    // A copy, because the program and the later batch run write their files into this folder.
    for (const auto& e : std::filesystem::directory_iterator(VELMOR_SAMPLES))
        std::filesystem::copy_file(e.path(), dir.file(e.path().filename().string()));
    // The language is shared by the whole process. Starting from false, the English texts checked
    // below must come from this start of the program.
    ui_set_english(false);
    QtPlatform platform(g_argc, g_argv);
    CoreSubsystems core;
    AppStart start;
    start.current_dir = dir.dir();
    start.program_dir = dir.dir();
    auto app = std::make_unique<App>(platform, core, start);
    App& a = *app;

    QString told, offered;
    bool nc_dialog = false, save_dialog = false, keyed = false;
    // The steps are written last to first, as each one names its successor. Their polls run after
    // the queuing callback has returned, so they may capture the test's own locals by reference
    // but never a callback's local such as a dialog pointer.
    auto finish = [&] {
        poll(a, [&] {
            // Both conditions are needed: the file can exist while a dialog is still open, and the
            // dialog can close before the file is there.
            if (a.platform.modal_depth() > 0 || !std::filesystem::exists(dir.file("out.dmf"))) return false;
            app_request_exit(a);
            return true;
        });
    };
    auto save = [&] {
        // The poll that answers the dialog is queued after the trigger, so this relies on the
        // trigger returning before the dialog's modal loop starts.
        action(32786)->trigger();
        poll(a, [&] {
            QFileDialog* d = modal<QFileDialog>("fileDialog");
            if (!d) return false;
            save_dialog = true;
            answer_file_dialog(d, "out.dmf");
            finish();
            return true;
        });
    };
    auto cut = [&] {
        // F5 on the view, where the keys of the program go.
        QTest::keyClick(main_window()->centralWidget(), Qt::Key_F5);
        keyed = true;
        poll(a, [&] {
            // Shape is 0 without a work, 1 for a defined block and 2 once it is cut. Idle alone
            // also holds before the run has begun, and shape 2 alone may be seen during it.
            if (a.state.gate.phase != RunPhase::Idle || a.work.shape != 2) return false;
            save();
            return true;
        });
    };
    auto define = [&] {
        action(32787)->trigger();
        poll(a, [&] {
            QDialog* d = modal<QDialog>("dialog148");
            if (!d) return false;
            // Fields 142 to 144 are the low corner and 145 to 147 the high one. From (0,0,0) to
            // (100,80,30) this is the block that -D(100,80,30,0,0,0) gives the batch run, size
            // first and origin last.
            const std::pair<const char*, const char*> fields[] = {{"142", "0"},   {"143", "0"},  {"144", "0"},
                                                                  {"145", "100"}, {"146", "80"}, {"147", "30"}};
            for (const auto& [id, text] : fields) {
                auto* f = d->findChild<QLineEdit*>(id);
                if (!f) {
                    ADD_FAILURE() << "no field " << id;
                    d->reject();
                    return true;
                }
                // The field already shows a value; selecting it makes the typing replace it
                // instead of adding to it.
                f->selectAll();
                QTest::keyClicks(f, text);
            }
            // Controls carry their dialog id as object name; 1 is the button that accepts.
            QTest::mouseClick(d->findChild<QPushButton*>("1"), Qt::LeftButton);
            poll(a, [&] {
                if (a.platform.modal_depth() > 0 || a.work.shape == 0) return false;
                cut();
                return true;
            });
            return true;
        });
    };
    poll(a, [&] {
        QAction* select = action(32771);
        // The menu action must exist and be enabled, and the start-up timer must be over, before a
        // command is sent.
        if (!select || !select->isEnabled() || a.state.startup_timer) return false;
        select->trigger();
        poll(a, [&] {
            QFileDialog* d = modal<QFileDialog>("fileDialog");
            if (!d) return false;
            nc_dialog = true;
            answer_file_dialog(d, "pocket.nc");
            poll(a, [&] {
                QMessageBox* box = modal<QMessageBox>();
                if (!box) return false;
                // The fitting is offered first: declined, the user is told to load a work.
                if (QAbstractButton* no = box->button(QMessageBox::No)) {
                    offered = box->informativeText();
                    no->click();
                    // Returning false keeps this same poll alive to meet the second box, which has
                    // no No button and so falls through to the OK branch.
                    return false;
                }
                told = box->informativeText();
                QAbstractButton* ok = box->button(QMessageBox::Ok);
                if (!ok) {
                    ADD_FAILURE() << "a box without OK: " << told.toStdString();
                    box->reject();
                    return true;
                }
                ok->click();
                // Dialog 148 is asked for only after the box has left its modal loop.
                poll(a, [&] {
                    if (a.platform.modal_depth() > 0) return false;
                    define();
                    return true;
                });
                return true;
            });
            return true;
        });
        return true;
    });
    // The polls queued above run in here; nothing below is reached before the exit is requested.
    EXPECT_EQ(app_winmain(a), 0);
    EXPECT_TRUE(nc_dialog);
    // The samples hold velmor.mes, so the program speaks English.
    EXPECT_EQ(offered, QStringLiteral("Is the most suitable work set?"));
    EXPECT_EQ(told, QStringLiteral("Please Load Work.")) << "no work to run the program on yet";
    EXPECT_EQ(a.nc.nc_path, dir.file("pocket.nc"));
    EXPECT_TRUE(keyed);
    EXPECT_TRUE(save_dialog);
    ASSERT_TRUE(std::filesystem::exists(dir.file("out.dmf")));

    ASSERT_EQ(run_program(dir.path, {VELMOR_EXE, "-D(100,80,30,0,0,0)", "-X6", "-O", "batch.dmf", "pocket.nc"}), 0);
    std::string window, batch;
    ASSERT_EQ(run_program(dir.path, {VELMOR_INSPECT, "work", "--dmf", "out.dmf"}, &window), 0);
    ASSERT_EQ(run_program(dir.path, {VELMOR_INSPECT, "work", "--dmf", "batch.dmf"}, &batch), 0);
    // Guards the comparison below, which two equally empty outputs would also pass.
    EXPECT_NE(window.find("volume: "), std::string::npos) << window;
    EXPECT_EQ(window, batch) << "the window cut and saved what the unattended program cuts";
}

// 32785 from the menu: the work dialog, then dialog 159 turning the chosen file over in Y and
// keeping its paint; the work then held is the one the unattended program's -DPY100 loads.
TEST(WorkWindowOnScreen, TurnedOverFromTheMenuIsTheCommandLinesTurnOver)
{
    TempDir dir;
    for (const auto& e : std::filesystem::directory_iterator(VELMOR_SAMPLES))
        std::filesystem::copy_file(e.path(), dir.file(e.path().filename().string()));
    {
        // part.dmf: 8 x 5 at pitch 1, heights rising along Y, painted on one row.
        WorkGrid g;
        WorkState ws;
        NullDisplayHost display;
        DefineSettings define;
        std::array<double, 3> p{}, o{};
        ASSERT_EQ(work_define_block(g, ws, display, define, {0, 0, 0}, {7, 4, 6}, 1.0, UndoNcLink{p, o}), 1);
        for (uint32_t i = 0; i < g.cellCount; ++i) {
            // Eight points make a row, so i / 8 is the row along Y: i = 19 lies in row 2 and gets
            // height 4. Heights go from 2 in row 0 to 6 in row 4. The paint is on row 1, off the
            // middle, so mirroring in Y moves it to row 3.
            g.heights[i] = float(2 + i / 8);
            g.paint[i] = i / 8 == 1 ? 0x01 : 0x00;
        }
        // Marks the grid as a shaped work rather than a plain block, since its heights now differ.
        g.shape = 2;
        DmfState ds;
        DmfSettings dmf;
        dmf.dmf_save_level = 2;
        ASSERT_EQ(work_save_file(g, ds, dmf, kSaveDmf, dir.file("part.dmf"), 0), kWorkFileOk);
    }
    ui_set_english(false);
    QtPlatform platform(g_argc, g_argv);
    CoreSubsystems core;
    AppStart start;
    // A block of another size is held from the start, so a load that did nothing could not pass
    // for the turned part.
    start.args = {"-D(20,10,5,0,0,0)"};
    start.current_dir = dir.dir();
    start.program_dir = dir.dir();
    auto app = std::make_unique<App>(platform, core, start);
    App& a = *app;

    bool file_dialog = false, reverse_dialog = false;
    poll(a, [&] {
        QAction* load = action(32785);
        if (!load || !load->isEnabled() || a.state.startup_timer || a.work.shape == 0) return false;
        load->trigger();
        poll(a, [&] {
            QFileDialog* d = modal<QFileDialog>("fileDialog");
            if (!d) return false;
            file_dialog = true;
            answer_file_dialog(d, "part.dmf");
            poll(a, [&] {
                QDialog* d = modal<QDialog>("dialog159");
                if (!d) return false;
                reverse_dialog = true;
                auto* y = d->findChild<QRadioButton*>("162");
                auto* keep = d->findChild<QCheckBox*>("1330");
                auto* go = d->findChild<QPushButton*>("1");
                if (!y || !keep || !go) {
                    ADD_FAILURE() << "dialog 159 lacks its controls";
                    d->reject();
                    return true;
                }
                // On their indicators, where a click always lands.
                QTest::mouseClick(y, Qt::LeftButton, {}, QPoint(6, y->height() / 2));
                QTest::mouseClick(keep, Qt::LeftButton, {}, QPoint(6, keep->height() / 2));
                QTest::mouseClick(go, Qt::LeftButton);
                poll(a, [&] {
                    // The dialog can be closed before the load is through; the path shows that the
                    // held work now comes from part.dmf.
                    if (a.platform.modal_depth() > 0 || a.state.work_file_path != dir.file("part.dmf")) return false;
                    DmfState ds;
                    // Saved straight from the held grid with the program's own settings, so the
                    // save dialog plays no part in this test.
                    EXPECT_EQ(work_save_file(a.work, ds, a.settings.dmf, kSaveDmf, dir.file("window.dmf"), 0), kWorkFileOk);
                    app_request_exit(a);
                    return true;
                });
                return true;
            });
            return true;
        });
        return true;
    });
    EXPECT_EQ(app_winmain(a), 0);
    EXPECT_TRUE(file_dialog);
    EXPECT_TRUE(reverse_dialog);
    ASSERT_TRUE(std::filesystem::exists(dir.file("window.dmf")));

    // No NC program is given, so nothing is cut and the two files differ only if the turn-over
    // does.
    ASSERT_EQ(run_program(dir.path, {VELMOR_EXE, "-DPY100", "part.dmf", "-O", "batch.dmf"}), 0);
    std::string window, batch, plain;
    ASSERT_EQ(run_program(dir.path, {VELMOR_INSPECT, "work", "--dmf", "window.dmf"}, &window), 0);
    ASSERT_EQ(run_program(dir.path, {VELMOR_INSPECT, "work", "--dmf", "batch.dmf"}, &batch), 0);
    ASSERT_EQ(run_program(dir.path, {VELMOR_INSPECT, "work", "--dmf", "part.dmf"}, &plain), 0);
    EXPECT_EQ(window, batch) << "the menu's turn-over is the command line's";
    // Without this, the test would also pass if neither way turned the work.
    EXPECT_NE(window, plain) << "the work was turned over";
}
