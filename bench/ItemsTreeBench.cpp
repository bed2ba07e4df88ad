// Items tree: building the tree of 500 and of 2,000 rooms (apartments of
// four rooms) and filling it with the orders of a month and of two years,
// out of 20,000 orders of one to fourteen nights on one or two rooms, a tenth
// of them continuing an earlier part, with guests for the gender modes. The
// apartments are made in a shuffled order, as a hotel grows.
#include "../tests/orders/OrdersFixture.h"
#include "model/settings/unItemsTree.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>

namespace
{

constexpr TDateTime kStart = 45292; // 2024-01-01

struct TreeBenchDataBase : OrdersDataBase {
    explicit TreeBenchDataBase(int ARooms)
    {
        QRandomGenerator random(42);
        TIDs guests, items;
        BeginTransaction(etpNormal);
        for (int i = 0; i < 40; ++i)
            guests.append(AddClient(i % 4 == 3 ? 0 : 1 + i % 2));
        EndTransaction();
        std::vector<int> flats(size_t(ARooms / 4));
        std::iota(flats.begin(), flats.end(), 0);
        std::shuffle(flats.begin(), flats.end(), std::mt19937(42));
        for (const int flat : flats) {
            const TID owner = AddRoom(QStringLiteral("Квартира %1").arg(flat));
            for (int room = 0; room < 4; ++room)
                items.append(AddRoom(QStringLiteral("Комната %1.%2").arg(flat).arg(room), owner,
                                     room % 2 == 0 ? gmAutomatic : gmMixed));
        }

        TID previous;
        for (int done = 0; done < 20000; done += 1000) {
            BeginTransaction(etpNormal);
            orders->BeginUpdate();
            for (int i = done; i < done + 1000; ++i) {
                const TDateTime from = kStart + random.bounded(730) + 0.5;
                TIDs locations{items[random.bounded(int(items.size()))]};
                if (i % 5 == 0)
                    locations.append(items[random.bounded(int(items.size()))]);
                orders->Append();
                SetOrder({locations,
                          from,
                          from + 1 + random.bounded(14),
                          i % 20 == 0 ? osCancelled : osLiving,
                          {guests[random.bounded(40)], guests[random.bounded(40)]},
                          i % 97 == 0,
                          i % 10 == 0 ? previous : TID()});
                orders->Post();
                previous = orders->Cur();
            }
            orders->EndUpdate(false);
            EndTransaction();
            Written.clear();
            Log.clear();
        }
    }
};

// One database at a time (each registers itself as the open one).
TreeBenchDataBase &Data(int ARooms)
{
    static std::unique_ptr<TreeBenchDataBase> data;
    static int rooms = 0;
    if (!data || rooms != ARooms) {
        data.reset();
        data = std::make_unique<TreeBenchDataBase>(ARooms);
        rooms = ARooms;
    }
    return *data;
}

void BM_BuildSorted(benchmark::State &state)
{
    Data(int(state.range(0)));
    for (auto _ : state) {
        TItemsTree tree;
        tree.Build(kStart + 100, TID(), true);
        benchmark::DoNotOptimize(tree.LeafCount());
    }
}
BENCHMARK(BM_BuildSorted)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_BuildAndFillMonth(benchmark::State &state)
{
    Data(int(state.range(0)));
    for (auto _ : state) {
        TItemsTree tree;
        tree.Build(kStart + 100, TID(), true);
        tree.FillState(TItemsTreeFillOptions(itfoStartedIsOccupied) | itfoCalcActualGenderMode,
                       {kStart + 100, kStart + 131});
        benchmark::DoNotOptimize(tree.FirstSub());
    }
}
BENCHMARK(BM_BuildAndFillMonth)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_BuildAndFillAllOrders(benchmark::State &state)
{
    Data(int(state.range(0)));
    for (auto _ : state) {
        TItemsTree tree;
        tree.Build(0, TID(), false);
        tree.FillState(TItemsTreeFillOptions(itfoCalcActualGenderMode), {});
        benchmark::DoNotOptimize(tree.FirstSub());
    }
}
BENCHMARK(BM_BuildAndFillAllOrders)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
