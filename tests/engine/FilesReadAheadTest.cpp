// Data files read ahead of a table's load (TTlmTableStorage::ReadFilesAhead):
// the load then holds what a load without it holds, or fails as that one
// fails, whatever happened to the folder in between (nothing, another
// workstation's transactions or its new data file, a file damaged, cut short
// or removed, this workstation's own log entries), and closing, loading or
// reloading while the files are still being read leaves everything as a
// plain load does.
#include "DataBaseTestTables.h"
#include "LogHandlersScope.h"

#include "../common/TestFolder.h"
#include "../common/TestPaths.h"
#include "base/process/cuApplicationSession.h"
#include "engine/fields/unTlmFieldDeferred.h"
#include "engine/services/unLogTable.h"
#include "engine/storage/unTlmTableStorage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

namespace
{

const QString RaGuestsName = QStringLiteral("Guests");

QString RaDataFile(const QString &AFolder)
{
    return AFolder + QStringLiteral("/Data/Guests.dax");
}

// Ends the guests' loading, saves their data file and adds two guests in
// transaction files; answers the guests as a plain load shows them.
QStringList RaSaveWithTwoMore(TTlmDataBase &ADb, GuestsTestTable *AGuests)
{
    AGuests->EndLoading();
    TTlmTableStorage *storage = ADb.Storage(AGuests);
    storage->SaveToFile(storage->DataFiles()->GenerateFileName(0), {});
    AddGuest(ADb, AGuests, QStringLiteral("Анна"), 10);
    AddGuest(ADb, AGuests, QStringLiteral("Борис"), 20);
    QStringList rows = DumpTable(AGuests);
    AGuests->DecRefCount();
    return rows;
}

// A folder with 4,000 guests in the guests' data file and two more in
// transaction files; answers the guests as a plain load shows them.
QStringList RaMakeGuests(const QString &AFolder)
{
    auto db = OpenTestDataBase(AFolder);
    auto *guests = TestTable<GuestsTestTable>(*db, RaGuestsName);
    UseTable(*db, guests);
    guests->BeginLoading();
    for (int i = 0; i < 4000; ++i) {
        guests->AppendWithID(QStringLiteral("r%1").arg(i));
        guests->NameField()->SetValue(QStringLiteral("Гость %1").arg(i));
        guests->Balance->SetAsVariant(TVariant(i * 1.5));
        guests->Visits->SetValue(i % 11);
        guests->Post();
    }
    return RaSaveWithTwoMore(*db, guests);
}

QStringList RaTransactionFiles(const QString &AFolder)
{
    return QDir(AFolder + QStringLiteral("/Data")).entryList({QStringLiteral("*.ts")}, QDir::Files,
                                                            QDir::Name);
}

// A table's first use: its records, or the text of the load's error.
QStringList RaUse(TTlmTable *ATable)
{
    try {
        ATable->IncRefCount();
    } catch (const Exception &e) {
        return {QStringLiteral("error: ") + e.Message()};
    }
    QStringList rows = DumpTable(ATable);
    ATable->DecRefCount();
    return rows;
}

// Another workstation, a process of its own: "write" adds transactions to
// the guests, "save" replaces their data file.
void RaOtherWorkstation(const QString &AMode, const QString &AFolder, int ACount)
{
    QProcess other;
    other.start(BuiltFile(TELLOMAR_DB_CHILD),
                {AMode, AFolder, QStringLiteral("C2"), QString::number(ACount)});
    ASSERT_TRUE(other.waitForStarted());
    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
}

// Changes one byte in place; the file's time stamp moves on a second, as a
// write a tick of the clock later would move it.
void RaDamageInPlace(const QString &AFileName)
{
    QFile file(AFileName);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QDateTime stamp = file.fileTime(QFileDevice::FileModificationTime);
    ASSERT_TRUE(file.seek(file.size() / 2));
    char byte = 0;
    ASSERT_TRUE(file.getChar(&byte));
    ASSERT_TRUE(file.seek(file.size() / 2));
    ASSERT_TRUE(file.putChar(char(byte ^ 0x5A)));
    file.flush();
    ASSERT_TRUE(file.setFileTime(stamp.addSecs(1), QFileDevice::FileModificationTime));
}

struct FilesReadAhead : ::testing::Test {
    QString SavedMachineID;
    void SetUp() override
    {
        SavedMachineID = ApplicationSession()->MachineID();
        ApplicationSession()->SetMachineID(QStringLiteral("T01"));
    }
    void TearDown() override { ApplicationSession()->SetMachineID(SavedMachineID); }
};

// Whatever happens between the read ahead and the load, the load equals a
// plain load of the folder as it is then: the records, or the error naming
// the damaged file. Files that are still the version read are taken; a
// file changed since is read again.
TEST_F(FilesReadAhead, LoadEqualsAPlainLoad)
{
    struct Case {
        const char *Name;
        std::function<void(const QString &)> Before; // before the read ahead
        std::function<void(const QString &)> Between;
        bool Taken; // when the reading thread ended before Between
        bool Fails;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}, true, false},
        {"another workstation's transactions", {},
         [](const QString &AFolder) { RaOtherWorkstation(QStringLiteral("write"), AFolder, 7); },
         true, false},
        {"another workstation's data file", {},
         [](const QString &AFolder) { RaOtherWorkstation(QStringLiteral("save"), AFolder, 2); },
         false, false},
        {"damaged in place after", {},
         [](const QString &AFolder) { RaDamageInPlace(RaDataFile(AFolder)); }, false, true},
        {"cut short after", {},
         [](const QString &AFolder) {
             QFile file(RaDataFile(AFolder));
             ASSERT_TRUE(file.resize(file.size() - 100));
         },
         false, true},
        {"removed after", {},
         [](const QString &AFolder) { ASSERT_TRUE(QFile::remove(RaDataFile(AFolder))); }, false,
         false},
        {"damaged before", [](const QString &AFolder) { RaDamageInPlace(RaDataFile(AFolder)); },
         {}, true, true},
    };
    for (const Case &c : cases)
        for (const bool waited : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (waited ? ", read ended" : ", still reading"));
            TestFolder folder;
            const QStringList made = RaMakeGuests(folder.path());
            if (c.Before)
                c.Before(folder.path());
            // The same folder loaded by a database of the same age that reads
            // nothing ahead.
            auto db = OpenTestDataBase(folder.path());
            auto plainDb = OpenTestDataBase(folder.path());
            TTlmTable *guests = db->TableByName(RaGuestsName, false);
            TTlmTableStorage *storage = db->Storage(guests);
            storage->ReadFilesAhead();
            ASSERT_TRUE(storage->ReadingFilesAhead());
            if (waited)
                storage->WaitForFilesReadAhead();
            const QStringList before = RaTransactionFiles(folder.path());
            if (c.Between)
                c.Between(folder.path());
            // New transaction files are announced, as the program's refresh
            // announces them.
            QStringList arrived = RaTransactionFiles(folder.path());
            for (const QString &name : before)
                arrived.removeAll(name);
            if (!arrived.isEmpty())
                for (TTlmDataBase *each : {db.get(), plainDb.get()})
                    each->Reload(false, arrived);
            const QStringList ahead = RaUse(guests);
            EXPECT_FALSE(storage->ReadingFilesAhead());
            const QStringList plain = RaUse(plainDb->TableByName(RaGuestsName, false));
            EXPECT_EQ(ahead, plain);
            ASSERT_FALSE(ahead.isEmpty());
            const std::string first = ahead.first().toStdString();
            EXPECT_EQ(ahead.first().startsWith(QStringLiteral("error: ")), c.Fails) << first;
            if (c.Fails) {
                EXPECT_TRUE(ahead.first().contains(QStringLiteral("Guests.dax"))) << first;
            }
            if (!c.Before && !c.Between) {
                EXPECT_EQ(ahead, made);
            }
            if (!arrived.isEmpty()) {
                EXPECT_TRUE(std::any_of(ahead.cbegin(), ahead.cend(), [](const QString &ARow) {
                    return ARow.startsWith(QStringLiteral("g1|"));
                }));
            }
            if (waited) {
                EXPECT_EQ(storage->FilesTakenAhead(), c.Taken ? 1 : 0);
            }
        }
}

// No read ahead for files larger than asked, a table without data files,
// one whose load is skipped, one in use or one loaded before.
TEST_F(FilesReadAhead, OnlyForATableNotLoadedYet)
{
    TestFolder folder;
    RaMakeGuests(folder.path());
    auto db = OpenTestDataBase(folder.path());
    TTlmTable *guests = db->TableByName(RaGuestsName, false);
    TTlmTableStorage *storage = db->Storage(guests);
    storage->ReadFilesAhead(QFileInfo(RaDataFile(folder.path())).size() - 1);
    EXPECT_FALSE(storage->ReadingFilesAhead());
    TTlmTableStorage *stays = db->Storage(db->TableByName(QStringLiteral("Stays"), false));
    stays->ReadFilesAhead();
    EXPECT_FALSE(stays->ReadingFilesAhead());
    storage->LoadOptions()->SetSkipLoad(true);
    storage->ReadFilesAhead();
    EXPECT_FALSE(storage->ReadingFilesAhead());
    storage->LoadOptions()->SetSkipLoad(false);
    UseTable(*db, guests);
    storage->ReadFilesAhead();
    EXPECT_FALSE(storage->ReadingFilesAhead());
    guests->DecRefCount();
    storage->ReadFilesAhead();
    EXPECT_FALSE(storage->ReadingFilesAhead());
    EXPECT_EQ(storage->FilesTakenAhead(), 0);
}

// The database closed, the table loaded, reloaded or read ahead again at
// random moments while the files are still being read: nothing is lost or
// held, and every load equals the plain one.
TEST_F(FilesReadAhead, CloseOrLoadWhileReading)
{
    TestFolder folder;
    const QStringList made = RaMakeGuests(folder.path());
    std::mt19937 random(20261215);
    for (int run = 0; run < 60; ++run) {
        SCOPED_TRACE(run);
        auto db = OpenTestDataBase(folder.path());
        TTlmTable *guests = db->TableByName(RaGuestsName, false);
        TTlmTableStorage *storage = db->Storage(guests);
        storage->ReadFilesAhead();
        QThread::usleep(unsigned(random() % 3000));
        switch (random() % 4) {
        case 0: // closed
            break;
        case 1:
            EXPECT_EQ(RaUse(guests), made);
            break;
        case 2:
            db->Reload(true);
            EXPECT_EQ(RaUse(guests), made);
            break;
        case 3:
            storage->ReadFilesAhead();
            UseTable(*db, guests);
            storage->LoadFromLocalFiles();
            EXPECT_EQ(DumpTable(guests), made);
            guests->DecRefCount();
            break;
        }
        db.reset();
    }
}

// A folder with AGuests guests in the data file, every kind of field
// filled (missing values, zeros, dates, times of day in milliseconds,
// ASCII and other texts, notes), and two more guests in transaction files;
// answers the guests as a plain load shows them.
QStringList RaMakeEveryKind(const QString &AFolder, int AGuests)
{
    std::mt19937 random(20261215);
    auto db = OpenTestDataBase(AFolder);
    auto *guests = TestTable<GuestsTestTable>(*db, RaGuestsName);
    UseTable(*db, guests);
    guests->BeginLoading();
    for (int i = 0; i < AGuests; ++i) {
        guests->AppendWithID(QStringLiteral("r%1").arg(i));
        guests->NameField()->SetValue(i % 5 == 0 ? QStringLiteral("Гость %1").arg(i % 300)
                                                 : QStringLiteral("guest %1").arg(i % 50));
        if (i % 4 != 0)
            guests->Phone->SetAsVariant(TVariant(QStringLiteral("+7 %1").arg(random() % 1000)));
        if (i % 3 != 0)
            guests->Balance->SetAsVariant(TVariant(double(int(random() % 10000) - 5000) / 100));
        guests->Vip->SetAsVariant(TVariant(i % 7 == 0));
        if (i % 6 != 0)
            guests->Visits->SetValue(int(random() % 40));
        if (i % 5 != 0)
            guests->Rating->SetAsVariant(TVariant(i % 50 == 1 ? 0.0 : double(random() % 100) / 10));
        if (i % 2 != 0)
            guests->Birthday->SetAsVariant(TVariant(double(20000 + random() % 20000)));
        if (i % 3 != 1)
            guests->Arrival->SetAsVariant(TVariant(double(random() % 86400000) / 86400000.0));
        if (i % 9 == 0)
            guests->Notes()->SetAsVariant(TVariant(QStringLiteral("заметка\n%1").arg(i)));
        guests->Post();
    }
    return RaSaveWithTwoMore(*db, guests);
}

// The kept blocks of every field read ahead of need by the fields' workers
// (down to columns of their own) and stored at the first read: the guests
// equal a plain load's whatever happens between, another workstation's
// edits of the data file's records and new records arriving, this
// workstation's edits, a reload, or the data file damaged, cut short or
// removed after the load (the blocks were kept).
TEST_F(FilesReadAhead, ColumnsReadAheadEqualAPlainLoad)
{
    struct Case {
        const char *Name;
        std::function<void(const QString &, TTlmDataBase &, GuestsTestTable *)> Between;
        bool SameAsMade; // nothing a plain load of the folder as made would not show
    };
    const auto other = [](const char *AMode, int ACount) {
        return [AMode, ACount](const QString &AFolder, TTlmDataBase &ADb, GuestsTestTable *) {
            const QStringList before = RaTransactionFiles(AFolder);
            RaOtherWorkstation(QString::fromLatin1(AMode), AFolder, ACount);
            QStringList arrived = RaTransactionFiles(AFolder);
            for (const QString &name : before)
                arrived.removeAll(name);
            ASSERT_FALSE(arrived.isEmpty());
            ADb.Reload(false, arrived);
        };
    };
    const std::vector<Case> cases = {
        {"nothing", {}, true},
        {"another workstation's edits", other("edit", 4), false},
        {"another workstation's new records", other("write", 5), false},
        {"this workstation's edits",
         [](const QString &, TTlmDataBase &ADb, GuestsTestTable *AGuests) {
             AddToBalance(ADb, AGuests, QStringLiteral("r11"), 2.5);
             AddGuest(ADb, AGuests, QStringLiteral("Вера"), 30);
         },
         false},
        {"reloaded", [](const QString &, TTlmDataBase &ADb, GuestsTestTable *) { ADb.Reload(true); },
         true},
        // A second reading ahead once the first was waited for (another
        // grid over the table) leaves the blocks it read alone: some lie
        // deciphered in place already.
        {"read ahead again",
         [](const QString &, TTlmDataBase &, GuestsTestTable *AGuests) {
             for (int f = 0; f < AGuests->DataFieldCount(); ++f)
                 AGuests->DataFields(f)->DecodeKeptBlocksAhead();
         },
         true},
        {"data file damaged after the load",
         [](const QString &AFolder, TTlmDataBase &, GuestsTestTable *) {
             RaDamageInPlace(RaDataFile(AFolder));
         },
         true},
        {"data file cut short after the load",
         [](const QString &AFolder, TTlmDataBase &, GuestsTestTable *) {
             QFile file(RaDataFile(AFolder));
             ASSERT_TRUE(file.resize(file.size() / 2));
         },
         true},
        {"data file removed after the load",
         [](const QString &AFolder, TTlmDataBase &, GuestsTestTable *) {
             ASSERT_TRUE(QFile::remove(RaDataFile(AFolder)));
         },
         true},
    };
    for (const Case &c : cases)
        for (const bool waited : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (waited ? ", read ahead" : ", still reading"));
            TestFolder folder;
            RaMakeEveryKind(folder.path(), 3000);
            // A plain load of the folder as made (times of day are saved
            // to the second).
            QStringList made;
            {
                auto plainDb = OpenTestDataBase(folder.path());
                made = RaUse(plainDb->TableByName(RaGuestsName, false));
            }
            auto db = OpenTestDataBase(folder.path());
            auto *guests = TestTable<GuestsTestTable>(*db, RaGuestsName);
            UseTable(*db, guests);
            int prepared = 0;
            for (int f = 0; f < guests->DataFieldCount(); ++f)
                guests->DataFields(f)->DecodeKeptBlocksAhead();
            if (waited)
                for (int f = 0; f < guests->DataFieldCount(); ++f) {
                    const TTlmFieldDeferredData *data = guests->DataFields(f)->DeferredData();
                    if (!data)
                        continue;
                    for (int i = 0; i < data->Count(); ++i) {
                        const TTlmFieldDeferredDataItem &item = data->GetItems(i);
                        ASSERT_TRUE(item.AheadDone);
                        prepared += item.Ahead && item.Ahead->Prepared ? 1 : 0;
                    }
                }
            if (c.Between)
                c.Between(folder.path(), *db, guests);
            const QStringList ahead = DumpTable(guests);
            guests->DecRefCount();
            db.reset();
            if (waited) {
                // The texts, the numbers, the dates and times and the flags'
                // kinds read their blocks ahead.
                EXPECT_GE(prepared, 8);
            }
            if (c.SameAsMade) {
                EXPECT_EQ(ahead, made);
            } else {
                auto plainDb = OpenTestDataBase(folder.path());
                const QStringList plain = RaUse(plainDb->TableByName(RaGuestsName, false));
                EXPECT_EQ(ahead, plain);
                EXPECT_NE(ahead, made);
            }
        }
}

const TTlmTableDescriptors &RaLogDescriptors()
{
    static TTlmTableDescriptors descriptors;
    if (descriptors.Count() == 0) {
        descriptors.Add(nullptr, TableCreatorOf<TLogTable>(), LogTableOptions,
                        QStringLiteral("Log"), QStringLiteral("L"));
        descriptors.Add(nullptr, TableCreatorOf<GuestsTestTable>(), {}, RaGuestsName,
                        QStringLiteral("G"));
    }
    return descriptors;
}

std::unique_ptr<TTlmDataBase> RaOpenLog(const QString &AFolder)
{
    auto db = std::make_unique<TTlmDataBase>(AFolder, QStringLiteral("Data"), nullptr,
                                             &RaLogDescriptors());
    db->SetDataBaseID(QStringLiteral("LOGDB"));
    db->SetBackupTransactions(false);
    db->SetBackupDataFiles(false);
    return db;
}

// The action log read ahead while this workstation logs actions (with the
// log not in memory): the load holds the entries written meanwhile, as a
// plain load does.
TEST_F(FilesReadAhead, TheLogSeesEntriesWrittenMeanwhile)
{
    LogHandlersScope handlers;
    TestFolder folder;
    {
        auto db = RaOpenLog(folder.path());
        auto *guests = TestTable<GuestsTestTable>(*db, RaGuestsName);
        TTlmTable *log = db->TableByName(QStringLiteral("Log"), false);
        UseTable(*db, guests);
        UseTable(*db, log);
        for (int i = 0; i < 30; ++i)
            AddGuest(*db, guests, QStringLiteral("Гость %1").arg(i), i);
        TTlmTableStorage *storage = db->Storage(log);
        storage->SaveToFile(storage->DataFiles()->GenerateFileName(0), {});
        log->DecRefCount();
        guests->DecRefCount();
    }
    QStringList ahead;
    {
        auto db = RaOpenLog(folder.path());
        TTlmTable *log = db->TableByName(QStringLiteral("Log"), false);
        TTlmTableStorage *storage = db->Storage(log);
        storage->ReadFilesAhead();
        ASSERT_TRUE(storage->ReadingFilesAhead());
        for (int i = 0; i < 3; ++i)
            db->LogUserAction(LogActionLogin, nullptr, TID(), QString());
        ahead = RaUse(log);
        EXPECT_EQ(storage->FilesTakenAhead(), 1);
    }
    auto db = RaOpenLog(folder.path());
    const QStringList plain = RaUse(db->TableByName(QStringLiteral("Log"), false));
    EXPECT_EQ(ahead, plain);
    EXPECT_EQ(plain.size(), 30 + 3);
}

} // namespace
