#pragma once
// What the money fields of orders share: nullable sums of currency fields,
// and the rows of a table (lines, payments) by the order they belong to,
// found in one pass kept until the table changes.
#include "base/values/cuID.h"
#include "model/persons/unOrderFigures.h"

#include <QHash>
#include <QList>

class TTlmCurrencyField;
class TTlmRefField;
class TTlmTable;

// Adds the field's value when it holds one.
void AddFieldValue(TNullableMoney &ASum, TTlmCurrencyField *AField);
// Writes the sum into the field (an empty sum leaves it as it is).
void SetFieldSum(TTlmCurrencyField *AField, const TNullableMoney &ASum);

// The rows of a table by the order its reference field names, from one pass
// kept until the table's version or record count changes.
class TOrderRowsIndex
{
public:
    // The rows of the orders, in table order; the caller reads them under
    // the table's read lock.
    QList<qint32> Rows(TTlmTable *ATable, TTlmRefField *AOrderField, const TIDs &AOrders);
    // Every order with rows, each with its rows in table order.
    const QHash<TID, QList<qint32>> &All(TTlmTable *ATable, TTlmRefField *AOrderField);
    // Whether the rows are known without a new pass (the table unchanged
    // since the last one).
    bool Fresh(TTlmTable *ATable, TTlmRefField *AOrderField) const
    {
        return FField == AOrderField && !FPass.Stale(ATable);
    }

private:
    TSourcePass FPass;
    TTlmRefField *FField = nullptr;
    QHash<TID, QList<qint32>> FRows;
};
