// The order dialog's payments tab as the money windows fill it: a payment
// taken before saving is listed with its own moment, and after the save the
// list shows what the cash box keeps, once.
#include "OrderFormWindow.h"
#include "../orders/MessageBoxRecorder.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/money/unMoneyForms.h"
#include "forms/money/unPaymentsSubForm.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace
{

// Takes a payment in a new order's window through a replaced payment form, checks the row it adds
// to the payments tab, then saves and compares the list with the cash box. The panel does not
// exist until the first payment, so its table is fetched after PayClicked. The same table is read
// again after the save.
TEST(OrderPaymentsTab, PaymentBeforeSavingThenTheStoredOne)
{
    OrderFormDataBase db;
    MessageBoxRecorder boxes;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 1000);
    RegisterMoneyForms();
    ASSERT_TRUE(OrderFormHooks().PaymentsPanel);
    // A fixed time of day makes it visible that the row keeps the payment's own moment and not the
    // time of the test run.
    const TDateTime taken = OrderFormToday + EncodeTime(10, 11, 12);
    // Takes the place of the payment window: it fills in the transaction and returns true, as if
    // the user had confirmed it.
    OrderFormHooks().PaymentFormExecute = [&](const TIDs &, TMoneyTransaction &ATransaction,
                                              bool &) {
        ATransaction.DateTime = taken;
        ATransaction.Money = TMoney::FromInt(-300);
        return true;
    };
    {
        OrderFormWindow host = OrderFormWindow::New(okItems, room,
                                                    {OrderFormToday + 0.5, OrderFormToday + 1.5});
        ASSERT_NE(host->PaymentsTab(), nullptr);
        EXPECT_FALSE(host->PayButton()->isHidden());
        EXPECT_EQ(host->PaymentsPanel(), nullptr) << "made at the first showing or payment";
        host->PayClicked();
        auto *panel = dynamic_cast<TPaymentsSubForm *>(host->PaymentsPanel());
        ASSERT_NE(panel, nullptr);
        TPaymentsFormTable *table = panel->Table();
        ASSERT_EQ(table->RecordCount(), 1);
        {
            // The read lock ends with this block, before Save changes the table's rows.
            TTableReadLock lock(table);
            table->First();
            // The values are in days, so the tolerance of 1e-6 is a little under a tenth of a
            // second.
            EXPECT_NEAR(table->DateTime()->Value(), taken, 1e-6);
            EXPECT_EQ(table->Money()->Value(), TMoney::FromInt(-300));
            EXPECT_EQ(table->CurrentColoring(table->Money()), tclBack);
        }
        host.Save();
        EXPECT_EQ(db.cashbox->RecordCount(), 1);
        ASSERT_EQ(table->RecordCount(), 1) << "the stored payment replaces the unsaved row";
        TTableReadLock lock(db.cashbox);
        db.cashbox->First();
        // The expected moment is read from the cash box itself, so the check is that the list
        // agrees with the stored record, whatever moment that holds.
        const TDateTime stored = db.cashbox->CurrentDateTime();
        TTableReadLock tableLock(table);
        table->First();
        EXPECT_NEAR(table->DateTime()->Value(), stored, 1e-6);
    }
    // The hooks are global and the payment lambda refers to a local variable, so they are emptied
    // once the window is gone.
    OrderFormHooks().PaymentFormExecute = {};
    OrderFormHooks().PaymentsPanel = {};
}

} // namespace
