#pragma once
// The order dialog's data and its work without a window: the head's values
// as the window last set them, the order's key and state, its bound orders,
// the baseline of the last saved state, the calculation with the reasons it
// is stale, the payments taken in the dialog, and the steps of opening,
// recalculating, checking and saving. The window (src/forms/orders) mirrors
// its controls into it and renders what it answers.
//
// Saving runs inside one transaction: the order record (written by the edit
// window through ApplyValues), its lines, forms, the copies into the bound
// orders and the payments (AfterApply). Nothing of the dialog's own state
// changes before the transaction is committed (AfterTransaction); an
// abandoned transaction leaves the dialog as it was, so a second OK saves
// everything once.
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"
#include "base/values/cuPeriods.h"
#include "model/money/unMoneyTransaction.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unClientsTable.h"
#include "model/settings/unGenTable.h"
#include "orders/pricing/unOrderCalcTable.h"
#include "orders/pricing/unOrderCalculator.h"
#include "orders/form/unOrderFormRules.h"
#include "orders/tables/unOrdersTable.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TOrderFormModel;
class TServicesTable;

// A setting of the database's Gen record; empty without one.
template <class T> TVariant OrderGenSetting(T *(TGenTable::*AField)() const)
{
    TGenTable *gen = Gen();
    if (!gen || !gen->Active())
        return {};
    TTableReadLock lock(gen);
    T *field = (gen->*AField)();
    if (!field || !gen->Locate(GenRecordID))
        return {};
    return field->AsVariant();
}
// A flag of the Gen record; false when unset.
inline bool OrderGenFlag(TTlmBooleanField *(TGenTable::*AField)() const)
{
    const TVariant value = OrderGenSetting(AField);
    return !value.IsNull() && value.ToBoolean();
}
// Whether the open database has the module on.
bool OrderModuleOn(int AModule);

// The dialog's calculation: while the dialog does not hold it locked, every
// change marks the dialog changed and refreshes the total, every deletion
// the fast-select boxes.
class TOrderCalcFormTable : public TOrderCalcTable
{
public:
    QString ClassName() const override { return QStringLiteral("TOrderCalcFormTable"); }
    TOrderFormModel *FOwner = nullptr;

protected:
    void DataChanged() override;
    void AfterDelete() override;
};

// A guest of the order: what the clients list shows of it and its places.
class TOrderClientIDObject : public TClientIDObject
{
public:
    using TClientIDObject::TClientIDObject;
    TClientToItemsAssocs ClientToItemsAssocs;
};

// A message the dialog shows when a client is added: text and icon flag.
struct TOrderFormMessage {
    QString Text;
    int Icon = 0;
};

// The strict-report forms of the order as the dialog's forms tab keeps
// them; the tab installs itself when it exists.
class IOrderFormForms
{
public:
    virtual ~IOrderFormForms() = default;
    // Raises when the forms may not be saved with the order's chain.
    virtual void CheckValues(const TIDs &AChain) = 0;
    // Whether the tab's data changed since it was shown.
    virtual bool Changed() = 0;
    // Writes the forms, inside the caller's transaction.
    virtual void ApplyValues(const TIDs &AChain) = 0;
    // After the commit: what was written is the new baseline.
    virtual void Committed() = 0;
};

class TOrderFormModel
{
public:
    explicit TOrderFormModel(int AKind);
    ~TOrderFormModel();
    TOrderFormModel(const TOrderFormModel &) = delete;
    TOrderFormModel &operator=(const TOrderFormModel &) = delete;

    // ---- what the window hears
    std::function<void()> OnChanged;           // mark the edit window changed
    std::function<void()> OnPriceChanged;      // money labels and caption
    std::function<void()> OnFastSelectChanged; // the boxes follow the lines
    std::function<void(bool)> OnStaleChanged;  // the pink bar shows or hides

    // ---- the order
    int Kind = okItems;
    QString Key;
    // The record: empty until the edit window made or located it.
    TID OrderID;
    // The order was replaced while the window was open (the channel's import
    // made it anew, OrderID is the new one): the calculation, when changed,
    // becomes its lines in place of those it has.
    bool OrderReplaced = false;
    // The window is appending a new order / showing its values.
    bool Appending = false;
    bool Showing = false;
    int OrderState = 0;
    int PrevOrderState = 0;
    bool TimeSpecified = false;

    // ---- the head, as the window last set it
    TDateTime DateFrom = 0;
    TDateTime DateTo = 0;
    QString TimeFromText;
    QString TimeToText;
    TIDs Items;
    QList<std::shared_ptr<TOrderClientIDObject>> Clients;
    QString PlacesText;
    QString AdditPlacesText;
    bool AutoProlong = false;
    bool PromoSalaryOnSale = false;
    int PriceNumber = 0;
    int TimeMode = otmDays;
    QString PrePriceText;
    TID LoyaltyCard;
    TIDs Marks;
    TID Agreement;

    // ---- the agent
    TID PromoEmployee;
    TID PromoPartner;
    TID PromoClient;
    TID PromoAdvertisingCampaign;
    int PromouterDiscount = 0;

    // ---- the bound orders
    TIDs BindedOrders;
    TDateTimePeriod BindedPeriod;
    int BindedDayCount = 0;
    TIDs BindedLocations;

    // ---- the baseline of the last saved state
    int InitialOrderState = 0;
    TIDs InitialMarks;
    TDateTimePeriod InitialBindedPeriod;
    TMoney InitialPrePrice;
    TMoney InitialPriceReceived;

    // ---- the calculation
    TOrderCalcFormTable *Calc() const { return FCalc.get(); }
    int CalcLockCount = 0;
    bool CalcChanged = false;
    TNeedUpdateCalcs NeedUpdateCalcs;
    bool Stale() const { return FStale; }
    TMoney Price;
    // Countable items scanned more than once in the picker, with counts.
    TIDs SelectedItems;
    QList<int> SelectedItemCounts;

    // ---- payments taken in the dialog, recorded when the order is saved
    QList<TMoneyTransaction> MoneyTransactions;
    TMoney PriceReceivedPrev;
    TMoney PriceReceivedNow;

    IOrderFormForms *Forms = nullptr;

    // ---- period
    TOrderPeriodInput PeriodInput() const;
    bool GetPeriod(bool ARaise, TOrderPeriodParts &AParts) const;
    TDateTimePeriod PeriodOrDefault() const;
    // The period widened by the bound orders.
    TDateTimePeriod FullPeriod() const;
    void UpdateCalcPeriod();
    bool PeriodLength(double &AHours, double &ACount) const;
    TOrderCaptionData CaptionData() const;

    // ---- opening
    // A new order: key, state, the services added to new orders, the state
    // and tariffication by the settings, the first calculation.
    void NewRecord();
    // The stored order of the orders table's current record (or a copy of
    // it: a new key, no bound orders, no lines).
    void ShowValues(TOrdersTable *AOrders, bool AIsCopy);

    // ---- calculation
    // Records the reasons; refreshes at once or marks the calculation stale.
    TOrderRecalc NeedUpdateCalc(TNeedUpdateCalcs AReasons, int ANeedUpdateCalcSetting);
    TOrderRecalc NeedUpdateCalc(TNeedUpdateCalcs AReasons);
    // Runs the calculator; false when the user cancelled the question
    // whether to keep the typed prices (nothing changes then).
    bool UpdateCalc(TNeedUpdateCalcs AReasons, bool AAskKeepPrices, const TIDs &ALines = {},
                    bool AOnlyLines = false);
    // The stale calculation refreshed (the pink bar clicked).
    bool RefreshStale();
    void UpdatePrice();
    void UpdatePriceReceived();
    TMoney Paid() const { return PriceReceivedPrev + PriceReceivedNow; }
    // The amount due, or with the deposit mode the balance.
    TMoney PriceNeed() const;
    // The line of the calculation that a cell rule sees.
    TOrderCalcLineInfo CurrentLineInfo();
    // A scanned countable item counts once more (2 at the second scan).
    void CountScannedItem(const TID &AItem);
    // The penalty line replaces every line of the calculation.
    void ApplyPenalty(TMoney APenalty);

    // ---- fast-select services
    // The services marked for fast selection, actual today and readable,
    // by display name, at most six.
    void CreateFastSelectServices();
    const TIDs &FastSelectServices() const { return FFastSelectServices; }
    // Whether a line of each box's service exists.
    QList<bool> FastSelectTicks();
    // Adds a line of the service (with its date and notes) or removes every
    // line of it; the new line is priced at once.
    void SetFastSelect(int AIndex, bool AChecked, TDateTime ADate = 0,
                       const QString &ANotes = {});

    // ---- clients
    // A client's flags and discount (its own, else the loyalty discount).
    void FillClient(TOrderClientIDObject &AClient);
    int PersonClientCount() const;
    // The typed places; 0 when empty or no number.
    int Places() const;
    TIDs ClientIDs() const;
    // One text per client; empty when no client has a place.
    QStringList ClientsAssocsTexts() const;
    bool ItemPricePerClient(const TID &AItem) const;
    bool ItemsPricedPerClient() const;
    // The warnings on an added client, in the order they are shown.
    QList<TOrderFormMessage> ClientAddedMessages(const TID &AClient) const;

    // ---- agent
    // The agent of a Promouters record (none for an empty one): answers
    // whether the agent changed in a way that matters and, in APriceNumber,
    // the agent's price list when it has one.
    bool SelectAgent(const TID &APromouter, std::optional<int> &APriceNumber);
    // The Promouters record of the order's agent; empty when none.
    TID AgentRecord() const;

    // ---- line commands
    // The services in the order of the services table.
    TIDs SortByServicesTable(const TIDs &AServices) const;
    // The warehouse instances of a goods service that may be chosen: not on
    // a line yet, and in stock or (an existing order) sold to a line of this
    // very order.
    TIDs OfferedDepotInstances(const TID &AService);
    // One service line to add: its date and notes, and for goods kept by
    // instances the chosen instances (a line of one each).
    struct TServiceLine {
        TID Service;
        TIDs Instances;
        TDateTime Date = 0;
        QString Notes;
    };
    // Adds the lines under one lock, prices only them, and answers them.
    TIDs AddServiceLines(const QList<TServiceLine> &ALines);
    // A fixed discount line, or a percent set on (or added to) the main
    // lines or all lines.
    void ApplyFixedDiscount(TMoney ASumm);
    void ApplyPercentDiscount(int APercent, bool AAdd, bool AToAll);
    // A custom line "Особое" at price 0, count 1.
    TID AddCustomLine();
    // How often a promo code is used: in this order with the line about to
    // be added, and in saved orders that are not cancelled.
    int PromoCodeUsesInOrder(const TID &APromoCode);
    int PromoCodeUsesInSavedOrders(const TID &APromoCode);
    // The promo code's line, priced at once.
    TID AddPromoCodeLine(const TID &APromoCode, const QString &AName);
    // The return of what the deposits still hold, dated today.
    TID AddDepositReturnLine();
    // The resettlement date must lie strictly inside the order.
    static void CheckResettleDate(TDateTime ADate, TDateTime ADateFrom, TDateTime ADateTo);
    // Splits the saved order on the date onto the items; answers the new part
    // (and how much of a fixed discount the split cut, SeparateCurrentOrder).
    TID Resettle(TOrdersTable *AOrders, TDateTime ADate, const TIDs &AItems,
                 TMoney *ADiscountCut = nullptr);

    // ---- invoices
    // A new invoice's defaults: the agreement, the agent's partner and the
    // guests as payers and, for a prepayment, the amount typed as
    // prepayment and the item "Предоплата за заказ …" with the order's
    // period (and its items' names when ADetailed).
    struct TInvoiceDefaults {
        TID Agreement;
        TIDs Partners;
        TIDs Clients;
        QString PrePriceItem;
        TMoney PrePrice;
    };
    TInvoiceDefaults InvoiceDefaults(bool APrePrice, bool ADetailed) const;

    // ---- saving
    struct TCheckContext {
        // The agent combo is shown; its text; whether the text is one of
        // its entries.
        bool PromouterVisible = false;
        QString PromouterText;
        bool PromouterKnown = true;
    };
    // The order's checks; raises with a message or aborts silently after a
    // declined question.
    void CheckValues(const TCheckContext &AContext);
    // Writes the dialog's values into the orders table's current record
    // (appended or in edit).
    void ApplyValues(TOrdersTable *AOrders);
    // Inside the transaction after the record was posted: the lines, the
    // forms, the bound orders' copies and the payments.
    void AfterApply(TOrdersTable *AOrders);
    // After the commit: the dialog's new state, then the trigger events.
    void AfterTransaction(TOrdersTable *AOrders, bool AWasNew);
    // The chain of the order: the bound orders and the order itself.
    TIDs GetBindedOrdersWith(const TID &AOrder) const;

    // ---- payments
    // A payment of what is still due (not below 0 with the deposit mode).
    TMoneyTransaction NewPayment() const;
    void AddPayment(const TMoneyTransaction &ATransaction);
    // Fires an order event with the order's guests; a failing processor is
    // reported and answers false.
    bool CallOrderTrigger(TOrdersTable *AOrders, int AEvent, TTriggerEventProcessKind AKind);

private:
    void Changed();
    void SetStale(bool AValue);
    void UpdateBindedOrders(TOrdersTable *AOrders);
    void SavePayments();
    void RestoreAfterAbandonedSave();

    std::unique_ptr<TOrderCalcFormTable> FCalc;
    TIDs FFastSelectServices;
    bool FStale = false;
    // What an apply in progress changed in the calculation, kept until the
    // commit so that an abandoned transaction can put it back.
    std::optional<TOrderCalcApplyState> FPendingCalc;
};

// The order's trigger events fired after a save, in order: created (new),
// state started/finished/cancelled, period, prepayment, received sum, the
// payments' ways, prepayment covered, fully paid.
struct TOrderSaveEventsInput {
    bool New = false;
    int State = 0;
    int InitialState = 0;
    TDateTimePeriod FullPeriod;
    TDateTimePeriod InitialFullPeriod;
    TMoney PrePrice;
    TMoney InitialPrePrice;
    TMoney Price;
    TMoney PriceReceived;
    TMoney InitialPriceReceived;
    bool Cash = false;
    bool Card = false;
    bool Transfer = false;
};
QList<int> OrderSaveEvents(const TOrderSaveEventsInput &AInput);
