// The raster run: the generated 40,000-move D6 ball-end raster finishing program of
// raster_program.h over the block 0,0,0 - 100,100,22, cut and show result (-X6) in the program's
// own composition (the App on the headless platform), at grid pitches of 0.125, 0.05 and 0.02 mm
// with the move pitch following the grid (AUTO1), on 1 and 8 workers (and 15 at 0.02 mm).
// Wall-clock milliseconds of the run command; the program starts anew, and defines the block,
// outside the timing.
//
// The source builds against any tree with the App: to compare with another build, copy it into
// that tree's bench/ with raster_program.h and add the executable as below.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/shell/app.h"
#include "app/shell/core_subsystems.h"
#include "bench/raster_program.h"
#include "core/command_ids.h"
#include "core/lang.h"
#include "platform/headless/headless.h"

namespace {

const std::string kSamples = VELMOR_SAMPLES;

struct Core : CoreSubsystems {
    std::function<void(App&)> after_steps;
    void cfg_run_command_line_steps(App& app) override
    {
        CoreSubsystems::cfg_run_command_line_steps(app);
        if (after_steps) after_steps(app);
        app_request_exit(app);
    }
};

void write(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// The program's folder: the samples' controller and machine, a D6 ball as T1, the raster program.
struct Folder {
    std::string dir;
    int64_t moves = 0;
    Folder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/velmor-bench-raster-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        dir = pattern + "/";
        for (const char* name : {"velmor.ctl", "velmor.mtl"})
            std::filesystem::copy_file(kSamples + "/" + name, dir + name);
        write(dir + "atc.ttl", "MAGAZINE 1\nBALL 6, 20 \"Ball D6\"\nLENGTH 40\nPEN 1\n");
        moves = write_raster_program(dir + "raster.nc");
    }
    ~Folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void settings(double pitch, int threadnc) const
    {
        write(dir + "velmor.ini",
              "[Table]\nTOOL_TABLE=atc.ttl\nCONTROLLER_TABLE=velmor.ctl\nMACHINE_TABLE=velmor.mtl\n"
              "[OUTPUTdata]\nTarget_LOGdir=" + dir + "\n"
              "[Define]\nPITCH(WORK)=" + num_format("%g", pitch) + "\nPITCH(MOVE)=AUTO1\nthreadnc=" +
                  std::to_string(threadnc) + "\nPROGRESS BAR=OFF\nSOUND=OFF\n"
              "[Save]\nDISPLAY=1\nX=10\nY=10\nWIDE=1000\nHEIGHT=760\nSHOW=1\n");
    }
};

void BM_RasterRun(benchmark::State& state)
{
    static Folder folder;
    const double pitch = double(state.range(0)) / 1000.0;
    folder.settings(pitch, int(state.range(1)));
    ui_set_english(true);
    double removed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        HeadlessPlatform platform;
        Core core;
        AppStart start;
        start.args = {"-D(100,100,22,0,0,0)", folder.dir + "raster.nc"};
        start.current_dir = folder.dir;
        start.program_dir = folder.dir;
        auto app = std::make_unique<App>(platform, core, start);
        bool ran = false;
        core.after_steps = [&](App& a) {
            state.ResumeTiming();
            a.platform.send_command(kCmdCutResult);
            state.PauseTiming();
            ran = a.work.shape == 2 && a.run.last_stop_code == 0;
            double v = 0;
            const WorkGrid& g = a.work;
            for (uint32_t k = 0; k < g.cellCount; ++k) v += 22.0 - double(g.heights[k]);
            removed = v * g.cellArea;
        };
        app_winmain(*app);
        if (!ran) std::abort();
        state.ResumeTiming();
    }
    state.counters["moves"] = double(folder.moves);
    // Cells below the top times their area (edges counted whole): the same in every build.
    state.counters["removed_mm3"] = removed;
}

}  // namespace

BENCHMARK(BM_RasterRun)
    ->ArgNames({"pitch_um", "threadnc"})
    ->Args({125, 1})
    ->Args({50, 1})
    ->Args({50, 8})
    ->Args({20, 8})
    ->Args({20, 15})
    ->Args({20, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
