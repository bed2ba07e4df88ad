// The grid model's quick paths against the answers they stand for: the sort
// by columns of plain numbers (dates and times read by row, numbers, money,
// flags, with empty values) against comparing the shown values one pair at
// a time, the cell flags against asking each cell, and the record's node
// against a walk over the nodes, through fills, additions and removals.
#include "GridFixture.h"
#include "NaturalTexts.h"
#include "TimeZoneScope.h"
#include "engine/fields/unTlmDateFields.h"
#include "forms/grid/unGridCellDrawing.h"
#include "forms/grid/unGridHitTest.h"

#include <QRandomGenerator>

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>

#include <gtest/gtest.h>

namespace {

class GridMomentsTable : public TTlmTable
{
public:
    TTlmStringField *Name = nullptr;
    TTlmIntegerField *Number = nullptr;
    TTlmCurrencyField *Amount = nullptr;
    TTlmBooleanField *Flag = nullptr;
    TTlmDateTimeFields *Moment = nullptr; // kept in GMT, shown local
    TTlmDateField *Day = nullptr;
    TTlmTimeField *At = nullptr;

protected:
    void CreateFields() override
    {
        Name = AddNameField();
        Number = AddIntegerField(QStringLiteral("Number"), QStringLiteral("Номер"), {}, -1000,
                                 1000);
        Amount = AddCurrencyField(QStringLiteral("Amount"), QStringLiteral("Сумма"));
        Flag = AddBooleanField(QStringLiteral("Flag"), QStringLiteral("Флаг"));
        Moment = AddDateTimeFields(QStringLiteral("Moment"), QStringLiteral("Дата"),
                                   QStringLiteral("Время"), {foDateTimeIsGMT});
        Day = AddDateField(QStringLiteral("Day"), QStringLiteral("День"));
        At = AddTimeField(QStringLiteral("At"), QStringLiteral("Час"), {foTimeFieldUseSeconds});
    }
};

struct GridMomentsDataBase {
    FakeDataBase db;
    GridMomentsTable *table =
        db.Add<GridMomentsTable>(QStringLiteral("Moments"), QStringLiteral("M"));

    GridMomentsDataBase() { table->IncRefCount(); }
    ~GridMomentsDataBase() { table->DecRefCount(); }
    GridMomentsDataBase(const GridMomentsDataBase &) = delete;
    GridMomentsDataBase &operator=(const GridMomentsDataBase &) = delete;
};

std::vector<qint32> GridPathsOrder(TGridModel &AModel)
{
    std::vector<qint32> result;
    for (const auto &node : AModel.Root()->Children())
        result.push_back(node->RecordIndex);
    return result;
}

// The shown values of the fields of the first ARecords records, record by
// record.
std::vector<std::vector<TVariant>> GridShownValues(TGridModel &AModel,
                                                   const std::vector<TTlmField *> &AFields,
                                                   qint32 ARecords)
{
    std::vector<std::vector<TVariant>> shown(size_t(ARecords),
                                             std::vector<TVariant>(AFields.size()));
    for (qint32 record = 0; record < ARecords; ++record)
        AModel.WithRecord(record, [&] {
            for (size_t k = 0; k < AFields.size(); ++k)
                shown[size_t(record)][k] = AFields[k]->AsDisplayVariant();
        });
    return shown;
}

// Sorts by columns (their places in AFields, and whether each is
// descending) put the rows in the order of comparing the shown values
// column by column (ties in the table's order), after a sort and after a
// refill.
using TGridPathsSorts = std::vector<std::pair<std::vector<size_t>, std::vector<bool>>>;
void GridPathsCheckSorts(TGridCore &AGrid, const std::vector<TTlmField *> &AFields,
                         const std::vector<std::vector<TVariant>> &AShown,
                         const TGridPathsSorts &ASorts)
{
    TGridModel &m = AGrid.Model();
    for (size_t s = 0; s < ASorts.size(); ++s) {
        const auto &[columns, descending] = ASorts[s];
        for (size_t i = 0; i < columns.size(); ++i)
            m.SetColumnSort(AGrid.FieldToColumn(AFields[columns[i]]),
                            descending[i] ? gsoDescending : gsoAscending, i > 0);
        const std::vector<qint32> want = GridOrderByShownValues(AShown, columns, descending);
        EXPECT_EQ(GridPathsOrder(m), want) << "sort " << s;
        AGrid.Fill(false);
        EXPECT_EQ(GridPathsOrder(m), want) << "sort " << s << ", refilled";
    }
}

// Random sorts by one to three columns of numbers, dates, times, money,
// flags and names, with empty values, ties and records added in order of
// time or at random, put the rows in the order of comparing the shown
// values column by column (ties in the table's order), in zones on either
// side of GMT, after a sort and after a refill.
TEST(GridModelPaths, SortsByNumbersDatesAndTimesEqualComparingTheShownValues)
{
    for (const bool inTimeOrder : {false, true}) {
        SCOPED_TRACE(inTimeOrder ? "added in time order" : "added at random");
        QRandomGenerator random(inTimeOrder ? 1102 : 1103);
        GridMomentsDataBase d;
        GridMomentsTable *t = d.table;
        constexpr int Records = 700;
        TDateTime moment = 45000;
        for (int i = 0; i < Records; ++i)
            AddRecord(t, [&] {
                auto some = [&] { return random.bounded(6) != 0; };
                if (some())
                    t->Name->SetValue(random.bounded(2) == 0
                                          ? NaturalText(random)
                                          : QString(QChar(u'a' + int(random.bounded(3)))));
                if (some())
                    t->Number->SetValue(int(random.bounded(7)) - 3);
                if (some())
                    t->Amount->SetValue(TMoney::FromDouble(double(random.bounded(9)) / 4 - 1));
                if (some())
                    t->Flag->SetValue(random.bounded(2) == 0);
                // In time order (as a log is kept) or anywhere, many on the
                // same day and some at the same moment.
                moment = inTimeOrder ? moment + double(random.bounded(3)) / 48
                                     : 45000 + double(random.bounded(2000)) / 48;
                if (inTimeOrder || some())
                    t->Moment->SetValue(moment);
                if (some())
                    t->Day->SetValue(44990 + random.bounded(20));
                if (some())
                    t->At->SetValue(double(random.bounded(86400)) / 86400);
            });
        const std::vector<TTlmField *> fields{t->Moment->Date(), t->Moment->Time(), t->Day, t->At,
                                              t->Number, t->Amount, t->Flag, t->Name};
        for (const char *zone : {"UTC", "UTC-3", "America/St_Johns"}) {
            SCOPED_TRACE(zone);
            TimeZoneScope scope(zone);
            TGridCore grid;
            ShowGrid(grid, t);
            TGridModel &m = grid.Model();
            const std::vector<std::vector<TVariant>> shown = GridShownValues(m, fields, Records);
            // The date and time first, as the log sorts, then at random.
            for (int round = 0; round < 10; ++round) {
                std::vector<size_t> columns(fields.size());
                std::iota(columns.begin(), columns.end(), size_t(0));
                if (round > 0)
                    std::shuffle(columns.begin(), columns.end(), random);
                columns.resize(round == 0 ? 2 : size_t(1 + random.bounded(3)));
                std::vector<bool> descending;
                for (size_t i = 0; i < columns.size(); ++i) {
                    descending.push_back(round > 1 && random.bounded(2) == 0);
                    m.SetColumnSort(grid.FieldToColumn(fields[columns[i]]),
                                    descending.back() ? gsoDescending : gsoAscending, i > 0);
                }
                const std::vector<qint32> want = GridOrderByShownValues(shown, columns, descending);
                EXPECT_EQ(GridPathsOrder(m), want) << "round " << round;
                grid.Fill(false);
                EXPECT_EQ(GridPathsOrder(m), want) << "round " << round << ", refilled";
                for (int row = 0; row < int(m.Root()->Children().size()); ++row)
                    ASSERT_EQ(m.Root()->Children()[size_t(row)]->Row, row);
            }
        }
    }
}

// A level of thousands of rows is sorted by buckets of its first column's
// values first: days with and without empty ones (the empty ones ahead
// ascending, behind descending), money spread so wide that a bucket holds
// several values, of either sign, a flag of two values and a column of one
// value (no buckets), the later columns in the records' order within most
// days or at random, put the rows in the order of comparing the shown
// values column by column (ties in the table's order).
TEST(GridModelPaths, ALargeLevelSortedByBucketsEqualsComparingTheShownValues)
{
    QRandomGenerator random(1107);
    GridMomentsDataBase d;
    GridMomentsTable *t = d.table;
    constexpr int Records = 6000;
    for (int i = 0; i < Records; ++i)
        AddRecord(t, [&] {
            // Roughly in the order of the days, the later columns in the
            // records' order within a day but for some.
            const bool atRandom = random.bounded(40) == 0;
            if (random.bounded(50) != 0)
                t->Day->SetValue(45000 + i / 20 + int(random.bounded(10)));
            t->At->SetValue(atRandom ? double(random.bounded(86400)) / 86400
                                     : double(i % 86400) / 86400);
            t->Number->SetValue(atRandom ? int(random.bounded(2001)) - 1000 : i % 1000);
            if (random.bounded(8) != 0)
                t->Amount->SetValue(TMoney::FromDouble(
                    double(qint64(random.bounded(2000001)) - 1000000) *
                    (random.bounded(3) == 0 ? 1000 : 0.01)));
            t->Flag->SetValue(random.bounded(3) == 0);
        });
    const std::vector<TTlmField *> fields{t->Day, t->At, t->Number, t->Amount, t->Flag, t->Name};
    // Columns by place in fields, and whether each is descending.
    const TGridPathsSorts sorts{
        {{0, 1, 2}, {false, false, false}}, {{0, 2}, {true, false}}, {{0}, {false}},
        {{3, 2}, {false, true}},            {{3, 0}, {true, false}}, {{4, 0, 1}, {false, true, false}},
        {{5, 0}, {false, false}},           {{2, 1}, {false, false}},
    };
    TGridCore grid;
    ShowGrid(grid, t);
    TGridModel &m = grid.Model();
    const std::vector<std::vector<TVariant>> shown = GridShownValues(m, fields, Records);
    GridPathsCheckSorts(grid, fields, shown, sorts);
}

// A date sorted with its own time (as the log sorts) reads both in one pass:
// records in time order across the changes of offset of spring and autumn
// (the local time steps back an hour in autumn), with many at one moment,
// some out of order, some without a date or without a time, sorted by the
// date and the time each way, time first, and with another column between
// them, put the rows in the order of comparing the shown values (ties in the
// table's order), in zones with and without summer time.
TEST(GridModelPaths, ADateSortedWithItsTimeEqualsComparingTheShownValues)
{
    QRandomGenerator random(1261);
    GridMomentsDataBase d;
    GridMomentsTable *t = d.table;
    // A day before the changes of St John's and of London, spring and
    // autumn 2023.
    const std::vector<TDateTime> starts{44996.6, 45010.6, 45227.6, 45234.6};
    constexpr int PerStart = 150;
    for (const TDateTime start : starts) {
        TDateTime moment = start;
        for (int i = 0; i < PerStart; ++i)
            AddRecord(t, [&] {
                moment += double(random.bounded(4)) / 96;
                const bool outOfOrder = random.bounded(15) == 0;
                t->Moment->SetValue(outOfOrder ? start + double(random.bounded(300)) / 96 : moment);
                t->Number->SetValue(int(random.bounded(3)));
                if (random.bounded(10) == 0)
                    t->Moment->Date()->Clear();
                else if (random.bounded(10) == 0)
                    t->Moment->Time()->Clear();
            });
    }
    const qint32 records = qint32(starts.size()) * PerStart;
    const std::vector<TTlmField *> fields{t->Moment->Date(), t->Moment->Time(), t->Number};
    // Columns by place in fields, and whether each is descending.
    const TGridPathsSorts sorts{
        {{0, 1}, {false, false}},           {{0, 1}, {true, true}},
        {{1, 0}, {false, false}},           {{0, 1}, {false, true}},
        {{0, 2, 1}, {false, false, false}}, {{2, 1, 0}, {true, false, true}},
    };
    for (const char *zone : {"UTC", "America/St_Johns", "Europe/London", "Australia/Lord_Howe"}) {
        SCOPED_TRACE(zone);
        TimeZoneScope scope(zone);
        TGridCore grid;
        ShowGrid(grid, t);
        TGridModel &m = grid.Model();
        const std::vector<std::vector<TVariant>> shown = GridShownValues(m, fields, records);
        GridPathsCheckSorts(grid, fields, shown, sorts);
    }
}

// A level whose rows stand in the order of their dates already stays only
// when its ties stand in the table's order too: rows sorted by a date and a
// number, then by the date alone, come back to the table's order within
// each date, ascending and descending, with and without empty dates, after
// a sort and after a refill.
TEST(GridModelPaths, ALevelInTheOrderOfItsDatesPutsItsTiesInTheTablesOrder)
{
    // Dates in order, most of them more than once, the numbers against the
    // table's order within each date.
    const std::vector<std::pair<TDateTime, int>> rows{{44990, 2}, {44990, 1}, {44991, 3},
                                                      {44991, 2}, {44991, 1}, {44995, 1},
                                                      {45010, 2}, {45010, 1}};
    for (const bool withEmpty : {false, true}) {
        SCOPED_TRACE(withEmpty ? "with empty dates" : "without empty dates");
        GridMomentsDataBase d;
        GridMomentsTable *t = d.table;
        if (withEmpty)
            for (int i = 0; i < 2; ++i)
                AddRecord(t, [&] { t->Number->SetValue(2 - i); });
        for (const auto &[day, number] : rows)
            AddRecord(t, [&] {
                t->Day->SetValue(day);
                t->Number->SetValue(number);
            });
        TGridCore grid;
        ShowGrid(grid, t);
        TGridModel &m = grid.Model();
        const qint32 records = t->RecordCount();
        const std::vector<TTlmField *> fields{t->Day, t->Number};
        const std::vector<std::vector<TVariant>> shown = GridShownValues(m, fields, records);
        for (const bool descending : {false, true}) {
            const TGridSortOrder order = descending ? gsoDescending : gsoAscending;
            m.SetColumnSort(grid.FieldToColumn(t->Day), order, false);
            m.SetColumnSort(grid.FieldToColumn(t->Number), gsoAscending, true);
            EXPECT_EQ(GridPathsOrder(m),
                      GridOrderByShownValues(shown, {0, 1}, {descending, false}));
            m.SetColumnSort(grid.FieldToColumn(t->Day), order, false);
            EXPECT_EQ(GridPathsOrder(m), GridOrderByShownValues(shown, {0}, {descending}))
                << "by the date alone, descending " << descending;
            grid.Fill(false);
            EXPECT_EQ(GridPathsOrder(m), GridOrderByShownValues(shown, {0}, {descending}))
                << "refilled, descending " << descending;
        }
    }
}

// One record of the moments' table: its GMT date and time (none when
// empty) and its number.
struct GridMomentRow {
    std::optional<TDateTime> Date, Time;
    int Number = 0;
};

struct GridMomentsCase {
    const char *Name;
    const char *Zone;
    std::vector<GridMomentRow> Rows;
    bool WithNaN = false; // no order but the full sort's from the table's
};

// Rows in the order of their moments from AStart, AStep apart, each moment
// AEach times with numbers against the table's order.
std::vector<GridMomentRow> GridMomentsInOrder(int ACount, TDateTime AStart, TDateTime AStep,
                                              int AEach)
{
    std::vector<GridMomentRow> rows;
    for (int i = 0; i < ACount; ++i) {
        const TDateTime moment = AStart + AStep * double(i / AEach);
        rows.push_back({DateOf(moment), moment - DateOf(moment), AEach - i % AEach});
    }
    return rows;
}

std::vector<GridMomentsCase> GridMomentsCases()
{
    constexpr TDateTime Quarter = 1.0 / 96, TenMinutes = 1.0 / 144;
    std::vector<GridMomentsCase> cases;
    cases.push_back({"in order, ties against the table's order", "UTC-3",
                     GridMomentsInOrder(1100, 45000.3, Quarter, 3)});
    {
        // A time at midnight before the same date without a time, which is
        // empty and comes first.
        std::vector<GridMomentRow> rows = GridMomentsInOrder(700, 45000, Quarter, 2);
        rows.push_back({45006, 0, 1});
        rows.push_back({45006, std::nullopt, 2});
        rows.push_back({45006, 0.5, 1});
        cases.push_back({"an empty time after a midnight of its date", "UTC", rows});
    }
    {
        std::vector<GridMomentRow> rows = GridMomentsInOrder(900, 45000.5, Quarter, 2);
        for (int i = 0; i < 3; ++i)
            rows.insert(rows.begin(), {std::nullopt, 0.25 * i, i});
        cases.push_back({"empty dates first", "UTC+2", rows});
        rows.push_back({std::nullopt, 0.5, 7});
        cases.push_back({"an empty date last", "UTC+2", rows});
    }
    {
        std::vector<GridMomentRow> rows = GridMomentsInOrder(1500, 45100.1, Quarter, 2);
        rows[1497].Time = *rows[1497].Time - Quarter / 4;
        cases.push_back({"one row out of order near the end", "UTC", rows});
    }
    {
        // The first row of a block of the reading ahead of the one before.
        std::vector<GridMomentRow> rows = GridMomentsInOrder(1100, 45100.1, Quarter, 1);
        std::swap(rows[511], rows[512]);
        cases.push_back({"two rows exchanged across 512", "UTC", rows});
        std::swap(rows[511], rows[512]);
        std::swap(rows[1023], rows[1024]);
        cases.push_back({"two rows exchanged across 1024", "UTC", rows});
    }
    {
        // A level read in parts side by side: ties across the parts, then
        // two rows exchanged where two parts meet.
        std::vector<GridMomentRow> rows = GridMomentsInOrder(6144, 45100.1, Quarter / 4, 3);
        cases.push_back({"in parts, ties across them", "UTC+5", rows});
        std::swap(rows[4095], rows[4097]);
        cases.push_back({"in parts, two rows exchanged across 4096", "UTC+5", rows});
        std::swap(rows[4095], rows[4097]);
        rows[5000].Date = std::nullopt;
        cases.push_back({"in parts, an empty date in the last", "UTC+5", rows});
    }
    // London's clocks go forward an hour at 01:00 GMT on 26 March 2023 and
    // back an hour at 01:00 GMT on 29 October 2023.
    cases.push_back({"the spring's hour forward", "Europe/London",
                     GridMomentsInOrder(600, 45011, TenMinutes / 10, 1)});
    cases.push_back({"the autumn's hour back", "Europe/London",
                     GridMomentsInOrder(600, 45228, TenMinutes / 10, 1)});
    {
        std::vector<GridMomentRow> rows = GridMomentsInOrder(1100, 45000.3, Quarter, 3);
        std::reverse(rows.begin(), rows.end());
        cases.push_back({"in the reverse order, ties against it", "UTC-3", rows});
    }
    {
        std::vector<GridMomentRow> rows = GridMomentsInOrder(800, 45000.3, Quarter, 1);
        rows[700].Time = std::numeric_limits<double>::quiet_NaN();
        cases.push_back({"a time that is no number", "UTC", rows, true});
    }
    return cases;
}

// A level sorted by a date and its own time alone (as the log is), read in
// blocks up to the first row out of order when it may stand in their order
// already, comes out as the full sort puts it (the same columns and a third
// of one value) and in the order of comparing the shown values (ties in the
// table's order): from the table's order, after a sort by the moments and
// the number and after a sort by the number, each way, with ties, empty
// dates and times, rows out of order, the local clock going back an hour.
TEST(GridModelPaths, ALevelInTheOrderOfItsMomentsComesOutAsTheFullSortPutsIt)
{
    const std::vector<std::pair<bool, bool>> ways{
        {false, false}, {true, true}, {false, true}, {true, false}};
    for (const GridMomentsCase &c : GridMomentsCases()) {
        SCOPED_TRACE(c.Name);
        GridMomentsDataBase d;
        GridMomentsTable *t = d.table;
        for (const GridMomentRow &row : c.Rows)
            AddRecord(t, [&] {
                if (row.Date)
                    t->Moment->Date()->SetValue(*row.Date);
                if (row.Time)
                    t->Moment->Time()->SetValue(*row.Time);
                t->Number->SetValue(row.Number);
            });
        TimeZoneScope scope(c.Zone);
        TGridCore grid;
        ShowGrid(grid, t);
        TGridModel &m = grid.Model();
        TGridColumn *date = grid.FieldToColumn(t->Moment->Date());
        TGridColumn *time = grid.FieldToColumn(t->Moment->Time());
        TGridColumn *number = grid.FieldToColumn(t->Number);
        TGridColumn *flag = grid.FieldToColumn(t->Flag); // of one value: no value
        const std::vector<std::vector<TVariant>> shown =
            GridShownValues(m, {t->Moment->Date(), t->Moment->Time()}, t->RecordCount());
        for (const auto &[dateDescending, timeDescending] : ways) {
            SCOPED_TRACE(testing::Message() << "descending " << dateDescending << " "
                                            << timeDescending);
            auto byMoments = [&](TGridColumn *AFirst, bool AKeepOthers) {
                if (AFirst)
                    m.SetColumnSort(AFirst, gsoAscending, AKeepOthers);
                m.SetColumnSort(date, dateDescending ? gsoDescending : gsoAscending,
                                AFirst != nullptr);
                m.SetColumnSort(time, timeDescending ? gsoDescending : gsoAscending, true);
            };
            // The full sort: a third column, of one value, keeps the level
            // from being taken as it stands.
            byMoments(nullptr, false);
            m.SetColumnSort(flag, gsoAscending, true);
            grid.Fill(false);
            const std::vector<qint32> full = GridPathsOrder(m);
            if (!c.WithNaN) {
                EXPECT_EQ(full, GridOrderByShownValues(shown, {0, 1},
                                                       {dateDescending, timeDescending}));
            }
            // From the table's order.
            byMoments(nullptr, false);
            grid.Fill(false);
            EXPECT_EQ(GridPathsOrder(m), full) << "from the table's order";
            // A NaN orders nothing: its rows stand where a sort from the
            // level's order leaves them.
            if (c.WithNaN)
                continue;
            // From the order of the moments and the number.
            byMoments(nullptr, false);
            m.SetColumnSort(number, gsoAscending, true);
            m.SetColumnSort(number, gsoNone, true);
            EXPECT_EQ(GridPathsOrder(m), full) << "after a sort by the moments and the number";
            // From the order of the number.
            byMoments(number, false);
            m.SetColumnSort(number, gsoNone, true);
            EXPECT_EQ(GridPathsOrder(m), full) << "after a sort by the number";
        }
    }
}

class GridFloatsTable : public TTlmTable
{
public:
    TTlmFloatField *Value = nullptr;
    TTlmIntegerField *Number = nullptr;

protected:
    void CreateFields() override
    {
        Value = AddFloatField(QStringLiteral("Value"), QStringLiteral("Значение"));
        Number =
            AddIntegerField(QStringLiteral("Number"), QStringLiteral("Номер"), {}, -1000, 1000);
    }
};

// Numbers of every sign and size (the largest and the smallest, zero and
// minus zero, which are equal) with empty values, by themselves and before a
// second column, ascending and descending, put the rows in the order of
// comparing the shown values (ties in the table's order), after a sort and
// after a refill.
TEST(GridModelPaths, SortsNumbersOfEverySignAndSizeAsTheirValues)
{
    FakeDataBase db;
    auto *t = db.Add<GridFloatsTable>(QStringLiteral("Floats"), QStringLiteral("F"));
    t->IncRefCount();
    QRandomGenerator random(1104);
    const std::vector<double> numbers{-1e300, -2.5, -1, -1e-300, -0.0, 0.0,
                                      1e-300, 0.5,  1,  3,       1e300};
    constexpr int Records = 400;
    for (int i = 0; i < Records; ++i)
        AddRecord(t, [&] {
            if (random.bounded(8) != 0)
                t->Value->SetValue(numbers[random.bounded(int(numbers.size()))]);
            t->Number->SetValue(int(random.bounded(3)));
        });
    {
        TGridCore grid;
        ShowGrid(grid, t);
        TGridModel &m = grid.Model();
        const std::vector<TTlmField *> fields{t->Value, t->Number};
        const std::vector<std::vector<TVariant>> shown = GridShownValues(m, fields, Records);
        for (const size_t width : {size_t(1), size_t(2)})
            for (const bool descending : {false, true}) {
                const std::vector<size_t> columns =
                    width == 1 ? std::vector<size_t>{0} : std::vector<size_t>{0, 1};
                const std::vector<bool> order(width, descending);
                for (size_t i = 0; i < width; ++i)
                    m.SetColumnSort(grid.FieldToColumn(fields[columns[i]]),
                                    descending ? gsoDescending : gsoAscending, i > 0);
                const std::vector<qint32> want = GridOrderByShownValues(shown, columns, order);
                EXPECT_EQ(GridPathsOrder(m), want) << width << " " << descending;
                grid.Fill(false);
                EXPECT_EQ(GridPathsOrder(m), want) << width << " " << descending << ", refilled";
            }
    }
    t->DecRefCount();
}

// Whether a cell is editable, checkable and may have children: the flags
// equal the answer of asking each cell (the grid's own test of the cell),
// in and out of the editing mode, in a read-only grid, flat and as a tree.
TEST(GridModelPaths, FlagsEqualAskingEachCell)
{
    GridDataBase d;
    for (int i = 0; i < 6; ++i)
        d.AddRow(QStringLiteral("n%1").arg(i), i, i % 2 == 0);
    const TID top = d.AddNode(QStringLiteral("top"));
    d.AddNode(QStringLiteral("child"), top);
    d.AddNode(QStringLiteral("alone"));
    auto expected = [](TGridModel &AModel, const QModelIndex &AIndex) {
        TGridNode *node = AModel.NodeOf(AIndex);
        Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (!node->HasChildren())
            result |= Qt::ItemNeverHasChildren;
        TGridColumn *column = AModel.Columns(AIndex.column());
        if (AModel.IsValidNode(node) && AModel.OnCanEdit(node, column)) {
            result |= Qt::ItemIsEditable;
            if (column->Editor == gekCheckBox)
                result |= Qt::ItemIsUserCheckable;
        }
        return result;
    };
    const struct {
        TTlmTable *Table;
        TGridFormOptions Options;
        bool ReadOnly;
        const char *Name;
    } cases[] = {{d.rows, {}, false, "rows"},
                 {d.rows, {gfoForceEditing}, false, "rows, editing"},
                 {d.rows, {gfoForceEditing}, true, "rows, editing, read-only"},
                 {d.tree, {}, false, "tree"},
                 {d.tree, {gfoForceEditing}, false, "tree, editing"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TGridCore grid;
        ShowGrid(grid, c.Table, c.Options);
        // Read-only after the editing mode was set: no cell is editable.
        grid.SetReadOnly(c.ReadOnly);
        TGridModel &m = grid.Model();
        int editable = 0;
        for (int pass = 0; pass < 2; ++pass) {
            // The second pass after the editing command toggled the mode.
            if (pass == 1)
                grid.ExecuteAction(gaEditing);
            for (TGridNode *node : m.NodesInOrder())
                for (int column = 0; column < m.ColumnCount(); ++column) {
                    const QModelIndex index = m.IndexOf(node, column);
                    const Qt::ItemFlags flags = m.flags(index);
                    ASSERT_EQ(flags, expected(m, index)) << "column " << column;
                    editable += flags.testFlag(Qt::ItemIsEditable);
                }
        }
        EXPECT_EQ(editable > 0, !c.ReadOnly) << "some cell is editable in the editing mode";
        EXPECT_EQ(m.flags(QModelIndex()), Qt::NoItemFlags);
    }
}

// The node of each record equals the first node showing it in a walk over
// the nodes, the count and places of the nodes hold, and the footer's sum
// equals the shown records' sum, through random
// additions, edits across a filter and removals, flat and as a tree, after
// the grid follows each change and after a full refill.
TEST(GridModelPaths, RecordNodesEqualAWalkOverTheNodes)
{
    auto check = [](TGridModel &AModel, TTlmTable *ATable, const char *AWhen) {
        std::vector<TGridNode *> first(size_t(ATable->RecordCount()) + 8, nullptr);
        int count = 0;
        std::function<void(TGridNode *)> walk = [&](TGridNode *AParent) {
            for (size_t i = 0; i < AParent->Children().size(); ++i) {
                TGridNode *n = AParent->Children()[i].get();
                ++count;
                ASSERT_EQ(n->Parent, AParent) << AWhen;
                ASSERT_EQ(n->Row, int(i)) << AWhen;
                // A row without rows under it says so to the view.
                ASSERT_EQ(AModel.flags(AModel.IndexOf(n)).testFlag(Qt::ItemNeverHasChildren),
                          !n->HasChildren())
                    << AWhen;
                if (n->RecordIndex >= 0 && size_t(n->RecordIndex) < first.size() &&
                    !first[size_t(n->RecordIndex)])
                    first[size_t(n->RecordIndex)] = n;
                walk(n);
            }
        };
        walk(AModel.Root());
        EXPECT_EQ(AModel.NodeCount(), count) << AWhen;
        ASSERT_EQ(AModel.NodesInOrder().size(), count) << AWhen;
        for (qint32 record = -1; record < qint32(first.size()); ++record)
            ASSERT_EQ(AModel.NodeByRecord(record), record < 0 ? nullptr : first[size_t(record)])
                << AWhen << ", record " << record;
    };
    QRandomGenerator random(1104);
    for (const bool tree : {false, true}) {
        SCOPED_TRACE(tree ? "tree" : "flat");
        GridDataBase d;
        TTlmTable *table = tree ? static_cast<TTlmTable *>(d.tree) : d.rows;
        auto add = [&] {
            if (!tree) {
                const TID id = d.AddRow(QStringLiteral("n%1").arg(random.bounded(10)),
                                        random.bounded(100), random.bounded(3) != 0);
                if (random.bounded(4) != 0)
                    EditRecord(d.rows, id, [&] {
                        d.rows->Amount->SetValue(TMoney::FromInt(qint64(random.bounded(100000))));
                    });
                return;
            }
            const TIDs ids = d.tree->CollectAll();
            d.AddNode(QStringLiteral("n%1").arg(random.bounded(10)),
                      ids.isEmpty() || random.bounded(3) == 0 ? TID()
                                                              : ids[random.bounded(int(ids.size()))]);
        };
        for (int i = 0; i < 40; ++i)
            add();
        TGridCore grid;
        ShowGrid(grid, table);
        if (!tree)
            grid.GridFilters().Add(d.rows->Flag, true, gfkUser);
        grid.Model().SetColumnSort(grid.Model().Columns(0), gsoAscending, false);
        check(grid.Model(), table, "filled");
        for (int step = 0; step < 60; ++step) {
            const TIDs ids = table->CollectAll();
            const int kind = random.bounded(4);
            if (kind == 0 && ids.size() > 5) {
                table->BeginUpdate();
                table->Locate(ids[random.bounded(int(ids.size()))]);
                table->Delete();
                table->EndUpdate(false);
            } else if (kind == 1 && !tree) {
                EditRecord(d.rows, ids[random.bounded(int(ids.size()))],
                           [&] { d.rows->Flag->SetValue(random.bounded(2) == 0); });
            } else {
                add();
            }
            check(grid.Model(), table, "followed");
            if (!tree) {
                // The footer's sum of the shown records, straight from them.
                TGridColumn *amount = grid.FieldToColumn(d.rows->Amount);
                double sum = 0;
                int shown = 0;
                for (TGridNode *n : grid.Model().NodesInOrder())
                    grid.Model().WithRecord(n->RecordIndex, [&] {
                        if (!d.rows->Amount->IsNull()) {
                            sum += d.rows->Amount->Value().ToDouble();
                            ++shown;
                        }
                    });
                EXPECT_EQ(grid.FooterText(amount), FooterSummaryText(*amount, sum, shown))
                    << "step " << step;
            }
            if (step % 10 == 9) {
                grid.Fill(false);
                check(grid.Model(), table, "refilled");
            }
        }
    }
}

// The key fields of the next GridKeysTable made.
int GridPathsKeyCount = 0;

class GridKeysTable : public TTlmTable
{
protected:
    void CreateFields() override
    {
        const int keys = GridPathsKeyCount;
        AddNameField();
        AddStringField(QStringLiteral("Client"), QStringLiteral("Клиент"));
        AddStringField(QStringLiteral("ClientID"), QStringLiteral("Код клиента"),
                       keys >= 1 ? TTlmFieldOptions{foKey} : TTlmFieldOptions{});
        AddStringField(QStringLiteral("Room"), QStringLiteral("Номер БСО"));
        AddStringField(QStringLiteral("Group"), QStringLiteral("Группа"));
        AddStringField(QStringLiteral("GroupIDs"), QStringLiteral("Группы"),
                       keys >= 2 ? TTlmFieldOptions{foKey} : TTlmFieldOptions{});
        AddDateField(QStringLiteral("Date"), QStringLiteral("Дата"));
        AddDateField(QStringLiteral("Birthday"), QStringLiteral("День рождения"));
        AddBooleanField(QStringLiteral("Flag"), QStringLiteral("Флаг"));
        AddIntegerField(QStringLiteral("Count"), QStringLiteral("Число"),
                        keys >= 3 ? TTlmFieldOptions{foKey} : TTlmFieldOptions{}, 0, 100);
    }
};

// Whether a first sort column groups the rows by its lines: for every field
// of tables with one, two, three and four key fields, the answer equals the
// rule over the names of all the table's key fields.
TEST(GridModelPaths, GroupedSortFieldsEqualTheRuleOverAllKeys)
{
    for (int keys = 0; keys <= 3; ++keys) {
        SCOPED_TRACE(keys);
        GridPathsKeyCount = keys;
        FakeDataBase db;
        auto *table = db.Add<GridKeysTable>(QStringLiteral("Keys"), QStringLiteral("K"));
        table->IncRefCount();
        QStringList all;
        for (int i = 0; i < table->MadeFieldCount(); ++i)
            if (table->MadeFields(i)->Options().Contains(foKey))
                all << table->MadeFields(i)->FieldName();
        // The identifier is a key of every table.
        ASSERT_EQ(all.size(), keys + 1);
        int grouping = 0;
        for (int i = 0; i < table->MadeFieldCount(); ++i) {
            TTlmField *f = table->MadeFields(i);
            const bool kind = dynamic_cast<TTlmCustomStringField *>(f) ||
                              dynamic_cast<TTlmBooleanField *>(f) ||
                              dynamic_cast<TTlmDateField *>(f);
            const bool want =
                kind && GridIsGroupingFieldName(f->Caption(), f->FieldName(), all);
            EXPECT_EQ(GridIsGroupedSortField(f), want) << f->FieldName().toStdString();
            grouping += want;
        }
        EXPECT_GT(grouping, 0);
        EXPECT_FALSE(GridIsGroupedSortField(nullptr));
        table->DecRefCount();
    }
}

} // namespace
