// The daily job of the expense rules: the dates a rule steps over, one run a
// day under the store lock, and what later runs leave alone (a deleted
// expense, dates already processed).
#include "MoneyTablesFixture.h"

#include "base/net/cuDateTimeObject.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/storage/unDBServerProcessor.h"
#include "model/money/unExpenseRulesJob.h"

#include <gtest/gtest.h>

namespace
{

// The time the job sees as now. JobClock reads it at each call, so a test moves to another day by
// assigning it, without installing the clock again.
TDateTime gJobNow = 0;
TDateTime JobClock()
{
    return gJobNow;
}

// A store that answers the lock as told and records what is asked of it.
class JobServerStandIn : public IDBServerProcessor
{
public:
    bool Free = true;
    // Lock and unlock requests in the order they came. PingLocker and RecentlySynchronized leave
    // no entry, so a test can compare the whole list.
    QStringList Calls;
    bool LockServer(const QString &AName, int ASeconds, bool AWait) override
    {
        // AWait is written as a number: a request that does not wait ends in 0, as in "Lock
        // GetPhoneCalls 120 0".
        Calls << QStringLiteral("Lock %1 %2 %3").arg(AName).arg(ASeconds).arg(int(AWait));
        return Free;
    }
    bool PingLocker(const QString &) override { return true; }
    void UnlockServerAfterUploading(const QString &AName) override { Calls << QStringLiteral("Unlock ") + AName; }
    bool RecentlySynchronized() override { return true; }
};

QString JobDates(const QList<TDateTime> &ADates)
{
    QStringList texts;
    for (TDateTime d : ADates)
        texts << QDateFromDate(d).toString(QStringLiteral("dd.MM.yyyy"));
    // An empty list gives an empty text, which is what the case with a start in the future
    // expects.
    return texts.join(u' ');
}

class ExpenseRulesJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetToday(EncodeDate(2024, 7, 10));
        // The clock belongs to a shared instance that outlives the test, so TearDown has to put
        // the machine clock back or later tests would run on the fixed day.
        TDateTimeObject::Instance().SetMachineClock(&JobClock);
        type = db->AddNamed(db->Types(), QStringLiteral("Аренда"));
    }
    void TearDown() override { TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime); }

    // The whole part of a date counts days and the fraction is the time of day, so 9.0 / 24 is
    // 9:00. The dates expected below have no time part.
    static void SetToday(TDateTime ADate) { gJobNow = ADate + 9.0 / 24; }
    // A start of 0 leaves the start date of the rule unset, which the job treats differently from
    // a given start.
    TID AddRule(int AStep, TDateTime AStart = 0)
    {
        TExpenseRulesTable *rules = db->Rules();
        const TID id = AddRecord(rules, [&] {
            rules->Kind()->SetValue(erkRegularNew);
            rules->Step()->SetValue(AStep);
            rules->ExpenseType()->SetValue(type);
            if (AStart != 0)
                rules->StartDate()->SetValue(AStart);
        });
        // The price is keyed by the ID of the rule, so it can be set only after the record has
        // been added.
        db->prices->Values[PricesStandIn::Key(rules, rules->Price(), id)] = 100;
        return id;
    }
    // The job runs inside one transaction, which is closed before the result goes back, so the
    // tests read the tables after the changes are complete. Without a server the job runs with no
    // lock.
    TExpenseRulesJobResult Run(IDBServerProcessor *AServer = nullptr)
    {
        db->BeginTransaction(etpNormal);
        const TExpenseRulesJobResult result = RunExpenseRulesJob(AServer);
        db->EndTransaction();
        return result;
    }
    QList<TDateTime> ExpenseDates()
    {
        QList<TDateTime> dates;
        db->Expenses()->ForEachRead([&] { dates << db->Expenses()->DateTime()->Date()->Value(); },
                                    feoNoSetWaitCursor);
        // The tests take the first and last entries as the earliest and latest dates, so the order
        // of the records must not matter.
        std::sort(dates.begin(), dates.end());
        return dates;
    }
    // Returns 0 while the date is null, that is, before a run has got as far as storing it.
    TDateTime LastDate()
    {
        TTableReadLock lock(Gen());
        Gen()->Locate(GenRecordID);
        return Gen()->ExpensesProcessingLastDate()->IsNull() ? 0 : Gen()->ExpensesProcessingLastDate()->Value();
    }

    std::unique_ptr<MoneyTablesDataBase> db = std::make_unique<MoneyTablesDataBase>();
    TID type;
};

} // namespace

TEST(ExpenseRuleDates, StepsFromTheStartAndKeepOnlyTheDatesAfterTheLastRun)
{
    const TExpenseWeekDays all{true, true, true, true, true, true, true};
    // The positions start at Monday, so the last two are Saturday and Sunday: 6 and 7 January 2024
    // in the first case. Wednesday the 3rd is still expected there, because the start is taken
    // whatever its week day.
    const TExpenseWeekDays weekend{false, false, false, false, false, true, true};
    const TExpenseWeekDays none{};
    // After is exclusive and Today inclusive: after the 18th, with today the 20th, a daily rule
    // gives the 19th and 20th. A monthly step counts from the previous date and not from the
    // start, so 31 January goes to 28 February and then stays on the 28th. The weekly case has no
    // week day set and still steps by 7. An unknown step gives the start alone.
    struct Case {
        const char *Name;
        int Step;
        TExpenseWeekDays Days;
        TDateTime Start, After, Today;
        const char *Expected;
    } const cases[] = {
        {"weekend from a Wednesday", 1, weekend, EncodeDate(2024, 1, 3), 0, EncodeDate(2024, 1, 14),
         "03.01.2024 06.01.2024 07.01.2024 13.01.2024 14.01.2024"},
        {"monthly from 31 January", 30, all, EncodeDate(2023, 1, 31), 0, EncodeDate(2023, 4, 30),
         "31.01.2023 28.02.2023 28.03.2023 28.04.2023"},
        {"monthly in a leap year", 30, all, EncodeDate(2024, 1, 31), 0, EncodeDate(2024, 3, 31),
         "31.01.2024 29.02.2024 29.03.2024"},
        {"every 10 days", 10, all, EncodeDate(2024, 1, 1), 0, EncodeDate(2024, 1, 25),
         "01.01.2024 11.01.2024 21.01.2024"},
        {"weekly", 7, none, EncodeDate(2024, 1, 1), 0, EncodeDate(2024, 1, 15), "01.01.2024 08.01.2024 15.01.2024"},
        {"yearly", 365, all, EncodeDate(2022, 2, 28), 0, EncodeDate(2024, 3, 1), "28.02.2022 28.02.2023 28.02.2024"},
        {"daily without days", 1, none, EncodeDate(2024, 1, 1), 0, EncodeDate(2024, 1, 20), "01.01.2024 09.01.2024 17.01.2024"},
        {"an unknown step", 2, all, EncodeDate(2024, 1, 1), 0, EncodeDate(2024, 1, 20), "01.01.2024"},
        {"only after the last run", 1, all, EncodeDate(2024, 1, 1), EncodeDate(2024, 1, 18), EncodeDate(2024, 1, 20),
         "19.01.2024 20.01.2024"},
        {"a start in the future", 1, all, EncodeDate(2024, 2, 1), 0, EncodeDate(2024, 1, 20), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(JobDates(ExpenseRuleDueDates(c.Step, c.Days, c.Start, c.After, c.Today)),
                  QString::fromLatin1(c.Expected))
            << c.Name;
}

TEST_F(ExpenseRulesJobTest, ANewRuleWithoutStartAddsSixMonthsOnceAndADeletedExpenseStaysDeleted)
{
    AddRule(1);
    EXPECT_EQ(Run(), erjDone);
    QList<TDateTime> dates = ExpenseDates();
    // Both ends count: from 10 January to 10 July 2024 is 182 days, so 183 expenses. The size is
    // asserted because first() needs a list that is not empty.
    ASSERT_EQ(dates.size(), int(EncodeDate(2024, 7, 10) - EncodeDate(2024, 1, 10)) + 1);
    EXPECT_EQ(dates.first(), EncodeDate(2024, 1, 10));
    EXPECT_EQ(LastDate(), EncodeDate(2024, 7, 10));
    EXPECT_EQ(Run(), erjSkipped) << "a second run on the same day";
    EXPECT_EQ(ExpenseDates().size(), dates.size());

    // The user deletes an old expense; the next day adds only that day's.
    TExpensesTable *expenses = db->Expenses();
    expenses->BeginUpdate();
    expenses->First();
    expenses->Delete();
    expenses->EndUpdate();
    SetToday(EncodeDate(2024, 7, 11));
    EXPECT_EQ(Run(), erjDone);
    dates = ExpenseDates();
    EXPECT_EQ(dates.first(), EncodeDate(2024, 1, 11));
    EXPECT_EQ(dates.last(), EncodeDate(2024, 7, 11));
    // Again 183: one expense was deleted and one added. A job that filled gaps would bring 10
    // January back and give 184.
    EXPECT_EQ(dates.size(), int(EncodeDate(2024, 7, 11) - EncodeDate(2024, 1, 11)) + 1);
}

TEST_F(ExpenseRulesJobTest, AMonthlyRuleWithoutStartAddsOneExpenseAMonth)
{
    AddRule(30);
    const TDateTime first = EncodeDate(2024, 7, 10);
    // The job runs on each of the 68 days, so the days between two due dates are checked too. The
    // first run reaches back to 10 January; after that only 10 August and 10 September add an
    // expense.
    for (TDateTime day = first; day <= EncodeDate(2024, 9, 15); day += 1) {
        SetToday(day);
        Run();
    }
    EXPECT_EQ(JobDates(ExpenseDates()), QStringLiteral("10.01.2024 10.02.2024 10.03.2024 10.04.2024 10.05.2024 "
                                                       "10.06.2024 10.07.2024 10.08.2024 10.09.2024"));
}

TEST_F(ExpenseRulesJobTest, ARuleWithAStartTakesItsPastDatesWhenNewAndThenOnlyNewOnes)
{
    // First run of the database: the last date counts as yesterday.
    EXPECT_EQ(Run(), erjDone);
    EXPECT_TRUE(ExpenseDates().isEmpty());
    // A rule made later takes its dates from its start.
    SetToday(EncodeDate(2024, 7, 12));
    // The start lies before the last processed date, 10 July. The dates 28 June and 5 July are
    // still expected, so that date does not limit a rule that has not run yet.
    AddRule(7, EncodeDate(2024, 6, 28));
    EXPECT_EQ(Run(), erjDone);
    EXPECT_EQ(JobDates(ExpenseDates()), QStringLiteral("28.06.2024 05.07.2024 12.07.2024"));
}

TEST_F(ExpenseRulesJobTest, ALockHeldElsewhereWaitsForTheNextTick)
{
    AddRule(1, EncodeDate(2024, 7, 9));
    JobServerStandIn server;
    server.Free = false;
    EXPECT_EQ(Run(&server), erjLocked);
    EXPECT_TRUE(ExpenseDates().isEmpty());
    // A refused lock must leave the last date unset. If it were stored, the next run would skip
    // the day and its expenses would be lost.
    EXPECT_EQ(LastDate(), 0);
    // No unlock follows a lock that was not obtained; releasing it would free the lock of its real
    // holder.
    EXPECT_EQ(server.Calls, QStringList{QStringLiteral("Lock GetPhoneCalls 120 0")});
    server.Free = true;
    server.Calls.clear();
    EXPECT_EQ(Run(&server), erjDone);
    // The rule starts on 9 July and today is the 10th, so the run that was put off adds both days.
    EXPECT_EQ(ExpenseDates().size(), 2);
    EXPECT_EQ(server.Calls, (QStringList{QStringLiteral("Lock GetPhoneCalls 120 0"), QStringLiteral("Unlock GetPhoneCalls")}));
}
