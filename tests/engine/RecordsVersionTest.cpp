// A table's records version (RecordsVersion): its first load from the files
// leaves it, as nothing could be read of the table before, though the load
// is announced and raises the table's version; a change of a record raises
// it, and so does a load of a table read before (its records replaced).
#include "DataBaseTestTables.h"

#include "../common/TestFolder.h"
#include "engine/storage/unTlmTableStorage.h"

#include <gtest/gtest.h>

TEST(RecordsVersion, AFirstLoadLeavesItAndAChangeOrALoadAgainRaisesIt)
{
    TestFolder folder;
    {
        auto db = OpenTestDataBase(folder.path());
        auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
        UseTable(*db, guests);
        AddGuest(*db, guests, QStringLiteral("Анна"), 10);
        AddGuest(*db, guests, QStringLiteral("Борис"), 20);
        guests->DecRefCount();
    }
    auto db = OpenTestDataBase(folder.path());
    auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
    ASSERT_NE(guests, nullptr);
    const int version = guests->TableVersion();
    const int records = guests->RecordsVersion();
    UseTable(*db, guests);
    ASSERT_EQ(DumpTable(guests).size(), 2);
    EXPECT_GT(guests->TableVersion(), version);
    EXPECT_EQ(guests->RecordsVersion(), records);

    AddGuest(*db, guests, QStringLiteral("Вера"), 30);
    const int added = guests->RecordsVersion();
    EXPECT_GT(added, records);

    db->Storage(guests)->LoadFromLocalFiles();
    ASSERT_EQ(DumpTable(guests).size(), 3);
    EXPECT_GT(guests->RecordsVersion(), added);
    guests->DecRefCount();
}
