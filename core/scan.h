// Definition-line scanners: take a keyword line apart value by value. Each scanner reads from a
// byte position in the line and moves it; none fails: a missing value reads as 0 or as no text.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Moves `pos` over blanks and equals signs; a tab stops it.
void txt_skip_blank_equal(int32_t& pos, std::string_view line);

// Moves `pos` over blanks, equals signs, tabs and full-width blanks (CP932 0x81 0x40, and the
// same character in UTF-8).
void txt_skip_separators(int32_t& pos, std::string_view line);

// Finds the next number start ("1234567890-." or the line feed) from `pos`, leaves `pos` on it
// and reads the number there; 0 and `pos` unchanged when there is none.
void txt_read_float(int32_t& pos, std::string_view line, float& out);
void txt_read_double(int32_t& pos, std::string_view line, double& out);

// Moves to the next "," and reads the number behind it; 0 and `pos` unchanged without a comma.
void txt_read_float_after_comma(int32_t& pos, std::string_view line, float& out);
void txt_read_double_after_comma(int32_t& pos, std::string_view line, double& out);

// Reads the number behind the next ";" only when no "," stands before that number; else 0.
void txt_read_float_after_semicolon(int32_t& pos, std::string_view line, float& out);

// Takes the text between the next two double quotes, leaving `pos` on the closing quote. Without
// two quotes there is no text and `pos` moves to the next blank or tab (or the end).
void ttl_read_quoted_name(int32_t& pos, std::string_view line, std::optional<std::string>& out);

// Replaces v by the percentage v of the area of a circle of diameter x.
void ttl_scale_percent(float& v, float x);

