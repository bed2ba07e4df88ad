// The ETP worker against our ETP server: what goes over the wire, how the
// replies are checked (the server's test switch answers wrongly on purpose),
// and the reply reader on its own.
#include "../base/TestLog.h"
#include "EtpSiege.h"
#include "StoreKinds.h"
#include "StoreProgressRecorder.h"

#include "base/files/cuIniFile.h"
#include "base/net/cuDateTimeObject.h"
#include "sync/workers/unETPProtocol.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QDateTime>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <atomic>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace StoreTest;

namespace
{

template <typename F> QString ETPFailure(F &&AOperation)
{
    try {
        AOperation();
    } catch (const EETPException &e) {
        return e.Message();
    } catch (const std::exception &e) {
        return QStringLiteral("other: ") + ExceptionText(e);
    }
    return QStringLiteral("no error");
}

// A worker as the program makes one asks one request on a new connection,
// trying again as it does when told "BUSY": "no error" or the failure, and
// in AMSecs how long it took.
QString ETPServeWorker(const TETPConnectionParams &AParams, qint64 *AMSecs = nullptr)
{
    TETPServerWorker worker(AParams);
    QElapsedTimer timer;
    timer.start();
    const QString failure = ETPFailure([&] {
        worker.Connect();
        if (worker.FileExists(QStringLiteral("none.ts")))
            throw EETPException(QStringLiteral("a file that is not there"));
    });
    if (AMSecs)
        *AMSecs = timer.elapsed();
    return failure;
}

// A worker connected to an ETP server of its own, answering as ATestAnswer
// says.
struct ETPTestSession {
    explicit ETPTestSession(const QString &ATestAnswer = {}) : Store(ATestAnswer)
    {
        if (Store.Ready()) {
            Worker = std::make_unique<TETPServerWorker>(Store.Params());
            Worker->Connect();
        }
    }
    EtpStore Store;
    std::unique_ptr<TETPServerWorker> Worker;
};

class ETPServerWorkerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!EtpStoreServer::Available())
            GTEST_SKIP() << "the ETP server was not built";
    }
    TestLog FLog;
};

const QRegularExpression &ETPRequestLinePattern()
{
    static const QRegularExpression re(QStringLiteral("^cm2 (\\w+) ([0-9A-F]{6}) (\\d+)( \\d+)?$"));
    return re;
}

} // namespace

TEST_F(ETPServerWorkerTest, RequestsCarryTheCredentialsAndTheFolder)
{
    ETPTestSession s;
    ASSERT_TRUE(s.Store.Ready());
    QStringList dirs;
    s.Worker->GetDirectories(dirs);
    QStringList lines = s.Store.Server().RequestLines();
    // The connection's first request greets the server with the
    // workstation's name, at the root.
    ASSERT_EQ(lines.size(), 9);
    const auto hello = ETPRequestLinePattern().match(lines[0]);
    ASSERT_TRUE(hello.hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(hello.captured(1), QStringLiteral("hello"));
    EXPECT_EQ(hello.captured(3), QStringLiteral("4"));
    EXPECT_FALSE(s.Worker->WorkstationName().isEmpty());
    EXPECT_EQ(lines.mid(1, 4), (QStringList{QStringLiteral("tellomar"), QStringLiteral("******"),
                                            QString(), s.Worker->WorkstationName()}));
    // "getdirs" at the root: the request line with three arguments, the
    // account, the password (the server's log hides it) and an empty folder.
    lines = lines.mid(5);
    const auto m = ETPRequestLinePattern().match(lines[0]);
    ASSERT_TRUE(m.hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(m.captured(1), QStringLiteral("getdirs"));
    EXPECT_EQ(m.captured(3), QStringLiteral("3"));
    EXPECT_TRUE(m.captured(4).isEmpty()); // no stream: four words
    EXPECT_EQ(lines.mid(1), (QStringList{QStringLiteral("tellomar"), QStringLiteral("******"),
                                         QString()}));

    // A stream makes a fifth word " 1"; folders go joined by "\".
    s.Worker->ChangeDir(QStringList{QStringLiteral("a"), QStringLiteral("b")}, true);
    EXPECT_EQ(s.Worker->Path(), QStringLiteral("a\\b"));
    QBuffer stream;
    stream.setData("payload");
    stream.open(QIODevice::ReadOnly);
    s.Worker->Upload(stream, QStringLiteral("f.ts"), {});
    lines = s.Store.Server().RequestLines();
    const qsizetype upload = lines.indexOf(QRegularExpression(QStringLiteral("cm2 uploadfile .*")));
    ASSERT_GE(upload, 0);
    const auto u = ETPRequestLinePattern().match(lines[upload]);
    EXPECT_EQ(u.captured(3), QStringLiteral("5"));
    EXPECT_EQ(u.captured(4), QStringLiteral(" 1"));
    EXPECT_EQ(lines.mid(upload + 3, 4),
              (QStringList{QStringLiteral("a\\b"), QStringLiteral("f.uploading"), QString(),
                           QStringLiteral("<stream of 7 bytes>")}));
    QFile stored(s.Store.Folder() + QStringLiteral("/a/b/f.ts"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), "payload");
    // Every request line is new.
    QStringList ids;
    for (const QString &line : lines) {
        const auto r = ETPRequestLinePattern().match(line);
        if (r.hasMatch())
            ids << r.captured(2);
    }
    ids.removeDuplicates();
    EXPECT_GE(ids.size(), 5);
}

TEST_F(ETPServerWorkerTest, TheEchoMustBeTheRequestLine)
{
    // Our server answers "OK 0 0" and the request line: that passes.
    ETPTestSession good;
    ASSERT_TRUE(good.Store.Ready());
    good.Worker->MakeDir(QStringLiteral("d"));
    EXPECT_TRUE(QFileInfo(good.Store.Folder() + QStringLiteral("/d")).isDir());

    // Another request identifier in the echo fails, and the connection that
    // is out of step is dropped.
    ETPTestSession bad(QStringLiteral("wrong-echo"));
    ASSERT_TRUE(bad.Store.Ready());
    int disconnected = 0;
    bad.Worker->SetOnDisconnected([&](TServerWorker *) { ++disconnected; });
    const QString message = ETPFailure([&] { bad.Worker->MakeDir(QStringLiteral("d")); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Неверный ответ сервера ETP: OK 0 0 cm2 makedir ")))
        << message.toStdString();
    const QString log = FLog.Text();
    EXPECT_TRUE(log.contains(QStringLiteral("CommandLine cm2 makedir ")));
    EXPECT_TRUE(log.contains(QStringLiteral("Response CommandLine cm2 makedir ")));
    EXPECT_TRUE(log.contains(QStringLiteral("ETP.Execute makedir")));
    EXPECT_TRUE(log.contains(QStringLiteral("ETP.Disconnected (auto)")));
    EXPECT_EQ(disconnected, 1);
    EXPECT_FALSE(bad.Worker->Connected());
}

// A server that knows no greeting (an older one) answers it "Unknown
// command" and serves on: the worker greets it no more. A greeting refused
// for the account is the account's failure.
TEST_F(ETPServerWorkerTest, AServerThatKnowsNoGreetingIsServedWithoutOne)
{
    ETPTestSession s(QStringLiteral("no-greeting"));
    ASSERT_TRUE(s.Store.Ready());
    EXPECT_FALSE(s.Worker->FileExists(QStringLiteral("none.ts")));
    s.Worker->Connect();
    EXPECT_FALSE(s.Worker->FileExists(QStringLiteral("none.ts")));
    const QStringList lines = s.Store.Server().RequestLines();
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^cm2 hello "))).size(), 1);
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^cm2 fileexists "))).size(), 2);
    EXPECT_TRUE(FLog.Text().contains(QStringLiteral("ETP.NoGreeting")));

    for (const QString &answer : {QString(), QStringLiteral("no-greeting")}) {
        EtpStore store(answer);
        ASSERT_TRUE(store.Ready());
        TETPConnectionParams params = store.Params();
        params.Password = QStringLiteral("wrong");
        TETPServerWorker worker(params);
        worker.Connect();
        EXPECT_EQ(ETPFailure([&] { worker.FileExists(QStringLiteral("none.ts")); }).toStdString(),
                  "Сервер ETP сообщил об ошибке: доступ запрещён (неверный логин или пароль "
                  "хранилища)")
            << answer.toStdString();
    }
}

TEST_F(ETPServerWorkerTest, EmptyValuesFailFileListingsOnly)
{
    ETPTestSession s(QStringLiteral("empty-value"));
    ASSERT_TRUE(s.Store.Ready());
    WriteStoreTestFile(s.Store.Folder() + QStringLiteral("/f.ts"), "f");
    QDir(s.Store.Folder()).mkdir(QStringLiteral("sub"));
    QStringList dirs;
    s.Worker->GetDirectories(dirs);
    EXPECT_EQ(dirs, QStringList{QStringLiteral("sub")});
    QStringList files;
    EXPECT_EQ(ETPFailure([&] { s.Worker->GetFiles(QStringLiteral("*.ts"), files); }),
              QStringLiteral("Неверный ответ сервера ETP: пустое значение 0"));
    s.Worker->Connect();
    QList<TDateTime> times;
    EXPECT_EQ(ETPFailure([&] { s.Worker->GetFilesDateTime(QStringLiteral("*"), files, times); }),
              QStringLiteral("Неверный ответ сервера ETP: пустое значение 0"));
    EXPECT_TRUE(files.isEmpty());
}

TEST_F(ETPServerWorkerTest, AServerErrorCarriesItsMessageAndKeepsTheConnection)
{
    ETPTestSession s(QStringLiteral("error"));
    ASSERT_TRUE(s.Store.Ready());
    EXPECT_EQ(ETPFailure([&] { s.Worker->DeleteFile(QStringLiteral("f.ts")); }),
              QStringLiteral("Сервер ETP сообщил об ошибке: «Test failure»"));
    EXPECT_TRUE(s.Worker->Connected());
    EXPECT_EQ(ETPFailure([&] { s.Worker->FileExists(QStringLiteral("f.ts")); }),
              QStringLiteral("Сервер ETP сообщил об ошибке: «Test failure»"));

    // A wrong password is refused by the server.
    ETPTestSession other;
    ASSERT_TRUE(other.Store.Ready());
    TETPConnectionParams params = other.Store.Params();
    params.Password = QStringLiteral("wrong");
    TETPServerWorker intruder(params);
    intruder.Connect();
    QStringList dirs;
    EXPECT_EQ(ETPFailure([&] { intruder.GetDirectories(dirs); }),
              QStringLiteral("Сервер ETP сообщил об ошибке: доступ запрещён (неверный логин или пароль хранилища)"));
}

TEST_F(ETPServerWorkerTest, ANegativeStreamLengthIsAnInvalidResult)
{
    ETPTestSession s(QStringLiteral("negative-length"));
    ASSERT_TRUE(s.Store.Ready());
    WriteStoreTestFile(s.Store.Folder() + QStringLiteral("/f.dax"), "data");
    QByteArray data = "stale";
    EXPECT_EQ(ETPFailure([&] { s.Worker->Download(QStringLiteral("f.dax"), data, false, 0); }),
              QStringLiteral("Неверный ответ сервера ETP: длина файла -1"));
    EXPECT_TRUE(data.isEmpty());
}

TEST_F(ETPServerWorkerTest, ReplyFilesGoWithTheResponse)
{
    ETPTestSession s;
    ASSERT_TRUE(s.Store.Ready());
    WriteStoreTestFile(s.Store.Folder() + QStringLiteral("/f.dax"), "0123456789");
    QString temporary;
    {
        const auto response = s.Worker->Execute(QStringLiteral("downloadfile"),
                                                {QStringLiteral("f.dax"), QStringLiteral("4")}, {},
                                                0, 1, true);
        ASSERT_EQ(response->TempFiles.size(), 1);
        temporary = response->TempFiles.first();
        EXPECT_TRUE(QFileInfo(temporary).fileName().startsWith(QStringLiteral("ETPFile")));
        QFile file(temporary);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "0123");
    }
    EXPECT_FALSE(QFile::exists(temporary));
    QByteArray data;
    s.Worker->Download(QStringLiteral("f.dax"), data, false, 0);
    EXPECT_EQ(data, "0123456789");
    EXPECT_TRUE(FLog.Text().contains(QStringLiteral("ETP.Downloading f.dax")));
    // A file that is not there.
    EXPECT_EQ(ETPFailure([&] { s.Worker->Download(QStringLiteral("missing"), data, false, 0); }),
              QStringLiteral("Сервер ETP сообщил об ошибке: файл не найден"));
}

TEST_F(ETPServerWorkerTest, TimesFoldersAndALostConnection)
{
    ETPTestSession s;
    ASSERT_TRUE(s.Store.Ready());
    QBuffer stream;
    stream.setData("t");
    stream.open(QIODevice::ReadOnly);
    s.Worker->Upload(stream, QStringLiteral("t.ts"), {});
    const TDateTime set = s.Worker->SetFileModificated(QStringLiteral("t.ts"));
    QStringList names{QStringLiteral("before")};
    QList<TDateTime> times;
    s.Worker->GetFilesDateTime(QStringLiteral("*.ts"), names, times);
    ASSERT_EQ(names, (QStringList{QStringLiteral("before"), QStringLiteral("t.ts")}));
    ASSERT_EQ(times.size(), 2);
    EXPECT_EQ(times[0], 0);
    EXPECT_NEAR(times[1], set, 1.0 / 86400);

    EXPECT_EQ(ETPFailure([&] { s.Worker->ChangeDir(QStringLiteral("nowhere"), false); }),
              QStringLiteral("На сервере ETP нет папки \"nowhere\""));

    int disconnected = 0;
    s.Worker->SetOnDisconnected([&](TServerWorker *) { ++disconnected; });
    s.Store.Server().Stop();
    QStringList dirs;
    const QString message = ETPFailure([&] { s.Worker->GetDirectories(dirs); });
    EXPECT_NE(message, QStringLiteral("no error"));
    EXPECT_FALSE(message.startsWith(QStringLiteral("other:"))) << message.toStdString();
    EXPECT_EQ(disconnected, 1);
    EXPECT_TRUE(FLog.Text().contains(QStringLiteral("ETP.Disconnected (auto)")));
    // Connecting again to a server that is gone fails in the worker's way.
    EXPECT_THROW(s.Worker->Connect(), EETPException);
}

TEST_F(ETPServerWorkerTest, AnUploadWithoutAnAccountIsRefusedBeforeABodyByteIsTaken)
{
    ETPTestSession s;
    ASSERT_TRUE(s.Store.Ready());
    for (const char *account : {"nobody\r\nsecret", "tellomar\r\nwrong"}) {
        ETPRawClient client(s.Store.Server().Port());
        ASSERT_TRUE(client.Connected());
        // 300 MiB announced; the server must answer after the arguments.
        const QByteArray head = QByteArray("cm2 uploadfile 0A0B0C 5 1\r\n") + account +
                                "\r\n\r\nbig.ts\r\n\r\n" + ETPStreamLength(300 << 20);
        ASSERT_EQ(client.Send(head), head.size());
        bool closed = false;
        const QByteArray reply = client.Receive(5000, &closed);
        EXPECT_EQ(reply, QByteArray("ERROR Access denied\r\n")) << account;
        EXPECT_TRUE(closed) << account;
        // What the stranger still sends is never stored.
        client.Send(QByteArray(1 << 20, 'x'));
        const QStringList incoming =
            QDir(s.Store.Server().IncomingFolder()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_TRUE(incoming.isEmpty()) << incoming.join(u' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(s.Store.Folder() + QStringLiteral("/big.ts")));
    }
    // The account's own upload still goes.
    QBuffer stream;
    stream.setData("mine");
    stream.open(QIODevice::ReadOnly);
    s.Worker->Upload(stream, QStringLiteral("mine.ts"), {});
    EXPECT_TRUE(QFileInfo::exists(s.Store.Folder() + QStringLiteral("/mine.ts")));
}

// One request of the account on a raw connection: its reply's status line.
static QByteArray EtpAskRaw(ETPRawClient &AClient, EtpStore &AStore, const QByteArray &AId)
{
    const QByteArray request = "cm2 fileexists " + AId + " 4\r\n" +
                               AStore.Params().Account.toUtf8() + "\r\n" +
                               AStore.Params().Password.toUtf8() + "\r\n\r\nnone.ts\r\n";
    if (AClient.Send(request) != request.size())
        return {};
    return AClient.ReceiveLine(5000).split('\r').value(0);
}

TEST_F(ETPServerWorkerTest, StrangersHoldNoPlaceAndAClientWithAnAccountWaitsItsTurn)
{
    EtpStore store({}, {QStringLiteral("--max-connections"), QStringLiteral("1"),
                        QStringLiteral("--busy-seconds"), QStringLiteral("1"),
                        QStringLiteral("--first-request-seconds"), QStringLiteral("2"),
                        QStringLiteral("--idle-seconds"), QStringLiteral("10")});
    ASSERT_TRUE(store.Ready());
    const int port = store.Server().Port();
    // Strangers that say nothing are not told to go: they hold no place a
    // client with an account needs.
    ETPRawClient first(port), second(port);
    ASSERT_TRUE(first.Connected() && second.Connected());
    EXPECT_EQ(second.Receive(300), QByteArray());
    TETPServerWorker impatient(store.Params());
    impatient.SetBusyRetries(0, 10);
    impatient.Connect();
    EXPECT_FALSE(impatient.FileExists(QStringLiteral("none.ts")));
    impatient.Disconnect();
    // They go once their first request is late, without an answer.
    bool closed = false;
    EXPECT_EQ(first.Receive(4000, &closed), QByteArray());
    EXPECT_TRUE(closed);

    // A client with an account at work on the only place (an upload whose
    // stream comes steadily, 64 KiB every 100 ms) keeps it...
    ETPRawClient holder(port);
    constexpr int Chunks = 40;
    const QByteArray head = "cm2 uploadfile 0A0B0C 5 1\r\n" + store.Params().Account.toUtf8() +
                            "\r\n" + store.Params().Password.toUtf8() +
                            "\r\n\r\nsteady.uploading\r\n\r\n" + ETPStreamLength(Chunks << 16);
    ASSERT_EQ(holder.Send(head), head.size());
    std::thread steady([&] {
        for (int i = 0; i < Chunks; ++i) {
            holder.Send(QByteArray(1 << 16, 's'));
            QThread::msleep(100);
        }
    });
    QThread::msleep(300);
    // ...one that gives no name (an older program) is told "BUSY" after
    // its second in line...
    ETPRawClient older(port);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(EtpAskRaw(older, store, "0A0B0D"), QByteArray("BUSY"));
    EXPECT_GE(timer.elapsed(), 900);
    // ...a worker that waits in line ends its wait at once when its thread
    // is asked to end (the program closes)...
    QString interrupted;
    QElapsedTimer sinceAsked;
    std::unique_ptr<QThread> waiting(QThread::create([&] {
        TETPServerWorker worker(store.Params());
        worker.Connect();
        interrupted = ETPFailure([&] { worker.FileExists(QStringLiteral("none.ts")); });
    }));
    waiting->start();
    QThread::msleep(300);
    sinceAsked.start();
    waiting->requestInterruption();
    ASSERT_TRUE(waiting->wait(5000));
    EXPECT_LT(sinceAsked.elapsed(), 1000);
    EXPECT_EQ(interrupted.toStdString(), "other: Operation aborted");
    // ...and the worker, which gives its workstation's name, waits in line,
    // told where it stands, until the upload is done and its connection
    // idle: then the holder is told "BUSY" and closed.
    TETPServerWorker patient(store.Params());
    patient.Connect();
    EXPECT_FALSE(patient.FileExists(QStringLiteral("none.ts")));
    EXPECT_TRUE(FLog.Text().contains(QStringLiteral("ETP.Waiting for a place: 0 ahead")));
    EXPECT_FALSE(FLog.Text().contains(QStringLiteral("ETP.Busy")));
    steady.join();
    EXPECT_EQ(holder.Receive(5000, &closed),
              QByteArray("OK 0 0 cm2 uploadfile 0A0B0C 5 1\r\nBUSY\r\n"));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(QFileInfo::exists(store.Folder() + QStringLiteral("/steady.uploading")));
}

// A request of a window waits in line on the main thread: the progress
// window tells the user of the wait and lets them cancel it.
TEST_F(ETPServerWorkerTest, AWaitInLineOnTheMainThreadShowsTheProgressWindowAndEndsWhenCancelled)
{
    EtpStore store({}, {QStringLiteral("--max-connections"), QStringLiteral("1"),
                        QStringLiteral("--idle-seconds"), QStringLiteral("30")});
    ASSERT_TRUE(store.Ready());
    // A client at work on the only place: an upload that comes steadily.
    ETPRawClient holder(store.Server().Port());
    constexpr int Chunks = 40;
    const QByteArray head = "cm2 uploadfile 0A0B0C 5 1\r\n" + store.Params().Account.toUtf8() +
                            "\r\n" + store.Params().Password.toUtf8() +
                            "\r\n\r\nsteady.uploading\r\n\r\n" + ETPStreamLength(Chunks << 16);
    ASSERT_EQ(holder.Send(head), head.size());
    std::atomic<bool> stop{false};
    std::thread steady([&] {
        for (int i = 0; i < Chunks && !stop; ++i) {
            holder.Send(QByteArray(1 << 16, 's'));
            QThread::msleep(100);
        }
    });
    QThread::msleep(300);

    StoreProgressRecorder window;
    QElapsedTimer shown;
    window.OnProcess = [&] {
        // The user presses "Отмена" half a second after the window shows.
        if (!shown.isValid())
            shown.start();
        else if (shown.elapsed() >= 500)
            TProgress::Cancel();
    };
    TProgress::SetWindowHandler(&window);
    QElapsedTimer timer;
    timer.start();
    TETPServerWorker worker(store.Params());
    worker.Connect();
    const QString failure = ETPFailure([&] { worker.FileExists(QStringLiteral("none.ts")); });
    const qint64 elapsed = timer.elapsed();
    TProgress::SetWindowHandler(nullptr);
    stop = true;
    steady.join();

    EXPECT_EQ(failure.toStdString(), "other: Operation aborted");
    EXPECT_TRUE(window.Captions.contains(QStringLiteral("Ожидание места на сервере ETP...")))
        << window.Captions.join(u'|').toStdString();
    EXPECT_TRUE(window.Text().startsWith(QStringLiteral("Впереди в очереди: ")))
        << window.Text().toStdString();
    EXPECT_EQ(window.Hidden, window.Shown);
    EXPECT_FALSE(TProgress::Visible());
    // Well before the holder's turn ends or the line's bound.
    EXPECT_LT(elapsed, 8000);
}

TEST_F(ETPServerWorkerTest, ConnectionsOfOneAddressAreLimitedAndTheOldestStrangerGoesFirst)
{
    EtpStore store({}, {QStringLiteral("--max-connections-per-address"), QStringLiteral("2")});
    ASSERT_TRUE(store.Ready());
    const int port = store.Server().Port();
    // Two strangers of 127.0.0.2: a third of that address pushes the oldest out.
    ETPRawClient oldest(port, "127.0.0.2"), younger(port, "127.0.0.2");
    ASSERT_TRUE(oldest.Connected() && younger.Connected());
    QThread::msleep(100);
    ETPRawClient third(port, "127.0.0.2");
    ASSERT_TRUE(third.Connected());
    bool closed = false;
    EXPECT_EQ(oldest.Receive(2000, &closed), QByteArray());
    EXPECT_TRUE(closed);
    EXPECT_EQ(younger.Receive(300, &closed), QByteArray());
    EXPECT_FALSE(closed);
    // Another address is not counted with them.
    TETPServerWorker worker(store.Params());
    worker.SetBusyRetries(0, 10);
    worker.Connect();
    EXPECT_FALSE(worker.FileExists(QStringLiteral("none.ts")));
    // Two with an account of 127.0.0.3 hold their places: a third of that
    // address is told "BUSY" at once.
    ETPRawClient a(port, "127.0.0.3"), b(port, "127.0.0.3");
    ASSERT_EQ(EtpAskRaw(a, store, "0A0B0C"), QByteArray("OK 1 0 cm2 fileexists 0A0B0C 4"));
    ASSERT_EQ(EtpAskRaw(b, store, "0A0B0D"), QByteArray("OK 1 0 cm2 fileexists 0A0B0D 4"));
    ETPRawClient c(port, "127.0.0.3");
    EXPECT_EQ(c.Receive(2000, &closed), QByteArray("BUSY\r\n"));
    EXPECT_TRUE(closed);
}

TEST_F(ETPServerWorkerTest, EveryRequestHasADeadlineAndAnIdleConnectionGoes)
{
    EtpStore store({}, {QStringLiteral("--request-seconds"), QStringLiteral("1"),
                        QStringLiteral("--idle-seconds"), QStringLiteral("2")});
    ASSERT_TRUE(store.Ready());
    const int port = store.Server().Port();
    TETPServerWorker worker(store.Params());
    worker.Connect();
    EXPECT_FALSE(worker.FileExists(QStringLiteral("none.ts")));
    // After a first request, a second that drips in is cut within its
    // second, long before its line is through.
    ETPRawClient dripping(port);
    ASSERT_EQ(EtpAskRaw(dripping, store, "0A0B0C"), QByteArray("OK 1 0 cm2 fileexists 0A0B0C 4"));
    const QByteArray next = "cm2 getdirs 0A0B0D 3\r\n";
    bool closed = false;
    int sent = 0;
    while (!closed && sent < next.size()) {
        dripping.Send(next.mid(sent, 1));
        ++sent;
        dripping.Receive(250, &closed);
    }
    EXPECT_TRUE(closed);
    EXPECT_LT(sent, 12);
    // One that asks nothing more goes after the idle time.
    ETPRawClient idle(port);
    ASSERT_EQ(EtpAskRaw(idle, store, "0A0B0E"), QByteArray("OK 1 0 cm2 fileexists 0A0B0E 4"));
    EXPECT_EQ(idle.Receive(5000, &closed), QByteArray());
    EXPECT_TRUE(closed);
    // The worker's connection, idle as long, went too: the worker opens a
    // new one before its request, which is served.
    EXPECT_FALSE(worker.FileExists(QStringLiteral("none.ts")));
    EXPECT_TRUE(FLog.Text().contains(QStringLiteral("ETP.Reconnecting (closed while idle)")));
}

TEST_F(ETPServerWorkerTest, NoRequestReachesOutOfTheAccountsFolderThroughALink)
{
    ETPTestSession s;
    ASSERT_TRUE(s.Store.Ready());
    const QString root = s.Store.Folder();
    // Outside the account's folder: a file and a folder (another account's
    // among them), and links to them planted in the account's folder.
    TestFolder outsideFolder;
    const QString outside = outsideFolder.file(QStringLiteral("secret.ts"));
    WriteStoreTestFile(outside, "secret");
    QDir().mkpath(outsideFolder.file(QStringLiteral("dir")));
    WriteStoreTestFile(outsideFolder.file(QStringLiteral("dir/inner.ts")), "inner");
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/out.ts")));
    ASSERT_TRUE(
        QFile::link(outsideFolder.file(QStringLiteral("dir")), root + QStringLiteral("/OutFiles")));
    ASSERT_TRUE(
        QFile::link(QStringLiteral("/nonexistent/x.ts"), root + QStringLiteral("/none.ts")));
    // A link inside the folder to a file inside it is the file's.
    WriteStoreTestFile(root + QStringLiteral("/real.ts"), "real");
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/real.ts"), root + QStringLiteral("/alias.ts")));
    const QDateTime outsideTime = QFileInfo(outside).lastModified();
    TETPServerWorker &w = *s.Worker;

    QStringList files, dirs;
    w.GetFiles(QStringLiteral("*"), files);
    files.removeAll(QStringLiteral("Connection"));
    files.sort();
    EXPECT_EQ(files, (QStringList{QStringLiteral("alias.ts"), QStringLiteral("real.ts")}));
    w.GetDirectories(dirs);
    EXPECT_EQ(dirs, QStringList());
    QByteArray data;
    w.Download(QStringLiteral("alias.ts"), data, false, 0);
    EXPECT_EQ(data, "real");

    QBuffer upload;
    upload.setData("overwritten");
    upload.open(QIODevice::ReadOnly);
    const QString refused = QStringLiteral("Сервер ETP сообщил об ошибке: недопустимое имя «%1»");
    for (const QString &name : {QStringLiteral("out.ts"), QStringLiteral("none.ts")}) {
        const struct {
            const char *Verb;
            std::function<void()> Call;
        } verbs[] = {
            {"download", [&] { w.Download(name, data, false, 0); }},
            {"attributes", [&] { w.FileSize(name); }},
            {"time", [&] { w.SetFileModificated(name); }},
            {"rename", [&] { w.RenameFile(name, QStringLiteral("taken.ts")); }},
            {"rename onto", [&] { w.RenameFile(QStringLiteral("real.ts"), name); }},
            {"copy", [&] { w.CopyFile(name, QStringLiteral("OutFiles"), false); }},
            {"delete", [&] { w.DeleteFile(name); }},
            {"upload",
             [&] {
                 w.ExecuteCommand(QStringLiteral("uploadfile"), {name, {}}, {&upload});
             }},
        };
        for (const auto &verb : verbs)
            EXPECT_EQ(ETPFailure(verb.Call).toStdString(), refused.arg(name).toStdString())
                << verb.Verb << ' ' << name.toStdString();
        EXPECT_FALSE(w.FileExists(name)) << name.toStdString();
    }
    EXPECT_FALSE(w.DirectoryExists(QStringLiteral("OutFiles")));
    EXPECT_EQ(ETPFailure([&] { w.MakeDir(QStringLiteral("OutFiles")); }),
              refused.arg(QStringLiteral("OutFiles")));
    EXPECT_EQ(ETPFailure([&] { w.DeleteDirectory(QStringLiteral("OutFiles")); }),
              refused.arg(QStringLiteral("OutFiles")));
    EXPECT_NE(ETPFailure([&] { w.ChangeDir(QStringLiteral("OutFiles"), false); }),
              QStringLiteral("no error"));
    // Nothing outside moved, changed or went.
    QFile secret(outside);
    ASSERT_TRUE(secret.open(QIODevice::ReadOnly));
    EXPECT_EQ(secret.readAll(), "secret");
    EXPECT_EQ(QFileInfo(outside).lastModified(), outsideTime);
    EXPECT_TRUE(QFileInfo::exists(outsideFolder.file(QStringLiteral("dir/inner.ts"))));
    EXPECT_FALSE(QFileInfo::exists(outsideFolder.file(QStringLiteral("dir/real.ts"))));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/out.ts")).isSymLink());
}

TEST(ETPSiege, AWorkerIsServedWhileSeventySlowClientsHoldConnections)
{
    if (!EtpStoreServer::Available())
        GTEST_SKIP() << "the ETP server was not built";
    EtpStore store;
    ASSERT_TRUE(store.Ready());
    // Seventy strangers that drip requests they never finish and come back
    // at once when closed, from the worker's own address.
    EtpSiege siege(store.Server().Port(), 70);
    ASSERT_TRUE(siege.WaitOpen(60, 10000)) << siege.Open();
    for (int attempt = 0; attempt < 5; ++attempt) {
        EXPECT_GE(siege.Open(), 60) << attempt;
        // A worker as the program makes one, trying again as it does when
        // told "BUSY". Served in milliseconds; the bound only tells a siege
        // that holds it out for its every try (the program's own worker got
        // through after 71 s) from a machine that is merely loaded.
        qint64 took = 0;
        EXPECT_EQ(ETPServeWorker(store.Params(), &took).toStdString(), "no error") << attempt;
        EXPECT_LT(took, 20000) << attempt;
    }
}

// Sixty-four clients with the account, as many as the server serves at
// once, each sending an upload's request whole and then its stream of
// 1 MiB a byte every 2 s, and coming again at once when closed. Naming no
// workstation they are one of their account and address: four are served
// at once, the rest wait in line or are told "BUSY". A worker is served
// beside them, and every dripping connection is closed (below the floor
// over its first window, here 10 s, or told "BUSY"), never held.
TEST(ETPSiege, DrippingUploadsAreClosedAndAWorkerIsServedBesideThem)
{
    if (!EtpStoreServer::Available())
        GTEST_SKIP() << "the ETP server was not built";
    TestLog log;
    EtpStore store({}, {QStringLiteral("--rate-seconds"), QStringLiteral("10")});
    ASSERT_TRUE(store.Ready());
    constexpr int Drippers = 64;
    EtpSiege siege(store.Server().Port(), Drippers, 2000,
                   EtpSiege::UploadHead(store.Params().Account, store.Params().Password, 1 << 20));
    QElapsedTimer coming;
    coming.start();
    while (siege.Connections() < Drippers && coming.elapsed() < 10000)
        QThread::msleep(20);
    ASSERT_GE(siege.Connections(), Drippers);
    // Their streams under way.
    QThread::msleep(1500);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Served at once; the bound only tells a siege that holds it out
        // from a machine that is merely loaded.
        qint64 took = 0;
        EXPECT_EQ(ETPServeWorker(store.Params(), &took).toStdString(), "no error") << attempt;
        EXPECT_LT(took, 20000) << attempt;
    }
    // Every dripper's first connection ends, long before its stream could.
    QElapsedTimer waited;
    waited.start();
    while (siege.FirstClosed() < Drippers && waited.elapsed() < 60000)
        QThread::msleep(100);
    EXPECT_EQ(siege.FirstClosed(), Drippers);
    EXPECT_TRUE(QFileInfo::exists(store.Folder()));
    EXPECT_FALSE(QFileInfo::exists(store.Folder() + QStringLiteral("/drip.uploading")));
}

// The resident memory of a process, now and at its peak, in KiB.
struct EtpProcessMemory {
    qint64 ResidentKiB = -1;
    qint64 PeakKiB = -1;
};

static EtpProcessMemory EtpMemoryOf(qint64 APid)
{
    EtpProcessMemory memory;
    const QString status = ReadTextFile(QStringLiteral("/proc/%1/status").arg(APid));
    for (const QString &line : status.split(u'\n')) {
        const QStringList words = line.simplified().split(u' ');
        if (words.size() >= 2 && words[0] == u"VmRSS:")
            memory.ResidentKiB = words[1].toLongLong();
        else if (words.size() >= 2 && words[0] == u"VmHWM:")
            memory.PeakKiB = words[1].toLongLong();
    }
    return memory;
}

// As many strangers as the server lets wait (512, from eight addresses so
// that no address passes its limit), each sending what it may before it
// names an account and keeping it there, or trying to send far more (the
// start of a request whose arguments are 60 KB lines). The server holds
// under 64 MiB for all of them together, and serves a worker after them.
TEST(ETPSiege, StrangersSendingTheMostTheyMayHoldStayUnder64MiB)
{
    if (!EtpStoreServer::Available())
        GTEST_SKIP() << "the ETP server was not built";
    const QByteArray line = "cm2 getfiles 0A0B0C 64\r\n";
    const struct {
        const char *Case;
        QByteArray Sent;
    } cases[] = {
        {"held", line + "tellomar\r\n" + QByteArray(4000 - line.size() - 10, 'p')},
        {"too much", line + QByteArray(QByteArray(60000, 'a') + "\r\n").repeated(4)},
    };
    constexpr int Strangers = 512;
    for (const auto &c : cases) {
        EtpStore store;
        ASSERT_TRUE(store.Ready()) << c.Case;
        std::vector<std::unique_ptr<ETPRawClient>> strangers;
        for (int i = 0; i < Strangers; ++i) {
            const QByteArray source = "127.0.0." + QByteArray::number(2 + i % 8);
            strangers.push_back(
                std::make_unique<ETPRawClient>(store.Server().Port(), source.constData()));
            ASSERT_TRUE(strangers.back()->Connected()) << c.Case << ' ' << i;
            strangers.back()->SetSendTimeout(5000);
            strangers.back()->Send(c.Sent);
        }
        // What they sent is taken (or refused) within moments.
        QThread::msleep(1500);
        const EtpProcessMemory memory = EtpMemoryOf(store.Server().Pid());
        ASSERT_GT(memory.PeakKiB, 0) << c.Case;
        EXPECT_LT(memory.PeakKiB, 64 * 1024) << c.Case << ", resident now "
                                             << memory.ResidentKiB << " KiB";
        EXPECT_EQ(ETPServeWorker(store.Params()).toStdString(), "no error") << c.Case;
    }
}

// A request the server has no memory for ends its own connection: the
// server, its address space bounded 16 MiB above what it uses (it keeps a
// few MiB of it free, and takes a connection only with room for its
// buffers), goes on serving. Every argument of the request is the longest
// line taken.
TEST_F(ETPServerWorkerTest, ARequestTheServerHasNoMemoryForEndsItsConnectionNotTheServer)
{
    // One heap for every thread: what a request takes comes off one bound.
    EtpStore store({}, {}, {QStringLiteral("env"), QStringLiteral("MALLOC_ARENA_MAX=1")});
    ASSERT_TRUE(store.Ready());
    ASSERT_EQ(ETPServeWorker(store.Params()).toStdString(), "no error");
    qint64 sizeKiB = 0;
    for (const QString &line :
         ReadTextFile(QStringLiteral("/proc/%1/status").arg(store.Server().Pid())).split(u'\n'))
        if (line.startsWith(QStringLiteral("VmSize:")))
            sizeKiB = line.simplified().split(u' ').value(1).toLongLong();
    ASSERT_GT(sizeKiB, 0);
    const rlimit bound{rlim_t(sizeKiB + 16384) * 1024, rlim_t(sizeKiB + 16384) * 1024};
    ASSERT_EQ(::prlimit(pid_t(store.Server().Pid()), RLIMIT_AS, &bound, nullptr), 0);
    // Within the bound a request is served.
    ASSERT_EQ(ETPServeWorker(store.Params()).toStdString(), "no error");

    ETPRawClient greedy(store.Server().Port());
    greedy.SetSendTimeout(10000);
    const QByteArray request = "cm2 getfiles 0A0B0C 64\r\n" + store.Params().Account.toUtf8() +
                               "\r\n" + store.Params().Password.toUtf8() + "\r\n\r\n" +
                               QByteArray(QByteArray(65000, 'a') + "\r\n").repeated(61);
    greedy.Send(request);
    bool closed = false;
    const QByteArray reply = greedy.Receive(10000, &closed);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(reply.isEmpty() || reply == "ERROR Out of memory\r\n") << reply.left(200).data();
    EXPECT_EQ(ETPServeWorker(store.Params()).toStdString(), "no error");
}

// A file of the store the server may not open (a file restored by another
// user with mode 0600): its download is answered with an error naming it,
// before any status line promises it, and the connection goes on.
TEST_F(ETPServerWorkerTest, AFileTheServerCannotOpenIsRefusedByNameAndTheConnectionGoesOn)
{
    const QStringList wrapper = EtpStoreServer::WithoutFileRights();
    if (::geteuid() == 0 && wrapper.isEmpty())
        GTEST_SKIP() << "as root, only setpriv keeps the server out of a file";
    EtpStore store({}, {}, wrapper);
    ASSERT_TRUE(store.Ready());
    const QString closedFile = store.Folder() + QStringLiteral("/0000_2.ts");
    WriteStoreTestFile(closedFile, "closed");
    ASSERT_EQ(::chmod(QFile::encodeName(closedFile).constData(), 0), 0);
    WriteStoreTestFile(store.Folder() + QStringLiteral("/0000_3.ts"), "open");
    TETPServerWorker worker(store.Params());
    worker.Connect();
    QByteArray data;
    EXPECT_EQ(
        ETPFailure([&] { worker.Download(QStringLiteral("0000_2.ts"), data, false, 0); })
            .toStdString(),
        "Сервер ETP сообщил об ошибке: не удаётся прочитать файл «0000_2.ts»");
    worker.Download(QStringLiteral("0000_3.ts"), data, false, 0);
    EXPECT_EQ(data, "open");
    EXPECT_FALSE(FLog.Text().contains(QStringLiteral("ETP.Disconnected")));
}

TEST_F(ETPServerWorkerTest, DownloadWithProgressShowsThePositionAgainstTheSize)
{
    ETPTestSession s;
    ASSERT_TRUE(s.Store.Ready());
    const QByteArray content(300000, 'e');
    WriteStoreTestFile(s.Store.Folder() + QStringLiteral("/big.dax"), content);
    TestFolder local;
    StoreProgressRecorder window;
    TProgress::SetWindowHandler(&window);
    TProgress::SetTickCountSource([] {
        static qint64 t = 0;
        return t += 1000;
    });
    {
        TProgressSession session(QString(), poShowImmediately);
        s.Worker->DownloadProgress(QStringLiteral("Загрузка"), QStringLiteral("big.dax"),
                                   local.file(QStringLiteral("big.dax")), false);
    }
    TProgress::SetWindowHandler(nullptr);
    TProgress::SetTickCountSource({});
    EXPECT_GT(window.Bars, 0);
    EXPECT_EQ(window.LastMax, 300000);
    EXPECT_GE(window.LastPosition, 1);
    QFile copy(local.file(QStringLiteral("big.dax")));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), content);
}

// Streams a killed server left in ".incoming" go once an hour old, when the
// server starts again; younger ones stay.
TEST_F(ETPServerWorkerTest, TheServerDeletesOldStreamsItLeftAtStart)
{
    EtpStoreServer server;
    ASSERT_TRUE(server.Ready());
    const QString incoming = server.StoreFolder() + QStringLiteral("/../.incoming/");
    QDir().mkpath(incoming);
    for (const auto &[name, age] : {std::pair{"stream-old111", 3700}, {"stream-new222", 3500}}) {
        QFile file(incoming + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("part");
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-age),
                                     QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(server.Restart());
    EXPECT_FALSE(QFileInfo::exists(incoming + QStringLiteral("stream-old111")));
    EXPECT_TRUE(QFileInfo::exists(incoming + QStringLiteral("stream-new222")));
}

TEST(ETPServerWorker, SettingsScrambledWithTheDefaultPort)
{
    TestFolder folder;
    TIniFile ini(folder.file(QStringLiteral("State.ini")));
    TETPConnectionParams read;
    ReadETPConnectionParams(read, ini, QStringLiteral("Settings"), QStringLiteral("ClientConnection"));
    EXPECT_EQ(read.Port, 51502);
    EXPECT_EQ(ETPDefaultPort, 51502);
    const TETPConnectionParams params{QStringLiteral("etp.example"), 2121, QStringLiteral("acc"),
                                      QStringLiteral("pw")};
    WriteETPConnectionParams(params, ini, QStringLiteral("Settings"), QStringLiteral("ClientConnection"));
    EXPECT_NE(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("ClientConnectionETPURL"), {}),
              params.URL);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Settings"), QStringLiteral("ClientConnectionETPPort"), 0),
              2121);
    ReadETPConnectionParams(read, ini, QStringLiteral("Settings"), QStringLiteral("ClientConnection"));
    EXPECT_EQ(read, params);
}

TEST(ETPReplyReader, StatusLinesAndCounts)
{
    TestLog log;
    const QString request = QStringLiteral("cm2 getfiles ABC123 4");
    const struct {
        const char *Reply;
        int MinValues;
        int MinFiles;
        bool AllowEmpty;
        const char *Error; // nullptr: read
    } cases[] = {
        {"OK 0 0 cm2 getfiles ABC123 4\r\n", 0, 0, false, nullptr},
        {"OK 2 0 cm2 getfiles ABC123 4\na.ts\r\nb.ts\n", 2, 0, false, nullptr},
        {"ERROR no such account\r\n", 0, 0, true, "Сервер ETP сообщил об ошибке: «no such account»"},
        {"ERROR\n", 0, 0, true, "Сервер ETP сообщил об ошибке: без пояснения"},
        {"\r\n", 0, 0, true, "Сервер ETP не прислал ответа"},
        {"OK 0 0 cm2 getfiles ABC124 4\r\n", 0, 0, true,
         "Неверный ответ сервера ETP: OK 0 0 cm2 getfiles ABC124 4"},
        {"DONE 0 0 cm2 getfiles ABC123 4\r\n", 0, 0, true,
         "Неверный ответ сервера ETP: DONE 0 0 cm2 getfiles ABC123 4"},
        {"OK x 0 cm2 getfiles ABC123 4\r\n", 0, 0, true,
         "Неверное число значений в ответе сервера ETP: OK x 0 cm2 getfiles ABC123 4"},
        {"OK -1 0 cm2 getfiles ABC123 4\r\n", 0, 0, true,
         "Неверное число значений в ответе сервера ETP: OK -1 0 cm2 getfiles ABC123 4"},
        {"OK 0 y cm2 getfiles ABC123 4\r\n", 0, 0, true,
         "Неверное число файлов в ответе сервера ETP: OK 0 y cm2 getfiles ABC123 4"},
        {"OK 1 0 cm2 getfiles ABC123 4\r\nx\r\n", 2, 0, true,
         "Неверное число значений в ответе сервера ETP: 1 < 2"},
        {"OK 0 0 cm2 getfiles ABC123 4\r\n", 0, 1, true,
         "Неверное число файлов в ответе сервера ETP: 0 < 1"},
        {"OK 2 0 cm2 getfiles ABC123 4\r\na\r\n\r\n", 0, 0, false,
         "Неверный ответ сервера ETP: пустое значение 1"},
        {"OK 0 1 cm2 getfiles ABC123 4\r\n\xff\xff\xff\xfe", 0, 0, true,
         "Неверный ответ сервера ETP: длина файла -2"},
    };
    for (const auto &c : cases) {
        TETPBufferInput input{QByteArray(c.Reply)};
        TETPResponse response;
        QString error;
        try {
            ReadETPReply(input, request, c.MinValues, c.MinFiles, c.AllowEmpty, response);
        } catch (const EETPException &e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.Error ? QString::fromUtf8(c.Error) : QString()) << c.Reply;
        EXPECT_TRUE(response.TempFiles.isEmpty()) << c.Reply;
    }
    // A reply that ends early: the connection closed.
    TETPBufferInput cut{QByteArray("OK 1 0 cm2 getfiles ABC123 4\r\n")};
    TETPResponse response;
    try {
        ReadETPReply(cut, request, 0, 0, true, response);
        FAIL() << "no error";
    } catch (const EETPException &e) {
        EXPECT_TRUE(e.ConnectionLost());
    }
}

TEST(ETPReplyReader, FilesArriveInTemporaryFilesThatGoWithTheResponse)
{
    TestLog log;
    TestFolder folder;
    const QString request = QStringLiteral("cm2 downloadfile ABC123 4");
    QByteArray reply = "OK 1 2 cm2 downloadfile ABC123 4\r\nvalue\r\n";
    reply += ETPStreamLength(3) + "abc" + ETPStreamLength(0);
    TETPBufferInput input(reply);
    QStringList files;
    {
        TETPResponse response;
        ReadETPReply(input, request, 1, 2, false, response, folder.path());
        EXPECT_EQ(response.Values, QStringList{QStringLiteral("value")});
        ASSERT_EQ(response.TempFiles.size(), 2);
        files = response.TempFiles;
        QFile first(files[0]);
        ASSERT_TRUE(first.open(QIODevice::ReadOnly));
        EXPECT_EQ(first.readAll(), "abc");
        EXPECT_EQ(QFileInfo(files[1]).size(), 0);
    }
    EXPECT_FALSE(QFile::exists(files[0]));
    EXPECT_FALSE(QFile::exists(files[1]));
    EXPECT_EQ(ETPRequestLine(QStringLiteral("getdirs"), QStringLiteral("ABCDEF"), 3, 0),
              QStringLiteral("cm2 getdirs ABCDEF 3"));
    EXPECT_EQ(ETPRequestLine(QStringLiteral("uploadfile"), QStringLiteral("ABCDEF"), 5, 1),
              QStringLiteral("cm2 uploadfile ABCDEF 5 1"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{6}$")).match(NewETPRequestID()).hasMatch());
}

TEST(ETPServerWorker, FileNamesWithTimes)
{
    TestLog log;
    const struct {
        const char *Value;
        const char *Name;
        bool HasTime;
    } cases[] = {
        {"a.ts;20250305101530", "a.ts", true},
        {"b.ts", "b.ts", false},
        {"c.ts;2025030510", "c.ts", false},
        {"d.ts;20251305101530", "d.ts", false},
        {"e;f.ts;20250305101530", "e", false},
        // Before 1899-12-30 the time of day counts backwards from the day.
        {"g.ts;18991229060000", "g.ts", true},
    };
    for (const auto &c : cases) {
        QString name;
        TDateTime time = -1;
        ExtractFileNameAndDateTime(QString::fromLatin1(c.Value), name, time);
        EXPECT_EQ(name, QString::fromLatin1(c.Name)) << c.Value;
        if (c.HasTime)
            EXPECT_NEAR(time, c.Name[0] == 'g' ? -1.25 : EncodeDate(2025, 3, 5) + EncodeTime(10, 15, 30),
                        1e-9)
                << c.Value;
        else
            EXPECT_EQ(time, 0) << c.Value;
    }
    EXPECT_TRUE(log.Text().contains(QStringLiteral("ExtractFileNameAndDateTime c.ts;2025030510")));
}

// A workstation closed while it connects to a server that answers nothing
// (the line to the store down, its packets dropped) stops at once, as a
// close stops a transfer, rather than after the connect's deadline of 5 s;
// the second connection that sends this workstation's saves too.
TEST(ETPConnect, AStopEndsAConnectTheServerDoesNotAnswer)
{
    // A listener whose queue is full: the system drops every further SYN.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    std::vector<int> queued;
    const auto connectRaw = [&] {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address);
        queued.push_back(s);
        return s;
    };
    for (int i = 0; i < 4; ++i)
        connectRaw();
    QThread::msleep(200);
    pollfd probe{connectRaw(), POLLOUT, 0};
    const bool answered = ::poll(&probe, 1, 500) > 0;
    struct TClose {
        std::vector<int> &Sockets;
        int Listener;
        ~TClose()
        {
            for (int s : Sockets)
                ::close(s);
            ::close(Listener);
        }
    } closeAll{queued, listener};
    if (answered)
        GTEST_SKIP() << "this system answers a connect to a full queue";

    TETPConnectionParams params;
    params.URL = QStringLiteral("127.0.0.1");
    params.Port = ntohs(address.sin_port);
    params.Account = QStringLiteral("hotel");
    params.Password = QStringLiteral("secret");
    const struct {
        const char *Name;
        bool Another; // the second connection the saves go up by
    } cases[] = {{"the workstation's connection", false}, {"the second connection", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TETPServerWorker first(params);
        std::unique_ptr<TServerWorker> another = c.Another ? first.MakeAnother() : nullptr;
        TServerWorker &worker = c.Another ? *another : first;
        std::atomic<bool> closing{false};
        worker.SetTransferStop([&](bool, bool) { return closing.load(); });
        std::thread closer([&] {
            QThread::msleep(300);
            closing.store(true);
        });
        QElapsedTimer timer;
        timer.start();
        const QString failure = ETPFailure([&] { worker.Connect(); });
        const qint64 took = timer.elapsed();
        closer.join();
        EXPECT_NE(failure, QStringLiteral("no error"));
        EXPECT_LT(took, 2000) << "the close waited for the connect";
    }
}
