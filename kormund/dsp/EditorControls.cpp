/*
 * Gives the control holders their clamping and formatting rules, so values the editors write
 * behave as the window controls would.
 */
#include "kormund/dsp/EditorControls.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>

namespace kormund::ctl {

int32_t RoundToInt(long double x) {
    if (std::isnan(x)) return 0;
    // In the default rounding mode, halves round to even, so 2.5 gives 2 and 7.7 gives 8; results
    // beyond int32 clamp to its ends.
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
    // Written as !(x <= MaxValue) so that a NaN maps to MaxValue.
    if (!(x <= MaxValue)) return MaxValue;
    return x;
}

long double RealEdit::Value() const {
    if (Text.empty()) return 0;
    long double x = 0;
    if (!num::StrToFloat(Text, x)) return MinValue;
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
    // Equal limits mean no range. A NaN passes through here, and SetValue then leaves the text as
    // it was.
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

}  // namespace kormund::ctl
