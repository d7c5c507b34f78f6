// The warnings of a run or a data check as text.
#include "nc/nc_warnings.h"

#include "core/lang.h"

namespace {

void add(std::vector<std::string>& out, int32_t count, int32_t firstLine, const char* english, const char* japanese)
{
    // This is what keeps the result empty when nothing occurred: nc_warning_lines passes every
    // kind without testing it first.
    if (count <= 0) return;
    const std::string n = std::to_string(count), line = std::to_string(firstLine);
    if (ui_english()) out.push_back(std::string(english) + " (" + n + " blocks, first in line " + line + ")");
    else out.push_back(std::string(japanese) + "(" + n + "ブロック、最初は" + line + "行目)");
}

} // namespace

// The lines come in the fixed order of these calls, not in the order of the program lines they
// name, and each kind adds at most one line.
std::vector<std::string> nc_warning_lines(const NcWarnings& w)
{
    std::vector<std::string> out;
    add(out, w.inchBlocks, w.inchFirstLine, "G20: inch input is read as millimetres",
        "G20: インチ入力はミリとして読まれます");
    add(out, w.lowerCaseLines, w.lowerCaseFirstLine, "Lower-case letters were not read as addresses",
        "小文字はアドレスとして読まれません");
    add(out, w.rotationOverflow, w.rotationOverflowLine, "G68 beyond two levels was ignored",
        "3段目のG68は無視されました");
    add(out, w.feedIndexBad, w.feedIndexBadLine, "F number outside the feed table: feed 0",
        "送り速度テーブルにないF番号: 送り速度0");
    add(out, w.compensationEnd, w.compensationEndLine,
        "The program ends under cutter compensation: its last move was cut along its offset path",
        "工具径補正中にプログラムが終了しました: 最後の移動はオフセット経路で切削されました");
    return out;
}
