// The windows of the fiscal register: the receipt print dialog, the basic
// settings, the section page with its buttons on the virtual register, the
// section and its rights, and the receipt's record window.
#include "../money/CashRegisterFixture.h"
#include "../model/CashboxFixture.h"
#include "../orders/MessageBoxRecorder.h"
#include "../shell/ShellFixture.h"

#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapKinds.h"
#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmRefFields.h"
#include "forms/money/unCashRegisterPrintForm.h"
#include "forms/money/unCashRegisterReceiptForm.h"
#include "forms/money/unCashRegisterSettingsForm.h"
#include "forms/money/unCashRegisterView.h"
#include "forms/money/unPaymentsFormTable.h"
#include "forms/money/unPaymentsSubForm.h"
#include "model/money/unCashboxTables.h"
#include "model/rights/unAccessItems.h"
#include "money/unCashRegisterReceipt.h"
#include "shell/unFieldRows.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QDialog>
#include <QLabel>

namespace
{

// Catches the messages failing actions hand to the application.
struct CrfErrors {
    // Texts in the order the errors arrived; tests compare the count or the whole list.
    QStringList Messages;
    TApplicationExceptionHandler Old;
    // The handler captures this, so the object must stay where it was built until its destructor
    // puts the old handler back.
    CrfErrors()
    {
        Old = SetApplicationExceptionHandler([this](const std::exception_ptr &AError) {
            try {
                // An exception_ptr has to be rethrown to learn its type. Just the program's
                // Exception is caught here; another type would leave the handler.
                std::rethrow_exception(AError);
            } catch (const Exception &E) {
                Messages << E.Message();
            }
        });
    }
    // Restoring the previous handler lets recorders nest, as long as the inner one ends first.
    ~CrfErrors() { SetApplicationExceptionHandler(Old); }
};

// The print dialog's answer for the duration of a test.
struct CrfPrintAnswer {
    explicit CrfPrintAnswer(TCashRegisterPrintFormAnswer AAnswer)
    {
        SetCashRegisterPrintFormAnswer(std::move(AAnswer));
    }
    // Clears the answer and does not bring back an earlier one, so two of these must not overlap:
    // the end of the first would remove the answer of the second. Tests that need two answers
    // close the first in its own block.
    ~CrfPrintAnswer() { SetCashRegisterPrintFormAnswer({}); }
};

class CashRegisterForms : public CashRegisterTest
{
protected:
    GlobalFixture global;
    CashRegisterDataBase db;
    TestUserSession session;
    // Declared after db, so the lines are created once the database exists and are released before
    // it. A test may replace them with a fresh table.
    std::unique_ptr<CashRegisterLinesTable> lines = NewLines();
};

// The name field stands for the whole line. The other four fields must share its visibility, and a
// mismatch fails the test without stopping it.
bool CrfLineShown(TCashRegisterPrintForm &AForm)
{
    const bool shown = AForm.NameEdit()->Visible();
    for (TCustomWrap *wrap : std::initializer_list<TCustomWrap *>{
             AForm.ObjectTypeBox(), AForm.PriceEdit(), AForm.CountEdit(), AForm.MeasureEdit()})
        EXPECT_EQ(wrap->Visible(), shown);
    return shown;
}

TEST_F(CashRegisterForms, ThePrintDialogWithoutLinesStartsInASeparateSale)
{
    TCashRegisterPrintForm form(false, false, false, TMoney(), lines.get());
    EXPECT_EQ(form.Form()->windowTitle(), QStringLiteral("Печать чека через кассовый аппарат"));
    EXPECT_TRUE(form.SaleRadio()->Checked());
    EXPECT_FALSE(form.AllItemsRadio()->Checked());
    // With no lines to print there is nothing behind this choice, so it is disabled as well as
    // unchecked.
    EXPECT_FALSE(form.AllItemsRadio()->Enabled());
    EXPECT_TRUE(CrfLineShown(form));
    EXPECT_EQ(form.PaymentButtons()->SelectedValue(), 0);
    EXPECT_EQ(form.ObjectTypeBox()->ComboBox()->currentText(), QStringLiteral("Товар"));
    EXPECT_EQ(form.CountEdit()->Value(), QStringLiteral("1"));
    EXPECT_EQ(form.MeasureEdit()->Value(), QStringLiteral("шт."));
    // No sum was given, so the price is left empty for the user and not filled with zero.
    EXPECT_TRUE(form.PriceEdit()->Value().isEmpty());
}

TEST_F(CashRegisterForms, ThePrintDialogWithLinesOffersThemAndHidesTheLineFields)
{
    AddLine(lines.get(), {QStringLiteral("Проживание"), 1500, 2});
    {
        TCashRegisterPrintForm form(false, true, false, TMoney(), lines.get());
        EXPECT_TRUE(form.AllItemsRadio()->Checked());
        EXPECT_TRUE(form.AllItemsRadio()->Enabled());
        EXPECT_FALSE(CrfLineShown(form));
        // The second flag passed above, true here, shows up as payment button 1; with false the
        // test before got button 0.
        EXPECT_EQ(form.PaymentButtons()->SelectedValue(), 1);
        // Leaving the choice of every line brings the line fields back, and the name field then
        // offers the names of the order's lines.
        form.BackRadio()->SetChecked(true);
        EXPECT_TRUE(CrfLineShown(form));
        EXPECT_EQ(form.NameEdit()->Items().first(), QStringLiteral("Проживание"));
    }
    // A given sum: the return at that price.
    TCashRegisterPrintForm form(true, false, true, TMoney::FromInt(1500), lines.get());
    EXPECT_TRUE(form.BackRadio()->Checked());
    EXPECT_TRUE(CrfLineShown(form));
    // 1500 is shown with a no-break space, U+00A0, between the thousands; a plain space in the
    // expected text would not match.
    EXPECT_EQ(form.PriceEdit()->Value(), QStringLiteral("1\u00A0500"));
}

TEST_F(CashRegisterForms, ThePrintDialogKeepsABadPriceAndLeavesTheTypedLine)
{
    AddLine(lines.get(), {QStringLiteral("Проживание"), 1500, 2});
    bool byCard = false, back = false;
    {
        // The answer plays the user: it fills in the dialog, presses OK and returns whether the
        // dialog counts as accepted.
        CrfPrintAnswer answer([](TCashRegisterPrintForm &AForm) {
            AForm.SaleRadio()->SetChecked(true);
            // A word where a number is needed: OK reports one error, and the order's line is still
            // there after the dialog is given up.
            AForm.PriceEdit()->SetValue(QStringLiteral("много"));
            CrfErrors errors;
            AForm.OKClick();
            EXPECT_EQ(errors.Messages.size(), 1);
            return false;
        });
        EXPECT_FALSE(CashRegisterPrintFormExecute(false, false, false, TMoney(), lines.get(),
                                                  byCard, back));
        EXPECT_EQ(lines->RecordCount(), 1);
    }
    // Installed after the block above has ended, since the end of the first answer clears whatever
    // is installed.
    CrfPrintAnswer answer([](TCashRegisterPrintForm &AForm) {
        AForm.BackRadio()->SetChecked(true);
        AForm.NameEdit()->SetValue(QStringLiteral("Возврат залога"));
        AForm.ObjectTypeBox()->SetItemIndex(0);
        // Typed with a plain space between the thousands and a decimal comma; it must be read as
        // 2000.50.
        AForm.PriceEdit()->SetValue(QStringLiteral("2 000,50"));
        AForm.CountEdit()->SetValue(QStringLiteral("1"));
        AForm.MeasureEdit()->SetValue(QStringLiteral("услуга"));
        AForm.PaymentButtons()->SetSelectedValue(1);
        CrfErrors errors;
        AForm.OKClick();
        EXPECT_TRUE(errors.Messages.isEmpty());
        return true;
    });
    ASSERT_TRUE(
        CashRegisterPrintFormExecute(false, false, false, TMoney(), lines.get(), byCard, back));
    // Payment button 1 comes back as payment by card, and the checked return radio as back.
    EXPECT_TRUE(byCard);
    EXPECT_TRUE(back);
    // Still one record, but a different one: the typed line has taken the place of the order's
    // line of 1500 by 2.
    ASSERT_EQ(lines->RecordCount(), 1);
    lines->First();
    EXPECT_EQ(lines->Name()->Value(), QStringLiteral("Возврат залога"));
    EXPECT_EQ(lines->ReceiptObjectType()->Value(), 0);
    EXPECT_EQ(lines->Price()->Value(), TMoney::FromDouble(2000.5));
    EXPECT_EQ(lines->Measure()->Value(), QStringLiteral("услуга"));
}

// A receipt of every line of an order for more than the order received is
// not printed as it is: the dialog says so and offers the prepayment receipt
// for the payment just taken; without a payment it refuses.
TEST_F(CashRegisterForms, AReceiptOfEveryLineRecordsNoMoreThanTheOrderReceived)
{
    // Each case starts from a new table, because an accepted dialog may replace the lines. Call it
    // before lines.get() is read, as the old table is freed here.
    const auto fill = [&] {
        lines = NewLines();
        AddLine(lines.get(), {QStringLiteral("Проживание"), 5200, 3}); // 15 600
    };
    const TMoney payment = TMoney::FromInt(5000);
    const TMoney received = payment; // nothing before this payment
    // The first amount is what the order received, the second what earlier receipts already cover.
    // Here 5000 is left to record against lines worth 15 600.
    const TCashRegisterReceiptRoom room{received, TMoney()}; // nothing receipted
    const auto chooseAllItems = [&](int AAnswer, QStringList &ATexts) {
        // The returned lambda outlives this call, so AAnswer is copied. ATexts is a reference
        // parameter, and capturing it reaches the caller's list, which must therefore live as long
        // as the answer does.
        return [&, AAnswer](TCashRegisterPrintForm &AForm) {
            AForm.AllItemsRadio()->SetChecked(true);
            AForm.PaymentButtons()->SetSelectedValue(0);
            MessageBoxRecorder boxes;
            boxes.Answers = {AAnswer};
            AForm.OKClick();
            // Copied out before the recorder goes with the end of the lambda.
            ATexts = boxes.Texts;
            // The dialog's own result tells whether OK was accepted, so a refusal or a No comes
            // back as false.
            return AForm.Form()->result() == mrOk;
        };
    };
    bool byCard = false, back = false;
    // No: the dialog stays open with the choice.
    {
        fill();
        QStringList texts;
        CrfPrintAnswer answer(chooseAllItems(IDNO, texts));
        EXPECT_FALSE(CashRegisterPrintFormExecute(true, false, false, payment, lines.get(),
                                                  byCard, back, room));
        ASSERT_EQ(texts.size(), 1);
        // The match stops at the first digit of 5000, which keeps it independent of how the
        // thousands are separated.
        EXPECT_TRUE(texts[0].contains(QStringLiteral("Напечатать чек предоплаты на 5")))
            << texts[0].toStdString();
        EXPECT_EQ(lines->RecordCount(), 1);
    }
    // Yes: the prepayment receipt for the payment, and it records exactly
    // what was received.
    {
        fill();
        QStringList texts;
        CrfPrintAnswer answer(chooseAllItems(IDYES, texts));
        // 15 600 exceeds the 5000 received, so Yes swaps the order's line for a single prepayment
        // line.
        ASSERT_TRUE(CashRegisterPrintFormExecute(true, false, false, payment, lines.get(), byCard,
                                                 back, room));
        EXPECT_FALSE(back);
        ASSERT_EQ(lines->RecordCount(), 1);
        lines->First();
        EXPECT_EQ(lines->Name()->Value(), QStringLiteral("Предоплата"));
        EXPECT_EQ(lines->ReceiptObjectType()->Value(), CashRegisterPaymentObjectType);
        CrfErrors errors;
        // Really prints the replaced lines, to show that the register's record takes in 5000 and
        // not 15 600.
        CashRegisterPrintFreeReceipt(lines.get(), back, byCard);
        EXPECT_TRUE(errors.Messages.isEmpty()) << errors.Messages.join('\n').toStdString();
        // The case answered No printed nothing, so this is the first receipt in the database.
        ASSERT_EQ(db.ReceiptCount(), 1);
        db.receipts->First();
        EXPECT_EQ(db.receipts->MoneyIn()->Value(), received);
    }
    // Nothing paid now: no receipt of every line.
    {
        fill();
        // Placed outside the answer, so it catches the refusal raised while the dialog handles OK.
        CrfErrors errors;
        QStringList texts;
        CrfPrintAnswer answer(chooseAllItems(IDYES, texts));
        EXPECT_FALSE(CashRegisterPrintFormExecute(false, false, false, TMoney(), lines.get(),
                                                  byCard, back,
                                                  TCashRegisterReceiptRoom{TMoney::FromInt(3000), TMoney()}));
        // A Yes was ready, but no question may come up: with no payment just taken there is no sum
        // for a prepayment receipt, and 3000 does not cover 15 600.
        EXPECT_TRUE(texts.isEmpty());
        ASSERT_EQ(errors.Messages.size(), 1);
        EXPECT_TRUE(errors.Messages[0].contains(QStringLiteral("не может быть напечатан")));
    }
    // Enough received: every line as it is, no question.
    {
        fill();
        QStringList texts;
        CrfPrintAnswer answer(chooseAllItems(IDYES, texts));
        // The boundary case: 15 600 received equals 5200 by 3 exactly, and an equal sum is enough.
        EXPECT_TRUE(CashRegisterPrintFormExecute(false, false, false, TMoney(), lines.get(),
                                                 byCard, back,
                                                 TCashRegisterReceiptRoom{TMoney::FromInt(15600), TMoney()}));
        EXPECT_TRUE(texts.isEmpty());
        EXPECT_EQ(lines->RecordCount(), 1);
        lines->First();
        EXPECT_EQ(lines->Name()->Value(), QStringLiteral("Проживание"));
    }
}

// ---- the basic settings

TEST_F(CashRegisterForms, SettingsClosedUnchangedOrWithOnlyTheTaxRateAskNothing)
{
    SetOption(QStringLiteral("TaxType"), QStringLiteral("2"));
    int asked = 0;
    {
        TCashRegisterSettingsForm form;
        // The comma counts the call and then returns Yes. Had the dialog asked, the new values
        // would have been saved and the checks at the end would fail.
        form.PromptSaveOnExit = [&](const QString &) { return ++asked, int(mrYes); };
        EXPECT_EQ(form.KindBox()->ItemIndex(), kkmtTest);
        EXPECT_EQ(form.TaxTypeBox()->ItemIndex(), 2);
        form.Form()->show();
        form.Form()->reject();
        EXPECT_FALSE(form.Form()->isVisible());
    }
    {
        TCashRegisterSettingsForm form;
        form.PromptSaveOnExit = [&](const QString &) { return ++asked, int(mrYes); };
        form.Form()->show();
        form.TaxTypeBox()->SetItemIndex(7);
        // The prefix is set while printing the user is off, so this change does not make the
        // window ask either.
        form.PrefixEdit()->SetValue(QStringLiteral("Кассир"));
        form.Form()->reject();
        EXPECT_FALSE(form.Form()->isVisible());
    }
    EXPECT_EQ(asked, 0);
    // Closing dropped both edits: the stored rate is still 2 and the prefix is empty.
    EXPECT_EQ(TCashRegisterOptions::Read().TaxType, 2);
    EXPECT_TRUE(TCashRegisterOptions::Read().UserPrefix.isEmpty());
}

TEST_F(CashRegisterForms, ChangedSettingsAskOnClosingAndOKSavesThem)
{
    const struct {
        // Cancel keeps the window open and saves nothing, No closes it without saving, Yes saves
        // and closes.
        int Answer;
        bool Saved, StaysOpen;
    } cases[] = {{mrCancel, false, true}, {mrNo, false, false}, {mrYes, true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Answer);
        // Wipes what an earlier case may have stored, so an unsaved tax rate reads back as 0.
        account->EraseSection(QStringLiteral("CashRegister"));
        QStringList questions;
        TCashRegisterSettingsForm form;
        form.PromptSaveOnExit = [&](const QString &AText) { return questions << AText, c.Answer; };
        form.Form()->show();
        EXPECT_FALSE(form.PrefixEdit()->Enabled());
        form.PrintUserBox()->SetChecked(true);
        EXPECT_TRUE(form.PrefixEdit()->Enabled());
        // The rate alone raises no question, but once the checkbox has changed it is saved or
        // dropped together with it.
        form.TaxTypeBox()->SetItemIndex(5);
        form.Form()->reject();
        EXPECT_EQ(questions, QStringList{"Сохранить изменения?"});
        EXPECT_EQ(form.Form()->isVisible(), c.StaysOpen);
        EXPECT_EQ(TCashRegisterOptions::Read().PrintUser, c.Saved);
        EXPECT_EQ(TCashRegisterOptions::Read().TaxType, c.Saved ? 5 : 0);
        // Cancel left the window open. It is hidden and not rejected, so the question does not
        // come up a second time.
        form.Form()->hide();
    }
    // A changed kind asks too; OK stores the kind through the bridge.
    TCashRegister::Connect();
    TCashRegisterSettingsForm form;
    int asked = 0;
    // Would answer Cancel, but OK saves without asking, so the counter must stay at 0.
    form.PromptSaveOnExit = [&](const QString &) { return ++asked, int(mrCancel); };
    form.Form()->show();
    form.KindBox()->SetItemIndex(kkmtAtol10);
    EXPECT_TRUE(form.Changed());
    form.PrintINNBox()->SetChecked(true);
    CrfErrors errors;
    form.OKClick();
    EXPECT_TRUE(errors.Messages.isEmpty());
    EXPECT_EQ(asked, 0);
    // The kind is kept in the program's settings, while the other options of this window go to the
    // account's section erased above. The default of -1 tells a missing value from a stored one.
    EXPECT_EQ(program->ReadInteger(QStringLiteral("CashRegisterSettings"),
                                   QStringLiteral("KKMType"), -1),
              kkmtAtol10);
    EXPECT_FALSE(TCashRegister::Loaded());
    EXPECT_TRUE(TCashRegisterOptions::Read().PrintINN);
}

// ---- the section page

TEST_F(CashRegisterForms, ThePageButtonsDriveTheRegister)
{
    TCashRegisterSubForm page;
    const QStringList captions{"Открыть смену", "X-отчет",           "Закрыть смену", "Пробить чек",
                               "Устройство",    "Базовые настройки", "Версия"};
    for (const QString &caption : captions)
        ASSERT_NE(page.Button(caption), nullptr) << qPrintable(caption);
    EXPECT_EQ(page.Button(QStringLiteral("Закрыть смену"))->Button()->toolTip(),
              QStringLiteral("Закрыть смену и распечатать Z-отчет"));
    CrfErrors errors;
    page.Button(QStringLiteral("Открыть смену"))->Click();
    page.Button(QStringLiteral("X-отчет"))->Click();
    // The second opening is the failing one: the shift from the first click is still open, and the
    // error goes to the application handler.
    page.Button(QStringLiteral("Открыть смену"))->Click();
    EXPECT_EQ(errors.Messages, QStringList{"Ошибка 4: Смена уже открыта"});
    page.Button(QStringLiteral("Закрыть смену"))->Click();
    // Closing the shift also lets the register go; the next command has to connect again.
    EXPECT_FALSE(TCashRegister::Loaded());
    EXPECT_TRUE(Printed().contains(QStringLiteral("Z-отчет: смена 1 закрыта")));

    MessageBoxRecorder boxes;
    page.Button(QStringLiteral("Версия"))->Click();
    // Swaps in a driver that cannot tell its version, so the same button must answer with the
    // second text.
    UseDriver(kkmtTest, CashRegisterMinimalDriver());
    page.Button(QStringLiteral("Версия"))->Click();
    EXPECT_EQ(boxes.Texts,
              (QStringList{"Версия установленного драйвера: Виртуальный кассовый аппарат 1.0.",
                           "Для установленного драйвера не реализовано получение номера версии."}));
    // value(0) gives 0 when no box was recorded, so the check fails cleanly and does not read past
    // the list. The mask leaves other flag bits out of the comparison.
    EXPECT_EQ(boxes.Flags.value(0) & MB_ICONINFORMATION, MB_ICONINFORMATION);
}

// What the register did is confirmed; a failure is not.
TEST_F(CashRegisterForms, ThePageConfirmsWhatTheRegisterDid)
{
    TCashRegisterSubForm page;
    // Leaves the count at its initial 1, so the receipt comes to 700.
    CrfPrintAnswer answer([](TCashRegisterPrintForm &AForm) {
        AForm.NameEdit()->SetValue(QStringLiteral("Экскурсия"));
        AForm.PriceEdit()->SetValue(QStringLiteral("700"));
        return true;
    });
    MessageBoxRecorder boxes;
    CrfErrors errors;
    // Opens the shift twice on purpose: five clicks give four confirmations and one error, and the
    // failed click adds no box.
    for (const char *button :
         {"Открыть смену", "Открыть смену", "X-отчет", "Пробить чек", "Закрыть смену"})
        page.Button(QString::fromUtf8(button))->Click();
    EXPECT_EQ(errors.Messages, QStringList{"Ошибка 4: Смена уже открыта"});
    EXPECT_EQ(boxes.Texts,
              (QStringList{"Смена открыта.", "X-отчет распечатан.",
                           CashRegisterReceiptDoneText(TMoney::FromInt(700), false),
                           "Смена закрыта, Z-отчет распечатан."}));
    // The expected text above comes from the program's own function, so the wording of the sum is
    // pinned here by a literal as well.
    EXPECT_TRUE(boxes.Texts.value(2).startsWith(QStringLiteral("Чек на сумму 700,00")));
    for (int flags : boxes.Flags)
        EXPECT_EQ(flags & MB_ICONINFORMATION, MB_ICONINFORMATION);
}

TEST_F(CashRegisterForms, TheSettingsShowTheVirtualRegistersJournalFolder)
{
    TCashRegisterSettingsForm form;
    EXPECT_EQ(form.KindBox()->ItemIndex(), kkmtTest);
    EXPECT_TRUE(form.JournalLabel()->Visible());
    // The label ends with the folder of the fixture's receipt file, written with the platform's
    // separators.
    EXPECT_TRUE(form.JournalLabel()->LabelCaption().endsWith(
        QDir::toNativeSeparators(QFileInfo(receiptFile).absolutePath())))
        << form.JournalLabel()->LabelCaption().toStdString();
    // Another kind has no journal to show, so the label goes as soon as the choice changes, before
    // anything is saved.
    form.KindBox()->SetItemIndex(kkmtShtrih);
    EXPECT_FALSE(form.JournalLabel()->Visible());
}

TEST_F(CashRegisterForms, TheFreeReceiptPrintsTheDialogsLine)
{
    TCashRegisterSubForm page;
    // Starts as true, so the check below also fails if the dialog never came up.
    bool offeredLines = true;
    {
        CrfPrintAnswer cancel([&](TCashRegisterPrintForm &AForm) {
            offeredLines = AForm.AllItemsRadio()->Enabled();
            return false;
        });
        page.Button(QStringLiteral("Пробить чек"))->Click();
    }
    // A free receipt belongs to no order, so the choice of every line is not offered. Giving the
    // dialog up leaves both the printed file and the database untouched.
    EXPECT_FALSE(offeredLines);
    EXPECT_TRUE(FileLines().isEmpty());
    EXPECT_EQ(db.ReceiptCount(), 0);

    CrfPrintAnswer answer([](TCashRegisterPrintForm &AForm) {
        AForm.NameEdit()->SetValue(QStringLiteral("Экскурсия"));
        AForm.PriceEdit()->SetValue(QStringLiteral("700"));
        AForm.CountEdit()->SetValue(QStringLiteral("2"));
        return true;
    });
    CrfErrors errors;
    page.Button(QStringLiteral("Пробить чек"))->Click();
    EXPECT_TRUE(errors.Messages.isEmpty());
    QStringList printed;
    // Keeps the printing calls alone, so that connecting and opening the receipt do not matter to
    // the comparison.
    for (const QString &call : Calls())
        if (call.startsWith(QStringLiteral("CheckPrint")))
            printed << call;
    // One call carries the line as typed: price 700, count 2.
    EXPECT_EQ(printed, QStringList{"CheckPrint5 1 null \"Экскурсия\" 700 2 0 0"});
    ASSERT_EQ(db.ReceiptCount(), 1);
    db.receipts->First();
    EXPECT_TRUE(db.receipts->Order()->Value().isEmpty());
    // The sum taken in is 700 by 2.
    EXPECT_EQ(db.receipts->MoneyIn()->Value(), TMoney::FromInt(1400));
}

// ---- the section

struct CrfViews {
    // Declared before the container, so it is destroyed after it.
    TViewDescriptors registry;
    std::unique_ptr<TViewsContainer> container;
    TAccessItems rights;
    // Builds the section as the program would see it: views first, then the rights they bring.
    // Create it after the database and the session, and set the session's denials beforehand.
    CrfViews()
    {
        registry.Add(310, ViewClassOf<TCashRegisterView>());
        container = std::make_unique<TViewsContainer>(nullptr, nullptr);
        container->CreateViewsAndForms(registry);
        container->FillAccessItems(rights);
    }
};

// A user who reads only the receipts they made.
class CrfOwnReceiptsSession : public TestUserSession
{
public:
    TAccessItemAddits OwnOnly;
    CrfOwnReceiptsSession() { OwnOnly.OwnerOnly = true; }
    // Returns a pointer into this session, valid for as long as the session lives. Tables other
    // than the receipts get null.
    const TAccessItemAddits *GetReadAccessItemAddits(TTlmTable *ATable) override
    {
        return ATable == CashRegisterReceiptsTable ? &OwnOnly : nullptr;
    }
};

TEST(CashRegisterSection, WithoutTheModuleNothingAppears)
{
    // False leaves the cash register module out, so the view must add no page, no receipts item,
    // no access right and no add window.
    CashRegisterDataBase db(false);
    TestUserSession session;
    CrfViews views;
    EXPECT_EQ(views.container->FindItem(QStringLiteral("Кассовый аппарат")), nullptr);
    EXPECT_EQ(views.container->FindItem(db.receipts), nullptr);
    EXPECT_EQ(views.rights.Find(QStringLiteral("CashRegister")), nullptr);
    // Tests whether a function is set, without calling it.
    EXPECT_FALSE(bool(db.receipts->AddFormExecute()));
}

TEST(CashRegisterSection, ThePageWithReceiptsAndRegistersUnderIt)
{
    CashRegisterDataBase db;
    CrfOwnReceiptsSession session;
    // Denied before the views are built. The page must still be found, but without read access.
    session.DeniedRead << QStringLiteral("CashRegister");
    CrfViews views;
    TViewItem *page = views.container->FindItem(QStringLiteral("Кассовый аппарат"));
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->HasReadAccess());
    EXPECT_EQ(page->ModuleDepending().Need(), TIntegerDynArray{ModuleCashRegister});
    TViewItem *receipts = views.container->FindItem(db.receipts);
    TViewItem *devices = views.container->FindItem(CashRegisterDevicesTable);
    ASSERT_NE(receipts, nullptr);
    ASSERT_NE(devices, nullptr);
    // The receipts share the page's cell, and the devices are tied to the receipts as a sibling.
    EXPECT_EQ(receipts->Cell(), page->Cell());
    EXPECT_EQ(devices->SiblingTo(), receipts);
    TViewNode *pageNode = views.container->FindNode(QStringLiteral("Кассовый аппарат"));
    ASSERT_NE(pageNode, nullptr);
    QList<TViewItem *> under;
    // Collects the direct children in tree order, so the comparison covers both which items are
    // there and their sequence.
    for (TNode *n = pageNode->FirstSub(); n; n = n->NextSibling())
        under << static_cast<TViewNode *>(n)->Item();
    EXPECT_EQ(under, (QList<TViewItem *>{receipts, devices}));
    EXPECT_TRUE(bool(db.receipts->AddFormExecute()));
    EXPECT_TRUE(bool(db.receipts->EditFormExecute()));
    // Own receipts only: their numbers are hidden.
    EXPECT_TRUE(db.receipts->NameField()->Options().Contains(foHidden));

    TAccessItem *feature = views.rights.Find(QStringLiteral("CashRegister"));
    ASSERT_NE(feature, nullptr);
    EXPECT_EQ(feature->Mode, amReadAccess);
    EXPECT_EQ(feature->Caption, QStringLiteral("Кассовый аппарат"));
    TAccessItem *receiptsRight = views.rights.Find(db.receipts->TableUserAccessItemName());
    TAccessItem *devicesRight =
        views.rights.Find(CashRegisterDevicesTable->TableUserAccessItemName());
    ASSERT_NE(receiptsRight, nullptr);
    ASSERT_NE(devicesRight, nullptr);
    // Both table rights hang under the section's right, which itself is a read right.
    EXPECT_EQ(receiptsRight->Owner(), feature);
    EXPECT_EQ(devicesRight->Owner(), feature);
    // Receipts can be limited by owner and by date; the devices offer no such limit.
    EXPECT_EQ(receiptsRight->Options,
              TAccessItemOptions(aioCanRestrictByRecordOwner) | aioCanRestrictByRecordDate);
    EXPECT_EQ(devicesRight->Options, TAccessItemOptions());
}

// ---- the receipt's record window

TEST(CashRegisterReceiptWindow, ThePaymentsTabComesWithThePaymentHistory)
{
    GlobalFixture global;
    CashboxDataBase db;
    TestUserSession session;
    auto *receipts = static_cast<TCashRegisterReceiptsTable *>(CashRegisterReceiptsTable);
    const TID receipt = AddRecord(receipts, [&] {
        receipts->NameField()->SetValue(QStringLiteral("17"));
        receipts->MoneyIn()->SetValue(TMoney::FromInt(900));
    });
    {
        // No hook is set yet, so the window is built without the tab. The test owns the form and
        // deletes it itself.
        auto *form = new TCashRegisterReceiptForm();
        form->Build(receipts, receipt);
        EXPECT_EQ(form->PaymentsTab(), nullptr);
        delete form;
    }
    QStringList asked;
    // Set before Build(), which decides whether the tab exists. The lambda refers to a local list,
    // so the hook has to be reset before the test returns.
    CashRegisterReceiptFormHooks().PaymentsPanel =
        [&](QWidget *AParent, TTlmTable *ACashbox, TTlmField *AField, const TID &AReceipt,
            const QString &ATitle) -> QWidget * {
        // Writes the arguments into one string, so a single comparison checks the table, the
        // field, the receipt and the title.
        asked << ACashbox->TableName() + u' ' + AField->FieldName() + u' ' + AReceipt + u' ' +
                     ATitle;
        return new QLabel(QStringLiteral("Платежи чека"), AParent);
    };
    auto *form = new TCashRegisterReceiptForm();
    form->Build(receipts, receipt);
    ASSERT_NE(form->PaymentsTab(), nullptr);
    // Building the window creates the tab but not its content; the panel is asked for when the tab
    // is first shown.
    EXPECT_TRUE(asked.isEmpty());
    // Shown, left and shown again: the single entry expected below proves that the panel is made
    // once and then kept.
    form->SetActiveTab(form->PaymentsTab());
    form->SetActiveTab(form->Tabs(0));
    form->SetActiveTab(form->PaymentsTab());
    EXPECT_EQ(asked, QStringList{"Cashbox CashRegisterReceiptID " + receipt + " Чек – Платежи"});
    ASSERT_NE(form->PaymentsPanel(), nullptr);
    CashRegisterReceiptFormHooks() = TCashRegisterReceiptFormHooks();
    delete form;
}

// The program's payments tab lists the cash-box payments tied to the
// receipt, and they add up to what the receipt took.
TEST(CashRegisterReceiptWindow, TheProgramsPaymentsTabListsTheReceiptsPayments)
{
    GlobalFixture global;
    CashboxDataBase db;
    TestUserSession session;
    auto *receipts = static_cast<TCashRegisterReceiptsTable *>(CashRegisterReceiptsTable);
    auto *cashbox = static_cast<TCashboxTable *>(CashboxTable);
    const TID receipt = AddRecord(receipts, [&] {
        receipts->NameField()->SetValue(QStringLiteral("18"));
        receipts->MoneyIn()->SetValue(TMoney::FromInt(900));
    });
    // 600 and 300 add up to the 900 the receipt took in.
    for (int money : {600, 300})
        AddRecord(cashbox, [&] {
            cashbox->CashRegisterReceiptID()->SetValue(receipt);
            cashbox->Money()->SetValue(TMoney::FromInt(money));
        });
    // A payment tied to no receipt. If the tab failed to filter, the list would have three records
    // and a sum of 5900.
    AddRecord(cashbox, [&] { cashbox->Money()->SetValue(TMoney::FromInt(5000)); });
    // Installs the program's own hooks, and must come before Build() for the tab to appear.
    RegisterCashRegisterForms();
    auto *form = new TCashRegisterReceiptForm();
    form->Build(receipts, receipt);
    ASSERT_NE(form->PaymentsTab(), nullptr);
    // The panel does not exist until its tab has been shown.
    form->SetActiveTab(form->PaymentsTab());
    // Confirms that the hook supplied the real payments list and not some other widget.
    auto *panel = dynamic_cast<TPaymentsSubForm *>(form->PaymentsPanel());
    ASSERT_NE(panel, nullptr);
    TMoney listed;
    {
        TPaymentsFormTable *table = panel->Table();
        TTableReadLock lock(table);
        // Adds up what the panel's table lists, under a read lock held for the whole pass and the
        // count after it.
        table->ForEachRead([&] { listed += table->Money()->Value(); }, feoNoSetWaitCursor);
        EXPECT_EQ(table->RecordCount(), 2);
    }
    {
        TTableReadLock lock(receipts);
        // Puts the receipts table on the record, since MoneyIn() reads the current one.
        ASSERT_TRUE(receipts->Locate(receipt));
        EXPECT_EQ(listed, receipts->MoneyIn()->Value());
    }
    // The hooks are global, so they are reset for the tests that follow.
    CashRegisterReceiptFormHooks() = TCashRegisterReceiptFormHooks();
    delete form;
}

} // namespace
