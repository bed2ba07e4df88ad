/*
 * Opens a window for one log entry in two stages: LogItemFormExecuteEdit first reads the entry's
 * action and caption from the table, then builds the form and shows it.
 */
#include "forms/records/unLogItemForm.h"

#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "controls/images/baImageList.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unLogTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "shell/unGlobal.h"

namespace
{

constexpr TLocalizedString sLogItemMain{u"Main", u"Основное"};

} // namespace

void TLogItemForm::Build(TLogTable *ATable, int AAction)
{
    TWaitCursor wait;
    Initialize(ATable);
    TWrapperDB *main = AddWrapper(LoadLocalizedString(sLogItemMain), -1, 0, true)->Wrapper;
    AddFieldAsMemo(main, ATable->Details(), TWrapOptions(woWidthFull) | woHeightFull);
    SetTabsVisible(false);
    SetReadOnly(true);
    if (Global())
        setWindowIcon(
            QIcon(QPixmap::fromImage(Global()->iml16()->Image(ATable->GetImageIndexEx(AAction)))));
}

bool LogItemFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("LogItemFormExecuteEdit"));
    auto *log = dynamic_cast<TLogTable *>(AParams.Table);
    if (!log)
        return false;
    int action = 0;
    QString caption;
    {
        // The lock lasts only to the end of this block. Action and caption are kept in locals so
        // that the window is built and opened after the lock is released.
        TTableReadLock lock(log);
        log->Locate(AParams.RecordID, etloRaiseException);
        action = log->UserAction()->Value();
        caption = log->CurrentItemCaption();
    }
    auto *form = new TLogItemForm();
    try {
        form->Build(log, action);
        form->ExecuteEdit(AParams, caption);
    } catch (...) {
        // A form that fails to build or open would otherwise be left without an owner; the error
        // still reaches the caller.
        delete form;
        throw;
    }
    return false;
}
