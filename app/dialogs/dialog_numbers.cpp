// Numbers in dialog fields.
#include "app/dialogs/dialog_numbers.h"

#include <algorithm>
#include <cmath>

#include "platform/numtext.h"

namespace {

// Formats numbers into dialog fields, checks typed text and reads it back. The checker walks the
// text with skip_number and skip_blanks and accepts it only when nothing is left over, while the
// readers take what they can and ignore the rest. This helper gives the double and expression
// readers the same character limit the checker uses, so text past it is neither checked nor read.
std::string_view field_text(const DialogView& view, int32_t id)
{
    std::string_view text = view.text(id);
    return text.substr(0, std::min(text.size(), kDlgFieldChars));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True when the sign at `at` is the sign of an exponent: it follows an 'e' or 'E' that follows
// a digit (or a decimal point after a digit, as in "1.e-3").
bool is_exponent_sign(std::string_view text, size_t at)
{
    // For "1e-3" the sign is at 2, with the 'e' at 1 and the digit at 0; a sign before index 2 has
    // no room for both.
    if (at < 2 || (text[at - 1] != 'e' && text[at - 1] != 'E')) return false;
    const char before = text[at - 2];
    if (is_digit(before)) return true;
    return before == '.' && at >= 3 && is_digit(text[at - 3]);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Moves `at` past one number (sign, digits and point, exponent); false when none starts there.
bool skip_number(std::string_view t, size_t& at)
{
    // Works on a copy, so `at` stays put when no number is found.
    size_t i = at;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    // An exponent counts only with a digit after it: in "2e" the number ends before the 'e', and
    // dlg_text_is_number then finds text left over.
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        size_t e = i + 1;
        if (e < t.size() && (t[e] == '+' || t[e] == '-')) ++e;
        if (e < t.size() && is_digit(t[e])) {
            while (e < t.size() && is_digit(t[e])) ++e;
            i = e;
        }
    }
    at = i;
    return true;
}

void skip_blanks(std::string_view t, size_t& at)
{
    while (at < t.size() && is_blank(t[at])) ++at;
}

}  // namespace

bool dlg_text_is_number(std::string_view text, bool expression)
{
    const std::string_view t = text.substr(0, std::min(text.size(), kDlgFieldChars));
    size_t at = 0;
    skip_blanks(t, at);
    if (!skip_number(t, at)) return false;
    skip_blanks(t, at);
    if (at < t.size() && expression && (t[at] == '+' || t[at] == '-' || t[at] == '*' || t[at] == '/')) {
        ++at;
        skip_blanks(t, at);
        if (!skip_number(t, at)) return false;
        skip_blanks(t, at);
    }
    // "3-2-1" stops at index 3 of 5 and is refused, since one operator is the limit.
    return at == t.size();
}

void dlg_set_item_double(DialogView& view, int32_t id, const char* format, double value)
{
    if (!std::isfinite(value)) value = 0.0;
    view.set_text(id, num_format(format, value));
}

double dlg_get_item_double(const DialogView& view, int32_t id)
{
    return num_parse_double(field_text(view, id));
}

double dlg_get_item_expr(const DialogView& view, int32_t id)
{
    double value = 0.0;
    dlg_eval_number(field_text(view, id), value);
    return value;
}

int dlg_eval_number(std::string_view text, double& value)
{
    value = num_parse_double(text);
    size_t start = 0;
    while (start < text.size() && !is_digit(text[start]) && text[start] != '-' && text[start] != '.' &&
           text[start] != '\n')
        ++start;
    if (start == text.size()) return 0;
    // The search for an operator begins one past the starting character, so the minus of "-5+2" is
    // a sign and the result is -3.
    size_t op = start + 1;
    for (; op < text.size(); ++op) {
        const char c = text[op];
        if (c == '*' || c == '/') break;
        if ((c == '-' || c == '+') && !is_exponent_sign(text, op)) break;
    }
    if (op >= text.size()) return 0;
    const double a = value;
    // The second operand takes its own sign: "5*-2" finds '*' at 1, reads -2 and gives -10.
    const double b = num_parse_double(text.substr(op + 1));
    switch (text[op]) {
    case '+': value = a + b; break;
    case '-': value = a - b; break;
    case '*': value = a * b; break;
    case '/':
        if (b != 0.0) value = a / b;
        break;
    }
    return 1;
}

std::string dlg_group_thousands(std::string_view digits)
{
    std::string out;
    size_t first = 0;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        out += digits[0];
        first = 1;
    }
    const size_t n = digits.size() - first;
    for (size_t i = 0; i < n; ++i) {
        // Counts digits without the sign: with n = 5 only i = 2 leaves a multiple of three, so
        // 12345 becomes 12,345.
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[first + i];
    }
    return out;
}

int32_t dlg_get_item_int(const DialogView& view, int32_t id, size_t chars)
{
    const std::string text = view.text(id).substr(0, chars);
    size_t at = text.find_first_not_of(" \t\n\r\f\v");
    if (at == std::string::npos) return 0;
    const bool minus = text[at] == '-';
    if (text[at] == '-' || text[at] == '+') ++at;
    int64_t value = 0;
    // The loop ends once value passes 2147483648, long before int64_t could overflow. That bound
    // still lets -2147483648 through exactly, and the clamp cuts anything larger.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && value <= int64_t(INT32_MAX) + 1; ++at)
        value = value * 10 + (text[at] - '0');
    value = minus ? -value : value;
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}
