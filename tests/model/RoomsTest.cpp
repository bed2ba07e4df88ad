// Rooms and room types: their price lists with the room-type, web-booking and
// channel-manager fallbacks, defaults, captions and the items they hold.
#include "PricesStandIn.h"
#include "SettingsFixture.h"
#include "base/net/cuDateTimeObject.h"
#include "engine/services/unMarksTable.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmUserSession.h"
#include "engine/services/unTriggerEvents.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unRoomsTables.h"

#include <gtest/gtest.h>

#include <QMap>

namespace
{

constexpr TDateTime kRoomsDay = 45292; // 2024-01-01

// The web-booking items: entries by item or item type with their price.
class WebItemsStandIn : public TTlmTable, public IWebItemsPrices
{
public:
    struct Entry {
        bool ByType;
        TID ID;
        TVariant Price;
        int PriceNumber;
    };
    QList<Entry> Entries;
    // The result tells whether the item is listed, not whether it has a price. An entry with a
    // null price still returns true and hands over its price number, so the caller can go on to
    // that list. The dates are ignored and the first matching entry wins.
    bool FindWebItemPrice(bool AByType, const TID &AID, TDateTime, TDateTime, TDateTime,
                          TVariant &APrice, int &APriceNumber) override
    {
        for (const Entry &e : std::as_const(Entries))
            if (e.ByType == AByType && e.ID == AID) {
                APrice = e.Price;
                APriceNumber = e.PriceNumber;
                return true;
            }
        return false;
    }
    bool HoldsItem(const TID &AItem) override { return Holds(false, AItem); }
    bool HoldsItemType(const TID &AType) override { return Holds(true, AType); }
    // Rooms and types share one list, so the ByType flag has to match as well as the id.
    bool Holds(bool AByType, const TID &AID)
    {
        for (const Entry &e : std::as_const(Entries))
            if (e.ByType == AByType && e.ID == AID)
                return true;
        return false;
    }
};

// The channel-manager mapping: a price per room type and price number.
class ChannelStandIn : public TTlmTable, public IChannelRoomTypesPrices
{
public:
    QMap<TID, QMap<int, TVariant>> Mapped;
    // False means that the room type has no mapping at all. A mapped type returns true even when
    // the requested number has no value, and the price is then null. The rooms table treats these
    // two answers differently.
    bool FindChannelPrice(const TID &ARoomType, int APriceNumber, TDateTime, TDateTime, TDateTime,
                          TVariant &APrice) override
    {
        if (!Mapped.contains(ARoomType))
            return false;
        // The contains check above matters here, since operator[] on a QMap would otherwise insert
        // an empty mapping for the type.
        APrice = Mapped[ARoomType].value(APriceNumber);
        return true;
    }
};

struct RoomsDataBase : ModelDataBase {
    PricesStandIn *prices = Add<PricesStandIn>(QStringLiteral("Prices"), QStringLiteral("T"));
    WebItemsStandIn *web =
        Add<WebItemsStandIn>(QStringLiteral("InternetItems"), QStringLiteral("W"));
    ChannelStandIn *channel =
        Add<ChannelStandIn>(QStringLiteral("TravelLineRoomTypes"), QStringLiteral("T1"));
    TRoomTypesTable *types = nullptr;
    TRoomsTable *rooms = nullptr;

    RoomsDataBase()
    {
        RegisterGeneralSettingsTables();
        RegisterRoomsTables();
        Make({&GeneralValuesTable, &GenTable, &RoomTypesTable, &RoomsTable},
             {1, 2048, 32768, 32770});
        types = RoomTypes();
        rooms = Rooms();
    }

    TID AddType(const QString &AName)
    {
        BeginTransaction(etpNormal);
        const TID id = AddRecord(types, [&] { types->NameField()->SetValue(AName); });
        EndTransaction();
        return id;
    }
    // An empty type or owner leaves the room without one. A room with an owner is an item inside
    // another, such as a bed in a flat.
    TID AddRoom(const QString &AName, const TID &AType = {}, const TID &AOwner = {})
    {
        BeginTransaction(etpNormal);
        const TID id = AddRecord(rooms, [&] {
            rooms->NameField()->SetValue(AName);
            rooms->RoomType()->ID()->SetValue(AType);
            rooms->OwnerItem()->ID()->SetValue(AOwner);
        });
        EndTransaction();
        return id;
    }
    void SetPrice(TTlmTable *ATable, TTlmField *AField, const TID &AID, double AValue)
    {
        prices->Values[PricesStandIn::Key(ATable, AField, AID)] = AValue;
    }
    // The price method works on the current room, hence the Locate. The dates are fixed, so the
    // answers differ only by room and price number. The rooms table stays on ARoom afterwards.
    TVariant DayPrice(const TID &ARoom, int ANumber)
    {
        rooms->Locate(ARoom);
        return rooms->ActualPricePerDayForCurrentRoom(ANumber, kRoomsDay, kRoomsDay, kRoomsDay + 2);
    }
};

} // namespace

TEST(RoomsTable, OwnPriceElseTheRoomTypesElseNone)
{
    RoomsDataBase db;
    const TID comfort = db.AddType(QStringLiteral("Комфорт"));
    const TID withType = db.AddRoom(QStringLiteral("101"), comfort);
    const TID own = db.AddRoom(QStringLiteral("102"), comfort);
    const TID bare = db.AddRoom(QStringLiteral("103"));
    // The type gets day lists 0 and 3, and room 102 only list 0 of its own. Room 103 has neither a
    // type nor a price.
    db.SetPrice(db.types, db.types->PricePerDayField(0), comfort, 2000);
    db.SetPrice(db.types, db.types->PricePerDayField(3), comfort, 1500);
    db.SetPrice(db.rooms, db.rooms->PricePerDayField(0), own, 2500);
    db.SetPrice(db.types, db.types->PricePerHourField(0), comfort, 300);
    db.SetPrice(db.types, db.types->PricePerMonthField(0), comfort, 40000);

    EXPECT_EQ(db.DayPrice(withType, 0), TVariant(2000.0));
    EXPECT_EQ(db.DayPrice(own, 0), TVariant(2500.0));
    // The fallback is decided for each list separately: the room's own 2500 in list 0 does not
    // stop list 3 from coming from the type.
    EXPECT_EQ(db.DayPrice(own, 3), TVariant(1500.0)); // list 3 only on the type
    EXPECT_TRUE(db.DayPrice(bare, 0).IsNull());
    // Price number 1 is the main list; day and month numbers beyond 5 give
    // nothing, hour numbers beyond 5 the main list.
    EXPECT_EQ(db.DayPrice(withType, 1), TVariant(2000.0));
    // An unknown day number gives null and not the main price, although the type has a main price
    // of 2000.
    EXPECT_TRUE(db.DayPrice(withType, 7).IsNull());
    db.rooms->Locate(withType);
    // TDateTime counts days, so 0.1 is a stay of 2.4 hours. Number 7 falls back to the main hour
    // price of the type, 300.
    EXPECT_EQ(db.rooms->ActualPricePerHourForCurrentRoom(7, kRoomsDay, {kRoomsDay, kRoomsDay + 0.1}),
              TVariant(300.0));
    // The fallback to the main hour list covers numbers that are too high, not negative ones.
    EXPECT_TRUE(db.rooms->ActualPricePerHourForCurrentRoom(-1, kRoomsDay, {kRoomsDay, kRoomsDay + 0.1}).IsNull());
    // Number 1 means the main list for months as well, so the type's list 0 answers with 40000.
    EXPECT_EQ(db.rooms->ActualPricePerMonthForCurrentRoom(1, kRoomsDay, kRoomsDay, kRoomsDay + 60),
              TVariant(40000.0));
    EXPECT_TRUE(db.rooms->ActualPricePerMonthForCurrentRoom(7, kRoomsDay, kRoomsDay, kRoomsDay + 60).IsNull());
}

TEST(RoomsTable, WebAndChannelManagerPrices)
{
    RoomsDataBase db;
    const TID listedType = db.AddType(QStringLiteral("Эконом"));
    const TID plainType = db.AddType(QStringLiteral("Стандарт"));
    const TID listed = db.AddRoom(QStringLiteral("1"), plainType);
    const TID ofListedType = db.AddRoom(QStringLiteral("2"), listedType);
    const TID ofPlainType = db.AddRoom(QStringLiteral("3"), plainType);
    db.SetPrice(db.rooms, db.rooms->PricePerDayField(2), listed, 1100);
    db.SetPrice(db.types, db.types->PricePerDayField(0), plainType, 1000);
    db.SetPrice(db.types, db.types->PricePerDayField(0), listedType, 800);
    // The room entry has no price but points to list 2, where the room holds 1100. Its type's main
    // price is 1000, so the first check shows which of the two is taken. The type entry carries a
    // price of its own, 750, which has to win over that type's main day price of 800.
    db.web->Entries = {{false, listed, TVariant(), 2}, {true, listedType, TVariant(750.0), 0}};

    // A listed room without a web price: its own list of the web item's number.
    EXPECT_EQ(db.DayPrice(listed, 10), TVariant(1100.0));
    // A room whose type is listed: the type's web price through the fallback.
    EXPECT_EQ(db.DayPrice(ofListedType, 10), TVariant(750.0));
    // Neither listed: the type's main day price.
    EXPECT_EQ(db.DayPrice(ofPlainType, 10), TVariant(1000.0));

    // The mapping is added only now, so the web prices above were answered without it. Number 11
    // is mapped with a null price and 12 with 700.
    db.channel->Mapped[listedType] = {{11, TVariant()}, {12, TVariant(700.0)}};
    EXPECT_EQ(db.DayPrice(ofListedType, 11), TVariant(800.0)); // mapped, no price: main
    EXPECT_EQ(db.DayPrice(ofListedType, 12), TVariant(700.0));
    EXPECT_TRUE(db.DayPrice(ofListedType, 13).IsNull());
    EXPECT_TRUE(db.DayPrice(ofPlainType, 12).IsNull()); // no mapping
    // Without a mapping there is no fallback to the main price either. The type has 1000, which
    // number 10 did return for this same room.
    EXPECT_TRUE(db.DayPrice(ofPlainType, 11).IsNull());

    db.rooms->Locate(listed);
    EXPECT_TRUE(db.rooms->WebExists()->Value());
    // This room has no entry of its own and counts as present on the web through its type.
    db.rooms->Locate(ofListedType);
    EXPECT_TRUE(db.rooms->WebExists()->Value());
    db.rooms->Locate(ofPlainType);
    EXPECT_FALSE(db.rooms->WebExists()->Value());
    db.types->Locate(listedType);
    EXPECT_TRUE(db.types->WebExists()->Value());
}

TEST(RoomsTable, NewRoomsCaptionsAndTodaysPrices)
{
    RoomsDataBase db;
    const TID type = db.AddType(QStringLiteral("Люкс"));
    const TID room = db.AddRoom(QStringLiteral("201"), type);
    db.rooms->Locate(room);
    // AddRoom sets neither field, so both values are the defaults of a new record.
    EXPECT_EQ(db.rooms->Places()->Value(), 1);
    EXPECT_EQ(db.rooms->GenderMode()->Value(), 0);
    // Tells a stored zero from an empty field, which the comparison above might not.
    EXPECT_TRUE(db.rooms->GenderMode()->HasValue());

    EXPECT_EQ(db.rooms->PricePerDayField(0)->Caption(), QStringLiteral("Основной прайс за сутки"));
    EXPECT_EQ(db.rooms->PricePerHourField(4)->Caption(), QStringLiteral("Прайс 4 за час"));
    // Day field names do not follow one pattern: list 3 is "Price3" but list 4 is "PricePerDay4".
    // Code that needs a field should ask PricePerDayField for it and not build the name.
    EXPECT_EQ(db.rooms->PricePerDayField(3)->FieldName(), QStringLiteral("Price3"));
    EXPECT_EQ(db.rooms->PricePerDayField(4)->FieldName(), QStringLiteral("PricePerDay4"));
    db.BeginTransaction(etpNormal);
    GeneralValues()->SetValues(QStringLiteral("84"), QStringLiteral("Корпоративный"));
    db.EndTransaction();
    // Captions are worked out from the general values by this call, so it has to follow the
    // change. The stored name then stands in the month caption of list 4.
    db.rooms->UpdateUserDataFieldsMeta();
    EXPECT_EQ(db.rooms->PricePerMonthField(4)->Caption(), QStringLiteral("Корпоративный за месяц"));

    db.SetPrice(db.types, db.types->PricePerDayField(0), type, 3000);
    db.rooms->Locate(room);
    // The room has no price of its own, so the value comes from the type. This first read also
    // puts 3000 into the field before the price changes.
    EXPECT_EQ(db.rooms->PricePerDayToday(0)->Value(), TMoney::FromInt(3000));
    EXPECT_TRUE(db.rooms->PricePerDayToday(2)->IsNull());
    // A change of the room types marks today's prices stale.
    db.SetPrice(db.types, db.types->PricePerDayField(0), type, 3200);
    db.BeginTransaction(etpNormal);
    EditRecord(db.types, type, [&] { db.types->NameField()->SetValue(QStringLiteral("Люкс+")); });
    db.EndTransaction();
    db.rooms->Locate(room);
    EXPECT_EQ(db.rooms->PricePerDayToday(0)->Value(), TMoney::FromInt(3200));
}

TEST(RoomsTable, ItemsTheirBuildingsAndOwners)
{
    RoomsDataBase db;
    const TID type = db.AddType(QStringLiteral("Хостел"));
    db.BeginTransaction(etpNormal);
    EditRecord(db.types, type, [&] { db.types->PricePerClient()->SetValue(true); });
    db.EndTransaction();
    const TID flat = db.AddRoom(QStringLiteral("Квартира"), type);
    const TID bed1 = db.AddRoom(QStringLiteral("Место 1"), type, flat);
    // The second bed has no type but is still counted below, so being rentable does not depend on
    // having one.
    db.AddRoom(QStringLiteral("Место 2"), TID(), flat);
    db.BeginTransaction(etpNormal);
    EditRecord(db.rooms, bed1, [&] {
        db.rooms->Filial()->SetValue(QStringLiteral("B1"));
        db.rooms->UseCount()->SetValue(true);
        db.rooms->Partner()->SetValue(QStringLiteral("P1"));
    });
    db.EndTransaction();

    EXPECT_EQ(db.rooms->GetItemFilial(bed1), QStringLiteral("B1"));
    // An unknown item gives an empty id and not an error.
    EXPECT_EQ(db.rooms->GetItemFilial(QStringLiteral("none")), TID());
    EXPECT_TRUE(db.rooms->GetItemUseCount(bed1));
    EXPECT_FALSE(db.rooms->GetItemUseCount(flat));
    db.rooms->Locate(bed1);
    // The flag was set on the type, and the bed reads it through its RoomType.
    EXPECT_TRUE(db.rooms->CurrentPricePerClient());
    db.rooms->Locate(flat);
    EXPECT_EQ(db.rooms->CurrentImageIndex(), 0);
    EXPECT_EQ(TRoomsTable::GetImageIndexEx(TVariant(7)), 7);

    // Two beds are the rentable items; the flat holds them.
    EXPECT_EQ(TRoomsTable::CalcItemCount(TID(), 0), 2);

    // A session with full read and write access, no god mode and no extra restrictions, so that
    // ownership can be decided only by the partner P1.
    struct PartnerSession : ITlmUserSession {
        TID UserEmployee() const override { return {}; }
        TID UserPartner() const override { return QStringLiteral("P1"); }
        bool GodMode() const override { return false; }
        bool HasReadAccess(TTlmTable *) override { return true; }
        bool HasWriteAccess(TTlmTable *) override { return true; }
        const TAccessItemAddits *GetReadAccessItemAddits(TTlmTable *) override { return nullptr; }
        const TAccessItemAddits *GetWriteAccessItemAddits(TTlmTable *) override { return nullptr; }
        ITlmTunedFieldRights *TunedFieldRights() override { return nullptr; }
    } session;
    SetTableUserSession(&session);
    db.rooms->Locate(bed1);
    EXPECT_TRUE(db.rooms->CurrentIsOwnedByUser(false));
    db.rooms->Locate(flat);
    // The flat has no partner, and an empty partner does not count as the user's own.
    EXPECT_FALSE(db.rooms->CurrentIsOwnedByUser(true));
    // The tables keep a pointer to a local object, so it has to be cleared before the test
    // returns. The next check uses the same flat to show that without a session each room counts
    // as owned.
    SetTableUserSession(nullptr);
    EXPECT_TRUE(db.rooms->CurrentIsOwnedByUser(true));
}

TEST(RoomsTable, ChangedMarksRaiseTheirTriggerEvent)
{
    // Comes before the database is built, because its constructor creates the tables together with
    // those they refer to.
    RegisterMarksTableClass();
    RoomsDataBase db;
    const TID room = db.AddRoom(QStringLiteral("301"));
    QList<int> events;
    // Installed after the room is added, so its creation is not recorded. The processor is static
    // and the lambda refers to local variables, which is why it is reset before the test ends.
    TTlmTable::SetTriggerProcessor(
        [&](int AEvent, TTriggerEventParams &AParams, TTriggerEventProcessKind AKind) {
            events.append(AEvent);
            EXPECT_EQ(AParams.FSourceRecord, room);
            EXPECT_EQ(AKind, tepkAutomatic);
        });
    db.BeginTransaction(etpNormal);
    EditRecord(db.rooms, room, [&] { db.rooms->Address()->SetValue(QStringLiteral("Мира, 1")); });
    // An edit that leaves the marks alone raises nothing. The final comparison with a one-element
    // list would also catch an event for the address that came only at the end of the transaction.
    EXPECT_TRUE(events.isEmpty());
    EditRecord(db.rooms, room, [&] { db.rooms->Marks()->SetValue({QStringLiteral("M1")}); });
    db.EndTransaction();
    TTlmTable::SetTriggerProcessor({});
    EXPECT_EQ(events, QList<int>{TriggerRoomMarksChanged});
    // Stops the test on a missing event, since the next check dereferences the pointer.
    ASSERT_NE(TriggerEvents().ItemByID(TriggerRoomMarksChanged), nullptr);
    EXPECT_EQ(TriggerEvents().ItemByID(TriggerRoomMarksChanged)->Caption(),
              QStringLiteral("Изменились метки позиций"));
}
