// The channel-manager mapping: the price field of a price number and the
// room types' channel prices read through the mapping.
#include "PricesStandIn.h"
#include "SettingsFixture.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "model/persons/unTravelLineTables.h"

#include <gtest/gtest.h>

namespace
{

constexpr TDateTime kTravelLineTablesDay = 45292; // 2024-01-01

struct ChannelDataBase : ModelDataBase {
    PricesStandIn *prices = Add<PricesStandIn>(QStringLiteral("Prices"), QStringLiteral("T"));
    TTravelLineRoomTypesTable *mapping = nullptr;
    TRoomTypesTable *types = nullptr;

    ChannelDataBase()
    {
        RegisterGeneralSettingsTables();
        RegisterRoomsTables();
        RegisterTravelLineTables();
        Make({&GeneralValuesTable, &GenTable, &RoomTypesTable, &RoomsTable,
              &TravelLineRoomTypesTable, &TravelLineServicesTable},
             {ModuleChannelManager, 1073741824});
        // Make fills the global table pointers, so both members can be set only after it.
        mapping = static_cast<TTravelLineRoomTypesTable *>(TravelLineRoomTypesTable);
        types = RoomTypes();
    }
    TID AddType(const QString &AName)
    {
        return AddRecord(types, [&] { types->NameField()->SetValue(AName); });
    }
    // Maps a room type to the channel. One code gives both identifiers: for L the type is L and
    // its price L-P.
    TID Map(const TID &AType, const QString &ACode)
    {
        return AddRecord(mapping, [&] {
            mapping->RoomType()->SetValue(AType);
            mapping->TravelLineIdentifier()->SetValue(ACode);
            mapping->TravelLinePriceIdentifier()->SetValue(ACode + QStringLiteral("-P"));
        });
    }
    // Asks for a stay from 45292 to 45294. The answer is a TVariant so that a missing price, which
    // is null, differs from a price of 0.
    TVariant ChannelPrice(const TID &AType, int ANumber)
    {
        return types->PricePerDayForRoomTypeEx(ANumber, AType, kTravelLineTablesDay, kTravelLineTablesDay, kTravelLineTablesDay + 2);
    }
};

} // namespace

TEST(TravelLineTables, PriceNumbersChooseThePriceField)
{
    ChannelDataBase db;
    const struct {
        int Number;
        // Just 12 and 13 lead to the second and third price; anything else falls back to the main
        // one. That includes 2, which does not mean Price2, as well as 0 and -1.
        TTlmPricesField *Field;
    } cases[] = {{12, db.mapping->Price2()}, {13, db.mapping->Price3()}, {11, db.mapping->Price()},
                 {0, db.mapping->Price()},   {2, db.mapping->Price()},   {-1, db.mapping->Price()}};
    for (const auto &c : cases)
        EXPECT_EQ(db.mapping->PriceField(c.Number), c.Field) << c.Number;
    // The stored field name differs from the accessor's, and renaming it would break the link with
    // existing data.
    EXPECT_EQ(db.mapping->MaxPlaceCount()->FieldName(), QStringLiteral("AdultPlaceCount"));
}

TEST(TravelLineTables, RoomTypesReadTheirChannelPricesThroughTheMapping)
{
    ChannelDataBase db;
    const TID lux = db.AddType(QStringLiteral("Люкс"));
    const TID std = db.AddType(QStringLiteral("Стандарт"));
    const TID unmapped = db.AddType(QStringLiteral("Эконом"));
    const TID luxMap = db.Map(lux, QStringLiteral("L"));
    db.Map(std, QStringLiteral("S"));
    // Люкс has a main and a second price on its mapping and no third. Стандарт has a mapping
    // without prices but 50 on the room type itself. Эконом has neither.
    db.prices->Set(db.mapping, db.mapping->Price(), luxMap, 100);
    db.prices->Set(db.mapping, db.mapping->Price2(), luxMap, 200);
    db.prices->Set(db.types, db.types->PricePerDayField(0), std, 50);

    EXPECT_EQ(db.ChannelPrice(lux, 11).ToFloat(), 100);
    EXPECT_EQ(db.ChannelPrice(lux, 12).ToFloat(), 200);
    // A missing third price stays null; it does not fall back to the main price of 100.
    EXPECT_TRUE(db.ChannelPrice(lux, 13).IsNull());
    // A mapping without its own main price takes the room type's.
    EXPECT_EQ(db.ChannelPrice(std, 11).ToFloat(), 50);
    EXPECT_TRUE(db.ChannelPrice(unmapped, 11).IsNull());

    db.mapping->Locate(luxMap);
    // Reads the mapping's current record, hence the Locate above. Here the period comes before the
    // last date, unlike in the call in ChannelPrice.
    EXPECT_EQ(db.mapping->PriceForCurrent(12, kTravelLineTablesDay, kTravelLineTablesDay + 2, kTravelLineTablesDay).ToFloat(), 200);
    // Map sets neither place count, so 1 is the value a new mapping starts with.
    EXPECT_EQ(db.mapping->MinPlaceCount()->Value(), 1);
    EXPECT_EQ(db.mapping->MaxPlaceCount()->Value(), 1);
}
