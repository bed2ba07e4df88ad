/*
 * Carries the values of floating-point and money fields between the field and variants, display
 * texts, sort keys, named parameters, the row form and column blocks. Money follows the same paths
 * as floats but calculates in TMoney, whose raw integer counts TMoney::Scale parts per unit. In
 * the row form both kinds store small whole numbers compactly and everything else in eight bytes,
 * and reader and writer must agree on what code 64 holds for each kind. Null is tracked apart from
 * the number, so zero and empty remain different in variants and texts.
 */
#include "engine/fields/unTlmFloatFields.h"

#include "base/process/cuApplicationSession.h"
#include "base/values/cuFormatSettings.h"
#include "base/knots/cuKnot.h"
#include "base/values/cuMoneyText.h"
#include "engine/storage/unColumns.h"
#include "engine/fields/unTlmFieldValues.h"

#include <bit>
#include <cmath>

namespace
{
QString ShortestText(double AValue)
{
    return FloatToGeneralText(AValue, FormatSettings().DecimalSeparator);
}

// A whole number from 1 to 4294967295, which the row form writes with the
// smallest of the codes 8, 16 and 32.
bool IsSmallWhole(double AValue)
{
    // The range test comes first in meaning: it keeps the later cast to quint32 within bounds. So
    // 3.0 passes, while 2.5, -1 and 4294967296 do not, and NaN fails the comparisons as well.
    return AValue >= 1 && AValue <= 4294967295.0 && AValue == std::floor(AValue);
}
} // namespace

TMoney MoneyFromUnits(double AUnits)
{
    TMoney money;
    // A number that TMoney cannot take gives a default TMoney instead of an error.
    return TMoney::TryFromDouble(AUnits, money) ? money : TMoney();
}

// ---------------------------------------------------------------- floats

TVariant TTlmCustomFloatField::AsVariant()
{
    // The value is fetched before the null state is asked, so whatever GetValue does is already
    // reflected in the test. AsDisplayText and the money versions keep the same order.
    const double value = GetValue();
    return HasValueAt(ValueIndex()) ? TVariant(value) : TVariant();
}

void TTlmCustomFloatField::SetAsVariant(const TVariant &AValue)
{
    // Empty input clears the field instead of storing zero, which would count as a value.
    if (IsEmptyVariantText(AValue))
        Clear();
    else
        SetValue(VarToFloatOrZero(AValue));
}

QString TTlmCustomFloatField::AsDisplayText(TTlmDisplayValueOptions AOptions)
{
    const double value = GetValue();
    if (!HasValueAt(ValueIndex()) && !AOptions.testFlag(dvoNoSkipEmpty))
        return QString();
    return ShortestText(value);
}

QString TTlmCustomFloatField::AsSummaryValue(const TVariant &AValue,
                                             TTlmDisplayValueOptions AOptions)
{
    if (AValue.IsNull() && !AOptions.testFlag(dvoNoSkipEmpty))
        return QString();
    return ShortestText(VarToFloatOrZero(AValue));
}

QString TTlmCustomFloatField::AsSortValue()
{
    return FloatToSortKey(Value());
}

qint32 TTlmCustomFloatField::IndexOf(const TVariant &AValue, qint32 AFromIndex)
{
    const bool null = IsEmptyVariantText(AValue);
    // The flag says whether null is searched for; 0.0 merely fills the value argument in that
    // case.
    return IndexOfValue(null, null ? 0.0 : VarToFloatOrZero(AValue), AFromIndex);
}

void TTlmCustomFloatField::SetCalcByFormulaValue(const TVariant &AValue)
{
    SetValue(FaVarToFloat(AValue));
}

void TTlmCustomFloatField::SaveKnotValue(TParamWriter &AOut, double AValue)
{
    AOut.WriteFloat(FieldName(), AValue);
}

namespace
{
double FloatFieldTextNumber(QStringView AText)
{
    return TKnot::FloatFromText(AText, 0);
}
} // namespace

TTlmField::TTextNumberReader TTlmCustomFloatField::TextNumberReader() const
{
    return &FloatFieldTextNumber;
}

void TTlmCustomFloatField::LoadValueText(const QString *AText)
{
    LoadTextThroughNumber(AText);
}

void TTlmCustomFloatField::LoadValueNumber(double ANumber, bool AHasText)
{
    if (FindTextValue(AHasText, true))
        SetValue(ANumber);
}

void TTlmCustomFloatField::WriteValueDifference(TParamWriter &AOut, const TVariant &APrevValue)
{
    // The difference is the current value minus the previous one. A change from 10 to 12.5 writes
    // 2.5, and LoadValueDifferenceText adds that to whatever the field holds by then, so 11
    // becomes 13.5.
    AOut.WriteFloat(DifferenceParamName(), Value() - APrevValue.ToFloat());
}

void TTlmCustomFloatField::LoadValueDifferenceText(const QString *AText)
{
    // A missing text counts as a difference of 0.
    SetValue(Value() + (AText ? TKnot::FloatFromText(*AText, 0) : 0));
}

void TTlmCustomFloatField::WriteRecordValue(ByteWriter &AStream, QStringList &AStrings,
                                            TStringIndexLookup &AStringIndex, int &AWidth)
{
    const double value = Value();
    // Zero needs no payload, and negative zero compares equal, so it is read back as plain zero. A
    // value of 12 takes one byte with code 8, while 0.5 takes eight bytes with code 64.
    if (value == 0) {
        AWidth = rwNone;
    } else if (IsSmallWhole(value)) {
        AWidth = WriteUnsignedSmallest(AStream, quint32(value), false);
    } else {
        WriteUInt64(AStream, std::bit_cast<quint64>(value));
        AWidth = rw64;
    }
}

void TTlmCustomFloatField::ReadRecordValue(ByteReader &AStream, int AWidth,
                                           const QStringList &AStrings)
{
    const quint64 payload = ReadUnsignedByWidth(AStream, AWidth);
    // Only code 64 holds the bit pattern of a double; a smaller payload is the number itself.
    // Mixing the two up would turn 12 into a tiny fraction.
    SetValue(AWidth == rw64 ? std::bit_cast<double>(payload) : double(payload));
}

void TTlmCustomFloatField::WriteBlock(ByteWriter &AStream, const double *AValues, const bool *ANulls,
                    qsizetype ACount)
{
    WriteFloatValues(AStream, AValues, ANulls, ACount);
}

void TTlmCustomFloatField::ReadBlock(ByteReader &AStream, QList<double> &AValues,
                                     QList<bool> &ANulls, qint64 AExpectedCount)
{
    ReadFloatValues(AStream, AValues, ANulls, AExpectedCount);
}

// Plain arrays carry no length, so both must have room for AExpectedCount entries before the call.
void TTlmCustomFloatField::ReadBlockInto(ByteReader &AStream, qint64 AExpectedCount, double *AValues, bool *ANulls,
                       bool &AHasNulls)
{
    ReadFloatValuesInto(AStream, AExpectedCount, AValues, ANulls, AHasNulls);
}

// ---------------------------------------------------------------- money

TVariant TTlmCurrencyField::AsVariant()
{
    const TMoney value = GetValue();
    return HasValueAt(ValueIndex()) ? TVariant(value) : TVariant();
}

void TTlmCurrencyField::SetAsVariant(const TVariant &AValue)
{
    if (IsEmptyVariantText(AValue))
        Clear();
    else
        SetValue(AValue.ToMoney());
}

QString TTlmCurrencyField::AmountText(bool AIsNull, TMoney AValue,
                                      TTlmDisplayValueOptions AOptions) const
{
    // The order of the tests decides the result. An empty value ends here unless dvoNoSkipEmpty is
    // set, and dvoNativeNumbers then gives the bare amount in cents precision, whatever the other
    // options say. The currency text is left out for edit controls and for macro values.
    if (AIsNull && !AOptions.testFlag(dvoNoSkipEmpty))
        return QString();
    if (AOptions.testFlag(dvoNativeNumbers))
        return AValue.RoundToCents().ToString(FormatSettings().DecimalSeparator);
    const bool withCurrency =
        !AOptions.testFlag(dvoEditControl) && !AOptions.testFlag(dvoMacroValue);
    return CurrToDisplayStr(AValue, withCurrency, false, ApplicationSession()->CurrencyString());
}

QString TTlmCurrencyField::AsDisplayText(TTlmDisplayValueOptions AOptions)
{
    // A macro gets an amount even for a null field, so this must be set before AmountText tests
    // for empty values.
    if (AOptions.testFlag(dvoMacroValue))
        AOptions |= dvoNoSkipEmpty;
    const TMoney value = GetValue();
    return AmountText(!HasValueAt(ValueIndex()), value, AOptions);
}

QString TTlmCurrencyField::AsSummaryValue(const TVariant &AValue, TTlmDisplayValueOptions AOptions)
{
    const bool null = AValue.IsNull();
    // A summary arrives as a general number and is converted through double, while null is passed
    // on as a flag.
    return AmountText(null, null ? TMoney() : MoneyFromUnits(VarToFloatOrZero(AValue)), AOptions);
}

QString TTlmCurrencyField::AsSortValue()
{
    return CurrToSortKey(Value());
}

qint32 TTlmCurrencyField::IndexOf(const TVariant &AValue, qint32 AFromIndex)
{
    const bool null = IsEmptyVariantText(AValue);
    return IndexOfValue(null, null ? TMoney() : AValue.ToMoney(), AFromIndex);
}

void TTlmCurrencyField::SetCalcByFormulaValue(const TVariant &AValue)
{
    // A formula works in floating point, so its result is rounded to cents before it is stored.
    SetValue(TMoney::FromDouble(FaVarToFloat(AValue)).RoundToCents());
}

void TTlmCurrencyField::SaveKnotValue(TParamWriter &AOut, TMoney AValue)
{
    AOut.WriteFloat(FieldName(), AValue.ToDouble());
}

TTlmField::TTextNumberReader TTlmCurrencyField::TextNumberReader() const
{
    return &FloatFieldTextNumber;
}

void TTlmCurrencyField::LoadValueText(const QString *AText)
{
    LoadTextThroughNumber(AText);
}

void TTlmCurrencyField::LoadValueNumber(double ANumber, bool AHasText)
{
    if (FindTextValue(AHasText, true))
        SetValue(MoneyFromUnits(ANumber));
}

void TTlmCurrencyField::WriteValueDifference(TParamWriter &AOut, const TVariant &APrevValue)
{
    // The subtraction is done in TMoney and only its result becomes a double, which avoids
    // rounding noise from subtracting two doubles.
    AOut.WriteFloat(DifferenceParamName(), (Value() - APrevValue.ToMoney()).ToDouble());
}

void TTlmCurrencyField::LoadValueDifferenceText(const QString *AText)
{
    SetValue(Value() + MoneyFromUnits(AText ? TKnot::FloatFromText(*AText, 0) : 0));
}

void TTlmCurrencyField::WriteRecordValue(ByteWriter &AStream, QStringList &AStrings,
                                         TStringIndexLookup &AStringIndex, int &AWidth)
{
    // The short form stores whole units, the long form the raw integer. An amount of 25 leaves no
    // remainder and takes one byte with code 8; 25.50 leaves one and is stored raw in eight bytes.
    // Negative amounts fail the test for units >= 1 and go raw too, which keeps the cast to
    // quint32 in range.
    const qint64 raw = Value().Raw();
    const qint64 units = raw / TMoney::Scale;
    if (raw == 0) {
        AWidth = rwNone;
    } else if (raw % TMoney::Scale == 0 && units >= 1 && units <= 0xFFFFFFFFLL) {
        AWidth = WriteUnsignedSmallest(AStream, quint32(units), false);
    } else {
        WriteUInt64(AStream, quint64(raw));
        AWidth = rw64;
    }
}

void TTlmCurrencyField::ReadRecordValue(ByteReader &AStream, int AWidth,
                                        const QStringList &AStrings)
{
    const quint64 payload = ReadUnsignedByWidth(AStream, AWidth);
    // Under code 64 the payload is already raw, and the cast to qint64 restores its sign. Under
    // the other codes it counts whole units and has to be scaled up.
    SetValue(TMoney::FromRaw(AWidth == rw64 ? qint64(payload) : qint64(payload) * TMoney::Scale));
}

void TTlmCurrencyField::WriteBlock(ByteWriter &AStream, const TMoney *AValues, const bool *ANulls,
                    qsizetype ACount)
{
    WriteCurrencyValues(AStream, AValues, ANulls, ACount);
}

void TTlmCurrencyField::ReadBlock(ByteReader &AStream, QList<TMoney> &AValues, QList<bool> &ANulls,
                                  qint64 AExpectedCount)
{
    ReadCurrencyValues(AStream, AValues, ANulls, AExpectedCount);
}

void TTlmCurrencyField::ReadBlockInto(ByteReader &AStream, qint64 AExpectedCount, TMoney *AValues, bool *ANulls,
                       bool &AHasNulls)
{
    ReadCurrencyValuesInto(AStream, AExpectedCount, AValues, ANulls, AHasNulls);
}
