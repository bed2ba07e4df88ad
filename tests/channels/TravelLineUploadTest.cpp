// The free rooms and prices the synchroniser sends to the stand-in of the
// channel manager.
#include "TravelLineSyncFixture.h"

#include "base/process/cuProgress.h"

namespace
{

class TravelLineUploadTest : public TravelLineSyncTest
{
protected:
    void SetUp() override
    {
        TravelLineSyncTest::SetUp();
        // Arrival at 14:00 and departure at 12:00 are the limits beyond which an order takes an
        // extra night; the 8:00 arrival and 18:00 departure of the first test depend on them.
        SetOrdersDefaultTimes(EncodeTime(14, 0), EncodeTime(12, 0));
        Type = Db.AddMappedType(QStringLiteral("Стандарт"), QStringLiteral("101"));
        for (int i = 1; i <= 3; ++i)
            Rooms << Db.AddRoom(QString::number(100 + i), Type);
        // The hidden room has the same type but stays out of Rooms, so three is the highest limit
        // a day can have.
        Hidden = Db.AddRoom(QStringLiteral("Скрытый"), Type, true);
        // Drops whatever the setup itself may have recorded, so a test sees only its own changes.
        Db.orders->ResetLastChangedLocationsAndPeriod();
    }
    // The booking limits of the only room-type info, from its first day.
    QList<int> Limits()
    {
        // Computed anew from the current record at each call. If no info comes back, value(0)
        // supplies an empty one and the caller gets an empty list instead of an out-of-range
        // access.
        const TRoomsAvailabilityData data = Sync.AvailabilityData();
        EXPECT_EQ(data.RoomTypeInfos.size(), 1);
        QList<int> limits;
        for (const TRoomTypeOnDayInfo &day : data.RoomTypeInfos.value(0).DayInfos)
            limits << day.BookingLimit;
        return limits;
    }
    // Dates and times are separate fields of an order, so each moment is split in two. The state
    // is set to reserved so that the order takes its rooms.
    TID AddTimedOrder(const TIDs &ARooms, TDateTime AFrom, TDateTime ATo)
    {
        return Db.AddIn(Db.orders, [&] {
            Db.orders->State()->SetValue(osReserved);
            Db.orders->DateFrom()->SetValue(DateOf(AFrom));
            Db.orders->TimeFrom()->SetValue(TimeOf(AFrom));
            Db.orders->DateTo()->SetValue(DateOf(ATo));
            Db.orders->TimeTo()->SetValue(TimeOf(ATo));
            Db.orders->Locations()->SetValue(ARooms);
        });
    }
    // A tariff is found by its table and field, its record and its first day. It carries no end: a
    // later tariff for the same three ends it.
    void AddTariff(TTlmFieldHostTable *ATable, TTlmField *AField, const TID &ARecord,
                   TDateTime AFrom, const TPricesTableDateItem &ATariff)
    {
        Db.AddIn(Db.prices, [&] {
            Db.prices->TableAndFieldName()->SetValue(TPricesTable::GetTableAndFieldName(ATable, AField));
            Db.prices->RefID()->SetValue(ARecord);
            Db.prices->ValueActualFrom()->SetValue(AFrom);
            Db.prices->PeriodValues()->SetValue(ATariff.AsPackedString());
        });
    }

    TID Type;
    TIDs Rooms;
    TID Hidden;
};

TEST_F(TravelLineUploadTest, OrdersTakeTheirNightsAndHiddenRoomsNeitherCountNorTake)
{
    const TDateTime may10 = EncodeDate(2024, 5, 10);
    // The record: every room from the 9th to the 14th (widened by a day).
    Db.orders->OrderLocationChanged(Rooms[0], {may10, may10 + 3});
    // An ordinary stay: the nights of the 10th and the 11th.
    AddTimedOrder({Rooms[0]}, may10 + EncodeTime(14, 0), may10 + 2 + EncodeTime(12, 0));
    // An early arrival also takes the night before; a late departure the
    // last date.
    AddTimedOrder({Rooms[1]}, may10 + 1 + EncodeTime(8, 0), may10 + 2 + EncodeTime(18, 0));
    // The hidden room's order takes nothing.
    AddTimedOrder({Hidden}, may10, may10 + 3);
    // A cancelled order takes nothing either.
    Db.AddOrder({Rooms[2]}, may10, may10 + 3, osCancelled);
    // The orders added above are recorded as well, so the record is reset and set again to fix the
    // period. Naming one room is enough, as the limits cover its whole type.
    Db.orders->ResetLastChangedLocationsAndPeriod();
    Db.orders->OrderLocationChanged(Rooms[0], {may10, may10 + 3});
    // Of three visible rooms, the first is taken on the nights of the 10th and 11th, the second on
    // the 10th, 11th and 12th. That leaves 3-2=1 on the 10th and 11th, 3-1=2 on the 12th, and 3 on
    // the outer days.
    const TRoomsAvailabilityData data = Sync.AvailabilityData();
    ASSERT_EQ(data.RoomTypeInfos.size(), 1);
    EXPECT_EQ(data.RoomTypeInfos[0].TravelLineRoomTypeID, QStringLiteral("101"));
    EXPECT_EQ(data.RoomTypeInfos[0].DateFrom, may10 - 1);
    //                           9  10 11 12 13 (the night of each)
    EXPECT_EQ(Limits(), QList<int>({3, 1, 1, 2, 3}));
}

TEST_F(TravelLineUploadTest, OverbookingSendsZeroAndASuccessfulPushClearsTheRecord)
{
    const TDateTime may10 = EncodeDate(2024, 5, 10);
    // The index runs 0, 1, 2, 0, so the first room is booked twice for the same night: 3 rooms
    // less 4 orders gives -1.
    for (int i = 0; i < 4; ++i)
        Db.AddOrder({Rooms[i % 3]}, may10, may10 + 1);
    // The list starts on the 9th, so item 1 is the 10th. The computed data keep the negative
    // number; it becomes zero only in what is sent.
    ASSERT_EQ(Limits().value(1), -1);
    Service.ClearRequests();
    EXPECT_TRUE(Sync.SynchronizeLivingParts());
    const QList<QByteArray> pushes = CallsOf(QStringLiteral("HotelAvailNotifRQ"));
    ASSERT_EQ(pushes.size(), 1);
    const QStringList limits = TravelLineXmlValues(pushes[0], u"AvailStatusMessage", u"BookingLimit");
    EXPECT_FALSE(limits.contains(QStringLiteral("-1")));
    EXPECT_TRUE(limits.contains(QStringLiteral("0")));
    EXPECT_TRUE(Db.orders->LastChangedLocations().isEmpty());
}

TEST_F(TravelLineUploadTest, ChangesOutsideTodayAndTheHorizonAreDroppedAndTheRecordCleared)
{
    // With the clock at 1 May 2024, one order lies wholly in the past and the other more than a
    // year ahead.
    Db.AddOrder({Rooms[0]}, EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 5));
    Db.AddOrder({Rooms[1]}, EncodeDate(2025, 6, 1), EncodeDate(2025, 6, 5));
    ASSERT_FALSE(Db.orders->LastChangedLocations().isEmpty());
    EXPECT_TRUE(Sync.AvailabilityData().RoomTypeInfos.isEmpty());
    Service.ClearRequests();
    // Having nothing to send counts as success, and the record must still be cleared, or these
    // dates would be looked at again every time.
    EXPECT_TRUE(Sync.SynchronizeLivingParts());
    EXPECT_TRUE(CallsOf(QStringLiteral("HotelAvailNotifRQ")).isEmpty());
    EXPECT_TRUE(Db.orders->LastChangedLocations().isEmpty());
    // A failed push keeps the record for the next attempt.
    Db.AddOrder({Rooms[0]}, EncodeDate(2024, 5, 10), EncodeDate(2024, 5, 12));
    Service.SetReplies(
        QJsonArray{TLConnectStandIn::Reply(u"HotelAvailNotifRQ", {{QStringLiteral("close"), true}})});
    EXPECT_FALSE(Sync.SynchronizeLivingParts());
    EXPECT_FALSE(Db.orders->LastChangedLocations().isEmpty());
}

TEST_F(TravelLineUploadTest, WeeklyAndDatedTariffsBecomePriceItems)
{
    // The mapping row of the fixture's room type, to which both tariffs are attached.
    const TID row = Db.roomTypesMap->CollectAll().first();
    TPricesTableDateItem march;
    march.Value = TVariant(1500.0);
    TPricesTableDateItem may;
    // Week makes the tariff take its values by day of the week. Days are numbered from 1, giving
    // 1001 for day 1 up to 1007 for day 7.
    may.Week = true;
    for (int day = 1; day <= 7; ++day)
        may.WeekValues[size_t(day)] = TVariant(1000.0 + day);
    AddTariff(Db.roomTypesMap, Db.roomTypesMap->Price(), row, EncodeDate(2024, 3, 1), march);
    AddTariff(Db.roomTypesMap, Db.roomTypesMap->Price(), row, EncodeDate(2024, 5, 1), may);
    // PricesForCurrent works on the table's current record, so the row has to be located first and
    // the lock held while it is read.
    TTableReadLock lock(Db.roomTypesMap);
    ASSERT_TRUE(Db.roomTypesMap->Locate(row));
    const TTLPricesData data = Sync.PricesForCurrent(pkRoomType);
    // The second price has a plan but no tariff: sent without items.
    ASSERT_EQ(data.Prices.size(), 2);
    const TTLPrice &main = data.Prices[0];
    EXPECT_EQ(main.TravelLinePriceID, QStringLiteral("BAR"));
    EXPECT_EQ(main.TravelLineTargetID, QStringLiteral("101"));
    EXPECT_EQ(main.MinPlaceCount, 1);
    // One item for the March tariff, which is the same on all days, and seven for the May tariff,
    // one per weekday.
    ASSERT_EQ(main.PriceItems.size(), 8);
    EXPECT_TRUE(main.PriceItems[0].FullWeek);
    EXPECT_EQ(main.PriceItems[0].DateFrom, EncodeDate(2024, 3, 1));
    // The March tariff ends the day before the May one starts, so the periods do not overlap.
    EXPECT_EQ(main.PriceItems[0].DateTo, EncodeDate(2024, 4, 30));
    EXPECT_EQ(main.PriceItems[0].Value, TMoney::FromInt(1500));
    for (int day = 1; day <= 7; ++day) {
        const TTLPriceItem &item = main.PriceItems[day];
        EXPECT_FALSE(item.FullWeek);
        EXPECT_TRUE(item.WeekDays[day]);
        // The next weekday, with 7 wrapping round to 1, must not be set: an item covers its own
        // day, not its neighbour.
        EXPECT_FALSE(item.WeekDays[day % 7 + 1]);
        EXPECT_EQ(item.Value, TMoney::FromInt(1000 + day));
        EXPECT_EQ(item.DateFrom, EncodeDate(2024, 5, 1));
        // No later tariff ends this one, so its period closes a year on.
        EXPECT_EQ(item.DateTo, EncodeDate(2025, 5, 1));
    }
    EXPECT_EQ(data.Prices[1].TravelLinePriceID, QStringLiteral("NR"));
    EXPECT_TRUE(data.Prices[1].PriceItems.isEmpty());
}

TEST_F(TravelLineUploadTest, AServiceWithoutTariffIsNotSent)
{
    Db.AddMappedService(QStringLiteral("Завтрак"), QStringLiteral("55"));
    TTableReadLock lock(Db.servicesMap);
    Db.servicesMap->First();
    EXPECT_TRUE(Sync.PricesForCurrent(pkService).Prices.isEmpty());
    Service.ClearRequests();
    // No prices to send is a success without any call, not an error.
    EXPECT_TRUE(Sync.SynchronizePricesForCurrent(pkService));
    EXPECT_TRUE(Service.Calls().isEmpty());
}

TEST_F(TravelLineUploadTest, FullResyncSendsEveryMappedTypeAndTheFreeRooms)
{
    Service.ClearRequests();
    // No order was added, so the record is empty here and the availability push must come from the
    // full resync itself.
    EXPECT_TRUE(TravelLineFullResync(&Sync, true, true, true));
    EXPECT_EQ(CallsOf(QStringLiteral("HotelRateAmountNotifRQ")).size(), 1);
    const QList<QByteArray> pushes = CallsOf(QStringLiteral("HotelAvailNotifRQ"));
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_TRUE(Db.orders->LastChangedLocations().isEmpty());
}

TEST_F(TravelLineUploadTest, AnEmptyMappingStopsTheFullResyncBeforeSending)
{
    Db.InTransaction([&] {
        // Removing the mapping rows leaves the rooms and their type in place; only the link to the
        // service's categories is gone.
        Db.roomTypesMap->DeleteRecords(Db.roomTypesMap->CollectAll());
        return TID();
    });
    Service.ClearRequests();
    EXPECT_FALSE(TravelLineFullResync(&Sync, true, true, true));
    EXPECT_TRUE(Service.Calls().isEmpty());
    EXPECT_TRUE(Log.Text().contains(QStringLiteral("необходимо настроить соответствия категорий")));
}

} // namespace
