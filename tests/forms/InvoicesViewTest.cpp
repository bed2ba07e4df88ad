// The invoices section's commands and the batch commands on orders: an
// invoice paid through the payment dialog, sending an invoice without its
// file, one payment for several orders offered and spread, and the hooks the
// section fills.
#include "../documents/InvoicesFixture.h"
#include "../orders/MessageBoxRecorder.h"
#include "../shell/ShellFixture.h"

#include "engine/tables/unTlmTableLocks.h"
#include "forms/money/unInvoicesView.h"
#include "forms/money/unPaymentForm.h"
#include "forms/money/unPaymentFormRules.h"
#include "forms/orders/unOrderBatchHooks.h"
#include "forms/orders/unOrderInvoicesSubForm.h"
#include "money/unInvoiceUtils.h"
#include "orders/tables/unOrdersTable.h"

#include <gtest/gtest.h>

namespace
{

// Runs the section's commands on a database of invoices and orders, with the payment dialog
// answered by a function. That function notes the dialog's caption, types in amount if the test
// has set one and accepts; the command then books the payment. The tests read the result back from
// the received sums of the invoice and its orders.
struct InvoicesViewFixture : ::testing::Test
{
    GlobalFixture global;
    InvoicesDataBase db;
    QStringList captions;
    QString amount;
    void SetUp() override
    {
        SetPaymentFormAnswer([this](TPaymentFormModel &AModel) {
            captions << AModel.Caption;
            // With amount left empty the sum suggested by the dialog is kept, which lets a test
            // check the suggestion itself.
            if (!amount.isEmpty())
                AModel.AmountText = amount;
            return true;
        });
    }
    // The answer function captures the fixture, so it is removed before the fixture goes.
    void TearDown() override { SetPaymentFormAnswer({}); }
    TMoney Received(TTlmTable *ATable, const TID &AID, TTlmCurrencyField *AField)
    {
        TTableReadLock lock(ATable);
        EXPECT_TRUE(ATable->Locate(AID));
        // A record that has received nothing may hold null, which is read here as zero.
        return AField->IsNull() ? TMoney() : AField->Value();
    }
};

} // namespace

TEST_F(InvoicesViewFixture, AnInvoiceIsPaidForWhatItStillNeeds)
{
    const TID guest = db.AddClient("Петров");
    const TID order = db.AddOrder({{guest}, 45721, 45724, osLiving, 1500, 0});
    // The invoice is for 1500 with 500 already received, so the dialog should offer 1000. The
    // invoice then reaches 1500, while its order, which had nothing, gets just the new 1000.
    const TID invoice = db.AddInvoice({"С-5", guest, {}, 1500, 500, {order}});
    EXPECT_TRUE(InvoicePayment(invoice));
    EXPECT_EQ(captions, QStringList({"Оплата по счету С-5"}));
    EXPECT_EQ(Received(db.invoices, invoice, db.invoices->PriceReceived()), TMoney::FromInt(1500));
    EXPECT_EQ(Received(db.orders, order, db.orders->PriceReceived()), TMoney::FromInt(1000));
    EXPECT_THROW(InvoicePayment(QStringLiteral("нет такого")), Exception);
}

TEST_F(InvoicesViewFixture, SendingAnInvoiceWithoutItsFileSaysSo)
{
    const TID guest = db.AddClient("Петров");
    const TID invoice = db.AddInvoice({"С-6", guest, {}, 100, -1, {}});
    // Takes the place of the message box, so the text can be checked without a user.
    MessageBoxRecorder boxes;
    InvoiceEmailFile(invoice);
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].startsWith("Для выбранного счета не найден файл.")) << boxes.Texts[0].toStdString();
}

TEST_F(InvoicesViewFixture, SeveralOrdersArePaidWithOnePayment)
{
    const TID guest = db.AddClient("Петров");
    const TID a = db.AddOrder({{guest}, 45717, 45720, osLiving, 3000, 0});
    const TID b = db.AddOrder({{guest}, 45718, 45720, osLiving, 2000, 0});
    // 2500 is less than the 5000 the two orders cost together. The test checks the total booked on
    // both, not how it is divided.
    amount = QStringLiteral("2500");
    EXPECT_EQ(TOrdersUtils::MultiPay({a, b}), TIDs({a, b}));
    EXPECT_EQ(captions, QStringList({"Оплата выбранных заказов (2)"}));
    EXPECT_EQ(Received(db.orders, a, db.orders->PriceReceived()) + Received(db.orders, b, db.orders->PriceReceived()),
              TMoney::FromInt(2500));
}

TEST_F(InvoicesViewFixture, TheSectionFillsTheOrderHooks)
{
    // These hooks are emptied first, so finding them filled afterwards is the work of
    // RegisterInvoicesView.
    OrderInvoiceHooks().PrintFile = {};
    OrderBatchHooks() = {};
    RegisterInvoicesView();
    EXPECT_TRUE(bool(OrderInvoiceHooks().PrintFile));
    EXPECT_TRUE(bool(OrderInvoiceHooks().EmailFile));
    EXPECT_TRUE(bool(OrderBatchHooks().AddInvoice));
    EXPECT_TRUE(bool(OrderBatchHooks().MultiPay));
}
