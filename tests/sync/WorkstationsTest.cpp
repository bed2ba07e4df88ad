// Workstations as real processes sharing one store (a folder, or a store
// server of each kind: FTP, the command scripts, ETP, Yandex.Disk): three
// (or four) commit while another keeps compacting, each killed with
// SIGKILL at chosen store operations (listings and uploads; the compactor's
// uploads are its compaction's result and commit) and started again.
// The store server itself may be killed with SIGKILL while they work and
// started again, and the workstations' clocks may be minutes or hours apart.
// At the end every workstation holds the same guests, running as when
// loaded afresh; every commit any of them reported is there exactly once,
// and the shared guest's visits, raised by every writer, add up to the
// raises each writer counted.
#include "../common/TestFolder.h"
#include "../common/TestPaths.h"
#include "StoreKinds.h"
#include "StoreTestServers.h"

#include "base/files/cuIniFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace
{

constexpr int kWsCommits = 60;
constexpr int kWsSecondsAtMost = 90;

// One workstation: its folder, the kills it suffers in turn, what it said.
struct WsStation {
    QString Mode; // "commit" or "compact"
    bool Uploaded = false; // its run reported all it committed uploaded
    QString Machine;
    QString Prefix;
    QStringList Kills; // one per start; the last start is never killed
    int ClockSeconds = 0; // how far its computer's clock is off
    int Commits = 0;
    QString Local;
    std::unique_ptr<QProcess> Process;
    int Starts = 0;
    int Killed = 0;
    int Done = 0; // the highest commit reported
    bool Finished = false;
    QByteArray Pending;
    QString Errors;
    QStringList Running; // what its last run showed once stopped ("row " lines)
};

void WsSet(WsStation &AStation, const QString &AMode, const QString &AMachine,
           const QString &APrefix, const QStringList &AKills)
{
    AStation.Mode = AMode;
    AStation.Machine = AMachine;
    AStation.Prefix = APrefix;
    AStation.Kills = AKills;
}

// The station's computer clock, AClockSeconds off.
void WsSetClock(QProcess &AProcess, int AClockSeconds)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WS_CLOCK_SECONDS"), QString::number(AClockSeconds));
    AProcess.setProcessEnvironment(env);
}

void WsStart(WsStation &AStation, const QString &AStore)
{
    const QString kill =
        AStation.Starts < AStation.Kills.size() ? AStation.Kills[AStation.Starts] : QStringLiteral("-");
    ++AStation.Starts;
    AStation.Process = std::make_unique<QProcess>();
    WsSetClock(*AStation.Process, AStation.ClockSeconds);
    QStringList args{AStation.Mode, AStation.Local, AStore, AStation.Machine};
    if (AStation.Mode == QLatin1String("commit"))
        args << AStation.Prefix << QString::number(AStation.Commits);
    // Each stays until stopped and shows what it holds then.
    args << kill << QStringLiteral("stay");
    AStation.Uploaded = false;
    AStation.Running.clear();
    AStation.Process->start(BuiltFile(TELLOMAR_WORKSTATION_CHILD), args);
}

// Reads what the station said so far.
void WsRead(WsStation &AStation)
{
    AStation.Pending += AStation.Process->readAllStandardOutput();
    AStation.Errors += QString::fromUtf8(AStation.Process->readAllStandardError());
    qsizetype end;
    while ((end = AStation.Pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(AStation.Pending.left(end));
        AStation.Pending.remove(0, end + 1);
        if (line.startsWith(QLatin1String("done ")))
            AStation.Done = std::max(AStation.Done, line.mid(5).toInt());
        else if (line == QLatin1String("uploaded"))
            AStation.Uploaded = true;
        else if (line.startsWith(QLatin1String("row ")))
            AStation.Running << line.mid(4);
    }
}

// Starts every workstation's "final" run at once; the guests each printed.
std::vector<QStringList> WsFinal(const std::vector<WsStation> &AStations, const QString &AStore,
                                 QString &AErrors)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const WsStation &station : AStations) {
        processes.push_back(std::make_unique<QProcess>());
        WsSetClock(*processes.back(), station.ClockSeconds);
        processes.back()->start(BuiltFile(TELLOMAR_WORKSTATION_CHILD),
                                {QStringLiteral("final"), station.Local, AStore, station.Machine});
    }
    std::vector<QStringList> dumps;
    for (auto &process : processes) {
        if (!process->waitForFinished(90000)) {
            process->kill();
            process->waitForFinished();
        }
        AErrors += QString::fromUtf8(process->readAllStandardError());
        QStringList lines = QString::fromUtf8(process->readAllStandardOutput()).split(u'\n');
        lines.removeAll(QString());
        if (lines.isEmpty() || lines.last() != QLatin1String("end")) {
            dumps.push_back({QStringLiteral("no end")});
            continue;
        }
        lines.removeLast();
        dumps.push_back(lines);
    }
    return dumps;
}

} // namespace

// Runs the committers (one less than the kill lists) and the compactor (the
// last) with their kill points to the end and compares what every
// workstation holds then.
// AStore: the store the workstations are given (a folder of the test's own
// when empty), AStoreFolder: the folder here that holds what it holds.
// AOnProgress: told the commits the writers reported so far, all together,
// while they run.
// AClockSeconds: how far each workstation's clock is off (none: all right).
static void WsRun(const std::vector<QStringList> &AKills, QString AStore = {},
                  QString AStoreFolder = {}, int ACommits = kWsCommits,
                  const std::function<void(int)> &AOnProgress = {},
                  const std::vector<int> &AClockSeconds = {})
{
    TestFolder folder;
    if (AStore.isEmpty()) {
        AStore = folder.path() + QStringLiteral("/Store/");
        AStoreFolder = AStore;
        QDir().mkpath(AStore);
    }
    const QString &store = AStore;
    const int writers = int(AKills.size()) - 1;
    std::vector<WsStation> stations(AKills.size());
    QStringList prefixes;
    for (int i = 0; i < writers; ++i) {
        prefixes << QString(QChar(u'a' + i));
        WsSet(stations[size_t(i)], QStringLiteral("commit"), QString(3, QChar(u'A' + i)),
              prefixes[i], AKills[size_t(i)]);
    }
    WsSet(stations[size_t(writers)], QStringLiteral("compact"), QString(3, QChar(u'A' + writers)),
          QString(), AKills[size_t(writers)]);
    for (size_t i = 0; i < stations.size() && i < AClockSeconds.size(); ++i)
        stations[i].ClockSeconds = AClockSeconds[i];
    for (WsStation &station : stations) {
        station.Commits = ACommits;
        station.Local = folder.path() + u'/' + station.Machine;
        QDir().mkpath(station.Local);
        WsStart(station, store);
    }

    QElapsedTimer timer;
    timer.start();
    bool stopAsked = false;
    while (timer.elapsed() < kWsSecondsAtMost * 1000) {
        bool running = false;
        for (WsStation &station : stations) {
            if (station.Finished)
                continue;
            station.Process->waitForFinished(20);
            WsRead(station);
            if (station.Process->state() != QProcess::NotRunning) {
                running = true;
                continue;
            }
            if (station.Process->exitStatus() == QProcess::CrashExit) {
                ++station.Killed;
                WsStart(station, store);
                running = true;
                continue;
            }
            EXPECT_EQ(station.Process->exitCode(), 0)
                << station.Machine.toStdString() << ": " << station.Errors.toStdString();
            station.Finished = true;
        }
        if (AOnProgress) {
            int done = 0;
            for (int i = 0; i < writers; ++i)
                done += stations[size_t(i)].Done;
            AOnProgress(done);
        }
        // Once the committers' work is up, every workstation may stop.
        if (!stopAsked && std::all_of(stations.begin(), stations.begin() + writers,
                                      [](const WsStation &S) { return S.Uploaded || S.Finished; })) {
            QFile stop(QDir::cleanPath(AStoreFolder + QStringLiteral("/../stop")));
            stop.open(QIODevice::WriteOnly);
            stopAsked = true;
        }
        if (!running)
            break;
    }
    for (WsStation &station : stations)
        if (!station.Finished) {
            ADD_FAILURE() << station.Machine.toStdString() << " did not finish: "
                          << station.Errors.toStdString();
            station.Process->kill();
            station.Process->waitForFinished();
        }
    // A kill point a run never reaches (its operations went otherwise) is
    // no failure, but most must be reached.
    int killed = 0, planned = 0;
    for (const WsStation &station : stations) {
        killed += station.Killed;
        planned += int(station.Kills.size());
    }
    EXPECT_GE(killed * 2, planned) << killed << " of " << planned << " kills";
    for (int i = 0; i < writers; ++i)
        EXPECT_EQ(stations[size_t(i)].Done, ACommits);

    // Every workstation, started once more, ends with the same guests: each
    // writer's guest with its balance and its commits once each.
    QString errors;
    const std::vector<QStringList> dumps = WsFinal(stations, store, errors);
    for (size_t i = 1; i < dumps.size(); ++i)
        EXPECT_EQ(dumps[i], dumps[0]) << stations[i].Machine.toStdString() << errors.toStdString();
    // What each showed while it ran is what a fresh load shows.
    // (As text: a difference shows as the lines that differ.)
    for (const WsStation &station : stations)
        EXPECT_EQ(station.Running.join(u'\n').toStdString(), dumps[0].join(u'\n').toStdString())
            << station.Machine.toStdString();
    QSet<QString> ids;
    QHash<QString, QString> balances;
    QHash<QString, int> visits;
    for (const QString &line : dumps[0]) {
        const QStringList parts = line.split(u'|');
        EXPECT_FALSE(ids.contains(parts[0])) << parts[0].toStdString();
        ids.insert(parts[0]);
        for (const QString &part : parts) {
            if (part.startsWith(QLatin1String("Balance=")))
                balances.insert(parts[0], part.mid(8));
            if (part.startsWith(QLatin1String("Visits=")))
                visits.insert(parts[0], part.mid(7).remove(u' ').toInt());
        }
    }
    // Every raise of the shared guest is there, whichever clock named it.
    int raised = 0;
    for (const QString &prefix : std::as_const(prefixes))
        raised += visits.value(prefix);
    EXPECT_EQ(visits.value(QStringLiteral("s")), raised) << dumps[0].join(u'\n').toStdString();
    EXPECT_GT(visits.value(QStringLiteral("s")), 0);
    QSet<QString> expected{QStringLiteral("s")};
    for (const QString &prefix : std::as_const(prefixes)) {
        expected.insert(prefix);
        for (int k = 1; k <= ACommits; ++k)
            expected.insert(prefix + u'-' + QString::number(k));
        EXPECT_EQ(balances.value(prefix).section(u',', 0, 0).toInt(), ACommits)
            << prefix.toStdString() << " " << balances.value(prefix).toStdString();
    }
    EXPECT_EQ(ids, expected);
    // The folders with the children's logs, copied where WS_KEEP says, for
    // a look after the run.
    if (qEnvironmentVariableIsSet("WS_KEEP")) {
        const QString keep = QString::fromLocal8Bit(qgetenv("WS_KEEP"));
        QDir().mkpath(keep);
        QStringList args{QStringLiteral("-a"), folder.path()};
        if (!AStoreFolder.startsWith(folder.path()))
            args << AStoreFolder;
        QProcess::execute(QStringLiteral("cp"), args << keep);
    }
    // The compactor's last run carried a compaction through: the store holds
    // its data file and nothing of an unfinished one.
    const QDir storeDir(AStoreFolder);
    EXPECT_FALSE(storeDir.entryList({QStringLiteral("*.dax")}, QDir::Files).isEmpty());
    EXPECT_TRUE(storeDir
                    .entryList({QStringLiteral("*.replacex"), QStringLiteral("CompoundCommit"),
                                QStringLiteral("Locker*")},
                               QDir::Files)
                    .isEmpty());
}

// Kills before uploads, in listings and inside the compaction's upload and
// commit.
TEST(Workstations, KilledWorkstationsAndACompactorEndWithTheSameData)
{
    WsRun({QStringList{"upload:3", "list:2", "upload:9"}, QStringList{"upload:5", "list:1"},
           QStringList{"upload:1", "upload:7"}, QStringList{"upload:1", "upload:3", "list:3"}});
}

// Kills right after an upload, before the workstation notes it: the
// transaction that went up may be merged by a compaction before the writer
// comes back, and must not go up a second time.
TEST(Workstations, KillsAfterUploadsWhileCompacting)
{
    WsRun({QStringList{"upload:4", "upload:8", "list:2"}, QStringList{"upload:6", "upload:4"},
           QStringList{"upload:2", "upload:10"}, QStringList{"upload:2", "list:3"}});
}

// Clocks minutes apart, no time server: the writer "a" (which adds the
// shared guest) 5 minutes ahead, "b" and the compactor 3 minutes behind.
// Edits named before the record they edit still count, and the compactor's
// live lock is never taken for a stale one.
TEST(Workstations, ClocksMinutesApartLoseNoEdit)
{
    WsRun({QStringList{"upload:3", "list:4"}, QStringList{"upload:5"},
           QStringList{"upload:2", "list:3"}, QStringList{"upload:1", "upload:3"}},
          {}, {}, 30, {}, {300, -180, 0, -180});
}

// Five workstations whose clocks are wrong by minutes and hours, no time
// server: four writers, 7 minutes fast, 3 minutes slow, 2 hours fast and
// right, and the compactor 3 minutes slow, all killed at store operations.
// What each writes before its first look at the store (every restart
// commits at once) is named by its wrong clock and named again once the
// clock is checked; every writer also sets the shared guest's phone, one
// field that all of them change. Nothing is lost, doubled or different
// anywhere, running or loaded afresh.
TEST(Workstations, FiveWithClocksHoursApartLoseDoubleAndDivergeNothing)
{
    WsRun({QStringList{"upload:3", "list:4"}, QStringList{"upload:5", "list:2"},
           QStringList{"upload:2", "list:3"}, QStringList{"upload:4"},
           QStringList{"upload:1", "upload:3"}},
          {}, {}, 20, {}, {7 * 60, -3 * 60, 2 * 3600, 0, -3 * 60});
}

// The same over an FTP server (pyftpdlib), fewer commits: every store
// operation is a round trip.
TEST(Workstations, KilledWorkstationsOnAnFTPStoreEndWithTheSameData)
{
    if (!StoreTest::PyFtpTestServer::Available())
        GTEST_SKIP() << "pyftpdlib is not installed";
    StoreTest::PyFtpTestServer server;
    ASSERT_TRUE(server.Ready());
    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(server.Host().section(u':', 1).toInt());
    url.setUserName(server.User());
    url.setPassword(server.Password());
    url.setPath(QStringLiteral("/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("folder"), server.StoreFolder());
    url.setQuery(query);
    WsRun({QStringList{"upload:4"}, QStringList{"upload:3"}, QStringList{"list:1"},
           QStringList{"upload:1"}},
          url.toString(), server.StoreFolder(), 6);
}

namespace
{

// A store server of one kind, the kills its workstations suffer, and the
// moments (commits reported by all writers together) at which the server
// itself is killed with SIGKILL and started again.
struct WsStoreCase {
    const char *Name;
    const char *Kind; // of StoreKinds()
    std::array<QStringList, 4> Kills;
    std::vector<int> ServerKills;
};

void PrintTo(const WsStoreCase &ACase, std::ostream *AStream)
{
    *AStream << ACase.Name;
}

class WorkstationsOnStores : public testing::TestWithParam<WsStoreCase>
{
};

// Commits per writer on a store server: every store operation is a round
// trip, so a few keep a case short.
constexpr int kWsServerCommits = 6;

} // namespace

// The same run on each kind of store server; where the case says so, the
// server is killed mid-work and started again (its clients meet dropped
// connections and refusals until it is back).
TEST_P(WorkstationsOnStores, KilledWorkstationsEndWithTheSameData)
{
    const WsStoreCase &test = GetParam();
    const auto kind = std::find_if(StoreTest::StoreKinds().begin(), StoreTest::StoreKinds().end(),
                                   [&](const StoreTest::StoreKind &AKind) {
                                       return QLatin1String(AKind.Name) ==
                                              QLatin1String(test.Kind);
                                   });
    ASSERT_NE(kind, StoreTest::StoreKinds().end());
    if (!kind->Available())
        GTEST_SKIP() << test.Kind << " cannot run here";
    const std::unique_ptr<StoreTest::Store> store = kind->Make();
    ASSERT_TRUE(store->Ready());
    TestFolder settings;
    const QString file = StoreTest::WriteWorkstationStoreSettings(
        settings.file(QStringLiteral("store.ini")), QLatin1String(test.Kind), *store);
    size_t serverKills = 0;
    int midTransfer = 0;
    const auto onProgress = [&](int ADone) {
        if (serverKills >= test.ServerKills.size() || ADone < test.ServerKills[serverKills])
            return;
        ++serverKills;
        auto *etp = dynamic_cast<StoreTest::EtpStore *>(store.get());
        ASSERT_NE(etp, nullptr);
        // The kill comes right after the server took in the next upload or
        // download, before it answers.
        const qsizetype seen = etp->Server().RequestLines().size();
        QElapsedTimer waiting;
        waiting.start();
        bool transfer = false;
        while (!transfer && waiting.elapsed() < 3000) {
            const QStringList lines = etp->Server().RequestLines();
            for (qsizetype i = seen; i < lines.size() && !transfer; ++i)
                transfer = lines[i].startsWith(QLatin1String("cm2 uploadfile")) ||
                           lines[i].startsWith(QLatin1String("cm2 downloadfile"));
            if (!transfer)
                QThread::msleep(1);
        }
        midTransfer += transfer ? 1 : 0;
        ASSERT_TRUE(etp->Server().Restart());
    };
    WsRun({test.Kills.begin(), test.Kills.end()}, file, store->Folder(), kWsServerCommits,
          onProgress);
    EXPECT_EQ(serverKills, test.ServerKills.size());
    if (!test.ServerKills.empty()) {
        EXPECT_GE(midTransfer, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Workstations, WorkstationsOnStores,
    testing::Values(
        WsStoreCase{"Vsftpd",
                    "Vsftpd",
                    {QStringList{"upload:3"}, QStringList{"list:2"}, QStringList{"upload:4"},
                     QStringList{"upload:1"}},
                    {}},
        WsStoreCase{"HttpScripts",
                    "HttpScripts",
                    {QStringList{"upload:4"}, QStringList{"upload:3"}, QStringList{"list:1"},
                     QStringList{"upload:1"}},
                    {}},
        WsStoreCase{"Etp",
                    "Etp",
                    {QStringList{"list:2"}, QStringList{"upload:4"}, QStringList{"upload:3"},
                     QStringList{"upload:3"}},
                    {}},
        WsStoreCase{"YandexDisk",
                    "YandexDisk",
                    {QStringList{"upload:3"}, QStringList{"upload:2"}, QStringList{"list:2"},
                     QStringList{"upload:1"}},
                    {}},
        WsStoreCase{"EtpServerKilled",
                    "Etp",
                    {QStringList{"upload:2"}, QStringList{}, QStringList{"upload:3"},
                     QStringList{}},
                    {3, 8, 13}}),
    [](const testing::TestParamInfo<WsStoreCase> &AInfo) {
        return std::string(AInfo.param.Name);
    });
