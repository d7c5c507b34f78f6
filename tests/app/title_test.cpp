// Window title in every state and both languages, the frame corrections, the pump of long work,
// the end of a view animation, the panel hit test and the path helpers.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/base/title.h"
#include "core/lang.h"
#include "platform/textcode.h"
#include "tests/platform/window_test_util.h"

namespace {

// Sets the language, which is shared by the whole program, for one scope. The destructor puts
// Japanese back even when an ASSERT leaves the scope early, so a failure does not change the
// language of later tests. It does not restore an earlier choice.
struct Language {
    explicit Language(bool english) { ui_set_english(english); }
    ~Language() { ui_set_english(false); }
};

// The common starting point of the cases. The paths mix both kinds of slash and one has no folder,
// and the check modes 1 and 3 give the letters YY in front of NN. No work exists yet; with_work
// adds it.
TitleInputs loaded()
{
    TitleInputs in;
    in.machine_name = "MC-1";
    in.nc_selected = 1;
    in.nc_path = "/home/u/nc/PART1.NC";
    in.work_path = "C:\\works\\block.dmf";
    in.tool_table_path = "/t/atc.ttl";
    in.controller_path = "defs\\velmor.ctl";
    in.machine_path = "velmor.mtl";
    in.check_interference = 1;
    in.check_holder = 3;
    return in;
}

// The inputs are taken and returned by value, so the helpers can be nested and a case does not
// alter another one's inputs.
TitleInputs with_work(TitleInputs in)
{
    in.work_exists = 1;
    return in;
}

TitleInputs paused(TitleInputs in, int blink)
{
    in.paused = 1;
    // The blink phase decides whether the stop message is shown: 1 shows it and 0 hides it, while
    // the run stays paused in both.
    in.go_esc_blink = blink;
    return in;
}

}  // namespace

TEST(WindowTitle, EveryStateInBothLanguages)
{
    TitleInputs nothing;
    nothing.machine_name = "MC-1";

    TitleInputs skip = with_work(loaded());
    // The title shows one less than the step: a step of 3 appears as Skip:2.
    skip.mesh_step = 3;
    TitleInputs by_direction = with_work(loaded());
    by_direction.colour_by_direction = 1;
    TitleInputs unselected = loaded();
    unselected.nc_selected = 0;
    unselected.work_path.clear();
    TitleInputs alarm = paused(with_work(loaded()), 1);
    alarm.offset_alarm = 1;
    // Both conditions are set at once to show their order: the offset alarm wins and the
    // interference is not mentioned.
    alarm.interference_pending = 1;
    TitleInputs interference = paused(with_work(loaded()), 1);
    interference.interference_pending = 1;
    TitleInputs waiting = paused(with_work(loaded()), 1);
    waiting.waiting_for_file = 1;
    waiting.wait_m_code = 12;
    // In the dark phase the M code vanishes and the title shrinks to the machine name and the
    // check letters.
    TitleInputs waiting_dark = waiting;
    waiting_dark.go_esc_blink = 0;

    struct Case {
        const char* name;
        TitleInputs in;
        const char* en;
        const char* ja;
    };
    // The brackets hold the tool table, controller and machine names without folder or extension.
    // Colour, skip and stop message need an existing work, which is why "paused without a work"
    // shows none of them. The English text joins Check without a blank, the Japanese one puts a
    // blank before it.
    const Case cases[] = {
        {"nothing loaded", nothing, "MC-1 - Not Selected(,,)Check-NNNN", "MC-1 - NCデータ未選択(,,) 干渉チェック-NNNN"},
        {"files", loaded(), "MC-1 - PART1.NC/block.dmf(atc,velmor,velmor)Check-YYNN",
         "MC-1 - PART1.NC/block.dmf(atc,velmor,velmor) 干渉チェック-YYNN"},
        {"no program selected", unselected, "MC-1 - Not Selected(atc,velmor,velmor)Check-YYNN",
         "MC-1 - NCデータ未選択(atc,velmor,velmor) 干渉チェック-YYNN"},
        {"work by pens", with_work(loaded()), "MC-1 - PART1.NC/block.dmf(atc,velmor,velmor) Pen ColorCheck-YYNN",
         "MC-1 - PART1.NC/block.dmf(atc,velmor,velmor) ペン色 干渉チェック-YYNN"},
        {"work by direction", by_direction, "MC-1 - PART1.NC/block.dmf(atc,velmor,velmor) Cut ColorCheck-YYNN",
         "MC-1 - PART1.NC/block.dmf(atc,velmor,velmor) 方向色 干渉チェック-YYNN"},
        {"decimated", skip, "MC-1 - PART1.NC/block.dmf(atc,velmor,velmor) Pen Color/Skip:2Check-YYNN",
         "MC-1 - PART1.NC/block.dmf(atc,velmor,velmor) ペン色/粗さ:2 干渉チェック-YYNN"},
        {"paused, blink on", paused(with_work(loaded()), 1),
         "MC-1 - PART1.NC/block.dmf(atc,velmor,velmor) Pen Color --- STOP! (G or ESC)Check-YYNN",
         "MC-1 - PART1.NC/block.dmf(atc,velmor,velmor) ペン色 --- 停止中! (G or ESC) 干渉チェック-YYNN"},
        {"paused, blink off", paused(with_work(loaded()), 0),
         "MC-1 - PART1.NC/block.dmf(atc,velmor,velmor) Pen ColorCheck-YYNN",
         "MC-1 - PART1.NC/block.dmf(atc,velmor,velmor) ペン色 干渉チェック-YYNN"},
        {"paused without a work", paused(loaded(), 1), "MC-1 - PART1.NC/block.dmf(atc,velmor,velmor)Check-YYNN",
         "MC-1 - PART1.NC/block.dmf(atc,velmor,velmor) 干渉チェック-YYNN"},
        {"offset alarm before interference", alarm,
         "MC-1 - PART1.NC/block.dmf(atc,velmor,velmor) Pen Color --- OFFSET ALARM! (G or ESC)Check-YYNN",
         "MC-1 - PART1.NC/block.dmf(atc,velmor,velmor) ペン色 --- OFFSET ALARM! (G or ESC) 干渉チェック-YYNN"},
        {"interference", interference,
         "MC-1 - PART1.NC/block.dmf(atc,velmor,velmor) Pen Color --- INTERFERENCE! (G or ESC)Check-YYNN",
         "MC-1 - PART1.NC/block.dmf(atc,velmor,velmor) ペン色 --- 干渉! (G or ESC) 干渉チェック-YYNN"},
        {"waiting for a file, blink on", waiting, "MC-1 - M12Check-YYNN", "MC-1 - M12 干渉チェック-YYNN"},
        {"waiting for a file, blink off", waiting_dark, "MC-1Check-YYNN", "MC-1 干渉チェック-YYNN"},
    };
    for (const Case& c : cases) {
        for (bool english : {true, false}) {
            Language lang(english);
            const std::optional<std::string> got = app_title_text(c.in);
            // The result may be empty, so this has to hold before it is dereferenced.
            ASSERT_TRUE(got.has_value()) << c.name;
            EXPECT_EQ(*got, english ? c.en : c.ja) << c.name;
        }
    }
}

TEST(WindowTitle, OneLetterPerCheckMode)
{
    struct Case {
        int32_t interference, holder, flute, chip;
        const char* letters;
    };
    // The letters stand in the order interference, holder, flute length, chip width, and the same
    // number can mean different letters. Mode 3 is Y for the holder but S for the flute and the
    // chip, and 2 gives S, C, Y, Y. Numbers outside a check's range, such as 5 or -1, give a
    // question mark.
    const Case cases[] = {
        {0, 0, 0, 0, "NNNN"}, {1, 1, 1, 1, "YOOO"}, {2, 2, 2, 2, "SCYY"},
        {0, 3, 3, 3, "NYSS"}, {0, 4, 0, 0, "NSNN"}, {3, 5, 4, -1, "????"},
    };
    Language lang(true);
    for (const Case& c : cases) {
        TitleInputs in;
        in.check_interference = c.interference;
        in.check_holder = c.holder;
        in.check_flute_length = c.flute;
        in.check_chip_width = c.chip;
        EXPECT_EQ(*app_title_text(in), std::string(" - Not Selected(,,)Check-") + c.letters) << c.letters;
    }
}

TEST(WindowTitle, NamesWrittenInCp932AreShownDecoded)
{
    Language lang(true);
    TitleInputs in;
    // The inputs carry CP932 bytes, while the wanted title is UTF-8, so both the machine name and
    // the file name must be converted on the way.
    in.machine_name = text_utf8_to_cp932("横形機");
    in.nc_selected = 1;
    in.nc_path = "/nc/" + text_utf8_to_cp932("部品.nc");
    EXPECT_EQ(*app_title_text(in), "横形機 - 部品.nc(,,)Check-NNNN");
}

TEST(WindowTitle, LeftAloneWhileWaitingForAFileUnderSynchronisation)
{
    WindowFixture f;
    TitleInputs in = paused(with_work(loaded()), 1);
    in.waiting_for_file = 1;
    in.sync_mode = 1;
    EXPECT_FALSE(app_title_text(in).has_value());

    f.platform.window_set_title("before");
    // Setting "before" is itself recorded, so the list is emptied to leave only what the update
    // adds.
    f.platform.titles.clear();
    app_update_title(f.platform, in);
    EXPECT_TRUE(f.platform.titles.empty());
    EXPECT_EQ(f.platform.window_title(), "before");

    // Dropping the synchronisation alone is enough to bring the title back, with the waiting state
    // unchanged.
    in.sync_mode = 0;
    app_update_title(f.platform, in);
    ASSERT_EQ(f.platform.titles.size(), 1u);
    EXPECT_EQ(f.platform.window_title(), *app_title_text(in));
}

TEST(WindowTitle, PausedStopMessageBlinksWithTheTimerPhase)
{
    Language lang(true);
    WindowFixture f;
    TitleInputs in = paused(with_work(loaded()), 0);
    for (int tick = 0; tick < 4; ++tick) {
        // The phase is flipped before the update, so the four rounds run through 1, 0, 1, 0.
        in.go_esc_blink = !in.go_esc_blink;
        app_update_title(f.platform, in);
        const bool shows_stop = f.platform.window_title().find(" --- STOP! (G or ESC)") != std::string::npos;
        EXPECT_EQ(shows_stop, in.go_esc_blink == 1) << tick;
    }
}

TEST(FrameMetrics, CorrectionsByVersionAndBorder)
{
    struct Case {
        int32_t code, border, a, b;
    };
    // The hundreds of the code do not matter: 75, 175 and 270 give 2 and 7 whatever the border. In
    // the sixties wide borders give negative values, 5 giving -2 and -6, while 4 and 1 give 0. The
    // other codes give 4 less the border, and three times that: border 1 gives 3 and 9.
    const Case cases[] = {
        {75, 3, 2, 7},   {175, 10, 2, 7}, {270, 0, 2, 7},  {99, 4, 2, 7},
        {60, 5, -2, -6}, {165, 4, 0, 0},  {260, 6, -3, -9}, {69, 1, 0, 0},
        {50, 3, 1, 3},   {0, 4, 0, 0},    {100, 1, 3, 9},   {300, 2, 2, 6}, {-5, 2, 2, 6},
    };
    for (const Case& c : cases) {
        // Both outputs start at 99, a value no case wants, so an output left unwritten is noticed.
        int32_t a = 99, b = 99;
        app_frame_metrics(c.code, c.border, a, b);
        EXPECT_EQ(a, c.a) << c.code << " " << c.border;
        EXPECT_EQ(b, c.b) << c.code << " " << c.border;
    }
}

TEST(PumpOfLongWork, DispatchesOnlyOnNewSystemsWithTheNewInputMethod)
{
    struct Case {
        int32_t build, ime_new;
        bool dispatched;
    };
    // Both conditions are needed: build 19041 or later and the new input method. The last two rows
    // each miss one of them, the first of these by a single build.
    const Case cases[] = {{19041, 1, true}, {22631, 1, true}, {19040, 1, false}, {19041, 0, false}};
    for (const Case& c : cases) {
        WindowFixture f;
        // The command is queued before the work begins, so it is already waiting when the pump
        // looks.
        f.platform.post_command(40001);
        f.platform.work_begin();
        f.platform.set_clock(3000);  // not more than 3000 ms since the pump last looked
        EXPECT_EQ(app_pump_messages(f.platform, c.build, c.ime_new), 0);
        f.platform.set_clock(3001);
        // The result is 1 whether or not the command was dispatched. It says that the pump looked,
        // and an undispatched message is dropped from the queue.
        EXPECT_EQ(app_pump_messages(f.platform, c.build, c.ime_new), 1) << c.build;
        f.platform.work_end();
        EXPECT_EQ(f.platform.queued(), 0u);  // taken either way
        const bool saw = std::find(f.proc.log.begin(), f.proc.log.end(), "Command 40001") != f.proc.log.end();
        EXPECT_EQ(saw, c.dispatched) << c.build << " " << c.ime_new;
    }
}

TEST(PumpOfLongWork, TimerTicksDoNotReachTheProcedure)
{
    WindowFixture f;
    f.platform.timer_set(5, 500);
    f.platform.work_begin();
    // With a period of 500 ms several ticks fall due, and 4000 ms is past the pump's own limit of
    // 3000.
    f.platform.advance(4000);
    // This build and input method are a pair that dispatches, so the missing ticks come from their
    // being timer messages.
    app_pump_messages(f.platform, 22000, 1);
    f.platform.work_end();
    for (const std::string& line : f.proc.log) EXPECT_NE(line, "Timer 5");
}

TEST(ViewAnimation, StopRestoresTheArrowStopsTheTimerAndClearsTheFlag)
{
    WindowFixture f;
    f.platform.timer_set(2, 10);
    f.platform.set_cursor(CursorShape::SizeAll);
    int32_t animating = 1;
    // The flag is passed by reference and cleared by the call, which gets the timer's number as an
    // argument and so serves both turns.
    app_stop_view_animation(f.platform, 2, animating);
    EXPECT_EQ(animating, 0);
    EXPECT_FALSE(f.platform.timer_armed(2));
    EXPECT_EQ(f.platform.cursor, CursorShape::Arrow);
}

TEST(PanelHitTest, HalfOpenRectangle)
{
    struct Case {
        Point at;
        int want;
    };
    // The left and top borders belong to the rectangle, the right and bottom ones do not: (94,
    // 146) is the last point inside, and x = 95 or y = 147 is outside.
    const Case cases[] = {
        {{55, 132}, 1}, {{94, 146}, 1}, {{95, 140}, 0}, {{60, 147}, 0}, {{54, 140}, 0}, {{60, 131}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app_mouse_in_rect(c.at, 55, 132, 95, 147), c.want) << c.at.x << "," << c.at.y;
}

TEST(PathHelpers, FileNameAndFolder)
{
    struct Case {
        const char* path;
        const char* with_ext;
        const char* without_ext;
        const char* folder;
    };
    // A name starts after the last slash, backslash or drive colon, and the folder keeps that
    // separator, so folder and full name together give the path again. Only the last extension is
    // cut, "archive.tar.gz" becoming "archive.tar", and the dot in "/dir.d/noext" is not taken for
    // one. A path that ends in a separator has an empty name.
    const Case cases[] = {
        {"/home/u/nc/PART1.NC", "PART1.NC", "PART1", "/home/u/nc/"},
        {"C:\\works\\block.dmf", "block.dmf", "block", "C:\\works\\"},
        {"defs\\sub/velmor.ctl", "velmor.ctl", "velmor", "defs\\sub/"},
        {"C:job.nc", "job.nc", "job", "C:"},
        {"plain", "plain", "plain", ""},
        {"archive.tar.gz", "archive.tar.gz", "archive.tar", ""},
        {"/dir.d/noext", "noext", "noext", "/dir.d/"},
        {"/ends/with/", "", "", "/ends/with/"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sys_path_file_name(c.path, true), c.with_ext) << c.path;
        EXPECT_EQ(sys_path_file_name(c.path, false), c.without_ext) << c.path;
        EXPECT_EQ(sys_path_drive_dir(c.path), c.folder) << c.path;
    }
}
