// The companion windows and the version box; see companions.h.
#include "app/shell/companions.h"

#include <algorithm>
#include <string>

#include "app/shell/app.h"
#include "app/display/app_tool_view.h"
#include "app/base/batch.h"
#include "app/dialogs/dialog_numbers.h"
#include "app/dialogs/dialogs.h"
#include "app/dialogs/file_dialogs.h"
#include "app/plugins/plugin_links.h"
#include "app/base/sys_info.h"
#include "core/command_ids.h"
#include "core/lang.h"

namespace {

constexpr int32_t kToolChangeDialogKind = 0;  // the tool-table kind of the open-file dialog
constexpr uint32_t kCmdToolTable = cmd_id(CommandId::ToolTable);     // the gate refuses a tool-table read as it refuses this
// Both pauses are slept inside the press handler, so a walk through the magazine blocks until its
// last step. The held arrow buttons run on a timer with periods of their own.
constexpr uint32_t kFirstStepMs = 50, kCellStepMs = 100;

// The left and top edges belong to the rectangle, the right and bottom ones do not. A button from
// x 4 to 62 takes x 4 to 61, so two rectangles that share an edge can't both claim a point.
bool hit(const RasterRect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// A height of zero or below means none was given, and 12 pixels stand in. The tool picture's text
// and the painters of both windows take their size from here.
int32_t font_pixels(const App& app) { return app.state.font_height > 0 ? app.state.font_height : 12; }

bool plugin_tool(const App& app) { return app.nc.comment_hook.plugin_tool_active != 0; }

// At least 1, even for a table without pots. wrap and app_tool_window_step divide by this number,
// and tool_window_open uses it as the upper bound of a clamp that starts at 1.
int32_t magazine_size(const App& app) { return std::max(app.tool_table.magazine_pots, 1); }

// Brings any number into 1..size, for a size of at least 1. The remainder of a negative number is
// negative or zero in C++, hence the added size: with 20 pots, 21 gives 1, 0 gives 20 and -3 gives
// 17.
int32_t wrap(int32_t n, int32_t size)
{
    n %= size;
    return n < 1 ? n + size : n;
}

// A template because the two window states share no base type, just the field names window,
// frame_width and frame_height.
template <typename State>
void measure(App& app, State& s)
{
    const Rect f = app.platform.companion_frame(s.window);
    s.frame_width = f.width();
    s.frame_height = f.height();
}

// ---- the tool window ----

ToolMagazineInputs magazine_inputs(App& app)
{
    // Gathered anew for each drawing, so the picture follows the tool table, the settings and the
    // current tool as they are at that moment.
    const ToolWindowState& t = app.companions.tool;
    ToolMagazineInputs in{app.tool_table, t.layout, app.settings.colours, {}, 0, 1, 11, 0, {}, {}};
    std::copy(app.state.labels.tool_info_labels.begin(), app.state.labels.tool_info_labels.end(), in.texts.labels.begin());
    in.texts.english = ui_english();
    in.texts.pluginTool = plugin_tool(app);
    in.texts.toolTablePath = app.settings.table.tool_table_path;
    in.texts.movePitch = app.settings.define.move_pitch;
    in.texts.commentToolModule = app_plug_nccom_loaded(app);
    in.currentTool = app_current_tool_number(app);
    in.displayedTool = t.displayed;
    in.magazineSize = magazine_size(app);
    in.pictureMode = t.picture_mode;
    in.textHeight = font_pixels(app);
    in.engagement.tool = app.run.step.overload_tool;
    const EngagementStats& e = app.run.kernel.engagement;
    in.engagement.points = {{{e.minRadius, e.minRise}, {e.maxRadius, e.maxRise}}};
    // Every cell's tool is selected into a copy: the current tool is never touched.
    in.select = [&app](CurrentTool& copy, int32_t n) {
        const auto& slots = app.tool_table.tool_slots;
        // The sign is tested before the conversion to size_t, which would turn a negative number
        // into a huge one. An empty or unknown pot returns false and leaves the copy as it was.
        if (n < 0 || size_t(n) >= slots.size() || !slots[size_t(n)].used) return false;
        AppDefinitionHost host(app);
        // The pitch is 0.0 here, whereas choose_displayed passes the pitch of the work.
        const ToolContext ctx{app.settings, app.machine, host, 0.0};
        ttl_select_tool(copy, app.tool_table, ctx, n, 0, 0.0);
        return true;
    };
    return in;
}

// The common way to the screen for tool_draw and tool_buttons. Without a surface the list is
// dropped; otherwise the whole surface is flushed, even when just a button changed.
void paint_list(App& app, const ToolDrawList& list)
{
    ToolWindowState& t = app.companions.tool;
    RasterSurface* surface = app.platform.companion_surface(t.window);
    if (!surface) return;
    draw_tool_list_paint(list, *surface, t.painter.get());
    app.platform.companion_flush(t.window, {0, 0, surface->width, surface->height});
}

// The contents in `mode` (1 picture and cells, 2 cells, 3 everything with the face).
void tool_draw(App& app, int32_t mode)
{
    ToolWindowState& t = app.companions.tool;
    if (!t.window) return;
    ToolDrawList list;
    // The face goes into the list before the magazine, so that the picture and the cells are
    // painted on top of it and not covered by it.
    if (mode == 3) draw_tool_window_face(list, t.layout, 0, ui_english(), true);
    const std::string caption = draw_tool_magazine(list, mode, magazine_inputs(app));
    paint_list(app, list);
    // An empty caption means that the title stays as it is.
    if (!caption.empty()) app.platform.companion_set_title(t.window, caption);
}

// The value of pressed follows ToolWindowState::repeat: 1 for the forward button held, -1 for the
// back button, 0 for both up.
void tool_buttons(App& app, int32_t pressed)
{
    ToolDrawList list;
    draw_tool_window_face(list, app.companions.tool.layout, pressed, ui_english(), false);
    paint_list(app, list);
}

void repeat_stop(App& app)
{
    ToolWindowState& t = app.companions.tool;
    // Being idle ends the call here, so a button release, a mouse move and the closing of the
    // window can all call this without knowing whether a repeat runs. No timer is killed and
    // nothing is redrawn then.
    if (t.repeat == 0) return;
    app.platform.companion_timer_kill(t.window, kToolRepeatTimer);
    t.ticks = 0;
    t.repeat = 0;
    tool_buttons(app, 0);
}

// The tool in the tool window's view in the main view, and the triad over it.
void tool_redraw_in_view(App& app)
{
    if (app.work.shape == 0 || !app.settings.define.tool_display) return;
    // The tool is moved to the position it already has, which draws it there in its present shape.
    // The triad follows because it lies on top.
    app_tool_move(app, app.nc.state.toolPosition);
    app_axis_triad_window(app);
}

// The displayed tool becomes the current tool.
void choose_displayed(App& app)
{
    ToolWindowState& t = app.companions.tool;
    // Refused unless the gate is idle. Choosing the tool that is already current also ends here,
    // without a sound or a redraw.
    if (app.state.gate.phase != RunPhase::Idle || t.displayed == app_current_tool_number(app)) return;
    const auto& slots = app.tool_table.tool_slots;
    if (size_t(t.displayed) >= slots.size() || !slots[size_t(t.displayed)].used) return;
    AppDefinitionHost host(app);
    // Both selections work on app.current_tool itself, not on a copy as the magazine cells do, so
    // the rest of the program has the new tool from here on.
    ttl_select_tool(app.current_tool, app.tool_table, ToolContext{app.settings, app.machine, host, app.work.pitch},
                    t.displayed, 1, 0.0);
    ttl_select_tool(app.current_tool, app.tool_table, ToolContext{app.settings, app.machine, host, app.work.pitch},
                    t.displayed, 0, app.work.pitch);
    // Remembers the choice for the next run; change_tool_table puts -1 here instead, which stands
    // for the table's initial tool.
    app.run.tool_in_spindle = t.displayed;
    if (app.settings.define.sound_on) app.links->snd_play("toolchg.wav", true);
    tool_draw(app, 1);
    tool_redraw_in_view(app);
}

// "Change": another tool table read, unless a run is paused (its tool must stay as it was).
void change_tool_table(App& app)
{
    if (!app_gate_allows(app, kCmdToolTable)) return;
    std::string& path = app.settings.table.tool_table_path;
    // The dialog edits a copy, so a cancelled choice leaves the configured path untouched.
    std::string chosen = path;
    if (dlg_open_file(app, kToolChangeDialogKind, app.settings.table.ttl_dir, chosen) != 1) return;
    // The path must be stored before the read: ttl_read_tool_table gets no path argument and works
    // from the settings.
    path = chosen;
    app.subsystems.ttl_read_tool_table(app);
    app.run.tool_in_spindle = -1;  // the next run takes the new table's initial tool
    app.subsystems.app_update_title(app);
    if (app.settings.define.sound_on) app.links->snd_play("toolchg.wav", false);
    app_tool_window_repaint(app);
    tool_redraw_in_view(app);
}

void open_in_editor(App& app)
{
    const std::string& program = app.settings.editor.exec_file_editors[0];
    // An editor that does not start for the holder table does not for the tool table either.
    if (app.def_files.def_file_status[kDefFileHolder] == 1 && !app.tool_table.table_arbor_path.empty() &&
        !app.links->ext_shell_open(program, app.tool_table.table_arbor_path))
        return;
    app.links->ext_shell_open(program, app.settings.table.tool_table_path);
}

void walk_to_first(App& app)
{
    // Steps through the magazine one tool at a time until number 1 is shown. The loop ends because
    // each step stays within 1..size and moves in one direction.
    ToolWindowState& t = app.companions.tool;
    if (plugin_tool(app) || t.displayed == 1) return;
    const int32_t size = magazine_size(app);
    // Picks the shorter way round. With 20 pots and tool 15 shown, 5 < 15 gives forward: 16 to 20,
    // then 1, six steps. With tool 5 shown, 15 < 5 fails and four steps lead back.
    const int32_t by = size - t.displayed < t.displayed ? 1 : -1;
    while (t.displayed != 1) {
        app_tool_window_step(app, by);
        // No pause follows the last step, since number 1 is then already shown.
        if (t.displayed != 1) app.platform.sleep_ms(kFirstStepMs);
    }
}

void cell_steps(App& app, int32_t count, int32_t by)
{
    ToolWindowState& t = app.companions.tool;
    // The count and the progress of this click are kept in the window's state, and done rises
    // after each drawn step.
    t.steps = {count, 0};
    for (int32_t k = 0; k < count; ++k) {
        app_tool_window_step(app, by);
        ++t.steps.done;
        app.platform.sleep_ms(kCellStepMs);
    }
}

void tool_press(App& app, const Msg& m)
{
    ToolWindowState& t = app.companions.tool;
    const ToolWindowLayout& l = t.layout;
    // The command buttons.
    if (hit(l.first, m.x, m.y)) return walk_to_first(app);
    if (hit(l.editor, m.x, m.y)) {
        // A plug-in's tool does not come from the table files, so the press is taken but opens
        // nothing.
        if (!plugin_tool(app)) open_in_editor(app);
        return;
    }
    // Stands before the plug-in test, so another tool table can be read even while a plug-in's
    // tool is active. Everything below that test browses or picks from the table and is refused
    // then.
    if (hit(l.change, m.x, m.y)) return change_tool_table(app);
    if (plugin_tool(app)) return;
    if (hit(l.picture, m.x, m.y)) {
        // Cycles through 0, 1, 2 and back to 0.
        t.picture_mode = (t.picture_mode + 1) % 3;
        tool_draw(app, 1);
        return;
    }
    // The middle cell, index 5, holds the displayed tool, so a click on it chooses that tool. The
    // cells on either side browse.
    if (hit(l.cells[5], m.x, m.y)) return choose_displayed(app);
    // The distance from the middle cell is the number of steps: cell 3 goes two tools back, cell 8
    // in the next loop three forward.
    for (int32_t i = 0; i < 5; ++i)
        if (hit(l.cells[size_t(i)], m.x, m.y)) return cell_steps(app, 5 - i, -1);
    for (int32_t i = 6; i < 11; ++i)
        if (hit(l.cells[size_t(i)], m.x, m.y)) return cell_steps(app, i - 5, 1);
    for (const int32_t by : {1, -1}) {
        if (!hit(by > 0 ? l.forward : l.back, m.x, m.y)) continue;
        tool_buttons(app, by);
        // The first step is made here, before the timer is set, so a short click moves by exactly
        // one tool.
        app_tool_window_step(app, by);
        t.repeat = by;
        t.ticks = 0;
        app.platform.companion_timer_set(t.window, kToolRepeatTimer, kToolRepeatFirstMs);
        return;
    }
}

void tool_tick(App& app)
{
    ToolWindowState& t = app.companions.tool;
    // A tick that arrives when no button is held steps nothing and stops the timer.
    if (t.repeat == 0) {
        app.platform.companion_timer_kill(t.window, kToolRepeatTimer);
        return;
    }
    // The first five ticks are the delay before repeating. At 10 ms each they last about 50 ms;
    // the fifth switches to the 50 ms period, so the first repeated step comes about 100 ms after
    // the press.
    if (t.ticks < 5) {
        if (++t.ticks == 5) app.platform.companion_timer_set(t.window, kToolRepeatTimer, kToolRepeatMs);
        return;
    }
    app_tool_window_step(app, t.repeat);
    // The count is set back to 200 so that a long hold can't make it grow without end. Any value
    // from 5 up keeps the delay from starting over.
    if (++t.ticks > 1000) t.ticks = 200;
}

void tool_move(App& app, const Msg& m)
{
    ToolWindowState& t = app.companions.tool;
    if (t.repeat != 0) {
        // Leaving the held button ends the repeat, and coming back does not resume it: a new press
        // is needed.
        if (!hit(t.repeat > 0 ? t.layout.forward : t.layout.back, m.x, m.y)) repeat_stop(app);
        return;
    }
    const bool inside = m.x >= 0 && m.y >= 0 && m.x < t.layout.width && m.y < t.layout.height;
    // The window takes the focus when the mouse merely passes over it, but not during a drag of
    // the view. The foreground test avoids asking for the focus again at each move.
    if (!app.timers.view_drag && inside && !app.platform.companion_is_foreground(t.window))
        app.platform.companion_focus(t.window);
}

void tool_wheel(App& app, const Msg& m)
{
    ToolWindowState& t = app.companions.tool;
    // Wheel movement in these two cases is dropped, not saved up for later.
    if (plugin_tool(app) || app.timers.view_drag) return;
    // Small deltas (touchpads, fine wheels) add up to whole notches of 120.
    t.wheel_rest += m.wheel;
    // Division rounds towards zero, so both directions behave alike: 150 gives one notch and keeps
    // 30, -150 gives minus one and keeps -30.
    const int32_t notches = t.wheel_rest / 120;
    t.wheel_rest -= notches * 120;
    // Several notches make one step of that size, drawn once, unlike the cell clicks, which show
    // each tool on the way.
    if (notches != 0) app_tool_window_step(app, notches);
}

void tool_paint(App& app)
{
    ToolWindowState& t = app.companions.tool;
    if (t.repeat != 0) return;
    if (t.repaint_request == 0) {
        tool_draw(app, 3);
    } else {
        tool_draw(app, t.repaint_request);
        // A request holds for one paint. Back at 0, the next paint draws everything again.
        t.repaint_request = 0;
    }
}

void tool_close(App& app)
{
    ToolWindowState& t = app.companions.tool;
    // Must come before the window is destroyed, because it kills the window's timer and redraws
    // its buttons.
    repeat_stop(app);
    // The saved setting is cleared too, so the next start leaves the window closed. The displayed
    // number is kept, and opening the window again returns to it if the magazine still has it.
    app.settings.save.view_tool_window = 0;
    app.state.tool_window_shown = 0;
    app.platform.companion_destroy(t.window);
    t.window = 0;
    t.painter.reset();
    app.subsystems.app_update_menu(app);
}

// ---- the command menu ----

void menu_layout(CommandMenuState& m)
{
    // Two columns of ten buttons, each 58 by 20, at steps of 62 and 22. The last one, index 19,
    // spans 66 to 124 across and 202 to 222 down, which just fits the client area of 128 by 224.
    for (int32_t i = 0; i < 20; ++i) {
        const int32_t x = 4 + (i % 2) * 62, y = 4 + (i / 2) * 22;
        m.buttons[size_t(i)] = {x, y, x + 58, y + 20};
    }
}

// A label without its mnemonic marks ("&&" stays one "&").
std::string shown_label(const std::string& label)
{
    std::string out;
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '&') {
            // The extra step skips the second "&" of a pair. "&Fit" becomes "Fit", "A&&B" becomes
            // "A&B", and a single "&" at the end disappears.
            if (i + 1 < label.size() && label[i + 1] == '&') out += '&', ++i;
            continue;
        }
        out += label[i];
    }
    return out;
}

void menu_draw(App& app)
{
    CommandMenuState& m = app.companions.menu;
    RasterSurface* surface = app.platform.companion_surface(m.window);
    if (!surface) return;
    RasterDC dc;
    raster_dc_init(dc, *surface);
    // The face colour is one number with red in the highest of its three bytes, taken apart here
    // for raster_rgb.
    const uint32_t f = kStatusFace;
    raster_fill_rect(dc, {0, 0, surface->width, surface->height},
                     RasterBrush{false, raster_rgb(int((f >> 16) & 0xFF), int((f >> 8) & 0xFF), int(f & 0xFF))});
    std::vector<StatusCell> cells;
    for (int32_t i = 0; i < 20; ++i) {
        StatusCell c;
        const RasterRect& r = m.buttons[size_t(i)];
        c.rect = {r.left, r.top, r.right, r.bottom};
        c.text = "\t" + shown_label(app.state.labels.command_menu_labels[size_t(i)]) + "\t";
        c.border = i == m.pressed ? StatusBorder::Sunken : StatusBorder::Raised;
        cells.push_back(std::move(c));
    }
    if (m.painter) m.painter->paint(cells);
    app.platform.companion_flush(m.window, {0, 0, surface->width, surface->height});
}

// Returns -1 for a point in the gaps between the buttons or outside them.
int32_t menu_button_at(const CommandMenuState& m, int32_t x, int32_t y)
{
    for (int32_t i = 0; i < 20; ++i)
        if (hit(m.buttons[size_t(i)], x, y)) return i;
    return -1;
}

// The index must be 0 to 19, as menu_button_at returns it for a hit.
void menu_send(App& app, int32_t i)
{
    const char key = app_command_menu_buttons()[size_t(i)].key;
    // The view ignores the cursor once: the button was pressed away from the work.
    if (key != 'C' && key != 'B') app.pick.skip_cursor_pick = 1;
    // The key is posted as a message, not handled on the spot, so a button and the same key typed
    // by hand take one route.
    app.platform.post(msg_key(MsgKind::KeyDown, uint32_t(key), uint32_t(key)));
}

// The window is hidden but not destroyed, and so keeps its layout and painter. The callers must
// update the main menu afterwards.
void menu_hide(App& app)
{
    app.platform.companion_show(app.companions.menu.window, false);
    app.state.command_menu_shown = 0;
    app.settings.save.view_panel = 0;
}

// ---- placement ----

// A window that has never been shown has no frame yet on some toolkits: its outer size is
// measured again once it is shown, before it goes to its place.
template <typename State>
void show_measured(App& app, State& s)
{
    app.platform.companion_show(s.window, true);
    measure(app, s);
}

void place_menu(App& app, const Rect& R)
{
    CommandMenuState& m = app.companions.menu;
    show_measured(app, m);
    const AppState& st = app.state;
    // The offset evens out the difference between the reported frame and the border. With a
    // correction of 8 and a border of 2, d is 6: a main window ending at 1000 and a menu 140 wide
    // give x = 866.
    const int32_t d = st.frame_correction_a - st.frame_border;
    app.platform.companion_move(m.window, R.right - m.frame_width + d, R.bottom - m.frame_height + d);
    app.platform.companion_invalidate(m.window);
}

void place_tool(App& app, const Rect& R)
{
    ToolWindowState& t = app.companions.tool;
    show_measured(app, t);
    const AppState& st = app.state;
    // The menu's width is left free at the right whether or not the menu is shown. Across, the
    // second frame correction applies; downwards, the first, as for the menu.
    const int32_t x = R.right - app.companions.menu.frame_width - t.frame_width + st.frame_correction_b - st.frame_border;
    const int32_t y = R.bottom - t.frame_height + st.frame_correction_a - st.frame_border;
    app.platform.companion_move(t.window, x, y);
    app.platform.companion_invalidate(t.window);
}

bool tool_window_open(App& app)
{
    // Creates the window without showing it or setting the shown flag, which is left to the
    // callers. A window that already exists counts as success.
    ToolWindowState& t = app.companions.tool;
    if (t.window) return true;
    t.window = app.platform.companion_create(app.companions.tool_proc, "", kToolWindowWidth, kToolWindowHeight);
    if (!t.window) return false;
    t.layout = draw_tool_window_layout(kToolWindowWidth, kToolWindowHeight);
    t.painter = app.platform.companion_status_painter(t.window, font_pixels(app));
    // A number within the magazine is kept from the last opening. The initial 0, or a number
    // beyond a smaller magazine, is replaced by the current tool, clamped to the magazine.
    if (t.displayed < 1 || t.displayed > magazine_size(app))
        t.displayed = std::clamp(app_current_tool_number(app), 1, magazine_size(app));
    t.repaint_request = 0;
    if (t.frame_width == 0) measure(app, t);
    return true;
}

}  // namespace

// The position in this table is the link between the parts: button i draws label i, fills
// rectangle i and sends key i. Reordering the rows means reordering command_menu_labels as well.
const std::array<CommandMenuButton, 20>& app_command_menu_buttons()
{
    static const std::array<CommandMenuButton, 20> kButtons{{
        {165, 'R'}, {184, 'F'}, {223, 'Z'}, {218, 'W'}, {222, 'S'}, {175, '1'}, {176, '2'},
        {177, '3'}, {178, '4'}, {217, '5'}, {214, '6'}, {215, '7'}, {216, '8'}, {219, '9'},
        {224, '0'}, {182, 'U'}, {183, 'D'}, {185, 'P'}, {221, 'C'}, {220, 'B'},
    }};
    return kButtons;
}

// ---- the procedures ----

int64_t ToolWindowProc::window_proc(const Msg& m)
{
    ToolWindowState& t = app.companions.tool;
    switch (m.kind) {
    // Resets what belongs to one life of the window. The displayed tool is not among it, so it
    // survives closing and opening.
    case MsgKind::Create:
        t.picture_mode = 0;
        t.ticks = 0;
        t.repeat = 0;
        t.wheel_rest = 0;
        return 0;
    case MsgKind::Paint: tool_paint(app); return 0;
    case MsgKind::LButtonDown: tool_press(app, m); return 0;
    case MsgKind::LButtonUp: repeat_stop(app); return 0;
    case MsgKind::MouseMove: tool_move(app, m); return 0;
    case MsgKind::MouseWheel: tool_wheel(app, m); return 0;
    case MsgKind::Timer:
        if (m.id == kToolRepeatTimer) tool_tick(app);
        return 0;
    case MsgKind::Close: tool_close(app); return 0;
    default: return 0;
    }
}

int64_t CommandMenuProc::window_proc(const Msg& msg)
{
    CommandMenuState& m = app.companions.menu;
    switch (msg.kind) {
    case MsgKind::Paint: menu_draw(app); return 0;
    case MsgKind::LButtonDown:
        m.pressed = menu_button_at(m, msg.x, msg.y);
        if (m.pressed >= 0) menu_draw(app);
        return 0;
    case MsgKind::LButtonUp: {
        const int32_t pressed = m.pressed;
        // Cleared before the drawing, so that the button is painted raised again. The local copy
        // keeps the index for the test after it.
        m.pressed = -1;
        if (pressed < 0) return 0;
        menu_draw(app);
        // The key is sent when the release falls on the button that was pressed. Sliding off
        // before letting go cancels the press.
        if (menu_button_at(m, msg.x, msg.y) == pressed) menu_send(app, pressed);
        return 0;
    }
    case MsgKind::KeyDown:
        if (msg.id == vk::enter) app.platform.window_activate();
        return 0;
    case MsgKind::Close:
        menu_hide(app);
        app.subsystems.app_update_menu(app);
        app.platform.window_activate();
        return 0;
    default: return 0;
    }
}

// ---- the windows ----

void app_companions_create(App& app)
{
    if (app_batch(app)) return;
    CommandMenuState& m = app.companions.menu;
    m.window = app.platform.companion_create(app.companions.menu_proc, app.state.labels.command_menu_title,
                                             kCommandMenuWidth, kCommandMenuHeight);
    if (m.window) {
        menu_layout(m);
        m.painter = app.platform.companion_status_painter(m.window, font_pixels(app));
        measure(app, m);
        // Just the flag is set here. The window becomes visible when app_companions_place finds
        // the flag set.
        app.state.command_menu_shown = app.settings.save.view_panel != 0 ? 1 : 0;
    }
    if (app.settings.save.view_tool_window && tool_window_open(app)) app.state.tool_window_shown = 1;
    app.subsystems.app_update_menu(app);
}

void app_companions_place(App& app)
{
    if (app_batch(app)) return;
    const Rect R = app.platform.window_frame();
    // The menu goes first: showing it measures its frame, and place_tool needs that width to stand
    // to its left.
    if (app.state.command_menu_shown && app.companions.menu.window) place_menu(app, R);
    if (app.state.tool_window_shown && app.companions.tool.window) place_tool(app, R);
}

void app_companions_destroy(App& app)
{
    ToolWindowState& t = app.companions.tool;
    CommandMenuState& m = app.companions.menu;
    // Goes through pointers so that both window numbers become 0 as well. Unlike tool_close, it
    // leaves the saved view settings alone, so the windows shown now come back at the next start.
    for (int32_t* w : {&t.window, &m.window}) {
        app.platform.companion_destroy(*w);
        *w = 0;
    }
    t.painter.reset();
    m.painter.reset();
    t.repeat = 0;
}

void app_toggle_tool_window(App& app)
{
    if (app_batch(app)) return;
    if (app.state.tool_window_shown) {
        tool_close(app);
        return;
    }
    // If the window can't be created, the flag and the setting stay off and the menu needs no
    // update.
    if (!tool_window_open(app)) return;
    place_tool(app, app.platform.window_frame());
    app.state.tool_window_shown = 1;
    app.settings.save.view_tool_window = 1;
    app.subsystems.app_update_menu(app);
}

void app_toggle_command_menu(App& app)
{
    CommandMenuState& m = app.companions.menu;
    if (app_batch(app) || !m.window) return;
    const Rect R = app.platform.window_frame();
    if (app.state.command_menu_shown) {
        const int32_t d = app.state.frame_correction_a - app.state.frame_border;
        // Moved to its place before it is hidden, so the hidden window already stands at the main
        // window's corner.
        app.platform.companion_move(m.window, R.right - m.frame_width + d, R.bottom - m.frame_height + d);
        menu_hide(app);
    } else {
        place_menu(app, R);
        app.state.command_menu_shown = 1;
        app.settings.save.view_panel = 1;
    }
    app.subsystems.app_update_menu(app);
    app.platform.window_activate();
}

void app_companions_hide_for_box(App& app, bool hidden)
{
    // The shown flags are not changed by hiding, and so the second call brings back just those
    // windows that were visible before.
    if (app_batch(app)) return;
    if (app.state.command_menu_shown && app.companions.menu.window)
        app.platform.companion_show(app.companions.menu.window, !hidden);
    if (app.state.tool_window_shown && app.companions.tool.window)
        app.platform.companion_show(app.companions.tool.window, !hidden);
}

void app_tool_window_repaint(App& app)
{
    ToolWindowState& t = app.companions.tool;
    if (app_batch(app) || !t.window || !app.state.tool_window_shown) return;
    // A pending partial request is dropped, so that the update paints the face, the picture and
    // the cells.
    t.repaint_request = 0;
    app.platform.companion_update(t.window);
}

void app_tool_window_step(App& app, int32_t by)
{
    ToolWindowState& t = app.companions.tool;
    const int32_t size = magazine_size(app);
    // Steps larger than the magazine are reduced first. With 20 pots, 3 steps on from 19 give 22
    // and so 2; 5 steps back from 2 give -3 and so 17.
    t.displayed = wrap(t.displayed + by % size, size);
    // A paused run reads the interpreter's tool number again (the D slot of G41 and G42):
    // browsing leaves it alone then.
    if (app.state.gate.phase == RunPhase::Idle) app.nc.state.tool = t.displayed;
    tool_draw(app, 2);
}

// ---- the version box ----

namespace {

// The program's name and the edition of this build.
constexpr const char* kProgramTitle = "velmor";
constexpr const char* kEdition = "Standard Edition " VELMOR_VERSION;

// Takes a count that is already in kilobytes; the work's size, given in bytes, is divided by 1024
// before the call.
std::string kilobytes(uint64_t kb) { return dlg_group_thousands(std::to_string(kb)); }

struct AboutBox : DialogLogic {
    explicit AboutBox(App& a) : app(a) {}
    App& app;
    void init(DialogView& view) override
    {
        view.set_text(1088, std::string(kProgramTitle) + " " + kEdition);
        if (app.state.wheel_mode == 1) view.set_text(1087, "(Wheel Type/98)");
        else if (app.state.wheel_mode == 2) view.set_text(1087, "(Wheel Type/NT)");
        const uint64_t bytes = work_memory_bytes(app.work);
        view.set_text(1279, bytes == 0 ? std::string("undefined ") : kilobytes(bytes / 1024));
        view.set_text(1089, "OS: " + app.state.os_description);
        // One reading serves the totals and the first refresh, so the figures shown together
        // belong together.
        const MemoryStatus m = app.state.memory_status();
        view.set_text(1274, kilobytes(m.total_physical));
        view.set_text(1276, kilobytes(m.total_virtual));
        refresh(view, m);
        // Asks for a timer event each second, which on_event answers with a refresh. The totals
        // are written just once.
        view.timer_ms = 1000;
    }
    void refresh(DialogView& view, const MemoryStatus& m)
    {
        view.set_text(1275, kilobytes(m.available_physical));
        view.set_text(1277, kilobytes(m.available_virtual));
        view.set_text(1278, std::to_string(sys_list_other_windows(app.platform)));
    }
    int on_event(DialogView& view, const DialogEvent& e) override
    {
        if (e.kind == DialogEventKind::Ok) return kIdOk;
        if (e.kind == DialogEventKind::Cancel) return kIdCancel;
        if (e.kind == DialogEventKind::Timer) refresh(view, app.state.memory_status());
        return kDialogGoOn;
    }
};

}  // namespace

int app_about_box(App& app)
{
    // The box lives on this stack frame, which is enough because the dialog runs to its end before
    // the call returns.
    AboutBox box(app);
    return app_dialog_run(app, 103, box);
}
