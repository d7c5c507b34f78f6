// Read-ahead compensation in the program's own run: samples/boss.nc under the sample controller
// with PRE READ 10 cuts the work it cuts without, also in single block resumed at every pause,
// and an editor of the test's is told the executed lines in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/base/app_links.h"
#include "core/command_ids.h"
#include "sim/run_state.h"
#include "tests/app/app_program.h"

namespace {

const std::string kSamples = std::string(VELMOR_TEST_DATA) + "/../../samples/";

// An editor that is connected and records what it is told.
struct RecordingEditor : CoreLinks {
    using CoreLinks::CoreLinks;
    bool editor_connected() override { return true; }
    void ext_jump_to_line(int32_t line, int64_t) override
    {
        jumps.push_back(line);
        told.push_back(line);
    }
    void ext_follow_line(int32_t line) override { told.push_back(line); }
    std::vector<int32_t> jumps, told;
};

// What a run left.
struct Cut {
    std::vector<float> heights;
    int64_t stamps = 0;
    double removed = 0;
    int32_t stopCode = -1, pauses = 0;
    std::vector<int32_t> shown;  // the executed line the panel showed at each pause
    std::vector<int32_t> jumps, told;
};

// boss.nc cut by the real-cut command under `controller`, its pauses resumed by the command.
Cut cut_boss(const std::string& controller, bool singleBlock)
{
    std::string ini = read_file(kSamples + "velmor.ini");
    const std::string key = "CONTROLLER_TABLE=velmor.ctl";
    const size_t at = ini.find(key);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) ini.replace(at, key.size(), "CONTROLLER_TABLE=" + controller);
    Program p({"-D(100,80,30,0,0,0)", "-P(0.5,0.5)", "$D/boss.nc"}, ini);
    for (const char* name : {"atc.ttl", "bt40.atl", "velmor.mtl", "velmor.ctl", "velmor.ctc", "boss.nc"})
        std::filesystem::copy_file(kSamples + name, p.dir.file(name));
    std::filesystem::copy_file(std::string(VELMOR_TEST_DATA) + "/nc/preread.ctl", p.dir.file("preread.ctl"));
    Cut out;
    p.core.after_steps = [&](App& a) {
        RecordingEditor editor(a);
        a.links = &editor;
        a.platform.send_command(kCmdRunModeBase + uint32_t(singleBlock ? kRunModeSingle : kRunModeNone));
        a.platform.send_command(kCmdRealCut);
        while (a.state.gate.phase == RunPhase::Paused && out.pauses < 1000) {
            ++out.pauses;
            out.shown.push_back(nc_executed_line(a.nc).line);
            a.platform.send_command(kCmdRealCut);
        }
        out.heights.assign(a.work.heights, a.work.heights + a.work.cellCount);
        out.stamps = a.run.step.stamps;
        out.removed = a.run.step.removed;
        out.stopCode = a.run.last_stop_code;
        out.jumps = editor.jumps;
        out.told = editor.told;
        a.links = &a.core_links;
        app_request_exit(a);
    };
    EXPECT_EQ(p.run(), 0) << p.log();
    return out;
}

TEST(ReadAheadRun, SingleBlockCutsTheWorkOfTheRunWithoutPreRead)
{
    const Cut plain = cut_boss("velmor.ctl", false);
    const Cut ahead = cut_boss("preread.ctl", false);
    const Cut single = cut_boss("preread.ctl", true);
    ASSERT_GT(plain.stamps, 0);
    EXPECT_EQ(plain.stopCode, 0);
    for (const Cut* c : {&ahead, &single}) {
        EXPECT_EQ(c->stopCode, 0);
        ASSERT_EQ(c->heights.size(), plain.heights.size());
        EXPECT_TRUE(c->heights == plain.heights) << "the cut work differs";
        // A move handed out twice stamps twice, one lost stamps less.
        EXPECT_EQ(c->stamps, plain.stamps);
        EXPECT_DOUBLE_EQ(c->removed, plain.removed);
    }
    EXPECT_EQ(ahead.pauses, 0);

    // Single block stops at every block, the compensated ones included: the line shown at each
    // pause is the next one executed, and the resumed run tells the editor that line.
    const std::string program = read_file(kSamples + "boss.nc");
    const int32_t lines = int32_t(std::count(program.begin(), program.end(), '\n'));
    ASSERT_GT(single.pauses, 10);
    EXPECT_EQ(single.jumps, single.shown);
    EXPECT_TRUE(std::is_sorted(single.told.begin(), single.told.end())) << "the editor is told the lines in order";
    for (size_t i = 1; i < single.jumps.size(); ++i) EXPECT_LT(single.jumps[i - 1], single.jumps[i]);
    // Every block from the start character to the end code, each once: under G41 from line 12
    // to the G40 of line 18 too.
    std::vector<int32_t> every;
    for (int32_t line = 1; line <= lines; ++line) every.push_back(line);
    EXPECT_EQ(single.jumps, every);
}

}  // namespace
