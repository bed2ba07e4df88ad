// Tables saved to and loaded from their data files: all kinds of values, the
// key text, periods, the archive filter, the older formats and damaged files.
#include "DataBaseFilesFixture.h"

#include "../common/TestFolder.h"
#include "base/knots/cuKnot.h"
#include "engine/storage/unColumns.h"
#include "engine/storage/unTlmCompound.h"
#include "engine/storage/unTlmDataFileLayout.h"
#include "engine/fields/unTlmFieldDeferred.h"
#include "engine/storage/unTlmTableSaveFormats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <iterator>
#include <limits>
#include <random>
#include <thread>

#include <gtest/gtest.h>

namespace
{

// What was saved is what loads, value for value, and the fields keep their
// blocks undecoded until they are read.
TEST_F(GuestsFixture, SavedRecordsLoadBackDeferred)
{
    QStringList before;
    {
        auto db = OpenTestDataBase(Folder.path());
        Fill(*db);
        auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
        before = DumpTable(guests);
        SaveGuests(*db);
    }
    RemoveTransactionFiles(DataPath());
    auto db = OpenTestDataBase(Folder.path());
    auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
    UseTable(*db, guests);
    EXPECT_EQ(guests->DataTable()->RecordCount(), 3);
    EXPECT_NE(guests->Phone->DeferredData(), nullptr);
    EXPECT_EQ(DumpTable(guests), before);
    EXPECT_EQ(guests->Phone->DeferredData(), nullptr);
    EXPECT_TRUE(db->Storage(guests)->DataFiles()->Files(0)->Loaded());
}

// The key text is the database identifier, or empty for a table that is not
// enciphered (whose header still names the database).
TEST_F(GuestsFixture, KeyTextAndHeader)
{
    auto db = OpenTestDataBase(Folder.path(), QStringLiteral("DB-7"));
    Fill(*db);
    const QByteArray guests = DataBaseFilesReadAll(SaveGuests(*db));
    ByteReader r(guests);
    EXPECT_EQ(ReadDataFileCode(r), ByColumnsV3FormatCode);
    EXPECT_EQ(ReadVarString(r), QStringLiteral("DB-7"));
    EXPECT_EQ(TTlmDataFileV3Reader(QByteArrayView(guests).sliced(8)).Header().Fields.first(),
              QStringLiteral("ID"));

    auto *stays = TestTable<StaysTestTable>(*db, QStringLiteral("Stays"));
    UseTable(*db, stays);
    TTlmTableStorage *storage = db->Storage(stays);
    const QByteArray plain = storage->SaveToBytes();
    ByteReader p(plain);
    ReadDataFileCode(p);
    EXPECT_EQ(ReadVarString(p), QString());
    const TTlmDataFileV3Reader reader(QByteArrayView(plain).sliced(8));
    EXPECT_EQ(reader.Header().DataBaseID, QStringLiteral("DB-7"));
    EXPECT_EQ(reader.Header().TableName, QStringLiteral("Stays"));
    EXPECT_EQ(reader.Header().AppVersion, QStringLiteral("8.39"));

    // Saving the same records again gives the same bytes.
    EXPECT_EQ(storage->SaveToBytes(), plain);
}

TEST_F(GuestsFixture, FileOfAnotherDataBase)
{
    {
        auto db = OpenTestDataBase(Folder.path(), QStringLiteral("DB-A"));
        Fill(*db);
        SaveGuests(*db);
    }
    RemoveTransactionFiles(DataPath());
    {
        auto db = OpenTestDataBase(Folder.path(), QStringLiteral("DB-B"));
        auto *guests = db->TableByName(QStringLiteral("Guests"), false);
        try {
            UseTable(*db, guests);
            ADD_FAILURE();
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("Guests.dax"))) << e.what();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("другой базе данных"))) << e.what();
        }
        EXPECT_EQ(guests->RefCount(), 0);
    }
    // A database without identifier takes the first file's.
    auto db = std::make_unique<TTlmDataBase>(Folder.path(), QStringLiteral("Data"), nullptr,
                                             &TestDescriptors());
    UseTable(*db, db->TableByName(QStringLiteral("Guests"), false));
    EXPECT_EQ(db->DataBaseID(), QStringLiteral("DB-A"));
}

// Records go into the files of their periods; the load options choose the
// files that load.
TEST_F(GuestsFixture, PeriodFilesAndLoadOptions)
{
    const TDateTime y2023 = EncodeDate(2023, 1, 1), y2024 = EncodeDate(2024, 1, 1);
    {
        auto db = OpenTestDataBase(Folder.path());
        auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
        UseTable(*db, guests);
        AddGuest(*db, guests, QStringLiteral("old"), 1, EncodeDate(2022, 6, 1));
        AddGuest(*db, guests, QStringLiteral("mid"), 2, EncodeDate(2023, 6, 1));
        AddGuest(*db, guests, QStringLiteral("new"), 3, EncodeDate(2024, 6, 1));
        AddGuest(*db, guests, QStringLiteral("undated"), 4);
        TTlmDataFiles *files = db->Storage(guests)->DataFiles();
        db->Storage(guests)->SaveToFile(files->GenerateFileName(0), {0, y2023 - 1});
        db->Storage(guests)->SaveToFile(files->GenerateFileName(y2023), {y2023, y2024 - 1});
        db->Storage(guests)->SaveToFile(files->GenerateFileName(y2024), {y2024, 0});
    }
    RemoveTransactionFiles(DataPath());
    struct Case {
        TDatePeriod Period;
        QStringList Names;
    } cases[] = {
        {{0, 0}, {"mid", "new", "old", "undated"}},
        {{EncodeDate(2023, 3, 1), EncodeDate(2023, 4, 1)}, {"mid"}},
        {{EncodeDate(2024, 3, 1), 0}, {"new", "undated"}},
    };
    for (const Case &c : cases) {
        auto db = OpenTestDataBase(Folder.path());
        auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
        db->Storage(guests)->LoadOptions()->SetPeriod(c.Period);
        UseTable(*db, guests);
        QStringList names;
        guests->ForEachRead([&] { names << guests->NameField()->Value(); }, {});
        names.sort();
        EXPECT_EQ(names, c.Names);
        // Widening the period while the table is in use loads the rest.
        db->Storage(guests)->LoadOptions()->SetPeriod({0, 0});
        EXPECT_EQ(guests->DataTable()->RecordCount(), 4);
    }
}

// Among several files (read side by side before they load in turn) a damaged
// one is refused naming itself, whichever it is; mended, all load.
TEST_F(GuestsFixture, DamagedPeriodFileNamesItself)
{
    const TDateTime y2023 = EncodeDate(2023, 1, 1);
    QStringList fileNames;
    {
        auto db = OpenTestDataBase(Folder.path());
        auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
        UseTable(*db, guests);
        AddGuest(*db, guests, QStringLiteral("old"), 1, EncodeDate(2022, 6, 1));
        AddGuest(*db, guests, QStringLiteral("new"), 2, EncodeDate(2023, 6, 1));
        TTlmDataFiles *files = db->Storage(guests)->DataFiles();
        fileNames = {files->GenerateFileName(0), files->GenerateFileName(y2023)};
        db->Storage(guests)->SaveToFile(fileNames[0], {0, y2023 - 1});
        db->Storage(guests)->SaveToFile(fileNames[1], {y2023, 0});
    }
    RemoveTransactionFiles(DataPath());
    auto db = OpenTestDataBase(Folder.path());
    auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
    for (const QString &fileName : fileNames) {
        const QByteArray good = DataBaseFilesReadAll(fileName);
        QByteArray bad = good;
        bad[bad.size() / 2] = char(bad[bad.size() / 2] ^ 0x41);
        DataBaseFilesWriteAll(fileName, bad);
        try {
            UseTable(*db, guests);
            guests->DecRefCount();
            ADD_FAILURE() << qPrintable(fileName);
        } catch (const Exception &e) {
            for (const QString &other : fileNames)
                EXPECT_EQ(e.Message().contains(QFileInfo(other).fileName()), other == fileName)
                    << e.what();
        }
        DataBaseFilesWriteAll(fileName, good);
    }
    UseTable(*db, guests);
    EXPECT_EQ(guests->DataTable()->RecordCount(), 2);
    guests->DecRefCount();
}

// Several period files saved at once (their blocks made side by side) hold
// the bytes each gets alone; a text block holds each text once, in the order
// the records first use it, even where the column keeps one text twice, as
// the text coder writes it.
TEST_F(GuestsFixture, PeriodFilesSavedAtOnceMatchEachAlone)
{
    auto db = OpenTestDataBase(Folder.path(), QStringLiteral("DB-1"));
    auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
    UseTable(*db, guests);
    const TDateTime y2023 = EncodeDate(2023, 1, 1), y2024 = EncodeDate(2024, 1, 1);
    db->BeginTransaction(etpNormal);
    guests->BeginUpdate();
    // More records than are written on one thread; a thousand phone texts
    // in turn, more than the column's cache of recent texts keeps, so some
    // texts are entered twice.
    for (int i = 0; i < 6000; ++i) {
        guests->Append();
        guests->NameField()->SetValue(i % 11 == 0 ? QString() : QStringLiteral("Gäst %1").arg(i % 37));
        guests->Phone->SetValue(i % 5 == 0 ? QStringLiteral("Тел %1").arg(i % 1000)
                                           : QStringLiteral("+7 %1").arg(i % 1000));
        guests->Visits->SetValue(i % 13);
        if (i % 9 != 0)
            guests->Balance->SetAsVariant(TVariant(i * 1.25));
        if (i % 4 != 0)
            guests->ActualFrom()->SetValue(EncodeDate(2022 + i % 3, 1 + i % 12, 1 + i % 28));
        guests->Post();
    }
    guests->EndUpdate();
    db->EndTransaction();

    // Two thousand texts, some kept twice.
    ASSERT_GT(static_cast<TStringColumn *>(guests->Phone->Values())->EntryCount(), 2001u);

    // Each file and its backup are written from the blocks in place: the
    // same bytes as a file made alone, also for a period without records.
    TTlmTableStorage *storage = db->Storage(guests);
    const TDatePeriod periods[] = {{0, y2023 - 1},
                                   {y2023, y2024 - 1},
                                   {EncodeDate(2010, 1, 1), EncodeDate(2010, 12, 31)},
                                   {y2024, 0},
                                   {0, 0}};
    constexpr int Count = int(std::size(periods));
    QList<TTlmDataFileSave> saves;
    for (int p = 0; p < Count; ++p)
        saves.append({DataPath() + QStringLiteral("at-once-%1.dax").arg(p), periods[p]});
    db->SetBackupDataFiles(true);
    storage->SaveToFiles(saves);
    db->SetBackupDataFiles(false);
    for (int p = 0; p < Count; ++p) {
        QByteArray alone;
        storage->SaveToStream(alone, periods[p]);
        const QByteArray file = DataBaseFilesReadAll(saves[p].FileName);
        EXPECT_EQ(file, alone) << p;
        const QStringList backups = QDir(db->NeedBackupsPath())
                                        .entryList({QStringLiteral("at-once-%1_*.dax").arg(p)});
        ASSERT_EQ(backups.size(), 1) << p;
        EXPECT_EQ(DataBaseFilesReadAll(db->NeedBackupsPath() + backups[0]), file) << p;
        if (p == 2)
            continue;

        // The phone block against the text coder on the period's texts.
        QStringList texts;
        for (qint32 row = 0; row < guests->DataTable()->RecordCount(); ++row) {
            const TDateTime date = guests->ActualFrom()->ValueAt(row);
            if (date == 0 ? periods[p].Finish == 0 : periods[p].Contains(date))
                texts << guests->Phone->TextAt(row);
        }
        const TTlmDataFileV3Reader reader(QByteArrayView(file).sliced(DataFileCodeSize));
        const int phone = int(reader.Header().Fields.indexOf(QStringLiteral("Phone")));
        QByteArray chunk, expected;
        QStringList strings, table;
        TTlmDataFileV3Reader::ExtractFieldValues(reader.Block(phone), QStringLiteral("DB-1"), chunk,
                                                 strings);
        ByteWriter w(expected);
        TStringIndexLookup lookup;
        WriteIndexedStringValues(w, texts, table, lookup);
        EXPECT_EQ(chunk, expected) << p;
        EXPECT_EQ(strings, table) << p;
    }
}

// Archived records stay out unless the load options want archives.
TEST_F(GuestsFixture, ArchiveFilter)
{
    {
        auto db = OpenTestDataBase(Folder.path());
        auto *stays = TestTable<StaysTestTable>(*db, QStringLiteral("Stays"));
        UseTable(*db, stays);
        db->BeginTransaction(etpNormal);
        stays->BeginUpdate();
        for (int i = 0; i < 5; ++i) {
            stays->Append();
            stays->Room->SetValue(QString::number(100 + i));
            if (i % 2 == 1)
                stays->InArchive()->SetAsVariant(TVariant(1));
            stays->Post();
        }
        stays->EndUpdate();
        db->EndTransaction();
        db->Storage(stays)->SaveToFile(db->Storage(stays)->DataFiles()->GenerateFileName(0), {});
    }
    RemoveTransactionFiles(DataPath());
    for (bool archives : {false, true}) {
        auto db = OpenTestDataBase(Folder.path());
        auto *stays = TestTable<StaysTestTable>(*db, QStringLiteral("Stays"));
        db->Storage(stays)->LoadOptions()->SetArchives(archives);
        UseTable(*db, stays);
        QStringList rooms;
        stays->ForEachRead([&] { rooms << stays->Room->Value(); }, {});
        EXPECT_EQ(rooms, archives ? QStringList({"100", "101", "102", "103", "104"})
                                  : QStringList({"100", "102", "104"}));
        EXPECT_EQ(db->Storage(stays)->LoadState().HasSkippedArchiveRecords, !archives);
    }
}

// A damaged data file, cut short or with any byte changed, gives an error
// that names the file; the table stays usable and empty.
TEST_F(GuestsFixture, DamagedFileNamesItself)
{
    QString fileName;
    {
        auto db = OpenTestDataBase(Folder.path());
        Fill(*db);
        fileName = SaveGuests(*db);
    }
    RemoveTransactionFiles(DataPath());
    const QByteArray good = DataBaseFilesReadAll(fileName);
    auto db = OpenTestDataBase(Folder.path());
    auto *guests = db->TableByName(QStringLiteral("Guests"), false);
    guests->IncRefCount(); // in use, so that every load below reads the file
    TTlmTableStorage *storage = db->Storage(guests);
    int failures = 0, loads = 0;
    for (qsizetype at = 0; at < good.size(); at += 13) {
        QByteArray bad = good;
        bad[at] = char(bad[at] ^ 0x41);
        for (const QByteArray &data : {bad, good.left(at)}) {
            DataBaseFilesWriteAll(fileName, data);
            ++loads;
            try {
                storage->LoadFromLocalFiles();
            } catch (const Exception &e) {
                ++failures;
                EXPECT_TRUE(e.Message().contains(QStringLiteral("Guests.dax"))) << e.what();
                EXPECT_EQ(guests->DataTable()->RecordCount(), 0);
                EXPECT_FALSE(guests->Loading());
            }
        }
    }
    EXPECT_EQ(failures, loads);
    DataBaseFilesWriteAll(fileName, good);
    storage->LoadFromLocalFiles();
    EXPECT_EQ(DumpTable(guests).size(), 3);
    guests->DecRefCount();
}

// The older formats, written as older versions wrote them, load through the
// fields and mark the database as having loaded a deprecated format.
TEST_F(GuestsFixture, OlderFormatsLoad)
{
    // The column blocks of the current file, taken apart.
    const SavedGuestsFile saved = SaveGuestsApart();
    const QStringList &expected = saved.Guests;
    const QList<std::pair<QByteArray, QStringList>> &blocks = saved.Blocks;
    const TTlmDataFileHeader &header = saved.Header;

    QStringList ids;
    {
        ByteReader r(blocks[0].first);
        ids = ReadStringValues(r, header.RecordCount);
    }
    // "By columns" keeps one string table for all columns: only the text
    // columns use it, and the guests' text columns are rewritten against one
    // shared table.
    QStringList shared;
    QList<QByteArray> columns;
    for (int i = 1; i < blocks.size(); ++i) {
        if (blocks[i].second.isEmpty()) {
            columns.append(blocks[i].first);
            continue;
        }
        ByteReader r(blocks[i].first);
        const QStringList values = ReadIndexedStringValues(r, blocks[i].second, header.RecordCount);
        QByteArray chunk;
        ByteWriter w(chunk);
        TStringIndexLookup lookup;
        for (qsizetype s = 0; s < shared.size(); ++s)
            lookup.insert(shared[s], qint32(s));
        WriteIndexedStringValues(w, values, shared, lookup);
        columns.append(chunk);
    }

    for (const QString &key : {QString(), QStringLiteral("DB-1")}) {
        const QList<std::pair<const char *, QByteArray>> files = {
            {"v2", OldFiles::ByColumnsV2(key, header, blocks)},
            {"v1", OldFiles::ByColumns(key, header, ids, columns, shared)},
        };
        for (const auto &[label, data] : files) {
            SCOPED_TRACE(label);
            DataBaseFilesWriteAll(DataPath() + QStringLiteral("Guests.dax"), data);
            auto db = OpenTestDataBase(Folder.path(), QStringLiteral("DB-1"));
            auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
            UseTable(*db, guests);
            EXPECT_EQ(DumpTable(guests), expected);
            EXPECT_TRUE(db->LoadedFormatIsDeprecated());
            EXPECT_EQ(db->MostNewestLoadedAppVersionMajor(), 8);
            EXPECT_EQ(db->MostNewestLoadedAppVersionMinor(), 39);
        }
    }
}

// "By rows": every value with its width code, the repeat code, and a field
// the table no longer has.
TEST_F(GuestsFixture, ByRowsLoads)
{
    TTlmDataFileHeader header;
    header.DataBaseID = QStringLiteral("DB-1");
    header.TableName = QStringLiteral("Guests");
    header.AppVersion = QStringLiteral("7.2");
    header.Fields = {"ID", "Name", "Visits", "Gone", "Vip", "Balance"};
    header.RecordCount = 2;
    const QByteArray rows = QByteArray::fromHex(
        // row 1: ID text 0, Name text 1, Visits 1 byte 5, Gone 4 bytes, Vip true, Balance 12 units
        "0600"
        "0010"
        "0000"
        "0110"
        "0100"
        "0208"
        "05"
        "0320"
        "01020304"
        "0401"
        "0508"
        "0c"
        // row 2: ID text 2, Name repeated, Visits 2 bytes 300
        "0300"
        "0010"
        "0200"
        "0102"
        "0210"
        "2c01");
    DataBaseFilesWriteAll(DataPath() + QStringLiteral("Guests.dax"),
             OldFiles::ByRows(QStringLiteral("DB-1"), header, 6, rows, {"g1", "Вера", "g2"}));
    auto db = OpenTestDataBase(Folder.path(), QStringLiteral("DB-1"));
    auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
    UseTable(*db, guests);
    ASSERT_EQ(guests->DataTable()->RecordCount(), 2);
    ASSERT_TRUE(guests->Locate(QStringLiteral("g1")));
    EXPECT_EQ(guests->NameField()->Value(), QStringLiteral("Вера"));
    EXPECT_EQ(guests->Visits->AsVariant().ToInteger(), 5);
    EXPECT_TRUE(guests->Vip->Value());
    EXPECT_EQ(guests->Balance->AsVariant().ToMoney().Raw(), 120000);
    ASSERT_TRUE(guests->Locate(QStringLiteral("g2")));
    EXPECT_EQ(guests->NameField()->Value(), QStringLiteral("Вера"));
    EXPECT_EQ(guests->Visits->AsVariant().ToInteger(), 300);
    EXPECT_EQ(db->MostNewestLoadedAppVersionMajor(), 7);
    EXPECT_EQ(db->MostNewestLoadedAppVersionMinor(), 2);
    EXPECT_TRUE(db->LoadedFormatIsDeprecated());
}

// A table large enough to write its columns on worker threads gives the same
// bytes every time, and they load back.
TEST_F(GuestsFixture, LargeTableWrittenOnWorkerThreads)
{
    constexpr int Count = 4097;
    QByteArray first;
    QStringList before;
    {
        auto db = OpenTestDataBase(Folder.path());
        auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
        UseTable(*db, guests);
        guests->BeginLoading();
        for (int i = 0; i < Count; ++i) {
            guests->AppendWithID(QStringLiteral("id%1").arg(i));
            guests->NameField()->SetValue(QStringLiteral("Гость %1").arg(i % 97));
            guests->Visits->SetValue(i % 13);
            guests->Balance->SetValue(TMoney::FromRaw(qint64(i) * 125));
            guests->Vip->SetValue(i % 5 == 0);
            guests->Post();
        }
        guests->EndLoading();
        before = DumpTable(guests);
        first = db->Storage(guests)->SaveToBytes();
        EXPECT_EQ(db->Storage(guests)->SaveToBytes(), first);
    }
    auto db = OpenTestDataBase(Folder.path());
    auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
    guests->IncRefCount();
    int major = 0, minor = 0;
    bool deprecated = true;
    db->Storage(guests)->LoadDataFile(first, major, minor, deprecated);
    EXPECT_FALSE(deprecated);
    EXPECT_EQ(DumpTable(guests), before);
    guests->DecRefCount();
}

// A table whose identifiers take more than a save holds of them at once
// (written to the file as they are made) saves the same bytes every time,
// with a key or none, and they load back.
TEST_F(GuestsFixture, IdentifiersWrittenAsMadeLoadBack)
{
    constexpr int Count = 40000;
    std::mt19937 random(3);
    for (const QString &key : {QString(), QStringLiteral("DB-1")}) {
        SCOPED_TRACE(key.size());
        QTemporaryDir folder;
        QByteArray saved;
        QStringList before;
        {
            auto db = OpenTestDataBase(folder.path(), key);
            auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
            UseTable(*db, guests);
            guests->BeginLoading();
            // Identifiers deflate barely shrinks, about 1.3 MB of them.
            QString id(32, u' ');
            for (int i = 0; i < Count; ++i) {
                for (QChar &c : id)
                    c = QChar(u'!' + char16_t(random() % 94));
                guests->AppendWithID(id + QString::number(i));
                guests->NameField()->SetValue(QStringLiteral("Гость %1").arg(i % 97));
                guests->Post();
            }
            guests->EndLoading();
            before = DumpTable(guests);
            saved = db->Storage(guests)->SaveToBytes();
            EXPECT_GT(saved.size(), Count * 33);
            EXPECT_EQ(db->Storage(guests)->SaveToBytes(), saved);
        }
        auto db = OpenTestDataBase(folder.path(), key);
        auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
        guests->IncRefCount();
        int major = 0, minor = 0;
        bool deprecated = true;
        db->Storage(guests)->LoadDataFile(saved, major, minor, deprecated);
        EXPECT_EQ(DumpTable(guests), before);
        guests->DecRefCount();
    }
}

// Data files compressed at any level, stored blocks included, load the same
// records; the level only changes their size.
TEST_F(GuestsFixture, DataFilesOfAnyLevelLoadTheSame)
{
    constexpr int Levels[] = {0, 1, 2, 9, ZlibFastDeflateLevel};
    QList<QByteArray> files;
    QStringList before;
    {
        auto db = OpenTestDataBase(Folder.path(), QStringLiteral("DB-1"));
        auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
        UseTable(*db, guests);
        guests->BeginLoading();
        for (int i = 0; i < 5000; ++i) {
            guests->AppendWithID(QStringLiteral("id%1").arg(i));
            guests->NameField()->SetValue(QStringLiteral("Гость %1").arg(i % 97));
            guests->Phone->SetValue(i % 3 == 0 ? QString() : QStringLiteral("+7 %1").arg(i * 7919));
            guests->Balance->SetValue(TMoney::FromRaw(qint64(i) * 125));
            guests->Post();
        }
        guests->EndLoading();
        before = DumpTable(guests);
        for (int level : Levels) {
            SetDataFileDeflateLevel(level);
            files << db->Storage(guests)->SaveToBytes();
        }
        SetDataFileDeflateLevel(DataFileDefaultDeflateLevel);
    }
    EXPECT_GT(files[0].size(), files[1].size() * 3 / 2);
    for (qsizetype i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(Levels[i]);
        auto db = OpenTestDataBase(Folder.path(), QStringLiteral("DB-1"));
        auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
        guests->IncRefCount();
        int major = 0, minor = 0;
        bool deprecated = true;
        db->Storage(guests)->LoadDataFile(files[i], major, minor, deprecated);
        EXPECT_EQ(DumpTable(guests), before);
        guests->DecRefCount();
    }
}

TEST_F(GuestsFixture, UnknownCodeIsInvalidHeader)
{
    DataBaseFilesWriteAll(DataPath() + QStringLiteral("Guests.dax"),
             QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    auto db = OpenTestDataBase(Folder.path());
    try {
        UseTable(*db, db->TableByName(QStringLiteral("Guests"), false));
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Неверный заголовок файла"))) << e.what();
    }
}

// A single-record table loads at once, decoding its file without deferring.
TEST_F(GuestsFixture, SingleRecordTable)
{
    {
        auto db = OpenTestDataBase(Folder.path());
        auto *settings = TestTable<SettingsTestTable>(*db, QStringLiteral("Settings"));
        db->BeginTransaction(etpNormal);
        settings->BeginUpdate();
        settings->Edit();
        settings->Caption->SetValue(QStringLiteral("Гостиница"));
        settings->Post();
        settings->EndUpdate();
        db->EndTransaction();
        db->Storage(settings)->SaveToFile(db->Storage(settings)->DataFiles()->GenerateFileName(0),
                                          {});
    }
    RemoveTransactionFiles(DataPath());
    auto db = OpenTestDataBase(Folder.path());
    auto *settings = TestTable<SettingsTestTable>(*db, QStringLiteral("Settings"));
    EXPECT_EQ(settings->DataTable()->RecordCount(), 1);
    EXPECT_EQ(settings->Caption->DeferredData(), nullptr);
    EXPECT_EQ(settings->Caption->Value(), QStringLiteral("Гостиница"));
}

TEST_F(GuestsFixture, ExportAndImportKnots)
{
    auto db = OpenTestDataBase(Folder.path());
    Fill(*db);
    auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
    TKnot knot(QStringLiteral("Guests"));
    db->Storage(guests)->ExportToXML(knot);
    int records = 0;
    for (TKnot *k = knot.FirstKnot(); k; k = k->NextSiblingKnot())
        ++records;
    EXPECT_EQ(records, 3);
    const QStringList before = DumpTable(guests);

    TestFolder other;
    auto copy = OpenTestDataBase(other.path());
    auto *target = TestTable<GuestsTestTable>(*copy, QStringLiteral("Guests"));
    UseTable(*copy, target);
    copy->BeginTransaction(etpNormal);
    copy->Storage(target)->ImportFromXML(knot);
    EXPECT_EQ(copy->Transaction()->CharNames(), QStringLiteral("G"));
    copy->EndTransaction();
    EXPECT_EQ(DumpTable(target), before);

    // Imported again, and with one record twice in the file: the records the
    // table holds are kept and counted, nothing is added twice.
    auto *twice = new TKnot();
    twice->SetAsText(knot.FirstKnot()->AsText());
    twice->SetOwnerKnot(&knot);
    copy->BeginTransaction(etpNormal);
    EXPECT_EQ(copy->Storage(target)->ImportFromXML(knot), 4);
    copy->EndTransaction();
    EXPECT_EQ(DumpTable(target), before);
}

} // namespace

namespace
{

// A table loads from its data folder only while no thread of the program is
// replacing data files there (the synchronisation takes the lock).
TEST(DataFolderChanges, ATableWaitsToLoadUntilTheFolderChangeEnds)
{
    TestFolder folder;
    auto db = OpenTestDataBase(folder.path());
    auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    std::thread changer([&] {
        QMutexLocker lock(&DataFolderChangeLock());
        held = true;
        QThread::msleep(200);
        released = true;
    });
    while (!held)
        QThread::msleep(1);
    UseTable(*db, guests);
    EXPECT_TRUE(released.load());
    changer.join();
    guests->DecRefCount();
}

} // namespace

namespace
{

// Rows split by the periods of a save's files land where testing each period
// on each row puts them: in date order, with gaps, open ends, overlaps,
// unordered periods, undated rows, days on the ends and odd dates.
TEST(SaveRowsByPeriod, MatchesEachPeriodTestedOnEachRow)
{
    const TDateTime nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<TDateTime> dates = {0,     -0.0,  nan,   -5,      1,       43830,   43831,
                                    44196, 44197, 44561, 44562,   44926,   44927,   50000,
                                    1e9,   -1e9,  0.5,   43831.5, 44196.5, 44926.5, 50000.5};
    for (int i = 0; i < 3000; ++i)
        dates.push_back(i % 7 == 0 ? 0 : 43000 + (i * 7919) % 3000);
    const std::vector<std::vector<TDatePeriod>> cases = {
        {},
        {{0, 0}},
        {{0, 43830}, {43831, 44196}, {44197, 44561}, {44562, 0}},
        {{43831, 44196}, {44197, 44561}, {44562, 44926}},
        {{0, 0}, {43831, 44196}, {44197, 0}},
        {{43831, 44000}, {44100, 44196}, {44561, 0}},
        {{0, 44196}},
        {{44562, 0}},
        {{43831, 44196}, {44196, 44561}},
        {{44197, 44561}, {43831, 44196}},
        {{43831, 0}, {44197, 0}},
        {{0, 44196}, {0, 44561}},
        {{44196, 43831}, {44197, 44561}},
        {{43831, 43831}, {43832, 43832}, {43833, 0}},
    };
    // Split at once, and a stretch at a time as a save reads the days (rows
    // numbered from the stretch's first).
    for (const qint32 stretch : {qint32(dates.size()), qint32(777)})
    for (size_t c = 0; c < cases.size(); ++c) {
        const std::vector<TDatePeriod> &periods = cases[c];
        std::vector<TSavedRows> got(periods.size());
        std::vector<TSavedRows *> targets;
        for (size_t p = 0; p < periods.size(); ++p)
            targets.push_back(c == 4 && p == 1 ? nullptr : &got[p]);
        for (qint32 from = 0; from < qint32(dates.size()); from += stretch)
            SplitRowsByPeriod(dates.data() + from, qMin(stretch, qint32(dates.size()) - from),
                              periods.data(), qsizetype(periods.size()), targets.data(), from);
        for (size_t p = 0; p < periods.size(); ++p) {
            std::vector<qint32> expected;
            const TDatePeriod &period = periods[p];
            if (targets[p] && !(period.Start == 0 && period.Finish == 0))
                for (qint32 i = 0; i < qint32(dates.size()); ++i)
                    if (dates[size_t(i)] == 0 ? period.Finish == 0
                                              : period.Contains(dates[size_t(i)]))
                        expected.push_back(i);
            std::vector<qint32> actual;
            for (qsizetype i = 0; i < got[p].Count(); ++i)
                actual.push_back(got[p].Row(i));
            EXPECT_EQ(actual, expected) << "case " << c << ", period " << p << ", stretch "
                                        << stretch;
        }
    }
    // Rows in the order of their days (a table loaded from its period files)
    // follow one another in each period and are kept unlisted; the open
    // period's rows, an undated row first, are listed.
    std::vector<TDateTime> days = {0};
    for (int i = 0; i < 3000; ++i)
        days.push_back(43831 + i / 3);
    const std::vector<TDatePeriod> years = {{43831, 44196}, {44197, 44561}, {44562, 0}};
    for (const qint32 stretch : {qint32(days.size()), qint32(777)}) {
        std::vector<TSavedRows> got(years.size());
        std::vector<TSavedRows *> targets = {&got[0], &got[1], &got[2]};
        for (qint32 from = 0; from < qint32(days.size()); from += stretch)
            SplitRowsByPeriod(days.data() + from, qMin(stretch, qint32(days.size()) - from),
                              years.data(), qsizetype(years.size()), targets.data(), from);
        EXPECT_EQ(got[0].List(), nullptr) << stretch;
        EXPECT_EQ(got[0].First(), 1);
        EXPECT_EQ(got[0].Count(), 366 * 3);
        EXPECT_EQ(got[1].List(), nullptr) << stretch;
        EXPECT_EQ(got[1].First(), 1 + 366 * 3);
        EXPECT_EQ(got[1].Count(), 365 * 3);
        ASSERT_NE(got[2].List(), nullptr) << stretch;
        ASSERT_EQ(got[2].Count(), 3000 - 731 * 3 + 1);
        EXPECT_EQ(got[2].Row(0), 0);
        EXPECT_EQ(got[2].Row(1), 1 + 731 * 3);
        EXPECT_EQ(got[2].Row(got[2].Count() - 1), 3000);
    }
}

} // namespace
