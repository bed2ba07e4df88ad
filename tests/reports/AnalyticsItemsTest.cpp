// The items and services tables of the analytics section: working and
// repair days, the received money of each day of a stay, and services
// spread over the days of their order that fall in the period.
#include "ReportsFixture.h"

#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "reports/analytics/unAnalyticsItems.h"

#include <gtest/gtest.h>

#include <map>

namespace Analytics
{
namespace
{

// Checks how stays, repairs and services are spread over rooms, room categories and days of a
// period. The fixture makes two rooms of one category and backdates them, each test adds orders
// around this date, and a fill function then writes the report tables for a given period. The
// amounts expected are the part of an order that belongs to one room and to the days inside the
// period, so the same order can give different figures for different periods.
constexpr TDateTime kFeb1 = ChessToday - 37; // 2026-02-01

class AnalyticsItemsTest : public ::testing::Test
{
protected:
    // Declared before the rooms and tables because their initialisers need it, and destroyed after
    // them.
    ReportsDataBase db;
    TID standard = db.AddType(QStringLiteral("Стандарт"));
    TID r1 = db.AddRoom({QStringLiteral("101"), {}, standard});
    TID r2 = db.AddRoom({QStringLiteral("102"), {}, standard});
    std::unique_ptr<TTotalsByItemTable> items = Make<TTotalsByItemTable>();
    std::unique_ptr<TTotalsByItemTypeTable> types = Make<TTotalsByItemTypeTable>();

    // The rooms and their category serve from a month before the periods.
    AnalyticsItemsTest()
    {
        // The member initialisers have already added the rooms and the category, so their start
        // dates are changed here by editing them in one transaction.
        db.BeginTransaction(etpNormal);
        for (const TID &room : {r1, r2})
            EditRecord(db.rooms, room, [&] { db.rooms->ActualFrom()->SetValue(kFeb1 - 30); });
        EditRecord(db.types, standard, [&] { db.types->ActualFrom()->SetValue(kFeb1 - 30); });
        db.EndTransaction();
    }

    template <class T> static std::unique_ptr<T> Make()
    {
        auto table = std::make_unique<T>();
        table->CreateIndependentEx(nullptr, etoNoCancel);
        return table;
    }
    // Room -> "orders/work/repair/received".
    std::map<TID, QString> ItemRows()
    {
        std::map<TID, QString> rows;
        TTableReadLock lock(items.get());
        for (qint32 row = 0; row < items->RecordCount(); ++row) {
            items->SetCurrentRecordIndex(row);
            const auto value = [](TTlmIntegerField *AField) {
                return AField->IsNull() ? 0 : AField->Value();
            };
            // Keyed by room, so the order of the rows does not matter. Empty counts become 0, but
            // empty money stays a dash.
            rows[items->Room().ID->Value()] =
                QStringLiteral("%1/%2/%3/%4")
                    .arg(value(items->Orders()))
                    .arg(value(items->WorkDays()))
                    .arg(value(items->RepairDays()))
                    .arg(items->PriceReceived()->IsNull()
                             ? QStringLiteral("-")
                             : QString::number(items->PriceReceived()->Value().ToDouble(), 'f', 2));
        }
        return rows;
    }
};

TEST_F(AnalyticsItemsTest, TenNightsInTwoRoomsReceiveHalfTheirShareEachDay)
{
    // 10000 received over 2 rooms and 10 nights is 500 for each room and night, so each room gets
    // 5000. The price of 20000 does not show in these figures.
    db.AddOrder({{r1, r2}, kFeb1, kFeb1 + 10, osLiving, {}, 20000, 10000});
    const TTotalsByItemFill fill = FillTotalsByItem(items.get(), types.get(), {kFeb1, kFeb1 + 27});
    EXPECT_EQ(fill.EarliestStart, kFeb1);
    // Both ends of the period count: from kFeb1 to kFeb1 + 27 is 28 days.
    EXPECT_EQ(fill.DayCount(), 28);
    const std::map<TID, QString> expected{{r1, QStringLiteral("1/10/0/5000.00")},
                                          {r2, QStringLiteral("1/10/0/5000.00")}};
    EXPECT_EQ(ItemRows(), expected);
    // The category sums both rooms, and the money adds up to the received.
    TTableReadLock lock(types.get());
    ASSERT_EQ(types->RecordCount(), 1);
    types->SetCurrentRecordIndex(0);
    // These are room days, 10 for each of the two rooms, not calendar days.
    EXPECT_EQ(types->WorkDays()->Value(), 20);
    EXPECT_EQ(types->PriceReceived()->Value(), TMoney::FromInt(10000));
}

TEST_F(AnalyticsItemsTest, OwnLinesRepairsOneDayOrdersAndBookings)
{
    // The first room's own line of 3,000 over 3 nights, all received.
    const TID order = db.AddOrder({{r1, r2}, kFeb1, kFeb1 + 3, osDeparted, {}, 6000, 6000});
    // This line fixes the first room's part at 1000 * 3 = 3000. The second room has no line of its
    // own and gets the remaining 3000 of the 6000.
    db.AddLiving(order, r1, 1000, 3);
    db.AddOrder({{r2}, kFeb1 + 10, kFeb1 + 10, osLiving});        // one day
    db.AddOrder({{r1}, kFeb1 + 10, kFeb1 + 15, osRepair});        // 11th to 15th
    db.AddOrder({{r2}, kFeb1 + 20, kFeb1 + 25, osReserved, {}, 900, 900});
    // The period begins on the 13th, so 3 of the 5 repair days fall into it. The first order has
    // ended by then and the one-day order is on the 11th. Both rooms keep their rows even with
    // nothing to count.
    FillTotalsByItem(items.get(), types.get(), {kFeb1 + 12, kFeb1 + 19});
    const std::map<TID, QString> inPart{{r1, QStringLiteral("0/0/3/-")},
                                        {r2, QStringLiteral("0/0/0/-")}};
    EXPECT_EQ(ItemRows(), inPart);
    FillTotalsByItem(items.get(), types.get(), {kFeb1, kFeb1 + 27});
    // The repair gives the first room 5 repair days but no order. The second room has 3 nights
    // plus 1 day for the order that starts and ends on the same date. The booking adds neither an
    // order nor money, though 900 was received for it.
    const std::map<TID, QString> all{{r1, QStringLiteral("1/3/5/3000.00")},
                                     {r2, QStringLiteral("2/4/0/3000.00")}};
    EXPECT_EQ(ItemRows(), all);
}

TEST(AnalyticsItemsPeriod, APeriodPastTodayEndsToday)
{
    ReportsDataBase db;
    EXPECT_EQ(ItemsAnalyticsPeriod({kFeb1, ChessToday + 30}).Finish, ChessToday);
    // A finish of 0 leaves the period open, and it is closed with today. A start of 0, below,
    // stays 0.
    EXPECT_EQ(ItemsAnalyticsPeriod({kFeb1, 0}).Finish, ChessToday);
    EXPECT_EQ(ItemsAnalyticsPeriod({kFeb1, kFeb1 + 3}).Finish, kFeb1 + 3);
    EXPECT_EQ(ItemsAnalyticsPeriod({0, 0}).Start, 0);
}

TEST_F(AnalyticsItemsTest, AServiceTakesTheShareOfItsNightsInThePeriod)
{
    const TID breakfast = db.AddService(QStringLiteral("Завтрак"), QStringLiteral("З"), 0);
    const TID order = db.AddOrder({{r1}, kFeb1, kFeb1 + 3, osLiving});
    // Three breakfasts of 1000 belong to three nights, one for each. The period starts on the
    // second night, so 2 of the 3 remain: 2000 in money and a count of 2.
    db.AddServiceLine(order, breakfast, 1000, 3, 3000);
    const TID booking = db.AddOrder({{r2}, kFeb1, kFeb1 + 3, osReserved});
    db.AddServiceLine(booking, breakfast, 1000, 3, 3000);
    auto services = Make<TTotalsByServiceTable>();
    auto rooms = Make<TTotalsByServiceInRoomTable>();
    auto roomTypes = Make<TTotalsByServiceInRoomTypeTable>();
    ASSERT_TRUE(FillTotalsByService(services.get(), rooms.get(), roomTypes.get(),
                                    {kFeb1 + 1, kFeb1 + 20}));
    // The two tables have different types, so their addresses are gathered as pointers to the
    // common base to share the same checks.
    for (TCustomTotalsByServiceTable *table :
         std::initializer_list<TCustomTotalsByServiceTable *>{services.get(), roomTypes.get()}) {
        TTableReadLock lock(table);
        ASSERT_EQ(table->RecordCount(), 1);
        table->SetCurrentRecordIndex(0);
        EXPECT_EQ(table->PriceReceived()->Value(), TMoney::FromInt(2000));
        EXPECT_DOUBLE_EQ(table->Count()->Value(), 2);
    }
    TTableReadLock lock(rooms.get());
    ASSERT_EQ(rooms->RecordCount(), 2);
    for (qint32 row = 0; row < 2; ++row) {
        rooms->SetCurrentRecordIndex(row);
        // Both rooms have a row, whichever comes first. The one for r2 must have no money, because
        // its only order is a booking.
        EXPECT_EQ(rooms->PriceReceived()->IsNull(), rooms->Room().ID->Value() == r2);
    }
}

} // namespace
} // namespace Analytics
