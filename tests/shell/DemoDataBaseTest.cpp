// The demo database: made once through the new-database path, filled with
// rooms, tariffs, clients, priced bookings and payments, logged in as its
// first user; a second start reuses it.
#include "MainFormFixture.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "model/persons/unClientsTable.h"
#include "model/settings/unRoomsTables.h"
#include "orders/unOrdersTable.h"
#include "shell/main/unDemoDataBase.h"
#include "shell/main/unMainForm.h"

#include <QHash>

#include <gtest/gtest.h>

namespace
{

class DemoDataBaseTest : public ::testing::Test, public MainFormFixture
{
protected:
    struct Counts {
        qint32 Rooms = 0, Types = 0, Clients = 0, Orders = 0, Payments = 0, Unpriced = 0;
        // Orders whose received sum is not what the cash box took for them.
        qint32 Unbalanced = 0;
        // Orders with fewer places than guests (the order dialog asks about
        // each of them on saving).
        qint32 Unplaced = 0;
        bool operator==(const Counts &) const = default;
    };
    static Counts Count()
    {
        Counts c;
        c.Rooms = RoomsTable->RecordCount();
        c.Types = RoomTypesTable->RecordCount();
        c.Clients = ClientsTable->RecordCount();
        c.Payments = CashboxTable->RecordCount();
        auto *cashbox = static_cast<TCashboxTable *>(CashboxTable);
        QHash<TID, TMoney> paid;
        {
            TTableReadLock lock(cashbox);
            for (cashbox->First(); !cashbox->Eof(); cashbox->Next())
                paid[cashbox->Order()->Value()] += cashbox->Money()->Value();
        }
        TOrdersTable *orders = Orders();
        TTableReadLock lock(orders);
        for (orders->First(); !orders->Eof(); orders->Next()) {
            ++c.Orders;
            if (orders->Price()->Value() <= TMoney())
                ++c.Unpriced;
            if (MoneyOrZero(orders->PriceReceived()) != paid.value(orders->Cur()))
                ++c.Unbalanced;
            const qint32 places = orders->Places()->IsNull() ? 0 : orders->Places()->Value();
            if (places < orders->Clients()->Value().size())
                ++c.Unplaced;
        }
        return c;
    }
};

TEST_F(DemoDataBaseTest, TheDemoIsMadeOnceFilledAndLoggedInAsItsFirstUser)
{
    Counts first;
    {
        TMainForm window;
        window.SetLoginMode();
        OpenDemoDataBase(window);
        ASSERT_EQ(window.AppMode(), amWorking);
        EXPECT_EQ(window.Account()->KeyInfo().DataBaseName, DemoDataBaseFolder);
        EXPECT_EQ(window.Account()->DisplayName(), "Гостевой дом «Прибой» (демо)");
        first = Count();
        EXPECT_GE(first.Rooms, 20);
        EXPECT_LE(first.Rooms, 40);
        EXPECT_GE(first.Types, 2);
        EXPECT_GT(first.Clients, 5);
        EXPECT_GT(first.Orders, first.Rooms);
        EXPECT_EQ(first.Unpriced, 0);
        EXPECT_EQ(first.Unbalanced, 0);
        EXPECT_EQ(first.Unplaced, 0);
        EXPECT_GT(first.Payments, 0);
        window.close();
    }
    EXPECT_EQ(global().DataBaseAccounts().UserKeyCount(), 1);
    // The account list is stored: a new start finds the same demo.
    global().DataBaseAccounts().LoadUserKeys();
    TMainForm window;
    window.SetLoginMode();
    OpenDemoDataBase(window);
    ASSERT_EQ(window.AppMode(), amWorking);
    EXPECT_EQ(global().DataBaseAccounts().UserKeyCount(), 1);
    EXPECT_EQ(Count(), first);
}

} // namespace
