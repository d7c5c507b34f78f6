// The pitch and optimisation dialogs through the program on the headless platform: dialog 139
// with its automatic modes, its marks and the check that comes before anything is stored;
// dialog 227 before the optimising run with its rule of at least one output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/core_subsystems.h"
#include "core/lang.h"
#include "platform/headless/headless.h"
#include "test_util.h"
#include "tests/app/program_fixture.h"
#include "tests/app/started_program.h"

namespace {

using H = HeadlessPlatform;

// The program in its window with a work box of pitch 0.25; `body` runs once it has started.
struct Program : ProgramFixture<AfterStartCore> {
    explicit Program(const std::string& define = "PITCH(WORK)=0.25\nPITCH(MOVE)=0.5\n",
                     const std::vector<std::string>& args = {"-D(10,8,5,0,0,0)"}, const std::string& table = "")
    {
        std::string ini = "[Define]\n" + define;
        if (!table.empty()) {
            write_file(dir.file("atc.ttl"), table);
            ini = "[Table]\nTOOL_TABLE=atc.ttl\n" + ini;
        }
        write_file(dir.file("velmor.ini"), ini);
        start(args);
    }
    void run(const std::function<void(App&)>& body) { run_after_start(*app, core, body); }
};

const ControlState& closed(const H::DialogRecord& r, int32_t id)
{
    for (const ControlState& c : r.closed)
        if (c.id == id) return c;
    static const ControlState none;
    return none;
}

std::vector<int32_t> checked(const std::vector<ControlState>& controls)
{
    std::vector<int32_t> out;
    for (const ControlState& c : controls)
        if (c.checked) out.push_back(c.id);
    return out;
}

}  // namespace

// What 139 shows, what OK stores and what a refused OK keeps.
TEST(PitchDialog, ShowsChecksAndStores)
{
    struct Case {
        const char* name;
        std::vector<H::DialogStep> steps;
        bool ok;
        size_t boxes;
        double work, move;
    };
    const Case cases[] = {
        {"OK stores both pitches", {H::type(140, "0.4"), H::type(141, "0.2")}, true, 1, 0.4, 0.2},
        {"a move pitch of -0.1 warns; Cancel keeps both", {H::type(140, "0.4"), H::type(141, "-0.1"), H::click(1)},
         false, 1, 0.25, 0.5},
        {"a move pitch of 0 warns too", {H::type(141, "0"), H::click(1)}, false, 1, 0.25, 0.5},
        {"a work pitch of 0 warns", {H::type(140, "0"), H::click(1)}, false, 1, 0.25, 0.5},
        {"corrected after the warning", {H::type(141, "-0.1"), H::click(1), H::type(141, "0.3")}, true, 1, 0.25, 0.3},
        {"Cancel", {H::type(140, "0.4")}, false, 0, 0.25, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p;
        p.run([&](App& a) {
            p.platform.dialog_scripts.push_back({139, c.steps, c.ok});
            a.platform.send_command(138);
            const H::DialogRecord& r = p.platform.dialogs.at(0);
            EXPECT_EQ(r.refused, 0);
            EXPECT_EQ(r.shown(140).text, "0.250");
            EXPECT_EQ(r.shown(141).text, "0.500");
            EXPECT_EQ(r.shown(1174).text, "1.000");
            EXPECT_EQ(r.shown(1172).text, "     20000");
            EXPECT_FALSE(r.shown(1172).enabled);
            EXPECT_FALSE(r.shown(142).enabled);
            EXPECT_FALSE(r.shown(1174).enabled);
            EXPECT_EQ(r.result, c.ok ? 1 : 0);
            ASSERT_EQ(p.platform.boxes.size(), c.boxes);
            for (const auto& box : p.platform.boxes) {
                if (box.caption == "警告") {
                    EXPECT_EQ(box.text, "ピッチが0.0以下になっています。");
                }
                else EXPECT_EQ(box.text, "被切削材の精度は、再定義時に反映されます。") << "a work is held";
            }
            EXPECT_DOUBLE_EQ(a.settings.define.work_pitch, c.work);
            EXPECT_DOUBLE_EQ(a.settings.define.move_pitch, c.move);
            EXPECT_DOUBLE_EQ(a.work.pitch, 0.25) << "the held work keeps its pitch";
        });
    }
}

// Without a work OK makes the new pitch the current one and takes the initial tool again; no
// warning is shown.
TEST(PitchDialog, WithoutAWorkTheNewPitchIsCurrentAndTheInitialToolIsTakenAgain)
{
    // An NC program alone: no work.
    Program p("PITCH(WORK)=0.25\nPITCH(MOVE)=0.5\n", {"$D/job.nc"}, "MAGAZINE 1\nBALL 3, 10\nLENGTH 20\n");
    write_file(p.dir.file("job.nc"), "G01X5.F100\n");
    p.run([&](App& a) {
        ASSERT_EQ(a.work.shape, 0);
        ASSERT_FLOAT_EQ(a.current_tool.diameter, 3.0f);
        a.current_tool.diameter = 7.0f;  // another tool was shown since
        const size_t boxes = p.platform.boxes.size();  // the question whether to fit a work
        p.platform.dialog_scripts.push_back({139, {H::type(140, "0.4")}, true});
        a.platform.send_command(138);
        EXPECT_EQ(p.platform.boxes.size(), boxes) << "no warning without a work";
        EXPECT_DOUBLE_EQ(a.work.pitch, 0.4);
        EXPECT_DOUBLE_EQ(a.work.cellArea, 0.4 * 0.4);
        EXPECT_FLOAT_EQ(a.current_tool.diameter, 3.0f) << "the initial tool again";
    });
}

// With a work held the new pitch waits for the next definition, which is sized with it.
TEST(PitchDialog, TheNextWorkDefinitionTakesTheNewPitch)
{
    Program p;
    p.run([&](App& a) {
        p.platform.dialog_scripts.push_back({139, {H::type(140, "0.4")}, true});
        a.platform.send_command(138);
        EXPECT_DOUBLE_EQ(a.work.pitch, 0.25);
        p.platform.dialog_scripts.push_back({148, {}, true});
        a.platform.send_command(32787);
        EXPECT_DOUBLE_EQ(a.work.pitch, 0.4);
    });
}

// The warning in English, and the automatic move pitch kept at work pitch × rate.
TEST(PitchDialog, EnglishWarningAndTheAutomaticMovePitch)
{
    Program p;
    ui_set_english(true);
    p.run([&](App& a) {
        p.platform.dialog_scripts.push_back({139, {H::type(141, "-0.1"), H::click(1)}, false});
        a.platform.send_command(138);
        ASSERT_EQ(p.platform.boxes.size(), 1u);
        EXPECT_EQ(p.platform.boxes[0].text, "The pitch is 0.0 or less.");
        EXPECT_EQ(p.platform.boxes[0].caption, "Warning");
        EXPECT_EQ(p.platform.dialogs[0].caption, "Setting of Pitch");

        p.platform.dialog_scripts.push_back(
            {139, {H::type(140, "0.5"), H::click(1173), H::type(1174, "2.0")}, true});
        a.platform.send_command(138);
        const H::DialogRecord& r = p.platform.dialogs.at(1);
        EXPECT_EQ(r.refused, 0);
        EXPECT_EQ(closed(r, 141).text, "1.000");
        EXPECT_FALSE(closed(r, 141).enabled);
        EXPECT_EQ(closed(r, 1176).text, "") << "no marks in English";
        EXPECT_EQ(a.settings.define.move_pitch_auto, 1);
        EXPECT_DOUBLE_EQ(a.settings.define.move_pitch, 1.0);
        EXPECT_DOUBLE_EQ(a.settings.define.move_pitch_factor, 2.0);
    });
    ui_set_english(false);
}

// The "(仮)" marks in Japanese: beside the work pitch while it is automatic, beside the move pitch
// while both are.
TEST(PitchDialog, ProvisionalMarks)
{
    Program p("PITCH(WORK)=AUTO20000\nPITCH(MOVE)=AUTO1.5\n");
    p.run([&](App& a) {
        p.platform.dialog_scripts.push_back({139, {H::click(1171)}, false});
        a.platform.send_command(138);
        const H::DialogRecord& r = p.platform.dialogs.at(0);
        EXPECT_EQ(r.shown(1175).text, "(仮)");
        EXPECT_EQ(r.shown(1176).text, "(仮)");
        EXPECT_FALSE(r.shown(140).enabled);
        EXPECT_TRUE(r.shown(1172).enabled);
        EXPECT_EQ(closed(r, 1175).text, "");
        EXPECT_EQ(closed(r, 1176).text, "");
        EXPECT_TRUE(closed(r, 140).enabled);
        EXPECT_EQ(a.settings.define.work_pitch_auto, 0) << "the box takes effect at once";
    });
}

// Dialog 227 opened by the optimising command: the radios from the settings; no sequence of up to
// four radio clicks leaves both outputs "No"; OK stores the six values and the run starts; Cancel keeps them all.
TEST(OptimizeDialog, AtLeastOneOutputAndCancelKeepsAll)
{
    const std::vector<int32_t> radios = {1067, 1068, 1069, 1073, 1074, 1070, 1071, 1072};
    Program p;
    p.run([&](App& a) {
        p.platform.dialog_scripts.push_back({227, {}, false});
        a.platform.send_command(32831);
        const H::DialogRecord& first = p.platform.dialogs.at(0);
        EXPECT_EQ(checked(first.opened), (std::vector<int32_t>{1061, 1054, 1067, 1072}));
        EXPECT_FALSE(first.shown(1070).enabled) << "the cut data is No";
        EXPECT_TRUE(p.platform.boxes.empty()) << "cancelled: nothing more";

        size_t sequences = 0;
        for (size_t n = 1; n <= 4; ++n) {
            const size_t total = size_t(std::pow(radios.size(), n));
            for (size_t code = 0; code < total; ++code) {
                std::vector<H::DialogStep> steps;
                for (size_t k = 0, c = code; k < n; ++k, c /= radios.size()) steps.push_back(H::click(radios[c % radios.size()]));
                p.platform.dialog_scripts.push_back({227, steps, false});
                a.platform.send_command(32831);
                const H::DialogRecord& r = p.platform.dialogs.back();
                const std::vector<int32_t> on = checked(r.closed);
                const bool both_no = std::count(on.begin(), on.end(), 1067) && std::count(on.begin(), on.end(), 1070);
                EXPECT_FALSE(both_no) << "sequence " << code << " of " << n;
                ++sequences;
            }
        }
        EXPECT_EQ(sequences, 8u + 64u + 512u + 4096u);
        const OptimizeSettings& o = a.settings.optimize;
        EXPECT_EQ(o.cut_data_mode, 0);
        EXPECT_EQ(o.opt_nc_mode, 2);
        EXPECT_TRUE(p.platform.boxes.empty());
    });
}

TEST(OptimizeDialog, OkStoresTheSixValuesAndTheRunStarts)
{
    Program p;
    ui_set_english(true);
    p.run([&](App& a) {
        p.platform.dialog_scripts.push_back(
            {227, {H::click(1062), H::click(1056), H::type(1261, "4.5"), H::click(1073), H::click(1259), H::click(1070),
                   H::click(1260), H::type(1261, "9")}, true});
        a.platform.send_command(32831);
        const H::DialogRecord& r = p.platform.dialogs.at(0);
        EXPECT_EQ(r.caption, "Optimize NC-Data");
        EXPECT_EQ(r.shown(1).text, "GO(&G)");
        EXPECT_EQ(r.shown(1261).text, "   3.000");
        EXPECT_EQ(r.refused, 2) << "the NC output is No: its naming box and the escape height are off";
        const OptimizeSettings& o = a.settings.optimize;
        EXPECT_EQ(o.opt_cut, 2);
        EXPECT_EQ(o.opt_aircut, 3);
        EXPECT_EQ(o.cut_data_mode, 3);
        EXPECT_EQ(o.cut_data_auto_name, 1);
        EXPECT_EQ(o.opt_nc_mode, 0);
        EXPECT_EQ(o.opt_nc_auto_name, 0);
        EXPECT_FLOAT_EQ(o.opt_escape_height, 4.5f);
        ASSERT_EQ(p.platform.boxes.size(), 1u);
        // The run starts: with no program chosen its input is missing.
        EXPECT_EQ(p.platform.boxes[0].caption, "The NC data does not exist.");
    });
    ui_set_english(false);
}

// Texts 1257 and 1258 name the outputs for the choices made: fixed or after the NC program, text
// or binary, in Target_NCdir when no output folder is set.
TEST(OptimizeDialog, NameTextsFollowTheChoices)
{
    struct Case { const char* name; std::vector<H::DialogStep> steps; const char* cut; const char* nc; };
    const Case cases[] = {
        {"as read: no cut data, fixed NC name", {}, "", "/OPTNC.NC"},
        {"text cut data", {H::click(1068)}, "/CUTDATA.TXT", "/OPTNC.NC"},
        {"binary cut data", {H::click(1073)}, "/CUTDATA.BIN", "/OPTNC.NC"},
        {"binary, auto names", {H::click(1074), H::click(1259), H::click(1260)}, "/pocket.BIN", "/pocket.ONC"},
        {"auto NC name, then no NC output keeps it", {H::click(1068), H::click(1260), H::click(1070)}, "/CUTDATA.TXT",
         "/pocket.ONC"},
    };
    for (const Case& c : cases) {
        Program p;
        p.run([&](App& a) {
            a.nc.nc_path = p.dir.file("pocket.nc");
            p.platform.dialog_scripts.push_back({227, c.steps, false});
            a.platform.send_command(32831);
            ASSERT_EQ(p.platform.dialogs.size(), 1u) << c.name;
            const H::DialogRecord& r = p.platform.dialogs[0];
            const std::string folder = p.dir.path;  // Target_NCdir: the folder at start
            EXPECT_EQ(closed(r, 1257).text, *c.cut ? folder + c.cut : std::string()) << c.name;
            EXPECT_EQ(closed(r, 1258).text, folder + c.nc) << c.name;
        });
    }
}

// The optimising command in the window: after GO the run writes the optimised program into
// Target_NCdir and, for "Output+Open", opens it with the associated program; Cancel runs nothing.
TEST(OptimizeDialog, GoRunsAndOpensTheOutputItWasAskedToOpen)
{
    struct Case { const char* name; std::vector<H::DialogStep> steps; bool ok; bool written; bool opened; };
    const Case cases[] = {
        {"Output+Open", {}, true, true, true},
        {"Output", {H::click(1071)}, true, true, false},
        {"Cancel", {}, false, false, false},
    };
    for (const Case& c : cases) {
        Program p;
        write_file(p.dir.file("job.nc"), "G00X1.Y1.Z10.\nG01Z2.F100.\nX5.\nM30\n");
        p.run([&](App& a) {
            a.nc.nc_path = p.dir.file("job.nc");
            p.platform.dialog_scripts.push_back({227, c.steps, c.ok});
            a.platform.send_command(32831);
            const std::string out = p.dir.file("OPTNC.NC");
            EXPECT_EQ(std::filesystem::exists(out), c.written) << c.name;
            if (c.written) {
                EXPECT_NE(read_file(out).find("X5"), std::string::npos) << c.name << ": " << read_file(out);
            }
            const bool opened = !p.platform.spawned.empty() &&
                                p.platform.spawned.back().argv == std::vector<std::string>{"xdg-open", out};
            EXPECT_EQ(opened, c.opened) << c.name;
        });
    }
}

// A run in the window whose program cannot be read replaces no earlier output and opens none.
TEST(OptimizeDialog, AProgramThatCannotBeReadReplacesNoOutput)
{
    Program p;
    write_file(p.dir.file("OPTNC.NC"), "old\n");
    p.run([&](App& a) {
        a.nc.nc_path = p.dir.file("missing.nc");
        p.platform.dialog_scripts.push_back({227, {}, true});
        a.platform.send_command(32831);
        EXPECT_EQ(read_file(p.dir.file("OPTNC.NC")), "old\n");
        EXPECT_TRUE(p.platform.spawned.empty());
    });
}
