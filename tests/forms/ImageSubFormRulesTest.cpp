/*
 * Checks how a picture from a stream becomes the bytes stored in a field: reduced when it is over
 * the size limit, kept as it is when it fits, and refused when it is no picture. The helpers draw
 * pictures in memory, encode them and read the size back from the result. In each case the source
 * must end at the position it started from.
 */
#include "controls/images/umUniversalImage.h"
#include "forms/binds/unImageSubFormRules.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace
{

QByteArray ImgRulesEncoded(const QImage &AImage, const char *AFormat)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    AImage.save(&buffer, AFormat);
    return buffer.data();
}

// A flat picture packs best as PNG, a noisy one as JPEG.
QImage ImgRulesPicture(int AWidth, int AHeight, bool ANoisy)
{
    QImage image(AWidth, AHeight, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    if (ANoisy) {
        // The fixed seed gives the same noise in every run, so the choice of encoding is
        // repeatable.
        QRandomGenerator random(7);
        for (int y = 0; y < AHeight; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < AWidth; ++x)
                line[x] = random.generate() | 0xFF000000u;
        }
    }
    return image;
}

QSize ImgRulesSize(const QByteArray &ABytes)
{
    return QImage::fromData(ABytes).size();
}

} // namespace

TEST(ImageSubFormRules, LargePictureReducedToTheSmallerEncoding)
{
    struct Case {
        bool Noisy;
        QByteArray Magic;
    };
    // Each flat or noisy picture is paired with the opening bytes of the format expected to win.
    for (const Case &c : {Case{false, "\x89PNG"}, Case{true, "\xFF\xD8"}}) {
        QBuffer source;
        source.setData(ImgRulesEncoded(ImgRulesPicture(1200, 900, c.Noisy), "BMP"));
        source.open(QIODevice::ReadOnly);
        QByteArray stored;
        // 1200x900 has the proportions of the limit, so scaling by 2/3 gives exactly 800x600.
        ASSERT_EQ(StoreImageForField(source, 800, 600, stored), isrReduced);
        EXPECT_EQ(source.pos(), 0);
        EXPECT_TRUE(stored.startsWith(c.Magic)) << c.Noisy;
        EXPECT_EQ(ImgRulesSize(stored), QSize(800, 600));
    }
    EXPECT_EQ(
        ImageReducedMessage(800, 600),
        QStringLiteral("Размер изображения выходит за допустимый размер 800x600. Изображение "
                       "будет пропорционально уменьшено, чтобы вписаться в допустимый размер"));
}

TEST(ImageSubFormRules, FittingPictureKeptByteForByte)
{
    const QByteArray bytes = ImgRulesEncoded(ImgRulesPicture(300, 200, true), "BMP");
    QBuffer source;
    source.setData(QByteArray("head") + bytes);
    source.open(QIODevice::ReadOnly);
    // Storing starts at the current position: the four bytes of "head" must be left out, and the
    // position must return to 4, not 0.
    source.seek(4);
    QByteArray stored;
    ASSERT_EQ(StoreImageForField(source, 800, 600, stored), isrKept);
    EXPECT_EQ(stored, bytes);
    EXPECT_EQ(source.pos(), 4);
}

TEST(ImageSubFormRules, NoPictureChangesNothing)
{
    QBuffer source;
    source.setData("this is no picture at all");
    source.open(QIODevice::ReadOnly);
    // The old content shows that a failed call leaves the output alone.
    QByteArray stored = "old";
    EXPECT_THROW(StoreImageForField(source, 800, 600, stored), EGdipException);
    EXPECT_EQ(stored, "old");
    EXPECT_EQ(source.pos(), 0);
}
