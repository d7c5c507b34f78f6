// The subsystems as far as they exist; see core_subsystems.h.
#include "app/shell/core_subsystems.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/input/app_keys.h"
#include "app/input/pick_actions.h"
#include "app/base/batch.h"
#include "app/shell/command_steps.h"
#include "app/dialogs/colour_dialogs.h"
#include "app/shell/command_handlers.h"
#include "app/shell/companions.h"
#include "app/shell/menus.h"
#include "app/plugins/plugin_commands.h"
#include "app/plugins/plugin_links.h"
#include "app/plugins/plugin_work.h"
#include "app/shell/reload_watch.h"
#include "app/run/run_commands.h"
#include "app/dialogs/surface_commands.h"
#include "app/base/sys_info.h"
#include "app/dialogs/work_commands.h"
#include "core/definition_host.h"
#include "core/lang.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "resources/resources.h"

namespace {

// The host comes from the caller, whose local object lives until the read is over. The pitch is
// the work's at the time of the call.
ToolContext tool_context(App& app, DefinitionHost& host)
{
    return ToolContext{app.settings, app.machine, host, app.work.pitch};
}

// A definition file that did not open because its name is no regular file (a folder, a FIFO, a
// device) is told, and fails a batch; a missing one is left to the defaults as before.
void tell_definition_not_regular(App& app, int32_t status, const std::string& path)
{
    // Both conditions count: a status other than -1 is no failure to open, and a path that doesn't
    // exist at all is passed over in silence.
    if (status != -1 || !path_exists_not_regular(path)) return;
    app.messages.message_box(ui_text("定義ファイルを開けません（通常のファイルではありません）",
                                     "The definition file cannot be opened: it is not a regular file."),
                             path);
    // With nobody at the screen a message alone would change nothing, so the step is also marked
    // as failed with the exit code for bad input.
    if (app_unattended(app)) app_step_failed(app, kBatchExitInput);
}

}  // namespace

// ---- start-up ----

void CoreSubsystems::sys_os_description(App& app)
{
    // The leading :: here and below picks the free function. A plain name would find the member of
    // the same name first.
    AppState& st = app.state;
    ::sys_os_description(st.os_version_code, st.os_build, st.os_description, st.os_service_pack);
}
void CoreSubsystems::plug_load_modules(App& app)
{
    // The modules are loaded first, since connecting the links builds on what was loaded.
    app_plug_load(app);
    app_plug_links_connect(app);
}

void CoreSubsystems::cfg_parse_command_line(App& app)
{
    // The program name fills the first place, as in an ordinary argument vector. The other
    // pointers lead into app.start.args, which must stay unchanged until the parse is done.
    std::vector<const char*> argv{"velmor"};
    for (const std::string& a : app.start.args) argv.push_back(a.c_str());
    CommandLineEnvironment env;
    app_plug_command_line_env(app, env);
    // The operating-system code is known once the system description fills it in.
    if (app.state.os_version_code > 0) env.os_version_code = app.state.os_version_code;
    ::cfg_parse_command_line(app.command_line, app.settings, env, cfg_join_arguments(int(argv.size()), argv.data()));
    const CommandLine& cl = app.command_line;
    // The results are copied to where the rest of the program looks for them. The companion
    // windows, for example, take their text size from font_height, and so this must run before
    // they are created.
    app.state.work_file_path = cl.work_file_path;
    app.nc.nc_path = cl.nc_path;
    app.state.startup_work_pending = cl.startup_steps_pending;
    app.state.font_height = cl.font_height;
    app.state.ideal_processor = cl.ideal_processor;
}

void CoreSubsystems::cfg_read_settings(App& app)
{
    SettingsEnvironment env;
    env.processorCount = app.state.processor_count;
    // The reader takes the button-down default of MOVE SWITCH from the oldest system's code.
    env.osVersionCode = sys_move_on_rbutton_down_default() ? 1 : app.state.os_version_code;
    env.currentDir = app.start.current_dir;
    // The host and the hooks are locals, and one hook captures the host by reference, so the hooks
    // must not be kept beyond this read.
    AppDefinitionHost host(app);
    SettingsHooks hooks;
    // The reader calls this with the largest magazine number it has found, so the tool arrays get
    // their size from the settings and exist before a tool table is read into them.
    hooks.allocToolArrays = [&app](int32_t max_magazine) { ttl_alloc_tool_arrays(app.tool_table, max_magazine); };
    // The colours a command-line colour file sets stay: there is no twin copy to restore yet,
    // and restoring the copy taken before the read would undo the file.
    hooks.readColourFile = [&app, &host](const std::string& path) {
        return ::cfg_read_colour_file(app.settings.colours, path, host) == 1;
    };
    // The plug-ins add to the hooks before the read starts, as the reader must have the full set.
    app_plug_settings_hooks(app, hooks);
    ::cfg_read_settings(app.settings, app.command_line, env, hooks);
    // From here on the settings just read are applied. The pitch limit, the work and the starting
    // tool position all take their values from them, so none of this can move ahead of the read.
    app_limit_move_pitch(app, app.settings.define.work_pitch_setting);
    work_configure(app.work, app.settings.dmf);
    // Until something moves it, the tool stands at the control point from the settings.
    app.nc.state.toolPosition = app.settings.define.control_point;
    app_run_fix_report_paths(app);
    // Told once the settings name the log's folder.
    app_tell_command_line_faults(app);
}

void CoreSubsystems::ttl_read_tool_table(App& app)
{
    // Used both at start-up and when the user picks another table. The path comes from the
    // settings, and the initial tool given on the command line is passed along each time.
    AppDefinitionHost host(app);
    ::ttl_read_tool_table(app.tool_table, app.current_tool, app.def_files, tool_context(app, host),
                          app.command_line.cl_initial_tool);
    // Checked after the read, because the read is what sets this status.
    tell_definition_not_regular(app, app.def_files.def_file_status[kDefFileToolTable],
                                app.settings.table.tool_table_path);
}

void CoreSubsystems::ctl_read_controller_file(App& app)
{
    ::ctl_read_controller_file(app.settings.table.controller_path, app.controller, app.offsets, app.def_files,
                               &app.nc, app.start.current_dir);
    tell_definition_not_regular(app, app.def_files.def_file_status[kDefFileController],
                                app.settings.table.controller_path);
    // Each refused wait file gets a message of its own. The controller file as a whole stays in
    // use; it is just the M code named in the message that does not wait.
    for (const ControllerDef::RefusedWaitFile& w : app.controller.refusedWaitFiles) {
        // The number is written without leading zeros: code 6 becomes "M6".
        const std::string code = num_format("M%d", w.code);
        app.messages.message_box(
            ui_english() ? "WAIT M-CODE " + code + ": the wait file \"" + w.name +
                               "\" is not a plain file name in the start folder; " + code + " does not wait."
                         : "WAIT M-CODE " + code + ": 待ちファイル「" + w.name +
                               "」は起動フォルダ内の単純なファイル名ではないため、" + code + "では待ちません。",
            app.settings.table.controller_path);
    }
}

void CoreSubsystems::mtl_read_machine_file(App& app)
{
    AppDefinitionHost host(app);
    ::mtl_read_machine_file(app.machine, app.current_tool, app.def_files, app.settings.table.machine_path, host);
    // The same check as for the tool table and the controller, with the machine's own status slot.
    tell_definition_not_regular(app, app.def_files.def_file_status[kDefFileMachine], app.settings.table.machine_path);
}

void CoreSubsystems::snd_load_sounds(App& app) { app_snd_load(app); }
void CoreSubsystems::draw_create_gdi_objects(App& app) { app_view_create(app); }
void CoreSubsystems::alloc_worker_slots(App&, int32_t) {}  // cutting worker pool (sim)
// The caller chooses the number of slices; free_row_slices empties the same list again.
void CoreSubsystems::alloc_row_slices(App& app, int32_t count) { work_alloc_row_slices(app.work_state, count); }

// ---- teardown ----

void CoreSubsystems::free_worker_slots(App&) {}
void CoreSubsystems::free_row_slices(App& app) { app.work_state.row_slices.clear(); }
void CoreSubsystems::ctl_free_macro_vars(App& app) { ::ctl_free_macro_vars(app.controller); }
void CoreSubsystems::draw_delete_gdi_objects(App& app) { app_view_delete(app); }
void CoreSubsystems::ttl_free_tool_arrays(App& app) { ::ttl_free_tool_arrays(app.tool_table); }

// The grids and the basic model are two separate stores of the work, and both must go for the
// work's memory to be given back.
void CoreSubsystems::work_free_grids(App& app)
{
    ::work_free_grids(app.work);
    ::work_free_basic_model(app.work);
}

void CoreSubsystems::snd_free_sounds(App& app) { app_snd_free(app); }
void CoreSubsystems::ctl_free_program_buffers(App& app) { app.nc.ctl_free_program_buffers(); }
void CoreSubsystems::plug_unload_modules(App& app) { app_plug_unload(app); }

// ---- window creation ----

void CoreSubsystems::app_translate_menu(App& app) { ::app_translate_menu(app); }
void CoreSubsystems::plug_init_modules(App& app) { app_plug_init(app); }
// The :: is vital where the arguments match as well: without it this member would call itself
// without end.
void CoreSubsystems::app_update_menu(App& app) { ::app_update_menu(app); }
void CoreSubsystems::draw_create_ui_font(App&) {}
void CoreSubsystems::draw_view_update_rotation(App& app) { app_view_update_rotation(app); }
// Creates the windows without placing them; place_companion_windows does that later, once the main
// window's frame is known.
void CoreSubsystems::create_companion_windows(App& app) { app_companions_create(app); }

// ---- window messages ----

void CoreSubsystems::place_companion_windows(App& app) { app_companions_place(app); }
void CoreSubsystems::dlg_progress_place(App& app)
{
    // The progress state must be connected before it is placed, so the connection is made at each
    // call.
    app_progress_connect(app);
    ::dlg_progress_place(app.run.progress);
}
void CoreSubsystems::draw_view_set_screen_origin(App& app, int32_t x, int32_t y) { app_view_set_screen_origin(app, x, y); }
void CoreSubsystems::draw_view_zoom_to_fit(App& app) { app_view_zoom_to_fit(app); }
// The rectangle is ignored, and the view is painted as a whole.
void CoreSubsystems::draw_paint_view(App& app, const Rect&) { app_view_paint(app); }

// The title is built from inputs gathered at this call, so a changed path must be stored before
// it. change_tool_table keeps to that order.
void CoreSubsystems::app_update_title(App& app) { ::app_update_title(app.platform, app_title_inputs(app)); }

void CoreSubsystems::cfg_watch_definition_files(App& app) { app_watch_definition_files(app); }
void CoreSubsystems::app_stop_view_animation(App& app) { ::app_stop_view_animation(app); }
int CoreSubsystems::cfg_read_colour_file(App& app, const std::string& path)
{
    AppDefinitionHost host(app);
    // The file's colours go into the edit copy; dlg_colours_rebuild_pens applies them.
    ::dlg_colours_save_copy(app);
    // The hook in cfg_read_settings reads straight into the settings' colours instead. Here the
    // colours in use stay until dlg_colours_rebuild_pens runs, and the reader's result goes back
    // to the caller unchanged.
    return ::cfg_read_colour_file(app.dialogs.colour_edit, path, host);
}

void CoreSubsystems::dlg_colours_rebuild_pens(App& app) { ::dlg_colours_rebuild_pens(app); }
void CoreSubsystems::snd_play_workset(App& app) { app_snd_play(app, kSndWorkset, SoundMode::Once); }
bool CoreSubsystems::plug_load_accepts(App& app, std::string_view name)
{
    // Slot 0 is a valid answer, so the test is for not negative rather than for not zero.
    return app_plug_load_slot_for_name(app, name) >= 0;
}
bool CoreSubsystems::plug_slot_loaded(App& app, PluginFamily family, int32_t slot)
{
    return app_plug_slot_loaded(app, family, slot);
}
// The arrow, or while a view animation runs the cursor of a turn.
void CoreSubsystems::view_restore_cursor(App& app)
{
    app.platform.set_cursor(app.timers.view_animating ? app_mode_cursor(kCursorTurn) : CursorShape::Arrow);
}
void CoreSubsystems::view_show_mode_cursor(App& app) { app.platform.set_cursor(app_mode_cursor(app.state.cursor_mode)); }
void CoreSubsystems::draw_status_position(App& app) { app_panel_draw_position(app); }
void CoreSubsystems::sim_set_watch_mode(App& app, int32_t mode) { app.run.kernel.watch_by_height = mode; }

// Sorts the main window's keyboard and mouse messages to their handlers. Other kinds are dropped
// without a result, and so a new kind of input needs a case here.
void CoreSubsystems::on_input(App& app, const Msg& msg)
{
    switch (msg.kind) {
    case MsgKind::KeyDown: app_key_down(app, msg); return;
    case MsgKind::KeyUp: app_key_up(app, msg); return;
    case MsgKind::LButtonDown: app_left_button_down(app, msg); return;
    case MsgKind::MouseMove: app_mouse_move(app, msg); return;
    case MsgKind::LButtonUp: app_left_button_up(app, msg); return;
    case MsgKind::RButtonDown: app_right_button_down(app, msg); return;
    case MsgKind::RButtonUp: app_right_button_up(app, msg); return;
    case MsgKind::MouseWheel: app_mouse_wheel(app, msg); return;
    default: return;
    }
}
void CoreSubsystems::run_pause_tick(App& app) { app_run_pause_tick(app); }
void CoreSubsystems::cfg_run_command_line_steps(App& app) { app_run_command_line_steps(app); }

// ---- the window is destroyed ----

void CoreSubsystems::cfg_save_settings(App& app)
{
    const WindowPlacement w = app.platform.window_placement();
    ExitPlacement placement;
    // Without a rectangle there is no placement to keep.
    placement.minimised = w.show == 2 || !w.use_rect ? 1 : 0;
    // The platform gives a position and a size, the settings file wants edges: x 100 with width
    // 800 is saved as 100 and 900.
    placement.normal = {w.x, w.y, w.x + w.width, w.y + w.height};
    placement.show_command = w.show;
    // The work box is the held work's; before any work it is still the initial box.
    const bool held = app.work.shape != 0;
    // The minimum and maximum corners must come from the same source, hence the one test made
    // beforehand for both.
    if (::cfg_save_settings(app.settings, placement, held ? app.work.blockMin : app.settings.dmf.block_min,
                            held ? app.work.blockMax : app.settings.dmf.block_max))
        return;
    // The old file is whole, but what this session changed is lost: say so, in a box, or in the
    // log when nobody is there to read one.
    const std::string& path = app.settings.paths.settingsPath;
    // Without a path no file was expected, so there is nothing to report.
    if (path.empty()) return;
    const char* japanese = "設定ファイルを書き込めませんでした。";
    const char* english = "The settings file could not be written.";
    if (app_unattended(app))
        app.messages.log_entry(path + " - " + ui_text(japanese, english));
    else
        app.messages.message_box(ui_text(japanese, english), path);
}

void CoreSubsystems::draw_free_tool_outlines(App& app) { draw_free_tool_tables(app.tool_view.outline); }
void CoreSubsystems::print_release(App& app)
{
    // The flag makes a second call harmless and keeps the printer from being touched when none was
    // made ready.
    if (!app.state.printer_ready) return;
    app.platform.printer().release();
    app.state.printer_ready = 0;
}
void CoreSubsystems::ext_close_editor(App& app) { app.links->ext_close_editor(); }
void CoreSubsystems::plug_free_modules(App& app) { app_plug_free(app); }

// ---- commands ----

// Each group's commands go to the handlers their rows name (core/commands.def).
int64_t CoreSubsystems::cmd_option(App& app, uint32_t id, int64_t param) { return app_dispatch_command(app, id, param); }
int64_t CoreSubsystems::cmd_nc_program(App& app, uint32_t id, int64_t param) { return app_dispatch_command(app, id, param); }
int64_t CoreSubsystems::cmd_load_work(App& app, uint32_t id, int64_t param) { return app_dispatch_command(app, id, param); }
int64_t CoreSubsystems::cmd_edit_work(App& app, uint32_t id, int64_t param) { return app_dispatch_command(app, id, param); }
int64_t CoreSubsystems::cmd_print(App& app, uint32_t id, int64_t param) { return app_dispatch_command(app, id, param); }
int64_t CoreSubsystems::cmd_save_work(App& app, uint32_t id, int64_t param) { return app_dispatch_command(app, id, param); }
int64_t CoreSubsystems::cmd_define_work(App& app, uint32_t id, int64_t param) { return app_dispatch_command(app, id, param); }
// As in the groups above, the id alone selects the handler; the group plays no part in it. The
// handler's result is returned as it is.
int64_t CoreSubsystems::cmd_files_dialogs(App& app, uint32_t id, int64_t param)
{
    return app_dispatch_command(app, id, param);
}

// The three kinds of run differ in the function they start. Each returns its outcome unchanged, so
// judging it is left to the caller.
RunOutcome CoreSubsystems::run_normal(App& app, uint32_t id) { return app_run_normal(app, id); }

RunOutcome CoreSubsystems::run_high_speed(App& app, uint32_t id) { return app_run_fast(app, id); }

RunOutcome CoreSubsystems::run_plugin(App& app, int32_t slot) { return app_run_plugin(app, slot); }
void CoreSubsystems::run_stop_paused(App& app) { app_run_stop_paused(app); }
int32_t CoreSubsystems::run_resume_paused(App& app) { return app_run_resume_paused(app); }

// What the rooms below ask of the shell and of the rooms above them: the functions themselves.
void CoreSubsystems::app_request_exit(App& app) { ::app_request_exit(app); }
// These forwarders let code reach the shell through the subsystems object instead of including its
// headers. They add no checks, so the conditions of the free functions apply to the callers too.
void CoreSubsystems::app_menu_enable_after_load(App& app) { ::app_menu_enable_after_load(app); }
void CoreSubsystems::app_menu_disable_run(App& app) { ::app_menu_disable_run(app); }
void CoreSubsystems::app_menu_enable_run(App& app) { ::app_menu_enable_run(app); }
// May be called at any time: the function itself returns when there is no visible tool window or
// the program runs in batch mode.
void CoreSubsystems::app_tool_window_repaint(App& app) { ::app_tool_window_repaint(app); }
void CoreSubsystems::app_redraw_tool(App& app) { ::app_redraw_tool(app); }
void CoreSubsystems::app_companions_hide_for_box(App& app, bool hidden) { ::app_companions_hide_for_box(app, hidden); }
void CoreSubsystems::app_tool_table_read_again(App& app) { ::app_tool_table_read_again(app); }
void CoreSubsystems::app_controller_read_again(App& app) { ::app_controller_read_again(app); }
void CoreSubsystems::app_machine_read_again(App& app) { ::app_machine_read_again(app); }
int64_t CoreSubsystems::app_command_unavailable(App& app, uint32_t id, std::string_view what)
{
    return ::app_command_unavailable(app, id, what);
}
int CoreSubsystems::app_resume_paused_run(App& app) { return ::app_resume_paused_run(app); }
void CoreSubsystems::app_escape_paused_run(App& app, bool key) { ::app_escape_paused_run(app, key); }
void CoreSubsystems::app_plug_sync_machine_name(App& app, std::string_view machineName)
{
    ::app_plug_sync_machine_name(app, machineName);
}
int32_t CoreSubsystems::app_plug_load_slot_for_name(const App& app, std::string_view name)
{
    // A negative result means that no slot takes the name, which is what plug_load_accepts tests
    // for.
    return ::app_plug_load_slot_for_name(app, name);
}
int CoreSubsystems::app_load_plugin_work(App& app, int32_t slot, const std::string& path)
{
    return ::app_load_plugin_work(app, slot, path);
}
int CoreSubsystems::app_load_plugin_model(App& app, int32_t slot, const std::string& path, const char* caption,
                                          float* target)
{
    // The caption and the target pointer are handed on untested, so what the loader expects of
    // them is up to the caller.
    return ::app_load_plugin_model(app, slot, path, caption, target);
}
int32_t CoreSubsystems::app_plug_save_kind_of_filter(const App& app, int32_t filter)
{
    return ::app_plug_save_kind_of_filter(app, filter);
}
std::string CoreSubsystems::app_plug_save_extension(const App& app, int32_t slot)
{
    return ::app_plug_save_extension(app, slot);
}
int CoreSubsystems::app_save_through_plugin(App& app, int32_t slot, const std::string& path)
{
    return ::app_save_through_plugin(app, slot, path);
}
