// The main menu's texts and states; see menus.h.
#include "app/shell/menus.h"

#include <algorithm>

#include "app/shell/app.h"
#include "core/command_ids.h"
#include "core/lang.h"
#include "platform/file_io.h"
#include "platform/textcode.h"
#include "resources/resources.h"

namespace {

// A message file is a few kilobytes; a larger one is not a message file.
constexpr uint64_t kMesMaxBytes = 1u << 20;

// The length of the UTF-8 character that starts with `lead` (1 for a byte that starts none).
size_t utf8_length(uint8_t lead)
{
    // Leads 0xF5 to 0xFF fail this test and get 1 from the next one. Continuation bytes (0x80 to
    // 0xBF) and the leads 0xC0 and 0xC1 fall through to the last return, so a malformed text is
    // stepped over byte by byte.
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

// The bytes one character takes in the Japanese code page: ASCII and the half-width katakana
// (U+FF61 to U+FF9F) one, every other character two.
size_t cp932_width(std::string_view ch)
{
    // A stray byte that starts no character also arrives here as a piece of size 1 and counts as
    // one.
    if (ch.size() == 1) return 1;
    // The half-width range lies within U+F000 to U+FFFF, whose characters all start with 0xEF, so
    // no other lead needs decoding. The bytes EF BD B1 give 0xF000 + 0xF40 + 0x31 = U+FF71, which
    // is one byte wide.
    if (ch.size() == 3 && uint8_t(ch[0]) == 0xEF) {
        const uint32_t cp = (uint32_t(uint8_t(ch[0]) & 0x0F) << 12) | (uint32_t(uint8_t(ch[1]) & 0x3F) << 6) |
                            uint32_t(uint8_t(ch[2]) & 0x3F);
        if (cp >= 0xFF61 && cp <= 0xFF9F) return 1;
    }
    return 2;
}

// Calls `each` with every character of `text` until it returns false.
template <class Each>
void for_each_char(std::string_view text, Each each)
{
    for (size_t at = 0; at < text.size();) {
        // A character cut off by the end of the text is passed on as the shorter piece that is
        // left. The length is at least 1, so the loop advances even on malformed bytes.
        const size_t n = std::min(utf8_length(uint8_t(text[at])), text.size() - at);
        if (!each(text.substr(at, n))) return;
        at += n;
    }
}

bool blank_only(std::string_view line)
{
    // An empty line counts as blank too; a tab does not.
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' '; });
}

// The accelerator mark at the end of a built-in label: "(&R)" of "初期(&R)".
std::string accelerator_mark(std::string_view label)
{
    // The search runs from the end, so an earlier "(&" within the label is left alone. Without a
    // mark the result is empty and nothing is appended later.
    const size_t at = label.rfind("(&");
    return at == std::string_view::npos ? std::string() : std::string(label.substr(at));
}

// Texts by position for the menu bar's own entries and every sub-menu's entry, by command id for
// the commands of the drop-downs; separators take none. Returns false once the file has ended.
bool translate_entries(MesFile& file, Menu& menu, bool top_level, int& taken)
{
    // The walk is depth first: a sub-menu's own text comes before the texts of its entries, and
    // the next sibling follows after them. The order of texts in the file must match this, or
    // later entries get the wrong words.
    for (int pos = 0; pos < menu.count(); ++pos) {
        MenuItem& item = *menu.item_at(pos);
        if (item.separator) continue;
        std::string text;
        // When the texts run out, false passes up through every level and ends the walk. Entries
        // not reached keep the text they had.
        if (!app_mes_next_text(file, text)) return false;
        ++taken;
        // A sub-menu entry is addressed by its position, as are all entries of the bar; a command
        // in a drop-down is addressed by its id.
        if (top_level || item.is_popup()) app_mes_set_item(menu, pos, text);
        else app_mes_set_item_keep_state(menu, item.id, text);
        if (item.is_popup() && !translate_entries(file, *item.popup, false, taken)) return false;
    }
    return true;
}

// ---- marks ----

void check(Menu& menu, uint32_t id, bool on) { menu.check(id, on); }

// The entries first, first + 1, ... marked for the values 0, 1, ...: exactly the one of `value`.
void check_one_of(Menu& menu, std::initializer_list<uint32_t> ids, int32_t value)
{
    int32_t k = 0;
    // The counter advances once per id, so value 2 marks the third entry and clears the others. A
    // value outside the list, such as -1, clears them all.
    for (uint32_t id : ids) check(menu, id, k++ == value);
}

// ---- enables ----

constexpr uint32_t kRetentionFirst = cmd_id(CommandId::DataRetention1);  // the first entry of the data-retention sub-menu

bool paused_refuses(const App& app, uint32_t id)
{
    // Outside a paused run this is false, whatever the gate would say, so the gate greys entries
    // only during a pause.
    return app.state.gate.phase == RunPhase::Paused && !app_gate_allows(app, id);
}

// Sets the entries of `menu` and returns whether the paused run refuses every command in it.
bool set_enables(App& app, Menu& menu)
{
    // `any` keeps an empty menu, or one of separators alone, from being reported as wholly
    // refused.
    bool any = false, all_refused = true;
    for (MenuItem& item : menu.items) {
        if (item.separator) continue;
        if (item.is_popup()) {
            const bool refused = set_enables(app, *item.popup);
            // The data-retention sub-menu is recognised by the id of its first entry, so that
            // entry must stay first. The sub-menu is greyed as long as a work exists.
            const bool retention = !item.popup->items.empty() && item.popup->items.front().id == kRetentionFirst;
            item.greyed = refused || (retention && app.work.shape != 0);
            any = true;
            // Only the refusal by the pause is passed up. A sub-menu greyed because a work exists
            // does not count towards greying its parent.
            all_refused = all_refused && refused;
            continue;
        }
        const bool refused = paused_refuses(app, item.id);
        // The state is written afresh each time, so an entry greyed earlier is enabled again once
        // its conditions hold.
        item.greyed = refused || !app_menu_available(app, item.id);
        any = true;
        // Entries greyed by their own row do not count here. A sub-menu whose commands are merely
        // unavailable can therefore still be opened.
        all_refused = all_refused && refused;
    }
    return any && all_refused;
}

}  // namespace

// ---- the message file ----

CompanionLabels app_default_labels(bool english)
{
    // The language affects only the tool labels; the command menu's title and buttons are the same
    // for both. Each loop stops at the shorter of the two lists.
    CompanionLabels out;
    out.command_menu_title = kResCommandMenuTitle;
    const auto buttons = res_command_menu_labels();
    for (size_t k = 0; k < out.command_menu_labels.size() && k < buttons.size(); ++k)
        out.command_menu_labels[k] = buttons[k];
    const auto tool = res_tool_info_labels();
    for (size_t k = 0; k < out.tool_info_labels.size() && k < tool.size(); ++k)
        out.tool_info_labels[k] = english ? tool[k].english : tool[k].japanese;
    return out;
}

void app_mes_from_bytes(MesFile& file, std::string_view bytes)
{
    // Assigning a fresh object drops the old lines together with the reading position.
    file = MesFile{};
    // Whole lines: a line is never cut into pieces, so a long one cannot shift the texts after
    // it.
    const std::string text = text_for_display(bytes);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a newline is still kept, while a newline at the very end adds no
        // empty line: "a\r\nb\n" gives "a" and "b".
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        file.lines.push_back(std::move(line));
        at = last ? end : end + 1;
    }
}

int app_mes_read(MesFile& file, const std::string& path)
{
    // The file object is emptied before the path is tried, so after a failure it holds no lines
    // from an earlier read.
    file = MesFile{};
    std::vector<uint8_t> bytes;
    if (path.empty() || file_read_all(path, kMesMaxBytes, bytes) != kFileOk) return 0;
    app_mes_from_bytes(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return 1;
}

// Returns the next menu text and moves the shared position past it. Only lines starting with "["
// or a space carry one; any other line is passed over.
bool app_mes_next_text(MesFile& file, std::string& text)
{
    while (file.next < file.lines.size()) {
        const std::string_view line = file.lines[file.next++];
        if (line.empty() || blank_only(line)) continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // "[File] note" gives "File": the bracket closes at index 5, so 4 characters are taken
            // from index 1. Without a closing bracket the rest of the line is the text.
            text = std::string(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
            return true;
        }
        if (line.front() == ' ') {
            // At most two leading spaces are removed, so a third one stays part of the text.
            text = std::string(line.substr(line.size() > 1 && line[1] == ' ' ? 2 : 1));
            return true;
        }
    }
    return false;
}

bool app_mes_skip_comments(MesFile& file, std::string& line)
{
    // Reading goes on from the position the menu texts left. Unlike there, a line of spaces counts
    // as content here, and only empty lines and those starting with "#" are skipped.
    while (file.next < file.lines.size()) {
        const std::string& l = file.lines[file.next++];
        if (l.empty() || l.front() == '#') continue;
        line = l;
        return true;
    }
    return false;
}

int app_mes_set_item(Menu& menu, int position, std::string_view text) { return menu.set_text_at(position, text); }

int app_mes_set_item_keep_state(Menu& menu, uint32_t id, std::string_view text) { return menu.set_text(id, text); }

// The width is that of the Japanese code page, not of the UTF-8 string: "初期" counts 4, although it
// holds 6 bytes.
size_t app_mes_bytes(std::string_view text)
{
    size_t bytes = 0;
    for_each_char(text, [&](std::string_view ch) {
        bytes += cp932_width(ch);
        return true;
    });
    return bytes;
}

std::string app_mes_cut(std::string_view text, size_t max_bytes)
{
    std::string out;
    size_t bytes = 0;
    for_each_char(text, [&](std::string_view ch) {
        const size_t w = cp932_width(ch);
        // Cutting stops at the first character that does not fit, so none is split. With a limit
        // of 4, "A初期" becomes "A初", 3 bytes wide.
        if (bytes + w > max_bytes) return false;
        bytes += w;
        out += ch;
        return true;
    });
    return out;
}

int app_mes_translate(MesFile& file, Menu& menu, CompanionLabels& labels)
{
    int taken = 0;
    // If the menu has more entries than the file has texts, the search runs past the label lines
    // to the end of the file, and the companion labels stay as they were.
    if (!translate_entries(file, menu, true, taken)) return taken;

    std::string line;
    if (!app_mes_skip_comments(file, line)) return taken;
    labels.command_menu_title = app_mes_cut(line, kMesTitleBytes);
    for (std::string& label : labels.command_menu_labels) {
        // Labels the file does not reach keep their present text.
        if (!app_mes_skip_comments(file, line)) break;
        // Four bytes of text, a short one padded, so that the button keeps its key.
        std::string text = app_mes_cut(line, kMesLabelBytes);
        // The subtraction cannot wrap, because the cut text is never wider than the limit. Padding
        // counts code-page bytes, so "AB" gets two spaces.
        text.append(kMesLabelBytes - app_mes_bytes(text), ' ');
        // The mark is read from the old label before the assignment replaces it, so the label must
        // still hold its built-in accelerator at this point.
        label = text + accelerator_mark(label);
    }
    // The count covers menu texts only, not the title or the button labels.
    return taken;
}

void app_translate_menu(App& app)
{
    // The message file is used only with the English interface; otherwise the menu and labels are
    // left untouched.
    if (!ui_english()) return;
    MesFile file;
    if (app_mes_read(file, app.state.mes_file_path)) app_mes_translate(file, app.platform.menu(), app.state.labels);
    // The tool labels come from the resources, not from the message file, so they turn English
    // even when the file cannot be read.
    app.state.labels.tool_info_labels = app_default_labels(true).tool_info_labels;
}

// ---- marks and enables ----

int32_t app_run_mode(const App& app)
{
    // Once a run has taken its mode, that copy counts; until then the controller's setting does.
    return app.run.run_mode_taken ? app.run.sim.RunMode : app.controller.RunMode;
}

void app_update_menu(App& app)
{
    Menu& menu = app.platform.menu();
    const DefineSettings& d = app.settings.define;
    const CheckModes& k = app.settings.checks;
    check(menu, cmd_id(CommandId::Sound), d.sound_on != 0);
    check(menu, cmd_id(CommandId::PathWhileCutting), d.path_start != 0);
    check(menu, cmd_id(CommandId::PathWithResult), d.path_result != 0);
    check(menu, cmd_id(CommandId::PointsOfPath), d.construction_point != 0);
    check(menu, cmd_id(CommandId::BoundaryBox), d.boundary_box != 0);
    // The run-mode commands must have consecutive ids in the order of the mode values, since the
    // id is computed from the mode.
    for (int32_t mode = kRunModeNone; mode <= kRunModeStopLines; ++mode)
        check(menu, kCmdRunModeBase + uint32_t(mode), app_run_mode(app) == mode);
    check_one_of(menu, {cmd_id(CommandId::InterferenceOff), cmd_id(CommandId::InterferenceStop), cmd_id(CommandId::InterferencePause)}, k.interference);
    check_one_of(menu, {cmd_id(CommandId::HolderOffIgnore), cmd_id(CommandId::HolderOffOverhang), cmd_id(CommandId::HolderOffCutThrough), cmd_id(CommandId::HolderStop), cmd_id(CommandId::HolderPause)}, k.holder);
    check_one_of(menu, {cmd_id(CommandId::FluteOff), cmd_id(CommandId::FluteOffRequired), cmd_id(CommandId::FluteStop), cmd_id(CommandId::FlutePause)}, k.fluteLength);
    check_one_of(menu, {cmd_id(CommandId::ChipWidthOff), cmd_id(CommandId::ChipWidthOffRequired), cmd_id(CommandId::ChipWidthStop), cmd_id(CommandId::ChipWidthPause)}, k.chipWidth);
    check(menu, cmd_id(CommandId::OptimiseDisplayAccuracy), d.optimize_drawing == 2);
    check(menu, cmd_id(CommandId::MeshDisplay), d.mesh_mode != 0);
    check_one_of(menu, {cmd_id(CommandId::ColourByTool), cmd_id(CommandId::ColourByCutDirection)}, d.colour_by_direction);
    // The mark is inverted: it shows while comment handling is off.
    check(menu, cmd_id(CommandId::DisableNcComment), app.nc.comment_hook.nccom_enabled == 0);  // only present with the module
    check(menu, cmd_id(CommandId::AxesStartPoint), d.basic_axis != 0);
    check(menu, cmd_id(CommandId::CommandMenu), app.state.command_menu_shown != 0);
    check(menu, cmd_id(CommandId::ToolWindow), app.state.tool_window_shown != 0);
    check(menu, cmd_id(CommandId::ToolDisplay), d.tool_display != 0);
    check(menu, cmd_id(CommandId::ProgressBar), d.progress_bar != 0);
    // Save levels count from 1 but the entries from 0, so level 2 becomes 1 and marks the second
    // entry.
    check_one_of(menu, {cmd_id(CommandId::SaveLevel1), cmd_id(CommandId::SaveLevel2), cmd_id(CommandId::SaveLevel3)}, app.settings.dmf.dmf_save_level - 1);
    const DmfSettings& dmf = app.settings.dmf;
    // Both layers kept gives 0, the undo layer alone 1, the line layer alone 2 and neither 3.
    const int32_t retention = dmf.keep_undo_layer ? (dmf.keep_line_layer ? 0 : 1) : (dmf.keep_line_layer ? 2 : 3);
    check_one_of(menu, {cmd_id(CommandId::DataRetention1), cmd_id(CommandId::DataRetention2), cmd_id(CommandId::DataRetention3), cmd_id(CommandId::DataRetention4)}, retention);
    check_one_of(menu, {cmd_id(CommandId::DifferenceTemporary), cmd_id(CommandId::DifferenceAlways)}, d.difference_always != 0 ? 1 : 0);
    app_menu_enables(app);
}

// ---- the enables of the command table ----

bool menu_enable_always(App&, uint32_t) { return true; }
bool menu_enable_program(App& app, uint32_t) { return app.run.nc_selected != 0; }
bool menu_enable_work(App& app, uint32_t) { return app.work.shape != 0; }
bool menu_enable_strip_pen(App& app, uint32_t) { return app.work.shape != 0 && app.settings.define.colour_by_direction == 0; }
// The volume is measured against the undo copy: a work allocated without it has none, whatever
// the data level says for the next one.
bool menu_enable_removed_volume(App& app, uint32_t) { return app.work.shape != 0 && !app.work.heightsB.empty(); }
bool menu_enable_difference(App& app, uint32_t)
{
    return app.work.shape != 0 && !app.settings.dmf.basic_model_path.empty();
}
bool menu_enable_mesh_off(App& app, uint32_t) { return app.settings.define.mesh_mode == 0; }
bool menu_enable_sim_plugin(App& app, uint32_t id)
{
    // The plugin commands have consecutive ids, so the distance from the first one is the slot:
    // the first command is slot 0.
    const int32_t slot = int32_t(id - cmd_id(CommandId::SimPlugin1));
    return app.run.nc_selected != 0 && app.subsystems.plug_slot_loaded(app, PluginFamily::Simulation, slot);
}
bool menu_enable_mod_plugin(App& app, uint32_t id)
{
    const int32_t slot = int32_t(id - cmd_id(CommandId::ModPlugin1));
    return app.work.shape != 0 && app.subsystems.plug_slot_loaded(app, PluginFamily::WorkModifier, slot);
}

bool app_menu_available(App& app, uint32_t id)
{
    const CommandRow* row = app_find_command(id);
    // An id without a row in the command table counts as available and is not greyed on that
    // account.
    return !row || row->enabled(app, id);
}

void app_menu_enables(App& app) { set_enables(app, app.platform.menu()); }

void app_menu_enable_after_load(App& app) { app_menu_enables(app); }

void app_menu_disable_run(App& app)
{
    // Nothing is greyed outright here: the states are worked out from the current run and work,
    // just as when enabling. The caller must therefore have updated that state before the call.
    app_menu_enables(app);
    app.platform.menu_redraw();
}

void app_menu_enable_run(App& app)
{
    app_menu_enables(app);
    app.platform.menu_redraw();
}

std::string app_menu_item_text(const Menu& menu, uint32_t id)
{
    const MenuItem* item = menu.find(id);
    if (!item) return {};
    std::string_view text = item->text;
    // The shortcut after the tab is dropped; without a tab the whole text stays.
    text = text.substr(0, text.find('\t'));
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            // A doubled "&" stands for one real character and a single one is dropped: "&Cut &&
            // Paste\tCtrl+X" gives "Cut & Paste".
            if (i + 1 < text.size() && text[i + 1] == '&') out += text[++i];
            continue;
        }
        out += text[i];
    }
    return out;
}
