// Internal suggestions as the record window asks for them after each pause in
// typing (550 ms): a name and a city, each time with an empty cache, so the
// dictionaries are scanned every time.
#include "forms/binds/unSuggestions.h"

#include <benchmark/benchmark.h>

static void SuggBenchNames(benchmark::State &AState)
{
    TInternalSuggestions source;
    TSuggestionList list;
    SuggestNames(&source, QStringLiteral("Иванов И"), list); // loads the dictionaries
    for (auto _ : AState) {
        ClearSuggestionsCache();
        SuggestNames(&source, QStringLiteral("Иванов И"), list);
        SuggestNames(&source, QStringLiteral("Петрова Анна Ив"), list);
        benchmark::DoNotOptimize(list.size());
    }
}
BENCHMARK(SuggBenchNames)->Unit(benchmark::kMicrosecond);

static void SuggBenchCities(benchmark::State &AState)
{
    TInternalSuggestions source;
    TSuggestionList list;
    SuggestCities(&source, {}, {}, QStringLiteral("ар"), list);
    for (auto _ : AState) {
        ClearSuggestionsCache();
        // Every city of the country, both passes.
        SuggestCities(&source, {}, {}, QStringLiteral("ар"), list);
        SuggestCities(&source, QStringLiteral("Россия"), QStringLiteral("Московская обл"),
                      QStringLiteral("кр"), list);
        benchmark::DoNotOptimize(list.size());
    }
}
BENCHMARK(SuggBenchCities)->Unit(benchmark::kMicrosecond);
