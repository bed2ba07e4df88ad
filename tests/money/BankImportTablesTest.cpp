// Bank statements into the money tables: the exchange import's rows booked
// against their order, their invoice or nothing, all in one piece; the
// register's rows into the budget with their operation, once each.
#include "../documents/InvoicesFixture.h"

#include "base/files/cuCSVTable.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unBudgetTable.h"
#include "model/money/unCashboxDictionaries.h"
#include "model/settings/unGenTable.h"
#include "money/unBankImportTables.h"
#include "orders/tables/unOrdersTable.h"

#include <gtest/gtest.h>

namespace
{

// Adds the budget and the cash box operations to the invoice database. Registration has to come
// before Make, and the invoice and agreement modules are appended to the usual business modules
// before they are passed on.
struct BankTablesDataBase : InvoicesDataBase {
    BankTablesDataBase()
    {
        RegisterBudgetTable();
        TIntegerDynArray modules = BusinessModules();
        modules << ModuleInvoices << ModuleAgreements << 15 << 16385;
        Make({&BudgetTable, &CashboxOperationsTable}, modules);
    }
    TBudgetTable *Budget() { return static_cast<TBudgetTable *>(BudgetTable); }
};

// Builds an exchange file from the lines that differ between payments, wrapping each set in the
// same header, dates and payer. Both dates are 14.03.2024, so the payment identifier has the same
// date part whichever of them is used.
QStringList BtStatement(const QList<QStringList> &ADocs)
{
    QStringList lines{"1CClientBankExchange", "ВерсияФормата=1.03"};
    // Incremented before use, so the first document is number 101 and its identifier becomes
    // 20240314-101, which the checks below look for.
    int number = 100;
    for (const QStringList &doc : ADocs) {
        lines << "СекцияДокумент=Платежное поручение" << QStringLiteral("Номер=%1").arg(++number)
              << "Дата=14.03.2024"
              << "ДатаПоступило=14.03.2024"
              << "Плательщик=ООО Ромашка";
        lines += doc;
        lines << "КонецДокумента";
    }
    return lines;
}

} // namespace

TEST(BankImportTables, ExchangeRowsGoToTheirOrderInvoiceOrNothing)
{
    BankTablesDataBase db;
    // The mask finds the number between its fixed words: from "Оплата по счету 17 от 01.03.2024"
    // it takes 17. The difference in case between mask and purpose does not matter.
    db.EditFirstRecord(Gen(), [&] {
        Gen()->ImportPaymentsFromBankMasks()->SetValue(
            QStringLiteral("оплата по счету {INVOICE} от"));
    });
    const TID guest = db.AddClient("Петров");
    const TID order = db.AddOrder({{guest}, 45721, 45724, osLiving, 3000, 0});
    db.InTransaction([&] {
        // The key is replaced by the one the first payment's purpose names; without this the row
        // could not be matched to this order.
        EditRecord(db.orders, order, [&] { db.orders->Key()->SetValue(QStringLiteral("012345")); });
        return order;
    });
    const TID invoiceOrder = db.AddOrder({{guest}, 45721, 45724, osLiving, 2000, 0});
    const TID invoice = db.AddInvoice({"17", guest, {}, 2000, -1, {invoiceOrder}});
    const QStringList lines =
        BtStatement({{"Сумма=1000", "НазначениеПлатежа=Оплата по заказу 012345"},
                     {"Сумма=2000", "НазначениеПлатежа=Оплата по счету 17 от 01.03.2024"},
                     {"Сумма=50", "НазначениеПлатежа=Возврат переплаты"}});
    T1CPaymentsTable work;
    // The work table is separate from the cash box. Reading a statement fills only this table, and
    // nothing is booked until Bank1CAddRecords runs.
    work.CreateIndependentEx(db.cashbox);
    QStringList remarks;
    Bank1CGetRecords(&work, lines, remarks);
    EXPECT_TRUE(remarks.isEmpty()) << remarks.join('\n').toStdString();
    ASSERT_EQ(work.RecordCount(), 3);
    {
        TTableReadLock lock(&work);
        // Rows keep the order of the statement: the first carries the order, the second the
        // invoice. The third names neither, so its source is empty and its target is coloured as
        // important.
        work.First();
        EXPECT_EQ(work.Order()->Value(), order);
        EXPECT_FALSE(work.Source()->Value().isEmpty());
        work.Next();
        EXPECT_EQ(work.Invoice()->Value(), invoice);
        work.Next();
        EXPECT_TRUE(work.Source()->Value().isEmpty());
        EXPECT_EQ(work.CurrentColoring(work.Target()), tclImportant);
    }
    int asked = 0;
    // The question is asked with the number of rows that have no target, here 1 of 3. Answering
    // false cancels the whole import: the two matched rows are not booked either, and the record
    // count stays as it was.
    SetBankImportAsk([&](int ACount) {
        asked = ACount;
        return false;
    });
    TIDs ids;
    const int before = db.cashbox->RecordCount();
    EXPECT_FALSE(Bank1CAddRecords(&work, ids));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(db.cashbox->RecordCount(), before);
    SetBankImportAsk([](int) { return true; });
    ASSERT_TRUE(Bank1CAddRecords(&work, ids));
    // The handler is set through a free function and outlives this test unless it is cleared, so
    // it is reset here.
    SetBankImportAsk({});
    ASSERT_EQ(ids.size(), 3);
    {
        TTableReadLock lock(db.orders);
        ASSERT_TRUE(db.orders->Locate(order));
        // The first payment goes straight to its order, 1000 of 3000. The second reaches its order
        // through the invoice, whose only order it pays in full with 2000.
        EXPECT_EQ(db.orders->PriceReceived()->Value(), TMoney::FromInt(1000));
        ASSERT_TRUE(db.orders->Locate(invoiceOrder));
        EXPECT_EQ(db.orders->PriceReceived()->Value(), TMoney::FromInt(2000));
    }
    {
        TTableReadLock lock(db.cashbox);
        ASSERT_TRUE(db.cashbox->Locate(ids[0]));
        EXPECT_EQ(db.cashbox->Order()->Value(), order);
        EXPECT_EQ(db.cashbox->ExternalSystemID()->Value(), "20240314-101");
        // Only the start of the note is fixed: number, date and payer.
        EXPECT_TRUE(db.cashbox->Notes()->Value().startsWith(
            "П/п 101 от 14.03.2024, плательщик ООО Ромашка"))
            << db.cashbox->Notes()->Value().toStdString();
        ASSERT_TRUE(db.cashbox->Locate(ids[1]));
        EXPECT_EQ(db.cashbox->Invoice()->Value(), invoice);
        ASSERT_TRUE(db.cashbox->Locate(ids[2]));
        EXPECT_TRUE(db.cashbox->Order()->IsNull());
        EXPECT_EQ(db.cashbox->CashMode()->Value(), int(cmBankTransfer));
    }
    // The same statement again: every payment was imported before.
    Bank1CGetRecords(&work, lines, remarks);
    // The work table still held three rows from the first reading, so zero shows that reading
    // replaces its contents instead of adding to them.
    EXPECT_EQ(work.RecordCount(), 0);
    EXPECT_EQ(remarks.size(), 4) << remarks.join('\n').toStdString();
}

// A payment spread over an invoice's orders is recognised as imported: the
// same statement imported again and again books nothing more, and every
// order holds what the cash box's records gave it.
TEST(BankImportTables, AStatementSpreadOverAnInvoicesOrdersIsImportedOnce)
{
    BankTablesDataBase db;
    db.EditFirstRecord(Gen(), [&] {
        Gen()->ImportPaymentsFromBankMasks()->SetValue(
            QStringLiteral("оплата по счету {INVOICE} от"));
    });
    const TID guest = db.AddClient("Петров");
    const TID first = db.AddOrder({{guest}, 45721, 45724, osLiving, 1500, 0});
    const TID second = db.AddOrder({{guest}, 45721, 45724, osLiving, 500, 0});
    const TID invoice = db.AddInvoice({"18", guest, {}, 2000, -1, {first, second}});
    // Each invoice line is tied to one order, which gives the payment something to be divided by:
    // 1500 and 500 add up to the invoice's 2000.
    for (const auto &[order, summ] : {std::pair{first, 1500}, std::pair{second, 500}})
        db.InTransaction([&] {
            const TID line = db.AddItem(invoice, {"Проживание", double(summ)});
            EditRecord(db.items, line, [&] { db.items->Orders()[0]->SetValue(order); });
            return line;
        });
    const QStringList lines =
        BtStatement({{"Сумма=2000", "НазначениеПлатежа=Оплата по счету 18 от 01.03.2024"}});
    SetBankImportAsk([](int) { return true; });
    // Each pass starts with a fresh work table, so only the cash box can tell that the payment is
    // known. Pass 1 reads one row and books two records, one per order; passes 2 and 3 read none,
    // and adding an empty table still succeeds.
    for (int pass = 1; pass <= 3; ++pass) {
        T1CPaymentsTable work;
        work.CreateIndependentEx(db.cashbox);
        QStringList remarks;
        Bank1CGetRecords(&work, lines, remarks);
        EXPECT_EQ(work.RecordCount(), pass == 1 ? 1 : 0) << pass;
        TIDs ids;
        ASSERT_TRUE(Bank1CAddRecords(&work, ids));
        EXPECT_EQ(ids.size(), pass == 1 ? 2 : 0) << pass;
    }
    SetBankImportAsk({});
    QHash<TID, TMoney> fromRecords;
    TMoney statement;
    {
        TTableReadLock lock(db.cashbox);
        db.cashbox->ForEachRead(
            [&] {
                // Both parts of the payment carry the identifier of the one statement document, so
                // this filter picks up exactly the records whose sum must be 2000.
                if (db.cashbox->ExternalSystemID()->Value() != "20240314-101")
                    return;
                statement += db.cashbox->Money()->Value();
                // A first access to an order creates a zero amount, so its records can be summed
                // without a separate check.
                fromRecords[db.cashbox->Order()->Value()] += db.cashbox->Money()->Value();
            },
            feoNoSetWaitCursor);
    }
    EXPECT_EQ(statement, TMoney::FromInt(2000));
    TTableReadLock lock(db.orders);
    for (const TID &order : {first, second}) {
        ASSERT_TRUE(db.orders->Locate(order));
        // Compared with the sum gathered from the records, not with fixed amounts: what an order
        // says it received has to agree with the cash box.
        EXPECT_EQ(db.orders->PriceReceived()->Value(), fromRecords.value(order));
    }
}

TEST(BankImportTables, RegisterRowsGoToTheBudgetOnceWithTheirOperation)
{
    BankTablesDataBase db;
    auto *operations = static_cast<TCashboxOperationsTable *>(CashboxOperationsTable);
    const TID rent = db.InTransaction([&] {
        return AddRecord(operations, [&] {
            operations->NameField()->SetValue(QStringLiteral("Аренда"));
            operations->UseInBudget()->SetValue(true);
            // Import names are kept one per line. The first line is blank on purpose and must
            // match nothing, otherwise the row "Оплата услуг" would also get this operation.
            operations->ImportNames()->SetValue(QStringLiteral("\nаренда помещения\nАренда"));
        });
    });
    // This operation's import name does fit "Оплата услуг", but it is not for the budget, so that
    // row must end up with no operation.
    db.InTransaction([&] {
        return AddRecord(operations, [&] {
            operations->NameField()->SetValue(QStringLiteral("Не для бюджета"));
            operations->UseInBudget()->SetValue(false);
            operations->ImportNames()->SetValue(QStringLiteral("Оплата"));
        });
    });
    TCSVTable table;
    // Column indexes count from zero: date 1, debit 9, credit 13, payment number 14, purpose 20.
    const auto row = [&](const QString &ADebit, const QString &ACredit, const QString &ANumber,
                         const QString &APurpose) {
        TCSVRecord *record = table.Add();
        record->SetValues(1, QStringLiteral("02.04.2024"));
        record->SetValues(9, ADebit);
        record->SetValues(13, ACredit);
        record->SetValues(14, ANumber);
        record->SetValues(20, APurpose);
    };
    row("", "2500", "311", "Оплата услуг");
    row("1000", "", "312", "Аренда за апрель");
    // Repeats the first row within the same table. It is rejected although the budget held neither
    // payment at the start, because row 1 has been taken by then; the report names it as row 3 and
    // counts two successes.
    row("", "2500", "311", "Оплата услуг");
    TIDs ids;
    QStringList report;
    ASSERT_TRUE(ImportBankRegisterTable(table, ids, report));
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(
        report,
        QStringList({"Строка 3: Платежное поручение проигнорировано, в кассе уже есть операция для "
                     "платежного поручения 20240402-311 (вероятно, оно импортировалось ранее).",
                     "Всего успешно обработано платежных поручений: 2"}));
    TTableReadLock lock(db.Budget());
    ASSERT_TRUE(db.Budget()->Locate(ids[0]));
    EXPECT_TRUE(db.Budget()->Operation()->IsNull());
    EXPECT_EQ(db.Budget()->Money()->Value(), TMoney::FromInt(2500));
    ASSERT_TRUE(db.Budget()->Locate(ids[1]));
    EXPECT_EQ(db.Budget()->Operation()->Value(), rent);
    // A debit is money going out and is booked as a negative amount, while the credit above stays
    // positive.
    EXPECT_EQ(db.Budget()->Money()->Value(), TMoney::FromInt(-1000));
    EXPECT_EQ(db.Budget()->ExternalSystemID()->Value(), "20240402-312");
}
