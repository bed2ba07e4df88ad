// Two running workstations, each a process of its own, save the same field
// of one guest at the same moment, round after round. On stores that keep
// whole seconds (our ETP server, vsftpd, pyftpdlib) both touch "Changer"
// within one second more often than not, and its time then tells neither
// of the other's change. A round begins when both trust what they last saw
// of the store (a pass was skipped), as after any quiet spell at a desk; two
// passes after both saves went up, both show the same value, the one of
// the two saves. Pairs on stores of their own run side by side, so that
// their rounds' quiet spells overlap.
#include "../common/TestFolder.h"
#include "StationGroups.h"

#include <gtest/gtest.h>

namespace
{

constexpr int SsPairs = 10;
constexpr int SsRoundsEach = 2;

class SameSecondSaves : public testing::TestWithParam<StoreTest::StoreKind>
{
};

} // namespace

TEST_P(SameSecondSaves, TwoRunningWorkstationsAgreeWithinTwoPassesAfterSavingAtOnce)
{
    const StoreTest::StoreKind &kind = GetParam();
    if (!kind.Available())
        GTEST_SKIP() << kind.Name << " cannot run here";
    TestFolder folder;
    // Two workstations on each store.
    struct SsPair {
        StationProcess *A, *B;
    };
    const std::vector<StoreTest::StationGroup> groups = StoreTest::StartStationGroups(
        kind, SsPairs, folder.path(), {QStringLiteral("A01"), QStringLiteral("B02")});
    ASSERT_FALSE(groups.empty()) << kind.Name;
    std::vector<SsPair> pairs;
    for (const StoreTest::StationGroup &group : groups)
        pairs.push_back({group.Stations[0].get(), group.Stations[1].get()});
    const std::vector<StationProcess *> stations = StoreTest::AllStations(groups);
    const auto all = [&](const QString &ACommand) { return StoreTest::AskAll(stations, ACommand); };
    for (SsPair &pair : pairs) {
        ASSERT_EQ(pair.A->AskLast(QStringLiteral("add r")), "ok");
        ASSERT_EQ(pair.A->AskLast(QStringLiteral("uploaded")), "ok");
    }
    ASSERT_TRUE(all(QStringLiteral("passes 2")));
    for (SsPair &pair : pairs)
        ASSERT_EQ(pair.B->AskLine(QStringLiteral("show r Notes"), QStringLiteral("value")), "-");

    int apart = 0;
    for (int round = 1; round <= SsRoundsEach; ++round) {
        ASSERT_TRUE(all(QStringLiteral("quiet"))) << "round " << round;
        const QString a = QStringLiteral("A01-%1").arg(round);
        const QString b = QStringLiteral("B02-%1").arg(round);
        for (SsPair &pair : pairs) {
            pair.A->Send(QStringLiteral("set r Notes ") + a);
            pair.B->Send(QStringLiteral("set r Notes ") + b);
        }
        for (StationProcess *station : stations)
            ASSERT_EQ(station->Answer().join(u' '), "ok") << "round " << round;
        ASSERT_TRUE(all(QStringLiteral("uploaded"))) << "round " << round;
        ASSERT_TRUE(all(QStringLiteral("passes 2"))) << "round " << round;
        for (int i = 0; i < SsPairs; ++i) {
            const SsPair &pair = pairs[size_t(i)];
            const std::string shownA =
                pair.A->AskLine(QStringLiteral("show r Notes"), QStringLiteral("value")).toStdString();
            const std::string shownB =
                pair.B->AskLine(QStringLiteral("show r Notes"), QStringLiteral("value")).toStdString();
            EXPECT_EQ(shownA, shownB) << "pair " << i << ", round " << round;
            EXPECT_TRUE(shownA == a.toStdString() || shownA == b.toStdString()) << shownA;
            apart += shownA != shownB;
        }
    }
    EXPECT_EQ(apart, 0) << apart << " of " << SsPairs * SsRoundsEach
                        << " rounds ended apart two passes after the saves";
    // And so does everything else they hold.
    const auto dump = [](StationProcess &AStation) {
        QStringList lines = AStation.Ask(QStringLiteral("dump"));
        if (!lines.isEmpty())
            lines.removeLast();
        return lines.join(u'\n').toStdString();
    };
    for (SsPair &pair : pairs)
        EXPECT_EQ(dump(*pair.A), dump(*pair.B));
}

INSTANTIATE_TEST_SUITE_P(Workstations, SameSecondSaves,
                         testing::ValuesIn(StoreTest::StoreKindsNamed(
                             {"Folder", "Vsftpd", "PyFtpdlib", "Etp"})),
                         StoreTest::StoreKindName);
