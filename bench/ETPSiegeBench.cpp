// Our ETP server under siege: seventy strangers that drip requests they never
// finish and connect again at once when closed, beside one workstation's
// worker. Prints the time the worker waits to be served (a new connection
// and one request, as the program makes them, told "BUSY" and trying again
// as it does), against the same server without the siege, and the ratio.
// The goal: served within 2 s.
#include "../tests/sync/EtpSiege.h"
#include "../tests/sync/StoreTestServers.h"

#include "sync/workers/unETPServerWorker.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{

struct SiegeTimes {
    std::vector<double> Ms; // of the tries served
    int Failed = 0;
    double Median() const { return Ms.empty() ? 0 : Ms[Ms.size() / 2]; }
    double Worst() const { return Ms.empty() ? 0 : Ms.back(); }
};

SiegeTimes SiegeServe(const TETPConnectionParams &AParams, int ATries)
{
    SiegeTimes times;
    for (int i = 0; i < ATries; ++i) {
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int Tries = 30;
    constexpr int Strangers = 70;
    StoreTest::EtpStoreServer server;
    if (!server.Ready()) {
        std::fprintf(stderr, "the ETP server did not start\n");
        return 1;
    }
    TETPConnectionParams params;
    params.URL = QStringLiteral("127.0.0.1");
    params.Port = server.Port();
    params.Account = server.Account();
    params.Password = server.Password();

    const SiegeTimes quiet = SiegeServe(params, Tries);
    SiegeTimes besieged;
    int open = 0;
    {
        StoreTest::EtpSiege siege(server.Port(), Strangers);
        siege.WaitOpen(Strangers - 5, 10000);
        open = siege.Open();
        besieged = SiegeServe(params, Tries);
    }
    std::printf("ETP worker to be served (new connection and one request):\n");
    SiegePrint("quiet server", quiet, Tries);
    char siegeCase[64];
    std::snprintf(siegeCase, sizeof siegeCase, "beside %d slow strangers (%d open)", Strangers,
                  open);
    SiegePrint(siegeCase, besieged, Tries);
    const double ratio = quiet.Median() > 0 ? besieged.Median() / quiet.Median() : 0;
    const bool met = besieged.Failed == 0 && besieged.Worst() < 2000;
    std::printf("ratio besieged/quiet (median) %.2f; goal: every try served within 2000 ms: %s\n",
                ratio, met ? "met" : "NOT met");
    return 0;
}
