// The payment dialog's window: the tint of a refund, the words under the
// amount, OK that stays open, the subtype area's limit, the client row, the
// executors with a test answer; and its pictures.
#include "MoneyFormsFixture.h"

#include "../common/Screenshots.h"
#include "controls/widgets/baButtonsControl.h"
#include "base/values/cuMoneyText.h"
#include "forms/money/unPaymentForm.h"
#include "shell/unGlobal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Drives the payment dialog by calling its handlers directly, without showing it on screen. Six of
// the seven tests build a TPaymentForm on the fixture's cash box, pass the starting transaction,
// clients and mode to Initialize, and then act on the widgets as a user would. Results are read
// from the widgets or from the model, whose WriteBack fills a TMoneyTransaction. The executors
// test opens no form itself: a function set by SetPaymentFormAnswer edits the model and decides
// between OK and Cancel.
class PaymentFormWindow : public ::testing::Test
{
protected:
    // A fixture member outlives the forms, which are locals of the test bodies, so the cash box
    // pointer given to Initialize stays valid until each form is gone. GoogleTest builds a new
    // fixture object for every test, so no records carry over.
    MoneyFormsDataBase db;

    static bool Reddish(const QColor &AColor)
    {
        // Red must lead both other channels by more than 20, so white, grey and yellow all fail.
        // For example, (255, 230, 230) passes because 255 > 250, while (255, 240, 240) fails
        // because 255 is not above 260.
        return AColor.red() > AColor.green() + 20 && AColor.red() > AColor.blue() + 20;
    }
};

TEST_F(PaymentFormWindow, ExpenseIsTintedAndReturnsNegative)
{
    TPaymentForm form;
    form.Initialize(QStringLiteral("Расход"), db.cashbox, {}, nullptr, 0, pfmDeletion, nullptr);
    EXPECT_TRUE(Reddish(form.BackgroundColor()));
    // The form is never shown here, so isVisible() would be false for every child. isVisibleTo
    // asks whether the box would appear once the form did.
    EXPECT_FALSE(form.BackBox()->isVisibleTo(&form));
    form.MoneyEdit()->setText(QStringLiteral("500"));
    // QLineEdit::setText does not emit textEdited, so the handler is called by hand and the check
    // does not depend on which signal the form listens to.
    form.MoneyChanged();
    // Only the first word is compared, so the currency wording after it may change without
    // breaking the test.
    EXPECT_TRUE(form.MoneyText()->text().startsWith(QStringLiteral("Пятьсот")))
        << form.MoneyText()->text().toStdString();
    form.OKClicked();
    // An ASSERT, because the amount written back means nothing if OK was refused.
    ASSERT_EQ(form.result(), int(QDialog::Accepted));
    TMoneyTransaction t;
    form.Model().WriteBack(t);
    // The user types 500 without a sign; the deletion mode supplies it, so the transaction
    // receives -500.
    EXPECT_EQ(t.Money, TMoney::FromInt(-500));
}

TEST_F(PaymentFormWindow, RefundTintFollowsTheBox)
{
    TPaymentForm form;
    form.Initialize(QStringLiteral("Оплата"), db.cashbox, {}, nullptr, 3, pfmPayment, nullptr);
    EXPECT_FALSE(Reddish(form.BackgroundColor()));
    // click() both toggles the box and emits clicked, as a user's press does, while setChecked
    // would emit only toggled.
    form.BackBox()->click();
    EXPECT_TRUE(form.Model().BackChecked);
    EXPECT_TRUE(Reddish(form.BackgroundColor()));
    // The palette is checked besides BackgroundColor(), so the tint must have reached the widget
    // and not only been computed.
    EXPECT_TRUE(Reddish(form.palette().color(QPalette::Window)));
}

TEST_F(PaymentFormWindow, ZeroAnsweredNoStaysOpen)
{
    TPaymentForm form;
    form.Initialize(QStringLiteral("Приход"), db.cashbox, {}, nullptr, 0, pfmAddition, nullptr);
    form.MoneyEdit()->setText(QStringLiteral("0"));
    // The reply must be queued before OK is pressed, since the zero amount raises its question
    // inside OKClicked.
    db.boxes.Answers = {IDNO};
    form.OKClicked();
    // A dialog that has not finished has result 0, which equals Rejected, so the comparison is
    // made with Accepted.
    EXPECT_NE(form.result(), int(QDialog::Accepted));
    // A negative amount is refused by the error handler, the input kept.
    form.MoneyEdit()->setText(QStringLiteral("-3"));
    form.OKClicked();
    EXPECT_NE(form.result(), int(QDialog::Accepted));
    EXPECT_EQ(form.MoneyEdit()->text(), QStringLiteral("-3"));
}

TEST_F(PaymentFormWindow, TwentySubtypesScrollInOneHundredFiftyPixels)
{
    // The number is padded to two digits, giving names from 00 to 19, so sorting them as text and
    // as numbers gives the same order.
    for (int i = 0; i < 20; ++i)
        db.AddSubtype(QStringLiteral("Подвид %1").arg(i, 2, 10, QLatin1Char('0')), true, false,
                      false);
    TPaymentForm form;
    form.Initialize(QStringLiteral("Приход"), db.cashbox, {}, nullptr, 0, pfmAddition, nullptr);
    ASSERT_EQ(form.SubtypeBoxes().size(), 20);
    // Twenty boxes need more room than the area may take, so its height stops at 150 and the rest
    // is reached by scrolling.
    EXPECT_EQ(form.SubtypesArea()->height(), 150);
    EXPECT_EQ(form.SubtypesArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The card way has none: the area goes.
    form.ModeButtonClick(1);
    EXPECT_TRUE(form.SubtypeBoxes().isEmpty());
    EXPECT_FALSE(form.SubtypesArea()->isVisibleTo(&form));
    form.ModeButtonClick(0);
    // The list was empty in the card way, so the boxes are fetched again after the switch back; a
    // pointer kept from before could be stale.
    form.SubtypeBoxes()[3]->setChecked(true);
    form.MoneyEdit()->setText(QStringLiteral("1"));
    form.OKClicked();
    TMoneyTransaction t;
    form.Model().WriteBack(t);
    ASSERT_EQ(t.Subtypes.size(), 1);
    // Boxes and Model().Subtypes share one order: ticking box 3 must write back the ID of entry 3,
    // and the size check above makes sure nothing else was ticked.
    EXPECT_EQ(t.Subtypes[0], form.Model().Subtypes[3].ID);
}

TEST_F(PaymentFormWindow, ClientRowShowsWithTheBalanceWay)
{
    const TID client = db.AddClient(QStringLiteral("Сидоров"));
    db.AddBalanceMove(client, 250);
    const TIDs clients{client};
    TPaymentForm form;
    form.Initialize(QStringLiteral("Оплата"), db.cashbox, {}, &clients, 3, pfmPayment, nullptr);
    // A client was passed in, yet the row stays hidden at first: it depends on the chosen way of
    // payment and not only on having clients.
    EXPECT_FALSE(form.ClientBox()->isVisibleTo(&form));
    form.ModeButtonClick(3);
    EXPECT_TRUE(form.ClientBox()->isVisibleTo(&form));
    // One client gives two entries: the client with the balance in brackets, here 250, and the
    // closing item for choosing another.
    ASSERT_EQ(form.ClientBox()->count(), 2);
    EXPECT_EQ(form.ClientBox()->itemText(0),
              QStringLiteral("Сидоров (") + CurrToDisplayStr(TMoney::FromInt(250), true, false) + u')');
    EXPECT_EQ(form.ClientBox()->itemText(1), QStringLiteral("Выбрать..."));
}

TEST_F(PaymentFormWindow, ExecutorsWriteBackOnlyWhenConfirmed)
{
    const TID budgetOp = db.AddOperation(QStringLiteral("Аренда"), false, true, false, true);
    db.AddOperation(QStringLiteral("Размен"), false, true, false, false);
    int offered = 0;
    // The answer stands in for the user: it edits the model in place, and its return value is OK
    // (true) or Cancel (false). It stays installed for later executor calls until replaced.
    SetPaymentFormAnswer([&](TPaymentFormModel &AModel) {
        offered = int(AModel.Operations.size());
        AModel.AmountText = QStringLiteral("120");
        AModel.SetOperationIndex(1);
        return true;
    });
    TMoneyTransaction t;
    EXPECT_TRUE(PaymentFormExecuteBudgetDeletion(QStringLiteral("Расход"), t, 0));
    EXPECT_EQ(offered, 2);
    // As in the window, the amount 120 is entered unsigned and the deletion executor returns -120.
    EXPECT_EQ(t.Money, TMoney::FromInt(-120));
    EXPECT_EQ(t.Operation, budgetOp);
    SetPaymentFormAnswer([](TPaymentFormModel &AModel) {
        AModel.AmountText = QStringLiteral("99");
        return false;
    });
    TMoneyTransaction kept;
    // Starts at 5 so that a stray write of the refused 99 would be noticed.
    kept.Money = TMoney::FromInt(5);
    bool print = true;
    EXPECT_FALSE(PaymentFormExecuteCashboxPayment(QStringLiteral("Оплата"), 3, {}, print, kept));
    EXPECT_EQ(kept.Money, TMoney::FromInt(5));
    // Unlike the transaction, the print flag is written even on refusal: it went in as true and
    // comes back false.
    EXPECT_FALSE(print);
    // The first answer captured a local by reference, and the setting outlives this test, so it is
    // cleared here. The checks above are EXPECTs, so a failed one still reaches this line.
    SetPaymentFormAnswer({});
}

TEST_F(PaymentFormWindow, Screenshots)
{
    QTemporaryDir work;
    // Locals are destroyed in reverse order, so the temporary folder declared above is removed
    // only after TGlobal, which was given its path, is gone.
    TGlobal global(TCommandLine({QStringLiteral("WorkPath=") + work.path()}));
    SetTableUserSession(&db.session);
    const TID client = db.AddClient(QStringLiteral("Смирнова Анна"));
    db.AddBalanceMove(client, 4200);
    const TID op = db.AddOperation(QStringLiteral("Оплата проживания"), false, false, true);
    db.AddOperation(QStringLiteral("Оплата услуг"), false, false, true);
    db.AddSubtype(QStringLiteral("Visa"), false, true, false);
    db.AddSubtype(QStringLiteral("MasterCard"), false, true, false);
    // This subtype is tied to the operation, while the two before it name none.
    db.AddSubtype(QStringLiteral("МИР"), false, true, false, somListed, {op});
    db.AddEmployee(QStringLiteral("Анна"));
    db.AddEmployee(QStringLiteral("Борис"));
    const TIDs clients{client};
    {
        TPaymentForm form;
        TMoneyTransaction t;
        t.Money = TMoney::FromInt(3500);
        form.Initialize(QStringLiteral("Оплата"), db.cashbox, t, &clients, 3, pfmPayment, nullptr);
        form.ModeButtonClick(3);
        SaveScreenshot(&form, QStringLiteral("money-payment-client"), QStringLiteral("screenshots"));
    }
    {
        TPaymentForm form;
        TMoneyTransaction t;
        t.Money = TMoney::FromInt(1250);
        t.CashMode = cmCard;
        t.Operation = op;
        form.Initialize(QStringLiteral("Оплата"), db.cashbox, t, &clients, 3, pfmPayment, nullptr);
        form.ExpandMore();
        form.NotesEdit()->setPlainText(QStringLiteral("Оплата по счету"));
        SaveScreenshot(&form, QStringLiteral("money-payment-subtypes-more"),
                       QStringLiteral("screenshots"));
        // Visa and MasterCard name no operation and МИР names the one this payment carries, so all
        // three boxes are offered.
        EXPECT_EQ(form.SubtypeBoxes().size(), 3);
                EXPECT_TRUE(form.EmployeeBox()->isVisibleTo(&form));
        EXPECT_TRUE(form.PrintCheckBox()->isVisibleTo(&form));
        EXPECT_GT(form.ModeBar()->height(), 30);
    }
    {
        TPaymentForm form;
        TMoneyTransaction t;
        t.Money = TMoney::FromInt(-800);
        form.Initialize(QStringLiteral("Оплата"), db.cashbox, t, &clients, 3, pfmPayment, nullptr);
        SaveScreenshot(&form, QStringLiteral("money-payment-refund"), QStringLiteral("screenshots"));
        // The box was never clicked: the starting amount of -800 alone opens the form as a refund.
        EXPECT_TRUE(form.BackBox()->isChecked());
    }
}

} // namespace
