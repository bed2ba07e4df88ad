// How our ETP server shares its places among workstations, each a process
// of its own: thirty workstations on four places all join in turn and are
// answered while they stay; sixty-four connections of one client that keep
// their places by asking now and then keep no real workstation out.
#include "../common/TestFolder.h"
#include "../common/TestPaths.h"
#include "EtpSiege.h"
#include "StationProcess.h"
#include "StoreKinds.h"

#include "base/process/cuLog.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace StoreTest;

namespace
{

// What the parent tells a child workstation.
constexpr char kPlacesPort[] = "ETP_PLACES_PORT";
constexpr char kPlacesName[] = "ETP_PLACES_NAME";
constexpr char kPlacesStop[] = "ETP_PLACES_STOP";
constexpr char kPlacesAccount[] = "ETP_PLACES_ACCOUNT";
constexpr char kPlacesPassword[] = "ETP_PLACES_PASSWORD";
// The lines a child says; the rest of its output is GoogleTest's.
constexpr char kPlacesSays[] = "etp-workstation ";

constexpr int kPlacesStations = 30;
constexpr int kPlacesFiles = 4;
constexpr int kPlacesFileBytes = 256 * 1024;
// How long each may take to join: on an idle machine the last joins after
// some 10 s (four places, each given up a second after its pass).
constexpr qint64 kPlacesJoinBoundMs = 60000;

void PlacesSay(const QString &ALine)
{
    std::printf("%s%s\n", kPlacesSays, ALine.toUtf8().constData());
    std::fflush(stdout);
}

// A child workstation of ETPPlaces.ThirtyWorkstationsOnFourPlacesAllJoinInTurn.
struct PlacesChild {
    std::unique_ptr<QProcess> Process;
    QByteArray Pending;
    qint64 JoinedMs = -1;
    QString Said; // its last line ("asked …", "error …")
};

// Reads what AChild said so far.
void PlacesRead(PlacesChild &AChild)
{
    AChild.Pending += AChild.Process->readAllStandardOutput();
    qsizetype end;
    while ((end = AChild.Pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(AChild.Pending.left(end)).trimmed();
        AChild.Pending.remove(0, end + 1);
        if (!line.startsWith(QLatin1String(kPlacesSays)))
            continue;
        const QString said = line.mid(qsizetype(std::strlen(kPlacesSays)));
        if (said.startsWith(QLatin1String("joined ")))
            AChild.JoinedMs = said.mid(7).toLongLong();
        else
            AChild.Said = said;
    }
}

} // namespace

// One workstation as the program's worker makes its requests: it joins
// (lists the store, fetches every file, puts one of its own) and then stays,
// asking every second, until the parent's stop file is there.
TEST(ETPPlacesChild, AWorkstationJoinsAndAsksUntilStopped)
{
    if (qEnvironmentVariableIsEmpty(kPlacesPort))
        GTEST_SKIP() << "run by ETPPlaces";
    TETPConnectionParams params;
    params.URL = QStringLiteral("127.0.0.1");
    params.Port = qEnvironmentVariableIntValue(kPlacesPort);
    params.Account = qEnvironmentVariable(kPlacesAccount);
    params.Password = qEnvironmentVariable(kPlacesPassword);
    const QString name = qEnvironmentVariable(kPlacesName);
    const QString stop = qEnvironmentVariable(kPlacesStop);
    TETPServerWorker worker(params);
    worker.SetWorkstationName(name);
    QElapsedTimer timer;
    timer.start();
    try {
        worker.Connect();
        QStringList files;
        QList<TDateTime> times;
        worker.GetFilesDateTime(QStringLiteral("*.dax"), files, times);
        ASSERT_EQ(files.size(), kPlacesFiles);
        for (const QString &file : std::as_const(files)) {
            QByteArray data;
            worker.Download(file, data, false, 0);
            ASSERT_EQ(data.size(), kPlacesFileBytes) << file.toStdString();
        }
        QBuffer own;
        own.setData(QByteArray(16 * 1024, 'w'));
        own.open(QIODevice::ReadOnly);
        worker.Upload(own, name + QStringLiteral(".ts"), {});
        PlacesSay(QStringLiteral("joined %1").arg(timer.elapsed()));
        qint64 longest = 0;
        int asked = 0;
        while (!QFileInfo::exists(stop) && timer.elapsed() < 150000) {
            QThread::msleep(1000);
            QElapsedTimer ask;
            ask.start();
            worker.FileExists(QStringLiteral("Changer"));
            longest = std::max(longest, ask.elapsed());
            ++asked;
        }
        PlacesSay(QStringLiteral("asked %1 longest %2 ms").arg(asked).arg(longest));
    } catch (const std::exception &e) {
        PlacesSay(QStringLiteral("error ") + ExceptionText(e));
        ADD_FAILURE() << ExceptionText(e).toStdString();
    }
}

// Thirty workstations come at once to a server of four places, and each
// stays asking every second once it has joined (as a program asks between
// its passes): every one joins within kPlacesJoinBoundMs, in the order of
// arrival, taking the place of one that is idle between its requests, and
// every request of every one is answered, however long it waits in line.
TEST(ETPPlaces, ThirtyWorkstationsOnFourPlacesAllJoinInTurn)
{
    if (!EtpStoreServer::Available())
        GTEST_SKIP() << "the ETP server was not built";
    EtpStore store({}, {QStringLiteral("--max-connections"), QStringLiteral("4")});
    ASSERT_TRUE(store.Ready());
    for (int i = 0; i < kPlacesFiles; ++i)
        WriteStoreTestFile(store.Folder() + QStringLiteral("/000%1.dax").arg(i),
                           QByteArray(kPlacesFileBytes, char('a' + i)));
    TestFolder folder;
    const QString stop = folder.file(QStringLiteral("stop"));
    std::vector<PlacesChild> children(kPlacesStations);
    for (int i = 0; i < kPlacesStations; ++i) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kPlacesPort), QString::number(store.Server().Port()));
        env.insert(QString::fromLatin1(kPlacesAccount), store.Params().Account);
        env.insert(QString::fromLatin1(kPlacesPassword), store.Params().Password);
        env.insert(QString::fromLatin1(kPlacesName), QStringLiteral("station-%1").arg(i));
        env.insert(QString::fromLatin1(kPlacesStop), stop);
        children[size_t(i)].Process = std::make_unique<QProcess>();
        QProcess &process = *children[size_t(i)].Process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--gtest_filter=ETPPlacesChild.*")});
    }
    // Stopped once all have joined (or could not).
    QElapsedTimer timer;
    timer.start();
    bool stopped = false;
    for (;;) {
        int joined = 0;
        int running = 0;
        for (PlacesChild &child : children) {
            child.Process->waitForReadyRead(20);
            PlacesRead(child);
            joined += child.JoinedMs >= 0 ? 1 : 0;
            running += child.Process->state() != QProcess::NotRunning ? 1 : 0;
        }
        if (!stopped && (joined == kPlacesStations || running < kPlacesStations ||
                         timer.elapsed() > kPlacesJoinBoundMs + 30000)) {
            WriteStoreTestFile(stop, "stop");
            stopped = true;
        }
        if (running == 0 || timer.elapsed() > 240000)
            break;
    }
    std::vector<qint64> times;
    qint64 longestAsk = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        PlacesChild &child = children[i];
        if (!child.Process->waitForFinished(10000))
            child.Process->kill();
        child.Process->waitForFinished();
        PlacesRead(child);
        EXPECT_EQ(child.Process->exitCode(), 0) << i << ": " << child.Said.toStdString();
        EXPECT_GE(child.JoinedMs, 0) << i << ": " << child.Said.toStdString();
        EXPECT_LE(child.JoinedMs, kPlacesJoinBoundMs) << i;
        EXPECT_TRUE(child.Said.startsWith(QLatin1String("asked "))) << i << ": "
                                                                    << child.Said.toStdString();
        times.push_back(child.JoinedMs);
        const QStringList words = child.Said.split(u' ');
        if (words.size() >= 4 && words[0] == QLatin1String("asked"))
            longestAsk = std::max(longestAsk, words[3].toLongLong());
    }
    std::sort(times.begin(), times.end());
    std::printf("30 workstations on 4 places joined after %lld ms (median), %lld ms (last); "
                "the longest wait for an answer afterwards %lld ms\n",
                static_cast<long long>(times[times.size() / 2]),
                static_cast<long long>(times.back()), static_cast<long long>(longestAsk));
}

namespace
{

// How sixty-four connections of one client hold their places.
struct RenewersCase {
    const char *Name;
    bool Named;      // each greets the server with a name of its own
    int RenewMSecs;  // each asks so often
};

void PrintTo(const RenewersCase &ACase, std::ostream *AStream)
{
    *AStream << ACase.Name;
}

class ETPPlacesRenewers : public testing::TestWithParam<RenewersCase>
{
};

} // namespace

// One client holds sixty-four connections, as many as the server serves,
// each asking one cheap question every few seconds (any request used to
// renew its place), or without a pause of a second ever, naming no
// workstation or each its own. A real workstation (its synchronisation
// thread in a process of its own) saves beside them: its save reaches the
// store (once the server's turn of 10 s is over at the latest).
TEST_P(ETPPlacesRenewers, IdleConnectionsOfOneClientKeepNoWorkstationOut)
{
    if (!EtpStoreServer::Available())
        GTEST_SKIP() << "the ETP server was not built";
    const RenewersCase &test = GetParam();
    EtpStore store;
    ASSERT_TRUE(store.Ready());
    TestFolder folder;
    const QString settings = WriteWorkstationStoreSettings(
        folder.file(QStringLiteral("store.ini")), QStringLiteral("Etp"), store);
    constexpr int Renewers = 64;
    EtpSiege renewers(store.Server().Port(), Renewers, test.RenewMSecs,
                      EtpSiege::Renewal{store.Params().Account, store.Params().Password,
                                        test.Named});
    // All of them served: every place taken.
    const int most = test.Named ? Renewers : 4;
    ASSERT_TRUE(renewers.WaitServed(most, 20000)) << renewers.Served();
    const QString local = folder.file(QStringLiteral("local"));
    ASSERT_TRUE(QDir().mkpath(local));
    StationProcess station(BuiltFile(TELLOMAR_WORKSTATION_CHILD),
                           {QStringLiteral("station"), local, settings, QStringLiteral("A01")});
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(station.AskLast(QStringLiteral("add g1")).toStdString(), "ok");
    EXPECT_EQ(station.AskLast(QStringLiteral("uploaded")).toStdString(), "ok");
    std::printf("%s: the workstation's save reached the store after %lld ms\n", test.Name,
                static_cast<long long>(timer.elapsed()));
    EXPECT_EQ(station.AskLast(QStringLiteral("quit")).toStdString(), "ok");
}

INSTANTIATE_TEST_SUITE_P(ETPPlaces, ETPPlacesRenewers,
                         testing::Values(RenewersCase{"NoName", false, 5000},
                                         RenewersCase{"EachNamedApart", true, 5000},
                                         RenewersCase{"EachNamedApartNeverIdle", true, 400}),
                         [](const testing::TestParamInfo<RenewersCase> &AInfo) {
                             return std::string(AInfo.param.Name);
                         });
