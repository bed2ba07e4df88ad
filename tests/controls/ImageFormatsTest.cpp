/*
 * Builds Targa, icon and cursor files byte by byte in memory and checks what the readers make of
 * them: pixels, frame counts, stream positions and exact error texts. A small chained byte writer
 * feeds the helpers for headers and frames. Their output goes either straight to the class of one
 * format or through the universal image, which recognises the format from the content or the file
 * name. The malformed files are mostly valid ones with a single thing spoiled, so each error has
 * one cause.
 */
#include "TestFolder.h"
#include "controls/images/umIconImage.h"
#include "controls/images/umTarga.h"
#include "controls/images/umUniversalImage.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QPainter>

namespace
{

// Little-endian bytes.
struct Bytes {
    QByteArray Data;
    Bytes &B(int AValue)
    {
        // Keeps only the low 8 bits, so values up to 255 can be passed as int.
        Data.append(char(AValue));
        return *this;
    }
    Bytes &W(int AValue) { return B(AValue & 0xFF).B((AValue >> 8) & 0xFF); }
    // Low word first: 0x80102030 is stored as 30 20 10 80, which is the blue, green, red, alpha
    // order of a 32-bit pixel.
    Bytes &D(quint32 AValue) { return W(int(AValue & 0xFFFF)).W(int(AValue >> 16)); }
    Bytes &Raw(const QByteArray &AValue)
    {
        Data.append(AValue);
        return *this;
    }
    Bytes &Fill(int ACount, int AValue = 0) { return Raw(QByteArray(ACount, char(AValue))); }
};

QByteArray TargaHeader(int AType, int AWidth, int AHeight, int ADepth, int ADescriptor = 0,
                       int AMapType = 0, int AMapLength = 0, int AMapEntrySize = 0)
{
    // Always 18 bytes. The first one is the length of the ID field, 0 here, so the colour map or
    // the pixels follow directly.
    return Bytes()
        .B(0)
        .B(AMapType)
        .B(AType)
        .W(0)
        .W(AMapLength)
        .B(AMapEntrySize)
        .W(0)
        .W(0)
        .W(AWidth)
        .W(AHeight)
        .B(ADepth)
        .B(ADescriptor)
        .Data;
}

QByteArray PngBytes(int AWidth, int AHeight, QColor AColor)
{
    QImage image(AWidth, AHeight, QImage::Format_ARGB32);
    image.fill(AColor);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

QRgb At(const TBitmap32 &AImage, int X, int Y)
{
    return AImage.Pixel(X, Y);
}

std::string ImageFormatsErrorOf(const std::function<void()> &AAction)
{
    // Only the toolkit's own exception is turned into text. Another type escapes and fails the
    // test, and "no error" never equals a wanted message.
    try {
        AAction();
    } catch (const Exception &e) {
        return e.Message().toStdString();
    }
    return "no error";
}

// A bitmap frame of an icon: header, palette, colour rows, mask rows.
QByteArray IconBitmap(int AWidth, int AHeight, int ABpp, const QList<quint32> &APalette,
                      const QByteArray &AColor, const QByteArray &AMask)
{
    Bytes b;
    // The height is doubled because a bitmap inside an icon counts its colour rows and mask rows
    // together. The caller has to pad the rows of both to 4 bytes.
    b.D(40).D(quint32(AWidth)).D(quint32(AHeight * 2)).W(1).W(ABpp).D(0).D(0).D(0).D(0).D(0).D(0);
    for (quint32 c : APalette)
        b.D(c);
    return b.Raw(AColor).Raw(AMask).Data;
}

struct IconEntry {
    int Width, Height;
    QByteArray Data;
    int Gap = 0; // bytes left unused before the frame
};

// An icon file whose frames are stored in reverse directory order, with gaps.
QByteArray IconFile(const QList<IconEntry> &AEntries, int AType = 1)
{
    Bytes head;
    head.W(0).W(AType).W(int(AEntries.size()));
    // Frames start behind the 6-byte header and 16 bytes for each directory entry: with four
    // entries, at 70.
    qint64 offset = 6 + 16 * AEntries.size();
    QByteArray body;
    QList<qint64> offsets(AEntries.size());
    // The last frame is written first and the gaps hold filler bytes, so a reader that goes
    // through the file in sequence instead of using the recorded offsets gets wrong frames.
    for (int i = int(AEntries.size()) - 1; i >= 0; --i) {
        body.append(QByteArray(AEntries[i].Gap, char(0x55)));
        offsets[i] = offset + body.size();
        body.append(AEntries[i].Data);
    }
    for (int i = 0; i < AEntries.size(); ++i) {
        const IconEntry &e = AEntries[i];
        // For a cursor these two words are the hot spot, here (3, 4); for an icon they are planes
        // and bit count. The bit count says 32 whatever the frame really holds, so the frame's own
        // header has to decide.
        head.B(e.Width & 0xFF).B(e.Height & 0xFF).B(0).B(0).W(AType == 2 ? 3 : 1);
        head.W(AType == 2 ? 4 : 32).D(quint32(e.Data.size())).D(quint32(offsets[i]));
    }
    return head.Data + body;
}

} // namespace

TEST(Targa, PixelsReadAsTheirFormatSays)
{
    struct Case {
        const char *Name;
        QByteArray File;
        int X, Y;
        QRgb Color; // with the alpha the colour bitmap keeps
        QRgb Alpha; // of the alpha bitmap
    };
    const QByteArray map = Bytes().B(10).B(20).B(30).B(40).B(50).B(60).Data; // two BGR entries
    // Five-bit colours are shifted up by 3 and not stretched, so 31 becomes 0xF8 and not 0xFF.
    // Colours are stored blue first: map entry 1 is 40, 50, 60 and gives red 0x3C, green 0x32,
    // blue 0x28. In a packet byte the top bit marks a run and the rest is the count less one: 0xFF
    // repeats its pixel 128 times, 0x82 three times, and 0x01 announces two literal pixels. The
    // alpha byte goes to its own bitmap as a grey, and the colour stays opaque.
    const Case cases[] = {
        {"16-bit all colour bits", TargaHeader(2, 1, 1, 16) + Bytes().W(0x7FFF).Data, 0, 0,
         0xFFF8F8F8, 0xFF000000},
        {"16-bit red", TargaHeader(2, 1, 1, 16) + Bytes().W(0x7C00).Data, 0, 0, 0xFFF80000,
         0xFF000000},
        {"24-bit", TargaHeader(2, 1, 1, 24) + Bytes().B(1).B(2).B(3).Data, 0, 0, 0xFF030201,
         0xFF000000},
        {"32-bit alpha apart", TargaHeader(2, 1, 1, 32) + Bytes().B(1).B(2).B(3).B(0x80).Data, 0, 0,
         0xFF030201, 0xFF808080},
        {"grey", TargaHeader(3, 1, 1, 8) + Bytes().B(77).Data, 0, 0, 0xFF4D4D4D, 0xFF000000},
        {"colour map", TargaHeader(1, 1, 1, 8, 0, 1, 2, 24) + map + Bytes().B(1).Data, 0, 0,
         0xFF3C3228, 0xFF000000},
        {"bottom-up: first file row at the bottom",
         TargaHeader(3, 1, 2, 8) + Bytes().B(1).B(2).Data, 0, 1, 0xFF010101, 0xFF000000},
        {"top-down by the top bit", TargaHeader(3, 1, 2, 8, 0x20) + Bytes().B(1).B(2).Data, 0, 0,
         0xFF010101, 0xFF000000},
        {"top-down by the left bit", TargaHeader(3, 1, 2, 8, 0x10) + Bytes().B(1).B(2).Data, 0, 0,
         0xFF010101, 0xFF000000},
        {"RLE run of 128", TargaHeader(11, 128, 1, 8) + Bytes().B(0xFF).B(9).Data, 127, 0,
         0xFF090909, 0xFF000000},
        {"RLE true colour literal",
         TargaHeader(10, 2, 1, 24) + Bytes().B(1).B(1).B(2).B(3).B(4).B(5).B(6).Data, 1, 0,
         0xFF060504, 0xFF000000},
        // A run that passes the row's end is cut there; the next row starts
        // at the next packet.
        {"RLE run cut at the row's end",
         TargaHeader(11, 2, 2, 8, 0x20) + Bytes().B(0x82).B(7).B(0x81).B(8).Data, 0, 1, 0xFF080808,
         0xFF000000},
        {"RLE colour map", TargaHeader(9, 3, 1, 8, 0, 1, 2, 24) + map + Bytes().B(0x82).B(0).Data,
         2, 0, 0xFF1E140A, 0xFF000000},
    };
    for (const Case &c : cases) {
        TTarga targa;
        int changes = 0;
        targa.SetOnChange([&] { ++changes; });
        // The return value is the number of bytes used, which has to be the whole file, and a load
        // reports exactly one change.
        ASSERT_EQ(targa.LoadFromBytes(c.File), c.File.size()) << c.Name;
        EXPECT_EQ(At(targa.Bitmap(), c.X, c.Y), c.Color) << c.Name;
        EXPECT_EQ(At(targa.AlphaChannel(), c.X, c.Y), c.Alpha) << c.Name;
        EXPECT_EQ(changes, 1) << c.Name;
    }
}

TEST(Targa, KindsAndDepths)
{
    TTarga targa;
    // The packet byte 0 announces a single literal pixel of four bytes.
    targa.LoadFromBytes(TargaHeader(10, 1, 1, 32) + Bytes().B(0).B(1).B(2).B(3).B(4).Data);
    EXPECT_EQ(targa.TargaType(), ttRLETrueColorImage);
    EXPECT_EQ(targa.ColorDepth(), cd32bit);
    EXPECT_TRUE(targa.IncludeAlphaChannel());
    // No image data: blank bitmaps of the header's size.
    targa.LoadFromBytes(TargaHeader(0, 3, 2, 0));
    EXPECT_EQ(targa.TargaType(), ttNoImageData);
    EXPECT_EQ(targa.Bitmap().Width, 3);
    EXPECT_EQ(targa.Height(), 2);
    EXPECT_FALSE(targa.IncludeAlphaChannel());
}

// Crafted files end in a clear error, never in a huge frame or a read past the end.
TEST(Targa, MalformedFilesGiveClearErrors)
{
    struct Case {
        const char *Name;
        QByteArray File;
        const char *Error;
    };
    // The sizes miss narrowly or by far: 2 by 2 pixels of 3 bytes need 12 and get 11, a map of 300
    // entries needs 900 and gets 20, and the run 0x81 needs a 3-byte pixel and gets one byte. The
    // huge sizes have to be refused before memory is taken for them.
    const Case cases[] = {
        {"header cut short", TargaHeader(2, 1, 1, 24).left(10), "Stream read error"},
        {"pixels cut short", TargaHeader(2, 2, 2, 24) + QByteArray(11, 'x'), "Stream read error"},
        {"colour map cut short", TargaHeader(1, 1, 1, 8, 0, 1, 300, 24) + QByteArray(20, 'x'),
         "Stream read error"},
        {"run cut short", TargaHeader(10, 2, 1, 24) + Bytes().B(0x81).B(1).Data,
         "Stream read error"},
        {"more pixels than the packets can hold",
         TargaHeader(11, 16000, 16000, 8) + QByteArray(4, 'x'), "Invalid Targa format"},
        {"huge width", TargaHeader(2, 60000, 1, 8) + QByteArray(60000, 'x'),
         "Invalid Targa format"},
        {"RLE pixels beyond the bytes", TargaHeader(11, 1000, 1000, 8) + QByteArray(100, 0),
         "Stream read error"},
        {"blank but huge", TargaHeader(0, 10000, 10000, 0), "Invalid Targa format"},
    };
    for (const Case &c : cases) {
        TTarga targa;
        EXPECT_EQ(ImageFormatsErrorOf([&] { targa.LoadFromBytes(c.File); }), c.Error) << c.Name;
    }
}

TEST(Targa, ContentTestNeedsMoreThan22BytesAndModestSizes)
{
    const QByteArray oneByOne32 = TargaHeader(2, 1, 1, 32) + Bytes().B(1).B(2).B(3).B(0).Data;
    ASSERT_EQ(oneByOne32.size(), 22);
    auto isTarga = [](const QByteArray &AHeader) {
        return TTarga::IsTargaHeader(reinterpret_cast<const uchar *>(AHeader.constData()));
    };
    // A width of 1000 is the largest accepted here and 1001 is already refused. Zero width, image
    // type 4, colour map type 2 and map entries of 8 bits fail as well.
    EXPECT_TRUE(isTarga(TargaHeader(2, 1000, 1000, 24)));
    EXPECT_FALSE(isTarga(TargaHeader(2, 1001, 1, 24)));
    EXPECT_FALSE(isTarga(TargaHeader(2, 0, 1, 24)));
    EXPECT_FALSE(isTarga(TargaHeader(4, 1, 1, 24)));
    EXPECT_FALSE(isTarga(TargaHeader(2, 1, 1, 24, 0, 2)));
    EXPECT_FALSE(isTarga(TargaHeader(2, 1, 1, 24, 0, 1, 1, 8)));

    // By content, our reader (which ignores the alpha of a 32-bit Targa) takes
    // a 23-byte file and not a 22-byte one.
    const QByteArray withID = Bytes().B(1).Raw(TargaHeader(2, 1, 1, 32).mid(1)).B(0).Data +
                              Bytes().B(1).B(2).B(3).B(0).Data;
    ASSERT_EQ(withID.size(), 23);
    QBuffer buffer;
    buffer.setData(withID);
    buffer.open(QIODevice::ReadOnly);
    TUniversalImage image;
    image.LoadFromStream(buffer);
    ASSERT_EQ(image.ImageCount(), 1);
    EXPECT_EQ(image.Image()->pixel(0, 0), 0xFF030201);
    EXPECT_EQ(buffer.pos(), 23);

    // A Targa of width 1001 is read through the extension.
    TestFolder folder;
    const QString name = folder.file(QStringLiteral("wide.tga"));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(TargaHeader(3, 1001, 1, 8) + QByteArray(1001, char(5)));
    file.close();
    TUniversalImage wide;
    wide.LoadFromFile(name);
    EXPECT_EQ(wide.Width(), 1001);
    EXPECT_EQ(wide.Image()->pixel(1000, 0), 0xFF050505);
}

TEST(IconImage, FramesAreReadAtTheirRecordedOffsets)
{
    // 2×2, 32 bits: bottom row first in the bits.
    const QByteArray argb = Bytes().D(0x80102030).D(0xFF405060).D(0x11111111).D(0x22222222).Data;
    // Two mask rows of 4 bytes each, no bit set.
    const QByteArray noMask = QByteArray(8, 0);
    // 2×1, 1 bit: pixel 0 palette 1 (red) and masked over non-black, pixel 1
    // palette 0 (black) and masked: transparent.
    const QByteArray mono =
        IconBitmap(2, 1, 1, {0x000000, 0xFF0000}, Bytes().B(0x80).B(0).B(0).B(0).Data,
                   Bytes().B(0xC0).B(0).B(0).B(0).Data);
    // 3×1, 4 bits: palette 2 (green), not masked.
    const QByteArray four =
        IconBitmap(3, 1, 4, QList<quint32>(16, 0x00FF00), Bytes().B(0x22).B(0x20).B(0).B(0).Data,
                   Bytes().B(0).B(0).B(0).B(0).Data);
    const QByteArray file = IconFile({
        {2, 2, IconBitmap(2, 2, 32, {}, argb, noMask), 7},
        {16, 16, PngBytes(5, 4, QColor(1, 2, 3)), 3},
        {2, 1, mono, 0},
        {3, 1, four, 5},
    });

    TIconImage icon;
    icon.LoadFromBytes(file);
    ASSERT_EQ(icon.ImageCount(), 4);
    EXPECT_FALSE(icon.IsCursor());

    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    TUniversalImage image;
    image.LoadFromStream(buffer);
    ASSERT_EQ(image.ImageCount(), 4);
    EXPECT_EQ(image.Images(0).size(), QSize(2, 2));
    EXPECT_EQ(image.Images(0).pixel(0, 1), 0x80102030u);
    EXPECT_EQ(image.Images(0).pixel(1, 0), 0x22222222u);
    // The directory entry says 16 by 16, so the size comes from the frame itself.
    EXPECT_EQ(image.Images(1).size(), QSize(5, 4)); // the PNG frame, decoded
    EXPECT_EQ(image.Images(1).pixel(4, 3), 0xFF010203u);
    // A masked pixel turns transparent only where its colour is black; the masked red one comes
    // out as opaque black.
    EXPECT_EQ(image.Images(2).pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(image.Images(2).pixel(1, 0), 0x00000000u);
    EXPECT_EQ(image.Images(3).pixel(2, 0), 0xFF00FF00u);
    // The frames were read out of order, yet the stream must end up behind the whole file.
    EXPECT_EQ(buffer.pos(), file.size());

    // Loading again appends; a negative index draws the first frame, an empty
    // image draws nothing.
    buffer.seek(0);
    image.LoadFromStream(buffer);
    EXPECT_EQ(image.ImageCount(), 8);
    QImage canvas(3, 3, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        // The painter lives in its own block because it must be finished before the pixels are
        // read. Index 9 is past the eight frames and draws nothing, like the empty image.
        QPainter p(&canvas);
        TUniversalImage().DrawTo(p, 0, 0, -1);
        image.DrawTo(p, 1, 1, 9);
    }
    EXPECT_EQ(canvas.pixel(1, 1), 0xFFFFFFFFu);
    {
        QPainter p(&canvas);
        image.DrawTo(p, 1, 1, -1);
    }
    // The frame was drawn at (1, 1), so this is its pixel (1, 1): the second value stored, because
    // the bottom row comes first.
    EXPECT_EQ(canvas.pixel(2, 2), 0xFF405060u);
}

TEST(IconImage, TwoBitmapsAndOnePngGiveThreeFramesAndCursorsTheirHotSpots)
{
    const QByteArray bits =
        IconBitmap(1, 1, 24, {}, Bytes().B(1).B(2).B(3).B(0).Data, Bytes().D(0).Data);
    const QByteArray file =
        IconFile({{1, 1, bits}, {0, 0, PngBytes(256, 256, Qt::red)}, {1, 1, bits}}, 2);
    TIconImage icon;
    icon.LoadFromBytes(file);
    ASSERT_EQ(icon.ImageCount(), 3);
    EXPECT_TRUE(icon.IsCursor());
    EXPECT_EQ(icon.Images(0).HotSpot, QPoint(3, 4));
    EXPECT_EQ(icon.GetImageSizes(1), QPoint(256, 256)); // 0 in the directory means 256
    QByteArray png;
    // Only a frame stored as PNG can be handed out as such; for a bitmap frame the answer is
    // false.
    EXPECT_TRUE(icon.GetPng(1, png));
    EXPECT_FALSE(icon.GetPng(0, png));

    TestFolder folder;
    const QString name = folder.file(QStringLiteral("arrow.CUR"));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    TUniversalImage image;
    image.LoadFromFile(name);
    ASSERT_EQ(image.ImageCount(), 3);
    EXPECT_EQ(image.Images(2).pixel(0, 0), 0xFF030201u);
    EXPECT_EQ(image.Images(1).width(), 256);
}

TEST(IconImage, MalformedFilesGiveClearErrors)
{
    const QByteArray bits =
        IconBitmap(2, 2, 8, QList<quint32>(256, 0), QByteArray(8, 0), QByteArray(8, 0));
    QByteArray pastTheEnd = IconFile({{2, 2, bits}});
    // The directory still records the full size, so the entry now reaches one byte past the end.
    pastTheEnd.chop(1);
    QByteArray hugeOffset = IconFile({{2, 2, bits}});
    // Bytes 18 to 21 are the offset field of the first entry: 6 for the header plus 12 into the
    // entry. The value becomes 0x7FFFFFFF, where adding the frame's size in 32-bit signed
    // arithmetic would overflow.
    hugeOffset[18] = char(0xFF), hugeOffset[19] = char(0xFF), hugeOffset[20] = char(0xFF),
    hugeOffset[21] = char(0x7F);
    struct Case {
        const char *Name;
        QByteArray File;
        const char *Error;
    };
    const Case cases[] = {
        {"entry too short for its bitmap", IconFile({{2, 2, bits.left(bits.size() - 1)}}),
         "Invalid icon format"},
        {"entry past the end of the file", pastTheEnd, "Invalid icon format"},
        {"offset far past the end", hugeOffset, "Invalid icon format"},
        {"directory cut short", IconFile({{2, 2, bits}}).left(12), "Invalid icon format"},
        {"header cut short", QByteArray("\0\0\1", 3), "Stream read error"},
        {"huge bitmap", IconFile({{2, 2, IconBitmap(100000, 100000, 32, {}, {}, {})}}),
         "Invalid icon format"},
        {"negative height",
         IconFile({{2, 2, IconBitmap(2, -2, 32, {}, QByteArray(16, 0), QByteArray(8, 0))}}),
         "Invalid icon format"},
        {"unknown bit count",
         IconFile({{2, 2, IconBitmap(2, 2, 7, {}, QByteArray(64, 0), QByteArray(8, 0))}}),
         "Invalid icon format"},
    };
    for (const Case &c : cases) {
        TIconImage icon;
        EXPECT_EQ(ImageFormatsErrorOf([&] { icon.LoadFromBytes(c.File); }), c.Error) << c.Name;
    }
    // An icon without entries has nothing to show.
    QBuffer empty;
    // A complete 6-byte header with an entry count of 0. The length is given because the text
    // contains zero bytes.
    empty.setData(QByteArray("\0\0\1\0\0\0", 6));
    empty.open(QIODevice::ReadOnly);
    TUniversalImage image;
    EXPECT_EQ(ImageFormatsErrorOf([&] { image.LoadFromStream(empty); }), "Stream read error");
}

TEST(UniversalImage, SavesAndConvertsThroughTheCodecs)
{
    TUniversalImage image;
    // There is no frame to save yet, so saving has to fail instead of writing an empty file.
    EXPECT_EQ(ImageFormatsErrorOf([&] {
                  QBuffer out;
                  out.open(QIODevice::WriteOnly);
                  image.SaveAsPng(out);
              }),
              "Invalid GDI+ operation (2)");

    QBuffer source;
    source.setData(PngBytes(6, 3, QColor(200, 10, 10)));
    source.open(QIODevice::ReadOnly);
    image.LoadFromStream(source);
    ASSERT_EQ(image.ImageCount(), 1);
    EXPECT_EQ(image.Width(), 6);
    EXPECT_EQ(image.Height(), 3);

    QBuffer png;
    png.open(QIODevice::WriteOnly);
    // These six bytes must stay in front, and the PNG signature has to follow right after them.
    png.write("prefix"); // saving writes at the position
    image.SaveAsPng(png);
    EXPECT_TRUE(png.data().mid(6).startsWith("\x89PNG"));

    TestFolder folder;
    const QString jpegName = folder.file(QStringLiteral("photo.jpg"));
    image.SaveAsJpeg(jpegName);
    TUniversalImage jpeg;
    jpeg.LoadFromFile(jpegName);
    EXPECT_EQ(jpeg.Images(0).size(), QSize(6, 3));
    // JPEG is lossy, so the red value is only compared within 12.
    EXPECT_NEAR(qRed(jpeg.Images(0).pixel(3, 1)), 200, 12);

    // The earlier load left the stream at its end, so it is rewound before converting.
    source.seek(0);
    QBuffer converted;
    converted.open(QIODevice::WriteOnly);
    TUniversalImage::ConvertToJpeg(source, converted);
    EXPECT_TRUE(converted.data().startsWith("\xFF\xD8"));

    QBuffer junk;
    junk.setData(QByteArray("this is no image at all"));
    junk.open(QIODevice::ReadOnly);
    EXPECT_EQ(ImageFormatsErrorOf([&] { image.LoadFromStream(junk); }), "Invalid GDI+ operation (13)");
    // A failed load must leave the image loaded before it in place.
    EXPECT_EQ(image.ImageCount(), 1);
}
