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

#include <functional>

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

// The texts read by row are kept between reads (one chessboard after another
// reads the same names), and every change is seen at the next read: a name
// changed, a visit's guests changed, a person added and one deleted, a
// name changed while the people's notices are held (nothing kept is
// trusted then), each read against the names the references give.
TEST(LookupByRowKept, EveryChangeIsSeenAtTheNextRead)
{
    TestFolder folder;
    TLkBase base(folder.path());
    QList<TID> people;
    auto change = [&](TTlmTable *ATable, const std::function<void()> &AEdit) {
        base.Db->BeginTransaction(etpNormal);
        ATable->BeginUpdate();
        AEdit();
        ATable->EndUpdate();
        base.Db->EndTransaction();
    };
    auto setName = [&](const TID &AID, const QString &AName) {
        ASSERT_TRUE(base.People->Locate(AID));
        base.People->Edit();
        base.People->Name->SetValue(AName);
        base.People->Post();
    };
    change(base.People, [&] {
        for (int i = 0; i < 4; ++i) {
            base.People->Append();
            base.People->Name->SetValue(QStringLiteral("Гость %1").arg(i));
            base.People->Post();
            people << base.People->Cur();
        }
    });
    change(base.Visits, [&] {
        for (const TIDs &guests : {TIDs{people[0]}, TIDs{people[1], people[2]}, TIDs{people[0]},
                                   TIDs{people[3]}}) {
            base.Visits->Append();
            base.Visits->Guests->SetValue(guests);
            base.Visits->Post();
        }
    });
    // What the references name now, person by person.
    auto want = [&](qint32 ARow) {
        QStringList names;
        const TIDs guests = CommaTextToIDs(base.Visits->Guests->TextAt(ARow));
        for (const TID &id : guests) {
            qint32 row = -1;
            if (!base.People->RowOfID(id, row) || row < 0) {
                names << RecordNotFoundText();
                continue;
            }
            names << base.People->Name->TextAt(row);
        }
        const QString text = names.join(QStringLiteral(", "));
        return text.isEmpty() ? QString() : text;
    };
    auto check = [&](const char *AStep) {
        SCOPED_TRACE(AStep);
        TTableReadLock lock(base.Visits);
        for (int pass = 0; pass < 2; ++pass)
            for (qint32 row = 0; row < base.Visits->RecordCount(); ++row) {
                QString text = QStringLiteral("unset");
                ASSERT_TRUE(base.Visits->GuestNames->LookedUpTextAt(row, text));
                EXPECT_EQ(text, want(row)) << "row " << row << ", pass " << pass;
            }
    };
    check("first reads");
    change(base.People, [&] { setName(people[0], QStringLiteral("Петров")); });
    check("a name changed");
    change(base.Visits, [&] {
        base.Visits->SetCurrentRecordIndex(0);
        base.Visits->Edit();
        base.Visits->Guests->SetValue(TIDs{people[1]});
        base.Visits->Post();
    });
    check("a visit's guests changed");
    change(base.People, [&] {
        base.People->Append();
        base.People->Name->SetValue(QStringLiteral("Новый"));
        base.People->Post();
        people << base.People->Cur();
    });
    change(base.Visits, [&] {
        base.Visits->SetCurrentRecordIndex(3);
        base.Visits->Edit();
        base.Visits->Guests->SetValue(TIDs{people[3], people[4]});
        base.Visits->Post();
    });
    check("a person added");
    change(base.People, [&] {
        ASSERT_TRUE(base.People->Locate(people[2]));
        base.People->Delete();
    });
    check("a person deleted");
    base.Db->BeginTransaction(etpNormal);
    base.People->LockNotifies();
    setName(people[1], QStringLiteral("Сидоров"));
    check("a name changed, the notices held");
    base.People->UnlockNotifies();
    base.Db->EndTransaction();
    check("the notices given");
}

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
