// The expenses report: every expense table summed by the day of its date
// and time, by date step with the gaps filled, by type with the types
// actual in the period, and one by one.
#include "ReportsFixture.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "reports/unExpensesReports.h"

#include <gtest/gtest.h>

namespace
{

// The rows of a date table as date → amount (0 for an empty amount, -1 for
// a row with no amount at all).
template <class T> QMap<TDateTime, double> ErByDate(T *ATable)
{
    QMap<TDateTime, double> result;
    TTableReadLock lock(ATable);
    for (qint32 row = 0; row < ATable->RecordCount(); ++row) {
        ATable->SetCurrentRecordIndex(row);
        result.insert(ATable->Date()->Value(),
                      ATable->Amount()->IsNull() ? -1 : ATable->Amount()->Value().ToDouble());
    }
    return result;
}

class ExpensesReportsTest : public ::testing::Test
{
protected:
    ReportsDataBase db;
    TID repair = db.AddExpenseType(QStringLiteral("Ремонт"));
    TID phone = db.AddExpenseType(QStringLiteral("Связь"));

    // An expense at a moment (date and time).
    TID AddAt(TCustomExpensesTable *ATable, TDateTime AMoment, double ASumm, const TID &AType,
              const TID &AItem = {})
    {
        const TID id = db.AddExpense(ATable, DateOf(AMoment), ASumm, AType, AItem);
        db.BeginTransaction(etpNormal);
        EditRecord(ATable, id, [&] { ATable->DateTime()->SetValue(AMoment); });
        db.EndTransaction();
        return id;
    }
};

TEST_F(ExpensesReportsTest, AnExpenseCountsByItsDayWhateverItsTime)
{
    const TDateTime march10 = EncodeDate(2026, 3, 10);
    AddAt(db.expenses, march10 + 23.5 / 24, 100, repair);
    AddAt(db.expenses, march10 + 1 + 10.0 / 60 / 24, 40, repair);
    auto table = BuildReport<TExpensesByDateReportTable>(0, {march10, march10});
    EXPECT_EQ(ErByDate(table.get()), (QMap<TDateTime, double>{{march10, 100}}));
    auto all = BuildReport<TAllExpensesReportTable>(0, {march10, march10});
    EXPECT_EQ(all->RecordCount(), 1);
}

TEST_F(ExpensesReportsTest, MonthStepsGatherTheirExpensesAndKeepEmptyMonths)
{
    const TID room = db.AddRoom({QStringLiteral("101")});
    db.AddExpense(db.expenses, EncodeDate(2026, 2, 3), 10, repair);
    db.AddExpense(db.itemExpenses, EncodeDate(2026, 2, 28), 20, phone, room);
    db.AddExpense(db.campaignExpenses, EncodeDate(2026, 4, 2), 5, TID());
    db.AddExpense(db.expenses, EncodeDate(2026, 5, 1), 1000, repair); // after the period
    const TDatePeriod period{EncodeDate(2026, 2, 1), EncodeDate(2026, 4, 30)};
    auto table = BuildReport<TExpensesByDateReportTable>(0, period, nullptr, rpsMonth);
    EXPECT_EQ(ErByDate(table.get()), (QMap<TDateTime, double>{{EncodeDate(2026, 2, 1), 30},
                                                             {EncodeDate(2026, 3, 1), -1},
                                                             {EncodeDate(2026, 4, 1), 5}}));
    // The week step from a Wednesday starts the first row on its Monday.
    auto weeks = BuildReport<TExpensesByDateReportTable>(
        0, {EncodeDate(2026, 2, 4), EncodeDate(2026, 2, 10)}, nullptr, rpsWeek);
    EXPECT_EQ(ErByDate(weeks.get()).keys(),
              (QList<TDateTime>{EncodeDate(2026, 2, 2), EncodeDate(2026, 2, 9)}));
}

TEST_F(ExpensesReportsTest, TypesActualInThePeriodShowEvenWithoutExpenses)
{
    const TID old = db.AddExpenseType(QStringLiteral("Прошлое"));
    db.BeginTransaction(etpNormal);
    EditRecord(db.expenseTypes, old, [&] {
        db.expenseTypes->ActualTo()->SetValue(EncodeDate(2025, 12, 31));
    });
    db.EndTransaction();
    const TDatePeriod period{EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 31)};
    db.AddExpense(db.expenses, EncodeDate(2026, 3, 5), 70, repair);
    db.AddExpense(db.campaignExpenses, EncodeDate(2026, 3, 6), 30, repair);
    db.AddExpense(db.expenses, EncodeDate(2026, 3, 7), 8, TID());
    auto table = BuildReport<TExpensesByTypeReportTable>(0, period);
    QMap<TID, double> byType;
    TTableReadLock lock(table.get());
    for (qint32 row = 0; row < table->RecordCount(); ++row) {
        table->SetCurrentRecordIndex(row);
        byType.insert(table->ExpenseType().ID->Value(),
                      table->Amount()->IsNull() ? -1 : table->Amount()->Value().ToDouble());
    }
    EXPECT_EQ(byType, (QMap<TID, double>{{repair, 100}, {phone, -1}, {TID(), 8}}));
}

} // namespace
