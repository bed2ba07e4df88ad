/*
 * Turns icon, cursor, Targa and codec-read images into a list of 32-bit frames, and encodes the
 * first of them to JPEG or PNG. A load picks its reader by the extension or the first bytes, and
 * the reader appends through AddImage, so loading again without Clear adds to what is there.
 * Saving goes through FirstFrameOpaque and then Encode. The two static ConvertTo functions bypass
 * the list: they decode and encode one TGDIPlusImage and leave its alpha to the encoder.
 */
#include "controls/images/umUniversalImage.h"

#include "base/files/cuAtomicFile.h"
#include "base/files/cuFileUtils.h"
#include "controls/images/umIconImage.h"
#include "controls/images/umTarga.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <cstring>

namespace
{

QImage ToImage(const TBitmap32 &ABitmap)
{
    QImage image(ABitmap.Width, ABitmap.Height, QImage::Format_ARGB32);
    // Rows are copied one at a time through Row and scanLine, so the two sides need not store them
    // in the same order or back to back. Each copy takes 4 bytes a pixel: a width of 10 moves 40.
    for (int y = 0; y < ABitmap.Height; ++y)
        memcpy(image.scanLine(y), ABitmap.Row(y), size_t(ABitmap.Width) * 4);
    return image;
}

void Encode(const QImage &AImage, QIODevice &AStream, const char *AFormat)
{
    QImageWriter writer(&AStream, AFormat);
    // A format without an encoder puts 13 in the message; another failure, such as a device that
    // refuses the bytes, puts 7.
    if (!writer.write(AImage))
        throw EGdipException(writer.error() == QImageWriter::UnsupportedFormatError
                                 ? TGPStatus::UnknownImageFormat
                                 : TGPStatus::Win32Error);
}

} // namespace

EGdipException::EGdipException(TGPStatus AStatus)
    : Exception(QStringLiteral("Invalid GDI+ operation (%1)").arg(int(AStatus))), FStatus(AStatus)
{
}

void TGDIPlusImage::LoadFromStream(QIODevice &AStream)
{
    LoadFromBytes(AStream.readAll());
}

void TGDIPlusImage::LoadFromBytes(const QByteArray &AData)
{
    // Cleared first, so a failed load leaves an empty image and not the earlier one.
    Clear();
    if (AData.isEmpty())
        throw EGdipException(TGPStatus::InvalidParameter);
    QBuffer buffer;
    buffer.setData(AData);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image;
    if (!reader.read(&image))
        throw EGdipException(reader.error() == QImageReader::UnsupportedFormatError
                                 ? TGPStatus::UnknownImageFormat
                                 : TGPStatus::InvalidParameter);
    FImage = std::move(image);
}

void TGDIPlusImage::GetImage(QImage &AImage) const
{
    AImage = FImage.convertToFormat(QImage::Format_ARGB32);
}

void TGDIPlusImage::SaveToStreamAsJpeg(QIODevice &AStream) const
{
    Encode(FImage, AStream, "jpeg");
}

void TGDIPlusImage::SaveToStreamAsPng(QIODevice &AStream) const
{
    Encode(FImage, AStream, "png");
}

TUniversalImage::TUniversalImage() = default;
TUniversalImage::~TUniversalImage() = default;

QImage &TUniversalImage::AddImage(int AWidth, int AHeight)
{
    // Negative sizes count as 0, and a 0 by 0 frame is a null QImage that the loaders overwrite.
    // Each frame is its own heap object, so the returned reference survives growth of the vector,
    // until Clear.
    auto image = std::make_unique<QImage>(qMax(AWidth, 0), qMax(AHeight, 0), QImage::Format_ARGB32);
    image->fill(Qt::transparent);
    FImages.push_back(std::move(image));
    return *FImages.back();
}

void TUniversalImage::LoadFromFile(const QString &AFileName)
{
    const QString ext = ExtractFileExtWithoutDot(AFileName).toLower();
    auto file = OpenImageFile(AFileName);
    if (ext == QLatin1String("ico") || ext == QLatin1String("cur"))
        LoadIcon(*file);
    else if (ext == QLatin1String("tga"))
        LoadTarga(*file);
    else
        LoadByCodecs(*file);
}

void TUniversalImage::LoadFromStream(QIODevice &AStream)
{
    // peek leaves the position alone, so the chosen reader still sees the header. The Targa test
    // comes first because the bytes 0, 0, 2, 0 can begin both a cursor file and an uncompressed
    // true-colour Targa.
    const QByteArray head = AStream.peek(TTarga::ContentTestSize + 1);
    const auto *h = reinterpret_cast<const uchar *>(head.constData());
    if (head.size() > TTarga::ContentTestSize && TTarga::IsTargaHeader(h))
        LoadTarga(AStream);
    else if (head.size() >= 4 && h[0] == 0 && h[1] == 0 && h[3] == 0 && (h[2] == 1 || h[2] == 2))
        LoadIcon(AStream);
    else
        LoadByCodecs(AStream);
}

void TUniversalImage::LoadIcon(QIODevice &AStream)
{
    TIconImage icon;
    icon.LoadFromStream(AStream);
    if (icon.ImageCount() == 0)
        throw EInvalidGraphic(QStringLiteral("Stream read error"));
    for (int i = 0; i < icon.ImageCount(); ++i) {
        QByteArray png;
        if (icon.GetPng(i, png)) {
            // Decoding comes before AddImage, so a broken PNG frame adds no empty entry.
            TGDIPlusImage decoded;
            decoded.LoadFromBytes(png);
            decoded.GetImage(AddImage());
            continue;
        }
        const QPoint size = icon.GetImageSizes(i);
        TBitmap32 frame;
        frame.SetSize(size.x(), size.y(), 0);
        icon.DrawTo(i, frame);
        AddImage() = ToImage(frame);
    }
}

void TUniversalImage::LoadTarga(QIODevice &AStream)
{
    TTarga targa;
    targa.LoadFromStream(AStream);
    AddImage() = ToImage(targa.Bitmap());
}

void TUniversalImage::LoadByCodecs(QIODevice &AStream)
{
    TGDIPlusImage decoded;
    decoded.LoadFromStream(AStream);
    decoded.GetImage(AddImage());
}

void TUniversalImage::DrawTo(QPainter &ADest, int X, int Y, int AIndex) const
{
    if (AIndex < 0)
        AIndex = 0;
    if (AIndex >= ImageCount())
        return;
    ADest.drawImage(X, Y, *FImages[size_t(AIndex)]);
}

QImage TUniversalImage::FirstFrameOpaque() const
{
    if (IsEmpty())
        throw EGdipException(TGPStatus::InvalidParameter);
    // The alpha is made opaque without blending onto a background: a transparent pixel stored as 0
    // comes out black.
    return FImages.front()->convertToFormat(QImage::Format_RGB32);
}

void TUniversalImage::SaveAsJpeg(QIODevice &AStream) const
{
    Encode(FirstFrameOpaque(), AStream, "jpeg");
}

void TUniversalImage::SaveAsJpeg(const QString &AFileName) const
{
    // Taken before the file is touched, so an empty image raises without ReplaceFileAtomically
    // being called.
    const QImage image = FirstFrameOpaque();
    ReplaceFileAtomically(AFileName, [&](QIODevice &AFile) { Encode(image, AFile, "jpeg"); });
}

void TUniversalImage::SaveAsPng(QIODevice &AStream) const
{
    Encode(FirstFrameOpaque(), AStream, "png");
}

void TUniversalImage::ConvertToJpeg(QIODevice &ASourceStream, QIODevice &ADestStream)
{
    TGDIPlusImage image;
    image.LoadFromStream(ASourceStream);
    image.SaveToStreamAsJpeg(ADestStream);
}

void TUniversalImage::ConvertToPng(QIODevice &ASourceStream, QIODevice &ADestStream)
{
    TGDIPlusImage image;
    image.LoadFromStream(ASourceStream);
    image.SaveToStreamAsPng(ADestStream);
}
