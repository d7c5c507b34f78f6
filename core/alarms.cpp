// The alarm and message table. Messages are built by concatenation: a character or start code
// taken from an NC program is data and is never read as a format.
#include "core/alarms.h"

#include "core/lang.h"

namespace {

struct Texts {
    std::string english, japanese;
};

// The offending character as one visible character: printable ASCII as it stands, any other
// byte as "\xNN", so that a stray byte of a multibyte program keeps the box and the log UTF-8.
std::string visible_char(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) return std::string(1, c);
    static const char kHex[] = "0123456789ABCDEF";
    return std::string("\\x") + kHex[u >> 4] + kHex[u & 0x0F];
}

// A name from an NC program as visible text: printable ASCII and valid UTF-8 as they stand,
// any other byte as "\xNN".
std::string visible_text(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char u = static_cast<unsigned char>(text[i]);
        size_t n = u >= 0xF0 && u < 0xF5 ? 4 : u >= 0xE0 ? 3 : u >= 0xC2 && u < 0xE0 ? 2 : 1;
        bool utf8 = n > 1 && i + n <= text.size();
        for (size_t k = 1; utf8 && k < n; ++k) utf8 = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (utf8) {
            out.append(text.substr(i, n));
            i += n - 1;
        } else {
            out += visible_char(text[i]);
        }
    }
    return out;
}

// What is wrong with a NURBS curve, by the interpreter's fault code (NurbsFault).
Texts nurbs_fault_texts(int32_t fault)
{
    switch (fault) {
    case 1: return {"more than 1000 control points", "制御点が1000個を超えています"};
    case 2: return {"more than 1010 knots", "ノットが1010個を超えています"};
    case 3: return {"order not from 1 to 16", "階数が1から16の範囲外です"};
    case 4: return {"fewer control points than the order", "制御点が階数より少ないです"};
    case 5: return {"decreasing knots", "ノットが減少しています"};
    case 6: return {"weight not above 0", "重みが0以下です"};
    case 7: return {"value not finite", "値が有限ではありません"};
    case 8: return {"the program ends before the last knot", "最後のノットの前にプログラムが終わっています"};
    case 9: return {"no curve under cutter compensation", "工具径補正中の曲線は使えません"};
    case 10: return {"no curve read for the move", "移動の曲線が読まれていません"};
    default: return {"invalid curve", "不正な曲線"};
    }
}

// The message of a code for the given log flag; false for a code that shows nothing. Code 103
// is handled by the caller.
bool alarm_texts(AlarmCode code, int logFlag, const AlarmInputs& in, Texts& t)
{
    const std::string line = std::to_string(in.nc_line_count);
    const std::string column = std::to_string(in.checkColumn);
    switch (code) {
    case 1:
        if (in.g00Mode == 9 && in.rapid_axis_only == 0)
            t = {"G00 interference or it's possible", "G00干渉、もしくはその可能性があります"};
        else
            t = {"The tool was damaged. (G00 interference)", "工具が破損しました(G00干渉)"};
        return true;
    case 2: t = {"Arbor interfered.", "工具保持具が干渉しました"}; return true;
    case 3: t = {"Cut in an invalid part of tool length.", "有効刃長を越えて切削しました"}; return true;
    case 4: t = {"Cut in an invalid part of bottom.", "内径の無効部分で切削しました"}; return true;
    case 5: t = {"Tool side (*tapa*) interfered.", "工具側テーパ部が干渉しました"}; return true;
    case 6: t = {"RAPID Interference(Too fast Feedrate).", "早送り干渉(送り速度が速すぎます)"}; return true;
    case 7:
        switch (in.overload_cut_class) {
        case 1: t = {"Too heavy Cutting. Tool was damaged.(Vertical-Cut)", "工具が過負荷で破損しました(垂直加工部)"}; break;
        case 2: t = {"Too heavy Cutting. Tool was damaged.(Up-Cut)", "工具が過負荷で破損しました(アップカット部)"}; break;
        case 3: t = {"Too heavy Cutting. Tool was damaged.(Down-Cut)", "工具が過負荷で破損しました(ダウンカット部)"}; break;
        default: t = {"Too heavy Cutting. Tool was damaged.(General-Cut)", "工具が過負荷で破損しました(全面加工部)"}; break;
        }
        return true;
    case 8: t = {"Attachment interfered", "アタッチメントが干渉しました"}; return true;
    case 9: t = {"Spindle Stop", "主軸回転停止中に干渉しました"}; return true;
    case 10:
        if (in.spindleLow > in.spindleSpeed) t = {"Low Spindle Speed", "主軸回転数が指定範囲より少ないです"};
        else t = {"Over Spindle Speed", "主軸回転数が指定範囲を超えています"};
        return true;
    case 101:
        t = {"G02/G03 IJK Error - Invalid IJK Value.", "G02/G03 IJK Error - 始点の半径と終点の半径が大きく異なる"};
        return true;
    case 102: t = {"Zero Feedrate!", "送り速度が0です!"}; return true;
    case 104: {
        const std::string quoted = "\"" + visible_char(in.checkChar) + "\"";
        t = {column + quoted + " - Invalid Character!", column + "文字目" + quoted + " - 不正文字検出!"};
        return true;
    }
    case 105: t = {column + "th - Double decimal points!", column + "文字目 - 小数点重複!"}; return true;
    case 106:
        // In the log the prefix already carries the line.
        if (logFlag) t = {"Over Offset - Reverse Arc!", "過剰オフセット - 円弧が反転!"};
        else t = {"Over Offset - Reverse Arc!(" + line + "Line)", "過剰オフセット - 円弧が反転!(" + line + "行目)"};
        return true;
    case 107: t = {"Over Offset - Alarm(" + line + "Line)", "過剰オフセット - アラーム(" + line + "行目)"}; return true;
    case 108: t = {"NC line too long!", "NC行が長すぎます!"}; return true;
    case 109: {
        const std::string name = "(" + visible_text(in.subprogramName) + ")";
        t = {"Subprogram not found!" + name, "サブプログラムが見つかりません!" + name};
        return true;
    }
    case 110: t = {"Subprogram nesting too deep!", "サブプログラムの呼び出しが深すぎます!"}; return true;
    case 111: t = {"Subprogram repeat count not supported!", "サブプログラムの繰り返し回数は使えません!"}; return true;
    case 112: {
        const std::string name = "(" + visible_text(in.subprogramName) + ")";
        t = {"Subprogram outside the program folder!" + name, "プログラムのフォルダ外のサブプログラムです!" + name};
        return true;
    }
    case 113: t = {"Repeat count over 9999!", "繰り返し回数が9999を超えています!"}; return true;
    case 115:
        // A number longer than the interpreter reads; the box and the log line name the line.
        t = {"NC number too long!", "NC数値が長すぎます!"};
        return true;
    case 116: {
        const std::string tool = "(T" + std::to_string(in.missingTool) + ")";
        t = {"Tool not in the tool table!" + tool, "工具設定ファイルにない工具です!" + tool};
        return true;
    }
    case 114: {
        const Texts fault = nurbs_fault_texts(in.nurbsFault);
        const std::string at = std::to_string(in.nurbsLine);
        t = {"NURBS Error - " + fault.english + "!(" + at + "Line)",
             "NURBSエラー - " + fault.japanese + "!(" + at + "行目)"};
        return true;
    }
    default: return false;
    }
}

} // namespace

void msg_show_or_log(MessageNotifier& out, int logFlag, std::string_view text, std::string_view english,
                     std::string_view japanese, int32_t ncLineCount)
{
    std::string_view message = ui_english() ? english : japanese;
    if (logFlag == 0) {
        // The box names the program and, once one was read, its line, as the log line does.
        if (!text.empty() && ncLineCount > 0) out.message_box(std::string(text) + "(" + std::to_string(ncLineCount) + ")", message);
        else out.message_box(text, message);
        return;
    }
    std::string entry = "(" + std::to_string(ncLineCount) + ") - ";
    entry.append(message);
    out.log_append(entry);
}

void msg_show_alarm(MessageNotifier& out, int logFlag, std::string_view text, AlarmCode code, const AlarmInputs& in)
{
    if (code == 103) {
        const std::string start = visible_char(in.startChar);
        if (logFlag == 0)
            msg_show_or_log(out, 0, text, "Start Code(" + start + ") is not Found !",
                            "開始コード(" + start + ")が見つかりません!", in.nc_line_count);
        else
            msg_show_or_log(out, logFlag, text, "Start Code(" + start + ") is Not Found !",
                            "開始コード(" + start + ")が見つかりません!", in.nc_line_count);
        return;
    }
    Texts t;
    if (alarm_texts(code, logFlag, in, t)) msg_show_or_log(out, logFlag, text, t.english, t.japanese, in.nc_line_count);
}

int msg_ask_detail_display(MessageNotifier& out, int32_t displayGuidance)
{
    if (displayGuidance == 2) return 1;
    if (displayGuidance != 1) return 0;
    bool yes = ui_english() ? out.question_yes_no("Detail Display?", "Skip Displaying")
                            : out.question_yes_no("精度を上げても良いですか？", "現在表示が間引かれています");
    return yes ? 1 : 0;
}
