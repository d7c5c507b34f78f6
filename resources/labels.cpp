// Default labels of the command-menu window and the tool window.
#include "resources/resources.h"

namespace {

// Twenty labels known by position alone, so a new or moved entry shifts those after it.
constexpr const char* kCommandMenuLabels[] = {
    "初期(&R)", "最大(&F)", "ｽﾞｰﾑ(&Z)", "拡大(&W)", "縮小(&S)",
    "第１(&1)", "第２(&2)", "第３(&3)", "第４(&4)", "-15 (&5)",
    "+15 (&6)", "後ろ(&7)", " XZ (&8)", " YZ (&9)", " XY (&0)",
    "上側(&U)", "下側(&D)", "描画(&P)", "戻す(&C)", "保存(&B)",
};

// Japanese first, then English. Texts fill four Latin widths: "Dia " is padded with a space, while
// 直径 takes two double widths.
constexpr ResText kToolInfoLabels[] = {
    {"直径", "Dia "}, {"角Ｒ", "C-r "}, {"Ｅ幅", "E-w "}, {"Ｆ高", "F-h "}, {"底角", "BotA"},
    {"側角", "SidA"}, {"有効", " H  "}, {"突出", "Len "}, {"TopR", "TopR"}, {"Cp-w", "Cp-w"},
    {"首下", " Lu "}, {"Tp-L", " Lt "}, {"Ｓ径", " Ds "}, {"ARad", "ARad"}, {"BRad", "BRad"},
    {"Aang", "Aang"}, {"Bang", "Bang"}, {"内高", "内高"}, {"上径", " Du "},
};

}  // namespace

// Both functions return views of static tables, without copying.
std::span<const char* const> res_command_menu_labels() { return kCommandMenuLabels; }
std::span<const ResText> res_tool_info_labels() { return kToolInfoLabels; }
