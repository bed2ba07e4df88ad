// Printing an invoice on a text template from end to end: the invoice's and
// its order's macros, an empty number, the lines as a table with the rows as
// they are and with the discounts gathered; the saved Word file is read back.
#include "InvoicesFixture.h"
#include "OfficeTestSuite.h"

#include "base/cuDateTimeObject.h"
#include "documents/office/unOpenOffice.h"
#include "documents/unWordWriter.h"
#include "money/unInvoice.h"

#include <QFile>

#include <gtest/gtest.h>

TEST_F(OfficeDocumentTest, InvoicePrintsItsMacrosAndBothItemTables)
{
    RegisterOfficeWriters();
    RegisterInvoicePrinting();
    InvoicesDataBase db;
    const TID guest = db.AddClient("Петров Пётр");
    const TID order = db.AddOrder({{guest}, 45721, 45724, osLiving, 1000});
    const TID invoice = db.AddInvoice({"", guest, {}, 900, -1, {order}});
    db.AddItem(invoice, {"Проживание", 500, 2, iikMain, 10});
    db.AddItem(invoice, {"Ужин", 150, 1, iikService, 0, 50});
    db.AddItem(invoice, {"Скидка", -100, 1, iikDiscount, 0, 0, {}});
    db.AddInvoice({"А-1", guest, {}, 300, -1, {order}}); // an earlier invoice of the order

    const QString file = WriteFlatText(
        dir.file("invoice.fodt"),
        "<text:p>Счет № {INVOICENUMBER} для {PAYER}, заказ {ORDERKEY}, суток {ORDERDAYS}</text:p>"
        "<text:p>{ITEMSTABLE}</text:p><text:p>Сводно:</text:p><text:p>{ITEMSDP}</text:p>"
        "<text:p>К оплате {SUMM}, ранее {PREVINVOICESSUMM}</text:p>");
    TInvoice print;
    {
        TTableReadLock lock(db.invoices);
        ASSERT_TRUE(db.invoices->Locate(invoice));
        print.FillByCurrentInvoice();
    }
    EXPECT_EQ(print.PrevInvoicesSumm(), TMoney::FromInt(300));
    EXPECT_EQ(print.OrderClientNames(), "Петров Пётр");
    print.SetShowAtFinish(false);
    const QString saved = dir.file("out/Invoice.doc");
    print.PrintWithTemplate(file, invoice, false, saved);
    ASSERT_TRUE(QFile::exists(saved));

    auto *document = Open<TOOWriter>(saved);
    const QString pdf = dir.file("out.pdf");
    document->ExportToPDF(pdf);
    const QString text = PdfText(pdf).simplified();
    EXPECT_TRUE(text.contains("Счет № ________ для Петров Пётр")) << text.toStdString();
    EXPECT_TRUE(text.contains("суток 3")) << text.toStdString();
    EXPECT_FALSE(text.contains('{')) << text.toStdString();
    // The suite lays the tables out column by column in the text.
    // As rows: the discount line is a row, the percent a column.
    EXPECT_TRUE(text.contains("Скидка, % 10% — —")) << text.toStdString();
    EXPECT_TRUE(text.contains("Сумма, 900 100 -100 900 900")) << text.toStdString();
    // Gathered: the lines before discounts, then the discount row.
    EXPECT_TRUE(text.contains("Сумма, 1 000 150 -250 900 900")) << text.toStdString();
    EXPECT_EQ(text.count("Всего к оплате"), 2) << text.toStdString();
    EXPECT_TRUE(text.contains("К оплате 900, ранее 300")) << text.toStdString();
}
