// A fresh demo prints out of the box: its order menu lists the shipped order
// template, and an order and an invoice of one of its stays, printed through
// LibreOffice and read back, name the seller, the guest, the room, the dates,
// what was paid and what is owed as the records have them.
#include "../money/InvoiceForOrder.h"
#include "../orders/MessageBoxRecorder.h"
#include "../shell/MainFormFixture.h"
#include "CurrencyScope.h"
#include "OfficeTestSuite.h"

#include "base/values/cuMoneyText.h"
#include "documents/unWordWriter.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTemplates.h"
#include "forms/money/unMoneyForms.h"
#include "forms/orders/unOrderReceipt.h"
#include "forms/print/unPrintByTemplate.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unInvoicesTable.h"
#include "model/persons/unClientsTable.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unRoomsTables.h"
#include "money/unInvoice.h"
#include "money/unInvoiceUtils.h"
#include "orders/form/unOrderFormModel.h"
#include "orders/tables/unBookingTables.h"
#include "orders/tables/unOrdersTable.h"
#include "shell/main/unDemoDataBase.h"

#include <QFile>
#include <QMenu>

#include <gtest/gtest.h>

namespace
{

// A demo database is opened in a real main form, one partly paid stay is picked from it, and that
// stay is printed first as an order from two templates and then as an invoice. The expected texts
// come from the tables themselves, so the checks follow whatever data the demo holds. Steps build
// on each other: the stay's payments are summed before the invoice gets one of its own, and the
// debt found that way becomes the invoice's amount. The fixture points the shared template path at
// the shipped templates and resets the shared printing state afterwards.
struct DemoPrintOffice : OfficeDocumentTest, MainFormFixture
{
    // Initialised when the fixture is constructed, before SetUp changes the path, so it holds the
    // value that TearDown has to put back.
    QString oldTemplates = TemplatesSourcePath();
    // The demo's session shows money with its kopecks: the tests after this
    // one find the setting as it was.
    CurrencyScope currency;
    void SetUp() override
    {
        OfficeDocumentTest::SetUp();
        SetTemplatesSourcePath(QStringLiteral(TELLOMAR_TEMPLATES_DIR "/"));
    }
    void TearDown() override
    {
        SetTemplatesSourcePath(oldTemplates);
        // The two print tables are process-wide settings, so they are emptied here and do not
        // reach the tests that run later.
        SetOrderPrintItemsTable({});
        SetOrderPrintPaymentsTable({});
        OfficeDocumentTest::TearDown();
    }
};

} // namespace

TEST_F(DemoPrintOffice, AFreshDemoPrintsAnOrderAndAnInvoiceComplete)
{
    RegisterOfficeWriters();
    RegisterMoneyForms();
    RegisterInvoicePrinting();
    // Declared before the window and therefore destroyed after it, so the recorder is in place for
    // the whole demo session, closing included.
    MessageBoxRecorder yes;
    TMainForm window;
    window.SetLoginMode();
    OpenDemoDataBase(window);
    // Everything below reads the tables of the open demo, so the test stops here when the demo did
    // not reach its working state.
    ASSERT_EQ(window.AppMode(), amWorking);

    // "Печать" of the order dialog lists the order's template by its Russian name.
    TTemplateGroup *orderGroup = Templates().GroupByName(QStringLiteral("Order"));
    ASSERT_NE(orderGroup, nullptr);
    QMenu menu;
    // The callback does nothing because the menu is just read for its captions; no action is
    // triggered.
    FillPrintByTemplateMenu(&menu, nullptr, orderGroup, true, [](const QString &) {});
    QStringList offered;
    for (QAction *action : menu.actions())
        offered << action->text();
    EXPECT_TRUE(offered.contains(QStringLiteral("Заказ"))) << offered.join('|').toStdString();
    QString orderTemplate;
    ASSERT_TRUE(orderGroup->AskUserTemplateFile(QString(), orderTemplate));

    // A stay of the demo that is paid in part, and what its records say.
    TOrdersTable *orders = Orders();
    auto *cashbox = static_cast<TCashboxTable *>(CashboxTable);
    // An empty id means "no stay found yet" in the search below.
    TID order;
    TMoney price, paid;
    QString guest, room, key;
    TDateTime from = 0, to = 0;
    {
        // One lock spans the search, the repositioning and the field reads, because the values
        // belong to whichever record the table stands on.
        TTableReadLock lock(orders);
        orders->ForEachRead(
            [&] {
                // The first match wins: once the id is set, the remaining records are passed over.
                // Orders without clients are skipped because the first client is taken as the
                // expected guest further down.
                if (!order.isEmpty() || orders->Clients()->Value().isEmpty())
                    return;
                const TMoney received = MoneyOrZero(orders->PriceReceived());
                // Both bounds are strict. With a price of 5000, a stay with 2000 received
                // qualifies, while 0 or 5000 received does not, so the paid and the owed amounts
                // are both above zero.
                if (received > TMoney() && received < MoneyOrZero(orders->Price()))
                    order = orders->Cur();
            },
            feoNoSetWaitCursor);
        ASSERT_FALSE(order.isEmpty());
        // The loop has moved the table through its records, so it is placed on the chosen order
        // again before its fields are read.
        ASSERT_TRUE(orders->Locate(order));
        price = orders->Price()->Value();
        key = orders->Key()->Value();
        from = orders->DateFrom()->Value();
        to = orders->DateTo()->Value();
        guest = ClientsTable->DisplayNameByID(orders->Clients()->Value().first());
        room = RoomsTable->DisplayNameByID(orders->Locations()->Value().first());
    }
    {
        TTableReadLock lock(cashbox);
        cashbox->ForEachRead(
            [&] {
                // The paid sum is built from the cashbox records rather than from the order's own
                // received amount, which ties the printed figure to the payments themselves.
                if (cashbox->Order()->Value() == order)
                    paid += cashbox->Money()->Value();
            },
            feoNoSetWaitCursor);
    }
    ASSERT_GT(paid, TMoney());
    const QString seller = GeneralValues()->GetValues(TID(QStringLiteral("1")));
    EXPECT_FALSE(seller.isEmpty());
    // The two dates are searched for as separate pieces, so the template may print other text
    // between them.
    const QString period = QStringLiteral("с ") + DateToStr(from);
    const QString until = QStringLiteral("по ") + DateToStr(to);

    TOrderFormModel model(okItems);
    {
        // The model is filled from the table's current record, so finding the order and showing
        // its values share one lock.
        TTableReadLock lock(orders);
        orders->Locate(order);
        model.ShowValues(orders, false);
    }
    // The order, and a client's template printed from the order's menu (no
    // client chosen): the first guest stands for "CLIENT.".
    const struct {
        QString Template;
        QString Guest;
    } prints[] = {{Templates().DecodeUserTemplateFile(orderTemplate), QStringLiteral("Гости: ") + guest},
                  {QStringLiteral(TELLOMAR_TEMPLATES_DIR "/ClientOrder.doc"), QStringLiteral("Гость ") + guest}};
    for (const auto &p : prints) {
        SCOPED_TRACE(p.Template.toStdString());
        TWordWriter writer(wwmLibreOpenOfficeWriter, p.Template, QString());
        writer.SetShowAtFinish(false);
        ASSERT_TRUE(OrderWriteDocument(model, &writer, {}));
        // Whitespace runs, line breaks included, become single spaces, so the expected phrases
        // match wherever the layout wraps them.
        const QString text = AllText(writer.OpenOffice()).simplified();
        // A brace left in the text would be a macro that was not replaced.
        EXPECT_FALSE(text.contains(u'{')) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Исполнитель: ") + seller + QStringLiteral(", ИНН ")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(p.Guest)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Номер: ") + room)) << text.toStdString();
        EXPECT_TRUE(text.contains(period) && text.contains(until)) << text.toStdString();
        EXPECT_TRUE(DocumentHasMoney(text, QStringLiteral("Стоимость заказа: "), price)) << text.toStdString();
        EXPECT_TRUE(DocumentHasMoney(text, QStringLiteral("Оплачено: "), paid)) << text.toStdString();
        // The debt is computed here from the two sums: a price of 5000 with 2000 paid must print
        // 3000.
        EXPECT_TRUE(DocumentHasMoney(text, QStringLiteral("К оплате: "), price - paid)) << text.toStdString();
    }

    // An invoice for what the stay owes, paid in part.
    auto *invoices = static_cast<TBookingInvoicesTable *>(InvoicesTable);
    TInvoiceItemsTable *items = InvoiceItems();
    // The pointers are tested before Active() is called on them; the short-circuit keeps a missing
    // table from being dereferenced.
    ASSERT_TRUE(invoices && invoices->Active() && items && items->Active());
    const TMoney owed = price - paid;
    TID invoice;
    {
        TTlmDataBase *db = window.DataBase();
        db->BeginTransaction(etpNormal);
        invoice = AddInvoiceForOrder(QStringLiteral("Д-1"), order, model.ClientIDs().first(), owed);
        db->EndTransaction();
    }
    TMoneyTransaction payment = TMoneyTransaction::Create();
    // A part payment of 1000: if the stay owes 3000, the invoice must show 1000 as paid and 2000
    // as still to pay.
    payment.Money = TMoney::FromInt(1000);
    TIDs added;
    TInvoiceUtils::Payment(invoice, payment, added);
    TMoney invoicePaid;
    {
        TTableReadLock lock(cashbox);
        // Read back from the cashbox to prove that the payment was recorded under this invoice
        // before its amount is expected in print.
        cashbox->ForEachRead(
            [&] {
                if (cashbox->Invoice()->Value() == invoice)
                    invoicePaid += cashbox->Money()->Value();
            },
            feoNoSetWaitCursor);
    }
    ASSERT_EQ(invoicePaid, payment.Money);
    TTemplateGroup *invoiceGroup = Templates().GroupByName(QStringLiteral("Invoice"));
    ASSERT_NE(invoiceGroup, nullptr);
    QString invoiceTemplate;
    ASSERT_TRUE(invoiceGroup->AskUserTemplateFile(QString(), invoiceTemplate));
    EXPECT_TRUE(invoiceTemplate.endsWith(QStringLiteral("/Счет.doc")))
        << invoiceTemplate.toStdString();
    TInvoice print;
    {
        // FillByCurrentInvoice takes the record the table stands on, so the invoice must be
        // located first, under the same lock.
        TTableReadLock lock(invoices);
        ASSERT_TRUE(invoices->Locate(invoice));
        print.FillByCurrentInvoice();
    }
    print.SetShowAtFinish(false);
    const QString saved = dir.file(QStringLiteral("out/DemoInvoice.doc"));
    ASSERT_TRUE(print.PrintWithTemplate(Templates().DecodeUserTemplateFile(invoiceTemplate), invoice,
                                        false, saved));
    // The saved document is opened again and exported, so the checks see what reached the file and
    // not the state of the live document.
    Open<TOOWriter>(saved)->ExportToPDF(dir.file(QStringLiteral("invoice.pdf")));
    const QString text = PdfText(dir.file(QStringLiteral("invoice.pdf"))).simplified();
    EXPECT_FALSE(text.contains(u'{')) << text.toStdString();
    // Entry 7 of the general values is printed as the seller's ИНН and entry 13 as the БИК.
    EXPECT_TRUE(text.contains(seller + QStringLiteral(", ИНН ") +
                              GeneralValues()->GetValues(TID(QStringLiteral("7")))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("БИК ") + GeneralValues()->GetValues(TID(QStringLiteral("13")))))
        << text.toStdString();
    // The payer is the order's first client, the one the invoice was made for, so it matches the
    // guest read from the order.
    EXPECT_TRUE(text.contains(QStringLiteral("Плательщик: ") + guest)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Заказ № ") + key + QStringLiteral(": ") + room))
        << text.toStdString();
    EXPECT_TRUE(text.contains(period) && text.contains(until)) << text.toStdString();
    EXPECT_TRUE(DocumentHasMoney(text, QStringLiteral("Оплачено "), invoicePaid)) << text.toStdString();
    EXPECT_TRUE(DocumentHasMoney(text, QStringLiteral("К оплате: "), owed - invoicePaid)) << text.toStdString();
    window.close();
}
