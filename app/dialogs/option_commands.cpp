// The option and display commands; see option_commands.h.
#include "app/dialogs/option_commands.h"

#include <array>

#include "app/shell/app.h"
#include "app/display/app_tool_view.h"
#include "app/base/batch.h"
#include "app/shell/command_handlers.h"
#include "app/base/progress.h"
#include "core/command_ids.h"
#include "view/draw_resources.h"

namespace {

enum class Check { Interference, Holder, FluteLength, ChipWidth };

struct CheckRow {
    uint32_t id;
    Check check;
    int32_t value;
};

// Which check mode each command sets, and to what.
constexpr CheckRow kChecks[] = {
    {cmd_id(CommandId::InterferenceOff), Check::Interference, 0}, {cmd_id(CommandId::InterferenceStop), Check::Interference, 1}, {cmd_id(CommandId::InterferencePause), Check::Interference, 2},
    {cmd_id(CommandId::HolderOffIgnore), Check::Holder, 0},       {cmd_id(CommandId::HolderOffOverhang), Check::Holder, 1},       {cmd_id(CommandId::HolderOffCutThrough), Check::Holder, 2},
    {cmd_id(CommandId::HolderStop), Check::Holder, 3},       {cmd_id(CommandId::HolderPause), Check::Holder, 4},       {cmd_id(CommandId::FluteOff), Check::FluteLength, 0},
    {cmd_id(CommandId::FluteOffRequired), Check::FluteLength, 1},  {cmd_id(CommandId::FluteStop), Check::FluteLength, 2},  {cmd_id(CommandId::FlutePause), Check::FluteLength, 3},
    {cmd_id(CommandId::ChipWidthOff), Check::ChipWidth, 0},    {cmd_id(CommandId::ChipWidthOffRequired), Check::ChipWidth, 1},    {cmd_id(CommandId::ChipWidthStop), Check::ChipWidth, 2},
    {cmd_id(CommandId::ChipWidthPause), Check::ChipWidth, 3},
};

int32_t& check_field(CheckModes& c, Check which)
{
    switch (which) {
    case Check::Interference: return c.interference;
    case Check::Holder: return c.holder;
    case Check::FluteLength: return c.fluteLength;
    case Check::ChipWidth: break;
    }
    return c.chipWidth;
}

void update_menu(App& app) { app.subsystems.app_update_menu(app); }

bool work_held(const App& app) { return app.work.shape != 0; }

void play_workset(App& app)
{
    if (app.settings.define.sound_on) app.links->snd_play("workset.wav", false);
}

// The view drawn again from the grid as it is projected, under the busy cursor.
void redraw_busy(App& app)
{
    app.platform.set_cursor(CursorShape::Wait);
    app_redraw_view(app, false, true);
    app.subsystems.view_restore_cursor(app);
}

void toggle(int32_t& value) { value = value == 1 ? 0 : 1; }

void basic_axis(App& app)
{
    int32_t& on = app.settings.define.basic_axis;
    if (on == 1) {
        on = 0;
        // The back buffer holds the view without the marker.
        app_view_copy_to_window(app);
    } else {
        on = 1;
        if (app_batch(app)) return;
        app_axis_marker_draw(app, app_view_window_dc(app));
        app_view_window_drawn(app, app.state.view_rect);
        app_view_show_drawn(app);
    }
}

void progress_bar(App& app)
{
    int32_t& on = app.settings.define.progress_bar;
    toggle(on);
    if (on == 0 && app.run.progress.open) dlg_progress_close(app.run.progress);
}

void sound(App& app)
{
    int32_t& on = app.settings.define.sound_on;
    // Switched off: what plays is stopped while sound is still on.
    if (on == 1) app.links->snd_stop_all();
    toggle(on);
    if (on == 1) app.subsystems.snd_load_sounds(app);
}

void optimize_drawing(App& app)
{
    DefineSettings& d = app.settings.define;
    // Off is the value the settings file chose: 1 for the old mode, else 0.
    if (d.optimize_drawing != 2) d.optimize_drawing = 2;
    else d.optimize_drawing = d.optimize_drawing_setting == 1 ? 1 : 0;
    if (!work_held(app)) return;
    app.platform.set_cursor(CursorShape::Wait);
    app.display->draw_set_decimation(1);
    draw_visible_range(app.screen, app.view, app.work);
    app.display->draw_project_grid();
    app_redraw_view(app, false, true);
    app.subsystems.view_restore_cursor(app);
}

// 1 colours the cut cells by cut direction, 0 by the tool's pen. Only a change acts: the three
// shade groups of the cut colours are made again from the mode's colours.
void colour_mode(App& app, int32_t mode)
{
    DefineSettings& d = app.settings.define;
    if (d.colour_by_direction == mode) return;
    app.platform.set_cursor(CursorShape::Wait);
    d.colour_by_direction = mode;
    for (const int base : {100, 150, 200})
        draw_make_shade_brushes(app.resources, base,
                                app.settings.colours.colours[size_t(draw_shade_group_slot(base, mode))]);
    if (work_held(app)) {
        app_redraw_view(app, false, true);
        app.subsystems.view_restore_cursor(app);
        play_workset(app);
    } else {
        app.subsystems.view_restore_cursor(app);
    }
    update_menu(app);
    app.subsystems.app_menu_enable_after_load(app);
    app.subsystems.app_update_title(app);
}

// Carries out option command `id`; false for an identifier that is not one of them.
bool option_command(App& app, uint32_t id)
{
    DefineSettings& d = app.settings.define;
    DmfSettings& dmf = app.settings.dmf;
    for (const CheckRow& row : kChecks) {
        if (row.id != id) continue;
        check_field(app.settings.checks, row.check) = row.value;
        update_menu(app);
        app.subsystems.app_update_title(app);
        return true;
    }
    if (id >= kCmdRunModeBase && id <= kCmdRunModeBase + 4) {
        app.run.sim.RunMode = int32_t(id - kCmdRunModeBase);
        app.run.run_mode_taken = 1;
        app_panel_draw_run_modes(app);
        update_menu(app);
        return true;
    }
    if (id >= cmd_id(CommandId::SaveLevel1) && id <= cmd_id(CommandId::SaveLevel3)) {
        dmf.dmf_save_level = int32_t(id - cmd_id(CommandId::SaveLevel1)) + 1;
        update_menu(app);
        return true;
    }
    if (id >= cmd_id(CommandId::DataRetention1) && id <= cmd_id(CommandId::DataRetention4)) {
        // The layers the next work set-up allocates; a held work keeps its own, and the removed
        // volume's enable follows those (app_update_menu).
        dmf.keep_undo_layer = id <= cmd_id(CommandId::DataRetention2) ? 1 : 0;
        dmf.keep_line_layer = id == cmd_id(CommandId::DataRetention1) || id == cmd_id(CommandId::DataRetention3) ? 1 : 0;
        // The NC-line pick reads the line-number layer: without it the cursor turns the view.
        if (dmf.keep_line_layer == 0) app.state.cursor_mode = 11;
        update_menu(app);
        return true;
    }
    switch (id) {
    case cmd_id(CommandId::AxesStartPoint): basic_axis(app); break;
    case cmd_id(CommandId::ProgressBar): progress_bar(app); break;
    case cmd_id(CommandId::BoundaryBox): toggle(d.boundary_box); break;
    case cmd_id(CommandId::PathWhileCutting): toggle(d.path_start); break;
    case cmd_id(CommandId::PathWithResult): toggle(d.path_result); break;
    case cmd_id(CommandId::PointsOfPath): toggle(d.construction_point); break;
    case cmd_id(CommandId::Sound): sound(app); break;
    case cmd_id(CommandId::MeshDisplay):
        toggle(d.mesh_mode);
        if (work_held(app)) redraw_busy(app);
        break;
    case cmd_id(CommandId::OptimiseDisplayAccuracy): optimize_drawing(app); break;
    case cmd_id(CommandId::ColourByTool): colour_mode(app, 0); return true;
    case cmd_id(CommandId::ColourByCutDirection): colour_mode(app, 1); return true;
    case cmd_id(CommandId::DifferenceAlways):
        if (d.difference_always != 0) return true;
        d.difference_always = 1;
        update_menu(app);
        if (app.state.difference_display > 0) app_redraw_view(app, false, true);
        return true;
    case cmd_id(CommandId::DifferenceTemporary):
        if (d.difference_always != 1) return true;
        d.difference_always = 0;
        update_menu(app);
        return true;
    default: return false;
    }
    update_menu(app);
    return true;
}

}  // namespace

int64_t handle_option(App& app, uint32_t id, int64_t)
{
    if (option_command(app, id)) return 0;
    return app.subsystems.app_command_unavailable(app, id, {});
}
