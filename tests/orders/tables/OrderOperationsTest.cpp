// The operations of the Orders table that other parts call: the count of
// unprocessed orders, the full resend of the channel manager, the invoice
// lines and the macros of an order.
#include "OrdersClockFixture.h"

#include "../../model/TestUserSession.h"

#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unMacros.h"
#include "model/money/unCustomInvoiceItemsTable.h"

#include <gtest/gtest.h>

namespace
{

// Runs operations of the orders table and compares their outcome with fixed values, from the
// watched count of unprocessed orders to invoice items and macros. Most tests share a fixture tied
// to a fixed day, whose helpers put each change into a transaction. Methods with Current in their
// names work on the record the table stands on, so the tests locate or append one before calling
// them. The macro test builds its own database because it needs one more module. The class here
// adds nothing to its base and serves as the items table that the invoice test fills.
class OrderOpsInvoiceLines : public TCustomInvoiceItemsTable
{
};

constexpr TDateTime kOrdOpDay = OrdersClockTest::Day;

class OrderOpsTest : public OrdersClockTest
{
protected:
    // Delete acts on the current record, so Locate has to come before it, inside the same update.
    void Delete(const TID &AID)
    {
        db.InTransaction([&] {
            orders->BeginUpdate();
            orders->Locate(AID);
            orders->Delete();
            orders->EndUpdate();
            return TID();
        });
    }
    // Without further arguments the stay is in state osLiving and takes the fixture's room. The
    // key is written only when one is given, so tests that do not deal with keys leave that field
    // alone.
    TID AddStay(TDateTime AFrom, TDateTime ATo, int AState = osLiving, const QString &AKey = {})
    {
        return Add([&] {
            orders->State()->SetValue(AState);
            orders->DateFrom()->SetValue(AFrom);
            orders->DateTo()->SetValue(ATo);
            orders->Locations()->SetValue({db.room});
            if (!AKey.isEmpty())
                orders->Key()->SetValue(AKey);
        });
    }
};

// One continuous sequence: each step starts from the orders and the counter left by the step
// before, so a step cannot be moved or removed on its own.
TEST_F(OrderOpsTest, TheUnprocessedCountFollowsDistinctKeysAndFiresOnlyOnChange)
{
    int calls = 0;
    orders->OnUnprocessedCountChange = [&](TOrdersTable *) { ++calls; };
    // Not watched: nothing is counted or told.
    const TID first = AddStay(kOrdOpDay, kOrdOpDay + 1, osUnprocessed, QStringLiteral("100001"));
    EXPECT_EQ(calls, 0);
    // Switching the watch on counts the orders already present, here the first one, without
    // reporting that as a change.
    orders->SetWatchUnprocessedCount(true);
    EXPECT_EQ(orders->UnprocessedCount(), 1);
    EXPECT_EQ(calls, 0);
    // A second part of the same key changes nothing.
    const TID second = AddStay(kOrdOpDay, kOrdOpDay + 1, osUnprocessed, QStringLiteral("100001"));
    EXPECT_EQ(orders->UnprocessedCount(), 1);
    EXPECT_EQ(calls, 0);
    // A second distinct key raises the count from 1 to 2 and brings the first notice.
    const TID other = AddStay(kOrdOpDay, kOrdOpDay + 1, osUnprocessed, QStringLiteral("100002"));
    EXPECT_EQ(orders->UnprocessedCount(), 2);
    EXPECT_EQ(calls, 1);
    // A temporary order or a booking is not unprocessed.
    AddStay(kOrdOpDay, kOrdOpDay + 1, osTemporary, QStringLiteral("100003"));
    EXPECT_EQ(calls, 1);
    Edit(first, [&] { orders->State()->SetValue(osReserved); });
    EXPECT_EQ(orders->UnprocessedCount(), 2); // the second part keeps the key
    EXPECT_EQ(calls, 1);
    // This was the last unprocessed part of key 100001, so the count falls from 2 to 1 and is
    // reported.
    Delete(second);
    EXPECT_EQ(orders->UnprocessedCount(), 1);
    EXPECT_EQ(calls, 2);
    // One distinct key replaces another, so the count stays at 1. No notice is sent either: the
    // total of 3 after the next edit leaves room for that edit's notice only.
    Edit(other, [&] { orders->Key()->SetValue(QStringLiteral("100009")); });
    EXPECT_EQ(orders->UnprocessedCount(), 1);
    Edit(first, [&] { orders->State()->SetValue(osUnprocessed); });
    EXPECT_EQ(orders->UnprocessedCount(), 2);
    EXPECT_EQ(calls, 3);
    orders->SetWatchUnprocessedCount(false);
    // The edit takes away an unprocessed key, which would have been reported while the watch was
    // on.
    Edit(first, [&] { orders->State()->SetValue(osLiving); });
    EXPECT_EQ(calls, 3);
}

TEST_F(OrderOpsTest, AFullResendRecordsEveryActualRoomFromTodayForTwelveMonths)
{
    const TID old = db.InTransaction([&] {
        return AddRecord(db.rooms, [&] {
            db.rooms->NameField()->SetValue(QStringLiteral("старый"));
            // The room stopped being actual ten days before the fixture's day, so the resend has
            // to leave it out.
            db.rooms->ActualTo()->SetValue(kOrdOpDay - 10);
        });
    });
    const TID second = db.InTransaction([&] {
        return AddRecord(db.rooms, [&] { db.rooms->NameField()->SetValue(QStringLiteral("2")); });
    });
    // Puts an earlier change on record. X is absent from the list checked below, so a full resend
    // replaces what was recorded before.
    orders->OrderLocationChanged(QStringLiteral("X"), {kOrdOpDay, kOrdOpDay + 1});
    // Past the day the fixture's rooms became actual (the machine's today).
    const TDateTime today = EncodeDate(2031, 1, 1);
    // Noon is chosen so that the expected start, the bare date, shows the time of day being
    // dropped.
    OrdersClockTest::Now = today + 0.5;
    orders->OrdersAllLocationsAndAllPeriodChanged();
    // ASSERT protects the loop below, which indexes the From and To lists in step with these two
    // locations.
    ASSERT_EQ(orders->LastChangedLocations(), TIDs({db.room, second}));
    EXPECT_FALSE(orders->LastChangedLocations().contains(old));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(orders->LastChangedFrom()[i], today);
        // Twelve months from 1 January 2031 lead to 1 January 2032, and the range ends one day
        // later.
        EXPECT_EQ(orders->LastChangedTo()[i], EncodeDate(2032, 1, 2));
    }
}

TEST_F(OrderOpsTest, TheEffectiveFinishOfAnAutoProlongedOpenStay)
{
    struct Case {
        int State;
        bool Auto;
        bool HasNext;
        bool Open;
    };
    // A stay is open when it is prolonged automatically, has no next order bound to it and is in
    // state osLiving, osReserved or osRepair. The last four rows each break one of these
    // conditions.
    const Case cases[] = {{osLiving, true, false, true},    {osReserved, true, false, true},
                          {osRepair, true, false, true},    {osLiving, false, false, false},
                          {osCancelled, true, false, false}, {osDeparted, true, false, false},
                          {osLiving, true, true, false}};
    const TID next = AddStay(kOrdOpDay + 3, kOrdOpDay + 5);
    QList<TID> stays;
    for (const Case &c : cases)
        stays << Add([&] {
            orders->State()->SetValue(c.State);
            orders->DateFrom()->SetValue(kOrdOpDay);
            orders->DateTo()->SetValue(kOrdOpDay + 3);
            orders->Locations()->SetValue({db.room});
            orders->AutoProlong()->SetValue(c.Auto);
            if (c.HasNext)
                orders->BindToOrderID()->SetValue(next);
        });
    const auto finishes = [&](TDateTime AOpenFinish) {
        // The stays were added in the order of the cases, so the same index serves both lists.
        for (qsizetype i = 0; i < stays.size(); ++i) {
            TTableReadLock lock(orders);
            // A failed ASSERT leaves the lambda only; the test body goes on with its next step.
            ASSERT_TRUE(orders->Locate(stays[i]));
            TDateTime to = 0, occupied = 0;
            // Gives two dates: to keeps the entered finish in each case, while occupied is later
            // than that for open stays.
            ASSERT_TRUE(orders->CurrentDateTo(to, occupied));
            EXPECT_EQ(to, kOrdOpDay + 3);
            EXPECT_EQ(occupied, cases[i].Open ? AOpenFinish : kOrdOpDay + 3) << i;
        }
    };
    // Has to run before the buffer is set. Without a buffer an open stay occupies its room until
    // the end of 2199; with 7 it ends 7 days after the entered finish, on day + 10.
    finishes(EncodeDate(2199, 12, 31));
    db.EditFirstRecord(Gen(), [&] { Gen()->AutoProlongFinishBuffer()->SetValue(7); });
    finishes(kOrdOpDay + 3 + 7);
}

TEST_F(OrderOpsTest, InvoiceItemsOfTheAccommodationLines)
{
    // The decimal point matters: 14 / 24 in integers would be 0, that is midnight. 0.5 is noon.
    SetOrdersDefaultTimes(14.0 / 24, 0.5);
    const TID type = db.InTransaction([&] {
        return AddRecord(RoomTypes(),
                         [&] { RoomTypes()->NameField()->SetValue(QStringLiteral("Люкс")); });
    });
    // The expected item text and UniteName both use the name of the room's type, so the room needs
    // one first.
    db.InTransaction([&] {
        EditRecord(db.rooms, db.room, [&] { db.rooms->RoomType()->ID()->SetValue(type); });
        return TID();
    });
    const TDateTime june1 = EncodeDate(2024, 6, 1);
    const TID order = AddStay(june1, june1 + 2);
    const auto line = [&](int AKind, const QString &AName, double ACount, double ATimes) {
        db.InTransaction([&] {
            return AddRecord(living, [&] {
                living->OrderID()->SetValue(order);
                living->LivingKind()->SetValue(AKind);
                living->LocationID()->SetValue(db.room);
                living->CustomName()->SetValue(AName);
                living->TimeMode()->SetValue(0);
                living->Count()->SetValue(ACount);
                living->Times()->SetValue(ATimes);
                living->Price()->SetValue(TMoney::FromInt(1000));
            });
        });
    };
    // Count and times are multiplied, so this line becomes an item with count 4, while the price
    // stays at 1000 per unit.
    line(olkLocation, {}, 2, 2);
    line(olkDiscount, {}, 1, 1);
    // The kind is the same as in the first line, but the name of its own turns the item into
    // iikSpecial and becomes its text.
    line(olkLocation, QStringLiteral("Уборка"), 1, 1);
    line(olkPromoSalary, {}, 1, 1);
    AddStay(june1, june1 + 2); // another order's lines are not taken
    auto *items = db.Add<OrderOpsInvoiceLines>(QStringLiteral("Items"), QStringLiteral("V1"));
    items->IncRefCount();
    // The flag changes the text of the accommodation item only; kinds, counts and prices are the
    // same in both passes.
    for (const bool detailed : {true, false}) {
        db.InTransaction([&] {
            items->BeginUpdate();
            // Empties the table before each fill, or the second pass would find the first pass's
            // items too. First is repeated because Delete works on the current record.
            while (items->RecordCount() > 0) {
                items->First();
                items->Delete();
            }
            items->EndUpdate();
            TTableReadLock lock(orders);
            orders->Locate(order);
            orders->CurrentFillInvoiceItems(items, detailed);
            return TID();
        });
        // ASSERT, because the walk below steps through exactly four records.
        ASSERT_EQ(items->RecordCount(), 4);
        struct Expected {
            int Kind;
            QString Name;
            double Count;
        };
        const QString room = detailed ? QStringLiteral("Оплата за проживание в Люкс 1 (2 x 2 сут.) "
                                                       "с 01.06.2024 по 03.06.2024")
                                      : QStringLiteral("Люкс 1");
        const Expected expected[] = {{iikMain, room, 4},
                                     {iikDiscount, QStringLiteral("Скидка"), 1},
                                     {iikSpecial, QStringLiteral("Уборка"), 1},
                                     {iikAgentFee, QStringLiteral("Агентское вознаграждение"), 1}};
        items->First();
        for (const Expected &e : expected) {
            EXPECT_EQ(items->Key()->Value(), order);
            EXPECT_EQ(items->Kind()->Value(), e.Kind);
            EXPECT_EQ(items->Name()->Value(), e.Name);
            EXPECT_DOUBLE_EQ(items->Count()->Value(), e.Count);
            EXPECT_EQ(items->Price()->Value(), TMoney::FromInt(1000));
            items->Next();
        }
        items->First();
        EXPECT_EQ(items->UniteName()->Value(), QStringLiteral("Люкс"));
        EXPECT_EQ(items->Measure()->Value(), QStringLiteral("сут."));
    }
    items->DecRefCount();
}

TEST_F(OrderOpsTest, ALinePeriodStartsOnItsDateAtTheArrivalTimeAndRoundsItsTimes)
{
    SetOrdersDefaultTimes(14.0 / 24, 0.5);
    const TDateTime june1 = EncodeDate(2024, 6, 1);
    // The stay as a whole, from 1 June 14:00 to 11 June 12:00. A line without a date of its own
    // starts where it starts.
    const TDateTimePeriod joint{june1 + 14.0 / 24, june1 + 10.5};
    struct Case {
        TDateTime From;
        int Mode;
        double Times;
        TDateTime Start;
        TDateTime Finish;
    };
    // Halves round to the even number. From 4 June, 2.5 becomes 2 and the line ends on 6 June at
    // noon; 3.5 becomes 4 and it ends on 8 June.
    const Case cases[] = {
        {0, 0, 10, june1 + 14.0 / 24, june1 + 10.5},             // the whole stay
        {june1 + 3, 0, 2.5, june1 + 3 + 14.0 / 24, june1 + 5.5}, // 2.5 rounds to 2
        {june1 + 3, 0, 3.5, june1 + 3 + 14.0 / 24, june1 + 7.5}, // 3.5 rounds to 4
        {0, 1, 5, june1 + 14.0 / 24, june1 + 0.5},               // hours: a date not the stay's end
        {june1, 2, 1, june1 + 14.0 / 24, EncodeDate(2024, 7, 1) + 0.5}, // a month
    };
    for (const Case &c : cases) {
        db.InTransaction([&] {
            // The line is appended but not posted: the period is computed from the record being
            // edited, and Cancel discards it, so no case leaves a line behind.
            living->BeginUpdate();
            living->Append();
            if (c.From != 0)
                living->FromDate()->SetValue(c.From);
            living->TimeMode()->SetValue(c.Mode);
            living->Times()->SetValue(c.Times);
            const TDateTimePeriod period = TOrdersTable::CurrentLinePeriod(living, joint);
            // Fractions of a day such as 14/24 are not exact in binary, hence a tolerance, here
            // less than a tenth of a millisecond.
            EXPECT_NEAR(period.Start, c.Start, 1e-9) << c.Times;
            EXPECT_NEAR(period.Finish, c.Finish, 1e-9) << c.Times;
            living->Cancel();
            living->EndUpdate();
            return TID();
        });
    }
}

// The values of the order's macros, by name.
QString OrdOpMacro(TOrdersTable *AOrders, const TID &AOrder, const QString &AName,
                   TMacrosFillMode AMode = mfmAll)
{
    // Each call fills a new set, so a macro found in it comes from this order and this mode.
    TMacros macros(mtGeneral, AMode);
    TTableReadLock lock(AOrders);
    AOrders->Locate(AOrder);
    AOrders->CurrentFillMacros(&macros);
    TMacro *macro = macros.Find(AName);
    // The marker separates a name that was not defined from one defined with an empty value, which
    // mfmDefine produces.
    return macro ? macro->Value() : QStringLiteral("<none>");
}

TEST(OrderOpsMacros, PeriodDepositAndFirstRoom)
{
    TIntegerDynArray modules = BusinessModules();
    // The module has to be in the list before the database is built from it.
    modules.append(ModuleDeposits);
    BusinessDataBase db(modules);
    TOrdersTable *orders = db.orders;
    SetOrdersDefaultTimes(14.0 / 24, 0.5);
    db.InTransaction([&] {
        EditRecord(db.rooms, db.room,
                   [&] { db.rooms->Address()->SetValue(QStringLiteral("ул. Морская, 5")); });
        return TID();
    });
    const auto add = [&](const TIDs &ALocations, const QString &APledge) {
        return db.InTransaction([&] {
            return AddRecord(orders, [&] {
                orders->DateFrom()->SetValue(EncodeDate(2024, 6, 1));
                orders->DateTo()->SetValue(EncodeDate(2024, 6, 3));
                orders->Locations()->SetValue(ALocations);
                orders->Pledge()->SetValue(APledge);
            });
        });
    };
    // The pledge is free text. An amount is formatted with a no-break space between the thousands
    // and spelled out in words; a word like the one below comes out unchanged in both macros.
    const TID money = add({db.room}, QStringLiteral("1 500,50"));
    const TID word = add({db.room}, QStringLiteral("паспорт"));
    const TID goods = add({}, QString());
    EXPECT_EQ(OrdOpMacro(orders, money, QStringLiteral("PLEDGE")), QStringLiteral("1\u00A0500,50"));
    EXPECT_EQ(OrdOpMacro(orders, money, QStringLiteral("PLEDGETEXT")),
              CurrToWords(TMoney::FromDouble(1500.5)));
    EXPECT_EQ(OrdOpMacro(orders, word, QStringLiteral("PLEDGE")), QStringLiteral("паспорт"));
    EXPECT_EQ(OrdOpMacro(orders, word, QStringLiteral("PLEDGETEXT")), QStringLiteral("паспорт"));
    EXPECT_EQ(OrdOpMacro(orders, money, QStringLiteral("ORDERDATEFROM")),
              QStringLiteral("01.06.2024"));
    EXPECT_EQ(OrdOpMacro(orders, money, QStringLiteral("ORDERMONTHTO")), QStringLiteral("июня"));
    // The orders were added without times of their own, so 14:00 and 12:00 are the default times
    // set above.
    EXPECT_EQ(OrdOpMacro(orders, money, QStringLiteral("ORDERTIMEFROM")), QStringLiteral("14:00"));
    EXPECT_EQ(OrdOpMacro(orders, money, QStringLiteral("ORDERTIMETO")), QStringLiteral("12:00"));
    // From 1 to 3 June is 2 days, and the macro adds one.
    EXPECT_EQ(OrdOpMacro(orders, money, QStringLiteral("ORDERDAYS+1")), QStringLiteral("3"));
    EXPECT_EQ(OrdOpMacro(orders, money, QStringLiteral("ROOMADDRESS")),
              QStringLiteral("ул. Морская, 5"));
    // Services and goods only: one day, no room.
    EXPECT_EQ(OrdOpMacro(orders, goods, QStringLiteral("ORDERDATETO")),
              QStringLiteral("01.06.2024"));
    EXPECT_EQ(OrdOpMacro(orders, goods, QStringLiteral("ROOMADDRESS")), QStringLiteral("<none>"));
    EXPECT_EQ(OrdOpMacro(orders, goods, QStringLiteral("ITEMPARTNER")), QStringLiteral("<none>"));
    // Defining lists the names without values.
    EXPECT_EQ(OrdOpMacro(orders, money, QStringLiteral("ORDERDATEFROM"), mfmDefine), QString());
    EXPECT_NE(OrdOpMacro(orders, money, QStringLiteral("ITEMS"), mfmDefine),
              QStringLiteral("<none>"));
    // ITEMS is among the defined names but is left out when plain values are filled, so here the
    // marker is the right answer.
    EXPECT_EQ(OrdOpMacro(orders, money, QStringLiteral("ITEMS"), mfmPlainValues),
              QStringLiteral("<none>"));
}

} // namespace
