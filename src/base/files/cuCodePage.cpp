/*
 * Converts between bytes and Qt strings for Windows-1251 and the Unicode encodings.
 * DecodeTextWithBom picks the decoder from the leading bytes and, finding no mark, tries strict
 * UTF-8 before falling back to Windows-1251. Both Windows-1251 directions share one table for 0x80
 * to 0xBF and use arithmetic above it, so they must change together.
 */
#include "base/files/cuCodePage.h"

#include <QHash>
#include <QStringDecoder>

namespace
{

// A fixed table rather than the platform's converters, so that the result
// never depends on how Qt was built. 0x98 (unassigned) maps to U+0098 as
// Windows does; 0xC0..0xFF are U+0410..U+044F.
constexpr char16_t kWindows1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// Callers have already cut off the mark; the flag keeps a further U+FEFF at the start as content
// instead of dropping it.
QString CodePageDecode(QByteArrayView ABytes, QStringConverter::Encoding AEncoding)
{
    QStringDecoder decoder(AEncoding, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(ABytes);
}

} // namespace

QString DecodeWindows1251(QByteArrayView ABytes)
{
    // One byte makes one UTF-16 unit, so the size is known and the loop fills every place left
    // uninitialised here.
    QString result(ABytes.size(), Qt::Uninitialized);
    QChar *out = result.data();
    for (const char c : ABytes) {
        const uchar b = uchar(c);
        char16_t u = b;
        // 0xC6 is 6 past 0xC0 and gives U+0416.
        if (b >= 0xC0)
            u = char16_t(0x0410 + (b - 0xC0));
        else if (b >= 0x80)
            u = kWindows1251High[b - 0x80];
        *out++ = QChar(u);
    }
    return result;
}

QByteArray EncodeWindows1251(QStringView AText)
{
    // The table turned round, built once on the first call. U+0410 to U+044F are not in it, as the
    // loop computes those.
    static const QHash<char16_t, uchar> high = [] {
        QHash<char16_t, uchar> map;
        for (int i = 0; i < 64; ++i)
            map.insert(kWindows1251High[i], uchar(0x80 + i));
        return map;
    }();
    QByteArray result(AText.size(), Qt::Uninitialized);
    char *out = result.data();
    // Works by UTF-16 unit, so a character outside the basic plane, held as two surrogates,
    // becomes two question marks.
    for (const QChar ch : AText) {
        const char16_t u = ch.unicode();
        if (u < 0x80)
            *out++ = char(u);
        else if (u >= 0x0410 && u <= 0x044F)
            *out++ = char(0xC0 + (u - 0x0410));
        else
            *out++ = char(high.value(u, '?'));
    }
    return result;
}

QString DecodeUtf8OrWindows1251(QByteArrayView ABytes)
{
    // Stateless makes a sequence cut off at the end count as an error, where a stateful decoder
    // would wait for more bytes.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // Assigning to a QString runs the decoding, so hasError is meaningful only after this line.
    QString text = decoder.decode(ABytes);
    if (!decoder.hasError())
        return text;
    return DecodeWindows1251(ABytes);
}

QString DecodeTextWithBom(QByteArrayView ABytes)
{
    // A mark settles the encoding: invalid bytes after it do not lead to Windows-1251.
    if (ABytes.startsWith("\xEF\xBB\xBF"))
        return CodePageDecode(ABytes.sliced(3), QStringConverter::Utf8);
    if (ABytes.startsWith("\xFF\xFE"))
        return CodePageDecode(ABytes.sliced(2), QStringConverter::Utf16LE);
    if (ABytes.startsWith("\xFE\xFF"))
        return CodePageDecode(ABytes.sliced(2), QStringConverter::Utf16BE);
    return DecodeUtf8OrWindows1251(ABytes);
}
