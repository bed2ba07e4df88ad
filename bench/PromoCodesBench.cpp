// Promo codes made from a template: a batch of 10,000 codes from a six-digit
// pattern ("Множество") in a table already holding 50,000 codes of the same
// pattern, against what a user would do instead, making them one at a time
// ("По шаблону"), timed on a sample and scaled per code.
#include "../tests/model/SettingsFixture.h"

#include "base/net/cuDateTimeObject.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unPromoCodesTables.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

constexpr int StoredCodes = 50000;
constexpr int BatchCodes = 10000;
constexpr int SingleSample = 100;

// Both benchmarks work on this one database, so codes made by one are still stored when the other
// runs.
struct BenchCodes {
    ModelDataBase db;
    TPromoCodesTable *codes = nullptr;
    TPromoCodeTemplatesTable *templates = nullptr;
    TID sixDigits;

    BenchCodes()
    {
        RegisterPromoCodesTables();
        db.Make({&PromoCodeTemplatesTable, &PromoCodeRulesTable, &PromoCodesTable}, {ModulePromoCodes});
        codes = static_cast<TPromoCodesTable *>(PromoCodesTable);
        templates = static_cast<TPromoCodeTemplatesTable *>(PromoCodeTemplatesTable);
        sixDigits = AddRecord(templates, [&] {
            templates->NameField()->SetValue(QStringLiteral("Шесть цифр"));
            // Six digits allow 1,000,000 different codes, so with 50,000 stored about one random
            // draw in twenty hits a code already taken.
            templates->MacroName()->SetValue(QStringLiteral("{RND}{RND}{RND}{RND}{RND}{RND}"));
        });
        Batch(StoredCodes);
    }
    // The template must be located first, since the codes are made from the table's current
    // record. Written is emptied after each run so that its entries don't pile up into the next.
    TIDs Batch(int ACount)
    {
        db.BeginTransaction(etpNormal);
        TTableReadLock lock(templates);
        templates->Locate(sixDigits);
        const TIDs ids = codes->AddManyByCurrentTemplate(ACount);
        db.EndTransaction();
        db.Written.clear();
        return ids;
    }
    // One transaction and one Locate serve the whole sample, so their cost is spread over ACount
    // codes rather than paid for each.
    void OneByOne(int ACount)
    {
        db.BeginTransaction(etpNormal);
        TTableReadLock lock(templates);
        templates->Locate(sixDigits);
        for (int i = 0; i < ACount; ++i)
            codes->AddByCurrentTemplate();
        db.EndTransaction();
        db.Written.clear();
    }
};

// The static is built on the first call, which both benchmarks make before their timed loop, so
// the filling with StoredCodes is not timed.
BenchCodes &Filled()
{
    static BenchCodes bench;
    return bench;
}

// Stays 0 when the batch benchmark is filtered out; the ratio is then not reported.
double gBatchPerCodeUs = 0;

void BM_TenThousandCodesInOneBatch(benchmark::State &state)
{
    BenchCodes &b = Filled();
    const int before = b.codes->RecordCount();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const TIDs ids = b.Batch(BatchCodes);
        const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
        gBatchPerCodeUs = spent.count() / BatchCodes;
        benchmark::DoNotOptimize(ids.size());
    }
    state.counters["stored before"] = before;
    state.counters["made"] = b.codes->RecordCount() - before;
}
// One iteration, because each adds 10,000 codes and the next would face a fuller table.
BENCHMARK(BM_TenThousandCodesInOneBatch)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CodesOneAtATime(benchmark::State &state)
{
    BenchCodes &b = Filled();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        b.OneByOne(SingleSample);
        const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
        // For example, 200 ms for 100 codes is 2,000 us each; against a batch at 50 us per code
        // the ratio is 40.
        const double perCode = spent.count() / SingleSample;
        state.counters["one code us"] = perCode;
        if (gBatchPerCodeUs > 0)
            state.counters["per code vs batch"] = perCode / gBatchPerCodeUs;
    }
}
// Registered after the batch, whose per-code time it divides by.
BENCHMARK(BM_CodesOneAtATime)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
