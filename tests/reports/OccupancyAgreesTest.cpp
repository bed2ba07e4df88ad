// A day's occupancy is the same in every report, past or future, and equals
// what the orders hold: the month grid and the table of a date count
// departed stays as the day table does, a stay that ends on a period's
// first day finishes there, and rooms entered after their first bookings
// count on the days they are occupied.
#include "ReportsFixture.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "reports/unDayReports.h"
#include "reports/unItemReports.h"

#include <QMap>

#include <gtest/gtest.h>

namespace
{

class OccupancyAgreesTest : public ::testing::Test
{
protected:
    ReportsDataBase db;
    TID standard = db.AddType(QStringLiteral("Стандарт"));
    TID lux = db.AddType(QStringLiteral("Люкс"));
    // February, before today (10 March): its stays have departed.
    const TDateTime february = EncodeDate(2026, 2, 1);

    // A room, entered on AEntered (today when 0).
    TID Room(const QString &AName, const TID &AType, TDateTime AEntered = 0)
    {
        const TID id = db.AddRoom({AName, {}, AType, 2});
        if (AEntered != 0) {
            db.BeginTransaction(etpNormal);
            EditRecord(db.rooms, id, [&] { db.rooms->ActualFrom()->SetValue(AEntered); });
            db.EndTransaction();
        }
        return id;
    }
    // The hotel of February: stays departed in it, one across its end, one
    // cancelled, a booking of March.
    void February(const TIDs &ARooms)
    {
        db.AddOrder({{ARooms[0]}, february - 2, february + 3, osDeparted});
        db.AddOrder({{ARooms[1]}, february + 1, february + 5, osDeparted});
        db.AddOrder({{ARooms[0], ARooms[2]}, february + 6, february + 9, osDeparted});
        db.AddOrder({{ARooms[1]}, february + 10, february + 12, osDeparted});
        db.AddOrder({{ARooms[2]}, february + 25, february + 31, osDeparted});
        db.AddOrder({{ARooms[0]}, february + 12, february + 16, osCancelled});
        db.AddOrder({{ARooms[3]}, february + 26, february + 40, osLiving});
        db.AddOrder({{ARooms[1]}, february + 35, february + 37, osReserved});
    }
    // The rooms occupied on a day, from the orders: every location of an
    // order that is not cancelled whose days (its start up to the day before
    // its departure, or its start alone) hold the day.
    QMap<TDateTime, int> OccupiedByDay(TDateTime AFirst, TDateTime ALast)
    {
        QMap<TDateTime, int> days;
        TTableReadLock lock(db.orders);
        for (qint32 row = 0; row < db.orders->RecordCount(); ++row) {
            db.orders->SetCurrentRecordIndex(row);
            if (db.orders->State()->Value() == osCancelled)
                continue;
            const TDateTime from = db.orders->DateFrom()->Value();
            const TDateTime to = std::max(db.orders->DateTo()->Value(), from + 1);
            for (TDateTime day = std::max(from, AFirst); day < to && day <= ALast; day += 1)
                days[day] += int(db.orders->Locations()->Value().size());
        }
        return days;
    }
    // The departures of each day, from the orders: the orders, or with
    // APerRoom their rooms (the table of a date counts by item).
    QMap<TDateTime, int> DeparturesByDay(bool APerRoom = false)
    {
        QMap<TDateTime, int> days;
        TTableReadLock lock(db.orders);
        for (qint32 row = 0; row < db.orders->RecordCount(); ++row) {
            db.orders->SetCurrentRecordIndex(row);
            if (db.orders->State()->Value() == osCancelled)
                continue;
            const TDateTime from = db.orders->DateFrom()->Value();
            days[std::max(db.orders->DateTo()->Value(), from + 1)] +=
                APerRoom ? int(db.orders->Locations()->Value().size()) : 1;
        }
        return days;
    }
    static int Int(TTlmIntegerField *AField) { return AField->IsNull() ? 0 : AField->Value(); }
    // A column of the table of a date summed over its rows.
    template <class Column> static int OnDateSum(TDateTime ADate, Column AColumn)
    {
        auto table = BuildReport<TItemTypesOnDateReportTable>(ADate, {});
        int sum = 0;
        TTableReadLock lock(table.get());
        for (table->First(); !table->Eof(); table->Next())
            sum += Int(AColumn(*table));
        return sum;
    }
};

TEST_F(OccupancyAgreesTest, AMonthWithDepartedStaysCountsThemInEveryReport)
{
    const TDateTime before = february - 30;
    const TIDs rooms = {Room(QStringLiteral("101"), standard, before),
                        Room(QStringLiteral("102"), standard, before),
                        Room(QStringLiteral("301"), lux, before),
                        Room(QStringLiteral("302"), lux, before)};
    February(rooms);
    const QMap<TDateTime, int> occupied = OccupiedByDay(february, february + 27);

    auto grid = BuildReport<TMonthDaysReportTable>(0, {february, february + 27});
    auto days = BuildReport<TDayReportTable>(0, {february, february + 27});
    QMap<TDateTime, int> inGrid, inDays;
    {
        TTableReadLock lock(grid.get());
        ASSERT_TRUE(grid->Locate1(grid->Sort(), TVariant(int(TMonthDaysReportTable::mdsOccupied))));
        for (int day = 1; day <= 28; ++day)
            if (const int count = grid->CellValue(day)->Value().toInt())
                inGrid[february + day - 1] = count;
    }
    {
        TTableReadLock lock(days.get());
        for (days->First(); !days->Eof(); days->Next())
            if (const int count = Int(days->OccupiedItems()))
                inDays[days->Date()->Value()] = count;
    }
    EXPECT_EQ(inGrid, occupied);
    EXPECT_EQ(inDays, occupied);
    // The table of a date on every past day of the month.
    for (TDateTime day = february; day <= february + 27; day += 1)
        EXPECT_EQ(OnDateSum(day, [](auto &ATable) { return ATable.OccupiedItems(); }),
                  occupied.value(day))
            << DateToText(day).toStdString();
}

TEST_F(OccupancyAgreesTest, AStayThatEndsOnThePeriodsFirstDayFinishesThere)
{
    const TDateTime before = february - 30;
    const TIDs rooms = {Room(QStringLiteral("101"), standard, before),
                        Room(QStringLiteral("102"), standard, before),
                        Room(QStringLiteral("301"), lux, before),
                        Room(QStringLiteral("302"), lux, before)};
    February(rooms);
    const QMap<TDateTime, int> departures = DeparturesByDay();
    const QMap<TDateTime, int> roomDepartures = DeparturesByDay(true);
    // Periods starting on a day of departures.
    for (const TDateTime start : {february + 3, february + 5, february + 9, february + 31}) {
        auto days = BuildReport<TDayReportTable>(0, {start, start + 6});
        QMap<TDateTime, int> finished;
        TTableReadLock lock(days.get());
        for (days->First(); !days->Eof(); days->Next())
            if (const int count = Int(days->OrdersFinish()))
                finished[days->Date()->Value()] = count;
        QMap<TDateTime, int> expected;
        for (auto it = departures.cbegin(); it != departures.cend(); ++it)
            if (it.key() >= start && it.key() <= start + 6)
                expected.insert(it.key(), it.value());
        EXPECT_EQ(finished, expected) << DateToText(start).toStdString();
        ASSERT_TRUE(expected.contains(start));
        // The table of that date says the same.
        EXPECT_EQ(OnDateSum(start, [](auto &ATable) { return ATable.OrdersFinish(); }),
                  roomDepartures.value(start))
            << DateToText(start).toStdString();
    }
}

TEST_F(OccupancyAgreesTest, RoomsEnteredAfterTheirFirstBookingCountWhileOccupied)
{
    // The rooms and categories of a new hotel entered today, its stays of
    // February taken in from before.
    const TIDs rooms = {Room(QStringLiteral("101"), standard),
                        Room(QStringLiteral("102"), standard), Room(QStringLiteral("301"), lux),
                        Room(QStringLiteral("302"), lux)};
    February(rooms);
    const QMap<TDateTime, int> occupied = OccupiedByDay(february, february + 27);
    // A room counts from its first booked day (earlier than its entry).
    QMap<TDateTime, int> counted;
    QMap<TID, TDateTime> first;
    {
        TTableReadLock lock(db.orders);
        for (qint32 row = 0; row < db.orders->RecordCount(); ++row) {
            db.orders->SetCurrentRecordIndex(row);
            if (db.orders->State()->Value() == osCancelled)
                continue;
            for (const TID &room : db.orders->Locations()->Value())
                if (!first.contains(room) || first[room] > db.orders->DateFrom()->Value())
                    first[room] = db.orders->DateFrom()->Value();
        }
    }
    for (TDateTime day = february; day <= february + 27; day += 1)
        for (const TDateTime from : first)
            counted[day] += from <= day ? 1 : 0;

    auto days = BuildReport<TDayReportTable>(0, {february, february + 27});
    {
        TTableReadLock lock(days.get());
        ASSERT_EQ(days->RecordCount(), 28);
        for (days->First(); !days->Eof(); days->Next()) {
            const TDateTime day = days->Date()->Value();
            SCOPED_TRACE(DateToText(day).toStdString());
            EXPECT_EQ(Int(days->ItemCount()), counted.value(day));
            EXPECT_EQ(Int(days->OccupiedItems()), occupied.value(day));
            ASSERT_FALSE(days->Percent()->IsNull());
            EXPECT_EQ(days->Percent()->Value(),
                      ReportRoundDiv(occupied.value(day) * 100, counted.value(day)));
        }
    }
    // The month grid has its category rows, their rooms by day and the
    // rooms' occupancy.
    auto grid = BuildReport<TMonthDaysReportTable>(0, {february, february + 27});
    {
        TTableReadLock lock(grid.get());
        int categories = 0;
        for (grid->First(); !grid->Eof(); grid->Next()) {
            if (grid->Sort()->Value() != TMonthDaysReportTable::mdsCategory)
                continue;
            ++categories;
            EXPECT_FALSE(grid->Percent()->IsNull());
        }
        EXPECT_EQ(categories, 2);
        for (int day = 1; day <= 28; ++day) {
            const TDateTime date = february + day - 1;
            int rows = 0;
            for (grid->First(); !grid->Eof(); grid->Next())
                if (grid->Sort()->Value() == TMonthDaysReportTable::mdsCategory)
                    rows += Int(grid->TotalCount(day));
            EXPECT_EQ(rows, counted.value(date)) << day;
            ASSERT_TRUE(grid->Locate1(grid->Sort(), TVariant(int(TMonthDaysReportTable::mdsFree))));
            EXPECT_EQ(grid->CellValue(day)->Value().toInt(),
                      counted.value(date) - occupied.value(date))
                << day;
        }
    }
    // The table of a date and the items report.
    EXPECT_EQ(OnDateSum(february + 7, [](auto &ATable) { return ATable.ItemCount(); }),
              counted.value(february + 7));
    EXPECT_EQ(OnDateSum(february + 7, [](auto &ATable) { return ATable.OccupiedItems(); }),
              occupied.value(february + 7));
    auto items = BuildReport<TItemReportTable>(0, {february, february + 27});
    TTableReadLock lock(items.get());
    EXPECT_EQ(items->RecordCount(), 4);
    qint64 workDays = 0;
    for (items->First(); !items->Eof(); items->Next())
        workDays += Int(items->WorkDays());
    qint64 occupiedDays = 0;
    for (const int count : occupied)
        occupiedDays += count;
    EXPECT_EQ(workDays, occupiedDays);
}

} // namespace
