// The program's own composition of a run for the tests that set a run's blocks up by hand: an
// App on the headless platform, not started, in a private folder (its reports and log go there),
// with its blocks under the names the run tests use. A test puts forwarding classes in front of
// the parts it watches (App::run_parts).
#pragma once
#include <vector>

#include "app/shell/app.h"
#include "app/shell/core_subsystems.h"
#include "core/report_paths.h"
#include "platform/headless/headless.h"
#include "sim/worker_pool.h"
#include "tests/test_util.h"

struct AppRunBlocks {
    TempDir dir;
    HeadlessPlatform platform;
    CoreSubsystems core;
    App app{platform, core};
    AppDefinitionHost definitions{app};

    SimRunState& sim = app.run.sim;
    NcContext& nc = app.nc;
    ControllerDef& ctl = app.controller;
    OffsetMemories& offsets = app.offsets;
    WorkGrid& grid = app.work;
    WorkState& work_state = app.work_state;
    Settings& settings = app.settings;
    CommandLine& cl = app.command_line;
    CurrentTool& tool = app.current_tool;
    MachineDef& machine = app.machine;
    ToolTableState& table = app.tool_table;
    DefFileState& files = app.def_files;
    KernelState& ks = app.run.kernel;
    NcMoveSource& moves = app.run.moves;
    RunStepState& step = app.run.step;
    RunPauseState& pause = app.run.pause;

    AppRunBlocks()
    {
        settings.output.log_dir = dir.path;
        app.run.reports = report_paths_in(dir.path);
    }
    ~AppRunBlocks()
    {
        ::thr_stop_workers(ks.pool);
        txt_log_close(app.log);
    }
    AppRunBlocks(const AppRunBlocks&) = delete;
    AppRunBlocks& operator=(const AppRunBlocks&) = delete;

    bool paused()
    {
        const RunParts parts(app);
        return sim_run_paused(parts.ctx);
    }
    std::vector<float> heights() const { return {grid.heights, grid.heights + grid.cellCount}; }
};
