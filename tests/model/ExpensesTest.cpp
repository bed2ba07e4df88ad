// Expenses, their types and rules, and the budget: what one run of a rule
// adds for a date, the payment of a new expense into its fund, the payment
// state and the names.
#include "MoneyTablesFixture.h"

#include "base/net/cuDateTimeObject.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace
{

// A whole number, so it has no time part. The other dates in these tests are offsets from it, and
// Rows shows dates as offsets too.
constexpr TDateTime kExpensesDay = 46100; // the date rules run for

// Read by the fixed clock at each call; SetUp gives it a value before the clock is installed.
TDateTime gExpensesNow = 0;
TDateTime ExpensesFixedClock()
{
    return gExpensesNow;
}

// A report table with the expense columns.
class ReportStandIn : public TTlmTable
{
public:
    // Null until CreateFields has run, so it can be used only once the table has its fields.
    TExpenseReportFields *Report = nullptr;

protected:
    void CreateFields() override
    {
        AddNameField();
        Report = new TExpenseReportFields(this);
    }
};

class ExpensesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Noon of the day the rules run for, so "today" in the checks of actual types and rooms is
        // the same day as in the rules.
        gExpensesNow = kExpensesDay + 0.5;
        TDateTimeObject::Instance().SetMachineClock(&ExpensesFixedClock);
    }
    void TearDown() override { TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime); }

    // By default the type is paid from the cashbox and has background mode off, so a new expense
    // of it makes no payment. Tests of the payment have to turn the mode on.
    TID AddType(const QString &AName, bool ABackground = false, int AFund = efCashbox)
    {
        TExpenseTypesTable *types = db->Types();
        return AddRecord(types, [&] {
            types->NameField()->SetValue(AName);
            types->Fund()->SetValue(AFund);
            types->AddInBackgroundMode()->SetValue(ABackground);
        });
    }
    // AType and AItems serve the regular kind: without items the rule adds one general expense,
    // with items one for each actual item. ACopyTypes serves the copying kind, which is given an
    // empty AType here.
    TID AddRule(int AKind, int AStep, const TID &AType, const TIDs &AItems = {},
                const TIDs &ACopyTypes = {}, double APrice = 50)
    {
        TExpenseRulesTable *rules = db->Rules();
        const TID id = AddRecord(rules, [&] {
            rules->Kind()->SetValue(AKind);
            rules->Step()->SetValue(AStep);
            rules->ExpenseType()->SetValue(AType);
            rules->Items()->SetValue(AItems);
            rules->CopyExpenseTypes()->SetValue(ACopyTypes);
        });
        db->prices->Values[PricesStandIn::Key(rules, rules->Price(), id)] = APrice;
        return id;
    }
    // Runs one rule directly, without the job, so there is no store lock and no last processed
    // date. What stops a second expense on the same day is then the rule's own look at the
    // existing ones.
    void Run(const TID &ARule, TDateTime ADate)
    {
        TExpenseRulesTable *rules = db->Rules();
        TTableReadLock lock(rules);
        // CurrentRegularExecute works on the current record, so the rule has to be located first,
        // and the read lock is held for both steps.
        ASSERT_TRUE(rules->Locate(ARule));
        rules->CurrentRegularExecute(ADate);
    }
    // Each row reads day offset, type, item, rule, count and price. "1|T||R|1|50" is an expense of
    // the next day, of type T, with no item, added by rule R, one at 50.
    QStringList Rows(TCustomExpensesTable *ATable) { return db->Rows(ATable, kExpensesDay); }

    std::unique_ptr<MoneyTablesDataBase> db = std::make_unique<MoneyTablesDataBase>();
};

TEST_F(ExpensesTest, RegularRuleWithoutItemsAddsOneExpenseOfItsTypePerDay)
{
    const TID parking = AddType(QStringLiteral("Парковка"));
    const TID other = AddType(QStringLiteral("Прочее"));
    db->AddExpense(kExpensesDay, parking, 2, 30); // a manual one on the day
    db->AddExpense(kExpensesDay + 1, other, 1, 10);
    const TID rule = AddRule(erkRegularNew, 1, parking);

    // The manual parking expense at 30 takes the place of the rule's own, so this run adds
    // nothing. A general expense counts by its type, whoever added it.
    Run(rule, kExpensesDay);     // the day has one of its type already
    Run(rule, kExpensesDay + 1); // another type does not count
    // The run before added the parking expense of this day, so three runs leave three rows in all:
    // two manual ones and one from the rule.
    Run(rule, kExpensesDay + 1); // the second run adds nothing
    EXPECT_EQ(Rows(db->Expenses()),
              (QStringList{QStringLiteral("0|%1|||2|30").arg(parking),
                           QStringLiteral("1|%1|||1|10").arg(other),
                           QStringLiteral("1|%1||%2|1|50").arg(parking, rule)}));
    // The added expense has an empty time and is of the kind "by a rule".
    TExpensesTable *expenses = db->Expenses();
    TTableReadLock lock(expenses);
    // The expense of the rule was added last, so it is the last record, and the manual parking one
    // is the first.
    expenses->Last();
    EXPECT_TRUE(expenses->DateTime()->Time()->IsNull());
    EXPECT_EQ(expenses->Kind()->Value(), 1);
    expenses->First();
    EXPECT_EQ(expenses->Kind()->Value(), 0);
}

TEST_F(ExpensesTest, RegularRuleWithItemsAddsForEachActualRoomOnce)
{
    const TID cleaning = AddType(QStringLiteral("Уборка"));
    const TID r1 = db->AddRoom(QStringLiteral("101"));
    // The room was actual until the day before the run, so the rule has to pass over it although
    // it is in the list of items.
    const TID r2 = db->AddRoom(QStringLiteral("102"), kExpensesDay - 1); // not actual any more
    const TID r3 = db->AddRoom(QStringLiteral("103"));
    // A manual expense of the type for room 103 does not stand for the rule's.
    db->AddExpense(kExpensesDay, cleaning, 1, 5, r3);
    // With items the check is stricter than without them: only an expense of this same rule counts
    // as done. So room 103 gets a second expense beside the manual one, while the second run adds
    // nothing.
    const TID rule = AddRule(erkRegularNew, 1, cleaning, {r1, r2, r3});

    Run(rule, kExpensesDay);
    Run(rule, kExpensesDay);
    EXPECT_EQ(Rows(db->ItemExpenses()),
              (QStringList{QStringLiteral("0|%1|%2||1|5").arg(cleaning, r3),
                           QStringLiteral("0|%1|%2|%3|1|50").arg(cleaning, r1, rule),
                           QStringLiteral("0|%1|%2|%3|1|50").arg(cleaning, r3, rule)}));
}

// The rule must look at the expenses as they are now and not at what it remembers adding. Each
// change by hand is therefore followed by a run for the same day.
TEST_F(ExpensesTest, ALookUpFollowsChangesMadeOutsideTheRule)
{
    const TID parking = AddType(QStringLiteral("Парковка"));
    const TID rule = AddRule(erkRegularNew, 1, parking);
    Run(rule, kExpensesDay);
    ASSERT_EQ(Rows(db->Expenses()).size(), 1);
    // Deleted by hand: the next run adds it again.
    TExpensesTable *expenses = db->Expenses();
    expenses->BeginUpdate();
    expenses->First();
    expenses->Delete();
    expenses->EndUpdate();
    Run(rule, kExpensesDay);
    ASSERT_EQ(Rows(db->Expenses()).size(), 1);
    // Moved by hand to another day: the day is free again.
    expenses->BeginUpdate();
    expenses->First();
    expenses->Edit();
    // The expense keeps its rule but leaves the day, so the next run finds the day empty. The two
    // rows at the end are the moved expense and the new one.
    expenses->DateTime()->Date()->SetValue(kExpensesDay + 5);
    expenses->Post();
    expenses->EndUpdate();
    Run(rule, kExpensesDay);
    EXPECT_EQ(Rows(db->Expenses()).size(), 2);
}

// The counts and prices all differ, so each row in the result shows which expense it was copied
// from.
TEST_F(ExpensesTest, CopyingTakesTheFirstExpensePerTypeAndItemOfThePreviousPeriod)
{
    const TID laundry = AddType(QStringLiteral("Прачечная"));
    const TID water = AddType(QStringLiteral("Вода"));
    const TID other = AddType(QStringLiteral("Прочее"));
    const TID r1 = db->AddRoom(QStringLiteral("101"));
    const TID r2 = db->AddRoom(QStringLiteral("102"), kExpensesDay - 1); // no longer actual
    db->AddExpense(kExpensesDay - 7, laundry, 2, 10);
    db->AddExpense(kExpensesDay - 3, laundry, 3, 20); // the copy of the first stands for it
    db->AddExpense(kExpensesDay - 1, water, 1, 7);
    db->AddExpense(kExpensesDay - 8, water, 1, 99); // before the period
    db->AddExpense(kExpensesDay - 2, other, 1, 1);  // a type not copied
    db->AddExpense(kExpensesDay - 6, laundry, 4, 11, r1);
    db->AddExpense(kExpensesDay - 5, laundry, 5, 12, r1);
    db->AddExpense(kExpensesDay - 5, laundry, 6, 13, r2);
    // A step of 7 looks at the seven days before the run, from day -7 to day -1. The water expense
    // of day -8 is just outside, which leaves the one of day -1 to be copied.
    const TID rule = AddRule(erkCopyPrevious, 7, TID(), {}, {laundry, water});

    Run(rule, kExpensesDay);
    // The second run finds the copies made by the first and adds nothing, although the copies do
    // not name the rule.
    Run(rule, kExpensesDay);
    const QStringList general = Rows(db->Expenses());
    // The first five rows are the general expenses entered above. The copies keep the count and
    // price of their source, 2 at 10 and 1 at 7, and not the price of the rule.
    EXPECT_EQ(general.mid(5), (QStringList{QStringLiteral("0|%1|||2|10").arg(laundry),
                                           QStringLiteral("0|%1|||1|7").arg(water)}));
    const QStringList items = Rows(db->ItemExpenses());
    // Three item expenses were entered. For room 101 the one of day -6 comes first, so 4 at 11 is
    // copied and 5 at 12 is not. Room 102 is no longer actual and gets nothing.
    EXPECT_EQ(items.mid(3), (QStringList{QStringLiteral("0|%1|%2||4|11").arg(laundry, r1)}));
}

TEST_F(ExpensesTest, CopyingLooksBackByTheStep)
{
    // For each step the first day of the period is copied and the day before
    // it is not; a step outside the list copies nothing.
    struct Case {
        int Step;
        TDateTime Start;
    };
    // The steps 30 and 365 mean a calendar month and a calendar year, so the borders are counted
    // in months and not in days.
    const TDateTime monthBack = DateFromQDate(QDateFromDate(kExpensesDay).addMonths(-1));
    const TDateTime yearBack = DateFromQDate(QDateFromDate(kExpensesDay).addMonths(-12));
    // A start of 0 marks a step that copies nothing.
    const Case cases[] = {{1, kExpensesDay - 1},      {7, kExpensesDay - 7},      {10, kExpensesDay - 10},
                          {30, monthBack},    {365, yearBack},    {2, 0}};
    for (const Case &c : cases) {
        db.reset(); // the table variables go with the old database first
        db = std::make_unique<MoneyTablesDataBase>();
        const TID type = AddType(QStringLiteral("Вид"));
        if (c.Start != 0) {
            db->AddExpense(c.Start, type, 1, 1);
            // One day too early. It has count 2 and price 2, so a period that began too soon would
            // show in the copied row.
            db->AddExpense(c.Start - 1, type, 2, 2);
        } else {
            // The day before the run is inside the period of each known step, so if nothing is
            // copied here the cause is the step itself.
            db->AddExpense(kExpensesDay - 1, type, 1, 1);
        }
        const TID rule = AddRule(erkCopyPrevious, c.Step, TID(), {}, {type});
        Run(rule, kExpensesDay);
        const QStringList rows = Rows(db->Expenses());
        // The two source expenses come first, so what is left is the copy. For the unknown step
        // the single source must remain alone.
        if (c.Start != 0)
            EXPECT_EQ(rows.mid(2), QStringList{QStringLiteral("0|%1|||1|1").arg(type)})
                << c.Step;
        else
            EXPECT_EQ(rows.size(), 1) << c.Step;
    }
}

TEST_F(ExpensesTest, PayStateFollowsSumAndPayment)
{
    struct Case {
        const char *Summ, *Sent;
        int State;
    };
    // A missing sum or payment counts as zero: with both missing the expense is fully paid, and 10
    // sent against no sum is an overpayment.
    const Case cases[] = {{nullptr, nullptr, epsFull}, {"100", nullptr, epsNone},
                          {"100", "40", epsPartial},   {"100", "100", epsFull},
                          {"100", "150", epsOver},     {nullptr, "10", epsOver}};
    TExpensesTable *expenses = db->Expenses();
    for (const Case &c : cases) {
        // The count is not set, and the sum must then equal the price: 100 sent against a price of
        // 100 is expected to be full.
        const TID id = AddRecord(expenses, [&] {
            if (c.Summ)
                expenses->Price()->SetValue(TMoney::FromInt(QByteArray(c.Summ).toInt()));
            if (c.Sent)
                expenses->SummSent()->SetValue(TMoney::FromInt(QByteArray(c.Sent).toInt()));
        });
        TTableReadLock lock(expenses);
        ASSERT_TRUE(expenses->Locate(id));
        EXPECT_EQ(expenses->PayState()->Value(), c.State) << c.Summ << " " << c.Sent;
        // The colour depends on the state alone, and an overpaid expense stands out just as an
        // unpaid one does.
        EXPECT_EQ(expenses->CurrentColoring(nullptr) == tclImportant, c.State != epsFull);
    }
}

TEST_F(ExpensesTest, BackgroundPaymentGoesIntoTheFundInTheExpensesTransaction)
{
    // The payment takes its operation from the type of the expense, so the type is given one
    // before the expense is added.
    const TID operation = db->AddNamed(CashboxOperationsTable, QStringLiteral("Оплата"));
    const TID type = AddType(QStringLiteral("Аренда"), true);
    {
        TExpenseTypesTable *types = db->Types();
        TTableReadLock lock(types);
        EditRecord(types, type, [&] { types->CashboxOperation()->SetValue(operation); });
    }
    const int written = db->WrittenCount();
    const TID expense = db->AddExpense(kExpensesDay, type, 1, 100);
    // The expense and its payment must be in one written transaction. In two, a store could
    // receive the expense without its payment, or the reverse.
    ASSERT_EQ(db->WrittenCount(), written + 1);
    const QStringList actions = FakeDataBase::Actions(*db->Written.back());
    ASSERT_EQ(actions.size(), 3) << actions.join(QLatin1Char(' ')).toStdString();
    // The payment is added and completed before the expense itself is written, so the expense can
    // go out with its paid sum already set.
    EXPECT_TRUE(actions[0].startsWith(QStringLiteral("Cashbox.Add:")));
    EXPECT_TRUE(actions[1].startsWith(QStringLiteral("Cashbox.Edit:")));
    EXPECT_EQ(actions[2], QStringLiteral("Expenses.Add:") + expense);

    TCashboxTable *cashbox = db->Cashbox();
    ASSERT_EQ(cashbox->RecordCount(), 1);
    TTableReadLock cashLock(cashbox);
    cashbox->First();
    // Money leaving the fund is negative: 1 at 100 gives -100. The payment names its expense, and
    // the expense in turn has 100 as sent, which makes it fully paid.
    EXPECT_EQ(cashbox->Money()->Value(), TMoney::FromInt(-100));
    EXPECT_EQ(cashbox->Expense()->Value(), expense);
    EXPECT_EQ(cashbox->Operation()->Value(), operation);
    EXPECT_EQ(cashbox->SourceKind()->Value(), cskExpense);
    TExpensesTable *expenses = db->Expenses();
    TTableReadLock lock(expenses);
    ASSERT_TRUE(expenses->Locate(expense));
    EXPECT_EQ(expenses->SummSent()->Value(), TMoney::FromInt(100));
    EXPECT_EQ(expenses->PayState()->Value(), epsFull);
}

TEST_F(ExpensesTest, BudgetTypeFallsBackToTheCashboxWhenTheBudgetIsOff)
{
    for (bool budgetOn : {true, false}) {
        // The type points to the budget in both passes; only the list of modules differs, so the
        // choice of fund has to depend on whether the budget module is on.
        TIntegerDynArray modules = MoneyTablesModules();
        if (!budgetOn)
            modules.removeAll(ModuleBudget);
        db.reset(); // the table variables go with the old database first
        db = std::make_unique<MoneyTablesDataBase>(modules);
        const TID type = AddType(QStringLiteral("Реклама"), true, efBudget);
        const TID item = db->AddRoom(QStringLiteral("101"));
        const TID expense = db->AddExpense(kExpensesDay, type, 2, 25, item);
        // The two tables are of different classes, so one branch is cast to their common base to
        // give the conditional a single type.
        TCustomCashboxTable *fund =
            budgetOn ? static_cast<TCustomCashboxTable *>(db->Budget()) : db->Cashbox();
        TCustomCashboxTable *other =
            budgetOn ? static_cast<TCustomCashboxTable *>(db->Cashbox()) : db->Budget();
        EXPECT_EQ(other->RecordCount(), 0) << budgetOn;
        ASSERT_EQ(fund->RecordCount(), 1) << budgetOn;
        TTableReadLock lock(fund);
        fund->First();
        // An expense with a room is in the table of item expenses, so the payment refers to it
        // through ItemExpense and not Expense. The amount is 2 at 25, so -50.
        EXPECT_EQ(fund->ItemExpense()->Value(), expense);
        EXPECT_EQ(fund->Money()->Value(), TMoney::FromInt(-50));
    }
}

TEST_F(ExpensesTest, NoPaymentForTypesWithoutBackgroundModeOrWhileImporting)
{
    const TID plain = AddType(QStringLiteral("Обычный"));
    const TID background = AddType(QStringLiteral("Фоновый"), true);
    db->AddExpense(kExpensesDay, plain, 1, 100);
    TExpensesTable *expenses = db->Expenses();
    // Importing is set on the expenses table for the second expense only. Its type has background
    // mode on, so the import alone must hold the payment back; the first one is held back by its
    // type.
    expenses->BeginImporting();
    db->AddExpense(kExpensesDay, background, 1, 100);
    expenses->EndImporting();
    EXPECT_EQ(db->Cashbox()->RecordCount(), 0);
}

TEST_F(ExpensesTest, BudgetKindAndNameFollowTheMoney)
{
    TBudgetTable *budget = db->Budget();
    // Zero is the border case: only an amount below zero is an expense, so 0 counts as income.
    for (qint64 amount : {-250, 0, 400}) {
        TMoneyTransaction t = TMoneyTransaction::Create(kExpensesDay + 0.5);
        t.Money = TMoney::FromInt(amount);
        const TID id = budget->AddPayment(t);
        TTableReadLock lock(budget);
        ASSERT_TRUE(budget->Locate(id));
        EXPECT_EQ(budget->Kind()->Value(), amount < 0 ? ckExpense : ckIncome);
        const QString name = budget->FullName()->Value();
        // The name is built from the kind, the amount and the time of creation, in that order. The
        // middle part is checked with contains, which leaves the text between the parts open.
        EXPECT_TRUE(name.startsWith(amount < 0 ? QStringLiteral("Расход ")
                                               : QStringLiteral("Приход ")))
            << name.toStdString();
        EXPECT_TRUE(name.contains(AmountText(TMoney::FromInt(amount)))) << name.toStdString();
        EXPECT_TRUE(name.endsWith(budget->CreateDateTime()->AsDisplayText()));
    }
}

TEST_F(ExpensesTest, NamesOfExpenses)
{
    const TID parking = AddType(QStringLiteral("Парковка"));
    const TID room = db->AddRoom(QStringLiteral("Люкс"));
    const TID general = db->AddExpense(kExpensesDay, parking, 2, 15);
    // An empty type leaves the name without its first word, so the preposition that follows has to
    // start with a capital letter.
    const TID untyped = db->AddExpense(kExpensesDay, TID(), 1, 5);
    const TID item = db->AddExpense(kExpensesDay, parking, 1, 5, room);
    const TID itemUntyped = db->AddExpense(kExpensesDay, TID(), 1, 5, room);
    const auto name = [&](TTlmTable *ATable, const TID &AID) {
        return ATable->DisplayNameByID(AID);
    };
    TExpensesTable *expenses = db->Expenses();
    {
        TTableReadLock lock(expenses);
        // The name is asked for by ID, but the expected sum is read from the current record, so
        // the table has to stand on the same expense. The item names below contain no sum and need
        // no such step.
        ASSERT_TRUE(expenses->Locate(general));
        EXPECT_EQ(name(expenses, general),
                  QStringLiteral("Парковка на ") + expenses->Summ()->AsDisplayText());
        ASSERT_TRUE(expenses->Locate(untyped));
        EXPECT_EQ(name(expenses, untyped), QStringLiteral("На ") + expenses->Summ()->AsDisplayText());
    }
    EXPECT_EQ(name(db->ItemExpenses(), item), QStringLiteral("Парковка для Люкс"));
    EXPECT_EQ(name(db->ItemExpenses(), itemUntyped), QStringLiteral("Для Люкс"));
}

TEST_F(ExpensesTest, ValuesByRuleAreTheRulesPriceOnTheExpensesDate)
{
    const TID type = AddType(QStringLiteral("Уборка"));
    const TID room = db->AddRoom(QStringLiteral("101"));
    // The price of 75 differs from the default of AddRule, so the value checked below can only be
    // the one given for this rule.
    const TID rule = AddRule(erkRegularNew, 1, type, {room}, {}, 75);
    Run(rule, kExpensesDay);
    TItemExpensesTable *items = db->ItemExpenses();
    TTableReadLock lock(items);
    items->First();
    TVariant count, price;
    // The call works on the current expense and gives its results through the two arguments, which
    // are read only after it has returned true.
    ASSERT_TRUE(items->CalcValuesByRule(count, price));
    EXPECT_EQ(count.ToInteger(), 1);
    EXPECT_DOUBLE_EQ(price.ToFloat(), 75);
    // Without the rule nothing is given.
    {
        TExpenseRulesTable *rules = db->Rules();
        rules->BeginUpdate();
        ASSERT_TRUE(rules->Locate(rule));
        rules->Delete();
        rules->EndUpdate();
    }
    // The expense stays when its rule is deleted. It is made current again so that the next call
    // fails for want of the rule and not of a record.
    items->First();
    EXPECT_FALSE(items->CalcValuesByRule(count, price));
}

TEST_F(ExpensesTest, ReportColumnsForTheTypesActualToday)
{
    const TID water = AddType(QStringLiteral("Вода"));
    const TID rent = AddType(QStringLiteral("Аренда"));
    const TID old = AddType(QStringLiteral("Старый"));
    // Actual until ten days before the fixed today, so this type must get no column.
    EditRecord(db->Types(), old, [&] { db->Types()->ActualTo()->SetValue(kExpensesDay - 10); });
    auto *report = db->Add<ReportStandIn>(QStringLiteral("Report"), QStringLiteral("R9"));
    QStringList names;
    // Each column carries the ID of its type in the field name and the macro, and the name of the
    // type only as its caption, so two types with the same name would still have different
    // columns.
    for (TTlmCurrencyField *field : report->Report->ExpenseByTypes())
        names << field->FieldName() + QLatin1Char('=') + field->Caption() + QLatin1Char('=') +
                     field->Macro();
    // The columns go by name and not by order of adding: water was added first but comes second.
    EXPECT_EQ(names, (QStringList{QStringLiteral("ExpenseByType_%1=Аренда=EXPENSES[%1]").arg(rent),
                                  QStringLiteral("ExpenseByType_%1=Вода=EXPENSES[%1]").arg(water)}));
    // The separator sets the group of type columns apart from what is before it, so only the first
    // one has it.
    EXPECT_TRUE(report->Report->ExpenseByTypes()[0]->Options().Contains(foSeparatorBefore));
    EXPECT_FALSE(report->Report->ExpenseByTypes()[1]->Options().Contains(foSeparatorBefore));
    EXPECT_EQ(report->Report->OtherExpenses()->Macro(), QStringLiteral("OTHEREXPENSES"));
    EXPECT_EQ(report->Report->Expenses()->Macro(), QStringLiteral("EXPENSES"));
}

} // namespace
