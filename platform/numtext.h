// Locale-free number reading and writing for every data path: "12.5" is 12.5 whatever the user's locale.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Reads a number as the C runtime's text-to-double conversion does under the "C" locale: leading
// white space, an optional sign, decimal digits with a point and an exponent, or a hexadecimal
// number. `used` receives the characters consumed (0 when no number starts there, and the value
// is then 0). Values that are not finite (inf, nan, overflow) read as 0.
double num_parse_double(std::string_view text, size_t* used = nullptr);

// A double narrowed to float32; a value beyond the float range reads as 0 like other
// values that are not finite.
float num_to_float(double value);

// Reads an integer as the runtime's text-to-integer conversion does: leading white space, an
// optional sign and decimal digits; no digits give 0. Values beyond int32 are clamped.
int32_t num_parse_int(std::string_view text, size_t* used = nullptr);

// "%.*f" under the "C" locale.
std::string num_format_fixed(double value, int decimals);

// The shortest text that reads back as the same value ("12.5", "0.1", "1e+20").
std::string num_format_shortest(double value);
std::string num_format_shortest(float value);

// Fixed-point text with at least `min_decimals` decimals and as many more as the value needs to
// read back as the same value ("5.666667" for 5.666667, "5.6666665" for the float nearest
// 5.66666666, whose six-decimal text reads back as another float). Never an exponent.
std::string num_format_fixed_exact(double value, int min_decimals);
std::string num_format_fixed_exact(float value, int min_decimals);

// printf-style formatting under the "C" locale, whatever the process locale is.
std::string num_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
