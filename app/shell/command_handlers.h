// The handlers the rows of core/commands.def name: each carries out its command for identifier
// `id` with the message's lParam and returns the window procedure's result. The shell reaches them
// through the command table (app_find_command); where a handler lives says what it serves.
#pragma once
#include <cstdint>

struct App;

#define VELMOR_COMMAND(name, number, group, gate, needs_work, enable, handler, ...) \
    int64_t handler(App&, uint32_t, int64_t);
#include "core/commands.def"

// Carries out command `id` by its row's handler; a command without a row is not available.
int64_t app_dispatch_command(App& app, uint32_t id, int64_t param);
