// Pictures of the back-office sections on a fresh demo database, opened from
// the section tree as the program registers them, and of their dialogs.
#include "MainFormFixture.h"
#include "ScreenshotSaver.h"
#include "backoffice/unBackOffice.h"
#include "backoffice/unDepotStock.h"
#include "backoffice/unExpenseForms.h"
#include "backoffice/unDepotSubForm.h"
#include "backoffice/unSelectServices.h"
#include "backoffice/unServiceForm.h"
#include "backoffice/unTaskForms.h"
#include "backoffice/unUserAccessItemForm.h"
#include "backoffice/unUserForm.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/edit/unEditFormOnce.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/orders/unOrderForm.h"
#include "forms/persons/unPersonForms.h"
#include "forms/pickers/unGridForm.h"
#include "forms/records/unRecordForms.h"
#include "forms/sheets/unSheetForms.h"
#include "model/money/unExpensesTables.h"
#include "model/persons/unTasksTables.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "model/rights/unAccessItems.h"
#include "model/rights/unUserSession.h"
#include "model/rights/unUsersTable.h"
#include "orders/unServicesTables.h"
#include "shell/main/unDemoDataBase.h"
#include "shell/main/unFacadeSheets.h"
#include "shell/unViews.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// Takes pictures of the back-office sections and their dialogs on a demo database. The fixture
// registers the forms, shows the main window and opens the database; each test then checks for
// working mode, opens sections through Open and saves the whole window. Dialogs follow one at a
// time: a form is prepared, opened on a record, saved under its picture name and closed before the
// next. UserOf and ServiceOf turn visible names into the record identifiers that those dialogs
// need. MainFormFixture is a base and Window a member, so the base is set up before the window and
// outlives it.
class BackOfficePictures : public ::testing::Test, public MainFormFixture
{
protected:
    BackOfficePictures()
    {
        // The registrations run before the database is opened, so the sections and dialogs that
        // the tests open later find their forms in place.
        RegisterGridForms();
        RegisterRecordForms();
        RegisterBackOffice();
        RegisterSheetForms();
        RegisterEditForms();
        RegisterOrderForms();
        RegisterPersonForms();
        Window.resize(1280, 800);
        // Login mode is set before the window is shown. The tests assert amWorking first, so
        // OpenDemoDataBase is what must carry the window from login to working mode.
        Window.SetLoginMode();
        Window.show();
        OpenDemoDataBase(Window);
    }
    ~BackOfficePictures() override
    {
        // Outside a running event loop processEvents does not deliver deferred deletions, so they
        // are sent explicitly. One deletion can queue another, hence the repeated rounds, all
        // while Window is still alive.
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        Window.close();
    }
    // The section of that caption opened as the section tree opens it.
    QWidget *Open(const QString &ACaption)
    {
        TViewNode *node = Window.ViewsContainer()->FindNode(ACaption);
        // EXPECT is used because gtest's ASSERT macros cannot return from a function that has a
        // result. The failure is recorded here, and the null result lets the caller stop with its
        // own ASSERT.
        EXPECT_NE(node, nullptr) << ACaption.toStdString();
        if (!node)
            return nullptr;
        Window.NavigateToItem(true, false, {}, {}, node->Item(), false);
        // Events queued by the navigation are handled before the active tab is read and a picture
        // is taken.
        QApplication::processEvents();
        return Window.ActiveTabForm() ? Window.ActiveTabForm()->Form() : nullptr;
    }
    TID UserOf(const QString &ALogin)
    {
        // The lock covers both the search and the reading of Cur, because Cur is the record on
        // which Locate1 left the table. An unknown login gives an empty TID.
        TTableReadLock lock(UsersTable);
        auto *users = static_cast<TUsersTable *>(UsersTable);
        return users->Locate1(users->Login(), TVariant(ALogin)) ? users->Cur() : TID();
    }
    TID ServiceOf(const QString &AName)
    {
        // Works as UserOf does, by the name field; the name must match the demo data exactly,
        // otherwise the result is an empty TID.
        TTableReadLock lock(ServicesTable);
        return ServicesTable->Locate1(ServicesTable->NameField(), TVariant(AName)) ? ServicesTable->Cur()
                                                                                  : TID();
    }
    // Saves the modal window that the call opens, then closes it.
    void SaveModal(const QString &AName, const std::function<void()> &AOpen)
    {
        // The timer is armed before AOpen because a modal dialog runs its own event loop and AOpen
        // returns only after the dialog closes. The callback fires inside that loop, and its
        // close() is what lets AOpen return. The name is captured by value, since the callback
        // runs later.
        QTimer::singleShot(50, [this, AName] {
            QWidget *w = QApplication::activeModalWidget();
            EXPECT_NE(w, nullptr) << AName.toStdString();
            if (!w)
                return;
            Shots.Save(w, AName);
            w->close();
        });
        AOpen();
    }

    TMainForm Window;
    ScreenshotSaver Shots;
};

} // namespace

TEST_F(BackOfficePictures, Pictures)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    ASSERT_NE(Open(QStringLiteral("Пользователи")), nullptr);
    Shots.Save(&Window, QStringLiteral("section-users"));
    ASSERT_NE(Open(ServicesTable->TableCaption()), nullptr);
    Shots.Save(&Window, QStringLiteral("section-services"));
    QWidget *page = Open(QStringLiteral("Склад"));
    // The cast gives null both for a section that did not open and for a page of another type, so
    // one assertion covers both.
    auto *depot = dynamic_cast<TDepotSubForm *>(page);
    ASSERT_NE(depot, nullptr);
    depot->Recount();
    depot->StockGrid()->Core().SetSelectedIDs({ServiceOf(QStringLiteral("Халат банный"))});
    // Lets the grid handle what the selection queued, so that the picture shows the selected row.
    QApplication::processEvents();
    Shots.Save(&Window, QStringLiteral("section-depot"));

    for (const auto &[login, name] : {std::pair{QStringLiteral("1"), QStringLiteral("dialog-user-full")},
                                      std::pair{QStringLiteral("Сергей"), QStringLiteral("dialog-user-limited")}}) {
        // The test does not delete the form itself; deferred deletions still queued after
        // ForceClose are run by the fixture's destructor.
        auto *form = new TUserForm;
        form->Initialize();
        form->EditForm()->ExecuteEdit(TEditFormParams(UsersTable, UserOf(login)), QStringLiteral("Пользователь"));
        form->EditForm()->SetActiveTabIndex(1);
        form->EditForm()->resize(720, 560);
        Shots.Save(form->EditForm(), name);
        form->EditForm()->ForceClose();
    }

    TAccessItems items;
    // The item permits four kinds of restriction, while the additions below switch on just one of
    // them, the execution period, with 2 days before.
    TAccessItem *orders = items.Add(QStringLiteral("Orders"), QStringLiteral("Заказы"), 5,
                                    aioCanRestrictByRecordOwner | aioCanRestrictByRecordDate |
                                        aioCanRestrictByExecutionPeriod | aioCanRestrictByMark);
    orders->Read = true;
    TAccessItemAddits addits;
    addits.ExecutionPeriod = true;
    addits.ExecutionDaysBefore = 2;
    // This form lives on the stack, so its window is shown without blocking and hidden again
    // before the scope ends.
    TUserAccessItemForm restriction(QStringLiteral("Просмотр Заказы"));
    restriction.Setup(*orders, addits);
    restriction.Form()->show();
    Shots.Save(restriction.Form(), QStringLiteral("dialog-user-restriction"));
    restriction.Form()->hide();

    SaveModal(QStringLiteral("dialog-depot-receipt"), [&] {
        // The call needs a list for its result, but nothing reads it: SaveModal closes the dialog
        // instead of filling it in.
        TIDs added;
        DepotAddFormExecute(QStringLiteral("Добавление Халат банный"),
                            ServiceOf(QStringLiteral("Халат банный")), added);
    });

    auto *service = new TServiceForm;
    service->Prepare(static_cast<TServicesTable *>(ServicesTable));
    // ExecuteEdit returns with the form still open, so the picture is taken right after it and
    // SaveModal is not needed.
    service->ExecuteEdit(TEditFormParams(ServicesTable, ServiceOf(QStringLiteral("Питьевая вода 0,5 л"))),
                         QStringLiteral("Услуга или товар"));
    Shots.Save(service, QStringLiteral("dialog-service"));
    service->ForceClose();

    SaveModal(QStringLiteral("dialog-services-picker"), [&] {
        TIDs ids;
        SelectServices(QStringLiteral("Выберите услуги и товары"), true, {}, nullptr, ids);
    });
}

TEST_F(BackOfficePictures, TasksPictures)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    ASSERT_TRUE(TasksTable && TasksTable->Active());
    ASSERT_NE(Open(TasksTable->TableCaption()), nullptr);
    Shots.Save(&Window, QStringLiteral("section-tasks"));
    TID first, finished;
    {
        // The inner block ends the lock with the scan, before any form is opened on the table.
        TTableReadLock lock(TasksTable);
        auto *tasks = static_cast<TTasksTable *>(TasksTable);
        for (tasks->First(); !tasks->Eof(); tasks->Next()) {
            if (tasks->Finished()->Value())
                finished = tasks->Cur();
            else if (first.isEmpty() && !tasks->Client()->Value().isEmpty())
                first = tasks->Cur();
        }
    }
    ASSERT_FALSE(first.isEmpty());
    auto *adding = new TTaskForm;
    adding->Prepare(static_cast<TTasksTable *>(TasksTable), nullptr, {}, {}, true, 0);
    adding->ExecuteAdd(TAddFormParams(TasksTable), QStringLiteral("Добавление задания"));
    adding->SetDeadline(tdkTomorrow);
    Shots.Save(adding, QStringLiteral("dialog-task-add"));
    adding->ForceClose();
    TEditFormParams params(TasksTable, first);
    // The fraction is a part of a day: 0.6 is 14.4 hours, or 14:24. A fixed moment keeps the
    // picture independent of the clock.
    TaskFormExecuteEditFinishing(params, EncodeDate(2026, 12, 13) + 0.6);
    // The call does not hand back its form, so it is looked up among the top-level windows. The
    // visibility test passes over forms that are closed but not yet destroyed, such as the adding
    // form above.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TTaskForm *>(widget); form && form->isVisible()) {
            Shots.Save(form, QStringLiteral("dialog-task-finish"));
            form->ForceClose();
        }
    auto *tmpl = new TTaskTemplateForm;
    tmpl->Build(static_cast<TTaskTemplatesTable *>(TaskTemplatesTable));
    tmpl->ExecuteAdd(TAddFormParams(TaskTemplatesTable), QStringLiteral("Добавление шаблона задания"));
    Shots.Save(tmpl, QStringLiteral("dialog-task-template"));
    tmpl->ForceClose();
    auto *rule = new TTaskRuleForm;
    rule->Build(static_cast<TTaskRulesTable *>(TaskRulesTable));
    rule->ExecuteAdd(TAddFormParams(TaskRulesTable), QStringLiteral("Добавление правила"));
    rule->ChooseEvent(TriggerTaskFinished);
    Shots.Save(rule, QStringLiteral("dialog-task-rule"));
    rule->ForceClose();
}

TEST_F(BackOfficePictures, ExpensesPictures)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    ASSERT_TRUE(ExpensesTable && ExpensesTable->Active());
    ASSERT_NE(Open(ExpensesTable->TableCaption()), nullptr);
    Shots.Save(&Window, QStringLiteral("section-expenses"));
    TID paidInPart;
    {
        auto *expenses = static_cast<TExpensesTable *>(ExpensesTable);
        TTableReadLock lock(expenses);
        // Looks for an expense paid in part. For a sum of 1000, a sent amount that is null, zero
        // or 1000 is passed over and 400 qualifies; the null test comes before the value is
        // compared. The last match wins.
        for (expenses->First(); !expenses->Eof(); expenses->Next())
            if (!expenses->SummSent()->IsNull() && expenses->SummSent()->Value() > TMoney() &&
                expenses->SummSent()->Value() < expenses->Summ()->Value())
                paidInPart = expenses->Cur();
    }
    ASSERT_FALSE(paidInPart.isEmpty());
    // The argument is a null pointer that only carries the form's type and is never dereferenced.
    // The result is the last visible top-level form of that type, or null when there is none.
    const auto shown = [](auto *ANone) {
        using TForm = std::remove_pointer_t<decltype(ANone)>;
        TForm *found = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TForm *>(widget); form && form->isVisible())
                found = form;
        return found;
    };
    TEditFormParams params(ExpensesTable, paidInPart);
    ExpenseFormExecuteEdit(params);
    auto *expense = shown(static_cast<TExpenseForm *>(nullptr));
    ASSERT_NE(expense, nullptr);
    Shots.Save(expense, QStringLiteral("dialog-expense"));
    ASSERT_NE(expense->PaymentsTab(), nullptr);
    expense->SetActiveTab(expense->PaymentsTab());
    Shots.Save(expense, QStringLiteral("dialog-expense-payments"));
    expense->ForceClose();
    auto *rules = static_cast<TExpenseRulesTable *>(ExpenseRulesTable);
    for (int kind : {int(erkRegularNew), int(erkCopyPrevious)}) {
        TAddFormParams adding(rules);
        // The kind is preset before the form opens, so each pass shows the form for its own kind
        // of rule.
        adding.AddInitialValue(rules->Kind(), TVariant(kind));
        ExpenseRuleFormExecuteAdd(adding);
        auto *rule = shown(static_cast<TExpenseRuleForm *>(nullptr));
        ASSERT_NE(rule, nullptr);
        // The picture's name ends in the enumerator's number, so renumbering the kinds renames the
        // pictures.
        Shots.Save(rule, QStringLiteral("dialog-expense-rule-%1").arg(kind));
        // Closing within the pass matters: with two visible rule forms, shown could not tell which
        // one belongs to the current kind.
        rule->ForceClose();
    }
    auto *type = new TExpenseTypeForm;
    type->Build(static_cast<TExpenseTypesTable *>(ExpenseTypesTable));
    type->ExecuteAdd(TAddFormParams(ExpenseTypesTable), QStringLiteral("Добавление вида расхода"));
    Shots.Save(type, QStringLiteral("dialog-expense-type"));
    type->ForceClose();
}
