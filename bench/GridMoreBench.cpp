// The grid's commands over many records, on a table of 100,000 records:
// inverting the selection of a shown grid; fill by value (replace and
// steps) and marking the shown records for the archive, each beside the
// same edits and posts made by hand in one walk of the table (ForEach), the
// least a program can do (with the grid shown alike for the archive). Prints
// the best of several runs and the ratios.
#include "../tests/engine/TlmTableFixture.h"
#include "BenchTiming.h"
#include "base/process/cuLog.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridCore.h"
#include "forms/pickers/unFillByValueRules.h"

#include <QCoreApplication>
#include <QItemSelectionModel>

#include <cstdio>
#include <functional>

namespace {

constexpr int MoreBenchRecords = 100000;
constexpr int MoreBenchRuns = 5;

class MoreBenchTable : public TTlmTable
{
public:
    TTlmStringField *Client = nullptr;
    TTlmIntegerField *Nights = nullptr;

protected:
    void CreateFields() override
    {
        Client = AddStringField(QStringLiteral("Client"), QStringLiteral("Клиент"));
        Nights = AddIntegerField(QStringLiteral("Nights"), QStringLiteral("Ночей"), {}, 0,
                                 100000000);
    }
};

struct MoreBenchData {
    FakeDataBase db;
    MoreBenchTable *table = db.Add<MoreBenchTable>(QStringLiteral("Stays"), QStringLiteral("S"),
                                                   etoArchiving);
    TIDs ids;

    MoreBenchData()
    {
        table->IncRefCount();
        table->LockLogging();
        for (int done = 0; done < MoreBenchRecords; done += 1000) {
            db.BeginTransaction(etpNormal);
            table->BeginUpdate();
            for (int i = done; i < done + 1000; ++i) {
                table->Append();
                table->Client->SetValue(QStringLiteral("Гость %1").arg(i % 997));
                table->Nights->SetValue(i % 14);
                table->Post();
                ids.append(table->Cur());
            }
            table->EndUpdate(false);
            db.EndTransaction();
            db.Written.clear();
        }
        table->UnlockLogging();
    }
    void Forget()
    {
        db.Written.clear();
        db.Log.clear();
    }
};

// The same posts in one walk: the field written by hand.
void MoreBenchByHand(MoreBenchData &AData, const std::function<void(int)> &AWrite)
{
    int i = 0;
    AData.table->ForEach(AData.ids, [&] {
        AData.table->Edit();
        AWrite(i++);
        AData.table->Post();
    });
}

void MoreBenchRatio(const char *AName, double AOurs, double AByHand)
{
    std::printf("%-34s %9.1f ms   by hand %9.1f ms   ratio %.2f\n", AName, AOurs, AByHand,
                AOurs / AByHand);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MoreBenchData data;
    MoreBenchTable *t = data.table;
    std::printf("records: %d, best of %d runs\n", MoreBenchRecords, MoreBenchRuns);

    // Invert selection: a block and scattered records selected.
    {
        TGridCore grid;
        grid.InitializeEx({}, t, {gfoWaitForRecordsFilled}, {}, {}, {});
        grid.SetFormShowing(true);
        const struct {
            const char *Name;
            int Every;
        } selections[] = {{"invert selection (one block)", 0}, {"invert selection (every 100th)", 100}};
        for (const auto &s : selections) {
            TIDs selected;
            for (int i = 0; i < MoreBenchRecords; ++i)
                if (s.Every ? i % s.Every == 0 : (i >= 40000 && i < 41000))
                    selected.append(data.ids[i]);
            const double ms = BenchBestMs(
                MoreBenchRuns, [&] { grid.InvertSelection(); },
                [&] { grid.SetSelectedIDs(selected); });
            std::printf("%-34s %9.1f ms   (goal: at most 50 ms), selected after: %d\n", s.Name, ms,
                        grid.SelectedCount());
        }
        grid.SetFormShowing(false);
    }

    // Fill by value: replace.
    {
        TFillByValueParams replace;
        replace.WriteNewValue = [t] { t->Client->SetValue(QStringLiteral("Иванов")); };
        const double ours = BenchBestMs(
            MoreBenchRuns, [&] { FillByValueApply(t->Client, data.ids, replace); },
            [&] { data.Forget(); });
        const double byHand = BenchBestMs(
            MoreBenchRuns,
            [&] {
                MoreBenchByHand(data, [t](int) { t->Client->SetValue(QStringLiteral("Петров")); });
            },
            [&] { data.Forget(); });
        MoreBenchRatio("fill by value: replace", ours, byHand);
    }
    // Fill by value: steps.
    {
        TFillByValueParams steps;
        steps.Mode = fbvfmNumberIncrement;
        steps.First = 10;
        steps.Step = 5;
        const double ours = BenchBestMs(
            MoreBenchRuns, [&] { FillByValueApply(t->Nights, data.ids, steps); },
            [&] { data.Forget(); });
        const double byHand = BenchBestMs(
            MoreBenchRuns,
            [&] {
                MoreBenchByHand(data, [t](int AIndex) { t->Nights->SetValue(11 + 5 * AIndex); });
            },
            [&] { data.Forget(); });
        MoreBenchRatio("fill by value: steps", ours, byHand);
    }
    // Marking every shown record for the archive (and back, untimed).
    {
        TGridCore grid;
        grid.InitializeEx({}, t, {gfoWaitForRecordsFilled}, {}, {}, {});
        grid.SetFormShowing(true);
        int marked = 0;
        const double ours = BenchBestMs(
            MoreBenchRuns, [&] { marked = grid.MarkShownRecordsToArchive(true); },
            [&] {
                grid.MarkShownRecordsToArchive(false);
                data.Forget();
            });
        // The grid stays shown: it follows the posts either way.
        const double byHand = BenchBestMs(
            MoreBenchRuns,
            [&] { MoreBenchByHand(data, [t](int) { t->InArchive()->SetValue(1); }); },
            [&] {
                MoreBenchByHand(data, [t](int) { t->InArchive()->Clear(); });
                data.Forget();
            });
        grid.SetFormShowing(false);
        MoreBenchRatio("mark for the archive", ours, byHand);
        std::printf("%-34s %9d\n", "records marked", marked);
    }
    std::printf("ratios: goal at most 1.30\n");
    return 0;
}
