// Dialog templates of the work editing commands: rotate or mirror (223), move (224), offset
// (201) and the XYZ cut (216); and of the model loads: swing (235) and turn over (159).
// Positions are dialog units.
#include "resources/resources.h"

namespace {

using K = ControlKind;

// Builds the confirming button for each control table below. It must stay constexpr, because the
// tables that call it are constexpr and would no longer compile otherwise. With the defaults the
// button reads "OK" and carries no English text, as do other labels spelled alike in both
// languages, such as "XMAX". A caller that passes its own Japanese text has to pass the English
// one too, or the English pointer stays null; 201, 159 and 235 pass both.
constexpr DialogControl ok_at(int16_t x, int16_t y, const char* text = "OK", const char* english = nullptr)
{
    // The values are matched to members by position. The two texts have the same type, as do the
    // four numbers, so a swapped pair would still compile. The fixed width of 48 decides where
    // callers put the button: in 201, x 134 + 48 = 182 leaves 8 units to the dialog width of 190,
    // and the other five templates keep the same 8 units.
    return {kIdOk, K::Button, text, english, x, y, 48, 14, CtlDefault};
}
// Callers pass the x of the confirming button and a y that is 18 larger, such as 7 and 25, or 76
// and 94 in 216. With a height of 14 that leaves a gap of 4 units between the two.
constexpr DialogControl cancel_at(int16_t x, int16_t y)
{
    // The flags are left out here, so that member takes its default value and CtlDefault stays
    // with the confirming button alone.
    return {kIdCancel, K::Button, "キャンセル", "Cancel", x, y, 48, 14};
}

// 223: the five turns and mirrors.
constexpr DialogControl kRotate[] = {
    {kCtlNoId, K::Group, "", nullptr, 7, 4, 92, 90},
    {1040, K::Radio, "90度", "90(Deg)", 16, 14, 76, 10},
    {1041, K::Radio, "180度", "180(Deg)", 16, 29, 76, 10},
    {1042, K::Radio, "-90度", "-90(Deg)", 16, 44, 76, 10},
    {1038, K::Radio, "Xミラー", "X-Mirror", 16, 59, 76, 10},
    {1039, K::Radio, "Yミラー", "Y-Mirror", 16, 74, 76, 10},
    ok_at(108, 7),
    cancel_at(108, 25),
};

// 224: by amounts or to a minimum corner.
constexpr DialogControl kMove[] = {
    {1043, K::Radio, "シフト", "Shift", 10, 6, 80, 10},
    {kCtlNoId, K::Static, "X移動量:", "X-Move", 20, 22, 44, 10},
    {1045, K::Field, "", nullptr, 66, 20, 56, 13, CtlRight},
    {kCtlNoId, K::Static, "Y移動量:", "Y-Move", 20, 38, 44, 10},
    {1046, K::Field, "", nullptr, 66, 36, 56, 13, CtlRight},
    {kCtlNoId, K::Static, "Z移動量:", "Z-Move", 20, 54, 44, 10},
    {1047, K::Field, "", nullptr, 66, 52, 56, 13, CtlRight},
    {1044, K::Radio, "位置", "Position", 10, 74, 80, 10},
    {kCtlNoId, K::Static, "最小X:", "MIN-X", 20, 90, 44, 10},
    {1048, K::Field, "", nullptr, 66, 88, 56, 13, CtlRight},
    {kCtlNoId, K::Static, "最小Y:", "MIN-Y", 20, 106, 44, 10},
    {1050, K::Field, "", nullptr, 66, 104, 56, 13, CtlRight},
    {kCtlNoId, K::Static, "最小Z:", "MIN-Z", 20, 122, 44, 10},
    {1049, K::Field, "", nullptr, 66, 120, 56, 13, CtlRight},
    ok_at(134, 7),
    cancel_at(134, 25),
};

// 201: the direction, the amount and the painted-only options.
constexpr DialogControl kOffset[] = {
    {kCtlNoId, K::Group, "オフセット方向", "Offset Direction", 7, 4, 100, 58},
    {204, K::Radio, "法線方向(&N)", "Normal(&N)", 16, 16, 84, 10},
    {205, K::Radio, "Z軸方向(&Z)", "Z-Axis(&Z)", 16, 31, 84, 10},
    {207, K::Radio, "水平方向(&H)", "Horizon(&H)", 16, 46, 84, 10},
    {kCtlNoId, K::Static, "オフセット量:", "Offset Value:", 8, 70, 56, 10},
    {206, K::Field, "", nullptr, 66, 68, 56, 13, CtlRight},
    {1264, K::CheckBox, "ペンキ部のみ", "Only Paint Part", 8, 88, 120, 10},
    {1265, K::CheckBox, "境界をぼかす", "Obscure on Boundary", 8, 102, 120, 10},
    ok_at(134, 7, "実行(&G)", "GO(&G)"),
    cancel_at(134, 25),
};

// 216: the Z cut level and minimum, the X/Y window with its enable boxes and line buttons.
constexpr DialogControl kXyzCut[] = {
    {kCtlNoId, K::Static, "Zカット値", "Z-Cut VALUE", 8, 10, 60, 10},
    {1014, K::Field, "", nullptr, 70, 8, 70, 13, CtlRight},
    {kCtlNoId, K::Static, "Z最小値", "Z-Min VALUE", 8, 26, 60, 10},
    {1019, K::Field, "", nullptr, 70, 24, 70, 13, CtlRight},
    {1181, K::CheckBox, "カット部を最下点まで下げる", "Cut-Part to Bottom", 8, 44, 180, 10},
    {1182, K::CheckBox, "下げる場合、底面を追従させる", "Bottom-Part to Minimum", 8, 58, 180, 10},
    {1255, K::CheckBox, "XMAX", nullptr, 8, 78, 44, 10},
    {1016, K::Field, "", nullptr, 56, 76, 60, 13, CtlRight},
    {1253, K::Scroll, "", nullptr, 118, 76, 12, 13},
    {1256, K::CheckBox, "YMAX", nullptr, 8, 94, 44, 10},
    {1018, K::Field, "", nullptr, 56, 92, 60, 13, CtlRight},
    {1254, K::Scroll, "", nullptr, 118, 92, 12, 13},
    {1257, K::CheckBox, "XMIN", nullptr, 8, 110, 44, 10},
    {1015, K::Field, "", nullptr, 56, 108, 60, 13, CtlRight},
    {1251, K::Scroll, "", nullptr, 118, 108, 12, 13},
    {1258, K::CheckBox, "YMIN", nullptr, 8, 126, 44, 10},
    {1017, K::Field, "", nullptr, 56, 124, 60, 13, CtlRight},
    {1252, K::Scroll, "", nullptr, 118, 124, 12, 13},
    ok_at(148, 76),
    cancel_at(148, 94),
};

// 235: the axis, the centre and the angle of a model swung while it loads.
constexpr DialogControl kSwing[] = {
    {kCtlNoId, K::Group, "軸(&A)", "Axis(&A)", 7, 4, 50, 58},
    {1141, K::Radio, "X", nullptr, 14, 16, 36, 10},
    {1142, K::Radio, "Y", nullptr, 14, 31, 36, 10},
    {1143, K::Radio, "Z", nullptr, 14, 46, 36, 10},
    {kCtlNoId, K::Group, "中心", "Center", 62, 4, 92, 58},
    {kCtlNoId, K::Static, "X :", nullptr, 68, 17, 16, 10},
    {1146, K::Field, "", nullptr, 86, 15, 60, 13, CtlRight},
    {kCtlNoId, K::Static, "Y :", nullptr, 68, 32, 16, 10},
    {1147, K::Field, "", nullptr, 86, 30, 60, 13, CtlRight},
    {kCtlNoId, K::Static, "Z :", nullptr, 68, 47, 16, 10},
    {1149, K::Field, "", nullptr, 86, 45, 60, 13, CtlRight},
    {kCtlNoId, K::Static, "角度(&D)", "Angle(&D)", 8, 72, 44, 10},
    {1148, K::Field, "", nullptr, 54, 70, 60, 13, CtlRight},
    {kCtlNoId, K::Static, "度)", "Deg)", 118, 72, 24, 10},
    ok_at(162, 7, "実行(&O)", "GO(&O)"),
    cancel_at(162, 25),
};

// 159: the direction of a model turned over while it loads, and what of its marks it keeps.
constexpr DialogControl kReverse[] = {
    {kCtlNoId, K::Group, "方向", "Direction", 7, 4, 70, 44},
    {161, K::Radio, "X(&X)", nullptr, 14, 16, 56, 10},
    {162, K::Radio, "Y(&Y)", nullptr, 14, 31, 56, 10},
    {1330, K::CheckBox, "ペンキを保持", "Keep penki", 8, 56, 120, 10},
    {1331, K::CheckBox, "ペン色を保持", "Keep pen color", 8, 70, 120, 10},
    {1332, K::CheckBox, "切削方向色を保持", "Keep cut-direction", 8, 84, 120, 10},
    ok_at(134, 7, "実行(&G)", "GO(&G)"),
    cancel_at(134, 25),
};

// Each row gives the number, both titles, the width and height, and the control array it shows.
// The rows are not in ascending order (235 stands before 201), so a search by number has to
// compare rows rather than halve the table. A control added near an edge may need a larger size
// here: in 224 the lowest field ends at 120 + 13 = 133 of 142.
constexpr DialogTemplate kWorkTemplates[] = {
    {159, "反転設定", "Reverse Setting", 190, 102, kReverse},
    {235, "軸振り設定", "Rotary Method", 218, 90, kSwing},
    {201, "オフセット", "Offset", 190, 120, kOffset},
    {216, "XYZカット", "XYZ-Cut", 204, 146, kXyzCut},
    {223, "回転とミラー", "Rotation and Mirror", 164, 100, kRotate},
    {224, "移動", "Move", 190, 142, kMove},
};

}  // namespace

// The span takes its length from the array type, so a row added to the table is included without a
// count to update. It views static, constant data, so callers may keep it for the whole run and
// have nothing to free.
std::span<const DialogTemplate> res_work_dialogs() { return kWorkTemplates; }
