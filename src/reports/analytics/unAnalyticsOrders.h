#pragma once
// The orders summary of the analytics section: every order line by line
// (its accommodation lines, its services and goods, the resources used for
// it) with price, count, discount, amount, the part of the order's received
// money that falls on the line and what is left to pay; resources used
// without an order follow as lines of their own. An order and the orders
// bound to it (one stay split over several orders) form one group with
// their joint dates. In the namespace Analytics (other report units have a
// TOrderData of another shape).
//
//   Analytics::TOrdersReportTable table;
//   table.CreateIndependentEx(nullptr, etoNoCancel);
//   Analytics::FillOrdersReport(&table);
#include "reports/unReportTables.h"

#include <memory>
#include <optional>
#include <vector>

class TTlmDateField;
class TTlmEnumField;
class TTlmFloatField;
class TTlmPercentField;

namespace Analytics
{

// The kinds of a line.
enum TOrderDataItemKind {
    odkOrder = 0,   // an accommodation line without a name of its own ("* Заказ")
    odkSpecial = 1, // an accommodation line with its own name
    odkService = 2, // a service or good
    odkResource = 3 // a resource used
};

// One line of a group.
struct TOrderDataItem {
    int Kind = odkOrder;
    QString Name;
    TID Service;
    TID Resource;
    TID ResourceExecution;
    TDateTime ExecutionDateFrom = 0;
    TDateTime ExecutionDateTo = 0;
    std::optional<TMoney> Price;
    std::optional<double> Count;
    std::optional<int> Discount;
    std::optional<TMoney> Summ;
    std::optional<TMoney> SummReceived;
};

// An order with the orders bound to it, and their lines.
class TOrderData
{
public:
    TIDs IDs;
    TDateTime DateFrom = 0;
    TDateTime DateTo = 0;
    int State = 0;
    std::optional<TMoney> PriceReceived;
    TID PromouterEmployee;
    TID PromouterPartner;
    TID PromouterClient;
    std::vector<TOrderDataItem> Items;

    TOrderDataItem &AddItem(int AKind, const QString &AName, const TID &AService,
                            const TID &AResource, const TID &AResourceExecution,
                            TDateTime AExecutionDateFrom, TDateTime AExecutionDateTo,
                            std::optional<TMoney> APrice, std::optional<double> ACount,
                            std::optional<int> ADiscount, std::optional<TMoney> ASumm);
    // Spreads the received money over the lines: every refund (a negative
    // amount) gets its amount and gives its size back to spread; then the
    // lines in kind order (lines of one kind as added) take what is left, up
    // to their amount, until nothing is left.
    void CalcReceivedPrices();
};

class TOrdersReportTable : public TTlmReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TOrdersReportTable"); }

    TTlmDateField *DateFrom() const { return FDateFrom; }
    TTlmDateField *DateTo() const { return FDateTo; }
    const TLookupOrRef &Order() const { return FOrder; }
    TTlmEnumField *State() const { return FState; }
    TTlmEnumField *Kind() const { return FKind; }
    TTlmBooleanField *ExecutionBindedToOrder() const { return FExecutionBindedToOrder; }
    TTlmStringField *Name() const { return FName; }
    const TLookupOrRef &Service() const { return FService; }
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
    TTlmStringField *PromoName() const { return FPromoName; }

    int CurrentImageIndex() override;

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmDateField *FDateFrom = nullptr;
    TTlmDateField *FDateTo = nullptr;
    TLookupOrRef FOrder;
    TTlmEnumField *FState = nullptr;
    TTlmEnumField *FKind = nullptr;
    TTlmBooleanField *FExecutionBindedToOrder = nullptr;
    TTlmStringField *FName = nullptr;
    TLookupOrRef FService;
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
    TTlmStringField *FPromoName = nullptr;
};

// Clears and fills the summary: the groups of bound orders with their
// accommodation, service and resource lines, the received money spread
// over them, then the resources used without an order. False when the
// progress was cancelled (the rows written so far stay).
bool FillOrdersReport(TOrdersReportTable *ATable);

} // namespace Analytics
