// The cash box in text documents against a real LibreOffice: the table of an
// order's payments written where "PAYMENTSTABLE" stood (with and without the
// row of a sum the cash box lacks), and the shift totals filled into a
// template, the shipped one included; the results are read back through the
// layer and from the saved files.
#include "../forms/MoneyFormsFixture.h"
#include "OfficeTestSuite.h"
#include "WordWriterReadBack.h"

#include "base/process/cuProgress.h"
#include "base/values/cuMoneyText.h"
#include "documents/office/unOpenOffice.h"
#include "documents/office/unOpenOfficeTables.h"
#include "documents/unWordWriter.h"
#include "engine/fields/unTlmRefFields.h"
#include "forms/money/unCashboxDocuments.h"
#include "forms/money/unCashboxTotals.h"

#include <QFile>

#include <gtest/gtest.h>

namespace
{

// Puts payments into the cash box of a test database, lets the cash box's printing code write them
// into a document, and compares what the document then holds. Template makes a flat text file and
// gives its path, Make opens a writer on that path, and Body, TableCount and Rows read the still
// open document. Some checks go further, to the saved ODT's XML or to the text of a PDF. Payment
// times and shift bounds are counted from one fixed day, so the printed dates do not depend on the
// day of the run.
const TDateTime kCdtToday = EncodeDate(2026, 6, 10);

// The form of amounts in the payments table. The sums in the totals macros are compared with the
// first flag off, so the two forms are not interchangeable.
QString CdtMoney(qint64 A)
{
    return CurrToDisplayStr(TMoney::FromInt(A), true, false);
}

struct CashboxDocumentsFixture : OfficeDocumentTest
{
    MoneyFormsDataBase db;
    // Numbers the template files, so a second template in one test does not overwrite the first:
    // cashbox1.fodt, then cashbox2.fodt.
    int count = 0;

    // Each call opens a new document from the template, so tables written through an earlier
    // writer are not in it.
    std::unique_ptr<TWordWriter> Make(const QString &ATemplate)
    {
        auto writer = std::make_unique<TWordWriter>(wwmLibreOpenOfficeWriter, ATemplate, QString());
        writer->SetShowAtFinish(false);
        return writer;
    }
    // Each string becomes one paragraph. It goes into the XML as it is, so it has to be valid
    // there: a bare "&" or "<" would break the file.
    QString Template(const QStringList &AParagraphs)
    {
        QString body;
        for (const QString &line : AParagraphs)
            body += QStringLiteral("<text:p>") + line + QStringLiteral("</text:p>");
        return WriteFlatText(dir.path() + QStringLiteral("/cashbox%1.fodt").arg(++count), body);
    }
    // One payment in a transaction of its own. The operation is left unset; the totals test has
    // its own helper because it needs one.
    void Pay(const TID &AOrder, qint64 AMoney, TDateTime AWhen, int AMode = cmCash)
    {
        TMoneyTransaction t = TMoneyTransaction::Create(AWhen);
        t.Money = TMoney::FromInt(AMoney);
        t.CashMode = AMode;
        db.BeginTransaction(etpNormal);
        db.cashbox->AddOrderPayment(t, AOrder, TID(), TID());
        db.EndTransaction();
    }
    // The body's text, tables included.
    static QString Body(TWordWriter &AWriter) { return WriterBodyText(AWriter); }
    static int TableCount(TWordWriter &AWriter)
    {
        return AWriter.OpenOffice()->Tables()->Count();
    }
    static QStringList Rows(TWordWriter &AWriter, int ATable)
    {
        return TextTableRows(AWriter.OpenOffice(), ATable);
    }
    // What an order's print does at its payments macro.
    static void PrintAtMacro(TWordWriter &AWriter, TTlmCustomRefField *AField, const TIDs &AIDs,
                             qint64 ASumm)
    {
        // A failed ASSERT leaves only this helper, before the cursor setting is touched; the test
        // itself runs on to its next check.
        ASSERT_TRUE(AWriter.GoToMacro(QStringLiteral("PAYMENTSTABLE")));
        // Off only while the table is written at the macro's place, and on again for whatever is
        // written next.
        AWriter.SetAutoMoveCursor(false);
        PrintCashboxPaymentsTable(&AWriter, AField, AIDs, TMoney::FromInt(ASumm));
        AWriter.SetAutoMoveCursor(true);
    }
};

} // namespace

TEST_F(CashboxDocumentsFixture, PaymentsTableStandsAtItsMacroInTimeOrderWithTheMissingSumFirst)
{
    const TID order = db.AddOrder({});
    const TID bound = db.AddOrder({});
    // Its payment of 999 must stay out of the table: the order is not among the ids that are
    // printed.
    const TID other = db.AddOrder({});
    // Entered before the 09:00 payment on purpose, so that rows in order of entry would fail the
    // check of time order.
    Pay(order, 300, kCdtToday + EncodeTime(15, 0));
    Pay(bound, 200, kCdtToday + EncodeTime(9, 0), cmCard);
    Pay(other, 999, kCdtToday + EncodeTime(10, 0));
    const QString tpl = Template({QStringLiteral("Оплаты по заказу:"), QStringLiteral("{PAYMENTSTABLE}"),
                                  QStringLiteral("Подпись")});

    // Received 800: 300 of it is not in the cash box.
    auto writer = Make(tpl);
    // The payments of the two orders make 300 + 200 = 500, and 800 - 500 leaves 300 for the extra
    // row. With the heading and the two payments that is four rows.
    PrintAtMacro(*writer, db.cashbox->Order(), {order, bound}, 800);
    ASSERT_EQ(TableCount(*writer), 1);
    const QStringList rows = Rows(*writer, 0);
    ASSERT_EQ(rows.size(), 4);
    const QStringList header = rows[0].split(QLatin1Char('|'));
    EXPECT_EQ(header.size(), 4);
    EXPECT_EQ(header[2], db.cashbox->Money()->Caption());
    EXPECT_EQ(header[3], db.cashbox->CashMode()->Caption());
    // Cells are joined by "|". The missing sum has no date and no time, hence the two leading
    // bars, and its note stands in the cash mode column.
    EXPECT_EQ(rows[1], QStringLiteral("||") + CdtMoney(300) +
                           QStringLiteral("|(в кассе отсутствует запись об оплате)"));
    TOOTable *table = writer->OpenOffice()->Tables()->GetTable(0);
    EXPECT_EQ(table->GetCell(2, 1)->Para()->HoriAlignment(), ophRight);
    // 09:00 before 15:00, whatever the table order; the other order is not there.
    EXPECT_TRUE(rows[2].startsWith(QStringLiteral("10.06.2026|09:00"))) << rows[2].toStdString();
    EXPECT_TRUE(rows[3].startsWith(QStringLiteral("10.06.2026|15:00"))) << rows[3].toStdString();
    EXPECT_TRUE(rows[2].contains(QStringLiteral("200")));
    EXPECT_FALSE(rows.join(QString()).contains(QStringLiteral("999")));
    // The table stands where the macro stood: between the two paragraphs.
    const QString body = Body(*writer);
    EXPECT_FALSE(body.contains(QStringLiteral("{PAYMENTSTABLE}")));
    EXPECT_LT(body.indexOf(QStringLiteral("Оплаты по заказу:")), body.indexOf(QStringLiteral("(в кассе")));
    EXPECT_LT(body.indexOf(QStringLiteral("(в кассе")), body.indexOf(QStringLiteral("Подпись")));
    // The saved document reads back the same.
    const QString saved = dir.path() + QStringLiteral("/payments.odt");
    writer->OpenOffice()->SaveDocument(saved, QString());
    // An ODT file is a zip archive with the document's body in content.xml, so this looks at the
    // stored rows without the suite's help.
    const QString content = QString::fromUtf8(UnzipPart(saved, QStringLiteral("content.xml")));
    EXPECT_EQ(content.count(QStringLiteral("<table:table-row")), 4);
    EXPECT_TRUE(content.contains(QStringLiteral("(в кассе отсутствует запись об оплате)")));

    // Payments that make up the sum: no extra row.
    writer = Make(tpl);
    // 300 + 200 is exactly 500, nothing is missing, and the heading and two payments make three
    // rows.
    PrintAtMacro(*writer, db.cashbox->Order(), {order, bound}, 500);
    EXPECT_EQ(Rows(*writer, 0).size(), 3);
    // None found: only the row of the whole sum.
    writer = Make(tpl);
    // No payment has this id, so the found sum is 0 and the whole 750 becomes the missing row
    // under the same heading.
    PrintAtMacro(*writer, db.cashbox->Order(), {QStringLiteral("NONE")}, 750);
    EXPECT_EQ(Rows(*writer, 0),
              (QStringList{rows[0], QStringLiteral("||") + CdtMoney(750) +
                                        QStringLiteral("|(в кассе отсутствует запись об оплате)")}));
}

TEST_F(CashboxDocumentsFixture, TotalsFillTheirMacrosAndOnlyTheTablesTheTemplateHolds)
{
    const TID living = db.AddOperation(QStringLiteral("Проживание"), true, true, true);
    const TID order = db.AddOrder({});
    // The shift runs from 09:00 on 9 June to 09:00 on 10 June.
    const TCashboxShift shift{kCdtToday - 1 + EncodeTime(9, 0), kCdtToday + EncodeTime(9, 0)};
    // Unlike Pay, sets the operation, which the table by operation needs for its "Проживание" row.
    auto move = [&](qint64 AMoney, TDateTime AWhen, int AMode) {
        TMoneyTransaction t = TMoneyTransaction::Create(AWhen);
        t.Money = TMoney::FromInt(AMoney);
        t.CashMode = AMode;
        t.Operation = living;
        db.BeginTransaction(etpNormal);
        db.cashbox->AddOrderPayment(t, order, TID(), TID());
        db.EndTransaction();
    };
    move(1000, kCdtToday - 1 + EncodeTime(12, 0), cmCash);
    move(400, kCdtToday - 1 + EncodeTime(13, 0), cmCard);
    // A refund: it lowers the sum but still counts as one more operation.
    move(-150, kCdtToday - 1 + EncodeTime(14, 0), cmCash);
    move(60, kCdtToday - 1 + EncodeTime(15, 0), cmClientBalance);
    move(5, kCdtToday + EncodeTime(10, 0), cmCash); // after the shift
    // The expected figures: 1000 + 400 - 150 + 60 = 1310 in four operations. Cash takes 1000 - 150
    // + 60 = 910 in three, and the card has the remaining one. The 5 paid at 10:00 is past the
    // shift's end and is in neither.
    TCashboxTotals totals;
    totals.Update(shift);

    auto writer = Make(Template({QStringLiteral("С {DATEFROM} {TIMEFROM} по {DATETO} {TIMETO}"),
                                 QStringLiteral("Всего {OPCOUNT} на {OPSUMM}; наличными {OPCOUNTCASH} "
                                                "на {OPSUMMCASH}; картами {OPCOUNTCARD}"),
                                 QStringLiteral("{OPERATIONSTABLE}"), QStringLiteral("Подвиды"),
                                 QStringLiteral("{SUBTYPESTABLE}"), QStringLiteral("Подробно"),
                                 QStringLiteral("{DETAILSSOURCETABLE}")}));
    // True means that the filling ran to its end; the cancelled run below gets false.
    ASSERT_TRUE(FillCashboxTotalsDocument(writer.get(), totals));
    const QString body = Body(*writer);
    EXPECT_TRUE(body.startsWith(QStringLiteral("С 09.06.2026 09:00 по 10.06.2026 09:00")))
        << body.toStdString();
    // A balance payment counts as cash in the macros.
    EXPECT_TRUE(body.contains(QStringLiteral("Всего 4 на ") +
                              CurrToDisplayStr(TMoney::FromInt(1310), false, false) +
                              QStringLiteral("; наличными 3 на ") +
                              CurrToDisplayStr(TMoney::FromInt(910), false, false) +
                              QStringLiteral("; картами 1")))
        << body.toStdString();
    // Also covers the table macros: each must give way to its table and leave no name in braces.
    EXPECT_FALSE(body.contains(QLatin1Char('{')));
    // Three tables: no "DETAILSTABLE" in this template, so no such table.
    ASSERT_EQ(TableCount(*writer), 3);
    const QStringList operations = Rows(*writer, 0);
    // The first column is the key of the table by operation, headed with that field's own caption.
    EXPECT_EQ(operations[0].split(QLatin1Char('|')).first(),
              totals.ByOperation()->Key()->Caption());
    EXPECT_TRUE(operations.join(QLatin1Char('\n')).contains(QStringLiteral("Проживание")));
    // Tables are indexed in the order of their macros in the template, so 2 is the details table,
    // after operations and subtypes.
    const QStringList details = Rows(*writer, 2);
    EXPECT_EQ(details.size(), 5); // header and the four movements of the shift
    EXPECT_TRUE(details[0].split(QLatin1Char('|')).contains(db.cashbox->Source()->Caption()))
        << details[0].toStdString();
    // Each table where its macro stood.
    EXPECT_LT(body.indexOf(QStringLiteral("Подвиды")), body.indexOf(QStringLiteral("Подробно")));

    // A cancelled progress writes no table.
    writer = Make(Template({QStringLiteral("{OPCOUNT}"), QStringLiteral("{OPERATIONSTABLE}")}));
    {
        TProgressSession progress(QString(), poAllowCancel | poNoInformCancelled);
        // Cancelled before the filling starts, so the filling finds the request already there. The
        // block ends the session before the tables are counted.
        TProgress::Cancel();
        EXPECT_FALSE(FillCashboxTotalsDocument(writer.get(), totals));
    }
    EXPECT_EQ(TableCount(*writer), 0);
}

TEST_F(CashboxDocumentsFixture, TheShippedTotalsTemplatePrints)
{
    const TID order = db.AddOrder({});
    Pay(order, 2500, kCdtToday - 1 + EncodeTime(18, 30));
    Pay(order, 700, kCdtToday - 1 + EncodeTime(19, 0), cmBankTransfer);
    TCashboxTotals totals;
    // Both payments, at 18:30 and 19:00 on 9 June, fall inside this shift.
    totals.Update({kCdtToday - 1 + EncodeTime(9, 0), kCdtToday + EncodeTime(9, 0)});
    const QString shipped = QStringLiteral(TELLOMAR_TEMPLATES_DIR "/CashboxTotals.doc");
    ASSERT_TRUE(QFile::exists(shipped));
    auto writer = Make(shipped);
    ASSERT_TRUE(FillCashboxTotalsDocument(writer.get(), totals));
    EXPECT_EQ(TableCount(*writer), 3);
    EXPECT_FALSE(Body(*writer).contains(QLatin1Char('{'))) << Body(*writer).toStdString();
    // The name is given without an extension; the file appears as totals.pdf.
    writer->SaveToPDF(dir.path() + QStringLiteral("/totals"));
    const QString text = PdfText(dir.path() + QStringLiteral("/totals.pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("Итого по кассе"))) << text.toStdString();
    // Only the 700 was paid by bank transfer, so its line shows one operation and that sum, apart
    // from the 2500 in cash.
    EXPECT_TRUE(text.contains(QStringLiteral("Безналичными переводами: 1 на сумму ") +
                              CurrToDisplayStr(TMoney::FromInt(700), false, false)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Все действия")));
}
