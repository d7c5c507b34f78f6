// The dialogs on the real toolkit (offscreen): the menu item of the zoom rate opens dialog 162
// in the running program and what is typed there is stored; the widgets of the generic host turn
// into the dialog's events; the work's open dialog lists the models of any case under its filters
// and carries the merge load's OK label; a message box shows its caption inside and holds posted
// messages back; and a gallery of every dialog in both languages is written to the build folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "app/shell/app.h"
#include "app/dialogs/colour_dialogs.h"
#include "app/dialogs/offset_dialogs.h"
#include "app/dialogs/pitch_dialogs.h"
#include "app/dialogs/work_option_dialogs.h"
#include "app/shell/core_subsystems.h"
#include "app/dialogs/file_dialogs.h"
#include "app/dialogs/edit_dialogs.h"
#include "app/dialogs/settings_dialogs.h"
#include "app/dialogs/work_dialogs.h"
#include "core/lang.h"
#include "platform/qt/qt_platform.h"
#include "resources/resources.h"
#include "test_util.h"

namespace {

int g_argc = 1;
char g_name[] = "app_dialogs_qt_tests";
char* g_argv[] = {g_name, nullptr};

// Calls `step` every 10 ms until it returns true (it runs inside whatever modal loop is open).
// After 10 s the test fails and the open dialog is closed, so that nothing hangs.
void poll(const std::function<bool()>& step)
{
    auto* timer = new QTimer(qApp);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, step, tries] {
        bool done = step();
        if (!done && ++*tries > 1000) {
            ADD_FAILURE() << "the dialog looked for did not open";
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
            done = true;
        }
        if (done) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

QWidget* modal_named(const QString& name)
{
    QWidget* w = QApplication::activeModalWidget();
    return w && w->objectName() == name && w->isVisible() ? w : nullptr;
}

QAction* find_action(const QList<QAction*>& actions, uint32_t id)
{
    for (QAction* a : actions) {
        if (a->menu())
            if (QAction* inner = find_action(a->menu()->actions(), id)) return inner;
        if (!a->isSeparator() && !a->menu() && a->data().toUInt() == id) return a;
    }
    return nullptr;
}

QMainWindow* main_window()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMainWindow*>(w); m && m->isVisible()) return m;
    return nullptr;
}

// The widget as grabbed, under a title bar with its window title (the offscreen platform draws
// no frames).
QImage with_title(QWidget& w)
{
    const QPixmap body = w.grab();
    const QFontMetrics fm(w.font());
    const int bar = fm.height() + 8;
    QImage out(body.width(), body.height() + bar, QImage::Format_RGB32);
    out.fill(QColor(70, 90, 130));
    QPainter p(&out);
    p.setFont(w.font());
    p.setPen(Qt::white);
    p.drawText(QRect(6, 0, out.width() - 12, bar), Qt::AlignVCenter | Qt::AlignLeft, w.windowTitle());
    p.drawPixmap(0, bar, body);
    return out;
}

struct Shell {
    explicit Shell(bool english = false, bool samples = false) : platform(g_argc, g_argv)
    {
        ui_set_english(english);
        if (samples)
            for (const auto& e : std::filesystem::directory_iterator(VELMOR_SAMPLES))
                if (e.is_regular_file()) std::filesystem::copy_file(e.path(), dir.file(e.path().filename().string()));
        start.current_dir = dir.dir();
        start.program_dir = dir.dir();
        app = std::make_unique<App>(platform, core, start);
        app->settings.output.log_dir = dir.dir();
        // The colours a program without a settings file applies.
        for (const ColourKey& k : kColourKeys) app->settings.colours.colours[size_t(k.slot)] = colour_rgb(k.r, k.g, k.b);
    }
    ~Shell() { ui_set_english(false); }
    TempDir dir;
    QtPlatform platform;
    CoreSubsystems core;
    AppStart start;
    std::unique_ptr<App> app;
};

}  // namespace

// The running program: menu item 32812 opens dialog 162 with EXPAND RATE as "%4.2f"; 7.5 typed
// over it and OK store 7.5.
TEST(DialogsOnScreen, TheZoomRateMenuItemOpensDialog162AndOkStoresWhatWasTyped)
{
    Shell s;
    write_file(s.dir.file("velmor.ini"), "[Define]\nEXPAND RATE=5.0\n");
    QString shown, caption;
    double stored = 0;
    bool opened = false;
    QTimer::singleShot(0, [&] {
        QMainWindow* w = main_window();
        QAction* item = w ? find_action(w->menuBar()->actions(), 32812) : nullptr;
        if (!item) {
            ADD_FAILURE() << "no menu item 32812";
            app_request_exit(*s.app);
            return;
        }
        item->trigger();
    });
    poll([&] {
        QWidget* d = modal_named("dialog162");
        if (!d) return false;
        opened = true;
        caption = d->windowTitle();
        auto* field = d->findChild<QLineEdit*>("164");
        auto* ok = d->findChild<QPushButton*>("1");
        if (!field || !ok) {
            ADD_FAILURE() << "field 164 or button 1 missing";
            return true;
        }
        shown = field->text();
        EXPECT_EQ(d->focusWidget(), field) << "the first field takes the focus";
        QTest::keyClicks(field, "7.5");  // the text is selected: typing replaces it
        QTest::mouseClick(ok, Qt::LeftButton);
        QTimer::singleShot(0, [&] {
            stored = s.app->settings.define.expand_rate;
            app_request_exit(*s.app);
        });
        return true;
    });
    QTimer::singleShot(20000, [&] { app_request_exit(*s.app); });
    EXPECT_EQ(app_winmain(*s.app), 0);
    EXPECT_TRUE(opened);
    EXPECT_EQ(shown, "5.00");
    EXPECT_EQ(caption, QString::fromUtf8("拡大縮小率の設定"));
    EXPECT_DOUBLE_EQ(stored, 7.5);
}

// The generic host: a swatch click chooses its pen's radio button, typed text reaches the
// field, the check boxes show the working copy, OK and Escape end the dialogs.
TEST(DialogsOnScreen, TheWidgetsOfTheHostTurnIntoTheDialogsEvents)
{
    Shell s(true);
    bool checked_after_swatch = false, paint_after_swatch = true;
    poll([&] {
        QWidget* d = modal_named("dialog272");
        if (!d) return false;
        auto* swatch = d->findChild<QWidget*>("1041");
        auto* pen5 = d->findChild<QRadioButton*>("1044");
        auto* paint = d->findChild<QRadioButton*>("1025");
        auto* width = d->findChild<QLineEdit*>("1341");
        EXPECT_EQ(d->findChild<QLabel*>("1340")->text(), "Width : ");
        EXPECT_TRUE(paint->isChecked()) << "the paint mark is chosen at first";
        QTest::mouseClick(swatch, Qt::LeftButton, {}, QPoint(3, 3));
        checked_after_swatch = pen5->isChecked();
        paint_after_swatch = paint->isChecked();
        width->selectAll();
        QTest::keyClicks(width, "4.5");
        QTest::mouseClick(d->findChild<QPushButton*>("1"), Qt::LeftButton);
        return true;
    });
    EXPECT_EQ(dlg_emphasis_pen(*s.app), 1);
    EXPECT_TRUE(checked_after_swatch);
    EXPECT_FALSE(paint_after_swatch) << "one radio button of the group at a time";
    EXPECT_EQ(s.app->dialogs.values.emphasis_pen, 5);
    EXPECT_DOUBLE_EQ(s.app->dialogs.values.emphasis_width, 4.5);

    // 236: a click on level 9's box, then Escape: nothing stored.
    bool box_checked = false;
    poll([&] {
        QWidget* d = modal_named("dialog236");
        if (!d) return false;
        auto* box = d->findChild<QCheckBox*>("1177");
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));  // on its indicator
        box_checked = box->isChecked();
        QTest::keyClick(d, Qt::Key_Escape);
        return true;
    });
    EXPECT_EQ(dlg_block_skip(*s.app), 0);
    EXPECT_TRUE(box_checked);
    EXPECT_EQ(s.app->controller.blockSkip, 0);
    EXPECT_EQ(s.app->controller.blockSkipLevel[9], 0);

    // 219: the pen button ends the dialog at once.
    poll([&] {
        QWidget* d = modal_named("dialog219");
        if (!d) return false;
        QTest::mouseClick(d->findChild<QPushButton*>("1045"), Qt::LeftButton);
        return true;
    });
    EXPECT_EQ(dlg_strip_pen(*s.app), 1);
    EXPECT_EQ(s.app->dialogs.values.strip_pen, 6);
}

// A template of our own with the two buttons of a scroll control: each is its own event.
TEST(DialogsOnScreen, ScrollButtonsGiveLineUpAndLineDown)
{
    static constexpr DialogControl kControls[] = {
        {40, ControlKind::Scroll, "", nullptr, 10, 4, 10, 30},
        {kIdOk, ControlKind::Button, "OK", nullptr, 30, 10, 40, 14, CtlDefault},
    };
    static constexpr DialogTemplate kTemplate{902, "試験", "Trial", 80, 40, kControls};
    struct Count : DialogLogic {
        std::vector<DialogEventKind> events;
        void init(DialogView&) override {}
        int on_event(DialogView&, const DialogEvent& e) override
        {
            events.push_back(e.kind);
            return e.kind == DialogEventKind::Ok ? 1 : e.kind == DialogEventKind::Cancel ? 0 : kDialogGoOn;
        }
    } logic;
    Shell s;
    poll([&] {
        QWidget* d = modal_named("dialog902");
        if (!d) return false;
        QTest::mouseClick(d->findChild<QToolButton*>("40.up"), Qt::LeftButton);
        QTest::mouseClick(d->findChild<QToolButton*>("40.down"), Qt::LeftButton);
        QTest::mouseClick(d->findChild<QToolButton*>("40.down"), Qt::LeftButton);
        QTest::keyClick(d, Qt::Key_Return);  // the default button
        return true;
    });
    DialogView view(kTemplate, false);
    EXPECT_EQ(s.platform.dialog_run(view, logic), 1);
    EXPECT_EQ(logic.events, (std::vector<DialogEventKind>{DialogEventKind::LineUp, DialogEventKind::LineDown,
                                                          DialogEventKind::LineDown, DialogEventKind::Ok}));
}

// The work's open dialog during a merge load: a.DMF, b.dmf, c.STL and the compressed e.DMFZ
// under the third filter, the work files of either case under the first, and "&Merge" on the
// OK button.
TEST(DialogsOnScreen, TheWorkOpenDialogListsModelsOfAnyCaseAndNamesTheMerge)
{
    Shell s(true);
    for (const char* name : {"a.DMF", "b.dmf", "c.STL", "d.txt", "e.DMFZ"}) write_file(s.dir.file(name), "x");
    s.app->dialogs.files.merge_mode = 1;
    std::set<std::string> under_third, under_first;
    QString ok_text, filter_text;
    auto listed = [](QFileDialog* d) {
        std::set<std::string> names;
        auto* view = d->findChild<QListView*>("listView");
        if (!view || !view->model()) return names;
        const QModelIndex root = view->rootIndex();
        for (int r = 0; r < view->model()->rowCount(root); ++r)
            names.insert(view->model()->index(r, 0, root).data().toString().toStdString());
        return names;
    };
    poll([&] {
        auto* d = qobject_cast<QFileDialog*>(modal_named("fileDialog"));
        if (!d) return false;
        filter_text = d->selectedNameFilter();
        auto* box = d->findChild<QDialogButtonBox*>("buttonBox");
        QPushButton* open = box ? box->button(QDialogButtonBox::Open) : nullptr;
        auto* name = d->findChild<QLineEdit*>("fileNameEdit");
        if (!open || !name) {
            ADD_FAILURE() << "no Open button or file-name box";
            d->reject();
            return true;
        }
        ok_text = open->text();
        EXPECT_TRUE(QTest::qWaitFor([&] { return listed(d).size() >= 4; }, 5000));
        under_third = listed(d);
        d->selectNameFilter(d->nameFilters().front());
        EXPECT_TRUE(QTest::qWaitFor([&] { return listed(d).size() == 3; }, 5000));
        under_first = listed(d);
        QTest::keyClicks(name, "b.dmf");
        open->click();
        if (d->isVisible()) {
            ADD_FAILURE() << "the dialog did not take b.dmf";
            d->reject();
        }
        return true;
    });
    std::string folder = s.dir.dir(), path;
    EXPECT_EQ(dlg_open_file(*s.app, kFileWork, folder, path), 1);
    EXPECT_EQ(filter_text.left(25), "MODEL(*.DMF;*.DMFZ;*.STL)");
    EXPECT_EQ(ok_text, "&Merge");
    EXPECT_EQ(under_third, (std::set<std::string>{"a.DMF", "b.dmf", "c.STL", "e.DMFZ"}));
    EXPECT_EQ(under_first, (std::set<std::string>{"a.DMF", "b.dmf", "e.DMFZ"}));
    EXPECT_EQ(path, s.dir.file("b.dmf"));
    EXPECT_EQ(folder, s.dir.dir());
    EXPECT_EQ(s.app->dialogs.files.open_filter[kFileWork], 1) << "the filter in use when the file was chosen";
}

// The opens of files and folders that inotify reports under one folder: the folder itself and
// the entries opened in it.
struct OpenWatch {
    int fd = -1;
    explicit OpenWatch(const std::string& folder) : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd >= 0) inotify_add_watch(fd, folder.c_str(), IN_OPEN);
    }
    ~OpenWatch()
    {
        if (fd >= 0) ::close(fd);
    }
    // "." for the folder, else the names of the entries opened, since the last call.
    std::vector<std::string> opened()
    {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(at);
                names.push_back(e->len > 0 ? std::string(e->name) : std::string("."));
                at += sizeof(inotify_event) + e->len;
            }
        return names;
    }
};

// Every file dialog opens in its own folder from the start: the folder remembered by the toolkit
// (its settings and the last dialog of the process, here a folder that stands for /proc) is never
// listed, and no file of the listing is opened (a read of /proc/kmsg or a fifo never returns).
TEST(DialogsOnScreen, FileDialogsListOnlyTheirFolderAndOpenNoFileOfIt)
{
    // The toolkit's shared settings, in a folder of the test's, remember a folder that stands
    // for /proc.
    TempDir settings, remembered;
    const char* had = std::getenv("XDG_CONFIG_HOME");
    const std::string config_before = had ? had : "";
    ::setenv("XDG_CONFIG_HOME", settings.path.c_str(), 1);
    const std::string shared =
        "[FileDialog]\nhistory=file://" + remembered.path + "\nlastVisited=file://" + remembered.path + "\n";
    write_file(settings.file("QtProject.conf"), shared);
    Shell s(true);
    write_file(remembered.file("kmsg"), "the kernel's messages");
    const std::string folder = s.dir.dir();
    for (const char* name : {"job.NC", "part.dmf", "old.png", "notes", "kmsg"}) write_file(s.dir.file(name), "x");
    ASSERT_EQ(::mkfifo(s.dir.file("pipe").c_str(), 0600), 0);
    // The last dialog of the process was in the remembered folder.
    poll([&] {
        auto* d = qobject_cast<QFileDialog*>(modal_named("fileDialog"));
        if (d) d->reject();
        return d != nullptr;
    });
    {
        std::string there = remembered.dir(), path = "*";
        EXPECT_EQ(dlg_open_nc_file(*s.app, there, path), 0);
    }
    struct Row {
        const char* name;
        const char* listed;  // a file the dialog's filter shows: the listing is there
        std::function<int(App&, std::string&)> open;
    };
    const Row rows[] = {
        {"NC program", "job.NC", [](App& a, std::string& f) { std::string p = "*"; return dlg_open_nc_file(a, f, p); }},
        {"work", "part.dmf", [](App& a, std::string& f) { std::string p; return dlg_open_file(a, kFileWork, f, p); }},
        {"picture", "old.png",
         [](App& a, std::string& f) { std::string p = "view"; return dlg_save_file(a, kSaveDialogPicture, f, p); }},
    };
    for (const Row& row : rows) {
        OpenWatch in_remembered(remembered.path), in_folder(s.dir.path);
        ASSERT_GE(in_remembered.fd, 0);
        QStringList shown;
        poll([&] {
            auto* d = qobject_cast<QFileDialog*>(modal_named("fileDialog"));
            if (!d) return false;
            auto* view = d->findChild<QListView*>("listView");
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    shown.clear();
                    const QModelIndex root = view ? view->rootIndex() : QModelIndex();
                    for (int r = 0; view && view->model() && r < view->model()->rowCount(root); ++r)
                        shown << view->model()->index(r, 0, root).data().toString();
                    return shown.contains(row.listed);
                },
                5000))
                << row.name << ": " << shown.join(' ').toStdString();
            d->reject();
            return true;
        });
        std::string there = folder;
        EXPECT_EQ(row.open(*s.app, there), 0) << row.name;
        EXPECT_FALSE(shown.contains("pipe")) << row.name << ": a fifo is listed";
        EXPECT_EQ(in_remembered.opened(), std::vector<std::string>{}) << row.name << ": the remembered folder was read";
        std::vector<std::string> files;
        for (const std::string& name : in_folder.opened())
            if (name != ".") files.push_back(name);
        EXPECT_EQ(files, std::vector<std::string>{}) << row.name << ": files of the listing were opened";
    }
    EXPECT_EQ(read_file(settings.file("QtProject.conf")), shared) << "the shared settings are other programs' too";
    if (had) ::setenv("XDG_CONFIG_HOME", config_before.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
}

// A message box shows its caption above the text (a title may be cut), and while it is open a
// posted command waits.
TEST(DialogsOnScreen, AMessageBoxShowsItsCaptionAndHoldsPostedMessagesBack)
{
    Shell s;
    struct Proc : WindowProc {
        explicit Proc(Platform& p) : platform(p) {}
        Platform& platform;
        std::vector<uint32_t> commands;
        int64_t window_proc(const Msg& m) override
        {
            if (m.kind == MsgKind::Command) commands.push_back(m.id);
            return platform.default_proc(m);
        }
    } proc(s.platform);
    WindowPlacement at;
    at.use_rect = true;
    at.width = 400;
    at.height = 300;
    ASSERT_EQ(s.platform.window_create(proc, at), 1);
    const std::string caption = "/home/user/very/long/folder/names/that/a/title/bar/would/cut/part.dmf";
    QString text, informative;
    size_t delivered_inside = 99;
    poll([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return false;
        text = box->text();
        informative = box->informativeText();
        s.platform.post_command(77);
        QTest::qWait(50);
        delivered_inside = proc.commands.size();
        box->button(QMessageBox::Ok)->click();
        return true;
    });
    EXPECT_EQ(s.platform.message_box("The Work data does not exist.", caption, BoxButtons::Ok, BoxIcon::None), BoxOk);
    EXPECT_EQ(text.toStdString(), caption);
    EXPECT_EQ(informative, "The Work data does not exist.");
    EXPECT_EQ(delivered_inside, 0u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !proc.commands.empty(); }, 2000));
    EXPECT_EQ(proc.commands, std::vector<uint32_t>{77});
    s.platform.window_destroy();
}

// Command 32779 opens dialog 218; a click on the work's swatch opens the toolkit's colour chooser
// on the work colour; the colour chosen there shows at once and OK applies it.
TEST(DialogsOnScreen, TheColourDialogChoosesInTheToolkitsChooser)
{
    Shell s;
    const ColourRef work = s.app->settings.colours.colours[0];
    QColor initial;
    int step = 0;
    poll([&] {
        if (step == 0) {
            QWidget* d = modal_named("dialog218");
            if (!d) return false;
            auto* swatch = d->findChild<QWidget*>("1027");
            if (!swatch) {
                ADD_FAILURE() << "no swatch 1027";
                return true;
            }
            step = 1;
            QTimer::singleShot(0, [swatch] { QTest::mouseClick(swatch, Qt::LeftButton); });
            return false;
        }
        if (step == 1) {
            auto* chooser = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            if (!chooser || chooser->objectName() != "colourDialog") return false;
            initial = chooser->currentColor();
            chooser->setCurrentColor(QColor(0x12, 0x34, 0x56));
            chooser->accept();
            step = 2;
            return false;
        }
        QWidget* d = modal_named("dialog218");
        if (!d) return false;
        auto* ok = d->findChild<QPushButton*>("1");
        if (ok) ok->click();
        return true;
    });
    app_on_command(*s.app, msg_command(32779));
    EXPECT_EQ(initial, QColor(colour_red(work), colour_green(work), colour_blue(work)));
    EXPECT_EQ(s.app->settings.colours.colours[0], colour_rgb(0x12, 0x34, 0x56));
}

// In a copy of the samples, command 32841 posted to the window opens dialog 234 on the toolkit;
// D03 typed over, another tab and OK rewrite the copy's D03 line.
TEST(DialogsOnScreen, TheDCodeDialogRewritesTheControllerFile)
{
    Shell s(false, true);
    const std::string ctl = s.dir.file("velmor.ctl");
    const std::string before = read_file(ctl);
    ASSERT_NE(before.find("MEMORY D03= 2.000000,0.000000\n"), std::string::npos);
    QTimer::singleShot(0, [&] { s.app->platform.post_command(32841); });
    bool opened = false;
    poll([&] {
        QWidget* d = modal_named("dialog234");
        if (!d) return false;
        opened = true;
        auto* field = d->findChild<QLineEdit*>("1093");
        auto* tabs = d->findChild<QTabBar*>("1070");
        if (!field || !tabs) {
            ADD_FAILURE() << "field 1093 or tabs 1070 missing";
            return true;
        }
        EXPECT_EQ(tabs->count(), 50);
        EXPECT_EQ(field->text(), "    2.000");
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, "6.0");
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        EXPECT_EQ(tabs->currentIndex(), 1);
        EXPECT_EQ(d->findChild<QLabel*>("1073")->text(), "D23");
        QTest::mouseClick(d->findChild<QPushButton*>("1"), Qt::LeftButton);
        QTimer::singleShot(0, [&] { app_request_exit(*s.app); });
        return true;
    });
    QTimer::singleShot(20000, [&] { app_request_exit(*s.app); });
    EXPECT_EQ(app_winmain(*s.app), 0);
    EXPECT_TRUE(opened);
    EXPECT_FLOAT_EQ(s.app->offsets.toolOffsets.dGeometry[3], 6.0f);
    const std::string after = read_file(ctl);
    EXPECT_NE(after.find("MEMORY D03= 6.000000,0.000000\n"), std::string::npos) << after;
    EXPECT_EQ(read_file(ctl + ".bak"), before);
}

// Every dialog of the layer in both languages, as the user sees it, written to the build folder.
TEST(DialogsOnScreen, GalleryOfEveryDialogInBothLanguages)
{
    const std::string out = VELMOR_GALLERY_DIR;
    std::filesystem::create_directories(out);
    struct Entry {
        const char* name;
        QString object;
        std::function<int(App&)> open;
    };
    const std::vector<Entry> entries = {
        {"127", "dialog127", dlg_resize_rule},       {"162", "dialog162", dlg_expand_rate},
        {"137", "dialog137", dlg_tool_parameters},   {"207", "dialog207", dlg_initial_condition},
        {"236", "dialog236", dlg_block_skip},        {"220", "dialog220", dlg_cut_volume},
        {"273", "dialog273", dlg_merge_rule},        {"219", "dialog219", dlg_strip_pen},
        {"272", "dialog272", dlg_emphasis_pen},      {"148", "dialog148", dlg_work_corners},
        {"275", "dialog275", dlg_work_origin},
        {"218", "dialog218", dlg_colour_proc},
        {"217", "dialog217", dlg_discolour_proc},   {"234", "dialog234", [](App& a) { return dlg_dcode_proc(a, 0); }},
        {"263", "dialog263", dlg_work_coord_proc},
        {"139", "dialog139", dlg_pitch_proc},        {"227", "dialog227", dlg_optimize_nc_proc},
        {"271", "dialog271", dlg_diff_paint_proc},   {"274", "dialog274", dlg_thin_proc},
        {"155", "dialog155", [](App& a) {
             std::array<double, 3> point{1, 2, 3};
             return dlg_control_point_proc(a, point);
         }},
        {"275", "dialog275", dlg_work_origin},       {"201", "dialog201", dlg_offset},
        {"216", "dialog216", dlg_xyz_cut},           {"223", "dialog223", dlg_rotate_mirror},
        {"224", "dialog224", dlg_move},
        {"235", "dialog235", [](App& a) { return dlg_swing(a, 2); }},
        {"159", "dialog159", [](App& a) { return dlg_reverse(a, 1); }},
        // The version box ends with the button that closed it: Escape is Cancel.
        {"103", "dialog103", [](App& a) { return app_about_box(a) == kIdCancel ? 0 : 1; }},
        {"open_work", "fileDialog",
         [](App& a) {
             std::string folder = a.start.current_dir, path;
             return dlg_open_file(a, kFileWork, folder, path);
         }},
        {"save_work", "fileDialog",
         [](App& a) {
             std::string folder = a.start.current_dir, path = "part.dmf";
             return dlg_save_file(a, kSaveDialogWork, folder, path);
         }},
        {"open_nc", "fileDialog",
         [](App& a) {
             std::string folder = a.start.current_dir, path = "*.NC";
             return dlg_open_nc_file(a, folder, path);
         }},
    };
    ASSERT_EQ(res_dialogs().size(), 28u) << "a new template belongs in the gallery (the modeless 225 is pictured by its own test)";
    for (bool english : {false, true}) {
        for (const Entry& e : entries) {
            Shell s(english);
            for (const char* name : {"a.DMF", "b.dmf", "c.STL", "job.nc"}) write_file(s.dir.file(name), "x");
            s.app->work_state.removed_volume = -1234567.25;
            const std::string png = out + "/" + e.name + (english ? "_en" : "_ja") + ".png";
            std::filesystem::remove(png);
            QSize size;
            poll([&] {
                QWidget* d = modal_named(e.object);
                if (!d) return false;
                QTest::qWait(e.object == "fileDialog" ? 300 : 20);  // the folder's listing
                size = d->size();
                EXPECT_TRUE(with_title(*d).save(QString::fromStdString(png), "PNG")) << png;
                if (auto* f = qobject_cast<QFileDialog*>(d)) f->reject();
                else QTest::keyClick(d, Qt::Key_Escape);
                return true;
            });
            EXPECT_EQ(e.open(*s.app), 0) << e.name;
            EXPECT_TRUE(size.isValid()) << e.name;
            EXPECT_GT(std::filesystem::exists(png) ? std::filesystem::file_size(png) : 0u, 1000u) << png;
        }
    }
}
