/*
 * Decides which table records pass, by testing the current record against a set of filters.
 * TGridFilters owns the filters as child nodes; Accepted asks those that hold a value, each filter
 * puts its fields through the ValueAccepted of its class, and the answer is weighed against the
 * inverted flag. Setters report upwards to Changed, which gathers changes while an update is open
 * and then calls the change handler once. Filters are copied with Assign and kept in a knot with
 * Save and Load, neither of which reports. The set also listens to its table, so that a field
 * about to be destroyed is taken out of the filters.
 */
#include "engine/services/unGridFilters.h"

#include "base/knots/cuKnot.h"
#include "base/process/cuLog.h"
#include "base/values/cuMoneyText.h"
#include "base/values/cuPhoneText.h"
#include "engine/services/unSearchText.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"

#include <QDate>
#include <QSet>
#include <QTime>

#include <algorithm>
#include <memory>
#include <typeinfo>

namespace
{

// Compares the dynamic type, so a field of a class derived from T does not count as T and takes
// the caller's general path. AField must not be null, since typeid throws on a dereferenced null
// pointer.
template <class T> bool IsExactly(const TTlmField *AField)
{
    return typeid(*AField) == typeid(T);
}

// Numbers compare as numbers, everything else as text; Null only equals Null.
int CompareValues(const TVariant &A, const TVariant &B)
{
    // As numbers 9 is below 10, while as texts "9" would come after "10". A number against a text
    // is compared as text, and letter case counts.
    if (A.IsNumeric() && B.IsNumeric()) {
        const double a = A.ToFloat(), b = B.ToFloat();
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    return A.ToText().compare(B.ToText());
}

bool SameValue(const TVariant &A, const TVariant &B)
{
    // Null is settled before any conversion, so that it cannot meet an empty text or a zero on the
    // way.
    if (A.IsNull() || B.IsNull())
        return A.IsNull() && B.IsNull();
    return A == B || CompareValues(A, B) == 0;
}

// "h:mm:ss" or "h:mm" as a fraction of a day; false for anything else.
bool TryTextToTime(const QString &S, TDateTime &ATime)
{
    const QString text = S.trimmed();
    // The first format that parses wins: "7:30" fails the one with seconds, passes "H:mm" and
    // gives 7.5 / 24 = 0.3125.
    for (const char *format : {"H:mm:ss", "H:mm", "HH:mm:ss", "HH:mm"}) {
        const QTime t = QTime::fromString(text, QLatin1String(format));
        if (t.isValid()) {
            ATime = TimeFromQTime(t);
            return true;
        }
    }
    return false;
}

// The day number of a field's value in local time, 0 for none.
TDateTime FieldDate(TTlmField *AField)
{
    // A date field gives its local value; any other field is read through its text. Text that is
    // no date ends as 0, which ValueAccepted treats as no date.
    if (IsExactly<TTlmDateField>(AField))
        return static_cast<TTlmDateField *>(AField)->ValueLocal();
    TDateTime date = 0;
    return TryTextToDate(VarToText(AField->AsVariant()), date) ? date : 0;
}

// ADate moved into AYear; 29 February becomes 1 March in a year that is not leap.
TDateTime MoveIntoYear(TDateTime ADate, int AYear)
{
    const QDate d = QDateFromDate(ADate);
    // 29 February 2000 moved into 2023 gives 1 March 2023, as that day does not exist there; moved
    // into 2024 it stays 29 February.
    if (d.month() == 2 && d.day() == 29 && !QDate::isLeapYear(AYear))
        return EncodeDate(AYear, 3, 1);
    return EncodeDate(AYear, d.month(), d.day());
}

TIntegerDynArray TextToIntegers(const QString &S)
{
    TIntegerDynArray values;
    // Splitting an empty string yields one empty item, which would end up as a number in the list.
    if (S.isEmpty())
        return values;
    for (const QString &item : S.split(u',')) {
        values << TextToInt(item.trimmed());
    }
    return values;
}

const QString kInverted = QStringLiteral("Inverted");

} // namespace

// ---------------------------------------------------------------- TGridFilter

TGridFilters *TGridFilter::Filters() const
{
    // A filter that is not in a set has no such owner and gets nullptr; Report then drops the
    // change. This is what lets a filter be prepared quietly before it is added.
    return dynamic_cast<TGridFilters *>(Owner());
}

void TGridFilter::Report(TGridFilterChanges AChanges)
{
    if (TGridFilters *filters = Filters())
        filters->Changed(AChanges);
}

void TGridFilter::SetField(TTlmField *AField)
{
    // A null field becomes an empty list, not a list holding nullptr, which CurrentAccepted would
    // dereference.
    SetFields(AField ? TTlmFieldDynArray{AField} : TTlmFieldDynArray{});
}

void TGridFilter::SetFields(const TTlmFieldDynArray &AFields)
{
    FFields = AFields;
    // A filter without a value accepts every record, so new fields do not alter what is shown.
    if (HasFilterValue())
        ReportChanged();
}

bool TGridFilter::RemoveField(TTlmField *AField)
{
    // The result tells whether the field was in this filter at all; FieldDestroying relies on that
    // when it decides which filters to delete.
    const int i = IndexOfField(FFields, AField);
    if (i < 0)
        return false;
    FFields.removeAt(i);
    ReportChanged();
    return true;
}

void TGridFilter::SetInverted(bool AValue)
{
    if (AValue == FInverted)
        return;
    // The flag is only stored here. CurrentAccepted returns the plain answer, and
    // TGridFilters::Accepted applies the inversion.
    FInverted = AValue;
    if (HasFilterValue())
        ReportChanged();
}

bool TGridFilter::CurrentAccepted()
{
    if (!HasFilterValue())
        return true;
    // When all fields must match, the first refusal decides; otherwise the first match does. A
    // loop that ends undecided has seen only matches in the first case and only refusals in the
    // second, so the mode itself is the answer. An empty field list therefore gives true in the
    // first case and false in the second.
    const bool all = AllFieldsMustMatch();
    for (TTlmField *field : std::as_const(FFields)) {
        const bool accepted = FieldAccepted(field);
        if (accepted && !all)
            return true;
        if (!accepted && all)
            return false;
    }
    return all;
}

bool TGridFilter::FieldAccepted(TTlmField *AField)
{
    // With this option a record in a tree is judged by the value of its topmost ancestor. Fields
    // read the record under the cursor, so the method moves the cursor up and then asks
    // ValueAccepted as usual.
    if (!AField->Options().Contains(foFilterByParentRecord))
        return ValueAccepted(AField);
    auto *table = dynamic_cast<TTlmTable *>(AField->Table());
    TTlmRefField *parent = table ? table->TreeParentField() : nullptr;
    if (!parent || parent->Value().isEmpty())
        return ValueAccepted(AField);
    // Up to the topmost ancestor; the lock puts the cursor back. A cycle of
    // parent references ends at the last record reached before it closes.
    TTableReadLock lock(table);
    // The starting record counts as visited, so a chain that leads back to it also ends. With A
    // under B and B under A, the walk from A reaches B, finds A visited and judges by B.
    QSet<TID> visited{table->Cur()};
    for (TID up = parent->Value(); !up.isEmpty(); up = parent->Value()) {
        if (visited.contains(up))
            break;
        // A parent that cannot be found refuses the record, whatever the value on the last
        // ancestor reached.
        if (!table->Locate(up))
            return false;
        visited.insert(up);
    }
    // The value is tested before the lock goes out of scope, while the cursor still stands on the
    // ancestor.
    return ValueAccepted(AField);
}

// Takes over the kind and the field pointers but not the place in a set, and reports nothing.
// AddFilterCopy therefore assigns first and adds afterwards.
void TGridFilter::Assign(const TGridFilter &ASource)
{
    FKind = ASource.FKind;
    FInverted = ASource.FInverted;
    FFields = ASource.FFields;
}

void TGridFilter::Load(const TKnot &AKnot)
{
    FInverted = AKnot.ReadBool(kInverted, false);
}

void TGridFilter::Save(TKnot &AKnot) const
{
    // Only a set flag is written; Load reads a missing one as false.
    if (FInverted)
        AKnot.WriteBool(kInverted, true);
}

// ------------------------------------------------------ Empty and not empty

bool TEmptyGridFilter::ValueAccepted(TTlmField *AField)
{
    return AField->IsNull();
}

bool TNotEmptyGridFilter::ValueAccepted(TTlmField *AField)
{
    return AField->HasValue();
}

// ---------------------------------------------------------- TStringGridFilter

void TStringGridFilter::SetText(const QString &AValue)
{
    if (AValue == FText)
        return;
    const bool stricter = FText.isEmpty() || AValue.startsWith(FText);
    FText = AValue;
    // The cache must be rebuilt before the report, because the handler may test records at once,
    // and TextAccepted compares with the cached forms.
    UpdateCache();
    Report(stricter ? gfcChanged | gfcMoreStrictCondition : TGridFilterChanges(gfcChanged));
}

void TStringGridFilter::SetOptions(TStringGridFilterOptions AValue)
{
    FOptions = AValue;
    // The options decide whether the cache holds one text or single words, so it depends on them
    // as much as on the text.
    UpdateCache();
    if (!FText.isEmpty())
        ReportChanged();
}

// Prepares all forms of the text once, so that testing a record needs no conversion of the
// filter's side. The word lists run in parallel: entry i of each is a form of the same word, and
// TextAccepted indexes them together.
void TStringGridFilter::UpdateCache()
{
    // TextAccepted treats the record's value by the same option; if only one side went through
    // ReplaceEE, equal words could fail to meet.
    const QString text = FOptions.testFlag(sgfoNoEE) ? FText : ReplaceEE(FText);
    if (FOptions.testFlag(sgfoContainsAllWords) || FOptions.testFlag(sgfoContainsAnyWords)) {
        FCachedText = TSearchText::GetWords(text, false);
        // With an empty list the all-words mode would run through no words and accept every
        // record. The single empty entry makes the containing test fail instead.
        if (FCachedText.isEmpty())
            FCachedText << QString();
    } else {
        FCachedText = {text};
    }
    FCachedTextLower.clear();
    FCachedTextLatin.clear();
    FCachedTextLatinLower.clear();
    FCachedTextCyr.clear();
    FCachedTextCyrLower.clear();
    for (const QString &word : std::as_const(FCachedText)) {
        FCachedTextLower << LocaleLower(word);
        FCachedTextLatin << TSearchText::TextToLatinKeyboardLayout(word);
        FCachedTextLatinLower << LocaleLower(FCachedTextLatin.last());
        FCachedTextCyr << TSearchText::TextToCyrKeyboardLayout(word);
        FCachedTextCyrLower << LocaleLower(FCachedTextCyr.last());
    }
    // Taken from the whole text, not word by word, so a number typed in groups is looked for as
    // one.
    FCachedTextPhone = PhoneToDigits(text);
}

bool TStringGridFilter::TextAccepted(const QString &AValue, bool APhoneMode) const
{
    if (APhoneMode) {
        // Phone mode is a plain search for the digits; the options for case, position and words
        // play no part in it.
        const QString digits = PhoneToDigits(AValue);
        return digits.size() >= FCachedTextPhone.size() && digits.contains(FCachedTextPhone);
    }
    // With any word sufficient, the value "ab" matches the text "ab xyz" although it is shorter,
    // so only an empty value is refused here. The other modes refuse a value shorter than the text
    // before converting it.
    if (FOptions.testFlag(sgfoContainsAnyWords)) {
        if (AValue.isEmpty())
            return false;
    } else if (AValue.size() < FText.size()) {
        return false;
    }
    QString value = FOptions.testFlag(sgfoNoEE) ? AValue : ReplaceEE(AValue);
    const bool caseSensitive = FOptions.testFlag(sgfoCaseSensitive);
    if (!caseSensitive)
        value = LocaleLower(value);
    // Both branches are members of the same type, so the references bind to the cached lists and
    // nothing is copied per record.
    const QStringList &words = caseSensitive ? FCachedText : FCachedTextLower;
    const QStringList &latin = caseSensitive ? FCachedTextLatin : FCachedTextLatinLower;
    const QStringList &cyr = caseSensitive ? FCachedTextCyr : FCachedTextCyrLower;
    const bool all = FOptions.testFlag(sgfoContainsAllWords);
    for (qsizetype i = 0; i < words.size(); ++i) {
        bool matched;
        // A full match is made only with the text as typed, while the other two tests also try the
        // text as if typed in the other keyboard layout. The containing test skips empty forms,
        // because every string contains the empty one.
        if (FOptions.testFlag(sgfoFullValue))
            matched = value == words[i];
        else if (FOptions.testFlag(sgfoStartOn))
            matched = value.startsWith(words[i]) || value.startsWith(latin[i]) ||
                      value.startsWith(cyr[i]);
        else
            matched = (!words[i].isEmpty() && value.contains(words[i])) ||
                      (!latin[i].isEmpty() && value.contains(latin[i])) ||
                      (!cyr[i].isEmpty() && value.contains(cyr[i]));
        // For the words "ab" and "cd", the value "cd xy" is accepted at "cd" when any word is
        // enough, and refused at "ab" when all are needed.
        if (matched && !all)
            return true;
        if (!matched && all)
            return false;
    }
    return all;
}

bool TStringGridFilter::ValueAccepted(TTlmField *AField)
{
    const QString value = VarToText(AField->AsVariant());
    // Phone mode needs digits in the filter text: an empty digit string would be found in every
    // number.
    const bool phoneMode = !FCachedTextPhone.isEmpty() && IsExactly<TTlmPhoneField>(AField);
    if (TextAccepted(value, phoneMode))
        return true;
    // The stored text and the shown one may differ, and a match with either is enough; an equal
    // display text is not tested twice.
    const QString display = AField->AsDisplayText();
    if (display != value && TextAccepted(display, phoneMode))
        return true;
    // Additional values take part only if they hold a digit, and they are normalised as phone
    // numbers before the test.
    for (const QString &addit : AField->AdditValues()) {
        if (std::any_of(addit.begin(), addit.end(), [](QChar c) { return c.isDigit(); }) &&
            TextAccepted(NormalizePhoneNumber(addit), phoneMode))
            return true;
    }
    return false;
}

void TStringGridFilter::Assign(const TGridFilter &ASource)
{
    TGridFilter::Assign(ASource);
    // A source of another class gives only the base part. The cached forms are copied along with
    // the text and options they were made from, so no rebuild is needed.
    if (auto *source = dynamic_cast<const TStringGridFilter *>(&ASource)) {
        FText = source->FText;
        FOptions = source->FOptions;
        FCachedText = source->FCachedText;
        FCachedTextLower = source->FCachedTextLower;
        FCachedTextPhone = source->FCachedTextPhone;
        FCachedTextLatin = source->FCachedTextLatin;
        FCachedTextLatinLower = source->FCachedTextLatinLower;
        FCachedTextCyr = source->FCachedTextCyr;
        FCachedTextCyrLower = source->FCachedTextCyrLower;
    }
}

namespace
{
struct TStringOptionName {
    TStringGridFilterOption Option;
    const char *Name;
};
// The names are the keys under which the options are stored; renaming one would lose that option
// in filters already saved.
constexpr TStringOptionName kStringOptionNames[] = {
    {sgfoCaseSensitive, "CaseSensitive"},       {sgfoStartOn, "StartOn"},
    {sgfoFullValue, "FullValue"},               {sgfoContainsAllWords, "ContainsAllWords"},
    {sgfoContainsAnyWords, "ContainsAnyWords"}, {sgfoNoEE, "NoEE"},
};
} // namespace

void TStringGridFilter::Load(const TKnot &AKnot)
{
    TGridFilter::Load(AKnot);
    FText = AKnot.ReadStr(QStringLiteral("Text"));
    // The loop below only adds flags, so those held before must be cleared first.
    FOptions = {};
    for (const TStringOptionName &o : kStringOptionNames)
        if (AKnot.ReadBool(QLatin1String(o.Name), false))
            FOptions |= o.Option;
    UpdateCache();
}

void TStringGridFilter::Save(TKnot &AKnot) const
{
    TGridFilter::Save(AKnot);
    AKnot.WriteStr(QStringLiteral("Text"), FText);
    for (const TStringOptionName &o : kStringOptionNames)
        if (FOptions.testFlag(o.Option))
            AKnot.WriteBool(QLatin1String(o.Name), true);
}

// ------------------------------------------------------------ TDateGridFilter

void TDateGridFilter::UpdatePeriod()
{
    // FPeriod is derived from the kind and the custom period and must be refreshed after either
    // changes. Kind 1 takes a default period, kind 0 the custom one, and the others are computed
    // at the time of the call.
    if (FDateFastFilter == 1)
        FPeriod = TDatePeriod();
    else
        FPeriod = GetPeriodByKind(FDateFastFilter, true, FCustomPeriod);
}

void TDateGridFilter::SetDateFastFilter(TPeriodKind AValue)
{
    // An equal kind is not skipped, so a repeated call computes the period afresh.
    FDateFastFilter = AValue;
    UpdatePeriod();
    ReportChanged();
}

void TDateGridFilter::SetCustomPeriod(const TDatePeriod &APeriod)
{
    // Equal dates are no change only while the custom period is in force; after a fast filter the
    // same dates still change the result.
    if (FDateFastFilter == 0 && FCustomPeriod.Equal(APeriod))
        return;
    FDateFastFilter = 0;
    FCustomPeriod = APeriod;
    UpdatePeriod();
    ReportChanged();
}

bool TDateGridFilter::ValueAccepted(TTlmField *AField)
{
    const TDateTime a = FieldDate(AField);
    // Two fields make the record a span, tested for overlap with the period; a bound of 0 is open.
    // For the period 10 to 20, the span 5 to 12 passes, as 12 >= 10 and 5 <= 20, while 21 to 25
    // fails, as 21 > 20. A span lacking either date is refused.
    if (Fields().size() == 2) {
        const TDateTime f = FieldDate(Fields()[1]);
        if (a == 0 || f == 0)
            return false;
        return (FPeriod.Start == 0 || f >= FPeriod.Start) &&
               (FPeriod.Finish == 0 || a <= FPeriod.Finish);
    }
    if (a == 0)
        return false;
    if (AField->Options().Contains(foDateOverYears)) {
        // An unlimited period accepts any date, and it has no start year to move the date into.
        if (FPeriod.IsInifinity())
            return true;
        // Only day and month count: 15 May 1980 against 1 to 31 May 2024 is tested as 15 May 2024.
        const TDateTime moved = MoveIntoYear(a, QDateFromDate(FPeriod.Start).year());
        return moved >= FPeriod.Start && moved <= FPeriod.Finish;
    }
    return FPeriod.Contains(a);
}

void TDateGridFilter::Assign(const TGridFilter &ASource)
{
    TGridFilter::Assign(ASource);
    if (auto *source = dynamic_cast<const TDateGridFilter *>(&ASource)) {
        FDateFastFilter = source->FDateFastFilter;
        FCustomPeriod = source->FCustomPeriod;
        FPeriod = source->FPeriod;
    }
}

void TDateGridFilter::Load(const TKnot &AKnot)
{
    TGridFilter::Load(AKnot);
    FDateFastFilter = TPeriodKind(AKnot.ReadInt(QStringLiteral("DateFastFilter"), 0));
    FCustomPeriod = TDatePeriod();
    // The custom dates are read for kind 0 alone; a missing one becomes 0, no date.
    if (FDateFastFilter == 0) {
        FCustomPeriod.Start = AKnot.ReadDate(QStringLiteral("CustomFrom"), 0);
        FCustomPeriod.Finish = AKnot.ReadDate(QStringLiteral("CustomTo"), 0);
    }
    // The knot holds the kind, not the computed dates, so a relative period is worked out anew
    // when the filter is loaded.
    UpdatePeriod();
}

void TDateGridFilter::Save(TKnot &AKnot) const
{
    TGridFilter::Save(AKnot);
    AKnot.WriteInt(QStringLiteral("DateFastFilter"), FDateFastFilter);
    if (FCustomPeriod.Start != 0)
        AKnot.WriteDate(QStringLiteral("CustomFrom"), FCustomPeriod.Start);
    if (FCustomPeriod.Finish != 0)
        AKnot.WriteDate(QStringLiteral("CustomTo"), FCustomPeriod.Finish);
}

// -------------------------------------------------- Intervals of values

void TCustomIntervalGridFilter::SetValueFrom(const TVariant &AValue)
{
    // SameValue compares by number, so setting 5.0 over 5 is no change and causes no report.
    if (SameValue(AValue, FValueFrom))
        return;
    FValueFrom = AValue;
    ReportChanged();
}

void TCustomIntervalGridFilter::SetValueTo(const TVariant &AValue)
{
    if (SameValue(AValue, FValueTo))
        return;
    FValueTo = AValue;
    ReportChanged();
}

bool TCustomIntervalGridFilter::InBounds(const TVariant &AValue) const
{
    // A Null value lies outside every interval, even one with both bounds open.
    if (AValue.IsNull())
        return false;
    // A Null bound is open, and both ends belong to the interval: from 10 to 20 takes 10 and 20
    // but not 20.5.
    return (FValueFrom.IsNull() || CompareValues(AValue, FValueFrom) >= 0) &&
           (FValueTo.IsNull() || CompareValues(AValue, FValueTo) <= 0);
}

void TCustomIntervalGridFilter::Assign(const TGridFilter &ASource)
{
    TGridFilter::Assign(ASource);
    if (auto *source = dynamic_cast<const TCustomIntervalGridFilter *>(&ASource)) {
        FValueFrom = source->FValueFrom;
        FValueTo = source->FValueTo;
    }
}

void TCustomIntervalGridFilter::Load(const TKnot &AKnot)
{
    TGridFilter::Load(AKnot);
    // Asking for the parameter first tells a missing bound from a bound of 0, which the default
    // value alone could not.
    FValueFrom = AKnot.HasParam(QStringLiteral("ValueFrom"))
                     ? TVariant(AKnot.ReadFloat(QStringLiteral("ValueFrom"), 0))
                     : TVariant();
    FValueTo = AKnot.HasParam(QStringLiteral("ValueTo"))
                   ? TVariant(AKnot.ReadFloat(QStringLiteral("ValueTo"), 0))
                   : TVariant();
}

void TCustomIntervalGridFilter::Save(TKnot &AKnot) const
{
    TGridFilter::Save(AKnot);
    if (!FValueFrom.IsNull())
        AKnot.WriteFloat(QStringLiteral("ValueFrom"), FValueFrom.ToFloat());
    if (!FValueTo.IsNull())
        AKnot.WriteFloat(QStringLiteral("ValueTo"), FValueTo.ToFloat());
}

bool TTimeGridFilter::ValueAccepted(TTlmField *AField)
{
    if (AField->IsNull())
        return false;
    // Times are fractions of a day, and the bounds must be given the same way: 6:00 is 0.25.
    TDateTime time = 0;
    if (IsExactly<TTlmTimeField>(AField))
        time = static_cast<TTlmTimeField *>(AField)->ValueLocal();
    else if (!TryTextToTime(VarToText(AField->AsVariant()), time))
        time = 0;
    return InBounds(TVariant(time));
}

bool TValueIntervalGridFilter::ValueAccepted(TTlmField *AField)
{
    if (AField->IsNull())
        return false;
    // Date fields are compared by their local value, not by the variant that other fields give.
    if (IsExactly<TTlmDateField>(AField))
        return InBounds(TVariant(static_cast<TTlmDateField *>(AField)->ValueLocal()));
    return InBounds(AField->AsVariant());
}

// ------------------------------------------------------------ One value

void TValueGridFilter::SetValue(const TVariant &AValue)
{
    if (SameValue(AValue, FValue))
        return;
    FValue = AValue;
    ReportChanged();
}

bool TValueGridFilter::ValueAccepted(TTlmField *AField)
{
    // The comparison is with the display variant, so SetValue must be given the value in that form
    // and not as stored.
    return SameValue(AField->AsDisplayVariant(), FValue);
}

void TValueGridFilter::Assign(const TGridFilter &ASource)
{
    TGridFilter::Assign(ASource);
    if (auto *source = dynamic_cast<const TValueGridFilter *>(&ASource))
        FValue = source->FValue;
}

void TBooleanGridFilter::SetValue(bool AValue)
{
    if (AValue == FValue)
        return;
    FValue = AValue;
    ReportChanged();
}

bool TBooleanGridFilter::ValueAccepted(TTlmField *AField)
{
    // Fields that are not exactly boolean are judged by whether their text reads as true.
    const bool value = IsExactly<TTlmBooleanField>(AField)
                           ? static_cast<TTlmBooleanField *>(AField)->Value()
                           : StrIsTrue(VarToText(AField->AsVariant()));
    return value == FValue;
}

void TBooleanGridFilter::Assign(const TGridFilter &ASource)
{
    TGridFilter::Assign(ASource);
    if (auto *source = dynamic_cast<const TBooleanGridFilter *>(&ASource))
        FValue = source->FValue;
}

void TBooleanGridFilter::Load(const TKnot &AKnot)
{
    TGridFilter::Load(AKnot);
    FValue = AKnot.ReadBool(QStringLiteral("Value"), false);
}

void TBooleanGridFilter::Save(TKnot &AKnot) const
{
    TGridFilter::Save(AKnot);
    AKnot.WriteBool(QStringLiteral("Value"), FValue);
}

// ------------------------------------------------------------ TEnumGridFilter

void TEnumGridFilter::SetValues(const TIntegerDynArray &AValues)
{
    // The order of the values has no meaning: {2, 1} over {1, 2} is no change. Both lists are
    // taken to hold no duplicates.
    if (AValues.size() == FValues.size() &&
        std::all_of(FValues.begin(), FValues.end(), [&](int v) { return AValues.contains(v); }))
        return;
    FValues = AValues;
    ReportChanged();
}

bool TEnumGridFilter::ValueAccepted(TTlmField *AField)
{
    // Null is refused before the conversion, since as an integer it could pass for a real
    // enumeration value.
    if (FValues.isEmpty() || AField->IsNull())
        return false;
    return FValues.contains(AField->AsVariant().ToInteger());
}

void TEnumGridFilter::Assign(const TGridFilter &ASource)
{
    TGridFilter::Assign(ASource);
    if (auto *source = dynamic_cast<const TEnumGridFilter *>(&ASource))
        FValues = source->FValues;
}

void TEnumGridFilter::Load(const TKnot &AKnot)
{
    TGridFilter::Load(AKnot);
    FValues = TextToIntegers(AKnot.ReadStr(QStringLiteral("Values")));
}

void TEnumGridFilter::Save(TKnot &AKnot) const
{
    TGridFilter::Save(AKnot);
    QStringList values;
    for (int v : FValues)
        values << QString::number(v);
    AKnot.WriteStr(QStringLiteral("Values"), values.join(u','));
}

// ------------------------------------------------------------- TRefGridFilter

void TRefGridFilter::SetIDs(const TIDs &AIDs)
{
    if (AIDs.size() == FIDs.size() &&
        std::all_of(FIDs.begin(), FIDs.end(), [&](const TID &id) { return AIDs.contains(id); }))
        return;
    FIDs = AIDs;
    ReportChanged();
}

void TRefGridFilter::SetID(const TID &AID)
{
    // An empty identifier gives an empty list; a list with one empty entry would match records
    // whose reference is empty.
    SetIDs(AID.isEmpty() ? TIDs() : TIDs{AID});
}

void TRefGridFilter::SetMode(TArrayGridFilterMode AValue)
{
    if (AValue == FMode)
        return;
    FMode = AValue;
    ReportChanged();
}

bool TRefGridFilter::ValueAccepted(TTlmField *AField)
{
    // Without identifiers nothing is accepted here, in the excluding modes as well.
    if (FIDs.isEmpty())
        return false;
    // For a record's own identifier the mode is not looked at; to leave out the listed records,
    // use the inverted flag, as AddIDs allows.
    if (IsExactly<TTlmIDField>(AField))
        return FIDs.contains(static_cast<TTlmIDField *>(AField)->Value());
    const bool exclude = FMode == agfmExclude || FMode == agfmExcludeAll;
    // A field with one reference knows only "listed" and "not listed", so both excluding modes
    // mean the same. An empty reference is not listed and passes when excluding.
    if (IsExactly<TTlmRefField>(AField))
        return FIDs.contains(static_cast<TTlmRefField *>(AField)->Value()) != exclude;
    auto *ref = dynamic_cast<TTlmCustomRefField *>(AField);
    const TIDs list = ref ? ref->GetIDs() : VarToIDs(AField->AsVariant());
    // For a record with {a, b} and the filter {b, c}: equal fails, exclude fails because b is
    // shared, include-all fails because c is missing, exclude-all passes for the same reason, and
    // the default passes on b. Equal also compares the sizes, as containment alone would let extra
    // references through.
    switch (FMode) {
    case agfmEqual:
        return list.size() == FIDs.size() && ContainsAllIDs(list, FIDs);
    case agfmExclude:
        return !IDsIntersect(list, FIDs);
    case agfmIncludeAll:
        return ContainsAllIDs(list, FIDs);
    case agfmExcludeAll:
        return !ContainsAllIDs(list, FIDs);
    default:
        return IDsIntersect(list, FIDs);
    }
}

void TRefGridFilter::Assign(const TGridFilter &ASource)
{
    TGridFilter::Assign(ASource);
    if (auto *source = dynamic_cast<const TRefGridFilter *>(&ASource)) {
        FIDs = source->FIDs;
        FMode = source->FMode;
    }
}

void TRefGridFilter::Load(const TKnot &AKnot)
{
    TGridFilter::Load(AKnot);
    FIDs.clear();
    // An empty text splits into one empty item, which must not become an identifier.
    for (const QString &id : AKnot.ReadStr(QStringLiteral("IDs")).split(u','))
        if (!id.isEmpty())
            FIDs << id;
    // The mode is stored as its number, so the order of the enumeration's values is part of the
    // stored form.
    FMode = TArrayGridFilterMode(AKnot.ReadInt(QStringLiteral("Mode"), 0));
}

void TRefGridFilter::Save(TKnot &AKnot) const
{
    TGridFilter::Save(AKnot);
    AKnot.WriteStr(QStringLiteral("IDs"), FIDs.join(u','));
    AKnot.WriteInt(QStringLiteral("Mode"), FMode);
}

// ------------------------------------------------------------------ knot form

TGridFilter *CreateGridFilterByKindName(const QString &AKindName, TGridFilterKind AKind)
{
    // These names are part of the stored form. The caller owns the new filter; an unknown name
    // gives nullptr, which LoadGridFilterKnot passes on.
    if (AKindName == u"Empty")
        return new TEmptyGridFilter(AKind);
    if (AKindName == u"NotEmpty")
        return new TNotEmptyGridFilter(AKind);
    if (AKindName == u"String")
        return new TStringGridFilter(AKind);
    if (AKindName == u"Date")
        return new TDateGridFilter(AKind);
    if (AKindName == u"Time")
        return new TTimeGridFilter(AKind);
    if (AKindName == u"Interval")
        return new TValueIntervalGridFilter(AKind);
    if (AKindName == u"Boolean")
        return new TBooleanGridFilter(AKind);
    if (AKindName == u"Enum" || AKindName == u"Catalog")
        return new TEnumGridFilter(AKind);
    if (AKindName == u"Ref")
        return new TRefGridFilter(AKind);
    return nullptr;
}

bool SaveGridFilterKnot(const TGridFilter &AFilter, TKnot &AKnot, bool AWithFields)
{
    const QString name = AFilter.KindName();
    // A class without a kind name cannot be stored, and the knot is left untouched.
    if (name.isEmpty())
        return false;
    AKnot.WriteStr(QStringLiteral("Class"), name);
    if (AWithFields) {
        QStringList names;
        for (TTlmField *field : AFilter.Fields())
            names << field->FieldName();
        AKnot.WriteStr(QStringLiteral("Field"), names.join(u','));
    }
    AFilter.Save(AKnot);
    return true;
}

TGridFilter *LoadGridFilterKnot(const TKnot &AKnot, TTlmFieldHostTable *ATable)
{
    // Held by a unique_ptr until the end, so the early returns below delete the unfinished filter.
    std::unique_ptr<TGridFilter> filter(
        CreateGridFilterByKindName(AKnot.ReadStr(QStringLiteral("Class")), gfkUser));
    if (!filter)
        return nullptr;
    const QString names = AKnot.ReadStr(QStringLiteral("Field"));
    // A knot saved without fields gives a filter without fields, which the caller has to set.
    if (!names.isEmpty()) {
        TTlmFieldDynArray fields;
        // Names the table does not know are dropped: "Name,Old" on a table without Old gives a
        // filter on Name alone. Only when no field is left is the filter given up.
        for (const QString &name : names.split(u','))
            if (TTlmField *field = ATable ? ATable->FieldByName(name) : nullptr)
                fields << field;
        if (fields.isEmpty())
            return nullptr;
        filter->SetFields(fields);
    }
    filter->Load(AKnot);
    return filter.release();
}

// --------------------------------------------------------------- TGridFilters

TGridFilters::~TGridFilters()
{
    // Listening stops first, so no table notification reaches a half-destroyed set; the flag then
    // keeps Changed from calling the handler while the filters are deleted.
    SetTable(nullptr);
    FDestroying = true;
    ClearSub();
}

void TGridFilters::SetTable(TTlmTable *ATable)
{
    if (ATable == Table())
        return;
    FTableListening.Listen(ATable, TItfNotifyEvent::Method(this, &TGridFilters::TableNotify)
                                       .HeldBy(FListenerHolder));
}

void TGridFilters::SetListenerHolder(QObject *AHolder)
{
    FListenerHolder = AHolder;
    if (TTlmTable *table = Table()) {
        // Stop is needed because SetTable ignores a table it already listens to; the pointer was
        // taken beforehand so that it outlasts the stop.
        FTableListening.Stop();
        SetTable(table);
    }
}

QList<TGridFilter *> TGridFilters::List() const
{
    // The result is a snapshot of the nodes, which lets DeleteFilters and FieldDestroying delete
    // filters while going through it.
    QList<TGridFilter *> list;
    for (TNode *n = FirstSub(); n; n = n->NextSibling())
        list << static_cast<TGridFilter *>(n);
    return list;
}

TGridFilter *TGridFilters::AddFilter(TGridFilter *AFilter)
{
    // Passes ownership to the set and places the filter last. Joining runs ValidateSub and
    // SubChanged, so the change is reported from there.
    AFilter->SetLocation(this, nullptr);
    return AFilter;
}

TGridFilter *TGridFilters::Add(TTlmBooleanField *AField, bool AValue, TGridFilterKind AKind)
{
    // As in the other Add methods, the filter is filled in before it joins: its setters have no
    // set to report to, and the joining makes one report in all.
    auto *f = new TBooleanGridFilter(AKind);
    f->SetField(AField);
    f->SetValue(AValue);
    return AddFilter(f);
}

TGridFilter *TGridFilters::Add(TTlmCustomRefField *AField, const TID &AID, TGridFilterKind AKind,
                               TArrayGridFilterMode AMode)
{
    auto *f = new TRefGridFilter(AKind);
    f->SetField(AField);
    f->SetID(AID);
    f->SetMode(AMode);
    return AddFilter(f);
}

TGridFilter *TGridFilters::Add(TTlmCustomRefField *AField, const TIDs &AIDs,
                               TGridFilterKind AKind, TArrayGridFilterMode AMode)
{
    auto *f = new TRefGridFilter(AKind);
    f->SetField(AField);
    f->SetIDs(AIDs);
    f->SetMode(AMode);
    return AddFilter(f);
}

TGridFilter *TGridFilters::Add(TTlmField *AField, TPeriodKind ADateFastFilter,
                               TGridFilterKind AKind)
{
    auto *f = new TDateGridFilter(AKind);
    f->SetField(AField);
    f->SetDateFastFilter(ADateFastFilter);
    return AddFilter(f);
}

TGridFilter *TGridFilters::Add(TTlmDateField *AField, TDateTime ADate, TGridFilterKind AKind)
{
    // A single day is a period that begins and ends on it.
    return Add(static_cast<TTlmField *>(AField), MakeDatePeriod(ADate, ADate), AKind);
}

TGridFilter *TGridFilters::Add(TTlmField *AField, const TDatePeriod &APeriod,
                               TGridFilterKind AKind)
{
    auto *f = new TDateGridFilter(AKind);
    f->SetField(AField);
    f->SetCustomPeriod(APeriod);
    return AddFilter(f);
}

TGridFilter *TGridFilters::Add(TTlmEnumField *AField, int AValue, TGridFilterKind AKind)
{
    return Add(AField, TIntegerDynArray{AValue}, AKind);
}

TGridFilter *TGridFilters::Add(TTlmEnumField *AField, const TIntegerDynArray &AValues,
                               TGridFilterKind AKind)
{
    auto *f = new TEnumGridFilter(AKind);
    f->SetField(AField);
    f->SetValues(AValues);
    return AddFilter(f);
}

TGridFilter *TGridFilters::AddEmpty(TTlmField *AField, TGridFilterKind AKind)
{
    auto *f = new TEmptyGridFilter(AKind);
    f->SetField(AField);
    return AddFilter(f);
}

TGridFilter *TGridFilters::AddNotEmpty(TTlmField *AField, TGridFilterKind AKind)
{
    auto *f = new TNotEmptyGridFilter(AKind);
    f->SetField(AField);
    return AddFilter(f);
}

TGridFilter *TGridFilters::AddIDs(const TIDs &AIDs, TGridFilterKind AKind,
                                  TArrayGridFilterMode AMode, bool AInverted)
{
    auto *f = new TRefGridFilter(AKind);
    // The set needs its table by now; without one the filter is created with no field to test.
    f->SetField(Table() ? static_cast<TTlmField *>(Table()->ID()) : nullptr);
    f->SetIDs(AIDs);
    f->SetMode(AMode);
    f->SetInverted(AInverted);
    return AddFilter(f);
}

TGridFilter *TGridFilters::AddFilterCopy(const TGridFilter &ASource)
{
    // The copy must be of the source's own class, or Assign would carry over only the base part.
    TGridFilter *f = ASource.CreateSameClass(ASource.Kind());
    f->Assign(ASource);
    return AddFilter(f);
}

void TGridFilters::AddFiltersCopy(const TGridFilters &ASource)
{
    // The copies join the filters already present, and the open update turns their reports into
    // one.
    BeginUpdate();
    for (TGridFilter *f : ASource.List())
        AddFilterCopy(*f);
    EndUpdate();
}

void TGridFilters::EndUpdate()
{
    // Updates may be nested; only the outermost end sends. Every BeginUpdate needs its EndUpdate,
    // or later changes would stay pending.
    --FLockCount;
    if (FLockCount <= 0)
        SendChanges();
}

void TGridFilters::Changed(TGridFilterChanges AChanges)
{
    if (FDestroying)
        return;
    // The "more strict" flag may survive only if every gathered change was stricter, because a
    // single looser one can bring hidden records back. This test strips it from the new change
    // when a plain one is pending; the next strips it from the pending ones when a plain one
    // arrives.
    if (AChanges.testFlag(gfcMoreStrictCondition) && FChanges.toInt() != 0 &&
        !FChanges.testFlag(gfcMoreStrictCondition))
        AChanges &= ~TGridFilterChanges(gfcMoreStrictCondition);
    if (FChanges.testFlag(gfcMoreStrictCondition) && AChanges.toInt() != 0 &&
        !AChanges.testFlag(gfcMoreStrictCondition))
        FChanges &= ~TGridFilterChanges(gfcMoreStrictCondition);
    FChanges |= AChanges;
    if (FLockCount > 0)
        return;
    SendChanges();
}

void TGridFilters::SendChanges()
{
    // The pending changes are taken and cleared before the call, so changes made by the handler
    // itself are gathered anew and not wiped afterwards.
    const TGridFilterChanges changes = FChanges;
    FChanges = {};
    if (changes.testFlag(gfcChanged) && FOnChange)
        FOnChange(this, changes.testFlag(gfcMoreStrictCondition));
}

void TGridFilters::SubChanged(TNode *AAdded, TNode *ARemoved)
{
    // The same node on both sides only changes place. All filters must accept in any order, so no
    // hidden record can appear.
    if (AAdded && AAdded == ARemoved)
        Changed(gfcChanged | gfcMoreStrictCondition);
    else if (AAdded) {
        // A further filter can only refuse more records, which is a stricter condition; one
        // without a value refuses none and is not reported.
        if (static_cast<TGridFilter *>(AAdded)->HasFilterValue())
            Changed(gfcChanged | gfcMoreStrictCondition);
    } else if (ARemoved) {
        // The filter may be in its destructor already: only the node is passed.
        if (FOnRemoved)
            FOnRemoved(this, ARemoved);
        // Removing a filter may bring records back, so the change is not marked as stricter.
        Changed(gfcChanged);
    }
}

void TGridFilters::ValidateSub(TNode *ANode, TNode *AInsertBefore)
{
    // The base check runs first; FOnInserting then learns of the filter before it becomes part of
    // the set.
    TNode::ValidateSub(ANode, AInsertBefore);
    if (FOnInserting)
        if (auto *filter = dynamic_cast<TGridFilter *>(ANode))
            FOnInserting(this, filter);
}

void TGridFilters::Clear()
{
    if (!HasFilters())
        return;
    BeginUpdate();
    ClearSub();
    EndUpdate();
}

void TGridFilters::DeleteFilters(TGridFilterKind AKind)
{
    BeginUpdate();
    for (TGridFilter *f : List())
        if (f->Kind() == AKind)
            delete f;
    EndUpdate();
}

bool TGridFilters::Accepted(const TGridFilterKinds &AKinds)
{
    for (TNode *n = FirstSub(); n; n = n->NextSibling()) {
        auto *f = static_cast<TGridFilter *>(n);
        // A filter without a value takes no part, inverted or not.
        if (!AKinds.Contains(f->Kind()) || !f->HasFilterValue())
            continue;
        // Equal answers refuse the record: a match in an inverted filter, or a miss in a plain
        // one. The first refusal settles it, since all filters must agree.
        if (f->CurrentAccepted() == f->Inverted())
            return false;
    }
    return true;
}

bool TGridFilters::CurrentAccepted()
{
    return Accepted({gfkInternal, gfkUser});
}

bool TGridFilters::CurrentAcceptedInternalFilters()
{
    return Accepted({gfkInternal});
}

bool TGridFilters::CurrentAcceptedUserFilters()
{
    return Accepted({gfkUser});
}

TGridFilter *TGridFilters::Find(TTlmField *AField, TGridFilterKinds AKinds) const
{
    // Looks for filters on this one field; a filter over two fields is not found by either of
    // them. The first match in list order is returned.
    for (TGridFilter *f : List())
        if (AKinds.Contains(f->Kind()) && f->Fields().size() == 1 && f->Field() == AField)
            return f;
    return nullptr;
}

TGridFilter *TGridFilters::Find(const TTlmFieldDynArray &AFields, TGridFilterKinds AKinds) const
{
    for (TGridFilter *f : List())
        if (AKinds.Contains(f->Kind()) && SameFields(f->Fields(), AFields))
            return f;
    return nullptr;
}

bool TGridFilters::HasFilterValues() const
{
    for (TNode *n = FirstSub(); n; n = n->NextSibling())
        if (static_cast<TGridFilter *>(n)->HasFilterValue())
            return true;
    return false;
}

int TGridFilters::UserFilterCount() const
{
    // Filters without a value count here, unlike in HasFilterValues.
    int count = 0;
    for (TGridFilter *f : List())
        if (f->Kind() == gfkUser)
            ++count;
    return count;
}

void TGridFilters::InvertUserFilters()
{
    BeginUpdate();
    // Filters without a value are flipped too, though SetInverted reports nothing for them; the
    // inversion shows once they get a value.
    for (TGridFilter *f : List())
        if (f->Kind() == gfkUser)
            f->SetInverted(!f->Inverted());
    EndUpdate();
}

void TGridFilters::UpdateByDateChange()
{
    LogInfo(QStringLiteral("GridFilters.UpdateByDateChange"));
    if (!HasFilters())
        return;
    BeginUpdate();
    for (TGridFilter *f : List())
        if (auto *date = dynamic_cast<TDateGridFilter *>(f)) {
            const TPeriodKind kind = date->DateFastFilter();
            // The custom period and kind 1 do not depend on the current day, so they need no
            // renewal.
            if (kind == 0 || kind == 1)
                continue;
            // The kind ends as it was, with its period computed for the new day; the open update
            // merges both reports.
            date->SetDateFastFilter(0);
            date->SetDateFastFilter(kind);
        }
    EndUpdate();
}

void TGridFilters::TableNotify(TItfObject *, NativeInt ANotify, NativeInt AParam1, NativeInt)
{
    switch (ANotify) {
    // The two notifications must come in pairs, as they move the lock count. Changes made while
    // the fields are being altered wait until the table is whole again.
    case TlmTableNotifyFieldsChanging:
        BeginUpdate();
        break;
    case TlmTableNotifyFieldsChanged:
        EndUpdate();
        break;
    case TlmTableNotifyFieldDestroying:
        // The parameter carries the field's pointer as an integer.
        FieldDestroying(reinterpret_cast<TTlmField *>(AParam1));
        break;
    default:
        break;
    }
}

void TGridFilters::FieldDestroying(TTlmField *AField)
{
    BeginUpdate();
    // A filter over two fields lives on with the other one, and one that loses its last field is
    // deleted. A filter that had no fields to begin with stays, because RemoveField returns false
    // for it.
    for (TGridFilter *f : List())
        if (f->RemoveField(AField) && f->Fields().isEmpty())
            delete f;
    EndUpdate();
}
