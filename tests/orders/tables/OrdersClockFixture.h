#pragma once
// The Orders table and its accommodation lines over the business fixture,
// with the clock replaced: Now() starts at noon of Day and a test may move it.
// Orders are added and edited each in a transaction of its own.
#include "../../model/TestUserSession.h"
#include "../BusinessFixture.h"

#include "base/net/cuDateTimeObject.h"

#include <gtest/gtest.h>

class OrdersClockTest : public ::testing::Test
{
public:
    static constexpr TDateTime Day = 45292; // 2024-01-01
    static inline TDateTime Now = Day + 0.5;

protected:
    BusinessDataBase db;
    TOrdersTable *orders = db.orders;
    TOrderLivingTable *living = db.living;
    TestUserSession session;

    OrdersClockTest()
    {
        Now = Day + 0.5;
        TDateTimeObject::Instance().SetMachineClock(&Clock);
    }
    ~OrdersClockTest() override
    {
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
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
            return TID();
        });
    }

private:
    static TDateTime Clock() { return Now; }
};
