// Small helpers shared by the controller reader and its write-back: the keyword lines of the
// file, a keyword test, and numbers made into whole values without overflowing.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/deffile.h"

// Longest line piece the reader takes at once; a longer line is read as several pieces.
constexpr size_t kCtlLinePiece = 1023;

// Reads the next piece of a line: up to and with its line feed, at most kCtlLinePiece bytes.
// Returns false at the end of the file (or on a read error, which ferror tells).
bool ctl_next_piece(FILE* f, std::string& piece);

// The piece as the keyword tests see it: up to a NUL byte, with a CR LF ending made a LF.
std::string_view ctl_line_text(std::string& piece);

// True for the ASCII letters only.
inline bool ctl_is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool ctl_is_digit(char c) { return c >= '0' && c <= '9'; }
inline char ctl_upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The byte at `pos`, or NUL outside the line.
inline char ctl_at(std::string_view line, int32_t pos)
{
    return pos >= 0 && size_t(pos) < line.size() ? line[size_t(pos)] : '\0';
}

// A table index read as a number: truncated toward zero; -1 when it is not finite or lies
// outside 0 to `last`.
int32_t ctl_index(double value, int32_t last);
