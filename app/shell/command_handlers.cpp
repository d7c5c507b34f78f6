// The handlers of the command table that hand a command on to the function that carries it out;
// the others stand beside their dialogs and the shell's own in app/shell/commands.cpp.
#include "app/shell/command_handlers.h"

#include "app/shell/app.h"
#include "app/input/stroke_edits.h"
#include "app/shell/companions.h"
#include "app/run/data_check.h"
#include "app/dialogs/edit_commands.h"
#include "app/run/nc_select.h"
#include "app/plugins/plugin_work.h"
#include "app/dialogs/print_commands.h"
#include "app/dialogs/settings_dialogs.h"
#include "app/dialogs/surface_commands.h"
#include "app/dialogs/work_commands.h"
#include "app/dialogs/work_define.h"
#include "app/dialogs/work_edit.h"

namespace {

// Carries out `f` for a command whose own result the window procedure does not take.
template <class F>
int64_t done(F f, App& app)
{
    f(app);
    return 0;
}

}  // namespace

// ---- NC data ----

int64_t handle_select_nc(App& app, uint32_t id, int64_t) { return app_select_nc_program(app, id); }
int64_t handle_verify_report(App& app, uint32_t, int64_t param) { return app_verify_report_command(app, param); }

int64_t handle_open_in_editor(App& app, uint32_t, int64_t)
{
    // A program read through a reader plug-in has no text for the editor.
    if (app.run.nc_selected > 0 && app.nc.read_plugin_slot < 0) app.links->ext_open_nc_in_editor();
    return 0;
}

// ---- work ----

int64_t handle_load_work(App& app, uint32_t id, int64_t) { return app_load_work(app, id); }
int64_t handle_basic_model(App& app, uint32_t, int64_t) { return app_choose_basic_model(app); }
int64_t handle_merge_model(App& app, uint32_t, int64_t param) { return app_merge_model(app, param); }
int64_t handle_save_work(App& app, uint32_t, int64_t param) { return app_save_work(app, param); }
int64_t handle_define_work_corners(App& app, uint32_t, int64_t) { return app_define_work_corners(app); }
int64_t handle_define_work_origin(App& app, uint32_t, int64_t) { return app_define_work_origin(app); }

// Rotate, move and offset: from their dialogs, or with the batch's code in lParam.
int64_t handle_rotate_work(App& app, uint32_t, int64_t param)
{
    return param <= 0 ? app_rotate_from_dialog(app) : app_rotate_command(app, param);
}
int64_t handle_move_work(App& app, uint32_t, int64_t param)
{
    return param <= 0 ? app_move_from_dialog(app) : app_move_command(app, param);
}
int64_t handle_offset_work(App& app, uint32_t, int64_t param)
{
    return param <= 0 ? app_offset_from_dialog(app) : app_offset_command(app, param);
}

int64_t handle_xyz_cut(App& app, uint32_t, int64_t) { return app_xyz_cut_command(app); }
int64_t handle_paint_all(App& app, uint32_t, int64_t) { return app_paint_all_command(app, true); }
int64_t handle_strip_paint(App& app, uint32_t, int64_t) { return app_paint_all_command(app, false); }
int64_t handle_strip_pen(App& app, uint32_t, int64_t param) { return app_strip_pen_command(app, param); }
int64_t handle_emphasis(App& app, uint32_t, int64_t param) { return app_emphasis_command(app, param); }
int64_t handle_removed_volume(App& app, uint32_t, int64_t) { return app_removed_volume_command(app); }

int64_t handle_mod_plugin(App& app, uint32_t id, int64_t)
{
    app_mod_plugin_run(app, int32_t(id - cmd_id(CommandId::ModPlugin1)));
    return 0;
}

int64_t handle_print(App& app, uint32_t, int64_t) { return app_print_view(app); }
int64_t handle_save_picture(App& app, uint32_t, int64_t) { return app_save_picture(app); }

// ---- settings dialogs ----

int64_t handle_block_skip(App& app, uint32_t, int64_t) { return done(dlg_block_skip, app); }
int64_t handle_start_up_state(App& app, uint32_t, int64_t) { return done(dlg_initial_condition, app); }
int64_t handle_tool_sizes(App& app, uint32_t, int64_t) { return done(dlg_tool_parameters, app); }
int64_t handle_zoom_rate(App& app, uint32_t, int64_t) { return done(dlg_expand_rate, app); }
int64_t handle_resize_rule(App& app, uint32_t, int64_t) { return done(dlg_resize_rule, app); }

// ---- companion windows, output and help ----

int64_t handle_command_menu(App& app, uint32_t, int64_t) { return done(app_toggle_command_menu, app); }
int64_t handle_tool_window(App& app, uint32_t, int64_t) { return done(app_toggle_tool_window, app); }
int64_t handle_about(App& app, uint32_t, int64_t) { return done(app_about_box, app); }
int64_t handle_trace_nc(App& app, uint32_t, int64_t) { return app_trace_nc_command(app); }
