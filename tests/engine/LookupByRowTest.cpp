// A text looked up through references read by row (TTlmFieldLookup::TextByRow
// through LookedUpTextAt) equals what the field gives record by record, on a
// database opened from its data files with the referenced texts kept
// pending: neither table's current record moves, and only the texts of the
// records named are entered.
#include "DataBaseTestTables.h"

#include "../common/TestFolder.h"
#include "engine/storage/unColumns.h"
#include "engine/storage/unTlmTableStorage.h"
#include "engine/tables/unTlmTableLocks.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace
{

class LkPeopleTable : public TTlmTable
{
public:
    TTlmStringField *Name = nullptr;

protected:
    void CreateFields() override { Name = AddStringField(QStringLiteral("Name"), QStringLiteral("Имя")); }
};

class LkVisitsTable : public TTlmTable
{
public:
    TTlmRefsField *Guests = nullptr;
    TTlmStringField *GuestNames = nullptr;

protected:
    void CreateFields() override
    {
        auto *people = static_cast<LkPeopleTable *>(DataBase()->TableByName(QStringLiteral("People")));
        Guests = AddRefsField(QStringLiteral("Guests"), QStringLiteral("Гости"), people);
        GuestNames = AddLookupStringField(QStringLiteral("GuestNames"), QStringLiteral("Имена"), {},
                                          Guests, people->Name);
    }
};

const TTlmTableDescriptors &LkDescriptors()
{
    static TTlmTableDescriptors descriptors;
    if (descriptors.Count() == 0) {
        descriptors.Add(nullptr, TableCreatorOf<LkPeopleTable>(), etoArchiving,
                        QStringLiteral("People"), QStringLiteral("P"));
        descriptors.Add(nullptr, TableCreatorOf<LkVisitsTable>(), etoArchiving,
                        QStringLiteral("Visits"), QStringLiteral("V"));
    }
    return descriptors;
}

struct TLkBase {
    std::unique_ptr<TTlmDataBase> Db;
    LkPeopleTable *People = nullptr;
    LkVisitsTable *Visits = nullptr;

    explicit TLkBase(const QString &AFolder)
    {
        Db = std::make_unique<TTlmDataBase>(AFolder, QStringLiteral("Data"), nullptr,
                                            &LkDescriptors(), 0, QStringLiteral("TESTDB"));
        Db->SetBackupTransactions(false);
        Db->SetBackupDataFiles(false);
        People = static_cast<LkPeopleTable *>(Db->TableByName(QStringLiteral("People"), false));
        Visits = static_cast<LkVisitsTable *>(Db->TableByName(QStringLiteral("Visits"), false));
        UseTable(*Db, People);
        UseTable(*Db, Visits);
    }
    ~TLkBase()
    {
        Visits->DecRefCount();
        People->DecRefCount();
    }
};

QString LkRandomName(std::mt19937 &ARandom)
{
    static const QStringList names = {
        QString(), QStringLiteral("Петров"), QStringLiteral("Smith, John"),
        QStringLiteral("Ёлкина \U0001F600"), QStringLiteral("café"), QString(400, QLatin1Char('w'))};
    return names[ARandom() % names.size()] + QString::number(ARandom() % 7);
}

// People and visits of 0 to 3 guests (now and then one no record holds),
// written into the data files alone.
void LkSaveRandom(const QString &AFolder, std::mt19937 &ARandom)
{
    {
        TLkBase base(AFolder);
        QList<TID> people;
        base.Db->BeginTransaction(etpNormal);
        base.People->BeginUpdate();
        for (int i = 0; i < 80; ++i) {
            base.People->Append();
            base.People->Name->SetValue(ARandom() % 9 == 0 ? QString() : LkRandomName(ARandom));
            base.People->Post();
            people << base.People->Cur();
        }
        base.People->EndUpdate();
        base.Visits->BeginUpdate();
        for (int i = 0; i < 150; ++i) {
            TIDs guests;
            for (int g = int(ARandom() % 4); g > 0; --g)
                guests << people[int(ARandom() % people.size())];
            if (ARandom() % 12 == 0)
                guests << QStringLiteral("NOBODY");
            base.Visits->Append();
            base.Visits->Guests->SetValue(guests);
            base.Visits->Post();
        }
        base.Visits->EndUpdate();
        base.Db->EndTransaction();
        for (TTlmTable *table : {static_cast<TTlmTable *>(base.People),
                                 static_cast<TTlmTable *>(base.Visits)}) {
            TTlmTableStorage *storage = base.Db->Storage(table);
            storage->SaveToFile(storage->DataFiles()->GenerateFileName(0), {});
        }
    }
    QDir data(AFolder + QStringLiteral("/Data"));
    for (const QString &name : data.entryList({QStringLiteral("*.ts")}, QDir::Files))
        data.remove(name);
}

class LookupByRow : public ::testing::TestWithParam<unsigned>
{
};

TEST_P(LookupByRow, EqualsTheFieldRecordByRecordAndEntersOnlyTheNamedTexts)
{
    TestFolder folder;
    std::mt19937 random(GetParam());
    LkSaveRandom(folder.path(), random);

    // Record by record, as the field computes them.
    std::vector<QString> expected;
    {
        TLkBase base(folder.path());
        TTableReadLock lock(base.Visits);
        for (qint32 row = 0; row < base.Visits->RecordCount(); ++row) {
            base.Visits->SetCurrentRecordIndex(row);
            expected.push_back(base.Visits->GuestNames->Value());
        }
    }
    ASSERT_EQ(expected.size(), 150u);

    TLkBase base(folder.path());
    ASSERT_NE(base.People->Name->DeferredData(), nullptr) << "the names are kept pending";
    TTableReadLock lock(base.Visits);
    base.People->SetCurrentRecordIndex(5);
    base.Visits->SetCurrentRecordIndex(7);
    // A third of the visits by row, in a random order: the names they give,
    // the tables where they were, and no more names entered than named.
    std::vector<qint32> rows(expected.size());
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = qint32(i);
    std::shuffle(rows.begin(), rows.end(), random);
    std::set<TID> named;
    for (size_t i = 0; i < rows.size() / 3; ++i) {
        QString text = QStringLiteral("unset");
        ASSERT_TRUE(base.Visits->GuestNames->LookedUpTextAt(rows[i], text));
        EXPECT_EQ(text, expected[size_t(rows[i])]) << "row " << rows[i];
        EXPECT_EQ(text.isNull(), expected[size_t(rows[i])].isNull()) << "row " << rows[i];
        for (const TID &id : base.Visits->Guests->TextAt(rows[i]).split(QLatin1Char(',')))
            named.insert(id);
    }
    EXPECT_EQ(base.People->CurrentRecordIndex(), 5);
    EXPECT_EQ(base.Visits->CurrentRecordIndex(), 7);
    const auto *names = static_cast<const TStringColumn *>(base.People->Name->Values());
    if (names) {
        EXPECT_LE(names->EntryCount(), named.size() + 1);
    }
    // Every row by row, then record by record over them, then by row again
    // from the values the field kept.
    for (qint32 row : rows) {
        QString text;
        ASSERT_TRUE(base.Visits->GuestNames->LookedUpTextAt(row, text));
        EXPECT_EQ(text, expected[size_t(row)]) << "row " << row;
    }
    for (qint32 row : rows) {
        base.Visits->SetCurrentRecordIndex(row);
        EXPECT_EQ(base.Visits->GuestNames->Value(), expected[size_t(row)]) << "row " << row;
        QString kept;
        ASSERT_TRUE(base.Visits->GuestNames->LookedUpTextAt(row, kept));
        EXPECT_EQ(kept, expected[size_t(row)]) << "row " << row;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, LookupByRow, ::testing::Values(1u, 2u, 3u, 4u));

// Kinds the by-row read does not cover decline, and the caller reads the
// current record as before.
TEST(LookupByRowKinds, AFieldNotLookedUpDeclines)
{
    TestFolder folder;
    TLkBase base(folder.path());
    QString text = QStringLiteral("kept");
    EXPECT_FALSE(base.People->Name->LookedUpTextAt(0, text));
    EXPECT_FALSE(base.Visits->GuestNames->LookedUpTextAt(0, text)); // no record
    EXPECT_EQ(text, QStringLiteral("kept"));
}

} // namespace
