/*
 * Handles the segments that precede the picture data of a JPEG file. JpegWalk is the shared base:
 * it splits the bytes into segments and reports where the rest begins, and both reading and
 * stripping work from that list, so they agree on what counts as metadata. ResetImageMetadata
 * joins the parts: it reads the file, has the installed turner rotate the picture if the Exif
 * orientation asks for it, then strips and replaces the file. The turner is the one piece of
 * shared state and has to be installed beforehand for rotated pictures to be processed.
 */
#include "sync/files/unJPEGMetadata.h"

#include "base/files/cuAtomicFile.h"
#include "base/files/cuFileUtils.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"

#include <QFile>
#include <QFileInfo>

#include <vector>

namespace
{

// One segment of the header part: its marker and where its payload lies
// (after the two length bytes); the whole segment spans [Begin, End).
struct TJPEGSegment {
    quint8 Marker = 0;
    qsizetype Begin = 0;
    qsizetype PayloadBegin = 0;
    qsizetype End = 0;
};

constexpr quint8 kJPEGSOI = 0xD8;
constexpr quint8 kJPEGEOI = 0xD9;
constexpr quint8 kJPEGSOS = 0xDA;
constexpr quint8 kJPEGAPP1 = 0xE1;
constexpr quint8 kJPEGAPP13 = 0xED;
constexpr quint16 kJPEGOrientationTag = 0x0112;

// The cast matters: where char is signed, a raw 0xFF byte would compare as -1 and no marker would
// match.
quint8 JpegByte(QByteArrayView B, qsizetype AIndex)
{
    return quint8(B[AIndex]);
}

// The segments up to and including SOS (whose payload is the scan header),
// or up to EOI; the position after the last one in ARest. False when the
// bytes are no JPEG file or a segment runs past the end.
bool JpegWalk(QByteArrayView B, std::vector<TJPEGSegment> &ASegments, qsizetype &ARest)
{
    ASegments.clear();
    if (B.size() < 4 || JpegByte(B, 0) != 0xFF || JpegByte(B, 1) != kJPEGSOI)
        return false;
    qsizetype pos = 2;
    for (;;) {
        if (pos >= B.size() || JpegByte(B, pos) != 0xFF)
            return false;
        // Begin stays on the first 0xFF, so fill bytes belong to the segment and are dropped or
        // copied with it.
        const qsizetype begin = pos;
        while (pos < B.size() && JpegByte(B, pos) == 0xFF) // fill bytes
            ++pos;
        if (pos >= B.size())
            return false;
        const quint8 marker = JpegByte(B, pos++);
        // EOI carries no length bytes, so its payload is empty and the walk ends here.
        if (marker == kJPEGEOI) {
            ASegments.push_back({marker, begin, pos, pos});
            ARest = pos;
            return true;
        }
        if (marker == 0x00 || marker == kJPEGSOI || (marker >= 0xD0 && marker <= 0xD7) ||
            marker == 0x01)
            return false; // no stand-alone marker belongs before the scan
        if (pos + 2 > B.size())
            return false;
        // The length is big-endian and counts its own two bytes: 00 10 means 16, so 14 payload
        // bytes follow and the next segment starts 16 bytes after pos. A value under 2 is
        // therefore impossible.
        const qsizetype length = (qsizetype(JpegByte(B, pos)) << 8) | JpegByte(B, pos + 1);
        if (length < 2 || pos + length > B.size())
            return false;
        ASegments.push_back({marker, begin, pos + 2, pos + length});
        pos += length;
        // Behind the scan header comes coded picture data without a length, so the walk cannot go
        // on past it.
        if (marker == kJPEGSOS) {
            ARest = pos;
            return true;
        }
    }
}

QByteArrayView JpegPayload(QByteArrayView B, const TJPEGSegment &S)
{
    return B.sliced(S.PayloadBegin, S.End - S.PayloadBegin);
}

bool JpegIsExif(QByteArrayView P)
{
    return P.startsWith(QByteArrayView("Exif\0\0", 6));
}

// Covers both the main XMP packet and its extension segments. The lengths are explicit because the
// closing zero byte is part of the match.
bool JpegIsXMP(QByteArrayView P)
{
    return P.startsWith(QByteArrayView("http://ns.adobe.com/xap/1.0/\0", 29)) ||
           P.startsWith(QByteArrayView("http://ns.adobe.com/xmp/extension/\0", 35));
}

bool JpegIsIPTC(QByteArrayView P)
{
    return P.startsWith(QByteArrayView("Photoshop 3.0\0", 14));
}

// APP1 and APP13 may also hold other data, so the marker alone does not decide: such a segment
// with an unknown signature is kept.
bool JpegIsMetadata(QByteArrayView B, const TJPEGSegment &S)
{
    const QByteArrayView payload = JpegPayload(B, S);
    if (S.Marker == kJPEGAPP1)
        return JpegIsExif(payload) || JpegIsXMP(payload);
    return S.Marker == kJPEGAPP13 && JpegIsIPTC(payload);
}

// The orientation of an Exif payload ("Exif\0\0" and a TIFF structure), 0
// when it has none or the structure is broken.
int JpegExifOrientation(QByteArrayView P)
{
    // Needs a payload that JpegIsExif has accepted; a shorter one could not be sliced at 6.
    const QByteArrayView tiff = P.sliced(6);
    if (tiff.size() < 8)
        return 0;
    bool little;
    if (tiff.startsWith("II"))
        little = true;
    else if (tiff.startsWith("MM"))
        little = false;
    else
        return 0;
    // Neither reader checks bounds, so callers do it first. The bytes 01 12 give 0x0112 in an "MM"
    // file, and 12 01 give the same in an "II" file.
    const auto u16 = [&](qsizetype AAt) -> quint32 {
        const quint32 a = quint8(tiff[AAt]), b = quint8(tiff[AAt + 1]);
        return little ? a | (b << 8) : (a << 8) | b;
    };
    const auto u32 = [&](qsizetype AAt) -> quint32 {
        return little ? u16(AAt) | (u16(AAt + 2) << 16) : (u16(AAt) << 16) | u16(AAt + 2);
    };
    if (u16(2) != 42)
        return 0;
    const quint32 ifd = u32(4);
    // Offsets count from the start of the TIFF structure, whose header takes 8 bytes; the 2 more
    // are the entry count.
    if (ifd < 8 || qsizetype(ifd) + 2 > tiff.size())
        return 0;
    const quint32 count = u16(ifd);
    for (quint32 i = 0; i < count; ++i) {
        // An entry takes 12 bytes: tag, type, count, and the value at offset 8. With the directory
        // at 8, entry 1 starts at 8 + 2 + 12 = 22.
        const qsizetype entry = qsizetype(ifd) + 2 + qsizetype(i) * 12;
        if (entry + 12 > tiff.size())
            return 0;
        if (u16(entry) != kJPEGOrientationTag)
            continue;
        const quint32 type = u16(entry + 2);
        if (type == 3) // SHORT, kept in the first two bytes of the value
            return int(u16(entry + 8));
        if (type == 4) // LONG
            return int(u32(entry + 8));
        return 0;
    }
    return 0;
}

// The static is created on first use, so installing a turner does not depend on the initialization
// order of other files.
TJPEGTurner &JpegTurner()
{
    static TJPEGTurner turner;
    return turner;
}

} // namespace

TJPEGMetadata ReadJPEGMetadata(QByteArrayView ABytes)
{
    TJPEGMetadata info;
    std::vector<TJPEGSegment> segments;
    qsizetype rest = 0;
    if (!JpegWalk(ABytes, segments, rest))
        return info;
    info.IsJPEG = true;
    for (const TJPEGSegment &segment : segments) {
        const QByteArrayView payload = JpegPayload(ABytes, segment);
        if (segment.Marker == kJPEGAPP1 && JpegIsExif(payload)) {
            // The first Exif segment decides the orientation; this test has to come before HasExif
            // is set.
            if (!info.HasExif)
                info.Orientation = JpegExifOrientation(payload);
            info.HasExif = true;
        } else if (segment.Marker == kJPEGAPP1 && JpegIsXMP(payload)) {
            info.HasXMP = true;
        } else if (segment.Marker == kJPEGAPP13 && JpegIsIPTC(payload)) {
            info.HasIPTC = true;
        }
    }
    return info;
}

bool StripJPEGMetadata(QByteArrayView ABytes, QByteArray &AOut)
{
    AOut.clear();
    std::vector<TJPEGSegment> segments;
    qsizetype rest = 0;
    if (!JpegWalk(ABytes, segments, rest))
        return false;
    AOut.reserve(ABytes.size());
    AOut.append(ABytes.first(2));
    // Kept segments are copied byte for byte in their old order, so the result is as long as the
    // input exactly when nothing was removed.
    for (const TJPEGSegment &segment : segments)
        if (!JpegIsMetadata(ABytes, segment))
            AOut.append(ABytes.sliced(segment.Begin, segment.End - segment.Begin));
    AOut.append(ABytes.sliced(rest));
    return true;
}

bool IsJPEGFileName(const QString &AFileName)
{
    const QString ext = QFileInfo(AFileName).suffix().toLower();
    return ext == u"jpg" || ext == u"jpeg" || ext == u"jpe" || ext == u"jfif";
}

void SetJPEGTurner(TJPEGTurner ATurner)
{
    JpegTurner() = std::move(ATurner);
}

bool ResetImageMetadata(const QString &AFileName)
{
    if (!IsJPEGFileName(AFileName))
        return false;
    LogInfo(QStringLiteral("ResetImageMetadata.Execute"));
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        RaiseFileNotFound(AFileName);
    QByteArray bytes = file.readAll();
    file.close();
    const TJPEGMetadata info = ReadJPEGMetadata(bytes);
    if (!info.HasExif)
        return false;
    if (info.Orientation == 3 || info.Orientation == 6 || info.Orientation == 8) {
        LogInfo(QStringLiteral("ResetImageMetadata.Rotate"));
        // The turner rewrites the file on disk, so the bytes read earlier are stale and have to be
        // loaded again before stripping.
        if (JpegTurner() && JpegTurner()(AFileName, info.Orientation)) {
            QFile turned(AFileName);
            if (!turned.open(QIODevice::ReadOnly))
                RaiseFileNotFound(AFileName);
            bytes = turned.readAll();
        } else {
            // Without its orientation the picture would show turned: it is
            // kept as it is.
            LogWarning(QStringLiteral("ResetImageMetadata.RotateFailed ") + AFileName);
            return true;
        }
    }
    LogInfo(QStringLiteral("ResetImageMetadata.RemoveMetadataFromJPEG"));
    QByteArray stripped;
    // An equal size means there was nothing to strip, and the file is not written again.
    if (StripJPEGMetadata(bytes, stripped) && stripped.size() != bytes.size())
        ReplaceFileAtomically(AFileName, stripped);
    return true;
}
