// Our ETP server under siege, beside one workstation's worker: seventy
// strangers that drip requests they never finish, and then sixty-four
// clients with the account (as many as the server serves at once) that drip
// uploads, a byte every 2 s; both connect again at once when closed. Prints
// the time the worker waits to be served (a new connection and one request,
// as the program makes them, told "BUSY" and trying again as it does),
// against the same server without a siege, and the ratio. The goal: served
// within 2 s.
//
// Then a new workstation joins a store of one large data file (12 MB) over
// a slow line (16 KiB/s, a throttling proxy), its pass tried again after
// every failure as the program does: prints the time to join against the
// size over the rate (the goal: about that). Before, the server cut such a
// stream behind 64 KiB/s and every try began at byte 0: it never joined.
//
// How the places are shared: thirty workstations (each a worker of its own
// name on a thread) come at once to a server of four places, join (list the
// store, fetch its four files of 256 KiB, put one of their own) and stay,
// asking every second, until all have joined: the time each took to join
// (the goal: every one joins). And sixty-four connections of one client,
// as many as the server serves, that keep their places by asking every 5 s,
// without a name or each with one of its own, beside the worker: the time
// it waits to be served (the goal: within 2 s).
//
//   bench_ETPSiegeBench                 every case
//   bench_ETPSiegeBench join [MB [KiB/s]]   only the join, of that size and rate
#include "../tests/sync/DBServerSyncFixture.h"
#include "../tests/sync/EtpSiege.h"
#include "../tests/sync/HostileProxy.h"
#include "../tests/sync/StoreTestServers.h"
#include "../tests/sync/ThrottlingProxy.h"

#include "sync/unDBServerProcessor.h"
#include "sync/workers/unETPServerWorker.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{

struct SiegeTimes {
    std::vector<double> Ms; // of the tries served
    int Failed = 0;
    double Median() const { return Ms.empty() ? 0 : Ms[Ms.size() / 2]; }
    double Worst() const { return Ms.empty() ? 0 : Ms.back(); }
};

// ATries requests, APauseMSecs apart (a siege's turns come in between).
SiegeTimes SiegeServe(const TETPConnectionParams &AParams, int ATries, int APauseMSecs = 0)
{
    SiegeTimes times;
    for (int i = 0; i < ATries; ++i) {
        if (i > 0 && APauseMSecs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(APauseMSecs));
        const auto start = std::chrono::steady_clock::now();
        try {
            TETPServerWorker worker(AParams);
            worker.Connect();
            worker.FileExists(QStringLiteral("none.ts"));
            times.Ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        } catch (const std::exception &) {
            ++times.Failed;
        }
    }
    std::sort(times.Ms.begin(), times.Ms.end());
    return times;
}

void SiegePrint(const char *ACase, const SiegeTimes &ATimes, int ATries)
{
    std::printf("%-34s served %2d of %d, median %8.1f ms, worst %8.1f ms\n", ACase,
                int(ATimes.Ms.size()), ATries, ATimes.Median(), ATimes.Worst());
}

TETPConnectionParams SiegeParams(const StoreTest::EtpStoreServer &AServer)
{
    TETPConnectionParams params;
    params.URL = QStringLiteral("127.0.0.1");
    params.Port = AServer.Port();
    params.Account = AServer.Account();
    params.Password = AServer.Password();
    return params;
}

// A new workstation joins a store of one data file of AMegabytes over a
// line of AKiBPerSecond: its download pass, again after every failure (as
// the program's thread does), until the file is here whole, at most three
// times the size over the rate.
void SiegeJoin(double AMegabytes, int AKiBPerSecond)
{
    StoreTest::EtpStoreServer server;
    const qint64 size = qint64(AMegabytes * 1024 * 1024);
    QByteArray content(size, Qt::Uninitialized);
    QRandomGenerator random(5);
    for (char &c : content)
        c = char(random.bounded(256));
    StoreTest::WriteStoreTestFile(server.StoreFolder() + QStringLiteral("/Gen_1.dax"), content);
    StoreTest::ThrottlingProxy proxy(server.Port(), qint64(AKiBPerSecond) * 1024);
    if (!server.Ready() || !proxy.Ready()) {
        std::fprintf(stderr, "the ETP server or the proxy did not start\n");
        return;
    }
    TETPConnectionParams params = SiegeParams(server);
    params.Port = proxy.Port();
    TestFolder folder;
    SyncTest::TestDataBase database(folder.path());
    StoreTest::ProxyProcessor joiner(
        &database, [params] { return std::make_unique<TETPServerWorker>(params); });
    const double expected = double(size) / (AKiBPerSecond * 1024.0);
    QElapsedTimer timer;
    timer.start();
    int passes = 0;
    bool joined = false;
    while (!joined && timer.elapsed() < qint64(expected * 3000) + 60000) {
        ++passes;
        try {
            joiner.Connect();
            TDBServerPassResult pass;
            joiner.SynchronizeDataBaseFiles(true, false, pass);
            joined = pass.DataFilesChanged;
        } catch (const std::exception &) {
            try {
                joiner.Disconnect();
            } catch (const std::exception &) {
            }
            joiner.RecreateController();
            QThread::msleep(100);
        }
    }
    const double took = timer.elapsed() / 1000.0;
    std::printf("new workstation joins %.1f MB at %d KiB/s (passes %d): %s in %.0f s; size over "
                "the rate %.0f s, ratio %.2f\n",
                AMegabytes, AKiBPerSecond, passes, joined ? "joined" : "NOT joined", took, expected,
                took / expected);
}

// Thirty workstations on four places: the time each took to join.
void SiegeThirtyOnFour()
{
    constexpr int Stations = 30;
    constexpr int Files = 4;
    StoreTest::EtpStoreServer server({}, {QStringLiteral("--max-connections"), QStringLiteral("4")});
    if (!server.Ready()) {
        std::fprintf(stderr, "the ETP server did not start\n");
        return;
    }
    for (int i = 0; i < Files; ++i)
        StoreTest::WriteStoreTestFile(server.StoreFolder() + QStringLiteral("/000%1.dax").arg(i),
                                      QByteArray(256 * 1024, char('a' + i)));
    const TETPConnectionParams params = SiegeParams(server);
    std::atomic<int> joined{0};
    SiegeTimes times;
    std::vector<double> joinMs(Stations, -1);
    std::vector<std::thread> stations;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Stations; ++i)
        stations.emplace_back([&, i] {
            TETPServerWorker worker(params);
            worker.SetWorkstationName(QStringLiteral("station-%1").arg(i));
            try {
                worker.Connect();
                QStringList files;
                worker.GetFiles(QStringLiteral("*.dax"), files);
                for (const QString &file : std::as_const(files)) {
                    QByteArray data;
                    worker.Download(file, data, false, 0);
                }
                QBuffer own;
                own.setData(QByteArray(16 * 1024, 'w'));
                own.open(QIODevice::ReadOnly);
                worker.Upload(own, QStringLiteral("station-%1.ts").arg(i), {});
                joinMs[size_t(i)] = std::chrono::duration<double, std::milli>(
                                        std::chrono::steady_clock::now() - start)
                                        .count();
                ++joined;
                while (joined.load() < Stations &&
                       std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
                    QThread::msleep(1000);
                    worker.FileExists(QStringLiteral("Changer"));
                }
            } catch (const std::exception &) {
                ++joined; // given up: counted, so the others stop
            }
        });
    for (std::thread &station : stations)
        station.join();
    for (double ms : joinMs) {
        if (ms >= 0)
            times.Ms.push_back(ms);
        else
            ++times.Failed;
    }
    std::sort(times.Ms.begin(), times.Ms.end());
    std::printf("30 workstations on 4 places, time to join from their common start:\n");
    SiegePrint("joined", times, Stations);
    std::printf("goal: every workstation joins: %s\n", times.Failed == 0 ? "met" : "NOT met");
}

// Sixty-four connections of one client that keep their places by asking
// every 5 s, beside the worker.
void SiegeRenewers(const TETPConnectionParams &AParams, int ATries)
{
    constexpr int Renewers = 64;
    for (const bool named : {false, true}) {
        SiegeTimes besieged;
        int served = 0;
        {
            StoreTest::EtpSiege renewers(AParams.Port, Renewers, 5000,
                                         StoreTest::EtpSiege::Renewal{AParams.Account,
                                                                      AParams.Password, named});
            renewers.WaitServed(named ? Renewers : 4, 20000);
            served = renewers.Served();
            besieged = SiegeServe(AParams, ATries, 500);
        }
        char name[64];
        std::snprintf(name, sizeof name, "beside %d renewers %s (%d served)", Renewers,
                      named ? "named apart" : "without a name", served);
        SiegePrint(name, besieged, ATries);
        const bool met = besieged.Failed == 0 && besieged.Worst() < 2000;
        std::printf("goal: every try served within 2000 ms: %s\n", met ? "met" : "NOT met");
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1 && args[1] == QLatin1String("join")) {
        SiegeJoin(args.size() > 2 ? args[2].toDouble() : 12,
                  args.size() > 3 ? args[3].toInt() : 16);
        return 0;
    }
    constexpr int Tries = 30;
    constexpr int Strangers = 70;
    constexpr int Drippers = 64;
    StoreTest::EtpStoreServer server;
    if (!server.Ready()) {
        std::fprintf(stderr, "the ETP server did not start\n");
        return 1;
    }
    const TETPConnectionParams params = SiegeParams(server);

    const SiegeTimes quiet = SiegeServe(params, Tries);
    std::printf("ETP worker to be served (new connection and one request):\n");
    SiegePrint("quiet server", quiet, Tries);
    const struct {
        const char *Case;
        int Clients;
        int DripMSecs;
        QByteArray Head;
    } sieges[] = {
        {"slow strangers", Strangers, 250, {}},
        {"dripping uploads", Drippers, 2000,
         StoreTest::EtpSiege::UploadHead(params.Account, params.Password, 1 << 20)},
    };
    for (const auto &siegeCase : sieges) {
        SiegeTimes besieged;
        int open = 0;
        {
            StoreTest::EtpSiege siege(server.Port(), siegeCase.Clients, siegeCase.DripMSecs,
                                      siegeCase.Head);
            siege.WaitOpen(siegeCase.Clients - 5, 10000);
            // The drippers' streams under way.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            open = siege.Open();
            // Over 15 s: past the drippers' first 10 s and their coming back.
            besieged = SiegeServe(params, Tries, 500);
        }
        char name[64];
        std::snprintf(name, sizeof name, "beside %d %s (%d open)", siegeCase.Clients,
                      siegeCase.Case, open);
        SiegePrint(name, besieged, Tries);
        const double ratio = quiet.Median() > 0 ? besieged.Median() / quiet.Median() : 0;
        const bool met = besieged.Failed == 0 && besieged.Worst() < 2000;
        std::printf("ratio besieged/quiet (median) %.2f; goal: every try served within 2000 ms: "
                    "%s\n",
                    ratio, met ? "met" : "NOT met");
    }
    SiegeRenewers(params, Tries);
    SiegeThirtyOnFour();
    SiegeJoin(12, 16);
    return 0;
}
