// The normal run through the program's own wiring: every run kind and every mode of every check,
// driven through the App on the headless platform (its start-up, window, commands, gate and report
// files), against the same cases run by the sim scenarios straight through the run entries on a
// virtual clock. The cut work, the pauses, the stop code and the reports must agree, and the
// reports read as written here by hand: a run whose shell drops a required-values line, a
// load-limit line or an interference line fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "core/command_ids.h"
#include "platform/numtext.h"
#include "tests/app/app_program.h"
#include "tests/sim/run_scenario.h"

namespace {

// A 10 x 5 x 10 block at pitch 0.5, the move pitch 0.5, the control point at (1, 2.5, 9): the
// sim scenarios' work. Every check is off but the ones a case sets.
std::string run_ini(const std::map<std::string, std::string>& checks)
{
    std::map<std::string, std::string> keys = {{"INTERFERENCE", "NO"}, {"ARBOR CHECK", "NO"}, {"HEIGHT CHECK", "NO"},
                                               {"CHIP-W CHECK", "NO"}, {"SPINDLE CHECK", "NO"}};
    for (const auto& [k, v] : checks) keys[k] = v;
    std::string ini = "[Table]\nTOOL_TABLE=atc.ttl\nCONTROLLER_TABLE=run.ctl\n"
                      "[OUTPUTdata]\nTarget_LOGdir=$D/\nNAMING MODE(LENGTH)=FIXED\n"
                      "[DMFdata]\nINITIAL SIZE=(0,0,0,10,5,10)\n"
                      "[Define]\nPITCH(WORK)=0.5\nPITCH(MOVE)=0.5\n";
    for (const auto& [k, v] : keys) ini += k + "=" + v + "\n";
    return ini;
}
constexpr const char* kController = "UNIT=0.001\nDECIMAL POINT=NORMAL\nINITIAL PLANE=XY\nEOR=%\nSTOP OPTION=NONE\n";

// Tools, each logging its removed area above 0.1 at every cutting step (limitp.txt): a flat
// D2.2; the same in a D6 holder 3 above its tip; the same with 1 of flute; a vertical mill D4
// with a 1 mm edge. Slot 2 is a named twin of slot 1 for the tool changes.
std::string table(const std::string& kind, const std::string& rest)
{
    return "I1\nMAGAZINE 1\n" + kind + "\n" + rest + "LIMITP 0.1\nMAGAZINE 2\n" + kind + " \"T2\"\n" + rest +
           "LIMITP 0.1\n";
}
const std::string kFlat = table("FLAT 2.2, 20", "LENGTH 50\n");
const std::string kHeld = table("FLAT 2.2, 20", "LENGTH 3\nARBOR 6, 10\n");
const std::string kShortFlute = table("FLAT 2.2, 1", "LENGTH 50\n");
const std::string kVertical = table("VERTICAL 4, 1, 10", "LENGTH 50\n");

// The slot of the sim scenarios (lines 2 to 4: 4, 6 and 4 steps along X at Z9), two rapids
// into the block (lines 3 and 5), a slot 4 deep (the holder 1 into the block), one 2 deep
// (the wall above the flute), a plunge at line 4 after leaving the block (the centre cuts),
// and a tool change between two cuts.
const std::string kSlot = slot_program("");
const std::string kRapids = "%\nG01X3.Y2.5Z9.F500\nG00X6.\nG01X8.\nG00X9.\nG01Z12.\n%\n";
const std::string kDeep = "%\nG01X3.Y2.5Z6.F500\nX6.\nG01Z12.\n%\n";
const std::string kSide = "%\nG01X3.Y2.5Z8.F500\nX6.\nG01Z12.\n%\n";
const std::string kPlunge = "%\nG01Z12.F100\nG00X5.Y2.5\nG01Z9.\nX8.\nG01Z12.\n%\n";
std::string two_tools(double z)
{
    const std::string d = num_format("%g", z);
    return "%\nG01X3.Y2.5Z" + d + ".F500\nG01Z12.\nT2M06\nG00X6.Y2.5Z12.\nG01Z" + d + ".\nX8.\nG01Z12.\n%\n";
}

const std::string kHead = "<<< INTERFERENCE INFORMATION >>>\n--------------";
std::string record(const std::string& words, const std::string& line) { return "\n" + words + "\n" + line + "\n"; }
// The step lines of a straight move along X at Y2.5 from `x0` to `x1` in `n` steps.
std::string steps(double x0, double x1, int n, double z)
{
    std::string out;
    for (int k = 1; k <= n; ++k)
        out += num_format("%d/%d:X%fY%fZ%f\n", k, n, x0 + (x1 - x0) * k / n, 2.5, z);
    return out;
}

// What a run of a case left.
struct Outcome {
    std::vector<std::string> held;  // the line held at each pause
    int32_t stopCode = -1;
    int32_t stamps = 0;
    double removed = 0;
    std::vector<float> heights;
    std::string interference, limit;
};

std::string without_line_end(std::string s)
{
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

std::string read_if(const std::string& path)
{
    return std::filesystem::exists(path) ? read_file(path) : std::string("(none)");
}

struct Case {
    const char* name;
    uint32_t command;
    std::map<std::string, std::string> checks;
    std::string tools;
    std::string program;
    int32_t runMode;
    std::vector<std::string> held;
    int32_t stopCode;
    std::string interference;  // interference.txt; "(none)" when there is none
    std::string required;      // the required-values lines after the NC path; "" when none
};

TEST(AppRuns, RunKindsAndCheckModesAgreeWithTheSimScenarios)
{
    const std::string none = "(none)";
    const Case cases[] = {
        {"real cut", kCmdRealCut, {}, kFlat, kSlot, kRunModeNone, {}, 0, none, ""},
        {"skip cut", kCmdSkipCut, {}, kFlat, kSlot, kRunModeNone, {}, 0, none, ""},
        {"cut and show the result", kCmdCutResult, {}, kFlat, kSlot, kRunModeNone, {}, 0, none, ""},
        {"path of the programmed points", kCmdPathPoints, {}, kFlat, kSlot, kRunModeNone, {}, 0, none, ""},
        {"path of the tool tip", kCmdPathTip, {}, kFlat, kSlot, kRunModeNone, {}, 0, none, ""},
        {"M00 under its stop mode", kCmdCutResult, {}, kFlat, slot_program("M00\n"), kRunModeM00, {"M00"}, 0, none, ""},
        {"single block", kCmdRealCut, {}, kFlat, kSlot, kRunModeSingle,
         {"%", "G01X3.Y2.5Z9.F500", "X6.", "X8.", "G01Z12.", "%"}, 0, none, ""},

        {"INTERFERENCE abort", kCmdCutResult, {{"INTERFERENCE", "YES"}}, kFlat, kRapids, kRunModeNone, {}, 1, none, ""},
        {"INTERFERENCE pause", kCmdCutResult, {{"INTERFERENCE", "STOP"}}, kFlat, kRapids, kRunModeNone,
         {"G01X8.", "G01Z12."}, 0,
         kHead + record("RAPID(G00)", "3:G00X6.") + steps(8, 9, 2, 9) + record("RAPID(G00)", "5:G00X9."), ""},

        {"ARBOR CHECK abort", kCmdCutResult, {{"ARBOR CHECK", "YES"}}, kHeld, kDeep, kRunModeNone, {}, 2, none, ""},
        {"ARBOR CHECK pause", kCmdRealCut, {{"ARBOR CHECK", "STOP"}}, kHeld, kDeep, kRunModeNone, {"X6.", "G01Z12."}, 0,
         kHead + record("ARBOR", "2:G01X3.Y2.5Z6.F500") + steps(3, 6, 6, 6) + record("ARBOR", "3:X6."), ""},
        // The holder must clear the block's top, 4 above the tip; each tool's line, the first at
        // the tool change, named by its kind or its own name.
        {"ARBOR CHECK output", kCmdCutResult, {{"ARBOR CHECK", "OUTPUT"}}, kHeld, two_tools(6), kRunModeNone, {}, 0, none,
         "T01:フラットエンドミル:突出=   5.000以上\nT02:T2:突出=   5.000以上\n"},

        {"HEIGHT CHECK abort", kCmdCutResult, {{"HEIGHT CHECK", "YES"}}, kShortFlute, kSide, kRunModeNone, {}, 3, none,
         ""},
        {"HEIGHT CHECK pause", kCmdSkipCut, {{"HEIGHT CHECK", "STOP"}}, kShortFlute, kSide, kRunModeNone,
         {"X6.", "G01Z12."}, 0,
         kHead + record("OVER LENGTH", "2:G01X3.Y2.5Z8.F500") + steps(3, 6, 6, 8) + record("OVER LENGTH", "3:X6."), ""},
        // The wall the tool cuts rises 2 above its tip.
        {"HEIGHT CHECK output", kCmdCutResult, {{"HEIGHT CHECK", "OUTPUT"}}, kShortFlute, two_tools(8), kRunModeNone, {},
         0, none, "T01:フラットエンドミル:刃長=   3.000以上\nT02:T2:刃長=   3.000以上\n"},

        {"CHIP-W CHECK abort", kCmdCutResult, {{"CHIP-W CHECK", "YES"}}, kVertical, kPlunge, kRunModeNone, {}, 4, none,
         ""},
        // Moving sideways the centre passes over what the edge has cut.
        {"CHIP-W CHECK pause", kCmdCutResult, {{"CHIP-W CHECK", "STOP"}}, kVertical, kPlunge, kRunModeNone, {"X8."}, 0,
         kHead + record("OVER CHIP", "4:G01Z9."), ""},
        // A plunge cuts at the centre: the edge must reach it, the radius.
        {"CHIP-W CHECK output", kCmdCutResult, {{"CHIP-W CHECK", "OUTPUT"}}, kVertical, kPlunge, kRunModeNone, {}, 0,
         none, "T01:バーティカルミル:チップ幅=   2.000以上\n"},

        // No M03: the spindle stands while the tool cuts.
        {"SPINDLE CHECK abort", kCmdCutResult, {{"SPINDLE CHECK", "YES"}}, kFlat, kSlot, kRunModeNone, {}, 9, none, ""},
        {"SPINDLE CHECK pause", kCmdCutResult, {{"SPINDLE CHECK", "STOP"}}, kFlat, kSlot, kRunModeNone,
         {"X6.", "X8.", "G01Z12."}, 0,
         kHead + record("SPINDLE", "2:G01X3.Y2.5Z9.F500") + steps(3, 6, 6, 9) + record("SPINDLE", "3:X6.") +
             steps(6, 8, 4, 9) + record("SPINDLE", "4:X8."),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The program: the window shown (no batch), the run started by its command and every
        // pause resumed by the run's own command.
        Program p({"-D(10,5,10,0,0,0)", "-S(1,2.5,9)", "$D/job.nc"}, run_ini(c.checks));
        write_file(p.dir.file("atc.ttl"), c.tools);
        write_file(p.dir.file("run.ctl"), kController);
        write_file(p.dir.file("job.nc"), c.program);
        Outcome app;
        Settings settings;
        ControllerDef controller;
        p.core.after_steps = [&](App& a) {
            settings = a.settings;
            controller = a.controller;
            if (c.runMode != kRunModeNone) a.platform.send_command(kCmdRunModeBase + uint32_t(c.runMode));
            a.platform.send_command(c.command);
            while (a.state.gate.phase == RunPhase::Paused && app.held.size() < 20) {
                app.held.push_back(without_line_end(a.nc.nc_line));
                a.platform.send_command(c.command);
            }
            app.stopCode = a.run.last_stop_code;
            app.stamps = a.run.step.stamps;
            app.removed = a.run.step.removed;
            app.heights.assign(a.work.heights, a.work.heights + a.work.cellCount);
            app_request_exit(a);
        };
        EXPECT_EQ(p.run(), 0);
        // Only a run that a check ended says so.
        EXPECT_EQ(p.platform.boxes.size(), c.stopCode > 0 ? 1u : 0u);
        app.interference = read_if(p.dir.file("interference.txt"));
        app.limit = read_if(p.dir.file("limitp.txt"));
        // Every report the run wrote is opened through the platform, each once, and nothing else.
        std::vector<std::vector<std::string>> opened;
        for (const char* name : {"length.txt", "limitp.txt", "interference.txt"})
            if (p.exists(name) && !read_file(p.dir.file(name)).empty()) opened.push_back({"xdg-open", p.dir.file(name)});
        std::vector<std::vector<std::string>> spawned;
        for (const auto& s : p.platform.spawned) spawned.push_back(s.argv);
        std::sort(opened.begin(), opened.end());
        std::sort(spawned.begin(), spawned.end());
        EXPECT_EQ(spawned, opened);

        // The same case as a sim scenario, with the program's settings and controller.
        ScenarioSetup setup;
        setup.table = c.tools;
        setup.configure = [&](Settings& s, ControllerDef& ctl) {
            s = settings;
            ctl = controller;
        };
        Scenario s(c.program, setup);
        s.sim.RunMode = c.runMode;
        Outcome sim;
        s.command(c.command);
        while (s.paused() && sim.held.size() < 20) {
            sim.held.push_back(s.held_line());
            s.go();
        }
        sim.stopCode = s.end.stopCode;
        sim.stamps = s.step.stamps;
        sim.removed = s.step.removed;
        sim.heights = s.heights();
        sim.interference = read_if(s.dir.file("interference.txt"));
        sim.limit = read_if(s.dir.file("limitp.txt"));

        EXPECT_EQ(app.held, c.held);
        EXPECT_EQ(app.stopCode, c.stopCode);
        EXPECT_EQ(app.interference, c.interference);
        EXPECT_EQ(read_if(p.dir.file("length.txt")),
                  c.required.empty() ? none : p.dir.file("job.nc") + "\n" + c.required);

        EXPECT_EQ(app.held, sim.held);
        EXPECT_EQ(app.stopCode, sim.stopCode);
        EXPECT_EQ(app.stamps, sim.stamps);
        EXPECT_DOUBLE_EQ(app.removed, sim.removed);
        ASSERT_EQ(app.heights.size(), sim.heights.size());
        EXPECT_TRUE(app.heights == sim.heights) << "the cut work differs";
        EXPECT_EQ(app.interference, sim.interference);
        EXPECT_EQ(app.limit, sim.limit);

        // Every cutting step of the slot is a load-limit line: the line, the step's point and
        // the area; a tool change writes the new tool's number.
        if (c.program == kSlot && c.command <= kCmdCutResult && c.checks.empty()) {
            std::vector<std::string> want;
            const struct {
                int line;
                double x0, x1;
                int n;
            } moves[] = {{2, 1, 3, 4}, {3, 3, 6, 6}, {4, 6, 8, 4}};
            for (const auto& m : moves)
                for (int k = 1; k <= m.n; ++k)
                    want.push_back(num_format("%d:X%fY%fZ%f:", m.line, m.x0 + (m.x1 - m.x0) * k / m.n, 2.5, 9.0));
            std::vector<std::string> got;
            for (size_t at = 0, end; (end = app.limit.find('\n', at)) != std::string::npos; at = end + 1)
                got.push_back(app.limit.substr(at, want.empty() ? 0 : want[0].size()));
            EXPECT_EQ(got, want) << app.limit;
        }
        if (c.required.find("T02") != std::string::npos) {
            EXPECT_NE(app.limit.find("\nT02\n"), std::string::npos) << app.limit;
        }
    }
}

// G49 under G49MODE KEEP with the offset H1 10 on: the cancelling plunge to Z-3 is not cut, and
// the next line starts 10 higher on the tool axis and ends at Z7 (-3 + 10) instead of going
// through the block at Z-3.
TEST(AppRuns, HeldLengthCancelSkipsTheCancellingMove)
{
    struct Case {
        const char* mode;
        float atStart;  // the cell under the plunge, X1 Y2.5
        float lowest;
    };
    for (const Case& c : {Case{"NORMAL", -3.0f, -3.0f}, Case{"KEEP", 10.0f, 7.0f}}) {
        SCOPED_TRACE(c.mode);
        Program p({"-D(10,5,10,0,0,0)", "-S(1,2.5,12)", "$D/job.nc"}, run_ini({}));
        write_file(p.dir.file("atc.ttl"), kFlat);
        write_file(p.dir.file("run.ctl"), std::string(kController) + "G49MODE=" + c.mode +
                                              "\nMEMORY H01= 10.000000,0.000000\n");
        write_file(p.dir.file("job.nc"), "%\nG43H01G01Z2.F500\nG01G49Z-3.\nX8.\n%\n");
        std::vector<float> heights;
        int32_t nx = 0, stopCode = -1;
        p.core.after_steps = [&](App& a) {
            a.platform.send_command(kCmdCutResult);
            stopCode = a.run.last_stop_code;
            nx = a.work.nx;
            heights.assign(a.work.heights, a.work.heights + a.work.cellCount);
            app_request_exit(a);
        };
        EXPECT_EQ(p.run(), 0);
        EXPECT_EQ(stopCode, 0);
        ASSERT_GT(nx, 2);
        ASSERT_GT(heights.size(), size_t(5 * nx + 2));
        EXPECT_FLOAT_EQ(heights[size_t(5 * nx + 2)], c.atStart);
        EXPECT_FLOAT_EQ(*std::min_element(heights.begin(), heights.end()), c.lowest);
    }
}

}  // namespace
