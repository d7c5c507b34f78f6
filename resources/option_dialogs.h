// Dialog templates of the colour, offset-memory, coordinate, pitch, optimisation, difference and
// thinning dialogs; included by dialogs.cpp inside its namespace, after ok_at and cancel_at.
#pragma once

// 218: the colours, a swatch left of each button.
struct ColourRow {
    int32_t button, swatch;
    const char* text;
    const char* english;
};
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
constexpr DialogControl colour_swatch(int k)
{
    return {kColourRows[k].swatch, ControlKind::Swatch, "", nullptr, int16_t(k < 12 ? 7 : 137),
            int16_t(8 + 15 * (k % 12)), 26, 11};
}
constexpr DialogControl colour_button(int k)
{
    return {kColourRows[k].button, ControlKind::Button, kColourRows[k].text, kColourRows[k].english,
            int16_t(k < 12 ? 36 : 166), int16_t(7 + 15 * (k % 12)), 90, 13};
}
constexpr std::array<DialogControl, 51> colour_controls()
{
    std::array<DialogControl, 51> out{};
    for (int k = 0; k < 24; ++k) {
        out[size_t(2 * k)] = colour_swatch(k);
        out[size_t(2 * k + 1)] = colour_button(k);
    }
    out[48] = {1351, ControlKind::CheckBox, "工具刃先をペンの色で塗る", "Tool-Top is painted in Pen-color",
               7, 192, 160, 10};
    out[49] = ok_at(150, 208);
    out[50] = cancel_at(206, 208);
    return out;
}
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
