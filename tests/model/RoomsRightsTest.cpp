// The rights of the rooms that the user session answers: the named rights of
// prices and barcodes, the partner's own rooms and the room categories of a
// user limited to his own rooms.
#include "SettingsFixture.h"

#include "engine/fields/unTlmPricesField.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unRoomsTables.h"
#include "model/rights/unUserSession.h"
#include "model/rights/unUsersTable.h"

#include <gtest/gtest.h>

namespace
{

// Checks how the rights written on a user record turn into access to rooms, to their price and
// barcode fields, and to room categories. Rooms and categories are added first. Login then writes
// the user, fills the session from that record and makes both tables refresh their rights. The
// tests finally place a table on a record and ask about the current one, so a check made before
// Login or without Locate would answer for something else.
struct RoomsRightsDataBase : ModelDataBase {
    TRoomTypesTable *types = nullptr;
    TRoomsTable *rooms = nullptr;
    TUsersTable *users = nullptr;
    TUserSession session;

    RoomsRightsDataBase()
    {
        RegisterGeneralSettingsTables();
        RegisterRoomsTables();
        RegisterUsersTables();
        // Registration has to come before this call, and the pointers below are read after it,
        // because Make is what creates the tables behind these variables.
        Make({&GeneralValuesTable, &GenTable, &RoomTypesTable, &RoomsTable, &UsersTable},
             {19});
        types = RoomTypes();
        rooms = Rooms();
        users = static_cast<TUsersTable *>(UsersTable);
    }
    // Logs in a user with these lists and restrictions, then the tables
    // read the user's rights.
    void Login(const QString &ARead, const QString &AWrite, const QString &AAddits = {},
               const TID &APartner = {})
    {
        BeginTransaction(etpNormal);
        const TID user = AddRecord(users, [&] {
            users->Login()->SetValue(QStringLiteral("u"));
            users->ReadItems()->SetValue(ARead);
            users->WriteItems()->SetValue(AWrite);
            users->Addits()->SetValue(AAddits);
            users->PartnerID()->SetValue(APartner);
        });
        EndTransaction();
        // The session is filled from the users table's current record, so the new user has to be
        // current first.
        users->Locate(user);
        session.InitByCurrentUser(users, false, false);
        rooms->UpdateAccessByUser();
        types->UpdateAccessByUser();
    }
    TID AddRoom(const QString &AName, const TID &APartner = {})
    {
        BeginTransaction(etpNormal);
        const TID id = AddRecord(rooms, [&] {
            rooms->NameField()->SetValue(AName);
            rooms->Partner()->SetValue(APartner);
        });
        EndTransaction();
        return id;
    }
};

} // namespace

TEST(RoomsRights, PricesAndBarcodeFollowTheirNamedRights)
{
    // The rights are a newline-separated list. "Rooms\nItems.Prices" opens the table and its
    // prices but leaves the barcode closed, while "Root.Admin" alone opens everything checked here
    // without naming Rooms.
    const struct {
        const char *Write;
        bool Prices, Barcode;
    } cases[] = {
        {"Rooms", false, false},
        {"Rooms\nItems.Prices", true, false},
        {"Rooms\nItems.Barcode", false, true},
        {"Root.Admin", true, true},
    };
    for (const auto &c : cases) {
        RoomsRightsDataBase db;
        db.Login(QStringLiteral("Rooms"), QString::fromLatin1(c.Write));
        // The room may be renamed whatever the named rights.
        EXPECT_TRUE(db.rooms->UserHasWriteAccess()) << c.Write;
        EXPECT_TRUE(db.rooms->NameField()->UserHasWriteAccess()) << c.Write;
        const QList<TTlmPricesField *> prices = db.rooms->PriceLists().All();
        // The exact count also keeps the loop below from passing on an empty list.
        ASSERT_EQ(prices.size(), 15);
        for (TTlmPricesField *field : prices)
            EXPECT_EQ(field->UserHasWriteAccess(), c.Prices) << c.Write << " " << field->FieldName().toStdString();
        EXPECT_EQ(db.rooms->Barcode()->UserHasWriteAccess(), c.Barcode) << c.Write;
        // The categories keep their own prices.
        EXPECT_TRUE(db.types->PriceLists().All().first()->UserHasWriteAccess());
    }
}

TEST(RoomsRights, APartnersUserOwnsHisPartnersRooms)
{
    RoomsRightsDataBase db;
    // One room belongs to the user's partner P1 and the other to P2, so the partner is the only
    // difference that matters to the checks.
    const TID own = db.AddRoom(QStringLiteral("Своя"), QStringLiteral("P1"));
    const TID other = db.AddRoom(QStringLiteral("Чужая"), QStringLiteral("P2"));
    // Both lists name Rooms, and the own-records mark UO stands only on Read. Any refusal of
    // writing therefore comes from the read restriction.
    db.Login(QStringLiteral("Rooms\nRoomTypes"), QStringLiteral("Rooms\nRoomTypes"),
             QStringLiteral("<A><Rooms><Read UO=\"1\"/></Rooms></A>"), QStringLiteral("P1"));
    db.rooms->Locate(own);
    EXPECT_TRUE(CurrentCheckReadAccess(db.rooms, false));
    EXPECT_TRUE(CurrentCheckWriteAccess(db.rooms, false));
    db.rooms->Locate(other);
    EXPECT_FALSE(CurrentCheckReadAccess(db.rooms, false));
    // The write right takes the read right's own-records limit.
    EXPECT_FALSE(CurrentCheckWriteAccess(db.rooms, false));
}

TEST(RoomsRights, CategoriesAreRefusedToAUserLimitedToHisOwnRooms)
{
    // Write UO closes only writing of categories, while Read UO closes both, since writing takes
    // over the read limit. Read LM leaves categories open, so not every read restriction counts.
    const struct {
        const char *Addits;
        bool Read, Write;
    } cases[] = {
        {"", true, true},
        {"<A><Rooms><Read LM=\"1\"/></Rooms></A>", true, true},
        {"<A><Rooms><Write UO=\"1\"/></Rooms></A>", true, false},
        {"<A><Rooms><Read UO=\"1\"/></Rooms></A>", false, false},
    };
    for (const auto &c : cases) {
        // A new database for each case keeps the user and rights of the previous case out of this
        // one.
        RoomsRightsDataBase db;
        db.BeginTransaction(etpNormal);
        const TID type = AddRecord(db.types, [&] { db.types->NameField()->SetValue("Люкс"); });
        db.EndTransaction();
        db.Login(QStringLiteral("Rooms\nRoomTypes"), QStringLiteral("Rooms\nRoomTypes"),
                 QString::fromLatin1(c.Addits), QStringLiteral("P1"));
        db.types->Locate(type);
        EXPECT_EQ(CurrentCheckReadAccess(db.types, false), c.Read) << c.Addits;
        EXPECT_EQ(CurrentCheckWriteAccess(db.types, false), c.Write) << c.Addits;
        // With true as the second argument, a refusal is thrown as an Exception instead of being
        // returned as false.
        if (!c.Write) {
            EXPECT_THROW(CurrentCheckWriteAccess(db.types, true), Exception);
        }
    }
}
