// Progress display: the progress window and the batch title on the virtual clock, the totals of
// every kind, the plug-in rules and the 64-bit counters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/base/progress.h"
#include "core/lang.h"
#include "platform/headless/headless.h"
#include "tests/test_util.h"

namespace {

// The tests open a display, raise its counter with add or step, and let a tick turn the counter
// into output that is compared as an exact list. Fixture joins the display to a recording window,
// settable sources and the headless platform, and its batch flag decides whether the output lands
// in the window log or in the platform's titles. Adding alone draws nothing, so a test must tick
// before it looks. The window log keeps what came before, so a test notes its size first and
// compares only what follows.
struct Language {
    explicit Language(bool english) { ui_set_english(english); }
    // Goes back to Japanese whatever was set before, also when a failed assertion leaves the test
    // early, so that the language does not leak into the next test.
    ~Language() { ui_set_english(false); }
};

// Records every call as a short line.
struct FakeWindow : ProgressWindow {
    std::vector<std::string> log;
    bool made = false;
    // Set before opening to make create fail; the attempt is still logged.
    bool refuse = false;
    int create(int32_t x, int32_t y) override
    {
        log.push_back("create " + std::to_string(x) + "," + std::to_string(y));
        // Returns before `made` is set, so exists() goes on answering false.
        if (refuse) return 0;
        made = true;
        return 1;
    }
    void destroy() override
    {
        log.push_back("destroy");
        made = false;
    }
    bool exists() const override { return made; }
    void move(int32_t x, int32_t y) override { log.push_back("move " + std::to_string(x) + "," + std::to_string(y)); }
    void show() override { log.push_back("show"); }
    // The view is copied into a string because its characters need not outlive the call.
    void set_caption(std::string_view c) override { log.push_back("caption " + std::string(c)); }
    void set_range(int32_t lo, int32_t hi) override
    {
        log.push_back("range " + std::to_string(lo) + "-" + std::to_string(hi));
    }
    void set_position(int32_t p) override { log.push_back("pos " + std::to_string(p)); }
    void set_text(std::string_view t) override { log.push_back("text [" + std::string(t) + "]"); }
};

struct FakeSources : ProgressSources {
    // A plug-in can be active without knowing a total, so the two are separate flags.
    bool plugin = false, plugin_total = false, in_memory = false;
    uint64_t blocks = 0, lines = 0;
    std::string asked_path;
    bool read_plugin_active() override { return plugin; }
    bool read_plugin_has_total() override { return plugin_total; }
    uint64_t read_plugin_total(const std::string& path) override
    {
        // Kept so that a test can check which file the total was asked for.
        asked_path = path;
        return blocks;
    }
    bool program_in_memory() override { return in_memory; }
    uint64_t program_line_count() override { return lines; }
};

// The members are joined by plain pointers to each other. A copy would still point into the
// original, so a fixture is built in place and used there.
struct Fixture {
    struct Proc : WindowProc {
        int64_t window_proc(const Msg&) override { return 0; }
    } dummy_proc;  // made first, so that it outlives the window
    HeadlessPlatform platform;
    FakeWindow window;
    FakeSources sources;
    ProgressState progress;
    explicit Fixture(bool batch)
    {
        WindowPlacement at;
        at.use_rect = true;
        at.width = 800;
        at.height = 600;
        platform.window_create(dummy_proc, at);
        // Drops the titles noted so far, so that a test can compare the whole list with what the
        // display itself set.
        platform.titles.clear();
        progress.links.platform = &platform;
        // Batch mode gets no window, which leaves the title as the only place for output.
        progress.links.window = batch ? nullptr : &window;
        progress.links.sources = &sources;
        progress.links.batch_mode = batch ? 1 : 0;
        // The first two numbers are the corner at which the progress window is expected, 140,15.
        progress.links.view_rect = Rect{140, 15, 800, 600};
    }
    // `from` is a log size taken earlier and must not exceed the present one; when they are equal
    // the result is empty.
    std::vector<std::string> window_log_since(size_t from) const
    {
        return std::vector<std::string>(window.log.begin() + long(from), window.log.end());
    }
};

using Lines = std::vector<std::string>;

}  // namespace

TEST(ProgressWindowDisplay, OpensAtTheViewCornerWithItsCaptionInEachLanguage)
{
    struct Case {
        bool english;
        // The border counts only with composition on: 8 / 2 = 4 turns 140,15 into 144,19, while
        // the first two cases have the same border and stay at 140,15.
        int32_t composition, border;
        Lines want;
    };
    const Case cases[] = {
        {false, 0, 8, {"create 140,15", "range 0-1001", "caption 読込み中", "show"}},
        {true, 0, 8, {"create 140,15", "range 0-1001", "caption Reading", "show"}},
        // With desktop composition the corner moves by half the frame border.
        {true, 1, 8, {"create 144,19", "range 0-1001", "caption Reading", "show"}},
    };
    for (const Case& c : cases) {
        // Comes before the open call, which picks one of its two captions by the language.
        Language lang(c.english);
        Fixture f(false);
        // The links are set before opening because the corner is worked out at that moment.
        f.progress.links.composition_on = c.composition;
        f.progress.links.frame_border = c.border;
        dlg_progress_open(f.progress, ProgressCount, 100, "", "読込み中", "Reading");
        EXPECT_EQ(f.window.log, c.want) << c.english << " " << c.composition;
        EXPECT_EQ(f.progress.open, 1);
    }
}

TEST(ProgressWindowDisplay, FirstTickShowsZeroThenOnlyGrowthChangesIt)
{
    Fixture f(false);
    dlg_progress_open(f.progress, ProgressCount, 1000, "", "a", "a");
    // Taken after opening, so that the create, range, caption and show lines are left out.
    size_t from = f.window.log.size();

    dlg_progress_tick(f.progress);
    // At counter 0 the first tick writes the text and then moves the position to 10 and back to 0.
    // Later growth writes the position first and the text after it.
    EXPECT_EQ(f.window_log_since(from), (Lines{"text [  0.0%]", "pos 10", "pos 0"}));

    from = f.window.log.size();
    dlg_progress_tick(f.progress);  // the counter stayed at 0
    EXPECT_TRUE(f.window_log_since(from).empty());

    // 5 of 1000 is 5 per mille, hence position 5 and the text 0.5%.
    dlg_progress_add(f.progress, 5);
    dlg_progress_tick(f.progress);
    EXPECT_EQ(f.window_log_since(from), (Lines{"pos 5", "text [  0.5%]"}));

    from = f.window.log.size();
    dlg_progress_tick(f.progress);  // unchanged counter
    // Adding zero is no growth, so the tick after it has nothing to show.
    dlg_progress_add(f.progress, 0);
    dlg_progress_tick(f.progress);
    EXPECT_TRUE(f.window_log_since(from).empty());

    // 995 steps on top of the 5 already added make exactly 1000. No tick comes between them, so
    // the display goes from 5 straight to 1000.
    for (int i = 0; i < 995; ++i) dlg_progress_step(f.progress);
    EXPECT_EQ(dlg_progress_count(f.progress), 1000u);
    dlg_progress_tick(f.progress);
    EXPECT_EQ(f.window_log_since(from), (Lines{"pos 1000", "text [100.0%]"}));
}

TEST(ProgressWindowDisplay, PerMilleRoundsHalfUp)
{
    struct Case {
        uint64_t total, counter;
        // The expected value is counter * 1000 / total + 0.5 with the fraction cut off, and at
        // most 1000. For 1 of 2001 the sum is 0.99975, so 0; 14 of 7 would give 2000 and is held
        // at 1000.
        int32_t want;
    };
    const Case cases[] = {
        {3, 1, 333},     // 333.33 + 0.5
        {3, 2, 667},     // 666.67 + 0.5
        {2000, 1, 1},    // 0.5 + 0.5
        {2001, 1, 0},    // 0.49975 + 0.5
        {7, 7, 1000},
        {7, 14, 1000},   // a counter past the total shows as the whole
    };
    for (const Case& c : cases) {
        Fixture f(false);
        dlg_progress_open(f.progress, ProgressCount, c.total, "", "a", "a");
        dlg_progress_add(f.progress, c.counter);
        // Asked without a tick, so the rounding is checked apart from the drawing.
        EXPECT_EQ(dlg_progress_per_mille(f.progress), c.want) << c.total << " " << c.counter;
    }
}

TEST(ProgressWindowDisplay, ATotalOfZeroOrOneIsOne)
{
    // A count of zero has to be raised to one, since the share is a division by the total.
    for (uint64_t count : {uint64_t(0), uint64_t(1)}) {
        Fixture f(false);
        dlg_progress_open(f.progress, ProgressCount, count, "", "a", "a");
        EXPECT_EQ(f.progress.progress_total, 1u);
        const size_t from = f.window.log.size();
        dlg_progress_tick(f.progress);
        dlg_progress_step(f.progress);
        dlg_progress_tick(f.progress);
        // With a total of 1 a single step is already 1000 per mille, so nothing is shown between
        // 0.0% and 100.0%.
        EXPECT_EQ(f.window_log_since(from), (Lines{"text [  0.0%]", "pos 10", "pos 0", "pos 1000", "text [100.0%]"}))
            << count;
    }
}

TEST(ProgressWindowDisplay, CountersAndTotalsBeyond32Bits)
{
    Fixture f(false);
    // Past the 32-bit limit of 4,294,967,295; cut to 32 bits it would become 1,705,032,704 and the
    // equality below would fail.
    const uint64_t total = 6'000'000'000ull;
    dlg_progress_open(f.progress, ProgressCount, total, "", "a", "a");
    EXPECT_EQ(f.progress.progress_total, total);
    dlg_progress_add(f.progress, 3'000'000'000ull);
    // The sum, 4,500,000,000, passes 32 bits as well; 4.5 / 6 = 0.75 gives position 750.
    dlg_progress_add(f.progress, 1'500'000'000ull);
    const size_t from = f.window.log.size();
    dlg_progress_tick(f.progress);
    // The counter is above zero at the first tick, so the lines for 0.0% do not appear.
    EXPECT_EQ(f.window_log_since(from), (Lines{"pos 750", "text [ 75.0%]"}));
}

TEST(ProgressWindowDisplay, TotalByKind)
{
    TempDir dir;
    write_file(dir.file("prog.nc"), std::string(2500, 'x'));
    write_file(dir.file("empty.nc"), "");
    struct Case {
        int32_t kind;
        // Counts for ProgressCount alone: the first case passes 99 and still expects the 2500
        // bytes of the file.
        uint64_t count;
        std::string path;
        uint64_t want;
    };
    const Case cases[] = {
        {ProgressFileSize, 99, dir.file("prog.nc"), 2500},
        {ProgressFileSize, 0, dir.file("PROG.NC"), 2500},   // a name written in another case
        {ProgressFileSize, 0, dir.file("empty.nc"), 1},
        {ProgressFileSize, 0, dir.file("missing.nc"), 1},
        {ProgressCount, 42, dir.file("prog.nc"), 42},
        {ProgressPluginBlocks, 0, dir.file("prog.nc"), 700},
        {ProgressMemoryLines, 0, "", 310},
        {7, 0, dir.file("prog.nc"), 2500},                  // any other kind goes by the file size
    };
    for (const Case& c : cases) {
        Fixture f(false);
        // 700 and 310 differ from each other and from the file's 2500 bytes, so the total tells
        // which source it came from.
        f.sources.blocks = 700;
        f.sources.lines = 310;
        dlg_progress_open(f.progress, c.kind, c.count, c.path, "a", "a");
        EXPECT_EQ(f.progress.progress_total, c.want) << c.kind << " " << c.path;
        // This kind's total comes from the plug-in, which has to be asked about the right file.
        if (c.kind == ProgressPluginBlocks) {
            EXPECT_EQ(f.sources.asked_path, c.path);
        }
    }
}

TEST(ProgressWindowDisplay, OpenForAnNcProgramFollowsTheReadPlugin)
{
    TempDir dir;
    write_file(dir.file("p.nc"), std::string(1234, 'x'));
    struct Case {
        const char* name;
        // An active plug-in decides first: with a total it gives 900, without one the window stays
        // away, but batch mode falls back to the file's 1234 bytes. With no plug-in, a program in
        // memory gives its line count, and the file size serves again when that count is 0.
        bool plugin, plugin_total, in_memory;
        uint64_t lines;
        bool batch;
        bool want_open;
        uint64_t want_total;
    };
    const Case cases[] = {
        {"plug-in with a total", true, true, false, 0, false, true, 900},
        {"plug-in without a total", true, false, false, 0, false, false, 0},
        {"plug-in without a total, batch", true, false, false, 0, true, true, 1234},
        {"program in memory", false, false, true, 55, false, true, 55},
        {"program in memory without lines", false, false, true, 0, false, true, 1234},
        {"plain file", false, false, false, 55, false, true, 1234},
    };
    for (const Case& c : cases) {
        Fixture f(c.batch);
        f.sources.plugin = c.plugin;
        f.sources.plugin_total = c.plugin_total;
        f.sources.in_memory = c.in_memory;
        // The plain file case also sets 55 lines; they must be ignored because the program is not
        // in memory.
        f.sources.lines = c.lines;
        f.sources.blocks = 900;
        dlg_progress_open_for_plugin(f.progress, dir.file("p.nc"), "a", "a");
        EXPECT_EQ(f.progress.open == 1, c.want_open) << c.name;
        if (c.want_open) {
            EXPECT_EQ(f.progress.progress_total, c.want_total) << c.name;
        } else {
            // Not even an attempt to create the window may be logged.
            EXPECT_TRUE(f.window.log.empty()) << c.name;
        }
    }
}

TEST(ProgressWindowDisplay, APluginWithoutTotalKeepsUpdateAndCloseAway)
{
    Fixture f(false);
    dlg_progress_open(f.progress, ProgressCount, 10, "", "a", "a");
    f.sources.plugin = true;  // selected after the display was opened, without a total
    size_t from = f.window.log.size();
    // Both calls look at the sources as they are now, not as they were when the display was
    // opened.
    dlg_progress_update(f.progress);
    dlg_progress_close_for_plugin(f.progress);
    EXPECT_TRUE(f.window_log_since(from).empty());
    EXPECT_EQ(f.progress.open, 1);

    f.sources.plugin_total = true;
    dlg_progress_update(f.progress);
    // The lines for 0.0% still come, so the update that was held back has not used up the first
    // tick.
    EXPECT_EQ(f.window_log_since(from), (Lines{"text [  0.0%]", "pos 10", "pos 0"}));
    dlg_progress_close_for_plugin(f.progress);
    EXPECT_EQ(f.window.log.back(), "destroy");
    EXPECT_EQ(f.progress.open, 0);
}

TEST(ProgressWindowDisplay, PlaceMovesBackToTheCornerAndCloseEndsTheDisplay)
{
    Fixture f(false);
    f.progress.links.composition_on = 1;
    f.progress.links.frame_border = 4;
    dlg_progress_open(f.progress, ProgressCount, 10, "", "a", "a");
    // Only the far corner changes; the near one stays at 140,15.
    f.progress.links.view_rect = Rect{140, 15, 1000, 700};  // the window was resized
    size_t from = f.window.log.size();
    dlg_progress_place(f.progress);
    // Half of the border of 4 is added to the corner: 140 + 2 and 15 + 2.
    EXPECT_EQ(f.window_log_since(from), (Lines{"move 142,17", "show"}));

    dlg_progress_close(f.progress);
    // Taken after closing, so that the destroy line is not counted against the calls below.
    from = f.window.log.size();
    dlg_progress_step(f.progress);
    dlg_progress_tick(f.progress);
    dlg_progress_place(f.progress);
    EXPECT_TRUE(f.window_log_since(from).empty());
}

TEST(ProgressWindowDisplay, AWindowThatCannotBeMadeLeavesNoDisplay)
{
    Fixture f(false);
    f.window.refuse = true;
    dlg_progress_open(f.progress, ProgressCount, 10, "", "a", "a");
    EXPECT_EQ(f.progress.open, 0);
    // The refused create is already in the log; nothing may follow it.
    const size_t from = f.window.log.size();
    dlg_progress_tick(f.progress);
    EXPECT_TRUE(f.window_log_since(from).empty());
}

TEST(ProgressBatchTitle, CaptionThenZeroAtTheFirstTickAndNothingWhileTheCounterStays)
{
    struct Case {
        bool english;
        // When empty, the caption given to open is used; otherwise this name takes the caption's
        // place.
        std::string progress_name;
        std::string want_caption;
    };
    const Case cases[] = {
        {false, "", "切削中"},
        {true, "", "Cutting"},
        {true, "JOB7", "JOB7"},
    };
    for (const Case& c : cases) {
        Language lang(c.english);
        Fixture f(true);
        f.progress.links.progress_name = c.progress_name;
        dlg_progress_open(f.progress, ProgressCount, 1000, "", "切削中", "Cutting");
        EXPECT_EQ(f.platform.titles, Lines{c.want_caption});
        dlg_progress_tick(f.progress);
        // The number is padded to five characters, so 0.0 has two spaces before it and 100.0 has
        // none.
        EXPECT_EQ(f.platform.titles, (Lines{c.want_caption, c.want_caption + ":  0.0%"}));
        for (int i = 0; i < 5; ++i) {
            // Five seconds is far beyond the 700 ms of the throttle, which shows that time alone
            // never brings a new title.
            f.platform.set_clock(f.platform.now() + 5000);
            dlg_progress_tick(f.progress);
        }
        EXPECT_EQ(f.platform.titles.size(), 2u) << c.want_caption;
        EXPECT_TRUE(f.window.log.empty());  // batch mode makes no progress window
    }
}

TEST(ProgressBatchTitle, ThrottledToAboutOneChangeEvery700Ms)
{
    // One per-mille step per tick, 10 ms apart: after the first growth the interval becomes
    // 700 / 10 = 70 growths, which keeps one title change per 700 ms.
    Fixture f(true);
    // A start away from 0, so the intervals must come from differences between clock values.
    f.platform.set_clock(50'000);
    dlg_progress_open(f.progress, ProgressCount, 1000, "", "c", "c");
    dlg_progress_tick(f.progress);
    std::vector<uint64_t> changed_at;  // counter values at which the title changed
    std::vector<uint64_t> change_time;
    for (uint64_t n = 1; n <= 1000; ++n) {
        f.platform.set_clock(f.platform.now() + 10);
        // The clock moves before the step and the tick, so that the tick sees 10 ms and one growth
        // since the last one.
        dlg_progress_step(f.progress);
        const size_t before = f.platform.titles.size();
        dlg_progress_tick(f.progress);
        if (f.platform.titles.size() != before) {
            changed_at.push_back(n);
            change_time.push_back(f.platform.now());
        }
    }
    // From 1 on the title changes every 70 counts up to 981. The next would be 1051, past the
    // total; 1000 is there because the end is shown at once.
    const std::vector<uint64_t> want{1, 71, 141, 211, 281, 351, 421, 491, 561, 631, 701, 771, 841, 911, 981, 1000};
    EXPECT_EQ(changed_at, want);
    // The last gap is left out: from 981 to 1000 only 19 ticks, or 190 ms, go by.
    for (size_t i = 2; i + 1 < change_time.size(); ++i) EXPECT_EQ(change_time[i] - change_time[i - 1], 700u);
    // Index 0 is the bare caption and 1 the title at 0.0%, so the first growth is at 2.
    EXPECT_EQ(f.platform.titles[2], "c:  0.1%");
    EXPECT_EQ(f.platform.titles[3], "c:  7.1%");
    EXPECT_EQ(f.platform.titles.back(), "c:100.0%");
}

TEST(ProgressBatchTitle, JumpsOfMoreThanTwentyPercentShowAtOnce)
{
    Fixture f(true);
    dlg_progress_open(f.progress, ProgressCount, 1000, "", "c", "c");
    dlg_progress_tick(f.progress);  // 0.0 %
    // With 1 ms gone, 700 / 1 makes the interval 700 growths. The few steps below cannot reach it,
    // so only a jump or the end can change the title.
    f.platform.set_clock(f.platform.now() + 1);
    dlg_progress_add(f.progress, 1);
    dlg_progress_tick(f.progress);  // first growth: shown, the interval becomes 700
    ASSERT_EQ(f.platform.titles.back(), "c:  0.1%");

    struct Step {
        // Adding 200 brings the counter to 211, which is 21 points above the 0.1% on show, and the
        // title still waits. The jump is therefore measured from the previous tick's 11 and not
        // from the last title.
        uint64_t add;
        const char* want_last;  // the title after the tick
    };
    const Step steps[] = {
        {10, "c:  0.1%"},    // small growth: waits for the interval
        {200, "c:  0.1%"},   // exactly 20 %: still waits
        {201, "c: 41.2%"},   // more than 20 %: at once
        {5, "c: 41.2%"},
        {583, "c:100.0%"},   // the end shows at once
    };
    for (const Step& s : steps) {
        f.platform.set_clock(f.platform.now() + 1);
        dlg_progress_add(f.progress, s.add);
        dlg_progress_tick(f.progress);
        EXPECT_EQ(f.platform.titles.back(), s.want_last) << s.add;
    }
}

TEST(ProgressBatchTitle, TotalOfZeroShowsTheWholeAtTheFirstStep)
{
    TempDir dir;
    write_file(dir.file("empty.nc"), "");
    Fixture f(true);
    // The empty file gives a total of 1, so one step is the whole.
    dlg_progress_open(f.progress, ProgressFileSize, 0, dir.file("empty.nc"), "c", "c");
    dlg_progress_tick(f.progress);
    dlg_progress_step(f.progress);
    dlg_progress_tick(f.progress);
    EXPECT_EQ(f.platform.titles, (Lines{"c", "c:  0.0%", "c:100.0%"}));
}

TEST(ProgressBatchTitle, IntervalStaysBoundedWhenChangesComeWithoutTimePassing)
{
    Fixture f(true);
    dlg_progress_open(f.progress, ProgressCount, 1000, "", "c", "c");
    dlg_progress_tick(f.progress);
    // The clock never moves: each change multiplies the interval by 700 until it is limited.
    for (int i = 0; i < 4; ++i) {
        // 201 of 1000 is just over 20%, so the title changes at each of these ticks however long
        // the interval has become.
        dlg_progress_add(f.progress, 201);
        dlg_progress_tick(f.progress);
        EXPECT_GE(f.progress.interval, 1);
        EXPECT_LE(f.progress.interval, kProgressMaxInterval);
    }
    EXPECT_EQ(f.progress.interval, kProgressMaxInterval);
    // Four times 201 is 804 of 1000.
    EXPECT_EQ(f.platform.titles.back(), "c: 80.4%");
    // The counter reaches 1204, past the total, and shows as 100.0% even with the interval at its
    // limit.
    dlg_progress_add(f.progress, 400);
    dlg_progress_tick(f.progress);
    EXPECT_EQ(f.platform.titles.back(), "c:100.0%");
}

TEST(ProgressBatchTitle, ClosingKeepsTheLastPercentage)
{
    Fixture f(true);
    dlg_progress_open(f.progress, ProgressCount, 4, "", "c", "c");
    dlg_progress_add(f.progress, 2);
    dlg_progress_tick(f.progress);
    dlg_progress_close(f.progress);
    // If this still counted, the title would go to 4 of 4, or 100.0%.
    dlg_progress_add(f.progress, 2);
    dlg_progress_tick(f.progress);
    EXPECT_EQ(f.platform.window_title(), "c: 50.0%");
    EXPECT_TRUE(f.window.log.empty());
}
