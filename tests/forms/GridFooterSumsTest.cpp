// The footer's sums read through the fields' typed readers against sums made
// straight from the records: money exact (negative amounts, empty values),
// whole and floating numbers, a calculated column, a column whose records
// share a group's value, averages and counts, under a filter, through
// additions, edits and removals, flat grids large enough for the node
// blocks of their own mapping.
#include "GridFixture.h"

#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmFloatFields.h"
#include "forms/grid/unGridColumns.h"
#include "forms/grid/unGridFooterSums.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

class GridSumsTable : public TTlmTable
{
public:
    TTlmStringField *Name = nullptr;
    TTlmBooleanField *Shown = nullptr;
    TTlmCurrencyField *Amount = nullptr;
    TTlmCurrencyField *Mean = nullptr;
    TTlmCurrencyField *Net = nullptr; // Amount less Fee, calculated record by record
    TTlmCurrencyField *Fee = nullptr;
    TTlmCurrencyField *Shared = nullptr; // the stay's whole money on each of its parts
    TTlmStringField *Stay = nullptr;
    TTlmIntegerField *Whole = nullptr;
    TTlmFloatField *Ratio = nullptr;
    TTlmIntegerField *Rows = nullptr;

    TID CurrentFooterGroup(TTlmField *AField) override
    {
        return AField == Shared && !Stay->IsNull() ? Stay->Value() : TID();
    }
    bool HasFooterGroups(TTlmField *AField) override { return AField == Shared; }
    // Records without a stay told by row, or each asked.
    bool GroupsByRow = false;
    bool PrepareFooterGroupRows() override
    {
        Stay->PrepareWholePass();
        return GroupsByRow;
    }
    bool FooterGroupPossibleAt(qint32 ARow) override { return !Stay->IsEmptyAt(ARow); }

protected:
    void CreateFields() override
    {
        Name = AddNameField();
        Shown = AddBooleanField(QStringLiteral("Shown"), QStringLiteral("Показан"));
        Amount = AddCurrencyField(QStringLiteral("Amount"), QStringLiteral("Сумма"),
                                  {foFooterSummary});
        Mean = AddCurrencyField(QStringLiteral("Mean"), QStringLiteral("Средняя"),
                                {foFooterAverage});
        Fee = AddCurrencyField(QStringLiteral("Fee"), QStringLiteral("Сбор"));
        Net = AddCurrencyField(QStringLiteral("Net"), QStringLiteral("Чистая"),
                               {foFooterSummary});
        Net->InitCalcByEvent({Amount, Fee}, [this] {
            if (!Amount->IsNull())
                Net->SetValue(Amount->Value() - (Fee->IsNull() ? TMoney() : Fee->Value()));
        });
        Shared = AddCurrencyField(QStringLiteral("Shared"), QStringLiteral("За проживание"),
                                  {foFooterSummary});
        Stay = AddStringField(QStringLiteral("Stay"), QStringLiteral("Проживание"));
        Whole = AddIntegerField(QStringLiteral("Whole"), QStringLiteral("Число"),
                                {foFooterSummary}, -1000000, 1000000);
        Ratio = AddFloatField(QStringLiteral("Ratio"), QStringLiteral("Доля"),
                              {foFooterAverage});
        Rows = AddIntegerField(QStringLiteral("Rows"), QStringLiteral("Строки"),
                               {foFooterRecordCount}, 0, 100);
    }
};

struct GridSumsDataBase {
    FakeDataBase db;
    GridSumsTable *table = db.Add<GridSumsTable>(QStringLiteral("Sums"), QStringLiteral("S"));

    GridSumsDataBase() { table->IncRefCount(); }
    ~GridSumsDataBase() { table->DecRefCount(); }
    GridSumsDataBase(const GridSumsDataBase &) = delete;
    GridSumsDataBase &operator=(const GridSumsDataBase &) = delete;
};

// A random amount in cents, negative at times; empty at times.
void GridSumsSetMoney(QRandomGenerator &ARandom, TTlmCurrencyField *AField)
{
    if (ARandom.bounded(6) == 0) {
        AField->Clear();
        return;
    }
    const qint64 cents = qint64(ARandom.bounded(2000000)) - 400000;
    AField->SetValue(TMoney::FromRaw(cents * 100));
}

void GridSumsFill(QRandomGenerator &ARandom, GridSumsTable *T)
{
    T->Name->SetValue(QStringLiteral("r%1").arg(ARandom.bounded(1000)));
    T->Shown->SetValue(ARandom.bounded(4) != 0);
    GridSumsSetMoney(ARandom, T->Amount);
    GridSumsSetMoney(ARandom, T->Mean);
    GridSumsSetMoney(ARandom, T->Fee);
    // A stay's parts carry the same money.
    const int stay = ARandom.bounded(3) == 0 ? ARandom.bounded(40) : -1;
    if (stay >= 0) {
        T->Stay->SetValue(QStringLiteral("stay%1").arg(stay));
        T->Shared->SetValue(TMoney::FromInt(1000 + stay * 37));
    } else {
        T->Stay->Clear();
        GridSumsSetMoney(ARandom, T->Shared);
    }
    if (ARandom.bounded(5) == 0)
        T->Whole->Clear();
    else
        T->Whole->SetValue(ARandom.bounded(200000) - 100000);
    if (ARandom.bounded(5) == 0)
        T->Ratio->Clear();
    else
        T->Ratio->SetValue(double(ARandom.bounded(100000)) / 7.0 - 5000.0);
    T->Rows->SetValue(ARandom.bounded(10));
}

// The sums straight from the records the filter shows, in record order.
struct GridSumsExpected {
    TMoney Amount, Mean, Net, Shared;
    int AmountCount = 0, MeanCount = 0, NetCount = 0, SharedCount = 0;
    qint64 Whole = 0;
    int WholeCount = 0;
    double Ratio = 0; // in the grid's order: summed over its rows below
    int RatioCount = 0;
    int Shown = 0;
};

GridSumsExpected GridSumsStraight(GridSumsTable *T)
{
    GridSumsExpected e;
    QSet<QString> stays;
    TTableReadLock read(T);
    T->ForEachRead(
        [&] {
            if (!T->Shown->Value())
                return;
            ++e.Shown;
            const auto add = [](TTlmCurrencyField *AField, TMoney &ASum, int &ACount) {
                if (!AField->IsNull()) {
                    ASum += AField->Value();
                    ++ACount;
                }
            };
            add(T->Amount, e.Amount, e.AmountCount);
            add(T->Mean, e.Mean, e.MeanCount);
            if (!T->Amount->IsNull()) {
                e.Net += T->Amount->Value() - (T->Fee->IsNull() ? TMoney() : T->Fee->Value());
                ++e.NetCount;
            }
            if (T->Stay->IsNull() || !stays.contains(T->Stay->Value())) {
                if (!T->Stay->IsNull())
                    stays.insert(T->Stay->Value());
                add(T->Shared, e.Shared, e.SharedCount);
            }
            if (!T->Whole->IsNull()) {
                e.Whole += T->Whole->Value();
                ++e.WholeCount;
            }
        },
        feoNoSetWaitCursor);
    return e;
}

} // namespace

// Every footer equals the sums made straight from the shown records, and
// equals the record-by-record path's text (each value read as a variant):
// random records with a filter, edited, added and removed, the calculated
// column's values made before and after they are all computed, groups
// asked record by record and told by row, flat grids of a few hundred and
// of 24,000 records.
TEST(GridFooterSums, EqualSumsMadeStraightFromTheRecords)
{
    for (const int records : {300, 24000}) {
        SCOPED_TRACE(records);
        QRandomGenerator random(1110 + quint32(records));
        GridSumsDataBase d;
        GridSumsTable *t = d.table;
        t->GroupsByRow = records > 1000;
        for (int i = 0; i < records; ++i)
            AddRecord(t, [&] { GridSumsFill(random, t); });
        TGridCore grid;
        ShowGrid(grid, t);
        grid.GridFilters().Add(t->Shown, true, gfkUser);
        const auto check = [&](const char *AWhen) {
            SCOPED_TRACE(AWhen);
            const GridSumsExpected e = GridSumsStraight(t);
            const auto column = [&](TTlmField *AField) {
                TGridColumn *c = grid.FieldToColumn(AField);
                EXPECT_NE(c, nullptr) << AField->FieldName().toStdString();
                return c;
            };
            const auto money = [&](TTlmField *AField) {
                return CurrToDisplayStr(AField == t->Amount ? e.Amount
                                        : AField == t->Net  ? e.Net
                                                            : e.Shared,
                                        true, column(AField)->Data.SummaryItem->ShowCents);
            };
            EXPECT_EQ(grid.FooterText(column(t->Amount)), money(t->Amount));
            EXPECT_EQ(grid.FooterText(column(t->Net)), money(t->Net));
            EXPECT_EQ(grid.FooterText(column(t->Shared)), money(t->Shared));
            EXPECT_EQ(grid.FooterText(column(t->Mean)),
                      FooterMoneyText(*column(t->Mean), e.Mean, e.MeanCount));
            EXPECT_EQ(grid.FooterText(column(t->Whole)),
                      FooterSummaryText(*column(t->Whole), double(e.Whole), e.WholeCount));
            EXPECT_EQ(grid.FooterText(column(t->Rows)),
                      FooterSummaryText(*column(t->Rows), 0, e.Shown));
            // The grid's rows are the shown records; the record-by-record
            // path over them (doubles, as it always summed) gives the same
            // texts.
            double amount = 0, ratio = 0;
            int amountCount = 0, ratioCount = 0, rows = 0;
            for (TGridNode *n : grid.Model().NodesInOrder())
                grid.Model().WithRecord(n->RecordIndex, [&] {
                    ++rows;
                    if (const TVariant v = t->Amount->AsVariant(); !v.IsNull()) {
                        amount += v.AsMoney().ToDouble();
                        ++amountCount;
                    }
                    if (const TVariant v = t->Ratio->AsVariant(); !v.IsNull()) {
                        ratio += v.ToFloat();
                        ++ratioCount;
                    }
                });
            EXPECT_EQ(rows, e.Shown);
            EXPECT_EQ(amountCount, e.AmountCount);
            EXPECT_EQ(grid.FooterText(column(t->Amount)),
                      FooterSummaryText(*column(t->Amount), amount, amountCount));
            EXPECT_EQ(grid.FooterText(column(t->Ratio)),
                      FooterSummaryText(*column(t->Ratio), ratio, ratioCount));
        };
        check("filled");
        const int steps = records > 1000 ? 6 : 40;
        for (int step = 0; step < steps; ++step) {
            const TIDs ids = t->CollectAll();
            const TID id = ids[random.bounded(int(ids.size()))];
            switch (random.bounded(3)) {
            case 0:
                t->BeginUpdate();
                t->Locate(id);
                t->Delete();
                t->EndUpdate(false);
                break;
            case 1:
                EditRecord(t, id, [&] { GridSumsFill(random, t); });
                break;
            default:
                AddRecord(t, [&] { GridSumsFill(random, t); });
                break;
            }
            check("followed");
        }
        // Every calculated value computed: read by row alone.
        t->Net->BeforeAllValuesAccess();
        check("calculated");
        grid.Fill(false);
        check("refilled");
    }
}

// Money's average rounds the exact quotient half to even to 1/10,000.
TEST(GridFooterSums, MoneyAverageRoundsHalfToEven)
{
    const struct {
        qint64 Raw;
        int Count;
        qint64 Expected;
    } cases[] = {
        {10, 4, 2},   {14, 4, 4},   {6, 4, 2},     {-10, 4, -2},  {-6, 4, -2},
        {-14, 4, -4}, {7, 3, 2},    {8, 3, 3},     {-8, 3, -3},   {0, 5, 0},
        {5, 0, 0},    {100, 1, 100}, {1, 2, 0},    {3, 2, 2},     {-3, 2, -2},
        {qint64(9000000000000000000), 3, 3000000000000000000},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GridFooterMoneyAverage(TMoney::FromRaw(c.Raw), c.Count).Raw(), c.Expected)
            << c.Raw << " / " << c.Count;
}

// The footer a grid shows under its columns follows the rows the table's
// changes add and remove (inserted into the grid one by one, without a
// reset of its model): it read the rows only at the grid's fills, and a
// report rebuilt in place showed 0 under every column.
TEST(GridFooterShown, FollowsTheRowsTheTablesChangesAddAndRemove)
{
    GridSumsDataBase d;
    GridSumsTable *t = d.table;
    const auto add = [&](int AAmount) {
        return AddRecord(t, [&] {
            t->Name->SetValue(QString::number(AAmount));
            t->Shown->SetValue(true);
            t->Amount->SetValue(TMoney::FromInt(AAmount));
        });
    };
    add(100);
    const TID removed = add(200);
    add(300);
    TGridSubForm grid;
    grid.Core().Initialize(t, {});
    grid.resize(900, 400);
    grid.show();
    grid.SetFormShowing(true);
    TGridColumn *column = grid.Core().FieldToColumn(t->Amount);
    ASSERT_NE(column, nullptr);
    int index = 0;
    while (grid.Core().Model().Columns(index) != column)
        ++index;
    ASSERT_NE(grid.Footer(), nullptr);
    // The grid fills and refills on its timers: the footer shows the sum of
    // the rows once they are shown, within a bound.
    const auto shows = [&](int AAmount, int ACount) {
        const QString expected = FooterMoneyText(*column, TMoney::FromInt(AAmount), ACount);
        QElapsedTimer waited;
        waited.start();
        while (
            (grid.Footer()->Text(index) != expected || grid.Core().VisibleIDs().size() != ACount) &&
            waited.elapsed() < 3000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        // The rows are all in: the footer reads them.
        QApplication::processEvents();
        return grid.Footer()->Text(index) == expected ? QString() : grid.Footer()->Text(index);
    };
    EXPECT_EQ(shows(600, 3), QString());
    add(50);
    add(70);
    EXPECT_EQ(shows(720, 5), QString());
    t->BeginUpdate();
    ASSERT_TRUE(t->Locate(removed));
    t->Delete();
    t->EndUpdate();
    EXPECT_EQ(shows(520, 4), QString());
    grid.SetFormShowing(false);
}
