// The FTP worker against vsftpd and against pyftpdlib servers that misbehave.
#include "../base/TestLog.h"
#include "StoreKinds.h"
#include "StoreProgressRecorder.h"

#include "base/process/cuProgress.h"
#include "sync/workers/unFTPClient.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace StoreTest;

namespace
{

// A worker connected to a pyftpdlib server with the given misbehaviours.
struct PyFtpSetup {
    // With the default options the server behaves normally, so `PyFtpSetup ftp;` serves the tests
    // that need only a plain pyftpdlib server.
    explicit PyFtpSetup(const PyFtpOptions &AOptions = {}) : Store(AOptions) {}
    PyFtpStore Store;
    // Declared after Store, so it is destroyed first and the worker goes while its server still
    // runs.
    std::unique_ptr<TServerWorker> Worker;
    // Returns false with Worker still null when the server is not ready, so a test must stop on
    // that with ASSERT_TRUE before it touches Worker. Connect is outside the result: its
    // exceptions go straight to the test.
    bool Start()
    {
        if (!Store.Ready())
            return false;
        Worker = Store.MakeWorker();
        Worker->Connect();
        return true;
    }
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in; from a
// helper it would leave only the helper and the test would run on. The final semicolon comes from
// the place of use.
#define FTP_TEST_NEEDS_PYFTPDLIB()                                                                \
    if (!PyFtpTestServer::Available())                                                            \
    GTEST_SKIP() << "pyftpdlib is not installed"
#define FTP_TEST_NEEDS_VSFTPD()                                                                   \
    if (!VsftpdTestServer::Available())                                                           \
    GTEST_SKIP() << "vsftpd needs root and /usr/sbin/vsftpd"

} // namespace

// The log is created before the store and the worker, so it covers the connection too, and the
// absence of a folder change in it means something.
TEST(FTPServerWorker, AnEmptyDirStaysInTheLoginFolder)
{
    FTP_TEST_NEEDS_VSFTPD();
    TestLog log;
    VsftpdStore store;
    ASSERT_TRUE(store.Ready());
    store.Params().Dir.clear();
    auto worker = store.MakeWorker();
    worker->Connect();
    QStringList dirs;
    worker->GetDirectories(dirs);
    // Seeing "store" itself as an entry puts the worker one level above that folder; had it
    // entered the folder, the listing would show the contents instead.
    EXPECT_EQ(dirs, QStringList{QStringLiteral("store")});
    EXPECT_FALSE(log.Text().contains(QStringLiteral("FTP.ChangeDir")));
    // The default mode announces UTF-8 to a server that offers it.
    EXPECT_TRUE(store.Server().ProtocolLog().contains(QStringLiteral("OPTS UTF8 ON")));
}

// Covers both ways of meeting a missing folder: as the configured Dir, where connecting fails, and
// as a question to a connected worker, where the answer is simply false. In neither case may the
// folder appear on the server.
TEST(FTPServerWorker, AMissingDirIsReportedAndNotCreated)
{
    FTP_TEST_NEEDS_VSFTPD();
    TestLog log;
    VsftpdStore store;
    ASSERT_TRUE(store.Ready());
    store.Params().Dir = QStringLiteral("absent");
    auto worker = store.MakeWorker();
    EXPECT_THROW(worker->Connect(), EFTPError);
    EXPECT_FALSE(QFile::exists(store.Server().LoginFolder() + QStringLiteral("/absent")));

    // The changed Dir is given to a newly made worker, since the first one never got through
    // Connect.
    store.Params().Dir = QStringLiteral("store");
    worker = store.MakeWorker();
    worker->Connect();
    EXPECT_FALSE(worker->DirectoryExists(QStringLiteral("absent")));
    EXPECT_FALSE(QFile::exists(store.Folder() + QStringLiteral("/absent")));
    // Looking on the disk shows that no folder was left behind; the protocol shows in addition
    // that the worker did not even ask for one.
    EXPECT_FALSE(store.Server().ProtocolLog().contains(QStringLiteral("MKD absent")));
}

TEST(FTPServerWorker, OSDefaultEncodingSendsNoUtf8OptionAndNamesGoAsWindows1251)
{
    FTP_TEST_NEEDS_VSFTPD();
    TestLog log;
    VsftpdStore store;
    ASSERT_TRUE(store.Ready());
    store.Params().EncodeMode = ftpemOSDefault;
    auto worker = store.MakeWorker();
    worker->Connect();
    QBuffer stream;
    stream.setData("x");
    stream.open(QIODevice::ReadOnly);
    worker->Upload(stream, QStringLiteral("Счёт.ts"), {});
    EXPECT_FALSE(store.Server().ProtocolLog().contains(QStringLiteral("OPTS UTF8")));
    // The name reached the disk in Windows-1251.
    const QByteArray expected = QByteArray("\xD1\xF7\xB8\xF2.ts");
    // The path is put together as bytes and handed to stat directly. As a QString it would be
    // encoded again by Qt for the local file system, and the Windows-1251 bytes D1 F7 B8 F2 of the
    // name would not survive.
    const QByteArray path = QFile::encodeName(store.Folder()) + '/' + expected;
    struct stat info;
    EXPECT_EQ(::stat(path.constData(), &info), 0);
    QStringList names;
    worker->GetFiles(QStringLiteral("*.ts"), names);
    // The way back: the same four bytes in the listing must be decoded to the name that was
    // uploaded.
    EXPECT_EQ(names, QStringList{QStringLiteral("Счёт.ts")});
    ::unlink(path.constData());
}

// The server refuses the first RETR only. The worker has to recognise the refusal as a matter of
// access, send SITE CHMOD 644 for the file and ask again, so the caller gets the data and no
// exception.
TEST(FTPServerWorker, ARefusedFirstDownloadIsMadeReadableAndRepeated)
{
    FTP_TEST_NEEDS_PYFTPDLIB();
    TestLog log;
    PyFtpSetup ftp({.DenyFirstRetr = true});
    ASSERT_TRUE(ftp.Start());
    WriteStoreTestFile(ftp.Store.Folder() + QStringLiteral("/locked.dax"), "payload");
    QByteArray data;
    ftp.Worker->Download(QStringLiteral("locked.dax"), data, false, 0);
    EXPECT_EQ(data, "payload");
    EXPECT_TRUE(log.Text().contains(QStringLiteral("AccessIsDenied")));
    EXPECT_TRUE(ftp.Store.Server().Commands().contains(QStringLiteral("SITE CHMOD 644 locked.dax")));
}

// A short transfer must surface as EFTPError in both directions, with three attempts when there is
// something to verify against and with nothing partial left for the caller to mistake for a
// result.
TEST(FTPServerWorker, ATruncatingServerFailsAfterThreeTries)
{
    FTP_TEST_NEEDS_PYFTPDLIB();
    TestLog log;
    PyFtpSetup ftp({.Truncate = true});
    ASSERT_TRUE(ftp.Start());
    WriteStoreTestFile(ftp.Store.Folder() + QStringLiteral("/big.dax"), QByteArray(1000, 'd'));
    QByteArray data;
    EXPECT_THROW(ftp.Worker->Download(QStringLiteral("big.dax"), data, true, 0), EFTPError);
    // Counted before the unverified download below, which sends RETR for the same file and would
    // change the number.
    EXPECT_EQ(ftp.Store.Server().Commands().count(QStringLiteral("RETR big.dax")), 3);
    // Unverified, a transfer cut short is an error all the same.
    EXPECT_THROW(ftp.Worker->Download(QStringLiteral("big.dax"), data, false, 0), EFTPError);
    // The bytes that did arrive are not handed over: after a failure the buffer is empty, not
    // partly filled.
    EXPECT_TRUE(data.isEmpty());

    QBuffer stream;
    stream.setData(QByteArray(1000, 'u'));
    stream.open(QIODevice::ReadOnly);
    EXPECT_THROW(ftp.Worker->Upload(stream, QStringLiteral("up.ts"), QStringLiteral("hash")),
                 EFTPError);
    // An upload goes to a temporary name, here "up.ts" as "up.uploading", so each of the three
    // attempts shows up as a STOR of that name. The final name must not exist until a transfer has
    // succeeded.
    EXPECT_EQ(ftp.Store.Server().Commands().count(QStringLiteral("STOR up.uploading")), 3);
    EXPECT_FALSE(QFile::exists(ftp.Store.Folder() + QStringLiteral("/up.ts")));
}

// GetFiles does not throw on a refused listing, it only leaves the list empty. LastListingFailed
// is what lets a caller tell this from an empty folder; a.ts is put there so that the empty list
// is plainly not the truth.
TEST(FTPServerWorker, ARefusedListingIsReportedNotEmpty)
{
    FTP_TEST_NEEDS_PYFTPDLIB();
    TestLog log;
    PyFtpSetup ftp({.RefuseList = true});
    ASSERT_TRUE(ftp.Start());
    WriteStoreTestFile(ftp.Store.Folder() + QStringLiteral("/a.ts"), "a");
    QStringList names;
    ftp.Worker->GetFiles(QStringLiteral("*.ts"), names);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_TRUE(ftp.Worker->LastListingFailed());
    EXPECT_TRUE(log.Text().contains(QStringLiteral("FTP.GetFiles: *.ts")));
}

// The counterpart of the refused listing: the list is empty here as well, but the server is only
// saying that there is nothing to list, so the failure flag must stay down.
TEST(FTPServerWorker, NoFilesFoundIsAnEmptyListing)
{
    FTP_TEST_NEEDS_PYFTPDLIB();
    TestLog log;
    PyFtpSetup ftp({.EmptyNlst550 = true});
    ASSERT_TRUE(ftp.Start());
    QStringList names;
    ftp.Worker->GetFiles(QStringLiteral("*"), names);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_FALSE(ftp.Worker->LastListingFailed());
}

TEST(FTPServerWorker, SetTimesGoByMfmtWhereOfferedElseByMdtm)
{
    FTP_TEST_NEEDS_PYFTPDLIB();
    TestLog log;
    PyFtpSetup ftp;
    ASSERT_TRUE(ftp.Start());
    WriteStoreTestFile(ftp.Store.Folder() + QStringLiteral("/t.ts"), "t");
    ftp.Worker->SetFileModificated(QStringLiteral("t.ts"));
    // The blank after the command makes the match ask for MFMT with an argument, not for the bare
    // word.
    EXPECT_TRUE(ftp.Store.Server().Commands().contains(QStringLiteral("MFMT ")));
    // An `if` and not the skip macro, so the MFMT half above still counts on a machine without
    // vsftpd.
    if (VsftpdTestServer::Available()) {
        VsftpdStore vsftpd;
        ASSERT_TRUE(vsftpd.Ready());
        auto worker = vsftpd.MakeWorker();
        worker->Connect();
        // The server sets times only on files of its own login.
        QBuffer stream;
        stream.setData("t");
        stream.open(QIODevice::ReadOnly);
        worker->Upload(stream, QStringLiteral("t.ts"), {});
        worker->SetFileModificated(QStringLiteral("t.ts"));
        // The "2" is the first digit of the year. It tells the form that sets a time, "MDTM
        // 20...", from the query "MDTM t.ts", which would not match.
        EXPECT_TRUE(vsftpd.Server().ProtocolLog().contains(QStringLiteral("MDTM 2")));
        EXPECT_FALSE(vsftpd.Server().ProtocolLog().contains(QStringLiteral("MFMT")));
    }
}

TEST(FTPServerWorker, TheFiveSuccessTextsPassHandleException)
{
    // HandleException is reached through an operation that fails with the
    // text: a refused connection would raise, these texts end it quietly.
    class ExposedFTPWorker : public TFTPServerWorker
    {
    public:
        using TFTPServerWorker::TFTPServerWorker;
        using TFTPServerWorker::HandleException;
    };
    TestLog log;
    // The worker is never connected: HandleException judges the error object alone, so empty
    // parameters are enough.
    ExposedFTPWorker worker{TFTPConnectionParams{}};
    // Each text is given the same code 550 as the real refusal further down, so it is the wording
    // that decides here and not the number.
    for (const char *text : {"File successfully transferred", "Accepted data connection",
                             "No files found", "Transfer complete",
                             "Data connection already open; Transfer starting."}) {
        EXPECT_TRUE(worker.HandleException(EFTPError::Refusal(550, QString::fromLatin1(text))))
            << text;
    }
    // Any other refusal is the user's to read, in Russian, with the server's words.
    EXPECT_FALSE(worker.HandleException(EFTPError::Refusal(550, QStringLiteral("Permission denied."))));
    EXPECT_TRUE(log.Text().contains(
        QStringLiteral("ServerWorker, EFTPError: FTP-сервер отказал: файл или папка не найдены или "
                       "недоступны (ответ сервера: «550 Permission denied.»)")));
}

TEST(FTPServerWorker, AClosedServerIsReportedOnceAsDisconnected)
{
    FTP_TEST_NEEDS_PYFTPDLIB();
    TestLog log;
    // Held by pointer so that the server can be ended in the middle of the test while the worker
    // lives on.
    auto store = std::make_unique<PyFtpStore>();
    ASSERT_TRUE(store->Ready());
    auto worker = store->MakeWorker();
    int disconnected = 0;
    worker->SetOnDisconnected([&](TServerWorker *) { ++disconnected; });
    worker->Connect();
    // A shorter wait keeps the test from hanging on the dead server. The cast is needed because
    // MakeWorker returns the general worker type, and the timeout is set through the FTP one.
    static_cast<TFTPServerWorker *>(worker.get())->SetTimeout(2000);
    store.reset(); // the server process ends
    QStringList names;
    EXPECT_THROW(worker->GetFiles(QStringLiteral("*"), names), EFTPError);
    // Every later operation fails as well, but the loss of the connection was already announced by
    // the first, so the callback and the log line must stay at one.
    EXPECT_THROW(worker->FileSize(QStringLiteral("x")), EFTPError);
    EXPECT_EQ(disconnected, 1);
    EXPECT_EQ(log.Text().count(QStringLiteral("FTP.DisconnectedAuto")), 1);
}

// FTP commands end at a line break, so this name, sent as it is, would become two commands: "DELE
// a" and then "DELE b". The worker has to refuse it before it is sent.
TEST(FTPServerWorker, NamesWithLineBreaksAreRefused)
{
    FTP_TEST_NEEDS_PYFTPDLIB();
    TestLog log;
    PyFtpSetup ftp;
    ASSERT_TRUE(ftp.Start());
    EXPECT_THROW(ftp.Worker->DeleteFile(QStringLiteral("a\r\nDELE b")), EFTPError);
}



TEST(FTPServerWorker, DownloadWithProgressShowsThePositionAgainstTheSize)
{
    FTP_TEST_NEEDS_PYFTPDLIB();
    TestLog log;
    PyFtpSetup ftp;
    ASSERT_TRUE(ftp.Start());
    const QByteArray content(300000, 'p');
    WriteStoreTestFile(ftp.Store.Folder() + QStringLiteral("/big.dax"), content);
    TestFolder local;
    StoreProgressRecorder window;
    TProgress::SetWindowHandler(&window);
    // Each reading of the clock is 1000 further on than the last, so time passes for the progress
    // code however quickly a local transfer of 300,000 bytes ends.
    TProgress::SetTickCountSource([] {
        static qint64 t = 0;
        return t += 1000;
    });
    {
        // The session has a block of its own so that it closes while the recorder and the test
        // clock are still in place.
        TProgressSession session(QString(), poShowImmediately);
        ftp.Worker->DownloadProgress(QStringLiteral("Загрузка"), QStringLiteral("big.dax"),
                                     local.file(QStringLiteral("big.dax")), true);
    }
    // Both settings are static and the recorder is a local variable; left registered, it would be
    // a dangling pointer for the tests that follow.
    TProgress::SetWindowHandler(nullptr);
    TProgress::SetTickCountSource({});
    EXPECT_GT(window.Bars, 0);
    EXPECT_EQ(window.LastMax, 300000);
    // The bar shows positions before the end (the window takes no position
    // at or past its maximum).
    EXPECT_GE(window.LastPosition, 1);
    EXPECT_LE(window.LastPosition, 300000);
    QFile copy(local.file(QStringLiteral("big.dax")));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), content);
}

#undef FTP_TEST_NEEDS_PYFTPDLIB
#undef FTP_TEST_NEEDS_VSFTPD
