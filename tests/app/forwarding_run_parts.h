// Forwarding classes over the parts of a run: each passes every call on to the part it was
// built over, so that a test derives from one, overrides the call it watches or replaces, and
// leaves the rest to the program's own composition (App::run_parts).
#pragma once
#include <string>
#include <string_view>
#include <utility>

#include "app/run/run_parts.h"

// Calls travel one way, from the run through this object to next. When the wrapped host calls one
// of its own methods, the call does not come back here, so an override sees only what is asked of
// the wrapper. A virtual added to RunHost needs a forwarding line here too, or it would not reach
// next.
struct ForwardingRunHost : RunHost {
    // Only a reference is kept: the wrapped host is not copied or owned and must outlive this
    // object.
    explicit ForwardingRunHost(RunHost& n) : next(n) {}
    // The override keyword guards the signatures: if one changes in RunHost, the line here stops
    // compiling instead of quietly becoming a separate method.
    bool key_down(uint32_t key) override { return next.key_down(key); }
    bool end_requested() override { return next.end_requested(); }
    bool main_window_foreground() override { return next.main_window_foreground(); }
    void main_window_activate() override { next.main_window_activate(); }
    // Results are handed back untouched. A test that only watches should call this version from
    // its override and return what it gets.
    int pump_messages() override { return next.pump_messages(); }
    int timer_set(uint32_t id, uint32_t ms) override { return next.timer_set(id, ms); }
    int timer_kill(uint32_t id) override { return next.timer_kill(id); }
    void post_command(uint32_t id) override { next.post_command(id); }
    uint32_t clock_ms() override { return next.clock_ms(); }
    void show_wait_cursor() override { next.show_wait_cursor(); }
    void app_stop_view_animation() override { next.app_stop_view_animation(); }
    // The two texts are views, so a test that records them should copy them into strings rather
    // than keep the views.
    int dlg_progress_open_for_plugin(const std::string& ncPath, std::string_view japanese,
                                     std::string_view english) override {
        return next.dlg_progress_open_for_plugin(ncPath, japanese, english);
    }
    int32_t dlg_progress_count() override { return next.dlg_progress_count(); }
    int dlg_optimize_nc() override { return next.dlg_optimize_nc(); }
    void draw_begin() override { next.draw_begin(); }
    void show_intermediate_picture() override { next.show_intermediate_picture(); }
    void copy_view_to_window() override { next.copy_view_to_window(); }
    void app_set_exit_code(int code) override { next.app_set_exit_code(code); }
    // Open to derived tests, which can call the wrapped host directly from an override.
    RunHost& next;
};

// An override that does not call on replaces the service completely, including whatever the real
// one would have done, such as opening a file or starting workers.
struct ForwardingRunServices : RunServices {
    explicit ForwardingRunServices(RunServices& n) : next(n) {}
    // The three arrays go through as bare pointers. A test that stores them sees later changes to
    // the data, so it must copy the values if it wants those of this moment.
    void sim_set_grid_params(float* heights, uint8_t* paint, int32_t* lines, int32_t nx, int32_t ny, int32_t lastCol,
                             int32_t lastRow, double cellArea) override {
        next.sim_set_grid_params(heights, paint, lines, nx, ny, lastCol, lastRow, cellArea);
    }
    void thr_start_workers() override { next.thr_start_workers(); }
    void sim_open_required_file() override { next.sim_open_required_file(); }
    void nc_load_program() override { next.nc_load_program(); }
    int nc_open_main_file() override { return next.nc_open_main_file(); }
    int plug_read_tool() override { return next.plug_read_tool(); }
    void plug_nccom_tool_from_block() override { next.plug_nccom_tool_from_block(); }
    void ext_jump_to_line(int32_t editorKind, int32_t line, int32_t progressCount) override {
        next.ext_jump_to_line(editorKind, line, progressCount);
    }
    void out_open_outputs() override { next.out_open_outputs(); }
    void out_open_limit_report(int32_t tool) override { next.out_open_limit_report(tool); }
    void sync_clear_lockstep_block() override { next.sync_clear_lockstep_block(); }
    int32_t sync_barrier() override { return next.sync_barrier(); }
    // The point is passed by reference down to next; copy it to keep it after the call.
    int32_t sync_publish_block(int32_t lineCount, const NcVec& controlPoint) override {
        return next.sync_publish_block(lineCount, controlPoint);
    }
    int32_t sync_published_state() override { return next.sync_published_state(); }
    int32_t sync_control() override { return next.sync_control(); }
    void snd_stop_all() override { next.snd_stop_all(); }
    RunServices& next;
};

// The step hooks take the most arguments by reference or view, so a recorder has to copy moves,
// points and line texts during the call.
struct ForwardingStepHooks : RunStepHooks {
    explicit ForwardingStepHooks(RunStepHooks& n) : next(n) {}
    void draw_move_path(const NcMove& move, int32_t pens, int32_t pathIndex) override {
        next.draw_move_path(move, pens, pathIndex);
    }
    void select_null_pen() override { next.select_null_pen(); }
    void draw_update_region(int32_t toolDisplay) override { next.draw_update_region(toolDisplay); }
    void draw_move_tool(const NcVec& controlPoint) override { next.draw_move_tool(controlPoint); }
    void panel_control_point(int32_t step) override { next.panel_control_point(step); }
    void panel_nc_line(int32_t line, std::string_view text) override { next.panel_nc_line(line, text); }
    void tool_window_repaint() override { next.tool_window_repaint(); }
    void dlg_progress_update() override { next.dlg_progress_update(); }
    void snd_loop(int32_t sound) override { next.snd_loop(sound); }
    void snd_play_tool_change() override { next.snd_play_tool_change(); }
    // The end hooks have a method of this name with two arguments. The two are unrelated, and
    // watching both needs an override in each wrapper.
    void write_required_values(int32_t previousTool) override { next.write_required_values(previousTool); }
    void out_step(int32_t cut, int32_t step) override { next.out_step(cut, step); }
    void out_write_start_position() override { next.out_write_start_position(); }
    void out_write_block_words(int32_t tWord, int32_t mWord, int32_t sValue) override {
        next.out_write_block_words(tWord, mWord, sValue);
    }
    void out_cut_data_tool(int32_t tool) override { next.out_cut_data_tool(tool); }
    void limit_log_tool(int32_t tool) override { next.limit_log_tool(tool); }
    void limit_log_line(int32_t tool, int32_t cutClass, double value, double limit) override {
        next.limit_log_line(tool, cutClass, value, limit);
    }
    // k and n are both int32_t, so swapping them would compile without complaint; they are passed
    // in the declared order.
    void out_write_interference_step(int32_t k, int32_t n, const NcVec& controlPoint) override {
        next.out_write_interference_step(k, n, controlPoint);
    }
    void out_write_interference_line() override { next.out_write_interference_line(); }
    // The result comes from next, so a replacement that returns a fixed number also skips the real
    // checks.
    int32_t msg_evaluate_stop_checks() override { return next.msg_evaluate_stop_checks(); }
    int32_t interference_state() override { return next.interference_state(); }
    RunStepHooks& next;
};

// The order in which a run is closed down belongs to the caller; this class adds no order of its
// own, so a test can record the sequence as it happens.
struct ForwardingEndHooks : RunEndHooks {
    explicit ForwardingEndHooks(RunEndHooks& n) : next(n) {}
    void work_clamp_min_z() override { next.work_clamp_min_z(); }
    void sync_end_lockstep() override { next.sync_end_lockstep(); }
    void nc_reset_end_state() override { next.nc_reset_end_state(); }
    void close_nc_input() override { next.close_nc_input(); }
    void thr_stop_workers() override { next.thr_stop_workers(); }
    void nc_nurbs_free() override { next.nc_nurbs_free(); }
    void set_editor_line(bool batch) override { next.set_editor_line(batch); }
    void repaint_tool_window() override { next.repaint_tool_window(); }
    void restore_start_point() override { next.restore_start_point(); }
    void draw_end_tool(bool normalEnd) override { next.draw_end_tool(normalEnd); }
    void play_end_sound() override { next.play_end_sound(); }
    void play_system_hand() override { next.play_system_hand(); }
    void play_pokin() override { next.play_pokin(); }
    // The inputs come back by value, so an override can take the real ones, change a field and
    // return them without touching the state of next.
    AlarmInputs alarm_inputs() override { return next.alarm_inputs(); }
    void progress_close() override { next.progress_close(); }
    void draw_final_picture(bool engaged) override { next.draw_final_picture(engaged); }
    void write_required_values(int32_t stopped, int32_t stopCode) override {
        next.write_required_values(stopped, stopCode);
    }
    // The text is returned by next, so an override that makes up its own leaves the real close
    // undone.
    std::string close_required_values() override { return next.close_required_values(); }
    void out_close_outputs() override { next.out_close_outputs(); }
    // Two bools side by side can be swapped unnoticed; optNc comes first, cutData second.
    void open_optimised_outputs(bool optNc, bool cutData) override { next.open_optimised_outputs(optNc, cutData); }
    void close_limit_log() override { next.close_limit_log(); }
    void close_alarm_report() override { next.close_alarm_report(); }
    void close_interference_report() override { next.close_interference_report(); }
    void sync_publish_end() override { next.sync_publish_end(); }
    void restore_cursor() override { next.restore_cursor(); }
    RunEndHooks& next;
};

// restore_cursor exists here and in the end hooks, as two separate calls, so a test that counts
// cursor changes over a whole run has to watch both.
struct ForwardingPauseHooks : PauseHooks {
    explicit ForwardingPauseHooks(PauseHooks& n) : next(n) {}
    void show_held_line() override { next.show_held_line(); }
    void menu_disable_run() override { next.menu_disable_run(); }
    void repaint_all() override { next.repaint_all(); }
    void restore_cursor() override { next.restore_cursor(); }
    void play_air_cut_loop() override { next.play_air_cut_loop(); }
    void show_blink() override { next.show_blink(); }
    void clear_interference() override { next.clear_interference(); }
    void draw_go_pressed() override { next.draw_go_pressed(); }
    void menu_enable_run() override { next.menu_enable_run(); }
    // As in the other wrappers, a reference member means the target is fixed at construction and
    // the object cannot be assigned to later.
    PauseHooks& next;
};
