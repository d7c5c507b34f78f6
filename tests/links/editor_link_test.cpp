// The external editor link: the argument lists of the option templates, the editor kinds by
// program name, the jump macro's command ids and file, a real editor started by argument list,
// and the precedence of an editor module's entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>

#include "links/editor_link.h"
#include "platform/process.h"
#include "tests/test_util.h"

namespace {

using Words = std::vector<std::string>;

// The wanted lists show that the template is cut into words before the path goes in, so a path
// stays one argument whatever blanks or quotes it holds.
TEST(EditorLink, OptionTemplatesGiveExactArgumentLists)
{
    // Holds a blank, a semicolon, a quote and $( ), which a shell would split or run; the wanted
    // lists carry it through unchanged.
    const std::string hostile = "/tmp/a b;$(id)\"x.nc";
    // The odd rows fix the edges: a bare % and the unknown %3 stay as typed, quotes group two
    // words and are dropped, runs of blanks add no empty argument, and a template without %1 does
    // not get the path appended.
    struct Case {
        const char* option;
        std::string path;
        // Numbers below 1 go out as 1, so 0 gives /j1 and -4 gives :1.
        int32_t line;
        Words want;
    } cases[] = {
        {"%1", hostile, 5, {"ed", hostile}},
        {"/j%2 %1", "/w/p.nc", 0, {"ed", "/j1", "/w/p.nc"}},
        {"+%2 %1", "/w/p.nc", 12, {"ed", "+12", "/w/p.nc"}},
        {"% %3 100%", "/w/p.nc", 3, {"ed", "%", "%3", "100%"}},
        {"  -a   \"two words\"  %1", "/w/p.nc", 3, {"ed", "-a", "two words", "/w/p.nc"}},
        {"--file=%1:%2", hostile, -4, {"ed", "--file=" + hostile + ":1"}},
        {"", "/w/p.nc", 3, {"ed"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ext_editor_argv("ed", c.option, c.path, c.line), c.want) << c.option;
}

// The name is compared without folder, letter case or .exe, so C:\x\HIDEMARU.EXE and hidemaru are
// the same editor. The match is on the whole name: hidemaru.exe.bak is not recognised.
TEST(EditorLink, ProgramNamesGiveTheEditorKindAndItsLineOption)
{
    struct Case {
        const char* program;
        const char* option;
        // Kind before the call. An unrecognised program keeps it, as gedit keeps 99, while notepad
        // turns 99 into kEditorPlain.
        int32_t kind;
        int32_t wantKind;
        const char* wantOption;
        // True for each recognised name, notepad included although its template stays %1.
        bool unload;
    } cases[] = {
        {"C:\\x\\HIDEMARU.EXE", "%1", 0, kEditorMacro, "/j%2 %1", true},
        {"maruo", "%1", 0, kEditorMacro, "/j%2 %1", true},
        {"TeraPad", "%1", 0, kEditorPrivateMsg, "/j=%2 %1", true},
        {"k2editor", "%1", 0, kEditorRegistered, "/j%2 %1", true},
        {"notepad", "%1", 99, kEditorPlain, "%1", true},
        {"/usr/bin/gedit", "+%2 %1", 99, 99, "+%2 %1", false},
        {"/usr/bin/gedit", "%1", 0, kEditorPlain, "%1", false},
        {"hidemaru", "-x %1", 0, kEditorMacro, "-x %1", true},  // only a two-character template is rewritten
        {"hidemaru.exe.bak", "%1", 0, 0, "%1", false},
    };
    for (const Case& c : cases) {
        const EditorChoice got = ext_classify_editor(c.program, c.option, c.kind);
        EXPECT_EQ(got.kind, c.wantKind) << c.program;
        EXPECT_EQ(got.option, c.wantOption) << c.program;
        EXPECT_EQ(got.unload_module, c.unload) << c.program;
    }
}

TEST(EditorLink, JumpMacroCommandIdsAndFile)
{
    // The pairs sit at the edges of the ranges: 0 and 15 fit 145 + n, 16 and 30 fit 189 + n, 31
    // and 80 fit 203 + n. -1 shares 283 with 80, and 81 falls past the end and returns the second
    // argument, 7.
    const std::pair<int32_t, int32_t> ids[] = {{-1, 283}, {0, 145}, {15, 160}, {16, 205}, {30, 219},
                                               {31, 234}, {80, 283}, {81, 7},   {-2, 143}};
    for (auto [n, id] : ids) EXPECT_EQ(ext_macro_command_id(n, 7), id) << n;

    TempDir dir;
    // A bare macro name is put in the editor's folder, a macro with its own folder is taken as it
    // stands, and a program given without a folder leaves an empty path, which
    // ext_write_jump_macro refuses below.
    EXPECT_EQ(ext_jump_macro_path(dir.dir() + "HIDEMARU.EXE", "JUMP.MAC"), dir.dir() + "JUMP.MAC");
    EXPECT_EQ(ext_jump_macro_path(dir.dir() + "maruo", "J.MAC"), dir.dir() + "J.MAC");
    EXPECT_EQ(ext_jump_macro_path("anything", dir.dir() + "own.mac"), dir.dir() + "own.mac");
    EXPECT_EQ(ext_jump_macro_path("gedit", "J.MAC"), "") << "no editor folder to put it in";

    const std::string mac = dir.file("JUMP.MAC");
    ASSERT_TRUE(ext_write_jump_macro(mac, 1));
    EXPECT_EQ(read_file(mac), "moveto 0,0;\n");
    ASSERT_TRUE(ext_write_jump_macro(mac, 0));
    EXPECT_EQ(read_file(mac), "moveto 0,0;\n") << "line 0 counts as 1";
    ASSERT_TRUE(ext_write_jump_macro(mac, 40));
    EXPECT_EQ(read_file(mac), "moveto 0,39;\n");
    EXPECT_FALSE(ext_write_jump_macro(dir.file("no-folder/JUMP.MAC"), 3));
    EXPECT_FALSE(ext_write_jump_macro("", 3));
}

// A small editor that writes its arguments, one per line, to a file beside it.
std::string argv_recorder(const TempDir& dir)
{
    const std::string script = dir.file("editor.sh");
    // "$@" in quotes keeps each argument whole, and dirname "$0" puts args.txt beside the script
    // whatever the current folder is.
    write_file(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n");
    ::chmod(script.c_str(), 0755);
    return script;
}

TEST(EditorLink, AnEditorIsStartedByArgumentListAndReaped)
{
    TempDir dir;
    const std::string editor = argv_recorder(dir);
    const std::string nc = dir.file("a b;$(id)\"x.nc");
    write_file(nc, "G00X0\n");
    std::vector<pid_t> started;
    std::vector<std::string> told;
    EditorLink link;
    link.spawn = [&](const Words& argv) {
        const pid_t pid = proc_spawn(argv);
        if (pid > 0) started.push_back(pid);
        return pid > 0;
    };
    link.cannot_start = [&](const std::string& name) { told.push_back(name); };

    std::string program = editor, option = "+%2 %1";
    int32_t kind = 0;
    ext_open_nc_in_editor(link, program, option, kind, -1, "VELMORJUMP.MAC", nc, 12);
    ASSERT_EQ(started.size(), 1u);
    // The wait has to come before the read, because args.txt is written by the child process.
    EXPECT_EQ(proc_wait(started[0]), 0);
    EXPECT_EQ(read_file(dir.file("args.txt")), "+12\n" + nc + "\n");
    EXPECT_EQ(proc_reap(started), 0) << "the waited editor is no zombie";
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(link.connected, 0) << "without an editor module nothing reports a connection";

    // A missing editor is told by its name; nothing else changes.
    program = dir.file("no-such-editor");
    ext_open_nc_in_editor(link, program, option, kind, -1, "VELMORJUMP.MAC", nc, 1);
    EXPECT_EQ(told, Words{program});
    EXPECT_EQ(option, "+%2 %1");
}

TEST(EditorLink, WithoutAProgramTheAssociatedProgramOpensTheFile)
{
    struct Case {
        const char* program;
        bool notepadExists;
        Words want;
    } cases[] = {
        {"", false, {"xdg-open", "/w/t.ttl"}},
        {"notepad", false, {"xdg-open", "/w/t.ttl"}},
        {"notepad", true, {"notepad", "/w/t.ttl"}},
        {"/opt/ed", false, {"/opt/ed", "/w/t.ttl"}},
    };
    for (const Case& c : cases) {
        std::vector<Words> spawned;
        std::vector<std::string> told;
        EditorLink link;
        // Records failed tries too: for a missing notepad the list holds notepad and then
        // xdg-open, so the check below takes the last entry.
        link.spawn = [&](const Words& argv) {
            spawned.push_back(argv);
            return argv[0] != "notepad" || c.notepadExists;
        };
        link.cannot_start = [&](const std::string& name) { told.push_back(name); };
        ext_shell_open(link, c.program, "/w/t.ttl");
        ASSERT_FALSE(spawned.empty()) << c.program;
        EXPECT_EQ(spawned.back(), c.want) << c.program;
        EXPECT_TRUE(told.empty()) << c.program;
    }
}

// A module of the test's: each entry records its call.
std::vector<std::string> g_calls;
// The entries are plain functions without state of their own, so they record into a global that
// the test clears between its parts.
void m_find(const char* path, int32_t* connected)
{
    g_calls.push_back(std::string("find ") + path);
    *connected = 1;
}
void m_top() { g_calls.push_back("top"); }
void m_down2(int32_t* p) { g_calls.push_back("down2 " + std::to_string(*p)); }
void m_down(int32_t* l) { g_calls.push_back("down " + std::to_string(*l)); }
void m_jump2(int32_t* p) { g_calls.push_back("jump2 " + std::to_string(*p)); }
void m_jump(int32_t* l) { g_calls.push_back("jump " + std::to_string(*l)); }
void m_exit(int32_t k) { g_calls.push_back("exit " + std::to_string(k)); }

TEST(EditorLink, AModulesEntriesTakePrecedenceInOrder)
{
    EditorLink link;
    link.spawn = [](const Words&) { return true; };
    link.module = {m_find, nullptr, nullptr, m_top, m_down2, m_down, m_jump2, m_jump, m_exit, true};
    EXPECT_EQ(ext_can_follow_lines(link, 99), 1);

    g_calls.clear();
    std::string program = "modeditor", option = "%1";
    int32_t kind = 99;
    ext_open_nc_in_editor(link, program, option, kind, -1, "M.MAC", "/w/p.nc", 1);
    EXPECT_EQ(link.connected, 1);
    EXPECT_EQ(link.shown_path, "/w/p.nc");
    ext_open_nc_in_editor(link, program, option, kind, -1, "M.MAC", "/w/p.nc", 1);
    EXPECT_EQ(g_calls, Words{"find /w/p.nc"}) << "the editor already shows the program";

    g_calls.clear();
    ext_jump_to_line(link, 99, 40, 7);
    ext_follow_line(link, 1, 8);
    ext_follow_line(link, 2, 9);
    link.module.jump2 = nullptr;
    link.module.down2 = nullptr;
    ext_jump_to_line(link, 99, 41, 7);
    ext_follow_line(link, 3, 9);
    link.module.top = nullptr;
    ext_follow_line(link, 1, 9);
    ext_close_editor(link, 99);
    EXPECT_EQ(g_calls, (Words{"jump2 7", "top", "down2 9", "jump 41", "down 3", "down 1", "exit 99"}));

    // An editor the link knows by name sends the module away and reads the template again.
    link.reread_option = [] { return std::string("%1"); };
    link.connected = 0;
    g_calls.clear();
    program = "/opt/TeraPad.exe";
    option = "module's own";
    kind = 99;
    // TeraPad is a recognised name, so the module is emptied without a call to its entries, the
    // stale option is replaced by the reread %1, and that bare template is then turned into /j=%2
    // %1.
    ext_open_nc_in_editor(link, program, option, kind, -1, "M.MAC", "/w/q.nc", 1);
    EXPECT_FALSE(link.module.loaded);
    EXPECT_EQ(link.module.jump, nullptr);
    EXPECT_EQ(kind, kEditorPrivateMsg);
    EXPECT_EQ(option, "/j=%2 %1") << "the template the settings file holds, with the editor's line option";
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(link.connected, 0);
}

}  // namespace
