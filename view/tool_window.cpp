// The tool window's texts.
#include "view/tool_window.h"

#include "core/lang.h"

std::string draw_tool_kind_name(const ToolSlot& slot)
{
    if (!slot.used) return ui_text("工具無し", "No Tool");
    if (slot.name && !slot.name->empty()) return *slot.name;
    switch (slot.kind) {
    case kToolBall: return ui_text("ボールエンドミル", "Ball End mill");
    case kToolFlat: return ui_text("フラットエンドミル", "Flat End mill");
    case kToolBull: return ui_text("ブルエンドミル", "Bull End mill");
    case kToolTaperBall: return ui_text("テーパーボールエンドミル", "Taper Ball End mill");
    case kToolVertical: return ui_text("バーティカルミル", "Vertical Mill");
    case kToolOval:
        // The oval is wider than the tool's radius: the oval with an outer corner arc.
        if (slot.flatRadius > slot.diameter / 2) return ui_text("複合楕円ミル", "Oval-R Mill");
        return ui_text("オーバルミル", "Oval Mill");
    case 7: return ui_text("Tスロー", "T-Throw");  // a T-slot cutter, as tool records of other producers give it
    case kToolRadius: return ui_text("ラジアスミル", "Radius Mill");
    case kToolScriber: return ui_text("ケガキ工具", "Kegaki Tool");
    default: return ui_text("その他の工具", "Other Tool");
    }
}
