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
    // Seven significant digits first.
    char buf[64];
    precision = std::clamp(precision, 1, 18);
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, x);
    const double rounded = std::strtod(buf, nullptr);
    const int exponent = rounded == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(rounded))));
    if (exponent + 1 > precision) {
        // Too many digits before the point: scientific form, trailing zeros dropped.
        std::string mant(buf, std::strchr(buf, 'e'));
        if (mant.find('.') != std::string::npos) {
            while (mant.back() == '0') mant.pop_back();
            if (mant.back() == '.') mant.pop_back();
        }
        return mant + "E+" + std::to_string(exponent);
    }
    // Halves away from zero on the decimal digits kept.
    const double scale = std::pow(10.0, decimals);
    const double v = std::round(std::fabs(rounded) * scale) / scale;
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    if (rounded < 0 && v != 0) s.insert(0, 1, '-');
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
