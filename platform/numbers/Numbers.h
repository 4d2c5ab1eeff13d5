#pragma once
// The run time's number texts: one setting of separators for the whole program, and the formatting
// and parsing that go through it. Nothing here reads the C library's locale state, so a number
// written is read back the same under any LANG.
#include <string>

namespace num {

struct FormatSettings {
    char ThousandSeparator = ',';
    char DecimalSeparator = '.';
};

// The program's setting; '.' and ',' until the program block takes the user's locale.
FormatSettings& Settings();
// Separators of the user's locale (LC_ALL, LC_NUMERIC, LANG), 8-bit.
FormatSettings UserLocale();

// Picture format: literal text, then a section of '0', '#', ',' (grouping) and at most one '.', then
// literal text ("0", "0.0", "#,##0.00", "#,### kb"); an empty picture gives FloatToStr. The value
// is taken to 15 significant digits, then rounded to the picture's decimals with halves away from
// zero ("0.0" of 1.25 is "1.3", "0" of 2.5 is "3"). No fixed buffer: 1E200 with "0" has 201 digits.
// Any other picture (an exponent "0.00E+00", sections "0.0;(0.0)", quoted text, text inside the
// section, a section without a digit) is a caller's mistake: std::logic_error, whatever the value.
std::string FormatFloat(const std::string& picture, long double x, const FormatSettings& fs = Settings());

// Fixed form: `precision` significant digits shown with `decimals` decimals; when more than
// `precision` digits stand before the point, d.ddd E+n.
std::string FloatToStrF(long double x, int precision, int decimals, const FormatSettings& fs = Settings());

// General form with 15 significant digits; scientific below 1E-5 or from 1E15 on ("1E20", "1E-7").
std::string FloatToStr(long double x, const FormatSettings& fs = Settings());

// StrToFloat: optional blanks or tabs, sign, digits with at most one decimal separator (at least one
// digit), optional exponent E/e with sign and digits, optional blanks. False when it does not
// convert (also for a value out of range); `out` is then untouched.
bool StrToFloat(const std::string& text, long double& out, const FormatSettings& fs = Settings());

}  // namespace num
