// The next-move generator over a generated program of one million mixed G0, G1, G2 and G3 lines:
// elementary moves per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_folder.h"
#include "nc/nc_input.h"
#include "nc/nc_next_move.h"
#include "platform/numtext.h"
#include "tests/nc/test_nc_host.h"

namespace {

// Writes a repeatable NC program to disk once, then times how fast the move generator works
// through it. Both benchmarks go through run_program, which resets the NC state, opens the file,
// pulls moves until the end state reaches 2 and closes the input, once per iteration. They differ
// only in whether each move is also taken to the cutting side.
constexpr int32_t kLines = 1000000;

// The program in a private temporary folder, removed at exit.
struct GeneratedProgram {
    BenchFolder folder;
    // Left empty when no folder was made, cleared when closing the file fails; run_program skips
    // the benchmark on an empty path.
    std::string path;

    GeneratedProgram()
    {
        if (folder.dir.empty()) return;
        path = folder.file("mixed.nc");
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return;
        // A walk over a 200 x 200 field: rapids, lines, half circles both ways, every move
        // with some Z so that the rapids split.
        BenchRandom random{12345};
        auto next = [&random](int32_t n) { return random.next(n); };
        double x = 0, y = 0;
        std::string line;
        for (int32_t i = 0; i < kLines; ++i) {
            const int32_t kind = i % 4;
            const double z = -double(next(100)) * 0.05;
            if (kind == 0 || kind == 1) {
                x = double(next(20000)) * 0.01;
                y = double(next(20000)) * 0.01;
                line = num_format("G%d X%.2f Y%.2f Z%.2f%s\n", kind, x, y, z, kind == 1 ? " F800" : "");
            } else {
                const double r = 1.0 + double(next(500)) * 0.01;
                // Arcs head towards the middle, so x stays within 0 to 200. From x = 150 with r =
                // 2.5 the half circle ends at x = 145, with its centre at I-2.50.
                const double dir = x > 100 ? -1.0 : 1.0;
                x += 2 * r * dir;
                line = num_format("G%d X%.2f Y%.2f Z%.2f I%.2f J0\n", kind, x, y, z, r * dir);
            }
            std::fwrite(line.data(), 1, line.size(), f);
        }
        if (std::fclose(f) != 0) path.clear();
    }
};

const GeneratedProgram& program()
{
    // Built on the first call, before the timed loop, and shared by both benchmarks; its
    // destruction at exit removes the folder.
    static GeneratedProgram p;
    return p;
}

void run_program(benchmark::State& state, bool cuttingSide)
{
    const GeneratedProgram& p = program();
    if (p.path.empty()) {
        state.SkipWithError("the program could not be written");
        return;
    }
    ControllerDef ctl;
    ctl.decimalPoint = 3;
    ctl.g00Mode = kG00Async1;
    OffsetMemories mem;
    TestNcHost nc_host;
    auto nc = std::make_unique<NcContext>(ctl, mem, nc_host);
    NcMoveGenerator gen;
    gen.rapid = nc_rapid_setup(MachineDef{}, 1.0);
    int64_t moves = 0;
    for (auto _ : state) {
        nc_reset_state(*nc);
        if (!nc_open_main_file(*nc, p.path)) {
            state.SkipWithError("the program does not open");
            return;
        }
        while (nc->nc_end_state < 2) {
            nc_next_move(*nc, gen);
            // The call may itself have reached the end, so the state is tested again before the
            // move is used or counted.
            if (nc->nc_end_state >= 2 || nc->nc_skip_move) continue;
            if (cuttingSide) nc_move_to_cutting_side(*nc);
            if (nc->move.moves) ++moves;
        }
        nc_close_input(*nc);
        benchmark::DoNotOptimize(nc->move.cutEnd);
    }
    // The sum over all iterations, which the library divides by the elapsed time.
    state.counters["moves"] = benchmark::Counter(double(moves), benchmark::Counter::kIsRate);
}

void BM_NextMove(benchmark::State& state) { run_program(state, false); }
void BM_NextMoveAndCuttingSide(benchmark::State& state) { run_program(state, true); }

} // namespace

BENCHMARK(BM_NextMove)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NextMoveAndCuttingSide)->Unit(benchmark::kMillisecond)->Iterations(3);
