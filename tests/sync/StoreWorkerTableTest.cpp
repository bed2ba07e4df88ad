// What every store worker does alike, on a real store of each kind.
#include "../base/TestLog.h"
#include "../common/TestFolder.h"
#include "StoreKinds.h"
#include "ThrottlingProxy.h"

#include "base/net/cuDateTimeObject.h"

#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace StoreTest;

namespace
{

// A stream that hands out its bytes in small pieces with a pause: an upload
// from it takes a while.
class SlowStream : public QIODevice
{
public:
    // The bytes are moved in before open runs, so the stream is ready for Upload as soon as it is
    // constructed.
    explicit SlowStream(QByteArray AData) : FData(std::move(AData)) { open(ReadOnly); }
    // QIODevice works out the end of a random-access device from size(), so the full length is
    // given from the start although the bytes come slowly.
    qint64 size() const override { return FData.size(); }
    bool isSequential() const override { return false; }

protected:
    // Each call sleeps 5 ms and gives at most 1024 bytes, so reading the 96 KiB of the slow upload
    // takes at least 96 calls, about half a second. That is the time the other thread has for its
    // listings.
    qint64 readData(char *AData, qint64 AMaxSize) override
    {
        const qint64 at = pos();
        // The request, the 1024-byte piece and what remains all limit the count. With 1500 bytes
        // of data the calls give 1024, then 476, then 0.
        const qint64 n = qMin<qint64>(qMin<qint64>(AMaxSize, 1024), FData.size() - at);
        if (n <= 0)
            return 0;
        QThread::msleep(5);
        memcpy(AData, FData.constData() + at, size_t(n));
        return n;
    }
    // The stream is for reading; -1 is how a QIODevice reports a failed write.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray FData;
};

// Reads the store's folder straight from the disk, so a check does not lean on the worker it is
// checking. A file that cannot be opened gives an empty array, which then differs from the
// non-empty content expected.
QByteArray StoreFileBytes(const QString &AFileName)
{
    QFile file(AFileName);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The list is taken by value, so the caller's own order stays. The sort is case-sensitive:
// "TWO.TS" comes before "one.ts".
QStringList SortedNames(QStringList ANames)
{
    ANames.sort();
    return ANames;
}

// Every TEST_P below runs once for each store kind. The tests act through FWorker and mostly check
// the result in FStore->Folder(), or set files up there behind the worker's back.
class StoreWorkerTable : public testing::TestWithParam<StoreKind>
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the bodies may rely on FStore
        // and FWorker being set.
        if (!GetParam().Available())
            GTEST_SKIP() << GetParam().Name << " cannot run here";
        FStore = GetParam().Make();
        // A fatal failure here returns before a worker is made, and GoogleTest then leaves the
        // body out.
        ASSERT_TRUE(FStore->Ready());
        FWorker = FStore->MakeWorker();
        FWorker->Connect();
    }

    // Members are destroyed in reverse order: the worker goes first, while its store still exists,
    // and the log goes last, after both.
    TestLog FLog;
    std::unique_ptr<Store> FStore;
    std::unique_ptr<TServerWorker> FWorker;
};

} // namespace

TEST_P(StoreWorkerTable, UploadReplacesAndDownloadReadsBack)
{
    // An older file under the final name makes the upload replace something rather than just
    // create it.
    WriteStoreTestFile(FStore->Folder() + QStringLiteral("/data.dax"), "old");
    // The leftover of a broken upload.
    WriteStoreTestFile(FStore->Folder() + QStringLiteral("/data.uploading"), "half");
    QBuffer stream;
    stream.setData("new content");
    stream.open(QIODevice::ReadOnly);
    FWorker->Upload(stream, QStringLiteral("data.dax"), {});

    EXPECT_EQ(StoreFileBytes(FStore->Folder() + QStringLiteral("/data.dax")), "new content");
    // The leftover shares the base name "data" with the uploaded file, and the upload must not
    // leave it lying beside the new content.
    EXPECT_FALSE(QFile::exists(FStore->Folder() + QStringLiteral("/data.uploading")));
    QByteArray data;
    FWorker->Download(QStringLiteral("data.dax"), data, true, 0);
    EXPECT_EQ(data, "new content");
    // "new content" is 11 bytes long, against 3 for the "old" it replaced.
    EXPECT_EQ(FWorker->FileSize(QStringLiteral("data.dax")), 11);
    EXPECT_TRUE(FWorker->FileExists(QStringLiteral("data.dax")));
    // A missing name is an ordinary answer of false, not an exception.
    EXPECT_FALSE(FWorker->FileExists(QStringLiteral("missing.dax")));
}

TEST_P(StoreWorkerTable, VerifiedUploadLogsTheHashAndAnUnverifiedOneDoesNot)
{
    TestFolder local;
    const QString file = local.file(QStringLiteral("abc.ts"));
    WriteStoreTestFile(file, "abc");
    // No store name is given here, so the file lands under its local name, "abc.ts".
    FWorker->Upload(file, true);
    FWorker->Upload(file, QStringLiteral("plain.ts"), false);
    const QString log = FLog.Text();
    // Two uploads and one line: the count shows that the unverified upload logged no hash. The
    // hash expected below is the well-known SHA-1 of "abc".
    EXPECT_EQ(log.count(QStringLiteral("ServerWorker.UploadHash ")), 1);
    EXPECT_TRUE(log.contains(
        QStringLiteral("ServerWorker.UploadHash a9993e364706816aba3e25717850c26c9cd0d89d")));
    EXPECT_EQ(StoreFileBytes(FStore->Folder() + QStringLiteral("/abc.ts")), "abc");
    EXPECT_EQ(StoreFileBytes(FStore->Folder() + QStringLiteral("/plain.ts")), "abc");
}

TEST_P(StoreWorkerTable, AListingDuringASlowUploadNeverShowsTheFinalName)
{
    // The listing needs a worker of its own, because FWorker is busy in the upload thread for the
    // whole time.
    std::unique_ptr<TServerWorker> reader = FStore->MakeWorker();
    reader->Connect();
    std::atomic<bool> done{false};
    // Not atomic, unlike the flag: it is written in the upload thread and read here only after
    // join, which orders the two.
    QString failure;
    std::thread upload([&] {
        // An exception that left the thread function would end the whole program, so it is turned
        // into text and reported after the join.
        try {
            SlowStream stream(QByteArray(96 * 1024, 'x'));
            FWorker->Upload(stream, QStringLiteral("slow.ts"), {});
        } catch (const std::exception &e) {
            failure = ExceptionText(e);
        }
        // Set after the try block, so a failed upload ends the listing loop too.
        done = true;
    });
    // Whenever the final name shows, the whole file stands behind it.
    int listings = 0;
    // Counts the times the final name was listed with a size other than 98304 bytes, which is the
    // state that a reader must not meet.
    int halfWritten = 0;
    while (!done) {
        QStringList names;
        reader->GetFiles(QStringLiteral("*"), names);
        if (names.contains(QStringLiteral("slow.ts")) &&
            reader->FileSize(QStringLiteral("slow.ts")) != 96 * 1024)
            ++halfWritten;
        ++listings;
    }
    upload.join();
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_EQ(halfWritten, 0);
    // Without at least one listing, a halfWritten of zero would prove nothing.
    EXPECT_GE(listings, 1);
    QStringList names;
    reader->GetFiles(QStringLiteral("*.ts"), names);
    // The mask finds the one finished file, so the upload left no second ".ts" name behind.
    EXPECT_EQ(names, QStringList{QStringLiteral("slow.ts")});
    EXPECT_EQ(StoreFileBytes(FStore->Folder() + QStringLiteral("/slow.ts")).size(), 96 * 1024);
}

TEST_P(StoreWorkerTable, FoldersAreEnteredMadeAndLeft)
{
    // With true the missing folders are made on the way, one inside the other; the file then
    // uploaded is found under a/b/c.
    FWorker->ChangeDir(QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                       true);
    QBuffer stream;
    stream.setData("deep");
    stream.open(QIODevice::ReadOnly);
    FWorker->Upload(stream, QStringLiteral("deep.ts"), {});
    EXPECT_EQ(StoreFileBytes(FStore->Folder() + QStringLiteral("/a/b/c/deep.ts")), "deep");

    // Only the number of names counts here, not the names: x, y and z do not exist, yet three of
    // them lead from a/b/c back to the top, where "a" is listed again.
    FWorker->ChangeDirUp(QStringList{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
    QStringList dirs;
    FWorker->GetDirectories(dirs);
    EXPECT_TRUE(dirs.contains(QStringLiteral("a")));
    EXPECT_TRUE(FWorker->DirectoryExists(QStringLiteral("a")));
    EXPECT_FALSE(FWorker->DirectoryExists(QStringLiteral("nowhere")));
    // Asking made nothing.
    EXPECT_FALSE(QFile::exists(FStore->Folder() + QStringLiteral("/nowhere")));

    // An empty list changes nothing.
    FWorker->ChangeDir(QStringList{}, false);
    FWorker->ChangeDirUp(QStringList{});
    // "a" is visible only from the top folder, so finding it shows that neither empty call moved
    // the worker.
    EXPECT_TRUE(FWorker->DirectoryExists(QStringLiteral("a")));

    // With false a missing folder is an error and is not made, in contrast to the call with true
    // above.
    EXPECT_ANY_THROW(FWorker->ChangeDir(QStringLiteral("missing"), false));
    EXPECT_FALSE(QFile::exists(FStore->Folder() + QStringLiteral("/missing")));
}

TEST_P(StoreWorkerTable, ListingsMatchTheMaskIgnoringCase)
{
    // "TWO.TS" checks that case is ignored, and "four.tsx" that the mask has to fit the whole name
    // rather than its beginning.
    for (const char *name : {"one.ts", "TWO.TS", "three.dax", "four.tsx"})
        WriteStoreTestFile(FStore->Folder() + u'/' + QString::fromLatin1(name), "1");
    QStringList names;
    FWorker->GetFiles(QStringLiteral("*.ts"), names);
    EXPECT_EQ(SortedNames(names), (QStringList{QStringLiteral("TWO.TS"), QStringLiteral("one.ts")}));
    // An empty list could mean no files or a failed listing; this flag tells the two apart.
    EXPECT_FALSE(FWorker->LastListingFailed());

    QStringList all;
    QList<TDateTime> times;
    FWorker->GetFilesDateTime(QStringLiteral("*"), all, times);
    // Names and times are parallel lists, so a time belongs to the name at the same index and the
    // sizes must agree.
    EXPECT_EQ(times.size(), all.size());
    EXPECT_TRUE(all.contains(QStringLiteral("three.dax")));
}

TEST_P(StoreWorkerTable, RenameDeleteAndDeleteFilesWithoutTheFeature)
{
    WriteStoreTestFile(FStore->Folder() + QStringLiteral("/a.ts"), "a");
    WriteStoreTestFile(FStore->Folder() + QStringLiteral("/b.ts"), "b");
    QDir(FStore->Folder()).mkdir(QStringLiteral("old"));
    FWorker->RenameFile(QStringLiteral("a.ts"), QStringLiteral("c.ts"));
    FWorker->RenameDir(QStringLiteral("old"), QStringLiteral("new"));
    EXPECT_EQ(StoreFileBytes(FStore->Folder() + QStringLiteral("/c.ts")), "a");
    EXPECT_TRUE(QFileInfo(FStore->Folder() + QStringLiteral("/new")).isDir());

    // A store without this feature must leave the files alone and log the call. For a store that
    // has it the block is skipped, and "b.ts" goes by DeleteFile below.
    if (!FWorker->SupportedFeatures().testFlag(swsfDeleteMultipleFiles)) {
        FWorker->DeleteFiles({QStringLiteral("b.ts"), QStringLiteral("c.ts")});
        EXPECT_TRUE(QFile::exists(FStore->Folder() + QStringLiteral("/b.ts")));
        EXPECT_TRUE(FLog.Text().contains(QStringLiteral("ServerWorker.DeleteFiles")));
    }
    FWorker->DeleteFile(QStringLiteral("b.ts"));
    FWorker->DeleteFile(QStringLiteral("never-was.ts")); // absent: no error
    // Deletes the folder under its new name; the old one ceased to exist with RenameDir.
    FWorker->DeleteDirectory(QStringLiteral("new"));
    EXPECT_FALSE(QFile::exists(FStore->Folder() + QStringLiteral("/b.ts")));
    EXPECT_FALSE(QFile::exists(FStore->Folder() + QStringLiteral("/new")));
}

TEST_P(StoreWorkerTable, SetTimesReadBackToTheSecond)
{
    // Written through the store: a server sets times only on its own files.
    QBuffer stream;
    stream.setData("t");
    stream.open(QIODevice::ReadOnly);
    FWorker->Upload(stream, QStringLiteral("t.ts"), {});
    const TDateTime set = FWorker->SetFileModificated(QStringLiteral("t.ts"));
    // Zero would mean that no time was set, and the comparison below would have nothing to
    // compare.
    ASSERT_NE(set, 0);
    const TDateTime read = FWorker->FileDateTimeGMT(QStringLiteral("t.ts"));
    // TDateTime counts in days, so 1.0 / 86400 is one second, the tolerance for stores that keep
    // whole seconds.
    EXPECT_NEAR(read, set, 1.0 / 86400);
}

// What writes cut short left (".uploading") goes once older than the time
// given by the store's clock; younger leftovers and other files stay.
TEST_P(StoreWorkerTable, LeftoversOlderThanTheTimeGivenGo)
{
    // The limit used below is one hour. The first file is two hours old and has the suffix, so it
    // goes; the second is a minute old, too young; the third is old enough but has another suffix.
    const struct {
        const char *Name;
        double AgeSeconds;
    } files[] = {{"a{G}1.uploading", 7200}, {"b{G}2.uploading", 60}, {"c{G}3.ts", 7200}};
    for (const auto &file : files) {
        QBuffer stream;
        stream.setData("x");
        stream.open(QIODevice::ReadOnly);
        const QString name = QString::fromLatin1(file.Name);
        // Uploaded under a plain name and then renamed, so the store itself makes the file while
        // its final name can be that of a leftover.
        FWorker->Upload(stream, QStringLiteral("up.ts"), {});
        FWorker->RenameFile(QStringLiteral("up.ts"), name);
        QFile stored(FStore->Folder() + u'/' + name);
        // QFile can set a file's time only while the file is open.
        ASSERT_TRUE(stored.open(QIODevice::ReadWrite));
        ASSERT_TRUE(stored.setFileTime(
            QDateTime::currentDateTimeUtc().addSecs(-qint64(file.AgeSeconds)),
            QFileDevice::FileModificationTime));
    }
    // 1.0 / 24 of a day is one hour, taken from the present time in GMT.
    const QStringList deleted =
        FWorker->DeleteLeftovers({QStringLiteral(".uploading")}, GMTDateTimeNow() - 1.0 / 24);
    EXPECT_EQ(deleted, QStringList{QStringLiteral("a{G}1.uploading")});
    EXPECT_FALSE(FWorker->FileExists(QStringLiteral("a{G}1.uploading")));
    EXPECT_TRUE(FWorker->FileExists(QStringLiteral("b{G}2.uploading")));
    EXPECT_TRUE(FWorker->FileExists(QStringLiteral("c{G}3.ts")));
}

TEST_P(StoreWorkerTable, AnEmptyFileExists)
{
    // A size of zero must not be taken for a missing file: existence and size are separate
    // answers.
    WriteStoreTestFile(FStore->Folder() + QStringLiteral("/WantBackups"), {});
    EXPECT_TRUE(FWorker->FileExists(QStringLiteral("WantBackups")));
    EXPECT_EQ(FWorker->FileSize(QStringLiteral("WantBackups")), 0);
}

// A download its owner stops halfway keeps what came, and the next try goes
// on from there where the store can (our ETP server by an offset, FTP by
// REST); the other stores send whole files, which no stop cuts halfway. The
// file comes whole, and the kept bytes go.
TEST_P(StoreWorkerTable, ADownloadStoppedHalfwayGoesOnWhereTheStoreCan)
{
    const QString kind = QString::fromLatin1(GetParam().Name);
    // The kinds whose download can be stopped halfway and continued; for the others the first
    // download below runs to its end.
    const bool goesOn = kind == u"Etp" || kind == u"Vsftpd" || kind == u"PyFtpdlib";
    QByteArray content(4 << 20, Qt::Uninitialized);
    // The bytes change with the position (0, 247, 238 and so on) and the pattern repeats every
    // 8192 bytes, so a continuation joined a few bytes off would not compare equal.
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 7919) >> 5);
    QBuffer buffer(&content);
    buffer.open(QIODevice::ReadOnly);
    FWorker->Upload(buffer, QStringLiteral("big.dax"), {});
    TestFolder local;
    const QString target = local.file(QStringLiteral("big.dax"));
    // Shared by the two functions below: the progress function stores the bytes done, and the stop
    // function decides by them.
    qint64 told = 0;
    FWorker->SetTransferProgress(
        [&](const QString &, bool, qint64 ADone, qint64) { told = ADone; });
    // Asks for a stop from 256 KiB on, a sixteenth of the 4 MiB file, so that a good part has come
    // and most is still to come.
    FWorker->SetTransferStop([&](bool, bool) { return told >= 256 * 1024; });
    bool stopped = false;
    try {
        FWorker->Download(QStringLiteral("big.dax"), target, true);
    } catch (const EServerTransferStopped &) {
        stopped = true;
    }
    EXPECT_EQ(stopped, goesOn);
    // QFileInfo gives size 0 for a file that does not exist. The size has to be taken now, since
    // the finished download removes the partial file.
    const qint64 kept = QFileInfo(TServerWorker::PartialFileName(target)).size();
    if (goesOn) {
        // The bound is lower than the 256 KiB at which the stop was asked for, so the kept file
        // may lag behind the progress told.
        EXPECT_GE(kept, 64 * 1024);
        EXPECT_LT(kept, content.size());
        // told still stands above the limit, so the old stop function could end the second try as
        // well.
        FWorker->SetTransferStop({});
        // The worker connects anew after a stopped transfer before it is used again.
        FWorker->Connect();
        FWorker->Download(QStringLiteral("big.dax"), target, true);
        // The log names the byte at which the download went on. Equal content alone would not show
        // this, as a download begun again gives the same bytes.
        EXPECT_TRUE(FLog.Text().contains(QStringLiteral(" from ") + QString::number(kept)))
            << "began again";
    }
    // Reached by both paths: the file was fetched in one go or joined from two parts.
    EXPECT_EQ(StoreFileBytes(target), content);
    EXPECT_FALSE(QFileInfo::exists(TServerWorker::PartialFileName(target)));
    EXPECT_FALSE(QFileInfo::exists(TServerWorker::PartialTagFileName(target)));
}

// GoogleTest pairs tests with values when it registers them at start-up, so the TEST_P further
// down runs for every kind as well.
INSTANTIATE_TEST_SUITE_P(Stores, StoreWorkerTable, testing::ValuesIn(StoreKinds()),
                         StoreKindName);

namespace
{

// What a stop of the owner does to a transfer: the owner ends (the program
// closes), or it renews a lock, which stops only a transfer that goes on
// from the byte it reached at its next try.
enum StwStop { stwEnds, stwRenewsALock };

} // namespace

// Every transfer of a store on the network ends at once when its owner ends
// it, a download and an upload alike, and keeps the store as it was; a stop
// to renew a lock stops only what goes on from its byte (our ETP server's
// transfers, an FTP download), and the others go on to their end.
TEST_P(StoreWorkerTable, AStoppedTransferEndsAndOnlyOneThatGoesOnIsStoppedForALock)
{
    const QString kind = QString::fromLatin1(GetParam().Name);
    if (kind == u"Folder")
        GTEST_SKIP() << "a folder's copy is not on a line";
    const bool ftp = kind == u"Vsftpd" || kind == u"PyFtpdlib";
    const QByteArray content(512 * 1024, 'x');
    {
        QBuffer buffer;
        buffer.setData(content);
        buffer.open(QIODevice::ReadOnly);
        // Put there before any stop function is set, so it is whole and can serve both download
        // cases.
        FWorker->Upload(buffer, QStringLiteral("there.dax"), {});
    }
    // Stopped is the outcome expected. An ending owner stops all transfers; a lock renewal stops
    // both directions for "Etp", just the download for the FTP kinds, and neither for the rest.
    const struct {
        StwStop Stop;
        bool Upload;
        bool Stopped;
    } cases[] = {
        {stwEnds, false, true},
        {stwEnds, true, true},
        {stwRenewsALock, false, kind == u"Etp" || ftp},
        {stwRenewsALock, true, kind == u"Etp"},
    };
    int n = 0;
    for (const auto &c : cases) {
        const std::string name = std::string(c.Stop == stwEnds ? "ends" : "renews a lock") +
                                 (c.Upload ? ", an upload" : ", a download");
        SCOPED_TRACE(name);
        // AGoesOn tells whether the transfer can continue from its byte. The ending owner ignores
        // it, while the lock renewal stops exactly the transfers for which it is true.
        FWorker->SetTransferStop(
            [&](bool, bool AGoesOn) { return c.Stop == stwEnds || AGoesOn; });
        // A new name for each case, "new1.dax" to "new4.dax", so that a file from an earlier case
        // cannot decide a later check.
        const QString target = QStringLiteral("new%1.dax").arg(++n);
        TestFolder local;
        bool stopped = false;
        try {
            if (c.Upload) {
                QBuffer buffer;
                buffer.setData(content);
                buffer.open(QIODevice::ReadOnly);
                FWorker->Upload(buffer, target, {});
            } else {
                FWorker->Download(QStringLiteral("there.dax"), local.file(target), true);
            }
        } catch (const EServerTransferStopped &) {
            stopped = true;
        }
        EXPECT_EQ(stopped, c.Stopped);
        // The function refers to this round's c, so it is removed before the round ends; the
        // checks below also run without a stop.
        FWorker->SetTransferStop({});
        if (stopped)
            FWorker->Connect();
        // The final name exists exactly when the transfer was not stopped, on the store for an
        // upload and in the local folder for a download.
        if (c.Upload)
            EXPECT_EQ(FWorker->FileExists(target), !c.Stopped);
        else
            EXPECT_EQ(QFileInfo::exists(local.file(target)), !c.Stopped);
    }
}

// On a slow line a web store's download (the HTTP command scripts here, the
// same requests as Yandex.Disk's) ends within a second or two of its owner's
// stop, as a closing program asks, rather than after the whole file.
TEST(WebStoreSlowLine, ADownloadEndsSoonAfterItsOwnerStops)
{
    if (!HttpStoreServer::Available())
        GTEST_SKIP() << "php-cli cannot run here";
    TestLog log;
    HttpStore store;
    ASSERT_TRUE(store.Ready());
    WriteStoreTestFile(store.Folder() + QStringLiteral("/big.dax"), QByteArray(1 << 20, 'x'));
    // The server's own port is read before the link is overwritten below, because the proxy has to
    // pass the requests on to it.
    const int port = QUrl(store.Params().PHPCommandsLink).port();
    // At 16 KiB a second the 1 MiB file would need 64 seconds, far more than the limit checked at
    // the end.
    ThrottlingProxy proxy(port, 16 * 1024);
    ASSERT_TRUE(proxy.Ready());
    // Changed before the worker is made and connected, so that its requests go through the proxy.
    store.Params().PHPCommandsLink = QStringLiteral("http://127.0.0.1:%1/").arg(proxy.Port());
    std::unique_ptr<TServerWorker> worker = store.MakeWorker();
    worker->Connect();
    // Set in the owner thread and read by the stop function while Download runs, hence atomic.
    std::atomic<bool> ending{false};
    worker->SetTransferStop([&](bool, bool) { return ending.load(); });
    TestFolder local;
    std::thread owner([&] {
        // Half a second lets the download get under way: about 8 KiB can have come by then.
        QThread::msleep(500);
        ending.store(true);
    });
    QElapsedTimer timer;
    timer.start();
    bool stopped = false;
    try {
        worker->Download(QStringLiteral("big.dax"), local.file(QStringLiteral("big.dax")), true);
    } catch (const EServerTransferStopped &) {
        stopped = true;
    }
    // Taken before the join, so that waiting for the owner thread is not counted.
    const qint64 took = timer.elapsed();
    owner.join();
    EXPECT_TRUE(stopped);
    // Half a second passes before the stop is asked for, which leaves the worker about two seconds
    // to notice it.
    EXPECT_LT(took, 2500) << "the whole file takes a minute at this rate";
}
