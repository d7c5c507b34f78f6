// Dialog templates of the colour, offset-memory, coordinate, pitch, optimisation, difference and
// thinning dialogs; included by dialogs.cpp inside its namespace, after ok_at and cancel_at.
#pragma once

// 218: the colours, a swatch left of each button.
struct ColourRow {
    // The button id comes first here, although the swatch stands to the left on screen and
    // precedes it in the control list.
    int32_t button, swatch;
    const char* text;
    const char* english;
};
// Position sets the place in the dialog: rows 0 to 11 form the left column and 12 to 23 the right.
// Inserting a row moves those after it, and the count of 24 is repeated in the loop and array size
// of colour_controls.
constexpr ColourRow kColourRows[24] = {
    {1023, 1027, "← ワーク(&W)", "<- Work(&W)"},
    {1020, 1030, "← ペン1(&1)", "<- Pen1(&1)"},
    {1021, 1031, "← ペン2(&2)", "<- Pen2(&2)"},
    {1022, 1032, "← ペン3(&3)", "<- Pen3(&3)"},
    {1047, 1040, "← ペン4(&4)", "<- Pen4(&4)"},
    {1044, 1041, "← ペン5(&5)", "<- Pen5(&5)"},
    {1045, 1042, "← ペン6(&6)", "<- Pen6(&6)"},
    {1046, 1043, "← ペン7(&7)", "<- Pen7(&7)"},
    {1038, 1035, "← アップカット(&U)", "<- Up-Cut(&U)"},
    {1039, 1036, "← ダウンカット(&D)", "<- Down-Cut(&D)"},
    {1037, 1034, "← 垂直カット(&V)", "<- Vertical-Cut(&V)"},
    {1025, 1029, "← ペンキ(&P)", "<- Penki(&P)"},
    {1024, 1028, "← 変色(&C)", "<- Changing(&C)"},
    {1049, 1048, "← 工具刃先(&T)", "<- Tool-Top(&T)"},
    {1053, 1052, "← 工具側面(&S)", "<- Tool-Side(&S)"},
    {1051, 1050, "← ホルダー(&H)", "<- Arbor(&H)"},
    {1055, 1054, "← アタッチメント(&A)", "<- Attachment(&A)"},
    {1061, 1059, "← 先端パス(&I)", "<- Top Path(&I)"},
    {1063, 1062, "← 制御点パス(&J)", "<- Control Path(&J)"},
    {1065, 1064, "← 切削パス(&K)", "<- Cut Path(&K)"},
    {1067, 1066, "← 構成点(&C)", "<- Construction(&C)"},
    {1058, 1056, "← プラス(&+)", "<- PLUS(&+)"},
    {1060, 1057, "← マイナス(&-)", "<- MINUS(&-)"},
    {1026, 1033, "← 背景(&B)", "<- Background(&B)"},
};
// k is an index into kColourRows, 0 to 23, and has to be the same for colour_button so that both
// land on one line.
constexpr DialogControl colour_swatch(int k)
{
    // The remainder restarts the rows in the right column: k = 13 gives swatch 1048 at x 137, y 8
    // + 15 = 23.
    return {kColourRows[k].swatch, ControlKind::Swatch, "", nullptr, int16_t(k < 12 ? 7 : 137),
            int16_t(8 + 15 * (k % 12)), 26, 11};
}
// Starts 3 units right of its swatch in both columns, since 7 + 26 = 33 against 36 and 137 + 26 =
// 163 against 166.
constexpr DialogControl colour_button(int k)
{
    // One unit higher and two units taller than the swatch, which centres the two. The last row of
    // a column starts at 7 + 15 * 11 = 172 and ends at 185, above the check box at 192.
    return {kColourRows[k].button, ControlKind::Button, kColourRows[k].text, kColourRows[k].english,
            int16_t(k < 12 ? 36 : 166), int16_t(7 + 15 * (k % 12)), 90, 13};
}
// 51 is two controls for each of the 24 colours plus the check box, OK and Cancel. Adding a colour
// raises it by two, and the three fixed indexes after the loop move along with it.
constexpr std::array<DialogControl, 51> colour_controls()
{
    std::array<DialogControl, 51> out{};
    for (int k = 0; k < 24; ++k) {
        // Swatches take the even places and buttons the odd ones, so colour 0 fills 0 and 1 and
        // colour 23 fills 46 and 47.
        out[size_t(2 * k)] = colour_swatch(k);
        out[size_t(2 * k + 1)] = colour_button(k);
    }
    // Index 48 is the first place after the loop's last, 47. A smaller one would overwrite a
    // colour.
    out[48] = {1351, ControlKind::CheckBox, "工具刃先をペンの色で塗る", "Tool-Top is painted in Pen-color",
               7, 192, 160, 10};
    out[49] = ok_at(150, 208);
    out[50] = cancel_at(206, 208);
    return out;
}
// Worked out at compile time, so an index beyond the 51 entries stops the build.
constexpr std::array<DialogControl, 51> kColours = colour_controls();

// 217: the discoloration range.
constexpr DialogControl kDiscolour[] = {
    {1017, ControlKind::CheckBox, "変色モード", "Discoloration Mode", 10, 8, 120, 10},
    {1204, ControlKind::Static, "上限", "Upper Level", 10, 28, 50, 10},
    {1019, ControlKind::Field, "", nullptr, 62, 26, 56, 13, CtlRight},
    {1169, ControlKind::Button, "測定データから", "from Measured Data", 124, 25, 76, 14},
    {1205, ControlKind::Static, "下限", "Lower Level", 10, 48, 50, 10},
    {1018, ControlKind::Field, "", nullptr, 62, 46, 56, 13, CtlRight},
    {1170, ControlKind::Button, "測定データから", "from Measured Data", 124, 45, 76, 14},
    ok_at(96, 70),
    cancel_at(152, 70),
};

// 155: the control point.
constexpr DialogControl kControlPoint[] = {
    {1189, ControlKind::Static, "X :", nullptr, 10, 10, 20, 10},
    {156, ControlKind::Field, "", nullptr, 32, 8, 64, 13, CtlRight},
    {1190, ControlKind::Static, "Y :", nullptr, 10, 28, 20, 10},
    {157, ControlKind::Field, "", nullptr, 32, 26, 64, 13, CtlRight},
    {1191, ControlKind::Static, "Z :", nullptr, 10, 46, 20, 10},
    {158, ControlKind::Field, "", nullptr, 32, 44, 64, 13, CtlRight},
    ok_at(110, 8),
    cancel_at(110, 26),
};

// 225: where the origin of the control coordinate system lies in machine coordinates.
constexpr DialogControl kOriginDisplay[] = {
    {1192, ControlKind::Static, "制御座標系の基準点は", "Control Basis Point is", 8, 6, 150, 10},
    {1049, ControlKind::Static, "機械座標系と同一です。", "same as Machine Basis Point.", 16, 18, 142, 10},
    {1189, ControlKind::Static, "X :", nullptr, 16, 36, 20, 10},
    {1050, ControlKind::Field, "", nullptr, 38, 34, 64, 13, CtlRight | CtlReadOnly},
    {1190, ControlKind::Static, "Y :", nullptr, 16, 54, 20, 10},
    {1051, ControlKind::Field, "", nullptr, 38, 52, 64, 13, CtlRight | CtlReadOnly},
    {1191, ControlKind::Static, "Z :", nullptr, 16, 72, 20, 10},
    {1052, ControlKind::Field, "", nullptr, 38, 70, 64, 13, CtlRight | CtlReadOnly},
    {1193, ControlKind::Static, "（機械座標値）", "in Machine Coordinate.", 8, 90, 150, 10},
    ok_at(110, 34),
};

// 234: the D or H codes, 20 rows in two columns under a strip of 50 tabs.
constexpr std::array<DialogControl, 68> tool_code_controls()
{
    // 68 is the tab strip, four headings, 20 rows of three controls, the check box, OK and Cancel:
    // 1 + 4 + 60 + 3.
    std::array<DialogControl, 68> out{};
    // Counts the places filled. It must end at the array's size: one control too many fails to
    // compile, but one too few compiles and leaves an empty control at the end.
    size_t n = 0;
    // The strip's id 1070 is also the base of the row labels, which start at 1071. The template
    // has a single set of 20 rows, not one for each tab.
    out[n++] = {1070, ControlKind::Tabs, "", nullptr, 6, 4, 300, 14};
    // One pair of headings per column: 1194 and 1195 on the left, 1196 and 1197 on the right.
    for (int k = 0; k < 2; ++k) {
        // Gives 10 and 160, the same column starts as in the row loop below. Change both together,
        // or the headings drift away from their fields.
        const int16_t x = int16_t(10 + 150 * k);
        out[n++] = {1194 + 2 * k, ControlKind::Static, "補正値", "Offset", int16_t(x + 30), 22, 52, 10};
        out[n++] = {1195 + 2 * k, ControlKind::Static, "摩耗", "Wear", int16_t(x + 86), 22, 52, 10};
    }
    // r counts from 1 because the ids are a base plus r. The three ranges touch without
    // overlapping: 1071 to 1090, 1091 to 1110 and 1111 to 1130, followed by the check box 1131. A
    // 21st row would run into the next range.
    for (int r = 1; r <= 20; ++r) {
        // Rows 1 to 10 go left and 11 to 20 right, and r - 1 makes row 11 start at the top again.
        // Row 13 lands at x 160, y 34 + 15 * 2 = 64.
        const int16_t x = int16_t(r <= 10 ? 10 : 160), y = int16_t(34 + 15 * ((r - 1) % 10));
        // Empty in the template, and 2 units lower than the fields to line up with their text.
        out[n++] = {1070 + r, ControlKind::Static, "", nullptr, x, int16_t(y + 2), 28, 10};
        // Row 13 has its offset in 1103 and its wear in 1123. The shifts of 30 and 86 repeat those
        // of the headings.
        out[n++] = {1090 + r, ControlKind::Field, "", nullptr, int16_t(x + 30), y, 52, 13, CtlRight};
        out[n++] = {1110 + r, ControlKind::Field, "", nullptr, int16_t(x + 86), y, 52, 13, CtlRight};
    }
    // 263 has the same check box under the same id and caption.
    out[n++] = {1131, ControlKind::CheckBox, "コントローラー定義ファイルに反映", "Modify CTL-File", 10, 190, 160, 10};
    out[n++] = ok_at(200, 206);
    out[n++] = cancel_at(256, 206);
    return out;
}
constexpr std::array<DialogControl, 68> kToolCodes = tool_code_controls();

// 263: the work coordinate systems, 10 rows under a strip of 20 tabs.
constexpr std::array<DialogControl, 49> work_coordinate_controls()
{
    // 49 is the tab strip, the frame, the number heading, three axis headings, ten rows of four
    // controls, the check box, OK and Cancel: 3 + 3 + 40 + 3.
    std::array<DialogControl, 49> out{};
    // As in tool_code_controls, this has to reach the array's size exactly.
    size_t n = 0;
    out[n++] = {1070, ControlKind::Tabs, "", nullptr, 6, 4, 250, 14};
    // The frame ends at y 184 and the fields of row 10 at 183, so another row needs a taller frame
    // and a lower check box.
    out[n++] = {1320, ControlKind::Group, "ワーク座標系", "Workpiece Coordinate", 6, 20, 250, 164};
    out[n++] = {1321, ControlKind::Static, "番号", "No", 14, 32, 48, 10};
    // The axis headings 1189 to 1191 carry the ids of the axis labels in 155 and 225. Their x uses
    // the same 66 + 62 * a as the fields, which keeps each letter over its column.
    for (int a = 0; a < 3; ++a)
        out[n++] = {1189 + a, ControlKind::Static, a == 0 ? "X" : a == 1 ? "Y" : "Z", nullptr, int16_t(66 + 62 * a), 32, 56, 10};
    // Row labels take 1280 to 1289 and fields 1290 to 1319, directly below the frame's 1320. An
    // eleventh row would collide with both ranges.
    for (int r = 1; r <= 10; ++r) {
        // Rows are 14 apart for fields 13 high, which leaves one unit between them.
        const int16_t y = int16_t(44 + 14 * (r - 1));
        out[n++] = {1279 + r, ControlKind::Static, "", nullptr, 14, int16_t(y + 2), 50, 10};
        // Ids run along a row before going down, three to a row. Row 4, axis Z (a = 2) is 1290 + 9
        // + 2 = 1301 at x 190, y 86.
        for (int a = 0; a < 3; ++a)
            out[n++] = {1290 + 3 * (r - 1) + a, ControlKind::Field, "", nullptr, int16_t(66 + 62 * a), y, 58, 13, CtlRight};
    }
    out[n++] = {1131, ControlKind::CheckBox, "コントローラー定義ファイルに反映", "Modify CTL-File", 10, 190, 150, 10};
    out[n++] = ok_at(154, 206);
    out[n++] = cancel_at(208, 206);
    return out;
}
// Built at compile time like kToolCodes, so kTemplates can refer to it as a constant.
constexpr std::array<DialogControl, 49> kWorkCoordinates = work_coordinate_controls();

// 139: the pitches.
constexpr DialogControl kPitch[] = {
    {1236, ControlKind::Static, "被切削材ピッチ(&D) :", "Work Pitch(&D) :", 8, 10, 84, 10},
    {140, ControlKind::Field, "", nullptr, 94, 8, 40, 13, CtlRight},
    {1175, ControlKind::Static, "", nullptr, 136, 10, 22, 10},
    {1171, ControlKind::CheckBox, "自動設定(&W)", "Auto Setting(&W)", 162, 9, 80, 10},
    {1238, ControlKind::Static, "( 最大点数(&N) :", "( Maximum(&N) :", 18, 30, 74, 10},
    {1172, ControlKind::Field, "", nullptr, 94, 28, 50, 13, CtlRight},
    {1240, ControlKind::Static, "点以下、", "Under ,", 146, 30, 34, 10},
    {1241, ControlKind::Static, "最小ピッチ(&E) :", "Minimum Pitch(&E) :", 182, 30, 76, 10},
    {142, ControlKind::Field, "", nullptr, 260, 28, 40, 13, CtlRight},
    {kCtlNoId, ControlKind::Static, ")", nullptr, 302, 30, 6, 10},
    {1237, ControlKind::Static, "移動ピッチ(&T) :", "Moving Pitch(&T) :", 8, 52, 84, 10},
    {141, ControlKind::Field, "", nullptr, 94, 50, 40, 13, CtlRight},
    {1176, ControlKind::Static, "", nullptr, 136, 52, 22, 10},
    {1173, ControlKind::CheckBox, "自動設定(&M)", "Auto Setting(&M)", 162, 51, 80, 10},
    {1239, ControlKind::Static, "( 被切削材ピッチに対する倍率(&R) :", "( Rate per Work Pitch(&R) :", 18, 72, 130, 10},
    {1174, ControlKind::Field, "", nullptr, 150, 70, 40, 13, CtlRight},
    {kCtlNoId, ControlKind::Static, ")", nullptr, 192, 72, 6, 10},
    ok_at(202, 92),
    cancel_at(258, 92),
};

// 227: the optimising run.
constexpr DialogControl kOptimizeNc[] = {
    {1231, ControlKind::Group, "切削パス", "Cut Path", 6, 4, 136, 58},
    {1060, ControlKind::Radio, "変更しない", "Not Change", 14, 16, 120, 10},
    {1061, ControlKind::Radio, "F最適化", "Optimize F", 14, 30, 120, 10},
    {1062, ControlKind::Radio, "逃げ(特殊用途)", "Escape(Special usage)", 14, 44, 120, 10},
    {1232, ControlKind::Group, "エアカットパス", "Aircut Path", 6, 66, 136, 72},
    {1055, ControlKind::Radio, "変更しない", "Not Change", 14, 78, 120, 10},
    {1054, ControlKind::Radio, "逃げ", "Escape", 14, 92, 120, 10},
    {1057, ControlKind::Radio, "最大最適化F", "Max Optimize F", 14, 106, 120, 10},
    {1056, ControlKind::Radio, "機械最大F", "Max Machine F", 14, 120, 120, 10},
    {1262, ControlKind::Static, "逃げ高さ", "Escape-H", 10, 146, 44, 10},
    {1261, ControlKind::Field, "", nullptr, 56, 144, 50, 13, CtlRight},
    {1233, ControlKind::Group, "切削データ", "Cut-Data", 148, 4, 150, 118},
    {1067, ControlKind::Radio, "出力しない", "No", 156, 16, 130, 10},
    {1068, ControlKind::Radio, "出力", "Output", 156, 30, 130, 10},
    {1069, ControlKind::Radio, "出力+表示", "Output+Open", 156, 44, 130, 10},
    {1073, ControlKind::Radio, "バイナリファイル", "Binary File", 156, 58, 130, 10},
    {1074, ControlKind::Radio, "バイナリ+表示", "Binary+Open", 156, 72, 130, 10},
    {1259, ControlKind::CheckBox, "自動命名", "Auto Naming", 156, 88, 130, 10},
    {1257, ControlKind::Static, "", nullptr, 156, 104, 136, 12, CtlSunken},
    {1234, ControlKind::Group, "最適化NCデータ", "Optimized NC-Data", 304, 4, 150, 118},
    {1070, ControlKind::Radio, "出力しない", "No", 312, 16, 130, 10},
    {1071, ControlKind::Radio, "出力", "Output", 312, 30, 130, 10},
    {1072, ControlKind::Radio, "出力+表示", "Output+Open", 312, 44, 130, 10},
    {1260, ControlKind::CheckBox, "自動命名", "Auto Naming", 312, 88, 130, 10},
    {1258, ControlKind::Static, "", nullptr, 312, 104, 136, 12, CtlSunken},
    {kIdOk, ControlKind::Button, "実行(&G)", "GO(&G)", 350, 130, 48, 14, CtlDefault},
    cancel_at(404, 130),
};

// 271: painting the difference to the basic model.
constexpr DialogControl kDifferencePaint[] = {
    {1327, ControlKind::Group, "範囲", "Area", 6, 4, 90, 40},
    {1322, ControlKind::Radio, "プラス", "Plus", 14, 16, 76, 10},
    {1323, ControlKind::Radio, "マイナス", "Minus", 14, 30, 76, 10},
    {1329, ControlKind::Group, "チェック方向", "Check Direction", 6, 48, 90, 40},
    {1325, ControlKind::Radio, "高さ", "Height", 14, 60, 76, 10},
    {1326, ControlKind::Radio, "法線", "Normal", 14, 74, 76, 10},
    {1328, ControlKind::Static, "差分マージン", "Difference Margin", 104, 10, 72, 10},
    {1324, ControlKind::Field, "", nullptr, 178, 8, 56, 13, CtlRight},
    {1330, ControlKind::Group, "色", "Color", 104, 26, 130, 62},
    {1336, ControlKind::Radio, "ペンキ", "Penki", 112, 40, 60, 10},
    {1337, ControlKind::Radio, "ペン", "Pen", 112, 58, 40, 10},
    {1338, ControlKind::Field, "", nullptr, 156, 56, 30, 13, CtlRight},
    {1340, ControlKind::Static, "幅 : ", "Width : ", 8, 98, 34, 10},
    {1341, ControlKind::Field, "", nullptr, 44, 96, 56, 13, CtlRight},
    {1352, ControlKind::CheckBox, "元の色を保持", "Keep Original Color", 110, 98, 124, 10},
    ok_at(130, 116),
    cancel_at(186, 116),
};

// 274: thinning the work grid.
constexpr DialogControl kThin[] = {
    {1343, ControlKind::Static, "間引き数 : ", "Thin Count : ", 8, 10, 56, 10},
    {1000, ControlKind::Field, "", nullptr, 66, 8, 40, 13, CtlRight},
    {1349, ControlKind::Scroll, "", nullptr, 108, 7, 10, 15},
    {1344, ControlKind::Group, "端の処理", "End Condition", 6, 28, 180, 46},
    {1347, ControlKind::Static, "X端", "X-End", 14, 42, 30, 10},
    {1004, ControlKind::Radio, "追加", "Add", 48, 42, 48, 10},
    {1005, ControlKind::Radio, "カット", "Cut", 100, 42, 48, 10},
    {1348, ControlKind::Static, "Y端", "Y-End", 14, 58, 30, 10},
    {1006, ControlKind::Radio, "追加", "Add", 48, 58, 48, 10},
    {1007, ControlKind::Radio, "カット", "Cut", 100, 58, 48, 10},
    {1345, ControlKind::Static, "DMFサイズ =", "DMF Size =", 8, 82, 56, 10},
    {1008, ControlKind::Field, "", nullptr, 66, 80, 96, 13, CtlRight | CtlReadOnly},
    {1346, ControlKind::Static, "DMEサイズ >", "DME Size >", 8, 98, 56, 10},
    {1009, ControlKind::Field, "", nullptr, 66, 96, 96, 13, CtlRight | CtlReadOnly},
    ok_at(194, 8),
    cancel_at(194, 26),
};
