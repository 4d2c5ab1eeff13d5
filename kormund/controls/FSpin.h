#pragma once
// Spin edit for a single-precision value: clamping and display.
#include <QAbstractSpinBox>
#include <cstdint>
#include <string>

namespace kormund {

class TFSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit TFSpinEdit(QWidget* parent = nullptr);

    float MinValue = 0;
    float MaxValue = 0;
    uint8_t Precision = 0;
    float Increment = 1;

    float CheckValue(float x) const;
    void SetValue(float x);
    // The value read back from the text (clamped); the last good value when the text is no number.
    // Both directions use the program's decimal separator.
    float Value() const;
    std::string Text() const;

    // Fixed-point text with 7 significant digits and `decimals` decimals; scientific beyond 7 digits
    // before the point.
    static std::string FloatToStrFixed(float x, int decimals);

    void stepBy(int steps) override;

signals:
    void Change();

protected:
    StepEnabled stepEnabled() const override;

private:
    float value_ = 0;
};

}  // namespace kormund
