/*
 * Converts yes/no and 32-bit integer field values to and from variants, display texts, knot
 * parameters, single-record streams and column blocks. The Boolean code works on its own column,
 * FValues, and must treat a null pointer as False for the whole table. The integer code leaves the
 * columns to TTlmNullableField and supplies the conversions and the block coder that class calls.
 * Value() gives 0 for a missing value, so the readers that care ask HasValueAt as well. The
 * percent, colour and enumeration classes build on the same stored integer and differ in how it is
 * shown or set.
 */
#include "engine/fields/unTlmNumberFields.h"

#include "base/knots/cuKnot.h"
#include "base/values/cuMoneyText.h"
#include "engine/storage/unColumns.h"
#include "engine/fields/unTlmFieldSaving.h"
#include "engine/fields/unTlmFieldValues.h"

#include <typeinfo>

// ---------------------------------------------------------------- Boolean

TTlmBooleanField::~TTlmBooleanField()
{
    // The field owns the column although the data table created it; the pointer is null if no
    // column was ever needed.
    delete FValues;
}

bool TTlmBooleanField::Value()
{
    BeforeValueAccess();
    // A negative index means there is no current record, and the answer is then False, as it is
    // without a column.
    const qint32 index = ValueIndex();
    return FValues && index >= 0 && FValues->Values(index);
}

void TTlmBooleanField::PrepareColumnLoad()
{
    // With the column in place LoadColumnValues does not have to add one to the table; an existing
    // column is kept.
    if (!FValues)
        FValues = FTable->DataTable()->AddBooleanColumn();
}

void TTlmBooleanField::SetValue(bool AValue)
{
    // Announced before the index is taken and even if nothing changes in the end, while
    // ValueChanged follows only a bit that was really altered.
    ValueChanging();
    const qint32 index = ValueIndex();
    if (index < 0)
        return;
    // No column already means False, so storing False must not create one; only the first True
    // does.
    if (!FValues) {
        if (!AValue)
            return;
        FValues = FTable->DataTable()->AddBooleanColumn();
    }
    if (FValues->Values(index) == AValue)
        return;
    FValues->SetValues(index, AValue);
    ValueChanged();
}

void TTlmBooleanField::Copy(TTlmCustomDataCell *ASource)
{
    // The cast also fails for a null source, which then goes to the inherited Copy like a cell of
    // another class.
    if (auto *source = dynamic_cast<TTlmBooleanField *>(ASource))
        SetValue(source->Value());
    else
        TTlmField::Copy(ASource);
}

void TTlmBooleanField::SetAsVariant(const TVariant &AValue)
{
    SetValue(VarToBoolOrFalse(AValue));
}

void TTlmBooleanField::SetAsOleVariant(const TVariant &AValue)
{
    if (AValue.Type() == TVarType::Text)
        SetValue(StrIsTrue(AValue.AsText()));
    else
        SetValue(VarToBoolOrFalse(AValue));
}

QString TTlmBooleanField::AsDisplayText(TTlmDisplayValueOptions AOptions)
{
    return Value() ? QStringLiteral("+") : QString();
}

QString TTlmBooleanField::AsSummaryValue(const TVariant &AValue, TTlmDisplayValueOptions AOptions)
{
    // An empty summary gives no text unless dvoNoSkipEmpty asks for one; the value is a count, not
    // a Boolean, so "+" is not used here.
    if (AValue.IsNull() && !AOptions.testFlag(dvoNoSkipEmpty))
        return QString();
    const int count = VarToIntOrZero(AValue);
    return AOptions.testFlag(dvoNativeNumbers) ? QString::number(count) : IntToGroupedStr(count);
}

qint32 TTlmBooleanField::IndexOf(const TVariant &AValue, qint32 AFromIndex)
{
    BeforeAllValuesAccess();
    const bool value = VarToBoolOrFalse(AValue);
    if (FValues)
        return FValues->IndexOf(value, AFromIndex);
    // Without a column each record is False, so a search for False hits its own start. With 5
    // records, a start of -1 gives 0, a start of 3 gives 3 and a start of 5 gives -1; a search for
    // True gives -1.
    AFromIndex = qMax(AFromIndex, 0);
    return !value && AFromIndex < RecordCount() ? AFromIndex : -1;
}

void TTlmBooleanField::SetCalcByFormulaValue(const TVariant &AValue)
{
    SetValue(FaVarToBool(AValue));
}

void TTlmBooleanField::WriteValue(TParamWriter &AOut)
{
    AOut.WriteBool(FieldName(), Value());
}

namespace
{
// These two readers are plain functions that need no field, so TextNumberReader can hand out their
// address and the text can be turned into a number apart from storing it.
double BooleanFieldTextNumber(QStringView AText)
{
    return TKnot::BoolFromText(AText, false) ? 1 : 0;
}
double IntegerFieldTextNumber(QStringView AText)
{
    return TKnot::IntFromText(AText, 0);
}
} // namespace

TTlmField::TTextNumberReader TTlmBooleanField::TextNumberReader() const
{
    return &BooleanFieldTextNumber;
}

void TTlmBooleanField::LoadValueText(const QString *AText)
{
    // Takes the same way as a number read beforehand: a missing parameter becomes 0 and is stored
    // as False.
    LoadValueNumber(AText ? BooleanFieldTextNumber(*AText) : 0, AText && !AText->isEmpty());
}

void TTlmBooleanField::LoadValueNumber(double ANumber, bool AHasText)
{
    // AHasText is not needed, because a Boolean has no null state: a missing text arrives as 0 and
    // means False.
    SetValue(ANumber != 0);
}

void TTlmBooleanField::WriteRecordValue(ByteWriter &AStream, QStringList &AStrings,
                                        TStringIndexLookup &AStringIndex, int &AWidth)
{
    AWidth = Value() ? rwNone : 0;
}

void TTlmBooleanField::ReadRecordValue(ByteReader &AStream, int AWidth, const QStringList &AStrings)
{
    // Width 0 and rwNone carry the value in the code itself, and no byte may be taken from the
    // stream for them, or the next field would be read from the wrong place. Other widths are read
    // as a number, and any nonzero one is True.
    if (AWidth == 0)
        SetValue(false);
    else
        SetValue(AWidth == rwNone || ReadUnsignedByWidth(AStream, AWidth) != 0);
}

void TTlmBooleanField::WriteColumnValues(ByteWriter &AStream,
                                         const TBooleanDynArray &ARecordsToSave,
                                         QStringList &AStrings, TStringIndexLookup &AStringIndex)
{
    BeforeAllValuesAccess();
    QList<bool> values;
    // Without a column the selected records still get an entry each, all False, so the block's
    // count matches the selection.
    for (qint32 index : SelectedRecords(ARecordsToSave))
        values.append(FValues && FValues->Values(index));
    WriteBooleanValues(AStream, values);
}

void TTlmBooleanField::WriteColumnBlock(const TTlmSavedRecords &ARecords,
                                        TTlmFieldBlockOutput &AOut)
{
    BeforeAllValuesAccess();
    // The null flags' buffer serves as the array of Booleans here, since this field has no nulls
    // to put there.
    AOut.Nulls.ResizeForWriting(ARecords.Count);
    bool *values = AOut.Nulls.Data();
    for (qsizetype i = 0; i < ARecords.Count; ++i)
        values[i] = FValues && FValues->Values(ARecords.Row(i));
    ByteWriter w(AOut.Chunk);
    WriteBooleanValues(w, values, ARecords.Count);
}

void TTlmBooleanField::ReadColumnValues(ByteReader &AStream, const QStringList &AStrings,
                                        TVariantDynArray &AValues,
                                        const TBooleanDynArray &ARecordsToLoad,
                                        qint64 AExpectedCount)
{
    const QList<bool> values =
        ReadBooleanValues(AStream, ReadBlockCount(AExpectedCount, ARecordsToLoad));
    AValues = KeptEntries(values.size(), ARecordsToLoad,
                          [&](qsizetype e) { return TVariant(values[e]); });
}

void TTlmBooleanField::LoadColumnValues(qint32 ABeginIndex, qint32 ACount,
                                        const TBooleanDynArray &ARecordsToLoad,
                                        const QStringList &AStrings, ByteReader &AStream)
{
    QList<bool> values = ReadBooleanValues(AStream, ExpectedBlockCount(ACount, ARecordsToLoad));
    if (ARecordsToLoad.isEmpty()) {
        // Every entry in order: stored in one run, which takes the falses.
        CheckLoadedEntries(values.size(), ABeginIndex, ARecordsToLoad);
        // A block of only False entries adds no column. If a column exists, the entries must be
        // stored even so, to overwrite what the records held.
        if (!FValues && !values.contains(true))
            return;
        if (!FValues)
            FValues = FTable->DataTable()->AddBooleanColumn();
        // SetRange expects True where the record is False, so the entries are turned over first:
        // True, False, True is passed as False, True, False.
        for (bool &value : values)
            value = !value;
        FValues->SetRange(ABeginIndex, values.constData(), values.size());
        return;
    }
    // With a selection the entries go in singly. For False, True, False without a column, the
    // first is skipped, the second adds the column and the third is stored in it.
    ForEachLoadedEntry(values.size(), ABeginIndex, ARecordsToLoad, [&](qsizetype e, qint32 row) {
        if (!FValues) {
            if (!values[e])
                return;
            FValues = FTable->DataTable()->AddBooleanColumn();
        }
        FValues->SetValues(row, values[e]);
    });
}

// ---------------------------------------------------------------- integers

void TTlmCustomIntegerField::SetValueAutoClear(qint32 AValue)
{
    // The plain SetValue(0) stores a 0 that counts as a value; here 0 leaves the record without
    // one.
    if (AValue == 0)
        Clear();
    else
        SetValue(AValue);
}

TVariant TTlmCustomIntegerField::AsVariant()
{
    // HasValueAt looks only at the columns as they stand, so the value is read first; the flag
    // then decides between a stored 0 and a null variant.
    const qint32 value = GetValue();
    return HasValueAt(ValueIndex()) ? TVariant(int(value)) : TVariant();
}

void TTlmCustomIntegerField::SetAsVariant(const TVariant &AValue)
{
    // A null or an empty text clears the field, while the number 0 is stored as a value.
    if (IsEmptyVariantText(AValue))
        Clear();
    else
        SetValue(VarToIntOrZero(AValue));
}

QString TTlmCustomIntegerField::AsSortValue()
{
    // A record without a value sorts together with those holding 0, as Value() gives 0 for both.
    return IntToSortKey(Value());
}

qint32 TTlmCustomIntegerField::IndexOf(const TVariant &AValue, qint32 AFromIndex)
{
    // A null or an empty text looks for a record without a value instead of one holding 0.
    const bool null = IsEmptyVariantText(AValue);
    return IndexOfValue(null, null ? 0 : VarToIntOrZero(AValue), AFromIndex);
}

void TTlmCustomIntegerField::SetCalcByFormulaValue(const TVariant &AValue)
{
    // Unlike SetAsVariant this has no branch that clears: whatever the formula gives is stored as
    // a number with a value.
    SetValue(FaVarToInt(AValue));
}

QString TTlmCustomIntegerField::NumberText(bool AIsNull, qint32 AValue,
                                           TTlmDisplayValueOptions AOptions, bool APlain) const
{
    if (AIsNull && !AOptions.testFlag(dvoNoSkipEmpty))
        return QString();
    // 2024 comes out as "2024" here, without the group separator that the line below may add.
    if (APlain || AOptions.testFlag(dvoNativeNumbers))
        return QString::number(AValue);
    return IntToGroupedStr(AValue);
}

void TTlmCustomIntegerField::SaveKnotValue(TParamWriter &AOut, qint32 AValue)
{
    AOut.WriteInt(FieldName(), AValue);
}

TTlmField::TTextNumberReader TTlmCustomIntegerField::TextNumberReader() const
{
    return &IntegerFieldTextNumber;
}

void TTlmCustomIntegerField::LoadValueText(const QString *AText)
{
    LoadTextThroughNumber(AText);
}

void TTlmCustomIntegerField::LoadValueNumber(double ANumber, bool AHasText)
{
    // FindTextValue has already dealt with a missing text, so only a real one is stored. A double
    // holds each 32-bit integer exactly, so nothing is lost on the way through ANumber.
    if (FindTextValue(AHasText, true))
        SetValue(qint32(ANumber));
}

void TTlmCustomIntegerField::WriteValueDifference(TParamWriter &AOut, const TVariant &APrevValue)
{
    // Subtracts in 64 bits, since the difference of two 32-bit values may not fit in 32:
    // 2000000000 less -2000000000 is 4000000000.
    AOut.WriteInt(DifferenceParamName(), qint64(Value()) - APrevValue.ToInteger());
}

void TTlmCustomIntegerField::LoadValueDifferenceText(const QString *AText)
{
    // The sum is made unsigned so that it wraps instead of overflowing, which is undefined for
    // signed integers: 2147483647 plus 1 gives -2147483648. A missing value counts as 0, and a
    // missing text adds 0.
    SetValue(qint32(quint32(Value()) + quint32(AText ? TKnot::IntFromText(*AText, 0) : 0)));
}

void TTlmCustomIntegerField::WriteRecordValue(ByteWriter &AStream, QStringList &AStrings,
                                              TStringIndexLookup &AStringIndex, int &AWidth)
{
    const qint32 value = Value();
    // Only values from 0 to 65535 may take a short width, because ReadRecordValue reads the
    // payload as unsigned and could not restore a sign.
    if (value >= 0 && value <= 0xFFFF) {
        AWidth = WriteUnsignedSmallest(AStream, quint32(value), true);
        return;
    }
    // Negative and larger values keep all 32 bits: -1 is written as 0xFFFFFFFF, and the cast in
    // ReadRecordValue turns it back into -1.
    WriteUInt32(AStream, quint32(value));
    AWidth = rw32;
}

void TTlmCustomIntegerField::ReadRecordValue(ByteReader &AStream, int AWidth,
                                             const QStringList &AStrings)
{
    // Code 32 is the one signed width of integers.
    SetValue(qint32(ReadUnsignedByWidth(AStream, AWidth)));
}

void TTlmCustomIntegerField::WriteBlock(ByteWriter &AStream, const qint32 *AValues, const bool *ANulls,
                    qsizetype ACount)
{
    WriteIntegerValues(AStream, AValues, ANulls, ACount);
}

void TTlmCustomIntegerField::ReadBlock(ByteReader &AStream, QList<qint32> &AValues,
                                       QList<bool> &ANulls, qint64 AExpectedCount)
{
    ReadIntegerValues(AStream, AValues, ANulls, AExpectedCount);
}

// BlockReader hands out the same decoding function for reading ahead, so a change of the block
// format has to reach both, as well as ReadBlock and WriteBlock.
void TTlmCustomIntegerField::ReadBlockInto(ByteReader &AStream, qint64 AExpectedCount, qint32 *AValues, bool *ANulls,
                       bool &AHasNulls)
{
    ReadIntegerValuesInto(AStream, AExpectedCount, AValues, ANulls, AHasNulls);
}

QString TTlmIntegerField::AsDisplayText(TTlmDisplayValueOptions AOptions)
{
    const qint32 value = Value();
    return NumberText(!HasValueAt(ValueIndex()), value, AOptions,
                      Options().Contains(foIntegerIsYear));
}

QString TTlmIntegerField::AsSummaryValue(const TVariant &AValue, TTlmDisplayValueOptions AOptions)
{
    const bool null = AValue.IsNull();
    return NumberText(null, null ? 0 : VarToIntOrZero(AValue), AOptions,
                      Options().Contains(foIntegerIsYear));
}

QString TTlmPercentField::AsDisplayText(TTlmDisplayValueOptions AOptions)
{
    const qint32 value = Value();
    // With dvoNoSkipEmpty a missing value goes on as 0 and gets the percent sign too, unless the
    // text is for an edit control.
    if (!HasValueAt(ValueIndex()) && !AOptions.testFlag(dvoNoSkipEmpty))
        return QString();
    const QString text = IntToGroupedStr(value);
    return AOptions.testFlag(dvoEditControl) ? text : text + QLatin1Char('%');
}

TColor TTlmColorField::ValueColor()
{
    const qint32 value = Value();
    // A stored 0 is a colour of its own, so a missing value needs the separate clNoColor.
    return HasValueAt(ValueIndex()) ? value : clNoColor;
}

void TTlmColorField::SetValueColor(TColor AValue)
{
    // Keeps the marker out of the column, so that HasValueAt stays False for "no colour".
    if (AValue == clNoColor)
        Clear();
    else
        SetValue(AValue);
}

QString TTlmColorField::AsDisplayText(TTlmDisplayValueOptions AOptions)
{
    const qint32 value = Value();
    return HasValueAt(ValueIndex()) ? ColorToText(value, false, true) : QString();
}

QString TTlmEnumField::AsDisplayText(TTlmDisplayValueOptions AOptions)
{
    const qint32 value = Value();
    // A missing value and a number without an item both fall through to the inherited text.
    // AsFormulaValue returns this text as well.
    if (HasValueAt(ValueIndex()))
        if (const TEnumItem *item = FEnum.ItemByID(value))
            return item->Caption();
    return TTlmCustomIntegerField::AsDisplayText(AOptions);
}

void TTlmEnumField::UpdateActiveByModules(bool AParentActive,
                                          const TIntegerDynArray &AEnabledModules)
{
    // The inherited step comes first because the loop reads Active(): an item is active only if
    // the field is and the enabled modules allow the item.
    TTlmCustomIntegerField::UpdateActiveByModules(AParentActive, AEnabledModules);
    for (int i = 0; i < FEnum.Count(); ++i) {
        TEnumItem &item = FEnum.Items(i);
        item.SetActive(Active() && item.ActiveForEnabledModules(AEnabledModules));
    }
}

void TTlmEnumField::SetAsOleVariant(const TVariant &AValue)
{
    const QString text = VarToText(AValue);
    if (text.isEmpty()) {
        Clear();
        return;
    }
    // Anything but a text is taken as the item's number, without a check that such an item exists.
    if (AValue.Type() != TVarType::Text) {
        SetValue(VarToIntOrZero(AValue));
        return;
    }
    bool isNumber = false;
    // A number wins over a caption, so an item captioned "5" cannot be chosen by that text unless
    // its ID is 5. "3000000000" does not fit an int and is therefore looked up as a caption.
    const int number = text.toInt(&isNumber);
    if (isNumber) {
        SetValue(number);
        return;
    }
    const TEnumItem *item = FEnum.ItemByCaption(text);
    // Thrown before anything is stored, so the record keeps its former value.
    if (!item)
        throw Exception(QStringLiteral("Name \"%1\" not found in enum field").arg(text));
    SetValue(item->ID());
}
