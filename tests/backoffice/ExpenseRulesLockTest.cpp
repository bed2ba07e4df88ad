// The daily expense rules against another workstation, a real process on the
// same folder store: while that process holds "GetPhoneCalls" the job adds
// nothing and leaves the last processed date; once it lets go, the job runs.
#include "../model/MoneyTablesFixture.h"
#include "../sync/DBServerSyncFixture.h"
#include "base/cuApplicationSession.h"
#include "base/cuDateTimeObject.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "model/money/unExpenseRulesJob.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace
{

// Both sides run from the same test program. The parent passes the store and witness folders to
// the child in these variables; the child reports with a "held" file, and the parent answers with
// a "release" file.
const char *const kErlStore = "TELLOMAR_EXPENSES_LOCK_STORE";
const char *const kErlWitness = "TELLOMAR_EXPENSES_LOCK_WITNESS";

bool ErlWaitForFile(const QString &AName, int AMSecs)
{
    // Checks every 20 ms, so a limit of 300 allows at most 15 sleeps. The check after the loop
    // also catches a file that appeared during the last sleep.
    for (int waited = 0; waited < AMSecs && !QFileInfo::exists(AName); waited += 20)
        QThread::msleep(20);
    return QFileInfo::exists(AName);
}

} // namespace

// The other workstation (a child process): takes the lock, says so, and
// lets go when told.
TEST(ExpenseRulesLockHolder, HoldsTheLockUntilTold)
{
    // In an ordinary run of all tests the variable is not set and this test is skipped; it works
    // only as the child.
    if (qEnvironmentVariableIsEmpty(kErlStore))
        GTEST_SKIP() << "run by ExpenseRulesLock";
    // Differs from the parent's identifier, so that the two processes count as different
    // workstations.
    ApplicationSession()->SetMachineID(QStringLiteral("E2D"));
    TestFolder folder;
    SyncTest::TestDataBase database(folder.path());
    SyncTest::FolderProcessor<> processor(&database, qEnvironmentVariable(kErlStore));
    processor.Connect();
    processor.SetConnected(true);
    const QString witness = qEnvironmentVariable(kErlWitness);
    ASSERT_TRUE(processor.LockServer(QStringLiteral("GetPhoneCalls"), 300, false));
    // Written only once the lock is held. If locking fails, the test ends above and the parent's
    // wait runs out.
    SyncTest::WriteFile(witness + QStringLiteral("/held"));
    const bool told = ErlWaitForFile(witness + QStringLiteral("/release"), 60000);
    // The lock is released before the result is checked, so it is let go even when the release
    // file did not come in time.
    processor.UnlockServerNow(QStringLiteral("GetPhoneCalls"));
    EXPECT_TRUE(told);
}

TEST(ExpenseRulesLock, AnotherProcessHoldingTheLockMakesTheJobWait)
{
    MoneyTablesDataBase db;
    const TID type = db.AddNamed(db.Types(), QStringLiteral("Аренда"));
    TExpenseRulesTable *rules = db.Rules();
    const TID rule = AddRecord(rules, [&] {
        rules->Kind()->SetValue(erkRegularNew);
        rules->Step()->SetValue(1);
        rules->ExpenseType()->SetValue(type);
        // With a start two days ago and a step of 1, the rule falls due on three days: the day
        // before yesterday, yesterday and today.
        rules->StartDate()->SetValue(DateOf(LocalDateTimeNow()) - 2);
    });
    // The key needs the rule's TID, so the price is set after the rule is added.
    db.prices->Values[PricesStandIn::Key(rules, rules->Price(), rule)] = 10;

    TestFolder folder;
    const QString store = folder.path() + QStringLiteral("/Store/");
    const QString witness = folder.path() + QStringLiteral("/Witness");
    QDir().mkpath(store);
    QDir().mkpath(witness);
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kErlStore), store);
    env.insert(QString::fromLatin1(kErlWitness), witness);
    other.setProcessEnvironment(env);
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The filter makes the child run only the holder test.
    other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ExpenseRulesLockHolder.*")});
    ASSERT_TRUE(other.waitForStarted());
    const auto release = [&] {
        SyncTest::WriteFile(witness + QStringLiteral("/release"));
        other.waitForFinished(30000);
    };
    // An ASSERT returns from the test early; this destructor then still releases the child. On the
    // normal path release runs twice, which only rewrites the file and finds the process finished.
    // Being declared after the process and the folders, the guard is destroyed before them.
    struct ErlRelease {
        std::function<void()> Release;
        ~ErlRelease() { Release(); }
    } guard{release};
    ASSERT_TRUE(ErlWaitForFile(witness + QStringLiteral("/held"), 30000))
        << "the other process did not take the lock";
    // The held lock is visible to both sides as a file in the shared store whose name begins with
    // the lock's name.
    EXPECT_FALSE(QDir(store).entryList({QStringLiteral("GetPhoneCalls*")}, QDir::Files).isEmpty())
        << QDir(store).entryList().join(u' ').toStdString();

    // This workstation's own machine identifier.
    ApplicationSession()->SetMachineID(QStringLiteral("E1D"));
    TestFolder ownFolder;
    SyncTest::TestDataBase ownDataBase(ownFolder.path());
    SyncTest::FolderProcessor<> processor(&ownDataBase, store);
    processor.Connect();
    processor.SetConnected(true);
    const auto run = [&] {
        db.BeginTransaction(etpNormal);
        const TExpenseRulesJobResult result = RunExpenseRulesJob(&processor);
        db.EndTransaction();
        return result;
    };
    EXPECT_EQ(run(), erjLocked);
    EXPECT_EQ(db.Expenses()->RecordCount(), 0);
    // The date must stay null, so that the next run still covers the days this one did not
    // process.
    EXPECT_TRUE(Gen()->ExpensesProcessingLastDate()->IsNull());

    release();
    ASSERT_EQ(other.exitStatus(), QProcess::NormalExit);
    // A zero exit code means that the child's own checks passed too.
    EXPECT_EQ(other.exitCode(), 0);
    EXPECT_EQ(run(), erjDone);
    // One expense for each due day: the two days past and today.
    EXPECT_EQ(db.Expenses()->RecordCount(), 3);
    processor.UnlockServerNow(QStringLiteral("GetPhoneCalls"));
}
