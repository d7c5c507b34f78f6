// The subsystems as far as they exist; see core_subsystems.h.
#include "app/core_subsystems.h"

#include <algorithm>

#include "app/app.h"
#include "resources/resources.h"

// ---- start-up ----

void CoreSubsystems::sys_os_description(App&) {}  // operating-system information (shell)
void CoreSubsystems::plug_load_modules(App&) {}   // plug-in host (links)

void CoreSubsystems::cfg_parse_command_line(App&)
{
    // COMMAND-LINE PARSER CALL SITE: the parser of core/command_line.* is being written. Once it
    // lands it is called here with app.start.args into app.command_line, and it sets
    // app.state.startup_work_pending, app.state.font_height, app.state.ideal_processor and the
    // NC, work-file and basic-model paths. Until then the launcher's VELMOR_BATCH is the only
    // option (app_batch_requested).
}

void CoreSubsystems::cfg_read_settings(App& app)
{
    SettingsEnvironment env;
    env.processorCount = app.state.processor_count;
    env.osVersionCode = app.state.os_version_code;
    env.currentDir = app.start.current_dir;
    ::cfg_read_settings(app.settings, app.command_line, env);
    work_configure(app.work, app.settings.dmf);
}

void CoreSubsystems::ttl_read_tool_table(App&) {}  // tool table (core, being written)

void CoreSubsystems::ctl_read_controller_file(App& app)
{
    ::ctl_read_controller_file(app.settings.table.controller_path, app.controller, app.offsets, app.def_files,
                               &app.nc, app.start.current_dir);
}

void CoreSubsystems::mtl_read_machine_file(App&) {}    // machine definition (core, being written)
void CoreSubsystems::snd_load_sounds(App&) {}          // sounds (links)
void CoreSubsystems::draw_create_gdi_objects(App&) {}  // drawing resources (view)
void CoreSubsystems::alloc_worker_slots(App&, int32_t) {}  // cutting worker pool (sim)
void CoreSubsystems::alloc_row_slices(App&, int32_t) {}    // offset workers (work)

// ---- teardown ----

void CoreSubsystems::free_worker_slots(App&) {}
void CoreSubsystems::free_row_slices(App&) {}
void CoreSubsystems::ctl_free_macro_vars(App& app) { ::ctl_free_macro_vars(app.controller); }
void CoreSubsystems::draw_delete_gdi_objects(App&) {}
void CoreSubsystems::ttl_free_tool_arrays(App&) {}

void CoreSubsystems::work_free_grids(App& app)
{
    ::work_free_grids(app.work);
    ::work_free_basic_model(app.work);
}

void CoreSubsystems::snd_free_sounds(App&) {}
void CoreSubsystems::ctl_free_program_buffers(App& app) { app.nc.ctl_free_program_buffers(); }
void CoreSubsystems::plug_unload_modules(App&) {}

// ---- window creation ----

void CoreSubsystems::app_translate_menu(App&) {}  // message file (shell menus)
void CoreSubsystems::plug_init_modules(App&) {}
void CoreSubsystems::app_update_menu(App&) {}     // menu states (shell menus)
void CoreSubsystems::draw_create_ui_font(App&) {}
void CoreSubsystems::draw_view_update_rotation(App&) {}
void CoreSubsystems::create_companion_windows(App&) {}  // companion windows (shell dialogs)

// ---- window messages ----

void CoreSubsystems::place_companion_windows(App&) {}
void CoreSubsystems::dlg_progress_place(App&) {}
void CoreSubsystems::draw_view_set_screen_origin(App&, int32_t, int32_t) {}
void CoreSubsystems::draw_view_zoom_to_fit(App&) {}

void CoreSubsystems::draw_paint_view(App& app, const Rect& rect)
{
    // The window shows the back buffer; the drawing of the work into it comes with the view.
    SurfaceView from = app.state.back_buffer.view();
    SurfaceView to = app.platform.window_surface();
    Rect r = rect_intersect(rect, Rect{0, 0, std::min(from.width, to.width), std::min(from.height, to.height)});
    for (int32_t y = r.top; y < r.bottom; ++y)
        std::copy_n(from.pixels + static_cast<size_t>(y) * static_cast<size_t>(from.stride) + static_cast<size_t>(r.left),
                    r.width(),
                    to.pixels + static_cast<size_t>(y) * static_cast<size_t>(to.stride) + static_cast<size_t>(r.left));
}

void CoreSubsystems::app_update_title(App& app)
{
    // The program's name until the title composer (shell) shows the files and modes.
    if (app.platform.window_title().empty()) app.platform.window_set_title(kResClassName);
}

void CoreSubsystems::cfg_watch_definition_files(App&) {}  // reload watch (core, being written)
void CoreSubsystems::app_stop_view_animation(App&) {}
int CoreSubsystems::cfg_read_colour_file(App&, const std::string&) { return 0; }  // colour file (core)
void CoreSubsystems::dlg_colours_rebuild_pens(App&) {}
void CoreSubsystems::snd_play_workset(App&) {}
bool CoreSubsystems::plug_load_accepts(App&, std::string_view) { return false; }
bool CoreSubsystems::plug_slot_loaded(App&, PluginFamily, int32_t) { return false; }
void CoreSubsystems::view_restore_cursor(App& app) { app.platform.set_cursor(CursorShape::Arrow); }
void CoreSubsystems::view_show_mode_cursor(App&) {}
void CoreSubsystems::draw_status_position(App&) {}
void CoreSubsystems::sim_set_watch_mode(App&, int32_t) {}
void CoreSubsystems::on_input(App&, const Msg&) {}  // mouse and keyboard (shell, view)
void CoreSubsystems::on_timer(App&, uint32_t) {}     // timers 1 to 6 (shell)
void CoreSubsystems::cfg_run_command_line_steps(App&) {}  // batch steps (core, being written)

// ---- the window is destroyed ----

void CoreSubsystems::cfg_save_settings(App&) {}  // settings write-back (core, being written)
void CoreSubsystems::draw_free_tool_outlines(App&) {}
void CoreSubsystems::print_release(App&) {}
void CoreSubsystems::ext_close_editor(App&) {}
void CoreSubsystems::plug_free_modules(App&) {}

// ---- command handlers (the shell's command Parts, the work model, the runs) ----

int64_t CoreSubsystems::cmd_option(App&, uint32_t, int64_t) { return 0; }
int64_t CoreSubsystems::cmd_nc_program(App&, uint32_t, int64_t) { return 0; }
int64_t CoreSubsystems::cmd_load_work(App&, uint32_t, int64_t) { return 0; }
int64_t CoreSubsystems::cmd_edit_work(App&, uint32_t, int64_t) { return 0; }
int64_t CoreSubsystems::cmd_print(App&, uint32_t, int64_t) { return 0; }
int64_t CoreSubsystems::cmd_save_work(App&, uint32_t, int64_t) { return 0; }
int64_t CoreSubsystems::cmd_define_work(App&, uint32_t, int64_t) { return 0; }
int64_t CoreSubsystems::cmd_files_dialogs(App&, uint32_t, int64_t) { return 0; }
RunOutcome CoreSubsystems::run_normal(App&, uint32_t) { return {}; }
RunOutcome CoreSubsystems::run_high_speed(App&, uint32_t) { return {}; }
RunOutcome CoreSubsystems::run_plugin(App&, int32_t) { return {}; }
void CoreSubsystems::run_stop_paused(App&) {}
