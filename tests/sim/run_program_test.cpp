// The normal run of real NC programs: the interpreter's next-move generator feeds the driver,
// the controller, tool table and machine come from their files, and the cut work is measured
// against what the program describes.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "core/controller.h"
#include "core/deffile.h"
#include "core/machine.h"
#include "core/tooltable.h"
#include "sim/nc_move_source.h"
#include "sim/run_driver.h"
#include "tests/sim/run_test_util.h"

namespace {

const std::string kSamples = VELMOR_SAMPLES;
const std::string kData = std::string(VELMOR_TEST_DATA) + "/sim";
constexpr double kPi = 3.14159265358979323846;

// Counts what a run draws and writes.
struct CountingHooks : RunStepHooks {
    int paths = 0, tool_changes = 0;
    std::vector<int32_t> required_for;
    void draw_move_path(const NcMove&, int32_t, int32_t) override { ++paths; }
    void snd_play_tool_change() override { ++tool_changes; }
    void write_required_values(int32_t previous) override { required_for.push_back(previous); }
};

// A run of a program file through the real definitions: the controller, the tool table and the
// machine are read from their files, the interpreter reads the program, and a block of work is
// defined where the program cuts.
struct ProgramRun : RunFixture {
    DefFileState files;
    ToolTableState table;
    KernelState ks;
    NcMoveSource moves;
    CountingHooks hooks;
    RunStepState step;
    RunDriver driver{ctx, ks, work_state, table, moves, hooks, step};

    explicit ProgramRun(const std::string& ctlPath, const std::string& ttlPath = kSamples + "/atc.ttl",
                        const std::string& mtlPath = kSamples + "/velmor.mtl")
    {
        services.feed_interpreter = true;
        ctl_read_controller_file(ctlPath, ctl, offsets, files, &nc);
        EXPECT_EQ(files.def_file_status[kDefFileController], 1) << ctlPath;
        mtl_read_machine_file(machine, tool, files, mtlPath, definitions);
        EXPECT_EQ(files.def_file_status[kDefFileMachine], 1) << mtlPath;
        settings.table.tool_table_path = ttlPath;
        ttl_read_tool_table(table, tool, files, ToolContext{settings, machine, definitions, 0.0}, 0);
        EXPECT_EQ(files.def_file_status[kDefFileToolTable], 1) << ttlPath;
        settings.define.progress_bar = 0;
        settings.define.move_pitch = 0.5;
        settings.checks.holder = 0;
        // The program's start point, above everything it cuts.
        nc.state.toolPosition = {0, 0, 300};
        // What the interpreter asks of the current tool (H-CODE VALUE AUTO, D-CODE VALUE AUTO).
        nc.hooks.tool_length = [this] { return double(tool.length); };
        nc.hooks.tool_diameter = [this] { return double(tool.diameter); };
        current_tool = 0;
    }

    // A uniform block of work from `lo` to `hi` at `pitch`.
    void block(const std::array<double, 3>& lo, const std::array<double, 3>& hi, double pitch)
    {
        const UndoNcLink link{nc.state.toolPosition, nc.state.origin};
        ASSERT_EQ(work_define_block(grid, work_state, null_display, settings.define, lo, hi, pitch, link), 1);
    }

    int32_t run(const std::string& program, uint32_t command = kCmdCutResult)
    {
        nc.nc_path = program;
        moves.gen.rapid = nc_rapid_setup(machine, settings.define.move_pitch);
        return sim_run_normal(driver, command);
    }

    // The volume the run removed: the work against its undo copy.
    double removed()
    {
        work_removed_volume(grid, work_state);
        return -work_state.removed_volume;
    }
    float h(int32_t ix, int32_t iy) const { return grid.heights[size_t(iy) * size_t(grid.nx) + size_t(ix)]; }
    // The height of the grid point nearest to machine position (x, y).
    float at(double x, double y) const
    {
        const int32_t ix = int32_t(std::lround((x - grid.originX) / grid.pitch));
        const int32_t iy = int32_t(std::lround((y - grid.originY) / grid.pitch));
        return h(ix, iy);
    }
    std::vector<float> heights() const { return {grid.heights, grid.heights + grid.cellCount}; }
};

TEST(RunProgram, SlotAndPocketRemoveTheirAnalyticVolume)
{
    struct Case {
        const char* program;
        double volume;  // depth 3 times the area the tool's centre path sweeps with radius 5
    };
    const double R = 5.0;
    const Case cases[] = {
        // A stadium: 40 long, 10 wide, round ends.
        {"slot.nc", 3.0 * (40.0 * 2 * R + kPi * R * R)},
        // 40 x 30 with the four corners of radius R left standing.
        {"pocket.nc", 3.0 * (40.0 * 30.0 - (4.0 - kPi) * R * R)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        ProgramRun f(kData + "/run.ctl");
        // Grid points half a pitch off the programmed walls: none lies on an edge of the cut.
        f.block({-0.05, -0.05, 0}, {100, 80, 30}, 0.1);
        EXPECT_EQ(f.run(kData + "/" + c.program), kRunNormalEnded);
        EXPECT_EQ(f.step.stop_code, 0);
        EXPECT_EQ(f.sim.run.interrupted, 0);
        EXPECT_EQ(f.step.tool_number, 2);
        EXPECT_NEAR(f.removed(), c.volume, 0.005 * c.volume);
        // The floor is at the programmed depth, the top elsewhere untouched.
        EXPECT_FLOAT_EQ(f.at(50, 40), 27.0f);
        EXPECT_FLOAT_EQ(f.at(10, 10), 30.0f);
        EXPECT_FLOAT_EQ(f.at(90, 70), 30.0f);
        EXPECT_EQ(f.sim.cut_state, 0);
    }
}

}  // namespace
