#pragma once
// The items report ("Позиции"): how each item earned its money in the
// report period: days used and under repair, orders and clients, the money
// accrued and received for it spread evenly over the days of each order, its
// expenses and the difference. The base walks the orders once and gives
// every value to the row LocateItemRow finds for an item; the descendants
// group by item, by category, by set of marks and by branch. The first two
// fill the day summary's row blocks "ITEMSREPORT" and "ITEMTYPESREPORT", so
// their field names and macros are a template interface.
//
// The cost of an item in an order follows the page's cost mode
// (IItemReportPage; mode 0 without a page): 0 its own accommodation lines,
// 1 also the lines "Особое" shared equally by the order's items, 2 also the
// services, goods and promo codes shared the same way.
#include "reports/unReportTables.h"

#include <QHash>

#include <vector>

class TExpenseReportFields;
class TTlmLookupField;
class TTlmLookupArrField;

// Item cost modes.
enum TItemCostMode : int { icmItemOnly = 0, icmWithSpecial = 1, icmWholeCalc = 2 };

// A page with the cost-mode row of the items report ("Позиции").
class IItemReportPage
{
public:
    virtual ~IItemReportPage() = default;
    virtual int ItemCostMode() const = 0;
};

class TCustomItemReportTable : public TTlmReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCustomItemReportTable"); }

    TTlmRefsField *OrderIDs() const { return FOrderIDs; }
    TTlmIntegerField *OrdersCount() const { return FOrders; }
    TTlmIntegerField *WorkDays() const { return FWorkDays; }
    TTlmIntegerField *RepairDays() const { return FRepairDays; }
    TTlmRefsField *ClientIDs() const { return FClientIDs; }
    TTlmIntegerField *ClientsCount() const { return FClients; }
    TTlmCurrencyField *AveMoney() const { return FAveMoney; }
    TTlmCurrencyField *AveMoneyReceived() const { return FAveMoneyReceived; }
    TExpenseReportFields *Expense() const { return FExpense; }
    TTlmCurrencyField *Profit() const { return FProfit; }

protected:
    void CreateFields() override;
    // Fills the values of the rows a descendant appended before calling it.
    void DoBuild() override;
    // The key fields, first of all; none here.
    virtual void CreateKeyFields() {}
    // Makes the row of an item current; false when the item has none.
    virtual bool LocateItemRow(const TID &AItem, const TID &AItemType, const TIDs &AMarks,
                               const TID &AFilial) = 0;

private:
    TTlmRefsField *FOrderIDs = nullptr;
    TTlmIntegerField *FOrders = nullptr;
    TTlmIntegerField *FWorkDays = nullptr;
    TTlmIntegerField *FRepairDays = nullptr;
    TTlmRefsField *FClientIDs = nullptr;
    TTlmIntegerField *FClients = nullptr;
    TTlmCurrencyField *FAveMoney = nullptr;
    TTlmCurrencyField *FAveMoneyReceived = nullptr;
    TExpenseReportFields *FExpense = nullptr;
    TTlmCurrencyField *FProfit = nullptr;
};

class TItemReportTable : public TCustomItemReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TItemReportTable"); }
    const TLookupOrRef &Room() const { return FRoom; }
    const TLookupOrRef &RoomType() const { return FRoomType; }
    const TLookupOrRef &Filial() const { return FFilial; }
    TTlmIntegerField *ItemDayCount() const { return FItemDayCount; }

protected:
    void Create() override;
    void CreateKeyFields() override;
    void DoBuild() override;
    bool LocateItemRow(const TID &AItem, const TID &AItemType, const TIDs &AMarks,
                       const TID &AFilial) override;

private:
    TLookupOrRef FRoom;
    TLookupOrRef FRoomType;
    TLookupOrRef FFilial;
    TTlmIntegerField *FItemDayCount = nullptr;
    QHash<TID, qint32> FRows;
};

class TItemTypeReportTable : public TCustomItemReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TItemTypeReportTable"); }
    const TLookupOrRef &RoomType() const { return FRoomType; }

protected:
    void Create() override;
    void CreateKeyFields() override;
    void DoBuild() override;
    bool LocateItemRow(const TID &AItem, const TID &AItemType, const TIDs &AMarks,
                       const TID &AFilial) override;

private:
    TLookupOrRef FRoomType;
    QHash<TID, qint32> FRows;
};

class TItemMarksReportTable : public TCustomItemReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TItemMarksReportTable"); }
    const TLookupArrOrRefs &Marks() const { return FMarks; }

protected:
    void Create() override;
    void CreateKeyFields() override;
    void DoBuild() override;
    bool LocateItemRow(const TID &AItem, const TID &AItemType, const TIDs &AMarks,
                       const TID &AFilial) override;

private:
    TLookupArrOrRefs FMarks;
    // By the comma-joined identifiers.
    QHash<QString, qint32> FRows;
};

class TItemFilialReportTable : public TCustomItemReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TItemFilialReportTable"); }
    const TLookupOrRef &Filial() const { return FFilial; }

protected:
    void Create() override;
    void CreateKeyFields() override;
    void DoBuild() override;
    bool LocateItemRow(const TID &AItem, const TID &AItemType, const TIDs &AMarks,
                       const TID &AFilial) override;

private:
    TLookupOrRef FFilial;
    QHash<TID, qint32> FRows;
};
