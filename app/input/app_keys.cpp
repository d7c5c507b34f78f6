// The keyboard of the main window; see app_keys.h.
#include "app/input/app_keys.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "app/shell/app.h"
#include "app/input/app_mouse.h"
#include "app/input/pick_actions.h"
#include "app/base/batch.h"
#include "app/shell/command_handlers.h"
#include "app/dialogs/surface_commands.h"
#include "core/alarms.h"
#include "core/command_ids.h"
#include "core/definition_host.h"
#include "core/lang.h"
#include "links/png_picture.h"
#include "platform/paths.h"

namespace {

constexpr uint32_t kCmdPluginRun = cmd_id(CommandId::SimPlugin1);  // + the SIM slot
constexpr uint32_t kCmdColourByPen = cmd_id(CommandId::ColourByTool);
constexpr uint32_t kCmdColourByDirection = cmd_id(CommandId::ColourByCutDirection);
constexpr uint32_t kCmdOptimiseDisplay = cmd_id(CommandId::OptimiseDisplayAccuracy);
constexpr uint32_t kCmdMeshMode = cmd_id(CommandId::MeshDisplay);

// The [ExecEditor] programs by the file they open.
enum EditorSlot : size_t { kEditTools = 0, kEditController = 1, kEditMachine = 2, kEditSettings = 3, kEditReport = 4 };

// What the end of a view key does.
enum class Tail {
    Redraw,  // with the redraw-all flag set: project, invalidate the view and update
    Keep,    // nothing now; the redraw-all flag stays for the next paint
};

// The character a key gives: the upper-case letter or the digit of letter and digit keys, the
// typed sign of the others, 0 for keys without one (function keys, Esc).
uint32_t key_char(const Msg& msg)
{
    uint32_t c = msg.ch;
    if (c == 0 && ((msg.id >= 'A' && msg.id <= 'Z') || (msg.id >= '0' && msg.id <= '9'))) c = msg.id;
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    return c;
}

// 0 to 9 for the digit keys of both rows, else -1.
int key_digit(const Msg& msg, uint32_t c)
{
    if (c >= '0' && c <= '9') return int(c - '0');
    if (msg.id >= vk::numpad0 && msg.id <= vk::numpad0 + 9) return int(msg.id - vk::numpad0);
    return -1;
}

bool repeated(const Msg& msg) { return msg.state == 1; }
bool ctrl_now(App& app, const Msg& msg) { return app.platform.key_is_down(vk::control) || (msg.mods & mods::control); }
bool paused(const App& app) { return app.state.gate.phase == RunPhase::Paused; }
bool work_held(const App& app) { return app.work.shape != 0; }
// Ctrl with F1, F2, P and C: only in the window in front, and never in batch mode.
bool ctrl_in_front(App& app, const Msg& msg)
{
    return app.platform.window_is_foreground() && ctrl_now(app, msg) && !app_batch(app);
}

void stop_animation(App& app) { app.subsystems.app_stop_view_animation(app); }

const std::string& editor(const App& app, EditorSlot slot) { return app.settings.editor.exec_file_editors[slot]; }

bool opens(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

std::string program_file()
{
    std::array<char, 4096> buf{};
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    return n > 0 ? std::string(buf.data(), size_t(n)) : std::string("velmor");
}

UndoNcLink undo_link(App& app) { return UndoNcLink{app.nc.state.toolPosition, app.nc.state.origin}; }

void wrap_into_turn(float& a)
{
    if (a < 0.0f) a += 360.0f;
    if (a >= 360.0f) a -= 360.0f;
}

// New angles applied: with Ctrl held the view fits the work again, else the cell under the
// cursor stays in the middle.
void recentre(App& app)
{
    int32_t keep = 0;
    const ViewCursorCell cell = [&app](int32_t& column, int32_t& row) { return draw_cursor_cell(app, column, row); };
    const Size32& size = app.state.view_size;
    if (draw_view_recentre(app.view, draw_view_work(app.work), size.width, size.height, app.mouse.ctrl_held != 0, cell,
                           keep))
        app.display->draw_set_decimation(1);
    if (work_held(app)) draw_view_walk_order(app.screen, app.view, app.work);
}

// Sets the view angles unless they hold them already (Ctrl held sets them anyway). Returns false
// when nothing changed.
bool set_angles(App& app, float azimuth, float tilt, bool tiltToo)
{
    ViewState& v = app.view;
    const bool same = v.azimuthSetting == azimuth && (!tiltToo || v.tiltSetting == tilt);
    if (same && !app.mouse.ctrl_held) return false;
    v.azimuthSetting = azimuth;
    if (tiltToo) v.tiltSetting = tilt;
    recentre(app);
    return true;
}

void centre_on_cursor_cell(App& app)
{
    int32_t column = -1, row = 0;
    if (draw_cursor_cell(app, column, row)) draw_view_centre_on_cell(app.view, draw_view_work(app.work), column, row);
    else draw_view_restore_centre(app.view, app.pick.restore_point);
}

void fit_to_stock(App& app)
{
    app.display->draw_view_centre_on_stock();
    app_view_zoom_to_fit(app);
}

void select_initial_tool(App& app, int32_t refresh, double pitch)
{
    NullDefinitionHost host;
    const ToolContext ctx{app.settings, app.machine, host, app.work.pitch};
    ttl_select_tool(app.current_tool, app.tool_table, ctx, app.tool_table.initial_tool, refresh, pitch);
}

// W: the scale up by EXPAND RATE around the cell under the cursor. Only when the cursor stays
// well inside the view does the new picture lie inside the old one, so that a partial
// reprojection serves.
void zoom_in_at_cursor(App& app)
{
    const double rate = app.settings.define.expand_rate;
    int32_t column = -1, row = 0;
    const int found = draw_cursor_cell(app, column, row);
    app.view.scale = view_limit_scale(app.view.scale * rate);
    app.state.panel_dirty = 1;
    app.display->draw_set_decimation(1);
    if (found) draw_view_centre_on_cell(app.view, draw_view_work(app.work), column, row);
    else draw_view_restore_centre(app.view, app.pick.restore_point);
    const Size32& size = app.state.view_size;
    const int32_t a = int32_t(size.width / rate * 0.5), b = int32_t(size.height / rate * 0.5);
    const Point at = app.platform.cursor_pos();
    const Rect& v = app.state.view_rect;
    if (at.x > v.left + a && at.x < v.right - a && at.y > v.top + b && at.y < v.bottom - b)
        app.draw.view_changed[kViewPartialReprojection] = 1;
}

void zoom_out_at_cursor(App& app)
{
    int32_t column = -1, row = 0;
    const int found = draw_cursor_cell(app, column, row);
    const double rate = app.settings.define.expand_rate;
    if (rate > 0) app.view.scale = view_limit_scale(app.view.scale / rate);
    app.state.panel_dirty = 1;
    app.display->draw_set_decimation(1);
    if (found) draw_view_centre_on_cell(app.view, draw_view_work(app.work), column, row);
}

// I and J: the control point exchanged with a position a run left; the panel and the tool
// picture show it.
void exchange_control_point(App& app, NcVec& other)
{
    std::swap(app.nc.state.toolPosition, other);
    app_panel_draw_control_point(app, 1);
    if (work_held(app)) app.display->draw_move_tool(app.nc.state.toolPosition.data());
    app.display->draw_axis_triad();
    app.subsystems.view_restore_cursor(app);
}

// C: the work exchanged with its backup, and everything that follows from its size and pitch.
void restore_backup(App& app)
{
    WorkGrid& g = app.work;
    DefineSettings& d = app.settings.define;
    work_swap_undo(g, *app.display, undo_link(app));
    d.work_pitch = g.pitch;
    if (d.move_pitch_auto) d.move_pitch = g.pitch * d.move_pitch_factor;
    g.cellArea = g.pitch * g.pitch;
    select_initial_tool(app, 1, g.pitch);
    app.display->draw_set_decimation(1);
    draw_visible_range(app.screen, app.view, g);
    app.display->draw_project_grid();
    // The paint that follows draws the panel, the extents of the restored work among it.
    app.state.panel_dirty = 1;
    app.state.redraw_all = 1;
    app.platform.window_invalidate();
    app.platform.window_update();
    app.subsystems.view_restore_cursor(app);
}

// What a picture of the view keeps and changes for a moment: the wireframe display, the mesh
// step and the visible range.
struct DetailState {
    int32_t mesh_mode = 0;
    WalkRange range;
    VisibleBox box;
};

DetailState detail_begin(App& app)
{
    DetailState s{app.settings.define.mesh_mode, app.screen.visibleRange, app.screen.visibleBox};
    app.settings.define.mesh_mode = 0;
    return s;
}

void detail_end(App& app, const DetailState& s)
{
    app.settings.define.mesh_mode = s.mesh_mode;
    app.display->draw_set_decimation(1);
    app.screen.visibleRange = s.range;
    app.screen.visibleBox = s.box;
    draw_visible_range(app.screen, app.view, app.work);
}

// The start that Ctrl+C and Ctrl+P share: a thinned picture is drawn in full detail once when
// the user wants it, then the tool and the triad go into the back buffer.
void picture_start(App& app)
{
    AppState& st = app.state;
    st.redraw_all = 0;
    bool detail = false;
    if (app.draw.last_mesh_step > 1 && app.draw.last_mesh_mode == 0) {
        HostNotifier notifier(app.messages, app.log);
        detail = msg_ask_detail_display(notifier, app.settings.define.display_guidance) == 1;
    }
    app.platform.set_cursor(CursorShape::Wait);
    if (detail) {
        const DetailState kept = detail_begin(app);
        app.display->draw_set_decimation(0);
        app.display->draw_project_grid();
        st.panel_dirty = 1;
        st.redraw_all = 1;
        app.platform.window_invalidate(&st.view_rect);
        app.platform.window_update();
        detail_end(app, kept);
    }
    if (app.settings.define.tool_display && work_held(app)) app.display->draw_move_tool(app.nc.state.toolPosition.data());
    app.display->draw_axis_triad();
}

void copy_to_clipboard(App& app)
{
    picture_start(app);
    app.platform.clipboard_put_picture(app.draw.back_buffer_bitmap, app.state.view_rect);
    app.subsystems.view_restore_cursor(app);
}

// Ctrl+P: "tmp.png" in the start folder, else the first of "tmp1.png" to "tmp9.png" that can be
// written, then shown with its associated program.
void save_snapshot(App& app)
{
    picture_start(app);
    const Rect& v = app.state.view_rect;
    std::string written;
    const int saved = png_save_snapshot(app.settings.paths.currentDir, app.draw.back_buffer_bitmap, v.left, v.top,
                                        v.width(), v.height(), written);
    app.subsystems.view_restore_cursor(app);
    if (saved) app.platform.spawn({"xdg-open", written}, app.settings.paths.currentDir);
}

// P: one picture of every grid point the view can show.
DetailState full_detail_picture(App& app, const Msg& msg)
{
    DefineSettings& d = app.settings.define;
    const DetailState kept = detail_begin(app);
    if (app.platform.key_is_down(vk::shift) || (msg.mods & mods::shift)) {
        app.display->draw_set_decimation(0);
    } else {
        const float dots = d.optimize_dots;
        d.optimize_dots = 1.0f;
        app.display->draw_set_decimation(1);
        d.optimize_dots = dots;
    }
    app.display->draw_project_grid();
    app.state.panel_dirty = 1;
    return kept;
}

// F1 to F4: the help file, or a definition file in its editor.
bool function_key_file(App& app, const Msg& msg)
{
    const Settings& s = app.settings;
    const uint32_t key = msg.id;
    if (key == vk::f1) {
        if (ctrl_in_front(app, msg)) {
            stop_animation(app);
            app.messages.message_box(ui_text("編集後、設定を反映するにはVELMORを再起動して下さい。",
                                             "Please reboot VELMOR for reflection of setting after edit"),
                                     ui_text("初期設定ファイルの編集", "Editing INI-FILE"));
            app.links->ext_shell_open(editor(app, kEditSettings), s.paths.settingsPath);
        } else {
            // As Help in the menu: a help file that is not there is told, not opened.
            handle_help(app, cmd_id(CommandId::Help), 0);
        }
        return true;
    }
    if (key == vk::f1 + 1) {
        stop_animation(app);
        if (ctrl_in_front(app, msg)) {
            const std::string here = s.paths.currentDir + "verify_form.def";
            app.links->ext_shell_open(editor(app, kEditReport), opens(here) ? here : s.paths.programDir + "verify_form.def");
        } else {
            // An editor that does not start for the holder table does not for the tool table either:
            // one box says so.
            if (app.tool_table.table_arbor_path.empty() ||
                app.links->ext_shell_open(editor(app, kEditTools), app.tool_table.table_arbor_path))
                app.links->ext_shell_open(editor(app, kEditTools), s.table.tool_table_path);
        }
        return true;
    }
    if (key == vk::f1 + 2 || key == vk::f1 + 3) {
        stop_animation(app);
        if (key == vk::f1 + 2) app.links->ext_shell_open(editor(app, kEditController), s.table.controller_path);
        else app.links->ext_shell_open(editor(app, kEditMachine), s.table.machine_path);
        return true;
    }
    return false;
}

// F5 to F9: the runs of a selected NC program. A held key repeats its downs; only the first
// starts anything.
bool function_key_run(App& app, const Msg& msg)
{
    if (msg.id < vk::f1 + 4 || msg.id > vk::f1 + 8 || app.run.nc_selected <= 0) return false;
    if (msg.id <= vk::f1 + 6) {
        static constexpr uint32_t kRuns[] = {kCmdCutResult, kCmdPathPoints, kCmdFastCutResult};
        if (!repeated(msg)) app.platform.post_command(kRuns[msg.id - (vk::f1 + 4)]);
        return true;
    }
    const int32_t slot = int32_t(msg.id - (vk::f1 + 7));
    if (repeated(msg)) return true;
    // A slot without a module has no item in the menu: its key does nothing.
    if (app.subsystems.plug_slot_loaded(app, PluginFamily::Simulation, slot))
        app.platform.post_command(kCmdPluginRun + uint32_t(slot));
    return true;
}

// X: the program itself started again with [ExecSelf] EXEC_OPTION, in the start folder.
void start_instance(App& app)
{
    std::vector<std::string> argv{program_file()};
    for (std::string& word : app_split_words(app.settings.editor.exec_self_option)) argv.push_back(std::move(word));
    app.platform.spawn(argv, app.settings.paths.currentDir);
}

// Rows 1 to 18 of the key table: true when a row took the key.
bool command_key(App& app, const Msg& msg, uint32_t c)
{
    const DefineSettings& d = app.settings.define;
    const bool waiting = app.run.pause.waiting != 0;
    if (c == 'Z' && work_held(app)) {
        app_box_arm(app);
        return true;
    }
    if (function_key_file(app, msg) || function_key_run(app, msg)) return true;
    if (c == 'G' && !waiting && paused(app)) {
        app_resume_paused_run(app);
        return true;
    }
    if (msg.id == uint32_t(d.escape_key)) {
        if (paused(app) && !waiting) app_escape_paused_run(app, true);
        return true;
    }
    if (const int32_t key = app_difference_key_of(msg)) {
        app_difference_key(app, key);
        return true;
    }
    switch (c) {
    case 'E': app.platform.post_command(kCmdOpenInEditor); return true;
    case 'Y':
        if (d.mesh_mode) return false;
        app.platform.post_command(d.colour_by_direction == 0 ? kCmdColourByDirection : kCmdColourByPen);
        return true;
    case 'N':
        if (!(d.optimize_dots > 1.0f)) return false;
        app.platform.post_command(kCmdOptimiseDisplay);
        return true;
    case 'H': app.platform.post_command(kCmdMeshMode); return true;
    case 'X':
        if (!repeated(msg)) start_instance(app);
        return true;
    default: return false;
    }
}

// Rows 19 to 38: the view keys. Each sets the redraw-all flag first and clears it when its
// condition fails. Returns false for a key of no row.
bool view_key(App& app, const Msg& msg, uint32_t c)
{
    AppState& st = app.state;
    ViewState& v = app.view;
    DefineSettings& d = app.settings.define;
    const bool work = work_held(app);
    const bool ctrl = app.mouse.ctrl_held != 0;
    const int digit = key_digit(msg, c);
    static constexpr char kRows[] = "BCFRUDWSM@IJTP";
    if (digit < 0 && (c == 0 || !std::char_traits<char>::find(kRows, sizeof kRows - 1, char(c)))) return false;

    st.redraw_all = 1;
    app.platform.set_cursor(CursorShape::Wait);
    bool ok = true, projected = false;
    Tail tail = Tail::Redraw;
    DetailState detail;
    bool full_detail = false;
    // A paused run goes on from its work, its undo copy, its tool and its control point: the
    // keys that would change them wait for its end.
    const bool run_held = paused(app);
    const bool undo_layer = app.work.config.keepUndoLayer != 0 && app.work.allocated;
    if (digit >= 1 && digit <= 4) {
        static constexpr float kCorners[] = {225, 135, 45, 315};
        ok = set_angles(app, kCorners[digit - 1], 0, false);
    } else if (digit == 5 || digit == 6) {
        v.azimuthSetting += digit == 5 ? -15.0f : 15.0f;
        wrap_into_turn(v.azimuthSetting);
        recentre(app);
    } else if (digit == 7) {
        v.azimuthSetting += 180.0f;
        wrap_into_turn(v.azimuthSetting);
        recentre(app);
    } else if (digit == 8 || digit == 9 || digit == 0) {
        ok = digit == 0 ? set_angles(app, 0, 0, true) : set_angles(app, digit == 8 ? 0.0f : 270.0f, 90, true);
    } else {
        switch (c) {
        case 'B':
            ok = undo_layer && work && !run_held;
            if (ok) {
                work_save_undo(app.work, undo_link(app));
                app.subsystems.view_restore_cursor(app);
                tail = Tail::Keep;
            }
            break;
        case 'C':
            if (work && ctrl_in_front(app, msg)) {
                copy_to_clipboard(app);
            } else {
                ok = undo_layer && work && !run_held;
                if (ok) restore_backup(app);
            }
            break;
        case 'F':
            ok = work;
            if (ok) {
                st.panel_dirty = 1;
                int32_t column = -1, row = 0;
                draw_cursor_cell(app, column, row);  // the lookup ends a command-menu skip
                fit_to_stock(app);
            }
            break;
        case 'R':
            v.azimuthSetting = v.startAzimuth;
            v.tiltSetting = v.startTilt;
            app_view_update_rotation(app);
            if (work) {
                st.panel_dirty = 1;
                fit_to_stock(app);
            }
            break;
        case 'U':
            ok = v.tiltSetting > 0 || ctrl;
            if (ok) {
                v.tiltSetting = std::max(v.tiltSetting - 10.0f, 0.0f);
                if (v.tiltSetting == 80.0f) v.tiltSetting = 85.0f;
                recentre(app);
            }
            break;
        case 'D':
            ok = v.tiltSetting < 90 || ctrl;
            if (ok) {
                v.tiltSetting = std::min(v.tiltSetting + 10.0f, 90.0f);
                if (v.tiltSetting == 10.0f) v.tiltSetting = 5.0f;
                recentre(app);
            }
            break;
        case 'W':
            ok = work;
            if (ok) zoom_in_at_cursor(app);
            break;
        case 'S':
            ok = work;
            if (ok) zoom_out_at_cursor(app);
            break;
        case 'M':
            ok = work;
            if (ok) {
                st.panel_dirty = 1;
                centre_on_cursor_cell(app);
            }
            break;
        case '@':
            ok = work;
            if (ok) {
                v.perspective = v.perspective ? 0 : 1;
                st.panel_dirty = 1;
            }
            break;
        case 'I':
            ok = d.tool_display && work && !run_held;
            if (ok) {
                exchange_control_point(app, app.run.step.stop_position);
                tail = Tail::Keep;
            }
            break;
        case 'J':
            ok = d.tool_display && app.run.step.overload_tool >= 0 && !run_held;
            if (ok) {
                exchange_control_point(app, app.run.step.overload_position);
                tail = Tail::Keep;
            }
            break;
        case 'T':
            d.tool_display = d.tool_display ? 0 : 1;
            // During a run the tool in the spindle stays: T only switches its picture then.
            if (d.tool_display && st.gate.phase == RunPhase::Idle) {
                select_initial_tool(app, 1, 0.0);
                select_initial_tool(app, 0, app.work.pitch);
            }
            app.subsystems.app_update_menu(app);
            st.panel_dirty = 1;
            break;
        case 'P':
            if (work && ctrl_in_front(app, msg)) {
                save_snapshot(app);
            } else if (work) {
                detail = full_detail_picture(app, msg);
                full_detail = projected = true;
            } else {
                st.panel_dirty = 1;
            }
            break;
        default: break;
        }
    }
    if (!ok) st.redraw_all = 0;
    if (tail == Tail::Redraw && st.redraw_all) {
        if (work && !projected) app.display->draw_project_grid();
        app.platform.window_invalidate(&st.view_rect);
        app.platform.window_update();
    }
    if (full_detail) detail_end(app, detail);
    app.subsystems.view_restore_cursor(app);
    return true;
}

}  // namespace

std::span<const KeyRow> app_key_rows()
{
    using W = KeyWhen;
    constexpr uint32_t ctrl = mods::control, shift = mods::shift;
    static constexpr KeyRow kRows[] = {
        {"Z", 'Z', 'Z', 0, W::Idle},
        {"F1", vk::f1, 0, 0, W::Idle},
        {"Ctrl+F1", vk::f1, 0, ctrl, W::Idle},
        {"F2", vk::f1 + 1, 0, 0, W::Idle},
        {"Ctrl+F2", vk::f1 + 1, 0, ctrl, W::Idle},
        {"F3", vk::f1 + 2, 0, 0, W::Idle},
        {"F4", vk::f1 + 3, 0, 0, W::Idle},
        {"F5", vk::f1 + 4, 0, 0, W::Idle},
        {"F6", vk::f1 + 5, 0, 0, W::Idle},
        {"F7", vk::f1 + 6, 0, 0, W::Idle},
        {"F8", vk::f1 + 7, 0, 0, W::WithModule},
        {"F9", vk::f1 + 8, 0, 0, W::WithModule},
        {"G", 'G', 'G', 0, W::PausedRun},
        {"Esc", vk::escape, 0, 0, W::PausedRun},
        {"L", 'L', 'L', 0, W::Idle},
        {"+", vk::add, '+', 0, W::Idle},
        {"-", vk::subtract, '-', 0, W::Idle},
        {"E", 'E', 'E', 0, W::Idle},
        {"Y", 'Y', 'Y', 0, W::Idle},
        {"N", 'N', 'N', 0, W::Idle},
        {"H", 'H', 'H', 0, W::Idle},
        {"X", 'X', 'X', 0, W::Idle},
        {"1", '1', '1', 0, W::Idle},
        {"2", '2', '2', 0, W::Idle},
        {"3", '3', '3', 0, W::Idle},
        {"4", '4', '4', 0, W::Idle},
        {"5", '5', '5', 0, W::Idle},
        {"6", '6', '6', 0, W::Idle},
        {"7", '7', '7', 0, W::Idle},
        {"8", '8', '8', 0, W::Idle},
        {"9", '9', '9', 0, W::Idle},
        {"0", '0', '0', 0, W::Idle},
        {"B", 'B', 'B', 0, W::Idle},
        {"C", 'C', 'C', 0, W::Idle},
        {"Ctrl+C", 'C', 'C', ctrl, W::Idle},
        {"F", 'F', 'F', 0, W::Idle},
        {"R", 'R', 'R', 0, W::Idle},
        {"U", 'U', 'U', 0, W::Idle},
        {"D", 'D', 'D', 0, W::Idle},
        {"W", 'W', 'W', 0, W::Idle},
        {"S", 'S', 'S', 0, W::Idle},
        {"M", 'M', 'M', 0, W::Idle},
        {"@", vk::oem_at, '@', 0, W::Idle},
        {"I", 'I', 'I', 0, W::AfterStop},
        {"J", 'J', 'J', 0, W::AfterOverload},
        {"T", 'T', 'T', 0, W::Idle},
        {"P", 'P', 'P', 0, W::Idle},
        {"Shift+P", 'P', 'P', shift, W::Idle},
        {"Ctrl+P", 'P', 'P', ctrl, W::Idle},
        {"Ctrl", vk::control, 0, 0, W::DuringRun},
        {"Tab", vk::tab, 0, 0, W::DuringRun},
    };
    return kRows;
}

std::vector<std::string> app_split_words(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, quoted = false;
    for (const char ch : text) {
        if (ch == '"') {
            quoted = !quoted;
            in_word = true;
        } else if ((ch == ' ' || ch == '\t') && !quoted) {
            if (in_word) words.push_back(std::move(word));
            word.clear();
            in_word = false;
        } else {
            word += ch;
            in_word = true;
        }
    }
    if (in_word) words.push_back(std::move(word));
    return words;
}

void app_key_down(App& app, const Msg& msg)
{
    ViewMouseState& m = app.mouse;
    int32_t& mode = app.state.cursor_mode;
    // The armed box takes no key but Esc, which disarms it.
    if (m.box_armed) {
        if (msg.id == vk::escape) app_box_disarm(app);
        return;
    }
    if (msg.id == vk::control) {
        if (mode == kCursorLight) return;
        m.ctrl_held = 1;
        if (app.timers.view_drag && mode == kCursorTurn) {
            mode = kCursorZoom;
            app.platform.set_cursor(app_mode_cursor(mode));
        }
        return;
    }
    if (app.timers.view_drag || app.timers.light_drag) return;
    app.state.panel_dirty = 0;
    const uint32_t c = key_char(msg);
    if (command_key(app, msg, c)) return;
    if (!view_key(app, msg, c)) app.state.redraw_all = 0;
}

void app_key_up(App& app, const Msg& msg)
{
    if (msg.id != vk::control) return;
    ViewMouseState& m = app.mouse;
    int32_t& mode = app.state.cursor_mode;
    m.ctrl_held = 0;
    if (app.timers.view_drag) {
        if (mode == kCursorZoom) {
            mode = kCursorTurn;
            app.platform.set_cursor(app_mode_cursor(mode));
        }
    } else if (mode >= kCursorTurn && mode <= kCursorPan) {
        mode = kCursorTurn;
    }
}
