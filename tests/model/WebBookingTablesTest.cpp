// Web booking: the one settings record, the guest-data choices, the items
// offered on the site with their prices and price-list names, the presence
// of rooms on the site, the online accounts and the confirmation codes.
#include "PricesStandIn.h"
#include "SettingsFixture.h"
#include "TriggerRecorder.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/fields/unTlmRefFields.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "model/persons/unWebBookingTables.h"

#include <gtest/gtest.h>

namespace
{

constexpr TDateTime kWebBookingTablesDay = 45292; // 2024-01-01

struct WebDataBase : ModelDataBase {
    PricesStandIn *prices = Add<PricesStandIn>(QStringLiteral("Prices"), QStringLiteral("T"));
    PersonsTestTable *persons = Add<PersonsTestTable>(QStringLiteral("Persons"), QStringLiteral("P"));
    PersonsTestTable *clients = Add<PersonsTestTable>(QStringLiteral("Clients"), QStringLiteral("C"));
    PersonsTestTable *partners =
        Add<PersonsTestTable>(QStringLiteral("Partners"), QStringLiteral("N"));
    TWebBookingTable *settings = nullptr;
    TInternetItemsTable *items = nullptr;
    TOnlineAccountsTable *accounts = nullptr;
    TConfirmCodesTable *codes = nullptr;
    TRoomTypesTable *types = nullptr;
    TRoomsTable *rooms = nullptr;

    // Registration comes first, then Make, and only then are the global table pointers read. Make
    // takes those globals by address, so moving the casts above it would copy pointers that do not
    // yet belong to this database.
    WebDataBase()
    {
        RegisterGeneralSettingsTables();
        RegisterRoomsTables();
        RegisterWebBookingTables();
        Make({&GeneralValuesTable, &GenTable, &RoomTypesTable, &RoomsTable, &WebBookingTable,
              &InternetItemsTable, &InternetServicesTable, &OnlineClientsTable,
              &ConfirmCodesTable},
             {ModuleWebBooking, ModuleWebBookingPay, 16777216, 32, 1073741824});
        settings = static_cast<TWebBookingTable *>(WebBookingTable);
        items = static_cast<TInternetItemsTable *>(InternetItemsTable);
        accounts = static_cast<TOnlineAccountsTable *>(OnlineClientsTable);
        codes = static_cast<TConfirmCodesTable *>(ConfirmCodesTable);
        types = RoomTypes();
        rooms = Rooms();
    }
    // Adds a record with nothing but its name set and returns the new ID, which the other helpers
    // take as a reference.
    TID Named(TTlmTable *ATable, const QString &AName)
    {
        return AddRecord(ATable, [&] { ATable->NameField()->SetValue(AName); });
    }
    // The caller picks the reference field, which decides what is offered: ItemType() offers a
    // whole room type. APriceNumber selects the price list used while the offer has no price of
    // its own; 0 is the main list.
    TID Offer(TTlmRefField *AField, const TID &AID, int APriceNumber = 0)
    {
        return AddRecord(items, [&] {
            items->NameField()->SetValue(QStringLiteral("На сайте"));
            // The offer starts 30 days before the day the prices are asked for (45262 against
            // 45292), so it is already in force then.
            items->ActualFrom()->SetValue(kWebBookingTablesDay - 30);
            AField->SetValue(AID);
            items->PriceNumber()->SetValue(APriceNumber);
        });
    }
    // Moves the table's cursor to AID and reads the flag there. A null flag counts as false, so
    // callers cannot tell a reset flag from one stored as false. The result of Locate is not
    // checked, so AID must name an existing record.
    bool WebExists(TTlmTable *ATable, TTlmBooleanField *AField, const TID &AID)
    {
        ATable->Locate(AID);
        return !AField->IsNull() && AField->Value();
    }
    // Either ID may be an empty TID(), which makes an account for a client alone or for a member
    // of staff alone. Login and password are the same for each account; later checks read the
    // password back.
    TID Account(const TID &AEmployee, const TID &AClient)
    {
        return AddRecord(accounts, [&] {
            accounts->EmployeeID()->SetValue(AEmployee);
            accounts->ClientID()->SetValue(AClient);
            accounts->Login()->SetValue(QStringLiteral("guest"));
            accounts->Password()->SetValue(QStringLiteral("s3cret"));
        });
    }
    // Deletes the record the cursor stands on, so Locate has to come directly before Delete,
    // inside the same update bracket.
    void Delete(TTlmTable *ATable, const TID &AID)
    {
        ATable->BeginUpdate();
        ATable->Locate(AID);
        ATable->Delete();
        ATable->EndUpdate();
    }
};

} // namespace

TEST(WebBookingTables, EveryDataBaseHoldsOneSettingsRecord)
{
    // Each round builds a new database and destroys it at the end of the loop body. The second
    // round shows that the record is created again for a later database, not just for the first
    // one in the process.
    for (int i = 0; i < 2; ++i) {
        WebDataBase db;
        EXPECT_EQ(db.settings->RecordCount(), 1);
        db.settings->First();
        // The identifier is fixed: both databases must give the record the same 32-character ID.
        EXPECT_EQ(db.settings->Cur(), QStringLiteral("ACACAC12ACACAC34ACACAC56ACACAC78"));
        EXPECT_EQ(db.settings->Cur().size(), 32);
        // The single record may not be deleted, otherwise the count checked above could drop to
        // zero.
        EXPECT_FALSE(CurrentCheckDeleteAccess(db.settings, false));
    }
}

TEST(WebBookingTables, GuestDataChoicesAndConfirmationFields)
{
    WebDataBase db;
    for (TTlmEnumField *field :
         {db.settings->CustomerName(), db.settings->CustomerPhone(), db.settings->CustomerEmail()}) {
        // ASSERT rather than EXPECT, because the lines below index items 0 to 2 and must not run
        // on a shorter list.
        ASSERT_EQ(field->Enum().Count(), 3);
        EXPECT_EQ(field->Enum().Items(0).ID(), wciHidden);
        EXPECT_EQ(field->Enum().Items(0).Caption(), QStringLiteral("Не показывать"));
        EXPECT_EQ(field->Enum().Items(1).ID(), wciOptional);
        EXPECT_EQ(field->Enum().Items(2).ID(), wciRequired);
        EXPECT_EQ(field->Enum().Items(2).Caption(), QStringLiteral("Показывать, обязательное"));
    }
    // The group's fields carry no prefix here; all but the currency factor
    // need the payments module.
    TWebConfirmationFields *confirmation = db.settings->Confirmation();
    EXPECT_EQ(confirmation->ConfirmMode()->FieldName(), QStringLiteral("ConfirmMode"));
    EXPECT_EQ(confirmation->Prepay()->Percent()->FieldName(), QStringLiteral("PrepayPercent"));
    EXPECT_NE(db.settings->FieldByName(QStringLiteral("YandexKassaAPIKey")), nullptr);
    EXPECT_TRUE(confirmation->ConfirmMode()->ModuleDepending()->Need().contains(ModuleWebBookingPay));
    EXPECT_TRUE(confirmation->Prepay()->Max()->ModuleDepending()->Need().contains(
        ModuleWebBookingPay));
    // CurrMul has no module dependency object at all, so the pointer itself is compared; calling
    // Need() as above would dereference null.
    EXPECT_EQ(confirmation->CurrMul()->ModuleDepending(), nullptr);
    // Passwords are stored as typed; only their text is masked.
    db.settings->First();
    // The edit runs on the record First() moved to: BeginUpdate, Edit, set the value, Post,
    // EndUpdate.
    db.settings->BeginUpdate();
    db.settings->Edit();
    confirmation->RoboKassaPassword()->SetValue(QStringLiteral("pa55"));
    db.settings->Post();
    db.settings->EndUpdate();
    EXPECT_EQ(confirmation->RoboKassaPassword()->Value(), QStringLiteral("pa55"));
    EXPECT_EQ(confirmation->RoboKassaPassword()->AsDisplayText(), QStringLiteral("****"));
}

TEST(WebBookingTables, PriceNumbersAreNamedAfterThePriceLists)
{
    WebDataBase db;
    // Held by reference, so the checks after UpdateUserDataFieldsMeta() see the refreshed captions
    // of the same enum.
    TEnum &numbers = db.items->PriceNumber()->Enum();
    EXPECT_EQ(numbers.ItemByID(2)->Caption(), QStringLiteral("Прайс 2"));
    // General value 82 holds the name of price list 2. Once it is set and the field metadata is
    // refreshed, only caption 2 changes: 0 stays the main price list and 5 keeps its numbered
    // default.
    GeneralValues()->SetValues(QStringLiteral("82"), QStringLiteral("Сезонный"));
    db.items->UpdateUserDataFieldsMeta();
    EXPECT_EQ(numbers.ItemByID(2)->Caption(), QStringLiteral("Сезонный"));
    EXPECT_EQ(numbers.ItemByID(0)->Caption(), QStringLiteral("Основной прайс"));
    EXPECT_EQ(numbers.ItemByID(5)->Caption(), QStringLiteral("Прайс 5"));
    GeneralValues()->SetValues(QStringLiteral("82"), QString());
}

// An offer of a room type has to mark both the type and the rooms of that type as present on the
// site, and deleting the offer has to clear both. The flags are read straight after each change,
// with no recalculation call in between.
TEST(WebBookingTables, ChangingTheItemsResetsThePresenceOfRooms)
{
    WebDataBase db;
    const TID lux = db.Named(db.types, QStringLiteral("Люкс"));
    const TID room = AddRecord(db.rooms, [&] {
        db.rooms->NameField()->SetValue(QStringLiteral("101"));
        db.rooms->RoomType()->ID()->SetValue(lux);
    });
    // This room has no type, so it is the control: the offer of the type must leave it unmarked.
    const TID other = db.Named(db.rooms, QStringLiteral("102"));
    EXPECT_FALSE(db.WebExists(db.types, db.types->WebExists(), lux));
    EXPECT_FALSE(db.WebExists(db.rooms, db.rooms->WebExists(), room));

    const TID offer = db.Offer(db.items->ItemType(), lux);
    EXPECT_TRUE(db.WebExists(db.types, db.types->WebExists(), lux));
    EXPECT_TRUE(db.WebExists(db.rooms, db.rooms->WebExists(), room));
    EXPECT_FALSE(db.WebExists(db.rooms, db.rooms->WebExists(), other));
    // Source() and CurrentImageIndex() describe the current record, so the cursor has to stand on
    // the offer. Both come from the offered type: its name and its image.
    db.items->Locate(offer);
    EXPECT_EQ(db.items->Source()->Value(), QStringLiteral("Люкс"));
    EXPECT_EQ(db.items->CurrentImageIndex(), db.types->ImageIndex());

    db.Delete(db.items, offer);
    EXPECT_FALSE(db.WebExists(db.types, db.types->WebExists(), lux));
    EXPECT_FALSE(db.WebExists(db.rooms, db.rooms->WebExists(), room));
}

// Two sources of a site price are set one after the other. The offer names price list 2, where the
// type costs 70, so 70 applies while the offer has no price of its own; once it gets 90, that
// wins.
TEST(WebBookingTables, SitePricesFallBackToThePriceNumber)
{
    WebDataBase db;
    const TID lux = db.Named(db.types, QStringLiteral("Люкс"));
    const TID offer = db.Offer(db.items->ItemType(), lux, 2);
    db.prices->Set(db.types, db.types->PricePerDayField(2), lux, 70);
    // A lambda, so the price is worked out afresh on each call and can be compared before and
    // after the offer's own price is set. The result is per day: the two-day span gives 70, not
    // 140.
    const auto webPrice = [&] {
        return db.types->PricePerDayForRoomTypeEx(10, lux, kWebBookingTablesDay, kWebBookingTablesDay, kWebBookingTablesDay + 2);
    };
    EXPECT_EQ(webPrice().ToFloat(), 70);
    db.prices->Set(db.items, db.items->Price(), offer, 90);
    EXPECT_EQ(webPrice().ToFloat(), 90);
    db.items->Locate(offer);
    EXPECT_EQ(db.items->PriceForCurrent(kWebBookingTablesDay, kWebBookingTablesDay + 2, kWebBookingTablesDay).ToFloat(), 90);
    // The type was offered through ItemType(), so HoldsItem must not find its ID while
    // HoldsItemType must.
    EXPECT_FALSE(db.items->HoldsItem(lux));
    EXPECT_TRUE(db.items->HoldsItemType(lux));

    auto *services = static_cast<TInternetServicesTable *>(InternetServicesTable);
    EXPECT_EQ(services->InternetItemsOnly()->FieldName(), QStringLiteral("InternetItemOnlyID"));
    EXPECT_EQ(services->InternetItemsOnly()->RefTo(), db.items);
}

// Only the client's account may fire events, and only when it is created or deleted. The staff
// account and the change of login run through the same steps but must leave no trace in the
// recorded list.
TEST(WebBookingTables, OnlineAccountsOfClientsFireTheirEvents)
{
    WebDataBase db;
    EXPECT_EQ(db.accounts->RoleCaption(), QStringLiteral("Личный кабинет на сайте"));
    for (TTlmTable *table : {static_cast<TTlmTable *>(db.persons), static_cast<TTlmTable *>(db.clients),
                             static_cast<TTlmTable *>(db.partners)})
        EXPECT_TRUE(db.accounts->IsRoleAccessibleForTable(table)) << table->TableName().toStdString();
    EXPECT_FALSE(db.accounts->IsRoleAccessibleForTable(db.rooms));
    EXPECT_EQ(db.accounts->EmployeeID()->FieldName(), QStringLiteral("PersonID"));

    const TID ivan = db.Named(db.clients, QStringLiteral("Иван"));
    const TID anna = db.Named(db.persons, QStringLiteral("Анна"));
    // Created after both people are added, so the recording concerns the account changes below.
    TriggerRecorder triggers;
    const TID clientAccount = db.Account(TID(), ivan);
    const TID staffAccount = db.Account(anna, TID());
    EditRecord(db.accounts, clientAccount,
               [&] { db.accounts->Login()->SetValue(QStringLiteral("ivan")); });
    db.Delete(db.accounts, staffAccount);
    db.Delete(db.accounts, clientAccount);

    // Four changes would be candidates beyond the client's creation: staff creation, login edit,
    // staff deletion, client deletion. Only the last of these appears, and the order of the two
    // entries matters.
    const QList<int> expected{TriggerOnlineAccountCreated, TriggerOnlineAccountDeleted};
    EXPECT_EQ(triggers.Events(), expected);
    // The deletion must carry the same data as the creation, so the client is still known for an
    // account that is being removed.
    for (const FiredTrigger &f : std::as_const(triggers.Fired)) {
        EXPECT_EQ(f.Record, clientAccount);
        EXPECT_EQ(f.PersonsTable, db.clients);
        EXPECT_EQ(f.Persons, TIDs{ivan});
    }
}

TEST(WebBookingTables, AccountsAreNamedAfterTheirPerson)
{
    WebDataBase db;
    const TID ivan = db.Named(db.clients, QStringLiteral("Иван"));
    const TID anna = db.Named(db.persons, QStringLiteral("Анна"));
    // With both a member of staff and a client set, the staff name is displayed.
    const TID both = db.Account(anna, ivan);
    db.accounts->Locate(both);
    EXPECT_EQ(db.accounts->CurrentDisplayName(), QStringLiteral("Анна"));
    EXPECT_EQ(db.accounts->Password()->Value(), QStringLiteral("s3cret"));

    const TID code = AddRecord(db.codes, [&] {
        db.codes->Code()->SetValue(QStringLiteral("4711"));
        db.codes->Email()->SetValue(QStringLiteral("guest@example.org"));
    });
    db.codes->Locate(code);
    EXPECT_EQ(db.codes->CurrentDisplayName(), QStringLiteral("4711"));
    EXPECT_EQ(db.codes->DateTime()->Date()->FieldName(), QStringLiteral("Date"));
    // No date was set when the code was added, so the table itself must have filled it in.
    EXPECT_FALSE(db.codes->DateTime()->Date()->IsNull());
}
