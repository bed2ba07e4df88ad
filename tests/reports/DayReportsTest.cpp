// The occupancy reports of a day and of a period: the categories on a date,
// the cash box on a date, the table by days with its money and expenses, the
// month grid, and the count of rentable items per date.
#include "ReportsFixture.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unMoneyTransaction.h"
#include "reports/unDayReports.h"

#include <QDate>
#include <gtest/gtest.h>

namespace
{

class DayReportsTest : public ::testing::Test
{
protected:
    // Must stay ahead of the types below: they are added through db while the fixture is
    // constructed, and members are initialised in declaration order.
    ReportsDataBase db;
    TID standard = db.AddType(QStringLiteral("Стандарт"));
    TID lux = db.AddType(QStringLiteral("Люкс"));

    TID Room(const QString &AName, const TID &AType, const TID &ABuilding = {}, int APlaces = 2)
    {
        return db.AddRoom({AName, ABuilding, AType, APlaces});
    }
    // The value of an integer field in the row that AFind locates; -1 when empty.
    static int Int(TTlmTable *ATable, TTlmIntegerField *AField)
    {
        return AField->IsNull() ? -1 : AField->Value();
    }
    static QString Money(TTlmCurrencyField *AField)
    {
        return AField->IsNull() ? QStringLiteral("-") : AField->Value().ToString();
    }
};

// The row of a category of the categories' table.
bool LocateType(TItemTypesOnDateReportTable *ATable, const TID &AType)
{
    // Locating moves the table to the found row, which the checks after it read, so assert the
    // result first.
    return ATable->Locate1(ATable->RoomType().ID, TVariant(AType));
}

TEST_F(DayReportsTest, TodayCountsAStartingOrderOnceAndAnEndingOrderOnlyAsFinished)
{
    const TID r1 = Room(QStringLiteral("101"), standard);
    Room(QStringLiteral("102"), standard);
    db.AddOrder({{r1}, ChessToday - 3, ChessToday, osLiving, {}, 900});
    const TID starting = db.AddOrder({{r1}, ChessToday, ChessToday + 2, osReserved, {}, 600});
    Q_UNUSED(starting);
    auto table = BuildReport<TItemTypesOnDateReportTable>(ChessToday, {});
    TTableReadLock lock(table.get());
    ASSERT_TRUE(LocateType(table.get(), standard));
    EXPECT_EQ(table->ItemCount()->Value(), 2);
    // Only the arriving order occupies: 1 of 2 rooms, so 1 is free and the percent is 50. The
    // leaving one appears in OrdersFinish alone.
    EXPECT_EQ(table->OccupiedItems()->Value(), 1);
    EXPECT_EQ(table->FreeItems()->Value(), 1);
    EXPECT_EQ(table->OrdersStart()->Value(), 1);
    EXPECT_EQ(table->OrdersFinish()->Value(), 1);
    EXPECT_TRUE(table->OrdersRepair()->IsNull());
    EXPECT_EQ(table->Percent()->Value(), 50);
    // A category without rooms keeps its row, with the count and the percent empty instead of 0.
    ASSERT_TRUE(LocateType(table.get(), lux));
    EXPECT_TRUE(table->ItemCount()->IsNull());
    EXPECT_TRUE(table->Percent()->IsNull());
}

TEST_F(DayReportsTest, TodayCountsAnOrderStartingAndEndingWithinTheDayTwice)
{
    const TID r1 = Room(QStringLiteral("101"), standard);
    const TID order = db.AddOrder({{r1}, ChessToday, ChessToday, osRepair});
    db.BeginTransaction(etpNormal);
    EditRecord(db.orders, order, [&] {
        db.orders->TimeFrom()->SetValue(10.0 / 24);
        db.orders->TimeTo()->SetValue(18.0 / 24);
    });
    db.EndTransaction();
    auto table = BuildReport<TItemTypesOnDateReportTable>(ChessToday, {});
    TTableReadLock lock(table.get());
    ASSERT_TRUE(LocateType(table.get(), standard));
    // The single room gives 2, more than the rooms there are, because the order is met once as it
    // starts and once as it ends.
    EXPECT_EQ(table->OccupiedItems()->Value(), 2);
    EXPECT_EQ(table->OrdersStart()->Value(), 1);
    EXPECT_EQ(table->OrdersFinish()->Value(), 1);
    // The repair is one order whichever way it is met.
    EXPECT_EQ(table->OrdersRepair()->Value(), 1);
}

TEST_F(DayReportsTest, TheCashBoxOfADayByWayOfPaymentLeavesTheClientBalanceOut)
{
    const TID r1 = Room(QStringLiteral("101"), standard);
    const TID order = db.AddOrder({{r1}, ChessToday, ChessToday + 1});
    db.AddPayment(order, 1000, cmCash, ChessToday + 0.4);
    // No order here, so the 250 counts only in the second amount: 1000 for orders, 1250 in all.
    db.AddPayment({}, 250, cmCash, ChessToday + 0.5);
    db.AddPayment(order, 700, cmCard, ChessToday + 0.6);
    // Yesterday's transfer is outside the date; its row still appears, with both amounts empty.
    db.AddPayment(order, 300, cmBankTransfer, ChessToday - 1);
    db.AddPayment(order, 400, cmClientBalance, ChessToday + 0.7);
    auto table = BuildReport<TCashboxOnDateReportTable>(ChessToday, {});
    TTableReadLock lock(table.get());
    QStringList rows;
    for (table->First(); !table->Eof(); table->Next())
        rows << table->Name()->Value() + u':' + Money(table->OrdersMoney()) + u'/' +
                    Money(table->Money());
    EXPECT_EQ(rows, (QStringList{"Наличные:1000/1250", "Банковская карта:700/700",
                                 "Безналичная оплата:-/-"}));
}

// The rows of a day table as "date: occupied items/places/clients, started,
// finished, accrued, received".
QStringList DayRows(TDayReportTable *ATable)
{
    QStringList rows;
    // Locks for its own walk, so a caller needs no lock yet. The walk ends past the last row, and
    // a caller that reads fields afterwards must call First() again.
    TTableReadLock lock(ATable);
    const auto integer = [](TTlmIntegerField *AField) {
        return AField->IsNull() ? QStringLiteral("-") : QString::number(AField->Value());
    };
    for (ATable->First(); !ATable->Eof(); ATable->Next())
        rows << QDateFromDate(ATable->Date()->Value()).toString(QStringLiteral("dd.MM")) + u':' +
                    integer(ATable->OccupiedItems()) + u'/' + integer(ATable->OccupiedPlaces()) +
                    u'/' + integer(ATable->ClientCount()) + u' ' + integer(ATable->OrdersStart()) +
                    u'/' + integer(ATable->OrdersFinish()) + u' ' +
                    (ATable->AveMoney()->IsNull() ? QStringLiteral("-")
                                                  : ATable->AveMoney()->Value().ToString()) +
                    u'/' +
                    (ATable->AveMoneyReceived()->IsNull()
                         ? QStringLiteral("-")
                         : ATable->AveMoneyReceived()->Value().ToString());
    return rows;
}

TEST_F(DayReportsTest, ByDaysAnOrderSpreadsItsMoneyOverItsDaysWithinThePeriod)
{
    const TID r1 = Room(QStringLiteral("101"), standard, {}, 3);
    const TID r2 = Room(QStringLiteral("102"), standard, {}, 2);
    // Three days, as the day of departure is not occupied: the 9th, 10th and 11th. The rooms have
    // 3 + 2 = 5 places, and the last argument gives the 4 clients. The 500 received spreads like
    // the price: 500 / 3 = 166.6667.
    db.AddOrder({{r1, r2}, ChessToday - 1, ChessToday + 2, osLiving, {}, 1000, 500, {}, 4});
    // The 12th has a row only for the finished order, and the 9th, with the start, lies outside,
    // so no start is counted.
    auto table = BuildReport<TDayReportTable>(0, {ChessToday, ChessToday + 5});
    // 1000 / 3 days rounds to 333.3333; the day before the period is left out.
    EXPECT_EQ(DayRows(table.get()),
              (QStringList{"10.03:2/5/4 -/- 333.3333/166.6667", "11.03:2/5/4 -/- 333.3333/166.6667",
                           "12.03:-/-/- -/1 -/-"}));
    TTableReadLock lock(table.get());
    table->First();
    EXPECT_EQ(table->ItemCount()->Value(), 2);
    EXPECT_EQ(table->Percent()->Value(), 100);
    // The period asked for runs five days ahead, but the processed one ends at the last day with
    // data, the departure.
    EXPECT_EQ(table->ProcessedPeriod().Start, ChessToday);
    EXPECT_EQ(table->ProcessedPeriod().Finish, ChessToday + 2);
}

TEST_F(DayReportsTest, ByDaysAnOrderWithoutDepartureOccupiesItsFirstDayOnly)
{
    const TID r1 = Room(QStringLiteral("101"), standard);
    const TID order = db.AddOrder({{r1}, ChessToday, ChessToday + 1, osLiving, {}, 100});
    db.BeginTransaction(etpNormal);
    EditRecord(db.orders, order, [&] { db.orders->DateTo()->Clear(); });
    db.EndTransaction();
    auto table = BuildReport<TDayReportTable>(0, {ChessToday - 2, ChessToday + 5});
    // The order is treated as if it left the next day: its whole 100 falls on the 10th and the
    // finish on the 11th. The empty days before the 10th give no rows, though the period starts on
    // the 8th.
    EXPECT_EQ(DayRows(table.get()), (QStringList{"10.03:1/2/1 1/- 100/-", "11.03:-/-/- -/1 -/-"}));
}

TEST_F(DayReportsTest, ByDaysAPeriodWithoutDataIsEmpty)
{
    const TID r1 = Room(QStringLiteral("101"), standard);
    db.AddOrder({{r1}, ChessToday, ChessToday + 1});
    // The order is over before the period starts, so the table has no rows at all rather than days
    // of empty fields.
    auto table = BuildReport<TDayReportTable>(0, {ChessToday + 10, ChessToday + 20});
    TTableReadLock lock(table.get());
    EXPECT_EQ(table->RecordCount(), 0);
}

TEST_F(DayReportsTest, ByDaysABranchDropsGeneralAndCampaignExpenses)
{
    const TID north = db.AddBuilding(QStringLiteral("Север"));
    const TID south = db.AddBuilding(QStringLiteral("Юг"));
    const TID r1 = Room(QStringLiteral("101"), standard, north);
    const TID r2 = Room(QStringLiteral("201"), standard, south);
    const TID water = db.AddExpenseType(QStringLiteral("Вода"));
    db.AddExpense(db.expenses, ChessToday, 100, water);
    db.AddExpense(db.campaignExpenses, ChessToday, 40, {});
    db.AddExpense(db.itemExpenses, ChessToday, 30, water, r1);
    db.AddExpense(db.itemExpenses, ChessToday, 20, {}, r2);
    // No order exists; the expenses alone give the day its row.
    const TDatePeriod period{ChessToday, ChessToday};
    // Expected amounts per branch. Without a branch, water is 100 + 30 = 130 and the rest 40 + 20
    // = 60, 190 together. For a branch only the expenses of its own rooms remain: 30 for north, 20
    // for south.
    struct Case {
        TID Branch;
        const char *Water;
        const char *Other;
        const char *Expenses;
    } cases[] = {{{}, "130", "60", "190"}, {north, "30", "-", "30"}, {south, "-", "20", "20"}};
    for (const Case &c : cases) {
        // The report learns its branch from the page through IDayReportPage. The page is declared
        // before the table and so outlives it.
        struct Page : ReportsTestPage, IDayReportPage {
            TID Branch;
            TID ReportFilial() const override { return Branch; }
        } page;
        page.Branch = c.Branch;
        auto table = BuildReport<TDayReportTable>(0, period, &page);
        TTableReadLock lock(table.get());
        ASSERT_EQ(table->RecordCount(), 1);
        table->First();
        ASSERT_EQ(table->Expense()->ExpenseByTypes().size(), 1);
        EXPECT_EQ(Money(table->Expense()->ExpenseByTypes()[0]), QString::fromLatin1(c.Water));
        EXPECT_EQ(Money(table->Expense()->OtherExpenses()), QString::fromLatin1(c.Other));
        EXPECT_EQ(Money(table->Expense()->Expenses()), QString::fromLatin1(c.Expenses));
        EXPECT_EQ(table->ItemCount()->Value(), c.Branch.isEmpty() ? 2 : 1);
    }
}

TEST_F(DayReportsTest, ByDaysPaymentsForOrdersGoToTheirDayByWayOfPayment)
{
    const TID r1 = Room(QStringLiteral("101"), standard);
    const TID order = db.AddOrder({{r1}, ChessToday, ChessToday + 2, osLiving, {}, 1000});
    db.AddPayment(order, 300, cmCash, ChessToday + 0.5);
    db.AddPayment(order, 200, cmCard, ChessToday + 0.6);
    db.AddPayment(order, 100, cmBankTransfer, ChessToday + 1.5);
    // Left out of the second day's total, which is 100 and not 150.
    db.AddPayment(order, 50, cmClientBalance, ChessToday + 1.5);
    db.AddPayment(order, 70, cmCash, ChessToday + 10.5); // a day without a row
    db.AddPayment({}, 500, cmCash, ChessToday + 0.5);    // not for an order
    auto table = BuildReport<TDayReportTable>(0, {ChessToday, ChessToday + 30});
    TTableReadLock lock(table.get());
    table->First();
    // 300, not 800: the 500 paid without an order is left out. Cash 300 + card 200 make the 500 of
    // OrdersCashCard.
    EXPECT_EQ(Money(table->OrdersCash()), "300");
    EXPECT_EQ(Money(table->OrdersCard()), "200");
    EXPECT_EQ(Money(table->OrdersCashCard()), "500");
    EXPECT_EQ(Money(table->OrdersMoney()), "500");
    EXPECT_EQ(Money(table->Profit()), "500");
    table->Next();
    EXPECT_EQ(Money(table->OrdersInvoice()), "100");
    EXPECT_EQ(Money(table->OrdersCashCard()), "-");
    EXPECT_EQ(Money(table->OrdersMoney()), "100");
}

TEST_F(DayReportsTest, ByMonthsARowHoldsItsStepAndTheItemsOfItsFirstDay)
{
    const TID r1 = Room(QStringLiteral("101"), standard);
    Room(QStringLiteral("102"), standard);
    // Four occupied days, 29 April to 2 May, split two and two between the months.
    db.AddOrder({{r1}, EncodeDate(2026, 4, 29), EncodeDate(2026, 5, 3), osLiving, {}, 400});
    auto table = BuildReport<TDayReportTable>(0, {EncodeDate(2026, 4, 1), EncodeDate(2026, 5, 31)},
                                              nullptr, rpsMonth);
    TTableReadLock lock(table.get());
    ASSERT_EQ(table->RecordCount(), 2);
    table->First();
    EXPECT_EQ(table->Date()->Value(), EncodeDate(2026, 4, 1));
    // Occupied days of items add up over the step, while ItemCount is taken on its first day; the
    // percent relates 2 to 2, not to the 60 item-days of April.
    EXPECT_EQ(table->OccupiedItems()->Value(), 2);
    EXPECT_EQ(table->ItemCount()->Value(), 2);
    EXPECT_EQ(table->Percent()->Value(), 100);
    table->Next();
    EXPECT_EQ(table->Date()->Value(), EncodeDate(2026, 5, 1));
    EXPECT_EQ(table->OccupiedItems()->Value(), 2);
    EXPECT_EQ(table->OrdersFinish()->Value(), 1);
    EXPECT_EQ(table->PercentFromStart()->Value(), 100);
}

// The cells of a row of the month grid by day, "." for an empty cell.
QString MonthCells(TMonthDaysReportTable *ATable, int ADays)
{
    QStringList cells;
    // Days are counted from 1, and a dot holds the place of an empty cell, so the joined text
    // keeps one entry per day.
    for (int day = 1; day <= ADays; ++day)
        cells << (ATable->CellValue(day)->Value().isEmpty() ? QStringLiteral(".")
                                                            : ATable->CellValue(day)->Value());
    return cells.join(u' ');
}

TEST_F(DayReportsTest, TheMonthGridCountsFreeItemsPerCategoryAndTheDaysPercent)
{
    const TID r1 = Room(QStringLiteral("101"), standard);
    const TID r2 = Room(QStringLiteral("102"), standard);
    const TID l1 = Room(QStringLiteral("301"), lux);
    const TDateTime april = EncodeDate(2026, 4, 1);
    db.AddOrder({{r1}, april, april + 2});
    // With the next order, two orders on 2 April against the one lux room give 1 - 2 = -1 free,
    // and 3 occupied in all, 100% of 3 rooms.
    db.AddOrder({{l1}, april + 1, april + 2});
    db.AddOrder({{l1}, april + 1, april + 3, osReserved}); // booked twice
    // Cancelled, so room 102 stays free on all days.
    db.AddOrder({{r2}, april, april + 4, osCancelled});
    auto table = BuildReport<TMonthDaysReportTable>(0, {april, april + 29});
    EXPECT_FALSE(table->CellValue(31)->Active());
    EXPECT_TRUE(table->CellValue(30)->Active());
    TTableReadLock lock(table.get());
    // The last number of a category is its percent for the month: standard has 2 occupied days of
    // 2 x 30, 3%, and lux 1 + 2 = 3 of 30, 10%. The summary rows have none.
    QStringList rows;
    for (table->First(); !table->Eof(); table->Next())
        rows << table->Name()->Value() + u':' + MonthCells(table.get(), 4) + u' ' +
                    (table->Percent()->IsNull() ? QStringLiteral("-")
                                                : QString::number(table->Percent()->Value()));
    // A day counts the orders occupying or starting on an item.
    EXPECT_EQ(rows, (QStringList{"Стандарт:1 1 2 2 3", "Люкс:1 -1 0 1 10", "Свободно:2 0 2 3 -",
                                 "Занято:1 3 1 0 -", "Процент использования:33% 100% 33% 0% -"}));
}

TEST_F(DayReportsTest, TheMonthGridKeepsTheDaysOfItsMonth)
{
    Room(QStringLiteral("101"), standard);
    // The start alone picks the month, so the middle of February 2028 gives 29 days and 31 January
    // gives 31, even though each period runs on into later months.
    struct Case {
        TDateTime Start;
        int Days;
    } cases[] = {{EncodeDate(2028, 2, 10), 29}, {EncodeDate(2026, 2, 1), 28},
                 {EncodeDate(2026, 1, 31), 31}};
    for (const Case &c : cases) {
        auto table = BuildReport<TMonthDaysReportTable>(0, {c.Start, c.Start + 40});
        for (int day = 28; day <= 31; ++day)
            EXPECT_EQ(table->CellValue(day)->Active(), day <= c.Days) << c.Days << ' ' << day;
    }
}

TEST_F(DayReportsTest, TheMonthGridLeavesAPercentOverNoCapacityEmpty)
{
    const TDateTime april = EncodeDate(2026, 4, 1);
    const TID room = db.In(db.rooms, [&] {
        db.rooms->NameField()->SetValue(QStringLiteral("101"));
        db.rooms->RoomType()->ID()->SetValue(standard);
        // The room is in force from 11 April, so the first ten days have no capacity.
        db.rooms->ActualFrom()->SetValue(april + 10);
    });
    Q_UNUSED(room);
    auto table = BuildReport<TMonthDaysReportTable>(0, {april, april + 29});
    TTableReadLock lock(table.get());
    // The percent row is the last of the table, which Sort() confirms.
    table->Last();
    EXPECT_EQ(table->Sort()->Value(), int(TMonthDaysReportTable::mdsPercent));
    EXPECT_EQ(table->CellValue(1)->Value(), QString());
    // One room and no order: 0%, as opposed to the empty cell of 1 April, where there is nothing
    // to divide by.
    EXPECT_EQ(table->CellValue(11)->Value(), QStringLiteral("0%"));
    ASSERT_TRUE(table->Locate1(table->RoomType().ID, TVariant(lux)));
    EXPECT_TRUE(table->Percent()->IsNull());
}

TEST_F(DayReportsTest, TheItemCountOnADateIsTheLeavesOfTheItemsTree)
{
    const TID north = db.AddBuilding(QStringLiteral("Север"));
    const TID flat = Room(QStringLiteral("Квартира"), standard, north);
    // The flat holds rooms 1 and 2 and room 2 holds the bed, so the leaves under north are room 1
    // and the bed.
    db.AddRoom({QStringLiteral("Комната 1"), north, standard, 2, flat});
    const TID room2 = db.AddRoom({QStringLiteral("Комната 2"), north, standard, 2, flat});
    db.AddRoom({QStringLiteral("Кровать"), north, standard, 1, room2});
    Room(QStringLiteral("101"), lux);
    const TID later = Room(QStringLiteral("102"), lux);
    db.BeginTransaction(etpNormal);
    EditRecord(db.rooms, later, [&] { db.rooms->ActualFrom()->SetValue(ChessToday + 5); });
    EditRecord(db.rooms, room2, [&] { db.rooms->ActualTo()->SetValue(ChessToday + 2); });
    db.EndTransaction();
    // The days fall on each side of the two changes: today both rooms are as entered, on day 3
    // room 2 has ended and room 102 has not begun, on day 6 it has.
    for (const TID &branch : {TID(), north})
        for (TDateTime day : {ChessToday, ChessToday + 3, ChessToday + 6}) {
            const TItemCountOnDates counter(branch);
            // No number is written down here: the two ways of counting have to agree, and the
            // branch and day are printed on a mismatch.
            EXPECT_EQ(counter.Count(day), TRoomsTable::CalcItemCount(branch, day))
                << branch.toStdString() << ' ' << day;
        }
}

} // namespace
