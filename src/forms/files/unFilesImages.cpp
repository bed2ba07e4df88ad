/*
 * Loads pictures through QImageReader, scales or rotates them, and encodes the result in memory
 * with FilesImageBytes. Shrinking and thumbnails return bytes to the caller and leave the source
 * file alone, while TurnJPEGFile replaces the file it is given. An empty byte array means there is
 * no result, and ThumbnailImage turns it into a null image. InstallFilesImages registers
 * TurnJPEGFile as the JPEG turner.
 */
#include "forms/files/unFilesImages.h"

#include "base/files/cuAtomicFile.h"
#include "base/files/cuFileUtils.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "sync/files/unJPEGMetadata.h"
#include "sync/files/unStoredFiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTransform>

namespace
{

constexpr int kFilesJpegQuality = 92;

QByteArray FilesImageBytes(const QImage &AImage, const char *AFormat, int AQuality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, AFormat);
    writer.setQuality(AQuality);
    // A failed write may leave part of a picture in the buffer, so an empty array is returned in
    // its place.
    if (!writer.write(AImage))
        return QByteArray();
    return bytes;
}

} // namespace

bool IsThumbnailPictureName(const QString &AFileName)
{
    static const QStringList exts{QStringLiteral("png"), QStringLiteral("gif"),
                                  QStringLiteral("bmp"), QStringLiteral("jpg"),
                                  QStringLiteral("jpeg"), QStringLiteral("jpe"),
                                  QStringLiteral("jfif")};
    // suffix() takes the part after the last dot, so "a.b.JPG" is accepted as "jpg" and a name
    // without a dot is refused.
    return exts.contains(QFileInfo(AFileName).suffix().toLower());
}

QByteArray ShrinkImageFile(const QString &AFileName, int AMaxWidth, int AMaxHeight)
{
    QImageReader reader(AFileName);
    // Pixels are taken as stored, so the limits apply to the width and height before any
    // orientation is considered.
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    if (image.isNull())
        return QByteArray();
    int width = image.width(), height = image.height();
    if (!FitSizeProportionally(width, height, AMaxWidth, AMaxHeight))
        return QByteArray();
    // A very thin picture can scale to less than one pixel: 1000x2 brought to a width of 100 has
    // an exact height of 0.2. QImage::scaled returns a null image for a zero side, hence the
    // minimum of 1.
    const QImage small = image.scaled(qMax(1, width), qMax(1, height), Qt::IgnoreAspectRatio,
                                      Qt::SmoothTransformation);
    const bool png = QFileInfo(AFileName).suffix().compare(u"png", Qt::CaseInsensitive) == 0;
    return png ? FilesImageBytes(small, "png", -1)
               : FilesImageBytes(small.convertToFormat(QImage::Format_RGB888), "jpg",
                                 kFilesJpegQuality);
}

QByteArray MakeImageThumbnail(const QString &AFileName, int AWidth, int AHeight)
{
    if (!IsThumbnailPictureName(AFileName))
        return QByteArray();
    QString source = AFileName;
    QString temp;
    if (HasStoredFileSignature(AFileName)) {
        // The decoded copy keeps the suffix of the original name. It has to be removed on each way
        // out from here: in the handler when decoding fails, otherwise at the end.
        temp = MakeTempFileName(QFileInfo(AFileName).suffix());
        try {
            CopyFileDecode(AFileName, temp);
        } catch (const std::exception &E) {
            LogErrorEx(QStringLiteral("MakeImageThumbnail.Decode"), E);
            QFile::remove(temp);
            return QByteArray();
        }
        source = temp;
    }
    QByteArray result;
    QImageReader reader(source);
    // The orientation is applied on loading, so the size tested below is that of the upright
    // picture.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        LogWarning(QStringLiteral("MakeImageThumbnail.Load ") + AFileName + QStringLiteral(": ") +
                   reader.errorString());
    } else if (image.width() <= AWidth && image.height() <= AHeight) {
        QFile file(source);
        if (file.open(QIODevice::ReadOnly))
            result = file.readAll();
    } else {
        // The ratio is kept, so one side may end up below its limit: 1000x500 into 200x200 gives
        // 200x100.
        const QImage small = image.scaled(AWidth, AHeight, Qt::KeepAspectRatio,
                                          Qt::SmoothTransformation);
        const QByteArray png = FilesImageBytes(small, "png", -1);
        const QByteArray jpeg =
            FilesImageBytes(small.convertToFormat(QImage::Format_RGB32), "jpeg", 85);
        // An empty array means that encoding failed, so it must not win by being the smaller one.
        // PNG is taken if JPEG failed or if PNG succeeded and is no larger: 900 against 900 bytes
        // gives PNG.
        result = jpeg.isEmpty() || (!png.isEmpty() && png.size() <= jpeg.size()) ? png : jpeg;
    }
    if (!temp.isEmpty())
        QFile::remove(temp);
    return result;
}

QImage ThumbnailImage(const QByteArray &ABytes)
{
    QImage image;
    if (!ABytes.isEmpty())
        image.loadFromData(ABytes);
    return image;
}

bool TurnJPEGFile(const QString &AFileName, int AOrientation)
{
    QImageReader reader(AFileName);
    // With automatic transformation on, read() would already return a turned picture and the
    // rotation below would turn it a second time.
    reader.setAutoTransform(false);
    const QImageIOHandler::Transformations transformation = reader.transformation();
    QImage image = reader.read();
    if (image.isNull())
        return false;
    int degrees = 0;
    if (transformation == QImageIOHandler::TransformationRotate180)
        degrees = 180;
    else if (transformation == QImageIOHandler::TransformationRotate90)
        degrees = 90;
    else if (transformation == QImageIOHandler::TransformationRotate270)
        degrees = 270;
    else
        degrees = AOrientation == 3 ? 180 : AOrientation == 6 ? 90 : AOrientation == 8 ? 270 : 0;
    if (degrees == 0)
        return false;
    image = image.transformed(QTransform().rotate(degrees));
    const QByteArray bytes = FilesImageBytes(image, "jpeg", kFilesJpegQuality);
    // Checked before the file is replaced, so a failed encoding leaves the original in place.
    if (bytes.isEmpty())
        return false;
    ReplaceFileAtomically(AFileName, bytes);
    return true;
}

void InstallFilesImages()
{
    SetJPEGTurner(&TurnJPEGFile);
}
