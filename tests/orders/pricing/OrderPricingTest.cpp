// The price rows of an order's locations and the tariffs a calculation reads.
#include "../PricingFixture.h"

#include "orders/pricing/unOrderPricing.h"

#include <gtest/gtest.h>

namespace
{

// Checks how a stay becomes price rows: PrcPrice calls CalcPricing for days, hours and months with
// different rounding, guests and merging. The rows come back as parallel lists, in which one index
// stands for one row, together with what is left of the places. Two more tests put the same
// questions to TOrderTariffs, the tariff reader, and to the rooms table and expect equal answers.
// Dates are counted from this first day, which the month test takes as 1 January of a leap year.
constexpr TDateTime kPrcDay1 = BookingToday; // Monday

// ADay counts from 0: PrcAt(2, 9) is 9:00 on the third day.
TDateTime PrcAt(int ADay, int AHour, int AMinute = 0)
{
    return kPrcDay1 + ADay + EncodeTime(AHour, AMinute);
}

struct PrcRun {
    TOrderPricingRows Rows;
    // Holds the guests before the call and what CalcPricing leaves of them after it, which can be
    // below zero.
    int Places = 0;
};

PrcRun PrcPrice(PricingDataBase &ADb, const TIDs &ALocations, TDateTimePeriod APeriod,
                 int ATimeMode = otmDays, bool AUnion = true, int APlaces = 1,
                 const TIDs &AClients = {}, const QStringList &AAssocs = {}, int APriceNumber = 0)
{
    PrcRun run;
    run.Places = APlaces;
    ADb.orders->CalcPricing(ALocations, AClients, AAssocs, APeriod, run.Places, ATimeMode,
                            APriceNumber, AUnion, run.Rows);
    return run;
}

} // namespace

TEST(OrderPricing, DaysFollowTheDayRounding)
{
    struct Case {
        int RoundMode;
        TDateTimePeriod Period;
        bool Union;
        QList<double> Times;
    };
    // The first stay lasts 50 hours and gives two days: merged they are one row with Times 2,
    // unmerged two rows with Times 1. For the 47 hours, 999 drops the unfinished second day while
    // 1000 counts it in full.
    const Case cases[] = {
        // The 1st 10:00 to the 3rd 12:00: two days, merged at one price.
        {0, {PrcAt(0, 10), PrcAt(2, 12)}, true, {2}},
        {0, {PrcAt(0, 10), PrcAt(2, 12)}, false, {1, 1}},
        // 47 hours from 10:00: down to one day, up to two.
        {999, {PrcAt(0, 10), PrcAt(2, 9)}, false, {1}},
        {1000, {PrcAt(0, 10), PrcAt(2, 9)}, false, {1, 1}},
        // A same-day stay is one day.
        {0, {PrcAt(0, 14), PrcAt(0, 18)}, false, {1}},
    };
    for (const Case &c : cases) {
        PricingDataBase db;
        const TID room = db.AddRoom(QStringLiteral("101"));
        db.SetDayPrice(room, 3000);
        db.SetGen(&TGenTable::DayOrdersRoundMode, c.RoundMode);
        const PrcRun run = PrcPrice(db, {room}, c.Period, otmDays, c.Union);
        EXPECT_EQ(run.Rows.Times, c.Times) << c.RoundMode;
        for (int i = 0; i < run.Rows.Count(); ++i) {
            // Unmerged rows start one day apart. A merged row starts on the first day, so the same
            // check holds for it at i = 0.
            EXPECT_EQ(run.Rows.FromDates[i], kPrcDay1 + i) << c.RoundMode;
            // The price is that of one day in a merged row too: the length of the stay goes into
            // Times alone.
            EXPECT_EQ(run.Rows.Prices[i], TVariant(3000.0));
        }
    }
}

TEST(OrderPricing, HoursFollowTheHourRounding)
{
    struct Case {
        int RoundMode;
        double LastTimes;
    };
    // The stay lasts 2 hours 20 minutes, so just the last 20 minutes depend on the mode. With 15
    // they count as 30 minutes, the next multiple of 15; with -1 as they are, a third of an hour;
    // with 0 and 1000 as a full hour.
    const Case cases[] = {{15, 0.5}, {-1, 20.0 / 60}, {0, 1}, {1000, 1}};
    for (const Case &c : cases) {
        PricingDataBase db;
        const TID room = db.AddRoom(QStringLiteral("101"));
        db.SetTariff(db.rooms, db.rooms->PricePerHourField(0), room, kPrcDay1 - 10,
                     PricingDataBase::Packed(200));
        db.SetGen(&TGenTable::HourOrdersRoundMode, c.RoundMode);
        const PrcRun run = PrcPrice(db, {room}, {PrcAt(0, 10), PrcAt(0, 12, 20)}, otmHours, false);
        // The checks below read rows by index, so the test has to stop here if the count is wrong.
        ASSERT_EQ(run.Rows.Count(), 3) << c.RoundMode;
        EXPECT_EQ(run.Rows.Times[0], 1);
        EXPECT_EQ(run.Rows.Times[1], 1);
        EXPECT_NEAR(run.Rows.Times[2], c.LastTimes, 1e-9) << c.RoundMode;
        EXPECT_EQ(run.Rows.Prices[2], TVariant(200.0));
    }
}

TEST(OrderPricing, GuestsCountOnRoomsPricedPerGuest)
{
    PricingDataBase db;
    const TID perGuest = db.AddType(QStringLiteral("Хостел"), true);
    const TID dorm = db.AddRoom(QStringLiteral("Общий"), 4, perGuest);
    const TID single = db.AddRoom(QStringLiteral("101"), 0);
    const PrcRun run =
        PrcPrice(db, {dorm, single, QStringLiteral("MISSING")}, {PrcAt(0, 14), PrcAt(1, 12)}, otmDays,
              true, 3);
    // The unknown location gives no row and does not stop the others.
    EXPECT_EQ(run.Rows.DayLocations, TIDs({dorm, single}));
    // The dorm is priced per guest and counts all 3, while the plain room counts once. 3 - 3 - 1
    // leaves -1 in Places.
    EXPECT_EQ(run.Rows.Counts, QList<double>({3, 1}));
    EXPECT_EQ(run.Places, -1);
    // Without a tariff the price is empty.
    EXPECT_TRUE(run.Rows.Prices[0].IsNull());
}

TEST(OrderPricing, PinnedGuestsStandFirstOnePlaceEach)
{
    PricingDataBase db;
    const TID perGuest = db.AddType(QStringLiteral("Хостел"), true);
    const TID dorm = db.AddRoom(QStringLiteral("Общий"), 4, perGuest);
    const PrcRun run =
        PrcPrice(db, {dorm}, {PrcAt(0, 14), PrcAt(1, 12)}, otmDays, true, 2,
              {QStringLiteral("C1"), QStringLiteral("C2")},
              {dorm + QStringLiteral("#3"), dorm + QStringLiteral("#1")});
    // Both guests are pinned by texts of the form location#number, so each gets a row with a count
    // of 1. The room's further row follows with a count of 0 instead of being left out.
    EXPECT_EQ(run.Rows.DayLocations, TIDs({dorm, dorm, dorm}));
    EXPECT_EQ(run.Rows.Counts, QList<double>({1, 1, 0}));
    EXPECT_EQ(run.Places, -2);
}

TEST(OrderPricing, HandPricedOrdersHaveNoRows)
{
    PricingDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 3000);
    // The room has a day tariff, so it is the price number -1 that stops the rows. Places keeps
    // its 1, as no location took any.
    PrcRun run = PrcPrice(db, {room}, {PrcAt(0, 14), PrcAt(2, 12)}, otmDays, true, 1, {}, {}, -1);
    EXPECT_EQ(run.Rows.Count(), 0);
    EXPECT_TRUE(run.Rows.Prices.isEmpty() && run.Rows.FromDates.isEmpty());
    EXPECT_EQ(run.Places, 1);
}

TEST(OrderPricing, MonthsAreCalendarMonths)
{
    PricingDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetTariff(db.rooms, db.rooms->PricePerMonthField(0), room, kPrcDay1 - 10,
                 PricingDataBase::Packed(40000));
    // 1 January to 15 March: January, February, then half a month.
    const PrcRun run = PrcPrice(db, {room}, {PrcAt(0, 14), PrcAt(74, 12)}, otmMonths, false);
    ASSERT_EQ(run.Rows.Count(), 3);
    // Days 31 and 60 after 1 January are 1 February and 1 March, with 29 days in February: each
    // row starts on the first of its month, not after a fixed number of days.
    EXPECT_EQ(run.Rows.FromDates, QList<TDateTime>({kPrcDay1, kPrcDay1 + 31, kPrcDay1 + 60}));
    EXPECT_EQ(run.Rows.Times[0], 1);
    // The expected share is worked out from the dates alone, so the hours of arrival and departure
    // must not change the part month.
    EXPECT_EQ(run.Rows.Times[2], PeriodPiecesCount({kPrcDay1 + 60, kPrcDay1 + 74}, pfmMonths, 0, 0));
    // Merged, the three rows are one.
    EXPECT_EQ(PrcPrice(db, {room}, {PrcAt(0, 14), PrcAt(74, 12)}, otmMonths, true).Rows.Count(), 1);
}

// A record's rows without a date follow the tariff table's rule in the
// calculation too: such a row gives way to any row after it.
TEST(OrderPricing, TheTariffReaderFollowsTheTableForRowsWithoutADate)
{
    PricingDataBase db;
    const TID type = db.AddType(QStringLiteral("Стандарт"));
    const TID room = db.AddRoom(QStringLiteral("201"), 2, type);
    // Date 0 stands for no date. Number 0 gets two such rows, number 1 gets one and then a dated
    // row, so both kinds of follower are covered.
    db.SetTariff(db.rooms, db.rooms->PricePerDayField(0), room, 0, PricingDataBase::Packed(1000));
    db.SetTariff(db.rooms, db.rooms->PricePerDayField(0), room, 0, PricingDataBase::Packed(1100));
    db.SetTariff(db.rooms, db.rooms->PricePerDayField(1), room, 0, PricingDataBase::Packed(1200));
    db.SetTariff(db.rooms, db.rooms->PricePerDayField(1), room, kPrcDay1 - 10,
                 PricingDataBase::Packed(1300));
    TOrderTariffs tariffs(db.rooms);
    // The reader and the table both price the current room, so it has to be located before either
    // is asked.
    ASSERT_TRUE(db.rooms->Locate(room));
    for (int number : {0, 1})
        for (int day : {-20, 0}) {
            // Day -20 lies before the dated row of day -10, and day 0 after it. The expected price
            // is asked from the rooms table instead of being typed in, which holds the two to one
            // rule.
            const TDateTime on = kPrcDay1 + day;
            EXPECT_EQ(tariffs.RoomDayPrice(db.rooms, number, on, on, on),
                      db.rooms->ActualPricePerDayForCurrentRoom(number, on, on, on))
                << number << " " << day;
        }
}

// The calculation's tariff reader answers what the rooms table answers, and
// parses each tariff text once.
TEST(OrderPricing, TheTariffReaderAnswersAsTheRoomsTable)
{
    PricingDataBase db;
    const TID type = db.AddType(QStringLiteral("Комфорт"));
    const TID room = db.AddRoom(QStringLiteral("101"), 2, type);
    // This room gets no tariffs of its own, so its prices have to come from the type.
    const TID bare = db.AddRoom(QStringLiteral("102"), 2, type);
    TPricesTableDateItem week;
    week.Week = true;
    // WeekValues is filled from index 1 to 7; 6 and 7 get the higher price.
    for (int day = 1; day <= 7; ++day)
        week.WeekValues[size_t(day)] = TVariant(day >= 6 ? 4000.0 : 3000.0);
    db.SetTariff(db.types, db.types->PricePerDayField(0), type, kPrcDay1 - 100,
                 week.AsPackedString());
    db.SetTariff(db.types, db.types->PricePerDayField(2), type, kPrcDay1 - 100,
                 PricingDataBase::Packed(2500));
    // The room's own tariffs start on days 5 and 9, so the 14 days tested cover the time before,
    // between and after these starts.
    db.SetTariff(db.rooms, db.rooms->PricePerDayField(0), room, kPrcDay1 + 5,
                 PricingDataBase::Packed(3500));
    db.SetTariff(db.rooms, db.rooms->PricePerDayField(0), room, kPrcDay1 + 9,
                 PricingDataBase::Packed(3600));
    // Read record by record, and read for all records in one pass.
    for (bool prefetch : {false, true}) {
        // A new reader for each pass, so that ParsedCount starts afresh and the second pass cannot
        // profit from what the first has read.
        TOrderTariffs tariffs(db.rooms);
        // The type is listed with the rooms, since their prices can come from its tariffs.
        if (prefetch)
            tariffs.Prefetch({room, bare, type});
        // Numbers 3 and -1 have no tariff here: the reader has to agree with the table on those as
        // well.
        for (const TID &id : {room, bare})
            for (int number : {0, 2, 3, -1})
                for (int day = 0; day < 14; ++day) {
                    ASSERT_TRUE(db.rooms->Locate(id));
                    const TDateTime on = kPrcDay1 + day;
                    EXPECT_EQ(
                        tariffs.RoomDayPrice(db.rooms, number, on, kPrcDay1, kPrcDay1 + 13),
                        db.rooms->ActualPricePerDayForCurrentRoom(number, on, kPrcDay1,
                                                                  kPrcDay1 + 13))
                        << number << " " << day << " " << prefetch;
                }
        // Four tariff texts were stored, two for the type and two for the room. The loops ask for
        // 2 × 4 × 14 = 112 prices, yet the count stays at 4, with prefetch or without.
        EXPECT_EQ(tariffs.ParsedCount(), 4);
    }
}
