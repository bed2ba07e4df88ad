#pragma once
// One loader for every image file the program takes: icon and cursor files
// (every frame, PNG frames too) and Targa files by our own readers, everything
// else by the platform's image codecs. Frames are 32-bit (QImage ARGB32, not
// premultiplied) and blend when drawn; the first frame saves as JPEG or PNG.
#include "base/process/cuExceptions.h"

#include <QImage>
#include <QPoint>

#include <memory>
#include <vector>

class QIODevice;
class QPainter;

// The outcome of a codec operation; the numbers are the ones error messages show.
enum class TGPStatus {
    Ok,
    GenericError,
    InvalidParameter,
    OutOfMemory,
    ObjectBusy,
    InsufficientBuffer,
    NotImplemented,
    Win32Error,
    WrongState,
    Aborted,
    FileNotFound,
    ValueOverflow,
    AccessDenied,
    UnknownImageFormat,
    FontFamilyNotFound,
    FontStyleNotFound,
    NotTrueTypeFont,
    UnsupportedGdiplusVersion,
    GdiplusNotInitialized,
    PropertyNotFound,
    PropertyNotSupported
};

// A failed operation of the platform codecs: "Invalid GDI+ operation (%d)".
class EGdipException : public Exception
{
public:
    explicit EGdipException(TGPStatus AStatus);
    TGPStatus Status() const { return FStatus; }
    QString ClassName() const override { return QStringLiteral("EGdipException"); }

private:
    TGPStatus FStatus;
};

// An image decoded by the platform codecs (BMP, JPEG, PNG, GIF, TIFF and
// whatever the installed image plug-ins read); its first frame.
class TGDIPlusImage
{
public:
    void Clear() { FImage = QImage(); }
    // Decodes the bytes from the device's position to its end: InvalidParameter
    // when there are none or they cannot be decoded, UnknownImageFormat when no
    // codec knows them.
    void LoadFromStream(QIODevice &AStream);
    void LoadFromBytes(const QByteArray &AData);
    QPoint Size() const { return QPoint(FImage.width(), FImage.height()); }
    // The image as a 32-bit frame.
    void GetImage(QImage &AImage) const;
    // Encodes at the device's position with the codec's default settings.
    void SaveToStreamAsJpeg(QIODevice &AStream) const;
    void SaveToStreamAsPng(QIODevice &AStream) const;

private:
    QImage FImage;
};

class TUniversalImage
{
public:
    TUniversalImage();
    ~TUniversalImage();
    TUniversalImage(const TUniversalImage &) = delete;
    TUniversalImage &operator=(const TUniversalImage &) = delete;

    // The first frame, null when empty.
    const QImage *Image() const { return FImages.empty() ? nullptr : FImages.front().get(); }
    int ImageCount() const { return int(FImages.size()); }
    bool IsEmpty() const { return FImages.empty(); }
    // Of the first frame; the image must not be empty.
    int Width() const { return FImages.front()->width(); }
    int Height() const { return FImages.front()->height(); }
    const QImage &Images(int AIndex) const { return *FImages[size_t(AIndex)]; }

    // By the extension: "ico" and "cur" the icon reader, "tga" the Targa reader
    // (without the content test), anything else the platform codecs.
    void LoadFromFile(const QString &AFileName);
    // By the content from the device's position: a Targa header, an icon
    // header (words 0 and 1 or 2), else the platform codecs. Loading appends
    // frames; a frame added before an error stays.
    void LoadFromStream(QIODevice &AStream);
    void Clear() { FImages.clear(); }
    // A new frame (transparent) appended.
    QImage &AddImage(int AWidth = 0, int AHeight = 0);

    // Frame AIndex, or the first when AIndex is negative, at (X, Y); nothing
    // when there is no such frame.
    void DrawTo(QPainter &ADest, int X, int Y, int AIndex = -1) const;

    // The first frame without its transparency, encoded at the device's
    // position; an empty image raises EGdipException (InvalidParameter).
    void SaveAsJpeg(QIODevice &AStream) const;
    void SaveAsJpeg(const QString &AFileName) const;
    void SaveAsPng(QIODevice &AStream) const;
    // Decodes the source from its position to its end and encodes it at the
    // destination's position.
    static void ConvertToJpeg(QIODevice &ASourceStream, QIODevice &ADestStream);
    static void ConvertToPng(QIODevice &ASourceStream, QIODevice &ADestStream);

private:
    void LoadIcon(QIODevice &AStream);
    void LoadTarga(QIODevice &AStream);
    void LoadByCodecs(QIODevice &AStream);
    QImage FirstFrameOpaque() const;

    std::vector<std::unique_ptr<QImage>> FImages;
};
