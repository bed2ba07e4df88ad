// Pictures of the back-office sections on a fresh demo database, opened from
// the section tree as the program registers them, and of their dialogs.
#include "../DemoWindowFixture.h"
#include "ScreenshotSaver.h"
#include "backoffice/sections/unActsView.h"
#include "backoffice/sections/unAgreementsView.h"
#include "backoffice/sections/unBSOView.h"
#include "backoffice/sections/unBackOffice.h"
#include "backoffice/rooms/unCleaningForms.h"
#include "backoffice/rooms/unCleaningView.h"
#include "controls/widgets/baComEdit.h"
#include "base/values/cuPeriods.h"
#include "backoffice/rooms/unLocationsCleaningTable.h"
#include "model/persons/unCleaningTables.h"
#include "backoffice/sections/unBackOfficeForms.h"
#include "backoffice/promo/unLoyaltyCardsView.h"
#include "backoffice/promo/unPromoutersView.h"
#include "forms/money/unMoneyForms.h"
#include "model/money/unActsTable.h"
#include "model/money/unAdvertisingCampaignsTable.h"
#include "model/money/unAgreementsTable.h"
#include "model/money/unBSOTable.h"
#include "model/money/unCashRegisterTables.h"
#include "model/money/unLoyaltyCardsTables.h"
#include "model/persons/unPromoutersTable.h"
#include "backoffice/services/unDepotStock.h"
#include "backoffice/expenses/unExpenseForms.h"
#include "backoffice/services/unDepotSubForm.h"
#include "backoffice/promo/unPromoCodeForms.h"
#include "backoffice/services/unSelectServices.h"
#include "backoffice/services/unServiceForm.h"
#include "backoffice/tasks/unTaskForms.h"
#include "backoffice/users/unUserAccessItemForm.h"
#include "backoffice/users/unUserForm.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/edit/unEditFormOnce.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/orders/unOrderForm.h"
#include "forms/persons/unPersonForms.h"
#include "forms/pickers/unGridForm.h"
#include "forms/records/unRecordForms.h"
#include "forms/sheets/unSheetForms.h"
#include "model/money/unPromoCodesTables.h"
#include "model/persons/unTasksTables.h"
#include "model/settings/unGenTable.h"
#include "model/money/unExpensesTables.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "model/rights/unAccessItems.h"
#include "model/rights/unUserSession.h"
#include "model/rights/unUsersTable.h"
#include "orders/tables/unServicesTables.h"
#include "shell/main/unDemoDataBase.h"
#include "shell/main/unFacadeSheets.h"
#include "shell/unInputQueries.h"
#include "shell/unViews.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// Walks through the back-office sections of the demo database and saves a picture of each section
// and its dialogs, one test to a group of sections. Sections are opened by caption in the main
// window; ordinary dialogs are built, executed, saved and closed with ForceClose, while dialogs
// that block their caller go through SaveModal. The pictures themselves are not compared here:
// what can fail is a section that does not open, a missing record or a window that is not found.
// Grids and layouts may finish after a window shows, so several steps run the event loop before
// they save.
class BackOfficePictures : public ::testing::Test, public DemoWindowFixture
{
protected:
    // An unknown login gives an empty ID, not a failure, so a renamed demo user shows up only
    // later, in the form opened for it.
    TID UserOf(const QString &ALogin)
    {
        TTableReadLock lock(UsersTable);
        auto *users = static_cast<TUsersTable *>(UsersTable);
        return users->Locate1(users->Login(), TVariant(ALogin)) ? users->Cur() : TID();
    }
    // Looks the goods up by their exact demo name, again with an empty ID when there is none.
    TID ServiceOf(const QString &AName)
    {
        TTableReadLock lock(ServicesTable);
        return ServicesTable->Locate1(ServicesTable->NameField(), TVariant(AName)) ? ServicesTable->Cur()
                                                                                  : TID();
    }
    // Saves the modal window that the call opens, then closes it.
    void SaveModal(const QString &AName, const std::function<void()> &AOpen)
    {
        // The timer is set before the call, because AOpen does not return until its dialog closes;
        // the timer fires inside the dialog's own event loop. The name is captured by value, since
        // the timer may outlive this call when no dialog opens.
        QTimer::singleShot(50, [this, AName] {
            QWidget *w = QApplication::activeModalWidget();
            EXPECT_NE(w, nullptr) << AName.toStdString();
            if (!w)
                return;
            Shots.Save(w, AName);
            // Closing the dialog ends its loop and lets AOpen return, so without it the test would
            // hang.
            w->close();
        });
        AOpen();
    }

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
    auto *depot = dynamic_cast<TDepotSubForm *>(page);
    ASSERT_NE(depot, nullptr);
    // The stock is counted before a row is chosen, so the selection is made on the finished grid.
    depot->Recount();
    depot->StockGrid()->Core().SetSelectedIDs({ServiceOf(QStringLiteral("Халат банный"))});
    QApplication::processEvents();
    Shots.Save(&Window, QStringLiteral("section-depot"));

    // The same tab is saved for a user with full rights and for one with limited rights, at the
    // same size, so the two pictures can be laid side by side.
    for (const auto &[login, name] : {std::pair{QStringLiteral("1"), QStringLiteral("dialog-user-full")},
                                      std::pair{QStringLiteral("Сергей"), QStringLiteral("dialog-user-limited")}}) {
        auto *form = new TUserForm;
        form->Initialize();
        form->EditForm()->ExecuteEdit(TEditFormParams(UsersTable, UserOf(login)), QStringLiteral("Пользователь"));
        form->EditForm()->SetActiveTabIndex(1);
        form->EditForm()->resize(720, 560);
        Shots.Save(form->EditForm(), name);
        form->EditForm()->ForceClose();
    }

    TAccessItems items;
    // The flags say which restrictions the item can have, and the additions below say which are in
    // force. All four are offered here, but only the execution period is switched on, with two
    // days before.
    TAccessItem *orders = items.Add(QStringLiteral("Orders"), QStringLiteral("Заказы"), 5,
                                    aioCanRestrictByRecordOwner | aioCanRestrictByRecordDate |
                                        aioCanRestrictByExecutionPeriod | aioCanRestrictByMark);
    orders->Read = true;
    TAccessItemAddits addits;
    addits.ExecutionPeriod = true;
    addits.ExecutionDaysBefore = 2;
    TUserAccessItemForm restriction(QStringLiteral("Просмотр Заказы"));
    restriction.Setup(*orders, addits);
    restriction.Form()->show();
    Shots.Save(restriction.Form(), QStringLiteral("dialog-user-restriction"));
    // The form belongs to a local object, so it is only hidden here and goes with that object at
    // the end of the test.
    restriction.Form()->hide();

    SaveModal(QStringLiteral("dialog-depot-receipt"), [&] {
        TIDs added;
        DepotAddFormExecute(QStringLiteral("Добавление Халат банный"),
                            ServiceOf(QStringLiteral("Халат банный")), added);
    });

    auto *service = new TServiceForm;
    // Prepare gives the form its table and has to come before ExecuteEdit, which loads the record.
    service->Prepare(static_cast<TServicesTable *>(ServicesTable));
    service->ExecuteEdit(TEditFormParams(ServicesTable, ServiceOf(QStringLiteral("Питьевая вода 0,5 л"))),
                         QStringLiteral("Услуга или товар"));
    Shots.Save(service, QStringLiteral("dialog-service"));
    service->ForceClose();

    // The picker fills ids when it is accepted; SaveModal closes it instead, so the list is not
    // used.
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
        TTableReadLock lock(TasksTable);
        auto *tasks = static_cast<TTasksTable *>(TasksTable);
        // Keeps the first open task that has a client: the test for an empty ID stops later tasks
        // from replacing it. The client is needed below, where a task is added for that same
        // client.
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
    // Set after ExecuteAdd, so that the choice is made on a form that already holds its starting
    // values.
    adding->SetDeadline(tdkTomorrow);
    Shots.Save(adding, QStringLiteral("dialog-task-add"));
    adding->ForceClose();
    // Added for one client, as from the client's card: the target row names it.
    auto *tasks = static_cast<TTasksTable *>(TasksTable);
    TID client;
    {
        TTableReadLock lock(tasks);
        ASSERT_TRUE(tasks->Locate(first));
        client = tasks->Client()->Value();
    }
    auto *forClient = new TTaskForm;
    // Passing the client field here ties the form to one kind of target, while the initial value
    // below says which client it is.
    forClient->Prepare(tasks, tasks->Client(), {}, {}, true, 0);
    TAddFormParams forClientParams(TasksTable);
    forClientParams.AddInitialValue(tasks->Client(), IDToVar(client));
    forClient->ExecuteAdd(forClientParams, QStringLiteral("Добавление задания"));
    auto *targetRow = dynamic_cast<TEditWrap *>(forClient->TargetRow());
    ASSERT_NE(targetRow, nullptr);
    // The row must show the client's display name, not the ID that was passed in.
    EXPECT_EQ(targetRow->Edit()->text(), ClientsTable->DisplayNameByID(client));
    Shots.Save(forClient, QStringLiteral("dialog-task-add-for-client"));
    forClient->ForceClose();
    // The templates for finishing a task are one text with a template on each line, so this stores
    // two. They are posted and the transaction is ended before the finishing form opens, so that
    // the form can offer them.
    Window.DataBase()->BeginTransaction(etpNormal);
    {
        TTableUpdateLock lock(Gen(), true);
        Gen()->First();
        Gen()->Edit();
        Gen()->TaskFinishTemplates()->SetAsVariant(
            TVariant(QStringLiteral("Сделано, замечаний нет\nСделано частично, нужен мастер")));
        Gen()->Post();
    }
    Window.DataBase()->EndTransaction();
    TEditFormParams params(TasksTable, first);
    // The moment is fixed instead of taken from the clock, so the picture shows the same time on
    // each run; 0.6 of a day is 14:24.
    TaskFormExecuteEditFinishing(params, EncodeDate(2026, 12, 13) + 0.6);
    // Found first and saved after: saving runs the event loop, which frees
    // the windows closed before.
    TTaskForm *finishing = NewestVisibleWindow<TTaskForm>();
    ASSERT_NE(finishing, nullptr);
    Shots.Save(finishing, QStringLiteral("dialog-task-finish"));
    finishing->ForceClose();
    auto *tmpl = new TTaskTemplateForm;
    tmpl->Build(static_cast<TTaskTemplatesTable *>(TaskTemplatesTable));
    tmpl->ExecuteAdd(TAddFormParams(TaskTemplatesTable), QStringLiteral("Добавление шаблона задания"));
    Shots.Save(tmpl, QStringLiteral("dialog-task-template"));
    tmpl->ForceClose();
    auto *rule = new TTaskRuleForm;
    rule->Build(static_cast<TTaskRulesTable *>(TaskRulesTable));
    rule->ExecuteAdd(TAddFormParams(TaskRulesTable), QStringLiteral("Добавление правила"));
    // The event is chosen after ExecuteAdd, so the picture shows the rule with the fields of a
    // finished task and not those of the starting event.
    rule->SelectEvent(TriggerTaskFinished);
    Shots.Save(rule, QStringLiteral("dialog-task-rule"));
    rule->ForceClose();
}

TEST_F(BackOfficePictures, CleaningPictures)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    ASSERT_TRUE(CleaningTable && CleaningTable->Active());
    // A table may have a separate caption for the tree. The same text is used to find the node and
    // to open the section, so both must come from here.
    const auto caption = [](TTlmTable *ATable) {
        return ATable->ViewNodeCaption().isEmpty() ? ATable->TableCaption() : ATable->ViewNodeCaption();
    };
    // "Уборка" holds its four tables.
    TViewNode *root = Window.ViewsContainer()->FindNode(caption(CleaningTable));
    ASSERT_NE(root, nullptr);
    QList<TTlmTable *> under;
    // NextAbsolute goes on through the whole tree, so IsOwnerOf ends the walk when it leaves this
    // branch. Deeper nodes are still passed on the way, and the owner check keeps only the direct
    // ones; nodes without an item are skipped.
    for (TNode *sub = root->FirstSub(); sub && root->IsOwnerOf(sub); sub = sub->NextAbsolute())
        if (auto *node = static_cast<TViewNode *>(sub); node->Owner() == root && node->Item())
            under << node->Item()->Table();
    // The order is compared too, not only which tables are there.
    EXPECT_EQ(under, (QList<TTlmTable *>{CleanersTable, CleaningTypesTable, CleaningZonesTable,
                                          CleaningRulesTable}));
    ASSERT_NE(Open(caption(CleaningTable)), nullptr);
    Shots.Save(&Window, QStringLiteral("section-cleaning"));
    for (TTlmTable *table : {CleanersTable, CleaningTypesTable, CleaningZonesTable, CleaningRulesTable}) {
        QWidget *section = Open(caption(table));
        ASSERT_NE(section, nullptr);
        // A dictionary's grid fills a moment after it shows.
        QElapsedTimer wait;
        wait.start();
        // Waits for the first fill, but no longer than 2 seconds, so a grid that never fills gives
        // an empty picture instead of a hanging test. A section that is not a grid is saved at
        // once.
        if (auto *grid = dynamic_cast<TGridSubForm *>(section))
            while (grid->Core().FillCount() == 0 && wait.elapsed() < 2000)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
        Shots.Save(&Window, QStringLiteral("section-cleaning-") + table->TableName().toLower());
    }

    const TDateTime today = LocalDateToday();
    {
        // Each of these dialogs lives in a block of its own, so it is destroyed before the next
        // one is shown.
        TCleaningModeForm mode(&Window);
        mode.setWindowTitle(QStringLiteral("Уборка"));
        mode.ceDate->setText(DateToText(today));
        mode.show();
        QApplication::processEvents();
        Shots.Save(&mode, QStringLiteral("dialog-cleaning-mode"));
    }
    {
        TCleaningForm assign(true, today, LocalDateTimeNow(), &Window);
        assign.resize(980, 640);
        assign.show();
        QApplication::processEvents();
        Shots.Save(&assign, QStringLiteral("dialog-cleaning-assign"));
        // The dialog was shown without a loop of its own, so it is ended by hand, and as rejected:
        // nothing chosen in it is accepted.
        assign.done(QDialog::Rejected);
    }
    const QList<TCleaningBatch> batches =
        CleaningBatchesOfDate(static_cast<TCleaningTable *>(CleaningTable), today);
    // The next dialog needs an existing batch, so the demo data must hold cleaning for the current
    // day.
    ASSERT_FALSE(batches.isEmpty());
    {
        // The time of the first batch tells the form which assignment to show; a time of now, as
        // used above, is for a new one.
        TCleaningForm done(false, today, batches.first().SetDateTime, &Window);
        done.resize(980, 640);
        done.show();
        QApplication::processEvents();
        Shots.Save(&done, QStringLiteral("dialog-cleaning-done"));
        done.done(QDialog::Rejected);
    }
    auto *zones = static_cast<TCleaningZonesTable *>(CleaningZonesTable);
    TID hall, floor;
    {
        TTableReadLock lock(zones);
        // Sorts the zones in one pass: an independent zone goes to hall, another one to floor.
        // Later zones replace earlier ones, so each name ends with the last zone of its kind.
        for (zones->First(); !zones->Eof(); zones->Next())
            (zones->Independent()->Value() ? hall : floor) = zones->Cur();
    }
    for (const auto &[zone, name] : {std::pair{floor, QStringLiteral("dialog-cleaning-rule")},
                                     std::pair{hall, QStringLiteral("dialog-cleaning-rule-hall")}}) {
        auto *rule = new TCleaningRuleForm;
        // The zone is given twice: Prepare shapes the form for it, and the initial value below
        // puts it into the new record.
        rule->Prepare(static_cast<TCleaningRulesTable *>(CleaningRulesTable), zone);
        TAddFormParams params(CleaningRulesTable);
        params.AddInitialValue(static_cast<TCleaningRulesTable *>(CleaningRulesTable)->CleaningZone(),
                               TVariant(zone));
        rule->ExecuteAdd(params, QStringLiteral("Добавление правила уборки"));
        Shots.Save(rule, name);
        rule->ForceClose();
    }
}

TEST_F(BackOfficePictures, OfficePictures)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    // The table pointers are read when the test runs, after the fixture has set up the database. A
    // static array filled earlier could hold pointers that are not set yet.
    const struct {
        TTlmTable *Table;
        const char *Name;
    } sections[] = {
        {PromoutersTable, "section-agents"},      {AdvertisingCampaignsTable, "section-campaigns"},
        {LoyaltyCardsTable, "section-loyalty-cards"}, {ActsTable, "section-acts"},
        {AgreementsTable, "section-agreements"},  {BSOTable, "section-bso"},
        {CPOSChecksTable, "section-slips"},
    };
    for (const auto &s : sections) {
        // The pointer is tested before Active is called on it, and the name in the message tells
        // which section failed.
        ASSERT_TRUE(s.Table && s.Table->Active()) << s.Name;
        ASSERT_NE(Open(s.Table->TableCaption()), nullptr) << s.Name;
        // Gives the grid time to fill before the picture; all sections get the same 300 ms.
        Pump(300);
        Shots.Save(&Window, QString::fromLatin1(s.Name));
    }
    // An empty table gives an empty ID instead of the value of a row that is not there.
    const auto first = [](TTlmTable *ATable) {
        TTableReadLock lock(ATable);
        ATable->First();
        return ATable->Eof() ? TID() : ATable->Cur();
    };
    // Takes a form that is already executed and closes it at the end, so the caller must not use
    // the pointer afterwards. The common size keeps the dialogs' pictures alike.
    const auto shot = [&](TEditForm *AForm, const char *AName) {
        AForm->resize(640, 480);
        QApplication::processEvents();
        Shots.Save(AForm, QString::fromLatin1(AName));
        AForm->ForceClose();
    };
    {
        auto *form = BuildEditForm<TPromouterForm>(PromoutersTable);
        form->ExecuteEdit(TEditFormParams(PromoutersTable, first(PromoutersTable)), QStringLiteral("Агент"));
        shot(form, "dialog-agent");
    }
    {
        auto *form = BuildEditForm<TAdvertisingCampaignForm>(AdvertisingCampaignsTable);
        form->ExecuteEdit(TEditFormParams(AdvertisingCampaignsTable, first(AdvertisingCampaignsTable)),
                          QStringLiteral("Рекламная кампания"));
        shot(form, "dialog-campaign");
    }
    {
        auto *form = BuildEditForm<TActForm>(ActsTable);
        form->ExecuteEdit(TEditFormParams(ActsTable, first(ActsTable)), QStringLiteral("Акт"));
        shot(form, "dialog-act");
    }
    {
        // Built by hand and not through BuildEditForm, because the Build of this form takes a
        // second argument.
        auto *form = new TAgreementForm;
        form->Build(AgreementsTable, false);
        form->ExecuteEdit(TEditFormParams(AgreementsTable, first(AgreementsTable)), QStringLiteral("Договор"));
        shot(form, "dialog-agreement");
    }
    {
        auto *form = BuildEditForm<TCPOSCheckForm>(CPOSChecksTable);
        form->ExecuteEdit(TEditFormParams(CPOSChecksTable, first(CPOSChecksTable)), QStringLiteral("Слип"));
        shot(form, "dialog-slip");
    }
    {
        auto *form = BuildEditForm<TLoyaltyCardForm>(LoyaltyCardsTable);
        form->ExecuteEdit(TEditFormParams(LoyaltyCardsTable, first(LoyaltyCardsTable)),
                          QStringLiteral("Карта лояльности"));
        shot(form, "dialog-loyalty-card");
    }
    // This dialog blocks until it is closed, so it goes through SaveModal and not through shot.
    SaveModal(QStringLiteral("dialog-loyalty-cards-batch"), [&] {
        TIDs added;
        AddLoyaltyCardsFormExecute(QStringLiteral("Добавление множества карт лояльности"), added);
    });
}

TEST_F(BackOfficePictures, PromoCodesPictures)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    ASSERT_TRUE(PromoCodesTable && PromoCodesTable->Active());
    ASSERT_NE(Open(PromoCodesTable->TableCaption()), nullptr);
    // The grid fills just after it shows.
    Pump(200);
    Shots.Save(&Window, QStringLiteral("section-promocodes"));
    auto first = [](TTlmTable *ATable) {
        TTableReadLock lock(ATable);
        ATable->First();
        return ATable->Cur();
    };
    // The three promo code forms follow one order: Build makes the rows for the table, ExecuteEdit
    // loads the record, and only then is there something to save.
    auto *code = new TPromoCodeForm;
    code->Build(static_cast<TPromoCodesTable *>(PromoCodesTable));
    code->ExecuteEdit(TEditFormParams(PromoCodesTable, first(PromoCodesTable)), QStringLiteral("Промокод"));
    Shots.Save(code, QStringLiteral("dialog-promocode"));
    code->ForceClose();
    auto *tmpl = new TPromoCodeTemplateForm;
    tmpl->Build(static_cast<TPromoCodeTemplatesTable *>(PromoCodeTemplatesTable));
    tmpl->ExecuteEdit(TEditFormParams(PromoCodeTemplatesTable, first(PromoCodeTemplatesTable)),
                      QStringLiteral("Шаблон промокода"));
    Shots.Save(tmpl, QStringLiteral("dialog-promocode-template"));
    tmpl->ForceClose();
    auto *rule = new TPromoCodeRuleForm;
    rule->Build(static_cast<TPromoCodeRulesTable *>(PromoCodeRulesTable));
    rule->ExecuteEdit(TEditFormParams(PromoCodeRulesTable, first(PromoCodeRulesTable)), QStringLiteral("Правило"));
    Shots.Save(rule, QStringLiteral("dialog-promocode-rule"));
    rule->ForceClose();
    SaveModal(QStringLiteral("dialog-promocode-question"), [] {
        TID id;
        SelectPromoCodeFormExecute({}, {}, id);
    });
    // The limits are passed by address. They are locals of the same lambda, which does not end
    // until the query closes, so the pointers stay valid while the dialog is open.
    SaveModal(QStringLiteral("dialog-promocodes-count"), [] {
        int count = 10;
        const int minimum = 1, maximum = 10000;
        IntegerInputQuery(QStringLiteral("Добавление набора промокодов"),
                          QStringLiteral("Количество (не более 10 000)"), count, &minimum, &maximum);
    });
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
        // Looks for an expense with 0 < sent < total, so that the form has both payments and a
        // remainder to show. The null check comes first, since an expense without payments may
        // have no sum at all. The last match wins.
        for (expenses->First(); !expenses->Eof(); expenses->Next())
            if (!expenses->SummSent()->IsNull() && expenses->SummSent()->Value() > TMoney() &&
                expenses->SummSent()->Value() < expenses->Summ()->Value())
                paidInPart = expenses->Cur();
    }
    ASSERT_FALSE(paidInPart.isEmpty());
    // The argument is a null pointer used only for its type: the lambda deduces the form class
    // from it and never reads it. The result is the last visible top-level window of that class,
    // or null when none is shown.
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
    // The payments page may be absent from the form, so the pointer is checked before the tab is
    // switched.
    ASSERT_NE(expense->PaymentsTab(), nullptr);
    expense->SetActiveTab(expense->PaymentsTab());
    Shots.Save(expense, QStringLiteral("dialog-expense-payments"));
    expense->ForceClose();
    auto *rules = static_cast<TExpenseRulesTable *>(ExpenseRulesTable);
    // The kind is set as an initial value before the form opens, and its number goes into the
    // picture's name, so the two pictures do not overwrite each other.
    for (int kind : {int(erkRegularNew), int(erkCopyPrevious)}) {
        TAddFormParams adding(rules);
        adding.AddInitialValue(rules->Kind(), TVariant(kind));
        ExpenseRuleFormExecuteAdd(adding);
        auto *rule = shown(static_cast<TExpenseRuleForm *>(nullptr));
        ASSERT_NE(rule, nullptr);
        Shots.Save(rule, QStringLiteral("dialog-expense-rule-%1").arg(kind));
        // Closed before the next turn, so that shown cannot return the form of the previous kind.
        rule->ForceClose();
    }
    // This form is created directly, so no lookup among the open windows is needed; it is still
    // closed by ForceClose like the others.
    auto *type = new TExpenseTypeForm;
    type->Build(static_cast<TExpenseTypesTable *>(ExpenseTypesTable));
    type->ExecuteAdd(TAddFormParams(ExpenseTypesTable), QStringLiteral("Добавление вида расхода"));
    Shots.Save(type, QStringLiteral("dialog-expense-type"));
    type->ForceClose();
}
