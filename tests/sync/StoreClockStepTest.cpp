// A setting of the computer's clock while the synchronisation runs: every
// time on the store is judged by the store's clock, which runs on by a
// steady clock between measurements, so that a step of the computer's clock
// either way makes no young "Changer" trusted, no live lock stale, no
// workstation on line or away, no leftover old, and no touch stamped off;
// the step is noticed and the store's clock measured again at once.
#include "../base/TestLog.h"
#include "DBServerSyncFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace SyncTest;

namespace
{

struct StcStep {
    const char *Name;
    double Seconds;
};

constexpr StcStep StcSteps[] = {
    {"forward 15 s", 15},
    {"back 15 s", -15},
    {"forward 10 min", 600},
    {"back 10 min", -600},
};

// A processor on a folder store whose clock has a steady clock beside it,
// the store's clock measured.
struct StcStation : FolderStation {
    StcStation() : FolderStation(true) { Processor->MeasureStoreClock(); }
    // Seconds the store's clock as the processor knows it is off the real
    // one (the folder store's clock is this computer's).
    double StoreClockError() const
    {
        return (Processor->StoreNow() - TDateTimeObject::LocalToGMT(MachineLocalDateTime())) *
               86400.0;
    }
};

} // namespace

TEST(StoreClockStep, StoreTimesAreJudgedAlikeWhicheverWayTheClockWasSet)
{
    for (const StcStep &step : StcSteps) {
        SCOPED_TRACE(step.Name);
        TestLog log;
        StcStation station;
        TDBServerProcessor &processor = *station.Processor;
        WriteFile(station.Remote(QStringLiteral("Gen_2024.dax")));
        ASSERT_NEAR(station.StoreClockError(), 0, 2);
        station.Clock.StepSeconds(step.Seconds);
        EXPECT_NEAR(station.StoreClockError(), 0, 2);

        // "Changer" touched a second ago is too young to trust; ten
        // seconds ago, old enough.
        TDBServerPassResult pass;
        WriteFile(station.Remote(QStringLiteral("Changer")), {});
        SetFileAge(station.Remote(QStringLiteral("Changer")), 1);
        processor.SynchronizeDataBaseFiles(true, true, pass);
        ASSERT_TRUE(pass.Full);
        EXPECT_EQ(processor.LastChangerDateTime(), 0);
        SetFileAge(station.Remote(QStringLiteral("Changer")), 10);
        processor.SynchronizeDataBaseFiles(true, true, pass);
        ASSERT_TRUE(pass.Full);
        EXPECT_NE(processor.LastChangerDateTime(), 0);

        // A lock renewed 30 s ago lives; one of 130 s is a dead holder's.
        WriteFile(station.Remote(QStringLiteral("LockerF00")), "F00.U2.other\r\n");
        SetFileAge(station.Remote(QStringLiteral("LockerF00")), 30);
        const bool takenFromLive = processor.LockServerEx(QStringLiteral("Locker"), 120, false);
        EXPECT_FALSE(takenFromLive);
        if (takenFromLive)
            processor.UnlockServerNow(QStringLiteral("Locker"));
        ASSERT_TRUE(QFileInfo::exists(station.Remote(QStringLiteral("LockerF00"))));
        SetFileAge(station.Remote(QStringLiteral("LockerF00")), 130);
        EXPECT_TRUE(processor.LockServerEx(QStringLiteral("Locker"), 120, false));
        processor.UnlockServerNow(QStringLiteral("Locker"));

        // Presence: renewed 30 s ago on line, 70 s ago away.
        processor.SetUser(QStringLiteral("U1"), true);
        WriteFile(station.Remote(QStringLiteral("U2.online")), {});
        SetFileAge(station.Remote(QStringLiteral("U2.online")), 30);
        WriteFile(station.Remote(QStringLiteral("U3.online")), {});
        SetFileAge(station.Remote(QStringLiteral("U3.online")), 70);
        processor.InformUserOnline();
        EXPECT_EQ(processor.OnlineUsers(), TIDs{QStringLiteral("U2")});

        // Leftovers: 50 minutes old stay, 70 minutes old go.
        WriteFile(station.Remote(QStringLiteral("A{G}1.uploading")));
        SetFileAge(station.Remote(QStringLiteral("A{G}1.uploading")), 50 * 60);
        WriteFile(station.Remote(QStringLiteral("B{G}1.uploading")));
        SetFileAge(station.Remote(QStringLiteral("B{G}1.uploading")), 70 * 60);
        EXPECT_EQ(processor.DeleteStoreLeftovers(), QStringList{QStringLiteral("B{G}1.uploading")});

        // A save's touch carries the store's time.
        WriteFile(station.Local(QStringLiteral("A{Gen}1.ts")));
        WriteFile(station.Local(QStringLiteral("A{Gen}1.upload")));
        processor.SynchronizeDataBaseFiles(true, true, pass);
        const QDateTime touched =
            QFileInfo(station.Remote(QStringLiteral("Changer"))).lastModified().toUTC();
        EXPECT_NEAR(double(touched.msecsTo(QDateTime::currentDateTimeUtc())) / 1000, 0, 2);

        // The step is noticed, and the store's clock measured again at once.
        EXPECT_TRUE(processor.StoreClockStepped());
        processor.MeasureStoreClockIfDue();
        EXPECT_TRUE(log.Text().contains(QStringLiteral("ServerSync.ClockStepped")));
        EXPECT_FALSE(processor.StoreClockStepped());
        EXPECT_NEAR(station.StoreClockError(), 0, 2);
        EXPECT_NEAR(processor.StoreClockOffset() * 86400, -step.Seconds, 2);
    }
}

// A workstation waiting for a lock its holder keeps renewing waits on when
// its computer's clock is set forward past the lock's seconds meanwhile.
TEST(StoreClockStep, AWaitForALiveLockOutlastsASettingOfTheClock)
{
    TestLog log;
    StcStation station;
    const QString holder = station.Remote(QStringLiteral("LockerF00"));
    WriteFile(holder, "F00.U2.other\r\n");
    int sleeps = 0;
    qint64 renewed = station.Clock.SteadyMSecs;
    // Every pause of the waiter: the time goes on; the holder renews its
    // lock every 30 s by the store's clock, as holders do, and lets it go
    // after a while.
    station.Clock.OnSleep = [&](int AMSecs) {
        station.Clock.AddSeconds(AMSecs / 1000.0);
        if (++sleeps == 10)
            station.Clock.StepSeconds(600);
        // Let go after a while (at once when the waiter took it meanwhile:
        // the holder then waits for it in vain).
        if (sleeps == 80 || !QFileInfo::exists(holder)) {
            QFile::remove(holder);
            return;
        }
        if (station.Clock.SteadyMSecs - renewed >= 30000) {
            renewed = station.Clock.SteadyMSecs;
            SetFileAge(holder, -station.StoreClockError());
        }
    };
    EXPECT_TRUE(station.Processor->LockServerEx(QStringLiteral("Locker"), 120, true));
    EXPECT_GE(sleeps, 80);
    EXPECT_FALSE(log.Text().contains(QStringLiteral("DeletingLocker")));
    station.Processor->UnlockServerNow(QStringLiteral("Locker"));
}
