#pragma once
// The storage shared by the number, money, date and time fields: a value
// column and a column of has-value flags, created together when the first
// value is stored. A record without a value holds the zero value; the fields
// tell a missing value from 0 by the flag.
#include "engine/fields/unTlmField.h"
#include "engine/storage/unColumns.h"

template <class TColumnType, class TValue> class TTlmNullableField : public TTlmField
{
public:
    using TTlmField::TTlmField;
    ~TTlmNullableField() override;

    TColumnType *ValuesColumn() const { return FValues; }
    TBooleanColumn *HasValuesColumn() const { return FHasValues; }

    // Not the has-value flag (True without columns).
    bool IsNull() override;
    // A record with a value becomes 0 without one.
    void Clear() override;
    using TTlmField::Copy;
    // A null source clears; a source of the same class gives its value.
    void Copy(TTlmCustomDataCell *ASource) override;
    // By value; the has-value flags are not compared.
    bool SameValueAsRecord(qint32 AIndex) override;
    // Through the kind's value writer (a record without a value gives 0).
    void AssignValueFromRecord(qint32 AIndex) override;

    // Null: an empty text; otherwise SaveKnotValue.
    void WriteValue(TParamWriter &AOut) override;
    // Values and null flags, through the kind's block coder.
    void WriteColumnValues(ByteWriter &AStream, const TBooleanDynArray &ARecordsToSave,
                           QStringList &AStrings, TStringIndexLookup &AStringIndex) override;
    void WriteColumnBlock(const TTlmSavedRecords &ARecords, TTlmFieldBlockOutput &AOut) override;
    void ReadColumnValues(ByteReader &AStream, const QStringList &AStrings,
                          TVariantDynArray &AValues, const TBooleanDynArray &ARecordsToLoad,
                          qint64 AExpectedCount = AnyColumnCount) override;
    void LoadColumnValues(qint32 ABeginIndex, qint32 ACount, const TBooleanDynArray &ARecordsToLoad,
                          const QStringList &AStrings, ByteReader &AStream) override;
    // Decoded into the block's scratch memory, then stored.
    void LoadColumnBlock(qint32 ABeginIndex, qint32 ACount, const TBooleanDynArray &ARecordsToLoad,
                         TTlmFieldBlockData &ABlock) override;
    void PrepareColumnLoad() override { CreateColumns(); }
    void TrimLoadedColumns() override;
    bool CanLoadInParallel() const override { return true; }
    // Reads the block's values through the kind's block reader and, when
    // every entry loads, fills detached columns with them.
    TBlockPreparer BlockPreparer() const override;

    // ---- whole passes (after PrepareWholePass): a record's value by row,
    // 0 without one, and whether it has one
    TValue ValueAt(qint32 ARow) const { return StoredAt(ARow); }
    bool HasValueAt(qint32 AIndex) const
    {
        return FHasValues && AIndex >= 0 && AIndex < FHasValues->Count() &&
               FHasValues->Values(AIndex);
    }

protected:
    // The current record's value, 0 without one.
    TValue GetValue();
    // The protocol of a value write: an equal stored value with a value
    // changes nothing.
    void SetValueRaw(TValue AValue);
    // The kind's value writer.
    virtual void StoreValue(TValue AValue) { SetValueRaw(AValue); }
    virtual TVariant ValueToVariant(TValue AValue) const = 0;
    // The knot parameter of a record with a value.
    virtual void SaveKnotValue(TParamWriter &AOut, TValue AValue) = 0;
    // The column block coder of the kind.
    virtual void WriteBlock(ByteWriter &AStream, const TValue *AValues, const bool *ANulls,
                            qsizetype ACount) = 0;
    virtual void ReadBlock(ByteReader &AStream, QList<TValue> &AValues, QList<bool> &ANulls,
                           qint64 AExpectedCount) = 0;
    // The same into memory for AExpectedCount values and null flags.
    virtual void ReadBlockInto(ByteReader &AStream, qint64 AExpectedCount, TValue *AValues,
                               bool *ANulls, bool &AHasNulls) = 0;
    // ReadBlockInto as a function of the block alone, for a worker reading
    // ahead of need; nullptr when the kind has none.
    using TBlockReader = void (*)(ByteReader &, qint64, TValue *, bool *, bool &);
    virtual TBlockReader BlockReader() const { return nullptr; }
    TValue StoredAt(qint32 AIndex) const
    {
        return FValues && AIndex >= 0 && AIndex < FValues->Count() ? FValues->Values(AIndex)
                                                                   : TValue{};
    }
    // ANull: the first record from AFromIndex on without a value; otherwise
    // the first holding AValue (records without a value hold 0).
    qint32 IndexOfValue(bool ANull, TValue AValue, qint32 AFromIndex);
    static bool Same(TValue A, TValue B);
    // The knot form's first steps: True when the parameter's text (nullptr:
    // no parameter) is not empty, for the caller to read and set; otherwise
    // a required field gets 0 (with ARequiredGivesZero) and any other is
    // cleared unless its record is being added.
    bool FindTextValue(const QString *AText, bool ARequiredGivesZero)
    {
        return FindTextValue(AText && !AText->isEmpty(), ARequiredGivesZero);
    }
    bool FindTextValue(bool AHasText, bool ARequiredGivesZero);
    // LoadValueText through the number the field's reader reads.
    void LoadTextThroughNumber(const QString *AText)
    {
        LoadValueNumber(AText ? TextNumberReader()(*AText) : 0, AText && !AText->isEmpty());
    }

private:
    void CreateColumns();
    // Stores the detached columns a block's entries filled ahead (all
    // entries kept) from record 0 on; false when they cannot be taken as
    // they are, and StoreEntries stores the values.
    bool TakePreparedColumns(qint32 ABeginIndex, const TBooleanDynArray &ARecordsToLoad,
                             qsizetype AEntries, TTlmFieldBlockData &ABlock);
    // Stores the kept entries of a decoded block (ANulls nullptr when none
    // is null) into the records from ABeginIndex on.
    void StoreEntries(qint32 ABeginIndex, const TBooleanDynArray &ARecordsToLoad,
                      qsizetype AEntries, const TValue *AValues, const bool *ANulls);
    // The values and null flags of the records into the arrays.
    void GatherValues(const TTlmSavedRecords &ARecords, TValue *AValues, bool *ANulls) const;

    TColumnType *FValues = nullptr;
    TBooleanColumn *FHasValues = nullptr;
};

// Clears on an empty text (also Null), else the value.
inline bool IsEmptyVariantText(const TVariant &AValue)
{
    // Only texts can be written as nothing: a number or a Boolean never is
    // (a new record's moments come here as numbers).
    switch (AValue.Type()) {
    case TVarType::Null:
        return true;
    case TVarType::Text:
        return AValue.AsText().isEmpty();
    case TVarType::TextArray:
        return VarToText(AValue).isEmpty();
    default:
        return false;
    }
}
