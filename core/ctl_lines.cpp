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

int32_t ctl_index(double value, int32_t last)
{
    if (!std::isfinite(value) || value <= -1.0 || value >= double(last) + 1.0) return -1;
    return int32_t(value);
}
