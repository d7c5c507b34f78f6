// NC word values: the value after an address letter, read from the position just behind the
// letter. A value ends at the next ASCII letter, "(" or line feed; whether it was written with a
// decimal point decides whether it counts in the controller's least increments.
#pragma once
#include <cstdint>
#include <string_view>

#include "nc/nc_context.h"

// Longest value text taken. A number that runs on past it cannot be read whole: the reader
// raises alarm kNcAlarmNumberTooLong and reads the number from the characters it takes.
constexpr size_t kNcMaxValueText = 79;
constexpr int32_t kNcAlarmNumberTooLong = 15;

// True for the characters that end a value: the 52 ASCII letters, "(" and the line feed.
bool nc_is_value_end(char c);

// Lengths and coordinates: without a decimal point the value counts in 1/unitsPerMm, unless
// every value is taken as written (decimal state 3); the decimal state becomes 1 (integer) or 2
// (decimal) unless it is 3. The position moves to the end of the value.
double nc_read_value(NcContext& nc, int32_t& pos, std::string_view line);

// A value as written; the position moves to its end.
double nc_read_value_plain(NcContext& nc, int32_t& pos, std::string_view line);

// Without a decimal point the value divided by `divisor`; the position stays.
double nc_read_value_div(NcContext& nc, int32_t pos, std::string_view line, int32_t divisor);

// Without a decimal point the value times 0.001 (P1000 is one second); the position stays.
double nc_read_value_inc(NcContext& nc, int32_t pos, std::string_view line);

// The same, unless every value is taken as written (decimal state 3); the position stays.
double nc_read_value_inc2(NcContext& nc, int32_t pos, std::string_view line);

// The integer at the position; the position moves to the next character that ends a value.
// When that character stands at the position itself, the result is 0 and the position moves to
// the end of the line, so that the rest of the line is not interpreted.
int32_t nc_scan_int_to_letter(int32_t& pos, std::string_view line);

// Moves the position just past the next ")", or to the end of the line.
void nc_skip_comment(int32_t& pos, std::string_view line);

// x in whole NC units, rounded half away from zero.
int32_t nc_to_int_units(const NcContext& nc, double x);

// The same rounding, exactly 0 for x = 0; points and radii are compared with it.
int32_t nc_round_to_units(const NcContext& nc, double x);

// The index of the first character after `pos` (the one at `pos` is not examined) that is not
// a blank or a tab, when it is `ch`; else -1.
int32_t nc_skip_blanks_match(std::string_view line, int32_t pos, char ch);
