// Command dispatch: every identifier the menu, the palette, keys, the panel, companion windows,
// drops and batch steps deliver goes through one table and one run gate to its handler.
#include <algorithm>
#include <new>

#include "app/app.h"
#include "app/app_sync.h"
#include "app/batch.h"
#include "platform/window.h"

namespace {

using G = CommandGroup;
using C = GateClass;

// The identifiers with their handler, gate class and whether they need a work. Menus, keys and
// batch steps share them; the gate decides for all senders alike.
constexpr CommandRow kCommands[] = {
    // Right-button palette: cursor modes.
    {248, 257, G::Palette, C::Free, false},
    {261, 261, G::Palette, C::Free, false},

    // NC data.
    {32771, 32771, G::NcProgram, C::Source, false},  // select the NC program
    {32772, 32772, G::NcProgram, C::Work, false},    // select it and fit a new work
    {32773, 32773, G::NcProgram, C::Source, false},  // data check and report: runs the interpreter
    {32813, 32813, G::FilesDialogs, C::Free, false}, // open the program in the editor
    {105, 105, G::Exit, C::Exit, false},

    // Work.
    {32784, 32784, G::LoadWork, C::Work, false},
    {32850, 32850, G::LoadWork, C::Work, false},
    {32785, 32785, G::LoadWork, C::Work, false},
    {32787, 32787, G::DefineWork, C::Work, false},
    {32901, 32901, G::DefineWork, C::Work, false},
    {32786, 32786, G::SaveWork, C::Free, false},
    {32895, 32895, G::LoadWork, C::Work, false},
    {32826, 32827, G::EditWork, C::Work, true},     // rotate or mirror, move
    {32788, 32788, G::EditWork, C::Work, true},     // offset
    {32817, 32817, G::EditWork, C::Work, true},     // XYZ cut
    {32896, 32896, G::EditWork, C::Work, true},     // thin
    {32911, 32913, G::EditWork, C::Work, true},      // work-modifier plug-ins
    {32789, 32790, G::EditWork, C::Work, true},      // paint all, strip paint
    {32820, 32820, G::EditWork, C::Work, true},     // strip a pen colour
    {32894, 32894, G::EditWork, C::Work, true},     // emphasise
    {32822, 32822, G::EditWork, C::Free, true},      // removed volume: reads the work
    {32851, 32851, G::LoadWork, C::Free, false},     // basic model: the work stays as it is
    {32893, 32893, G::EditWork, C::Work, true},     // difference painting
    {32815, 32815, G::Print, C::Free, false},
    {32889, 32889, G::Print, C::Free, false},

    // Runs.
    {32774, 32778, G::RunNormal, C::Run, true},
    {32831, 32831, G::RunNormal, C::Run, true},
    {32881, 32882, G::RunHighSpeed, C::Run, true},
    {32941, 32943, G::RunPlugin, C::Run, true},
    {32852, 32852, G::FilesDialogs, C::Free, false}, // optional block skip
    {32853, 32857, G::Option, C::Free, false},       // RunMode = id - 32853
    {32833, 32833, G::Option, C::Free, false},       // the check modes
    {32837, 32839, G::Option, C::Free, false},
    {32845, 32847, G::Option, C::Free, false},
    {32874, 32877, G::Option, C::Free, false},
    {32880, 32880, G::Option, C::Free, false},
    {32897, 32900, G::Option, C::Free, false},
    {154, 154, G::FilesDialogs, C::Source, false},   // the control point a run starts from
    {32841, 32842, G::FilesDialogs, C::Free, false}, // D and H offsets
    {32884, 32884, G::FilesDialogs, C::Free, false}, // work coordinate systems

    // Definition files.
    {32781, 32783, G::FilesDialogs, C::Source, false},
    {32931, 32931, G::FilesDialogs, C::Source, false},  // NC-comment tool module: reads the tools again

    // Display.
    {213, 213, G::FilesDialogs, C::Free, false},
    {32883, 32883, G::FilesDialogs, C::Free, false},
    {32816, 32816, G::FilesDialogs, C::Free, false},
    {32828, 32829, G::Option, C::Free, false},
    {32840, 32840, G::Option, C::Free, false},
    {32796, 32796, G::Option, C::Free, false},
    {32798, 32798, G::Option, C::Free, false},
    {32800, 32800, G::Option, C::Free, false},
    {32819, 32819, G::FilesDialogs, C::Free, false},
    {32779, 32779, G::FilesDialogs, C::Free, false},
    {32843, 32844, G::Option, C::Free, false},
    {32872, 32872, G::Option, C::Free, false},
    {32879, 32879, G::Option, C::Free, false},
    {32891, 32892, G::Option, C::Free, false},
    {122, 122, G::FilesDialogs, C::Free, false},
    {32812, 32812, G::FilesDialogs, C::Free, false},

    // Options.
    {32794, 32794, G::Option, C::Free, false},
    {138, 138, G::FilesDialogs, C::Free, false},
    {128, 128, G::FilesDialogs, C::Free, false},
    {32864, 32866, G::Option, C::Free, false},       // SAVE_LEVEL = id - 32863
    {32867, 32870, G::Option, C::Work, false},       // which layers a work keeps
    {208, 208, G::FilesDialogs, C::Free, false},

    // Output and help.
    {32793, 32793, G::FilesDialogs, C::Free, false},
    {801, 801, G::FilesDialogs, C::Free, false},
    {32821, 32821, G::FilesDialogs, C::Free, false},
    {104, 104, G::FilesDialogs, C::Free, false},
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
    {250, 1, true, -1}, {251, 2, true, -1}, {252, 3, true, -1}, {253, 4, true, -1},
    {254, 5, true, -1}, {255, 6, true, -1}, {256, 7, true, -1}, {248, 8, true, 1},
    {249, 9, true, 0},  {257, 11, false, -1}, {261, 14, false, -1},
};

void app_palette_command(App& app, uint32_t id)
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
    if (row.gate == GateClass::Exit) {
        app_request_exit(app);
        return 0;
    }
    if (row.needs_work && app.work.shape == 0) return 0;
    switch (row.group) {
    case G::Palette: app_palette_command(app, id); return 0;
    case G::Exit: return 0;
    case G::Option: return sub.cmd_option(app, id, param);
    case G::NcProgram: return sub.cmd_nc_program(app, id, param);
    case G::LoadWork: return sub.cmd_load_work(app, id, param);
    case G::EditWork:
        if (id >= 32911 && id <= 32913) {
            // lParam -1: the batch step named a module that is not loaded.
            const int32_t slot = param < 0 ? -1 : static_cast<int32_t>(id - 32911);
            if (slot < 0 || !sub.plug_slot_loaded(app, PluginFamily::WorkModifier, slot))
                return app_unattended(app) ? app_plugin_not_loaded(app, id, slot) : 0;
        }
        return sub.cmd_edit_work(app, id, param);
    case G::Print: return sub.cmd_print(app, id, param);
    case G::SaveWork: return sub.cmd_save_work(app, id, param);
    case G::DefineWork: return sub.cmd_define_work(app, id, param);
    case G::FilesDialogs: return sub.cmd_files_dialogs(app, id, param);
    case G::RunNormal: return app_run(app, id, [&] { return sub.run_normal(app, id); });
    case G::RunHighSpeed: return app_run(app, id, [&] { return sub.run_high_speed(app, id); });
    case G::RunPlugin: {
        const int32_t slot = static_cast<int32_t>(id - 32941);
        // A batch that names an empty slot fails instead of passing for a run.
        if (!sub.plug_slot_loaded(app, PluginFamily::Simulation, slot))
            return app_unattended(app) ? app_plugin_not_loaded(app, id, slot) : 0;
        return app_run(app, id, [&] { return sub.run_plugin(app, slot); });
    }
    }
    return 0;
}

}  // namespace

std::span<const CommandRow> app_command_table()
{
    return kCommands;
}

const CommandRow* app_find_command(uint32_t id)
{
    for (const CommandRow& row : kCommands)
        if (id >= row.first && id <= row.last) return &row;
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

int app_resume_paused_run(App& app)
{
    const RunGate& gate = app.state.gate;
    if (gate.phase != RunPhase::Paused || app.run.pause.waiting) return 0;
    // In lock-step GO releases the stop of every instance; their timers resume the runs.
    if (app_sync_go(app)) return 1;
    app.subsystems.app_stop_view_animation(app);
    if (!app_batch(app))
        app.panel.painter.paint(
            {panel_cell(app.settings.panel.goButton, "\tGO", StatusBorder::Sunken, app.controller)});
    return app.subsystems.run_resume_paused(app) ? 1 : 0;
}

void app_escape_paused_run(App& app, bool key)
{
    if (app.state.gate.phase == RunPhase::Paused && app_sync_escape(app)) return;
    app_stop_paused_run(app, key);
}

void app_stop_paused_run(App& app, bool key)
{
    RunGate& gate = app.state.gate;
    if (gate.phase != RunPhase::Paused) return;
    if (app.settings.define.sound_on) app.links->snd_stop_all();
    app.subsystems.app_stop_view_animation(app);
    if (!app_batch(app))
        app.panel.painter.paint(
            {panel_cell(app.settings.panel.escButton, "\tESC", StatusBorder::Sunken, app.controller)});
    if (app.links->editor_connected()) app.links->ext_follow_line(1);
    // The end of run closes the NC input and the reports, stops the workers and writes the
    // required values with the stopped flag.
    app.subsystems.run_stop_paused(app);
    gate.phase = RunPhase::Idle;
    gate.resume_command = 0;
    app.subsystems.app_update_title(app);
    app_panel_draw_nc(app);
    app_panel_draw_run_modes(app);
    if (key && app.command_line.cl_unattended_run) app.state.exit_code = -1;
    app.subsystems.app_update_menu(app);
}
