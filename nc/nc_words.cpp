// NC word values.
#include "nc/nc_words.h"

#include "core/ctl_lines.h"
#include "platform/numtext.h"

namespace {

// The value text from `pos` up to the character that ends it (or a NUL, or the end of the line),
// as much of it as the reader takes; `end` receives the position of that character. A number
// that runs on past what the reader takes would be read cut short: that is an alarm (blanks or
// other characters behind a number that fits are not).
std::string_view value_text(NcContext& nc, int32_t pos, std::string_view line, int32_t& end)
{
    // A negative position counts as the end of the line and gives an empty text.
    size_t i = pos < 0 ? line.size() : size_t(pos);
    // Held to the line length because substr throws when its start lies beyond the end.
    size_t start = i < line.size() ? i : line.size();
    while (i < line.size() && line[i] != '\0' && !nc_is_value_end(line[i])) ++i;
    end = int32_t(i < line.size() ? i : line.size());
    std::string_view text = line.substr(start, size_t(end) - start);
    // The uncut text is parsed once just to learn how many characters the number itself takes. A
    // short number followed by 90 blanks therefore raises nothing, and an alarm that is already
    // set is kept.
    if (text.size() > kNcMaxValueText) {
        size_t used = 0;
        num_parse_double(text, &used);
        if (used > kNcMaxValueText && nc.nc_alarm == 0) nc.nc_alarm = kNcAlarmNumberTooLong;
    }
    return text.substr(0, kNcMaxValueText);
}

// Looks through the whole value text, so a point standing behind the number counts too.
bool has_point(std::string_view text) { return text.find('.') != std::string_view::npos; }

int32_t round_half_away(double x, int32_t unitsPerMm)
{
    // The half is added in the direction of the sign before truncating: at 1 unit per mm, 2.5
    // becomes 3 and -2.5 becomes -3.
    double scaled = x * double(unitsPerMm);
    return txt_trunc_int(x > 0.0 ? scaled + 0.5 : scaled - 0.5);
}

} // namespace

bool nc_is_value_end(char c) { return ctl_is_letter(c) || c == '(' || c == '\n'; }

double nc_read_value(NcContext& nc, int32_t& pos, std::string_view line)
{
    int32_t end = 0;
    std::string_view text = value_text(nc, pos, line, end);
    pos = end;
    double value = num_parse_double(text);
    bool point = has_point(text);
    // Returns before the state is written, which is what keeps state 3 in force for later values.
    if (nc.nc_decimal_state == 3) return value;
    nc.nc_decimal_state = point ? 2 : 1;
    // With 1000 units per mm, "10" gives 0.01 and "10." gives 10. A unitsPerMm of 0 leaves the
    // value as written instead of dividing by zero.
    return point || nc.ctl.unitsPerMm == 0 ? value : value / double(nc.ctl.unitsPerMm);
}

// Leaves nc_decimal_state untouched, unlike nc_read_value.
double nc_read_value_plain(NcContext& nc, int32_t& pos, std::string_view line)
{
    int32_t end = 0;
    std::string_view text = value_text(nc, pos, line, end);
    pos = end;
    return num_parse_double(text);
}

// With divisor 10, "5" gives 0.5 and "5." gives 5; a divisor of 0 returns the value as written.
double nc_read_value_div(NcContext& nc, int32_t pos, std::string_view line, int32_t divisor)
{
    int32_t end = 0;
    std::string_view text = value_text(nc, pos, line, end);
    double value = num_parse_double(text);
    return has_point(text) || divisor == 0 ? value : value / double(divisor);
}

double nc_read_value_inc(NcContext& nc, int32_t pos, std::string_view line)
{
    int32_t end = 0;
    std::string_view text = value_text(nc, pos, line, end);
    double value = num_parse_double(text);
    return has_point(text) ? value : value * 0.001;
}

// Reads the decimal state but does not update it, so the outcome depends on what earlier calls
// left there.
double nc_read_value_inc2(NcContext& nc, int32_t pos, std::string_view line)
{
    int32_t end = 0;
    std::string_view text = value_text(nc, pos, line, end);
    double value = num_parse_double(text);
    return has_point(text) || nc.nc_decimal_state == 3 ? value : value * 0.001;
}

int32_t nc_scan_int_to_letter(int32_t& pos, std::string_view line)
{
    // A NUL ends the line early; every position set below stays at or before it.
    size_t length = line.find('\0');
    if (length == std::string_view::npos) length = line.size();
    if (pos < 0 || size_t(pos) >= length) {
        pos = int32_t(length);
        return 0;
    }
    if (nc_is_value_end(line[size_t(pos)])) {
        pos = int32_t(length);
        return 0;
    }
    int32_t value = num_parse_int(line.substr(size_t(pos), length - size_t(pos)));
    // The position is found by its own scan, not from what the number parser took, so blanks or
    // signs behind the integer are passed over too.
    size_t i = size_t(pos);
    while (i < length && !nc_is_value_end(line[i])) ++i;
    pos = int32_t(i);
    return value;
}

void nc_skip_comment(int32_t& pos, std::string_view line)
{
    size_t length = line.find('\0');
    if (length == std::string_view::npos) length = line.size();
    size_t from = pos < 0 ? 0 : size_t(pos);
    // Takes the first ")" without counting nested "(": from 0 in "(A(B)C)" the position becomes 5,
    // at the "C". A ")" behind a NUL is not found.
    size_t close = from < length ? line.substr(0, length).find(')', from) : std::string_view::npos;
    pos = int32_t(close == std::string_view::npos ? length : close + 1);
}

int32_t nc_to_int_units(const NcContext& nc, double x) { return round_half_away(x, nc.ctl.unitsPerMm); }

int32_t nc_round_to_units(const NcContext& nc, double x)
{
    if (x == 0.0) return 0;
    return round_half_away(x, nc.ctl.unitsPerMm);
}

int32_t nc_skip_blanks_match(std::string_view line, int32_t pos, char ch)
{
    if (pos < 0) return -1;
    // Starting behind `pos` lets a caller pass the index of a character it has already handled: in
    // "G (" from 0, looking for "(", the result is 2.
    size_t i = size_t(pos) + 1;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    return i < line.size() && line[i] == ch ? int32_t(i) : -1;
}
