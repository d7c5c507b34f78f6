// The main window procedure: creation, size, move, paint, dropped files, activation, position
// changes, menu selection, close and destroy; commands, input and the timers go to their
// handlers. No exception leaves the procedure: the toolkit's handlers must not see one.
#include <algorithm>
#include <exception>
#include <new>
#include <string>

#include "app/shell/app.h"
#include "app/base/sys_info.h"
#include "app/base/title.h"
#include "core/command_ids.h"
#include "core/lang.h"
#include "platform/paths.h"
#include "resources/resources.h"

namespace {

constexpr uint32_t kWhite = 0x00FFFFFFu;  // a colour value, red in the low byte

// The work view: right of the panel's column and below its top strip, to the client's edges.
Rect app_view_rect(const App& app, const Rect& client)
{
    const PanelCells& p = app.settings.panel;
    Rect r{p.panelColumn.right, p.ncLabel.bottom, client.right, client.bottom};
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    return r;
}

void app_arm_startup_timer(App& app, uint32_t ms)
{
    app.state.startup_work_pending = 0;
    if (app.platform.timer_set(kTimerStartup, ms)) app.state.startup_timer = 1;
}

void on_create(App& app)
{
    AppState& st = app.state;
    AppSubsystems& sub = app.subsystems;
    st.main_window = 1;
    sub.app_translate_menu(app);
    sub.plug_init_modules(app);
    sub.app_update_menu(app);
    sub.draw_create_ui_font(app);

    const Rect client = app.platform.client_rect();
    app_view_set_rect(app, app_view_rect(app, client));
    st.view_size = {st.view_rect.width(), st.view_rect.height()};
    const SurfaceView desktop = app.platform.back_buffer();
    app_view_create_back_buffer(app, desktop.width, desktop.height);
    app_view_fit_back_buffer(app, client.width(), client.height());
    sub.draw_view_update_rotation(app);

    st.trace_nc_name = "velmor";
    st.custom_colours.fill(kWhite);
    if (!app_batch(app)) {
        if (sys_pump_takes_posted()) st.pump_during_work = 1;
        menu_build(st.palette_menu, res_palette_menu(), ui_english());
        app_panel_create(app);
        // The toolkit draws the frame and places the companions beside it: no border to add.
        st.frame_border = 0;
        st.frame_correction_a = st.frame_correction_b = 0;
        if (sys_frame_corrections())
            app_frame_metrics(st.os_version_code, st.frame_border, st.frame_correction_a, st.frame_correction_b);
        sub.create_companion_windows(app);
    }
    st.reload_watch_state = 1;
}

void on_size(App& app, const Msg& msg)
{
    AppState& st = app.state;
    AppSubsystems& sub = app.subsystems;
    if (!app_batch(app)) {
        const bool minimised = msg.state == SizeMinimised;
        const Rect client = minimised ? Rect{} : Rect{0, 0, msg.width, msg.height};
        app_view_set_rect(app, app_view_rect(app, client));
        if (minimised) {
            st.restore_view_size = st.view_size;
        } else {
            app_view_fit_back_buffer(app, msg.width, msg.height);
            const Size32 size{st.view_rect.width(), st.view_rect.height()};
            st.view_size = size;
            if (size != st.restore_view_size) {
                sub.draw_view_set_screen_origin(app, (st.view_rect.left + st.view_rect.right) / 2,
                                                (st.view_rect.top + st.view_rect.bottom) / 2);
                if (app.work.shape != 0) {
                    if (app.settings.define.update_full) sub.draw_view_zoom_to_fit(app);
                    st.last_resize_time = app.platform.tick_ms();
                    if (!st.resize_timer_pending) {
                        st.resize_timer_pending = 1;
                        app.platform.timer_set(kTimerResizeSettle, kResizeSettleMs);
                    }
                }
            } else {
                st.panel_dirty = 1;
            }
            st.restore_view_size = {};
            sub.place_companion_windows(app);
            if (app.settings.define.progress_bar) sub.dlg_progress_place(app);
        }
    }
    if (app_batch(app) && st.startup_work_pending) app_arm_startup_timer(app, kStartupDelayBatchMs);
}

void on_paint(App& app, const Msg& msg)
{
    AppState& st = app.state;
    if (app.platform.size_state() != SizeMinimised) {
        app.subsystems.draw_paint_view(app, msg.rect);
        if (!st.resize_timer_pending) app.subsystems.app_update_title(app);
    }
    if (!st.first_paint_done) {
        st.first_paint_done = 1;
        app_snd_play(app, kSndToolchg, SoundMode::OnceWaiting);
    }
    if (st.reload_watch_state == 1) app.subsystems.cfg_watch_definition_files(app);
    if (!app_batch(app) && st.startup_work_pending) app_arm_startup_timer(app, kStartupDelayMs);
}

// The window's destroy steps, once however many ways the window is destroyed.
void on_destroy(App& app)
{
    AppState& st = app.state;
    if (st.destroy_done) return;
    st.destroy_done = 1;
    AppSubsystems& sub = app.subsystems;
    if (!app_batch(app)) {
        sub.cfg_save_settings(app);
        sub.draw_free_tool_outlines(app);
        app_companions_destroy(app);
    }
    sub.print_release(app);
    if (app.settings.editor.editor_close_end) sub.ext_close_editor(app);
    sub.plug_free_modules(app);
    st.reload_watch_state = 0;
    st.main_window = 0;
    app.platform.post_quit(0);
}

// ---- dropped files ----

bool ext_in(std::string_view name, std::initializer_list<const char*> exts)
{
    for (const char* e : exts)
        if (path_ext_is(name, e)) return true;
    return false;
}

bool is_work_file(App& app, std::string_view name, bool& native)
{
    native = ext_in(name, {".DMF", ".DMFZ", ".STL"});
    return native || app.subsystems.plug_load_accepts(app, name);
}

// Stores a dropped name where the command takes it and sends the command, unless the gate
// refuses it; then neither the name nor the drop flag is left behind. Returns true when sent.
bool drop_send(App& app, uint32_t id, std::string& target, const std::string& name)
{
    if (!app_gate_allows(app, id)) return false;
    target = name;
    app.state.file_named_by_drop = 1;
    app.platform.send_command(id);
    // A handler that gave up early must not leave the flag for the next file command.
    app.state.file_named_by_drop = 0;
    return true;
}

void on_drop_colour_file(App& app, const std::string& name)
{
    AppSubsystems& sub = app.subsystems;
    if (sub.cfg_read_colour_file(app, name)) sub.dlg_colours_rebuild_pens(app);
    app.state.panel_dirty = 1;
    app.state.redraw_all = 1;
    app.platform.window_invalidate(&app.state.view_rect);
    app.platform.window_update();
    sub.view_restore_cursor(app);
    if (app.settings.define.sound_on) sub.snd_play_workset(app);
}

// Six passes over the dropped names, each taking the first name that fits it: the machine
// definition, the controller definition, the tool table, a colour file, a work (or with Ctrl a
// basic model) and an NC program. Each command has finished before the next pass.
void on_drop_files(App& app, const Msg& msg)
{
    AppState& st = app.state;
    std::vector<std::string> names = msg.paths;
    for (std::string& name : names) {
        std::string expanded;
        if (sys_expands_dropped_names() && txt_long_path_name(name, expanded, 4096)) name = expanded;
        // The shortcut of this system is the symbolic link: it stands for its target.
        cfg_resolve_shortcut(name);
    }
    const bool ctrl = (msg.mods & mods::control) != 0 || app.platform.key_is_down(vk::control);

    // A dropped definition becomes the one in use only once its command has read it.
    struct DefPass {
        const char* ext;
        uint32_t id;
    };
    const DefPass defs[] = {{".MTL", cmd_id(CommandId::MachineDefinition)},
                            {".CTL", cmd_id(CommandId::ControllerDefinition)},
                            {".TTL", cmd_id(CommandId::ToolTable)}};
    for (const DefPass& pass : defs) {
        auto it = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return path_ext_is(n, pass.ext); });
        if (it != names.end()) drop_send(app, pass.id, st.dropped_definition, *it);
        st.dropped_definition.clear();
    }

    auto colour = std::find_if(names.begin(), names.end(), [](const std::string& n) { return path_ext_is(n, ".CTC"); });
    if (colour != names.end()) on_drop_colour_file(app, *colour);

    for (const std::string& name : names) {
        bool native = false;
        if (!is_work_file(app, name, native)) continue;
        if (native && ctrl) {
            if (app.work.shape != 0) drop_send(app, cmd_id(CommandId::BasicModel), app.settings.dmf.basic_model_path, name);
        } else if (drop_send(app, cmd_id(CommandId::LoadWork), st.work_file_path, name)) {
            st.drop_in_progress = 1;
        }
        break;
    }

    for (const std::string& name : names) {
        bool native = false;
        if (ext_in(name, {".TTL", ".CTL", ".MTL", ".CTC"}) || is_work_file(app, name, native)) continue;
        drop_send(app, cmd_id(CommandId::SelectNcProgram), app.nc.nc_path, name);
        break;
    }
    st.drop_in_progress = 0;
}

int64_t dispatch(App& app, const Msg& msg)
{
    AppState& st = app.state;
    AppSubsystems& sub = app.subsystems;
    switch (msg.kind) {
    case MsgKind::MenuSelect: sub.app_stop_view_animation(app); return 0;
    case MsgKind::WindowPosChanged:
        if (st.reload_watch_state == 1 && !st.file_named_by_drop) sub.cfg_watch_definition_files(app);
        return app.platform.default_proc(msg);
    case MsgKind::Activate:
        if (st.reload_watch_state == 1 && !st.file_named_by_drop && msg.state == 1) sub.cfg_watch_definition_files(app);
        return 0;
    case MsgKind::Create: on_create(app); return 0;
    case MsgKind::DropFiles: on_drop_files(app, msg); return 0;
    case MsgKind::Paint: on_paint(app, msg); return 0;
    case MsgKind::Size: on_size(app, msg); return 0;
    case MsgKind::Move:
        if (app.platform.size_state() != SizeMinimised) sub.place_companion_windows(app);
        return 0;
    case MsgKind::Command: return app_on_command(app, msg);
    case MsgKind::KeyUp:
    case MsgKind::KeyDown:
    case MsgKind::MouseWheel:
    case MsgKind::LButtonDown:
    case MsgKind::MouseMove:
    case MsgKind::LButtonUp:
    case MsgKind::RButtonDown:
    case MsgKind::RButtonUp: sub.on_input(app, msg); return 0;
    case MsgKind::Timer: app_on_timer(app, msg.id); return 0;
    case MsgKind::Close: app_request_exit(app); return 0;
    case MsgKind::CloseWaiting:
        // The close takes effect when the work ends: the title says so meanwhile.
        app.state.close_waiting = 1;
        sub.app_update_title(app);
        return 0;
    case MsgKind::Destroy: on_destroy(app); return 0;
    }
    return app.platform.default_proc(msg);
}

}  // namespace

int64_t app_main_wnd_proc(App& app, const Msg& msg)
{
    try {
        const int64_t result = dispatch(app, msg);
        // What a message drew outside a paint is on the screen when it has been handled; a run
        // in progress shows its drawing at its own pace.
        if (app.state.gate.phase != RunPhase::Running &&
            (!app.window_drawing.unshown.empty() || app.window_drawing.tool_pending ||
             app.window_drawing.region_waiting()))
            app_view_show_drawn(app);
        return result;
    } catch (const std::bad_alloc&) {
        work_report_memory_over(app.messages);
        app_blank_view(app);
    } catch (const std::exception& e) {
        app.messages.message_box(e.what(), "Error");
    } catch (...) {
        app.messages.message_box(ui_text("内部エラーが発生しました。", "An internal error occurred."), "Error");
    }
    return 0;
}

