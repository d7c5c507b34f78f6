// The shell's services through the program's own composition: the progress display of a run (the
// window outside batch mode, the title with PROGRESS NAME in batch), the key state that a drop
// and the palette ask for, the view angles of the settings, and the settings write-back at exit.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "tests/app/work_file_util.h"

namespace {

const char* const kIni =
    "[Table]\nTOOL_TABLE=atc.ttl\n"
    "[OUTPUTdata]\nTarget_LOGdir=$D/\n"
    "[Define]\nPITCH(WORK)=0.25\nPITCH(MOVE)=0.5\nNEW CONTROL POINTD=BOX-TOP\n$DEFINE"
    "[Save]\nDISPLAY=1\nX=10\nY=10\nWIDE=700\nHEIGHT=520\nSHOW=1\n";

// A pocket plunged at (5, 4) and drawn out to (8, 4), then a rapid away above the work.
const char* const kProgram = "T1 M06\nG00 X5. Y4. Z8.\nG01 Z3. F100.\nG01 X8.\nG00 Z8.\nG00 X2. Y2.\nM30\n";

struct Core : CoreSubsystems {
    std::function<void(App&)> after_steps;  // the user's part, once the start-up steps are done
    bool exit_after_steps = true;
    void cfg_run_command_line_steps(App& app) override
    {
        CoreSubsystems::cfg_run_command_line_steps(app);
        if (after_steps) after_steps(app);
        if (exit_after_steps) app_request_exit(app);
    }
};

// The program in a private folder with a work box and an NC program on its command line;
// `define` adds lines to [Define].
struct Program : ProgramFixture<Core> {
    explicit Program(const std::string& define = "", const std::vector<std::string>& extra = {}, int32_t force_batch = 0)
    {
        std::string ini = kIni;
        ini.replace(ini.find("$D/"), 3, dir.dir());
        ini.replace(ini.find("$DEFINE"), 7, define);
        write_file(dir.file("velmor.ini"), ini);
        write_file(dir.file("atc.ttl"), "MAGAZINE 1\nFLAT 2, 10 \"F2\"\nLENGTH 20\n");
        write_file(dir.file("job.nc"), kProgram);
        std::vector<std::string> args = {"-D(10,8,5,0,0,0)"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(dir.file("job.nc"));
        start(args, force_batch);
    }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The percentages as shown, in tenths: "  0.0%" is 0, "100.0%" 1000; -1 for another text.
int32_t tenths(const std::string& text)
{
    if (text.size() != 6 || text.back() != '%' || text[4] < '0' || text[4] > '9' || text[3] != '.') return -1;
    int32_t v = 0;
    for (size_t i = 0; i < 3; ++i) {
        if (text[i] == ' ') continue;
        if (text[i] < '0' || text[i] > '9') return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v * 10 + (text[4] - '0');
}

// The percentage of a batch title "caption:  42.0%", or -1 when the title is not one.
int32_t title_tenths(const std::string& title, const std::string& caption)
{
    if (title.size() != caption.size() + 7 || title.compare(0, caption.size() + 1, caption + ":") != 0) return -1;
    return tenths(title.substr(caption.size() + 1));
}

}  // namespace

// A run in the window opens the progress window at the top-left corner of the view, captioned
// for the run, shows where the run stands, then only growing percentages up to the end of the program,
// and is gone when the run has ended. PROGRESS BAR=NO shows none; PROGRESS NAME is for batch
// mode only.
TEST(CoreProgress, ARunInTheWindowShowsItsProgressWindow)
{
    struct Case {
        const char* name;
        const char* define;
        uint32_t command;
        const char* caption;  // null: no progress window
    };
    const Case cases[] = {
        {"cut and show the result", "", 32776, "加工中"},
        {"real cut", "", 32774, "加工中"},
        {"path display of the programmed points", "", 32777, "指令点パス表示"},
        {"the progress name is not the window's caption", "PROGRESS NAME=JOB 7\n", 32776, "加工中"},
        {"switched off", "PROGRESS BAR=NO\n", 32776, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p(c.define);
        Rect view;
        bool open_during_run = false;
        p.core.after_steps = [&](App& a) {
            view = a.state.view_rect;
            p.platform.progress.log.clear();
            a.platform.send_command(c.command);
            open_during_run = !p.platform.progress.log.empty();
            p.platform.run_until_idle();
        };
        EXPECT_EQ(p.run(), 0);
        const HeadlessProgressWindow& w = p.platform.progress;
        if (!c.caption) {
            EXPECT_TRUE(w.log.empty());
            continue;
        }
        ASSERT_TRUE(open_during_run);
        ASSERT_FALSE(w.log.empty());
        EXPECT_EQ(w.log.front(), "create " + std::to_string(view.left) + "," + std::to_string(view.top));
        EXPECT_TRUE(std::find(w.log.begin(), w.log.end(), std::string("caption ") + c.caption) != w.log.end());
        EXPECT_TRUE(std::find(w.log.begin(), w.log.end(), "show") != w.log.end());
        EXPECT_EQ(w.log.back(), "destroy");
        EXPECT_FALSE(w.exists());
        EXPECT_EQ(w.high, 1001);
        // The first update shows where the run stands after its first move (0.0 % only when
        // nothing was counted yet), every later one only a growth.
        ASSERT_GE(w.texts.size(), 2u);
        EXPECT_GE(tenths(w.texts.front()), 0) << w.texts.front();
        for (size_t i = 1; i < w.texts.size(); ++i)
            EXPECT_GT(tenths(w.texts[i]), tenths(w.texts[i - 1])) << "#" << i << " " << w.texts[i];
        // The last move is read before the last line (M30): it is the whole program but those bytes.
        const int32_t last = tenths(w.texts.back());
        EXPECT_GE(last, 950) << w.texts.back();
        EXPECT_LE(last, 1000);
    }
}

// In batch mode the progress goes into the title: the caption, or PROGRESS NAME when it is
// set, with the percentage; no progress window is made.
TEST(CoreProgress, ABatchRunShowsItsProgressInTheTitle)
{
    struct Case {
        const char* name;
        const char* define;
        const char* caption;
    };
    const Case cases[] = {
        {"the run's caption", "", "加工中"},
        {"the progress name", "PROGRESS NAME=JOB 7\n", "JOB 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p(c.define, {"-X6"});
        p.core.exit_after_steps = false;  // the batch ends itself
        p.run();
        EXPECT_TRUE(p.platform.progress.log.empty());
        const std::vector<std::string>& titles = p.platform.titles;
        const auto first = std::find(titles.begin(), titles.end(), std::string(c.caption));
        ASSERT_NE(first, titles.end()) << "the display opens with its caption alone";
        std::vector<int32_t> shown;
        for (auto t = first + 1; t != titles.end(); ++t)
            if (title_tenths(*t, c.caption) >= 0) shown.push_back(title_tenths(*t, c.caption));
        ASSERT_GE(shown.size(), 2u);
        EXPECT_GE(shown.back(), 950);
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    }
}

// Ctrl counts as it is now: a tap released before a drop or a palette command says nothing, a
// held Ctrl makes a dropped work file the basic model and keeps the trace points.
TEST(CoreKeys, CtrlIsAskedAsItIsNow)
{
    const std::string small = std::string(VELMOR_TEST_DATA) + "/work/small.dmf";
    WorkGrid file;
    ASSERT_TRUE(load_work_file(small, file));
    struct Case {
        const char* name;
        bool press, release;  // before the drop or the command
        bool basic_model;     // the drop is taken for the basic model
        int32_t trace_after;  // of 5 trace points
    };
    const Case cases[] = {
        {"Ctrl tapped a while ago", true, true, false, 0},
        {"Ctrl held", true, false, true, 5},
        {"Ctrl never pressed", false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p;
        int32_t nx_before = 0, nx_after = 0, trace_after = -1;
        size_t boxes_before = 0, boxes_after = 0;
        bool basic_held = false;
        p.core.after_steps = [&](App& a) {
            nx_before = a.work.nx;
            auto keys = [&] {
                if (c.press) p.platform.user_input(msg_key(MsgKind::KeyDown, vk::control));
                p.platform.advance(60000);
                if (c.release) p.platform.user_input(msg_key(MsgKind::KeyUp, vk::control));
            };
            a.state.trace_count = 5;
            keys();
            a.platform.send_command(250);
            trace_after = a.state.trace_count;
            if (c.press && !c.release) p.platform.user_input(msg_key(MsgKind::KeyUp, vk::control));
            keys();
            boxes_before = p.platform.boxes.size();
            p.platform.user_input(msg_drop({small}));
            p.platform.run_until_idle();
            boxes_after = p.platform.boxes.size();
            nx_after = a.work.nx;
            basic_held = !a.work.basic.empty();
        };
        EXPECT_EQ(p.run(), 0);
        EXPECT_EQ(trace_after, c.trace_after);
        ASSERT_NE(nx_before, file.nx) << "the defined work is not the file's";
        if (c.basic_model) {
            EXPECT_EQ(nx_after, nx_before) << "the held work stays";
            EXPECT_TRUE(basic_held) << "the file is the basic model, resampled onto the work";
        } else {
            EXPECT_EQ(nx_after, file.nx) << "the dropped file is the work";
            EXPECT_FALSE(basic_held);
        }
        EXPECT_EQ(boxes_after, boxes_before);
    }
}

// An azimuth outside 0..360 is the same view as its turn within it, and a tilt outside 0..90 is
// held at the nearer end: the window shows exactly what the angle in range shows.
TEST(CoreView, ViewAnglesOfTheSettingsAreBroughtIntoRange)
{
    auto picture = [](const std::string& angles, float& azimuth, float& tilt) {
        Program p(angles);
        RasterSurface window;
        p.core.after_steps = [&](App& a) {
            window = a.platform.window_raster();
            azimuth = a.view.azimuthSetting;
            tilt = a.view.tiltSetting;
        };
        EXPECT_EQ(p.run(), 0);
        return window;
    };
    auto differing = [](const RasterSurface& a, const RasterSurface& b) {
        if (a.width != b.width || a.height != b.height) return int64_t(-1);
        int64_t n = 0;
        for (int32_t y = 0; y < a.height; ++y)
            for (int32_t x = 0; x < a.width; ++x) n += a.row(y)[x] != b.row(y)[x];
        return n;
    };
    struct Case {
        const char* given;
        const char* same_as;
        float azimuth, tilt;
    };
    const Case cases[] = {
        {"ANGLE-A=-45\n", "ANGLE-A=315\n", 315, 45},
        {"ANGLE-A=675\n", "ANGLE-A=315\n", 315, 45},
        {"ANGLE-A=-100\nANGLE-B=30\n", "ANGLE-A=260\nANGLE-B=30\n", 260, 30},
        {"ANGLE-A=360\n", "ANGLE-A=0\n", 0, 45},
        {"ANGLE-B=-30\n", "ANGLE-B=0\n", 315, 0},
        {"ANGLE-B=135\n", "ANGLE-B=90\n", 315, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        float az = -1, tilt = -1, az_want = -1, tilt_want = -1;
        const RasterSurface given = picture(c.given, az, tilt);
        const RasterSurface want = picture(c.same_as, az_want, tilt_want);
        EXPECT_EQ(az, c.azimuth);
        EXPECT_EQ(tilt, c.tilt);
        EXPECT_EQ(differing(given, want), 0);
    }
    // The angles make a difference at all: the back view is not the front view.
    float az = 0, tilt = 0;
    EXPECT_GT(differing(picture("ANGLE-A=135\n", az, tilt), picture("ANGLE-A=315\n", az, tilt)), 1000);
}

// A settings file that cannot be written at exit is told: a box captioned with its path, and the
// old file stays whole.
TEST(CoreSettings, AFailedWriteBackAtExitIsTold)
{
    Program p;
    // A name so long that no temporary file can be made beside it (this holds for root too).
    const std::string long_name = std::string(247, 's') + ".ini";
    const std::string ini = read_file(p.dir.file("velmor.ini"));
    write_file(p.dir.file(long_name), ini);
    std::filesystem::remove(p.dir.file("velmor.ini"));
    std::filesystem::create_symlink(long_name, p.dir.file("velmor.ini"));
    EXPECT_EQ(p.run(), 0);
    ASSERT_FALSE(p.platform.boxes.empty());
    const HeadlessPlatform::Box& box = p.platform.boxes.back();
    EXPECT_EQ(box.text, "設定ファイルを書き込めませんでした。");
    EXPECT_TRUE(contains(box.caption, "velmor.ini")) << box.caption;
    EXPECT_EQ(read_file(p.dir.file(long_name)), ini);
    EXPECT_TRUE(std::filesystem::is_symlink(p.dir.file("velmor.ini")));
    // A write-back that succeeds says nothing.
    Program ok;
    EXPECT_EQ(ok.run(), 0);
    EXPECT_TRUE(ok.platform.boxes.empty());
    EXPECT_TRUE(contains(read_file(ok.dir.file("velmor.ini")), "INITIAL SIZE=(0,0,0,10,8,5)"));
}
