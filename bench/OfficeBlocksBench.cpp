// Filling a block of 1,000 rows of six field macros into a spreadsheet and a
// text template through LibreOffice (started here, headless, with a profile
// of its own). The goal is 5 s for each. Beside the block, the same rows
// written from code row by row and cell by cell (InsertRowAfter, Put), as a
// caller without the block would: the ratio shows what the block saves.
// Prints the time and the calls to the suite per row.
#include "documents/office/unOpenOffice.h"
#include "documents/unExcelWriter.h"
#include "documents/unWordWriter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

namespace {

// Starts a private LibreOffice, fills the same rows into a sheet and a text table by block and by
// cell, and prints how the two ways compare. During each measurement a counting bridge stands
// between the writers and the real office module, and the suite's processor time is read before
// and after. The block results are checked cell by cell at their far corner, so that a template
// left unfilled ends the run and is not reported as a fast one. The suite has to answer on its
// pipe before a writer is made, and it is ended last.
constexpr int RowCount = 1000;
constexpr int FieldCount = 6;

// Counts the calls that reach the suite.
class CountingBridge : public IOfficeBridge
{
public:
    // Keeps only a pointer, so the module has to outlive this object. Resolve, NewStruct and Same
    // are passed on without being counted; Call, Get and Set add one each, before they are
    // forwarded.
    explicit CountingBridge(IOfficeBridge *AModule) : FModule(AModule) {}
    TOOObject Resolve(const QString &APipeName) override { return FModule->Resolve(APipeName); }
    TOOValue Call(const TOOObject &AObject, const QString &AMember, const std::vector<TOOValue> &AArgs) override
    {
        ++Calls;
        return FModule->Call(AObject, AMember, AArgs);
    }
    TOOValue Get(const TOOObject &AObject, const QString &AProperty) override
    {
        ++Calls;
        return FModule->Get(AObject, AProperty);
    }
    void Set(const TOOObject &AObject, const QString &AProperty, const TOOValue &AValue) override
    {
        ++Calls;
        FModule->Set(AObject, AProperty, AValue);
    }
    TOOStruct NewStruct(const QString &ATypeName) override { return FModule->NewStruct(ATypeName); }
    bool Same(const TOOObject &A, const TOOObject &B) override { return FModule->Same(A, B); }

    qint64 Calls = 0;

private:
    IOfficeBridge *FModule;
};

// Makes its rows up from the inherited FIndex, which counts from 0, so no data source adds to the
// measured time. Both ways of writing use it, and so write the same texts.
class BenchRows : public TMacroRows
{
public:
    bool Eof() override { return FIndex >= RowCount; }
    void GetFieldNames(QStringList &ANames, QStringList *ACaptions) override
    {
        TMacroRows::GetFieldNames(ANames, ACaptions);
        for (int f = 1; f <= FieldCount; ++f)
            ANames << QStringLiteral("F%1").arg(f);
    }
    QString GetValue(const QString &AFieldName) override
    {
        // Field F3 of the first record gives "Значение 1.3", with the record number counted from
        // 1. The check of the last cell in main relies on this format. A name with another first
        // letter goes to the base class.
        if (AFieldName.startsWith(QLatin1Char('F')))
            return QStringLiteral("Значение %1.%2").arg(FIndex + 1).arg(AFieldName.mid(1));
        return TMacroRows::GetValue(AFieldName);
    }
};

QString BenchMacro(int AField)
{
    // The R has to be the name under which main registers the rows with AddRows, and F1 to F6 the
    // names BenchRows answers to.
    return QStringLiteral("{R.F%1}").arg(AField);
}

void BenchWrite(const QString &AFileName, const QString &AText)
{
    QFile file(AFileName);
    if (file.open(QIODevice::WriteOnly))
        file.write(AText.toUtf8());
}

QString BenchSheetTemplate(const QString &AFolder)
{
    // The sheet has a heading in row 0, the six macros in row 1 and the total in row 2. Once
    // filled, the block takes rows 1 to 1000 and the total moves to row 1001.
    QString row;
    for (int f = 1; f <= FieldCount; ++f)
        row += QStringLiteral("<table:table-cell office:value-type=\"string\"><text:p>%1</text:p></table:table-cell>")
                   .arg(BenchMacro(f));
    const QString name = AFolder + QStringLiteral("/block.fods");
    BenchWrite(name,
               QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document "
                              "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                              "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                              "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" office:version=\"1.3\" "
                              "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\"><office:body>"
                              "<office:spreadsheet><table:table table:name=\"Лист1\">"
                              "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Шапка</text:p>"
                              "</table:table-cell></table:table-row><table:table-row>%1</table:table-row>"
                              "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Итого {COUNT(R)}"
                              "</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet>"
                              "</office:body></office:document>")
                   .arg(row));
    return name;
}

QString BenchTextTemplate(const QString &AFolder)
{
    QString head;
    QString row;
    for (int f = 1; f <= FieldCount; ++f) {
        head += QStringLiteral("<table:table-cell><text:p>Поле %1</text:p></table:table-cell>").arg(f);
        row += QStringLiteral("<table:table-cell><text:p>%1</text:p></table:table-cell>").arg(BenchMacro(f));
    }
    const QString name = AFolder + QStringLiteral("/block.fodt");
    // The column count goes in first and takes %1. The call with two arguments then replaces %2
    // and %3 in one pass, so text inside head is not searched for placeholders.
    BenchWrite(name,
               QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document "
                              "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                              "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                              "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" office:version=\"1.3\" "
                              "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body><office:text>"
                              "<text:p>Список</text:p><table:table table:name=\"Строки\">"
                              "<table:table-column table:number-columns-repeated=\"%1\"/>"
                              "<table:table-row>%2</table:table-row><table:table-row>%3</table:table-row>"
                              "</table:table><text:p>Итого {COUNT(R)}</text:p></office:text></office:body>"
                              "</office:document>")
                   .arg(FieldCount)
                   .arg(head, row));
    return name;
}

// A headless suite on a pipe of its own; false when it does not answer.
bool BenchStartSuite(QProcess &AProcess, const QString &AProfile, const QString &APipe)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return false;
    // Follows links to the real folder and starts soffice.bin itself, not the launcher found on
    // the path. The process ID held by QProcess is then that of the suite, which BenchSuiteCPU
    // needs.
    const QString program = QFileInfo(QFileInfo(soffice).canonicalFilePath()).absolutePath() + QStringLiteral("/soffice.bin");
    // The profile is passed as a URL, so its path has to be encoded. The pipe name has to be the
    // one used in Resolve below and in SetOfficePipeName.
    const QStringList arguments = {QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--norestore"),
                                   QStringLiteral("--nodefault"), QStringLiteral("--nolockcheck"),
                                   QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(AProfile).toString(QUrl::FullyEncoded),
                                   QStringLiteral("--accept=pipe,name=%1;urp;").arg(APipe)};
    AProcess.setStandardOutputFile(QProcess::nullDevice());
    AProcess.setStandardErrorFile(QProcess::nullDevice());
    AProcess.start(program, arguments);
    const QDeadlineTimer deadline(120000);
    while (!deadline.hasExpired()) {
        // A new profile's first start ends with 81 and wants another.
        if (AProcess.state() == QProcess::NotRunning) {
            // Any other exit code means that the suite ended by itself, so waiting for the
            // deadline would be pointless.
            if (AProcess.exitCode() != 81)
                return false;
            AProcess.start(program, arguments);
        }
        if (OfficeModuleBridge()->Resolve(APipe))
            return true;
        // Paces the loop at up to 200 ms a round, and also lets QProcess notice the end of the
        // process, as no event loop is running here.
        AProcess.waitForFinished(200);
    }
    return false;
}

struct BenchRun
{
    double Seconds = 0;
    double SuiteSeconds = 0;
    qint64 Calls = 0;
};

// The processor time the suite has used so far (user and system), which a
// loaded machine does not stretch as it does the wall-clock time.
qint64 BenchSuitePid = 0;

double BenchSuiteCPU()
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(BenchSuitePid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis, from the state on.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    // Both values are in clock ticks: 250 ticks at 100 per second are 2.5 s.
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

template <class F>
BenchRun BenchMeasure(F &&AWork)
{
    // The counter lives only in this function while the writers live on in main, so the previous
    // bridge has to be put back before returning, or they would call through a dead object.
    CountingBridge counter(OfficeModuleBridge());
    IOfficeBridge *previous = SetOfficeBridge(&counter);
    QElapsedTimer timer;
    const double cpu = BenchSuiteCPU();
    timer.start();
    AWork();
    // Values in braces are evaluated from left to right, so the timer is read before the /proc
    // file, and that read does not add to Seconds.
    const BenchRun run{timer.nsecsElapsed() / 1e9, BenchSuiteCPU() - cpu, counter.Calls};
    SetOfficeBridge(previous);
    return run;
}

void BenchPrint(const char *AWhat, const BenchRun &ARun)
{
    // Calls made once for the whole document are spread over the rows too, so the figure per row
    // need not be a whole number.
    std::printf("%-44s %7.3f s (suite's processor %6.3f s)  %6.2f calls per row (%lld in all)\n", AWhat,
                ARun.Seconds, ARun.SuiteSeconds, double(ARun.Calls) / RowCount, static_cast<long long>(ARun.Calls));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
#ifdef TELLOMAR_OFFICE_MODULE
    // Has to come before the first OfficeModuleBridge call, which needs to know the file to load.
    SetOfficeModuleFile(QStringLiteral(TELLOMAR_OFFICE_MODULE));
#endif
    if (!OfficeModuleBridge()) {
        std::printf("The office module does not load\n");
        return 1;
    }
    QTemporaryDir folder;
    const QString pipe = QStringLiteral("tellomar_bench_%1").arg(QCoreApplication::applicationPid());
    QProcess suite;
    if (!BenchStartSuite(suite, folder.filePath(QStringLiteral("profile")), pipe)) {
        std::printf("LibreOffice does not start\n");
        return 1;
    }
    // Read only now, because a restart after exit code 81 gives the suite a new process ID.
    BenchSuitePid = suite.processId();
    SetOfficePipeName(pipe);
    // This path names no program, so the layer cannot start a second suite in place of the one
    // measured here.
    SetOfficeProgram(QStringLiteral("/nonexistent/soffice"));
    // A hidden document keeps the suite alive while the writers close theirs.
    TOOWriter keeper;
    keeper.SetConnect(true);
    keeper.OpenDocument(QString(), oomHidden, ommNever);

    const QString sheetTemplate = BenchSheetTemplate(folder.path());
    const QString textTemplate = BenchTextTemplate(folder.path());
    std::printf("%d rows of %d field macros\n", RowCount, FieldCount);
    BenchRun sheetBlock, sheetCells, textBlock, textCells;
    {
        // Each writer has a block of its own, so it is destroyed before the next one is made and
        // outside the timed part.
        TExcelWriter writer(ewmLibreOpenOfficeCalc, sheetTemplate);
        writer.SetShowAtFinish(false);
        writer.Macros()->AddRows(QStringLiteral("R"), std::make_unique<BenchRows>());
        // Only the replacement is measured. The check below runs after the counter is removed, so
        // its calls are not in the count.
        sheetBlock = BenchMeasure([&] { writer.ReplaceMacros(); });
        // The last record stands in the last row of the block, the total below.
        TOOCalcSheet *sheet = writer.OpenOffice()->Sheets()->GetSheet(0);
        // Cells are addressed by column and row from 0: column 5 of row 1000 has to read "Значение
        // 1000.6", and row 1001 "Итого 1000".
        if (sheet->GetCell(FieldCount - 1, RowCount)->AsText() != QStringLiteral("Значение %1.%2").arg(RowCount).arg(FieldCount)
            || sheet->GetCell(0, RowCount + 1)->AsText() != QStringLiteral("Итого %1").arg(RowCount)) {
            std::printf("The spreadsheet block was not filled\n");
            return 1;
        }
    }
    {
        TExcelWriter writer(ewmLibreOpenOfficeCalc, QString());
        writer.SetShowAtFinish(false);
        BenchRows rows;
        sheetCells = BenchMeasure([&] {
            for (rows.First(); !rows.Eof(); rows.Next()) {
                // A row is inserted and entered before its cells are put, so each record costs
                // these two steps plus six Put calls. Columns count from 1 here, unlike in
                // GetCell.
                writer.InsertRowAfter(false);
                writer.NextRow(true);
                for (int f = 1; f <= FieldCount; ++f)
                    writer.Put(f, TVariant(rows.GetValue(QStringLiteral("F%1").arg(f))));
            }
        });
    }
    {
        TWordWriter writer(wwmLibreOpenOfficeWriter, textTemplate, QString());
        writer.SetShowAtFinish(false);
        writer.Macros()->AddRows(QStringLiteral("R"), std::make_unique<BenchRows>());
        textBlock = BenchMeasure([&] { writer.ReplaceMacros(); });
        TOOTable *table = writer.OpenOffice()->Tables()->GetTable(0);
        // The heading row adds one, so 1,000 records make 1,001 rows and the last record stands at
        // index 1000.
        if (table->Rows()->Count() != RowCount + 1
            || table->GetCell(FieldCount - 1, RowCount)->AsText() != QStringLiteral("Значение %1.%2").arg(RowCount).arg(FieldCount)) {
            std::printf("The text block was not filled\n");
            return 1;
        }
    }
    {
        TWordWriter writer(wwmLibreOpenOfficeWriter, QString(), QString());
        writer.SetShowAtFinish(false);
        BenchRows rows;
        textCells = BenchMeasure([&] {
            // The table gets its full size at the start, so the loop only writes and moves on,
            // with no row inserted per record as in the sheet.
            writer.WriteTable(FieldCount, RowCount, true, true);
            for (rows.First(); !rows.Eof(); rows.Next()) {
                for (int f = 1; f <= FieldCount; ++f) {
                    writer.Write(rows.GetValue(QStringLiteral("F%1").arg(f)));
                    writer.NextCol();
                }
                writer.NextRow(true);
            }
        });
    }
    BenchPrint("spreadsheet template, block of rows", sheetBlock);
    BenchPrint("spreadsheet from code, row by row, per cell", sheetCells);
    // A value below 1 means that the block is faster: 0.05 is a twentieth of the time written cell
    // by cell.
    std::printf("  the block takes %.2f of the time written cell by cell (goal: block <= 5 s)\n",
                sheetBlock.Seconds / sheetCells.Seconds);
    BenchPrint("text template, block of rows", textBlock);
    BenchPrint("text table from code, per cell", textCells);
    std::printf("  the block takes %.2f of the time written cell by cell (goal: block <= 5 s)\n",
                textBlock.Seconds / textCells.Seconds);
    keeper.CloseDocument();
    // Nothing in this profile needs saving, so the suite is killed. The wait lets it let go of the
    // profile before the temporary folder, declared earlier and so destroyed later, is removed.
    suite.kill();
    suite.waitForFinished(10000);
    return 0;
}
