// The definition-file commands in the program on the headless platform with the samples: a tool
// table, controller or machine chosen in the open dialog or dropped on the window is read with
// its follow-ups; a cancelled dialog, a file that cannot be opened and a paused run leave the
// definition in use. Then the dialog commands' cells raised again, the tool-picture key, the
// help file and the web page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "panel_program.h"
#include "view_input.h"

namespace {

const std::vector<std::string> kBox = {"-D(100,80,30,0,0,0)", "-P(1,1)"};

const char* const kOtherTable = "I1\nMAGAZINE 1\nFLAT 16, 20 \"Flat D16\"\nLENGTH 50\n";

struct DefinitionProgram : PanelProgram {
    explicit DefinitionProgram(std::vector<std::string> args = kBox) : PanelProgram(std::move(args))
    {
        write_file(dir.file("other.ttl"), kOtherTable);
        std::filesystem::copy_file(dir.file("velmor.ctl"), dir.file("other.ctl"));
        std::filesystem::copy_file(dir.file("velmor.mtl"), dir.file("other.mtl"));
        std::filesystem::create_directory(dir.file("folder.ttl"));
    }
    void run_steps(const std::function<void(App&)>& steps)
    {
        bool ran = false;
        core.after_steps = [&](App& a) {
            steps(a);
            ran = true;
        };
        run();
        EXPECT_TRUE(ran) << "the steps of the test ran";
    }
    std::string title() const { return platform.titles.empty() ? std::string() : platform.titles.back(); }
    void drop(const std::string& path)
    {
        platform.user_input(msg_drop({path}));
        platform.run_until_idle();
    }
    bool view_shown(const App& a) const
    {
        for (const Rect& r : platform.shown)
            if (!rect_intersect(r, a.state.view_rect).empty()) return true;
        return false;
    }
};

}  // namespace

// The tool table: a cancelled dialog changes nothing; a chosen or dropped table is read, named in
// the title and its tool drawn; a file that cannot be opened is told by name and the tools stay.
TEST(DefinitionCommands, ToolTableChosenDroppedOrRefused)
{
    DefinitionProgram p;
    p.run_steps([&](App& a) {
        const std::string first = a.settings.table.tool_table_path;
        const double first_diameter = a.current_tool.diameter;
        ASSERT_EQ(first_diameter, 10.0);

        p.platform.file_answers.push_back({true, "", 1});
        a.platform.send_command(32781);
        ASSERT_EQ(p.platform.file_dialogs.size(), 1u);
        EXPECT_EQ(p.platform.file_dialogs[0].request.title, "工具設定ファイル");
        EXPECT_EQ(a.settings.table.tool_table_path, first);
        EXPECT_EQ(a.current_tool.diameter, first_diameter);

        p.platform.file_answers.push_back({false, p.dir.file("other.ttl"), 1});
        p.platform.shown.clear();
        a.platform.send_command(32781);
        p.platform.run_until_idle();
        EXPECT_EQ(a.settings.table.tool_table_path, p.dir.file("other.ttl"));
        EXPECT_EQ(a.current_tool.diameter, 16.0);
        EXPECT_NE(p.title().find("other"), std::string::npos) << p.title();
        EXPECT_TRUE(p.view_shown(a)) << "the tool is drawn again";
        EXPECT_EQ(a.state.file_named_by_drop, 0);

        p.drop(first);
        EXPECT_EQ(a.settings.table.tool_table_path, first);
        EXPECT_EQ(a.current_tool.diameter, 10.0);
        EXPECT_EQ(p.platform.file_dialogs.size(), 2u) << "a drop shows no dialog";
        EXPECT_TRUE(p.platform.boxes.empty());

        struct Refused {
            const char* name;
            bool dropped;
        };
        for (const Refused r : {Refused{"gone.ttl", true}, Refused{"folder.ttl", true}, Refused{"gone.ttl", false}}) {
            SCOPED_TRACE(testing::Message() << r.name << (r.dropped ? " dropped" : " chosen"));
            p.platform.boxes.clear();
            const std::string path = p.dir.file(r.name);
            if (r.dropped) {
                p.drop(path);
            } else {
                p.platform.file_answers.push_back({false, path, 1});
                a.platform.send_command(32781);
            }
            ASSERT_EQ(p.platform.boxes.size(), 1u);
            EXPECT_EQ(p.platform.boxes[0].caption, path);
            EXPECT_EQ(a.settings.table.tool_table_path, first);
            EXPECT_EQ(a.current_tool.diameter, 10.0);
            EXPECT_EQ(a.state.file_named_by_drop, 0);
        }
    });
}

// The controller and the machine through their dialogs: the path is taken and the file read, the
// whole window drawn again for the controller, the title naming the new machine.
TEST(DefinitionCommands, ControllerAndMachineThroughTheirDialogs)
{
    DefinitionProgram p;
    p.run_steps([&](App& a) {
        p.platform.file_answers.push_back({false, p.dir.file("other.ctl"), 1});
        p.platform.painted.clear();
        a.platform.send_command(32782);
        p.platform.run_until_idle();
        ASSERT_EQ(p.platform.file_dialogs.size(), 1u);
        EXPECT_EQ(p.platform.file_dialogs[0].request.title, "コントローラ定義ファイル");
        EXPECT_EQ(a.settings.table.controller_path, p.dir.file("other.ctl"));
        EXPECT_NE(p.last_cell(a.settings.panel.controllerName, StatusKind::Text), nullptr) << "the panel shows its name";

        p.platform.file_answers.push_back({false, p.dir.file("other.mtl"), 1});
        a.platform.send_command(32783);
        ASSERT_EQ(p.platform.file_dialogs.size(), 2u);
        EXPECT_EQ(p.platform.file_dialogs[1].request.title, "機械定義ファイル");
        EXPECT_EQ(a.settings.table.machine_path, p.dir.file("other.mtl"));
        EXPECT_NE(p.title().find("other"), std::string::npos) << p.title();
        EXPECT_EQ(a.current_tool.diameter, 10.0) << "the initial tool is selected again";
    });
}

// While a run is paused the three commands are refused: no dialog, and a dropped file is not read.
TEST(DefinitionCommands, RefusedWhileARunIsPaused)
{
    DefinitionProgram p;
    p.run_steps([&](App& a) {
        const TableSettings before = a.settings.table;
        a.state.gate.phase = RunPhase::Paused;
        a.state.gate.resume_command = 32774;
        for (const uint32_t id : {32781u, 32782u, 32783u}) {
            p.platform.file_answers.push_back({false, p.dir.file("other.ttl"), 1});
            a.platform.send_command(id);
            p.platform.file_answers.clear();
        }
        p.drop(p.dir.file("other.ttl"));
        EXPECT_TRUE(p.platform.file_dialogs.empty());
        EXPECT_EQ(a.settings.table.tool_table_path, before.tool_table_path);
        EXPECT_EQ(a.settings.table.controller_path, before.controller_path);
        EXPECT_EQ(a.settings.table.machine_path, before.machine_path);
        EXPECT_EQ(a.current_tool.diameter, 10.0);
        a.state.gate.phase = RunPhase::Idle;
        a.state.gate.resume_command = 0;
    });
}

// The panel's dialog commands of the control point, the pitch, the offsets and the work
// coordinates open their dialogs and say nothing else (the raised cell after the dialog is the
// panel's test).
TEST(DefinitionCommands, PanelDialogCommandsOpenTheirDialogs)
{
    DefinitionProgram p;
    p.run_steps([&](App& a) {
        for (const uint32_t id : {154u, 138u, 32841u, 32842u, 32884u}) {
            SCOPED_TRACE(id);
            p.platform.boxes.clear();
            const size_t dialogs = p.platform.dialogs.size();
            a.platform.send_command(id);
            EXPECT_EQ(p.platform.dialogs.size(), dialogs + 1) << "its dialog opens (cancelled here)";
            EXPECT_TRUE(p.platform.boxes.empty());
        }
    });
}

// 32883 hands the T key to the key handler.
TEST(DefinitionCommands, ToolPictureCommandPostsTheKey)
{
    DefinitionProgram p;
    p.run_steps([&](App& a) {
        p.platform.posted.clear();
        a.platform.send_command(32883);
        bool key = false;
        for (const Msg& m : p.platform.posted) key = key || (m.kind == MsgKind::KeyDown && m.id == 'T');
        EXPECT_TRUE(key);
    });
}

// The help file of the program folder and the web page of the settings go to the desktop's opener
// as its one argument; a help file that is not there or no address set is told instead.
TEST(DefinitionCommands, HelpFileAndWebPage)
{
    struct Case {
        bool help_there;
        std::string address;
    };
    for (const Case& c : {Case{true, "https://example.org/velmor"}, Case{false, ""}}) {
        SCOPED_TRACE(c.help_there);
        DefinitionProgram p;
        if (c.help_there) {
            std::filesystem::create_directory(p.dir.file("HELP"));
            write_file(p.dir.file("HELP/index.htm"), "<html></html>\n");
        }
        if (!c.address.empty()) {
            std::string ini = read_file(p.dir.file("velmor.ini"));
            ini.replace(ini.find("[Define]\n"), 9, "[Define]\nWEB PAGE=" + c.address + "\n");
            write_file(p.dir.file("velmor.ini"), ini);
        }
        p.run_steps([&](App& a) {
            p.platform.spawned.clear();
            p.platform.boxes.clear();
            a.platform.send_command(801);
            a.platform.send_command(32821);
            ViewInput{p.platform}.key(vk::f1);
            EXPECT_EQ(a.settings.define.web_page, c.address);
            if (c.help_there) {
                ASSERT_EQ(p.platform.spawned.size(), 3u);
                EXPECT_EQ(p.platform.spawned[0].argv, (std::vector<std::string>{"xdg-open", p.dir.file("HELP/index.htm")}));
                EXPECT_EQ(p.platform.spawned[1].argv, (std::vector<std::string>{"xdg-open", c.address}));
                EXPECT_EQ(p.platform.spawned[2].argv, p.platform.spawned[0].argv) << "F1 opens what Help opens";
                EXPECT_TRUE(p.platform.boxes.empty());
            } else {
                EXPECT_TRUE(p.platform.spawned.empty());
                ASSERT_EQ(p.platform.boxes.size(), 3u);
                EXPECT_NE(p.platform.boxes[0].text.find("ヘルプ"), std::string::npos);
                EXPECT_NE(p.platform.boxes[1].text.find("WEB PAGE"), std::string::npos);
                EXPECT_EQ(p.platform.boxes[2].text, p.platform.boxes[0].text) << "F1 tells what Help tells";
            }
        });
    }
}
