// The person card's list tabs on the program's own database: a new client
// has no orders tab, the balance summary and its period, the loyalty-card
// picker of cards without an owner, and the verification act offered for
// companies only.
#include "../engine/TlmTableFixture.h"
#include "MainFormFixture.h"
#include "ScreenshotSaver.h"
#include "base/net/cuDateTimeObject.h"
#include "base/values/cuMoneyText.h"
#include "controls/widgets/baUserButtons.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/edit/unEditForm.h"
#include "forms/grid/unGridColumns.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/messaging/unMessagingWaveSubForm.h"
#include "forms/orders/unOrderBatchHooks.h"
#include "forms/persons/unPersonForm.h"
#include "forms/persons/unPersonForms.h"
#include "forms/pickers/unGridForm.h"
#include "model/money/unAgreementsTable.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unLoyaltyCardsTables.h"
#include "model/money/unMoneyTransaction.h"
#include "model/money/unPromoCodesTables.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unTasksTables.h"
#include "orders/tables/unOrdersTable.h"
#include "shell/main/unFacadeSheets.h"
#include "shell/main/unMainForm.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// Person cards are opened through the tables' own form procedures on a window logged in for the
// test, then checked through their tabs, grids, commands and dialogs. The fixture supplies the
// account, the enabled modules and the helpers that add clients and pick out the card just opened.
// After activating a tab, a test waits for its grid with the event loop running before it reads
// anything. Modal dialogs are answered by a zero timer queued ahead of the call that blocks.
// Cards, tables and global hooks have to go in a fixed order, which the destructor keeps.
constexpr int PctModuleBalance = 47;
constexpr int PctModuleVerificationAct = 8194;
constexpr int PctModuleLoyaltyCards = 50;
constexpr int PctModuleClientsOfTasks = 16777216;

class PersonCardTabs : public ::testing::Test, public MainFormFixture
{
protected:
    // The forms are registered before any card is asked for, and the modules are extended only
    // after the working mode is tried, on the database the window then has. The result of
    // TrySetWorkingMode is not looked at here; a test that relies on it asserts amWorking on its
    // first line.
    PersonCardTabs()
    {
        RegisterGridForms();
        RegisterPersonForms();
        Window.resize(1100, 700);
        Window.SetLoginMode();
        Window.show();
        Account = AddLocalAccount(QStringLiteral("Cards"));
        Window.TrySetWorkingMode(Account, QStringLiteral("1"), QStringLiteral("1"));
        TIntegerDynArray modules = Window.DataBase()->EnabledModules();
        modules << PctModuleBalance << PctModuleVerificationAct << PctModuleLoyaltyCards;
        Window.DataBase()->SetEnabledModules(modules);
        // Setting the module list is followed by an explicit update, which lets the table work out
        // again whether it is active. Without it the table could keep the state it had under the
        // old list.
        if (LoyaltyCardsTable)
            LoyaltyCardsTable->UpdateActiveByModules();
    }
    // Takes the open cards down step by step: close the edit windows, let pending events run,
    // delete what is left of the windows, then what is left of their cards, and only then close
    // the main window with its database.
    ~PersonCardTabs() override
    {
        // Guarded pointers, because closing one window or pumping events may delete others in the
        // list. A deleted one reads as null and is passed over.
        QList<QPointer<TEditForm>> windows;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<TEditForm *>(widget))
                windows << window;
        for (const QPointer<TEditForm> &window : std::as_const(windows))
            if (window)
                window->ForceClose();
        Pump(20);
        // The cards and their list grids go before the database's tables.
        QList<QPointer<QObject>> cards;
        // The cards are noted before their windows are deleted, since they are reached through the
        // window. A card that goes together with its window turns null here, and deleting null
        // does nothing.
        for (const QPointer<TEditForm> &window : std::as_const(windows))
            if (window)
                cards << window->SatelliteForm();
        for (const QPointer<TEditForm> &window : std::as_const(windows))
            delete window.data();
        for (const QPointer<QObject> &card : std::as_const(cards))
            delete card.data();
        // The verification test's hook refers to locals of a test body that has already ended, so
        // it must not stay behind for a later test.
        PersonFormHooks().VerificationAct = {};
        Window.close();
    }
    // Walks the application's top-level windows and keeps the person forms whose edit window is
    // visible. A card that was closed but not yet deleted is thus left out once its window is
    // hidden.
    static QList<TPersonForm *> Cards()
    {
        QList<TPersonForm *> forms;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<TEditForm *>(widget))
                if (auto *form = qobject_cast<TPersonForm *>(window->SatelliteForm()))
                    if (window->isVisible())
                        forms << form;
        return forms;
    }
    // Returns the card that AOpen brought up by comparing the visible cards before and after it,
    // so other cards may be open already. The comparison follows at once without pumping events,
    // so AOpen has to show the card before it returns. The result is null when no new card
    // appeared, which the callers assert against.
    template <class F> static TPersonForm *Opened(F &&AOpen)
    {
        const QList<TPersonForm *> before = Cards();
        AOpen();
        for (TPersonForm *form : Cards())
            if (!before.contains(form))
                return form;
        return nullptr;
    }
    // Goes through the procedure the clients table holds for editing, as the program does, instead
    // of building the form directly. Only IDs of the clients table belong here; employees are
    // opened through PersonsTable in their own tests.
    TPersonForm *EditCard(const TID &AClient)
    {
        return Opened([&] {
            TEditFormParams params(ClientsTable, AClient);
            ClientsTable->EditFormExecute()(params);
        });
    }
    // The company flag is written only when asked for. Ordinary clients leave the field alone, so
    // they can be added where it is inactive, a case the verification test allows for.
    TID AddClient(const QString &AName, bool ACompany = false)
    {
        auto *clients = static_cast<TClientsTable *>(ClientsTable);
        return AddRecord(clients, [&] {
            clients->NameField()->SetAsVariant(TVariant(AName));
            if (ACompany)
                clients->IsCompany()->SetValue(true);
        });
    }
    // The modules of every list tab on; the tables follow them.
    void EnableAll()
    {
        TIntegerDynArray modules = Window.DataBase()->EnabledModules();
        // Modules already present are skipped, so the list gets no duplicates. The list is stored
        // first and then every table is updated, because a table decides on its activity from the
        // stored list.
        for (int module : {ModuleTasks, ModulePromoCodes, ModuleAgreements, ModuleEmployeeWorkSchedule,
                           PctModuleClientsOfTasks})
            if (!modules.contains(module))
                modules << module;
        Window.DataBase()->SetEnabledModules(modules);
        for (int i = 0; i < Window.DataBase()->TableCount(); ++i)
            Window.DataBase()->Tables(i)->UpdateActiveByModules();
    }
    // Runs the event loop in turns of up to 20 ms until the condition holds or 5 seconds are over.
    // The condition is evaluated once more at the end, so one met during the last turn still
    // counts; it is therefore called again after success and must bear being repeated.
    template <class F> static bool WaitFor(F &&ACondition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!ACondition() && timer.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return ACondition();
    }
    TMainForm Window;
    TDataBaseAccount *Account = nullptr;
};

} // namespace

TEST_F(PersonCardTabs, ANewClientHasNoOrdersTabAndAStoredOneHas)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    TPersonForm *added = Opened([] {
        TAddFormParams params(ClientsTable);
        ClientsTable->AddFormExecute()(params);
    });
    ASSERT_NE(added, nullptr);
    // This card was opened for adding, so there is no stored client yet whose orders it could
    // list. The other two tabs are there all the same.
    EXPECT_EQ(added->OrdersTab(), nullptr);
    EXPECT_NE(added->LoyaltyCardsTab(), nullptr);
    EXPECT_NE(added->BalanceTab(), nullptr);
    added->EditForm()->ForceClose();
    Pump(20);
    TPersonForm *edited = EditCard(AddClient(QStringLiteral("Иван Петров")));
    ASSERT_NE(edited, nullptr);
    ASSERT_NE(edited->OrdersTab(), nullptr);
    EXPECT_EQ(edited->EditForm()->GetTabCaption(edited->OrdersTab()), QStringLiteral("Заказы"));
}

// The session closed (as changing the user does) with a card open and right
// after a tab's page was replaced, its deletion still pending: the card goes
// before the database, the replaced page's grid after it, listening to none
// of its tables any more.
TEST_F(PersonCardTabs, ClosingTheSessionWithACardOpenAndAReplacedPagePending)
{
    const TID client = AddClient(QStringLiteral("Пётр Орлов"));
    // Guarded pointers let the test see when each object is deleted without touching it
    // afterwards.
    QPointer<TPersonForm> card = EditCard(client);
    ASSERT_NE(card, nullptr);
    QPointer<TEditForm> window = card->EditForm();
    QPointer<QWidget> page = Window.ShowTable(ClientsTable, client);
    ASSERT_NE(page, nullptr);
    Window.ActiveSheet()->NavigateTree();
    // Makes sure the case is really set up: had the replaced page gone already, closing the
    // session would no longer meet a pending deletion.
    ASSERT_FALSE(page.isNull());
    ASSERT_TRUE(Window.CloseUserSession(false));
    // No events are pumped in between, so the window and the card have to be gone by the time the
    // call returns. The page may wait for the event loop and is checked after the pump.
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(card.isNull());
    EXPECT_EQ(ClientsTable, nullptr);
    Pump(20);
    EXPECT_TRUE(page.isNull());
}

TEST_F(PersonCardTabs, WithoutMovementsEveryBalanceIsZeroAndThePeriodShowsItsOwn)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    TPersonForm *card = EditCard(AddClient(QStringLiteral("Ольга Сидорова")));
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->BalanceTab(), nullptr);
    card->EditForm()->SetActiveTab(card->BalanceTab());
    ASSERT_TRUE(WaitFor([&] { return card->BalanceGrid() != nullptr; }));
    // The expected text comes from the formatting function and not from a literal, so the
    // comparison does not depend on how the currency is written here.
    const QString zero = CurrToDisplayStr(TMoney(), true, true);
    EXPECT_EQ(card->BalanceLabel()->text(), zero);
    // isHidden tells whether the label itself was hidden, whatever its parents do. isVisible would
    // also be false merely because a parent is not shown.
    EXPECT_TRUE(card->InitialBalanceLabel()->isHidden()) << "no period without a date filter";
    auto *cashbox = static_cast<TCashboxTable *>(CashboxTable);
    // The period is set as a user filter on the cashbox date, 1 to 31 March 2024. The summary
    // takes its period from the grid's filters, and the same two dates come back below as
    // STARTDATE 01.03.2024 and FINISHDATE 31.03.2024.
    card->BalanceGrid()->Core().GridFilters().Add(
        cashbox->CreateDateTime()->Date(),
        TDatePeriod{EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 31)}, gfkUser);
    card->RefreshBalanceSummary();
    EXPECT_FALSE(card->InitialBalanceLabel()->isHidden());
    EXPECT_EQ(card->InitialBalanceLabel()->text(), zero);
    EXPECT_EQ(card->FinalBalanceLabel()->text(), zero);
    // The grid's printout names the person, the period and its balances.
    {
        TGridCore &grid = card->BalanceGrid()->Core();
        ASSERT_TRUE(bool(grid.OnFillMacros));
        TMacros macros(mtGeneral, mfmAll);
        // The handler is called directly with an empty macro set, which shows what a printout
        // would receive without printing anything.
        grid.OnFillMacros(&grid, &macros);
        ASSERT_NE(macros.Find(QStringLiteral("PERSON.NAME")), nullptr);
        EXPECT_EQ(macros.Find(QStringLiteral("PERSON.NAME"))->Value(), QStringLiteral("Ольга Сидорова"));
        ASSERT_NE(macros.Find(QStringLiteral("INITIALBALANCE")), nullptr);
        EXPECT_EQ(macros.Find(QStringLiteral("INITIALBALANCE"))->Value(), zero);
        EXPECT_EQ(macros.Find(QStringLiteral("FINALBALANCE"))->Value(), zero);
        ASSERT_NE(macros.Find(QStringLiteral("STARTDATE")), nullptr);
        EXPECT_EQ(macros.Find(QStringLiteral("STARTDATE"))->Value(), QStringLiteral("01.03.2024"));
        EXPECT_EQ(macros.Find(QStringLiteral("FINISHDATE"))->Value(), QStringLiteral("31.03.2024"));
    }
    // Only balance movements are listed until every movement is asked for.
    EXPECT_FALSE(card->AllMovesShown());
    card->ToggleAllMoves();
    EXPECT_TRUE(card->AllMovesShown());
    // The restriction is an internal filter on the order field, separate from the user's date
    // filter. Showing all movements removes it, and the second toggle has to put it back.
    EXPECT_EQ(card->BalanceGrid()->Core().GridFilters().Find(cashbox->Order(), {gfkInternal}),
              nullptr);
    card->ToggleAllMoves();
    EXPECT_NE(card->BalanceGrid()->Core().GridFilters().Find(cashbox->Order(), {gfkInternal}),
              nullptr);
}

TEST_F(PersonCardTabs, IssuingACardOffersOnlyCardsWithoutAnOwner)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    auto *cards = dynamic_cast<TLoyaltyCardsTable *>(LoyaltyCardsTable);
    if (!cards || !cards->Active())
        GTEST_SKIP() << "no loyalty cards here";
    const TID owner = AddClient(QStringLiteral("Владелец"));
    const TID client = AddClient(QStringLiteral("Покупатель"));
    // Two cards are enough to tell the cases apart: 0001 has an owner and must not be offered,
    // 0002 has none and must be.
    const TID taken = AddRecord(cards, [&] {
        cards->NameField()->SetAsVariant(TVariant(QStringLiteral("0001")));
        cards->Owner()->SetValue(owner);
    });
    const TID free = AddRecord(cards, [&] {
        cards->NameField()->SetAsVariant(TVariant(QStringLiteral("0002")));
    });
    TPersonForm *card = EditCard(client);
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->LoyaltyCardsTab(), nullptr);
    card->EditForm()->SetActiveTab(card->LoyaltyCardsTab());
    ASSERT_TRUE(WaitFor([&] { return card->LoyaltyCardsGrid() != nullptr; }));
    QStringList commands;
    for (const TCommand &c : card->LoyaltyCardsGrid()->Core().Commands())
        commands << c.Caption;
    EXPECT_TRUE(commands.contains(QStringLiteral("Выдать карту")));
    TIDs offered;
    QString title;
    // IssueLoyaltyCard does not return until its dialog is closed, so the answer is queued first.
    // The timer fires inside the dialog's own event loop, where the picker is the active modal
    // widget.
    QTimer::singleShot(0, [&] {
        auto *picker = qobject_cast<TGridForm *>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        title = picker->windowTitle();
        TGridCore &grid = picker->GridSubForm()->Core();
        // The picker's list may still be filling when the timer fires, so the rows are awaited
        // before the offered IDs are read.
        WaitFor([&] { return grid.Model().NodeCount() > 0; });
        offered = grid.VisibleIDs();
        grid.SetSelectedIDs({free});
        // The selection was made in code, so the picker is told to take it over before OK is
        // clicked; the issued card is read from that choice.
        picker->UpdateSelection();
        picker->OKButton()->click();
    });
    card->IssueLoyaltyCard();
    EXPECT_EQ(title, QStringLiteral("Выберите карту лояльности"));
    // The whole list is compared, so this proves both that the free card is offered and that the
    // owned one is not.
    EXPECT_EQ(offered, TIDs{free});
    TTableReadLock lock(cards);
    // Field values belong to the record last located, so each card is located before its owner is
    // read, under one read lock. The second check shows that the card already owned kept its
    // owner.
    ASSERT_TRUE(cards->Locate(free));
    EXPECT_EQ(cards->Owner()->Value(), client);
    ASSERT_TRUE(cards->Locate(taken));
    EXPECT_EQ(cards->Owner()->Value(), owner);
}

TEST_F(PersonCardTabs, TheVerificationActIsForCompaniesOnly)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    // Collects what the hook is called with. The call count is checked before the arguments, so
    // untouched defaults cannot pass for a result.
    struct {
        TTlmTable *Table = nullptr;
        TID Record;
        TDatePeriod Period;
        int Calls = 0;
    } printed;
    PersonFormHooks().VerificationAct = [&](TTlmTable *ATable, const TID &ARecord,
                                            const TDatePeriod &APeriod) {
        printed.Table = ATable;
        printed.Record = ARecord;
        printed.Period = APeriod;
        ++printed.Calls;
    };
    // Looks the button up by its caption among the card's buttons. Null means that the card does
    // not offer the act, which is the expected answer for a person.
    const auto button = [](TPersonForm *ACard) -> TUserWinButton * {
        for (TUserWinButton *b : ACard->EditForm()->findChildren<TUserWinButton *>())
            if (b->Caption() == QStringLiteral("Акт сверки"))
                return b;
        return nullptr;
    };
    TPersonForm *person = EditCard(AddClient(QStringLiteral("Анна Иванова")));
    ASSERT_NE(person, nullptr);
    EXPECT_EQ(button(person), nullptr);
    person->EditForm()->ForceClose();
    Pump(20);
    auto *clients = static_cast<TClientsTable *>(ClientsTable);
    // Where the company field is inactive there can be no company card, and the test ends with
    // only the person's half checked.
    if (!clients->IsCompany()->Active())
        return;
    const TID company = AddClient(QStringLiteral("ООО Ромашка"), true);
    TPersonForm *card = EditCard(company);
    ASSERT_NE(card, nullptr);
    TUserWinButton *act = button(card);
    ASSERT_NE(act, nullptr);
    QString title;
    // The period dialog is modal as well, so its answer is queued before the button is clicked. It
    // is accepted unchanged, which makes the period checked below the dialog's own default.
    QTimer::singleShot(0, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        title = modal->windowTitle();
        for (auto *b : modal->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("OK"))
                b->click();
    });
    act->Click();
    EXPECT_EQ(title, QStringLiteral("Выберите период для печати акта"));
    ASSERT_EQ(printed.Calls, 1);
    EXPECT_EQ(printed.Table, ClientsTable);
    EXPECT_EQ(printed.Record, company);
    // From 1 January 2010 to today: the dates the dialog started with, handed through to the hook
    // together with the table and the company's ID.
    EXPECT_EQ(printed.Period.Start, EncodeDate(2010, 1, 1));
    EXPECT_EQ(printed.Period.Finish, LocalDateToday());
}

TEST_F(PersonCardTabs, TheOrdersTabPaysAndInvoicesTheSelectedOrdersWithoutTheClientsColumn)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    TOrdersTable *orders = Orders();
    ASSERT_NE(orders, nullptr);
    // The hooks are shared by the whole program, so the full set is copied here and put back at
    // the end. The replacements refer to this test's locals and must not outlive them.
    const TOrderBatchHooks saved = OrderBatchHooks();
    TIDs paid, invoiced;
    int pays = 0, invoices = 0;
    OrderBatchHooks().MultiPay = [&](const TIDs &AOrders) {
        paid = AOrders;
        ++pays;
        // The hook answers with the orders it was given, as if all of them had been paid. The
        // later check that both stay selected follows this call.
        return AOrders;
    };
    OrderBatchHooks().AddInvoice = [&](const TIDs &AOrders) {
        invoiced = AOrders;
        ++invoices;
    };
    // Both conditions are emptied, so nothing installed elsewhere has a say in whether the two
    // commands can be used.
    OrderBatchHooks().MayPay = {};
    OrderBatchHooks().InvoicesAvailable = {};
    const TID client = AddClient(QStringLiteral("Павел Орлов"));
    const TID other = AddClient(QStringLiteral("Игорь Белов"));
    const auto order = [&](const QString &AKey, const TID &AClient) {
        return AddRecord(orders, [&] {
            orders->Key()->SetValue(AKey);
            orders->DateFrom()->SetValue(EncodeDate(2024, 5, 1));
            orders->DateTo()->SetValue(EncodeDate(2024, 5, 3));
            orders->Clients()->SetValue({AClient});
        });
    };
    const TID first = order(QStringLiteral("000101"), client);
    const TID second = order(QStringLiteral("000102"), client);
    // The order of another client has the same dates. It is there to be left out: the grid must
    // settle on two rows, not three.
    order(QStringLiteral("000103"), other);
    TPersonForm *card = EditCard(client);
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->OrdersTab(), nullptr);
    card->EditForm()->SetActiveTab(card->OrdersTab());
    ASSERT_TRUE(WaitFor([&] { return card->OrdersGrid() != nullptr; }));
    TGridCore &grid = card->OrdersGrid()->Core();
    ASSERT_TRUE(WaitFor([&] { return grid.VisibleIDs().size() == 2; }));
    const TIDs listed = grid.VisibleIDs();
    // Compared as sets, because the order of the rows depends on the grid's sorting and is not
    // what is tested.
    EXPECT_EQ(QSet<TID>(listed.begin(), listed.end()), (QSet<TID>{first, second}));
    // The card is the client: the clients' names are no column of its own.
    TGridColumn *names = grid.FieldToColumn(orders->ClientNames());
    // Either is accepted, a grid without the column or one that has it hidden.
    EXPECT_TRUE(!names || !names->Visible);
    {
        // Without a date filter the printout's period is empty.
        ASSERT_TRUE(bool(grid.OnFillMacros));
        TMacros macros(mtGeneral, mfmAll);
        grid.OnFillMacros(&grid, &macros);
        ASSERT_NE(macros.Find(QStringLiteral("PERSON.NAME")), nullptr);
        EXPECT_EQ(macros.Find(QStringLiteral("PERSON.NAME"))->Value(), QStringLiteral("Павел Орлов"));
        ASSERT_NE(macros.Find(QStringLiteral("STARTDATE")), nullptr);
        // The date macros exist but are empty, so a template naming them still finds them.
        // INITIALBALANCE is different: the orders grid does not define it at all, and Find returns
        // null.
        EXPECT_EQ(macros.Find(QStringLiteral("STARTDATE"))->Value(), QString());
        EXPECT_EQ(macros.Find(QStringLiteral("FINISHDATE"))->Value(), QString());
        EXPECT_EQ(macros.Find(QStringLiteral("INITIALBALANCE")), nullptr);
    }
    // The commands are found by caption, and -1 marks one that is missing. The two checks after
    // the loop stop the test before a negative value could be used as an index.
    int pay = -1, invoice = -1;
    for (size_t i = 0; i < grid.Commands().size(); ++i) {
        if (grid.Commands()[i].Caption == QStringLiteral("Оплата"))
            pay = int(i);
        if (grid.Commands()[i].Caption == QStringLiteral("Выставить счет..."))
            invoice = int(i);
    }
    ASSERT_GE(pay, 0);
    ASSERT_GE(invoice, 0);
    EXPECT_EQ(grid.Commands()[size_t(pay)].Place, cpAfterMore);
    EXPECT_EQ(grid.Commands()[size_t(invoice)].Place, cpMenuItem);
    EXPECT_TRUE(grid.Commands()[size_t(pay)].Options.testFlag(coNeedAnySelected));
    grid.SetSelectedIDs({first, second});
    // The handler is called directly with the grid as its sender, so the test does not depend on
    // where the command is drawn. It has to read the selection set just before.
    grid.Commands()[size_t(pay)].OnClick(card->OrdersGrid());
    EXPECT_EQ(pays, 1);
    EXPECT_EQ(QSet<TID>(paid.begin(), paid.end()), (QSet<TID>{first, second}));
    const TIDs again = grid.SelectedIDs();
    EXPECT_EQ(QSet<TID>(again.begin(), again.end()), (QSet<TID>{first, second}))
        << "the paid orders stay selected";
    // Only one of the two orders is selected now, so the invoice hook must get that one and
    // nothing left over from the payment.
    grid.SetSelectedIDs({second});
    grid.Commands()[size_t(invoice)].OnClick(card->OrdersGrid());
    EXPECT_EQ(invoices, 1);
    EXPECT_EQ(invoiced, TIDs{second});
    OrderBatchHooks() = saved;
}

// The schedule tab filters by its period; the history tab's panel follows
// the tab.
TEST_F(PersonCardTabs, ScheduleTabHasItsPeriodAndTheHistoryPanelFollowsItsTab)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    EnableAll();
    TEmployeeWorkScheduleTable *schedule = EmployeeWorkSchedule();
    if (!schedule || !schedule->Active())
        GTEST_SKIP() << "no work schedule here";
    const TID worker = AddRecord(Employees(), [] {
        Employees()->NameField()->SetAsVariant(TVariant(QStringLiteral("Сергей Лебедев")));
    });
    // An employee's card goes through PersonsTable, so EditCard, which is tied to the clients
    // table, is of no use here.
    TPersonForm *card = Opened([&] {
        TEditFormParams params(PersonsTable, worker);
        PersonsTable->EditFormExecute()(params);
    });
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->ScheduleTab(), nullptr);
    card->EditForm()->SetActiveTab(card->ScheduleTab());
    TGridSubForm *grid = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        // The schedule grid is recognised by the field that links it to the employee. The pointer
        // may still be null while the tab's page is being built, so the search is repeated until
        // it is filled.
        for (int i = 0; i < card->EditForm()->SubTableCount(); ++i)
            if (card->EditForm()->SubTables(i)->SubTableField == schedule->Employee()->ID())
                grid = card->EditForm()->SubTables(i)->GridSubForm;
        return grid != nullptr;
    }));
    // The shifts of the grid's preset period, as the user may change it.
    EXPECT_NE(grid->Core().GridFilters().Find(static_cast<TTlmField *>(schedule->Start()->Date()),
                                              {gfkUser}),
              nullptr);
    card->EditForm()->ForceClose();
    Pump(20);

    const TID client = AddClient(QStringLiteral("Роман Фролов"));
    TPersonForm *clientCard = EditCard(client);
    ASSERT_NE(clientCard, nullptr);
    if (!clientCard->MessagingWaveTab())
        return; // no calls, messages or e-mails readable here
    clientCard->EditForm()->SetActiveTab(clientCard->MessagingWaveTab());
    ASSERT_NE(clientCard->MessagingWaveSubForm(), nullptr);
    EXPECT_TRUE(clientCard->MessagingWaveSubForm()->FormShowing());
    // Moving to another tab must report to the panel as well, not just hide it. The panel was
    // showing a moment ago, so a false value here is the effect of the switch.
    clientCard->EditForm()->SetActiveTab(clientCard->OrdersTab());
    EXPECT_FALSE(clientCard->MessagingWaveSubForm()->FormShowing()) << "a hidden tab stops the panel";
}

// The person card's list tabs, each with a line of its own.
TEST_F(PersonCardTabs, Pictures)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    EnableAll();
    ScreenshotSaver shots;
    const TID client = AddClient(QStringLiteral("Мария Кузнецова"));
    // Each list gets one line for this client, but only where its table exists and is active. A
    // missing module thus leaves out a line and does not fail the test.
    if (auto *tasks = dynamic_cast<TTasksTable *>(TasksTable); tasks && tasks->Active())
        AddRecord(tasks, [&] {
            tasks->Client()->SetValue(client);
            tasks->Body()->SetValue(QStringLiteral("Встретить в аэропорту"));
            tasks->TargetDateTime()->Date()->SetValue(LocalDateToday() + 1);
        });
    if (auto *promo = dynamic_cast<TPromoCodesTable *>(PromoCodesTable); promo && promo->Active())
        AddRecord(promo, [&] {
            if (promo->NameField())
                promo->NameField()->SetAsVariant(TVariant(QStringLiteral("ЛЕТО2024")));
            promo->OwnerClient()->SetValue(client);
        });
    if (auto *cards = dynamic_cast<TLoyaltyCardsTable *>(LoyaltyCardsTable); cards && cards->Active())
        AddRecord(cards, [&] {
            cards->NameField()->SetAsVariant(TVariant(QStringLiteral("0007")));
            cards->Owner()->SetValue(client);
        });
    if (auto *cashbox = dynamic_cast<TCashboxTable *>(CashboxTable); cashbox && cashbox->Active()) {
        TMoneyTransaction income = TMoneyTransaction::Create();
        income.Money = TMoney::FromInt(5000);
        // This ties the payment of 5000 to the client's balance, which gives the balance tab
        // something other than zero to show.
        income.BalanceClient = client;
        cashbox->AddPayment(income);
    }
    if (auto *agreements = dynamic_cast<TAgreementsTable *>(AgreementsTable);
        agreements && agreements->Active())
        AddRecord(agreements, [&] {
            agreements->Number()->SetValue(QStringLiteral("12/24"));
            agreements->Date()->SetValue(LocalDateToday());
            agreements->ClientID()->SetValue(client);
        });
    if (TOrdersTable *orders = Orders())
        AddRecord(orders, [&] {
            orders->Key()->SetValue(QStringLiteral("000201"));
            orders->DateFrom()->SetValue(LocalDateToday());
            orders->DateTo()->SetValue(LocalDateToday() + 3);
            orders->Clients()->SetValue({client});
        });
    TPersonForm *card = EditCard(client);
    ASSERT_NE(card, nullptr);
    card->EditForm()->resize(760, 520);
    const struct {
        TEditFormTabObject *Tab;
        const char *Name;
    } tabs[] = {{card->TasksTab(), "person-card-tasks"},
                {card->PromoCodesTab(), "person-card-promo-codes"},
                {card->LoyaltyCardsTab(), "person-card-loyalty-cards"},
                {card->BalanceTab(), "person-card-balance"},
                {card->AgreementsTab(), "person-card-agreements"},
                {card->OrdersTab(), "person-card-orders"},
                {card->MessagingWaveTab(), "person-card-messages"}};
    for (const auto &t : tabs) {
        // A tab the card does not have is null in the table above and simply gets no picture.
        if (!t.Tab)
            continue;
        card->EditForm()->SetActiveTab(t.Tab);
        // Gives the newly activated page time to be built and painted before the window is saved
        // as an image.
        Pump(150);
        shots.Save(card->EditForm(), QString::fromLatin1(t.Name));
    }
    card->EditForm()->ForceClose();
    Pump(20);

    TEmployeeWorkScheduleTable *schedule = EmployeeWorkSchedule();
    if (!schedule || !schedule->Active())
        return;
    const TID worker = AddRecord(Employees(), [] {
        Employees()->NameField()->SetAsVariant(TVariant(QStringLiteral("Сергей Лебедев")));
    });
    // Three shifts on consecutive days, starting today: day runs through 0, 1 and 2 and is added
    // to the date.
    for (int day = 0; day < 3; ++day)
        AddRecord(schedule, [&] {
            schedule->Employee()->ID()->SetValue(worker);
            schedule->Kind()->SetValue(ewkWorkShift);
            schedule->Start()->Date()->SetValue(LocalDateToday() + day);
            // Times are fractions of a day: 0.375 of 24 hours is 9:00, and the 0.75 below is
            // 18:00, so each shift lasts nine hours and ends on the day it began.
            schedule->Start()->Time()->SetValue(0.375);
            schedule->Finish()->Date()->SetValue(LocalDateToday() + day);
            schedule->Finish()->Time()->SetValue(0.75);
        });
    TPersonForm *employee = Opened([&] {
        TEditFormParams params(PersonsTable, worker);
        PersonsTable->EditFormExecute()(params);
    });
    ASSERT_NE(employee, nullptr);
    employee->EditForm()->resize(760, 520);
    // The schedule tab is optional on the card, so its absence only means that no picture is
    // taken.
    if (employee->ScheduleTab()) {
        employee->EditForm()->SetActiveTab(employee->ScheduleTab());
        Pump(150);
        shots.Save(employee->EditForm(), QStringLiteral("person-card-schedule"));
    }
}
