// The definition reload watch through the program on the headless platform: a tool table edited
// between two runs is read again at the next paint and the second run cuts with the new tool; the
// cases of what counts as a change, when the watch holds back and what it tells; and the editor
// link's command and SELECT OPEN.
#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <numbers>
#include <sys/stat.h>
#include <unistd.h>

#include "app/shell/app.h"
#include "core/command_ids.h"
#include "core/offsets.h"
#include "sim/run_state.h"
#include "tests/app/app_program.h"

namespace {

// The tests run the program on a temporary folder and act on its files from a hook that fires
// after the command line's steps. Reload writes the tool table, controller, machine and NC
// program; a test then changes a file, forces a paint, and reads the message boxes and the block's
// heights to see what was loaded again. Findings leave the hook in locals and are checked once
// run() has returned, which is why the hooks end by asking for the exit. The editor tests write
// the same files but look at the programs started and at the calls into an editor module.
const std::string kIni = "[Table]\nTOOL_TABLE=atc.ttl\nCONTROLLER_TABLE=run.ctl\nMACHINE_TABLE=run.mtl\n"
                         "[OUTPUTdata]\nTarget_LOGdir=$D/\n"
                         "[DMFdata]\nINITIAL SIZE=(0,0,0,60,20,10)\n"
                         "[Define]\nPITCH(WORK)=0.025\nPITCH(MOVE)=0.5\n";
const std::string kController = "UNIT=0.001\nDECIMAL POINT=NORMAL\nINITIAL PLANE=XY\nEOR=%\nSTOP OPTION=NONE\n";
const std::string kMachine = "NAME=test machine\n";

std::string flat(int diameter, const std::string& extra = "")
{
    // The diameter is written twice, so flat(6) is two bytes shorter than flat(10), the difference
    // rewrite_keeping_time depends on. `extra` is made of whole lines and goes ahead of the
    // magazine.
    return "I1\n" + extra + "MAGAZINE 1\nFLAT " + std::to_string(diameter) + ", 20 \"Flat D" + std::to_string(diameter) +
           "\"\nLENGTH 50\n";
}

// A slot 1 deep along X from 10 to 50 at `y`, entered and left straight down.
std::string slot(int y, const std::string& between = "")
{
    const std::string Y = std::to_string(y);
    // `between` is run with the tool down at Z9, so an M00 there stops the run inside the
    // material. It must end its own line, or it would join the X50. move.
    return "%\nG00Z12.\nX10.Y" + Y + ".\nG01Z9.F500\n" + between + "X50.\nG01Z12.\n%\n";
}

// The volume of that slot for a flat tool of diameter d.
double slot_volume(double d) { return 40.0 * d + std::numbers::pi * d * d / 4.0; }

// What the runs removed from the 10 high block, from its heights.
double removed(const App& a)
{
    double sum = 0;
    // A cell stands for a column of pitch by pitch, and an untouched one adds 0. The sum covers
    // every cut made in the block so far, so a later run's share needs the earlier result taken
    // off.
    for (uint32_t i = 0; i < a.work.cellCount; ++i) sum += 10.0 - double(a.work.heights[i]);
    return sum * a.work.pitch * a.work.pitch;
}

// The test's process works in the program's folder while the program runs, as the watch asks.
struct InFolder {
    // Initialised before the constructor's body changes the folder, so it holds the one to return
    // to.
    std::filesystem::path before = std::filesystem::current_path();
    explicit InFolder(const std::string& dir) { std::filesystem::current_path(dir); }
    ~InFolder() { std::filesystem::current_path(before); }
};

// Rewrites a file and gives it back its old last-write time: only its size may tell.
void rewrite_keeping_time(const std::string& path, const std::string& text)
{
    struct stat st {};
    // The times must be read before the write, which replaces them.
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    write_file(path, text);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Rewrites a file at the same size and moves its last-write time on.
void touch_same_size(const std::string& path)
{
    const std::string text = read_file(path);
    write_file(path, text);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    timespec times[2] = {st.st_atim, st.st_mtim};
    // Five seconds past the rewrite, because two writes close together can end up with the same
    // time on a coarse file clock.
    times[1].tv_sec += 5;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A paint of the whole window, as the toolkit asks for one.
void paint(App& a)
{
    // Invalidating only marks the window; the update makes the paint happen now, so the caller can
    // read the boxes on its next line.
    a.platform.window_invalidate();
    a.platform.window_update();
}

struct Reload : Program {
    explicit Reload(const std::string& tools = flat(10), const std::string& program = slot(14))
        : Program({"-D(60,20,10,0,0,0)", "-S(10,14,12)", "$D/job.nc"}, kIni)
    {
        // The files are written in the body because `dir` belongs to the base, which is complete
        // by then, and before run() needs them.
        write_file(dir.file("atc.ttl"), tools);
        write_file(dir.file("run.ctl"), kController);
        write_file(dir.file("run.mtl"), kMachine);
        write_file(dir.file("job.nc"), program);
    }
    std::vector<std::string> box_texts(size_t from = 0) const
    {
        std::vector<std::string> out;
        for (size_t i = from; i < platform.boxes.size(); ++i) out.push_back(platform.boxes[i].text);
        return out;
    }
};

using Texts = std::vector<std::string>;
const std::string kTtlChanged = "工具設定ファイルが更新されているので読み込みます。";
const std::string kCtlChanged = "コントローラー定義ファイルが更新されているので読み込みます。";

TEST(ReloadWatch, AToolTableEditedBetweenTwoRunsCutsTheSecondWithTheNewTool)
{
    Reload p;
    // Declared after `p`, so the process leaves the folder before `p` is destroyed.
    InFolder here(p.dir.dir());
    double first = 0, second = 0;
    Texts told;
    float diameter = 0;
    p.core.after_steps = [&](App& a) {
        a.platform.send_command(kCmdCutResult);
        first = removed(a);
        // The time stays the same and the size drops by two bytes, so the size alone must give the
        // change away.
        rewrite_keeping_time(p.dir.file("atc.ttl"), flat(6));
        const size_t before = p.platform.boxes.size();
        paint(a);
        paint(a);
        told = p.box_texts(before);
        // Read before the second run, which shows that the paint already brought in the new tool.
        diameter = a.current_tool.diameter;
        // At Y5 the 6 wide slot covers Y2 to Y8, clear of the first one at Y9 to Y19. If they
        // overlapped, the second run would remove less than slot_volume(6).
        write_file(p.dir.file("job.nc"), slot(5));
        a.platform.send_command(kCmdCutResult);
        second = removed(a) - first;
        app_request_exit(a);
    };
    EXPECT_EQ(p.run(), 0);
    EXPECT_EQ(told, Texts{kTtlChanged}) << "told once, though painted twice";
    EXPECT_FLOAT_EQ(diameter, 6.0f);
    // For 10 the formula gives 400 + 78.5 = 478.5, and for 6 it gives 240 + 28.3 = 268.3. The half
    // per cent leaves room for round edges on a square grid.
    EXPECT_NEAR(first, slot_volume(10), slot_volume(10) * 0.005);
    EXPECT_NEAR(second, slot_volume(6), slot_volume(6) * 0.005);
}

TEST(ReloadWatch, WhatCountsAsAChangeAndWhatIsTold)
{
    const std::string kHolder = "ARBOR 20, 30\n";
    struct Case {
        const char* name;
        // Runs inside the program, just before the two paints; `want` then lists the texts in
        // order, and an empty list means silence.
        std::function<void(Reload&, App&)> act;
        Texts want;
    } cases[] = {
        {"unchanged files are not read again", [](Reload&, App&) {}, {}},
        {"a new time at the same size", [](Reload& p, App&) { touch_same_size(p.dir.file("atc.ttl")); },
         {kTtlChanged}},
        {"the tool table and the controller, the tool table first",
         [](Reload& p, App&) {
             // Touched in the opposite order to the expected messages, so the order told does not
             // follow the order of the edits.
             touch_same_size(p.dir.file("run.ctl"));
             touch_same_size(p.dir.file("atc.ttl"));
         },
         {kTtlChanged, kCtlChanged}},
        {"the tool table and its holder file give one message",
         [&](Reload& p, App&) {
             // Two files change here, yet one message has to cover both.
             touch_same_size(p.dir.file("hold.atl"));
             touch_same_size(p.dir.file("atc.ttl"));
         },
         {kTtlChanged}},
        {"the holder file alone",
         [](Reload& p, App&) { touch_same_size(p.dir.file("hold.atl")); },
         {"アーバー定義ファイルが更新されているので読み込みます。"}},
        {"the machine", [](Reload& p, App&) { touch_same_size(p.dir.file("run.mtl")); },
         {"機械定義ファイルが更新されているので読み込みます。"}},
        {"a controller its reader did not find is told once",
         [](Reload& p, App& a) {
             // The reader is called by hand so that it meets the missing file; the paints
             // afterwards must not repeat the message.
             std::filesystem::remove(p.dir.file("run.ctl"));
             a.subsystems.ctl_read_controller_file(a);
         },
         {"コントローラー定義ファイルが見つかりません。"}},
        {"the program's own offset write-back",
         [](Reload& p, App& a) {
             // The controller file is written by the program itself, and the next paint must not
             // take that for an edit.
             ASSERT_EQ(ctl_save_tool_offsets(0, a.settings.table.controller_path, a.controller, a.offsets, a.def_files), 1);
             (void)p;
         },
         {}},
        {"another current folder holds the watch",
         [](Reload& p, App& a) {
             touch_same_size(p.dir.file("atc.ttl"));
             // Lasts until this function returns. The paints that follow are back in the program's
             // folder and tell the change that was held.
             InFolder elsewhere(p.dir.file("sub"));
             const size_t before = p.platform.boxes.size();
             paint(a);
             EXPECT_EQ(p.platform.boxes.size(), before) << "nothing while the folder is another";
         },
         {kTtlChanged}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The extra line makes the tool table name its holder file, which is how hold.atl comes
        // under the watch.
        Reload p(flat(10, "ATL hold.atl\n"));
        write_file(p.dir.file("hold.atl"), kHolder);
        std::filesystem::create_directory(p.dir.file("sub"));
        InFolder here(p.dir.dir());
        Texts told;
        p.core.after_steps = [&](App& a) {
            // Taken before the action, so that boxes raised by the action itself count too.
            const size_t before = p.platform.boxes.size();
            c.act(p, a);
            paint(a);
            // The second paint would bring a second message if the first had not settled the
            // change.
            paint(a);
            told = p.box_texts(before);
            app_request_exit(a);
        };
        EXPECT_EQ(p.run(), 0);
        EXPECT_EQ(told, c.want);
    }
}

TEST(ReloadWatch, APausedRunReloadsOnlyAfterItsEnd)
{
    Reload p(flat(10), slot(14, "M00\n"));
    InFolder here(p.dir.dir());
    Texts whilePaused, afterEnd;
    p.core.after_steps = [&](App& a) {
        // The mode has to be set before the cut, which is then expected to stop at the M00 in the
        // slot.
        a.platform.send_command(kCmdRunModeBase + uint32_t(kRunModeM00));
        a.platform.send_command(kCmdCutResult);
        ASSERT_EQ(a.state.gate.phase, RunPhase::Paused);
        touch_same_size(p.dir.file("atc.ttl"));
        size_t before = p.platform.boxes.size();
        paint(a);
        // Activating the window is tried as a second occasion, beside the paint, on which the
        // reload must hold back.
        Msg activate;
        activate.kind = MsgKind::Activate;
        activate.state = 1;
        a.platform.send(activate);
        whilePaused = p.box_texts(before);
        before = p.platform.boxes.size();
        // The same command takes the paused run on to its end.
        a.platform.send_command(kCmdCutResult);
        ASSERT_EQ(a.state.gate.phase, RunPhase::Idle);
        paint(a);
        // The edit made during the pause is not lost: it is told at the first paint after the run.
        afterEnd = p.box_texts(before);
        app_request_exit(a);
    };
    EXPECT_EQ(p.run(), 0);
    EXPECT_TRUE(whilePaused.empty());
    EXPECT_EQ(afterEnd, Texts{kTtlChanged});
}

TEST(ReloadWatch, WhileItsBoxIsUpWorkAndRunCommandsWait)
{
    Reload p;
    p.core.after_steps = [&](App& a) {
        // State 2 is set by hand in place of a real box, so the gate can be asked without anything
        // waiting for an answer.
        a.state.reload_watch_state = 2;
        EXPECT_FALSE(app_gate_allows(a, kCmdCutResult));
        EXPECT_FALSE(app_gate_allows(a, 32784)) << "loading a work";
        EXPECT_FALSE(app_gate_allows(a, 32771)) << "selecting a program";
        // Opening the editor neither cuts nor loads a work, and it stays allowed.
        EXPECT_TRUE(app_gate_allows(a, kCmdOpenInEditor));
        a.state.reload_watch_state = 1;
        EXPECT_TRUE(app_gate_allows(a, kCmdCutResult));
        app_request_exit(a);
    };
    EXPECT_EQ(p.run(), 0);
}

// An editor module of the test's that reports the editor found and records its closing.
std::vector<int32_t> g_exits;
// Ignores the name and reports a connection, so no real editor window is needed.
void found_editor(const char*, int32_t* connected) { *connected = 1; }
// A plain function has no object to write to, so the kinds go into the global list.
void editor_exit(int32_t kind) { g_exits.push_back(kind); }

TEST(EditorInWindow, TheCommandAndSelectOpenStartTheEditorAtTheProgram)
{
    struct Case {
        const char* name;
        std::string editor;  // the [ExecEditor] keys
        int32_t forceBatch;
        bool command;        // the test sends the command
        // 0 makes the start fail; the attempt is still recorded, so `want` has an entry for it.
        int spawnResult;
        // The option "+%2 %1" becomes two arguments, the line, here 1, after the plus sign, and
        // then the path. Without an option the path is the only argument.
        std::vector<std::vector<std::string>> want;  // "$NC" for the program's path
        size_t boxes;
    } cases[] = {
        {"the command", "EXEC_PROGRAM=/opt/ed\nEXEC_OPTION=+%2 %1\n", 0, true, 1, {{"/opt/ed", "+1", "$NC"}}, 0},
        {"SELECT OPEN at the selection", "EXEC_PROGRAM=/opt/ed\nSELECT OPEN=YES\n", 0, false, 1, {{"/opt/ed", "$NC"}}, 0},
        {"no SELECT OPEN in batch mode", "EXEC_PROGRAM=/opt/ed\nSELECT OPEN=YES\n", 1, false, 1, {}, 0},
        {"the settings' default program", "", 0, true, 1, {{"notepad", "$NC"}}, 0},
        {"a missing editor is told and nothing else changes", "EXEC_PROGRAM=/opt/none\n", 0, true, 0,
         {{"/opt/none", "$NC"}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p({"-D(60,20,10,0,0,0)", "$D/job.nc"}, kIni + "[ExecEditor]\n" + c.editor, c.forceBatch);
        write_file(p.dir.file("atc.ttl"), flat(10));
        write_file(p.dir.file("run.ctl"), kController);
        write_file(p.dir.file("run.mtl"), kMachine);
        write_file(p.dir.file("job.nc"), slot(5));
        p.platform.spawn_result = c.spawnResult;
        // Counted when the hook begins, so that boxes from the start-up are not put down to the
        // editor.
        size_t boxesBefore = 0;
        p.core.after_steps = [&](App& a) {
            boxesBefore = p.platform.boxes.size();
            // In the cases without the command, a start can only come from SELECT OPEN.
            if (c.command) a.platform.send_command(kCmdOpenInEditor);
            // A failed start must leave the window standing; batch mode is not asked to have one.
            EXPECT_TRUE(a.platform.window_exists() || c.forceBatch);
            app_request_exit(a);
        };
        p.run();
        std::vector<std::vector<std::string>> got;
        for (const auto& s : p.platform.spawned) got.push_back(s.argv);
        // A copy, because the table is const and the program's path differs with each case's
        // folder.
        auto want = c.want;
        for (auto& argv : want)
            for (std::string& w : argv)
                if (w == "$NC") w = p.dir.file("job.nc");
        EXPECT_EQ(got, want);
        if (c.boxes) {
            ASSERT_EQ(p.platform.boxes.size(), boxesBefore + 1);
            EXPECT_EQ(p.platform.boxes.back().text, "エディタープログラム「/opt/none」を起動できません。");
        }
    }
}

TEST(EditorInWindow, AConnectedModuleClosesTheFileAtTheEndWithCloseEnd)
{
    for (const bool closeEnd : {true, false}) {
        Program p({"-D(60,20,10,0,0,0)", "$D/job.nc"},
                  kIni + "[ExecEditor]\nEXEC_PROGRAM=/opt/ed\nCLOSE END=" + (closeEnd ? "YES" : "NO") + "\n");
        write_file(p.dir.file("atc.ttl"), flat(10));
        write_file(p.dir.file("run.ctl"), kController);
        write_file(p.dir.file("run.mtl"), kMachine);
        write_file(p.dir.file("job.nc"), slot(5));
        // The list outlives the loop's passes, so the first pass's entry has to be removed.
        g_exits.clear();
        bool connected = false;
        p.core.after_steps = [&](App& a) {
            EditorModule& m = a.core_links.editor.module;
            // The module is filled in by hand before the command is sent, which then finds the two
            // test functions in place.
            m.loaded = true;
            m.find_window = found_editor;
            m.exit = editor_exit;
            a.platform.send_command(kCmdOpenInEditor);
            // Asked before the exit is requested, while the connection is still up.
            connected = a.links->editor_connected();
            app_request_exit(a);
        };
        EXPECT_EQ(p.run(), 0);
        EXPECT_TRUE(connected);
        // CLOSE END=YES gives exactly one exit call, with kind 0; with NO the module is not called
        // at the end.
        EXPECT_EQ(g_exits, closeEnd ? std::vector<int32_t>{0} : std::vector<int32_t>{}) << closeEnd;
    }
}

}  // namespace
