// The tables of the analytics section: occupancy by day and by month, the
// item state on a date, and the cash box by shift days; money compared with
// sums made straight from the records.
#include "ReportsFixture.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCashboxDictionaries.h"
#include "reports/analytics/unAnalyticsCashbox.h"
#include "reports/analytics/unAnalyticsOccupancy.h"

#include <gtest/gtest.h>

#include <map>

namespace Analytics
{
namespace
{

// Checks the occupancy, item state and cash box reports by filling independent tables from a test
// database. Orders or cash movements are added first, a fill function writes the report, and the
// helpers turn its rows into maps keyed by date or by record. Most expectations are written out by
// hand, while the money spread over days is summed again from the orders with the same division.
// Dates are offsets from this day, and times of day are fractions of one.
constexpr TDateTime kMar1 = ChessToday - 9; // 2026-03-01

// The reports' database with the cash box's operations and subtypes.
class AnalyticsDataBase : public ChessboardDataBase
{
public:
    // A typed view of the global CashboxTable. It is set in the constructor body, after the base
    // class has been given the list of tables, and is not owned here.
    TCustomCashboxTable *cashbox = nullptr;
    AnalyticsDataBase()
        : ChessboardDataBase(ReportsFixtureModules(),
                             {&CashboxTable, &CashboxOperationsTable, &CashboxSubtypesTable,
                              &ExpenseTypesTable, &ExpensesTable, &PartnersTable, &PersonsTable})
    {
        cashbox = static_cast<TCustomCashboxTable *>(CashboxTable);
    }
    TID AddNamedRecord(TTlmTable *ATable, const QString &AName, TDateTime AActualTo = 0)
    {
        // The cast is not checked, so the table passed in must really hold named records with a
        // period.
        auto *named = static_cast<TTlmTableWithNamedPeriodRecords *>(ATable);
        return In(named, [&] {
            named->NameField()->SetValue(AName);
            named->ActualFrom()->SetValue(kMar1 - 30);
            // An end of 0 means that none is set, and the record stays open-ended.
            if (AActualTo != 0)
                named->ActualTo()->SetValue(AActualTo);
        });
    }
    TID AddMovement(TDateTime AMoment, double AMoney, int ACashMode, const TID &AOperation = {},
                    const TIDs &ASubtypes = {})
    {
        return In(cashbox, [&] {
            // The sign carries the direction: a negative amount is an expense. The tests pass 0 as
            // the mode for cash and 2 for cards.
            cashbox->Money()->SetValue(TMoney::FromDouble(AMoney));
            cashbox->CashMode()->SetValue(ACashMode);
            cashbox->Operation()->SetValue(AOperation);
            cashbox->Subtypes()->SetValue(ASubtypes);
            // The moment is set explicitly because the reports assign a movement to its shift day
            // by it.
            cashbox->CreateDateTime()->SetValue(AMoment);
        });
    }
};

template <class T> std::unique_ptr<T> Independent()
{
    auto table = std::make_unique<T>();
    table->CreateIndependentEx(nullptr, etoNoCancel);
    return table;
}

int IntOf(TTlmCustomIntegerField *AField)
{
    // Empty becomes -1, so in the expectations below -1 means an empty field, while 0 is a real
    // zero.
    return AField->IsNull() ? -1 : AField->Value();
}

QString MoneyOf(TTlmCurrencyField *AField)
{
    return AField->IsNull() ? QStringLiteral("-")
                            : QString::number(AField->Value().ToDouble(), 'f', 2);
}

// The per-day rows as date -> "items/starts/ends".
std::map<TDateTime, QString> DayRows(TTotalsByDateTable *ATable)
{
    std::map<TDateTime, QString> rows;
    TTableReadLock lock(ATable);
    for (qint32 row = 0; row < ATable->RecordCount(); ++row) {
        ATable->SetCurrentRecordIndex(row);
        // A date without a row is simply missing from the map, which lets the tests tell a missing
        // day from an empty one.
        rows[ATable->Date()->Value()] = QStringLiteral("%1/%2/%3")
                                            .arg(IntOf(ATable->LocationCount()))
                                            .arg(IntOf(ATable->StartCount()))
                                            .arg(IntOf(ATable->EndCount()));
    }
    return rows;
}

class AnalyticsTest : public ::testing::Test
{
protected:
    ReportsDataBase db;
    TID standard = db.AddType(QStringLiteral("Стандарт"));
    TID r1 = db.AddRoom({QStringLiteral("101"), {}, standard});
    TID r2 = db.AddRoom({QStringLiteral("102"), {}, standard});
};

TEST_F(AnalyticsTest, ADepartureDayIsNoDayOfStayButCarriesTheEnd)
{
    db.AddOrder({{r1}, kMar1, kMar1 + 3, osLiving, {}, 300});
    auto table = Independent<TTotalsByDateTable>();
    // With an empty period the limits come from the orders themselves, and the fill reports them
    // back.
    const TTotalsByDateFill fill = FillTotalsByDate(table.get(), {});
    EXPECT_EQ(fill.First, kMar1);
    // The last date is the departure day, though it counts no occupied item: its row holds only
    // the end.
    EXPECT_EQ(fill.Last, kMar1 + 3);
    const std::map<TDateTime, QString> expected{{kMar1, QStringLiteral("1/1/-1")},
                                                {kMar1 + 1, QStringLiteral("1/-1/-1")},
                                                {kMar1 + 2, QStringLiteral("1/-1/-1")},
                                                {kMar1 + 3, QStringLiteral("-1/-1/1")}};
    EXPECT_EQ(DayRows(table.get()), expected);
}

TEST_F(AnalyticsTest, APeriodCutsTheDaysAndLeavesOutAStartBeforeIt)
{
    db.AddOrder({{r1}, kMar1 + 4, kMar1 + 14, osLiving}); // 5th to 15th
    auto table = Independent<TTotalsByDateTable>();
    FillTotalsByDate(table.get(), {kMar1 + 9, kMar1 + 19}); // 10th to 20th
    const std::map<TDateTime, QString> rows = DayRows(table.get());
    // Five days of stay from the 10th to the 14th and the departure on the 15th. The rest of the
    // period, up to the 20th, gets no rows.
    ASSERT_EQ(rows.size(), 6u);
    for (TDateTime d = kMar1 + 9; d < kMar1 + 14; d += 1)
        EXPECT_EQ(rows.at(d), QStringLiteral("1/-1/-1")) << d;
    EXPECT_EQ(rows.at(kMar1 + 14), QStringLiteral("-1/-1/1"));
}

TEST_F(AnalyticsTest, ATwoPartStayStartsAndEndsOnceAndCountsBothPartsInItsMonth)
{
    const TID first = db.AddOrder({{r1}, kMar1, kMar1 + 2, osLiving, {}, 200, 0, {}, 2});
    // The second part moves to the other room on the day the first one ends and is tied to it by
    // the last argument.
    db.AddOrder({{r2}, kMar1 + 2, kMar1 + 5, osLiving, {}, 300, 0, {}, 2, first});
    auto days = Independent<TTotalsByDateTable>();
    FillTotalsByDate(days.get(), {});
    const std::map<TDateTime, QString> rows = DayRows(days.get());
    EXPECT_EQ(rows.at(kMar1), QStringLiteral("1/1/-1"));
    // On the day of the move one item is occupied, the second part's, and the move is neither an
    // end nor a new start.
    EXPECT_EQ(rows.at(kMar1 + 2), QStringLiteral("1/-1/-1"));
    EXPECT_EQ(rows.at(kMar1 + 5), QStringLiteral("-1/-1/1"));

    auto months = Independent<TPeriodsReportTable>();
    ASSERT_TRUE(FillPeriodsReport(months.get(), 0));
    TTableReadLock lock(months.get());
    ASSERT_EQ(months->RecordCount(), 1);
    months->SetCurrentRecordIndex(0);
    EXPECT_EQ(months->PeriodName()->Value(), QStringLiteral("Март 2026"));
    EXPECT_EQ(IntOf(months->StartedOrders()), 1);
    EXPECT_EQ(IntOf(months->OrderDays()), 5);
    // Item days are added over the parts, 2 + 3 = 5. The clients are not: both parts pass 2 and
    // the result is 2, not 4.
    EXPECT_EQ(IntOf(months->LocationCount()), 5);
    EXPECT_EQ(IntOf(months->ClientCount()), 2);
    // Only the first part's price goes in; the 300 of the second part is left out.
    EXPECT_EQ(MoneyOf(months->Money()), QStringLiteral("200.00"));
    // Five item-days of two rooms over thirty days: 8 %.
    EXPECT_EQ(IntOf(months->Percent()), 8);
}

TEST_F(AnalyticsTest, BookingsCountByDayButNotByMonth)
{
    db.AddOrder({{r1}, kMar1, kMar1 + 1, osReserved});
    db.AddOrder({{r2}, kMar1, kMar1 + 1, osUnprocessed});
    db.AddOrder({{r2}, kMar1 + 3, kMar1 + 4, osCancelled});
    auto days = Independent<TTotalsByDateTable>();
    FillTotalsByDate(days.get(), {});
    // The booking and the unprocessed order both count, each as an occupied item and as a start.
    EXPECT_EQ(DayRows(days.get()).at(kMar1), QStringLiteral("2/2/-1"));
    // The cancelled order does not extend the range of dates, so its day has no row at all.
    EXPECT_FALSE(DayRows(days.get()).count(kMar1 + 3));
    auto months = Independent<TPeriodsReportTable>();
    FillPeriodsReport(months.get(), 0);
    EXPECT_EQ(months->RecordCount(), 0);
}

TEST_F(AnalyticsTest, NoOrderMakesNoRowsAndNoDatesTouched)
{
    auto days = Independent<TTotalsByDateTable>();
    const TTotalsByDateFill fill = FillTotalsByDate(days.get(), {kMar1, kMar1 + 30});
    EXPECT_EQ(days->RecordCount(), 0);
    // Both limits stay 0 even though a period was given: they describe dates found in orders, not
    // dates asked for.
    EXPECT_EQ(fill.First, 0);
    EXPECT_EQ(fill.Last, 0);
}

TEST_F(AnalyticsTest, MoneySpreadOverTheDaysAddsUpToTheOrdersAndGapsAreFilled)
{
    db.AddOrder({{r1}, kMar1, kMar1 + 3, osLiving, {}, 1000, 400});
    db.AddOrder({{r2}, kMar1 + 6, kMar1 + 8, osDeparted, {}, 500, 500});
    auto days = Independent<TTotalsByDateTable>();
    FillTotalsByDate(days.get(), {});
    // Price over Days per day, each rounded to the currency's four decimals.
    TMoney expectedMoney;
    TMoney expectedReceived;
    {
        // The lock on the orders ends with this block, before the report table is locked.
        TTableReadLock lock(db.orders);
        for (qint32 row = 0; row < db.orders->RecordCount(); ++row) {
            db.orders->SetCurrentRecordIndex(row);
            const qint64 n = db.orders->Days()->Value();
            for (qint64 day = 0; day < n; ++day) {
                // Rounding is repeated for each day, so the sum can miss the price: 1000 / 3 gives
                // 333.3333, and three such days give 999.9999. Comparing with the plain sum of
                // 1500 would therefore fail. With no days the loop does not run, and nothing is
                // divided by zero.
                expectedMoney = expectedMoney + ReportMoneyDiv(db.orders->Price()->Value(), n);
                expectedReceived =
                    expectedReceived + ReportMoneyDiv(db.orders->PriceReceived()->Value(), n);
            }
        }
    }
    TMoney money;
    TMoney received;
    TTableReadLock lock(days.get());
    // The 1st to the 8th: every date has a row, the gap days empty.
    EXPECT_EQ(days->RecordCount(), 9);
    for (qint32 row = 0; row < days->RecordCount(); ++row) {
        days->SetCurrentRecordIndex(row);
        // Gap days have no money at all, so empty fields are skipped before they are added.
        if (!days->Money()->IsNull())
            money = money + days->Money()->Value();
        if (!days->MoneyReceived()->IsNull())
            received = received + days->MoneyReceived()->Value();
        if (days->Date()->Value() == kMar1 + 4) {
            // A gap day has a percent of 0 rather than an empty one, which IntOf would show as -1.
            EXPECT_EQ(IntOf(days->Percent()), 0);
        }
        if (days->Date()->Value() == kMar1) {
            // One of the two rooms is occupied, hence 50.
            EXPECT_EQ(IntOf(days->Percent()), 50);
        }
    }
    EXPECT_EQ(money.ToString(), expectedMoney.ToString());
    EXPECT_EQ(received.ToString(), expectedReceived.ToString());
}

TEST_F(AnalyticsTest, TheItemStateListsEveryItemAndTotalsTheOccupiedOnes)
{
    db.AddOrder({{r1}, ChessToday - 1, ChessToday + 2, osLiving});
    // The room under repair is listed like the other, but it is neither occupied nor active.
    db.AddOrder({{r2}, ChessToday - 1, ChessToday + 2, osRepair});
    auto state = Independent<TItemsStateTable>();
    auto totals = Independent<TItemsStateTotalsTable>();
    FillItemsState(state.get(), totals.get(), ChessToday);
    TTableReadLock lock(state.get());
    ASSERT_EQ(state->RecordCount(), 2);
    int occupied = 0;
    for (qint32 row = 0; row < state->RecordCount(); ++row) {
        state->SetCurrentRecordIndex(row);
        // The checks follow the room's ID, so they hold in whichever order the rows come.
        const bool isFirst = state->Item().ID->Value() == r1;
        EXPECT_EQ(state->Occupied()->Value(), isFirst);
        // The date lies inside both orders, a day after they start and two days before they end,
        // so nothing starts or finishes on it.
        EXPECT_FALSE(state->OrdersStarted()->Value());
        EXPECT_FALSE(state->OrdersFinished()->Value());
        EXPECT_EQ(state->Activity()->Value(), isFirst);
        occupied += state->Occupied()->Value() ? 1 : 0;
    }
    TTableReadLock totalsLock(totals.get());
    ASSERT_EQ(totals->RecordCount(), 1);
    totals->SetCurrentRecordIndex(0);
    EXPECT_EQ(totals->ItemsText()->Value(), QStringLiteral("2"));
    // The total is compared with the count gathered from the rows above, which ties the two tables
    // together.
    EXPECT_EQ(totals->OccupiedCount()->Value(), QString::number(occupied));
    // Free is what remains of the 2 items after the occupied one, so the room under repair is
    // included.
    EXPECT_EQ(totals->FreeCount()->Value(), QStringLiteral("1"));
}

// ---------------------------------------------------------------- cash box

class AnalyticsCashboxTest : public ::testing::Test
{
protected:
    AnalyticsDataBase db;
    TCashboxReportTables tables;
    // 08:00 as a fraction of a day.
    static constexpr TDateTime kShift = 8.0 / 24;

    // The by-date rows as date -> "cash in/card out/total result".
    std::map<TDateTime, QString> ByDate()
    {
        std::map<TDateTime, QString> rows;
        TCashboxReportByDateTable *table = tables.ByDate.get();
        TTableReadLock lock(table);
        for (qint32 row = 0; row < table->RecordCount(); ++row) {
            table->SetCurrentRecordIndex(row);
            // Keyed by shift day, not by the calendar date of the movement. Days without movements
            // are missing from the map.
            rows[table->Date()->Value()] = MoneyOf(table->CashIn()) + u'/' +
                                           MoneyOf(table->CardOut()) + u'/' +
                                           MoneyOf(table->TotalResult());
        }
        return rows;
    }
};

TEST_F(AnalyticsCashboxTest, AShiftDayEndsBeforeTheNextShiftStarts)
{
    db.AddMovement(kMar1 + 3 + 7.0 / 24 + 59.0 / 1440, 100, 0); // 4th 07:59: the 3rd
    db.AddMovement(kMar1 + 3 + kShift, 1000, 0);                 // 4th 08:00: out
    db.AddMovement(kMar1 + 7.0 / 24 + 59.0 / 1440, 10, 0);       // 1st 07:59: out
    db.AddMovement(kMar1 + kShift, 1, 0);                        // 1st 08:00: the 1st
    // With shifts starting at 08:00 these three days run from 08:00 on the 1st up to, but not
    // including, 08:00 on the 4th. One minute on either side of each limit decides whether a
    // movement is in.
    ASSERT_TRUE(FillCashboxReport(tables, kShift, {kMar1, kMar1 + 2}));
    const std::map<TDateTime, QString> expected{
        {kMar1, QStringLiteral("1.00/-/1.00")}, {kMar1 + 2, QStringLiteral("100.00/-/100.00")}};
    EXPECT_EQ(ByDate(), expected);
}

TEST(AnalyticsCashboxMoments, TheMomentPeriodEndsAtTheNextShiftStart)
{
    const TDateTimePeriod moments = CashboxShiftMoments(0, {kMar1, kMar1 + 2});
    EXPECT_EQ(moments.Start, kMar1);
    // The finish is the first moment outside the period, so the last day, kMar1 + 2, is included
    // whole.
    EXPECT_EQ(moments.Finish, kMar1 + 3);
    // An empty period stays open at both ends: the shift start is not added to a zero.
    EXPECT_EQ(CashboxShiftMoments(0.25, {}).Start, 0);
    EXPECT_EQ(CashboxShiftMoments(0.25, {}).Finish, 0);
    // A quarter of a day is 06:00 and 0.2 is 04:48, so the moment still belongs to the previous
    // day's shift. The start of the shift itself already belongs to the new day.
    EXPECT_EQ(CashboxShiftDay(kMar1 + 0.2, 0.25), kMar1 - 1);
    EXPECT_EQ(CashboxShiftDay(kMar1 + 0.25, 0.25), kMar1);
}

TEST_F(AnalyticsCashboxTest, ACardRefundIsAnExpenseAndResultsStayEmptyWithoutSources)
{
    db.AddMovement(kMar1 + 0.5, -300, 2);
    db.AddMovement(kMar1 + 0.6, 1000, 0);
    FillCashboxReport(tables, 0, {kMar1, kMar1});
    TCashboxReportByDateTable *table = tables.ByDate.get();
    TTableReadLock lock(table);
    ASSERT_EQ(table->RecordCount(), 1);
    table->SetCurrentRecordIndex(0);
    // The outgoing column holds the amount without its sign, and the result keeps the sign.
    EXPECT_EQ(MoneyOf(table->CardOut()), QStringLiteral("300.00"));
    EXPECT_EQ(MoneyOf(table->CardResult()), QStringLiteral("-300.00"));
    // The total joins the kinds of payment: 1000 in cash less 300 by card.
    EXPECT_EQ(MoneyOf(table->TotalResult()), QStringLiteral("700.00"));
    // No invoice was paid in or out, so the result is empty, which differs from a balance of zero.
    EXPECT_EQ(MoneyOf(table->InvoiceResult()), QStringLiteral("-"));
    EXPECT_EQ(MoneyOf(table->InvoiceIn()), QStringLiteral("-"));
}

TEST_F(AnalyticsCashboxTest, OperationsAndSubtypesGroupTheMovements)
{
    const TID sale = db.AddNamedRecord(CashboxOperationsTable, QStringLiteral("Продажа"));
    // This operation ended ten days before the reported day, but a movement still refers to it.
    const TID old = db.AddNamedRecord(CashboxOperationsTable, QStringLiteral("Старая"), kMar1 - 10);
    const TID visa = db.AddNamedRecord(CashboxSubtypesTable, QStringLiteral("Visa"));
    const TID tips = db.AddNamedRecord(CashboxSubtypesTable, QStringLiteral("Чаевые"));
    db.AddMovement(kMar1 + 0.5, 500, 2, sale, {visa, tips});
    // The three movements make 500 + 70 + 30 = 600, and each has a different operation: a current
    // one, an ended one and none.
    db.AddMovement(kMar1 + 0.5, 70, 0, old);
    db.AddMovement(kMar1 + 0.5, 30, 0);
    FillCashboxReport(tables, 0, {kMar1, kMar1});

    // By operation: the actual one and the empty one, not the old one.
    TCashboxReportByOperationTable *byOperation = tables.ByOperation.get();
    std::map<TID, QString> operations;
    {
        // The lock is confined to this block and released before the next table is read.
        TTableReadLock lock(byOperation);
        for (qint32 row = 0; row < byOperation->RecordCount(); ++row) {
            byOperation->SetCurrentRecordIndex(row);
            operations[byOperation->Operation().ID->Value()] = MoneyOf(byOperation->TotalIn());
        }
    }
    // The 70 of the ended operation is missing, so this table sums to 530 and not to the full 600.
    // The empty ID stands for movements without an operation.
    const std::map<TID, QString> expectedOperations{{sale, QStringLiteral("500.00")},
                                                    {TID(), QStringLiteral("30.00")}};
    EXPECT_EQ(operations, expectedOperations);

    // By date and operation: the old operation counts too.
    EXPECT_EQ(tables.ByDateByOperation->RecordCount(), 3);

    // Both subtypes take the whole amount; the movements without any go to
    // the empty subtype.
    TCashboxReportBySubtypeTable *bySubtype = tables.BySubtype.get();
    std::map<TID, QString> subtypes;
    {
        TTableReadLock lock(bySubtype);
        for (qint32 row = 0; row < bySubtype->RecordCount(); ++row) {
            bySubtype->SetCurrentRecordIndex(row);
            subtypes[bySubtype->Subtype().ID->Value()] = MoneyOf(bySubtype->TotalIn());
        }
    }
    // The amounts add up to 1100 because the 500 is counted under both of its subtypes, so this
    // table cannot be summed to get the takings. The empty subtype has 70 + 30 = 100.
    const std::map<TID, QString> expectedSubtypes{{visa, QStringLiteral("500.00")},
                                                  {tips, QStringLiteral("500.00")},
                                                  {TID(), QStringLiteral("100.00")}};
    EXPECT_EQ(subtypes, expectedSubtypes);
    // All movements fall on one day, so there is one row for each of the two subtypes and one for
    // the empty one.
    EXPECT_EQ(tables.ByDateBySubtype->RecordCount(), 3);
}

} // namespace
} // namespace Analytics
