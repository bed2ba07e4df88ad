/*
 * Draws small square badges that carry a short text and hands out one image index for each pair of
 * text and colour. A request looks in a process-wide cache first; on a miss a blank rounded square
 * is drawn, recoloured, lettered, given back its own outline and appended to the list. The cache
 * key holds text and colour alone, so callers must pass the same list each time. Appending also
 * raises the counter from which the layer registry numbers its images, so the two steps belong
 * together.
 */
#include "controls/images/umColoredSignImages.h"

#include "controls/paint/baColors.h"
#include "controls/images/baImageList.h"
#include "controls/images/umLayerImages.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMap>
#include <QPainter>
#include <QSignalBlocker>

namespace
{

// Key: the sign, "-", the colour as a signed decimal; value: the image index.
QMap<QString, int> &ColSignCache()
{
    static QMap<QString, int> cache;
    return cache;
}

} // namespace

void FillBitmapColor(QImage &AImage, TColor AColor)
{
    const int r = GetRValue(AColor), g = GetGValue(AColor), b = GetBValue(AColor);
    for (int y = 0; y < AImage.height(); ++y) {
        // Reading the row as QRgb needs a format of 32 bits a pixel.
        auto *line = reinterpret_cast<QRgb *>(AImage.scanLine(y));
        for (int x = 0; x < AImage.width(); ++x)
            line[x] = qRgba(r, g, b, qAlpha(line[x]));
    }
}

void CopyBitmapAlpha(QImage &ADest, const QImage &ASource)
{
    // The smaller of the two sizes bounds the loops, so neither image is read or written past its
    // edge.
    const int width = qMin(ADest.width(), ASource.width());
    const int height = qMin(ADest.height(), ASource.height());
    for (int y = 0; y < height; ++y) {
        auto *dest = reinterpret_cast<QRgb *>(ADest.scanLine(y));
        const auto *source = reinterpret_cast<const QRgb *>(ASource.constScanLine(y));
        for (int x = 0; x < width; ++x)
            dest[x] = qRgba(qRed(dest[x]), qGreen(dest[x]), qBlue(dest[x]), qAlpha(source[x]));
    }
}

TColor SignTextColor(TColor AColor)
{
    const TColor rgb = ColorToRGB(AColor);
    // Integer division drops the remainder: 255, 130 and 0 give 385 / 3 = 128, which is not above
    // 128, so the text is white.
    const int mean = (GetRValue(rgb) + GetGValue(rgb) + GetBValue(rgb)) / 3;
    return mean > 128 ? clBlack : clWhite;
}

QImage ColoredSignTemplate(qreal APixelRatio)
{
    const int size = qRound(16 * APixelRatio);
    QImage image(size, size, QImage::Format_ARGB32);
    // Set before the painter opens, so that it draws in logical units: at ratio 1.5 the image is
    // 24 pixels wide, yet the rectangle below still ends at 15.5.
    image.setDevicePixelRatio(APixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3.5, 3.5);
    return image;
}

int SignFontSize(const QString &ASign)
{
    return ASign.size() < 2 ? 8 : 7;
}

QImage CreateColoredSignImage(const QImage &ATemplate, const QString &ASign, TColor AColor)
{
    // Non-premultiplied, so that colour bytes survive whatever the alpha.
    QImage image = ATemplate.convertToFormat(QImage::Format_ARGB32);
    image.setDevicePixelRatio(ATemplate.devicePixelRatio());
    // Shares its pixels with image until the fill writes there and detaches it, so shape keeps the
    // template's alpha.
    const QImage shape = image;
    FillBitmapColor(image, AColor);
    {
        // The inner scope ends the painter before the alpha pass writes to the same pixels.
        QPainter painter(&image);
        // The system font stands in for "Tahoma".
        QFont font = QGuiApplication::font();
        font.setPointSize(SignFontSize(ASign));
        painter.setFont(font);
        painter.setPen(ToQColor(SignTextColor(AColor)));
        const QFontMetrics metrics(font, &image);
        const qreal ratio = image.devicePixelRatio();
        // Back to logical pixels, the unit of the painter: 24 pixels at ratio 1.5 give 16.
        const int width = qRound(image.width() / ratio);
        const int height = qRound(image.height() / ratio);
        const int x = (width - metrics.horizontalAdvance(ASign)) / 2;
        const int y = (height - metrics.height()) / 2;
        // drawText takes the baseline, not the top of the text, hence the ascent.
        painter.drawText(x, y + metrics.ascent(), ASign);
    }
    // Text that ran over the rounded corners has made pixels there opaque; the template's alpha
    // cuts it off again.
    CopyBitmapAlpha(image, shape);
    return image;
}

int GetColoredSignImageIndex(TImageList &AList16, const QString &ASign, TColor AColor)
{
    const QString key = ASign + QLatin1Char('-') + QString::number(qint32(AColor));
    QMap<QString, int> &cache = ColSignCache();
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return found.value();
    const QImage badge =
        CreateColoredSignImage(ColoredSignTemplate(AList16.PixelRatio()), ASign, AColor);
    int index;
    {
        const QSignalBlocker quiet(&AList16);
        index = AList16.Add(badge);
    }
    // Keeps the layer registry in step: after 217 built-in icons and this badge at 217, the next
    // layer image gets 217 + 2 - 1 = 218.
    ++DynamicallyAddedImages16;
    cache.insert(key, index);
    return index;
}
