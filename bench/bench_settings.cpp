// Reading the settings file at start-up.
#include <benchmark/benchmark.h>

#include <string>

#include "core/settings.h"

// Each iteration fills a fresh Settings from the sample velmor.ini, so building and destroying the
// objects counts in the time too.
static void BM_ReadSettings(benchmark::State& state)
{
    for (auto _ : state) {
        Settings s;
        s.paths.settingsName = std::string(VELMOR_SAMPLES) + "/velmor.ini";
        CommandLine cl;
        cfg_read_settings(s, cl, SettingsEnvironment{});
        benchmark::DoNotOptimize(s.define.work_pitch);
    }
}
BENCHMARK(BM_ReadSettings);
