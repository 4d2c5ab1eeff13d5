#include "kormund/controls/FSpin.h"

#include <QLineEdit>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kormund {

TFSpinEdit::TFSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    setObjectName("FSpinEdit");
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] { emit Change(); });
    SetValue(0);
}

float TFSpinEdit::CheckValue(float x) const {
    if (MaxValue == MinValue) return x;
    if (x < MinValue) return MinValue;
    if (x > MaxValue) return MaxValue;
    return x;
}

std::string TFSpinEdit::FloatToStrFixed(float x, int decimals) { return FloatToStrF(x, 7, decimals); }

std::string FloatToStrF(double x, int precision, int decimals) {
    if (std::isnan(x)) return "NAN";
    if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
    decimals = std::clamp(decimals, 0, 18);
    precision = std::clamp(precision, 1, 18);
    // Round to `precision` significant digits, halves away from zero.
    const double magnitude = std::fabs(x);
    int exponent = magnitude == 0 ? 0 : static_cast<int>(std::floor(std::log10(magnitude)));
    double mantissa = magnitude == 0 ? 0 : std::round(magnitude / std::pow(10.0, exponent - precision + 1));
    if (mantissa >= std::pow(10.0, precision)) {
        mantissa /= 10;
        ++exponent;
    }
    char buf[80];
    if (exponent + 1 > precision) {
        // Too many digits before the point: d.ddd E+n with trailing zeros dropped.
        std::snprintf(buf, sizeof buf, "%.0f", mantissa);
        std::string digits = buf;
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
        std::string s = digits.substr(0, 1);
        if (digits.size() > 1) s += "." + digits.substr(1);
        return (x < 0 ? "-" : "") + s + "E+" + std::to_string(exponent);
    }
    const double rounded = mantissa * std::pow(10.0, exponent - precision + 1);
    const double scale = std::pow(10.0, decimals);
    const double v = std::round(rounded * scale) / scale;
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    if (x < 0 && v != 0) s.insert(0, 1, '-');
    return s;
}

void TFSpinEdit::SetValue(float x) {
    try {
        const float v = CheckValue(x);
        lineEdit()->setText(QString::fromStdString(FloatToStrFixed(v, Precision)));
        value_ = v;
    } catch (...) {
        // The text stays.
    }
}

float TFSpinEdit::Value() const {
    bool ok = false;
    const float v = lineEdit()->text().trimmed().toFloat(&ok);
    return ok ? CheckValue(v) : value_;
}

std::string TFSpinEdit::Text() const { return lineEdit()->text().toStdString(); }

void TFSpinEdit::stepBy(int steps) { SetValue(Value() + steps * Increment); }

QAbstractSpinBox::StepEnabled TFSpinEdit::stepEnabled() const { return StepUpEnabled | StepDownEnabled; }

}  // namespace kormund
