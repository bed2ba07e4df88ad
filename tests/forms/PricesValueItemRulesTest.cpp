// The condition dialog's checks and panels.
#include "forms/prices/unPricesValueItemRules.h"

#include <gtest/gtest.h>

namespace {

// Turns the outcome into text so the cases can be compared in a table: the message of the
// exception, or an empty string when the input was accepted. The kind is set on the item
// beforehand because the rules read it from there; it stays set even after a refusal.
QString PrcRulesTestApply(TPriceFieldMode AMode, TPricesTableValueItemKind AKind,
                          const TPricesValueItemInput &AInput, TPricesTableValueItem &AItem)
{
    AItem.Kind = AKind;
    try {
        ApplyPricesValueItemInput(AInput, AMode, AItem);
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

} // namespace

TEST(PricesValueItemRules, IntervalsAndValuesAreChecked)
{
    struct Case {
        TPriceFieldMode Mode;
        QString From, To, Value;
        QString Error;
    };
    const QString incorrect = QStringLiteral("Значение задано некорректно: ");
    // The end of an interval must lie beyond its start, so 3 to 3 is refused and 3 to 4 accepted,
    // while an empty side leaves it open. Day numbers start at 1. An hour interval may end at 24
    // but not start there, and may not end at 0, however it is written.
    const Case cases[] = {
        {pfmDays, "3", "3", "10", QStringLiteral("Интервал для номера дня задан некорректно")},
        {pfmDays, "3", "4", "10", QString()},
        {pfmDays, "", "4", "10", QString()},
        {pfmDays, "0", "", "10", incorrect + "0"},
        {pfmDays, "x", "", "10", incorrect + "x"},
        {pfmHours, "22", "24", "10", QString()},
        {pfmHours, "", "0", "10", incorrect + "0"},
        {pfmHours, "", "00", "10", incorrect + "00"},
        {pfmHours, "24", "", "10", incorrect + "24"},
        {pfmHours, "10", "09", "10", QStringLiteral("Интервал времени задан некорректно")},
        {pfmDays, "", "", "-5", incorrect + "-5"},
        {pfmDays, "", "", "", QStringLiteral("Значение нужно задать")},
        {pfmDays, "", "", "abc", incorrect + "abc"},
    };
    for (const Case &c : cases) {
        TPricesValueItemInput input;
        // Each mode has its own pair of edits, so the same two columns of the table go to day
        // numbers or to hours.
        if (c.Mode == pfmDays) {
            input.PieceIndexFrom = c.From;
            input.PieceIndexTo = c.To;
        } else {
            input.FromHour = c.From;
            input.ToHour = c.To;
        }
        input.Value = c.Value;
        // Differs from the 2 already in the item, so the check below can tell stored input from an
        // untouched item.
        input.MoreThanPieces = QStringLiteral("7");
        TPricesTableValueItem item;
        item.Pieces = 2;
        EXPECT_EQ(PrcRulesTestApply(c.Mode, pikMoreThanPieces, input, item), c.Error)
            << c.From.toStdString() << "-" << c.To.toStdString() << " " << c.Value.toStdString();
        // A refused input leaves the item as it was.
        EXPECT_EQ(item.Pieces, c.Error.isEmpty() ? 7 : 2);
    }
}

TEST(PricesValueItemRules, AcceptedInputIsStoredAndReadBack)
{
    TPricesTableValueItem item;
    item.Kind = pikMoreThanPieces;
    // Starting from the item gives an input with the default settings, in which the weekdays are
    // ticked; the test then changes only what it checks.
    TPricesValueItemInput input = PricesValueItemInputFrom(item, pfmHours);
    // The dialog ticks the days that count, while the item stores the days to ignore, so unticking
    // day 2 must set WeekDaysIgnored[2].
    input.WeekDaysTicked[2] = false;
    input.FromHour = QStringLiteral("08");
    input.ToHour = QStringLiteral("20");
    input.MoreThanPieces = QStringLiteral("3");
    input.NextPieces = true;
    input.Value = QStringLiteral("12,5");
    // The modes are passed as plain indexes: 1 makes the value a percentage, 2 for ApplyMode gives
    // pamHighOnly, and 1 for NextItemsMode gives pnimContinue.
    input.ValueMode = 1;
    input.ApplyMode = 2;
    input.NextItemsMode = 1;
    ApplyPricesValueItemInput(input, pfmHours, item);
    EXPECT_EQ(item.FromHour, 8);
    EXPECT_EQ(item.ToHour, 20);
    EXPECT_EQ(item.Pieces, 3);
    EXPECT_TRUE(item.NextPiecesOnly);
    EXPECT_TRUE(item.WeekDaysIgnored[2]);
    EXPECT_FALSE(item.WeekDaysIgnored[1]);
    EXPECT_EQ(item.Value, TVariant(12.5));
    EXPECT_TRUE(item.ValueIsPercent);
    EXPECT_EQ(item.ApplyMode, pamHighOnly);
    EXPECT_EQ(item.NextItemsMode, pnimContinue);

    // Reading back must restore what was entered, including the leading zero: the stored 8 becomes
    // 08 again.
    const TPricesValueItemInput back = PricesValueItemInputFrom(item, pfmHours);
    EXPECT_EQ(back.FromHour, QStringLiteral("08"));
    EXPECT_EQ(back.ToHour, QStringLiteral("20"));
    EXPECT_EQ(back.MoreThanPieces, QStringLiteral("3"));
    EXPECT_FALSE(back.WeekDaysTicked[2]);
    EXPECT_TRUE(back.WeekDaysTicked[3]);
}

TEST(PricesValueItemRules, KindsCheckTheirOwnPart)
{
    TPricesTableValueItem item;
    TPricesValueItemInput input;
    // The common value is valid, so the refusals below can come only from the part that belongs to
    // the kind.
    input.Value = QStringLiteral("5");
    EXPECT_EQ(PrcRulesTestApply(pfmDays, pikThPiece, input, item),
              QStringLiteral("Значение нужно задать"));
    EXPECT_EQ(PrcRulesTestApply(pfmDays, pikAllWeekDaysUsed, input, item),
              QStringLiteral("Нужно выбрать дни недели"));
    // The same input passes once a single weekday is chosen.
    input.WeekDaysUsed[6] = true;
    EXPECT_EQ(PrcRulesTestApply(pfmDays, pikAllWeekDaysUsed, input, item), QString());
    EXPECT_TRUE(item.WeekDaysUsed[6]);

    // A formula that does not parse shows its parse error and is not stored.
    item.Formula = QStringLiteral("1+1");
    input.Formula = QStringLiteral("((1+");
    item.Kind = pikCustom;
    // Calls the rules directly instead of through the helper, because the type of the exception
    // matters here and the helper keeps only its message.
    try {
        ApplyPricesValueItemInput(input, pfmDays, item);
        FAIL() << "a broken formula accepted";
    } catch (const EFormula &e) {
        // The expected message comes from parsing the same text, so the test does not depend on
        // the parser's wording.
        TCustomFormula formula;
        formula.SetFormula(input.Formula);
        EXPECT_EQ(e.Message(), formula.ParseError());
        EXPECT_FALSE(e.Message().isEmpty());
    }
    EXPECT_EQ(item.Formula, QStringLiteral("1+1"));
    input.Formula = QStringLiteral("{Count}*2");
    input.Value.clear(); // a formula condition has no value of its own
    EXPECT_EQ(PrcRulesTestApply(pfmDays, pikCustom, input, item), QString());
    EXPECT_EQ(item.Formula, QStringLiteral("{Count}*2"));
}

TEST(PricesValueItemRules, PanelsFollowModeAndKind)
{
    // Within a month-based price neither weekdays, day numbers nor hours apply, so only the panels
    // for the count and the value remain.
    const TPricesValueItemPanels months = PricesValueItemPanels(pfmMonths, pikMoreThanPieces);
    EXPECT_FALSE(months.WeekDays);
    EXPECT_FALSE(months.PieceIndex);
    EXPECT_FALSE(months.Hours);
    EXPECT_TRUE(months.MoreThanPieces);
    EXPECT_TRUE(months.Value);
    // A formula takes the place of the value panel, while the limits by weekday and hour stay
    // available.
    const TPricesValueItemPanels hours = PricesValueItemPanels(pfmHours, pikCustom);
    EXPECT_TRUE(hours.WeekDays);
    EXPECT_TRUE(hours.Hours);
    EXPECT_FALSE(hours.PieceIndex);
    EXPECT_TRUE(hours.Custom);
    EXPECT_FALSE(hours.Value);
    // The prefix and the suffix enclose the edit with the number, so the two must read as one
    // sentence with it, as in "каждая 3-я единица".
    EXPECT_EQ(PricesThPiecePrefix(pfmThings), QStringLiteral("Если каждая"));
    EXPECT_EQ(PricesThPieceSuffix(pfmThings), QStringLiteral("-я единица в заказе,"));
    EXPECT_EQ(PricesNextPiecesCaption(pfmMonths), QStringLiteral("для последующих месяцев"));
}
