// The server processors: the worker an account's settings choose, the
// fail-over between protocols, the account service's renewal of a hosted
// account's settings, and the separate store of attached files and
// templates.
#include "../base/TestLog.h"
#include "../model/SettingsFixture.h"
#include "StoreKinds.h"

#include "base/files/cuIniFile.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "sync/unServerAccount.h"
#include "sync/unServerProcessor.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>

using namespace StoreTest;

namespace
{

// The active account as the processors see it, with its settings file in a
// folder of its own and the account service's answer set by the test.
class ProcessorTestAccount : public IServerAccount
{
public:
    explicit ProcessorTestAccount(TKeyServerHost AHost)
        : FHost(AHost), FIni(FFolder.file(QStringLiteral("State.ini")))
    {
        // The lambda holds a bare pointer to this object, so it is good only while the account
        // lives. A processor made in that time finds this account without being handed it, which
        // is why the tests can build a TServerProcessor with no arguments.
        SetServerAccountFinder([this] { return this; });
    }
    // An empty finder takes the lambda's place before the members are destroyed, so that a
    // processor made later in the same run cannot reach a dead account.
    ~ProcessorTestAccount() override { SetServerAccountFinder({}); }

    TKeyServerHost ServerHost() const override { return FHost; }
    TIniFile &IniFile() override { return FIni; }
    TFTPConnectionParams LoginFTPParams() const override { return Login; }
    // Plays the account service. The three results are cleared first, so a caller that gets False
    // holds empty settings and has to go by the return value, not by what came back.
    bool RequestAccountInfo(TETPConnectionParams &AETP, THTTPConnectionParams &AHTTP,
                            TFTPConnectionParams &AFTP) override
    {
        // Counted before the answer is looked at, so that a request that fails counts too and a
        // Requests of 0 means the service was not asked at all.
        ++Requests;
        AETP = {};
        AHTTP = {};
        AFTP = {};
        if (!Answer)
            return false;
        AETP = Answer->ETP;
        AHTTP = Answer->HTTP;
        AFTP = Answer->FTP;
        return true;
    }
    // Reads the file from the disk and not the values FIni holds, so that a test can tell whether
    // a call changed anything in it, including keys the test does not know of.
    QByteArray IniBytes() const
    {
        QFile file(FIni.FileName());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    struct TAnswer {
        TETPConnectionParams ETP;
        THTTPConnectionParams HTTP;
        TFTPConnectionParams FTP;
    };
    // Empty, as at the start, it stands for a service that gives no answer. A test fills it before
    // it makes the worker or calls CheckForNewConnectionParams, and may change single fields
    // between calls.
    std::optional<TAnswer> Answer;
    TFTPConnectionParams Login;
    int Requests = 0;

private:
    TKeyServerHost FHost;
    // Has to stay declared before FIni: members are built in the order of their declaration, and
    // the path of FIni is taken from this folder. They are destroyed in the reverse order, so the
    // settings object goes before its folder does.
    TestFolder FFolder;
    TIniFile FIni;
};

// The encoding fields are not among the arguments and keep the defaults of TFTPConnectionParams.
TFTPConnectionParams ProcessorFTP(const QString &AHost, const QString &AUser,
                                  const QString &APassword, const QString &ADir, bool AActive)
{
    TFTPConnectionParams params;
    params.Host = AHost;
    params.Username = AUser;
    params.Password = APassword;
    params.Dir = ADir;
    params.Active = AActive;
    return params;
}

const QString kHosted = QStringLiteral("BrinmoorConnection");
const QString kSettings = QStringLiteral("Settings");

// Tells the worker's class by casts, as the processor hands out only the base pointer. A null
// pointer fails every cast and gives "?", so a missing worker shows up as a wrong kind in a
// comparison and does not crash the test.
QString WorkerKind(TServerWorker *AWorker)
{
    if (dynamic_cast<TETPServerWorker *>(AWorker))
        return QStringLiteral("ETP");
    if (dynamic_cast<TFTPServerWorker *>(AWorker))
        return QStringLiteral("FTP");
    if (dynamic_cast<THTTPServerWorker *>(AWorker))
        return QStringLiteral("HTTP");
    if (dynamic_cast<TFolderServerWorker *>(AWorker))
        return QStringLiteral("Folder");
    if (dynamic_cast<TYandexDiskServerWorker *>(AWorker))
        return QStringLiteral("YandexDisk");
    return QStringLiteral("?");
}

// The kinds of the workers of attempts 0 … ACount - 1.
QStringList WorkerKinds(TServerProcessor &AProcessor, int ACount)
{
    // The worker is asked for before the first switch, so the first kind is the one the settings
    // choose. ACount kinds take ACount - 1 switches: 4 kinds come from three calls of
    // TryAnotherWorkerProtocol.
    QStringList kinds{WorkerKind(AProcessor.Worker())};
    for (int i = 1; i < ACount; ++i) {
        AProcessor.TryAnotherWorkerProtocol();
        kinds << WorkerKind(AProcessor.Worker());
    }
    return kinds;
}

// Fills one section with the settings of all three protocols, without a prefix.
// "ClientConnectionProtocol" is left alone, so a test that adds nothing gets the automatic order.
void WriteHostedSettings(TIniFile &AIni)
{
    WriteFTPConnectionParams(ProcessorFTP(QStringLiteral("ftp.example"), QStringLiteral("user"),
                                          QStringLiteral("pw"), QStringLiteral("db"), false),
                             AIni, kHosted, {});
    WriteHTTPConnectionParams({QStringLiteral("https://store.example/cmd/"), QStringLiteral("acc")},
                              AIni, kHosted, {});
    WriteETPConnectionParams({QStringLiteral("etp.example"), 2121, QStringLiteral("acc"),
                              QStringLiteral("secret")},
                             AIni, kHosted, {});
}

} // namespace

TEST(ServerProcessor, AHostedAccountFailsOverBetweenProtocols)
{
    TestLog log;
    ProcessorTestAccount account(rhBrinmoor);
    WriteHostedSettings(account.IniFile());

    // Automatic: ETP, then FTP, then the scripts, then ETP again.
    TServerProcessor automatic;
    EXPECT_EQ(WorkerKinds(automatic, 4),
              (QStringList{QStringLiteral("ETP"), QStringLiteral("FTP"), QStringLiteral("HTTP"),
                           QStringLiteral("ETP")}));
    // The number goes on counting past the three protocols and does not return to 0: attempts 0, 1
    // and 2 are ETP, FTP and HTTP, and attempt 3 is ETP again.
    EXPECT_EQ(automatic.WorkerProtocol(), 3);
    // One entry for each switch, so four kinds leave three.
    EXPECT_EQ(log.Text().count(QStringLiteral("ServerProcessor.TryAnotherWorkerProtocol")), 3);
    // Each made with the hosted section's settings.
    auto *etp = dynamic_cast<TETPServerWorker *>(automatic.Worker());
    // Stops the test here, as the next lines use the pointer. The worker was fetched after the
    // last switch, since a switch puts another worker in its place.
    ASSERT_TRUE(etp);
    EXPECT_EQ(etp->ConnectionParams().URL, QStringLiteral("etp.example"));
    EXPECT_EQ(etp->ConnectionParams().Port, 2121);

    // A chosen protocol holds after every fail-over.
    const struct {
        int Protocol;
        const char *Kind;
    } chosen[] = {{102, "FTP"}, {101, "ETP"}, {103, "HTTP"}};
    for (const auto &c : chosen) {
        // Written before the processor is made, and each choice gets a new processor, so that no
        // attempt number is carried over from the choice before.
        account.IniFile().WriteInteger(kSettings, QStringLiteral("ClientConnectionProtocol"),
                                       c.Protocol);
        TServerProcessor processor;
        const QString kind = QString::fromLatin1(c.Kind);
        // Five attempts go more than once round the three protocols, so a slip back into the
        // automatic order would show. Under that order an ETP choice, for example, would give FTP
        // at the second attempt.
        EXPECT_EQ(WorkerKinds(processor, 5), QStringList(5, kind)) << c.Protocol;
    }
    // The loop ended with 103, so FTP is chosen again to look at the settings its worker was
    // given.
    account.IniFile().WriteInteger(kSettings, QStringLiteral("ClientConnectionProtocol"), 102);
    TServerProcessor ftp;
    auto *worker = dynamic_cast<TFTPServerWorker *>(ftp.Worker());
    ASSERT_TRUE(worker);
    EXPECT_EQ(worker->ConnectionParams().Host, QStringLiteral("ftp.example"));
    EXPECT_EQ(worker->ConnectionParams().Dir, QStringLiteral("db"));
}

TEST(ServerProcessor, AHostedAccountWithoutFTPLoginTakesTheAccountsOwn)
{
    TestLog log;
    ProcessorTestAccount account(rhBrinmoor);
    // The login and the section below differ in folder and in mode ("acc-dir" and passive here,
    // "db" and active there), so the checks can tell which of the two each value came from.
    account.Login = ProcessorFTP(QStringLiteral("login.example"), QStringLiteral("me"),
                                 QStringLiteral("mine"), QStringLiteral("acc-dir"), false);
    account.IniFile().WriteInteger(kSettings, QStringLiteral("ClientConnectionProtocol"), 102);
    // Only host, user and password are empty. These three are then taken from the login, while the
    // folder and the active mode still come from the section.
    WriteFTPConnectionParams(ProcessorFTP({}, {}, {}, QStringLiteral("db"), true),
                             account.IniFile(), kHosted, {});
    TServerProcessor processor;
    auto *worker = dynamic_cast<TFTPServerWorker *>(processor.Worker());
    ASSERT_TRUE(worker);
    EXPECT_EQ(worker->ConnectionParams().Host, QStringLiteral("login.example"));
    EXPECT_EQ(worker->ConnectionParams().Username, QStringLiteral("me"));
    EXPECT_EQ(worker->ConnectionParams().Password, QStringLiteral("mine"));
    EXPECT_EQ(worker->ConnectionParams().Dir, QStringLiteral("db"));
    EXPECT_TRUE(worker->ConnectionParams().Active);
}

TEST(ServerProcessor, AnOwnStoreAccountChoosesByItsSetting)
{
    TestLog log;
    ProcessorTestAccount account(rhClient);
    TIniFile &ini = account.IniFile();
    // FTP and ETP settings share the prefix "ClientConnection", while the folder and Yandex.Disk
    // have prefixes of their own. The checks for "ftp.own" and "etp.own" further down would fail
    // if one of the two overwrote a key of the other.
    WriteFTPConnectionParams(ProcessorFTP(QStringLiteral("ftp.own"), QStringLiteral("u"),
                                          QStringLiteral("p"), {}, false),
                             ini, kSettings, QStringLiteral("ClientConnection"));
    WriteFolderServerConnectionParams({QStringLiteral("/srv/share")}, ini, kSettings,
                                      QStringLiteral("ClientConnectionFolder"));
    WriteETPConnectionParams({QStringLiteral("etp.own"), 0, QStringLiteral("a"), QStringLiteral("b")},
                             ini, kSettings, QStringLiteral("ClientConnection"));
    WriteYandexDiskConnectionParams({QStringLiteral("token"), QStringLiteral("Tellomar")}, ini,
                                    kSettings, QStringLiteral("ClientConnectionYD"));

    // Missing: FTP, read under "ClientConnection"; a fail-over makes the
    // same kind anew.
    {
        TServerProcessor processor;
        // Three attempts, all FTP: an own store has no other protocol to fall back on, so a
        // fail-over stays with the kind that was set.
        EXPECT_EQ(WorkerKinds(processor, 3), QStringList(3, QStringLiteral("FTP")));
        auto *ftp = dynamic_cast<TFTPServerWorker *>(processor.Worker());
        ASSERT_TRUE(ftp);
        EXPECT_EQ(ftp->ConnectionParams().Host, QStringLiteral("ftp.own"));
        // The key is still missing after the worker was made: falling back to FTP does not write
        // that choice into the settings.
        EXPECT_EQ(ini.ReadString(kSettings, QStringLiteral("ClientConnectionIsFolder"), QStringLiteral("none")),
                  QStringLiteral("none"));
    }
    const struct {
        int Setting;
        const char *Kind;
    } cases[] = {{0, "FTP"}, {1, "Folder"}, {2, "ETP"}, {3, "YandexDisk"}, {7, "FTP"}};
    for (const auto &c : cases) {
        // The processor is made after the write, so it starts with the new setting. The value 7 is
        // outside 0 to 3 and ends at FTP, just as 0 and a missing key do.
        ini.WriteInteger(kSettings, QStringLiteral("ClientConnectionIsFolder"), c.Setting);
        TServerProcessor processor;
        EXPECT_EQ(WorkerKinds(processor, 2), QStringList(2, QString::fromLatin1(c.Kind)))
            << c.Setting;
        TServerWorker *worker = processor.Worker();
        // Each of these blocks runs for its own kind only and is passed over for the others. That
        // the kind itself is right was checked above, so a wrong worker cannot slip by with its
        // block left out.
        if (auto *folder = dynamic_cast<TFolderServerWorker *>(worker)) {
            EXPECT_EQ(folder->ConnectionParams().Path, QStringLiteral("/srv/share"));
        }
        if (auto *etp = dynamic_cast<TETPServerWorker *>(worker)) {
            EXPECT_EQ(etp->ConnectionParams().URL, QStringLiteral("etp.own"));
        }
        if (auto *disk = dynamic_cast<TYandexDiskServerWorker *>(worker)) {
            EXPECT_EQ(disk->ConnectionParams().Token, QStringLiteral("token"));
        }
    }
    // An own store never asks the maker's service.
    EXPECT_EQ(account.Requests, 0);
}

TEST(ServerProcessor, WithoutASharedAccountAnFTPWorkerWithoutSettings)
{
    TestLog log;
    {
        // The inner block makes this processor and ends its life before the account below
        // registers itself, so it runs with no account to find.
        TServerProcessor processor;
        auto *ftp = dynamic_cast<TFTPServerWorker *>(processor.Worker());
        ASSERT_TRUE(ftp);
        EXPECT_EQ(ftp->ConnectionParams(), TFTPConnectionParams());
    }
    // A local account is found but has no shared store. The worker is FTP here too, and the
    // account service is not asked.
    ProcessorTestAccount local(rhLocal);
    TServerProcessor processor;
    EXPECT_EQ(WorkerKind(processor.Worker()), QStringLiteral("FTP"));
    EXPECT_EQ(local.Requests, 0);
}

TEST(ServerProcessor, TheAccountServiceRenewsOnlyWhatChanged)
{
    TestLog log;
    ProcessorTestAccount account(rhBrinmoor);
    WriteHostedSettings(account.IniFile());
    // Makes the processor's worker an FTP one, which the cast further down needs.
    account.IniFile().WriteInteger(kSettings, QStringLiteral("ClientConnectionProtocol"), 102);
    ProcessorTestAccount::TAnswer same;
    // Read back from the section and not built by hand, so that the answer equals what a worker
    // gets from the same section. A single field that differed would count as a change.
    ReadFTPConnectionParams(same.FTP, account.IniFile(), kHosted, {});
    ReadHTTPConnectionParams(same.HTTP, account.IniFile(), kHosted, {});
    ReadETPConnectionParams(same.ETP, account.IniFile(), kHosted, {});

    // The service is asked when the worker is made; answering what the
    // worker has changes nothing and writes nothing.
    account.Answer = same;
    // Taken before Worker() is called, since the first request happens there and must not alter
    // the file either.
    const QByteArray before = account.IniBytes();
    TServerProcessor processor;
    TServerWorker *worker = processor.Worker();
    EXPECT_EQ(account.Requests, 1);
    EXPECT_FALSE(TServerProcessor::CheckForNewConnectionParams(worker));
    EXPECT_EQ(account.IniBytes(), before);

    // New FTP settings go to the section and to the worker.
    account.Answer->FTP.Host = QStringLiteral("ftp2.example");
    account.Answer->FTP.Active = true;
    EXPECT_TRUE(TServerProcessor::CheckForNewConnectionParams(worker));
    // The pointer is the one taken before the renewal: the settings of the existing worker are
    // changed, and it is not replaced by a new one.
    auto *ftp = dynamic_cast<TFTPServerWorker *>(worker);
    ASSERT_TRUE(ftp);
    EXPECT_EQ(ftp->ConnectionParams().Host, QStringLiteral("ftp2.example"));
    EXPECT_TRUE(ftp->ConnectionParams().Active);
    TFTPConnectionParams stored;
    ReadFTPConnectionParams(stored, account.IniFile(), kHosted, {});
    EXPECT_EQ(stored.Host, QStringLiteral("ftp2.example"));
    EXPECT_TRUE(stored.Active);
    // The HTTP and ETP settings of the section stay as they were.
    THTTPConnectionParams http;
    ReadHTTPConnectionParams(http, account.IniFile(), kHosted, {});
    EXPECT_EQ(http, same.HTTP);

    // An HTTP worker takes a new address; an empty one is no answer.
    THTTPServerWorker scripts(same.HTTP);
    account.Answer->HTTP.PHPCommandsLink.clear();
    EXPECT_FALSE(TServerProcessor::CheckForNewConnectionParams(&scripts));
    // Only the address differs from the section's; the account is still "acc".
    account.Answer->HTTP = {QStringLiteral("https://new.example/cmd/"), QStringLiteral("acc")};
    EXPECT_TRUE(TServerProcessor::CheckForNewConnectionParams(&scripts));
    EXPECT_EQ(scripts.ConnectionParams().PHPCommandsLink, QStringLiteral("https://new.example/cmd/"));
    ReadHTTPConnectionParams(http, account.IniFile(), kHosted, {});
    EXPECT_EQ(http.PHPCommandsLink, QStringLiteral("https://new.example/cmd/"));

    // An ETP worker: a changed password.
    TETPServerWorker etp(same.ETP);
    // The ETP part of the answer is still that of "same", which this worker was made from, so the
    // first check finds nothing new. After it the password alone is enough for a change.
    EXPECT_FALSE(TServerProcessor::CheckForNewConnectionParams(&etp));
    account.Answer->ETP.Password = QStringLiteral("new secret");
    EXPECT_TRUE(TServerProcessor::CheckForNewConnectionParams(&etp));
    EXPECT_EQ(etp.ConnectionParams().Password, QStringLiteral("new secret"));

    // A service that cannot be reached leaves everything as it is.
    const QByteArray now = account.IniBytes();
    // Without an answer RequestAccountInfo returns False along with cleared settings. Were they
    // taken as an answer, they would differ from the worker's and overwrite the good ones; the
    // return value and the file's bytes show that they are not.
    account.Answer.reset();
    EXPECT_FALSE(TServerProcessor::CheckForNewConnectionParams(&etp));
    EXPECT_EQ(account.IniBytes(), now);
    // Another worker is no business of the service's.
    account.Answer = same;
    TFolderServerWorker folder({QStringLiteral("/tmp")});
    EXPECT_FALSE(TServerProcessor::CheckForNewConnectionParams(&folder));
}

TEST(ServerProcessor, DisconnectionsReachTheProcessorsListener)
{
    TestLog log;
    ProcessorTestAccount account(rhBrinmoor);
    WriteHostedSettings(account.IniFile());
    // A chosen protocol holds after a fail-over, so both workers in this test are of the HTTP
    // kind.
    account.IniFile().WriteInteger(kSettings, QStringLiteral("ClientConnectionProtocol"), 103);
    TServerProcessor processor;
    int disconnected = 0;
    // The listener is set on the processor and not on a worker, and it is told which processor
    // lost its connection. It has to outlive the switch to another worker below.
    processor.SetOnDisconnected([&](TServerProcessor *ASender) {
        EXPECT_EQ(ASender, &processor);
        ++disconnected;
    });
    processor.Connect();
    processor.Disconnect();
    EXPECT_EQ(disconnected, 1);
    // The worker of the next attempt is hooked as well.
    processor.TryAnotherWorkerProtocol();
    processor.Connect();
    processor.Disconnect();
    // Exactly 2: each Disconnect reports once, and replacing a worker that has already
    // disconnected adds no report of its own.
    EXPECT_EQ(disconnected, 2);

    bool stop = false;
    // The listener reads "stop" by reference each time it is asked, so the change below is seen
    // without setting it again. The upload question starts as False and turns True with the flag.
    processor.SetOnGetUploadTerminated([&](TServerProcessor *, bool &ATerminated) { ATerminated = stop; });
    EXPECT_FALSE(processor.GetUploadTerminated());
    stop = true;
    EXPECT_TRUE(processor.GetUploadTerminated());
    // Downloads have a question of their own: the upload listener does not answer it, even while
    // "stop" is True.
    EXPECT_FALSE(processor.GetDownloadTerminated());
}

namespace
{

struct ProcessorFilesDataBase : ModelDataBase {
    ProcessorFilesDataBase()
    {
        RegisterGeneralSettingsTables();
        // 26: the module of the separate file store.
        Make({&GeneralValuesTable, &GenTable}, {26});
    }
};

} // namespace

TEST(FileServerProcessor, TemplatesUseTheirOwnStoreWhileAttachedFilesUseTheDatabases)
{
    if (!PyFtpTestServer::Available())
        GTEST_SKIP() << "pyftpdlib is not installed";
    TestLog log;
    PyFtpStore templatesStore;
    ASSERT_TRUE(templatesStore.Ready());
    FolderStore databaseStore;
    ProcessorTestAccount account(rhClient);
    // The database's store is a folder and the templates' store is FTP, so the class of a worker
    // tells which of the two was chosen.
    account.IniFile().WriteInteger(kSettings, QStringLiteral("ClientConnectionIsFolder"), 1);
    databaseStore.WriteSettings(account.IniFile(), kSettings,
                                QStringLiteral("ClientConnectionFolder"));

    ProcessorFilesDataBase db;
    TGenTable *gen = Gen();
    const TFilesOptions &templates = gen->TemplateFilesOptions();
    const TFTPConnectionParams &ftp = templatesStore.Params();
    // The values are set inside the callback, while the record is being edited. The processors
    // below are made only after the edit has ended.
    db.EditFirstRecord(gen, [&] {
        templates.Storage.ExternalServerActive->SetValue(true);
        templates.Storage.Service->SetValue(0);
        templates.Storage.FTP.Host->SetValue(ftp.Host);
        templates.Storage.FTP.UserName->SetValue(ftp.Username);
        templates.Storage.FTP.Password->SetValue(ftp.Password);
        // The table stores the passive mode and the worker the active one, so True here must
        // arrive as Active = False. Likewise mode 2 becomes ftpemCodePage and the number 1251 the
        // text "1251".
        templates.Storage.FTP.PassiveMode->SetValue(true);
        templates.Storage.FTP.EncodeMode->SetValue(2);
        templates.Storage.FTP.EncodeCodePage->SetValue(1251);
    });

    // Sends a small document through whichever worker the processor chose. The connection has to
    // be open before the upload, and the buffer has to be open for reading. The checks look at
    // where the file arrives, not at its contents.
    const auto upload = [](TServerProcessor &AProcessor, const char *AName) {
        QBuffer stream;
        stream.setData("document");
        stream.open(QIODevice::ReadOnly);
        AProcessor.Connect();
        AProcessor.Worker()->Upload(stream, QString::fromLatin1(AName), {});
        AProcessor.Disconnect();
    };
    TFileServerProcessor templateFiles(fmTemplates);
    auto *worker = dynamic_cast<TFTPServerWorker *>(templateFiles.Worker());
    ASSERT_TRUE(worker);
    EXPECT_FALSE(worker->ConnectionParams().Active);
    EXPECT_EQ(worker->ConnectionParams().EncodeMode, ftpemCodePage);
    EXPECT_EQ(worker->ConnectionParams().EncodeCodePage, QStringLiteral("1251"));
    // A real upload shows that the settings taken from the table are enough to reach the server
    // and do not merely look right.
    upload(templateFiles, "Invoice.docx");
    EXPECT_TRUE(QFile::exists(templatesStore.Folder() + QStringLiteral("/Invoice.docx")));

    // Made while the templates' own store is still switched on, which must not affect attached
    // files.
    TFileServerProcessor attachedFiles(fmAttachedFiles);
    EXPECT_EQ(WorkerKind(attachedFiles.Worker()), QStringLiteral("Folder"));
    upload(attachedFiles, "Passport.jpg");
    EXPECT_TRUE(QFile::exists(databaseStore.Folder() + QStringLiteral("/Passport.jpg")));
    EXPECT_FALSE(QFile::exists(templatesStore.Folder() + QStringLiteral("/Passport.jpg")));

    // Service 3: Yandex.Disk with the group's token and path.
    db.EditFirstRecord(gen, [&] {
        templates.Storage.Service->SetValue(3);
        templates.Storage.YandexDisk.Token->SetValue(QStringLiteral("t0ken"));
        templates.Storage.YandexDisk.Path->SetValue(QStringLiteral("Шаблоны"));
    });
    // A new processor after the edit, and only its settings are compared: it is never connected,
    // so the test needs no Yandex.Disk.
    TFileServerProcessor disk(fmTemplates);
    auto *yandex = dynamic_cast<TYandexDiskServerWorker *>(disk.Worker());
    ASSERT_TRUE(yandex);
    EXPECT_EQ(yandex->ConnectionParams().Token, QStringLiteral("t0ken"));
    EXPECT_EQ(yandex->ConnectionParams().Path, QStringLiteral("Шаблоны"));

    // Switched off: the database's store again.
    db.EditFirstRecord(gen, [&] { templates.Storage.ExternalServerActive->SetValue(false); });
    TFileServerProcessor off(fmTemplates);
    EXPECT_EQ(WorkerKind(off.Worker()), QStringLiteral("Folder"));
}
