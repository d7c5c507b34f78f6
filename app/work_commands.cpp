// The work commands of the shell; see work_commands.h.
#include "app/work_commands.h"

#include <cstdio>
#include <span>
#include <string>

#include "app/app.h"
#include "app/batch.h"
#include "core/definition_host.h"
#include "core/lang.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "work/work_files.h"
#include "work/work_pitch.h"

namespace {

// Loads and saves the work for the shell. app_load_work takes its path from the app state, looks a
// command-line name up through find_named_work, and then makes a uniform block with
// define_from_box or reads a file with load_dmf. Those two tell the user about a failure
// themselves and return a batch exit code, which app_load_work passes to app_step_failed;
// app_save_work reports and records its own failures. Tool profile and move pitch depend on the
// grid pitch, so both ways of loading select the tool and limit the move pitch again. Only after
// success is the control point placed and, outside batch mode, the view fitted and repainted.
constexpr uint32_t kLoadWorkCommand = 32784;
constexpr uint32_t kSaveWorkCommand = 32786;

// The spans view the arrays inside app.nc.state and copy nothing: a write through the link changes
// the live tool position or origin, and the link must not outlive app.
UndoNcLink undo_link(App& app)
{
    return {std::span<double, 3>(app.nc.state.toolPosition), std::span<double, 3>(app.nc.state.origin)};
}

// Tests by really opening the file for reading, so one that exists but may not be read counts as
// missing.
bool opens(const std::string& path)
{
    FILE* f = txt_fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// Declined is kept apart from Missing because the user has already answered a question about the
// file: the caller then shows no second message, but records the failed step in both cases.
enum class Found { Yes, Declined, Missing };

// Finds the work file the command line named: in the work folder, else (when the user accepts
// it) in the program folder. `path` becomes the file found.
Found find_named_work(App& app, std::string& path)
{
    std::string resolved = txt_resolve_file(app.settings.paths, app.settings.dmf.dmf_dir, path);
    if (opens(resolved)) {
        path = resolved;
        return Found::Yes;
    }
    std::string beside = txt_path_join(app.settings.paths.programDir, path);
    // With no program folder known, the second place is not tried and the answer is Missing.
    if (!app.settings.paths.programDir.empty() && opens(beside)) {
        if (!app.messages.question_yes_no(
                ui_text("プログラム側ディレクトリのものでもよいですか？", "Is the one of the program side folder acceptable?"),
                beside))
            return Found::Declined;
        path = beside;
        return Found::Yes;
    }
    return Found::Missing;
}

void report_missing_work(App& app, const std::string& path)
{
    const CommandLine& cl = app.command_line;
    // In these modes the message goes to the log, so that no box waits for an answer. For example,
    // run_request 5 logs, while run_request 4 without a step option or batch mode shows the box.
    const bool unattended = app_batch(app) || cl.run_request >= 5 || cl.step_offset != 0 || cl.step_paint != 0 ||
                            cl.step_strip_pen != 0;
    if (unattended)
        app.messages.log_entry(path + ui_text(" - 被切削材データが存在しません", " - The Work data does not exist."));
    else
        app.messages.message_box(ui_text("被切削材データが存在しません", "The Work data does not exist."), path);
}

// The box test of the two-corner definition: the first axis whose maximum does not exceed its
// minimum is named.
bool box_is_valid(App& app, const std::array<double, 3>& lo, const std::array<double, 3>& hi)
{
    static constexpr const char* kJapanese[3] = {"X値の最大最小が逆転しています", "Y値の最大最小が逆転しています",
                                                 "Z値の最大最小が逆転しています"};
    static constexpr const char* kEnglish[3] = {"The maximum and the minimum of X value are reversed.",
                                                "The maximum and the minimum of Y value are reversed.",
                                                "The maximum and the minimum of Z value are reversed."};
    for (size_t axis = 0; axis < 3; ++axis) {
        // Written as "maximum greater than minimum" so that an equal pair fails too: a box from 0
        // to 0 in Z is refused, and so is an axis holding a NaN, for which the comparison is
        // false.
        if (hi[axis] > lo[axis]) continue;
        app.messages.message_box(ui_text(kJapanese[axis], kEnglish[axis]), "velmor");
        return false;
    }
    return true;
}

// A new uniform block of the work box, as a load without a file name makes it.
int define_from_box(App& app)
{
    const std::array<double, 3> lo = app.settings.dmf.block_min, hi = app.settings.dmf.block_max;
    if (!box_is_valid(app, lo, hi)) return kBatchExitWork;
    // The pitch comes first because the move pitch limit, the tool selection and the grid below
    // all take it.
    const double pitch = work_choose_pitch(app.settings.define, lo, hi);
    app_limit_move_pitch(app, pitch);
    NullDefinitionHost definitions;
    ToolContext ctx{app.settings, app.machine, definitions, pitch};
    ttl_select_tool(app.current_tool, app.tool_table, ctx, app.tool_table.initial_tool, 0, pitch);
    const int rc = work_define_block(app.work, app.work_state, *app.display, app.settings.define, lo, hi, pitch,
                                     undo_link(app));
    // Success is 1 here, unlike work_load_dmf, which is compared with kWorkFileOk. Of the
    // failures, -1 is a bad box or pitch, -9 is reported together with app.work_state.refused, and
    // any other code is told as a memory shortage without it.
    if (rc == 1) return kBatchExitOk;
    if (rc == -1)
        app.messages.message_box(ui_text("被切削材の範囲またはピッチが正しくありません。", "The work box or its pitch is not valid."),
                                 "Work Size");
    else if (rc == -9)
        work_report_memory_over(app.messages, app.work_state.refused);
    else
        work_report_memory_over(app.messages);
    // A refusal before anything was freed keeps the held work, and its picture with it.
    if (app.work.shape == 0) app_blank_view(app);
    return kBatchExitWork;
}

int load_dmf(App& app, const std::string& path)
{
    const int rc = work_load_dmf(path, app.work, app.work_state, app.dmf_state, *app.display, app.settings.define,
                                 app.settings.dmf, undo_link(app));
    if (rc != kWorkFileOk) {
        work_report_load_result(app.messages, rc, &app.work_state.refused);
        if (app.work.shape == 0) app_blank_view(app);
        // Only a lack of resources counts as a failure of the work; every other load error is put
        // down to the input file.
        return rc == kWorkFileNoResources ? kBatchExitWork : kBatchExitInput;
    }
    // The current tool's profile and clearances follow the pitch of the work it cuts.
    NullDefinitionHost definitions;
    // A negative number means that no tool is in the spindle, so the table's initial tool is
    // taken; number 0 counts as a tool held.
    const int32_t tool = app.run.tool_in_spindle >= 0 ? app.run.tool_in_spindle : app.tool_table.initial_tool;
    ttl_select_tool(app.current_tool, app.tool_table, ToolContext{app.settings, app.machine, definitions, app.work.pitch},
                    tool, 0, app.work.pitch);
    DefineSettings& d = app.settings.define;
    d.work_pitch_setting = app.work.pitch;
    // The automatic move pitch is derived from the new grid pitch before the limit is applied, so
    // the limit has the last word. With a pitch of 0.1 and a factor of 0.5 it becomes 0.05, and is
    // then raised if that is too fine.
    if (d.move_pitch_auto) d.move_pitch = app.work.pitch * d.move_pitch_factor;
    app_limit_move_pitch(app, app.work.pitch);
    // The folder of the loaded file is where the next one is looked for.
    const size_t slash = path.find_last_of("/\\");
    // The separator stays on the folder: "/work/a.dmf" gives "/work/". A name without a separator
    // leaves the folder as it was.
    if (slash != std::string::npos) app.settings.dmf.dmf_dir = path.substr(0, slash + 1);
    return kBatchExitOk;
}

// The control point of a new work by NEW CONTROL POINTD: the box corner at the top, the current
// point raised to the top, or SPECIFIED POINTD.
void place_control_point(App& app)
{
    std::array<double, 3>& p = app.nc.state.toolPosition;
    const WorkGrid& w = app.work;
    switch (app.settings.define.new_control_point_dmf) {
    case 0: p = {w.originX, w.originY, w.topZ}; break;
    case 1:
        // X and Y stay, and Z is only ever raised: with the top at 20, a Z of 5 becomes 20 and a Z
        // of 50 stays.
        if (p[2] < w.topZ) p[2] = w.topZ;
        break;
    case 2: p = app.settings.define.specified_point_dmf; break;
    default: break;
    }
}

}  // namespace

void app_limit_move_pitch(App& app, double workPitch)
{
    DefineSettings& d = app.settings.define;
    // Read before the call, which overwrites d.move_pitch; the log line needs both values.
    const double before = d.move_pitch;
    if (!cfg_limit_move_pitch(d, workPitch)) return;
    const std::string from = num_format("%g", before), to = num_format("%g", d.move_pitch);
    app.messages.log_entry(ui_english() ? "PITCH(MOVE) " + from + " is finer than the work grid can show: raised to " + to + "."
                                        : "PITCH(MOVE) " + from + " は被切削材のグリッドより細かすぎるため " + to +
                                              " にしました。");
}

int64_t app_load_work(App& app)
{
    AppState& st = app.state;
    // Without a drop or a work on the command line the name would have to come from a dialog, so
    // the command is answered as unavailable. An empty path gets past this test when the command
    // line gave the work, and then means a block of the work box.
    const bool by_drop = st.file_named_by_drop != 0;
    if (!by_drop && !app.command_line.cl_work_given)
        return app_command_unavailable(app, kLoadWorkCommand, ui_text("ファイル選択", "the file dialog"));

    std::string path = st.work_file_path;
    st.work_loaded = 0;
    // A dropped path is used as it stands; only a command-line name is searched for in the
    // folders.
    if (!path.empty() && !by_drop) {
        const Found found = find_named_work(app, path);
        if (found != Found::Yes) {
            st.file_named_by_drop = 0;
            if (found == Found::Missing) report_missing_work(app, path);
            app_step_failed(app, kBatchExitInput);
            return 0;
        }
        st.work_file_path = path;
    }
    // Set once a named file is settled on; a block made from the box leaves it at 0.
    if (!path.empty()) st.work_loaded = 1;
    // Cleared here and on the early return above, so that the next load is not taken for a drop.
    st.file_named_by_drop = 0;

    int failure = kBatchExitOk;
    if (path.empty()) {
        failure = define_from_box(app);
    } else if (path_ext_is(path, ".DMF") || path_ext_is(path, ".DMFZ")) {
        failure = load_dmf(app, path);
    } else {
        return app_command_unavailable(app, kLoadWorkCommand,
                                       ui_text("STL・DME・プラグイン形式の読み込み", "loading STL, .DME and plug-in work files"));
    }
    // The helper has already told the user, so the failure is only recorded here, and the control
    // point and view are left alone.
    if (failure != kBatchExitOk) {
        app_step_failed(app, failure);
        return 0;
    }

    if (!app.command_line.cl_control_point_given) place_control_point(app);
    // A control point from the command line holds for one load only; the next one follows the
    // setting again.
    app.command_line.cl_control_point_given = 0;
    st.trace_count = 0;
    app_menu_enable_after_load(app);
    if (app_batch(app)) return 0;
    // The order matters: the fit works on the updated rotation, and the projection needs both the
    // rotation and the scale of the fit.
    app.subsystems.draw_view_update_rotation(app);
    app.subsystems.draw_view_zoom_to_fit(app);
    app.display->draw_project_grid();
    // The paint that follows draws the panel too: the new work's extents and pitch.
    st.panel_dirty = 1;
    // The redraw flags have to be set before the invalidate and update below, or the paint would
    // not know that everything changed.
    st.redraw_all = 1;
    app.platform.window_invalidate(&st.view_rect);
    app.platform.window_update();
    app.subsystems.app_update_menu(app);
    return 0;
}

int64_t app_save_work(App& app, int64_t kind)
{
    if (kind == 0) return app_command_unavailable(app, kSaveWorkCommand, ui_text("保存ダイアログ", "the save dialog"));
    if (app.work.allocated == 0 || app.work.shape == 0) {
        app.messages.message_box(ui_text("保存する被切削材がありません。", "There is no work to save."), "Write Error");
        app_step_failed(app, kBatchExitSave);
        return 0;
    }
    std::string path = app.command_line.output_path;
    if (path.empty()) {
        app.messages.message_box(ui_text("出力ファイルが指定されていません。", "No output file was named."), "Write Error");
        app_step_failed(app, kBatchExitSave);
        return 0;
    }
    // A bare name goes into the work folder of the start, not that of the last load.
    if (!path_has_separator(path)) path = txt_path_join(app.settings.dmf.dmf_dir_start, path);

    // The extension decides before the kind does: kind 3 with "part.dmf" still writes a DMF, while
    // kind 3 with "part.stl" is passed on as 3.
    int save_kind = kSaveDmf;
    if (path_ext_is(path, ".STL") || path_ext_is(path, ".WRL")) {
        save_kind = int(kind);
    } else if (kind > kSaveVrmlPoints) {
        return app_command_unavailable(app, kSaveWorkCommand, ui_text("SAVEプラグインによる保存", "saving through a SAVE plug-in"));
    }
    // Catches what the STL and WRL branch took over unchecked: kind 7 with "part.stl" is refused
    // here, whereas with another extension it has already been answered as a plug-in save.
    if (save_kind < kSaveDmf || save_kind > kSaveVrmlPoints) {
        app.messages.message_box(ui_text("保存形式が正しくありません。", "The save kind is not valid."), "Write Error");
        app_step_failed(app, kBatchExitSave);
        return 0;
    }
    // Slot 0 of the colour table is the work colour.
    const int rc = work_save_file(app.work, app.dmf_state, app.settings.dmf, save_kind, path, app.settings.colours.colours[0]);
    // The command returns 0 on failure as well; the batch learns of it through app_step_failed.
    if (rc != kWorkFileOk) {
        work_report_save_result(app.messages, rc);
        app_step_failed(app, kBatchExitSave);
    }
    return 0;
}
