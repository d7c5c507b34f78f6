// What the application shell asks of the other subsystems: the start-up and teardown steps, the
// services of the main window's messages and the command handlers. The shell calls only these;
// the production implementation (app/shell/core_subsystems.h) and the tests' recording stub implement
// them, so that each subsystem plugs in behind its own entries as it lands. The rooms of app/ ask
// through the last group what the shell or a room above them carries out.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/window.h"
#include "sim/run_end.h"

struct App;

// What a run entry reports when it returns: the run ended (or never started), or it paused with
// its block held; only `resume_command` continues a paused run.
struct RunOutcome {
    int32_t paused = 0;
    uint32_t resume_command = 0;  // the run's own command (kCmdRunResumeBase + kind, kCmdHighSpeedResumeBase + kind at high speed)
    int32_t ended = 0;            // the run came to its end, with `end` as its result
    RunEndResult end{};
};

// What a work-reader module's load returns besides kWorkFileOk and the work model's failures:
// the module declined (nothing said) or the load was refused (reported where it was refused).
constexpr int kPlugLoadDeclined = -100;
constexpr int kPlugLoadRefused = -101;

// The plug-in families whose menu bands the dispatch tests for a loaded module.
enum class PluginFamily : int32_t { WorkModifier = 0, Simulation = 1 };

struct AppSubsystems {
    virtual ~AppSubsystems() = default;

    // ---- start-up, in the order app_winmain calls them ----
    virtual void sys_os_description(App& app) = 0;     // version code and build into AppState
    virtual void plug_load_modules(App& app) = 0;
    // The command line of the launcher, before the settings are read: batch mode, placement,
    // paths, batch steps and startup_work_pending.
    virtual void cfg_parse_command_line(App& app) = 0;
    virtual void cfg_read_settings(App& app) = 0;
    virtual void ttl_read_tool_table(App& app) = 0;
    virtual void ctl_read_controller_file(App& app) = 0;
    virtual void mtl_read_machine_file(App& app) = 0;
    virtual void snd_load_sounds(App& app) = 0;
    virtual void draw_create_gdi_objects(App& app) = 0;
    // The typed worker arrays: one WorkerSlot per cutting worker, one RowSlice per offset
    // worker; called only with a count above 0, and freed only when they were allocated.
    virtual void alloc_worker_slots(App& app, int32_t count) = 0;
    virtual void alloc_row_slices(App& app, int32_t count) = 0;

    // ---- teardown, in the order the shell calls them ----
    virtual void free_worker_slots(App& app) = 0;
    virtual void free_row_slices(App& app) = 0;
    virtual void ctl_free_macro_vars(App& app) = 0;
    virtual void draw_delete_gdi_objects(App& app) = 0;
    virtual void ttl_free_tool_arrays(App& app) = 0;
    virtual void work_free_grids(App& app) = 0;  // the grids and their mappings, then the basic model
    virtual void snd_free_sounds(App& app) = 0;
    virtual void ctl_free_program_buffers(App& app) = 0;
    virtual void plug_unload_modules(App& app) = 0;

    // ---- window creation ----
    virtual void app_translate_menu(App& app) = 0;  // English menu texts from the message file
    virtual void plug_init_modules(App& app) = 0;   // inserts the plug-in menu items
    virtual void app_update_menu(App& app) = 0;
    virtual void draw_create_ui_font(App& app) = 0;
    virtual void draw_view_update_rotation(App& app) = 0;
    virtual void create_companion_windows(App& app) = 0;

    // ---- window messages ----
    virtual void place_companion_windows(App& app) = 0;
    virtual void dlg_progress_place(App& app) = 0;
    // The view's screen origin: the integer centre of the view rectangle (the doubles add 0.5).
    virtual void draw_view_set_screen_origin(App& app, int32_t x, int32_t y) = 0;
    virtual void draw_view_zoom_to_fit(App& app) = 0;
    // Paints `rect` of the window from the back buffer (a full redraw first when one is due).
    virtual void draw_paint_view(App& app, const Rect& rect) = 0;
    virtual void app_update_title(App& app) = 0;
    virtual void cfg_watch_definition_files(App& app) = 0;
    virtual void app_stop_view_animation(App& app) = 0;
    // Reads a colour file into the colour table; 0 when it does not open, else non-zero.
    virtual int cfg_read_colour_file(App& app, const std::string& path) = 0;
    virtual void dlg_colours_rebuild_pens(App& app) = 0;
    // The confirmation sound of a changed work or setting, asynchronous (callers test SOUND).
    virtual void snd_play_workset(App& app) = 0;
    // True when one of the LOAD plug-ins lists the name's extension.
    virtual bool plug_load_accepts(App& app, std::string_view name) = 0;
    virtual bool plug_slot_loaded(App& app, PluginFamily family, int32_t slot) = 0;
    virtual void view_restore_cursor(App& app) = 0;
    virtual void view_show_mode_cursor(App& app) = 0;
    virtual void draw_status_position(App& app) = 0;  // the measured-point cells
    // The watched cell's mode: 1 pause at its first cut, 0 at every cut.
    virtual void sim_set_watch_mode(App& app, int32_t mode) = 0;
    // Keys, mouse buttons, mouse moves and the wheel.
    virtual void on_input(App& app, const Msg& msg) = 0;
    // One tick of timer 5 while a run is paused: the blink, the wait-file and peer tests and the
    // resume of the paused run (the shell has checked that no wheel zoom settles and no drag runs).
    virtual void run_pause_tick(App& app) = 0;
    // The deferred start-up work of timer 7: the command-line batch steps, which send commands
    // and end a batch with app_request_exit.
    virtual void cfg_run_command_line_steps(App& app) = 0;

    // ---- the window is destroyed ----
    virtual void cfg_save_settings(App& app) = 0;
    virtual void draw_free_tool_outlines(App& app) = 0;
    virtual void print_release(App& app) = 0;       // the printer the print command set up
    virtual void ext_close_editor(App& app) = 0;    // CLOSE END: closes the file in a connected editor
    virtual void plug_free_modules(App& app) = 0;

    // ---- command handlers, by the group that specifies them; each returns the command's result ----
    virtual int64_t cmd_option(App& app, uint32_t id, int64_t param) = 0;       // switches and modes
    virtual int64_t cmd_nc_program(App& app, uint32_t id, int64_t param) = 0;   // selection, report
    virtual int64_t cmd_load_work(App& app, uint32_t id, int64_t param) = 0;    // load, merge, basic model
    virtual int64_t cmd_edit_work(App& app, uint32_t id, int64_t param) = 0;    // editing and plug-in items
    virtual int64_t cmd_print(App& app, uint32_t id, int64_t param) = 0;        // print, picture
    virtual int64_t cmd_save_work(App& app, uint32_t id, int64_t param) = 0;
    virtual int64_t cmd_define_work(App& app, uint32_t id, int64_t param) = 0;
    virtual int64_t cmd_files_dialogs(App& app, uint32_t id, int64_t param) = 0;  // definitions, dialogs, help
    // Runs: each enters its driver and returns when the run ends or pauses.
    virtual RunOutcome run_normal(App& app, uint32_t id) = 0;
    virtual RunOutcome run_high_speed(App& app, uint32_t id) = 0;
    virtual RunOutcome run_plugin(App& app, int32_t slot) = 0;
    // Ends the paused run (ESC of a paused run).
    virtual void run_stop_paused(App& app) = 0;
    // Resumes the paused run (GO): its own command is posted. Returns 1 when it resumed.
    virtual int32_t run_resume_paused(App& app) = 0;

    // ---- what a room asks of the shell or of another room above it ----
    // The window closes as the exit command closes it (a running run closes at its end).
    virtual void app_request_exit(App& app) = 0;
    // The menu enables after a load or a selection, and at a run's start and end.
    virtual void app_menu_enable_after_load(App& app) = 0;
    virtual void app_menu_disable_run(App& app) = 0;
    virtual void app_menu_enable_run(App& app) = 0;
    // The tool window painted again; with it the tool drawn again in the view.
    virtual void app_tool_window_repaint(App& app) = 0;
    virtual void app_redraw_tool(App& app) = 0;
    // The companion windows hidden while a box zoom is drawn, and shown again after it.
    virtual void app_companions_hide_for_box(App& app, bool hidden) = 0;
    // A definition file read again: the tool table, the controller, the machine.
    virtual void app_tool_table_read_again(App& app) = 0;
    virtual void app_controller_read_again(App& app) = 0;
    virtual void app_machine_read_again(App& app) = 0;
    // The message and the batch failure of a command this build does not carry out. Returns 0.
    virtual int64_t app_command_unavailable(App& app, uint32_t id, std::string_view what) = 0;
    // GO of a paused run (1 when it resumed) and ESC of it (`key`: from the keyboard).
    virtual int app_resume_paused_run(App& app) = 0;
    virtual void app_escape_paused_run(App& app, bool key) = 0;
    // The machine name the synchronisation module asks for, handed to it.
    virtual void app_plug_sync_machine_name(App& app, std::string_view machineName) = 0;
    // The work read, the models read and the work written by the work-reader and work-writer
    // modules (app/plugins/plugin_work.h says what each does and returns).
    virtual int32_t app_plug_load_slot_for_name(const App& app, std::string_view name) = 0;
    virtual int app_load_plugin_work(App& app, int32_t slot, const std::string& path) = 0;
    virtual int app_load_plugin_model(App& app, int32_t slot, const std::string& path, const char* caption,
                                      float* target) = 0;
    virtual int32_t app_plug_save_kind_of_filter(const App& app, int32_t filter) = 0;
    virtual std::string app_plug_save_extension(const App& app, int32_t slot) = 0;
    virtual int app_save_through_plugin(App& app, int32_t slot, const std::string& path) = 0;
};
