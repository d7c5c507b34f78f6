// Defining the work as a block; see work_define.h.
#include "app/dialogs/work_define.h"

#include <cmath>
#include <string>

#include "app/shell/app.h"
#include "app/display/app_tool_view.h"
#include "app/dialogs/work_commands.h"
#include "app/dialogs/work_dialogs.h"
#include "app/dialogs/work_edit.h"
#include "core/definition_host.h"
#include "core/lang.h"
#include "platform/profile.h"
#include "work/work_model.h"
#include "work/work_pitch.h"

namespace {

bool positive(double v) { return std::isfinite(v) && v > 0.0; }

// The message of a number of the definition that must be above 0, naming its field.
void report_not_positive(App& app, const char* japanese, const char* english)
{
    app.messages.message_box(std::string(ui_text(japanese, english)) +
                                 ui_text("は0より大きい数値で指定してください。", " must be a number above 0."),
                             "Work Size");
}

bool field_positive(App& app, double value, const char* japanese, const char* english)
{
    if (positive(value)) return true;
    report_not_positive(app, japanese, english);
    return false;
}

// The control point's reset copy and the origin of the work coordinates after a new block.
void settle_control_point(App& app)
{
    app.nc.state.home = app.nc.state.toolPosition;
}

void draw_work_cell_raised(App& app)
{
    if (app_batch(app)) return;
    app.panel.painter.paint({panel_cell(app.settings.panel.workLabel[0], ui_text("\t被切削材\t", "\tWork\t"),
                                        StatusBorder::Raised, app.controller)});
}

// A new block from lo to hi in place of the held work, with its control point; the typed
// corners also put the work origin back to the interpreter's start.
void define_block(App& app, const std::array<double, 3>& lo, const std::array<double, 3>& hi, bool reset_origin)
{
    WorkGridPlan plan;
    const int32_t sized = app_size_work_grid(app, lo, hi, plan);
    if (sized != kWorkSizeOk) {
        app_report_work_size(app, sized);
        return;
    }
    app.platform.set_cursor(CursorShape::Wait);
    if (app_set_up_work_grid(app, plan) != 1) {
        draw_work_cell_raised(app);
        app.subsystems.view_restore_cursor(app);
        return;
    }
    app_new_control_point(app);
    app.state.work_file_path.clear();
    settle_control_point(app);
    if (reset_origin) nc_init_work_origin(app.nc);
    app_show_new_work(app);
    app.subsystems.app_update_menu(app);
    app.subsystems.view_restore_cursor(app);
}

// The block of the corners typed in dialog 148.
void define_from_corners(App& app)
{
    const std::array<double, 3> lo = app.settings.dmf.block_min, hi = app.settings.dmf.block_max;
    if (!app_work_box_valid(app, lo, hi)) return;
    define_block(app, lo, hi, true);
}

// The block of dialog 275: placed on the origin by its side codes, moved by the work offsets in
// use, widened by the margins.
void define_from_origin(App& app)
{
    const InitialSize2& d = app.settings.dmf.initial_size2;
    static constexpr const char* kJapanese[3] = {"Xの幅", "Yの幅", "Zの高さ"};
    static constexpr const char* kEnglish[3] = {"The X width", "The Y width", "The Z height"};
    for (size_t axis = 0; axis < 3; ++axis)
        if (!field_positive(app, d.values[axis][0], kJapanese[axis], kEnglish[axis])) return;

    std::array<double, 3> lo{};
    const WorkOffsetTable& offsets = app.offsets.workOffsets;
    const int32_t system = app.nc.state.workIndex;
    for (size_t axis = 0; axis < 3; ++axis) {
        const double size = d.values[axis][0];
        const int32_t side = d.side[axis];
        lo[axis] = side < 0 ? 0.0 : side == 0 ? -size / 2.0 : -size;
        lo[axis] += offsets.offset[0][axis];
        if (system > 0 && size_t(system) < offsets.offset.size()) lo[axis] += offsets.offset[size_t(system)][axis];
        lo[axis] -= d.values[axis][1];
    }
    // The bottom margin lowers the whole block; the height above it is the size and the top margin.
    const std::array<double, 3> hi{lo[0] + d.values[0][0] + d.values[0][1] + d.values[0][2],
                                   lo[1] + d.values[1][0] + d.values[1][1] + d.values[1][2],
                                   lo[2] + d.values[2][0] + d.values[2][2]};
    define_block(app, lo, hi, false);
}

}  // namespace

void app_select_tool_for_pitch(App& app, int32_t tool, double pitch)
{
    AppDefinitionHost definitions(app);
    ToolContext ctx{app.settings, app.machine, definitions, pitch};
    ttl_select_tool(app.current_tool, app.tool_table, ctx, tool, 0, pitch);
}

int32_t app_size_work_grid(App& app, const std::array<double, 3>& boxMin, const std::array<double, 3>& boxMax,
                           WorkGridPlan& plan)
{
    DefineSettings& d = app.settings.define;
    // The pitch settings follow a grid only when it can be had.
    const double kept_pitch = d.work_pitch_setting, kept_move = d.move_pitch;
    const double pitch = work_choose_pitch(d, boxMin, boxMax);
    int32_t result = kWorkSizeOk;
    WorkSize size;
    if (!positive(pitch)) {
        result = kWorkSizeBadPitch;
    } else {
        const int rc = work_size_block(app.work, boxMin, boxMax, pitch, size);
        result = rc == 1 ? kWorkSizeOk : rc == -9 ? kWorkSizeTooBig : kWorkSizeBadBox;
    }
    // What a refused grid asked for, for the message.
    app.work_state.refused = result == kWorkSizeTooBig ? size : WorkSize{};
    if (result != kWorkSizeOk) {
        d.work_pitch_setting = kept_pitch;
        d.move_pitch = kept_move;
        return result;
    }
    app_limit_move_pitch(app, pitch);
    app_select_tool_for_pitch(app, app.tool_table.initial_tool, pitch);
    plan.pitch = pitch;
    plan.size = size;
    plan.boxMin = boxMin;
    plan.boxMax = {boxMin[0] + double(size.nx - 1) * pitch, boxMin[1] + double(size.ny - 1) * pitch, boxMax[2]};
    return kWorkSizeOk;
}

void app_report_work_size(App& app, int32_t result)
{
    if (result == kWorkSizeTooBig) {
        work_report_memory_over(app.messages, app.work_state.refused);
    } else if (result == kWorkSizeBadPitch) {
        report_not_positive(app, "精度", "The pitch");
    } else if (result != kWorkSizeOk) {
        app.messages.message_box(ui_text("被切削材の範囲が正しくありません。", "The work box is not valid."), "Work Size");
    }
}

int app_set_up_work_grid(App& app, const WorkGridPlan& plan)
{
    const int rc = work_define_block(app.work, app.work_state, *app.display, app.settings.define, plan.boxMin,
                                     plan.boxMax, plan.pitch, app_undo_link(app));
    if (rc == 1) {
        // The overlay of the difference keys belongs to the work replaced.
        app.state.difference_display = 0;
        app.state.trace_count = 0;
        work_free_basic_model(app.work);
        return 1;
    }
    if (rc == 0) {
        work_report_alloc_failed(app.messages, app.work);
        app_blank_view(app);
    } else {
        app_report_work_size(app, rc == -9 ? kWorkSizeTooBig : kWorkSizeBadBox);
    }
    return 0;
}

void app_new_control_point(App& app)
{
    static constexpr const char* kRules[3] = {"BOX-TOP", "CURRENT", "SPECIFY"};
    const DefineSettings& d = app.settings.define;
    const WorkGrid& w = app.work;
    std::array<double, 3>& p = app.nc.state.toolPosition;
    switch (d.new_control_point) {
    case 0: p = {w.originX, w.originY, w.topZ}; break;
    case 1:
        if (p[2] < w.topZ) p[2] = w.topZ;
        break;
    case 2: p = d.specified_point; break;
    default: return;
    }
    const std::string& path = app.settings.paths.settingsPath;
    if (path.empty()) return;
    if (profile_write_string(path, "Define", "NEW CONTROL POINT", kRules[d.new_control_point]) == 1) return;
    app.messages.message_box(ui_text("NEW CONTROL POINTを設定ファイルに書き込めませんでした。",
                                     "NEW CONTROL POINT could not be written to the settings file."),
                             path);
}

bool app_work_box_valid(App& app, const std::array<double, 3>& lo, const std::array<double, 3>& hi)
{
    static constexpr const char* kJapanese[3] = {"X値の最大最小が逆転しています", "Y値の最大最小が逆転しています",
                                                 "Z値の最大最小が逆転しています"};
    static constexpr const char* kEnglish[3] = {"The maximum and the minimum of X value are reversed.",
                                                "The maximum and the minimum of Y value are reversed.",
                                                "The maximum and the minimum of Z value are reversed."};
    for (size_t axis = 0; axis < 3; ++axis) {
        if (hi[axis] > lo[axis]) continue;
        app.messages.message_box(ui_text(kJapanese[axis], kEnglish[axis]), "velmor");
        return false;
    }
    return true;
}

int64_t app_define_work_corners(App& app)
{
    // The dialog edits the work box: the held work's, else the initial one.
    DmfSettings& dmf = app.settings.dmf;
    if (app.work.shape != 0) {
        dmf.block_min = app.work.blockMin;
        dmf.block_max = app.work.blockMax;
    }
    if (dlg_work_corners(app) == 1) define_from_corners(app);
    draw_work_cell_raised(app);
    return 0;
}

int64_t app_define_work_origin(App& app)
{
    if (dlg_work_origin(app) == 1) define_from_origin(app);
    return 0;
}

void app_show_new_work(App& app, bool sound)
{
    if (app_batch(app)) return;
    AppState& st = app.state;
    app.subsystems.draw_view_update_rotation(app);
    app.subsystems.draw_view_zoom_to_fit(app);
    app.display->draw_project_grid();
    // The paint that follows draws the panel too: the new work's extents and pitch.
    st.panel_dirty = 1;
    st.redraw_all = 1;
    app.platform.window_invalidate(&st.view_rect);
    app.platform.window_update();
    if (sound && app.settings.define.sound_on) app.links->snd_play("workset.wav", false);
}
