// A booking of the demo database split on a day of its stay, as the bar's
// menu does, and its later part prolonged, as the orders grid does.
#include "../shell/MainFormFixture.h"

#include "base/cuExceptions.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "matrix/chessboard/unChessboardCommands.h"
#include "matrix/chessboard/unOrdersBatch.h"
#include "orders/unOrdersTable.h"
#include "shell/main/unDemoDataBase.h"

#include <gtest/gtest.h>

namespace
{

class DemoBookingTest : public ::testing::Test, public MainFormFixture
{
};

TEST_F(DemoBookingTest, ADemoBookingIsSplitFromItsBarAndProlongedFromTheGrid)
{
    TMainForm window;
    window.SetLoginMode();
    OpenDemoDataBase(window);
    ASSERT_EQ(window.AppMode(), amWorking);
    TOrdersTable *orders = Orders();
    ASSERT_TRUE(orders);
    // A booking of four nights or more, not split yet.
    TID order;
    TDateTime from = 0, to = 0;
    {
        TTableReadLock lock(orders);
        for (orders->First(); !orders->Eof() && order.isEmpty(); orders->Next()) {
            const TDateTime f = DateOf(orders->DateFrom()->Value());
            const TDateTime t = DateOf(orders->DateTo()->Value());
            if (orders->State()->Value() <= osLiving && t - f >= 4 &&
                orders->BindFromOrderID()->IsNull() && orders->BindToOrderID()->IsNull()) {
                order = orders->Cur();
                from = f;
                to = t;
            }
        }
    }
    ASSERT_FALSE(order.isEmpty());
    Boxes.Answers = {IDYES};
    const TID part = Chessboard::SplitOrder(orders, order, from + 2);
    ASSERT_FALSE(part.isEmpty());
    {
        TTableReadLock lock(orders);
        ASSERT_TRUE(orders->Locate(order));
        EXPECT_EQ(DateOf(orders->DateTo()->Value()), from + 2);
        EXPECT_EQ(orders->BindToOrderID()->Value(), part);
        ASSERT_TRUE(orders->Locate(part));
        EXPECT_EQ(DateOf(orders->DateFrom()->Value()), from + 2);
        EXPECT_EQ(DateOf(orders->DateTo()->Value()), to);
    }
    // The earlier part is not prolonged; the later one is, by two days.
    EXPECT_THROW(OrdersBatch::ProlongOrders(orders, {order}, [](TDateTime &) { return true; }),
                 Exception);
    EXPECT_TRUE(OrdersBatch::ProlongOrders(orders, {part}, [&](TDateTime &ADate) {
        ADate = to + 2;
        return true;
    }));
    {
        TTableReadLock lock(orders);
        ASSERT_TRUE(orders->Locate(part));
        EXPECT_EQ(DateOf(orders->DateTo()->Value()), to + 2);
        EXPECT_GT(orders->Price()->Value(), TMoney());
    }
    window.close();
}

} // namespace
