/*
 * Keeps the state behind a filter pop-up, apart from any widget, and turns it into a grid filter
 * and back. An InitializeAs method picks the kind of condition and builds its buttons,
 * ShowFilterValues loads an existing filter, the click and edit methods keep texts, buttons and
 * the Empty/NotEmpty pair consistent, and ApplyFilterValues builds a new filter from whatever
 * state results. The initialising call has to come first because it wipes all earlier state. The
 * free functions beside the model choose a layout for a field, list the date periods on offer and
 * collect the record IDs a reference field holds.
 */
#include "forms/pickers/unFilterPopupRules.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuEnum.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"

#include <QSet>
#include <QTime>

namespace {

constexpr TLocalizedString sFltPopYes{u"Yes", u"Да"};
constexpr TLocalizedString sFltPopNo{u"No", u"Нет"};
constexpr int FltPopTodayImage = 62;

// Date and time parsing ask this first, so text without a single digit counts as no value and
// never reaches the parsers.
bool FltPopHasDigit(const QString &AText)
{
    for (QChar c : AText)
        if (c.isDigit())
            return true;
    return false;
}

// A number as people type it: blanks and thousand separators dropped, "."
// or "," as the decimal separator; Null when unreadable.
TVariant FltPopNumber(const QString &AText)
{
    // "1 234,5" becomes "1234.5" and reads as 1234.5. A comma is always the decimal sign, so
    // "1,234" reads as 1.234, and "1,234.5" ends up with two points and gives Null.
    QString s;
    for (QChar c : AText)
        if (!c.isSpace() && c != QChar(0x00A0) && c != QChar(0x202F))
            s += c == QLatin1Char(',') ? QLatin1Char('.') : c;
    if (s.isEmpty())
        return {};
    bool ok = false;
    const double value = s.toDouble(&ok);
    return ok ? TVariant(value) : TVariant();
}

// Returns 0 for empty or unreadable text. FltPopDateText maps 0 back to an empty string, so 0
// means "no date" in both directions.
TDateTime FltPopDate(const QString &AText)
{
    TDateTime date = 0;
    if (!FltPopHasDigit(AText) || !TryTextToDate(AText.trimmed(), date))
        return 0;
    return date;
}

// Gives the time as a fraction of a day: "9:30" is 34200000 ms, about 0.3958. Unreadable text
// gives Null rather than 0, because 0.0 is midnight and a valid bound.
TVariant FltPopTime(const QString &AText)
{
    if (!FltPopHasDigit(AText))
        return {};
    const QString s = AText.trimmed();
    for (const char *format : {"H:mm", "H:mm:ss", "H"}) {
        const QTime t = QTime::fromString(s, QLatin1String(format));
        if (t.isValid())
            return TVariant(t.msecsSinceStartOfDay() / 86400000.0);
    }
    return {};
}

QString FltPopDateText(TDateTime ADate)
{
    return ADate == 0 ? QString() : DateToText(ADate);
}

QString FltPopTimeText(const TVariant &AValue)
{
    if (AValue.IsNull())
        return {};
    const double fraction = AValue.ToFloat();
    // 0.5 becomes 43200000 ms and shows as "12:00". The modulo wraps a value that rounds up to a
    // full day to 00:00, since QTime has no 24:00.
    return QTime::fromMSecsSinceStartOfDay(int(qRound64(fraction * 86400000.0)) % 86400000)
        .toString(QStringLiteral("hh:mm"));
}

} // namespace

// Cuts a window out of the ordered period codes. Past and future together give 10 to 88, or 15 to
// 83 with AOverYears; past alone ends at 60, and future alone starts at 30. Periods without a
// caption are dropped.
QList<TPeriodKind> FilterPopupDateCodes(bool APast, bool AFuture, bool AOverYears)
{
    const int first = !APast ? 30 : AOverYears ? 15 : 10;
    const int last = !AFuture ? 60 : AOverYears ? 83 : 88;
    QList<TPeriodKind> result;
    for (TPeriodKind code : PeriodKinds()) {
        if (code < first || code > last || GetPeriodKindCaption(code).isEmpty())
            continue;
        // These two codes need both directions allowed; being inside the window is not enough for
        // them.
        if ((code == 29 || code == 31) && !(APast && AFuture))
            continue;
        result << code;
    }
    return result;
}

// The name arrays are indexed from 0 while QDate counts months and weekdays from 1, hence each "-
// 1". ShortDayNames has to start with Monday, which is day 1 for QDate.
QString FilterPopupDateHint(TPeriodKind ACode, TDateTime AToday)
{
    const QDate today = QDateFromDate(AToday);
    switch (ACode) {
    case 10:
        return QString::number(today.year() - 1);
    case 15:
        // addMonths clamps the day, so 31 March minus one month is the last day of February and
        // the month is never skipped. January steps back to December, index 11.
        return LongMonthNames()[today.addMonths(-1).month() - 1];
    case 30:
        return QStringLiteral("%1 %2, %3")
            .arg(today.day())
            .arg(GenitiveMonthNames()[today.month() - 1], ShortDayNames()[today.dayOfWeek() - 1]);
    case 50:
        return LongMonthNames()[today.month() - 1];
    case 60:
        return QString::number(today.year());
    case 83:
        return LongMonthNames()[today.addMonths(1).month() - 1];
    case 88:
        return QString::number(today.year() + 1);
    default:
        return {};
    }
}

// The first matching cast wins. A field that matches none keeps the defaults of
// TFilterPopupLayout.
TFilterPopupLayout FilterPopupLayoutOf(TTlmField *AField)
{
    TFilterPopupLayout result;
    if (dynamic_cast<TTlmCustomRefField *>(AField))
        result.Kind = fkRef;
    else if (dynamic_cast<TTlmBooleanField *>(AField))
        result.Kind = fkBoolean;
    else if (dynamic_cast<TTlmEnumField *>(AField))
        result.Kind = fkEnum;
    else if (dynamic_cast<TTlmCustomIntegerField *>(AField) ||
             dynamic_cast<TTlmCustomFloatField *>(AField) ||
             dynamic_cast<TTlmCurrencyField *>(AField))
        result.Kind = fkNumber;
    else if (dynamic_cast<TTlmDateField *>(AField)) {
        result.Kind = fkDate;
        // The past is offered unless an option forbids it, while the future is offered only when
        // an option asks for it.
        result.Past = !AField->Options().Contains(foDateNotPast);
        result.Future = AField->Options().Contains(foDateFuture);
        result.OverYears = AField->Options().Contains(foDateOverYears);
    } else if (dynamic_cast<TTlmTimeField *>(AField))
        result.Kind = fkTime;
    else if (dynamic_cast<TTlmTableNameField *>(AField))
        result.Kind = fkTableName;
    return result;
}

// Collects each distinct non-empty ID in the order first met. The list keeps that order and the
// set makes the duplicate test cheap. The read lock spans the whole walk.
TIDs FilterPopupHeldRefIDs(TTlmCustomRefField *AField)
{
    auto *table = static_cast<TTlmTable *>(AField->Table());
    TTableReadLock lockTable(table);
    TIDs held;
    QSet<TID> seen;
    bool stop = false;
    table->ForEachRead(
        [&] {
            // Records the user may not read add nothing, so the list does not reveal references
            // found only in them.
            if (!table->CurrentCheckReadAccessEx())
                return;
            for (const TID &id : AField->GetIDs())
                if (!id.isEmpty() && !seen.contains(id)) {
                    seen.insert(id);
                    held << id;
                }
        },
        feoNoSetWaitCursor, stop);
    return held;
}

TIDs FilterPopupUsedRefIDs(TTlmCustomRefField *AField)
{
    auto *table = static_cast<TTlmTable *>(AField->Table());
    auto *refTo = static_cast<TTlmTable *>(AField->RefTo());
    // Taken before FilterPopupHeldRefIDs locks the field's own table, so the order is referenced
    // table first. Keep it when adding locks here.
    TTableReadLock lockRefTo(refTo);
    const TIDs held = FilterPopupHeldRefIDs(AField);
    const QSet<TID> seen(held.begin(), held.end());
    bool stop = false;
    // Decides whether a second walk is made. With 200 records referring into a table of 5000, the
    // held IDs are returned directly, in the order met and without checking that their records
    // exist. With the sizes reversed, the referenced table is walked instead.
    const bool byField = AField->ClassName() == QLatin1String("TTlmRefsField") ||
                         refTo == table || table->RecordCount() < refTo->RecordCount();
    if (byField)
        return held;
    // The referenced records that exist, in the referenced table's order.
    TIDs result;
    refTo->ForEachRead(
        [&] {
            if (seen.contains(refTo->Cur()))
                result << refTo->Cur();
        },
        feoNoSetWaitCursor, stop);
    return result;
}

// ---- TFilterPopupModel

void TFilterPopupModel::Start(TFilterKind AKind, bool AAcceptEmptyValues)
{
    *this = TFilterPopupModel();
    // Set after the reset above, which clears items, texts, selection and modes. For the same
    // reason every InitializeAs method calls Start before it fills anything.
    FKind = AKind;
    FAcceptEmptyValues = AAcceptEmptyValues;
}

void TFilterPopupModel::InitializeAsString(bool AAcceptEmptyValues)
{
    Start(fkString, AAcceptEmptyValues);
}

void TFilterPopupModel::InitializeAsBoolean()
{
    // Empty values are never accepted here, so ApplyFilterValues can only give a yes/no filter or
    // nullptr. Tags 1 and 0 are what ShowFilterValues and ApplyFilterValues compare with.
    Start(fkBoolean, false);
    TFilterPopupItem yes, no;
    yes.Caption = LoadLocalizedString(sFltPopYes);
    yes.Tag = 1;
    no.Caption = LoadLocalizedString(sFltPopNo);
    no.Tag = 0;
    Items = {yes, no};
}

void TFilterPopupModel::InitializeAsEnum(const TEnum &AEnum, bool AAcceptEmptyValues)
{
    Start(fkEnum, AAcceptEmptyValues);
    for (int i = 0; i < AEnum.Count(); ++i) {
        const TEnumItem &item = AEnum.Items(i);
        // A skipped item takes its separator flag with it, so no separator appears on behalf of a
        // hidden item.
        if (!item.Active() || (item.Options() & cioDeprecated))
            continue;
        // The check for existing items keeps a separator from becoming the first entry.
        if ((item.Options() & cioSeparatorBefore) && !Items.isEmpty()) {
            TFilterPopupItem separator;
            separator.Separator = true;
            Items << separator;
        }
        TFilterPopupItem button;
        button.Caption = item.Caption();
        button.ImageIndex = item.ImageIndex();
        button.Tag = item.ID();
        // Only the address is kept and it is read again when filters are shown or applied, so the
        // enum must outlive this model's use of it.
        button.EnumItem = &item;
        Items << button;
    }
}

void TFilterPopupModel::InitializeAsNumber(bool AAcceptEmptyValues)
{
    Start(fkNumber, AAcceptEmptyValues);
}

void TFilterPopupModel::InitializeAsRef(bool AAcceptEmptyValues, bool AAcceptArrayMode,
                                        bool AAllArrayModes)
{
    Start(fkRef, AAcceptEmptyValues);
    ArrayModeShown = AAcceptArrayMode;
    FAllArrayModes = AAllArrayModes;
}

void TFilterPopupModel::InitializeAsDate(bool APast, bool AFuture, bool ADateOverYears,
                                         bool AAcceptEmptyValues)
{
    Start(fkDate, AAcceptEmptyValues);
    // Read once so that all hints refer to the same day. They are not recalculated while the
    // pop-up stays open.
    const TDateTime today = LocalDateToday();
    for (TPeriodKind code : FilterPopupDateCodes(APast, AFuture, ADateOverYears)) {
        // Separators split the list before codes 30 and 70. When the past is not offered, 30 comes
        // first and gets none.
        if ((code == 30 || code == 70) && !Items.isEmpty()) {
            TFilterPopupItem separator;
            separator.Separator = true;
            Items << separator;
        }
        TFilterPopupItem button;
        button.Caption = GetPeriodKindCaption(code);
        button.Tag = code;
        button.ImageIndex = code == 30 ? FltPopTodayImage : -1;
        button.Hint = FilterPopupDateHint(code, today);
        Items << button;
    }
}

void TFilterPopupModel::InitializeAsTime(bool AAcceptEmptyValues)
{
    Start(fkTime, AAcceptEmptyValues);
}

void TFilterPopupModel::InitializeAsTableName(bool AAcceptEmptyValues)
{
    Start(fkTableName, AAcceptEmptyValues);
}

// The modes to offer as buttons: none, the include/exclude pair, or all five.
QList<TArrayGridFilterMode> TFilterPopupModel::ArrayModes() const
{
    if (!ArrayModeShown)
        return {};
    if (FAllArrayModes)
        return {agfmInclude, agfmIncludeAll, agfmEqual, agfmExclude, agfmExcludeAll};
    return {agfmInclude, agfmExclude};
}

int TFilterPopupModel::IndexOfTag(int ATag) const
{
    // Separators are skipped so that the Tag they happen to carry cannot match. The result is -1
    // when no button has the tag.
    for (int i = 0; i < Items.size(); ++i)
        if (!Items[i].Separator && Items[i].Tag == ATag)
            return i;
    return -1;
}

// Adjusts the other inputs after typing; the text itself is not stored here. Typed text replaces a
// button choice, whereas emptying an edit leaves the buttons as they are.
void TFilterPopupModel::TextEdited(bool AEditHasText)
{
    if (AEditHasText) {
        for (TFilterPopupItem &item : Items)
            item.Down = false;
        EmptyDown = false;
        NotEmptyDown = false;
    }
    // With the code cleared, ApplyFilterValues uses the typed dates as a custom period.
    if (FKind == fkDate)
        DateFastFilter = 0;
}

// AIndex must be a valid index into Items; it is not checked. A plain click on an enum button
// leaves just that one down, even when repeated, and Ctrl toggles one among several. Boolean and
// date buttons ignore Ctrl, and a second click releases them.
void TFilterPopupModel::ItemClicked(int AIndex, bool ACtrl)
{
    TFilterPopupItem &clicked = Items[AIndex];
    if (clicked.Separator)
        return;
    if (FKind == fkEnum && !ACtrl) {
        for (TFilterPopupItem &item : Items)
            item.Down = false;
        clicked.Down = true;
    } else {
        clicked.Down = !clicked.Down;
        // The boolean and date buttons form one group that may be all up.
        if (clicked.Down && FKind != fkEnum)
            for (TFilterPopupItem &item : Items)
                if (&item != &clicked)
                    item.Down = false;
    }
    if (clicked.Down) {
        EmptyDown = false;
        NotEmptyDown = false;
        if (FKind == fkDate) {
            // The code and both texts are set together. ApplyFilterValues returns nullptr when
            // neither text holds a date, so the code alone would not produce a filter.
            DateFastFilter = TPeriodKind(clicked.Tag);
            const TDatePeriod period = GetPeriodByKind(DateFastFilter, false, {});
            FromText = FltPopDateText(period.Start);
            ToText = FltPopDateText(period.Finish);
        }
    } else if (FKind == fkDate) {
        // The dates stay in the edits, so the same range now applies as a custom period.
        DateFastFilter = 0;
    }
}

void TFilterPopupModel::ArrayModeClicked(TArrayGridFilterMode AMode)
{
    ArrayMode = AMode;
    EmptyDown = false;
    NotEmptyDown = false;
}

void TFilterPopupModel::SelectionChanged(const TIDs &AIDs)
{
    SelectedIDs = AIDs;
    // An empty selection leaves the Empty/NotEmpty pair alone, so clearing the list after
    // EmptyClicked does not undo that click.
    if (!AIDs.isEmpty()) {
        EmptyDown = false;
        NotEmptyDown = false;
    }
}

void TFilterPopupModel::EmptyClicked(bool AEmpty)
{
    // Toggles one button and raises its partner, so at most one of the two is down.
    bool &button = AEmpty ? EmptyDown : NotEmptyDown;
    button = !button;
    if (button)
        (AEmpty ? NotEmptyDown : EmptyDown) = false;
    // The kind's own condition is cleared whether the button went down or up, so releasing it
    // leaves no condition at all. A reference keeps its ArrayMode.
    switch (FKind) {
    case fkString:
        Text.clear();
        CaseSensitive = false;
        StringMode = fsmContains;
        break;
    case fkEnum:
        for (TFilterPopupItem &item : Items)
            item.Down = false;
        break;
    case fkNumber:
    case fkTime:
        FromText.clear();
        ToText.clear();
        break;
    case fkRef:
        SelectedIDs.clear();
        break;
    case fkTableName:
        SelectedTableName.clear();
        break;
    case fkDate:
        FromText.clear();
        ToText.clear();
        for (TFilterPopupItem &item : Items)
            item.Down = false;
        DateFastFilter = 0;
        break;
    default:
        break;
    }
}

// Nothing is reset first: a null filter, or one whose class does not fit the kind, leaves the
// state as it was.
void TFilterPopupModel::ShowFilterValues(const TGridFilter *AFilter)
{
    if (!AFilter)
        return;
    // Tested before the kind, since these two filter classes carry no value and are handled alike
    // in every layout.
    if (dynamic_cast<const TEmptyGridFilter *>(AFilter)) {
        EmptyDown = true;
        return;
    }
    if (dynamic_cast<const TNotEmptyGridFilter *>(AFilter)) {
        NotEmptyDown = true;
        return;
    }
    switch (FKind) {
    case fkString:
        if (auto *f = dynamic_cast<const TStringGridFilter *>(AFilter)) {
            Text = f->Text();
            CaseSensitive = f->Options() & sgfoCaseSensitive;
            // If several options are set, any-words wins over all-words, and all-words over full
            // value.
            StringMode = (f->Options() & sgfoContainsAnyWords)   ? fsmAnyWords
                         : (f->Options() & sgfoContainsAllWords) ? fsmAllWords
                         : (f->Options() & sgfoFullValue)        ? fsmFullValue
                                                                 : fsmContains;
        }
        break;
    case fkBoolean:
        if (auto *f = dynamic_cast<const TBooleanGridFilter *>(AFilter))
            for (TFilterPopupItem &item : Items)
                item.Down = item.Tag == (f->Value() ? 1 : 0);
        break;
    case fkEnum:
        if (auto *f = dynamic_cast<const TEnumGridFilter *>(AFilter))
            for (TFilterPopupItem &item : Items) {
                if (item.Separator)
                    continue;
                if (item.EnumItem && item.EnumItem->IsUnion()) {
                    // A union button is down only when all its IDs are in the filter. For a union
                    // of 2 and 3, the values 2, 3, 5 press it and 2 alone does not. Starting from
                    // the emptiness test keeps a union without IDs up.
                    bool all = !item.EnumItem->UnionIDs().isEmpty();
                    for (int v : item.EnumItem->UnionIDs())
                        all = all && f->Values().contains(v);
                    item.Down = all;
                } else
                    item.Down = f->Values().contains(item.Tag);
            }
        break;
    case fkNumber:
        if (auto *f = dynamic_cast<const TValueIntervalGridFilter *>(AFilter)) {
            if (!f->ValueFrom().IsNull())
                FromText = f->ValueFrom().ToText();
            if (!f->ValueTo().IsNull())
                ToText = f->ValueTo().ToText();
        }
        break;
    case fkRef:
        if (auto *f = dynamic_cast<const TRefGridFilter *>(AFilter)) {
            SelectedIDs = f->IDs();
            ArrayMode = f->Mode();
        }
        break;
    case fkDate:
        if (auto *f = dynamic_cast<const TDateGridFilter *>(AFilter)) {
            FromText = FltPopDateText(f->Period().Start);
            ToText = FltPopDateText(f->Period().Finish);
            // A fast filter code of 0 marks a custom period, so no button is pressed and only the
            // dates show.
            for (TFilterPopupItem &item : Items)
                item.Down = !item.Separator && f->DateFastFilter() != 0 &&
                            item.Tag == f->DateFastFilter();
        }
        break;
    case fkTime:
        if (auto *f = dynamic_cast<const TTimeGridFilter *>(AFilter)) {
            FromText = FltPopTimeText(f->ValueFrom());
            ToText = FltPopTimeText(f->ValueTo());
        }
        break;
    case fkTableName:
        if (auto *f = dynamic_cast<const TStringGridFilter *>(AFilter))
            SelectedTableName = f->Text();
        break;
    default:
        break;
    }
}

// Builds a new filter on each call and leaves the model unchanged; nullptr means the inputs hold
// no condition. A pressed Empty or NotEmpty button takes precedence over the kind's inputs.
TGridFilter *TFilterPopupModel::ApplyFilterValues() const
{
    if (FAcceptEmptyValues && EmptyDown)
        return new TEmptyGridFilter(gfkUser);
    if (FAcceptEmptyValues && NotEmptyDown)
        return new TNotEmptyGridFilter(gfkUser);
    switch (FKind) {
    case fkString: {
        if (Text.isEmpty())
            return nullptr;
        auto *f = new TStringGridFilter(gfkUser);
        f->SetText(Text);
        TStringGridFilterOptions options;
        if (CaseSensitive)
            options |= sgfoCaseSensitive;
        if (StringMode == fsmAnyWords)
            options |= sgfoContainsAnyWords;
        else if (StringMode == fsmAllWords)
            options |= sgfoContainsAllWords;
        else if (StringMode == fsmFullValue)
            options |= sgfoFullValue;
        f->SetOptions(options);
        return f;
    }
    case fkBoolean:
        for (const TFilterPopupItem &item : Items)
            if (item.Down) {
                auto *f = new TBooleanGridFilter(gfkUser);
                f->SetValue(item.Tag == 1);
                return f;
            }
        return nullptr;
    case fkEnum: {
        TIntegerDynArray values;
        for (const TFilterPopupItem &item : Items) {
            if (!item.Down || item.Separator)
                continue;
            // A union contributes its member IDs, not its own tag. Overlaps are merged: button 2
            // plus a union of 2 and 3 gives 2, 3.
            if (item.EnumItem && item.EnumItem->IsUnion()) {
                for (int v : item.EnumItem->UnionIDs())
                    if (!values.contains(v))
                        values << v;
            } else if (!values.contains(item.Tag))
                values << item.Tag;
        }
        if (values.isEmpty())
            return nullptr;
        auto *f = new TEnumGridFilter(gfkUser);
        f->SetValues(values);
        return f;
    }
    case fkNumber: {
        // One readable bound is enough. Unreadable text counts as an open side, so "5" and "abc"
        // give an interval from 5 with a Null end.
        const TVariant from = FltPopNumber(FromText), to = FltPopNumber(ToText);
        if (from.IsNull() && to.IsNull())
            return nullptr;
        auto *f = new TValueIntervalGridFilter(gfkUser);
        f->SetValueFrom(from);
        f->SetValueTo(to);
        return f;
    }
    case fkRef: {
        if (SelectedIDs.isEmpty())
            return nullptr;
        auto *f = new TRefGridFilter(gfkUser);
        f->SetIDs(SelectedIDs);
        // Without visible mode buttons the mode is fixed to include, whatever ArrayMode holds.
        f->SetMode(ArrayModeShown ? ArrayMode : agfmInclude);
        return f;
    }
    case fkDate: {
        const TDateTime from = FltPopDate(FromText), to = FltPopDate(ToText);
        if (from == 0 && to == 0)
            return nullptr;
        auto *f = new TDateGridFilter(gfkUser);
        // The code takes precedence over the dates, so the filter carries the chosen period kind
        // and not just two fixed days.
        if (DateFastFilter != 0)
            f->SetDateFastFilter(DateFastFilter);
        else
            f->SetCustomPeriod({from, to});
        return f;
    }
    case fkTime: {
        const TVariant from = FltPopTime(FromText), to = FltPopTime(ToText);
        // Null marks a missing bound here, so "0:00" counts as a real one.
        if (from.IsNull() && to.IsNull())
            return nullptr;
        auto *f = new TTimeGridFilter(gfkUser);
        f->SetValueFrom(from);
        f->SetValueTo(to);
        return f;
    }
    case fkTableName: {
        if (SelectedTableName.isEmpty())
            return nullptr;
        auto *f = new TStringGridFilter(gfkUser);
        f->SetText(SelectedTableName);
        // The name has to match as a whole and in exact case, so a table whose name contains
        // another's is not caught as well.
        f->SetOptions(sgfoCaseSensitive | sgfoFullValue | sgfoNoEE);
        return f;
    }
    default:
        return nullptr;
    }
}
