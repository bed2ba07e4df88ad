// The grid over an Orders-like table of 100,000 records (key, client, room,
// dates, state, price): the first fill with an internal filter (not
// cancelled) and a user filter (a period of arrival), sorted by two columns;
// the fill of all records sorted by three date and number columns; a
// narrowing search filter; the update after one record changes; the cells
// of one screen of rows (40 rows of every visible column).
#include "../tests/engine/TlmTableFixture.h"
#include "base/values/cuDateTime.h"
#include "engine/services/unGridFilters.h"
#include "forms/grid/unGridCore.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int GridBenchRecords = 100000;

class GridBenchOrders : public TTlmTable
{
public:
    TTlmStringField *Key = nullptr;
    TTlmStringField *Client = nullptr;
    TTlmStringField *Room = nullptr;
    TTlmDateField *From = nullptr;
    TTlmDateField *To = nullptr;
    TTlmIntegerField *State = nullptr;
    TTlmCurrencyField *Price = nullptr;

protected:
    void CreateFields() override
    {
        Key = AddStringField(QStringLiteral("Key"), QStringLiteral("Номер"));
        Client = AddStringField(QStringLiteral("Client"), QStringLiteral("Клиент"));
        Room = AddStringField(QStringLiteral("Room"), QStringLiteral("Номер комнаты"));
        From = AddDateField(QStringLiteral("DateFrom"), QStringLiteral("Заезд"));
        To = AddDateField(QStringLiteral("DateTo"), QStringLiteral("Выезд"));
        State = AddIntegerField(QStringLiteral("State"), QStringLiteral("Состояние"), {}, 0, 6);
        Price = AddCurrencyField(QStringLiteral("Price"), QStringLiteral("Цена"), {foFooterSummary});
    }
};

struct GridBenchData {
    FakeDataBase db;
    GridBenchOrders *orders = db.Add<GridBenchOrders>(QStringLiteral("Orders"), QStringLiteral("O"));
    TIDs ids;

    GridBenchData()
    {
        orders->IncRefCount();
        const QStringList names = {"Иванов", "Петров", "Сидорова", "Hotel Nord", "Смирнов",
                                   "Кузнецова", "Попов"};
        for (int done = 0; done < GridBenchRecords; done += 1000) {
            db.BeginTransaction(etpNormal);
            orders->BeginUpdate();
            for (int i = done; i < done + 1000; ++i) {
                orders->Append();
                orders->Key->SetValue(QString::number(100000 + i));
                orders->Client->SetValue(names[i % 7] + QStringLiteral(" %1").arg(i % 997));
                orders->Room->SetValue(QString::number(100 + i % 250));
                const TDateTime from = EncodeDate(2024, 1, 1) + (i * 7) % 900;
                orders->From->SetValue(from);
                orders->To->SetValue(from + 1 + i % 14);
                orders->State->SetValue(i % 7);
                orders->Price->SetValue(TMoney::FromInt(1000 + (i * 37) % 50000));
                orders->Post();
                ids.append(orders->Cur());
            }
            orders->EndUpdate(false);
            db.EndTransaction();
            db.Written.clear();
            db.Log.clear();
        }
    }
};

GridBenchData &GridBenchFilled()
{
    static GridBenchData data;
    return data;
}

// A shown grid with the filters and the sort of the benchmark.
struct GridBenchGrid {
    TGridCore grid;
    explicit GridBenchGrid(GridBenchData &AData)
    {
        GridBenchOrders *t = AData.orders;
        grid.InitializeEx({}, t, {gfoWaitForRecordsFilled}, {}, {}, {});
        TGridFilters &f = grid.GridFilters();
        f.BeginUpdate();
        auto *notCancelled = new TValueIntervalGridFilter(gfkInternal);
        notCancelled->SetField(t->State);
        notCancelled->SetValueFrom(TVariant(0));
        notCancelled->SetValueTo(TVariant(2));
        f.AddFilter(notCancelled);
        f.Add(t->From, MakeDatePeriod(EncodeDate(2024, 1, 1), EncodeDate(2025, 12, 31)), gfkUser);
        f.EndUpdate();
        grid.Model().SetColumnSort(grid.FieldToColumn(t->Client), gsoAscending, false);
        grid.Model().SetColumnSort(grid.FieldToColumn(t->From), gsoDescending, true);
        grid.SetFormShowing(true);
    }
};

void BM_GridFirstFill(benchmark::State &state)
{
    GridBenchData &data = GridBenchFilled();
    GridBenchGrid g(data);
    for (auto _ : state)
        g.grid.Fill(false);
    state.counters["nodes"] = g.grid.Model().NodeCount();
    state.SetItemsProcessed(state.iterations() * GridBenchRecords);
}
BENCHMARK(BM_GridFirstFill)->Unit(benchmark::kMillisecond);

// The fill of all records sorted by three date and number columns out of
// order (as the orders' grid sorts by arrival and creation): the sort's
// values of 300,000 cells compared about two million times.
void BM_GridFillSortedByDates(benchmark::State &state)
{
    GridBenchData &data = GridBenchFilled();
    GridBenchOrders *t = data.orders;
    TGridCore grid;
    grid.InitializeEx({}, t, {gfoWaitForRecordsFilled}, {}, {}, {});
    grid.Model().SetColumnSort(grid.FieldToColumn(t->To), gsoAscending, false);
    grid.Model().SetColumnSort(grid.FieldToColumn(t->From), gsoDescending, true);
    grid.Model().SetColumnSort(grid.FieldToColumn(t->State), gsoAscending, true);
    grid.SetFormShowing(true);
    for (auto _ : state)
        grid.Fill(false);
    state.counters["nodes"] = grid.Model().NodeCount();
}
BENCHMARK(BM_GridFillSortedByDates)->Unit(benchmark::kMillisecond);

void BM_GridNarrowingFilter(benchmark::State &state)
{
    GridBenchData &data = GridBenchFilled();
    GridBenchGrid g(data);
    auto *search = new TStringGridFilter(gfkUser);
    search->SetField(data.orders->Client);
    g.grid.GridFilters().AddFilter(search);
    int nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        search->SetText(QStringLiteral("Пе"));
        state.ResumeTiming();
        search->SetText(QStringLiteral("Петров 1")); // stricter: only removes nodes
        nodes = g.grid.Model().NodeCount();
    }
    state.counters["nodes"] = nodes;
}
BENCHMARK(BM_GridNarrowingFilter)->Unit(benchmark::kMillisecond);

// Edits one record's price per iteration, a different record each time.
void GridBenchEdits(benchmark::State &state, GridBenchData &AData)
{
    GridBenchOrders *t = AData.orders;
    int i = 0;
    for (auto _ : state) {
        const TID id = AData.ids[(i * 7919) % GridBenchRecords];
        const int price = 1000 + i % 5000;
        ++i;
        AData.db.BeginTransaction(etpNormal);
        EditRecord(t, id, [&] { t->Price->SetValue(TMoney::FromInt(price)); });
        AData.db.EndTransaction();
        state.PauseTiming();
        AData.db.Written.clear();
        AData.db.Log.clear();
        state.ResumeTiming();
    }
}

void BM_GridOneRecordUpdate(benchmark::State &state)
{
    GridBenchData &data = GridBenchFilled();
    GridBenchGrid g(data);
    GridBenchEdits(state, data);
}
BENCHMARK(BM_GridOneRecordUpdate)->Unit(benchmark::kMicrosecond);

// The same edits without a grid listening: what the edit itself costs.
void BM_GridOneRecordUpdateNoGrid(benchmark::State &state)
{
    GridBenchEdits(state, GridBenchFilled());
}
BENCHMARK(BM_GridOneRecordUpdateNoGrid)->Unit(benchmark::kMicrosecond);

void BM_GridOneScreen(benchmark::State &state)
{
    GridBenchData &data = GridBenchFilled();
    GridBenchGrid g(data);
    TGridModel &m = g.grid.Model();
    int chars = 0;
    for (auto _ : state) {
        for (int row = 0; row < 40; ++row)
            for (int column = 0; column < m.ColumnCount(); ++column)
                if (m.Columns(column)->Visible)
                    chars += m.data(m.index(row, column), Qt::DisplayRole).toString().size();
    }
    benchmark::DoNotOptimize(chars);
}
BENCHMARK(BM_GridOneScreen)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
