// The person card's list tabs on the program's own database: a new client
// has no orders tab, the balance summary and its period, the loyalty-card
// picker of cards without an owner, and the verification act offered for
// companies only.
#include "MainFormFixture.h"
#include "../engine/TlmTableFixture.h"
#include "ScreenshotSaver.h"
#include "base/cuMoneyText.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/edit/unEditForm.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/persons/unPersonForm.h"
#include "forms/persons/unPersonForms.h"
#include "forms/pickers/unGridForm.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unLoyaltyCardsTables.h"
#include "model/persons/unClientsTable.h"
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

constexpr int PctModuleBalance = 47;
constexpr int PctModuleVerificationAct = 8194;
constexpr int PctModuleLoyaltyCards = 50;

class PersonCardTabs : public ::testing::Test, public MainFormFixture
{
protected:
    PersonCardTabs()
    {
        RegisterGridForms();
        RegisterPersonForms();
        Window.resize(1100, 700);
        Window.SetLoginMode();
        Window.show();
        Window.TrySetWorkingMode(AddLocalAccount(QStringLiteral("Cards")), QStringLiteral("1"),
                                 QStringLiteral("1"));
        TIntegerDynArray modules = Window.DataBase()->EnabledModules();
        modules << PctModuleBalance << PctModuleVerificationAct << PctModuleLoyaltyCards;
        Window.DataBase()->SetEnabledModules(modules);
        if (LoyaltyCardsTable)
            LoyaltyCardsTable->UpdateActiveByModules();
    }
    ~PersonCardTabs() override
    {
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
        for (const QPointer<TEditForm> &window : std::as_const(windows))
            if (window)
                cards << window->SatelliteForm();
        for (const QPointer<TEditForm> &window : std::as_const(windows))
            delete window.data();
        for (const QPointer<QObject> &card : std::as_const(cards))
            delete card.data();
        PersonFormHooks().VerificationAct = {};
        Window.close();
    }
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
    template <class F> static TPersonForm *Opened(F &&AOpen)
    {
        const QList<TPersonForm *> before = Cards();
        AOpen();
        for (TPersonForm *form : Cards())
            if (!before.contains(form))
                return form;
        return nullptr;
    }
    TPersonForm *EditCard(const TID &AClient)
    {
        return Opened([&] {
            TEditFormParams params(ClientsTable, AClient);
            ClientsTable->EditFormExecute()(params);
        });
    }
    TID AddClient(const QString &AName, bool ACompany = false)
    {
        auto *clients = static_cast<TClientsTable *>(ClientsTable);
        return AddRecord(clients, [&] {
            clients->NameField()->SetAsVariant(TVariant(AName));
            if (ACompany)
                clients->IsCompany()->SetValue(true);
        });
    }
    template <class F> static bool WaitFor(F &&ACondition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!ACondition() && timer.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return ACondition();
    }
    TMainForm Window;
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

TEST_F(PersonCardTabs, WithoutMovementsEveryBalanceIsZeroAndThePeriodShowsItsOwn)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    TPersonForm *card = EditCard(AddClient(QStringLiteral("Ольга Сидорова")));
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->BalanceTab(), nullptr);
    card->EditForm()->SetActiveTab(card->BalanceTab());
    ASSERT_TRUE(WaitFor([&] { return card->BalanceGrid() != nullptr; }));
    const QString zero = CurrToDisplayStr(TMoney(), true, true);
    EXPECT_EQ(card->BalanceLabel()->text(), zero);
    EXPECT_TRUE(card->InitialBalanceLabel()->isHidden()) << "no period without a date filter";
    auto *cashbox = static_cast<TCashboxTable *>(CashboxTable);
    card->BalanceGrid()->Core().GridFilters().Add(
        cashbox->CreateDateTime()->Date(),
        TDatePeriod{EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 31)}, gfkUser);
    card->RefreshBalanceSummary();
    EXPECT_FALSE(card->InitialBalanceLabel()->isHidden());
    EXPECT_EQ(card->InitialBalanceLabel()->text(), zero);
    EXPECT_EQ(card->FinalBalanceLabel()->text(), zero);
    // Only balance movements are listed until every movement is asked for.
    EXPECT_FALSE(card->AllMovesShown());
    card->ToggleAllMoves();
    EXPECT_TRUE(card->AllMovesShown());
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
    QTimer::singleShot(0, [&] {
        auto *picker = qobject_cast<TGridForm *>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        title = picker->windowTitle();
        TGridCore &grid = picker->GridSubForm()->Core();
        WaitFor([&] { return grid.Model().NodeCount() > 0; });
        offered = grid.VisibleIDs();
        grid.SetSelectedIDs({free});
        picker->UpdateSelection();
        picker->OKButton()->click();
    });
    card->IssueLoyaltyCard();
    EXPECT_EQ(title, QStringLiteral("Выберите карту лояльности"));
    EXPECT_EQ(offered, TIDs{free});
    TTableReadLock lock(cards);
    ASSERT_TRUE(cards->Locate(free));
    EXPECT_EQ(cards->Owner()->Value(), client);
    ASSERT_TRUE(cards->Locate(taken));
    EXPECT_EQ(cards->Owner()->Value(), owner);
}

TEST_F(PersonCardTabs, TheVerificationActIsForCompaniesOnly)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    PersonFormHooks().VerificationAct = [](TTlmTable *, const TID &, const TDatePeriod &) {};
    const auto offered = [&](const TID &AClient) {
        TPersonForm *card = EditCard(AClient);
        if (!card)
            return false;
        bool found = false;
        if (QMenu *more = card->EditForm()->RecordMoreMenu())
            for (QAction *action : more->actions())
                found = found || action->text() == QStringLiteral("Акт сверки...");
        card->EditForm()->ForceClose();
        Pump(20);
        return found;
    };
    auto *clients = static_cast<TClientsTable *>(ClientsTable);
    if (clients->IsCompany()->Active()) {
        EXPECT_TRUE(offered(AddClient(QStringLiteral("ООО Ромашка"), true)));
    }
    EXPECT_FALSE(offered(AddClient(QStringLiteral("Анна Иванова"))));
}

// The client card's list tabs.
TEST_F(PersonCardTabs, Pictures)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    ScreenshotSaver shots;
    const TID client = AddClient(QStringLiteral("Мария Кузнецова"));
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
                {card->OrdersTab(), "person-card-orders"}};
    for (const auto &t : tabs) {
        if (!t.Tab)
            continue;
        card->EditForm()->SetActiveTab(t.Tab);
        Pump(100);
        shots.Save(card->EditForm(), QString::fromLatin1(t.Name));
    }
}
