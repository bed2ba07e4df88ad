// The resource-use order dialog's strict-report forms, invoices and payments
// tabs: which of them the modules and tables allow, forms listed in the tab
// written to the resource order (and refused when another order took one
// meanwhile), a new invoice saving the order first and naming it, and the
// payments taken in the dialog listed before and after the save, once.
#include "ItemOrderWindow.h"
#include "../orders/MessageBoxRecorder.h"
#include "../shell/ScreenshotSaver.h"
#include "../shell/ShellFixture.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/bso/unOrderBSOSubForm.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/money/unPaymentForm.h"
#include "forms/money/unPaymentFormRules.h"
#include "forms/money/unPaymentsSubForm.h"
#include "forms/orders/unItemOrderForm.h"
#include "forms/orders/unOrderInvoicesSubForm.h"
#include "model/money/unCashboxTables.h"
#include "orders/operations/unOrderBSO.h"
#include "orders/resources/unResourcesTables.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace
{

// Picks this form in the select window while it lives.
struct IotPickForm {
    // The answer is installed for the whole program, not for one dialog. The callback keeps its
    // own copy of the id, checks that the form is among the free ones it is offered, and returns
    // true as a confirmed choice would.
    explicit IotPickForm(const TID &AForm)
    {
        SetSelectBSOFormExecute([AForm](TBSOTable *, const TIDs &AFree, TID &ABSO) {
            EXPECT_TRUE(AFree.contains(AForm));
            ABSO = AForm;
            return true;
        });
    }
    // Clears the answer instead of restoring an earlier one, so two of these must not overlap: the
    // first to end would take the other's answer away. The tests give each pick a block of its
    // own.
    ~IotPickForm() { SetSelectBSOFormExecute({}); }
};

} // namespace

// Each database has its own block, so the first one and its dialog are gone before the second
// fills the same global table pointers.
TEST(ItemOrderTabs, TheTabsComeWithTheirModulesAndTables)
{
    {
        ItemOrderDataBase db;
        MessageBoxRecorder yes;
        ItemOrderWindow host = ItemOrderWindow::New(db.AddResource(QStringLiteral("Сауна")));
        ASSERT_NE(host.Form, nullptr);
        EXPECT_NE(host->BSOTab(), nullptr);
        EXPECT_NE(host->InvoicesTab(), nullptr);
        EXPECT_NE(host->PaymentsTab(), nullptr);
        // Each panel is made when its tab first shows.
        EXPECT_EQ(host->BSOSubForm(), nullptr);
        EXPECT_EQ(host->InvoicesSubForm(), nullptr);
        EXPECT_EQ(host->PaymentsSubForm(), nullptr);
        // Activating the tab is what makes its panel: the pointer that was null above is set right
        // after this call.
        host.Window()->SetActiveTab(host->InvoicesTab());
        EXPECT_NE(host->InvoicesSubForm(), nullptr);
        host.Window()->SetActiveTab(host->PaymentsTab());
        EXPECT_NE(host->PaymentsSubForm(), nullptr);
    }
    {
        // False takes module 512 out of the list, so the forms tab is missing while the invoices
        // tab stays.
        ItemOrderDataBase db(false);
        MessageBoxRecorder yes;
        ItemOrderWindow host = ItemOrderWindow::New(db.AddResource(QStringLiteral("Сауна")));
        ASSERT_NE(host.Form, nullptr);
        EXPECT_EQ(host->BSOTab(), nullptr) << "no strict-report forms module";
        EXPECT_NE(host->InvoicesTab(), nullptr);
    }
}

TEST(ItemOrderTabs, FormsListedInTheTabGoToTheResourceOrderAndLeaveItWhenRemoved)
{
    ItemOrderDataBase db;
    MessageBoxRecorder yes;
    const TID sauna = db.AddResource(QStringLiteral("Сауна"));
    const TID first = db.AddForm(QStringLiteral("АА000001"));
    const TID second = db.AddForm(QStringLiteral("АА000002"));
    // The rival order stands on day +5 from 10:00 to 11:00, while the dialog's order is on day +1,
    // so the two never meet in time and only the form is in dispute. Times are fractions of a day:
    // 10.0 / 24 is 10:00.
    const TID other = db.AddIn(db.executions, [&] {
        db.executions->Resource()->SetValue(sauna);
        db.executions->DateFrom()->SetValue(OrderFormToday + 5);
        db.executions->DateTo()->SetValue(OrderFormToday + 5);
        db.executions->TimeFrom()->SetValue(10.0 / 24);
        db.executions->TimeTo()->SetValue(11.0 / 24);
    });
    // Declared outside the block because the first window closes with it, and the stored order is
    // opened again by this id below.
    TID record;
    {
        ItemOrderWindow host = ItemOrderWindow::New(sauna);
        host.SetPrice(700);
        host.Window()->SetActiveTab(host->BSOTab());
        TOrderBSOSubForm *tab = host->BSOSubForm();
        ASSERT_NE(tab, nullptr);
        {
            // The pick must be installed before the tab is asked to add, since adding calls it to
            // learn which form was chosen.
            IotPickForm pick(first);
            bool handled = false;
            tab->GridSubFormAdding(nullptr, false, handled);
        }
        {
            IotPickForm pick(second);
            bool handled = false;
            tab->GridSubFormAdding(nullptr, false, handled);
        }
        // The grid posts before the rows are counted, so that a row still in editing is not
        // missed.
        tab->GridSubForm()->Core().Post();
        EXPECT_EQ(tab->Forms().Table()->RecordCount(), 2);

        // Meanwhile another workstation gave the second form to another
        // resource order: the save stops at it and writes nothing.
        db.EditIn(db.bso, second, [&] { db.bso->ResourceExecutionID()->SetValue(other); });
        // Counted after the rival order was added, so it is 1 here; a refused save that still left
        // its order behind would make it 2.
        const int before = db.executions->RecordCount();
        EXPECT_ANY_THROW(host.Save());
        EXPECT_EQ(db.executions->RecordCount(), before);
        // The first form was free and could have been linked, so an empty link shows that the save
        // did not stop halfway with one form written.
        EXPECT_TRUE(db.FormLink(first).isEmpty());

        // Without it the order is saved with its form, at the order's total
        // (three hours at 700).
        {
            TTlmTable *rows = tab->Forms().Table();
            TTableUpdateLock lock(rows, false);
            // The tab's table has its own rows, so the row is looked up by the form it refers to,
            // not by a record id of its own. Only the row goes; the form itself stays in the forms
            // table.
            ASSERT_TRUE(rows->Locate1(tab->Forms().Table()->BSO()->ID(), TVariant(second)));
            rows->DeleteRecords({rows->Cur()}, feoNoSetWaitCursor);
        }
        host.Save();
        record = host.Record();
        ASSERT_FALSE(record.isEmpty());
        EXPECT_EQ(db.FormLink(first), record);
        // The save must leave the link made meanwhile alone: the second form was dropped from the
        // tab, but it still belongs to the rival order.
        EXPECT_EQ(db.FormLink(second), other);
        TTableReadLock lock(db.bso);
        ASSERT_TRUE(db.bso->Locate(first));
        EXPECT_TRUE(db.bso->OrderID()->Value().isEmpty()) << "a resource order, not an accommodation one";
        // The window runs from 10:00 to 13:00, so 3 x 700 = 2100, and the one form left in the tab
        // carries the whole sum.
        EXPECT_EQ(db.bso->Money()->Value(), TMoney::FromInt(2100));
    }
    // Opened again the tab lists the form; removed from it, the save unlinks it.
    ItemOrderWindow host = ItemOrderWindow::Edit(record);
    // The tab has to be activated first, because its panel is null until then.
    host.Window()->SetActiveTab(host->BSOTab());
    TOrderBSOSubForm *tab = host->BSOSubForm();
    ASSERT_NE(tab, nullptr);
    TTlmTable *rows = tab->Forms().Table();
    ASSERT_EQ(rows->RecordCount(), 1);
    {
        TTableUpdateLock lock(rows, false);
        rows->DeleteRecords(rows->CollectAll(), feoNoSetWaitCursor);
    }
    // Emptying the tab's own table has to count as a change of the window, although no field of
    // the order was touched.
    EXPECT_TRUE(host.Window()->Binds()->Changed());
    host.Save();
    EXPECT_TRUE(db.FormLink(first).isEmpty());
}

TEST(ItemOrderTabs, ANewInvoiceSavesTheOrderFirstAndNamesIt)
{
    ItemOrderDataBase db;
    MessageBoxRecorder yes;
    const TID sauna = db.AddResource(QStringLiteral("Сауна"));
    const TID guest = db.AddClient(QStringLiteral("Иванов"));
    // The hooks below write to these by reference, so they are declared outside the window's block
    // and the hooks are emptied before the test returns.
    TIDs named, offered;
    QString item;
    TOrderInvoiceHooks &hooks = OrderInvoiceHooks();
    // Answers the payer choice with the first client offered and keeps the list, so the test can
    // check that the order's client was the one proposed.
    hooks.SelectPayer = [&](const TIDs &, const TIDs &AClients, TID &, TID &AClient) {
        offered = AClients;
        AClient = AClients.value(0);
        return true;
    };
    // Stands in for the invoice form. It stores an invoice linked to the orders it was handed,
    // which is what the tab later finds, and notes the orders and the item text for the checks
    // below.
    hooks.AddInvoice = [&](TAddFormParams &, TTlmCustomRefField *AField, const TIDs &AOrders,
                           TMoney, const QString &AItem, bool) {
        named = AOrders;
        item = AItem;
        EXPECT_EQ(AField, db.invoices->ResourceExecutionID());
        db.AddIn(db.invoices, [&] { db.invoices->ResourceExecutionID()->SetValue(AOrders); });
        return true;
    };
    {
        ItemOrderWindow host = ItemOrderWindow::New(sauna);
        // The client is set in the model without going through the dialog's fields; it is the only
        // payer the tab can then offer.
        host->Model().Client = guest;
        host.Window()->SetActiveTab(host->InvoicesTab());
        TOrderInvoicesSubForm *tab = host->InvoicesSubForm();
        ASSERT_NE(tab, nullptr);
        EXPECT_TRUE(tab->GetOrdersInvoices().isEmpty());
        // The order has no record yet at this point. The tab must save it before the hook runs,
        // otherwise there would be no id to link the invoice to.
        ASSERT_TRUE(tab->AddInvoice(true));
        ASSERT_FALSE(host.Record().isEmpty()) << "saved before the invoice";
        EXPECT_EQ(db.executions->RecordCount(), 1);
        EXPECT_EQ(named, TIDs{host.Record()});
        EXPECT_EQ(offered, TIDs{guest});
        // The text follows the period given by New: one day after OrderFormToday, 10:00 to 13:00.
        // The expected 02.01.2024 therefore means that OrderFormToday is 01.01.2024.
        EXPECT_EQ(item, QStringLiteral("Предоплата за Сауна с 02.01.2024 10:00 по 02.01.2024 13:00"));
        EXPECT_EQ(tab->GetOrdersInvoices().size(), 1);
    }
    OrderInvoiceHooks() = {};
}

TEST(ItemOrderTabs, APaymentIsListedBeforeTheSaveAndOnceAfterIt)
{
    ItemOrderDataBase db;
    MessageBoxRecorder yes;
    const TID sauna = db.AddResource(QStringLiteral("Сауна"));
    // Confirms the payment form with 400 typed as text, just as the form's field would hold it;
    // the stored sum is compared as money further down.
    SetPaymentFormAnswer([](TPaymentFormModel &AModel) {
        AModel.AmountText = QStringLiteral("400");
        return true;
    });
    {
        ItemOrderWindow host = ItemOrderWindow::New(sauna);
        host.SetPrice(1000);
        // Paying stores the order at once but keeps the payment in the panel: one row there and
        // none in the cashbox until the next save.
        host->PayClicked();
        const TID record = host.Record();
        ASSERT_FALSE(record.isEmpty()) << "the payment needs the order stored";
        TPaymentsSubForm *panel = host->PaymentsSubForm();
        ASSERT_NE(panel, nullptr) << "made for the payment";
        EXPECT_EQ(panel->Table()->RecordCount(), 1);
        EXPECT_EQ(db.cashbox->RecordCount(), 0) << "recorded at the next save";
        host.Save();
        // The second save guards against writing the payment again: the cashbox must still hold
        // one record, not two.
        host.Save();
        EXPECT_EQ(db.cashbox->RecordCount(), 1);
        {
            TTableReadLock lock(db.cashbox);
            db.cashbox->First();
            EXPECT_EQ(db.cashbox->ResourceExecutionID()->Value(), record);
            EXPECT_EQ(db.cashbox->Money()->Value(), TMoney::FromInt(400));
        }
        EXPECT_EQ(panel->Table()->RecordCount(), 1) << "the stored payment replaces the unsaved row";
    }
    SetPaymentFormAnswer({});
}

TEST(ItemOrderTabsScreenshot, TheFormsInvoicesAndPaymentsOfAStoredOrder)
{
    // The records are written straight to the tables here, so the pictures do not depend on the
    // dialog's own saving.
    GlobalFixture global;
    ItemOrderDataBase db;
    MessageBoxRecorder yes;
    ScreenshotSaver saver;
    const TID sauna = db.AddResource(QStringLiteral("Сауна с бассейном"));
    const TID guest = db.AddClient(QStringLiteral("Иванов Пётр"));
    const TID record = db.AddIn(db.executions, [&] {
        db.executions->Resource()->SetValue(sauna);
        db.executions->DateFrom()->SetValue(OrderFormToday + 1);
        db.executions->DateTo()->SetValue(OrderFormToday + 1);
        db.executions->TimeFrom()->SetValue(10.0 / 24);
        db.executions->TimeTo()->SetValue(13.0 / 24);
        db.executions->PriceMode()->SetValue(0);
        // The figures agree with each other: 10:00 to 13:00 at 1500 is 4500, which the form and
        // the invoice repeat, and the payment of 2000 covers part of it.
        db.executions->Price()->SetValue(TMoney::FromInt(1500));
        db.executions->Summ()->SetValue(TMoney::FromInt(4500));
        db.executions->ClientID()->SetValue(guest);
    });
    const TID form = db.AddForm(QStringLiteral("АА000001"));
    db.EditIn(db.bso, form, [&] {
        db.bso->ResourceExecutionID()->SetValue(record);
        db.bso->Money()->SetValue(TMoney::FromInt(4500));
    });
    db.AddIn(db.invoices, [&] {
        db.invoices->ResourceExecutionID()->SetValue({record});
        db.invoices->ClientID()->SetValue(guest);
        db.invoices->Date()->SetValue(OrderFormToday);
        db.invoices->Number()->SetValue(QStringLiteral("17"));
        db.invoices->Price()->SetValue(TMoney::FromInt(4500));
    });
    db.InTransaction([&] {
        // 0.4 of a day is 9:36 in the morning.
        TMoneyTransaction t = TMoneyTransaction::Create(OrderFormToday + 0.4);
        t.Money = TMoney::FromInt(2000);
        t.CashMode = cmCash;
        db.cashbox->AddOrderPayment(t, TID(), record, TID());
    });

    ItemOrderWindow host = ItemOrderWindow::Edit(record);
    ASSERT_NE(host.Form, nullptr);
    TEditForm *window = host.Window();
    window->resize(760, 480);
    window->show();
    window->SetActiveTab(host->BSOTab());
    ASSERT_NE(host->BSOSubForm(), nullptr);
    EXPECT_EQ(host->BSOSubForm()->Forms().Table()->RecordCount(), 1);
    saver.Save(window, QStringLiteral("resource-order-dialog-forms"));
    window->SetActiveTab(host->InvoicesTab());
    ASSERT_NE(host->InvoicesSubForm(), nullptr);
    EXPECT_EQ(host->InvoicesSubForm()->GetOrdersInvoices().size(), 1);
    // The grid fills a moment after it first shows.
    TGridCore &invoices = host->InvoicesSubForm()->GridSubForm()->Core();
    QElapsedTimer waited;
    waited.start();
    // Ends at the first fill or after five seconds, so a grid that never fills fails the next
    // check instead of hanging the run.
    while (invoices.FillCount() == 0 && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(invoices.VisibleIDs().size(), 1);
    saver.Save(window, QStringLiteral("resource-order-dialog-invoices"));
    window->SetActiveTab(host->PaymentsTab());
    ASSERT_NE(host->PaymentsSubForm(), nullptr);
    EXPECT_EQ(host->PaymentsSubForm()->Table()->RecordCount(), 1);
    saver.Save(window, QStringLiteral("resource-order-dialog-payments"));
}

