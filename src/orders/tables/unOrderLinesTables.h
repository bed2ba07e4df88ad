#pragma once
// The line tables of orders: the accommodation and charge lines
// ("OrderLiving"), the services and goods of an order ("OrderServices") and
// the promo codes applied to it ("OrderPromoCodes"), with the base of every
// promo-code line table. The price calculation writes the lines; the price
// fields of the orders sum them.
#include "orders/tables/unCustomJobsTable.h"

#include "model/persons/unOrderRowsIndex.h"

#include <functional>

class TTlmIntegerField;
class TTlmEnumField;

// Values of LivingKind.
enum TOrderLivingKind : int {
    olkLocation = 0,
    olkDiscount = 1,
    olkDeposit = 2,
    olkDepositBack = 3,
    olkPromoSalary = 22,
};

// The accommodation and charge lines: the use of a location from a date, a
// discount, a deposit, its return, an agent's fee, or a custom charge (a line
// with a name of its own).
class TOrderLivingTable : public TTlmTable
{
public:
    TOrderLivingTable();
    QString ClassName() const override { return QStringLiteral("TOrderLivingTable"); }

    TTlmRefField *OrderID() const { return FOrderID; }
    TTlmEnumField *LivingKind() const { return FLivingKind; }
    TTlmRefField *LocationID() const { return FLocationID; }
    TTlmDateField *FromDate() const { return FFromDate; }
    TTlmStringField *CustomName() const { return FCustomName; }
    TTlmFloatField *Count() const { return FCount; }
    // Days, hours or months as TimeMode says (stored as "Days").
    TTlmFloatField *Times() const { return FTimes; }
    // Stored as "PerHour".
    TTlmEnumField *TimeMode() const { return FTimeMode; }
    TTlmCurrencyField *Price() const { return FPrice; }
    TTlmPercentField *Discount() const { return FDiscount; }
    TTlmCurrencyField *PreSumm() const { return FPreSumm; }

    // The current line's sum after its percent discount, in whole kopecks
    // as the order dialog's calculation makes it (so the lines add up to the
    // order's price); empty when PreSumm is.
    TNullableMoney CurrentSumm();
    QString CurrentDisplayName() override;

    // The sums of the lines of the orders; empty when no line contributed.
    TNullableMoney CalcLivingSumm(const TIDs &AOrders, const TID &ALocation = {});
    TNullableMoney CalcLivingPreSumm(const TIDs &AOrders, const TID &ALocation = {});
    TNullableMoney CalcDepositSumm(const TIDs &AOrders);
    TNullableMoney CalcDepositWithBackSumm(const TIDs &AOrders);
    TNullableMoney CalcPromoSalary(const TIDs &AOrders);
    TNullableMoney CalcCustomsSumm(const TIDs &AOrders);
    // A discount line adds minus its sum; any other line with a percent the
    // amount it takes off.
    TNullableMoney CalcDiscountSumm(const TIDs &AOrders);
    // Whether the current line is a use of a location (kind 0, no name).
    bool CurrentIsLocationUse();
    // The rows of the lines of the orders, in table order (read them under
    // the table's read lock).
    QList<qint32> LinesOf(const TIDs &AOrders);
    // Whether LinesOf answers from its kept pass (the table unchanged since).
    bool LinesKnown() { return FIndex.Fresh(this, FOrderID); }

protected:
    // No entries in the action log.
    void Create() override;
    void CreateFields() override;
    void AfterDelete() override;
    void AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex) override;
    // The sums of lines of the orders are stale.
    void DataChanged() override;

private:
    // Adds the amount of every line of the orders that passes the filter.
    TNullableMoney SumLines(const TIDs &AOrders, const std::function<void(TNullableMoney &)> &AAdd);

    TOrderRowsIndex FIndex;

    TTlmRefField *FOrderID = nullptr;
    TTlmEnumField *FLivingKind = nullptr;
    TTlmRefField *FLocationID = nullptr;
    TTlmDateField *FFromDate = nullptr;
    TTlmStringField *FCustomName = nullptr;
    TTlmFloatField *FCount = nullptr;
    TTlmFloatField *FTimes = nullptr;
    TTlmEnumField *FTimeMode = nullptr;
    TTlmCurrencyField *FPrice = nullptr;
    TTlmPercentField *FDiscount = nullptr;
    TTlmCurrencyField *FPreSumm = nullptr;
};

// Promo-code lines: the code applied to an order-like record.
class TCustomPromoCodeJobsTable : public TCustomJobsTable
{
public:
    TCustomPromoCodeJobsTable();
    QString ClassName() const override { return QStringLiteral("TCustomPromoCodeJobsTable"); }

    // The reference to the promo code (the hidden part of the lookup).
    TTlmRefField *PromoCode() const { return FPromoCode; }
    int CurrentReceiptObjectType() override { return 4; }

protected:
    void Create() override;
    // Order, PromoCode, then FullName (the code's name) and Measure
    // ("промокод").
    void CreateOrderFields() override;
    void GetOrderFieldParams(QString &AName, QString &ACaption,
                             TTlmFieldOptions &AOptions) override;

private:
    TTlmRefField *FPromoCode = nullptr;
};

class TOrderServicesTable : public TCustomServiceJobsTable
{
public:
    QString ClassName() const override { return QStringLiteral("TOrderServicesTable"); }

    // 0 a line the user added, 1 one the price calculation added by itself.
    TTlmIntegerField *AddMode() const { return FAddMode; }

protected:
    void Create() override;
    void CreateFields() override;
    TTlmTable *GetOrdersTable() override;
    // The order's line names and count are reset (every order's after a
    // delete).
    void AfterDelete() override;
    void AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex) override;
    void DataChanged() override;

private:
    TTlmIntegerField *FAddMode = nullptr;
};

class TOrderPromoCodesTable : public TCustomPromoCodeJobsTable
{
public:
    QString ClassName() const override { return QStringLiteral("TOrderPromoCodesTable"); }

protected:
    TTlmTable *GetOrdersTable() override;
};

extern TTlmTable *OrderLivingTable;
extern TTlmTable *OrderServicesTable;
extern TTlmTable *OrderPromoCodesTable;
inline TOrderLivingTable *OrderLiving()
{
    return static_cast<TOrderLivingTable *>(OrderLivingTable);
}
// Registers "OrderLiving", "OrderServices" and "OrderPromoCodes" (once).
void RegisterOrderLinesTables();
