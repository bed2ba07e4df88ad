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
#include "../common/TestPaths.h"
#include "StationProcess.h"
#include "StoreKinds.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

constexpr int SsPairs = 10;
constexpr int SsRoundsEach = 2;

// Two workstations on a store of their own.
struct SsPair {
    std::unique_ptr<StoreTest::Store> Store;
    std::unique_ptr<StationProcess> A, B;
};

std::vector<StoreTest::StoreKind> SsStoreKinds()
{
    std::vector<StoreTest::StoreKind> kinds;
    for (const StoreTest::StoreKind &kind : StoreTest::StoreKinds())
        for (const char *name : {"Folder", "Vsftpd", "PyFtpdlib", "Etp"})
            if (QLatin1String(kind.Name) == QLatin1String(name))
                kinds.push_back(kind);
    return kinds;
}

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
    std::vector<SsPair> pairs(SsPairs);
    std::vector<StationProcess *> stations;
    for (int i = 0; i < SsPairs; ++i) {
        SsPair &pair = pairs[size_t(i)];
        pair.Store = kind.Make();
        ASSERT_TRUE(pair.Store->Ready()) << kind.Name;
        const QString prefix = folder.path() + QStringLiteral("/%1").arg(i);
        const QString store = StoreTest::WorkstationStoreArgument(
            prefix + QStringLiteral("-store.ini"), QLatin1String(kind.Name), *pair.Store);
        const auto start = [&](const QString &AMachine) {
            QDir().mkpath(prefix + AMachine);
            return std::make_unique<StationProcess>(
                BuiltFile(TELLOMAR_WORKSTATION_CHILD),
                QStringList{QStringLiteral("station"), prefix + AMachine, store, AMachine});
        };
        pair.A = start(QStringLiteral("A01"));
        pair.B = start(QStringLiteral("B02"));
        stations.push_back(pair.A.get());
        stations.push_back(pair.B.get());
    }
    // Every station answers ACommand, sent to all at once.
    const auto all = [&](const QString &ACommand) {
        for (StationProcess *station : stations)
            station->Send(ACommand);
        bool answered = true;
        for (StationProcess *station : stations) {
            const QStringList lines = station->Answer();
            EXPECT_EQ(lines.value(lines.size() - 1), "ok")
                << ACommand.toStdString() << ": " << lines.join(u' ').toStdString();
            answered = answered && !lines.isEmpty() && lines.last() == QLatin1String("ok");
        }
        return answered;
    };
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

INSTANTIATE_TEST_SUITE_P(Workstations, SameSecondSaves, testing::ValuesIn(SsStoreKinds()),
                         StoreTest::StoreKindName);
