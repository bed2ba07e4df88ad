// A workstation whose line turned slow (32 KiB/s each way, a throttling
// proxy between it and our ETP server) while another compacted the
// database: its own saves, a few KB, reach the store while it still
// downloads the compaction's data file of a couple of MB, which at that
// rate takes a minute or more; once the line is good again it ends with
// everything the other saved meanwhile, as a fresh workstation sees the
// store. A save it cannot send at all is named in its status bar until it
// goes. Each workstation is a process of its own.
#include "../common/TestFolder.h"
#include "StationGroups.h"
#include "ThrottlingProxy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace
{

// The line when it turned slow, bytes per second each way.
constexpr qint64 SlsRate = 32 * 1024;
// The compaction's data file: a guest with notes of random letters, some
// 2 MB stored: a minute and more at that rate.
constexpr int SlsBulkChars = 3500000;
// The saves of the slow workstation, and the bound in which they reach the
// store while its download goes on.
constexpr int SlsSaves = 3;
constexpr int SlsSavesBoundSeconds = 30;
// The other workstation's saves after its compaction.
constexpr int SlsOtherSaves = 10;

// The transaction files of a machine on the store.
int SlsStoreTransactionsOf(const QString &AFolder, const QString &AMachine)
{
    return int(QDir(AFolder)
                   .entryList({QStringLiteral("*") + AMachine + QStringLiteral(".ts")}, QDir::Files)
                   .size());
}

// Asks AStation "status" until the text satisfies AWanted; false after
// ASeconds.
bool SlsStatusBecomes(StationProcess &AStation, const std::function<bool(const QString &)> &AWanted,
                     int ASeconds, QString *AShown = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const QString status = AStation.AskLine(QStringLiteral("status"), QStringLiteral("status"));
        if (AShown)
            *AShown = status;
        if (AWanted(status))
            return true;
        if (timer.elapsed() > ASeconds * 1000)
            return false;
        QThread::msleep(200);
    }
}

// Every guest as a station prints them, without its last line ("ok").
QStringList SlsGuests(const QStringList &AAnswer)
{
    QStringList lines = AAnswer;
    if (!lines.isEmpty())
        lines.removeLast();
    return lines;
}

// Our ETP server, reached directly and through a line whose rates the test
// sets (unlimited at first), and workstations in folders of their own.
struct SlsStore {
    TestFolder Folder;
    StoreTest::EtpStore Store;
    StoreTest::ThrottlingProxy Line{Store.Params().Port, 0, 0};
    QString Direct; // the settings of a child workstation: directly
    QString Slow;   // through the line

    SlsStore()
    {
        Direct = StoreTest::WriteWorkstationStoreSettings(
            Folder.path() + QStringLiteral("/direct.ini"), QStringLiteral("Etp"), Store);
        const int port = Store.Params().Port;
        Store.Params().Port = Line.Port();
        Slow = StoreTest::WriteWorkstationStoreSettings(Folder.path() + QStringLiteral("/slow.ini"),
                                                        QStringLiteral("Etp"), Store);
        Store.Params().Port = port;
    }
    bool Ready() const { return Store.Ready() && Line.Ready(); }
    // A workstation child in AMode ("station", "final") as AMachine.
    std::unique_ptr<StationProcess> Start(const QString &AMode, const QString &AMachine,
                                          const QString &ASettings) const
    {
        QDir().mkpath(Folder.path() + u'/' + AMachine);
        return std::make_unique<StationProcess>(
            BuiltFile(TELLOMAR_WORKSTATION_CHILD),
            QStringList{AMode, Folder.path() + u'/' + AMachine, ASettings, AMachine});
    }
};

} // namespace

TEST(SlowLineSaves, OwnSavesReachTheStoreWhileALongDownloadGoesOn)
{
    if (!StoreTest::EtpStoreServer::Available())
        GTEST_SKIP() << "our ETP server is not built";
    SlsStore stores;
    ASSERT_TRUE(stores.Ready());
    StoreTest::ThrottlingProxy &line = stores.Line;
    StoreTest::EtpStore &store = stores.Store;
    const auto other = stores.Start(QStringLiteral("station"), QStringLiteral("C01"), stores.Direct);
    const auto slowOne = stores.Start(QStringLiteral("station"), QStringLiteral("W02"), stores.Slow);

    // Both know the database while the line is good.
    ASSERT_EQ(other->AskLast(QStringLiteral("add c")), "ok");
    ASSERT_EQ(other->AskLast(QStringLiteral("add big")), "ok");
    ASSERT_EQ(other->AskLast(QStringLiteral("fill big Notes %1 7").arg(SlsBulkChars)), "ok");
    ASSERT_EQ(other->AskLast(QStringLiteral("uploaded")), "ok");
    ASSERT_EQ(slowOne->AskLast(QStringLiteral("add w")), "ok");
    ASSERT_EQ(slowOne->AskLast(QStringLiteral("settle")), "ok");
    ASSERT_EQ(slowOne->AskLine(QStringLiteral("show big Name"), QStringLiteral("value")), "big");

    // The line turns slow while the other compacts and saves on.
    line.SetRates(SlsRate, SlsRate);
    ASSERT_EQ(other->AskLast(QStringLiteral("compact")), "ok");
    for (int k = 1; k <= SlsOtherSaves; ++k)
        ASSERT_EQ(other->AskLast(QStringLiteral("set c Notes c-%1").arg(k)), "ok");
    ASSERT_EQ(other->AskLast(QStringLiteral("uploaded")), "ok");

    // The slow one is fetching the compaction's data file when it saves.
    QString shown;
    ASSERT_TRUE(SlsStatusBecomes(
        *slowOne, [](const QString &AStatus) { return AStatus.startsWith(QStringLiteral("Получение")); },
        60, &shown))
        << shown.toStdString();
    const int before = SlsStoreTransactionsOf(store.Folder(), QStringLiteral("W02"));
    QElapsedTimer saved;
    saved.start();
    const QString padding(3000, u'w');
    for (int k = 1; k <= SlsSaves; ++k)
        ASSERT_EQ(slowOne->AskLast(QStringLiteral("set w Notes w-%1-").arg(k) + padding), "ok");
    while (SlsStoreTransactionsOf(store.Folder(), QStringLiteral("W02")) < before + SlsSaves &&
           saved.elapsed() < SlsSavesBoundSeconds * 1000)
        QThread::msleep(100);
    EXPECT_EQ(SlsStoreTransactionsOf(store.Folder(), QStringLiteral("W02")), before + SlsSaves)
        << "the saves were not on the store " << SlsSavesBoundSeconds << " s after they were made";
    // The download takes twice the bound at the least: the saves did not
    // wait for it.
    qint64 stored = 0;
    for (const QFileInfo &file :
         QDir(store.Folder()).entryInfoList({QStringLiteral("*.dax")}, QDir::Files))
        stored += file.size();
    EXPECT_GE(stored, 2 * SlsRate * SlsSavesBoundSeconds);

    // The line good again: the slow one ends with all the other saved, and
    // with what a fresh workstation finds on the store.
    line.SetRates(0, 0);
    ASSERT_EQ(slowOne->AskLast(QStringLiteral("uploaded")), "ok");
    ASSERT_TRUE(slowOne->Ask(QStringLiteral("settle")).contains(QStringLiteral("settled")));
    EXPECT_EQ(slowOne->AskLine(QStringLiteral("show c Notes"), QStringLiteral("value")),
              QStringLiteral("c-%1").arg(SlsOtherSaves));
    EXPECT_TRUE(slowOne->AskLine(QStringLiteral("show w Notes"), QStringLiteral("value"))
                    .startsWith(QStringLiteral("w-%1-").arg(SlsSaves)));
    const QStringList held = SlsGuests(slowOne->Ask(QStringLiteral("dump")));
    const auto fresh = stores.Start(QStringLiteral("final"), QStringLiteral("F03"), stores.Direct);
    QStringList loaded = fresh->Answer();
    ASSERT_TRUE(loaded.contains(QStringLiteral("end"))) << loaded.join(u' ').toStdString();
    loaded = loaded.mid(0, loaded.indexOf(QStringLiteral("end")));
    EXPECT_EQ(held.size(), 3);
    EXPECT_EQ(held, loaded);
}

// A line that carries nothing: the save stays here, and the status bar
// names it (in Russian, the count first) until the line comes back and it
// goes.
TEST(SlowLineSaves, ASaveThatCannotGoIsNamedUntilItGoes)
{
    if (!StoreTest::EtpStoreServer::Available())
        GTEST_SKIP() << "our ETP server is not built";
    SlsStore stores;
    ASSERT_TRUE(stores.Ready());
    StoreTest::ThrottlingProxy &line = stores.Line;
    const std::unique_ptr<StationProcess> slowOne =
        stores.Start(QStringLiteral("station"), QStringLiteral("W02"), stores.Slow);
    StationProcess &station = *slowOne;
    ASSERT_EQ(station.AskLast(QStringLiteral("add w")), "ok");
    ASSERT_EQ(station.AskLast(QStringLiteral("uploaded")), "ok");

    // Every connection is cut at its first byte.
    line.SetCutAfter(1);
    line.CutNow();
    ASSERT_EQ(station.AskLast(QStringLiteral("set w Notes kept")), "ok");
    ASSERT_EQ(station.AskLast(QStringLiteral("set w Phone kept")), "ok");
    const auto named = [](const QString &AStatus) {
        return AStatus.startsWith(QStringLiteral("2 изменения не удаётся отправить на сервер"));
    };
    QString shown;
    EXPECT_TRUE(SlsStatusBecomes(station, named, 60, &shown)) << shown.toStdString();
    EXPECT_EQ(SlsStoreTransactionsOf(stores.Store.Folder(), QStringLiteral("W02")), 1);

    line.SetCutAfter(0);
    ASSERT_EQ(station.AskLast(QStringLiteral("uploaded")), "ok");
    EXPECT_TRUE(SlsStatusBecomes(
        station, [&](const QString &AStatus) { return !named(AStatus); }, 60, &shown))
        << shown.toStdString();
    EXPECT_EQ(SlsStoreTransactionsOf(stores.Store.Folder(), QStringLiteral("W02")), 3);
}
