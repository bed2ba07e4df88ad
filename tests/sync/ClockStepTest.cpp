// A running workstation whose computer's clock is set forward while it
// runs, beside another that saves one field twice within a second. The
// store keeps whole seconds: both saves touch "Changer" to one time, and a
// workstation that trusted that time after the first save reads the second
// as nothing changed. A time is trusted only once it is a few seconds old
// by the store's clock; a clock set 15 s forward must not make a time set a
// moment ago look that old. Each round the clock is set forward again, the
// other workstation saves twice a quarter of a second apart (most rounds
// within one second of the store), and two passes after the second save
// the stepped workstation shows it. Groups on stores of their own run side
// by side, so that their rounds' quiet spells overlap.
#include "../common/TestFolder.h"
#include "StationGroups.h"

#include <QThread>

#include <gtest/gtest.h>

namespace
{

constexpr int CsGroups = 4;
constexpr int CsRoundsEach = 2;
constexpr int CsStepSeconds = 15;

class ClockStep : public testing::TestWithParam<StoreTest::StoreKind>
{
};

} // namespace

TEST_P(ClockStep, AClockSetForwardMissesNoSaveOfTheSameSecond)
{
    const StoreTest::StoreKind &kind = GetParam();
    if (!kind.Available())
        GTEST_SKIP() << kind.Name << " cannot run here";
    TestFolder folder;
    // The stepped workstation and the one that saves, on each store.
    struct CsGroup {
        StationProcess *Stepped, *Saver;
    };
    const std::vector<StoreTest::StationGroup> started = StoreTest::StartStationGroups(
        kind, CsGroups, folder.path(), {QStringLiteral("A01"), QStringLiteral("B02")});
    ASSERT_FALSE(started.empty()) << kind.Name;
    std::vector<CsGroup> groups;
    for (const StoreTest::StationGroup &group : started)
        groups.push_back({group.Stations[0].get(), group.Stations[1].get()});
    const std::vector<StationProcess *> stations = StoreTest::AllStations(started);
    const auto all = [&](const QString &ACommand) { return StoreTest::AskAll(stations, ACommand); };
    for (CsGroup &group : groups) {
        ASSERT_EQ(group.Saver->AskLast(QStringLiteral("add r")), "ok");
        ASSERT_EQ(group.Saver->AskLast(QStringLiteral("uploaded")), "ok");
    }
    ASSERT_TRUE(all(QStringLiteral("passes 2")));

    int missed = 0;
    for (int round = 1; round <= CsRoundsEach; ++round) {
        ASSERT_TRUE(all(QStringLiteral("quiet"))) << "round " << round;
        for (CsGroup &group : groups)
            ASSERT_EQ(group.Stepped->AskLast(QStringLiteral("clock %1").arg(CsStepSeconds)), "ok");
        const QString first = QStringLiteral("first-%1").arg(round);
        const QString second = QStringLiteral("second-%1").arg(round);
        for (CsGroup &group : groups)
            group.Saver->Send(QStringLiteral("set r Notes ") + first);
        for (CsGroup &group : groups)
            ASSERT_EQ(group.Saver->Answer().join(u' '), "ok") << "round " << round;
        QThread::msleep(250);
        for (CsGroup &group : groups)
            group.Saver->Send(QStringLiteral("set r Notes ") + second);
        for (CsGroup &group : groups)
            ASSERT_EQ(group.Saver->Answer().join(u' '), "ok") << "round " << round;
        for (CsGroup &group : groups)
            ASSERT_EQ(group.Saver->AskLast(QStringLiteral("uploaded")), "ok") << "round " << round;
        ASSERT_TRUE(all(QStringLiteral("passes 2"))) << "round " << round;
        for (int i = 0; i < CsGroups; ++i) {
            const std::string shown =
                groups[size_t(i)]
                    .Stepped->AskLine(QStringLiteral("show r Notes"), QStringLiteral("value"))
                    .toStdString();
            EXPECT_EQ(shown, second.toStdString()) << "group " << i << ", round " << round;
            missed += shown != second.toStdString();
        }
    }
    EXPECT_EQ(missed, 0) << missed << " of " << CsGroups * CsRoundsEach
                         << " rounds missed the second save two passes after it";
}

// Our ETP server: the FTP servers here take about a second for each upload,
// so that two saves of one workstation never share a second there.
INSTANTIATE_TEST_SUITE_P(Workstations, ClockStep,
                         testing::ValuesIn(StoreTest::StoreKindsNamed({"Etp"})),
                         StoreTest::StoreKindName);
