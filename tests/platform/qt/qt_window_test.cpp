// The window on the real toolkit (offscreen): it opens with the menus of the resources, shows
// the window surface, delivers a timer tick and posted commands from the toolkit's loop, gives a
// picture of itself and closes with the quit code.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

#include <functional>
#include <set>

#include "platform/qt/qt_platform.h"
#include "resources/resources.h"
#include "tests/test_util.h"

namespace {

// Runs the platform layer against real Qt windows and checks what comes out of it as messages,
// menu states and pixels. In each test a QtPlatform is built first, then a Proc that keeps a
// reference to it, and window_create joins the two. Proc writes each message to a log before
// acting on it, so the tests can compare order and content as plain text. A test adds its own
// behaviour through the handle hook, which posts commands, edits the menu model or destroys the
// window. Where a message loop runs, it ends because Destroy posts quit code 7, and the tests look
// for that 7.
int g_argc = 1;
char g_name[] = "platform_qt_tests";
// Qt's application object refers to argc and argv for as long as it lives, so they are globals
// here and not locals of a test. The list ends in a null pointer, as main's does.
char* g_argv[] = {g_name, nullptr};

// The top byte is left 0: the window must show the pixel opaque all the same.
constexpr uint32_t kColour = 0x002050A0u;

// The window procedure shared by the tests: it logs, paints, offers the message to the hook, and
// leaves the rest to default_proc. Paint never reaches the hook, but Destroy does. A hook that
// returned true for Destroy would keep the quit code from being posted, and message_loop would not
// return 7.
struct Proc : WindowProc {
    explicit Proc(Platform& p) : platform(p) {}
    Platform& platform;
    std::vector<std::string> log;
    std::function<bool(const Msg&)> handle;

    int64_t window_proc(const Msg& m) override
    {
        // The log line is the kind's name plus what matters for that kind. A timer gives "Timer
        // 3", and Ctrl+C gives "KeyDown 67 'C' m8": id, character, then modifier bits. Character
        // and modifiers are left out when zero, so Escape is just "KeyDown 27".
        std::string line = msg_kind_name(m.kind);
        if (m.kind == MsgKind::Command || m.kind == MsgKind::Timer || m.kind == MsgKind::KeyDown ||
            m.kind == MsgKind::KeyUp)
            line += " " + std::to_string(m.id);
        if (m.kind == MsgKind::KeyDown && m.ch) line += " '" + std::string(1, static_cast<char>(m.ch)) + "'";
        if (m.kind == MsgKind::KeyDown && m.mods) line += " m" + std::to_string(m.mods);
        log.push_back(line);
        if (m.kind == MsgKind::Paint) {
            SurfaceView s = platform.window_surface();
            // The pixels are written by raw index below, so the rectangle is first cut to the
            // surface. Rows are stride pixels apart, which need not equal the width.
            Rect r = rect_intersect(m.rect, Rect{0, 0, s.width, s.height});
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) s.pixels[static_cast<size_t>(y * s.stride + x)] = kColour;
            return 0;
        }
        // True from the hook means the message is finished and answers 0; false lets it go on to
        // the Destroy case or to default_proc.
        if (handle && handle(m)) return 0;
        if (m.kind == MsgKind::Destroy) {
            platform.post_quit(7);
            return 0;
        }
        return platform.default_proc(m);
    }

    // Compares whole lines, so "Command 4242" has to be asked for with its id.
    bool saw(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
};

WindowPlacement placement()
{
    WindowPlacement at;
    at.use_rect = true;
    at.x = 10;
    at.y = 10;
    at.width = 640;
    at.height = 480;
    return at;
}

QMainWindow* main_window(QtPlatform& p) { return qobject_cast<QMainWindow*>(p.view_widget()->window()); }

}  // namespace

// The run is a chain in which each link starts the next: timer 3 posts 4242, which takes the
// pictures and posts 4243, which destroys the window, and Destroy posts the quit code. The last
// four log lines must show just this order.
TEST(QtWindow, OpensPaintsGrabsAndCloses)
{
    QtPlatform platform(g_argc, g_argv);
    ASSERT_EQ(menu_build(platform.menu(), res_main_menu(), false), 1);
    Proc proc(platform);
    MemorySurface shot;
    Rect client;
    TempDir dir;
    const std::string png = dir.file("qt_window.png");
    proc.handle = [&](const Msg& m) {
        if (m.kind == MsgKind::Timer && m.id == 3) {
            // The timer is stopped at its first tick, since further ticks could land among the
            // last four log lines compared below.
            platform.timer_kill(3);
            platform.post_command(4242);
            return true;
        }
        if (m.kind == MsgKind::Command && m.id == 4242) {
            // The client size and both pictures are taken here because the window no longer exists
            // once the loop has returned.
            client = platform.client_rect();
            EXPECT_EQ(platform.grab_window(shot), 1);
            EXPECT_EQ(platform.save_window_png(png), 1);
            platform.post_command(4243);
            return true;
        }
        if (m.kind == MsgKind::Command && m.id == 4243) {
            platform.window_destroy();
            return true;
        }
        return false;
    };
    ASSERT_EQ(platform.window_create(proc, placement()), 1);
    platform.timer_set(3, 10);
    EXPECT_EQ(platform.message_loop(), 7);
    EXPECT_FALSE(platform.window_exists());
    // Create, a Paint and the four lines of the chain make six. The check also comes before the
    // code steps back four from the end of the log.
    ASSERT_GE(proc.log.size(), 6u);
    EXPECT_EQ(proc.log[0], "Create");
    EXPECT_TRUE(proc.saw("Paint"));
    EXPECT_EQ(std::vector<std::string>(proc.log.end() - 4, proc.log.end()),
              (std::vector<std::string>{"Timer 3", "Command 4242", "Command 4243", "Destroy"}));

    // The picture: the menu bar above, the client area in the painted colour.
    ASSERT_FALSE(client.empty());
    ASSERT_EQ(shot.width, client.width());
    // The picture is as wide as the client area, so its extra height is the menu bar, and client
    // row 0 is picture row bar.
    int bar = shot.height - client.height();
    ASSERT_GT(bar, 5) << "a menu bar above the client area";
    int wrong = 0;
    // Only the low 24 bits are compared, because the painted colour has a top byte of 0 and the
    // picture may hold another value there. Wrong pixels are summed so that a failure gives one
    // message, not thousands.
    for (int y = bar; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if ((shot.pixels[static_cast<size_t>(y * shot.width + x)] & 0xFFFFFF) != (kColour & 0xFFFFFF)) ++wrong;
    EXPECT_EQ(wrong, 0) << "the client area shows the window surface";
    // A bar without any text could come out in one flat colour, so several different colours are
    // the sign that something was drawn on it.
    std::set<uint32_t> bar_colours;
    for (int y = 0; y < bar; ++y)
        for (int x = 0; x < shot.width; ++x) bar_colours.insert(shot.pixels[static_cast<size_t>(y * shot.width + x)] & 0xFFFFFF);
    EXPECT_GE(bar_colours.size(), 3u) << "menu texts drawn on the bar";
    EXPECT_EQ(bar_colours.count(kColour & 0xFFFFFF), 0u);
    std::string bytes = read_file(png);
    ASSERT_GT(bytes.size(), 8u);
    // A PNG file starts with one non-ASCII byte followed by these three letters.
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
}

// Checks both directions between the model and Qt's menu bar: entries and greyed states come from
// the model, and choosing an entry puts its command in the queue.
TEST(QtWindow, MenuBarFollowsTheModelAndPostsItsCommands)
{
    QtPlatform platform(g_argc, g_argv);
    ASSERT_EQ(menu_build(platform.menu(), res_main_menu(), true), 1);
    Proc proc(platform);
    ASSERT_EQ(platform.window_create(proc, placement()), 1);
    QMenuBar* bar = main_window(platform)->menuBar();
    ASSERT_EQ(bar->actions().size(), 8);
    EXPECT_EQ(bar->actions()[0]->text().toStdString(), "NC Data(&N)");
    QMenu* run = bar->actions()[2]->menu();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->actions()[19]->text().toStdString(), "Tool Radius Offsets D(&K)");
    EXPECT_FALSE(run->actions()[0]->isEnabled()) << "runs start greyed";

    // A command changes the model; the bar follows once the command has been handled.
    proc.handle = [&](const Msg& m) {
        if (m.kind != MsgKind::Command) return false;
        if (m.id == 32794) {
            platform.menu().check(32794, true);
            platform.menu().enable(32774, true);
            platform.menu().sub_menu(3)->insert_at(0, menu_command(32931, "Disable vlnccom.dll(&N)"));
            platform.menu().enable_at(4, false);
            // The window goes away inside the same handler that edited the menu, so no bar is left
            // to follow the model when the command ends. The hook returns false for Destroy, which
            // lets Proc post the 7.
            platform.window_destroy();
        }
        return true;
    };
    QMenu* options = bar->actions()[5]->menu();
    ASSERT_NE(options, nullptr);
    options->actions()[0]->trigger();  // "Sound": posted, handled by the loop
    EXPECT_FALSE(proc.saw("Command 32794")) << "a menu choice is posted, not sent";
    EXPECT_EQ(platform.message_loop(), 7);
    EXPECT_TRUE(proc.saw("Command 32794"));
}

// No message loop runs here. send_command has the handler called before it returns, so the new
// menu states can be read straight after it.
TEST(QtWindow, MenuStatesAppearAfterTheHandlerReturns)
{
    QtPlatform platform(g_argc, g_argv);
    ASSERT_EQ(menu_build(platform.menu(), res_main_menu(), false), 1);
    Proc proc(platform);
    ASSERT_EQ(platform.window_create(proc, placement()), 1);
    proc.handle = [&](const Msg& m) {
        if (m.kind != MsgKind::Command) return false;
        platform.menu().check(32794, true);
        platform.menu().enable(32774, true);
        platform.menu().sub_menu(3)->insert_at(0, menu_command(32931, "vlnccom.dllの無効化(&N)"));
        platform.menu().enable_at(4, false);
        return true;
    };
    platform.send_command(1);
    // The bar and its actions are looked up only after the command. Pointers fetched earlier could
    // belong to entries that the rebuild replaced.
    QMenuBar* bar = main_window(platform)->menuBar();  // rebuilt: an entry was inserted
    QAction* sound = bar->actions()[5]->menu()->actions()[0];
    EXPECT_TRUE(sound->isChecked());
    EXPECT_TRUE(bar->actions()[2]->menu()->actions()[0]->isEnabled());
    EXPECT_EQ(bar->actions()[3]->menu()->actions()[0]->text().toStdString(), "vlnccom.dllの無効化(&N)");
    EXPECT_FALSE(bar->actions()[4]->isEnabled()) << "a whole drop-down greyed by position";
    platform.window_destroy();
}

// Feeds Qt key and mouse events straight to the view and compares the message each one turns into.
TEST(QtWindow, KeysAndButtonsBecomeOurMessages)
{
    QtPlatform platform(g_argc, g_argv);
    Proc proc(platform);
    auto accel = res_accelerators();
    // Alt+/ in the table below relies on these accelerators: it must arrive as Command 104 and not
    // as a key press.
    platform.set_accelerators(std::vector<Accelerator>(accel.begin(), accel.end()));
    ASSERT_EQ(platform.window_create(proc, placement()), 1);
    QWidget* view = platform.view_widget();
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        const char* want;
    };
    // Letters are logged in upper case although Qt's text is "g". The same '+' has id 187 from the
    // main keys and 107 from the keypad, so the keypad flag takes part in choosing the id.
    const Case cases[] = {
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", "KeyDown 27"},
        {Qt::Key_G, Qt::NoModifier, "g", "KeyDown 71 'G'"},
        {Qt::Key_C, Qt::ControlModifier, "\x03", "KeyDown 67 'C' m8"},
        {Qt::Key_F5, Qt::NoModifier, "", "KeyDown 116"},
        {Qt::Key_Plus, Qt::ShiftModifier, "+", "KeyDown 187 '+' m4"},
        {Qt::Key_Plus, Qt::KeypadModifier, "+", "KeyDown 107 '+'"},
        {Qt::Key_7, Qt::KeypadModifier, "7", "KeyDown 103 '7'"},
        {Qt::Key_At, Qt::NoModifier, "@", "KeyDown 192 '@'"},
        {Qt::Key_Tab, Qt::NoModifier, "\t", "KeyDown 9"},
        {Qt::Key_Control, Qt::NoModifier, "", "KeyDown 17 m8"},
        {Qt::Key_Slash, Qt::AltModifier, "/", "Command 104"},
    };
    for (const Case& c : cases) {
        QKeyEvent press(QEvent::KeyPress, c.key, c.mods, c.text);
        // sendEvent delivers before it returns and does not take ownership, so the event may live
        // on the stack and its message is already last in the log.
        QCoreApplication::sendEvent(view, &press);
        ASSERT_FALSE(proc.log.empty());
        EXPECT_EQ(proc.log.back(), c.want) << c.want;
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &release);
    EXPECT_EQ(proc.log.back(), "KeyUp 27");

    QMouseEvent down(QEvent::MouseButtonPress, QPointF(30, 40), view->mapToGlobal(QPointF(30, 40)),
                     Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    Msg seen;
    proc.handle = [&](const Msg& m) {
        seen = m;
        return false;
    };
    QCoreApplication::sendEvent(view, &down);
    EXPECT_EQ(seen.kind, MsgKind::LButtonDown);
    EXPECT_EQ(seen.x, 30);
    EXPECT_EQ(seen.y, 40);
    // The pressed button is part of the modifier bits too, next to the Ctrl that was held.
    EXPECT_EQ(seen.mods, mods::lbutton | mods::control);
    platform.window_destroy();
}

// Between work_begin and work_end a key press must show in key_is_down without being sent to the
// window, and a close request must wait. The log size at the end of the work divides what came
// during it from what came after.
TEST(QtWindow, InputDuringLongWorkFillsTheKeyTableAndCloseWaits)
{
    QtPlatform platform(g_argc, g_argv);
    Proc proc(platform);
    ASSERT_EQ(platform.window_create(proc, placement()), 1);
    QWidget* view = platform.view_widget();
    bool escape_seen = false;
    size_t log_at_end_of_work = 0;
    proc.handle = [&](const Msg& m) {
        if (m.kind != MsgKind::Command || m.id != 32774) return false;
        platform.work_begin();
        // What the user does while the work runs arrives through the toolkit's queue.
        QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, "\x1b"));
        QCoreApplication::postEvent(main_window(platform), new QCloseEvent);
        platform.timing.input_ms = 0;
        // Pumping stops as soon as Escape is seen. The limit of 100 rounds lets the test fail
        // instead of hanging when the key never shows.
        for (int i = 0; i < 100 && !escape_seen; ++i) {
            platform.pump_messages();
            escape_seen = platform.key_is_down(vk::escape);
        }
        platform.work_end();
        log_at_end_of_work = proc.log.size();
        return true;
    };
    platform.post_command(32774);
    EXPECT_EQ(platform.message_loop(), 7);
    EXPECT_TRUE(escape_seen);
    ASSERT_GE(proc.log.size(), log_at_end_of_work + 2);
    for (size_t i = 0; i < log_at_end_of_work; ++i) {
        EXPECT_NE(proc.log[i], "KeyDown 27") << "held back during the work";
        EXPECT_NE(proc.log[i], "Close") << "deferred";
    }
    // The close request is the first message after the work. The hook does not handle it, so
    // default_proc does, and Destroy follows.
    EXPECT_EQ(proc.log[log_at_end_of_work], "Close");
    EXPECT_EQ(proc.log[log_at_end_of_work + 1], "Destroy");
}

// Outside long work a modifier counts as the toolkit knows it now: a Ctrl tap released before
// the question says nothing, a Ctrl held says so. (The offscreen toolkit knows the modifiers
// that its key events carried; a display's toolkit asks the display.)
TEST(QtWindow, CtrlIsAskedAsItIsNow)
{
    QtPlatform platform(g_argc, g_argv);
    Proc proc(platform);
    ASSERT_EQ(platform.window_create(proc, placement()), 1);
    QWindow* window = main_window(platform)->windowHandle();
    ASSERT_NE(window, nullptr);
    struct Step {
        const char* what;
        std::function<void()> act;
        bool want;
    };
    // The steps run in order and build on each other: "still held" does nothing itself and relies
    // on the press before it. The modifier given with each event matters as much as the key, so
    // the release and the tap carry none.
    const Step steps[] = {
        {"never pressed", [] {}, false},
        {"held", [&] { QTest::keyPress(window, Qt::Key_Control, Qt::ControlModifier); }, true},
        {"still held", [] {}, true},
        {"released a while ago", [&] { QTest::keyRelease(window, Qt::Key_Control, Qt::NoModifier); }, false},
        {"tapped", [&] { QTest::keyClick(window, Qt::Key_Control, Qt::NoModifier); }, false},
    };
    for (const Step& s : steps) {
        s.act();
        // Delivers whatever the step left in Qt's queue before the key state is asked.
        QCoreApplication::processEvents();
        EXPECT_EQ(platform.key_is_down(vk::control), s.want) << s.what;
    }
    platform.window_destroy();
}
