/*
 * Lays out the window of a mark and opens it for adding or editing. Each executor works out the
 * table and the kind, creates the form and gives it to MarkFormOpen, which calls Build before the
 * window opens. That order matters because Build sets FTable and FKind, which both hooks use:
 * DoApplyValues writes the kind into the record, and DoAfterApply passes it on for recomputing the
 * marks.
 */
#include "forms/records/unMarkForm.h"

#include "base/process/cuLayerImageIndexes.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "controls/images/baImageList.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unMarkFormRules.h"
#include "engine/services/unMarksTable.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/rights/unUsersTable.h"
#include "shell/unFieldRows.h"
#include "shell/unGlobal.h"

namespace
{

constexpr TLocalizedString sMarkFormMain{u"Main", u"Основное"};
constexpr int MarkFormPriorityImage = 169;

// The administrator: the write right of the users table.
bool MarkFormUserIsAdmin()
{
    ITlmUserSession *session = TableUserSession();
    // With no session or no users table there is no right to ask about, and the answer is true.
    return !session || !UsersTable || session->HasWriteAccess(UsersTable);
}

// Builds and opens the window; one that fails is freed and the error passes on.
void MarkFormOpen(TMarkForm *AForm, TMarksTable *ATable, int AKind,
                  const std::function<void()> &AOpen)
{
    // The form is deleted here only on an error. After a normal return this function no longer
    // touches it, since an edit window may still be open.
    try {
        AForm->Build(ATable, AKind);
        AOpen();
    } catch (...) {
        delete AForm;
        throw;
    }
}

} // namespace

void TMarkForm::Build(TMarksTable *ATable, int AKind)
{
    TWaitCursor wait;
    FTable = ATable;
    FKind = AKind;
    Initialize(ATable);
    const bool automatic = AKind == TMarksTable::mkAutomatic;
    TWrapperDB *main = AddWrapper(LoadLocalizedString(sMarkFormMain), -1, 0, true)->Wrapper;
    AddField(main, ATable->NameField(), woWidthFull);
    TExpandWrap *style =
        AddExpand(main, QStringLiteral("Настроить стиль отображения"), woHideExpanderOnExpand);
    AddField(style, ATable->Color());
    AddField(style, ATable->Bold(), woContinuesRow);
    AddField(style, ATable->Italic(), woContinuesRow);
    // The two kinds differ in one row of the main tab: the formula decides where an automatic mark
    // is set, so the switch for new records is offered only for a manual one.
    if (automatic)
        AddField(main, ATable->Formula(), woDescription);
    else
        AddField(main, ATable->EnabledForNewRecords(), woDescription);
    AddFieldAsMemo(main, ATable->Notes(), woHeightFull);

    if (!automatic) {
        FAccessTab = AddWrapper(QStringLiteral("Доступ"), -1, 0, true);
        TWrapperDB *access = FAccessTab->Wrapper;
        // Other users still get the tab, but with a refusal text in place of the lookups.
        if (MarkFormUserIsAdmin()) {
            access->AddLabel(MarkFormAccessText(), woWidthFull);
            for (TTlmLookupField *lookup :
                 {ATable->WriteAccessWithMark(), ATable->WriteAccessWithoutMark()})
                if (lookup)
                    AddLookupField(access, lookup, TWrapOptions(woDescription) | woWidthFull);
        } else {
            access->AddLabel(MarkFormAccessRefusalText(), woWidthFull);
        }
    }
    TWrapperDB *priority =
        AddWrapper(QStringLiteral("Приоритет"), StyleDependentImageIndex(MarkFormPriorityImage), 0, true)->Wrapper;
    AddField(priority, ATable->Priority(), woDescription);

    if (Global())
        setWindowIcon(
            QIcon(QPixmap::fromImage(Global()->iml16()->Image(ATable->GetImageIndexEx(AKind)))));
}

void TMarkForm::DoApplyValues()
{
    TSimpleEditForm::DoApplyValues();
    // No control of the window shows the kind, so it is written here after the controls' values.
    // This runs for edits too, with the kind that MarkFormEditKind returned.
    FTable->Kind()->SetValue(FKind);
}

void TMarkForm::DoAfterApply()
{
    TSimpleEditForm::DoAfterApply();
    // Called after saving a mark of either kind; the image list is null when there is no global
    // object.
    RecomputeMarksAfterSave(FTable, FKind, Global() ? Global()->iml16() : nullptr);
}

bool MarkFormExecuteAdd(TAddFormParams &AParams)
{
    LogInfo(QStringLiteral("MarkFormExecuteAdd"));
    auto *table = dynamic_cast<TMarksTable *>(AParams.Table);
    if (!table)
        return false;
    const int kind = MarkFormAddKind(table, AParams);
    auto *form = new TMarkForm();
    bool stored = false;
    // Capturing by reference works because MarkFormOpen calls the function before it returns,
    // while these locals still exist.
    MarkFormOpen(form, table, kind, [&] {
        stored = form->ExecuteAdd(AParams, MarkFormAddCaption(kind));
    });
    return stored;
}

bool MarkFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("MarkFormExecuteEdit"));
    auto *table = dynamic_cast<TMarksTable *>(AParams.Table);
    if (!table)
        return false;
    const int kind = MarkFormEditKind(table, AParams);
    auto *form = new TMarkForm();
    MarkFormOpen(form, table, kind, [&] {
        form->ExecuteEdit(AParams, MarkFormEditCaption(kind));
    });
    // The answer is false whatever the user does in the window, so it doesn't tell whether the
    // mark was changed.
    return false;
}

void InstallMarkFormExecutors(TTlmTable *AMarksTable)
{
    // Both executors cast the table to TMarksTable and return false for any other, so on a
    // different table they would open nothing.
    AMarksTable->SetAddFormExecute(&MarkFormExecuteAdd);
    AMarksTable->SetEditFormExecute(&MarkFormExecuteEdit);
}
