// The definition-file and dialog commands; see definition_commands.h.
#include "app/definition_commands.h"

#include <string>
#include <vector>

#include "app/app.h"
#include "app/batch.h"
#include "app/file_dialogs.h"
#include "app/reload_watch.h"
#include "core/lang.h"
#include "core/textio.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "view/info_panel.h"

namespace {

struct DefinitionFile {
    uint32_t id;
    int32_t dialog_kind;
    std::string TableSettings::*folder;
    std::string TableSettings::*path;
};

constexpr DefinitionFile kDefinitions[] = {
    {32781, 0, &TableSettings::ttl_dir, &TableSettings::tool_table_path},
    {32782, 1, &TableSettings::ctl_dir, &TableSettings::controller_path},
    {32783, 4, &TableSettings::mtl_dir, &TableSettings::machine_path},
};

// A file the reader could not open would leave the definition half cleared: it is told by name
// and the definition in use stays.
bool openable(App& app, const std::string& path)
{
    if (path_readable(path) && !path_exists_not_regular(path)) return true;
    app.messages.message_box(ui_text("定義ファイルを開けません。定義は変更されません。",
                                     "The definition file cannot be opened; the definition in use is kept."),
                             path);
    return false;
}

void read_definition(App& app, const DefinitionFile& def)
{
    AppState& st = app.state;
    TableSettings& t = app.settings.table;
    std::string chosen;
    std::string folder = t.*def.folder;
    if (st.file_named_by_drop) {
        chosen = st.dropped_definition;
    } else {
        chosen = t.*def.path;
        if (dlg_open_file(app, def.dialog_kind, folder, chosen) != 1) return;
    }
    if (!openable(app, chosen)) {
        st.file_named_by_drop = 0;
        return;
    }
    t.*def.path = chosen;
    if (!st.file_named_by_drop) t.*def.folder = folder;
    switch (def.id) {
    case 32781:
        app_tool_table_read_again(app);
        app_redraw_tool(app);
        return;
    case 32782: app_controller_read_again(app); return;
    default:
        // The panel's exchange cells name the machine.
        if (app.links->offset_exchange()) {
            st.panel_dirty = 1;
            app_panel_draw_all(app);
        }
        app_machine_read_again(app);
        return;
    }
}

void raise_cell(App& app, const Rect32& r, const std::string& text)
{
    if (app_batch(app) || !app.panel.painter.window) return;
    app.panel.painter.paint({panel_cell(r, text, StatusBorder::Raised, app.controller)});
}

// The help file and the web page go to the desktop's opener as its one argument.
void open_with_desktop(App& app, const std::string& target)
{
    app.platform.spawn({"xdg-open", target}, {});
}

void open_help(App& app)
{
    // The help file the settings found, else the one in the folder the program started from.
    std::string path = app.settings.paths.helpPath;
    if (!path.empty() && path.front() != '/') path = txt_path_join(path_current_dir(), path);
    if (!path_readable(path) && !app.start.program_dir.empty())
        path = txt_path_join(app.start.program_dir, "HELP/index.htm");
    if (!path_readable(path)) {
        app.messages.message_box(ui_text("ヘルプファイルがありません。", "The help file is not there."), path);
        return;
    }
    open_with_desktop(app, path);
}

void open_web_page(App& app)
{
    const std::string& address = app.settings.define.web_page;
    if (address.empty()) {
        app.messages.message_box(ui_text("ホームページのアドレスが設定されていません（[Define] WEB PAGE）。",
                                         "No web page address is set ([Define] WEB PAGE)."),
                                 "velmor");
        return;
    }
    open_with_desktop(app, address);
}

}  // namespace

void app_panel_raise_dialog_cell(App& app, uint32_t id)
{
    const PanelCells& c = app.settings.panel;
    switch (id) {
    case 154: raise_cell(app, c.controlPointTitle, ui_text("\t制御点座標値", "\tControl Point")); return;
    case 32841: raise_cell(app, c.dCodeButton, ui_text("\t径補正値", "\tD-Code")); return;
    case 32842: raise_cell(app, c.hCodeButton, ui_text("\t長補正値", "\tH-Code")); return;
    case 32884: raise_cell(app, c.workpieceButton, ui_text("\tﾜｰｸ座標", "\tWorkpiece")); return;
    case 138: {
        const double pitch = panel_shown_pitch(app_panel_inputs(app));
        raise_cell(app, c.workValue[0],
                   ui_english() ? num_format("\tPitch:%5.3f\t", pitch) : num_format("\t精度:%5.3f\t", pitch));
        return;
    }
    default: return;
    }
}

bool app_definition_command(App& app, uint32_t id)
{
    for (const DefinitionFile& def : kDefinitions) {
        if (def.id != id) continue;
        read_definition(app, def);
        return true;
    }
    switch (id) {
    case 32883:
        // The key handler switches the tool picture.
        app.platform.post(msg_key(MsgKind::KeyDown, 'T', 'T'));
        return true;
    case 154:
    case 138:
    case 32841:
    case 32842:
    case 32884:
        // Their dialogs are not in this build; the pressed cell comes back up all the same.
        app_command_unavailable(app, id);
        app_panel_raise_dialog_cell(app, id);
        return true;
    case 801: open_help(app); return true;
    case 32821: open_web_page(app); return true;
    default: return false;
    }
}
