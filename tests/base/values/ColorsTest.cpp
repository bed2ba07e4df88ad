/*
 * Checks how colours turn into text and back, and the per-channel arithmetic on them. A TColor
 * keeps red in its low byte, while the text runs red, green, blue, so the conversions swap the
 * outer bytes: 0xCDAB12 is written 12ABCD. System colours such as clWindow have to be resolved to
 * real channels first.
 */
#include "base/values/cuColors.h"

#include <gtest/gtest.h>

namespace {

constexpr TColor RGBColor(int R, int G, int B)
{
    return TColor(R | (G << 8) | (B << 16));
}
constexpr TColor clBlack = 0x000000, clRed = 0x0000FF, clNavy = 0x800000, clWhite = 0xFFFFFF,
                 clFuchsia = 0xFF00FF;
constexpr TColor clWindow = TColor(0xFF000005), clBtnFace = TColor(0xFF00000F);

} // namespace

TEST(Colors, TextForms)
{
    struct Case {
        TColor color;
        bool names, sharp;
        const char *text;
    };
    const Case cases[] = {
        {clRed, false, true, "#FF0000"},    {clRed, true, true, "Red"},
        {clNavy, false, false, "000080"},   {RGBColor(0x12, 0xAB, 0xCD), true, false, "12ABCD"},
        {clWindow, false, true, "#FFFFFF"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ColorToText(c.color, c.names, c.sharp), QString::fromLatin1(c.text));
}

TEST(Colors, ReadFromText)
{
    struct Case {
        const char *text;
        bool ok;
        TColor color;
    };
    // Without a known name, exactly six hexadecimal digits are needed: "+12345" and "0x1234" have
    // six characters but not six digits.
    const Case cases[] = {
        {"navy", true, 0x800000},     {"#FF0000", true, clRed}, {"12abcd", true, 0xCDAB12},
        {"#12abc", false, 0},         {"+12345", false, 0},     {"0x1234", false, 0},
        {"Fuchsia", true, clFuchsia}, {"pink", false, 0},
    };
    for (const Case &c : cases) {
        TColor color = -1;
        EXPECT_EQ(TextToColor(QString::fromLatin1(c.text), color), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(color, c.color) << c.text;
        }
    }
}

TEST(Colors, Arithmetic)
{
    EXPECT_EQ(DarkenColor(RGBColor(10, 100, 255), 22), RGBColor(0, 78, 233));
    // 230 × window + 25 × configured, divided by 256: the grid cell tint.
    EXPECT_EQ(BlendColors(clWhite, 0xADADAD, 230), RGBColor(245, 245, 245));
    // The divisor is 256, so weight 255 still loses a little: 255 * 255 / 256 = 254.
    EXPECT_EQ(BlendColors(clWindow, clBlack, 255), RGBColor(254, 254, 254));
    // Half the difference, cut to a whole number, moves the first colour towards the second: 9 - 9
    // / 2 = 5 and 0 + 255 / 2 = 127.
    EXPECT_EQ(MixColors(RGBColor(0, 255, 9), RGBColor(255, 0, 0)), RGBColor(127, 128, 5));
    EXPECT_EQ(MixColors(clBtnFace, clBlack), RGBColor(120, 120, 120));
}
