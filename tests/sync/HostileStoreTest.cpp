// A store whose listings come from a stranger: a proxy in front of our ETP
// server and of our command scripts under php-cli adds names that leave the
// folder (and answers their downloads itself). A synchronisation pass over
// it fetches what is really there, writes nothing outside the data folder,
// logs each hostile name once and goes on. And links planted in a folder
// store lead nowhere out of it.
#include "../base/TestLog.h"
#include "DBServerSyncFixture.h"
#include "HostileProxy.h"
#include "StoreKinds.h"

#include "sync/unDBServerProcessor.h"

#include <QBuffer>
#include <QDirIterator>

#include <functional>

#include <gtest/gtest.h>

using namespace StoreTest;
using namespace SyncTest;

namespace
{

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
    if (!HostileProxy::StoreAvailable(etp))
        GTEST_SKIP() << "the store server is not available";
    TestLog log;
    // Everything of the test under one folder: the store's server, the
    // workstation's database and whatever might escape from it.
    const std::unique_ptr<Store> store = HostileProxy::MakeStore(etp);
    ASSERT_TRUE(store->Ready());
    HostileProxy proxy(QString::fromLatin1(GetParam().Mode),
                       HostileProxy::UpstreamPort(*store, etp));
    ASSERT_TRUE(proxy.Ready());
    WriteStoreTestFile(store->Folder() + QStringLiteral("/Gen_2024.dax"), "data");
    WriteStoreTestFile(store->Folder() + QStringLiteral("/20240101_120000000{Gen}ABC.ts"), "theirs");

    TestFolder workstation;
    // The database three levels down, so that "../../" stays inside the
    // test's folder, where the check looks.
    const QString base = workstation.path() + QStringLiteral("/a/b/c");
    TestDataBase db(base);
    ProxyProcessor processor(&db, [&] { return proxy.MakeWorker(*store, etp); });
    TestClock clock;
    ConnectForPasses(processor, clock);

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

// Links planted in a folder store: one out of the store's folder (or to
// nothing) is never followed by any operation; one inside is the entry it
// names.
TEST(FolderStoreLinks, ALinkOutOfTheStoreIsNeverFollowed)
{
    TestFolder outside;
    const QString secret = outside.file(QStringLiteral("secret.ts"));
    WriteStoreTestFile(secret, "secret");
    QDir().mkpath(outside.file(QStringLiteral("dir")));
    WriteStoreTestFile(outside.file(QStringLiteral("dir/inner.ts")), "inner");
    const QDateTime secretTime = QFileInfo(secret).lastModified();
    FolderStore store;
    const QString root = store.Folder() + u'/';
    ASSERT_TRUE(QFile::link(secret, root + QStringLiteral("out.ts")));
    ASSERT_TRUE(
        QFile::link(outside.file(QStringLiteral("dir")), root + QStringLiteral("OutFiles")));
    ASSERT_TRUE(
        QFile::link(QStringLiteral("/nonexistent/none.ts"), root + QStringLiteral("none.ts")));
    QDir().mkpath(root + QStringLiteral("InFiles"));
    WriteStoreTestFile(root + QStringLiteral("InFiles/a.ts"), "a");
    WriteStoreTestFile(root + QStringLiteral("InFiles/gone.ts"), "gone");
    WriteStoreTestFile(root + QStringLiteral("real.ts"), "real");
    ASSERT_TRUE(QFile::link(root + QStringLiteral("InFiles"), root + QStringLiteral("AliasFiles")));
    const auto worker = store.MakeWorker();
    worker->Connect();

    QStringList dirs;
    worker->GetDirectories(dirs);
    dirs.sort();
    EXPECT_EQ(dirs, (QStringList{QStringLiteral("AliasFiles"), QStringLiteral("InFiles")}));
    EXPECT_FALSE(worker->DirectoryExists(QStringLiteral("OutFiles")));
    EXPECT_THROW(worker->ChangeDir(QStringLiteral("OutFiles"), false), EFileError);
    EXPECT_THROW(worker->ChangeDir(QStringList{QStringLiteral("OutFiles")}, false), EFileError);
    worker->ChangeDir(QStringLiteral("AliasFiles"), false);
    EXPECT_TRUE(worker->FileExists(QStringLiteral("a.ts")));
    worker->DeleteFile(QStringLiteral("gone.ts"));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("InFiles/gone.ts")));
    worker->ChangeDirUp();

    QBuffer upload;
    upload.setData("overwritten");
    upload.open(QIODevice::ReadOnly);
    for (const QString &name : {QStringLiteral("out.ts"), QStringLiteral("none.ts")}) {
        QByteArray data;
        const struct {
            const char *Verb;
            std::function<void()> Call;
        } verbs[] = {
            {"download", [&] { worker->Download(name, data, false, 0); }},
            {"time", [&] { worker->SetFileModificated(name); }},
            {"rename", [&] { worker->RenameFile(name, QStringLiteral("taken.ts")); }},
            {"rename onto", [&] { worker->RenameFile(QStringLiteral("real.ts"), name); }},
            {"copy", [&] { worker->CopyFile(name, QStringLiteral("InFiles"), false); }},
            {"delete", [&] { worker->DeleteFile(name); }},
            {"upload", [&] { worker->Upload(upload, name, {}); }},
        };
        for (const auto &verb : verbs)
            EXPECT_THROW(verb.Call(), EFileError) << verb.Verb << ' ' << name.toStdString();
        EXPECT_FALSE(worker->FileExists(name)) << name.toStdString();
        EXPECT_EQ(worker->FileSize(name), -1) << name.toStdString();
        EXPECT_EQ(worker->FileDateTimeGMT(name), 0) << name.toStdString();
    }
    QFile kept(secret);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "secret");
    EXPECT_EQ(QFileInfo(secret).lastModified(), secretTime);
    EXPECT_TRUE(QFileInfo::exists(outside.file(QStringLiteral("dir/inner.ts"))));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("out.ts")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("real.ts")));
}
