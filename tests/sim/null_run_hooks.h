// Do-nothing step and pause hooks for the sim library's own tests of the drivers, which look at
// one driver call without the program: each case overrides what it watches. Runs of the program
// are built from its own hooks (app/run_parts.h).
#pragma once
#include "sim/run_pause.h"
#include "sim/run_step.h"

struct NullStepHooks : RunStepHooks {
    void draw_move_path(const NcMove&, int32_t, int32_t) override {}
    void select_null_pen() override {}
    void draw_update_region(int32_t) override {}
    void draw_move_tool(const NcVec&) override {}
    void panel_control_point(int32_t) override {}
    void panel_nc_line(int32_t, std::string_view) override {}
    void tool_window_repaint() override {}
    void dlg_progress_update() override {}
    void snd_loop(int32_t) override {}
    void snd_play_tool_change() override {}
    void write_required_values(int32_t) override {}
    void out_step(int32_t, int32_t) override {}
    void out_write_start_position() override {}
    void out_write_block_words(int32_t, int32_t, int32_t) override {}
    void out_cut_data_tool(int32_t) override {}
    void limit_log_tool(int32_t) override {}
    void limit_log_line(int32_t, int32_t, double, double) override {}
    void out_write_interference_step(int32_t, int32_t, const NcVec&) override {}
    void out_write_interference_line() override {}
    int32_t msg_evaluate_stop_checks() override { return 0; }
    int32_t interference_state() override { return 0; }
};

struct NullPauseHooks : PauseHooks {
    void show_held_line() override {}
    void menu_disable_run() override {}
    void repaint_all() override {}
    void restore_cursor() override {}
    void play_air_cut_loop() override {}
    void show_blink() override {}
    void clear_interference() override {}
    void draw_go_pressed() override {}
    void menu_enable_run() override {}
};
