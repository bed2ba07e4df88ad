#include "base/knots/cuTreeFile.h"

#include "base/files/cuAtomicFile.h"
#include "base/files/cuDeflate.h"
#include "base/files/cuGuardedFile.h"
#include "base/knots/cuKnot.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr TLocalizedString sInvalidFileHeader{u"Invalid file header", u"Неверный заголовок файла"};
constexpr TLocalizedString sErrorRead{u"Error read %1 (%2 bytes)",
                                      u"Ошибка чтения %1 (размер файла %2 байт)"};

constexpr qint32 kMarker = 1000000000;
constexpr qint32 kMarkerUnitedRecords = 1000000001;
constexpr qint64 kLargeFileSize = 0x200000;

[[noreturn]] void InvalidStructure()
{
    throw EReadProtectedFile(QStringLiteral("Invalid file structure"));
}

// The zlib stream that follows the marker, inflated. Damaged, truncated or
// oversized streams raise "Invalid file structure": the text may not outgrow
// the limits of the kind of file.
// Into AResult, whose memory is reused when it has room enough.
void InflateInto(QByteArrayView ACompressed, const TTreeFileLimits &ALimits, QByteArray &AResult)
{
    qint64 limit = ALimits.MaxInflatedSize;
    if (ALimits.MaxRatio > 0)
        limit = qMin(limit, qint64(ACompressed.size()) * ALimits.MaxRatio + ALimits.RatioSlack);
    // Knot texts shrink about tenfold: a guess of that, doubled while too
    // small (each try inflates from the start, twice the work at most).
    qint64 room = qMin(limit, qMax(qint64(ACompressed.size()) * 12, qint64(1) << 16));
    QByteArray &result = AResult;
    // Memory that served an earlier text is filled as far as it reaches
    // (within the limit) while it holds half the guess, which is twice what
    // such a text takes: a reader of many files of a slowly growing size
    // then inflates them all into the pages of the first rather than into
    // fresh ones whenever the guess outgrows the last.
    bool reuse = result.isDetached() && result.capacity() >= room / 2;
    for (;;) {
        if (reuse) {
            room = qMin(limit, qint64(result.capacity()));
            result.resize(qsizetype(room));
        } else {
            result = QByteArray(); // its memory serves the new one
            result = QByteArray(qsizetype(room), Qt::Uninitialized);
        }
        qsizetype produced = 0;
        bool moreRoom = false;
        if (ZlibInflateInto(ACompressed, result.data(), result.size(), produced, moreRoom)) {
            result.truncate(produced);
            return;
        }
        if (!moreRoom || room >= limit)
            InvalidStructure();
        room = qMin(limit, room * 2);
        reuse = false;
    }
}

QByteArray Deflate(const QByteArray &AData)
{
    QByteArray result = ZlibDeflate(AData);
    if (result.isEmpty() && !AData.isEmpty())
        throw Exception(QStringLiteral("zlib compression failed"));
    return result;
}

void LoadTreeFile(TKnot *AKnot, const QString &AFileName, bool &AUnitedRecords, qint64 &ASize,
                  const TTreeFileLimits &ALimits)
{
    // Neither a pipe nor a device nor a file larger than its text may be is
    // read; the error gives the size the file has.
    QByteArray data;
    try {
        data = ReadGuardedFile(AFileName, ALimits.MaxInflatedSize);
    } catch (const EFileRefused &E) {
        ASize = E.Size();
        throw;
    }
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
        QByteArray text;
        InflateInto(QByteArrayView(data).sliced(qMin<qsizetype>(4, data.size())), ALimits, text);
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
    AUnitedRecords = AKnot->ReadBool(QStringLiteral("UnitedRecords"), true);
}

} // namespace

bool TryInflateTreeFileText(QByteArrayView AFileBytes, const QString &AFileName,
                            const TTreeFileLimits &ALimits, QByteArray &AText,
                            bool &AUnitedRecords)
{
    if (AFileBytes.size() > ALimits.MaxInflatedSize || AFileBytes.size() < 4)
        return false;
    if (AFileBytes.size() > kLargeFileSize)
        LogInfo(QStringLiteral("LargeFile ") + QFileInfo(AFileName).fileName() + u' ' +
                QString::number(AFileBytes.size()));
    const qint32 marker = qFromLittleEndian<qint32>(AFileBytes.data());
    if (marker != kMarker && marker != kMarkerUnitedRecords)
        return false;
    try {
        InflateInto(AFileBytes.sliced(4), ALimits, AText);
    } catch (const Exception &) {
        return false;
    }
    AUnitedRecords = marker == kMarkerUnitedRecords;
    return true;
}

void ReadTreeFile(TKnot *AKnot, const QString &AFileName, bool &AUnitedRecords,
                  const TTreeFileLimits &ALimits)
{
    AUnitedRecords = false;
    qint64 size = -1;
    try {
        LoadTreeFile(AKnot, AFileName, AUnitedRecords, size, ALimits);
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

namespace
{

QByteArray TreeFileBytesOfBytes(const QByteArray &AText, int ALevel)
{
    QByteArray data(4, Qt::Uninitialized);
    qToLittleEndian<qint32>(kMarker, data.data());
    if (ALevel == 0) {
        data += Deflate(AText);
        return data;
    }
    const QByteArray stream = ZlibDeflate(AText, ALevel);
    if (stream.isEmpty() && !AText.isEmpty())
        throw Exception(QStringLiteral("zlib compression failed"));
    data += stream;
    return data;
}

} // namespace

QByteArray TreeFileBytes(TKnot *AKnot, bool AClearSelf, int ALevel)
{
    QByteArray text = AKnot->SaveToBytes(QStringConverter::Utf8, true, AClearSelf);
    if (AClearSelf)
        AKnot->Clear();
    return TreeFileBytesOfBytes(text, ALevel);
}

QByteArray TreeFileBytesOfText(const QString &AText, int ALevel)
{
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::WriteBom);
    const QByteArray text = encoder.encode(AText);
    return TreeFileBytesOfBytes(text, ALevel);
}

qint64 WriteTreeFile(TKnot *AKnot, const QString &AFileName, bool AClearSelf)
{
    const QByteArray data = TreeFileBytes(AKnot, AClearSelf);
    ReplaceFileAtomically(AFileName, data);
    return data.size();
}

bool CreateTreeFile(TKnot *AKnot, const QString &AFileName)
{
    return CreateFileAtomically(AFileName, TreeFileBytes(AKnot, false));
}

void GrantEveryoneFileAccess(const QString &AFileName)
{
    const QByteArray path = QFile::encodeName(AFileName);
    const mode_t mode = SharedFileMode(QFileInfo(AFileName).path());
    // On the open descriptor, never through a link planted under the name.
    auto grant = [&] {
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return errno;
        const int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
        ::close(fd);
        return error;
    };
    int error = grant();
    if (error == 0)
        return;
    if (error != ELOOP) {
        QThread::msleep(550);
        error = grant();
    }
    if (error != 0)
        LogError(QStringLiteral("SetNamedSecurityInfo ") + AFileName + QStringLiteral(": error ") +
                 QString::number(error));
}
