/*
 * Decodes Targa pictures into two bitmaps of equal size, one for colour and one that holds alpha
 * as grey. File and stream loading both lead to LoadFromBytes, which reads the header and colour
 * map, decides whether the pixel type can be read, checks the size against limits and data, and
 * then decodes row by row. It returns the number of bytes used, from which the stream's position
 * is set. The change callback runs once at the end of a load, and not at all when an exception
 * ends it.
 */
#include "controls/images/umTarga.h"

#include <QFile>
#include <QIODevice>

namespace
{

const QString TargaCutShort = QStringLiteral("Stream read error");
const QString InvalidTargaFormat = QStringLiteral("Invalid Targa format");

// 5 bits of each colour in a little-endian word (red 10-14, green 5-9, blue
// 0-4), each times 8.
quint32 Rgb555(const uchar *P)
{
    // The shifts join the move into place with the multiplication: 0x7C00, full red, gives
    // 0xF80000. The word's top bit is ignored.
    const quint32 w = P[0] | (P[1] << 8);
    return (((w >> 10) & 31) << 19) | (((w >> 5) & 31) << 11) | ((w & 31) << 3);
}

quint32 Bgr(const uchar *P)
{
    // A fourth byte is not read here; callers with 4-byte pixels fetch it themselves.
    return (quint32(P[2]) << 16) | (quint32(P[1]) << 8) | P[0];
}

} // namespace

// A plausibility test, as the format has no signature at its start. It reads up to byte 15, so H
// must point to at least 16 bytes. Its limit of 1000 pixels a side belongs to this test alone;
// LoadFromBytes applies its own bounds.
bool TTarga::IsTargaHeader(const uchar *H)
{
    auto word = [H](int AOffset) { return H[AOffset] | (H[AOffset + 1] << 8); };
    const int colorMapType = H[1], imageType = H[2], entrySize = H[7];
    const int x = word(8), y = word(10), width = word(12), height = word(14);
    return (colorMapType == 0 || colorMapType == 1) &&
           (entrySize == 0 || entrySize == 15 || entrySize == 16 || entrySize == 24 ||
            entrySize == 32) &&
           (imageType <= 3 || (imageType >= 9 && imageType <= 11)) && x <= 1000 && y <= 1000 &&
           width >= 1 && width <= 1000 && height >= 1 && height <= 1000;
}

void TTarga::LoadFromFile(const QString &AFileName)
{
    auto file = OpenImageFile(AFileName);
    LoadFromStream(*file);
}

void TTarga::LoadFromStream(QIODevice &AStream)
{
    const qint64 start = AStream.pos();
    const qint64 used = LoadFromBytes(AStream.readAll());
    // readAll went to the end of the device, so the position is moved back to just after the
    // picture; a sequential device cannot seek.
    if (!AStream.isSequential())
        AStream.seek(start + used);
}

qint64 TTarga::LoadFromBytes(const QByteArray &AData)
{
    TImageBytes in(AData, TargaCutShort);

    // Header.
    FID.Length = in.Byte();
    FID.Text.clear();
    FColorMapType = in.Byte();
    FImageType = in.Byte();
    FColorMapSpec.FirstEntryIndex = in.Word();
    FColorMapSpec.ColorMapLength = in.Word();
    FColorMapSpec.ColorMapEntrySize = in.Byte();
    FImageSpec.X = in.Word();
    FImageSpec.Y = in.Word();
    FImageSpec.Width = in.Word();
    FImageSpec.Height = in.Word();
    FImageSpec.PixelDepth = in.Byte();
    const quint8 descriptor = in.Byte();
    // The low four bits are a count, the next two are flags: 0x28 gives 8 alpha bits with Top set
    // and Left clear.
    FImageSpec.ImageDescriptor.AlphaChannelBits = descriptor & 0x0F;
    FImageSpec.ImageDescriptor.Left = descriptor & 0x10;
    FImageSpec.ImageDescriptor.Top = descriptor & 0x20;
    // The ID text lies between the header and the colour map. It is passed over, so just its
    // length is known afterwards.
    in.Skip(FID.Length);

    // Colour map, stored from entry 0; entries beyond the map's size are read
    // past and not kept.
    FColorMap.fill(TColorMapEntry{});
    if (FColorMapType == 1) {
        const int entrySize = FColorMapSpec.ColorMapEntrySize;
        // An entry size not listed gives 0, and then no map bytes are consumed.
        const int entryBytes = entrySize == 15 || entrySize == 16 ? 2
                               : entrySize == 24                  ? 3
                               : entrySize == 32                  ? 4
                                                                  : 0;
        if (entryBytes > 0) {
            // Takes the map in full, even when fewer entries are kept, so that the reader stands
            // at the pixel data afterwards.
            const uchar *p = in.Take(qint64(FColorMapSpec.ColorMapLength) * entryBytes);
            const int kept = qMin<int>(FColorMapSpec.ColorMapLength, int(FColorMap.size()));
            for (int i = 0; i < kept; ++i, p += entryBytes) {
                TColorMapEntry &e = FColorMap[size_t(i)];
                const quint32 rgb = entryBytes == 2 ? Rgb555(p) : Bgr(p);
                e.Red = quint8(rgb >> 16);
                e.Green = quint8(rgb >> 8);
                e.Blue = quint8(rgb);
                e.Alpha = entryBytes == 4 ? p[3] : 0;
            }
        }
    }

    // What the pixels are.
    const int depth = FImageSpec.PixelDepth;
    const int pixelBytes = depth / 8;
    const int type = FImageType;
    const bool rle = type >= 9 && type <= 11;
    // The run-length types are the plain ones plus 8, so type 10 is decoded as type 2 with
    // packets.
    const int baseType = rle ? type - 8 : type;
    FIncludeAlphaChannel = false;
    FTargaType = ttNoImageData;
    // Stays false for an unknown type or depth. That is no error by itself: a small picture then
    // gets its size but no pixels are decoded.
    bool readable = false;
    switch (baseType) {
    case 1:
        FTargaType = rle ? ttRLEColorMapedImage : ttColorMapedImage;
        FColorDepth = cd8bit;
        readable = depth == 8;
        break;
    case 2:
        FTargaType = rle ? ttRLETrueColorImage : ttTrueColorImage;
        readable = depth == 16 || depth == 24 || depth == 32;
        FColorDepth = depth == 16   ? cd16bit
                      : depth == 24 ? cd24bit
                      : depth == 32 ? cd32bit
                                    : cd8bit;
        FIncludeAlphaChannel = depth == 32;
        break;
    case 3:
        FTargaType = rle ? ttRLEBlackAndWhiteImage : ttBlackAndWhiteImage;
        FColorDepth = cd8bit;
        // A depth below 8 gives 0 whole bytes a pixel and cannot be read.
        readable = pixelBytes >= 1;
        break;
    default:
        break;
    }

    // Sizes: each bounded by the readers' limits and by the bytes that remain.
    const int width = FImageSpec.Width, height = FImageSpec.Height;
    // Multiplied in 64 bits, so two 16-bit sides cannot overflow.
    const qint64 pixels = qint64(width) * height;
    if (width > MaxImageSide || height > MaxImageSide || pixels > MaxImagePixels)
        throw EInvalidGraphic(InvalidTargaFormat);
    const qint64 rowBytes = qint64(width) * pixelBytes;
    if (!readable) {
        if (pixels > 256 * 256) // nothing to read: no reason for a large blank frame
            throw EInvalidGraphic(InvalidTargaFormat);
    } else if (!rle) {
        // Done before the bitmaps are sized, so a short file that claims a large picture fails
        // early.
        in.Need(rowBytes * height);
    } else if (pixels > in.Remaining() * 128) {
        // With 10 bytes left, more than 1280 pixels are impossible.
        in.Fail(); // every packet takes at least one byte and gives at most 128 pixels
    }

    FBitmap.SetSize(width, height);
    FAlphaChannel.SetSize(width, height);
    const bool topDown = FImageSpec.ImageDescriptor.Top || FImageSpec.ImageDescriptor.Left;

    // One pixel of the file into row y, column x.
    auto put = [&](quint32 *AColor, quint32 *AAlpha, int X, const uchar *P) {
        quint32 rgb;
        switch (baseType) {
        case 1: {
            // The map's own alpha is not carried over to the alpha bitmap.
            const TColorMapEntry &e = FColorMap[P[0]];
            rgb = (quint32(e.Red) << 16) | (quint32(e.Green) << 8) | e.Blue;
            break;
        }
        case 2:
            rgb = pixelBytes == 2 ? Rgb555(P) : Bgr(P);
            // Alpha becomes a grey value: 0x80 is stored as 0x808080, with the top byte of the
            // target left alone.
            if (pixelBytes == 4)
                AAlpha[X] = (AAlpha[X] & 0xFF000000) | (quint32(P[3]) * 0x010101);
            break;
        default:
            // One grey byte fills all three colours: 0x40 gives 0x404040.
            rgb = quint32(P[0]) * 0x010101;
            break;
        }
        // Replaces the three colour bytes and keeps the top byte that the bitmap already had.
        AColor[X] = (AColor[X] & 0xFF000000) | rgb;
    };

    if (readable) {
        const int step = baseType == 3 && !rle ? 1 : pixelBytes; // grey rows: first bytes only
        for (int row = 0; row < height; ++row) {
            // Rows normally run from the bottom up: in a picture 10 rows high, the first stored
            // row goes to y = 9.
            const int y = topDown ? row : height - 1 - row;
            quint32 *color = FBitmap.Row(y);
            quint32 *alpha = FAlphaChannel.Row(y);
            if (!rle) {
                // Takes the whole row at once, so the next row starts in the right place however
                // far p moves.
                const uchar *p = in.Take(rowBytes);
                for (int x = 0; x < width; ++x, p += step)
                    put(color, alpha, x, p);
                continue;
            }
            // Packets until the row is full; what a packet holds beyond the
            // row is dropped, and the next row starts at the next packet.
            int x = 0;
            while (x < width) {
                const quint8 packet = in.Byte();
                // The low seven bits hold the count less one, the top bit the kind: 0x83 repeats
                // one pixel 4 times, 0x03 is followed by 4 separate pixels.
                const int count = (packet & 0x7F) + 1;
                if (packet & 0x80) {
                    // The repeated pixel is stored once, so the reader moves by one pixel whatever
                    // the count.
                    const uchar *p = in.Take(pixelBytes);
                    for (int i = 0; i < count && x < width; ++i)
                        put(color, alpha, x++, p);
                } else {
                    // Consumes the packet in full, including pixels beyond the row that the loop
                    // then leaves out.
                    const uchar *p = in.Take(qint64(count) * pixelBytes);
                    for (int i = 0; i < count; ++i, p += pixelBytes)
                        if (x < width)
                            put(color, alpha, x++, p);
                }
            }
        }
    }
    Changed();
    // The end of the pixel data, or of the colour map when the pixels could not be read; whatever
    // follows is not counted.
    return in.Position();
}

void TTarga::SetBitmap(const TBitmap32 &AValue)
{
    // Handing the object its own bitmap changes nothing, so no notice is sent.
    if (&AValue == &FBitmap)
        return;
    FBitmap = AValue;
    Changed();
}

void TTarga::SetAlphaChannel(const TBitmap32 &AValue)
{
    if (&AValue == &FAlphaChannel)
        return;
    FAlphaChannel = AValue;
    Changed();
}

void TTarga::Assign(const TTarga &ASource)
{
    if (&ASource == this)
        return;
    // Just the two bitmaps are taken over; header fields and colour map stay those of this object.
    FBitmap = ASource.FBitmap;
    FAlphaChannel = ASource.FAlphaChannel;
    Changed();
}

void TTarga::Changed()
{
    // An empty callback is skipped, as calling an empty std::function would throw.
    if (FOnChange)
        FOnChange();
}
