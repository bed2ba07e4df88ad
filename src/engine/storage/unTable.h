#pragma once
// The in-memory column store under every data table: TTable keeps a list of
// typed columns that all hold the same number of values, one per record; a
// record is nothing but an index that runs across the columns. The store knows
// nothing of fields, identifiers or files. It does not check record indices:
// its callers keep them within 0 to Count - 1 (0 to Count for inserting).
//
// The table owns its columns and frees them, the last one first. Deleting a
// column detaches it from its table.
#include <QtGlobal>

#include <vector>

class TTable;
class TBooleanColumn;
class TIntegerColumn;
class TFloatColumn;
class TCurrencyColumn;
class TDateTimeColumn;
class TStringColumn;
class TDuplicatedStringColumn;
class TVariantColumn;
template <class T> class TObjectColumn;

// The records a pass over columns reads, in order: the rows listed, or
// (List nullptr) the records from First on, one after another. A pointer
// (or nullptr: the records from 0 on) converts to it.
struct TColumnRows {
    const qint32 *List = nullptr;
    qint32 First = 0;

    TColumnRows() = default;
    TColumnRows(const qint32 *AList) : List(AList) {}
    TColumnRows(const qint32 *AList, qint32 AFirst) : List(AList), First(AList ? 0 : AFirst) {}
    qint32 operator[](qsizetype AIndex) const
    {
        return List ? List[AIndex] : First + qint32(AIndex);
    }
    // The same records from the one at AIndex on.
    TColumnRows From(qsizetype AIndex) const
    {
        return List ? TColumnRows(List + AIndex) : TColumnRows(nullptr, First + qint32(AIndex));
    }
};

// The base of all column kinds. The base versions of the value operations only
// keep Count right; every kind overrides them to keep its storage in step.
class TColumn
{
public:
    TColumn() = default;
    TColumn(const TColumn &) = delete;
    TColumn &operator=(const TColumn &) = delete;
    virtual ~TColumn();

    TTable *Table() const { return FTable; }
    // Attaches the column to `table` (removing it from its old one) and makes
    // it hold exactly that table's record count; nullptr only detaches.
    void SetTable(TTable *table);
    qint32 Count() const { return FCount; }
    // Position in the table's column list, -1 when detached.
    int ColumnIndex() const;
    void SetColumnIndex(int index);

    virtual void AppendValues(qint32 count) { FCount += count; }
    virtual void ClearValues();
    virtual void DeleteValues(qint32 index, qint32 count);
    virtual void ExchangeValues(qint32 index1, qint32 index2);
    virtual void InsertValues(qint32 index, qint32 count);
    virtual void MoveValue(qint32 curIndex, qint32 newIndex);
    // Gives back the room kept for growing (after a load).
    virtual void Trim() {}

protected:
    friend class TTable;
    TTable *FTable = nullptr;
    qint32 FCount = 0;

private:
    // The kind a table made the column as (AddBooleanColumn and the like):
    // records appended one by one then append to it without a virtual call.
    // Other for a column made any other way.
    enum class TMadeAs : quint8 { Other, Boolean, Integer, Float, Currency, DateTime, String };
    TMadeAs FMadeAs = TMadeAs::Other;
};

class TTable
{
public:
    TTable() = default;
    TTable(const TTable &) = delete;
    TTable &operator=(const TTable &) = delete;
    virtual ~TTable();

    int ColumnCount() const { return int(FColumns.size()); }
    TColumn *Columns(int index) const { return FColumns[size_t(index)]; }
    qint32 RecordCount() const { return FRecordCount; }
    // A larger count appends records, a smaller one deletes the tail.
    void SetRecordCount(qint32 count);

    TBooleanColumn *AddBooleanColumn();
    TCurrencyColumn *AddCurrencyColumn();
    TDateTimeColumn *AddDateTimeColumn();
    TDuplicatedStringColumn *AddDuplicatedStringColumn();
    TFloatColumn *AddFloatColumn();
    TIntegerColumn *AddIntegerColumn();
    template <class T> TObjectColumn<T> *AddObjectColumn(); // in unColumns.h
    TStringColumn *AddStringColumn();
    TVariantColumn *AddVariantColumn();

    // Return the index of the first new record (the old RecordCount).
    qint32 AddRecord() { return AddRecords(1); }
    qint32 AddRecords(qint32 count);
    void InsertRecord(qint32 recordIndex) { InsertRecords(recordIndex, 1); }
    void InsertRecords(qint32 recordIndex, qint32 count);
    void DeleteRecord(qint32 recordIndex) { DeleteRecords(recordIndex, 1); }
    void DeleteRecords(qint32 recordIndex, qint32 count);
    void ClearRecords() { DeleteRecords(0, FRecordCount); }
    // Frees every column, then clears the records.
    void Clear();
    // Every column gives back the room kept for growing.
    void TrimColumns();

protected:
    // Called after a column was attached, detached or moved.
    virtual void ColumnsChanged() {}
    // Called after records were added, inserted or deleted.
    virtual void RecordsChanged() {}

private:
    friend class TColumn;
    template <class C> C *Attach(C *column, TColumn::TMadeAs madeAs = TColumn::TMadeAs::Other)
    {
        column->FMadeAs = madeAs;
        column->SetTable(this);
        return column;
    }
    // The columns' AppendValues, those of the kinds the table made called
    // directly.
    void AppendToColumns(qint32 count);

    std::vector<TColumn *> FColumns;
    qint32 FRecordCount = 0;
};
