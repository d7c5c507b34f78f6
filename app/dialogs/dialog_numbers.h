// Numbers in dialog fields: shown with a printf format, read like the C runtime's atof (or as a
// two-operand expression) from at most the first 24 characters, and digit texts grouped in
// thousands. Nothing depends on the locale and nothing is shared between calls.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dialog.h"

// The characters of a field that are read.
constexpr size_t kDlgFieldChars = 24;

// Sets control `id` to `value` formatted with `format`, a printf conversion of one double
// ("%8.3f", "%9.3f", "%5.3f", "%4.2f", "%12.5f"). A value that is not finite is shown as 0.
void dlg_set_item_double(DialogView& view, int32_t id, const char* format, double value);

// The first 24 characters of the control's text read like atof: leading blanks skipped, the
// conversion stops at the first character that cannot go on, no number gives 0.0, and a value
// that is not finite gives 0.0.
double dlg_get_item_double(const DialogView& view, int32_t id);

// The leading integer of the first `chars` characters of the control's text, read like atoi:
// leading blanks skipped, a sign, the digits; no number gives 0, one beyond the int range its
// nearest end.
int32_t dlg_get_item_int(const DialogView& view, int32_t id, size_t chars);

// The first 24 characters of the control's text through dlg_eval_number.
double dlg_get_item_expr(const DialogView& view, int32_t id);

// True when the first 24 characters of `text` are one number, blanks around it allowed: a sign,
// digits with a decimal point or not (at least one digit), an exponent. With `expression` the
// form a, operator, b that dlg_eval_number reads is one too ("3-2", "5*-2"). An empty text is
// no number.
bool dlg_text_is_number(std::string_view text, bool expression);

// Evaluates "a op b" with op one of - + * /: `value` is a (the atof value of the whole text),
// or a op b when an operator follows the first character that is a digit, '-', '.' or a line
// feed; a division by exactly 0.0 leaves a. Only one operator is applied. A sign right after
// the 'e' or 'E' of a number's exponent belongs to the number ("1e-3" is 0.001). Returns 1 when
// an operator was found, else 0; `value` is written in either case.
int dlg_eval_number(std::string_view text, double& value);

// A decimal integer text with a comma after every third digit from the right: "1234567" gives
// "1,234,567", "-123456" gives "-123,456". Any length (64-bit values) is grouped.
std::string dlg_group_thousands(std::string_view digits);
