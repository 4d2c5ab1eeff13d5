#pragma once
// Values of the editor windows' controls. The editor windows are never created in this program, so
// each control is a plain value holder that behaves like the control would when a routine writes or
// reads it (clamping, picture format); setting a value fires no change event.
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "numbers/Numbers.h"

namespace kormund::ctl {

using TColor = uint32_t;  // 0x00BBGGRR as the class library keeps colours

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clNavy = 0x800000;
constexpr TColor clWhite = 0xFFFFFF;

// Bitmap fader (TSlider): SetValue clamps to 0..Maximum; Minimum is not applied there.
struct Slider {
    std::string Name;
    int32_t Tag = 0;
    int32_t Minimum = 0;
    int32_t Maximum = 101;
    int32_t Value = 0;
    bool Enabled = true;

    explicit Slider(std::string name = "", int32_t tag = 0, int32_t minimum = 0,
                         int32_t maximum = 101, int32_t value = 0)
        : Name(std::move(name)), Tag(tag), Minimum(minimum), Maximum(maximum), Value(value) {}
    void SetValue(int32_t v);
};

// Real-number edit (TRealEdit): the text is the state; Value reads it back.
struct RealEdit {
    std::string Name;
    int32_t Tag = 0;
    std::string FormatString;  // "0", "0.0", "0.00", ...; empty = general 15-digit form
    long double MinValue = 0;
    long double MaxValue = 0;
    bool Validate = false;
    std::string Text = "0";
    bool Enabled = true;

    explicit RealEdit(std::string name = "", int32_t tag = 0, std::string format = "",
                           long double minValue = 0, long double maxValue = 0, bool validate = false,
                           std::string text = "0")
        : Name(std::move(name)), Tag(tag), FormatString(std::move(format)), MinValue(minValue),
          MaxValue(maxValue), Validate(validate), Text(std::move(text)) {}
    long double CheckValue(long double x) const;
    long double Value() const;  // 0 for an empty text, MinValue for a text that is no number
    void SetValue(long double x);
};

// Integer spin edit (TSpinEdit): clamps to MinValue..MaxValue unless both are equal.
struct SpinEdit {
    std::string Name;
    int32_t Tag = 0;
    int32_t MinValue = 0;
    int32_t MaxValue = 0;
    int32_t Value = 0;
    bool Enabled = true;

    explicit SpinEdit(std::string name = "", int32_t tag = 0, int32_t minValue = 0,
                           int32_t maxValue = 0, int32_t value = 0)
        : Name(std::move(name)), Tag(tag), MinValue(minValue), MaxValue(maxValue), Value(value) {}
    void SetValue(int64_t v);
};

// Float spin edit (TFSpinEdit): clamping and display only.
struct FSpin {
    std::string Name;
    float MinValue = 0;
    float MaxValue = 0;
    uint8_t Precision = 0;
    std::string Text = "0";

    explicit FSpin(std::string name = "", float minValue = 0, float maxValue = 0,
                        uint8_t precision = 0)
        : Name(std::move(name)), MinValue(minValue), MaxValue(maxValue), Precision(precision) {}
    float CheckValue(float x) const;
    void SetValue(float x);
};

// Drop-down list: ItemIndex -1 is no selection; an index outside the items selects nothing.
struct Combo {
    std::string Name;
    std::vector<std::string> Items;
    int32_t ItemIndex = -1;
    bool Enabled = true;

    explicit Combo(std::string name = "") : Name(std::move(name)) {}
    void SetItemIndex(int32_t i);
};

// LED button / check control / speed button.
struct Led {
    std::string Name;
    int32_t Tag = 0;
    std::string Caption;
    std::string Hint;
    bool On = false;        // lit
    TColor Color = clRed;   // LED colour
    TColor FontColor = clBlack;
    int32_t GlyphIndex = 0;  // image of the button's image list on its glyph
    bool Enabled = true;

    explicit Led(std::string name = "", int32_t tag = 0, std::string caption = "",
                      std::string hint = "", bool on = false)
        : Name(std::move(name)), Tag(tag), Caption(std::move(caption)), Hint(std::move(hint)),
          On(on) {}
};

struct Label {
    std::string Name;
    std::string Caption;
    TColor FontColor = clBlack;

    explicit Label(std::string name = "", std::string caption = "")
        : Name(std::move(name)), Caption(std::move(caption)) {}
};

struct Memo {
    std::vector<std::string> Lines;
};

// Segmented level meter.
struct LedMeter {
    int32_t Maximum = 100;
    int32_t Position = 0;
    int32_t Color2Start = 0;  // first segment in the second colour
    int32_t Color3Start = 0;  // first segment in the third colour
};

// Arrow line or picture that the delay editor moves.
struct Placed {
    int32_t Left = 0;
    int32_t Width = 0;
};

// One plotted series: the points the routines produce, kept so they can be checked.
struct PointSeries {
    std::vector<std::pair<double, double>> Points;
    TColor Color = clBlack;
    int32_t DrawCount = 0;  // times the series was drawn
    void Clear() { Points.clear(); }
    void Add(double x, double y) { Points.emplace_back(x, y); }
};

struct Graph {
    std::vector<PointSeries> Series;  // Series[k] is series k; Series[0] unused
    std::string Title;
    std::string AxisCaption;
    int32_t RepaintCount = 0;
    explicit Graph(int count = 3) : Series(count + 1) {}
};

// Sets a flag back to 1 when the scope is left by an exception, so that a failed load never leaves
// an editor's refresh switched off.
struct ReenableOnThrow {
    uint8_t& flag;
    ~ReenableOnThrow() {
        if (std::uncaught_exceptions() > 0) flag = 1;
    }
};

// Round half to even into int32: a position never overflows (NaN gives 0, the ends clamp).
int32_t RoundToInt(long double x);

// The program's number texts (picture format, fixed and general forms).
using num::FloatToStr;
using num::FloatToStrF;
using num::FormatFloat;

}  // namespace kormund::ctl
