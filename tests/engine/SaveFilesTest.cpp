// A save writes each data file as it makes it: a file written so is the file
// a save into memory makes, and a save that fails halfway leaves the files
// as they were and no temporary file behind. A table loaded from its files
// saves them as the table that posted the records did.
#include "DataBaseTestTables.h"

#include "../common/TestFolder.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/storage/unTlmTableSaveFormats.h"
#include "engine/storage/unTlmTableStorage.h"
#include "engine/tables/unTlmTableLocks.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace
{

// A number field whose blocks can be made to fail.
class SaveFilesFailingField : public TTlmIntegerField
{
public:
    using TTlmIntegerField::TTlmIntegerField;
    static inline bool Fail = false;
    void WriteColumnBlock(const TTlmSavedRecords &ARecords, TTlmFieldBlockOutput &AOut) override
    {
        if (Fail)
            throw EDataError(QStringLiteral("block failed"));
        TTlmIntegerField::WriteColumnBlock(ARecords, AOut);
    }
};

class SaveFilesTestTable : public TTlmTable
{
public:
    TTlmStringField *Name = nullptr;
    TTlmDateField *Day = nullptr;
    SaveFilesFailingField *Count = nullptr;
    TTlmStringField *Note = nullptr;
    TTlmCustomBlobField *Stamp = nullptr;

    TDateTime CurrentDataFileDate() override { return Day->Value(); }

protected:
    void CreateFields() override
    {
        Name = AddStringField(QStringLiteral("Name"), QStringLiteral("Имя"));
        Day = AddDateField(QStringLiteral("Day"), QStringLiteral("День"));
        // Its blocks come after those of the fields before it in each file.
        Count = new SaveFilesFailingField(this, QStringLiteral("Count"), QStringLiteral("Число"),
                                          {});
        Note = AddStringField(QStringLiteral("Note"), QStringLiteral("Заметка"));
        // A kind whose blocks take their records as flags.
        Stamp = new TTlmCustomBlobField(this, QStringLiteral("Stamp"), QStringLiteral("Отметка"),
                                        {});
    }
};

const TTlmTableDescriptors &SaveFilesDescriptors()
{
    static TTlmTableDescriptors descriptors;
    if (descriptors.Count() == 0)
        descriptors.Add(nullptr, TableCreatorOf<SaveFilesTestTable>(), {},
                        QStringLiteral("Visits"), QStringLiteral("V"));
    return descriptors;
}

QByteArray SaveFilesReadAll(const QString &AFileName)
{
    QFile file(AFileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << AFileName.toStdString();
    return file.readAll();
}

struct SaveFilesFixture : ::testing::Test {
    TestFolder Folder;
    std::unique_ptr<TTlmDataBase> Db;
    SaveFilesTestTable *Visits = nullptr;

    QString DataPath() const { return Folder.path() + QStringLiteral("/Data/"); }
    // The test database in the folder, its table of visits in use.
    std::unique_ptr<TTlmDataBase> Open(SaveFilesTestTable *&AVisits) const
    {
        auto db = std::make_unique<TTlmDataBase>(Folder.path(), QStringLiteral("Data"), nullptr,
                                                 &SaveFilesDescriptors(), 0,
                                                 QStringLiteral("TESTDB"));
        db->SetBackupTransactions(false);
        db->SetBackupDataFiles(false);
        AVisits = static_cast<SaveFilesTestTable *>(
            db->TableByName(QStringLiteral("Visits"), false));
        UseTable(*db, AVisits);
        return db;
    }
    void SetUp() override
    {
        QDir().mkpath(DataPath());
        Db = Open(Visits);
        // Enough records for the blocks to be made side by side.
        Db->BeginTransaction(etpNormal);
        Visits->BeginUpdate();
        for (int i = 0; i < 6000; ++i) {
            Visits->Append();
            Visits->Name->SetValue(QStringLiteral("Гость %1").arg(i % 900));
            Visits->Day->SetValue(EncodeDate(2024 + i % 2, 1 + i % 12, 1 + i % 28));
            Visits->Count->SetValue(i % 17);
            if (i % 3 == 0)
                Visits->Note->SetValue(QStringLiteral("note %1").arg(i));
            if (i % 5 == 0)
                Visits->Stamp->SetAsStream(QByteArray::number(i));
            Visits->Post();
        }
        Visits->EndUpdate();
        Db->EndTransaction();
    }
    void TearDown() override
    {
        SaveFilesFailingField::Fail = false;
        Visits->DecRefCount();
    }
    QList<TTlmDataFileSave> YearFiles()
    {
        TTlmDataFiles *files = Db->Storage(Visits)->DataFiles();
        const TDateTime year = EncodeDate(2025, 1, 1);
        return {{files->GenerateFileName(0), {0, year - 1}},
                {files->GenerateFileName(year), {year, 0}}};
    }
};

} // namespace

TEST_F(SaveFilesFixture, FileWrittenAsMadeIsWhatASaveIntoMemoryMakes)
{
    TTlmTableStorage *storage = Db->Storage(Visits);
    storage->SaveToFiles(YearFiles());
    // The whole table into one file and into memory.
    const QString whole = DataPath() + QStringLiteral("Whole.dax");
    storage->SaveToFile(whole, TDatePeriod());
    const QByteArray written = SaveFilesReadAll(whole);
    ASSERT_GT(written.size(), 1000);
    EXPECT_EQ(written, storage->SaveToBytes());
    QFile::remove(whole);
    EXPECT_TRUE(QDir(DataPath()).entryList({QStringLiteral(".~*")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
}

TEST_F(SaveFilesFixture, FailedSaveLeavesTheFilesAsTheyWere)
{
    TTlmTableStorage *storage = Db->Storage(Visits);
    const QList<TTlmDataFileSave> files = YearFiles();
    storage->SaveToFiles(files);
    QList<QByteArray> before;
    for (const TTlmDataFileSave &file : files)
        before << SaveFilesReadAll(file.FileName);

    Db->BeginTransaction(etpNormal);
    Visits->BeginUpdate();
    for (int i = 0; i < 50; ++i) {
        Visits->Append();
        Visits->Name->SetValue(QStringLiteral("Новый %1").arg(i));
        Visits->Day->SetValue(EncodeDate(2024 + i % 2, 3, 3));
        Visits->Post();
    }
    Visits->EndUpdate();
    Db->EndTransaction();
    // The blocks before the failing field's are made and written first.
    SaveFilesFailingField::Fail = true;
    EXPECT_THROW(storage->SaveToFiles(files), EDataError);
    for (qsizetype f = 0; f < files.size(); ++f)
        EXPECT_EQ(SaveFilesReadAll(files[f].FileName), before[f]) << f;
    EXPECT_EQ(QDir(DataPath()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp")),
              QStringList());

    SaveFilesFailingField::Fail = false;
    storage->SaveToFiles(files);
    for (qsizetype f = 0; f < files.size(); ++f)
        EXPECT_NE(SaveFilesReadAll(files[f].FileName), before[f]) << f;
}

namespace
{

// The files a save of a table loaded from them writes, set against those the
// table that posted the records wrote, and the records they load as.
struct LoadedFilesCase {
    const char *Name;
    QList<TDateTime> Starts; // of the files, in date order
    bool OneLater;           // a record of a later year posted first
};

void PrintTo(const LoadedFilesCase &ACase, std::ostream *AOut) { *AOut << ACase.Name; }

class SaveLoadedFiles : public SaveFilesFixture,
                        public ::testing::WithParamInterface<LoadedFilesCase>
{
public:
    // Every record as "id:name:day:count:note", sorted.
    static QStringList Records(SaveFilesTestTable *AVisits)
    {
        QStringList result;
        TTableReadLock lock(AVisits);
        for (qint32 row = 0; row < AVisits->RecordCount(); ++row) {
            AVisits->SetCurrentRecordIndex(row);
            result << AVisits->Cur() + u':' + AVisits->Name->Value() + u':' +
                          AVisits->Day->AsDisplayText() + u':' +
                          AVisits->Count->AsDisplayText() + u':' + AVisits->Note->Value() + u':' +
                          QString::fromLatin1(AVisits->Stamp->AsStream());
        }
        result.sort();
        return result;
    }
    static void Add(TTlmDataBase &ADb, SaveFilesTestTable *AVisits, const QString &AID,
                    TDateTime ADay)
    {
        ADb.BeginTransaction(etpNormal);
        AVisits->BeginUpdate();
        AVisits->AppendWithID(AID);
        AVisits->Name->SetValue(QStringLiteral("Поздний"));
        AVisits->Day->SetValue(ADay);
        AVisits->Count->SetValue(3);
        AVisits->Post();
        AVisits->EndUpdate();
        ADb.EndTransaction();
    }
    void RemoveTransactionFiles() const
    {
        QDir data(DataPath());
        for (const QString &name : data.entryList({QStringLiteral("*.ts")}, QDir::Files))
            data.remove(name);
    }
};

} // namespace

// A table loaded from its period files holds each file's records one after
// another, and a save takes them so, unlisted: the files it writes are
// those the table that posted the records wrote, which listed each file's
// rows (the two years' records alternate there), byte for byte; also with
// the texts in blocks of records, with a file of one record and an empty
// one, and with a record appended after the loaded ones (a file's rows no
// longer one after another). What it wrote loads as the posted records.
TEST_P(SaveLoadedFiles, SavesThemByteForByte)
{
    const TextBlockBytesScope blocks(4096);
    if (GetParam().OneLater)
        Add(*Db, Visits, QStringLiteral("LATE0000000000000000000"), EncodeDate(2026, 5, 1));
    TTlmDataFiles *dataFiles = Db->Storage(Visits)->DataFiles();
    const QList<TDateTime> &starts = GetParam().Starts;
    QList<TTlmDataFileSave> files, copies;
    for (qsizetype f = 0; f < starts.size(); ++f) {
        const TDateTime finish = f + 1 < starts.size() ? starts[f + 1] - 1 : 0;
        files.append({dataFiles->GenerateFileName(starts[f]), {starts[f], finish}});
        copies.append({Folder.path() + QStringLiteral("/Loaded%1.dax").arg(f), {starts[f], finish}});
    }
    auto compare = [&](const char *AStep) {
        for (qsizetype f = 0; f < files.size(); ++f) {
            const QByteArray posted = SaveFilesReadAll(files[f].FileName);
            ASSERT_FALSE(posted.isEmpty()) << AStep;
            EXPECT_EQ(SaveFilesReadAll(copies[f].FileName), posted) << AStep << ", file " << f;
        }
    };
    Db->Storage(Visits)->SaveToFiles(files);
    ASSERT_EQ(TableSaveFormats().GetFromFile(files[0].FileName),
              &ByColumnsV4TableSaveFormat());
    RemoveTransactionFiles();
    SaveFilesTestTable *loaded = nullptr;
    std::unique_ptr<TTlmDataBase> loadedDb = Open(loaded);
    ASSERT_EQ(loaded->DataTable()->RecordCount(), Visits->DataTable()->RecordCount());
    loadedDb->Storage(loaded)->SaveToFiles(copies);
    compare("loaded");

    Add(*Db, Visits, QStringLiteral("LATE0000000000000000001"), EncodeDate(2024, 6, 1));
    Add(*loadedDb, loaded, QStringLiteral("LATE0000000000000000001"), EncodeDate(2024, 6, 1));
    Db->Storage(Visits)->SaveToFiles(files);
    loadedDb->Storage(loaded)->SaveToFiles(copies);
    compare("a record appended");

    loadedDb->Storage(loaded)->SaveToFiles(files);
    RemoveTransactionFiles();
    SaveFilesTestTable *reloaded = nullptr;
    std::unique_ptr<TTlmDataBase> reloadedDb = Open(reloaded);
    const QStringList posted = Records(Visits);
    EXPECT_EQ(posted.size(), Visits->DataTable()->RecordCount());
    EXPECT_TRUE(Records(reloaded) == posted);
    reloaded->DecRefCount();
    loaded->DecRefCount();
}

INSTANTIATE_TEST_SUITE_P(
    Files, SaveLoadedFiles,
    ::testing::Values(LoadedFilesCase{"two years", {0, EncodeDate(2025, 1, 1)}, false},
                      LoadedFilesCase{"a file of one record and an empty one",
                                      {0, EncodeDate(2025, 1, 1), EncodeDate(2026, 1, 1),
                                       EncodeDate(2027, 1, 1)},
                                      true}));
