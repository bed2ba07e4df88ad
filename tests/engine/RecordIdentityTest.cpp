// A record's identifier is its identity: a table never takes a second record
// with an identifier it holds, and a table whose identifier block cannot be
// decoded can still be cleared and loaded again.
#include "DataBaseFilesFixture.h"

#include "engine/storage/unTlmAtomicSave.h"
#include "engine/storage/unTlmDataFileLayout.h"

#include <gtest/gtest.h>

namespace
{

double RecordIdentityBalance(GuestsTestTable *AGuests, const TID &AID)
{
    EXPECT_TRUE(AGuests->Locate(AID));
    return AGuests->Balance->AsVariant().ToFloat();
}

} // namespace

// Appending an identifier the table holds is refused before anything
// changes; inside an atomic save the refusal takes the save back without
// touching the record that was there, and a restart reads what was
// reported.
TEST_F(GuestsFixture, DuplicateIdentifierIsRefused)
{
    TID id;
    {
        auto db = OpenTestDataBase(Folder.path());
        auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
        UseTable(*db, guests);
        id = AddGuest(*db, guests, QStringLiteral("Анна"), 100);

        db->BeginTransaction(etpNormal);
        guests->BeginUpdate();
        try {
            guests->AppendWithID(id);
            ADD_FAILURE() << "a second record with one identifier was appended";
        } catch (const Exception &E) {
            EXPECT_TRUE(E.Message().contains(id)) << E.what();
            EXPECT_TRUE(E.Message().contains(QStringLiteral("Guests"))) << E.what();
        }
        EXPECT_FALSE(guests->IsInserting());
        guests->EndUpdate();
        db->EndTransaction();
        EXPECT_EQ(guests->RecordCount(), 1);

        EXPECT_THROW(RunAtomicTransaction(db.get(), etpNormal,
                                          [&] {
                                              guests->Locate(id);
                                              guests->Edit();
                                              guests->Balance->SetAsVariant(TVariant(50.0));
                                              guests->Post();
                                              guests->AppendWithID(id);
                                          }),
                     Exception);
        EXPECT_EQ(guests->RecordCount(), 1);
        EXPECT_EQ(RecordIdentityBalance(guests, id), 100.0);
        guests->DecRefCount();
    }
    auto db = OpenTestDataBase(Folder.path());
    auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
    UseTable(*db, guests);
    EXPECT_EQ(guests->RecordCount(), 1);
    EXPECT_EQ(RecordIdentityBalance(guests, id), 100.0);
    guests->DecRefCount();
}

// A data file whose identifier block does not decode: the table still
// clears, loads the damaged file again without raising, and loads the good
// file once it is back.
TEST_F(GuestsFixture, UndecodableIdentifierBlockNeverKeepsATableFromLoading)
{
    const SavedGuestsFile saved = SaveGuestsApart();
    // The identifiers' block replaced by bytes that decode to nothing.
    QList<std::pair<QByteArray, QStringList>> blocks = saved.Blocks;
    ASSERT_EQ(saved.Header.Fields.value(0), QStringLiteral("ID"));
    blocks[0].first = QByteArray("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 9);
    const QString fileName = DataPath() + QStringLiteral("Guests.dax");
    DataBaseFilesWriteAll(fileName, OldFiles::ByColumnsV2(QString(), saved.Header, blocks));

    auto db = OpenTestDataBase(Folder.path(), QStringLiteral("DB-1"));
    auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
    TTlmTableStorage *storage = db->Storage(guests);
    EXPECT_THROW(
        {
            UseTable(*db, guests);
            DumpTable(guests);
        },
        Exception);
    // Loaded again (which clears first), damaged or whole.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_NO_THROW(storage->LoadFromLocalFiles());
        EXPECT_FALSE(guests->Loading());
    }
    guests->BeginLoading();
    EXPECT_NO_THROW(guests->Clear());
    guests->EndLoading();
    EXPECT_EQ(guests->RecordCount(), 0);
    DataBaseFilesWriteAll(fileName, saved.File);
    storage->LoadFromLocalFiles();
    EXPECT_EQ(DumpTable(guests), saved.Guests);
    guests->DecRefCount();
}
