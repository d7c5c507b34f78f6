// Controller text lists.
#include "core/controller_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include "core/ctl_lines.h"
#include "core/scan.h"
#include "core/textio.h"
#include "platform/numtext.h"
#include "platform/textcode.h"

namespace {

// The index of the first `c` at or after `pos`, or -1.
int32_t find_from(std::string_view line, int32_t pos, char c)
{
    if (pos < 0 || size_t(pos) >= line.size()) return -1;
    size_t i = line.find(c, size_t(pos));
    return i == std::string_view::npos ? -1 : int32_t(i);
}

// The text from `from` up to the line feed (or the end of the line).
std::string_view up_to_line_feed(std::string_view line, int32_t from)
{
    if (from < 0 || size_t(from) >= line.size()) return {};
    std::string_view r = line.substr(size_t(from));
    return r.substr(0, r.find('\n'));
}

bool is_code_start(char c) { return ctl_is_digit(c) || c == '-' || c == '.'; }

} // namespace

void ctl_clear_text_lists(ControllerDef& ctl)
{
    ctl.blockSkipLevel = {};
    ctl.blockSkip = 0;
    ctl.stopPatternCount = 0;
    ctl.stopPatterns = {};
    ctl.stopPatternLength = {};
    ctl.waitCount = 0;
    ctl.waitCodes = {};
    ctl.waitFiles = {};
    ctl.refusedWaitFiles.clear();
    ctl.checkChars.reset();
    ctl.checkCharsLength = 0;
    ctl.startChar = ' ';
    ctl_free_macro_vars(ctl);
}

void ctl_free_macro_vars(ControllerDef& ctl)
{
    ctl.replaceFrom.clear();
    ctl.replaceTo.clear();
    ctl.replaceCount = 0;
}

void ctl_read_name(ControllerDef& ctl, std::string_view line, int32_t pos)
{
    pos += 1;  // the character behind the keyword, usually "="
    txt_skip_blank_equal(pos, line);
    ctl.name = text_cut_bytes(up_to_line_feed(line, pos), size_t(kCtlMaxName));
    ctl.nameLength = int32_t(ctl.name.size());
}

void ctl_read_replace(ControllerDef& ctl, std::string_view line, int32_t pos)
{
    if (ctl.replaceCount >= kCtlMaxReplace) return;
    int32_t dq = find_from(line, pos, '"');
    int32_t sq = find_from(line, pos, '\'');
    if (dq < 0 && sq < 0) return;
    char delimiter = sq < 0 || (dq >= 0 && dq < sq) ? '"' : '\'';
    int32_t d1 = delimiter == '"' ? dq : sq;
    int32_t d2 = find_from(line, d1 + 1, delimiter);
    int32_t d3 = d2 < 0 ? -1 : find_from(line, d2 + 1, delimiter);
    int32_t d4 = d3 < 0 ? -1 : find_from(line, d3 + 1, delimiter);
    if (d4 < 0 || d2 == d1 + 1) return;
    ctl.replaceFrom.emplace_back(line.substr(size_t(d1 + 1), size_t(d2 - d1 - 1)));
    ctl.replaceTo.emplace_back(line.substr(size_t(d3 + 1), size_t(d4 - d3 - 1)));
    ctl.replaceCount += 1;
}

void ctl_read_check_chars(ControllerDef& ctl, std::string_view line, int32_t pos)
{
    int32_t open = find_from(line, pos, '"');
    int32_t close = open < 0 ? -1 : find_from(line, open + 1, '"');
    if (close < 0) return;
    ctl.checkChars = std::string(line.substr(size_t(open + 1), size_t(close - open - 1)));
    ctl.checkCharsLength = int32_t(ctl.checkChars->size());
}

void ctl_read_block_skip(ControllerDef& ctl, std::string_view line, int32_t pos)
{
    auto take = [&](double value) {
        int32_t level = txt_trunc_int(value);
        if (level < 1) level = 1;
        if (level <= 9) ctl.blockSkipLevel[size_t(level)] = 1;
    };
    double value = 0;
    txt_read_double(pos, line, value);
    take(value);
    for (int32_t comma = find_from(line, pos, ','); comma >= 0; comma = find_from(line, pos, ',')) {
        pos = comma;
        txt_read_double(pos, line, value);
        take(value);
        if (pos == comma) pos = comma + 1;  // no number behind the comma: go on past it
    }
    ctl.blockSkip = 0;
    for (int32_t level = 1; level <= 9; ++level)
        if (ctl.blockSkipLevel[size_t(level)]) ctl.blockSkip = 1;
}

void ctl_read_stop_patterns(ControllerDef& ctl, std::string_view line, int32_t pos)
{
    int32_t equal = find_from(line, pos, '=');
    if (equal < 0) return;
    std::string_view text = up_to_line_feed(line, equal + 1);
    size_t i = 0;
    while (i < text.size()) {
        size_t start = text.find_first_not_of(" \t,", i);
        if (start == std::string_view::npos) break;
        size_t end = text.find_first_of(" \t,", start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view token = text.substr(start, end - start);
        i = end;
        // Patterns beyond the table are left out rather than cut, so that a cut pattern does
        // not stop the run at lines that were never meant.
        if (token.size() > size_t(kCtlMaxStopPatternLength) || ctl.stopPatternCount >= kCtlMaxStopPatterns) continue;
        size_t k = size_t(ctl.stopPatternCount++);
        ctl.stopPatterns[k] = std::string(token);
        ctl.stopPatternLength[k] = int32_t(token.size());
    }
}

void ctl_read_wait_codes(ControllerDef& ctl, std::string_view line, int32_t pos)
{
    std::string_view text = up_to_line_feed(line, pos);
    bool lastCodeStored = false;
    size_t i = 0;
    while (i <= text.size()) {
        size_t end = text.find(',', i);
        if (end == std::string_view::npos) end = text.size();
        std::string_view item = text.substr(i, end - i);
        i = end + 1;
        size_t k = 0;
        while (k < item.size() && !is_code_start(item[k]) && !ctl_is_letter(item[k])) ++k;
        if (k == item.size()) continue;
        if (is_code_start(item[k])) {
            lastCodeStored = ctl.waitCount < kCtlMaxWaitCodes;
            if (!lastCodeStored) continue;
            size_t n = size_t(ctl.waitCount++);
            ctl.waitCodes[n] = num_parse_int(item.substr(k));
            ctl.waitFiles[n] = kCtlDefaultWaitFile;
            continue;
        }
        std::string_view name = item.substr(k);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        // A name belongs to the code before it; one too long for its table entry is refused
        // rather than cut, so that no other file is taken for it.
        if (!lastCodeStored || name.size() > size_t(kCtlMaxWaitFileName)) continue;
        // The run creates its wait file: a name with a folder part could make it anywhere. Such
        // a name takes its code with it, so that no other file is waited for.
        if (!ctl_wait_file_deletable_name(name)) {
            const size_t last = size_t(--ctl.waitCount);
            ctl.refusedWaitFiles.push_back({ctl.waitCodes[last], std::string(name)});
            ctl.waitFiles[last].clear();
            lastCodeStored = false;
            continue;
        }
        ctl.waitFiles[size_t(ctl.waitCount - 1)] = std::string(name);
    }
}

void ctl_read_start_char(ControllerDef& ctl, std::string_view line, int32_t pos)
{
    int32_t equal = find_from(line, pos, '=');
    if (equal < 0) return;
    int32_t p = equal + 1;
    while (ctl_at(line, p) == ' ') ++p;
    // A line end or a control character would mark every empty line as the start.
    unsigned char c = static_cast<unsigned char>(ctl_at(line, p));
    if (c > ' ' && c != 0x7F) ctl.startChar = char(c);
}

bool ctl_wait_file_deletable_name(std::string_view name)
{
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\") == std::string_view::npos;
}

int ctl_delete_wait_files(const ControllerDef& ctl, std::string_view folder)
{
    int deleted = 0;
    for (int32_t i = 0; i < ctl.waitCount && i < kCtlMaxWaitCodes; ++i) {
        const std::string& name = ctl.waitFiles[size_t(i)];
        if (!ctl_wait_file_deletable_name(name)) continue;
        std::string path = txt_path_join(folder, name);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) continue;
        if (::unlink(path.c_str()) == 0) ++deleted;
    }
    return deleted;
}
