// The work commands of the shell; see work_commands.h.
#include "app/dialogs/work_commands.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/base/batch.h"
#include "app/dialogs/edit_dialogs.h"
#include "app/dialogs/file_dialogs.h"
#include "app/dialogs/settings_dialogs.h"
#include "app/base/title.h"
#include "app/dialogs/work_define.h"
#include "app/dialogs/work_edit.h"
#include "core/command_ids.h"
#include "core/definition_host.h"
#include "core/lang.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "work/stl_import.h"
#include "work/work_files.h"
#include "work/work_model.h"
#include "work/work_pitch.h"
#include "work/work_reshape.h"

namespace {

constexpr uint32_t kSwingLoadCommand = cmd_id(CommandId::LoadWorkTurnAxis);
constexpr uint32_t kTurnOverLoadCommand = cmd_id(CommandId::LoadWorkTurnOver);

bool opens(const std::string& path)
{
    FILE* f = txt_fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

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
    const bool unattended = app_batch(app) || cl.run_request >= 5 || cl.step_offset != 0 || cl.step_paint != 0 ||
                            cl.step_strip_pen != 0;
    if (unattended)
        app.messages.log_entry(path + ui_text(" - 被切削材データが存在しません", " - The Work data does not exist."));
    else
        app.messages.message_box(ui_text("被切削材データが存在しません", "The Work data does not exist."), path);
}

// A new uniform block of the work box, as a load without a file name makes it.
int define_from_box(App& app)
{
    const std::array<double, 3> lo = app.settings.dmf.block_min, hi = app.settings.dmf.block_max;
    if (!app_work_box_valid(app, lo, hi)) return kBatchExitWork;
    WorkGridPlan plan;
    const int32_t sized = app_size_work_grid(app, lo, hi, plan);
    if (sized != kWorkSizeOk) {
        app_report_work_size(app, sized);
        return kBatchExitWork;
    }
    return app_set_up_work_grid(app, plan) == 1 ? kBatchExitOk : kBatchExitWork;
}

// The exit code of a failed load.
int load_failure_code(int rc)
{
    return (rc == kWorkFileNoResources || rc == kWorkFileBadPitch) ? kBatchExitWork : kBatchExitInput;
}

SwingParams command_line_swing(const CommandLine& cl)
{
    return SwingParams{cl.swing_on, cl.swing_axis, cl.swing_centre, cl.swing_angle, cl.swing_sin, cl.swing_cos};
}

// The swing dialog 235 chose.
SwingParams dialog_swing(const EditDialogValues& v)
{
    const double rad = v.swing_angle * 0.017453292519943295;
    return SwingParams{1, v.swing_axis, v.swing_centre, v.swing_angle, std::sin(rad), std::cos(rad)};
}

// A turn-over of the loaded work: the axis (1 X, 2 Y) and the paint bits it keeps.
struct TurnOver {
    int32_t on = 0, axis = 1;
    uint8_t keep = 0;
};

// A work file: read and checked whole in memory, then, unturned, loaded as it is; turned, its
// turned grid built beside the held work first. Returns kWorkFileOk or the failure
// (kWorkFileNoResources also when the layers could not be had: no work is held then).
int load_dmf(App& app, const std::string& path, const SwingParams& swing)
{
    WorkGrid& work = app.work;
    std::vector<uint8_t> bytes;
    DmfImage image;
    app.work_state.refused = WorkSize{};
    int rc = dmf_read_file(path, app.dmf_state, work, dmf_name_is_compressed(path), bytes, image, &app.work_state.refused);
    if (rc != kWorkFileOk) return rc;
    if (!swing.on) {
        rc = dmf_adopt(image, work, app.work_state, app.dmf_state, *app.display, app.settings.define);
        if (rc != kDmfOk) return kWorkFileNoResources;
    } else {
        WorkBuild build;
        DmfRotatedSource source;
        rc = dmf_scan_rotated(image, app.dmf_state, swing, work, build, source);
        if (rc != 1) return rc;
        if (work_build_alloc(work, build) != 1) return kWorkFileNoResources;
        dmf_read_rotated(image, swing, source, build);
        bytes = {};
        if (work_adopt_build(work, build, app.work_state, *app.display, app.settings.define) != 1)
            return kWorkFileNoResources;
    }
    // The current tool's profile and clearances follow the pitch of the work it cuts.
    const int32_t tool = app.run.tool_in_spindle >= 0 ? app.run.tool_in_spindle : app.tool_table.initial_tool;
    app_select_tool_for_pitch(app, tool, work.pitch);
    DefineSettings& d = app.settings.define;
    d.work_pitch_setting = work.pitch;
    if (d.move_pitch_auto) d.move_pitch = work.pitch * d.move_pitch_factor;
    app_limit_move_pitch(app, work.pitch);
    return kWorkFileOk;
}

// An STL or .DME model, built beside the held work; the initial tool's profile follows the
// new pitch.
int load_stl(App& app, const std::string& path, int kind, const SwingParams& swing)
{
    AppLoadHost host(app);
    const int rc =
        work_load_stl(host, kind, path, swing, app.work, app.work_state, *app.display, app.settings.define);
    if (rc == kWorkFileOk) {
        app_select_tool_for_pitch(app, app.tool_table.initial_tool, app.work.pitch);
        app_limit_move_pitch(app, app.work.pitch);
    }
    return rc;
}

// Loads the named file by its kind. Returns kWorkFileOk or the failure.
int load_named_work(App& app, const std::string& path, int& kind, const SwingParams& swing)
{
    kind = work_file_kind_by_name(path, app.subsystems.app_plug_load_slot_for_name(app, path));
    if (kind == kFileKindDmf) return load_dmf(app, path, swing);
    if (kind >= kFileKindPluginFirst && kind <= kFileKindPluginLast) {
        const int rc = app.subsystems.app_load_plugin_work(app, kind - kFileKindPluginFirst, path);
        // A swung load turns the work the module gave.
        if (rc != kWorkFileOk || !swing.on) return rc;
        return work_swing_held(app.work, app.work_state, app.dmf_state, *app.display, app.settings.define, swing);
    }
    if (kind == kFileKindStlText) kind = stl_detect_type(path);
    if (!work_kind_is_stl(kind)) return kWorkFileDestroyed;
    return load_stl(app, path, kind, swing);
}

// STL CHECK: the facets of the file drawn as red outlines over the work just drawn.
void draw_stl_check(App& app, int kind, const std::string& path)
{
    AppLoadHost host(app);
    app_view_stl_check(app, host, kind, path);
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
    const double before = d.move_pitch;
    if (!cfg_limit_move_pitch(d, workPitch)) return;
    const std::string from = num_format("%g", before), to = num_format("%g", d.move_pitch);
    app.messages.log_entry(ui_english() ? "PITCH(MOVE) " + from + " is finer than the work grid can show: raised to " + to + "."
                                        : "PITCH(MOVE) " + from + " は被切削材のグリッドより細かすぎるため " + to +
                                              " にしました。");
}

// ---- what a long load reports to ----

void AppLoadHost::progress_open(uint64_t total, std::string_view japanese, std::string_view english)
{
    if (!app.settings.define.progress_bar) return;
    dlg_progress_open(app.run.progress, ProgressCount, total, "", japanese, english);
    open = 1;
}

void AppLoadHost::progress_add(uint64_t units)
{
    if (open) dlg_progress_add(app.run.progress, units);
}

void AppLoadHost::progress_refresh()
{
    if (open) dlg_progress_update(app.run.progress);
}

void AppLoadHost::progress_close()
{
    if (!open) return;
    dlg_progress_close(app.run.progress);
    open = 0;
}

void AppLoadHost::pump()
{
    // Messages taken here meet the gate that AppWorkScope holds closed.
    if (app.state.pump_during_work) app.platform.pump_messages(true);
}

AppWorkScope::AppWorkScope(App& a) : app(a)
{
    RunGate& gate = app.state.gate;
    if (gate.phase != RunPhase::Idle) return;
    gate.phase = RunPhase::Running;
    app.platform.work_begin();
    closed = true;
}

AppWorkScope::~AppWorkScope()
{
    if (!closed) return;
    app.platform.work_end();
    RunGate& gate = app.state.gate;
    gate.phase = RunPhase::Idle;
    if (gate.close_pending) {
        gate.close_pending = 0;
        app.subsystems.app_request_exit(app);
    }
}

// ---- the load ----

namespace {

// The one-shot flags of a load and its cursor, cleared and restored on every way out.
struct LoadCleanup {
    explicit LoadCleanup(App& a) : app(a) {}
    ~LoadCleanup()
    {
        app.dialogs.files.swing_on = 0;
        app.dialogs.files.turn_over_load = 0;
        app.subsystems.view_restore_cursor(app);
    }
    App& app;
};

}  // namespace

int64_t app_load_work(App& app, uint32_t id)
{
    AppState& st = app.state;
    CommandLine& cl = app.command_line;
    FileDialogState& files = app.dialogs.files;
    LoadCleanup cleanup(app);
    const bool by_drop = st.file_named_by_drop != 0;
    const bool by_dialog = !by_drop && !cl.cl_work_given;
    // The work dialog names its OK button after the turned load it starts.
    files.swing_on = id == kSwingLoadCommand ? 1 : 0;
    files.turn_over_load = id == kTurnOverLoadCommand ? 1 : 0;

    // The swing and the turn-over of the command line serve this load only.
    SwingParams swing = command_line_swing(cl);
    TurnOver turn{cl.turn_on_load, cl.turn_over_axis,
                  work_turn_keep_mask(cl.turn_keep_mark, cl.turn_keep_pen, cl.turn_keep_side)};
    cl.swing_on = 0;
    cl.turn_on_load = 0;

    std::string path = st.work_file_path;
    bool turned_by_dialog = false;
    if (by_dialog) {
        // The held work's file is offered; the choice becomes the work file only once it loaded.
        if (dlg_open_file(app, kFileWork, app.settings.dmf.dmf_dir, path) != 1) {
            app.platform.window_update();
            app.subsystems.app_update_menu(app);
            return 0;
        }
        app.platform.window_update();
        // The turned loads of the menu take their turn from their dialog, which offers what
        // the chosen file's kind allows; a cancel ends the command with nothing changed.
        const EditDialogValues& v = app.dialogs.edit;
        if (id == kSwingLoadCommand) {
            const int kind = work_file_kind_by_name(path, app.subsystems.app_plug_load_slot_for_name(app, path));
            if (dlg_swing(app, kind) != 1) return 0;
            swing = dialog_swing(v);
            turned_by_dialog = true;
        } else if (id == kTurnOverLoadCommand) {
            const int kind = work_file_kind_by_name(path, app.subsystems.app_plug_load_slot_for_name(app, path));
            if (dlg_reverse(app, kind) != 1) return 0;
            turn = TurnOver{1, v.reverse_direction, work_turn_keep_mask(v.turn_keep[0], v.turn_keep[1], v.turn_keep[2])};
            turned_by_dialog = true;
        }
        if (turned_by_dialog) {
            app.platform.window_update();
            app.subsystems.app_update_menu(app);
        }
    }

    st.work_loaded = 0;
    if (!path.empty() && !by_drop && !by_dialog) {
        const Found found = find_named_work(app, path);
        if (found != Found::Yes) {
            st.file_named_by_drop = 0;
            if (found == Found::Missing) report_missing_work(app, path);
            app_step_failed(app, kBatchExitInput);
            return 0;
        }
        st.work_file_path = path;
    }
    if (!path.empty()) st.work_loaded = 1;
    st.file_named_by_drop = 0;
    if (by_drop) app.platform.window_activate();

    // To the end of the command, the outlines of STL CHECK included: both pump.
    AppWorkScope scope(app);
    // The overlay of the keys belongs to the work replaced.
    st.difference_display = 0;
    app.platform.set_cursor(CursorShape::Wait);
    int kind = kFileKindNone;
    if (path.empty()) {
        const int failure = define_from_box(app);
        if (failure != kBatchExitOk) {
            app_step_failed(app, failure);
            return 0;
        }
    } else {
        // Set by this load's grid only, so that its message is this load's.
        app.work.shareRefusal = WorkShareRefusal{};
        const int rc = load_named_work(app, path, kind, swing);
        if (rc == kPlugLoadDeclined || rc == kPlugLoadRefused) {
            // The module ended the load or its answer was refused (said so): the held work stays.
            st.work_loaded = 0;
            if (rc == kPlugLoadDeclined && app_unattended(app))
                app.messages.log_entry(path + ui_text(" - 被切削材読み込みプラグインが読み込みませんでした",
                                                      " - The work-reader module loaded nothing."));
            if (rc == kPlugLoadRefused || app_unattended(app)) app_step_failed(app, kBatchExitInput);
            return 0;
        }
        if (rc != kWorkFileOk) {
            // A refused file leaves the held work, its layers and the menu as they were.
            FileNamedMessages named(app.messages, path);
            if (rc == kWorkFileNoResources && app.work.shareRefusal.rc != kShmOk)
                work_report_alloc_failed(named, app.work);
            else
                work_report_load_result(named, rc, &app.work_state.refused);
            if (app.work.shape == 0) app_blank_view(app);
            app_step_failed(app, load_failure_code(rc));
            return 0;
        }
        // The folder of the loaded file is where the next one is looked for.
        const size_t slash = path.find_last_of("/\\");
        if (slash != std::string::npos) app.settings.dmf.dmf_dir = path.substr(0, slash + 1);
        // The basic model held was laid out for the grid replaced; the file it came from is
        // loaded again onto the new grid when a command needs it. A work chosen in the dialog
        // is its own reference unless the settings or the command line fixed one.
        work_free_basic_model(app.work);
        // A work turned in its dialog no longer matches any model file: the difference
        // painting waits for a basic model chosen anew.
        if (turned_by_dialog) app.settings.dmf.basic_model_path.clear();
        else if (by_dialog && !app.settings.dmf.basic_model_named) app.settings.dmf.basic_model_path = path;
        if (turn.on) {
            work_turn_over(app.work, turn.axis, turn.keep);
            app_snd_play(app, kSndPress, SoundMode::OnceWaiting);
        }
        st.work_file_path = path;
        st.work_title_name = sys_path_file_name(path, false);
    }

    // A work-reader module placed the control point by its own start point.
    const bool byModule = kind >= kFileKindPluginFirst && kind <= kFileKindPluginLast;
    if (!cl.cl_control_point_given && !byModule) place_control_point(app);
    cl.cl_control_point_given = 0;
    if (!path.empty()) {
        work_save_undo(app.work, app_undo_link(app));
        if (kind != kFileKindDmf && app.settings.dmf.stl_filter) work_filter_dips(app.work);
        if (kind == kFileKindDmf && app.settings.dmf.bottom_filter) work_clamp_min_z(app.work);
    }
    st.trace_count = 0;
    nc_init_work_origin(app.nc);
    app.subsystems.app_menu_enable_after_load(app);
    if (app_batch(app)) return 0;
    // The load's own sound follows the outlines; a turn-over has had its press.
    app_show_new_work(app, false);
    // Drawn after the work, so that the redraw does not paint over the outlines.
    if (app.settings.dmf.stl_check && !swing.on && !turn.on && path_ext_is(path, ".STL"))
        draw_stl_check(app, kind, path);
    if (id != kTurnOverLoadCommand) app_snd_play(app, kSndWorkset, SoundMode::Once);
    app.subsystems.app_update_menu(app);
    return 0;
}

namespace {

// The basic model onto the work's grid: the work model's own formats, or a work-reader module's,
// loaded beside the model held, which it replaces only once loaded.
int load_basic_model(App& app, const std::string& path)
{
    WorkGrid& w = app.work;
    const int32_t slot = app.subsystems.app_plug_load_slot_for_name(app, path);
    AppLoadHost host(app);
    FileNamedMessages named(app.messages, path);
    const int rc = work_load_basic_model(host, named, w, app.dmf_state, path, slot);
    if (rc != kWorkFileNeedsPlugin) return rc;
    WorkLayer<float> side;
    if (side.alloc(w.cellCount) != 1) {
        work_report_memory_over(app.messages);
        return kWorkFileNoResources;
    }
    const int loaded = app.subsystems.app_load_plugin_model(app, slot, path, "Basic Model", side.data());
    if (loaded != kWorkFileOk) return loaded;
    w.basic.swap(side);
    w.basicCapCells = int32_t(w.cellCount);
    return kWorkFileOk;
}

// The merge model into `merge`, of the work model's formats or a work-reader module's.
int load_merge_model(App& app, const std::string& path, std::vector<float>& merge)
{
    const int32_t slot = app.subsystems.app_plug_load_slot_for_name(app, path);
    AppLoadHost host(app);
    FileNamedMessages named(app.messages, path);
    const int rc = work_load_merge_model(host, named, app.work, app.dmf_state, path, slot, merge);
    if (rc != kWorkFileNeedsPlugin) return rc;
    merge.assign(app.work.cellCount, 0.0f);
    const int loaded = app.subsystems.app_load_plugin_model(app, slot, path, "Merge Model", merge.data());
    if (loaded != kWorkFileOk) merge = {};
    return loaded;
}

}  // namespace

int app_basic_model(App& app)
{
    WorkGrid& w = app.work;
    if (w.shape == 0) return 0;
    if (!w.basic.empty() && uint32_t(w.basicCapCells) == w.cellCount) return 1;
    const std::string& path = app.settings.dmf.basic_model_path;
    if (path.empty()) return 0;
    const int rc = load_basic_model(app, path);
    if (rc != kWorkFileOk) {
        app_step_failed(app, load_failure_code(rc));
        return 0;
    }
    return 1;
}

int64_t app_choose_basic_model(App& app)
{
    AppState& st = app.state;
    FileDialogState& files = app.dialogs.files;
    std::string path = app.settings.dmf.basic_model_path;
    bool chosen = st.file_named_by_drop != 0;
    if (!chosen) {
        files.basic_model_load = 1;
        chosen = dlg_open_file(app, kFileBasicModel, app.settings.dmf.dmf_dir, path) == 1;
        files.basic_model_load = 0;
    }
    st.file_named_by_drop = 0;
    if (!chosen) return 0;
    // A model chosen here replaces the fixed one; the next plain load replaces it again.
    app.settings.dmf.basic_model_named = 0;
    if (path.empty() || app.work.shape == 0) return 0;
    AppWorkScope scope(app);
    app.platform.set_cursor(CursorShape::Wait);
    const int rc = load_basic_model(app, path);
    app.subsystems.view_restore_cursor(app);
    if (rc != kWorkFileOk) {
        app_step_failed(app, load_failure_code(rc));
    } else {
        // The difference painting has its model.
        app.settings.dmf.basic_model_path = path;
        app.subsystems.app_update_menu(app);
    }
    return 0;
}

int64_t app_merge_model(App& app, int64_t rule)
{
    WorkGrid& w = app.work;
    if (w.shape == 0) {
        app.messages.message_box(ui_text("被切削材がありません: マージ", "There is no work for: merge a model into the work"),
                                 "Merge Model");
        app_step_failed(app, kBatchExitInput);
        return 0;
    }
    std::string& named = app.command_line.merge_model_path;
    const bool interactive = rule == 0;
    if (interactive) {
        FileDialogState& files = app.dialogs.files;
        std::string chosen = named;
        files.merge_mode = 1;
        const bool ok = dlg_open_file(app, kFileWork, app.settings.dmf.dmf_dir, chosen) == 1 && dlg_merge_rule(app) == 1;
        files.merge_mode = 0;
        if (!ok) return 0;
        named = chosen;
        rule = app.dialogs.values.merge_rule;
    }
    const std::string path = txt_resolve_file(app.settings.paths, app.settings.dmf.dmf_dir, named);
    std::vector<float> merge;
    {
        AppWorkScope scope(app);
        const int rc = load_merge_model(app, path, merge);
        if (rc != kWorkFileOk) {
            app_step_failed(app, load_failure_code(rc));
            return 0;
        }
    }
    work_save_undo(w, app_undo_link(app));
    work_merge_model(w, merge.data(), int(rule));
    if (!interactive || app_batch(app)) return 0;
    app.display->draw_project_grid();
    app.state.redraw_all = 1;
    app.platform.window_invalidate(&app.state.view_rect);
    app.platform.window_update();
    return 0;
}

namespace {

// A name typed without an extension takes the one of the filter it was saved under, so that the
// work loads again by its name.
std::string with_kind_extension(const App& app, const std::string& path, int kind)
{
    if (sys_path_file_name(path, true).find('.') != std::string::npos) return path;
    if (kind > kSaveVrmlPoints) return path + app.subsystems.app_plug_save_extension(app, kind - kSaveVrmlPoints - 1);
    if (kind == kSaveDmf) return path + ".dmf";
    if (kind >= kSaveStlText && kind <= kSaveStlMotorola) return path + ".stl";
    if (kind == kSaveVrmlFacets || kind == kSaveVrmlPoints) return path + ".wrl";
    return path;
}

void save_failed(App& app, const char* japanese, const char* english)
{
    app.messages.message_box(ui_text(japanese, english), "Write Error");
    app_step_failed(app, kBatchExitSave);
}

// An output name that names a folder, a device or another file that is not a regular one is
// refused as it stands: a work file beside it (the name with ".DMF" added) is not what was
// asked for. Says so and returns true.
bool refuse_output_that_is_no_file(App& app, const std::string& path)
{
    if (path.empty()) return false;
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path_from_stored(path), ec);
    if (ec || !std::filesystem::exists(st) || std::filesystem::is_regular_file(st)) return false;
    const bool folder = std::filesystem::is_directory(st);
    const std::string text =
        ui_english() ? "The output \"" + path + "\" is " + (folder ? "a folder" : "a device or another special file") +
                           ", not a file: nothing was saved."
                     : "出力先「" + path + "」は" + (folder ? "フォルダ" : "デバイスなど") + "でファイルではありません。保存しませんでした。";
    app.messages.message_box(text, "Write Error");
    app_step_failed(app, kBatchExitSave);
    return true;
}

}  // namespace

int64_t app_save_work(App& app, int64_t kind)
{
    if (app.work.allocated == 0 || app.work.shape == 0) {
        save_failed(app, "保存する被切削材がありません。", "There is no work to save.");
        return 0;
    }
    std::string& output = app.command_line.output_path;
    std::string path;
    int save_kind = kSaveDmf;
    if (kind == 0) {
        // The work file's name is proposed, else the last output.
        std::string name = app.state.work_file_path.empty() ? output : sys_path_file_name(app.state.work_file_path, false);
        if (dlg_save_file(app, kSaveDialogWork, app.settings.dmf.dmf_dir, name) != 1) return 0;
        save_kind = app.subsystems.app_plug_save_kind_of_filter(app, app.dialogs.files.save_kind);
        path = output = with_kind_extension(app, name, save_kind);
    } else {
        path = output;
        if (path.empty()) {
            save_failed(app, "出力ファイルが指定されていません。", "No output file was named.");
            return 0;
        }
        // A bare name goes into the work folder of the start, not that of the last load.
        if (!path_has_separator(path)) path = txt_path_join(app.settings.dmf.dmf_dir_start, path);
        std::string named = app.command_line.output_named;
        if (!named.empty() && !path_has_separator(named)) named = txt_path_join(app.settings.dmf.dmf_dir_start, named);
        if (refuse_output_that_is_no_file(app, named)) return 0;
        save_kind = path_ext_is(path, ".STL") || path_ext_is(path, ".WRL") || kind > kSaveVrmlPoints ? int(kind) : kSaveDmf;
    }
    if (save_kind > kSaveVrmlPoints && save_kind <= kSaveVrmlPoints + 3) {
        app.subsystems.app_save_through_plugin(app, save_kind - kSaveVrmlPoints - 1, path);
        return 0;
    }
    if (save_kind < kSaveDmf || save_kind > kSaveVrmlPoints) {
        save_failed(app, "保存形式が正しくありません。", "The save kind is not valid.");
        return 0;
    }
    if (refuse_output_that_is_no_file(app, path)) return 0;
    app.platform.set_cursor(CursorShape::Wait);
    // An end signal abandons the save under way: the program ends as Exit does, and the old
    // file stays whole.
    SaveControl control;
    control.stop = [&app] { return app.platform.end_requested(); };
    // Slot 0 of the colour table is the work colour.
    const int rc =
        work_save_file(app.work, app.dmf_state, app.settings.dmf, save_kind, path, app.settings.colours.colours[0], control);
    app.subsystems.view_restore_cursor(app);
    if (rc == kWorkFileStopped) {
        if (app_unattended(app))
            app_tell(app,
                     ui_english() ? "The save of \"" + path + "\" was abandoned: the old file stays as it was."
                                  : "「" + path + "」の保存を中止しました。元のファイルはそのままです。",
                     "Write Error");
        app_end_signal_taken(app);
        return 0;
    }
    if (rc != kWorkFileOk) {
        FileNamedMessages named(app.messages, path);
        work_report_save_result(named, rc, &app.work);
        app_step_failed(app, kBatchExitSave);
    }
    return 0;
}
