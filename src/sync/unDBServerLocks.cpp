// Named locks on the store and the presence of users.
//
// A lock is a file in the store's root: the lock's name and this
// workstation's machine identifier ("Locker1A2"). A workstation proceeds
// only when its file is the only one of that name and holds its own line,
// which ends with a token of this computer and data folder and one of this
// run: two workstations with one machine identifier (a copied settings file)
// write the same file name, and only the one whose line the file holds has
// the lock. A lock stays alive while its time is renewed; one older than its
// seconds-to-kill is taken for a dead workstation's. The times of lock and
// presence files are the store's own clock (StoreNow, unDBServerStoreClock.cpp):
// a file is written or renewed with the store's time and its age judged
// against the store's time, so a writer's or a reader's computer clock
// minutes off takes no live lock for a stale one.
#include "sync/unDBServerProcessor.h"
#include "sync/unDBServerDataBase.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"

#include <QBuffer>
#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>

namespace
{

constexpr TLocalizedString sLocksListingFailed{u"The server did not list its files",
                                               u"Сервер не выдал список файлов"};

// Renewed when older than this.
constexpr double LocksPingSeconds = 30;
// A user is on line while the presence file is younger than this.
constexpr double LocksOnlineSeconds = 60;
// After its file proved exclusive, a lock looks once more after this pause:
// a writer with the same file name whose listing came before ours may still
// be writing.
constexpr int LocksSettleMSecs = 300;
// Failed writes of the lock file in a row after which the store's failure
// is raised.
constexpr int LocksWriteTries = 5;

const QString kLocksOnline = QStringLiteral(".online");

QString LocksTimeText(TDateTime AValue)
{
    return QDateTimeFromDateTime(AValue).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

} // namespace

QString TDBServerProcessor::LockerFileName(const QString &AName) const
{
    return AName + ApplicationSession()->MachineID();
}

bool TDBServerProcessor::BothSidesStopped()
{
    return GetDownloadTerminated() && GetUploadTerminated();
}

void TDBServerProcessor::RandomPause()
{
    FClock.Sleep(100 + 100 * int(QRandomGenerator::global()->bounded(20)));
}

TDBServerProcessor::TLockerOwner TDBServerProcessor::LockerOwner(const QString &AFileName)
{
    if (AFileName != LockerFileName(AFileName.left(AFileName.size() -
                                                  ApplicationSession()->MachineID().size())))
        return loOther;
    QByteArray content;
    try {
        WithWorker([&](TServerWorker *AWorker) { AWorker->Download(AFileName, content, true, 0); });
    } catch (const std::exception &e) {
        LogErrorEx(QStringLiteral("ServerSync.LockerContent ") + AFileName, e);
        return loOther;
    }
    const QString token = DBServerLockerToken(content);
    if (token == FStationToken + u'-' + FProcessToken)
        return loMine;
    if (token.startsWith(FStationToken + u'-'))
        return loMineEarlierRun;
    return loOther;
}

QStringList TDBServerProcessor::GetExistingLockers(const QString &AName)
{
    const int length = int(AName.size() + ApplicationSession()->MachineID().size());
    QStringList all;
    WithWorker([&](TServerWorker *AWorker) {
        AWorker->GetFiles(QStringLiteral("*"), all);
        if (AWorker->LastListingFailed())
            throw EFileError(LoadLocalizedString(sLocksListingFailed));
    });
    QStringList lockers;
    for (const QString &name : std::as_const(all))
        if (name.size() == length && name.startsWith(AName, Qt::CaseSensitive))
            lockers.append(name);
    LogInfo(QStringLiteral("ExistingLockers ") + lockers.join(u','));
    return lockers;
}

bool TDBServerProcessor::GetFirstLocker(const QString &AName, TLockerFile &AFile)
{
    QStringList lockers = GetExistingLockers(AName);
    AFile = TLockerFile();
    if (lockers.isEmpty())
        return false;
    std::sort(lockers.begin(), lockers.end());
    const QString own = LockerFileName(AName);
    if (lockers.contains(own)) {
        lockers.removeAll(own);
        lockers.prepend(own);
    }
    AFile.Name = lockers.first();
    AFile.Time = WithWorker(
        [&](TServerWorker *AWorker) { return AWorker->FileDateTimeGMT(AFile.Name); });
    AFile.Owner = LockerOwner(AFile.Name);
    return true;
}

bool TDBServerProcessor::IsLockerExclusive(const QString &AName)
{
    const QStringList lockers = GetExistingLockers(AName);
    const bool exclusive = lockers.size() == 1 && lockers.first() == LockerFileName(AName) &&
                           LockerOwner(lockers.first()) == loMine;
    LogInfo(QStringLiteral("IsLockerExclusive ") + (exclusive ? u'1' : u'0'));
    return exclusive;
}

bool TDBServerProcessor::WaitForLockers(const QString &AName, int ASecondsToKill, bool AWait)
{
    // Ages are judged on the store's clock: measured first when not known.
    // The wait itself is counted on the steady clock: a setting of this
    // computer's clock ends no wait for a live holder.
    if (!StoreClockKnown())
        MeasureStoreClockIfDue();
    double start = SpanSeconds();
    TLockerFile first;
    if (!GetFirstLocker(AName, first))
        return true;
    const auto deleteFile = [&](const QString &AFileName) {
        WithWorker([&](TServerWorker *AWorker) { AWorker->DeleteFile(AFileName); });
    };
    for (;;) {
        if (BothSidesStopped())
            return true;
        const int waited = int(SpanSeconds() - start);
        if (FOnWaitUnlocked)
            FOnWaitUnlocked(AName, waited);
        if (first.Owner != loOther) {
            LogWarning(QStringLiteral("DeletingOwnLocker ") + first.Name + u' ' +
                       LocksTimeText(first.Time));
            deleteFile(first.Name);
            RandomPause();
            DoOperationFinished();
            return true;
        }
        if (waited >= ASecondsToKill) {
            LogWarning(QStringLiteral("DeletingLocker ") + first.Name + u' ' +
                       LocksTimeText(first.Time) + u' ' + QString::number(waited));
            deleteFile(first.Name);
            DoOperationFinished();
            return true;
        }
        const double age = first.Time == 0 ? 0 : (StoreNow() - first.Time) * SyncSecsPerDay;
        if (age >= ASecondsToKill) {
            LogWarning(QStringLiteral("DeletingLockerOld ") + first.Name + u' ' +
                       LocksTimeText(first.Time) + u' ' + QString::number(int(age)));
            deleteFile(first.Name);
            DoOperationFinished();
            return true;
        }
        if (!AWait)
            return false;
        RandomPause();
        if (BothSidesStopped())
            return true;
        TLockerFile next;
        if (!GetFirstLocker(AName, next)) {
            DoOperationFinished();
            return true;
        }
        // Renewed by its owner: alive, the wait starts again.
        if (next.Name != first.Name || next.Time != first.Time)
            start = SpanSeconds();
        first = next;
    }
}

bool TDBServerProcessor::LockServerEx(const QString &AName, int ASecondsToKill, bool AWait)
{
    LogInfo(QStringLiteral("LockServer ") + AName);
    const QString own = LockerFileName(AName);
    int writeFailures = 0;
    for (;;) {
        if (BothSidesStopped() || !WaitForLockers(AName, ASecondsToKill, AWait) ||
            BothSidesStopped())
            return false;
        try {
            WithWorker([&](TServerWorker *AWorker) {
                QByteArray content = FLockerContent;
                QBuffer buffer(&content);
                buffer.open(QIODevice::ReadOnly);
                // Its time is the store's own.
                AWorker->Upload(buffer, own, {});
            });
        } catch (const std::exception &e) {
            // Another workstation of this machine identifier writes the same
            // file at this moment, or the store fails: a few more tries,
            // then the store's failure is the caller's.
            LogWarning(QStringLiteral("LockServer.WriteFailed ") + own + QStringLiteral(" ") +
                       ExceptionText(e));
            if (++writeFailures >= LocksWriteTries)
                throw;
            RandomPause();
            continue;
        }
        writeFailures = 0;
        if (!IsLockerExclusive(AName))
            continue;
        FClock.Sleep(LocksSettleMSecs);
        if (IsLockerExclusive(AName))
            break;
    }
    QMutexLocker lock(&FStateMutex);
    FLockers.insert(AName, {FClock.GMTNow(), ASecondsToKill});
    FLockerOrder.removeAll(AName);
    FLockerOrder.append(AName);
    return true;
}

bool TDBServerProcessor::LockServer(const QString &AName, int ASecondsToKill, bool AWait)
{
    if (!Connected()) {
        LogInfo(QStringLiteral("LockServer.NotConnected ") + AName);
        return false;
    }
    try {
        return LockServerEx(AName, ASecondsToKill, AWait);
    } catch (const std::exception &e) {
        LogErrorEx(QStringLiteral("LockServer ") + AName, e);
        return false;
    }
}

bool TDBServerProcessor::HoldsLock(const QString &AName) const
{
    QMutexLocker lock(&FStateMutex);
    return FLockers.contains(AName);
}

bool TDBServerProcessor::PingLockerReal(const QString &AName)
{
    const QString own = LockerFileName(AName);
    const bool alive = WithWorker([&](TServerWorker *AWorker) {
        if (!AWorker->FileExists(own) || LockerOwner(own) != loMine)
            return false;
        AWorker->SetFileModificated(own);
        return true;
    });
    if (!alive)
        LogWarning(QStringLiteral("ServerSync.PingLockerFailed"));
    QMutexLocker lock(&FStateMutex);
    const auto it = FLockers.find(AName);
    if (it != FLockers.end())
        it->LastActivity = FClock.GMTNow();
    return alive;
}

bool TDBServerProcessor::PingLocker(const QString &AName)
{
    {
        QMutexLocker lock(&FStateMutex);
        const auto it = FLockers.constFind(AName);
        if (it == FLockers.cend())
            return false;
        // A clock set back (it took the store's time) renews at once.
        const double since = (FClock.GMTNow() - it->LastActivity) * SyncSecsPerDay;
        if (since >= 0 && since < LocksPingSeconds)
            return true;
    }
    try {
        return PingLockerReal(AName);
    } catch (const std::exception &e) {
        // The store cannot be reached now: nobody else can take the lock
        // either; the next ping tries again.
        LogErrorEx(QStringLiteral("ServerSync.PingLocker ") + AName, e);
        return true;
    }
}

void TDBServerProcessor::UnlockServerAfterUploading(const QString &AName)
{
    LogInfo(QStringLiteral("UnlockServerAfterUploading ") + AName);
    QMutexLocker lock(&FStateMutex);
    if (!FLockersToUnlockAfterUploading.contains(AName))
        FLockersToUnlockAfterUploading.append(AName);
}

void TDBServerProcessor::UnlockServerNow(const QString &AName)
{
    LogInfo(QStringLiteral("UnlockServer ") + AName);
    {
        QMutexLocker lock(&FStateMutex);
        FLockers.remove(AName);
        FLockerOrder.removeAll(AName);
    }
    const QString own = LockerFileName(AName);
    // Also after a stop (the program closing amid a compaction): a lock
    // file left would hold the others off until it is old.
    const TUnstoppedHere unstopped;
    WithWorker([&](TServerWorker *AWorker) {
        // Another's file under this name (the same machine identifier) stays.
        if (AWorker->FileExists(own) && LockerOwner(own) == loMine)
            AWorker->DeleteFile(own);
    });
}

bool TDBServerProcessor::RecentlySynchronized()
{
    const TDateTime last = FLastSynchronizeDateTime.load();
    const double since = (FClock.GMTNow() - last) * SyncSecsPerDay;
    return last != 0 && since >= 0 && since < 30;
}

bool TDBServerProcessor::DownloadChangesNow(int ATimeoutMs)
{
    if (FDownloadNow)
        return FDownloadNow(ATimeoutMs);
    if (!Connected())
        return false;
    LogInfo(QStringLiteral("ServerSync.DownloadNow"));
    try {
        // No thread serves this processor: the pass runs here.
        TDBServerPassResult pass;
        ForceFullPass();
        SynchronizeDataBaseFiles(true, false, pass);
        if (pass.StoreBusy)
            return false;
        const bool clear = pass.DataFilesChanged || pass.LocalTransactionsDeleted;
        if ((clear || !pass.NewTransactions.isEmpty()) &&
            !FDataBase->Reload(clear, pass.NewTransactions))
            FDataBase->Reload(true, {});
        // A transaction merged before its fetch: its changes are in a data
        // file the next pass brings.
        return !pass.TransactionsGone;
    } catch (const std::exception &E) {
        LogErrorEx(QStringLiteral("ServerSync.DownloadNow"), E);
        return false;
    }
}

void TDBServerProcessor::InformUserOnline()
{
    if (!FGodMode && !FUser.isEmpty()) {
        const QString name = FUser + kLocksOnline;
        try {
            WithWorker([&](TServerWorker *AWorker) {
                TDateTime touched = 0;
                try {
                    touched = AWorker->SetFileModificated(name);
                } catch (const std::exception &) {
                    touched = 0;
                }
                if (touched == 0) {
                    QByteArray empty;
                    QBuffer buffer(&empty);
                    buffer.open(QIODevice::ReadOnly);
                    AWorker->Upload(buffer, name, {});
                }
            });
        } catch (const std::exception &e) {
            LogErrorEx(QStringLiteral("ServerSync.InformUserOnline"), e);
        }
    }
    const TDateTime now = StoreNow();
    QStringList names;
    QList<TDateTime> times;
    WithWorker([&](TServerWorker *AWorker) {
        AWorker->GetFilesDateTime(QStringLiteral("*") + kLocksOnline, names, times);
        if (AWorker->LastListingFailed())
            throw EFileError(LoadLocalizedString(sLocksListingFailed));
        // A store that lists no times tells each file's own.
        for (int i = 0; i < names.size(); ++i)
            if (i < times.size() && times[i] == 0)
                times[i] = AWorker->FileDateTimeGMT(names[i]);
    });
    TIDs users;
    for (int i = 0; i < names.size(); ++i) {
        const TDateTime time = i < times.size() ? times[i] : 0;
        if (time != 0 && (now - time) * SyncSecsPerDay < LocksOnlineSeconds &&
            names[i].size() > kLocksOnline.size())
            users.append(names[i].chopped(kLocksOnline.size()));
    }
    QMutexLocker lock(&FStateMutex);
    FOnlineUsers = users;
}

TIDs TDBServerProcessor::OnlineUsers() const
{
    QMutexLocker lock(&FStateMutex);
    return FOnlineUsers;
}
