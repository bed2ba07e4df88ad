// Item orders: the count of price units of a period, whether an item order
// is paid, and what it answers through the order interfaces.
#include "../BookingFixture.h"

#include "model/money/unCustomInvoiceItemsTable.h"

#include <gtest/gtest.h>

namespace
{

// Builds the times used by the tests below as a day offset from BookingToday plus a time of day,
// so At(2, 10) is 10:00 two days later. The tests first check the counting of price units on bare
// periods, then the same count on stored resource executions, then payment and the answers given
// through the order interfaces. The last two put the orders table through the same interface
// methods. Those methods answer for the current record, so each check locates its record first.
TDateTime At(int ADay, int AHour, int AMinute = 0)
{
    return BookingToday + ADay + EncodeTime(AHour, AMinute);
}

} // namespace

TEST(ItemOrders, CountOfPriceUnits)
{
    const TDateTime jan31 = EncodeDate(2023, 1, 31);
    struct Case {
        TDateTime From, To;
        int Mode;
        double Expected; // -1: no count
    };
    // A day that has begun counts whole: 23 hours make 1 and 25 make 2. Months go step by step
    // from the shortened date: 31 January leads to 28 February and then to 28 March, so 29 March
    // already begins a third. Hours are rounded to the nearest number, a half going to the even
    // one: 2.5 gives 2, 3.5 gives 4.
    const Case cases[] = {
        {At(0, 10), At(1, 9), ipmDays, 1},
        {At(0, 10), At(1, 11), ipmDays, 2},
        {At(0, 10), At(0, 10), ipmDays, -1},
        {At(1, 10), At(0, 10), ipmDays, -1},
        {jan31 + 0.5, EncodeDate(2023, 2, 28) + 0.5, ipmMonths, 1},
        {jan31 + 0.5, EncodeDate(2023, 3, 1) + 0.5, ipmMonths, 2},
        {jan31 + 0.5, EncodeDate(2023, 3, 28) + 0.5, ipmMonths, 2},
        {jan31 + 0.5, EncodeDate(2023, 3, 29) + 0.5, ipmMonths, 3},
        {jan31 + 0.5, jan31 + 0.75, ipmMonths, 1},
        {At(0, 10), At(0, 12, 30), ipmHours, 2},
        {At(0, 10), At(0, 13, 30), ipmHours, 4},
        {At(0, 10), At(0, 10, 20), ipmHours, 0},
    };
    for (const Case &c : cases) {
        double count = -1;
        // False means an empty or reversed period. That differs from a valid count of 0, which 20
        // minutes give in hours, so the count is compared only when the result is true.
        const bool valid = CountForPriceModeOfPeriod({c.From, c.To}, c.Mode, count);
        EXPECT_EQ(valid, c.Expected >= 0) << c.From << " " << c.To;
        if (valid) {
            EXPECT_EQ(count, c.Expected) << c.From << " " << c.To;
        }
    }
}

TEST(ItemOrders, TheRecordCountsItsUnitsAndDuration)
{
    BookingDataBase db;
    const TID sauna = db.AddResource(QStringLiteral("Сауна"));
    TResourceExecutionsTable *t = db.executions;
    t->Locate(db.AddExecution(sauna, At(2, 10), At(3, 11), ipmDays));
    // The period is 25 hours long: two begun days in price units, but one day and one hour in the
    // text of the duration.
    EXPECT_EQ(t->CountForPriceMode()->Value(), 2);
    EXPECT_EQ(t->CountStr()->Value(), QStringLiteral("1 сут. 1 ч."));
    EXPECT_EQ(t->FullName()->Value(), QStringLiteral("Сауна с 03.01.2024 10:00"));
    EXPECT_EQ(t->CurrentPeriod().Start, At(2, 10));
    // The count follows the price mode.
    EditRecord(t, t->Cur(), [&] { t->PriceMode()->SetValue(ipmHours); });
    // The same period gives 25 units once the mode is hours, with no change to the dates.
    EXPECT_EQ(t->CountForPriceMode()->Value(), 25);
}

TEST(ItemOrders, PaidInFull)
{
    BookingDataBase db;
    const TID sauna = db.AddResource(QStringLiteral("Сауна"));
    TResourceExecutionsTable *t = db.executions;
    struct Case {
        double Summ, Received;
        bool Bound;
        bool Paid;
    };
    // On its own, an item order is paid when the amount received equals the sum exactly, so 1200
    // for 1000 is not. Bound to an order it counts as paid whatever was received, even 0.
    const Case cases[] = {
        {1000, 1000, false, true}, {1000, 1200, false, false}, {1000, 500, false, false},
        {1000, 0, true, true},     {1000, 1200, true, true},
    };
    for (const Case &c : cases) {
        const TID id = db.AddExecution(sauna, At(1, 10), At(1, 12), ipmHours);
        EditRecord(t, id, [&] {
            t->Summ()->SetValue(TMoney::FromDouble(c.Summ));
            t->SummReceived()->SetValue(TMoney::FromDouble(c.Received));
            t->OrderID()->SetValue(c.Bound ? QStringLiteral("ORDER1") : TID());
        });
        // The lock ends with each pass of the loop, before the next case writes its record.
        TTableReadLock lock(t);
        t->Locate(id);
        EXPECT_EQ(t->FullPriceReceived()->Value(), c.Paid) << c.Received << c.Bound;
        EXPECT_EQ(t->CurrentColoring(t->Summ()), c.Paid ? tclNone : tclImportant);
        // A plain difference, independent of the paid flag: it is -200 for 1200 received and 1000
        // for the bound case with nothing received.
        EXPECT_EQ(t->PriceNeed()->Value(), TMoney::FromDouble(c.Summ - c.Received));
    }
}

TEST(ItemOrders, WhatTheOrderInterfacesAnswer)
{
    BookingDataBase db;
    const TID sauna = db.AddResource(QStringLiteral("Сауна"));
    TResourceExecutionsTable *t = db.executions;
    auto *asOrders = dynamic_cast<IOrdersTable *>(t);
    auto *withPrices = dynamic_cast<IOrdersWithPricesTable *>(t);
    auto *withClients = dynamic_cast<IOrdersWithClientsTable *>(t);
    auto *withInvoices = dynamic_cast<IOrdersWithInvoicesTable *>(t);
    // A failed dynamic_cast gives null, so the test stops here before any of the pointers is used.
    ASSERT_TRUE(asOrders && withPrices && withClients && withInvoices);
    EXPECT_EQ(withPrices->PriceField(), t->Summ());
    EXPECT_EQ(withPrices->PriceReceivedField(), t->SummReceived());
    // Null is the answer for a field that item orders do not have, so callers of the interface
    // must be ready for it.
    EXPECT_EQ(withPrices->DepositField(), nullptr);
    EXPECT_EQ(withClients->ClientsField(), t->ClientID());
    EXPECT_EQ(asOrders->DateFromField(), t->DateFrom());
    EXPECT_EQ(asOrders->KeyField(), nullptr);
    EXPECT_EQ(asOrders->PromoPartnerField(), nullptr);
    ASSERT_NE(asOrders->CreateDateField(), nullptr);
    EXPECT_EQ(asOrders->CreateDateField()->FieldName(), QStringLiteral("SaleDate"));

    const TID yesterday = db.AddExecution(sauna, At(-1, 10), At(-1, 12), ipmHours);
    const TID tomorrow = db.AddExecution(sauna, At(1, 10), At(2, 12), ipmHours);
    TTableReadLock lock(t);
    t->Locate(yesterday);
    EXPECT_FALSE(asOrders->CurrentIsOpen());
    t->Locate(tomorrow);
    EXPECT_TRUE(asOrders->CurrentIsOpen());
    EXPECT_FALSE(asOrders->CurrentIsCancelled());
    EXPECT_FALSE(asOrders->CurrentIsTemporaryOrUnprocessed());
    QStringList keys{QStringLiteral("K")};
    // Item orders have no key, so the answer is false and the list passed in must come back
    // unchanged.
    EXPECT_FALSE(asOrders->CurrentKeyInList(keys));
    EXPECT_EQ(keys, QStringList{QStringLiteral("K")});
    TDateTime from = 0, to = 0, occupied = 0;
    // These two give whole days without the time, 10:00 and 12:00 being cut off, whereas the
    // invoice parameters further down keep the exact times.
    EXPECT_TRUE(asOrders->CurrentDateFrom(from));
    EXPECT_TRUE(asOrders->CurrentDateTo(to, occupied));
    EXPECT_EQ(from, BookingToday + 1);
    EXPECT_EQ(to, BookingToday + 2);
    EXPECT_EQ(occupied, to);
    TOrdersWithInvoicesParams params;
    // Filled beforehand to show that the call overwrites the item.
    params.Item = QStringLiteral("kept");
    withInvoices->CurrentGetInvoicesParams(params);
    EXPECT_EQ(params.Period.Start, At(1, 10));
    EXPECT_EQ(params.Period.Finish, At(2, 12));
    EXPECT_TRUE(params.UseTimeFrom && params.UseTimeTo);
    // The invoice's item is the resource the order books.
    EXPECT_EQ(params.Item, QStringLiteral("Сауна"));
}

TEST(ItemOrders, TheOrdersTableAnswersTheInterfacesToo)
{
    BookingDataBase db;
    TOrdersTable *o = db.orders;
    struct Case {
        int State;
        bool Cancelled, TemporaryOrUnprocessed, Open;
    };
    // The three answers are independent: an unprocessed order is open, a temporary one is not, and
    // a repair is neither open nor cancelled.
    const Case cases[] = {
        {osReserved, false, false, true},  {osLiving, false, false, true},
        {osRepair, false, false, false},   {osCancelled, true, false, false},
        {osDeparted, false, false, false}, {osUnprocessed, false, true, true},
        {osTemporary, false, true, false},
    };
    for (const Case &c : cases) {
        const TID id = db.AddIn(o, [&] {
            o->State()->SetValue(c.State);
            o->DateFrom()->SetValue(BookingToday);
            o->DateTo()->SetValue(BookingToday + 3);
        });
        TTableReadLock lock(o);
        o->Locate(id);
        EXPECT_EQ(o->CurrentIsCancelled(), c.Cancelled) << c.State;
        EXPECT_EQ(o->CurrentIsTemporaryOrUnprocessed(), c.TemporaryOrUnprocessed) << c.State;
        EXPECT_EQ(o->CurrentIsOpen(), c.Open) << c.State;
    }
    EXPECT_EQ(o->ClientsField(), o->Clients());
    EXPECT_EQ(o->DateFromField(), o->DateFrom());
}

TEST(ItemOrders, AProlongedOrderOccupiesUntilTheBufferOrTheOpenEnd)
{
    BookingDataBase db;
    TOrdersTable *o = db.orders;
    // Automatic prolongation is a module of its own.
    db.Modules.append(32775);
    // Has to follow the change of the module list, so that the table takes the added module into
    // account.
    o->UpdateActiveByModules();
    const auto addOrder = [&](int AState, bool AProlong) {
        return db.AddIn(o, [&] {
            o->State()->SetValue(AState);
            o->DateFrom()->SetValue(BookingToday);
            o->DateTo()->SetValue(BookingToday + 3);
            o->AutoProlong()->SetValue(AProlong);
        });
    };
    const TID plain = addOrder(osLiving, false);
    const TID prolonged = addOrder(osLiving, true);
    const TID departed = addOrder(osDeparted, true);
    const auto occupiedTo = [&](const TID &AOrder) {
        TTableReadLock lock(o);
        o->Locate(AOrder);
        // The two results differ in meaning: the first stays the order's own end date, and the
        // second is the day until which the room is held.
        TDateTime to = 0, occupied = 0;
        EXPECT_TRUE(o->CurrentDateTo(to, occupied));
        EXPECT_EQ(to, BookingToday + 3);
        return occupied;
    };
    EXPECT_EQ(occupiedTo(plain), BookingToday + 3);
    // With no buffer set, a prolonged order has no real end, and this far date stands for it. The
    // departed order ignores the flag and keeps its own date.
    EXPECT_EQ(occupiedTo(prolonged), EncodeDate(2199, 12, 31));
    EXPECT_EQ(occupiedTo(departed), BookingToday + 3);
    db.EditFirstRecord(Gen(), [&] { Gen()->AutoProlongFinishBuffer()->SetValue(7); });
    // The end on day 3 plus a buffer of 7 gives day 10. The order was not edited, so the date is
    // worked out from the setting when asked for.
    EXPECT_EQ(occupiedTo(prolonged), BookingToday + 10);
}
