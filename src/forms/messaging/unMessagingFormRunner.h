#pragma once
// Opening a record window of the messaging dictionaries: the window is built
// on the table of the parameters and run to add or edit; one that fails while
// built or opened is freed and the error passes on.
//
//   return ExecuteAddRecordWindow<TMessagingRuleForm, TMessagingRulesTable>(
//       AParams, "MessagingRuleFormExecuteAdd", "Добавление правила");
#include "base/process/cuLog.h"
#include "forms/edit/unEditForm.h"

template <class TForm, class TTable, class TParams, class TRun>
bool RunRecordWindow(TParams &AParams, const QString &ALogName, TRun &&ARun)
{
    LogInfo(ALogName);
    auto *table = dynamic_cast<TTable *>(AParams.Table);
    if (!table)
        return false;
    auto *form = new TForm();
    try {
        form->Build(table);
        return ARun(form);
    } catch (...) {
        delete form;
        throw;
    }
}

template <class TForm, class TTable>
bool ExecuteAddRecordWindow(TAddFormParams &AParams, const QString &ALogName, const QString &ACaption)
{
    return RunRecordWindow<TForm, TTable>(
        AParams, ALogName, [&](TForm *AForm) { return AForm->ExecuteAdd(AParams, ACaption); });
}

template <class TForm, class TTable>
bool ExecuteEditRecordWindow(TEditFormParams &AParams, const QString &ALogName, const QString &ACaption)
{
    return RunRecordWindow<TForm, TTable>(AParams, ALogName, [&](TForm *AForm) {
        AForm->ExecuteEdit(AParams, ACaption);
        return false;
    });
}
