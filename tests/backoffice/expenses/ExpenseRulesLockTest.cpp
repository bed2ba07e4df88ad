// The daily expense rules against another workstation, a real process on the
// same folder store: while that process holds "GetPhoneCalls" the job adds
// nothing and leaves the last processed date; once it lets go, the job runs.
#include "../../model/MoneyTablesFixture.h"
#include "../../sync/LockHolderProcess.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "model/money/unExpenseRulesJob.h"

#include <gtest/gtest.h>

namespace
{

// Two tests share this setup. The first is the body of the child process and skips itself in an
// ordinary run; the second starts that child by its test filter and plays the workstation that has
// to wait. It waits until the lock is held, runs the job, releases the child, waits for its end
// and runs the job again. The lock name here has to be the one the job asks for, otherwise the
// first run would not be refused.
const SyncTest::LockHolderSetup kErlHolder = {
    "TELLOMAR_EXPENSES_LOCK_STORE", "TELLOMAR_EXPENSES_LOCK_WITNESS", QStringLiteral("E2D"),
    QStringLiteral("GetPhoneCalls")};

} // namespace

// The other workstation (a child process).
TEST(ExpenseRulesLockHolderChild, HoldsTheLockUntilTold)
{
    if (!SyncTest::IsLockHolderChild(kErlHolder))
        GTEST_SKIP() << "run by ExpenseRulesLock";
    SyncTest::HoldLockUntilTold(kErlHolder);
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
        // A start two days back with a step of one day makes three dates due: the day before
        // yesterday, yesterday and today. Hence the three expenses at the end.
        rules->StartDate()->SetValue(DateOf(LocalDateTimeNow()) - 2);
    });
    db.prices->Values[PricesStandIn::Key(rules, rules->Price(), rule)] = 10;

    TestFolder folder;
    SyncTest::LockHolderProcess other(folder.path(), kErlHolder,
                                      QStringLiteral("ExpenseRulesLockHolderChild.*"));
    ASSERT_TRUE(other.Started());
    ASSERT_TRUE(other.WaitUntilHeld()) << "the other process did not take the lock";
    const QString store = other.Store();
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
    // The refused run must leave no trace, so that the later one still finds all three days due.
    EXPECT_EQ(run(), erjLocked);
    EXPECT_EQ(db.Expenses()->RecordCount(), 0);
    EXPECT_TRUE(Gen()->ExpensesProcessingLastDate()->IsNull());

    other.Release();
    ASSERT_TRUE(other.EndedWell()) << other.Output().toStdString();
    EXPECT_EQ(run(), erjDone);
    EXPECT_EQ(db.Expenses()->RecordCount(), 3);
    // No synchronization pass follows in this test, so the lock is let go by hand.
    processor.UnlockServerNow(QStringLiteral("GetPhoneCalls"));
}
