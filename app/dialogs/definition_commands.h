// The definition-file commands (tool table, controller, machine: chosen in the open dialog or
// dropped), the tool-picture key command, the after-dialog steps of the panel's dialogs, the
// help file and the web page.
#pragma once
#include <cstdint>

struct App;

// The commands are handle_definition_file, handle_tool_display, handle_help and handle_home_page
// (app/shell/command_handlers.h).

