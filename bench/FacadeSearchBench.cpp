// The global search over 100,000 clients (name, phone and notes take part):
// a text found in few records, a text found nowhere (every field of every
// record is tried) and phone digits.
#include "../tests/engine/TlmTableFixture.h"
#include "engine/tables/unTlmTableFacade.h"

#include <benchmark/benchmark.h>

namespace
{

// Times FacadeSearch on one table of generated clients, with a different set of texts in each
// benchmark. Every benchmark passes its texts to Run, which takes the shared table from Data() and
// repeats the search. The first call to Data() builds the table and later code only searches it,
// so the benchmarks do not depend on their order.
constexpr int RecordCount = 100000;

class BenchClients : public TTlmTable
{
public:
    TTlmPhoneField *Phone = nullptr;

protected:
    void CreateFields() override
    {
        AddNameField({}, {foUseInFacadeSearch});
        Phone = AddPhoneField(QStringLiteral("Phone"), QStringLiteral("Телефон"),
                              {foUseInFacadeSearch});
        AddNotesField({foUseInFacadeSearch});
    }
};

struct BenchSearch {
    FakeDataBase db;
    // Has to stay declared after db, because its initializer calls db.Add.
    BenchClients *clients = db.Add<BenchClients>(QStringLiteral("Clients"), QStringLiteral("C"));

    BenchSearch()
    {
        static const char *const names[] = {"Иванов", "Петрова", "Сидоренко", "Кузнецов",
                                            "Смирнова", "Попов", "Васильев", "Морозова"};
        clients->IncRefCount();
        // The inner loop writes full batches of 1000, so RecordCount must stay a multiple of 1000
        // or the last batch would overshoot it.
        for (int done = 0; done < RecordCount; done += 1000) {
            db.BeginTransaction(etpNormal);
            clients->BeginUpdate();
            for (int i = done; i < done + 1000; ++i) {
                clients->Append();
                // Every number ending in 4242 gets Сидоренко (4242 % 8 = 2), since 10000 is a
                // multiple of 8; BM_SearchName relies on this pairing.
                clients->NameField()->SetValue(QString::fromUtf8(names[i % 8]) + u' ' +
                                               QString::number(i));
                // Record 1234 gets "+7 (934) 234-70-77", as 1234 % 97 = 70 and 1234 % 89 = 77;
                // BM_SearchPhoneDigits looks for these digits without the +7.
                clients->Phone->SetValue(QStringLiteral("+7 (9%1) %2-%3-%4")
                                             .arg(i % 100, 2, 10, QLatin1Char('0'))
                                             .arg(i % 1000, 3, 10, QLatin1Char('0'))
                                             .arg(i % 97, 2, 10, QLatin1Char('0'))
                                             .arg(i % 89, 2, 10, QLatin1Char('0')));
                if (i % 3 == 0)
                    clients->Notes()->SetValue(
                        QStringLiteral("Просит номер с видом на море, заезд после обеда, %1")
                            .arg(i));
                clients->Post();
            }
            clients->EndUpdate(false);
            db.EndTransaction();
            db.Written.clear();
            db.Log.clear();
        }
    }
    // The body runs before the members are destroyed, so the table is released while db still
    // exists.
    ~BenchSearch() { clients->DecRefCount(); }
};

BenchSearch &Data()
{
    static BenchSearch data;
    return data;
}

void Run(benchmark::State &state, const TFacadeSearchTexts &ATexts)
{
    // Taken before the loop, so that building the table is not timed.
    BenchSearch &d = Data();
    size_t found = 0;
    for (auto _ : state) {
        TFacadeSearchResultItems items;
        d.clients->FacadeSearch(ATexts, items);
        found = items.size();
        benchmark::DoNotOptimize(items);
    }
    state.counters["records"] = RecordCount;
    state.counters["found"] = double(found);
}

void BM_SearchName(benchmark::State &state)
{
    // The second text is the first one typed on the same keys in the Latin layout.
    Run(state, {QStringLiteral("сидоренко 4242"), QStringLiteral("cbljhtyrj 4242"), QString(),
                QStringLiteral("сидоренко 4242")});
}
BENCHMARK(BM_SearchName)->Unit(benchmark::kMillisecond);

void BM_SearchNothing(benchmark::State &state)
{
    Run(state, {QStringLiteral("нет такого"), QStringLiteral("ytn nfrjuj"), QString(),
                QStringLiteral("нет такого")});
}
BENCHMARK(BM_SearchNothing)->Unit(benchmark::kMillisecond);

void BM_SearchPhoneDigits(benchmark::State &state)
{
    const QString digits = QStringLiteral("9342347077");
    Run(state, {digits, digits, digits, QString()});
}
BENCHMARK(BM_SearchPhoneDigits)->Unit(benchmark::kMillisecond);

} // namespace
