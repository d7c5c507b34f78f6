// Start-up, message loop and teardown: every process-wide service comes up in a fixed order on
// the main thread, the one main window runs its message loop, and everything goes down again in
// a fixed order. Every way out (the close button, Exit, a batch that ends, a window that could
// not be made) reaches the one teardown, which runs once.
#include <algorithm>
#include <cstring>

#include "app/shell/app.h"
#include "app/run/sync_run.h"
#include "app/base/batch.h"
#include "app/plugins/plugin_commands.h"
#include "app/base/sys_info.h"
#include "core/lang.h"
#include "platform/paths.h"
#include "resources/resources.h"

namespace {

// Lines per wheel notch: the toolkit's default, which it does not report.
constexpr uint32_t kWheelScrollLines = 3;
// The lock-step block holds one state byte per instance and the control byte after them.

void step(App& app, const char* name)
{
    if (app.step_log) app.step_log->push_back(name);
}

// English when velmor.mes is in the current folder, else in the program folder.
void app_open_mes_file(App& app)
{
    step(app, "app_open_mes_file");
    for (const std::string& dir : {app.start.current_dir, app.start.program_dir}) {
        if (dir.empty()) continue;
        std::string path = txt_path_join(dir, "velmor.mes");
        if (path_readable(path_find_case_insensitive(path))) {
            app.state.mes_file_path = path_find_case_insensitive(path);
            ui_set_english(true);
            return;
        }
    }
}

// The file dialogs are those of the current systems; this platform has no composition service
// to ask, so composition stays off and the frame corrections stay 0.
void sys_query_dwm(int32_t& vista_class, int32_t& composition_on)
{
    vista_class = sys_vista_class() ? 1 : 0;
    composition_on = 0;
}

void sys_alloc_thread_arrays(App& app)
{
    step(app, "sys_alloc_thread_arrays");
    const int32_t cut = app.settings.define.cut_thread_count;
    const int32_t offset = app.settings.define.offset_thread_count;
    const int32_t n = std::max(cut, offset);
    if (n > 0) {
        app.state.thread_handles.resize(static_cast<size_t>(n));
        app.state.thread_exit_codes.assign(static_cast<size_t>(n), 0);
    }
    if (cut > 0) {
        app.subsystems.alloc_worker_slots(app, cut);
        app.state.worker_slots_allocated = 1;
    }
    if (offset > 0) {
        app.subsystems.alloc_row_slices(app, offset);
        app.state.row_slices_allocated = 1;
    }
}

void sys_free_thread_arrays(App& app)
{
    step(app, "sys_free_thread_arrays");
    app.state.thread_handles.clear();
    app.state.thread_exit_codes.clear();
    if (app.state.worker_slots_allocated) {
        app.subsystems.free_worker_slots(app);
        app.state.worker_slots_allocated = 0;
    }
    if (app.state.row_slices_allocated) {
        app.subsystems.free_row_slices(app);
        app.state.row_slices_allocated = 0;
    }
}

void alloc_trace_buffers(App& app)
{
    step(app, "alloc_trace_buffers");
    app.state.trace_points.assign(kTracePointCount, TracePoint{});
    app.state.trace_pen_flags.assign(kTracePointCount, 0);
    app.state.trace_pen_flags[0] = 1;
    app.state.trace_count = 0;
}

void free_trace_buffers(App& app)
{
    step(app, "free_trace_buffers");
    app.state.trace_points = {};
    app.state.trace_pen_flags = {};
    app.state.trace_count = 0;
}

// The named block of instance synchronisation (app_sync_open): a block that cannot be had, or
// settings that cannot synchronise, switch the synchronisation off with a message (and fail a
// program that ends itself), so that no run reads a block that is not there.
void sys_sync_open(App& app)
{
    step(app, "sys_sync_open");
    app_sync_open(app);
}

void sys_sync_close(App& app)
{
    step(app, "sys_sync_close");
    app_sync_close(app);
}

// The saved placement when DISPLAY is set or the command line gave one (a rectangle that is no
// rectangle falls back to the default position and size); always minimised in batch mode.
WindowPlacement app_main_window_placement(const App& app)
{
    WindowPlacement p;
    const SaveSettings& save = app.settings.save;
    if (save.save_display != 0 || app.command_line.cl_window_given) {
        const WindowRect& r = save.window_rect;
        if (r.width > 0 && r.height > 0) {
            p.use_rect = true;
            p.x = r.x;
            p.y = r.y;
            p.width = r.width;
            p.height = r.height;
        }
        p.show = save.window_show;
    } else {
        p.show = app.start.show_state;
    }
    if (app_batch(app)) p.show = 2;
    return p;
}

int app_create_main_window(App& app)
{
    step(app, "app_create_main_window");
    // Menu 109 belongs to the window class; the message file may give it other English texts.
    if (!menu_build(app.platform.menu(), res_main_menu(), ui_english())) return 0;
    return app.platform.window_create(app, app_main_window_placement(app));
}

}  // namespace

int32_t app_batch_requested(const char* env_value, const std::vector<std::string>& args)
{
    if (env_value && *env_value && std::strcmp(env_value, "0") != 0) return 1;
    // The parser reads nothing but the text (and whether a bare NC program name opens), so a
    // trial parse into blocks of its own tells what the real one will decide.
    std::vector<const char*> argv{"velmor"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    CommandLine cl;
    Settings settings;
    cfg_parse_command_line(cl, settings, CommandLineEnvironment{}, cfg_join_arguments(int(argv.size()), argv.data()));
    return cl.batch_mode ? 1 : 0;
}

App::App(Platform& p, AppSubsystems& s, AppStart st)
    : platform(p), subsystems(s), start(std::move(st)), nc(controller, offsets, nc_host),
      messages(p, command_line.batch_mode, log, settings.output.log_dir),
      view_display(view, screen, draw, work, settings.define, resources, run.sim.cut_state), timer_view(*this),
      panel(*this), core_tools(*this), core_links(*this)
{
    cfg_init_panel_cells(settings.panel);
    nc.run = &nc_run_host;
    // The run's reports open through the platform.
    run.opener.spawn = [this](const std::vector<std::string>& argv) { return platform.spawn(argv, {}); };
    sdl_sound.set_log([this](std::string_view line) { messages.log_entry(line); });
}

int64_t App::window_proc(const Msg& msg)
{
    return app_main_wnd_proc(*this, msg);
}

int app_winmain(App& app)
{
    AppSubsystems& sub = app.subsystems;
    AppState& st = app.state;

    app_open_mes_file(app);
    sub.sys_os_description(app);
    sub.plug_load_modules(app);
    // The program is loaded again at the first run.
    app.nc.program.nc_program_time = 0;

    step(app, "wheel_support");
    st.wheel_mode = 2;
    st.wheel_scroll_lines = kWheelScrollLines;

    app.state.work_file_path.clear();
    app.settings.dmf.basic_model_path.clear();
    // Set before the parser too, so that its own messages already go to the log.
    if (app.start.force_batch) app.command_line.batch_mode = 1;
    sub.cfg_parse_command_line(app);
    if (app.start.force_batch) app.command_line.batch_mode = 1;

    step(app, "sys_processor_count");
    st.processor_count = sys_processor_count();
    // The ideal processor of the command line is kept but not applied: the only form this
    // system offers is an affinity, which every worker started later would inherit.

    sub.cfg_read_settings(app);
    app_plug_tell_refused(app);
    sub.ttl_read_tool_table(app);
    sub.ctl_read_controller_file(app);
    sub.mtl_read_machine_file(app);
    sub.snd_load_sounds(app);
    sub.draw_create_gdi_objects(app);
    step(app, "sys_query_dwm");
    sys_query_dwm(st.vista_class, st.composition_on);
    sys_alloc_thread_arrays(app);
    alloc_trace_buffers(app);
    sys_sync_open(app);

    if (!app_create_main_window(app)) {
        // Nothing may stay behind: a named block outlives the process that made it.
        app_teardown(app);
        return app_batch(app) ? app_batch_exit_code(app, -1) : 0;
    }

    step(app, "message_loop");
    auto accelerators = res_accelerators();
    app.platform.set_accelerators(std::vector<Accelerator>(accelerators.begin(), accelerators.end()));
    int rc = app.platform.message_loop();
    app_end_signal_taken(app);
    if (app_batch(app) && rc != 0 && st.batch_failure == 0) {
        app.messages.message_box(ui_text("バッチで実行する手順がありません。", "The batch had no step to carry out."),
                                 "Batch");
        app_step_failed(app, kBatchExitNotEnded);
    }

    // A loop that ended with nothing left to do (a batch without steps) still closes the window.
    if (app.platform.window_exists()) app.platform.window_destroy();
    app_teardown(app);
    if (app_batch(app)) return app_batch_exit_code(app, rc);
    // A run level that ends the program itself reports its first failed step, and an end signal
    // its own code in every mode.
    if (app_unattended(app) && st.batch_failure != 0) return st.batch_failure;
    if (st.end_signal_told) return kBatchExitSignalBase + app.platform.end_signal();
    if (st.exit_code == -1) return -1;
    return rc;
}

void app_request_exit(App& app)
{
    if (app.state.gate.phase == RunPhase::Running) {
        app.state.gate.close_pending = 1;
        return;
    }
    // A paused run ends as ESC ends it, so that its reports and required values are written and
    // closed and its workers stop before the window goes.
    app_stop_paused_run(app);
    if (app.platform.window_exists()) app.platform.window_destroy();
}

void app_teardown(App& app)
{
    if (app.state.teardown_done) return;
    app.state.teardown_done = 1;
    AppSubsystems& sub = app.subsystems;
    sys_sync_close(app);
    sys_free_thread_arrays(app);
    sub.ctl_free_macro_vars(app);
    sub.draw_delete_gdi_objects(app);
    sub.ttl_free_tool_arrays(app);
    sub.work_free_grids(app);
    free_trace_buffers(app);
    sub.snd_free_sounds(app);
    sub.ctl_free_program_buffers(app);
    sub.plug_unload_modules(app);
}
