/*
 * Turns logged texts into stamped lines and writes them through to the file one by one. The free
 * routines look up the main log, its methods choose the level letter, and all meet in WriteLine,
 * which cuts the text, shows it to the observer and then writes under the log's mutex. Passing the
 * size limit there opens the next file; opening a file may delete surplus old ones, which logs
 * lines in turn. That loop back into WriteLine is why the mutex is recursive and the rolling state
 * is a flag.
 */
#include "base/process/cuLog.h"
#include "base/process/cuLogObserver.h"

#include "base/process/cuExceptions.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuTextUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<TLog *> gMajorLog{nullptr};
std::atomic<TLogLineObserver> gLogLineObserver{nullptr};
constexpr TLocalizedString sLogCannotCreate{u"Cannot create the log file %1: %2",
                                            u"Не удалось создать файл журнала %1: %2"};

// Drops trailing characters up to U+0020, control characters included, so "Failed.\r\n" becomes
// "Failed."; a no-break space at the end stays.
QString TrimEnd(QString AText)
{
    qsizetype n = AText.size();
    while (n > 0 && AText[n - 1].unicode() <= u' ')
        --n;
    AText.truncate(n);
    return AText;
}

// The bytes of a text in UTF-8 (a lone half of a surrogate pair as the
// three of U+FFFD).
qsizetype Utf8Size(QStringView AText)
{
    qsizetype bytes = 0;
    const qsizetype n = AText.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = AText[i].unicode();
        if (u < 0x80) {
            ++bytes;
        } else if (u < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && AText[i + 1].isLowSurrogate()) {
            // A surrogate pair is two UTF-16 units but one character of four bytes, so its second
            // unit is skipped.
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

} // namespace

QString ExceptionClassName(const std::exception &E)
{
    if (const auto *e = dynamic_cast<const Exception *>(&E))
        return e->ClassName();
    // Other standard exceptions carry no name of their own here: a std::bad_alloc is logged as
    // "Exception", with its what() as the text.
    return QStringLiteral("Exception");
}

QString ExceptionText(const std::exception &E)
{
    if (const auto *e = dynamic_cast<const Exception *>(&E))
        return TrimEnd(e->Message());
    return TrimEnd(QString::fromUtf8(E.what()));
}

QString LogLineText(QStringView AText, QByteArrayView AUtf8More)
{
    const qsizetype textBytes = Utf8Size(AText);
    if (textBytes + AUtf8More.size() <= LogLineMaxBytes)
        return AText.toString() + QString::fromUtf8(AUtf8More);
    // Only what the line keeps is copied and decoded, and a little past it,
    // so that the cut sees where the last whole character ends.
    constexpr qsizetype past = 16;
    // Each UTF-16 unit takes at least one byte in UTF-8, so this many units are enough to fill the
    // line whatever the characters are.
    QString line = AText.first(qMin(AText.size(), LogLineMaxBytes + past)).toString();
    if (line.size() == AText.size()) {
        // AUtf8More is used only when AText was copied to its end; otherwise the line would join
        // two texts with a gap between them.
        const qsizetype room = qMax<qsizetype>(LogLineMaxBytes - textBytes, 0);
        line += QString::fromUtf8(AUtf8More.first(qMin(AUtf8More.size(), room + past)));
    }
    line.truncate(Utf8WholeCharsLength(line, LogLineMaxBytes));
    // With 10 bytes of ASCII in AText and 100,000 in AUtf8More, the line keeps 65,536 bytes and
    // reports 100,010 - 65,536 = 34,474 more. The note itself comes on top of the limit.
    const qsizetype more = qMax<qsizetype>(textBytes + AUtf8More.size() - Utf8Size(line), 0);
    return line + QStringLiteral("\u2026 (%1 bytes more)").arg(more);
}

// The base name is taken once, from the first file: every later file is named from it, so
// "run.log" continues as "run-" plus a stamp and the stamps do not pile up.
TLog::TLog(const QString &AFileName, qint64 AMaxSize, int AMaxFileCount)
    : FInitialFileName(QFileInfo(AFileName).completeBaseName()), FMaxSize(AMaxSize),
      FMaxFileCount(AMaxFileCount)
{
    QMutexLocker lock(&FMonitor);
    OpenFile(AFileName);
}

TLog::~TLog()
{
    // The exchange clears the main log only if it is this one, so destroying an older log leaves a
    // newer main log in place. It overwrites its first argument on failure, hence the local copy
    // of this.
    TLog *self = this;
    gMajorLog.compare_exchange_strong(self, nullptr);
    FStream.close();
}

TLog *TLog::CreateMajor(const QString &AFileName, qint64 AMaxSize, int AMaxFileCount)
{
    // If the constructor raises, the store is not reached and the previous main log stays in use.
    auto *log = new TLog(AFileName, AMaxSize, AMaxFileCount);
    gMajorLog.store(log);
    return log;
}

TLog *TLog::Major()
{
    return gMajorLog.load();
}

QString TLog::FileName() const
{
    return FStream.fileName();
}

void TLog::OpenFile(const QString &AFileName)
{
    // A QFile must be closed before it gets another name. When the open below fails, the stream
    // therefore stays closed and later lines go to standard error.
    FStream.close();
    FStream.setFileName(AFileName);
    if (!FStream.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFileError(
            FormatLocalizedString(sLogCannotCreate, {AFileName, FStream.errorString()}));
    static const char bom[] = "\xEF\xBB\xBF";
    FStream.write(bom, 3);
    FStream.flush();
    // Counting starts after the three bytes of the byte order mark, and before the clean-up, whose
    // lines belong to the new file's size.
    FTotalSize = 0;
    if (FMaxFileCount > 0)
        DeleteOldFiles();
}

void TLog::DeleteOldFiles()
{
    const QFileInfo info(FStream.fileName());
    const QString suffix = info.suffix();
    QDir folder = info.absoluteDir();
    QStringList names;
    // Every file of the folder with the same suffix counts, whatever its base name, and so does
    // the file just opened.
    for (const QFileInfo &file : folder.entryInfoList(QDir::Files))
        if (file.suffix() == suffix)
            names.append(file.absoluteFilePath());
    if (names.size() <= FMaxFileCount)
        return;
    Log(QStringLiteral("Log.DeleteOldFiles %1 %2").arg(names.size()).arg(FMaxFileCount));
    // The stamp yyyyMMdd_hhmmss sorts as text in order of time, so among rolled files of one base
    // name the oldest come first. With 12 files and a limit of 10, the first two names go.
    names.sort();
    const qsizetype surplus = names.size() - FMaxFileCount;
    for (qsizetype i = 0; i < surplus; ++i)
        if (!QFile::remove(names[i]))
            LogError(QStringLiteral("Log.DeleteOldFiles ") + names[i]);
    Log(QStringLiteral("Log.DeleteOldFiles.OK"));
}

void TLog::WriteLine(char ALevel, const QString &AText, QByteArrayView AUtf8More) noexcept
{
    // The log never raises: a full disk or a lost file must not stop the work
    // it records, nor end the program from a destructor. What cannot be
    // written goes to standard error, the first failure with its cause.
    QString text;
    try {
        text = LogLineText(AText, AUtf8More);
    } catch (...) {
        std::fprintf(stderr, "Log: no memory for a line\n");
        return;
    }
    // Called before the mutex is taken, so a slow observer does not hold up other threads; it may
    // run on several threads at once and must cope with that.
    if (const TLogLineObserver observer = gLogLineObserver.load()) {
        try {
            observer(ALevel, text);
        } catch (...) {
        }
    }
    try {
        QMutexLocker lock(&FMonitor);
        const QDateTime now = QDateTime::currentDateTime();
        const QString line = now.toString(QStringLiteral("yyyy.MM.dd;hh:mm:ss.zzz")) + u';' +
                             QLatin1Char(ALevel) + u';' + text + QStringLiteral("\r\n");
        const QByteArray bytes = line.toUtf8();
        // Counted in encoded bytes, stamp and line end included, to compare with the file's size
        // limit.
        FTotalSize += bytes.size();
        if (!FStream.isOpen() || FStream.write(bytes) != bytes.size() || !FStream.flush()) {
            if (!FWriteFailed) {
                FWriteFailed = true;
                std::fprintf(stderr, "Не удалось записать в файл журнала %s: %s\n",
                             FStream.fileName().toLocal8Bit().constData(),
                             FStream.errorString().toLocal8Bit().constData());
            }
            std::fprintf(stderr, "%s", bytes.constData());
            return;
        }
        FWriteFailed = false;
        // Checked after the write: the line that passes the limit still goes into the old file,
        // which may exceed the limit by that line.
        if (FMaxSize > 0 && FTotalSize > FMaxSize && !FRolling) {
            // The clean-up of the new file writes lines too; they never roll over.
            FRolling = true;
            // Resets the flag on leaving the block even when OpenFile raises; otherwise the log
            // would not roll over again.
            struct Reset { bool &flag; ~Reset() { flag = false; } } reset{FRolling};
            const QFileInfo info(FStream.fileName());
            const QString next = info.absoluteDir().filePath(
                FInitialFileName + u'-' +
                QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")) +
                (info.suffix().isEmpty() ? QString() : u'.' + info.suffix()));
            OpenFile(next);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Log: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Log: unknown error\n");
    }
}

void SetLogLineObserver(TLogLineObserver AObserver)
{
    gLogLineObserver.store(AObserver);
}

void TLog::Log(const QString &AText)
{
    WriteLine('I', AText);
}

void TLog::Log(const QString &AText, QByteArrayView AUtf8More)
{
    WriteLine('I', AText, AUtf8More);
}

void TLog::LogWarning(const QString &AText)
{
    WriteLine('W', AText);
}

void TLog::LogError(const QString &AText)
{
    WriteLine('E', AText);
}

void TLog::LogError(const std::exception &E)
{
    WriteLine('E', ExceptionClassName(E) + QStringLiteral(": ") + ExceptionText(E));
}

void TLog::LogError(const QString &AText, const std::exception *E)
{
    // Without an exception nothing is written, AText included. With one the line reads, for
    // example, "Save, EFileError: disk full".
    if (!E)
        return;
    WriteLine('E', AText + QStringLiteral(", ") + ExceptionClassName(*E) + QStringLiteral(": ") +
                       ExceptionText(*E));
}

void LogInfo(const QString &AText)
{
    if (TLog *log = TLog::Major())
        log->Log(AText);
}

void LogInfo(const QString &AText, QByteArrayView AUtf8More)
{
    if (TLog *log = TLog::Major())
        log->Log(AText, AUtf8More);
}

void LogWarning(const QString &AText)
{
    if (TLog *log = TLog::Major())
        log->LogWarning(AText);
}

void LogError(const QString &AText)
{
    if (TLog *log = TLog::Major())
        log->LogError(AText);
}

void LogErrorEx(const QString &AText, const std::exception &E)
{
    if (TLog *log = TLog::Major())
        log->LogError(AText, &E);
}

void LogException(const std::exception &E)
{
    if (TLog *log = TLog::Major())
        log->LogError(E);
}
