/*
 * Checks and reads a file through one descriptor, so both concern the same open file whatever
 * happens to its name meanwhile. The TGuardedFile constructor either leaves an open regular file
 * within the limit or throws. ReadAll and ReadHead then start from offset 0 on that descriptor,
 * and the destructor closes it unless TakeHandle gave it away. Errors go through helpers that do
 * not return: one for a wrong kind, one for a size over the limit and one for system errors.
 */
#include "base/files/cuGuardedFile.h"

#include "base/values/cuLocalization.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr TLocalizedString sGuardedNotRegular{
    u"File %1 is refused: it is not a regular file but %2 (size %3)",
    u"Файл %1 отклонён: это не обычный файл, а %2 (размер %3)"};
constexpr TLocalizedString sGuardedTooLarge{
    u"File %1 is refused: its size of %2 bytes is more than the %3 bytes a file of its kind may have",
    u"Файл %1 отклонён: его размер %2 байт больше допустимых для файлов этого вида %3 байт"};
constexpr TLocalizedString sGuardedCannotRead{u"Cannot read file %1: %2",
                                              u"Не удалось прочитать файл %1: %2"};
constexpr TLocalizedString sGuardedNotFound{u"File not found: %1", u"Файл не\u00A0найден: %1"};

constexpr TLocalizedString sGuardedKindLink{u"a symbolic link", u"символьная ссылка"};
constexpr TLocalizedString sGuardedKindPipe{u"a named pipe", u"именованный канал"};
constexpr TLocalizedString sGuardedKindDevice{u"a device", u"устройство"};
constexpr TLocalizedString sGuardedKindFolder{u"a folder", u"папка"};
constexpr TLocalizedString sGuardedKindOther{u"a special file", u"особый файл"};

QString GuardedKindText(mode_t AMode)
{
    if (S_ISLNK(AMode))
        return LoadLocalizedString(sGuardedKindLink);
    if (S_ISFIFO(AMode))
        return LoadLocalizedString(sGuardedKindPipe);
    if (S_ISCHR(AMode) || S_ISBLK(AMode))
        return LoadLocalizedString(sGuardedKindDevice);
    if (S_ISDIR(AMode))
        return LoadLocalizedString(sGuardedKindFolder);
    return LoadLocalizedString(sGuardedKindOther);
}

[[noreturn]] void GuardedRefuseKind(const QString &AFileName, const struct stat &AStat)
{
    throw EFileRefused(FormatLocalizedString(sGuardedNotRegular,
                                             {AFileName, GuardedKindText(AStat.st_mode),
                                              QString::number(qint64(AStat.st_size))}),
                       qint64(AStat.st_size));
}

[[noreturn]] void GuardedRefuseSize(const QString &AFileName, qint64 ASize, qint64 AMaxSize)
{
    throw EFileRefused(FormatLocalizedString(sGuardedTooLarge, {AFileName, QString::number(ASize),
                                                                QString::number(AMaxSize)}),
                       ASize);
}

[[noreturn]] void GuardedFail(const QString &AFileName, int AError)
{
    if (AError == ENOENT)
        throw EFileError(FormatLocalizedString(sGuardedNotFound, {AFileName}));
    throw EFileError(FormatLocalizedString(
        sGuardedCannotRead, {AFileName, QString::fromLocal8Bit(std::strerror(AError))}));
}

// Reads up to ACount bytes at the position; fewer only at the end.
qint64 GuardedReadSome(int AHandle, char *AData, qint64 ACount, const QString &AFileName)
{
    qint64 done = 0;
    while (done < ACount) {
        // One read may return less than asked before the end, so the loop goes on until a read
        // gives 0; a call interrupted by a signal is repeated. Each request is held to 1 GiB.
        const ssize_t n = ::read(AHandle, AData + done, size_t(qMin<qint64>(ACount - done, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            GuardedFail(AFileName, errno);
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

} // namespace

TGuardedFile::TGuardedFile(const QString &AFileName, qint64 AMaxSize)
    : FFileName(AFileName), FMaxSize(AMaxSize)
{
    const QByteArray path = QFile::encodeName(AFileName);
    // O_NOFOLLOW makes open fail for a link at the name, O_NONBLOCK keeps a pipe from waiting for
    // a writer, O_CLOEXEC closes the descriptor on exec, and O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    FHandle = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (FHandle < 0) {
        // Saved first, because lstat may overwrite errno and the error reported must be the one
        // from open.
        const int error = errno;
        struct stat st {};
        // A link at the name (ELOOP), or whatever stands there that cannot
        // be opened without waiting.
        if (::lstat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            GuardedRefuseKind(AFileName, st);
        GuardedFail(AFileName, error);
    }
    struct stat st {};
    if (::fstat(FHandle, &st) != 0) {
        // No destructor runs for an object whose constructor throws, so the descriptor is closed
        // here, after errno is saved.
        const int error = errno;
        ::close(FHandle);
        FHandle = -1;
        GuardedFail(AFileName, error);
    }
    FSize = qint64(st.st_size);
    // The limit is inclusive: a file of exactly FMaxSize bytes passes. A wrong kind is reported in
    // preference to a wrong size.
    if (!S_ISREG(st.st_mode) || FSize > FMaxSize) {
        ::close(FHandle);
        FHandle = -1;
        if (!S_ISREG(st.st_mode))
            GuardedRefuseKind(AFileName, st);
        GuardedRefuseSize(AFileName, FSize, FMaxSize);
    }
}

TGuardedFile::~TGuardedFile()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

qint64 TGuardedFile::ReadAll(const std::function<char *(qint64 ASize)> &AGrow)
{
    if (::lseek(FHandle, 0, SEEK_SET) < 0)
        GuardedFail(FFileName, errno);
    char *data = AGrow(FSize);
    qint64 done = GuardedReadSome(FHandle, data, FSize, FFileName);
    char probe = 0;
    // One byte is asked for past the expected size; getting none means the file did not grow. If
    // it shrank, the buffer is cut to the bytes really read.
    if (done < FSize || GuardedReadSome(FHandle, &probe, 1, FFileName) == 0) {
        if (done < FSize)
            AGrow(done);
        return done;
    }
    // A file that grew after it was opened is read on, up to its limit and
    // one byte beyond, which tells it outgrew the limit.
    if (done + 1 > FMaxSize)
        GuardedRefuseSize(FFileName, done + 1, FMaxSize);
    data = AGrow(done + 1);
    data[done++] = probe;
    for (;;) {
        // The step is a quarter of what is held, at least 65536 bytes, but no more than one byte
        // past the limit. With 1000001 bytes read and a limit of 1100000, a quarter is 250000 but
        // room is 100000; filling it makes 1100001, which is refused.
        const qint64 room = qMin<qint64>(qMax<qint64>(done / 4, 65536), FMaxSize + 1 - done);
        data = AGrow(done + room);
        const qint64 got = GuardedReadSome(FHandle, data + done, room, FFileName);
        done += got;
        if (done > FMaxSize)
            GuardedRefuseSize(FFileName, done, FMaxSize);
        if (got < room)
            break;
    }
    AGrow(done);
    return done;
}

QByteArray TGuardedFile::ReadHead(qint64 ACount)
{
    if (::lseek(FHandle, 0, SEEK_SET) < 0)
        GuardedFail(FFileName, errno);
    // FSize caps the buffer, so a large ACount allocates no more than the file held when opened;
    // the resize cuts it if the file shrank since.
    QByteArray head(qsizetype(qMin(ACount, FSize)), Qt::Uninitialized);
    head.resize(qsizetype(GuardedReadSome(FHandle, head.data(), head.size(), FFileName)));
    return head;
}

// Afterwards the destructor closes nothing, and ReadAll and ReadHead can no longer be used. The
// file offset stays where the last read left it.
int TGuardedFile::TakeHandle()
{
    const int handle = FHandle;
    FHandle = -1;
    return handle;
}

QByteArray ReadGuardedFile(const QString &AFileName, qint64 AMaxSize)
{
    TGuardedFile file(AFileName, AMaxSize);
    QByteArray data;
    file.ReadAll([&](qint64 ASize) {
        // A resize may move the bytes, so the address is taken after it; ReadAll uses the newest
        // one.
        data.resize(qsizetype(ASize));
        return data.data();
    });
    return data;
}

bool IsRegularFileName(const QString &AFileName)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(AFileName).constData(), &st) == 0 && S_ISREG(st.st_mode);
}
