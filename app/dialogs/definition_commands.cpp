// The definition-file and dialog commands; see definition_commands.h.
#include "app/dialogs/definition_commands.h"

#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/base/batch.h"
#include "app/shell/command_handlers.h"
#include "app/dialogs/file_dialogs.h"
#include "core/command_ids.h"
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
    {cmd_id(CommandId::ToolTable), 0, &TableSettings::ttl_dir, &TableSettings::tool_table_path},
    {cmd_id(CommandId::ControllerDefinition), 1, &TableSettings::ctl_dir, &TableSettings::controller_path},
    {cmd_id(CommandId::MachineDefinition), 4, &TableSettings::mtl_dir, &TableSettings::machine_path},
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
    case cmd_id(CommandId::ToolTable):
        app.subsystems.app_tool_table_read_again(app);
        app.subsystems.app_redraw_tool(app);
        return;
    case cmd_id(CommandId::ControllerDefinition): app.subsystems.app_controller_read_again(app); return;
    default:
        // The panel's exchange cells name the machine.
        if (app.links->offset_exchange()) {
            st.panel_dirty = 1;
            app_panel_draw_all(app);
        }
        app.subsystems.app_machine_read_again(app);
        return;
    }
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


int64_t handle_definition_file(App& app, uint32_t id, int64_t)
{
    for (const DefinitionFile& def : kDefinitions) {
        if (def.id != id) continue;
        read_definition(app, def);
        return 0;
    }
    return app.subsystems.app_command_unavailable(app, id, {});
}

int64_t handle_tool_display(App& app, uint32_t, int64_t)
{
    // The key handler switches the tool picture.
    app.platform.post(msg_key(MsgKind::KeyDown, 'T', 'T'));
    return 0;
}

int64_t handle_help(App& app, uint32_t, int64_t)
{
    open_help(app);
    return 0;
}

int64_t handle_home_page(App& app, uint32_t, int64_t)
{
    open_web_page(app);
    return 0;
}
