// The warehouse's recount: 100,000 receipts of 200 goods (a quarter held by
// employees, a tenth written off or sold) counted into the stock rows. The
// goal is at most 50 ms; a plain walk that reads every receipt through the
// table's current record is timed beside it in the same run.
#include "BenchTiming.h"
#include "../tests/backoffice/DepotFixture.h"
#include "backoffice/services/unDepotStock.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>

namespace
{

constexpr int DrbReceipts = 100000;
constexpr int DrbGoods = 200;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    DepotDataBase db;
    TIDs goods;
    for (int g = 0; g < DrbGoods; ++g)
        goods << db.AddService(QStringLiteral("Товар %1").arg(g));
    const TID anna = db.AddEmployee(QStringLiteral("Смирнова Анна"));
    TDepotInstsTable *depot = db.depot;
    for (int done = 0; done < DrbReceipts; done += 1000) {
        db.BeginTransaction(etpNormal);
        depot->BeginUpdate();
        for (int i = done; i < done + 1000; ++i) {
            depot->Append();
            depot->Service()->SetValue(goods[i % DrbGoods]);
            depot->State()->SetAsVariant(TVariant(i % 10 == 0 ? int(disWrittenOff) : int(disInStock)));
            depot->Count()->SetValue(1 + i % 7);
            if (i % 4 == 0)
                depot->Employee()->SetValue(anna);
            depot->Post();
        }
        depot->EndUpdate(false);
        db.EndTransaction();
        db.Written.clear();
        db.Log.clear();
    }
    TDepotStockTable stock;
    stock.CreateIndependentEx(db.services);
    stock.FillStock(DepotToday);
    const double recount = BenchBestMs(5, [&] { stock.Recount(depot); });
    double sum = 0;
    const double walk = BenchBestMs(5, [&] {
        TTableReadLock lock(depot);
        sum = 0;
        for (depot->First(); !depot->Eof(); depot->Next())
            sum += depot->Count()->Value();
    });
    std::printf("receipts %d, goods %d: recount %.1f ms (goal <= 50), plain walk of the counts "
                "%.1f ms, ratio %.2f\n",
                DrbReceipts, DrbGoods, recount, walk, recount / walk);
    return recount <= 50 ? 0 : 1;
}
