#pragma once
// The working table of one order's price calculation: in memory, never
// stored, one row per item of the order's bill. A row's Mode says what it is:
// 1 an accommodation line (LivingKind: use of a location, discount, deposit,
// return of a deposit, agent's fee), 2 a service or goods line, 3 an
// accommodation line with a name of its own, 4 a resource order bound to the
// order (shown only), 6 a promo-code discount. The table is filled from an
// order and the orders bound to it, changed in memory (by the user and by the
// calculator) and written back into the order's line tables inside the
// caller's transaction.
#include "base/values/cuMoney.h"
#include "base/values/cuPeriods.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "orders/tables/unOrderLinesTables.h"

#include <QHash>

#include <type_traits>

class TServicesTable;
class TTlmCurrencyField;
class TTlmDateField;
class TTlmEnumField;
class TTlmFloatField;
class TTlmIntegerField;
class TTlmPercentField;
class TTlmRefsField;

// Row kinds (Mode).
enum TOrderCalcMode : int {
    ocmLiving = 1,
    ocmService = 2,
    ocmCustom = 3,
    ocmResource = 4,
    ocmPromoCode = 6,
};

// The calculation as it stood before it was written into an order: the
// order lines of deleted rows and every row's values (the lines each row
// was written to among them).
struct TOrderCalcApplyState {
    TIDs DeletedLivings;
    TIDs DeletedServices;
    TIDs DeletedServicesDepotInstances;
    TIDs DeletedPromoCodes;
    TIDs Rows;
    QHash<TID, QList<TVariant>> Values;
};

class TOrderCalcTable : public TTlmTable
{
public:
    TOrderCalcTable();
    QString ClassName() const override { return QStringLiteral("TOrderCalcTable"); }

    // The order's period; its start date prices the services added.
    const TDateTimePeriod &Period() const { return FPeriod; }
    void SetPeriod(const TDateTimePeriod &AValue) { FPeriod = AValue; }

    TTlmEnumField *LivingKind() const { return FLivingKind; }
    TTlmRefField *BindedOrderID() const { return FBindedOrderID; }
    TTlmRefField *LocationID() const { return FLocationID; }
    TTlmDateField *FromDate() const { return FFromDate; }
    TTlmIntegerField *Mode() const { return FMode; }
    TTlmRefField *Service() const { return FService; }
    TTlmIntegerField *ServiceAddMode() const { return FServiceAddMode; }
    TTlmDateField *ServiceDate() const { return FServiceDate; }
    TTlmEnumField *ServicePriceMode() const { return FServicePriceMode; }
    TTlmStringField *Measure() const { return FMeasure; }
    TTlmStringField *ServiceName() const { return FServiceName; }
    TTlmRefField *ResourceExecutionID() const { return FResourceExecutionID; }
    TTlmRefField *PromoCodeID() const { return FPromoCodeID; }
    TTlmBooleanField *UseInDepot() const { return FUseInDepot; }
    TTlmBooleanField *DepotInstances() const { return FDepotInstances; }
    TTlmRefsField *DepotInsts() const { return FDepotInsts; }
    TTlmStringField *DepotInstNames() const { return FDepotInstNames; }
    TTlmEnumField *ReceiptObjectType() const { return FReceiptObjectType; }
    TTlmIntegerField *ReceiptDepartment() const { return FReceiptDepartment; }
    TTlmStringField *CustomName() const { return FCustomName; }
    TTlmStringField *LivingName() const { return FLivingName; }
    TTlmStringField *ViewName() const { return FViewName; }
    TTlmStringField *NameNoMeasure() const { return FNameNoMeasure; }
    TTlmCurrencyField *Price() const { return FPrice; }
    TTlmFloatField *Count() const { return FCount; }
    TTlmFloatField *Times() const { return FTimes; }
    TTlmPercentField *Discount() const { return FDiscount; }
    TTlmCurrencyField *Summ() const { return FSumm; }
    TTlmRefField *ExistingLivingID() const { return FExistingLivingID; }
    TTlmRefField *ExistingServicesID() const { return FExistingServicesID; }
    TTlmRefField *ExistingPromoCodesID() const { return FExistingPromoCodesID; }

    // The order lines whose rows were deleted since the table was filled.
    const TIDs &DeletedExistingLivings() const { return FDeletedExistingLivings; }
    const TIDs &DeletedExistingServices() const { return FDeletedExistingServices; }
    const TIDs &DeletedExistingServicesDepotInstances() const
    {
        return FDeletedExistingServicesDepotInstances;
    }
    const TIDs &DeletedExistingPromoCodes() const { return FDeletedExistingPromoCodes; }

    // Fills the table from the order and its bound orders.
    void ShowValues(const TID &AOrder, const TIDs &ABindedOrders);
    // Appends a service row for the services table's current record.
    TID AddCurrentService(TServicesTable *AServices, int AAddMode, TDateTime ADate, double ACount,
                          const QString &ANotes);
    // Appends a discount row of −ADiscount.
    TID AddDiscount(TMoney ADiscount);
    // Sets (or with AAdd adds) a discount percent on the rows of the use of
    // locations, with AToAll also on the service and custom rows; a row
    // below nothing keeps its amount; 0 clears.
    void ApplyDiscount(int ADiscount, bool AAdd, bool AToAll);
    // Writes the rows into the order's line tables, inside the caller's
    // transaction.
    void ApplyValues(const TID &AOrder);
    // Before ApplyValues onto AOrder, an order that replaced the one the rows
    // were read from: the lines AOrder has now go, and the rows become its
    // lines (those of the replaced order went with it).
    void TakeOverLinesOf(const TID &AOrder);
    // Writes only the rows listed (their lines exist or are appended); the
    // deleted rows' lines stay for ApplyValues.
    void ApplyRows(const TID &AOrder, const TIDs &ARows);
    // The table before ApplyValues (or before rows are cleared for it), and
    // the table put back so when the caller's transaction was abandoned
    // (the lines written then never came to be).
    TOrderCalcApplyState SaveApplyState();
    void RestoreApplyState(const TOrderCalcApplyState &AState);
    // The sum of the rows of the use of locations, less the rows listed;
    // empty when none has an amount.
    TVariant CalcLivingPrice(const TIDs &AItemsToDelete);
    int CurrentImageIndex() override;
    // The room's display name ("Заказ" without a room) and ", " + the
    // measure when given.
    QString GetOrderLivingStr(const TID &ALocation, const QString &AMeasure);
    // "Часы", "Месяца" or "Сутки" as the caption of Times.
    void UpdateTimesColumnCaption(int ATimeMode);

protected:
    void Create() override;
    void CreateFields() override;
    // Remembers the order lines of a deleted row for ApplyValues.
    void BeforeDelete() override;

private:
    void FillFromOrder(const TID &AOrder, bool ABinded);
    void FillFromOrderLiving(const TID &AOrder, bool ABinded);
    void FillFromOrderServices(const TID &AOrder, bool ABinded);
    void FillFromResourceExecutions(const TID &AOrder, bool ABinded);
    void FillFromOrderPromoCodes(const TID &AOrder, bool ABinded);
    void ApplyLivingRow(const TID &AOrder);
    void ApplyServiceRow(const TID &AOrder);
    void ApplyPromoCodeRow(const TID &AOrder);
    // Every row (and the deletions) without AOnly, else the rows listed.
    void WriteRows(const TID &AOrder, const TIDs *AOnly);
    // The order a row's line belongs to: its bound order, else AOrder.
    TID RowOrder(const TID &AOrder);
    // Records in the row the line it was written to.
    void StoreExisting(TTlmRefField *AField, const TID &ALine);
    TTlmTable *Linked(const char16_t *AName);

    TDateTimePeriod FPeriod;
    TIDs FDeletedExistingLivings;
    TIDs FDeletedExistingServices;
    TIDs FDeletedExistingServicesDepotInstances;
    TIDs FDeletedExistingPromoCodes;

    TTlmEnumField *FLivingKind = nullptr;
    TTlmRefField *FBindedOrderID = nullptr;
    TTlmRefField *FLocationID = nullptr;
    TTlmDateField *FFromDate = nullptr;
    TTlmIntegerField *FMode = nullptr;
    TTlmRefField *FService = nullptr;
    TTlmIntegerField *FServiceAddMode = nullptr;
    TTlmDateField *FServiceDate = nullptr;
    TTlmEnumField *FServicePriceMode = nullptr;
    TTlmStringField *FMeasure = nullptr;
    TTlmStringField *FServiceName = nullptr;
    TTlmRefField *FResourceExecutionID = nullptr;
    TTlmRefField *FPromoCodeID = nullptr;
    TTlmBooleanField *FUseInDepot = nullptr;
    TTlmBooleanField *FDepotInstances = nullptr;
    TTlmRefsField *FDepotInsts = nullptr;
    TTlmStringField *FDepotInstNames = nullptr;
    TTlmEnumField *FReceiptObjectType = nullptr;
    TTlmIntegerField *FReceiptDepartment = nullptr;
    TTlmStringField *FCustomName = nullptr;
    TTlmStringField *FLivingName = nullptr;
    TTlmStringField *FViewName = nullptr;
    TTlmStringField *FNameNoMeasure = nullptr;
    TTlmCurrencyField *FPrice = nullptr;
    TTlmFloatField *FCount = nullptr;
    TTlmFloatField *FTimes = nullptr;
    TTlmPercentField *FDiscount = nullptr;
    TTlmCurrencyField *FSumm = nullptr;
    TTlmRefField *FExistingLivingID = nullptr;
    TTlmRefField *FExistingServicesID = nullptr;
    TTlmRefField *FExistingPromoCodesID = nullptr;
};

// Runs AProc on each line of AOrder in a line table, in table order, the
// line current: the reference column's own search finds them (the rows
// between are not read as values), under the table's read lock. An AProc
// that answers a bool stops the walk by answering false.
template <class F> void ForEachLineOfOrder(TTlmTable *ATable, TTlmRefField *AOrderField,
                                           const TID &AOrder, F &&AProc)
{
    TTableReadLock lock(ATable);
    if (AOrder.isEmpty())
        return;
    const TVariant order(AOrder);
    for (qint32 row = AOrderField->IndexOf(order, 0); row >= 0;
         row = AOrderField->IndexOf(order, row + 1)) {
        ATable->SetCurrentRecordIndex(row);
        if (AOrderField->Value() != AOrder)
            continue;
        if constexpr (std::is_same_v<std::invoke_result_t<F>, bool>) {
            if (!AProc())
                return;
        } else {
            AProc();
        }
    }
}

// The names (without their measure) of the rows of an order's calculation,
// with its bound orders, in the calculation's default order.
QStringList CalcOrderJobs(const TID &AOrder, const TIDs &ABindedOrders);

// Loads the line tables an order's calculation reads (the order dialog's
// first tab) and starts deciphering and inflating their kept columns on
// worker threads; for a moment the desk is idle, so that the dialog's first
// opening finds the lines ready instead of loading them while the user
// waits. AOrders: the orders table whose lines are meant.
void ReadOrderLinesAhead(TTlmTable *AOrders);
