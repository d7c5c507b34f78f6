// Command dispatch: every identifier the menu, the palette, keys, the panel, companion windows,
// drops and batch steps deliver goes through one table and one run gate to its handler.
#include <algorithm>
#include <new>

#include "app/app.h"
#include "app/app_sync.h"
#include "app/batch.h"
#include "platform/window.h"
#include "core/command_ids.h"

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
    {cmd_id(CommandId::SelectNcProgram), cmd_id(CommandId::SelectNcProgram), G::NcProgram, C::Source, false},  // select the NC program
    {cmd_id(CommandId::SelectNcAndFitWork), cmd_id(CommandId::SelectNcAndFitWork), G::NcProgram, C::Work, false},    // select it and fit a new work
    {cmd_id(CommandId::VerificationReport), cmd_id(CommandId::VerificationReport), G::NcProgram, C::Source, false},  // data check and report: runs the interpreter
    {cmd_id(CommandId::EditInEditor), cmd_id(CommandId::EditInEditor), G::FilesDialogs, C::Free, false}, // open the program in the editor
    {105, 105, G::Exit, C::Exit, false},

    // Work.
    {cmd_id(CommandId::LoadWork), cmd_id(CommandId::LoadWork), G::LoadWork, C::Work, false},
    {cmd_id(CommandId::LoadWorkTurnAxis), cmd_id(CommandId::LoadWorkTurnAxis), G::LoadWork, C::Work, false},
    {cmd_id(CommandId::LoadWorkTurnOver), cmd_id(CommandId::LoadWorkTurnOver), G::LoadWork, C::Work, false},
    {cmd_id(CommandId::DefineWorkByTwoPoints), cmd_id(CommandId::DefineWorkByTwoPoints), G::DefineWork, C::Work, false},
    {cmd_id(CommandId::DefineWorkFromOrigin), cmd_id(CommandId::DefineWorkFromOrigin), G::DefineWork, C::Work, false},
    {cmd_id(CommandId::SaveWork), cmd_id(CommandId::SaveWork), G::SaveWork, C::Free, false},
    {cmd_id(CommandId::MergeWork), cmd_id(CommandId::MergeWork), G::LoadWork, C::Work, false},
    {cmd_id(CommandId::RotateMirrorWork), cmd_id(CommandId::MoveWork), G::EditWork, C::Work, true},     // rotate or mirror, move
    {cmd_id(CommandId::OffsetWork), cmd_id(CommandId::OffsetWork), G::EditWork, C::Work, true},     // offset
    {cmd_id(CommandId::CutAtXyz), cmd_id(CommandId::CutAtXyz), G::EditWork, C::Work, true},     // XYZ cut
    {cmd_id(CommandId::ThinOut), cmd_id(CommandId::ThinOut), G::EditWork, C::Work, true},     // thin
    {cmd_id(CommandId::ModPlugin1), cmd_id(CommandId::ModPlugin3), G::EditWork, C::Work, true},      // work-modifier plug-ins
    {cmd_id(CommandId::PaintEverything), cmd_id(CommandId::StripPaint), G::EditWork, C::Work, true},      // paint all, strip paint
    {cmd_id(CommandId::StripPenColour), cmd_id(CommandId::StripPenColour), G::EditWork, C::Work, true},     // strip a pen colour
    {cmd_id(CommandId::EmphasisePenPaint), cmd_id(CommandId::EmphasisePenPaint), G::EditWork, C::Work, true},     // emphasise
    {cmd_id(CommandId::RemovedVolume), cmd_id(CommandId::RemovedVolume), G::EditWork, C::Free, true},      // removed volume: reads the work
    {cmd_id(CommandId::BasicModel), cmd_id(CommandId::BasicModel), G::LoadWork, C::Free, false},     // basic model: the work stays as it is
    {cmd_id(CommandId::DifferencePainting), cmd_id(CommandId::DifferencePainting), G::EditWork, C::Work, true},     // difference painting
    {cmd_id(CommandId::Print), cmd_id(CommandId::Print), G::Print, C::Free, false},
    {cmd_id(CommandId::SavePicture), cmd_id(CommandId::SavePicture), G::Print, C::Free, false},

    // Runs.
    {cmd_id(CommandId::RealCut), cmd_id(CommandId::ProgrammedPointPath), G::RunNormal, C::Run, true},
    {cmd_id(CommandId::CutAndWriteOptimisedNc), cmd_id(CommandId::CutAndWriteOptimisedNc), G::RunNormal, C::Run, true},
    {cmd_id(CommandId::HighSpeedSkipCut), cmd_id(CommandId::HighSpeedCutAndShowResult), G::RunHighSpeed, C::Run, true},
    {cmd_id(CommandId::SimPlugin1), cmd_id(CommandId::SimPlugin3), G::RunPlugin, C::Run, true},
    {cmd_id(CommandId::OptionalBlockSkip), cmd_id(CommandId::OptionalBlockSkip), G::FilesDialogs, C::Free, false}, // optional block skip
    {cmd_id(CommandId::NonStop), cmd_id(CommandId::StopAtGivenLines), G::Option, C::Free, false},       // RunMode = id - NonStop
    {cmd_id(CommandId::InterferenceStop), cmd_id(CommandId::InterferenceStop), G::Option, C::Free, false},       // the check modes
    {cmd_id(CommandId::InterferenceOff), cmd_id(CommandId::HolderStop), G::Option, C::Free, false},
    {cmd_id(CommandId::FluteOff), cmd_id(CommandId::FluteOffRequired), G::Option, C::Free, false},
    {cmd_id(CommandId::HolderOffOverhang), cmd_id(CommandId::ChipWidthStop), G::Option, C::Free, false},
    {cmd_id(CommandId::HolderOffCutThrough), cmd_id(CommandId::HolderOffCutThrough), G::Option, C::Free, false},
    {cmd_id(CommandId::InterferencePause), cmd_id(CommandId::ChipWidthPause), G::Option, C::Free, false},
    {154, 154, G::FilesDialogs, C::Source, false},   // the control point a run starts from
    {cmd_id(CommandId::ToolRadiusOffsets), cmd_id(CommandId::ToolLengthOffsets), G::FilesDialogs, C::Free, false}, // D and H offsets
    {cmd_id(CommandId::WorkCoordinateSystems), cmd_id(CommandId::WorkCoordinateSystems), G::FilesDialogs, C::Free, false}, // work coordinate systems

    // Definition files.
    {cmd_id(CommandId::ToolTable), cmd_id(CommandId::MachineDefinition), G::FilesDialogs, C::Source, false},
    {cmd_id(CommandId::DisableNcComment), cmd_id(CommandId::DisableNcComment), G::FilesDialogs, C::Source, false},  // NC-comment tool module: reads the tools again

    // Display.
    {213, 213, G::FilesDialogs, C::Free, false},
    {cmd_id(CommandId::ToolDisplay), cmd_id(CommandId::ToolDisplay), G::FilesDialogs, C::Free, false},
    {cmd_id(CommandId::ToolWindow), cmd_id(CommandId::ToolWindow), G::FilesDialogs, C::Free, false},
    {cmd_id(CommandId::AxesStartPoint), cmd_id(CommandId::ProgressBar), G::Option, C::Free, false},
    {cmd_id(CommandId::BoundaryBox), cmd_id(CommandId::BoundaryBox), G::Option, C::Free, false},
    {cmd_id(CommandId::PathWhileCutting), cmd_id(CommandId::PathWhileCutting), G::Option, C::Free, false},
    {cmd_id(CommandId::PathWithResult), cmd_id(CommandId::PathWithResult), G::Option, C::Free, false},
    {cmd_id(CommandId::PointsOfPath), cmd_id(CommandId::PointsOfPath), G::Option, C::Free, false},
    {cmd_id(CommandId::DiscolourationRange), cmd_id(CommandId::DiscolourationRange), G::FilesDialogs, C::Free, false},
    {cmd_id(CommandId::Colours), cmd_id(CommandId::Colours), G::FilesDialogs, C::Free, false},
    {cmd_id(CommandId::ColourByTool), cmd_id(CommandId::ColourByCutDirection), G::Option, C::Free, false},
    {cmd_id(CommandId::MeshDisplay), cmd_id(CommandId::MeshDisplay), G::Option, C::Free, false},
    {cmd_id(CommandId::OptimiseDisplayAccuracy), cmd_id(CommandId::OptimiseDisplayAccuracy), G::Option, C::Free, false},
    {cmd_id(CommandId::DifferenceTemporary), cmd_id(CommandId::DifferenceAlways), G::Option, C::Free, false},
    {122, 122, G::FilesDialogs, C::Free, false},
    {cmd_id(CommandId::ZoomRate), cmd_id(CommandId::ZoomRate), G::FilesDialogs, C::Free, false},

    // Options.
    {cmd_id(CommandId::Sound), cmd_id(CommandId::Sound), G::Option, C::Free, false},
    {138, 138, G::FilesDialogs, C::Free, false},
    {128, 128, G::FilesDialogs, C::Free, false},
    {cmd_id(CommandId::SaveLevel1), cmd_id(CommandId::SaveLevel3), G::Option, C::Free, false},       // SAVE_LEVEL = id - SaveLevel1 + 1
    {cmd_id(CommandId::DataRetention1), cmd_id(CommandId::DataRetention4), G::Option, C::Work, false},       // which layers a work keeps
    {208, 208, G::FilesDialogs, C::Free, false},

    // Output and help.
    {cmd_id(CommandId::WriteTracedPathAsNc), cmd_id(CommandId::WriteTracedPathAsNc), G::FilesDialogs, C::Free, false},
    {801, 801, G::FilesDialogs, C::Free, false},
    {cmd_id(CommandId::HomePage), cmd_id(CommandId::HomePage), G::FilesDialogs, C::Free, false},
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
    {cmd_id(CommandId::PaletteMeasure), 1, true, -1}, {cmd_id(CommandId::PaletteWeld), 2, true, -1}, {cmd_id(CommandId::PaletteGrind), 3, true, -1}, {cmd_id(CommandId::PaletteSand), 4, true, -1},
    {cmd_id(CommandId::PaletteFindNcLine), 5, true, -1}, {cmd_id(CommandId::PaletteBrush), 6, true, -1}, {cmd_id(CommandId::PaletteSpatula), 7, true, -1}, {cmd_id(CommandId::PalettePauseFirstCut), 8, true, 1},
    {cmd_id(CommandId::PalettePauseEveryCut), 9, true, 0},  {cmd_id(CommandId::PaletteTurn), 11, false, -1}, {cmd_id(CommandId::PaletteLight), 14, false, -1},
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
    case G::RunNormal: return app_run(app, id, [&] { return sub.run_normal(app, id); });
    case G::RunHighSpeed: return app_run(app, id, [&] { return sub.run_high_speed(app, id); });
    case G::RunPlugin: {
        const int32_t slot = static_cast<int32_t>(id - cmd_id(CommandId::SimPlugin1));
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
