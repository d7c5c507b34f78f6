// Helpers shared by the controller reader and its write-back.
#include "core/ctl_lines.h"

#include <cmath>
#include <limits>

bool ctl_next_piece(FILE* f, std::string& piece)
{
    piece.clear();
    int c;
    while (piece.size() < kCtlLinePiece && (c = std::getc(f)) != EOF) {
        piece += char(c);
        if (c == '\n') break;
    }
    return !piece.empty();
}

std::string_view ctl_line_text(std::string& piece)
{
    std::string_view text(piece);
    size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    if (text.size() >= 2 && text[text.size() - 2] == '\r' && text.back() == '\n') {
        // Make the CR LF a LF in place, so that the view still ends in the line feed.
        piece[text.size() - 2] = '\n';
        text = text.substr(0, text.size() - 1);
    }
    return text;
}

bool ctl_word_at(std::string_view line, int32_t pos, std::string_view word)
{
    if (pos < 0 || size_t(pos) > line.size() || line.size() - size_t(pos) < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (ctl_upper(line[size_t(pos) + i]) != ctl_upper(word[i])) return false;
    return true;
}

int32_t ctl_trunc_int(double value)
{
    if (!std::isfinite(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

int32_t ctl_index(double value, int32_t last)
{
    if (!std::isfinite(value) || value <= -1.0 || value >= double(last) + 1.0) return -1;
    return int32_t(value);
}
