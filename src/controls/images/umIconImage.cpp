/*
 * Parses an icon or cursor from bytes into a list of frames and paints bitmap frames as 32-bit
 * pixels. Loading walks the directory first, checking that each entry lies within the data, and
 * then reads the frames one by one from their own slices. Bitmap frames are stored as raw palette,
 * colour and mask bytes that are decoded when drawn, while PNG frames are handed back undecoded. A
 * load empties the object before it parses and fills it at the end, so a failed one leaves no
 * frames.
 */
#include "controls/images/umIconImage.h"

#include <QIODevice>

#include <cstring>

namespace
{

const QString IconCutShort = QStringLiteral("Stream read error");
const QString InvalidIconFormat = QStringLiteral("Invalid icon format");

// Icon frames are small; a bitmap frame's header may not claim more.
constexpr int MaxIconSide = 1024;

constexpr uchar PngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uchar MngSignature[8] = {0x8A, 0x4D, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

[[noreturn]] void Invalid()
{
    throw EInvalidGraphic(InvalidIconFormat);
}

// Bytes of a bitmap row of AWidth pixels of ABits bits, padded to 4 bytes.
qint64 RowSize(qint64 AWidth, int ABits)
{
    // Rounds up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, 151 / 32 is 4, so the row
    // takes 16 bytes, one of them padding.
    return (AWidth * ABits + 31) / 32 * 4;
}

struct TDirEntry {
    int Width, Height;
    QPoint HotSpot;
    // Held in 64 bits, so that adding two unsigned 32-bit values from the file cannot overflow in
    // the range check.
    qint64 BytesInRes, Offset;
};

// Reads one frame from its own bytes.
void ReadFrame(const QByteArray &ABlock, TKIconData &AData)
{
    // Embedded frames are recognised by their first 8 bytes. Width and Height then stay those of
    // the directory entry, and Bpp stays 0.
    if (ABlock.size() >= 8 && (memcmp(ABlock.constData(), PngSignature, 8) == 0 ||
                               memcmp(ABlock.constData(), MngSignature, 8) == 0)) {
        AData.IsPNG = true;
        AData.PNG = ABlock;
        return;
    }
    // Running out of bytes inside a frame counts as a bad format, hence a different message from
    // the directory reader's.
    TImageBytes in(ABlock, InvalidIconFormat);
    in.Skip(4); // header size
    const qint32 width = qint32(in.DWord());
    // The header counts the rows of both bitmaps, so a frame 32 pixels high stores 64 here.
    const qint32 height = qint32(in.DWord()) / 2; // colour and mask rows
    in.Skip(2);                                   // planes
    const int bpp = in.Word();
    // Brings the reader to byte 40, where the palette starts.
    in.Skip(24); // compression, image size, resolutions, colour counts
    // Comes before the size arithmetic, which relies on small positive sides; a negative value
    // from the file is refused here too.
    if (width < 1 || width > MaxIconSide || height < 1 || height > MaxIconSide)
        Invalid();
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        Invalid();
    const int paletteEntries = bpp <= 8 ? 1 << bpp : 0;
    const qint64 colorSize = RowSize(width, bpp) * height;
    const qint64 maskSize = RowSize(width, 1) * height;
    // A 32 x 32 frame of 4 bits needs 40 + 4 * 16 + 16 * 32 + 4 * 32 = 744 bytes.
    if (ABlock.size() < 40 + 4 * paletteEntries + colorSize + maskSize)
        Invalid();
    AData.Width = width;
    AData.Height = height;
    AData.Bpp = bpp;
    for (int i = 0; i < paletteEntries; ++i)
        AData.Palette.append(in.DWord() & 0xFFFFFF);
    // The byte array makes its own copy, so the frame does not depend on the block it was read
    // from.
    AData.ColorBits = QByteArray(reinterpret_cast<const char *>(in.Take(colorSize)), colorSize);
    AData.MaskBits = QByteArray(reinterpret_cast<const char *>(in.Take(maskSize)), maskSize);
}

} // namespace

void TIconImage::Clear()
{
    FImages.clear();
    FIsCursor = false;
}

void TIconImage::LoadFromStream(QIODevice &AStream)
{
    const qint64 start = AStream.pos();
    const QByteArray data = AStream.readAll();
    LoadFromBytes(data);
    if (!AStream.isSequential()) {
        // readAll has run to the end of the device, so the icon's true end is worked out from its
        // directory: one frame of 744 bytes at offset 22 ends at 766. With no frames it is the end
        // of the 6-byte header.
        qint64 end = 6 + 16 * qint64(FImages.size());
        for (const TKIconData &image : FImages)
            end = qMax(end, qint64(image.Offset) + image.BytesInRes);
        AStream.seek(start + end);
    }
}

void TIconImage::LoadFromBytes(const QByteArray &AData)
{
    Clear();
    TImageBytes in(AData, IconCutShort);
    in.Skip(2); // reserved
    // A type other than 2 is not refused but read as an icon.
    const bool isCursor = in.Word() == 2;
    const int count = in.Word();
    // Checks the whole directory at once, before any entry is read.
    if (in.Remaining() < 16 * qint64(count))
        Invalid();
    QList<TDirEntry> entries;
    for (int i = 0; i < count; ++i) {
        TDirEntry e;
        e.Width = in.Byte();
        e.Height = in.Byte();
        in.Skip(2); // colour count, reserved
        const int planes = in.Word();
        const int bitCount = in.Word();
        // These two words have two meanings: the hot spot in a cursor, planes and bit count in an
        // icon, where they are not used.
        e.HotSpot = isCursor ? QPoint(planes, bitCount) : QPoint();
        e.BytesInRes = in.DWord();
        e.Offset = in.DWord();
        // A side of 256 does not fit in a byte and is recorded as 0.
        if (e.Width == 0)
            e.Width = 256;
        if (e.Height == 0)
            e.Height = 256;
        if (e.Offset + e.BytesInRes > AData.size())
            Invalid();
        entries.append(e);
    }

    // Frames gather in a local list, so an exception from ReadFrame cannot leave half an icon in
    // FImages.
    QList<TKIconData> images;
    for (const TDirEntry &e : entries) {
        TKIconData data;
        data.Width = e.Width;
        data.Height = e.Height;
        data.HotSpot = e.HotSpot;
        data.BytesInRes = int(e.BytesInRes);
        data.Offset = int(e.Offset);
        ReadFrame(AData.mid(e.Offset, e.BytesInRes), data);
        images.append(std::move(data));
    }
    FImages = std::move(images);
    FIsCursor = isCursor;
}

void TIconImage::DrawTo(int AIndex, TBitmap32 &AImage) const
{
    // AIndex is not checked here and must be below ImageCount().
    const TKIconData &d = FImages[AIndex];
    // A PNG frame has no colour bits to draw; AImage stays as it was and the caller uses GetPng
    // instead.
    if (d.IsPNG)
        return;
    const qint64 colorRow = RowSize(d.Width, d.Bpp);
    const qint64 maskRow = RowSize(d.Width, 1);
    const auto *colorBits = reinterpret_cast<const uchar *>(d.ColorBits.constData());
    const auto *maskBits = reinterpret_cast<const uchar *>(d.MaskBits.constData());
    const int width = qMin(d.Width, AImage.Width), height = qMin(d.Height, AImage.Height);
    for (int y = 0; y < height; ++y) {
        const int source = d.Height - 1 - y; // bitmap rows go bottom-up
        const uchar *c = colorBits + source * colorRow;
        const uchar *m = maskBits + source * maskRow;
        quint32 *out = AImage.Row(y);
        for (int x = 0; x < width; ++x) {
            quint32 color;
            switch (d.Bpp) {
            case 1:
            case 4:
            case 8: {
                const int bitPos = x * d.Bpp;
                // The leftmost pixel sits in the highest bits: with 4 bits a pixel, x = 3 gives
                // bit 12, so byte 1 shifted by 0, its low half.
                const int index = (c[bitPos / 8] >> (8 - d.Bpp - bitPos % 8)) & ((1 << d.Bpp) - 1);
                color = d.Palette.value(index);
                break;
            }
            case 16: {
                const quint32 w = c[2 * x] | (c[2 * x + 1] << 8);
                // Repeats the top bits at the bottom so that the range is filled: 31 becomes 248 |
                // 7 = 255 and 16 becomes 128 | 4 = 132.
                auto five = [](quint32 v) { return (v << 3) | (v >> 2); };
                color = (five((w >> 10) & 31) << 16) | (five((w >> 5) & 31) << 8) | five(w & 31);
                break;
            }
            case 24:
                color = (quint32(c[3 * x + 2]) << 16) | (quint32(c[3 * x + 1]) << 8) | c[3 * x];
                break;
            default:
                color = quint32(c[4 * x]) | (quint32(c[4 * x + 1]) << 8) |
                        (quint32(c[4 * x + 2]) << 16) | (quint32(c[4 * x + 3]) << 24);
                break;
            }
            // The test for black leaves out the top byte, which in a 32-bit frame holds alpha.
            if ((m[x / 8] >> (7 - x % 8)) & 1)
                out[x] = (color & 0xFFFFFF) == 0 ? 0 : 0xFF000000;
            else
                out[x] = d.Bpp == 32 ? color : (color | 0xFF000000);
        }
    }
}

bool TIconImage::GetPng(int AIndex, QByteArray &AStream) const
{
    // On false AStream keeps what it held.
    if (!FImages[AIndex].IsPNG)
        return false;
    AStream = FImages[AIndex].PNG;
    return true;
}

QPoint TIconImage::GetImageSizes(int AIndex) const
{
    return QPoint(FImages[AIndex].Width, FImages[AIndex].Height);
}
