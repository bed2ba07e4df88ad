// The person card's list tabs: the grids of other tables that refer to the
// card's record (an employee's schedule; a client's tasks, loyalty cards,
// balance and orders; the promo codes and contracts of clients and
// partners), each made the first time its tab shows; and a client's
// communication history.
#include "forms/persons/unPersonForm.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "base/values/cuPhoneText.h"
#include "base/values/cuTextUtils.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/edit/unEditForm.h"
#include "forms/grid/unGridColumns.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/messaging/unMessagingWaveSubForm.h"
#include "forms/money/unCashboxView.h"
#include "forms/orders/unOrderBatchHooks.h"
#include "forms/pickers/unGridForm.h"
#include "forms/pickers/unGridFormRules.h"
#include "messaging/phone/unPhoneCallsTable.h"
#include "messaging/unEmail.h"
#include "messaging/unSMS.h"
#include "model/money/unAgreementsTable.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unClientBalanceSummary.h"
#include "model/money/unLoyaltyCardsTables.h"
#include "model/money/unMoneyTransaction.h"
#include "model/money/unPromoCodesTables.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unTasksTables.h"
#include "orders/tables/unOrdersTable.h"
#include "shell/main/unMainForm.h"
#include "shell/unPostProc.h"
#include "shell/unViews.h"

#include <QBoxLayout>
#include <algorithm>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace
{

constexpr TLocalizedString sPftOrders{u"Orders", u"Заказы"};
// Looked up among the database's enabled modules: when it is not there, a client's card gets no
// balance tab, whatever the user's rights on the cash box.
constexpr int PftModuleBalance = 47;
// Cast to TPeriodKind for the filter the schedule tab opens with, so the number has to stay in
// step with that enumeration.
constexpr int PftSchedulePeriod = 31;
constexpr int PftMessagesImage = 167;
// The cash box's change flags that touch the balance: records added,
// changed or deleted.
constexpr NativeInt PftBalanceChanges = 0x04 | 0x10 | 0x20;

// The gate for the list tabs: a null table, an inactive one and one the user may not read all give
// false, and BuildListTabs then leaves the tab out. The pointer is tested first because the other
// two calls need it.
bool PftReadable(TTlmTable *ATable)
{
    return ATable && ATable->Active() && ATable->UserHasReadAccess();
}

// A null field, or one with no column in this grid, is passed over, so callers need not check
// first. With AHidden false the column is shown instead; OrdersGridInit and ToggleAllMoves use it
// that way.
void PftHide(TGridSubForm *AGrid, TTlmField *AField, bool AHidden = true)
{
    if (!AField)
        return;
    if (TGridColumn *column = AGrid->Core().FieldToColumn(AField))
        column->Visible = !AHidden;
}

// One user filter on the field: the section's own one gives way.
void PftReplaceUserFilter(TGridSubForm *AGrid, TTlmField *AField)
{
    TGridFilters &filters = AGrid->Core().GridFilters();
    // The loop depends on a filter leaving the collection when it is deleted; otherwise Find would
    // keep returning the same pointer. Internal filters on the field are not looked for and stay.
    while (TGridFilter *old = filters.Find(AField, {gfkUser}))
        delete old;
}

// Null when there is no cash box table or the global is of another class. The callers test for
// that, except BalanceGridInit, which runs only for a tab that was made after the cast had
// succeeded.
TCashboxTable *PftCashbox()
{
    return dynamic_cast<TCashboxTable *>(CashboxTable);
}

} // namespace

// Chooses the tabs by the card's kind, the enabled modules and the user's read access. What is set
// here is the link field, the hidden columns and the texts; the lambdas receive their grid later.
// Until then members such as FBalanceGrid are not filled, which is why the methods that may run
// earlier test them.
void TPersonForm::BuildListTabs()
{
    if (FKind == ptkOther || FKind == ptkOwnCompanies || !FTable->DataBase())
        return;
    const TIntegerDynArray modules = FTable->DataBase()->EnabledModules();
    // Gives the sub-table added last and ignores ATab. It must therefore be called right after the
    // AddSubTableTab it belongs to, before another tab is added, or the settings would land on the
    // wrong tab.
    const auto subTable = [this](TEditFormTabObject *ATab) {
        Q_UNUSED(ATab);
        return FEditForm->SubTables(FEditForm->SubTableCount() - 1);
    };
    if (FKind == ptkEmployees) {
        TEmployeeWorkScheduleTable *schedule = EmployeeWorkSchedule();
        if (PftReadable(schedule)) {
            FScheduleTab = FEditForm->AddSubTableTab(
                QStringLiteral("График работы"), -1, schedule->Employee()->ID(),
                [schedule](TGridSubForm *AGrid) {
                    // The filter works on the date part of the start. Old user filters have to go
                    // before the new one is added: in the other order PftReplaceUserFilter would
                    // delete the new one too.
                    auto *start = static_cast<TTlmField *>(schedule->Start()->Date());
                    PftReplaceUserFilter(AGrid, start);
                    AGrid->Core().GridFilters().Add(start, TPeriodKind(PftSchedulePeriod), gfkUser);
                });
            subTable(FScheduleTab)->ViewItem = EditFormSectionItem(schedule);
        }
    }
    if (FKind == ptkClients) {
        auto *tasks = dynamic_cast<TTasksTable *>(TasksTable);
        if (PftReadable(tasks))
            FTasksTab = FEditForm->AddSubTableTab(QString(), 201, tasks->Client(),
                                                  [tasks](TGridSubForm *AGrid) {
                                                      // The list opens with unfinished tasks only,
                                                      // whatever user filter on Finished the grid came
                                                      // with.
                                                      PftReplaceUserFilter(AGrid, tasks->Finished());
                                                      AGrid->Core().GridFilters().Add(
                                                          tasks->Finished(), false, gfkUser);
                                                  });
        if (FTasksTab)
            subTable(FTasksTab)->ViewItem = EditFormSectionItem(tasks);
    }
    // The static_cast holds because FTasksTab is set above only after the dynamic_cast of the same
    // global has succeeded.
    if (FTasksTab)
        subTable(FTasksTab)->HiddenFields = {static_cast<TTasksTable *>(TasksTable)->Target()};
    if (FKind == ptkClients || FKind == ptkPartners) {
        auto *promo = dynamic_cast<TPromoCodesTable *>(PromoCodesTable);
        if (PftReadable(promo)) {
            // A promo code has two owner links, and the card's kind picks the one that ties the
            // list to this record. Both columns are hidden below, whichever link was picked.
            TTlmRefField *owner = FKind == ptkClients ? promo->OwnerClient() : promo->OwnerPartner();
            FPromoCodesTab = FEditForm->AddSubTableTab(
                QStringLiteral("Промокоды"), -1, owner, {});
            subTable(FPromoCodesTab)->HiddenFields = {promo->OwnerClient(), promo->OwnerPartner()};
            subTable(FPromoCodesTab)->Info = QStringLiteral("Все промокоды, привязанные к этому лицу.");
        }
    }
    if (FKind == ptkClients) {
        auto *cards = dynamic_cast<TLoyaltyCardsTable *>(LoyaltyCardsTable);
        if (PftReadable(cards)) {
            FLoyaltyCardsTab = FEditForm->AddSubTableTab(
                QStringLiteral("Карты лояльности"), -1, cards->Owner(),
                [this](TGridSubForm *AGrid) {
                    FLoyaltyCardsGrid = AGrid;
                    AGrid->Core().AddCommand(
                        QStringLiteral("Выдать карту"),
                        QStringLiteral("Привязать карту лояльности к клиенту..."), -1,
                        [this](QObject *) { RunHandlingExceptions([this] { IssueLoyaltyCard(); }); },
                        cpAfterAdd, coNeedWriteAccess);
                });
            subTable(FLoyaltyCardsTab)->Info =
                QStringLiteral("Карты лояльности, привязанные к этому лицу.");
        }
        TCashboxTable *cashbox = PftCashbox();
        // All three must hold: the module is enabled, the cash box is readable and it has a Client
        // field to link by. BalanceGridInit relies on this test and uses the cash box without
        // checking it again.
        if (modules.contains(PftModuleBalance) && PftReadable(cashbox) && cashbox->Client()) {
            FBalanceTab = FEditForm->AddSubTableTab(
                QStringLiteral("Баланс"), 168, cashbox->Client(),
                [this](TGridSubForm *AGrid) { BalanceGridInit(AGrid); });
            subTable(FBalanceTab)->HiddenFields = {cashbox->ExamCalc(), cashbox->ExamReal(),
                                                   cashbox->ExamDiff()};
        }
    }
    if (FKind == ptkClients || FKind == ptkPartners) {
        auto *agreements = dynamic_cast<TAgreementsTable *>(AgreementsTable);
        if (PftReadable(agreements)) {
            // Clients and partners are linked to agreements by different fields, so the link
            // follows the card's kind, as does the info text below.
            TTlmRefField *link =
                FKind == ptkClients ? agreements->ClientID() : agreements->PartnerID();
            FAgreementsTab = FEditForm->AddSubTableTab(
                QStringLiteral("Договоры"), -1, link, {});
            subTable(FAgreementsTab)->HiddenFields = {agreements->Contractor()};
            subTable(FAgreementsTab)->Info =
                FKind == ptkClients ? QStringLiteral("Договоры, относящиеся к этому клиенту.")
                                    : QStringLiteral("Договоры, относящиеся к этому партнеру.");
        }
    }
    // Of the list tabs, this is the one that also asks for FEditing: a client's card with that
    // flag off has no orders tab, while its other lists may still be there.
    if (FKind == ptkClients && FEditing) {
        TOrdersTable *orders = Orders();
        if (PftReadable(orders) && orders->Clients()) {
            FOrdersTab = FEditForm->AddSubTableTab(
                LoadLocalizedString(sPftOrders), -1, orders->Clients(),
                [this](TGridSubForm *AGrid) { OrdersGridInit(AGrid); });
            // Every order listed is this client's: the clients' names say nothing.
            subTable(FOrdersTab)->HiddenFields = {orders->ClientNames()};
            subTable(FOrdersTab)->Info =
                QStringLiteral("Заказы, в которых участвует этот клиент.");
        }
    }
    // Two things are needed: the hook that makes the panel and at least one source table for it.
    // Only an empty page is made here; MessagingTabShow asks the hook for the panel and puts it on
    // the page the first time the tab is shown.
    if (FKind == ptkClients && PersonFormHooks().MessagesPanel) {
        if (!TMessagingWaveSubForm::SourceTables().isEmpty()) {
            FMessagingWavePage = new QWidget;
            auto *layout = new QVBoxLayout(FMessagingWavePage);
            layout->setContentsMargins(8, 8, 8, 8);
            FMessagingWaveTab = FEditForm->AddTab(
                QStringLiteral("Сообщения"), FMessagingWavePage, PftMessagesImage, 0,
                [this](TEditFormTabObject *) { MessagingTabShow(); },
                [this](TEditFormTabObject *) {
                    // Leaving the tab only tells the panel that it is no longer showing. The panel
                    // is kept for the next visit; it may also be null, when the hook gave none.
                    if (FMessagingWaveSubForm)
                        FMessagingWaveSubForm->SetFormShowing(false);
                });
        }
    }
}

// ---------------------------------------------------------------- messages

QString TPersonForm::MessagingPhone() const
{
    const QString text = FPhone ? FPhone->Value().trimmed() : QString();
    // A text without a single digit counts as no phone, so an empty field or "( ) -" gives an
    // empty result. The length is not tested: "5" passes.
    if (!std::any_of(text.begin(), text.end(), [](QChar AChar) { return AChar.isDigit(); }))
        return {};
    // In the short Russian format the text is first cut down to its phone characters and then
    // formatted together with the code; in the other formats the number goes on as typed, only
    // trimmed.
    if (FPhoneFormat == pfRussiaShort)
        return FormatPhoneNumberWithCode(ExtractPhoneChars(text));
    return text;
}

// An empty result means there is nothing to write to: the field is missing, it is empty, or its
// text is no e-mail address. MessagingTabShow then leaves the address out of its list.
QString TPersonForm::MessagingEmail() const
{
    const QString text = FEmail ? FEmail->Value().trimmed() : QString();
    return IsEmailAddress(text) ? text : QString();
}

// Runs each time the tab is shown. The panel is made once and kept, but the record, phone and
// e-mail are read from the card again on every show, so that edits made on another tab in between
// reach the panel. SetFormShowing(true) comes last, when the values are in place; the tab's hide
// handler is its counterpart.
void TPersonForm::MessagingTabShow()
{
    if (!FMessagingWavePage)
        return;
    if (!FMessagingWaveSubForm) {
        // When the hook gives no panel the page stays empty, and because the pointer is still null
        // the next show asks the hook again.
        FMessagingWaveSubForm = PersonFormHooks().MessagesPanel(FMessagingWavePage);
        if (!FMessagingWaveSubForm)
            return;
        FMessagingWavePage->layout()->addWidget(FMessagingWaveSubForm);
        FMessagingWaveSubForm->OnGetSendingParams = [this](QObject *, TTriggerEventParams &AParams) {
            // The order matters: pending edits are applied first and the ID is read after that,
            // because a new card may have no ID until it is stored. The source, the person and the
            // attached files then all refer to that same record.
            FEditForm->NeedChangesApplied();
            const TID record = FEditForm->RecordID();
            AParams.SetSource(FTable, record);
            AParams.FPersonsTable = FTable;
            AParams.FPersons = {record};
            AParams.SetFilesToAttachByRecordAttachedFiles(FTable, record);
        };
    }
    QStringList phones, emails;
    if (const QString phone = MessagingPhone(); !phone.isEmpty())
        phones << phone;
    if (const QString email = MessagingEmail(); !email.isEmpty())
        emails << email;
    // A card that is not stored yet has an empty ID. It is passed as an empty list, not as a list
    // holding one empty ID, while the phone and e-mail typed so far are still shown.
    const TID record = FEditForm->RecordID();
    FMessagingWaveSubForm->ShowValues(FTable, record.isEmpty() ? TIDs() : TIDs{record}, phones,
                                      emails);
    FMessagingWaveSubForm->SetFormShowing(true);
}

// ---------------------------------------------------------------- loyalty cards

void TPersonForm::IssueLoyaltyCard()
{
    auto *cards = dynamic_cast<TLoyaltyCardsTable *>(LoyaltyCardsTable);
    if (!cards)
        return;
    // The loyalty card will point at this client, so the client's record has to exist before its
    // ID is read and used as the owner.
    FEditForm->NeedRecordExisting();
    const TID client = FEditForm->RecordID();
    TGridFormData data = TGridFormData::CreateForSelectForm(false);
    data.InitializingProc = [cards](TGridSubForm *AGrid) {
        // Only cards whose Owner is empty are offered, so a card that already belongs to someone
        // does not appear in the choice.
        AGrid->Core().GridFilters().AddEmpty(cards->Owner(), gfkInternal);
    };
    TID card;
    // Closing the choice without confirming, or confirming with no card, leaves everything as it
    // was.
    if (!SelectRecordFormExecute(QStringLiteral("Выберите карту лояльности"), cards, card, &data) ||
        card.isEmpty())
        return;
    // The lock lasts from locating to posting, so that all the steps act on the same current
    // record, and its destructor also ends it when something throws. The card is looked up again
    // because it may have gone while the choice was open; a miss is reported as an exception
    // instead of editing whichever record is current.
    TTableUpdateLock update(cards, true);
    if (!cards->Locate(card))
        throw Exception(QStringLiteral("Карта лояльности не найдена"));
    cards->Edit();
    cards->Owner()->SetValue(client);
    cards->Post();
}

// ---------------------------------------------------------------- balance

void TPersonForm::BalanceGridInit(TGridSubForm *AGrid)
{
    TCashboxTable *cashbox = PftCashbox();
    FBalanceGrid = AGrid;
    // The grid starts with only the moves that pay no order, and the Source column is hidden for
    // as long as that holds. ToggleAllMoves shows the column when the order filters go.
    PftHide(AGrid, cashbox->Source());
    ITlmUserSession *session = TableUserSession();
    // Without a session nothing is restricted. The grid becomes read-only only when there is a
    // session and it lacks this write right.
    if (session && !session->HasWriteAccessItem(QStringLiteral("Cashbox.FullEditing")))
        AGrid->Core().SetReadOnly(true);
    // The account's movements: the records that pay no order of any kind.
    for (TTlmRefField *field : cashbox->OrderRefs())
        AGrid->Core().GridFilters().AddEmpty(field, gfkInternal);
    TGridCore &core = AGrid->Core();
    core.AddCommand(QStringLiteral("Пополнение"), QStringLiteral("Зачислить деньги на баланс клиента..."),
                    27, [this](QObject *) { RunHandlingExceptions([this] { BalanceMove(false); }); },
                    cpBeforeAdd, coNeedWriteAccess);
    core.AddCommand(QStringLiteral("Возврат"), QStringLiteral("Вернуть деньги клиенту..."), 39,
                    [this](QObject *) { RunHandlingExceptions([this] { BalanceMove(true); }); },
                    cpBeforeAdd, coNeedWriteAccess);
    core.AddCommand(QStringLiteral("Все движения средств"),
                    QStringLiteral("Показать все движения средств, а не только пополнения и списания"),
                    16, [this](QObject *) { RunHandlingExceptions([this] { ToggleAllMoves(); }); },
                    cpAfterMore);
    // The table may have no creation date. The pointer is then null, and FillListPrintMacros finds
    // no period and puts 0 in for both dates.
    TTlmField *created = cashbox->CreateDateTime() ? cashbox->CreateDateTime()->Date() : nullptr;
    core.OnFillMacros = [this, created](TGridCore *AGrid, TMacros *AMacros) {
        FillListPrintMacros(AGrid, AMacros, created, true);
    };
    // The grid may fill once more while the card goes.
    QPointer<TPersonForm> self(this);
    // A period filter that changes the number of records reaches the summary this way. The refresh
    // is posted and runs after this handler has returned, so the card may go in between; that is
    // why self is tested again inside the posted call.
    core.OnRecordCountChange = [self](QObject *) {
        if (self)
            PostProc(self, 55, QByteArrayLiteral("PersonFormBalanceSummary"),
                     [self](QObject *) {
                         if (self)
                             self->RefreshBalanceSummary();
                     });
    };

    // The summary above the grid.
    pnBalanceSummary = new QWidget(AGrid->parentWidget());
    pnBalanceSummary->setObjectName(QStringLiteral("pnBalanceSummary"));
    auto *grid = new QGridLayout(pnBalanceSummary);
    grid->setContentsMargins(0, 0, 0, 6);
    grid->setHorizontalSpacing(12);
    // Makes a new value label, owned by the summary widget, with a font one point above the
    // default: 9 becomes 10.
    const auto value = [this] {
        auto *label = new QLabel(pnBalanceSummary);
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() + 1);
        label->setFont(font);
        return label;
    };
    // Captions stand in column 0 and values in column 1; the empty column 2 takes the spare width,
    // which keeps the pairs together at the left. The captions and values of the two period rows
    // are kept in members because RefreshBalanceSummary hides and shows them.
    grid->addWidget(new QLabel(QStringLiteral("Текущий баланс"), pnBalanceSummary), 0, 0);
    FBalanceValue = value();
    grid->addWidget(FBalanceValue, 0, 1);
    FInitialBalanceCaption = new QLabel(QStringLiteral("Баланс на начало периода"), pnBalanceSummary);
    grid->addWidget(FInitialBalanceCaption, 1, 0);
    FInitialBalanceValue = value();
    grid->addWidget(FInitialBalanceValue, 1, 1);
    FFinalBalanceCaption = new QLabel(QStringLiteral("Баланс на конец периода"), pnBalanceSummary);
    grid->addWidget(FFinalBalanceCaption, 2, 0);
    FFinalBalanceValue = value();
    grid->addWidget(FFinalBalanceValue, 2, 1);
    grid->setColumnStretch(2, 1);
    if (auto *layout = qobject_cast<QBoxLayout *>(AGrid->parentWidget()->layout()))
        layout->insertWidget(0, pnBalanceSummary);
    // The flag keeps the card registered once, even if a grid is initialised again; a second
    // registration would bring each change twice.
    if (!FBalanceListening) {
        cashbox->RegisterListener(TItfNotifyEvent::Method(this, &TPersonForm::BalanceTableNotify));
        FBalanceListening = true;
    }
    // Has to follow the making of the labels: RefreshBalanceSummary returns at once while
    // FBalanceValue is null.
    RefreshBalanceSummary();
}

// Turns changes of the cash box table into a posted refresh. The mask is 0x34 and one common bit
// is enough: 0x14 gives 0x14 and passes, 0x08 gives 0 and is dropped. Nothing is posted either
// before the grid is made or while the edit form is not visible.
void TPersonForm::BalanceTableNotify(TItfObject *, NativeInt ANotify, NativeInt AParam1, NativeInt)
{
    if (ANotify != TlmTableNotifyChanges || !(AParam1 & PftBalanceChanges) || !FBalanceGrid ||
        !FEditForm || !FEditForm->isVisible())
        return;
    PostProc(this, 55, QByteArrayLiteral("PersonFormBalanceSummary"),
             [this](QObject *) { RefreshBalanceSummary(); });
}

// Takes its figures from two places: the current balance comes from the client's record, the
// balances at the ends of the period from ClientBalanceSummary over the cash box. The second pair
// is worked out only when the grid's date filter has a value.
void TPersonForm::RefreshBalanceSummary()
{
    if (!FBalanceValue || !FEditForm)
        return;
    const TID client = FEditForm->RecordID();
    TMoney balance;
    auto *clients = dynamic_cast<TClientsTable *>(FTable);
    // Without a Balance field, a stored record or a value in the field, balance keeps its default
    // and is shown like that. The lock ends with this block, so it covers finding the record and
    // reading it, but not the labels.
    if (clients && clients->Balance() && !client.isEmpty()) {
        TTableReadLock lock(clients);
        if (clients->Locate(client) && !clients->Balance()->IsNull())
            balance = clients->Balance()->Value();
    }
    FBalanceValue->setText(CurrToDisplayStr(balance, true, true));
    TCashboxTable *cashbox = PftCashbox();
    TDateGridFilter *period = nullptr;
    // Only a date filter of the user kind counts. If there is none, or the filter found is of
    // another class, period stays null and the two period rows are hidden.
    if (FBalanceGrid && cashbox && cashbox->CreateDateTime())
        period = dynamic_cast<TDateGridFilter *>(FBalanceGrid->Core().GridFilters().Find(
            cashbox->CreateDateTime()->Date(), {gfkUser}));
    const bool shown = period && period->HasFilterValue();
    for (QLabel *label : {FInitialBalanceCaption, FInitialBalanceValue, FFinalBalanceCaption,
                          FFinalBalanceValue})
        label->setVisible(shown);
    if (!shown)
        return;
    // A value in the period also means that cashbox is not null, because the filter is looked for
    // only when there is a cash box.
    const TClientBalanceSummary summary = ClientBalanceSummary(cashbox, client, period->Period());
    FInitialBalanceValue->setText(CurrToDisplayStr(summary.Initial, true, true));
    FFinalBalanceValue->setText(CurrToDisplayStr(summary.Final, true, true));
}

// Serves the print forms of both the balance and the orders lists; ABalance adds the two period
// balances. These are copied from the labels and not worked out again, so the printout agrees with
// what RefreshBalanceSummary last showed.
void TPersonForm::FillListPrintMacros(TGridCore *AGrid, TMacros *AMacros, TTlmField *ADateField,
                                      bool ABalance)
{
    const TID record = FEditForm ? FEditForm->RecordID() : TID();
    if (!record.isEmpty()) {
        TTableReadLock lock(FTable);
        if (FTable->Locate(record)) {
            // The level puts the person's macros under the PERSON. prefix. It has to be closed
            // before the macros below are added, or they would fall under the prefix as well.
            AMacros->BeginLevel(QStringLiteral("PERSON."));
            FTable->CurrentFillMacros(AMacros);
            AMacros->EndLevel();
        }
    }
    TDateGridFilter *period = nullptr;
    if (AGrid && ADateField)
        period = dynamic_cast<TDateGridFilter *>(AGrid->GridFilters().Find(ADateField, {gfkUser}));
    const bool valued = period && period->HasFilterValue();
    if (ABalance) {
        // The labels keep their last text while they are hidden, so a label that exists is not
        // enough: without a period the macro must be empty, not an old balance. The macros are
        // added in either case.
        AMacros->Add(QStringLiteral("INITIALBALANCE"),
                     valued && FInitialBalanceValue ? FInitialBalanceValue->text() : QString());
        AMacros->Add(QStringLiteral("FINALBALANCE"),
                     valued && FFinalBalanceValue ? FFinalBalanceValue->text() : QString());
    }
    AMacros->AddDate(QStringLiteral("START"), QString(), valued ? period->Period().Start : 0);
    AMacros->AddDate(QStringLiteral("FINISH"), QString(), valued ? period->Period().Finish : 0);
}

// Both commands end here, and ARefund picks the question asked: CashboxDeletion for a refund,
// CashboxAddition for a top-up. The transaction already carries the client when it is passed in,
// and it becomes a payment only after a confirmation. The summary is not refreshed here; that is
// left to BalanceTableNotify and the grid's OnRecordCountChange.
void TPersonForm::BalanceMove(bool ARefund)
{
    TCashboxTable *cashbox = PftCashbox();
    if (!cashbox)
        return;
    FEditForm->NeedRecordExisting();
    const TID client = FEditForm->RecordID();
    TMoneyTransaction transaction = TMoneyTransaction::Create();
    transaction.BalanceClient = client;
    const QString name = FTable->DisplayNameByID(client);
    const bool confirmed =
        ARefund ? CashboxDeletion(QStringLiteral("Возврат для ") + name, transaction)
                : CashboxAddition(QStringLiteral("Пополнение баланса для ") + name, transaction);
    if (confirmed)
        cashbox->AddPayment(transaction);
}

// Switches the list between the moves that pay no order and all moves. With two order fields, for
// example, the first call deletes the internal filters on both and shows Source; the next adds
// both filters again and hides it. The flag is turned over before the loop, so inside it FAllMoves
// already means the new state.
void TPersonForm::ToggleAllMoves()
{
    TCashboxTable *cashbox = PftCashbox();
    // Without order fields there is nothing to switch, and the flag keeps its value.
    if (!FBalanceGrid || !cashbox || cashbox->OrderRefs().isEmpty())
        return;
    TGridCore &core = FBalanceGrid->Core();
    TGridFilters &filters = core.GridFilters();
    FAllMoves = !FAllMoves;
    for (TTlmRefField *field : cashbox->OrderRefs()) {
        if (FAllMoves) {
            while (TGridFilter *filter = filters.Find(field, {gfkInternal}))
                delete filter;
        } else {
            filters.AddEmpty(field, gfkInternal);
        }
    }
    PftHide(FBalanceGrid, cashbox->Source(), !FAllMoves);
    core.UpdateColumns(false);
}

// ---------------------------------------------------------------- orders

void TPersonForm::OrdersGridInit(TGridSubForm *AGrid)
{
    TOrdersTable *orders = Orders();
    FOrdersGrid = AGrid;
    // False as the last argument shows the column, where the grid has one for this field.
    PftHide(AGrid, orders->FilterDays(), false);
    const TOrderBatchHooks &batch = OrderBatchHooks();
    TGridCore &core = AGrid->Core();
    TTlmField *created = orders->CreateDateTime() ? orders->CreateDateTime()->Date() : nullptr;
    core.OnFillMacros = [this, created](TGridCore *AGrid, TMacros *AMacros) {
        FillListPrintMacros(AGrid, AMacros, created, false);
    };
    if (batch.MultiPay) {
        // Without a MayPay hook payment is allowed. When the hook says no, the command is still
        // added, but disabled.
        const bool may = !batch.MayPay || batch.MayPay();
        core.AddCommand(
            QStringLiteral("Оплата"), QStringLiteral("Оплатить заказы..."), -1,
            [this](QObject *) {
                RunHandlingExceptions([this] {
                    // The selection and the hook are read at the click, not when the grid was
                    // made, so both are tested again here.
                    const TIDs selected = FOrdersGrid->Core().SelectedIDs();
                    if (selected.isEmpty() || !OrderBatchHooks().MultiPay)
                        return;
                    const TIDs paid = OrderBatchHooks().MultiPay(selected);
                    // The orders reported as paid become the selection. If none are reported, the
                    // earlier selection is put back.
                    FOrdersGrid->Core().SetSelectedIDs(paid.isEmpty() ? selected : paid);
                });
            },
            cpAfterMore,
            may ? TCommandOptions(coNeedAnySelected | coNeedWriteAccess)
                : TCommandOptions(coNeedAnySelected | coNeedWriteAccess | coDisabled));
    }
    // Where invoices are not available the command is left out altogether, unlike payment, which
    // is only disabled. A missing InvoicesAvailable hook counts as available.
    if (batch.AddInvoice && (!batch.InvoicesAvailable || batch.InvoicesAvailable()))
        core.AddMenuItemCommand(
            QStringLiteral("Выставить счет..."), -1,
            [this](QObject *) {
                RunHandlingExceptions([this] {
                    const TIDs selected = FOrdersGrid->Core().SelectedIDs();
                    if (!selected.isEmpty() && OrderBatchHooks().AddInvoice)
                        OrderBatchHooks().AddInvoice(selected);
                });
            },
            coNeedAnySelected);
}
