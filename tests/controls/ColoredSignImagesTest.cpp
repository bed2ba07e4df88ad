// Service badges: the sign's size and colour, the template's outline, and
// one image per sign and colour.
#include "controls/paint/baColors.h"
#include "controls/images/baImageList.h"
#include "controls/images/umColoredSignImages.h"
#include "controls/images/umLayerImages.h"

#include <gtest/gtest.h>

namespace
{

// Created on first use and kept until the program ends, so the images added by a test stay in it.
// Counts are therefore compared with the starting value, not with fixed numbers.
TImageList &SgnList16()
{
    static TImageList list(16, 16);
    return list;
}

} // namespace

TEST(ColoredSignImages, TextSizeAndColour)
{
    EXPECT_EQ(SignFontSize(QStringLiteral("B")), 8);
    EXPECT_EQ(SignFontSize(QStringLiteral("BB")), 7);
    // An empty sign gets the size of a single letter.
    EXPECT_EQ(SignFontSize(QString()), 8);
    struct Case {
        TColor Color;
        TColor Text;
    };
    // The mean of the three channels, in whole numbers, decides: up to 128 the text is white,
    // above it black. Yellow gives (255 + 255 + 0) / 3 = 170; 130, 129, 128 gives 387 / 3 = 129.
    const Case cases[] = {
        {clYellow, clBlack},                     // mean 170
        {RGBToColor(0, 0, 128), clWhite},        // dark blue
        {RGBToColor(128, 128, 128), clWhite},    // mean exactly 128
        {RGBToColor(129, 128, 128), clWhite},    // 385 / 3 is still 128
        {RGBToColor(130, 129, 128), clBlack},    // 129
    };
    for (const Case &c : cases)
        EXPECT_EQ(SignTextColor(c.Color), c.Text) << c.Color;
}

TEST(ColoredSignImages, TheBadgeKeepsTheTemplatesOutline)
{
    const QImage shape = ColoredSignTemplate(1);
    ASSERT_EQ(shape.size(), QSize(16, 16));
    // A transparent corner and an opaque centre, so the alpha comparison below covers both inside
    // and outside.
    EXPECT_EQ(qAlpha(shape.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(shape.pixel(8, 8)), 255);
    const QImage badge = CreateColoredSignImage(shape, QStringLiteral("W"), clRed);
    ASSERT_EQ(badge.size(), shape.size());
    bool textDrawn = false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb pixel = badge.pixel(x, y);
            EXPECT_EQ(qAlpha(pixel), qAlpha(shape.pixel(x, y))) << x << "," << y;
            // On a pure red field green can only come from the white text. Partly transparent edge
            // pixels are left out.
            if (qAlpha(pixel) == 255 && qRed(pixel) == 255 && qGreen(pixel) > 0)
                textDrawn = true; // white text on red
        }
    EXPECT_TRUE(textDrawn);
    // Without text the field is the colour's bytes as they stand.
    const QRgb field = CreateColoredSignImage(shape, QString(), clRed).pixel(8, 8);
    EXPECT_EQ(field, qRgba(255, 0, 0, 255));
}

TEST(ColoredSignImages, OneImagePerSignAndColour)
{
    TImageList &list = SgnList16();
    int changes = 0;
    QObject::connect(&list, &TImageList::Changed, [&] { ++changes; });
    // A global counter, saved here and put back at the end.
    const int added = DynamicallyAddedImages16;
    const int before = list.Count();
    const int a = GetColoredSignImageIndex(list, QStringLiteral("B"), clYellow);
    // A new image goes to the end of the list, so its index equals the old count.
    EXPECT_EQ(a, before);
    EXPECT_EQ(GetColoredSignImageIndex(list, QStringLiteral("B"), clYellow), a);
    const int blue = GetColoredSignImageIndex(list, QStringLiteral("B"), clNavy);
    // Signs differ by case: "b" gets an image of its own beside "B".
    const int lower = GetColoredSignImageIndex(list, QStringLiteral("b"), clYellow);
    EXPECT_NE(blue, a);
    EXPECT_NE(lower, a);
    EXPECT_NE(lower, blue);
    // Four requests, three images: the repeated one was answered from the list.
    EXPECT_EQ(list.Count(), before + 3);
    EXPECT_EQ(DynamicallyAddedImages16, added + 3);
    // Adding a badge must not emit Changed.
    EXPECT_EQ(changes, 0);
    DynamicallyAddedImages16 = added;
}
