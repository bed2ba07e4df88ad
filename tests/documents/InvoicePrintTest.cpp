// Printing an invoice on a text template from end to end: the invoice's and
// its order's macros, an empty number, the lines as a table with the rows as
// they are and with the discounts gathered; the saved Word file is read back.
#include "InvoicesFixture.h"
#include "OfficeTestSuite.h"
#include "../orders/MessageBoxRecorder.h"

#include "base/net/cuDateTimeObject.h"
#include "base/values/cuMoneyText.h"
#include "base/formulas/cuVariant.h"
#include "documents/office/unOpenOffice.h"
#include "controls/widgets/baShellUtils.h"
#include "documents/unWordWriter.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTemplates.h"
#include "forms/money/unInvoicesView.h"
#include "money/unInvoice.h"
#include "money/unInvoiceUtils.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

// The amounts can be checked by hand. 500 × 2 less 10 % is 900, 150 less a fixed 50 is 100, and
// the −100 discount line brings the sum to 900, the same as the price given to the invoice. The
// empty number, the percent, the fixed discount and the discount line each leave their own trace
// in the printed text, so a failed check points at one of them.
TEST_F(OfficeDocumentTest, InvoicePrintsItsMacrosAndBothItemTables)
{
    RegisterOfficeWriters();
    RegisterInvoicePrinting();
    InvoicesDataBase db;
    const TID guest = db.AddClient("Петров Пётр");
    // Day 45721 to day 45724 is three nights, the figure {ORDERDAYS} has to print.
    const TID order = db.AddOrder({{guest}, 45721, 45724, osLiving, 1000});
    const TID invoice = db.AddInvoice({"", guest, {}, 900, -1, {order}});
    db.AddItem(invoice, {"Проживание", 500, 2, iikMain, 10});
    db.AddItem(invoice, {"Ужин", 150, 1, iikService, 0, 50});
    db.AddItem(invoice, {"Скидка", -100, 1, iikDiscount, 0, 0, {}});
    // It is added second and has the same default date as the invoice under test, yet its 300 must
    // come back as the sum of previous invoices, because both hold the same order.
    db.AddInvoice({"А-1", guest, {}, 300, -1, {order}}); // an earlier invoice of the order

    // Each table macro stands alone in a paragraph because a whole table takes its place. The word
    // between the two paragraphs keeps the plain table apart from the gathered one.
    const QString file = WriteFlatText(
        dir.file("invoice.fodt"),
        "<text:p>Счет № {INVOICENUMBER} для {PAYER}, заказ {ORDERKEY}, суток {ORDERDAYS}</text:p>"
        "<text:p>{ITEMSTABLE}</text:p><text:p>Сводно:</text:p><text:p>{ITEMSDP}</text:p>"
        "<text:p>К оплате {SUMM}, ранее {PREVINVOICESSUMM}</text:p>");
    TInvoice print;
    {
        // FillByCurrentInvoice takes no id and works from the table's current record, so Locate
        // has to succeed first, and the lock is held until the data has been taken. The block ends
        // the lock before printing starts.
        TTableReadLock lock(db.invoices);
        ASSERT_TRUE(db.invoices->Locate(invoice));
        print.FillByCurrentInvoice();
    }
    EXPECT_EQ(print.PrevInvoicesSumm(), TMoney::FromInt(300));
    EXPECT_EQ(print.OrderClientNames(), "Петров Пётр");
    print.SetShowAtFinish(false);
    const QString saved = dir.file("out/Invoice.doc");
    print.PrintWithTemplate(file, invoice, false, saved);
    // A fatal check, since all that follows opens this file.
    ASSERT_TRUE(QFile::exists(saved));

    auto *document = Open<TOOWriter>(saved);
    const QString pdf = dir.file("out.pdf");
    document->ExportToPDF(pdf);
    // simplified() turns every run of white space, line breaks and no-break spaces included, into
    // one plain space. That is why the expected texts can be written on one line and "1 000" with
    // an ordinary space.
    const QString text = PdfText(pdf).simplified();
    // With no number stored, the macro prints a run of underscores, not an empty gap.
    EXPECT_TRUE(text.contains("Счет № ________ для Петров Пётр")) << text.toStdString();
    EXPECT_TRUE(text.contains("суток 3")) << text.toStdString();
    // A macro that nobody filled would stay in the text with its braces, so one search for a brace
    // covers all the macros of the template.
    EXPECT_FALSE(text.contains('{')) << text.toStdString();
    // The suite lays the tables out column by column in the text.
    // As rows: the discount line is a row, the percent a column.
    EXPECT_TRUE(text.contains("Скидка, % 10% — —")) << text.toStdString();
    // Read the column from the top: heading, three lines, the total, the amount to pay. In the
    // gathered table the first two lines return to 1000 and 150, and −250 collects 100 from the
    // percent, 50 from the fixed discount and 100 from the discount line; both tables end at 900.
    EXPECT_TRUE(text.contains("Сумма, 900 100 -100 900 900")) << text.toStdString();
    // Gathered: the lines before discounts, then the discount row.
    EXPECT_TRUE(text.contains("Сумма, 1 000 150 -250 900 900")) << text.toStdString();
    // One such row for each of the two tables; a table that failed to print would lower the count.
    EXPECT_EQ(text.count("Всего к оплате"), 2) << text.toStdString();
    EXPECT_TRUE(text.contains("К оплате 900, ранее 300")) << text.toStdString();
}

// The shipped templates: every macro they hold is filled.
TEST_F(OfficeDocumentTest, ShippedInvoiceAndAgreementTemplatesPrint)
{
    // The invoice goes through TInvoice, while the agreement is printed step by step with a writer
    // of its own: create the writer, fill its macros, replace them in the text, save.
    RegisterOfficeWriters();
    RegisterInvoicePrinting();
    InvoicesDataBase db;
    const TID guest = db.AddClient("Петров Пётр");
    const TID order = db.AddOrder({{guest}, 45721, 45724, osLiving, 1000});
    const TID invoice = db.AddInvoice({"С-7", guest, {}, 1000, -1, {order}});
    db.AddItem(invoice, {"Проживание", 500, 2, iikMain});
    const TID partner = db.AddPartner("ООО Партнер");
    // The transaction hands back the new record's id, which is needed later to locate the
    // agreement for its macros.
    const TID agreement = db.InTransaction([&] {
        return AddRecord(db.agreements, [&] {
            db.agreements->Number()->SetValue("Д-5");
            db.agreements->Date()->SetValue(45721);
            db.agreements->PartnerID()->SetValue(partner);
        });
    });

    const QString invoiceTemplate = QStringLiteral(TELLOMAR_TEMPLATES_DIR "/Invoice.doc");
    const QString agreementTemplate = QStringLiteral(TELLOMAR_TEMPLATES_DIR "/Agreement.doc");
    // Checked before anything is printed, so an absent template fails here and not as a puzzling
    // error of the writer.
    ASSERT_TRUE(QFile::exists(invoiceTemplate));
    ASSERT_TRUE(QFile::exists(agreementTemplate));
    TInvoice print;
    {
        TTableReadLock lock(db.invoices);
        ASSERT_TRUE(db.invoices->Locate(invoice));
        print.FillByCurrentInvoice();
    }
    print.SetShowAtFinish(false);
    const QString savedInvoice = dir.file("out/ShippedInvoice.doc");
    print.PrintWithTemplate(invoiceTemplate, invoice, false, savedInvoice);
    ASSERT_TRUE(QFile::exists(savedInvoice));
    Open<TOOWriter>(savedInvoice)->ExportToPDF(dir.file("invoice.pdf"));
    const QString invoiceText = PdfText(dir.file("invoice.pdf")).simplified();
    EXPECT_TRUE(invoiceText.contains("Счет № С-7")) << invoiceText.toStdString();
    EXPECT_TRUE(invoiceText.contains("Плательщик: Петров Пётр")) << invoiceText.toStdString();
    EXPECT_TRUE(invoiceText.contains("Всего к оплате")) << invoiceText.toStdString();
    // The test names only a few texts of the template; this check extends to macros it doesn't
    // mention.
    EXPECT_FALSE(invoiceText.contains('{')) << invoiceText.toStdString();

    const QString savedAgreement = dir.file("out/ShippedAgreement.doc");
    {
        // The writer lives only in this block. It is destroyed at the closing brace, before the
        // saved file is opened again for the PDF.
        std::unique_ptr<TOfficeWriter> writer = CreateOfficeWriter(agreementTemplate);
        writer->SetShowAtFinish(false);
        {
            TTableReadLock lock(db.agreements);
            ASSERT_TRUE(db.agreements->Locate(agreement));
            // The macros go straight into the writer's own set and come from the table's current
            // record, so this must follow Locate and precede ReplaceMacros.
            db.agreements->CurrentFillMacros(writer->Macros());
        }
        writer->ReplaceMacros(true, QStringLiteral("Печать договора"));
        // CreateOfficeWriter returns the general writer type, while the save here goes through
        // TWordWriter. The cast gives null if the template's file led to another kind of writer,
        // and the check then ends the test before the pointer is used.
        auto *word = dynamic_cast<TWordWriter *>(writer.get());
        ASSERT_TRUE(word);
        word->SaveToFile(savedAgreement);
    }
    ASSERT_TRUE(QFile::exists(savedAgreement));
    Open<TOOWriter>(savedAgreement)->ExportToPDF(dir.file("agreement.pdf"));
    const QString agreementText = PdfText(dir.file("agreement.pdf")).simplified();
    EXPECT_TRUE(agreementText.contains("Договор № Д-5")) << agreementText.toStdString();
    // Day 45721 in the form the template prints it.
    EXPECT_TRUE(agreementText.contains("Дата заключения: 05.03.2025")) << agreementText.toStdString();
    EXPECT_TRUE(agreementText.contains("Контрагент: ООО Партнер")) << agreementText.toStdString();
    EXPECT_FALSE(agreementText.contains('{')) << agreementText.toStdString();
}

// The shipped spreadsheet template: a row per line, the totals under them.
TEST_F(OfficeDocumentTest, ShippedInvoiceSpreadsheetListsTheLines)
{
    RegisterOfficeWriters();
    RegisterInvoicePrinting();
    InvoicesDataBase db;
    const TID guest = db.AddClient("Петров Пётр");
    // The price 1150 is the sum of the two lines below, 500 × 2 + 150.
    const TID order = db.AddOrder({{guest}, 45721, 45724, osLiving, 1150});
    const TID invoice = db.AddInvoice({"С-8", guest, {}, 1150, -1, {order}});
    db.AddItem(invoice, {"Проживание", 500, 2, iikMain});
    db.AddItem(invoice, {"Ужин", 150, 1, iikService});

    const QString spreadsheet = QStringLiteral(TELLOMAR_TEMPLATES_DIR "/Invoice.xls");
    ASSERT_TRUE(QFile::exists(spreadsheet));
    TInvoice print;
    {
        TTableReadLock lock(db.invoices);
        ASSERT_TRUE(db.invoices->Locate(invoice));
        print.FillByCurrentInvoice();
    }
    print.SetShowAtFinish(false);
    const QString saved = dir.file("out/ShippedInvoice.xls");
    print.PrintWithTemplate(spreadsheet, invoice, false, saved);
    ASSERT_TRUE(QFile::exists(saved));
    // The sheet comes back as rows of cell texts. Joining the cells with a bar lets one search
    // check neighbouring cells, such as a line's number followed by its name.
    const QList<QStringList> rows = SheetTexts(Open<TOOCalc>(saved, oomHidden | oomReadOnly));
    QStringList text;
    for (const QStringList &row : rows)
        text << row.join(u'|');
    const QString all = text.join(u'\n');
    EXPECT_TRUE(all.contains("Счет № С-8")) << all.toStdString();
    EXPECT_TRUE(all.contains("Плательщик: Петров Пётр")) << all.toStdString();
    EXPECT_TRUE(all.contains("1|Проживание|")) << all.toStdString();
    EXPECT_TRUE(all.contains("2|Ужин|")) << all.toStdString();
    EXPECT_FALSE(all.contains('{')) << all.toStdString();
    // The total row follows the two lines.
    const qsizetype lines = text.indexOf(QRegularExpression("^2\\|Ужин.*"));
    // A missing line gives −1, and the next check would then look at row 0; stopping here prevents
    // that misleading result.
    ASSERT_GE(lines, 0);
    // value() returns an empty string past the end of the list, so a sheet that stops after the
    // second line fails the check without an index out of range.
    EXPECT_TRUE(text.value(lines + 1).startsWith("Итого:")) << text.value(lines + 1).toStdString();
}

// What a payer needs on the shipped invoice: the seller's requisites, what
// the order books, and the amount left to pay of the invoice after what was
// paid on it (as the cash box holds it); the order's prepayment before the
// invoice is not the invoice's.
TEST_F(OfficeDocumentTest, TheShippedInvoiceNamesTheSellerTheRoomAndWhatIsLeftToPay)
{
    // Two payments are in play: 1000 recorded on the order alone and 500 recorded on the invoice.
    // The invoice's lines give 1000 × 2 = 2000, so 1500 is left to pay. Were the order's 1000
    // counted as well, the result would be 500.
    RegisterOfficeWriters();
    RegisterInvoicePrinting();
    InvoicesDataBase db;
    // The seller's table is held through its general type, so fields other than the name are
    // reached by their names.
    TTlmTable *own = OwnCompaniesTable;
    ASSERT_TRUE(own && own->Active());
    db.InTransaction([&] {
        return AddRecord(own, [&] {
            own->NameField()->SetValue("ООО Гостиница Заря");
            own->FieldByName("INN")->SetAsVariant(TVariant(QStringLiteral("7701234567")));
            own->FieldByName("Bank")->SetAsVariant(TVariant(QStringLiteral("АО Банк")));
            own->FieldByName("BIK")->SetAsVariant(TVariant(QStringLiteral("044525225")));
            own->FieldByName("RS")->SetAsVariant(TVariant(QStringLiteral("40702810000000000001")));
        });
    });
    db.InTransaction([&] {
        EditRecord(db.rooms, db.room, [&] { db.rooms->NameField()->SetValue("Люкс 12"); });
        return db.room;
    });
    const TID guest = db.AddClient("Петров Пётр");
    const TID order = db.AddOrder({{guest}, 45721, 45724, osLiving, 3000, 1000});
    // The prepayment the guest made when booking, before any invoice.
    db.InTransaction([&] {
        return AddRecord(db.cashbox, [&] {
            // Only the order is set and the invoice field is left alone. That is what keeps this
            // record out of the invoice's payments.
            db.cashbox->Order()->SetValue(order);
            db.cashbox->Money()->SetValue(TMoney::FromInt(1000));
        });
    });
    // The invoice for the two nights left, half a night paid on it.
    const TID invoice = db.AddInvoice({"С-9", guest, {}, 2000, -1, {order}});
    db.AddItem(invoice, {"Проживание", 1000, 2, iikMain});
    TMoneyTransaction payment = TMoneyTransaction::Create();
    payment.Money = TMoney::FromInt(500);
    TIDs paid;
    // The payment goes through the program's own routine, not through a record written by hand, so
    // the link from the cash box to the invoice is also under test.
    TInvoiceUtils::Payment(invoice, payment, paid);
    TMoney prepaid, lines;
    {
        TTableReadLock lock(db.cashbox);
        db.cashbox->ForEachRead(
            [&] {
                // Sums only the records that carry this invoice's id: the 500 is taken, the 1000
                // entered on the order is passed over.
                if (db.cashbox->Invoice()->Value() == invoice)
                    prepaid += db.cashbox->Money()->Value();
            },
            feoNoSetWaitCursor);
        // The lines' sum is read from the table rather than written as 2000, so the checks below
        // compare the printed document with the stored data.
        for (const TID &id : db.items->ItemsOfInvoice(invoice)) {
            db.items->Locate(id);
            lines += db.items->Summ()->Value();
        }
    }

    TInvoice print;
    {
        TTableReadLock lock(db.invoices);
        ASSERT_TRUE(db.invoices->Locate(invoice));
        print.FillByCurrentInvoice();
    }
    // Pins the figure itself. Without it the next check would also pass if the payment were lost
    // and both sides were zero.
    ASSERT_EQ(prepaid, TMoney::FromInt(500));
    EXPECT_EQ(print.PrePrice(), prepaid);
    EXPECT_EQ(print.SummToPay(), lines - prepaid);
    EXPECT_EQ(print.OrderItem(), "Люкс 12");
    print.SetShowAtFinish(false);
    const QString saved = dir.file("out/ShippedInvoice.doc");
    print.PrintWithTemplate(QStringLiteral(TELLOMAR_TEMPLATES_DIR "/Invoice.doc"), invoice, false,
                            saved);
    ASSERT_TRUE(QFile::exists(saved));
    Open<TOOWriter>(saved)->ExportToPDF(dir.file("invoice.pdf"));
    const QString text = PdfText(dir.file("invoice.pdf")).simplified();
    EXPECT_FALSE(text.contains('{')) << text.toStdString();
    EXPECT_TRUE(text.contains("ООО Гостиница Заря, ИНН 7701234567")) << text.toStdString();
    EXPECT_TRUE(text.contains("БИК 044525225")) << text.toStdString();
    EXPECT_TRUE(text.contains("расчетный счет 40702810000000000001")) << text.toStdString();
    EXPECT_TRUE(text.contains("Плательщик: Петров Пётр")) << text.toStdString();
    EXPECT_TRUE(text.contains("Заказ №")) << text.toStdString();
    EXPECT_TRUE(text.contains(": Люкс 12, с 05.03.2025")) << text.toStdString();
    // The PDF text has been through simplified(), which leaves no no-break spaces, while the money
    // text groups thousands with them; the expected amount has to be brought to the same form.
    const auto plain = [](QString AMoney) { return AMoney.replace(QChar(0x00A0), u' '); };
    const TMoney toPay = lines - prepaid;
    // Here either form of the amount is accepted, whereas the table's last row below must have the
    // first one.
    EXPECT_TRUE(text.contains("К оплате: " + plain(CurrToDisplayStr(toPay, false, false))) ||
                text.contains("К оплате: " + plain(CurrToDisplayStr(toPay, false, true))))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Всего к оплате " + plain(CurrToDisplayStr(toPay, false, false))))
        << text.toStdString();
    // The table has this row only when something was paid in advance, so its presence shows that
    // the 500 reached the printed table.
    EXPECT_TRUE(text.contains("Оплачено")) << text.toStdString();
}

// "Сформировать" on a database on disk: the invoice's file is made hidden
// and closed in the suite, so no lock file stays beside it, then opened in
// its own program; where no program opens it, the user is told where it was
// saved.
TEST_F(OfficeDocumentTest, MakingAnInvoicesFileOpensItInItsProgramOrSaysWhereItIs)
{
    RegisterOfficeWriters();
    RegisterInvoicePrinting();
    // Declared before the database so that the tables are registered by the time it is
    // constructed.
    InvoicesRegistration registration;
    TTlmDataBase db(dir.file(QStringLiteral("db")), QStringLiteral("Data"), nullptr);
    db.SetDataBaseID(QStringLiteral("INVOICEFILE"));
    db.SetBackupTransactions(false);
    db.SetBackupDataFiles(false);
    TIntegerDynArray modules = BusinessModules();
    modules << ModuleInvoices;
    db.SetEnabledModules(modules);
    // The tables loaded while the test lives, the shipped templates read
    // where they are committed; all as it was after it.
    struct InUse {
        TTlmDataBase &Db;
        QList<TTlmTable *> Used;
        // This initializer runs before the constructor's body, so it keeps the path in force
        // before the body replaces it.
        QString Shipped = TemplatesSourcePath();
        explicit InUse(TTlmDataBase &ADb) : Db(ADb)
        {
            SetActiveDataBase(&Db);
            for (int i = 0; i < Db.TableCount(); ++i) {
                // Each table gets one reference here and loses exactly that one in the destructor,
                // through the list Used.
                Db.Tables(i)->IncRefCount();
                Used << Db.Tables(i);
            }
            SetTemplatesSourcePath(QStringLiteral(TELLOMAR_TEMPLATES_DIR "/"));
        }
        ~InUse()
        {
            // The shell handler refers to variables of a single pass of the loop and must not
            // outlive the test. inUse is declared after db and therefore destroyed first, so the
            // tables are released while the database still exists.
            SetShellExecute({});
            SetTemplatesSourcePath(Shipped);
            SetActiveDataBase(nullptr);
            for (TTlmTable *table : Used)
                table->DecRefCount();
        }
    } inUse(db);
    auto *clients = static_cast<TClientsTable *>(ClientsTable);
    auto *invoices = static_cast<TInvoicesTable *>(InvoicesTable);
    auto *items = static_cast<TInvoiceItemsTable *>(InvoiceItemsTable);
    // The casts are unchecked, so this only makes sure that the active database has supplied the
    // three tables.
    ASSERT_TRUE(clients && invoices && items);
    db.BeginTransaction(etpNormal);
    const TID guest =
        AddRecord(clients, [&] { clients->NameField()->SetValue(QStringLiteral("Петров Пётр")); });
    const TID invoice = AddRecord(invoices, [&] {
        invoices->Number()->SetValue(QStringLiteral("С-14"));
        invoices->Date()->SetValue(45721);
        invoices->ClientID()->SetValue(guest);
        invoices->Price()->SetValue(TMoney::FromInt(3000));
    });
    AddRecord(items, [&] {
        items->InvoiceID()->SetValue(invoice);
        // SetItem is static, which lets this test fill a line without an InvoicesDataBase object.
        InvoicesDataBase::SetItem(items, {"Проживание", 1000, 3, iikMain});
    });
    db.EndTransaction();

    const struct {
        int Shell; // the shell's answer: above 32 opened, 31 no program
        bool Told;
    } cases[] = {{42, false}, {31, true}};
    // Both passes print the same invoice, so the second one meets the file left by the first.
    // Exactly one file has to be handed to the shell in each pass, whatever the shell answers.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Shell);
        QStringList opened;
        SetShellExecute([&](const QString &AFile, const QString &, const QString &) {
            opened << AFile;
            return c.Shell;
        });
        MessageBoxRecorder boxes; // the second time "Да": the file is made again
        InvoicePrintFile(invoice);
        // Fatal, because opened[0] is read right after it.
        ASSERT_EQ(opened.size(), 1);
        const QFileInfo file(opened[0]);
        EXPECT_TRUE(file.isFile()) << opened[0].toStdString();
        EXPECT_TRUE(file.fileName().endsWith(QStringLiteral("InvoiceС-14.doc")))
            << opened[0].toStdString();
        // Names with a leading dot count as hidden on Unix-like systems, and entryList leaves them
        // out unless QDir::Hidden is given; without it the list would be empty there even with a
        // lock file present.
        const QStringList locks =
            QDir(file.absolutePath())
                .entryList({QStringLiteral(".~lock.*")}, QDir::Files | QDir::Hidden);
        EXPECT_TRUE(locks.isEmpty()) << locks.join(u' ').toStdString();
        // Other boxes may be recorded too, such as the question about making the file again, so
        // only the message about the saved file is counted.
        const QStringList told = boxes.Texts.filter(QStringLiteral("сформирован и сохранен"));
        EXPECT_EQ(told.size(), c.Told ? 1 : 0) << boxes.Texts.join(u'|').toStdString();
        // The count above is not a fatal check, so the list may still be empty here.
        if (c.Told && !told.isEmpty()) {
            EXPECT_TRUE(told[0].contains(QDir::toNativeSeparators(file.absoluteFilePath())))
                << told[0].toStdString();
        }
    }
}
