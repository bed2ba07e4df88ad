#pragma once
// Row blocks of order documents: the locations an order occupies, with the
// order's count, price and main cost on each ("ITEMS"), and the order's
// service and goods lines, all of them or those whose service carries a mark
// ("CALCSERVICES", "CALCSERVICES[mark]"), and the rows of an order's
// calculation ("CALC", "JOBS").
#include "engine/tables/unTableMacroRows.h"

#include <memory>

// A count in the regional format ("2", "1,5").
QString OrderCountText(double AValue);

// Rows over the Rooms table, one per given location. Besides the rooms'
// own macros: "LIVINGCOUNT" and "LIVINGPRICE" of the first use of the
// location among the orders' accommodation lines ("0" and the money text of
// 0 without one), "LIVINGSUMM" the main cost of the location in the orders.
class TOrderItemsMacroRows : public TTableMacroRows
{
public:
    TOrderItemsMacroRows(const TIDs &AOrders, const TIDs &AItems);

    void GetFieldNames(QStringList &ANames, QStringList *ACaptions = nullptr) override;
    bool GetMacroValue(const QString &AFieldName, QString &AValue) override;

private:
    TIDs FOrders;
};

// Rows over the OrderServices table: the lines of the orders, in table
// order, chosen afresh at each reading; with a mark only the lines whose
// service is found and carries it.
class TOrderCalcServicesMacroRows : public TTableMacroRows
{
public:
    TOrderCalcServicesMacroRows(const TIDs &AOrders, const TID &AServicesMark = {});

    void BeginRead() override;

private:
    TIDs FOrders;
    TID FServicesMark;
};

// Rows over a calculation table of their own, filled for the owner order and
// its bound orders when first read (never while the macros are only listed):
// every row, by kind, accommodation kind and shown name.
std::unique_ptr<TTableMacroRows> CreateOrderCalcMacroRows(const TID &AOrder,
                                                          const TIDs &ABindedOrders);
