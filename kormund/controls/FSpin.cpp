/*
 * A spin box for one float whose text is what counts: SetValue clamps the value and writes
 * formatted text, while Value parses the text back and clamps it, falling back to the last value
 * SetValue stored. Stepping adds Increment times the step count to the current value, and every
 * text change, including SetValue's, emits Change.
 */
#include "kormund/controls/FSpin.h"

#include <QLineEdit>
#include <string>

#include "numbers/Numbers.h"

namespace kormund {

TFSpinEdit::TFSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    setObjectName("FSpinEdit");
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] { emit Change(); });
    SetValue(0);
}

float TFSpinEdit::CheckValue(float x) const {
    // Equal bounds, both 0 by default, mean no clamping.
    if (MaxValue == MinValue) return x;
    if (x < MinValue) return MinValue;
    if (x > MaxValue) return MaxValue;
    return x;
}

std::string TFSpinEdit::FloatToStrFixed(float x, int decimals) { return num::FloatToStrF(x, 7, decimals); }

void TFSpinEdit::SetValue(float x) {
    try {
        const float v = CheckValue(x);
        lineEdit()->setText(QString::fromLatin1(FloatToStrFixed(v, Precision).c_str()));
        value_ = v;
    } catch (...) {
        // The text stays.
    }
}

float TFSpinEdit::Value() const {
    long double v = 0;
    if (!num::StrToFloat(Text(), v)) return value_;
    return CheckValue(static_cast<float>(v));
}

std::string TFSpinEdit::Text() const { return lineEdit()->text().toLatin1().toStdString(); }

void TFSpinEdit::stepBy(int steps) { SetValue(Value() + steps * Increment); }

// Both directions are always enabled; limits at the bounds come from CheckValue.
QAbstractSpinBox::StepEnabled TFSpinEdit::stepEnabled() const { return StepUpEnabled | StepDownEnabled; }

}  // namespace kormund
