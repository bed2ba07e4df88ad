// The paths that price a stay again and store its sum on every part, over
// 5,000 orders with their lines (every fifth with a fixed discount): the
// orders grid's recalculation of 300 orders, the prolongation of 300 orders
// by the tariff of the added day, and 300 splits. Each round is one
// transaction, as the grid's commands run them.
#include "../tests/orders/PricingFixture.h"
#include "BenchTiming.h"

#include "orders/operations/unOrdersProlong.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr int OpbOrders = 5000;
constexpr int OpbWorked = 300;

struct OpbData {
    PricingDataBase db{{ModuleOrdersProlong}};
    TIDs rooms, orders;

    OpbData()
    {
        for (int i = 0; i < 20; ++i) {
            rooms << db.AddRoom(QString::number(101 + i));
            db.SetDayPrice(rooms.last(), 1000 + 10 * i);
        }
        orders = AddOrders(OpbOrders, 0);
    }
    // Stays of 2 to 6 nights with their lines and their price, made as a
    // calculation would have made them.
    TIDs AddOrders(int ACount, int AFrom)
    {
        TIDs made;
        db.InTransaction([&] {
            TTableUpdateLock ordersLock(db.orders, false), linesLock(db.living, false);
            for (int i = AFrom; i < AFrom + ACount; ++i) {
                const int nights = 2 + i % 5;
                const TID room = rooms[i % rooms.size()];
                const TDateTime from = BookingToday + i % 300;
                db.orders->Append();
                db.orders->State()->SetValue(osLiving);
                db.orders->DateFrom()->SetValue(from);
                db.orders->DateTo()->SetValue(from + nights);
                db.orders->Locations()->SetValue({room});
                db.orders->PriceNumber()->SetValue(0);
                const TMoney day = TMoney::FromInt(1000 + 10 * (i % 20));
                const TMoney discount = i % 5 == 0 ? TMoney::FromInt(500) : TMoney();
                db.orders->Price()->SetValue(TMoney::FromRaw(day.Raw() * nights) - discount);
                db.orders->Post();
                const TID order = db.orders->Cur();
                made << order;
                db.living->Append();
                db.living->OrderID()->SetValue(order);
                db.living->LocationID()->SetValue(room);
                db.living->FromDate()->SetValue(from);
                db.living->Count()->SetValue(1.0);
                db.living->Times()->SetValue(double(nights));
                db.living->Price()->SetValue(day);
                db.living->Post();
                if (discount != TMoney()) {
                    db.living->Append();
                    db.living->OrderID()->SetValue(order);
                    db.living->LivingKind()->SetValue(olkDiscount);
                    db.living->Count()->SetValue(1.0);
                    db.living->Price()->SetValue(-discount);
                    db.living->Post();
                }
            }
        });
        return made;
    }
    template <class F> void OnEach(const TIDs &AOrders, F &&ADo)
    {
        db.InTransaction([&] {
            TTableReadLock lock(db.orders);
            for (const TID &order : AOrders)
                if (db.orders->Locate(order))
                    ADo();
        });
    }
};

OpbData &Data()
{
    static OpbData data;
    return data;
}

void BM_Recalculate300Orders(benchmark::State &AState)
{
    OpbData &d = Data();
    const TIDs worked = d.orders.mid(0, OpbWorked);
    for (auto _ : AState)
        d.OnEach(worked, [&] { d.db.orders->CurrentUpdateCalc(false); });
}
BENCHMARK(BM_Recalculate300Orders)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Prolong300OrdersByTheTariff(benchmark::State &AState)
{
    OpbData &d = Data();
    const TIDs worked = d.orders.mid(OpbWorked, OpbWorked);
    d.OnEach(worked, [&] {
        d.db.orders->Edit();
        d.db.orders->AutoProlong()->SetValue(true);
        d.db.orders->ProlongCalcMode()->SetValue(0);
        d.db.orders->Post();
    });
    for (auto _ : AState)
        d.OnEach(worked, [&] { d.db.orders->ProlongCurrent(1); });
}
BENCHMARK(BM_Prolong300OrdersByTheTariff)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Split300Orders(benchmark::State &AState)
{
    OpbData &d = Data();
    int made = OpbOrders;
    for (auto _ : AState) {
        AState.PauseTiming();
        const TIDs fresh = d.AddOrders(OpbWorked, made);
        made += OpbWorked;
        AState.ResumeTiming();
        d.OnEach(fresh, [&] {
            d.db.orders->SeparateCurrentOrder({d.rooms.first()},
                                              d.db.orders->DateFrom()->Value() + 1);
        });
    }
}
BENCHMARK(BM_Split300Orders)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
