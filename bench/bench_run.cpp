// The normal run end to end: "cut and show result" of a ball-end finishing program of about
// 41,000 moves (the crown of samples/ball_finish.nc as 0.1 mm G01 segments, passes 2 mm apart)
// on the block 0,0,0 - 100,80,30 at a grid pitch of 0.05, with threadnc 1 and 8. The NC
// interpreter reads the program from its file, the driver steps it at PITCH(MOVE) 0.1 and the
// kernel stamps every step. Wall-clock milliseconds per run; the block is made anew outside the
// timing before each run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/controller.h"
#include "core/deffile.h"
#include "core/machine.h"
#include "core/tooltable.h"
#include "platform/numtext.h"
#include "sim/nc_move_source.h"
#include "sim/run_driver.h"
#include "tests/sim/null_run_hooks.h"

namespace {

const std::string kSamples = VELMOR_SAMPLES;

// A window-less host: no keys down, nothing shown.
struct QuietHost : RunHost {
    bool key_down(uint32_t) override { return false; }
    bool end_requested() override { return false; }
    bool main_window_foreground() override { return false; }
    void main_window_activate() override {}
    void pump_messages() override {}
    int timer_set(uint32_t id, uint32_t) override { return int(id); }
    int timer_kill(uint32_t) override { return 1; }
    void post_command(uint32_t) override {}
    uint32_t clock_ms() override { return 0; }
    void show_wait_cursor() override {}
    void app_stop_view_animation() override {}
    int dlg_progress_open_for_plugin(const std::string&, std::string_view, std::string_view) override { return 1; }
    int32_t dlg_progress_count() override { return 0; }
    int dlg_optimize_nc() override { return 1; }
    void draw_begin() override {}
    void show_intermediate_picture() override {}
    void copy_view_to_window() override {}
    void app_set_exit_code(int) override {}
};

struct QuietNotifier : MessageNotifier {
    void message_box(std::string_view, std::string_view) override {}
    bool question_yes_no(std::string_view, std::string_view) override { return false; }
    void log_append(std::string_view) override {}
};

// The services a headless run needs: the worker pool of the kernel and the NC file handed to
// the interpreter's reader.
struct BenchServices : RunServices {
    NcContext& nc;
    KernelState& ks;
    const Settings& settings;
    BenchServices(NcContext& n, KernelState& k, const Settings& s) : nc(n), ks(k), settings(s) {}
    void sim_set_grid_params(float*, uint8_t*, int32_t*, int32_t, int32_t, int32_t, int32_t, double) override {}
    void thr_start_workers() override { ::thr_start_workers(ks.pool, settings.define.cut_thread_count); }
    void sim_open_required_file() override {}
    void nc_load_program() override {}
    void nc_set_main_file(NcFile file) override
    {
        for (SubprogramLevel& level : nc.sub.level) level = SubprogramLevel{};
        nc.nc_sub_depth = 0;
        nc.nc_file.reset(file.release());
    }
    int plug_read_tool() override { return 0; }
    void plug_nccom_tool_from_block() override {}
    void ext_jump_to_line(int32_t, int32_t, int32_t) override {}
    void out_open_outputs() override {}
    void out_open_limit_report(int32_t) override {}
    void sync_clear_lockstep_block() override {}
    int32_t sync_barrier() override { return 0; }
    int32_t sync_publish_block(int32_t, const NcVec&) override { return 0; }
    int32_t sync_published_state() override { return 0; }
    int32_t sync_control() override { return 0; }
    void snd_stop_all() override {}
};

// The tip on a cylinder of R105 about X50 Z-75 (the crown of ball_finish.nc), zigzag along X in
// 0.1 segments, passes 2 apart in Y. Returns the number of moves.
int64_t write_crown_program(const std::string& path)
{
    std::string text = "%\nG90 G54 G17 G40 G49 G80\nT1 M06\nS8000 M03\nG00 X0. Y0.\nG43 Z50. H01\nZ32.\n";
    const auto z = [](double x) { return -75.0 + std::sqrt(105.0 * 105.0 - (x - 50.0) * (x - 50.0)); };
    text += num_format("G01 Z%.4f F300.\nF1500.\n", z(0));
    int64_t moves = 1;
    const int segments = 1000;
    for (int pass = 0; pass <= 40; ++pass) {
        const bool forward = pass % 2 == 0;
        if (pass > 0) {
            text += num_format("Y%.1f\n", pass * 2.0);
            ++moves;
        }
        for (int k = 1; k <= segments; ++k) {
            const double x = (forward ? k : segments - k) * 0.1;
            text += num_format("X%.4f Z%.4f\n", x, z(x));
            ++moves;
        }
    }
    text += "G00 Z50.\nM05\nM30\n%\n";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return moves;
}

struct RunRig {
    std::string dir, program;
    int64_t moves = 0;
    ControllerDef ctl;
    OffsetMemories offsets;
    DefFileState files;
    NcContext nc{ctl, offsets};
    Settings settings;
    CommandLine cl;
    CurrentTool tool;
    MachineDef machine;
    ToolTableState table;
    NullDefinitionHost definitions;
    int32_t current_tool = 0;
    LogState log;
    QuietNotifier notifier;
    NullDisplayHost display;
    QuietHost host;
    KernelState ks;
    BenchServices services{nc, ks, settings};
    SimRunState sim;
    WorkGrid grid;
    WorkState work;
    RunContext ctx{sim, nc, grid, settings, cl, tool, machine, definitions, current_tool,
                   log, notifier, display, host, services};
    NcMoveSource moves_source;
    NullStepHooks hooks;
    RunStepState step;
    RunDriver driver{ctx, ks, work, table, moves_source, hooks, step};

    RunRig()
    {
        char tmp[] = "/tmp/velmor-bench-run-XXXXXX";
        if (!mkdtemp(tmp)) std::abort();
        dir = tmp;
        program = dir + "/crown.nc";
        moves = write_crown_program(program);
        const std::string ctlPath = dir + "/bench.ctl";
        FILE* f = std::fopen(ctlPath.c_str(), "wb");
        if (!f) std::abort();
        std::fputs("UNIT=0.001\nDECIMAL POINT=NORMAL\nINITIAL PLANE=XY\nH-CODE VALUE=AUTO\nEOR=%\n"
                   "MEMORY G54= (0.000000,0.000000,0.000000)\n",
                   f);
        std::fclose(f);
        ctl_read_controller_file(ctlPath, ctl, offsets, files, &nc);
        mtl_read_machine_file(machine, tool, files, kSamples + "/velmor.mtl", definitions);
        settings.table.tool_table_path = kSamples + "/atc.ttl";
        ttl_read_tool_table(table, tool, files, ToolContext{settings, machine, definitions, 0.0}, 0);
        if (files.def_file_status[kDefFileController] != 1 || files.def_file_status[kDefFileMachine] != 1 ||
            files.def_file_status[kDefFileToolTable] != 1)
            std::abort();
        settings.define.progress_bar = 0;
        settings.define.move_pitch = 0.1;
        settings.checks.holder = 0;
        grid.config.keepUndoLayer = 1;
        nc.hooks.tool_length = [this] { return double(tool.length); };
        nc.hooks.tool_diameter = [this] { return double(tool.diameter); };
    }
    ~RunRig() { std::filesystem::remove_all(dir); }

    // A fresh block and a fresh run.
    void reset()
    {
        nc.state.toolPosition = {0, 0, 300};
        sim = SimRunState{};
        step = RunStepState{};
        const UndoNcLink link{nc.state.toolPosition, nc.state.origin};
        if (work_define_block(grid, work, display, settings.define, {0, 0, 0}, {100, 80, 30}, 0.05, link) != 1)
            std::abort();
        nc.nc_path = program;
        moves_source.gen.rapid = nc_rapid_setup(machine, settings.define.move_pitch);
    }
};

void BM_RunCutResultBallFinish(benchmark::State& state)
{
    static RunRig rig;
    rig.settings.define.cut_thread_count = int32_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        rig.reset();
        state.ResumeTiming();
        if (sim_run_normal(rig.driver, kCmdCutResult) != kRunNormalEnded || rig.step.stop_code != 0) std::abort();
        thr_stop_workers(rig.ks.pool);
    }
    state.counters["moves"] = double(rig.moves);
    state.counters["stamps"] = double(rig.step.stamps);
}

}  // namespace

BENCHMARK(BM_RunCutResultBallFinish)
    ->ArgName("threadnc")
    ->Arg(1)
    ->Arg(8)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
