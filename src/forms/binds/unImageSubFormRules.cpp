/*
 * Decodes the picture to learn its size, then either copies the raw bytes or re-encodes one frame
 * at a reduced size, as FitSizeProportionally decides. The stream is back at its starting position
 * on each way out, so the caller can read the same bytes again.
 */
#include "forms/binds/unImageSubFormRules.h"

#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "controls/images/umUniversalImage.h"
#include "shell/unGlobal.h"

#include <QBuffer>

#include <limits>

TImageStoreResult StoreImageForField(QIODevice &AStream, int AMaxWidth, int AMaxHeight,
                                     QByteArray &AStored)
{
    const qint64 start = AStream.pos();
    TUniversalImage image;
    try {
        image.LoadFromStream(AStream);
    } catch (...) {
        AStream.seek(start);
        throw;
    }
    AStream.seek(start);
    if (image.IsEmpty())
        return isrNoImage;

    int width = image.Width();
    int height = image.Height();
    // A field without a limit keeps any size.
    const int maxWidth = AMaxWidth > 0 ? AMaxWidth : std::numeric_limits<int>::max();
    const int maxHeight = AMaxHeight > 0 ? AMaxHeight : std::numeric_limits<int>::max();
    // On true, width and height hold the reduced size used below: 4000x3000 with a width limit of
    // 1000 and no height limit becomes 1000x750.
    if (!FitSizeProportionally(width, height, maxWidth, maxHeight)) {
        AStored = AStream.readAll();
        AStream.seek(start);
        return isrKept;
    }
    LogInfo(QStringLiteral("ImageSubForm.SetFromStream.CropImageSize"));
    TUniversalImage reduced;
    QImage &frame = reduced.AddImage();
    // Just the frame that Image() returns is carried over.
    frame = *image.Image();
    FitBitmap32(frame, width, height);
    QBuffer png, jpeg;
    png.open(QIODevice::WriteOnly);
    jpeg.open(QIODevice::WriteOnly);
    reduced.SaveAsPng(png);
    reduced.SaveAsJpeg(jpeg);
    // JPEG has to be strictly smaller; on a tie the lossless PNG is stored.
    AStored = jpeg.data().size() < png.data().size() ? jpeg.data() : png.data();
    LogInfo(QStringLiteral("ImageSubForm.SetFromStream.NewSize ") +
            QString::number(AStored.size()));
    return isrReduced;
}

QString ImageReducedMessage(int AMaxWidth, int AMaxHeight)
{
    return QStringLiteral(
               "Размер изображения выходит за допустимый размер %1x%2. Изображение будет "
               "пропорционально уменьшено, чтобы вписаться в допустимый размер")
        .arg(AMaxWidth)
        .arg(AMaxHeight);
}
