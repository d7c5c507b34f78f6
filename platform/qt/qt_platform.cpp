// The window platform through Qt Widgets.
#include "platform/qt/qt_platform.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <map>

#include "platform/process.h"
#include "platform/qt/qt_dialog_host.h"
#include "platform/qt/qt_printer.h"
#include "platform/qt/qt_progress_window.h"
#include "platform/qt/qt_status_painter.h"
#include "platform/termination.h"

// ---- key translation ----

namespace {

// Gives the program's key code for a Qt key, or 0 for a key it does not know. Qt numbers letters
// and digits by their ASCII codes, so those pass through by value. Symbols that share a key are
// folded onto that key's one code, such as Question and Slash onto oem_slash.
uint32_t key_code(int key, Qt::KeyboardModifiers modifiers)
{
    // Qt gives a keypad key the same key value as its twin on the main block, and only this
    // modifier tells them apart. Key_5 becomes numpad0 + 5 from the keypad and plain '5' from the
    // digit row.
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint32_t>(key);  // 'A'..'Z'
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? vk::numpad0 + static_cast<uint32_t>(key - Qt::Key_0) : static_cast<uint32_t>(key);
    // Relies on the codes from vk::f1 upwards being consecutive: F5 gives vk::f1 + 4. Function
    // keys above F12 fall through to the switch and give 0.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return vk::f1 + static_cast<uint32_t>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape: return vk::escape;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own. Both give tab here, and the shift is still seen in
    // the modifier bits.
    case Qt::Key_Backtab: return vk::tab;
    case Qt::Key_Backspace: return vk::back;
    case Qt::Key_Return:
    case Qt::Key_Enter: return vk::enter;
    case Qt::Key_Shift: return vk::shift;
    case Qt::Key_Control: return vk::control;
    case Qt::Key_Alt: return vk::alt;
    case Qt::Key_Pause: return vk::pause;
    case Qt::Key_Cancel: return vk::cancel;
    case Qt::Key_Space: return vk::space;
    case Qt::Key_PageUp: return vk::page_up;
    case Qt::Key_PageDown: return vk::page_down;
    case Qt::Key_End: return vk::end;
    case Qt::Key_Home: return vk::home;
    case Qt::Key_Left: return vk::left;
    case Qt::Key_Up: return vk::up;
    case Qt::Key_Right: return vk::right;
    case Qt::Key_Down: return vk::down;
    case Qt::Key_Insert: return vk::insert;
    case Qt::Key_Delete: return vk::del;
    // Plus and Equal share one key on many layouts, so on the main block both give oem_plus. Only
    // the keypad's plus is add.
    case Qt::Key_Plus: return keypad ? vk::add : vk::oem_plus;
    case Qt::Key_Equal: return vk::oem_plus;
    case Qt::Key_Minus: return keypad ? vk::subtract : vk::oem_minus;
    case Qt::Key_Asterisk: return vk::multiply;
    case Qt::Key_Slash: return keypad ? vk::divide : vk::oem_slash;
    case Qt::Key_Question: return vk::oem_slash;
    case Qt::Key_Period: return keypad ? vk::decimal : vk::oem_period;
    case Qt::Key_Comma: return vk::oem_comma;
    case Qt::Key_At: return vk::oem_at;
    default: return 0;
    }
}

// The key's character: the upper-case letter or the digit of letter and digit keys, else the
// printable ASCII character the key typed, else 0.
uint32_t key_char(int key, const QString& text)
{
    // Taken from the key and not from the text, because with Ctrl held the text of a letter key is
    // a control character: Ctrl+A still gives 'A' here.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return static_cast<uint32_t>(key);
    if (text.size() == 1) {
        char16_t c = text.at(0).unicode();
        // The bounds leave out control characters, the space and DEL. The space key is therefore
        // known by its code alone, with character 0.
        if (c > 0x20 && c < 0x7F) return c;
    }
    return 0;
}

// Modifiers without a bit here, such as the keypad flag or Meta, are dropped. The result shares
// one word with button_bits in mouse and wheel messages, so the two sets of bits must not overlap.
uint32_t modifier_bits(Qt::KeyboardModifiers m)
{
    uint32_t bits = 0;
    if (m.testFlag(Qt::ShiftModifier)) bits |= mods::shift;
    if (m.testFlag(Qt::ControlModifier)) bits |= mods::control;
    if (m.testFlag(Qt::AltModifier)) bits |= mods::alt;
    return bits;
}

// Buttons other than these three leave no trace in the word.
uint32_t button_bits(Qt::MouseButtons b)
{
    uint32_t bits = 0;
    if (b.testFlag(Qt::LeftButton)) bits |= mods::lbutton;
    if (b.testFlag(Qt::RightButton)) bits |= mods::rbutton;
    if (b.testFlag(Qt::MiddleButton)) bits |= mods::mbutton;
    return bits;
}

// Program strings are UTF-8. The length is passed along, so a zero byte inside the string does not
// cut the text short.
QString qtext(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Registered at run time, so that the number cannot clash with another custom event type
// registered in the process.
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

// What the widgets may call of the platform.
struct QtBridge {
    static void input(QtPlatform& p, const Msg& m) { p.input(m); }
    static void close(QtPlatform& p) { p.close_request(); }
    static void size(QtPlatform& p, int32_t state, int32_t w, int32_t h) { p.toolkit_size(state, w, h); }
    static void move(QtPlatform& p, int32_t x, int32_t y) { p.toolkit_move(x, y); }
    static void activate(QtPlatform& p, bool on) { p.toolkit_activate(on); }
    static void menu_select(QtPlatform& p) { p.toolkit_menu_select(); }
    static void timer(QtPlatform& p, uint32_t id) { p.timer_due(id); }
    static void companion_input(QtPlatform& p, int32_t id, const Msg& m) { p.companion_input(id, m); }
    static void companion_close(QtPlatform& p, int32_t id) { p.companion_close_request(id); }
    static void companion_timer(QtPlatform& p, int32_t id, uint32_t timer) { p.companion_timer_due(id, timer); }
    static void modeless_event(QtPlatform& p, int32_t id, const DialogEvent& e) { p.modeless_event(id, e); }
    static int step(QtPlatform& p) { return p.loop_step(); }
    static bool busy(const QtPlatform& p) { return p.busy(); }
    static bool modal(const QtPlatform& p) { return p.modal_depth() > 0; }
    static int32_t state(const QtPlatform& p) { return p.size_state(); }
};

// ---- the widgets ----

namespace {

// The client area of the main window: it paints the program's surface and turns key, mouse, wheel
// and size events into calls on the platform. After detach() the widget lives on until Qt deletes
// it, so every path to the platform must first test platform_ for null.
class ViewWidget : public QWidget {
public:
    explicit ViewWidget(QtPlatform& p) : platform_(&p)
    {
        // Key events go to the widget with the focus, so without a focus policy a click on the
        // view would not bring the keyboard back to it.
        setFocusPolicy(Qt::StrongFocus);
        // Without tracking, Qt sends mouse moves only while a button is held down.
        setMouseTracking(true);
        // Qt then does not erase the background before a paint, which avoids flicker but obliges
        // paintEvent to fill every pixel of the rectangle it is given.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    // The window surface, shown where it covers the widget; it is not copied.
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        SurfaceView s = platform_ ? platform_->window_surface() : SurfaceView{};
        QRect want = event->rect();
        // Only what is both asked for and covered by the surface is drawn from it. A full repaint
        // of an 800x600 widget over a 640x480 surface draws 640x480 pixels, and the black fill
        // below takes the strip of 160 on the right and 120 at the bottom.
        QRect have = want.intersected(QRect(0, 0, s.width, s.height));
        if (s.pixels && !have.isEmpty()) {
            // The image only wraps the surface's memory, so the pixels must stay in place until
            // drawImage returns. The stride counts pixels while QImage wants bytes, hence the
            // factor 4.
            const QImage image(reinterpret_cast<const uchar*>(s.pixels), s.width, s.height,
                               static_cast<qsizetype>(s.stride) * 4, QImage::Format_RGB32);
            // Source mode writes the pixels as they are, with no blending against what is already
            // there.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(have.topLeft(), image, have);
        }
        // Outside the surface (while a size change waits for the end of long work).
        QRegion rest = QRegion(want).subtracted(QRegion(have));
        for (const QRect& r : rest) painter.fillRect(r, Qt::black);
    }

    // MainWindow::changeEvent calls report_size() too, since a change of window state need not
    // come with a resize of this widget.
    void resizeEvent(QResizeEvent*) override { report_size(); }
public:
    // The window is being removed: its late events go nowhere.
    void detach() { platform_ = nullptr; }
protected:

    bool focusNextPrevChild(bool) override { return false; }  // TAB is a key of the program

    void keyPressEvent(QKeyEvent* e) override { key(MsgKind::KeyDown, e); }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        if (e->isAutoRepeat()) return;  // a held key gives repeated downs and one up
        key(MsgKind::KeyUp, e);
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        // The middle button sends no message of its own. It shows only as a bit in the messages of
        // other mouse events.
        if (e->button() == Qt::LeftButton) mouse(MsgKind::LButtonDown, e);
        else if (e->button() == Qt::RightButton) mouse(MsgKind::RButtonDown, e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton) mouse(MsgKind::LButtonUp, e);
        else if (e->button() == Qt::RightButton) mouse(MsgKind::RButtonUp, e);
    }
    // Qt sends the second press of a double click as this event in place of a press. Passing it on
    // gives the program two button-down messages for two clicks.
    void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
    void mouseMoveEvent(QMouseEvent* e) override { mouse(MsgKind::MouseMove, e); }

    void wheelEvent(QWheelEvent* e) override
    {
        QPoint at = e->position().toPoint();
        // A touchpad sends parts of a notch; the program counts each message as a notch.
        const int delta = notches_.add(e->angleDelta().y());
        if (delta != 0 && platform_)
            QtBridge::input(*platform_, msg_wheel(delta, at.x(), at.y(),
                                                 button_bits(e->buttons()) | modifier_bits(e->modifiers())));
        // Accepted even when no message was sent, so that the event does not travel on to the
        // parent widget.
        e->accept();
    }

public:
    // Reports the state of the top-level window together with the size of this widget, which is
    // the area left by the menu bar. A minimised window is reported as 0 by 0, whatever size the
    // widget still has.
    void report_size()
    {
        if (!platform_) return;
        const QWidget* top = window();
        if (top->isMinimized()) {
            QtBridge::size(*platform_, SizeMinimised, 0, 0);
            return;
        }
        QtBridge::size(*platform_, top->isMaximized() ? SizeMaximised : SizeRestored, width(), height());
    }

private:
    void key(MsgKind kind, QKeyEvent* e)
    {
        uint32_t code = key_code(e->key(), e->modifiers());
        uint32_t ch = key_char(e->key(), e->text());
        // A key with neither a code nor a character means nothing to the program. Ignoring the
        // event lets Qt offer it to the parent widget.
        if (!platform_ || (code == 0 && ch == 0)) {
            e->ignore();
            return;
        }
        Msg m = msg_key(kind, code, ch, modifier_bits(e->modifiers()));
        // Marks a down message that comes from a held key, so the program can tell the first press
        // from its repeats.
        if (kind == MsgKind::KeyDown && e->isAutoRepeat()) m.state = 1;
        QtBridge::input(*platform_, m);
        e->accept();
    }

    void mouse(MsgKind kind, QMouseEvent* e)
    {
        if (!platform_) return;
        QPoint at = e->position().toPoint();
        // buttons() is the state after the event: a press includes its own button, a release no
        // longer does. While a button is held Qt keeps sending moves to this widget, so the
        // position can be negative or lie beyond its size.
        QtBridge::input(*platform_, msg_mouse(kind, at.x(), at.y(),
                                             button_bits(e->buttons()) | modifier_bits(e->modifiers())));
    }

    QtPlatform* platform_;
    WheelNotches notches_;
};

// A companion window: a tool window of the main window showing the companion's surface, its
// input, close box and timers handed to the platform.
class CompanionWidget : public QWidget {
public:
    // The owner is the Qt parent, so the companion stays above the main window and is deleted with
    // it if it has not been removed before.
    CompanionWidget(QtPlatform& p, int32_t id, QWidget* owner, int32_t w, int32_t h)
        : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), platform_(&p), id_(id)
    {
        // The user cannot resize a companion, which is why this class has no size report as
        // ViewWidget has.
        setFixedSize(w, h);
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setObjectName(QStringLiteral("companion%1").arg(id));
    }
    void detach() { platform_ = nullptr; }
    // Makes the timer on its first use and then hands out the same one. The widget owns it. The
    // number indexes the array directly, so it must not exceed kTimerCount.
    QTimer* timer(uint32_t t)
    {
        if (!timers_[t]) {
            timers_[t] = new QTimer(this);
            timers_[t]->setTimerType(Qt::PreciseTimer);
            QObject::connect(timers_[t], &QTimer::timeout, [this, t] {
                // detach() can come while the timer still runs, because the widget is deleted
                // later. The test keeps such a late tick from the platform.
                if (platform_) QtBridge::companion_timer(*platform_, id_, t);
            });
        }
        return timers_[t];
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        // The surface is looked up by number on each paint and not kept, so a paint after detach()
        // or without a surface just fills the area with black.
        const RasterSurface* s = platform_ ? platform_->companion_surface(id_) : nullptr;
        const QRect want = event->rect();
        QRect have;
        if (s && !s->pixels.empty()) {
            have = want.intersected(QRect(0, 0, s->width, s->height));
            const QImage image(reinterpret_cast<const uchar*>(s->pixels.data()), s->width, s->height,
                               static_cast<qsizetype>(s->stride) * 4, QImage::Format_RGB32);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(have.topLeft(), image, have);
        }
        for (const QRect& r : QRegion(want).subtracted(QRegion(have))) painter.fillRect(r, Qt::black);
    }
    void closeEvent(QCloseEvent* e) override
    {
        e->ignore();  // the companion's procedure decides
        // The window stays open after this call unless the platform answers by removing the
        // companion through tk_companion_destroy.
        if (platform_) QtBridge::companion_close(*platform_, id_);
    }
    void keyPressEvent(QKeyEvent* e) override { key(MsgKind::KeyDown, e); }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        if (!e->isAutoRepeat()) key(MsgKind::KeyUp, e);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // Companions report presses and releases of the left button only. The other buttons still
        // appear as bits in moves and wheel messages.
        if (e->button() == Qt::LeftButton) mouse(MsgKind::LButtonDown, e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton) mouse(MsgKind::LButtonUp, e);
    }
    void mouseMoveEvent(QMouseEvent* e) override { mouse(MsgKind::MouseMove, e); }
    void wheelEvent(QWheelEvent* e) override
    {
        const QPoint at = e->position().toPoint();
        const int delta = e->angleDelta().y();
        if (delta != 0 && platform_)
            QtBridge::companion_input(*platform_, id_, msg_wheel(delta, at.x(), at.y(),
                                                                 button_bits(e->buttons()) | modifier_bits(e->modifiers())));
        e->accept();
    }

private:
    void key(MsgKind kind, QKeyEvent* e)
    {
        const uint32_t code = key_code(e->key(), e->modifiers());
        const uint32_t ch = key_char(e->key(), e->text());
        if (!platform_ || (code == 0 && ch == 0)) {
            e->ignore();
            return;
        }
        QtBridge::companion_input(*platform_, id_, msg_key(kind, code, ch, modifier_bits(e->modifiers())));
        e->accept();
    }
    void mouse(MsgKind kind, QMouseEvent* e)
    {
        if (!platform_) return;
        const QPoint at = e->position().toPoint();
        QtBridge::companion_input(*platform_, id_, msg_mouse(kind, at.x(), at.y(),
                                                             button_bits(e->buttons()) | modifier_bits(e->modifiers())));
    }

    QtPlatform* platform_;
    int32_t id_;
    // Indexed by the timer number itself, hence the extra slot. An entry is null until timer() is
    // first asked for it.
    std::array<QTimer*, kTimerCount + 1> timers_{};
};

// The frame around the ViewWidget: it hands on what concerns the whole window, namely close
// requests, activation, state changes, moves and dropped files. Nothing here closes the window; a
// close is only reported, and tk_window_destroy does the rest.
class MainWindow : public QMainWindow {
public:
    explicit MainWindow(QtPlatform& p) : platform_(p) { setAcceptDrops(true); }
    // Set by tk_window_destroy before it hides the window. Hiding still causes events, and from
    // then on none of them may reach the platform; a late close is simply accepted.
    bool destroying = false;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        if (destroying) {
            e->accept();
            return;
        }
        e->ignore();  // the window procedure decides; it destroys the window itself
        QtBridge::close(platform_);
    }

    void changeEvent(QEvent* e) override
    {
        if (e->type() == QEvent::ActivationChange && !destroying) {
            // The event comes for both gain and loss of activation, so the new state has to be
            // asked for.
            QtBridge::activate(platform_, isActiveWindow());
        } else if (e->type() == QEvent::WindowStateChange && !destroying) {
            // The central widget is still null before tk_window_create has set it, and the cast
            // then yields null. A qobject_cast would not do, since ViewWidget declares no Q_OBJECT
            // of its own.
            if (auto* view = dynamic_cast<ViewWidget*>(centralWidget())) view->report_size();
        }
        QMainWindow::changeEvent(e);
    }

    void moveEvent(QMoveEvent* e) override
    {
        QMainWindow::moveEvent(e);
        if (destroying || !centralWidget()) return;
        // The platform is told where the client area begins on the screen, which lies below the
        // frame's corner by the title and menu bar.
        QPoint origin = centralWidget()->mapToGlobal(QPoint(0, 0));
        QtBridge::move(platform_, origin.x(), origin.y());
    }

    void dragEnterEvent(QDragEnterEvent* e) override
    {
        // Refusing here, while long work runs or when the data holds no file references, makes the
        // desktop show at once that nothing can be dropped.
        if (!destroying && !QtBridge::busy(platform_) && e->mimeData()->hasUrls()) e->acceptProposedAction();
    }

    void dropEvent(QDropEvent* e) override
    {
        std::vector<std::string> paths;
        // References to anything but local files are skipped. If none is left the drop is not
        // accepted and no message is sent.
        for (const QUrl& url : e->mimeData()->urls())
            if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
        if (destroying || paths.empty() || !centralWidget()) return;
        // The drop position counts from the window's corner but the program counts from the
        // view's. With the view 22 pixels down, a drop at (100, 72) is sent as (100, 50).
        QPoint at = centralWidget()->mapFrom(this, e->position().toPoint());
        e->acceptProposedAction();
        // The keys held at the drop (Ctrl makes a dropped model the basic model).
        Msg drop = msg_drop(std::move(paths), at.x(), at.y());
        drop.mods = modifier_bits(e->modifiers());
        QtBridge::input(platform_, drop);
    }

private:
    QtPlatform& platform_;
};

// Delivers posted messages and paints from Qt's own loop.
class Waker : public QObject {
public:
    explicit Waker(QtPlatform& p) : platform_(p) {}
    // True while a wake event waits in Qt's queue, so that many calls of wake() cost a single
    // event.
    bool posted = false;

    bool event(QEvent* e) override
    {
        if (e->type() != kWakeEvent) return QObject::event(e);
        // Cleared before the step, because a step may run a nested loop, such as that of a modal
        // dialog. With the flag still set, wake() would do nothing for all that time.
        posted = false;
        QtBridge::step(platform_);
        // Each event runs one step and asks for another only if work is left, so Qt can handle its
        // own events in between.
        wake_if_needed();
        return true;
    }

    void wake()
    {
        if (posted) return;
        posted = true;
        // Qt owns the event and deletes it after delivery. Posting returns at once, so wake() may
        // be called from inside any handler without running a step there.
        QCoreApplication::postEvent(this, new QEvent(kWakeEvent));
    }

    void wake_if_needed();

private:
    QtPlatform& platform_;
};

// The menu bar as built, side by side with the model it came from.
struct BuiltItem {
    QAction* action = nullptr;  // for sub-menu entries the sub-menu's own action
    uint32_t id = 0;
    bool separator = false;
    bool popup = false;
    std::vector<BuiltItem> children;
};

}  // namespace

// The toolkit side of the platform. Window and view are plain pointers because Qt owns them: the
// view belongs to the window, and the window is released with deleteLater. Both are null while no
// window exists.
struct QtPlatform::Impl {
    MainWindow* window = nullptr;
    ViewWidget* view = nullptr;
    std::unique_ptr<Waker> waker;
    // Slots 1 to kTimerCount are filled by the constructor; slot 0 stays null. The waker is the
    // parent of the timers and deletes them.
    std::array<QTimer*, kTimerCount + 1> timers{};
    std::vector<BuiltItem> built;
    // Tells a bar that was built from an empty menu apart from no bar at all; in both cases
    // `built` is empty.
    bool bar_built = false;
    std::vector<pid_t> started;
    std::unique_ptr<QtProgressWindow> progress;  // made on first use
    std::unique_ptr<QtPrinter> printer;          // made on first use
    std::vector<CompanionWidget*> companions;    // by companion number - 1; null once removed
    CompanionWidget* companion(int32_t id) const
    {
        // Numbers start at 1, so companion 3 is at index 2. Zero, a negative number or one past
        // the end gives null, the same answer as for a removed companion, so callers need one test
        // only.
        return id >= 1 && size_t(id) <= companions.size() ? companions[size_t(id - 1)] : nullptr;
    }
    std::map<int32_t, std::unique_ptr<QtModelessDialog>> modeless;
    // Closed modeless dialogs, removed once the event that closed them has returned (it may
    // have come from the dialog itself).
    std::vector<std::unique_ptr<QtModelessDialog>> closed_modeless;
};

void Waker::wake_if_needed()
{
    // The end of the work, or the close of the last modal dialog, wakes the loop again.
    if (QtBridge::busy(platform_) || QtBridge::modal(platform_)) return;
    // A quit takes effect only when the queue is empty: messages posted before it are still
    // handled, one step at a time, and the last step ends the loop here.
    if (platform_.quit_posted() && platform_.queued() == 0) {
        QCoreApplication::exit(platform_.exit_code());
        return;
    }
    // A minimised window has nothing to show. If its invalid area counted as work, a step that
    // left it pending would be followed by another wake event, and the loop would never sleep.
    bool paint = !platform_.invalid_rect().empty() && QtBridge::state(platform_) != SizeMinimised;
    if (platform_.queued() > 0 || (paint && platform_.window_exists()) || platform_.companion_paint_pending()) wake();
}

namespace {

// What the toolkit says while it starts: held back, so that a start that finds no display says
// so in one line of ours, and handed on once the start has worked.
struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};
// A Qt message handler is a plain function without a context of its own, so what it collects has
// to live outside it.
std::vector<HeldMessage> g_held_messages;

void hold_toolkit_message(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        // The toolkit found no display it can use (it would abort now).
        std::fputs("velmor: the window needs a display (none could be opened); batch runs (-X...) work without one\n",
                   stderr);
        std::fflush(stderr);
        // Ends at once, without destructors or exit handlers, which would otherwise run over a
        // half-started toolkit. Buffered output is not promised to be written on this way out,
        // hence the flush before it.
        std::_Exit(kQtNoDisplayExit);
    }
    // The context is valid only during this call, so the category is copied. It may be null, from
    // which a std::string must not be built.
    g_held_messages.push_back({type, context.category ? context.category : "", text});
}

// Starts the toolkit; without a display the process ends with one line and kQtNoDisplayExit.
void start_toolkit(int& argc, char** argv)
{
    const QtMessageHandler before = qInstallMessageHandler(hold_toolkit_message);
    // Never deleted, as it serves the whole process. Qt keeps the reference to argc and the argv
    // pointer, so both must live as long as the application object.
    new QApplication(argc, argv);
    // Must come before the replay below. qt_message_output goes through the installed handler, and
    // hold_toolkit_message would append to the very list being walked.
    qInstallMessageHandler(before);
    for (const HeldMessage& m : g_held_messages) {
        // File, line and function were not kept, so the replayed message carries only its category
        // and text.
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
        qt_message_output(m.type, context, m.text);
    }
    g_held_messages.clear();
}

}  // namespace

QtPlatform::QtPlatform(int& argc, char** argv) : impl_(std::make_unique<Impl>())
{
    // One toolkit per process, kept to the end: Qt does not promise a second start.
    if (!QApplication::instance()) start_toolkit(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // the quit message ends the loop
    // Made before the timers and the notifier, because it is their parent, and resetting it in the
    // destructor removes them all.
    impl_->waker = std::make_unique<Waker>(*this);
    for (uint32_t id = 1; id <= kTimerCount; ++id) {
        auto* t = new QTimer(impl_->waker.get());
        // Qt's default timer type may be off by about five percent of the interval.
        t->setTimerType(Qt::PreciseTimer);
        QObject::connect(t, &QTimer::timeout, [this, id] { QtBridge::timer(*this, id); });
        impl_->timers[id] = t;
    }
    // An end signal wakes the sleeping loop through its pipe; the pump of long work polls it.
    if (term_wake_fd() >= 0) {
        // Without a wake descriptor no notifier is made, and an end signal is then not noticed
        // through this path.
        auto* notifier = new QSocketNotifier(term_wake_fd(), QSocketNotifier::Read, impl_->waker.get());
        QObject::connect(notifier, &QSocketNotifier::activated, [this] {
            // The notifier fires as long as the descriptor has data to read, so without the drain
            // it would be called again and again.
            term_drain_wake();
            // Nobody answers a box or a dialog of a program that is ending: each is cancelled.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) dialog->done(-1);
            poll_end_request();
        });
    }
}

QtPlatform::~QtPlatform()
{
    // The printer asks for the window through a callback on this object, and the progress window
    // holds a reference to it, so both go first.
    impl_->printer.reset();
    impl_->progress.reset();
    window_abandon();
    proc_reap(impl_->started);
    // Besides the timers this cancels the pending single shots that use the waker as their
    // context, so none of them can run on a platform that is gone.
    impl_->waker.reset();  // its timers go with it
}

QWidget* QtPlatform::view_widget() { return impl_->view; }

ProgressWindow& QtPlatform::progress_window()
{
    if (!impl_->progress) impl_->progress = std::make_unique<QtProgressWindow>(*this);
    return *impl_->progress;
}

Printer& QtPlatform::printer()
{
    // The printer gets a callback and not a pointer, since the window can be destroyed and made
    // again while the printer stays. It may yield null.
    if (!impl_->printer) impl_->printer = std::make_unique<QtPrinter>([this]() -> QWidget* { return impl_->window; });
    return *impl_->printer;
}

int32_t QtPlatform::window_count()
{
    // Hidden windows count as well, because Qt lists every top-level widget, shown or not.
    int32_t n = 0;
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        // Menus and tool tips open as windows of their own; they are no windows of the program.
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool) ++n;
    }
    return n;
}

// ---- clock, loop and pump ----

uint32_t QtPlatform::tk_clock_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Milliseconds on a clock that changes of the system time do not move: 3 s and 250000000 ns
    // give 3250. The sum is made in 64 bits and then cut to 32, so it wraps after about 49.7 days;
    // an unsigned difference of two readings stays right across one wrap.
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

void QtPlatform::tk_sleep(uint32_t ms)
{
    QThread::msleep(ms);
}

std::unique_ptr<StatusPainter> QtPlatform::window_status_painter(int32_t font_pixels)
{
    return std::make_unique<QtStatusPainter>(*this, font_pixels, false);
}

void QtPlatform::tk_read_input()
{
    // Handles what is waiting and returns without waiting for more. User input is included, so the
    // widgets' handlers, and through them the platform, can be entered from within this call.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtPlatform::tk_wake()
{
    if (impl_->waker) impl_->waker->wake();
}

int QtPlatform::message_loop()
{
    // With the quit posted and nothing left to handle there is no reason to start Qt's loop.
    if (quit_posted() && queued() == 0) return exit_code();
    // Messages may have been queued before the loop ran. The wake event waits in Qt's queue and
    // starts their handling as soon as exec() begins.
    tk_wake();
    QApplication::exec();
    return exit_code();
}

void QtPlatform::tk_timer_start(uint32_t id, uint32_t ms)
{
    // The timer repeats until it is stopped. Starting one that already runs begins its interval
    // anew with the new length. The id must lie between 1 and kTimerCount, as slot 0 holds no
    // timer.
    impl_->timers[id]->start(static_cast<int>(ms));
}

void QtPlatform::tk_timer_stop(uint32_t id)
{
    impl_->timers[id]->stop();
}

// ---- the window ----

int QtPlatform::tk_window_create(const WindowPlacement& placement, int32_t& client_w,
                                 int32_t& client_h, int32_t& desktop_w, int32_t& desktop_h)
{
    // One main window at a time: a second one can be made only after tk_window_destroy has cleared
    // the pointer.
    if (impl_->window) return 0;
    QScreen* screen = QGuiApplication::primaryScreen();
    QSize desktop = screen ? screen->size() : QSize(1280, 1024);
    desktop_w = desktop.width();
    desktop_h = desktop.height();

    impl_->window = new MainWindow(*this);
    impl_->view = new ViewWidget(*this);
    impl_->window->setCentralWidget(impl_->view);
    impl_->built.clear();
    impl_->bar_built = false;
    // With the record of the old bar cleared just before, this takes the path that builds a whole
    // new bar. It must precede the size calculation below, which asks the bar for its height.
    tk_menu_changed();
    if (!window_title().empty()) impl_->window->setWindowTitle(qtext(window_title()));

    // Without a given rectangle the size is 1024x768, cut to the desktop: a desktop of 1366x700
    // gives 1024x700. The minimum applied next holds for a given rectangle too.
    QSize outer = placement.use_rect ? QSize(placement.width, placement.height)
                                     : QSize(std::min(1024, desktop.width()), std::min(768, desktop.height()));
    outer = outer.expandedTo(QSize(120, 80));
    // Without a rectangle the position is left to the window manager.
    if (placement.use_rect) impl_->window->move(placement.x, placement.y);
    impl_->window->resize(outer);
    // The client area is what the menu bar leaves; the first resize tells the exact size.
    int menu_h = impl_->window->menuBar()->sizeHint().height();
    client_w = outer.width();
    // An outer size of 1024x768 with a menu bar 22 pixels high gives a client area of 1024x746.
    // The height is kept at 1 or more even if the bar would take up everything.
    client_h = std::max(outer.height() - menu_h, 1);
    impl_->view->resize(client_w, client_h);
    return 1;
}

int32_t QtPlatform::tk_window_show(const WindowPlacement& placement)
{
    MainWindow* w = impl_->window;
    int32_t state = SizeRestored;
    if (placement.show == 2 || placement.show == 6 || placement.show == 7) {
        w->showMinimized();
        state = SizeMinimised;
    } else if (placement.show == 3) {
        w->showMaximized();
        state = SizeMaximised;
    } else {
        w->show();
    }
    impl_->view->setFocus();
    // This is the state that was asked for. The window manager may reach it later or not at all,
    // and the real one then arrives through ViewWidget::report_size.
    return state;
}

WindowPlacement QtPlatform::tk_window_placement()
{
    WindowPlacement p;
    MainWindow* w = impl_->window;
    if (!w) return p;
    // The window is placed by its frame's corner and sized by its own size, as at creation.
    QRect r(w->pos(), w->size());
    // A maximised window's own rectangle is about the size of the screen. What is wanted is the
    // rectangle it returns to; if Qt knows none, the current one is kept.
    if (w->isMaximized() || w->isMinimized()) {
        QRect normal = w->normalGeometry();
        if (normal.isValid()) r = normal;
    }
    p.use_rect = true;
    p.x = r.x();
    p.y = r.y();
    p.width = r.width();
    p.height = r.height();
    return p;
}

void QtPlatform::tk_window_destroy()
{
    MainWindow* w = impl_->window;
    if (!w) return;
    // The flag and the detach come before hide(), as hiding already causes activation and other
    // events. The pointers are cleared last, and from then on the calls that test them do nothing
    // although the widget still exists.
    w->destroying = true;
    impl_->view->detach();
    w->hide();
    w->deleteLater();  // it may be inside one of its own event handlers now
    impl_->window = nullptr;
    impl_->view = nullptr;
    impl_->built.clear();
    impl_->bar_built = false;
}

void QtPlatform::tk_set_title(const std::string& title)
{
    if (impl_->window) impl_->window->setWindowTitle(qtext(title));
}

void QtPlatform::tk_show(const Rect& rect)
{
    // repaint() draws before it returns, where update() would wait for the event loop. The picture
    // thus also changes during long work, when that loop is not running.
    if (impl_->view && impl_->view->isVisible())
        impl_->view->repaint(QRect(rect.left, rect.top, rect.width(), rect.height()));
}

bool QtPlatform::tk_is_foreground()
{
    return impl_->window && impl_->window->isActiveWindow();
}

void QtPlatform::tk_activate()
{
    if (!impl_->window) return;
    impl_->window->raise();
    impl_->window->activateWindow();
    impl_->view->setFocus();
}

Point QtPlatform::tk_cursor_pos()
{
    if (!impl_->view) return {};
    // Relative to the view, so the values are negative or larger than the view when the pointer is
    // outside it.
    QPoint p = impl_->view->mapFromGlobal(QCursor::pos());
    return {p.x(), p.y()};
}

int QtPlatform::tk_key_state_now(uint32_t key)
{
    Qt::KeyboardModifier modifier = Qt::NoModifier;
    if (key == vk::control) modifier = Qt::ControlModifier;
    else if (key == vk::shift) modifier = Qt::ShiftModifier;
    else if (key == vk::alt) modifier = Qt::AltModifier;
    else return -1;  // other keys are known from their key messages only
    // Asks the window system for the state at this moment. The plain keyboardModifiers() would
    // give the state as of the last event, which is out of date while no events are read.
    return QGuiApplication::queryKeyboardModifiers().testFlag(modifier) ? 1 : 0;
}

void QtPlatform::tk_set_cursor(CursorShape shape)
{
    if (!impl_->view) return;
    Qt::CursorShape q = Qt::ArrowCursor;
    switch (shape) {
    case CursorShape::Arrow: q = Qt::ArrowCursor; break;
    case CursorShape::Wait: q = Qt::WaitCursor; break;
    case CursorShape::Cross: q = Qt::CrossCursor; break;
    case CursorShape::SizeAll: q = Qt::SizeAllCursor; break;
    case CursorShape::PointingHand: q = Qt::PointingHandCursor; break;
    }
    // Set on the view only; the menu bar and the frame keep their own pointer.
    impl_->view->setCursor(q);
}

// ---- menus ----

namespace {

// Compares the structure only: the number of entries, separators, sub-menus and command numbers,
// at every depth. Texts, marks and greying are left out because update_states can change them in
// place. Renaming an entry therefore keeps the bar, while adding one makes it be rebuilt.
bool same_shape(const Menu& model, const std::vector<BuiltItem>& built)
{
    // Tested first, since the loop walks both lists with one index.
    if (static_cast<size_t>(model.count()) != built.size()) return false;
    for (size_t i = 0; i < built.size(); ++i) {
        const MenuItem& m = model.items[i];
        const BuiltItem& b = built[i];
        if (m.separator != b.separator || m.is_popup() != b.popup) return false;
        if (!m.separator && !m.is_popup() && m.id != b.id) return false;
        if (m.is_popup() && !same_shape(*m.popup, b.children)) return false;
    }
    return true;
}

void apply_state(QAction* action, const MenuItem& item)
{
    QString text = qtext(item.text);
    // Setting a text makes Qt lay out the menu again, so an unchanged one is left alone.
    if (action->text() != text) action->setText(text);
    action->setEnabled(!item.greyed);
    if (!item.is_popup()) {
        // An action shows a mark only if it is checkable, so this comes first. Unmarked entries
        // are not checkable at all, and a click therefore toggles only the marked ones.
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
    }
}

// Call it only after same_shape has said yes: it indexes the model by the built list without a
// check and follows a sub-menu wherever the model has one.
void update_states(const Menu& model, std::vector<BuiltItem>& built)
{
    for (size_t i = 0; i < built.size(); ++i) {
        const MenuItem& m = model.items[i];
        BuiltItem& b = built[i];
        if (b.action && !m.separator) apply_state(b.action, m);
        if (m.is_popup()) update_states(*m.popup, b.children);
    }
}

}  // namespace

// Fills a Qt menu (or the bar) from the model; chosen commands are posted.
template <class Target>
static void build_into(QtPlatform& platform, Target* target, const Menu& model, std::vector<BuiltItem>& built)
{
    // The list is filled entry by entry in the order of the model, separators included, so that
    // the same index means the same entry in both. Sub-menus do likewise in `children` by
    // recursion. same_shape and update_states depend on this.
    built.clear();
    for (const MenuItem& item : model.items) {
        BuiltItem b;
        b.separator = item.separator;
        b.popup = item.is_popup();
        b.id = item.id;
        if (item.separator) {
            b.action = target->addSeparator();
        } else if (item.is_popup()) {
            QMenu* sub = target->addMenu(qtext(item.text));
            build_into(platform, sub, *item.popup, b.children);
            b.action = sub->menuAction();
        } else {
            b.action = target->addAction(qtext(item.text));
            // Copied, because the connected function outlives the model entry it was built from:
            // the program may replace its menu while this bar is still shown.
            uint32_t id = item.id;
            b.action->setData(static_cast<uint>(id));
            QAction* action = b.action;
            QObject::connect(action, &QAction::triggered, [&platform, id, action] {
                platform.post_command(id);
                // A marked entry toggles itself when clicked: the mark is the program's to set.
                if (const MenuItem* shown = platform.menu().find(id)) action->setChecked(shown->checked);
            });
        }
        if (!item.separator) apply_state(b.action, item);
        built.push_back(std::move(b));
    }
}

void QtPlatform::tk_menu_changed()
{
    MainWindow* w = impl_->window;
    if (!w) return;
    const Menu& model = menu();
    // The cheap path: with the same structure the existing actions only get their new texts and
    // states, and the bar, even one with a menu open, stays in place.
    if (impl_->bar_built && same_shape(model, impl_->built)) {
        update_states(model, impl_->built);
        return;
    }
    auto* bar = new QMenuBar;
    build_into(*this, bar, model, impl_->built);
    for (size_t i = 0; i < impl_->built.size(); ++i) {
        QAction* a = impl_->built[i].action;
        // Only the drop-downs of the bar itself are connected. Deeper sub-menus are brought up to
        // date together with the drop-down that holds them, as update_states goes all the way
        // down.
        if (QMenu* drop = a ? a->menu() : nullptr) {
            QObject::connect(drop, &QMenu::aboutToShow, [this] {
                // The opening drop-down must not be rebuilt under the user's hand; a changed
                // shape is rebuilt once the event has been handled.
                if (same_shape(menu(), impl_->built)) update_states(menu(), impl_->built);
                else QTimer::singleShot(0, impl_->waker.get(), [this] { tk_menu_changed(); });
                QtBridge::menu_select(*this);
            });
        }
    }
    w->setMenuBar(bar);  // the old bar is deleted
    impl_->bar_built = true;
}

uint32_t QtPlatform::tk_popup_menu(const Menu& popup, Point at)
{
    // The menu lives for this call only and takes its actions with it, so nothing may keep a
    // pointer to them.
    QMenu menu(impl_->window);
    for (const MenuItem& item : popup.items) {
        if (item.separator) {
            menu.addSeparator();
        } else if (!item.is_popup()) {
            QAction* a = menu.addAction(qtext(item.text));
            a->setData(static_cast<uint>(item.id));
            apply_state(a, item);
        }
    }
    QPoint where = impl_->view ? impl_->view->mapToGlobal(QPoint(at.x, at.y)) : QPoint(at.x, at.y);
    // Blocks in a nested event loop until the user chooses or dismisses the menu. A dismissal
    // gives null, posts nothing and returns 0.
    QAction* chosen = menu.exec(where);
    if (!chosen) return 0;
    uint32_t id = chosen->data().toUInt();
    // The command is already in the queue when its number is returned, so a caller that posted it
    // again would run it twice.
    post_command(id);
    return id;
}

// ---- dialogs and processes ----

int QtPlatform::tk_message_box(std::string_view text, std::string_view caption, BoxButtons buttons,
                               BoxIcon icon)
{
    QMessageBox::Icon qicon = QMessageBox::NoIcon;
    switch (icon) {
    case BoxIcon::None: qicon = QMessageBox::NoIcon; break;
    case BoxIcon::Information: qicon = QMessageBox::Information; break;
    case BoxIcon::Warning: qicon = QMessageBox::Warning; break;
    case BoxIcon::Error: qicon = QMessageBox::Critical; break;
    case BoxIcon::Question: qicon = QMessageBox::Question; break;
    }
    QMessageBox::StandardButtons qbuttons = QMessageBox::Ok;
    switch (buttons) {
    case BoxButtons::Ok: qbuttons = QMessageBox::Ok; break;
    case BoxButtons::OkCancel: qbuttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case BoxButtons::YesNo: qbuttons = QMessageBox::Yes | QMessageBox::No; break;
    case BoxButtons::YesNoCancel: qbuttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    }
    // The answer that stands in when nobody can be asked: No for a Yes/No box, OK for a box with
    // OK alone, Cancel for the others. It is thus one of the answers the box would have offered.
    const int unanswered = buttons == BoxButtons::YesNo ? BoxNo : buttons == BoxButtons::Ok ? BoxOk : BoxCancel;
    // A program that is ending must not open a box, as it would wait in a nested loop for an
    // answer nobody gives.
    if (end_requested()) return unanswered;
    // The caption is often a path or an alarm's text, which a window manager cuts in the title:
    // the box shows it above the message as well.
    QMessageBox box(qicon, qtext(std::string(caption)), QString(), qbuttons, impl_->window);
    // Without this Qt guesses from the main text whether it is markup, and a caption with angle
    // brackets could lose part of itself.
    box.setTextFormat(Qt::PlainText);
    if (caption.empty()) {
        box.setText(qtext(std::string(text)));
    } else {
        box.setText(qtext(std::string(caption)));
        box.setInformativeText(qtext(std::string(text)));
    }
    // Changing a window flag hides a window that is already shown, so this has to be done before
    // exec().
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    qt_prefer_japanese_glyphs(box);
    switch (box.exec()) {
    case QMessageBox::Yes: return BoxYes;
    case QMessageBox::No: return BoxNo;
    case QMessageBox::Cancel: return BoxCancel;
    default: return unanswered;
    }
}

int QtPlatform::tk_dialog_run(DialogView& view, DialogLogic& logic)
{
    return qt_dialog_run(impl_->window, view, logic);
}

int QtPlatform::tk_file_dialog(const FileDialogRequest& request, FileDialogResult& result)
{
    return qt_file_dialog(impl_->window, request, result);
}

int QtPlatform::tk_colour_dialog(ColourRequest& request)
{
    return qt_colour_dialog(impl_->window, request);
}

int QtPlatform::tk_clipboard_put(const MemorySurface& picture)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || picture.width <= 0 || picture.height <= 0) return 0;
    const QImage image(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width, picture.height,
                       static_cast<qsizetype>(picture.stride) * 4, QImage::Format_RGB32);
    // The image wraps the caller's pixels, but the clipboard keeps the picture after this call has
    // returned, so it must get a copy of its own.
    clipboard->setImage(image.copy());
    return 1;
}

int QtPlatform::spawn(const std::vector<std::string>& argv, const std::string& dir)
{
    proc_reap(impl_->started);
    pid_t pid = proc_spawn(argv, dir);
    // Success means only that a process was started; how it ends is not reported here. Its pid is
    // kept for proc_reap, which is called before the next start and in the destructor.
    if (pid <= 0) return 0;
    impl_->started.push_back(pid);
    return 1;
}

// ---- pictures ----

int QtPlatform::grab_window(MemorySurface& out)
{
    if (!impl_->window) return 0;
    // grab() renders the window with its menu bar into a picture, without the desktop's frame and
    // whatever covers it on the screen. On a scaled display the picture has more pixels than the
    // window's nominal size, so the sizes below come from the image.
    QImage image = impl_->window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    out.resize(image.width(), image.height(), 0);
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        // The rows are written without gaps: in a picture 800 wide, row 2 begins at element 1600.
        // This relies on resize() having laid out the surface the same way.
        std::copy(row, row + image.width(), out.pixels.begin() + static_cast<long>(y) * image.width());
    }
    return 1;
}

int QtPlatform::save_window_png(const std::string& path)
{
    if (!impl_->window) return 0;
    return impl_->window->grab().save(qtext(path), "PNG") ? 1 : 0;
}

// ---- companion windows ----

std::unique_ptr<StatusPainter> QtPlatform::companion_status_painter(int32_t id, int32_t font_pixels)
{
    return std::make_unique<QtStatusPainter>(
        [this, id]() -> SurfaceView {
            // Looked up at each call, since the companion may be closed or its surface replaced
            // after the painter was made. An empty view then stands for nothing to paint on.
            RasterSurface* s = companion_surface(id);
            if (!s || s->pixels.empty()) return {};
            return {s->pixels.data(), s->width, s->height, s->stride};
        },
        font_pixels);
}

Rect QtPlatform::tk_window_frame()
{
    if (!impl_->window) return {};
    const QRect r = impl_->window->frameGeometry();
    // Right and bottom lie one past the last pixel. QRect::right() gives the last pixel itself, so
    // the sums are made by hand: left 100 and width 300 give 400, where right() would say 399.
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

int QtPlatform::tk_companion_create(int32_t id, const std::string& title, int32_t width, int32_t height)
{
    if (!impl_->window) return 0;
    auto* w = new CompanionWidget(*this, id, impl_->window, width, height);
    w->setWindowTitle(qtext(title));
    qt_prefer_japanese_glyphs(*w);
    // The list grows to the highest number used: number 3 in an empty list makes three slots, the
    // first two null. The number must be at least 1. The new window stays hidden until
    // tk_companion_show.
    if (size_t(id) > impl_->companions.size()) impl_->companions.resize(size_t(id), nullptr);
    impl_->companions[size_t(id - 1)] = w;
    return 1;
}

void QtPlatform::tk_companion_destroy(int32_t id)
{
    CompanionWidget* w = impl_->companion(id);
    if (!w) return;
    // The slot is emptied and the widget detached before it is hidden, so that events caused by
    // hiding find no companion under this number and do not reach the platform.
    impl_->companions[size_t(id - 1)] = nullptr;
    w->detach();
    w->hide();
    w->deleteLater();  // it may be inside one of its own event handlers now
}

void QtPlatform::tk_companion_show(int32_t id, bool shown)
{
    CompanionWidget* w = impl_->companion(id);
    if (!w) return;
    if (shown) {
        w->show();
        w->raise();
    } else {
        w->hide();
    }
}

void QtPlatform::tk_companion_move(int32_t id, int32_t x, int32_t y)
{
    if (CompanionWidget* w = impl_->companion(id)) w->move(x, y);
}

Rect QtPlatform::tk_companion_frame(int32_t id)
{
    CompanionWidget* w = impl_->companion(id);
    if (!w) return {};
    const QRect r = w->frameGeometry();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void QtPlatform::tk_companion_set_title(int32_t id, const std::string& title)
{
    if (CompanionWidget* w = impl_->companion(id)) w->setWindowTitle(qtext(title));
}

void QtPlatform::tk_companion_show_part(int32_t id, const Rect& rect)
{
    CompanionWidget* w = impl_->companion(id);
    // Draws at once, as tk_show does for the main window, so the part is on the screen before the
    // call returns.
    if (w && w->isVisible()) w->repaint(QRect(rect.left, rect.top, rect.width(), rect.height()));
}

void QtPlatform::tk_companion_focus(int32_t id)
{
    CompanionWidget* w = impl_->companion(id);
    if (!w) return;
    w->activateWindow();
    w->setFocus();
}

bool QtPlatform::tk_companion_is_foreground(int32_t id)
{
    CompanionWidget* w = impl_->companion(id);
    return w && w->isActiveWindow();
}

Point QtPlatform::tk_companion_cursor_pos(int32_t id)
{
    CompanionWidget* w = impl_->companion(id);
    if (!w) return {};
    const QPoint p = w->mapFromGlobal(QCursor::pos());
    return {p.x(), p.y()};
}

void QtPlatform::tk_companion_timer_start(int32_t id, uint32_t timer, uint32_t ms)
{
    if (CompanionWidget* w = impl_->companion(id)) w->timer(timer)->start(static_cast<int>(ms));
}

void QtPlatform::tk_companion_timer_stop(int32_t id, uint32_t timer)
{
    // Stopping a timer that was never started makes an idle one, which does no harm.
    if (CompanionWidget* w = impl_->companion(id)) w->timer(timer)->stop();
}

QWidget* QtPlatform::companion_widget(int32_t id) { return impl_->companion(id); }

int QtPlatform::save_companion_png(int32_t id, const std::string& path)
{
    CompanionWidget* w = impl_->companion(id);
    if (!w) return 0;
    return w->grab().save(qtext(path), "PNG") ? 1 : 0;
}

// ---- modeless dialogs ----

int QtPlatform::tk_modeless_open(int32_t id, DialogView& view)
{
    if (!impl_->window) return 0;
    impl_->closed_modeless.clear();
    // The callback carries the number, so the platform knows which dialog an event came from. If a
    // dialog is still held under this number, the assignment destroys it once the new one has been
    // made.
    impl_->modeless[id] = std::make_unique<QtModelessDialog>(
        impl_->window, view, [this, id](const DialogEvent& e) { QtBridge::modeless_event(*this, id, e); });
    return 1;
}

void QtPlatform::tk_modeless_close(int32_t id)
{
    auto it = impl_->modeless.find(id);
    if (it == impl_->modeless.end()) return;
    // Detached first, so that it vanishes from the screen now although the object stays until the
    // single shot below. An event still running inside the dialog can then return into a live
    // object.
    it->second->detach();
    impl_->closed_modeless.push_back(std::move(it->second));
    impl_->modeless.erase(it);
    // The waker as context cancels the call if the platform goes first. Impl is held by pointer,
    // so its address stays valid for as long as the waker lives.
    QTimer::singleShot(0, impl_->waker.get(), [impl = impl_.get()] { impl->closed_modeless.clear(); });
}

void QtPlatform::tk_modeless_show(int32_t id, bool shown)
{
    auto it = impl_->modeless.find(id);
    if (it != impl_->modeless.end()) it->second->show(shown);
}

void QtPlatform::tk_modeless_move(int32_t id, Point at)
{
    auto it = impl_->modeless.find(id);
    if (it == impl_->modeless.end() || !impl_->view) return;
    // The point comes in coordinates of the view, while the dialog is placed by screen position.
    // With the view's corner at (200, 150), the point (10, 20) puts the dialog's outer corner at
    // (210, 170).
    const QPoint screen = impl_->view->mapToGlobal(QPoint(at.x, at.y));
    it->second->move(screen.x(), screen.y());
}

void QtPlatform::tk_modeless_sync(int32_t id)
{
    auto it = impl_->modeless.find(id);
    if (it != impl_->modeless.end()) it->second->sync();
}
