// The information panel in the main window; see app_panel.h.
#include "app/display/app_panel.h"

#include <algorithm>

#include "app/shell/app.h"
#include "core/command_ids.h"
#include "core/lang.h"
#include "nc/nc_input.h"
#include "nc/nc_words.h"
#include "platform/numtext.h"

namespace {

constexpr uint32_t kCmdControlPoint = cmd_id(CommandId::ControlPoint);
constexpr uint32_t kCmdDCode = cmd_id(CommandId::ToolRadiusOffsets);
constexpr uint32_t kCmdHCode = cmd_id(CommandId::ToolLengthOffsets);
constexpr uint32_t kCmdWorkCoordinates = cmd_id(CommandId::WorkCoordinateSystems);
constexpr uint32_t kCmdDefineWorkByPoints = cmd_id(CommandId::DefineWorkByTwoPoints);
constexpr uint32_t kCmdPitchDialog = cmd_id(CommandId::Pitch);
// The stop-mode commands are counted from this one: stop_mode_cell adds the run mode to it, so the
// command ids must stay consecutive and in the order of the kRunMode values.
constexpr uint32_t kCmdRunModeFirst = cmd_id(CommandId::NonStop);
// How long a GET or PUT button stays sunken after the exchange, so that the press can be seen even
// when the module returns at once.
constexpr uint32_t kExchangeWaitMs = 100;

// The condition for drawing anything here: not in batch mode, and a window painter exists between
// app_panel_create and app_panel_delete.
bool drawing(const App& app) { return !app_batch(app) && app.panel.painter.window != nullptr; }

// One cell drawn at once: a button pressed (sunken) or released (raised).
void draw_cell(App& app, const Rect32& r, std::string text, StatusBorder border)
{
    // This paints the cell directly and leaves the drawing state of the panel alone, so whoever
    // draws a cell sunken must see to it that it is raised again.
    if (!drawing(app)) return;
    app.panel.painter.paint({panel_cell(r, std::move(text), border, app.controller)});
}

bool hit(Point at, const Rect32& r) { return app_mouse_in_rect(at, r.left, r.top, r.right, r.bottom) != 0; }

// ---- the offset exchange ----

// The tables of the module over the App's offset memories; the work offsets as float triples of
// their own, filled from the table first so that a module that leaves them alone changes none.
struct ExchangeBuffers {
    // The tables refer to work and changed of this same object, so a copy of it would still point
    // into the original. Those two members are declared before tables and are therefore
    // initialized first.
    explicit ExchangeBuffers(App& app) : tables(over(app.offsets.toolOffsets, work, changed))
    {
        const WorkOffsetTable& w = app.offsets.workOffsets;
        // Entry 0 of the offset table is not exchanged: work[0] holds offset 1 and work[199] holds
        // offset 200.
        for (size_t i = 0; i < work.size(); ++i)
            for (size_t k = 0; k < 3; ++k) work[i][k] = float(w.offset[i + 1][k]);
    }
    static OffsetExchangeTables over(ToolOffsetMemory& t, std::array<std::array<float, 3>, 200>& work, int32_t& changed)
    {
        // The tool offset spans lie directly over the live memories, so what a module writes there
        // takes effect without copying back. Starting at data() + 1 makes span element 0 offset
        // number 1, and each memory must hold at least 1000 values.
        return OffsetExchangeTables{std::span<float, 999>(t.dGeometry.data() + 1, 999),
                                    std::span<float, 999>(t.dWear.data() + 1, 999),
                                    std::span<float, 999>(t.hGeometry.data() + 1, 999),
                                    std::span<float, 999>(t.hWear.data() + 1, 999),
                                    std::span<std::array<float, 3>, 200>(work), &changed};
    }
    std::array<std::array<float, 3>, 200> work{};
    int32_t changed = 0;
    OffsetExchangeTables tables;
};

// Draws the button sunken, lets the module fill the tables, takes over and saves the offsets if it
// reports a change, then raises the button after a short wait.
void exchange_get(App& app, OffsetExchange& module)
{
    const PanelCells& c = app.settings.panel;
    draw_cell(app, c.getButton, "\tGET", StatusBorder::Sunken);
    ExchangeBuffers b(app);
    module.get(b.tables);
    // The work offsets come back only from a module that says it changed the memories.
    if (b.changed != 0) {
        WorkOffsetTable& w = app.offsets.workOffsets;
        // The index is shifted back by one, matching the way the buffers were filled.
        for (size_t i = 0; i < b.work.size(); ++i)
            for (size_t k = 0; k < 3; ++k) w.offset[i + 1][k] = double(b.work[i][k]);
        const std::string& path = app.settings.table.controller_path;
        // The saves run in order and stop at the first that does not return 1, so the later ones
        // are then not tried. One message covers them all, and the offsets in memory keep their
        // new values even when the file could not be written.
        const bool written = ctl_save_tool_offsets(0, path, app.controller, app.offsets, app.def_files) == 1 &&
                             ctl_save_tool_offsets(1, path, app.controller, app.offsets, app.def_files) == 1 &&
                             ctl_save_work_offsets(path, app.controller, app.offsets, app.def_files) == 1;
        if (!written)
            app.messages.message_box(ui_text("制御装置定義ファイルにオフセットを書き込めませんでした。",
                                             "The offsets could not be written into the controller definition."),
                                     path);
    }
    app_view_show_drawn(app);
    app.platform.sleep_ms(kExchangeWaitMs);
    draw_cell(app, c.getButton, "\tGET", StatusBorder::Raised);
}

// The module gets the same tables as for GET, but the work offsets are not copied back and the
// changed flag is not looked at, so nothing is saved to the controller definition.
void exchange_put(App& app, OffsetExchange& module)
{
    const PanelCells& c = app.settings.panel;
    draw_cell(app, c.putButton, "\tPUT", StatusBorder::Sunken);
    ExchangeBuffers b(app);
    module.put(b.tables);
    app_view_show_drawn(app);
    app.platform.sleep_ms(kExchangeWaitMs);
    draw_cell(app, c.putButton, "\tPUT", StatusBorder::Raised);
}

// Returns null unless a module is present and the exchange is enabled; app_panel_press then skips
// both exchange cells.
OffsetExchange* exchange_cells(App& app)
{
    OffsetExchange* module = app.links->offset_exchange();
    return module && app.panel.exchange_enabled ? module : nullptr;
}

// ---- the stop modes ----

// A stop-mode cell selects its mode, or M00 when its mode is selected already, and posts the
// stop-mode command of the new value.
void stop_mode_cell(App& app, int32_t mode)
{
    // The reference writes the mode straight into the run state, so the choice holds before the
    // posted command is handled. For example, pressing the single-block cell in M00 selects
    // kRunModeSingle, and pressing it again returns to kRunModeM00.
    int32_t& run_mode = app.run.sim.RunMode;
    if (mode == kRunModeNone) run_mode = run_mode == kRunModeNone ? kRunModeM00 : kRunModeNone;
    else run_mode = run_mode == mode ? kRunModeM00 : mode;
    app.run.run_mode_taken = 1;
    app.platform.post_command(kCmdRunModeFirst + uint32_t(run_mode));
}

// ---- the step buttons ----

void step_buttons(App& app, Point at)
{
    const PanelCells& c = app.settings.panel;
    app.subsystems.app_stop_view_animation(app);
    // A paused run goes on from the control point: it is not moved under it.
    if (app.state.gate.phase != RunPhase::Idle) return;
    // The caller has already limited x to the two button columns, so the right edge of the plus
    // column is enough to tell plus from minus.
    const int32_t sign = at.x < c.plusButton[0].right ? 1 : -1;
    int32_t axis = -1;
    for (int32_t k = 0; k < 3; ++k) {
        // The plus cell gives the row for both buttons. A press on the edge of a cell or between
        // two rows leaves axis at -1, and nothing moves.
        const Rect32& r = c.plusButton[size_t(k)];
        if (at.y > r.top && at.y < r.bottom) axis = k;
    }
    // unitsPerMm is a divisor below, so it must be positive.
    const int32_t units = app.controller.unitsPerMm;
    if (axis < 0 || units <= 0) return;
    double& coordinate = app.nc.state.toolPosition[size_t(axis)];
    // One press moves the control point by one smallest unit: with 1000 units per mm, 0.001 mm.
    coordinate += double(sign) / units;
    // Going through whole units puts the coordinate back on the unit grid, so repeated presses do
    // not pile up floating-point error.
    coordinate = double(nc_to_int_units(app.nc, coordinate)) / units;
    // Numbers the buttons 1 and 2 for minus and plus of the first axis, 3 and 4 for the second, 5
    // and 6 for the third. 0 stays free because app_panel_release takes it to mean that no button
    // is held.
    const int32_t button = 2 * axis + (sign > 0 ? 2 : 1);
    const Rect32& pressed = sign > 0 ? c.plusButton[size_t(axis)] : c.minusButton[size_t(axis)];
    draw_cell(app, pressed, sign > 0 ? "\t+" : "\t-", StatusBorder::Sunken);
    app_panel_draw_control_point(app, 1);
    // The repeat starts after the first step is done and shown, so even a short click moves by one
    // unit.
    app_button_repeat_start(app, button);
}

// ---- the work row ----

void work_row(App& app, Point at)
{
    const PanelCells& c = app.settings.panel;
    app.subsystems.app_stop_view_animation(app);
    // The right edge of the label divides the row: left of it the work is defined by points, and
    // the rest opens the pitch command.
    if (at.x < c.workLabel[0].right) {
        draw_cell(app, c.workLabel[0], ui_text("\t被切削材\t", "\tWork\t"), StatusBorder::Sunken);
        app.platform.post_command(kCmdDefineWorkByPoints);
        return;
    }
    // The value is formatted again because the cell is painted whole, text and border together;
    // without it the sunken cell would lose its number.
    const double pitch = panel_shown_pitch(app_panel_inputs(app));
    draw_cell(app, c.workValue[0],
              ui_english() ? num_format("\tPitch:%5.3f\t", pitch) : num_format("\t精度:%5.3f\t", pitch),
              StatusBorder::Sunken);
    app.platform.post_command(kCmdPitchDialog);
}

// Shared by the cells that only start a command: the cell is shown sunken first, then the command
// is posted instead of being called from within the press.
void pressed_command(App& app, const Rect32& r, const char* japanese, const char* english, uint32_t id)
{
    app.subsystems.app_stop_view_animation(app);
    draw_cell(app, r, ui_text(japanese, english), StatusBorder::Sunken);
    app.platform.post_command(id);
}

}  // namespace

// ---- the painter ----

void AppPanelPainter::paint(const std::vector<StatusCell>& cells)
{
    // Returning before the union keeps an empty rectangle from being reported to the view when
    // nothing was painted.
    if (!window || cells.empty()) return;
    window->paint(cells);
    Rect drawn;
    for (const StatusCell& c : cells)
        drawn = rect_union(drawn, Rect{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom});
    // The view is told once, with the rectangle that encloses all the painted cells, not once for
    // each cell.
    app_view_window_drawn(app, drawn);
}

int32_t AppPanelPainter::text_width(std::string_view text) { return window ? window->text_width(text) : 0; }

// ---- start-up and teardown ----

void app_panel_create(App& app)
{
    // Batch mode gets no painter, which is what makes drawing() false and the draw functions below
    // return early.
    if (app_batch(app)) return;
    const int32_t font = app.state.font_height > 0 ? app.state.font_height : 12;
    app.panel.painter.window = app.platform.window_status_painter(font);
    // With no surface remembered, app_panel_surface_new reports any surface that has pixels as new
    // until the first app_panel_draw_all.
    app.panel.drawn_pixels = nullptr;
}

void app_panel_delete(App& app) { app.panel.painter.window.reset(); }

// ---- what the panel shows ----

PanelInputs app_panel_inputs(App& app)
{
    // The inputs are gathered afresh on each call, so a caller that changes the state must do so
    // before calling this for its redraw.
    const NcContext& nc = app.nc;
    PanelInputs in(app.controller, app.work, nc.state, nc.move);
    in.setting_pitch = app.settings.define.work_pitch;
    const Rect client = app.platform.client_rect();
    in.client_width = client.right;
    in.client_height = client.bottom;

    in.nc_path = nc.nc_path;
    in.sub_depth = nc.nc_sub_depth;
    // The name is taken only for a depth from 1 up that the level table really has; otherwise
    // sub_name keeps its default.
    if (nc.nc_sub_depth > 0 && size_t(nc.nc_sub_depth) < nc.sub.level.size())
        in.sub_name = nc.sub.level[size_t(nc.nc_sub_depth)].name;
    const NcExecutedLine shown = nc_executed_line(nc);
    if (shown.queued) {
        in.read_ahead = 1;
        in.queued_line = shown.line;
        in.queued_text = shown.text;
    }
    in.read_plugin = nc.read_plugin_slot >= 0 ? 1 : 0;

    in.run_mode = app.run.sim.RunMode;
    in.paused = app.state.gate.phase == RunPhase::Paused ? 1 : 0;
    // A waiting flag counts only while the run is paused.
    in.waiting_for_file = in.paused && app.run.pause.waiting ? 1 : 0;

    const AppState& st = app.state;
    in.cursor_mode = st.cursor_mode;
    in.point_count = st.trace_count;
    // The point the last pick or stroke wrote: a measuring pick and a stroke add it, the other
    // picks overwrite the record after the last one. A list emptied since shows none.
    const int32_t last = st.trace_last <= st.trace_count ? st.trace_last : -1;
    // A record one past the list is allowed: with trace_count 3, a trace_last of 3 is still shown,
    // while 4 gives -1 above. The size test keeps the read inside the vector.
    if (last >= 0 && size_t(last) < st.trace_points.size()) {
        const TracePoint& p = st.trace_points[size_t(last)];
        in.last_point = {p.x, p.y, p.z};
    }
    in.measure = app.pick.measure;

    // The cells are enabled under the same condition that exchange_cells applies to a press, so
    // what is shown and what reacts agree.
    OffsetExchange* module = app.links->offset_exchange();
    in.sync_enabled = module && app.panel.exchange_enabled ? 1 : 0;
    in.sync_get = module && module->offers_get() ? 1 : 0;
    in.sync_put = module && module->offers_put() ? 1 : 0;
    return in;
}

InfoPanel app_info_panel(App& app)
{
    // The GO and ESC cells blink with the paused run.
    app.panel.state.go_esc_blink = app.run.pause.blink_state;
    // The painter is null when nothing can be drawn, so a panel can be built without testing
    // drawing() first, as app_panel_press does.
    return InfoPanel{app.settings.panel, app.panel.state, drawing(app) ? &app.panel.painter : nullptr};
}

TitleInputs app_title_inputs(App& app)
{
    TitleInputs in;
    const Settings& s = app.settings;
    in.machine_name = app.machine.name;
    in.nc_selected = app.run.nc_selected > 0 ? 1 : 0;
    in.nc_path = app.nc.nc_path;
    in.work_path = app.state.work_file_path;
    in.tool_table_path = s.table.tool_table_path;
    in.controller_path = s.table.controller_path;
    in.machine_path = s.table.machine_path;
    // A shape of 0 means that no work is held.
    in.work_exists = app.work.shape != 0 ? 1 : 0;
    in.colour_by_direction = s.define.colour_by_direction;
    in.mesh_step = app.screen.meshStep;
    in.paused = app.state.gate.phase == RunPhase::Paused ? 1 : 0;
    const RunPauseState& pause = app.run.pause;
    in.go_esc_blink = pause.blink_state;
    in.waiting_for_file = in.paused && pause.waiting ? 1 : 0;
    // A wait_index outside waitCodes, such as a negative one, leaves wait_m_code at its default.
    if (pause.wait_index >= 0 && size_t(pause.wait_index) < app.controller.waitCodes.size())
        in.wait_m_code = app.controller.waitCodes[size_t(pause.wait_index)];
    in.offset_alarm = app.nc.state.offsetAlarm != 0 ? 1 : 0;
    in.interference_pending = app.run.interference.interference != 0 ? 1 : 0;
    in.check_interference = s.checks.interference;
    in.check_holder = s.checks.holder;
    in.check_flute_length = s.checks.fluteLength;
    in.check_chip_width = s.checks.chipWidth;
    in.sync_mode = s.sync.sync_mode;
    in.closing = app.state.close_waiting;
    return in;
}

bool app_panel_surface_new(App& app)
{
    const SurfaceView s = app.platform.window_surface();
    const AppPanel& p = app.panel;
    // Size is compared as well as the address, because a new surface may be allocated where the
    // old one was.
    return s.pixels != p.drawn_pixels || s.width != p.drawn_width || s.height != p.drawn_height;
}

void app_panel_draw_all(App& app)
{
    if (!drawing(app)) return;
    InfoPanel panel = app_info_panel(app);
    draw_info_panel(panel, app_panel_inputs(app));
    // Only a full draw records the surface. The partial draws below do not, so a replaced surface
    // keeps counting as new until every cell has been drawn on it.
    const SurfaceView s = app.platform.window_surface();
    app.panel.drawn_pixels = s.pixels;
    app.panel.drawn_width = s.width;
    app.panel.drawn_height = s.height;
}

void app_panel_draw_nc(App& app)
{
    // The partial draws share this form: leave early when nothing can be shown, before the inputs
    // are gathered, then draw one group of cells from the current state.
    if (!drawing(app)) return;
    InfoPanel panel = app_info_panel(app);
    draw_panel_nc_cells(panel, app_panel_inputs(app));
}

// force is handed on to the drawing unchanged; the calls from a press pass 1.
void app_panel_draw_control_point(App& app, int32_t force)
{
    if (!drawing(app)) return;
    InfoPanel panel = app_info_panel(app);
    draw_panel_control_point(panel, app_panel_inputs(app), force);
}

void app_panel_draw_run_modes(App& app)
{
    if (!drawing(app)) return;
    InfoPanel panel = app_info_panel(app);
    draw_panel_run_modes(panel, app_panel_inputs(app));
}

void app_panel_draw_position(App& app)
{
    if (!drawing(app)) return;
    InfoPanel panel = app_info_panel(app);
    draw_status_position(panel, app_panel_inputs(app));
}

void app_panel_draw_extents(App& app)
{
    if (!drawing(app)) return;
    InfoPanel panel = app_info_panel(app);
    draw_panel_work_extents(panel, app_panel_inputs(app));
}

void app_panel_draw_measure(App& app)
{
    if (!drawing(app)) return;
    InfoPanel panel = app_info_panel(app);
    draw_status_measure(panel, app_panel_inputs(app));
}

void app_panel_draw_cell_text(App& app, int32_t state, double gap_a, double gap_b)
{
    if (!drawing(app)) return;
    InfoPanel panel = app_info_panel(app);
    draw_panel_cell_text(panel, app_panel_inputs(app), state, gap_a, gap_b);
}

// All six buttons are painted raised in one go, so the caller need not know which one was pressed.
void app_panel_draw_step_buttons_raised(App& app)
{
    if (!drawing(app)) return;
    const PanelCells& c = app.settings.panel;
    std::vector<StatusCell> cells;
    for (size_t k = 0; k < 3; ++k) {
        cells.push_back(panel_cell(c.minusButton[k], "\t-", StatusBorder::Raised, app.controller));
        cells.push_back(panel_cell(c.plusButton[k], "\t+", StatusBorder::Raised, app.controller));
    }
    app.panel.painter.paint(cells);
}

void app_panel_run_line(App& app, int32_t line, std::string_view text)
{
    if (app_batch(app)) return;
    // The line goes into the panel state before the draw, because app_panel_draw_nc takes the
    // state from there and not from its arguments.
    panel_show_run_line(app.panel.state, text, line);
    app_panel_draw_nc(app);
}

void app_panel_current_line(App& app)
{
    if (app_batch(app)) return;
    const NcExecutedLine shown = nc_executed_line(app.nc);
    std::string_view text = shown.text;
    // At most one line end is cut off, so that it does not reach the cell text.
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    app_panel_run_line(app, shown.line, text);
}

void app_panel_blink(App& app)
{
    // This only redraws: the blink phase is read from the pause state by app_info_panel and is not
    // switched here.
    app_panel_draw_run_modes(app);
    // In batch mode the title shows the progress.
    if (!app_batch(app)) app.subsystems.app_update_title(app);
}

// ---- clicks ----

int app_panel_press(App& app, Point at)
{
    // The cells are tested in a fixed order and the first that matches takes the press, returning
    // 1. A result of 0 tells the caller that the point belongs to no cell of the panel.
    const PanelCells& c = app.settings.panel;
    AppSubsystems& sub = app.subsystems;

    if (hit(at, c.controllerName)) {
        sub.app_stop_view_animation(app);
        app.links->ext_shell_open(app.settings.editor.exec_file_editors[1], app.settings.table.controller_path);
        return 1;
    }
    if (hit(at, c.controlPointTitle)) {
        pressed_command(app, c.controlPointTitle, "\t制御点座標値", "\tControl Point", kCmdControlPoint);
        return 1;
    }
    if (hit(at, c.dCodeButton)) {
        pressed_command(app, c.dCodeButton, "\t径補正値", "\tD-Code", kCmdDCode);
        return 1;
    }
    if (hit(at, c.hCodeButton)) {
        pressed_command(app, c.hCodeButton, "\t長補正値", "\tH-Code", kCmdHCode);
        return 1;
    }
    if (hit(at, c.workpieceButton)) {
        pressed_command(app, c.workpieceButton, "\tﾜｰｸ座標", "\tWorkpiece", kCmdWorkCoordinates);
        return 1;
    }
    for (size_t k = 0; k < 3; ++k) {
        // The label and the value of each of the three axes act as one button, and all of them
        // flip the same toggle.
        if (!hit(at, c.axisLabel[k]) && !hit(at, c.axisValue[k])) continue;
        InfoPanelState& st = app.panel.state;
        // The toggle is flipped before the panel and its inputs are built, so that the redraw
        // shows the new choice.
        st.panel_cp_toggle = st.panel_cp_toggle ? 0 : 1;
        InfoPanel panel = app_info_panel(app);
        const PanelInputs in = app_panel_inputs(app);
        draw_panel_value_cells(panel, in);
        draw_panel_control_point(panel, in, 1);
        return 1;
    }
    // Only rows 2 to 4 of the measured block react; a press on rows 0 or 1 goes on to the tests
    // below.
    for (size_t r = 2; r <= 4; ++r) {
        if (!hit(at, c.measuredLabel[r]) && !hit(at, c.measuredValue[r])) continue;
        InfoPanelState& st = app.panel.state;
        st.panel_measure_toggle = st.panel_measure_toggle ? 0 : 1;
        InfoPanel panel = app_info_panel(app);
        const PanelInputs in = app_panel_inputs(app);
        draw_panel_axis_labels(panel, in);
        draw_status_position(panel, in);
        return 1;
    }
    // Without a usable module, or for a direction it does not offer, the press falls through to
    // the later cells.
    if (OffsetExchange* module = exchange_cells(app)) {
        if (module->offers_get() && hit(at, c.getButton)) {
            exchange_get(app, *module);
            return 1;
        }
        if (module->offers_put() && hit(at, c.putButton)) {
            exchange_put(app, *module);
            return 1;
        }
    }
    const struct {
        const Rect32& cell;
        int32_t mode;
    } modes[] = {{c.nonStopButton, kRunModeNone},
                 {c.m01StopButton, kRunModeM01},
                 {c.singleBlockButton, kRunModeSingle},
                 {c.definedStopsButton, kRunModeStopLines}};
    for (const auto& m : modes) {
        if (!hit(at, m.cell)) continue;
        stop_mode_cell(app, m.mode);
        return 1;
    }
    const bool paused = app.state.gate.phase == RunPhase::Paused;
    // GO needs a paused run that is not waiting for a file, while ESC below also works during the
    // wait. With no paused run neither cell takes the press.
    if (paused && !app.run.pause.waiting && hit(at, c.goButton)) {
        app.subsystems.app_resume_paused_run(app);
        return 1;
    }
    if (paused && hit(at, c.escButton)) {
        app.subsystems.app_escape_paused_run(app, false);
        return 1;
    }
    // The label, the text and whatever lies between them form one area, with the left and top
    // edges inside and the right and bottom edges outside.
    if (at.x >= c.ncLabel.left && at.x < c.ncText.right && at.y >= c.ncLabel.top && at.y < c.ncText.bottom) {
        app.platform.post_command(kCmdOpenInEditor);
        return 1;
    }
    // The height of the label decides for the whole row; work_row then tells its two parts apart
    // by x.
    if (at.x >= c.workLabel[0].left && at.x < c.workValue[0].right && at.y >= c.workLabel[0].top &&
        at.y < c.workLabel[0].bottom) {
        work_row(app, at);
        return 1;
    }
    // Only x is tested here, so this must stay after the cells that could lie in the same columns.
    // step_buttons finds the axis from y, and the press counts as handled even when it meets no
    // row.
    if (at.x >= c.plusButton[0].left && at.x < c.minusButton[0].right) {
        step_buttons(app, at);
        return 1;
    }
    return 0;
}

void app_panel_release(App& app)
{
    TimerState& t = app.timers;
    // A release that follows a press elsewhere finds 0 here and draws nothing. Otherwise the
    // repeat is stopped before the buttons are raised.
    if (t.held_button == 0) return;
    app_button_repeat_stop(app);
    t.held_button = 0;
    app_panel_draw_step_buttons_raised(app);
}
