#pragma once
// Floating-point and money fields. Both tell a missing value from 0. Money is
// fixed-point: the stored value is the amount times 10,000 (TMoney).
#include "engine/fields/unTlmNullableField.h"

class TFloatColumn;
class TCurrencyColumn;

class TTlmCustomFloatField : public TTlmNullableField<TFloatColumn, double>
{
public:
    using TTlmNullableField::TTlmNullableField;
    QString ClassName() const override { return QStringLiteral("TTlmCustomFloatField"); }

    double Value() { return GetValue(); }
    void SetValue(double AValue) { SetValueRaw(AValue); }

    TVariant AsVariant() override;
    void SetAsVariant(const TVariant &AValue) override;
    // The shortest decimal text with the regional decimal separator.
    QString AsDisplayText(TTlmDisplayValueOptions AOptions = {}) override;
    QString AsSummaryValue(const TVariant &AValue, TTlmDisplayValueOptions AOptions = {}) override;
    QString AsSortValue() override;
    qint32 IndexOf(const TVariant &AValue, qint32 AFromIndex) override;
    void SetCalcByFormulaValue(const TVariant &AValue) override;

    void WriteValueDifference(TParamWriter &AOut, const TVariant &APrevValue) override;
    void LoadValueText(const QString *AText) override;
    TTextNumberReader TextNumberReader() const override;
    void LoadValueNumber(double ANumber, bool AHasText) override;
    // A required field gets 0 for a missing value.
    bool MissingValueKeepsEmpty() const override { return !Required(); }
    void LoadValueDifferenceText(const QString *AText) override;
    void WriteRecordValue(ByteWriter &AStream, QStringList &AStrings,
                          TStringIndexLookup &AStringIndex, int &AWidth) override;
    void ReadRecordValue(ByteReader &AStream, int AWidth, const QStringList &AStrings) override;

protected:
    void SaveKnotValue(TParamWriter &AOut, double AValue) override;
    void WriteBlock(ByteWriter &AStream, const double *AValues, const bool *ANulls,
                    qsizetype ACount) override;
    void ReadBlock(ByteReader &AStream, QList<double> &AValues, QList<bool> &ANulls,
                   qint64 AExpectedCount) override;
    void ReadBlockInto(ByteReader &AStream, qint64 AExpectedCount, double *AValues, bool *ANulls,
                       bool &AHasNulls) override;
    TBlockReader BlockReader() const override { return &ReadFloatValuesInto; }
    TVariant ValueToVariant(double AValue) const override { return TVariant(AValue); }
    TAlignment GetDefaultAlignment() const override { return taRightJustify; }
};

class TTlmFloatField : public TTlmCustomFloatField
{
public:
    using TTlmCustomFloatField::TTlmCustomFloatField;
    QString ClassName() const override { return QStringLiteral("TTlmFloatField"); }
};

class TTlmStringField;

class TTlmCurrencyField : public TTlmNullableField<TCurrencyColumn, TMoney>
{
public:
    using TTlmNullableField::TTlmNullableField;
    QString ClassName() const override { return QStringLiteral("TTlmCurrencyField"); }

    TMoney Value() { return GetValue(); }
    void SetValue(TMoney AValue) { SetValueRaw(AValue); }
    // A field of the same table naming the record's currency, or nullptr.
    TTlmStringField *CurrencyNameField() const { return FCurrencyNameField; }
    void SetCurrencyNameField(TTlmStringField *AField) { FCurrencyNameField = AField; }

    TVariant AsVariant() override;
    // Numbers become money rounded half to even to 1/10,000.
    void SetAsVariant(const TVariant &AValue) override;
    // Digit groups and the session's currency text (not for edit controls and
    // macros); with dvoNativeNumbers the amount in cents as a plain number.
    QString AsDisplayText(TTlmDisplayValueOptions AOptions = {}) override;
    QString AsSummaryValue(const TVariant &AValue, TTlmDisplayValueOptions AOptions = {}) override;
    QString AsSortValue() override;
    qint32 IndexOf(const TVariant &AValue, qint32 AFromIndex) override;
    // Rounded to cents, halves away from zero.
    void SetCalcByFormulaValue(const TVariant &AValue) override;

    // The knot form in money units (the difference too).
    void WriteValueDifference(TParamWriter &AOut, const TVariant &APrevValue) override;
    void LoadValueText(const QString *AText) override;
    TTextNumberReader TextNumberReader() const override;
    void LoadValueNumber(double ANumber, bool AHasText) override;
    // A required field gets 0 for a missing value.
    bool MissingValueKeepsEmpty() const override { return !Required(); }
    void LoadValueDifferenceText(const QString *AText) override;
    void WriteRecordValue(ByteWriter &AStream, QStringList &AStrings,
                          TStringIndexLookup &AStringIndex, int &AWidth) override;
    void ReadRecordValue(ByteReader &AStream, int AWidth, const QStringList &AStrings) override;

protected:
    void SaveKnotValue(TParamWriter &AOut, TMoney AValue) override;
    void WriteBlock(ByteWriter &AStream, const TMoney *AValues, const bool *ANulls,
                    qsizetype ACount) override;
    void ReadBlock(ByteReader &AStream, QList<TMoney> &AValues, QList<bool> &ANulls,
                   qint64 AExpectedCount) override;
    void ReadBlockInto(ByteReader &AStream, qint64 AExpectedCount, TMoney *AValues, bool *ANulls,
                       bool &AHasNulls) override;
    TBlockReader BlockReader() const override { return &ReadCurrencyValuesInto; }
    TVariant ValueToVariant(TMoney AValue) const override { return TVariant(AValue); }
    TAlignment GetDefaultAlignment() const override { return taRightJustify; }

private:
    QString AmountText(bool AIsNull, TMoney AValue, TTlmDisplayValueOptions AOptions) const;

    TTlmStringField *FCurrencyNameField = nullptr;
};

// Money from a number of units read from a text (the knot forms): rounded
// half to even; 0 when it is out of range.
TMoney MoneyFromUnits(double AUnits);
