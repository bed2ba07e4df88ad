// The start page's recount over 100,000 orders, against counting each
// button by its grid filters (five filtered passes); and the document watch
// over 30,000 clients and 100,000 orders: its first run, and a run when
// nothing is due.
#include "BenchTiming.h"
#include "../tests/orders/BusinessFixture.h"

#include "backoffice/sections/unPersonDocumentLimitsWatchView.h"
#include "backoffice/sections/unSummaryCounts.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unGridFilters.h"

#include <QApplication>

#include <chrono>
#include <cstdio>

namespace
{

constexpr int SbOrders = 100000;
constexpr int SbClients = 30000;
constexpr TDateTime SbToday = 46091; // 2026-03-10

// Noon of SbToday: a TDateTime counts days, with the time as the fraction. The recount is handed
// SbToday as an argument but the watch's Process takes no date, so this clock is installed before
// the database and the watch are made.
TDateTime SbClock()
{
    return SbToday + 0.5;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TDateTimeObject::Instance().SetMachineClock(&SbClock);
    TIntegerDynArray modules = BusinessModules();
    modules << ModuleDocumentLimitsWatchView << 22;
    BusinessDataBase db(modules);
    TIDs clients;
    // Batches of 1,000, one transaction each. The inner loop has no upper check of its own, so
    // SbClients must stay a multiple of 1,000, as must SbOrders below.
    for (int done = 0; done < SbClients; done += 1000) {
        db.BeginTransaction(etpNormal);
        db.clients->BeginUpdate();
        for (int i = done; i < done + 1000; ++i) {
            db.clients->Append();
            db.clients->NameField()->SetValue(QStringLiteral("Клиент %1").arg(i));
            // Every tenth a foreigner; documents spread over three months.
            db.clients->IsForeign()->SetValue(i % 10 == 0);
            // Runs from 10 days before SbToday to 79 days after it, so some passports have already
            // expired.
            db.clients->PassportTo()->SetValue(SbToday - 10 + i % 90);
            if (i % 10 == 0)
                db.clients->VisitDocTo()->SetValue(SbToday - 5 + i % 60);
            db.clients->Post();
            clients << db.clients->Cur();
        }
        db.clients->EndUpdate(false);
        db.EndTransaction();
        db.Written.clear();
    }
    for (int done = 0; done < SbOrders; done += 1000) {
        db.BeginTransaction(etpNormal);
        db.orders->BeginUpdate();
        for (int i = done; i < done + 1000; ++i) {
            db.orders->Append();
            db.orders->State()->SetValue(i % 7);
            // The integer division gives two neighbouring orders the same start, from 300 days
            // before SbToday to 49 after. For i = 600 and 601 it is SbToday itself. As 700 is a
            // multiple of 7, a given start day always gets the same two states, here 5 and 6.
            const TDateTime from = SbToday - 300 + (i % 700) / 2;
            db.orders->DateFrom()->SetValue(from);
            db.orders->DateTo()->SetValue(from + 1 + i % 9);
            db.orders->Places()->SetValue(1 + i % 3);
            // 7 shares no factor with 30,000, so the step reaches every client, each getting three
            // or four orders.
            db.orders->Clients()->SetValue({clients[(i * 7) % SbClients]});
            db.orders->Post();
        }
        db.orders->EndUpdate(false);
        db.EndTransaction();
        db.Written.clear();
    }

    TSummaryCounts counts;
    std::array<std::unique_ptr<TGridFilters>, SummaryButtonCount> filters;
    for (auto &f : filters) {
        f = std::make_unique<TGridFilters>();
        f->SetTable(db.orders);
    }
    // Filling the filters is part of the timed recount, and it also prepares them for the filtered
    // passes below, which must therefore come second. Both calls take the same 3 and 1, or the two
    // totals would not be comparable.
    const double recount = BenchBestMs(5, [&] {
        counts = CountSummaryOrders(db.orders, SbToday, 3, 1);
        for (int b = 0; b < SummaryButtonCount; ++b)
            FillSummaryFilters(db.orders, b, 3, 1, *filters[size_t(b)]);
    });
    int byFilters = 0;
    const double filtered = BenchBestMs(3, [&] {
        // Reset on each repetition, otherwise the total would add up over the runs and no longer
        // match the recount.
        byFilters = 0;
        TTableReadLock lock(db.orders);
        for (int b = 0; b < SummaryButtonCount; ++b)
            for (int i = 0; i < db.orders->RecordCount(); ++i) {
                db.orders->SetCurrentRecordIndex(i);
                byFilters += filters[size_t(b)]->CurrentAccepted() ? 1 : 0;
            }
    });
    // An order that fits several buttons counts once for each, here as in byFilters; only the
    // totals are compared.
    int counted = 0;
    for (int v : counts.Values)
        counted += v;
    std::printf("orders %d: recount %.1f ms (goal <= 50), counting by the buttons' grid filters %.1f ms, "
                "ratio %.2f (%d and %d counted)\n",
                SbOrders, recount, filtered, filtered / recount, counted, byFilters);

    TPersonDocumentLimitsWatchView watch;
    watch.CreateEx(nullptr, nullptr);
    // Timed by hand and once, because a repeat would no longer be a first run.
    auto start = std::chrono::steady_clock::now();
    watch.Process();
    const double first =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double idle = BenchBestMs(20, [&] { watch.Process(); });
    std::printf("watch over %d clients and %d orders: first run %.1f ms (goal <= 1000), %d warned, "
                "%d marked; nothing due %.4f ms (goal <= 1), %d runs\n",
                SbClients, SbOrders, first, int(watch.WarnClients().size()), watch.WriteCount(), idle,
                watch.RunCount());
    // The exit code is 0 only when all three time goals are met and both totals agree.
    return recount <= 50 && first <= 1000 && idle <= 1 && counted == byFilters ? 0 : 1;
}
