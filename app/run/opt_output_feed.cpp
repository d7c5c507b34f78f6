// What the App feeds the optimising run's outputs; see opt_output_feed.h.
#include "app/run/opt_output_feed.h"

#include "app/shell/app.h"
#include "app/base/batch.h"
#include "app/run/held_work_heights.h"
#include "core/lang.h"
#include "links/opt_output.h"

namespace {

// The highest point of the held work under a move, for the current tool.
struct AppWorkUnderMove : OptWorkQuery {
    explicit AppWorkUnderMove(const App& a) : app(a) {}
    double max_height_under_move(const OptVec& start, const OptVec& end) override
    {
        return double(work_max_height_under_move(app_height_context(app), start.data(), end.data()));
    }
    const App& app;
};

OptEnv opt_env(const App& app, OptWorkQuery& work)
{
    const CurrentTool& t = app.current_tool;
    OptEnv env;
    env.tool = OptTool{app.run.step.tool_number, &t.feedTable, double(t.opt_feed_start), double(t.opt_feed_limit),
                       double(t.length)};
    env.work = &work;
    env.originZ = app.nc.state.origin[2];
    env.workTop = app.work.topZ;
    env.lineCount = app.nc.nc_line_count;
    env.point = app.nc.state.toolPosition;
    return env;
}

OptOutputConfig opt_config(const App& app)
{
    return out_config(app.settings, app.nc.ctl, app.machine, app.work.pitch);
}

}  // namespace

std::string app_opt_nc_target(const App& app)
{
    if (app.settings.optimize.opt_nc_mode <= 0) return {};
    return out_optnc_file_name(app.settings.optimize, app.nc.nc_path, app.settings.nc.nc_dir);
}

std::string app_opt_cut_target(const App& app)
{
    return out_cutdata_file_name(app.settings.optimize, app.nc.nc_path, app.settings.nc.nc_dir);
}

bool app_opt_check_names(App& app)
{
    const std::string refused =
        out_check_output_names(opt_config(app), app_opt_nc_target(app), app_opt_cut_target(app), app.nc.nc_path);
    if (refused.empty()) return true;
    app.messages.message_box(refused, ui_text("最適化NC出力", "Optimized NC output"));
    if (app_unattended(app)) app_step_failed(app, kBatchExitSave);
    return false;
}

void app_opt_open(App& app)
{
    AppRunState& r = app.run;
    r.opt.errors = &r.report_errors;
    const OptOutputConfig cfg = opt_config(app);
    const std::string nc = app_opt_nc_target(app), cut = app_opt_cut_target(app);
    AppWorkUnderMove work(app);
    const OptEnv env = opt_env(app, work);
    // The names are checked again here: the optimising dialog may have changed them.
    const std::string refused = out_check_output_names(cfg, nc, cut, app.nc.nc_path);
    if (!refused.empty()) {
        OptOutputConfig none = cfg;
        none.optNc = none.cutData = 0;
        out_open_outputs(r.opt, none, nc, cut, env.tool, env.point);
        app.messages.message_box(refused, ui_text("最適化NC出力", "Optimized NC output"));
        r.opt.failed = 1;
        r.report_errors.failed = 1;
        return;
    }
    out_open_outputs(r.opt, cfg, nc, cut, env.tool, env.point);
}

void app_opt_step(App& app, int32_t cut, int32_t step)
{
    const NcMove& move = app.nc.move;
    OptStep s;
    s.motion = move.motion;
    s.plane = move.plane;
    s.feed = move.feed;
    s.blockLine = move.line;
    s.point = app.nc.state.toolPosition;
    s.centre = move.cutCentre;
    // An air step has no class and removes nothing; the load of the step before is not its own.
    if (cut) {
        s.cutClass = app.run.kernel.result.cutClass;
        s.area = app.run.step.load[0];
        s.moment = app.run.step.load[1];
    }
    AppWorkUnderMove work(app);
    out_step(app.run.opt, opt_env(app, work), cut, step, s);
}

void app_opt_start_position(App& app)
{
    AppWorkUnderMove work(app);
    out_write_start_position(app.run.opt, opt_env(app, work), app.nc.state.toolPosition);
}

void app_opt_block_words(App& app, int32_t tWord, int32_t mWord, int32_t sValue)
{
    AppWorkUnderMove work(app);
    out_write_block_words(app.run.opt, opt_env(app, work), tWord, mWord, sValue);
}

void app_opt_cut_data_tool(App& app, int32_t tool) { out_cut_data_tool(app.run.opt, tool); }

void app_opt_close(App& app)
{
    AppRunState& r = app.run;
    // A batch run that an alarm, a check or a stop ended replaces nothing; nor does any run whose
    // program could not be opened: its outputs would be all but empty.
    const bool early = r.sim.run.interrupted || app.nc.nc_alarm > 0 || r.step.stop_decided || r.sim.run.overloadStop ||
                       !app.nc.nc_start_seen;
    AppWorkUnderMove work(app);
    const bool keep = !r.sim.run.inputMissing && !(app_unattended(app) && early);
    const bool closed = out_close_outputs(r.opt, opt_env(app, work), keep) == 1;
    r.opt_kept = closed && keep && !r.opt.failed ? 1 : 0;
}

void app_opt_open_results(App& app, bool optNc, bool cutData)
{
    AppRunState& r = app.run;
    if (!r.opt_kept) return;
    if (app_batch(app) || app.command_line.cl_no_open_results != 0) return;
    // The desktop's opener, with the path as its one argument.
    if (optNc && !r.opt.nc.path.empty()) app.platform.spawn({"xdg-open", r.opt.nc.path}, {});
    if (cutData && !r.opt.cut.path.empty()) app.platform.spawn({"xdg-open", r.opt.cut.path}, {});
}
