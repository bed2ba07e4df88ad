// The bank imports' windows: the exchange statement's review page in the
// import wizard (the payments that found no order or invoice stand out) and
// the register's result list, with their screenshots.
#include "../common/Screenshots.h"
#include "../common/TestFolder.h"
#include "../documents/InvoicesFixture.h"
#include "../shell/ShellFixture.h"

#include "controls/layout/baWrappedForm.h"
#include "controls/layout/baWizard.h"
#include "model/money/unBudgetTable.h"
#include "model/money/unCashboxDictionaries.h"
#include "forms/money/unBankImportForms.h"
#include "forms/pickers/unImportForm.h"
#include "forms/pickers/unImportFormRules.h"
#include "money/unBankImportTables.h"

#include <QApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace
{

// Adds the budget and the cashbox operations to the invoices database, with the invoice and
// agreement modules on top of the business ones. The module list is complete before Make is given
// it.
struct BankFormsDataBase : InvoicesDataBase {
    BankFormsDataBase()
    {
        RegisterBudgetTable();
        TIntegerDynArray modules = BusinessModules();
        modules << ModuleInvoices << ModuleAgreements << 15 << 16385;
        Make({&BudgetTable, &CashboxOperationsTable}, modules);
    }
};

} // namespace

TEST(BankImportForms, StatementReviewPageScreenshot)
{
    GlobalFixture global;
    BankFormsDataBase db;
    TestFolder temp;
    const TID guest = db.AddClient("Петров");
    const TID order = db.AddOrder({{guest}, 45721, 45724, osLiving, 3000, 0});
    db.InTransaction([&] {
        // Gives the order the number 012345, which the first payment of the statement below names
        // in its purpose text. The payer there is not the order's guest, so the number is what
        // ties the two together.
        EditRecord(db.orders, order, [&] { db.orders->Key()->SetValue(QStringLiteral("012345")); });
        return order;
    });
    // Declared before the form, so it is destroyed after it: the parameters hold its address and
    // the record callback holds a reference to it.
    T1CPaymentsTable work;
    work.CreateIndependentEx(db.cashbox);
    TImportFormParams params = TImportFormParams::Create(db.cashbox);
    params.WizardCaption = QStringLiteral("Импортировать реестр платежей из 1С");
    params.HideSaveExample = true;
    params.TempTable = &work;
    // Stands in for reading a chosen file. Of the three document sections the last has a number
    // and an amount but no date and no payer, and the work table is expected to hold 2 records.
    params.GetFileContentProc = [](QStringList &ALines) {
        ALines = {"1CClientBankExchange", "ВерсияФормата=1.03",
                  "СекцияДокумент=Платежное поручение", "Номер=57", "Дата=14.03.2024",
                  "ДатаПоступило=14.03.2024", "Сумма=1500.00", "Плательщик=ООО Ромашка",
                  "ПлательщикИНН=7700000000", "НазначениеПлатежа=Оплата по заказу 012345",
                  "КонецДокумента", "СекцияДокумент=Платежное поручение", "Номер=58",
                  "Дата=14.03.2024", "ДатаПоступило=14.03.2024", "Сумма=250.00",
                  "Плательщик=ИП Сидоров", "НазначениеПлатежа=Возврат переплаты", "КонецДокумента",
                  "СекцияДокумент=Платежное поручение", "Номер=59", "Сумма=10",
                  "КонецДокумента"};
    };
    params.GetRecordsProc = [&work](const QStringList &ALines, QStringList &ARemarks) {
        Bank1CGetRecords(&work, ALines, ARemarks);
    };
    TImportForm form(params);
    form.show();
    // The statement is taken in on the way through the wizard, so the records are counted after
    // the second step forward.
    form.Wizard()->NextButtonClick();
    form.show();
    form.Wizard()->NextButtonClick();
    EXPECT_EQ(work.RecordCount(), 2);
    SaveScreenshot(&form, QStringLiteral("bank-statement-review"), temp.path());
}

TEST(BankImportForms, RegisterResultListScreenshot)
{
    GlobalFixture global;
    BankFormsDataBase db;
    TestFolder temp;
    const QString file = temp.path() + QStringLiteral("/register.csv");
    {
        // The inner block ends the life of the file object, which flushes and closes it before the
        // import opens the same path.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        const auto row = [](const QString &ADate, const QString &ADebit, const QString &ACredit,
                            const QString &ANumber, const QString &APurpose) -> QString {
            QStringList cells;
            // A row has 21 cells, indexes 0 to 20, of which five are filled; the purpose in cell
            // 20 is the last one, so a shorter row could not hold it.
            for (int i = 0; i < 21; ++i)
                cells << QString();
            cells[1] = ADate;
            cells[9] = ADebit;
            cells[13] = ACredit;
            cells[14] = ANumber;
            cells[20] = APurpose;
            return cells.join(u';') + u'\n';
        };
        out.write(row("Дата", "Дебет", "Кредит", "Номер", "Назначение").toUtf8());
        out.write(row("02.04.2024", "", "2500", "311", "Оплата услуг").toUtf8());
        out.write(row("02.04.2024", "x", "", "312", "Аренда").toUtf8());
        out.write(row("02.04.2024", "", "2500", "311", "Оплата услуг").toUtf8());
    }
    // The result list is asked for without waiting, so the import returns and leaves the window
    // open to be found below; a modal window would hold the call until it was closed.
    TMemoFormParams modeless;
    ClearMemoFormParams(modeless);
    modeless.Options = mfoAsync;
    TIDs ids;
    ImportPaymentsFromSberbank(file, ids, &modeless);
    // Four lines give one id: the heading, the row whose debit is the text x and the second copy
    // of number 311 add none.
    EXPECT_EQ(ids.size(), 1);
    QWidget *result = nullptr;
    // The import does not hand out its window, so it is looked up by its title among the visible
    // top-level ones.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle() == QStringLiteral("Результат импорта"))
            result = widget;
    ASSERT_NE(result, nullptr);
    SaveScreenshot(result, QStringLiteral("bank-register-result"), temp.path());
    result->close();
    // No event loop runs here, so deletions put off by close() are carried out by hand while the
    // database and the global object still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
