// Where few values are written (records applied to a table whose columns are
// still in their files), a column of defaults given one value makes its list
// on small pages: it costs a page of 4 KiB, not a huge page of 2 MiB. Written
// further at many places, moved or taken over, the list holds every value as
// a list made whole would.
#include "engine/storage/unColumns.h"
#include "engine/storage/unTable.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <random>
#include <utility>
#include <vector>

namespace
{

// The process's resident memory, in bytes.
qint64 CspResident()
{
    std::ifstream statm("/proc/self/statm");
    qint64 size = 0, resident = 0;
    statm >> size >> resident;
    return resident * qint64(sysconf(_SC_PAGESIZE));
}

} // namespace

TEST(ColumnSmallPages, OneValueAppendedToAColumnOfDefaultsCostsASmallPage)
{
    constexpr qint32 records = 1000000;
    TTable table;
    table.SetRecordCount(records);
    std::vector<TColumn *> columns{table.AddIntegerColumn(), table.AddDateTimeColumn(),
                                   table.AddStringColumn()};
    table.AddRecord();
    const BigMemory::TFewValuesScope fewValues;
    const qint64 before = CspResident();
    static_cast<TIntegerColumn *>(columns[0])->SetValues(records, 7);
    static_cast<TDateTimeColumn *>(columns[1])->SetValues(records, 46000.5);
    static_cast<TStringColumn *>(columns[2])->SetStringValue(records, QStringLiteral("вход"));
    // A huge page each would be 6 MiB; small pages are a few KiB (and the
    // string column's own store of texts).
    EXPECT_LT(CspResident() - before, qint64(1) << 20);
    EXPECT_EQ(static_cast<TIntegerColumn *>(columns[0])->Values(records), 7);
    EXPECT_EQ(static_cast<TIntegerColumn *>(columns[0])->Values(records - 1), 0);
    EXPECT_EQ(static_cast<TDateTimeColumn *>(columns[1])->Values(records), 46000.5);
    EXPECT_EQ(static_cast<TStringColumn *>(columns[2])->TextAt(records), QStringLiteral("вход"));
    EXPECT_TRUE(static_cast<TStringColumn *>(columns[2])->TextAt(0).isEmpty());
}

// The list begun for one value goes on as any list: values written inside
// it (past the count at which it takes huge pages), records appended,
// inserted, moved and deleted, values read ahead taken over.
TEST(ColumnSmallPages, AListBegunForOneValueHoldsWhatAWholeListHolds)
{
    // Values written at random places, then at places one after another
    // (a screen of records, a column decoded record by record).
    const std::vector<std::pair<int, int>> cases{{0, 0},  {3, 0},    {8, 0},   {9, 0},
                                                 {200, 0}, {0, 27}, {2, 4094}, {0, 5000}};
    for (const auto &[writes, run] : cases) {
        SCOPED_TRACE(writes);
        SCOPED_TRACE(run);
        std::mt19937 random(quint32(writes * 7 + run) + 1);
        constexpr qint32 records = 200000;
        const BigMemory::TFewValuesScope fewValues;
        TTable table;
        table.SetRecordCount(records);
        TIntegerColumn *column = table.AddIntegerColumn();
        std::vector<qint32> expected(size_t(records), 0);
        auto check = [&] {
            ASSERT_EQ(table.RecordCount(), qint32(expected.size()));
            std::vector<qint32> values(expected.size());
            column->Gather(nullptr, qsizetype(values.size()), values.data());
            ASSERT_EQ(values, expected);
        };
        // One value at the end, then appends with values.
        column->SetValues(records - 1, 11);
        expected.back() = 11;
        for (int i = 0; i < 5; ++i) {
            expected.push_back(i);
            column->SetValues(table.AddRecord(), i);
        }
        check();
        for (int i = 0; i < writes; ++i) {
            const qint32 at = qint32(random() % quint32(records));
            const qint32 value = qint32(random() % 1000) + 1;
            column->SetValues(at, value);
            expected[size_t(at)] = value;
        }
        for (qint32 i = 0; i < run; ++i) {
            const qint32 at = records - 100 - run + i;
            column->SetValues(at, i + 1);
            expected[size_t(at)] = i + 1;
        }
        check();
        table.InsertRecord(5);
        expected.insert(expected.begin() + 5, 0);
        column->SetValues(5, -5);
        expected[5] = -5;
        column->MoveValue(5, 1000);
        const qint32 moved = expected[5];
        expected.erase(expected.begin() + 5);
        expected.insert(expected.begin() + 1000, moved);
        table.DeleteRecord(7);
        expected.erase(expected.begin() + 7);
        check();
        // Values read ahead for the first records, taken over.
        TIntegerColumn source;
        const qint32 read = records / 2;
        source.AppendValues(read);
        std::vector<qint32> values(static_cast<size_t>(read));
        for (qint32 i = 0; i < read; ++i)
            values[size_t(i)] = expected[size_t(i)];
        source.SetRange(0, values.data(), nullptr, read);
        ASSERT_TRUE(column->TakeRange(source, false));
        check();
        // And a list begun for one value taken over by values read ahead.
        TIntegerColumn *other = table.AddIntegerColumn();
        other->SetValues(table.RecordCount() - 1, 42);
        TIntegerColumn ahead;
        ahead.AppendValues(read);
        std::vector<qint32> aheadValues(static_cast<size_t>(read), 9);
        ahead.SetRange(0, aheadValues.data(), nullptr, read);
        ASSERT_TRUE(other->TakeRange(ahead, false));
        EXPECT_EQ(other->Values(0), 9);
        EXPECT_EQ(other->Values(read - 1), 9);
        EXPECT_EQ(other->Values(read), 0);
        EXPECT_EQ(other->Values(table.RecordCount() - 1), 42);
        other->SetValues(read + 1, 3);
        EXPECT_EQ(other->Values(read + 1), 3);
    }
}
