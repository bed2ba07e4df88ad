// The services and goods report: a line spread over the days of the period
// and the items of its order, the payments in proportion, the states that
// count, orders without items, and the rows per service, mark, item and
// category.
#include "ReportsFixture.h"

#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "reports/unServiceReports.h"

#include <gtest/gtest.h>

namespace
{

// Checks the service report tables by adding orders and service lines to a database, building a
// report for a fixed period and comparing one row of it as a single string. The fixture supplies
// the room types, rooms and service shared by the tests, and gtest makes a new fixture for each
// test, so their data does not mix. A test adds its orders and lines first, then calls
// BuildReport, then reads the row through Row by its key field.
class ServiceReportsTest : public ::testing::Test
{
protected:
    // Members initialise in the order of declaration, so the database must stay above the records
    // added to it, and the types above the rooms that use them.
    ReportsDataBase db;
    TID standard = db.AddType(QStringLiteral("Стандарт"));
    TID lux = db.AddType(QStringLiteral("Люкс"));
    TID r1 = db.AddRoom({QStringLiteral("101"), {}, standard});
    TID r2 = db.AddRoom({QStringLiteral("301"), {}, lux});
    TID breakfast = db.AddService(QStringLiteral("Завтрак"), {}, 0);
    // Three days of the period fall into a ten-day order from today.
    const TDatePeriod period{ChessToday + 7, ChessToday + 9};

    // "count orders price/received" of the row whose key holds AKey.
    template <class T> static QString Row(T *ATable, TTlmRefField *AKeyField, const TID &AKey)
    {
        // The lock covers both the search and the reads, because the fields give the values of the
        // record that Locate1 made current. A null prints as "-", so a row without values gives "-
        // - -/-", which differs from "no row" for a missing key.
        TTableReadLock lock(ATable);
        if (!ATable->Locate1(AKeyField, TVariant(AKey)))
            return QStringLiteral("no row");
        const auto money = [](TTlmCurrencyField *AField) {
            return AField->IsNull() ? QStringLiteral("-") : AField->Value().ToString();
        };
        return (ATable->Count()->IsNull() ? QStringLiteral("-")
                                          : QString::number(ATable->Count()->Value())) +
               u' ' +
               (ATable->OrderCount()->IsNull() ? QStringLiteral("-")
                                               : QString::number(ATable->OrderCount()->Value())) +
               u' ' + money(ATable->Price()) + u'/' + money(ATable->PriceReceived());
    }
};

TEST_F(ServiceReportsTest, ALineIsSpreadOverThePeriodAndTheItemsOfItsOrder)
{
    const TID order = db.AddOrder({{r1, r2}, ChessToday, ChessToday + 10, osLiving, {}, 1000, 400});
    // 100 x 2 x 5 makes the 1000 of the line and a count of 10. Three of the order's ten days
    // leave a count of 3.
    db.AddServiceLine(order, breakfast, 100, 2, 1000, 5);
    auto services = BuildReport<TServiceReportTable>(0, period);
    // 100.00 a day, 50.00 per item, 3 days: 150.00 each; paid 40 %.
    EXPECT_EQ(Row(services.get(), services->Service().ID, breakfast), "3 1 300/120");
    auto items = BuildReport<TServiceInItemReportTable>(0, period);
    // The count is halved between the two rooms, 3 / 2 = 1.5, but the order is not divided: each
    // room's row counts it as 1.
    EXPECT_EQ(Row(items.get(), items->Room().ID, r1), "1.5 1 150/60");
    EXPECT_EQ(Row(items.get(), items->Room().ID, r2), "1.5 1 150/60");
    auto types = BuildReport<TServiceInItemTypeReportTable>(0, period);
    // Only r2 is of this type, so the row equals the row of that room.
    EXPECT_EQ(Row(types.get(), types->RoomType().ID, lux), "1.5 1 150/60");
}

TEST_F(ServiceReportsTest, AOneDayOrderGivesItsWholeLine)
{
    for (const bool sameDay : {true, false}) {
        ReportsDataBase fresh;
        const TID room = fresh.AddRoom({QStringLiteral("101")});
        const TID coffee = fresh.AddService(QStringLiteral("Кофе"), {}, 0);
        const TID order = fresh.AddOrder({{room}, ChessToday + 8, ChessToday + 9, osLiving, {}, 300, 300});
        if (sameDay) {
            fresh.BeginTransaction(etpNormal);
            // The order now ends on the day it starts. A difference of zero days must still count
            // as one day and give the full 300.
            EditRecord(fresh.orders, order, [&] { fresh.orders->DateTo()->SetValue(ChessToday + 8); });
            fresh.EndTransaction();
        }
        fresh.AddServiceLine(order, coffee, 300, 1, 300);
        auto services = BuildReport<TServiceReportTable>(0, period);
        EXPECT_EQ(Row(services.get(), services->Service().ID, coffee), "1 1 300/300") << sameDay;
    }
}

TEST_F(ServiceReportsTest, OnlyBookingsLivingDepartedAndUnprocessedOrdersCount)
{
    struct Case {
        int State;
        bool Counts;
    } cases[] = {{osReserved, true},  {osLiving, true},     {osRepair, false},
                 {osCancelled, false}, {osDeparted, true},  {osUnprocessed, true},
                 {osTemporary, false}};
    for (const Case &c : cases) {
        const TID order = db.AddOrder({{r1}, ChessToday + 8, ChessToday + 9, c.State, {}, 10, 0});
        const TID line = db.AddServiceLine(order, breakfast, 10, 1, 10);
        auto services = BuildReport<TServiceReportTable>(0, period);
        // A state that does not count still leaves the service its row, with nulls in it. The
        // order has nothing paid, so the received sum is expected as null, not 0.
        EXPECT_EQ(Row(services.get(), services->Service().ID, breakfast),
                  c.Counts ? QStringLiteral("1 1 10/-") : QStringLiteral("- - -/-"))
            << c.State;
        // The line is removed before the next state is tried. Otherwise the sums would pile up:
        // osLiving after osReserved would read "2 2 20/-".
        db.BeginTransaction(etpNormal);
        db.orderServices->BeginUpdate();
        ASSERT_TRUE(db.orderServices->Locate(line));
        db.orderServices->Delete();
        db.orderServices->EndUpdate();
        db.EndTransaction();
    }
}

TEST_F(ServiceReportsTest, AnOrderWithoutItemsCountsWholeForServicesAndMarksOnly)
{
    TTlmTable *marks = db.services->MarksTable();
    ASSERT_NE(marks, nullptr);
    const TID hot = db.In(marks, [&] { marks->NameField()->SetValue(QStringLiteral("Горячее")); });
    const TID food = db.In(marks, [&] { marks->NameField()->SetValue(QStringLiteral("Еда")); });
    db.BeginTransaction(etpNormal);
    // The service carries both marks, so one line has to appear under each of them.
    EditRecord(db.services, breakfast, [&] { db.services->Marks()->SetValue({hot, food}); });
    db.EndTransaction();
    const TID order = db.AddOrder({{}, ChessToday, ChessToday + 10, osLiving, {}, 1000, 0});
    db.AddServiceLine(order, breakfast, 100, 2, 1000, 5);
    auto services = BuildReport<TServiceReportTable>(0, period);
    // Without items the line is not cut to the period: the row shows all of 10 and 1000, where
    // three of ten days would give 3 and 300.
    EXPECT_EQ(Row(services.get(), services->Service().ID, breakfast), "10 1 1000/-");
    auto byMarks = BuildReport<TServiceMarksReportTable>(0, period);
    // Each mark gets the full sum, not a half, so the rows of this report can add up to more than
    // was sold.
    EXPECT_EQ(Row(byMarks.get(), byMarks->ServiceMark().ID, hot), "10 1 1000/-");
    EXPECT_EQ(Row(byMarks.get(), byMarks->ServiceMark().ID, food), "10 1 1000/-");
    auto items = BuildReport<TServiceInItemReportTable>(0, period);
    // There is no room to carry the sum, so the rows by item and by type stay null.
    EXPECT_EQ(Row(items.get(), items->Room().ID, r1), "- - -/-");
    auto types = BuildReport<TServiceInItemTypeReportTable>(0, period);
    EXPECT_EQ(Row(types.get(), types->RoomType().ID, standard), "- - -/-");
}

TEST_F(ServiceReportsTest, ARowCountsEachOrderOnce)
{
    const TID a = db.AddOrder({{r1}, ChessToday + 7, ChessToday + 9, osLiving, {}, 40, 40});
    db.AddServiceLine(a, breakfast, 10, 2, 20);
    db.AddServiceLine(a, breakfast, 10, 2, 20);
    const TID b = db.AddOrder({{r2}, ChessToday + 8, ChessToday + 9, osLiving, {}, 10, 0});
    db.AddServiceLine(b, breakfast, 10, 1, 10);
    auto services = BuildReport<TServiceReportTable>(0, period);
    // Order a gives two lines of 2 pieces and 20 each, all within the period, and b gives 1 piece
    // and 10: count 5, price 50. Only a is paid, hence 40. Three lines make two orders.
    EXPECT_EQ(Row(services.get(), services->Service().ID, breakfast), "5 2 50/40");
    // The lock taken inside Row ended with that call, so the row is locked and located again
    // before its order list is read.
    TTableReadLock lock(services.get());
    ASSERT_TRUE(services->Locate1(services->Service().ID, TVariant(breakfast)));
    // The list names a once although two of its lines fall into the row.
    EXPECT_EQ(services->OrderIDs()->Value(), (TIDs{a, b}));
}

} // namespace
