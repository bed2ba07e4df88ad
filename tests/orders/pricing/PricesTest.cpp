// Tariffs: the packed text and the value of one piece of a period.
#include "../../base/TestLog.h"
#include "base/values/cuDateTime.h"
#include "orders/pricing/unPrices.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// 2024-01-01, a Monday (a plain number: no static initialisation order).
constexpr TDateTime kPricesMonday = 45292;

// The period's end is the last day itself, not the day after it: seven days from a Monday end on
// the Sunday. ACount is therefore the number of day pieces in the period.
TDateTimePeriod Days(TDateTime AFirst, int ACount)
{
    return {AFirst, AFirst + ACount - 1};
}

// A null result becomes NaN, because a plain double could not tell "no value" from a price of 0.
// Tests that expect no value check for it with isnan.
double ValueOfDay(const TPricesTableDateItem &AItem, const TDateTimePeriod &APeriod, int AIndex)
{
    // The last two arguments are a piece index and a count for lookups without dates. Here the
    // piece follows from the dates, so they are passed as -1 and 0.
    const TVariant v = AItem.ValueOn(APeriod, APeriod.Start + AIndex, pfmDays, -1, 0);
    return v.IsNull() ? std::nan("") : v.AsFloat();
}

// The returned pointer is the item inside ADate, so a caller can set further fields after adding
// it and the date item sees them.
TPricesTableValueItem *AddItem(TPricesTableDateItem &ADate, TPricesTableValueItemKind AKind,
                               int APieces, double AValue)
{
    TPricesTableValueItem *item = ADate.AddValueItem();
    item->Kind = AKind;
    item->Pieces = APieces;
    item->Value = TVariant(AValue);
    return item;
}

} // namespace

// ------------------------------------------------------------ packed text

TEST(PricesPackedText, WritesParamsInTheirOrderWithShortestNumbers)
{
    TPricesTableDateItem date;
    date.Value = TVariant(1500.5);
    // Bounds, ignored weekdays and NextDaysOnly appear in the text only when set, as the second
    // item shows by lacking them. ValueIsPercent, ApplyMode and NextItemsMode are written for
    // every item, even at their defaults.
    TPricesTableValueItem *more = AddItem(date, pikMoreThanPieces, 7, 1200);
    more->NextPiecesOnly = true;
    more->WeekDaysIgnored[6] = true;
    more->PieceIndexFrom = 1;
    more->ToHour = 20;
    more->ApplyMode = pamLowOnly;
    more->NextItemsMode = pnimContinue;
    TPricesTableValueItem *th = AddItem(date, pikThPiece, 3, 10);
    th->ValueIsPercent = true;
    // This item gets no Value, and the expected text has no Value attribute for it: a null value
    // is left out, not written as 0 or as an empty string.
    TPricesTableValueItem *week = date.AddValueItem();
    week->Kind = pikAllWeekDaysUsed;
    week->WeekDaysUsed[6] = true;
    week->WeekDaysUsed[7] = true;
    week->Pieces = 5; // not written for this kind
    TPricesTableValueItem *custom = date.AddValueItem();
    custom->Kind = pikCustom;
    custom->Formula = QStringLiteral("{COUNT}*2");
    custom->Value = TVariant(0.25);

    EXPECT_EQ(date.AsPackedString(),
              QStringLiteral("<Prices Value=\"1500.5\">\r\n"
                             "\t<Item Kind=\"0\" WI6=\"1\" PieceIndexFrom=\"1\" ToHour=\"20\" "
                             "Days=\"7\" NextDaysOnly=\"1\" Value=\"1200\" ValueIsPercent=\"0\" "
                             "ApplyMode=\"1\" NextItemsMode=\"1\"/>\r\n"
                             "\t<Item Kind=\"1\" Days=\"3\" Value=\"10\" ValueIsPercent=\"1\" "
                             "ApplyMode=\"0\" NextItemsMode=\"0\"/>\r\n"
                             "\t<Item Kind=\"2\" W6=\"1\" W7=\"1\" ValueIsPercent=\"0\" "
                             "ApplyMode=\"0\" NextItemsMode=\"0\"/>\r\n"
                             "\t<Item Kind=\"3\" Formula=\"{COUNT}*2\" Value=\"0.25\" "
                             "ValueIsPercent=\"0\" ApplyMode=\"0\" NextItemsMode=\"0\"/>\r\n"
                             "</Prices>"));

    // Comparing the two packed texts checks all that is written, but it cannot notice what the
    // text omits. The field checks below cover that: the third item had Pieces 5, which was not
    // written, so it reads back as 10.
    TPricesTableDateItem back;
    back.SetAsPackedString(date.AsPackedString());
    EXPECT_EQ(back.AsPackedString(), date.AsPackedString());
    ASSERT_EQ(back.ValueItemCount(), 4);
    EXPECT_TRUE(back.ValueItems(0)->NextPiecesOnly);
    EXPECT_TRUE(back.ValueItems(0)->WeekDaysIgnored[6]);
    EXPECT_EQ(back.ValueItems(0)->ApplyMode, pamLowOnly);
    EXPECT_EQ(back.ValueItems(1)->Pieces, 3);
    EXPECT_EQ(back.ValueItems(2)->Pieces, 10); // not stored: the default
    EXPECT_TRUE(back.ValueItems(2)->WeekDaysUsed[7]);
    EXPECT_EQ(back.ValueItems(3)->Formula, QStringLiteral("{COUNT}*2"));
}

TEST(PricesPackedText, WeekValuesAndEmptyValuesWriteNothingMore)
{
    TPricesTableDateItem date;
    // Week selects which base values are written: the weekday attributes replace Value, and
    // weekdays without a value are skipped.
    date.Week = true;
    date.Value = TVariant(99.0); // not written while Week is set
    date.WeekValues[1] = TVariant(1000.0);
    // The two extremes pin the number format: a small value uses an exponent without padding
    // zeros, and a twelve-digit one stays in plain digits.
    date.WeekValues[6] = TVariant(1e-7);
    date.WeekValues[7] = TVariant(123456789012.0);
    EXPECT_EQ(date.AsPackedString(),
              QStringLiteral("<Prices Week=\"1\" W1=\"1000\" W6=\"1E-7\" W7=\"123456789012\"/>"));

    TPricesTableDateItem empty;
    EXPECT_EQ(empty.AsPackedString(), QStringLiteral("<Prices/>"));
}

TEST(PricesPackedText, ReadsValuesAndDefaults)
{
    struct Case {
        const char16_t *Text;
        bool Week;
        TVariant Value;
        TVariant Monday;
    };
    // A comma is accepted as the decimal sign, and the root element's name does not matter. Empty
    // text and an empty attribute give null, while text that is no number gives 0. Week counts as
    // set for "1" but not for "yes", and once it is set the plain Value is not read.
    const Case cases[] = {
        {u"", false, TVariant(), TVariant()},
        {u"<Prices Value=\"1,5\"/>", false, TVariant(1.5), TVariant()},
        {u"<X Value=\"1.000,25\"/>", false, TVariant(0.0), TVariant()}, // no number: 0
        {u"<Prices Value=\"abc\"/>", false, TVariant(0.0), TVariant()},
        {u"<Prices Value=\"\"/>", false, TVariant(), TVariant()},
        {u"<Prices Week=\"1\" Value=\"5\" W1=\"7\"/>", true, TVariant(), TVariant(7.0)},
        {u"<Prices Week=\"yes\" Value=\"5\" W1=\"7\"/>", false, TVariant(5.0), TVariant()},
    };
    for (const Case &c : cases) {
        TPricesTableDateItem date;
        // An item is added before reading so that the final count of 0 proves that
        // SetAsPackedString drops earlier items, even for an empty text.
        date.AddValueItem();
        date.SetAsPackedString(QString::fromUtf16(c.Text));
        EXPECT_EQ(date.Week, c.Week) << QString::fromUtf16(c.Text).toStdString();
        EXPECT_EQ(date.Value, c.Value) << QString::fromUtf16(c.Text).toStdString();
        EXPECT_EQ(date.WeekValues[1], c.Monday) << QString::fromUtf16(c.Text).toStdString();
        EXPECT_EQ(date.ValueItemCount(), 0);
    }
}

TEST(PricesPackedText, EveryChildIsAnItemAndBadNumbersKeepDefaults)
{
    TPricesTableDateItem date;
    // The child element's name is not checked, so Other becomes an item too. Its unknown Kind and
    // ApplyMode are passed over one by one, and the valid attributes beside them still apply:
    // NextItemsMode, Days of 4 and Value of 2.
    date.SetAsPackedString(
        QStringLiteral("<Prices><Item Kind=\"1\"/><Other Kind=\"9\" ApplyMode=\"5\" "
                       "NextItemsMode=\"1\" Days=\"4\" Value=\"2\"/><Item Kind=\"3\"/></Prices>"));
    ASSERT_EQ(date.ValueItemCount(), 3);
    EXPECT_EQ(date.ValueItems(0)->Kind, pikThPiece);
    // An absent Days leaves the default of 10, and an absent Value leaves null instead of 0.
    EXPECT_EQ(date.ValueItems(0)->Pieces, 10);
    EXPECT_TRUE(date.ValueItems(0)->Value.IsNull());
    // An unknown kind or mode keeps the item's default.
    EXPECT_EQ(date.ValueItems(1)->Kind, pikMoreThanPieces);
    EXPECT_EQ(date.ValueItems(1)->Pieces, 4);
    EXPECT_EQ(date.ValueItems(1)->ApplyMode, pamAppy);
    EXPECT_EQ(date.ValueItems(1)->NextItemsMode, pnimContinue);
    EXPECT_EQ(date.ValueItems(1)->Value, TVariant(2.0));
    EXPECT_EQ(date.ValueItems(2)->Kind, pikCustom);
}

// ------------------------------------------------------------ lookups

TEST(PricesValueOn, BaseValueByWeekdayAndRounding)
{
    TPricesTableDateItem date;
    date.Week = true;
    date.WeekValues[1] = TVariant(100.005);
    date.WeekValues[6] = TVariant(200.0);
    const TDateTimePeriod week = Days(kPricesMonday, 7);
    EXPECT_DOUBLE_EQ(ValueOfDay(date, week, 0), 100.01); // halves away from zero
    // A weekday without a value yields null. It does not borrow the value of a neighbouring day
    // and does not become 0.
    EXPECT_TRUE(std::isnan(ValueOfDay(date, week, 1)));  // Tuesday has no value
    EXPECT_DOUBLE_EQ(ValueOfDay(date, week, 5), 200.0);
}

TEST(PricesValueOn, ContinuingItemsAreRoundedBreakingOnesAreNot)
{
    // Both passes differ only in NextItemsMode. A continuing item lets the calculation run on to
    // its final rounding, so 33.333 becomes 33.33. A breaking item ends it at once and its value
    // comes back as stored.
    for (bool continues : {true, false}) {
        TPricesTableDateItem date;
        date.Value = TVariant(50.0);
        AddItem(date, pikMoreThanPieces, 1, 33.333)->NextItemsMode =
            continues ? pnimContinue : pnimBreak;
        EXPECT_DOUBLE_EQ(ValueOfDay(date, Days(kPricesMonday, 1), 0), continues ? 33.33 : 33.333);
    }
}

TEST(PricesValueOn, NOrMoreNights)
{
    struct Case {
        bool NextOnly;
        int Nights;
        QList<double> Expected;
    };
    // With NextOnly the reduced price applies only to nights beyond the first seven, so a stay of
    // 7 gets none and a stay of 8 gets it on the last night alone. Without it, reaching seven
    // nights reprices the whole stay, the first night included.
    const Case cases[] = {
        {true, 6, {100, 100, 100, 100, 100, 100}},
        {true, 7, {100, 100, 100, 100, 100, 100, 100}},
        {true, 8, {100, 100, 100, 100, 100, 100, 100, 80}},
        {false, 6, {100, 100, 100, 100, 100, 100}},
        {false, 7, {80, 80, 80, 80, 80, 80, 80}},
    };
    for (const Case &c : cases) {
        TPricesTableDateItem date;
        date.Value = TVariant(100.0);
        AddItem(date, pikMoreThanPieces, 7, 80)->NextPiecesOnly = c.NextOnly;
        const TDateTimePeriod stay = Days(kPricesMonday, c.Nights);
        // Each night is looked up separately but with the whole stay as the period, because the
        // item's condition depends on the total number of nights.
        for (int i = 0; i < c.Nights; ++i)
            EXPECT_DOUBLE_EQ(ValueOfDay(date, stay, i), c.Expected[i])
                << "nights " << c.Nights << " night " << i;
    }
}

TEST(PricesValueOn, EveryNthNightAndIndexBounds)
{
    TPricesTableDateItem date;
    date.Value = TVariant(100.0);
    // The count is one-based, so with Pieces of 3 the matching indexes are 2, 5 and 8. The tenth
    // night starts a new group and keeps the base price.
    AddItem(date, pikThPiece, 3, 0);
    const TDateTimePeriod stay = Days(kPricesMonday, 10);
    QList<double> got;
    for (int i = 0; i < 10; ++i)
        got.append(ValueOfDay(date, stay, i));
    EXPECT_EQ(got, (QList<double>{100, 100, 0, 100, 100, 0, 100, 100, 0, 100}));

    TPricesTableDateItem bounded;
    bounded.Value = TVariant(100.0);
    TPricesTableValueItem *item = AddItem(bounded, pikMoreThanPieces, 1, 70);
    // Both bounds are zero-based and inclusive: 1 to 2 covers the second and third nights, and the
    // nights on either side stay at 100.
    item->PieceIndexFrom = 1;
    item->PieceIndexTo = 2;
    got.clear();
    for (int i = 0; i < 4; ++i)
        got.append(ValueOfDay(bounded, stay, i));
    EXPECT_EQ(got, (QList<double>{100, 70, 70, 100}));
}

TEST(PricesValueOn, EveryNthWithNoPositiveNNeverMatchesAndWarns)
{
    for (int pieces : {0, -2}) {
        // The log is created anew in each pass, so the warning for 0 cannot satisfy the check for
        // -2.
        TestLog log;
        TPricesTableDateItem date;
        date.Value = TVariant(100.0);
        AddItem(date, pikThPiece, pieces, 5);
        // Index 2 is the third night of three. With no positive step the item is passed over, and
        // the base value of 100 is still returned instead of an error.
        EXPECT_DOUBLE_EQ(ValueOfDay(date, Days(kPricesMonday, 3), 2), 100.0);
        EXPECT_TRUE(log.Text().contains(QStringLiteral(";W;Prices.ValueOn"))) << pieces;
    }
    // A stored text with Days="0" reads as such an item.
    TPricesTableDateItem stored;
    stored.SetAsPackedString(QStringLiteral("<Prices Value=\"9\"><Item Kind=\"1\" Days=\"0\" "
                                            "Value=\"1\"/></Prices>"));
    EXPECT_DOUBLE_EQ(ValueOfDay(stored, Days(kPricesMonday, 2), 1), 9.0);
}

TEST(PricesValueOn, ApplyModesOfContinuingMatches)
{
    struct Case {
        TPricesTableValueItemApplyMode Mode;
        double Second;
        double Expected;
    };
    const Case cases[] = {
        {pamLowOnly, 120, 100}, {pamLowOnly, 80, 80}, {pamHighOnly, 120, 120},
        {pamHighOnly, 80, 100}, {pamAppy, 120, 120},
    };
    for (const Case &c : cases) {
        TPricesTableDateItem date;
        // The base is 500, far from both item values, to show what the second item is compared
        // with. In the first case 120 is below 500 but not below the 100 set by the first item, so
        // a low-only item leaves 100 in place.
        date.Value = TVariant(500.0);
        // The first item has to continue, or the calculation would end at 100 and the second
        // item's mode would never be tried.
        AddItem(date, pikMoreThanPieces, 1, 100)->NextItemsMode = pnimContinue;
        TPricesTableValueItem *second = AddItem(date, pikMoreThanPieces, 1, c.Second);
        second->ApplyMode = c.Mode;
        second->NextItemsMode = pnimContinue;
        EXPECT_DOUBLE_EQ(ValueOfDay(date, Days(kPricesMonday, 1), 0), c.Expected) << c.Mode;
    }
}

TEST(PricesValueOn, PercentWeekdaysAndSkippedDays)
{
    TPricesTableDateItem date;
    date.Value = TVariant(200.0);
    // Weekend nights are 150 % when the stay holds both Saturday and Sunday.
    TPricesTableValueItem *weekend = date.AddValueItem();
    weekend->Kind = pikAllWeekDaysUsed;
    weekend->WeekDaysUsed[6] = true;
    weekend->WeekDaysUsed[7] = true;
    // The value is a percentage of the base: 150 % of 200 gives the 300 expected on Saturday.
    weekend->Value = TVariant(150.0);
    weekend->ValueIsPercent = true;
    // An ignored weekday loses the item's price but still counts towards the condition. In the
    // full week Sunday stays at 200, yet its presence is what lets Saturday cost 300.
    weekend->WeekDaysIgnored[7] = true; // but not on Sundays

    const TDateTimePeriod full = Days(kPricesMonday, 7);
    EXPECT_DOUBLE_EQ(ValueOfDay(date, full, 4), 200.0); // Friday
    EXPECT_DOUBLE_EQ(ValueOfDay(date, full, 5), 300.0); // Saturday
    EXPECT_DOUBLE_EQ(ValueOfDay(date, full, 6), 200.0); // Sunday skipped
    // This stay ends on Saturday, so one of the two required weekdays is missing and even Saturday
    // falls back to 200.
    const TDateTimePeriod noSunday = Days(kPricesMonday, 6);
    EXPECT_DOUBLE_EQ(ValueOfDay(date, noSunday, 5), 200.0);
}

TEST(PricesValueOn, HourWindowOfTheFirstDay)
{
    // Hourly: 500 an hour; 300 when at least 3 hours fall between 9:00 and 18:00.
    TPricesTableDateItem date;
    date.Value = TVariant(500.0);
    TPricesTableValueItem *day = AddItem(date, pikMoreThanPieces, 3, 300);
    day->FromHour = 9;
    day->ToHour = 18;
    // The dates are passed whole, with their times, because in hour mode both the piece and the
    // window are worked out from the time of day.
    auto at = [&](TDateTime AFrom, TDateTime ATo, TDateTime AOn) {
        return date.ValueOn({AFrom, ATo}, AOn, pfmHours, -1, 0).AsFloat();
    };
    const TDateTime h = 1.0 / 24;
    // All four hours from 10:00 to 14:00 lie inside the window, which meets the minimum of 3. In
    // the next case only 16:00 to 18:00 does, so even an hour inside the window costs 500.
    EXPECT_DOUBLE_EQ(at(kPricesMonday + 10 * h, kPricesMonday + 14 * h, kPricesMonday + 11 * h), 300.0);
    EXPECT_DOUBLE_EQ(at(kPricesMonday + 16 * h, kPricesMonday + 20 * h, kPricesMonday + 16 * h), 500.0); // 2 h in
    EXPECT_DOUBLE_EQ(at(kPricesMonday + 10 * h, kPricesMonday + 14 * h, kPricesMonday + 8 * h), 500.0);  // before
}

TEST(PricesValueOn, FormulasDecideOrStepAside)
{
    TestLog log;
    struct Case {
        const char16_t *Formula;
        double Expected;
        bool Logged;
    };
    // Each formula is evaluated for the second night, a Tuesday, of a three-night stay. INDEX is
    // one-based, so it equals 2 and half of 120 is 60. COUNT is 3 and WEEKDAY is 2, which makes
    // 32. A false result passes to the next item without a log entry, a text or an unknown name
    // does so with one, and a true result counts as the number 1.
    const Case cases[] = {
        {u"ЕСЛИ({INDEX}=2;{DEFVALUE}/2;ЛОЖЬ)", 60, false}, // index 1 is the second night
        {u"ЛОЖЬ", 70, false},
        {u"\"дорого\"", 70, true},
        {u"ИСТИНА", 1, false},
        {u"{COUNT}*10+{WEEKDAY}", 32, false},
        {u"{FINISHDATE}-{STARTDATE}", 2, false},
        {u"{NOSUCH}", 70, true},
    };
    for (const Case &c : cases) {
        TPricesTableDateItem date;
        date.Value = TVariant(120.0);
        TPricesTableValueItem *custom = date.AddValueItem();
        custom->Kind = pikCustom;
        custom->Formula = QString::fromUtf16(c.Formula);
        // This item follows the formula and matches every night. A result of 70 therefore means
        // that the formula stepped aside, while any other expected value shows that a formula with
        // a result ends the search.
        AddItem(date, pikMoreThanPieces, 1, 70);
        // One log serves all the cases, so a case is judged by whether the text grew, not by
        // whether it is empty.
        const int before = int(log.Text().size());
        EXPECT_DOUBLE_EQ(ValueOfDay(date, Days(kPricesMonday, 3), 1), c.Expected)
            << custom->Formula.toStdString();
        EXPECT_EQ(log.Text().size() > before, c.Logged) << custom->Formula.toStdString();
    }
}

TEST(PricesValueOn, ThingsAndMonths)
{
    TPricesTableDateItem date;
    date.Value = TVariant(10.0);
    AddItem(date, pikThPiece, 2, 0);
    // Things have no dates: the period is empty and the piece comes from the explicit index and
    // count. Index 1 of 4 is the second thing and is free, and index 2 is the third at full price.
    EXPECT_DOUBLE_EQ(date.ValueOn({}, kPricesMonday, pfmThings, 1, 4).AsFloat(), 0.0);
    EXPECT_DOUBLE_EQ(date.ValueOn({}, kPricesMonday, pfmThings, 2, 4).AsFloat(), 10.0);
    // Month pieces are whole 30.4375-day spans: the 2nd month starts 31 days in.
    const TDateTimePeriod year = {kPricesMonday, kPricesMonday + 365};
    EXPECT_DOUBLE_EQ(date.ValueOn(year, kPricesMonday + 30, pfmMonths, -1, 0).AsFloat(), 10.0);
    EXPECT_DOUBLE_EQ(date.ValueOn(year, kPricesMonday + 31, pfmMonths, -1, 0).AsFloat(), 0.0);
}

TEST(PricesPieces, CountsOfAPeriod)
{
    const TDateTimePeriod p61 = {kPricesMonday, kPricesMonday + 61.0 / 1440};
    struct Case {
        int HourMode;
        double Expected;
    };
    // For 61 minutes, modes 0 and 1000 count each started hour in full, giving 2, and -1 keeps the
    // exact fraction. The other modes here round up to a step in minutes: 30 gives 90 minutes, 10
    // gives 70, and 1 leaves 61.
    const Case cases[] = {{0, 2},    {1000, 2},       {-1, 61.0 / 60},
                          {30, 1.5}, {10, 70.0 / 60}, {1, 61.0 / 60}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(PeriodPiecesCount(p61, pfmHours, 0, c.HourMode), c.Expected) << c.HourMode;
    // A started day counts in full, so 2.5 days make 3.
    EXPECT_DOUBLE_EQ(PeriodPiecesCount({kPricesMonday, kPricesMonday + 2.5}, pfmDays, 999, 0), 3);
    // Two months of 30.4375 days are 60.875 days, so day 61 has already started a third one.
    EXPECT_DOUBLE_EQ(PeriodPiecesCount({kPricesMonday, kPricesMonday + 61}, pfmMonths, 0, 0), 3);
    EXPECT_DOUBLE_EQ(PeriodPiecesCount({kPricesMonday, kPricesMonday + 1}, pfmThings, 0, 0), 0);
}

TEST(PricesFormula, OffersItsSixVariables)
{
    TTlmPricesFormula formula(nullptr);
    QStringList names;
    formula.GetLinkNames(names);
    ASSERT_EQ(names.size(), 6);
    // Each entry holds the variable's name and its description, joined by the character with code
    // 1. The check by position also fixes INDEX as the fourth name offered.
    EXPECT_EQ(names[3], QStringLiteral("INDEX") + QChar(1) +
                            QStringLiteral("Индекс текущей единицы, по которой идет расчет."));
}
