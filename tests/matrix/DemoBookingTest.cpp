// A booking of the demo database split on a day of its stay, as the bar's
// menu does, and its later part prolonged, as the orders grid does.
#include "../shell/MainFormFixture.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "matrix/chessboard/unChessboardCommands.h"
#include "matrix/chessboard/unOrdersBatch.h"
#include "model/money/unCashboxTables.h"
#include "orders/tables/unOrdersTable.h"
#include "shell/main/unDemoDataBase.h"

#include <gtest/gtest.h>

namespace
{

class DemoBookingTest : public ::testing::Test, public MainFormFixture
{
};

// The demo's payments are taken before now: a cash count made in the
// morning holds every one of them, and nothing is left to count after it.
TEST_F(DemoBookingTest, DemoPaymentsAreTakenBeforeNowAndACashCountHoldsThem)
{
    // Nine in the morning of the machine's day.
    TestClock clock(DateOf(MachineLocalDateTime()) + 9.0 / 24);
    TMainForm window;
    window.SetLoginMode();
    OpenDemoDataBase(window);
    ASSERT_EQ(window.AppMode(), amWorking);
    auto *cashbox = dynamic_cast<TCashboxTable *>(CashboxTable);
    ASSERT_TRUE(cashbox);
    const TDateTime now = LocalDateTimeNow();
    int today = 0;
    TMoney cashFromRecords;
    {
        TTableReadLock lock(cashbox);
        cashbox->ForEachRead(
            [&] {
                EXPECT_LE(cashbox->CurrentDateTime(), now);
                today += DateOf(cashbox->CurrentDateTime()) == DateOf(now);
                if (cashbox->CashMode()->Value() == cmCash && !cashbox->Money()->IsNull())
                    cashFromRecords += cashbox->Money()->Value();
            },
            feoNoSetWaitCursor);
    }
    EXPECT_GT(today, 0);
    TMoney cash, fromExam, sinceExam;
    cashbox->TotalCash(nullptr, cash, fromExam, sinceExam);
    EXPECT_EQ(cash, cashFromRecords);
    cashbox->DataBase()->BeginTransaction(etpNormal);
    cashbox->AddExam({}, {}, cash, cash, QString());
    cashbox->DataBase()->EndTransaction();
    cashbox->TotalCash(nullptr, cash, fromExam, sinceExam);
    EXPECT_EQ(fromExam, cashFromRecords);
    EXPECT_EQ(sinceExam, TMoney());
}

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
