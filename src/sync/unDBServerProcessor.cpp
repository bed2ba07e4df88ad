// The synchronisation pass: data files, transaction files, "Changer", and a
// compaction's result as one commit on the store.
#include "sync/unDBServerProcessor.h"

#include "base/files/cuAtomicFile.h"
#include "base/net/cuDateTimeObject.h"
#include "base/net/cuWeb.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "engine/storage/unTlmCompound.h"
#include "engine/storage/unTlmCompoundLocker.h"
#include "engine/storage/unTlmTransaction.h"
#include "engine/storage/unTlmTransactionNaming.h"
#include "sync/unDBServerDataBase.h"
#include "sync/unDBServerTexts.h"
#include "sync/workers/unETPProtocol.h"
#include "sync/workers/unFTPClient.h"
#include "sync/workers/unHTTPServerWorker.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr TLocalizedString sPassListingFailed{
    u"The server did not list its files: %1", u"Сервер не выдал список файлов: %1"};

const QString kPassChanger = QStringLiteral("Changer");
const QString kPassCommit = QStringLiteral("CompoundCommit");
const QString kPassStaged = QStringLiteral(".replacex");
const QString kPassMerged = QStringLiteral("CompoundMerged");
// A data file fetched beside the local one, and the mark of a transaction
// copy whose upload was begun.
const QString kPassFetched = QStringLiteral(".fetched");
const QString kPassSending = QStringLiteral(".sending");
// A data file younger than this is fetched by the first look of a run even
// when its second is the local version's.
constexpr double PassYoungDataFileSeconds = 10;
// How often a pass looks again when the store changed under its look.
constexpr int PassLookAttempts = 4;
// The names the record of merged transactions keeps, the newest.
constexpr int PassMergedKept = 20000;

// Equal within a millisecond.
bool PassSameMoment(TDateTime A, TDateTime B)
{
    return std::fabs(A - B) * MSecsPerDay < 1.0;
}

// The time without its milliseconds.
TDateTime PassWholeSeconds(TDateTime AValue)
{
    return std::floor(AValue * SyncSecsPerDay + 1e-6) / SyncSecsPerDay;
}

bool PassSameSecond(TDateTime A, TDateTime B)
{
    return std::fabs(A - B) * SyncSecsPerDay < 0.5;
}

// Uploads of a compaction's data file until its time on the store is of
// another second than the file it replaces.
constexpr int PassDataFileSecondAttempts = 4;

// A "Changer" time is trusted only once it is older than this by the store's
// clock, read before a listing: a later touch then gives another time. Two
// touches within the store's resolution give one time (whole seconds on FTP,
// our ETP server and the scripts, two on a FAT share), and the workstations'
// measures of the store's clock may differ by the resolution again.
constexpr double PassChangerSettleSeconds = 5;

QString PassWithExtension(const QString &AName, const QString &AExtension)
{
    const qsizetype dot = AName.lastIndexOf(u'.');
    return (dot < 0 ? AName : AName.left(dot)) + AExtension;
}

[[noreturn]] void PassListingFailed(const QString &AMask)
{
    throw EFileError(FormatLocalizedString(sPassListingFailed, {AMask}));
}

// The next name of a transaction file: one millisecond later.
QString PassNextTransactionName(const QString &AName)
{
    // "yyyymmdd_hhnnsszzz{…}MID.ts"
    const QDateTime time = QDateTime::fromString(AName.left(18), QStringLiteral("yyyyMMdd_HHmmsszzz"));
    if (!time.isValid())
        return {};
    return time.addMSecs(1).toString(QStringLiteral("yyyyMMdd_HHmmsszzz")) + AName.mid(18);
}

// A name longer than its extension, which it ends with in any case
// (AExtension in lower case).
bool PassHasExtension(const char *AName, const QByteArray &AExtension)
{
    const qsizetype length = qsizetype(std::strlen(AName));
    return length > AExtension.size() &&
           qstrnicmp(AName + length - AExtension.size(), AExtension.constData(),
                     AExtension.size()) == 0;
}

// Whether this computer's file system holds a file of that name: a name a
// store lists may be longer than it takes.
bool PassLocalNameFits(const QString &AFileName)
{
    const QFileInfo info(AFileName);
    const long most = ::pathconf(QFile::encodeName(info.path()).constData(), _PC_NAME_MAX);
    return QFile::encodeName(info.fileName()).size() <= (most > 0 ? most : 255);
}

// While local data files and transaction files change together, a table of
// this program waits to load, and the data folder holds an empty commit
// file under the folder's locker, as a local compaction does. A commit file
// a killed run left is finished first; an empty one left here is simply
// removed.
class TPassLocalCommit
{
public:
    explicit TPassLocalCommit(const QString &APath)
        : FChanges(&DataFolderChangeLock()), FPath(APath),
          FMachine(ApplicationSession()->MachineID())
    {
        RecoverInterruptedCompound(FPath);
        for (int i = 0; i < 200 && !FLocked; ++i) {
            FLocked = CheckCompoundLockers(FPath, FMachine);
            if (!FLocked)
                QThread::msleep(10);
        }
        if (!FLocked) {
            LogWarning(QStringLiteral("LocalCommit.NoLocker"));
            return;
        }
        ReplaceFileAtomically(CompoundCommitFileName(FPath), QByteArray());
        FWritten = true;
    }
    ~TPassLocalCommit()
    {
        if (FWritten && !RemoveFileDurably(CompoundCommitFileName(FPath)))
            LogError(QStringLiteral("LocalCommit.CannotDelete"));
        if (FLocked)
            DeleteCompoundLocker(FPath, FMachine);
    }
    TPassLocalCommit(const TPassLocalCommit &) = delete;
    TPassLocalCommit &operator=(const TPassLocalCommit &) = delete;

private:
    QMutexLocker<QRecursiveMutex> FChanges; // this program's loads wait
    QString FPath;
    QString FMachine;
    bool FLocked = false;
    bool FWritten = false;
};

} // namespace

TDBServerClock SystemDBServerClock()
{
    return {[] { return GMTDateTimeNow(); }, [](int AMSecs) { QThread::msleep(ulong(AMSecs)); },
            [](double AOffsetDays) { return TDateTimeObject::Instance().CorrectByStore(AOffsetDays); },
            [] { return BootMSecs(); }};
}

bool ServerErrorIsNetwork(const std::exception &E)
{
    if (const auto *web = dynamic_cast<const EWebError *>(&E))
        return web->Kind() == wekTimedOut || web->Kind() == wekRefused ||
               web->Kind() == wekClosed || web->Kind() == wekAborted;
    if (const auto *ftp = dynamic_cast<const EFTPError *>(&E))
        return ftp->ConnectionLost() || ftp->Kind() == fekPartial;
    if (const auto *etp = dynamic_cast<const EETPException *>(&E))
        return etp->ConnectionLost();
    return false;
}

bool ServerErrorIsClosedConnection(const std::exception &E)
{
    if (const auto *web = dynamic_cast<const EWebError *>(&E))
        return web->Kind() == wekClosed;
    if (const auto *ftp = dynamic_cast<const EFTPError *>(&E))
        return ftp->Kind() == fekClosed;
    if (const auto *etp = dynamic_cast<const EETPException *>(&E))
        return etp->ConnectionLost();
    return false;
}

bool ServerErrorIsFile(const std::exception &E)
{
    if (dynamic_cast<const EFileError *>(&E) || dynamic_cast<const EPHPException *>(&E))
        return true;
    if (const auto *etp = dynamic_cast<const EETPException *>(&E))
        return etp->Kind() == etekServer;
    if (const auto *ftp = dynamic_cast<const EFTPError *>(&E))
        return ftp->Kind() == fekReply &&
               (ftp->Code() == 450 || (ftp->Code() >= 550 && ftp->Code() <= 553));
    if (const auto *web = dynamic_cast<const EWebError *>(&E))
        return web->Kind() == wekHTTPStatus &&
               (web->StatusCode() == 403 || web->StatusCode() == 404 || web->StatusCode() == 410);
    return false;
}

TDBServerProcessor::TDBServerProcessor(IDBServerDataBase *ADataBase)
    : FDataBase(ADataBase), FClock(SystemDBServerClock())
{
    // This computer and this data folder (a copied settings file on another
    // computer gives the same machine identifier, but another token), and
    // this run.
    const QByteArray station =
        QSysInfo::machineUniqueId() + '|' + QFile::encodeName(ADataBase ? ADataBase->DataPath() : QString());
    FStationToken = QString::fromLatin1(
        QCryptographicHash::hash(station, QCryptographicHash::Sha1).toHex().left(8));
    FProcessToken = GenerateUniqueID().left(8);
    SetUser({}, false);
    // The login's download and the running synchronisation tell of a file
    // once between them.
    if (ADataBase)
        ShareNamesLogged(SessionNamesLogged(ADataBase->DataPath()));
}

TDBServerProcessor::~TDBServerProcessor() = default;

void TDBServerProcessor::SetUser(const TID &AUser, bool AGodMode)
{
    FUser = AUser;
    FGodMode = AGodMode;
    FLockerContent = DBServerLockerLine(ApplicationSession()->MachineID(), AUser,
                                        FStationToken + u'-' + FProcessToken);
}

void TDBServerProcessor::DoCheckDataFile()
{
    if (FOnCheckDataFile)
        FOnCheckDataFile();
}

void TDBServerProcessor::DoDownload(const QString &ATitle, int APosition, int AMax)
{
    if (FOnDownload)
        FOnDownload(ATitle, APosition, AMax);
}

void TDBServerProcessor::DoOperationFinished()
{
    // Uploads aside tell nothing: the status stays the long work's.
    if (FOnOperationFinished && !AsideWorkerHere())
        FOnOperationFinished();
}

void TDBServerProcessor::DoUpload(const QString &ATitle, int APosition, int AMax)
{
    if (FOnUpload && !AsideWorkerHere())
        FOnUpload(ATitle, APosition, AMax);
}

// ---- local files

QStringList TDBServerProcessor::LocalFiles(const QString &AExtension) const
{
    // One pass over the folder, without a look at each file.
    QStringList names;
    const QByteArray folder = QFile::encodeName(FDataBase->DataPath());
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return names;
    const QByteArray extension = AExtension.toLatin1().toLower();
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_type == DT_DIR)
            continue;
        if (!PassHasExtension(entry->d_name, extension))
            continue;
        names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    return names;
}

bool TDBServerProcessor::LocalFilesExist(const QStringList &AExtensions) const
{
    const QByteArray folder = QFile::encodeName(FDataBase->DataPath());
    const QString key = AExtensions.join(u'|');
    // A folder whose entries did not change since it was seen without such
    // files still has none. Trusted only for a folder time a second older
    // than the look: the file system's clock is coarse, and an entry made
    // in the same tick would leave the time as it was.
    struct stat status {};
    const bool stated = ::stat(folder.constData(), &status) == 0;
    const qint64 changed =
        stated ? qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec : 0;
    {
        QMutexLocker lock(&FStateMutex);
        const auto it = FCleanFolderTimes.constFind(key);
        if (stated && it != FCleanFolderTimes.cend() && *it == changed)
            return false;
    }
    QList<QByteArray> extensions;
    for (const QString &extension : AExtensions)
        extensions.append(extension.toLatin1().toLower());
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    bool found = false;
    while (const dirent *entry = ::readdir(dir)) {
        for (const QByteArray &extension : extensions)
            if (PassHasExtension(entry->d_name, extension)) {
                found = entry->d_type != DT_DIR;
                break;
            }
        if (found)
            break;
    }
    ::closedir(dir);
    if (!found && stated && QDateTime::currentSecsSinceEpoch() - status.st_mtim.tv_sec >= 2) {
        QMutexLocker lock(&FStateMutex);
        FCleanFolderTimes.insert(key, changed);
    }
    return found;
}

// ---- "Changer"

TDateTime TDBServerProcessor::ReadChanger()
{
    try {
        return WithWorker([](TServerWorker *AWorker) {
            return AWorker->FileExists(kPassChanger) ? AWorker->FileDateTimeGMT(kPassChanger)
                                                     : TDateTime(0);
        });
    } catch (const std::exception &e) {
        LogErrorEx(QStringLiteral("ServerSync.ReadChanger"), e);
        return 0;
    }
}

void TDBServerProcessor::TouchChanger()
{
    // Counted first: a pass that read "Changer" before this touch, or
    // reads it meanwhile, trusts no time it read.
    FChangerTouches.fetch_add(1);
    TDateTime touched = 0;
    try {
        touched = WithWorker([](TServerWorker *AWorker) {
            return AWorker->SetFileModificated(kPassChanger);
        });
    } catch (const std::exception &) {
        touched = 0;
    }
    if (touched == 0) {
        try {
            WithWorker([](TServerWorker *AWorker) {
                QByteArray empty;
                QBuffer buffer(&empty);
                buffer.open(QIODevice::ReadOnly);
                AWorker->Upload(buffer, kPassChanger, {});
            });
        } catch (const std::exception &e) {
            LogErrorEx(QStringLiteral("ServerSync.TouchChanger"), e);
        }
    }
    // The time just set is too young to trust: another workstation's touch
    // within the store's resolution, before or after this one, gives it
    // again, and its change would read as none. The next pass runs in full
    // (FChangerTouches).
}

bool TDBServerProcessor::LockPingFails(const QString &ALockerName)
{
    return !ALockerName.isEmpty() && !PingLocker(ALockerName);
}

// ---- the pass

namespace
{

// The lock a pass keeps, for its transfers to renew while they run long.
class TPassLockerScope
{
public:
    TPassLockerScope(QString &AKept, const QString &ALockerName) : FKept(AKept), FBefore(AKept)
    {
        if (!ALockerName.isEmpty())
            FKept = ALockerName;
    }
    ~TPassLockerScope() { FKept = FBefore; }
    TPassLockerScope(const TPassLockerScope &) = delete;
    TPassLockerScope &operator=(const TPassLockerScope &) = delete;

private:
    QString &FKept;
    QString FBefore;
};

} // namespace

void TDBServerProcessor::SynchronizeDataBaseFiles(bool ADownloadChanges, bool AUploadChanges,
                                                  TDBServerPassResult &AResult,
                                                  const QString &ALockerName)
{
    AResult = TDBServerPassResult();
    const TPassLockerScope locker(FPassLocker, ALockerName);
    bool download = ADownloadChanges;
    // Touches of ours from here on leave this pass's reading untrusted.
    const int touches = FChangerTouches.load();
    const bool trusted = FLastChangerDateTime != 0 && FLastChangerTouches == touches;
    // 2. Nothing changed on the store since the last full pass.
    TDateTime changer = 0;
    bool changerRead = false;
    if (ADownloadChanges && AUploadChanges && trusted && FChangerSkipCounter < 100 &&
        !FSkippedFiles.AnyDue(FClock.GMTNow()) &&
        !LocalFilesExist({QStringLiteral(".upload"), QStringLiteral(".delete")})) {
        changer = ReadChanger();
        changerRead = true;
        if (PassSameMoment(changer, FLastChangerDateTime)) {
            ++FChangerSkipCounter;
            FLastSynchronizeDateTime = FClock.GMTNow();
            AResult.Skipped = true;
            return;
        }
    }
    // 3.
    FChangerSkipCounter = 0;
    FSeenChangerDateTime = trusted ? FLastChangerDateTime : 0;
    // 9 first. This workstation's own transactions, a few KB, go before
    // anything comes down: a download of megabytes on a slow line (or one
    // cut again and again) never keeps them here. Those written while the
    // pass goes on go at its end (and, when it takes long, aside).
    if (AUploadChanges) {
        if (GetUploadTerminated() || !UploadNewLocalTransactions(ALockerName, &AResult))
            return;
    }
    if (download) {
        // Read before anything is listed: every file that came before this
        // time is in the listings below.
        if (!changerRead)
            changer = ReadChanger();
        if (!CheckServerCompoundCommit()) {
            AResult.StoreBusy = true;
            download = false;
        } else {
            const double age = (StoreNow() - changer) * SyncSecsPerDay;
            FSeenChangerDateTime = age >= PassChangerSettleSeconds ? changer : 0;
        }
    }
    const QString dataPath = FDataBase->DataPath();
    bool stopped = false;
    // 4, 6. The data files and the transaction files of one moment of the
    // store.
    TDataFilesLook look;
    QStringList serverNames;
    QStringList localNames;
    if (download) {
        const auto listServer = [&] {
            QStringList names;
            ListStore(QStringLiteral("*.ts"), names);
            return names;
        };
        for (int attempt = 1;; ++attempt) {
            look = TDataFilesLook();
            try {
                LookAtDataFiles(look, stopped);
            } catch (...) {
                DropDataFilesLook(look);
                throw;
            }
            if (stopped || GetDownloadTerminated()) {
                DropDataFilesLook(look);
                return;
            }
            // A commit begun since the look may have put data files in it
            // whose merged transactions the listing below still shows.
            bool holds = !WithWorker(
                [](TServerWorker *AWorker) { return AWorker->FileExists(kPassCommit); });
            if (holds) {
                try {
                    serverNames = listServer();
                    localNames = LocalFiles(QStringLiteral(".ts"));
                    if (serverNames.isEmpty() && look.Listed && !localNames.isEmpty()) {
                        // Every local transaction would go: a second look first.
                        LogWarning(QStringLiteral("NoTransactions"));
                        FClock.Sleep(10000);
                        serverNames = listServer();
                    }
                    holds = !GetDownloadTerminated() && DataFilesLookHolds(look);
                } catch (...) {
                    DropDataFilesLook(look);
                    throw;
                }
                if (GetDownloadTerminated()) {
                    DropDataFilesLook(look);
                    return;
                }
            }
            if (holds)
                break;
            DropDataFilesLook(look);
            LogInfo(QStringLiteral("StoreChangedWhileLooking ") + QString::number(attempt));
            FSeenChangerDateTime = 0;
            if (attempt >= PassLookAttempts || !CheckServerCompoundCommit()) {
                AResult.StoreBusy = true;
                download = false;
                break;
            }
        }
    }
    if (download) {
        // The new data files and the deletion of what they merged, as one
        // change of the data folder.
        AResult.TransactionsCount = int(localNames.size());
        const QSet<QString> onServer(serverNames.cbegin(), serverNames.cend());
        // Copies whose upload was begun and whose transaction the store
        // lacks: gone up and merged since, when the record names them.
        QSet<QString> merged;
        if (look.Listed)
            for (const QString &name : std::as_const(localNames))
                if (!onServer.contains(name) &&
                    QFileInfo::exists(dataPath + PassWithExtension(name, kPassSending)) &&
                    QFileInfo::exists(dataPath + PassWithExtension(name, QStringLiteral(".upload")))) {
                    const QStringList record = MergedOnServer();
                    merged = QSet<QString>(record.cbegin(), record.cend());
                    break;
                }
        // The store still lists the files skipped before.
        QSet<QString> listed = onServer;
        for (auto it = look.Times.cbegin(); it != look.Times.cend(); ++it)
            listed.insert(it.key());
        FSkippedFiles.KeepListed(listed);
        const auto goes = [&](const QString &AName) {
            return !onServer.contains(AName) &&
                   (merged.contains(AName) ||
                    !QFileInfo::exists(dataPath +
                                       PassWithExtension(AName, QStringLiteral(".upload"))));
        };
        // A changed data file that could not be fetched: the others go into
        // place only when no local transaction goes with them (one merged
        // into the missing file would be lost); otherwise the data folder
        // stays as it was, and the transactions come on top of it.
        const bool transactionsGo =
            look.Listed && std::any_of(localNames.cbegin(), localNames.cend(), goes);
        const bool keepLocal = look.Unfetched && transactionsGo;
        if (keepLocal) {
            if (NamesLogged().First(QStringLiteral("kept")))
                LogInfo(QStringLiteral("ServerSync.DataFilesKept"));
            DropDataFilesLook(look);
        }
        QList<QPair<QString, TDateTime>> versions;
        if (!keepLocal) {
            std::optional<TPassLocalCommit> commit;
            if (!look.Fetched.isEmpty() || (look.Listed && !look.LocalLeft.isEmpty()) ||
                transactionsGo)
                commit.emplace(dataPath);
            versions = ApplyDataFilesLook(look);
            // 8. Local transactions the store dropped (merged by a compaction).
            if (look.Listed)
                DeleteLocalTransactions(localNames, onServer, merged, AResult);
        }
        AResult.DataFilesChanged = !versions.isEmpty();
        SetDataFileVersions(versions);
        if (GetDownloadTerminated())
            return;
        const QSet<QString> local(localNames.cbegin(), localNames.cend());
        const TDateTime now = FClock.GMTNow();
        QStringList missing;
        for (const QString &name : std::as_const(serverNames))
            if (!local.contains(name) && FSkippedFiles.Due(name, now))
                missing.append(name);
        for (int i = 0; i < missing.size(); ++i) {
            const QString &name = missing[i];
            DoDownload({}, i, int(missing.size()));
            // One that cannot be fetched stops nothing: the others come.
            bool gone = false;
            if (FetchStoreFile(name, dataPath + name, &gone)) {
                AResult.NewTransactions.append(name);
                ++AResult.TransactionsCount;
            }
            AResult.TransactionsGone = AResult.TransactionsGone || gone;
            if (LockPingFails(ALockerName))
                return;
            DoOperationFinished();
            if (GetDownloadTerminated())
                return;
        }
    }
    // 9. This workstation's transactions written meanwhile.
    if (AUploadChanges) {
        if (GetUploadTerminated() || !UploadNewLocalTransactions(ALockerName, &AResult))
            return;
    }
    // 10. What older versions left to upload and delete.
    if (AUploadChanges) {
        UploadLegacyFiles(ALockerName, stopped);
        if (stopped)
            return;
    }
    // 11. A pass that missed a transaction merged meanwhile leaves this
    // workstation short of the store until the next pass, which runs in
    // full and brings the data file that holds it.
    // A touch of ours since the pass began (its own uploads', or aside)
    // leaves nothing it read trusted.
    const TDateTime seen = FChangerTouches.load() == touches ? FSeenChangerDateTime : 0;
    if (AResult.TransactionsGone) {
        FLastChangerDateTime = 0;
        FLastSynchronizeDateTime = 0;
    } else if (download && AUploadChanges) {
        FLastChangerDateTime = seen;
        FLastChangerTouches = touches;
        FLastSynchronizeDateTime = FClock.GMTNow();
        AResult.Full = true;
    } else if (!ADownloadChanges) {
        FLastChangerDateTime = seen;
        FLastChangerTouches = touches;
    }
    // 12.
    ReleaseLocksAfterUploading();
}

bool TDBServerProcessor::FetchStoreFile(const QString &AName, const QString &ALocalFileName,
                                        bool *AGone)
{
    const TDateTime now = FClock.GMTNow();
    if (!FSkippedFiles.Due(AName, now))
        return false;
    QString reason;
    if (!PassLocalNameFits(ALocalFileName)) {
        // Refused before a byte is transferred.
        reason = QStringLiteral("the name is too long for this computer's file system");
    } else {
        // Its stop is the download side's; what comes stays for the next
        // try, which goes on from there.
        struct TPassFetching {
            std::atomic<int> &Count;
            explicit TPassFetching(std::atomic<int> &ACount) : Count(ACount) { ++Count; }
            ~TPassFetching() { --Count; }
        } fetching(FFetching);
        TransferBegins(AName, false);
        try {
            const bool locked = TransferUnderLock(FPassLocker, [&] {
                WithWorker([&](TServerWorker *AWorker) {
                    AWorker->Download(AName, ALocalFileName, true);
                });
            });
            TransferEnds(AName, false);
            if (!locked)
                return false; // the lock is gone: the pass stops at its next look
            FSkippedFiles.Forget(AName);
            return true;
        } catch (const EServerTransferStopped &) {
            return false;
        } catch (const std::exception &e) {
            // The store or the connection failed, not the file: the pass
            // stops.
            const bool file = ServerErrorIsFile(e);
            TransferEnds(AName, !file);
            if (!file)
                throw;
            reason = ExceptionClassName(e) + QStringLiteral(": ") + ExceptionText(e);
        }
        // Gone since the store listed it (merged by a compaction): nothing
        // to tell, the next look does not see it.
        QStringList listed;
        ListStore(QStringLiteral("*.") + QFileInfo(AName).suffix(), listed);
        if (!listed.contains(AName)) {
            LogInfo(QStringLiteral("ServerSync.FileGone ") + AName);
            FSkippedFiles.Forget(AName);
            if (AGone)
                *AGone = true;
            return false;
        }
    }
    FSkippedFiles.Failed(AName, reason, now, NamesLogged());
    return false;
}

bool TDBServerProcessor::DataFileSkipped() const
{
    const QStringList names = FSkippedFiles.Names();
    return std::any_of(names.cbegin(), names.cend(), [](const QString &AName) {
        return AName.endsWith(QLatin1String(".dax"), Qt::CaseInsensitive);
    });
}

void TDBServerProcessor::ListStore(const QString &AMask, QStringList &ANames,
                                   QList<TDateTime> *ATimes)
{
    WithWorker([&](TServerWorker *AWorker) {
        if (ATimes)
            AWorker->GetFilesDateTime(AMask, ANames, *ATimes);
        else
            AWorker->GetFiles(AMask, ANames);
        if (AWorker->LastListingFailed())
            PassListingFailed(AMask);
    });
}

void TDBServerProcessor::LookAtDataFiles(TDataFilesLook &ALook, bool &AStopped)
{
    QStringList serverNames;
    QList<TDateTime> times;
    ListStore(QStringLiteral("*.dax"), serverNames, &times);
    ALook.Listed = !serverNames.isEmpty();
    for (int i = 0; i < serverNames.size(); ++i)
        ALook.Times.insert(serverNames[i], i < times.size() ? times[i] : 0);
    const QStringList localNames = LocalFiles(QStringLiteral(".dax"));
    QSet<QString> localLeft(localNames.cbegin(), localNames.cend());
    const QSet<QString> localAll = localLeft;
    if (GetDownloadTerminated()) {
        AStopped = true;
        return;
    }
    const QList<TDBServerDataFile> claimed = FDataBase->ClaimServerDataFiles(serverNames);
    for (const TDBServerDataFile &file : claimed) {
        if (GetDownloadTerminated()) {
            AStopped = true;
            return;
        }
        TDateTime time = ALook.Times.value(file.ServerFileName);
        if (time == 0) {
            time = WithWorker([&](TServerWorker *AWorker) {
                return AWorker->FileDateTimeGMT(file.ServerFileName);
            });
            ALook.Times.insert(file.ServerFileName, time);
            // Listed, yet the store reaches no file of that name (a link
            // out of a folder store, or to nothing): as one that cannot be
            // fetched.
            const bool reached = time != 0 || WithWorker([&](TServerWorker *AWorker) {
                                     return AWorker->FileExists(file.ServerFileName);
                                 });
            if (!reached) {
                const TDateTime now = FClock.GMTNow();
                if (FSkippedFiles.Due(file.ServerFileName, now))
                    FSkippedFiles.Failed(file.ServerFileName,
                                         QStringLiteral("listed, but the store reaches no file"),
                                         now, NamesLogged());
                ALook.Unfetched = true;
            }
        }
        DoCheckDataFile();
        // The version keeps whole seconds: a file replaced within the second
        // of the last one shows by the time as listed, which this run
        // remembers, or (before this run saw it) by being that young.
        const TDateTime listed = time;
        const auto seen = FDataFileTimes.constFind(file.ServerFileName);
        const bool replacedWithinSecond =
            seen != FDataFileTimes.cend()
                ? !PassSameMoment(listed, *seen)
                : (StoreNow() - listed) * SyncSecsPerDay < PassYoungDataFileSeconds;
        time = PassWholeSeconds(time);
        if (time != 0 && (!PassSameSecond(time, file.Version) || replacedWithinSecond ||
                          !localAll.contains(file.ServerFileName))) {
            if (!FSkippedFiles.Due(file.ServerFileName, FClock.GMTNow())) {
                ALook.Unfetched = true;
            } else {
                DoDownload(file.TableCaption, 0, 0);
                const QString staged = file.LocalFileName + kPassFetched;
                if (FetchStoreFile(file.ServerFileName, staged))
                    ALook.Fetched.append({file.ServerFileName, file.LocalFileName, staged, time});
                else
                    ALook.Unfetched = true;
                DoOperationFinished();
            }
        }
        localLeft.remove(file.ServerFileName);
    }
    ALook.LocalLeft = QStringList(localLeft.cbegin(), localLeft.cend());
}

bool TDBServerProcessor::DataFilesLookHolds(const TDataFilesLook &ALook)
{
    QStringList serverNames;
    QList<TDateTime> times;
    ListStore(QStringLiteral("*.dax"), serverNames, &times);
    if (serverNames.size() != ALook.Times.size())
        return false;
    for (int i = 0; i < serverNames.size(); ++i) {
        const auto it = ALook.Times.constFind(serverNames[i]);
        if (it == ALook.Times.cend())
            return false;
        TDateTime time = i < times.size() ? times[i] : 0;
        if (time == 0 && *it != 0)
            time = WithWorker(
                [&](TServerWorker *AWorker) { return AWorker->FileDateTimeGMT(serverNames[i]); });
        if (!PassSameMoment(time, *it))
            return false;
    }
    return true;
}

QList<QPair<QString, TDateTime>> TDBServerProcessor::ApplyDataFilesLook(const TDataFilesLook &ALook)
{
    QList<QPair<QString, TDateTime>> versions;
    for (const TDataFilesLook::TFetched &file : ALook.Fetched) {
        // Replaced in one step: a table loading meanwhile reads the old
        // file or the new one.
        if (std::rename(QFile::encodeName(file.Staged).constData(),
                        QFile::encodeName(file.LocalFileName).constData()) != 0) {
            LogError(QStringLiteral("DataFile.CannotReplace ") + file.LocalFileName);
            QFile::remove(file.Staged);
            continue;
        }
        versions.append({file.ServerFileName, file.Version});
    }
    FDataFileTimes = ALook.Times;
    // A local data file no table claims on the store: only when the store
    // listed data files at all (an empty or refused listing deletes nothing).
    if (ALook.Listed)
        for (const QString &name : ALook.LocalLeft) {
            LogInfo(QStringLiteral("DeleteLocalFile ") + name);
            QFile::remove(FDataBase->DataPath() + name);
        }
    return versions;
}

void TDBServerProcessor::SetDataFileVersions(const QList<QPair<QString, TDateTime>> &AVersions)
{
    // On the main thread, so never while the data folder's locker is held:
    // a table loading there waits for it.
    for (const auto &version : AVersions)
        FDataBase->SetDataFileVersion(version.first, version.second);
    if (!AVersions.isEmpty())
        FDataBase->WriteDataFileVersions();
}

void TDBServerProcessor::DropDataFilesLook(const TDataFilesLook &ALook)
{
    for (const TDataFilesLook::TFetched &file : ALook.Fetched)
        QFile::remove(file.Staged);
}

void TDBServerProcessor::DeleteLocalTransactions(const QStringList &ALocalNames,
                                                 const QSet<QString> &AOnServer,
                                                 const QSet<QString> &AMerged,
                                                 TDBServerPassResult &AResult)
{
    // Never stopped half way: the data files just put in place hold the
    // transactions that go here.
    const QString dataPath = FDataBase->DataPath();
    for (const QString &name : ALocalNames) {
        if (AOnServer.contains(name))
            continue;
        // Looked at now: a transaction written after the listing has its
        // copy already (the copy is made before the file). A copy that went
        // up and was merged since goes with it.
        const QString copy = dataPath + PassWithExtension(name, QStringLiteral(".upload"));
        const bool merged = AMerged.contains(name);
        if (!merged && QFileInfo::exists(copy))
            continue;
        LogInfo(QStringLiteral("DeletingLocal ") + name);
        if (!QFile::remove(dataPath + name) && QFileInfo::exists(dataPath + name)) {
            LogError(QStringLiteral("DeletingLocal.Failed ") + name);
            continue;
        }
        AResult.LocalTransactionsDeleted = true;
        --AResult.TransactionsCount;
        if (merged) {
            LogInfo(QStringLiteral("DeletingLocal.AlreadyMerged ") + name);
            if (QFile::remove(copy) || !QFileInfo::exists(copy))
                QFile::remove(dataPath + PassWithExtension(name, kPassSending));
        }
    }
}

// ---- uploads

bool TDBServerProcessor::NameUncheckedTransactions()
{
    if (!LocalFilesExist({TransactionClockNoteExtension, TransactionRenameExtension}))
        return false;
    // Named by the corrected time of their making once the clock is
    // checked: on the store's clock, unless the time server did it (or
    // again when the computer's clock was set since it measured). A store
    // that tells no time leaves the names as they are.
    if (!ClockChecked() && (!FStoreClockAnswered.load() || StoreClockStepped()))
        MeasureStoreClock();
    if (!ClockChecked() && !FStoreClockAnswered.load())
        return false;
    QList<TTransactionRename> renamed;
    {
        // Tables of this program do not read the folder meanwhile, nor is
        // a transaction written.
        QMutexLocker changes(&DataFolderChangeLock());
        QMutexLocker files(&TransactionFilesLock());
        renamed = RenameUncheckedTransactions(FDataBase->DataPath(),
                                              TDateTimeObject::Instance().Inaccuracy());
    }
    if (renamed.isEmpty())
        return false;
    LogInfo(QStringLiteral("ServerSync.Renamed ") + QString::number(renamed.size()));
    FRenamed.store(true);
    return true;
}

bool TDBServerProcessor::ClockChecked() const
{
    return TDateTimeObject::Instance().ClockChecked();
}

bool TDBServerProcessor::UploadNewLocalTransactions(const QString &ALockerName,
                                                    TDBServerPassResult *AResult)
{
    QMutexLocker lock(&FUploadMutex);
    const TPassLockerScope locker(FPassLocker, ALockerName);
    return UploadWaitingTransactions(ALockerName, AResult);
}

bool TDBServerProcessor::UploadWaitingTransactions(const QString &ALockerName,
                                                   TDBServerPassResult *AResult)
{
    // Cleared before the look: a transaction written after it sets the
    // flag again, and the thread's wait ends for it.
    FDataBase->SetTransactionsToUploadExists(false);
    if (NameUncheckedTransactions() && AResult)
        AResult->LocalTransactionsDeleted = true;
    // Most looks find none: the folder's time tells without reading it.
    QStringList uploads;
    if (LocalFilesExist({QStringLiteral(".upload")}))
        uploads = LocalFiles(QStringLiteral(".upload"));
    if (GetUploadTerminated())
        return false;
    if (uploads.isEmpty())
        return true;
    std::sort(uploads.begin(), uploads.end());
    bool uploaded = false;
    bool stopped = false;
    const auto touch = [&] {
        if (uploaded)
            TouchChanger();
    };
    try {
        for (int i = 0; i < uploads.size(); ++i) {
            DoUpload({}, i, int(uploads.size()));
            uploaded = UploadOneTransaction(uploads[i], AResult) || uploaded;
            DoOperationFinished();
            if (LockPingFails(ALockerName) || GetUploadTerminated()) {
                stopped = true;
                break;
            }
        }
    } catch (...) {
        touch();
        throw;
    }
    touch();
    return !stopped;
}

bool TDBServerProcessor::UploadOneTransaction(const QString &AUploadName,
                                              TDBServerPassResult *AResult)
{
    const QString dataPath = FDataBase->DataPath();
    QString name = PassWithExtension(AUploadName, QStringLiteral(".ts"));
    QString uploadName = AUploadName;
    if (TransactionUnchecked(dataPath, name)) {
        // Named by a clock not checked yet: it goes once named again.
        if (!FUncheckedLogged.contains(name)) {
            FUncheckedLogged.insert(name);
            LogInfo(QStringLiteral("UploadNewLocalTransaction.Unchecked ") + name);
        }
        return false;
    }
    LogInfo(QStringLiteral("UploadNewLocalTransaction ") + uploadName + QStringLiteral(" -> ") +
            name);
    {
        // A copy without its transaction file: the program stopped while it
        // wrote them (the copy comes first), nothing was committed here and
        // nothing goes up; the user saw no change and may well make it again.
        QMutexLocker lock(&TransactionFilesLock());
        if (!QFileInfo::exists(dataPath + name)) {
            LogWarning(QStringLiteral("UploadNewLocalTransaction.WithoutFile ") + uploadName);
            QFile::remove(dataPath + uploadName);
            return false;
        }
    }
    QFile local(dataPath + uploadName);
    if (!local.open(QIODevice::ReadOnly))
        return false; // gone meanwhile
    const QByteArray bytes = local.readAll();
    local.close();
    // An upload of this copy was begun before: it may have reached the store.
    const QString sending = PassWithExtension(uploadName, kPassSending);
    const bool begun = QFileInfo::exists(dataPath + sending);
    const auto dropCopy = [&] {
        if (!QFile::remove(dataPath + uploadName))
            LogError(QStringLiteral("UploadNewLocalTransaction.CannotDelete ") + uploadName);
        else
            QFile::remove(dataPath + sending);
    };
    // Never over a file of that name: one the store has is this file itself
    // (an upload cut before its copy went) or another workstation's with the
    // same machine identifier.
    for (int attempt = 0;; ++attempt) {
        bool exists = false;
        QByteArray there;
        WithWorker([&](TServerWorker *AWorker) {
            exists = AWorker->FileExists(name);
            if (exists)
                AWorker->Download(name, there, true, 0);
        });
        if (!exists) {
            // Gone from the store: merged by a compaction since it went up.
            if (begun && attempt == 0 && MergedOnServer().contains(name)) {
                LogInfo(QStringLiteral("UploadNewLocalTransaction.AlreadyMerged ") + name);
                dropCopy();
                return false;
            }
            break;
        }
        if (there == bytes) {
            LogInfo(QStringLiteral("UploadNewLocalTransaction.AlreadyOnServer ") + name);
            dropCopy();
            return false;
        }
        // Ours goes under the next free name, here and on the store; the
        // other's file then comes down like any other.
        const QString next = PassNextTransactionName(name);
        if (next.isEmpty() || attempt > 50)
            throw EFileError(FormatLocalizedString(
                TLocalizedString{u"Transaction file name is taken on the server: %1",
                                 u"Имя файла транзакции уже занято на сервере: %1"},
                {name}));
        const QString nextUpload = PassWithExtension(next, QStringLiteral(".upload"));
        if (QFileInfo::exists(dataPath + next) || QFileInfo::exists(dataPath + nextUpload)) {
            name = next;
            continue;
        }
        LogWarning(QStringLiteral("TransactionNameClash ") + name + QStringLiteral(" -> ") + next +
                   QStringLiteral(" (MachineIDClash)"));
        // The copy first, as a new transaction is written.
        if (!CreateFileAtomically(dataPath + nextUpload, bytes))
            continue;
        if (QFileInfo::exists(dataPath + name) && !QFile::rename(dataPath + name, dataPath + next))
            LogError(QStringLiteral("TransactionNameClash.CannotRename ") + name);
        QFile::remove(dataPath + uploadName);
        QFile::remove(dataPath + PassWithExtension(uploadName, kPassSending));
        if (AResult)
            AResult->LocalTransactionsDeleted = true;
        // The tables hold it under its old name: they load again.
        FRenamed.store(true);
        if (FOnNameClash && !FNameClashShown) {
            FNameClashShown = true;
            FOnNameClash(name);
        }
        name = next;
        uploadName = nextUpload;
    }
    // Marked first; the mark goes only after the copy.
    const QString mark = PassWithExtension(uploadName, kPassSending);
    if (!QFileInfo::exists(dataPath + mark) && !CreateFileAtomically(dataPath + mark, {}))
        throw EFileError(FormatLocalizedString(
            TLocalizedString{u"Cannot write %1", u"Не удалось записать %1"}, {mark}));
    TransferBegins(name, true);
    bool locked = false;
    // Aside, under no lock of the pass's.
    const QString passLocker = AsideWorkerHere() ? QString() : FPassLocker;
    try {
        locked = TransferUnderLock(passLocker, [&] {
            WithWorker([&](TServerWorker *AWorker) {
                AWorker->Upload(dataPath + uploadName, name, true);
            });
        });
    } catch (const std::exception &e) {
        TransferEnds(name, ServerErrorIsNetwork(e));
        throw;
    }
    TransferEnds(name, false);
    if (!locked)
        return false; // the lock is gone: the copy goes at a later pass
    if (!QFile::remove(dataPath + uploadName))
        LogError(QStringLiteral("UploadNewLocalTransaction.CannotDelete ") + uploadName);
    else
        QFile::remove(dataPath + mark);
    return true;
}

void TDBServerProcessor::UploadLegacyFiles(const QString &ALockerName, bool &AStopped)
{
    const QString dataPath = FDataBase->DataPath();
    const auto storeName = [](const QString &AName) {
        return AName.left(AName.lastIndexOf(u'.') + 1);
    };
    // "*.upl": files to upload.
    const QStringList upl = LocalFiles(QStringLiteral(".upl"));
    bool uploaded = false;
    for (int i = 0; i < upl.size(); ++i) {
        if (GetUploadTerminated())
            break;
        DoUpload({}, i, int(upl.size()));
        LogInfo(QStringLiteral("Upload ") + upl[i]);
        WithWorker([&](TServerWorker *AWorker) {
            AWorker->Upload(dataPath + upl[i], storeName(upl[i]), true);
        });
        QFile::remove(dataPath + upl[i]);
        uploaded = true;
        DoOperationFinished();
        if (LockPingFails(ALockerName)) {
            AStopped = true;
            break;
        }
    }
    if (uploaded)
        TouchChanger();
    if (AStopped)
        return;
    // "*.del": files to delete on the store.
    const QStringList del = LocalFiles(QStringLiteral(".del"));
    if (del.isEmpty())
        return;
    const auto done = [&](const QString &AName) {
        QFile::remove(dataPath + AName);
        const QString local = dataPath + storeName(AName);
        if (QFileInfo(local).isFile())
            QFile::remove(local);
    };
    if (Worker()->SupportedFeatures() & swsfDeleteMultipleFiles) {
        QStringList names;
        for (const QString &name : del)
            names.append(storeName(name));
        DoUpload({}, 1, 1);
        LogInfo(QStringLiteral("DeletingOnServer ") + names.join(u','));
        WithWorker([&](TServerWorker *AWorker) { AWorker->DeleteFiles(names); });
        for (const QString &name : del)
            done(name);
        if (LockPingFails(ALockerName)) {
            AStopped = true;
            return;
        }
        DoOperationFinished();
        return;
    }
    for (int i = 0; i < del.size(); ++i) {
        DoUpload({}, i, int(del.size()));
        LogInfo(QStringLiteral("DeletingOnServer ") + storeName(del[i]));
        WithWorker([&](TServerWorker *AWorker) { AWorker->DeleteFile(storeName(del[i])); });
        done(del[i]);
        if (LockPingFails(ALockerName)) {
            AStopped = true;
            return;
        }
        DoOperationFinished();
        if (GetUploadTerminated())
            return;
    }
}

int TDBServerProcessor::ServerTransactionCount()
{
    QStringList names;
    ListStore(QStringLiteral("*.ts"), names);
    return int(names.size());
}

// ---- a compaction's result

bool TDBServerProcessor::UploadCompoundResult(TDBServerPassResult &AResult,
                                              const QString &ALockerName)
{
    AResult = TDBServerPassResult();
    const TPassLockerScope locker(FPassLocker, ALockerName);
    FSeenChangerDateTime = FLastChangerDateTime;
    const QString dataPath = FDataBase->DataPath();
    QStringList replacements = LocalFiles(kPassStaged);
    QStringList deletions = LocalFiles(QStringLiteral(".delete"));
    std::sort(replacements.begin(), replacements.end());
    std::sort(deletions.begin(), deletions.end());
    // What an earlier holder staged and never committed.
    QStringList stale;
    WithWorker([&](TServerWorker *AWorker) {
        AWorker->GetFiles(QStringLiteral("*") + kPassStaged, stale);
        if (AWorker->LastListingFailed())
            PassListingFailed(QStringLiteral("*") + kPassStaged);
        for (const QString &name : std::as_const(stale))
            AWorker->DeleteFile(name);
    });
    if (replacements.isEmpty() && deletions.isEmpty())
        return true;
    // 1. The new data files, under names nobody reads.
    const int count = int(replacements.size() + deletions.size());
    for (int i = 0; i < replacements.size(); ++i) {
        DoUpload({}, i, count);
        LogInfo(QStringLiteral("UploadCompoundFile ") + replacements[i]);
        // A cut goes on, on a new connection and under the lock still ours,
        // while each try gets further than the one before.
        for (;;) {
            TransferBegins(replacements[i], true);
            bool locked = false;
            try {
                locked = TransferUnderLock(ALockerName, [&] {
                    UploadCompoundDataFile(dataPath + replacements[i], replacements[i]);
                });
            } catch (const std::exception &e) {
                const bool broken = ServerErrorIsNetwork(e);
                TransferEnds(replacements[i], broken);
                if (!broken)
                    throw;
                LogErrorEx(QStringLiteral("UploadCompoundFile.Broken ") + replacements[i], e);
                if (BrokenTransfer().CannotFinish()) {
                    // Left to a workstation whose line carries it: the
                    // files staged so far are read by nobody.
                    LogWarning(QStringLiteral("CompoundResult.HandedOver ") + replacements[i]);
                    AResult.HandedOver = true;
                    return false;
                }
                Reconnect();
                if (!PingLockerReal(ALockerName))
                    return false;
                continue;
            }
            TransferEnds(replacements[i], false);
            if (!locked)
                return false;
            break;
        }
        DoOperationFinished();
        // Stopped before its commit, the result was never there: the files
        // staged so far are read by nobody and go with the next result.
        if (LockPingFails(ALockerName) || GetUploadTerminated())
            return false;
    }
    // 2. The commit, only while the lock is surely ours.
    TDBServerCommit commit;
    QStringList merged;
    for (const QString &name : replacements)
        commit.append({true, PassWithExtension(name, QStringLiteral(".dax"))});
    for (const QString &name : deletions) {
        merged.append(PassWithExtension(name, QStringLiteral(".ts")));
        commit.append({false, merged.last()});
    }
    if (!PingLockerReal(ALockerName))
        return false;
    if (LateTransactionOnStore(merged)) {
        AResult.LateTransactions = true;
        WithWorker([&](TServerWorker *AWorker) {
            for (const QString &name : std::as_const(replacements))
                AWorker->DeleteFile(name);
        });
        return false;
    }
    WithWorker([&](TServerWorker *AWorker) {
        QByteArray bytes = DBServerCommitText(commit);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        AWorker->Upload(buffer, kPassCommit, {});
    });
    LogInfo(QStringLiteral("CompoundCommit ") + QString::number(replacements.size()) + u' ' +
            QString::number(deletions.size()));
    // 3. Carried out on the store.
    DoUpload({}, int(replacements.size()), count);
    CarryOutServerCommit(commit);
    // 4. And here: the new data files in place, the merged transactions gone.
    QList<QPair<QString, TDateTime>> versions;
    for (const QString &name : replacements) {
        const QString dax = PassWithExtension(name, QStringLiteral(".dax"));
        const TDateTime time = WithWorker(
            [&](TServerWorker *AWorker) { return AWorker->FileDateTimeGMT(dax); });
        if (time != 0) {
            versions.append({dax, PassWholeSeconds(time)});
            FDataFileTimes.insert(dax, time);
        }
    }
    {
        TPassLocalCommit localCommit(dataPath);
        for (const QString &name : replacements) {
            const QString dax = PassWithExtension(name, QStringLiteral(".dax"));
            if (std::rename(QFile::encodeName(dataPath + name).constData(),
                            QFile::encodeName(dataPath + dax).constData()) != 0) {
                LogError(QStringLiteral("CompoundResult.CannotReplace ") + dax);
                versions.removeIf([&](const auto &AVersion) { return AVersion.first == dax; });
                FDataFileTimes.remove(dax);
            }
        }
        for (const QString &name : deletions) {
            QFile::remove(dataPath + PassWithExtension(name, QStringLiteral(".ts")));
            QFile::remove(dataPath + name);
            AResult.LocalTransactionsDeleted = true;
        }
    }
    SetDataFileVersions(versions);
    AResult.TransactionsCount = int(LocalFiles(QStringLiteral(".ts")).size());
    DoOperationFinished();
    FLastChangerDateTime = 0; // the next pass runs in full
    return true;
}

// A store that keeps whole seconds tells two data files of one second apart
// by nothing, and a workstation that fetched the one it replaces would keep
// that: the new data file goes up in a later second of the store's clock
// than the one it replaces (store times with store times only).
void TDBServerProcessor::UploadCompoundDataFile(const QString &ALocalFileName,
                                                const QString &AStagedName)
{
    const QString dax = PassWithExtension(AStagedName, QStringLiteral(".dax"));
    const TDateTime replaced = WithWorker([&](TServerWorker *AWorker) {
        return AWorker->FileExists(dax) ? AWorker->FileDateTimeGMT(dax) : TDateTime(0);
    });
    for (int attempt = 1;; ++attempt) {
        WithWorker([&](TServerWorker *AWorker) { AWorker->Upload(ALocalFileName, AStagedName, true); });
        if (replaced == 0 || attempt >= PassDataFileSecondAttempts)
            return;
        const TDateTime staged = WithWorker(
            [&](TServerWorker *AWorker) { return AWorker->FileDateTimeGMT(AStagedName); });
        if (staged == 0 || !PassSameSecond(PassWholeSeconds(staged), PassWholeSeconds(replaced)))
            return;
        LogInfo(QStringLiteral("UploadCompoundFile.SameSecond ") + AStagedName);
        FClock.Sleep(1000);
    }
}

bool TDBServerProcessor::LateTransactionOnStore(const QStringList &AMerged)
{
    if (AMerged.isEmpty())
        return false;
    const QString newest = *std::max_element(AMerged.cbegin(), AMerged.cend());
    const QSet<QString> merged(AMerged.cbegin(), AMerged.cend());
    const QStringList skipped = FSkippedFiles.Names();
    QStringList listed;
    ListStore(QStringLiteral("*.ts"), listed);
    for (const QString &name : std::as_const(listed))
        if (name < newest && !merged.contains(name) && !skipped.contains(name)) {
            LogWarning(QStringLiteral("CompoundResult.LateTransaction ") + name);
            return true;
        }
    return false;
}

QStringList TDBServerProcessor::MergedOnServer()
{
    QByteArray bytes;
    WithWorker([&](TServerWorker *AWorker) {
        if (AWorker->FileExists(kPassMerged))
            AWorker->Download(kPassMerged, bytes, true, 0);
    });
    return ParseDBServerMerged(bytes);
}

void TDBServerProcessor::RecordMergedOnServer(const QStringList &ANames)
{
    if (ANames.isEmpty())
        return;
    QStringList names = MergedOnServer();
    const QSet<QString> known(names.cbegin(), names.cend());
    bool added = false;
    for (const QString &name : ANames)
        if (!known.contains(name)) {
            names.append(name);
            added = true;
        }
    if (!added)
        return;
    if (names.size() > PassMergedKept)
        names.erase(names.begin(), names.begin() + (names.size() - PassMergedKept));
    WithWorker([&](TServerWorker *AWorker) {
        QByteArray bytes = DBServerMergedText(names);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        AWorker->Upload(buffer, kPassMerged, {});
    });
}

void TDBServerProcessor::CarryOutServerCommit(const TDBServerCommit &ACommit)
{
    // The merged transactions are named before any of them goes.
    QStringList merged;
    for (const TDBServerCommitEntry &entry : ACommit)
        if (!entry.Replace)
            merged.append(entry.Name);
    RecordMergedOnServer(merged);
    QStringList deletions;
    for (const TDBServerCommitEntry &entry : ACommit) {
        if (entry.Replace) {
            const QString staged = PassWithExtension(entry.Name, kPassStaged);
            WithWorker([&](TServerWorker *AWorker) {
                if (!AWorker->FileExists(staged))
                    return; // done before
                if (AWorker->FileExists(entry.Name))
                    AWorker->DeleteFile(entry.Name);
                AWorker->RenameFile(staged, entry.Name);
            });
        } else {
            deletions.append(entry.Name);
        }
    }
    if (!deletions.isEmpty()) {
        LogInfo(QStringLiteral("DeletingOnServer ") + deletions.join(u','));
        WithWorker([&](TServerWorker *AWorker) {
            if (AWorker->SupportedFeatures() & swsfDeleteMultipleFiles) {
                QStringList present;
                QStringList listed;
                AWorker->GetFiles(QStringLiteral("*.ts"), listed);
                const QSet<QString> all(listed.cbegin(), listed.cend());
                for (const QString &name : deletions)
                    if (all.contains(name))
                        present.append(name);
                if (!present.isEmpty())
                    AWorker->DeleteFiles(present);
            } else {
                for (const QString &name : deletions)
                    if (AWorker->FileExists(name))
                        AWorker->DeleteFile(name);
            }
        });
    }
    WithWorker([](TServerWorker *AWorker) { AWorker->DeleteFile(kPassCommit); });
    TouchChanger();
}

bool TDBServerProcessor::CheckServerCompoundCommit()
{
    const bool pending =
        WithWorker([](TServerWorker *AWorker) { return AWorker->FileExists(kPassCommit); });
    if (!pending)
        return true;
    // Its writer holds "Locker" while it carries it out; a lock that can be
    // taken without waiting is a dead writer's.
    const QString locker = DBServerCompoundLockName();
    const bool held = HoldsLock(locker);
    if (!held && !LockServerEx(locker, FCompoundLockSeconds, false)) {
        LogInfo(QStringLiteral("CompoundCommit.Waiting"));
        return false;
    }
    bool done = false;
    try {
        QByteArray bytes;
        const bool still = WithWorker([&](TServerWorker *AWorker) {
            if (!AWorker->FileExists(kPassCommit))
                return false;
            AWorker->Download(kPassCommit, bytes, true, 0);
            return true;
        });
        if (still) {
            LogWarning(QStringLiteral("CompoundCommit.Finish"));
            CarryOutServerCommit(ParseDBServerCommit(bytes));
        }
        done = true;
    } catch (...) {
        if (!held)
            UnlockServerNow(locker);
        throw;
    }
    if (!held)
        UnlockServerNow(locker);
    return done;
}

void TDBServerProcessor::ReleaseLocksAfterUploading()
{
    QStringList names;
    {
        QMutexLocker lock(&FStateMutex);
        if (FLockersToUnlockAfterUploading.isEmpty())
            return;
        names = FLockersToUnlockAfterUploading;
    }
    if (LocalFilesExist({QStringLiteral(".upload"), QStringLiteral(".delete")}))
        return;
    for (auto it = names.crbegin(); it != names.crend(); ++it) {
        UnlockServerNow(*it);
        QMutexLocker lock(&FStateMutex);
        FLockersToUnlockAfterUploading.removeAll(*it);
    }
}
