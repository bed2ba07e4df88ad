// The order dialog's data: checks, saving, payments and the events after it.
#include "orders/form/unOrderFormModel.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "model/settings/unGenTable.h"
#include "orders/form/unOrderFormChecks.h"
#include "orders/resources/unResourcesTables.h"
#include "orders/tables/unServicesTables.h"

namespace
{

// Takes the order dialog from its checks through saving to the events that follow. CheckValues
// comes first and stops the save by an exception; ApplyValues then fills the order record, and
// AfterApply writes the calculation, forms, bound orders and payments that need its id.
// AfterTransaction belongs after the commit: it drops the kept calculation state, clears the
// queued payments, moves the starting values forward and calls the triggers. If the transaction is
// abandoned instead, the state kept in FPendingCalc lets the next CheckValues restore the
// calculation.
constexpr TLocalizedString kOfsWarning{u"Warning", u"Внимание"};
// Module number that decides whether ApplyValues writes the agent fields.
constexpr int kOfsModulePromouters = 8388607;

// Prefers the caption held by the state field's own enum and falls back to the built-in word when
// the table or the item is missing.
QString OfsStateCaption(int AState)
{
    if (TOrdersTable *orders = Orders())
        if (const TEnumItem *item = orders->State()->Enum().ItemByID(AState))
            return item->Caption();
    return OrderStateCaptionWord(AState);
}

// A refusal ends in Abort(), so the checks after the question don't run and the save stops without
// an error text.
void OfsAsk(const QString &AText, bool ADefaultNo)
{
    if (!OrderConfirm(AText, ADefaultNo))
        Abort();
}

} // namespace

// Compares the values before and after a save and lists the triggers to call, in calling order. It
// reads nothing but its input.
QList<int> OrderSaveEvents(const TOrderSaveEventsInput &AInput)
{
    QList<int> events;
    // A new order has no earlier state, period or prepayment to compare with, so creation stands
    // in for those three changes.
    if (AInput.New) {
        events << TriggerOrderCreated;
    } else {
        // Moving to a state other than these three adds no event.
        if (AInput.State != AInput.InitialState) {
            if (AInput.State == osLiving)
                events << TriggerOrderStarted;
            else if (AInput.State == osDeparted)
                events << TriggerOrderFinished;
            else if (AInput.State == osCancelled)
                events << TriggerOrderCancelled;
        }
        if (!AInput.FullPeriod.Equal(AInput.InitialFullPeriod))
            events << TriggerOrderPeriodChanged;
        if (AInput.PrePrice != AInput.InitialPrePrice)
            events << TriggerOrderPrePriceChanged;
    }
    if (AInput.PriceReceived != AInput.InitialPriceReceived)
        events << TriggerOrderPriceReceivedChanged;
    if (AInput.Cash)
        events << TriggerOrderCashPayment;
    if (AInput.Card)
        events << TriggerOrderCardPayment;
    if (AInput.Transfer)
        events << TriggerOrderBankPayment;
    // Rounded to cents so that a tiny remainder can't keep a fully paid order just under the
    // limit.
    const TMoney received = AInput.PriceReceived.RoundToCents();
    // Fires when the sum crosses the prepayment, not while it stays above it. With a prepayment of
    // 1000, going from 400 to 1000 adds the event; a later save starting from 1000 does not.
    if (AInput.PrePrice > TMoney() && received >= AInput.PrePrice &&
        (AInput.New || AInput.InitialPriceReceived < AInput.PrePrice))
        events << TriggerOrderPrePaid;
    // Tested apart from the prepayment, so one payment can bring both events: 0 to 3000 with a
    // prepayment of 1000 and a price of 3000.
    if (AInput.Price > TMoney() && received >= AInput.Price &&
        (AInput.New || AInput.InitialPriceReceived < AInput.Price))
        events << TriggerOrderPaid;
    return events;
}

// The order's own id goes last and is left out while it is still empty.
TIDs TOrderFormModel::GetBindedOrdersWith(const TID &AOrder) const
{
    TIDs ids = BindedOrders;
    if (!AOrder.isEmpty())
        ids << AOrder;
    return ids;
}

// Does nothing unless AfterApply kept a state that AfterTransaction has not dropped, which means
// the last save did not finish.
void TOrderFormModel::RestoreAfterAbandonedSave()
{
    if (!FPendingCalc)
        return;
    LogInfo(QStringLiteral("OrderForm.RestoreCalc"));
    // Recalculation stays locked while the rows are put back, and the count drops on failure too.
    ++CalcLockCount;
    try {
        FCalc->RestoreApplyState(*FPendingCalc);
    } catch (...) {
        --CalcLockCount;
        throw;
    }
    --CalcLockCount;
    // Dropped after the restore has succeeded; if it throws, the state is kept for another try.
    FPendingCalc.reset();
    UpdatePrice();
}

// Runs the checks in a fixed order. Hard errors throw, and doubtful cases ask the user, where a
// refusal ends the save. Nothing is written to the order record here.
void TOrderFormModel::CheckValues(const TCheckContext &AContext)
{
    LogInfo(QStringLiteral("OrderForm.CheckValues"));
    // Must come first: the checks below read the calculation, which an abandoned save may have
    // left changed.
    RestoreAfterAbandonedSave();
    if (FStale) {
        // With this setting at 1 an outdated calculation blocks the save outright; otherwise the
        // user may confirm, with No as the default button.
        if (VarToIntOrZero(OrderGenSetting(&TGenTable::NeedUpdateCalc)) == 1)
            throw Exception(QStringLiteral(
                "Установлен запрет на сохранение заказа при необновленном расчете. Нажмите на "
                "мигающую розовую полосу для обновления расчета"));
        if (ShowMessageBox(QStringLiteral("Действительно сохранить заказ без обновления расчета?"),
                           LoadLocalizedString(kOfsWarning),
                           MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            Abort();
    }
    if (Kind == okItems && Items.isEmpty())
        throw Exception(QStringLiteral("Нужно выбрать позиции для бронирования"));
    // Discounts above the lines leave a price below nothing.
    UpdatePrice();
    if (Price < TMoney())
        throw Exception(QStringLiteral("Скидки больше стоимости заказа: стоимость заказа (%1) не "
                                       "может быть отрицательной.")
                            .arg(CurrToDisplayStr(Price, true, true)));
    if (AContext.PromouterVisible) {
        const QString text = AContext.PromouterText.trimmed();
        // Text that matches no agent is an error, not a question, since saving would lose what was
        // typed.
        if (!text.isEmpty() && !AContext.PromouterKnown)
            throw Exception(QStringLiteral("Агент не найден: %1").arg(text));
        // An empty agent is asked about for new orders only, and only if the setting is on.
        if (text.isEmpty() && Appending && OrderGenFlag(&TGenTable::WarnEmptyPromouter))
            OfsAsk(OrderContinueText(QStringLiteral("Для заказа не выбран агент.")), true);
    }
    if (Kind == okItems) {
        // The result is dropped: the call is there to fail on text that isn't a number, which
        // Places() would quietly read as 0.
        if (!PlacesText.trimmed().isEmpty())
            TextToInt(PlacesText);
        TOrderPeriodParts parts;
        GetPeriod(true, parts);
        const TDateTime today = LocalDateToday();
        if (Appending && parts.DateFrom < today)
            OfsAsk(OrderContinueText(QStringLiteral(
                       "Вы создаете заказ, который начинается раньше сегодняшнего дня.")),
                   false);
        // Shared wording for the state questions; the second argument says why the state doesn't
        // fit the dates.
        auto stateQuestion = [&](int AState, const QString &AWhen) {
            OfsAsk(OrderContinueText(QStringLiteral("Выставлен статус \"") +
                                     OfsStateCaption(AState) + QStringLiteral("\" ") + AWhen),
                   false);
        };
        const QString past = QStringLiteral("на заказ, начинающийся в прошедшее время.");
        const QString future = QStringLiteral("на будущую дату.");
        if (OrderState == osUnprocessed && parts.DateFrom < today)
            stateQuestion(osUnprocessed, past);
        if (OrderState == osReserved && parts.DateFrom < today)
            stateQuestion(osReserved, past);
        // An order with bound orders may be marked as living ahead of its start without a
        // question.
        if (OrderState == osLiving && parts.DateFrom > today && BindedOrders.isEmpty())
            stateQuestion(osLiving, future);
        // Looks at the end date, so an order ending today can be closed without a question.
        if (OrderState == osDeparted && parts.DateTo > today)
            stateQuestion(osDeparted, future);
        // A cancelled order takes up no rooms, so places, capacity and overlaps are not checked.
        if (OrderState != osCancelled) {
            const int persons = PersonClientCount();
            // Two guests and a company need two places, as PersonClientCount leaves companies out.
            if (Places() < persons)
                OfsAsk(OrderContinueText(QStringLiteral("Число мест должно соответствовать числу "
                                                        "клиентов (%1) или быть больше.")
                                             .arg(persons)),
                       false);
            if (!CheckOrderCapacity({ClientIDs(), Items, Places(), TextToIntDef(AdditPlacesText, 0)}))
                Abort();
            // A finished order is not tested for overlaps. OrderID goes along so the check knows
            // which order is being saved.
            if (OrderState != osDeparted &&
                !CheckOrderIntersections(Items, parts.Period, OrderID))
                Abort();
        }
    }
    auto *depot = dynamic_cast<TBookingDepotInstsTable *>(DepotInstsTable);
    // Stock matters once the order is living, as that is when goods are handed out.
    if (OrderState == osLiving && depot && depot->Active()) {
        auto *services = dynamic_cast<TServicesTable *>(ServicesTable);
        TTableReadLock lock(FCalc.get());
        for (qint32 row = 0; row < FCalc->RecordCount(); ++row) {
            FCalc->SetCurrentRecordIndex(row);
            // Passes over rows that aren't services, aren't kept in the depot or already have
            // their instances set.
            if (FCalc->Mode()->Value() != ocmService || !FCalc->UseInDepot()->Value() ||
                FCalc->DepotInstances()->Value())
                continue;
            // Set anew for each row; the stock check reports the missing amount through it, and
            // the question shows it.
            double lost = 0;
            const TID service = FCalc->Service()->Value();
            if (depot->CanSoldByCount(depot->OrderServiceID(), FCalc->ExistingServicesID()->Value(),
                                      lost, FCalc->Count()->Value(), service))
                continue;
            QString name = FCalc->ServiceName()->Value();
            if (services) {
                TTableReadLock read(services);
                if (services->Locate(service))
                    name = services->CurrentDisplayName();
            }
            OfsAsk(OrderContinueText(QStringLiteral("На складе недостаточно товара \"") + name +
                                     QStringLiteral("\", для выдачи не хватает ") +
                                     QString::number(lost) + QStringLiteral(" ед.")),
                   true);
        }
    }
    // The forms come last and are checked for the bound orders as well as this one.
    if (Forms)
        Forms->CheckValues(GetBindedOrdersWith(OrderID));
}

// Copies the dialog's values into the current record of AOrders. It neither posts nor opens the
// record for editing, so the caller has to do both.
void TOrderFormModel::ApplyValues(TOrdersTable *AOrders)
{
    LogInfo(QStringLiteral("OrderForm.ApplyValues"));
    // For a new order this is where the model learns its id, which AfterApply and the steps after
    // it rely on.
    OrderID = AOrders->Cur();
    TOrderPeriodParts parts;
    if (Kind == okItems)
        GetPeriod(false, parts);
    AOrders->Key()->SetValue(Key);
    AOrders->State()->SetValue(OrderState);
    AOrders->Clients()->SetValue(ClientIDs());
    AOrders->ClientToItemsAssocs()->SetValue(ClientsAssocsTexts());
    if (Kind == okItems) {
        AOrders->Locations()->SetValue(Items);
        AOrders->DateFrom()->SetValue(parts.DateFrom);
        AOrders->DateTo()->SetValue(parts.DateTo);
        // A blank time is stored as null rather than as the value GetPeriod put into parts.
        if (OrderTimeTextEmpty(TimeFromText))
            AOrders->TimeFrom()->Clear();
        else
            AOrders->TimeFrom()->SetValue(parts.TimeFrom);
        if (OrderTimeTextEmpty(TimeToText))
            AOrders->TimeTo()->Clear();
        else
            AOrders->TimeTo()->SetValue(parts.TimeTo);
        AOrders->AutoProlong()->SetValue(AutoProlong);
        // Blank places are stored as null, which is not the same as 0.
        if (PlacesText.trimmed().isEmpty())
            AOrders->Places()->Clear();
        else
            AOrders->Places()->SetValue(TextToInt(PlacesText));
    } else {
        AOrders->DateFrom()->SetValue(DateOf(DateFrom));
    }
    // A repair carries no money, so all three sums are cleared rather than set to 0.
    if (OrderState == osRepair) {
        AOrders->PrePrice()->Clear();
        AOrders->Price()->Clear();
        AOrders->PriceReceived()->Clear();
    } else {
        AOrders->Price()->SetValue(Price);
        // Adds to what the record already holds: 2000 stored and 500 taken now give 2500.
        // AfterTransaction sets PriceReceivedNow back to zero so that the next save doesn't add it
        // again.
        if (PriceReceivedNow != TMoney())
            AOrders->PriceReceived()->SetValue(MoneyOrZero(AOrders->PriceReceived()) +
                                               PriceReceivedNow);
    }
    AOrders->TimeMode()->SetValue(TimeMode);
    if (OrderModuleOn(kOfsModulePromouters)) {
        AOrders->PromoEmployeeID()->SetValue(PromoEmployee);
        AOrders->PromoPartnerID()->SetValue(PromoPartner);
        AOrders->PromoClientID()->SetValue(PromoClient);
        AOrders->PromoAdvertisingCampaignID()->SetValue(PromoAdvertisingCampaign);
        AOrders->PromoSalaryOnSale()->SetValue(PromoSalaryOnSale);
    }
    LogInfo(QStringLiteral("OrderForm.Applyed"));
}

// Writes what hangs on the order once OrderID is set: calculation lines, forms, bound orders and
// payments.
void TOrderFormModel::AfterApply(TOrdersTable *AOrders)
{
    LogInfo(QStringLiteral("OrderForm.AfterApply"));
    const bool isNew = Appending;
    // Everything below is kept so that an abandoned transaction can put the
    // calculation back as it was.
    if (!FPendingCalc)
        FPendingCalc = FCalc->SaveApplyState();
    ++CalcLockCount;
    try {
        // An unchanged calculation of an existing order is left alone, while a new order has its
        // lines written in any case.
        if (CalcChanged || isNew) {
            if (OrderState == osRepair) {
                TTableUpdateLock lock(FCalc.get(), false);
                // Deleting a row moves the others up, so taking index 0 until none is left clears
                // them all.
                while (FCalc->RecordCount() > 0) {
                    FCalc->SetCurrentRecordIndex(0);
                    FCalc->Delete();
                }
            }
            // The lines have to be taken over before ApplyValues writes the calculation under this
            // id.
            if (OrderReplaced && !isNew)
                FCalc->TakeOverLinesOf(OrderID);
            FCalc->ApplyValues(OrderID);
        }
    } catch (...) {
        --CalcLockCount;
        throw;
    }
    --CalcLockCount;
    if (Forms && (Forms->Changed() || isNew))
        Forms->ApplyValues(GetBindedOrdersWith(OrderID));
    UpdateBindedOrders(AOrders);
    SavePayments();
}

// Gives the bound orders the same state, agent, notes, loyalty card and sums as this order.
void TOrderFormModel::UpdateBindedOrders(TOrdersTable *AOrders)
{
    if (BindedOrders.isEmpty())
        return;
    QList<TTlmField *> fields{AOrders->State(),
                              AOrders->PromoEmployeeID(),
                              AOrders->PromoPartnerID(),
                              AOrders->PromoClientID(),
                              AOrders->PromoAdvertisingCampaignID(),
                              AOrders->PromoSalaryOnSale(),
                              AOrders->Notes(),
                              AOrders->LoyaltyCard(),
                              AOrders->PrePrice(),
                              AOrders->Price(),
                              AOrders->PriceReceived()};
    // Some fields may be absent from the table, and a null pointer here would break the loops
    // below.
    fields.removeAll(nullptr);
    QList<TVariant> values;
    {
        // The values are copied out first, since locating a bound order moves the table away from
        // this one. The block also ends the read lock before the update lock is taken.
        TTableReadLock lock(AOrders);
        if (!AOrders->Locate(OrderID))
            return;
        for (TTlmField *field : fields)
            values << field->AsVariant();
    }
    TTableUpdateLock lock(AOrders, true);
    for (const TID &order : BindedOrders) {
        // A bound order that can't be found is skipped and the others are still updated.
        if (!AOrders->Locate(order))
            continue;
        AOrders->Edit();
        // Works because values was filled in the order of fields; both lists must keep the same
        // length and order.
        for (int i = 0; i < fields.size(); ++i)
            fields[i]->SetAsVariant(values[i]);
        AOrders->Post();
    }
}

// Writes the queued payments to the cashbox. The queue is not cleared here but in
// AfterTransaction, so a failed save still has its payments.
void TOrderFormModel::SavePayments()
{
    if (MoneyTransactions.isEmpty())
        return;
    auto *cashbox = dynamic_cast<TCashboxTable *>(CashboxTable);
    // Throws rather than returns, as going on would save the order and drop the payments.
    if (!cashbox)
        throw Exception(QStringLiteral("Не найдена таблица кассы."));
    TTableUpdateLock lock(cashbox, true);
    for (const TMoneyTransaction &payment : MoneyTransactions) {
        // Money paid from the client's balance is first taken off that balance, then booked as a
        // payment like the rest.
        if (payment.CashMode == cmClientBalance)
            cashbox->AddBalancePopForPayment(payment);
        cashbox->AddOrderPayment(payment, OrderID, TID(), TID());
    }
}

// Call it after the commit, as it gives up the means to undo. AWasNew is passed in because the
// model's own Appending is turned off here.
void TOrderFormModel::AfterTransaction(TOrdersTable *AOrders, bool AWasNew)
{
    LogInfo(QStringLiteral("OrderForm.AfterTransaction"));
    FPendingCalc.reset();
    CalcChanged = false;
    OrderReplaced = false;
    if (Forms)
        Forms->Committed();
    TOrderSaveEventsInput events;
    events.New = AWasNew;
    // The payment kinds must be collected before the queue is cleared a few lines below.
    for (const TMoneyTransaction &payment : MoneyTransactions) {
        events.Cash = events.Cash || payment.CashMode == cmCash;
        events.Card = events.Card || payment.CashMode == cmCard;
        events.Transfer = events.Transfer || payment.CashMode == cmBankTransfer;
    }
    MoneyTransactions.clear();
    PriceReceivedNow = TMoney();
    {
        TTableReadLock lock(AOrders);
        if (!AOrders->Locate(OrderID))
            return;
        // Read back from the saved record, so the received total is the stored one and not a sum
        // made in the dialog.
        PriceReceivedPrev = MoneyOrZero(AOrders->PriceReceived());
        events.State = AOrders->State()->Value();
        events.InitialState = InitialOrderState;
        events.FullPeriod = FullPeriod();
        events.InitialFullPeriod = InitialBindedPeriod;
        events.PrePrice = MoneyOrZero(AOrders->PrePrice());
        events.InitialPrePrice = InitialPrePrice;
        events.Price = MoneyOrZero(AOrders->Price());
        events.PriceReceived = PriceReceivedPrev;
        events.InitialPriceReceived = InitialPriceReceived;
        // The old starting values are already copied into events, so they can now move forward.
        // Without this the next save would report the same changes again.
        InitialOrderState = events.State;
        InitialMarks = AOrders->Marks() ? AOrders->Marks()->Value() : TIDs();
        InitialBindedPeriod = events.FullPeriod;
        InitialPrePrice = events.PrePrice;
        InitialPriceReceived = events.PriceReceived;
    }
    // From here on the dialog edits an existing order, so another save will not count as a
    // creation.
    Appending = false;
    UpdatePriceReceived();
    // Triggers run last, with the table lock released and the model already up to date.
    for (int event : OrderSaveEvents(events))
        CallOrderTrigger(AOrders, event, tepkAutomatic);
}

// Returns whether the trigger ran through. The order is already saved, so a failure is reported
// and not passed on, and the remaining triggers still get their turn.
bool TOrderFormModel::CallOrderTrigger(TOrdersTable *AOrders, int AEvent,
                                       TTriggerEventProcessKind AKind)
{
    try {
        AOrders->CallTriggerFor(
            OrderID, AEvent,
            [this](TTriggerEventParams &AParams) {
                // Hands the trigger the guests as they stand in the dialog.
                AParams.FPersonsTable = ::Clients();
                AParams.FPersons = ClientIDs();
            },
            AKind);
        return true;
    } catch (const EAbort &) {
        // An abort is a deliberate stop, so it is neither logged nor shown.
        return false;
    } catch (const std::exception &E) {
        LogErrorEx(QStringLiteral("OrderForm.CallOrderTrigger %1").arg(AEvent), E);
        // The project's own exceptions carry their text in Message(); others have just the bytes
        // of what(), read as UTF-8.
        const QString message = dynamic_cast<const Exception *>(&E)
                                    ? static_cast<const Exception &>(E).Message()
                                    : QString::fromUtf8(E.what());
        ShowMessageBox(QStringLiteral("Заказ сохранен, но обработка события %1 не выполнена: %2")
                           .arg(QString::number(AEvent), message),
                       {}, MB_OK | MB_ICONERROR);
        return false;
    }
}

// ---- payments

TMoneyTransaction TOrderFormModel::NewPayment() const
{
    TMoneyTransaction t = TMoneyTransaction::Create();
    t.CashMode = VarToIntOrZero(OrderGenSetting(&TGenTable::DefaultCashMode));
    // Suggests what is still owed: a price of 5000 with 3000 paid gives 2000. An overpaid order
    // gives a negative sum, which deposit mode raises to 0.
    t.Money = Price - Paid();
    if (TOrdersTable::DepositMode() && t.Money < TMoney())
        t.Money = TMoney();
    t.LoyaltyCard = LoyaltyCard;
    return t;
}

// Only queues the payment and refreshes the received sum; the cashbox is written by SavePayments
// during the next save.
void TOrderFormModel::AddPayment(const TMoneyTransaction &ATransaction)
{
    MoneyTransactions << ATransaction;
    UpdatePriceReceived();
    Changed();
}
