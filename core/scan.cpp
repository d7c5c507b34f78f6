// Definition-line scanners.
#include "core/scan.h"

#include <cfloat>
#include <numbers>

#include "platform/numtext.h"

namespace {

constexpr std::string_view kNumberStart = "1234567890-.\n";

// The byte at `pos`, or NUL past the end (the lines are NUL-terminated texts).
char at(std::string_view line, int32_t pos)
{
    return pos >= 0 && size_t(pos) < line.size() ? line[size_t(pos)] : '\0';
}

// The first index from `pos` whose byte is in `set`, or -1. Stops at a NUL byte as the C string would.
int32_t find_in(std::string_view line, int32_t pos, std::string_view set)
{
    if (pos < 0) return -1;
    for (size_t i = size_t(pos); i < line.size() && line[i] != '\0'; ++i)
        if (set.find(line[i]) != std::string_view::npos) return int32_t(i);
    return -1;
}

int32_t find_char(std::string_view line, int32_t pos, char c)
{
    return find_in(line, pos, std::string_view(&c, 1));
}

// The C string from `pos` on.
std::string_view from(std::string_view line, int32_t pos)
{
    std::string_view rest = line.substr(size_t(pos));
    size_t nul = rest.find('\0');
    return nul == std::string_view::npos ? rest : rest.substr(0, nul);
}

} // namespace

void txt_skip_blank_equal(int32_t& pos, std::string_view line)
{
    while (at(line, pos) == ' ' || at(line, pos) == '=') ++pos;
}

void txt_skip_separators(int32_t& pos, std::string_view line)
{
    for (;;) {
        char c = at(line, pos);
        if (c == ' ' || c == '=' || c == '\t') {
            ++pos;
        } else if (uint8_t(c) == 0x81 && uint8_t(at(line, pos + 1)) == 0x40) {
            pos += 2;
        } else if (uint8_t(c) == 0xE3 && uint8_t(at(line, pos + 1)) == 0x80 && uint8_t(at(line, pos + 2)) == 0x80) {
            pos += 3;
        } else {
            return;
        }
    }
}

void txt_read_double(int32_t& pos, std::string_view line, double& out)
{
    int32_t start = find_in(line, pos, kNumberStart);
    if (start < 0) {
        out = 0.0;
        return;
    }
    pos = start;
    out = num_parse_double(from(line, start));
}

void txt_read_float(int32_t& pos, std::string_view line, float& out)
{
    double value = 0.0;
    txt_read_double(pos, line, value);
    out = num_to_float(value);
}

void txt_read_double_after_comma(int32_t& pos, std::string_view line, double& out)
{
    int32_t comma = find_char(line, pos, ',');
    if (comma < 0) {
        out = 0.0;
        return;
    }
    pos = comma;
    txt_read_double(pos, line, out);
}

void txt_read_float_after_comma(int32_t& pos, std::string_view line, float& out)
{
    double value = 0.0;
    txt_read_double_after_comma(pos, line, value);
    out = num_to_float(value);
}

void txt_read_float_after_semicolon(int32_t& pos, std::string_view line, float& out)
{
    out = 0.0f;
    int32_t semicolon = find_char(line, pos, ';');
    if (semicolon < 0) return;
    int32_t number = find_in(line, semicolon, kNumberStart);
    if (number < 0) return;
    int32_t comma = find_char(line, pos, ',');
    if (comma >= 0 && comma < number) return;
    pos = number;
    out = num_to_float(num_parse_double(from(line, number)));
}

void ttl_read_quoted_name(int32_t& pos, std::string_view line, std::optional<std::string>& out)
{
    out.reset();
    int32_t open = find_char(line, pos, '"');
    int32_t close = open >= 0 ? find_char(line, open + 1, '"') : -1;
    if (open >= 0 && close >= 0) {
        out = std::string(line.substr(size_t(open + 1), size_t(close - open - 1)));
        pos = close;
        return;
    }
    int32_t searchFrom = open >= 0 ? open + 1 : pos;
    int32_t blank = find_in(line, searchFrom, " \t");
    pos = blank >= 0 ? blank : int32_t(from(line, 0).size());
}

void ttl_scale_percent(float& v, float x)
{
    // The float products are formed in extended precision and rounded to double, as the
    // tool tables were computed when they were written.
    long double product = (long double)v * (long double)x;
    product *= (long double)x;
    double d = double(product);
    d = d * 0.0025;
    d = d * std::numbers::pi;
    // A product beyond single precision (a huge diameter) is limited to its largest value.
    v = d >= double(FLT_MAX) ? FLT_MAX : d <= -double(FLT_MAX) ? -FLT_MAX : float(d);
}

