/*
 * Sizes 32-bit frames and reads numbers from a byte block, checking each read against its end.
 * Byte, Word, DWord and Take go through Need, which raises before the position moves.
 */
#include "controls/images/umBitmap32.h"

#include <QFile>

void TBitmap32::SetSize(int AWidth, int AHeight, quint32 AFill)
{
    Width = qMax(AWidth, 0);
    Height = qMax(AHeight, 0);
    Bits.assign(size_t(Width) * size_t(Height), AFill);
}

void TImageBytes::Fail() const
{
    throw EInvalidGraphic(FEndMessage);
}

void TImageBytes::Seek(qint64 APosition)
{
    // The position may equal the size: nothing remains then, and the next read of a byte raises.
    if (APosition < 0 || APosition > FData.size())
        Fail();
    FPos = APosition;
}

void TImageBytes::Need(qint64 ACount) const
{
    if (ACount < 0 || ACount > Remaining())
        Fail();
}

quint8 TImageBytes::Byte()
{
    Need(1);
    return quint8(FData[FPos++]);
}

quint16 TImageBytes::Word()
{
    const uchar *p = Take(2);
    return quint16(p[0] | (p[1] << 8));
}

quint32 TImageBytes::DWord()
{
    const uchar *p = Take(4);
    // Each byte is widened to unsigned before its shift, as a top byte of 128 or more would
    // overflow a signed int.
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

const uchar *TImageBytes::Take(qint64 ACount)
{
    Need(ACount);
    const uchar *p = reinterpret_cast<const uchar *>(FData.constData()) + FPos;
    FPos += ACount;
    return p;
}

std::unique_ptr<QFile> OpenImageFile(const QString &AFileName)
{
    auto file = std::make_unique<QFile>(AFileName);
    if (!file->open(QIODevice::ReadOnly))
        throw EFileError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(AFileName, file->errorString()));
    return file;
}
