#pragma once
// Date and time fields, and the group that pairs a date and a time into one
// moment. A pair may be kept in GMT (foDateTimeIsGMT on its fields) and shown
// and edited in local time; the conversion goes through the network-corrected
// clock's offset, and the local conversion of one field reads the other field
// of its group.
#include "base/values/cuPeriods.h"
#include "engine/fields/unTlmNullableField.h"

class TDateTimeColumn;
class TTlmDateTimeFields;
class TTlmEnumField;
class TTlmTimeField;

class TTlmCustomDateTimeField : public TTlmNullableField<TDateTimeColumn, TDateTime>
{
public:
    using TTlmNullableField::TTlmNullableField;
    QString ClassName() const override { return QStringLiteral("TTlmCustomDateTimeField"); }

    // Null without a value, else the day number.
    TVariant AsVariant() override;
    // An empty text clears; otherwise the value as a date-time.
    void SetAsVariant(const TVariant &AValue) override;
    qint32 IndexOf(const TVariant &AValue, qint32 AFromIndex) override;

protected:
    TVariant ValueToVariant(TDateTime AValue) const override { return TVariant(AValue); }
    // The group the field belongs to, nullptr outside one.
    TTlmDateTimeFields *Group() const;
    bool IsGMT() const { return Options().Contains(foDateTimeIsGMT); }
    // Whether the stored values of the field and of APartner (when given)
    // are all there to be read by row: neither is calculated, looked up or
    // aggregated, and their kept blocks decoded without failure.
    bool StoredValuesByRow(TTlmCustomDateTimeField *APartner);
};

class TTlmDateField : public TTlmCustomDateTimeField
{
public:
    using TTlmCustomDateTimeField::TTlmCustomDateTimeField;
    QString ClassName() const override { return QStringLiteral("TTlmDateField"); }

    TDateTime Value() { return GetValue(); }
    // 0 clears.
    void SetValue(TDateTime AValue) { StoreValue(AValue); }
    // The local date of the GMT moment (date + the group's time).
    TDateTime ValueLocal();
    void SetValueLocal(TDateTime AValue);
    // "yyyy.mm.dd"; empty without a value.
    QString AsStringYYYYMMDD();
    // The week-day companion made with the field, or nullptr.
    TTlmEnumField *PairWeekDayField() const { return FPairWeekDayField; }
    void SetPairWeekDayField(TTlmEnumField *AField) { FPairWeekDayField = AField; }

    // The dates a user may give the field: every window and import that
    // takes a date from the user asks the field (EnteredDate, EntryFault).
    // By default those a text may name; values stored are read as they are.
    const TDateEntryRange &EntryRange() const { return FEntryRange; }
    void SetEntryRange(const TDateEntryRange &ARange) { FEntryRange = ARange; }
    // Why a date the user gave (shown as AShown) is refused, the field's
    // caption in the reason; empty when it is taken.
    QString EntryFault(QDate ADate, const QString &AShown) const;
    // The date the user typed (AText; AShown as it showed): EConvertError
    // with the reason for a text that is no date or a date out of range.
    TDateTime EnteredDate(const QString &AText, const QString &AShown) const;

    // "dd.mm.yyyy" of the local date.
    QString AsDisplayText(TTlmDisplayValueOptions AOptions = {}) override;
    // "yyyy.mm.dd" (1899.12.30 without a value).
    QString AsSortValue() override;
    TVariant AsDisplayVariant() override;
    bool DisplayVariantsByRow(const std::vector<qint32> &ARows,
                              std::vector<TVariant> &AOut) override;
    bool DisplayNumbersByRow(const std::vector<qint32> &ARows, std::vector<double> &ANumbers,
                             std::vector<char> &ANulls) override;
    // The shown dates and, into ATimes and ATimeNulls, the shown times of
    // ATime, the time of this date's group kept in GMT: what
    // DisplayNumbersByRow of each gives, each moment converted to local
    // time once for both (a grid sorted by the date and the time). False,
    // nothing read, when ATime is not that time or either does not read by
    // row.
    bool DisplayNumbersByRowWithTime(TTlmTimeField *ATime, const std::vector<qint32> &ARows,
                                     std::vector<double> &ANumbers, std::vector<char> &ANulls,
                                     std::vector<double> &ATimes, std::vector<char> &ATimeNulls);
    // Whether ShownMomentsByRow reads the shown dates and times of ATime:
    // ATime is the time of this date's group, both kept in GMT and read by
    // row (their kept blocks are made present here).
    bool ShowsMomentsByRowWith(TTlmTimeField *ATime);
    // What DisplayNumbersByRowWithTime gives for the ACount records at
    // ARows, into the arrays of as many entries, the offsets of the moments
    // asked through AOffsets: once ShowsMomentsByRowWith(ATime) has said so
    // and while no value changes. It only reads, so several threads may
    // read their parts at once, each with its own AOffsets.
    void ShownMomentsByRow(const TTlmTimeField &ATime, const qint32 *ARows, size_t ACount,
                           TUTCOffsetsAt &AOffsets, double *ADates, char *ADateNulls,
                           double *ATimes, char *ATimeNulls) const;

    void LoadValueText(const QString *AText) override;
    TTextNumberReader TextNumberReader() const override;
    void LoadValueNumber(double ANumber, bool AHasText) override;
    bool MissingValueKeepsEmpty() const override { return true; }
    // Code 16: days since 2015-01-01 (fewer than 65535); otherwise code 32:
    // days since 0001-01-01, that day being 1.
    void WriteRecordValue(ByteWriter &AStream, QStringList &AStrings,
                          TStringIndexLookup &AStringIndex, int &AWidth) override;
    void ReadRecordValue(ByteReader &AStream, int AWidth, const QStringList &AStrings) override;

protected:
    void SaveKnotValue(TParamWriter &AOut, TDateTime AValue) override;
    void WriteBlock(ByteWriter &AStream, const TDateTime *AValues, const bool *ANulls,
                    qsizetype ACount) override;
    void ReadBlock(ByteReader &AStream, QList<TDateTime> &AValues, QList<bool> &ANulls,
                   qint64 AExpectedCount) override;
    void ReadBlockInto(ByteReader &AStream, qint64 AExpectedCount, TDateTime *AValues, bool *ANulls,
                       bool &AHasNulls) override;
    TBlockReader BlockReader() const override { return &ReadDateValuesInto; }
    void StoreValue(TDateTime AValue) override;
    // The week-day companion takes the field's module conditions (outside a
    // date and time group, whose conditions reach it anyway).
    void ModulesChanged() override;

private:
    TTlmEnumField *FPairWeekDayField = nullptr;
    TDateEntryRange FEntryRange;
};

class TTlmTimeField : public TTlmCustomDateTimeField
{
public:
    using TTlmCustomDateTimeField::TTlmCustomDateTimeField;
    QString ClassName() const override { return QStringLiteral("TTlmTimeField"); }

    // The time of day as a fraction of a day; midnight (0) is a value.
    TDateTime Value() { return GetValue(); }
    void SetValue(TDateTime AValue) { StoreValue(AValue); }
    TDateTime ValueLocal();
    void SetValueLocal(TDateTime AValue);
    // "hh:nn"; empty without a value.
    QString AsStringHHNN();

    // "hh:nn", or "hh:nn:ss" with foTimeFieldUseSeconds, of the local time.
    QString AsDisplayText(TTlmDisplayValueOptions AOptions = {}) override;
    TVariant AsFormulaValue() override;
    // "hh:nn".
    QString AsSortValue() override;
    TVariant AsDisplayVariant() override;
    bool DisplayVariantsByRow(const std::vector<qint32> &ARows,
                              std::vector<TVariant> &AOut) override;
    bool DisplayNumbersByRow(const std::vector<qint32> &ARows, std::vector<double> &ANumbers,
                             std::vector<char> &ANulls) override;

    void LoadValueText(const QString *AText) override;
    TTextNumberReader TextNumberReader() const override;
    void LoadValueNumber(double ANumber, bool AHasText) override;
    bool MissingValueKeepsEmpty() const override { return true; }
    // Code 32 (milliseconds since midnight) with foTimeFieldUseSeconds, else
    // code 16 (hours times 60 plus minutes).
    void WriteRecordValue(ByteWriter &AStream, QStringList &AStrings,
                          TStringIndexLookup &AStringIndex, int &AWidth) override;
    void ReadRecordValue(ByteReader &AStream, int AWidth, const QStringList &AStrings) override;

protected:
    void SaveKnotValue(TParamWriter &AOut, TDateTime AValue) override;
    void WriteBlock(ByteWriter &AStream, const TDateTime *AValues, const bool *ANulls,
                    qsizetype ACount) override;
    void ReadBlock(ByteReader &AStream, QList<TDateTime> &AValues, QList<bool> &ANulls,
                   qint64 AExpectedCount) override;
    void ReadBlockInto(ByteReader &AStream, qint64 AExpectedCount, TDateTime *AValues, bool *ANulls,
                       bool &AHasNulls) override;
    TBlockReader BlockReader() const override { return &ReadTimeValuesInto; }

private:
    QString TimeText(TDateTime AValue, bool ASeconds) const;
};

// A date field ANamePrefix + "Date" (with its week-day companion) and a time
// field ANamePrefix + "Time".
class TTlmDateTimeFields : public TTlmCustomDataCell
{
public:
    TTlmDateTimeFields(TTlmCustomFieldsContainer *AOwner, const QString &ANamePrefix,
                       const QString &ADateCaption, const QString &ATimeCaption,
                       const TTlmFieldOptions &AOptions,
                       const TTlmFieldOptions &ADateIncludeOptions = {},
                       const TTlmFieldOptions &ATimeIncludeOptions = {});
    QString ClassName() const override { return QStringLiteral("TTlmDateTimeFields"); }

    TTlmDateField *Date() const { return FDate; }
    TTlmTimeField *Time() const { return FTime; }

    // Date + time.
    TDateTime Value();
    // 0 clears both.
    void SetValue(TDateTime AValue);
    TDateTime ValueLocal();
    void SetValueLocal(TDateTime AValue);
    // The date text, a space, the time text, trimmed.
    QString AsDisplayText(TTlmDisplayValueOptions AOptions = {});
    QString AsSortValue();
    using TTlmCustomDataCell::Copy;
    // Through local time when the two groups differ in GMT keeping.
    void Copy(TTlmCustomDataCell *ASource) override;

private:
    bool IsGMT() const;

    TTlmDateField *FDate = nullptr;
    TTlmTimeField *FTime = nullptr;
};

// A date-time of a Variant: numbers as day numbers, texts as dates, date-times
// or times; EConvertError otherwise.
TDateTime VarToDateTime(const TVariant &AValue);
