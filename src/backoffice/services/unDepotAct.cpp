/*
 * Builds the printed act for records selected in a grid. The print entry point gathers the options
 * and a template first, then opens a progress session, creates the writer on the decoded template
 * and hands both writer and grid to the filling step. Filling answers whether the user let it run
 * to the end, and that answer decides whether the document goes to the printer. The template group
 * has to be registered beforehand, otherwise printing ends silently.
 */
#include "backoffice/services/unDepotAct.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/values/cuDateTime.h"
#include "base/values/cuFormatSettings.h"
#include "documents/unOfficeWriter.h"
#include "documents/unWordWriter.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTemplates.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridCore.h"
#include "forms/print/unGridPrint.h"
#include "forms/print/unPrintForm.h"
#include "model/persons/unEmployeesTables.h"
#include "orders/tables/unServicesTables.h"

namespace
{

const QString kDaGroup = QStringLiteral("Depot");
const QString kDaTemplate = QStringLiteral("Depot.doc");

QString DaEmployeeName(const TID &AEmployee)
{
    // An empty or unknown employee gives an empty name, so the act is still filled. The lock is
    // held because Locate moves the shared table's cursor and the name is read from that row.
    if (!PersonsTable || AEmployee.isEmpty())
        return {};
    TTableReadLock lock(PersonsTable);
    return PersonsTable->Locate(AEmployee) ? PersonsTable->CurrentDisplayName() : QString();
}

} // namespace

TDepotActHooks &DepotActHooks()
{
    static TDepotActHooks hooks;
    return hooks;
}

void RegisterDepotTemplates()
{
    TTemplateGroup *group = Templates().NeedGroup(kDaGroup, QStringLiteral("Акт выдачи со склада"));
    // The check lets registration run again without adding a second copy of the template.
    if (!group->TemplateByName(kDaTemplate))
        group->AddTemplate(kDaTemplate)->NeedModule(ModuleDepot);
}

bool FillDepotIssueAct(TWordWriter *AWord, TGridCore &AGrid, const TID &AEmployee)
{
    TMacros *macros = AWord->Macros();
    macros->Add(QStringLiteral("ACTDATE"), DateToStr(LocalDateToday()), QStringLiteral("Дата акта"));
    macros->Add(QStringLiteral("EMPLOYEE"), DaEmployeeName(AEmployee), QStringLiteral("Сотрудник"));
    // Counts selected records, not the amounts they hold: one batch record of 5 adds 1.
    macros->Add(QStringLiteral("ITEMSCOUNT"), int(AGrid.SelectedIDs().size()),
                QStringLiteral("Количество позиций"));
    AWord->ReplaceMacros(true, QStringLiteral("Печать..."));
    if (!TProgress::Ping())
        return false;
    // A template without this macro gets no table, and filling goes on.
    if (AWord->GoToMacro(QStringLiteral("ITEMS"))) {
        const bool autoMove = AWord->AutoMoveCursor();
        AWord->SetAutoMoveCursor(false);
        try {
            GridPrintRecordsSimple(AGrid, AWord, true, nullptr);
        } catch (...) {
            // The cursor mode is put back on failure too, since the writer belongs to the caller
            // and outlives this call.
            AWord->SetAutoMoveCursor(autoMove);
            throw;
        }
        AWord->SetAutoMoveCursor(autoMove);
    }
    return TProgress::Ping();
}

void PrintDepotIssueAct(TGridCore &AGrid, const TID &AEmployee)
{
    bool force = false;
    const auto &ask = DepotActHooks().AskPrint;
    if (!(ask ? ask(force) : PrintFormExecute(QStringLiteral("Печать акта выдачи со склада"), false, force)))
        return;
    TTemplateGroup *group = Templates().GroupByName(kDaGroup);
    if (!group)
        return;
    QString stored;
    if (!group->AskUserTemplateFile(QString(), stored))
        return;
    const QString file = Templates().DecodeUserTemplateFile(stored);
    LogInfo(QStringLiteral("Depot.Print.Begin"));
    {
        TProgressSession progress(QStringLiteral("Печать..."),
                                  TProgressOptions(poAllowCancel) | poShowImmediately);
        TProgress::SetProgress(QStringLiteral("Печать..."));
        TWordWriter writer(DefaultWordWriterMode(), file, QString());
        // A cancelled filling skips the printer even when direct printing was chosen.
        if (FillDepotIssueAct(&writer, AGrid, AEmployee) && force) {
            writer.SetShowAtFinish(false);
            writer.SendToPrinter();
        }
    }
    LogInfo(QStringLiteral("Depot.Print.Finished"));
}
