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

#include "base/files/cuIniFile.h"
#include "sync/unClientConnection.h"
#include "sync/workers/unFolderServerWorker.h"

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
    QString Last(const QString &ACommand) { return FProcess.AskLast(ACommand); }
    QString Value(const QString &AField)
    {
        return FProcess.AskLine(QStringLiteral("value Смирнов ") + AField, QStringLiteral("value"));
    }

private:
    TestFolder FFolder;
    StationProcess FProcess;
};

class RecordSaveConflict : public testing::TestWithParam<RscCase>
{
};

} // namespace

TEST_P(RecordSaveConflict, NeitherAnswerLosesTheOtherFieldsChange)
{
    const RscCase &test = GetParam();
    TestFolder store, settingsFolder;
    const QString settings = settingsFolder.file(QStringLiteral("store.ini"));
    {
        TIniFile ini(settings);
        TFolderServerConnectionParams params;
        params.Path = store.path();
        WriteFolderServerConnectionParams(params, ini, QStringLiteral("Settings"),
                                          QStringLiteral("ClientConnectionFolder"));
        ini.WriteInteger(QStringLiteral("Settings"), QStringLiteral("ClientConnectionIsFolder"),
                         cckFolder);
    }
    RscStation a("A01"), b("B02");
    ASSERT_EQ(a.Ask(QStringLiteral("attach ") + settings + QStringLiteral(" 1")).join(u' '),
              "created ok");
    ASSERT_EQ(a.Last(QStringLiteral("login 1 1")), "ok");
    ASSERT_EQ(a.Last(QStringLiteral("client Смирнов")), "ok");
    ASSERT_EQ(a.Last(QStringLiteral("order Смирнов")), "ok");
    ASSERT_EQ(a.Last(QStringLiteral("flush")), "ok");
    ASSERT_EQ(b.Ask(QStringLiteral("attach ") + settings + QStringLiteral(" 1")).join(u' '),
              "joined ok");
    ASSERT_EQ(b.Last(QStringLiteral("login 1 1")), "ok");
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
