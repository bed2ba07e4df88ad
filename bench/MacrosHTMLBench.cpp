// Filling an HTML document (a message or a report page) with a macro set:
// about 300 plain macros used in the text and a block of 1,000 rows of a
// table with six fields, plus their count and a sum. The goal is 100 ms.
#include "../tests/engine/TlmTableFixture.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTableMacroRows.h"

#include <benchmark/benchmark.h>

namespace
{

// The template uses FIELD0 to FIELD299 once each in its paragraphs, and FIELD1 once more in the
// condition. NUMBER comes on top, so a pass adds 301 plain macros.
constexpr int MacroCount = 300;
constexpr int RowCount = 1000;

// The names given to SetMacro are the ones the template writes after "ROWS.", so a change to
// either side must be made in both. The field pointers stay null until CreateFields has run.
class BenchLines : public TTlmTable
{
public:
    TTlmStringField *Code = nullptr;
    TTlmIntegerField *Count = nullptr;
    TTlmCurrencyField *Price = nullptr;
    TTlmCurrencyField *Summ = nullptr;

protected:
    void CreateFields() override
    {
        AddNameField();
        Code = AddStringField(QStringLiteral("Code"), QStringLiteral("Код"));
        Code->SetMacro(QStringLiteral("CODE"));
        Count = AddIntegerField(QStringLiteral("Count"), QStringLiteral("Количество"),
                                {foFooterSummary}, 0, 1000000);
        Count->SetMacro(QStringLiteral("COUNT"));
        Price = AddCurrencyField(QStringLiteral("Price"), QStringLiteral("Цена"));
        Price->SetMacro(QStringLiteral("PRICE"));
        Summ = AddCurrencyField(QStringLiteral("Summ"), QStringLiteral("Сумма"), {foFooterSummary});
        Summ->SetMacro(QStringLiteral("SUMM"));
        AddNotesField();
    }
};

// Holds what is built once and reused by every pass: the filled table, the record ids and the
// template. db must stay declared before lines, whose initializer calls it.
struct BenchDocument {
    FakeDataBase db;
    BenchLines *lines = db.Add<BenchLines>(QStringLiteral("Lines"), QStringLiteral("L"));
    TIDs ids;
    QString html;

    BenchDocument()
    {
        // This reference is held for the document's whole life and given back in the destructor.
        lines->IncRefCount();
        db.BeginTransaction(etpNormal);
        lines->BeginUpdate();
        for (int i = 0; i < RowCount; ++i) {
            lines->Append();
            lines->NameField()->SetValue(QStringLiteral("Услуга номер %1").arg(i));
            lines->Code->SetValue(QStringLiteral("S-%1").arg(i, 5, 10, QLatin1Char('0')));
            lines->Count->SetValue(1 + i % 7);
            lines->Price->SetValue(TMoney::FromInt(100 + i));
            // Price times count, so the columns agree: row 8 has count 1 + 8 % 7 = 2, price 108
            // and sum 216.
            lines->Summ->SetValue(TMoney::FromInt((100 + i) * (1 + i % 7)));
            lines->Post();
            ids << lines->Cur();
        }
        lines->EndUpdate(false);
        db.EndTransaction();
        html = QStringLiteral("<html><body><h1>Счет {NUMBER}</h1>\n");
        // arg() replaces both %1 marks at once, so i = 5 gives "Поле 5: {FIELD5}".
        for (int i = 0; i < MacroCount; ++i)
            html += QStringLiteral("<p>Поле %1: {FIELD%1}</p>\n").arg(i);
        // Fill gives FIELD1 the value "значение 1", so the condition holds.
        html +=
            QStringLiteral("{ЕСЛИ({FIELD1}=\"значение 1\")}<p>Условие выполнено</p>{КОНЕЦЕСЛИ}\n"
                           "<table><tr><th>№</th><th>Код</th><th>Услуга</th><th>Кол.</th>"
                           "<th>Цена</th><th>Сумма</th></tr>\n"
                           "<tr><td>{ROWS.#}</td><td>{ROWS.CODE}</td><td>{ROWS.NAME}</td>"
                           "<td>{ROWS.COUNT}</td><td>{ROWS.PRICE}</td><td>{ROWS.SUMM}</td></tr>\n"
                           "</table><p>Всего строк: {COUNT(ROWS)}, на сумму {SUMM(ROWS.SUMM)}</p>"
                           "</body></html>");
    }
    ~BenchDocument() { lines->DecRefCount(); }
    // A copy would release the same table reference a second time in its destructor.
    BenchDocument(const BenchDocument &) = delete;
    BenchDocument &operator=(const BenchDocument &) = delete;

    // The macro set is built anew on each call, so the measured time covers adding the macros and
    // the row source as well as the replacement.
    QString Fill()
    {
        TMacros macros(mtHTML, mfmAll);
        macros.Add(QStringLiteral("NUMBER"), QStringLiteral("125"));
        for (int i = 0; i < MacroCount; ++i)
            macros.Add(QStringLiteral("FIELD%1").arg(i), QStringLiteral("значение %1").arg(i));
        macros.AddRows(QStringLiteral("ROWS"),
                       std::make_unique<TTableMacroRows>(lines, ids, false));
        return macros.ReplaceMacrosInHTML(html);
    }
};

void BM_ReplaceMacrosInHTML(benchmark::State &AState)
{
    // Static, because the library may call this function several times while choosing the
    // iteration count. The table is filled once, before the timed loop.
    static BenchDocument document;
    qsizetype size = 0;
    for (auto _ : AState)
        size = document.Fill().size();
    AState.counters["result_chars"] = double(size);
    AState.counters["macros"] = MacroCount;
    AState.counters["rows"] = RowCount;
}
BENCHMARK(BM_ReplaceMacrosInHTML)->Unit(benchmark::kMillisecond);

} // namespace
