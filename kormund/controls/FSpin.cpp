#include "kormund/controls/FSpin.h"

#include <QLineEdit>

namespace kormund {

TFSpinEdit::TFSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) { setObjectName("FSpinEdit"); }
float TFSpinEdit::CheckValue(float x) const {
    if (MaxValue == MinValue) return x;
    if (x < MinValue) return MinValue;
    if (x > MaxValue) return MaxValue;
    return x;
}
void TFSpinEdit::SetValue(float) {}
float TFSpinEdit::Value() const { return value_; }
std::string TFSpinEdit::Text() const { return lineEdit()->text().toStdString(); }
std::string TFSpinEdit::FloatToStrFixed(float, int) { return {}; }
void TFSpinEdit::stepBy(int) {}
QAbstractSpinBox::StepEnabled TFSpinEdit::stepEnabled() const { return StepUpEnabled | StepDownEnabled; }

}  // namespace kormund
