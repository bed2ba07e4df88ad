/*
 * Works out the price of one piece (a day, hour, month or thing) from a tariff, and packs tariffs
 * to text and back. ValueOn gathers the facts of the piece in a TPiece, takes the base value (one
 * for all days, or one per weekday) and walks the value items in their stored order. Each item is
 * first tested by ItemSkipped, then by ItemMatches, and a match is merged into the running value
 * by ApplyMatch. Items of kind pikCustom run a formula, which reads the same facts through the
 * variables at the end.
 */
#include "orders/pricing/unPrices.h"

#include "base/formulas/cuVariant.h"
#include "base/knots/cuKnot.h"
#include "base/process/cuLog.h"
#include "base/values/cuMoney.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "model/settings/unGeneralValues.h"

#include <QDateTime>
#include <cmath>

namespace
{

constexpr qint64 MSecsPerHour = 3600000;
constexpr qint64 MSecsPerDayInt = 86400000;
// A whole month of the month counts: 30.4375 days.
constexpr double MSecsPerMonth = 30.4375 * 86400000.0;

// A date-time as milliseconds: the day number times a day, plus the time of
// day (the absolute fraction, as the time stamps of the run-time library).
qint64 DateTimeMSecs(TDateTime AValue)
{
    // A negative value keeps its time of day counted forwards: -1.25 is day -1 at 6:00, that is
    // -86400000 + 21600000.
    const double days = std::trunc(AValue);
    // Rounding to the nearest millisecond keeps a fraction stored slightly short of a full hour
    // from losing that hour in the whole divisions below.
    const double time = std::nearbyint(std::fabs(AValue - days) * MSecsPerDay);
    return qint64(days) * MSecsPerDayInt + qint64(time);
}

qint64 MSecsBetween(TDateTime A, TDateTime B)
{
    // The distance has no sign, so the order of the two arguments does not matter to the counts
    // built on it.
    const qint64 d = DateTimeMSecs(A) - DateTimeMSecs(B);
    return d < 0 ? -d : d;
}

qint64 WholeDaysBetween(TDateTime A, TDateTime B)
{
    // Counts full spans of 24 hours, not changes of date: from the 1st at 14:00 to the 3rd at
    // 12:00 is 46 hours, so 1.
    return MSecsBetween(A, B) / MSecsPerDayInt;
}

qint64 WholeHoursBetween(TDateTime A, TDateTime B)
{
    return MSecsBetween(A, B) / MSecsPerHour;
}

qint64 WholeMinutesBetween(TDateTime A, TDateTime B)
{
    return MSecsBetween(A, B) / 60000;
}

qint64 WholeMonthsBetween(TDateTime A, TDateTime B)
{
    // Measured by average length, not by the calendar: 31 days make 1 month (31 / 30.4375 = 1.02),
    // 30 days make 0.
    return qint64(std::trunc(double(MSecsBetween(A, B)) / MSecsPerMonth));
}

int HourOfDateTime(TDateTime AValue)
{
    const qint64 ms = DateTimeMSecs(AValue) - qint64(std::trunc(AValue)) * MSecsPerDayInt;
    return int(ms / MSecsPerHour);
}

// Halves away from zero, as x / 0.01 ± 0.5 truncated, times 0.01.
double RoundToCents(double AValue)
{
    const double shifted = AValue / 0.01;
    // 10.127 becomes 1012.7, then 1013.2, cut to 1013, so 10.13; -10.127 gives -10.13.
    return std::trunc(shifted + (shifted < 0 ? -0.5 : 0.5)) * 0.01;
}

// ---- values in the knot: a number, or nothing

void WriteValue(TKnot &AKnot, const QString &AName, const TVariant &AValue)
{
    // An empty value leaves no entry, which ReadValue turns back into Null. Writing 0 instead
    // would make a missing price a free one.
    if (!VarToText(AValue).isEmpty())
        AKnot.WriteFloat(AName, VarToFloatOrZero(AValue));
}

// Missing or empty: Null; a text that is no number: 0.
TVariant ReadValue(const TKnot &AKnot, const QString &AName)
{
    QString text;
    if (!AKnot.FoundValue(AName, text) || text.isEmpty())
        return TVariant();
    return TVariant(AKnot.ReadFloat(AName, 0));
}

QString WeekParam(const char *APrefix, int ADay)
{
    return QLatin1String(APrefix) + QString::number(ADay);
}

const QString sKind = QStringLiteral("Kind");
// The stored name of Pieces, whatever unit the tariff counts in. Stored texts hold these names, so
// changing one makes existing tariffs lose the value.
const QString sPricesDays = QStringLiteral("Days");
const QString sValue = QStringLiteral("Value");

// The piece being priced and what every item test needs of it.
struct TPiece {
    TDateTimePeriod Period;
    TDateTime OnDateTime = 0;
    TDateTime Day = 0;
    int WeekDay = 1;
    // Counted from 0 at the start of the period; formulas are given it plus 1.
    qint64 Index = 0;
    // Pieces in the whole period, not up to this one; hours and things can have a fraction.
    double Count = 0;
    // The tariff's value before any item; Null when none is set.
    TVariant Base;
};

TVariant OwnValue(const TPricesTableValueItem &AItem, const TPiece &APiece)
{
    // The percent is what remains to pay, taken from the base and not from the running value: 80
    // on a base of 1500 gives 1200. A second percent item therefore does not compound with the
    // first.
    if (AItem.ValueIsPercent)
        return TVariant(VarToFloatOrZero(APiece.Base) * VarToFloatOrZero(AItem.Value) / 100);
    return AItem.Value;
}

bool MoreThanPiecesMatches(const TPricesTableValueItem &AItem, const TPiece &APiece,
                           TVariant &AValue)
{
    double count = APiece.Count;
    // With hours set, the item's threshold is compared with the time the period spends inside the
    // window, in place of the count of the whole period.
    if (AItem.FromHour != 0 || AItem.ToHour != 0) {
        // Only the hours of the first day's window count.
        const TDateTime firstDay = DateOf(APiece.Period.Start);
        const qint64 dayStart = DateTimeMSecs(firstDay);
        const qint64 windowStart = dayStart + AItem.FromHour * MSecsPerHour;
        // An end hour outside 1 to 23, 0 included, means the window runs to midnight.
        const qint64 windowEnd = AItem.ToHour >= 1 && AItem.ToHour <= 23
                                     ? dayStart + AItem.ToHour * MSecsPerHour
                                     : dayStart + MSecsPerDayInt;
        const qint64 start = DateTimeMSecs(APiece.Period.Start);
        const qint64 finish = DateTimeMSecs(APiece.Period.Finish);
        const qint64 on = DateTimeMSecs(APiece.OnDateTime);
        count = 0;
        // The count stays 0 unless the priced moment itself lies in the first day's window. With a
        // window of 10 to 18 and a period from 9:00 to 12:30, the overlap of 150 minutes counts as
        // 2.5 hours. Minutes are cut to whole ones first.
        if (APiece.Day == firstDay && on >= windowStart && on < windowEnd && start < windowEnd &&
            finish > windowStart)
            count =
                double((std::min(finish, windowEnd) - std::max(start, windowStart)) / 60000) / 60;
    }
    // Reaching the number is enough: with Pieces 10, a period of exactly 10 matches.
    if (count < AItem.Pieces)
        return false;
    // With NextPiecesOnly the first pieces keep the base price: for Pieces 3, indexes 0 to 2 get
    // the base and index 3 the item's value. This is still a match, so the item's NextItemsMode
    // applies to those pieces too.
    AValue =
        AItem.NextPiecesOnly && APiece.Index < AItem.Pieces ? APiece.Base : OwnValue(AItem, APiece);
    return true;
}

bool ThPieceMatches(const TPricesTableValueItem &AItem, const TPiece &APiece, TVariant &AValue)
{
    if (AItem.Pieces <= 0) {
        // The tariff dialog never stores such an item; a damaged text must
        // not divide by zero.
        LogWarning(QStringLiteral("Prices.ValueOn: every N-th piece with N = ") +
                   QString::number(AItem.Pieces) + QStringLiteral(" never matches"));
        return false;
    }
    // The index starts at 0, so Pieces 3 matches indexes 2, 5, 8 and so on.
    if ((APiece.Index + 1) % AItem.Pieces != 0)
        return false;
    AValue = OwnValue(AItem, APiece);
    return true;
}

bool AllWeekDaysUsedMatches(const TPricesTableValueItem &AItem, const TPiece &APiece,
                            TVariant &AValue)
{
    // Two conditions hold together: the priced day is a marked weekday, and the period touches
    // every marked weekday. With days 6 and 7 marked, a period over days 5 to 7 matches on 6 and 7
    // but not on 5; a period over days 5 and 6 matches nowhere.
    if (!AItem.WeekDaysUsed[APiece.WeekDay])
        return false;
    // A copy of the marks, cleared one by one as the days are met; the item itself stays
    // unchanged.
    TWeekDays missing = AItem.WeekDaysUsed;
    int missingCount = 0;
    for (int d = 1; d <= 7; ++d)
        missingCount += missing[d] ? 1 : 0;
    const TDateTime last = DateOf(APiece.Period.Finish);
    // The day of the period's finish counts, whatever its hour. The walk ends as soon as no mark
    // is left, so a long period costs no more than needed.
    for (TDateTime day = DateOf(APiece.Period.Start); day <= last && missingCount > 0; ++day) {
        const int weekDay = PricesDayOfTheWeek(day);
        if (missing[weekDay]) {
            missing[weekDay] = false;
            --missingCount;
        }
    }
    if (missingCount > 0)
        return false;
    AValue = OwnValue(AItem, APiece);
    return true;
}

bool CustomMatches(const TPricesTableValueItem &AItem, const TPiece &APiece, TVariant &AValue)
{
    TTlmPricesFormula formula(ActiveDataBase());
    formula.FPeriod = APiece.Period;
    formula.FCount = APiece.Count;
    // Formulas count pieces from 1, unlike the item limits, which compare the index from 0.
    formula.FIndex = int(APiece.Index + 1);
    formula.FWeekDay = APiece.WeekDay;
    formula.FDefValue = APiece.Base;
    formula.SetFormula(AItem.Formula);
    const QString error = formula.Error();
    // A formula that cannot be used counts as no match, so the other items and the base still
    // price the piece.
    if (!error.isEmpty()) {
        LogError(error);
        return false;
    }
    try {
        const TVariant value = formula.CalcValue();
        // The Russian word for false is the formula's way to say that the item does not apply. Any
        // other result is turned into a number and becomes the price; the item's Value and
        // ValueIsPercent play no part here.
        if (FaVarToStr(value) == u"ЛОЖЬ")
            return false;
        AValue = TVariant(FaVarToFloat(value));
        return true;
    } catch (const EFormula &e) {
        // An error of the formula itself only drops this item, while other exceptions are logged
        // and passed on to the caller.
        LogErrorEx(QStringLiteral("Prices.ValueOn"), e);
        return false;
    } catch (const std::exception &e) {
        LogErrorEx(QStringLiteral("Prices.ValueOn"), e);
        throw;
    }
}

// AValue is written only when the answer is true, so a failed test leaves the caller's value
// alone.
bool ItemMatches(const TPricesTableValueItem &AItem, const TPiece &APiece, TVariant &AValue)
{
    switch (AItem.Kind) {
    case pikMoreThanPieces:
        return MoreThanPiecesMatches(AItem, APiece, AValue);
    case pikThPiece:
        return ThPieceMatches(AItem, APiece, AValue);
    case pikAllWeekDaysUsed:
        return AllWeekDaysUsedMatches(AItem, APiece, AValue);
    case pikCustom:
        return CustomMatches(AItem, APiece, AValue);
    }
    return false;
}

bool ItemSkipped(const TPricesTableValueItem &AItem, const TPiece &APiece, int AHour)
{
    // Zero means no limit, and both ends belong to the range. PieceIndexFrom 2 with PieceIndexTo 4
    // lets through indexes 2, 3 and 4; FromHour 9 with ToHour 12 lets through 9:00 to 12:59.
    return AItem.WeekDaysIgnored[APiece.WeekDay] ||
           (AItem.PieceIndexFrom != 0 && AItem.PieceIndexFrom > APiece.Index) ||
           (AItem.PieceIndexTo != 0 && AItem.PieceIndexTo < APiece.Index) ||
           (AItem.FromHour != 0 && AHour < AItem.FromHour) ||
           (AItem.ToHour != 0 && AHour > AItem.ToHour);
}

// The running value after a match of AValue.
void ApplyMatch(TPricesTableValueItemApplyMode AMode, const TVariant &AValue, TVariant &AResult)
{
    // The first match is taken in any mode, as there is no running value to compare with; the base
    // does not take part. After that, 900 under pamLowOnly replaces 1000, and 950 under
    // pamHighOnly then replaces 900.
    if (AResult.IsNull() || AMode == pamAppy) {
        AResult = AValue;
        return;
    }
    // Without this a Null would be compared as 0 and win under pamLowOnly against any price above
    // zero.
    if (AValue.IsNull())
        return;
    const double v = VarToFloatOrZero(AValue);
    const double r = VarToFloatOrZero(AResult);
    if ((AMode == pamLowOnly && v < r) || (AMode == pamHighOnly && v > r))
        AResult = AValue;
}

} // namespace

// ---------------------------------------------------------------- value item

void TPricesTableValueItem::SaveToKnot(TKnot &AKnot) const
{
    // Only the fields the kind uses are written, and limits of 0 are left out because LoadFromKnot
    // reads a missing one as 0. A field added here needs its counterpart there.
    AKnot.WriteInt(sKind, Kind);
    for (int d = 1; d <= 7; ++d)
        if (WeekDaysIgnored[d])
            AKnot.WriteStr(WeekParam("WI", d), QStringLiteral("1"));
    if (PieceIndexFrom != 0)
        AKnot.WriteInt(QStringLiteral("PieceIndexFrom"), PieceIndexFrom);
    if (PieceIndexTo != 0)
        AKnot.WriteInt(QStringLiteral("PieceIndexTo"), PieceIndexTo);
    if (FromHour != 0)
        AKnot.WriteInt(QStringLiteral("FromHour"), FromHour);
    if (ToHour != 0)
        AKnot.WriteInt(QStringLiteral("ToHour"), ToHour);
    if (Kind == pikMoreThanPieces || Kind == pikThPiece)
        AKnot.WriteInt(sPricesDays, Pieces);
    if (Kind == pikMoreThanPieces)
        AKnot.WriteBool(QStringLiteral("NextDaysOnly"), NextPiecesOnly);
    if (Kind == pikAllWeekDaysUsed)
        for (int d = 1; d <= 7; ++d)
            if (WeekDaysUsed[d])
                AKnot.WriteStr(WeekParam("W", d), QStringLiteral("1"));
    if (Kind == pikCustom)
        AKnot.WriteStr(QStringLiteral("Formula"), Formula);
    WriteValue(AKnot, sValue, Value);
    AKnot.WriteBool(QStringLiteral("ValueIsPercent"), ValueIsPercent);
    AKnot.WriteInt(QStringLiteral("ApplyMode"), ApplyMode);
    AKnot.WriteInt(QStringLiteral("NextItemsMode"), NextItemsMode);
}

void TPricesTableValueItem::LoadFromKnot(const TKnot &AKnot)
{
    // Numbers outside an enumeration keep the current value.
    Kind = TPricesTableValueItemKind(AKnot.ReadInt(sKind, Kind, pikMoreThanPieces, pikCustom));
    for (int d = 1; d <= 7; ++d)
        WeekDaysIgnored[d] = AKnot.ReadBool(WeekParam("WI", d), false);
    PieceIndexFrom = AKnot.ReadInt(QStringLiteral("PieceIndexFrom"), 0);
    PieceIndexTo = AKnot.ReadInt(QStringLiteral("PieceIndexTo"), 0);
    FromHour = AKnot.ReadInt(QStringLiteral("FromHour"), 0);
    ToHour = AKnot.ReadInt(QStringLiteral("ToHour"), 0);
    // Fields of the other kinds are not touched and keep what the item held, so load into a new
    // item, as SetAsPackedString does.
    switch (Kind) {
    case pikMoreThanPieces:
        // A text without the number is read as 10 pieces.
        Pieces = AKnot.ReadInt(sPricesDays, 10);
        NextPiecesOnly = AKnot.ReadBool(QStringLiteral("NextDaysOnly"), false);
        break;
    case pikThPiece:
        Pieces = AKnot.ReadInt(sPricesDays, 10);
        break;
    case pikAllWeekDaysUsed:
        for (int d = 1; d <= 7; ++d)
            WeekDaysUsed[d] = AKnot.ReadBool(WeekParam("W", d), false);
        break;
    case pikCustom:
        Formula = AKnot.ReadStr(QStringLiteral("Formula"));
        break;
    }
    Value = ReadValue(AKnot, sValue);
    ValueIsPercent = AKnot.ReadBool(QStringLiteral("ValueIsPercent"), false);
    ApplyMode = TPricesTableValueItemApplyMode(
        AKnot.ReadInt(QStringLiteral("ApplyMode"), ApplyMode, pamAppy, pamHighOnly));
    NextItemsMode = TPricesTableValueItemNextItemsMode(
        AKnot.ReadInt(QStringLiteral("NextItemsMode"), NextItemsMode, pnimBreak, pnimContinue));
}

// ---------------------------------------------------------------- date item

TPricesTableValueItem *TPricesTableDateItem::AddValueItem()
{
    auto *item = new TPricesTableValueItem;
    // Hangs the item under this one, where the walks through FirstSub find it.
    item->SetOwner(this);
    return item;
}

TPricesTableValueItem *TPricesTableDateItem::ValueItems(int AIndex) const
{
    // The cast is unchecked here and in the walks below, so nothing but value items may be put
    // under a date item.
    return static_cast<TPricesTableValueItem *>(GetSub(AIndex));
}

QString TPricesTableDateItem::AsPackedString() const
{
    TKnot root(QStringLiteral("Prices"));
    // Either the weekday values or the single value is stored, as Week says; the other set is left
    // out of the text.
    if (Week) {
        root.WriteStr(QStringLiteral("Week"), QStringLiteral("1"));
        for (int d = 1; d <= 7; ++d)
            WriteValue(root, WeekParam("W", d), WeekValues[size_t(d)]);
    } else {
        WriteValue(root, sValue, Value);
    }
    root.SetDynamicChildren();
    for (TNode *n = FirstSub(); n; n = n->NextSibling())
        static_cast<TPricesTableValueItem *>(n)->SaveToKnot(*root.AddKnot(QStringLiteral("Item")));
    QString text = root.AsText();
    qsizetype end = text.size();
    // Cuts spaces, line ends and other control characters off the end (codes below 33).
    while (end > 0 && text[end - 1].unicode() < 33)
        --end;
    text.truncate(end);
    return text;
}

void TPricesTableDateItem::SetAsPackedString(const QString &AText)
{
    TKnot root;
    root.SetAsText(AText);
    // The items are replaced, not added to. Of the values only the set chosen by Week is read; the
    // other keeps what it held before.
    ClearSub();
    Week = root.ReadBool(QStringLiteral("Week"), false);
    if (Week) {
        for (int d = 1; d <= 7; ++d)
            WeekValues[size_t(d)] = ReadValue(root, WeekParam("W", d));
    } else {
        Value = ReadValue(root, sValue);
    }
    // Each child knot becomes an item without a look at its name, in the order of the text, which
    // is the order ValueOn applies them in.
    for (TKnot *child = root.FirstKnot(); child; child = child->NextSiblingKnot())
        AddValueItem()->LoadFromKnot(*child);
}

bool TPricesTableDateItem::ValuesInMoneyRange() const
{
    const auto fits = [](const TVariant &AValue) {
        TMoney money;
        // An empty value fits, as there is nothing to convert.
        return AValue.IsEmpty() || TMoney::TryFromDouble(VarToFloatOrZero(AValue), money);
    };
    // The single value and the weekday values are both tested, whichever of them Week selects.
    // Percents are tested as plain numbers, and results of formulas are not covered.
    if (!fits(Value))
        return false;
    for (const TVariant &value : WeekValues)
        if (!fits(value))
            return false;
    for (TNode *n = FirstSub(); n; n = n->NextSibling())
        if (!fits(static_cast<const TPricesTableValueItem *>(n)->Value))
            return false;
    return true;
}

TVariant TPricesTableDateItem::ValueOn(const TDateTimePeriod &APeriod, TDateTime AOnDateTime,
                                       TPriceFieldMode APriceFieldMode, int AThingIndex,
                                       double AThingCount) const
{
    TPiece piece;
    piece.Period = APeriod;
    piece.OnDateTime = AOnDateTime;
    piece.Day = DateOf(AOnDateTime);
    piece.WeekDay = PricesDayOfTheWeek(piece.Day);
    // Index is the distance from the start of the period and Count the size of the whole period.
    // For days from the 1st to the 3rd, the 2nd has index 1 and the count is 3, as the finish day
    // is a piece too.
    switch (APriceFieldMode) {
    case pfmDays:
        piece.Index = WholeDaysBetween(AOnDateTime, APeriod.Start);
        piece.Count = double(WholeDaysBetween(APeriod.Finish, APeriod.Start) + 1);
        break;
    case pfmHours:
        piece.Index = WholeHoursBetween(AOnDateTime, APeriod.Start);
        // Round mode 0 takes started hours as full ones, so 90 minutes count as 2.
        piece.Count = PeriodPiecesCount(APeriod, pfmHours, 0, 0);
        break;
    case pfmMonths:
        piece.Index = WholeMonthsBetween(AOnDateTime, APeriod.Start);
        piece.Count = double(WholeMonthsBetween(APeriod.Finish, APeriod.Start) + 1);
        break;
    case pfmThings:
        piece.Index = AThingIndex;
        piece.Count = AThingCount;
        break;
    }
    piece.Base = Week ? WeekValues[size_t(piece.WeekDay)] : Value;

    const int hour = HourOfDateTime(AOnDateTime);
    TVariant result;
    // Order matters. With a base of 1000, an item of 90 percent from 3 pieces that continues, then
    // one of 50 percent for each 3rd piece under pamAppy, a stay of 3 days costs 900 on the first
    // two days and 500 on the third.
    for (TNode *n = FirstSub(); n; n = n->NextSibling()) {
        const auto &item = *static_cast<const TPricesTableValueItem *>(n);
        if (ItemSkipped(item, piece, hour))
            continue;
        TVariant value;
        if (!ItemMatches(item, piece, value))
            continue;
        ApplyMatch(item.ApplyMode, value, result);
        // Only an item that matched can end the walk; one skipped or not matched lets the next
        // have its turn.
        if (item.NextItemsMode == pnimBreak)
            return result;
    }
    // No item gave a value, so the base stands; when that is Null as well, the answer stays Null
    // rather than a price of 0.
    if (result.IsNull())
        result = piece.Base;
    if (result.IsNull())
        return result;
    return TVariant(RoundToCents(VarToFloatOrZero(result)));
}

// ---------------------------------------------------------------- pieces

double PeriodPiecesCount(const TDateTimePeriod &APeriod, TPriceFieldMode AMode, int ADayRoundMode,
                         int AHourRoundMode)
{
    switch (AMode) {
    case pfmDays:
        return double(WholeDaysBetween(APeriod.Finish, APeriod.Start) + 1);
    case pfmHours: {
        // Seconds are dropped before rounding, so 60 minutes and 30 seconds do not start a second
        // hour.
        const qint64 minutes = WholeMinutesBetween(APeriod.Finish, APeriod.Start);
        // -1 asks for the exact time: 90 minutes are 1.5.
        if (AHourRoundMode == -1)
            return double(minutes) / 60;
        if (AHourRoundMode >= 1 && AHourRoundMode <= 999) {
            // Rounds up to full steps of that many minutes: 70 minutes in steps of 30 make 3
            // steps, 90 minutes, so 1.5 hours.
            const qint64 steps = (minutes + AHourRoundMode - 1) / AHourRoundMode;
            return double(steps * AHourRoundMode) / 60;
        }
        // Any other mode rounds up to full hours: 61 minutes make 2.
        return double((minutes + 59) / 60);
    }
    case pfmMonths:
        return double(WholeMonthsBetween(APeriod.Finish, APeriod.Start) + 1);
    case pfmThings:
        break;
    }
    // Things have no count in a period; ValueOn takes theirs from its caller.
    return 0;
}

// ---------------------------------------------------------------- formula

namespace
{

struct TPricesVariable {
    const char16_t *Name;
    const char16_t *Description;
};

// The position of an entry is the case number in GetLinkValue, so add new variables at the end or
// renumber the cases with them.
const TPricesVariable kPricesVariables[] = {
    {u"STARTDATE", u"Дата начала периода."},
    {u"FINISHDATE", u"Дата окончания периода."},
    {u"COUNT", u"Количество единиц."},
    {u"INDEX", u"Индекс текущей единицы, по которой идет расчет."},
    {u"WEEKDAY", u"Номер дня в неделе, по которому идет расчет. 1 - понедельник, 2 - вторник "
                 u"и т.д."},
    {u"DEFVALUE", u"Значение по умолчанию."},
};
constexpr int kPricesVariableCount = int(std::size(kPricesVariables));

int PricesVariableIndex(const void *ALink)
{
    // A link is the address of its table entry, so identity is enough to recognise it; -1 marks a
    // link that belongs to the base formula.
    for (int i = 0; i < kPricesVariableCount; ++i)
        if (ALink == &kPricesVariables[i])
            return i;
    return -1;
}

} // namespace

void TTlmPricesFormula::GetLinkNames(QStringList &AList)
{
    TTlmCustomFormula::GetLinkNames(AList);
    // Name and description travel in one string, parted by the character with code 1.
    for (const TPricesVariable &v : kPricesVariables)
        AList.append(QString::fromUtf16(v.Name) + QChar(1) + QString::fromUtf16(v.Description));
}

const void *TTlmPricesFormula::GetLinkByName(const QString &ALinkName)
{
    // These names are looked up before those of the base class, so they win over an equal name
    // there. The comparison is case-sensitive.
    for (const TPricesVariable &v : kPricesVariables)
        if (ALinkName == QStringView(v.Name))
            return &v;
    return TTlmCustomFormula::GetLinkByName(ALinkName);
}

void TTlmPricesFormula::GetLinkValue(const void *ALink, TVariant &AValue)
{
    switch (PricesVariableIndex(ALink)) {
    case 0:
        // Formulas get the dates of the period without the time of day.
        AValue = TVariant(DateOf(FPeriod.Start));
        return;
    case 1:
        AValue = TVariant(DateOf(FPeriod.Finish));
        return;
    case 2:
        AValue = TVariant(FCount);
        return;
    case 3:
        AValue = TVariant(FIndex);
        return;
    case 4:
        AValue = TVariant(FWeekDay);
        return;
    case 5:
        // Passed on as it is, so a formula can meet Null when the tariff has no base value.
        AValue = FDefValue;
        return;
    default:
        TTlmCustomFormula::GetLinkValue(ALink, AValue);
    }
}

// ---------------------------------------------------------------- weekday

int PricesDayOfTheWeek(TDateTime ADate)
{
    // The days table, when there is one, decides the weekday in place of the calendar. Either way
    // the result must be 1 to 7, as it indexes the weekday values and marks; the calendar's 1 is
    // Monday.
    if (TDaysTable *days = Days())
        return days->GetDayOfTheWeek(ADate);
    return QDateFromDate(DateOf(ADate)).dayOfWeek();
}
