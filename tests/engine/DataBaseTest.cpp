// The database object: tables, transactions and their files (including a
// folder that refuses writes), applying transaction files and reloading.
#include "DataBaseTestTables.h"

#include "../common/TestFolder.h"
#include "base/files/cuIniFile.h"
#include "base/knots/cuKnot.h"
#include "base/knots/cuTreeFile.h"
#include "base/net/cuDateTimeObject.h"
#include "engine/services/unFileServerFilesTable.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace
{

QStringList FilesOf(const QString &APath, const QString &AMask)
{
    return QDir(APath).entryList({AMask}, QDir::Files, QDir::Name);
}

struct DataBaseFixture : ::testing::Test {
    TestFolder Folder;
    std::unique_ptr<TTlmDataBase> Db;
    GuestsTestTable *Guests = nullptr;

    QString DataPath() const { return Folder.path() + QStringLiteral("/Data/"); }

    QString SavedMachineID;

    void SetUp() override
    {
        SavedMachineID = ApplicationSession()->MachineID();
        ApplicationSession()->SetMachineID(QStringLiteral("T01"));
        Open();
    }
    void TearDown() override
    {
        Guests = nullptr;
        Db.reset();
        ApplicationSession()->SetMachineID(SavedMachineID);
    }
    void Open(int ASkip = 0)
    {
        Guests = nullptr;
        Db.reset();
        Db = OpenTestDataBase(Folder.path(), QStringLiteral("TESTDB"), ASkip);
        Db->SetBackupTransactions(false);
        Guests = TestTable<GuestsTestTable>(*Db, QStringLiteral("Guests"));
    }
    double Balance(const TID &AID)
    {
        EXPECT_TRUE(Guests->Locate(AID));
        return Guests->Balance->AsVariant().ToFloat();
    }
};

TEST_F(DataBaseFixture, FoldersAndTables)
{
    EXPECT_EQ(Db->Path(), Folder.path() + u'/');
    EXPECT_EQ(Db->DataPath(), DataPath());
    EXPECT_TRUE(QDir(DataPath()).exists());
    EXPECT_EQ(Db->TableCount(), 3);
    EXPECT_EQ(Db->TableByName(QStringLiteral("Guests"), true), Guests);
    EXPECT_EQ(Db->TableByName(QStringLiteral("guests"), true), nullptr);
    EXPECT_EQ(Db->TableByName(QString(), true), nullptr);
    EXPECT_EQ(Db->IndexOfTableByName(QStringLiteral("Stays")), 2);
    EXPECT_EQ(ActiveDataBase(), Db.get());

    TestFolder nested;
    TTlmDataBase flat(nested.path(), QString(), nullptr, &TestDescriptors());
    EXPECT_EQ(flat.DataPath(), flat.Path());
}

// Tables with etoLoadFirst exist before all others, in registry order.
TEST(DataBaseTest, LoadFirstTablesComeFirst)
{
    TTlmTableDescriptors descriptors;
    static TTlmTable *a = nullptr, *b = nullptr, *c = nullptr;
    descriptors.Add(&a, TableCreatorOf<StaysTestTable>(), {}, QStringLiteral("A"),
                    QStringLiteral("A"));
    descriptors.Add(&b, TableCreatorOf<StaysTestTable>(), etoLoadFirst, QStringLiteral("B"),
                    QStringLiteral("B"));
    descriptors.Add(&c, TableCreatorOf<StaysTestTable>(), etoLoadFirst, QStringLiteral("C"),
                    QStringLiteral("C"));
    TestFolder folder;
    {
        TTlmDataBase db(folder.path(), QStringLiteral("Data"), nullptr, &descriptors);
        ASSERT_EQ(db.TableCount(), 3);
        EXPECT_EQ(db.Tables(0), b);
        EXPECT_EQ(db.Tables(1), c);
        EXPECT_EQ(db.Tables(2), a);
        EXPECT_EQ(db.TableVars(2), &a);
    }
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
}

QStringList gTableEvents;

void RecordTableEvent(TTableEvent AEvent, const QString &ATableName)
{
    static const char *const names[] = {"making", "made", "referenced"};
    gTableEvents << QString::fromLatin1(names[int(AEvent)]) + u' ' + ATableName;
}

// The table observer sees each making begin and end, in the order of the
// making, the single-record table's load as its first use, and a table's
// first reference only; nothing once the observer is gone.
TEST(DataBaseTest, TableEventsTellMakingsAndFirstReferences)
{
    TestFolder folder;
    gTableEvents.clear();
    SetTableEventObserver(&RecordTableEvent);
    {
        TTlmDataBase db(folder.path(), QStringLiteral("Data"), nullptr, &TestDescriptors());
        EXPECT_EQ(gTableEvents, QStringList({QStringLiteral("making Settings"),
                                             QStringLiteral("made Settings"),
                                             QStringLiteral("making Guests"),
                                             QStringLiteral("made Guests"),
                                             QStringLiteral("making Stays"),
                                             QStringLiteral("made Stays"),
                                             QStringLiteral("referenced Settings")}));
        gTableEvents.clear();
        TTlmTable *guests = db.TableByName(QStringLiteral("Guests"), false);
        guests->IncRefCount();
        guests->IncRefCount();
        guests->DecRefCount();
        guests->DecRefCount();
        EXPECT_EQ(gTableEvents, QStringList({QStringLiteral("referenced Guests")}));
    }
    SetTableEventObserver(nullptr);
    gTableEvents.clear();
    TTlmDataBase again(folder.path(), QStringLiteral("Data"), nullptr, &TestDescriptors());
    EXPECT_TRUE(gTableEvents.isEmpty());
}

// Nested transactions write one file at the outermost end; a low priority
// outside keeps the upload flag down; a transaction without actions writes
// nothing and keeps the loaded-transaction list.
TEST_F(DataBaseFixture, NestedTransactionsWriteOneFile)
{
    UseTable(*Db, Guests);
    Db->NeedLoadedTransactions();
    Db->BeginTransaction(etpLow);
    Db->BeginTransaction(etpNormal);
    EXPECT_EQ(Db->TransactionPriority(), etpLow);
    Db->EndTransaction();
    Db->EndTransaction();
    EXPECT_TRUE(FilesOf(DataPath(), QStringLiteral("*.ts")).isEmpty());
    EXPECT_TRUE(Db->HasLoadedTransactions());

    QStringList saved;
    TTlmDataBase::SetTransactionSavedHandler([&](const QString &AName) { saved << AName; });
    Db->BeginTransaction(etpLow);
    Db->BeginTransaction(etpNormal);
    Guests->BeginUpdate();
    Guests->Append();
    Guests->Post();
    Guests->EndUpdate();
    Db->EndTransaction();
    EXPECT_TRUE(FilesOf(DataPath(), QStringLiteral("*.ts")).isEmpty());
    Db->EndTransaction();
    TTlmDataBase::SetTransactionSavedHandler({});
    const QStringList files = FilesOf(DataPath(), QStringLiteral("*.ts"));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(saved, files);
    EXPECT_TRUE(files[0].contains(QStringLiteral("{G}T01")));
    EXPECT_FALSE(Db->TransactionsToUploadExists());
    EXPECT_FALSE(Db->HasLoadedTransactions());
    EXPECT_EQ(Db->Transaction(), nullptr);
}

// With a server: an ".upload" copy; with backups: a copy in "Backups".
TEST_F(DataBaseFixture, UploadAndBackupCopies)
{
    Db->SetServerConfigured(true);
    Db->SetBackupTransactions(true);
    UseTable(*Db, Guests);
    AddGuest(*Db, Guests, QStringLiteral("Анна"), 10);
    const QStringList ts = FilesOf(DataPath(), QStringLiteral("*.ts"));
    ASSERT_EQ(ts.size(), 1);
    EXPECT_EQ(FilesOf(DataPath(), QStringLiteral("*.upload")),
              QStringList{ts[0].chopped(3) + QStringLiteral(".upload")});
    EXPECT_EQ(FilesOf(Db->BackupsPath(), QStringLiteral("*.ts")), ts);
    EXPECT_TRUE(Db->TransactionsToUploadExists());
    EXPECT_TRUE(UploadingTransactionsExist(DataPath()));
}

// A transaction file that cannot be written is not passed off as saved: the
// caller hears of it, and the transaction is written before the next one as
// soon as the folder takes files again.
TEST_F(DataBaseFixture, RefusedWriteKeepsTheTransaction)
{
    UseTable(*Db, Guests);
    const TID first = AddGuest(*Db, Guests, QStringLiteral("first"), 1);
    // The data folder stops taking files (also for root): a file stands in
    // its place.
    const QString away = Folder.path() + QStringLiteral("/DataAway");
    ASSERT_TRUE(QDir().rename(DataPath(), away));
    {
        QFile blocker(Folder.path() + QStringLiteral("/Data"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_THROW(AddGuest(*Db, Guests, QStringLiteral("second"), 2), EFileError);
    EXPECT_EQ(Db->PendingTransactionCount(), 1);
    EXPECT_EQ(Db->TransactionUpdateCount(), 0);
    EXPECT_THROW(AddGuest(*Db, Guests, QStringLiteral("third"), 3), EFileError);
    EXPECT_EQ(Db->PendingTransactionCount(), 2);

    ASSERT_TRUE(QFile::remove(Folder.path() + QStringLiteral("/Data")));
    ASSERT_TRUE(QDir().rename(away, DataPath()));
    EXPECT_EQ(FilesOf(DataPath(), QStringLiteral("*.ts")).size(), 1);
    const TID fourth = AddGuest(*Db, Guests, QStringLiteral("fourth"), 4);
    EXPECT_EQ(Db->PendingTransactionCount(), 0);
    const QStringList files = FilesOf(DataPath(), QStringLiteral("*.ts"));
    EXPECT_EQ(files.size(), 4);

    // Reopened, the folder holds every change, in the order it was made.
    const QStringList before = DumpTable(Guests);
    Open();
    UseTable(*Db, Guests);
    EXPECT_EQ(DumpTable(Guests), before);
    EXPECT_EQ(Guests->DataTable()->RecordCount(), 4);
    EXPECT_TRUE(Guests->Locate(first));
    EXPECT_TRUE(Guests->Locate(fourth));
}

// Freeing the database makes a last attempt at what is pending.
TEST_F(DataBaseFixture, PendingTransactionsWrittenWhenFreed)
{
    UseTable(*Db, Guests);
    const QString away = Folder.path() + QStringLiteral("/DataAway");
    ASSERT_TRUE(QDir().rename(DataPath(), away));
    EXPECT_THROW(AddGuest(*Db, Guests, QStringLiteral("late"), 5), EFileError);
    ASSERT_TRUE(QDir().rename(away, DataPath()));
    Db.reset();
    EXPECT_EQ(FilesOf(DataPath(), QStringLiteral("*.ts")).size(), 1);
}

// The same transaction file handed over twice, or handed over after a table
// already applied it while loading, adds its differences once.
TEST_F(DataBaseFixture, DifferencesApplyOnce)
{
    UseTable(*Db, Guests);
    const TID id = AddGuest(*Db, Guests, QStringLiteral("Анна"), 1000);

    // Another workstation, which has the first file, adds 150 to the balance.
    TestFolder other;
    const QString otherData = other.path() + QStringLiteral("/Data/");
    const QString firstFile = FilesOf(DataPath(), QStringLiteral("*.ts"))[0];
    QDir().mkpath(otherData);
    ASSERT_TRUE(QFile::copy(DataPath() + firstFile, otherData + firstFile));
    QString otherFile;
    {
        ApplicationSession()->SetMachineID(QStringLiteral("T02"));
        auto db2 = OpenTestDataBase(other.path());
        db2->SetBackupTransactions(false);
        auto *guests2 = TestTable<GuestsTestTable>(*db2, QStringLiteral("Guests"));
        UseTable(*db2, guests2);
        AddToBalance(*db2, guests2, id, 150);
        ApplicationSession()->SetMachineID(QStringLiteral("T01"));
        otherFile = FilesOf(otherData, QStringLiteral("*T02.ts"))[0];
        ASSERT_TRUE(QFile::copy(otherData + otherFile, DataPath() + otherFile));
    }
    Db->Reload(false, {otherFile});
    EXPECT_EQ(Balance(id), 1150);
    Db->Reload(false, {otherFile});
    Db->Reload(false, {otherFile, otherFile});
    EXPECT_EQ(Balance(id), 1150);

    // A list made after the file arrived holds it already.
    Db->NeedLoadedTransactions();
    Db->Reload(false, {otherFile});
    EXPECT_EQ(Balance(id), 1150);

    // A fresh load applies every file once.
    Db->Reload(true);
    EXPECT_EQ(Balance(id), 1150);
    Open();
    UseTable(*Db, Guests);
    EXPECT_EQ(Balance(id), 1150);
    Db->Reload(false, {otherFile});
    EXPECT_EQ(Balance(id), 1150);
}

// Many pending files are read on other threads while the tables apply
// them: each table holds what it held when they were written, the second
// from the parts the first table's reading kept, also with a file the byte
// reader leaves to the knot reader; whether the files were read while the
// tables were made or not.
TEST_F(DataBaseFixture, ManyPendingFilesApplyAsWritten)
{
    UseTable(*Db, Guests);
    auto *stays = TestTable<StaysTestTable>(*Db, QStringLiteral("Stays"));
    UseTable(*Db, stays);
    std::vector<TID> ids;
    for (int i = 0; i < 9; ++i) {
        // A guest and a stay in one file.
        Db->BeginTransaction(etpNormal);
        ids.push_back(AddGuest(*Db, Guests, QStringLiteral("Гость ") + QString::number(i), 100 * i));
        stays->BeginUpdate();
        stays->Append();
        stays->Room->SetValue(QStringLiteral("Номер ") + QString::number(100 + i) +
                              QString(i * 3, u'ё'));
        stays->Post();
        stays->EndUpdate(false);
        Db->EndTransaction();
    }
    for (int i = 0; i < 6; ++i)
        AddToBalance(*Db, Guests, ids[size_t(i % 3)], 10 + i);
    const QStringList written = DumpTable(Guests);
    const QStringList writtenStays = DumpTable(stays);
    stays->DecRefCount();
    const QStringList files = FilesOf(DataPath(), QStringLiteral("*.ts"));
    ASSERT_EQ(files.size(), 15);
    {
        TKnot knot;
        bool united = false;
        ReadTreeFile(&knot, DataPath() + files[10], united);
        QFile plain(DataPath() + files[10]);
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly | QIODevice::Truncate));
        plain.write(knot.SaveToBytes(QStringConverter::Utf8, true, false));
    }
    TestFolder away;
    const auto moveAll = [&](const QString &AFrom, const QString &ATo) {
        for (const QString &name : files)
            ASSERT_TRUE(QDir().rename(AFrom + name, ATo + name));
    };
    enum { NoneEarly, AsItComes, AllEarly, Runs };
    for (int run = 0; run < Runs; ++run) {
        if (run == NoneEarly)
            moveAll(DataPath(), away.path() + u'/');
        Open();
        if (run != AsItComes)
            Db->WaitForEarlyRead();
        UseTable(*Db, Guests);
        if (run == NoneEarly) {
            // Listed and read from the folder only now.
            moveAll(away.path() + u'/', DataPath());
            Db->Reload(true);
        }
        EXPECT_EQ(DumpTable(Guests), written) << run;
        EXPECT_EQ(Balance(ids[1]), 100 + 11 + 14);
        stays = TestTable<StaysTestTable>(*Db, QStringLiteral("Stays"));
        UseTable(*Db, stays);
        EXPECT_EQ(DumpTable(stays), writtenStays) << run;
        EXPECT_EQ(stays->RecordCount(), 9);
        stays->DecRefCount();
    }
}

// The actions of a file go to the fields straight from the changes read,
// with the result of copying each into a knot the fields read: the same
// values, nulls and markers for ordinary, odd and broken values, repeated
// and unknown names, differences, and records added, edited or missing.
TEST_F(DataBaseFixture, ActionsApplyStraightAsThroughKnots)
{
    const char *const actions[] = {
        // Every kind with its ordinary value.
        "<Guests.Add ID=\"g1\" Name=\"Анна\" Phone=\"+7 900 000-00-01\" Balance=\"1250.5\" Vip=1 "
        "Visits=3 Rating=\"4,25\" Birthday=\"1990.05.17\" Arrival=\"14:30\" "
        "Notes=\"Поздний заезд &amp; &lt;завтрак&gt; € 𝄞\"/>",
        // Values no kind can read, bare flags and empty texts.
        "<Guests.Add ID=\"g2\" Name Phone=\"\" Balance=\"abc\" Vip=2 Visits=\"0x1F\" Rating=\"\" "
        "Birthday=\"not a date\" Arrival=\"25:99\" Notes/>",
        // Repeated names (the first counts), names of another case, unknown
        // names, no value at all.
        "<Guests.Add ID=\"g3\" ID=\"other\" Name=\"первое\" Name=\"второе\" Visits=5 Visits=7 "
        "visits=9 NAME=\"x\" Unknown=1 Rating=\"1e3\"/>",
        "<Guests.Add ID=\"g4\"/>",
        // An Add of a present record changes nothing.
        "<Guests.Add ID=\"g1\" Name=\"Дубль\"/>",
        // Edits: values, differences (a repeated one counts its first value
        // twice), flags that empty, a field named both ways.
        "<Guests.Edit ID=\"g1\" Name=\"Новое имя\" Balance.Difference=\"100.25\" "
        "Visits.Difference=-2 Rating.Difference=\"0,5\" Phone Vip=0 Arrival=\"\"/>",
        "<Guests.Edit ID=\"g2\" Balance.Difference=10 Balance.Difference=20 Visits=\"$FF\" "
        "Visits.Difference=1 Birthday=\"2024.02.29\" Arrival=\"08:05:30\" Unknown.Difference=3/>",
        "<Guests.Edit ID=\"g3\" Name.Difference=\"x\" ID=\"g4\" Notes=\"&#9;табуляция\"/>",
        // Missing records, a deletion, a record added again after it.
        "<Guests.Edit ID=\"missing\" Name=\"x\"/>",
        "<Guests.Delete ID=\"g4\"/>",
        "<Guests.Delete ID=\"missing\"/>",
        "<Guests.Add ID=\"g4\" Visits=\"-12\" Balance=\"-0,01\" Birthday=\"0000.01.01\"/>",
        // Numbers out of range or odd, read over a value and over none.
        "<Guests.Add ID=\"g5\" Visits=\"2147483648\" Balance=\"1,2,3\" Vip Birthday=\"2024.13.01\" "
        "Arrival=\"23:59:60\" Rating=\"-0\"/>",
        "<Guests.Edit ID=\"g5\" Visits=\" 7\" Vip=\"\" Rating=\"NaN\" Birthday=\"\" Arrival=\"00:00\"/>",
        "<Stays.Add ID=\"s1\" Room=101/>",
    };
    // Several files, each applying over what the ones before left: enough
    // to be read (and their numbers read) ahead of the applying.
    constexpr int files = 5;
    for (int file = 0; file < files; ++file) {
        QByteArray text = "\xEF\xBB\xBF<Transaction DataBaseID=\"TESTDB\" AppVersion=\"8.39\">\r\n";
        for (size_t i = 0; i < std::size(actions); ++i)
            if (int(i * files / std::size(actions)) == file)
                text += QByteArray("\t") + actions[i] + "\r\n";
        text += "</Transaction>\r\n";
        QFile out(DataPath() + QStringLiteral("20240101_00000000%1{G}X.ts").arg(file + 1));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Most as the program writes them (read ahead), one in plain text
        // (read by the knot reader).
        out.write(file == 2 ? text : TreeFileBytesOfText(QString::fromUtf8(text.mid(3))));
    }
    QStringList results[2];
    for (bool throughKnots : {true, false}) {
        Open();
        Db->SetApplyThroughKnots(throughKnots);
        // A required number gets 0 where an action leaves it out.
        Guests->Rating->SetOptions(Guests->Rating->Options() + foRequired);
        UseTable(*Db, Guests);
        results[throughKnots] = DumpTable(Guests);
        // Every record is found by its identifier.
        for (const QString &line : DumpTable(Guests))
            results[throughKnots] << QString::number(Guests->Locate(line.section(u'|', 0, 0)));
        results[throughKnots] << QString::number(
            Db->Storage(Guests)->LoadState().HasTransactionsOverNonloadedRecords);
    }
    EXPECT_EQ(results[false], results[true]);
    // And that is what a knot gives.
    ASSERT_EQ(results[false].size(), 11);
    EXPECT_EQ(results[false].count(QStringLiteral("1")), 6);
    ASSERT_TRUE(Guests->Locate(QStringLiteral("g1")));
    EXPECT_EQ(Guests->NameField()->Value(), QStringLiteral("Новое имя"));
    EXPECT_EQ(Guests->Balance->AsVariant().ToFloat(), 1350.75);
    EXPECT_EQ(Guests->Visits->AsVariant().ToInteger(), 1);
    EXPECT_TRUE(Guests->Arrival->IsNull());
    ASSERT_TRUE(Guests->Locate(QStringLiteral("g2")));
    EXPECT_EQ(Guests->Balance->AsVariant().ToFloat(), 20);
    EXPECT_EQ(Guests->Visits->AsVariant().ToInteger(), 256);
    ASSERT_TRUE(Guests->Locate(QStringLiteral("g3")));
    EXPECT_EQ(Guests->NameField()->Value(), QStringLiteral("первое"));
    EXPECT_EQ(Guests->Visits->AsVariant().ToInteger(), 5);
    ASSERT_TRUE(Guests->Locate(QStringLiteral("g4")));
    EXPECT_FALSE(Guests->Rating->IsNull());
    EXPECT_EQ(Guests->Rating->AsVariant().ToFloat(), 0);
    EXPECT_TRUE(Guests->NameField()->IsNull());
    EXPECT_EQ(results[false].last(), QStringLiteral("1"));
}

// A text of the changes reaches its field as the field takes any text: cut
// to the field's length, and an Edit after the Add in the same file finds
// what the Add stored; the same straight from the changes as through knots.
TEST_F(DataBaseFixture, TextsApplyStraightAsTheirFieldsTakeThem)
{
    const QString text = QStringLiteral(
        "<Transaction DataBaseID=\"TESTDB\" AppVersion=\"8.39\">\r\n"
        "\t<Guests.Add ID=\"g1\" Name=\"Анна\" Phone=\"+7 900 000-00-01\" Notes=\"первая\"/>\r\n"
        "\t<Guests.Edit ID=\"g1\" Name=\"Анна\" Phone=\"8 800 1\" Notes=\"\"/>\r\n"
        "\t<Guests.Add ID=\"g2\" Name=\"Анна\" Phone=\"+7\"/>\r\n"
        "</Transaction>\r\n");
    QFile out(DataPath() + QStringLiteral("20240101_000000001{G}X.ts"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(TreeFileBytesOfText(text));
    out.close();
    QStringList results[2];
    for (bool throughKnots : {true, false}) {
        Open();
        Db->SetApplyThroughKnots(throughKnots);
        Guests->Phone->SetMaxLength(4);
        UseTable(*Db, Guests);
        results[throughKnots] = DumpTable(Guests);
    }
    EXPECT_EQ(results[false], results[true]);
    ASSERT_TRUE(Guests->Locate(QStringLiteral("g1")));
    EXPECT_EQ(Guests->Phone->Value(), QStringLiteral("8 80"));
    EXPECT_TRUE(Guests->Notes()->IsNull());
    ASSERT_TRUE(Guests->Locate(QStringLiteral("g2")));
    EXPECT_EQ(Guests->NameField()->Value(), QStringLiteral("Анна"));
    EXPECT_EQ(Guests->Phone->Value(), QStringLiteral("+7"));
}

// A field's maximum length cuts a text at a character's end: an emoji at the
// limit is left out whole, never cut in half (the half would read back as
// "\uFFFD" after the save). The same text after the database is opened again
// from its changes, applied through knots and straight.
TEST_F(DataBaseFixture, AMaximumLengthNeverCutsACharacterInHalf)
{
    struct Case {
        int max;
        QString typed, stored;
    };
    const QString smile = QStringLiteral("\U0001F600");
    const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD"); // with a skin tone
    const Case cases[] = {
        {3, QStringLiteral("ab") + smile, QStringLiteral("ab")},
        {4, QStringLiteral("ab") + smile, QStringLiteral("ab") + smile},
        {4, QStringLiteral("ab") + smile + QStringLiteral("c"), QStringLiteral("ab") + smile},
        {3, smile + smile, smile},
        {1, smile + QStringLiteral("x"), QString()},
        {3, thumb, QStringLiteral("\U0001F44D")},
        {3, QStringLiteral("Ёжик"), QStringLiteral("Ёжи")},
        {4, QStringLiteral("Ёжик"), QStringLiteral("Ёжик")},
        {2, QStringLiteral("e\u0301x"), QStringLiteral("e\u0301")},
        {1, QStringLiteral("e\u0301x"), QStringLiteral("e")},
    };
    auto withLength = [](GuestsTestTable *AGuests, int AMax) {
        AGuests->Phone->SetMaxLength(AMax);
    };
    QList<TID> ids;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        withLength(Guests, c.max);
        const TID id = AddGuest(*Db, Guests, QString::number(ids.size()) + c.typed, 0);
        Db->BeginTransaction(etpNormal);
        Guests->BeginUpdate();
        ASSERT_TRUE(Guests->Locate(id));
        Guests->Edit();
        Guests->Phone->SetValue(c.typed);
        EXPECT_EQ(Guests->Phone->Value(), c.stored);
        Guests->Post();
        Guests->EndUpdate(false);
        Db->EndTransaction();
        ids << id;
    }
    for (bool throughKnots : {true, false}) {
        SCOPED_TRACE(throughKnots ? "through knots" : "straight");
        Open();
        Db->SetApplyThroughKnots(throughKnots);
        UseTable(*Db, Guests);
        for (qsizetype i = 0; i < ids.size(); ++i) {
            SCOPED_TRACE(cases[i].typed.toStdString());
            ASSERT_TRUE(Guests->Locate(ids[i]));
            EXPECT_EQ(Guests->Phone->Value(), cases[i].stored);
            EXPECT_EQ(Guests->NameField()->Value(), QString::number(i) + cases[i].typed);
        }
    }
    // A text stored whole before the limit was set is cut by the load alike.
    Open();
    withLength(Guests, 3);
    UseTable(*Db, Guests);
    ASSERT_TRUE(Guests->Locate(ids[1]));
    EXPECT_EQ(Guests->Phone->Value(), QStringLiteral("ab"));
}

// Applying: an Add of a present record changes nothing, an Edit or Delete
// of a missing one only marks the table; a table that appends by edits
// creates the record.
TEST_F(DataBaseFixture, RecordActions)
{
    const auto write = [&](const QString &AName,
                           const std::function<void(TTlmTransaction &)> &AFill) {
        TTlmTransaction transaction(QStringLiteral("TESTDB"), TransactionAppName,
                                    TransactionAppVersion);
        AFill(transaction);
        transaction.SaveToFile(DataPath() + AName);
    };
    write(QStringLiteral("20240101_000000001{G}X.ts"), [](TTlmTransaction &t) {
        t.WriteActionAdd(QStringLiteral("Guests"), QStringLiteral("g1"))
            ->WriteStr(QStringLiteral("Name"), QStringLiteral("Анна"));
        t.WriteActionAdd(QStringLiteral("Guests"), QStringLiteral("g1"))
            ->WriteStr(QStringLiteral("Name"), QStringLiteral("Дубль"));
        TKnot *edit = t.WriteActionEdit(QStringLiteral("Guests"), QStringLiteral("g1"));
        edit->WriteFloat(QStringLiteral("Balance"), 1000);
        edit->WriteInt(QStringLiteral("Unknown"), 1);
        t.WriteActionEdit(QStringLiteral("Guests"), QStringLiteral("missing"))
            ->WriteStr(QStringLiteral("Name"), QStringLiteral("x"));
        t.WriteActionAdd(QStringLiteral("GuestsOld"), QStringLiteral("g9"));
        t.WriteActionAdd(QStringLiteral("Guests"), QStringLiteral("g2"));
        t.WriteActionDelete(QStringLiteral("Guests"), QStringLiteral("g2"));
    });
    write(QStringLiteral("20240101_000000002{G}X.ts"), [](TTlmTransaction &t) {
        t.WriteActionEdit(QStringLiteral("Guests"), QStringLiteral("g1"))
            ->WriteFloat(QStringLiteral("Balance.Difference"), 150);
    });
    write(QStringLiteral("20240101_000000003{S}X.ts"), [](TTlmTransaction &t) {
        t.WriteActionAdd(QStringLiteral("Guests"), QStringLiteral("g3"));
    });
    Open();
    UseTable(*Db, Guests);
    EXPECT_EQ(DumpTable(Guests).size(), 1);
    ASSERT_TRUE(Guests->Locate(QStringLiteral("g1")));
    EXPECT_EQ(Guests->NameField()->Value(), QStringLiteral("Анна"));
    EXPECT_EQ(Balance(QStringLiteral("g1")), 1150);
    EXPECT_TRUE(Db->Storage(Guests)->LoadState().HasTransactionsOverNonloadedRecords);
    EXPECT_TRUE(Db->Storage(Guests)->LoadState().TransactionsLoaded);
    EXPECT_EQ(Db->TransactionCount(), 3);
}

// A temporary transaction applies its "Temporary" actions while its "LDT"
// lies ahead, and nothing after.
TEST_F(DataBaseFixture, TemporaryTransactions)
{
    for (int minutes : {1, -1}) {
        TestFolder folder;
        QDir().mkpath(folder.path() + QStringLiteral("/Data"));
        TTlmTransaction transaction(QStringLiteral("TESTDB"), TransactionAppName,
                                    TransactionAppVersion);
        const TDateTime ldt = GMTDateTimeNow() + minutes / 1440.0;
        transaction.Data()->WriteStr(
            QStringLiteral("LDT"),
            QDateTimeFromDateTime(ldt).toString(QStringLiteral("yyyy.MM.dd HH:mm:ss")));
        transaction.Data()
            ->AddKnot(QStringLiteral("Temporary"))
            ->AddKnot(QStringLiteral("Guests.Add"))
            ->WriteStr(QStringLiteral("ID"), QStringLiteral("t1"));
        transaction.Data()
            ->AddKnot(QStringLiteral("Guests.Add"))
            ->WriteStr(QStringLiteral("ID"), QStringLiteral("t2"));
        transaction.SaveToFile(folder.path() + QStringLiteral("/Data/20240101_000000001{G}X.ts"));
        auto db = OpenTestDataBase(folder.path());
        auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
        UseTable(*db, guests);
        EXPECT_EQ(guests->DataTable()->RecordCount(), minutes > 0 ? 1 : 0) << minutes;
        EXPECT_EQ(guests->Locate(QStringLiteral("t1")), minutes > 0);
    }
}

// A reload of a file that concerns a table nobody has loaded only marks it;
// the file applies when the table loads. Files of other tables are skipped.
TEST_F(DataBaseFixture, ReloadOfUnusedTable)
{
    TTlmTransaction transaction(QStringLiteral("TESTDB"), TransactionAppName,
                                TransactionAppVersion);
    transaction.WriteActionAdd(QStringLiteral("Guests"), QStringLiteral("r1"));
    const QString name = QStringLiteral("20240101_000000001{G}X.ts");
    UseTable(*Db, TestTable<StaysTestTable>(*Db, QStringLiteral("Stays")));
    transaction.SaveToFile(DataPath() + name);
    TTlmTableStorage *storage = Db->Storage(Guests);
    EXPECT_FALSE(storage->LoadState().TransactionsLoaded);
    Db->Reload(false, {name});
    EXPECT_EQ(Guests->DataTable()->RecordCount(), 0);
    UseTable(*Db, Guests);
    EXPECT_EQ(Guests->DataTable()->RecordCount(), 1);
    EXPECT_TRUE(storage->AppliedTransactions().contains(name));
    EXPECT_FALSE(Db->Storage(TestTable<StaysTestTable>(*Db, QStringLiteral("Stays")))
                     ->AppliedTransactions()
                     .contains(name));
}

// The skip count leaves the newest files out of the first list only.
TEST_F(DataBaseFixture, SkipLastTransactions)
{
    UseTable(*Db, Guests);
    for (int i = 0; i < 3; ++i)
        AddGuest(*Db, Guests, QString::number(i), i);
    Open(2);
    EXPECT_EQ(Db->TransactionCount(), 1);
    UseTable(*Db, Guests);
    EXPECT_EQ(Guests->DataTable()->RecordCount(), 1);
    Db->Reload(true);
    EXPECT_EQ(Db->SkipLastTransactions(), 0);
    EXPECT_EQ(Guests->DataTable()->RecordCount(), 3);
    Open(5); // more than there are: nothing is skipped
    EXPECT_EQ(Db->TransactionCount(), 3);
}

TEST_F(DataBaseFixture, AttachedFiles)
{
    const QString target = Db->AttachFileForRecordFileName(QStringLiteral("/tmp/scan.pdf"), Guests,
                                                           QStringLiteral("R1"));
    EXPECT_EQ(target, Folder.path() + QStringLiteral("/GuestsFiles/R1-scan.pdf"));
    for (const QString &name :
         {QStringLiteral("R1-scan.pdf"), QStringLiteral("R1-b.txt"), QStringLiteral("R10-c.txt")})
        QFile(Db->AttachedFilesPath(Guests) + name).open(QIODevice::WriteOnly);
    QStringList files;
    Db->GetAttachedFiles(Guests, QStringLiteral("R1"), files);
    files.sort();
    EXPECT_EQ(files, QStringList({Db->AttachedFilesPath(Guests) + QStringLiteral("R1-b.txt"),
                                  Db->AttachedFilesPath(Guests) + QStringLiteral("R1-scan.pdf")}));
}

// The files the file server keeps for a record join the local ones while the
// module of the server files is on.
TEST(DataBaseTest, AttachedFilesOnTheFileServer)
{
    TTlmTableDescriptors descriptors;
    descriptors.Add(nullptr, TableCreatorOf<GuestsTestTable>(), {}, QStringLiteral("Guests"),
                    QStringLiteral("G"));
    descriptors.Add(nullptr, TableCreatorOf<TFileServerFilesTable>(),
                    etoAllowTune | etoUseMarksTable, QStringLiteral("FileServerFiles"),
                    QStringLiteral("F"));
    TestFolder folder;
    TTlmDataBase db(folder.path(), QStringLiteral("Data"), nullptr, &descriptors);
    db.SetBackupTransactions(false);
    auto *guests = db.TableByName(QStringLiteral("Guests"), false);
    auto *server = TestTable<TFileServerFilesTable>(db, QStringLiteral("FileServerFiles"));
    UseTable(db, server);
    struct Row {
        const char *Path, *Name;
        bool Directory;
        int State;
    } rows[] = {
        {"GuestsFiles\\", "R1-contract.docx", false, 0}, {"guestsfiles/", "R1-photo.jpg", false, 0},
        {"GuestsFiles\\", "R1-old.txt", false, 3},       {"GuestsFiles\\", "R1-dir", true, 0},
        {"OrdersFiles\\", "R1-other.txt", false, 0},     {"GuestsFiles\\", "r1-case.txt", false, 0},
    };
    db.BeginTransaction(etpLow);
    server->BeginUpdate();
    for (const Row &row : rows) {
        server->Append();
        server->Path->SetValue(QString::fromLatin1(row.Path));
        server->RealName->SetValue(QString::fromLatin1(row.Name));
        server->IsDirectory->SetValue(row.Directory);
        server->State->SetAsVariant(TVariant(row.State));
        server->Post();
    }
    server->EndUpdate();
    db.EndTransaction();
    QFile(db.AttachFileForRecordFileName(QStringLiteral("contract.docx"), guests,
                                         QStringLiteral("R1")))
        .open(QIODevice::WriteOnly);
    const QString folderOf = db.AttachedFilesPath(guests);
    for (bool enabled : {false, true}) {
        db.SetEnabledModules(enabled ? TIntegerDynArray{FileServerModule} : TIntegerDynArray{});
        QStringList files;
        db.GetAttachedFiles(guests, QStringLiteral("R1"), files);
        EXPECT_EQ(files.join(u' ').remove(folderOf).toStdString(),
                  enabled ? "R1-contract.docx R1-photo.jpg" : "R1-contract.docx");
    }
    server->DecRefCount();
}

TEST_F(DataBaseFixture, DataFileVersionsInSettings)
{
    UseTable(*Db, Guests);
    AddGuest(*Db, Guests, QStringLiteral("a"), 1);
    TTlmTableStorage *storage = Db->Storage(Guests);
    storage->SaveToFile(storage->DataFiles()->GenerateFileName(0), {});
    storage->SaveToFile(storage->DataFiles()->GenerateFileName(EncodeDate(2024, 1, 1)),
                        {EncodeDate(2024, 1, 1), 0});
    TIniFile ini(Folder.file(QStringLiteral("State.ini")));
    Guests = nullptr;
    Db.reset();
    {
        TTlmDataBase db(Folder.path(), QStringLiteral("Data"), &ini, &TestDescriptors());
        TTlmDataFiles *files =
            db.Storage(db.TableByName(QStringLiteral("Guests"), false))->DataFiles();
        ASSERT_EQ(files->Count(), 2);
        EXPECT_EQ(files->Files(0)->Version(), 0);
        files->Files(1)->SetVersion(45000.5);
        db.WriteTableVersionsToIniFile();
    }
    EXPECT_EQ(ini.ReadFloat(QStringLiteral("DataSetsVersionsEx"),
                            QStringLiteral("Guests20240101.dax"), 0),
              45000.5);
    EXPECT_FALSE(
        ini.ValueExists(QStringLiteral("DataSetsVersionsEx"), QStringLiteral("Guests.dax")));
    TTlmDataBase db(Folder.path(), QStringLiteral("Data"), &ini, &TestDescriptors());
    EXPECT_EQ(db.Storage(db.TableByName(QStringLiteral("Guests"), false))
                  ->DataFiles()
                  ->Files(1)
                  ->Version(),
              45000.5);
}

TEST_F(DataBaseFixture, DiscountedAmount)
{
    UseTable(*Db, Guests);
    Db->BeginTransaction(etpNormal);
    Guests->BeginUpdate();
    Guests->Append();
    struct Case {
        double Price, Count;
        int Percent;
        TVariant Expected;
    } cases[] = {
        {100.00, 3, 10, TVariant(270.0)}, {100.00, 0, 10, TVariant()}, {0, 3, 0, TVariant()},
        {0.05, 1, 50, TVariant(0.03)}, // 250 units of 1/10,000 → 0.025 → 0.03
        {33.33, 1.5, 0, TVariant(50.0)},
    };
    for (const Case &c : cases) {
        Guests->Balance->SetAsVariant(TVariant(c.Price));
        Guests->Rating->SetAsVariant(TVariant(c.Count));
        Guests->Visits->SetAsVariant(TVariant(c.Percent));
        EXPECT_EQ(CalcDiscountedAmount(Guests->Balance, Guests->Rating, nullptr, Guests->Visits),
                  c.Expected)
            << c.Price << " " << c.Count;
    }
    Guests->Cancel();
    Guests->EndUpdate();
    Db->EndTransaction();
}

} // namespace
