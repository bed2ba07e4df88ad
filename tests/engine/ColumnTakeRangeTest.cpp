// A column filled apart (a worker's, from a block read ahead) and taken in
// by TakeRange holds what SetRange of the same values from record 0 holds:
// every value, whether a list exists, the true count, and how the column
// takes further values. Where TakeRange declines, nothing has changed and
// SetRange stores the values as before.
#include "engine/storage/unColumns.h"
#include "engine/storage/unTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{

using TtrRandom = std::mt19937;

bool TtrSameBits(double A, double B)
{
    return std::memcmp(&A, &B, sizeof(double)) == 0;
}

// Two tables of a random count of records (Total) and how many records
// from the first a range fills (Count): one stores the range by SetRange,
// the other takes it in.
struct TtrTables {
    TtrTables(TtrRandom &ARandom, int AMostRecords)
        : Total(qint32(ARandom() % quint32(AMostRecords))),
          Count(Total == 0 ? 0 : qint32(ARandom() % quint32(Total + 1)))
    {
        Plain.SetRecordCount(Total);
        Taken.SetRecordCount(Total);
    }
    qint32 Total, Count;
    TTable Plain, Taken;
};

// Whether the values stored (defaults as the default) hold a -0.
bool TtrNegativeZeros(const std::vector<double> &AValues)
{
    return std::any_of(AValues.cbegin(), AValues.cend(),
                       [](double AValue) { return AValue == 0 && std::signbit(AValue); });
}

// A date-time of one of the forms a column narrows to, or none of them.
double TtrDateTime(TtrRandom &ARandom)
{
    switch (ARandom() % 7) {
    case 0:
        return 0;
    case 1:
        return -0.0;
    case 2:
        return double(40000 + int(ARandom() % 9000)); // whole days
    case 3:
        return double(ARandom() % 86400000) / 86400000.0; // a time in milliseconds
    case 4:
        return 45000.0 + double(ARandom() % 1000) / 7.0; // no narrow form
    case 5:
        return 1e12; // beyond the milliseconds' range
    default:
        return -double(ARandom() % 500);
    }
}

struct TtrIntegerKind {
    using Column = TIntegerColumn;
    using Value = qint32;
    static Column *Add(TTable &ATable) { return ATable.AddIntegerColumn(); }
    static Value Make(TtrRandom &ARandom)
    {
        return ARandom() % 3 == 0 ? 0 : qint32(ARandom() % 2000) - 1000;
    }
    static bool Take(Column &AInto, Column &ASource, const std::vector<Value> &)
    {
        return AInto.TakeRange(ASource, false);
    }
    static bool Same(Value A, Value B) { return A == B; }
};

struct TtrFloatKind {
    using Column = TFloatColumn;
    using Value = double;
    static Column *Add(TTable &ATable) { return ATable.AddFloatColumn(); }
    static Value Make(TtrRandom &ARandom)
    {
        switch (ARandom() % 4) {
        case 0:
            return 0;
        case 1:
            return -0.0;
        default:
            return double(int(ARandom() % 20000) - 10000) / 8.0;
        }
    }
    static bool Take(Column &AInto, Column &ASource, const std::vector<Value> &AValues)
    {
        return AInto.TakeRange(ASource, TtrNegativeZeros(AValues));
    }
    static bool Same(Value A, Value B) { return TtrSameBits(A, B); }
};

struct TtrDateTimeKind {
    using Column = TDateTimeColumn;
    using Value = double;
    static Column *Add(TTable &ATable) { return ATable.AddDateTimeColumn(); }
    static Value Make(TtrRandom &ARandom)
    {
        // Mostly one form in a run, as a loaded column holds.
        return ARandom() % 5 == 0 ? TtrDateTime(ARandom) : double(41000 + int(ARandom() % 300));
    }
    static bool Take(Column &AInto, Column &ASource, const std::vector<Value> &AValues)
    {
        return AInto.TakeRange(ASource, TtrNegativeZeros(AValues));
    }
    static bool Same(Value A, Value B) { return TtrSameBits(A, B); }
};

template <class Kind> void TtrCheckColumns(TtrRandom &ARandom, int ARuns)
{
    using Column = typename Kind::Column;
    using Value = typename Kind::Value;
    int taken = 0;
    for (int run = 0; run < ARuns; ++run) {
        SCOPED_TRACE(run);
        TtrTables tables(ARandom, 200);
        const qint32 total = tables.Total, count = tables.Count;
        TTable &plainTable = tables.Plain, &takenTable = tables.Taken;
        Column *plain = Kind::Add(plainTable);
        Column *into = Kind::Add(takenTable);
        // Values stored before: records added since the load, or none.
        if (ARandom() % 2 == 0)
            for (int k = int(ARandom() % 6); k > 0 && total > 0; --k) {
                const qint32 row = qint32(ARandom() % total);
                const Value value = Kind::Make(ARandom);
                plain->SetValues(row, value);
                into->SetValues(row, value);
            }
        std::vector<Value> values(size_t(count) + 1);
        std::vector<char> defaults(size_t(count) + 1, 0);
        const bool withDefaults = ARandom() % 2 == 0;
        const bool allDefault = ARandom() % 8 == 0;
        for (qint32 i = 0; i < count; ++i) {
            values[size_t(i)] = allDefault ? Value{} : Kind::Make(ARandom);
            defaults[size_t(i)] = withDefaults && ARandom() % 4 == 0;
        }
        const bool *flags = withDefaults ? reinterpret_cast<const bool *>(defaults.data()) : nullptr;
        std::vector<Value> kept(values.begin(), values.begin() + count);
        if (flags)
            for (qint32 i = 0; i < count; ++i)
                if (flags[i])
                    kept[size_t(i)] = Value{};
        plain->SetRange(0, values.data(), flags, count);
        Column source;
        source.AppendValues(count);
        source.SetRange(0, values.data(), flags, count);
        if (Kind::Take(*into, source, kept))
            ++taken;
        else
            into->SetRange(0, values.data(), flags, count);
        // The same values, and the same afterwards: further values and
        // records added.
        for (int step = 0; step < 2; ++step) {
            ASSERT_EQ(into->Count(), plain->Count());
            ASSERT_EQ(into->HasList(), plain->HasList());
            for (qint32 i = 0; i < total; ++i)
                ASSERT_TRUE(Kind::Same(into->Values(i), plain->Values(i))) << i;
            for (int k = 0; k < 4 && total > 0; ++k) {
                const qint32 row = qint32(ARandom() % total);
                const Value value = Kind::Make(ARandom);
                plain->SetValues(row, value);
                into->SetValues(row, value);
            }
            plainTable.SetRecordCount(total + 3);
            takenTable.SetRecordCount(total + 3);
            const Value last = Kind::Make(ARandom);
            plain->SetValues(total + 2, last);
            into->SetValues(total + 2, last);
        }
    }
    // Most runs take the column whole.
    EXPECT_GT(taken, ARuns / 3);
}

TEST(ColumnTakeRange, EqualsSetRangeFromTheFirstRecord)
{
    TtrRandom random(20261215);
    {
        SCOPED_TRACE("integer");
        TtrCheckColumns<TtrIntegerKind>(random, 600);
    }
    {
        SCOPED_TRACE("float");
        TtrCheckColumns<TtrFloatKind>(random, 600);
    }
    {
        SCOPED_TRACE("date-time");
        TtrCheckColumns<TtrDateTimeKind>(random, 1500);
    }
}

TEST(ColumnTakeRange, BooleansEqualSetRangeFromTheFirstRecord)
{
    TtrRandom random(7);
    int taken = 0;
    const int runs = 800;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE(run);
        TtrTables tables(random, 300);
        const qint32 total = tables.Total, count = tables.Count;
        TTable &plainTable = tables.Plain, &takenTable = tables.Taken;
        TBooleanColumn *plain = plainTable.AddBooleanColumn();
        TBooleanColumn *into = takenTable.AddBooleanColumn();
        if (random() % 2 == 0)
            for (int k = int(random() % 6); k > 0 && total > 0; --k) {
                const qint32 row = qint32(random() % total);
                plain->SetValues(row, true);
                into->SetValues(row, true);
            }
        std::vector<char> falses(size_t(count) + 1, 0);
        const bool allFalse = random() % 6 == 0;
        for (qint32 i = 0; i < count; ++i)
            falses[size_t(i)] = allFalse || random() % 3 == 0;
        const bool *flags =
            random() % 5 == 0 && !allFalse ? nullptr : reinterpret_cast<const bool *>(falses.data());
        plain->SetRange(0, flags, count);
        TBooleanColumn source;
        source.AppendValues(count);
        source.SetRange(0, flags, count);
        if (into->TakeRange(source))
            ++taken;
        else
            into->SetRange(0, flags, count);
        for (int step = 0; step < 2; ++step) {
            ASSERT_EQ(into->HasList(), plain->HasList());
            ASSERT_EQ(into->TrueCount(), plain->TrueCount());
            for (qint32 i = 0; i < plain->Count(); ++i)
                ASSERT_EQ(into->Values(i), plain->Values(i)) << i;
            plainTable.SetRecordCount(plain->Count() + 70);
            takenTable.SetRecordCount(into->Count() + 70);
            plain->SetValues(plain->Count() - 1, true);
            into->SetValues(into->Count() - 1, true);
            ASSERT_EQ(into->IndexOf(true, 0), plain->IndexOf(true, 0));
        }
    }
    EXPECT_GT(taken, runs / 3);
}

} // namespace
