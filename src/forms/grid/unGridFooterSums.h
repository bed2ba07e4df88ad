#pragma once
// A footer's sum of a column of money or numbers, read through the field's
// typed reader by row rather than each record's value as a variant (some
// 450 instructions a record of the orders' footer): money added exactly in
// its fixed-point units, whole numbers as whole numbers, floating numbers in
// the rows' order as before. A group of the table counts once, as it does
// record by record.
#include "base/values/cuMoney.h"

#include <QtGlobal>

#include <optional>
#include <vector>

class TTlmField;
class TTlmTable;

struct TGridFooterSum {
    bool IsMoney = false;
    TMoney Money;      // the sum of money
    double Number = 0; // the sum of other numbers
    int Count = 0;     // the values summed (empty ones left out)
};

// The rows a footer sums (the shown records' rows in the grid's order) and
// what the table tells by row of their footer groups: asked on the first sum
// of a grouped field and kept for the footer's other columns.
struct TGridFooterRows {
    std::vector<qint32> Rows;
    bool GroupsAsked = false;   // PrepareFooterGroupRows was asked
    bool GroupsByRow = false;   // and the table tells by row
    std::vector<char> MayGroup; // by entry of Rows, where GroupsByRow
};

// The sum of AField's values over ARows (rows of ATable; the caller holds
// the table's read lock), each of the table's footer groups once; nothing
// when the field's kind has no typed reader here (or money would overflow):
// the caller then reads record by record.
std::optional<TGridFooterSum> GridFooterTypedSum(TTlmTable *ATable, TTlmField *AField,
                                                 TGridFooterRows &ARows);

// The average of money over ACount values, rounded half to even to 1/10,000
// of the unit, exact.
TMoney GridFooterMoneyAverage(TMoney ASum, int ACount);
