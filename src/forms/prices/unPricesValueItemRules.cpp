/*
 * Decides what the condition dialog shows and converts between a condition and the dialog's texts,
 * without touching a window. The priced unit (the mode) and the condition's kind select the
 * panels, and the mode selects the wording of the captions. PricesValueItemInputFrom turns stored
 * values into texts, with zero bounds shown as blanks, and ApplyPricesValueItemInput parses them
 * back. The latter collects its results in local variables first and writes the condition last, so
 * an exception from a check cannot leave it half changed.
 */
#include "forms/prices/unPricesValueItemRules.h"

#include "base/values/cuMoneyText.h"

#include <climits>
#include "forms/prices/unPricesFormModel.h"

const QString PricesPieceIntervalMessage =
    QStringLiteral("Интервал для номера дня задан некорректно");
const QString PricesHourIntervalMessage = QStringLiteral("Интервал времени задан некорректно");
const QString PricesWeekDaysMessage = QStringLiteral("Нужно выбрать дни недели");

namespace {

// Any mode other than hours, things and months gets the days text. The arguments go days, hours,
// things, months, and the callers must keep to that order.
const char16_t *PrcRulesByMode(TPriceFieldMode AMode, const char16_t *ADays,
                               const char16_t *AHours, const char16_t *AThings,
                               const char16_t *AMonths)
{
    switch (AMode) {
    case pfmHours:
        return AHours;
    case pfmThings:
        return AThings;
    case pfmMonths:
        return AMonths;
    default:
        return ADays;
    }
}

// A required or optional whole number within bounds; empty gives 0.
int PrcRulesInt(const QString &AText, int AMin, int AMax, TPricesValueItemControl AControl,
                bool ARequired)
{
    // Parsing uses the trimmed text while the message repeats the text as typed. An empty optional
    // text answers 0 even where AMin is 1, so for the intervals 0 means "no bound".
    const QString text = AText.trimmed();
    if (text.isEmpty()) {
        if (ARequired)
            throw EPricesValueItem(PricesValueRequiredMessage, AControl);
        return 0;
    }
    int value = 0;
    // The bounds are inclusive: with 1 to 24, "24" passes while "0" and "25" raise the error.
    if (!TryTextToInt(text, value) || value < AMin || value > AMax)
        throw EPricesValueItem(PricesValueIncorrectMessage + AText, AControl);
    return value;
}

} // namespace

TPricesValueItemPanels PricesValueItemPanels(TPriceFieldMode AMode,
                                             TPricesTableValueItemKind AKind)
{
    TPricesValueItemPanels result;
    // The first three panels depend on the mode alone: days show weekdays and day numbers, hours
    // show weekdays and the time interval, things and months show none of them. The remaining
    // panels depend on the kind alone.
    result.WeekDays = AMode == pfmDays || AMode == pfmHours;
    result.PieceIndex = AMode == pfmDays;
    result.Hours = AMode == pfmHours;
    result.MoreThanPieces = AKind == pikMoreThanPieces;
    result.ThPiece = AKind == pikThPiece;
    result.AllWeekDaysUsed = AKind == pikAllWeekDaysUsed;
    result.Custom = AKind == pikCustom;
    // Custom and Value exclude each other, as a custom condition computes its value by formula.
    // The dialog relies on one of the two edits being there.
    result.Value = AKind != pikCustom;
    return result;
}

QString PricesMoreThanPiecesSuffix(TPriceFieldMode AMode)
{
    return QString::fromUtf16(PrcRulesByMode(AMode, u"или более дней,", u"или более часов,",
                                             u"или более единиц,", u"или более месяцев,"));
}

QString PricesThPiecePrefix(TPriceFieldMode AMode)
{
    // The noun for things (единица) is feminine in Russian, while those for day, hour and month
    // are masculine.
    return AMode == pfmThings ? QStringLiteral("Если каждая") : QStringLiteral("Если каждый");
}

QString PricesThPieceSuffix(TPriceFieldMode AMode)
{
    return QString::fromUtf16(PrcRulesByMode(AMode, u"-й день заказа,", u"-й час заказа,",
                                             u"-я единица в заказе,", u"-й месяц заказа,"));
}

QString PricesAllPiecesCaption(TPriceFieldMode AMode)
{
    return QString::fromUtf16(PrcRulesByMode(AMode, u"для всех дней заказа",
                                             u"для всех часов заказа", u"для всех единиц в заказе",
                                             u"для всех месяцев заказа"));
}

QString PricesNextPiecesCaption(TPriceFieldMode AMode)
{
    return QString::fromUtf16(PrcRulesByMode(AMode, u"для последующих дней",
                                             u"для последующих часов", u"для последующих единиц",
                                             u"для последующих месяцев"));
}

TPricesValueItemInput PricesValueItemInputFrom(const TPricesTableValueItem &AItem,
                                               TPriceFieldMode AMode)
{
    TPricesValueItemInput result;
    for (int d = 1; d <= 7; ++d) {
        // The condition stores the days it ignores and the dialog ticks the days it works on, so
        // the flag is inverted here and again when storing.
        result.WeekDaysTicked[size_t(d)] = !AItem.WeekDaysIgnored[d];
        result.WeekDaysUsed[size_t(d)] = AItem.WeekDaysUsed[d];
    }
    // A zero bound means none and is shown as a blank, which PrcRulesInt reads back as 0.
    if (AItem.PieceIndexFrom != 0)
        result.PieceIndexFrom = QString::number(AItem.PieceIndexFrom);
    if (AItem.PieceIndexTo != 0)
        result.PieceIndexTo = QString::number(AItem.PieceIndexTo);
    // Hours are padded like the entries of the dialog's lists, so 7 shows as "07". A start at hour
    // 0 is shown as a blank, which is stored as 0 again.
    if (AMode == pfmHours) {
        if (AItem.FromHour != 0)
            result.FromHour = QStringLiteral("%1").arg(AItem.FromHour, 2, 10, QLatin1Char('0'));
        if (AItem.ToHour != 0)
            result.ToHour = QStringLiteral("%1").arg(AItem.ToHour, 2, 10, QLatin1Char('0'));
    }
    // Pieces serves two kinds, and only the edit belonging to the condition's kind receives it.
    switch (AItem.Kind) {
    case pikMoreThanPieces:
        result.MoreThanPieces = QString::number(AItem.Pieces);
        result.NextPieces = AItem.NextPiecesOnly;
        break;
    case pikThPiece:
        result.ThPiece = QString::number(AItem.Pieces);
        break;
    case pikCustom:
        result.Formula = AItem.Formula;
        break;
    default:
        break;
    }
    // An empty value stays a blank text, so OK asks for it instead of accepting a zero nobody
    // typed.
    result.Value = AItem.Value.IsEmpty() ? QString() : AItem.Value.ToText();
    result.ValueMode = AItem.ValueIsPercent ? 1 : 0;
    result.ApplyMode = int(AItem.ApplyMode);
    result.NextItemsMode = int(AItem.NextItemsMode);
    return result;
}

void ApplyPricesValueItemInput(const TPricesValueItemInput &AInput, TPriceFieldMode AMode,
                               TPricesTableValueItem &AItem)
{
    // 1. The value.
    TMoney value;
    if (AItem.Kind != pikCustom) {
        if (AInput.Value.trimmed().isEmpty())
            throw EPricesValueItem(PricesValueRequiredMessage, pvicValue);
        // Zero is accepted and a negative number refused, for amounts and percentages alike.
        if (!TryTextToCurr(AInput.Value, value) || value.ToDouble() < 0)
            throw EPricesValueItem(PricesValueIncorrectMessage + AInput.Value, pvicValue);
    }
    // 2. The piece-index or hour interval.
    int pieceFrom = 0, pieceTo = 0, fromHour = 0, toHour = 0;
    // Only the interval of the current mode is read. The other bounds remain 0, so storing clears
    // whatever the condition held for them.
    if (AMode == pfmDays) {
        pieceFrom = PrcRulesInt(AInput.PieceIndexFrom, 1, INT_MAX, pvicPieceIndexFrom, false);
        pieceTo = PrcRulesInt(AInput.PieceIndexTo, 1, INT_MAX, pvicPieceIndexTo, false);
        // The start must lie below the end: 3 to 5 passes, 5 to 5 is refused. With a blank end any
        // start passes, and a blank start counts as 0, so blank to 1 passes too.
        if (pieceTo != 0 && pieceFrom >= pieceTo)
            throw EPricesValueItem(PricesPieceIntervalMessage, pvicPieceIndexFrom);
    } else if (AMode == pfmHours) {
        fromHour = PrcRulesInt(AInput.FromHour, 0, 23, pvicFromHour, false);
        toHour = PrcRulesInt(AInput.ToHour, 1, 24, pvicToHour, false);
        // Same rule for hours: 23 to 24 passes, 8 to 8 is refused, and so is 22 to 6, an interval
        // across midnight.
        if (toHour != 0 && fromHour >= toHour)
            throw EPricesValueItem(PricesHourIntervalMessage, pvicFromHour);
    }
    // 3. The kind's own part.
    int pieces = AItem.Pieces;
    // Pieces and formula start from the stored ones, so a kind that does not edit them writes them
    // back unchanged.
    QString formula = AItem.Formula;
    switch (AItem.Kind) {
    case pikMoreThanPieces:
        pieces = PrcRulesInt(AInput.MoreThanPieces, 1, INT_MAX, pvicMoreThanPieces, true);
        break;
    case pikThPiece:
        pieces = PrcRulesInt(AInput.ThPiece, 1, INT_MAX, pvicThPiece, true);
        break;
    case pikAllWeekDaysUsed: {
        bool any = false;
        for (int d = 1; d <= 7; ++d)
            any = any || AInput.WeekDaysUsed[size_t(d)];
        if (!any)
            throw EPricesValueItem(PricesWeekDaysMessage, pvicWeekDaysUsed);
        break;
    }
    case pikCustom: {
        if (AInput.Formula.trimmed().isEmpty())
            throw EPricesValueItem(PricesValueRequiredMessage, pvicFormula);
        // Parses in a temporary formula without a database, so a bad text is found before the
        // condition is touched.
        TTlmPricesFormula check(nullptr);
        check.SetFormula(AInput.Formula);
        if (!check.ParseError().isEmpty())
            throw EFormula(check.ParseError());
        formula = AInput.Formula;
        break;
    }
    }
    // 4 to 6. Every check passed: store.
    AItem.Pieces = pieces;
    // The flags that belong to a single kind are written for that kind only; other kinds keep what
    // they hold.
    if (AItem.Kind == pikMoreThanPieces)
        AItem.NextPiecesOnly = AInput.NextPieces;
    if (AItem.Kind == pikAllWeekDaysUsed)
        for (int d = 1; d <= 7; ++d)
            AItem.WeekDaysUsed[d] = AInput.WeekDaysUsed[size_t(d)];
    AItem.Formula = formula;
    AItem.PieceIndexFrom = pieceFrom;
    AItem.PieceIndexTo = pieceTo;
    AItem.FromHour = fromHour;
    AItem.ToHour = toHour;
    for (int d = 1; d <= 7; ++d)
        AItem.WeekDaysIgnored[d] = !AInput.WeekDaysTicked[size_t(d)];
    // A custom condition keeps its stored value and percent flag, because its dialog has no edits
    // for them and value was never parsed.
    if (AItem.Kind != pikCustom) {
        AItem.Value = TVariant(value.ToDouble());
        AItem.ValueIsPercent = AInput.ValueMode == 1;
    }
    // The combo indexes are clamped to the range of the enum before the cast: -1, a combo with
    // nothing selected, becomes 0.
    AItem.ApplyMode = TPricesTableValueItemApplyMode(qBound(0, AInput.ApplyMode, 2));
    AItem.NextItemsMode = TPricesTableValueItemNextItemsMode(qBound(0, AInput.NextItemsMode, 1));
}
