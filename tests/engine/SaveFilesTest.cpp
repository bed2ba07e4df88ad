// A save writes each data file as it makes it: a file written so is the file
// a save into memory makes, and a save that fails halfway leaves the files
// as they were and no temporary file behind.
#include "DataBaseTestTables.h"

#include "../common/TestFolder.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/storage/unTlmTableSaveFormats.h"
#include "engine/storage/unTlmTableStorage.h"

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

// A table loaded from its period files holds each file's records one after
// another, and a save takes them so, unlisted: the files it writes are
// those the table that posted the records wrote, which listed each file's
// rows (the two years' records alternate there), byte for byte; also with
// the texts in blocks of records, and with a record appended after the
// loaded ones.
TEST_F(SaveFilesFixture, ATableLoadedFromItsFilesSavesThemByteForByte)
{
    const TextBlockBytesScope blocks(4096);
    const QList<TTlmDataFileSave> files = YearFiles();
    QList<TTlmDataFileSave> copies = files;
    for (qsizetype f = 0; f < copies.size(); ++f)
        copies[f].FileName = Folder.path() + QStringLiteral("/Loaded%1.dax").arg(f);
    auto compare = [&](const char *AStep) {
        for (qsizetype f = 0; f < files.size(); ++f) {
            const QByteArray posted = SaveFilesReadAll(files[f].FileName);
            ASSERT_GT(posted.size(), 1000) << AStep;
            EXPECT_EQ(SaveFilesReadAll(copies[f].FileName), posted) << AStep << ", file " << f;
        }
    };
    Db->Storage(Visits)->SaveToFiles(files);
    ASSERT_EQ(TableSaveFormats().GetFromFile(files[0].FileName),
              &ByColumnsV4TableSaveFormat());
    QDir data(DataPath());
    for (const QString &name : data.entryList({QStringLiteral("*.ts")}, QDir::Files))
        data.remove(name);
    SaveFilesTestTable *loaded = nullptr;
    std::unique_ptr<TTlmDataBase> loadedDb = Open(loaded);
    ASSERT_EQ(loaded->DataTable()->RecordCount(), Visits->DataTable()->RecordCount());
    loadedDb->Storage(loaded)->SaveToFiles(copies);
    compare("loaded");

    for (TTlmDataBase *db : {Db.get(), loadedDb.get()}) {
        SaveFilesTestTable *visits = db == Db.get() ? Visits : loaded;
        db->BeginTransaction(etpNormal);
        visits->BeginUpdate();
        visits->AppendWithID(QStringLiteral("LATE0000000000000000001"));
        visits->Name->SetValue(QStringLiteral("Поздний"));
        visits->Day->SetValue(EncodeDate(2024, 6, 1));
        visits->Count->SetValue(3);
        visits->Post();
        visits->EndUpdate();
        db->EndTransaction();
    }
    Db->Storage(Visits)->SaveToFiles(files);
    loadedDb->Storage(loaded)->SaveToFiles(copies);
    compare("a record appended");
    loaded->DecRefCount();
}
