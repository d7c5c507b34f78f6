// The work and the NC program from the window, on the headless platform with the program's own
// composition: the NC dialog and the work decision of a selection, the run keys, the two box
// definitions of dialogs 148 and 275 with the control-point rule written at once, the work,
// basic-model, merge and save dialogs, and INITIAL SIZE2 at exit.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "tests/app/app_program.h"
#include "tests/app/work_file_util.h"
#include "work/work_files.h"

namespace {

using HP = HeadlessPlatform;

const char* const kIni =
    "[Table]\nTOOL_TABLE=atc.ttl\n"
    "[OUTPUTdata]\nTarget_LOGdir=$D/\n"
    "[DMFdata]\nTarget_DMFdir=$D/\nINITIAL SIZE=(0,0,0,10,8,5)\n"
    "INITIAL SIZE2=(CENTER,200,0,0,CENTER,100,0,0,BOTTOM,20,0,0)\n$DMF"
    "[NCdata]\nTarget_NCdir=$D/\nTarget_NCfile=*.TAP\n"
    "[Define]\nPITCH(MOVE)=AUTO2\nPROGRESS BAR=OFF\nNEW CONTROL POINTD=BOX-TOP\n"
    "NEW CONTROL POINT=BOX-TOP\nSPECIFIED POINT=(1.0,2.0,50.0)\n$DEFINE";

const char* const kProgram = "T1 M06\nG00 X5. Y4. Z8.\nG01 Z3. F100.\nG01 X8.\nG00 Z8.\nM30\n";

std::string ini(const std::string& dmf = "", const std::string& define = "")
{
    std::string s = kIni;
    s.replace(s.find("$DMF"), 4, dmf);
    s.replace(s.find("$DEFINE"), 7, define.find("PITCH(WORK)") == std::string::npos ? "PITCH(WORK)=1.0\n" + define : define);
    return s;
}

// The program in its folder with atc.ttl, job.nc and second.nc; with `work` a 10 x 8 x 5 block is
// held from the start.
struct Session : Program {
    explicit Session(bool work, const std::string& dmf = "", const std::string& define = "",
                     std::vector<std::string> more = {})
        : Program(args(work, std::move(more)), ini(dmf, define))
    {
        write_file(dir.file("atc.ttl"), "MAGAZINE 1\nFLAT 2, 10 \"F2\"\nLENGTH 20\n");
        write_file(dir.file("job.nc"), kProgram);
        write_file(dir.file("second.nc"), kProgram);
        // Without a work or a program on the command line the part still runs in the window.
        core.steps_always = true;
    }
    static std::vector<std::string> args(bool work, std::vector<std::string> more)
    {
        if (work) more.insert(more.begin(), "-D(10,8,5,0,0,0)");
        return more;
    }
    // Runs the program; `part` runs once the start-up steps are done, then the program ends.
    void with(const std::function<void(App&)>& part)
    {
        bool ran = false;
        core.after_steps = [part, &ran](App& a) {
            ran = true;
            part(a);
            app_request_exit(a);
        };
        run();
        EXPECT_TRUE(ran) << "the program never reached the end of its start-up steps";
    }
    void choose_file(const std::string& name, int32_t filter = 1)
    {
        platform.file_answers.push_back({false, name.empty() ? "" : dir.file(name), filter});
    }
    void cancel_file() { platform.file_answers.push_back({true, "", 1}); }
    void dialog(int32_t id, std::vector<HP::DialogStep> steps, bool ok = true)
    {
        platform.dialog_scripts.push_back({id, std::move(steps), ok});
    }
    // The boxes shown from `from` on, as "caption: text".
    std::vector<std::string> boxes_since(size_t from) const
    {
        std::vector<std::string> out;
        for (size_t k = from; k < platform.boxes.size(); ++k)
            out.push_back(platform.boxes[k].caption + ": " + platform.boxes[k].text);
        return out;
    }
};

// What a held work is, to compare it whole.
struct WorkImage {
    int32_t nx = 0, ny = 0, shape = 0;
    double pitch = 0, originX = 0, originY = 0, bottomZ = 0, topZ = 0;
    std::vector<float> heights;
    std::vector<uint8_t> paint;
    std::vector<int32_t> lines;
    bool operator==(const WorkImage&) const = default;
};
WorkImage image(const WorkGrid& g)
{
    WorkImage i{g.nx, g.ny, g.shape, g.pitch, g.originX, g.originY, g.bottomZ, g.topZ, {}, {}, {}};
    if (g.shape == 0) return i;
    i.heights.assign(g.heights, g.heights + g.cellCount);
    i.paint.assign(g.paint, g.paint + g.cellCount);
    if (!g.lines.empty()) i.lines.assign(g.lines.data(), g.lines.data() + g.cellCount);
    return i;
}

std::map<uint32_t, bool> greyed_items(const Menu& m, std::map<uint32_t, bool> out = {})
{
    for (const MenuItem& i : m.items) {
        if (i.is_popup()) out = greyed_items(*i.popup, std::move(out));
        else if (i.id != 0) out[i.id] = i.greyed;
    }
    return out;
}
bool greyed(App& a, uint32_t id) { return a.platform.menu().find(id)->greyed; }

// A block work file of `nx` x `ny` points at pitch 1 and height `top`, written by the work model.
void write_block(const std::string& path, int32_t nx, int32_t ny, double top)
{
    WorkGrid g;
    WorkState ws;
    DmfState ds;
    NullDisplayHost display;
    DefineSettings define;
    std::array<double, 3> p{}, o{};
    ASSERT_EQ(work_define_block(g, ws, display, define, {0, 0, 0}, {double(nx - 1), double(ny - 1), top}, 1.0,
                                UndoNcLink{p, o}),
              1);
    g.heights[0] = float(top - 1.0);  // one point cut, so the file holds a shaped work
    g.shape = 2;
    DmfSettings dmf;
    ASSERT_EQ(work_save_file(g, ds, dmf, kSaveDmf, path, colour_rgb(1, 2, 3)), kWorkFileOk) << path;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

// ---- the NC program ----

// The NC dialog starts in the NC folder with the pattern of Target_NCfile; its choice becomes
// the program with the run commands; a cancelled dialog resets the reading state and keeps the
// program chosen before.
TEST(NcSelection, TheDialogsChoiceBecomesTheProgramAndACancelKeepsIt)
{
    Session s(true);
    s.with([&](App& a) {
        EXPECT_TRUE(greyed(a, 32776)) << "no program yet";
        s.choose_file("job.nc");
        a.platform.send_command(32771);
        ASSERT_EQ(s.platform.file_dialogs.size(), 1u);
        const FileDialogRequest& r = s.platform.file_dialogs.back().request;
        EXPECT_EQ(r.folder, s.dir.dir());
        EXPECT_TRUE(r.custom.patterns == "*.TAP" || r.filters.front().patterns == "*.TAP") << "the user's pattern";
        EXPECT_EQ(a.nc.nc_path, s.dir.file("job.nc"));
        EXPECT_EQ(a.run.nc_selected, 1);
        EXPECT_FALSE(greyed(a, 32776));
        EXPECT_NE(s.platform.window_title().find("job.nc"), std::string::npos) << s.platform.window_title();

        a.nc.nc_line_count = 7;
        a.nc.nc_alarm = 3;
        s.cancel_file();
        a.platform.send_command(32771);
        EXPECT_EQ(a.nc.nc_path, s.dir.file("job.nc"));
        EXPECT_EQ(a.run.nc_selected, 1) << "a cancel chooses nothing";
        EXPECT_FALSE(greyed(a, 32776));
        EXPECT_EQ(a.nc.nc_line_count, 0) << "the reading state is reset all the same";
        EXPECT_EQ(a.nc.nc_alarm, 0);
    });
}

// What follows the choice of a program: the work decision of 32771 and 32772.
TEST(NcSelection, TheWorkDecision)
{
    struct Case {
        const char* name;
        bool work;            // a work is held
        bool selected_before; // a program was chosen before
        uint32_t command;
        std::vector<std::string> boxes;  // told after the choice
        bool lines_cleared;
    };
    const Case cases[] = {
        {"a first program on a held work", true, false, 32771, {}, false},
        {"a second program on a held work", true, true, 32771, {}, true},
        // The fitting is offered, and declined (the platform answers No).
        {"no work", false, false, 32771,
         {"$D/job.nc: 最適な被切削材をセットしますか？", "$D/job.nc: 被切削材をLOADして下さい"}, false},
        {"fitting a held work, declined", true, false, 32772, {"$D/job.nc: 被切削材を更新してよいですね？"}, false},
    };
    for (const Case& c : cases) {
        Session s(c.work);
        s.with([&](App& a) {
            if (c.selected_before) {
                s.choose_file("second.nc");
                a.platform.send_command(32771);
            }
            if (c.work)
                for (uint32_t k = 0; k < a.work.cellCount; ++k) a.work.lines[k] = 9;
            const WorkImage before = image(a.work);
            const std::string work_file = a.state.work_file_path;
            const size_t boxes = s.platform.boxes.size();
            s.choose_file("job.nc");
            a.platform.send_command(c.command);
            EXPECT_EQ(a.nc.nc_path, s.dir.file("job.nc")) << c.name;
            std::vector<std::string> want;
            for (const std::string& b : c.boxes) want.push_back(s.expand(b));
            EXPECT_EQ(s.boxes_since(boxes), want) << c.name;
            WorkImage want_work = before;
            if (c.lines_cleared) want_work.lines.assign(want_work.lines.size(), 0);
            EXPECT_TRUE(image(a.work) == want_work) << c.name << ": the work stays, its line numbers as said";
            EXPECT_EQ(a.state.work_file_path, work_file) << c.name;
        });
    }
}

// The fitting: the box of the cutting moves (or of the rapids, a block 20 deep below them), the
// margins, 10 below the lowest cut, whole cells of PITCH(WORK) 1.0; the control point where the
// program starts.
TEST(NcSelection, WorkIsFittedToTheProgram)
{
    struct Case {
        const char* name;
        const char* program;
        const char* define;
        std::array<double, 3> lo, hi;  // the grid's origin and bottom, its last point and top
        int32_t nx, ny;
    };
    const Case cases[] = {
        {"cutting moves", kProgram, "", {5, 4, -7}, {8, 5, 3}, 4, 2},
        {"with margins", kProgram, "WORK MARGIN(X)=1.0\nWORK MARGIN(Y)=2.0\nWORK MARGIN(Z)=0.5\n", {4, 2, -7}, {9, 6, 3.5},
         6, 5},
        {"rapids only", "G00 X10. Y20. Z30.\nG00 X40. Y50. Z60.\nM30\n", "", {10, 20, 5}, {40, 50, 25}, 31, 31},
        {"one point", "G00 X1. Y2. Z3.\nG01 Z1. F100.\nM30\n", "", {1, 2, -9}, {2, 3, 1}, 2, 2},
    };
    for (const Case& c : cases) {
        Session s(false, "", c.define);
        write_file(s.dir.file("fit.nc"), c.program);
        s.with([&](App& a) {
            const NcVec start = a.nc.state.toolPosition;
            s.choose_file("fit.nc");
            a.platform.send_command(32772);
            ASSERT_NE(a.work.shape, 0) << c.name;
            EXPECT_EQ(a.work.nx, c.nx) << c.name;
            EXPECT_EQ(a.work.ny, c.ny) << c.name;
            EXPECT_DOUBLE_EQ(a.work.originX, c.lo[0]) << c.name;
            EXPECT_DOUBLE_EQ(a.work.originY, c.lo[1]) << c.name;
            EXPECT_NEAR(a.work.bottomZ, c.lo[2], 1e-9) << c.name;
            EXPECT_DOUBLE_EQ(a.work.maxX, c.hi[0]) << c.name;
            EXPECT_DOUBLE_EQ(a.work.maxY, c.hi[1]) << c.name;
            EXPECT_NEAR(a.work.topZ, c.hi[2], 1e-6) << c.name;
            EXPECT_EQ(a.nc.state.toolPosition, start) << c.name << ": the program starts where it started";
            EXPECT_EQ(a.nc.nc_alarm, 0) << c.name;
        });
    }
}

// A fitting that the check cannot finish leaves the work, its box and the control point alone; a
// program that moves nowhere is refused with a message.
TEST(NcSelection, FittingRefusedWithoutChangingTheWork)
{
    struct Case {
        const char* name;
        const char* program;
        const char* told;
    };
    const Case cases[] = {
        {"missing subprogram", "G00 X0. Y0. Z3.\nG01 Z1. F100.\nM98 P1234\nM30\n", "サブプログラムが見つかりません!"},
        {"no move", "M30\n", "NCプログラムに移動がないため被切削材を合わせられません。"},
    };
    for (const Case& c : cases) {
        Session s(true);
        write_file(s.dir.file("fit.nc"), c.program);
        s.platform.answers.push_back(BoxYes);  // "Do you update the work?"
        s.with([&](App& a) {
            const WorkImage before = image(a.work);
            const std::array<double, 3> boxMin = a.settings.dmf.block_min, boxMax = a.settings.dmf.block_max;
            const NcVec position = a.nc.state.toolPosition;
            const size_t boxes = s.platform.boxes.size();
            s.choose_file("fit.nc");
            a.platform.send_command(32772);
            const std::vector<std::string> shown = s.boxes_since(boxes);
            ASSERT_FALSE(shown.empty()) << c.name;
            EXPECT_NE(shown.back().find(c.told), std::string::npos) << c.name << ": " << shown.back();
            EXPECT_TRUE(image(a.work) == before) << c.name;
            EXPECT_EQ(a.settings.dmf.block_min, boxMin) << c.name;
            EXPECT_EQ(a.settings.dmf.block_max, boxMax) << c.name;
            EXPECT_EQ(a.nc.state.toolPosition, position) << c.name;
        });
    }
}

// A program named without its extension (an unattended run takes the name) is found with ".NC"
// appended, silently, and cut.
TEST(NcSelection, ANameWithoutExtensionIsFoundWithNc)
{
    Session s(true, "", "", {"-X6", "$D/part"});
    write_file(s.dir.file("part.NC"), kProgram);
    s.with([&](App& a) {
        EXPECT_EQ(a.nc.nc_path, s.dir.file("part.NC"));
        EXPECT_EQ(a.run.nc_selected, 1);
        EXPECT_EQ(s.core.runs, std::vector<uint32_t>{32776});
        EXPECT_TRUE(s.platform.boxes.empty()) << s.platform.boxes.front().text;
        EXPECT_TRUE(s.platform.file_dialogs.empty());
    });
}

// F5, F6 and F7 post their run commands while a program is selected; without one, and for the
// repeat of a held key, nothing is posted. F5 runs the program through the real run.
TEST(RunKeys, FunctionKeysPostTheirRuns)
{
    struct Case {
        const char* name;
        uint32_t key;
        bool program;
        bool repeat;
        std::vector<uint32_t> posted;
    };
    const Case cases[] = {
        {"F5", vk::f1 + 4, true, false, {32776}},
        {"F6", vk::f1 + 5, true, false, {32777}},
        {"F7", vk::f1 + 6, true, false, {32882}},
        {"F5 without a program", vk::f1 + 4, false, false, {}},
        {"F7 without a program", vk::f1 + 6, false, false, {}},
        {"F5 held down", vk::f1 + 4, true, true, {}},
        {"F8 is not a run key here", vk::f1 + 7, true, false, {}},
    };
    for (const Case& c : cases) {
        Session s(true, "", "", c.program ? std::vector<std::string>{"$D/job.nc"} : std::vector<std::string>{});
        s.with([&](App& a) {
            ASSERT_EQ(a.run.nc_selected != 0, c.program) << c.name;
            const size_t from = s.platform.posted.size();
            Msg key = msg_key(MsgKind::KeyDown, c.key);
            key.state = c.repeat ? 1 : 0;
            s.platform.user_input(key);
            std::vector<uint32_t> posted;
            for (size_t k = from; k < s.platform.posted.size(); ++k)
                if (s.platform.posted[k].kind == MsgKind::Command) posted.push_back(s.platform.posted[k].id);
            EXPECT_EQ(posted, c.posted) << c.name;
        });
    }

    Session s(true, "", "", {"$D/job.nc"});
    s.with([&](App& a) {
        const double before = a.work.heights[4 * 11 + 5];
        s.platform.user_input(msg_key(MsgKind::KeyDown, vk::f1 + 4));
        s.platform.run_until_idle();
        EXPECT_EQ(s.core.runs, std::vector<uint32_t>{32776});
        EXPECT_LT(a.work.heights[4 * 11 + 5], before) << "the run cut the plunge at (5, 4)";
    });

    // F7 cuts through the high-speed cut-and-show-result run.
    Session fast(true, "", "", {"$D/job.nc"});
    fast.with([&](App& a) {
        const double before = a.work.heights[4 * 11 + 5];
        const size_t boxes = fast.platform.boxes.size();
        fast.platform.user_input(msg_key(MsgKind::KeyDown, vk::f1 + 6));
        fast.platform.run_until_idle();
        EXPECT_EQ(fast.core.runs, std::vector<uint32_t>{32882}) << "the high-speed run, not a normal one";
        EXPECT_EQ(fast.boxes_since(boxes), std::vector<std::string>{});
        EXPECT_LT(a.work.heights[4 * 11 + 5], before) << "the high-speed run cut the plunge at (5, 4)";
    });
}

// ---- the work box ----

// Dialogs 148 and 275 through the box commands: the grid, the refusals and the control point.
TEST(DefineWork, TheBoxCommands)
{
    struct Case {
        const char* name;
        uint32_t command;
        std::vector<HP::DialogStep> steps;
        std::function<void(App&)> before;
        std::vector<std::string> boxes;
        bool work_kept;  // the held work stays byte for byte
        std::function<void(App&)> check;
    };
    auto corners = [](const char* x0, const char* y0, const char* z0, const char* x1, const char* y1, const char* z1) {
        return std::vector<HP::DialogStep>{HP::type(142, x0), HP::type(143, y0), HP::type(144, z0),
                                           HP::type(145, x1), HP::type(146, y1), HP::type(147, z1)};
    };
    auto with = [](std::vector<HP::DialogStep> steps, std::vector<HP::DialogStep> more) {
        steps.insert(steps.end(), more.begin(), more.end());
        return steps;
    };
    const std::string too_big = "Work Size: Memory over! Try again! (asked ";
    const Case cases[] = {
        {"a box 0.5 pitch wide still has two points a side", 32787, corners("0", "0", "0", "0.5", "0.5", "1"), {}, {},
         false,
         [](App& a) {
             EXPECT_EQ(a.work.nx, 2);
             EXPECT_EQ(a.work.ny, 2);
             EXPECT_DOUBLE_EQ(a.work.maxX, 1.0) << "the extents on whole cells";
             EXPECT_EQ(a.work.shape, 1);
             EXPECT_TRUE(a.state.work_file_path.empty()) << "a defined block has no file";
         }},
        {"an equal X is refused with the X message only", 32787, corners("5", "3", "0", "5", "1", "-2"), {},
         {"velmor: X値の最大最小が逆転しています"}, true, {}},
        {"a reversed Z is named", 32787, corners("0", "0", "5", "4", "4", "1"), {},
         {"velmor: Z値の最大最小が逆転しています"}, true, {}},
        {"a pitch of 0 is refused, naming the pitch", 32787, with(corners("0", "0", "0", "4", "4", "1"), {HP::type(140, "0")}),
         {}, {"Work Size: 精度は0より大きい数値で指定してください。"}, true, {}},
        {"1e6 mm at a pitch of 0.001 is too big", 32787,
         with(corners("0", "0", "0", "1000000", "1000000", "1"), {HP::type(140, "0.001")}), {}, {too_big}, true,
         [](App& a) { EXPECT_DOUBLE_EQ(a.settings.define.work_pitch_setting, 0.001) << "the pitch as typed"; }},
        {"rule 0 puts the control point on the box corner at the top", 32787, corners("2", "3", "-4", "9", "9", "6"),
         {}, {}, false,
         [](App& a) {
             EXPECT_EQ(a.nc.state.toolPosition, (NcVec{2, 3, 6}));
             EXPECT_EQ(a.work.originX, 2.0);
             EXPECT_EQ(a.work.bottomZ, -4.0);
         }},
        {"rule 1 keeps a control point above the new top", 32787, with(corners("0", "0", "0", "4", "4", "6"), {HP::click(1243)}),
         [](App& a) { a.nc.state.toolPosition = {3, 4, 99}; }, {}, false,
         [](App& a) { EXPECT_EQ(a.nc.state.toolPosition, (NcVec{3, 4, 99})); }},
        {"rule 1 raises a control point below the new top", 32787, with(corners("0", "0", "0", "4", "4", "6"), {HP::click(1243)}),
         [](App& a) { a.nc.state.toolPosition = {3, 4, 1}; }, {}, false,
         [](App& a) { EXPECT_EQ(a.nc.state.toolPosition, (NcVec{3, 4, 6})); }},
        {"rule 2 takes the specified point", 32787, with(corners("0", "0", "0", "4", "4", "6"), {HP::click(1244)}), {},
         {}, false, [](App& a) { EXPECT_EQ(a.nc.state.toolPosition, (NcVec{1, 2, 50})); }},
        {"275 centred, 200 long, no margins or offsets", 32901, {}, {}, {}, false,
         [](App& a) {
             EXPECT_DOUBLE_EQ(a.work.originX, -100.0);
             EXPECT_DOUBLE_EQ(a.work.maxX, 100.0);
             EXPECT_DOUBLE_EQ(a.work.originY, -50.0);
             EXPECT_DOUBLE_EQ(a.work.maxY, 50.0);
             EXPECT_DOUBLE_EQ(a.work.bottomZ, 0.0);
             EXPECT_DOUBLE_EQ(a.work.topZ, 20.0);
             EXPECT_EQ(a.work.nx, 201);
         }},
        {"275 at the right end and the back, with margins and the work offsets", 32901,
         {HP::click(1356), HP::click(1366), HP::click(1376), HP::type(1358, "10"), HP::type(1360, "1"),
          HP::type(1362, "2"), HP::type(1368, "6"), HP::type(1370, "0.5"), HP::type(1372, "0.5"),
          HP::type(1378, "4"), HP::type(1380, "1"), HP::type(1382, "3")},
         [](App& a) {
             a.offsets.workOffsets.offset[0] = {100, 0, 0};
             a.offsets.workOffsets.offset[1] = {0, 50, 0};
             a.nc.state.workIndex = 1;
         },
         {}, false,
         [](App& a) {
             EXPECT_DOUBLE_EQ(a.work.originX, 100.0 - 10 - 1);
             EXPECT_DOUBLE_EQ(a.work.maxX, 89.0 + 13);
             EXPECT_DOUBLE_EQ(a.work.originY, 50.0 - 6 - 0.5);
             EXPECT_EQ(a.work.ny, 8);
             EXPECT_DOUBLE_EQ(a.work.bottomZ, -4.0 - 1.0) << "the bottom margin lowers the block";
             EXPECT_DOUBLE_EQ(a.work.topZ, -5.0 + 4 + 3) << "the height and the top margin above it";
         }},
        {"275 refuses a width of 0, naming it", 32901, {HP::type(1368, "0")}, {},
         {"Work Size: Yの幅は0より大きい数値で指定してください。"}, true, {}},
    };
    for (const Case& c : cases) {
        // The held work is a block of INITIAL SIZE from dialog 148, so that INITIAL SIZE2 is read.
        Session s(false);
        s.with([&](App& a) {
            s.dialog(148, {});
            a.platform.send_command(32787);
            ASSERT_EQ(a.work.nx, 11) << c.name;
            if (c.before) c.before(a);
            const WorkImage held = image(a.work);
            const size_t boxes = s.platform.boxes.size();
            s.dialog(c.command == 32787 ? 148 : 275, c.steps);
            a.platform.send_command(c.command);
            ASSERT_FALSE(s.platform.dialogs.empty()) << c.name;
            EXPECT_EQ(s.platform.dialogs.back().refused, 0) << c.name;
            // Each message as the table gives it; what follows it (the sizes of a grid too big)
            // depends on the machine.
            const std::vector<std::string> told = s.boxes_since(boxes);
            ASSERT_EQ(told.size(), c.boxes.size()) << c.name << ": " << (told.empty() ? "" : told.front());
            for (size_t k = 0; k < told.size(); ++k) EXPECT_EQ(told[k].rfind(c.boxes[k], 0), 0u) << c.name << ": " << told[k];
            EXPECT_EQ(image(a.work) == held, c.work_kept) << c.name;
            if (c.check) c.check(a);
        });
    }
}

// The rule of the new control point is in the settings file right after the definition, and no
// other line of the file changed.
TEST(DefineWork, TheRuleIsWrittenAtOnceAndOnlyItsLine)
{
    Session s(true);
    s.with([&](App& a) {
        const std::string before = read_file(s.dir.file("velmor.ini"));
        s.dialog(148, {HP::click(1243)});
        a.platform.send_command(32787);
        const std::vector<std::string> was = lines_of(before), now = lines_of(read_file(s.dir.file("velmor.ini")));
        ASSERT_EQ(now.size(), was.size());
        std::vector<std::string> changed;
        for (size_t k = 0; k < now.size(); ++k)
            if (now[k] != was[k]) changed.push_back(was[k] + " -> " + now[k]);
        EXPECT_EQ(changed, std::vector<std::string>{"NEW CONTROL POINT=BOX-TOP -> NEW CONTROL POINT=CURRENT"});
        EXPECT_EQ(a.work.shape, 1);
    });
}

// "Control Point" opens dialog 155 on the specified point and keeps the new one in the settings
// file at once, also when the definition is cancelled; "Detail" opens the pitch dialog, whose
// pitch the field shows afterwards.
TEST(DefineWork, TheControlPointAndDetailButtonsOpenTheirDialogs)
{
    Session s(false);
    s.with([&](App& a) {
        s.dialog(148, {HP::click(1245), HP::click(1350)}, false);
        s.dialog(155, {HP::type(156, "4.5"), HP::type(158, "60")});
        s.dialog(139, {HP::type(140, "0.5")});
        a.platform.send_command(32787);
        const HP::DialogRecord* d148 = nullptr;
        for (const HP::DialogRecord& r : s.platform.dialogs)
            if (r.dialog == 148) d148 = &r;
        ASSERT_NE(d148, nullptr);
        auto closed = [&](int32_t id) {
            for (const ControlState& c : d148->closed)
                if (c.id == id) return c.text;
            return std::string("(none)");
        };
        EXPECT_EQ(closed(1246), "(4.500,2.000,60.000)");
        EXPECT_EQ(closed(140), "0.500");
        EXPECT_EQ(a.settings.define.specified_point, (std::array<double, 3>{4.5, 2.0, 60.0}));
        EXPECT_NE(read_file(s.dir.file("velmor.ini")).find("SPECIFIED POINT=(4.500,2.000,60.000)"), std::string::npos);
        EXPECT_DOUBLE_EQ(a.settings.define.work_pitch_setting, 0.5);
        EXPECT_DOUBLE_EQ(a.work.pitch, 0.5) << "no work yet: the pitch is the current one";
        EXPECT_EQ(a.work.shape, 0) << "the definition was cancelled";
    });
}

// What the dialogs show and keep: Cancel keeps a chosen rule but no number, and 275's old
// positions; under AUTO the pitch field cannot be typed into.
TEST(DefineWork, WhatTheDialogsShowAndKeep)
{
    {
        Session s(false);
        s.with([&](App& a) {
            s.dialog(148, {});
            a.platform.send_command(32787);
            const auto box_min = a.settings.dmf.block_min, box_max = a.settings.dmf.block_max;
            const WorkImage held = image(a.work);
            s.dialog(148, {HP::type(142, "3"), HP::type(140, "0.5"), HP::click(1244)}, false);
            a.platform.send_command(32787);
            const HP::DialogRecord& d = s.platform.dialogs.back();
            EXPECT_EQ(d.shown(142).text, "   0.000");
            EXPECT_EQ(d.shown(147).text, "   5.000");
            EXPECT_EQ(d.shown(140).text, "1.000");
            EXPECT_TRUE(d.shown(1242).checked);
            EXPECT_EQ(d.shown(1246).text, "( 1.000, 2.000, 50.000 )");
            EXPECT_TRUE(d.shown(1245).enabled);
            EXPECT_TRUE(d.shown(1350).enabled);
            EXPECT_EQ(a.settings.define.new_control_point, 2) << "the rule holds at once";
            EXPECT_EQ(a.settings.dmf.block_min, box_min);
            EXPECT_EQ(a.settings.dmf.block_max, box_max);
            EXPECT_DOUBLE_EQ(a.settings.define.work_pitch_setting, 1.0);
            EXPECT_TRUE(image(a.work) == held);

            const InitialSize2 size2 = a.settings.dmf.initial_size2;
            s.dialog(275, {HP::click(1354), HP::click(1376), HP::type(1358, "7")}, false);
            a.platform.send_command(32901);
            EXPECT_TRUE(s.platform.dialogs.back().shown(1355).checked) << "X centred as read";
            EXPECT_EQ(a.settings.dmf.initial_size2.side, size2.side) << "the old positions";
            EXPECT_EQ(a.settings.dmf.initial_size2.values, size2.values);
            EXPECT_TRUE(image(a.work) == held);
        });
    }
    {
        Session s(true, "", "PITCH(WORK)=AUTO\n");
        s.with([&](App& a) {
            s.dialog(148, {HP::type(140, "0.123")});
            a.platform.send_command(32787);
            const HP::DialogRecord& d = s.platform.dialogs.back();
            EXPECT_FALSE(d.shown(140).enabled);
            EXPECT_EQ(d.refused, 1) << "the pitch field takes no typing";
            EXPECT_NE(a.work.pitch, 0.123);
        });
    }
}

// ---- loading ----

// The work dialog: what loads, what is refused with the held work, its layers and the menu kept,
// and what a cancel changes.
TEST(LoadWork, TheWorkDialog)
{
    struct Case {
        const char* name;
        std::function<std::string(const TempDir&)> file;  // the file chosen, null: cancel
        std::vector<std::string> boxes;
        bool loads;
    };
    const Case cases[] = {
        {"a work file", [](const TempDir& d) { write_block(d.file("part7.dmf"), 6, 5, 4); return std::string("part7.dmf"); },
         {}, true},
        {"a compressed file named .DMF",
         [](const TempDir& d) {
             write_block(d.file("packed.DMFZ"), 6, 5, 4);
             std::filesystem::rename(d.file("packed.DMFZ"), d.file("packed.DMF"));
             return std::string("packed.DMF");
         },
         {}, true},
        {"a .DMFZ name with plain content",
         [](const TempDir& d) {
             write_block(d.file("plain.dmf"), 6, 5, 4);
             std::filesystem::rename(d.file("plain.dmf"), d.file("plain.DMFZ"));
             return std::string("plain.DMFZ");
         },
         {"Warning - $D/plain.DMFZ: Broken Data?"}, false},
        {"a truncated work file",
         [](const TempDir& d) {
             write_block(d.file("cut.dmf"), 6, 5, 4);
             std::filesystem::resize_file(d.file("cut.dmf"), std::filesystem::file_size(d.file("cut.dmf")) / 2);
             return std::string("cut.dmf");
         },
         {"Warning - $D/cut.dmf: Broken Data?"}, false},
        {"a cancelled dialog", nullptr, {}, false},
    };
    for (const Case& c : cases) {
        Session s(true, "BASIC MODEL=ref.dmf\n");
        s.with([&](App& a) {
            const std::string name = c.file ? c.file(s.dir) : "";
            a.settings.dmf.basic_model_named = 0;  // the model is not fixed: a plain load replaces it
            a.dialogs.files.swing_on = 1;
            a.dialogs.files.turn_over_load = 1;
            const WorkImage held = image(a.work);
            const auto menu = greyed_items(a.platform.menu());
            const std::string work_file = a.state.work_file_path, model = a.settings.dmf.basic_model_path;
            const size_t boxes = s.platform.boxes.size();
            if (c.file) s.choose_file(name, 3);
            else s.cancel_file();
            a.platform.send_command(32784);
            EXPECT_EQ(s.platform.file_dialogs.back().request.folder, s.dir.dir()) << c.name;
            std::vector<std::string> want = c.boxes;
            for (std::string& b : want)
                if (b.find("$D/") != std::string::npos) b.replace(b.find("$D/"), 3, s.dir.dir());
            EXPECT_EQ(s.boxes_since(boxes), want) << c.name;
            EXPECT_EQ(a.dialogs.files.swing_on, 0) << c.name << ": the one-shot flags are cleared on every path";
            EXPECT_EQ(a.dialogs.files.turn_over_load, 0) << c.name;
            if (c.loads) {
                EXPECT_EQ(a.work.nx, 6) << c.name;
                EXPECT_EQ(a.work.shape, 2) << c.name;
                EXPECT_EQ(a.state.work_file_path, s.dir.file(name)) << c.name;
                EXPECT_EQ(a.state.work_title_name, name.substr(0, name.find('.'))) << c.name;
                EXPECT_EQ(a.settings.dmf.basic_model_path, s.dir.file(name)) << c.name << ": the load is its own reference";
            } else {
                EXPECT_TRUE(image(a.work) == held) << c.name << ": the held work stays";
                EXPECT_EQ(greyed_items(a.platform.menu()), menu) << c.name;
                EXPECT_EQ(a.state.work_file_path, work_file) << c.name;
                EXPECT_EQ(a.settings.dmf.basic_model_path, model) << c.name;
            }
        });
    }
}

// A basic model fixed by the settings stays through a plain load; a work turned over in the
// menu's dialog matches no model file, so the model goes with the load.
TEST(LoadWork, AFixedBasicModelStaysThroughAPlainLoadButNotATurnedOne)
{
    Session s(true, "BASIC MODEL=ref.dmf\n");
    write_block(s.dir.file("ref.dmf"), 11, 9, 3);
    write_block(s.dir.file("part.dmf"), 6, 5, 4);
    s.with([&](App& a) {
        s.choose_file("part.dmf", 3);
        a.platform.send_command(32784);
        EXPECT_EQ(a.work.nx, 6);
        EXPECT_EQ(a.settings.dmf.basic_model_path, s.dir.file("ref.dmf"));
        EXPECT_FALSE(greyed(a, 32893));

        const size_t boxes = s.platform.boxes.size();
        s.choose_file("part.dmf", 3);
        s.dialog(159, {HP::click(162)});
        a.platform.send_command(32785);
        EXPECT_TRUE(s.boxes_since(boxes).empty());
        ASSERT_EQ(a.work.nx, 6);
        // The cut point (0, 0) at 3 of a block at 4: mirrored in Y, turned over to 10 + 4 - 3.
        EXPECT_FLOAT_EQ(a.work.heights[size_t(4) * 6], 11.0f);
        EXPECT_TRUE(a.settings.dmf.basic_model_path.empty());
        EXPECT_TRUE(greyed(a, 32893));
    });
}

// 32851 and 32895 from the menu: the basic model from its dialog, and a model merged by the
// rule of dialog 273; a cancelled dialog keeps the model held.
TEST(LoadWork, TheBasicModelAndTheMergeFromTheirDialogs)
{
    Session s(true);
    write_block(s.dir.file("low.dmf"), 11, 9, 2);
    s.with([&](App& a) {
        s.choose_file("low.dmf", 3);
        a.platform.send_command(32851);
        EXPECT_EQ(s.platform.file_dialogs.back().request.ok_label, "これを基準に");
        EXPECT_EQ(a.settings.dmf.basic_model_path, s.dir.file("low.dmf"));
        ASSERT_EQ(a.work.basic.count(), a.work.cellCount);
        EXPECT_FLOAT_EQ(a.work.basic[a.work.cellCount - 1], 2.0f);
        EXPECT_FALSE(greyed(a, 32893)) << "the difference painting has its model";
        EXPECT_EQ(a.dialogs.files.basic_model_load, 0);

        s.cancel_file();
        a.platform.send_command(32851);
        EXPECT_EQ(a.settings.dmf.basic_model_path, s.dir.file("low.dmf"));

        const float top = a.work.heights[a.work.cellCount - 1];
        s.choose_file("low.dmf", 3);
        s.dialog(273, {HP::click(1343)});
        a.platform.send_command(32895);
        EXPECT_EQ(s.platform.file_dialogs.back().request.ok_label, "これをマージ");
        EXPECT_EQ(a.dialogs.files.merge_mode, 0);
        EXPECT_FLOAT_EQ(a.work.heights[a.work.cellCount - 1], 2.0f) << "the lower height wins";
        EXPECT_FLOAT_EQ(a.work.heightsB[a.work.cellCount - 1], top) << "the undo copy holds the work before";
    });
}

// ---- saving ----

// The save dialog: its proposed name, the kind by the filter, the extension of the filter for a
// name typed without one, a .DMFZ compressed by its name.
TEST(SaveWork, TheSaveDialog)
{
    struct Case {
        const char* name;
        const char* typed;
        int32_t filter;
        const char* written;
        std::function<void(const std::string&)> check;
    };
    const Case cases[] = {
        {"a .DMFZ name loads again", "x.DMFZ", 1, "x.DMFZ",
         [](const std::string& p) {
             EXPECT_TRUE(dmf_is_compressed(p));
             WorkGrid g;
             ASSERT_TRUE(load_work_file(p, g));
             EXPECT_EQ(g.nx, 11);
         }},
        {"a name without extension under the work filter", "plain", 1, "plain.dmf",
         [](const std::string& p) {
             WorkGrid g;
             ASSERT_TRUE(load_work_file(p, g));
             EXPECT_EQ(g.ny, 9);
         }},
        {"a name without extension under the binary STL filter", "part", 3, "part.stl",
         [](const std::string& p) {
             const std::string bytes = read_file(p);
             ASSERT_GT(bytes.size(), 84u);
             uint32_t count = 0;
             std::memcpy(&count, bytes.data() + 80, 4);
             EXPECT_GT(count, 0u);
             EXPECT_EQ(bytes.size(), 84u + 50u * count);
         }},
        {"filter 5, the VRML face set", "w", 5, "w.wrl",
         [](const std::string& p) {
             const std::string text = read_file(p);
             EXPECT_EQ(text.rfind("#VRML V2.0", 0), 0u);
             EXPECT_NE(text.find("IndexedFaceSet"), std::string::npos);
         }},
    };
    for (const Case& c : cases) {
        Session s(true);
        s.with([&](App& a) {
            s.choose_file(c.typed, c.filter);
            a.platform.send_command(32786);
            EXPECT_TRUE(s.platform.boxes.empty()) << c.name << ": " << s.platform.boxes.back().text;
            ASSERT_TRUE(std::filesystem::exists(s.dir.file(c.written))) << c.name;
            c.check(s.dir.file(c.written));
            EXPECT_EQ(a.dialogs.files.save_kind, c.filter) << c.name;
        });
    }
}

// The proposed name: the work file's without its extension, else the last output.
TEST(SaveWork, TheProposedName)
{
    Session s(false);
    write_block(s.dir.file("part7.dmf"), 6, 5, 4);
    s.with([&](App& a) {
        s.choose_file("part7.dmf", 3);
        a.platform.send_command(32784);
        s.choose_file("out.dmf");
        a.platform.send_command(32786);
        EXPECT_EQ(s.platform.file_dialogs.back().request.file_name, "part7");
        s.dialog(148, {});
        a.platform.send_command(32787);
        EXPECT_TRUE(a.state.work_file_path.empty());
        s.cancel_file();
        a.platform.send_command(32786);
        EXPECT_EQ(s.platform.file_dialogs.back().request.file_name, s.dir.file("out.dmf"));
    });
}

// Past a file-size limit the work file and the STL save say "Write Error" and leave the old file
// as it was.
TEST(SaveWork, AFailedWriteKeepsTheOldFile)
{
    Session s(false);
    s.with([&](App& a) {
        s.dialog(148, {HP::type(145, "200"), HP::type(146, "200")});
        a.platform.send_command(32787);
        ASSERT_EQ(a.work.nx, 201);
        // An uneven surface, so that neither file is a few facets or a header only.
        for (uint32_t k = 0; k < a.work.cellCount; ++k) a.work.heights[k] = float(4.0 - 0.01 * double(k % 97));
        a.work.shape = 2;
        for (const char* name : {"old.dmf", "old.stl"}) write_file(s.dir.file(name), "the old file");
        s.choose_file("old.dmf", 1);
        s.choose_file("old.stl", 2);

        struct rlimit saved;
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit tight = saved;
        tight.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
        a.platform.send_command(32786);
        a.platform.send_command(32786);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, handler);

        // As caption: text, in the order the unattended saves log it too.
        EXPECT_EQ(s.boxes_since(0), (std::vector<std::string>{about_file("Disk Over?: Write Error", s.dir.file("old.dmf")),
                                                              about_file("Disk Over?: Write Error", s.dir.file("old.stl"))}));
        EXPECT_EQ(read_file(s.dir.file("old.dmf")), "the old file");
        EXPECT_EQ(read_file(s.dir.file("old.stl")), "the old file");
    });
}

// ---- the settings at exit ----

// INITIAL SIZE2 is written back only when it was read or set in dialog 275: a command-line box
// leaves the user's value alone.
TEST(DefineWork, InitialSize2AtExit)
{
    struct Case {
        const char* name;
        bool box_on_command_line;
        bool dialog;
        const char* want;
    };
    const Case cases[] = {
        {"a box on the command line", true, false, "INITIAL SIZE2=(CENTER,200,0,0,CENTER,100,0,0,BOTTOM,20,0,0)"},
        {"a box on the command line, then dialog 275", true, true, "INITIAL SIZE2=(LEFT,30,0,0,FRONT,200,0,0,BOTTOM,50,0,0)"},
        {"read at start", false, false, "INITIAL SIZE2=(CENTER,200,0,0,CENTER,100,0,0,BOTTOM,20,0,0)"},
    };
    for (const Case& c : cases) {
        Session s(c.box_on_command_line);
        if (c.dialog) s.dialog(275, {HP::click(1354), HP::type(1358, "30")});
        s.with([&](App& a) {
            if (c.dialog) a.platform.send_command(32901);
        });
        std::string line;
        for (const std::string& l : lines_of(read_file(s.dir.file("velmor.ini"))))
            if (l.rfind("INITIAL SIZE2=", 0) == 0) line = l;
        EXPECT_EQ(line, c.want) << c.name;
    }
}
