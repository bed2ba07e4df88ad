// The payment dialog's rules without a window: amounts and "Возврат", the
// checks of OK, the balance and points, the receipt box, subtypes and the
// rows the modules and rights leave.
#include "MoneyFormsFixture.h"

#include "base/process/cuExceptions.h"
#include "model/settings/unGenTable.h"
#include "forms/money/unPaymentFormRules.h"

#include <gtest/gtest.h>

namespace
{

// Drives the payment dialog's model directly, with no widget. A test prepares the database fixture
// (records, settings, modules, rights), gets a model from Open, changes its fields or calls its
// setters as a user would, and runs CheckOK. When that passes, WriteBack fills a transaction whose
// fields are compared. Questions and warnings go to db.boxes, which supplies the queued answers
// and keeps the texts and flags, so answers must be queued before CheckOK.
class PaymentFormRules : public ::testing::Test
{
protected:
    MoneyFormsDataBase db;

    // Builds a model on the cash box table with no operation filter. ABefore runs between
    // construction and Initialize, so a setting changed there is already in place when Initialize
    // derives state from it, as the receipt box is derived from CheckOnPay.
    TPaymentFormModel Open(TPaymentFormMode AMode, TMoneyTransaction ATransaction = {},
                           TPaymentFormOptions AOptions = 0, const TIDs *AClients = nullptr,
                           const std::function<void(TPaymentFormModel &)> &ABefore = {})
    {
        TPaymentFormModel m;
        // The default is an empty std::function, and calling that would throw.
        if (ABefore)
            ABefore(m);
        m.Initialize(QStringLiteral("Оплата"), db.cashbox, ATransaction, AClients, AOptions, AMode,
                     nullptr);
        return m;
    }
    // Returns the message CheckOK raised. An empty string means only that nothing was raised:
    // CheckOK may still have returned false, since its result is dropped here.
    static QString ExceptionText(TPaymentFormModel &AModel)
    {
        try {
            AModel.CheckOK();
        } catch (const Exception &E) {
            return E.Message();
        }
        return QString();
    }
};

// The direction of an expense is fixed: the refund flag is on but its box is hidden. The user
// types a plain 500 and WriteBack makes it -500.
TEST_F(PaymentFormRules, ExpenseComesBackNegativeAndTintedFromTheStart)
{
    TPaymentFormModel m = Open(pfmDeletion);
    EXPECT_TRUE(m.BackChecked);
    EXPECT_FALSE(m.BackVisible);
    EXPECT_TRUE(m.Tinted());
    m.AmountText = QStringLiteral("500");
    ASSERT_TRUE(m.CheckOK());
    TMoneyTransaction t;
    m.WriteBack(t);
    EXPECT_EQ(t.Money, TMoney::FromInt(-500));
}

TEST_F(PaymentFormRules, NegativePaymentShowsRefund)
{
    TMoneyTransaction given;
    given.Money = TMoney::FromInt(-200);
    TPaymentFormModel m = Open(pfmPayment, given);
    // The text carries only the magnitude and BackChecked carries the sign, so -200 becomes "200"
    // plus a checked box, and WriteBack joins them into -200 again.
    EXPECT_EQ(m.AmountText, QStringLiteral("200"));
    EXPECT_TRUE(m.BackChecked);
    EXPECT_TRUE(m.BackVisible);
    ASSERT_TRUE(m.CheckOK());
    TMoneyTransaction t;
    m.WriteBack(t);
    EXPECT_EQ(t.Money, TMoney::FromInt(-200));
    // An income never turns a negative amount into a refund.
    TPaymentFormModel income = Open(pfmAddition, given);
    EXPECT_FALSE(income.BackChecked);
}

// Answering No makes CheckOK return false without raising, unlike a bad amount. MB_DEFBUTTON2
// makes No the default button, so a hasty Enter does not add a zero record.
TEST_F(PaymentFormRules, ZeroAmountIsAskedAndNoKeepsTheDialog)
{
    TPaymentFormModel m = Open(pfmAddition);
    m.AmountText = QStringLiteral("0");
    db.boxes.Answers = {IDNO};
    EXPECT_FALSE(m.CheckOK());
    ASSERT_EQ(db.boxes.Texts.size(), 1);
    EXPECT_TRUE(db.boxes.Texts[0].startsWith(
        QStringLiteral("Действительно добавить запись с нулевой суммой?")));
    EXPECT_EQ(db.boxes.Flags[0], MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    db.boxes.Answers = {IDYES};
    ASSERT_TRUE(m.CheckOK());
    TMoneyTransaction t;
    // Starting from 7 shows that WriteBack really stores the zero; a fresh transaction could hold
    // zero anyway.
    t.Money = TMoney::FromInt(7);
    m.WriteBack(t);
    EXPECT_EQ(t.Money, TMoney());
}

// Amounts that cannot be accepted raise instead of returning false. For text that is no number
// only the presence of a message is checked, not its wording.
TEST_F(PaymentFormRules, BadAndNegativeAmountsRaise)
{
    TPaymentFormModel m = Open(pfmAddition);
    m.AmountText = QStringLiteral("-5");
    EXPECT_EQ(ExceptionText(m), QStringLiteral("Сумма не должна быть отрицательной"));
    m.AmountText = QStringLiteral("abc");
    EXPECT_FALSE(ExceptionText(m).isEmpty());
}

TEST_F(PaymentFormRules, BalanceWithoutClientAsksToChooseOne)
{
    TPaymentFormModel m = Open(pfmPayment);
    ASSERT_TRUE(m.HasClientRow);
    ASSERT_EQ(m.Clients.size(), 1);
    EXPECT_EQ(m.Clients[0].Caption, QStringLiteral("Выбрать..."));
    // The single entry is the command to choose a client, not a client, so nothing counts as
    // selected and CheckOK raises below.
    EXPECT_EQ(m.ClientIndex, -1);
    EXPECT_TRUE(m.ButtonVisible[3]);
    // Button numbers are positions in the bar. The tests tie 1 to cmCard, 2 to cmBankTransfer and
    // 3 to cmClientBalance, while 4 pays with points.
    m.SetCheckedButton(3);
    EXPECT_TRUE(m.ClientRowVisible());
    m.AmountText = QStringLiteral("10");
    EXPECT_EQ(ExceptionText(m), QStringLiteral("Выберите клиента"));
    // A cancelled picker changes nothing; a picked client takes the last entry.
    EXPECT_FALSE(m.ChooseClient(0, [](TID &) { return false; }));
    EXPECT_TRUE(m.SelectedBalanceClient.isEmpty());
    const TID client = db.AddClient(QStringLiteral("Петров"));
    // The picker hands the client over through its reference argument and reports by its result
    // whether one was chosen. Entry 0 is "Выбрать...".
    ASSERT_TRUE(m.ChooseClient(0, [&](TID &AID) {
        AID = client;
        return true;
    }));
    EXPECT_EQ(m.SelectedBalanceClient, client);
    EXPECT_TRUE(m.Clients.last().Caption.startsWith(QStringLiteral("Петров (")));
}

// The client has 100 and the payment is 150, so the balance is 50 short. The setting decides
// between a plain refusal and a question, and a refund skips the check altogether.
TEST_F(PaymentFormRules, BalanceShortOfTheAmount)
{
    const TID client = db.AddClient(QStringLiteral("Иванов"));
    db.AddBalanceMove(client, 100);
    const TIDs clients{client};
    struct Case {
        bool AllowNegative;
        bool Back;
        QList<int> Answers;
        bool Passes;
        int Boxes;
    } cases[] = {
        {false, false, {}, false, 1},   // refused with a warning
        {true, false, {IDNO}, false, 1}, // asked, No stays
        {true, false, {IDYES}, true, 1}, // asked, Yes goes on
        {false, true, {}, true, 0},      // a refund is not checked
    };
    // Every case opens its own model, so a checked refund or a typed amount does not carry over to
    // the next.
    for (const Case &c : cases) {
        TPaymentFormModel m = Open(pfmPayment, {}, 0, &clients, [&](TPaymentFormModel &AModel) {
            AModel.Settings.AllowNegativeBalance = c.AllowNegative;
        });
        ASSERT_EQ(m.Clients.size(), 2);
        // A client passed in by the caller is selected from the start, without the picker.
        EXPECT_EQ(m.SelectedBalanceClient, client);
        m.SetCheckedButton(3);
        m.SetBackChecked(c.Back);
        m.AmountText = QStringLiteral("150");
        // Cleared before the new answers are queued, so that the count below covers this case's
        // boxes alone.
        db.boxes.Clear();
        db.boxes.Answers = c.Answers;
        EXPECT_EQ(m.CheckOK(), c.Passes) << c.AllowNegative << c.Back;
        ASSERT_EQ(db.boxes.Texts.size(), c.Boxes);
        if (c.Boxes) {
            EXPECT_TRUE(db.boxes.Texts[0].startsWith(QStringLiteral(
                "У клиента недостаточно денег на балансе для оплаты указанной суммы")));
        }
        if (c.Passes) {
            TMoneyTransaction t;
            m.WriteBack(t);
            EXPECT_EQ(t.BalanceClient, client);
            EXPECT_EQ(t.CashMode, int(cmClientBalance));
        }
    }
}

// The limit is inclusive: with 30 points on the card, 31 is refused and 30 passes. A refund of 500
// passes too, because it is not held against the card's points.
TEST_F(PaymentFormRules, PointsPayUpToTheCardsScores)
{
    TMoneyTransaction given;
    given.LoyaltyCard = db.AddCard(30);
    TPaymentFormModel m = Open(pfmPayment, given, pfoUseLoyaltyCard);
    ASSERT_TRUE(m.ButtonVisible[4]);
    ASSERT_TRUE(m.ButtonEnabled[4]);
    m.SetCheckedButton(4);
    EXPECT_EQ(m.PointsText(), QStringLiteral("Всего на карте лояльности: 30 баллов."));
    m.AmountText = QStringLiteral("31");
    EXPECT_FALSE(m.CheckOK());
    EXPECT_TRUE(db.boxes.Texts.last().startsWith(
        QStringLiteral("На карте лояльности недостаточно баллов для оплаты указанной суммы")));
    m.AmountText = QStringLiteral("30");
    EXPECT_TRUE(m.CheckOK());
    m.AmountText = QStringLiteral("500");
    m.SetBackChecked(true);
    EXPECT_TRUE(m.CheckOK());
    // Without a card the points button is there but disabled.
    TPaymentFormModel noCard = Open(pfmPayment, {}, pfoUseLoyaltyCard);
    EXPECT_TRUE(noCard.ButtonVisible[4]);
    EXPECT_FALSE(noCard.ButtonEnabled[4]);
    EXPECT_EQ(noCard.PointsText(), QStringLiteral("Карта лояльности не указана."));
    // The points button needs both the option and a payment: without pfoUseLoyaltyCard it is
    // hidden, and an income hides it even with the option and a card.
    EXPECT_FALSE(Open(pfmPayment).ButtonVisible[4]);
    EXPECT_FALSE(Open(pfmAddition, given, pfoUseLoyaltyCard).ButtonVisible[4]);
}

// Setting 0 leaves the box unchecked and 1 checks it, both open to change; 2 checks it and locks
// it.
TEST_F(PaymentFormRules, ReceiptBoxFollowsTheSetting)
{
    struct Case {
        int CheckOnPay;
        bool Checked, Enabled;
    } cases[] = {{0, false, true}, {1, true, true}, {2, true, false}};
    for (const Case &c : cases) {
        TPaymentFormModel m = Open(pfmPayment, {}, pfoUseLoyaltyCard | pfoUsePrintCheck, nullptr,
                                   [&](TPaymentFormModel &AModel) {
                                       AModel.Settings.CheckOnPay = c.CheckOnPay;
                                   });
        ASSERT_TRUE(m.HasPrintCheck);
        EXPECT_EQ(m.PrintCheck, c.Checked);
        EXPECT_EQ(m.PrintCheckEnabled, c.Enabled);
        m.AmountText = QStringLiteral("10");
        ASSERT_TRUE(m.CheckOK());
        // Nobody touches the box here, so the result is the state the setting gave it.
        EXPECT_EQ(m.PrintCheckResult(), c.Checked);
    }
    EXPECT_FALSE(Open(pfmPayment, {}, pfoUseLoyaltyCard).HasPrintCheck);
    // The denial stays in the session for every later Open, so this case comes last. The option is
    // passed this time, and the missing right alone hides the box.
    db.session.DeniedRead << QStringLiteral("CashRegister");
    EXPECT_FALSE(Open(pfmPayment, {}, pfoUsePrintCheck).HasPrintCheck);
}

TEST_F(PaymentFormRules, SettingsComeFromTheGenRecord)
{
    // Written before Open, since the model picks its settings up while it is being opened; no
    // ABefore overrides them here.
    db.SetGen([](TGenTable *AGen) {
        AGen->LockCashMode()->SetValue(true);
        AGen->AllowNegativeBalance()->SetValue(true);
        AGen->OrdersCashRegisterCheckOnPay()->SetValue(2);
    });
    TMoneyTransaction given;
    given.CashMode = cmCard;
    TPaymentFormModel m = Open(pfmPayment, given);
    EXPECT_TRUE(m.Settings.AllowNegativeBalance);
    EXPECT_EQ(m.Settings.CheckOnPay, 2);
    // Locking the way of payment disables the bar but keeps the way given: the card stays selected
    // as button 1 and is written back.
    EXPECT_FALSE(m.BarEnabled);
    EXPECT_EQ(m.CheckedButton, 1);
    m.AmountText = QStringLiteral("1");
    ASSERT_TRUE(m.CheckOK());
    TMoneyTransaction t;
    m.WriteBack(t);
    EXPECT_EQ(t.CashMode, int(cmCard));
}

// A subtype is offered only if it suits both the way of payment and the operation. somListed
// admits just the operations in its list, and somExcept admits all but those.
TEST_F(PaymentFormRules, SubtypesFollowWayAndOperation)
{
    const TID fee = db.AddOperation(QStringLiteral("Комиссия"), false, false, true);
    db.AddOperation(QStringLiteral("Аванс"), false, true, false);
    db.AddSubtype(QStringLiteral("Любая"), true, true, false, somAny);
    db.AddSubtype(QStringLiteral("Только комиссия"), false, true, false, somListed, {fee});
    db.AddSubtype(QStringLiteral("Кроме комиссии"), false, true, false, somExcept, {fee});
    TPaymentFormModel m = Open(pfmPayment);
    ASSERT_TRUE(m.HasOperationRow);
    // The second operation lacks the flag for payments and is left out.
    ASSERT_EQ(m.Operations.size(), 2); // the empty entry and the payment's operation
    EXPECT_TRUE(m.Operations[0].ID.isEmpty());
    auto names = [&] {
        QStringList list;
        for (const TPaymentFormSubtype &s : m.Subtypes)
            list << s.Caption;
        return list;
    };
    // With the first button only "Любая" is left, because it alone has its first flag set.
    EXPECT_EQ(names(), QStringList{QStringLiteral("Любая")});
    m.SetCheckedButton(1);
    // No operation is chosen yet, which fits "except the fee" but not "only the fee". The captions
    // come in alphabetical order, not in the order the records were added.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Кроме комиссии"), QStringLiteral("Любая")}));
    // Entry 0 is the empty one, so 1 is the fee, and the two subtypes tied to it swap places.
    m.SetOperationIndex(1);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Любая"), QStringLiteral("Только комиссия")}));
    m.SetCheckedButton(3);
    EXPECT_TRUE(m.Subtypes.isEmpty());
    EXPECT_FALSE(m.SubtypesRowVisible());
    // Checked boxes go back in their shown order.
    m.SetCheckedButton(1);
    // Ticked only after the last change of way, because changing it makes the list anew. The loop
    // takes references so that the model's own entries are ticked.
    for (TPaymentFormSubtype &s : m.Subtypes)
        s.Checked = true;
    m.AmountText = QStringLiteral("10");
    ASSERT_TRUE(m.CheckOK());
    TMoneyTransaction t;
    // An old value is put in first to show that WriteBack replaces the list instead of adding to
    // it.
    t.Subtypes = {QStringLiteral("OLD")};
    m.WriteBack(t);
    EXPECT_EQ(t.Operation, fee);
    ASSERT_EQ(t.Subtypes.size(), 2);
    EXPECT_EQ(t.Subtypes[0], m.Subtypes[0].ID);
}

TEST_F(PaymentFormRules, OperationsOfTheModeAndFilter)
{
    const TID in = db.AddOperation(QStringLiteral("Размен"), true, false, false, true);
    db.AddOperation(QStringLiteral("Инкассация"), true, false, false, false);
    TMoneyTransaction given;
    given.Operation = in;
    TPaymentFormModel all = Open(pfmAddition, given);
    // The empty entry plus both operations of an income, with the given one selected.
    EXPECT_EQ(all.Operations.size(), 3);
    EXPECT_EQ(all.Operations[all.OperationIndex].ID, in);
    // Initialized directly, because Open passes neither another table nor a filter field. The
    // filter drops the operation whose last flag is off, which leaves the empty entry and one
    // other.
    TPaymentFormModel budget;
    budget.Initialize(QStringLiteral("Приход"), db.budget, given, nullptr, 0, pfmAddition,
                      db.operations->UseInBudget());
    ASSERT_EQ(budget.Operations.size(), 2);
    EXPECT_EQ(budget.Operations[1].ID, in);
    // No operation of the mode: no row, nothing written back.
    TPaymentFormModel payment = Open(pfmPayment, given);
    EXPECT_FALSE(payment.HasOperationRow);
    payment.AmountText = QStringLiteral("1");
    ASSERT_TRUE(payment.CheckOK());
    // Starts with the given operation still in it, so the empty result shows that WriteBack clears
    // an operation the mode does not offer.
    TMoneyTransaction t = given;
    payment.WriteBack(t);
    EXPECT_TRUE(t.Operation.isEmpty());
}

TEST_F(PaymentFormRules, WithoutTheCashBoxModuleOnlyTheAmountRemains)
{
    db.AddOperation(QStringLiteral("Размен"), true, true, true);
    db.AddSubtype(QStringLiteral("Любая"), true, true, true);
    // Removed before the model is opened. The operation and subtype above have all their mode and
    // way flags set, so it is the module's absence that hides them.
    db.Modules.removeAll(16);
    TMoneyTransaction given;
    TPaymentFormModel m = Open(pfmPayment, given);
    EXPECT_FALSE(m.BarEnabled);
    EXPECT_FALSE(m.HasOperationRow);
    EXPECT_FALSE(m.HasClientRow);
    EXPECT_FALSE(m.HasNotes);
    EXPECT_FALSE(m.InvoiceRowVisible());
    EXPECT_TRUE(m.Subtypes.isEmpty());
    // Refunds do not depend on the module, so the box stays beside the amount.
    EXPECT_TRUE(m.BackVisible);
    m.AmountText = QStringLiteral("5");
    ASSERT_TRUE(m.CheckOK());
    TMoneyTransaction t;
    m.WriteBack(t);
    EXPECT_TRUE(t.Operation.isEmpty());
    EXPECT_TRUE(t.Subtypes.isEmpty());
}

TEST_F(PaymentFormRules, InvoiceDateNotesEmployeeAndReadOnlyAmount)
{
    const TID first = db.AddEmployee(QStringLiteral("Анна"));
    const TID second = db.AddEmployee(QStringLiteral("Борис"));
    TMoneyTransaction given;
    given.UserEmployee = first;
    given.Money = TMoney::FromInt(70);
    TPaymentFormModel m = Open(pfmPayment, given, pfoSummReadOnly);
    EXPECT_TRUE(m.AmountReadOnly);
    // A read-only amount locks the refund box too, so its sign cannot be turned either.
    EXPECT_FALSE(m.BackEnabled);
    ASSERT_TRUE(m.HasEmployeeRow);
    m.Employee = second;
    m.SetCheckedButton(2);
    EXPECT_TRUE(m.InvoiceRowVisible());
    m.InvoiceDateText = QStringLiteral("05.03.2026");
    m.Notes = QStringLiteral("\n  за ужин \t\r\n");
    ASSERT_TRUE(m.CheckOK());
    TMoneyTransaction t;
    m.WriteBack(t);
    EXPECT_EQ(t.UserEmployee, second);
    // DateTime counts days, with the time of day as the fraction; floor drops the time, and only
    // the date is compared.
    EXPECT_EQ(std::floor(t.DateTime), EncodeDate(2026, 3, 5));
    // Spaces, tabs and line breaks are trimmed at both ends, while the space between the words
    // stays.
    EXPECT_EQ(t.Notes, QStringLiteral("за ужин"));
    EXPECT_EQ(t.CashMode, int(cmBankTransfer));
    // February has no 31st, so the date is rejected with an exception and not rolled over into
    // March.
    m.InvoiceDateText = QStringLiteral("31.02.2026");
    EXPECT_FALSE(ExceptionText(m).isEmpty());
    // A refund by transfer has no payment date.
    m.SetBackChecked(true);
    EXPECT_FALSE(m.InvoiceRowVisible());
    // Without full editing there is no employee choice.
    db.session.DeniedWrite << QStringLiteral("Cashbox.FullEditing");
    // The given transaction still names an employee, yet the row is gone. The denial lasts for the
    // rest of the test, so it is checked last.
    EXPECT_FALSE(Open(pfmPayment, given).HasEmployeeRow);
}

} // namespace
