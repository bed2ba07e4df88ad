/*
 * Looks for an edit window the session already holds before calling a table's executor, and makes
 * the grids' links open records the same way.
 */
#include "forms/edit/unEditFormOnce.h"
#include "forms/edit/unEditForm.h"

#include "base/process/cuLog.h"
#include "engine/tables/unTlmTable.h"
#include "forms/grid/unGridCore.h"
#include "shell/unUserSessionForms.h"

#include <QWidget>

bool ExecuteEditFormOnce(const TEditFormExecute &AProc, TEditFormParams AParams)
{
    // A request without a RecordID skips the search and goes straight to the executor.
    if (!AParams.RecordID.isEmpty())
        if (QWidget *form = FindUserSessionEditForm(AParams)) {
            LogInfo(QStringLiteral("ExecuteEditFormOnce.Found"));
            // show() alone would leave a minimized window minimized.
            if (form->isMinimized())
                form->showNormal();
            form->show();
            form->raise();
            form->activateWindow();
            return true;
        }
    return AProc ? AProc(AParams) : false;
}

void RegisterEditForms()
{
    InstallRecordSaveConflictQuestion();
    GridLinkOpeners().OpenRecord = [](TTlmFieldHostTable *ATable, const TID &AID) {
        // A table of another type, or one without an executor, leaves the link without effect.
        auto *table = dynamic_cast<TTlmTable *>(ATable);
        if (table && table->EditFormExecute())
            ExecuteEditFormOnce(table->EditFormExecute(), TEditFormParams(table, AID));
    };
}
