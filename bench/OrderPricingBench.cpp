// Pricing orders from the tariffs: 5,000 tariff rows stored, a room type
// with a weekday tariff and a "7 or more nights" condition, an agent's 10 %
// discount; the calculator renews the use of locations, the services and the
// promo codes. A 30-night order of one room, of ten rooms, and a 24-hour
// hourly stay. For comparison, the day prices of the 30 nights asked of the
// rooms table one by one (each reading and parsing the tariff again).
#include "../tests/orders/PricingFixture.h"

#include "orders/pricing/unOrderCalculator.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

constexpr int TariffRows = 5000;
constexpr TDateTime BenchArrival = BookingToday;

struct BenchPricing {
    PricingDataBase db;
    TIDs rooms;
    std::unique_ptr<TOrderCalcTable> calc;

    BenchPricing()
    {
        const TID type = db.AddType(QStringLiteral("Комфорт"));
        TPricesTableDateItem tariff;
        tariff.Week = true;
        for (int day = 1; day <= 7; ++day)
            tariff.WeekValues[size_t(day)] = TVariant(day >= 6 ? 4000.0 : 3000.0);
        TPricesTableValueItem *week = tariff.AddValueItem();
        week->Kind = pikMoreThanPieces;
        week->Pieces = 7;
        week->Value = TVariant(-10.0);
        week->ValueIsPercent = true;
        db.SetTariff(db.types, db.types->PricePerDayField(0), type, BenchArrival - 400,
                     tariff.AsPackedString());
        for (int i = 0; i < 10; ++i)
            rooms << db.AddRoom(QString::number(101 + i), 2, type);
        // Tariffs of other records and fields, valid from dates over a year.
        db.BeginTransaction(etpNormal);
        TPricesTable *prices = db.prices;
        prices->BeginUpdate();
        for (int i = 0; i < TariffRows; ++i) {
            prices->Append();
            prices->TableAndFieldName()->SetValue(
                TPricesTable::GetTableAndFieldName(db.rooms, db.rooms->PricePerDayField(i % 5)));
            prices->RefID()->SetValue(QStringLiteral("OTHER%1").arg(i % 500));
            prices->ValueActualFrom()->SetValue(BenchArrival - 365 + i % 365);
            prices->PeriodValues()->SetValue(PricingDataBase::Packed(1000 + i % 700));
            prices->Post();
        }
        prices->EndUpdate(false);
        db.EndTransaction();
        db.SetTariff(db.types, db.types->PricePerHourField(0), type, BenchArrival - 400,
                     PricingDataBase::Packed(300));
        calc = std::make_unique<TOrderCalcTable>();
        calc->CreateIndependent({});
    }

    TOrderCalcParams Params(int ARooms, TDateTimePeriod APeriod, int ATimeMode)
    {
        TOrderCalcParams p;
        p.Items = rooms.mid(0, ARooms);
        p.Places = ARooms;
        p.Period = APeriod;
        p.PeriodIncludeBindedOrders = APeriod;
        p.TimeMode = ATimeMode;
        p.PromouterDiscount = 10;
        return p;
    }
};

BenchPricing &Fixture()
{
    static BenchPricing fixture;
    return fixture;
}

void Run(benchmark::State &AState, int ARooms, TDateTimePeriod APeriod, int ATimeMode)
{
    BenchPricing &f = Fixture();
    const TOrderCalcParams params = f.Params(ARooms, APeriod, ATimeMode);
    TOrderCalculator calculator(f.calc.get());
    for (auto _ : AState) {
        calculator.Execute({nucLiving, nucServices, nucPromoCodes}, params);
        benchmark::DoNotOptimize(f.calc->RecordCount());
    }
}

void BM_Order30Nights(benchmark::State &AState)
{
    Run(AState, 1, {BenchArrival + 0.6, BenchArrival + 30.5}, 0);
}
BENCHMARK(BM_Order30Nights)->Unit(benchmark::kMicrosecond);

void BM_Order10Rooms30Nights(benchmark::State &AState)
{
    Run(AState, 10, {BenchArrival + 0.6, BenchArrival + 30.5}, 0);
}
BENCHMARK(BM_Order10Rooms30Nights)->Unit(benchmark::kMicrosecond);

void BM_Order24Hours(benchmark::State &AState)
{
    Run(AState, 1, {BenchArrival + 0.5, BenchArrival + 1.5}, 1);
}
BENCHMARK(BM_Order24Hours)->Unit(benchmark::kMicrosecond);

// The 30 day prices asked of the rooms table night by night.
void BM_RoomsTablePerNight30(benchmark::State &AState)
{
    BenchPricing &f = Fixture();
    TRoomsTable *rooms = f.db.rooms;
    rooms->Locate(f.rooms.first());
    for (auto _ : AState)
        for (int night = 0; night < 30; ++night)
            benchmark::DoNotOptimize(rooms->ActualPricePerDayForCurrentRoom(
                0, BenchArrival + night, BenchArrival, BenchArrival + 29));
}
BENCHMARK(BM_RoomsTablePerNight30)->Unit(benchmark::kMicrosecond);

} // namespace
