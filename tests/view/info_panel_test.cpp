// Information panel cells: texts, borders and colours of every part, the NC strip in each mode,
// number formats by units, the widened label of a sub-program and the picked-line colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lang.h"
#include "platform/status_cell.h"
#include "platform/textcode.h"
#include "view/info_panel.h"

namespace {

// The language is a process-wide setting, so a guard object sets it and its destructor puts false
// back even when an ASSERT leaves the test early. It does not restore the earlier value: a nested
// guard would end the outer one's English.
struct Language {
    explicit Language(bool english) { ui_set_english(english); }
    ~Language() { ui_set_english(false); }
};

// The layout holds Rect32 while drawn cells carry StatusRect; converting field by field lets a
// cell be looked up by its place in the layout.
StatusRect r(const Rect32& x) { return StatusRect{x.left, x.top, x.right, x.bottom}; }

// One panel with its whole surroundings. `in` is bound to the sibling members, so a test can
// change p.work, p.ctl, p.nc or p.move after construction and the next build sees it. A copy of a
// Panel would still have its inputs bound to the original's members.
struct Panel {
    ControllerDef ctl;
    WorkGrid work;
    NcState nc;
    NcMove move;
    PanelCells cells;
    InfoPanelState state;
    PanelInputs in{ctl, work, nc, move};
    // Six pixels per byte: enough to tell a widened label from the fixed one.
    TextWidth width = [](std::string_view t) { return int32_t(t.size() * 6); };
    Panel()
    {
        // Cells are looked up by their layout rectangle, so the layout has to be filled in before
        // any cell is built or compared.
        cfg_init_panel_cells(cells);
        // The expected rectangles take their far edges from this size: 800 ends the NC text cell
        // and 600 ends the raised column.
        in.client_width = 800;
        in.client_height = 600;
    }
    // Building is not a pure read: it can reset line numbers in `state` and move the label
    // boundary in `cells`. Calling it twice may therefore give a different starting point for the
    // second call.
    std::vector<StatusCell> strip() { return panel_nc_cells(cells, state, in, width); }
    // Also writes to `state`, where it leaves the position of the axis triad.
    std::vector<StatusCell> whole() { return panel_info_cells(cells, state, in, width); }
};

// The last status cell drawn at `rect` (later cells cover earlier ones).
const StatusCell* cell_at(const std::vector<StatusCell>& cells, const StatusRect& rect,
                          StatusKind kind = StatusKind::Cell)
{
    const StatusCell* found = nullptr;
    // The kind is part of the key because a Cell and a Text may share one rectangle, as the picked
    // line does with its empty cell and the text over it.
    for (const StatusCell& c : cells)
        if (c.rect == rect && c.kind == kind) found = &c;
    // Points into `cells`, so the vector must outlive the result; null when nothing matched.
    return found;
}

std::string text_at(const std::vector<StatusCell>& cells, const StatusRect& rect, StatusKind kind = StatusKind::Cell)
{
    const StatusCell* c = cell_at(cells, rect, kind);
    return c ? c->text : std::string("<none>");
}

}  // namespace

// The units choose the decimals: 1000 gives three, 100 gives two, and the other values tried
// (10000, 10 and 1) give four. Five characters are kept before the point, so the widths are 9, 8
// and 10. For example -1234.5678 at 1000 rounds to -1234.568 and fills its nine characters without
// padding.
TEST(InfoPanelNumbers, FormatByUnitsPerMillimetre)
{
    struct Case {
        int32_t units;
        double value;
        const char* want;
    };
    const Case cases[] = {
        {1000, 12.5, "\t\t   12.500"},
        {1000, -1234.5678, "\t\t-1234.568"},
        {100, -3.456, "\t\t   -3.46"},
        {100, 250.0, "\t\t  250.00"},
        {10000, 1.23456, "\t\t    1.2346"},
        {10, 7.0, "\t\t    7.0000"},
        {1, -0.5, "\t\t   -0.5000"},
    };
    for (const Case& c : cases) EXPECT_EQ(panel_format_value(c.units, c.value), c.want) << c.units << " " << c.value;
}

// The work's shape keeps its default here, which makes the six extent rows read "undefined" in
// both languages. The pitch in row 0 does not depend on the shape.
TEST(InfoPanelWork, ExtentsUndefinedWithoutAWorkAndThePitchStillShown)
{
    for (bool english : {true, false}) {
        Language lang(english);
        Panel p;
        p.work.pitch = 0.5;
        std::vector<StatusCell> all = p.whole();
        // Row 0 belongs to the pitch, so the extents run from 1 to 6.
        for (size_t row = 1; row <= 6; ++row) {
            const StatusCell* c = cell_at(all, r(p.cells.workValue[row]));
            // An ASSERT, since the next lines dereference the pointer.
            ASSERT_NE(c, nullptr) << row;
            EXPECT_EQ(c->text, "\tundefined") << row;
            EXPECT_EQ(c->border, StatusBorder::Sunken);
        }
        const StatusCell* pitch = cell_at(all, r(p.cells.workValue[0]));
        ASSERT_NE(pitch, nullptr);
        EXPECT_EQ(pitch->text, english ? "\tPitch:0.500\t" : "\t精度:0.500\t");
        EXPECT_EQ(pitch->border, StatusBorder::Raised);
        EXPECT_EQ(text_at(all, r(p.cells.workLabel[0])), english ? "\tWork\t" : "\t被切削材\t");
        EXPECT_EQ(text_at(all, r(p.cells.workLabel[3])), english ? "\tMax-Z" : "\t最大Ｚ値");
        EXPECT_EQ(text_at(all, r(p.cells.workLabel[4])), english ? "\tMin-X" : "\t最小Ｘ値");
    }
}

TEST(InfoPanelWork, ExtentsOfAWorkByUnits)
{
    Panel p;
    // A nonzero shape makes the extents count as defined; with the default the rows would read
    // "undefined".
    p.work.shape = 1;
    // The six values differ from each other, so two swapped rows would show. Rows 1 to 6 are maxX,
    // maxY, topZ, originX, originY and bottomZ.
    p.work.maxX = 100;
    p.work.maxY = 50.25;
    p.work.topZ = 30;
    p.work.originX = -10;
    p.work.originY = 0;
    // Exactly representable in binary, so at two decimals it is a true tie and rounds to the even
    // digit: -2.12, not -2.13.
    p.work.bottomZ = -2.125;
    struct Case {
        int32_t units;
        std::vector<const char*> want;  // value rows 1 to 6
    };
    const Case cases[] = {
        {1000, {"\t\t  100.000", "\t\t   50.250", "\t\t   30.000", "\t\t  -10.000", "\t\t    0.000", "\t\t   -2.125"}},
        {100, {"\t\t  100.00", "\t\t   50.25", "\t\t   30.00", "\t\t  -10.00", "\t\t    0.00", "\t\t   -2.12"}},
        {10000,
         {"\t\t  100.0000", "\t\t   50.2500", "\t\t   30.0000", "\t\t  -10.0000", "\t\t    0.0000", "\t\t   -2.1250"}},
    };
    for (const Case& c : cases) {
        // Changing the units changes the decimals alone and does not rescale the value: 100 stays
        // 100.000, 100.00 or 100.0000.
        p.ctl.unitsPerMm = c.units;
        std::vector<StatusCell> cells = panel_work_extent_cells(p.cells, p.in);
        // The pitch row is not part of this builder's result.
        ASSERT_EQ(cells.size(), 6u);
        for (size_t row = 1; row <= 6; ++row)
            EXPECT_EQ(text_at(cells, r(p.cells.workValue[row])), c.want[row - 1]) << c.units << " row " << row;
    }
}

// StripPickLine is missing from the table because a picked line gives four cells instead of two;
// it has tests of its own.
TEST(InfoPanelStrip, EveryModeInBothLanguages)
{
    struct Case {
        int32_t mode;
        const char* label_en;
        const char* label_ja;
        const char* text_en;
        const char* text_ja;
    };
    const Case cases[] = {
        {StripNoProgram, "\tNcdata\t", "\tNCﾃﾞｰﾀ\t", "- Not Selected -", "- 未選択 -"},
        {StripProgram, "\tNcdata\t", "\tNCﾃﾞｰﾀ\t", "/home/u/PART1.NC", "/home/u/PART1.NC"},
        {StripRunLine, "\t\t17:", "\t\t17:", "G01 X10. Y5.", "G01 X10. Y5."},
        {StripNotCut, "", "", "Not Cut", "そこは選択中のNCデータで切削されていません"},
        {StripNoLine, "", "", "-", "-"},
        {StripPickBlank, "", "", "", ""},
    };
    for (const Case& c : cases) {
        for (bool english : {true, false}) {
            Language lang(english);
            Panel p;
            p.in.nc_path = "/home/u/PART1.NC";
            // Supplies the text and number for the run-line case. The CR LF at the end must not
            // reach the cell, and 17 becomes the label "17:".
            panel_show_run_line(p.state, "G01 X10. Y5.\r\n", 17);
            // Has to follow panel_show_run_line, which selects StripRunLine itself; in the other
            // order each case would test that one mode.
            p.state.nc_strip_mode = c.mode;
            std::vector<StatusCell> out = p.strip();
            ASSERT_EQ(out.size(), 2u) << c.mode;
            EXPECT_EQ(out[0].rect, r(p.cells.ncLabel)) << c.mode;
            EXPECT_EQ(out[0].text, english ? c.label_en : c.label_ja) << c.mode;
            // The text cell starts where the label ends, at 220, and runs to the client width of
            // 800.
            EXPECT_EQ(out[1].rect, (StatusRect{220, 0, 800, 15})) << c.mode;
            EXPECT_EQ(out[1].text, english ? c.text_en : c.text_ja) << c.mode;
            EXPECT_EQ(out[0].border, StatusBorder::Sunken);
            EXPECT_EQ(out[1].border, StatusBorder::Sunken);
        }
    }
}

// Building the strip writes to the state as well. The program mode sets the line number to 1 and
// clears the pick, the run-line and no-line modes clear the pick, and the other modes leave both
// numbers alone.
TEST(InfoPanelStrip, ModesResetTheLineNumbersAsTheyShowThem)
{
    struct Case {
        int32_t mode;
        int32_t want_line, want_picked;
    };
    const Case cases[] = {
        {StripNoProgram, 40, -9}, {StripProgram, 1, 0}, {StripRunLine, 40, 0},   {StripNotCut, 40, -9},
        {StripNoLine, 40, 0},     {StripPickBlank, 40, -9}, {StripPickLine, 40, -9},
    };
    for (const Case& c : cases) {
        Panel p;
        p.state.nc_strip_mode = c.mode;
        // 40 and -9 differ from the reset values 1 and 0, so a field left alone can be told from
        // one that was reset.
        p.state.panel_line_number = 40;
        p.state.panel_picked_line = -9;
        // The cells are dropped on purpose; the effect on the state is what is tested.
        p.strip();
        EXPECT_EQ(p.state.panel_line_number, c.want_line) << c.mode;
        EXPECT_EQ(p.state.panel_picked_line, c.want_picked) << c.mode;
    }
}

// The steps share one Panel because the boundary is kept in its cells between builds. It is the
// larger of 220 and the name's width plus 150, so the narrow name after the wide one shows that it
// also shrinks again.
TEST(InfoPanelStrip, SubProgramWidensTheLabelAndTheMainProgramResetsIt)
{
    Panel p;
    panel_show_run_line(p.state, "X1.\n", 3);
    struct Step {
        int32_t depth;
        const char* name;
        int32_t want_boundary;
        const char* want_label;
        // Inside a sub-program the label holds the name, so the line number moves into the text,
        // right-aligned in eight characters before the colon. At depth 0 it returns to the label.
        const char* want_text;
    };
    const Step steps[] = {
        // 23 bytes x 6 px + 150 = 288
        {1, "SUBPROGRAM_LONG_NAME_01", 288, "\t\tSUBPROGRAM_LONG_NAME_01", "       3:X1."},
        {2, "O100", 220, "\t\tO100", "       3:X1."},  // 24 + 150 stays below 220
        {1, "SUBPROGRAM_LONG_NAME_01", 288, "\t\tSUBPROGRAM_LONG_NAME_01", "       3:X1."},
        {0, "", 220, "\t\t3:", "X1."},
    };
    for (const Step& s : steps) {
        p.in.sub_depth = s.depth;
        p.in.sub_name = s.name;
        std::vector<StatusCell> out = p.strip();
        ASSERT_EQ(out.size(), 2u);
        // The boundary is written back to the layout as well as to the drawn cells, and both sides
        // must agree or the two cells would overlap or leave a gap.
        EXPECT_EQ(p.cells.ncLabel.right, s.want_boundary) << s.name;
        EXPECT_EQ(p.cells.ncText.left, s.want_boundary) << s.name;
        EXPECT_EQ(out[0].rect.right, s.want_boundary) << s.name;
        EXPECT_EQ(out[1].rect.left, s.want_boundary) << s.name;
        EXPECT_EQ(out[0].text, s.want_label) << s.name;
        EXPECT_EQ(out[1].text, s.want_text) << s.name;
    }
    // A selection after a wide label starts from the fixed boundary again.
    p.in.sub_depth = 1;
    p.in.sub_name = "SUBPROGRAM_LONG_NAME_01";
    p.strip();
    // The depth stays 1, so the boundary goes back because of the mode and not because the main
    // program resumed.
    p.state.nc_strip_mode = StripProgram;
    p.strip();
    EXPECT_EQ(p.cells.ncLabel.right, kPanelLabelRight);
    EXPECT_EQ(p.cells.ncText.left, kPanelLabelRight);
}

// With read-ahead on, both number and text come from the queued line in the inputs instead of the
// line stored in the state. The two differ, 27 against 30, so the source is visible in the result.
TEST(InfoPanelStrip, ReadAheadShowsTheQueuedLine)
{
    Panel p;
    panel_show_run_line(p.state, "N30 G01 X5.\n", 30);
    p.in.read_ahead = 1;
    p.in.queued_line = 27;
    p.in.queued_text = "N27 G41 D1\n";
    std::vector<StatusCell> out = p.strip();
    EXPECT_EQ(out[0].text, "\t\t27:");
    EXPECT_EQ(out[1].text, "N27 G41 D1");
}

// With a reader plug-in the text is made from the move itself: a name for the motion, then its end
// point. The run line adds the feed except for a rapid; the picked line has no feed and pads the
// name to nine characters so that the coordinates line up. Motion 132 falls under OTHER.
TEST(InfoPanelStrip, ReadPluginMovesByMotion)
{
    struct Case {
        int32_t motion;
        const char* run;   // mode 2
        const char* pick;  // mode 6
    };
    const Case cases[] = {
        {0, "RAPID:   10.000,   -2.500,  100.000", "RAPID       10.000,   -2.500,  100.000"},
        {1, "LINE:   10.000,   -2.500,  100.000 , FEED= 1200.000", "LINE        10.000,   -2.500,  100.000"},
        {2, "ARC(CW):   10.000,   -2.500,  100.000 , FEED= 1200.000", "ARC(CW)     10.000,   -2.500,  100.000"},
        {3, "ARC(CCW):   10.000,   -2.500,  100.000 , FEED= 1200.000", "ARC(CCW)    10.000,   -2.500,  100.000"},
        {132, "OTHER:   10.000,   -2.500,  100.000 , FEED= 1200.000", "OTHER       10.000,   -2.500,  100.000"},
    };
    for (const Case& c : cases) {
        Panel p;
        p.in.read_plugin = 1;
        p.move.motion = c.motion;
        p.move.end = {10, -2.5, 100};
        p.move.feed = 1200;
        p.state.nc_strip_mode = StripRunLine;
        std::vector<StatusCell> run = p.strip();
        EXPECT_EQ(run[1].text, c.run) << c.motion;
        p.state.nc_strip_mode = StripPickLine;
        // Set after the first build, because the run-line mode clears the picked line to 0.
        p.state.panel_picked_line = 12;
        std::vector<StatusCell> pick = p.strip();
        EXPECT_EQ(text_at(pick, r(p.cells.ncText)), c.pick) << c.motion;
        // For a plug-in move the text is in the cell itself, with no separate Text over it as a
        // picked program line has.
        EXPECT_EQ(cell_at(pick, r(p.cells.ncText), StatusKind::Text), nullptr) << c.motion;
    }
}

TEST(InfoPanelStrip, PickedLinesInRedAndGeneratedOnesInYellow)
{
    struct Case {
        // The sign chooses the colour and is not shown: 25 is red, while -7 reads "7: " in yellow.
        int32_t picked;
        const char* number;
        uint32_t colour;
    };
    const Case cases[] = {
        {25, "25: ", status_rgb(255, 0, 0)},
        {-7, "7: ", status_rgb(255, 255, 0)},
        {1234567, "1234567: ", status_rgb(255, 0, 0)},
    };
    for (const Case& c : cases) {
        Panel p;
        p.state.nc_strip_mode = StripPickLine;
        p.state.panel_picked_line = c.picked;
        p.state.panel_nc_line = "N25 G01 Z-1.\n";
        std::vector<StatusCell> out = p.strip();
        // Two empty cells for the borders, then the number and the line as Text over them.
        ASSERT_EQ(out.size(), 4u);
        // The label cell is drawn empty, then the number over it.
        EXPECT_EQ(out[0].kind, StatusKind::Cell);
        EXPECT_EQ(out[0].text, "");
        const StatusCell* number = cell_at(out, r(p.cells.ncLabel), StatusKind::Text);
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->text, c.number);
        EXPECT_EQ(number->align, TextAlign::Right);
        EXPECT_EQ(number->text_colour, c.colour);
        // A transparent background leaves the cell underneath visible around the digits.
        EXPECT_FALSE(number->opaque);
        const StatusCell* line = cell_at(out, r(p.cells.ncText), StatusKind::Text);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text, "N25 G01 Z-1.");
        EXPECT_EQ(line->text_colour, c.colour);
        // The cell below must stay empty, or the line would be drawn twice.
        EXPECT_EQ(text_at(out, r(p.cells.ncText)), "");
        EXPECT_EQ(p.state.panel_picked_line, c.picked);  // the pick keeps its number while it blinks
    }
}

TEST(InfoPanelStrip, LinesWrittenInCp932AreShownDecoded)
{
    Panel p;
    // Literals in this source are UTF-8, so the line is encoded first to look like one read from a
    // CP932 program. The run line, the picked line and the program path are then each checked for
    // decoding.
    const std::string cp932 = text_utf8_to_cp932("G00 X0.(荒加工)");
    panel_show_run_line(p.state, cp932 + "\r\n", 8);
    // Showing a line switches the mode and stores its number, so the caller sets neither.
    EXPECT_EQ(p.state.nc_strip_mode, StripRunLine);
    EXPECT_EQ(p.state.panel_line_number, 8);
    EXPECT_EQ(p.strip()[1].text, "G00 X0.(荒加工)");

    // No second call is needed: the picked-line mode draws the same stored line.
    p.state.nc_strip_mode = StripPickLine;
    p.state.panel_picked_line = 8;
    EXPECT_EQ(text_at(p.strip(), r(p.cells.ncText), StatusKind::Text), "G00 X0.(荒加工)");

    p.state.nc_strip_mode = StripProgram;
    // The folder part is plain ASCII, which has the same bytes in CP932, so just the file name
    // needs encoding.
    p.in.nc_path = "/nc/" + text_utf8_to_cp932("部品.nc");
    EXPECT_EQ(p.strip()[1].text, "/nc/部品.nc");
}

TEST(InfoPanelStrip, TheLineCopyKeepsAtMost255BytesAndNoHalfCharacter)
{
    InfoPanelState st;
    const std::string line = std::string(254, 'X') + "工";  // the last character passes byte 255
    // The last character takes several bytes and would be split at the limit, so it is dropped
    // whole and 254 bytes remain.
    panel_show_run_line(st, line, 1);
    EXPECT_EQ(st.panel_nc_line, std::string(254, 'X'));
    // With single-byte characters the cut falls exactly on the limit: 300 bytes become
    // kPanelLineBytes.
    panel_show_run_line(st, std::string(300, 'Y'), 2);
    EXPECT_EQ(st.panel_nc_line.size(), kPanelLineBytes);
}

// The mode's own button is sunken and the others stay raised: 0 is None, 2 is M01, 3 is Single and
// 4 is Define. Mode 1 sinks none of them.
TEST(InfoPanelRunModes, StopModeCellsAndGoEsc)
{
    struct Case {
        int32_t mode;
        bool m01, single, define, none;  // sunken
    };
    const Case cases[] = {
        {0, false, false, false, true}, {1, false, false, false, false}, {2, true, false, false, false},
        {3, false, true, false, false}, {4, false, false, true, false},
    };
    for (const Case& c : cases) {
        Panel p;
        p.in.run_mode = c.mode;
        std::vector<StatusCell> out = panel_run_mode_cells(p.cells, p.state, p.in);
        // Relies on the four buttons being drawn in each mode, since the result of cell_at is used
        // directly.
        auto sunken = [&](const Rect32& x) { return cell_at(out, r(x))->border == StatusBorder::Sunken; };
        EXPECT_EQ(sunken(p.cells.m01StopButton), c.m01) << c.mode;
        EXPECT_EQ(sunken(p.cells.singleBlockButton), c.single) << c.mode;
        EXPECT_EQ(sunken(p.cells.definedStopsButton), c.define) << c.mode;
        EXPECT_EQ(sunken(p.cells.nonStopButton), c.none) << c.mode;
    }

    // Not paused gives blank sunken cells whatever the blink phase. Paused gives raised cells
    // whose words appear in phase 1 and vanish in phase 0. Waiting for a file removes both cells,
    // even while paused.
    struct Go {
        int32_t paused, waiting, blink;
        const char* go;  // nullptr: no GO and ESC cells
        const char* esc;
        StatusBorder border;
    };
    const Go gos[] = {
        {0, 0, 1, "\t ", "\t ", StatusBorder::Sunken},
        {1, 0, 1, "\tGO", "\tESC", StatusBorder::Raised},
        {1, 0, 0, "\t", "\t", StatusBorder::Raised},
        {1, 1, 1, nullptr, nullptr, StatusBorder::Raised},
    };
    for (const Go& g : gos) {
        Panel p;
        p.in.paused = g.paused;
        p.in.waiting_for_file = g.waiting;
        p.state.go_esc_blink = g.blink;
        std::vector<StatusCell> out = panel_run_mode_cells(p.cells, p.state, p.in);
        const StatusCell* go = cell_at(out, r(p.cells.goButton));
        const StatusCell* esc = cell_at(out, r(p.cells.escButton));
        if (!g.go) {
            EXPECT_EQ(go, nullptr);
            EXPECT_EQ(esc, nullptr);
            // What remains are the four stop-mode buttons.
            EXPECT_EQ(out.size(), 4u);
            continue;
        }
        ASSERT_NE(go, nullptr);
        ASSERT_NE(esc, nullptr);
        EXPECT_EQ(go->text, g.go);
        EXPECT_EQ(esc->text, g.esc);
        EXPECT_EQ(go->border, g.border);
        EXPECT_EQ(esc->border, g.border);
    }
}

TEST(InfoPanelRunModes, LabelsInBothLanguages)
{
    for (bool english : {true, false}) {
        // The texts are chosen while the cells are built, so the guard must be in place before
        // that call.
        Language lang(english);
        Panel p;
        std::vector<StatusCell> out = panel_run_mode_cells(p.cells, p.state, p.in);
        EXPECT_EQ(text_at(out, r(p.cells.m01StopButton)), "\tM01");
        EXPECT_EQ(text_at(out, r(p.cells.singleBlockButton)), english ? "\tSingle" : "\tｼﾝｸﾞﾙ");
        EXPECT_EQ(text_at(out, r(p.cells.definedStopsButton)), english ? "\tDefine" : "\t指定");
        EXPECT_EQ(text_at(out, r(p.cells.nonStopButton)), english ? "\tNone" : "\tﾉﾝｽﾄｯﾌﾟ");
    }
}

TEST(InfoPanelControlPoint, ForcedAllAxesElseOnlyTheMovedOnes)
{
    Panel p;
    p.nc.toolPosition = {1.5, -2.25, 50};
    p.nc.origin = {100, 200, 10};
    // X starts and ends at 0 and is skipped in the unforced build; Y goes from 5 to 7 and Z from
    // 50 to 40, so these two are drawn. The move decides just which axes appear, while the numbers
    // come from the tool position.
    p.move.start = {0, 5, 50};
    p.move.end = {0, 7, 40};
    std::vector<StatusCell> all = panel_control_point_cells(p.cells, p.state, p.in, true);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(text_at(all, r(p.cells.axisValue[0])), "\t\t    1.500");
    EXPECT_EQ(text_at(all, r(p.cells.axisValue[1])), "\t\t   -2.250");
    EXPECT_EQ(text_at(all, r(p.cells.axisValue[2])), "\t\t   50.000");

    std::vector<StatusCell> moved = panel_control_point_cells(p.cells, p.state, p.in, false);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].rect, r(p.cells.axisValue[1]));
    EXPECT_EQ(moved[1].rect, r(p.cells.axisValue[2]));

    // In machine coordinates: plus the work origin in use, and the labels get an "m".
    p.state.panel_cp_toggle = 0;
    // Each value is tool position plus origin: 1.5 + 100 = 101.5, -2.25 + 200 = 197.75 and 50 + 10
    // = 60.
    std::vector<StatusCell> machine = panel_control_point_cells(p.cells, p.state, p.in, true);
    EXPECT_EQ(text_at(machine, r(p.cells.axisValue[0])), "\t\t  101.500");
    EXPECT_EQ(text_at(machine, r(p.cells.axisValue[1])), "\t\t  197.750");
    EXPECT_EQ(text_at(machine, r(p.cells.axisValue[2])), "\t\t   60.000");
    // The letters come from the controller definition, and the "m" is added to them while the
    // toggle is 0.
    p.ctl.axisName = {'U', 'V', 'W'};
    std::vector<StatusCell> labels = panel_value_cells(p.cells, p.state, p.in);
    EXPECT_EQ(text_at(labels, r(p.cells.axisLabel[0])), "\tUm");
    EXPECT_EQ(text_at(labels, r(p.cells.axisLabel[2])), "\tWm");
    p.state.panel_cp_toggle = 1;
    labels = panel_value_cells(p.cells, p.state, p.in);
    EXPECT_EQ(text_at(labels, r(p.cells.axisLabel[1])), "\tV");
}

// The "w" needs both a nonzero toggle and a nonzero work index; if either is 0 the label says "m".
// Index 7 shows that the index need not be 1.
TEST(InfoPanelMeasure, AxisLabelsByToggleAndWorkSystem)
{
    struct Case {
        int32_t toggle, work_index;
        const char* want_x;
    };
    const Case cases[] = {{1, 1, "\tXw"}, {1, 0, "\tXm"}, {0, 1, "\tXm"}, {0, 0, "\tXm"}, {1, 7, "\tXw"}};
    for (const Case& c : cases) {
        Panel p;
        p.state.panel_measure_toggle = c.toggle;
        p.nc.workIndex = c.work_index;
        std::vector<StatusCell> out = panel_axis_label_cells(p.cells, p.state, p.in);
        ASSERT_EQ(out.size(), 3u);
        EXPECT_EQ(text_at(out, r(p.cells.measuredLabel[2])), c.want_x) << c.toggle << " " << c.work_index;
        // The three labels are rows 2 to 4, in axis order.
        EXPECT_EQ(out[2].rect, r(p.cells.measuredLabel[4]));
    }
}

// With no measured point the coordinates show "-", except in the find-line cursor mode, where the
// last point is shown although the count is 0. Toggle 0 adds the work origin: 4 + 100 = 104. The
// count is padded to five characters, which 12345 fills.
TEST(InfoPanelMeasure, PositionRowsByCountCursorModeAndToggle)
{
    struct Case {
        int32_t count, cursor_mode, toggle;
        const char* count_text;
        const char* x_text;
    };
    const Case cases[] = {
        {0, 1, 1, "\t\t    0", "\t-"},
        {0, kCursorFindLine, 1, "\t\t    0", "\t\t    4.000"},  // the pick of the NC-line mode
        {2, 1, 1, "\t\t    2", "\t\t    4.000"},
        {2, 1, 0, "\t\t    2", "\t\t  104.000"},             // machine coordinates
        {12345, 1, 1, "\t\t12345", "\t\t    4.000"},
    };
    for (const Case& c : cases) {
        Panel p;
        p.in.point_count = c.count;
        p.in.cursor_mode = c.cursor_mode;
        p.in.last_point = {4.0f, -1.5f, 2.0f};
        p.nc.origin = {100, 0, 0};
        p.state.panel_measure_toggle = c.toggle;
        std::vector<StatusCell> out = panel_position_cells(p.cells, p.state, p.in);
        // The count row and one row for each axis.
        ASSERT_EQ(out.size(), 4u);
        EXPECT_EQ(text_at(out, r(p.cells.measuredValue[1])), c.count_text) << c.count;
        EXPECT_EQ(text_at(out, r(p.cells.measuredValue[2])), c.x_text) << c.count << " " << c.cursor_mode;
    }
}

// Radii reach their limit at a magnitude of 10000, inclusive and for both signs: R(X) and R(Y)
// turn into *PLANE* and the three-point radius into *LINE*. 9999.99 is still a number. A
// three-point radius of 0 shows "-", while a zero R(Y) is printed as 0.000.
TEST(InfoPanelMeasure, MeasurementRowsAndTheirLimits)
{
    Panel p;
    std::vector<StatusCell> none = panel_measure_cells(p.cells, p.in);
    ASSERT_EQ(none.size(), 7u);
    // Without points the whole block from row 5 to row 11 shows a dash.
    for (size_t row = 5; row <= 11; ++row) EXPECT_EQ(text_at(none, r(p.cells.measuredValue[row])), "\t-") << row;

    struct Case {
        double rx, ry, r3;
        const char* want_rx;
        const char* want_ry;
        const char* want_r3;
    };
    const Case cases[] = {
        {10000.0, -10000.0, 10000.0, "\t*PLANE*", "\t*PLANE*", "\t*LINE*"},
        {9999.99, -25.5, 0.0, "\t\t 9999.990", "\t\t  -25.500", "\t-"},
        {-1.0, 0.0, -100000.0, "\t\t   -1.000", "\t\t    0.000", "\t*LINE*"},
        {3.25, 4.0, 12.5, "\t\t    3.250", "\t\t    4.000", "\t\t   12.500"},
    };
    for (const Case& c : cases) {
        p.in.point_count = 2;
        // The values fill rows 5 to 11 in this order. The fourth fits the first three as a
        // distance: the root of 1 + 4 + 0.25 is about 2.291.
        p.in.measure = {1, -2, 0.5, 2.291, c.rx, c.ry, c.r3};
        std::vector<StatusCell> out = panel_measure_cells(p.cells, p.in);
        ASSERT_EQ(out.size(), 7u);
        EXPECT_EQ(text_at(out, r(p.cells.measuredValue[5])), "\t\t    1.000");
        EXPECT_EQ(text_at(out, r(p.cells.measuredValue[6])), "\t\t   -2.000");
        EXPECT_EQ(text_at(out, r(p.cells.measuredValue[8])), "\t\t    2.291");
        EXPECT_EQ(text_at(out, r(p.cells.measuredValue[9])), c.want_rx) << c.rx;
        EXPECT_EQ(text_at(out, r(p.cells.measuredValue[10])), c.want_ry) << c.ry;
        EXPECT_EQ(text_at(out, r(p.cells.measuredValue[11])), c.want_r3) << c.r3;
    }
}

// State 0 prints the gaps with five decimals in ten characters, and the other states ignore the
// values. They go into value rows 7 and 8, which the measurement otherwise uses for Delta-Z and
// the distance. A gap of -0.0000049 rounds to zero and must appear without a minus sign.
TEST(InfoPanelMeasure, GapsToTheBasicModel)
{
    struct Case {
        int32_t state;
        double a, b;
        const char* want_a;  // nullptr: nothing drawn
        const char* want_b;
    };
    const Case cases[] = {
        {0, 0.125, -0.0000049, "\t\t   0.12500", "\t\t   0.00000"},
        {0, -3.000006, 0.000005, "\t\t  -3.00001", "\t\t   0.00001"},
        {1, 5, 5, "\t-", "\t-"},
        {2, 5, 5, "\tnone", "\tnone"},
        {3, 5, 5, nullptr, nullptr},
        {-1, 5, 5, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        Panel p;
        std::vector<StatusCell> out = panel_cell_text_cells(p.cells, p.in, c.state, c.a, c.b);
        if (!c.want_a) {
            EXPECT_TRUE(out.empty()) << c.state;
            continue;
        }
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(text_at(out, r(p.cells.measuredValue[7])), c.want_a) << c.state << " " << c.a;
        EXPECT_EQ(text_at(out, r(p.cells.measuredValue[8])), c.want_b) << c.state << " " << c.b;
    }
}

TEST(InfoPanelWhole, LabelsBordersAndOrderInBothLanguages)
{
    struct Label {
        // A pointer to member names the cell before any Panel exists, so one table serves the
        // fresh Panel of each language.
        Rect32 PanelCells::*cell;
        const char* en;
        const char* ja;
        StatusBorder border;
    };
    const Label labels[] = {
        {&PanelCells::controlPointTitle, "\tControl Point", "\t制御点座標値", StatusBorder::Raised},
        {&PanelCells::dCodeButton, "\tD-Code", "\t径補正値", StatusBorder::Raised},
        {&PanelCells::hCodeButton, "\tH-Code", "\t長補正値", StatusBorder::Raised},
        {&PanelCells::workpieceButton, "\tWorkpiece", "\tﾜｰｸ座標", StatusBorder::Raised},
    };
    struct Row {
        // Index into both the label texts and the layout; row 0 is the heading and the one row
        // here without a border.
        size_t row;
        const char* en;
        const char* ja;
        StatusBorder border;
    };
    const Row rows[] = {
        {0, "\tMeasured Data", "\t計測位置のデータ", StatusBorder::None},
        {1, "\tCount", "\t点数", StatusBorder::Sunken},
        {2, "\tXw", "\tXw", StatusBorder::Sunken},
        {5, "\tDelta-X", "\tX増分", StatusBorder::Sunken},
        {7, "\tDelta-Z", "\tZ増分", StatusBorder::Sunken},
        {8, "\tDis", "\t距離", StatusBorder::Sunken},
        {9, "\tR(X)", "\tR値(X)", StatusBorder::Sunken},
        {11, "\tR(3PT)", "\tR値(3PT)", StatusBorder::Sunken},
    };
    for (bool english : {true, false}) {
        Language lang(english);
        Panel p;
        std::vector<StatusCell> all = p.whole();
        ASSERT_GE(all.size(), 2u);
        // The raised column comes first and reaches the client bottom; the name is drawn over it.
        EXPECT_EQ(all[0].rect, (StatusRect{0, 0, 140, 600}));
        EXPECT_EQ(all[0].border, StatusBorder::Raised);
        EXPECT_EQ(all[0].text, "");
        EXPECT_EQ(all[1].rect, r(p.cells.controllerName));
        EXPECT_EQ(all[1].kind, StatusKind::Text);
        for (const Label& l : labels) {
            const StatusCell* c = cell_at(all, r(p.cells.*l.cell));
            ASSERT_NE(c, nullptr) << l.en;
            EXPECT_EQ(c->text, english ? l.en : l.ja);
            EXPECT_EQ(c->border, l.border) << l.en;
        }
        for (const Row& row : rows) {
            const StatusCell* c = cell_at(all, r(p.cells.measuredLabel[row.row]));
            ASSERT_NE(c, nullptr) << row.en;
            EXPECT_EQ(c->text, english ? row.en : row.ja);
            EXPECT_EQ(c->border, row.border) << row.en;
        }
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(text_at(all, r(p.cells.plusButton[k])), "\t+");
            EXPECT_EQ(text_at(all, r(p.cells.minusButton[k])), "\t-");
            EXPECT_EQ(cell_at(all, r(p.cells.plusButton[k]))->border, StatusBorder::Raised);
        }
        // The NC strip comes last.
        EXPECT_EQ(all.back().rect, (StatusRect{220, 0, 800, 15}));
        // 180 is 40 to the right of the column's edge at 140, and 560 is 40 above the client
        // bottom at 600.
        EXPECT_EQ(p.state.triad_x, 180);
        EXPECT_EQ(p.state.triad_y, 560);
    }
}

// Each button needs the exchange enabled and its own flag set. Otherwise the cell is absent rather
// than blank, so the tests look for null.
TEST(InfoPanelWhole, OffsetExchangeButtonsOnlyWhenTheModuleOffersThem)
{
    struct Case {
        int32_t enabled, get, put;
        bool want_get, want_put;
    };
    const Case cases[] = {
        {1, 0, 0, false, false}, {1, 1, 0, true, false}, {1, 0, 1, false, true},
        {1, 1, 1, true, true},   {0, 1, 1, false, false},
    };
    for (const Case& c : cases) {
        Panel p;
        p.in.sync_enabled = c.enabled;
        p.in.sync_get = c.get;
        p.in.sync_put = c.put;
        std::vector<StatusCell> all = p.whole();
        const StatusCell* get = cell_at(all, r(p.cells.getButton));
        const StatusCell* put = cell_at(all, r(p.cells.putButton));
        EXPECT_EQ(get != nullptr, c.want_get) << c.enabled << c.get << c.put;
        EXPECT_EQ(put != nullptr, c.want_put) << c.enabled << c.get << c.put;
        // Null is the right result in several cases, so the text is compared just when the button
        // was drawn.
        if (get) {
            EXPECT_EQ(get->text, "\tGET");
        }
        if (put) {
            EXPECT_EQ(put->text, "\tPUT");
        }
    }
}

TEST(InfoPanelWhole, ColoursComeFromTheControllerName)
{
    Panel p;
    p.ctl.name = text_utf8_to_cp932("5軸MC");
    // The first three values are the red, green and blue of the text, the last three those of the
    // background.
    p.ctl.nameColour = {0, 0, 160, 200, 255, 200};
    std::vector<StatusCell> all = p.whole();
    const StatusCell* name = cell_at(all, r(p.cells.controllerName), StatusKind::Text);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text, "5軸MC");
    EXPECT_EQ(name->align, TextAlign::Centre);
    EXPECT_TRUE(name->opaque);
    EXPECT_EQ(name->text_colour, status_rgb(0, 0, 160));
    EXPECT_EQ(name->background, status_rgb(200, 255, 200));
    // The cells after it keep the name's text colour.
    for (const StatusCell& c : all) {
        if (c.kind == StatusKind::Cell) {
            EXPECT_EQ(c.text_colour, status_rgb(0, 0, 160)) << c.text;
        }
    }

    // Each value is used as its low byte.
    p.ctl.nameColour = {256 + 255, 0, 0, 255, 255, 0};
    // 256 + 255 = 511 has the low byte 255, so the colour is plain red.
    EXPECT_EQ(panel_text_colour(p.ctl), status_rgb(255, 0, 0));
}

namespace {

// Keeps a copy of the cells of each paint call, so a test can count the calls and look at each
// batch on its own.
struct RecordingPainter : StatusPainter {
    std::vector<std::vector<StatusCell>> calls;
    void paint(const std::vector<StatusCell>& cells) override { calls.push_back(cells); }
    // Ten pixels a byte, unlike the six of Panel::width, so the result tells which measure was
    // used.
    int32_t text_width(std::string_view t) override { return int32_t(t.size() * 10); }
};

}  // namespace

TEST(InfoPanelDrawing, NothingWithoutAPainterAndTheBuiltCellsWithOne)
{
    Panel p;
    p.state.nc_strip_mode = StripProgram;
    p.state.panel_line_number = 9;
    // The panel works on p's own cells and state, so its effects can be read through p.
    InfoPanel batch{p.cells, p.state, nullptr};
    draw_panel_nc_cells(batch, p.in);
    draw_info_panel(batch, p.in);
    EXPECT_EQ(p.state.panel_line_number, 9);  // nothing done in batch mode
    // A full drawing would have stretched the column to the client height.
    EXPECT_EQ(p.cells.panelColumn.bottom, 0);

    RecordingPainter painter;
    InfoPanel window{p.cells, p.state, &painter};
    p.in.client_width = 1024;
    draw_panel_nc_cells(window, p.in);
    // The whole strip goes to the painter in one call.
    ASSERT_EQ(painter.calls.size(), 1u);
    EXPECT_EQ(painter.calls[0].back().rect, (StatusRect{220, 0, 1024, 15}));
    // The same mode that left 9 untouched without a painter now resets the number to 1.
    EXPECT_EQ(p.state.panel_line_number, 1);

    // The painter's own text width decides the widened label: 10 px per byte.
    p.state.nc_strip_mode = StripRunLine;
    p.in.sub_depth = 1;
    p.in.sub_name = "SUB12345";
    draw_panel_nc_cells(window, p.in);
    // 8 bytes x 10 px + 150 = 230. At six pixels a byte it would be 198, and the boundary would
    // stay at 220.
    EXPECT_EQ(p.cells.ncLabel.right, 230);

    p.move.start = {0, 0, 0};
    // Start and end differ in Z alone and the last argument of the next call is 0, not forced, so
    // a single cell is painted.
    p.move.end = {0, 0, 5};
    draw_panel_control_point(window, p.in, 0);
    ASSERT_EQ(painter.calls.size(), 3u);
    ASSERT_EQ(painter.calls[2].size(), 1u);
    EXPECT_EQ(painter.calls[2][0].rect, r(p.cells.axisValue[2]));

    draw_panel_cell_text(window, p.in, 7, 0, 0);  // a state that shows nothing paints nothing
    EXPECT_EQ(painter.calls.size(), 3u);
}
