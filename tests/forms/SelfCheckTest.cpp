// The self-check page: the verdicts of its checks at their edges, the items
// each user sees, and "LastSelfCheck" written only by a completed run.
#include "../orders/MessageBoxRecorder.h"
#include "../shell/ShellFixture.h"
#include "base/values/cuDateTime.h"
#include "base/files/cuIniFile.h"
#include "base/process/cuProgress.h"
#include "controls/layout/baWrapKinds.h"
#include "engine/storage/unDBServerProcessor.h"
#include "forms/sheets/unSheetForms.h"
#include "forms/sheets/unSelfCheckSheetSubForm.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// A TDateTime counts days, and a day has 86400 seconds, so global + 15 * kSecond is 15 seconds
// later.
constexpr TDateTime kSecond = 1.0 / 86400;

// The arguments of TimeVerdict are the global time, the computer's time and the program's time, as
// the texts for each show.
TEST(SelfCheckRulesTest, TheClockIsGoodUpTo15SecondsOff)
{
    const TDateTime global = 46000.5;
    EXPECT_TRUE(TimeVerdict(global, global + 15 * kSecond, global + 3 * kSecond).Good);
    // A computer 16 seconds slow is the first whole second past the limit. The text gives the size
    // of the difference without its sign.
    EXPECT_EQ(TimeVerdict(global, global - 16 * kSecond, global).Text,
              "Время на компьютере отличается от глобального времени на 16 сек.");
    EXPECT_EQ(TimeVerdict(global, global, global + 20 * kSecond).Text,
              "Время, используемое программой, отличается от глобального времени на 20 сек.");
    // A global time of 0 means that it could not be learned. It gets its own text and is not
    // compared, or the other two would seem off by 46000 days.
    EXPECT_EQ(TimeVerdict(0, global, global).Text, "Не удалось узнать глобальное время.");
}

TEST(SelfCheckRulesTest, CountsAtTheirLimits)
{
    // 5999 files are the last good count and 6000 the first bad one.
    EXPECT_EQ(TransactionFilesVerdict(5999), SelfCheckGood());
    EXPECT_EQ(TransactionFilesVerdict(6000).Text,
              "Слишком много нескомпонованных транзакций: 6 000.");
    // A megabyte is 1048576 bytes here, so the least good space is 1048576000 bytes, and one byte
    // less fails.
    EXPECT_TRUE(FreeSpaceVerdict(1000LL * 1048576).Good);
    EXPECT_FALSE(FreeSpaceVerdict(1000LL * 1048576 - 1).Good);
    // With 41 or 21 logins, 9 missing logouts pass and 10 are a problem. With 9 logins, 5 missing
    // pass (9/4) and 6 do not (9/3). With 8 logins even no logout at all passes.
    struct Case {
        int Logins, Logouts;
        bool Problem;
    } cases[] = {{41, 32, false}, {41, 31, true},  {8, 0, false},  {9, 3, true},
                 {9, 4, false},   {21, 11, true}, {21, 12, false}};
    for (const Case &c : cases)
        EXPECT_EQ(LogoutsProblem(c.Logins, c.Logouts), c.Problem) << c.Logins << "/" << c.Logouts;
    EXPECT_EQ(LogoutsVerdict({"anna", "boris"}).Text,
              "Проблема обнаружена у этих пользователей:\r\nanna, boris");
}

TEST(SelfCheckRulesTest, OneFullRightsUserIsGoodTwoAreListed)
{
    // Root.Admin gives the full rights without naming the table, and spaces around it do not
    // matter.
    EXPECT_TRUE(UserHasFullRights(QStringLiteral(" Root.Admin "), QStringLiteral("Users")));
    // Rights come one to a line and a whole line must match, so "UsersX" below does not count as
    // "Users".
    EXPECT_TRUE(UserHasFullRights(QStringLiteral("Clients\r\nUsers"), QStringLiteral("Users")));
    EXPECT_FALSE(UserHasFullRights(QStringLiteral("Clients\r\nUsersX"), QStringLiteral("Users")));
    EXPECT_TRUE(FullRightsVerdict({"admin"}).Good);
    EXPECT_EQ(FullRightsVerdict({"admin", "anna"}).Text,
              "Сейчас несколько пользователей имеют права на редактирование таблицы "
              "\"Пользователи\":\r\nadmin, anna");
    // Each module gets its own line, and the space after the second name is dropped from the text.
    EXPECT_EQ(DeprecatedModulesVerdict({"БСО", "Сверка "}).Text,
              "Следующие модули не рекомендуются к использованию:\r\n\r\nБСО\r\nСверка"
              "\r\n\r\nВозможно, эти модули следует отключить.");
    // The flag says whether a newer version was found. With no newer one the verdict still needs a
    // version text: an empty one is not good.
    EXPECT_EQ(VersionVerdict(true, "9.1").Text, "Обнаружена более новая версия программы: 9.1.");
    EXPECT_TRUE(VersionVerdict(false, "8.39").Good);
    EXPECT_FALSE(VersionVerdict(false, {}).Good);
}

TEST(SelfCheckRulesTest, TheItemsFollowRightsAndSharing)
{
    // Between these two calls the first flag turns on and the third turns off: item 2 goes, and
    // items 5, 6 and 9 come. The numbers stay in rising order.
    EXPECT_EQ(SelfCheckItems(false, true, true), (QList<int>{1, 2, 3, 4, 7, 8, 10, 11, 12}));
    EXPECT_EQ(SelfCheckItems(true, true, false), (QList<int>{1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // Only both flags together keep the warning away.
    EXPECT_TRUE(SelfCheckShowsWarning(false, true));
    EXPECT_TRUE(SelfCheckShowsWarning(true, false));
    EXPECT_FALSE(SelfCheckShowsWarning(true, true));
}

struct SelfCheckPageTest : ::testing::Test {
    GlobalFixture global;
    // The path comes from the folder of global, so global must stay declared before ini: members
    // are built in order of declaration.
    TIniFile ini{global.folder().path() + QStringLiteral("/State.ini")};

    // Every check gives a verdict at once; the one of AKind runs ALast too.
    static void ReplaceChecks(TSelfCheckSheetSubForm &APage, int AKind,
                              std::function<void()> ALast = {})
    {
        for (TCheckItem *item : APage.Items())
            item->Proc = [item, AKind, ALast](TCheckItem &AItem, bool) {
                // The verdict is set before ALast runs, so an item whose ALast cancels the run
                // still keeps its own verdict.
                AItem.SetVerdict(SelfCheckGood());
                // ALast is tested because calling an empty std::function throws.
                if (item->Kind == AKind && ALast)
                    ALast();
            };
    }
    double LastSelfCheck() const
    {
        // The default 0 stands for a time that was never written, which lets the tests tell a
        // completed run from a cancelled one.
        return ini.ReadFloat(QStringLiteral("Settings"), QStringLiteral("LastSelfCheck"), 0);
    }
};

TEST_F(SelfCheckPageTest, ALocalAccountHasNoSynchronisationItem)
{
    // The second constructor argument tells whether the account is shared. Item returns null for a
    // kind the page does not have.
    TSelfCheckSheetSubForm local(&ini, false);
    EXPECT_EQ(local.Item(sciSynchronised), nullptr);
    EXPECT_NE(local.Item(sciTime), nullptr);
    TSelfCheckSheetSubForm shared(&ini, true);
    EXPECT_NE(shared.Item(sciSynchronised), nullptr);
    // Every item starts not run, its notes hidden.
    for (TCheckItem *item : shared.Items()) {
        EXPECT_FALSE(item->HasVerdict());
        EXPECT_TRUE(item->NotesText().isEmpty());
    }
}

TEST_F(SelfCheckPageTest, ACancelledRunWritesNothingAndACompletedOneDoes)
{
    MessageBoxRecorder boxes;
    TSelfCheckSheetSubForm page(&ini, false);
    page.SetStepPause(0);
    // The cancel comes from inside the compound check, in the middle of the run: the time check
    // before it has its verdict, and the archive check after it never starts.
    ReplaceChecks(page, sciCompound, [] { TProgress::Cancel(); });
    page.ExecuteAll();
    EXPECT_EQ(LastSelfCheck(), 0);
    // The button stays enabled after a cancelled run, so the user can start again. After the
    // completed run below it is disabled.
    EXPECT_TRUE(page.ExecuteAllButton()->CustomEnabled());
    EXPECT_TRUE(page.Item(sciTime)->Good());
    EXPECT_FALSE(page.Item(sciArchive)->HasVerdict());
    // Only the progress window's notice of the interruption.
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_FALSE(boxes.Texts[0].startsWith("Выполнение завершено"));
    // The recorder is emptied so that the single box expected below belongs to the second run
    // alone.
    boxes.Clear();

    // This also replaces the procedure that cancels, which would otherwise stop the second run
    // too.
    ReplaceChecks(page, 0);
    page.ExecuteAll();
    EXPECT_GT(LastSelfCheck(), 0);
    EXPECT_FALSE(page.ExecuteAllButton()->CustomEnabled());
    EXPECT_EQ(page.Item(sciArchive)->NotesText(), "Все хорошо.");
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].startsWith("Выполнение завершено"));
}

TEST_F(SelfCheckPageTest, ASingleCheckRunsItsProcedureAndIsRemembered)
{
    TSelfCheckSheetSubForm page(&ini, false);
    page.SetStepPause(0);
    TCheckItem *compound = page.Item(sciCompound);
    ASSERT_NE(compound, nullptr);
    // Starts false, so that true afterwards proves that the procedure ran and was told it runs on
    // its own.
    bool single = false;
    compound->Proc = [&](TCheckItem &AItem, bool ASingle) {
        single = ASingle;
        // 6000 is the first bad count, so the page has a text other than the good one to show in
        // the notes.
        AItem.SetVerdict(TransactionFilesVerdict(6000));
    };
    page.ExecuteItem(compound);
    EXPECT_TRUE(single);
    EXPECT_FALSE(compound->Good());
    EXPECT_EQ(compound->NotesText(), "Слишком много нескомпонованных транзакций: 6 000.");
    // The time is stored after a single check as well, even though its verdict is bad.
    EXPECT_GT(LastSelfCheck(), 0);
    QTemporaryDir folder;
    // Three empty files are made, and the mask *.ts counts two of them, leaving out a.dax.
    for (const char *name : {"1.ts", "2.ts", "a.dax"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(SelfCheckFileCount(folder.path(), QStringLiteral("*.ts")), 2);
    EXPECT_GT(SelfCheckFreeBytes(folder.path()), 0);
}

} // namespace

namespace
{
// The synchronisation as the running thread's processor reports it.
struct SelfCheckSyncState : IDBServerProcessor {
    // The one answer the test changes between runs. The other overrides report success and do
    // nothing.
    bool Recent = false;
    bool LockServer(const QString &, int, bool) override { return true; }
    bool PingLocker(const QString &) override { return true; }
    void UnlockServerAfterUploading(const QString &) override {}
    bool RecentlySynchronized() override { return Recent; }
};
} // namespace

TEST_F(SelfCheckPageTest, TheSynchronisationItemAsksTheRunningThread)
{
    RegisterSheetForms();
    SelfCheckSyncState state;
    // The finder is global and returns the address of a local, so it must be emptied before state
    // goes out of scope.
    SetDBServerProcessorFinder([&state]() -> IDBServerProcessor * { return &state; });
    TSelfCheckSheetSubForm page(&ini, true);
    page.SetStepPause(0);
    TCheckItem *item = page.Item(sciSynchronised);
    ASSERT_NE(item, nullptr);
    page.ExecuteItem(item);
    EXPECT_FALSE(item->Good());
    // The same item is run again after the answer changes, so its new verdict must replace the bad
    // one of the first run.
    state.Recent = true;
    page.ExecuteItem(item);
    EXPECT_TRUE(item->Good());
    SetDBServerProcessorFinder({});
    // The hook is global too and is emptied so that later tests do not inherit it.
    SelfCheckSynchronisedHook() = {};
}
