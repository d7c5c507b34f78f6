// The simple settings dialogs through the application on the headless platform: the commands
// that open them, what each shows (texts, formats, checks, swatches), what OK stores and Cancel
// keeps, English mode, batch mode, the [Save] flags written back at exit, and the rule that
// posted messages wait for the dialog to close while timers tick.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/core_subsystems.h"
#include "app/dialogs/settings_dialogs.h"
#include "core/command_ids.h"
#include "core/lang.h"
#include "platform/headless/headless.h"
#include "resources/resources.h"
#include "sim/run_pause.h"
#include "test_util.h"
#include "tests/app/program_fixture.h"
#include "tests/app/log_lines.h"

namespace {

using H = HeadlessPlatform;

// The application without its window; commands go through its dispatch.
struct Shell {
    // The UI language is set outside the App, so the constructor sets it explicitly and the
    // destructor puts it back. Code that relies on the language, such as a direct dlg_volume_text
    // call, must run while its Shell is alive.
    explicit Shell(bool english = false)
    {
        ui_set_english(english);
        // The log goes into the private folder, which lets the batch mode test read velmor.log
        // from there.
        app.settings.output.log_dir = dir.dir();
    }
    // Puts Japanese back, or an English case would change the texts seen by the next test in the
    // same process.
    ~Shell() { ui_set_english(false); }
    // The order of these members matters: app holds on to platform and core, so it is declared
    // after them and is destroyed first, while the folder that takes its log still exists.
    TempDir dir;
    HeadlessPlatform platform;
    CoreSubsystems core;
    App app{platform, core};
    // Calls the dispatch directly rather than posting, so the dialog has been opened, played from
    // its script and closed by the time this returns.
    void command(uint32_t id) { app_on_command(app, msg_command(id)); }
    // Needs at least one recorded dialog, since back() of an empty list is undefined. Callers
    // check the count or the dialog's result first.
    const H::DialogRecord& last() const { return platform.dialogs.back(); }
};

// The program in a private folder, with a hook at the end of its start-up steps.
struct Steps : CoreSubsystems {
    // Set by a test before app_winmain is called. When left empty the start-up steps run
    // unchanged.
    std::function<void(App&)> after_steps;
    void cfg_run_command_line_steps(App& app) override
    {
        // The base steps go first, so the hook sees the state the command line left and can drive
        // the application before the hook returns to start-up.
        CoreSubsystems::cfg_run_command_line_steps(app);
        if (after_steps) after_steps(app);
    }
};

// Writes velmor.ini before start is called. Other files the program needs can still be added
// between construction and app_winmain, as the last test does with its tool table and job.
struct Program : ProgramFixture<Steps> {
    Program(const std::vector<std::string>& args, const std::string& ini)
    {
        write_file(dir.file("velmor.ini"), ini);
        start(args);
    }
};

// Keeps the order of the control list, so a comparison with a list of ids tests the order as well
// as the set.
std::vector<int32_t> checked(const std::vector<ControlState>& controls)
{
    std::vector<int32_t> out;
    for (const ControlState& c : controls)
        if (c.checked) out.push_back(c.id);
    return out;
}

}  // namespace

// Each command opens its dialog over the values held; OK stores the working copy, Cancel
// keeps the values.
TEST(SettingsDialogs, CommandsOpenTheirDialogsAndOkStores)
{
    // `before` may be empty and then the defaults stand. `ok` says how the dialog is closed after
    // the last step, and `check` gets the application afterwards together with the record of the
    // dialog.
    struct Case {
        const char* name;
        uint32_t command;
        int32_t dialog;
        std::function<void(App&)> before;
        std::vector<H::DialogStep> steps;
        bool ok;
        std::function<void(const App&, const H::DialogRecord&)> check;
    };
    const Case cases[] = {
        {"162 shows EXPAND RATE with %4.2f", 32812, 162, {}, {}, true,
         [](const App& a, const H::DialogRecord& r) {
             // shown() gives the text as the dialog opened, not what was typed later: the 137 case
             // below types 7.25 into 130 and still expects 5.00 from it.
             EXPECT_EQ(r.shown(164).text, "5.00");
             EXPECT_DOUBLE_EQ(a.settings.define.expand_rate, 5.0);
         }},
        {"162 stores what was typed", 32812, 162, {}, {H::type(164, "7.5")}, true,
         [](const App& a, const H::DialogRecord&) { EXPECT_DOUBLE_EQ(a.settings.define.expand_rate, 7.5); }},
        {"162 cancelled keeps the rate", 32812, 162, {}, {H::type(164, "7.5")}, false,
         [](const App& a, const H::DialogRecord&) { EXPECT_DOUBLE_EQ(a.settings.define.expand_rate, 5.0); }},
        {"162 reads 12.25 under the comma locale", 32812, 162, [](App& a) { a.settings.define.expand_rate = 1.5; },
         {H::type(164, "12.25")}, true,
         [](const App& a, const H::DialogRecord& r) {
             // The stored 1.5 is shown with two decimals, and the typed 12.25 must arrive with its
             // fraction whole.
             EXPECT_EQ(r.shown(164).text, "1.50");
             EXPECT_DOUBLE_EQ(a.settings.define.expand_rate, 12.25);
         }},
        {"127 shows No and stores Yes", 122, 127, {}, {H::click(126)}, true,
         [](const App& a, const H::DialogRecord& r) {
             // Control 124 is No and 126 is Yes. The click on 126 must also clear 124, which is
             // why the closed list is expected to hold 126 alone.
             EXPECT_EQ(checked(r.opened), std::vector<int32_t>{124});
             EXPECT_EQ(checked(r.closed), std::vector<int32_t>{126});
             EXPECT_EQ(a.settings.define.update_full, 1);
         }},
        {"127 cancelled after choosing keeps the rule", 122, 127, [](App& a) { a.settings.define.update_full = 1; },
         {H::click(124)}, false,
         [](const App& a, const H::DialogRecord& r) {
             // A held value of 1 opens the dialog on Yes. The click on No changes the buttons
             // only, and cancelling drops it.
             EXPECT_EQ(checked(r.opened), std::vector<int32_t>{126});
             EXPECT_EQ(a.settings.define.update_full, 1);
         }},
        {"137 shows the eight sizes and stores them", 128, 137, {},
         {H::type(130, "7.25"), H::type(136, " 2"), H::type(133, "x"), H::click(kIdOk), H::type(133, "0.2")}, true,
         [](const App& a, const H::DialogRecord& r) {
             // The eight edit fields have the consecutive ids 129 to 136, so field k is 129 + k:
             // 130 opens at 5.00 as the welding width and 136 at 1.00 as the hera width.
             const char* want[8] = {"0.50", "5.00", "1.00", "3.00", "0.10", "1.00", "1.00", "1.00"};
             for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(r.shown(129 + k).text, want[k]) << 129 + k;
             const EditToolSizes& e = a.settings.define.edit_tool_sizes;
             EXPECT_FLOAT_EQ(e.weldingHeight, 0.5f);
             EXPECT_FLOAT_EQ(e.weldingWidth, 7.25f);
             // Typed as " 2", so a leading space must not stop the number from being read.
             EXPECT_FLOAT_EQ(e.heraWidth, 2.0f);
             EXPECT_FLOAT_EQ(e.paperDepth, 0.2f) << "a text that is no number is refused, the one typed over it stored";
         }},
        {"137 cancelled keeps the sizes", 128, 137, {}, {H::type(129, "9")}, false,
         [](const App& a, const H::DialogRecord&) {
             EXPECT_FLOAT_EQ(a.settings.define.edit_tool_sizes.weldingHeight, 0.5f);
         }},
        {"236 with level 9 only", 32852, 236, {}, {H::click(1177)}, true,
         [](const App& a, const H::DialogRecord&) {
             // blockSkip is the overall switch and follows from the boxes: one level on is enough
             // to make it 1. Level n has the box 1168 + n, so the click on 1177 turns on level 9.
             EXPECT_EQ(a.controller.blockSkip, 1);
             for (size_t level = 1; level <= 9; ++level)
                 EXPECT_EQ(a.controller.blockSkipLevel[level], level == 9 ? 1 : 0) << level;
         }},
        {"236 with every level off", 32852, 236,
         [](App& a) {
             // Levels 1 and 4 start on, so boxes 1169 and 1172 open checked. One click on each
             // turns it off, and with no level left the overall switch must fall to 0 as well.
             a.controller.blockSkipLevel[1] = a.controller.blockSkipLevel[4] = 1;
             a.controller.blockSkip = 1;
         },
         {H::click(1169), H::click(1172)}, true,
         [](const App& a, const H::DialogRecord& r) {
             EXPECT_EQ(checked(r.opened), (std::vector<int32_t>{1169, 1172}));
             EXPECT_EQ(a.controller.blockSkip, 0);
             // Compares the whole array, including index 0, which belongs to none of the nine
             // levels.
             EXPECT_EQ(a.controller.blockSkipLevel, (std::array<uint8_t, 10>{}));
         }},
        {"236 cancelled keeps the levels", 32852, 236, {}, {H::click(1170)}, false,
         [](const App& a, const H::DialogRecord& r) {
             EXPECT_EQ(checked(r.closed), std::vector<int32_t>{1170}) << "the box showed the click";
             EXPECT_EQ(a.controller.blockSkip, 0);
             EXPECT_EQ(a.controller.blockSkipLevel[2], 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new application for each case, so a value stored by one case cannot become the
        // starting value of the next.
        Shell s;
        if (c.before) c.before(s.app);
        // The script has to be queued before the command, because the dialog runs to its end
        // inside the command call.
        s.platform.dialog_scripts.push_back({c.dialog, c.steps, c.ok});
        s.command(c.command);
        // Stops the case here if no dialog opened, as last() below would otherwise read an empty
        // list.
        ASSERT_EQ(s.platform.dialogs.size(), 1u);
        EXPECT_EQ(s.last().dialog, c.dialog);
        EXPECT_EQ(s.last().result, c.ok ? 1 : 0);
        // The 137 case that presses OK over "x" expects 0 here too, so this count does not stand
        // for an OK that the dialog turned down.
        EXPECT_EQ(s.last().refused, 0);
        c.check(s.app, s.last());
    }
}

// A zoom rate that is no number above 0 would lose the view: it is refused with a message and
// the dialog stays open for another.
TEST(SettingsDialogs, ExpandRateRefusesWhatIsNoRateAbove0)
{
    // "inf" can be read as a number above 0 by common parsers, so it is tried beside zero, a
    // negative value and plain text.
    for (const char* bad : {"0", "-2", "abc", "inf"}) {
        Shell s(true);
        // The first OK meets the bad text and must leave the dialog open, or the 2.5 could not be
        // typed. The closing OK then stores it.
        s.platform.dialog_scripts.push_back({162, {H::type(164, bad), H::click(kIdOk), H::type(164, "2.5")}, true});
        s.command(32812);
        // Exactly one box: the OK over the bad text raised it, and the OK over 2.5 raised none.
        ASSERT_EQ(s.platform.boxes.size(), 1u) << bad;
        EXPECT_EQ(s.platform.boxes[0].text, "The expand rate must be a number above 0.");
        EXPECT_EQ(s.platform.boxes[0].caption, "Expand Rate");
        EXPECT_EQ(s.last().result, 1);
        EXPECT_DOUBLE_EQ(s.app.settings.define.expand_rate, 2.5) << bad;
    }
}

// Volumes are held in cubic mm. With the m3 flag they are divided by 1e9 and shown with six
// decimals, so 1234567890.5 becomes 1.234568; without it they get three decimals. The limit counts
// characters, not bytes: "-123456789012.250 (立法mm)" has exactly 24 characters and stays whole
// although the two kanji take several bytes each in UTF-8.
TEST(SettingsDialogs, CutVolumeShowsTheVolumeInItsUnitCutTo24Characters)
{
    struct Case {
        bool english;
        double volume;
        int32_t m3;
        const char* want;
    };
    const Case cases[] = {
        {true, 1234567890.5, 1, "1.234568 (Cubic m)"},
        {false, 1234567890.5, 1, "1.234568 (立方m)"},
        {true, -12.5, 0, "-12.500 (Cubic mm)"},
        {false, 250.0, 0, "250.000 (立法mm)"},
        {true, 1234567890.5, 0, "1234567890.500 (Cubic mm"},  // 25 characters formatted, 24 shown
        {false, -123456789012.25, 0, "-123456789012.250 (立法mm)"},  // 24 exactly
        {false, -1234567890123.25, 0, "-1234567890123.250 (立法mm"},
    };
    for (const Case& c : cases) {
        Shell s(c.english);
        s.app.work_state.removed_volume = c.volume;
        s.app.settings.define.volume_in_m3 = c.m3;
        s.platform.dialog_scripts.push_back({220, {}, true});
        // The result is 1 for OK and 0 for closing the window, though this dialog only shows a
        // value and stores nothing.
        EXPECT_EQ(dlg_cut_volume(s.app), 1);
        EXPECT_EQ(s.last().shown(1036).text, c.want) << c.volume;
        // The text function is also called directly with the same values, while the Shell still
        // holds the language of the case.
        EXPECT_EQ(dlg_volume_text(c.volume, c.m3), c.want);
    }
    // A volume of any size is formatted whole, then cut.
    const std::string huge = dlg_volume_text(1e300, 1);
    // 1e300 cubic mm is 1e291 cubic m, a number of 292 digits. The first 24 characters are digits
    // of one byte each, so size() counts characters here.
    EXPECT_EQ(huge.size(), 24u);
    // Only the leading digits are compared, as a double carries about 16 significant digits and
    // those further on need not be 0.
    EXPECT_EQ(huge.substr(0, 8), "10000000");

    Shell s;
    s.platform.dialog_scripts.push_back({220, {}, false});
    EXPECT_EQ(dlg_cut_volume(s.app), 0) << "closing the window";
}

// 219: a pen button or its swatch, or Clear All, chooses and ends the dialog; the swatches show
// the applied pen colours; Cancel leaves 0.
TEST(SettingsDialogs, StripPenChoosesByButtonOrSwatch)
{
    // `ok` is false in all the cases on purpose. A pen click has to end the dialog by itself with
    // result 1; if it merely selected, the script would go on to cancel and the result would be 0.
    struct Case {
        const char* name;
        std::vector<H::DialogStep> steps;
        bool ok;
        int want_result;
        int32_t want_pen;
    };
    const Case cases[] = {
        {"cancelled", {}, false, 0, 0},
        {"pen 4's button", {H::click(1047)}, false, 1, 4},
        {"pen 6's swatch", {H::click(1042)}, false, 1, 6},
        {"pen 1's button", {H::click(1020)}, false, 1, 1},
        {"Clear All", {H::click(1024)}, false, 1, 8},
    };
    for (const Case& c : cases) {
        Shell s;
        // Starts from a pen other than 0, so the cancelled case proves that the old choice is
        // cleared rather than kept.
        s.app.dialogs.values.strip_pen = 5;  // what the last strip chose
        // Gives each pen a different colour, so that two swatches swapped with each other would be
        // noticed.
        for (int k = 1; k <= 7; ++k) s.app.settings.colours.colours[size_t(k)] = colour_rgb(10 * k, 20 + k, 200 - k);
        s.platform.dialog_scripts.push_back({219, c.steps, c.ok});
        EXPECT_EQ(dlg_strip_pen(s.app), c.want_result) << c.name;
        EXPECT_EQ(s.app.dialogs.values.strip_pen, c.want_pen) << c.name;
        // The swatch ids in pen order. They jump from 1032 to 1040 between pens 3 and 4, so they
        // cannot be computed from the pen number.
        const int32_t swatches[7] = {1030, 1031, 1032, 1040, 1041, 1042, 1043};
        for (int k = 1; k <= 7; ++k) {
            // The record holds colours as 0xRRGGBB: pen 1 is (10, 21, 199) and gives 0x0A15C7.
            const uint32_t rgb = uint32_t(10 * k) << 16 | uint32_t(20 + k) << 8 | uint32_t(200 - k);
            EXPECT_EQ(s.last().shown(swatches[k - 1]).colour, rgb) << c.name << " pen " << k;
        }
    }
}

// Unlike the strip dialog, a click here only selects, and OK is needed to store. The value 99
// stands for the paint choice and 1 to 7 for the pens. A swatch checks the button of its pen, so
// swatch 1041 leaves 1044 checked.
TEST(SettingsDialogs, EmphasisChoosesAPenOrThePaintOnAWorkingCopy)
{
    struct Case {
        const char* name;
        std::vector<H::DialogStep> steps;
        bool ok;
        int32_t want_pen;
        double want_width;
        int32_t checked_at_close;
    };
    const Case cases[] = {
        {"opened and confirmed", {}, true, 99, 3.0, 1025},
        {"pen 5 by its swatch, width typed", {H::click(1041), H::type(1341, "4.5")}, true, 5, 4.5, 1044},
        {"pen 2, then the paint mark by its swatch", {H::click(1021), H::click(1029)}, true, 99, 3.0, 1025},
        {"pen 7 by its button, cancelled", {H::click(1046), H::type(1341, "1")}, false, 99, 3.0, 1046},
    };
    for (const Case& c : cases) {
        Shell s;
        // Swatch 1029 takes its colour from entry 11 of the colour table, outside the entries 1 to
        // 7 used for the pens.
        s.app.settings.colours.colours[11] = colour_rgb(1, 2, 3);
        s.platform.dialog_scripts.push_back({272, c.steps, c.ok});
        EXPECT_EQ(dlg_emphasis_pen(s.app), c.ok ? 1 : 0) << c.name;
        EXPECT_EQ(s.app.dialogs.values.emphasis_pen, c.want_pen) << c.name;
        EXPECT_DOUBLE_EQ(s.app.dialogs.values.emphasis_width, c.want_width) << c.name;
        EXPECT_EQ(checked(s.last().opened), std::vector<int32_t>{1025}) << c.name;
        // For the cancelled case this is pen 7's button while the stored pen is still 99, which
        // shows that the click reached the dialog and was then discarded.
        EXPECT_EQ(checked(s.last().closed), std::vector<int32_t>{c.checked_at_close}) << c.name;
        // The width is padded to eight characters, three spaces before "3.000". It is the opening
        // text, so the case that types 4.5 expects it too.
        EXPECT_EQ(s.last().shown(1341).text, "   3.000") << c.name;
        EXPECT_EQ(s.last().shown(1029).colour, 0x010203u) << c.name << ": the paint colour";
    }
}

// The rule is 1 for the higher surface (button 1342) and -1 for the lower (button 1343). The last
// case confirms without a click, so OK must write back the held -1 and not a default.
TEST(SettingsDialogs, MergeRuleOnAWorkingCopy)
{
    struct Case {
        int32_t rule;
        std::vector<H::DialogStep> steps;
        bool ok;
        int32_t want;
        int32_t shown;
    };
    const Case cases[] = {
        {1, {H::click(1343)}, true, -1, 1342},
        {1, {H::click(1343)}, false, 1, 1342},
        {-1, {H::click(1342)}, true, 1, 1343},
        {-1, {}, true, -1, 1343},
    };
    for (const Case& c : cases) {
        Shell s;
        s.app.dialogs.values.merge_rule = c.rule;
        s.platform.dialog_scripts.push_back({273, c.steps, c.ok});
        dlg_merge_rule(s.app);
        EXPECT_EQ(s.app.dialogs.values.merge_rule, c.want);
        EXPECT_EQ(checked(s.last().opened), std::vector<int32_t>{c.shown});
    }
}

// English mode puts the English caption and labels in place; Japanese mode keeps the template's.
TEST(SettingsDialogs, EnglishTextsReplaceTheTemplateTexts)
{
    // `labels` pairs a control id with its English text. It holds a selection of the controls for
    // some dialogs, such as levels 1, 2 and 9 of the block skip.
    struct Case {
        int32_t dialog;
        std::function<int(App&)> open;
        const char* caption;
        std::vector<std::pair<int32_t, const char*>> labels;
    };
    const Case cases[] = {
        {127, dlg_resize_rule, "Resize Work by Resizing Window",
         {{123, "Auto Resize Work"}, {124, "No(&N)"}, {126, "Yes(&Y)"}, {kIdCancel, "Cancel"}}},
        {162, dlg_expand_rate, "Expand Rate", {{1198, "Expand Rate :"}}},
        {137, dlg_tool_parameters, "Tool Parameter",
         {{1216, "Welding Height(&Y):"}, {1217, "Welding Depth(&U):"}, {1218, "Grinder Depth(&G):"},
          {1219, "Grinder Width(&I):"}, {1220, "Sander Depth(&F):"}, {1221, "Sander Width(&E):"},
          {1222, "Brush Width(&K):"}, {1223, "Hera Width(&R):"}}},
        {207, dlg_initial_condition, "Initial Condition",
         {{1200, "Window"}, {209, "Position and Size"}, {210, "Command Menu"}, {213, "Tool Dialog"},
          {1201, "Save Color"}, {211, "Work Color"}, {214, "Tool Color"}, {215, "Line Color"}, {212, "Background"}}},
        {236, dlg_block_skip, "Optional Block Skip", {{1169, "/ or /1"}, {1170, "/2"}, {1177, "/9"}}},
        {220, dlg_cut_volume, "Cutting Volume",
         {{1206, "Volume:"}, {1207, "+ :Increase"}, {1208, "- :Decrease"}, {kIdOk, "OK(&O)"}}},
        {273, dlg_merge_rule, "Merge Work", {{1342, "Higher"}, {1343, "Lower"}}},
        {219, dlg_strip_pen, "Clear Penki",
         {{1020, "Pen1(&1)"}, {1021, "Pen2(&2)"}, {1022, "Pen3(&3)"}, {1047, "Pen4(&4)"}, {1044, "Pen5(&5)"},
          {1045, "Pen6(&6)"}, {1046, "Pen7(&7)"}, {1024, "Clear All(&A)"}}},
        {272, dlg_emphasis_pen, "Emphasis Pen or Penki Color",
         {{1020, "Pen1(&1)"}, {1046, "Pen7(&7)"}, {1025, "Penki(&P)"}, {1340, "Width : "}}},
    };
    for (const Case& c : cases) {
        // The expected Japanese texts are read from the resource itself, so a change of wording in
        // the template needs no change here.
        const DialogTemplate* t = res_dialog(c.dialog);
        ASSERT_NE(t, nullptr) << c.dialog;
        for (bool english : {true, false}) {
            Shell s(english);
            // No script is queued, so the dialog opens with its texts in place and closes again
            // without any step.
            c.open(s.app);
            ASSERT_EQ(s.platform.dialogs.size(), 1u) << c.dialog;
            const H::DialogRecord& r = s.last();
            EXPECT_EQ(r.dialog, c.dialog);
            EXPECT_EQ(r.caption, english ? c.caption : t->caption) << c.dialog;
            // Guards the test itself: if both captions were equal, the comparison above would pass
            // without any text having been replaced.
            EXPECT_NE(std::string(t->caption), c.caption) << c.dialog << ": the template's caption is Japanese";
            for (const auto& [id, text] : c.labels) {
                // Stays empty when the template has no control with this id, and Japanese mode
                // then expects an empty text.
                std::string tmpl_text;
                for (const DialogControl& ctl : t->controls)
                    if (ctl.id == id) tmpl_text = ctl.text;
                EXPECT_EQ(r.shown(id).text, english ? std::string(text) : tmpl_text) << c.dialog << " " << id;
            }
        }
    }
}

// Batch mode shows no dialog: each command's dialog is cancelled with a log line, and nothing
// changes.
TEST(SettingsDialogs, BatchModeCancelsEveryDialogWithALogLine)
{
    Shell s;
    s.app.command_line.batch_mode = 1;
    // The queued script would type 9 into the rate. The empty dialog list and the unchanged rate
    // of 5.0 below show that it was not played.
    s.platform.dialog_scripts.push_back({0, {H::type(164, "9")}, true});
    // The commands of dialogs 162, 127, 137, 207 and 236, in the order of the log lines expected
    // below.
    for (uint32_t id : {32812u, 122u, 128u, 208u, 32852u}) s.command(id);
    // Called directly as the sixth dialog. Cancelled by batch mode, it gives 0 as a cancel by hand
    // does.
    EXPECT_EQ(dlg_strip_pen(s.app), 0);
    EXPECT_EQ(s.app.dialogs.values.strip_pen, 0);
    EXPECT_TRUE(s.platform.dialogs.empty());
    EXPECT_DOUBLE_EQ(s.app.settings.define.expand_rate, 5.0);
    // The list is compared as a whole, so an extra line or a different order fails as well.
    EXPECT_EQ(log_messages(s.dir.file("velmor.log")),
              (std::vector<std::string>{
                  "拡大縮小率の設定: バッチモードのためキャンセルしました",
                  "画面サイズ変更時のサイズ調整: バッチモードのためキャンセルしました",
                  "道具パラメータ設定: バッチモードのためキャンセルしました",
                  "起動時の状態設定: バッチモードのためキャンセルしました",
                  "オプショナルブロックスキップ設定: バッチモードのためキャンセルしました",
                  "ペンの色をはがす: バッチモードのためキャンセルしました",
              }));
}

// Dialog 207 edits the seven [Save] flags on a working copy: Cancel after toggling keeps them,
// OK changes them, and at exit only [Save] lines of velmor.ini differ.
TEST(SettingsDialogs, InitialConditionChangesOnlyTheSaveFlags)
{
    // WORK COLOR stands in both [Define] and [Save]. A write to the wrong one is caught because
    // lines are compared together with their section below.
    const std::string ini =
        "[Table]\nTOOL_TABLE=atc.ttl\n"
        "[DMFdata]\nINITIAL SIZE=(0,0,0,100,100,30)\nINITIAL SIZE2=(LEFT,100,0,0,FRONT,200,0,0,BOTTOM,50,0,0)\n"
        "[Define]\nEXPAND RATE=5.0\nWORK COLOR=(127,127,255)\n"
        "[Save]\nDISPLAY=0\nVIEW_P=0\nVIEW_T=0\nWORK COLOR=1\nTOOL COLOR=0\nLINE COLOR=0\nBACKGROUND=0\n";
    Program p({}, ini);
    // The order is that of the keys in [Save]: DISPLAY, VIEW_P, VIEW_T, then the work, tool, line
    // and background colour flags.
    auto flags = [](const App& a) {
        const SaveSettings& v = a.settings.save;
        return std::array<int32_t, 7>{v.save_display,         v.view_panel,           v.view_tool_window,
                                      v.save_colour_flags[0], v.save_colour_flags[1], v.save_colour_flags[2],
                                      v.save_colour_flags[3]};
    };
    // Filled by the first step of the second dialog, before any of its clicks. Both dialogs run
    // inside one message loop, so this is where the test can look between them.
    std::array<int32_t, 7> after_cancel{};
    p.platform.dialog_scripts.push_back({207, {H::click(209), H::click(210), H::click(211), H::click(212)}, false});
    // The scripts are used in the order they are queued. Here 210 is clicked twice and ends as it
    // began, while 211 goes from 1 to 0, so OK has to store a cleared flag as well as set ones.
    p.platform.dialog_scripts.push_back({207,
                                         {H::during([&] { after_cancel = flags(*p.app); }), H::click(209),
                                          H::click(213), H::click(211), H::click(210), H::click(210)},
                                         true});
    // The loop delivers them in order: the two dialogs, then the exit.
    p.platform.post_command(208);
    p.platform.post_command(208);
    p.platform.post_command(105);
    // Runs the queued commands and the exit, and velmor.ini is written back before it returns. The
    // file must not be read earlier.
    EXPECT_EQ(app_winmain(*p.app), 0);
    ASSERT_EQ(p.platform.dialogs.size(), 2u);
    EXPECT_EQ(p.platform.dialogs[0].result, 0);
    EXPECT_EQ(checked(p.platform.dialogs[0].opened), std::vector<int32_t>{211}) << "WORK COLOR=1";
    EXPECT_EQ(checked(p.platform.dialogs[0].closed), (std::vector<int32_t>{209, 210, 212})) << "the toggles shown";
    EXPECT_EQ(after_cancel, (std::array<int32_t, 7>{0, 0, 0, 1, 0, 0, 0})) << "Cancel kept all seven";
    EXPECT_EQ(p.platform.dialogs[1].result, 1);
    // 209 and 213 turned on, 211 turned off, and the double click on 210 left no change.
    EXPECT_EQ(flags(*p.app), (std::array<int32_t, 7>{1, 0, 1, 0, 0, 0, 0}));

    // Every line that changed lies in [Save]; the keys toggled are among them.
    auto lines = [](const std::string& text) {
        std::vector<std::pair<std::string, std::string>> out;  // section, line
        std::string section;
        size_t from = 0;
        // Takes the lines that end in a newline; text after the last newline would be left out.
        for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1) {
            std::string line = text.substr(from, nl - from);
            // Drops the carriage return so that a file saved with CRLF endings compares equal to
            // the LF text above.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // The section changes before the line is stored, so a header is listed under its own
            // name.
            if (!line.empty() && line[0] == '[') section = line;
            out.push_back({section, line});
        }
        return out;
    };
    const auto before = lines(ini);
    const auto after = lines(read_file(p.dir.file("velmor.ini")));
    // As sets, the two files are compared by content, without regard to the order of lines or to
    // repeats.
    const std::set<std::pair<std::string, std::string>> before_set(before.begin(), before.end());
    const std::set<std::pair<std::string, std::string>> after_set(after.begin(), after.end());
    std::set<std::string> changed;
    // A changed value appears twice: the new line, such as DISPLAY=1, is found here, and the old
    // DISPLAY=0 in the loop over the earlier lines below.
    for (const auto& l : after_set)
        if (!before_set.count(l)) {
            EXPECT_EQ(l.first, "[Save]") << "changed outside [Save]: " << l.second;
            changed.insert(l.second);
        }
    for (const auto& l : before_set)
        if (!after_set.count(l)) {
            EXPECT_EQ(l.first, "[Save]") << "removed outside [Save]: " << l.second;
        }
    for (const char* want : {"DISPLAY=1", "VIEW_T=1", "WORK COLOR=0"})
        EXPECT_TRUE(changed.count(want)) << want;
    // The key toggled twice keeps its old value in the file.
    EXPECT_TRUE(after_set.count({"[Save]", "VIEW_P=0"}));
}

// A message posted while a dialog is open waits until the dialog has closed; timers tick
// meanwhile, so a paused run whose wait file goes away posts its resume, and that too waits:
// the run never continues behind the dialog.
TEST(SettingsDialogs, PostedMessagesWaitForTheDialogWhileTimersTick)
{
    const std::string ini = "[Table]\nTOOL_TABLE=atc.ttl\n[DMFdata]\nINITIAL SIZE=(0,0,0,10,8,5)\n"
                            "[Define]\nPITCH(WORK)=1.0\nPITCH(MOVE)=AUTO2\n";
    Program p({"-D(10,8,5,0,0,0)", "$D/job.nc"}, ini);
    // The tool table and the job are written after construction but before app_winmain, which is
    // when the program comes to need them.
    write_file(p.dir.file("atc.ttl"), "MAGAZINE 1\nFLAT 2, 10 \"F2\"\nLENGTH 20\n");
    // The tool goes down to Z3 at X5 Y4, M100 then halts the run, and the cut to X8 comes after
    // it. The height at X8 therefore tells whether the run went on past the halt.
    write_file(p.dir.file("job.nc"), "T1 M06\nG00 X5. Y4. Z8.\nG01 Z3. F100.\nM100\nG01 X8.\nM30\n");
    const std::string wait = p.dir.file("WAITA");
    // Height at X8 Y4, with the points stored row by row along X. At pitch 1 this is row 4, column
    // 8; adding 0.5 rounds to the nearest point. The work starts at 0,0, so no offset is needed.
    auto end_height = [](const App& a) {
        const WorkGrid& g = a.work;
        return g.heights[size_t(4 / g.pitch + 0.5) * size_t(g.nx) + size_t(8 / g.pitch + 0.5)];
    };
    // One snapshot of the run and of the message queue. Three are taken inside the start-up hook
    // and compared after the program has ended.
    struct Seen {
        RunPhase phase = RunPhase::Idle;
        float end = 0;
        size_t dialogs = 0, queued = 0;
        bool resume_posted = false;
    } inside, after_dialog, at_end;
    p.core.after_steps = [&](App& a) {
        // One wait code: M100 pauses the run for as long as the file WAITA exists.
        a.controller.waitCount = 1;
        a.controller.waitCodes[0] = 100;
        a.controller.waitFiles[0] = "WAITA";
        // send_command runs the command at once, so on return the run has already reached M100 and
        // paused.
        a.platform.send_command(kCmdCutResult);
        ASSERT_EQ(a.state.gate.phase, RunPhase::Paused);
        // The test does not write WAITA itself, so its presence shows that the run made it when it
        // paused.
        ASSERT_TRUE(std::filesystem::exists(wait));
        // These actions run while 162 is open. The wait file is removed before the clock moves, so
        // the timer ticks find it gone; the 600 ms on top carry the clock past the resume wait.
        p.platform.dialog_scripts.push_back({162, {H::during([&] {
                                                       p.platform.post_command(122);
                                                       std::filesystem::remove(wait);
                                                       p.platform.advance(kResumeWaitMs + 600);
                                                       bool posted = false;
                                                       // Looks for the resume among the undelivered
                                                       // messages. It carries the same command id that
                                                       // started the run.
                                                       for (const Msg& m : p.platform.posted)
                                                           posted = posted || m.id == kCmdCutResult;
                                                       inside = {a.state.gate.phase, end_height(a),
                                                                 p.platform.dialogs.size(), p.platform.queued(),
                                                                 posted};
                                                   })},
                                             true});
        // Opens 162 straight away, not through the queue, and returns when it has closed. The
        // snapshot on the next statement is thus taken before any posted message is delivered.
        a.platform.send_command(32812);
        after_dialog = {a.state.gate.phase, end_height(a), p.platform.dialogs.size(), p.platform.queued(), false};
        // Delivers the two waiting messages in order: 122 opens and closes its dialog, then the
        // resume runs the job to its end.
        p.platform.run_until_idle();
        at_end = {a.state.gate.phase, end_height(a), p.platform.dialogs.size(), p.platform.queued(), false};
        // Asks for the exit from within the hook, so app_winmain ends by itself with nothing left
        // to do.
        app_request_exit(a);
    };
    EXPECT_EQ(app_winmain(*p.app), 0);
    EXPECT_TRUE(inside.resume_posted) << "timer 5 ticked while the dialog was open";
    EXPECT_EQ(inside.phase, RunPhase::Paused);
    // 5 is the uncut top of the work at X8.
    EXPECT_FLOAT_EQ(inside.end, 5.0f) << "the run did not go on behind the dialog";
    // A dialog is recorded when it closes, so 162, still open at this moment, does not count
    // either.
    EXPECT_EQ(inside.dialogs, 0u) << "the posted 122 did not open its dialog inside 162";
    EXPECT_EQ(inside.queued, 2u) << "122 and the resume wait";
    EXPECT_EQ(after_dialog.dialogs, 1u);
    // Closing 162 alone delivered nothing; both messages are still in the queue.
    EXPECT_EQ(after_dialog.queued, 2u);
    EXPECT_EQ(at_end.dialogs, 2u);
    EXPECT_EQ(p.platform.dialogs[1].dialog, 127) << "122 came after 162 had closed";
    EXPECT_EQ(at_end.phase, RunPhase::Idle);
    EXPECT_FLOAT_EQ(at_end.end, 3.0f) << "the resumed run cut the rest of the program";
}
