// The window platform without a display: a virtual clock, scripted input and answers, and a
// record of everything the program asked of the window. Tests drive it (post a command, press a
// key at the fifth pump, advance the clock to fire timer 5); batch runs use it as their window.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/window.h"

// The progress window without a display: it keeps what it shows and a record of every call.
class HeadlessProgressWindow : public ProgressWindow {
public:
    int create(int32_t x, int32_t y) override;
    void destroy() override;
    bool exists() const override { return exists_; }
    void move(int32_t x, int32_t y) override;
    void show() override;
    void set_caption(std::string_view caption) override;
    void set_range(int32_t low, int32_t high) override;
    void set_position(int32_t position) override;
    void set_text(std::string_view text) override;

    bool refuse = false;             // create fails
    // What it shows now.
    Point at;                        // top-left corner, client point of the main window
    bool visible = false;
    std::string caption, text;
    int32_t low = 0, high = 0, position = 0;
    // Every call in order: "create x,y", "destroy", "move x,y", "show", "caption C",
    // "range L-H", "position P", "text T".
    std::vector<std::string> log;
    // The texts shown, in order (the percentages of every display).
    std::vector<std::string> texts;

private:
    bool exists_ = false;
};

// The printer without a display: scripted answers, and a record of every request.
class HeadlessPrinter : public Printer {
public:
    int fetch_default() override;
    int dialog() override;
    int32_t copies() const override { return copies_; }
    bool takes_raster_images() override { return raster; }
    int32_t dpi_x() const override { return dpi; }
    int32_t dpi_y() const override { return dpi; }
    int32_t screen_dpi_x() const override { return screen_dpi; }
    int32_t screen_dpi_y() const override { return screen_dpi; }
    int print(const PrintJob& job) override;
    void release() override;

    // The machine: no printer and no file can be had; the printer takes no raster pictures;
    // a job fails.
    bool none = false;
    bool raster = true;
    bool fail = false;
    int32_t dpi = 600, screen_dpi = 96;
    // The copies chosen in the next dialogs, in order; 0 (or none left) cancels.
    std::deque<int32_t> answers;

    // What was asked.
    int fetches = 0;
    int releases = 0;
    struct Shown {
        int32_t copies = 0;    // offered
        bool landscape = false;
        int32_t result = 0;
    };
    std::vector<Shown> shown;
    struct Job {
        std::string document;
        RasterSurface picture;  // a copy of what was handed over
        int32_t width = 0, height = 0, copies = 0;
    };
    std::vector<Job> jobs;
    bool ready() const { return ready_; }

private:
    bool ready_ = false;
    bool landscape_ = false;
    int32_t copies_ = 1;
};

class HeadlessPlatform : public Platform {
public:
    HeadlessPlatform();

    // ---- the virtual clock ----

    uint64_t now() const { return now_; }
    // Sets the clock without ticking any timer (a clock that jumps, also backwards).
    void set_clock(uint64_t ms) { now_ = ms; }
    // Moves the clock forward by `ms`. Each armed timer ticks at each of its due times, in time
    // order (the lower identifier first at equal times), and the messages posted by a tick are
    // delivered before the next tick.
    void advance(uint64_t ms);
    // The virtual time that the work between two pump calls takes.
    uint64_t pump_step_ms = 0;
    int pump_calls() const { return pump_calls_; }

    // ---- the user ----

    // Input now (outside any pump): as the toolkit would hand it over.
    void user_input(const Msg& msg);
    void user_close();
    void user_resize(int32_t state, int32_t width, int32_t height);
    void user_move(int32_t x, int32_t y);
    void user_activate(bool active);
    // Input that the n-th pump call (counting from 1) finds waiting; it is read when that pump,
    // or a key poll after it, reads the toolkit's input.
    void at_pump(int n, const Msg& msg);
    void close_at_pump(int n);
    void resize_at_pump(int n, int32_t state, int32_t width, int32_t height);

    // ---- the loop ----

    // Delivers posted messages and the pending paint until none is left. Returns how many.
    int run_until_idle();
    // The batch loop: posted messages, paints, then the clock jumps to the next timer tick.
    // Returns the quit code, or -1 when nothing is left that could end the loop (no message,
    // no armed timer, no quit).
    int message_loop() override;

    // ---- scripted answers ----

    // Message-box answers in order; once they run out, the rule below answers.
    std::deque<int> answers;
    int answer_ok_cancel = BoxCancel;
    int answer_yes_no = BoxNo;
    int answer_yes_no_cancel = BoxCancel;
    // Commands chosen from the pop-up menus in order; 0 (or none left) closes the menu unchosen.
    std::deque<uint32_t> popup_choices;

    // What the user does in the next dialog: the steps in order, then OK or Cancel, unless a step
    // ended it already. A dialog with no script left is cancelled at once. A step on a control
    // that is not there, hidden or disabled is not done (a user could not do it) and is counted
    // in DialogRecord::refused.
    struct DialogStep {
        enum class Kind { Type, Click, LineUp, LineDown, During, Tick, Tab, Leave, Mouse } kind;
        int32_t id = 0;
        std::string text;             // Type: the field's new text
        int32_t index = 0;            // Tab: the tab chosen
        std::function<void()> during; // During: runs while the dialog is open (post, advance time)
    };
    struct DialogScript {
        int32_t dialog = 0;  // the template expected; 0 any. Another one is cancelled unanswered.
        std::vector<DialogStep> steps;
        bool ok = true;      // after the steps: OK, else Cancel
    };
    std::deque<DialogScript> dialog_scripts;
    static DialogStep type(int32_t id, std::string text) { return {DialogStep::Kind::Type, id, std::move(text), 0, {}}; }
    static DialogStep click(int32_t id) { return {DialogStep::Kind::Click, id, {}, 0, {}}; }
    static DialogStep line_up(int32_t id) { return {DialogStep::Kind::LineUp, id, {}, 0, {}}; }
    static DialogStep line_down(int32_t id) { return {DialogStep::Kind::LineDown, id, {}, 0, {}}; }
    static DialogStep during(std::function<void()> f) { return {DialogStep::Kind::During, 0, {}, 0, std::move(f)}; }
    // Chooses tab `index` of a Tabs control.
    static DialogStep tab(int32_t id, int32_t index) { return {DialogStep::Kind::Tab, id, {}, index, {}}; }
    // Moves the keyboard focus out of a field.
    static DialogStep leave(int32_t id) { return {DialogStep::Kind::Leave, id, {}, 0, {}}; }
    // One period of the dialog's timer; refused when the dialog has none.
    static DialogStep tick() { return {DialogStep::Kind::Tick, 0, {}, 0, {}}; }
    // A mouse button pressed or released on the dialog itself.
    static DialogStep button_on_dialog() { return {DialogStep::Kind::Mouse, 0, {}, 0, {}}; }

    // The answers of the next file dialogs: a path and the filter it was chosen under, or cancel.
    struct FileAnswer {
        bool cancel = false;
        std::string path;
        int32_t filter = 1;
    };
    std::deque<FileAnswer> file_answers;
    // The answers of the next colour choosers: a colour chosen (0xRRGGBB), or cancel; and custom
    // colour slots the user sets in that chooser (slot, colour). None left cancels.
    struct ColourAnswer {
        bool cancel = false;
        uint32_t colour = 0;
        std::vector<std::pair<int, uint32_t>> set_custom;
    };
    std::deque<ColourAnswer> colour_answers;
    int spawn_result = 1;
    bool refuse_window = false;
    bool foreground = true;
    int32_t desktop_width = 1280, desktop_height = 1024;
    int32_t default_client_width = 800, default_client_height = 600;

    // ---- what was asked ----

    struct Box {
        std::string text, caption;
        BoxButtons buttons;
        BoxIcon icon;
        int answer;
    };
    std::vector<Box> boxes;
    struct Popup {
        std::vector<uint32_t> ids;      // command entries in menu order
        std::vector<std::string> texts;
        Point at;
        uint32_t chosen;
    };
    std::vector<Popup> popups;
    struct DialogRecord {
        int32_t dialog = 0;
        std::string caption;
        std::vector<ControlState> opened;  // as the dialog was first shown
        std::vector<ControlState> closed;  // as it was when it ended
        int result = 0;
        int refused = 0;                   // steps that could not be done
        // The control as first shown; an empty one when there is none.
        const ControlState& shown(int32_t id) const;
    };
    std::vector<DialogRecord> dialogs;
    struct FileDialogRecord {
        FileDialogRequest request;
        int result = 0;
    };
    std::vector<FileDialogRecord> file_dialogs;
    struct ColourDialogRecord {
        ColourRequest asked;  // as the chooser was opened
        int result = 0;
    };
    std::vector<ColourDialogRecord> colour_dialogs;
    struct Spawn {
        std::vector<std::string> argv;
        std::string dir;
    };
    std::vector<Spawn> spawned;
    std::vector<MemorySurface> clipboard;  // every picture put on the clipboard, in order
    std::vector<Msg> posted;             // every posted message, in order
    struct TimerEvent {
        uint64_t at;
        uint32_t id;
        uint32_t ms;                     // 0 when the timer was stopped
    };
    std::vector<TimerEvent> timer_log;
    std::vector<Rect> shown;             // parts of the window surface put on the screen
    std::vector<std::string> titles;
    int menu_syncs = 0;
    int activations = 0;
    int32_t shown_state = -1;            // the SizeState the window was shown with
    WindowPlacement placement;           // as the window was created
    CursorShape cursor = CursorShape::Arrow;
    Point mouse;                         // the last mouse point of user input

    // The panel's painter draws nothing: it records the cells it was handed, in order, here.
    std::vector<StatusCell> painted;
    std::unique_ptr<StatusPainter> window_status_painter(int32_t font_pixels) override;
    // Waits of the program (sleep_ms), which move the clock on without ticking any timer.
    std::vector<uint32_t> sleeps;

    int spawn(const std::vector<std::string>& argv, const std::string& dir) override;
    ProgressWindow& progress_window() override { return progress; }
    HeadlessProgressWindow progress;
    Printer& printer() override { return print; }
    HeadlessPrinter print;
    // The main window, the progress window and the companion windows when they exist, and
    // `other_windows` more.
    int32_t window_count() override;
    int32_t other_windows = 0;

    // ---- companion windows ----

    // What a companion window is without a display: no frame (its outer rectangle is its client
    // area), the cells its painter was handed and the parts of it put on the screen.
    struct HeadlessCompanion {
        int32_t x = 0, y = 0, width = 0, height = 0;
        bool exists = false, visible = false;
        std::vector<StatusCell> painted;
        std::vector<Rect> shown;
        Point mouse;  // the last mouse point of its input
    };
    // By number; a removed companion keeps its record with `exists` false.
    std::vector<HeadlessCompanion> companions;
    const HeadlessCompanion* companion(int32_t id) const;
    int32_t focused = 0;  // the companion with the keyboard focus, 0 the main window
    void user_companion_input(int32_t id, const Msg& msg);
    void user_companion_close(int32_t id);
    std::unique_ptr<StatusPainter> companion_status_painter(int32_t id, int32_t font_pixels) override;

    // ---- modeless dialogs ----

    // Where a modeless dialog was put and how often its view was shown again; a removed one
    // keeps its record with `exists` false.
    struct HeadlessModeless {
        int32_t dialog = 0;  // the template
        Point at;            // the client point of the main window it was moved to
        bool exists = false;
        int syncs = 0;
        std::vector<ControlState> opened;  // as it was made
    };
    std::vector<HeadlessModeless> modeless;  // by number
    const HeadlessModeless* modeless_record(int32_t id) const;
    // The user acts on a shown modeless dialog, by the rules of the dialog scripts (a click on
    // kIdOk or kIdCancel is Ok or Cancel). Returns false when the step could not be done: the
    // dialog is not shown, or the control is not there, hidden or disabled.
    bool user_modeless(int32_t id, const DialogStep& step);

protected:
    int tk_message_box(std::string_view text, std::string_view caption, BoxButtons buttons,
                       BoxIcon icon) override;
    uint32_t tk_popup_menu(const Menu& popup, Point at) override;
    int tk_dialog_run(DialogView& view, DialogLogic& logic) override;
    int tk_file_dialog(const FileDialogRequest& request, FileDialogResult& result) override;
    int tk_colour_dialog(ColourRequest& request) override;
    int tk_clipboard_put(const MemorySurface& picture) override
    {
        clipboard.push_back(picture);
        return 1;
    }
    uint32_t tk_clock_ms() override { return static_cast<uint32_t>(now_); }
    void tk_sleep(uint32_t ms) override;
    void tk_pump_enter() override;
    void tk_read_input() override;
    void tk_wake() override {}
    void tk_posted(const Msg& msg) override { posted.push_back(msg); }
    void tk_timer_start(uint32_t id, uint32_t ms) override;
    void tk_timer_stop(uint32_t id) override;
    int tk_window_create(const WindowPlacement& placement, int32_t& client_w, int32_t& client_h,
                         int32_t& desktop_w, int32_t& desktop_h) override;
    int32_t tk_window_show(const WindowPlacement& placement) override;
    WindowPlacement tk_window_placement() override { return normal_; }
    void tk_window_destroy() override {}
    void tk_set_title(const std::string& title) override { titles.push_back(title); }
    void tk_show(const Rect& rect) override { shown.push_back(rect); }
    void tk_menu_changed() override { ++menu_syncs; }
    bool tk_is_foreground() override { return foreground; }
    void tk_activate() override;
    Point tk_cursor_pos() override { return mouse; }
    Rect tk_window_frame() override;
    int tk_companion_create(int32_t id, const std::string& title, int32_t width, int32_t height) override;
    void tk_companion_destroy(int32_t id) override;
    void tk_companion_show(int32_t id, bool shown) override;
    void tk_companion_move(int32_t id, int32_t x, int32_t y) override;
    Rect tk_companion_frame(int32_t id) override;
    void tk_companion_set_title(int32_t, const std::string&) override {}
    void tk_companion_show_part(int32_t id, const Rect& rect) override;
    void tk_companion_focus(int32_t id) override { focused = id; }
    bool tk_companion_is_foreground(int32_t id) override { return focused == id; }
    Point tk_companion_cursor_pos(int32_t id) override;
    void tk_companion_timer_start(int32_t id, uint32_t timer, uint32_t ms) override;
    void tk_companion_timer_stop(int32_t id, uint32_t timer) override;
    int tk_modeless_open(int32_t id, DialogView& view) override;
    void tk_modeless_close(int32_t id) override;
    void tk_modeless_show(int32_t, bool) override {}
    void tk_modeless_move(int32_t id, Point at) override;
    void tk_modeless_sync(int32_t id) override;
    // The fake keyboard is its key messages: the key table holds the state now.
    int tk_key_state_now(uint32_t) override { return -1; }
    void tk_set_cursor(CursorShape shape) override { cursor = shape; }

private:
    enum class EventKind { Input, Close, Resize };
    struct Event {
        EventKind kind;
        Msg msg;
        int32_t state = 0, width = 0, height = 0;
    };
    void deliver(const Event& event);
    // Moves the clock to `to`, ticking the timers due on the way.
    void run_clock_to(uint64_t to);
    // The armed timer due first: the main window's (window 0) or a companion's, the main
    // window's and the lower numbers first at equal times. False when none is armed.
    struct DueTimer {
        int32_t window = 0;
        uint32_t id = 0;
        uint64_t due = 0;
    };
    bool next_timer(DueTimer& next) const;
    HeadlessCompanion* companion_record(int32_t id);

    WindowPlacement normal_;  // the normal rectangle: as created, then moved and resized
    uint64_t now_ = 0;
    int pump_calls_ = 0;
    std::array<uint64_t, kTimerCount + 1> due_{};
    std::vector<std::array<uint64_t, kTimerCount + 1>> companion_due_;  // by companion number - 1
    std::vector<std::pair<int, Event>> scheduled_;
    std::vector<Event> pending_;
};
