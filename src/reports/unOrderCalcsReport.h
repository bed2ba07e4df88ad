#pragma once
// The orders report: every calculation line (accommodation, services and
// goods, promo codes, resource-use orders) of the orders created in the
// report period, an order and the parts it was split into making one group,
// with the group's received money spread over its lines; then the
// resource-use orders without an order. And the pie of cancelled orders among
// those created in the period.
//
//   TOrderCalcsReportTable calcs;
//   calcs.CreateIndependentEx(nullptr, etoNoCancel);
//   calcs.FOnPeriod = {from, to};
//   calcs.Build();
#include "reports/unReportTables.h"

#include <optional>
#include <vector>

class TTlmFloatField;
class TTlmLookupField;
class TTlmPercentField;
class TTlmRefField;

// The kinds of a line (the values are stored).
enum TOrderCalcKind : int {
    ockOrder = 0,    // "Заказ": an accommodation line without a name of its own
    ockSpecial = 1,  // "Особое": an accommodation line with its own name
    ockService = 2,  // "Услуга или товар"
    ockResource = 3, // "Ресурс"
    ockPromoCode = 5 // "Промокоды"
};

// One calculation line of an order group; the numbers are empty until set.
class TOrderDataItem
{
public:
    int Kind = ockOrder;
    QString Name;
    TID Service;
    TIDs ServiceMarks;
    TID Resource;
    TID ResourceExecution;
    TID ParkingExecution;
    TDateTime ExecutionDateFrom = 0;
    TDateTime ExecutionDateTo = 0;
    std::optional<TMoney> Price;
    std::optional<double> Count;
    std::optional<int> Discount;
    std::optional<TMoney> Summ;
    std::optional<TMoney> SummReceived;
};

// An order with the parts it was split into (its own order first).
class TOrderData
{
public:
    TIDs IDs;
    // The name of the own order as the report's order column shows it
    // (empty: the column finds it itself).
    QString OrderName;
    TDateTime DateFrom = 0;
    TDateTime DateTo = 0;
    int State = 0;
    TIDs OrderMarks;
    std::optional<TMoney> Price;
    std::optional<TMoney> PriceReceived;
    // By value: the build holds one group at a time, its lines read again.
    std::vector<TOrderDataItem> Items;
    TID PromouterEmployee;
    TID PromouterPartner;
    TID PromouterClient;
    TID PromouterAdvertisingCampaign;

    // The new line (valid until the next one is added).
    TOrderDataItem *AddItem(int AKind, const QString &AName, std::optional<TMoney> ASumm,
                            std::optional<int> ADiscount, std::optional<double> ACount,
                            std::optional<TMoney> APrice, TDateTime AExecutionDateFrom = 0,
                            TDateTime AExecutionDateTo = 0, const TID &AParkingExecution = {},
                            const TID &AResourceExecution = {}, const TID &AResource = {},
                            const TIDs &AServiceMarks = {}, const TID &AService = {});
    // Spreads PriceReceived over the lines: the items sorted by kind (lines of
    // one kind keep their order); lines below zero count as paid with their
    // own amount and raise what is left; then the other lines in turn take
    // what is left, up to their sum, until nothing is; lines after that and
    // lines without a sum stay empty. Nothing when PriceReceived is 0 or less.
    void CalcReceivedPrices();
};

class TOrderCalcsReportTable : public TTlmReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TOrderCalcsReportTable"); }

    TTlmDateField *DateFrom() const { return FDateFrom; }
    TTlmDateField *DateTo() const { return FDateTo; }
    const TLookupOrRef &Order() const { return FOrder; }
    TTlmEnumField *State() const { return FState; }
    TTlmEnumField *Kind() const { return FKind; }
    TTlmBooleanField *ExecutionBindedToOrder() const { return FExecutionBindedToOrder; }
    const TLookupArrOrRefs &OrderMarks() const { return FOrderMarks; }
    TTlmStringField *Name() const { return FName; }
    const TLookupOrRef &Service() const { return FService; }
    const TLookupArrOrRefs &ServiceMarks() const { return FServiceMarks; }
    const TLookupOrRef &Resource() const { return FResource; }
    TTlmRefField *ResourceExecutionID() const { return FResourceExecutionID; }
    TTlmCurrencyField *Price() const { return FPrice; }
    TTlmFloatField *Count() const { return FCount; }
    TTlmPercentField *Discount() const { return FDiscount; }
    TTlmCurrencyField *Summ() const { return FSumm; }
    TTlmCurrencyField *SummReceived() const { return FSummReceived; }
    TTlmCurrencyField *SummToPay() const { return FSummToPay; }
    TTlmRefField *PromoEmployeeID() const { return FPromoEmployeeID; }
    TTlmRefField *PromoPartnerID() const { return FPromoPartnerID; }
    TTlmRefField *PromoClientID() const { return FPromoClientID; }
    TTlmRefField *PromoAdvertisingCampaignID() const { return FPromoAdvertisingCampaignID; }
    TTlmStringField *PromoName() const { return FPromoName; }

    int CurrentImageIndex() override;

protected:
    void Create() override;
    void CreateFields() override;
    void DoBuild() override;

private:
    void AppendItem(const TOrderData &AGroup, const TOrderDataItem &AItem);

    TTlmDateField *FDateFrom = nullptr;
    TTlmDateField *FDateTo = nullptr;
    TLookupOrRef FOrder;
    TTlmEnumField *FState = nullptr;
    TTlmEnumField *FKind = nullptr;
    TTlmBooleanField *FExecutionBindedToOrder = nullptr;
    TLookupArrOrRefs FOrderMarks;
    TTlmStringField *FName = nullptr;
    TLookupOrRef FService;
    TLookupArrOrRefs FServiceMarks;
    TLookupOrRef FResource;
    TTlmRefField *FResourceExecutionID = nullptr;
    TTlmCurrencyField *FPrice = nullptr;
    TTlmFloatField *FCount = nullptr;
    TTlmPercentField *FDiscount = nullptr;
    TTlmCurrencyField *FSumm = nullptr;
    TTlmCurrencyField *FSummReceived = nullptr;
    TTlmCurrencyField *FSummToPay = nullptr;
    TTlmRefField *FPromoEmployeeID = nullptr;
    TTlmRefField *FPromoPartnerID = nullptr;
    TTlmRefField *FPromoClientID = nullptr;
    TTlmRefField *FPromoAdvertisingCampaignID = nullptr;
    TTlmStringField *FPromoName = nullptr;
    // The text entry of the last name set, per kind (names repeat), and of
    // the last order's name (a group's lines follow one another).
    quint32 FNameEntries[ockPromoCode + 1] = {};
    quint32 FOrderNameEntry = 0;
};

// "Исполнены" and "Аннулированны": the orders the user may read created in
// the page's built report period, without continuation parts.
class TCancelledOrdersSectorCalculator : public TSectorCalculator
{
public:
    using TSectorCalculator::TSectorCalculator;
    void Build() override;
};
