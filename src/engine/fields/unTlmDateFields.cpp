/*
 * Reads, converts, shows and writes date and time fields, whose values are day numbers and
 * fractions of a day, and the group that ties one date to one time. A field marked as GMT is
 * shifted to local time by the offset in force at date plus time, so each half asks the group for
 * its partner. The shift exists record by record (ValueLocal) and by row over whole columns, and
 * both ways must give equal results. The by-row display methods first have StoredValuesByRow check
 * the fields, and return false with their outputs untouched when the stored columns alone can't
 * answer.
 */
#include "engine/fields/unTlmDateFields.h"

#include "base/net/cuDateTimeObject.h"
#include "base/values/cuFormatSettings.h"
#include "base/knots/cuKnot.h"
#include "base/values/cuPeriods.h"
#include "engine/storage/unColumns.h"
#include "engine/fields/unTlmFieldValues.h"
#include "engine/fields/unTlmNumberFields.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// The day number of 2015-01-01, the base of the short row form of dates.
constexpr qint64 RowDateBase = 42005;
// Days from 0001-01-01 (day 1) to 1899-12-30: the date part of a time stamp.
constexpr qint64 TimeStampDateDelta = 693594;
constexpr qint64 MSecsInDay = 86400000;

// The milliseconds since midnight of a time of day (never a whole day).
qint64 TimeOfDayMSecs(TDateTime AValue)
{
    // Rounding can reach a full day: 0.999999999 of a day is 86399999.9 ms and rounds to 86400000,
    // which the limit below turns into 86399999, still the same day.
    const qint64 ms = std::llround(std::fabs(TimeOf(AValue)) * MSecsPerDay);
    return qMin(ms, MSecsInDay - 1);
}

QString DotDateText(TDateTime AValue)
{
    // Year first and fixed width, so comparing the texts of four-digit years orders them by date;
    // AsSortValue depends on this.
    return QDateFromDate(AValue).toString(QStringLiteral("yyyy.MM.dd"));
}

// The local date and time of day of a GMT date and time, by the offset in
// force at that moment: the one reckoning of the record-by-record readers
// and of the readers by row.
TDateTime LocalDateOfGMT(TDateTime ADate, TDateTime ATime)
{
    // Date and time are added before the shift because the shift can cross midnight: 45000 +
    // 0.9375 (22:30) at an offset of three hours is 45001.0625, so the local date is 45001.
    return DateOf(TDateTimeObject::GMTToLocalAt(ADate + ATime));
}

TDateTime LocalTimeOfGMT(TDateTime ADate, TDateTime ATime)
{
    return TimeOf(TDateTimeObject::GMTToLocalAt(ADate + ATime));
}

// The same for a column read whole, the offsets of moments near each other
// asked once (the same sum as TDateTimeObject::GMTToLocalAt).
TDateTime LocalOfGMT(TUTCOffsetsAt &AOffsets, TDateTime AUTC)
{
    // The offset is in seconds and the moment in days: 10800 seconds add 0.125.
    return AUTC + AOffsets.SecondsAt(AUTC) / 86400.0;
}

// LocalOfGMT for a loop over many moments: the span of the last offset and
// its part of a day kept at hand (in registers rather than behind the
// offsets, which the loop's stores might reach).
class TLocalOfGMTAtHand
{
public:
    // Keeps only a reference, so AOffsets must outlive this object.
    explicit TLocalOfGMTAtHand(TUTCOffsetsAt &AOffsets) : FOffsets(AOffsets) {}
    TDateTime Local(TDateTime AUTC)
    {
        // Both ends are exclusive, so a moment exactly on a border asks again. With FFrom and
        // FUntil both 0 no moment lies between them, which forces the first lookup.
        if (!(AUTC > FFrom && AUTC < FUntil))
            Learn(AUTC);
        return AUTC + FShift;
    }

private:
    void Learn(TDateTime AUTC)
    {
        // SecondsAt comes first: From and Until describe the span of the offset it has just looked
        // up.
        FShift = FOffsets.SecondsAt(AUTC) / 86400.0;
        FFrom = FOffsets.From();
        FUntil = FOffsets.Until();
    }

    TUTCOffsetsAt &FOffsets;
    // None at first: the first moment asks FOffsets (its own span kept).
    TDateTime FFrom = 0, FUntil = 0;
    double FShift = 0;
};

// The shown values of the records ARows of a date or time field read by
// row: Null without a value, else AShown(the offsets, the value, the
// partner's value or 0), each by the offset of its own moment.
template <class Shown>
void ShownValuesByRow(const TTlmCustomDateTimeField &AField, const TTlmCustomDateTimeField *APartner,
                      const std::vector<qint32> &ARows, std::vector<TVariant> &AOut, Shown AShown)
{
    // Made in place: assigning each into a value made before costs a visit
    // of both alternatives per row.
    AOut.clear();
    // Reserved once, so the loop adds its values without moving those already made.
    AOut.reserve(ARows.size());
    TUTCOffsetsAt offsets;
    for (const qint32 row : ARows) {
        if (AField.HasValueAt(row))
            AOut.emplace_back(
                AShown(offsets, AField.ValueAt(row), APartner ? APartner->ValueAt(row) : 0));
        else
            AOut.emplace_back();
    }
}
// The stored values of a date or time field at the records ARows (0
// without a value) and whether each has none: each column gathered in one
// pass where it holds every row, else record by record.
void GatherStoredByRow(const TTlmCustomDateTimeField &AField, const std::vector<qint32> &ARows,
                       TDateTime *AValues, bool *ANulls)
{
    // For an empty ARows the two iterators point at the end and must not be read; testing count
    // first keeps the condition from doing so.
    const qsizetype count = qsizetype(ARows.size());
    const TDateTimeColumn *values = AField.ValuesColumn();
    const TBooleanColumn *has = AField.HasValuesColumn();
    const auto [least, most] = std::minmax_element(ARows.begin(), ARows.end());
    if (count == 0 ||
        (values && has && *least >= 0 && *most < values->Count() && *most < has->Count())) {
        // The columns are read directly only if both exist and reach from the least to the
        // greatest wanted row. GatherFalses turns the "has a value" flags round into null marks.
        if (count != 0) {
            values->Gather(ARows.data(), count, AValues);
            has->GatherFalses(ARows.data(), count, ANulls);
        }
        return;
    }
    // Taken when a column is absent or shorter than the rows asked for; ValueAt and HasValueAt
    // then answer for each row.
    for (qsizetype i = 0; i < count; ++i) {
        AValues[i] = AField.ValueAt(ARows[size_t(i)]);
        ANulls[i] = !AField.HasValueAt(ARows[size_t(i)]);
    }
}

// The same as numbers and null marks.
template <class Shown>
void ShownNumbersByRow(const TTlmCustomDateTimeField &AField, const TTlmCustomDateTimeField *APartner,
                       const std::vector<qint32> &ARows, std::vector<double> &ANumbers,
                       std::vector<char> &ANulls, Shown AShown)
{
    const size_t count = ARows.size();
    ANumbers.resize(count);
    ANulls.resize(count);
    std::vector<TDateTime> partner(APartner ? count : 0);
    // Plain bool arrays, because GatherStoredByRow writes through a bool pointer, which a
    // std::vector<bool> can't give.
    const std::unique_ptr<bool[]> nulls(new bool[count]), partnerNulls(new bool[count]);
    double *numbers = ANumbers.data();
    // The stored values are gathered straight into the output array, and the loop below replaces
    // each by its shown value in the same place.
    GatherStoredByRow(AField, ARows, numbers, nulls.get());
    if (APartner)
        GatherStoredByRow(*APartner, ARows, partner.data(), partnerNulls.get());
    char *marks = ANulls.data();
    TUTCOffsetsAt offsets;
    for (size_t i = 0; i < count; ++i) {
        const bool has = !nulls[i];
        marks[i] = has ? 0 : 1;
        // A null row gets the number 0 beside its mark 1, so no stored remainder shows through. A
        // missing partner field counts as 0.
        numbers[i] = has ? AShown(offsets, numbers[i], APartner ? partner[i] : 0) : 0;
    }
}

// The shown date of a stored one (a GMT date by its time).
TDateTime DateFieldShown(TUTCOffsetsAt &AOffsets, bool AGMT, TDateTime AValue, TDateTime ATime)
{
    // A date of 0 stands for no date and stays 0; shifting it could turn it into a neighbouring
    // day.
    return !AGMT || AValue == 0 ? AValue : DateOf(LocalOfGMT(AOffsets, AValue + ATime));
}

// The shown time of a stored one (a GMT time by its date).
TDateTime TimeFieldShown(TUTCOffsetsAt &AOffsets, bool AGMT, TDateTime AValue, TDateTime ADate)
{
    // No exception for 0 here, unlike for dates: 0 is midnight, a real time that has to be shifted
    // too.
    return AGMT ? TimeOf(LocalOfGMT(AOffsets, ADate + AValue)) : AValue;
}
} // namespace

TDateTime VarToDateTime(const TVariant &AValue)
{
    // Anything but text is taken as a day number already.
    if (AValue.Type() != TVarType::Text)
        return AValue.ToFloat();
    const QString text = AValue.AsText().trimmed();
    double number = 0;
    // Numbers are tried first, so a text that is a whole number by the current decimal separator
    // is a day number and is not tried as a date.
    if (TryTextToFloatStrict(text, FormatSettings().DecimalSeparator, number))
        return number;
    QString datePart = text;
    QString timePart;
    // The first space parts date from time. Without a space, a colon marks a time alone and
    // anything else is a date alone, so "10:30" leaves the date 0 and gives 0.4375.
    if (const qsizetype space = text.indexOf(QLatin1Char(' ')); space >= 0) {
        datePart = text.left(space);
        timePart = text.mid(space + 1).trimmed();
    } else if (text.contains(QLatin1Char(':'))) {
        datePart.clear();
        timePart = text;
    }
    TDateTime date = 0;
    if (!datePart.isEmpty())
        date = TextToDate(datePart); // EConvertError for a text that is no date
    TDateTime time = 0;
    if (!timePart.isEmpty()) {
        // The fallback is -1 because 0 is a valid result, midnight; a negative answer therefore
        // means the text could not be read.
        time = TKnot::ExtractDateTime(timePart, -1, false, true);
        if (time < 0)
            throw EConvertError(QStringLiteral("\"%1\" is not a valid time").arg(timePart));
    }
    return date + time;
}

// ---------------------------------------------------------------- common

TVariant TTlmCustomDateTimeField::AsVariant()
{
    // The value is fetched before the flag is asked, so the flag is read in the state that
    // fetching leaves behind. Keep this order.
    const TDateTime value = GetValue();
    return HasValueAt(ValueIndex()) ? TVariant(value) : TVariant();
}

void TTlmCustomDateTimeField::SetAsVariant(const TVariant &AValue)
{
    // Empty values are sorted out first, so VarToDateTime gets only values with content; it may
    // throw EConvertError, and then nothing has been stored.
    if (IsEmptyVariantText(AValue))
        Clear();
    else
        StoreValue(VarToDateTime(AValue));
}

qint32 TTlmCustomDateTimeField::IndexOf(const TVariant &AValue, qint32 AFromIndex)
{
    const bool null = IsEmptyVariantText(AValue);
    // A null search passes the flag with a dummy 0.0, which keeps a search for empty apart from
    // one for midnight.
    return IndexOfValue(null, null ? 0.0 : VarToDateTime(AValue), AFromIndex);
}

TTlmDateTimeFields *TTlmCustomDateTimeField::Group() const
{
    // nullptr for a field that stands alone in another container; callers then use 0 for the
    // missing partner.
    return dynamic_cast<TTlmDateTimeFields *>(Owner());
}

// Tells whether the columns of this field and of APartner (which may be null) can be read by row.
// It isn't a pure test: kept blocks are loaded on the way, and this field may have loaded its own
// even when the partner then makes the answer false.
bool TTlmCustomDateTimeField::StoredValuesByRow(TTlmCustomDateTimeField *APartner)
{
    for (TTlmCustomDateTimeField *field : {static_cast<TTlmCustomDateTimeField *>(this), APartner}) {
        if (!field)
            continue;
        // Calculated, lookup and aggregate fields are refused, which sends the caller back to
        // reading record by record.
        if (field->Calc() || field->Lookup() || field->Aggregate())
            return false;
        // As the first record read would: the kept blocks stored whole.
        if (field->DeferredData())
            field->LoadDeferredValues(-1);
        // Unreadable values are refused record by record, as before.
        if (field->HasUnreadableValues())
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- dates

void TTlmDateField::StoreValue(TDateTime AValue)
{
    // Day 0 means no date, so it clears the field instead of being stored as a value.
    if (AValue == 0)
        Clear();
    else
        SetValueRaw(AValue);
}

QString TTlmDateField::EntryFault(QDate ADate, const QString &AShown) const
{
    return DateEntryFault(ADate, FEntryRange, AShown, Caption());
}

TDateTime TTlmDateField::EnteredDate(const QString &AText, const QString &AShown) const
{
    return TextToEnteredDate(AText, AShown, FEntryRange, Caption());
}

TDateTime TTlmDateField::ValueLocal()
{
    const TDateTime value = Value();
    // 0 goes back unshifted, as in DateFieldShown, which must give the same answer for the by-row
    // readers.
    if (!IsGMT() || value == 0)
        return value;
    TTlmDateTimeFields *group = Group();
    // A GMT date outside a group is shifted as if its time were midnight.
    const TDateTime time = group ? group->Time()->Value() : 0;
    return LocalDateOfGMT(value, time);
}

void TTlmDateField::SetValueLocal(TDateTime AValue)
{
    if (AValue == 0 || !IsGMT()) {
        SetValue(AValue);
        return;
    }
    TTlmDateTimeFields *group = Group();
    const TDateTime time = group ? group->Time()->Value() : 0;
    SetValue(DateOf(TDateTimeObject::LocalToGMTAt(AValue + time)));
}

QString TTlmDateField::AsStringYYYYMMDD()
{
    const TDateTime value = Value();
    return HasValueAt(ValueIndex()) ? DotDateText(value) : QString();
}

QString TTlmDateField::AsDisplayText(TTlmDisplayValueOptions AOptions)
{
    return IsNull() ? QString() : DateToText(ValueLocal());
}

QString TTlmDateField::AsSortValue()
{
    // Made from the stored value, without the shift to local time that the display text has.
    return DotDateText(Value());
}

TVariant TTlmDateField::AsDisplayVariant()
{
    return IsNull() ? TVariant() : TVariant(ValueLocal());
}

bool TTlmDateField::DisplayVariantsByRow(const std::vector<qint32> &ARows,
                                         std::vector<TVariant> &AOut)
{
    TTlmDateTimeFields *group = Group();
    // The time is needed only to shift a GMT date. Otherwise the partner stays null, and its kind
    // or state can't prevent reading by row.
    TTlmTimeField *time = group && IsGMT() ? group->Time() : nullptr;
    if (!StoredValuesByRow(time))
        return false;
    // The GMT flag is captured by value once, so the options aren't asked again for each row.
    ShownValuesByRow(*this, time, ARows, AOut, [gmt = IsGMT()](TUTCOffsetsAt &AOffsets, TDateTime AValue, TDateTime ATime) {
        return DateFieldShown(AOffsets, gmt, AValue, ATime);
    });
    return true;
}

bool TTlmDateField::DisplayNumbersByRow(const std::vector<qint32> &ARows,
                                        std::vector<double> &ANumbers, std::vector<char> &ANulls)
{
    TTlmDateTimeFields *group = Group();
    TTlmTimeField *time = group && IsGMT() ? group->Time() : nullptr;
    if (!StoredValuesByRow(time))
        return false;
    ShownNumbersByRow(*this, time, ARows, ANumbers, ANulls,
                      [gmt = IsGMT()](TUTCOffsetsAt &AOffsets, TDateTime AValue, TDateTime ATime) {
                          return DateFieldShown(AOffsets, gmt, AValue, ATime);
                      });
    return true;
}

// Shows both halves of a group in one pass: each row's moment is converted once and then split,
// where two calls of DisplayNumbersByRow would convert it twice.
bool TTlmDateField::DisplayNumbersByRowWithTime(
    TTlmTimeField *ATime, const std::vector<qint32> &ARows, std::vector<double> &ANumbers,
    std::vector<char> &ANulls, std::vector<double> &ATimes, std::vector<char> &ATimeNulls)
{
    if (!ShowsMomentsByRowWith(ATime))
        return false;
    const size_t count = ARows.size();
    // All four outputs get their full size first, because ShownMomentsByRow writes through bare
    // pointers and doesn't grow anything.
    ANumbers.resize(count);
    ANulls.resize(count);
    ATimes.resize(count);
    ATimeNulls.resize(count);
    TUTCOffsetsAt offsets;
    ShownMomentsByRow(*ATime, ARows.data(), count, offsets, ANumbers.data(), ANulls.data(),
                      ATimes.data(), ATimeNulls.data());
    return true;
}

bool TTlmDateField::ShowsMomentsByRowWith(TTlmTimeField *ATime)
{
    TTlmDateTimeFields *group = Group();
    // The two fields must be the date and the time of one group, and both must be marked as GMT,
    // since one shift is applied to their sum. StoredValuesByRow stands last so that kept blocks
    // are loaded only for a pair that fits.
    return ATime && group && group->Date() == this && group->Time() == ATime && IsGMT() &&
           ATime->Options().Contains(foDateTimeIsGMT) && StoredValuesByRow(ATime);
}

namespace
{
// The shown date and time of a stored date and time of one GMT moment (as
// DateFieldShown and TimeFieldShown: the one moment date + time), the date
// a day number, the time a fraction of a day, each with its null mark.
inline void PutShownMoment(TLocalOfGMTAtHand &AOffsets, bool AHasDate, bool AHasTime,
                           TDateTime ADate, TDateTime ATime, double &ADateOut, char &ADateNull,
                           double &ATimeOut, char &ATimeNull)
{
    // A row with neither a time nor a non-zero date has no moment to shift and skips the offsets.
    // A time without a date is still converted, with the date as 0.
    const bool converted = AHasTime || (AHasDate && ADate != 0);
    const TDateTime local = converted ? AOffsets.Local(ADate + ATime) : 0;
    // DateOf and TimeOf of the moment, in place (a call apiece costs as
    // much as the rest of the row).
    const double day = std::trunc(local);
    // With a GMT moment of 45000 + 0.9375 and an offset of three hours, local is 45001.0625: the
    // date becomes 45001 and the time 0.0625 (01:30).
    ADateNull = AHasDate ? 0 : 1;
    ADateOut = AHasDate ? (ADate == 0 ? 0 : day) : 0;
    ATimeNull = AHasTime ? 0 : 1;
    // The absolute value keeps the time positive when the moment lies before day 0 and the
    // remainder is negative.
    ATimeOut = AHasTime ? std::fabs(local - day) : 0;
}

// PutShownMoment of the rows from AFrom on, read from the columns straight
// (the values by ADateAt and ATimeAt, the flags from the bits), while each
// is below AHeld; the place of the first one that is not, else ACount. All
// it reads comes by value: the stores of the null marks might reach
// anything behind a reference.
template <class DateAt, class TimeAt>
size_t PutShownMomentsHeld(DateAt ADateAt, TimeAt ATimeAt, const quint64 *ADateBits,
                           const quint64 *ATimeBits, quint32 AHeld, const qint32 *ARows,
                           size_t AFrom, size_t ACount, TLocalOfGMTAtHand &AOffsets,
                           double *ADates, char *ADateNulls, double *ATimes, char *ATimeNulls)
{
    auto bit = [](const quint64 *ABits, quint32 ARow) {
        // Each word holds 64 flags: row 70 is bit 6 of word 1. Without the bits no row has a
        // value.
        return ABits && ((ABits[ARow >> 6] >> (ARow & 63)) & 1u) != 0;
    };
    for (size_t i = AFrom; i < ACount; ++i) {
        // As an unsigned number a negative row becomes very large and fails the test against
        // AHeld, so one comparison covers both ends.
        const quint32 row = quint32(ARows[i]);
        if (row >= AHeld)
            return i;
        PutShownMoment(AOffsets, bit(ADateBits, row), bit(ATimeBits, row), ADateAt(qint32(row)),
                       ATimeAt(qint32(row)), ADates[i], ADateNulls[i], ATimes[i], ATimeNulls[i]);
    }
    return ACount;
}
} // namespace

// Reads what is stored and prepares nothing, so ShowsMomentsByRowWith must have answered true
// before. The four output arrays need room for ACount entries.
void TTlmDateField::ShownMomentsByRow(const TTlmTimeField &ATime, const qint32 *ARows,
                                      size_t ACount, TUTCOffsetsAt &AOffsets, double *ADates,
                                      char *ADateNulls, double *ATimes, char *ATimeNulls) const
{
    const TDateTimeColumn *dateValues = ValuesColumn(), *timeValues = ATime.ValuesColumn();
    const TBooleanColumn *dateHas = HasValuesColumn(), *timeHas = ATime.HasValuesColumn();
    // The records below `held` are read from the columns straight; any
    // other as ValueAt and HasValueAt read it (0, without a value).
    const quint32 held =
        dateValues && timeValues && dateHas && timeHas
            ? quint32(std::max(0, std::min({dateValues->Count(), timeValues->Count(),
                                            dateHas->Count(), timeHas->Count()})))
            : 0;
    // The bits are fetched only if all four columns exist; held is 0 as soon as one is absent.
    const quint64 *dateBits = held ? dateHas->TrueBits() : nullptr;
    const quint64 *timeBits = held ? timeHas->TrueBits() : nullptr;
    TLocalOfGMTAtHand offsets(AOffsets);
    auto shown = [&](auto ADateAt, auto ATimeAt) {
        // PutShownMomentsHeld runs until it meets a row that is not held; that one row is done
        // below through ValueAt and HasValueAt, and the next turn resumes the run right after it.
        for (size_t i = 0; i < ACount; ++i) {
            i = PutShownMomentsHeld(ADateAt, ATimeAt, dateBits, timeBits, held, ARows, i, ACount,
                                    offsets, ADates, ADateNulls, ATimes, ATimeNulls);
            if (i == ACount)
                break;
            const qint32 row = ARows[i];
            PutShownMoment(offsets, HasValueAt(row), ATime.HasValueAt(row), ValueAt(row),
                           ATime.ValueAt(row), ADates[i], ADateNulls[i], ATimes[i],
                           ATimeNulls[i]);
        }
    };
    if (!held) {
        const auto none = [](qint32) { return TDateTime(0); };
        shown(none, none);
        return;
    }
    // The nested visits pass on one reader for each column, so the loop is compiled for the pair
    // of reader types and doesn't choose between them per row.
    dateValues->VisitReader([&](auto ADateAt) {
        timeValues->VisitReader([&](auto ATimeAt) { shown(ADateAt, ATimeAt); });
    });
}

void TTlmDateField::ModulesChanged()
{
    // Hands the date's own module dependence to its paired weekday field. A date inside a group
    // doesn't do this.
    if (FPairWeekDayField && ModuleDepending() && !Group())
        FPairWeekDayField->SetModuleDepending(*ModuleDepending());
}

void TTlmDateField::SaveKnotValue(TParamWriter &AOut, TDateTime AValue)
{
    AOut.WriteDate(FieldName(), AValue);
}

namespace
{
double DateFieldTextNumber(QStringView AText)
{
    // 0, no date, is the fallback for dates; times below use -1, because there 0 is midnight.
    return TKnot::ExtractDateTime(AText, 0, true, false);
}
double TimeFieldTextNumber(QStringView AText)
{
    return TKnot::ExtractDateTime(AText, -1, false, true);
}
} // namespace

TTlmField::TTextNumberReader TTlmDateField::TextNumberReader() const
{
    return &DateFieldTextNumber;
}

void TTlmDateField::LoadValueText(const QString *AText)
{
    LoadTextThroughNumber(AText);
}

void TTlmDateField::LoadValueNumber(double ANumber, bool AHasText)
{
    // Nothing is stored unless FindTextValue agrees, so the field can keep its value although a
    // number was passed.
    if (FindTextValue(AHasText, false))
        SetValue(ANumber);
}

void TTlmDateField::WriteRecordValue(ByteWriter &AStream, QStringList &AStrings,
                                     TStringIndexLookup &AStringIndex, int &AWidth)
{
    const qint64 day = qint64(DateOf(Value()));
    const qint64 sinceBase = day - RowDateBase;
    // Days 0 to 65534 after the base fit the short form: 2015-01-02 is 42006 and goes out as 1.
    // The day before the base, 42004, gives -1 and takes the long form as 42004 + 693594 = 735598.
    if (sinceBase >= 0 && sinceBase < 65535) {
        WriteUInt16(AStream, quint16(sinceBase));
        AWidth = rw16;
    } else {
        WriteUInt32(AStream, quint32(day + TimeStampDateDelta));
        AWidth = rw32;
    }
}

void TTlmDateField::ReadRecordValue(ByteReader &AStream, int AWidth, const QStringList &AStrings)
{
    const qint64 payload = qint64(ReadUnsignedByWidth(AStream, AWidth));
    // The width alone tells which base was used, so it must arrive as WriteRecordValue set it: a
    // 16-bit 1 is day 42006, a 32-bit 735598 is day 42004.
    if (AWidth == rw16)
        SetValue(TDateTime(payload + RowDateBase));
    else
        SetValue(TDateTime(payload - TimeStampDateDelta));
}

void TTlmDateField::WriteBlock(ByteWriter &AStream, const TDateTime *AValues, const bool *ANulls,
                    qsizetype ACount)
{
    WriteDateValues(AStream, AValues, ANulls, ACount);
}

void TTlmDateField::ReadBlock(ByteReader &AStream, QList<TDateTime> &AValues, QList<bool> &ANulls,
                              qint64 AExpectedCount)
{
    ReadDateValues(AStream, AValues, ANulls, AExpectedCount);
}

void TTlmDateField::ReadBlockInto(ByteReader &AStream, qint64 AExpectedCount, TDateTime *AValues, bool *ANulls,
                       bool &AHasNulls)
{
    ReadDateValuesInto(AStream, AExpectedCount, AValues, ANulls, AHasNulls);
}

// ---------------------------------------------------------------- times

QString TTlmTimeField::TimeText(TDateTime AValue, bool ASeconds) const
{
    // The cast to int fits because TimeOfDayMSecs stays below one day; a full day would make an
    // invalid QTime and an empty text. Without seconds the text is cut, not rounded: 10:59:59
    // gives "10:59".
    return QTime::fromMSecsSinceStartOfDay(int(TimeOfDayMSecs(AValue)))
        .toString(ASeconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
}

TDateTime TTlmTimeField::ValueLocal()
{
    const TDateTime value = Value();
    // Tests for null where the date tests for 0: midnight is a time and has to be shifted.
    if (!IsGMT() || IsNull())
        return value;
    TTlmDateTimeFields *group = Group();
    // The date decides which offset holds, for instance in summer or in winter; outside a group
    // day 0 is used.
    const TDateTime date = group ? group->Date()->Value() : 0;
    return LocalTimeOfGMT(date, value);
}

void TTlmTimeField::SetValueLocal(TDateTime AValue)
{
    if (AValue == 0 || !IsGMT()) {
        SetValue(AValue);
        return;
    }
    TTlmDateTimeFields *group = Group();
    const TDateTime date = group ? group->Date()->Value() : 0;
    SetValue(TimeOf(TDateTimeObject::LocalToGMTAt(date + AValue)));
}

QString TTlmTimeField::AsStringHHNN()
{
    const TDateTime value = Value();
    return HasValueAt(ValueIndex()) ? TimeText(value, false) : QString();
}

QString TTlmTimeField::AsDisplayText(TTlmDisplayValueOptions AOptions)
{
    if (IsNull())
        return QString();
    return TimeText(ValueLocal(), Options().Contains(foTimeFieldUseSeconds));
}

TVariant TTlmTimeField::AsFormulaValue()
{
    // Formulas get the display text, local and with seconds if the option is set, and not the
    // fraction of a day.
    return IsNull() ? TVariant() : TVariant(AsDisplayText());
}

QString TTlmTimeField::AsSortValue()
{
    // Hours first and two digits each, so the texts sort by time. Seconds are left out even if the
    // field shows them, and the stored value is used unshifted.
    return TimeText(Value(), false);
}

TVariant TTlmTimeField::AsDisplayVariant()
{
    return IsNull() ? TVariant() : TVariant(ValueLocal());
}

bool TTlmTimeField::DisplayVariantsByRow(const std::vector<qint32> &ARows,
                                         std::vector<TVariant> &AOut)
{
    TTlmDateTimeFields *group = Group();
    // As for dates, the partner is asked for only if a shift is needed; here the date picks the
    // offset.
    TTlmDateField *date = group && IsGMT() ? group->Date() : nullptr;
    if (!StoredValuesByRow(date))
        return false;
    ShownValuesByRow(*this, date, ARows, AOut, [gmt = IsGMT()](TUTCOffsetsAt &AOffsets, TDateTime AValue, TDateTime ADate) {
        return TimeFieldShown(AOffsets, gmt, AValue, ADate);
    });
    return true;
}

bool TTlmTimeField::DisplayNumbersByRow(const std::vector<qint32> &ARows,
                                        std::vector<double> &ANumbers, std::vector<char> &ANulls)
{
    TTlmDateTimeFields *group = Group();
    TTlmDateField *date = group && IsGMT() ? group->Date() : nullptr;
    if (!StoredValuesByRow(date))
        return false;
    ShownNumbersByRow(*this, date, ARows, ANumbers, ANulls,
                      [gmt = IsGMT()](TUTCOffsetsAt &AOffsets, TDateTime AValue, TDateTime ADate) {
                          return TimeFieldShown(AOffsets, gmt, AValue, ADate);
                      });
    return true;
}

void TTlmTimeField::SaveKnotValue(TParamWriter &AOut, TDateTime AValue)
{
    AOut.WriteTime(FieldName(), AValue, Options().Contains(foTimeFieldUseSeconds));
}

TTlmField::TTextNumberReader TTlmTimeField::TextNumberReader() const
{
    return &TimeFieldTextNumber;
}

void TTlmTimeField::LoadValueText(const QString *AText)
{
    LoadTextThroughNumber(AText);
}

void TTlmTimeField::LoadValueNumber(double ANumber, bool AHasText)
{
    if (!FindTextValue(AHasText, false))
        return;
    // A negative number is the mark of TimeFieldTextNumber for a text without a readable time. 0
    // must not clear, since it is midnight.
    if (ANumber < 0)
        Clear();
    else
        SetValue(ANumber);
}

void TTlmTimeField::WriteRecordValue(ByteWriter &AStream, QStringList &AStrings,
                                     TStringIndexLookup &AStringIndex, int &AWidth)
{
    const qint64 ms = TimeOfDayMSecs(Value());
    // With seconds the time goes out as milliseconds in 32 bits, otherwise as whole minutes in 16:
    // 10:30:45 is 37845000 ms, and 37845000 / 60000 gives 630, dropping the 45 seconds.
    if (Options().Contains(foTimeFieldUseSeconds)) {
        WriteUInt32(AStream, quint32(ms));
        AWidth = rw32;
    } else {
        WriteUInt16(AStream, quint16(ms / 60000));
        AWidth = rw16;
    }
}

void TTlmTimeField::ReadRecordValue(ByteReader &AStream, int AWidth, const QStringList &AStrings)
{
    const quint64 payload = ReadUnsignedByWidth(AStream, AWidth);
    // The width decides and not the option of this field, so a value written under the other
    // setting is still read in its own unit: 630 minutes / 1440 = 0.4375. In the long form the
    // remainder brings a payload of a day or more back below one day.
    if (AWidth == rw16)
        SetValue(double(payload) / MinsPerDay);
    else
        SetValue(double(payload % quint64(MSecsInDay)) / MSecsPerDay);
}

void TTlmTimeField::WriteBlock(ByteWriter &AStream, const TDateTime *AValues, const bool *ANulls,
                    qsizetype ACount)
{
    // The seconds option is passed only when writing; ReadBlock and ReadBlockInto read a block
    // without it.
    WriteTimeValues(AStream, AValues, ANulls, ACount, Options().Contains(foTimeFieldUseSeconds));
}

void TTlmTimeField::ReadBlock(ByteReader &AStream, QList<TDateTime> &AValues, QList<bool> &ANulls,
                              qint64 AExpectedCount)
{
    ReadTimeValues(AStream, AValues, ANulls, AExpectedCount);
}

void TTlmTimeField::ReadBlockInto(ByteReader &AStream, qint64 AExpectedCount, TDateTime *AValues, bool *ANulls,
                       bool &AHasNulls)
{
    ReadTimeValuesInto(AStream, AExpectedCount, AValues, ANulls, AHasNulls);
}

// ---------------------------------------------------------------- date and time

TTlmDateTimeFields::TTlmDateTimeFields(TTlmCustomFieldsContainer *AOwner,
                                       const QString &ANamePrefix, const QString &ADateCaption,
                                       const QString &ATimeCaption,
                                       const TTlmFieldOptions &AOptions,
                                       const TTlmFieldOptions &ADateIncludeOptions,
                                       const TTlmFieldOptions &ATimeIncludeOptions)
    : TTlmCustomDataCell(AOwner)
{
    // Both fields are made here at once, and the other methods use FDate and FTime without testing
    // them. Options in AOptions reach both halves, the include options only their own.
    FDate = AddDateField(ANamePrefix + QStringLiteral("Date"), ADateCaption,
                         AOptions + ADateIncludeOptions, true);
    FTime = AddTimeField(ANamePrefix + QStringLiteral("Time"), ATimeCaption,
                         AOptions + ATimeIncludeOptions);
}

bool TTlmDateTimeFields::IsGMT() const
{
    // The date answers for the whole group, so the GMT option belongs in AOptions, where both
    // halves get it.
    return FDate->Options().Contains(foDateTimeIsGMT);
}

TDateTime TTlmDateTimeFields::Value()
{
    return FDate->Value() + FTime->Value();
}

void TTlmDateTimeFields::SetValue(TDateTime AValue)
{
    // 0 means no moment at all and clears; a whole day number such as 45000 is stored as that date
    // with midnight.
    if (AValue == 0) {
        Clear();
        return;
    }
    FDate->SetValue(DateOf(AValue));
    FTime->SetValue(TimeOf(AValue));
}

TDateTime TTlmDateTimeFields::ValueLocal()
{
    const TDateTime value = Value();
    // Shifts date and time as one moment, so a change of day carries over into the date.
    return IsGMT() && value != 0 ? TDateTimeObject::GMTToLocalAt(value) : value;
}

void TTlmDateTimeFields::SetValueLocal(TDateTime AValue)
{
    SetValue(IsGMT() && AValue != 0 ? TDateTimeObject::LocalToGMTAt(AValue) : AValue);
}

QString TTlmDateTimeFields::AsDisplayText(TTlmDisplayValueOptions AOptions)
{
    const QString text =
        FDate->AsDisplayText(AOptions) + QLatin1Char(' ') + FTime->AsDisplayText(AOptions);
    // With one half empty the joining space would be left at an end; trimming removes it, and two
    // empty halves give an empty text.
    return text.trimmed();
}

QString TTlmDateTimeFields::AsSortValue()
{
    // Gives "yyyy.MM.dd-HH:mm" from the stored values, so a GMT group sorts by its GMT moments.
    return FDate->AsSortValue() + QLatin1Char('-') + FTime->AsSortValue();
}

void TTlmDateTimeFields::Copy(TTlmCustomDataCell *ASource)
{
    auto *source = dynamic_cast<TTlmDateTimeFields *>(ASource);
    if (!source) {
        TTlmCustomDataCell::Copy(ASource);
        return;
    }
    // If only one side keeps GMT, equal stored numbers would mean different moments, so the value
    // travels as local time: ValueLocal and SetValueLocal each convert only on the side that is
    // GMT. With equal marks the halves are copied one by one.
    if (source->IsGMT() != IsGMT()) {
        SetValueLocal(source->ValueLocal());
        return;
    }
    FDate->Copy(source->FDate);
    FTime->Copy(source->FTime);
}
