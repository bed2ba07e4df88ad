// The record window: storing the record in one piece, the questions before
// commands that need it stored, and the record commands.
#include "forms/edit/unEditForm.h"
#include "forms/records/unUserDataFieldsSubForm.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/services/unTriggerEvents.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridCore.h"
#include "forms/pickers/unDeleteRecordForm.h"
#include "shell/unUserSessionForms.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <optional>

namespace {
constexpr TLocalizedString EditFormConfirmation{u"Confirmation", u"Подтверждение"};
constexpr TLocalizedString EditFormSaveChangesFirst{
    u"You need to save changes before the operation.",
    u"Перед выполнением этой операции необходимо сохранить изменения."};
constexpr TLocalizedString EditFormSaveRecordFirst{
    u"You need to save record before the operation.",
    u"Перед выполнением этой операции необходимо сохранить запись."};
constexpr TLocalizedString EditFormContinue{u"Continue?", u"Продолжить?"};
constexpr TLocalizedString EditFormWarning{u"Warning", u"Внимание"};
constexpr TLocalizedString EditFormUnwritten{
    u"The record is saved, but its changes could not be written to the database folder:\n%1\n\n"
    u"They will be written as soon as the folder can be written again (at the next save or "
    u"when the database is closed).",
    u"Запись сохранена, но её изменения не удалось записать в папку базы данных:\n%1\n\n"
    u"Они будут записаны, как только запись в папку станет возможна (при следующем сохранении "
    u"или при закрытии базы данных)."};

// The save conflict asked in a message box: its Escape keeps the other's
// change, as nothing may be written over it without the user's word.
class TRecordSaveConflictBox : public TRecordSaveConflictQuestion
{
public:
    TRecordSaveConflictAnswer Ask(const TRecordSaveConflict &AConflict) override
    {
        QMessageBox box(QMessageBox::Warning, RecordSaveConflictTitle(),
                        RecordSaveConflictText(AConflict), QMessageBox::NoButton,
                        QApplication::activeWindow());
        box.setTextFormat(Qt::PlainText);
        QPushButton *keep =
            box.addButton(RecordSaveConflictKeepCaption(), QMessageBox::RejectRole);
        box.addButton(RecordSaveConflictOverwriteCaption(), QMessageBox::AcceptRole);
        box.setDefaultButton(keep);
        box.setEscapeButton(keep);
        box.exec();
        return box.clickedButton() == keep || !box.clickedButton()
                   ? TRecordSaveConflictAnswer::KeepTheirs
                   : TRecordSaveConflictAnswer::Overwrite;
    }
};

// Yes stores the record; anything else aborts silently.
void EditFormAskToStore(const TLocalizedString &AText)
{
    const int answer = ShowMessageBox(LoadLocalizedString(AText) + QStringLiteral("\n\n") +
                                          LoadLocalizedString(EditFormContinue),
                                      LoadLocalizedString(EditFormConfirmation),
                                      MB_YESNO | MB_ICONQUESTION);
    if (answer != IDYES)
        throw EAbort();
}
} // namespace

void TEditForm::ApplyValues()
{
    Log(QStringLiteral(".CheckValues"));
    if (ReadOnly())
        throw Exception(EditFormReadOnlyMessage());
    // Checked against the record that stands for the one read, when that
    // one was replaced.
    FollowReplacement();
    if (FCheckValuesLockCount == 0) {
        FBinds->CheckValues();
        for (TUserDataFieldsSubForm *panel : std::as_const(FUserDataFieldsSubForms))
            panel->CheckValues();
        DoCheckValues();
    }
    Log(QStringLiteral(".ApplyValues"));
    QString unwritten;
    FOthersKept = false;
    for (;;) {
        std::optional<TRecordSaveConflict> conflict;
        {
            TWaitCursor wait;
            // The record, the binds' further tables and the caller's writes go
            // in one piece: a failure takes back all of them and writes no file.
            TTlmCustomDataBase *db = FTable->DataBase() ? FTable->DataBase() : ActiveDataBase();
            bool stored = false;
            auto store = [this, &stored] {
                StoreRecord();
                DoAfterApply();
                stored = true;
            };
            try {
                if (db)
                    RunAtomicTransaction(db, etpNormal, store);
                else
                    store();
            } catch (const ERecordSaveConflict &E) {
                // Taken back whole: the question comes with no transaction open.
                conflict = E.Conflict();
            } catch (const std::exception &E) {
                if (!stored)
                    throw;
                // Only the transaction file failed: the tables hold the changes
                // and the database keeps the transaction to write it at its next
                // one. The save stands, so that OK again cannot save it twice.
                LogErrorEx(QStringLiteral("EditForm.") + FTableName + QStringLiteral(".Unwritten"), E);
                unwritten = ExceptionText(E);
            }
        }
        if (!conflict)
            break;
        if (AskRecordSaveConflict(*conflict) == TRecordSaveConflictAnswer::Overwrite) {
            Log(QStringLiteral(".Overwrite"));
            FOverwrite.unite(conflict->Names);
            continue;
        }
        ReloadAfterConflict(*conflict);
        throw EAbort();
    }
    DoAfterTransaction();
    FApplyed = true;
    if (FAppending) {
        FAppending = false;
        // The stored record is now edited: opening it again finds this window.
        FEditFormParams = TEditFormParams(FTable, FRecordID);
        if (FFormState == efsShowing) {
            UnregisterUserSessionForm(this);
            RegisterUserSessionEditForm(FEditFormParams, this);
        }
        DoAfterAppend();
    }
    FBinds->ResetChanged();
    {
        // What is stored now is what the window read; where it kept
        // another's change, it shows the record as stored (every change of
        // its own is stored now).
        TTableReadLock lock(FTable);
        if (FTable->Locate(FRecordID)) {
            TakeReadValues();
            if (FOthersKept) {
                Log(QStringLiteral(".ShowOthersChanges"));
                ShowValues(false);
                FBinds->ResetChanged();
            }
        }
    }
    Log(QStringLiteral(".Applyed"));
    if (!unwritten.isEmpty())
        ShowMessageBox(FormatLocalizedString(EditFormUnwritten, {unwritten}),
                       LoadLocalizedString(EditFormWarning), MB_OK | MB_ICONWARNING);
}

void TEditForm::StoreRecord()
{
    FTable->BeginUpdate();
    try {
        if (FAppending) {
            FTable->CheckWriteAccess(true);
            FTable->AppendWithID(FRecordID);
            for (int i = 0; i < FAddFormParams.InitialValuesFields.size(); ++i)
                FAddFormParams.InitialValuesFields[i]->SetAsVariant(FAddFormParams.InitialValues[i]);
        } else {
            if (!FTable->Locate(FRecordID))
                FollowReplacement();
            FTable->Locate(FRecordID, etloRaiseException);
            CurrentCheckWriteAccess(FTable, true);
            FTable->Edit();
        }
        // The stored values as they are before this save.
        const QList<TVariant> stored =
            !FAppending && FReadValues.Taken() ? FReadValues.Current() : QList<TVariant>();
        try {
            FBinds->ApplyValues(FAppending);
            for (TUserDataFieldsSubForm *panel : std::as_const(FUserDataFieldsSubForms))
                panel->ApplyValues();
            DoApplyValues();
            // What others changed since the window read the record is kept,
            // unless the user chose to write over it.
            if (!stored.isEmpty() &&
                MergeOthersChanges(FTable, FReadValues, stored, FOverwrite,
                                   FRecordReplaced && OnReplacedParts ? OnReplacedParts(this)
                                                                      : QList<TRecordSavePart>()))
                FOthersKept = true;
            FTable->Post();
        } catch (...) {
            FTable->Cancel();
            throw;
        }
        UpdateDeleteAction(CurrentCheckDeleteAccess(FTable, false));
    } catch (...) {
        FTable->EndUpdate(false);
        throw;
    }
    // The stored record stays current.
    FTable->EndUpdate(false);
}

bool TEditForm::FollowReplacement()
{
    if (FAppending || FRecordID.isEmpty() || !FReadValues.Taken())
        return false;
    {
        TTableReadLock lock(FTable);
        if (FTable->Locate(FRecordID))
            return false;
    }
    // Taken out and put in again by another's save (the channel's import
    // makes an order anew): the window goes on with what stands for it now,
    // and its save is checked against what the window read, as for a record
    // another changed.
    const TID replacement = FTable->ReplacementOf(FRecordID, FReadValues);
    if (replacement.isEmpty())
        return false;
    Log(QStringLiteral(".Replaced ") + FRecordID + u' ' + replacement);
    const TID gone = FRecordID;
    FRecordID = replacement;
    FRecordReplaced = true;
    FEditFormParams = TEditFormParams(FTable, FRecordID);
    if (FFormState == efsShowing) {
        // Opening the record again finds this window.
        UnregisterUserSessionForm(this);
        RegisterUserSessionEditForm(FEditFormParams, this);
    }
    if (OnRecordReplaced)
        OnRecordReplaced(this, gone, FRecordID);
    return true;
}

void InstallRecordSaveConflictQuestion()
{
    static TRecordSaveConflictBox box;
    SetRecordSaveConflictQuestion(&box);
}

void TEditForm::TakeReadValues()
{
    auto *db = dynamic_cast<TTlmDataBase *>(FTable->DataBase());
    FReadValues.Take(FTable, db ? db->NewestTransactionName() : QString());
    FOverwrite.clear();
    FRecordReplaced = false;
}

void TEditForm::ReloadAfterConflict(const TRecordSaveConflict &AConflict)
{
    Log(QStringLiteral(".Reload"));
    QList<QPair<TBind *, TVariant>> kept;
    for (int i = 0; i < FBinds->Count(); ++i) {
        TBind *bind = FBinds->Binds(i);
        if (bind->Changed() && !AConflict.Names.contains(bind->Field()->FieldName()))
            kept.append({bind, bind->AsVariant()});
    }
    {
        TTableReadLock lock(FTable);
        FTable->Locate(FRecordID, etloRaiseException);
        TakeReadValues();
        ShowValues(false);
    }
    FBinds->ResetChanged();
    for (const auto &[bind, value] : std::as_const(kept)) {
        bind->SetAsVariant(value);
        bind->MarkChanged();
    }
    if (!kept.isEmpty())
        FBinds->SetChanged();
}

void TEditForm::NeedChangesApplied()
{
    if (FAppending) {
        NeedRecordExisting();
        return;
    }
    if (!FBinds->Changed())
        return;
    Log(QStringLiteral(".NeedChangesApplied"));
    EditFormAskToStore(EditFormSaveChangesFirst);
    ApplyValues();
}

void TEditForm::NeedRecordExisting()
{
    if (!FAppending)
        return;
    Log(QStringLiteral(".NeedRecordExisting"));
    EditFormAskToStore(EditFormSaveRecordFirst);
    ApplyValues();
}

// ---- the record commands

void TEditForm::SendToChat()
{
    NeedRecordExisting();
    if (EditFormHooks().SendToChat)
        EditFormHooks().SendToChat(FTable, FRecordID);
}

void TEditForm::CallTrigger()
{
    NeedChangesApplied();
    int event = 0;
    if (!EditFormHooks().EventPicker ||
        !EditFormHooks().EventPicker(QStringLiteral("Выберите событие"), FTable, event))
        return;
    FireTrigger(event);
}

void TEditForm::FireTrigger(int AEvent)
{
    // The table fills the event's parameters (persons, contacts, files) as
    // for an event that happened.
    FTable->CallTriggerFor(FRecordID, AEvent, {}, tepkManual);
}

void TEditForm::DeleteRecord()
{
    if (FAppending) {
        ForceClose();
        return;
    }
    if (FTable->ActualFrom()) {
        bool deleteForReal = true;
        TDateTime lastActual = 0;
        if (!DeleteRecordFormExecute(FTable, {FRecordID}, deleteForReal, lastActual))
            return;
        TTlmCustomDataBase *db = FTable->GetIsIndependent() ? nullptr : FTable->DataBase();
        if (db)
            db->BeginTransaction(FTable->TransactionsPriority());
        try {
            if (deleteForReal)
                DeleteRecordReal();
            else
                DeleteLinkedRecord(lastActual);
        } catch (...) {
            if (db)
                db->EndTransaction();
            throw;
        }
        if (db)
            db->EndTransaction();
        ForceClose();
        return;
    }
    if (!ConfirmDeleteRecords(FTable, {FRecordID}))
        return;
    DeleteRecordReal();
    ForceClose();
}

void TEditForm::DeleteRecordReal()
{
    LogInfo(FTable->TableName() + QStringLiteral(".DeleteRecordReal ") + FRecordID);
    TTableUpdateLock lock(FTable, true);
    FTable->Locate(FRecordID, etloRaiseException);
    CurrentCheckDeleteAccess(FTable, true);
    FTable->DeleteWithSubRecords();
}

void TEditForm::DeleteLinkedRecord(TDateTime ALastActualDate)
{
    LogInfo(FTable->TableName() + QStringLiteral(".DeleteLinkedRecord ") + FRecordID);
    TTableUpdateLock lock(FTable, true);
    FTable->Locate(FRecordID, etloRaiseException);
    FTable->Edit();
    FTable->ActualTo()->SetValue(ALastActualDate);
    FTable->Post();
}
