// The window platform's rules that no toolkit decides: queue order, timers, busy mode, the pump.
#include "platform/window.h"

#include <algorithm>

#include "platform/termination.h"

// Decides when the procedures of the main window and its companions get messages; the tk_ calls do
// the toolkit's part. Posted messages wait in queue_, areas to repaint gather in invalid_, and
// loop_step handles one item per call, as pump_messages does at intervals from inside long work.
// Both dispatch functions share dispatch_depth_; when it returns to 0, after_outer_dispatch
// delivers a size or close that was put off. Busy times drop and count input and timer ticks,
// while a modal box holds back input and the queue but not ticks. Companions and modeless dialogs
// need an existing main window.
const char* msg_kind_name(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Create: return "Create";
    case MsgKind::Destroy: return "Destroy";
    case MsgKind::Size: return "Size";
    case MsgKind::Move: return "Move";
    case MsgKind::Paint: return "Paint";
    case MsgKind::Close: return "Close";
    case MsgKind::Activate: return "Activate";
    case MsgKind::WindowPosChanged: return "WindowPosChanged";
    case MsgKind::MenuSelect: return "MenuSelect";
    case MsgKind::Command: return "Command";
    case MsgKind::KeyDown: return "KeyDown";
    case MsgKind::KeyUp: return "KeyUp";
    case MsgKind::LButtonDown: return "LButtonDown";
    case MsgKind::LButtonUp: return "LButtonUp";
    case MsgKind::RButtonDown: return "RButtonDown";
    case MsgKind::RButtonUp: return "RButtonUp";
    case MsgKind::MouseMove: return "MouseMove";
    case MsgKind::MouseWheel: return "MouseWheel";
    case MsgKind::Timer: return "Timer";
    case MsgKind::DropFiles: return "DropFiles";
    case MsgKind::CloseWaiting: return "CloseWaiting";
    }
    return "?";
}

// An empty rectangle must not count as a point, or its zeros would stretch the result to the
// origin. Otherwise this is the bounding box: {0,0,10,10} and {90,90,100,100} give {0,0,100,100},
// including the area between them.
Rect rect_union(const Rect& a, const Rect& b)
{
    if (a.empty()) return b.empty() ? Rect{} : b;
    if (b.empty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

Rect rect_intersect(const Rect& a, const Rect& b)
{
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that do not meet give crossed edges, such as left 20 and right 10; callers get a
    // plain Rect{} instead of those numbers.
    return r.empty() ? Rect{} : r;
}

Msg msg_command(uint32_t id, int64_t param)
{
    Msg m;
    m.kind = MsgKind::Command;
    m.id = id;
    m.param = param;
    return m;
}

Msg msg_key(MsgKind kind, uint32_t key, uint32_t ch, uint32_t modifiers)
{
    Msg m;
    m.kind = kind;
    m.id = key;
    m.ch = ch;
    m.mods = modifiers;
    return m;
}

Msg msg_mouse(MsgKind kind, int32_t x, int32_t y, uint32_t modifiers)
{
    Msg m;
    m.kind = kind;
    m.x = x;
    m.y = y;
    m.mods = modifiers;
    return m;
}

Msg msg_wheel(int32_t wheel, int32_t x, int32_t y, uint32_t modifiers)
{
    Msg m = msg_mouse(MsgKind::MouseWheel, x, y, modifiers);
    m.wheel = wheel;
    return m;
}

Msg msg_drop(std::vector<std::string> paths, int32_t x, int32_t y)
{
    Msg m = msg_mouse(MsgKind::DropFiles, x, y);
    m.paths = std::move(paths);
    return m;
}

// Returns whole notches in units of 120 and keeps the remainder for the next call. Deltas of 50
// and 80 return 0 and then 120, with rest 10. A following -30 first clears that 10, so a change of
// direction does not have to work off the old remainder.
int32_t WheelNotches::add(int32_t delta)
{
    if ((delta > 0 && rest < 0) || (delta < 0 && rest > 0)) rest = 0;
    rest += delta;
    // Integer division rounds towards zero, so negative remainders behave like positive ones: -130
    // gives -120 and leaves -10.
    const int32_t whole = rest / 120 * 120;
    rest -= whole;
    return whole;
}

// Every pixel is overwritten with fill, even when the size stays the same, so callers that want to
// keep the picture must not call this. It can also move the storage, which makes earlier views and
// row pointers stale. Negative sides count as 0.
void MemorySurface::resize(int w, int h, uint32_t fill)
{
    width = std::max(w, 0);
    height = std::max(h, 0);
    stride = width;
    // The factors are widened before the product: 50000 by 50000 is 2,500,000,000, more than a
    // 32-bit int holds.
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
}

SurfaceView MemorySurface::view()
{
    if (pixels.empty()) return {};
    return {pixels.data(), width, height, stride};
}

Platform::Platform() = default;
Platform::~Platform() = default;

void Platform::menu_redraw()
{
    if (window_exists()) tk_menu_changed();
}

void Platform::set_accelerators(std::vector<Accelerator> table)
{
    accelerators_ = std::move(table);
}

// ---- the main window ----

int Platform::window_create(WindowProc& proc, const WindowPlacement& placement)
{
    // Only a platform that has had no window yet gets past this. After window_destroy or
    // window_abandon the state is Gone, not None, so no second main window can be made.
    if (window_state_ != WindowState::None) return 0;
    int32_t client_w = 0, client_h = 0, desktop_w = 0, desktop_h = 0;
    if (!tk_window_create(placement, client_w, client_h, desktop_w, desktop_h)) return 0;
    proc_ = &proc;
    window_state_ = WindowState::Live;
    size_state_ = -1;  // the first Size is always sent
    back_buffer_.resize(desktop_w, desktop_h, 0);
    window_surface_.resize(client_w, client_h, 0);
    Msg create;
    create.kind = MsgKind::Create;
    // The procedure and both surfaces are in place before Create is sent, so the handler may use
    // them. An answer of -1 refuses the window: everything is undone without a Destroy message,
    // and the state returns to None, which allows another try.
    if (dispatch(create) == -1) {
        tk_window_destroy();
        window_state_ = WindowState::None;
        proc_ = nullptr;
        back_buffer_.resize(0, 0, 0);
        window_surface_.resize(0, 0, 0);
        return 0;
    }
    int32_t state = tk_window_show(placement);
    // The toolkit reports the state in which the window really came up. Because size_state_ is
    // still -1, apply_size cannot take it for a repeat, and the procedure gets its first size
    // before the first paint.
    apply_size(state, client_w, client_h);
    window_update();
    return 1;
}

WindowPlacement Platform::window_placement()
{
    WindowPlacement p = tk_window_placement();
    p.show = size_state_ == SizeMinimised ? 2 : size_state_ == SizeMaximised ? 3 : 1;
    return p;
}

void Platform::window_destroy()
{
    if (window_state_ != WindowState::Live) return;
    // The state changes before Destroy is sent, so a handler that calls window_destroy again
    // returns at the check above. Destroy still arrives because dispatch looks at proc_ alone, and
    // proc_ is cleared only after the companions and dialogs are gone.
    window_state_ = WindowState::Gone;
    for (uint32_t id = 1; id <= kTimerCount; ++id) timer_kill(id);
    Msg destroy;
    destroy.kind = MsgKind::Destroy;
    dispatch(destroy);
    companions_remove_all();
    modeless_remove_all();
    tk_window_destroy();
    proc_ = nullptr;
    invalid_ = {};
    close_deferred_ = false;
    size_deferred_ = false;
    window_surface_.resize(0, 0, 0);
    back_buffer_.resize(0, 0, 0);
}

// Takes the window down without telling the procedure: no Destroy message is sent, unlike
// window_destroy. Timers, companions and modeless dialogs are removed all the same.
void Platform::window_abandon()
{
    if (window_state_ != WindowState::Live) return;
    window_state_ = WindowState::Gone;
    for (uint32_t id = 1; id <= kTimerCount; ++id) {
        if (timer_ms_[id]) tk_timer_stop(id);
        timer_ms_[id] = 0;
    }
    companions_remove_all();
    modeless_remove_all();
    tk_window_destroy();
    proc_ = nullptr;
    invalid_ = {};
}

void Platform::window_set_title(std::string_view title)
{
    title_ = std::string(title);
    if (window_exists()) tk_set_title(title_);
}

Rect Platform::client_rect() const
{
    if (!window_exists() || size_state_ == SizeMinimised) return {};
    return {0, 0, window_surface_.width, window_surface_.height};
}

void Platform::window_invalidate(const Rect* rect)
{
    if (!window_exists()) return;
    Rect whole{0, 0, window_surface_.width, window_surface_.height};
    // A null rect means the whole client area. Clipping to the surface keeps invalid_ inside it,
    // so a Paint message does not name pixels that do not exist.
    Rect r = rect ? rect_intersect(*rect, whole) : whole;
    if (r.empty()) return;
    invalid_ = rect_union(invalid_, r);
    tk_wake();
}

// Paints at once instead of waiting for the loop, and does nothing when no area is marked. A
// minimised window keeps its marked area until it is restored.
void Platform::window_update()
{
    if (window_exists() && size_state_ != SizeMinimised && !invalid_.empty()) paint_now();
}

void Platform::window_flush(const Rect& rect)
{
    if (!window_exists() || size_state_ == SizeMinimised) return;
    Rect r = rect_intersect(rect, Rect{0, 0, window_surface_.width, window_surface_.height});
    if (!r.empty()) tk_show(r);
}

void Platform::paint_now()
{
    Msg paint;
    paint.kind = MsgKind::Paint;
    paint.rect = invalid_;
    // Cleared before the message goes out, so that what the handler invalidates while painting
    // stays marked for another paint. Clearing it afterwards would lose those requests.
    invalid_ = {};
    dispatch(paint);
    // The handler may have destroyed the window, so its existence is checked again before the
    // painted area is shown.
    if (window_exists()) tk_show(paint.rect);
}

// ---- messages ----

int64_t Platform::dispatch(const Msg& msg)
{
    if (!proc_) return 0;
    ++dispatch_depth_;
    int64_t result = proc_->window_proc(msg);
    --dispatch_depth_;
    // Only the outermost call settles what was put off. A handler that sends further messages runs
    // at depth 2 or more, and its state does not change under it through a delayed size or close.
    if (dispatch_depth_ == 0) after_outer_dispatch();
    return result;
}

// Runs once no handler is active. The size comes before the close, and each flag is cleared before
// its message is delivered, because that delivery ends in this function again and would otherwise
// repeat it.
void Platform::after_outer_dispatch()
{
    if (!window_exists() || busy() || modal_depth_ > 0) return;
    if (size_deferred_) {
        size_deferred_ = false;
        apply_size(deferred_state_, deferred_w_, deferred_h_);
        // The size handlers may have destroyed the window or left long work running; in either
        // case the close has to wait or no longer matters.
        if (!window_exists() || busy()) return;
    }
    if (close_deferred_) {
        close_deferred_ = false;
        Msg close;
        close.kind = MsgKind::Close;
        dispatch(close);
        // The dispatch above has already come back through this function at depth 0, so the menu
        // and wake steps below need no second run.
        return;
    }
    tk_menu_changed();
    if (!queue_.empty() || !invalid_.empty() || quit_posted_ || companion_paint_pending()) tk_wake();
}

// Delivers at once and returns the procedure's answer, while post only queues and wakes the loop.
// Without a window the answer is 0.
int64_t Platform::send(const Msg& msg)
{
    if (!window_exists()) return 0;
    return dispatch(msg);
}

void Platform::post(const Msg& msg)
{
    queue_.push_back(msg);
    tk_posted(msg);
    tk_wake();
}

// Does not overtake posted messages: loop_step looks at quit_posted_ only when the queue is empty.
void Platform::post_quit(int exit_code)
{
    quit_posted_ = true;
    exit_code_ = exit_code;
    tk_wake();
}

// Close destroys the window here, so a procedure keeps its window open by not passing Close on.
// Other kinds are ignored and answered with 0.
int64_t Platform::default_proc(const Msg& msg)
{
    if (msg.kind == MsgKind::Close) window_destroy();
    return 0;
}

int Platform::end_signal() const { return term_signal_pending(); }

// Turns the end signal into a single close request. The flag is set only when a window exists, so
// a signal that comes before the window is still acted on later. During long work close_request
// puts the close off.
void Platform::poll_end_request()
{
    if (end_request_taken_ || !end_requested() || !window_exists()) return;
    end_request_taken_ = true;
    close_request();
}

// Does at most one thing and returns 1 for it, so the caller repeats until 0. The order is queued
// messages, then quit, then the main window's paint, then companion paints; painting therefore
// waits until the queue is empty. It also returns 0, with messages still queued, during long work
// or a modal box.
int Platform::loop_step()
{
    poll_end_request();
    if (busy() || modal_depth_ > 0) return 0;
    if (!queue_.empty()) {
        // The message is taken out before it is dispatched, because the handler may post more
        // messages or run a nested loop that reads the same queue.
        Msg msg = std::move(queue_.front());
        queue_.pop_front();
        if (window_exists()) dispatch(msg);  // messages for a destroyed window are discarded
        return 1;
    }
    if (quit_posted_) return 0;
    if (window_exists() && size_state_ != SizeMinimised && !invalid_.empty()) {
        paint_now();
        return 1;
    }
    for (size_t i = 0; i < companions_.size(); ++i)
        if (companions_[i] && companions_[i]->invalid) {
            // The search ends after one paint: the procedure may create or remove companions, so
            // the loop must not go on over the changed list.
            companion_paint(int32_t(i + 1));
            return 1;
        }
    return 0;
}

// ---- modal boxes, menus and dialogs ----

struct Platform::ModalScope {
    explicit ModalScope(Platform& p) : platform(p) { ++platform.modal_depth_; }
    ~ModalScope()
    {
        // Boxes can nest: a message box opened from a dialog takes the depth from 2 to 1 when it
        // closes, and the queue stays held until the dialog closes as well.
        if (--platform.modal_depth_ > 0) return;
        // What waited behind the dialog is delivered now (or when the handler that opened it
        // returns).
        if (platform.dispatch_depth_ == 0 && !platform.busy()) platform.after_outer_dispatch();
        // The loop step returned 0 while the box was open, so queued messages and marked areas
        // need a fresh wake to be seen.
        if (!platform.queue_.empty() || !platform.invalid_.empty()) platform.tk_wake();
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
    Platform& platform;
};

int Platform::message_box(std::string_view text, std::string_view caption, BoxButtons buttons, BoxIcon icon)
{
    ModalScope modal(*this);
    return tk_message_box(text, caption, buttons, icon);
}

uint32_t Platform::popup_menu(const Menu& popup, Point at)
{
    ModalScope modal(*this);
    return tk_popup_menu(popup, at);
}

int Platform::dialog_run(DialogView& view, DialogLogic& logic)
{
    ModalScope modal(*this);
    return tk_dialog_run(view, logic);
}

int Platform::file_dialog(const FileDialogRequest& request, FileDialogResult& result)
{
    ModalScope modal(*this);
    FileDialogResult chosen;
    // The caller's result is written only for a confirmed choice with a path; after a cancel it
    // keeps its old contents.
    if (tk_file_dialog(request, chosen) != 1 || chosen.path.empty()) return 0;
    result = std::move(chosen);
    return 1;
}

int Platform::colour_dialog(ColourRequest& request)
{
    ModalScope modal(*this);
    ColourRequest asked = request;
    const int chosen = tk_colour_dialog(asked) == 1 ? 1 : 0;
    // The custom colours are copied back even after a cancel, while the chosen colour is taken
    // only on confirmation. Its top byte is masked off: 0xFF112233 becomes 0x112233.
    std::copy(std::begin(asked.custom), std::end(asked.custom), std::begin(request.custom));
    if (chosen) request.colour = asked.colour & 0xFFFFFFu;
    return chosen;
}

int Platform::clipboard_put_picture(const RasterSurface& source, const Rect& rect)
{
    // The part outside the source is cut away first, so the row copies stay inside both pictures.
    // A rectangle wholly outside returns 0 without reaching the clipboard.
    const Rect r = rect_intersect(rect, Rect{0, 0, source.width, source.height});
    if (r.empty()) return 0;
    MemorySurface picture;
    picture.resize(r.width(), r.height(), 0);
    for (int32_t y = 0; y < r.height(); ++y) {
        const RasterPixel* row = source.row(r.top + y) + r.left;
        // The copy has no padding between rows, so row y starts at y times the cut width, whatever
        // the stride of the source.
        std::copy(row, row + r.width(), picture.pixels.begin() + std::ptrdiff_t(y) * r.width());
    }
    return tk_clipboard_put(picture);
}

int Platform::print_dialog()
{
    ModalScope modal(*this);
    return printer().dialog() == 1 ? 1 : 0;
}

// ---- timers ----

int Platform::timer_set(uint32_t id, uint32_t ms)
{
    if (id < 1 || id > kTimerCount) return 0;
    ms = std::max(ms, kTimerMinimumMs);
    timer_ms_[id] = ms;
    tk_timer_start(id, ms);
    return static_cast<int>(id);
}

int Platform::timer_kill(uint32_t id)
{
    if (!timer_armed(id)) return 0;
    timer_ms_[id] = 0;
    tk_timer_stop(id);
    return 1;
}

bool Platform::timer_armed(uint32_t id) const
{
    return id >= 1 && id <= kTimerCount && timer_ms_[id] != 0;
}

uint32_t Platform::timer_interval(uint32_t id) const
{
    return timer_armed(id) ? timer_ms_[id] : 0;
}

void Platform::timer_due(uint32_t id)
{
    // A tick can still arrive after its timer was killed; it is ignored here.
    if (!timer_armed(id) || !window_exists()) return;
    if (busy()) {
        // The missed tick is only counted, not queued, so no burst of old ticks follows long work.
        ++ticks_dropped_;
        return;
    }
    Msg tick;
    tick.kind = MsgKind::Timer;
    tick.id = id;
    dispatch(tick);
}

// ---- long work ----

void Platform::work_begin()
{
    // A press long before the work must not stop it: the key table forgets earlier presses.
    if (!busy()) key_pressed_.fill(0);
    ++work_depth_;
}

void Platform::work_end()
{
    // An extra call leaves the depth at 0 rather than below it. With nested work only the
    // outermost end can release what was held back.
    if (work_depth_ > 0) --work_depth_;
    if (!busy() && dispatch_depth_ == 0) after_outer_dispatch();
    // When the work ran inside a handler, dispatch_depth_ is still above 0 and the line before
    // does nothing; the loop still has to be woken for what gathered meanwhile.
    if (!busy() && (!queue_.empty() || !invalid_.empty())) tk_wake();
}

// Called from long work to keep the window alive. It reads input when timing.input_ms has passed
// and handles at most one queued message or one main window paint when timing.look_ms has passed;
// companion paints wait for loop_step. With dispatch_it false a queued message is removed and
// lost, yet the result is still 1.
int Platform::pump_messages(bool dispatch_it)
{
    ++pump_depth_;
    tk_pump_enter();
    uint32_t now = tk_clock_ms();
    // An input_ms of 0 reads on every call. This test accepts equality and the look test below
    // does not: with both limits at 10 and both last times at 100, input is read at 110 but the
    // queue is looked at only from 111.
    if (timing.input_ms == 0 || now - last_input_read_ >= timing.input_ms) {
        last_input_read_ = now;
        tk_read_input();
    }
    poll_end_request();
    int took = 0;
    // Unsigned difference: a clock that went backwards counts as time passed.
    if (now - last_look_ > timing.look_ms && modal_depth_ == 0) {
        if (!queue_.empty()) {
            Msg msg = std::move(queue_.front());
            queue_.pop_front();
            if (dispatch_it && window_exists()) dispatch(msg);
            took = 1;
        } else if (window_exists() && size_state_ != SizeMinimised && !invalid_.empty()) {
            // A dropped paint leaves its area marked, as an unpainted window stays invalid.
            if (dispatch_it) paint_now();
            took = 1;
        }
        last_look_ = now;
    }
    --pump_depth_;
    if (!busy() && dispatch_depth_ == 0) after_outer_dispatch();
    return took;
}

// Answers whether the key is held or, during long work, was pressed since the last question. A
// press and release between two polls leaves key_down_ at 0 but key_pressed_ at 1, so it is
// reported once; asking clears it, and the next call returns false.
bool Platform::key_is_down(uint32_t key)
{
    if (key > 0xFF) return false;
    if (busy()) {
        uint32_t now = tk_clock_ms();
        if (timing.input_ms == 0 || now - last_input_read_ >= timing.input_ms) {
            last_input_read_ = now;
            ++pump_depth_;  // what arrives now is recorded, never handed on
            tk_read_input();
            --pump_depth_;
        }
    }
    // Outside long work the toolkit is asked (a modifier held over another window, or released
    // while a menu had the keyboard, never reached the key table). During long work the key
    // table read just now serves: the polls come once per block, too often to ask each time.
    const int now = busy() ? -1 : tk_key_state_now(key);
    // A negative answer means the toolkit cannot tell, and the recorded table decides instead.
    const bool held = now >= 0 ? now == 1 : key_down_[key] != 0;
    // A press outside long work (a Ctrl tap a minute ago) says nothing about the key now.
    const bool tapped = busy() && key_pressed_[key];
    key_pressed_[key] = 0;
    return held || tapped;
}

// ---- what the toolkit layer calls ----

void Platform::record_input(const Msg& msg)
{
    auto press = [this](uint32_t key, bool down) {
        if (key > 0xFF) return;
        key_down_[key] = down ? 1 : 0;
        if (down) key_pressed_[key] = 1;
    };
    switch (msg.kind) {
    case MsgKind::KeyDown: press(msg.id, true); break;
    case MsgKind::KeyUp: press(msg.id, false); break;
    case MsgKind::LButtonDown: press(vk::lbutton, true); break;
    case MsgKind::LButtonUp: press(vk::lbutton, false); break;
    case MsgKind::RButtonDown: press(vk::rbutton, true); break;
    case MsgKind::RButtonUp: press(vk::rbutton, false); break;
    case MsgKind::MouseMove:
        // A move carries the true button state, which corrects the table when a release was never
        // delivered. It does not set key_pressed_, so a move alone is no new press.
        key_down_[vk::lbutton] = (msg.mods & mods::lbutton) ? 1 : 0;
        key_down_[vk::rbutton] = (msg.mods & mods::rbutton) ? 1 : 0;
        key_down_[vk::mbutton] = (msg.mods & mods::mbutton) ? 1 : 0;
        break;
    default: break;
    }
}

// The first matching entry in table order wins. Virtual key entries need Alt, Shift and Control
// exactly as flagged, while character entries compare only the character and Alt. The returned
// pointer points into accelerators_ and goes stale when set_accelerators replaces the table.
const Accelerator* Platform::match_accelerator(const Msg& msg) const
{
    const bool alt = (msg.mods & mods::alt) != 0;
    for (const Accelerator& a : accelerators_) {
        if (a.flags & AccelVirtKey) {
            if (msg.id == a.key && alt == ((a.flags & AccelAlt) != 0) &&
                ((msg.mods & mods::shift) != 0) == ((a.flags & AccelShift) != 0) &&
                ((msg.mods & mods::control) != 0) == ((a.flags & AccelControl) != 0))
                return &a;
        } else if (msg.ch != 0 && msg.ch == a.key && alt == ((a.flags & AccelAlt) != 0)) {
            return &a;
        }
    }
    return nullptr;
}

void Platform::input(const Msg& msg)
{
    // Recorded before any check, so key_is_down sees keys pressed during long work although their
    // messages are dropped below.
    record_input(msg);
    if (!window_exists()) return;
    if (busy() || modal_depth_ > 0) {
        ++input_held_back_;
        return;
    }
    if (msg.kind == MsgKind::KeyDown) {
        // A matching key press becomes a Command and is not delivered as KeyDown as well.
        if (const Accelerator* a = match_accelerator(msg)) {
            Msg command = msg_command(a->command);
            command.state = 1;
            dispatch(command);
            return;
        }
    }
    dispatch(msg);
}

void Platform::close_request()
{
    if (!window_exists()) return;
    if (busy() || modal_depth_ > 0) {
        // The procedure is told once, so that the window can show that it closes later.
        const bool first = !close_deferred_;
        close_deferred_ = true;
        if (first) {
            Msg waiting;
            waiting.kind = MsgKind::CloseWaiting;
            dispatch(waiting);
        }
        return;
    }
    Msg close;
    close.kind = MsgKind::Close;
    dispatch(close);
}

void Platform::toolkit_size(int32_t state, int32_t width, int32_t height)
{
    if (!window_exists()) return;
    if (busy()) {
        // The surface must not move under drawing code that holds it.
        size_deferred_ = true;
        deferred_state_ = state;
        deferred_w_ = width;
        deferred_h_ = height;
        return;
    }
    apply_size(state, width, height);
}

// Adopts a new state and size, then sends WindowPosChanged followed by Size. A repeated report
// changes nothing and sends nothing. Minimising leaves the surface and the marked area alone, and
// any other change marks the whole client area.
void Platform::apply_size(int32_t state, int32_t width, int32_t height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    Msg size;
    size.kind = MsgKind::Size;
    size.state = state;
    if (state == SizeMinimised) {
        if (size_state_ == SizeMinimised) return;
        size_state_ = SizeMinimised;  // the surface keeps its size for the restore
    } else {
        if (state == size_state_ && width == window_surface_.width && height == window_surface_.height)
            return;
        size_state_ = state;
        // Resizing wipes the pixels, so a change of state alone keeps the surface as it is.
        if (width != window_surface_.width || height != window_surface_.height)
            window_surface_.resize(width, height, 0);
        invalid_ = {0, 0, width, height};
        size.width = width;
        size.height = height;
    }
    Msg pos;
    pos.kind = MsgKind::WindowPosChanged;
    ++dispatch_depth_;  // one step: the window's state settles only after both messages
    dispatch(pos);
    dispatch(size);
    --dispatch_depth_;
    if (dispatch_depth_ == 0) after_outer_dispatch();
    if (!invalid_.empty()) tk_wake();
}

void Platform::toolkit_move(int32_t x, int32_t y)
{
    // A move during long work is dropped rather than put off, unlike a size.
    if (!window_exists() || busy()) return;
    Msg pos;
    pos.kind = MsgKind::WindowPosChanged;
    Msg move;
    move.kind = MsgKind::Move;
    move.x = x;
    move.y = y;
    ++dispatch_depth_;
    dispatch(pos);
    dispatch(move);
    --dispatch_depth_;
    if (dispatch_depth_ == 0) after_outer_dispatch();
}

void Platform::toolkit_activate(bool active)
{
    // Keys released while another window has the focus never report it: all count as up.
    if (!active) key_down_.fill(0);
    if (!window_exists() || busy()) return;
    Msg m;
    m.kind = MsgKind::Activate;
    m.state = active ? 1 : 0;
    dispatch(m);
}

void Platform::toolkit_menu_select()
{
    if (!window_exists() || busy()) return;
    Msg m;
    m.kind = MsgKind::MenuSelect;
    dispatch(m);
}

// ---- companion windows ----

Platform::Companion* Platform::find_companion(int32_t id)
{
    return id >= 1 && size_t(id) <= companions_.size() ? companions_[size_t(id - 1)].get() : nullptr;
}

const Platform::Companion* Platform::find_companion(int32_t id) const
{
    return id >= 1 && size_t(id) <= companions_.size() ? companions_[size_t(id - 1)].get() : nullptr;
}

int32_t Platform::companion_create(WindowProc& proc, std::string_view title, int32_t width, int32_t height)
{
    if (!window_exists()) return 0;
    auto c = std::make_unique<Companion>();
    c->proc = &proc;
    c->title = std::string(title);
    c->surface.resize(std::clamp(width, 1, kRasterMaxSide), std::clamp(height, 1, kRasterMaxSide), 0xFF000000u);
    const int32_t id = int32_t(companions_.size()) + 1;
    // The record is stored only after the toolkit has made its window, so a failure leaves no
    // empty slot and the id is used for the next attempt.
    if (!tk_companion_create(id, c->title, c->surface.width, c->surface.height)) return 0;
    companions_.push_back(std::move(c));
    Msg create;
    create.kind = MsgKind::Create;
    // The answer to Create is not looked at, unlike for the main window. The procedure may even
    // remove the companion here; companion_invalidate then finds no record and returns.
    companion_dispatch(id, create);
    companion_invalidate(id);
    return id;
}

void Platform::companion_destroy(int32_t id)
{
    Companion* c = find_companion(id);
    if (!c) return;
    // Timers are stopped while the record still exists. The procedure gets no Destroy message, and
    // pointers from companion_surface end with the record.
    for (uint32_t t = 1; t <= kTimerCount; ++t)
        if (c->timer_ms[t]) tk_companion_timer_stop(id, t);
    tk_companion_destroy(id);
    companions_[size_t(id - 1)].reset();
}

void Platform::companions_remove_all()
{
    for (size_t i = 0; i < companions_.size(); ++i) companion_destroy(int32_t(i + 1));
    // Dropping the empty slots lets ids start from 1 again.
    companions_.clear();
}

int32_t Platform::companion_count() const
{
    int32_t n = 0;
    for (const auto& c : companions_) n += c ? 1 : 0;
    return n;
}

void Platform::companion_show(int32_t id, bool shown)
{
    Companion* c = find_companion(id);
    if (!c || c->visible == shown) return;
    c->visible = shown;
    tk_companion_show(id, shown);
    if (shown) companion_invalidate(id);
}

bool Platform::companion_visible(int32_t id) const
{
    const Companion* c = find_companion(id);
    return c && c->visible;
}

void Platform::companion_move(int32_t id, int32_t x, int32_t y)
{
    if (find_companion(id)) tk_companion_move(id, x, y);
}

Rect Platform::companion_frame(int32_t id) { return find_companion(id) ? tk_companion_frame(id) : Rect{}; }

void Platform::companion_set_title(int32_t id, std::string_view title)
{
    Companion* c = find_companion(id);
    if (!c || c->title == title) return;
    c->title = std::string(title);
    tk_companion_set_title(id, c->title);
}

std::string Platform::companion_title(int32_t id) const
{
    const Companion* c = find_companion(id);
    return c ? c->title : std::string();
}

// The pointer stays good while other companions are created, since each record is allocated on its
// own; it ends when this companion is destroyed.
RasterSurface* Platform::companion_surface(int32_t id)
{
    Companion* c = find_companion(id);
    return c ? &c->surface : nullptr;
}

void Platform::companion_invalidate(int32_t id)
{
    Companion* c = find_companion(id);
    if (!c) return;
    c->invalid = true;
    tk_wake();
}

bool Platform::companion_paint_pending() const
{
    for (const auto& c : companions_)
        if (c && c->invalid) return true;
    return false;
}

void Platform::companion_paint(int32_t id)
{
    Companion* c = find_companion(id);
    if (!c) return;
    // Cleared before the procedure runs, so an invalidate from inside the paint leads to another
    // one. The whole surface is always named, as companions keep a flag and not an area.
    c->invalid = false;
    Msg paint;
    paint.kind = MsgKind::Paint;
    paint.rect = {0, 0, c->surface.width, c->surface.height};
    companion_dispatch(id, paint);
}

void Platform::companion_update(int32_t id) { companion_paint(id); }

void Platform::companion_flush(int32_t id, const Rect& rect)
{
    Companion* c = find_companion(id);
    if (!c) return;
    const Rect r = rect_intersect(rect, Rect{0, 0, c->surface.width, c->surface.height});
    if (!r.empty()) tk_companion_show_part(id, r);
}

void Platform::companion_focus(int32_t id)
{
    if (find_companion(id)) tk_companion_focus(id);
}

bool Platform::companion_is_foreground(int32_t id) { return find_companion(id) && tk_companion_is_foreground(id); }

Point Platform::companion_cursor_pos(int32_t id) { return find_companion(id) ? tk_companion_cursor_pos(id) : Point{}; }

int Platform::companion_timer_set(int32_t id, uint32_t timer, uint32_t ms)
{
    Companion* c = find_companion(id);
    if (!c || timer < 1 || timer > kTimerCount) return 0;
    ms = std::max(ms, kTimerMinimumMs);
    c->timer_ms[timer] = ms;
    tk_companion_timer_start(id, timer, ms);
    return int(timer);
}

int Platform::companion_timer_kill(int32_t id, uint32_t timer)
{
    if (!companion_timer_armed(id, timer)) return 0;
    find_companion(id)->timer_ms[timer] = 0;
    tk_companion_timer_stop(id, timer);
    return 1;
}

bool Platform::companion_timer_armed(int32_t id, uint32_t timer) const
{
    const Companion* c = find_companion(id);
    return c && timer >= 1 && timer <= kTimerCount && c->timer_ms[timer] != 0;
}

uint32_t Platform::companion_timer_interval(int32_t id, uint32_t timer) const
{
    return companion_timer_armed(id, timer) ? find_companion(id)->timer_ms[timer] : 0;
}

Rect Platform::window_frame() { return window_exists() ? tk_window_frame() : Rect{}; }

int64_t Platform::companion_dispatch(int32_t id, const Msg& msg)
{
    Companion* c = find_companion(id);
    if (!c || !c->proc) return 0;
    // The procedure may remove its window: nothing of the record is used after the call.
    WindowProc* proc = c->proc;
    // The depth is shared with the main window, so a delayed size or close also waits until a
    // companion's handler has returned.
    ++dispatch_depth_;
    const int64_t result = proc->window_proc(msg);
    --dispatch_depth_;
    if (dispatch_depth_ == 0) after_outer_dispatch();
    return result;
}

void Platform::companion_input(int32_t id, const Msg& msg)
{
    record_input(msg);
    if (!window_exists() || !find_companion(id)) return;
    if (busy() || modal_depth_ > 0) {
        ++input_held_back_;
        return;
    }
    // Accelerators are not looked up here: a companion's procedure gets the plain key message.
    companion_dispatch(id, msg);
}

void Platform::companion_close_request(int32_t id)
{
    // During long work or a modal dialog the close box does nothing: the user closes it later.
    if (!window_exists() || !find_companion(id) || busy() || modal_depth_ > 0) return;
    Msg close;
    close.kind = MsgKind::Close;
    companion_dispatch(id, close);
}

void Platform::companion_timer_due(int32_t id, uint32_t timer)
{
    if (!companion_timer_armed(id, timer) || !window_exists()) return;
    if (busy()) {
        ++ticks_dropped_;
        return;
    }
    Msg tick;
    tick.kind = MsgKind::Timer;
    tick.id = timer;
    companion_dispatch(id, tick);
}

// ---- modeless dialogs ----

Platform::Modeless* Platform::find_modeless(int32_t id)
{
    if (id < 1 || size_t(id) > modeless_.size()) return nullptr;
    return modeless_[size_t(id - 1)].get();
}

const Platform::Modeless* Platform::find_modeless(int32_t id) const
{
    if (id < 1 || size_t(id) > modeless_.size()) return nullptr;
    return modeless_[size_t(id - 1)].get();
}

int32_t Platform::modeless_open(DialogView& view, DialogLogic& logic)
{
    if (!window_exists()) return 0;
    const int32_t id = int32_t(modeless_.size() + 1);
    if (!tk_modeless_open(id, view)) return 0;
    auto m = std::make_unique<Modeless>();
    // Only pointers are kept, so the view and the logic must outlive the dialog or at least last
    // until modeless_close.
    m->view = &view;
    m->logic = &logic;
    modeless_.push_back(std::move(m));
    return id;
}

void Platform::modeless_close(int32_t id)
{
    if (!find_modeless(id)) return;
    tk_modeless_close(id);
    modeless_[size_t(id - 1)].reset();
}

void Platform::modeless_remove_all()
{
    for (size_t i = 0; i < modeless_.size(); ++i) modeless_close(int32_t(i + 1));
    modeless_.clear();
}

bool Platform::modeless_exists(int32_t id) const { return find_modeless(id) != nullptr; }

void Platform::modeless_show(int32_t id, bool shown)
{
    Modeless* m = find_modeless(id);
    if (!m || m->visible == shown) return;
    m->visible = shown;
    tk_modeless_show(id, shown);
}

bool Platform::modeless_visible(int32_t id) const
{
    const Modeless* m = find_modeless(id);
    return m && m->visible;
}

void Platform::modeless_move(int32_t id, Point at)
{
    if (find_modeless(id)) tk_modeless_move(id, at);
}

void Platform::modeless_update(int32_t id)
{
    if (find_modeless(id)) tk_modeless_sync(id);
}

const DialogView* Platform::modeless_view(int32_t id) const
{
    const Modeless* m = find_modeless(id);
    return m ? m->view : nullptr;
}

DialogView* Platform::modeless_view(int32_t id)
{
    Modeless* m = find_modeless(id);
    return m ? m->view : nullptr;
}

void Platform::modeless_event(int32_t id, const DialogEvent& event)
{
    Modeless* m = find_modeless(id);
    // A hidden dialog has ended: what the toolkit still delivers is no user action.
    if (!m || !m->visible) return;
    const int result = m->logic->on_event(*m->view, event);
    // The logic may have closed the dialog itself.
    if (!find_modeless(id)) return;
    // The logic may have changed the view, so the toolkit is brought up to date before the dialog
    // is possibly hidden. A result other than kDialogGoOn only hides it: the id stays valid and
    // modeless_show can bring it back.
    tk_modeless_sync(id);
    if (result != kDialogGoOn) modeless_show(id, false);
}
