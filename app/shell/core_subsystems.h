// The subsystems as far as they exist: the system information, the command line, the settings
// file and its write-back, the tool table, controller and machine definitions, the colour file,
// the work grid, loading, defining and saving the work from the window and the command line,
// the choice of the NC program, the run keys, the normal runs, the drawing of the work in the main window (outside batch mode), the
// menus (texts from the message file, marks and enabled states), the stop modes, printing and
// the picture, the tool picture and the axis overlays, the companion windows (ToolWindow,
// CommandMenu) and the version box (VersionEnvironment), the settings dialogs of StartUpState,
// EditingToolSizes, ZoomRate, FitWhenResized and OptionalBlockSkip and the command-line steps
// are carried out for real; every command reaches the handler its row of core/commands.def names.
// A command without a row says that it is not available and fails a batch step; the hooks of the subsystems that do not exist yet (the
// outputs and links) do nothing until they take them over.
#pragma once
#include "app/shell/subsystems.h"

struct CoreSubsystems : AppSubsystems {
    void sys_os_description(App& app) override;
    void plug_load_modules(App& app) override;
    void cfg_parse_command_line(App& app) override;
    void cfg_read_settings(App& app) override;
    void ttl_read_tool_table(App& app) override;
    void ctl_read_controller_file(App& app) override;
    void mtl_read_machine_file(App& app) override;
    void snd_load_sounds(App& app) override;
    void draw_create_gdi_objects(App& app) override;
    void alloc_worker_slots(App& app, int32_t count) override;
    void alloc_row_slices(App& app, int32_t count) override;

    void free_worker_slots(App& app) override;
    void free_row_slices(App& app) override;
    void ctl_free_macro_vars(App& app) override;
    void draw_delete_gdi_objects(App& app) override;
    void ttl_free_tool_arrays(App& app) override;
    void work_free_grids(App& app) override;
    void snd_free_sounds(App& app) override;
    void ctl_free_program_buffers(App& app) override;
    void plug_unload_modules(App& app) override;

    void app_translate_menu(App& app) override;
    void plug_init_modules(App& app) override;
    void app_update_menu(App& app) override;
    void draw_create_ui_font(App& app) override;
    void draw_view_update_rotation(App& app) override;
    void create_companion_windows(App& app) override;

    void place_companion_windows(App& app) override;
    void dlg_progress_place(App& app) override;
    void draw_view_set_screen_origin(App& app, int32_t x, int32_t y) override;
    void draw_view_zoom_to_fit(App& app) override;
    void draw_paint_view(App& app, const Rect& rect) override;
    void app_update_title(App& app) override;
    void cfg_watch_definition_files(App& app) override;
    void app_stop_view_animation(App& app) override;
    int cfg_read_colour_file(App& app, const std::string& path) override;
    void dlg_colours_rebuild_pens(App& app) override;
    void snd_play_workset(App& app) override;
    bool plug_load_accepts(App& app, std::string_view name) override;
    bool plug_slot_loaded(App& app, PluginFamily family, int32_t slot) override;
    void view_restore_cursor(App& app) override;
    void view_show_mode_cursor(App& app) override;
    void draw_status_position(App& app) override;
    void sim_set_watch_mode(App& app, int32_t mode) override;
    void on_input(App& app, const Msg& msg) override;
    void run_pause_tick(App& app) override;
    void cfg_run_command_line_steps(App& app) override;

    void cfg_save_settings(App& app) override;
    void draw_free_tool_outlines(App& app) override;
    void print_release(App& app) override;
    void ext_close_editor(App& app) override;
    void plug_free_modules(App& app) override;

    int64_t cmd_option(App& app, uint32_t id, int64_t param) override;
    int64_t cmd_nc_program(App& app, uint32_t id, int64_t param) override;
    int64_t cmd_load_work(App& app, uint32_t id, int64_t param) override;
    int64_t cmd_edit_work(App& app, uint32_t id, int64_t param) override;
    int64_t cmd_print(App& app, uint32_t id, int64_t param) override;
    int64_t cmd_save_work(App& app, uint32_t id, int64_t param) override;
    int64_t cmd_define_work(App& app, uint32_t id, int64_t param) override;
    int64_t cmd_files_dialogs(App& app, uint32_t id, int64_t param) override;
    RunOutcome run_normal(App& app, uint32_t id) override;
    RunOutcome run_high_speed(App& app, uint32_t id) override;
    RunOutcome run_plugin(App& app, int32_t slot) override;
    void run_stop_paused(App& app) override;
    int32_t run_resume_paused(App& app) override;

    void app_request_exit(App& app) override;
    void app_menu_enable_after_load(App& app) override;
    void app_menu_disable_run(App& app) override;
    void app_menu_enable_run(App& app) override;
    void app_tool_window_repaint(App& app) override;
    void app_redraw_tool(App& app) override;
    void app_companions_hide_for_box(App& app, bool hidden) override;
    void app_tool_table_read_again(App& app) override;
    void app_controller_read_again(App& app) override;
    void app_machine_read_again(App& app) override;
    int64_t app_command_unavailable(App& app, uint32_t id, std::string_view what) override;
    int app_resume_paused_run(App& app) override;
    void app_escape_paused_run(App& app, bool key) override;
    void app_plug_sync_machine_name(App& app, std::string_view machineName) override;
    int32_t app_plug_load_slot_for_name(const App& app, std::string_view name) override;
    int app_load_plugin_work(App& app, int32_t slot, const std::string& path) override;
    int app_load_plugin_model(App& app, int32_t slot, const std::string& path, const char* caption,
                              float* target) override;
    int32_t app_plug_save_kind_of_filter(const App& app, int32_t filter) override;
    std::string app_plug_save_extension(const App& app, int32_t slot) override;
    int app_save_through_plugin(App& app, int32_t slot, const std::string& path) override;
};
