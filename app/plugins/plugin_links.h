// The tool exchange and the single modules as the program uses them: the reader's tool set-up,
// the NC-comment tool module (its comment and file hooks and its switch, command DisableNcComment), the
// editor module's entries for the editor link, and the offset-exchange module behind the panel's
// GET and PUT cells.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/settings.h"

struct App;

// After loading: the interpreter's comment hook and the editor module's entries for the editor
// link.
void app_plug_links_connect(App& app);

// The settings reader's editor hooks: the editor module may rewrite EXEC_PROGRAM (the editor
// kind becomes 99) and EXEC_OPTION as they are read.
void app_plug_settings_hooks(App& app, SettingsHooks& hooks);

// The reader's tool set-up: opens the program through the selected reader, then takes the tool,
// tool length, holder and start point it offers (tool slot 0 becomes the current tool). Returns 1
// when the reader opened the program, 0 without a reader.
int app_plug_read_tool(App& app);

// The NC-comment module's hooks: on the current NC line (every comment of a block) and on the
// whole NC file (after a program is selected and when the hooks are switched on).
void app_plug_nccom_tool_from_block(App& app);
void app_plug_nccom_tool_from_file(App& app);

// What an NC program selection resets of the plug-in tool: a tool a module supplied gives way
// to the tool table again, the file hook's flags are cleared, and the file hook scans the new
// program.
void app_plug_nccom_program_selected(App& app);

// Command DisableNcComment, handle_nc_comment_switch (app/shell/command_handlers.h), switches the
// NC-comment module's hooks off or on.

// The machine definition's NAME: the offset-exchange module decides whether the panel shows its
// GET and PUT cells.
void app_plug_sync_machine_name(App& app, std::string_view machineName);

// 1 when the NC-comment module is loaded (and was not released at window creation).
bool app_plug_nccom_loaded(const App& app);
