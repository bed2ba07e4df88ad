// The expenses section in the main window: its nodes and commands, paying an
// expense through the payment dialog, adding one after its type is picked,
// the rule dialog of each kind, and the daily job run from the section's
// seldom timer.
#include "../SectionWindowFixture.h"
#include "backoffice/expenses/unExpenseForms.h"
#include "backoffice/expenses/unExpensesView.h"
#include "base/net/cuDateTimeObject.h"
#include "controls/layout/baWrapper.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "forms/money/unPaymentForm.h"
#include "forms/money/unPaymentFormRules.h"
#include "forms/pickers/unSelectRecordForm.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unCustomCashboxTable.h"
#include "model/money/unExpensesTables.h"
#include "shell/unViews.h"

#include <QRegularExpression>

namespace
{

// Drives the expenses section through a real main window, with the payment dialog and the record
// picker answered by callbacks the tests install. Records are added in short transactions, dialogs
// are opened through the section's functions or the tables' executors, and the results are read
// back from the tables under a read lock. The replaceable clock is a plain function without state,
// so its moment lives in this variable, which has to be set before the clock is installed. The
// payment answer and the clock are process-wide, so the fixture puts both back when a test ends.
TDateTime gExpensesWindowNow = 0;
TDateTime ExpensesWindowClock()
{
    return gExpensesWindowNow;
}

class ExpensesWindow : public SectionWindow
{
protected:
    ExpensesWindow() : SectionWindow({ModuleExpenses, ModuleCashbox, ModuleBudget}, QStringLiteral("Expenses")) {}
    ~ExpensesWindow() override
    {
        // The answer a test installs captures its local variables by reference, so it must not
        // stay in place once the test body has returned.
        SetPaymentFormAnswer({});
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
    }

    TExpensesTable *Expenses() const { return static_cast<TExpensesTable *>(ExpensesTable); }
    TID Type(const QString &AName)
    {
        return Named(ExpenseTypesTable, AName);
    }
    // Adds an expense of one unit, so its sum equals APrice. APaid is entered as already sent,
    // which leaves APrice minus APaid to pay.
    TID Expense(const TID &AType, qint64 APrice, qint64 APaid)
    {
        return InTransaction([&] {
            return AppendPosted(Expenses(), [&] {
                Expenses()->DateTime()->Date()->SetValue(EncodeDate(2024, 5, 6));
                Expenses()->ExpenseType()->SetValue(AType);
                Expenses()->Count()->SetValue(1);
                Expenses()->Price()->SetValue(TMoney::FromInt(APrice));
                Expenses()->SummSent()->SetValue(TMoney::FromInt(APaid));
            });
        });
    }
    static QStringList Captions(TViewItem *AItem)
    {
        QStringList captions;
        for (const TCommand &c : AItem->Commands())
            captions << c.Caption;
        return captions;
    }
};

} // namespace

TEST_F(ExpensesWindow, TheSectionHoldsItsTablesWithPaymentAndCopying)
{
    ASSERT_TRUE(Expenses() && Expenses()->Active());
    TViewsContainer *views = Window.ViewsContainer();
    TViewNode *node = views->FindNode(ExpensesTable->TableCaption());
    ASSERT_NE(node, nullptr);
    QList<TTlmTable *> under;
    // Walks the direct children in their order, so the comparison below checks the order of the
    // nodes as well as their presence.
    for (TNode *n = node->FirstSub(); n; n = n->NextSibling())
        under << static_cast<TViewNode *>(n)->Item()->Table();
    EXPECT_EQ(under, (QList<TTlmTable *>{ItemExpensesTable, ExpenseTypesTable, ExpenseRulesTable}))
        << "the campaigns' expenses need their module";
    EXPECT_TRUE(Captions(views->FindItem(ExpensesTable)).contains(QStringLiteral("Оплата")));
    EXPECT_TRUE(Captions(views->FindItem(ItemExpensesTable)).contains(QStringLiteral("Оплата")));
    EXPECT_TRUE(Captions(views->FindItem(ExpenseRulesTable)).contains(QStringLiteral("Копирование")));
    // Other sections (a room's card, a campaign) reach the dialog through
    // the tables' executors.
    for (TTlmTable *table : {ExpensesTable, ItemExpensesTable, AdvCampExpensesTable})
        EXPECT_TRUE(bool(table->AddFormExecute()) && bool(table->EditFormExecute())) << table->TableName().toStdString();
}

TEST_F(ExpensesWindow, PayingProposesTheUnpaidRestAndAddsWhatWasPaid)
{
    ASSERT_TRUE(Expenses() && Expenses()->Active());
    // A price of 1000 with 400 already paid leaves 600 for the payment dialog to propose.
    const TID expense = Expense(Type(QStringLiteral("Ремонт")), 1000, 400);
    QString proposed;
    bool outgoing = false;
    QString caption;
    // Plays the user: notes what the dialog proposes, then replaces the amount with 500 and
    // accepts, so that the proposed sum and the paid sum can be told apart.
    SetPaymentFormAnswer([&](TPaymentFormModel &AModel) {
        proposed = AModel.AmountText;
        outgoing = AModel.BackChecked;
        caption = AModel.Caption;
        AModel.AmountText = QStringLiteral("500");
        return true;
    });
    ASSERT_TRUE(PayExpense(Expenses(), expense));
    // Separators and currency signs depend on formatting, so only digits are kept. Cutting to
    // three drops decimals: "600.00" becomes "60000" and then "600".
    EXPECT_EQ(QString(proposed).remove(QRegularExpression(QStringLiteral("[^0-9]"))).left(3), QStringLiteral("600"))
        << proposed.toStdString();
    EXPECT_TRUE(outgoing);
    EXPECT_TRUE(caption.startsWith(QStringLiteral("Оплата из Кассы за "))) << caption.toStdString();
    {
        TTableReadLock lock(Expenses());
        ASSERT_TRUE(Expenses()->Locate(expense));
        // The 400 paid before plus the 500 just entered; the proposed 600 must not be what is
        // booked.
        EXPECT_EQ(Expenses()->SummSent()->Value(), TMoney::FromInt(900));
    }
    auto *cashbox = static_cast<TCustomCashboxTable *>(CashboxTable);
    TTableReadLock lock(cashbox);
    ASSERT_EQ(cashbox->RecordCount(), 1);
    cashbox->First();
    // Money leaving the cashbox is booked as a negative amount, and the record points back to the
    // expense it pays.
    EXPECT_EQ(cashbox->Money()->Value(), TMoney::FromInt(-500));
    EXPECT_EQ(cashbox->Expense()->Value(), expense);

    // Cancelled: nothing changes.
    SetPaymentFormAnswer([](TPaymentFormModel &) { return false; });
    EXPECT_FALSE(PayExpense(Expenses(), expense));
    EXPECT_EQ(cashbox->RecordCount(), 1);
}

TEST_F(ExpensesWindow, AnExpenseIsAddedAfterItsTypeIsPicked)
{
    ASSERT_TRUE(Expenses() && Expenses()->Active());
    const TID type = Type(QStringLiteral("Связь"));
    TID answer;
    QString asked;
    // While the answer is empty this acts as a cancelled pick. The variable is captured by
    // reference, so setting it later makes the same callback pick the type.
    SetSelectRecordFormExecute([&](const QString &ACaption, TTlmTable *, TID &AID, int) {
        asked = ACaption;
        AID = answer;
        return !answer.isEmpty();
    });
    TAddFormParams params(ExpensesTable);
    EXPECT_FALSE(ExpensesTable->AddFormExecute()(params));
    EXPECT_EQ(asked, QStringLiteral("Выберите вид расхода"));
    // A cancelled pick must end the adding before a dialog appears.
    EXPECT_EQ(NewestVisibleWindow<TExpenseForm>(), nullptr);
    answer = type;
    ExpensesTable->AddFormExecute()(params);
    RegisterGridForms();
    auto *form = NewestVisibleWindow<TExpenseForm>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Добавление расхода"));
    // The type is already chosen, so the user starts at the price.
    EXPECT_EQ(form->InitialControl(), form->PriceRow());
    EXPECT_EQ(VarToText(form->Binds()->FindByField(Expenses()->ExpenseType())->AsVariant()), type);
    // Only the price is entered. The sum of 250 checked below therefore also shows that the
    // untouched count leaves the price as it is.
    form->Binds()->Get(form->PriceRow())->SetAsVariant(TVariant(TMoney::FromInt(250)));
    form->ApplyValues();
    TTableReadLock lock(Expenses());
    ASSERT_EQ(Expenses()->RecordCount(), 1);
    Expenses()->First();
    EXPECT_EQ(Expenses()->ExpenseType()->Value(), type);
    EXPECT_EQ(Expenses()->Summ()->Value(), TMoney::FromInt(250));
}

TEST_F(ExpensesWindow, TheRuleDialogFollowsItsKind)
{
    ASSERT_TRUE(Expenses() && Expenses()->Active());
    auto *rules = static_cast<TExpenseRulesTable *>(ExpenseRulesTable);
    TAddFormParams adding(rules);
    ExpenseRuleFormExecuteAdd(adding);
    auto *form = NewestVisibleWindow<TExpenseRuleForm>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Добавление правила регулярного добавления расхода"));
    ASSERT_EQ(form->WeekDayRows().size(), 7);
    EXPECT_EQ(form->Binds()->Get(form->WeekDayRows()[6])->AsVariant().ToBoolean(), true)
        << "every day is checked on a new rule";
    TBind *step = form->Binds()->FindByField(rules->Step());
    // A step of 30 hides the week day rows and a step of 1 brings them back, both while the dialog
    // stays open.
    step->SetAsVariant(TVariant(30));
    EXPECT_FALSE(form->WeekDayRows()[0]->Visible());
    step->SetAsVariant(TVariant(1));
    EXPECT_TRUE(form->WeekDayRows()[0]->Visible());
    // Both dialogs are of one class and the search returns a visible one, so the first has to be
    // closed before the second is looked for.
    form->ForceClose();

    TAddFormParams copying(rules);
    // The kind given as an initial value decides which variant of the dialog is built. The first
    // call gave none and got the variant for regular adding.
    copying.AddInitialValue(rules->Kind(), TVariant(int(erkCopyPrevious)));
    ExpenseRuleFormExecuteAdd(copying);
    auto *copy = NewestVisibleWindow<TExpenseRuleForm>();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->windowTitle(), QStringLiteral("Добавление правила регулярного копирования расходов"));
    EXPECT_TRUE(copy->WeekDayRows().isEmpty());
    copy->Binds()->FindByField(rules->Step())->SetAsVariant(TVariant(30));
    copy->ApplyValues();
    TTableReadLock lock(rules);
    // The form still knows its record after saving, which lets the test find exactly the rule it
    // added.
    ASSERT_TRUE(rules->Locate(copy->RecordID()));
    EXPECT_EQ(int(rules->Kind()->Value()), int(erkCopyPrevious));
}

TEST_F(ExpensesWindow, TheSeldomTimerRunsTheRulesOnceADay)
{
    ASSERT_TRUE(Expenses() && Expenses()->Active());
    // The fraction 0.4 of a day is 09:36, so the clock stands in the morning of 10 May 2024.
    gExpensesWindowNow = EncodeDate(2024, 5, 10) + 0.4;
    TDateTimeObject::Instance().SetMachineClock(&ExpensesWindowClock);
    const TID type = Type(QStringLiteral("Охрана"));
    auto *rules = static_cast<TExpenseRulesTable *>(ExpenseRulesTable);
    InTransaction([&] {
        return AppendPosted(rules, [&] {
            rules->Kind()->SetValue(erkRegularNew);
            rules->Step()->SetValue(1);
            rules->ExpenseType()->SetValue(type);
            // With a daily step and the clock at 10 May, a start on 8 May makes the 8th, 9th and
            // 10th due: three expenses.
            rules->StartDate()->SetValue(EncodeDate(2024, 5, 8));
        });
    });
    // The second tick comes on the same day and has to find it done. If the job ran in full again,
    // the three dates could be added twice.
    Window.ViewsContainer()->SeldomTimer();
    Window.ViewsContainer()->SeldomTimer();
    TTableReadLock lock(Expenses());
    EXPECT_EQ(Expenses()->RecordCount(), 3);
}
