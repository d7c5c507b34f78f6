// The definition reload watch; see reload_watch.h.
#include "app/shell/reload_watch.h"

#include "app/shell/app.h"
#include "app/shell/companions.h"
#include "core/definition_host.h"
#include "core/lang.h"
#include "platform/paths.h"

namespace {

void tell(App& app, const char* japanese, const char* english)
{
    app.messages.message_box(ui_text(japanese, english), "velmor");
}

void play(App& app, const char* sound)
{
    if (app.settings.define.sound_on) app.links->snd_play(sound, false);
}

// The tool shown in the window follows the reloaded definitions at the next paint.
void redraw_tool(App& app)
{
    if (app.work.shape > 0 && app.settings.define.tool_display) app.platform.window_invalidate(&app.state.view_rect);
}

bool changed(const App& app, int32_t file, const std::string& path)
{
    return app.def_files.def_file_status[size_t(file)] == 1 && def_file_changed(app.def_files, file, path);
}

// A file its reader did not find is told once; it is not watched after that.
void tell_missing(App& app, int32_t file, const char* japanese, const char* english)
{
    int32_t& status = app.def_files.def_file_status[size_t(file)];
    if (status != -1) return;
    tell(app, japanese, english);
    status = 0;
}

}  // namespace

void app_tool_table_read_again(App& app)
{
    app.subsystems.ttl_read_tool_table(app);
    app.state.file_named_by_drop = 0;
    app.subsystems.app_update_title(app);
    play(app, "toolchg.wav");
}

void app_redraw_tool(App& app)
{
    app_tool_window_repaint(app);
    redraw_tool(app);
}

void app_controller_read_again(App& app)
{
    AppState& st = app.state;
    app.subsystems.ctl_read_controller_file(app);
    st.file_named_by_drop = 0;
    play(app, "workset.wav");
    // The whole window again: the panel shows the controller's name.
    st.panel_dirty = 1;
    st.redraw_all = 1;
    app.platform.window_invalidate();
    app.platform.window_update();
}

void app_machine_read_again(App& app)
{
    app.subsystems.mtl_read_machine_file(app);
    // The current tool is built again with the new machine's attachment.
    NullDefinitionHost definitions;
    ToolContext ctx{app.settings, app.machine, definitions, app.work.pitch};
    ttl_select_tool(app.current_tool, app.tool_table, ctx, app.tool_table.initial_tool, 1, 0.0);
    ttl_select_tool(app.current_tool, app.tool_table, ctx, app.tool_table.initial_tool, 0, app.work.pitch);
    app.state.file_named_by_drop = 0;
    app.subsystems.app_update_title(app);
    play(app, "workset.wav");
    app_redraw_tool(app);
}

void app_watch_definition_files(App& app)
{
    AppState& st = app.state;
    // A run holds the tool, the controller's memory programs and the machine it started with.
    if (st.reload_watch_state != 1 || st.gate.phase != RunPhase::Idle) return;
    // A file dialog that moved the current folder holds the watch until it is back.
    const std::string here = path_current_dir();
    if (here.empty() || here != app.start.current_dir) return;
    st.reload_watch_state = 2;
    const TableSettings& t = app.settings.table;

    if (changed(app, kDefFileToolTable, t.tool_table_path)) {
        tell(app, "工具設定ファイルが更新されているので読み込みます。", "Because the TTL-file has been update, it reads.");
        app_tool_table_read_again(app);
        app_redraw_tool(app);
    } else {
        tell_missing(app, kDefFileToolTable, "工具設定ファイルが見つかりません。", "The TTL-file is not found.");
    }

    if (changed(app, kDefFileHolder, app.tool_table.table_arbor_path)) {
        tell(app, "アーバー定義ファイルが更新されているので読み込みます。", "Because the ATL-file has been update, it reads.");
        app_tool_table_read_again(app);
    }

    if (changed(app, kDefFileController, t.controller_path)) {
        tell(app, "コントローラー定義ファイルが更新されているので読み込みます。", "Because the CTL-file has been update, it reads.");
        app_controller_read_again(app);
    } else {
        tell_missing(app, kDefFileController, "コントローラー定義ファイルが見つかりません。", "The CTL-file is not found.");
    }

    if (changed(app, kDefFileMachine, t.machine_path)) {
        tell(app, "機械定義ファイルが更新されているので読み込みます。", "Because the MTL-file has been update, it reads.");
        app_machine_read_again(app);
    } else {
        tell_missing(app, kDefFileMachine, "機械定義ファイルが見つかりません。", "The MTL-file is not found.");
    }
    st.reload_watch_state = 1;
}
