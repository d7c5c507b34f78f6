// Locale-free number reading and writing.
#include "platform/numtext.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <locale.h>
#include <system_error>

namespace {

bool is_c_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool starts_with_nocase(std::string_view text, std::string_view word)
{
    if (text.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

// The "C" locale, made once; uselocale() switches only the calling thread.
locale_t c_locale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

} // namespace

double num_parse_double(std::string_view text, size_t* used)
{
    if (used) *used = 0;
    size_t i = 0;
    while (i < text.size() && is_c_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::string_view rest = text.substr(i);
    // One sign only: the digit conversion below would take a second minus as the number's own.
    if (rest.empty() || rest[0] == '+' || rest[0] == '-') return 0.0;

    // inf, infinity and nan are consumed like the runtime does, and read as 0.
    if (starts_with_nocase(rest, "inf") || starts_with_nocase(rest, "nan")) {
        size_t n = starts_with_nocase(rest, "infinity") ? 8 : 3;
        if (starts_with_nocase(rest, "nan") && n == 3 && rest.size() > 3 && rest[3] == '(') {
            size_t close = rest.find(')', 4);
            if (close != std::string_view::npos) n = close + 1;
        }
        if (used) *used = i + n;
        return 0.0;
    }

    std::chars_format format = std::chars_format::general;
    size_t skip = 0;
    if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X') &&
        (is_hex_digit(rest[2]) || (rest[2] == '.' && rest.size() > 3 && is_hex_digit(rest[3])))) {
        format = std::chars_format::hex;
        skip = 2;
    }
    double value = 0.0;
    const char* first = rest.data() + skip;
    const char* last = rest.data() + rest.size();
    std::from_chars_result r = std::from_chars(first, last, value, format);
    if (r.ptr == first) {
        if (skip) {  // "0x" with nothing hexadecimal behind it reads the 0
            if (used) *used = i + 1;
        }
        return 0.0;
    }
    if (used) *used = size_t(r.ptr - text.data());
    if (r.ec == std::errc::result_out_of_range || !std::isfinite(value)) return 0.0;
    return negative ? -value : value;
}

float num_to_float(double value)
{
    if (!(std::fabs(value) <= double(std::numeric_limits<float>::max()))) return 0.0f;
    return float(value);
}

int32_t num_parse_int(std::string_view text, size_t* used)
{
    if (used) *used = 0;
    size_t i = 0;
    while (i < text.size() && is_c_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    size_t digits = i;
    int64_t value = 0;
    const int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (value < limit) value = value * 10 + (text[i] - '0');
        ++i;
    }
    if (i == digits) return 0;
    if (used) *used = i;
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

std::string num_format_fixed(double value, int decimals)
{
    return num_format("%.*f", decimals, value);
}

std::string num_format_shortest(double value)
{
    char buffer[64];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

std::string num_format_shortest(float value)
{
    char buffer[64];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

namespace {

// A value read back as the definition readers read it: a float as a double narrowed to float.
double read_back(const std::string& text, double) { return num_parse_double(text); }
float read_back(const std::string& text, float) { return num_to_float(num_parse_double(text)); }

// The shortest fixed-point text of `value` that reads back as it, padded to `min_decimals`. The
// shortest text of a float reads back as the float when read as a float; read as a double and
// narrowed, it may land on the midpoint between two floats (7.038531e-26 does), so decimals are
// added until it reads back, which nine significant digits always do.
template <typename Real>
std::string fixed_exact(Real value, int min_decimals)
{
    if (!std::isfinite(value)) return num_format_fixed(double(value), min_decimals);
    // The longest fixed text of a double: a sign, 309 integer digits, or "0." and 323 zeros
    // before the significant digits.
    char buffer[400];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, r.ec == std::errc() ? r.ptr : buffer);
    const size_t found = text.find('.');
    int decimals = found == std::string::npos ? 0 : int(text.size() - found - 1);
    while (!text.empty() && read_back(text, value) != value && decimals < 350) {
        r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, ++decimals);
        text.assign(buffer, r.ec == std::errc() ? r.ptr : buffer);
    }
    if (text.empty()) return num_format_fixed(double(value), min_decimals);
    size_t point = text.find('.');
    if (point == std::string::npos) {
        point = text.size();
        text.push_back('.');
    }
    const size_t have = text.size() - point - 1;
    if (have < size_t(min_decimals)) text.append(size_t(min_decimals) - have, '0');
    return text;
}

} // namespace

std::string num_format_fixed_exact(double value, int min_decimals) { return fixed_exact(value, min_decimals); }
std::string num_format_fixed_exact(float value, int min_decimals) { return fixed_exact(value, min_decimals); }

std::string num_format(const char* format, ...)
{
    locale_t previous = uselocale(c_locale());
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string out;
    if (n >= 0 && size_t(n) < sizeof small) {
        out.assign(small, size_t(n));
    } else if (n >= 0) {
        out.resize(size_t(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, copy);
        out.resize(size_t(n));
    }
    va_end(copy);
    uselocale(previous);
    return out;
}
