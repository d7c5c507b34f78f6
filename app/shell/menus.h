// The main menu's texts and states: the message file velmor.mes, which gives the menu its
// English texts and the command-menu window its title and button labels; the check marks that
// show the settings; and the enabled states, computed in one place from what the program holds
// (a selected NC program, a work, a paused run).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/menu.h"

struct App;

// The texts of the two companion windows: the command-menu window's title (at most
// kMesTitleBytes) and its 20 button labels (kMesLabelBytes of text and the button's fixed
// accelerator mark), and the tool window's 19 labels. Bytes count as the Japanese code page
// counts them: one for ASCII and half-width katakana, two for every other character.
struct CompanionLabels {
    std::string command_menu_title;
    std::array<std::string, 20> command_menu_labels;
    std::array<std::string, 19> tool_info_labels;
};
constexpr size_t kMesTitleBytes = 8;
constexpr size_t kMesLabelBytes = 4;

// The built-in labels: the Japanese command-menu texts, the tool labels of the language.
CompanionLabels app_default_labels(bool english);

// The message file as read: its lines whole, without the line end (LF or CR LF), as UTF-8 (a
// file that is not UTF-8 is read as CP932), and the line the readers take next.
struct MesFile {
    std::vector<std::string> lines;
    size_t next = 0;
};

// Reads the message file at `path`. Returns 1, or 0 when it cannot be read (no lines then).
int app_mes_read(MesFile& file, const std::string& path);
// The same from the file's bytes.
void app_mes_from_bytes(MesFile& file, std::string_view bytes);

// The next menu text: a line "[text]" (a top-level entry: what stands between "[" and the
// first "]"), or a line beginning with one or two blanks (a drop-down or sub-menu entry: the
// line without them). Other lines (comments, blank lines) are passed over. The kind of a line is
// not compared with the entry it goes to: texts are taken strictly in order. Returns false at
// the end of the file.
bool app_mes_next_text(MesFile& file, std::string& text);

// The next line of the label section, passing over empty lines and lines beginning with "#"; a
// line beginning with a blank counts. Returns false at the end of the file.
bool app_mes_skip_comments(MesFile& file, std::string& line);

// The text of the entry at `position` of `menu` (a drop-down keeps its entries). Returns 1, or 0
// when there is no such entry.
int app_mes_set_item(Menu& menu, int position, std::string_view text);
// The text of the entry with command `id`, keeping its check and grey state. Returns 1, or 0.
int app_mes_set_item_keep_state(Menu& menu, uint32_t id, std::string_view text);

// Gives the menu its texts from the file, in the order of the menu tree (each top-level entry by
// position, the entries of its drop-down by command id, a sub-menu's own entry by position, then
// its entries by command id; separators take none), then the command-menu title and its 20
// labels. A file that ends early leaves the remaining entries and labels as they were. The tool
// labels are not in the file. Returns the number of menu texts taken.
int app_mes_translate(MesFile& file, Menu& menu, CompanionLabels& labels);

// `text` cut to at most `max_bytes` in the Japanese code page, on a character boundary.
std::string app_mes_cut(std::string_view text, size_t max_bytes);
// The bytes of `text` in the Japanese code page.
size_t app_mes_bytes(std::string_view text);

// English mode only: the main menu and the companion labels from the message file found at
// start-up, and the English tool labels. Called once the menu bar is built.
void app_translate_menu(App& app);

// Every check mark of the menu from the settings and the modes, then the enabled states
// (app_menu_enables). Called after every change of a setting that the menu shows.
void app_update_menu(App& app);

// The enabled state of every entry, from the state, in one place:
//   - a selected NC program enables the report, the editor, the run commands and the loaded
//     simulation plug-ins' items;
//   - a held work enables saving, merging, reshaping, painting, the removed volume (only when
//     the work has its undo layer), the basic model, the difference painting (only with a
//     basic-model path), printing and the picture; stripping a pen colour is greyed while the
//     colouring is by cut direction; the data-retention sub-menu is greyed (it cannot change for
//     a work that exists); the two colourings are greyed while the mesh is shown;
//   - while a run is paused, every entry the command gate refuses is greyed (the paused run's
//     own command stays enabled to resume it), and a drop-down or sub-menu whose entries are all
//     refused is greyed whole.
void app_menu_enables(App& app);
// Once a work exists.
void app_menu_enable_after_load(App& app);
// When a run pauses, and when the paused run resumes or is stopped: the states, then the menu
// bar is redrawn.
void app_menu_disable_run(App& app);
void app_menu_enable_run(App& app);

// Whether the state lets the entry with command `id` act (the greying rules above without the
// paused run).
bool app_menu_available(App& app, uint32_t id);

// The enables that the command table's rows name (core/commands.def, column `enable`).
bool menu_enable_always(App& app, uint32_t id);
bool menu_enable_program(App& app, uint32_t id);          // an NC program is selected
bool menu_enable_work(App& app, uint32_t id);             // a work is held
bool menu_enable_strip_pen(App& app, uint32_t id);        // a work coloured by the tools' pens
bool menu_enable_removed_volume(App& app, uint32_t id);   // a work with its undo copy
bool menu_enable_difference(App& app, uint32_t id);       // a work and a basic model
bool menu_enable_mesh_off(App& app, uint32_t id);         // the mesh display is off
bool menu_enable_sim_plugin(App& app, uint32_t id);       // a program and the slot's module
bool menu_enable_mod_plugin(App& app, uint32_t id);       // a work and the slot's module

// The RunMode the menu shows and the next run takes: the stop-mode command's once one was
// chosen, else the controller's STOP OPTION.
int32_t app_run_mode(const App& app);

// The text of the menu entry with command `id` as a message names it: the mnemonic marks "&"
// dropped ("&&" stays one "&"), a key hint after a tab cut off. Empty when no entry has the id.
std::string app_menu_item_text(const Menu& menu, uint32_t id);
