// The verification report: keywords of the template and their precedence, the summary, the
// report's name and a report that cannot be created.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/lang.h"
#include "links/verify_report.h"
#include "tests/test_util.h"

namespace {

struct Report {
    NcCheckResult check;
    Settings settings;
    WorkOffsetTable offsets;
    // The inputs refer to the three members above, so what a test changes in them later reaches
    // the next report. A copied Report would still refer to the members of the original.
    VerifyReportInputs in{check, settings, offsets};

    Report()
    {
        in.ncPath = "/nc/pocket.nc";
        in.ttlPath = "/d/atc.ttl";
        in.ctlPath = "/d/velmor.ctl";
        in.mtlPath = "/d/velmor.mtl";
        in.rapid = {12000.0f, 11000.5f, 8000.0f};
        settings.define.max_magazine = 20;
        // The fractions lie on both sides of a half to show the rounding: 120.4 prints as 120,
        // 300.5 as 301. Totals are rounded after adding: 120.4 + 300.5 = 420.9 gives 421.
        check.g00Length = 120.4;
        check.feedLength = 300.5;
        check.rapidLength = 130.6;
        check.cutLength = 290.2;
        check.g00Time = 10.4;
        check.feedTime = 100.5;
        check.rapidTime = 12.5;
        check.cutTime = 98.4;
        // The four sets differ so that a mixed-up keyword shows: plain names such as $MAXX read
        // maxAll and minAll, those with a 2 read maxCut and minCut.
        check.maxAll = {100, 80, 50};
        check.minAll = {-5, -6, -7};
        check.maxCut = {90, 70, 10};
        check.minCut = {1, 2, -3};
        // Feeds and the spindle speed are cut off, not rounded: 1500.9 prints as 1500 and 12000.9
        // as 12000. The rapid rate 11000.5 above likewise prints as 11000.
        check.maxFeed = 1500.9;
        check.maxCutFeed = 800.7;
        check.minFeed = 100.2;
        check.maxSpindle = 12000.9;
        check.lineCount = 42;
        check.usedD[3] = check.usedD[12] = 1;
        check.usedH[2] = 1;
        // Indexes 0 to 20, to match max_magazine; marking 1 and 20 tests both ends of the list.
        check.toolUseMap.assign(21, 0);
        check.toolUseMap[1] = check.toolUseMap[20] = 1;
        check.usedG[0] = check.usedG[1] = check.usedG[54] = check.usedG[90] = 1;
        check.usedM[3] = check.usedM[30] = 1;
        // The tool records start at 1 and toolIndex is the last one, so two lines are printed.
        check.toolIndex = 2;
        check.toolNumber[1] = 99;
        check.toolNumber[2] = 100;
        check.toolCutLength[1] = 10.5;
        check.toolPathLength[1] = 20.4;
        // 3725 s is 1 h 2 min 5 s. The 59.6 below is rounded to 60 before it is split, and so
        // prints as 00:01:00 and not with 60 seconds.
        check.toolTime[1] = 3725;
        check.toolTime[2] = 59.6;
        // Index 0 is what $EXOFS prints, and keywords ending in E subtract it: $MAXXE is 100 - 1 =
        // 99, $MINZE is -7 - 3 = -10. Index 1 is $G54, 6 is $G59 and 12 is $WK12.
        offsets.offset[0] = {1, 2, 3};
        offsets.offset[1] = {-100, -50.5, -200};
        offsets.offset[6] = {6, 6, 6};
        offsets.offset[12] = {12, 0, 0};
        in.removedVolume = [] { return -1234.5678; };
    }
    // Passes a template that was found; the summary test passes a null pointer instead, which
    // selects the built-in text.
    std::string text(const std::string& form) { return out_verify_report_text(in, &form); }
};

TEST(VerifyReport, EveryKeywordOfATemplate)
{
    Report r;
    const std::string form =
        "D $DCODE H $HCODE T $TCODE G $GCODE M $MCODE\n"
        "$NC|$TTL|$CTL|$MTL\n"
        "$LENR|$LENF|$LEN1|$LEN2|$LEN\n"
        "$TIMER|$TIMEF|$TIME1|$TIME2|$TIME\n"
        "$TIMR|$TIMF|$TIM1|$TIM2|$TIM\n"
        "$MAXX2E|$MAXX2|$MAXXE|$MAXX|$MAXY|$MAXZ2|$MAXS\n"
        "$MINX2E|$MINX2|$MINXE|$MINX|$MINY2|$MINZE\n"
        "$MAXF2|$MAXF|$MINF|$RAPIDFEEDRATE|$RAPIDFX|$RAPIDFY|$RAPIDFZ\n"
        "$LINES|$EXOFS|$G54|$G59|$WK12|$VOLUME\n"
        "$EP_INFO"
        "$EP_SUMMERY";
    const std::string got = r.text(form);
    const std::string expected =
        "D 03,12 H 02 T 01,20 G 00,01,54,90 M 03,30\n"
        "/nc/pocket.nc|/d/atc.ttl|/d/velmor.ctl|/d/velmor.mtl\n"
        "    131|    290|    120|    301|    421\n"
        "     13|     98|     10|    101|    111\n"
        " 00:00:13| 00:01:38| 00:00:10| 00:01:41| 00:01:51\n"
        "   89.000|   90.000|   99.000|  100.000|   80.000|   10.000|   12000\n"
        "    0.000|    1.000|   -6.000|   -5.000|    2.000|  -10.000\n"
        "    800|   1500|    100|NO|  12000|  11000|   8000\n"
        "      42|(    1.000,    2.000,    3.000)|( -100.000,  -50.500, -200.000)|(    6.000,    6.000,    6.000)|"
        "(   12.000,    0.000,    0.000)|-1234.568\n"
        "  1 | T99  | 01:02:05\n"
        "  2 | T100 | 00:01:00\n"
        "  1 | T99  |       11 |       20 | 01:02:05\n"
        "  2 | T100 |        0 |        0 | 00:01:00\n"
        "\n";  // the last line of the template ends in a keyword without its break
    EXPECT_EQ(got, expected);
}

TEST(VerifyReport, LongerKeywordsAndAnyCase)
{
    Report r;
    struct Case {
        const char* form;
        const char* want;
    };
    // The longest keyword must win. If $LEN were tried first, $LENR would print 421 and leave an R
    // behind. An unknown name such as $G53 vanishes whole, with nothing put in its place.
    const Case cases[] = {
        {"$LENR $LEN\n", "    131     421\n"},
        {"$TIMER $TIME\n", "     13     111\n"},
        {"$TIMR $TIM\n", " 00:00:13  00:01:51\n"},
        {"$MAXX2E $MAXX2 $MAXXE $MAXX\n", "   89.000    90.000    99.000   100.000\n"},
        {"$nc $Lines\n", "/nc/pocket.nc       42\n"},
        {"a$1b\n", "ab\n"},           // "$" and a digit disappear
        {"end$\nnext\n", "end\nnext\n"},  // a "$" never takes the line end
        {"[$G53]\n", "[]\n"},
        {"[$WK]\n", "[]\n"},
        {"$LINES", "      42\n"},  // a keyword at the end of a line without its break
        {"plain", "plain"},
    };
    for (const Case& c : cases) EXPECT_EQ(r.text(c.form), c.want) << c.form;
}

TEST(VerifyReport, GCodesOfWorkSystemsAreListedOnce)
{
    Report r;
    r.check.usedG[55] = 1;
    // Once $GCODEW has listed 54 and 55, a $GCODE after it in the same template leaves them out.
    EXPECT_EQ(r.text("$GCODEW;$GCODE\n"), "54,55;00,01,90\n");
    // The check's table is untouched: a second report lists them again.
    EXPECT_EQ(r.text("$GCODE\n"), "00,01,54,55,90\n");
    // Only the default dialect lists them apart.
    r.in.dialect = kDialectOsp;
    EXPECT_EQ(r.text("[$GCODEW]$GCODE\n"), "[]00,01,54,55,90\n");
}

TEST(VerifyReport, CodeListsAndTimes)
{
    const std::array<uint8_t, 5> flags{0, 1, 0, 1, 1};
    struct Case {
        int32_t first, last;
        const char* want;
    };
    // A range with no flag set and one whose first lies above its last both give "None". The range
    // 3 to 9 reaches beyond the five flags and stops at the last of them.
    for (const Case& c : {Case{0, 4, "01,03,04"}, Case{2, 2, "None"}, Case{4, 1, "None"}, Case{3, 9, "03,04"}}) {
        std::string out;
        out_report_code_list(out, c.first, c.last, flags);
        EXPECT_EQ(out, c.want) << c.first << ".." << c.last;
    }
    struct Time {
        int64_t seconds;
        const char* want;
    };
    // 359999 s is one second short of 100 hours. From there the hours take a third digit, and
    // neither wrap nor turn into days.
    for (const Time& t : {Time{0, " 00:00:00"}, Time{359999, " 99:59:59"}, Time{360000, " 100:00:00"}}) {
        std::string out;
        out_report_time(out, t.seconds);
        EXPECT_EQ(out, t.want);
    }
}

TEST(VerifyReport, SummaryWithoutTemplate)
{
    Report r;
    // The order picks which value stands under each label: with 1 first, X shows the second
    // maximum, 80, and Y the first, 100.
    r.in.axisOrder = {1, 0, 2};
    // The language is a program-wide setting and not part of the inputs. The same inputs are
    // reported again below after a switch, and this test leaves it off English.
    ui_set_english(true);
    EXPECT_EQ(out_verify_report_text(r.in, nullptr),
              "<<< \"/nc/pocket.nc\" Cutting Information >>>\n"
              "*:\"verify_form.def\" is not found.\n"
              "Length of Rapid Path:    120\n"
              "Length of Feed Path:    301\n"
              "Time:    111\n"
              "Maximum X:   80.000 ,Y:  100.000 ,Z:   50.000\n"
              "Minimum X:   -6.000 ,Y:   -5.000 ,Z:   -7.000\n");
    ui_set_english(false);
    EXPECT_EQ(out_verify_report_text(r.in, nullptr),
              "<<< \"/nc/pocket.nc\" の加工情報出力 >>>\n"
              "※:\"verify_form.def\"が見つかりません。一部適当に出力しておきます。\n"
              "早送り長さ:    120\n"
              "切削送り長さ:    301\n"
              "全加工時間:    111\n"
              "最大 X:   80.000 ,Y:  100.000 ,Z:   50.000\n"
              "最小 X:   -6.000 ,Y:   -5.000 ,Z:   -7.000\n");
}

TEST(VerifyReport, Naming)
{
    Settings s;
    struct Case {
        int32_t naming;
        const char* dir;
        const char* suffix;
        const char* nc;
        const char* want;
    };
    // Naming 1 puts a fixed name into verify_dir. Naming 2 puts the report beside the NC program
    // and ignores verify_dir. Only a dot after the last slash or backslash starts an extension, so
    // a.b/prog keeps its folder name whole.
    const Case cases[] = {
        {1, "", "txt", "/a/p.nc", "verify.txt"},
        {1, "/out", "log", "/a/p.nc", "/out/verify.log"},
        {2, "/out", "txt", "/a/p.nc", "/a/p_verify.txt"},
        {2, "", "txt", "a.b/prog", "a.b/prog_verify.txt"},
        {2, "", "txt", "a.b\\prog", "a.b\\prog_verify.txt"},
        {2, "", "txt", "prog", "prog_verify.txt"},
    };
    for (const Case& c : cases) {
        s.output.verify_naming = c.naming;
        s.output.verify_dir = c.dir;
        s.output.verify_suffix = c.suffix;
        EXPECT_EQ(out_verify_report_path(s, c.nc), c.want) << c.nc;
    }
}

struct RecordingBox : MessageHost {
    std::vector<std::string> boxes;
    void message_box(std::string_view text, std::string_view) override { boxes.emplace_back(text); }
};

TEST(VerifyReport, WritesTheTemplateOfTheCurrentFolderAndAppends)
{
    TempDir cur, prog, out;
    Report r;
    r.in.currentDir = cur.path;
    r.in.programDir = prog.path;
    r.settings.output.verify_dir = out.path;
    // The current folder has no template yet, so this one is used, although the program folder is
    // only the second choice.
    write_file(prog.file("verify_form.def"), "program $LINES\n");
    RecordingBox box;
    std::string path;
    ASSERT_EQ(out_write_verify_report(r.in, &box, path), VerifyWrite::Written);
    EXPECT_EQ(path, out.file("verify.txt"));
    EXPECT_EQ(read_file(path), "program       42\n");
    write_file(cur.file("verify_form.def"), "current $LINES\n");
    // Without this the second report would be expected to replace the first; with it the file
    // holds both, in the order written.
    r.settings.output.verify_append = 1;
    ASSERT_EQ(out_write_verify_report(r.in, &box, path), VerifyWrite::Written);
    EXPECT_EQ(read_file(path), "program       42\ncurrent       42\n");
    EXPECT_TRUE(box.boxes.empty());
}

TEST(VerifyReport, ReportThatCannotBeCreatedSaysWriteProtect)
{
    TempDir out;
    Report r;
    // A folder stands where the report would be.
    ASSERT_EQ(::mkdir(out.file("verify.txt").c_str(), 0700), 0);
    r.settings.output.verify_dir = out.path;
    RecordingBox box;
    std::string path;
    EXPECT_EQ(out_write_verify_report(r.in, &box, path), VerifyWrite::NotCreated);
    // Fatal, because the next line reads the first box.
    ASSERT_EQ(box.boxes.size(), 1u);
    const std::string& shown = box.boxes[0];
    // Either language will do, since this test does not set one and another may have changed it.
    EXPECT_TRUE(shown.find("Write protect") != std::string::npos || shown.find("書き込み保護") != std::string::npos)
        << shown;
}

}  // namespace
