// What the synchronisation offers beside the pass: the store's requests for
// this workstation's backups and logs, the leftovers of a compaction, newer
// installers on the store, and the two downloads that run in the progress
// window (the database's news before login, a newer installer).
#include "sync/unDBServerServices.h"

#include "base/files/cuAtomicFile.h"
#include "base/net/cuDateTimeObject.h"
#include "base/net/cuWeb.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "base/values/cuTextUtils.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/storage/unTlmTransaction.h"
#include "sync/unDBServerDataBase.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace
{

constexpr TLocalizedString sServicesConnecting{u"Connecting to the server...",
                                               u"Подключение к серверу..."};
constexpr TLocalizedString sServicesDownloadingChanges{u"Downloading changes...",
                                                       u"Получение данных..."};
constexpr TLocalizedString sServicesDownloadingTitle{u"Downloading %1...", u"Получение %1..."};
// The placeholders are filled by DBServerDownloadText in order, %1 with the number of the current
// file and %2 with the total. Each translation has to keep both.
constexpr TLocalizedString sServicesDownloadingOf{u"Downloading %1 from %2...",
                                                  u"Получение данных %1 из %2..."};
constexpr TLocalizedString sServicesCreating{u"Creating the data base on the server...",
                                             u"Создание базы данных на сервере..."};
// Unlike the other texts here, this one is not shown as a status. CreateSharedDataBaseOnStore
// throws it as an EFileError when the upload stops without a cancel.
constexpr TLocalizedString sServicesLockLost{
    u"The lock of the server was lost while the data base went up: log in again to finish.",
    u"Блокировка сервера потеряна во время отправки базы данных: войдите еще раз, чтобы "
    u"завершить."};
constexpr TLocalizedString sServicesCheckingVersion{u"Checking new version exist...",
                                                    u"Проверка наличия новой версии..."};
constexpr TLocalizedString sServicesDownloadingVersion{
    u"Downloading new version...", u"Получение новой версии программы..."};

// The version of an installer is whatever stands between this prefix and the extension.
// CheckCustomNewVersion cuts it out by the lengths of the two, so the pair has to match the names
// on the store.
const QString kServicesSetupPrefix = QStringLiteral("TellomarSetup");
const QString kServicesSetupExtension = QStringLiteral(".exe");

// Holds the one check shared by every processor. A static inside the function is built at the
// first call, so it can be set from other static initialisers too; until it is set it is empty and
// FindNewVersion skips it.
TDBServerProcessor::TGeneralNewVersionCheck &ServicesGeneralCheck()
{
    static TDBServerProcessor::TGeneralNewVersionCheck check;
    return check;
}

// "yymmdd_hhnnss" of the corrected GMT time.
QString ServicesFolderTime(TDateTime ANow)
{
    // The parts run from year to second with leading zeros, so folders of one prefix sort by time
    // as plain text. In Qt's pattern MM is the month and mm the minute.
    return QDateTimeFromDateTime(ANow).toString(QStringLiteral("yyMMdd_HHmmss"));
}

// Returns bare names, so callers put the path in front again. Names are sorted within each mask,
// not across them, and a file that fits two masks would come twice; the masks passed here don't
// overlap.
QStringList ServicesFolderFiles(const QString &AFolder, const QStringList &AMasks)
{
    QStringList names;
    const QDir dir(AFolder);
    for (const QString &mask : AMasks)
        names += dir.entryList({mask}, QDir::Files, QDir::Name);
    return names;
}

QString ServicesWithSlash(const QString &APath)
{
    return APath.endsWith(u'/') ? APath : APath + u'/';
}

} // namespace

// A title wins over the counter. Without one, APosition counts from zero and is shown from one:
// position 0 of 3 gives "1 from 3". With fewer than two files a counter would say nothing, so the
// general text is used.
QString DBServerDownloadText(const QString &ATitle, int APosition, int AMax)
{
    if (!ATitle.isEmpty())
        return FormatLocalizedString(sServicesDownloadingTitle, {ATitle});
    if (AMax < 2)
        return LoadLocalizedString(sServicesDownloadingChanges);
    return FormatLocalizedString(sServicesDownloadingOf,
                                 {IntToGroupedStr(APosition + 1), IntToGroupedStr(AMax)});
}

// ---- requests of the store

QString TDBServerProcessor::WantRequest(const QString &AFileName, int &ADays,
                                        TDateTime &ARequestDateTime, bool &AWanted)
{
    // Cleared first, so an early return or an exception leaves the request as not wanted. ADays
    // and ARequestDateTime aren't touched when the file is missing; callers must read them only
    // when AWanted came back true.
    AWanted = false;
    QByteArray bytes;
    const bool exists = WithWorker([&](TServerWorker *AWorker) {
        if (!AWorker->FileExists(AFileName))
            return false;
        ARequestDateTime = AWorker->FileDateTimeGMT(AFileName);
        AWorker->Download(AFileName, bytes, true, 0);
        return true;
    });
    if (!exists)
        return {};
    ADays = DBServerRequestDays(bytes);
    // A request file that exists but yields zero or fewer days asks for nothing, though its name
    // is still returned.
    AWanted = ADays > 0;
    return AFileName;
}

// A failure to read the store counts as no request, so a broken connection never reaches the
// caller as an exception. ADays may have been overwritten even when the result is false.
bool TDBServerProcessor::WantBackups(int &ADays, TDateTime &ARequestDateTime)
{
    bool wanted = false;
    try {
        WantRequest(QStringLiteral("WantBackups"), ADays, ARequestDateTime, wanted);
    } catch (const std::exception &e) {
        // Read again at the next check.
        LogErrorEx(QStringLiteral("WantBackups"), e);
        return false;
    }
    return wanted;
}

bool TDBServerProcessor::WantLogs(int &ADays, TDateTime &ARequestDateTime)
{
    bool wanted = false;
    try {
        WantRequest(QStringLiteral("WantLogs"), ADays, ARequestDateTime, wanted);
    } catch (const std::exception &e) {
        LogErrorEx(QStringLiteral("WantLogs"), e);
        return false;
    }
    return wanted;
}

// Serves both backups and logs, and ACurrentLog also selects how errors are treated. Empty means
// the first failed file ends the upload with an exception; anything else means a failure is logged
// and the next file is tried.
void TDBServerProcessor::UploadFolderFiles(const QString &AStatus, const QString &AFolderPrefix,
                                           const QStringList &AFiles, int ADays,
                                           const QString &ACurrentLog)
{
    LogInfo(AStatus);
    if (AFiles.isEmpty())
        return;
    // Taken once before the loop, so all files of one request land in the same folder even if the
    // upload runs for minutes. The machine ID keeps workstations that answer in the same second
    // apart.
    const TDateTime now = FClock.GMTNow();
    const QString folder = AFolderPrefix + ServicesFolderTime(now) + u'_' +
                           ApplicationSession()->MachineID();
    // File times are read as local time, so their age is measured against the local clock and not
    // against the GMT time that names the folder.
    const TDateTime localNow = LocalDateTimeNow();
    // Each file enters the folder and leaves it again: the worker stands in
    // the store's root whenever the mutex is free.
    for (const QString &file : AFiles) {
        // Asked between files, so a stop leaves the files already sent in the folder and returns
        // without an error.
        if (GetUploadTerminated())
            return;
        const QFileInfo info(file);
        const TDateTime modified = DateTimeFromQDateTime(info.lastModified());
        // TDateTime counts in days, so the difference is an age in days with a fraction. With
        // ADays 3, a file changed 3.5 days ago is skipped and one changed 2.9 days ago goes up; a
        // file dated in the future has a negative age and goes up too.
        if (localNow - modified > ADays)
            continue;
        const bool current = !ACurrentLog.isEmpty() && QFileInfo(ACurrentLog) == info;
        try {
            WithWorker([&](TServerWorker *AWorker) {
                AWorker->ChangeDir(folder, true);
                try {
                    if (current) {
                        // The run's own log grows while it goes up.
                        QFile stream(file);
                        if (stream.open(QIODevice::ReadOnly))
                            AWorker->Upload(stream, info.fileName(), {});
                    } else {
                        AWorker->Upload(file, info.fileName(), true);
                    }
                } catch (...) {
                    // Leaving the folder on failure matters as much as on success: the next file
                    // changes into the same relative folder, and from inside it the path would
                    // nest.
                    AWorker->ChangeDirUp();
                    throw;
                }
                AWorker->ChangeDirUp();
            });
        } catch (const std::exception &e) {
            if (ACurrentLog.isEmpty())
                throw; // backups: the request is served again later
            LogErrorEx(QStringLiteral("UploadLogs ") + info.fileName(), e);
        }
    }
}

void TDBServerProcessor::UploadBackups(int ADays)
{
    // The path is joined to the names as it is, so BackupsPath() has to end with a separator. An
    // empty ACurrentLog makes the first failure end the whole upload.
    const QString path = FDataBase->BackupsPath();
    QStringList files;
    for (const QString &name :
         ServicesFolderFiles(path, {QStringLiteral("*.dat"), QStringLiteral("*.dax"),
                                    QStringLiteral("*.ts")}))
        files.append(path + name);
    UploadFolderFiles(QStringLiteral("UploadBackups"), QStringLiteral("Backups_"), files, ADays,
                      {});
}

void TDBServerProcessor::UploadLogs(int ADays, const QString &ALogsPath,
                                    const QString &ACurrentLog)
{
    const QString path = ServicesWithSlash(ALogsPath);
    QStringList files;
    for (const QString &name : ServicesFolderFiles(path, {QStringLiteral("*.txt")}))
        files.append(path + name);
    // A marker that is never empty: the guarded upload of logs.
    UploadFolderFiles(QStringLiteral("UploadLogs"), QStringLiteral("Logs"), files, ADays,
                      ACurrentLog.isEmpty() ? QStringLiteral("\x01") : ACurrentLog);
}

// Clears files by extension from the data folder. The first six kinds go whatever their age, so
// this must not run while a step that still needs them is under way.
void TDBServerProcessor::DeleteLocalCompoundFiles()
{
    const QString path = FDataBase->DataPath();
    QStringList names = ServicesFolderFiles(
        path, {QStringLiteral("*.replace"), QStringLiteral("*.replacex"),
               QStringLiteral("*.delete"), QStringLiteral("*.upl"), QStringLiteral("*.del"),
               QStringLiteral("*.fetched")});
    // The mark of an upload begun goes with its copy only.
    for (const QString &mark : ServicesFolderFiles(path, {QStringLiteral("*.sending")})) {
        // Only the last extension is swapped: "a.dat.sending" is checked against "a.dat.upload".
        // While that copy exists the mark stays, since the two belong together.
        const QString copy = mark.left(mark.lastIndexOf(u'.')) + QStringLiteral(".upload");
        if (!QFileInfo::exists(path + copy))
            names.append(mark);
    }
    // What downloads cut short kept to go on from, once a day old (the
    // store's file is long gone or changed by then).
    const QDateTime dayAgo = QDateTime::currentDateTimeUtc().addDays(-1);
    // File times and dayAgo may be in different time zones; QDateTime compares the moments
    // themselves, so no conversion is needed.
    for (const QString &name :
         ServicesFolderFiles(path, {QStringLiteral("*.partial"), QStringLiteral("*.partial-tag")}))
        if (QFileInfo(path + name).lastModified() < dayAgo)
            names.append(name);
    if (names.isEmpty())
        return;
    LogWarning(QStringLiteral("DeleteCompoundFiles ") + QString::number(names.size()));
    // The result of the removal is not checked. A file that is still held open stays and is found
    // again by its extension at the next call.
    for (const QString &name : names)
        QFile::remove(path + name);
}

QStringList TDBServerProcessor::DeleteStoreLeftovers()
{
    const TDateTime before = StoreNow() - DBServerLeftoverMinutes / MinsPerDay;
    const QStringList deleted = WithWorker([&](TServerWorker *AWorker) {
        return AWorker->DeleteLeftovers({QStringLiteral(".uploading"), QStringLiteral(".probe")},
                                        before);
    });
    // Nothing is logged when nothing was deleted. The count covers all names but only the first
    // ten are listed, which keeps the log line short after a large clean-up; the caller still gets
    // the full list.
    if (!deleted.isEmpty())
        LogWarning(QStringLiteral("DeleteStoreLeftovers ") + QString::number(deleted.size()) +
                   u' ' + QStringList(deleted.mid(0, 10)).join(u','));
    return deleted;
}

// ---- versions

bool TDBServerProcessor::CheckCustomNewVersion(QString &AFileName, QString &AVersion)
{
    LogInfo(QStringLiteral("CheckCustomNewVersion"));
    int bestMajor = 0;
    int bestMinor = 0;
    // The search starts from the version of this program, so an installer on the store has to beat
    // it before it counts at all. Each hit then raises the bar, which leaves the newest one at the
    // end whatever the order of the names.
    TryParseVersion(TransactionAppVersion, bestMajor, bestMinor);
    QStringList names;
    WithWorker([&](TServerWorker *AWorker) {
        AWorker->GetFiles(QStringLiteral("*") + kServicesSetupExtension, names);
    });
    bool found = false;
    for (const QString &name : std::as_const(names)) {
        // The mask asked only for the extension, so other programs' installers are dropped here.
        // Case is ignored, as names may have been typed by hand or changed by a file system.
        if (!name.startsWith(kServicesSetupPrefix, Qt::CaseInsensitive) ||
            !name.endsWith(kServicesSetupExtension, Qt::CaseInsensitive))
            continue;
        // For "TellomarSetup3.5.exe" the name has 20 characters, the prefix 13 and the extension
        // 4, so three characters from position 13 remain: "3.5".
        const QString version = name.mid(kServicesSetupPrefix.size(),
                                         name.size() - kServicesSetupPrefix.size() -
                                             kServicesSetupExtension.size());
        int major = 0;
        int minor = 0;
        if (TryParseVersion(version, major, minor) &&
            IsNewerVersion(major, minor, bestMajor, bestMinor)) {
            bestMajor = major;
            bestMinor = minor;
            AFileName = name;
            AVersion = version;
            found = true;
        }
    }
    if (found)
        LogInfo(QStringLiteral("NewVersionFound ") + AVersion);
    return found;
}

void TDBServerProcessor::SetGeneralNewVersionCheck(TGeneralNewVersionCheck ACheck)
{
    ServicesGeneralCheck() = std::move(ACheck);
}

// AGeneral tells the caller how to read AFileName: an address for TWeb when true, a file name on
// the store when false. All three outputs stay as they were when the result is false.
bool TDBServerProcessor::FindNewVersion(QString &AFileName, bool &AGeneral, QString &AVersion)
{
    QString generalAddress;
    QString generalVersion;
    bool general = false;
    if (ServicesGeneralCheck()) {
        try {
            // If the check throws, the assignment never happens and general stays false, so a
            // failing web check doesn't hide an installer that lies on the store.
            general = ServicesGeneralCheck()(generalAddress, generalVersion);
        } catch (const std::exception &e) {
            LogErrorEx(QStringLiteral("CheckGeneralNewVersion"), e);
        }
    }
    QString customName;
    QString customVersion;
    const bool custom = CheckCustomNewVersion(customName, customVersion);
    // With both on offer, the general one wins only if both versions parse and it is strictly
    // newer. General 3.6 against custom 3.5 takes the general one; 3.5 against 3.5, or a version
    // that can't be parsed, takes the one on the store.
    if (general && custom) {
        int gMajor = 0, gMinor = 0, cMajor = 0, cMinor = 0;
        if (TryParseVersion(generalVersion, gMajor, gMinor) &&
            TryParseVersion(customVersion, cMajor, cMinor) &&
            IsNewerVersion(gMajor, gMinor, cMajor, cMinor))
            general = true;
        else
            general = false;
    }
    if (general) {
        AFileName = generalAddress;
        AGeneral = true;
        AVersion = generalVersion;
        return true;
    }
    if (custom) {
        AFileName = customName;
        AGeneral = false;
        AVersion = customVersion;
        return true;
    }
    return false;
}

// ---- the downloads in the progress window

TServerProcessorForDownloadDataBaseUpdates::TServerProcessorForDownloadDataBaseUpdates(
    IDBServerDataBase *ADataBase)
    : TDBServerProcessor(ADataBase)
{
}

bool TServerProcessorForDownloadDataBaseUpdates::GetDownloadTerminated()
{
    // Asked while a transfer waits too: the window's cancel is heard then.
    return !TProgress::Ping() || TDBServerProcessor::GetDownloadTerminated();
}

// The window's cancel and the base class's own stop condition are equal here.
// CreateSharedDataBaseOnStore also asks this after a failed upload, to tell a cancel from a lost
// lock.
bool TServerProcessorForDownloadDataBaseUpdates::GetUploadTerminated()
{
    return TProgress::Cancelled() || TDBServerProcessor::GetUploadTerminated();
}

void TServerProcessorForDownloadDataBaseUpdates::DoDownload(const QString &ATitle, int APosition,
                                                            int AMax)
{
    TDBServerProcessor::DoDownload(ATitle, APosition, AMax);
    TProgress::SetProgress(DBServerDownloadText(ATitle, APosition, AMax));
    TProgress::Ping();
}

// Puts the general text back, so the window doesn't go on naming a file that is already finished.
void TServerProcessorForDownloadDataBaseUpdates::DoOperationFinished()
{
    TDBServerProcessor::DoOperationFinished();
    TProgress::SetProgress(LoadLocalizedString(sServicesDownloadingChanges));
    TProgress::Ping();
}

void TServerProcessorForDownloadDataBaseUpdates::DoTransfer(bool AUpload, qint64 ADone,
                                                            qint64 ASize)
{
    TDBServerProcessor::DoTransfer(AUpload, ADone, ASize);
    // The window counts in int: in kilobytes.
    TProgress::SetProgress(DBServerTransferText(AUpload, false, ADone, ASize), int(ADone / 1024),
                           int(qMax<qint64>(ASize, 0) / 1024));
    TProgress::Ping();
}

bool TServerProcessorForDownloadNewApplicationVersion::GetDownloadTerminated()
{
    return TProgress::Cancelled() || TDBServerProcessor::GetDownloadTerminated();
}

// Runs passes until one completes, the attempts are used up or the user cancels. Only network
// errors are tried again; others hide the window and go to the caller. Running out of attempts is
// not an exception: the result is simply false.
bool DownloadDataBaseUpdatesInto(IDBServerDataBase *ADataBase,
                                 TServerProcessorForDownloadDataBaseUpdates *AProcessor)
{
    TProgress::Show({}, TProgressOptions(poAllowCancel) | poNoInformCancelled | poShowInTaskBar);
    TProgress::SetProgress(LoadLocalizedString(sServicesConnecting));
    bool result = false;
    TDBServerPassResult total;
    bool dataFilesChanged = false;
    bool localDeleted = false;
    try {
        int attempts = DBServerLoginAttempts;
        while (attempts > 0 && TProgress::Ping()) {
            TProgress::SetProgress(LoadLocalizedString(sServicesConnecting));
            try {
                AProcessor->Connect();
                if (!TProgress::Ping()) {
                    TProgress::Hide();
                    return false;
                }
                TProgress::SetProgress(LoadLocalizedString(sServicesDownloadingChanges));
                TDBServerPassResult pass;
                try {
                    // The pass fills its result as it goes, so it can hold changes even when it
                    // throws. That is why it is declared outside the try and added to the totals
                    // on both paths.
                    AProcessor->SynchronizeDataBaseFiles(true, false, pass);
                } catch (...) {
                    // What came before the failure is applied all the same.
                    dataFilesChanged = dataFilesChanged || pass.DataFilesChanged;
                    localDeleted = localDeleted || pass.LocalTransactionsDeleted;
                    total.NewTransactions += pass.NewTransactions;
                    throw;
                }
                dataFilesChanged = dataFilesChanged || pass.DataFilesChanged;
                localDeleted = localDeleted || pass.LocalTransactionsDeleted;
                total.NewTransactions += pass.NewTransactions;
                // Ends the loop after one completed pass, even when the store was busy; that case
                // is not tried again here but returned as false.
                attempts = 0;
                result = !TProgress::Cancelled() && !pass.StoreBusy;
                if (pass.StoreBusy)
                    LogWarning(QStringLiteral("DownloadDataBaseUpdates.StoreBusy"));
            } catch (const std::exception &e) {
                LogException(e);
                if (!ServerErrorIsNetwork(e))
                    throw;
                LogInfo(QStringLiteral("NextAttempt"));
                // A transfer cut short goes on from where it got; one that
                // gets no further is named.
                const QString broken = DBServerBrokenTransferText(AProcessor->BrokenTransfer());
                if (!broken.isEmpty())
                    TProgress::SetProgress(broken);
                AProcessor->Clock().Sleep(100);
                --attempts;
                // The connection has probably failed already, so an error while closing it is of
                // no interest and must not end the retries. The new controller then gives the next
                // attempt a clean start.
                try {
                    AProcessor->Disconnect();
                } catch (const std::exception &) {
                }
                AProcessor->RecreateController();
            }
        }
        // Done once after the loop, also when the last attempt failed, with the changes of all
        // passes together. New transactions alone ask for the light form, Reload(false, list); if
        // that returns false, the full reload follows.
        if (dataFilesChanged || localDeleted || !total.NewTransactions.isEmpty())
            if (!ADataBase->Reload(dataFilesChanged || localDeleted, total.NewTransactions))
                ADataBase->Reload(true, {});
    } catch (...) {
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
    return result;
}

bool DownloadSharedDataBaseUpdates(TTlmDataBase *ADataBase)
{
    LogInfo(QStringLiteral("DownloadDataBaseUpdates.Begin"));
    // Declared before the processor, which keeps a pointer to it: locals are destroyed in reverse
    // order, so the processor goes first.
    TDBServerDataBase database(ADataBase);
    TServerProcessorForDownloadDataBaseUpdates processor(&database);
    const bool result = DownloadDataBaseUpdatesInto(&database, &processor);
    try {
        processor.Disconnect();
    } catch (const std::exception &e) {
        LogException(e);
    }
    LogInfo(QStringLiteral("DownloadDataBaseUpdates.End ") + QString::number(int(result)));
    return result;
}

// Returns dbscCreated, dbscStoreTaken when another database is already there, or dbscCancelled.
// The lock is held from the check of the store to the end of the upload, so no one who respects it
// can create a database in between.
TDBServerCreation CreateSharedDataBaseOnStore(TDBServerProcessor &AProcessor,
                                              const std::function<void()> &AInitLocal)
{
    LogInfo(QStringLiteral("CreateSharedDataBase.Begin"));
    TProgressSession progress({}, TProgressOptions(poAllowCancel) | poNoInformCancelled |
                                      poShowInTaskBar);
    TProgress::SetProgress(LoadLocalizedString(sServicesConnecting));
    AProcessor.Connect();
    TProgress::SetProgress(LoadLocalizedString(sServicesCreating));
    // Two workstations that create at once: one takes the lock first and
    // creates, the other then finds that database on the store.
    const QString locker = DBServerCompoundLockName();
    // Without the lock nothing has been changed yet, locally or on the store, and there is nothing
    // to unlock, so the function leaves at once.
    if (!AProcessor.LockServerEx(locker, AProcessor.CompoundLockSeconds(), true)) {
        LogInfo(QStringLiteral("CreateSharedDataBase.Cancelled"));
        return dbscCancelled;
    }
    TDBServerCreation result = dbscCreated;
    try {
        if (AProcessor.StoreHoldsOtherDataBase()) {
            result = dbscStoreTaken;
        } else {
            // The local side is set up only after the store proved free; a store already taken
            // leaves this workstation's data as it was.
            AInitLocal();
            if (!AProcessor.UploadNewDataBase(locker)) {
                // A false result has two causes. If the user or the processor asked to stop, it is
                // a cancel; otherwise the lock was lost, and that has to be an error because the
                // database on the store may be incomplete.
                if (!AProcessor.GetUploadTerminated())
                    throw EFileError(LoadLocalizedString(sServicesLockLost));
                result = dbscCancelled;
            }
        }
    } catch (...) {
        // An error from unlocking is logged and swallowed in its own block, so the throw below
        // still passes on the failure that started it.
        try {
            AProcessor.UnlockServerNow(locker);
        } catch (const std::exception &e) {
            LogException(e);
        }
        throw;
    }
    AProcessor.UnlockServerNow(locker);
    try {
        // The outcome is settled and the lock is given back, so a failed disconnect is only logged
        // and doesn't change the result.
        AProcessor.Disconnect();
    } catch (const std::exception &e) {
        LogException(e);
    }
    LogInfo(QStringLiteral("CreateSharedDataBase.End ") + QString::number(int(result)));
    return result;
}

TDBServerCreation CreateSharedDataBaseOnStore(TTlmDataBase *ADataBase,
                                              const std::function<void()> &AInitLocal)
{
    TDBServerDataBase database(ADataBase);
    TServerProcessorForDownloadDataBaseUpdates processor(&database);
    return CreateSharedDataBaseOnStore(processor, AInitLocal);
}

// Only the return value says that the installer is there. AFileName and AVersion are set before
// the transfer starts, so after a logged failure they can name a file that doesn't exist.
bool DownloadNewApplicationVersion(IDBServerDataBase *ADataBase, const QString &AWorkPath,
                                   QString &AFileName, QString &AVersion)
{
    LogInfo(QStringLiteral("DownloadNewApplicationVersion.Begin"));
    TProgress::Show({}, TProgressOptions(poAllowCancel) | poNoInformCancelled);
    TProgress::SetProgress(LoadLocalizedString(sServicesConnecting));
    TServerProcessorForDownloadNewApplicationVersion processor(ADataBase);
    bool result = false;
    try {
        processor.Connect();
        if (!TProgress::Ping()) {
            TProgress::Hide();
            return false;
        }
        TProgress::SetProgress(LoadLocalizedString(sServicesCheckingVersion));
        QString found;
        bool general = false;
        QString version;
        if (processor.FindNewVersion(found, general, version)) {
            if (!TProgress::Ping()) {
                TProgress::Hide();
                return false;
            }
            LogInfo(general ? QStringLiteral("DownloadNewApplicationVersion.General")
                            : QStringLiteral("DownloadNewApplicationVersion.Custom"));
            AFileName = ServicesWithSlash(AWorkPath) + QStringLiteral("TellomarSetup") + version +
                        kServicesSetupExtension;
            AVersion = version;
            // An installer left from an earlier run under the same name goes first, so a failed
            // download can't pass off the old file as the new one.
            QFile::remove(AFileName);
            const QString status = LoadLocalizedString(sServicesDownloadingVersion);
            if (general) {
                TProgress::SetProgress(status);
                QByteArray bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                // The web download is collected in memory and written in one step, so a broken
                // transfer never leaves half an installer under the final name.
                if (TWeb::Get(found, buffer, true)) {
                    ReplaceFileAtomically(AFileName, bytes);
                    result = true;
                }
            } else {
                // A failed download from the store is logged and ends as false, so a missing
                // update doesn't stop the caller. Errors from the web branch or from connecting
                // take the outer handler instead, which clears both names and throws on.
                try {
                    processor.Worker()->DownloadProgress(status, found, AFileName, true);
                    result = true;
                } catch (const std::exception &e) {
                    LogException(e);
                }
            }
        }
        processor.Disconnect();
    } catch (...) {
        AFileName.clear();
        AVersion.clear();
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
    LogInfo(QStringLiteral("DownloadNewApplicationVersion.End"));
    return result;
}
