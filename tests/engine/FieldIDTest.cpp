// Identifier fields: records found by hash through 256 buckets, which stay
// right when identifiers change and records are deleted.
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

// Every record's identifier is found at its row, by the buckets and by a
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

TEST(FieldIDTest, BucketsAreBuiltOnceAndTakeNewRecords)
{
    FieldTestTable t;
    t.WithID();
    for (int i = 0; i < 10; ++i)
        t.Append(Id(i));
    EXPECT_FALSE(t.IDField->UseIndexes());
    EXPECT_EQ(t.IDField->IndexOfID(Id(4)), 4);
    ASSERT_TRUE(t.IDField->UseIndexes());
    // Each row stands in the bucket of its hash.
    int entries = 0;
    for (int b = 0; b < TTlmIDField::BucketCount; ++b)
        if (const QList<qint32> *bucket = t.IDField->Bucket(b))
            for (qint32 row : *bucket) {
                EXPECT_EQ(GetIDHash(Id(row)) % 256, quint32(b));
                ++entries;
            }
    EXPECT_EQ(entries, 10);

    t.Append(Id(10));
    EXPECT_TRUE(t.IDField->Bucket(GetIDHash(Id(10)) % 256)->contains(10));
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
    const quint32 bucket = GetIDHash(QStringLiteral("ABCDEFGH")) % 256;
    EXPECT_EQ(*t.IDField->Bucket(int(bucket)), (QList<qint32>{0, 1}));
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

TEST(FieldIDTest, SearchFromALaterRowScansWithoutBuckets)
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

// A big table gets more buckets as it grows, built once or added to: each
// row stays in the bucket of its hash, in row order, and is found after
// changes, deletions and repeated identifiers.
TEST(FieldIDTest, BucketsGrowWithTheTable)
{
    for (bool builtAtOnce : {true, false}) {
        FieldTestTable t;
        t.WithID();
        if (!builtAtOnce) {
            t.Append(Id(0));
            t.IDField->IndexOfID(Id(0));
        }
        for (int i = builtAtOnce ? 0 : 1; i < 5000; ++i)
            t.Append(i == 4000 ? Id(17) : Id(i));
        EXPECT_EQ(t.IDField->IndexOfID(Id(4999)), 4999);
        ASSERT_EQ(t.IDField->BucketsNow(), 1024) << builtAtOnce;
        int entries = 0;
        for (int b = 0; b < t.IDField->BucketsNow(); ++b)
            if (const QList<qint32> *bucket = t.IDField->Bucket(b)) {
                EXPECT_TRUE(std::is_sorted(bucket->cbegin(), bucket->cend()));
                for (qint32 row : *bucket) {
                    t.Go(row);
                    EXPECT_EQ(GetIDHash(t.IDField->Value()) % 1024, quint32(b));
                    ++entries;
                }
            }
        EXPECT_EQ(entries, 5000);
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

TEST(FieldIDTest, TablesWithoutBucketsScan)
{
    FieldTestTable t;
    t.WithID(false);
    for (int i = 0; i < 5; ++i)
        t.Append(Id(i));
    EXPECT_EQ(t.IDField->IndexOfID(Id(3)), 3);
    EXPECT_FALSE(t.IDField->UseIndexes());
    t.DeleteRow(1);
    EXPECT_EQ(t.IDField->IndexOfID(Id(3)), 2);

    // Clearing drops the buckets; the next search from row 0 builds them anew.
    t.IDField->SetAllowIndexes(true);
    EXPECT_EQ(t.IDField->IndexOfID(Id(4)), 3);
    EXPECT_TRUE(t.IDField->UseIndexes());
    t.IDField->ClearIndexes();
    EXPECT_FALSE(t.IDField->UseIndexes());
    EXPECT_EQ(t.IDField->Bucket(int(GetIDHash(Id(4)) % 256)), nullptr);
}

} // namespace
