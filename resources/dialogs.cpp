// Dialog templates: the version box 103, the settings dialogs 127, 137, 162, 207, 219, 220, 236,
// 272 and 273, the work definition dialogs 148 and 275, and those of option_dialogs.h.
// Positions are dialog units; a Japanese character takes about 8 across, a Latin one 4.
#include <array>
#include <iterator>
#include <vector>

#include "resources/resources.h"

namespace {

using K = ControlKind;

// The OK and Cancel buttons of a template.
constexpr DialogControl ok_at(int16_t x, int16_t y)
{
    // The initialiser runs id, kind, Japanese text, English text, x, y, width, height, flags. The
    // English text is null because "OK" has no separate translation.
    return {kIdOk, K::Button, "OK", nullptr, x, y, 48, 14, CtlDefault};
}
// Leaves the flags out, so they take their default and CtlDefault stays with OK. Stacked under OK
// it goes 18 units lower, as in 127 with y 8 and 26, which leaves a gap of 4 below the 14-unit
// button.
constexpr DialogControl cancel_at(int16_t x, int16_t y)
{
    return {kIdCancel, K::Button, "キャンセル", "Cancel", x, y, 48, 14};
}

// 127: whether the work view follows the window's size.
constexpr DialogControl kResize[] = {
    {123, K::Group, "自動サイズ調整", "Auto Resize Work", 7, 6, 92, 48},
    {124, K::Radio, "しない(&N)", "No(&N)", 16, 20, 76, 10},
    {126, K::Radio, "する(&Y)", "Yes(&Y)", 16, 36, 76, 10},
    ok_at(108, 8),
    cancel_at(108, 26),
};

// 162: the zoom step rate.
constexpr DialogControl kExpandRate[] = {
    {1198, K::Static, "拡大縮小率 :", "Expand Rate :", 8, 10, 62, 10},
    {164, K::Field, "", nullptr, 72, 8, 44, 13, CtlRight},
    ok_at(16, 30),
    cancel_at(70, 30),
};

// 137: the sizes of the manual editing tools, one row each.
constexpr int16_t tool_row(int k) { return int16_t(9 + 17 * k); }
// Row k pairs label 1216 + k with field 129 + k. The field starts 2 units above its label so that
// the 13-unit box and the 10-unit text line up. Row 7 has its label at 9 + 17 * 7 = 128 and its
// field from 126 to 139, inside the height of 146.
constexpr DialogControl kToolParameters[] = {
    {1216, K::Static, "溶接の高さ(&Y):", "Welding Height(&Y):", 8, tool_row(0), 96, 10},
    {129, K::Field, "", nullptr, 106, int16_t(tool_row(0) - 2), 44, 13, CtlRight},
    {1217, K::Static, "溶接の幅(&U):", "Welding Depth(&U):", 8, tool_row(1), 96, 10},
    {130, K::Field, "", nullptr, 106, int16_t(tool_row(1) - 2), 44, 13, CtlRight},
    {1218, K::Static, "グラインダーの深さ(&G):", "Grinder Depth(&G):", 8, tool_row(2), 96, 10},
    {131, K::Field, "", nullptr, 106, int16_t(tool_row(2) - 2), 44, 13, CtlRight},
    {1219, K::Static, "グラインダーの幅(&I):", "Grinder Width(&I):", 8, tool_row(3), 96, 10},
    {132, K::Field, "", nullptr, 106, int16_t(tool_row(3) - 2), 44, 13, CtlRight},
    {1220, K::Static, "サンダーの深さ(&F):", "Sander Depth(&F):", 8, tool_row(4), 96, 10},
    {133, K::Field, "", nullptr, 106, int16_t(tool_row(4) - 2), 44, 13, CtlRight},
    {1221, K::Static, "サンダーの幅(&E):", "Sander Width(&E):", 8, tool_row(5), 96, 10},
    {134, K::Field, "", nullptr, 106, int16_t(tool_row(5) - 2), 44, 13, CtlRight},
    {1222, K::Static, "ブラシの幅(&K):", "Brush Width(&K):", 8, tool_row(6), 96, 10},
    {135, K::Field, "", nullptr, 106, int16_t(tool_row(6) - 2), 44, 13, CtlRight},
    {1223, K::Static, "ヘラの幅(&R):", "Hera Width(&R):", 8, tool_row(7), 96, 10},
    {136, K::Field, "", nullptr, 106, int16_t(tool_row(7) - 2), 44, 13, CtlRight},
    ok_at(162, 7),
    cancel_at(162, 25),
};

// 207: what the program restores at start and saves at exit.
constexpr DialogControl kInitialCondition[] = {
    {1200, K::Group, "ウィンドウ", "Window", 7, 5, 128, 60},
    {209, K::CheckBox, "位置とサイズ", "Position and Size", 16, 18, 112, 10},
    {210, K::CheckBox, "コマンドメニュー", "Command Menu", 16, 33, 112, 10},
    {213, K::CheckBox, "工具表示ダイアログ", "Tool Dialog", 16, 48, 112, 10},
    {1201, K::Group, "色の保存", "Save Color", 7, 70, 128, 76},
    {211, K::CheckBox, "被切削材の色", "Work Color", 16, 83, 112, 10},
    {214, K::CheckBox, "工具の色", "Tool Color", 16, 98, 112, 10},
    {215, K::CheckBox, "パスの色", "Line Color", 16, 113, 112, 10},
    {212, K::CheckBox, "背景色", "Background", 16, 128, 112, 10},
    ok_at(144, 9),
    cancel_at(144, 27),
};

// 236: the optional block-skip levels 1 to 9, three by three.
constexpr DialogControl skip_box(int32_t level, const char* text)
{
    // Levels count from 1, but the column (k % 3) and the row (k / 3) need a count from 0.
    const int k = level - 1;
    // Level 5 gives k = 4, so column 1 and row 1: id 1173 at x 60, y 27. The casts are needed
    // because int16_t arithmetic yields int, which braces refuse to narrow.
    return {1168 + level, K::CheckBox, text, nullptr, int16_t(14 + 46 * (k % 3)), int16_t(12 + 15 * (k / 3)), 40, 10};
}
// The boxes take ids 1169 to 1177. Templates 217 and 139 use some of the same numbers for other
// controls, so an id identifies a control only together with its template.
constexpr DialogControl kBlockSkip[] = {
    {kCtlNoId, K::Group, "", nullptr, 7, 3, 150, 56},
    skip_box(1, "/ or /1"), skip_box(2, "/2"), skip_box(3, "/3"),
    skip_box(4, "/4"),      skip_box(5, "/5"), skip_box(6, "/6"),
    skip_box(7, "/7"),      skip_box(8, "/8"), skip_box(9, "/9"),
    ok_at(32, 66),
    cancel_at(86, 66),
};

// 220: the removed volume; its sign says whether material came or went.
constexpr DialogControl kCutVolume[] = {
    {1206, K::Static, "体積:", "Volume:", 8, 11, 30, 10},
    {1036, K::Static, "", nullptr, 40, 9, 120, 13, CtlSunken | CtlRight},
    {1207, K::Static, "+ :増加", "+ :Increase", 40, 27, 58, 10},
    {1208, K::Static, "- :減少", "- :Decrease", 100, 27, 58, 10},
    {kIdOk, K::Button, "OK(&O)", "OK(&O)", 60, 44, 48, 14, CtlDefault},
};

// 273: which height wins where the two models meet.
constexpr DialogControl kMergeRule[] = {
    {kCtlNoId, K::Group, "", nullptr, 7, 4, 92, 46},
    {1342, K::Radio, "高い方(&H)", "Higher", 16, 15, 76, 10},
    {1343, K::Radio, "低い方(&L)", "Lower", 16, 32, 76, 10},
    ok_at(108, 7),
    cancel_at(108, 25),
};

// The pen buttons of 219 and 272 and their swatches, row k for pen k + 1.
constexpr std::array<int32_t, 7> kPenButtons{1020, 1021, 1022, 1047, 1044, 1045, 1046};
// Entry k belongs to button k above. The pairs follow no fixed offset (1020 goes with 1030, but
// 1047 with 1040), so look them up here instead of calculating them. kColourRows in 218 repeats
// the same pairs and has to change with them.
constexpr std::array<int32_t, 7> kPenSwatches{1030, 1031, 1032, 1040, 1041, 1042, 1043};
// Indexed like kPenButtons; the digit after & is the pen number, k + 1.
constexpr const char* kPenJapanese[7] = {"ペン1(&1)", "ペン2(&2)", "ペン3(&3)", "ペン4(&4)",
                                         "ペン5(&5)", "ペン6(&6)", "ペン7(&7)"};
// Same order and same & digits as the Japanese captions, so a digit stands for the same pen in
// both languages.
constexpr const char* kPenEnglish[7] = {"Pen1(&1)", "Pen2(&2)", "Pen3(&3)", "Pen4(&4)",
                                        "Pen5(&5)", "Pen6(&6)", "Pen7(&7)"};

// 219: a click on a pen, its swatch or "Clear All" chooses and ends.
constexpr DialogControl strip_pen(int k)
{
    // Rows are 17 apart for 14-unit buttons, so pen 7 (k = 6) sits at y 109 and ends at 123,
    // within the height of 128. As kStripPen is constexpr, a k outside 0 to 6 fails to compile.
    return {kPenButtons[size_t(k)], K::Button, kPenJapanese[k], kPenEnglish[k], 8, int16_t(7 + 17 * k), 56, 14};
}
// Takes the same k as strip_pen, which puts the swatch beside its button.
constexpr DialogControl strip_swatch(int k)
{
    // One unit lower and two units shorter than the button, which centres the swatch on it: for k
    // = 0 it spans 8 to 20 against 7 to 21.
    return {kPenSwatches[size_t(k)], K::Swatch, "", nullptr, 68, int16_t(8 + 17 * k), 26, 12};
}
// There is no OK button, since a pen button already ends the dialog. Id 1024 is "Clear All" here
// but the "Changing" colour in 218.
constexpr DialogControl kStripPen[] = {
    strip_pen(0), strip_swatch(0), strip_pen(1), strip_swatch(1), strip_pen(2), strip_swatch(2),
    strip_pen(3), strip_swatch(3), strip_pen(4), strip_swatch(4), strip_pen(5), strip_swatch(5),
    strip_pen(6), strip_swatch(6),
    {1024, K::Button, "全部はがす(&A)", "Clear All(&A)", 104, 7, 66, 14},
    {kIdCancel, K::Button, "キャンセル", "Cancel", 104, 25, 66, 14},
};

// 272: the pens and the paint mark as radio buttons with their swatches, and the width.
constexpr DialogControl emphasis_pen(int k)
{
    // Reuses the ids and captions of 219, with radio buttons in place of push buttons and rows 14
    // apart instead of 17.
    return {kPenButtons[size_t(k)], K::Radio, kPenJapanese[k], kPenEnglish[k], 14, int16_t(14 + 14 * k), 52, 10};
}
// Expects the same k as emphasis_pen, so that the swatch shares the row of its radio button.
constexpr DialogControl emphasis_swatch(int k)
{
    // Starts one unit above the radio button and ends level with it: 13 to 24 against 14 to 24 for
    // k = 0.
    return {kPenSwatches[size_t(k)], K::Swatch, "", nullptr, 70, int16_t(13 + 14 * k), 26, 11};
}
// The paint mark follows the seven pens as an eighth row. The pen formula would put it at 14 + 14
// * 7 = 112; it is written out at 114, and its swatch at 113 instead of 111, which sets it
// slightly apart.
constexpr DialogControl kEmphasis[] = {
    {kCtlNoId, K::Group, "", nullptr, 7, 4, 96, 130},
    emphasis_pen(0), emphasis_swatch(0), emphasis_pen(1), emphasis_swatch(1),
    emphasis_pen(2), emphasis_swatch(2), emphasis_pen(3), emphasis_swatch(3),
    emphasis_pen(4), emphasis_swatch(4), emphasis_pen(5), emphasis_swatch(5),
    emphasis_pen(6), emphasis_swatch(6),
    {1025, K::Radio, "ペンキ(&P)", "Penki(&P)", 14, 114, 52, 10},
    {1029, K::Swatch, "", nullptr, 70, 113, 26, 11},
    {1340, K::Static, "幅 : ", "Width : ", 112, 12, 30, 10},
    {1341, K::Field, "", nullptr, 144, 10, 50, 13, CtlRight},
    ok_at(146, 100),
    cancel_at(146, 118),
};

// The pitch row and the control-point group that 148 and 275 share, the row at `y`.
constexpr DialogControl pitch_label(int16_t y) { return {kCtlNoId, K::Static, "精度 :", "Pitch :", 8, int16_t(y + 2), 30, 10}; }
// Id 140 is also the work pitch field of 139. The `y` given to the three pitch helpers is the top
// of this field; the label shifts down 2 from it and the button up 1, so pass the same value to
// each.
constexpr DialogControl pitch_field(int16_t y) { return {140, K::Field, "", nullptr, 40, y, 50, 13, CtlRight}; }
// The button is 14 high against 13 for the field, hence the start one unit higher.
constexpr DialogControl pitch_detail(int16_t y) { return {1350, K::Button, "詳細", "Detail", 96, int16_t(y - 1), 44, 14}; }
// `y` is the top of the frame, and the point helpers below measure from it. A caller has to hand
// them the same value, or the contents leave the frame.
constexpr DialogControl point_group(int16_t y, int16_t w)
{
    return {kCtlNoId, K::Group, "新規コントロールポイント(保存)", "Initial Control Point(Saved)", 7, y, w, 56};
}
// k runs from 0 to 2 and gives ids 1242 to 1244. `y` is the group's top, not the button's own.
constexpr DialogControl point_radio(int k, int16_t y)
{
    constexpr const char* kJapanese[3] = {"XY最小,Z最大", "現在位置", "指定"};
    constexpr const char* kEnglish[3] = {"XY-min,Z-max", "Current Position", "Specify"};
    // With the group at 86, k = 2 gives id 1244 at y 86 + 12 + 28 = 126. It ends at 136, inside
    // the frame that closes at 142.
    return {1242 + k, K::Radio, kJapanese[k], kEnglish[k], 16, int16_t(y + 12 + 14 * k), 84, 10};
}
// Sunken text to the right of the radio buttons, empty in the template. It reaches x 234, so a
// group narrower than the present 240 needs a check against it.
constexpr DialogControl point_text(int16_t y)
{
    return {1246, K::Static, "", nullptr, 104, int16_t(y + 14), 130, 12, CtlSunken};
}
// Sits under the text 1246 at the same x, from y + 32 to y + 46 within the 56-unit frame.
constexpr DialogControl point_button(int16_t y)
{
    return {1245, K::Button, "コントロールポイント", "Control Point", 104, int16_t(y + 32), 80, 14};
}

// 148: the block by its two corners.
constexpr DialogControl corner_label(const char* label, int16_t x, int16_t y)
{
    // Takes the y of the field beside it and adds the 2 units that line up the text. The axis
    // names need no translation, so the English text is null.
    return {kCtlNoId, K::Static, label, nullptr, x, int16_t(y + 2), 30, 10};
}
// Ids 142 to 144 hold the minimum corner and 145 to 147 the maximum, each in the order X, Y, Z. Id
// 142 means the minimum pitch in 139, so don't carry these numbers over to that dialog.
constexpr DialogControl kWorkCorners[] = {
    corner_label("XMIN :", 8, 8),   {142, K::Field, "", nullptr, 40, 8, 56, 13, CtlRight},
    corner_label("YMIN :", 8, 26),  {143, K::Field, "", nullptr, 40, 26, 56, 13, CtlRight},
    corner_label("ZMIN :", 8, 44),  {144, K::Field, "", nullptr, 40, 44, 56, 13, CtlRight},
    corner_label("XMAX :", 108, 8),  {145, K::Field, "", nullptr, 140, 8, 56, 13, CtlRight},
    corner_label("YMAX :", 108, 26), {146, K::Field, "", nullptr, 140, 26, 56, 13, CtlRight},
    corner_label("ZMAX :", 108, 44), {147, K::Field, "", nullptr, 140, 44, 56, 13, CtlRight},
    pitch_label(66), pitch_field(66), pitch_detail(66),
    point_group(86, 240), point_radio(0, 86), point_radio(1, 86), point_radio(2, 86),
    point_text(86), point_button(86),
    ok_at(206, 8),
    cancel_at(206, 26),
};

// 275: the block by its size and its place relative to the work origin, with margins.
constexpr DialogControl axis_group(int k)
{
    constexpr const char* kJapanese[3] = {"X位置と幅", "Y位置と幅", "Z位置と高さ"};
    constexpr const char* kEnglish[3] = {"X Position and Width", "Y Position and Width", "Z Position and Height"};
    // k is 0 for X, 1 for Y and 2 for Z. Columns are 118 apart and 112 wide, so the last spans 243
    // to 355 and stays left of the OK button at 364.
    return {kCtlNoId, K::Group, kJapanese[k], kEnglish[k], int16_t(7 + 118 * k), 4, 112, 104};
}
// `side` is 0 for the low end of the axis, 1 for the centre and 2 for the high end.
constexpr DialogControl axis_radio(int k, int side)
{
    constexpr const char* kJapanese[3][3] = {{"左", "中央", "右"}, {"手前", "中央", "奥"}, {"下", "中央", "上"}};
    constexpr const char* kEnglish[3][3] = {{"Left", "Center", "Right"}, {"Front", "Center", "Back"}, {"Bottom", "Center", "Top"}};
    // Each axis has a block of ten ids: X starts at 1354, Y at 1364, Z at 1374. The top of Z (k =
    // 2, side = 2) is 1376 at x 251, y 40.
    return {1354 + 10 * k + side, K::Radio, kJapanese[k][side], kEnglish[k][side], int16_t(15 + 118 * k),
            int16_t(16 + 12 * side), 90, 10};
}
// Row 0 is the size, row 1 the margin at the low end and row 2 the margin at the high end,
// matching axis_field.
constexpr DialogControl axis_label(int k, int row)
{
    constexpr const char* kJapanese[3][3] = {{"幅:", "左余白:", "右余白:"}, {"幅:", "手前余白:", "奥余白:"}, {"高さ:", "下余白:", "上余白:"}};
    constexpr const char* kEnglish[3][3] = {{"Width:", "Left Margin:", "Right Margin:"},
                                            {"Width:", "Front Margin:", "Back Margin:"},
                                            {"Height:", "Bottom Margin:", "Top Margin:"}};
    return {kCtlNoId, K::Static, kJapanese[k][row], kEnglish[k][row], int16_t(15 + 118 * k), int16_t(58 + 16 * row),
            58, 10};
}
// Uses the same k and row as axis_label, placed 2 units higher to line up with its text.
constexpr DialogControl axis_field(int k, int row)
{
    // Fields take alternate ids after the radio buttons of their axis: 1358, 1360 and 1362 for X.
    // The far margin of Y (k = 1, row = 2) is 1372 at x 191, y 88. A fourth row would reach 1364,
    // the first radio button of Y.
    return {1358 + 10 * k + 2 * row, K::Field, "", nullptr, int16_t(73 + 118 * k), int16_t(56 + 16 * row), 40, 13,
            CtlRight};
}
// Each axis lists its frame, three radio buttons and three label and field pairs. The pitch row
// and point group reuse the helpers of 148, moved down by 50 units.
constexpr DialogControl kWorkOrigin[] = {
    axis_group(0),    axis_radio(0, 0), axis_radio(0, 1), axis_radio(0, 2),
    axis_label(0, 0), axis_field(0, 0), axis_label(0, 1), axis_field(0, 1), axis_label(0, 2), axis_field(0, 2),
    axis_group(1),    axis_radio(1, 0), axis_radio(1, 1), axis_radio(1, 2),
    axis_label(1, 0), axis_field(1, 0), axis_label(1, 1), axis_field(1, 1), axis_label(1, 2), axis_field(1, 2),
    axis_group(2),    axis_radio(2, 0), axis_radio(2, 1), axis_radio(2, 2),
    axis_label(2, 0), axis_field(2, 0), axis_label(2, 1), axis_field(2, 1), axis_label(2, 2), axis_field(2, 2),
    pitch_label(116), pitch_field(116), pitch_detail(116),
    point_group(136, 240), point_radio(0, 136), point_radio(1, 136), point_radio(2, 136),
    point_text(136), point_button(136),
    ok_at(364, 8),
    cancel_at(364, 26),
};

// 103: the program, the system and the memory, refreshed every second.
constexpr int16_t about_row(int k) { return int16_t(50 + 14 * k); }
constexpr DialogControl about_label(int k, const char* japanese, const char* english)
{
    return {kCtlNoId, K::Static, japanese, english, 10, about_row(k), 110, 10};
}
// The id is passed in because it doesn't follow the row: row 0 has 1279, while rows 1 to 5 have
// 1274 to 1278.
constexpr DialogControl about_value(int32_t id, int k)
{
    return {id, K::Static, "", nullptr, 124, int16_t(about_row(k) - 1), 96, 12, CtlSunken | CtlRight};
}
// The first two lines end at x 220 to stay clear of the OK button at 236. The third starts at y
// 34, below the button's end at 22, so it can be 280 wide.
constexpr DialogControl kAbout[] = {
    {1088, K::Static, "", nullptr, 10, 8, 210, 10},
    {1087, K::Static, "（No Wheel）", nullptr, 10, 21, 210, 10},
    {1089, K::Static, "", nullptr, 10, 34, 280, 10},
    about_label(0, "被切削材メモリ(KB):", "Work memory (KB):"),
    about_value(1279, 0),
    about_label(1, "物理メモリ 全体(KB):", "Physical memory (KB):"),
    about_value(1274, 1),
    about_label(2, "物理メモリ 空き(KB):", "Physical free (KB):"),
    about_value(1275, 2),
    about_label(3, "仮想メモリ 全体(KB):", "Virtual memory (KB):"),
    about_value(1276, 3),
    about_label(4, "仮想メモリ 空き(KB):", "Virtual free (KB):"),
    about_value(1277, 4),
    about_label(5, "他のウィンドウ数:", "Other windows:"),
    about_value(1278, 5),
    ok_at(236, 8),
};

#include "resources/option_dialogs.h"

// Each row gives id, Japanese title, English title, width, height and controls. The table must
// follow the control arrays and the include above, whose names it uses. Rows need no sorting,
// because res_dialog searches from the front.
constexpr DialogTemplate kTemplates[] = {
    {103, "バージョン情報", "Version/Environment", 296, 140, kAbout},
    {127, "画面サイズ変更時のサイズ調整", "Resize Work by Resizing Window", 164, 60, kResize},
    {137, "道具パラメータ設定", "Tool Parameter", 218, 146, kToolParameters},
    {148, "２点指示による被切削材定義", "Define Work by 2-Points", 262, 150, kWorkCorners},
    {162, "拡大縮小率の設定", "Expand Rate", 134, 52, kExpandRate},
    {207, "起動時の状態設定", "Initial Condition", 200, 154, kInitialCondition},
    {219, "ペンの色をはがす", "Clear Penki", 178, 128, kStripPen},
    {220, "除去体積", "Cutting Volume", 168, 64, kCutVolume},
    {236, "オプショナルブロックスキップ設定", "Optional Block Skip", 164, 88, kBlockSkip},
    {272, "ペン/ペンキの強調表示", "Emphasis Pen or Penki Color", 202, 142, kEmphasis},
    {273, "マージ", "Merge Work", 164, 56, kMergeRule},
    {275, "ワーク座標原点基準の被切削材定義", "Define Work by Origin Point", 420, 200, kWorkOrigin},
    {218, "色の設定", "Setting of Color", 264, 228, kColours},
    {217, "被切削材変色域の指定", "Discoloration Region in Work", 210, 90, kDiscolour},
    {155, "制御点座標値設定", "Control Point", 166, 64, kControlPoint},
    {225, "制御座標系の基準点", "Control Basis Point", 166, 106, kOriginDisplay},
    {234, "工具径補正値(D-CODE)設定", "Setting of D-CODE", 312, 226, kToolCodes},
    {263, "ワーク座標系設定", "Setting of Workpiece Coordinate", 262, 226, kWorkCoordinates},
    {139, "ピッチ（精度）設定", "Setting of Pitch", 314, 112, kPitch},
    {227, "NCデータ最適化", "Optimize NC-Data", 460, 166, kOptimizeNc},
    {271, "差分ペイント", "Penki of Difference", 240, 136, kDifferencePaint},
    {274, "間引き", "Thin", 248, 116, kThin},
};

}  // namespace

// Returns null for an unknown id. A pointer it does return leads into the static list of
// res_dialogs, so it stays usable and isn't the caller's to free.
const DialogTemplate* res_dialog(int32_t id)
{
    // The reference matters: with a copy in the loop, the returned address would point to a dead
    // local.
    for (const DialogTemplate& t : res_dialogs())
        if (t.id == id) return &t;
    return nullptr;
}

// The list is built on the first call and shared by later ones; the language makes that
// initialisation happen once even with several threads. The vector is const, so it never
// reallocates and earlier spans and pointers remain valid.
std::span<const DialogTemplate> res_dialogs()
{
    // The settings dialogs, then those of the work editing commands, in one list.
    static const std::vector<DialogTemplate> all = [] {
        std::vector<DialogTemplate> v(std::begin(kTemplates), std::end(kTemplates));
        // Appended after kTemplates, so if both sources held the same id, res_dialog would return
        // the one from kTemplates.
        for (const DialogTemplate& t : res_work_dialogs()) v.push_back(t);
        return v;
    }();
    return all;
}
