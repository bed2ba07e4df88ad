// The main window's decisions as plain functions: tab order, tab closing,
// old files, the new-version question, the session limit, the self-check at
// login, compaction at close, and which changes of the user's record restart.
#include "TestFolder.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuPasswords.h"
#include "base/values/cuDateTime.h"
#include "base/values/cuLocalization.h"
#include "shell/main/unMainFormHooks.h"
#include "shell/main/unMainFormRules.h"

#include <QDir>
#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace
{

TEST(MainFormRulesTest, NextTabWrapsBothWays)
{
    // With no tabs the answer is -1. A current index of -1 means no tab is chosen; going back from
    // it must give the last tab, 2, where plain wrap-around, (-1 - 1 + 3) % 3, would give 1.
    const struct {
        int Current, Count;
        bool Forward;
        int Next;
    } cases[] = {
        {0, 3, true, 1}, {2, 3, true, 0}, {0, 3, false, 2}, {1, 3, false, 0},
        {0, 1, true, 0}, {0, 0, true, -1}, {-1, 3, false, 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NextTabIndex(c.Current, c.Count, c.Forward), c.Next)
            << c.Current << " of " << c.Count << (c.Forward ? " forward" : " back");
}

TEST(MainFormRulesTest, ClosingTabsKeepsTheActiveAndThePinnedOnes)
{
    // Tab 0 is pinned.
    auto closable = [](int AIndex) { return AIndex != 0; };
    EXPECT_EQ(TabsToClose(4, 3, true, closable), QList<int>());
    // Active tab 1 of 4, right side only: 3 and 2, highest first, since closing a tab shifts the
    // indexes above it and those still to be closed must stay valid.
    EXPECT_EQ(TabsToClose(4, 1, true, closable), QList<int>({3, 2}));
    EXPECT_EQ(TabsToClose(4, 2, false, closable), QList<int>({3, 1}));
    EXPECT_EQ(TabsToClose(1, 0, false, closable), QList<int>());
}

TEST(MainFormRulesTest, OldFilesKeepTheLastNamesOfTheirMask)
{
    // 1000 files are exactly the limit, so nothing goes; with 1001 just the first name,
    // 202500000.txt, is deleted. The number is padded to five digits, which makes name order the
    // same as creation order.
    for (const int count : {1000, 1001}) {
        TestFolder folder;
        for (int i = 0; i < count; ++i) {
            QFile file(folder.file(QStringLiteral("2025%1.txt").arg(i, 5, 10, QLatin1Char('0'))));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // This name sorts before all the others, so it would be the first to go if the mask were
        // ignored.
        QFile other(folder.file("00000.dat"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        DeleteOldFiles(folder.path(), "*.txt", 1000);
        const QStringList left = QDir(folder.path()).entryList({"*.txt"}, QDir::Files, QDir::Name);
        EXPECT_EQ(left.size(), 1000);
        EXPECT_EQ(left.first(), count == 1001 ? "202500001.txt" : "202500000.txt");
        EXPECT_TRUE(QFile::exists(folder.file("00000.dat")));
    }
}

TEST(MainFormRulesTest, TimeRules)
{
    const TDateTime today = EncodeDate(2025, 6, 10);
    EXPECT_TRUE(NewVersionQuestionDue(0, today));
    EXPECT_FALSE(NewVersionQuestionDue(today - 6, today));
    EXPECT_TRUE(NewVersionQuestionDue(today - 7, today));

    const TDateTime login = today + EncodeTime(9, 0);
    // TDateTime counts in days, so a minute is 1/1440. An empty limit never expires, and a limit
    // of 30 still holds at exactly 30 minutes.
    const TDateTime minute = 1.0 / 24 / 60;
    EXPECT_FALSE(SessionTimeExpired(login, TVariant(), login + 600 * minute));
    EXPECT_FALSE(SessionTimeExpired(login, TVariant(30), login + 30 * minute));
    EXPECT_TRUE(SessionTimeExpired(login, TVariant(30), login + 31 * minute));

    const TDateTime now = today + EncodeTime(12, 0);
    // Needs at least 200 transactions and a last check some 180 days old, 0 standing for none yet.
    // Either leading flag suppresses it, even at 5000.
    EXPECT_FALSE(SelfCheckDueAtLogin(false, false, 199, 0, now));
    EXPECT_TRUE(SelfCheckDueAtLogin(false, false, 200, 0, now));
    EXPECT_TRUE(SelfCheckDueAtLogin(false, false, 200, now - 181, now));
    EXPECT_FALSE(SelfCheckDueAtLogin(false, false, 200, now - 179, now));
    EXPECT_FALSE(SelfCheckDueAtLogin(true, false, 5000, 0, now));
    EXPECT_FALSE(SelfCheckDueAtLogin(false, true, 5000, 0, now));

    // 3000 is the first count that is enough; a set first flag or a cleared second one still
    // prevents it.
    EXPECT_FALSE(CompoundDueAtClose(false, true, false, 2999));
    EXPECT_TRUE(CompoundDueAtClose(false, true, false, 3000));
    EXPECT_FALSE(CompoundDueAtClose(true, true, false, 3000));
    EXPECT_FALSE(CompoundDueAtClose(false, false, false, 3000));
}

TEST(MainFormRulesTest, UserChangesThatRestartTheSession)
{
    TUserDataSnapshot old;
    old.Exists = true;
    old.Login = "anna";
    old.Password = EncodePassword("1");
    old.WriteItems = "Orders";
    old.SessionLimitMinutes = TVariant(30);

    TUserDataSnapshot same = old;
    same.Password = "1"; // the same password, as typed
    // The stored form is encoded and the typed one is not, so a plain string comparison would see
    // a change here.
    EXPECT_FALSE(UserDataChanged(old, same, false));

    TUserDataSnapshot password = old;
    password.Password = EncodePassword("2");
    EXPECT_TRUE(UserDataChanged(old, password, false));
    EXPECT_FALSE(UserDataChanged(old, password, true)); // the user's own change

    // Unlike a password, changed rights count even when the last argument marks the change as the
    // user's own.
    TUserDataSnapshot rights = old;
    rights.WriteItems = "Orders\nClients";
    EXPECT_TRUE(UserDataChanged(old, rights, true));
    TUserDataSnapshot limit = old;
    limit.SessionLimitMinutes = TVariant();
    EXPECT_TRUE(UserDataChanged(old, limit, false));
    EXPECT_TRUE(UserDataChanged(old, TUserDataSnapshot(), false));
}

TEST(MainFormRulesTest, ARestartedCopyWaitsForItsPredecessorAndDropsTheDemoKey)
{
    // Demo is dropped, the old wait for 12 gives way to 77, and the extra text is split at spaces
    // outside quotes, so "B c" stays one argument.
    EXPECT_EQ(RestartArguments({"WorkPath=/w", "Demo", "WaitForProcess=12"}, 77, "A=1 \"B c\""),
              QStringList({"WorkPath=/w", "WaitForProcess=77", "A=1", "B c"}));
    // Process 0 means there is nothing to wait for. This very process can't end during the wait,
    // so the second call runs into its time bound.
    EXPECT_TRUE(WaitForProcessEnd(0, 10));
    EXPECT_FALSE(WaitForProcessEnd(QCoreApplication::applicationPid(), 100));
}

} // namespace

namespace
{

TEST(MainFormRulesTest, TheRebrandingFolderGivesTitleAndCanOnlySwitchWebLinksOff)
{
    TestFolder folder;
    EXPECT_EQ(ApplyRebranding(folder.file("none"), "Tellomar"), "Tellomar");
    QFile settings(folder.file("Settings.xml"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("<Settings ApplicationTitle=\"Гостиница Плюс\" ShowWebLinks=\"0\" "
                   "ShowLoginWebLinks=\"1\"/>");
    settings.close();
    TApplicationSession *session = ApplicationSession();
    session->SetShowLoginWebLinks(false);
    EXPECT_EQ(ApplyRebranding(folder.path(), "Tellomar"), "Гостиница Плюс");
    EXPECT_FALSE(session->ShowWebLinks());
    EXPECT_FALSE(session->ShowLoginWebLinks()); // never switched on
    // The session outlives this test, so the flags are switched on again for the tests after it.
    session->SetShowWebLinks(true);
    session->SetShowLoginWebLinks(true);
    Localization().SetApplicationOriginalTitle({});
}

} // namespace
