// Screenshots of the fiscal register's windows: the basic settings, the
// receipt print dialog (with the order's lines, and a separate sale), the
// section page and the receipt's record window (see FormsScreenshotsTest.cpp
// for the folder).
#include "../model/CashboxFixture.h"
#include "../money/CashRegisterFixture.h"
#include "../shell/ScreenshotSaver.h"
#include "../shell/ShellFixture.h"

#include "controls/layout/baWrapKinds.h"
#include "forms/money/unCashRegisterPrintForm.h"
#include "forms/money/unCashRegisterReceiptForm.h"
#include "forms/money/unCashRegisterSettingsForm.h"
#include "forms/money/unCashRegisterView.h"
#include "engine/fields/unTlmRefFields.h"
#include "model/money/unCashboxTables.h"

#include <QCoreApplication>
#include <QPointer>

namespace
{

// Fills the register's tables and options with sample data, opens one window at a time on that
// data and hands it to a ScreenshotSaver under a fixed picture name. The fixture gives its tests
// the database, the user session and the saver; the payments test builds its own set, because it
// needs CashboxDataBase instead. Dialogs and the section page live on the stack and end with their
// scope. Receipt windows are created with new, so their tests close them and flush the pending
// deletion before the tables go.
class CashRegisterPictures : public CashRegisterTest
{
protected:
    void Save(QWidget *AWindow, const QString &AName) { m_saver.SaveShown(AWindow, AName); }
    // Members are built from top to bottom and destroyed in reverse, so the session and the
    // database go while the global fixture still stands.
    GlobalFixture m_global;
    ScreenshotSaver m_saver;
    CashRegisterDataBase db;
    TestUserSession session;
};

TEST_F(CashRegisterPictures, SettingsDialog)
{
    // The options are stored before the form is built; nothing after its constructor asks it to
    // read them again.
    SetOption(QStringLiteral("PrintUser"), QStringLiteral("1"));
    SetOption(QStringLiteral("UserPrefix"), QStringLiteral("Администратор"));
    SetOption(QStringLiteral("PrintOrderKey"), QStringLiteral("1"));
    SetOption(QStringLiteral("TaxType"), QStringLiteral("6"));
    TCashRegisterSettingsForm form;
    Save(form.Form(), QStringLiteral("cash-register-settings"));
}

TEST_F(CashRegisterPictures, PrintDialog)
{
    auto lines = NewLines();
    // 3 x 3500 and 2 x 450 make 11400, the same sum that the receipt window's test puts into
    // MoneyIn.
    AddLine(lines.get(), {QStringLiteral("Проживание, номер 12"), 3500, 3, QStringLiteral("сут.")});
    AddLine(lines.get(), {QStringLiteral("Завтрак"), 450, 2});
    {
        // The inner scope ends the first dialog before a second one is built over the same lines.
        TCashRegisterPrintForm form(false, false, false, TMoney(), lines.get());
        Save(form.Form(), QStringLiteral("cash-register-print-all"));
    }
    TCashRegisterPrintForm form(true, true, false, TMoney::FromInt(5000), lines.get());
    form.NameEdit()->SetValue(QStringLiteral("Проживание, номер 12"));
    Save(form.Form(), QStringLiteral("cash-register-print-sale"));
}

TEST_F(CashRegisterPictures, SectionPage)
{
    // The page is shown without a host window, so nothing else would give it a size.
    TCashRegisterSubForm page;
    page.resize(900, 520);
    Save(&page, QStringLiteral("cash-register-section"));
}

TEST_F(CashRegisterPictures, ReceiptWindow)
{
    const TID receipt = AddRecord(db.receipts, [&] {
        db.receipts->NameField()->SetValue(QStringLiteral("0017"));
        db.receipts->MoneyIn()->SetValue(TMoney::FromInt(11400));
        db.receipts->PayByCard()->SetValue(true);
    });
    auto *form = new TCashRegisterReceiptForm();
    form->Build(db.receipts, receipt);
    TEditFormParams params(db.receipts, receipt);
    form->ExecuteEdit(params, QStringLiteral("Чек"));
    m_saver.Save(form, QStringLiteral("cash-register-receipt"));
    // The guard turns null if closing or the flush below destroys the form, and deleting null does
    // nothing; if the form is still alive, the delete ends it here.
    QPointer<TCashRegisterReceiptForm> guard(form);
    form->ForceClose();
    // The window goes before its tables do, not in a later test's events.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete guard.data();
}

// The receipt's payments tab as the program fills it.
TEST(CashRegisterReceiptPictures, PaymentsTab)
{
    GlobalFixture global;
    ScreenshotSaver saver;
    CashboxDataBase db;
    TestUserSession session;
    // A static_cast checks nothing at run time: these globals may be read only after
    // CashboxDataBase above has been built.
    auto *receipts = static_cast<TCashRegisterReceiptsTable *>(CashRegisterReceiptsTable);
    auto *cashbox = static_cast<TCashboxTable *>(CashboxTable);
    const TID receipt = AddRecord(receipts, [&] {
        receipts->NameField()->SetValue(QStringLiteral("0018"));
        receipts->MoneyIn()->SetValue(TMoney::FromInt(9000));
    });
    // Two payments of one receipt, 6000 in cash and 3000 by card, add up to the 9000 in its
    // MoneyIn.
    for (int money : {6000, 3000})
        AddRecord(cashbox, [&] {
            cashbox->CashRegisterReceiptID()->SetValue(receipt);
            cashbox->Money()->SetValue(TMoney::FromInt(money));
            cashbox->CashMode()->SetValue(money == 6000 ? cmCash : cmCard);
        });
    RegisterCashRegisterForms();
    auto *form = new TCashRegisterReceiptForm();
    form->Build(receipts, receipt);
    TEditFormParams params(receipts, receipt);
    form->ExecuteEdit(params, QStringLiteral("Чек"));
    form->SetActiveTab(form->PaymentsTab());
    saver.Save(form, QStringLiteral("cash-register-receipt-payments"));
    QPointer<TCashRegisterReceiptForm> guard(form);
    form->ForceClose();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete guard.data();
    // Goes back to default hooks, so that nothing registered for this test stays for the next ones
    // in the process.
    CashRegisterReceiptFormHooks() = TCashRegisterReceiptFormHooks();
}

} // namespace
