// Buildings with their item and price figures, own companies, and the
// agents over employees, clients and partners.
#include "../BusinessFixture.h"
#include "engine/fields/unTlmAddressFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unTriggerEvents.h"

#include <gtest/gtest.h>

namespace
{

// Checks figures and switches that tables work out from other tables' records. The building tests
// add rooms, prices and orders through the database fixture, then place the buildings table on a
// record and read its calculated fields. The company tests look at which fields and tables are
// active, by module set or by a fixed list of names. The agents tests share a set-up that
// registers their tables and an event counter before a database is made, and frees the trigger
// processors afterwards.
constexpr TDateTime kBuildingsAgentsDay = 45292; // 2024-01-01

// Counts the events fired, by number.
class CountingProcessor : public TTriggerProcessor
{
public:
    // The list is static because the processor is registered by its type, so the tests have no
    // instance to ask. It outlives a single test, so whoever uses it has to clear it first.
    static QList<int> &Fired()
    {
        static QList<int> fired;
        return fired;
    }
    // The process kind is ignored: an event passed in under two kinds would be listed twice, and
    // the exact counts in the tests would fail.
    int Process(TTriggerEventProcessKind, TTriggerEvent *AEvent, const TID &,
                TTriggerEventParams &) override
    {
        Fired().append(AEvent->ID());
        return 1;
    }
};

TEST(Buildings, ItemsPricesAndMacroSums)
{
    BusinessDataBase db;
    TRoomsTable *rooms = db.rooms;
    TFilialsTable *buildings = db.buildings;
    // Tagging the square with MACRO1 is what lets ItemValuesByMACRO(1) find a rooms field to add
    // up. No rooms field gets MACRO3, so that sum stays null.
    rooms->FieldByName(QStringLiteral("Square"))->SetMacro(QStringLiteral("MACRO1"));
    const TID center = db.InTransaction(
        [&] { return AddRecord(buildings, [&] { buildings->NameField()->SetValue("Центр"); }); });
    const TID empty = db.InTransaction(
        [&] { return AddRecord(buildings, [&] { buildings->NameField()->SetValue("Пригород"); }); });
    // Each room gets its own transaction and belongs to the first building; the second one stays
    // without rooms. An AActualTo of 0 means no end date, as the first two rooms show by being
    // counted.
    const auto addRoom = [&](int ASquare, TDateTime AActualTo) {
        return db.InTransaction([&] {
            return AddRecord(rooms, [&] {
                rooms->NameField()->SetValue(QStringLiteral("Комната"));
                rooms->ActualFrom()->SetValue(kBuildingsAgentsDay - 1000);
                rooms->ActualTo()->SetValue(AActualTo);
                rooms->Filial()->SetValue(center);
                rooms->Square()->SetValue(ASquare);
            });
        });
    };
    const TID a = addRoom(20, 0);
    const TID b = addRoom(30, 0);
    const TID gone = addRoom(40, kBuildingsAgentsDay - 500); // no longer actual
    for (const TID &room : {a, b, gone})
        db.prices->Values[PricesStandIn::Key(rooms, rooms->PricePerDayField(0), room)] = 1000;
    db.prices->Values[PricesStandIn::Key(rooms, rooms->PricePerDayField(2), a)] = 700;
    rooms->PricePerDayToday(0)->ResetAllValuesCalculated();
    rooms->PricePerDayToday(2)->ResetAllValuesCalculated();

    TTableReadLock lock(buildings);
    buildings->Locate(center);
    // The expired room is left out of the count, and its 1000 is left out of the price sum: 1000 +
    // 1000 = 2000.
    EXPECT_EQ(buildings->ItemCount()->AsVariant(), TVariant(2));
    EXPECT_EQ(buildings->ItemsPricePerDaySumm(0)->AsVariant(), TVariant(TMoney::FromInt(2000)));
    // A room without a price for the number adds nothing, so the 700 of the first room is the
    // whole sum. For number 3 no room has a price, and the result is null, not zero.
    EXPECT_EQ(buildings->ItemsPricePerDaySumm(2)->AsVariant(), TVariant(TMoney::FromInt(700)));
    EXPECT_TRUE(buildings->ItemsPricePerDaySumm(3)->IsNull());
    // Unlike the count and the prices, the macro sum takes in the expired room as well: 20 + 30 +
    // 40 = 90.
    EXPECT_EQ(buildings->ItemValuesByMACRO(1)->AsVariant(), TVariant(90.0));
    EXPECT_TRUE(buildings->ItemValuesByMACRO(3)->IsNull()) << "no rooms field has MACRO3";
    buildings->Locate(empty);
    // A building without rooms has a count of 0 but a null price sum, so the two must not be
    // treated alike.
    EXPECT_EQ(buildings->ItemCount()->AsVariant(), TVariant(0));
    EXPECT_TRUE(buildings->ItemsPricePerDaySumm(0)->IsNull());
}

TEST(Buildings, OrderValuesByTheBuildingOfTheFirstItem)
{
    BusinessDataBase db;
    TFilialsTable *buildings = db.buildings;
    db.orders->Price()->SetMacro(QStringLiteral("MACRO1"));
    const TID center = db.InTransaction(
        [&] { return AddRecord(buildings, [&] { buildings->NameField()->SetValue("Центр"); }); });
    const TID room = db.InTransaction([&] {
        return AddRecord(db.rooms, [&] {
            db.rooms->NameField()->SetValue(QStringLiteral("Комната"));
            db.rooms->Filial()->SetValue(center);
        });
    });
    const TID order = db.AddOrder({{}, kBuildingsAgentsDay, kBuildingsAgentsDay + 1, osLiving, 300});
    db.AddOrder({{}, kBuildingsAgentsDay, kBuildingsAgentsDay + 1, osLiving, 5}); // its room is in no building
    db.InTransaction([&] {
        // The order was added without a place, so the room is set by a later edit. The building is
        // then found through the room's Filial.
        EditRecord(db.orders, order, [&] { db.orders->Locations()->SetValue({room}); });
        return TID();
    });
    db.orders->Locate(order);
    EXPECT_EQ(db.orders->FilialByItem()->Value(), center);
    buildings->Locate(center);
    // The order of 5 has no room that leads to this building. If it were counted, the sum would be
    // 305.
    EXPECT_EQ(buildings->OrderValuesByMACRO1()->AsVariant(), TVariant(300.0));
}

TEST(Buildings, ModuleSwitchesTheCompanies)
{
    // The module set goes into the database's constructor, so it has to be cut down before the
    // database is made. The buildings table must stay active without module 40.
    TIntegerDynArray modules = BusinessModules();
    modules.removeAll(40);
    BusinessDataBase db(modules);
    EXPECT_FALSE(db.buildings->OwnCompany()->Active());
    EXPECT_FALSE(OwnCompaniesTable->Active());
    EXPECT_TRUE(db.buildings->Active());
}

// A user whose rights on the rooms (and so on the buildings) cover own
// records only.
class OwnRoomsSession : public TestUserSession
{
public:
    TAccessItemAddits OwnOnly;
    OwnRoomsSession()
    {
        Employee = QStringLiteral("E1");
        OwnOnly.OwnerOnly = true;
    }
    // Both overrides give the same limits whatever table asks. They hand out the address of a
    // member, so it is valid for as long as the session lives.
    const TAccessItemAddits *GetReadAccessItemAddits(TTlmTable *) override { return &OwnOnly; }
    const TAccessItemAddits *GetWriteAccessItemAddits(TTlmTable *) override { return &OwnOnly; }
};

TEST(Buildings, UserLimitedToOwnRoomsSeesNoBuilding)
{
    BusinessDataBase db;
    const TID center = db.InTransaction(
        [&] { return AddRecord(db.buildings, [&] { db.buildings->NameField()->SetValue("Центр"); }); });
    db.buildings->Locate(center);
    // Reading is allowed before the session exists, which shows that the refusals below come from
    // the limited user and not from the record.
    EXPECT_TRUE(CurrentCheckReadAccess(db.buildings, false));
    OwnRoomsSession session;
    // Access is worked out again under the new session, for the rooms first and then for the
    // buildings, whose rights come from them. The building is then located again before the
    // checks.
    db.rooms->UpdateAccessByUser();
    db.buildings->UpdateAccessByUser();
    db.buildings->Locate(center);
    EXPECT_FALSE(CurrentCheckReadAccess(db.buildings, false));
    EXPECT_FALSE(CurrentCheckWriteAccess(db.buildings, false));
}

TEST(OwnCompanies, PersonFieldsSwitchedOff)
{
    BusinessDataBase db;
    auto *companies = static_cast<TOwnCompaniesTable *>(OwnCompaniesTable);
    // The size is pinned, so adding or removing a name in the list means changing this number too.
    EXPECT_EQ(TOwnCompaniesTable::SwitchedOffPersonFields().size(), 47);
    EXPECT_FALSE(companies->Gender()->Active());
    EXPECT_TRUE(companies->IsCompany()->Active()) << "no company-persons module needed";
    EXPECT_TRUE(companies->NameField()->Active());
    // Every named field the table has is off; a named address group is off
    // with every field of it.
    auto within = [](TTlmField *AField, TNode *ACell) {
        // The walk starts at the field itself and climbs through its owners, so a cell that is a
        // plain field matches itself and a group matches each field below it.
        for (TNode *node = AField; node; node = node->Owner())
            if (node == ACell)
                return true;
        return false;
    };
    QList<TTlmField *> off;
    for (const QString &name : TOwnCompaniesTable::SwitchedOffPersonFields()) {
        TTlmCustomDataCell *cell = companies->PersonCellByName(name);
        // A listed name that the table has no cell for is skipped without a failure. That is why
        // the birth address group is asserted separately below.
        if (!cell)
            continue;
        EXPECT_FALSE(cell->Active()) << name.toStdString();
        for (int i = 0; i < companies->FieldCount(); ++i)
            if (within(companies->Fields(i), cell)) {
                EXPECT_FALSE(companies->Fields(i)->Active())
                    << name.toStdString() << " " << companies->Fields(i)->FieldName().toStdString();
                off << companies->Fields(i);
            }
    }
    // The birth address is such a group: its country, region and city.
    ASSERT_NE(companies->PersonCellByName(QStringLiteral("BirthAddr")), nullptr);
    for (const char *name : {"BirthCountry", "BirthRegion", "BirthCity"}) {
        TTlmField *field = companies->FieldByName(QString::fromLatin1(name));
        ASSERT_NE(field, nullptr) << name;
        EXPECT_FALSE(field->Active()) << name;
    }
    // What is not named stays: the actual address, the phone, the notes.
    for (int i = 0; i < companies->FieldCount(); ++i) {
        TTlmField *field = companies->Fields(i);
        if (within(field, companies->LAddr()) || field == companies->NameField()) {
            EXPECT_TRUE(field->Active()) << field->FieldName().toStdString();
        }
    }
    // The clients keep their birth address.
    EXPECT_TRUE(db.clients->BirthAddr()->Active());
}

class AgentsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterBusinessFixtureTables();
        RegisterTriggerProcessor<CountingProcessor>();
        // Events left over from an earlier test in the same process would otherwise add to the
        // counts.
        CountingProcessor::Fired().clear();
    }
    void TearDown() override { FreeTriggerProcessors(); }
};

TEST_F(AgentsTest, RolesOfEmployeesClientsAndPartners)
{
    BusinessDataBase db;
    auto *agents = Promouters();
    // The last case passes no table at all and expects a refusal, so the failure message has to
    // test the pointer before it asks for a name.
    struct {
        TTlmTable *Table;
        bool Accessible;
    } cases[] = {{db.persons, true},       {db.clients, true},  {PartnersTable, true},
                 {OwnCompaniesTable, false}, {db.buildings, false}, {nullptr, false}};
    for (const auto &c : cases)
        EXPECT_EQ(agents->IsRoleAccessibleForTable(c.Table), c.Accessible)
            << (c.Table ? c.Table->TableName().toStdString() : "none");
    EXPECT_EQ(agents->RoleCaption(), "Агент");
}

TEST_F(AgentsTest, ClientRoleEventsAndName)
{
    BusinessDataBase db;
    TriggerEvents().ModulesDefined(db.Modules);
    auto *agents = Promouters();
    const TID anna = db.AddClient(QStringLiteral("Анна"));
    // This agent has just a client set, so the name read further down must come from the client's
    // record.
    const TID agent = db.InTransaction(
        [&] { return AddRecord(agents, [&] { agents->ClientID()->SetValue(anna); }); });
    db.InTransaction([&] {
        AddRecord(agents, [&] {
            agents->EmployeeID()->SetValue(TID(QStringLiteral("1")));
        });
        return TID();
    });
    agents->Locate(agent);
    EXPECT_EQ(agents->Name()->Value(), "Анна");
    db.InTransaction([&] {
        agents->BeginUpdate();
        agents->Locate(agent);
        agents->Delete();
        agents->EndUpdate();
        return TID();
    });
    // Two agents were added, one by client and one by employee, and one was deleted. Over all of
    // that each of these two numbers must have been fired exactly once.
    EXPECT_EQ(CountingProcessor::Fired().count(716), 1);
    EXPECT_EQ(CountingProcessor::Fired().count(717), 1);
}

TEST_F(AgentsTest, CampaignNeedsItsModule)
{
    {
        TIntegerDynArray modules = BusinessModules();
        modules.removeAll(590);
        BusinessDataBase db(modules);
        EXPECT_FALSE(Promouters()->AdvertisingCampaignID()->Active());
    }
    // The first database ended with its block, so the two never exist together. Promouters() is
    // asked again here because a pointer kept from the first database would be stale.
    BusinessDataBase full;
    EXPECT_TRUE(Promouters()->AdvertisingCampaignID()->Active());
}

TEST_F(AgentsTest, PriceNumbersFollowTheOrders)
{
    BusinessDataBase db;
    TTlmEnumField *numbers = Promouters()->OrdersPriceNumber();
    EXPECT_EQ(numbers->Enum().Count(), db.orders->PriceNumber()->Enum().Count());
    // The caption is changed on the orders' own field. After UpdateUserDataFieldsMeta the agents'
    // list has to show the same caption at the same index.
    db.orders->PriceNumber()->Enum().Items(1).SetCustomCaption(QStringLiteral("Летний"));
    Promouters()->UpdateUserDataFieldsMeta();
    EXPECT_EQ(numbers->Enum().Items(1).Caption(), "Летний");
}

} // namespace
