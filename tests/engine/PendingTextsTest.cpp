// Text columns loaded from a data file keep their texts pending and enter a
// record's text when the record is first read or changed: read record by
// record (in any order, with edits, additions and deletions between) they
// give exactly what the column decoded whole gives, a save after them writes
// the same bytes, and a damaged column is still found and reported.
#include "DataBaseFilesFixture.h"
#include "DataBaseTestTables.h"

#include "../common/TestFolder.h"
#include "engine/fields/unTlmFieldDeferred.h"
#include "engine/storage/unColumns.h"
#include "engine/storage/unTlmDataFileLayout.h"
#include "engine/storage/unTlmTableStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <random>

namespace
{

class NotesTestTable : public TTlmTable
{
public:
    TTlmStringField *Plain = nullptr, *Short = nullptr;
    TTlmMemoField *Memo = nullptr;
    TTlmPhoneField *Phone = nullptr;
    TTlmIntegerField *Count = nullptr;
    QList<TTlmCustomStringField *> Texts() const { return {Plain, Short, Memo, Phone}; }

protected:
    void CreateFields() override
    {
        Plain = AddStringField(QStringLiteral("Plain"), QStringLiteral("Текст"));
        Short = AddStringField(QStringLiteral("Short"), QStringLiteral("Короткий"));
        Short->SetMaxLength(5);
        Memo = AddMemoField(QStringLiteral("Memo"), QStringLiteral("Заметка"));
        Phone = AddPhoneField(QStringLiteral("Phone"), QStringLiteral("Телефон"));
        Count = AddIntegerField(QStringLiteral("Count"), QStringLiteral("Число"), {}, -1000, 1000);
    }
};

const TTlmTableDescriptors &NotesDescriptors()
{
    static TTlmTableDescriptors descriptors;
    if (descriptors.Count() == 0)
        descriptors.Add(nullptr, TableCreatorOf<NotesTestTable>(), etoArchiving,
                        QStringLiteral("Notes"), QStringLiteral("N"));
    return descriptors;
}

std::unique_ptr<TTlmDataBase> OpenNotes(const QString &AFolder)
{
    auto db = std::make_unique<TTlmDataBase>(AFolder, QStringLiteral("Data"), nullptr,
                                             &NotesDescriptors(), 0, QStringLiteral("TESTDB"));
    db->SetBackupTransactions(false);
    db->SetBackupDataFiles(false);
    return db;
}

NotesTestTable *NotesOf(TTlmDataBase &ADb)
{
    return static_cast<NotesTestTable *>(ADb.TableByName(QStringLiteral("Notes"), false));
}

// A text of any sort: empty, from a few that repeat, ASCII, Latin-1,
// Cyrillic, with characters outside the basic plane, short or long.
QString RandomText(std::mt19937 &ARandom)
{
    static const QStringList pieces = {
        QStringLiteral("Guest"), QStringLiteral(" "), QStringLiteral("Заказ №"),
        QStringLiteral("café"), QStringLiteral("\U0001F600"), QStringLiteral("ёЁ"),
        QStringLiteral("\n"), QStringLiteral("42"), QStringLiteral("Сумма: 1 500,00")};
    static const QStringList repeated = {QStringLiteral("Проживает"), QStringLiteral("Gone"),
                                         QStringLiteral("Вход"), QStringLiteral("é")};
    switch (ARandom() % 6) {
    case 0:
        return QString();
    case 1:
        return repeated[ARandom() % repeated.size()];
    default: {
        QString text;
        const int length = ARandom() % 5 == 0 ? 200 + int(ARandom() % 1500) : int(ARandom() % 12);
        while (text.size() < length)
            text += pieces[ARandom() % pieces.size()];
        return text;
    }
    }
}

struct TNoteValues {
    QStringList Texts; // Plain, Short, Memo, Phone as the fields hold them
    QString Count;
    bool operator==(const TNoteValues &) const = default;
};

void PrintTo(const TNoteValues &AValues, std::ostream *AOut)
{
    const QString text =
        AValues.Texts.join(QStringLiteral(" | ")) + QStringLiteral(" | ") + AValues.Count;
    *AOut << text.left(300).toStdString();
}

// Both hold the same records with the same values; the first difference is
// reported.
void ExpectSameNotes(const std::map<QString, TNoteValues> &AActual,
                     const std::map<QString, TNoteValues> &AExpected)
{
    EXPECT_EQ(AActual.size(), AExpected.size());
    for (const auto &[id, values] : AExpected) {
        const auto it = AActual.find(id);
        if (it == AActual.end()) {
            ADD_FAILURE() << "missing " << id.toStdString();
            return;
        }
        if (!(it->second == values)) {
            EXPECT_EQ(it->second, values) << id.toStdString();
            return;
        }
    }
}

// The current record's values through the record protocol.
TNoteValues CurrentValues(NotesTestTable *t)
{
    TNoteValues values;
    for (TTlmCustomStringField *field : t->Texts())
        values.Texts << field->Value();
    values.Count = t->Count->IsNull() ? QStringLiteral("-") : QString::number(t->Count->Value());
    return values;
}

std::map<QString, TNoteValues> AllValues(NotesTestTable *t)
{
    std::map<QString, TNoteValues> values;
    t->ForEachRead([&] { values[t->Cur()] = CurrentValues(t); }, feoNoSetWaitCursor);
    return values;
}

void SetRandomValues(NotesTestTable *t, std::mt19937 &ARandom)
{
    for (TTlmCustomStringField *field : t->Texts()) {
        if (ARandom() % 4 == 0)
            continue;
        QString text = RandomText(ARandom);
        // A text cut at the field's length keeps no half of a character
        // outside the basic plane (that would not survive a transaction).
        if (field == t->Short)
            text.replace(QStringLiteral("\U0001F600"), QStringLiteral("ж"));
        field->SetValue(text);
    }
    if (ARandom() % 3 != 0)
        t->Count->SetValue(int(ARandom() % 2001) - 1000);
}

// ACount records of random values, every third marked for the archive,
// saved into the data file alone.
void SaveRandomNotes(const QString &AFolder, int ACount, std::mt19937 &ARandom)
{
    {
        auto db = OpenNotes(AFolder);
        NotesTestTable *t = NotesOf(*db);
        UseTable(*db, t);
        db->BeginTransaction(etpNormal);
        t->BeginUpdate();
        for (int i = 0; i < ACount; ++i) {
            t->Append();
            SetRandomValues(t, ARandom);
            if (i % 3 == 2)
                t->InArchive()->SetAsVariant(TVariant(1));
            t->Post();
        }
        t->EndUpdate();
        db->EndTransaction();
        TTlmTableStorage *storage = db->Storage(t);
        storage->SaveToFile(storage->DataFiles()->GenerateFileName(0), {});
        t->DecRefCount();
    }
    QDir data(AFolder + QStringLiteral("/Data"));
    for (const QString &name : data.entryList({QStringLiteral("*.ts")}, QDir::Files))
        data.remove(name);
}

TTlmFieldDynArray AllNoteFields(NotesTestTable *t)
{
    TTlmFieldDynArray fields;
    for (int f = 0; f < t->DataFieldCount(); ++f)
        fields.append(t->DataFields(f));
    return fields;
}

QByteArray SavedBytes(TTlmDataBase &ADb, NotesTestTable *t)
{
    QByteArray bytes;
    ADb.Storage(t)->SaveToStream(bytes, {});
    return bytes;
}

struct PendingTextsCase {
    int Records;
    unsigned Seed;
    bool Archives;
    qint64 BlockBytes = 0; // a text field's block in saves; 0: as the program has it
};

class PendingTexts : public ::testing::TestWithParam<PendingTextsCase>
{
};

TEST_P(PendingTexts, RecordByRecordGivesTheWholeColumnsValues)
{
    const PendingTextsCase c = GetParam();
    TextBlockBytesScope blocks(c.BlockBytes);
    TestFolder folder;
    std::mt19937 random(c.Seed);
    SaveRandomNotes(folder.path(), c.Records, random);

    // The columns decoded whole, as every value is made present for a whole
    // pass, and the bytes a save of them writes.
    std::map<QString, TNoteValues> whole;
    QByteArray wholeBytes;
    {
        auto db = OpenNotes(folder.path());
        NotesTestTable *t = NotesOf(*db);
        db->Storage(t)->LoadOptions()->SetArchives(c.Archives);
        UseTable(*db, t);
        TTlmFieldDynArray fields;
        for (int f = 0; f < t->DataFieldCount(); ++f)
            fields.append(t->DataFields(f));
        TTlmField::PrepareWholePass(fields);
        for (TTlmCustomStringField *field : t->Texts())
            EXPECT_EQ(field->DeferredData(), nullptr);
        whole = AllValues(t);
        wholeBytes = SavedBytes(*db, t);
        t->DecRefCount();
    }
    EXPECT_EQ(whole.size(), size_t(c.Archives ? c.Records : c.Records - c.Records / 3));

    auto db = OpenNotes(folder.path());
    NotesTestTable *t = NotesOf(*db);
    db->Storage(t)->LoadOptions()->SetArchives(c.Archives);
    UseTable(*db, t);
    const qint32 count = t->DataTable()->RecordCount();
    ASSERT_EQ(size_t(count), whole.size());

    // Records read one by one in a random order: each gives the whole
    // column's values, and while records are left unread their texts are
    // not entered (one screen of a grid enters one screen of texts).
    std::vector<qint32> rows(static_cast<size_t>(count));
    for (qint32 i = 0; i < count; ++i)
        rows[size_t(i)] = i;
    std::shuffle(rows.begin(), rows.end(), random);
    const size_t firstRead = rows.size() / 3;
    for (size_t i = 0; i < firstRead; ++i) {
        t->SetCurrentRecordIndex(rows[i]);
        EXPECT_EQ(CurrentValues(t), whole.at(t->Cur())) << "row " << rows[i];
    }
    if (count >= 30) {
        EXPECT_NE(t->Memo->DeferredData(), nullptr);
        const auto *column = static_cast<const TStringColumn *>(t->Memo->Values());
        ASSERT_NE(column, nullptr);
        EXPECT_LE(column->EntryCount(), firstRead + 1);
    }
    // Saving needs every value: the same bytes as after the whole decoding.
    EXPECT_EQ(SavedBytes(*db, t), wholeBytes);

    // Edits of records read and unread, and records added: the edited
    // texts hold, the others keep the file's.
    std::map<QString, TNoteValues> expected = whole;
    auto reload = [&] {
        t = NotesOf(*db);
        db->Storage(t)->LoadOptions()->SetArchives(c.Archives);
        UseTable(*db, t);
    };
    t->DecRefCount();
    db.reset();
    db = OpenNotes(folder.path());
    reload();
    for (size_t i = 0; i < firstRead; ++i) {
        t->SetCurrentRecordIndex(rows[i]);
        ASSERT_EQ(CurrentValues(t), whole.at(t->Cur()));
    }
    db->BeginTransaction(etpNormal);
    t->BeginUpdate();
    for (size_t i = 0; i < rows.size(); i += 1 + random() % 5) {
        t->SetCurrentRecordIndex(rows[i]);
        t->Edit();
        SetRandomValues(t, random);
        t->Post();
        expected[t->Cur()] = CurrentValues(t);
    }
    for (int i = 0; i < 3; ++i) {
        t->Append();
        SetRandomValues(t, random);
        t->Post();
        expected[t->Cur()] = CurrentValues(t);
    }
    t->EndUpdate();
    db->EndTransaction();
    for (size_t i = rows.size(); i-- > 0;) {
        t->SetCurrentRecordIndex(rows[i]);
        EXPECT_EQ(CurrentValues(t), expected.at(t->Cur())) << "row " << rows[i];
    }
    ExpectSameNotes(AllValues(t), expected);

    // A deletion among pending records, then the database opened again from
    // its transactions and from a data file saved now.
    t->DecRefCount();
    db.reset();
    db = OpenNotes(folder.path());
    reload();
    if (count > 0) {
        t->SetCurrentRecordIndex(rows[0]);
        const QString deleted = t->Cur();
        db->BeginTransaction(etpNormal);
        t->Delete();
        db->EndTransaction();
        expected.erase(deleted);
    }
    ExpectSameNotes(AllValues(t), expected);
    db->Storage(t)->SaveToFile(db->Storage(t)->DataFiles()->GenerateFileName(0), {});
    t->DecRefCount();
    db.reset();
    QDir data(folder.path() + QStringLiteral("/Data"));
    for (const QString &name : data.entryList({QStringLiteral("*.ts")}, QDir::Files))
        data.remove(name);
    db = OpenNotes(folder.path());
    reload();
    // Archived records not loaded were dropped by the save.
    ExpectSameNotes(AllValues(t), expected);
    t->DecRefCount();
}

INSTANTIATE_TEST_SUITE_P(Sizes, PendingTexts,
                         ::testing::Values(PendingTextsCase{0, 1, false},
                                           PendingTextsCase{1, 2, true},
                                           PendingTextsCase{2, 3, false},
                                           PendingTextsCase{7, 4, true},
                                           PendingTextsCase{64, 5, false},
                                           PendingTextsCase{301, 6, true},
                                           PendingTextsCase{2000, 7, false},
                                           PendingTextsCase{2000, 8, true},
                                           PendingTextsCase{301, 9, true, 3000},
                                           PendingTextsCase{2000, 10, false, 20000},
                                           PendingTextsCase{2000, 11, true, 1}),
                         [](const testing::TestParamInfo<PendingTextsCase> &AInfo) {
                             return std::to_string(AInfo.param.Records) + "Records" +
                                    (AInfo.param.Archives ? "Archived" : "") + "Seed" +
                                    std::to_string(AInfo.param.Seed) +
                                    (AInfo.param.BlockBytes > 0
                                         ? "Blocks" + std::to_string(AInfo.param.BlockBytes)
                                         : "");
                         });

// The data file's format code and the reader of its body.
quint64 FileCode(const QByteArray &AFile)
{
    ByteReader r(AFile);
    return ReadDataFileCode(r);
}

QString DataFileName(const QString &AFolder)
{
    const QFileInfoList files =
        QDir(AFolder + QStringLiteral("/Data")).entryInfoList({QStringLiteral("*.dax")});
    return files.size() == 1 ? files[0].absoluteFilePath() : QString();
}

// Edits of every AStep-th record from AFirst, AAdded records appended and
// the record at ADeleted deleted (the middle one when negative), left in a
// transaction over the file.
void LeaveChangesInTransactions(const QString &AFolder, std::mt19937 &ARandom, qint32 AFirst,
                                qint32 AStep, int AAdded, qint32 ADeleted)
{
    auto db = OpenNotes(AFolder);
    NotesTestTable *t = NotesOf(*db);
    UseTable(*db, t);
    db->BeginTransaction(etpNormal);
    t->BeginUpdate();
    for (qint32 row = AFirst; row < t->DataTable()->RecordCount(); row += AStep) {
        t->SetCurrentRecordIndex(row);
        t->Edit();
        SetRandomValues(t, ARandom);
        t->Post();
    }
    for (int i = 0; i < AAdded; ++i) {
        t->Append();
        SetRandomValues(t, ARandom);
        t->Post();
    }
    t->SetCurrentRecordIndex(ADeleted < 0 ? t->DataTable()->RecordCount() / 2 : ADeleted);
    t->Delete();
    t->EndUpdate();
    db->EndTransaction();
    t->DecRefCount();
}

// Long text fields saved in blocks of records ("By columns v4"): the file
// holds each such field in several blocks, the identifier and the numbers in
// one, and it loads into exactly the values of the same records saved whole
// ("By columns v3", as every earlier program wrote them) — whole, record by
// record from the last while the blocks decode ahead, with the archived
// records left out or not, with edits, additions and a deletion waiting in
// transactions — and a resave of it without blocks writes the whole file's
// bytes, with them its own again.
TEST(TextBlocks, AFileOfTextBlocksLoadsAsTheWholeFile)
{
    TestFolder folder;
    {
        std::mt19937 random(44);
        SaveRandomNotes(folder.path(), 1500, random);
    }
    const QString fileName = DataFileName(folder.path());
    ASSERT_FALSE(fileName.isEmpty());
    const QByteArray wholeFile = DataBaseFilesReadAll(fileName);
    {
        TextBlockBytesScope blocks(5000);
        auto db = OpenNotes(folder.path());
        NotesTestTable *t = NotesOf(*db);
        db->Storage(t)->LoadOptions()->SetArchives(true);
        UseTable(*db, t);
        db->Storage(t)->SaveToFile(fileName, {});
        t->DecRefCount();
    }
    ASSERT_EQ(DataFileName(folder.path()), fileName);
    const QByteArray blockedFile = DataBaseFilesReadAll(fileName);
    ASSERT_EQ(FileCode(wholeFile), quint64(ByColumnsV3FormatCode));
    ASSERT_EQ(FileCode(blockedFile), quint64(ByColumnsV4FormatCode));
    {
        const TTlmDataFileV3Reader reader(QByteArrayView(blockedFile).sliced(DataFileCodeSize),
                                          {}, true);
        const QStringList &fields = reader.Header().Fields;
        EXPECT_EQ(reader.FieldBlockCount(0), 1); // the identifier
        EXPECT_GT(reader.FieldBlockCount(int(fields.indexOf(QStringLiteral("Memo")))), 10);
        EXPECT_GT(reader.FieldBlockCount(int(fields.indexOf(QStringLiteral("Plain")))), 10);
        EXPECT_EQ(reader.FieldBlockCount(int(fields.indexOf(QStringLiteral("Count")))), 1);
        qint64 blocks = 0;
        for (int f = 0; f < fields.size(); ++f)
            blocks += reader.FieldBlockCount(f);
        EXPECT_EQ(reader.BlockCount(), blocks);
    }
    for (const bool pending : {false, true}) {
        SCOPED_TRACE(pending ? "with transactions" : "the file alone");
        if (pending) {
            // Edits, additions and a deletion, left in transactions over the file.
            std::mt19937 random(45);
            DataBaseFilesWriteAll(fileName, wholeFile);
            LeaveChangesInTransactions(folder.path(), random, 1, 9, 30, -1);
        }
        for (const bool archives : {false, true}) {
            SCOPED_TRACE(archives ? "archived records too" : "archived records left out");
            // AAhead: 0 nothing decoded ahead, 1 every block, 2 the first and
            // the last block of each field.
            const auto open = [&](const QByteArray &AFile, std::unique_ptr<TTlmDataBase> &ADb,
                                  int AAhead) {
                DataBaseFilesWriteAll(fileName, AFile);
                ADb = OpenNotes(folder.path());
                NotesTestTable *t = NotesOf(*ADb);
                ADb->Storage(t)->LoadOptions()->SetArchives(archives);
                if (AAhead == 1)
                    t->SetFieldsDecodedOnLoad(AllNoteFields(t));
                else if (AAhead == 2)
                    t->SetFieldsDecodedOnLoad({}, AllNoteFields(t));
                UseTable(*ADb, t);
                return t;
            };
            std::map<QString, TNoteValues> expected;
            {
                std::unique_ptr<TTlmDataBase> db;
                NotesTestTable *w = open(wholeFile, db, 0);
                TTlmField::PrepareWholePass(AllNoteFields(w));
                expected = AllValues(w);
                w->DecRefCount();
            }
            ASSERT_GT(expected.size(), size_t(900));
            for (int run = 0; run < 9; ++run) {
                SCOPED_TRACE(run);
                std::unique_ptr<TTlmDataBase> db;
                const int ahead = (run + 1) % 3;
                NotesTestTable *t = open(blockedFile, db, ahead);
                const qint32 count = t->DataTable()->RecordCount();
                ASSERT_EQ(size_t(count), expected.size());
                if (ahead == 2 && !pending) {
                    // The ends alone: the blocks between are left to be read.
                    const TTlmFieldDeferredData *kept = t->Memo->DeferredData();
                    ASSERT_NE(kept, nullptr);
                    ASSERT_GT(kept->Count(), 2);
                    for (int i = 0; i < kept->Count(); ++i)
                        EXPECT_EQ(kept->GetItems(i).AheadDone, i == 0 || i == kept->Count() - 1)
                            << "block " << i;
                }
                if (run / 3 == 0) {
                    // A screen from the last record on, then a screen elsewhere.
                    for (qint32 row = count - 1; row >= qMax(0, count - 40); --row) {
                        t->SetCurrentRecordIndex(row);
                        ASSERT_EQ(CurrentValues(t), expected.at(t->Cur())) << "row " << row;
                    }
                    for (qint32 row = count / 3; row < count / 3 + 40; ++row) {
                        t->SetCurrentRecordIndex(row);
                        ASSERT_EQ(CurrentValues(t), expected.at(t->Cur())) << "row " << row;
                    }
                } else if (run / 3 == 1) {
                    TTlmField::PrepareWholePass(AllNoteFields(t));
                }
                ExpectSameNotes(AllValues(t), expected);
                if (!pending && archives && run < 2) {
                    // A resave: whole as the whole file, in blocks as its own.
                    {
                        TextBlockBytesScope none(0);
                        SetDataFileTextBlockBytes(0);
                        EXPECT_TRUE(SavedBytes(*db, t) == wholeFile);
                    }
                    TextBlockBytesScope blocks(5000);
                    EXPECT_TRUE(SavedBytes(*db, t) == blockedFile);
                }
                t->DecRefCount();
            }
        }
    }
}

// A header's blocks of records that do not add up to its records, or a
// field without blocks, is a damaged file; the counts are read only in v4.
TEST(TextBlocks, BlockCountsThatDoNotAddUpAreInvalid)
{
    TTlmDataFileHeader header;
    header.TableName = QStringLiteral("Notes");
    header.Fields = {QStringLiteral("ID"), QStringLiteral("Memo")};
    header.RecordCount = 10;
    header.FieldBlockRecords = {{10}, {4, 6}};
    const TTlmDataFileHeader read =
        ReadDataFileHeaderContent(MakeDataFileHeaderContent(header), true);
    EXPECT_EQ(read.FieldBlockRecords, header.FieldBlockRecords);
    EXPECT_FALSE(ReadDataFileHeaderContent(MakeDataFileHeaderContent(header)).HasFieldBlocks());
    const QList<QList<QList<qint64>>> damaged = {
        {{10}, {4, 5}}, {{10}, {4, 7}}, {{10}, {0, 10}}, {{10}, {}}, {{10}}, {{10}, {-1, 11}},
        {{11}, {10}}};
    for (const auto &blocks : damaged) {
        header.FieldBlockRecords = blocks;
        EXPECT_ANY_THROW(ReadDataFileHeaderContent(MakeDataFileHeaderContent(header), true));
    }
    EXPECT_EQ(DataFileFieldBlockRecords(10, 100, 100), QList<qint64>{10});
    EXPECT_EQ(DataFileFieldBlockRecords(10, 101, 100), (QList<qint64>{5, 5}));
    EXPECT_EQ(DataFileFieldBlockRecords(10, 250, 100), (QList<qint64>{3, 3, 4}));
    EXPECT_EQ(DataFileFieldBlockRecords(3, 1000, 1), (QList<qint64>{1, 1, 1}));
    EXPECT_EQ(DataFileFieldBlockRecords(5, 1000, 0), QList<qint64>{5});
    // Short texts stay whole however many: 40 bytes a record.
    EXPECT_EQ(DataFileFieldBlockRecords(100000, 4000000, 2097152), QList<qint64>{100000});
    EXPECT_EQ(DataFileFieldBlockRecords(10000, 4000000, 2097152), (QList<qint64>{5000, 5000}));
}

// Kept blocks deciphered and inflated ahead of need on a worker thread:
// whatever comes next while the worker may still run (records read one by
// one, a whole pass, a save, the table loaded again, the database closed)
// gives what the blocks decoded on the spot give, run after run.
TEST(PendingTextsAhead, BlocksDecodedAheadGiveTheSameValues)
{
    TestFolder folder;
    std::mt19937 random(21);
    constexpr int Records = 600;
    SaveRandomNotes(folder.path(), Records, random);
    std::map<QString, TNoteValues> whole;
    QByteArray wholeBytes;
    {
        auto db = OpenNotes(folder.path());
        NotesTestTable *t = NotesOf(*db);
        UseTable(*db, t);
        TTlmField::PrepareWholePass(AllNoteFields(t));
        whole = AllValues(t);
        wholeBytes = SavedBytes(*db, t);
        t->DecRefCount();
    }
    ASSERT_EQ(whole.size(), size_t(Records - Records / 3));

    for (int run = 0; run < 50; ++run) {
        SCOPED_TRACE(run);
        auto db = OpenNotes(folder.path());
        NotesTestTable *t = NotesOf(*db);
        UseTable(*db, t);
        for (TTlmField *field : AllNoteFields(t))
            field->DecodeKeptBlocksAhead();
        ASSERT_NE(t->Memo->DeferredData(), nullptr);
        EXPECT_TRUE(t->Memo->DeferredData()->DecodingAhead());
        t->Memo->DecodeKeptBlocksAhead(); // a second ask starts nothing more
        switch (run % 5) {
        case 0: {
            // One screen read: its texts alone are entered.
            const qint32 count = t->DataTable()->RecordCount();
            for (qint32 row = count - 1; row >= count - 40; --row) {
                t->SetCurrentRecordIndex(row);
                ASSERT_EQ(CurrentValues(t), whole.at(t->Cur())) << "row " << row;
            }
            const auto *column = static_cast<const TStringColumn *>(t->Memo->Values());
            ASSERT_NE(column, nullptr);
            EXPECT_LE(column->EntryCount(), 41);
            ExpectSameNotes(AllValues(t), whole);
            break;
        }
        case 1:
            TTlmField::PrepareWholePass(AllNoteFields(t));
            ExpectSameNotes(AllValues(t), whole);
            break;
        case 2:
            EXPECT_EQ(SavedBytes(*db, t), wholeBytes);
            break;
        case 3:
            db->Storage(t)->LoadFromLocalFiles();
            ExpectSameNotes(AllValues(t), whole);
            break;
        default:
            break; // closed while the worker may run
        }
        t->DecRefCount();
    }
}

// Kept blocks that a load starts decoding once the files are read (for a
// view about to show the table): the transactions the load applies after
// the files, edits of records in the blocks and records added, meet the
// worker still running, and the table holds what a load without it holds.
TEST(PendingTextsAhead, BlocksDecodedFromTheLoadOnGiveTheSameValues)
{
    TestFolder folder;
    std::mt19937 random(33);
    constexpr int Records = 500;
    SaveRandomNotes(folder.path(), Records, random);
    // Without transactions, the load has started the worker and taken the
    // fields: a load after it starts nothing of itself.
    {
        auto db = OpenNotes(folder.path());
        NotesTestTable *t = NotesOf(*db);
        t->SetFieldsDecodedOnLoad(AllNoteFields(t));
        UseTable(*db, t);
        ASSERT_NE(t->Memo->DeferredData(), nullptr);
        EXPECT_TRUE(t->Memo->DeferredData()->DecodingAhead());
        db->Storage(t)->LoadFromLocalFiles();
        ASSERT_NE(t->Memo->DeferredData(), nullptr);
        EXPECT_FALSE(t->Memo->DeferredData()->DecodingAhead());
        t->DecRefCount();
    }
    // Edits, additions and a deletion left in transactions over the file.
    LeaveChangesInTransactions(folder.path(), random, 0, 7, 40, 3);
    std::map<QString, TNoteValues> expected;
    {
        auto db = OpenNotes(folder.path());
        NotesTestTable *t = NotesOf(*db);
        UseTable(*db, t);
        expected = AllValues(t);
        t->DecRefCount();
    }
    ASSERT_EQ(expected.size(), size_t(Records - Records / 3 + 40 - 1));
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        auto db = OpenNotes(folder.path());
        NotesTestTable *t = NotesOf(*db);
        t->SetFieldsDecodedOnLoad(AllNoteFields(t));
        UseTable(*db, t);
        if (run % 2 == 0) // else read record by record
            TTlmField::PrepareWholePass(AllNoteFields(t));
        ExpectSameNotes(AllValues(t), expected);
        t->DecRefCount();
    }
}

// Texts entered for records read before the column's store was compacted
// (its entries renumbered) are entered again for the records read after.
TEST(PendingTextsCompaction, TextsReadAfterTheStoreWasCompactedAreTheFilesTexts)
{
    TestFolder folder;
    constexpr int Records = 3000, Texts = 40;
    auto textOf = [](int AIndex) { return QStringLiteral("Текст %1").arg(AIndex % Texts); };
    {
        auto db = OpenNotes(folder.path());
        NotesTestTable *t = NotesOf(*db);
        UseTable(*db, t);
        db->BeginTransaction(etpNormal);
        t->BeginUpdate();
        for (int i = 0; i < Records; ++i) {
            t->Append();
            t->Plain->SetValue(textOf(i));
            t->Count->SetValue(i % 1000);
            t->Post();
        }
        t->EndUpdate();
        db->EndTransaction();
        db->Storage(t)->SaveToFile(db->Storage(t)->DataFiles()->GenerateFileName(0), {});
        t->DecRefCount();
    }
    QDir data(folder.path() + QStringLiteral("/Data"));
    for (const QString &name : data.entryList({QStringLiteral("*.ts")}, QDir::Files))
        data.remove(name);

    auto db = OpenNotes(folder.path());
    NotesTestTable *t = NotesOf(*db);
    UseTable(*db, t);
    for (qint32 row = 0; row < 2 * Texts; ++row) {
        t->SetCurrentRecordIndex(row);
        EXPECT_EQ(t->Plain->Value(), textOf(t->Count->Value()));
    }
    // One record's text changed again and again: the texts it drops make
    // the store compact itself.
    const auto *column = static_cast<const TStringColumn *>(t->Plain->Values());
    const quint32 generation = column->StoreGeneration();
    t->SetCurrentRecordIndex(0);
    db->BeginTransaction(etpNormal);
    t->BeginUpdate();
    for (int i = 0; i < 4200; ++i) {
        t->Edit();
        t->Plain->SetValue(QStringLiteral("Правка %1").arg(i));
        t->Post();
    }
    t->EndUpdate();
    db->EndTransaction();
    EXPECT_NE(column->StoreGeneration(), generation);
    EXPECT_NE(t->Plain->DeferredData(), nullptr);
    for (qint32 row = Records - 1; row >= 0; --row) {
        t->SetCurrentRecordIndex(row);
        const int count = t->Count->Value();
        EXPECT_EQ(t->Plain->Value(),
                  row == 0 ? QStringLiteral("Правка 4199") : textOf(count))
            << "row " << row;
    }
    t->DecRefCount();
}

// Records in two yearly data files, so that each text field has two blocks.
class VisitsTestTable : public TTlmTable
{
public:
    TTlmStringField *Name = nullptr, *Short = nullptr;
    TTlmMemoField *Note = nullptr;
    TTlmDateField *Day = nullptr;
    QList<TTlmCustomStringField *> Texts() const { return {Name, Short, Note}; }
    TDateTime CurrentDataFileDate() override { return Day->Value(); }

protected:
    void CreateFields() override
    {
        Name = AddStringField(QStringLiteral("Name"), QStringLiteral("Гость"));
        Short = AddStringField(QStringLiteral("Short"), QStringLiteral("Код"));
        Short->SetMaxLength(5);
        Note = AddMemoField(QStringLiteral("Note"), QStringLiteral("Заметка"));
        Day = AddDateField(QStringLiteral("Day"), QStringLiteral("День"));
    }
};

const TTlmTableDescriptors &VisitsDescriptors()
{
    static TTlmTableDescriptors descriptors;
    if (descriptors.Count() == 0)
        descriptors.Add(nullptr, TableCreatorOf<VisitsTestTable>(), etoArchiving,
                        QStringLiteral("Visits"), QStringLiteral("V"));
    return descriptors;
}

std::unique_ptr<TTlmDataBase> OpenVisits(const QString &AFolder)
{
    auto db = std::make_unique<TTlmDataBase>(AFolder, QStringLiteral("Data"), nullptr,
                                             &VisitsDescriptors(), 0, QStringLiteral("TESTDB"));
    db->SetBackupTransactions(false);
    db->SetBackupDataFiles(false);
    return db;
}

VisitsTestTable *VisitsOf(TTlmDataBase &ADb)
{
    return static_cast<VisitsTestTable *>(ADb.TableByName(QStringLiteral("Visits"), false));
}

QStringList VisitValues(VisitsTestTable *t)
{
    QStringList values;
    for (TTlmCustomStringField *field : t->Texts())
        values << field->Value();
    return values;
}

std::map<QString, QStringList> AllVisits(VisitsTestTable *t)
{
    std::map<QString, QStringList> values;
    t->ForEachRead([&] { values[t->Cur()] = VisitValues(t); }, feoNoSetWaitCursor);
    return values;
}

constexpr int VisitsIn2020 = 900, VisitsIn2021 = 700;

// The visits saved into a data file per year: names ASCII and repeated,
// codes cut at five characters, notes each its own and not all ASCII.
void SaveVisits(const QString &AFolder)
{
    {
        auto db = OpenVisits(AFolder);
        VisitsTestTable *t = VisitsOf(*db);
        UseTable(*db, t);
        db->BeginTransaction(etpNormal);
        t->BeginUpdate();
        for (int i = 0; i < VisitsIn2020 + VisitsIn2021; ++i) {
            t->Append();
            t->Name->SetValue(i % 7 == 0 ? QString() : QStringLiteral("Guest %1").arg(i % 300));
            t->Short->SetValue(QStringLiteral("K%1").arg(i % 50000, 6, 10, QLatin1Char('0')));
            t->Note->SetValue(i % 5 == 0 ? QStringLiteral("Заметка %1 café").arg(i)
                                         : QStringLiteral("Note %1").arg(i));
            t->Day->SetValue(i < VisitsIn2020 ? EncodeDate(2020, 3, 1) + i % 200
                                              : EncodeDate(2021, 2, 1) + i % 200);
            t->Post();
        }
        t->EndUpdate();
        db->EndTransaction();
        TTlmTableStorage *storage = db->Storage(t);
        TTlmDataFiles *files = storage->DataFiles();
        const TDateTime from2021 = EncodeDate(2021, 1, 1);
        storage->SaveToFiles({{files->GenerateFileName(0), {0, from2021 - 1}},
                              {files->GenerateFileName(from2021), {from2021, 0}}});
        t->DecRefCount();
    }
    QDir data(AFolder + QStringLiteral("/Data"));
    for (const QString &name : data.entryList({QStringLiteral("*.ts")}, QDir::Files))
        data.remove(name);
}

struct PendingWalkCase {
    const char *Name;
    // The rows read one by one, given the count of records.
    std::function<std::vector<qint32>(qint32)> Rows;
    // Whether the reads leave texts of both files' blocks pending.
    bool LeavesPending;
};

class PendingWalk : public ::testing::TestWithParam<PendingWalkCase>
{
};

// Records read one after another near each other (a sort's or a search's
// walk, a grid scrolled page after page) have the rest of their block
// stored at once; records read here and there stay pending. Either way every
// record gives what the columns decoded whole give, a whole pass after the
// reads (storing the blocks left pending at once) too, and a save writes the
// same bytes.
TEST_P(PendingWalk, RecordsReadGiveTheWholeColumnsValues)
{
    const PendingWalkCase c = GetParam();
    TestFolder folder;
    SaveVisits(folder.path());
    std::map<QString, QStringList> whole;
    QByteArray wholeBytes;
    {
        auto db = OpenVisits(folder.path());
        VisitsTestTable *t = VisitsOf(*db);
        UseTable(*db, t);
        TTlmField::PrepareWholePass({t->Name, t->Short, t->Note, t->Day});
        whole = AllVisits(t);
        QByteArray bytes;
        db->Storage(t)->SaveToStream(bytes, {});
        wholeBytes = bytes;
        t->DecRefCount();
    }
    ASSERT_EQ(whole.size(), size_t(VisitsIn2020 + VisitsIn2021));

    auto db = OpenVisits(folder.path());
    VisitsTestTable *t = VisitsOf(*db);
    UseTable(*db, t);
    const std::vector<qint32> rows = c.Rows(t->DataTable()->RecordCount());
    for (qint32 row : rows) {
        t->SetCurrentRecordIndex(row);
        ASSERT_EQ(VisitValues(t), whole.at(t->Cur())) << "row " << row;
    }
    const auto *notes = static_cast<const TStringColumn *>(t->Note->Values());
    ASSERT_NE(notes, nullptr);
    for (TTlmCustomStringField *field : t->Texts())
        EXPECT_EQ(field->DeferredData() != nullptr, c.LeavesPending)
            << field->FieldName().toStdString();
    if (c.LeavesPending)
        EXPECT_LE(notes->EntryCount(), rows.size() + 1);
    else
        EXPECT_EQ(notes->EntryCount(), whole.size() + 1);

    // What is left pending is stored at once for a whole pass.
    TTlmField::PrepareWholePass({t->Name, t->Short, t->Note});
    for (TTlmCustomStringField *field : t->Texts())
        EXPECT_EQ(field->DeferredData(), nullptr);
    std::map<QString, QStringList> read;
    for (qint32 row = 0; row < t->DataTable()->RecordCount(); ++row)
        read[t->ID()->IDAt(row)] = {t->Name->TextAt(row), t->Short->TextAt(row),
                                    t->Note->TextAt(row)};
    EXPECT_EQ(read, whole);
    EXPECT_EQ(AllVisits(t), whole);
    QByteArray bytes;
    db->Storage(t)->SaveToStream(bytes, {});
    EXPECT_EQ(bytes, wholeBytes);
    t->DecRefCount();
}

std::vector<qint32> RowsFrom(qint32 AFrom, qint32 ATo, qint32 AStep)
{
    std::vector<qint32> rows;
    for (qint32 row = AFrom; AStep > 0 ? row < ATo : row > ATo; row += AStep)
        rows.push_back(row);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Reads, PendingWalk,
    ::testing::Values(
        PendingWalkCase{"up", [](qint32 n) { return RowsFrom(0, n, 1); }, false},
        PendingWalkCase{"down", [](qint32 n) { return RowsFrom(n - 1, -1, -1); }, false},
        // A walk that a filter thins out.
        PendingWalkCase{"every other up", [](qint32 n) { return RowsFrom(0, n, 2); }, false},
        // A block walked over and another read nowhere: the whole pass stores
        // the untouched one at once.
        PendingWalkCase{"one file walked",
                        [](qint32) { return RowsFrom(0, VisitsIn2020, 1); }, true},
        PendingWalkCase{"one record",
                        [](qint32) { return std::vector<qint32>{VisitsIn2020 + 3}; }, true},
        // Screens of a grid here and there.
        PendingWalkCase{"screens",
                        [](qint32 n) {
                            std::vector<qint32> rows;
                            for (qint32 start : {0, 900, 100, 1150, 400})
                                for (qint32 row = start; row < qMin(n, start + 40); ++row)
                                    rows.push_back(row);
                            return rows;
                        },
                        true}),
    [](const ::testing::TestParamInfo<PendingWalkCase> &AInfo) {
        std::string name = AInfo.param.Name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// The data file rebuilt with the block of one field replaced, the digest
// taken again (so that only the block's own checks can find the damage).
QByteArray WithBlock(const QByteArray &AFile, int AIndex, const QByteArray &ABlock)
{
    const TTlmDataFileV3Reader reader(QByteArrayView(AFile).sliced(DataFileCodeSize));
    QByteArray out;
    ByteWriter w(out);
    WriteDataFileCode(w, ByColumnsV3FormatCode);
    const qsizetype digest = WriteDataFileV3Start(w, reader.KeyText(), reader.Header());
    for (int i = 0; i < reader.BlockCount(); ++i)
        WriteDataFileV3Block(w, i == AIndex ? QByteArrayView(ABlock) : reader.Block(i));
    WriteDataFileV3Digest(out.data(), out.size(), digest);
    return out;
}

// A damaged text column in a file whose digest holds: the file loads, every
// record of that column reports the damage in Russian naming the field,
// whether read first or after other records, the other columns read, and
// nothing of it can be saved over the file.
TEST(PendingTextsDamage, ADamagedColumnIsReportedForEachOfItsRecords)
{
    TestFolder folder;
    std::mt19937 random(11);
    SaveRandomNotes(folder.path(), 90, random);
    const QString fileName =
        QDir(folder.path() + QStringLiteral("/Data")).entryInfoList({QStringLiteral("*.dax")})
            .value(0)
            .absoluteFilePath();
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();
    ASSERT_EQ(WithBlock(good, -1, {}), good); // the rebuilding itself changes nothing

    const TTlmDataFileV3Reader reader(QByteArrayView(good).sliced(DataFileCodeSize));
    const int plain = int(reader.Header().Fields.indexOf(QStringLiteral("Plain")));
    ASSERT_GE(plain, 0);
    QByteArray chunk;
    QStringList strings;
    TTlmDataFileV3Reader::ExtractFieldValues(reader.Block(plain), reader.KeyText(), chunk,
                                             strings);
    ASSERT_GT(strings.size(), 3);
    QByteArray flipped = reader.Block(plain).toByteArray();
    flipped[DataFileIVSize + 2] = char(flipped[DataFileIVSize + 2] ^ 0x5A);
    const struct {
        const char *Damage;
        QByteArray Block;
    } cases[] = {
        {"texts missing", MakeEncipheredBlock(MakeFieldBlockData(chunk, strings.mid(0, 1)),
                                              reader.KeyText())},
        {"indexes cut short",
         MakeEncipheredBlock(MakeFieldBlockData(chunk.chopped(2), strings), reader.KeyText())},
        {"enciphered bytes changed", flipped},
    };
    for (const auto &damage : cases) {
        SCOPED_TRACE(damage.Damage);
        QFile out(fileName);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(WithBlock(good, plain, damage.Block));
        out.close();
        for (const bool ahead : {false, true}) {
            SCOPED_TRACE(ahead ? "decoded ahead" : "decoded on the spot");
            auto db = OpenNotes(folder.path());
            NotesTestTable *t = NotesOf(*db);
            UseTable(*db, t);
            if (ahead)
                for (int f = 0; f < t->DataFieldCount(); ++f)
                    t->DataFields(f)->DecodeKeptBlocksAhead();
            const qint32 count = t->DataTable()->RecordCount();
            ASSERT_EQ(count, 60);
            for (qint32 row : {qint32(count - 1), qint32(0), qint32(count / 2)}) {
                t->SetCurrentRecordIndex(row);
                try {
                    t->Plain->Value();
                    ADD_FAILURE() << "row " << row << " read from a damaged column";
                } catch (const EDataError &e) {
                    EXPECT_TRUE(e.Message().contains(
                        QStringLiteral("Не удалось прочитать из файла данных значения поля "
                                       "Notes.Plain")))
                        << e.what();
                }
                EXPECT_NO_THROW(t->Memo->Value());
                EXPECT_NO_THROW(t->Count->AsVariant());
            }
            EXPECT_TRUE(t->Plain->HasUnreadableValues());
            QByteArray saved;
            EXPECT_THROW(db->Storage(t)->SaveToStream(saved, {}), EDataError);
            t->DecRefCount();
        }
    }

    // A changed byte the digest does not cover: the file is refused whole
    // before any record shows, with an error naming it.
    QByteArray bad = good;
    bad[bad.size() - 40] = char(bad[bad.size() - 40] ^ 0x41);
    QFile out(fileName);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bad);
    out.close();
    auto db = OpenNotes(folder.path());
    NotesTestTable *t = NotesOf(*db);
    int refusals = 0;
    for (const auto &load : {std::function<void()>([&] { UseTable(*db, t); }),
                             std::function<void()>([&] { db->Storage(t)->LoadFromLocalFiles(); })}) {
        try {
            load();
        } catch (const Exception &e) {
            ++refusals;
            EXPECT_TRUE(e.Message().contains(QFileInfo(fileName).fileName())) << e.what();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("Ошибка чтения файла данных")))
                << e.what();
        }
        EXPECT_EQ(t->DataTable()->RecordCount(), 0);
    }
    EXPECT_GE(refusals, 1);
}

} // namespace
