// Identifier fields: records found by hash through the identifier index,
// which stays right when identifiers change and records are deleted.
#include "FieldTestTable.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>

namespace
{

TID Id(int i)
{
    return QStringLiteral("rec%1-%2").arg(i, 4, 10, QLatin1Char('0')).arg(i * 7919);
}

// Every record's identifier is found at its row, by the index and by a
// scan from row 1 on.
void ExpectAllFound(FieldTestTable &ATable)
{
    for (qint32 row = 0; row < ATable.DataTable()->RecordCount(); ++row) {
        ATable.Go(row);
        const TID id = ATable.IDField->Value();
        if (id.isEmpty())
            continue;
        EXPECT_EQ(ATable.IDField->IndexOfID(id), row) << id.toStdString();
        if (row > 0) {
            EXPECT_EQ(ATable.IDField->IndexOfID(id, 1), row) << id.toStdString();
        }
    }
}

TEST(FieldIDTest, ValueIsAnswersAsTheValueComparedWould)
{
    FieldTestTable t;
    t.WithID();
    const QList<TID> stored = {QStringLiteral("a1"), QString(), QStringLiteral("Номер-7"),
                               QStringLiteral("x\u00e9"), QStringLiteral("😀z")};
    for (const TID &id : stored)
        t.Append(id);
    const QList<TID> asked = {QString(), QStringLiteral("a1"), QStringLiteral("A1"),
                              QStringLiteral("a"), QStringLiteral("a1 "), QStringLiteral("Номер-7"),
                              QStringLiteral("x\u00e9"), QStringLiteral("xe"),
                              QStringLiteral("😀z"), QStringLiteral("😀")};
    for (qint32 row = -1; row < stored.size(); ++row) {
        t.Go(row);
        for (const TID &id : asked)
            EXPECT_EQ(t.IDField->ValueIs(id), t.IDField->Value() == id)
                << row << ' ' << id.toStdString();
    }
}

TEST(FieldIDTest, IndexIsBuiltOnceAndTakesNewRecords)
{
    FieldTestTable t;
    t.WithID();
    for (int i = 0; i < 10; ++i)
        t.Append(Id(i));
    EXPECT_FALSE(t.IDField->UseIndexes());
    EXPECT_EQ(t.IDField->IndexOfID(Id(4)), 4);
    ASSERT_TRUE(t.IDField->UseIndexes());
    // Each row stands in the index under its hash.
    for (int row = 0; row < 10; ++row)
        EXPECT_TRUE(t.IDField->IndexedRows(GetIDHash(Id(row))).contains(row)) << row;
    EXPECT_EQ(t.IDField->IndexedCount(), 10);

    t.Append(Id(10));
    EXPECT_TRUE(t.IDField->IndexedRows(GetIDHash(Id(10))).contains(10));
    EXPECT_EQ(t.IDField->IndexOfID(Id(10)), 10);
    EXPECT_EQ(t.IDField->IndexOfID(QStringLiteral("missing")), -1);
}

TEST(FieldIDTest, SameHashIsToldApartByTheWholeText)
{
    FieldTestTable t;
    t.WithID();
    t.Append(QStringLiteral("ABCDEFGH-first"));
    t.Append(QStringLiteral("ABCDEFGH-second"));
    EXPECT_EQ(t.IDField->IndexOfID(QStringLiteral("ABCDEFGH-second")), 1);
    EXPECT_EQ(t.IDField->IndexOfID(QStringLiteral("ABCDEFGH-first")), 0);
    EXPECT_EQ(t.IDField->IndexOfID(QStringLiteral("ABCDEFGH-third")), -1);
    EXPECT_EQ(t.IDField->IndexedRows(GetIDHash(QStringLiteral("ABCDEFGH"))), (QList<qint32>{0, 1}));
}

TEST(FieldIDTest, ChangesAndDeletesKeepEveryRecordFindable)
{
    FieldTestTable t;
    t.WithID();
    for (int i = 0; i < 10; ++i)
        t.Append(Id(i));
    t.IDField->IndexOfID(Id(0)); // builds the buckets

    t.Go(3);
    t.IDField->SetValue(QStringLiteral("renamed"));
    EXPECT_EQ(t.IDField->IndexOfID(Id(3)), -1);
    EXPECT_EQ(t.IDField->IndexOfID(QStringLiteral("renamed")), 3);
    ExpectAllFound(t);

    t.DeleteRow(3);
    EXPECT_EQ(t.IDField->IndexOfID(Id(7)), 6);
    EXPECT_EQ(t.IDField->IndexOfID(QStringLiteral("renamed")), -1);
    ExpectAllFound(t);

    // A record without an identifier has no bucket entry; deleting it still
    // moves the later rows down.
    t.Go(0);
    t.IDField->SetValue(TID());
    t.DeleteRow(0);
    EXPECT_EQ(t.IDField->IndexOfID(Id(9)), 7);
    ExpectAllFound(t);

    // A long mixed run against a plain scan.
    QRandomGenerator random(20240310);
    int next = 100;
    for (int step = 0; step < 400; ++step) {
        const qint32 count = t.DataTable()->RecordCount();
        const int action = random.bounded(3);
        if (action == 0 || count < 3) {
            t.Append(Id(next++));
        } else if (action == 1) {
            t.Go(random.bounded(count));
            t.IDField->SetValue(random.bounded(4) == 0 ? TID() : Id(next++));
        } else {
            t.DeleteRow(random.bounded(count));
        }
    }
    ExpectAllFound(t);
}

TEST(FieldIDTest, SearchFromALaterRowScansWithoutTheIndex)
{
    FieldTestTable t;
    t.WithID();
    for (int i = 0; i < 10; ++i)
        t.Append(i == 2 || i == 8 ? QStringLiteral("twice") : Id(i));
    EXPECT_EQ(t.IDField->IndexOfID(QStringLiteral("twice"), 5), 8);
    EXPECT_EQ(t.IDField->IndexOfID(Id(1), 5), -1);
    EXPECT_FALSE(t.IDField->UseIndexes());
    EXPECT_EQ(t.IDField->IndexOfID(QStringLiteral("twice")), 2);
    EXPECT_TRUE(t.IDField->UseIndexes());
}

// A big table's index grows with it, built once or added to, with room
// taken for fewer, as many or more records than come (some deleted in
// between): each row stays under its hash, in row order, and is found after
// changes, deletions and repeated identifiers.
TEST(FieldIDTest, IndexGrowsWithTheTable)
{
    struct TCase {
        bool BuiltAtOnce;
        qint64 Room; // taken once 1,000 records are in; 0: none
    };
    for (const TCase c : {TCase{true, 0}, TCase{false, 0}, TCase{false, 3000},
                          TCase{false, 5020}, TCase{false, 20000}, TCase{true, 5020}}) {
        const std::string name = std::to_string(c.BuiltAtOnce) + ' ' + std::to_string(c.Room);
        FieldTestTable t;
        t.WithID();
        if (!c.BuiltAtOnce) {
            t.Append(Id(0));
            t.IDField->IndexOfID(Id(0));
        }
        for (int i = c.BuiltAtOnce ? 0 : 1; i < 5000; ++i) {
            if (i == 1000 && c.Room != 0) {
                t.IDField->ReserveIndex(c.Room);
                EXPECT_TRUE(t.IDField->UseIndexes()) << name;
                for (int d = 0; d < 20; ++d)
                    t.Append(Id(100000 + d));
                for (int d = 0; d < 20; ++d)
                    t.DeleteRow(1000);
            }
            t.Append(i == 4000 ? Id(17) : Id(i));
        }
        EXPECT_EQ(t.IDField->IndexOfID(Id(4999)), 4999) << name;
        EXPECT_EQ(t.IDField->IndexedCount(), 5000) << name;
        for (qint32 row = 0; row < 5000; ++row) {
            t.Go(row);
            const QList<qint32> rows = t.IDField->IndexedRows(GetIDHash(t.IDField->Value()));
            EXPECT_TRUE(std::is_sorted(rows.cbegin(), rows.cend())) << name << ' ' << row;
            EXPECT_TRUE(rows.contains(row)) << name << ' ' << row;
        }
        EXPECT_EQ(t.IDField->IndexOfID(Id(17)), 17);
        t.Go(17);
        t.IDField->SetValue(QStringLiteral("renamed"));
        EXPECT_EQ(t.IDField->IndexOfID(Id(17)), 4000);
        t.DeleteRow(100);
        EXPECT_EQ(t.IDField->IndexOfID(Id(17)), 3999);
        EXPECT_EQ(t.IDField->IndexOfID(Id(4999)), 4998);
        EXPECT_EQ(t.IDField->IndexOfID(QStringLiteral("renamed")), 17);
        EXPECT_EQ(t.IDField->IndexOfID(QStringLiteral("missing")), -1);
    }
}

TEST(FieldIDTest, TablesWithoutTheIndexScan)
{
    FieldTestTable t;
    t.WithID(false);
    for (int i = 0; i < 5; ++i)
        t.Append(Id(i));
    EXPECT_EQ(t.IDField->IndexOfID(Id(3)), 3);
    EXPECT_FALSE(t.IDField->UseIndexes());
    t.DeleteRow(1);
    EXPECT_EQ(t.IDField->IndexOfID(Id(3)), 2);

    // Clearing drops the index; the next search from row 0 builds it anew.
    t.IDField->SetAllowIndexes(true);
    EXPECT_EQ(t.IDField->IndexOfID(Id(4)), 3);
    EXPECT_TRUE(t.IDField->UseIndexes());
    t.IDField->ClearIndexes();
    EXPECT_FALSE(t.IDField->UseIndexes());
    EXPECT_TRUE(t.IDField->IndexedRows(GetIDHash(Id(4))).isEmpty());
    EXPECT_EQ(t.IDField->IndexedCount(), 0);
}

// Rows sharing an identifier are found in the order they came into the index
// (a record given it later comes after), through growth, identifiers changed
// or emptied and deletions; a list kept beside the table says which comes
// first. Few identifiers, half of them of one hash: long runs of slots.
TEST(FieldIDTest, RepeatedIdentifiersAreFoundInTheOrderTheyCame)
{
    const auto pick = [](int AKey) {
        return AKey % 2 != 0 ? QStringLiteral("samehash-%1").arg(AKey)
                             : QStringLiteral("id%1").arg(AKey);
    };
    constexpr int Keys = 12;
    FieldTestTable t;
    t.WithID();
    t.Append(pick(0));
    t.IDField->IndexOfID(pick(0)); // builds the index
    // The rows with an identifier, in the order they came.
    QList<qint32> order{0};
    QRandomGenerator random(20261214);
    for (int step = 0; step < 3000; ++step) {
        const qint32 count = t.DataTable()->RecordCount();
        const quint32 action = random.bounded(4u);
        if (action <= 1 || count < 3) {
            t.Append(pick(random.bounded(Keys)));
            order.append(count);
        } else if (action == 2) {
            const qint32 row = random.bounded(count);
            t.Go(row);
            const TID id = random.bounded(4) == 0 ? TID() : pick(random.bounded(Keys));
            if (id != t.IDField->Value()) {
                order.removeOne(row);
                if (!id.isEmpty())
                    order.append(row);
            }
            t.IDField->SetValue(id);
        } else {
            const qint32 row = random.bounded(count);
            t.DeleteRow(row);
            order.removeOne(row);
            for (qint32 &r : order)
                r -= r > row ? 1 : 0;
        }
        if (step % 50 != 49)
            continue;
        for (int key = 0; key < Keys; ++key) {
            qint32 expected = -1;
            for (qint32 r : order) {
                t.Go(r);
                if (t.IDField->Value() == pick(key)) {
                    expected = r;
                    break;
                }
            }
            ASSERT_EQ(t.IDField->IndexOfID(pick(key)), expected) << step << ' ' << key;
        }
    }
}

} // namespace
