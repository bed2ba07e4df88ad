#pragma once
// The run log: one UTF-8 text file per run, a line per event stamped with the
// local date and time and a level letter ("I", "W", "E"). Any thread may write;
// lines are never interleaved. At its size limit the log continues in a new
// file named after the first one. Writing a line never raises: what cannot be
// written goes to standard error. The text of a line is cut at
// LogLineMaxBytes: a reply or a request of any size leaves a line the size
// limit can roll over.
#include <QByteArrayView>
#include <QFile>
#include <QRecursiveMutex>
#include <QString>

#include <exception>

// The most bytes of UTF-8 one line's text keeps; a longer text is cut there
// (never inside a character) and ends with "… (N bytes more)".
inline constexpr qsizetype LogLineMaxBytes = 64 * 1024;
// The text as a line of the log keeps it: AText followed by the UTF-8 text
// AUtf8More, cut as above. Only what is kept is decoded, so a large body
// costs no copy of its own.
QString LogLineText(QStringView AText, QByteArrayView AUtf8More = {});

class TLog
{
public:
    // Opens (creates or empties) AFileName. AMaxSize <= 0: no roll-over;
    // AMaxFileCount <= 0: no deletion of old files. Raises EFileError when the
    // file cannot be created.
    TLog(const QString &AFileName, qint64 AMaxSize, int AMaxFileCount);
    ~TLog();
    TLog(const TLog &) = delete;
    TLog &operator=(const TLog &) = delete;

    // Creates a log and makes it the main log of the run.
    static TLog *CreateMajor(const QString &AFileName, qint64 AMaxSize, int AMaxFileCount);
    static TLog *Major();

    void Log(const QString &AText);
    // AText followed by the UTF-8 text AUtf8More (a body as it came).
    void Log(const QString &AText, QByteArrayView AUtf8More);
    void LogWarning(const QString &AText);
    void LogError(const QString &AText);
    void LogError(const std::exception &E);
    void LogError(const QString &AText, const std::exception *E);

    QString FileName() const;

private:
    void OpenFile(const QString &AFileName);
    void WriteLine(char ALevel, const QString &AText, QByteArrayView AUtf8More = {}) noexcept;
    void DeleteOldFiles();

    QString FInitialFileName;
    QFile FStream;
    qint64 FMaxSize;
    int FMaxFileCount;
    qint64 FTotalSize = 0;
    bool FRolling = false;
    bool FWriteFailed = false;
    QRecursiveMutex FMonitor;
};

// The class name and message of an exception as log lines print them; the
// message loses trailing whitespace and control characters.
QString ExceptionClassName(const std::exception &E);
QString ExceptionText(const std::exception &E);

// Free routines on the main log; each does nothing when there is none.
void LogInfo(const QString &AText);
void LogInfo(const QString &AText, QByteArrayView AUtf8More);
void LogWarning(const QString &AText);
void LogError(const QString &AText);
void LogErrorEx(const QString &AText, const std::exception &E);
void LogException(const std::exception &E);
