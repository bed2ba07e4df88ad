// On a seeded hotel the totals of the report sections equal the sums taken
// straight from the records: the cash box by date with its closing
// balance, by operation and by subtype, and the expenses by date, by type
// and one by one.
#include "ReportsGeneratedSuite.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "reports/unCashboxReports.h"
#include "reports/unExpensesReports.h"

#include <gtest/gtest.h>

namespace
{

// The row walk takes its own read lock, moves the table's current record and leaves empty values
// out.
TMoney RstSum(TTlmTable *ATable, TTlmCurrencyField *AField)
{
    return ReportsColumnSum<TMoney>(ATable, AField);
}

// The static hotel belongs to the template instantiation, so suites with different seeds get
// separate Db and Made pointers.
class ReportSectionTotalsTest : public ReportsGeneratedSuite<20260311u>
{
};

TEST_F(ReportSectionTotalsTest, CashboxAddsUpToItsMovements)
{
    // Up to today every row has its balances; the movements by kind.
    const TDatePeriod period{Made->Year.Start, ChessToday};
    TMoney byKind[3], before;
    {
        TTableReadLock lock(Db->cashbox);
        for (qint32 row = 0; row < Db->cashbox->RecordCount(); ++row) {
            Db->cashbox->SetCurrentRecordIndex(row);
            // A negative kind has no place in byKind, so the movement is left out of the expected
            // sums; the generator's mode 5 stands for payments from the client's balance, which
            // belong to no payment column.
            const int kind = CashboxPayKind(Db->cashbox->CashMode()->Value());
            const TDateTime date = Db->cashbox->CreateDateTime()->Date()->Value();
            if (kind >= 0 && period.Contains(date))
                byKind[kind] += Db->cashbox->Money()->Value();
        }
    }
    // The step changes how many days share a row but not which movements fall in the period, so
    // the same expected sums hold for all three.
    for (TReportPeriodStep step : {rpsDay, rpsWeek, rpsMonth}) {
        auto table = BuildReport<TCashboxReportByDateTable>(0, period, nullptr, step);
        for (int kind = 0; kind < 3; ++kind)
            EXPECT_EQ(RstSum(table.get(), table->In(kind)) - RstSum(table.get(), table->Out(kind)),
                      byKind[kind])
                << kind << " " << step;
        EXPECT_EQ(RstSum(table.get(), table->TotalResult()), byKind[0] + byKind[1] + byKind[2]);
        // The last row closes with everything.
        TTableReadLock lock(table.get());
        // The last row is found by its date, not by its position, so the check does not depend on
        // the order of the rows. Zero lies before every generated date.
        TDateTime last = 0;
        TMoney closing;
        for (qint32 row = 0; row < table->RecordCount(); ++row) {
            table->SetCurrentRecordIndex(row);
            if (table->Date()->Value() > last) {
                last = table->Date()->Value();
                closing = table->FinishTotal()->Value();
            }
        }
        // The period starts on the first day of the year and the generator dates no movement
        // earlier, so nothing is carried in and the closing balance equals the sum of the period.
        EXPECT_EQ(closing, byKind[0] + byKind[1] + byKind[2]) << step;
    }
    auto operations = BuildReport<TCashboxReportByOperationTable>(0, period);
    auto subtypes = BuildReport<TCashboxReportBySubtypeTable>(0, period);
    // TotalIn alone is enough here: generated movements are positive, from 100 to 5,000, so
    // nothing is paid out. The casts give both elements of the list one pointer type.
    for (TCustomCashboxReportTable *table :
         {static_cast<TCustomCashboxReportTable *>(operations.get()),
          static_cast<TCustomCashboxReportTable *>(subtypes.get())})
        EXPECT_EQ(RstSum(table, table->TotalIn()), byKind[0] + byKind[1] + byKind[2]);
}

TEST_F(ReportSectionTotalsTest, ExpensesAddUpToEveryExpenseTable)
{
    TMoney sum;
    qint32 count = 0;
    // The cast to the base class gives the list one element type, as itemExpenses is declared with
    // a derived class.
    for (TCustomExpensesTable *table : {Db->expenses, Db->campaignExpenses,
                                        static_cast<TCustomExpensesTable *>(Db->itemExpenses)}) {
        TTableReadLock lock(table);
        for (qint32 row = 0; row < table->RecordCount(); ++row) {
            table->SetCurrentRecordIndex(row);
            sum += table->Summ()->Value();
            ++count;
        }
    }
    auto dates = BuildReport<TExpensesByDateReportTable>(0, Made->Year, nullptr, rpsWeek);
    // About one generated expense in four has no type, so this sum matches only if the untyped
    // expenses are reported too.
    auto types = BuildReport<TExpensesByTypeReportTable>(0, Made->Year);
    auto all = BuildReport<TAllExpensesReportTable>(0, Made->Year);
    EXPECT_EQ(RstSum(dates.get(), dates->Amount()), sum);
    EXPECT_EQ(RstSum(types.get(), types->Amount()), sum);
    EXPECT_EQ(RstSum(all.get(), all->Amount()), sum);
    // Equal sums could hide merged rows; the count shows that each expense has a row of its own.
    EXPECT_EQ(all->RecordCount(), count);
}

} // namespace
