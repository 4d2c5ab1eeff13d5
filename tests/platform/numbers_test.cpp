// The program's number texts: picture formats, fixed and general forms, the text-to-number
// conversion, and their independence from the C library's locale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "numbers/Numbers.h"
#include "support/Locale.h"

namespace {

const num::FormatSettings Point{',', '.'};
const num::FormatSettings Comma{'.', ','};

// '0' is a required digit, '#' an optional one, and other characters are copied. So 0.49 under
// "#,###" rounds to 0 and gives "", while 0 under "#,### kb" gives " kb". The empty picture gives
// the general form. The value is first taken to 15 significant digits and then rounded half away
// from zero. So 1.15, stored as 1.1499…, becomes 1.15000000000000 and then "1.2". Likewise
// 999999999999999.5 has 16 digits, is taken to 15, and carries to 1000000000000000.
TEST(FormatFloat, Pictures) {
    struct Case {
        const char* picture;
        long double x;
        const char* text;
    } cases[] = {
        {"0", 192, "192"},
        {"0", 1e6L, "1000000"},
        {"0.0", 0.5L, "0.5"},
        {"0.0", 2, "2.0"},
        {"0.00", -1.234L, "-1.23"},
        {"#,##0", 1234567, "1,234,567"},
        {"", 0.1L, "0.1"},
        {"", 0, "0"},
        {"", 1e20L, "1E20"},
        {"#,###", 0.49, ""},
        {"#,### kb", 0, " kb"},
        {"#,###.00  kbytes/sec", 0.3, ".30  kbytes/sec"},
        {"#,###.00  kbytes/sec", 1234.567, "1,234.57  kbytes/sec"},
        {"0.0", 0.04, "0.0"},
        {"0.0", -0.04L, "0.0"},  // no sign on a zero
        {"#,###", -1500, "-1,500"},
        {"0.0", 9.96L, "10.0"},
        {"0.0", 3.05e-15L, "0.0"},
        // Halves away from zero, on the value taken to 15 digits.
        {"0.0", 1.25L, "1.3"},
        {"0", 2.5L, "3"},
        {"0", -2.5L, "-3"},
        {"0", 12.5L, "13"},
        {"#,###", 0.5, "1"},
        {"0.0", 1.15, "1.2"},  // 1.149999... in binary
        // Whole numbers of up to 15 digits as they are; from 16 digits on taken to 15.
        {"0", 999999999999999.0L, "999999999999999"},
        {"", 999999999999999.0L, "999999999999999"},
        {"#,##0", -100000000000000.0L, "-100,000,000,000,000"},
        {"0.00", 42, "42.00"},
        {"", -0.0L, "0"},
        {"0", 1e15L, "1000000000000000"},
        {"", 1e15L, "1E15"},
        {"0", 9999999999999999.0L, "10000000000000000"},
        {"", 9999999999999999.0L, "1E16"},
        {"", 1234567890123456.0L, "1.23456789012346E15"},
        {"0", 999999999999999.5L, "1000000000000000"},
    };
    // The failure message names the picture and the value.
    for (const auto& c : cases) EXPECT_EQ(num::FormatFloat(c.picture, c.x, Point), c.text) << c.picture << " " << double(c.x);
}

// A picture outside the set would come out silently wrong ("0.00E+00" of 1234.5 as "1234.50E+00"):
// it is refused whatever the value.
TEST(FormatFloat, PicturesOutsideTheSetAreRefused) {
    // Each picture must throw std::logic_error whose message contains the picture itself. This
    // holds for any value, including negative infinity.
    for (const char* picture : {"0.00E+00", "0.0e-0", "#E+0", "0.0;(0.0)", "0;-0;zero", "'x' 0", "\"kb\" 0",
                                "0.0 dB.", "0 x 0", "#,##0 kb, total", "0.0.0", "Level ,"}) {
        for (long double x : {1234.5L, 0.0L, -HUGE_VALL}) {
            try {
                num::FormatFloat(picture, x, Point);
                ADD_FAILURE() << picture << " was formatted";
            } catch (const std::logic_error& e) {
                EXPECT_NE(std::string(e.what()).find(picture), std::string::npos) << e.what();
            }
        }
    }
    // Every picture the programs use; literal text alone; a letter E that no sign follows.
    for (const char* picture : {"0", "0.0", "0.00", "0.000", "", "#,###", "#,### kb", "#,###.00  kbytes/sec",
                                "#,##0.00", "Level", "e 0 E"})
        EXPECT_NO_THROW(num::FormatFloat(picture, 1234.5L, Point)) << picture;
}

// Under "0", 1e200 is written in full, a '1' then 200 zeros, and reads back exactly. Likewise
// -1.5e30 is "-15" followed by 29 zeros.
TEST(FormatFloat, LargeValuesInFull) {
    const std::string s = num::FormatFloat("0", 1e200L, Point);
    EXPECT_EQ(s, "1" + std::string(200, '0'));
    long double back = 0;
    ASSERT_TRUE(num::StrToFloat(s, back, Point));
    EXPECT_EQ(back, 1e200L);
    EXPECT_EQ(num::FormatFloat("0", -1.5e30L, Point), "-15" + std::string(29, '0'));
}

// Comma swaps the two marks, so 1234567.891 becomes "1.234.567,89".
TEST(FormatFloat, Separators) {
    EXPECT_EQ(num::FormatFloat("#,##0.00", 1234567.891L, Comma), "1.234.567,89");
    EXPECT_EQ(num::FormatFloat("0.0", 12.5L, Comma), "12,5");
    EXPECT_EQ(num::FloatToStr(0.25L, Comma), "0,25");
    EXPECT_EQ(num::FloatToStrF(1.23456L, 7, 3, Comma), "1,235");
}

// precision is the number of significant digits and decimals the places shown. For example,
// 123.456789 at 4 digits is 123.5, padded to "123.50". When the whole part has more digits than
// precision, the exponent form is used: 1234567 at 5 digits gives "1.2346E+6". The float
// 123456789.f holds 123456792, which gives "1.234568E+8". A value that rounds to zero loses its
// sign.
TEST(FloatToStrF, SignificantDigitsAndDecimals) {
    struct Case {
        long double x;
        int precision, decimals;
        const char* text;
    } cases[] = {
        {1803.3546L, 5, 1, "1803.4"}, {2.9295553L, 5, 3, "2.930"}, {5.588776L, 5, 3, "5.589"},
        {123.456789L, 4, 2, "123.50"}, {2.8958L, 7, 2, "2.90"},     {0, 5, 1, "0.0"},
        {1234567L, 5, 1, "1.2346E+6"}, {1.23456f, 7, 3, "1.235"},   {12345.6f, 7, 3, "12345.600"},
        {-7.5f, 7, 0, "-8"},           {1e9f, 7, 2, "1E+9"},        {123456789.f, 7, 2, "1.234568E+8"},
        {0.0005f, 7, 3, "0.001"},      {0.5, 1, 2, "0.50"},         {-0.0001L, 7, 2, "0.00"},
        {999999999999999.0L, 15, 2, "999999999999999.00"}, {1e15L, 15, 2, "1E+15"}, {-0.0L, 15, 2, "0.00"},
    };
    // The streamed value shows which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(num::FloatToStrF(c.x, c.precision, c.decimals, Point), c.text) << double(c.x);
}

TEST(FloatToStr, GeneralForm) {
    struct Case {
        long double x;
        const char* text;
    } cases[] = {
        {0.1L, "0.1"},   {1e-7L, "1E-7"},   {0.00001L, "0.00001"}, {123456789012345.0L, "123456789012345"},
        {1e15L, "1E15"}, {-2.5L, "-2.5"},   {1.5e-20L, "1.5E-20"}, {100, "100"},
    };
    for (const auto& c : cases) EXPECT_EQ(num::FloatToStr(c.x, Point), c.text) << double(c.x);
}

// StrToFloat accepts only the decimal separator it is given. Surrounding blanks and a single sign
// are allowed, but an exponent needs digits. Thousands marks, hex, nan, inf and out-of-range
// values such as 1e99999 are refused.
TEST(StrToFloat, Table) {
    struct Case {
        const char* text;
        char sep;
        bool ok;
        long double v;
    } cases[] = {
        {"12.5", '.', true, 12.5L}, {"12.5", ',', false, 0}, {"12,5", ',', true, 12.5L},
        {"1E", '.', false, 0},      {"1E5", '.', true, 1e5L}, {"1e-2", '.', true, 0.01L},
        {"-", '.', false, 0},       {"--1", '.', false, 0},   {"+3", '.', true, 3},
        {".5", '.', true, 0.5L},    {"1.", '.', true, 1},     {".", '.', false, 0},
        {" 7 ", '.', true, 7},      {"1,5", '.', false, 0},   {"E5", '.', false, 0},
        {"", '.', false, 0},        {"\t-3.5e1 ", '.', true, -35}, {"1e99999", '.', false, 0},
        {"nan", '.', false, 0},     {"inf", '.', false, 0},   {"0x10", '.', false, 0},
        {"1.2.3", '.', false, 0},
    };
    for (const auto& c : cases) {
        long double v = -99;
        // The thousands separator is always ','. In the ',' cases both separators are the same
        // character.
        const num::FormatSettings fs{',', c.sep};
        EXPECT_EQ(num::StrToFloat(c.text, v, fs), c.ok) << c.text;
        EXPECT_EQ(double(v), c.ok ? double(c.v) : -99.0) << c.text;
    }
}

// QApplication sets the C library's locale from LANG; no number of the program may follow it.
TEST(NumbersUnderACommaLocale, FollowTheProgramSettingOnly) {
    // Without the comma locale the checks below would prove nothing, so the test stops if it could
    // not be set.
    testsupport::CommaCLocale comma;
    ASSERT_TRUE(comma.Active());
    char c[16];
    std::snprintf(c, sizeof c, "%.1f", 12.5);
    ASSERT_STREQ(c, "12,5");  // the C library really writes a comma now
    EXPECT_EQ(num::FormatFloat("0.0", 12.5L, Point), "12.5");
    EXPECT_EQ(num::FloatToStrF(1.23456L, 7, 3, Point), "1.235");
    EXPECT_EQ(num::FloatToStr(-3.5e-7L, Point), "-3.5E-7");
    long double v = 0;
    EXPECT_TRUE(num::StrToFloat("12.5", v, Point));
    EXPECT_EQ(v, 12.5L);
    EXPECT_TRUE(num::StrToFloat("-3.5e1", v, Point));
    EXPECT_EQ(v, -35);
    // A comma is refused under Point even though the C library now writes one.
    EXPECT_FALSE(num::StrToFloat("12,5", v, Point));
}

// Whatever the separator, a number written is read back as written.
TEST(NumbersUnderACommaLocale, WrittenIsReadBack) {
    // Each text is read back and formatted again, and must come out the same. For example,
    // 1234.5678 under "0.0" is "1234.6", which reads back as 1234.6 and formats to "1234.6" again.
    testsupport::CommaCLocale comma;
    for (const num::FormatSettings& fs : {Point, Comma})
        for (const char* picture : {"0", "0.0", "0.00", "#,##0.000", ""})
            for (long double x : {0.0L, 12.5L, -3.25L, 1234.5678L, 1e-3L, -90.0L}) {
                const std::string text = num::FormatFloat(picture, x, fs);
                std::string plain;
                for (char ch : text)
                    if (ch != fs.ThousandSeparator) plain += ch;
                long double back = 0;
                ASSERT_TRUE(num::StrToFloat(plain, back, fs)) << text;
                EXPECT_EQ(num::FormatFloat(picture, back, fs), text);
            }
}

// Calls without settings take the program-wide ones set here. As the outputs show, ',' is the
// decimal mark, so 2.25 rounds half away from zero to "2,3".
TEST(NumbersSettings, DefaultsUseTheProgramSetting) {
    testsupport::ScopedSeparators comma(',', '.');
    EXPECT_EQ(num::FormatFloat("0.0", 2.25L), "2,3");
    long double v = 0;
    EXPECT_TRUE(num::StrToFloat("2,25", v));
    EXPECT_EQ(v, 2.25L);
}

}  // namespace
