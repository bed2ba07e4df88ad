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
    guests->EndLoading();
    TTlmTableStorage *storage = db->Storage(guests);
    storage->SaveToFile(storage->DataFiles()->GenerateFileName(0), {});
    AddGuest(*db, guests, QStringLiteral("Анна"), 10);
    AddGuest(*db, guests, QStringLiteral("Борис"), 20);
    QStringList rows = DumpTable(guests);
    guests->DecRefCount();
    return rows;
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
