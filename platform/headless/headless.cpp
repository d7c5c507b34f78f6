// The window platform without a display.
#include "platform/headless/headless.h"

#include <algorithm>
#include <functional>
#include <string>

namespace {
// A handler that keeps posting would never let the loop rest; stop there instead of hanging.
constexpr int kMaxSteps = 1000000;
}

// ---- the printer ----

int HeadlessPrinter::fetch_default()
{
    ++fetches;
    // The call is counted even when there is no printer, but the settings then stay as they were.
    if (none) return 0;
    ready_ = true;
    landscape_ = true;
    copies_ = 1;
    return 1;
}

int HeadlessPrinter::dialog()
{
    Shown s;
    // The record takes the settings the dialog opens with, before an answer changes them.
    s.copies = copies_;
    s.landscape = landscape_;
    // An answer is the number of copies the user accepts: 3 sets three copies and returns 1. Zero,
    // a negative number or an empty queue cancels, and so does a printer that is not ready, though
    // its answer is still used up.
    const int32_t chosen = answers.empty() ? 0 : answers.front();
    if (!answers.empty()) answers.pop_front();
    s.result = ready_ && chosen > 0 ? 1 : 0;
    shown.push_back(s);
    if (!s.result) return 0;
    copies_ = chosen;
    return 1;
}

int HeadlessPrinter::print(const PrintJob& job)
{
    Job j;
    j.document = job.document;
    // The job only points at its picture, so the pixels are copied to outlast the call. The job is
    // recorded even when `fail` makes the result 0.
    if (job.picture) j.picture = *job.picture;
    j.width = job.width;
    j.height = job.height;
    j.copies = job.copies;
    jobs.push_back(std::move(j));
    return fail ? 0 : 1;
}

void HeadlessPrinter::release()
{
    ++releases;
    ready_ = false;
}

HeadlessPlatform::HeadlessPlatform()
{
    timing.input_ms = 0;  // the fake's input costs nothing to read: every pump call reads it
}

// ---- the virtual clock ----

bool HeadlessPlatform::next_timer(DueTimer& next) const
{
    // Finds the armed timer that is due first, over the main window (0) and the companions (from
    // 1, kept at index w). On a tie the one looked at first wins: the main window before
    // companions, lower identifiers before higher. `next` is left unset when nothing is armed.
    bool found = false;
    auto consider = [&](int32_t window, uint32_t id, uint64_t due) {
        if (found && due >= next.due) return;
        next = {window, id, due};
        found = true;
    };
    for (uint32_t id = 1; id <= kTimerCount; ++id)
        if (timer_armed(id)) consider(0, id, due_[id]);
    for (size_t w = 0; w < companion_due_.size(); ++w)
        for (uint32_t id = 1; id <= kTimerCount; ++id)
            if (companion_timer_armed(int32_t(w + 1), id)) consider(int32_t(w + 1), id, companion_due_[w][id]);
    return found;
}

void HeadlessPlatform::run_clock_to(uint64_t to)
{
    // Fires the due timers one at a time in order of time. From 0 to 250 a 100 ms timer fires at
    // 100 and 200, and the clock ends at 250. The search starts afresh each round because a
    // handler may start or stop timers.
    for (int steps = 0; steps < kMaxSteps; ++steps) {
        DueTimer t;
        if (!next_timer(t) || t.due > to) break;
        // A timer can be overdue, since tk_sleep moves the clock without firing anything; max
        // keeps the clock from going back to its time.
        now_ = std::max(now_, t.due);
        // Dropped while busy; the timer keeps its rhythm.
        if (t.window == 0) {
            // The next time counts from when the timer was due, not from the clock, so lateness
            // does not add up. It is set before timer_due, so that a stop or restart made during
            // that call is not overwritten.
            due_[t.id] = t.due + timer_interval(t.id);
            timer_due(t.id);
        } else {
            companion_due_[size_t(t.window - 1)][t.id] = t.due + companion_timer_interval(t.window, t.id);
            companion_timer_due(t.window, t.id);
        }
        // While the platform is busy the loop is not run from here; what is queued waits for the
        // one already at work.
        if (!busy()) run_until_idle();
    }
    // Covers the stretch after the last timer; max is needed because a handler that slept may
    // already have passed `to`.
    now_ = std::max(now_, to);
}

void HeadlessPlatform::advance(uint64_t ms)
{
    run_clock_to(now_ + ms);
}

void HeadlessPlatform::tk_sleep(uint32_t ms)
{
    sleeps.push_back(ms);
    // Time passes but no timer fires here. Those passed over become overdue and fire at the next
    // run_clock_to.
    now_ += ms;
}

void HeadlessPlatform::tk_timer_start(uint32_t id, uint32_t ms)
{
    due_[id] = now_ + ms;
    timer_log.push_back({now_, id, ms});
}

void HeadlessPlatform::tk_timer_stop(uint32_t id)
{
    due_[id] = 0;
    // An interval of 0 in the log marks a stop.
    timer_log.push_back({now_, id, 0});
}

// ---- the user ----

void HeadlessPlatform::deliver(const Event& event)
{
    switch (event.kind) {
    case EventKind::Input:
        // Only these mouse messages move the recorded pointer, and they do so before the message
        // is handed on, so code run by it finds the new place.
        if (event.msg.kind == MsgKind::MouseMove || event.msg.kind == MsgKind::LButtonDown ||
            event.msg.kind == MsgKind::LButtonUp || event.msg.kind == MsgKind::RButtonDown ||
            event.msg.kind == MsgKind::RButtonUp)
            mouse = {event.msg.x, event.msg.y};
        input(event.msg);
        break;
    case EventKind::Close: close_request(); break;
    case EventKind::Resize:
        // Without a frame the outer rectangle is the client area; only a restored size is normal.
        if (event.state == SizeRestored) {
            normal_.width = event.width;
            normal_.height = event.height;
        }
        toolkit_size(event.state, event.width, event.height);
        break;
    }
}

void HeadlessPlatform::user_input(const Msg& msg)
{
    deliver({EventKind::Input, msg});
}

void HeadlessPlatform::user_close()
{
    deliver({EventKind::Close, {}});
}

void HeadlessPlatform::user_resize(int32_t state, int32_t width, int32_t height)
{
    deliver({EventKind::Resize, {}, state, width, height});
}

void HeadlessPlatform::user_move(int32_t x, int32_t y)
{
    // The normal rectangle is the one of the restored window, so a move in any other state must
    // not change it.
    if (size_state() == SizeRestored) {
        normal_.x = x;
        normal_.y = y;
    }
    toolkit_move(x, y);
}

void HeadlessPlatform::user_activate(bool active)
{
    foreground = active;
    toolkit_activate(active);
}

void HeadlessPlatform::at_pump(int n, const Msg& msg)
{
    // The number is compared for equality in tk_pump_enter, so an event set for a pump call
    // already counted is not delivered.
    scheduled_.push_back({n, {EventKind::Input, msg}});
}

void HeadlessPlatform::close_at_pump(int n)
{
    scheduled_.push_back({n, {EventKind::Close, {}}});
}

void HeadlessPlatform::resize_at_pump(int n, int32_t state, int32_t width, int32_t height)
{
    scheduled_.push_back({n, {EventKind::Resize, {}, state, width, height}});
}

void HeadlessPlatform::tk_pump_enter()
{
    ++pump_calls_;
    // The clock moves before the events of this call are collected, so timers due within the step
    // fire ahead of them.
    if (pump_step_ms > 0) run_clock_to(now_ + pump_step_ms);
    // Events set for this call move to `pending_` in the order they were scheduled; erase returns
    // the next iterator, so only the other branch steps on.
    for (auto it = scheduled_.begin(); it != scheduled_.end();) {
        if (it->first == pump_calls_) {
            pending_.push_back(it->second);
            it = scheduled_.erase(it);
        } else {
            ++it;
        }
    }
}

void HeadlessPlatform::tk_read_input()
{
    std::vector<Event> events;
    // The list is taken out before delivery: handling an event may pump again and add to
    // `pending_`, which would upset a loop over it, and nothing is delivered twice.
    events.swap(pending_);
    for (const Event& event : events) deliver(event);
}

void HeadlessPlatform::tk_activate()
{
    ++activations;
    foreground = true;
}

// ---- the panel ----

namespace {

// Records the cells into the platform's list; a text is 6 pixels a byte wide.
struct RecordingPainter : StatusPainter {
    explicit RecordingPainter(std::vector<StatusCell>& to) : log(to) {}
    // Cells are appended at each paint, so the list is a history, not the current look of the
    // panel.
    void paint(const std::vector<StatusCell>& cells) override { log.insert(log.end(), cells.begin(), cells.end()); }
    // A fixed width makes layouts independent of fonts: "abc" measures 18.
    int32_t text_width(std::string_view text) override { return int32_t(text.size()) * 6; }
    std::vector<StatusCell>& log;
};

}  // namespace

std::unique_ptr<StatusPainter> HeadlessPlatform::window_status_painter(int32_t)
{
    return std::make_unique<RecordingPainter>(painted);
}

namespace {

// The cells of a companion's painter go into its record, found again at every paint (the
// records may move as companions are made).
struct CompanionRecorder : StatusPainter {
    CompanionRecorder(std::vector<HeadlessPlatform::HeadlessCompanion>& all, int32_t n) : records(all), id(n) {}
    void paint(const std::vector<StatusCell>& cells) override
    {
        // Identifiers count from 1 while the records count from 0.
        if (id < 1 || size_t(id) > records.size()) return;
        auto& log = records[size_t(id - 1)].painted;
        log.insert(log.end(), cells.begin(), cells.end());
    }
    int32_t text_width(std::string_view text) override { return int32_t(text.size()) * 6; }
    std::vector<HeadlessPlatform::HeadlessCompanion>& records;
    int32_t id;
};

}  // namespace

std::unique_ptr<StatusPainter> HeadlessPlatform::companion_status_painter(int32_t id, int32_t)
{
    return std::make_unique<CompanionRecorder>(companions, id);
}

// ---- the loop ----

int HeadlessPlatform::run_until_idle()
{
    // Returns the number of steps taken; a result of kMaxSteps means the loop was cut off before
    // it came to rest.
    int count = 0;
    while (count < kMaxSteps && loop_step()) ++count;
    return count;
}

int HeadlessPlatform::message_loop()
{
    // Runs everything queued, then jumps the clock to the next timer instead of waiting. The queue
    // must be empty before a posted quit ends the loop. With no timer armed nothing could wake it
    // again, so it gives up with -1, as it does after kMaxSteps rounds.
    for (int steps = 0; steps < kMaxSteps; ++steps) {
        run_until_idle();
        if (quit_posted() && queued() == 0) return exit_code();
        DueTimer t;
        if (!next_timer(t)) return -1;
        run_clock_to(t.due);
    }
    return -1;
}

// ---- the window ----

int HeadlessPlatform::tk_window_create(const WindowPlacement& where, int32_t& client_w,
                                       int32_t& client_h, int32_t& desktop_w, int32_t& desktop_h)
{
    // A refused window leaves the four sizes unset, so they may only be read after a result of 1.
    if (refuse_window) return 0;
    placement = where;
    client_w = where.use_rect ? where.width : default_client_width;
    client_h = where.use_rect ? where.height : default_client_height;
    // The normal rectangle always ends up with a real size: without a rectangle of its own the
    // window gets the default client size at 0,0.
    normal_ = where;
    normal_.use_rect = true;
    if (!where.use_rect) normal_.x = normal_.y = 0;
    normal_.width = client_w;
    normal_.height = client_h;
    desktop_w = desktop_width;
    desktop_h = desktop_height;
    return 1;
}

int32_t HeadlessPlatform::tk_window_show(const WindowPlacement& where)
{
    if (where.show == 2 || where.show == 6 || where.show == 7) shown_state = SizeMinimised;
    else if (where.show == 3) shown_state = SizeMaximised;
    else shown_state = SizeRestored;
    return shown_state;
}

// ---- dialogs and processes ----

int HeadlessPlatform::tk_message_box(std::string_view text, std::string_view caption,
                                     BoxButtons buttons, BoxIcon icon)
{
    int answer;
    // Queued answers go first and are taken whatever buttons the box has; the standing answers per
    // button set serve only when the queue is empty.
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    } else {
        switch (buttons) {
        case BoxButtons::Ok: answer = BoxOk; break;
        case BoxButtons::OkCancel: answer = answer_ok_cancel; break;
        case BoxButtons::YesNo: answer = answer_yes_no; break;
        case BoxButtons::YesNoCancel: answer = answer_yes_no_cancel; break;
        default: answer = BoxOk; break;
        }
    }
    boxes.push_back({std::string(text), std::string(caption), buttons, icon, answer});
    return answer;
}

uint32_t HeadlessPlatform::tk_popup_menu(const Menu& popup, Point at)
{
    Popup record;
    record.at = at;
    for (const MenuItem& item : popup.items) {
        // Only entries that can be chosen at this level are recorded; separators and submenus are
        // left out.
        if (item.separator || item.is_popup()) continue;
        record.ids.push_back(item.id);
        record.texts.push_back(item.text);
    }
    uint32_t chosen = 0;
    if (!popup_choices.empty()) {
        chosen = popup_choices.front();
        popup_choices.pop_front();
    }
    // Only an entry that is there and not greyed can be chosen.
    const MenuItem* item = chosen ? popup.find(chosen) : nullptr;
    // The record below gets what took effect: a queued choice of a greyed entry is used up and
    // recorded as 0, and no command is posted.
    if (!item || item->greyed) chosen = 0;
    record.chosen = chosen;
    popups.push_back(std::move(record));
    if (chosen) post_command(chosen);
    return chosen;
}

int32_t HeadlessPlatform::window_count()
{
    return (window_exists() ? 1 : 0) + (progress.exists() ? 1 : 0) + companion_count() + other_windows;
}

// ---- companion windows ----

Rect HeadlessPlatform::tk_window_frame()
{
    // Right and bottom are position plus size: x 10 and width 300 give 10 to 310.
    return {normal_.x, normal_.y, normal_.x + normal_.width, normal_.y + normal_.height};
}

HeadlessPlatform::HeadlessCompanion* HeadlessPlatform::companion_record(int32_t id)
{
    // The pointer leads into the vector and must not be kept across tk_companion_create, which can
    // move the records.
    return id >= 1 && size_t(id) <= companions.size() ? &companions[size_t(id - 1)] : nullptr;
}

const HeadlessPlatform::HeadlessCompanion* HeadlessPlatform::companion(int32_t id) const
{
    return id >= 1 && size_t(id) <= companions.size() ? &companions[size_t(id - 1)] : nullptr;
}

int HeadlessPlatform::tk_companion_create(int32_t id, const std::string&, int32_t width, int32_t height)
{
    // Both tables grow to hold the identifier: if 3 comes first, the records of 1 and 2 are made
    // with default values. A reused identifier gets a new record and has all its timers disarmed.
    if (size_t(id) > companions.size()) companions.resize(size_t(id));
    if (size_t(id) > companion_due_.size()) companion_due_.resize(size_t(id));
    HeadlessCompanion& c = companions[size_t(id - 1)];
    c = HeadlessCompanion{};
    c.exists = true;
    c.width = width;
    c.height = height;
    companion_due_[size_t(id - 1)] = {};
    return 1;
}

void HeadlessPlatform::tk_companion_destroy(int32_t id)
{
    // The record itself stays, so what was painted and shown can still be looked up after the
    // window is gone.
    if (HeadlessCompanion* c = companion_record(id)) c->exists = c->visible = false;
    // The focus must not stay on a destroyed window.
    if (focused == id) focused = 0;
}

void HeadlessPlatform::tk_companion_show(int32_t id, bool shown)
{
    if (HeadlessCompanion* c = companion_record(id)) c->visible = shown;
}

void HeadlessPlatform::tk_companion_move(int32_t id, int32_t x, int32_t y)
{
    if (HeadlessCompanion* c = companion_record(id)) {
        c->x = x;
        c->y = y;
    }
}

Rect HeadlessPlatform::tk_companion_frame(int32_t id)
{
    const HeadlessCompanion* c = companion(id);
    return c ? Rect{c->x, c->y, c->x + c->width, c->y + c->height} : Rect{};
}

void HeadlessPlatform::tk_companion_show_part(int32_t id, const Rect& rect)
{
    if (HeadlessCompanion* c = companion_record(id)) c->shown.push_back(rect);
}

Point HeadlessPlatform::tk_companion_cursor_pos(int32_t id)
{
    const HeadlessCompanion* c = companion(id);
    return c ? c->mouse : Point{};
}

void HeadlessPlatform::tk_companion_timer_start(int32_t id, uint32_t timer, uint32_t ms)
{
    if (size_t(id) > companion_due_.size()) companion_due_.resize(size_t(id));
    companion_due_[size_t(id - 1)][timer] = now_ + ms;
}

void HeadlessPlatform::tk_companion_timer_stop(int32_t id, uint32_t timer)
{
    // An identifier past the table has had no timer started, so there is nothing to clear.
    if (size_t(id) <= companion_due_.size()) companion_due_[size_t(id - 1)][timer] = 0;
}

void HeadlessPlatform::user_companion_input(int32_t id, const Msg& msg)
{
    HeadlessCompanion* c = companion_record(id);
    // Key messages leave the pointer where it was; every other kind sets it. The message is passed
    // on even without a record.
    if (c && msg.kind != MsgKind::KeyDown && msg.kind != MsgKind::KeyUp) c->mouse = {msg.x, msg.y};
    companion_input(id, msg);
}

void HeadlessPlatform::user_companion_close(int32_t id) { companion_close_request(id); }

int HeadlessPlatform::spawn(const std::vector<std::string>& argv, const std::string& dir)
{
    // The request is recorded whatever comes of it; an empty command line then fails with 0
    // regardless of `spawn_result`.
    spawned.push_back({argv, dir});
    return argv.empty() ? 0 : spawn_result;
}

// ---- the progress window ----

int HeadlessProgressWindow::create(int32_t x, int32_t y)
{
    // A second create closes the old window first, so the log shows "destroy" before the new
    // "create". A refused create is logged as well, but leaves no window.
    if (exists_) destroy();
    log.push_back("create " + std::to_string(x) + "," + std::to_string(y));
    if (refuse) return 0;
    exists_ = true;
    visible = false;
    at = {x, y};
    caption.clear();
    text.clear();
    low = high = position = 0;
    return 1;
}

void HeadlessProgressWindow::destroy()
{
    // Without a window this and the calls below do nothing and log nothing, so the log holds only
    // calls that had an effect, apart from refused creates.
    if (!exists_) return;
    log.push_back("destroy");
    exists_ = false;
    visible = false;
}

void HeadlessProgressWindow::move(int32_t x, int32_t y)
{
    if (!exists_) return;
    log.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    at = {x, y};
}

void HeadlessProgressWindow::show()
{
    if (!exists_) return;
    log.push_back("show");
    visible = true;
}

void HeadlessProgressWindow::set_caption(std::string_view c)
{
    if (!exists_) return;
    caption = std::string(c);
    log.push_back("caption " + caption);
}

void HeadlessProgressWindow::set_range(int32_t l, int32_t h)
{
    if (!exists_) return;
    low = l;
    high = h;
    log.push_back("range " + std::to_string(l) + "-" + std::to_string(h));
}

void HeadlessProgressWindow::set_position(int32_t p)
{
    if (!exists_) return;
    position = p;
    log.push_back("position " + std::to_string(p));
}

void HeadlessProgressWindow::set_text(std::string_view t)
{
    if (!exists_) return;
    text = std::string(t);
    // `text` holds the latest text only, while `texts` keeps each one in order.
    texts.push_back(text);
    log.push_back("text " + text);
}

namespace {

uint32_t template_flags(const DialogView& view, int32_t id)
{
    // ControlState has no flags, so they are looked up in the template; the first match counts, as
    // in DialogView::find.
    for (const DialogControl& c : view.tmpl().controls)
        if (c.id == id) return c.flags;
    return 0;
}

// One step of the user on an open dialog; the event it makes goes to `deliver`. Returns false
// when the user could not have done it: the control is not there, hidden or disabled.
bool user_step(DialogView& view, const HeadlessPlatform::DialogStep& step,
               const std::function<void(DialogEventKind, int32_t)>& deliver)
{
    using Kind = HeadlessPlatform::DialogStep::Kind;
    // A step needs a control that is present, visible, enabled and of a fitting kind. The state is
    // read at the time of the step, so an earlier step can enable or hide the control.
    auto usable = [&](int32_t id, std::initializer_list<ControlKind> kinds) {
        const ControlState* c = view.find(id);
        if (!c || !c->visible || !c->enabled) return false;
        for (ControlKind k : kinds)
            if (c->kind == k) return true;
        return false;
    };
    switch (step.kind) {
    case Kind::Type:
        if (!usable(step.id, {ControlKind::Field}) || (template_flags(view, step.id) & CtlReadOnly)) return false;
        // The view changes before the event goes out, because the logic reads the new text from it
        // when handling Changed.
        view.set_text(step.id, step.text);
        deliver(DialogEventKind::Changed, step.id);
        return true;
    case Kind::Click:
        if (!usable(step.id, {ControlKind::Button, ControlKind::CheckBox, ControlKind::Radio, ControlKind::Swatch}))
            return false;
        // The identifier alone turns a click into Ok or Cancel. A click does not change the
        // checked state of a check box or radio button; that is left to the logic.
        deliver(step.id == kIdOk ? DialogEventKind::Ok
                : step.id == kIdCancel ? DialogEventKind::Cancel
                                       : DialogEventKind::Clicked,
                step.id);
        return true;
    case Kind::LineUp:
    case Kind::LineDown:
        if (!usable(step.id, {ControlKind::Scroll})) return false;
        deliver(step.kind == Kind::LineUp ? DialogEventKind::LineUp : DialogEventKind::LineDown, step.id);
        return true;
    case Kind::During:
        // Runs a callback while the dialog is open, for example to inspect the view or open
        // another dialog. It makes no event and is not refused, even when empty.
        if (step.during) step.during();
        return true;
    case Kind::Tab: {
        ControlState* c = view.find(step.id);
        // `c` may be null here, but usable then fails first and its items are not touched.
        if (!usable(step.id, {ControlKind::Tabs}) || step.index < 0 || step.index >= int32_t(c->items.size()))
            return false;
        c->selected = step.index;
        deliver(DialogEventKind::Tab, step.id);
        return true;
    }
    case Kind::Leave:
        if (!usable(step.id, {ControlKind::Field})) return false;
        deliver(DialogEventKind::FocusLost, step.id);
        return true;
    case Kind::Tick:
        // A dialog that has set no timer cannot get a tick.
        if (view.timer_ms == 0) return false;
        deliver(DialogEventKind::Timer, 0);
        return true;
    case Kind::Mouse:
        deliver(DialogEventKind::Mouse, 0);
        return true;
    }
    return false;
}

}  // namespace

const ControlState& HeadlessPlatform::DialogRecord::shown(int32_t id) const
{
    // Static, so the reference returned for a missing control stays valid.
    static const ControlState kNone;
    for (const ControlState& c : opened)
        if (c.id == id && id != kCtlNoId) return c;
    return kNone;
}

int HeadlessPlatform::tk_dialog_run(DialogView& view, DialogLogic& logic)
{
    DialogRecord record;
    record.dialog = view.tmpl().id;
    record.caption = view.caption;
    // Copied before the first step, so the record holds the controls as the user first saw them.
    record.opened = view.controls;
    DialogScript script;
    bool scripted = false;
    if (!dialog_scripts.empty()) {
        script = std::move(dialog_scripts.front());
        dialog_scripts.pop_front();
        // A script for dialog 0 fits any dialog. One for another dialog is used up all the same,
        // and this dialog is then simply cancelled.
        scripted = script.dialog == 0 || script.dialog == record.dialog;
    }

    int result = kDialogGoOn;
    auto deliver = [&](DialogEventKind kind, int32_t id) {
        // Once the logic has ended the dialog, further events are dropped. That is why the Cancel
        // sent after every script changes nothing when a result is already there.
        if (result == kDialogGoOn) result = logic.on_event(view, {kind, id});
    };
    if (scripted) {
        for (const DialogStep& step : script.steps) {
            // Steps left after the end are not tried and do not count as refused.
            if (result != kDialogGoOn) break;
            if (!user_step(view, step, deliver)) ++record.refused;
        }
        if (script.ok) deliver(DialogEventKind::Ok, kIdOk);
    }
    // Whatever is left open is closed the way the window's close box does it.
    deliver(DialogEventKind::Cancel, kIdCancel);
    // Logic that stays open even on Cancel is closed with 0, so the caller does not get
    // kDialogGoOn as a result.
    if (result == kDialogGoOn) result = 0;
    record.closed = view.controls;
    record.result = result;
    // Recorded only at the end, so a dialog run from within this one comes before it in the list.
    dialogs.push_back(std::move(record));
    return result;
}

int HeadlessPlatform::tk_file_dialog(const FileDialogRequest& request, FileDialogResult& result)
{
    FileDialogRecord record{request, 0};
    // An empty queue acts as a cancel: the result is 0 and `result` is left as the caller passed
    // it.
    if (!file_answers.empty()) {
        FileAnswer answer = std::move(file_answers.front());
        file_answers.pop_front();
        if (!answer.cancel) {
            result.path = answer.path;
            result.filter = answer.filter;
            record.result = 1;
        }
    }
    // Read before the record is moved away in the next line.
    const int chosen = record.result;
    file_dialogs.push_back(std::move(record));
    return chosen;
}

int HeadlessPlatform::tk_colour_dialog(ColourRequest& request)
{
    // The copy is made before any answer is applied, so the record shows the colours the chooser
    // started from.
    ColourDialogRecord record{request, 0};
    if (!colour_answers.empty()) {
        ColourAnswer answer = std::move(colour_answers.front());
        colour_answers.pop_front();
        // Custom slots are written before the cancel test, because the user may change them
        // without choosing a colour. Slots outside 0 to 15 are ignored.
        for (const auto& [slot, colour] : answer.set_custom)
            if (slot >= 0 && slot < 16) request.custom[slot] = colour;
        if (!answer.cancel) {
            request.colour = answer.colour;
            record.result = 1;
        }
    }
    const int chosen = record.result;
    colour_dialogs.push_back(record);
    return chosen;
}

// ---- modeless dialogs ----

const HeadlessPlatform::HeadlessModeless* HeadlessPlatform::modeless_record(int32_t id) const
{
    return id >= 1 && size_t(id) <= modeless.size() ? &modeless[size_t(id - 1)] : nullptr;
}

int HeadlessPlatform::tk_modeless_open(int32_t id, DialogView& view)
{
    if (size_t(id) > modeless.size()) modeless.resize(size_t(id));
    HeadlessModeless& m = modeless[size_t(id - 1)];
    // A reused identifier starts with a new record, so its sync count and position do not carry
    // over.
    m = HeadlessModeless{};
    m.dialog = view.tmpl().id;
    m.exists = true;
    m.opened = view.controls;
    return 1;
}

void HeadlessPlatform::tk_modeless_close(int32_t id)
{
    // Only the flag is cleared; the rest of the record stays readable after the close.
    if (id >= 1 && size_t(id) <= modeless.size()) modeless[size_t(id - 1)].exists = false;
}

void HeadlessPlatform::tk_modeless_move(int32_t id, Point at)
{
    if (id >= 1 && size_t(id) <= modeless.size()) modeless[size_t(id - 1)].at = at;
}

void HeadlessPlatform::tk_modeless_sync(int32_t id)
{
    if (id >= 1 && size_t(id) <= modeless.size()) ++modeless[size_t(id - 1)].syncs;
}

bool HeadlessPlatform::user_modeless(int32_t id, const DialogStep& step)
{
    // Tested first because the view is dereferenced in the next line.
    if (!modeless_visible(id)) return false;
    // The result tells whether the user could take the step, not whether the event ended the
    // dialog.
    return user_step(*modeless_view(id), step, [&](DialogEventKind kind, int32_t control) { modeless_event(id, {kind, control}); });
}
