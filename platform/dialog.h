// Dialogs as data: the template a dialog is built from, the view model its logic works on, the
// events a host hands to that logic, and the requests of the common file dialogs.
//
// A template lists controls by identifier with their Japanese text and, where English mode
// replaces it, their English twin; positions are in dialog units (a quarter of the font's mean
// character width across, an eighth of its height down). A dialog's logic (in app/) sees only the
// view model: per control its text, enabled, checked and visible state and a swatch colour. A
// host (platform/qt/ on a display, platform/headless/ from a script) builds the dialog from the
// template, shows the view model, turns every user action into one DialogEvent, hands it to the
// logic and shows the view model again, until the logic ends the dialog with its code.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class ControlKind : int32_t {
    Static,    // a label
    Field,     // a one-line text field
    Button,    // a push button; identifier 1 is OK, 2 is Cancel
    CheckBox,
    Radio,
    Group,     // a frame with a title around other controls
    Scroll,    // a line-up and a line-down button, in place of a scroll bar
    Swatch,    // a patch of colour; a click on it is a click on the control
    Tabs,      // a strip of tabs over the controls of a page; the logic names the tabs
};

enum ControlFlags : uint32_t {
    CtlDefault = 0x01,   // the button that Enter presses
    CtlReadOnly = 0x02,  // a field the user cannot type into
    CtlRight = 0x04,     // text aligned to the right
    CtlSunken = 0x08,    // a static drawn in a sunken frame (a value shown, not a label)
};

// Controls of the templates without an identifier of their own (labels, frames).
constexpr int32_t kCtlNoId = -1;
// The buttons whose clicks are the Ok and Cancel events.
constexpr int32_t kIdOk = 1;
constexpr int32_t kIdCancel = 2;

struct DialogControl {
    int32_t id;
    ControlKind kind;
    const char* text;     // the template text (Japanese); may be empty
    const char* english;  // the text in English mode; null keeps the template text
    int16_t x, y, w, h;   // dialog units
    uint32_t flags = 0;   // ControlFlags
};

struct DialogTemplate {
    int32_t id;           // the resource number
    const char* caption;  // Japanese
    const char* english_caption;
    int16_t width, height;  // dialog units
    std::span<const DialogControl> controls;
};

// What a dialog shows of one control.
struct ControlState {
    int32_t id = kCtlNoId;
    ControlKind kind = ControlKind::Static;
    std::string text;
    bool enabled = true;
    bool checked = false;  // check boxes and radio buttons
    bool visible = true;
    uint32_t colour = 0;   // swatches: 0xRRGGBB
    std::vector<std::string> items;  // tabs: their labels
    int32_t selected = 0;            // tabs: the tab chosen, from 0
};

// The view model of one open dialog, keyed by control identifier. Controls without an
// identifier are kept in template order but cannot be addressed.
class DialogView {
public:
    // The template's texts in the language chosen: English texts replace the Japanese ones
    // where the template has them.
    DialogView(const DialogTemplate& tmpl, bool english);

    const DialogTemplate& tmpl() const { return *tmpl_; }
    std::string caption;
    std::vector<ControlState> controls;  // one per template control, in template order
    // Above 0: the dialog's timer, which hands the logic a Timer event every so many
    // milliseconds while the dialog is open (set by the logic's init).
    uint32_t timer_ms = 0;

    // The control with that identifier, or null (also for kCtlNoId).
    ControlState* find(int32_t id);
    const ControlState* find(int32_t id) const;

    // Reads give "", false for a control that is not there; writes to one are ignored.
    const std::string& text(int32_t id) const;
    void set_text(int32_t id, std::string_view text);
    bool checked(int32_t id) const;
    void set_checked(int32_t id, bool on);
    bool enabled(int32_t id) const;
    void set_enabled(int32_t id, bool on);
    bool visible(int32_t id) const;
    void set_visible(int32_t id, bool on);
    void set_colour(int32_t id, uint32_t rgb);
    void set_items(int32_t id, std::vector<std::string> items);
    int32_t selected(int32_t id) const;  // 0 for a control that is not there

    // Checks `id` and clears every other radio button of `group`.
    void check_radio(std::span<const int32_t> group, int32_t id);

private:
    const DialogTemplate* tmpl_;
};

enum class DialogEventKind : int32_t {
    Clicked,   // a button, check box, radio button or swatch
    Changed,   // the user changed a field's text (the view holds the new text)
    LineUp,    // the line-up button of a Scroll control
    LineDown,  // its line-down button
    Ok,        // button 1, or Enter on the default button
    Cancel,    // button 2, Escape, or closing the dialog's window
    Timer,     // the dialog's timer (DialogView::timer_ms)
    Tab,       // another tab was chosen (the view holds the new choice; the page still shows the old)
    FocusLost, // the keyboard focus left a field
    Mouse,     // a mouse button pressed or released on the dialog itself, not on a control
};

struct DialogEvent {
    DialogEventKind kind;
    int32_t id = 0;  // the control; kIdOk or kIdCancel for Ok and Cancel
};

// The result of DialogLogic::on_event that keeps the dialog open.
constexpr int kDialogGoOn = -1;

// What a dialog does: app/ implements one per dialog.
struct DialogLogic {
    virtual ~DialogLogic() = default;
    // Fills the view before the dialog is shown.
    virtual void init(DialogView& view) = 0;
    // One user action. Returns kDialogGoOn, or the dialog's result (0 or more) to end it.
    virtual int on_event(DialogView& view, const DialogEvent& event) = 0;
};

// ---- the colour chooser ----

// What the colour chooser starts from and gives back: colours as 0xRRGGBB. The custom colours
// are the chooser's own sixteen slots; the user may change them whether or not a colour is
// chosen, and the caller keeps them for the next call.
struct ColourRequest {
    uint32_t colour = 0;
    uint32_t custom[16] = {};
};

// ---- the common file dialogs ----

struct FileFilter {
    std::string description;  // as shown, e.g. "MODEL(*.DMF;*.STL)"
    std::string patterns;     // ";"-separated, e.g. "*.DMF;*.STL"; matched without regard to case
};

enum class FileDialogMode : int32_t { Open, Save };

struct FileDialogRequest {
    FileDialogMode mode = FileDialogMode::Open;
    std::string title;                // empty: the toolkit's own title
    std::vector<FileFilter> filters;  // numbered from 1
    // A filter of the user's own, numbered 0, offered before the list; none when its
    // patterns are empty.
    FileFilter custom;
    int32_t initial_filter = 1;       // 0 the custom filter (the first one when there is none)
    std::string folder;               // where the dialog starts
    std::string file_name;            // the name proposed in the file-name box
    std::string ok_label;             // the OK button's text; empty: the toolkit's
    // The dialog's other labels; empty ones keep the toolkit's.
    std::string look_in_label, file_name_label, file_type_label, cancel_label;
    bool must_exist = false;          // open: only an existing file can be chosen
    bool overwrite_prompt = false;    // save: asks before an existing file is replaced
    bool resizable = false;
};

struct FileDialogResult {
    std::string path;    // the file chosen, absolute
    int32_t filter = 0;  // the number of the filter in use when it was chosen
};

