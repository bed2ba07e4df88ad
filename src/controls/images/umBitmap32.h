#pragma once
// What the image readers of the toolkit share: 32-bit frames, the error of an
// image file that cannot be read, the limits that keep a crafted file from
// making a huge frame, and a bounded little-endian reader over the file's
// bytes. Qt Core only, so that the readers can run anywhere (fuzzers too).
#include "base/process/cuExceptions.h"

#include <QByteArray>

#include <memory>
#include <vector>

class QFile;

// An image file that is not what it claims to be.
class EInvalidGraphic : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EInvalidGraphic"); }
};

// The largest frame a reader makes: each side and the pixel count.
constexpr int MaxImageSide = 16384;
constexpr qint64 MaxImagePixels = qint64(1) << 26;

// A 32-bit frame: pixels 0xAARRGGBB (not premultiplied), rows top-down.
struct TBitmap32 {
    int Width = 0;
    int Height = 0;
    std::vector<quint32> Bits;

    // Sizes the frame, every pixel AFill.
    void SetSize(int AWidth, int AHeight, quint32 AFill = 0xFF000000);
    bool Empty() const { return Width <= 0 || Height <= 0; }
    quint32 *Row(int Y) { return Bits.data() + size_t(Y) * size_t(Width); }
    const quint32 *Row(int Y) const { return Bits.data() + size_t(Y) * size_t(Width); }
    quint32 Pixel(int X, int Y) const { return Row(Y)[X]; }
};

// Reads a block of bytes from a position on. A read past the end raises
// EInvalidGraphic with the reader's message and leaves the position.
class TImageBytes
{
public:
    TImageBytes(const QByteArray &AData, QString AEndMessage)
        : FData(AData), FEndMessage(std::move(AEndMessage))
    {
    }

    qint64 Position() const { return FPos; }
    qint64 Size() const { return FData.size(); }
    qint64 Remaining() const { return FData.size() - FPos; }
    // Moves to APosition; past the end is an error.
    void Seek(qint64 APosition);
    void Skip(qint64 ACount) { Seek(FPos + ACount); }
    // Raises the error unless ACount bytes remain.
    void Need(qint64 ACount) const;

    quint8 Byte();
    quint16 Word();
    quint32 DWord();
    // The next ACount bytes, in place; the position moves past them.
    const uchar *Take(qint64 ACount);
    [[noreturn]] void Fail() const;

private:
    const QByteArray &FData;
    QString FEndMessage;
    qint64 FPos = 0;
};

// Opens an image file for reading; EFileError when it cannot be opened.
std::unique_ptr<QFile> OpenImageFile(const QString &AFileName);
