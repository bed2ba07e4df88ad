/*
 * Builds paths, lists files, and packs data with zlib or Base64, as free functions over Qt, POSIX
 * stat and zlib. WithSlash gives the program folder, the temporary folder and the folder of a
 * unique file their closing slash, so that names can simply be appended. Some functions throw on
 * failure, while others answer a special value such as -1 or an empty string. The shared state is
 * a mutex-guarded list of temporary files, emptied on request or when static objects are destroyed
 * at exit.
 */
#include "base/files/cuFileUtils.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuTextUtils.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUuid>

#include <zlib.h>

#include <algorithm>
#include <sys/stat.h>

namespace {

constexpr TLocalizedString sFileUtilsFileNotFound{u"File not found: %1", u"Файл не найден: %1"};
constexpr TLocalizedString sPathNotFound{u"Path not found: %1", u"Путь не найден: %1"};

QString WithSlash(const QString &AFolder)
{
    return AFolder.endsWith(u'/') ? AFolder : AFolder + u'/';
}

// Six digits allow about 16.7 million values, so two calls can give the same text;
// CreateUniqueFile therefore checks for a clash when it opens the file.
QString SixHexDigits()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).left(6).toUpper();
}

} // namespace

QString GetApplicationFolder()
{
    // applicationDirPath needs a QCoreApplication object. Before one exists, the /proc link gives
    // the path of the executable itself, so its last part is cut off below: /opt/app/bin/tool
    // becomes /opt/app/bin.
    QString folder = QCoreApplication::instance()
                         ? QCoreApplication::applicationDirPath()
                         : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!QCoreApplication::instance())
        folder = QFileInfo(folder).absolutePath();
    return WithSlash(folder);
}

QString GetTempFolder()
{
    return WithSlash(QDir::tempPath());
}

QString MakeTempFileName(const QString &AExt)
{
    if (!AExt.isEmpty())
        return GetTempFolder() + SixHexDigits() + u'.' + AExt;
    QTemporaryFile file(GetTempFolder() + QStringLiteral("FileXXXXXX"));
    // Without this the QTemporaryFile destructor would delete the file on return, and the name
    // handed out would no longer be reserved.
    file.setAutoRemove(false);
    if (!file.open())
        throw EOSError(file.errorString());
    return file.fileName();
}

std::unique_ptr<QFile> CreateUniqueFile(const QString &ATemplate, const QString &AExt,
                                        const QString &AFolder, QString &AFileName)
{
    // "%s" wins over "%d" even when "%d" stands earlier, and only that one occurrence is replaced:
    // "scan%d" with "png" gives a name such as scan3FA9C1.png.
    qsizetype pos = ATemplate.indexOf(QLatin1String("%s"));
    if (pos < 0)
        pos = ATemplate.indexOf(QLatin1String("%d"));
    if (pos < 0)
        throw Exception(
            QStringLiteral("CreateUniqueFile: the template \"%1\" has no %s or %d").arg(ATemplate));
    const QString folder = AFolder.isEmpty() ? GetTempFolder() : WithSlash(AFolder);
    for (int attempt = 0;; ++attempt) {
        QString name = folder + QString(ATemplate).replace(pos, 2, SixHexDigits());
        if (!AExt.isEmpty())
            name += u'.' + AExt;
        auto file = std::make_unique<QFile>(name);
        // NewOnly: another process that takes the same name in between is not overwritten.
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            AFileName = name;
            return file;
        }
        // Another name is drawn only if a file already stands there; other failures, such as a
        // missing folder, would repeat and are thrown at once. Attempts count from 0, so the
        // 1002nd clash throws as well.
        if (!QFileInfo::exists(name) || attempt > 1000)
            throw EOSError(file->errorString() + QStringLiteral(": ") + name);
    }
}

QString ExtractFileExtWithoutDot(const QString &AFileName)
{
    const QString name = QFileInfo(AFileName).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// Cuts at the last dot only: a.tar.gz gives a.tar, and .profile gives an empty string.
QString ExtractFileNameWithoutExt(const QString &AFileName)
{
    const QString name = QFileInfo(AFileName).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

// Compares the text of the absolute paths without resolving links, so a symbolic link and its
// target count as different.
bool SameFileNames(const QString &A, const QString &B)
{
    return QDir::cleanPath(QDir(A).absolutePath()) == QDir::cleanPath(QDir(B).absolutePath());
}

// AFolder is put in front exactly as given, so with AWithFolder it must already end in a slash.
// AList is not cleared first.
int GetFileList(const QString &AFolder, const QString &AMask, QStringList *AList, bool AWithExt,
                bool AWithFolder)
{
    // "*.*" takes names without a dot too, as on Windows.
    const QString pattern = AMask == QLatin1String("*.*") ? QStringLiteral("*") : AMask;
    // "*" and "*.ext", the usual masks, are a test of the name's end; any
    // other goes through the wildcard's expression.
    const QString tail = pattern.mid(1);
    // For "*.txt" the tail is ".txt" and endsWith decides; for "*" the tail is empty and each name
    // passes. "a*.txt" and "*.t?t" need the expression.
    const bool plain = pattern.startsWith(u'*') && !tail.contains(u'*') &&
                       !tail.contains(u'?') && !tail.contains(u'[');
    const QRegularExpression mask(plain ? QString()
                                        : QRegularExpression::wildcardToRegularExpression(pattern),
                                  QRegularExpression::CaseInsensitiveOption);
    // The names in the order QDir::Name gives, without a look at each file
    // beyond what the folder listing tells.
    QStringList names;
    QDirIterator it(AFolder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (plain ? name.endsWith(tail, Qt::CaseInsensitive) : mask.match(name).hasMatch())
            names.append(name);
    }
    if (AList) {
        std::sort(names.begin(), names.end());
        for (const QString &file : std::as_const(names)) {
            QString name = AWithExt ? file : ExtractFileNameWithoutExt(file);
            AList->append(AWithFolder ? AFolder + name : name);
        }
    }
    return int(names.size());
}

int CountFiles(const QString &AFolder, const QString &AMask)
{
    return GetFileList(AFolder, AMask, nullptr, false, false);
}

void GetFolderList(const QString &AFolder, QStringList &AList)
{
    for (const QString &name :
         QDir(AFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        if (!name.startsWith(u'.'))
            AList.append(name);
}

qint64 GetFileSizeByName(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.size();
}

// stat follows symbolic links, so the text describes the target. A file renamed over the old one
// has another inode, which shows the change even if size and time agree. The text is for
// comparing, not sorting.
QString FileVersionIdentity(const QString &AFileName)
{
    struct stat st {};
    if (::stat(QFile::encodeName(AFileName).constData(), &st) != 0)
        return QString();
    return QStringLiteral("%1:%2:%3:%4.%5")
        .arg(quint64(st.st_dev))
        .arg(quint64(st.st_ino))
        .arg(qint64(st.st_size))
        .arg(qint64(st.st_mtim.tv_sec))
        .arg(qint64(st.st_mtim.tv_nsec));
}

bool IsPlainFileName(const QString &S)
{
    if (S.isEmpty() || S == u"." || S == u".." || !S.isValidUtf16())
        return false;
    for (const QChar c : S)
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            return false;
    return true;
}

// The cut comes before the filter, so the result may be shorter than the limit, even empty.
// Unwanted characters are dropped, not replaced: "a/b:c" becomes "abc".
QString MakeValidFileName(const QString &S)
{
    static const QString forbidden = QStringLiteral("\"*/:<>?\\|");
    QString result;
    // Whole characters: a cut emoji would leave half of it in the name.
    for (QChar c : QStringView(S).left(WholeCharsLength(S, 260)))
        if (c.unicode() >= 32 && !forbidden.contains(c))
            result += c;
    return result;
}

void RaiseFileNotFound(const QString &AFileName)
{
    throw EFileError(FormatLocalizedString(sFileUtilsFileNotFound, {AFileName}));
}

void RaisePathNotFound(const QString &AFileName)
{
    throw EFileError(FormatLocalizedString(sPathNotFound, {AFileName}));
}

void CompressStream(QIODevice &ASource, QIODevice &ADest, bool AMaxLevel)
{
    if (!ASource.seek(0))
        throw EFileError(QStringLiteral("CompressStream: cannot rewind the source"));
    const QByteArray data = ASource.readAll();
    // ADest stays as it was, without even a zlib header; DecompressStream likewise takes an empty
    // source as no data.
    if (data.isEmpty())
        return;
    z_stream z{};
    if (deflateInit(&z, AMaxLevel ? Z_BEST_COMPRESSION : Z_DEFAULT_COMPRESSION) != Z_OK)
        throw EFileError(QStringLiteral("CompressStream: zlib error"));
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    int rc = Z_OK;
    // All input is present from the start, so each turn passes Z_FINISH and drains one buffer. A
    // compressed size of 150000 bytes takes three turns: 65536, 65536 and 18928 bytes.
    do {
        z.next_out = reinterpret_cast<Bytef *>(buffer.data());
        z.avail_out = uInt(buffer.size());
        rc = deflate(&z, Z_FINISH);
        const qint64 produced = buffer.size() - z.avail_out;
        if (rc == Z_STREAM_ERROR || ADest.write(buffer.constData(), produced) != produced) {
            // zlib's state has no destructor, so it is freed by hand before the exception leaves.
            deflateEnd(&z);
            throw EFileError(QStringLiteral("CompressStream: cannot write the compressed data"));
        }
    } while (rc != Z_STREAM_END);
    deflateEnd(&z);
    ADest.seek(0);
}

void DecompressStream(QIODevice &ASource, QIODevice &ADest)
{
    if (ASource.atEnd())
        return;
    // Takes everything from the current position, so ASource ends up at its end; bytes behind the
    // zlib stream are ignored.
    const QByteArray data = ASource.readAll();
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw EFileError(QStringLiteral("DecompressStream: zlib error"));
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    int rc = Z_OK;
    do {
        z.next_out = reinterpret_cast<Bytef *>(buffer.data());
        z.avail_out = uInt(buffer.size());
        rc = inflate(&z, Z_NO_FLUSH);
        const qint64 produced = buffer.size() - z.avail_out;
        // A truncated stream uses up its input without reaching Z_STREAM_END, and the next inflate
        // answers Z_BUF_ERROR. Chunks inflated in earlier turns are already in ADest when this
        // throws.
        const bool stalled = rc == Z_BUF_ERROR && z.avail_in == 0;
        if ((rc != Z_OK && rc != Z_STREAM_END) || stalled ||
            ADest.write(buffer.constData(), produced) != produced) {
            inflateEnd(&z);
            throw EFileError(QStringLiteral("DecompressStream: damaged compressed data"));
        }
    } while (rc != Z_STREAM_END);
    inflateEnd(&z);
    ADest.seek(0);
}

QString GetHTMLInlineImageFromFile(const QString &AFileName, const QString &AMimeType)
{
    LogInfo(QStringLiteral("GetHTMLInlineImageFromFile.Begin"));
    QString base64;
    try {
        QFile file(AFileName);
        if (!file.open(QIODevice::ReadOnly))
            RaiseFileNotFound(AFileName);
        const QByteArray encoded = file.readAll().toBase64();
        // The break goes between lines, not after the last: 100 bytes make 136 characters, written
        // as lines of 76 and 60.
        for (qsizetype i = 0; i < encoded.size(); i += 76) {
            if (i > 0)
                base64 += QStringLiteral("\r\n");
            base64 += QString::fromLatin1(encoded.mid(i, 76));
        }
    } catch (const std::exception &e) {
        // Nothing is rethrown, not even the error raised above for a file that does not open; a
        // half-built text is cleared.
        LogException(e);
        base64.clear();
    }
    LogInfo(QStringLiteral("GetHTMLInlineImageFromFile.End"));
    return QStringLiteral("data:") + AMimeType + QStringLiteral(";base64,") + base64;
}

namespace {

// Lock guards Names between threads. The destructor does not take it, so no thread may still add
// or delete names when static objects are destroyed.
struct TTemporaryFiles {
    QMutex Lock;
    QStringList Names;
    ~TTemporaryFiles()
    {
        for (const QString &name : Names)
            QFile::remove(name);
    }
};

TTemporaryFiles &TemporaryFiles()
{
    static TTemporaryFiles files;
    return files;
}

} // namespace

void AddTemporaryFileToDelete(const QString &AFileName)
{
    TTemporaryFiles &files = TemporaryFiles();
    QMutexLocker lock(&files.Lock);
    files.Names.append(AFileName);
}

void DeleteTemporaryFiles()
{
    TTemporaryFiles &files = TemporaryFiles();
    QMutexLocker lock(&files.Lock);
    for (const QString &name : files.Names)
        QFile::remove(name);
    // Cleared so that the destructor does not try these names again; a file made later under the
    // same name must be added anew.
    files.Names.clear();
}
