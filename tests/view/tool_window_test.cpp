// The display name of a tool: the slot's own name, else its kind's, in the interface language.
#include <gtest/gtest.h>

#include "core/lang.h"
#include "view/tool_window.h"

namespace {

ToolSlot slot(int32_t kind, float diameter = 10, float flatRadius = 0, const char* name = nullptr)
{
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
    ToolSlot unused;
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
    const bool was = ui_english();
    for (const Case& c : cases) {
        ui_set_english(true);
        EXPECT_EQ(draw_tool_kind_name(c.slot), c.english);
        ui_set_english(false);
        EXPECT_EQ(draw_tool_kind_name(c.slot), c.japanese);
    }
    ui_set_english(was);
}

}  // namespace
