// The keyboard of the program's window on the headless platform: the tilt and azimuth keys and
// when they redraw, the fitting, zooming and centring keys, the keys that post menu commands,
// the function keys, pictures of the view (Ctrl+P, Ctrl+C), backup and restore, another
// instance by X, and the keys of a paused run (G, the escape key, and the keys that must leave
// a paused run's tool, work and control point alone).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "app/input/app_keys.h"
#include "png_read.h"
#include "view_input.h"

namespace {

const std::vector<std::string> kBox = {"-D(100,80,30,0,0,0)", "-P(1,1)"};

std::vector<std::string> with(std::vector<std::string> a, std::vector<std::string> b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The other buffer pair of the work: the backup that B keeps and C restores.
std::vector<float> undo_of(const App& a)
{
    const WorkGrid& g = a.work;
    const float* other = g.heights == g.heightsA.data() ? g.heightsB.data() : g.heightsA.data();
    return other ? std::vector<float>(other, other + g.cellCount) : std::vector<float>{};
}

// Files opened in a configured program, as the editor link would be asked.
struct OpenLinks : CoreLinks {
    using CoreLinks::CoreLinks;
    bool ext_shell_open(const std::string& program, const std::string& path) override
    {
        opened.push_back(program + " " + path);
        return true;
    }
    std::vector<std::string> opened;
};

// The heights a real cut of `program` leaves without a pause.
std::vector<float> uninterrupted(const std::string& program)
{
    PanelProgram p(with(kBox, {"-X2", "$D/" + program}), true);
    std::vector<float> out;
    p.core.after_steps = [&](App& a) {
        EXPECT_EQ(a.state.gate.phase, RunPhase::Idle);
        out = heights_of(a);
    };
    p.run();
    return out;
}

}  // namespace

TEST(KeysInView, TiltSteps)
{
    PanelProgram p(kBox, true);
    p.core.after_steps = [&](App& a) {
        ViewInput in{p.platform};
        in.letter('0');
        ASSERT_EQ(a.view.tiltSetting, 0.0f);
        std::vector<float> down, up;
        for (int k = 0; k < 11; ++k) {
            in.letter('D');
            down.push_back(a.view.tiltSetting);
        }
        for (int k = 0; k < 11; ++k) {
            in.letter('U');
            up.push_back(a.view.tiltSetting);
        }
        EXPECT_EQ(down, (std::vector<float>{5, 15, 25, 35, 45, 55, 65, 75, 85, 90, 90}));
        EXPECT_EQ(up, (std::vector<float>{85, 75, 65, 55, 45, 35, 25, 15, 5, 0, 0}));
        EXPECT_EQ(a.view.tilt, 0.0) << "the rotation follows";
    };
    p.run();
}

// The azimuth keys, on the main row and the keypad; a key whose angles hold already redraws
// nothing unless Ctrl is held, and Ctrl re-fits the whole work.
TEST(KeysInView, AzimuthKeysAndWhenTheyRedraw)
{
    struct Case {
        float a0, b0;
        uint32_t code, ch;
        float a, b;
        bool redraws;
    };
    const Case cases[] = {
        {225, 45, '1', '1', 225, 45, false}, {315, 45, '1', '1', 225, 45, true}, {10, 45, '2', '2', 135, 45, true},
        {10, 45, '3', '3', 45, 45, true},    {10, 45, '4', '4', 315, 45, true},  {10, 45, '5', '5', 355, 45, true},
        {10, 45, vk::numpad0 + 5, 0, 355, 45, true}, {350, 45, '6', '6', 5, 45, true},
        {270, 45, '7', '7', 90, 45, true},   {90, 45, vk::numpad0 + 7, 0, 270, 45, true},
        {45, 45, '8', '8', 0, 90, true},     {0, 90, '8', '8', 0, 90, false},   {0, 0, '9', '9', 270, 90, true},
        {270, 90, '9', '9', 270, 90, false}, {0, 0, '0', '0', 0, 0, false},     {0, 45, '0', '0', 0, 0, true},
        {300, 60, 'R', 'R', 315, 45, true},
    };
    PanelProgram p(kBox, true);
    p.core.after_steps = [&](App& a) {
        ViewInput in{p.platform};
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "key " << c.code << " at " << c.a0 << "/" << c.b0);
            a.view.azimuthSetting = c.a0;
            a.view.tiltSetting = c.b0;
            app_view_update_rotation(a);
            const size_t shown = p.platform.shown.size();
            in.key(c.code, c.ch);
            EXPECT_EQ(a.view.azimuthSetting, c.a);
            EXPECT_EQ(a.view.tiltSetting, c.b);
            EXPECT_EQ(a.view.azimuth, double(c.a));
            EXPECT_EQ(p.platform.shown.size() > shown, c.redraws);
        }

        // Zoomed in and moved, then Ctrl+1 at 225: the work is fitted and centred again.
        a.view.azimuthSetting = 315;
        app_view_update_rotation(a);
        in.letter('F');
        const double fitted = a.view.scale;
        const std::array<double, 3> centre = a.view.centre;
        in.letter('1');
        in.wheel(360);
        a.view.centre[0] += 7;
        const size_t shown = p.platform.shown.size();
        in.key('1', '1');
        EXPECT_NE(a.view.scale, fitted) << "1 at 225 changes nothing";
        in.ctrl_key('1', '1');
        EXPECT_GT(p.platform.shown.size(), shown);
        EXPECT_NEAR(a.view.scale, fitted, 1e-9) << "225 and 315 frame the box alike";
        EXPECT_EQ(a.view.centre, centre);
    };
    p.run();
}

// F fits, W and S zoom by EXPAND RATE, @ switches the perspective, and the letters that post
// menu commands post them.
TEST(KeysInView, ViewAndCommandLetters)
{
    PanelProgram p(with(kBox, {"$D/pocket.nc"}), true);
    p.core.after_steps = [&](App& a) {
        ViewInput in{p.platform};
        const double fitted = a.view.scale;
        in.letter('W');
        EXPECT_NEAR(a.view.scale, fitted * 5, 1e-9) << "EXPAND RATE 5";
        in.letter('S');
        EXPECT_NEAR(a.view.scale, fitted, 1e-9);
        in.wheel(240);
        in.letter('F');
        EXPECT_NEAR(a.view.scale, fitted, 1e-9);
        const int32_t perspective = a.view.perspective;
        in.letter('@');
        EXPECT_NE(a.view.perspective, perspective);

        struct Case {
            char key;
            std::vector<uint32_t> posted;
        };
        const Case cases[] = {{'E', {32813}}, {'Y', {32844}}, {'N', {32879}}, {'H', {32872}}, {'Q', {}}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.key);
            const size_t before = p.platform.posted.size();
            in.letter(c.key);
            std::vector<uint32_t> posted;
            for (size_t k = before; k < p.platform.posted.size(); ++k) posted.push_back(p.platform.posted[k].id);
            EXPECT_EQ(posted, c.posted);
        }
    };
    p.run();
}

// F1 opens the help file with its associated program; Ctrl+F1 warns, then opens the settings
// file, and F2 to F4 open the definition files, each in its EXEC_..._EDITOR. F5 and F6 post
// their runs once however long they are held, and only with an NC program; F8 without a
// simulation module does nothing.
TEST(KeysInView, FunctionKeys)
{
    PanelProgram p(with(kBox, {"$D/pocket.nc"}), true);
    ini_line(p.dir, "[ExecEditor]", "[ExecEditor]\nEXEC_TTL_EDITOR=ttl-ed\nEXEC_CTL_EDITOR=ctl-ed\nEXEC_MTL_EDITOR=mtl-ed\n"
                                   "EXEC_INI_EDITOR=ini-ed");
    OpenLinks links(*p.app);
    p.app->links = &links;
    p.core.after_steps = [&](App& a) {
        ViewInput in{p.platform};
        // F1 opens a help file that is there (one that is not is told, as Help in the menu).
        std::filesystem::create_directory(p.dir.file("HELP"));
        a.settings.paths.helpPath = p.dir.file("HELP/index.htm");
        write_file(a.settings.paths.helpPath, "<html></html>\n");
        in.key(vk::f1);
        ASSERT_EQ(p.platform.spawned.size(), 1u);
        EXPECT_EQ(p.platform.spawned[0].argv, (std::vector<std::string>{"xdg-open", a.settings.paths.helpPath}));
        const size_t boxes = p.platform.boxes.size();
        in.ctrl_key(vk::f1);
        ASSERT_EQ(p.platform.boxes.size(), boxes + 1);
        EXPECT_EQ(p.platform.boxes.back().text, "Please reboot VELMOR for reflection of setting after edit");
        EXPECT_EQ(p.platform.boxes.back().caption, "Editing INI-FILE");
        in.key(vk::f1 + 1);
        in.key(vk::f1 + 2);
        in.key(vk::f1 + 3);
        const Settings& s = a.settings;
        EXPECT_EQ(links.opened, (std::vector<std::string>{"ini-ed " + s.paths.settingsPath,
                                                          "ttl-ed " + a.tool_table.table_arbor_path,
                                                          "ttl-ed " + s.table.tool_table_path,
                                                          "ctl-ed " + s.table.controller_path,
                                                          "mtl-ed " + s.table.machine_path}));

        // The runs, held for a while: each posts its command once.
        p.platform.posted.clear();
        in.key(vk::f1 + 4, 0, 5);
        in.key(vk::f1 + 5, 0, 2);
        std::vector<uint32_t> runs;
        for (const Msg& m : p.platform.posted)
            if (m.kind == MsgKind::Command) runs.push_back(m.id);
        ASSERT_GE(runs.size(), 2u);
        EXPECT_EQ(runs[0], 32776u);
        EXPECT_EQ(std::count(runs.begin(), runs.end(), 32776u), 1);
        EXPECT_EQ(std::count(runs.begin(), runs.end(), 32777u), 1);
        // Without a simulation module F8 does nothing: no run, no box.
        const size_t before = p.platform.boxes.size();
        p.platform.posted.clear();
        in.key(vk::f1 + 7);
        EXPECT_EQ(p.platform.boxes.size(), before);
        EXPECT_TRUE(p.platform.posted.empty());
    };
    p.run();
}

// Through the program's own editor link F3 and F4 start their editors (each one program, blanks
// and all) with the definition file as one argument.
TEST(KeysInView, EditorKeysStartTheirEditors)
{
    PanelProgram p(kBox, true);
    ini_line(p.dir, "EXEC_CTL_EDITOR=gedit", "EXEC_CTL_EDITOR=/opt/my editor/ctl-ed");
    ini_line(p.dir, "EXEC_MTL_EDITOR=gedit", "EXEC_MTL_EDITOR=mtl-ed -x");
    p.core.after_steps = [&](App& a) {
        ViewInput in{p.platform};
        const size_t boxes = p.platform.boxes.size();
        p.platform.spawned.clear();
        in.key(vk::f1 + 2);
        in.key(vk::f1 + 3);
        const std::string controller = std::filesystem::absolute(a.settings.table.controller_path).string();
        const std::string machine = std::filesystem::absolute(a.settings.table.machine_path).string();
        ASSERT_EQ(p.platform.spawned.size(), 2u);
        EXPECT_EQ(p.platform.spawned[0].argv, (std::vector<std::string>{"/opt/my editor/ctl-ed", controller}));
        EXPECT_EQ(p.platform.spawned[1].argv, (std::vector<std::string>{"mtl-ed -x", machine}));
        EXPECT_EQ(p.platform.boxes.size(), boxes) << "nothing to tell";
    };
    p.run();
}

// Ctrl+P saves the view as "tmp.png" in the start folder, or as the first of "tmp1.png" to
// "tmp9.png" that can be written, and opens it; Ctrl+C puts the view on the clipboard.
TEST(KeysInView, PictureAndClipboard)
{
    struct Case {
        const char* name;
        int folders;        // tmp.png, tmp1.png, ... made folders first
        bool read_only;     // then the next name a read-only picture
        const char* want;
    };
    const Case cases[] = {{"nothing in the way", 0, false, "tmp.png"},
                          {"a read-only tmp.png", 0, true, "tmp1.png"},
                          {"folders in the way", 3, false, "tmp3.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelProgram p(kBox, true);
        const auto name = [](int k) { return k == 0 ? std::string("tmp.png") : "tmp" + std::to_string(k) + ".png"; };
        for (int k = 0; k < c.folders; ++k) std::filesystem::create_directory(p.dir.file(name(k)));
        if (c.read_only) {
            const std::string path = p.dir.file(name(c.folders));
            write_file(path, "old picture");
            chmod(path.c_str(), 0444);
            // A superuser writes read-only files: a picture that is a link into /proc stands in.
            if (::access(path.c_str(), W_OK) == 0) {
                std::filesystem::remove(path);
                std::filesystem::create_symlink("/proc/version", path);
            }
        }
        p.core.after_steps = [&](App& a) {
            ViewInput in{p.platform};
            in.ctrl_key('P', 'P');
            ASSERT_EQ(p.platform.spawned.size(), 1u);
            EXPECT_EQ(p.platform.spawned[0].argv, (std::vector<std::string>{"xdg-open", p.dir.file(c.want)}));
            PngPicture png;
            ASSERT_TRUE(read_png(p.dir.file(c.want), png));
            EXPECT_EQ(png.width, a.state.view_rect.width());
            EXPECT_EQ(png.height, a.state.view_rect.height());

            const std::vector<float> heights = heights_of(a);
            in.ctrl_key('C', 'C');
            ASSERT_EQ(p.platform.clipboard.size(), 1u);
            const MemorySurface& pic = p.platform.clipboard[0];
            const Rect& v = a.state.view_rect;
            EXPECT_EQ(pic.width, v.width());
            EXPECT_EQ(pic.height, v.height());
            EXPECT_EQ(pic.pixels[0], raster_get_pixel(a.draw.back_buffer_bitmap, v.left, v.top));
            const int32_t mx = v.width() / 2, my = v.height() / 2;
            EXPECT_EQ(pic.pixels[size_t(my) * size_t(pic.width) + size_t(mx)],
                      raster_get_pixel(a.draw.back_buffer_bitmap, v.left + mx, v.top + my));
            EXPECT_EQ(heights_of(a), heights) << "C with Ctrl restores no backup";
        };
        p.run();
        if (c.read_only) {
            EXPECT_NE(read_file(p.dir.file(name(c.folders))), "") << "the blocked picture stays";
        }
    }
}

// Held X starts one instance: the program itself with the words of EXEC_OPTION, in the start
// folder, never through a shell.
TEST(KeysInView, HeldXStartsOneInstance)
{
    struct Case {
        const char* option;
        std::vector<std::string> words;
    };
    const Case cases[] = {{"-X2 sample.nc", {"-X2", "sample.nc"}},
                          {"-X2  \"my job.nc\" ; rm -rf x", {"-X2", "my job.nc", ";", "rm", "-rf", "x"}},
                          {"", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        EXPECT_EQ(app_split_words(c.option), c.words);
    }
    PanelProgram p(kBox, true);
    ini_line(p.dir, "EXEC_OPTION=-X2 sample.nc", "EXEC_OPTION=-X2 \"my job.nc\" -I(a b)");
    p.core.after_steps = [&](App& a) {
        ViewInput in{p.platform};
        in.letter('X', 4);
        ASSERT_EQ(p.platform.spawned.size(), 1u) << "auto-repeat starts nothing";
        const std::vector<std::string>& argv = p.platform.spawned[0].argv;
        ASSERT_EQ(argv.size(), 5u);
        EXPECT_EQ(argv[0], std::filesystem::read_symlink("/proc/self/exe").string());
        EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end()),
                  (std::vector<std::string>{"-X2", "my job.nc", "-I(a", "b)"}));
        EXPECT_EQ(p.platform.spawned[0].dir, a.settings.paths.currentDir);
    };
    p.run();
}

// B keeps the work as the backup, C exchanges the work with it (and back).
TEST(KeysInView, BackupAndRestore)
{
    PanelProgram p(with(kBox, {"-X2", "$D/pocket.nc"}), true);
    p.core.after_steps = [&](App& a) {
        ViewInput in{p.platform};
        ASSERT_EQ(a.state.gate.phase, RunPhase::Idle);
        const std::vector<float> cut = heights_of(a), block = undo_of(a);
        ASSERT_NE(cut, block) << "the run kept the uncut block as the backup";
        in.letter('C');
        EXPECT_EQ(heights_of(a), block);
        EXPECT_EQ(undo_of(a), cut);
        in.letter('C');
        EXPECT_EQ(heights_of(a), cut);
        in.letter('B');
        EXPECT_EQ(undo_of(a), cut);
        in.letter('C');
        EXPECT_EQ(heights_of(a), cut);
    };
    p.run();
}

// While a run is paused, T, B, C and I leave its tool, its work, its backup and its control
// point alone, and the run resumed by G cuts as a run without the pause.
TEST(KeysInView, PausedRunKeepsItsToolWorkAndControlPoint)
{
    TempDir samples;
    copy_samples(samples);
    insert_line(samples, "pocket.nc", 25, "M00", "pocket_m00.nc");
    const std::string m00 = read_file(samples.file("pocket_m00.nc"));
    const std::vector<float> reference = uninterrupted("pocket.nc");
    ASSERT_FALSE(reference.empty());
    struct Case {
        const char* keys;
    };
    for (const Case c : {Case{"TT"}, Case{"B"}, Case{"C"}, Case{"I"}, Case{"TBCI"}}) {
        SCOPED_TRACE(c.keys);
        PanelProgram p(with(kBox, {"-X2", "$D/pocket_m00.nc"}), true);
        write_file(p.dir.file("pocket_m00.nc"), m00);
        std::vector<float> after;
        p.core.after_steps = [&](App& a) {
            ViewInput in{p.platform};
            ASSERT_EQ(a.state.gate.phase, RunPhase::Paused);
            const CurrentTool& tool = a.current_tool;
            const int32_t kind = tool.kind;
            const float diameter = tool.diameter;
            const std::vector<float> heights = heights_of(a), undo = undo_of(a);
            const NcVec point = a.nc.state.toolPosition;
            for (const char* k = c.keys; *k; ++k) in.letter(*k);
            EXPECT_EQ(tool.kind, kind);
            EXPECT_EQ(tool.diameter, diameter);
            EXPECT_EQ(heights_of(a), heights);
            EXPECT_EQ(undo_of(a), undo);
            EXPECT_EQ(a.nc.state.toolPosition, point);
            const auto turns = std::count(c.keys, c.keys + std::strlen(c.keys), 'T');
            EXPECT_EQ(a.settings.define.tool_display, turns % 2 == 0 ? 1 : 0) << "T switches the picture";
            const MenuItem* mark = a.platform.menu().find(32883);
            ASSERT_NE(mark, nullptr);
            EXPECT_EQ(mark->checked, turns % 2 == 0) << "and the menu's mark follows";
            in.letter('G');
            EXPECT_EQ(a.state.gate.phase, RunPhase::Idle);
            after = heights_of(a);
        };
        p.run();
        EXPECT_TRUE(after == reference) << "the resumed run cut as one without the pause";
    }
}

// G and the escape key leave a run that waits for its wait file alone; it resumes once the file
// is deleted. With ESCAPE KEY=PAUSE the Pause key ends a paused run and Esc does nothing.
TEST(KeysInView, KeysOfAPausedRun)
{
    {
        SCOPED_TRACE("a wait M code");
        PanelProgram p(with(kBox, {"-X2", "$D/pocket_wait.nc"}), true);
        insert_line(p.dir, "pocket.nc", 25, "M100", "pocket_wait.nc");
        std::string ctl = read_file(p.dir.file("velmor.ctl"));
        write_file(p.dir.file("velmor.ctl"), ctl + "WAIT M-CODE=100, WAITA\n");
        p.core.after_steps = [&](App& a) {
            ViewInput in{p.platform};
            ASSERT_EQ(a.state.gate.phase, RunPhase::Paused);
            ASSERT_EQ(a.run.pause.waiting, 1);
            ASSERT_TRUE(std::filesystem::exists(p.dir.file("WAITA")));
            in.letter('G');
            EXPECT_EQ(a.state.gate.phase, RunPhase::Paused) << "G waits with the wait file";
            in.key(vk::escape);
            EXPECT_EQ(a.state.gate.phase, RunPhase::Paused) << "and so does the escape key";
            std::filesystem::remove(p.dir.file("WAITA"));
            p.platform.advance(150);
            EXPECT_EQ(a.state.gate.phase, RunPhase::Idle) << "the run went on to its end";
        };
        p.run();
    }
    {
        SCOPED_TRACE("ESCAPE KEY=PAUSE");
        PanelProgram p(with(kBox, {"-X2", "$D/ball_m00.nc"}), true);
        ini_line(p.dir, "ESCAPE KEY=ESC", "ESCAPE KEY=PAUSE");
        p.core.after_steps = [&](App& a) {
            ViewInput in{p.platform};
            ASSERT_EQ(a.state.gate.phase, RunPhase::Paused);
            in.key(vk::escape);
            EXPECT_EQ(a.state.gate.phase, RunPhase::Paused) << "Esc is not the escape key now";
            in.key(vk::pause);
            EXPECT_EQ(a.state.gate.phase, RunPhase::Idle);
            EXPECT_EQ(a.run.last_interrupted, 1);
        };
        p.run();
    }
}

// Without a basic model the difference keys are ignored: no box, no overlay, no redraw. (With
// one, the tests of the difference display drive the same keys through the window.)
TEST(KeysInView, DifferenceKeysWithoutABasicModel)
{
    PanelProgram p(kBox, true);
    p.core.after_steps = [&](App& a) {
        ViewInput in{p.platform};
        ASSERT_TRUE(a.settings.dmf.basic_model_path.empty());
        const size_t boxes = p.platform.boxes.size(), shown = p.platform.shown.size();
        in.letter('L');
        in.key(vk::add, '+');
        in.key(vk::oem_minus, '-');
        EXPECT_EQ(p.platform.boxes.size(), boxes);
        EXPECT_EQ(p.platform.shown.size(), shown);
        EXPECT_EQ(a.state.difference_display, 0);
    };
    p.run();
}

// A close asked for while a run holds the window waits for the run's end: meanwhile the title
// says that the window closes when the work in progress ends; then the window closes.
TEST(KeysInView, ACloseDuringARunIsShownInTheTitle)
{
    struct Case {
        const char* name;
        bool english;
        const char* prefix;
    };
    const Case cases[] = {
        {"English", true, "Closing when the work in progress ends - "},
        {"Japanese", false, "終了待ち: 処理が終わると閉じます - "},
    };
    for (const Case& c : cases) {
        PanelProgram p(with(kBox, {"$D/pocket.nc"}), true);
        std::vector<std::string> before, during;
        bool ran = false;
        p.core.after_steps = [&](App& a) {
            ui_set_english(c.english);
            a.state.pump_during_work = 1;
            p.platform.pump_step_ms = 4000;
            before = p.platform.titles;
            p.platform.titles.clear();
            p.platform.close_at_pump(p.platform.pump_calls() + 2);
            a.platform.send_command(32774);  // the run
            ran = a.run.sim.run.interrupted == 0;
            during = p.platform.titles;
        };
        p.run();
        ui_set_english(false);
        for (const std::string& t : before) EXPECT_EQ(t.find(c.prefix), std::string::npos) << c.name << ": " << t;
        ASSERT_FALSE(during.empty()) << c.name;
        const auto closing = std::find_if(during.begin(), during.end(),
                                          [&](const std::string& t) { return t.rfind(c.prefix, 0) == 0; });
        EXPECT_NE(closing, during.end()) << c.name << ": " << during.back();
        EXPECT_TRUE(ran) << c.name << ": the run went to its end";
        EXPECT_FALSE(p.platform.window_exists()) << c.name << ": the window closed after the run";
    }
}

// An NC fault of a run in the window is a box under the system's text that names the program and
// the line it was found on.
TEST(KeysInView, AnNcFaultBoxNamesTheProgramAndItsLine)
{
    struct Case {
        const char* name;
        const char* file;
        const char* text;
        const char* caption;
        const char* line;  // "(n)" after the program's name
    };
    const std::string long_number =
        "%\nT2 M06\nG00 X50. Y40.\nG43 Z40. H02\nG01 Z" + std::string(400, '2') + ". F100.\nM30\n%\n";
    const Case cases[] = {
        {"a zero feed", "bad.nc", "%\nT2 M06\nG00 X50. Y40.\nG43 Z40. H02\nG01 Z28. F100.\nG01 X60. F0\nM30\n%\n",
         "Zero Feedrate!", "(6)"},
        {"a tool the table does not hold", "t99.nc",
         "%\nT99 M06\nG00 X50. Y40.\nG43 Z40. H02\nG01 Z28. F100.\nG01 X60.\nM30\n%\n", "Tool not in the tool table!(T99)",
         "(2)"},
        {"a number longer than the interpreter reads", "long.nc", long_number.c_str(), "NC number too long!", "(5)"},
    };
    for (const Case& c : cases) {
        PanelProgram p(with(kBox, {std::string("$D/") + c.file}), true);
        write_file(p.dir.file(c.file), c.text);
        std::vector<HeadlessPlatform::Box> boxes;
        p.core.after_steps = [&](App& a) {
            const size_t before = p.platform.boxes.size();
            a.platform.send_command(32774);  // the run
            boxes.assign(p.platform.boxes.begin() + long(before), p.platform.boxes.end());
            app_request_exit(a);
        };
        p.run();
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].caption, c.caption) << c.name;
        EXPECT_EQ(boxes[0].text, p.dir.file(c.file) + c.line) << c.name;
    }
}
