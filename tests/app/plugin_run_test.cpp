// The plug-in host through the program's own wiring on the headless platform: the test modules
// copied under the host's names into the program folder, their calls logged to a file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/app.h"
#include "core/command_ids.h"
#include "platform/window.h"
#include "tests/app/plugin_program.h"

namespace {

namespace fs = std::filesystem;

std::vector<Module> sim() { return {{"test_sim", "vlsim"}}; }

TEST(PluginRun, CallOrderAndCopiesOfTheGrid)
{
    PluginProgram p("%\nG01X50.F500\n%\n", sim(), "");
    p.run_command(32941);
    const std::string log = read_file(p.dir.file("calls.log"));
    const char* order[] = {"VLSIMPARAMETER", "VLSIMPATHTYPE", "VLSIMGETWORK", "VLSIMSTART", "VLSIMGETTOOL",
                           "VLSIMGETTOOLLEN", "VLSIMGETARBOR", "VLSIMCUTWORK", "VLSIMEND"};
    size_t at = 0;
    for (const char* entry : order) {
        const size_t found = log.find(entry, at);
        ASSERT_NE(found, std::string::npos) << entry << " after " << at << "\n" << log;
        at = found;
    }
    // The module saw the grid's frame, and its writes to those copies changed nothing.
    ASSERT_EQ(p.calls("VLSIMGETWORK").size(), 1u);
    EXPECT_EQ(p.calls("VLSIMGETWORK")[0], "VLSIMGETWORK 100.000 80.000 30.000 0.000 1.000 101 81 30.000");
    EXPECT_EQ(p.calls("VLSIMGETTOOL")[0].substr(0, 20), "VLSIMGETTOOL 1 10.00");
}

// How many pieces a move becomes, and their motion.
TEST(PluginRun, WholeOrSteppedLines)
{
    struct Case {
        const char* what;
        const char* nc;
        size_t calls;
        const char* first;  // the first call's line, motion, start and end
        const char* last_end;
    };
    const Case cases[] = {
        {"a level line goes whole", "%\nG01X50.F500\n%\n", 1,
         "VLSIMCUTWORK 2 1 0.0000 0.0000 10.0000 50.0000 0.0000 10.0000", "50.0000 0.0000 10.0000"},
        {"a plunge is a single step", "%\nG01Z0.F500\n%\n", 1,
         "VLSIMCUTWORK 2 1 0.0000 0.0000 10.0000 0.0000 0.0000 0.0000", "0.0000 0.0000 0.0000"},
        {"a steep line is stepped by PITCH(MOVE)", "%\nG01X0.05Z0.F500\n%\n", 10,
         "VLSIMCUTWORK 2 1 0.0000 0.0000 10.0000 0.0050 0.0000 9.0000", "0.0500 0.0000 0.0000"},
        {"an X change of exactly 0.1 is stepped", "%\nG01X0.1Z0.F500\n%\n", 10,
         "VLSIMCUTWORK 2 1 0.0000 0.0000 10.0000 0.0100 0.0000 9.0000", "0.1000 0.0000 0.0000"},
        {"a rapid goes whole as a rapid", "%\nG00X20.Y5.\n%\n", 1,
         "VLSIMCUTWORK 2 0 0.0000 0.0000 10.0000 20.0000 5.0000 10.0000", "20.0000 5.0000 10.0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PluginProgram p(c.nc, sim(), "");
        p.run_command(32941);
        const auto cuts = p.calls("VLSIMCUTWORK");
        ASSERT_EQ(cuts.size(), c.calls);
        EXPECT_EQ(cuts[0].substr(0, std::string(c.first).size()), c.first);
        // The last piece ends exactly at the move's end (the three values after the start).
        std::istringstream last(cuts.back());
        std::string word, end;
        for (int i = 0; i < 9 && last >> word; ++i)
            if (i >= 6) end += (end.empty() ? "" : " ") + word;
        EXPECT_EQ(end, c.last_end);
    }
}

// G49 under G49MODE KEEP with the offset on: the block that cancels is not handed over, and
// the next move starts from the tool-axis position shifted by the held offset H1 10.
TEST(PluginRun, HeldLengthCancelIsNotHandedOver)
{
    struct Case {
        const char* mode;
        std::vector<std::string> cuts;  // motion, start and end of each call
    };
    const Case cases[] = {
        {"NORMAL",
         {"1 0.0000 0.0000 10.0000 0.0000 0.0000 -5.0000", "1 0.0000 0.0000 -5.0000 50.0000 0.0000 -5.0000"}},
        {"KEEP", {"1 0.0000 0.0000 20.0000 50.0000 0.0000 5.0000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        PluginProgram p("%\nG43H01G01Z0.F500\nG01G49Z-5.\nG01X50.\n%\n", sim(), "");
        write_file(p.dir.file("run.ctl"),
                   std::string(kPluginController) + "G49MODE=" + c.mode + "\nMEMORY H01= 10.000000,0.000000\n");
        p.run_command(32941);
        std::vector<std::string> got;
        for (const std::string& call : p.calls("VLSIMCUTWORK")) {
            std::istringstream in(call);
            std::string word, line;
            for (int i = 0; i < 9 && in >> word; ++i)
                if (i >= 2) line += (line.empty() ? "" : " ") + word;
            got.push_back(line);
        }
        EXPECT_EQ(got, c.cuts);
    }
}

// Which arcs go whole under the PATHTYPE switches.
TEST(PluginRun, PathTypeMatrix)
{
    const char* full17 = "%\nG17G01X10.F500\nG02I-10.J0.\n%\n";
    const char* arc18 = "%\nG18G01X10.F500\nG02X-10.I-10.K0.\n%\n";
    const char* helix17 = "%\nG17G01X10.F500\nG02X-10.Z5.I-10.J0.\n%\n";
    struct Case {
        const char* nc;
        const char* script;
        bool whole;
    };
    const Case cases[] = {
        {full17, "", true},
        {full17, "pathtype=0,1,1", false},
        {arc18, "pathtype=1,0,1", false},
        {arc18, "pathtype=1,1,0", true},
        {helix17, "pathtype=1,1,0", false},
        {helix17, "pathtype=1,0,1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.nc) + c.script);
        PluginProgram p(c.nc, sim(), c.script);
        p.run_command(32941);
        const auto cuts = p.calls("VLSIMCUTWORK");
        ASSERT_GE(cuts.size(), 2u);
        // The first call is the line; the arc follows whole (one call with its own motion) or
        // stepped (straight pieces).
        if (c.whole) {
            ASSERT_EQ(cuts.size(), 2u);
            EXPECT_EQ(cuts[1].substr(0, 16), "VLSIMCUTWORK 3 2");
        } else {
            EXPECT_GT(cuts.size(), 10u);
            EXPECT_EQ(cuts[1].substr(0, 16), "VLSIMCUTWORK 3 1");
        }
    }
}

TEST(PluginRun, ModuleResultsEndTheRun)
{
    struct Case {
        const char* script;
        size_t calls;
        bool back_at_start;
    };
    const Case cases[] = {{"cut=-7@2", 2, true}, {"cut=0@2", 2, false}, {"", 4, false}, {"cut=-999@1", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        PluginProgram p("%\nG01X50.F500\nY50.\nX0.\nY0.\n%\n", sim(), c.script);
        NcVec at{};
        p.run_command(32941, [&](App& a) { at = a.nc.state.toolPosition; });
        EXPECT_EQ(p.calls("VLSIMCUTWORK").size(), c.calls);
        EXPECT_EQ(p.calls("VLSIMEND").size(), 1u);
        if (c.back_at_start) {
            EXPECT_EQ(at, (NcVec{0, 0, 10}));
            // The alarm's message, or for a code without one the module's stop.
            ASSERT_EQ(p.platform.boxes.size(), 1u);
            if (std::string(c.script) == "cut=-999@1") {
                EXPECT_NE(p.platform.boxes[0].caption.find("999"), std::string::npos) << p.platform.boxes[0].caption;
            }
        } else {
            EXPECT_TRUE(p.platform.boxes.empty());
            if (c.calls == 2) {
                EXPECT_EQ(at, (NcVec{50, 50, 10}));
            }
        }
    }
}

TEST(PluginRun, ProgramWithoutItsStartCharacterEndsWithAlarm103)
{
    PluginProgram p("G01X50.F500\n", sim(), "");
    int32_t alarm = -1;
    p.run_command(32941, [&](App& a) { alarm = a.nc.nc_alarm; });
    EXPECT_EQ(alarm, 3);
    EXPECT_TRUE(p.calls("VLSIMCUTWORK").empty());
    EXPECT_FALSE(p.platform.boxes.empty());
}

TEST(PluginRun, ParameterOrGetworkZeroRunsNothing)
{
    for (const char* script : {"param=0", "getwork=0", "start=0"}) {
        SCOPED_TRACE(script);
        PluginProgram p("%\nG01X50.F500\n%\n", sim(), script);
        p.run_command(32941);
        EXPECT_TRUE(p.calls("VLSIMCUTWORK").empty());
        EXPECT_EQ(p.calls("VLSIMEND").size(), std::string(script) == "start=0" ? 1u : 0u);
    }
}

// While the module cuts, the pump takes a posted work command: the gate refuses it.
TEST(PluginRun, WorkCommandsAreRefusedWhileTheModuleRuns)
{
    PluginProgram p("%\nG01X50.F500\nY50.\nX0.\n%\n", sim(), "");
    p.platform.at_pump(1, msg_command(32784));
    p.platform.at_pump(2, msg_command(32826));
    int32_t nx = 0;
    float h0 = 0;
    p.run_command(32941, [&](App& a) {
        nx = a.work.nx;
        h0 = a.work.heights[0];
    });
    EXPECT_EQ(p.calls("VLSIMCUTWORK").size(), 3u);
    EXPECT_GE(p.platform.pump_calls(), 2);
    EXPECT_EQ(nx, 101);
    EXPECT_EQ(h0, 30.0f);
}

TEST(PluginMenus, ItemsStandAtTheirPositionsWithKeyHints)
{
    struct Case {
        std::vector<Module> modules;
        const char* script;
        std::vector<std::pair<int, uint32_t>> sim_items;  // position in 加工, command
    };
    const Case cases[] = {
        {{}, "", {}},
        {{{"test_sim", "vlsim"}, {"test_sim", "vlsim2"}}, "", {{6, 32941}, {7, 32942}}},
        {{{"test_sim", "vlsim"}, {"test_sim", "vlsim1"}}, "vlsim:init=0", {{7, 32942}}},
    };
    for (const Case& c : cases) {
        PluginProgram p("%\nG01X50.F500\n%\n", c.modules, c.script);
        std::vector<std::pair<int, uint32_t>> found;
        std::vector<std::string> texts;
        p.core.after_steps = [&](App& a) {
            Menu* run = a.platform.menu().sub_menu(2);
            for (int i = 0; run && i < run->count(); ++i)
                if (run->id_at(i) >= 32941 && run->id_at(i) <= 32943) {
                    found.emplace_back(i, run->id_at(i));
                    texts.push_back(run->item_at(i)->text);
                }
        };
        p.run();
        EXPECT_EQ(found, c.sim_items);
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ(texts[i], found[i].second == 32941 ? "vlsim or F8キー" : std::string(c.modules[1].name) + " or F9キー");
    }
}

TEST(PluginMenus, F8StartsTheRunOnlyWithAModuleAndAProgram)
{
    for (const bool module : {true, false}) {
        PluginProgram p("%\nG01X50.F500\n%\n", module ? sim() : std::vector<Module>{}, "");
        p.core.after_steps = [&](App& a) {
            a.platform.send(msg_key(MsgKind::KeyDown, vk::f1 + 7));
            p.platform.run_until_idle();
        };
        p.run();
        EXPECT_EQ(p.calls("VLSIMCUTWORK").size(), module ? 1u : 0u);
        EXPECT_TRUE(p.platform.boxes.empty()) << "without a module F8 does nothing: " << p.platform.boxes.front().text;
    }
}

// A program whose name ends in a reader's ending is read through it: the simulation module gets
// the reader's records with their texts, the reader is opened and closed around the run.
TEST(PluginRead, SimRunTakesTheReaderRecords)
{
    PluginProgram p("anything the reader reads\n", {{"test_read", "vlread"}, {"test_sim", "vlsim"}}, "", "job.RDP");
    int32_t slot = -2;
    p.run_command(32941, [&](App& a) { slot = a.nc.read_plugin_slot; });
    EXPECT_EQ(slot, 0);
    const auto cuts = p.calls("VLSIMCUTWORK");
    ASSERT_EQ(cuts.size(), 3u) << read_file(p.dir.file("calls.log"));
    EXPECT_EQ(cuts[0], "VLSIMCUTWORK 10 0 0.0000 0.0000 10.0000 10.0000 10.0000 20.0000 0.0000 0.0000 0.0000 17 400.0 "
                       "[G00 X10 Y10 Z20]");
    EXPECT_NE(cuts[1].find(" 50.0000 10.0000 20.0000 "), std::string::npos) << cuts[1];
    EXPECT_NE(cuts[1].find("[G01 X50]"), std::string::npos);
    EXPECT_NE(cuts[2].find("[Y40]"), std::string::npos);
    const std::string log = read_file(p.dir.file("calls.log"));
    const size_t open = log.find("VLREADOPEN job.RDP"), first = log.find("VLSIMCUTWORK"), end = log.find("VLSIMEND"),
                 close = log.find("VLREADCLOSE");
    ASSERT_NE(close, std::string::npos);
    EXPECT_LT(open, first);
    EXPECT_LT(end, close);
}

TEST(PluginRead, WithoutAMatchingReaderTheTextIsEmpty)
{
    PluginProgram p("%\nG01X50.F500\n%\n", {{"test_read", "vlread"}, {"test_sim", "vlsim"}}, "");
    p.run_command(32941);
    const auto cuts = p.calls("VLSIMCUTWORK");
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].substr(cuts[0].size() - 3), " []");
    EXPECT_TRUE(p.calls("VLREADOPEN").empty());
}

// The normal run reads the same records: opened, counted for the progress display by the total
// block count, and closed at its end.
TEST(PluginRead, NormalRunReadsThroughTheReader)
{
    PluginProgram p("anything\n", {{"test_read", "vlread"}}, "", "job.rdp");
    NcVec at{};
    p.run_command(kCmdCutResult, [&](App& a) { at = a.nc.state.toolPosition; });
    EXPECT_EQ(at, (NcVec{50, 40, 20}));
    EXPECT_EQ(p.calls("VLREADOPEN").size(), 1u);
    EXPECT_GE(p.calls("VLREADPATH").size(), 4u);
    EXPECT_EQ(p.calls("VLREADCLOSE").size(), 1u);
    EXPECT_EQ(p.calls("VLREADTOTALBLOCK").size(), 1u);
}

}  // namespace
