// The cash-box and budget reports: in and out by payment kind per step with
// the balances (all money before the report's start, the cash counts aside),
// by operation and by subtype with their totals from the date table, the
// operation-by-subtype matrix, and the records a drill-down shows.
#include "ReportsFixture.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "reports/unCashboxReports.h"

#include <gtest/gtest.h>

namespace
{

// Empty becomes -999, an amount no test here expects, so a field left empty fails a comparison
// with 0 instead of passing as zero. The comparisons are exact, which works because the amounts
// are whole numbers.
double CrtValue(TTlmCurrencyField *AField)
{
    return AField->IsNull() ? -999 : AField->Value().ToDouble();
}

// A page whose date table the operation and subtype tables read.
class CashboxTestPage : public ReportsTestPage, public ICashboxReportPage
{
public:
    // Not owned: the test body's unique_ptr holds the table, and the pointer stays null until the
    // test sets it.
    TCashboxReportByDateTable *Dates = nullptr;
    TCashboxReportByDateTable *CashboxDateTable() const override { return Dates; }
};

class CashboxReportsTest : public ::testing::Test
{
protected:
    ReportsDataBase db;
    CashboxTestPage page;

    // The sign of AMoney makes the record income or expense, and an empty operation or subtype
    // list leaves its field unset, which the reports show under the empty key. Pass AExam only
    // with a TCashboxTable, because the static_cast that reaches Exam() is unchecked.
    TID AddMoney(TCustomCashboxTable *ATable, TDateTime ADate, double AMoney, int ACashMode,
                 const TID &AOperation = {}, const TIDs &ASubtypes = {}, bool AExam = false)
    {
        return db.In(ATable, [&] {
            ATable->Money()->SetValue(TMoney::FromDouble(AMoney));
            ATable->CashMode()->SetValue(ACashMode);
            ATable->CreateDateTime()->SetValue(ADate + 0.5);
            if (!AOperation.isEmpty())
                ATable->Operation()->SetValue(AOperation);
            if (!ASubtypes.isEmpty())
                ATable->Subtypes()->SetValue(ASubtypes);
            if (AExam)
                static_cast<TCashboxTable *>(ATable)->Exam()->SetValue(true);
        });
    }
    TID AddOperation(const QString &AName, bool ABudget = false)
    {
        return db.In(db.operations, [&] {
            db.operations->NameField()->SetValue(AName);
            db.operations->UseInBudget()->SetValue(ABudget);
            db.operations->ActualFrom()->SetValue(EncodeDate(2020, 1, 1));
        });
    }
    TID AddSubtype(const QString &AName)
    {
        return db.In(db.subtypes, [&] {
            db.subtypes->NameField()->SetValue(AName);
            db.subtypes->ActualFrom()->SetValue(EncodeDate(2020, 1, 1));
        });
    }
    template <class T>
    std::unique_ptr<T> Build(const TDatePeriod &APeriod, TReportPeriodStep AStep = rpsDay)
    {
        // The page and the report must be given the same period, so both are set here rather than
        // in the tests.
        page.OnPeriod = APeriod;
        return BuildReport<T>(0, APeriod, &page, AStep);
    }
    // The row of a date (none: -1).
    static qint32 RowOf(TCashboxReportByDateTable *ATable, TDateTime ADate)
    {
        // The search moves the table's current record and leaves it on the match, and the field
        // reads that follow rely on that. After a miss the cursor stays on the last row, so tests
        // assert the result before they read fields.
        for (qint32 row = 0; row < ATable->RecordCount(); ++row) {
            ATable->SetCurrentRecordIndex(row);
            if (ATable->Date()->Value() == ADate)
                return row;
        }
        return -1;
    }
    static qint32 RowOfKey(TTlmTable *ATable, TTlmRefField *AKey, const TID &AID)
    {
        // Works as RowOf does, cursor included. An empty AID finds the row of records without a
        // key.
        for (qint32 row = 0; row < ATable->RecordCount(); ++row) {
            ATable->SetCurrentRecordIndex(row);
            if (AKey->Value() == AID)
                return row;
        }
        return -1;
    }
};

TEST_F(CashboxReportsTest, BalancesRunFromAllMoneyBeforeTheStart)
{
    const TDateTime mar1 = EncodeDate(2026, 3, 1);
    AddMoney(db.cashbox, mar1 - 1, 100, 0);
    AddMoney(db.cashbox, mar1 - 2, 55, 0, {}, {}, true); // a cash count moves no balance
    AddMoney(db.cashbox, mar1, 30, 0);
    AddMoney(db.cashbox, mar1 + 1, -10, 2);
    auto table = Build<TCashboxReportByDateTable>({mar1, mar1 + 2});
    TTableReadLock lock(table.get());
    ASSERT_EQ(table->RecordCount(), 3);
    ASSERT_GE(RowOf(table.get(), mar1), 0);
    EXPECT_EQ(CrtValue(table->Start(cpkCash)), 100);
    EXPECT_EQ(CrtValue(table->In(cpkCash)), 30);
    // 100 before the start + 30 in = 130; had the count of 55 been included, the opening would be
    // 155.
    EXPECT_EQ(CrtValue(table->Finish(cpkCash)), 130);
    EXPECT_EQ(CrtValue(table->StartTotal()), 100);
    EXPECT_EQ(CrtValue(table->FinishTotal()), 130);
    EXPECT_EQ(CrtValue(table->TotalIn()), 30);
    EXPECT_EQ(CrtValue(table->TotalResult()), 30);
    ASSERT_GE(RowOf(table.get(), mar1 + 1), 0);
    EXPECT_EQ(CrtValue(table->Start(cpkCard)), 0);
    // Out is shown as a positive amount, 10, while the result keeps the sign, -10. Card opens at 0
    // and closes at -10, so the total falls from 130 to 120.
    EXPECT_EQ(CrtValue(table->Out(cpkCard)), 10);
    EXPECT_EQ(CrtValue(table->Finish(cpkCard)), -10);
    EXPECT_EQ(CrtValue(table->FinishTotal()), 120);
    EXPECT_EQ(CrtValue(table->TotalResult()), -10);
    // A day without records still has its row and carries 120 from start to finish, but its income
    // is empty, not 0.
    ASSERT_GE(RowOf(table.get(), mar1 + 2), 0);
    EXPECT_EQ(CrtValue(table->StartTotal()), 120);
    EXPECT_EQ(CrtValue(table->FinishTotal()), 120);
    EXPECT_TRUE(table->TotalIn()->IsNull());
}

TEST_F(CashboxReportsTest, AWeekFromAWednesdayOpensWithTheMondaysMoney)
{
    // Monday 2 March 2026 holds 40; the period starts on Wednesday 4 March.
    const TDateTime monday = EncodeDate(2026, 3, 2);
    AddMoney(db.cashbox, monday - 3, 100, 0);
    AddMoney(db.cashbox, monday, 40, 0);
    AddMoney(db.cashbox, monday + 3, 7, 0);
    auto table = Build<TCashboxReportByDateTable>({monday + 2, monday + 4}, rpsWeek);
    TTableReadLock lock(table.get());
    ASSERT_EQ(table->RecordCount(), 1);
    // The row is dated by its Monday, 2 March, although the period opens two days later.
    ASSERT_EQ(RowOf(table.get(), monday), 0);
    // The 40 lies in the row's week but before the period, so it joins the opening: 100 + 40 =
    // 140. Only Thursday's 7 counts as income, giving 147.
    EXPECT_EQ(CrtValue(table->Start(cpkCash)), 140);
    EXPECT_EQ(CrtValue(table->In(cpkCash)), 7);
    EXPECT_EQ(CrtValue(table->Finish(cpkCash)), 147);
}

TEST_F(CashboxReportsTest, AllDataByDaySpansTheRecordsNotTheReportsBounds)
{
    // "Все данные": the page's empty ends become the report's bounds; the
    // days run from the first record to the last, not over a century.
    const TDateTime first = EncodeDate(2025, 12, 30), last = EncodeDate(2026, 1, 4);
    AddMoney(db.cashbox, first, 100, 0);
    AddMoney(db.cashbox, first + 2, 20, 0);
    AddMoney(db.cashbox, last, -5, 0);
    auto table = Build<TCashboxReportByDateTable>({ReportMinDate, ReportMaxDate});
    TTableReadLock lock(table.get());
    // 30 December and 4 January are 5 days apart, plus 1 for the first day: six rows, the days
    // without records included.
    ASSERT_EQ(table->RecordCount(), int(last - first) + 1);
    TDateTime low = ReportMaxDate, high = ReportMinDate;
    for (qint32 row = 0; row < table->RecordCount(); ++row) {
        table->SetCurrentRecordIndex(row);
        low = std::min(low, table->Date()->Value());
        high = std::max(high, table->Date()->Value());
    }
    EXPECT_EQ(low, first);
    EXPECT_EQ(high, last);
    ASSERT_GE(RowOf(table.get(), last), 0);
    EXPECT_EQ(CrtValue(table->FinishTotal()), 115);
}

TEST_F(CashboxReportsTest, RowsAfterTodayHaveNoBalances)
{
    AddMoney(db.cashbox, ChessToday - 5, 100, 0);
    AddMoney(db.cashbox, ChessToday + 35, 5, 0);
    // Days 30 to 50 after 10 March, the date of ChessToday, are 9 to 29 April, so one month row
    // results.
    auto table = Build<TCashboxReportByDateTable>({ChessToday + 30, ChessToday + 50}, rpsMonth);
    TTableReadLock lock(table.get());
    ASSERT_EQ(table->RecordCount(), 1);
    table->SetCurrentRecordIndex(0);
    EXPECT_EQ(CrtValue(table->In(cpkCash)), 5);
    // Income ahead of today is still reported, but the balance of a future row stays empty, even
    // with 100 already in the cash box.
    EXPECT_TRUE(table->StartTotal()->IsNull());
    EXPECT_TRUE(table->Start(cpkCash)->IsNull());
}

TEST_F(CashboxReportsTest, OperationsAndSubtypesTakeTheirTotalsFromTheDateTable)
{
    const TID sale = AddOperation(QStringLiteral("Продажа"));
    const TID idle = AddOperation(QStringLiteral("Без движения"));
    const TID visa = AddSubtype(QStringLiteral("Visa"));
    const TID mir = AddSubtype(QStringLiteral("Мир"));
    const TDateTime mar1 = EncodeDate(2026, 3, 1);
    AddMoney(db.cashbox, mar1 - 3, 20, 0, sale);
    AddMoney(db.cashbox, mar1, 50, 2, sale, {visa, mir});
    AddMoney(db.cashbox, mar1 + 1, -5, 0);
    const TDatePeriod period{mar1, mar1 + 2};
    auto dates = Build<TCashboxReportByDateTable>(period);
    page.Dates = dates.get();

    auto operations = Build<TCashboxReportByOperationTable>(period);
    TTableReadLock lock(operations.get());
    ASSERT_EQ(operations->RecordCount(), 3); // sale, no operation, the idle one
    ASSERT_GE(RowOfKey(operations.get(), operations->Operation().ID, sale), 0);
    EXPECT_EQ(CrtValue(operations->In(cpkCard)), 50);
    EXPECT_EQ(CrtValue(operations->StartTotal()), 20);
    EXPECT_EQ(CrtValue(operations->FinishTotal()), 70);
    ASSERT_GE(RowOfKey(operations.get(), operations->Operation().ID, TID()), 0);
    EXPECT_EQ(CrtValue(operations->Out(cpkCash)), 5);
    EXPECT_EQ(CrtValue(operations->FinishTotal()), -5);
    ASSERT_GE(RowOfKey(operations.get(), operations->Operation().ID, idle), 0);
    // The idle operation gets a row, but with no record before or in the period its fields are
    // empty rather than 0.
    EXPECT_TRUE(operations->TotalIn()->IsNull());
    EXPECT_TRUE(operations->FinishTotal()->IsNull());

    // 50 with two subtypes counts in both.
    auto subtypes = Build<TCashboxReportBySubtypeTable>(period);
    TTableReadLock subtypesLock(subtypes.get());
    for (const TID &subtype : {visa, mir}) {
        ASSERT_GE(RowOfKey(subtypes.get(), subtypes->Subtype().ID, subtype), 0);
        EXPECT_EQ(CrtValue(subtypes->In(cpkCard)), 50);
        EXPECT_EQ(CrtValue(subtypes->FinishTotal()), 50);
    }
    ASSERT_GE(RowOfKey(subtypes.get(), subtypes->Subtype().ID, TID()), 0);
    // Records without a subtype gather under the empty key: 20 - 5 = 15. As 50 is counted under
    // both visa and mir, the closing totals of the subtypes add up to 115, not to the 65 of the
    // operations.
    EXPECT_EQ(CrtValue(subtypes->StartTotal()), 20);
    EXPECT_EQ(CrtValue(subtypes->FinishTotal()), 15);

    auto matrix = Build<TCashboxOperationOnSubtypesReportTable>(period);
    EXPECT_EQ(matrix->GroupSubtypes(), (TIDs{TID(), visa, mir})); // by name after the empty one
    TTableReadLock matrixLock(matrix.get());
    ASSERT_GE(RowOfKey(matrix.get(), matrix->Operation().ID, sale), 0);
    EXPECT_EQ(CrtValue(matrix->SubtypeIn(visa)), 50);
    EXPECT_EQ(CrtValue(matrix->SubtypeResult(mir)), 50);
    // The sale of 20 has no subtype but precedes the period, and the matrix holds only the
    // period's movement, so the cell is empty.
    EXPECT_TRUE(matrix->SubtypeIn(TID())->IsNull());
    ASSERT_GE(RowOfKey(matrix.get(), matrix->Operation().ID, TID()), 0);
    EXPECT_EQ(CrtValue(matrix->SubtypeOut(TID())), 5);
    EXPECT_EQ(CrtValue(matrix->SubtypeResult(TID())), -5);
    EXPECT_EQ(matrix->SubtypeIn(TID())->Caption(), QStringLiteral("Без подвидов - приход"));
    EXPECT_EQ(matrix->SubtypeOut(visa)->Caption(), QStringLiteral("Visa - расход"));

    // The drill-down's records.
    EXPECT_EQ(MoneyOperationIDs(db.cashbox, period, true, true, visa, sale).size(), 1);
    // The two flags select income and expense. With income off, the sale of 50 drops out.
    EXPECT_EQ(MoneyOperationIDs(db.cashbox, period, false, true, visa, sale).size(), 0);
    // TID() asks for records whose key is empty, which leaves the -5.
    EXPECT_EQ(MoneyOperationIDs(db.cashbox, period, false, true, TID(), TID()).size(), 1);
    // {} sets no condition, unlike TID(): with no period and no keys, the 20 before the period,
    // the 50 and the -5 are all found.
    EXPECT_EQ(MoneyOperationIDs(db.cashbox, {}, true, true, {}, {}).size(), 3);
}

TEST_F(CashboxReportsTest, TheBudgetReadsItsOwnMoneyAndOperations)
{
    const TID planned = AddOperation(QStringLiteral("План"), true);
    AddOperation(QStringLiteral("Только касса"));
    const TDateTime mar1 = EncodeDate(2026, 3, 1);
    AddMoney(db.budget, mar1, 300, 1);
    AddMoney(db.budget, mar1 - 1, 10, 1, {}, {}, false);
    AddMoney(db.cashbox, mar1, 999, 0);
    const TDatePeriod period{mar1, mar1};
    auto dates = Build<TBudgetReportByDateTable>(period);
    TTableReadLock lock(dates.get());
    ASSERT_EQ(dates->RecordCount(), 1);
    dates->SetCurrentRecordIndex(0);
    EXPECT_EQ(CrtValue(dates->In(cpkInvoice)), 300);
    EXPECT_EQ(CrtValue(dates->Start(cpkInvoice)), 10);
    EXPECT_TRUE(dates->In(cpkCash)->IsNull());
    page.Dates = dates.get();
    auto operations = Build<TBudgetReportByOperationTable>(period);
    TTableReadLock operationsLock(operations.get());
    // The operation without UseInBudget gets no row. Both budget records lack an operation and
    // fall into the row with the empty key, while the planned one appears without any movement.
    EXPECT_EQ(operations->RecordCount(), 2); // no operation, and the planned one
    EXPECT_GE(RowOfKey(operations.get(), operations->Operation().ID, planned), 0);
}

} // namespace
