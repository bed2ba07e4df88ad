/*
 * Keeps a table's columns and its record count in step. Columns attach and detach through
 * SetTable, which edits the table's list and adjusts the column's length to the table's. Record
 * operations first change every attached column, then the table's count, and last call
 * RecordsChanged. Deleting a column detaches it, and the table deletes the columns it still has
 * when it is destroyed.
 */
#include "engine/storage/unTable.h"

#include "engine/storage/unColumns.h"
#include "engine/storage/unStringItems.h"

#include <algorithm>

// ---- TColumn -------------------------------------------------------------

TColumn::~TColumn()
{
    // With nullptr, SetTable returns before the calls that resize values, so none of these virtual
    // methods runs while the column is being destroyed.
    SetTable(nullptr);
}

void TColumn::SetTable(TTable *table)
{
    if (table == FTable)
        return;
    if (TTable *old = FTable) {
        auto &list = old->FColumns;
        list.erase(std::find(list.begin(), list.end(), this));
        // Cleared before the notification, so that the column already counts as detached when
        // ColumnsChanged runs.
        FTable = nullptr;
        old->ColumnsChanged();
    }
    if (!table)
        return;
    // The column is brought to the table's length before it joins the list: one with 5 values
    // entering a table of 3 records loses the values at 3 and 4, and a shorter one is extended.
    const qint32 records = table->FRecordCount;
    if (FCount < records)
        AppendValues(records - FCount);
    else if (FCount > records && records > 0)
        DeleteValues(records, FCount - records);
    else if (FCount > records)
        ClearValues();
    FTable = table;
    table->FColumns.push_back(this);
    table->ColumnsChanged();
}

int TColumn::ColumnIndex() const
{
    if (!FTable)
        return -1;
    const auto &list = FTable->FColumns;
    return int(std::find(list.begin(), list.end(), this) - list.begin());
}

void TColumn::SetColumnIndex(int index)
{
    if (!FTable)
        return;
    auto &list = FTable->FColumns;
    const int cur = ColumnIndex();
    // The list holds at least this column, so the upper bound is never below 0. In a table of 4
    // columns, index 9 becomes 3.
    index = std::clamp(index, 0, int(list.size()) - 1);
    if (index == cur)
        return;
    list.erase(list.begin() + cur);
    // The index is the final position, counted after the removal: moving A to 2 in A, B, C gives
    // B, C, A.
    list.insert(list.begin() + index, this);
    FTable->ColumnsChanged();
}

void TColumn::ClearValues()
{
    FCount = 0;
}
void TColumn::DeleteValues(qint32 index, qint32 count)
{
    // Only the count is kept here; the stored values are the business of derived classes.
    FCount -= count;
}
void TColumn::ExchangeValues(qint32 index1, qint32 index2) {}
void TColumn::InsertValues(qint32 index, qint32 count)
{
    FCount += count;
}
void TColumn::MoveValue(qint32 curIndex, qint32 newIndex) {}

// ---- TTable --------------------------------------------------------------

TTable::~TTable()
{
    // The table is going: its columns are freed without telling it.
    while (!FColumns.empty()) {
        TColumn *column = FColumns.back();
        FColumns.pop_back();
        // With the pointer cleared, the SetTable(nullptr) in the column's destructor returns at
        // once and does not search the list or call ColumnsChanged.
        column->FTable = nullptr;
        delete column;
    }
}

void TTable::SetRecordCount(qint32 count)
{
    // Shrinking cuts the tail: going from 10 records to 7 deletes 3 from index 7.
    if (count > FRecordCount)
        AddRecords(count - FRecordCount);
    else if (count < FRecordCount)
        DeleteRecords(count, FRecordCount - count);
}

TBooleanColumn *TTable::AddBooleanColumn()
{
    // The tag must name the class created, since AppendToColumns casts by it without checking.
    return Attach(new TBooleanColumn, TColumn::TMadeAs::Boolean);
}
TCurrencyColumn *TTable::AddCurrencyColumn()
{
    return Attach(new TCurrencyColumn, TColumn::TMadeAs::Currency);
}
TDateTimeColumn *TTable::AddDateTimeColumn()
{
    return Attach(new TDateTimeColumn, TColumn::TMadeAs::DateTime);
}
TDuplicatedStringColumn *TTable::AddDuplicatedStringColumn()
{
    return Attach(new TDuplicatedStringColumn);
}
TFloatColumn *TTable::AddFloatColumn()
{
    return Attach(new TFloatColumn, TColumn::TMadeAs::Float);
}
TIntegerColumn *TTable::AddIntegerColumn()
{
    return Attach(new TIntegerColumn, TColumn::TMadeAs::Integer);
}
TStringColumn *TTable::AddStringColumn()
{
    return Attach(new TStringColumn, TColumn::TMadeAs::String);
}
TVariantColumn *TTable::AddVariantColumn()
{
    return Attach(new TVariantColumn);
}

qint32 TTable::AddRecords(qint32 count)
{
    // The first new index is the old count: adding 3 records to 5 returns 5. A count of 0 or less
    // adds nothing and returns the current count.
    const qint32 first = FRecordCount;
    if (count <= 0)
        return first;
    AppendToColumns(count);
    FRecordCount += count;
    RecordsChanged();
    return first;
}

void TTable::AppendToColumns(qint32 count)
{
    // Each kind's own AppendValues, named so that it is inlined: a record
    // added while transactions are applied costs a call per column less.
    for (TColumn *column : FColumns) {
        switch (column->FMadeAs) {
        case TColumn::TMadeAs::Boolean:
            // The qualified name bypasses virtual dispatch, so an override in a class derived from
            // this one would not run.
            static_cast<TBooleanColumn *>(column)->TBooleanColumn::AppendValues(count);
            break;
        case TColumn::TMadeAs::Integer:
            static_cast<TIntegerColumn *>(column)->TIntegerColumn::AppendValues(count);
            break;
        case TColumn::TMadeAs::Float:
            static_cast<TFloatColumn *>(column)->TFloatColumn::AppendValues(count);
            break;
        case TColumn::TMadeAs::Currency:
            static_cast<TCurrencyColumn *>(column)->TCurrencyColumn::AppendValues(count);
            break;
        case TColumn::TMadeAs::DateTime:
            static_cast<TDateTimeColumn *>(column)->TDateTimeColumn::AppendValues(count);
            break;
        case TColumn::TMadeAs::String:
            static_cast<TStringColumn *>(column)->TStringColumn::AppendValues(count);
            break;
        case TColumn::TMadeAs::Other:
            column->AppendValues(count);
            break;
        }
    }
}

void TTable::InsertRecords(qint32 recordIndex, qint32 count)
{
    if (count <= 0)
        return;
    for (TColumn *column : FColumns)
        column->InsertValues(recordIndex, count);
    FRecordCount += count;
    RecordsChanged();
}

void TTable::DeleteRecords(qint32 recordIndex, qint32 count)
{
    if (count <= 0)
        return;
    for (TColumn *column : FColumns) {
        // Removing all records ignores recordIndex and lets each column clear itself at once. The
        // test needs the old count, so FRecordCount is lowered only after the loop.
        if (count == FRecordCount)
            column->ClearValues();
        else
            column->DeleteValues(recordIndex, count);
    }
    FRecordCount -= count;
    RecordsChanged();
}

void TTable::Clear()
{
    // Each delete shortens the list through SetTable, which ends the loop; unlike in the
    // destructor, ColumnsChanged is called for each column.
    while (!FColumns.empty())
        delete FColumns.back(); // detaches itself
    ClearRecords();
}

void TTable::TrimColumns()
{
    for (TColumn *column : FColumns)
        column->Trim();
}
