/*
 * Keeps a store in a folder of this machine, or one mounted on it, and works in it through plain
 * file calls. The configured path plus a stack of entered folders gives FPath, and a name given by
 * a caller becomes a path through Entry, which refuses names and links that lead outside the
 * store. Changes and listings first probe the current folder with CheckConnection, while deletions
 * walk down to it by descriptors so that a link swapped in on the way cannot redirect them.
 * Uploads go to a temporary name, are synced, and only then take their final name. Failures leave
 * as exceptions, except where HandleException lets an upload or download error pass.
 */
#include "sync/workers/unFolderServerWorker.h"

#include "base/files/cuAtomicFile.h"
#include "base/files/cuFileUtils.h"
#include "base/files/cuGuardedFile.h"
#include "base/files/cuIniFile.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// %1 is a verb from FolderWorkerVerb, %2 the path and %3 the reason, as in "Cannot move
// /srv/store/a: Permission denied".
constexpr TLocalizedString sFolderWorkerCannot{u"Cannot %1 %2: %3", u"Не удалось %1 %2: %3"};
constexpr TLocalizedString sFolderWorkerShortFile{
    u"The file %1 holds fewer than %2 bytes", u"В файле %1 меньше %2 байт"};
constexpr TLocalizedString sFolderWorkerExists{u"%1 already exists", u"%1 уже существует"};
constexpr TLocalizedString sFolderWorkerBadName{u"Not a name inside the store's folder: \"%1\"",
                                                u"Недопустимое имя в папке хранилища: \"%1\""};
constexpr TLocalizedString sFolderWorkerOutside{
    u"%1 is a link out of the store's folder or to nothing",
    u"%1 — ссылка за пределы папки хранилища или в никуда"};

QString FolderWorkerVerb(const char16_t *AEnglish, const char16_t *ARussian)
{
    return LoadLocalizedString(TLocalizedString{AEnglish, ARussian});
}

[[noreturn]] void FolderWorkerFail(const QString &AVerb, const QString &APath,
                                   const QString &AReason)
{
    throw EFileError(FormatLocalizedString(sFolderWorkerCannot, {AVerb, APath, AReason}));
}

// Reads errno, so it belongs right after the failed call, before anything else can change it.
QString FolderWorkerSysError()
{
    return QString::fromLocal8Bit(::strerror(errno));
}

// A descriptor, closed with the object.
class TFolderWorkerHandle
{
public:
    explicit TFolderWorkerHandle(int AFD = -1) : FFD(AFD) {}
    ~TFolderWorkerHandle() { Reset(-1); }
    TFolderWorkerHandle(const TFolderWorkerHandle &) = delete;
    TFolderWorkerHandle &operator=(const TFolderWorkerHandle &) = delete;
    int FD() const { return FFD; }
    int Release() { return std::exchange(FFD, -1); }
    // Closing may change errno, so it is put back: OpenCurrentFolder returns -1 while its handles
    // are being destroyed, and RemoveEntry then decides by the errno of the real failure. The new
    // descriptor is an argument and so is opened before the old one is closed, which lets a handle
    // be replaced by a folder opened below itself.
    void Reset(int AFD)
    {
        if (FFD >= 0) {
            const int error = errno;
            ::close(FFD);
            errno = error;
        }
        FFD = AFD;
    }

private:
    int FFD;
};

// A folder right below AParent, itself no link.
int FolderWorkerOpenBelow(int AParent, const QString &AName)
{
    // With O_NOFOLLOW and O_DIRECTORY a link fails to open, and so does a plain file. The error
    // code alone does not tell the two apart; OpenCurrentFolder looks further.
    return ::openat(AParent, QFile::encodeName(AName).constData(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

void ReadFolderServerConnectionParams(TFolderServerConnectionParams &AParams,
                                      const TIniFile &AIniFile, const QString &ASection,
                                      const QString &APrefix)
{
    AParams.Path = AIniFile.ReadString(ASection, APrefix + QStringLiteral("Path"), {});
}

void WriteFolderServerConnectionParams(const TFolderServerConnectionParams &AParams,
                                       TIniFile &AIniFile, const QString &ASection,
                                       const QString &APrefix)
{
    AIniFile.WriteString(ASection, APrefix + QStringLiteral("Path"), AParams.Path);
}

// Only computes the path and does not touch the disk: a missing folder shows up at Connect or at
// the first operation.
TFolderServerWorker::TFolderServerWorker(const TFolderServerConnectionParams &AConnectionParams)
    : FConnectionParams(AConnectionParams)
{
    UpdatePath();
}

std::unique_ptr<TServerWorker> TFolderServerWorker::MakeAnother() const
{
    // Only the settings are passed on, so the new worker starts at the store's root and not in the
    // folder this one has entered.
    return std::make_unique<TFolderServerWorker>(FConnectionParams);
}

// Must follow every change of FDirStack, since the other methods read FPath. With the path
// "/srv/store" and the stack "a", "b" it gives "/srv/store/a/b/". The closing slash is a rule:
// names are appended directly, and chopped(1) removes it where the folder itself is meant.
void TFolderServerWorker::UpdatePath()
{
    QString path = FConnectionParams.Path;
    if (!path.endsWith(u'/'))
        path += u'/';
    for (const QString &dir : FDirStack)
        path += dir + u'/';
    FPath = path;
}

// Turns a name in the current folder into its full path. The name need not exist. A bad name
// raises EFileError, a link out of the store EFileRefused, so callers that must answer quietly ask
// Reachable first.
QString TFolderServerWorker::Entry(const QString &AName) const
{
    // The store is a folder of this machine: a name with a separator or
    // ".." would reach outside it.
    if (!IsPlainStoreName(AName))
        throw EFileError(FormatLocalizedString(sFolderWorkerBadName, {AName}));
    const QString path = FPath + AName;
    if (LeadsOut(path))
        throw EFileRefused(FormatLocalizedString(sFolderWorkerOutside, {path}), 0);
    return path;
}

// The same two checks as in Entry, answered with false instead of an exception.
bool TFolderServerWorker::Reachable(const QString &AName) const
{
    return IsPlainStoreName(AName) && !LeadsOut(FPath + AName);
}

bool TFolderServerWorker::LeadsOut(const QString &APath) const
{
    struct stat status {
    };
    // What is missing or is no link stays where its name says, so it cannot lead out.
    if (::lstat(QFile::encodeName(APath).constData(), &status) != 0 || !S_ISLNK(status.st_mode))
        return false;
    // Compared as the file system names both: the store's folder may be
    // reached through a link itself.
    const QString root = QFileInfo(FConnectionParams.Path).canonicalFilePath();
    const QString real = QFileInfo(APath).canonicalFilePath();
    // A link to nothing has no canonical path and counts as outside. The slash matters: with the
    // root "/srv/store" a target "/srv/store2/x" would otherwise pass as inside. A link to the
    // root itself is refused too.
    return root.isEmpty() || real.isEmpty() || !real.startsWith(root + u'/');
}

// Proves that the current folder exists and can be written to by putting an empty "Connection"
// file in it. Whatever goes wrong there is reported as a path not found, so callers see one kind
// of error for a lost store.
void TFolderServerWorker::CheckConnection()
{
    const QString folder = FPath.chopped(1);
    if (!QFileInfo(folder).isDir())
        RaisePathNotFound(folder);
    try {
        ReplaceFileAtomically(FPath + QStringLiteral("Connection"), QByteArray());
    } catch (const Exception &) {
        RaisePathNotFound(folder);
    }
}

void TFolderServerWorker::Connect()
{
    // Throws when the store cannot be reached, which leaves FConnected as it was.
    CheckConnection();
    FConnected = true;
    LogInfo(QStringLiteral("Connected"));
}

void TFolderServerWorker::Disconnect()
{
    if (!FConnected)
        return;
    // Cleared before DoDisconnected, so a repeated call returns at once and one connection is
    // reported lost once.
    FConnected = false;
    LogInfo(QStringLiteral("Disconnected"));
    DoDisconnected();
}

// Enters one folder per call, as Entry takes no separators. The stack grows only once the folder
// is there, so a failure leaves the worker where it was.
void TFolderServerWorker::ChangeDir(const QString &ADir, bool ACreate)
{
    const QString path = Entry(ADir);
    if (!QFileInfo(path).isDir()) {
        if (!ACreate)
            RaisePathNotFound(path);
        if (!MakeSharedPath(path))
            RaisePathNotFound(path);
    }
    FDirStack.append(ADir);
    UpdatePath();
}

// At the store's root it does nothing, so the worker cannot climb above the configured folder.
void TFolderServerWorker::ChangeDirUp()
{
    if (!FDirStack.isEmpty())
        FDirStack.removeLast();
    UpdatePath();
}

// Both ends lie below the current folder: the source in it, the target under the same name in
// ASubDir, which must exist already. An existing target is an error and is not replaced.
void TFolderServerWorker::CopyFile(const QString &AFileName, const QString &ASubDir, bool AMove)
{
    TServerWorker::CopyFile(AFileName, ASubDir, AMove);
    CheckConnection();
    const QString subDir = Entry(ASubDir);
    if (!QFileInfo(subDir).isDir())
        RaisePathNotFound(subDir);
    const QString source = Entry(AFileName);
    const QString target = subDir + u'/' + AFileName;
    if (QFileInfo::exists(target))
        throw EFileError(FormatLocalizedString(sFolderWorkerExists, {target}));
    if (AMove) {
        QFile file(source);
        if (!file.rename(target))
            FolderWorkerFail(FolderWorkerVerb(u"move", u"переместить"), source, file.errorString());
        // A move changes two folders, so both are synced, first the one that gained the file.
        SyncFolder(subDir);
        SyncFolder(FPath);
    } else {
        // A copy passes through memory whole, with MaxStoreFileSize as its limit.
        const QByteArray data = ReadGuardedFile(source, MaxStoreFileSize);
        // False here means that the target appeared after the check above; it is reported the same
        // way.
        if (!CreateFileAtomically(target, data))
            throw EFileError(FormatLocalizedString(sFolderWorkerExists, {target}));
    }
}

// Returns a descriptor of the current folder that the caller must close, or -1 with the reason in
// errno. RemoveEntry relies on two of them: ENOENT for a folder that is gone and ELOOP for a way
// that leads through a refused link.
int TFolderServerWorker::OpenCurrentFolder() const
{
    // The root itself may be reached through a link: it is the store.
    TFolderWorkerHandle root(::open(QFile::encodeName(FConnectionParams.Path).constData(),
                                    O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.FD() < 0)
        return -1;
    TFolderWorkerHandle folder;
    for (qsizetype i = 0; i < FDirStack.size(); ++i) {
        // The first folder is opened below the root, the next below the one just opened: for "a",
        // "b" that is a in the root, then b in a. Going by descriptors, a folder already passed
        // can be renamed without changing where the walk goes.
        const int parent = folder.FD() >= 0 ? folder.FD() : root.FD();
        TFolderWorkerHandle next(FolderWorkerOpenBelow(parent, FDirStack[i]));
        // Either code may mean a link or a plain file in the folder's place, so the entry itself
        // is examined without following it.
        if (next.FD() < 0 && (errno == ELOOP || errno == ENOTDIR)) {
            struct stat status {
            };
            if (::fstatat(parent, QFile::encodeName(FDirStack[i]).constData(), &status,
                          AT_SYMLINK_NOFOLLOW) == 0 &&
                !S_ISLNK(status.st_mode)) {
                // A file where the folder was: no folder, nothing in it. A
                // folder again: a link stood there a moment ago.
                errno = S_ISDIR(status.st_mode) ? ELOOP : ENOENT;
                return -1;
            }
            // A link: taken only when it stays inside the store, and then
            // along the folders its target is below the root, none of them
            // taken through a link either.
            const QString path = FConnectionParams.Path + u'/' + FDirStack.mid(0, i + 1).join(u'/');
            const QString real = QFileInfo(FConnectionParams.Path).canonicalFilePath();
            const QString target = QFileInfo(path).canonicalFilePath();
            // A link to nothing has an empty target and fails this test too.
            if (real.isEmpty() || !target.startsWith(real + u'/')) {
                errno = ELOOP;
                return -1;
            }
            // A duplicate, because the loop below closes what next holds at each step, while the
            // root must stay open.
            next.Reset(::dup(root.FD()));
            // With the root "/srv/store" and the target "/srv/store/x/y" the remaining part is
            // "x/y": x is opened below the root, then y below x.
            for (const QString &part : target.mid(real.size() + 1).split(u'/')) {
                if (next.FD() < 0)
                    break;
                next.Reset(FolderWorkerOpenBelow(next.FD(), part));
            }
            // One of them swapped for a link meanwhile.
            if (next.FD() < 0 && errno == ENOTDIR)
                errno = ELOOP;
        }
        if (next.FD() < 0)
            return -1;
        folder.Reset(next.Release());
    }
    // An empty stack means the root itself. Release hands the descriptor over, otherwise the
    // handle would close it on return.
    return folder.FD() >= 0 ? folder.Release() : root.Release();
}

// Removes a file or an empty folder by its name relative to an open descriptor, so the folder
// reached is the one acted on even if the path changes meanwhile. An entry that is already gone
// counts as deleted.
void TFolderServerWorker::RemoveEntry(const QString &AName, bool AFolder)
{
    const QString path = Entry(AName);
    TFolderWorkerHandle folder(OpenCurrentFolder());
    if (folder.FD() < 0) {
        // When the current folder no longer exists, there is nothing in it to delete.
        if (errno == ENOENT)
            return;
        if (errno == ELOOP)
            throw EFileRefused(FormatLocalizedString(sFolderWorkerOutside, {FPath.chopped(1)}), 0);
        FolderWorkerFail(FolderWorkerVerb(u"delete", u"удалить"), path, FolderWorkerSysError());
    }
    const QByteArray name = QFile::encodeName(AName);
    if (AFolder) {
        struct stat status {
        };
        // A name that is missing or is no folder is left alone without an error.
        if (::fstatat(folder.FD(), name.constData(), &status, 0) != 0 || !S_ISDIR(status.st_mode))
            return;
    }
    // AT_REMOVEDIR takes only an empty folder; one with contents ends in the error below.
    if (::unlinkat(folder.FD(), name.constData(), AFolder ? AT_REMOVEDIR : 0) != 0) {
        if (errno == ENOENT)
            return;
        FolderWorkerFail(FolderWorkerVerb(u"delete", u"удалить"), path, FolderWorkerSysError());
    }
    ::fsync(folder.FD());
}

void TFolderServerWorker::DeleteDirectory(const QString &ADirName)
{
    TServerWorker::DeleteDirectory(ADirName);
    RemoveEntry(ADirName, true);
}

void TFolderServerWorker::DeleteFile(const QString &AFileName)
{
    TServerWorker::DeleteFile(AFileName);
    RemoveEntry(AFileName, false);
}

bool TFolderServerWorker::DirectoryExists(const QString &ADirName)
{
    // No folder inside has a name that is not plain.
    return Reachable(ADirName) && QFileInfo(Entry(ADirName)).isDir();
}

// With AMaxSize above 0 it reads just that many bytes from the start and fails if the file is
// shorter; otherwise it reads the whole file. An error that HandleException accepts gives empty
// data and no exception.
void TFolderServerWorker::Download(const QString &AFileName, QByteArray &AData, bool AVerify,
                                   qint64 AMaxSize)
{
    LogInfo(QStringLiteral("Downloading %1").arg(AFileName));
    try {
        const QString path = Entry(AFileName);
        // The store folder is shared: a pipe or a link planted there must not
        // stop every workstation that reads it.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            RaiseFileNotFound(path);
        TGuardedFile file(path, MaxStoreFileSize);
        QByteArray data;
        if (AMaxSize > 0)
            data = file.ReadHead(AMaxSize);
        else
            file.ReadAll([&](qint64 ASize) {
                data.resize(qsizetype(ASize));
                return data.data();
            });
        if (AMaxSize > 0 && data.size() < AMaxSize)
            throw EFileError(FormatLocalizedString(sFolderWorkerShortFile,
                                                   {path, QString::number(AMaxSize)}));
        // Assigned only after a complete read, so an exception passed on leaves the caller's data
        // untouched.
        AData = std::move(data);
    } catch (const Exception &e) {
        if (!HandleException(e))
            throw;
        AData.clear();
    }
}

// The time is in UTC; 0 stands for a name that is missing or not reachable.
TDateTime TFolderServerWorker::FileDateTimeGMT(const QString &AFileName)
{
    if (!Reachable(AFileName))
        return 0;
    const QFileInfo info(Entry(AFileName));
    if (!info.exists())
        return 0;
    return DateTimeFromQDateTime(info.lastModified().toUTC());
}

bool TFolderServerWorker::FileExists(const QString &AFileName)
{
    if (!Reachable(AFileName))
        return false;
    const QFileInfo info(Entry(AFileName));
    return info.exists() && !info.isDir();
}

// A name that is not reachable gives -1, which keeps it apart from an empty file with its size of
// 0.
qint64 TFolderServerWorker::FileSize(const QString &AFileName)
{
    return Reachable(AFileName) ? GetFileSizeByName(Entry(AFileName)) : -1;
}

void TFolderServerWorker::GetDirectories(QStringList &ADirs)
{
    SetLastListingFailed(false);
    CheckConnection();
    // Names are appended to what the caller already has. The filters start at this index, so
    // earlier entries stay as they are.
    const qsizetype from = ADirs.size();
    GetFolderList(FPath, ADirs);
    KeepPlainListedNames(ADirs, from, {});
    // A folder that is a link out of the store is none of the store's.
    ADirs.erase(std::remove_if(ADirs.begin() + from, ADirs.end(),
                               [this](const QString &AName) { return LeadsOut(FPath + AName); }),
                ADirs.end());
    // Checked again after reading: a store that went away during the listing raises an error here
    // instead of passing for an empty or short list.
    CheckConnection();
}

void TFolderServerWorker::GetFiles(const QString &AMask, QStringList &AFiles)
{
    SetLastListingFailed(false);
    CheckConnection();
    const qsizetype from = AFiles.size();
    GetFileList(FPath, AMask, &AFiles, true, false);
    KeepPlainListedNames(AFiles, from, AMask);
    // As in GetDirectories, the second check keeps a store lost midway from looking like a folder
    // without files.
    CheckConnection();
}

void TFolderServerWorker::MakeDir(const QString &ADir)
{
    TServerWorker::MakeDir(ADir);
    CheckConnection();
    const QString path = Entry(ADir);
    if (!MakeSharedPath(path))
        FolderWorkerFail(FolderWorkerVerb(u"create", u"создать"), path, FolderWorkerSysError());
}

// Serves files and folders alike. An existing target is refused, and a missing source gets a
// message of its own. Both names lie in the current folder, so one sync covers the change.
void TFolderServerWorker::RenameEntry(const QString &AOldName, const QString &ANewName)
{
    const QString from = Entry(AOldName);
    const QString to = Entry(ANewName);
    if (QFileInfo::exists(to))
        throw EFileError(FormatLocalizedString(sFolderWorkerExists, {to}));
    if (!QDir().rename(from, to))
        FolderWorkerFail(FolderWorkerVerb(u"rename", u"переименовать"), from,
                         QFileInfo::exists(from) ? FolderWorkerSysError()
                                                 : LoadLocalizedString(TLocalizedString{
                                                       u"not found", u"не найден"}));
    SyncFolder(FPath);
}

void TFolderServerWorker::RenameDir(const QString &AOldDirName, const QString &ANewDirName)
{
    TServerWorker::RenameDir(AOldDirName, ANewDirName);
    RenameEntry(AOldDirName, ANewDirName);
}

void TFolderServerWorker::RenameFile(const QString &AOldFileName, const QString &ANewFileName)
{
    TServerWorker::RenameFile(AOldFileName, ANewFileName);
    RenameEntry(AOldFileName, ANewFileName);
}

TDateTime TFolderServerWorker::SetFileModificated(const QString &AFileName)
{
    const QString path = Entry(AFileName);
    if (!QFileInfo(path).isFile())
        RaiseFileNotFound(path);
    // One moment serves both as the file's new time and as the result. It is not read back, so a
    // file system with coarser times may keep a slightly different value.
    const TDateTime now = StampNow();
    QFile file(path);
    const QDateTime time(QDateFromDate(now), QTimeFromDateTime(now), Qt::UTC);
    // ExistingOnly keeps a file deleted since the check above from being created anew, empty.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) ||
        !file.setFileTime(time, QFileDevice::FileModificationTime))
        FolderWorkerFail(FolderWorkerVerb(u"set the time of", u"установить время файла"), path,
                         file.errorString());
    return now;
}

QStringList TFolderServerWorker::DeleteLeftovers(const QStringList &AEndings, TDateTime ABefore)
{
    QStringList deleted = TServerWorker::DeleteLeftovers(AEndings, ABefore);
    // The temporary files of replacements cut short (ReplaceFileAtomically's
    // ".~<name>.<random>.tmp", the "Connection" file's among them), looked at
    // in the folder itself.
    const QDir folder(FPath);
    // These names begin with a dot, so they are listed only with QDir::Hidden.
    for (const QFileInfo &info :
         folder.entryInfoList({QStringLiteral(".~*.tmp")}, QDir::Files | QDir::Hidden | QDir::System)) {
        // A file as new as ABefore or newer stays, as its replacement may still be under way.
        if (info.isSymLink() ||
            DateTimeFromQDateTime(info.lastModified().toUTC()) >= ABefore)
            continue;
        if (RemoveFileDurably(info.absoluteFilePath()))
            deleted.append(info.fileName());
    }
    return deleted;
}

// Writes the stream under a temporary name, syncs it and renames it to AFileName. The stream must
// be seekable. After a failure the temporary file may remain; the next upload of the same name
// removes it.
void TFolderServerWorker::Upload(QIODevice &AStream, const QString &AFileName,
                                 const QString &ASHA1Hash)
{
    LogInfo(QStringLiteral("FolderServerWorker.Uploading %1 (%2 B)")
                .arg(AFileName, QString::number(AStream.size())));
    CheckConnection();
    const QString temporary = Entry(UploadingFileName(AFileName));
    try {
        // NewOnly below fails on an existing file, so what an earlier upload left has to go first.
        if (QFileInfo::exists(temporary) && !RemoveFileDurably(temporary))
            FolderWorkerFail(FolderWorkerVerb(u"delete", u"удалить"), temporary,
                             FolderWorkerSysError());
        {
            // The inner block closes the file before it is renamed.
            QFile file(temporary);
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                FolderWorkerFail(FolderWorkerVerb(u"create", u"создать"), temporary,
                                 file.errorString());
            // The store's group may read and replace it (another user of
            // the group renews "Changer" and reads every transaction).
            if (!ShareFileWithFolder(file.handle(), FPath))
                FolderWorkerFail(FolderWorkerVerb(u"create", u"создать"), temporary,
                                 FolderWorkerSysError());
            // The whole stream is sent, wherever the caller left its position.
            AStream.seek(0);
            QByteArray chunk(1 << 16, Qt::Uninitialized);
            for (;;) {
                // Reads up to 65536 bytes at a time: 150000 bytes come as 65536, 65536 and 18928,
                // and then 0 ends the loop.
                const qint64 n = AStream.read(chunk.data(), chunk.size());
                if (n < 0)
                    FolderWorkerFail(FolderWorkerVerb(u"read", u"прочитать"), AFileName,
                                     AStream.errorString());
                if (n == 0)
                    break;
                if (file.write(chunk.constData(), n) != n)
                    FolderWorkerFail(FolderWorkerVerb(u"write", u"записать"), temporary,
                                     file.errorString());
            }
            // flush passes Qt's buffer to the system and fsync passes it on to the disk. Both must
            // come before the rename, or a crash could leave the final name on incomplete
            // contents.
            if (!file.flush() || ::fsync(file.handle()) != 0)
                FolderWorkerFail(FolderWorkerVerb(u"write", u"записать"), temporary,
                                 file.errorString());
        }
        AStream.seek(0);
        // The rename replaces an older file in one step: a reader sees the
        // old file or the new one, never none.
        RenameFileDurably(temporary, Entry(AFileName));
    } catch (const Exception &e) {
        // An error accepted here ends the upload without an exception, although the file may not
        // have taken its final name.
        if (!HandleException(e))
            throw;
    }
}
