#include "kormund/dsp/EditorControls.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace kormund::ctl {

namespace {

// Fixed text with `decimals` decimals, '.' whatever the locale; a zero result loses its sign.
std::string Fixed(long double x, int decimals) {
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return "0";
    std::string s(buf, r.ptr);
    if (!s.empty() && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

// Scientific text as the class library writes it: mantissa, 'E', sign, at least 2 digits.
std::string Scientific(long double x, int digits) {
    char buf[128];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific,
                           std::max(0, digits - 1));
    if (r.ec != std::errc()) return "0";
    std::string s(buf, r.ptr);
    auto e = s.find('e');
    if (e == std::string::npos) return s;
    std::string mant = s.substr(0, e);
    std::string ex = s.substr(e + 1);
    char sign = '+';
    if (!ex.empty() && (ex[0] == '-' || ex[0] == '+')) {
        sign = ex[0];
        ex.erase(0, 1);
    }
    while (ex.size() < 2) ex.insert(ex.begin(), '0');
    return mant + "E" + sign + ex;
}

}  // namespace

int32_t RoundToInt(long double x) {
    if (std::isnan(x)) return 0;
    long double r = std::nearbyint(x);
    if (r <= static_cast<long double>(INT32_MIN)) return INT32_MIN;
    if (r >= static_cast<long double>(INT32_MAX)) return INT32_MAX;
    return static_cast<int32_t>(r);
}

void Slider::SetValue(int32_t v) {
    v = std::min(v, Maximum);
    Value = std::max(v, 0);
}

long double RealEdit::CheckValue(long double x) const {
    if (!Validate) return x;
    if (x < MinValue) return MinValue;
    if (!(x <= MaxValue)) return MaxValue;
    return x;
}

long double RealEdit::Value() const {
    if (Text.empty()) return 0;
    long double x = 0;
    if (!TryStrToFloat(Text, x)) return MinValue;
    return x;
}

void RealEdit::SetValue(long double x) {
    long double v = CheckValue(x);
    if (!std::isfinite(v)) return;  // the picture format cannot show it: the text stays
    Text = FormatFloat(FormatString, v);
}

void SpinEdit::SetValue(int64_t v) {
    if (MaxValue != MinValue) v = std::clamp<int64_t>(v, MinValue, MaxValue);
    Value = static_cast<int32_t>(v);
}

float FSpin::CheckValue(float x) const {
    if (MaxValue == MinValue) return x;
    if (x < MinValue) return MinValue;
    if (x > MaxValue) return MaxValue;
    return x;
}

void FSpin::SetValue(float x) {
    float v = CheckValue(x);
    if (!std::isfinite(v)) return;
    Text = FloatToStrF(v, 7, Precision);
}

void Combo::SetItemIndex(int32_t i) {
    ItemIndex = (i >= 0 && i < static_cast<int32_t>(Items.size())) ? i : -1;
}

std::string FormatFloat(const std::string& format, long double x) {
    if (format.empty()) return FloatToStr(x);
    auto dot = format.find('.');
    int decimals = dot == std::string::npos ? 0 : static_cast<int>(format.size() - dot - 1);
    return Fixed(x, decimals);
}

std::string FloatToStrF(long double x, int digits, int decimals) {
    if (!std::isfinite(x)) return std::isnan(x) ? "NAN" : (x > 0 ? "INF" : "-INF");
    if (x == 0) return Fixed(0, decimals);
    digits = std::clamp(digits, 1, 18);
    // Exponent after rounding to `digits` significant digits.
    std::string sci = Scientific(x, digits);
    int exponent = std::atoi(sci.c_str() + sci.find('E') + 1);
    if (exponent + 1 > digits) return sci;
    int keep = std::min(decimals, digits - 1 - exponent);
    std::string s = Fixed(x, std::max(keep, 0));
    if (decimals > keep && keep >= 0) {
        if (keep == 0) s += '.';
        s.append(static_cast<size_t>(decimals - keep), '0');
    }
    return s;
}

std::string FloatToStr(long double x) {
    if (!std::isfinite(x)) return std::isnan(x) ? "NAN" : (x > 0 ? "INF" : "-INF");
    if (x == 0) return "0";
    std::string sci = Scientific(x, 15);
    int exponent = std::atoi(sci.c_str() + sci.find('E') + 1);
    std::string s;
    if (exponent < -5 || exponent >= 15) {
        auto e = sci.find('E');
        std::string mant = sci.substr(0, e);
        if (mant.find('.') != std::string::npos) {
            while (mant.back() == '0') mant.pop_back();
            if (mant.back() == '.') mant.pop_back();
        }
        std::string ex = sci.substr(e + 1);
        char sign = ex[0];
        ex.erase(0, 1);
        while (ex.size() > 1 && ex[0] == '0') ex.erase(0, 1);
        return mant + "E" + (sign == '-' ? "-" : "") + ex;
    }
    s = Fixed(x, std::max(0, 14 - exponent));
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

bool TryStrToFloat(const std::string& text, long double& x) {
    size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) return false;
    size_t e = text.find_last_not_of(' ');
    std::string t = text.substr(b, e - b + 1);
    // Digits, one point, an exponent and signs only: no "inf", "nan" or hex.
    if (t.find_first_not_of("0123456789.eE+-") != std::string::npos) return false;
    bool negative = false;
    size_t p = 0;
    if (t[0] == '+' || t[0] == '-') {
        negative = t[0] == '-';
        p = 1;
    }
    if (p >= t.size() || t[p] == '+' || t[p] == '-') return false;
    long double v = 0;
    const char* first = t.data() + p;
    const char* last = t.data() + t.size();
    auto r = std::from_chars(first, last, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != last) return false;
    x = negative ? -v : v;
    return true;
}

}  // namespace kormund::ctl
