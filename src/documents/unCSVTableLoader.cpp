/*
 * Reads a picked file into CSV tables, going through temporary CSV files when it is a workbook.
 * AskAndLoad takes the name from the installed dialog and passes it to Load, which is
 * LoadFromSheets with a limit of one sheet. LoadFromSheets alone decides between direct reading
 * and conversion, and it deletes the temporary files after reading them. A converter returns true
 * only with a full list of files; otherwise it leaves the list empty.
 */
#include "documents/unCSVTableLoader.h"

#include "base/files/cuFileUtils.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "documents/office/unOpenOffice.h"

#include <QFile>
#include <QFileInfo>

namespace {

TCSVTableLoaderAskFileProc &CtlAskFileProc()
{
    // Built on the first call, so the setter works whatever the order in which other units'
    // statics are initialised.
    static TCSVTableLoaderAskFileProc proc;
    return proc;
}

void CtlRemoveFiles(const QStringList &AFiles)
{
    for (const QString &file : AFiles)
        QFile::remove(file);
}

constexpr TLocalizedString sCtlNoConverter{
    u"COM error. Microsoft Excel, OpenOffice or LibreOffice is not installed.",
    u"Microsoft Excel, OpenOffice или LibreOffice не установлен или установленная версия не поддерживает "
    u"автоматизацию через COM.\r\n\r\nДля загрузки файла конвертируйте его в формат CSV самостоятельно:\r\n"
    u"Откройте файл. В главном меню выберите Файл – Сохранить как. При сохранении файла установите формат "
    u"CSV (разделители – запятые). Используйте полученный файл."};

} // namespace

void SetCSVTableLoaderAskFileProc(TCSVTableLoaderAskFileProc AProc)
{
    CtlAskFileProc() = std::move(AProc);
}

QString TCSVTableLoader::ConversionErrorText()
{
    return LoadLocalizedString(sCtlNoConverter);
}

bool TCSVTableLoader::AskFileName(QString &AFileName)
{
    // The first test matters because calling an empty std::function throws.
    return CtlAskFileProc() && CtlAskFileProc()(AFileName);
}

std::unique_ptr<TCSVTable> TCSVTableLoader::AskAndLoad()
{
    QString file;
    if (!AskFileName(file))
        return nullptr;
    return Load(file);
}

std::unique_ptr<TCSVTable> TCSVTableLoader::Load(const QString &AFileName)
{
    TCSVTableArray tables = LoadFromSheets(AFileName, 1);
    if (tables.empty())
        return nullptr;
    return std::move(tables.front());
}

TCSVTableArray TCSVTableLoader::LoadFromSheets(const QString &AFileName, int AMaxSheetCount)
{
    TCSVTableArray result;
    QStringList files;
    QStringList temporary;
    // Only the part after the last dot counts, so "a.b.CSV" is read directly. Such a file goes
    // into files but not into temporary, which keeps the user's own file out of the cleanup.
    if (QFileInfo(AFileName).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0) {
        files << AFileName;
    } else {
        // The second converter runs only if the first returns false.
        if (!SheetsToCSVFilesByExcel(AFileName, AMaxSheetCount, temporary)
            && !SheetsToCSVFilesByCalc(AFileName, AMaxSheetCount, temporary))
            throw Exception(ConversionErrorText());
        files = temporary;
        if (!TProgress::Ping()) {
            CtlRemoveFiles(temporary);
            return result;
        }
    }
    try {
        for (const QString &file : std::as_const(files)) {
            auto table = std::make_unique<TCSVTable>();
            {
                TWaitCursor wait;
                table->LoadFromFile(file, QChar(0), 0);
            }
            result.push_back(std::move(table));
            // Asked after the table is stored, so a cancel during the second of three sheets still
            // returns two tables.
            if (!TProgress::Ping())
                break;
        }
    } catch (...) {
        // The cleanup stands on both the failing and the normal path. For a direct CSV the list is
        // empty and nothing is deleted.
        CtlRemoveFiles(temporary);
        throw;
    }
    CtlRemoveFiles(temporary);
    return result;
}

bool TCSVTableLoader::SheetsToCSVFilesByExcel(const QString &, int, QStringList &AFileNames)
{
    AFileNames.clear();
    return false;
}

bool TCSVTableLoader::SheetsToCSVFilesByCalc(const QString &AFileName, int AMaxSheetCount, QStringList &AFileNames)
{
    AFileNames.clear();
    TWaitCursor wait;
    try {
        TOOCalc calc;
        calc.SetConnect(true);
        if (!calc.Connect() || !TProgress::Ping())
            return false;
        calc.OpenDocument(AFileName, oomHidden, ommNever);
        bool done = false;
        try {
            TOOCalcSheets *sheets = calc.Sheets();
            // With a limit of 5 and 3 sheets, 3 are converted.
            const int count = std::min(AMaxSheetCount, sheets->Count());
            for (int i = 0; i < count; ++i) {
                const QString name = MakeTempFileName(QStringLiteral("csv"));
                // Listed before it is written, so that a failure in reading or saving the sheet
                // still leaves the name for the handler to delete.
                AFileNames << name;
                TOOCalcSheet *sheet = sheets->GetSheet(i);
                const TOpenRangeAddress used = sheet->UsedArea();
                TCSVTable table;
                for (const QStringList &texts : sheet->Texts(used.EndColumn, used.EndRow)) {
                    TCSVRecord *record = table.Add();
                    for (const QString &text : texts)
                        record->AddValue(text);
                }
                table.SaveToFile(name, QLatin1Char(','), QStringConverter::Utf8);
                if (!TProgress::Ping())
                    break;
            }
            // A cancel after the last sheet leaves the number of files right, so the count alone
            // would not show it.
            done = AFileNames.size() == count && TProgress::Ping();
        } catch (...) {
            // The document is closed here, while the outer handler only logs, deletes the files
            // and returns false.
            calc.CloseDocument();
            throw;
        }
        calc.CloseDocument();
        calc.SetConnect(false);
        if (!done) {
            CtlRemoveFiles(AFileNames);
            AFileNames.clear();
        }
        return done;
    } catch (const std::exception &E) {
        LogErrorEx(QStringLiteral("SheetsToCSVFilesByCalc"), E);
        CtlRemoveFiles(AFileNames);
        AFileNames.clear();
        return false;
    }
}
