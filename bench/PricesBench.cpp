// Pricing a 30-night stay with 1,500 tariff rows in the table: the price of
// each night from the row valid on that night (25 rooms, two priced fields,
// 30 valid-from dates each).
#include "../tests/orders/PricesFixture.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr TDateTime PricesBenchJan1 = 45292; // 2024-01-01
constexpr int PricesBenchRooms = 25;
constexpr int PricesBenchDates = 30;
constexpr int PricesBenchNights = 30;

// 25 rooms × 2 fields × 30 dates: 1,500 rows, in no order of date.
struct PricesBenchDataBase : PricesFixture::PricesDataBase {
    PricesBenchDataBase()
    {
        for (int d = 0; d < PricesBenchDates; ++d)
            for (int r = 0; r < PricesBenchRooms; ++r)
                for (TTlmField *field : {static_cast<TTlmField *>(rooms->Price),
                                         static_cast<TTlmField *>(rooms->HourPrice)})
                    AddPrice(field, QStringLiteral("R%1").arg(r),
                             PricesBenchJan1 + 12 * ((d * 17) % PricesBenchDates),
                             1000.0 + 10 * r + d);
    }
};

void BM_PriceThirtyNights(benchmark::State &AState)
{
    PricesBenchDataBase db;
    const TID room = QStringLiteral("R7");
    const TDateTime from = PricesBenchJan1 + 100;
    double total = 0;
    for (auto _ : AState) {
        for (int night = 0; night < PricesBenchNights; ++night)
            total += VarToFloatOrZero(db.rooms->Price
                         ->ValueOnDateInDaysPeriod(room, from, from + PricesBenchNights,
                                                   from + night));
        benchmark::DoNotOptimize(total);
    }
    AState.counters["rows"] = double(db.prices->RecordCount());
}
BENCHMARK(BM_PriceThirtyNights)->Unit(benchmark::kMicrosecond);

} // namespace
