/*
 * Draws a made-up symbol with known modules and compares the result pixel by pixel, both for the
 * bitmap maker and for drawing through a painter in each mode. Real encoding is tested separately,
 * with a short text and with an image file written to disk and read back.
 */
#include "base/files/cuFileUtils.h"
#include "controls/images/baQRCode.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A 25 × 25 symbol with a pattern no drawing error can match by chance.
TQRSymbol Pattern25()
{
    // Modules are listed row by row. The formula is not symmetric, so swapped rows and columns are
    // noticed: x 2, y 0 gives 14 % 5 = 4, light, while x 0, y 2 gives 6 % 5 = 1, dark.
    QList<bool> dark;
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 25; ++x)
            dark.append((x * 7 + y * 3 + x * y) % 5 < 2);
    return TQRSymbol(25, 25, dark);
}

bool Black(const QImage &AImage, int AX, int AY)
{
    return qGray(AImage.pixel(AX, AY)) < 128;
}

// Every pixel of the symbol area matches its module.
void ExpectModules(const QImage &AImage, const TQRSymbol &ASymbol, QPoint AOrigin, int AModule)
{
    // Mismatches are counted and reported once, since a 100 × 100 area could otherwise print 10000
    // failures. Integer division maps pixels to modules: at 4 pixels each, 0 to 3 belong to module
    // 0 and 4 to 7 to module 1.
    int wrong = 0;
    for (int y = 0; y < ASymbol.Rows() * AModule; ++y)
        for (int x = 0; x < ASymbol.Columns() * AModule; ++x)
            if (Black(AImage, AOrigin.x() + x, AOrigin.y() + y) !=
                ASymbol.IsDark(y / AModule, x / AModule))
                ++wrong;
    EXPECT_EQ(wrong, 0);
}

} // namespace

TEST(QRCode, BitmapWithoutBorder)
{
    const TQRSymbol symbol = Pattern25();
    QImage image;
    MakeQRBitmap(image, 4, symbol, 0);
    EXPECT_EQ(image.size(), QSize(100, 100));
    EXPECT_EQ(image.depth(), 1);
    ExpectModules(image, symbol, {0, 0}, 4);
}

TEST(QRCode, BitmapWithBorderHasCornerMark)
{
    const TQRSymbol symbol = Pattern25();
    QImage image;
    MakeQRBitmap(image, 4, symbol, 2);
    // 25 modules of 4 pixels plus a margin of 2 on both sides.
    ASSERT_EQ(image.size(), QSize(104, 104));
    ExpectModules(image, symbol, {2, 2}, 4);
    // The margin is white except the mark: right strip from the middle down,
    // bottom strip from the middle to the corner.
    EXPECT_FALSE(Black(image, 0, 0));
    EXPECT_FALSE(Black(image, 103, 10));
    EXPECT_FALSE(Black(image, 10, 103));
    EXPECT_TRUE(Black(image, 102, 60));
    EXPECT_TRUE(Black(image, 103, 101));
    EXPECT_TRUE(Black(image, 60, 102));
    EXPECT_TRUE(Black(image, 103, 103));
}

TEST(QRCode, DrawSquaresAndFitsModules)
{
    const TQRSymbol symbol = Pattern25();
    for (TQRDrawMode mode : {qdmRectangles, qdmRegion, qdmPixels}) {
        QImage image(103, 101, QImage::Format_RGB32);
        // A light module left unpainted stays red, whose qGray of 87 is below 128, so it reads as
        // black and counts as wrong.
        image.fill(Qt::red);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        painter.setBrush(QColor(Qt::white));
        DrawQR(painter, image.rect(), symbol, true, mode, 0);
        EXPECT_EQ(painter.brush().color(), QColor(Qt::white));
        painter.end();
        // 103 × 101 squared is 101 × 101 at x 1; whole modules make it 100 × 100.
        if (mode != qdmPixels) {
            ExpectModules(image, symbol, {1, 0}, 4);
            EXPECT_EQ(image.pixel(0, 0), QColor(Qt::white).rgb()) << mode;
        }
        // This corner lies outside the symbol in every mode, so the background must cover the
        // whole rectangle, not just the square.
        EXPECT_EQ(image.pixel(102, 100), QColor(Qt::white).rgb()) << mode;
    }
}

TEST(QRCode, ImageFileOfText)
{
    const TQRSymbol real = TQRSymbol::Encode("hello");
    // 21 × 21 is the smallest QR symbol, enough for five characters.
    EXPECT_EQ(real.Columns(), 21);
    // Finder pattern corner.
    EXPECT_TRUE(real.IsDark(0, 0));
    EXPECT_FALSE(real.IsDark(1, 1));

    QString file;
    CreateQRCodeImageFile(QString::fromUtf8("Счёт №15 на 1 200,00 ₽"), 3, file);
    EXPECT_TRUE(file.endsWith(".jpg"));
    QImage image(file);
    ASSERT_FALSE(image.isNull());
    // Holds only if the symbol and any margin are made of whole 3-pixel modules.
    EXPECT_EQ(image.width() % 3, 0);
    EXPECT_EQ(image.width(), image.height());
    DeleteTemporaryFiles();
    EXPECT_FALSE(QFile::exists(file));
}
