/*
 * Checks a pool that keeps one reference-counted item per distinct text, and the table column that
 * stores its texts in such a pool. Add returns the item holding a text, new or known, and counts
 * one more reference; Put moves a caller's pointer to another text and releases the old item. An
 * item leaves the pool with its last reference, so the tests follow RefCount, ItemCount and
 * BucketCount. The null string has no item: a null pointer stands for it.
 */
#include "engine/storage/unStringItems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace
{

TEST(StringItemsTest, HashesLengthAndFirstSixteenUnits)
{
    struct Case {
        QString Text;
        quint32 Hash;
    };
    // The values fit a hash that starts at the length and, per unit, rotates left by two bits and
    // XORs the unit in: "ab" goes 2, 8 ^ 97 = 105, 420 ^ 98 = 454.
    const Case cases[] = {
        {QString(), 0},
        {QStringLiteral("a"), 101},
        {QStringLiteral("ab"), 454},
        {QStringLiteral("Привет"), 1377718},
        {QString(16, QChar(0xFFFF)), 16}, // bits rotate through the top
        {QStringLiteral("abcdefghijklmnopX"), 2529770594u},
        {QStringLiteral("abcdefghijklmnopY"), 2529770594u}, // the 17th unit does not count
    };
    for (const Case &c : cases)
        EXPECT_EQ(TStringItems::HashOf(c.Text), c.Hash) << c.Text.toStdString();
}

TEST(StringItemsTest, BucketsDoubleAtSixteenItemsPerBucket)
{
    TStringItems items;
    EXPECT_EQ(items.BucketCount(), 0);
    EXPECT_EQ(items.Add(QString()), nullptr);
    EXPECT_EQ(items.BucketCount(), 0);
    for (int i = 0; i < 64; ++i)
        items.Add(QString::number(i));
    // 64 items fill four buckets with sixteen each, still within the limit; the 65th distinct text
    // doubles them.
    EXPECT_EQ(items.BucketCount(), 4);
    items.Add(QStringLiteral("0")); // known: no growth
    EXPECT_EQ(items.BucketCount(), 4);
    items.Add(QStringLiteral("64th"));
    EXPECT_EQ(items.BucketCount(), 8);
    EXPECT_EQ(items.ItemCount(), 65);
    items.Clear();
    EXPECT_EQ(items.BucketCount(), 0);
    EXPECT_EQ(items.ItemCount(), 0);
}

// Items leave their chains from any position (head, middle, tail) and every
// other item is still found afterwards.
TEST(StringItemsTest, ChainsStayWholeWhileItemsComeAndGo)
{
    TStringItems items;
    std::vector<TStringItem *> live;
    for (int i = 0; i < 300; ++i)
        live.push_back(items.Add(QStringLiteral("s%1").arg(i)));
    std::mt19937 random(7);
    std::shuffle(live.begin(), live.end(), random);
    // Deletions take the back and additions go to the front, so the loop ends after 312 rounds
    // with the first 300 items gone and the 20 newest left.
    for (int round = 0; live.size() > 20; ++round) {
        items.Delete(live.back());
        live.pop_back();
        if (round % 10 == 0) // new items join the chains meanwhile
            live.insert(live.begin(), items.Add(QStringLiteral("n%1").arg(round)));
    }
    EXPECT_EQ(items.ItemCount(), qint32(live.size()));
    for (TStringItem *item : live) {
        EXPECT_EQ(items.Add(item->Value), item);
        EXPECT_EQ(item->RefCount, 2u);
    }
}

TEST(StringItemsTest, PutReportsWhetherTheReferenceChanged)
{
    TStringItems items;
    TStringItem *item = nullptr;
    EXPECT_TRUE(items.Put(item, QStringLiteral("a")));
    TStringItem *const first = item;
    EXPECT_FALSE(items.Put(item, QStringLiteral("a")));
    EXPECT_EQ(item, first);
    EXPECT_TRUE(items.Put(item, QStringLiteral("b")));
    EXPECT_EQ(TStringItems::GetValue(item), QStringLiteral("b"));
    // Moving to "b" dropped the only reference to "a", so one item remains.
    EXPECT_EQ(items.ItemCount(), 1);
    EXPECT_TRUE(items.Put(item, QString()));
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(items.ItemCount(), 0);
}

TEST(DuplicatedStringColumnTest, RecordsShareOneItemPerText)
{
    TTable table;
    TDuplicatedStringColumn *column = table.AddDuplicatedStringColumn();
    table.AddRecords(3);
    column->SetValues(0, QStringLiteral("Иванов"));
    column->SetValues(2, QStringLiteral("Иванов"));
    ASSERT_EQ(column->ItemOf(0), column->ItemOf(2));
    EXPECT_EQ(column->ItemOf(0)->RefCount, 2u);
    const TStringItem *shared = column->ItemOf(0);
    // Storing the text a record already holds must not count it twice.
    column->SetValues(0, QStringLiteral("Иванов"));
    EXPECT_EQ(column->ItemOf(0), shared);
    EXPECT_EQ(shared->RefCount, 2u);

    // The record at 2 moves to 3 and takes its reference along.
    table.InsertRecord(1);
    EXPECT_EQ(column->Values(3), QStringLiteral("Иванов"));
    EXPECT_EQ(column->Values(1), QString());
    EXPECT_EQ(column->IndexOf(QStringLiteral("иванов"), 1), -1);
    column->SetCaseSensitive(false);
    EXPECT_EQ(column->IndexOf(QStringLiteral("иванов"), 1), 3);

    column->SetValues(0, QString());
    EXPECT_EQ(shared->RefCount, 1u);
    table.DeleteRecord(3); // the last reference goes with its record
    EXPECT_EQ(column->Items().ItemCount(), 0);
    EXPECT_EQ(column->Count(), 3);
}

} // namespace
