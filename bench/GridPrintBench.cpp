// The cells of a grid's table print, without the office suite: 10,000
// records of 8 columns (texts, numbers, money, a date, a flag) built as the
// word processor and as the spreadsheet gets them (GridPrintCell), beside
// the display texts of the same cells read by hand (AsDisplayText), the
// least a printout can do. The goal is 50 ms per build. Prints the best of
// several runs and the ratio.
#include "../tests/engine/TlmTableFixture.h"
#include "BenchTiming.h"
#include "base/process/cuLog.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/print/unGridPrint.h"

#include <QCoreApplication>

#include <cstdio>
#include <functional>

namespace {

constexpr int PrintBenchRecords = 10000;
constexpr int PrintBenchRuns = 7;

// Columns keeps the fields in the order CreateFields adds them. The fill in main writes by
// position, so a column moved or inserted here needs the same change there, or values land in
// fields of another kind.
class PrintBenchTable : public TTlmTable
{
public:
    TTlmFieldDynArray Columns;

protected:
    void CreateFields() override
    {
        Columns << AddNameField();
        Columns << AddStringField(QStringLiteral("Code"), QStringLiteral("Код"));
        Columns << AddIntegerField(QStringLiteral("Nights"), QStringLiteral("Ночей"), {}, 0, 1000000);
        Columns << AddCurrencyField(QStringLiteral("Price"), QStringLiteral("Цена"));
        Columns << AddCurrencyField(QStringLiteral("Paid"), QStringLiteral("Оплачено"));
        Columns << AddDateField(QStringLiteral("Arrival"), QStringLiteral("Заезд"));
        Columns << AddBooleanField(QStringLiteral("Vip"), QStringLiteral("VIP"));
        Columns << AddMemoField(QStringLiteral("Notes"), QStringLiteral("Примечание"));
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    FakeDataBase db;
    auto *table = db.Add<PrintBenchTable>(QStringLiteral("Stays"), QStringLiteral("S"));
    // Held through the fill and all the timed passes, until the matching DecRefCount before the
    // return.
    table->IncRefCount();
    table->LockLogging();
    db.BeginTransaction(etpNormal);
    table->BeginUpdate();
    for (int i = 0; i < PrintBenchRecords; ++i) {
        table->Append();
        table->Columns[0]->SetAsVariant(TVariant(QStringLiteral("Гость %1").arg(i)));
        // Padded to three digits and repeating after 1000 records: record 7 gets "007", record
        // 1234 gets "234".
        table->Columns[1]->SetAsVariant(TVariant(QStringLiteral("%1").arg(i % 1000, 3, 10, QLatin1Char('0'))));
        table->Columns[2]->SetAsVariant(TVariant(i % 14));
        table->Columns[3]->SetAsVariant(TVariant(TMoney::FromDouble(1234.5 + i)));
        // Records 0, 3, 6 and so on get a zero sum, so the passes meet zero money as well as 1000.
        table->Columns[4]->SetAsVariant(TVariant(TMoney::FromDouble(i % 3 ? 1000.0 : 0.0)));
        // Whole days without a time part; the dates start over after 365 records.
        table->Columns[5]->SetAsVariant(TVariant(45292.0 + i % 365));
        table->Columns[6]->SetAsVariant(TVariant(i % 2 == 0));
        // One record in five has a note, 2,000 in all; the others hold an empty text.
        table->Columns[7]->SetAsVariant(TVariant(i % 5 ? QString() : QStringLiteral("звонить")));
        table->Post();
    }
    table->EndUpdate(false);
    db.EndTransaction();

    std::printf("records: %d x %d columns, best of %d runs\n", PrintBenchRecords,
                int(table->Columns.size()), PrintBenchRuns);
    // Adds up the text lengths of both measurements. Printing it at the end keeps the compiler
    // from dropping the work as unused.
    qint64 sink = 0;
    // One pass over the table under a single read lock. The fields read the current record, so
    // ARecord needs no index. The cost of moving between records falls into both measurements
    // alike.
    auto walk = [&](const std::function<void()> &ARecord) {
        TTableReadLock lock(table);
        for (int r = 0; r < table->RecordCount(); ++r) {
            table->SetCurrentRecordIndex(r);
            ARecord();
        }
    };
    // Measured once, ahead of the loop, and the divisor of the ratio in both rows.
    const double byHand = BenchBestMs(PrintBenchRuns, [&] {
        walk([&] {
            for (TTlmField *f : table->Columns)
                sink += f->AsDisplayText().size();
        });
    });
    for (const auto &[name, spreadsheet] :
         {std::pair{"cells for the word processor", false}, std::pair{"cells for the spreadsheet", true}}) {
        // Made outside the timed lambda, so building the options is not counted.
        const TTlmDisplayValueOptions options = GridPrintDisplayOptions(0, spreadsheet);
        const double ours = BenchBestMs(PrintBenchRuns, [&] {
            walk([&] {
                for (TTlmField *f : table->Columns)
                    sink += GridPrintCell(f, options).Text.size();
            });
        });
        // Ratio above 1 means the cells cost more than the plain texts: 30 ms against 20 ms prints
        // 1.50. The goal is only printed; a slower run still returns 0.
        std::printf("%-32s %8.1f ms (goal: at most 50 ms)   display texts %8.1f ms   ratio %.2f\n",
                    name, ours, byHand, ours / byHand);
    }
    std::printf("(%lld)\n", static_cast<long long>(sink));
    table->DecRefCount();
    return 0;
}
