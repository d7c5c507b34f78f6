// The alarm and message table: every code in both languages, as a box and as a log entry, and
// the full-detail question.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/alarms.h"
#include "core/lang.h"
#include "tests/test_util.h"

namespace {

// Keeps what would have been shown.
struct CapturingNotifier : MessageNotifier {
    // The caption stays empty for a log entry, because log_append receives only a text.
    struct Event { char kind; std::string text, caption; };  // 'b' box, 'q' question, 'l' log
    // Events stay in the order of the calls, so a test can check both how many there were and what
    // the first one held.
    std::vector<Event> events;
    // Reply that question_yes_no gives back. It has to be set before the call under test; left
    // alone, the question is answered with no.
    bool answer = false;
    void message_box(std::string_view text, std::string_view caption) override
    {
        // The views are copied into strings because the caller's buffers may be gone by the time
        // the test reads the event.
        events.push_back({'b', std::string(text), std::string(caption)});
    }
    bool question_yes_no(std::string_view text, std::string_view caption) override
    {
        events.push_back({'q', std::string(text), std::string(caption)});
        return answer;
    }
    void log_append(std::string_view text) override { events.push_back({'l', std::string(text), ""}); }
};

// Sets the interface language for one test and restores it.
struct LanguageScope {
    // A default member initializer runs before the constructor body, so this reads the old
    // language before ui_set_english changes it. Moving the read after the switch would restore
    // the wrong language.
    bool saved = ui_english();
    explicit LanguageScope(bool english) { ui_set_english(english); }
    // Restoring in the destructor also covers the early ways out: a continue in a loop and the
    // return made by a failed ASSERT.
    ~LanguageScope() { ui_set_english(saved); }
};

// Common starting values for the table rows. The line count 12 is where "(12)" in the box text,
// "(12) - " in the log and "12Line" in the messages of codes 106 and 107 come from, so changing it
// breaks those expectations.
AlarmInputs inputs()
{
    AlarmInputs in;
    in.nc_line_count = 12;
    return in;
}

// Builds the inputs for one row by applying a change on top of inputs(), so the line count remains
// 12 unless the change touches it. The parameter is a plain function pointer, so a lambda passed
// here cannot capture anything.
AlarmInputs with(void (*change)(AlarmInputs&))
{
    AlarmInputs in = inputs();
    change(in);
    return in;
}

// Runs msg_show_alarm four times for a row: two languages, with the log flag at 0 and 1. A new
// code needs a row here with both languages filled in.
TEST(AlarmTable, EveryCodeInBothLanguagesAsBoxAndAsLog) {
    // The box shows the caller's text under the message; the log gets "(12) - " + the message.
    // An empty message means the code shows nothing.
    struct Case {
        const char* what;
        AlarmCode code;
        AlarmInputs in;
        // Expected caption of the box, since the message is shown there and the text holds the
        // program path. An empty string means that neither a box nor a log entry may appear.
        const char* englishBox;
        const char* japaneseBox;
        // Filled in where the log wording differs from the box. Code 103 has "is not Found" in the
        // box but "is Not Found" in the log, and code 106 drops its "(12Line)" in the log.
        const char* englishLog;  // nullptr: as the box
        const char* japaneseLog;
    };
    // Shared by overload classes 0 and 4: classes 1 to 3 have their own wording, and class 4, just
    // past them, must fall back to the general one.
    const char* const kOverloadEn = "Too heavy Cutting. Tool was damaged.(General-Cut)";
    const char* const kOverloadJa = "工具が過負荷で破損しました(全面加工部)";
    // Rows sit on the edges of the code ranges: -1, 0, 11, 100 and 117 must stay silent. For code
    // 10, speed 400 against a low limit of 500 gives "Low", while 600 gives "Over", and so does 0
    // against 0, so equal values there do not count as low. A byte that is not valid UTF-8 is
    // written as an escape: in "P\x81\xe3\x81\x82" the first 0x81 stands alone and becomes the
    // four characters \x81, while the next three bytes form あ and pass through unchanged.
    const Case cases[] = {
        {"no code", 0, inputs(), "", "", nullptr, nullptr},
        {"G00 unknown mode, move not along the tool axis", 1, with([](AlarmInputs& a) { a.g00Mode = 9; }),
         "G00 interference or it's possible", "G00干渉、もしくはその可能性があります", nullptr, nullptr},
        {"G00 unknown mode, along the tool axis alone", 1,
         with([](AlarmInputs& a) { a.g00Mode = 9; a.rapid_axis_only = 1; }),
         "The tool was damaged. (G00 interference)", "工具が破損しました(G00干渉)", nullptr, nullptr},
        {"G00 line mode", 1, inputs(), "The tool was damaged. (G00 interference)", "工具が破損しました(G00干渉)",
         nullptr, nullptr},
        {"arbor", 2, inputs(), "Arbor interfered.", "工具保持具が干渉しました", nullptr, nullptr},
        {"flute length", 3, inputs(), "Cut in an invalid part of tool length.", "有効刃長を越えて切削しました",
         nullptr, nullptr},
        {"bottom", 4, inputs(), "Cut in an invalid part of bottom.", "内径の無効部分で切削しました", nullptr, nullptr},
        {"taper side", 5, inputs(), "Tool side (*tapa*) interfered.", "工具側テーパ部が干渉しました", nullptr, nullptr},
        {"rapid feed", 6, inputs(), "RAPID Interference(Too fast Feedrate).", "早送り干渉(送り速度が速すぎます)",
         nullptr, nullptr},
        {"overload class 0", 7, inputs(), kOverloadEn, kOverloadJa, nullptr, nullptr},
        {"overload class 1", 7, with([](AlarmInputs& a) { a.overload_cut_class = 1; }),
         "Too heavy Cutting. Tool was damaged.(Vertical-Cut)", "工具が過負荷で破損しました(垂直加工部)", nullptr, nullptr},
        {"overload class 2", 7, with([](AlarmInputs& a) { a.overload_cut_class = 2; }),
         "Too heavy Cutting. Tool was damaged.(Up-Cut)", "工具が過負荷で破損しました(アップカット部)", nullptr, nullptr},
        {"overload class 3", 7, with([](AlarmInputs& a) { a.overload_cut_class = 3; }),
         "Too heavy Cutting. Tool was damaged.(Down-Cut)", "工具が過負荷で破損しました(ダウンカット部)", nullptr, nullptr},
        {"overload class 4", 7, with([](AlarmInputs& a) { a.overload_cut_class = 4; }), kOverloadEn, kOverloadJa,
         nullptr, nullptr},
        {"attachment", 8, inputs(), "Attachment interfered", "アタッチメントが干渉しました", nullptr, nullptr},
        {"spindle stopped", 9, inputs(), "Spindle Stop", "主軸回転停止中に干渉しました", nullptr, nullptr},
        {"speed 400 below 500", 10, with([](AlarmInputs& a) { a.spindleLow = 500; a.spindleSpeed = 400; }),
         "Low Spindle Speed", "主軸回転数が指定範囲より少ないです", nullptr, nullptr},
        {"speed 600 above 500", 10, with([](AlarmInputs& a) { a.spindleLow = 500; a.spindleSpeed = 600; }),
         "Over Spindle Speed", "主軸回転数が指定範囲を超えています", nullptr, nullptr},
        {"range 0 to 0", 10, inputs(), "Over Spindle Speed", "主軸回転数が指定範囲を超えています", nullptr, nullptr},
        {"check code 11", 11, inputs(), "", "", nullptr, nullptr},
        {"NC code 100", 100, inputs(), "", "", nullptr, nullptr},
        {"IJK", 101, inputs(), "G02/G03 IJK Error - Invalid IJK Value.",
         "G02/G03 IJK Error - 始点の半径と終点の半径が大きく異なる", nullptr, nullptr},
        {"zero feed", 102, inputs(), "Zero Feedrate!", "送り速度が0です!", nullptr, nullptr},
        {"start code %", 103, with([](AlarmInputs& a) { a.startChar = '%'; }), "Start Code(%) is not Found !",
         "開始コード(%)が見つかりません!", "Start Code(%) is Not Found !", "開始コード(%)が見つかりません!"},
        {"invalid A at 7", 104, with([](AlarmInputs& a) { a.checkColumn = 7; a.checkChar = 'A'; }),
         "7\"A\" - Invalid Character!", "7文字目\"A\" - 不正文字検出!", nullptr, nullptr},
        {"invalid % at 3", 104, with([](AlarmInputs& a) { a.checkColumn = 3; a.checkChar = '%'; }),
         "3\"%\" - Invalid Character!", "3文字目\"%\" - 不正文字検出!", nullptr, nullptr},
        {"invalid byte 0x81 at 20", 104, with([](AlarmInputs& a) { a.checkColumn = 20; a.checkChar = char(0x81); }),
         "20\"\\x81\" - Invalid Character!", "20文字目\"\\x81\" - 不正文字検出!", nullptr, nullptr},
        {"double point at 9", 105, with([](AlarmInputs& a) { a.checkColumn = 9; }), "9th - Double decimal points!",
         "9文字目 - 小数点重複!", nullptr, nullptr},
        {"reverse arc", 106, inputs(), "Over Offset - Reverse Arc!(12Line)", "過剰オフセット - 円弧が反転!(12行目)",
         "Over Offset - Reverse Arc!", "過剰オフセット - 円弧が反転!"},
        {"offset alarm", 107, inputs(), "Over Offset - Alarm(12Line)", "過剰オフセット - アラーム(12行目)", nullptr,
         nullptr},
        {"line too long", 108, inputs(), "NC line too long!", "NC行が長すぎます!", nullptr, nullptr},
        {"subprogram not found", 109, with([](AlarmInputs& a) { a.subprogramName = "O0012"; }),
         "Subprogram not found!(O0012)", "サブプログラムが見つかりません!(O0012)", nullptr, nullptr},
        {"subprogram name with a stray byte", 109, with([](AlarmInputs& a) { a.subprogramName = "P\x81\xe3\x81\x82"; }),
         "Subprogram not found!(P\\x81あ)", "サブプログラムが見つかりません!(P\\x81あ)", nullptr, nullptr},
        {"nesting", 110, inputs(), "Subprogram nesting too deep!", "サブプログラムの呼び出しが深すぎます!", nullptr,
         nullptr},
        {"repeat count", 111, inputs(), "Subprogram repeat count not supported!",
         "サブプログラムの繰り返し回数は使えません!", nullptr, nullptr},
        {"outside the folder", 112, with([](AlarmInputs& a) { a.subprogramName = "../x"; }),
         "Subprogram outside the program folder!(../x)", "プログラムのフォルダ外のサブプログラムです!(../x)", nullptr,
         nullptr},
        {"cycle repeat count", 113, inputs(), "Repeat count over 9999!", "繰り返し回数が9999を超えています!", nullptr,
         nullptr},
        {"NURBS: too many points", 114, with([](AlarmInputs& a) { a.nurbsFault = 1; a.nurbsLine = 1003; }),
         "NURBS Error - more than 1000 control points!(1003Line)", "NURBSエラー - 制御点が1000個を超えています!(1003行目)",
         nullptr, nullptr},
        {"NURBS: too many knots", 114, with([](AlarmInputs& a) { a.nurbsFault = 2; a.nurbsLine = 9; }),
         "NURBS Error - more than 1010 knots!(9Line)", "NURBSエラー - ノットが1010個を超えています!(9行目)", nullptr,
         nullptr},
        {"NURBS: order", 114, with([](AlarmInputs& a) { a.nurbsFault = 3; a.nurbsLine = 9; }),
         "NURBS Error - order not from 1 to 16!(9Line)", "NURBSエラー - 階数が1から16の範囲外です!(9行目)", nullptr,
         nullptr},
        {"NURBS: too few points", 114, with([](AlarmInputs& a) { a.nurbsFault = 4; a.nurbsLine = 9; }),
         "NURBS Error - fewer control points than the order!(9Line)", "NURBSエラー - 制御点が階数より少ないです!(9行目)",
         nullptr, nullptr},
        {"NURBS: knots", 114, with([](AlarmInputs& a) { a.nurbsFault = 5; a.nurbsLine = 9; }),
         "NURBS Error - decreasing knots!(9Line)", "NURBSエラー - ノットが減少しています!(9行目)", nullptr, nullptr},
        {"NURBS: weight", 114, with([](AlarmInputs& a) { a.nurbsFault = 6; a.nurbsLine = 9; }),
         "NURBS Error - weight not above 0!(9Line)", "NURBSエラー - 重みが0以下です!(9行目)", nullptr, nullptr},
        {"NURBS: not finite", 114, with([](AlarmInputs& a) { a.nurbsFault = 7; a.nurbsLine = 9; }),
         "NURBS Error - value not finite!(9Line)", "NURBSエラー - 値が有限ではありません!(9行目)", nullptr, nullptr},
        {"NURBS: input ended", 114, with([](AlarmInputs& a) { a.nurbsFault = 8; a.nurbsLine = 9; }),
         "NURBS Error - the program ends before the last knot!(9Line)",
         "NURBSエラー - 最後のノットの前にプログラムが終わっています!(9行目)", nullptr, nullptr},
        {"NURBS: compensation", 114, with([](AlarmInputs& a) { a.nurbsFault = 9; a.nurbsLine = 9; }),
         "NURBS Error - no curve under cutter compensation!(9Line)",
         "NURBSエラー - 工具径補正中の曲線は使えません!(9行目)", nullptr, nullptr},
        {"NURBS: no curve", 114, with([](AlarmInputs& a) { a.nurbsFault = 10; a.nurbsLine = 9; }),
         "NURBS Error - no curve read for the move!(9Line)", "NURBSエラー - 移動の曲線が読まれていません!(9行目)",
         nullptr, nullptr},
        {"NURBS: a fault without a name", 114, with([](AlarmInputs& a) { a.nurbsFault = 77; a.nurbsLine = 9; }),
         "NURBS Error - invalid curve!(9Line)", "NURBSエラー - 不正な曲線!(9行目)", nullptr, nullptr},
        {"number too long", 115, inputs(), "NC number too long!", "NC数値が長すぎます!",
         "NC number too long!", "NC数値が長すぎます!"},
        {"a tool change to a slot the table does not define", 116,
         with([](AlarmInputs& a) { a.missingTool = 99; }), "Tool not in the tool table!(T99)",
         "工具設定ファイルにない工具です!(T99)", nullptr, nullptr},
        {"past the NC codes", 117, inputs(), "", "", nullptr, nullptr},
        {"negative", -1, inputs(), "", "", nullptr, nullptr},
    };
    // The "%d" must come out literally. If the path were ever used as a printf format, the
    // expected "/nc/100%d.nc(12)" would no longer match.
    const std::string path = "/nc/100%d.nc";
    for (const Case& c : cases) {
        for (bool english : {true, false}) {
            for (int logFlag : {0, 1}) {
                // Adds the row name, language and output kind to a failure report, since the same
                // assertions run for all combinations.
                SCOPED_TRACE(testing::Message() << c.what << (english ? " english" : " japanese")
                                                << (logFlag ? " log" : " box"));
                // Must be constructed before msg_show_alarm, and lives for one pass of the inner
                // loop, so the next pass starts from the language that was set before the test.
                LanguageScope language(english);
                // A fresh notifier per pass lets the size check below count the events of a single
                // call.
                CapturingNotifier out;
                msg_show_alarm(out, logFlag, path, c.code, c.in);
                const char* box = english ? c.englishBox : c.japaneseBox;
                // A missing log text falls back to the box text of the same language, never to the
                // other language.
                const char* log = english ? (c.englishLog ? c.englishLog : box) : (c.japaneseLog ? c.japaneseLog : box);
                // The box text decides for both outputs, so a silent code is also checked to leave
                // no log entry. The continue skips the checks that need an event.
                if (*box == '\0') {
                    EXPECT_TRUE(out.events.empty());
                    continue;
                }
                // ASSERT rather than EXPECT, because events[0] would be read out of range on an
                // empty vector. A failure here ends the whole test, including the remaining rows.
                ASSERT_EQ(out.events.size(), 1u);
                const CapturingNotifier::Event& e = out.events[0];
                if (logFlag == 0) {
                    EXPECT_EQ(e.kind, 'b');
                    EXPECT_EQ(e.text, path + "(12)") << "the box names the program and its line";
                    EXPECT_EQ(e.caption, box);
                } else {
                    EXPECT_EQ(e.kind, 'l');
                    // The log entry carries the line number but not the program path, for example
                    // "(12) - Arbor interfered." for code 2.
                    EXPECT_EQ(e.text, std::string("(12) - ") + log);
                }
            }
        }
    }
}

// Uses a HostNotifier with a real log file and a recording window in place of the capturing
// notifier, to check that the flag routes a message to one of the two and that the file receives
// the exact text.
TEST(AlarmTable, LogEntryGoesIntoTheOpenLogAsItStands) {
    TempDir dir;
    LanguageScope language(true);
    RecordingMessageHost window;
    LogState log;
    txt_log_open(log, dir.dir());
    // Stops here if the log did not open, as the file comparisons below would then mean nothing.
    ASSERT_NE(log.file, nullptr);
    HostNotifier out(window, log);
    AlarmInputs in = inputs();
    in.checkColumn = 4;
    // A percent sign in the message checks that it also reaches the file unchanged.
    in.checkChar = '%';
    // Flag 1 goes to the log file and flag 0, in the next call, to the window. Two different codes
    // are used so that a message sent to the wrong place shows up in the comparisons.
    msg_show_alarm(out, 1, "/nc/a.nc", 104, in);
    msg_show_alarm(out, 0, "/nc/a.nc", 102, in);
    // The log is closed before the file is read, so that no text is still waiting in a buffer.
    txt_log_close(log);
    // Whole-file equality proves that no line break or other decoration is added to the entry, and
    // that the box message of code 102 did not reach the log as well. The 4 before the quoted
    // character is checkColumn.
    EXPECT_EQ(read_file(log.logPath), "(12) - 4\"%\" - Invalid Character!");
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, "/nc/a.nc(12)");
    EXPECT_EQ(window.boxes[0].caption, "Zero Feedrate!");
    EXPECT_FALSE(window.boxes[0].question);
    // With the log closed nothing is written and nothing fails.
    msg_show_alarm(out, 1, "/nc/a.nc", 102, in);
    // The file must be the same as before the call. The path is still readable from the closed log
    // state.
    EXPECT_EQ(read_file(log.logPath), "(12) - 4\"%\" - Invalid Character!");
}

// Checks which guidance values raise the question and what number comes back.
TEST(AlarmTable, DetailDisplayQuestion) {
    // A null text marks a row in which no question may be asked; its caption is null too.
    struct Case { int32_t guidance; bool answer; bool english; int want; const char* text; const char* caption; };
    // Guidance 2 gives 1 and guidance 0 or 7 gives 0, all without asking; only 1 asks and returns
    // the answer as 1 or 0. In the rows without a question the prepared answer is the opposite of
    // the wanted result, so code that used the answer there would fail.
    const Case cases[] = {
        {2, false, true, 1, nullptr, nullptr},
        {1, true, true, 1, "Detail Display?", "Skip Displaying"},
        {1, false, true, 0, "Detail Display?", "Skip Displaying"},
        {1, true, false, 1, "精度を上げても良いですか？", "現在表示が間引かれています"},
        {1, false, false, 0, "精度を上げても良いですか？", "現在表示が間引かれています"},
        {0, true, true, 0, nullptr, nullptr},
        {7, true, false, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "guidance " << c.guidance << " answer " << c.answer);
        LanguageScope language(c.english);
        CapturingNotifier out;
        out.answer = c.answer;
        EXPECT_EQ(msg_ask_detail_display(out, c.guidance), c.want);
        // Leaving here also keeps the null text and caption out of the string comparisons below,
        // where they would be undefined behaviour.
        if (!c.text) {
            EXPECT_TRUE(out.events.empty());
            continue;
        }
        // Exactly one question is expected, and the indexing that follows depends on it.
        ASSERT_EQ(out.events.size(), 1u);
        EXPECT_EQ(out.events[0].kind, 'q');
        EXPECT_EQ(out.events[0].text, c.text);
        EXPECT_EQ(out.events[0].caption, c.caption);
    }
}

} // namespace
