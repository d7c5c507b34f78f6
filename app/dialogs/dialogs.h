// The dialog layer of the shell: what the dialogs keep for the whole process, and the one way a
// modal dialog is opened. Each dialog's logic is a DialogLogic over the view model of its
// template (platform/dialog.h); the platform shows it (on the display, or from a test's script).
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/colours.h"
#include "app/dialogs/edit_dialogs.h"
#include "platform/dialog.h"

struct App;

// The file kind a plug-in module of the READ, LOAD or SAVE family offers; the plug-in host fills
// it when it loads the module.
struct PluginFileKind {
    int32_t loaded = 0;
    std::string kind;        // its description, shown as a filter
    std::string extensions;  // extensions with their dot, several separated by ";"
};

// What the file dialogs remember between calls.
struct FileDialogState {
    // The open filter of each FileDialogKind (0 to 5); only kinds 2 and 5 keep what was chosen.
    std::array<int32_t, 6> open_filter{1, 1, 3, 1, 1, 3};
    // The save filter of each save kind (1 work, 2 NC data, 3 picture); entry 0 is unused.
    std::array<int32_t, 4> save_filter{0, 1, 1, 1};
    int32_t nc_filter = 0;  // 0: the user's own pattern
    int32_t save_kind = 1;  // SaveKind: the filter chosen in the last save dialog
    // The special model loads that relabel the open dialog's OK button; each load command sets
    // its flag while its dialog is open.
    int32_t swing_on = 0, turn_over_load = 0, basic_model_load = 0, merge_mode = 0;
    std::array<PluginFileKind, 3> read_plugins, load_plugins, save_plugins;
};

// Values the work commands take from their dialogs.
struct DialogValues {
    int32_t merge_rule = 1;       // 1 the higher height wins, -1 the lower
    int32_t strip_pen = 0;        // 1 to 7 a pen, 8 all pens, 0 cancelled
    int32_t emphasis_pen = 99;    // 1 to 7 a pen, 99 the paint mark
    double emphasis_width = 3.0;  // mm
    // Whether the offset dialogs write changed memories back into the controller file; kept
    // while the program runs, not a setting.
    int32_t offsets_write_back = 1;
};

// A modeless dialog the program holds open: its number on the platform (0: none), and the view
// and logic the platform works on while it exists.
struct AppModeless {
    int32_t id = 0;
    std::unique_ptr<DialogView> view;
    std::unique_ptr<DialogLogic> logic;
};

struct AppDialogs {
    FileDialogState files;
    DialogValues values;
    // The colours the colour dialog and a colour file change before they are applied: the slots
    // of the applied table, the derived slot of the current tool's colour unused.
    ColourTable colour_edit;
    EditDialogValues edit;  // the work editing commands' dialogs
    AppModeless origin_window;  // 225 while it exists
};

// What the fields of a dialog hold: numbers, or numbers and two-operand expressions ("3-2"); or
// the dialog's logic refuses a field that is not its number itself (with its own message).
enum class DialogNumbers : int32_t { Plain, Expressions, ByTheDialog };

// Opens dialog template `id` (resources/) in the interface language, modal over the main window,
// with `logic`; returns the code the logic ended it with. Every field the user can type into
// holds a number: OK and a change of page reach the logic only when each holds one; otherwise a
// box names the first field that does not and the dialog stays open as it is. In batch mode
// nobody can answer: the dialog is not shown, a log line names it and the result is 0 (Cancel).
int app_dialog_run(App& app, int32_t id, DialogLogic& logic, DialogNumbers numbers = DialogNumbers::Plain);

// Makes dialog template `id` in the interface language, modeless over the main window, with
// `logic` (its init fills the view), into `slot`, replacing the one held there; the dialog is
// hidden until the caller shows it. Returns 1, or 0 in batch mode or without a window.
int app_modeless_open(App& app, int32_t id, std::unique_ptr<DialogLogic> logic, AppModeless& slot);
// Removes the dialog held in `slot`, if any.
void app_modeless_close(App& app, AppModeless& slot);

// The log line of a dialog that batch mode answers with Cancel.
void app_dialog_cancelled_in_batch(App& app, std::string_view caption);

// The colour a swatch is painted with (0xRRGGBB) for a table colour, and back.
uint32_t dlg_swatch_rgb(ColourRef colour);
ColourRef dlg_colour_ref(uint32_t rgb);
