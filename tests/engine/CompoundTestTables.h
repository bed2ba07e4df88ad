#pragma once
// The database of the compaction tests: guests, guests split into small
// period files, and the action log.
#include "DataBaseTestTables.h"
#include "TestFolder.h"
#include "engine/services/unLogTable.h"
#include "engine/storage/unTlmCompound.h"

// Guests whose data files hold at most four records.
class SmallFilesGuestsTable : public GuestsTestTable
{
public:
    int MaxRecordsPerFile() override { return 4; }
};

inline const TTlmTableDescriptors &CompoundDescriptors()
{
    static TTlmTableDescriptors descriptors;
    if (descriptors.Count() == 0) {
        descriptors.Add(nullptr, TableCreatorOf<GuestsTestTable>(), {}, QStringLiteral("Guests"),
                        QStringLiteral("G"));
        descriptors.Add(nullptr, TableCreatorOf<SmallFilesGuestsTable>(), {},
                        QStringLiteral("Visits"), QStringLiteral("V"));
        descriptors.Add(nullptr, TableCreatorOf<TLogTable>(), LogTableOptions,
                        QStringLiteral("Log"), QStringLiteral("L"));
    }
    return descriptors;
}

// Finishes an interrupted compaction first, as the opening of a database does.
inline std::unique_ptr<TTlmDataBase> OpenCompoundTestDataBase(const QString &AFolder)
{
    RecoverInterruptedCompound(AFolder + QStringLiteral("/Data/"));
    auto db = std::make_unique<TTlmDataBase>(AFolder, QStringLiteral("Data"), nullptr,
                                             &CompoundDescriptors());
    if (db->DataBaseID().isEmpty())
        db->SetDataBaseID(QStringLiteral("COMPOUND"));
    db->SetBackupTransactions(false);
    db->SetBackupDataFiles(false);
    return db;
}

inline GuestsTestTable *CompoundGuests(TTlmDataBase &ADb)
{
    return TestTable<GuestsTestTable>(ADb, QStringLiteral("Guests"));
}

inline GuestsTestTable *CompoundVisits(TTlmDataBase &ADb)
{
    return TestTable<GuestsTestTable>(ADb, QStringLiteral("Visits"));
}
