// Two workstations, each a process of its own on one folder store, open the
// same order. A01 saves a change; B02, whose dialog still shows the old
// values, saves another. A field only A01 changed (the order's number,
// which the dialog writes back from what it read) keeps A01's value
// whatever B02 does; where both changed the comment B02 is asked, told
// who changed it and when, and its answer decides: A01's comment kept and
// the dialog showing it, or B02's written over it.
#include "../common/TestFolder.h"
#include "../common/TestPaths.h"
#include "../sync/StationProcess.h"
#include "../sync/StoreKinds.h"

#include "base/files/cuIniFile.h"
#include "sync/unClientConnection.h"

#include <gtest/gtest.h>

namespace
{

struct RscCase {
    const char *Name;
    const char *Answer;     // "keep", "overwrite", or nullptr: B02 changes no field of A01's
    const char *Comment;    // the comment that stands
};

void PrintTo(const RscCase &ACase, std::ostream *AStream)
{
    *AStream << ACase.Name;
}

// A workstation process and its folder, which outlives it.
class RscStation
{
public:
    explicit RscStation(const char *AMachine)
        : FProcess(BuiltFile(TELLOMAR_RECORD_WINDOW_CHILD),
                   {FFolder.path(), QString::fromLatin1(AMachine)})
    {
    }
    QStringList Ask(const QString &ACommand) { return FProcess.Ask(ACommand); }
    void Send(const QString &ACommand) { FProcess.Send(ACommand); }
    QStringList Answer() { return FProcess.Answer(); }
    QString Last(const QString &ACommand) { return FProcess.AskLast(ACommand); }
    QString Value(const QString &AField)
    {
        return FProcess.AskLine(QStringLiteral("value Смирнов ") + AField, QStringLiteral("value"));
    }

private:
    TestFolder FFolder;
    StationProcess FProcess;
};

// The settings of an account on AStore, as the add-database dialog writes
// them.
QString RscStoreSettings(const TestFolder &AFolder, StoreTest::Store &AStore,
                         TClientConnectionKind AKind)
{
    const QString settings = AFolder.file(QStringLiteral("store.ini"));
    TIniFile ini(settings);
    AStore.WriteSettings(ini, QStringLiteral("Settings"),
                         AKind == cckFolder ? QStringLiteral("ClientConnectionFolder")
                                            : QStringLiteral("ClientConnection"));
    ini.WriteInteger(QStringLiteral("Settings"), QStringLiteral("ClientConnectionIsFolder"), AKind);
    return settings;
}

// A01 makes the database on the store ASettings names, with the client
// Смирнов and his order; B02 joins it. Both log in.
void RscShareOrder(RscStation &A, RscStation &B, const QString &ASettings)
{
    ASSERT_EQ(A.Ask(QStringLiteral("attach ") + ASettings + QStringLiteral(" 1")).join(u' '),
              "created ok");
    ASSERT_EQ(A.Last(QStringLiteral("login 1 1")), "ok");
    ASSERT_EQ(A.Last(QStringLiteral("client Смирнов")), "ok");
    ASSERT_EQ(A.Last(QStringLiteral("order Смирнов")), "ok");
    ASSERT_EQ(A.Last(QStringLiteral("flush")), "ok");
    ASSERT_EQ(B.Ask(QStringLiteral("attach ") + ASettings + QStringLiteral(" 1")).join(u' '),
              "joined ok");
    ASSERT_EQ(B.Last(QStringLiteral("login 1 1")), "ok");
}

class RecordSaveConflict : public testing::TestWithParam<RscCase>
{
};

} // namespace

TEST_P(RecordSaveConflict, NeitherAnswerLosesTheOtherFieldsChange)
{
    const RscCase &test = GetParam();
    StoreTest::FolderStore store;
    TestFolder settingsFolder;
    const QString settings = RscStoreSettings(settingsFolder, store, cckFolder);
    RscStation a("A01"), b("B02");
    ASSERT_NO_FATAL_FAILURE(RscShareOrder(a, b, settings));
    const QString key = a.Value(QStringLiteral("Key"));

    // Both open the order; A01 saves a new number and comment.
    ASSERT_EQ(a.Last(QStringLiteral("open Смирнов")), "ok");
    ASSERT_EQ(b.Last(QStringLiteral("open Смирнов")), "ok");
    ASSERT_EQ(a.Last(QStringLiteral("key А-77")), "ok");
    if (test.Answer) {
        ASSERT_EQ(a.Last(QStringLiteral("note от А01")), "ok");
    }
    ASSERT_EQ(a.Last(QStringLiteral("save")), "ok");
    ASSERT_EQ(a.Last(QStringLiteral("flush")), "ok");
    ASSERT_EQ(b.Last(QStringLiteral("wait Смирнов Key А-77")), "ok");

    // B02's dialog still shows the old number; it changes the comment.
    ASSERT_EQ(b.Last(QStringLiteral("answer ") +
                     QString::fromLatin1(test.Answer ? test.Answer : "keep")),
              "ok");
    ASSERT_EQ(b.Last(QStringLiteral("note от Б02")), "ok");
    const QStringList saved = b.Ask(QStringLiteral("save"));
    ASSERT_EQ(saved.last(), "ok") << saved.join(u'\n').toStdString();
    if (test.Answer) {
        // Asked, with who changed the order and when.
        ASSERT_GE(saved.size(), 2);
        EXPECT_TRUE(saved[0].startsWith(QStringLiteral("asked Комментарий|")))
            << saved.join(u'\n').toStdString();
        EXPECT_TRUE(saved[0].contains(QStringLiteral("A01"))) << saved[0].toStdString();
        EXPECT_EQ(saved.contains(QStringLiteral("aborted")),
                  QLatin1String(test.Answer) == QLatin1String("keep"));
    } else {
        EXPECT_EQ(saved, QStringList{QStringLiteral("ok")});
    }
    // Kept: the dialog shows A01's comment, and saving again asks nothing.
    const QStringList again = b.Ask(QStringLiteral("save"));
    EXPECT_EQ(again, QStringList{QStringLiteral("ok")});
    ASSERT_EQ(b.Last(QStringLiteral("flush")), "ok");

    const QString comment = QString::fromUtf8(test.Comment);
    EXPECT_EQ(b.Value(QStringLiteral("Notes")), comment);
    EXPECT_EQ(b.Value(QStringLiteral("Key")), QStringLiteral("А-77"));
    ASSERT_EQ(a.Last(QStringLiteral("wait Смирнов Notes ") + comment), "ok");
    EXPECT_EQ(a.Value(QStringLiteral("Key")), QStringLiteral("А-77"));
    EXPECT_NE(key, QStringLiteral("А-77"));
    for (RscStation *station : {&a, &b})
        EXPECT_EQ(station->Last(QStringLiteral("logout")), "ok");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RecordSaveConflict,
    testing::Values(RscCase{"KeepTheOthersChange", "keep", "от А01"},
                    RscCase{"WriteOverIt", "overwrite", "от Б02"},
                    RscCase{"AnotherFieldGoesWithoutAQuestion", nullptr, "от Б02"}),
    [](const testing::TestParamInfo<RscCase> &AInfo) { return std::string(AInfo.param.Name); });

// A01 and B02 save the order's comment at the same moment, round after
// round, on our ETP server, which keeps whole seconds. Each round begins
// when both trust what they last saw of the store (a pass was skipped). Two
// passes after the saves both hold the comment that stands, and the dialog
// whose save it replaced does not write over it unasked: its next change of
// the comment asks, told who changed the order, and kept, the dialog shows
// the comment that stands.
TEST(RecordSaveConflictAtOnce, TheDialogWhoseSaveWasReplacedAsksBeforeItsNextChange)
{
    if (!StoreTest::EtpStoreServer::Available())
        GTEST_SKIP() << "needs our ETP server";
    StoreTest::EtpStore store;
    ASSERT_TRUE(store.Ready());
    TestFolder settingsFolder;
    const QString settings = RscStoreSettings(settingsFolder, store, cckETP);
    RscStation a("A01"), b("B02");
    ASSERT_NO_FATAL_FAILURE(RscShareOrder(a, b, settings));
    struct Side {
        RscStation *Station;
        const char *Machine;
        const char *Other;
    };
    const Side sides[] = {{&a, "A01", "B02"}, {&b, "B02", "A01"}};
    for (const Side &side : sides) {
        ASSERT_EQ(side.Station->Last(QStringLiteral("open Смирнов")), "ok");
        ASSERT_EQ(side.Station->Last(QStringLiteral("answer keep")), "ok");
    }
    constexpr int Rounds = 3;
    for (int round = 1; round <= Rounds; ++round) {
        QString notes[2];
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(sides[i].Station->Last(QStringLiteral("quiet")), "ok") << round;
            notes[i] = QStringLiteral("от %1 %2").arg(QLatin1String(sides[i].Machine)).arg(round);
            ASSERT_EQ(sides[i].Station->Last(QStringLiteral("note ") + notes[i]), "ok");
        }
        for (const Side &side : sides)
            side.Station->Send(QStringLiteral("save"));
        // A save that met the other's first was asked and kept it.
        bool saved[2];
        for (int i = 0; i < 2; ++i) {
            const QStringList lines = sides[i].Station->Answer();
            ASSERT_EQ(lines.value(lines.size() - 1), "ok") << lines.join(u' ').toStdString();
            saved[i] = lines.size() == 1;
        }
        for (const Side &side : sides) {
            ASSERT_EQ(side.Station->Last(QStringLiteral("flush")), "ok");
            ASSERT_EQ(side.Station->Last(QStringLiteral("passes 2")), "ok");
        }
        const QString stands = a.Value(QStringLiteral("Notes"));
        EXPECT_EQ(b.Value(QStringLiteral("Notes")).toStdString(), stands.toStdString())
            << "round " << round;
        EXPECT_TRUE(stands == notes[0] || stands == notes[1]) << stands.toStdString();
        for (int i = 0; i < 2; ++i) {
            if (!saved[i] || notes[i] == stands)
                continue;
            const Side &side = sides[i];
            ASSERT_EQ(side.Station->Last(QStringLiteral("note ") + notes[i] +
                                         QStringLiteral(" снова")),
                      "ok");
            const QStringList again = side.Station->Ask(QStringLiteral("save"));
            ASSERT_EQ(again.value(again.size() - 1), "ok");
            EXPECT_TRUE(again.value(0).startsWith(QStringLiteral("asked Комментарий|")) &&
                        again.value(0).contains(QLatin1String(side.Other)))
                << side.Machine << ", round " << round << ": " << again.join(u' ').toStdString();
            EXPECT_TRUE(again.contains(QStringLiteral("aborted")));
            ASSERT_EQ(side.Station->Last(QStringLiteral("flush")), "ok");
            EXPECT_EQ(side.Station->Value(QStringLiteral("Notes")).toStdString(),
                      stands.toStdString());
        }
    }
    for (const Side &side : sides)
        EXPECT_EQ(side.Station->Last(QStringLiteral("logout")), "ok");
}
