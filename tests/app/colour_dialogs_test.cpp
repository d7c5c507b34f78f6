// The colour dialogs through the program on the headless platform: dialog 218 opened by its
// command edits a copy of the colours in the colour chooser and OK remakes exactly the pens and
// brushes of the colours changed; dialog 217 sets the discoloration range; a dropped colour file
// goes through the same edit copy.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/dialogs/colour_dialogs.h"
#include "app/shell/core_subsystems.h"
#include "core/lang.h"
#include "platform/headless/headless.h"
#include "test_util.h"
#include "tests/app/program_fixture.h"
#include "tests/app/started_program.h"
#include "view/draw_resources.h"

namespace {

using H = HeadlessPlatform;

// The program in its window in a private folder with a work box; `body` runs once it has
// started, inside its message loop.
struct Program : ProgramFixture<AfterStartCore> {
    explicit Program(const std::string& define = "")
    {
        write_file(dir.file("velmor.ini"), "[Define]\nPITCH(WORK)=0.5\nPITCH(MOVE)=0.5\n" + define +
                                               "[Save]\nDISPLAY=1\nX=10\nY=10\nWIDE=500\nHEIGHT=400\nSHOW=1\n");
        start({"-D(10,8,5,0,0,0)"});
    }
    void run(const std::function<void(App&)>& body) { run_after_start(*app, core, body); }
};

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00;  // as the chooser gives them (0xRRGGBB)
constexpr uint32_t kOdd = 0x123456;                     // no default colour
constexpr ColourRef kOddRef = colour_rgb(0x12, 0x34, 0x56);

// The brushes of the shade group at `base` as they are made from `colour`.
std::vector<RasterBrush> shades(int base, ColourRef colour)
{
    DrawResources scratch;
    draw_make_shade_brushes(scratch, base, colour);
    return {scratch.shadeBrushes.begin() + base, scratch.shadeBrushes.begin() + base + kShadesPerGroup};
}
std::vector<RasterBrush> shades_of(const DrawResources& res, int base)
{
    return {res.shadeBrushes.begin() + base, res.shadeBrushes.begin() + base + kShadesPerGroup};
}

// What differs between two sets of resources, as DrawRebuilt bits.
uint32_t differences(const DrawResources& a, const DrawResources& b)
{
    uint32_t out = 0;
    for (int base = 0; base < kShadeBrushes; base += kShadesPerGroup)
        if (shades_of(a, base) != shades_of(b, base)) out |= draw_rebuilt_group(base);
    const std::pair<bool, uint32_t> pens[] = {
        {a.workPen != b.workPen, kRebuiltWorkPen},
        {a.toolTopPen != b.toolTopPen, kRebuiltToolTopPen},
        {a.toolSidePen != b.toolSidePen, kRebuiltToolSidePen},
        {a.holderPen != b.holderPen, kRebuiltHolderPen},
        {a.attachmentPen != b.attachmentPen, kRebuiltAttachmentPen},
        {a.topPathPens != b.topPathPens, kRebuiltTopPathPens},
        {a.controlPathPens != b.controlPathPens, kRebuiltControlPathPens},
        {a.cutPathPens != b.cutPathPens, kRebuiltCutPathPens},
        {a.constructionPen != b.constructionPen, kRebuiltConstructionPen},
        {a.plusPen != b.plusPen, kRebuiltPlusPen},
        {a.minusPen != b.minusPen, kRebuiltMinusPen},
        {a.backgroundBrush != b.backgroundBrush, kRebuiltBackgroundBrush},
    };
    for (const auto& [differs, bit] : pens)
        if (differs) out |= bit;
    return out;
}

}  // namespace

// Each colour chosen in dialog 218 and OK: the applied colour is the choice and exactly the
// resources made from it differ afterwards.
TEST(ColourDialog, OkRemakesExactlyTheResourcesOfTheChangedColours)
{
    struct Case {
        const char* name;
        std::string define;
        int32_t control;  // clicked, the chooser answering kOdd
        int slot;         // the colour it changes
        uint32_t remade;
    };
    const Case cases[] = {
        {"pen 3 while coloured by cut direction", "COLOR MODE=CUT\n", 1022, 3, 0},
        {"pen 3 while coloured by pen", "", 1032, 3, draw_rebuilt_group(200)},
        {"up-cut while coloured by pen", "", 1038, 9, 0},
        {"up-cut while coloured by cut direction", "COLOR MODE=CUT\n", 1035, 9, draw_rebuilt_group(100)},
        {"the work", "", 1023, 0, kRebuiltWorkPen | draw_rebuilt_group(0)},
        {"the discoloration", "", 1028, 12, draw_rebuilt_group(50)},
        {"the paint", "", 1025, 11, draw_rebuilt_group(450)},
        {"the tip path", "", 1061, 18, kRebuiltTopPathPens},
        {"the cutting path", "", 1064, 20, kRebuiltCutPathPens},
        {"the tool top", "", 1049, 13, kRebuiltToolTopPen},
        {"the tool top with the pen's colour", "TOOL-TOP COLOR MODE=PEN\n", 1048, 13, 0},
        {"the holder", "", 1050, 16, kRebuiltHolderPen},
        {"the construction points", "", 1067, 21, kRebuiltConstructionPen},
        {"the difference minus", "", 1060, 23, kRebuiltMinusPen},
        {"the background", "", 1026, 24, kRebuiltBackgroundBrush},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p(c.define);
        p.run([&](App& a) {
            ASSERT_EQ(a.display, &a.view_display) << "the view is up";
            const DrawResources before = a.resources;
            const ColourTable colours = a.settings.colours;
            ASSERT_NE(colours.colours[size_t(c.slot)], kOddRef);
            p.platform.colour_answers.push_back({false, kOdd, {}});
            p.platform.dialog_scripts.push_back({218, {H::click(c.control)}, true});
            a.platform.send_command(32779);
            ASSERT_EQ(p.platform.dialogs.size(), 1u);
            EXPECT_EQ(p.platform.dialogs[0].result, 1);
            EXPECT_EQ(p.platform.dialogs[0].refused, 0);
            ASSERT_EQ(p.platform.colour_dialogs.size(), 1u);
            EXPECT_EQ(p.platform.colour_dialogs[0].asked.colour, dlg_swatch_rgb(colours.colours[size_t(c.slot)]))
                << "the chooser starts from the colour";
            EXPECT_EQ(p.platform.dialogs[0].closed[0].kind, ControlKind::Swatch);
            for (int s = 0; s < kColourSlots; ++s) {
                if (s != kCurrentToolColourSlot) {
                    EXPECT_EQ(a.settings.colours.colours[size_t(s)],
                              s == c.slot ? kOddRef : colours.colours[size_t(s)]) << s;
                }
            }
            EXPECT_EQ(differences(before, a.resources), c.remade);
        });
    }
}

// The swatches show the colours as the dialog opens and a chosen colour at once.
TEST(ColourDialog, SwatchesShowTheEditedColours)
{
    Program p;
    p.run([&](App& a) {
        a.settings.colours.colours[7] = colour_rgb(1, 2, 3);
        p.platform.colour_answers.push_back({false, kGreen, {}});
        p.platform.dialog_scripts.push_back({218, {H::click(1046)}, false});
        a.platform.send_command(32779);
        const H::DialogRecord& r = p.platform.dialogs.at(0);
        EXPECT_EQ(r.shown(1043).colour, 0x010203u);
        EXPECT_EQ(r.shown(1033).colour, 0xFFFFFFu) << "the background";
        for (const ControlState& c : r.closed)
            if (c.id == 1043) {
                EXPECT_EQ(c.colour, kGreen);
            }
    });
}

// Cancel after colours were chosen leaves every colour and every pen; the next opening starts
// from the applied colours again. A cancelled chooser changes nothing, and a custom colour the
// user set survives to the next chooser and to the program's own table.
TEST(ColourDialog, CancelAndACancelledChooserChangeNothing)
{
    Program p;
    p.run([&](App& a) {
        const DrawResources before = a.resources;
        const ColourTable colours = a.settings.colours;
        p.platform.colour_answers.push_back({false, kRed, {{3, 0x123456}}});
        p.platform.colour_answers.push_back({false, kGreen, {}});
        p.platform.dialog_scripts.push_back({218, {H::click(1023), H::click(1026)}, false});
        a.platform.send_command(32779);
        EXPECT_EQ(p.platform.dialogs.at(0).result, 0);
        EXPECT_EQ(a.settings.colours.colours, colours.colours);
        EXPECT_TRUE(a.resources == before);
        EXPECT_EQ(a.state.custom_colours[3], colour_rgb(0x12, 0x34, 0x56));

        // Opened again: the work's swatch is the applied colour; its chooser is cancelled.
        p.platform.colour_answers.push_back({true, 0, {}});
        p.platform.dialog_scripts.push_back({218, {H::click(1027)}, true});
        a.platform.send_command(32779);
        const H::DialogRecord& again = p.platform.dialogs.at(1);
        EXPECT_EQ(again.shown(1027).colour, dlg_swatch_rgb(colours.colours[0]));
        EXPECT_EQ(again.shown(1033).colour, dlg_swatch_rgb(colours.colours[24]));
        ASSERT_EQ(p.platform.colour_dialogs.size(), 3u);
        EXPECT_EQ(p.platform.colour_dialogs[2].asked.custom[3], 0x123456u) << "the custom colour came back";
        EXPECT_EQ(p.platform.colour_dialogs[2].asked.custom[0], 0xFFFFFFu);
        EXPECT_EQ(a.settings.colours.colours, colours.colours);
        EXPECT_TRUE(a.resources == before);
    });
}

// Check box 1351: the tool top in the pen's colour. Set alone, OK remakes only the effective-edge
// pen, now in the current tool's pen colour; the tool-top button is usable only while the tool
// top has its own colour.
TEST(ColourDialog, ToolTopInThePenColourRemakesOnlyTheEffectiveEdgePen)
{
    Program p;
    p.run([&](App& a) {
        a.current_tool.pen = 2;
        const DrawResources before = a.resources;
        p.platform.dialog_scripts.push_back({218, {H::click(1351), H::click(1049)}, true});
        a.platform.send_command(32779);
        const H::DialogRecord& r = p.platform.dialogs.at(0);
        EXPECT_FALSE(r.shown(1351).checked);
        EXPECT_TRUE(r.shown(1049).enabled);
        EXPECT_EQ(r.refused, 1) << "the tool-top button is off once the box is checked";
        EXPECT_TRUE(p.platform.colour_dialogs.empty());
        EXPECT_EQ(a.settings.define.tool_top_specified, 0);
        EXPECT_EQ(differences(before, a.resources), kRebuiltToolTopPen);
        EXPECT_EQ(a.resources.toolTopPen.colour, draw_pixel(a.settings.colours.colours[2]));
        EXPECT_EQ(a.settings.colours.colours[kCurrentToolColourSlot], a.settings.colours.colours[2]);

        p.platform.dialog_scripts.push_back({218, {}, false});
        a.platform.send_command(32779);
        EXPECT_TRUE(p.platform.dialogs.at(1).shown(1351).checked);
        EXPECT_FALSE(p.platform.dialogs.at(1).shown(1049).enabled);
    });
}

// Pen 3 changed while the work is coloured by cut direction is only applied; the shades made
// when the display colours by pen again are the new pen 3's.
TEST(ColourDialog, APenChangedUnderCutDirectionColouringWaitsForThePenMode)
{
    Program p("COLOR MODE=CUT\n");
    p.run([&](App& a) {
        const DrawResources before = a.resources;
        p.platform.colour_answers.push_back({false, kRed, {}});
        p.platform.dialog_scripts.push_back({218, {H::click(1022)}, true});
        a.platform.send_command(32779);
        EXPECT_TRUE(a.resources == before);
        a.settings.define.colour_by_direction = 0;
        draw_apply_colour_mode(a.resources, a.settings.colours, 0);
        EXPECT_EQ(shades_of(a.resources, 200), shades(200, colour_rgb(255, 0, 0)));
    });
}

// Dialog 217: the mode enables the fields and buttons; OK stores the mode and both levels, also
// with the mode off; the buttons put the picked Z in single precision into their field.
TEST(DiscolourDialog, StoresTheRangeAndTakesThePickedZ)
{
    struct Case {
        const char* name;
        std::vector<H::DialogStep> steps;
        bool ok;
        int32_t mode;
        float upper, lower;
    };
    const Case cases[] = {
        {"the mode off still stores both levels", {H::click(1017), H::type(1019, "4.5"), H::type(1018, "1.25"),
                                                    H::click(1017)}, true, 0, 4.5f, 1.25f},
        {"the upper level from the picked point", {H::click(1017), H::click(1169)}, true, 1, 2.1f, 0.0f},
        {"the lower level from the picked point", {H::click(1017), H::click(1170)}, true, 1, 0.0f, 2.1f},
        {"cancelled", {H::click(1017), H::click(1169)}, false, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p("DISCOLORATION MODE=OFF\n");
        p.run([&](App& a) {
            a.settings.define.discoloration_upper = a.settings.define.discoloration_lower = 0;
            a.pick.picked_point = {1.0, 2.0, 2.1000000001};
            p.platform.dialog_scripts.push_back({217, c.steps, c.ok});
            a.platform.send_command(32819);
            const H::DialogRecord& r = p.platform.dialogs.at(0);
            EXPECT_EQ(r.refused, 0);
            EXPECT_FALSE(r.shown(1017).checked);
            for (int32_t id : {1019, 1018, 1169, 1170}) EXPECT_FALSE(r.shown(id).enabled) << id;
            EXPECT_EQ(r.shown(1019).text, "    0.000");
            EXPECT_EQ(a.settings.define.discoloration, c.mode);
            EXPECT_EQ(a.settings.define.discoloration_upper, c.upper);
            EXPECT_EQ(a.settings.define.discoloration_lower, c.lower);
        });
    }
}

TEST(DiscolourDialog, EnglishTextsAndThePickedZInTheField)
{
    Program p;
    ui_set_english(true);
    p.run([&](App& a) {
        a.pick.picked_point = {0, 0, -3.25};
        a.settings.define.discoloration = 1;
        p.platform.dialog_scripts.push_back({217, {H::click(1170)}, false});
        a.platform.send_command(32819);
        const H::DialogRecord& r = p.platform.dialogs.at(0);
        EXPECT_EQ(r.caption, "Discoloration Region in Work");
        EXPECT_EQ(r.shown(1169).text, "from Measured Data");
        EXPECT_EQ(r.shown(1017).text, "Discoloration Mode");
        EXPECT_TRUE(r.shown(1017).checked);
        for (const ControlState& c : r.closed)
            if (c.id == 1018) {
                EXPECT_EQ(c.text, "   -3.250");
            }
    });
    ui_set_english(false);
}

// A colour file dropped on the window goes through the edit copy: only the resources of the
// colours it changes are made again.
TEST(ColourDialog, ADroppedColourFileRemakesOnlyWhatItChanges)
{
    Program p;
    write_file(p.dir.file("blue.ctc"), "BACKGROUND COLOR=(0,0,255)\n");
    p.run([&](App& a) {
        const DrawResources before = a.resources;
        ASSERT_EQ(a.subsystems.cfg_read_colour_file(a, p.dir.file("blue.ctc")), 1);
        a.subsystems.dlg_colours_rebuild_pens(a);
        EXPECT_EQ(a.settings.colours.colours[24], colour_rgb(0, 0, 255));
        EXPECT_EQ(differences(before, a.resources), kRebuiltBackgroundBrush);
    });
}

// After OK the window shows the work in the new colours at once: a new background fills the
// view around the work.
TEST(ColourDialog, OkRedrawsTheViewInTheNewColours)
{
    Program p;
    p.run([&](App& a) {
        const Rect& v = a.state.view_rect;
        const int32_t x = v.left + 2, y = v.top + 2;
        ASSERT_EQ(raster_get_pixel(a.platform.window_raster(), x, y), draw_pixel(a.settings.colours.colours[24]));
        p.platform.colour_answers.push_back({false, kOdd, {}});
        p.platform.dialog_scripts.push_back({218, {H::click(1033)}, true});
        a.platform.send_command(32779);
        EXPECT_EQ(raster_get_pixel(a.platform.window_raster(), x, y), draw_pixel(kOddRef));
    });
}
