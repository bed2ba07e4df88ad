// The count of unprocessed orders while orders are posted: 1,000 orders
// posted one by one (each its own update cycle, so the table tells its
// change after each) into a table of 100,000 orders with the count watched,
// against counting by a walk over every order after each post.
#include "../tests/model/CashboxFixture.h"

#include "base/values/cuDateTime.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

constexpr int UnprBenchOrders = 100000;
constexpr int UnprBenchPosts = 1000;
constexpr int UnprBenchChunk = 1000;

struct UnprBenchData {
    CashboxDataBase db;
    TOrdersTable *orders = db.orders;
    TID room = db.RoomOf(QStringLiteral("B1"));
    int next = 0;

    // One order; every twentieth is unprocessed, each fifth of those shares
    // its key with the one before.
    void AppendOrder()
    {
        const int i = next++;
        orders->Append();
        orders->Key()->SetValue(
            QStringLiteral("%1").arg(i - (i % 100 == 40 ? 20 : 0) + 1, 6, 10, QLatin1Char('0')));
        orders->State()->SetValue(i % 20 == 0 ? osUnprocessed : i % 5);
        const TDateTime from = EncodeDate(2024, 1, 1) + (i % 700) / 2;
        orders->DateFrom()->SetValue(from);
        orders->DateTo()->SetValue(from + 1 + i % 9);
        orders->Locations()->SetValue({room});
        orders->Post();
    }

    UnprBenchData()
    {
        for (int done = 0; done < UnprBenchOrders; done += UnprBenchChunk) {
            db.BeginTransaction(etpNormal);
            orders->BeginUpdate();
            for (int i = 0; i < UnprBenchChunk; ++i)
                AppendOrder();
            orders->EndUpdate(false);
            db.EndTransaction();
            db.Written.clear();
            db.Log.clear();
        }
        orders->SetWatchUnprocessedCount(true);
    }

    // APosts orders, each in its own update cycle; ARecount walks every
    // order after each, as counting without the kept keys would.
    void Post(int APosts, bool ARecount)
    {
        db.BeginTransaction(etpNormal);
        for (int i = 0; i < APosts; ++i) {
            orders->BeginUpdate();
            AppendOrder();
            orders->EndUpdate(false);
            if (ARecount)
                orders->SetWatchUnprocessedCount(true);
        }
        db.EndTransaction();
        db.Written.clear();
        db.Log.clear();
    }
};

UnprBenchData &UnprBenchFilled()
{
    static UnprBenchData data;
    return data;
}

double gUnprWatchedPerPost = 0;

void BM_PostOrdersWithTheCountWatched(benchmark::State &state)
{
    UnprBenchData &b = UnprBenchFilled();
    int changes = 0;
    b.orders->OnUnprocessedCountChange = [&](TOrdersTable *) { ++changes; };
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        b.Post(UnprBenchPosts, false);
        gUnprWatchedPerPost =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count() /
            UnprBenchPosts;
    }
    b.orders->OnUnprocessedCountChange = {};
    state.counters["orders"] = b.orders->RecordCount();
    state.counters["unprocessed"] = b.orders->UnprocessedCount();
    state.counters["changes"] = changes;
    state.counters["us_per_post"] = gUnprWatchedPerPost;
}
BENCHMARK(BM_PostOrdersWithTheCountWatched)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same posts counted by a walk over all orders after each (100 posts,
// the figure per post compares).
void BM_PostOrdersCountingByAWalk(benchmark::State &state)
{
    UnprBenchData &b = UnprBenchFilled();
    constexpr int posts = UnprBenchPosts / 10;
    double perPost = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        b.Post(posts, true);
        perPost =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count() /
            posts;
    }
    state.counters["us_per_post"] = perPost;
    if (gUnprWatchedPerPost > 0)
        state.counters["walk_vs_kept"] = perPost / gUnprWatchedPerPost;
}
BENCHMARK(BM_PostOrdersCountingByAWalk)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
