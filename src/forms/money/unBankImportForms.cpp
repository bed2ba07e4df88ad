/*
 * Brings in bank payments by two routes: a wizard that stages a 1C text file in a working table
 * before adding its records, and a direct import of a register file that ends with a report. Both
 * clear AIDs at the start and return the imported records' ids in it. ShowImportedRecords() can
 * then narrow a grid to such ids.
 */
#include "forms/money/unBankImportForms.h"

#include "base/files/cuCSVTable.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"
#include "controls/layout/baWrappedForm.h"
#include "controls/widgets/baPlatform.h"
#include "documents/unCSVTableLoader.h"
#include "engine/services/unGridFilters.h"
#include "forms/grid/unGridCore.h"
#include "forms/pickers/unImportForm.h"
#include "forms/pickers/unImportFormRules.h"
#include "model/money/unCustomCashboxTable.h"
#include "money/unBankImport.h"
#include "money/unBankImportTables.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>

bool ImportPaymentsFrom1C(TCustomCashboxTable *ACashboxTable, TIDs &AIDs)
{
    AIDs.clear();
    if (!ACashboxTable)
        return false;
    LogInfo(QStringLiteral("ImportPaymentsFrom1C"));
    T1CPaymentsTable work;
    work.CreateIndependentEx(ACashboxTable);
    TImportFormParams params = TImportFormParams::Create(ACashboxTable);
    params.WizardCaption = QStringLiteral("Импортировать реестр платежей из 1С");
    params.WizardSubCaption = QStringLiteral("Импортировать реестр платежей из 1С.");
    params.WizardDescription =
        QStringLiteral("Мастер поможет вам добавить в таблицу платежи из текстового файла "
                       "формата 1С. Обычно этот файл можно получить из банковской системы.");
    params.HideSaveExample = true;
    params.TempTable = &work;
    params.GetFileContentProc = [](QStringList &ALines) {
        const QString file =
            QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), QString(),
                                         QStringLiteral("Текстовые файлы (*.txt)"));
        // A cancelled file dialog leaves through Abort(), so it is not mistaken for a file without
        // lines.
        if (file.isEmpty())
            Abort();
        TWaitCursor wait;
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Не удается открыть файл %1").arg(file));
        // The file is opened without the text flag, so the bytes arrive as stored, line ends
        // included, and decoding is left to BankExchangeFileLines().
        ALines = BankExchangeFileLines(in.readAll());
    };
    params.GetRecordsProc = [&work](const QStringList &ALines, QStringList &ARemarks) {
        Bank1CGetRecords(&work, ALines, ARemarks);
    };
    params.AddRecordsProc = [&work](TIDs &AAdded) {
        if (!Bank1CAddRecords(&work, AAdded))
            Abort();
    };
    return ImportFormExecute(params, AIDs);
}

void ImportPaymentsFromSberbank(const QString &AFileName, TIDs &AIDs, const TMemoFormParams *AResultParams)
{
    AIDs.clear();
    TProgress::Show(QStringLiteral("Импорт..."), {poAllowCancel, poShowImmediately});
    // Declared outside the try block because it is tested after it: with a null table nothing was
    // imported and no report is shown.
    std::unique_ptr<TCSVTable> table;
    QStringList report;
    try {
        table = TCSVTableLoader::Load(AFileName);
        if (table)
            ImportBankRegisterTable(*table, AIDs, report);
    } catch (...) {
        // The progress window has to go on the failing path too; the bare throw passes the same
        // exception on.
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
    if (table)
        ShowMemoForm(QStringLiteral("Результат импорта"), QString(), report, AResultParams);
}

void ShowImportedRecords(TGridCore &AGrid, const TIDs &AIDs)
{
    // Earlier user filters go first, as they could hide imported records; the selection follows
    // Fill() so that it meets the newly loaded rows.
    AGrid.ResetUserFilters();
    AGrid.GridFilters().AddIDs(AIDs, gfkUser, agfmInclude, false);
    AGrid.Fill(false);
    AGrid.SetSelectedIDs(AIDs);
}
