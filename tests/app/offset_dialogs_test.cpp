// The offset-memory and coordinate dialogs through the program on the headless platform, in a
// copy of the samples: dialog 234 over the D or H codes with its pages, the wear column by
// G10MODE and the write-back into the controller file; dialog 263 over the work coordinate
// systems with expressions; dialog 155 over the control point.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <filesystem>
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
#include "tests/ordinary_user.h"

namespace {

using H = HeadlessPlatform;
namespace fs = std::filesystem;

// The program in a folder holding a copy of the samples (`folder`, below the temporary one);
// `edit` may change the controller file first.
struct Program : ProgramFixture<AfterStartCore> {
    std::string folder = dir.file("samples");
    explicit Program(const std::function<std::string(std::string)>& edit = {})
    {
        fs::create_directory(folder);
        for (const auto& e : fs::directory_iterator(VELMOR_SAMPLES))
            if (e.is_regular_file()) fs::copy_file(e.path(), folder + "/" + e.path().filename().string());
        if (edit) write_file(ctl(), edit(read_file(ctl())));
        start({"-D(10,8,5,0,0,0)"}, 0, folder + "/");  // a start-up step, after which the test's body runs
    }
    std::string ctl() const { return folder + "/velmor.ctl"; }
    void run(const std::function<void(App&)>& body) { run_after_start(*app, core, body); }
    std::string text_of(const H::DialogRecord& r, int32_t id) const
    {
        for (const ControlState& c : r.closed)
            if (c.id == id) return c.text;
        return "<none>";
    }
    const ControlState& closed(const H::DialogRecord& r, int32_t id) const
    {
        for (const ControlState& c : r.closed)
            if (c.id == id) return c;
        static const ControlState none;
        return none;
    }
};

std::string fanuc_a(std::string ctl)
{
    ctl.replace(ctl.find("G10MODE=FANUC-C"), 15, "G10MODE=FANUC-A");
    return ctl;
}

// The output of a command.
std::string output_of(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    return out;
}

}  // namespace

// Tabs name the first code of each page; values typed on a page survive a visit to another; the
// last page ends with code 999 and a blank, disabled row; OK stores them.
TEST(ToolCodeDialog, PagesKeepWhatWasTypedAndEndAt999)
{
    Program p;
    p.run([&](App& a) {
        a.dialogs.values.offsets_write_back = 0;
        p.platform.dialog_scripts.push_back(
            {234, {H::tab(1070, 1), H::type(1091, "7.5"), H::type(1112, "-0.25"), H::tab(1070, 2), H::tab(1070, 1)}, true});
        a.platform.send_command(32841);
        const H::DialogRecord& r = p.platform.dialogs.at(0);
        EXPECT_EQ(r.refused, 0);
        EXPECT_EQ(r.caption, ui_text("工具径補正値(D-CODE)設定", "Setting of D-CODE"));
        const ControlState& tabs = r.shown(1070);
        ASSERT_EQ(tabs.items.size(), 50u);
        const std::vector<std::string> first{"01", "21", "41", "61", "81", "101", "121"};
        for (size_t k = 0; k < first.size(); ++k) EXPECT_EQ(tabs.items[k], first[k]);
        EXPECT_EQ(tabs.items[49], "981");
        EXPECT_EQ(r.shown(1071).text, "D01");
        EXPECT_EQ(r.shown(1093).text, "    2.000") << "D03";
        EXPECT_EQ(r.shown(1112).text, "   -0.020") << "D02's wear";
        EXPECT_EQ(p.text_of(r, 1071), "D21");
        EXPECT_EQ(p.text_of(r, 1091), "    7.500");
        EXPECT_EQ(p.text_of(r, 1112), "   -0.250");
        EXPECT_FLOAT_EQ(a.offsets.toolOffsets.dGeometry[21], 7.5f);
        EXPECT_FLOAT_EQ(a.offsets.toolOffsets.dWear[22], -0.25f);
        EXPECT_FLOAT_EQ(a.offsets.toolOffsets.dGeometry[3], 2.0f);

        p.platform.dialog_scripts.push_back({234, {H::tab(1070, 49)}, false});
        a.platform.send_command(32842);
        const H::DialogRecord& last = p.platform.dialogs.at(1);
        EXPECT_EQ(last.caption, ui_text("工具長補正値(H-CODE)設定", "Setting of H-CODE"));
        EXPECT_EQ(p.text_of(last, 1071), "H981");
        EXPECT_EQ(p.text_of(last, 1089), "H999");
        for (int32_t id : {1090, 1110, 1130}) {
            EXPECT_EQ(p.text_of(last, id), "") << id;
            EXPECT_FALSE(p.closed(last, id).enabled) << id;
        }
        p.platform.dialog_scripts.push_back({234, {H::tab(1070, 49), H::tab(1070, 0), H::type(1110, "4")}, false});
        a.platform.send_command(32842);
        const H::DialogRecord& back = p.platform.dialogs.at(2);
        EXPECT_EQ(back.refused, 0) << "row 20 is usable again";
        EXPECT_EQ(p.text_of(back, 1090), "H20");
        EXPECT_FLOAT_EQ(a.offsets.toolOffsets.hGeometry[20], 0.0f) << "cancelled";
    });
}

// Under FANUC-A only the geometry is edited: the wear fields are disabled and OK leaves the
// wear table as it was.
TEST(ToolCodeDialog, FanucAEditsNoWear)
{
    Program p(fanuc_a);
    p.run([&](App& a) {
        a.dialogs.values.offsets_write_back = 0;
        a.offsets.toolOffsets.dWear[2] = -0.02f;
        p.platform.dialog_scripts.push_back({234, {H::type(1112, "5"), H::type(1091, "1.5")}, true});
        a.platform.send_command(32841);
        const H::DialogRecord& r = p.platform.dialogs.at(0);
        EXPECT_EQ(r.refused, 1) << "the wear field takes nothing";
        for (int32_t id = 1111; id <= 1130; ++id) EXPECT_FALSE(r.shown(id).enabled) << id;
        EXPECT_FLOAT_EQ(a.offsets.toolOffsets.dWear[2], -0.02f);
        EXPECT_FLOAT_EQ(a.offsets.toolOffsets.dGeometry[1], 1.5f);
    });
}

// The write-back on a copy of the sample controller file.
TEST(ToolCodeDialog, OkWritesAChangedMemoryBackIntoTheControllerFile)
{
    struct Case {
        const char* name;
        std::vector<H::DialogStep> steps;
        bool rewritten;
    };
    const Case cases[] = {
        {"the flag off", {H::click(1131), H::type(1093, "6.0")}, false},
        {"the flag on, nothing changed", {H::type(1093, "2.0")}, false},
        {"D03 from 2.0 to 6.0", {H::type(1093, "6.0")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p;
        const std::string before = read_file(p.ctl());
        p.run([&](App& a) {
            p.platform.dialog_scripts.push_back({234, c.steps, true});
            a.platform.send_command(32841);
            EXPECT_TRUE(p.platform.boxes.empty());
            ASSERT_EQ(p.platform.dialogs.size(), 1u);
            EXPECT_EQ(p.platform.dialogs[0].refused, 0);
        });
        EXPECT_EQ(fs::exists(p.ctl() + ".bak"), c.rewritten);
        if (!c.rewritten) {
            EXPECT_EQ(read_file(p.ctl()), before) << "byte for byte";
            continue;
        }
        EXPECT_EQ(read_file(p.ctl() + ".bak"), before);
        const std::string diff = output_of("diff '" + p.ctl() + ".bak' '" + p.ctl() + "'");
        EXPECT_EQ(diff, "37c37\n< MEMORY D03= 2.000000,0.000000\n---\n> MEMORY D03= 6.000000,0.000000\n");
        const std::string shown = output_of(std::string(VELMOR_INSPECT) + " ctl '" + p.ctl() + "'");
        EXPECT_NE(shown.find("D3: dGeometry=6 dWear=0\n"), std::string::npos) << shown;
    }
}

// What the dialogs hold is written back so that the program, started again on the file, reads
// the same values: a float32 offset typed as 5.66666666 is the float 5.6666665, which six
// decimals (5.666667) would turn into another; a work offset keeps every digit of its double.
TEST(ToolCodeDialog, OffsetsWrittenBackReadAgainAsTheyWereHeld)
{
    Program p;
    std::array<float, 2> heldTool{};
    std::array<double, 3> heldWork{};
    p.run([&](App& a) {
        p.platform.dialog_scripts.push_back({234, {H::type(1093, "5.66666666"), H::type(1113, "0.0123456789")}, true});
        a.platform.send_command(32841);
        p.platform.dialog_scripts.push_back(
            {263, {H::type(1290, "5.66666666"), H::type(1291, "-0.1234567890123"), H::type(1292, "100/3")}, true});
        a.platform.send_command(32884);
        EXPECT_TRUE(p.platform.boxes.empty());
        heldTool = {a.offsets.toolOffsets.dGeometry[3], a.offsets.toolOffsets.dWear[3]};
        heldWork = a.offsets.workOffsets.offset[1];
    });
    // The six-decimal texts would read back as other values: the case shows the fault.
    ASSERT_NE(heldTool[0], 5.666667f);
    ASSERT_NE(heldWork[2], 33.333333);
    const std::string text = read_file(p.ctl());
    EXPECT_NE(text.find("MEMORY D03= 5.6666665,0.012345679\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MEMORY G54= (5.66666666,-0.1234567890123,33.333333333333336)\n"), std::string::npos) << text;

    HeadlessPlatform platform;
    AfterStartCore core;
    AppStart start;
    start.args = {"-D(10,8,5,0,0,0)"};
    start.current_dir = p.folder + "/";
    start.program_dir = p.folder + "/";
    App again(platform, core, start);
    run_after_start(again, core, [&](App& a) {
        EXPECT_EQ(a.offsets.toolOffsets.dGeometry[3], heldTool[0]);
        EXPECT_EQ(a.offsets.toolOffsets.dWear[3], heldTool[1]);
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(a.offsets.workOffsets.offset[1][k], heldWork[k]) << k;
    });
}

// A controller file that cannot be rewritten (a read-only folder): a message, and the file and
// its backup stay as they were.
TEST(ToolCodeDialog, AFolderThatCannotBeWrittenGivesAMessageAndKeepsTheFile)
{
    run_as_ordinary_user([&] {
        Program p;
        write_file(p.ctl() + ".bak", "old backup");
        const std::string before = read_file(p.ctl());
        p.run([&](App& a) {
            p.platform.dialog_scripts.push_back({234, {H::type(1093, "6.0")}, true});
            chmod(p.folder.c_str(), 0555);
            a.platform.send_command(32841);
            chmod(p.folder.c_str(), 0755);
            ASSERT_EQ(p.platform.boxes.size(), 1u);
            EXPECT_EQ(p.platform.boxes[0].text, ui_text("制御装置定義ファイルにオフセットを書き込めませんでした。",
                                                        "The offsets could not be written into the controller definition."));
            EXPECT_FLOAT_EQ(a.offsets.toolOffsets.dGeometry[3], 6.0f) << "the memory holds what was typed";
        });
        EXPECT_EQ(read_file(p.ctl()), before);
        EXPECT_EQ(read_file(p.ctl() + ".bak"), "old backup");
    });
}

// Dialog 263: an expression is evaluated when the field loses the focus and also when it is
// still in the field at OK; the row labels by dialect; the write-back of a changed table.
TEST(WorkCoordinateDialog, ExpressionsLabelsAndWriteBack)
{
    Program p;
    p.run([&](App& a) {
        a.dialogs.values.offsets_write_back = 0;
        p.platform.dialog_scripts.push_back({263, {H::type(1290, "10+2.5"), H::leave(1290), H::type(1291, "10+2.5")}, true});
        a.platform.send_command(32884);
        const H::DialogRecord& r = p.platform.dialogs.at(0);
        EXPECT_EQ(r.refused, 0);
        EXPECT_EQ(p.text_of(r, 1290), "    12.500");
        EXPECT_DOUBLE_EQ(a.offsets.workOffsets.offset[1][0], 12.5);
        EXPECT_DOUBLE_EQ(a.offsets.workOffsets.offset[1][1], 12.5) << "left in the field at OK";
        const char* labels[10] = {"1(G54)", "2(G55)", "3(G56)", "4(G57)", "5(G58)",
                                  "6(G59)", "7(P1)",  "8(P2)",  "9(P3)",  "10(P4)"};
        for (int32_t k = 0; k < 10; ++k) EXPECT_EQ(r.shown(1280 + k).text, labels[k]);
        EXPECT_EQ(r.shown(1293).text, "  -150.000") << "G55 X";
        EXPECT_EQ(r.shown(1189).text, "X ");
        ASSERT_EQ(r.shown(1070).items.size(), 20u);
        EXPECT_EQ(r.shown(1070).items[19], "191");

        p.platform.dialog_scripts.push_back({263, {H::tab(1070, 1)}, false});
        a.platform.send_command(32884);
        EXPECT_EQ(p.text_of(p.platform.dialogs.at(1), 1280), "11(P5)");
    });
    EXPECT_FALSE(fs::exists(p.ctl() + ".bak"));

    Program osp([](std::string ctl) { return "PRODUCT=OSP\n" + ctl; });
    osp.run([&](App& a) {
        osp.platform.dialog_scripts.push_back({263, {H::tab(1070, 3), H::type(1290, "1.5")}, true});
        a.platform.send_command(32884);
        const H::DialogRecord& r = osp.platform.dialogs.at(0);
        EXPECT_EQ(r.shown(1280).text, "1");
        EXPECT_EQ(r.shown(1289).text, "10");
        EXPECT_EQ(osp.text_of(r, 1280), "31");
        EXPECT_DOUBLE_EQ(a.offsets.workOffsets.offset[31][0], 1.5);
    });
    EXPECT_TRUE(fs::exists(osp.ctl() + ".bak"));
    EXPECT_NE(read_file(osp.ctl()).find("MEMORY WK31= (1.500000,0.000000,0.000000)\n"), std::string::npos);
}

// The write-back flag is the program's, shared by both dialogs: cleared in 234, it shows
// cleared in 263, even after Cancel.
TEST(WorkCoordinateDialog, TheWriteBackFlagIsSharedAndOutlivesCancel)
{
    Program p;
    p.run([&](App& a) {
        p.platform.dialog_scripts.push_back({234, {H::click(1131)}, false});
        a.platform.send_command(32841);
        p.platform.dialog_scripts.push_back({263, {}, false});
        a.platform.send_command(32884);
        EXPECT_TRUE(p.platform.dialogs.at(0).shown(1131).checked);
        EXPECT_FALSE(p.platform.dialogs.at(1).shown(1131).checked);
    });
}

// Dialog 155 over the control point: the axis letters, "%9.3f", OK stores, Cancel keeps.
TEST(ControlPointDialog, EditsTheControlPoint)
{
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        Program p;
        p.run([&](App& a) {
            a.nc.state.toolPosition = {1.0, 2.0, 100.0};
            p.platform.dialog_scripts.push_back({155, {H::type(156, "12.25"), H::type(158, "50")}, ok});
            a.platform.send_command(154);
            const H::DialogRecord& r = p.platform.dialogs.at(0);
            EXPECT_EQ(r.shown(1189).text, "X :");
            EXPECT_EQ(r.shown(158).text, "  100.000");
            const std::array<double, 3> want = ok ? std::array<double, 3>{12.25, 2.0, 50.0}
                                                  : std::array<double, 3>{1.0, 2.0, 100.0};
            EXPECT_EQ(a.nc.state.toolPosition, want);
        });
    }
}
