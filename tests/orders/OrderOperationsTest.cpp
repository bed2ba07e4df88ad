// The operations of the Orders table that other parts call: the count of
// unprocessed orders, the full resend of the channel manager, the invoice
// lines and the macros of an order.
#include "BusinessFixture.h"

#include "../model/TestUserSession.h"

#include <gtest/gtest.h>

namespace
{

constexpr TDateTime kOrdOpDay = 45292; // 2024-01-01
// A global, since the clock function takes no arguments. The fixture's constructor resets it to
// noon, so a test may move it without harm to the next.
TDateTime gOrdOpNow = kOrdOpDay + 0.5;

TDateTime OrdOpClock()
{
    return gOrdOpNow;
}

class OrderOpsTest : public ::testing::Test
{
protected:
    // Must stay the first member: orders and living are initialised from it, and members are
    // initialised in the order of declaration.
    BusinessDataBase db;
    TOrdersTable *orders = db.orders;
    TOrderLivingTable *living = db.living;
    TestUserSession session;

    OrderOpsTest()
    {
        gOrdOpNow = kOrdOpDay + 0.5;
        // The body runs after db has been constructed, so the records that the database makes for
        // itself do not see this clock; it holds from here on.
        TDateTimeObject::Instance().SetMachineClock(&OrdOpClock);
    }
    ~OrderOpsTest() override
    {
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
        // The default times are global, so they go back to noon for the tests that follow.
        SetOrdersDefaultTimes(0.5, 0.5);
    }

    template <class F> TID Add(F &&ASet)
    {
        return db.InTransaction([&] { return AddRecord(orders, ASet); });
    }
    template <class F> void Edit(const TID &AID, F &&ASet)
    {
        db.InTransaction([&] {
            EditRecord(orders, AID, ASet);
            // The callable returns an ID as the one in Add does; an edit has no new one, so it is
            // empty and dropped.
            return TID();
        });
    }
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
    TID AddStay(TDateTime AFrom, TDateTime ATo, int AState = osLiving, const QString &AKey = {})
    {
        return Add([&] {
            orders->State()->SetValue(AState);
            orders->DateFrom()->SetValue(AFrom);
            orders->DateTo()->SetValue(ATo);
            orders->Locations()->SetValue({db.room});
            // Without a key the field is not written at all.
            if (!AKey.isEmpty())
                orders->Key()->SetValue(AKey);
        });
    }
};

TEST_F(OrderOpsTest, TheUnprocessedCountFollowsDistinctKeysAndFiresOnlyOnChange)
{
    int calls = 0;
    orders->OnUnprocessedCountChange = [&](TOrdersTable *) { ++calls; };
    // Not watched: nothing is counted or told.
    const TID first = AddStay(kOrdOpDay, kOrdOpDay + 1, osUnprocessed, QStringLiteral("100001"));
    EXPECT_EQ(calls, 0);
    // Starting the watch counts the records already there, here the one under 100001, without
    // calling the handler.
    orders->SetWatchUnprocessedCount(true);
    EXPECT_EQ(orders->UnprocessedCount(), 1);
    EXPECT_EQ(calls, 0);
    // A second part of the same key changes nothing.
    const TID second = AddStay(kOrdOpDay, kOrdOpDay + 1, osUnprocessed, QStringLiteral("100001"));
    EXPECT_EQ(orders->UnprocessedCount(), 1);
    EXPECT_EQ(calls, 0);
    const TID other = AddStay(kOrdOpDay, kOrdOpDay + 1, osUnprocessed, QStringLiteral("100002"));
    EXPECT_EQ(orders->UnprocessedCount(), 2);
    EXPECT_EQ(calls, 1);
    // A temporary order or a booking is not unprocessed.
    AddStay(kOrdOpDay, kOrdOpDay + 1, osTemporary, QStringLiteral("100003"));
    EXPECT_EQ(calls, 1);
    Edit(first, [&] { orders->State()->SetValue(osReserved); });
    EXPECT_EQ(orders->UnprocessedCount(), 2); // the second part keeps the key
    EXPECT_EQ(calls, 1);
    // The last unprocessed part of 100001 goes, so only 100002 is left: the count falls from 2 to
    // 1 and the handler is called a second time.
    Delete(second);
    EXPECT_EQ(orders->UnprocessedCount(), 1);
    EXPECT_EQ(calls, 2);
    // One key replaces another, so the count stays 1. The total of 3 calls checked below leaves
    // room for just one more, and the return of 100001 changes the count from 1 to 2.
    Edit(other, [&] { orders->Key()->SetValue(QStringLiteral("100009")); });
    EXPECT_EQ(orders->UnprocessedCount(), 1);
    Edit(first, [&] { orders->State()->SetValue(osUnprocessed); });
    EXPECT_EQ(orders->UnprocessedCount(), 2);
    EXPECT_EQ(calls, 3);
    orders->SetWatchUnprocessedCount(false);
    // This edit takes 100001 out of the unprocessed orders again, but with the watch off the
    // handler stays quiet.
    Edit(first, [&] { orders->State()->SetValue(osLiving); });
    EXPECT_EQ(calls, 3);
}

TEST_F(OrderOpsTest, AFullResendRecordsEveryActualRoomFromTodayForTwelveMonths)
{
    const TID old = db.InTransaction([&] {
        return AddRecord(db.rooms, [&] {
            db.rooms->NameField()->SetValue(QStringLiteral("старый"));
            // Expired ten days before the test's day, so this room must be missing from the
            // resend.
            db.rooms->ActualTo()->SetValue(kOrdOpDay - 10);
        });
    });
    const TID second = db.InTransaction([&] {
        return AddRecord(db.rooms, [&] { db.rooms->NameField()->SetValue(QStringLiteral("2")); });
    });
    // Puts a foreign location into the lists of the last change; the exact comparison below shows
    // that the full resend replaces them.
    orders->OrderLocationChanged(QStringLiteral("X"), {kOrdOpDay, kOrdOpDay + 1});
    // Past the day the fixture's rooms became actual (the machine's today).
    const TDateTime today = EncodeDate(2031, 1, 1);
    gOrdOpNow = today + 0.5;
    orders->OrdersAllLocationsAndAllPeriodChanged();
    // Stops the test on a mismatch, as the loop below indexes two entries.
    ASSERT_EQ(orders->LastChangedLocations(), TIDs({db.room, second}));
    EXPECT_FALSE(orders->LastChangedLocations().contains(old));
    for (int i = 0; i < 2; ++i) {
        // The clock stands at noon, yet the period starts at the bare date. It ends on the day
        // after twelve months: 2031-01-01 gives 2032-01-02.
        EXPECT_EQ(orders->LastChangedFrom()[i], today);
        EXPECT_EQ(orders->LastChangedTo()[i], EncodeDate(2032, 1, 2));
    }
}

} // namespace
