// Our ETP server run under a limit of its address space (prlimit sets it
// before the server starts) while many clients press on it at once:
// strangers that drip, strangers from two more addresses that send all a
// stranger may, clients with the account whose requests carry the longest
// arguments taken, and clients listing a folder of many long names, each on
// a new connection. Whatever it has no memory for ends that connection; the
// server goes on, and serves a workstation's worker meanwhile and after.
#include "../base/TestLog.h"
#include "EtpSiege.h"
#include "StoreKinds.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <csignal>

using namespace StoreTest;

namespace
{

// A request of the account on a new connection, again and again until
// AStop: its answer read (or the connection closed).
void AsSpaceAskAgain(int APort, const char *ASource, const QByteArray &ARequest,
                     const std::atomic<bool> &AStop, std::atomic<int> &AAnswered)
{
    while (!AStop.load()) {
        ETPRawClient client(APort, ASource);
        client.SetSendTimeout(3000);
        if (!client.Connected()) {
            QThread::msleep(20);
            continue;
        }
        client.Send(ARequest);
        if (!client.ReceiveLine(5000).isEmpty())
            ++AAnswered;
    }
}

// Whether the process APid still runs (a zombie has ended).
bool AsSpaceRuns(qint64 APid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(APid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(')');
    return end > 0 && text.size() > end + 2 && text[end + 2] != 'Z' && text[end + 2] != 'X';
}

struct AsSpaceCase {
    const char *Name;
    int LimitMiB;
};

void PrintTo(const AsSpaceCase &ACase, std::ostream *AStream)
{
    *AStream << ACase.Name;
}

class ETPSiegeAddressSpace : public testing::TestWithParam<AsSpaceCase>
{
};

} // namespace

TEST_P(ETPSiegeAddressSpace, TheServerEndsConnectionsItHasNoMemoryForAndServesOn)
{
    if (!EtpStoreServer::Available())
        GTEST_SKIP() << "the ETP server was not built";
    const QString prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
    if (prlimit.isEmpty())
        GTEST_SKIP() << "prlimit (util-linux) is missing";
    const AsSpaceCase &test = GetParam();
    TestLog log;
    EtpStore store({}, {},
                   {prlimit, QStringLiteral("--as=%1").arg(qint64(test.LimitMiB) << 20),
                    QStringLiteral("--")});
    ASSERT_TRUE(store.Ready());
    const int port = store.Server().Port();
    const qint64 pid = store.Server().Pid();
    // A folder whose listing is long: 4,000 names of 200 characters.
    const QString many = store.Folder() + QStringLiteral("/many");
    ASSERT_TRUE(QDir().mkpath(many));
    for (int i = 0; i < 4000; ++i)
        WriteStoreTestFile(many + u'/' + QString::number(i).rightJustified(200, u'n'), {});
    const QByteArray credentials = store.Params().Account.toUtf8() + "\r\n" +
                                   store.Params().Password.toUtf8() + "\r\n";
    const QByteArray greedy = "cm2 getfiles 0A0B0C 64\r\n" + credentials + "\r\n" +
                              QByteArray(QByteArray(65000, 'a') + "\r\n").repeated(61);
    const QByteArray listing = "cm2 getfiles 0A0B0D 5\r\n" + credentials + "many\r\n\r\n1\r\n";
    // What a stranger may send before it names an account, from its own
    // address.
    const QByteArray stranger = "cm2 getfiles 0A0B0E 64\r\ntellomar\r\n" + QByteArray(3900, 'p');

    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::vector<std::thread> load;
    {
        EtpSiege drippers(port, 64);
        for (int i = 0; i < 12; ++i)
            load.emplace_back([&] { AsSpaceAskAgain(port, nullptr, greedy, stop, answered); });
        for (int i = 0; i < 12; ++i)
            load.emplace_back([&] { AsSpaceAskAgain(port, nullptr, listing, stop, answered); });
        for (const char *source : {"127.0.0.2", "127.0.0.3"})
            for (int i = 0; i < 16; ++i)
                load.emplace_back([&, source] {
                    AsSpaceAskAgain(port, source, stranger, stop, answered);
                });
        // A worker as the program makes one, now and then meanwhile.
        int served = 0;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 8000) {
            TETPServerWorker worker(store.Params());
            worker.SetBusyRetries(0, 10);
            try {
                worker.Connect();
                worker.FileExists(QStringLiteral("none.ts"));
                ++served;
            } catch (const std::exception &) {
            }
            QThread::msleep(200);
        }
        stop.store(true);
        for (std::thread &thread : load)
            thread.join();
        EXPECT_GE(served, 1);
        EXPECT_GE(answered.load(), 1);
        EXPECT_TRUE(AsSpaceRuns(pid));
    }
    // After them all, as before them.
    EXPECT_TRUE(AsSpaceRuns(pid));
    TETPServerWorker worker(store.Params());
    worker.Connect();
    QStringList files;
    worker.ChangeDir(QStringLiteral("many"), false);
    worker.GetFiles(QStringLiteral("*"), files);
    EXPECT_EQ(files.size(), 4000);
}

INSTANTIATE_TEST_SUITE_P(ETPSiege, ETPSiegeAddressSpace,
                         testing::Values(AsSpaceCase{"Limit256MiB", 256},
                                         AsSpaceCase{"Limit1GiB", 1024}),
                         [](const testing::TestParamInfo<AsSpaceCase> &AInfo) {
                             return std::string(AInfo.param.Name);
                         });
