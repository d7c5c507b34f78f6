// Choosing the NC program and the run keys; see nc_select.h.
#include "app/run/nc_select.h"

#include <array>
#include <cstdio>
#include <string>

#include "app/shell/app.h"
#include "app/base/batch.h"
#include "app/run/data_check.h"
#include "app/dialogs/file_dialogs.h"
#include "app/plugins/plugin_links.h"
#include "app/dialogs/work_define.h"
#include "core/command_ids.h"
#include "core/lang.h"
#include "nc/nc_input.h"
#include "platform/profile.h"

namespace {

constexpr uint32_t kCmdSelectNc = cmd_id(CommandId::SelectNcProgram);

bool file_opens(const std::string& path)
{
    FILE* f = txt_fopen(path, "r");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// The pattern the NC dialog starts with: read from the settings file at each selection, so that
// an edit of the file counts without a restart.
std::string nc_file_pattern(const App& app)
{
    ProfileFile profile;
    profile_load(profile, app.settings.paths.settingsPath);
    return profile_get_string(profile, "NCdata", "Target_NCfile", "*.NC", 258);
}

// The READ plug-in slot whose extension list ends the path, the first of 0 to 2; -1 none.
int32_t reader_slot(const App& app, const std::string& path)
{
    const auto& slots = app.dialogs.files.read_plugins;
    for (size_t slot = 0; slot < slots.size(); ++slot)
        if (sys_ext_in_list(slots[slot].loaded, path, slots[slot].extensions)) return int32_t(slot);
    return -1;
}

enum class Found { Yes, Declined, Missing };

// Finds the named program: as named (in the NC folder), with ".NC" appended, then in the program
// folder, as named and with ".NC" (asked). nc_path becomes the file found.
Found find_program(App& app)
{
    std::string& path = app.nc.nc_path;
    const std::string resolved = txt_resolve_file(app.settings.paths, app.settings.nc.nc_dir, path);
    if (file_opens(resolved)) {
        path = resolved;
        return Found::Yes;
    }
    if (file_opens(resolved + ".NC")) {
        path = resolved + ".NC";
        return Found::Yes;
    }
    const std::string& dir = app.settings.paths.programDir;
    if (dir.empty()) return Found::Missing;
    for (const std::string& candidate : {txt_path_join(dir, path), txt_path_join(dir, path) + ".NC"}) {
        if (!file_opens(candidate)) continue;
        if (!app.messages.question_yes_no(
                ui_text("プログラム側ディレクトリのものでもよいですか？", "Is the one of the program side folder acceptable?"),
                path))
            return Found::Declined;
        path = candidate;
        return Found::Yes;
    }
    return Found::Missing;
}

void report_missing_program(App& app)
{
    const CommandLine& cl = app.command_line;
    const auto [japanese, english] = nc_open_failure_text(app.nc.nc_path);
    app.nc.nc_alarm = 101;
    if (cl.run_request >= 5 || cl.report_request >= 5) {
        txt_log_open(app.log, app.settings.output.log_dir);
        txt_log_write(app.log, app.nc.nc_path);
        txt_log_append(app.log, std::string(" - ") + ui_text(japanese, english) + "\n");
        txt_log_close(app.log);
        app.subsystems.app_request_exit(app);
        return;
    }
    app.messages.message_box(ui_text(japanese, english), app.nc.nc_path);
}

// What a selection resets, whether a program was chosen or not.
void reset_reading_state(App& app)
{
    NcContext& nc = app.nc;
    nc.nc_line_count = 0;
    nc.move.line = 0;
    nc.nc_alarm = 0;
    nc.comment_hook.nccom_status = {};
    app_plug_nccom_program_selected(app);
}

// Whether a work is fitted to the program just chosen, and the fitting.
void decide_work(App& app, uint32_t id)
{
    const CommandLine& cl = app.command_line;
    AppState& st = app.state;
    // The work the command line or the drop names comes with its own load.
    if (cl.cl_work_given || st.drop_in_progress) return;
    if (cl.run_request > 0) {
        app_fit_work_to_program(app, id);
        return;
    }
    if (cl.report_request != 0) return;
    const bool held = app.work.shape != 0;
    const std::string& caption = app.nc.nc_path;
    if (id == kCmdSelectNc) {
        if (held) {
            // The line numbers of the cells belong to the program before.
            if (app.run.nc_selected == 2) work_clear_line_layer(app.work);
            return;
        }
        if (app_batch(app) && cl.nc_given && cl.output_kind != 0) {
            app_fit_work_to_program(app, id);
            return;
        }
        // Without the fitting there is nothing to offer: the user is told to load a work.
        if (app_fit_work_available() &&
            app.messages.question_yes_no(ui_text("最適な被切削材をセットしますか？", "Is the most suitable work set?"),
                                         caption)) {
            app_fit_work_to_program(app, id);
            return;
        }
        app.messages.message_box(ui_text("被切削材をLOADして下さい", "Please Load Work."), caption);
        return;
    }
    // SelectNcAndFitWork: a held work is replaced only when the user agrees, and forgets its file either way.
    if (held && app_fit_work_available()) {
        const bool update =
            app.messages.question_yes_no(ui_text("被切削材を更新してよいですね？", "Do you update the work?"), caption);
        st.work_file_path.clear();
        if (!update) return;
    }
    app_fit_work_to_program(app, id);
}

}  // namespace

int64_t app_select_nc_program(App& app, uint32_t id)
{
    AppState& st = app.state;
    NcContext& nc = app.nc;
    CommandLine& cl = app.command_line;
    const std::string pattern = nc_file_pattern(app);

    bool chosen = false;
    if (!cl.nc_given && !st.file_named_by_drop) {
        std::string path = pattern;
        if (dlg_open_nc_file(app, app.settings.nc.nc_dir, path) == 1) {
            nc.nc_path = path;
            nc.read_plugin_slot = reader_slot(app, path);
            chosen = true;
        }
    } else {
        nc.read_plugin_slot = reader_slot(app, nc.nc_path);
        if (st.file_named_by_drop) {
            app.platform.window_activate();
        } else if (nc.read_plugin_slot < 0) {
            // A reader plug-in opens its program itself; a text program must be found here.
            const Found found = find_program(app);
            if (found != Found::Yes) {
                if (app_unattended(app)) app_step_failed(app, kBatchExitInput);
                if (found == Found::Missing) report_missing_program(app);
                st.file_named_by_drop = 0;
                cl.run_request = -1;
                return 0;
            }
        }
        chosen = true;
    }

    reset_reading_state(app);
    if (!chosen) return 0;

    AppRunState& r = app.run;
    r.nc_selected = r.nc_selected == 0 ? 1 : 2;
    st.file_named_by_drop = 0;
    app.subsystems.app_update_menu(app);  // the run commands
    if (!app_batch(app)) {
        app.subsystems.app_update_title(app);
        app.panel.state.nc_strip_mode = StripProgram;
        app_panel_draw_nc(app);
    }
    if (nc.ctl.runFromMemory) {
        nc.program.nc_program_time = 0;
        if (::nc_load_program(nc) != 1) {
            report_missing_program(app);
            if (app_unattended(app)) app_step_failed(app, kBatchExitInput);
            return 0;
        }
    }
    decide_work(app, id);
    if (!app_batch(app) && app.settings.editor.editor_select_open) app.platform.send_command(kCmdOpenInEditor);
    return 0;
}

bool app_fit_work_available() { return true; }

namespace {

using Box = std::array<double, 3>;

// The box of the work fitted to what the check found: the cutting moves, or without any in X
// or Y the rapid moves in X and Y and a block 10 deep whose top lies 5 below the lowest rapid;
// widened by the margins and 10 below the lowest cut. False when the program moved nowhere.
bool fitted_box(const App& app, Box& lo, Box& hi)
{
    const NcCheckResult& r = app.check;
    lo = r.minCut;
    hi = r.maxCut;
    if (lo[0] > hi[0] || lo[1] > hi[1]) {
        if (r.minAll[0] > r.maxAll[0] || r.minAll[1] > r.maxAll[1] || r.minAll[2] > r.maxAll[2]) return false;
        lo = {r.minAll[0], r.minAll[1], 0.0};
        hi = {r.maxAll[0], r.maxAll[1], r.minAll[2] - 5.0};
        lo[2] = hi[2] - 10.0;
    }
    const std::array<float, 3>& margin = app.settings.define.work_margin;
    for (size_t a = 0; a < 2; ++a) {
        lo[a] -= double(margin[a]);
        hi[a] += double(margin[a]);
    }
    lo[2] -= 10.0;
    hi[2] += double(margin[2]);
    return true;
}

}  // namespace

int app_fit_work_to_program(App& app, uint32_t)
{
    CommandLine& cl = app.command_line;
    if (cl.run_request == 1) cl.run_request = -1;
    app.platform.set_cursor(CursorShape::Wait);
    app.subsystems.app_menu_enable_after_load(app);
    const int ran = app_data_check(app);
    app.subsystems.view_restore_cursor(app);
    if (!ran) return 0;

    NcContext& nc = app.nc;
    if (nc.nc_alarm > 0) {
        // The held work, its box and the control point stay as they were.
        app_check_restore_start(app);
        app_tell_check_alarm(app, cl.run_request > 0);
        return 0;
    }
    Box lo{}, hi{};
    if (!fitted_box(app, lo, hi)) {
        app_check_restore_start(app);
        app.messages.message_box(ui_text("NCプログラムに移動がないため被切削材を合わせられません。",
                                         "The NC program moves nowhere: no work can be fitted to it."),
                                 nc.nc_path);
        if (app_unattended(app)) app_step_failed(app, kBatchExitWork);
        return 0;
    }
    // The program starts where the check started it.
    app_check_restore_start(app);
    nc_init_work_origin(nc);

    WorkGridPlan plan;
    const int32_t sized = app_size_work_grid(app, lo, hi, plan);
    if (sized != kWorkSizeOk) {
        app_report_work_size(app, sized);
        if (app_unattended(app)) app_step_failed(app, kBatchExitWork);
        return 0;
    }
    app.settings.dmf.block_min = lo;
    app.settings.dmf.block_max = hi;
    app.platform.set_cursor(CursorShape::Wait);
    const int made = app_set_up_work_grid(app, plan);
    app.subsystems.view_restore_cursor(app);
    if (made != 1) {
        if (app_unattended(app)) app_step_failed(app, kBatchExitWork);
        return 0;
    }
    app.state.work_file_path.clear();
    app_show_new_work(app);
    app.subsystems.app_update_menu(app);
    return 1;
}
