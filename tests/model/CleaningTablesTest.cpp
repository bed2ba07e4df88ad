// Cleaning: the kinds' images, the zones, the names of cleanings, the
// look-ups of the cleaning plan, the maids over employees and the events.
#include "SettingsFixture.h"
#include "TriggerRecorder.h"
#include "engine/fields/unTlmRefFields.h"
#include "model/persons/unCleaningTables.h"

#include <gtest/gtest.h>

namespace
{

constexpr TDateTime kCleaningTablesDay = 45292; // 2024-01-01

// Sets up the cleaning tables with two zones and two kinds that the tests share. The persons table
// is added by a member initializer, so it exists before the constructor body calls Make. The typed
// pointers are filled only after Make, because they are casts of the global table pointers, and
// the zones and kinds are added last, through those typed pointers.
struct CleaningDataBase : ModelDataBase {
    PersonsTestTable *persons = Add<PersonsTestTable>(QStringLiteral("Persons"), QStringLiteral("P"));
    TCleaningTable *cleaning = nullptr;
    TCleaningZonesTable *zones = nullptr;
    TCleaningTypesTable *types = nullptr;
    TCleanersTable *cleaners = nullptr;
    TID hall, floor1, wet, dry;

    CleaningDataBase()
    {
        RegisterCleaningTables();
        Make({&CleaningTable, &CleaningRulesTable}, {ModuleCleaning});
        cleaning = static_cast<TCleaningTable *>(CleaningTable);
        zones = static_cast<TCleaningZonesTable *>(CleaningZonesTable);
        types = static_cast<TCleaningTypesTable *>(CleaningTypesTable);
        cleaners = static_cast<TCleanersTable *>(CleanersTable);
        hall = Zone(QStringLiteral("Холл"), true);
        floor1 = Zone(QStringLiteral("1-й этаж"), false);
        wet = Named(types, QStringLiteral("Влажная"));
        dry = Named(types, QStringLiteral("Сухая"));
    }

    TID Named(TTlmTable *ATable, const QString &AName)
    {
        return AddRecord(ATable, [&] { ATable->NameField()->SetValue(AName); });
    }
    TID Zone(const QString &AName, bool AIndependent)
    {
        return AddRecord(zones, [&] {
            zones->NameField()->SetValue(AName);
            zones->Independent()->SetValue(AIndependent);
        });
    }
    // Adds one cleaning with all its fields set in a single insert, so a cleaning made with AReady
    // true is never stored as not ready first. An empty ALocation stands for a cleaning of the
    // zone itself.
    TID Cleaning(TDateTime ADate, const TID &AZone, const TID &ALocation, const TID &AType,
                 bool AReady = false)
    {
        return AddRecord(cleaning, [&] {
            cleaning->Date()->SetValue(ADate);
            cleaning->CleaningZone()->SetValue(AZone);
            cleaning->Location()->SetValue(ALocation);
            cleaning->CleaningType()->SetValue(AType);
            cleaning->Ready()->SetValue(AReady);
        });
    }
    // Changes the flag in a separate edit of a stored record, which lets a test tell the events of
    // an edit from those of the insert.
    void SetReady(const TID &ACleaning, bool AReady)
    {
        EditRecord(cleaning, ACleaning, [&] { cleaning->Ready()->SetValue(AReady); });
    }
};

} // namespace

TEST(CleaningTables, KindImagesMapTheirCodes)
{
    // Codes 1 to 4 each have an image of their own. The values just outside that range, 0 and 5,
    // and a negative one all fall back to image 48.
    const struct {
        int Image, Index;
    } cases[] = {{1, 27}, {2, 31}, {3, 26}, {4, 18}, {0, 48}, {5, 48}, {-1, 48}};
    for (const auto &c : cases)
        EXPECT_EQ(TCleaningTypesTable::ImageToImageIndex(c.Image), c.Index) << c.Image;

    CleaningDataBase db;
    const TID kind = AddRecord(db.types, [&] {
        db.types->NameField()->SetValue(QStringLiteral("Генеральная"));
        db.types->Image()->SetValue(2);
    });
    // CurrentImageIndex works on the current record, so the new kind has to be located first. Its
    // code 2 gives 31, as in the list above.
    db.types->Locate(kind);
    EXPECT_EQ(db.types->CurrentImageIndex(), 31);
}

TEST(CleaningTables, IndependentZones)
{
    CleaningDataBase db;
    EXPECT_TRUE(db.zones->IsIndependentZone(db.hall));
    EXPECT_FALSE(db.zones->IsIndependentZone(db.floor1));
    // An unknown zone and an empty one both answer false instead of failing, so callers need no
    // check of their own.
    EXPECT_FALSE(db.zones->IsIndependentZone(QStringLiteral("missing")));
    EXPECT_FALSE(db.zones->IsIndependentZone(TID()));
}

TEST(CleaningTables, ACleaningOfAZoneIsNamedAfterTheZone)
{
    CleaningDataBase db;
    const TID cleaning = db.Cleaning(kCleaningTablesDay, db.hall, TID(), db.wet);
    db.cleaning->Locate(cleaning);
    // The name is built as kind, date, " в " and zone. The date text is taken from the field
    // itself, so the expectation holds whatever display format is in use.
    EXPECT_EQ(db.cleaning->CurrentDisplayName(),
              QStringLiteral("Влажная ") + db.cleaning->Date()->AsDisplayText() +
                  QStringLiteral(" в Холл"));

    // A rule puts the zone before the kind and has no date, the reverse of the order used for a
    // cleaning.
    const TID rule = AddRecord(CleaningRulesTable, [&] {
        auto *rules = static_cast<TCleaningRulesTable *>(CleaningRulesTable);
        rules->CleaningZone()->SetValue(db.floor1);
        rules->CleaningType()->SetValue(db.dry);
    });
    CleaningRulesTable->Locate(rule);
    EXPECT_EQ(CleaningRulesTable->CurrentDisplayName(), QStringLiteral("1-й этаж Сухая"));
}

TEST(CleaningTables, LastCleaningDateSkipsDoneCleanings)
{
    CleaningDataBase db;
    const TID room = QStringLiteral("room-1");
    db.Cleaning(kCleaningTablesDay, db.floor1, room, db.wet);
    db.Cleaning(kCleaningTablesDay + 5, db.floor1, room, db.wet, true);
    db.Cleaning(kCleaningTablesDay + 3, db.floor1, room, db.dry);
    db.Cleaning(kCleaningTablesDay + 9, db.hall, TID(), db.wet);

    // An empty zone, location or kind matches any value, and a MaxDate of 0 sets no upper limit.
    // With a limit of day + 8, the hall's cleaning on day + 9 is too late and the one on day + 5
    // is done, so day + 3 is the answer. A result of 0 means nothing matched, as for the hall
    // combined with a room it has no cleaning in.
    const struct {
        TID Zone, Location, Type;
        TDateTime MaxDate, Expected;
    } cases[] = {
        {db.floor1, room, db.wet, 0, kCleaningTablesDay},
        {db.floor1, room, TID(), 0, kCleaningTablesDay + 3},
        {TID(), TID(), TID(), 0, kCleaningTablesDay + 9},
        {TID(), TID(), TID(), kCleaningTablesDay + 8, kCleaningTablesDay + 3},
        {TID(), TID(), TID(), kCleaningTablesDay + 2, kCleaningTablesDay},
        {db.floor1, room, db.wet, kCleaningTablesDay - 1, 0},
        {db.hall, room, TID(), 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(db.cleaning->FindLastCleaningDate(c.Zone, c.Location, c.Type, c.MaxDate),
                  c.Expected)
            << c.MaxDate;

    // Every matching cleaning done: none.
    db.cleaning->BeginUpdate();
    // Each record is edited and posted in place while the loop stands on it, with the whole pass
    // held between BeginUpdate and EndUpdate.
    db.cleaning->ForEach([&] {
        db.cleaning->Edit();
        db.cleaning->Ready()->SetValue(true);
        db.cleaning->Post();
    });
    db.cleaning->EndUpdate();
    EXPECT_EQ(db.cleaning->FindLastCleaningDate(TID(), TID(), TID(), 0), 0);
}

TEST(CleaningTables, LocateNonReadyByLocationZoneAndKind)
{
    CleaningDataBase db;
    const TID room = QStringLiteral("room-1");
    const TID done = db.Cleaning(kCleaningTablesDay, db.floor1, room, db.wet, true);
    const TID roomDry = db.Cleaning(kCleaningTablesDay, db.floor1, room, db.dry);
    const TID hallWet = db.Cleaning(kCleaningTablesDay, db.hall, TID(), db.wet);
    Q_UNUSED(done);

    // With the zone empty and no kind given, the room alone selects. The wet cleaning of the same
    // room and day is done and is passed over, leaving the dry one.
    ASSERT_TRUE(db.cleaning->LocateNonReady(kCleaningTablesDay, TID(), room));
    EXPECT_EQ(db.cleaning->Cur(), roomDry);
    // Asking for the wet kind finds nothing, since the room's only wet cleaning that day is done.
    EXPECT_FALSE(db.cleaning->LocateNonReady(kCleaningTablesDay, TID(), room, db.wet));
    // The time of day is ignored: day + 0.4 still finds the cleaning stored on the whole day.
    ASSERT_TRUE(db.cleaning->LocateNonReady(kCleaningTablesDay + 0.4, db.hall, TID(), db.wet));
    EXPECT_EQ(db.cleaning->Cur(), hallWet);
    EXPECT_FALSE(db.cleaning->LocateNonReady(kCleaningTablesDay + 1, db.hall, TID()));
}

TEST(CleaningTables, ReadyFiresOnceAndClearingFiresNothing)
{
    CleaningDataBase db;
    // The recorder is created before the cleaning, otherwise the creation event would be missed.
    TriggerRecorder triggers;
    const TID cleaning = db.Cleaning(kCleaningTablesDay, db.hall, TID(), db.wet);
    db.SetReady(cleaning, true);
    // Setting the flag when it is already set is not a change, so this second call must add no
    // event.
    db.SetReady(cleaning, true);
    db.SetReady(cleaning, false);
    EXPECT_EQ(triggers.Events(), (QList<int>{TriggerCleaningCreated, TriggerCleaningReady}));
    for (const FiredTrigger &f : std::as_const(triggers.Fired)) {
        EXPECT_EQ(f.Record, cleaning);
        EXPECT_EQ(f.Kind, tepkAutomatic);
    }
}

TEST(CleaningTables, MaidsStandOverEmployees)
{
    CleaningDataBase db;
    // The employee is stored first, because the maid's record refers to him by ID.
    const TID olga = AddRecord(db.persons, [&] { db.persons->NameField()->SetValue(QStringLiteral("Ольга")); });
    const TID maid = AddRecord(db.cleaners, [&] { db.cleaners->PersonID()->SetValue(olga); });
    db.cleaners->Locate(maid);
    EXPECT_EQ(db.cleaners->CurrentDisplayName(), QStringLiteral("Ольга"));
    EXPECT_EQ(db.cleaners->GetIDByPersonID(olga), maid);
    // The answer keeps the length and order of the request. An unknown or empty ID leaves an empty
    // ID in its place, so results can be matched to inputs by position.
    EXPECT_EQ(db.cleaners->GetIDsByPersonIDs({QStringLiteral("x"), olga, TID()}),
              (TIDs{TID(), maid, TID()}));
    EXPECT_EQ(db.cleaners->GetPersonIDsByIDs({maid, QStringLiteral("x")}), (TIDs{olga, TID()}));
    TTlmRecordNames names;
    db.cleaners->FillNames(names, false);
    ASSERT_EQ(names.size(), 1);
    // The names carry the employee's ID, not the ID of the maid's own record.
    EXPECT_EQ(names[0].ID, olga);

    // The cleanings keep the maid's employee.
    EXPECT_EQ(db.cleaning->Cleaner()->FieldName(), QStringLiteral("CleanerPersonID"));
    EXPECT_EQ(db.cleaning->Cleaner()->RefTo(), db.persons);
    EXPECT_EQ(db.cleaning->Cleaner()->OverEmployeeTable(), db.cleaners);
    EXPECT_EQ(db.cleaning->TransactionsPriority(), etpLow);
}
