// On a seeded hotel every report table's totals equal the sums taken
// straight from the records: the occupancy by day and on a date, the cash
// box on a date, the month grid, the order calculation, the items and the
// services reports.
#include "ReportsGeneratedSuite.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "reports/unDayReports.h"
#include "reports/unItemReports.h"
#include "reports/unOrderCalcsReport.h"
#include "reports/unServiceReports.h"

#include <QSet>

#include <algorithm>

#include <gtest/gtest.h>

namespace
{

// The sum of a field over a report table's rows.
TMoney RtSum(TTlmTable *ATable, TTlmCurrencyField *AField)
{
    return ReportsColumnSum<TMoney>(ATable, AField);
}

// Whole numbers are added up in 64 bits, and the type of the field picks the overload.
qint64 RtSum(TTlmTable *ATable, TTlmIntegerField *AField)
{
    return ReportsColumnSum<qint64>(ATable, AField);
}

double RtSum(TTlmTable *ATable, TTlmFloatField *AField)
{
    return ReportsColumnSum<double>(ATable, AField);
}

// An empty amount counts as zero, so the sums below need no check of their own.
TMoney RtValue(TTlmCurrencyField *AField)
{
    return AField->IsNull() ? TMoney() : AField->Value();
}

// One order as the records hold it.
struct RtOrder {
    TID ID;
    int State = 0;
    TDateTime From = 0;
    int Days = 0;
    TIDs Rooms;
    int Places = 0;
    TMoney Price;
    TMoney Received;
};

// Tests of this suite share one hotel and read from it without changing records, so their order
// does not matter.
class ReportTotalsTest : public ReportsGeneratedSuite<20260310u>
{
protected:

    // The orders are copied out under the lock, so the tests can walk them while they read other
    // tables and build reports.
    QList<RtOrder> Orders()
    {
        QList<RtOrder> result;
        TOrdersTable *orders = Db->orders;
        TTableReadLock lock(orders);
        for (qint32 row = 0; row < orders->RecordCount(); ++row) {
            orders->SetCurrentRecordIndex(row);
            // The values are matched to the members of RtOrder by position, so a change of their
            // order there must be repeated here.
            result.append({orders->Cur(), orders->State()->Value(), orders->DateFrom()->Value(),
                           orders->Days()->Value(), orders->Locations()->Value(),
                           orders->Places()->Value(), RtValue(orders->Price()),
                           RtValue(orders->PriceReceived())});
        }
        return result;
    }
    // Every dated expense of a table, by day.
    static void ExpenseDays(TCustomExpensesTable *ATable, TMoney &ASum, QSet<int> &ADays)
    {
        // The results are added to what the caller passes in, so one sum and one set of days can
        // gather several tables.
        TTableReadLock lock(ATable);
        for (qint32 row = 0; row < ATable->RecordCount(); ++row) {
            ATable->SetCurrentRecordIndex(row);
            ASum += RtValue(ATable->Summ());
            // The cast to a whole number drops any time of day, and the set keeps a day with
            // several expenses once.
            ADays.insert(int(ATable->DateTime()->Date()->Value()));
        }
    }
    // A line's or amount's part of the received money: amount × received / price.
    static TMoney Received(TMoney AAmount, const RtOrder &AOrder)
    {
        // A zero price would divide by zero, and without received money there is no part to give.
        if (AOrder.Price.Raw() == 0 || AOrder.Received.Raw() == 0)
            return TMoney();
        // The multiplication comes first, since 500 / 1000 in whole numbers would already be 0. A
        // line of 300 in an order of 1,000 with 500 received gets 300 * 500 / 1000 = 150. The
        // generator pays nothing, all or half, which keeps the division exact.
        return TMoney::FromRaw(AAmount.Raw() * AOrder.Received.Raw() / AOrder.Price.Raw());
    }
};

// The expected figures are gathered first from the orders, then from the expenses and last from
// the cash box, because the payments are filtered by the days the first two leave in rowDays.
TEST_F(ReportTotalsTest, TheDayTableAddsUpToTheOrdersPaymentsAndExpenses)
{
    qint64 itemDays = 0, clientDays = 0, starts = 0;
    TMoney price, received;
    QSet<int> rowDays;
    QHash<TID, RtOrder> byID;
    for (const RtOrder &order : Orders()) {
        byID.insert(order.ID, order);
        // Repairs and cancelled orders add neither figures nor days to the table.
        if (order.State == osRepair || order.State == osCancelled)
            continue;
        // Occupancy is counted in room days: 3 days in 2 rooms make 6. The next line does the same
        // with places.
        itemDays += qint64(order.Days) * order.Rooms.size();
        clientDays += qint64(order.Days) * order.Places;
        price += order.Price;
        received += order.Received;
        ++starts;
        // The day of departure is not included: a stay of 3 days from day 10 marks days 10, 11 and
        // 12.
        for (int day = 0; day < order.Days; ++day)
            rowDays.insert(int(order.From) + day);
    }
    TMoney expenses;
    TCustomExpensesTable *tables[] = {Db->expenses, Db->campaignExpenses, Db->itemExpenses};
    // This must run before the payments are read, as it adds the days of the expenses to rowDays.
    for (TCustomExpensesTable *table : tables)
        ExpenseDays(table, expenses, rowDays);
    TMoney payments;
    {
        TTableReadLock lock(Db->cashbox);
        for (qint32 row = 0; row < Db->cashbox->RecordCount(); ++row) {
            Db->cashbox->SetCurrentRecordIndex(row);
            const int mode = Db->cashbox->CashMode()->Value();
            // Modes above 2 are in no payment column. A payment may belong to a cancelled order,
            // whose day has a row only if something else falls on it, hence the check against
            // rowDays.
            if (mode <= 2 && rowDays.contains(int(DateOf(Db->cashbox->CreateDateTime()->Value()))))
                payments += Db->cashbox->Money()->Value();
        }
    }
    // Guards against a nearly empty hotel, on which the comparisons would prove little. Of 600
    // orders about seven in nine have a counted state, some 467.
    ASSERT_GT(starts, 100);
    auto table = BuildReport<TDayReportTable>(0, Made->Year);
    EXPECT_EQ(RtSum(table.get(), table->OccupiedItems()), itemDays);
    EXPECT_EQ(RtSum(table.get(), table->ClientCount()), clientDays);
    EXPECT_EQ(RtSum(table.get(), table->OrdersStart()), starts);
    // The shares of an order's price over its days must add up to the whole price again, and so
    // must those of the received money.
    EXPECT_EQ(RtSum(table.get(), table->AveMoney()), price);
    EXPECT_EQ(RtSum(table.get(), table->AveMoneyReceived()), received);
    EXPECT_EQ(RtSum(table.get(), table->Expense()->Expenses()), expenses);
    EXPECT_EQ(RtSum(table.get(), table->OrdersMoney()), payments);
    EXPECT_EQ(RtSum(table.get(), table->Profit()), payments - expenses);
    // A row for every day from the first to the last that has data.
    const auto [first, last] = std::minmax_element(rowDays.cbegin(), rowDays.cend());
    TTableReadLock lock(table.get());
    // Both ends count: data on days 10 and 14 alone gives 14 - 10 + 1 = 5 rows, so the days
    // between have rows as well.
    EXPECT_EQ(table->RecordCount(), *last - *first + 1);
}

TEST_F(ReportTotalsTest, TheTablesOfADateAndTheMonthGridCountEveryRoomAndPayment)
{
    // The first order's start is taken as the date because the generator puts payments on the
    // first day of their order.
    const TDateTime date = Orders().first().From;
    TMoney money;
    {
        TTableReadLock lock(Db->cashbox);
        for (qint32 row = 0; row < Db->cashbox->RecordCount(); ++row) {
            Db->cashbox->SetCurrentRecordIndex(row);
            // Movements carry a time of day, so DateOf strips it before the comparison.
            if (Db->cashbox->CashMode()->Value() <= 2 &&
                DateOf(Db->cashbox->CreateDateTime()->Value()) == date)
                money += Db->cashbox->Money()->Value();
        }
    }
    // With a zero sum an empty report would pass, so the chosen date must have money.
    ASSERT_NE(money.Raw(), 0);
    auto cash = BuildReport<TCashboxOnDateReportTable>(date, {});
    EXPECT_EQ(RtSum(cash.get(), cash->Money()), money);
    // Every generated movement belongs to an order, so the money of orders equals all the money.
    EXPECT_EQ(RtSum(cash.get(), cash->OrdersMoney()), money);
    auto types = BuildReport<TItemTypesOnDateReportTable>(date, {});
    EXPECT_EQ(RtSum(types.get(), types->ItemCount()), Made->Rooms.size());
    // Each room is either occupied or free on the date, so the two columns together give every
    // room once.
    EXPECT_EQ(RtSum(types.get(), types->OccupiedItems()) + RtSum(types.get(), types->FreeItems()),
              Made->Rooms.size());
    // April, when every room is actual (they are made on 10 March).
    auto month = BuildReport<TMonthDaysReportTable>(0, {EncodeDate(2026, 4, 1), EncodeDate(2026, 4, 30)});
    qint64 total = 0;
    // The grid has one count column for each day of the month, so the total is taken over the
    // columns as well as the rows.
    for (int day = 1; day <= 30; ++day)
        total += RtSum(month.get(), month->TotalCount(day));
    // The default 40 rooms over 30 days give 1,200.
    EXPECT_EQ(total, qint64(Made->Rooms.size()) * 30);
}

TEST_F(ReportTotalsTest, TheOrderCalculationAllocatesTheReceivedMoneyUpToTheLines)
{
    // Accommodation and service lines of an order are added under one key; operator[] starts a new
    // order at zero.
    QHash<TID, TMoney> lines;
    TMoney summ;
    {
        TTableReadLock lock(Db->living);
        for (qint32 row = 0; row < Db->living->RecordCount(); ++row) {
            Db->living->SetCurrentRecordIndex(row);
            // CurrentSumm works on the current record, so the row has to be selected first.
            const TMoney line = Db->living->CurrentSumm().Value;
            lines[Db->living->OrderID()->Value()] += line;
            summ += line;
        }
    }
    {
        TTableReadLock lock(Db->orderServices);
        for (qint32 row = 0; row < Db->orderServices->RecordCount(); ++row) {
            Db->orderServices->SetCurrentRecordIndex(row);
            const TMoney line = RtValue(Db->orderServices->Summ());
            lines[Db->orderServices->Order()->Value()] += line;
            summ += line;
        }
    }
    TMoney allocated;
    // Received money covers the lines up to their sum: 500 received against lines of 300 allocates
    // 300. An order without lines gets zero from value(). Unlike the day table, no state is left
    // out.
    for (const RtOrder &order : Orders())
        if (order.Received.Raw() > 0)
            allocated += std::min(order.Received, lines.value(order.ID));
    auto table = BuildReport<TOrderCalcsReportTable>(0, Made->Year);
    EXPECT_EQ(RtSum(table.get(), table->Summ()), summ);
    EXPECT_EQ(RtSum(table.get(), table->SummReceived()), allocated);
    // What is not allocated remains to be paid, so the two columns split the sum of the lines
    // without a rest.
    EXPECT_EQ(RtSum(table.get(), table->SummToPay()), summ - allocated);
}

TEST_F(ReportTotalsTest, TheItemReportsSpreadEachRoomsLinesOverItsDays)
{
    // Mode 0: a room accrues its own accommodation lines and receives their
    // part of the order's received money.
    QHash<TID, QHash<TID, TMoney>> own; // order -> room -> lines
    {
        TTableReadLock lock(Db->living);
        for (qint32 row = 0; row < Db->living->RecordCount(); ++row) {
            Db->living->SetCurrentRecordIndex(row);
            const TID room = Db->living->LocationID()->Value();
            // Special lines of an order carry no room and are skipped, so they do not add to any
            // room's accrual.
            if (!room.isEmpty())
                own[Db->living->OrderID()->Value()][room] +=
                    Db->living->CurrentSumm().Value;
        }
    }
    qint64 workDays = 0, repairDays = 0;
    TMoney accrued, received;
    // Repair days are counted apart. Work days and money come from living and departed orders
    // alone, so reserved, unprocessed and cancelled ones add nothing here.
    for (const RtOrder &order : Orders()) {
        if (order.State == osRepair)
            repairDays += qint64(order.Days) * order.Rooms.size();
        if (order.State != osLiving && order.State != osDeparted)
            continue;
        workDays += qint64(order.Days) * order.Rooms.size();
        for (const TID &room : order.Rooms) {
            accrued += own[order.ID][room];
            // The part is taken against the whole price of the order, which also holds special and
            // service lines: room lines of 600 in a price of 1,000 with 500 received get 300.
            received += Received(own[order.ID][room], order);
        }
    }
    TMoney expenses;
    // Needed for the call to ExpenseDays; the days themselves are not compared in this test.
    QSet<int> days;
    ExpenseDays(Db->itemExpenses, expenses, days);
    auto items = BuildReport<TItemReportTable>(0, Made->Year);
    EXPECT_EQ(RtSum(items.get(), items->WorkDays()), workDays);
    EXPECT_EQ(RtSum(items.get(), items->RepairDays()), repairDays);
    EXPECT_EQ(RtSum(items.get(), items->AveMoney()), accrued);
    EXPECT_EQ(RtSum(items.get(), items->AveMoneyReceived()), received);
    EXPECT_EQ(RtSum(items.get(), items->Expense()->Expenses()), expenses);
    // The categories and the marks group the same figures.
    auto types = BuildReport<TItemTypeReportTable>(0, Made->Year);
    EXPECT_EQ(RtSum(types.get(), types->AveMoney()), accrued);
    EXPECT_EQ(RtSum(types.get(), types->WorkDays()), workDays);
    auto marks = BuildReport<TItemMarksReportTable>(0, Made->Year);
    EXPECT_EQ(RtSum(marks.get(), marks->AveMoneyReceived()), received);
}

TEST_F(ReportTotalsTest, TheServicesReportsShareEachLineOverItsRooms)
{
    // Service lines hold just the ID of their order, so its state, price and received money are
    // looked up here.
    QHash<TID, RtOrder> byID;
    for (const RtOrder &order : Orders())
        byID.insert(order.ID, order);
    TMoney price, received;
    double count = 0;
    {
        TTableReadLock lock(Db->orderServices);
        for (qint32 row = 0; row < Db->orderServices->RecordCount(); ++row) {
            Db->orderServices->SetCurrentRecordIndex(row);
            const RtOrder &order = byID[Db->orderServices->Order()->Value()];
            if (order.State == osRepair || order.State == osCancelled)
                continue;
            const TMoney summ = RtValue(Db->orderServices->Summ());
            price += summ;
            received += Received(summ, order);
            // The quantity is the count multiplied by the times: 3 taken 2 times make 6.
            count += Db->orderServices->Count()->Value() * Db->orderServices->Times()->Value();
        }
    }
    auto services = BuildReport<TServiceReportTable>(0, Made->Year);
    EXPECT_EQ(RtSum(services.get(), services->Price()), price);
    EXPECT_EQ(RtSum(services.get(), services->PriceReceived()), received);
    // Quantities are floating-point and may be added in another order or in shares, so a small
    // difference is allowed; money is compared exactly.
    EXPECT_NEAR(RtSum(services.get(), services->Count()), count, 1e-6);
    auto rooms = BuildReport<TServiceInItemReportTable>(0, Made->Year);
    // A line of a two-room order is divided between the rooms. Its sum is a multiple of days and
    // rooms, so the shares are whole and return the full price.
    EXPECT_EQ(RtSum(rooms.get(), rooms->Price()), price);
    auto types = BuildReport<TServiceInItemTypeReportTable>(0, Made->Year);
    // Grouping by room type regroups the same shares, so the received total stays as it was.
    EXPECT_EQ(RtSum(types.get(), types->PriceReceived()), received);
}

} // namespace
