// The data check over a generated program of one million lines (G0 to G3, tool changes, dwells):
// lines per second, against the velmor-inspect nc listing of the same program read into a
// string.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "core/current_tool.h"
#include "core/deffile.h"
#include "core/definition_host.h"
#include "core/settings.h"
#include "nc/nc_check.h"
#include "platform/numtext.h"
#include "tests/nc/test_nc_host.h"

namespace {

// Compares two ways of going through the same generated program: nc_check_program called in this
// process, and a spawned velmor-inspect whose listing is read through a pipe. Both benchmarks get
// their input from program(), which writes the files at the first call, before any timed loop, and
// keeps them for the rest of the process. Each skips itself when the path is empty, and each
// reports its lines as a rate, so the two figures can be set side by side.
constexpr int32_t kLines = 1000000;

// The program and a tool table of two tools in a private temporary folder, removed at exit.
struct CheckProgram {
    BenchFolder folder;
    // An empty path is the sign to the benchmarks that there is no program to run.
    std::string path, tools;

    CheckProgram()
    {
        if (folder.dir.empty()) return;
        tools = folder.file("atc.ttl");
        if (FILE* t = std::fopen(tools.c_str(), "wb")) {
            std::fputs("MAGAZINE 1\nFLAT 10, 25\nSHIFT 100\nMAGAZINE 2\nBALL 6, 20\nSHIFT 80\n", t);
            // Buffered text may reach the disk only at the close, so a failed close means an
            // incomplete table, and path stays empty.
            if (std::fclose(t) != 0) return;
        }
        path = folder.file("check.nc");
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return;
        BenchRandom random{4321};
        auto next = [&random](int32_t n) { return random.next(n); };
        double x = 0, y = 0;
        std::string line;
        for (int32_t i = 0; i < kLines; ++i) {
            // The last digit of the index picks the line: 0 is a rapid move, 1 to 4 are straight
            // cuts, 5 to 8 are arcs and 9 is a dwell.
            const int32_t kind = i % 10;
            const double z = -double(next(100)) * 0.05;
            if (i % 5000 == 0) {
                line = num_format("T%d M6\n", 1 + (i / 5000) % 2);
            } else if (kind == 9) {
                line = "G4 X0.5\n";
            } else if (kind <= 4) {
                x = double(next(20000)) * 0.01;
                y = double(next(20000)) * 0.01;
                const int g = kind == 0 ? 0 : 1;
                line = num_format("G%d X%.2f Y%.2f Z%.2f%s\n", g, x, y, z, g == 1 ? " F800" : "");
            } else {
                // Each arc is a half circle: the end lies 2r away along X at the same Y, and the
                // centre, given by I, lies r away, so start and end have the same radius. From x =
                // 50 with r = 2 it ends at 54 with I2; from x = 150 it ends at 146 with I-2, which
                // keeps the path from running off in one direction.
                const double r = 1.0 + double(next(500)) * 0.01;
                const double dir = x > 100 ? -1.0 : 1.0;
                x += 2 * r * dir;
                // Kinds 5 and 7 become G2, 6 and 8 become G3. X, Y and r are multiples of 0.01, so
                // two decimals are enough to keep the arc's geometry.
                line = num_format("G%d X%.2f Y%.2f Z%.2f I%.2f J0 F600\n", kind % 2 ? 2 : 3, x, y, z, r * dir);
            }
            std::fwrite(line.data(), 1, line.size(), f);
        }
        // A failed close may have cut the program short, so the path is cleared and the benchmarks
        // skip.
        if (std::fclose(f) != 0) path.clear();
    }
};

const CheckProgram& program()
{
    // A function-local static is built once, at the first call, and destroyed at exit, so both
    // benchmarks read the same file.
    static CheckProgram p;
    return p;
}

// The callbacks do nothing, so the measured time holds no work for progress display or alarm
// reports.
struct NoCheckHost : NcCheckHost {
    void progress_open(const std::string&, std::string_view, std::string_view) override {}
    void progress_update() override {}
    void progress_close() override {}
    int plug_read_open() override { return 0; }
    void plug_read_close() override {}
    void close_alarm_report() override {}
};

void BM_DataCheck(benchmark::State& state)
{
    const CheckProgram& p = program();
    if (p.path.empty()) {
        state.SkipWithError("the program could not be written");
        return;
    }
    ControllerDef ctl;
    ctl.decimalPoint = 3;
    OffsetMemories mem;
    TestNcHost nc_host;
    auto nc = std::make_unique<NcContext>(ctl, mem, nc_host);
    nc->nc_path = p.path;
    Settings settings;
    settings.define.max_magazine = 20;
    settings.table.tool_table_path = p.tools;
    MachineDef machine;
    ToolTableState table;
    CurrentTool tool;
    DefFileState files;
    NullDefinitionHost host;
    const ToolContext ctx{settings, machine, host, 0.0};
    ttl_read_tool_table(table, tool, files, ctx, 0);
    NoCheckHost checkHost;
    auto result = std::make_unique<NcCheckResult>();
    int64_t lines = 0;
    for (auto _ : state) {
        // The setup is built afresh in each pass, so every pass starts with tool 1, while the
        // context, tool table and result are reused.
        NcCheckSetup setup(*nc, machine, table, tool, ctx, checkHost);
        setup.currentTool = 1;
        setup.maxMagazine = 20;
        nc->nc_check_mode = 1;
        // A raised alarm counts as a failure even when the check itself returns success, since its
        // line count would not stand for a full pass.
        if (!nc_check_program(setup, *result) || nc->nc_alarm != 0) {
            state.SkipWithError("the check did not run through");
            return;
        }
        nc->nc_check_mode = 0;
        lines += result->lineCount;
        benchmark::DoNotOptimize(result->feedTime);
    }
    state.counters["lines"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
}

// velmor-inspect nc PROGRAM, its listing read through a pipe into a string.
void BM_InspectListing(benchmark::State& state)
{
    const CheckProgram& p = program();
    if (p.path.empty()) {
        state.SkipWithError("the program could not be written");
        return;
    }
    int64_t lines = 0;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the write end of the pipe; the read end belongs to
        // the parent alone and is closed in the child.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<std::string> args = {VELMOR_INSPECT, "nc", p.path};
        // The pointers lead into the strings of args, which must stay unchanged until the spawn.
        // posix_spawn needs the closing null pointer, and it takes argv[0] as a path without
        // searching PATH.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        char* envp[] = {nullptr};
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must close its own write end before reading: while one is open, read never
        // reports the end and the loop below would hang.
        close(fds[1]);
        std::string listing;
        char buffer[1 << 16];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0) listing.append(buffer, size_t(n));
        close(fds[0]);
        int status = 0;
        // The wait comes after the pipe is drained; a child blocked on a full pipe would otherwise
        // never exit. After a failed spawn there is no child to wait for.
        if (rc == 0) waitpid(pid, &status, 0);
        if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("velmor-inspect nc failed");
            return;
        }
        // Counts the program's lines, not those of the listing, so that the rate compares with
        // BM_DataCheck.
        lines += kLines;
        benchmark::DoNotOptimize(listing.size());
    }
    state.counters["lines"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_DataCheck)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// The listing runs in its own process: the rate is of the wall clock.
BENCHMARK(BM_InspectListing)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
