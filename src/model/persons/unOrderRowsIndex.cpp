/*
 * Groups a table's row numbers by the order they refer to, so that finding an order's rows takes a
 * lookup instead of a scan. Rows gets the map from All, which rebuilds it when the field or the
 * table's state has changed. The row numbers hold only for that state.
 */
#include "model/persons/unOrderRowsIndex.h"

#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"

#include <algorithm>

void AddFieldValue(TNullableMoney &ASum, TTlmCurrencyField *AField)
{
    if (AField && !AField->IsNull())
        ASum.Add(AField->Value());
}

void SetFieldSum(TTlmCurrencyField *AField, const TNullableMoney &ASum)
{
    if (ASum.HasValue)
        AField->SetValue(ASum.Value);
}

const QHash<TID, QList<qint32>> &TOrderRowsIndex::All(TTlmTable *ATable, TTlmRefField *AOrderField)
{
    if (FField == AOrderField && !FPass.Stale(ATable))
        return FRows;
    FRows.clear();
    FField = AOrderField;
    TTableReadLock lock(ATable);
    const qint32 count = ATable->RecordCount();
    for (qint32 row = 0; row < count; ++row) {
        ATable->SetCurrentRecordIndex(row);
        const TID order = AOrderField->Value();
        if (!order.isEmpty())
            FRows[order].append(row);
    }
    FPass.Done(ATable);
    return FRows;
}

QList<qint32> TOrderRowsIndex::Rows(TTlmTable *ATable, TTlmRefField *AOrderField,
                                    const TIDs &AOrders)
{
    const QHash<TID, QList<qint32>> &all = All(ATable, AOrderField);
    QList<qint32> rows;
    for (const TID &order : AOrders)
        if (auto found = all.constFind(order); found != all.constEnd())
            rows += *found;
    // One order's rows are already ascending and unique. Several need merging: 4, 7 and 2 become
    // 2, 4, 7, and an order listed twice yields its rows once.
    if (AOrders.size() > 1) {
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    }
    return rows;
}
