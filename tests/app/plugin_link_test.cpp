// The tool exchange and the single modules through the program's own wiring on the headless
// platform: the test modules copied under the host's names into the program folder, their calls
// logged to a file and their answers scripted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/display/app_tool_view.h"
#include "core/command_ids.h"
#include "links/plugin_tools.h"
#include "platform/window.h"
#include "tests/app/plugin_program.h"
#include "tests/app/panel_program.h"

namespace {

namespace fs = std::filesystem;

// Tool 1 is a ball of diameter 6 with its own SHIFT and PEN.
constexpr const char* kTable = "I1\nMAGAZINE 1\nBALL 6, 20\nLENGTH 50\nSHIFT 7\nPEN 2\n";

// The program with the tool table above.
struct LinkProgram : PluginProgram {
    LinkProgram(const std::string& nc, const std::vector<Module>& modules, const std::string& script,
                const std::string& name = "job.nc")
        : PluginProgram(nc, modules, script, name, kTable)
    {
    }
};

std::vector<Module> reader() { return {{"test_read_tools", "vlread"}}; }

// What the tool record of slot 0 and the current tool hold after a reader's tool set-up.
struct ToolSeen {
    ToolSlot slot;
    int32_t current_kind = 0, active = 0, number = -1, code_back = 0;
    float current_diameter = 0, current_length = 0;
    int32_t current_pen = 0;
    ToolLengthDef current_length_def;

    explicit ToolSeen(const App& a)
        : slot(a.tool_table.tool_slots[0]), current_kind(a.current_tool.kind),
          active(a.nc.comment_hook.plugin_tool_active), number(app_current_tool_number(a)),
          code_back(plug_tool_to_params(slot).code), current_diameter(a.current_tool.diameter),
          current_length(a.current_tool.length), current_pen(a.current_tool.pen),
          current_length_def(a.current_tool.lengthDef)
    {
    }
    ToolSeen() = default;
};

// After a normal run of a program read through the tool-supplying reader.
ToolSeen seen_after_run(const std::string& script)
{
    LinkProgram p("records\n", reader(), script, "job.rdp");
    ToolSeen s;
    p.run_with([&](App& a) {
        a.platform.send_command(kCmdCutResult);
        s = ToolSeen(a);
    });
    EXPECT_EQ(p.calls("VLREADTOOL").size(), 1u) << read_file(p.dir.file("calls.log"));
    return s;
}

// The reader's codes become tools in slot 0, which is then the tool that cuts.
TEST(ReaderTools, CodesBecomeTheCurrentTool)
{
    struct Case {
        const char* what;
        const char* tool;  // code, diameter, a0, a1, b0, b1, c0, c1, d0, d1, size12
        int32_t kind;
        float size1, size3, size4, size6, size8;
        int32_t code_back;
    };
    const Case cases[] = {
        {"code 7 with r = D/2 is a ball", "7,10,5,0,0,0,0,0,0,0,20", kToolBall, 5, 0, 5, 0, 0, 1},
        {"code 7 with r = 0 is a flat", "7,10,0,0,0,0,0,0,0,0,20", kToolFlat, 0, 5, 0, 0, 0, 2},
        {"code 7 with 0 < r < D/2 is a bull", "7,10,2,0,0,0,0,0,0,0,20", kToolBull, 2, 3, 2, 0, 0, 3},
        {"code 103 is a bull with a taper end", "103,10,2,0,0,0,0,4,0,0,20", kToolBull, 2, 3, 2, 0, 4, 103},
        {"code 1100 is a drill with tip and taper end", "1100,8,0,0,118,2,10,12,0,0,30", kToolDrill, 0, 0, 0, 2, 12,
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolSeen s = seen_after_run(std::string("tool=") + c.tool);
        EXPECT_EQ(s.slot.kind, c.kind);
        EXPECT_EQ(s.slot.used, 1);
        EXPECT_FLOAT_EQ(s.slot.cornerRadius, c.size1);
        EXPECT_FLOAT_EQ(s.slot.flatRadius, c.size3);
        EXPECT_FLOAT_EQ(s.slot.cornerHeight, c.size4);
        EXPECT_FLOAT_EQ(s.slot.tipDiameter, c.size6);
        EXPECT_FLOAT_EQ(s.slot.taperEndDiameter, c.size8);
        EXPECT_EQ(s.code_back, c.code_back);
        EXPECT_EQ(s.current_kind, c.kind);
        EXPECT_FLOAT_EQ(s.current_diameter, s.slot.diameter);
        EXPECT_EQ(s.active, 1);
        EXPECT_EQ(s.number, 0);
    }
}

// A reader tool that describes no tool leaves the table's tool in use; one without a SHIFT of
// its own keeps the current SHIFT, one with its own takes it.
TEST(ReaderTools, RefusedShapesAndTheShiftMarker)
{
    const ToolSeen refused = seen_after_run("tool=7,10,6,0,0,0,0,0,0,0,20");
    EXPECT_EQ(refused.slot.kind, -1);
    EXPECT_EQ(refused.active, 0);
    EXPECT_EQ(refused.current_kind, kToolBall);
    EXPECT_FLOAT_EQ(refused.current_diameter, 6.0f);

    const ToolSeen unshifted = seen_after_run("tool=7,10,5,0,0,0,0,0,0,0,20");
    EXPECT_FLOAT_EQ(unshifted.current_length, 7.0f);
    EXPECT_EQ(unshifted.current_pen, 2);  // no pen given: the current pen stays

    const ToolSeen shifted = seen_after_run("tool=7,10,5,0,0,0,0,0,0,0,20|shift=4.5|pen=5");
    EXPECT_FLOAT_EQ(shifted.current_length, 4.5f);
    EXPECT_EQ(shifted.current_pen, 5);
}

// Length, holder and name come with the tool; the start point is where the run begins, and the
// simulation module is handed the reader's tool.
TEST(ReaderTools, LengthHolderNameAndStartPoint)
{
    const std::string script = "tool=7,10,2,0,0,0,0,0,0,0,20|toolname=T-A|len=3,40,5,8,6,3,4|"
                               "arbor=1,0,1,20,30,15,0|startpoint=5,6,50";
    LinkProgram p("records\n", {{"test_read_tools", "vlread"}, {"test_sim", "vlsim"}}, script, "job.rdp");
    ToolLengthDef len;
    ArborDef holder, current_holder;
    std::optional<std::string> name;
    int32_t current_length_type = -1;
    p.run_with([&](App& a) {
        a.platform.send_command(32941);
        len = a.tool_table.tool_length_defs[0];
        holder = a.tool_table.tool_arbors[0];
        name = a.tool_table.tool_slots[0].name;
        current_length_type = a.current_tool.lengthDef.type;
        current_holder = a.current_tool.holder;
    });
    EXPECT_EQ(len.type, 3);
    EXPECT_EQ(len.value[0], 40.0f);
    EXPECT_EQ(len.value[2], 8.0f);
    EXPECT_EQ(len.value[5], 6.0f);
    EXPECT_EQ(len.value[3], 3.0f);
    EXPECT_EQ(len.value[4], 4.0f);
    EXPECT_EQ(current_length_type, 3);
    EXPECT_EQ(holder.defined, 1);
    EXPECT_EQ(holder.rows, 1);
    EXPECT_EQ(holder.firstValue, 20.0f);
    EXPECT_EQ(holder.column1[0], 30.0f);
    EXPECT_EQ(holder.column2[0], 15.0f);
    EXPECT_EQ(current_holder.defined, 1);
    EXPECT_EQ(name, std::optional<std::string>("T-A"));

    const auto tools = p.calls("VLSIMGETTOOL");
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(tools[0].substr(0, 21), "VLSIMGETTOOL 1 6.000 ");  // the table's ball first
    EXPECT_EQ(tools[1], "VLSIMGETTOOL 3 10.000 2.000 3.000 2.000");
    const auto cuts = p.calls("VLSIMCUTWORK");
    ASSERT_FALSE(cuts.empty());
    EXPECT_EQ(cuts[0].substr(0, 48), "VLSIMCUTWORK 10 0 5.0000 6.0000 50.0000 10.0000 ");
    // The set-up's order: open, tool, length, holder, start point.
    const std::string log = read_file(p.dir.file("calls.log"));
    size_t at = 0;
    for (const char* entry : {"VLREADOPEN", "VLREADTOOL ", "VLREADTOOLLEN", "VLREADARBOR", "VLREADSTARTPOINT"}) {
        const size_t found = log.find(entry, at);
        ASSERT_NE(found, std::string::npos) << entry << "\n" << log;
        at = found;
    }
}

// An optimising run of a reader's program: the optimised program is headed by the reader's
// start point and still holds the reader's first record, the rapid to (10, 10, 20).
TEST(ReaderTools, OptimisedProgramStartsAtTheReadersStartPoint)
{
    LinkProgram p("records\n", reader(), "startpoint=5,6,50", "job.rdp");
    p.run_with([&](App& a) {
        p.platform.dialog_scripts.push_back({227, {}, true});
        a.platform.send_command(kCmdOptimise);
    });
    const std::string out = read_file(p.dir.file("OPTNC.NC"));
    const size_t head = out.find("G92X5.0Y6.0Z50.0\n");
    ASSERT_NE(head, std::string::npos) << out;
    EXPECT_EQ(out.find("G92"), head) << "one head only\n" << out;
    const size_t rapid = out.find("X10.0Y10.0Z20.0", head);
    EXPECT_NE(rapid, std::string::npos) << out;
    EXPECT_NE(out.find("X50.0\n", rapid == std::string::npos ? head : rapid), std::string::npos) << out;
}

// The data check reads the program through the reader's tool set-up too.
TEST(ReaderTools, DataCheckTakesTheReadersTool)
{
    LinkProgram p("records\n", reader(), "tool=7,10,5,0,0,0,0,0,0,0,20", "job.rdp");
    int32_t kind = -2, temporary = -1;
    p.run_with([&](App& a) {
        a.platform.send_command(32773);
        kind = a.tool_table.tool_slots[0].kind;
        temporary = a.current_tool.tool_is_temporary;
    });
    EXPECT_EQ(p.calls("VLREADTOOL").size(), 1u);
    EXPECT_EQ(kind, kToolBall);
    EXPECT_EQ(temporary, 1);
}

// A reader without tool entries leaves the table's tool in use.
TEST(ReaderTools, WithoutToolEntriesTheTableToolCuts)
{
    LinkProgram p("records\n", {{"test_read", "vlread"}}, "", "job.rdp");
    int32_t active = -1, kind = -1;
    p.run_with([&](App& a) {
        a.platform.send_command(kCmdCutResult);
        active = a.nc.comment_hook.plugin_tool_active;
        kind = a.current_tool.kind;
    });
    EXPECT_EQ(active, 0);
    EXPECT_EQ(kind, kToolBall);
    EXPECT_TRUE(p.calls("VLREADTOOL").empty());
}

// ---- the NC-comment tool module ----

const char* kCommented = "%\nG01X10.F500(A)\nX20.(B)\nX30.(C)\n%\n";
std::vector<Module> nccom() { return {{"test_nccom", "vlnccom"}}; }

// With HEIGHT CHECK in its OUTPUT mode the required-values file names a tool a plug-in supplied
// (a reader's, a comment's) as a temporary one, and a tool of the table by its number.
TEST(PluginTools, RequiredValuesNameAPlugInToolAsTemporary)
{
    struct Case {
        const char* what;
        std::vector<Module> modules;
        const char* script;
        const char* name;  // of the program
        const char* program;
        const char* want;  // the start of the tool's line
    };
    const Case cases[] = {
        {"a reader's tool", reader(), "tool=7,10,5,0,0,0,0,0,0,0,20|toolname=R5", "job.rdp", "records\n", "TMP:R5:"},
        {"a comment's tool", nccom(), "toolstatus=1|tool=7,10,2,0,0,0,0,0,0,0,20|toolname=C1", "job.nc", kCommented,
         "TMP:C1:"},
        {"the table's tool", {}, "", "job.nc", "%\nT1M06\nG01X10.F500\nX30.\n%\n", "T01:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LinkProgram p(c.program, c.modules, c.script, c.name);
        std::string ini = read_file(p.dir.file("velmor.ini"));
        ini.replace(ini.find("HEIGHT CHECK=NO"), 15, "HEIGHT CHECK=OUTPUT");
        write_file(p.dir.file("velmor.ini"), ini);
        p.run_with([&](App& a) { a.platform.send_command(kCmdCutResult); });
        const std::string required = read_file(p.dir.file("有効刃長.txt"));
        const size_t head = required.find('\n');
        ASSERT_NE(head, std::string::npos) << required;
        EXPECT_EQ(required.substr(head + 1, std::string(c.want).size()), c.want) << required;
        EXPECT_EQ(std::count(required.begin(), required.end(), '\n'), 2) << "the path and one tool\n" << required;
    }
}

// Every comment asks the three hooks; a hook that answers 2 is not asked again until the next
// run, the others still are.
TEST(NcComment, HooksOnEveryCommentUntilTheyAnswerTwo)
{
    struct Case {
        const char* script;
        size_t tool, length, holder;  // calls in two runs
    };
    const Case cases[] = {
        {"toolstatus=0|lenstatus=0|arborstatus=0", 6, 6, 6},
        {"toolstatus=2|lenstatus=0|arborstatus=0", 2, 6, 6},
        {"toolstatus=0|lenstatus=2|arborstatus=2", 6, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        LinkProgram p(kCommented, nccom(), c.script);
        p.run_with([&](App& a) {
            a.platform.send_command(kCmdCutResult);
            a.platform.send_command(kCmdCutResult);
        });
        const auto tools = p.calls("VLNCCOMTOOL");
        EXPECT_EQ(tools.size(), c.tool);
        EXPECT_EQ(p.calls("VLNCCOMTOOLLEN").size(), c.length);
        EXPECT_EQ(p.calls("VLNCCOMARBOR").size(), c.holder);
        ASSERT_FALSE(tools.empty());
        EXPECT_EQ(tools[0], "VLNCCOMTOOL [G01X10.F500(A)]");
    }
}

// A comment's tool is slot 0 and the current tool; one the module did not change leaves slot
// 0's name alone.
TEST(NcComment, CommentToolBecomesCurrent)
{
    LinkProgram p(kCommented, nccom(),
                  "toolstatus=1|tool=7,10,2,0,0,0,0,0,0,0,20|toolname=C1|shift=3|pen=4|len=1,30,0,0,6,0,0|"
                  "arborstatus=0");
    ToolSeen s;
    p.run_with([&](App& a) {
        a.platform.send_command(kCmdCutResult);
        s = ToolSeen(a);
    });
    const ToolLengthDef& len = s.current_length_def;
    EXPECT_EQ(s.slot.kind, kToolBull);
    EXPECT_FLOAT_EQ(s.slot.flatRadius, 3.0f);
    EXPECT_EQ(s.slot.name, std::optional<std::string>("C1"));
    EXPECT_EQ(s.current_kind, kToolBull);
    EXPECT_FLOAT_EQ(s.current_length, 3.0f);
    EXPECT_EQ(s.current_pen, 4);
    EXPECT_EQ(s.active, 1);
    EXPECT_EQ(len.type, 1);
    EXPECT_EQ(len.value[0], 30.0f);
}

// A comment the module leaves alone keeps the name of the tool in slot 0.
TEST(NcComment, UnchangedToolKeepsItsName)
{
    LinkProgram p(kCommented, nccom(), "filestatus=1|tool=7,10,5,0,0,0,0,0,0,0,20|toolname=F1|toolstatus=0");
    std::optional<std::string> name;
    p.run_with([&](App& a) {
        a.platform.send_command(kCmdCutResult);
        name = a.tool_table.tool_slots[0].name;
    });
    EXPECT_EQ(p.calls("VLNCCOMTOOL").size(), 3u);
    EXPECT_EQ(name, std::optional<std::string>("F1"));
}

// After a program is selected the file hook scans it; a tool it supplies outlives the run's
// reset of slot 0.
TEST(NcComment, FileHookAtSelectionKeepsItsTool)
{
    LinkProgram p("%\nG01X10.F500\n%\n", nccom(), "filestatus=1|tool=7,10,5,0,0,0,0,0,0,0,20");
    int32_t kind = -2, active = -1;
    float diameter = 0;
    p.run_with([&](App& a) {
        a.platform.send_command(kCmdCutResult);
        kind = a.current_tool.kind;
        diameter = a.current_tool.diameter;
        active = a.nc.comment_hook.plugin_tool_active;
    });
    EXPECT_EQ(p.calls("VLNCCOMTOOLF"), std::vector<std::string>{"VLNCCOMTOOLF [job.nc]"});
    EXPECT_EQ(p.calls("VLNCCOMTOOLLENF").size(), 1u);
    EXPECT_EQ(p.calls("VLNCCOMARBORF").size(), 1u);
    EXPECT_EQ(kind, kToolBall);
    EXPECT_FLOAT_EQ(diameter, 10.0f);
    EXPECT_EQ(active, 1);
}

// Command 32931 stands at the top of 設定ファイル with the module; it switches the hooks off
// (marked, the table's tool back) and on again (the file hook scans the program).
TEST(NcComment, SwitchOffAndOn)
{
    LinkProgram p(kCommented, nccom(), "toolstatus=1|filestatus=1|tool=7,10,5,0,0,0,0,0,0,0,20");
    std::string text;
    bool marked_off = false, marked_on = true;
    float at_start = 0, off = 0, on = 0;  // the current tool's diameter
    size_t comments_off = 0, files_on = 0;
    p.run_with([&](App& a) {
        const Menu* files = a.platform.menu().sub_menu(3);
        ASSERT_NE(files, nullptr);
        text = files->item_at(0)->text;
        EXPECT_EQ(files->id_at(0), 32931u);
        at_start = a.current_tool.diameter;
        const size_t filesBefore = p.calls("VLNCCOMTOOLF").size();
        a.platform.send_command(32931);
        marked_off = a.platform.menu().find(32931)->checked;
        a.platform.send_command(kCmdCutResult);
        comments_off = p.calls("VLNCCOMTOOL").size();
        off = a.current_tool.diameter;
        a.platform.send_command(32931);
        marked_on = a.platform.menu().find(32931)->checked;
        files_on = p.calls("VLNCCOMTOOLF").size() - filesBefore;
        on = a.current_tool.diameter;
    });
    EXPECT_EQ(text, "vlnccom.dllの無効化(&N)");
    EXPECT_FLOAT_EQ(at_start, 10.0f);  // the file hook's tool after the selection
    EXPECT_TRUE(marked_off);
    EXPECT_EQ(comments_off, 0u);
    EXPECT_FLOAT_EQ(off, 6.0f);  // the table's ball
    EXPECT_FALSE(marked_on);
    EXPECT_EQ(files_on, 1u);
    EXPECT_FLOAT_EQ(on, 10.0f);
}

TEST(NcComment, WithoutTheModuleThereIsNoSwitch)
{
    LinkProgram p(kCommented, {}, "");
    const MenuItem* item = nullptr;
    p.run_with([&](App& a) { item = a.platform.menu().find(32931); });
    EXPECT_EQ(item, nullptr);
}

// ---- the editor module ----

struct EditorSeen {
    std::string program, option;
    int32_t kind = -1, connected = -1;
    bool module_loaded = false;
    std::vector<std::string> argv;
};

EditorSeen open_in_editor(LinkProgram& p, bool run)
{
    EditorSeen e;
    p.run_with([&](App& a) {
        a.platform.send_command(kCmdOpenInEditor);
        if (run) a.platform.send_command(kCmdCutResult);
        const EditorSettings& s = a.settings.editor;
        e.program = s.exec_program;
        e.option = s.exec_option;
        e.kind = s.editor_kind;
        e.connected = a.core_links.editor.connected;
        e.module_loaded = a.plugins.single[kPlugEditor].loaded();
        if (!p.platform.spawned.empty()) e.argv = p.platform.spawned.back().argv;
    });
    return e;
}

// The module rewrites the editor program and its option as the settings are read, finds the
// started editor's window and makes it follow the run.
TEST(EditorModule, RewritesTheProgramAndFollowsTheRun)
{
    LinkProgram p(kCommented, {{"test_editor", "vleditor"}}, "program=/opt/ed/vied|option=+%2 %1");
    write_file(p.dir.file("velmor.ini"),
               p.expand(kPluginIni + "[ExecEditor]\nEXEC_PROGRAM=myedit\nEXEC_OPTION=%1\nCLOSE END=YES\n"));
    const EditorSeen e = open_in_editor(p, true);
    // At the end the module closes the file in the connected editor.
    EXPECT_EQ(p.calls("VLEDITOREXIT"), std::vector<std::string>{"VLEDITOREXIT 99"});
    EXPECT_EQ(p.calls("VLEDITOREXECPROGRAM"), std::vector<std::string>{"VLEDITOREXECPROGRAM [myedit]"});
    EXPECT_EQ(p.calls("VLEDITOREXECOPTION"), std::vector<std::string>{"VLEDITOREXECOPTION [%1]"});
    EXPECT_EQ(e.program, "/opt/ed/vied");
    EXPECT_EQ(e.option, "+%2 %1");
    EXPECT_EQ(e.kind, 99);
    ASSERT_EQ(e.argv.size(), 3u);
    EXPECT_EQ(e.argv[0], "/opt/ed/vied");
    EXPECT_EQ(e.argv[2], p.dir.file("job.nc"));
    EXPECT_EQ(p.calls("VLEDITORFINDWINDOW"), std::vector<std::string>{"VLEDITORFINDWINDOW job.nc"});
    EXPECT_EQ(e.connected, 1);
    // The run's lines: the first through TOP, the others through DOWN with their numbers.
    EXPECT_FALSE(p.calls("VLEDITORTOP").empty());
    EXPECT_FALSE(p.calls("VLEDITORDOWN").empty());
    EXPECT_TRUE(e.module_loaded);
}

// An editor the program drives itself releases the module: it is not asked to find the window
// and the option the module rewrote is read again from the settings file.
TEST(EditorModule, KnownEditorReleasesTheModule)
{
    LinkProgram p(kCommented, {{"test_editor", "vleditor"}}, "option=--module %1");
    write_file(p.dir.file("velmor.ini"), p.expand(kPluginIni + "[ExecEditor]\nEXEC_PROGRAM=notepad\nEXEC_OPTION=-a %1\n"));
    const EditorSeen e = open_in_editor(p, true);
    EXPECT_FALSE(e.module_loaded);
    EXPECT_TRUE(p.calls("VLEDITORFINDWINDOW").empty());
    EXPECT_TRUE(p.calls("VLEDITORDOWN").empty());
    EXPECT_EQ(e.option, "-a %1");
    ASSERT_EQ(e.argv.size(), 3u);
    EXPECT_EQ(e.argv[1], "-a");
}

// ---- the offset-exchange module ----

// The samples' program on a work with vlsync beside it, its answers scripted.
struct SyncPanel : PanelProgram {
    explicit SyncPanel(const std::string& script) : PanelProgram({"-D(100,80,30,0,0,0)", "$D/pocket.nc"}, true)
    {
        fs::copy_file(std::string(VELMOR_TEST_PLUGIN_DIR) + "/test_sync.so", dir.file("vlsync.so"));
        setenv("VLTEST_LOG", dir.file("calls.log").c_str(), 1);
        setenv("VLTEST_SCRIPT", script.c_str(), 1);
    }
    std::string calls() const { return read_file(dir.file("calls.log")); }
};

// GET fills the offset memories and, with the changed flag, the work offsets and the
// controller definition; PUT hands the current memories over.
TEST(SyncModule, GetAndPutThroughThePanelCells)
{
    for (const int changed : {0, 1}) {
        SCOPED_TRACE(changed);
        SyncPanel p("changed=" + std::to_string(changed));
        std::string before, after;
        std::array<double, 3> g54{}, g54_before{};
        float d1 = 0, h2wear = 0;
        p.core.after_steps = [&](App& a) {
            const PanelCells& cells = a.settings.panel;
            ASSERT_NE(p.last_cell(cells.getButton), nullptr);
            before = read_file(a.settings.table.controller_path);
            for (size_t k = 0; k < 3; ++k) g54_before[k] = a.offsets.workOffsets.offset[1][k];
            p.click(85, 100);
            for (size_t k = 0; k < 3; ++k) g54[k] = a.offsets.workOffsets.offset[1][k];
            d1 = a.offsets.toolOffsets.dGeometry[1];
            h2wear = a.offsets.toolOffsets.hWear[2];
            after = read_file(a.settings.table.controller_path);
            a.offsets.toolOffsets.dGeometry[1] = 4.25f;
            a.offsets.workOffsets.offset[2] = {-7, 0, 12};
            p.click(120, 100);
        };
        p.run();
        const std::string calls = p.calls();
        EXPECT_NE(calls.find("vlsync VLSYNCGETNAME [VMC-640 sample]"), std::string::npos) << calls;
        EXPECT_NE(calls.find("vlsync VLSYNCINIT"), std::string::npos);
        EXPECT_NE(calls.find("vlsync VLSYNCGET\n"), std::string::npos);
        EXPECT_NE(calls.find("vlsync VLSYNCPUT 4.250 0.250 -7.000 12.000\n"), std::string::npos) << calls;
        EXPECT_NE(calls.find("vlsync VLSYNCFREE"), std::string::npos);
        EXPECT_FLOAT_EQ(d1, 1.5f);
        EXPECT_FLOAT_EQ(h2wear, 0.25f);
        if (changed) {
            EXPECT_EQ(g54, (std::array<double, 3>{10, 20, 30}));
            EXPECT_NE(after, before);
            EXPECT_NE(after.find("MEMORY D01="), std::string::npos);
        } else {
            EXPECT_EQ(g54, g54_before);
            EXPECT_EQ(after, before);
        }
    }
}

// The module's answer to the machine's name hides the cells; an INIT of 0 releases it.
TEST(SyncModule, NameAndInitDecideTheCells)
{
    for (const char* script : {"enable=0", "init=0"}) {
        SCOPED_TRACE(script);
        SyncPanel p(script);
        bool drawn = true;
        p.core.after_steps = [&](App& a) {
            drawn = p.last_cell(a.settings.panel.getButton) != nullptr;
            p.click(85, 100);
        };
        p.run();
        EXPECT_FALSE(drawn);
        EXPECT_EQ(p.calls().find("VLSYNCGET\n"), std::string::npos);
    }
}

}  // namespace
