// A store whose listings come from a stranger: a proxy in front of our ETP
// server and of our command scripts under php-cli adds names that leave the
// folder (and answers their downloads itself). A synchronisation pass over
// it fetches what is really there, writes nothing outside the data folder,
// logs each hostile name once and goes on.
#include "../base/TestLog.h"
#include "DBServerSyncFixture.h"
#include "StoreKinds.h"

#include "sync/unDBServerProcessor.h"

#include <QDirIterator>
#include <QUrl>

#include <gtest/gtest.h>

using namespace StoreTest;
using namespace SyncTest;

namespace
{

// servers/hostile_store_proxy.py in front of a store on APort.
class HostileProxy
{
public:
    HostileProxy(const QString &AMode, int AUpstreamPort)
    {
        const QString portFile = FFolder.path() + QStringLiteral("/port");
        if (FProcess.Start(PythonProgram(),
                           {BuiltFile("servers/hostile_store_proxy.py"), QStringLiteral("--mode"),
                            AMode, QStringLiteral("--upstream-port"), QString::number(AUpstreamPort),
                            QStringLiteral("--port-file"), portFile, QStringLiteral("--log"),
                            FFolder.path() + QStringLiteral("/proxy.log")}))
            FReady = WaitFor([&] { return !ReadPortFile(portFile).isEmpty(); });
        FPort = ReadPortFile(portFile).toInt();
        FReady = FReady && WaitFor([this] { return PortAccepts(FPort); });
    }
    bool Ready() const { return FReady; }
    int Port() const { return FPort; }
    // What the proxy did: "listing" per listing it spoiled, "download <name>"
    // per hostile name it was asked for.
    QString Log() const { return ReadTextFile(FFolder.path() + QStringLiteral("/proxy.log")); }

private:
    QTemporaryDir FFolder;
    ServerProcess FProcess;
    int FPort = 0;
    bool FReady = false;
};

// A pass's processor whose worker reaches the store through the proxy.
class ProxyProcessor : public TDBServerProcessor
{
public:
    ProxyProcessor(IDBServerDataBase *ADataBase, std::function<std::unique_ptr<TServerWorker>()> AMake)
        : TDBServerProcessor(ADataBase), FMake(std::move(AMake))
    {
    }

protected:
    std::unique_ptr<TServerWorker> CreateWorker(int) override { return FMake(); }

private:
    std::function<std::unique_ptr<TServerWorker>()> FMake;
};

// Every file under AFolder whose name the proxy made up.
QStringList HostileFilesUnder(const QString &AFolder)
{
    QStringList found;
    QDirIterator it(AFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        if (name.startsWith(QLatin1String("Escaped")) || name == u"autostart.desktop" ||
            name.contains(u'\\'))
            found << path;
    }
    return found;
}

struct HostileKind {
    const char *Name;
    const char *Mode;
};

class HostileStore : public testing::TestWithParam<HostileKind>
{
};

} // namespace

TEST_P(HostileStore, APassKeepsEveryListedNameInsideTheDataFolderAndGoesOn)
{
    const bool etp = QLatin1String(GetParam().Mode) == QLatin1String("etp");
    if (etp ? !EtpStoreServer::Available() : !HttpStoreServer::Available())
        GTEST_SKIP() << "the store server is not available";
    TestLog log;
    // Everything of the test under one folder: the store's server, the
    // workstation's database and whatever might escape from it.
    std::unique_ptr<Store> store;
    if (etp)
        store = std::make_unique<EtpStore>();
    else
        store = std::make_unique<HttpStore>();
    ASSERT_TRUE(store->Ready());
    const int upstream = etp ? static_cast<EtpStore &>(*store).Server().Port()
                             : QUrl(static_cast<HttpStore &>(*store).Params().PHPCommandsLink).port();
    HostileProxy proxy(QString::fromLatin1(GetParam().Mode), upstream);
    ASSERT_TRUE(proxy.Ready());
    WriteStoreTestFile(store->Folder() + QStringLiteral("/Gen_2024.dax"), "data");
    WriteStoreTestFile(store->Folder() + QStringLiteral("/20240101_120000000{Gen}ABC.ts"), "theirs");

    TestFolder workstation;
    // The database three levels down, so that "../../" stays inside the
    // test's folder, where the check looks.
    const QString base = workstation.path() + QStringLiteral("/a/b/c");
    TestDataBase db(base);
    const auto makeWorker = [&]() -> std::unique_ptr<TServerWorker> {
        if (etp) {
            TETPConnectionParams params = static_cast<EtpStore &>(*store).Params();
            params.Port = proxy.Port();
            return std::make_unique<TETPServerWorker>(params);
        }
        THTTPConnectionParams params = static_cast<HttpStore &>(*store).Params();
        params.PHPCommandsLink = QStringLiteral("http://127.0.0.1:%1/").arg(proxy.Port());
        return std::make_unique<THTTPServerWorker>(params);
    };
    ProxyProcessor processor(&db, makeWorker);
    TestClock clock;
    processor.SetClock(clock.Make());
    processor.SetUser(QStringLiteral("U1"), false);
    processor.Connect();
    processor.SetConnected(true);

    for (int pass = 0; pass < 2; ++pass) {
        TDBServerPassResult result;
        processor.SynchronizeDataBaseFiles(true, true, result);
        EXPECT_TRUE(result.Full) << pass;
        if (pass == 0)
            EXPECT_EQ(result.NewTransactions,
                      QStringList{QStringLiteral("20240101_120000000{Gen}ABC.ts")});
        else
            EXPECT_TRUE(result.NewTransactions.isEmpty());
        clock.AddSeconds(30);
    }
    EXPECT_TRUE(proxy.Log().contains(QStringLiteral("listing")));
    // The real files came; nothing the stranger named was asked for or
    // written, on this machine or in the store.
    EXPECT_TRUE(QFileInfo::exists(db.DataPath() + QStringLiteral("20240101_120000000{Gen}ABC.ts")));
    EXPECT_TRUE(QFileInfo::exists(db.DataPath() + QStringLiteral("Gen_2024.dax")));
    EXPECT_FALSE(proxy.Log().contains(QStringLiteral("download")));
    EXPECT_EQ(HostileFilesUnder(workstation.path()), QStringList());
    EXPECT_EQ(HostileFilesUnder(store->Folder()), QStringList());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/Escaped-absolute.ts")));
    // Each refused name is logged once, its control characters as codes.
    const QString text = log.Text();
    EXPECT_EQ(text.count(QStringLiteral("ServerWorker.NameRefused \"../../Escaped.ts\"")), 1);
    EXPECT_EQ(text.count(QStringLiteral("ServerWorker.NameRefused \"Escaped\\u0001.ts\"")), 1);
    EXPECT_EQ(text.count(QStringLiteral("ServerWorker.NameRefused \"..\\..\\Escaped.ts\"")), 1);
    EXPECT_FALSE(text.contains(QStringLiteral("\x1b[2J")));
}

INSTANTIATE_TEST_SUITE_P(Stores, HostileStore,
                         testing::Values(HostileKind{"Etp", "etp"}, HostileKind{"HttpScripts", "http"}),
                         [](const testing::TestParamInfo<HostileKind> &AInfo) {
                             return std::string(AInfo.param.Name);
                         });

TEST(ServerWorkerNames, OnlyPlainNamesOfTheAskedExtensionAreListed)
{
    const struct {
        const char16_t *Name;
        bool Plain;
    } cases[] = {
        {u"20240101_120000000{Gen}ABC.ts", true},
        {u"Итоги...xlsx", true},
        {u".hidden", true},
        {u"", false},
        {u".", false},
        {u"..", false},
        {u"../x.ts", false},
        {u"..\\x.ts", false},
        {u"a/b", false},
        {u"x\r.ts", false},
        {u"x\u0085.ts", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TServerWorker::IsPlainStoreName(QString::fromUtf16(c.Name)), c.Plain)
            << QString::fromUtf16(c.Name).toStdString();
    EXPECT_FALSE(TServerWorker::IsPlainStoreName(QString(QChar(0xD800)) + QStringLiteral(".ts")));

    // A folder store with names that are no plain names on this system.
    TestLog log;
    FolderStore store;
    for (const char *name : {"a.ts", "b\\c.ts", "d\x01.ts", "e.desktop"})
        WriteStoreTestFile(store.Folder() + u'/' + QString::fromLatin1(name), "x");
    const auto worker = store.MakeWorker();
    worker->Connect();
    for (int i = 0; i < 2; ++i) {
        QStringList files{QStringLiteral("earlier")};
        QList<TDateTime> times{5};
        worker->GetFilesDateTime(QStringLiteral("*.ts"), files, times);
        EXPECT_EQ(files, (QStringList{QStringLiteral("earlier"), QStringLiteral("a.ts")}));
        EXPECT_EQ(times.size(), 2);
    }
    EXPECT_EQ(log.Text().count(QStringLiteral("ServerWorker.NameRefused")), 2);
    // Names given to a folder store stay inside it.
    QByteArray data;
    EXPECT_THROW(worker->Download(QStringLiteral("../outside.ts"), data, false, 0), Exception);
    EXPECT_THROW(worker->ChangeDir(QStringLiteral(".."), false), Exception);
    EXPECT_FALSE(worker->FileExists(QStringLiteral("../outside.ts")));
    EXPECT_EQ(worker->FileSize(QStringLiteral("x/../a.ts")), -1);
}
