// The definition-file commands (tool table, controller, machine: chosen in the open dialog or
// dropped), the tool-picture key command, the after-dialog steps of the panel's dialogs, the
// help file and the web page.
#pragma once
#include <cstdint>

struct App;

// Carries out command `id`. Returns false for an identifier that is not one of them.
bool app_definition_command(App& app, uint32_t id);

