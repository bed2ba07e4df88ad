// The HTTP command-script worker against our scripts under php-cli: what the
// requests carry, how replies are read, and what the scripts refuse.
#include "../base/TestLog.h"
#include "StoreKinds.h"
#include "StoreProgressRecorder.h"

#include "base/files/cuIniFile.h"
#include "base/net/cuDateTimeObject.h"
#include "base/net/cuWeb.h"
#include "engine/fields/unTlmBlobFields.h"
#include "sync/workers/unHTTPScriptReplies.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using namespace StoreTest;

namespace
{

// A file that cannot be opened reads as empty bytes, so a missing file fails a comparison with
// real content and does not stop the test by itself.
QByteArray HttpTestFileBytes(const QString &AFileName)
{
    QFile file(AFileName);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The request lines the server logged ("GET /getfiles.php?dir=…&ext=ts").
QStringList HttpTestRequests(const HttpStoreServer &AServer, const QString &AScript)
{
    // The captured part runs from the slash to the first blank, so it holds the script name and
    // the whole query as sent, still percent-encoded. Requests come back in the order they were
    // logged, which lets tests index them by the order of their calls.
    QStringList found;
    static const QRegularExpression re(QStringLiteral("\\[\\d+\\]: (?:GET|POST) (/\\S+)"));
    for (const QString &line : AServer.AccessLog().split(u'\n')) {
        const auto m = re.match(line);
        // The slash before the name and the question mark after it make the script name match
        // exactly; a request without a query is not counted.
        if (m.hasMatch() && m.captured(1).startsWith(u'/' + AScript + u'?'))
            found.append(m.captured(1));
    }
    return found;
}

// The raw reply of a script to a request made by hand.
QStringList HttpTestGet(const HttpStore &AStore, const QString &AScript, const QString &ADir,
                        const QString &ACheck, const QString &AArguments)
{
    // Going round the worker lets a test send a folder and check value the worker would not
    // produce, and see the reason the script gives. ADir is encoded here, but ACheck and
    // AArguments go into the address as they are, so AArguments must already be encoded and start
    // with "&" unless it is empty.
    QByteArray body;
    QBuffer buffer(&body);
    buffer.open(QIODevice::WriteOnly);
    // The cast only allows Params() to be called through the const reference; the link is read and
    // not changed.
    TWeb::Get(const_cast<HttpStore &>(AStore).Params().PHPCommandsLink + AScript +
                  QStringLiteral("?dir=") + QString::fromLatin1(QUrl::toPercentEncoding(ADir)) +
                  QStringLiteral("&k=") + ACheck + AArguments,
              buffer, false);
    return HTTPScriptReplyLines(body);
}

// Gives each test its own server, store folder and connected worker. Members are destroyed in
// reverse order, so the worker goes before the store it talks to, and the log outlives both.
class HTTPServerWorkerTest : public testing::Test
{
protected:
    // A skip or a failed assertion here keeps the test body from running, so tests may use FWorker
    // without checking it. FStore is built with the fixture, before this check for php-cli is
    // made.
    void SetUp() override
    {
        if (!HttpStoreServer::Available())
            GTEST_SKIP() << "php-cli is not installed";
        ASSERT_TRUE(FStore.Ready());
        FWorker = std::make_unique<THTTPServerWorker>(FStore.Params());
        FWorker->Connect();
    }

    // Writes straight to the store's folder on disk, past the worker and the scripts, so a test
    // can set up files without adding requests to the server's log. AName may contain subfolders.
    void Put(const QString &AName, const QByteArray &AData)
    {
        WriteStoreTestFile(FStore.Folder() + u'/' + AName, AData);
    }

    TestLog FLog;
    HttpStore FStore;
    std::unique_ptr<THTTPServerWorker> FWorker;
};

// Turns the outcome of an operation into text that one comparison can check. EPHPException gives
// its bare message, another standard exception is prefixed with "other: ", and success gives "no
// error". An error of the wrong type therefore cannot pass for the expected one, even with the
// same wording.
template <typename F> QString PHPFailure(F &&AOperation)
{
    try {
        AOperation();
    } catch (const EPHPException &e) {
        return e.Message();
    } catch (const std::exception &e) {
        return QStringLiteral("other: ") + ExceptionText(e);
    }
    return QStringLiteral("no error");
}

} // namespace

// Needs no server, so it runs without php-cli too. Connecting with an empty address is no error in
// itself; the failure comes with the first command.
TEST(HTTPServerWorker, WithoutTheScriptsAddressEveryCommandFailsNamingItsScript)
{
    TestLog log;
    THTTPServerWorker worker({QString(), QStringLiteral("store")});
    worker.Connect();
    QBuffer stream;
    stream.setData("x");
    stream.open(QIODevice::ReadOnly);
    QByteArray data;
    QStringList names;
    // The expected name is the script a command depends on, not the method called: FileDateTimeGMT
    // and FileSize share getfileattribs.php. ChangeDir appears twice because its flag decides what
    // fails: with false the message carries "ChangeDir" itself, with true the folder has to be
    // made first and makedir.php is named.
    const struct {
        const char *Script;
        std::function<void()> Operation;
    } cases[] = {
        {"copyfile.php", [&] { worker.CopyFile(QStringLiteral("a"), QStringLiteral("b"), true); }},
        {"deletedir.php", [&] { worker.DeleteDirectory(QStringLiteral("d")); }},
        {"deletefile.php", [&] { worker.DeleteFile(QStringLiteral("f")); }},
        {"deletefiles.php", [&] { worker.DeleteFiles({QStringLiteral("f")}); }},
        {"downloadfile.php", [&] { worker.Download(QStringLiteral("f"), data, false, 0); }},
        {"getfileattribs.php", [&] { worker.FileDateTimeGMT(QStringLiteral("f")); }},
        {"getfileattribs.php", [&] { worker.FileSize(QStringLiteral("f")); }},
        {"getdirs.php", [&] { worker.GetDirectories(names); }},
        {"getfiles.php", [&] { worker.GetFiles(QStringLiteral("*.ts"), names); }},
        {"makedir.php", [&] { worker.MakeDir(QStringLiteral("d")); }},
        {"renamedir.php", [&] { worker.RenameDir(QStringLiteral("a"), QStringLiteral("b")); }},
        {"renamefile.php", [&] { worker.RenameFile(QStringLiteral("a"), QStringLiteral("b")); }},
        {"setfilemodificationdatetime.php",
         [&] { worker.SetFileModificated(QStringLiteral("f")); }},
        {"uploadfile.php", [&] { worker.Upload(stream, QStringLiteral("f.ts"), {}); }},
        {"ChangeDir", [&] { worker.ChangeDir(QStringLiteral("d"), false); }},
        {"makedir.php", [&] { worker.ChangeDir(QStringLiteral("d"), true); }},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PHPFailure(c.Operation),
                  QStringLiteral("Веб-сервер хранилища не выполнил команду ") + QString::fromLatin1(c.Script))
            << c.Script;
    // The two existence checks answer false where the commands above throw, so a caller cannot
    // tell an unreachable server from an absent file by them.
    EXPECT_FALSE(worker.DirectoryExists(QStringLiteral("d")));
    EXPECT_FALSE(worker.FileExists(QStringLiteral("f")));
    // The failed listings left the caller's list untouched.
    EXPECT_TRUE(names.isEmpty());
}

TEST_F(HTTPServerWorkerTest, ListingsSendTheMasksExtensionAndTheFolderPath)
{
    Put(QStringLiteral("a.ts"), "a");
    Put(QStringLiteral("b.dax"), "b");
    QStringList names;
    FWorker->GetFiles(QStringLiteral("*.ts"), names);
    EXPECT_EQ(names, QStringList{QStringLiteral("a.ts")});
    // Emptied before the next listing so that the count covers that call's names alone.
    names.clear();
    FWorker->GetFiles(QStringLiteral("*"), names);
    EXPECT_EQ(names.size(), 2);

    // With true the folder is created on the server and then entered, so the listing and the
    // existence check that follow work inside it.
    FWorker->ChangeDir(QStringLiteral("Новая папка"), true);
    Put(QStringLiteral("Новая папка/c.ts"), "c");
    names.clear();
    // The upper-case mask must still find c.ts. The request checked further down carries "TS" as
    // typed, so the worker does not change the case before sending.
    FWorker->GetFiles(QStringLiteral("*.TS"), names);
    EXPECT_EQ(names, QStringList{QStringLiteral("c.ts")});
    EXPECT_EQ(FWorker->Path(), QStringLiteral("store/Новая папка/"));

    const QStringList requests = HttpTestRequests(FStore.Server(), QStringLiteral("getfiles.php"));
    // One request per listing is expected, and the assertion also guards the indexing below. Mask
    // "*.ts" is sent as "ext=ts", while "*" is sent as an empty extension, which lists both files.
    ASSERT_EQ(requests.size(), 3);
    EXPECT_TRUE(requests[0].endsWith(QStringLiteral("&ext=ts"))) << requests[0].toStdString();
    EXPECT_TRUE(requests[1].endsWith(QStringLiteral("&ext="))) << requests[1].toStdString();
    EXPECT_TRUE(requests[0].startsWith(QStringLiteral("/getfiles.php?dir=store%2F&k=")));
    // PHPDir, "/", the folder, "/", percent-encoded, then the check value of
    // exactly that path.
    const QString folderQuery = QStringLiteral("?dir=") +
                                QString::fromLatin1(QUrl::toPercentEncoding(
                                    QStringLiteral("store/Новая папка/"))) +
                                QStringLiteral("&k=") +
                                HTTPScriptPathCheck(QStringLiteral("store/Новая папка/")) + u'&';
    EXPECT_EQ(requests[2], QStringLiteral("/getfiles.php") + folderQuery + QStringLiteral("ext=TS"));
    // Every other request in the folder names it too.
    EXPECT_TRUE(FWorker->FileExists(QStringLiteral("c.ts")));
    // Existence is asked of a script of its own, and one call must cost exactly one request.
    const QStringList exists = HttpTestRequests(FStore.Server(), QStringLiteral("fileexists.php"));
    ASSERT_EQ(exists.size(), 1);
    EXPECT_TRUE(exists[0].startsWith(QStringLiteral("/fileexists.php") + folderQuery))
        << exists[0].toStdString();
}

TEST_F(HTTPServerWorkerTest, NamesOutsideLatinTravelBothWays)
{
    // Replies and lists of deletions are Windows-1251.
    QBuffer stream;
    // The content is compared as bytes: it must arrive unconverted, although the names around it
    // change encoding on the way.
    stream.setData("отчёт");
    stream.open(QIODevice::ReadOnly);
    // The empty last argument means no digest is given, and the upload is still accepted. The name
    // holds "ё" and "№", which lie outside the main run of Cyrillic letters but do exist in
    // Windows-1251.
    FWorker->Upload(stream, QStringLiteral("Отчёт №1.ts"), {});
    EXPECT_EQ(HttpTestFileBytes(FStore.Folder() + QStringLiteral("/Отчёт №1.ts")),
              QByteArray("отчёт"));
    QStringList names;
    FWorker->GetFiles(QStringLiteral("*.ts"), names);
    EXPECT_EQ(names, QStringList{QStringLiteral("Отчёт №1.ts")});
    // Deletes by the name exactly as the listing returned it, so decoding a reply and encoding the
    // deletion list must be inverses; otherwise the file would stay.
    FWorker->DeleteFiles(names);
    EXPECT_FALSE(QFile::exists(FStore.Folder() + QStringLiteral("/Отчёт №1.ts")));
}

TEST_F(HTTPServerWorkerTest, DeletionsMustAllBeAnswered)
{
    for (const char *name : {"1.ts", "2.ts", "3.ts"})
        Put(QString::fromLatin1(name), "x");
    FWorker->DeleteFiles({QStringLiteral("1.ts"), QStringLiteral("2.ts"), QStringLiteral("3.ts")});
    EXPECT_TRUE(QDir(FStore.Folder()).entryList(QDir::Files).isEmpty());

    // A folder is no file: two of three are gone and the worker fails.
    Put(QStringLiteral("4.ts"), "x");
    Put(QStringLiteral("5.ts"), "x");
    // The folder is placed between two files in the list below, so the test also shows that the
    // script goes on after an entry it cannot delete: 5.ts comes after it and is still removed.
    QDir(FStore.Folder()).mkdir(QStringLiteral("sub"));
    EXPECT_EQ(PHPFailure([&] {
                  FWorker->DeleteFiles(
                      {QStringLiteral("4.ts"), QStringLiteral("sub"), QStringLiteral("5.ts")});
              }),
              QStringLiteral("Веб-сервер хранилища не выполнил команду deletefiles.php"));
    // A failure of DeleteFiles does not mean that nothing happened. A caller that catches it has
    // to list the folder again to learn what is left.
    EXPECT_FALSE(QFile::exists(FStore.Folder() + QStringLiteral("/4.ts")));
    EXPECT_FALSE(QFile::exists(FStore.Folder() + QStringLiteral("/5.ts")));
    EXPECT_TRUE(QFileInfo(FStore.Folder() + QStringLiteral("/sub")).isDir());
}

TEST_F(HTTPServerWorkerTest, DownloadsReadTheHexLineAndPassTheMaximum)
{
    // All 256 byte values, zero and both line-end bytes among them. Replies are split into lines,
    // so content like this survives only because it travels as hex digits.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    Put(QStringLiteral("bytes.dax"), all);
    QByteArray data;
    // A maximum of 0 means no limit: the whole 256 bytes come back.
    FWorker->Download(QStringLiteral("bytes.dax"), data, false, 0);
    EXPECT_EQ(data, all);
    // The limit counts bytes of the file, not hex digits: 10 gives the bytes 0 to 9. The array
    // still held 256 bytes from the previous call, so the result replaces it and is not appended.
    FWorker->Download(QStringLiteral("bytes.dax"), data, false, 10);
    EXPECT_EQ(data, all.left(10));
    EXPECT_TRUE(HttpTestRequests(FStore.Server(), QStringLiteral("downloadfile.php"))
                    .last()
                    .endsWith(QStringLiteral("&file=bytes.dax&maxsize=10")));
    Put(QStringLiteral("empty.dax"), {});
    // An empty file is a successful download that empties the array, whereas the missing file
    // below throws; the two cases must stay distinct.
    FWorker->Download(QStringLiteral("empty.dax"), data, false, 0);
    EXPECT_TRUE(data.isEmpty());
    EXPECT_EQ(PHPFailure([&] { FWorker->Download(QStringLiteral("missing.dax"), data, false, 0); }),
              QStringLiteral("Веб-сервер хранилища не выполнил команду downloadfile.php"));
    EXPECT_TRUE(FLog.Text().contains(QStringLiteral("Downloading bytes.dax")));
}

TEST_F(HTTPServerWorkerTest, DownloadWithProgressShowsTheStatusAlone)
{
    Put(QStringLiteral("big.dax"), QByteArray(100000, 'h'));
    TestFolder local;
    StoreProgressRecorder window;
    // The handler is a plain pointer to a local object, so it is set back to null below while the
    // recorder still exists.
    TProgress::SetWindowHandler(&window);
    {
        // The inner block ends the session before the handler is taken away, so the closing of the
        // session still reaches the recorder.
        TProgressSession session(QString(), poShowImmediately);
        FWorker->DownloadProgress(QStringLiteral("Загрузка"), QStringLiteral("big.dax"),
                                  local.file(QStringLiteral("big.dax")), false);
    }
    TProgress::SetWindowHandler(nullptr);
    // The window must show the caller's status text exactly, with no file name or count added to
    // it.
    EXPECT_EQ(window.Text(), QStringLiteral("Загрузка"));
    EXPECT_EQ(HttpTestFileBytes(local.file(QStringLiteral("big.dax"))), QByteArray(100000, 'h'));
}

TEST(HTTPServerWorker, AnOddHexLineFailsTheDownload)
{
    if (!HttpStoreServer::Available())
        GTEST_SKIP() << "php-cli is not installed";
    TestLog log;
    // This store is made with an argument of its own, which is why the test builds store and
    // worker itself and does not use the fixture.
    HttpStore store(QStringLiteral("odd-hex"));
    ASSERT_TRUE(store.Ready());
    WriteStoreTestFile(store.Folder() + QStringLiteral("/f.dax"), "abc");
    THTTPServerWorker worker(store.Params());
    worker.Connect();
    // Starts with content, so the final check proves that a failed download clears the array and
    // leaves no old bytes that could be taken for the file.
    QByteArray data = "stale";
    EXPECT_EQ(PHPFailure([&] { worker.Download(QStringLiteral("f.dax"), data, false, 0); }),
              QStringLiteral("Веб-сервер хранилища не выполнил команду downloadfile.php"));
    EXPECT_TRUE(data.isEmpty());
}

TEST_F(HTTPServerWorkerTest, AttributesCopiesAndMoves)
{
    Put(QStringLiteral("f.ts"), "12345");
    EXPECT_EQ(FWorker->FileSize(QStringLiteral("f.ts")), 5);
    const TDateTime time = FWorker->FileDateTimeGMT(QStringLiteral("f.ts"));
    // TDateTime counts days, so 60.0 / 86400 is one minute. Comparing with the current GMT time
    // would also expose a time returned in local time wherever the zone is more than a minute away
    // from GMT.
    EXPECT_NEAR(time, GMTDateTimeNow(), 60.0 / 86400);
    // Unlike FileExists, asking for the size of a missing file throws, so callers need to handle
    // that.
    EXPECT_EQ(PHPFailure([&] { FWorker->FileSize(QStringLiteral("missing.ts")); }),
              QStringLiteral("Веб-сервер хранилища не выполнил команду getfileattribs.php"));

    QDir(FStore.Folder()).mkdir(QStringLiteral("backup"));
    // The second argument is the target folder, not a new file name. The last one chooses between
    // copying, where the source stays, and moving, where it is gone afterwards.
    FWorker->CopyFile(QStringLiteral("f.ts"), QStringLiteral("backup"), false);
    EXPECT_EQ(HttpTestFileBytes(FStore.Folder() + QStringLiteral("/backup/f.ts")), "12345");
    EXPECT_TRUE(QFile::exists(FStore.Folder() + QStringLiteral("/f.ts")));
    // A file of that name already there makes it fail.
    EXPECT_EQ(PHPFailure([&] {
                  FWorker->CopyFile(QStringLiteral("f.ts"), QStringLiteral("backup"), true);
              }),
              QStringLiteral("Веб-сервер хранилища не выполнил команду copyfile.php"));
    // With the obstacle removed the same move succeeds, which also shows that the refused move had
    // left the source in place.
    QFile::remove(FStore.Folder() + QStringLiteral("/backup/f.ts"));
    FWorker->CopyFile(QStringLiteral("f.ts"), QStringLiteral("backup"), true);
    EXPECT_FALSE(QFile::exists(FStore.Folder() + QStringLiteral("/f.ts")));
    EXPECT_EQ(HttpTestFileBytes(FStore.Folder() + QStringLiteral("/backup/f.ts")), "12345");
    // These flags announce the two abilities tested in this file: copying or moving files on the
    // server, and deleting several in one call.
    EXPECT_TRUE(FWorker->SupportedFeatures().testFlag(swsfTransferFiles));
    EXPECT_TRUE(FWorker->SupportedFeatures().testFlag(swsfDeleteMultipleFiles));
}

TEST_F(HTTPServerWorkerTest, TheScriptsRefuseWhatDoesNotComeFromTheProgram)
{
    // An upload whose bytes do not match the digest is not stored.
    QBuffer stream;
    stream.setData("content");
    stream.open(QIODevice::ReadOnly);
    EXPECT_EQ(PHPFailure([&] {
                  FWorker->Upload(stream, QStringLiteral("f.ts"),
                                  QStringLiteral("0000000000000000000000000000000000000000"));
              }),
              QStringLiteral("Веб-сервер хранилища не выполнил команду uploadfile.php"));
    // Checks the disk and not just the error: a refused upload must leave no partial or temporary
    // file in the store's folder.
    EXPECT_TRUE(QDir(FStore.Folder()).entryList(QDir::Files).isEmpty());
    // The right digest passes.
    FWorker->Upload(stream, QStringLiteral("f.ts"),
                    QStringLiteral("040f06fd774092478d450774f5ba30c5da78acc8"));
    // The same stream served the refused upload and this one, so a failed attempt must not stop
    // the full content from being sent again.
    EXPECT_EQ(HttpTestFileBytes(FStore.Folder() + QStringLiteral("/f.ts")), "content");

    // A wrong check value, a folder or a name climbing out of the store.
    const QString root = QStringLiteral("store/");
    // A refusal has two lines, "0" and the reason. The worker's exception names only the script,
    // so the reason has to be read from the raw reply.
    EXPECT_EQ(HttpTestGet(FStore, QStringLiteral("getdirs.php"), root, QStringLiteral("1"), {}),
              (QStringList{QStringLiteral("0"), QStringLiteral("Wrong check value")}));
    // The same request with the right value succeeds, so the refusal above was due to the check
    // value alone.
    EXPECT_EQ(HttpTestGet(FStore, QStringLiteral("getdirs.php"), root, HTTPScriptPathCheck(root),
                          {})
                  .first(),
              QStringLiteral("1"));
    // The check value is correct for this path, so it is the folder rule that refuses it. A valid
    // value proves only that the path arrived as computed, not that it is allowed.
    const QString up = QStringLiteral("store/../");
    EXPECT_EQ(HttpTestGet(FStore, QStringLiteral("getdirs.php"), up, HTTPScriptPathCheck(up), {}),
              (QStringList{QStringLiteral("0"), QStringLiteral("Folder not allowed")}));
    // The file really exists, one level above the store, so the failures below cannot come from a
    // missing file.
    WriteStoreTestFile(FStore.Server().StoresFolder() + QStringLiteral("/secret.ts"), "secret");
    QByteArray data;
    EXPECT_EQ(PHPFailure([&] { FWorker->Download(QStringLiteral("../secret.ts"), data, false, 0); }),
              QStringLiteral("Веб-сервер хранилища не выполнил команду downloadfile.php"));
    EXPECT_EQ(PHPFailure([&] { FWorker->DeleteFile(QStringLiteral("../secret.ts")); }),
              QStringLiteral("Веб-сервер хранилища не выполнил команду deletefile.php"));
    // Here the source is a proper file in the store and just the new name climbs out, so both
    // names of a rename have to be checked.
    EXPECT_EQ(PHPFailure([&] {
                  FWorker->RenameFile(QStringLiteral("f.ts"), QStringLiteral("../moved.ts"));
              }),
              QStringLiteral("Веб-сервер хранилища не выполнил команду renamefile.php"));
    EXPECT_TRUE(QFile::exists(FStore.Server().StoresFolder() + QStringLiteral("/secret.ts")));
    EXPECT_FALSE(QFile::exists(FStore.Server().StoresFolder() + QStringLiteral("/moved.ts")));
    // For a name outside the store the answer is false although the file is there: existence
    // outside is not revealed, and no exception is thrown.
    EXPECT_FALSE(FWorker->FileExists(QStringLiteral("../secret.ts")));
}

TEST_F(HTTPServerWorkerTest, TheStoresRootAndLinksOutOfTheStoreAreRefused)
{
    const QString stores = FStore.Server().StoresFolder();
    // A neighbouring folder under the same root plays the part of another store, whose files must
    // be neither listed nor changed.
    QDir(stores).mkpath(QStringLiteral("other"));
    WriteStoreTestFile(stores + QStringLiteral("/other/theirs.ts"), "theirs");
    WriteStoreTestFile(stores + QStringLiteral("/secret.ts"), "secret");
    // The stores' root is no store, whatever names it: its check value is
    // anybody's to compute.
    for (const QString &root : {QString(), QStringLiteral("/"), QStringLiteral("//")}) {
        // The requests are made by hand with the matching check value, so an empty path, "/" and
        // "//" each have to be caught by the folder rule itself.
        for (const QString &script :
             {QStringLiteral("getdirs.php"), QStringLiteral("getfiles.php")})
            EXPECT_EQ(HttpTestGet(FStore, script, root, HTTPScriptPathCheck(root), {}),
                      (QStringList{QStringLiteral("0"), QStringLiteral("Folder not allowed")}))
                << root.toStdString() << " " << script.toStdString();
        // Renaming and creating are tried as well as listing, since each script has to apply the
        // rule on its own. Only the first line is compared here; the checks on disk after the loop
        // show that nothing was changed.
        EXPECT_EQ(HttpTestGet(FStore, QStringLiteral("renamedir.php"), root, HTTPScriptPathCheck(root),
                              QStringLiteral("&dirname=other&newname=gone"))
                      .first(),
                  QStringLiteral("0"));
        EXPECT_EQ(HttpTestGet(FStore, QStringLiteral("makedir.php"), root, HTTPScriptPathCheck(root),
                              QStringLiteral("&newdir=planted"))
                      .first(),
                  QStringLiteral("0"));
    }
    EXPECT_TRUE(QFileInfo::exists(stores + QStringLiteral("/other/theirs.ts")));
    EXPECT_FALSE(QFileInfo::exists(stores + QStringLiteral("/planted")));

    // Links planted in the store lead nowhere: a file and a folder outside.
    const QString store = FStore.Folder();
    // QFile::link takes the target first and the link's own path second. The assertions matter: if
    // a link could not be made, the checks below would pass without testing anything.
    ASSERT_TRUE(
        QFile::link(stores + QStringLiteral("/secret.ts"), store + QStringLiteral("/link.ts")));
    ASSERT_TRUE(QFile::link(stores + QStringLiteral("/other"), store + QStringLiteral("/away")));
    Put(QStringLiteral("plain.ts"), "plain");
    QStringList files;
    // plain.ts is the one real file in the store, so it shows that the listing works and leaves
    // out the links, not that it came back empty.
    FWorker->GetFiles(QStringLiteral("*"), files);
    EXPECT_EQ(files, QStringList{QStringLiteral("plain.ts")});
    QStringList dirs;
    FWorker->GetDirectories(dirs);
    EXPECT_TRUE(dirs.isEmpty());
    QByteArray data;
    EXPECT_EQ(PHPFailure([&] { FWorker->Download(QStringLiteral("link.ts"), data, false, 0); }),
              QStringLiteral("Веб-сервер хранилища не выполнил команду downloadfile.php"));
    EXPECT_FALSE(FWorker->FileExists(QStringLiteral("link.ts")));
    EXPECT_FALSE(FWorker->DirectoryExists(QStringLiteral("away")));
    // Nothing is written through a link, nor copied out of or into one.
    QBuffer stream;
    stream.setData("overwritten");
    stream.open(QIODevice::ReadOnly);
    // Any failure is accepted here, whatever its type or message; what counts is the content of
    // the target, checked at the end.
    EXPECT_NE(PHPFailure([&] { FWorker->Upload(stream, QStringLiteral("link.ts"), {}); }),
              QStringLiteral("no error"));
    // link.ts tries to copy something from outside into a folder, and plain.ts tries to put a real
    // file through the folder link; source and target need separate checks.
    for (const char *name : {"link.ts", "plain.ts"})
        EXPECT_NE(PHPFailure([&] {
                      FWorker->CopyFile(QString::fromLatin1(name), QStringLiteral("away"), false);
                  }),
                  QStringLiteral("no error"))
            << name;
    // The refusal may come from entering the folder or from listing it, so both calls form one
    // operation. It is the last use of the worker, whose current folder is no longer certain after
    // it; the checks that follow read the disk directly.
    EXPECT_NE(PHPFailure([&] {
                  FWorker->ChangeDir(QStringLiteral("away"), false);
                  files.clear();
                  FWorker->GetFiles(QStringLiteral("*"), files);
              }),
              QStringLiteral("no error"));
    // The outside file keeps its content after the upload through the link, and the outside folder
    // gained no copy of plain.ts.
    EXPECT_EQ(HttpTestFileBytes(stores + QStringLiteral("/secret.ts")), "secret");
    EXPECT_EQ(QDir(stores + QStringLiteral("/other")).entryList(QDir::Files),
              QStringList{QStringLiteral("theirs.ts")});
}

TEST(HTTPServerWorker, SettingsAreScrambledAndReadBack)
{
    TestFolder folder;
    TIniFile ini(folder.file(QStringLiteral("State.ini")));
    const THTTPConnectionParams params{QStringLiteral("https://store.example/cmd/"),
                                       QStringLiteral("acc42")};
    WriteHTTPConnectionParams(params, ini, QStringLiteral("BrinmoorConnection"), {});
    // The stored text must differ from the link, so the address cannot be read plainly in the
    // settings file.
    EXPECT_NE(ini.ReadString(QStringLiteral("BrinmoorConnection"), QStringLiteral("PHPCommandsLink"),
                             {}),
              params.PHPCommandsLink);
    THTTPConnectionParams read;
    // Reads into a fresh structure with the same section name, so both fields have to come from
    // the file for the comparison to hold.
    ReadHTTPConnectionParams(read, ini, QStringLiteral("BrinmoorConnection"), {});
    EXPECT_EQ(read, params);
}

TEST(HTTPScriptReplies, LinesHexAndCheckValues)
{
    // Shows three rules of the splitter at once: "\r\n" and "\n" both end a line, an empty line in
    // the middle is kept as an entry, and the final line end adds no empty entry. Four lines
    // result.
    EXPECT_EQ(HTTPScriptReplyLines("1\r\na\n\nb\n"),
              (QStringList{QStringLiteral("1"), QStringLiteral("a"), QString(), QStringLiteral("b")}));
    // Success is a first line equal to "1" once blanks around it are trimmed. A reply with no
    // lines is a failure, and so is "10", so testing just the first character would not do.
    EXPECT_TRUE(HTTPScriptReplySucceeded({QStringLiteral(" 1 ")}));
    EXPECT_FALSE(HTTPScriptReplySucceeded({}));
    EXPECT_FALSE(HTTPScriptReplySucceeded({QStringLiteral("10")}));
    // The scripts compute the same value (common.php, path_check).
    EXPECT_EQ(HTTPScriptPathCheck(QStringLiteral("acc/")), QStringLiteral("3252937314"));
}
