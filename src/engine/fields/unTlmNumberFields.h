#pragma once
// The yes/no field and the 32-bit integer fields (integers, percents, colours,
// enumerations). Integer fields tell a missing value from 0; a Boolean field
// has no null value, and keeps no column until a record holds True.
#include "base/process/cuEnum.h"
#include "base/values/cuColors.h"
#include "engine/fields/unTlmNullableField.h"

class TTlmBooleanField : public TTlmField
{
public:
    using TTlmField::TTlmField;
    ~TTlmBooleanField() override;
    QString ClassName() const override { return QStringLiteral("TTlmBooleanField"); }

    bool Value();
    void SetValue(bool AValue);
    TBooleanColumn *Values() const { return FValues; }

    bool IsNull() override { return false; }
    void Clear() override { SetValue(false); }
    using TTlmField::Copy;
    void Copy(TTlmCustomDataCell *ASource) override;
    TVariant AsVariant() override { return TVariant(Value()); }
    void SetAsVariant(const TVariant &AValue) override;
    // Texts: "1", "+" and, in any case, "on", "true", "t", "yes", "y" are True.
    void SetAsOleVariant(const TVariant &AValue) override;
    // "+" for True, empty for False.
    QString AsDisplayText(TTlmDisplayValueOptions AOptions = {}) override;
    // The count of True values of a summary.
    QString AsSummaryValue(const TVariant &AValue, TTlmDisplayValueOptions AOptions = {}) override;
    qint32 IndexOf(const TVariant &AValue, qint32 AFromIndex) override;
    void SetCalcByFormulaValue(const TVariant &AValue) override;

    void WriteValue(TParamWriter &AOut) override;
    void LoadValueText(const QString *AText) override;
    TTextNumberReader TextNumberReader() const override;
    void LoadValueNumber(double ANumber, bool AHasText) override;
    bool MissingValueKeepsEmpty() const override { return true; }
    // True: code 1 without payload; False: code 0, nothing written.
    void WriteRecordValue(ByteWriter &AStream, QStringList &AStrings,
                          TStringIndexLookup &AStringIndex, int &AWidth) override;
    void ReadRecordValue(ByteReader &AStream, int AWidth, const QStringList &AStrings) override;
    void WriteColumnValues(ByteWriter &AStream, const TBooleanDynArray &ARecordsToSave,
                           QStringList &AStrings, TStringIndexLookup &AStringIndex) override;
    void WriteColumnBlock(const TTlmSavedRecords &ARecords, TTlmFieldBlockOutput &AOut) override;
    void ReadColumnValues(ByteReader &AStream, const QStringList &AStrings,
                          TVariantDynArray &AValues, const TBooleanDynArray &ARecordsToLoad,
                          qint64 AExpectedCount = AnyColumnCount) override;
    void LoadColumnValues(qint32 ABeginIndex, qint32 ACount, const TBooleanDynArray &ARecordsToLoad,
                          const QStringList &AStrings, ByteReader &AStream) override;
    bool SameValueAsRecord(qint32 AIndex) override { return false; }
    void AssignValueFromRecord(qint32 AIndex) override {}
    void PrepareColumnLoad() override;
    bool CanLoadInParallel() const override { return true; }

    // ---- whole passes (after PrepareWholePass): a record's value by row
    bool ValueAt(qint32 ARow) const
    {
        return FValues && ARow >= 0 && ARow < FValues->Count() && FValues->Values(ARow);
    }

protected:
    TAlignment GetDefaultAlignment() const override { return taCenter; }

private:
    TBooleanColumn *FValues = nullptr;
};

class TTlmCustomIntegerField : public TTlmNullableField<TIntegerColumn, qint32>
{
public:
    using TTlmNullableField::TTlmNullableField;
    QString ClassName() const override { return QStringLiteral("TTlmCustomIntegerField"); }

    // The range offered by editors; the field itself does not check it.
    qint32 MinValue() const { return FMinValue; }
    void SetMinValue(qint32 AValue) { FMinValue = AValue; }
    qint32 MaxValue() const { return FMaxValue; }
    void SetMaxValue(qint32 AValue) { FMaxValue = AValue; }

    qint32 Value() { return GetValue(); }
    void SetValue(qint32 AValue) { SetValueRaw(AValue); }
    // 0 clears.
    void SetValueAutoClear(qint32 AValue);

    TVariant AsVariant() override;
    void SetAsVariant(const TVariant &AValue) override;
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
    void SaveKnotValue(TParamWriter &AOut, qint32 AValue) override;
    void WriteBlock(ByteWriter &AStream, const qint32 *AValues, const bool *ANulls,
                    qsizetype ACount) override;
    void ReadBlock(ByteReader &AStream, QList<qint32> &AValues, QList<bool> &ANulls,
                   qint64 AExpectedCount) override;
    void ReadBlockInto(ByteReader &AStream, qint64 AExpectedCount, qint32 *AValues, bool *ANulls,
                       bool &AHasNulls) override;
    TBlockReader BlockReader() const override { return &ReadIntegerValuesInto; }
    TVariant ValueToVariant(qint32 AValue) const override { return TVariant(int(AValue)); }
    // The number text by the display options: empty without a value unless
    // dvoNoSkipEmpty; plain with dvoNativeNumbers or APlain; else grouped.
    QString NumberText(bool AIsNull, qint32 AValue, TTlmDisplayValueOptions AOptions,
                       bool APlain) const;

private:
    qint32 FMinValue = 0;
    qint32 FMaxValue = 0;
};

class TTlmIntegerField : public TTlmCustomIntegerField
{
public:
    using TTlmCustomIntegerField::TTlmCustomIntegerField;
    QString ClassName() const override { return QStringLiteral("TTlmIntegerField"); }

    // Digit groups unless dvoNativeNumbers or foIntegerIsYear.
    QString AsDisplayText(TTlmDisplayValueOptions AOptions = {}) override;
    QString AsSummaryValue(const TVariant &AValue, TTlmDisplayValueOptions AOptions = {}) override;

protected:
    TAlignment GetDefaultAlignment() const override { return taRightJustify; }
};

class TTlmPercentField : public TTlmCustomIntegerField
{
public:
    using TTlmCustomIntegerField::TTlmCustomIntegerField;
    QString ClassName() const override { return QStringLiteral("TTlmPercentField"); }

    // The grouped number and "%" (without "%" for an edit control).
    QString AsDisplayText(TTlmDisplayValueOptions AOptions = {}) override;

protected:
    TAlignment GetDefaultAlignment() const override { return taRightJustify; }
};

// The colour value for "no colour", read from a colour field without a value.
constexpr TColor clNoColor = 0x1FFFFFFF;

class TTlmColorField : public TTlmCustomIntegerField
{
public:
    using TTlmCustomIntegerField::TTlmCustomIntegerField;
    QString ClassName() const override { return QStringLiteral("TTlmColorField"); }

    TColor ValueColor();
    // clNoColor clears.
    void SetValueColor(TColor AValue);
    // "#RRGGBB"; empty without a value.
    QString AsDisplayText(TTlmDisplayValueOptions AOptions = {}) override;
};

class TTlmEnumField : public TTlmCustomIntegerField
{
public:
    using TTlmCustomIntegerField::TTlmCustomIntegerField;
    QString ClassName() const override { return QStringLiteral("TTlmEnumField"); }

    TEnum &Enum() { return FEnum; }

    // The item's caption; the number when no item has the value.
    QString AsDisplayText(TTlmDisplayValueOptions AOptions = {}) override;
    TVariant AsFormulaValue() override { return TVariant(AsDisplayText()); }
    // Also the items' activity.
    void UpdateActiveByModules(bool AParentActive,
                               const TIntegerDynArray &AEnabledModules) override;
    // A text is a number or an item caption ("Name "%s" not found in enum
    // field" when it is neither).
    void SetAsOleVariant(const TVariant &AValue) override;

private:
    TEnum FEnum;
};
