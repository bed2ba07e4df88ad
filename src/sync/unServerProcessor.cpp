/*
 * Makes, renews and swaps the single worker through which a processor reaches its store. Worker()
 * creates it lazily: MakeWorker asks the virtual CreateWorker for one, gives it the shared names
 * record and the disconnect handler, then passes it to WorkerMade. Connect, Disconnect and
 * RecreateController go through Worker(), so each makes a worker if there is none yet. A fail-over
 * frees the worker and raises FWorkerProtocol, which for a hosted account without a fixed protocol
 * selects the next kind. TFileServerProcessor tries the general settings first and falls back to
 * the base choice.
 */
#include "sync/unServerProcessor.h"

#include "sync/unClientConnection.h"

#include "base/files/cuIniFile.h"
#include "base/process/cuLog.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unGenTable.h"
#include "sync/unServerAccount.h"
#include "sync/workers/unETPServerWorker.h"
#include "sync/workers/unFTPServerWorker.h"
#include "sync/workers/unFolderServerWorker.h"
#include "sync/workers/unHTTPServerWorker.h"
#include "sync/workers/unYandexDiskServerWorker.h"

namespace
{

const QString kProcessorHostedSection = QStringLiteral("BrinmoorConnection");
const QString kProcessorSettings = QStringLiteral("Settings");

enum : int {
    ProcessorProtocolETP = 101,
    ProcessorProtocolFTP = 102,
    ProcessorProtocolHTTP = 103,
};

// A hosted account's FTP settings without host or user take the login the
// account was added with.
void ProcessorFillFTPFromLogin(TFTPConnectionParams &AParams, const IServerAccount &AAccount)
{
    // One empty field is enough to replace all three, so host, user and password come from the
    // same source. With Host "a" and an empty Username, the login's host replaces "a" as well.
    // Dir, Active and the other fields of AParams stay as they were read.
    if (!AParams.Host.isEmpty() && !AParams.Username.isEmpty())
        return;
    const TFTPConnectionParams login = AAccount.LoginFTPParams();
    AParams.Host = login.Host;
    AParams.Username = login.Username;
    AParams.Password = login.Password;
}

std::unique_ptr<TServerWorker> ProcessorHostedWorker(IServerAccount &AAccount, int AProtocol)
{
    TIniFile &ini = AAccount.IniFile();
    TFTPConnectionParams ftp;
    THTTPConnectionParams http;
    TETPConnectionParams etp;
    // All three sets are read before the protocol is known, though the switch below uses just one.
    // The login is filled into the FTP set in memory; the ini file is not touched here.
    ReadFTPConnectionParams(ftp, ini, kProcessorHostedSection, {});
    ReadHTTPConnectionParams(http, ini, kProcessorHostedSection, {});
    ReadETPConnectionParams(etp, ini, kProcessorHostedSection, {});
    ProcessorFillFTPFromLogin(ftp, AAccount);
    int protocol = ini.ReadInteger(kProcessorSettings, QStringLiteral("ClientConnectionProtocol"), 0);
    if (protocol != ProcessorProtocolETP && protocol != ProcessorProtocolFTP &&
        protocol != ProcessorProtocolHTTP) {
        // Automatic: ETP first, then FTP, then the scripts, and round again.
        static constexpr int kCycle[] = {ProcessorProtocolETP, ProcessorProtocolFTP,
                                         ProcessorProtocolHTTP};
        // The double remainder keeps the index within 0 to 2 for negative numbers too: AProtocol 4
        // gives 1 (FTP), and -1 gives (-1 + 3) % 3 = 2 (HTTP). A protocol fixed in the settings
        // skips this line, so a fail-over then makes the same kind again.
        protocol = kCycle[(AProtocol % 3 + 3) % 3];
    }
    switch (protocol) {
    case ProcessorProtocolETP:
        return std::make_unique<TETPServerWorker>(etp);
    case ProcessorProtocolHTTP:
        return std::make_unique<THTTPServerWorker>(http);
    default:
        return std::make_unique<TFTPServerWorker>(ftp);
    }
}

std::unique_ptr<TServerWorker> ProcessorOwnStoreWorker(IServerAccount &AAccount)
{
    TClientConnectionSettings settings;
    ReadClientConnectionSettings(settings, AAccount.IniFile());
    return MakeClientConnectionWorker(settings);
}

} // namespace

TServerProcessor::~TServerProcessor() = default;

// FWorker keeps ownership. TryAnotherWorkerProtocol destroys the object behind this pointer, so
// callers must fetch it again after a fail-over.
TServerWorker *TServerProcessor::Worker()
{
    if (!FWorker)
        MakeWorker();
    return FWorker.get();
}

void TServerProcessor::ShareNamesLogged(std::shared_ptr<TServerNamesLogged> ANames)
{
    // ANames must not be null, because NamesLogged() dereferences it. An existing worker gets the
    // new record at once; a later one receives it in MakeWorker.
    FNamesLogged = std::move(ANames);
    if (FWorker)
        FWorker->ShareNamesLogged(FNamesLogged);
}

void TServerProcessor::MakeWorker()
{
    FWorker = CreateWorker(FWorkerProtocol);
    // A name is told of once, whichever of the processor's workers meets
    // it.
    FWorker->ShareNamesLogged(FNamesLogged);
    // The handler is looked up when the event fires, so one set after the worker was made still
    // counts. The test is needed because calling an empty std::function throws.
    FWorker->SetOnDisconnected([this](TServerWorker *) {
        if (FOnDisconnected)
            FOnDisconnected(this);
    });
    // Comes last, so an override of WorkerMade meets a worker that is already stored and has its
    // record and handler.
    WorkerMade(FWorker.get());
}

void TServerProcessor::Connect()
{
    Worker()->Connect();
}

void TServerProcessor::Disconnect()
{
    Worker()->Disconnect();
}

void TServerProcessor::RecreateController()
{
    TServerWorker *worker = Worker();
    if (auto *ftp = dynamic_cast<TFTPServerWorker *>(worker))
        ftp->RecreateController();
    else if (auto *etp = dynamic_cast<TETPServerWorker *>(worker))
        etp->RecreateController();
    else if (auto *disk = dynamic_cast<TYandexDiskServerWorker *>(worker))
        disk->RecreateController();
}

void TServerProcessor::TryAnotherWorkerProtocol()
{
    LogInfo(QStringLiteral("ServerProcessor.TryAnotherWorkerProtocol"));
    // Freed first, so the old and the new worker do not exist side by side. If CreateWorker then
    // throws, FWorker stays empty and the number stays raised, and the next Worker() call tries
    // the new attempt.
    FWorker.reset();
    ++FWorkerProtocol;
    MakeWorker();
}

bool TServerProcessor::GetDownloadTerminated()
{
    bool terminated = false;
    // Without a handler the answer is false and the work goes on; a handler that leaves the flag
    // alone has the same effect.
    if (FOnGetDownloadTerminated)
        FOnGetDownloadTerminated(this, terminated);
    return terminated;
}

bool TServerProcessor::GetUploadTerminated()
{
    bool terminated = false;
    if (FOnGetUploadTerminated)
        FOnGetUploadTerminated(this, terminated);
    return terminated;
}

std::unique_ptr<TServerWorker> TServerProcessor::CreateWorker(int AProtocol)
{
    IServerAccount *account = ActiveServerAccount();
    std::unique_ptr<TServerWorker> worker;
    if (account && account->ServerHost() == rhBrinmoor)
        worker = ProcessorHostedWorker(*account, AProtocol);
    else if (account && account->ServerHost() == rhClient)
        worker = ProcessorOwnStoreWorker(*account);
    else
        worker = std::make_unique<TFTPServerWorker>(TFTPConnectionParams());
    // A hosted worker starts with the stored settings and gets the renewed ones here, before it is
    // handed out. For the other two branches the call ends at the account check.
    CheckForNewConnectionParams(worker.get());
    return worker;
}

bool TServerProcessor::CheckForNewConnectionParams(TServerWorker *AWorker)
{
    IServerAccount *account = ActiveServerAccount();
    if (!account || account->ServerHost() != rhBrinmoor)
        return false;
    TETPConnectionParams etp;
    THTTPConnectionParams http;
    TFTPConnectionParams ftp;
    if (!account->RequestAccountInfo(etp, http, ftp))
        return false;
    TIniFile &ini = account->IniFile();
    if (auto *ftpWorker = dynamic_cast<TFTPServerWorker *>(AWorker)) {
        // The worker was made from settings completed with the login, so the comparison needs a
        // completed copy too; a bare set with an empty host would look changed each time. What is
        // written is the bare ftp, so the login's password is not stored with it and gets filled
        // in again at the next read.
        TFTPConnectionParams copy = ftp;
        ProcessorFillFTPFromLogin(copy, *account);
        const TFTPConnectionParams &now = ftpWorker->ConnectionParams();
        if (copy.Host == now.Host && copy.Username == now.Username &&
            copy.Password == now.Password && copy.Dir == now.Dir && copy.Active == now.Active)
            return false;
        WriteFTPConnectionParams(ftp, ini, kProcessorHostedSection, {});
        ftpWorker->SetConnectionParams(copy);
        LogInfo(QStringLiteral("ServerProcessor.NewConnectionParams FTP"));
        return true;
    }
    if (auto *httpWorker = dynamic_cast<THTTPServerWorker *>(AWorker)) {
        const THTTPConnectionParams &now = httpWorker->ConnectionParams();
        // An empty link counts as no news and leaves the worker's settings alone; the ETP branch
        // treats an empty URL the same way.
        if (http.PHPCommandsLink.isEmpty() ||
            (http.PHPCommandsLink == now.PHPCommandsLink && http.PHPDir == now.PHPDir))
            return false;
        WriteHTTPConnectionParams(http, ini, kProcessorHostedSection, {});
        httpWorker->SetConnectionParams(http);
        LogInfo(QStringLiteral("ServerProcessor.NewConnectionParams HTTP"));
        return true;
    }
    if (auto *etpWorker = dynamic_cast<TETPServerWorker *>(AWorker)) {
        const TETPConnectionParams &now = etpWorker->ConnectionParams();
        if (etp.URL.isEmpty() || etp == now)
            return false;
        WriteETPConnectionParams(etp, ini, kProcessorHostedSection, {});
        etpWorker->SetConnectionParams(etp);
        LogInfo(QStringLiteral("ServerProcessor.NewConnectionParams ETP"));
        return true;
    }
    return false;
}

std::unique_ptr<TServerWorker> TFileServerProcessor::CreateWorker(int AProtocol)
{
    TGenTable *gen = Gen();
    if (gen && gen->Active()) {
        // Held from Locate until the settings are copied into local parameters and the worker is
        // built from them. The fallback at the end runs after the lock is released.
        TTableReadLock lock(gen);
        if (gen->Locate(GenRecordID)) {
            const TFilesOptions &options = FFilesMode == fmTemplates ? gen->TemplateFilesOptions()
                                                                     : gen->AttachedFilesOptions();
            const TFileStorage &storage = options.Storage;
            // An absent, inactive or false switch leads to the base choice. Once the switch is on,
            // AProtocol plays no part, so a fail-over makes the same external worker again.
            if (storage.ExternalServerActive && storage.ExternalServerActive->Active() &&
                storage.ExternalServerActive->Value()) {
                if (storage.Service->Value() == 3) {
                    TYandexDiskConnectionParams disk;
                    disk.Token = storage.YandexDisk.Token->Value();
                    disk.Path = storage.YandexDisk.Path->Value();
                    return std::make_unique<TYandexDiskServerWorker>(disk);
                }
                const TExternalFileServerFTP &source = storage.FTP;
                TFTPConnectionParams ftp;
                ftp.Host = source.Host->Value();
                ftp.Username = source.UserName->Value();
                ftp.Password = source.Password->Value();
                ftp.Dir = source.Dir->Value();
                // The setting is stored as passive mode while the parameters hold active mode,
                // hence the negation.
                ftp.Active = !source.PassiveMode->Value();
                switch (source.EncodeMode->Value()) {
                case 1:
                    ftp.EncodeMode = ftpemOSDefault;
                    break;
                case 2:
                    ftp.EncodeMode = ftpemCodePage;
                    // Without a stored code page the parameter keeps its default; a stored 1251
                    // becomes the text "1251".
                    if (source.EncodeCodePage->HasValue())
                        ftp.EncodeCodePage = QString::number(source.EncodeCodePage->Value());
                    break;
                case 4:
                    ftp.EncodeMode = ftpemCharset;
                    ftp.EncodeCharset = source.EncodeCharset->Value();
                    break;
                default:
                    ftp.EncodeMode = ftpemDefault;
                    break;
                }
                return std::make_unique<TFTPServerWorker>(ftp);
            }
        }
    }
    return TServerProcessor::CreateWorker(AProtocol);
}
