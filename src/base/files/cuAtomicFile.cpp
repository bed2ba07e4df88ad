/*
 * Puts complete files in place by first writing each to a temporary file in the target's folder. A
 * TTempFile goes through a fixed order: open, write, Finish, then a rename or link to the target's
 * name, then SyncFolder. Until Keep is called its destructor deletes the temporary name, so an
 * exception before the rename leaves the target alone. The replacing functions and
 * TAtomicFileWriter share CommitReplacement for the last steps; CreateFileAtomically has its own,
 * because it must not replace. Mode and group follow from the target's folder.
 */
#include "base/files/cuAtomicFile.h"

#include "base/process/cuExceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void AtomicFileFail(const QString &fileName, const QString &reason)
{
    throw EFileError(QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, reason));
}

QString ErrnoText(int AError)
{
    return QString::fromLocal8Bit(strerror(AError));
}

QByteArray Encoded(const QString &AName)
{
    return QFile::encodeName(AName);
}

// With a umask of 027, new files outside shared folders get 0666 & ~027 = 0640. The value is kept,
// so a umask changed later in the process goes unnoticed.
mode_t CurrentUmask()
{
    // umask can only be read by setting it; done once, before any thread
    // could create files with the wrong mask.
    static const mode_t mask = [] {
        const mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }();
    return mask;
}

// The folder of a file name, never empty.
QString FolderOf(const QString &AFileName)
{
    const QString folder = QFileInfo(AFileName).path();
    return folder.isEmpty() ? QStringLiteral(".") : folder;
}

// write may take less than it was given, so the loop goes on from where it stopped, and tries
// again after an interrupting signal. On false, errno still holds the reason for the caller's
// message.
bool WriteAll(int AFd, const char *AData, qint64 ASize)
{
    while (ASize > 0) {
        const ssize_t n = ::write(AFd, AData, size_t(qMin<qint64>(ASize, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        AData += n;
        ASize -= n;
    }
    return true;
}

// A new temporary file beside the target, written, flushed and given its
// mode; the caller renames or links it and removes it on failure.
class TTempFile
{
public:
    explicit TTempFile(const QString &ATarget) : FTarget(ATarget)
    {
        const QString folder = FolderOf(ATarget);
        for (int attempt = 0; attempt < 100; ++attempt) {
            // Cutting the name to 40 characters keeps the result within the usual 255-byte limit:
            // at up to 3 bytes each in UTF-8 they make 120 bytes, and the additions another 19.
            FName = folder + QStringLiteral("/.~") + QFileInfo(ATarget).fileName().left(40) +
                    u'.' + QUuid::createUuid().toString(QUuid::Id128).left(12) +
                    QStringLiteral(".tmp");
            // O_EXCL makes a name clash fail with EEXIST, the one error for which another name is
            // tried. Mode 0600 keeps other users out until Finish sets the final mode.
            FFd = ::open(Encoded(FName).constData(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (FFd >= 0 || errno != EEXIST)
                break;
        }
        if (FFd < 0)
            AtomicFileFail(ATarget, ErrnoText(errno));
    }
    ~TTempFile()
    {
        if (FFd >= 0)
            ::close(FFd);
        if (!FKept)
            ::unlink(Encoded(FName).constData());
    }
    TTempFile(const TTempFile &) = delete;
    TTempFile &operator=(const TTempFile &) = delete;

    const QString &Name() const { return FName; }
    int Handle() const { return FFd; }
    void Write(QByteArrayView AData)
    {
        if (!WriteAll(FFd, AData.constData(), AData.size()))
            AtomicFileFail(FTarget, ErrnoText(errno));
    }
    // Mode, flush to disk, close.
    void Finish()
    {
        if (!ShareFileWithFolder(FFd, FolderOf(FTarget)))
            AtomicFileFail(FTarget, ErrnoText(errno));
        // Has to come before the rename; otherwise a power cut could leave the target's name on a
        // file whose data never reached the disk.
        if (::fsync(FFd) != 0)
            AtomicFileFail(FTarget, QStringLiteral("fsync: ") + ErrnoText(errno));
        // Cleared before close, so that the destructor cannot close the same number again when it
        // may already belong to another file. The result of close is checked because some network
        // file systems report write errors only there.
        const int fd = FFd;
        FFd = -1;
        if (::close(fd) != 0)
            AtomicFileFail(FTarget, ErrnoText(errno));
    }
    // The name now belongs to the target (renamed).
    void Keep() { FKept = true; }

private:
    QString FTarget;
    QString FName;
    int FFd = -1;
    bool FKept = false;
};

} // namespace

namespace {

void CommitReplacement(TTempFile &ATemp, const QString &AFileName)
{
    ATemp.Finish();
    // rename replaces whatever the name is, a planted link included, and
    // never writes through it.
    if (::rename(Encoded(ATemp.Name()).constData(), Encoded(AFileName).constData()) != 0)
        AtomicFileFail(AFileName, ErrnoText(errno));
    ATemp.Keep();
    SyncFolder(FolderOf(AFileName));
}

} // namespace

void ReplaceFileAtomically(const QString &fileName, const std::function<void(QIODevice &)> &write)
{
    TTempFile temp(fileName);
    {
        QFile device;
        // The QFile only borrows the descriptor, which Finish still needs for the mode and fsync,
        // hence DontCloseHandle.
        if (!device.open(temp.Handle(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            AtomicFileFail(fileName, device.errorString());
        write(device);
        if (!device.flush() || device.error() != QFileDevice::NoError)
            AtomicFileFail(fileName, device.errorString());
    }
    CommitReplacement(temp, fileName);
}

struct TAtomicFileWriter::TState {
    explicit TState(const QString &AFileName) : Target(AFileName), Temp(AFileName) {}
    QString Target;
    TTempFile Temp;
};

TAtomicFileWriter::TAtomicFileWriter(const QString &fileName)
    : FState(std::make_unique<TState>(fileName))
{
}

TAtomicFileWriter::~TAtomicFileWriter() = default;

void TAtomicFileWriter::Write(QByteArrayView data)
{
    FState->Temp.Write(data);
}

// pwrite leaves the file position alone: after 100 bytes from Write, WriteAt at offset 0 changes
// the beginning, and the next Write still continues at 100.
void TAtomicFileWriter::WriteAt(qint64 offset, QByteArrayView data)
{
    const char *at = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t n = ::pwrite(FState->Temp.Handle(), at, size_t(left), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            AtomicFileFail(FState->Target, ErrnoText(errno));
        at += n;
        offset += n;
        left -= n;
    }
}

// The descriptor is closed here, so a second Commit, or a Write of more data, raises EFileError.
void TAtomicFileWriter::Commit()
{
    CommitReplacement(FState->Temp, FState->Target);
}

void ReplaceFileAtomically(const QString &fileName, const QByteArray &data)
{
    ReplaceFileAtomically(fileName, QList<QByteArrayView>{data});
}

void ReplaceFileAtomically(const QString &fileName, const QList<QByteArrayView> &pieces)
{
    TTempFile temp(fileName);
    for (const QByteArrayView piece : pieces)
        temp.Write(piece);
    CommitReplacement(temp, fileName);
}

// Tries three ways in turn: a hard link, renameat2 with RENAME_NOREPLACE, and a check followed by
// a rename. A name found taken gives false in each.
bool CreateFileAtomically(const QString &fileName, const QByteArray &data)
{
    TTempFile temp(fileName);
    temp.Write(data);
    temp.Finish();
    const QByteArray from = Encoded(temp.Name());
    const QByteArray to = Encoded(fileName);
    // A hard link never replaces an existing name; where the file system has
    // none, a rename that refuses to replace.
    if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), 0) == 0) {
        // Keep is not called on this path: the file now has two names, and the destructor removes
        // the temporary one.
        SyncFolder(FolderOf(fileName));
        return true;
    }
    int error = errno;
    if (error == EEXIST)
        return false;
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) ==
        0) {
        temp.Keep();
        SyncFolder(FolderOf(fileName));
        return true;
    }
    error = errno;
    if (error == EEXIST)
        return false;
    // These three errors say that the flag or the call is not supported here; others, such as a
    // missing permission, are real failures.
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP)
        AtomicFileFail(fileName, ErrnoText(error));
    // A file system with neither (some network shares): the name is checked
    // and then taken, which a writer on another machine could still race.
    if (QFileInfo::exists(fileName) || QFileInfo(fileName).isSymLink())
        return false;
    if (::rename(from.constData(), to.constData()) != 0)
        AtomicFileFail(fileName, ErrnoText(errno));
    temp.Keep();
    SyncFolder(FolderOf(fileName));
    return true;
}

void RenameFileDurably(const QString &from, const QString &to)
{
    if (::rename(Encoded(from).constData(), Encoded(to).constData()) != 0)
        throw EFileError(QStringLiteral("Не удалось переименовать файл %1 в %2: %3")
                             .arg(from, to, ErrnoText(errno)));
    SyncFolder(FolderOf(to));
}

bool RemoveFileDurably(const QString &fileName)
{
    // A missing file counts as removed, and the folder is flushed even then, so an earlier removal
    // not yet on disk becomes durable.
    if (::unlink(Encoded(fileName).constData()) != 0 && errno != ENOENT)
        return false;
    SyncFolder(FolderOf(fileName));
    return true;
}

void SyncFolder(const QString &folder)
{
    const int fd = ::open(Encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

namespace
{

// Whether a folder is shared by its group (set-group-ID bit, or writable by
// the group), and its group.
bool FolderSharedByGroup(const QString &AFolder, gid_t &AGroup)
{
    struct stat st {};
    if (::stat(Encoded(AFolder).constData(), &st) != 0 || !(st.st_mode & (S_ISGID | S_IWGRP)))
        return false;
    AGroup = st.st_gid;
    return true;
}

} // namespace

unsigned SharedFileMode(const QString &folder)
{
    gid_t group = 0;
    if (FolderSharedByGroup(folder, group))
        return 0660;
    return 0666 & ~CurrentUmask();
}

bool ShareFileWithFolder(int fd, const QString &folder)
{
    // The group is changed before the mode, so that 0660 takes effect for the folder's group. A
    // failed fchown is ignored; the result depends on fchmod alone.
    gid_t group = 0;
    if (FolderSharedByGroup(folder, group)) {
        // Without the set-group-ID bit a new file has its writer's group;
        // the folder's is the one every user of the folder is in (a writer
        // outside it keeps its own).
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_gid != group)
            [[maybe_unused]] const int rc = ::fchown(fd, uid_t(-1), group);
        return ::fchmod(fd, 0660) == 0;
    }
    return ::fchmod(fd, 0666 & ~CurrentUmask()) == 0;
}

// Recurses up to the first folder that exists, then creates downwards, finishing each folder
// before its child. With a group-shared folder a, making a/b/c gives b mode 2770, and c, finding b
// shared, gets the same.
bool MakeSharedPath(const QString &folder)
{
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).path();
    if (parent != path && !MakeSharedPath(parent))
        return false;
    // Another process may make the folder in the meantime, so EEXIST is accepted; the isDir test
    // at the end rejects a plain file of that name.
    if (::mkdir(Encoded(path).constData(), 0777) != 0 && errno != EEXIST)
        return false;
    gid_t group = 0;
    if (FolderSharedByGroup(parent, group)) {
        struct stat st {};
        if (::stat(Encoded(path).constData(), &st) == 0 && st.st_gid != group)
            [[maybe_unused]] const int rc = ::chown(Encoded(path).constData(), uid_t(-1), group);
        ::chmod(Encoded(path).constData(), 02770);
    }
    SyncFolder(parent);
    return QFileInfo(path).isDir();
}

void CopyFileAtomically(const QString &source, const QString &dest)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Не удалось прочитать файл %1: %2").arg(source, in.errorString()));
    ReplaceFileAtomically(dest, [&](QIODevice &out) {
        QByteArray buffer;
        // read returns nothing both at the end and on an error, so in.error() decides afterwards.
        // Raising inside the callback prevents the commit and leaves dest as it was.
        while (!(buffer = in.read(1 << 20)).isEmpty())
            if (out.write(buffer) != buffer.size())
                AtomicFileFail(dest, out.errorString());
        if (in.error() != QFileDevice::NoError)
            throw EFileError(
                QStringLiteral("Не удалось прочитать файл %1: %2").arg(source, in.errorString()));
    });
}
