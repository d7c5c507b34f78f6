// The window platform: the one main window fed with our own messages through one window
// procedure, the modeless companion windows beside it with procedures of their own, a
// first-in first-out queue of posted messages, seven timers by identifier, the pump
// that long work calls with its busy mode and key table, the window and back-buffer surfaces,
// the menu bar, message boxes and started processes.
//
// `Platform` holds every rule that does not depend on a toolkit (queue order, timer arming, busy
// filtering, deferred close, the pump's clock throttle). platform/qt/ shows it on a display;
// platform/headless/ is a fake with a virtual clock that tests and batch runs drive.
//
// Everything runs on the main thread.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/printer.h"
#include "platform/progress_window.h"
#include "platform/raster.h"
#include "platform/status_cell.h"

// Key codes of the key messages and of the key table. The settings store the stop keys in this
// numbering (STOP KEY 0x20, 0x13 or 0x11; ESCAPE KEY 0x03, 0x13 or 0x1B). Letters and digits are
// their upper-case ASCII codes.
namespace vk {
constexpr uint32_t lbutton = 0x01, rbutton = 0x02, cancel = 0x03, mbutton = 0x04;
constexpr uint32_t back = 0x08, tab = 0x09, enter = 0x0D;
constexpr uint32_t shift = 0x10, control = 0x11, alt = 0x12, pause = 0x13;
constexpr uint32_t escape = 0x1B, space = 0x20;
constexpr uint32_t page_up = 0x21, page_down = 0x22, end = 0x23, home = 0x24;
constexpr uint32_t left = 0x25, up = 0x26, right = 0x27, down = 0x28;
constexpr uint32_t insert = 0x2D, del = 0x2E;
constexpr uint32_t numpad0 = 0x60, multiply = 0x6A, add = 0x6B, subtract = 0x6D, decimal = 0x6E,
                   divide = 0x6F;
constexpr uint32_t f1 = 0x70;  // F1 to F12 are f1 + 0 to f1 + 11
constexpr uint32_t oem_plus = 0xBB, oem_comma = 0xBC, oem_minus = 0xBD, oem_period = 0xBE,
                   oem_slash = 0xBF, oem_at = 0xC0;
}  // namespace vk

// Held buttons and modifier keys of a mouse or key message.
namespace mods {
constexpr uint32_t lbutton = 0x01, rbutton = 0x02, shift = 0x04, control = 0x08, mbutton = 0x10,
                   alt = 0x20;
}

enum class MsgKind : int32_t {
    Create = 1,
    Destroy,
    Size,
    Move,
    Paint,
    Close,
    Activate,
    WindowPosChanged,
    MenuSelect,
    Command,
    KeyDown,
    KeyUp,
    LButtonDown,
    LButtonUp,
    RButtonDown,
    RButtonUp,
    MouseMove,
    MouseWheel,
    Timer,
    DropFiles,
    CloseWaiting,  // a close request waits for the work in progress (sent once, while busy)
};

const char* msg_kind_name(MsgKind kind);

enum SizeState : int32_t { SizeRestored = 0, SizeMinimised = 1, SizeMaximised = 2 };

// A rectangle in pixels; right and bottom lie just outside it.
struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const Rect&) const = default;
};

// The smallest rectangle holding both; an empty one adds nothing.
Rect rect_union(const Rect& a, const Rect& b);
// The part of `a` inside `b`; empty when they do not meet.
Rect rect_intersect(const Rect& a, const Rect& b);

struct Point {
    int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// One message of the window procedure.
struct Msg {
    MsgKind kind = MsgKind::Command;
    uint32_t id = 0;       // Command: CommandId; Timer: TimerId; KeyDown/KeyUp: key code (vk)
    int64_t param = 0;     // Command: the parameter a batch step hands over, 0 from menus and keys
    uint32_t ch = 0;       // KeyDown/KeyUp: the key's character ('A', '7', '+', '@', '/'), or 0
    uint32_t mods = 0;     // held buttons and modifiers (mods::)
    int32_t x = 0, y = 0;  // mouse, wheel and drop: client point; Move: client origin on screen
    int32_t width = 0, height = 0;  // Size: the new client size (0 x 0 when minimised)
    int32_t wheel = 0;     // MouseWheel: signed distance, 120 per notch
    int32_t state = 0;     // Size: SizeState; Activate: 1 becoming active, 0 losing it;
                           // Command: 1 when an accelerator gave it; KeyDown: 1 when the
                           // held key repeats
    Rect rect;             // Paint: the part of the client area to repaint
    std::vector<std::string> paths;  // DropFiles: the dropped files in drop order
};

Msg msg_command(uint32_t id, int64_t param = 0);
Msg msg_key(MsgKind kind, uint32_t key, uint32_t ch = 0, uint32_t mods = 0);
Msg msg_mouse(MsgKind kind, int32_t x, int32_t y, uint32_t mods = 0);
Msg msg_wheel(int32_t wheel, int32_t x, int32_t y, uint32_t mods = 0);
Msg msg_drop(std::vector<std::string> paths, int32_t x = 0, int32_t y = 0);

// Wheel distance of 120 per notch from a device that sends parts of a notch (a touchpad, a fine
// wheel): the parts are added up and handed on as whole notches. A turn the other way starts
// afresh.
struct WheelNotches {
    int32_t rest = 0;
    // The distance to send now (a multiple of 120, 0 while the notch is not complete).
    int32_t add(int32_t delta);
};

// The window procedure. Messages it does not handle go to Platform::default_proc.
struct WindowProc {
    virtual ~WindowProc() = default;
    virtual int64_t window_proc(const Msg& msg) = 0;
};

// A 32-bit RGB surface: pixel 0xAARRGGBB with the top byte ignored (the window shows every pixel
// opaque). `stride` counts pixels from one row to the next.
struct SurfaceView {
    uint32_t* pixels = nullptr;
    int width = 0, height = 0, stride = 0;
};

// Memory behind a surface, rows packed (stride = width). It is a raster surface, so that the
// view draws on the window's own memory.
struct MemorySurface : RasterSurface {
    // Sizes the surface (negative sizes count as 0) and fills it with `fill`.
    void resize(int w, int h, uint32_t fill);
    SurfaceView view();
};

// Where and how the main window opens. `show`: 1 normal, 2 minimised, 3 maximised (the
// settings' "SHOW" value; other values open it normal).
struct WindowPlacement {
    bool use_rect = false;  // false: the toolkit's default position and size
    int32_t x = 0, y = 0, width = 0, height = 0;  // outer rectangle
    int32_t show = 1;
};

// Accelerators: a key with modifiers gives a command instead of its key message.
enum AccelFlags : uint32_t { AccelVirtKey = 0x01, AccelShift = 0x04, AccelControl = 0x08, AccelAlt = 0x10 };
struct Accelerator {
    uint32_t key;      // a key code with AccelVirtKey, else the character the key gives
    uint32_t flags;    // AccelFlags
    uint32_t command;
};

enum class BoxButtons : int32_t { Ok, OkCancel, YesNo, YesNoCancel };
enum class BoxIcon : int32_t { None, Information, Warning, Error, Question };
enum BoxAnswer : int32_t { BoxOk = 1, BoxCancel = 2, BoxYes = 6, BoxNo = 7 };

enum class CursorShape : int32_t { Arrow, Wait, Cross, SizeAll, PointingHand };

// How often the pump looks: toolkit input (key table, repaints) at most every `input_ms`, one
// queued message at most every `look_ms` (strictly more than that must have passed).
struct PumpTiming {
    uint32_t input_ms = 10;
    uint32_t look_ms = 3000;
};

constexpr uint32_t kTimerCount = 7;         // timers 1 to 7
constexpr uint32_t kTimerMinimumMs = 10;    // shorter intervals are raised to this

class Platform {
public:
    Platform();
    virtual ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    // ---- the main window ----

    // The menu bar. Build it before window_create; change it at any time. The window shows the
    // changes after the message being handled returns, or at once with menu_redraw.
    Menu& menu() { return menu_; }
    void menu_redraw();
    void set_accelerators(std::vector<Accelerator> table);

    // Creates and shows the window: Create is sent first (a result of -1 refuses the window),
    // then Size, Move and Activate as shown, then the first Paint. Returns 1, or 0 when the
    // window cannot be made (already made, refused by Create, or by the toolkit).
    int window_create(WindowProc& proc, const WindowPlacement& placement);
    // Sends Destroy and removes the window. The procedure posts the quit message itself.
    void window_destroy();
    bool window_exists() const { return window_state_ == WindowState::Live; }
    void window_set_title(std::string_view title);
    const std::string& window_title() const { return title_; }
    // The client area, (0, 0) to its size; 0 x 0 while minimised or without a window.
    Rect client_rect() const;
    int32_t size_state() const { return size_state_; }
    // Where the window stands when it is not minimised or maximised (its outer rectangle, as
    // WindowPlacement takes it), and its show state: 1 normal, 2 minimised, 3 maximised. Also
    // answered while the window's Destroy message is handled.
    WindowPlacement window_placement();

    // The surface the window shows. Drawing on it reaches the screen with window_flush, or with
    // the next paint. Its memory is replaced at each Size message: take the view again then.
    SurfaceView window_surface() { return window_surface_.view(); }
    // The same memory as a raster surface to draw on; the object stays while the window lives,
    // its size follows the client area.
    RasterSurface& window_raster() { return window_surface_; }
    // The desktop-sized back buffer; it lives as long as the window.
    SurfaceView back_buffer() { return back_buffer_.view(); }
    // Marks a part of the client area (null: all of it) for repainting.
    void window_invalidate(const Rect* rect = nullptr);
    // Sends Paint at once when something is marked, then shows the painted part.
    void window_update();
    // Puts the given part of the window surface on the screen now, without a Paint.
    void window_flush(const Rect& rect);
    // The marked part not yet repainted.
    Rect invalid_rect() const { return invalid_; }

    // A painter of status cells on the window surface (the information panel). It draws without
    // putting anything on the screen: the caller shows what it drew with window_flush.
    // `font_pixels` is the height of its font.
    virtual std::unique_ptr<StatusPainter> window_status_painter(int32_t font_pixels) = 0;

    bool window_is_foreground() { return tk_is_foreground(); }
    void window_activate() { tk_activate(); }
    // The mouse position in client coordinates.
    Point cursor_pos() { return tk_cursor_pos(); }
    void set_cursor(CursorShape shape) { tk_set_cursor(shape); }

    // ---- messages ----

    // Hands the message to the window procedure now and returns its result.
    int64_t send(const Msg& msg);
    int64_t send_command(uint32_t id, int64_t param = 0) { return send(msg_command(id, param)); }
    // Appends the message to the queue; the message loop delivers the queue in order.
    void post(const Msg& msg);
    void post_command(uint32_t id, int64_t param = 0) { post(msg_command(id, param)); }
    // Ends the message loop once the messages posted before it are delivered.
    void post_quit(int exit_code);
    bool quit_posted() const { return quit_posted_; }
    int exit_code() const { return exit_code_; }
    size_t queued() const { return queue_.size(); }
    // What the window does with a message its procedure does not handle: Close destroys the
    // window, everything else is ignored. Returns 0.
    int64_t default_proc(const Msg& msg);
    // Runs until the quit message; returns its exit code.
    virtual int message_loop() = 0;

    // ---- the end signals ----

    // The end signal the process received (SIGTERM, SIGINT, SIGHUP), 0 while none came.
    int end_signal() const;
    bool end_requested() const { return end_signal() != 0; }
    // Turns a received end signal into a close request, once (deferred while busy, as any close
    // request is). The pump and the message loop call it; a toolkit whose loop sleeps calls it
    // when the signal's wake pipe becomes readable.
    void poll_end_request();

    // ---- timers ----

    // Arms timer `id` (1 to 7) to tick every `ms` milliseconds (at least kTimerMinimumMs).
    // Arming an armed timer replaces its interval and restarts its period. Returns 1, or 0 for
    // an identifier outside 1 to 7.
    int timer_set(uint32_t id, uint32_t ms);
    // Stops timer `id`. Returns 1 when it was armed, else 0.
    int timer_kill(uint32_t id);
    bool timer_armed(uint32_t id) const;
    uint32_t timer_interval(uint32_t id) const;
    // The clock in milliseconds (wraps like a 32-bit tick count).
    uint32_t tick_ms() { return tk_clock_ms(); }
    // Waits `ms` milliseconds on the main thread without handling any message (the short waits
    // of a blinking cell or a pressed button).
    void sleep_ms(uint32_t ms) { tk_sleep(ms); }

    // ---- long work ----

    // Brackets long work (a run, an offset, a file read). While work runs or the pump reads
    // input, the platform is busy: key and mouse input only goes into the key table, timer ticks
    // are dropped, posted messages wait for the pump, a close request and a size change wait
    // until the work has ended and its message handler has returned. Work may nest.
    void work_begin();
    void work_end();
    bool busy() const { return work_depth_ > 0 || pump_depth_ > 0; }
    // The pump that long work calls often: reads toolkit input at most every timing.input_ms;
    // at most every timing.look_ms it takes one posted message (or, with none, the pending
    // paint) and hands it to the procedure, or drops it when `dispatch` is false. Returns 1
    // when it took a message, else 0.
    int pump_messages(bool dispatch = true);
    PumpTiming timing;
    // True when the key (a key code, or vk::lbutton/rbutton/mbutton) is held now. While long
    // work runs it is also true once for a key pressed and released since this key was last
    // asked for, so that a tap between two polls is not lost; outside long work only the state
    // now counts. Reads the toolkit's input first when busy and timing.input_ms has passed.
    bool key_is_down(uint32_t key);
    // Input taken into the key table while busy instead of reaching the procedure.
    uint64_t input_held_back() const { return input_held_back_; }
    uint64_t ticks_dropped() const { return ticks_dropped_; }

    // ---- dialogs and processes ----
    //
    // Message boxes, pop-up menus and dialogs are modal: while one is open, posted messages wait
    // in the queue and are delivered once the last one has closed (timers tick, so a tick may
    // post), and input meant for the main window only reaches the key table.

    // A topmost message box owned by the main window; returns a BoxAnswer. The box shows its
    // caption inside too, since a window title may be cut.
    int message_box(std::string_view text, std::string_view caption, BoxButtons buttons, BoxIcon icon);
    // Shows a pop-up menu at a client point; a chosen entry is posted as its command. Returns
    // the chosen command, 0 when none was chosen.
    uint32_t popup_menu(const Menu& popup, Point at);
    // A modal dialog, topmost and owned by the main window, built from the view's template and
    // showing the view; each user action goes to `logic` and the view is shown again after it.
    // Returns the code with which the logic ended the dialog.
    int dialog_run(DialogView& view, DialogLogic& logic);
    // A common file dialog. Returns 1 with `result` filled when the user chose a file, 0 when the
    // dialog was cancelled or failed (`result` is then untouched).
    int file_dialog(const FileDialogRequest& request, FileDialogResult& result);
    // The toolkit's colour chooser, topmost, starting from the request's colour with its custom
    // colours. Returns 1 when the user chose a colour (request.colour is then the choice), 0 when
    // cancelled; the custom colours are written back in either case.
    int colour_dialog(ColourRequest& request);
    // Open message boxes, pop-up menus and dialogs.
    int modal_depth() const { return modal_depth_; }
    // Starts a program by its argument list (never through a shell). Returns 1, or 0 when it
    // cannot be started.
    virtual int spawn(const std::vector<std::string>& argv, const std::string& dir) = 0;
    // The progress window of long work, owned by the main window (one at a time).
    virtual ProgressWindow& progress_window() = 0;
    // Puts a copy of the rectangle of `source` (its part inside the surface) on the clipboard as
    // a picture. Returns 1, or 0 when nothing could be put there.
    int clipboard_put_picture(const RasterSurface& source, const Rect& rect);
    // The printer of the print command (platform/printer.h), and its dialog shown as a modal
    // dialog. print_dialog returns 1 when the user chose to print, 0 when cancelled.
    virtual Printer& printer() = 0;
    int print_dialog();
    // This program's top-level windows, the main window among them, visible or not.
    virtual int32_t window_count() = 0;

    // ---- companion windows ----
    //
    // Modeless windows in front of the main window (the tool window and the command menu), each
    // with its own procedure and client surface, made hidden and placed by the program. A
    // companion's procedure gets Create as it is made, then Paint (when it is marked, once the
    // main window's queue and paint are done, or at once by companion_update), LButtonDown,
    // LButtonUp, MouseMove, MouseWheel, KeyDown and KeyUp (client coordinates of the companion),
    // Timer (its own timers 1 to 7) and Close (its close box; the procedure decides). Its input
    // and its timer ticks follow the main window's rules: while long work runs or a modal dialog
    // is open, input only reaches the key table and ticks are dropped. Companions are removed with
    // the main window.

    // Makes a hidden companion with a client area of width x height pixels. Returns its number
    // (1 or more), or 0 without a main window or when the toolkit cannot make it.
    int32_t companion_create(WindowProc& proc, std::string_view title, int32_t width, int32_t height);
    // Removes it without sending it anything; its timers stop.
    void companion_destroy(int32_t id);
    bool companion_exists(int32_t id) const { return find_companion(id) != nullptr; }
    int32_t companion_count() const;
    void companion_show(int32_t id, bool shown);
    bool companion_visible(int32_t id) const;
    // Moves its outer top-left corner to (x, y) on the screen, without resizing it.
    void companion_move(int32_t id, int32_t x, int32_t y);
    // Its outer rectangle on the screen, frame included; empty when it does not exist.
    Rect companion_frame(int32_t id);
    void companion_set_title(int32_t id, std::string_view title);
    std::string companion_title(int32_t id) const;
    // Its client surface, null when it does not exist.
    RasterSurface* companion_surface(int32_t id);
    // Marks it for repainting.
    void companion_invalidate(int32_t id);
    bool companion_paint_pending() const;
    // Sends it Paint now, also during long work (a redraw that cannot wait for the loop).
    void companion_update(int32_t id);
    // Puts a drawn part of its surface on the screen.
    void companion_flush(int32_t id, const Rect& rect);
    // A painter of status cells on its surface; it does not put what it drew on the screen.
    virtual std::unique_ptr<StatusPainter> companion_status_painter(int32_t id, int32_t font_pixels) = 0;
    // Gives it the keyboard focus.
    void companion_focus(int32_t id);
    bool companion_is_foreground(int32_t id);
    // The mouse position in its client coordinates.
    Point companion_cursor_pos(int32_t id);
    // Its own timers 1 to 7, as timer_set and timer_kill.
    int companion_timer_set(int32_t id, uint32_t timer, uint32_t ms);
    int companion_timer_kill(int32_t id, uint32_t timer);
    bool companion_timer_armed(int32_t id, uint32_t timer) const;
    uint32_t companion_timer_interval(int32_t id, uint32_t timer) const;
    // The main window's outer rectangle on the screen, frame included; empty without one.
    Rect window_frame();

    // ---- modeless dialogs ----
    //
    // A dialog that stays open while the main window goes on working: built from its view's
    // template like a modal one, topmost and owned by the main window, but neither waited for
    // nor counted in modal_depth. Each user action goes to its logic and the view is shown again
    // after it; a result other than kDialogGoOn hides the dialog, which exists until it is
    // closed. The view and the logic must outlive the dialog. Modeless dialogs are removed with
    // the main window.

    // Makes one, hidden, over a view that its logic has filled. Returns its number (1 or more),
    // or 0 without a main window or when the toolkit cannot make it.
    int32_t modeless_open(DialogView& view, DialogLogic& logic);
    // Removes it; nothing is sent to its logic.
    void modeless_close(int32_t id);
    bool modeless_exists(int32_t id) const;
    void modeless_show(int32_t id, bool shown);
    bool modeless_visible(int32_t id) const;
    // Moves its outer top-left corner to the main window's client point `at`, without resizing it.
    void modeless_move(int32_t id, Point at);
    // Shows the view again after the program changed it.
    void modeless_update(int32_t id);
    // Its view, null when it does not exist.
    const DialogView* modeless_view(int32_t id) const;
    DialogView* modeless_view(int32_t id);

protected:
    // ---- what the toolkit layer calls ----

    // Key, mouse, wheel and drop input from the user: updates the key table, then (unless busy)
    // turns accelerators into commands and hands the message to the procedure.
    void input(const Msg& msg);
    // The user asks the window to close.
    void close_request();
    // The client area changed size or state (SizeState).
    void toolkit_size(int32_t state, int32_t width, int32_t height);
    void toolkit_move(int32_t x, int32_t y);
    void toolkit_activate(bool active);
    void toolkit_menu_select();
    // A timer's period has elapsed.
    void timer_due(uint32_t id);
    // Input, the close box and a timer's period of a companion window.
    void companion_input(int32_t id, const Msg& msg);
    void companion_close_request(int32_t id);
    void companion_timer_due(int32_t id, uint32_t timer);
    // A user action on a shown modeless dialog: to its logic, the view shown again, and the
    // dialog hidden when the logic ended it.
    void modeless_event(int32_t id, const DialogEvent& event);
    // One step of the message loop: the first posted message, or else the pending paint.
    // Returns 1 when it delivered something; nothing is delivered while busy.
    int loop_step();
    // Removes the window without sending it anything (the procedure may be gone already).
    void window_abandon();
    // The window procedure's message count in progress (0 in the message loop itself).
    int dispatch_depth() const { return dispatch_depth_; }
    // The client size while shown (also kept while minimised).
    int32_t client_width() const { return window_surface_.width; }
    int32_t client_height() const { return window_surface_.height; }

    // ---- what the toolkit layer provides ----

    virtual uint32_t tk_clock_ms() = 0;
    virtual void tk_sleep(uint32_t ms) = 0;
    // Called as each pump_messages call begins.
    virtual void tk_pump_enter() {}
    // A message was appended to the queue (before tk_wake).
    virtual void tk_posted(const Msg&) {}
    // Delivers the toolkit's pending events (through input, close_request, ...).
    virtual void tk_read_input() = 0;
    // A message was posted or became deliverable: the toolkit should call loop_step soon.
    virtual void tk_wake() = 0;
    virtual void tk_timer_start(uint32_t id, uint32_t ms) = 0;
    virtual void tk_timer_stop(uint32_t id) = 0;
    // Makes the window (not yet shown). Fills the client size it will have and the desktop
    // size; returns 1, or 0 when it cannot.
    virtual int tk_window_create(const WindowPlacement& placement, int32_t& client_w,
                                 int32_t& client_h, int32_t& desktop_w, int32_t& desktop_h) = 0;
    // Shows it with the placement's state; returns its SizeState.
    virtual int32_t tk_window_show(const WindowPlacement& placement) = 0;
    // The normal outer rectangle of the window (use_rect set), or use_rect false without one.
    virtual WindowPlacement tk_window_placement() = 0;
    virtual void tk_window_destroy() = 0;
    virtual void tk_set_title(const std::string& title) = 0;
    // Puts a part of the window surface on the screen.
    virtual void tk_show(const Rect& rect) = 0;
    // The menu model may have changed: bring the menu bar in line with it.
    virtual void tk_menu_changed() = 0;
    virtual bool tk_is_foreground() = 0;
    virtual void tk_activate() = 0;
    virtual Point tk_cursor_pos() = 0;
    // The key's state at this moment as the toolkit knows it apart from the key messages (1 held,
    // 0 up), or -1 when it only knows what its key messages said.
    virtual int tk_key_state_now(uint32_t key) = 0;
    virtual void tk_set_cursor(CursorShape shape) = 0;
    virtual int tk_message_box(std::string_view text, std::string_view caption, BoxButtons buttons,
                               BoxIcon icon) = 0;
    virtual uint32_t tk_popup_menu(const Menu& popup, Point at) = 0;
    virtual int tk_dialog_run(DialogView& view, DialogLogic& logic) = 0;
    virtual int tk_file_dialog(const FileDialogRequest& request, FileDialogResult& result) = 0;
    virtual int tk_colour_dialog(ColourRequest& request) = 0;
    virtual int tk_clipboard_put(const MemorySurface& picture) = 0;
    // The main window's outer rectangle on the screen.
    virtual Rect tk_window_frame() = 0;
    // Companion windows: made hidden with their client size (1 made, 0 not), removed, shown or
    // hidden, moved by their outer corner, their outer rectangle, title, a drawn part of the
    // surface shown, focus, the mouse, and their timers.
    virtual int tk_companion_create(int32_t id, const std::string& title, int32_t width, int32_t height) = 0;
    virtual void tk_companion_destroy(int32_t id) = 0;
    virtual void tk_companion_show(int32_t id, bool shown) = 0;
    virtual void tk_companion_move(int32_t id, int32_t x, int32_t y) = 0;
    virtual Rect tk_companion_frame(int32_t id) = 0;
    virtual void tk_companion_set_title(int32_t id, const std::string& title) = 0;
    virtual void tk_companion_show_part(int32_t id, const Rect& rect) = 0;
    virtual void tk_companion_focus(int32_t id) = 0;
    virtual bool tk_companion_is_foreground(int32_t id) = 0;
    virtual Point tk_companion_cursor_pos(int32_t id) = 0;
    virtual void tk_companion_timer_start(int32_t id, uint32_t timer, uint32_t ms) = 0;
    virtual void tk_companion_timer_stop(int32_t id, uint32_t timer) = 0;
    // Modeless dialogs: made hidden from the view (1 made, 0 not), removed, shown or hidden,
    // moved by their outer corner to a client point of the main window, and the view shown again.
    virtual int tk_modeless_open(int32_t id, DialogView& view) = 0;
    virtual void tk_modeless_close(int32_t id) = 0;
    virtual void tk_modeless_show(int32_t id, bool shown) = 0;
    virtual void tk_modeless_move(int32_t id, Point at) = 0;
    virtual void tk_modeless_sync(int32_t id) = 0;

    const std::vector<Accelerator>& accelerators() const { return accelerators_; }

private:
    enum class WindowState { None, Live, Gone };
    bool end_request_taken_ = false;

    struct ModalScope;

    struct Companion {
        WindowProc* proc = nullptr;
        MemorySurface surface;
        std::string title;
        bool visible = false;
        bool invalid = false;
        std::array<uint32_t, kTimerCount + 1> timer_ms{};  // 0: not armed
    };
    Companion* find_companion(int32_t id);
    const Companion* find_companion(int32_t id) const;
    int64_t companion_dispatch(int32_t id, const Msg& msg);
    void companion_paint(int32_t id);
    void companions_remove_all();

    struct Modeless {
        DialogView* view = nullptr;
        DialogLogic* logic = nullptr;
        bool visible = false;
    };
    Modeless* find_modeless(int32_t id);
    const Modeless* find_modeless(int32_t id) const;
    void modeless_remove_all();

    int64_t dispatch(const Msg& msg);
    // After the outermost message returned: deferred size, deferred close, the menu bar.
    void after_outer_dispatch();
    void apply_size(int32_t state, int32_t width, int32_t height);
    void paint_now();
    void record_input(const Msg& msg);
    const Accelerator* match_accelerator(const Msg& msg) const;

    Menu menu_;
    std::vector<Accelerator> accelerators_;
    WindowProc* proc_ = nullptr;
    WindowState window_state_ = WindowState::None;
    std::string title_;
    int32_t size_state_ = SizeRestored;
    MemorySurface window_surface_;
    MemorySurface back_buffer_;
    Rect invalid_;

    std::deque<Msg> queue_;
    bool quit_posted_ = false;
    int exit_code_ = 0;
    int dispatch_depth_ = 0;
    int modal_depth_ = 0;

    std::array<uint32_t, kTimerCount + 1> timer_ms_{};  // 0: not armed

    int work_depth_ = 0;
    int pump_depth_ = 0;
    uint32_t last_input_read_ = 0;
    uint32_t last_look_ = 0;
    std::array<uint8_t, 256> key_down_{};
    std::array<uint8_t, 256> key_pressed_{};
    uint64_t input_held_back_ = 0;
    uint64_t ticks_dropped_ = 0;

    std::vector<std::unique_ptr<Companion>> companions_;  // companion n at n - 1; null once removed
    std::vector<std::unique_ptr<Modeless>> modeless_;      // dialog n at n - 1; null once removed

    bool close_deferred_ = false;
    bool size_deferred_ = false;
    int32_t deferred_state_ = 0, deferred_w_ = 0, deferred_h_ = 0;
};
