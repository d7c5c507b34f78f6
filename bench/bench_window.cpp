// The runs in the window: the ball-end finishing program of bench_run.cpp on the block 0,0,0 -
// 100,80,30 at a grid pitch of 0.1, cut in the program's own window (the headless platform with
// the machine's monotonic clock, so that what a run puts on the screen is paced as on a display),
// as cut and show result (drawn once at the end) and as real cut (drawn at every step). Wall-clock
// milliseconds of the run command; the program starts anew outside the timing before each run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/shell/app.h"
#include "app/shell/core_subsystems.h"
#include "bench/crown_program.h"
#include "core/command_ids.h"
#include "core/lang.h"
#include "platform/headless/headless.h"

namespace {

const std::string kSamples = VELMOR_SAMPLES;

// The headless window on the machine's clock.
struct ClockedPlatform : HeadlessPlatform {
    uint32_t tk_clock_ms() override
    {
        using namespace std::chrono;
        return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
};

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

struct Folder {
    std::string dir;
    Folder()
    {
        char tmp[] = "/tmp/velmor-bench-window-XXXXXX";
        if (!mkdtemp(tmp)) std::abort();
        dir = std::string(tmp) + "/";
        for (const char* name : {"atc.ttl", "bt40.atl", "velmor.ctl", "velmor.mtl"})
            std::filesystem::copy_file(kSamples + "/" + name, dir + name);
        write(dir + "velmor.ini",
              "[Table]\nTOOL_TABLE=atc.ttl\nCONTROLLER_TABLE=velmor.ctl\nMACHINE_TABLE=velmor.mtl\n"
              "[OUTPUTdata]\nTarget_LOGdir=" + dir + "\n"
              "[Define]\nPITCH(WORK)=0.1\nPITCH(MOVE)=0.1\nthreadnc=NO\nPROGRESS BAR=OFF\nSOUND=OFF\n"
              "[Save]\nDISPLAY=1\nX=10\nY=10\nWIDE=1000\nHEIGHT=760\nSHOW=1\n");
        write_crown_program(dir + "crown.nc");
    }
    ~Folder() { std::filesystem::remove_all(dir); }
};

void BM_WindowRunBallFinish(benchmark::State& state)
{
    static Folder folder;
    const uint32_t command = uint32_t(state.range(0)) == 2 ? kCmdRealCut : kCmdCutResult;
    ui_set_english(true);
    int64_t steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ClockedPlatform platform;
        Core core;
        AppStart start;
        start.args = {"-D(100,80,30,0,0,0)", folder.dir + "crown.nc"};
        start.current_dir = folder.dir;
        start.program_dir = folder.dir;
        auto app = std::make_unique<App>(platform, core, start);
        bool ran = false;
        core.after_steps = [&](App& a) {
            state.ResumeTiming();
            a.platform.send_command(command);
            state.PauseTiming();
            ran = a.work.shape == 2;
        };
        app_winmain(*app);
        if (!ran) std::abort();
        steps = int64_t(platform.shown.size());
        state.ResumeTiming();
    }
    state.counters["screen_updates"] = double(steps);
}

}  // namespace

// -X5 (cut and show result) and -X2 (real cut).
BENCHMARK(BM_WindowRunBallFinish)
    ->ArgName("X")
    ->Arg(5)
    ->Arg(2)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
