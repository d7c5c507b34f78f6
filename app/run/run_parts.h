// The composition of a run: the program's implementations of what the run drivers ask of it
// (the run host, the services, the step, end and pause hooks), held once by the App, and the
// context and driver that one run command builds around them. The window, batch mode, the
// benchmarks and the tests all build their runs from here; a test puts a forwarding class in
// front of one part (App::run_parts) to watch or replace one call.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "app/display/app_tool_view.h"
#include "core/alarms.h"
#include "sim/run_end.h"
#include "sim/run_host_platform.h"
#include "sim/run_pause.h"
#include "sim/run_setup.h"
#include "sim/run_step.h"

struct App;

// Keys, window, pump, timers and clock come from the platform; what a run shows goes to the
// view. Nothing is drawn in batch mode.
struct AppRunHost : PlatformRunHost {
    explicit AppRunHost(App& a);
    void app_stop_view_animation() override;
    int dlg_progress_open_for_plugin(const std::string& path, std::string_view japanese,
                                     std::string_view english) override;
    int32_t dlg_progress_count() override;
    // The dialog may change the output names: they are checked once it is answered.
    int dlg_optimize_nc() override;
    void draw_begin() override;
    void show_intermediate_picture() override;
    void copy_view_to_window() override;
    void app_set_exit_code(int code) override;
    App& app;
};

// The kernel and its workers, the required-values file, the NC input, the reader plug-in, the
// editor, outputs, the load-limit log, synchronisation and sounds.
struct AppRunServices : RunServices {
    explicit AppRunServices(App& a) : app(a) {}
    void sim_set_grid_params(float*, uint8_t*, int32_t*, int32_t, int32_t, int32_t, int32_t, double) override;
    void thr_start_workers() override;
    void sim_open_required_file() override;
    void nc_load_program() override;
    int nc_open_main_file() override;
    // The selected reader opens the program and may supply its tool.
    int plug_read_tool() override;
    void plug_nccom_tool_from_block() override;
    void ext_jump_to_line(int32_t, int32_t line, int32_t progress) override;
    void out_open_outputs() override;
    void out_open_limit_report(int32_t tool) override;
    void sync_clear_lockstep_block() override;
    int32_t sync_barrier() override;
    int32_t sync_publish_block(int32_t line, const NcVec& point) override;
    int32_t sync_published_state() override;
    int32_t sync_control() override;
    void snd_stop_all() override;
    App& app;
};

// What the run draws and writes while it steps: the changed rectangle, the paths and the tool
// picture in the view, the panel's cells, required values, load-limit logs and interference
// reports, and the interference state that pauses a run. Nothing is drawn in batch mode (the
// App's display is then the null one).
struct AppStepHooks : RunStepHooks {
    explicit AppStepHooks(App& a) : app(a) {}
    void draw_move_path(const NcMove& move, int32_t pens, int32_t pathIndex) override;
    // The partial redraw fills its facets without outlines whatever pen the path left.
    void select_null_pen() override;
    void draw_update_region(int32_t toolDisplay) override;
    void draw_move_tool(const NcVec& controlPoint) override;
    void panel_control_point(int32_t) override;
    void panel_nc_line(int32_t line, std::string_view text) override;
    void tool_window_repaint() override;
    void dlg_progress_update() override;
    void snd_loop(int32_t sound) override;
    void snd_play_tool_change() override;
    void out_step(int32_t cut, int32_t step) override;
    void out_write_start_position() override;
    void out_write_block_words(int32_t tWord, int32_t mWord, int32_t sValue) override;
    void out_cut_data_tool(int32_t tool) override;
    void write_required_values(int32_t previousTool) override;
    void limit_log_tool(int32_t tool) override;
    void limit_log_line(int32_t tool, int32_t cutClass, double value, double) override;
    void out_write_interference_step(int32_t k, int32_t n, const NcVec& controlPoint) override;
    void out_write_interference_line() override;
    int32_t msg_evaluate_stop_checks() override;
    int32_t interference_state() override;
    App& app;
};

// The end of a run as the shell carries it out.
struct AppEndHooks : RunEndHooks {
    explicit AppEndHooks(App& a) : app(a) {}
    void work_clamp_min_z() override;
    void sync_end_lockstep() override;
    void nc_reset_end_state() override;
    void close_nc_input() override;
    void thr_stop_workers() override;
    void nc_nurbs_free() override;
    // No editor is connected (the link says so when asked); the panel shows the run's last line.
    void set_editor_line(bool batch) override;
    void repaint_tool_window() override;
    void restore_start_point() override;
    // The control-point cells, the tool at the end (moved there after a normal end, else drawn
    // where it stands) and the axis triad; then all of it on the screen, before any message of
    // the end.
    void draw_end_tool(bool normalEnd) override;
    void play_end_sound() override;
    void play_system_hand() override;
    void play_pokin() override;
    AlarmInputs alarm_inputs() override;
    void progress_close() override;
    void draw_final_picture(bool) override;
    void write_required_values(int32_t stopped, int32_t stopCode) override;
    std::string close_required_values() override;
    void out_close_outputs() override;
    void open_optimised_outputs(bool optNc, bool cutData) override;
    void close_limit_log() override;
    void close_alarm_report() override;
    void close_interference_report() override;
    void sync_publish_end() override;
    void restore_cursor() override;
    App& app;
};

// What a pause shows: the held line in the panel, the work projected and drawn again at once,
// the blinking GO and ESC cells with the title, and the menu greyed where the command gate refuses
// what a paused run does not allow (the gate is set once the run has returned, and the menu
// follows it then as well).
struct AppPauseHooks : PauseHooks {
    explicit AppPauseHooks(App& a) : app(a) {}
    void show_held_line() override;
    void menu_disable_run() override;
    void repaint_all() override;
    void restore_cursor() override;
    void play_air_cut_loop() override;
    void show_blink() override;
    void clear_interference() override;
    void draw_go_pressed() override;
    // The resumed run's menu and title.
    void menu_enable_run() override;
    App& app;
};

// The parts every run of an App is built from: the program's own, and the ones in use, which a
// test may point at a forwarding class in front of the program's own.
struct AppRunParts {
    explicit AppRunParts(App& a);
    AppRunParts(const AppRunParts&) = delete;
    AppRunParts& operator=(const AppRunParts&) = delete;

    AppRunHost own_host;
    AppRunServices own_services;
    AppStepHooks own_step_hooks;
    AppEndHooks own_end_hooks;
    AppPauseHooks own_pause_hooks;

    RunHost* host = &own_host;
    RunServices* services = &own_services;
    RunStepHooks* step_hooks = &own_step_hooks;
    RunEndHooks* end_hooks = &own_end_hooks;
    PauseHooks* pause_hooks = &own_pause_hooks;
};

// Everything one run command works with, built afresh per command around the App's blocks (the
// display the App draws through may change between commands) and the parts in use.
struct RunParts {
    explicit RunParts(App& a);
    RunParts(const RunParts&) = delete;
    RunParts& operator=(const RunParts&) = delete;

    App& app;
    AppDefinitionHost definitions;
    HostNotifier notifier;
    RunHost& host;
    RunServices& services;
    RunStepHooks& step_hooks;
    RunEndHooks& end_hooks;
    PauseHooks& pause_hooks;
    RunContext ctx;
    RunDriver driver;
};
