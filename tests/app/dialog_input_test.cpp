// Number fields of the window's dialogs, through the program on the headless platform: a field
// that holds no number is named in a box under the dialog's caption, the dialog stays open with
// everything typed in it, and once the field holds a number OK stores all of it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/app/app_program.h"

namespace {

using H = HeadlessPlatform;

struct Case {
    const char* name;
    bool english;
    uint32_t command;
    int32_t dialog;
    std::vector<H::DialogStep> steps;  // typing, an OK the program refuses, the repair
    std::vector<std::string> boxes;    // the texts of the boxes shown, in order
    std::function<void(App&)> check;   // what the OK after the repair stored
};

}  // namespace

TEST(DialogInput, AFieldThatIsNoNumberIsNamedAndTheDialogStaysOpen)
{
    const Case cases[] = {
        {"two corners with XMIN of letters",
         true, 32787, 148,
         {H::type(145, "50"), H::type(142, "abc"), H::click(kIdOk), H::type(142, "5")},
         {"\"XMIN\" is not a number: abc"},
         [](App& a) {
             EXPECT_DOUBLE_EQ(a.work.originX, 5.0);
             EXPECT_DOUBLE_EQ(a.work.maxX, 50.0) << "the value typed before the refusal is kept";
         }},
        {"two corners with a field emptied, in Japanese",
         false, 32787, 148,
         {H::type(146, ""), H::click(kIdOk), H::type(146, "40")},
         {"「YMAX」が数値ではありません: "},
         [](App& a) { EXPECT_DOUBLE_EQ(a.work.maxY, 40.0); }},
        {"a number with letters after it",
         true, 32787, 148,
         {H::type(147, "12mm"), H::click(kIdOk), H::type(147, "12")},
         {"\"ZMAX\" is not a number: 12mm"},
         [](App& a) { EXPECT_DOUBLE_EQ(a.work.topZ, 12.0); }},
        {"the offset by letters",
         true, 32788, 201,
         {H::click(205), H::type(206, "abc"), H::click(kIdOk), H::type(206, "-1")},
         {"\"Offset Value\" is not a number: abc"},
         [](App& a) { EXPECT_FLOAT_EQ(a.work.heights[0], 4.0f) << "offset by -1 along Z, not by 0"; }},
        {"the origin-based box names the frame of the field",
         true, 32901, 275,
         {H::type(1360, "x"), H::click(kIdOk), H::type(1360, "2")},
         {"\"X Position and Width / Left Margin\" is not a number: x"},
         [](App& a) { EXPECT_DOUBLE_EQ(a.settings.dmf.initial_size2.values[0][1], 2.0); }},
        {"a work coordinate takes an expression, not letters",
         true, 32884, 263,
         {H::click(1131) /* the controller file stays */, H::type(1290, "10+2.5"), H::leave(1290), H::type(1291, "y"), H::leave(1291), H::click(kIdOk),
          H::type(1291, "3-2")},
         {"\"Workpiece Coordinate / 1(G54)\" is not a number: y"},
         [](App& a) {
             EXPECT_DOUBLE_EQ(a.offsets.workOffsets.offset[1][0], 12.5);
             EXPECT_DOUBLE_EQ(a.offsets.workOffsets.offset[1][1], 1.0);
         }},
        {"another page of work coordinates waits for a number",
         true, 32884, 263,
         {H::click(1131), H::type(1292, "z"), H::tab(1070, 1), H::type(1292, "7")},
         {"\"Workpiece Coordinate / 1(G54)\" is not a number: z"},
         [](App& a) { EXPECT_DOUBLE_EQ(a.offsets.workOffsets.offset[1][2], 7.0); }},
    };
    for (const Case& c : cases) {
        Program p({"-D(10,8,5,0,0,0)"}, kCoarseIni);
        p.core.steps_always = true;
        if (c.english) write_file(p.dir.file("velmor.mes"), "");
        bool ran = false;
        p.core.after_steps = [&](App& a) {
            ran = true;
            p.platform.dialog_scripts.push_back({c.dialog, c.steps, true});
            a.platform.send_command(c.command);
            ASSERT_FALSE(p.platform.dialogs.empty()) << c.name;
            const H::DialogRecord& r = p.platform.dialogs.back();
            EXPECT_EQ(r.dialog, c.dialog) << c.name;
            EXPECT_EQ(r.refused, 0) << c.name << ": the dialog was open for every step";
            EXPECT_EQ(r.result, 1) << c.name;
            std::vector<std::string> texts;
            for (const H::Box& b : p.platform.boxes) {
                texts.push_back(b.text);
                EXPECT_EQ(b.caption, r.caption) << c.name;
            }
            EXPECT_EQ(texts, c.boxes) << c.name;
            c.check(a);
            app_request_exit(a);
        };
        p.run();
        EXPECT_TRUE(ran) << c.name;
    }
}
