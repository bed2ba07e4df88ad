// Two workstations, each a process of its own, change one guest's comment
// while the store is away: A01 first, B02 five seconds later. A01's clock
// may be wrong (minutes or hours fast with no correction stored, or set
// right with an old correction stored), and it may start while the store is
// away, so that it names its change before it could check its clock. Once
// the store is back, A01, B02 and a workstation that loads everything afresh
// show the same guests, and B02's comment, made later, stands.
#include "../common/TestFolder.h"
#include "../common/TestPaths.h"
#include "StationProcess.h"
#include "StoreKinds.h"

#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace
{

struct LeCase {
    const char *Name;
    const char *Store;     // of StoreTest::StoreKinds(): "Folder" or "Etp"
    int ClockSeconds;      // how far A01's computer clock is off
    int CorrectionSeconds; // the correction A01 starts with
    bool StartsAway;       // A01 starts (a second time) while the store is away
};

void PrintTo(const LeCase &ACase, std::ostream *AStream)
{
    *AStream << ACase.Name;
}

// A child workstation in its "station" mode.
class LeStation
{
public:
    LeStation(const QString &AFolder, const QString &AStore, const QString &AMachine,
              int AClockSeconds = 0, int ACorrectionSeconds = 0)
        : FProcess(BuiltFile(TELLOMAR_WORKSTATION_CHILD),
                   {QStringLiteral("station"), AFolder, AStore, AMachine},
                   Environment(AClockSeconds, ACorrectionSeconds))
    {
    }
    QString Ask(const QString &ACommand) { return FProcess.AskLast(ACommand); }
    // "settled" once synchronised, "unsettled" when it did not get there.
    QString Settle()
    {
        const QStringList lines = FProcess.Ask(QStringLiteral("settle"));
        return lines.size() >= 2 && lines.last() == QLatin1String("ok") ? lines[lines.size() - 2]
                                                                       : lines.join(u' ');
    }
    QString Value(const QString &AGuest, const QString &AField)
    {
        return FProcess.AskLine(QStringLiteral("show ") + AGuest + u' ' + AField,
                                QStringLiteral("value"));
    }
    QStringList Dump()
    {
        QStringList lines = FProcess.Ask(QStringLiteral("dump"));
        if (!lines.isEmpty())
            lines.removeLast();
        return lines;
    }

private:
    static QProcessEnvironment Environment(int AClockSeconds, int ACorrectionSeconds)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WS_CLOCK_SECONDS"), QString::number(AClockSeconds));
        env.insert(QStringLiteral("WS_INACCURACY_SECONDS"), QString::number(ACorrectionSeconds));
        return env;
    }

    StationProcess FProcess;
};

// The store the workstations share, taken away and given back: a folder
// moved aside, or the ETP server stopped.
class LeStore
{
public:
    explicit LeStore(const QString &AKind)
    {
        for (const StoreTest::StoreKind &kind : StoreTest::StoreKinds())
            if (AKind == QLatin1String(kind.Name) && kind.Available())
                FStore = kind.Make();
        if (!FStore || !FStore->Ready())
            return;
        FArgument = StoreTest::WorkstationStoreArgument(
            FSettings.file(QStringLiteral("store.ini")), AKind, *FStore);
    }
    bool Ready() const { return !FArgument.isEmpty(); }
    // What a workstation is given: the folder, or the settings file.
    const QString &Argument() const { return FArgument; }
    void TakeAway()
    {
        if (auto *etp = dynamic_cast<StoreTest::EtpStore *>(FStore.get())) {
            etp->Server().Stop();
            return;
        }
        ASSERT_TRUE(QDir().rename(FStore->Folder(), FStore->Folder() + QStringLiteral(".away")));
    }
    void GiveBack()
    {
        if (auto *etp = dynamic_cast<StoreTest::EtpStore *>(FStore.get())) {
            ASSERT_TRUE(etp->Server().Restart());
            return;
        }
        ASSERT_TRUE(QDir().rename(FStore->Folder() + QStringLiteral(".away"), FStore->Folder()));
    }

private:
    std::unique_ptr<StoreTest::Store> FStore;
    TestFolder FSettings;
    QString FArgument;
};

class LateEdits : public testing::TestWithParam<LeCase>
{
};

} // namespace

TEST_P(LateEdits, EveryWorkstationEndsWithAFreshLoadAndTheLaterEditStands)
{
    const LeCase &test = GetParam();
    LeStore store(QString::fromLatin1(test.Store));
    if (!store.Ready())
        GTEST_SKIP() << test.Store << " cannot run here";
    TestFolder folder;
    const auto local = [&](const char *AMachine) {
        const QString path = folder.path() + u'/' + QString::fromLatin1(AMachine);
        QDir().mkpath(path);
        return path;
    };
    const QString a01 = local("A01");
    LeStation b(local("B02"), store.Argument(), QStringLiteral("B02"));
    ASSERT_EQ(b.Ask(QStringLiteral("add r")), "ok");
    ASSERT_EQ(b.Ask(QStringLiteral("set r Notes начало")), "ok");
    ASSERT_EQ(b.Settle(), "settled");
    // A01's first run takes the guest in.
    auto a = std::make_unique<LeStation>(a01, store.Argument(), QStringLiteral("A01"),
                                         test.ClockSeconds, test.CorrectionSeconds);
    ASSERT_EQ(a->Settle(), "settled");
    ASSERT_EQ(a->Value(QStringLiteral("r"), QStringLiteral("Notes")), "начало");
    if (test.StartsAway)
        a.reset(); // ended: what it learnt of its clock is not kept

    store.TakeAway();
    if (test.StartsAway)
        a = std::make_unique<LeStation>(a01, store.Argument(), QStringLiteral("A01"),
                                        test.ClockSeconds, test.CorrectionSeconds);
    EXPECT_EQ(a->Ask(QStringLiteral("set r Notes A01")), "ok");
    QThread::sleep(5);
    EXPECT_EQ(b.Ask(QStringLiteral("set r Notes B02")), "ok");
    store.GiveBack();

    EXPECT_EQ(a->Settle(), "settled");
    EXPECT_EQ(b.Settle(), "settled");
    EXPECT_EQ(a->Settle(), "settled");
    LeStation fresh(local("C03"), store.Argument(), QStringLiteral("C03"));
    ASSERT_EQ(fresh.Settle(), "settled");
    const QStringList loaded = fresh.Dump();
    EXPECT_EQ(fresh.Value(QStringLiteral("r"), QStringLiteral("Notes")), "B02");
    EXPECT_EQ(b.Value(QStringLiteral("r"), QStringLiteral("Notes")), "B02");
    EXPECT_EQ(a->Value(QStringLiteral("r"), QStringLiteral("Notes")), "B02");
    EXPECT_EQ(b.Dump(), loaded);
    EXPECT_EQ(a->Dump(), loaded);
}

INSTANTIATE_TEST_SUITE_P(
    Workstations, LateEdits,
    testing::Values(LeCase{"NoCorrectionStored", "Folder", 7 * 60, 0, true},
                    LeCase{"NoCorrectionStoredOnEtp", "Etp", 7 * 60, 0, true},
                    LeCase{"TwoHoursFastOnEtp", "Etp", 2 * 3600, 0, true},
                    LeCase{"AnOldCorrectionStored", "Folder", 0, -2 * 3600, true},
                    LeCase{"AnOldCorrectionStoredOnEtp", "Etp", 0, -2 * 3600, true},
                    LeCase{"TheStoreAwayWhileBothEdit", "Folder", 0, 0, false},
                    LeCase{"TheServerStoppedWhileBothEdit", "Etp", 0, 0, false}),
    [](const testing::TestParamInfo<LeCase> &AInfo) { return std::string(AInfo.param.Name); });
