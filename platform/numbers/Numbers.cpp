/*
 * Turns long double values into text and back without the C library's locale, using only the
 * separators in a FormatSettings. Each format first reduces the value to a Decimal of at most 15
 * significant digits, rounds it with halves away from zero, and builds the text from its digits
 * and point position. FormatFloat also checks each picture against the supported grammar,
 * remembering up to eight accepted pictures per thread. StrToFloat rebuilds the text in the form
 * std::from_chars reads, with '.' as the point.
 */
#include "numbers/Numbers.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace num {

namespace {

// 0.d1d2...dn x 10^pointPos; no digits means zero.
struct Decimal {
    // Holds no leading zeros and, after TrimZeros, no trailing zeros: 123.45 is "12345" with
    // pointPos 3, and 0.0042 is "42" with pointPos -2.
    std::string digits;
    int pointPos = 0;
    bool negative = false;
};

void TrimZeros(Decimal& d) {
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    // Gives zero a single form, which IsZero and the rounding rely on.
    if (d.digits.empty()) d.pointPos = 0;
}

// The value to 15 significant digits, as the run time converts a number before it formats it.
Decimal ToDecimal(long double x) {
    Decimal d;
    // -0.0 counts as negative, but Sign() prints no minus for a zero.
    d.negative = std::signbit(x);
    if (x == 0) return d;
    char buf[64];
    const long double a = std::fabs(x);
    // For example 1234 becomes "1234" with pointPos 4.
    if (a < 1e15L && a == std::trunc(a)) {
        // A whole number of at most 15 digits is its own 15-digit form.
        const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(a));
        d.digits.assign(buf, r.ptr);
        d.pointPos = int(r.ptr - buf);
    } else {
        // Both conversions round the exact binary value; the double one is the quicker.
        const double ad = static_cast<double>(a);
        // 14 digits after the point plus the leading one make 15 significant digits; the double
        // conversion is used only when it is exact, so both paths round the same value.
        const auto r = ad == a ? std::to_chars(buf, buf + sizeof buf, ad, std::chars_format::scientific, 14)
                               : std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 14);
        const char* e = std::find(buf, r.ptr, 'e');
        d.digits.push_back(buf[0]);
        d.digits.append(buf + 2, size_t(e - (buf + 2)));
        int exp = 0;
        // from_chars does not accept a leading '+', so it is skipped; 0.1 gives
        // "1.00000000000000e-01", exponent -1, pointPos 0 and, once trimmed, digits "1".
        std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, exp);
        d.pointPos = exp + 1;
    }
    TrimZeros(d);
    return d;
}

// Keeps the first `keep` digits, halves away from zero.
void RoundAt(Decimal& d, int keep) {
    // keep can be negative when the value lies below the last kept decimal, for example 0.004 with
    // one decimal; the result is then zero.
    if (keep >= int(d.digits.size())) return;
    if (keep < 0) {
        d.digits.clear();
        d.pointPos = 0;
        return;
    }
    const bool up = d.digits[size_t(keep)] >= '5';
    d.digits.resize(size_t(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[size_t(i)] == '9') d.digits[size_t(i--)] = '0';
        if (i >= 0) {
            // Also the case keep 0: 0.5 rounds from "5" to "1" with pointPos 1.
            ++d.digits[size_t(i)];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.pointPos;
        }
    }
    TrimZeros(d);
}

bool IsZero(const Decimal& d) { return d.digits.empty(); }

// Digit i counted from the first digit; zeros before and after.
char DigitAt(const Decimal& d, int i) { return i >= 0 && i < int(d.digits.size()) ? d.digits[size_t(i)] : '0'; }

std::string WholeDigits(const Decimal& d) {
    std::string s;
    if (d.pointPos <= 0) return s;
    // Pads with zeros past the last digit: 1E200 gives "1" followed by 200 zeros.
    s.assign(d.digits, 0, size_t(d.pointPos));
    s.resize(size_t(d.pointPos), '0');
    return s;
}

std::string FractionDigits(const Decimal& d, int count) {
    std::string s(size_t(std::max(count, 0)), '0');
    // A negative pointPos yields leading zeros: 0.0042 with count 4 reads positions -2 to 1 and
    // gives "0042".
    for (int j = 0; j < count; ++j) s[size_t(j)] = DigitAt(d, d.pointPos + j);
    return s;
}

// A value that rounds to zero loses its minus sign.
std::string Sign(const Decimal& d) { return d.negative && !IsZero(d) ? "-" : ""; }

std::string NotFinite(long double x) { return std::isnan(x) ? "NAN" : (x > 0 ? "INF" : "-INF"); }

// d.ddd with the decimal separator, for the scientific forms.
std::string Mantissa(const Decimal& d, char sep) {
    // "12345" becomes "1.2345" with '.' as the separator, and a single digit gets no separator.
    std::string s(1, DigitAt(d, 0));
    if (d.digits.size() > 1) s += sep + d.digits.substr(1);
    return s;
}

char Latin1(QChar c, char fallback) {
    if (c.unicode() == 0x202F || c.unicode() == 0x2009) return '\xA0';  // narrow spaces
    // Any other character above 255 cannot be stored in one byte and becomes the fallback.
    return c.unicode() < 256 ? static_cast<char>(c.unicode()) : fallback;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr const char* SectionChars = "#0,.";

// Why FormatFloat cannot format this picture; nullptr when it can.
const char* UnsupportedPicture(std::string_view picture) {
    constexpr auto npos = std::string_view::npos;
    if (picture.find_first_of(";\"'") != npos) return "sections or quoted text";
    for (std::string_view e : {"E+", "E-", "e+", "e-"})
        if (picture.find(e) != npos) return "an exponent";
    const size_t first = picture.find_first_of(SectionChars);
    if (first == npos) return nullptr;  // literal text alone
    // The section runs from the first to the last section character: "#,### kb" gives "#,###",
    // while "0 kb 0" takes in the text and is refused below.
    const std::string_view section = picture.substr(first, picture.find_last_of(SectionChars) - first + 1);
    if (section.find_first_not_of(SectionChars) != npos) return "text inside the digits";
    if (std::count(section.begin(), section.end(), '.') > 1) return "more than one decimal point";
    if (section.find_first_of("#0") == npos) return "no digit";
    return nullptr;
}

}  // namespace

FormatSettings& Settings() {
    // One mutable object for the whole program; changing it affects every call that takes the
    // default argument.
    static FormatSettings settings;
    return settings;
}

FormatSettings UserLocale() {
    const QLocale locale = QLocale::system();
    const QString group = locale.groupSeparator();
    const QString point = locale.decimalPoint();
    FormatSettings f;
    // Only the first character of the separator is used, and an empty separator keeps the default.
    f.ThousandSeparator = group.isEmpty() ? ',' : Latin1(group[0], ',');
    f.DecimalSeparator = point.isEmpty() ? '.' : Latin1(point[0], '.');
    return f;
}

std::string FormatFloat(const std::string& picture, long double x, const FormatSettings& fs) {
    if (picture.empty()) return FloatToStr(x, fs);
    // A picture outside the set would come out silently wrong: the caller's mistake, said loudly.
    // The pictures are the controls' own, a handful: each is checked once, not at every value.
    thread_local std::array<std::string, 8> checked;
    thread_local size_t nextChecked = 0;
    // A refused picture is never stored, so it throws every time; a ninth distinct picture
    // overwrites the oldest slot, which is then simply checked again.
    if (std::find(checked.begin(), checked.end(), picture) == checked.end()) {
        if (const char* why = UnsupportedPicture(picture))
            throw std::logic_error("FormatFloat: picture \"" + picture + "\" has " + why);
        checked[nextChecked++ % checked.size()] = picture;
    }
    const size_t first = picture.find_first_of(SectionChars);
    // A picture with no section characters is returned as it stands, whatever the value, even NaN.
    if (first == std::string::npos) return picture;
    if (!std::isfinite(x)) return NotFinite(x);
    const size_t last = picture.find_last_of(SectionChars);
    const std::string_view section = std::string_view(picture).substr(first, last - first + 1);
    const size_t point = section.find('.');
    const std::string_view intPart = section.substr(0, point);
    const std::string_view fracPart = point == std::string::npos ? std::string_view() : section.substr(point + 1);
    const bool grouping = intPart.find(',') != std::string::npos;
    int minInt = 0, minFrac = 0, maxFrac = 0;
    // For "#,##0.0#": minInt 1, minFrac 1 (the position of the last '0'), maxFrac 2.
    for (char c : intPart) minInt += c == '0';
    for (char c : fracPart) {
        if (c == '0') minFrac = ++maxFrac;
        else if (c == '#') ++maxFrac;
    }

    Decimal d = ToDecimal(x);
    // 1.25 with "0.0" is "125" at pointPos 1 kept to 2 digits; its next digit is 5, so it rounds
    // up to "13".
    RoundAt(d, d.pointPos + maxFrac);
    std::string s(picture, 0, first);
    if (d.negative && !IsZero(d)) s += '-';
    const size_t wholeAt = s.size();
    s += WholeDigits(d);
    const int wholeSize = int(s.size() - wholeAt);
    // 0.5 with "0.00" has no whole digits, so the single '0' from the picture gives "0".
    if (wholeSize < minInt) s.insert(wholeAt, size_t(minInt - wholeSize), '0');
    if (grouping)
        for (int i = int(s.size() - wholeAt) - 3; i > 0; i -= 3) s.insert(wholeAt + size_t(i), 1, fs.ThousandSeparator);
    int fracSize = maxFrac;
    while (fracSize > minFrac && DigitAt(d, d.pointPos + fracSize - 1) == '0') --fracSize;
    if (fracSize > 0) {
        s += fs.DecimalSeparator;
        for (int j = 0; j < fracSize; ++j) s += DigitAt(d, d.pointPos + j);
    }
    // The text after the section is appended unchanged.
    s.append(picture, last + 1);
    return s;
}

std::string FloatToStrF(long double x, int precision, int decimals, const FormatSettings& fs) {
    if (!std::isfinite(x)) return NotFinite(x);
    precision = std::clamp(precision, 1, 15);
    decimals = std::clamp(decimals, 0, 18);
    Decimal d = ToDecimal(x);
    Decimal p = d;
    RoundAt(p, precision);
    // 12345 at precision 3 rounds to "123" with pointPos 5, which is more than 3, so the result is
    // "1.23E+4".
    if (p.pointPos > precision) {
        const int e = p.pointPos - 1;
        return Sign(p) + Mantissa(p, fs.DecimalSeparator) + "E" + (e < 0 ? "-" : "+") + std::to_string(std::abs(e));
    }
    // 3.14159 with precision 4 and decimals 2 keeps min(4, 1+2) = 3 digits, "314", and gives
    // "3.14".
    RoundAt(d, std::min(precision, d.pointPos + decimals));
    std::string whole = WholeDigits(d);
    if (whole.empty()) whole = "0";
    std::string s = Sign(d) + whole;
    // FractionDigits pads with zeros, so 2 with 3 decimals gives "2.000".
    if (decimals > 0) s += fs.DecimalSeparator + FractionDigits(d, decimals);
    return s;
}

std::string FloatToStr(long double x, const FormatSettings& fs) {
    if (!std::isfinite(x)) return NotFinite(x);
    const Decimal d = ToDecimal(x);
    if (IsZero(d)) return "0";
    const int e = d.pointPos - 1;
    // The exponent has no '+': 1e20 gives "1E20" and 1e-7 gives "1E-7", while 1e-5, where e is -5,
    // stays as "0.00001".
    if (e < -5 || e >= 15)
        return Sign(d) + Mantissa(d, fs.DecimalSeparator) + "E" + (e < 0 ? "-" : "") + std::to_string(std::abs(e));
    std::string whole = WholeDigits(d);
    if (whole.empty()) whole = "0";
    const int fracCount = int(d.digits.size()) - d.pointPos;
    std::string s = Sign(d) + whole;
    // All significant digits after the point are shown, at most 15 in all.
    if (fracCount > 0) s += fs.DecimalSeparator + FractionDigits(d, fracCount);
    return s;
}

bool StrToFloat(const std::string& text, long double& out, const FormatSettings& fs) {
    size_t i = 0, n = text.size();
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (i < n && blank(text[i])) ++i;
    while (n > i && blank(text[n - 1])) --n;
    std::string norm;
    bool negative = false;
    // The sign is kept aside and applied to the result, so from_chars only ever sees an unsigned
    // number.
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int digits = 0;
    while (i < n && IsDigit(text[i])) norm.push_back(text[i++]), ++digits;
    if (i < n && text[i] == fs.DecimalSeparator) {
        // The program's separator becomes '.', which from_chars reads whatever the locale.
        norm.push_back('.');
        ++i;
        while (i < n && IsDigit(text[i])) norm.push_back(text[i++]), ++digits;
    }
    // Digits on both sides of the point count, so ".5" and "5." pass but "." and "-" fail.
    if (digits == 0) return false;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        norm.push_back('e');
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) norm.push_back(text[i++]);
        int expDigits = 0;
        while (i < n && IsDigit(text[i])) norm.push_back(text[i++]), ++expDigits;
        // "1e" and "1e+" are refused rather than read as 1.
        if (expDigits == 0) return false;
    }
    // Anything else left over, such as a thousand separator in "1,234", makes the whole text fail.
    if (i != n) return false;
    long double v = 0;
    auto r = std::from_chars(norm.data(), norm.data() + norm.size(), v);
    // An out-of-range exponent makes from_chars report an error, so false is returned and out is
    // left as it was.
    if (r.ec != std::errc() || r.ptr != norm.data() + norm.size() || !std::isfinite(v)) return false;
    out = negative ? -v : v;
    return true;
}

}  // namespace num
