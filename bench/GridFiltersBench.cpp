// Grid filters: one pass of a filter over the 100,000 records of a table, as
// a grid fill does. An all-words string filter on the name, a custom-period
// date filter on the birthday and a reference filter on the parent reference;
// items_per_second is records tested per second.
#include "../tests/engine/TlmTableFixture.h"
#include "base/values/cuDateTime.h"
#include "engine/services/unGridFilters.h"

#include <benchmark/benchmark.h>

namespace
{

// Measures how fast different grid filters test records, without a grid. Each benchmark puts one
// filter into a TGridFilters and hands it to RunFilter, which walks the whole shared table and
// counts the accepted records. The table comes from Filled(), which fills it on the first call,
// before any timing starts, and the benchmarks only read it.
constexpr int RecordCount = 100000;

struct FilterTables : ClientsDataBase {
    TIDs ids;

    void Fill()
    {
        const QStringList words = {"Иван", "Пётр", "Мария", "Hotel", "Север", "Юг", "Дом"};
        for (int done = 0; done < RecordCount; done += 1000) {
            db.BeginTransaction(etpNormal);
            clients->BeginUpdate();
            for (int i = done; i < done + 1000; ++i) {
                clients->Append();
                // The word pairs repeat every 49 records. Record 44 is "Мария 44 Дом" and record
                // 20 is "Дом 20 Мария", so two names in each full cycle hold both words of
                // BM_StringFilterAllWords.
                clients->NameField()->SetValue(words[i % 7] + QStringLiteral(" %1 ").arg(i) +
                                               words[(i / 7) % 7]);
                // The day stops at 28, so the date is valid in every month. Years run from 1950 to
                // 2009, and 10 of every 60 records fall into the period of BM_DateFilter.
                clients->Birthday->SetValue(EncodeDate(1950 + i % 60, 1 + i % 12, 1 + i % 28));
                // Record 0 has no parent. Records 1 to 50 get record 0 (i % i = 0), and later ones
                // cycle through the first 50: record 120 gets record 20. A parent is always an
                // earlier record, so no cycles arise.
                if (!ids.isEmpty())
                    clients->Parent->SetValue(ids[i % qMin(qsizetype(50), ids.size())]);
                clients->Post();
                ids.append(clients->Cur());
            }
            clients->EndUpdate(false);
            db.EndTransaction();
            db.Written.clear();
            db.Log.clear();
        }
    }
};

FilterTables &Filled()
{
    static FilterTables tables;
    // An empty ids list marks the table as not yet filled, so Fill runs only once.
    if (tables.ids.isEmpty())
        tables.Fill();
    return tables;
}

// Tests every record once per iteration.
void RunFilter(benchmark::State &state, TGridFilters &AFilters)
{
    TTlmTable *t = Filled().clients;
    int accepted = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter shows the records accepted in one pass and not their
        // sum.
        accepted = 0;
        // CurrentAccepted takes no record: it tests the one the table stands on, so the filters
        // must be set on fields of this same table.
        t->BeginRead();
        for (t->First(); !t->Eof(); t->Next())
            accepted += AFilters.CurrentAccepted() ? 1 : 0;
        t->EndRead();
    }
    state.SetItemsProcessed(state.iterations() * RecordCount);
    state.counters["accepted"] = accepted;
}

void BM_StringFilterAllWords(benchmark::State &state)
{
    FilterTables &tables = Filled();
    TGridFilters filters;
    auto *f = new TStringGridFilter(gfkUser);
    f->SetField(tables.clients->NameField());
    f->SetOptions(sgfoContainsAllWords);
    f->SetText(QStringLiteral("мария дом"));
    filters.AddFilter(f);
    RunFilter(state, filters);
}
BENCHMARK(BM_StringFilterAllWords)->Unit(benchmark::kMillisecond);

void BM_DateFilter(benchmark::State &state)
{
    FilterTables &tables = Filled();
    TGridFilters filters;
    filters.Add(tables.clients->Birthday,
                TDatePeriod{EncodeDate(1970, 1, 1), EncodeDate(1979, 12, 31)}, gfkUser);
    RunFilter(state, filters);
}
BENCHMARK(BM_DateFilter)->Unit(benchmark::kMillisecond);

void BM_RefFilter(benchmark::State &state)
{
    FilterTables &tables = Filled();
    TGridFilters filters;
    filters.Add(tables.clients->Parent, tables.ids.mid(0, 5), gfkUser, agfmInclude);
    RunFilter(state, filters);
}
BENCHMARK(BM_RefFilter)->Unit(benchmark::kMillisecond);

} // namespace
