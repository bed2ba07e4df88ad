/*
 * Keeps one nullable value per record in two parallel columns, the values and the flags that say
 * whether a record has one. The columns are made when the first value is stored; until then every
 * record counts as null. Saving gathers the chosen rows into plain arrays and leaves their
 * encoding to WriteBlock. Loading decodes a block into such arrays and passes them to
 * StoreEntries, unless BlockPreparer has already built whole columns that TakePreparedColumns can
 * take over.
 */
#include "engine/fields/unTlmNullableField.h"

#include "base/knots/cuKnot.h"
#include "engine/storage/unColumns.h"
#include "engine/fields/unTlmFieldDeferred.h"
#include "engine/fields/unTlmFieldSaving.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <typeinfo>

namespace
{
// The column kind is picked at compile time. The last branch takes whatever is left, so a further
// column type needs a branch of its own or it would be given a date-time column.
template <class TColumnType> TColumnType *AddColumn(TTable *AStore)
{
    if constexpr (std::is_same_v<TColumnType, TIntegerColumn>)
        return AStore->AddIntegerColumn();
    else if constexpr (std::is_same_v<TColumnType, TFloatColumn>)
        return AStore->AddFloatColumn();
    else if constexpr (std::is_same_v<TColumnType, TCurrencyColumn>)
        return AStore->AddCurrencyColumn();
    else
        return AStore->AddDateTimeColumn();
}
} // namespace

// The field owns both columns. They are still nullptr if no value was ever stored, which delete
// accepts.
template <class C, class T> TTlmNullableField<C, T>::~TTlmNullableField()
{
    delete FHasValues;
    delete FValues;
}

// Decides what counts as a change in SetValueRaw. Date-times are compared by TSameDateTime, not by
// the plain operator.
template <class C, class T> bool TTlmNullableField<C, T>::Same(T A, T B)
{
    if constexpr (std::is_same_v<C, TDateTimeColumn>)
        return TSameDateTime{}(A, B);
    else
        return A == B;
}

// Both columns are made together, so a test of FValues alone tells whether either exists. Calling
// it again does nothing.
template <class C, class T> void TTlmNullableField<C, T>::CreateColumns()
{
    if (FValues)
        return;
    FValues = AddColumn<C>(FTable->DataTable());
    FHasValues = FTable->DataTable()->AddBooleanColumn();
}

template <class C, class T> void TTlmNullableField<C, T>::TrimLoadedColumns()
{
    if (FValues) {
        FValues->Trim();
        FHasValues->Trim();
    }
}

template <class C, class T> T TTlmNullableField<C, T>::GetValue()
{
    BeforeValueAccess();
    return StoredAt(ValueIndex());
}

template <class C, class T> void TTlmNullableField<C, T>::SetValueRaw(T AValue)
{
    ValueChanging();
    const qint32 index = ValueIndex();
    // Without a current record there is no row to write, and no columns are made for it.
    if (index < 0)
        return;
    CreateColumns();
    // The flag is tested as well as the value. Storing 0 in a null record whose column already
    // holds 0 is a change and must set the flag; storing 0 over a real 0 is not, and ValueChanged
    // is not called.
    if (HasValueAt(index) && Same(FValues->Values(index), AValue))
        return;
    FValues->SetValues(index, AValue);
    FHasValues->SetValues(index, true);
    ValueChanged();
}

template <class C, class T> bool TTlmNullableField<C, T>::IsNull()
{
    BeforeValueAccess();
    return !HasValueAt(ValueIndex());
}

template <class C, class T> void TTlmNullableField<C, T>::Clear()
{
    ValueChanging();
    const qint32 index = ValueIndex();
    // The lines below use the columns unchecked, so they rely on HasValueAt being false when there
    // are no columns or no current record.
    if (!HasValueAt(index))
        return;
    // The value goes back to its default along with the flag, so a cleared record does not keep
    // its old amount in the column.
    FValues->SetValues(index, T{});
    FHasValues->SetValues(index, false);
    ValueChanged();
}

template <class C, class T> void TTlmNullableField<C, T>::Copy(TTlmCustomDataCell *ASource)
{
    if (!ASource || ASource->IsNull()) {
        Clear();
        return;
    }
    // Only a source of exactly the same class is read directly as a T, which makes the cast valid.
    // Other sources take the general route of the base class.
    if (typeid(*ASource) == typeid(*this))
        StoreValue(static_cast<TTlmNullableField *>(ASource)->GetValue());
    else
        TTlmField::Copy(ASource);
}

template <class C, class T> bool TTlmNullableField<C, T>::SameValueAsRecord(qint32 AIndex)
{
    return Same(GetValue(), StoredAt(AIndex));
}

template <class C, class T> void TTlmNullableField<C, T>::AssignValueFromRecord(qint32 AIndex)
{
    StoreValue(StoredAt(AIndex));
}

template <class C, class T>
qint32 TTlmNullableField<C, T>::IndexOfValue(bool ANull, T AValue, qint32 AFromIndex)
{
    BeforeAllValuesAccess();
    AFromIndex = qMax(AFromIndex, 0);
    // Without columns every record is null, so a search for null matches at its starting point.
    // With 5 records, a start at 2 gives 2 and a start at 5 gives -1; a search for a value gives
    // -1.
    if (!FValues)
        return ANull && AFromIndex < RecordCount() ? AFromIndex : -1;
    if (ANull)
        return FHasValues->IndexOf(false, AFromIndex);
    return FValues->IndexOf(AValue, AFromIndex);
}

// A null is written as an empty text under the field's name, which keeps it apart from a stored 0.
template <class C, class T> void TTlmNullableField<C, T>::WriteValue(TParamWriter &AOut)
{
    if (IsNull())
        AOut.WriteStr(FieldName(), QString());
    else
        SaveKnotValue(AOut, GetValue());
}

template <class C, class T>
void TTlmNullableField<C, T>::GatherValues(const TTlmSavedRecords &ARecords, T *AValues,
                                           bool *ANulls) const
{
    // The rows go in order: when the columns reach the last, each column
    // gives its values in one pass.
    const qsizetype count = ARecords.Count;
    // As the rows ascend, checking the last one covers them all. With 10 stored entries, rows 3, 7
    // and 12 fail the test and go through the loop below, where StoredAt and HasValueAt answer for
    // each row. The count is tested first because an empty selection has no last row.
    if (FValues && FHasValues &&
        (count == 0 || (ARecords.Row(count - 1) < FValues->Count() &&
                        ARecords.Row(count - 1) < FHasValues->Count()))) {
        FValues->Gather(ARecords.ColumnRows(), count, AValues);
        // The column holds has-value flags while the output wants null flags, so the false entries
        // are the ones reported as true.
        FHasValues->GatherFalses(ARecords.ColumnRows(), count, ANulls);
        return;
    }
    for (qsizetype i = 0; i < ARecords.Count; ++i) {
        const qint32 row = ARecords.Row(i);
        AValues[i] = StoredAt(row);
        ANulls[i] = !HasValueAt(row);
    }
}

template <class C, class T>
void TTlmNullableField<C, T>::WriteColumnValues(ByteWriter &AStream,
                                                const TBooleanDynArray &ARecordsToSave,
                                                QStringList &AStrings,
                                                TStringIndexLookup &AStringIndex)
{
    BeforeAllValuesAccess();
    const QList<qint32> rows = SelectedRecords(ARecordsToSave);
    TTlmSavedRecords records;
    // Only a pointer into rows is kept, so rows must stay alive and unchanged until the values are
    // gathered.
    records.Rows = rows.constData();
    records.Count = rows.size();
    QList<T> values(rows.size());
    QList<bool> nulls(rows.size());
    GatherValues(records, values.data(), nulls.data());
    WriteBlock(AStream, values.constData(), nulls.constData(), values.size());
}

// Takes the same steps as WriteColumnValues, but for rows already selected and with the arrays and
// the output bytes held in AOut.
template <class C, class T>
void TTlmNullableField<C, T>::WriteColumnBlock(const TTlmSavedRecords &ARecords,
                                               TTlmFieldBlockOutput &AOut)
{
    BeforeAllValuesAccess();
    T *values = AOut.ValuesFor<T>(ARecords.Count);
    AOut.Nulls.ResizeForWriting(ARecords.Count);
    GatherValues(ARecords, values, AOut.Nulls.Data());
    ByteWriter w(AOut.Chunk);
    WriteBlock(w, values, AOut.Nulls.Data(), ARecords.Count);
}

template <class C, class T>
void TTlmNullableField<C, T>::ReadColumnValues(ByteReader &AStream, const QStringList &AStrings,
                                               TVariantDynArray &AValues,
                                               const TBooleanDynArray &ARecordsToLoad,
                                               qint64 AExpectedCount)
{
    QList<T> values;
    QList<bool> nulls;
    ReadBlock(AStream, values, nulls, ReadBlockCount(AExpectedCount, ARecordsToLoad));
    AValues = KeptEntries(values.size(), ARecordsToLoad, [&](qsizetype e) {
        // An empty null list means that no entry is null, so it must be tested before it is
        // indexed.
        return !nulls.isEmpty() && nulls[e] ? TVariant() : ValueToVariant(values[e]);
    });
}

// Writes decoded entries to consecutive records from ABeginIndex on. ANulls may be nullptr,
// meaning that no entry is null. AEntries counts the entries in the block, including those that
// ARecordsToLoad leaves out.
template <class C, class T>
void TTlmNullableField<C, T>::StoreEntries(qint32 ABeginIndex,
                                           const TBooleanDynArray &ARecordsToLoad,
                                           qsizetype AEntries, const T *AValues,
                                           const bool *ANulls)
{
    CheckLoadedEntries(AEntries, ABeginIndex, ARecordsToLoad);
    if (FValues && ARecordsToLoad.isEmpty()) {
        // Every entry in order: stored a column at a time.
        FValues->SetRange(ABeginIndex, AValues, ANulls, AEntries);
        // This column too is given the null flags, not has-value flags.
        FHasValues->SetRange(ABeginIndex, ANulls, AEntries);
        return;
    }
    // The row moves on only for kept entries. With ABeginIndex 10 and a selection of true, false,
    // true, entry 0 goes to row 10, entry 1 is skipped and entry 2 goes to row 11.
    qint32 row = ABeginIndex;
    for (qsizetype e = 0; e < AEntries; ++e) {
        if (!EntryKept(ARecordsToLoad, e))
            continue;
        const bool null = ANulls && ANulls[e];
        if (!FValues) {
            // Nulls ahead of the first value need no storing, so a block of nothing but nulls
            // leaves the field without columns. Once a value has made them, later nulls are
            // written out too.
            if (null) {
                ++row;
                continue;
            }
            CreateColumns();
        }
        FValues->SetValues(row, null ? T{} : AValues[e]);
        FHasValues->SetValues(row, !null);
        ++row;
    }
}

template <class C, class T>
void TTlmNullableField<C, T>::LoadColumnValues(qint32 ABeginIndex, qint32 ACount,
                                               const TBooleanDynArray &ARecordsToLoad,
                                               const QStringList &AStrings, ByteReader &AStream)
{
    QList<T> values;
    QList<bool> nulls;
    ReadBlock(AStream, values, nulls, ExpectedBlockCount(ACount, ARecordsToLoad));
    StoreEntries(ABeginIndex, ARecordsToLoad, values.size(), values.constData(),
                 nulls.isEmpty() ? nullptr : nulls.constData());
}

// Uses the arrays BlockPreparer left in the block if they match the expected count, and otherwise
// decodes the block here. Either way the entries end in StoreEntries, unless the prepared columns
// could be taken over whole.
template <class C, class T>
void TTlmNullableField<C, T>::LoadColumnBlock(qint32 ABeginIndex, qint32 ACount,
                                              const TBooleanDynArray &ARecordsToLoad,
                                              TTlmFieldBlockData &ABlock)
{
    const qint64 count = ExpectedBlockCount(ACount, ARecordsToLoad);
    T *values;
    bool hasNulls = false;
    if (ABlock.PreparedFor(count)) {
        // Read ahead into the same scratch by the same reader.
        if (TakePreparedColumns(ABeginIndex, ARecordsToLoad, count, ABlock))
            return;
        // The preparer filled this buffer through ValuesFor with the same T, which the cast
        // depends on.
        values = reinterpret_cast<T *>(ABlock.Values.Data());
        hasNulls = ABlock.PreparedFlag;
    } else {
        values = ABlock.ValuesFor<T>(count);
        ABlock.Nulls.ResizeForWriting(count);
        ByteReader reader(ABlock.Chunk());
        ReadBlockInto(reader, count, values, ABlock.Nulls.Data(), hasNulls);
    }
    StoreEntries(ABeginIndex, ARecordsToLoad, count, values,
                 hasNulls ? ABlock.Nulls.Data() : nullptr);
}

namespace
{
// Whether any of the values is a negative zero (a date-time column's form
// treats it apart).
template <class T> bool HasNegativeZero(const T *AValues, const bool *ANulls, qsizetype ACount)
{
    if constexpr (std::is_floating_point_v<T>) {
        for (qsizetype i = 0; i < ACount; ++i)
            if (AValues[i] == 0 && std::signbit(AValues[i]) && !(ANulls && ANulls[i]))
                return true;
    }
    return false;
}
} // namespace

template <class C, class T>
TTlmField::TBlockPreparer TTlmNullableField<C, T>::BlockPreparer() const
{
    const TBlockReader read = BlockReader();
    if (!read)
        return {};
    // The function captures only the reader, not the field, so preparing a block neither reads nor
    // changes the field's own columns.
    return [read](const TTlmFieldDeferredDataItem &AItem, TTlmFieldBlockData &ABlock) {
        const qint64 count = ExpectedBlockCount(AItem.RecordCount, AItem.RecordsToLoad);
        T *values = ABlock.ValuesFor<T>(count);
        ABlock.Nulls.ResizeForWriting(count);
        bool hasNulls = false;
        ByteReader reader(ABlock.Chunk());
        read(reader, count, values, ABlock.Nulls.Data(), hasNulls);
        const bool *nulls = hasNulls ? ABlock.Nulls.Data() : nullptr;
        // Every entry loading, the entries fill columns of their own as
        // they would fill the field's from its first record on.
        if (AItem.RecordsToLoad.isEmpty() && count <= std::numeric_limits<qint32>::max()) {
            auto column = std::make_unique<C>();
            auto has = std::make_unique<TBooleanColumn>();
            // The rows must exist before SetRange can fill them.
            column->AppendValues(qint32(count));
            has->AppendValues(qint32(count));
            column->SetRange(0, values, nulls, count);
            has->SetRange(0, nulls, count);
            ABlock.PreparedValues = std::move(column);
            ABlock.PreparedHasValues = std::move(has);
            ABlock.PreparedNegativeZeros = HasNegativeZero(values, nulls, count);
        }
        ABlock.PreparedFlag = hasNulls;
        ABlock.PreparedCount = count;
        ABlock.Prepared = true;
    };
}

// Returns true when the block is fully dealt with and false when the caller still has to store the
// entries from the arrays. Prepared columns start at record 0 and hold every entry, so they fit
// only a full load from the first record.
template <class C, class T>
bool TTlmNullableField<C, T>::TakePreparedColumns(qint32 ABeginIndex,
                                                  const TBooleanDynArray &ARecordsToLoad,
                                                  qsizetype AEntries, TTlmFieldBlockData &ABlock)
{
    if (ABeginIndex != 0 || !ARecordsToLoad.isEmpty() || !ABlock.PreparedValues)
        return false;
    // The check StoreEntries makes first, failing as it fails.
    CheckLoadedEntries(AEntries, ABeginIndex, ARecordsToLoad);
    auto &values = static_cast<C &>(*ABlock.PreparedValues);
    TBooleanColumn &has = *ABlock.PreparedHasValues;
    if (!FValues) {
        // StoreEntries makes the columns at the first value.
        if (has.TrueCount() == 0)
            return true;
        CreateColumns();
    }
    const bool taken = FValues->TakeRange(values, ABlock.PreparedNegativeZeros);
    // The flags fail only when none is set, so when the values held no
    // other than the default and taking them changed nothing: StoreEntries
    // then stores both as before.
    if (!taken || !FHasValues->TakeRange(has))
        return false;
    // Reached only when both columns were taken. After a failure the prepared data stays, as
    // LoadColumnBlock still stores from its arrays.
    ABlock.ClearPrepared();
    return true;
}

// Returns true when there is a text for the caller to read. Otherwise the missing value is settled
// here: a required field gets the default, such as 0, if ARequiredGivesZero is set, and other
// fields are cleared. During an insert they are left alone, so a value already set in the new
// record stays.
template <class C, class T>
bool TTlmNullableField<C, T>::FindTextValue(bool AHasText, bool ARequiredGivesZero)
{
    if (AHasText)
        return true;
    if (ARequiredGivesZero && Required())
        SetValueRaw(T{});
    else if (!FTable->IsInserting())
        Clear();
    return false;
}

// The method bodies are in this source file, so only the pairs instantiated here can be linked
// from elsewhere. A new pair needs a line here.
template class TTlmNullableField<TIntegerColumn, qint32>;
template class TTlmNullableField<TFloatColumn, double>;
template class TTlmNullableField<TCurrencyColumn, TMoney>;
template class TTlmNullableField<TDateTimeColumn, TDateTime>;
