/*
 * Loads a TKnot tree from a file and saves it back. A file that opens with one of two
 * little-endian 32-bit markers holds the tree's text as a zlib stream; anything else is parsed as
 * plain UTF-8 text. Reading goes from the raw bytes through the marker test and Inflate to
 * LoadFromBuffer, and ReadTreeFile decides what becomes of errors. Writing produces the marked
 * form only, then replaces the file and sets its permissions.
 */
#include "cuTreeFile.h"

#include "cuApplicationSession.h"
#include "cuAtomicFile.h"
#include "cuKnot.h"
#include "cuLocalization.h"
#include "cuLog.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <sys/stat.h>
#include <zlib.h>

namespace
{

constexpr TLocalizedString sInvalidFileHeader{u"Invalid file header", u"Неверный заголовок файла"};
constexpr TLocalizedString sErrorRead{u"Error read %1 (%2 bytes)",
                                      u"Ошибка чтения %1 (размер файла %2 байт)"};

// The two markers differ in the flag they carry: 1000000000 loads with AUnitedRecords false,
// 1000000001 with true.
constexpr qint32 kMarker = 1000000000;
constexpr qint32 kMarkerUnitedRecords = 1000000001;
constexpr qint64 kLargeFileSize = 0x200000;
// Inflated text above this size is taken for a damaged (or hostile) file.
constexpr qint64 kMaxInflatedSize = qint64(1) << 30;

[[noreturn]] void InvalidStructure()
{
    throw EReadProtectedFile(QStringLiteral("Invalid file structure"));
}

// The zlib stream that follows the marker, inflated. Damaged, truncated or
// oversized streams raise "Invalid file structure".
QByteArray Inflate(QByteArrayView ACompressed)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        InvalidStructure();
    struct End {
        z_stream &s;
        ~End() { inflateEnd(&s); }
    } end{stream};

    QByteArray result;
    const qsizetype chunk = 1 << 16;
    qsizetype consumed = 0;
    for (;;) {
        // avail_in is a 32-bit count, so long input is handed over in slices of at most 1 GiB, the
        // next one only when zlib has used up the last.
        if (stream.avail_in == 0 && consumed < ACompressed.size()) {
            const qsizetype take = qMin<qsizetype>(ACompressed.size() - consumed, 1 << 30);
            stream.next_in =
                reinterpret_cast<Bytef *>(const_cast<char *>(ACompressed.data()) + consumed);
            stream.avail_in = uInt(take);
            consumed += take;
        }
        const qsizetype used = result.size();
        // Tested before room for another 65,536 bytes is made, so a small file that expands
        // enormously is stopped before it takes the memory.
        if (used + chunk > kMaxInflatedSize)
            InvalidStructure();
        if (result.capacity() < used + chunk)
            result.reserve(qMax(2 * result.capacity(), used + chunk));
        result.resize(used + chunk);
        stream.next_out = reinterpret_cast<Bytef *>(result.data() + used);
        stream.avail_out = uInt(chunk);
        const int status = inflate(&stream, Z_NO_FLUSH);
        result.resize(used + (chunk - qsizetype(stream.avail_out)));
        if (status == Z_STREAM_END)
            break;
        // Z_BUF_ERROR: no progress possible, the stream is cut short.
        if (status != Z_OK)
            InvalidStructure();
        if (stream.avail_in == 0 && consumed == ACompressed.size() && stream.avail_out != 0)
            InvalidStructure(); // all input used, output not full: truncated
    }
    return result;
}

QByteArray Deflate(const QByteArray &AData)
{
    // compressBound gives the worst-case size, so the buffer cannot be too small; compress2 then
    // overwrites size with the real length.
    uLongf size = compressBound(uLong(AData.size()));
    QByteArray result(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(result.data()), &size,
                  reinterpret_cast<const Bytef *>(AData.constData()), uLong(AData.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        throw Exception(QStringLiteral("zlib compression failed"));
    result.truncate(qsizetype(size));
    return result;
}

void LoadTreeFile(TKnot *AKnot, const QString &AFileName, bool &AUnitedRecords, qint64 &ASize)
{
    QByteArray data = ReadFileBytes(AFileName);
    ASize = data.size();
    if (ASize > kLargeFileSize)
        LogInfo(QStringLiteral("LargeFile ") + QFileInfo(AFileName).fileName() + u' ' +
                QString::number(ASize));

    // A file shorter than the marker reads as zeros beyond its end.
    uchar head[4] = {0, 0, 0, 0};
    memcpy(head, data.constData(), size_t(qMin<qsizetype>(4, data.size())));
    const qint32 marker = qFromLittleEndian<qint32>(head);

    if (marker == kMarker || marker == kMarkerUnitedRecords) {
        AUnitedRecords = marker == kMarkerUnitedRecords;
        QByteArray text = Inflate(QByteArrayView(data).sliced(qMin<qsizetype>(4, data.size())));
        data = QByteArray(); // the raw bytes are no longer needed
        AKnot->LoadFromBuffer(text);
        if (AKnot->InvalidStructure())
            InvalidStructure();
        return;
    }
    // Plain text: the byte-order mark is skipped when it is there.
    const bool bom = data.startsWith("\xEF\xBB\xBF");
    AKnot->LoadFromBuffer(data, QStringConverter::Utf8, bom);
    if (AKnot->InvalidStructure())
        throw EReadProtectedFile(LoadLocalizedString(sInvalidFileHeader) + QStringLiteral(": ") +
                                 QString::number(marker));
    // Plain text has no marker to carry the flag, so the tree itself is asked, and one that lacks
    // the value counts as united.
    AUnitedRecords = AKnot->ReadBool(QStringLiteral("UnitedRecords"), true);
}

} // namespace

// A normal return does not prove that the file was read: in silent mode the error is only logged,
// and for a name containing "{}" it is dropped. AKnot then holds whatever loading left in it, and
// AUnitedRecords may already have been set from the marker.
void ReadTreeFile(TKnot *AKnot, const QString &AFileName, bool &AUnitedRecords)
{
    AUnitedRecords = false;
    // Stays -1 in the message when the read itself fails; LoadTreeFile sets it before it parses
    // anything.
    qint64 size = -1;
    try {
        LoadTreeFile(AKnot, AFileName, AUnitedRecords, size);
    } catch (const Exception &E) {
        const QString text = FormatLocalizedString(
            sErrorRead, {QFileInfo(AFileName).fileName(), QString::number(size)});
        if (ApplicationSession()->Silent()) {
            LogErrorEx(text, E);
            return;
        }
        // Transaction files that changed no table.
        if (AFileName.contains(QStringLiteral("{}")))
            return;
        throw EReadProtectedFile(text + QStringLiteral(":\r\n") + E.Message());
    }
}

// Returns the size on disk, marker included. With AClearSelf the tree is cleared before the file
// is written, so a failed write does not leave it in memory. The file reads back with
// AUnitedRecords false.
qint64 WriteTreeFile(TKnot *AKnot, const QString &AFileName, bool AClearSelf)
{
    QByteArray text = AKnot->SaveToBytes(QStringConverter::Utf8, true, AClearSelf);
    if (AClearSelf)
        AKnot->Clear();
    QByteArray data(4, Qt::Uninitialized);
    qToLittleEndian<qint32>(kMarker, data.data());
    data += Deflate(text);
    text = QByteArray();
    ReplaceFileAtomically(AFileName, data);
    // The replacement puts a new file with its own mode under the name, so access has to be
    // granted after it, on each save.
    GrantEveryoneFileAccess(AFileName);
    return data.size();
}

// Tries twice, 550 ms apart, blocking the calling thread meanwhile. A second failure is logged and
// not raised.
void GrantEveryoneFileAccess(const QString &AFileName)
{
    const QByteArray path = QFile::encodeName(AFileName);
    // chmod rather than QFile::setPermissions: its errno is the code to log.
    auto grant = [&] { return ::chmod(path.constData(), 0666) == 0 ? 0 : errno; };
    int error = grant();
    if (error == 0)
        return;
    QThread::msleep(550);
    error = grant();
    if (error != 0)
        LogError(QStringLiteral("SetNamedSecurityInfo ") + AFileName + QStringLiteral(": error ") +
                 QString::number(error));
}
