// Subsystems for tests of the shell: every entry is written into one log in call order, and the
// behaviours a test needs (the command line, the settings, the batch steps, a run that pauses)
// are scripted.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/plugins/plugin_links.h"
#include "app/plugins/plugin_work.h"
#include "app/shell/app.h"
#include "app/shell/command_steps.h"
#include "app/shell/companions.h"
#include "app/shell/menus.h"
#include "app/shell/reload_watch.h"
#include "platform/headless/headless.h"
#include "platform/paths.h"

// Stands in for the program's subsystems and, for tests, the shell around them. An entry that does
// subsystem work writes its name, at times with its arguments, to the log, and then runs a test's
// hook if one is set. Commands and runs are funnelled through command() and run(), which also keep
// a Call with the state they saw, while the app_ entries pass straight on to the program's own
// functions. StubShell joins the stub to a headless App and one shared log. Its run() puts the
// test body into the command-line steps and asks for exit after it.
struct StubSubsystems : AppSubsystems {
    std::vector<std::string> own_log;
    // Starts at the stub's own vector and is redirected by StubShell. A copied stub would still
    // write into the vector of the stub it was copied from, because the pointer is copied as it
    // is.
    std::vector<std::string>* log = &own_log;

    // A command handler reached: its group, identifier, parameter, the drop flag and the path
    // that the command takes its file from at the moment it runs.
    struct Call {
        // The first word of the matching log line: group "nc" with id 32771 is logged as "nc
        // 32771".
        std::string group;
        uint32_t id;
        // Stays 0 for a run, since run() receives no parameter.
        int64_t param;
        int32_t by_drop;
        int32_t drop_in_progress;
        // A copy made before on_command runs, so a hook that changes the settings does not alter
        // it. Empty for runs and for identifiers that path_for does not list.
        std::string path;
    };
    // Holds commands and runs alone, in call order. To see where one falls among the other
    // entries, use the log.
    std::vector<Call> calls;

    // Any hook may stay empty, since each is tested before the call. The stub logs its own entry
    // first, so whatever a hook causes to be logged comes after it.
    std::function<void(App&)> on_parse, on_settings, on_steps;
    std::function<RunOutcome(App&, uint32_t)> on_run;  // default: the run ends
    std::function<void(App&, uint32_t)> on_command;    // runs inside every command handler
    std::function<void(App&, const Msg&)> on_input_msg;
    std::function<void(App&)> on_pause_tick;          // inside every timer-5 tick of a paused run
    // Handed back for any path, so a test sets another value to play a colour file that gives a
    // different result.
    int colour_file_result = 1;
    // Left empty, no file name is accepted as a plugin's.
    std::set<std::string> load_plugin_exts;  // upper case, with the dot
    // Indexed by slot 0 to 2. The second array answers for every family other than WorkModifier.
    std::array<bool, 3> mod_loaded{true, true, true}, sim_loaded{true, true, true};

    void rec(const std::string& s) { log->push_back(s); }
    // Compares whole entries, so one with arguments must be given in full: "alloc_worker_slots 8"
    // is counted, "alloc_worker_slots" alone is not.
    int count(const std::string& s) const
    {
        int n = 0;
        for (const std::string& e : *log) n += e == s;
        return n;
    }

    // Reads the state at the moment of the call and returns a copy. For 32781 with
    // file_named_by_drop set the result is dropped_definition; with it clear, the tool table path
    // from the settings.
    static std::string path_for(App& app, uint32_t id)
    {
        switch (id) {
        case 32771: return app.nc.nc_path;
        // A dropped definition is named beside the one in use until it is read.
        case 32781: return app.state.file_named_by_drop ? app.state.dropped_definition : app.settings.table.tool_table_path;
        case 32782: return app.state.file_named_by_drop ? app.state.dropped_definition : app.settings.table.controller_path;
        case 32783: return app.state.file_named_by_drop ? app.state.dropped_definition : app.settings.table.machine_path;
        case 32784: return app.state.work_file_path;
        case 32851: return app.settings.dmf.basic_model_path;
        // Any other command gets an empty path, which a test can't tell from a listed field that
        // happens to be empty.
        default: return {};
        }
    }
    // Logs and stores the call before the hook runs, so a hook finds its own command at
    // calls.back(). The result is 0 whatever the hook does.
    int64_t command(App& app, const char* group, uint32_t id, int64_t param)
    {
        rec(std::string(group) + " " + std::to_string(id));
        calls.push_back({group, id, param, app.state.file_named_by_drop, app.state.drop_in_progress, path_for(app, id)});
        if (on_command) on_command(app, id);
        return 0;
    }
    // The counterpart of command() for runs: on_command is not called here, and the outcome of
    // on_run goes back to the shell unchanged. Without a hook it is a default RunOutcome.
    RunOutcome run(App& app, const char* group, uint32_t id)
    {
        rec(std::string(group) + " " + std::to_string(id));
        calls.push_back({group, id, 0, app.state.file_named_by_drop, app.state.drop_in_progress, {}});
        return on_run ? on_run(app, id) : RunOutcome{};
    }

    void sys_os_description(App&) override { rec("sys_os_description"); }
    void plug_load_modules(App&) override { rec("plug_load_modules"); }
    void cfg_parse_command_line(App& app) override
    {
        rec("cfg_parse_command_line");
        if (on_parse) on_parse(app);
    }
    void cfg_read_settings(App& app) override
    {
        rec("cfg_read_settings");
        if (on_settings) on_settings(app);
    }
    void ttl_read_tool_table(App&) override { rec("ttl_read_tool_table"); }
    void ctl_read_controller_file(App&) override { rec("ctl_read_controller_file"); }
    void mtl_read_machine_file(App&) override { rec("mtl_read_machine_file"); }
    void snd_load_sounds(App&) override { rec("snd_load_sounds"); }
    void draw_create_gdi_objects(App&) override { rec("draw_create_gdi_objects"); }
    // The count is part of the entry, so a test can check the size asked for as well as the order.
    void alloc_worker_slots(App&, int32_t n) override { rec("alloc_worker_slots " + std::to_string(n)); }
    void alloc_row_slices(App&, int32_t n) override { rec("alloc_row_slices " + std::to_string(n)); }

    void free_worker_slots(App&) override { rec("free_worker_slots"); }
    void free_row_slices(App&) override { rec("free_row_slices"); }
    void ctl_free_macro_vars(App&) override { rec("ctl_free_macro_vars"); }
    void draw_delete_gdi_objects(App&) override { rec("draw_delete_gdi_objects"); }
    void ttl_free_tool_arrays(App&) override { rec("ttl_free_tool_arrays"); }
    void work_free_grids(App&) override { rec("work_free_grids"); }
    void snd_free_sounds(App&) override { rec("snd_free_sounds"); }
    void ctl_free_program_buffers(App&) override { rec("ctl_free_program_buffers"); }
    void plug_unload_modules(App&) override { rec("plug_unload_modules"); }

    void app_translate_menu(App&) override { rec("app_translate_menu"); }
    void plug_init_modules(App&) override { rec("plug_init_modules"); }
    void app_update_menu(App&) override { rec("app_update_menu"); }
    void draw_create_ui_font(App&) override { rec("draw_create_ui_font"); }
    void draw_view_update_rotation(App&) override { rec("draw_view_update_rotation"); }
    void create_companion_windows(App&) override { rec("create_companion_windows"); }

    void place_companion_windows(App&) override { rec("place_companion_windows"); }
    void dlg_progress_place(App&) override { rec("dlg_progress_place"); }
    // The position is logged without a space after the comma: x 10 and y 20 give
    // "draw_view_set_screen_origin 10,20".
    void draw_view_set_screen_origin(App&, int32_t x, int32_t y) override
    {
        rec("draw_view_set_screen_origin " + std::to_string(x) + "," + std::to_string(y));
    }
    void draw_view_zoom_to_fit(App&) override { rec("draw_view_zoom_to_fit"); }
    void draw_paint_view(App&, const Rect&) override { rec("draw_paint_view"); }
    void app_update_title(App&) override { rec("app_update_title"); }
    void cfg_watch_definition_files(App&) override { rec("cfg_watch_definition_files"); }
    void app_stop_view_animation(App&) override { rec("app_stop_view_animation"); }
    int cfg_read_colour_file(App&, const std::string& path) override
    {
        rec("cfg_read_colour_file " + path);
        return colour_file_result;
    }
    void dlg_colours_rebuild_pens(App&) override { rec("dlg_colours_rebuild_pens"); }
    void snd_play_workset(App&) override { rec("snd_play_workset"); }
    // Answers from the scripted set and writes nothing to the log, so a test's expected order of
    // entries need not allow for these queries.
    bool plug_load_accepts(App&, std::string_view name) override
    {
        for (const std::string& e : load_plugin_exts)
            if (path_ext_is(name, e)) return true;
        return false;
    }
    // Also unlogged.
    bool plug_slot_loaded(App&, PluginFamily family, int32_t slot) override
    {
        // The range is tested before the cast to size_t, where a slot of -1 would become a huge
        // index. Slot 3 is already outside and counts as not loaded.
        if (slot < 0 || slot > 2) return false;
        return family == PluginFamily::WorkModifier ? mod_loaded[size_t(slot)] : sim_loaded[size_t(slot)];
    }
    void view_restore_cursor(App&) override { rec("view_restore_cursor"); }
    // Takes the mode from the state at this moment, so the entry shows whether the mode was
    // changed before or after the cursor was asked for.
    void view_show_mode_cursor(App& app) override { rec("view_show_mode_cursor " + std::to_string(app.state.cursor_mode)); }
    void draw_status_position(App&) override { rec("draw_status_position"); }
    void sim_set_watch_mode(App&, int32_t mode) override { rec("sim_set_watch_mode " + std::to_string(mode)); }
    // Only the kind of the message reaches the log. A test that needs its position or key reads
    // them in on_input_msg.
    void on_input(App& app, const Msg& msg) override
    {
        rec(std::string("on_input ") + msg_kind_name(msg.kind));
        if (on_input_msg) on_input_msg(app, msg);
    }
    // Logged once for each tick, so count("run_pause_tick") gives the ticks so far, the present
    // one included when asked from inside the hook.
    void run_pause_tick(App& app) override
    {
        rec("run_pause_tick");
        if (on_pause_tick) on_pause_tick(app);
    }
    // The place where StubShell::run hangs the test body.
    void cfg_run_command_line_steps(App& app) override
    {
        rec("cfg_run_command_line_steps");
        if (on_steps) on_steps(app);
    }

    void cfg_save_settings(App&) override { rec("cfg_save_settings"); }
    void draw_free_tool_outlines(App&) override { rec("draw_free_tool_outlines"); }
    void print_release(App&) override { rec("print_release"); }
    void ext_close_editor(App&) override { rec("ext_close_editor"); }
    void plug_free_modules(App&) override { rec("plug_free_modules"); }

    int64_t cmd_option(App& a, uint32_t id, int64_t p) override { return command(a, "option", id, p); }
    int64_t cmd_nc_program(App& a, uint32_t id, int64_t p) override { return command(a, "nc", id, p); }
    int64_t cmd_load_work(App& a, uint32_t id, int64_t p) override { return command(a, "load", id, p); }
    int64_t cmd_edit_work(App& a, uint32_t id, int64_t p) override { return command(a, "edit", id, p); }
    int64_t cmd_print(App& a, uint32_t id, int64_t p) override { return command(a, "print", id, p); }
    int64_t cmd_save_work(App& a, uint32_t id, int64_t p) override { return command(a, "save", id, p); }
    int64_t cmd_define_work(App& a, uint32_t id, int64_t p) override { return command(a, "define", id, p); }
    int64_t cmd_files_dialogs(App& a, uint32_t id, int64_t p) override { return command(a, "files", id, p); }
    RunOutcome run_normal(App& a, uint32_t id) override { return run(a, "run", id); }
    RunOutcome run_high_speed(App& a, uint32_t id) override { return run(a, "run_fast", id); }
    // Turns the slot back into a command identifier so that run() can log it like the others: slot
    // 0 gives "run_plugin 32941", slot 2 "run_plugin 32943".
    RunOutcome run_plugin(App& a, int32_t slot) override { return run(a, "run_plugin", uint32_t(32941 + slot)); }
    void run_stop_paused(App&) override { rec("run_stop_paused"); }
    // Reports 1 each time, without a hook.
    int32_t run_resume_paused(App&) override
    {
        rec("run_resume_paused");
        return 1;
    }

    // What the rooms below ask of the rooms above: the program's own behaviour, unrecorded.
    void app_request_exit(App& a) override { ::app_request_exit(a); }
    // The leading :: is needed in all of these forwards. Without it the name would find the member
    // itself, and the call would recurse without end.
    void app_menu_enable_after_load(App& a) override { ::app_menu_enable_after_load(a); }
    void app_menu_disable_run(App& a) override { ::app_menu_disable_run(a); }
    void app_menu_enable_run(App& a) override { ::app_menu_enable_run(a); }
    void app_tool_window_repaint(App& a) override { ::app_tool_window_repaint(a); }
    void app_redraw_tool(App& a) override { ::app_redraw_tool(a); }
    void app_companions_hide_for_box(App& a, bool hidden) override { ::app_companions_hide_for_box(a, hidden); }
    void app_tool_table_read_again(App& a) override { ::app_tool_table_read_again(a); }
    void app_controller_read_again(App& a) override { ::app_controller_read_again(a); }
    void app_machine_read_again(App& a) override { ::app_machine_read_again(a); }
    int64_t app_command_unavailable(App& a, uint32_t id, std::string_view what) override
    {
        return ::app_command_unavailable(a, id, what);
    }
    int app_resume_paused_run(App& a) override { return ::app_resume_paused_run(a); }
    void app_escape_paused_run(App& a, bool key) override { ::app_escape_paused_run(a, key); }
    void app_plug_sync_machine_name(App& a, std::string_view name) override { ::app_plug_sync_machine_name(a, name); }
    int32_t app_plug_load_slot_for_name(const App& a, std::string_view name) override
    {
        return ::app_plug_load_slot_for_name(a, name);
    }
    int app_load_plugin_work(App& a, int32_t slot, const std::string& path) override
    {
        return ::app_load_plugin_work(a, slot, path);
    }
    int app_load_plugin_model(App& a, int32_t slot, const std::string& path, const char* caption, float* target) override
    {
        return ::app_load_plugin_model(a, slot, path, caption, target);
    }
    int32_t app_plug_save_kind_of_filter(const App& a, int32_t filter) override
    {
        return ::app_plug_save_kind_of_filter(a, filter);
    }
    std::string app_plug_save_extension(const App& a, int32_t slot) override { return ::app_plug_save_extension(a, slot); }
    int app_save_through_plugin(App& a, int32_t slot, const std::string& path) override
    {
        return ::app_save_through_plugin(a, slot, path);
    }
};

// A shell on the headless platform whose test body runs as the deferred start-up work (timer
// 7), inside the running program; the program then ends the one way.
struct StubShell {
    // The order of the members matters: they are destroyed from the last to the first, so the App
    // goes while the log, the stub and the platform it was built on still exist.
    HeadlessPlatform platform;
    StubSubsystems stub;
    std::vector<std::string> log;
    std::unique_ptr<App> app;
    // Read when the command line is parsed, not when the shell is built, so a test may still
    // change it before run().
    int32_t batch = 0;

    // The hook set here captures this, so the shell must stay at one address for as long as the
    // program may run.
    explicit StubShell(int32_t batch_mode = 0, AppStart start = {}) : batch(batch_mode)
    {
        app = std::make_unique<App>(platform, stub, std::move(start));
        // The App's steps and the stub's entries go into the same vector, which gives one order
        // across both.
        app->step_log = &log;
        stub.log = &log;
        // Takes the place of a parsed command line. A test that installs its own on_parse loses
        // both assignments and must make them itself if it needs them.
        stub.on_parse = [this](App& a) {
            a.command_line.batch_mode = batch;
            a.state.startup_work_pending = 1;
        };
    }
    // Runs the program with `body` as its start-up work; returns app_winmain's result.
    int run(std::function<void(App&)> body)
    {
        // Replaces any on_steps set earlier. The exit request stands outside the body, so a body
        // that returns early, as a failed ASSERT makes it do, still lets the program end.
        stub.on_steps = [body](App& a) {
            if (body) body(a);
            app_request_exit(a);
        };
        return app_winmain(*app);
    }
    int count(const std::string& s) const { return stub.count(s); }
};
