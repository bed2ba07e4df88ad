// The tariff table: the row valid on a date, and the price-list fields
// reading through it.
#include "../PricesFixture.h"

#include <gtest/gtest.h>

namespace
{
using PricesFixture::kJan1;
using PricesFixture::PricesDataBase;
} // namespace

TEST(PricesTable, TheLatestRowNotAfterTheDateWins)
{
    PricesDataBase db;
    EXPECT_EQ(db.prices->TableName(), QStringLiteral("Prices"));
    EXPECT_EQ(db.prices->CharName(), QStringLiteral("T"));
    EXPECT_EQ(db.prices->TableCaption(), QStringLiteral("Тарифы"));
    TTlmPricesField *price = db.rooms->Price;
    const TID room = QStringLiteral("R1");
    // Rows go in out of date order, so the lookup has to compare dates instead of taking the last
    // row added.
    db.AddPrice(price, room, kJan1 + 10, 300);
    db.AddPrice(price, room, kJan1, 100);
    db.AddPrice(price, room, kJan1 + 10, 333); // same date, later row: loses
    db.AddPrice(price, QStringLiteral("R2"), kJan1 + 5, 999);
    // This row and the one for R2 start on day 5, between the 100 and 300 rows. A lookup that
    // ignored the room or the field would return 999 or 888 for day 9 instead of 100.
    db.AddPrice(db.rooms->HourPrice, room, kJan1 + 5, 888);

    struct Case {
        TDateTime On;
        TVariant Expected;
    };
    // The offsets probe both sides of each change: day -1 precedes the first row and gives null,
    // day 9 still reads 100, day 10 switches to 300, and day 400 shows that the last row has no
    // end.
    const Case cases[] = {
        {kJan1 - 1, TVariant()},       {kJan1, TVariant(100.0)},       {kJan1 + 9, TVariant(100.0)},
        {kJan1 + 10, TVariant(300.0)}, {kJan1 + 400, TVariant(300.0)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(price->ValueOnDate(room, c.On), c.Expected) << c.On - kJan1;
    EXPECT_TRUE(price->ValueOnDate(QStringLiteral("R3"), kJan1 + 20).IsNull());
    // FindPeriodValues returns the row's packed text, not a number, so the stored 888 comes back
    // as an element.
    EXPECT_EQ(db.prices->FindPeriodValues(db.rooms, db.rooms->HourPrice, room, kJan1 + 5),
              QStringLiteral("<Prices Value=\"888\"/>"));
}

TEST(PricesTable, RowsWithoutADateAreReplacedByAnyLaterOne)
{
    PricesDataBase db;
    const TID room = QStringLiteral("R1");
    db.AddPrice(db.rooms->Price, room, 0, 50);
    EXPECT_EQ(db.rooms->Price->ValueOnDate(room, kJan1), TVariant(50.0));
    // Among rows with date 0 the later one wins, so 60 replaces 50. This is the reverse of two
    // rows sharing a real date, where the first one stays.
    db.AddPrice(db.rooms->Price, room, 0, 60);
    EXPECT_EQ(db.rooms->Price->ValueOnDate(room, kJan1), TVariant(60.0));
    // A dated row takes over only from its own day: January 1 still reads the undated 60, and
    // January 2 reads 70.
    db.AddPrice(db.rooms->Price, room, kJan1 + 1, 70);
    EXPECT_EQ(db.rooms->Price->ValueOnDate(room, kJan1), TVariant(60.0));
    EXPECT_EQ(db.rooms->Price->ValueOnDate(room, kJan1 + 1), TVariant(70.0));
}

TEST(PricesTable, CurrentRecordPeriodsAndDayOverrides)
{
    PricesDataBase db;
    db.BeginTransaction(etpNormal);
    const TID room = AddRecord(db.rooms, [&] { db.rooms->NameField()->SetValue("101"); });
    db.EndTransaction();

    // Weekends cost more; nights 3 and on of a stay cost 90.
    TPricesTableDateItem item;
    // With Week set, the base value comes from WeekValues, indexed from 1 for Monday to 7 for
    // Sunday.
    item.Week = true;
    for (int d = 1; d <= 7; ++d)
        item.WeekValues[d] = TVariant(d >= 6 ? 150.0 : 100.0);
    TPricesTableValueItem *long_stay = item.AddValueItem();
    // Piece indexes start at 0, so 2 is the third night. Pieces of 1 lets the item match whatever
    // the length of the stay.
    long_stay->PieceIndexFrom = 2;
    long_stay->Pieces = 1;
    long_stay->Value = TVariant(90.0);
    db.AddPrice(db.rooms->Price, room, kJan1, item.AsPackedString());

    // The calls below take no room id. They read the price of the current record, so the room has
    // to be located first.
    db.rooms->Locate(room);
    // The nights are Friday at 100, Saturday at 150 and Sunday at 90: on the third night the
    // long-stay item replaces the weekend's 150.
    const TDateTime friday = kJan1 + 4;
    EXPECT_EQ(db.rooms->Price->GetAsValueOnDateInDaysPeriod(friday, friday + 3, friday),
              TVariant(100.0));
    EXPECT_EQ(db.rooms->Price->GetAsValueOnDateInDaysPeriod(friday, friday + 3, friday + 1),
              TVariant(150.0));
    EXPECT_EQ(db.rooms->Price->GetAsValueOnDateInDaysPeriod(friday, friday + 3, friday + 2),
              TVariant(90.0));

    // The days table prices a Wednesday holiday as a Sunday.
    TDaysTable *days = Days();
    const TDateTime holiday = kJan1 + 2;
    db.BeginTransaction(etpNormal);
    AddRecord(days, [&] {
        days->Date()->SetValue(holiday);
        days->OverrideWeekDay()->SetValue(7);
    });
    db.EndTransaction();
    // January 3 is priced through WeekValues[7], giving 150, although the tariff itself was not
    // touched. The Thursday after it has no override and keeps 100.
    EXPECT_EQ(db.rooms->Price->GetAsValueOnDate(holiday), TVariant(150.0));
    EXPECT_EQ(db.rooms->Price->GetAsValueOnDate(holiday + 1), TVariant(100.0));
}

TEST(PricesTable, HourAndMonthPeriods)
{
    PricesDataBase db;
    const TID room = QStringLiteral("R1");
    TPricesTableDateItem item;
    item.Value = TVariant(500.0);
    TPricesTableValueItem *third = item.AddValueItem();
    third->Kind = pikThPiece;
    third->Pieces = 3;
    third->Value = TVariant(0.0);
    // The same packed text is stored for both fields, so only the lookup called decides whether a
    // piece is an hour or a month.
    db.AddPrice(db.rooms->HourPrice, room, kJan1, item.AsPackedString());
    db.AddPrice(db.rooms->Price, room, kJan1, item.AsPackedString());

    const TDateTime h = 1.0 / 24;
    // Pieces count from 18:00: 19:00 begins the second hour and costs 500, 20:00 begins the third
    // and is free.
    const TDateTimePeriod evening{kJan1 + 18 * h, kJan1 + 23 * h};
    EXPECT_EQ(db.rooms->HourPrice->ValueOnDateInHoursPeriod(room, evening, kJan1 + 19 * h),
              TVariant(500.0));
    EXPECT_EQ(db.rooms->HourPrice->ValueOnDateInHoursPeriod(room, evening, kJan1 + 20 * h),
              TVariant(0.0));
    // Before the tariff's first day there is nothing, whatever the time.
    EXPECT_TRUE(
        db.rooms->HourPrice->ValueOnDateInHoursPeriod(room, {kJan1 - 1, kJan1}, kJan1 - 1 + 20 * h)
            .IsNull());
    // Day 62 divided by 30.4375 is about 2.04, so it lies in the third month, which is free. Day
    // 31 gives about 1.02, the second month, at 500.
    EXPECT_EQ(db.rooms->Price->ValueOnDateInMonthsPeriod(room, kJan1, kJan1 + 100, kJan1 + 62),
              TVariant(0.0));
    EXPECT_EQ(db.rooms->Price->ValueOnDateInMonthsPeriod(room, kJan1, kJan1 + 100, kJan1 + 31),
              TVariant(500.0));
}
