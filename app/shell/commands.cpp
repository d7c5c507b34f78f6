// Command dispatch: every identifier the menu, the palette, keys, the panel, companion windows,
// drops and batch steps deliver goes through one table and one run gate to its handler.
#include <algorithm>
#include <new>

#include "app/shell/app.h"
#include "app/base/batch.h"
#include "app/shell/command_steps.h"
#include "app/shell/command_handlers.h"
#include "app/shell/menus.h"
#include "core/command_ids.h"
#include "platform/window.h"

namespace {

using G = CommandGroup;
using C = GateClass;

// The rows of core/commands.def. Menus, keys and batch steps share them; the gate decides for all
// senders alike.
constexpr CommandRow kCommands[] = {
#define VELMOR_COMMAND(name, id, group, gate, needs_work, enable, handler, japanese, english) \
    {cmd_id(CommandId::name), G::group, C::gate, needs_work, &menu_enable_##enable, &handler, japanese, english},
#include "core/commands.def"
};

// What each palette command sets: the cursor mode, whether the trace points go (unless Ctrl is
// held) and the measured-point cells are redrawn, and the watched cell's mode (-1 unchanged).
struct PaletteRow {
    uint32_t id;
    int32_t cursor_mode;
    bool measured;
    int32_t watch_mode;
};
constexpr PaletteRow kPalette[] = {
    {cmd_id(CommandId::PaletteMeasure), 1, true, -1},      {cmd_id(CommandId::PaletteWeld), 2, true, -1},
    {cmd_id(CommandId::PaletteGrind), 3, true, -1},        {cmd_id(CommandId::PaletteSand), 4, true, -1},
    {cmd_id(CommandId::PaletteFindNcLine), 5, true, -1},   {cmd_id(CommandId::PaletteBrush), 6, true, -1},
    {cmd_id(CommandId::PaletteSpatula), 7, true, -1},      {cmd_id(CommandId::PalettePauseFirstCut), 8, true, 1},
    {cmd_id(CommandId::PalettePauseEveryCut), 9, true, 0}, {cmd_id(CommandId::PaletteTurn), 11, false, -1},
    {cmd_id(CommandId::PaletteLight), 14, false, -1},
};

void palette_command(App& app, uint32_t id)
{
    app.state.palette_click_pending = 0;
    const PaletteRow* row = nullptr;
    for (const PaletteRow& r : kPalette)
        if (r.id == id) row = &r;
    if (!row) return;
    app.state.cursor_mode = row->cursor_mode;
    if (row->measured) {
        if (!app.platform.key_is_down(vk::control)) app.state.trace_count = 0;
        app.subsystems.draw_status_position(app);
    }
    if (row->watch_mode >= 0) app.subsystems.sim_set_watch_mode(app, row->watch_mode);
    app.subsystems.view_show_mode_cursor(app);
}

// Holds the gate at Running while a run entry is inside its driver, with the platform busy so
// that input waits in the key table and a close request for the end. Whatever way the entry is
// left, the gate does not stay at Running.
struct RunScope {
    explicit RunScope(App& a) : app(a)
    {
        app.state.gate.phase = RunPhase::Running;
        app.state.gate.resume_command = 0;
        app.platform.work_begin();
    }
    ~RunScope()
    {
        app.platform.work_end();
        RunGate& gate = app.state.gate;
        if (!finished) {
            gate.phase = RunPhase::Idle;
            gate.resume_command = 0;
        }
    }
    void finish(uint32_t id, const RunOutcome& out)
    {
        RunGate& gate = app.state.gate;
        gate.phase = out.paused ? RunPhase::Paused : RunPhase::Idle;
        // A paused run must be resumable: without a resume command its own command serves.
        gate.resume_command = out.paused ? (out.resume_command ? out.resume_command : id) : 0;
        finished = true;
    }
    App& app;
    bool finished = false;
};

template <class Enter>
int64_t app_run(App& app, uint32_t id, Enter enter)
{
    {
        RunScope scope(app);
        scope.finish(id, enter());
    }
    // The menu shows what the gate now lets act: a paused run greys what it refuses.
    app.subsystems.app_update_menu(app);
    if (app.state.gate.close_pending) {
        app.state.gate.close_pending = 0;
        app_request_exit(app);
    }
    return 0;
}

int64_t app_run_command(App& app, const CommandRow& row, uint32_t id, int64_t param)
{
    AppSubsystems& sub = app.subsystems;
    if (!app_gate_allows(app, id)) return 1;
    if (row.gate == GateClass::Exit) return row.handler(app, id, param);
    if (row.needs_work && app.work.shape == 0) return 0;
    // The groups the program's subsystems take call the row's handler there
    // (app_dispatch_command); a test may stand in for a whole group.
    switch (row.group) {
    case G::Option: return sub.cmd_option(app, id, param);
    case G::NcProgram: return sub.cmd_nc_program(app, id, param);
    case G::LoadWork: return sub.cmd_load_work(app, id, param);
    case G::EditWork:
        if (id >= cmd_id(CommandId::ModPlugin1) && id <= cmd_id(CommandId::ModPlugin3)) {
            // lParam -1: the batch step named a module that is not loaded.
            const int32_t slot = param < 0 ? -1 : static_cast<int32_t>(id - cmd_id(CommandId::ModPlugin1));
            if (slot < 0 || !sub.plug_slot_loaded(app, PluginFamily::WorkModifier, slot))
                return app_unattended(app) ? app_plugin_not_loaded(app, id, slot) : 0;
        }
        return sub.cmd_edit_work(app, id, param);
    case G::Print: return sub.cmd_print(app, id, param);
    case G::SaveWork: return sub.cmd_save_work(app, id, param);
    case G::DefineWork: return sub.cmd_define_work(app, id, param);
    case G::FilesDialogs: return sub.cmd_files_dialogs(app, id, param);
    case G::Palette:
    case G::Exit:
    case G::RunNormal:
    case G::RunHighSpeed:
    case G::RunPlugin: return row.handler(app, id, param);
    }
    return 0;
}

}  // namespace

// ---- the shell's own handlers ----

int64_t handle_palette(App& app, uint32_t id, int64_t)
{
    palette_command(app, id);
    return 0;
}

int64_t handle_exit(App& app, uint32_t, int64_t)
{
    app_request_exit(app);
    return 0;
}

int64_t handle_run_normal(App& app, uint32_t id, int64_t)
{
    return app_run(app, id, [&] { return app.subsystems.run_normal(app, id); });
}

int64_t handle_run_high_speed(App& app, uint32_t id, int64_t)
{
    return app_run(app, id, [&] { return app.subsystems.run_high_speed(app, id); });
}

int64_t handle_run_plugin(App& app, uint32_t id, int64_t)
{
    const int32_t slot = static_cast<int32_t>(id - cmd_id(CommandId::SimPlugin1));
    // A batch that names an empty slot fails instead of passing for a run.
    if (!app.subsystems.plug_slot_loaded(app, PluginFamily::Simulation, slot))
        return app_unattended(app) ? app_plugin_not_loaded(app, id, slot) : 0;
    return app_run(app, id, [&] { return app.subsystems.run_plugin(app, slot); });
}

int64_t app_dispatch_command(App& app, uint32_t id, int64_t param)
{
    const CommandRow* row = app_find_command(id);
    return row ? row->handler(app, id, param) : app_command_unavailable(app, id);
}

std::span<const CommandRow> app_command_table()
{
    return kCommands;
}

const CommandRow* app_find_command(uint32_t id)
{
    for (const CommandRow& row : kCommands)
        if (row.id == id) return &row;
    return nullptr;
}

bool app_gate_allows(const App& app, uint32_t id)
{
    const CommandRow* row = app_find_command(id);
    if (!row || row->gate == GateClass::Free || row->gate == GateClass::Exit) return true;
    // The reload watch's box is up: the definitions are about to be read again.
    if (app.state.reload_watch_state == 2) return false;
    const RunGate& gate = app.state.gate;
    switch (gate.phase) {
    case RunPhase::Idle: return true;
    case RunPhase::Running: return false;
    case RunPhase::Paused: return row->gate == GateClass::Run && id == gate.resume_command;
    }
    return false;
}

int64_t app_on_command(App& app, const Msg& msg)
{
    const uint32_t id = msg.id & 0xFFFFu;
    const CommandRow* row = app_find_command(id);
    if (!row) return app.platform.default_proc(msg);
    try {
        return app_run_command(app, *row, id, msg.param);
    } catch (const std::bad_alloc&) {
        // The memory a command could not have ends it like a failed grid allocation.
        work_report_memory_over(app.messages);
        app_blank_view(app);
        return 0;
    }
}
