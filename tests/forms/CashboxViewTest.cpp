// The cash box and budget sections: rights, commands, the budget beside the
// cash box, income and expense through the payment dialog, and the advance
// to an employee saved as one piece. On a database reopened from its data
// files, the cash box's files read ahead by the start's first timer for the
// section's first opening.
#include "MoneyFormsFixture.h"

#include "TestFolder.h"

#include "base/process/cuApplicationSession.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/storage/unTlmCompound.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/storage/unTlmTableStorage.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"
#include "forms/money/unCashboxView.h"
#include "forms/money/unPaymentForm.h"
#include "../common/Screenshots.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/pickers/unGridForm.h"
#include "shell/unGlobal.h"
#include "shell/unNotifyItems.h"

#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace
{

// The sum of the money of every record.
TMoney Total(TCustomCashboxTable *ATable)
{
    // The callback gets no record as an argument; it reads the money field of the record the loop
    // stands on. An empty table gives the default TMoney, which the budget test uses as zero.
    TMoney sum;
    TTableReadLock lock(ATable);
    ATable->ForEachRead([&] { sum += ATable->Money()->Value(); }, {});
    return sum;
}

// The section of the table opened in AHost as a user opens it, its grid
// filled; nullptr when there is none.
TGridSubForm *OpenSection(TViewsContainer &AContainer, TTlmTable *ATable, QWidget &AHost)
{
    TViewNode *node = AContainer.FindNode(ATable->TableCaption());
    if (!node)
        return nullptr;
    AHost.resize(1000, 420);
    // The layout installs itself on AHost, and Qt refuses a second one on the same widget, so each
    // call needs a host of its own.
    auto *layout = new QVBoxLayout(&AHost);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *sub = qobject_cast<TGridSubForm *>(node->CreateForm(&AHost, {}));
    if (!sub)
        return nullptr;
    // addWidget puts the form under AHost, which then deletes it; the pointer returned is good
    // only while the host lives.
    layout->addWidget(sub);
    sub->show();
    sub->SetFormShowing(true);
    // Twenty rounds of events with 10 ms between them give the form about 200 ms to fill its grid
    // from timers and queued events. No condition is waited for, so the caller has to check the
    // result itself.
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    return sub;
}

// The database comes first among the members and so is destroyed last. The containers are locals
// of the tests, which makes them go before the registry and the notify items they were given.
class CashboxViewTest : public ::testing::Test
{
protected:
    MoneyFormsDataBase db;
    TViewDescriptors registry;
    TNotifyItems notify;

    CashboxViewTest()
    {
        registry.Add(300, ViewClassOf<TCashboxView>());
        registry.Add(305, ViewClassOf<TBudgetView>());
    }
    // The answer is kept outside the fixture, so without this the lambda of one test would still
    // be set when the next one starts.
    ~CashboxViewTest() override { SetPaymentFormAnswer({}); }
    static QStringList Captions(TViewItem *AItem)
    {
        QStringList list;
        for (const TCommand &c : AItem->Commands())
            list << c.Caption;
        return list;
    }
};

// Two containers are built from the same registry, one before and one after the rights and modules
// change. The first lives in its own scope and is gone when the change comes, so the second shows
// what views made under the new rights offer.
TEST_F(CashboxViewTest, FullEditingDecidesTheGridNotTheCommands)
{
    {
        TViewsContainer container(nullptr, &notify);
        container.CreateViewsAndForms(registry);
        TViewItem *item = container.FindItem(db.cashbox);
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->ForceReadOnly());
        EXPECT_TRUE(item->GridFormOptions().Contains(gfoHideAddButton));
        EXPECT_FALSE(item->GridFormOptions().Contains(gfoHideDeleteButton));
        EXPECT_EQ(Captions(item), (QStringList{"Приход", "Расход", "Итого", "Сверка",
                                               "Выдать аванс сотруднику..."}));
        // The budget in the cash box's cell, without its own add button.
        TViewItem *budget = container.FindItem(db.budget);
        ASSERT_NE(budget, nullptr);
        EXPECT_EQ(budget->Cell(), item->Cell());
        EXPECT_TRUE(budget->GridFormOptions().Contains(gfoHideAddButton));
        EXPECT_EQ(Captions(budget), (QStringList{"Приход", "Расход"}));
        // The dictionaries are nodes under the cash box.
        EXPECT_NE(container.FindItem(db.operations), nullptr);
        EXPECT_NE(container.FindItem(db.subtypes), nullptr);
    }
    // The right and the module both go before the second container is made. The grid turns
    // read-only and loses its delete button, while the command list loses just "Сверка"; income,
    // expense, totals and the advance stay.
    db.session.DeniedWrite << QStringLiteral("Cashbox.FullEditing");
    db.Modules.removeAll(ModuleCashboxExam);
    TViewsContainer container(nullptr, &notify);
    container.CreateViewsAndForms(registry);
    TViewItem *item = container.FindItem(db.cashbox);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->ForceReadOnly());
    EXPECT_TRUE(item->GridFormOptions().Contains(gfoHideDeleteButton));
    EXPECT_EQ(Captions(item),
              (QStringList{"Приход", "Расход", "Итого", "Выдать аванс сотруднику..."}));
    // Income and expense still work.
    SetPaymentFormAnswer([](TPaymentFormModel &AModel) {
        AModel.AmountText = QStringLiteral("100");
        return true;
    });
    EXPECT_TRUE(CashboxIncome());
    EXPECT_TRUE(CashboxExpense());
    EXPECT_TRUE(CashboxIncome());
    // The same text "100" is typed each time and the command gives the sign: 100 - 100 + 100
    // leaves 100.
    EXPECT_EQ(Total(db.cashbox), TMoney::FromInt(100));
}

TEST_F(CashboxViewTest, BudgetCommandsWriteTheBudget)
{
    // The answer plays the user: it fills in the model and returns true to accept the dialog or
    // false to cancel it, as the second half of this test does.
    SetPaymentFormAnswer([](TPaymentFormModel &AModel) {
        AModel.AmountText = QStringLiteral("40");
        return true;
    });
    EXPECT_TRUE(BudgetExpense());
    EXPECT_EQ(Total(db.budget), TMoney::FromInt(-40));
    EXPECT_EQ(Total(db.cashbox), TMoney());
    SetPaymentFormAnswer([](TPaymentFormModel &) { return false; });
    EXPECT_FALSE(BudgetIncome());
    EXPECT_EQ(db.budget->RecordCount(), 1);
}

TEST_F(CashboxViewTest, AdvanceWritesExpenseAndSalaryTogether)
{
    const TID boss = db.AddEmployee(QStringLiteral("Начальник"));
    const TID worker = db.AddEmployee(QStringLiteral("Работник"));
    db.session.Employee = boss;
    SetPaymentFormAnswer([](TPaymentFormModel &AModel) {
        EXPECT_TRUE(AModel.Caption.startsWith(QStringLiteral("Аванс для ")));
        AModel.AmountText = QStringLiteral("1500");
        AModel.Notes = QStringLiteral("на дорогу");
        return true;
    });
    auto *salary = static_cast<TSalaryTable *>(SalaryTable);
    ASSERT_TRUE(salary->Active());
    const size_t written = db.Written.size();
    ASSERT_TRUE(CashboxAdvanceToEmployee(worker));
    EXPECT_EQ(db.Written.size(), written + 1) << "one transaction for both records";
    {
        TTableReadLock lock(db.cashbox);
        // In the cash box EmployeeID holds the receiver of the advance. The salary record below
        // has the receiver in Worker and the session's employee, who gives the money, in Employee.
        ASSERT_TRUE(db.cashbox->Locate1(db.cashbox->EmployeeID(), TVariant(worker)));
        EXPECT_EQ(db.cashbox->Money()->Value(), TMoney::FromInt(-1500));
    }
    {
        TTableReadLock lock(salary);
        ASSERT_EQ(salary->RecordCount(), 1);
        salary->First();
        EXPECT_EQ(salary->Kind()->Value(), int(ckPrepay));
        EXPECT_EQ(salary->Worker()->Value(), worker);
        EXPECT_EQ(salary->Employee()->Value(), boss);
        // One typed amount of 1500 ends up with two signs: -1500 in the cash box and 1500 in the
        // salary table.
        EXPECT_EQ(salary->Money()->Value(), TMoney::FromInt(1500));
        EXPECT_EQ(salary->Text()->Value(), QStringLiteral("Аванс"));
        EXPECT_EQ(salary->Notes()->Value(), QStringLiteral("на дорогу"));
    }
    // A salary record that cannot be written leaves no cash-box expense.
    const qint32 cashboxRecords = db.cashbox->RecordCount();
    {
        // The listener throws on the salary table's change notification, so the advance fails
        // while it is being saved. The answer set above still types 1500, which makes the failed
        // try the same advance as the successful one.
        const auto failing = TItfNotifyEvent::Make(
            this, 1, [&](TItfObject *, NativeInt ANotify, NativeInt, NativeInt) {
                if (ANotify == TlmTableNotifyChanges)
                    throw Exception(QStringLiteral("сбой записи"));
            });
        salary->RegisterListener(failing);
        EXPECT_ANY_THROW(CashboxAdvanceToEmployee(worker));
        salary->UnregisterListener(failing);
    }
    EXPECT_EQ(db.cashbox->RecordCount(), cashboxRecords);
    EXPECT_EQ(salary->RecordCount(), 1);
    // Without the salary table the advance is the expense alone.
    db.Modules.removeAll(ModuleSalary);
    salary->UpdateActiveByModules();
    ASSERT_FALSE(salary->Active());
    ASSERT_TRUE(CashboxAdvanceToEmployee(worker));
    EXPECT_EQ(db.cashbox->RecordCount(), cashboxRecords + 1);
    EXPECT_EQ(salary->RecordCount(), 1);
}

TEST_F(CashboxViewTest, Screenshots)
{
    QTemporaryDir work;
    TGlobal global(TCommandLine({QStringLiteral("WorkPath=") + work.path()}));
    SetTableUserSession(&db.session);
    RegisterGridForms();
    const TID living = db.AddOperation(QStringLiteral("Проживание"), true, true, true);
    const TDateTime day = EncodeDate(2026, 12, 12);
    const struct {
        qint64 Money;
        double Hours;
        int Mode;
    } moves[] = {{12500, 9.5, cmCash}, {8300, 11.25, cmCard}, {-2000, 13, cmCash},
                 {4100, 15.5, cmBankTransfer}, {1500, 17, cmClientBalance}, {-700, 19, cmCard}};
    // TDateTime counts days, so the hours are divided by 24: 11.25 puts the move at 11:15 on that
    // day. The mix of signs and cash modes gives the picture income and refunds of several kinds.
    for (const auto &m : moves) {
        TMoneyTransaction t = TMoneyTransaction::Create(day + m.Hours / 24.0);
        t.Money = TMoney::FromInt(m.Money);
        t.CashMode = m.Mode;
        t.Operation = living;
        t.Notes = m.Money < 0 ? QStringLiteral("Возврат гостю") : QString();
        db.AddMoney(db.cashbox, t);
    }
    TViewsContainer container(nullptr, &notify);
    container.CreateViewsAndForms(registry);
    QWidget host;
    TGridSubForm *sub = OpenSection(container, db.cashbox, host);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->Core().Table(), db.cashbox);
    SaveScreenshot(&host, QStringLiteral("money-cashbox-section"), QStringLiteral("screenshots"));
}

// ---- the cash box read ahead on a database reopened from its files

// A user who may read every table but, when told so, the cash box.
class CvReadAheadSession : public TestUserSession
{
public:
    bool CashboxHidden = false;
    bool HasReadAccess(TTlmTable *ATable) override
    {
        // The comparison is with the global table pointer, so the flag takes away the cash box
        // alone and leaves the other tables readable.
        return !(CashboxHidden && ATable == CashboxTable);
    }
};

// The database in the folder with the cash box made (not loaded).
struct CvDiskDataBase {
    std::unique_ptr<TTlmDataBase> Db;
    explicit CvDiskDataBase(const QString &AFolder)
    {
        Db = std::make_unique<TTlmDataBase>(AFolder, QStringLiteral("Data"), nullptr);
        Db->SetDataBaseID(QStringLiteral("CASHAHEAD"));
        Db->SetBackupTransactions(false);
        Db->SetBackupDataFiles(false);
        Db->SetEnabledModules(MoneyFormsModules());
        SetActiveDataBase(Db.get());
        // The call fills the global CashboxTable through its address. Cashbox() and Storage() read
        // that same global, so two of these databases must not exist at the same time.
        Db->CheckTableCreated(&CashboxTable);
    }
    ~CvDiskDataBase()
    {
        // The active database is cleared first, so the global does not point to a database that is
        // being destroyed.
        SetActiveDataBase(nullptr);
        Db.reset();
    }
    TCashboxTable *Cashbox() const { return static_cast<TCashboxTable *>(CashboxTable); }
    TTlmTableStorage *Storage() const { return Db->Storage(CashboxTable); }
};

// The start's first timer reads the cash box's data file ahead while
// nothing has loaded it (never for a user who may not read it), and the
// section's first opening takes it: the grid shows the records saved and
// their sum.
TEST(CashboxReadAhead, TheFirstTimerReadsTheFilesForTheSectionsFirstOpening)
{
    RegisterBusinessFixtureTables();
    TestFolder folder;
    QTemporaryDir work;
    TGlobal global(TCommandLine({QStringLiteral("WorkPath=") + work.path()}));
    RegisterGridForms();
    // The amounts add up to 12500 + 8300 - 2000 + 4100 + 1500 = 24400, the sum expected at the end
    // both in the grid's footer and in the table.
    const qint64 moves[] = {12500, 8300, -2000, 4100, 1500};
    {
        // The scope closes the database once the moves are written, so the cases below start from
        // the files and not from records still in memory.
        CvDiskDataBase made(folder.path());
        TCashboxTable *cashbox = made.Cashbox();
        ASSERT_NE(cashbox, nullptr);
        ASSERT_TRUE(cashbox->Active());
        // CvDiskDataBase makes the table without loading it. The reference keeps it in use while
        // the payments are added and is released before the database closes.
        TTableReference reference(cashbox);
        made.Db->BeginTransaction(etpNormal);
        for (const qint64 money : moves) {
            TMoneyTransaction t = TMoneyTransaction::Create(EncodeDate(2026, 12, 12));
            t.Money = TMoney::FromInt(money);
            t.CashMode = cmCash;
            cashbox->AddPayment(t);
        }
        made.Db->EndTransaction();
    }
    const bool silent = ApplicationSession()->Silent();
    ApplicationSession()->SetSilent(true);
    // Runs between the two openings, when no database of this test has the folder open. Silent
    // mode is switched on for this call and then put back as it was.
    ASSERT_TRUE(CompoundFolder(folder.path(), QStringLiteral("Data"), 0, 0, true, false));
    ApplicationSession()->SetSilent(silent);

    const struct {
        bool Hidden;
        bool ReadAhead;
    } cases[] = {{false, true}, {true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Hidden ? "the cash box hidden from the user" : "the cash box readable");
        CvDiskDataBase db(folder.path());
        TCashboxTable *cashbox = db.Cashbox();
        ASSERT_NE(cashbox, nullptr);
        ASSERT_EQ(cashbox->RefCount(), 0);
        CvReadAheadSession session;
        session.CashboxHidden = c.Hidden;
        TViewDescriptors registry;
        registry.Add(300, ViewClassOf<TCashboxView>());
        TNotifyItems notify;
        TViewsContainer container(nullptr, &notify);
        container.CreateViewsAndForms(registry);
        EXPECT_FALSE(db.Storage()->ReadingFilesAhead());
        container.FirstTimer();
        EXPECT_EQ(db.Storage()->ReadingFilesAhead(), c.ReadAhead);
        if (c.Hidden)
            continue;
        QWidget host;
        TGridSubForm *sub = OpenSection(container, cashbox, host);
        ASSERT_NE(sub, nullptr);
        EXPECT_FALSE(db.Storage()->ReadingFilesAhead());
        // One file taken and one load show that the opening used what the timer had read, and that
        // the table was not loaded a second time on the way to the grid.
        EXPECT_EQ(db.Storage()->FilesTakenAhead(), 1);
        EXPECT_EQ(db.Storage()->LoadCount(), 1);
        EXPECT_EQ(sub->Core().VisibleIDs().size(), qsizetype(std::size(moves)));
        TGridColumn *money = nullptr;
        for (int i = 0; i < sub->Core().Model().ColumnCount(); ++i)
            if (sub->Core().Model().Columns(i)->Data.Field == cashbox->Money())
                money = sub->Core().Model().Columns(i);
        ASSERT_NE(money, nullptr);
        // The footer groups thousands with a no-break space, so 24400 must read as "24", U+00A0,
        // "400"; an ordinary space would not match.
        EXPECT_EQ(sub->Core().FooterText(money), QStringLiteral("24\u00a0400"));
        EXPECT_EQ(Total(cashbox), TMoney::FromInt(24400));
    }
}

} // namespace
