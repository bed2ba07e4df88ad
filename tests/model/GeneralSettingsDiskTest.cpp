// A new database on disk: its settings tables get their initial records,
// are saved, and a database opened again on the folder has them.
#include "../common/TestFolder.h"
#include "base/process/cuApplicationSession.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmTableStorage.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Gives the database under test just the three settings tables. The list is static because the
// database is handed its address, and it is filled by the first call only.
const TTlmTableDescriptors &SettingsDescriptors()
{
    static TTlmTableDescriptors descriptors;
    if (descriptors.Count() > 0)
        return descriptors;
    RegisterGeneralSettingsTables();
    const TTlmTableDescriptors &run = TableDescriptors();
    // The tables are found by the address of their global variable, and the same address goes into
    // the new list, so opening the database sets those globals for the test.
    for (TTlmTable **var : {&GeneralValuesTable, &GenTable, &DaysTable})
        if (const TTlmTableDescriptor *d = run.Find(var))
            descriptors.Add(var, d->TableClass(), d->Options(), d->TableName(), d->CharName());
    return descriptors;
}

class NewDataBaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SavedMachineID = ApplicationSession()->MachineID();
        ApplicationSession()->SetMachineID(QStringLiteral("K01"));
    }
    void TearDown() override
    {
        // The database is closed first, while the machine ID and initial values it worked with
        // still hold; then the shared state is put back for other tests.
        Db.reset();
        SetInitialRecordValues(TTlmTableInitialValues());
        ApplicationSession()->SetMachineID(SavedMachineID);
    }
    void Open()
    {
        // The old database has to be gone before the next opens the same folder; the assignment
        // below would destroy it only after the new one was built.
        Db.reset();
        Db = std::make_unique<TTlmDataBase>(Folder.path(), QStringLiteral("Data"), nullptr,
                                            &SettingsDescriptors());
        Db->SetDataBaseID(QStringLiteral("SETDB"));
        Db->SetBackupDataFiles(false);
        Db->SetBackupTransactions(false);
    }

    QString SavedMachineID;
    // Declared before Db, so the folder outlives the database that keeps its files there.
    TestFolder Folder;
    std::unique_ptr<TTlmDataBase> Db;
};

} // namespace

TEST_F(NewDataBaseTest, InitialSettingsAreSavedAndReadBack)
{
    TTlmTableInitialValues values;
    values.DataBaseCaption = QStringLiteral("Гостиница у моря");
    SetInitialRecordValues(values);
    Open();
    for (TTlmTable *table : {GeneralValuesTable, GenTable, DaysTable}) {
        TTlmTableStorage *storage = Db->Storage(table);
        ASSERT_NE(storage, nullptr);
        storage->LoadInitialRecords(values);
        // Each table is saved even if it got no record, as Days did.
        storage->SaveToFile(storage->DataFiles()->GenerateFileName(0), {});
    }
    // The settings record is never enciphered; the key-value settings are.
    EXPECT_EQ(Db->Storage(GenTable)->KeyText(), QString());
    EXPECT_EQ(Db->Storage(GeneralValuesTable)->KeyText(), QStringLiteral("SETDB"));
    EXPECT_EQ(GeneralValues()->GetValues(GeneralValueModules), QStringLiteral("Recommended"));

    Open();
    TGenTable *gen = Gen();
    ASSERT_NE(gen, nullptr);
    // One record, so opening again loads the saved one and does not add a second.
    EXPECT_EQ(gen->RecordCount(), 1);
    EXPECT_EQ(gen->Cur(), QStringLiteral("GAFGAF12GAFGAF34GAFGAF56GAFGAF78"));
    EXPECT_EQ(gen->DataBaseCaption()->Value(), QStringLiteral("Гостиница у моря"));
    EXPECT_EQ(gen->PersonFillMethod()->Value(), 1);
    EXPECT_TRUE(gen->DaDataUseBrinmoorAPIKey()->Value());
    EXPECT_EQ(GeneralValues()->RecordCount(), 1);
    EXPECT_EQ(GeneralValues()->GetValues(GeneralValueModules), QStringLiteral("Recommended"));
    EXPECT_EQ(Days()->RecordCount(), 0);

    // A change travels as a transaction file and survives a reopening.
    Db->BeginTransaction(etpNormal);
    // This change is not followed by SaveToFile, so after the reopening the value can come only
    // from the transaction. The key "81" holds the name that GetPriceListName gives for index 0.
    GeneralValues()->SetValues(QStringLiteral("81"), QStringLiteral("Летний"));
    Db->EndTransaction();
    Open();
    EXPECT_EQ(GetPriceListName(0, QString()), QStringLiteral("Летний"));
}
