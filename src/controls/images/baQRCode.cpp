/*
 * Turns bytes into a matrix of dark and light modules and paints it. CreateQRCodeImageFile runs
 * the whole path: Encode builds the symbol, MakeQRBitmap sizes an image and has DrawQR paint it,
 * and the result is compressed in memory, then written to a temporary file. DrawQR takes its
 * colours from the painter's pen and brush, so a caller sets both first.
 */
#include "controls/images/baQRCode.h"

#include "base/files/cuAtomicFile.h"
#include "base/files/cuFileUtils.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuLocalization.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <qrencode.h>

namespace
{

constexpr TLocalizedString sQRTooLong{u"The text is too long for a QR code",
                                      u"Текст слишком длинный для QR-кода"};
constexpr TLocalizedString sQRSaveFailed{u"Cannot save the QR code image %1",
                                         u"Не удалось сохранить изображение QR-кода %1"};

} // namespace

TQRSymbol::TQRSymbol(int AColumns, int ARows, QList<bool> ADark)
    : FColumns(AColumns), FRows(ARows), FDark(std::move(ADark))
{
    // Makes the list match the counts, so IsDark stays within it for rows and columns inside them;
    // missing modules become light.
    FDark.resize(qsizetype(FColumns) * FRows);
}

TQRSymbol TQRSymbol::Encode(const QByteArray &AData)
{
    QRcode *code = QRcode_encodeData(int(AData.size()),
                                     reinterpret_cast<const unsigned char *>(AData.constData()),
                                     0, QR_ECLEVEL_M);
    if (!code)
        throw Exception(LoadLocalizedString(sQRTooLong));
    QList<bool> dark(qsizetype(code->width) * code->width);
    // libqrencode keeps other flags in the higher bits of each module byte; only the lowest tells
    // dark from light.
    for (qsizetype i = 0; i < dark.size(); ++i)
        dark[i] = code->data[i] & 1;
    // The width is read before the symbol is freed; a QR code is square, so it serves as both
    // counts.
    const int width = code->width;
    QRcode_free(code);
    return TQRSymbol(width, width, std::move(dark));
}

void DrawQR(QPainter &ACanvas, QRect ARect, const TQRSymbol &ASymbol, bool ASquare,
            TQRDrawMode AMode, int ABorder)
{
    const QColor foreground = ACanvas.pen().color();
    const QColor background = ACanvas.brush().color();
    // The whole rectangle is filled, including the strips that squaring, the border and whole
    // module sizes leave free.
    ACanvas.fillRect(ARect, background);
    if (ASymbol.Columns() <= 0 || ASymbol.Rows() <= 0)
        return;

    QRect r = ARect;
    if (ASquare) {
        if (r.width() > r.height()) {
            // 100 by 61 gives d = 39: the square of 61 starts 19 pixels in and leaves 20 on the
            // right.
            const int d = r.width() - r.height();
            r = QRect(r.left() + d / 2, r.top(), r.height(), r.height());
        } else if (r.height() > r.width()) {
            const int d = r.height() - r.width();
            r = QRect(r.left(), r.top() + d / 2, r.width(), r.width());
        }
    }
    if (ABorder > 0)
        r.adjust(ABorder, ABorder, -ABorder, -ABorder);
    if (r.width() <= 0 || r.height() <= 0)
        return;

    const int cols = ASymbol.Columns();
    const int rows = ASymbol.Rows();
    if (AMode == qdmPixels) {
        const bool mono = foreground == Qt::black && background == Qt::white;
        QImage pixels(cols, rows, QImage::Format_RGB32);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x)
                pixels.setPixel(x, y, (ASymbol.IsDark(y, x) ? foreground : background).rgb());
        if (mono)
            pixels = pixels.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        ACanvas.drawImage(r, pixels);
    } else {
        // Whole module sizes, centred; the odd pixel off the right or bottom.
        const int rw = r.width() % cols;
        const int rh = r.height() % rows;
        // 103 pixels for 25 columns leave 3 over: the area moves 1 to the right and becomes 100
        // wide, 4 a module.
        r = QRect(r.left() + rw / 2, r.top() + rh / 2, r.width() - rw, r.height() - rh);
        const int mw = r.width() / cols;
        const int mh = r.height() / rows;
        QPainterPath region;
        for (int y = 0; y < rows; ++y) {
            int x = 0;
            while (x < cols) {
                if (!ASymbol.IsDark(y, x)) {
                    ++x;
                    continue;
                }
                const int start = x;
                while (x < cols && ASymbol.IsDark(y, x))
                    ++x;
                // Dark columns 2 to 4 at 4 pixels a module make one rectangle, 8 from the left and
                // 12 wide.
                const QRect run(r.left() + start * mw, r.top() + y * mh, (x - start) * mw, mh);
                if (AMode == qdmRectangles)
                    ACanvas.fillRect(run, foreground);
                else
                    region.addRect(run);
            }
        }
        if (AMode == qdmRegion) {
            region.setFillRule(Qt::WindingFill);
            ACanvas.fillPath(region, foreground);
        }
    }

    if (ABorder >= 1) {
        // The corner mark at the bottom right, in the border.
        ACanvas.fillRect(QRect(r.right() + 1, r.top() + r.height() / 2, ABorder,
                               r.height() - r.height() / 2),
                         foreground);
        // Runs ABorder past the right edge to fill the corner: with r starting at 2, 100 wide, and
        // a border of 2, it covers x from 52 to 103.
        ACanvas.fillRect(QRect(r.left() + r.width() / 2, r.bottom() + 1,
                               r.width() - r.width() / 2 + ABorder, ABorder),
                         foreground);
    }
}

void MakeQRBitmap(QImage &ABitmap, int AModuleSize, const TQRSymbol &ASymbol, int ABorder,
                  QColor AForeground, QColor ABackground)
{
    const bool mono = ABackground == Qt::white && AForeground == Qt::black;
    // 25 modules at 4 pixels with a border of 2 make 104; DrawQR takes the border off again and
    // finds exactly 4 a module.
    QImage image(AModuleSize * ASymbol.Columns() + 2 * ABorder,
                 AModuleSize * ASymbol.Rows() + 2 * ABorder, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the image is converted below.
        QPainter painter(&image);
        painter.setPen(AForeground);
        painter.setBrush(ABackground);
        DrawQR(painter, image.rect(), ASymbol, true, qdmRegion, ABorder);
    }
    // The painter draws in colour; the 1-bit image keeps exactly black and white.
    ABitmap = mono ? image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither) : image;
}

void CreateQRCodeImageFile(const QString &AText, int AModuleSize, QString &AFileName)
{
    const TQRSymbol symbol = TQRSymbol::Encode(QByteArray("\xEF\xBB\xBF") + AText.toUtf8());
    QImage bitmap;
    MakeQRBitmap(bitmap, AModuleSize, symbol, 0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QString fileName = MakeTempFileName(QStringLiteral("jpg"));
    if (!bitmap.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPG"))
        throw EFileError(FormatLocalizedString(sQRSaveFailed, {fileName}));
    // Nothing is written until the JPEG is complete in memory, and AFileName is set last, so an
    // exception on the way leaves the caller's value alone.
    ReplaceFileAtomically(fileName, bytes);
    AddTemporaryFileToDelete(fileName);
    AFileName = fileName;
}
