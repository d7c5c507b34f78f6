// The tool window's drawing: the display name of a tool, the dimension list and its rows by kind,
// length type and holder, the caption, the numbers of the magazine cells and what the select cell
// shows for the current and the next tool.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/lang.h"
#include "tests/core/tool_fixture.h"
#include "view/tool_window.h"

namespace {

ToolSlot slot(int32_t kind, float diameter = 10, float flatRadius = 0, const char* name = nullptr)
{
    // The name is assigned only when a pointer is passed, so slot(kind) leaves the name at its
    // default while slot(kind, 10, 0, "") sets an empty one. The naming test needs both forms.
    ToolSlot s;
    s.used = 1;
    s.kind = kind;
    s.diameter = diameter;
    s.flatRadius = flatRadius;
    if (name) s.name = name;
    return s;
}

TEST(ToolWindow, KindNamesInBothLanguages)
{
    struct Case {
        ToolSlot slot;
        const char *english, *japanese;
    };
    // Keeps its default flags instead of going through slot(), which would mark it used.
    ToolSlot unused;
    // The two oval rows differ in the flat radius alone. With a diameter of 10 the tool's radius
    // is 5: a flat radius of 6 exceeds it and gives the oval-R name, while 5, exactly equal, still
    // gives the plain oval. Kind 42 checks that a number with no name of its own falls back to the
    // other-tool name, as the drill does.
    const Case cases[] = {
        {unused, "No Tool", "工具無し"},
        {slot(kToolFlat, 10, 0, "Slot D10"), "Slot D10", "Slot D10"},
        {slot(kToolFlat, 10, 0, ""), "Flat End mill", "フラットエンドミル"},  // an empty name is none
        {slot(kToolBall), "Ball End mill", "ボールエンドミル"},
        {slot(kToolFlat), "Flat End mill", "フラットエンドミル"},
        {slot(kToolBull), "Bull End mill", "ブルエンドミル"},
        {slot(kToolTaperBall), "Taper Ball End mill", "テーパーボールエンドミル"},
        {slot(kToolVertical), "Vertical Mill", "バーティカルミル"},
        {slot(kToolOval, 10, 6), "Oval-R Mill", "複合楕円ミル"},
        {slot(kToolOval, 10, 5), "Oval Mill", "オーバルミル"},
        {slot(7), "T-Throw", "Tスロー"},
        {slot(kToolRadius), "Radius Mill", "ラジアスミル"},
        {slot(kToolScriber), "Kegaki Tool", "ケガキ工具"},
        {slot(kToolDrill), "Other Tool", "その他の工具"},
        {slot(42), "Other Tool", "その他の工具"},
    };
    // The display language is global state, so it is saved here and put back after the loop.
    // Otherwise the tests that run later would inherit Japanese from the last case.
    const bool was = ui_english();
    for (const Case& c : cases) {
        ui_set_english(true);
        EXPECT_EQ(draw_tool_kind_name(c.slot), c.english);
        ui_set_english(false);
        EXPECT_EQ(draw_tool_kind_name(c.slot), c.japanese);
    }
    ui_set_english(was);
}

// Label slot k reads "Lkk " (four characters), so that a row names the slot it took.
ToolInfoTexts numbered_labels(bool english = true)
{
    ToolInfoTexts t;
    // The zero before a one-digit index keeps each label at four characters: 7 gives "L07 " and 12
    // gives "L12 ". The expected lists below depend on this exact text, including the trailing
    // space.
    for (size_t k = 0; k < t.labels.size(); ++k) t.labels[k] = std::string("L") + (k < 10 ? "0" : "") + std::to_string(k) + " ";
    t.english = english;
    t.toolTablePath = "/tables/atc.ttl";
    t.movePitch = 0.5;
    return t;
}

// The picture's right edge, 95, places the columns the tests read: the dimension rows start at
// right + 5 = 100 and the holder rows at right + 85 = 180. Its top, 5, is also the top of the
// first row, which rows_at relies on.
const RasterRect kPicture{5, 5, 95, 145};

// The sunken rows of the list whose left edge is `left`, in order.
std::vector<std::string> rows_at(const ToolDrawList& list, int32_t left)
{
    std::vector<std::string> out;
    // One row above the first, so that the first row found is expected at 5, the next at 20, and
    // so on.
    int32_t top = 5 - 15;
    for (const ToolDrawStep& s : list) {
        // Cells with another border, such as the borderless one that clears the list area, are not
        // rows, and the left edge tells the dimension column from the holder column.
        if (s.kind != ToolDrawStep::Kind::Cell || s.cell.border != StatusBorder::Sunken || s.cell.rect.left != left) continue;
        EXPECT_EQ(s.cell.rect.top, top + 15) << "rows 15 pixels apart: " << s.cell.text;
        // Continues from the row's real top rather than the expected one, so a single wrong gap is
        // reported once. Tops of 5, 20, 40, 55 fail at 40 but not again at 55.
        top = s.cell.rect.top;
        out.push_back(s.cell.text);
    }
    return out;
}

// The labels of rows ("L06 =  20.00" gives "L06 ").
std::vector<std::string> labels_of(const std::vector<std::string>& rows)
{
    std::vector<std::string> out;
    // Without an '=' in the row, find gives npos and the whole text is kept, so an unexpected row
    // still shows up in the comparison.
    for (const std::string& r : rows) out.push_back(r.substr(0, r.find('=')));
    return out;
}

// Takes pointers to members with their values, so a case names just the sizes that matter to it.
// The diameter stays at slot()'s default of 10 unless listed.
ToolSlot sized(int32_t kind, std::initializer_list<std::pair<float ToolSlot::*, float>> sizes)
{
    ToolSlot s = slot(kind);
    for (const auto& [field, value] : sizes) s.*field = value;
    // Set after the loop, so each sized tool has a flute length of 20 whatever the case lists.
    s.fluteLength = 20;
    return s;
}

}  // namespace

// The kind rows of the list: the diameter first (the top radius for a taper ball), then each
// kind's sizes, the flute length last except for the radius mill and the T-slot cutter.
TEST(ToolWindowInfo, RowsByKind)
{
    struct Case {
        const char* name;
        ToolSlot slot;
        std::vector<std::string> labels;
    };
    // The T-slot rows take their labels from this function and not from the numbered table, so the
    // expected texts are fetched from it, in English to match numbered_labels().
    const std::array<std::string, 4> tslot = draw_tslot_labels(true);
    // Several cases probe when a row appears. A corner radius of -1 still gets its row, so the
    // sign does not hide a size. The T-slot cutter's L18 row goes when that diameter equals the
    // tool's own 10. The taper ball keeps its L05 row even when the side angle was not given but
    // the end diameter was.
    const Case cases[] = {
        {"ball", sized(kToolBall, {}), {"L00 ", "L06 "}},
        {"bull", sized(kToolBull, {{&ToolSlot::cornerRadius, 2}}), {"L00 ", "L01 ", "L06 "}},
        {"taper ball", sized(kToolTaperBall, {{&ToolSlot::cornerRadius, 3}, {&ToolSlot::sideAngle, 5}}),
         {"L08 ", "L05 ", "L06 "}},
        {"taper ball with Du", sized(kToolTaperBall, {{&ToolSlot::cornerRadius, 3}, {&ToolSlot::taperEndDiameter, 12}}),
         {"L08 ", "L05 ", "L18 ", "L06 "}},
        {"vertical", sized(kToolVertical, {{&ToolSlot::edgeWidth, 4}}), {"L00 ", "L09 ", "L06 "}},
        {"oval", sized(kToolOval, {{&ToolSlot::flatRadius, 4}, {&ToolSlot::cornerHeight, 3}}),
         {"L00 ", "L13 ", "L14 ", "L06 "}},
        {"oval-R", sized(kToolOval, {{&ToolSlot::flatRadius, 6}, {&ToolSlot::cornerHeight, 3}}),
         {"L00 ", "L13 ", "L14 ", "L01 ", "L06 "}},
        {"radius mill", sized(kToolRadius, {{&ToolSlot::cornerRadius, 3}}), {"L00 ", "L01 ", "L17 "}},
        {"T-slot", sized(7, {{&ToolSlot::taperEndDiameter, 6}}), {"L00 ", "L18 ", tslot[0], tslot[1], tslot[2], tslot[3]}},
        {"T-slot, neck as the disc", sized(7, {{&ToolSlot::taperEndDiameter, 10}}), {"L00 ", tslot[0], tslot[1], tslot[2], tslot[3]}},
        {"other, plain", sized(0, {}), {"L00 ", "L06 "}},
        {"other, every size",
         sized(0, {{&ToolSlot::cornerRadius, -1}, {&ToolSlot::cornerHeight, 2}, {&ToolSlot::bottomAngle, 10},
                   {&ToolSlot::sideAngle, 3}, {&ToolSlot::taperEndDiameter, 8}}),
         {"L00 ", "L01 ", "L03 ", "L04 ", "L05 ", "L18 ", "L06 "}},
        {"unused", ToolSlot{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolDrawList list;
        draw_tool_info(list, kPicture, 1, c.slot, {}, {}, numbered_labels());
        const std::vector<std::string> rows = rows_at(list, kPicture.right + 5);
        EXPECT_EQ(labels_of(rows), c.labels);
        // Stops the test before list[0] is read from an empty list. The unused slot has no rows,
        // but must still produce the step that clears the area.
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list[0].cell.border, StatusBorder::None) << "the list area is cleared first";
    }
    // The values: "=%6.2f", the taper ball's top radius in the first row.
    ToolDrawList list;
    // 3.25 is exact in a float, so the two printed decimals involve no rounding. The width of six
    // pads it to "  3.25" after the '='.
    draw_tool_info(list, kPicture, 1, sized(kToolTaperBall, {{&ToolSlot::cornerRadius, 3.25}, {&ToolSlot::sideAngle, 5}}),
                   {}, {}, numbered_labels());
    EXPECT_EQ(rows_at(list, kPicture.right + 5),
              (std::vector<std::string>{"L08 =  3.25", "L05 =  5.00", "L06 = 20.00"}));
}

// The length rows of type 3 after more and more kind rows: Bang goes first, then Aang, Ds, Lt,
// Lu and last Len.
TEST(ToolWindowInfo, LengthRowsDropInOrder)
{
    struct Case {
        ToolSlot slot;
        std::vector<std::string> lengths;
    };
    // Each case adds one kind row, so case i has i + 2 of them, and one length row gives way each
    // time. The total stays at eight: 2 + 6, 3 + 5, and so on to 7 + 1.
    const Case cases[] = {
        {sized(0, {}), {"L10 ", "L11 ", "L15 ", "L16 ", "L12 ", "L07 "}},  // 2 kind rows
        {sized(0, {{&ToolSlot::cornerRadius, 1}}), {"L10 ", "L11 ", "L15 ", "L12 ", "L07 "}},
        {sized(0, {{&ToolSlot::cornerRadius, 1}, {&ToolSlot::bottomAngle, 5}}), {"L10 ", "L11 ", "L12 ", "L07 "}},
        {sized(0, {{&ToolSlot::cornerRadius, 1}, {&ToolSlot::bottomAngle, 5}, {&ToolSlot::sideAngle, 2}}),
         {"L10 ", "L11 ", "L07 "}},
        {sized(0, {{&ToolSlot::cornerRadius, 1}, {&ToolSlot::bottomAngle, 5}, {&ToolSlot::sideAngle, 2},
                   {&ToolSlot::taperEndDiameter, 9}}),
         {"L10 ", "L07 "}},
        {sized(0, {{&ToolSlot::cornerRadius, -1}, {&ToolSlot::cornerHeight, 2}, {&ToolSlot::bottomAngle, 5},
                   {&ToolSlot::sideAngle, 2}, {&ToolSlot::taperEndDiameter, 9}}),
         {"L07 "}},
    };
    // All six values are non-zero, so a length row that disappears was dropped for lack of room
    // and not because its value is unset.
    ToolLengthDef length{kLength3, {70, 25, 10, 3, 4, 12}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i + 2);
        ToolDrawList list;
        draw_tool_info(list, kPicture, 1, cases[i].slot, length, {}, numbered_labels());
        std::vector<std::string> labels = labels_of(rows_at(list, kPicture.right + 5));
        // Must be fatal: the erase below removes the first i + 2 labels and would run past the end
        // of a shorter list.
        ASSERT_EQ(labels.size(), i + 2 + cases[i].lengths.size());
        labels.erase(labels.begin(), labels.begin() + std::ptrdiff_t(i + 2));
        EXPECT_EQ(labels, cases[i].lengths);
    }
    // Type 1 has only Len; type 2 no angles.
    ToolDrawList one, two;
    draw_tool_info(one, kPicture, 1, sized(kToolFlat, {}), {kLength1, {50}}, {}, numbered_labels());
    EXPECT_EQ(rows_at(one, kPicture.right + 5), (std::vector<std::string>{"L00 = 10.00", "L06 = 20.00", "L07 = 50.00"}));
    // Two kind rows leave room for all six length rows, as the first type 3 case shows, so the two
    // angle rows are absent here because of the length type and not for space.
    draw_tool_info(two, kPicture, 1, sized(kToolFlat, {}), {kLength2, {70, 25, 10, 0, 0, 12}}, {}, numbered_labels());
    EXPECT_EQ(labels_of(rows_at(two, kPicture.right + 5)),
              (std::vector<std::string>{"L00 ", "L06 ", "L10 ", "L11 ", "L12 ", "L07 "}));
}

// The holder column lists at most four steps, a step only when its diameter is set.
TEST(ToolWindowInfo, HolderColumnAtMostFourSteps)
{
    ArborDef five;
    five.defined = 1;
    five.rows = 5;
    // The first step's diameter stands apart from the columns, which shifts them against each
    // other. Step 1 pairs this 20 with column2[0] = 50, step 2 pairs column1[0] = 25 with
    // column2[1] = 60, and step 4 pairs column1[2] = 35 with column2[3] = 80. The fifth step, 40
    // and 90, is beyond the limit.
    five.firstValue = 20;
    five.column1 = {25, 30, 35, 40, 45};
    five.column2 = {50, 60, 70, 80, 90};
    ArborDef gap = five;
    // The zero is the third step's diameter. That step loses both its rows, yet the next keeps its
    // number, D4, and the fifth step does not move up into the free place. rows_at also checks
    // that D4 follows H2 without a gap.
    gap.column1 = {25, 0, 35, 40, 45};
    struct Case {
        const char* name;
        ArborDef holder;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"five rows", five,
         {"D1= 20.00", "H1= 50.00", "D2= 25.00", "H2= 60.00", "D3= 30.00", "H3= 70.00", "D4= 35.00", "H4= 80.00"}},
        {"second step without a diameter", gap, {"D1= 20.00", "H1= 50.00", "D2= 25.00", "H2= 60.00", "D4= 35.00", "H4= 80.00"}},
        {"no holder", ArborDef{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolDrawList list;
        draw_tool_info(list, kPicture, 1, sized(kToolFlat, {}), {kLength1, {50}}, c.holder, numbered_labels());
        EXPECT_EQ(rows_at(list, kPicture.right + 85), c.rows);
    }
}

// The caption: the kind name, the holder note, the tool table, the move pitch, in both languages;
// the plug-in tool names no table.
TEST(ToolWindowInfo, CaptionInBothLanguages)
{
    ArborDef holder;
    holder.defined = 1;
    holder.rows = 1;
    holder.firstValue = 30;
    holder.column2 = {40};
    struct Case {
        bool english, held, plugin;
        ToolSlot slot;
        const char* caption;
    };
    // The plug-in case drops the whole " in <path>" part though the path is still set in the
    // texts. An unused slot gets a full caption too, with "No Tool" as its name.
    const Case cases[] = {
        {true, false, false, sized(kToolOval, {{&ToolSlot::flatRadius, 6}}), "Oval-R Mill(None Arbor) in /tables/atc.ttl Move Pitch=0.50"},
        {false, true, false, sized(kToolBall, {}), "ボールエンドミル(保持具定義有り) in /tables/atc.ttl 移動ピッチ=0.50"},
        {true, true, true, slot(kToolFlat, 10, 0, "Own"), "Own(Arbor Exists) Move Pitch=0.50"},
        {true, false, false, ToolSlot{}, "No Tool(None Arbor) in /tables/atc.ttl Move Pitch=0.50"},
    };
    const bool was = ui_english();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // The language is set in two places: draw_tool_kind_name takes no language and follows
        // this global setting, while the texts carry their own flag. Both must agree or the
        // caption could mix languages.
        ui_set_english(c.english);
        ToolInfoTexts texts = numbered_labels(c.english);
        texts.pluginTool = c.plugin;
        ToolDrawList list;
        EXPECT_EQ(draw_tool_info(list, kPicture, 1, c.slot, {}, c.held ? holder : ArborDef{}, texts), c.caption);
    }
    ui_set_english(was);
}

// The cells around the displayed tool, wrapped into the magazine.
TEST(ToolWindowMagazine, CellNumbersWrap)
{
    struct Case {
        int32_t displayed, size;
        std::array<int32_t, 11> numbers;
    };
    // Cell i shows displayed + i - 5, wrapped into 1 to size, so the displayed tool is always in
    // cell 5. For tool 1 of 20, cell 0 gives -4, which wraps to 16; for tool 20, cell 6 gives 21,
    // which wraps to 1. A magazine of 11 shows each tool exactly once.
    const Case cases[] = {
        {1, 20, {16, 17, 18, 19, 20, 1, 2, 3, 4, 5, 6}},
        {20, 20, {15, 16, 17, 18, 19, 20, 1, 2, 3, 4, 5}},
        {6, 11, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {3, 11, {9, 10, 11, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases)
        for (int32_t i = 0; i < 11; ++i)
            EXPECT_EQ(draw_tool_cell_number(c.displayed, i, c.size), c.numbers[size_t(i)]) << c.displayed << " cell " << i;
}

// The select cell: the current tool grey with "Used" and no "Ready"; another defined tool drawn
// with "Ready"; an unused slot its number only. Every cell's tool is selected into a copy.
TEST(ToolWindowMagazine, SelectCellShowsUsedOrReady)
{
    ToolFixture f;
    f.read("MAGAZINE 1\nFLAT 10, 20\nLENGTH 40\nMAGAZINE 2\nBALL 6, 15\nLENGTH 30\n");
    f.select(1, 1, 0.0);
    // A text dump of the whole current tool, compared again after each drawing to show that
    // nothing in it changed.
    const std::string current = ttl_dump_current_tool(f.tool);
    const ToolWindowLayout layout = draw_tool_window_layout(kToolWindowWidth, kToolWindowHeight);
    struct Case {
        bool english;
        int32_t displayed;
        const char *used, *ready;  // the texts expected in the select cell, null: none
        bool grey;
    };
    // Tool 1 is the current one, tool 2 is defined but not current, and tool 5 has no entry in the
    // table read above.
    const Case cases[] = {
        {true, 1, "Used", nullptr, true},   {false, 1, "使用中", nullptr, true},
        {true, 2, nullptr, "Ready", false}, {false, 2, nullptr, "待機中", false},
        {true, 5, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.displayed << (c.english ? " en" : " ja"));
        ToolMagazineInputs in{f.table, layout, f.settings.colours, numbered_labels(c.english), 1, c.displayed, 11, 0, {}, {}};
        int selections = 0;
        // Stands in for the program's tool selection: it fills the tool it is handed from the
        // table, as a real selection would, and checks that this is not the current tool itself.
        in.select = [&](CurrentTool& copy, int32_t n) {
            ++selections;
            EXPECT_NE(&copy, &f.tool);
            ttl_select_tool(copy, f.table, f.context(), n, 0, 0.0);
            return true;
        };
        ToolDrawList list;
        draw_tool_magazine(list, 2, in);
        // The sixth of the eleven cells, the one that shows the displayed tool.
        const RasterRect& cell = layout.cells[5];
        std::vector<std::string> texts;
        bool grey = false;
        for (const ToolDrawStep& s : list) {
            // The bottom limit is ten pixels looser than the other sides, so text reaching
            // slightly below the cell still counts as belonging to it.
            const bool inside = s.cell.rect.left >= cell.left && s.cell.rect.right <= cell.right &&
                                s.cell.rect.top >= cell.top && s.cell.rect.bottom <= cell.bottom + 10;
            if (s.kind == ToolDrawStep::Kind::Cell && s.cell.kind == StatusKind::Text && inside) texts.push_back(s.cell.text);
            // A later fill of exactly this rectangle replaces the result of an earlier one, so
            // grey reflects the colour finally painted.
            if (s.kind == ToolDrawStep::Kind::Fill && s.rect == cell) grey = s.brush.colour == kToolGrey;
        }
        const auto has = [&](const char* t) { return t && std::find(texts.begin(), texts.end(), t) != texts.end(); };
        EXPECT_EQ(grey, c.grey);
        EXPECT_TRUE(c.used == nullptr || has(c.used));
        EXPECT_TRUE(c.ready == nullptr || has(c.ready));
        // Each of the four words not expected in this case must be absent, in both languages, so a
        // Japanese word in an English drawing fails as well. The null tests come first because a
        // std::string must not be compared with a null pointer.
        for (const char* never : {"Used", "使用中", "Ready", "待機中"})
            if ((c.used == nullptr || std::string(never) != c.used) && (c.ready == nullptr || std::string(never) != c.ready)) {
                EXPECT_FALSE(has(never)) << never;
            }
        char number[8];
        std::snprintf(number, sizeof number, "%02d", c.displayed);
        EXPECT_TRUE(has(number)) << "the cell's number";
        // Without this, the address check inside the callback would pass unnoticed if the drawing
        // never called it.
        EXPECT_GT(selections, 0) << "the cells' tools are drawn";
        EXPECT_EQ(ttl_dump_current_tool(f.tool), current) << "drawing leaves the current tool";
    }
}
