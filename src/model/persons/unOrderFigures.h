#pragma once
// Helpers of the tables whose records show figures summed over other tables
// (clients, employees, buildings over the orders, the cash box, the rooms,
// the tasks): a nullable money sum, a kept pass over a source table that goes
// stale when the table changes, the order fields such sums read (by name, as
// the orders live above the business tables), and the first field of a table
// carrying a macro.
#include "base/formulas/cuVariant.h"
#include "base/values/cuMoney.h"

#include <QString>

class TTlmBooleanField;
class TTlmCurrencyField;
class TTlmDateField;
class TTlmEnumField;
class TTlmField;
class TTlmIntegerField;
class TTlmRefField;
class TTlmRefsField;
class TTlmTable;

// A money sum that stays empty until a value is added (a nullable sum with
// empty values counting as nothing).
struct TNullableMoney {
    TMoney Value;
    bool HasValue = false;
    void Add(TMoney AValue)
    {
        Value += AValue;
        HasValue = true;
    }
};

// A float sum of the nullable rule: empty until a value is added; values that
// cannot be taken as numbers are skipped.
struct TNullableSum {
    TVariant Value;
    void Add(const TVariant &AValue);
};

// A pass over a source table, kept while the table is the same and its
// version has not moved (every data change raises it).
class TSourcePass
{
public:
    bool Stale(TTlmTable *ATable) const;
    // After the pass; the version is read then, so that values the pass
    // itself computed do not make it stale.
    void Done(TTlmTable *ATable);
    void Drop() { FTable = nullptr; }

private:
    const TTlmTable *FTable = nullptr;
    int FVersion = -1;
    int FRecordCount = -1;
};

// The order fields the figures read; nullptr where the table lacks one (or
// when there is no orders table).
struct TOrderFigureFields {
    explicit TOrderFigureFields(TTlmTable *AOrders);
    TTlmRefsField *Clients = nullptr;
    TTlmEnumField *State = nullptr;
    TTlmCurrencyField *Price = nullptr;
    TTlmCurrencyField *PriceReceived = nullptr;
    TTlmDateField *DateFrom = nullptr;
    TTlmDateField *DateTo = nullptr;
    // The dates of the whole stay a part belongs to (a split stay's).
    TTlmDateField *StayDateFrom = nullptr;
    TTlmDateField *StayDateTo = nullptr;
    TTlmIntegerField *Days = nullptr;
    TTlmDateField *SaleDate = nullptr;
    TTlmRefField *SaleEmployee = nullptr;
    TTlmBooleanField *IsFirstPart = nullptr;
    TTlmRefField *FilialByItem = nullptr;
};

// The first active field of the table whose macro is AMacro; nullptr when
// none (or no table).
TTlmField *FieldByMacro(TTlmTable *ATable, const QString &AMacro);
// Some record of the table holds True in the Boolean field (an inactive
// table or field holds none).
bool AnyRecordTrue(TTlmTable *ATable, const QString &AFieldName);
