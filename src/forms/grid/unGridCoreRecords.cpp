// TGridCore: the commands that act on the records themselves: add a copy,
// edit, the in-place editing mode, unite, delete (or mark no longer actual),
// the minor fields and the tariffs of a price cell.
#include "forms/grid/unGridCore.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/prices/unPricesForm.h"
#include "shell/unGlobal.h"

#include <QItemSelectionModel>
#include <QScopeGuard>
#include <QSet>

#include <exception>

namespace {

constexpr TLocalizedString sGridRecFullCopy{
    u"Current record has data in other tables. To create a full copy of the record it needs to "
    u"save the record and open ot to edit.\r\n\r\n"
    u"Create a full copy of the record?\r\n"
    u"Yes – save the new record and open it to edit.\r\n"
    u"No – open the add window with a partial copy of the record.\r\n"
    u"Cancel – do nothing.",
    u"У текущей записи есть дочерняя информация в других таблицах. Для создания полной копии "
    u"запись будет сохранена в таблицу и открыта на редактирование.\r\n\r\n"
    u"Создать полную копию записи?\r\n"
    u"Да – сохранить новую запись и открыть ее для редактирования.\r\n"
    u"Нет – открыть окно добавления с неполной копией записи.\r\n"
    u"Отмена – ничего не делать."};
constexpr TLocalizedString sGridRecQuestion{u"Question", u"Вопрос"};
constexpr TLocalizedString sGridRecWarning{u"Warning", u"Внимание"};
constexpr TLocalizedString sGridRecUnitePick{
    u"Select the record to unite the selected ones into",
    u"Выберите запись, в которую следует объединить выделенные"};
constexpr TLocalizedString sGridRecCloudFiles{
    u"Files stored in the \"cloud\" are attached to the source records. Uniting records with "
    u"cloud files is not supported. Move such files to the target record yourself first.",
    u"К исходным записям прикреплены файлы, которые находятся в \"облаке\". Объединение записей "
    u"с облачными файлами не поддерживается. Предварительно перенесите такие файлы в целевую "
    u"запись самостоятельно."};
constexpr TLocalizedString sGridRecUniteAsk{
    u"Unite the selected records (%1) into one?\r\n\r\nRecords will be united in the whole "
    u"database.",
    u"Действительно объединить выделенные записи (%1) в одну?\r\n\r\nОбъединение будет "
    u"выполнено во всей базе данных."};
constexpr TLocalizedString sGridRecUniting{u"Uniting records", u"Объединение записей"};
constexpr TLocalizedString sGridRecDone{u"Completed", u"Выполнение завершено"};
constexpr TLocalizedString sGridRecPrepare{u"Prepare to delete records...",
                                           u"Подготовка к удалению..."};
constexpr TLocalizedString sGridRecDeleting{u"Deleting records...", u"Удаление записей..."};
constexpr int GridRecUniteAction = 5;
constexpr int GridRecProgressImage = 1;

TImageList *GridRecImages()
{
    TGlobal *global = Global();
    return global ? global->iml16() : nullptr;
}

// The database a table belongs to, nullptr for an independent one.
TTlmCustomDataBase *GridRecDataBase(TTlmTable *ATable)
{
    // Callers have to cope with nullptr: GridRecTransaction then does nothing, and the check for
    // cloud files in UniteSelectedRecords is passed by.
    return ATable->GetIsIndependent() ? nullptr : ATable->DataBase();
}

// A transaction of the table's database for the lifetime of the object,
// ended also when an exception leaves the scope.
class GridRecTransaction
{
public:
    GridRecTransaction(TTlmTable *ATable, TTlmTransactionPriority APriority)
        : FDataBase(GridRecDataBase(ATable))
    {
        if (FDataBase)
            FDataBase->BeginTransaction(APriority);
    }
    // Destructors are noexcept by default, so without noexcept(false) an error from EndTransaction
    // on a normal exit would end the program instead of reaching the caller.
    ~GridRecTransaction() noexcept(false)
    {
        if (!FDataBase)
            return;
        // Equal counts mean the scope is being left normally, so an error from EndTransaction may
        // go out. A higher count, such as 1 against the 0 saved at construction, means an
        // exception is already unwinding this scope. A second one leaving the destructor would
        // then terminate the program, so it is swallowed and the first one goes on.
        if (std::uncaught_exceptions() == FExceptions) {
            FDataBase->EndTransaction();
            return;
        }
        try {
            FDataBase->EndTransaction();
        } catch (...) {
        }
    }
    // A copy would end the same transaction a second time.
    GridRecTransaction(const GridRecTransaction &) = delete;
    GridRecTransaction &operator=(const GridRecTransaction &) = delete;

private:
    TTlmCustomDataBase *FDataBase;
    // The count is saved, not just whether an exception is active, so an object created during the
    // unwinding of another exception (1 at the start, 1 at the end) still counts as leaving
    // normally.
    int FExceptions = std::uncaught_exceptions();
};

} // namespace

TGridDeleteRecordForm &GridDeleteRecordForm()
{
    // One shared hook for the whole program, built on first use and returned by reference so that
    // it can be assigned from elsewhere. While it is empty, DeleteRecords gives up wherever it
    // would need this form.
    static TGridDeleteRecordForm form;
    return form;
}

bool TGridCore::ColumnAutoWidth() const
{
    // Showing the minor fields overrides the option, so ToggleMinorFields has to flip its flag
    // before it updates the columns.
    return FOptions.Contains(gfoColumnAutoWidth) && !FActions[gaShowMinorFields].Checked;
}

// ---- add a copy

bool TGridCore::CurrentHasSubRecords()
{
    // Works on the table's current record, so the caller has to locate the record first and keep
    // the table from moving; AddCopyRecords does both under one read lock.
    const TID id = FTable->Cur();
    if (id.isEmpty())
        return false;
    for (int i = 0; i < FTable->SubTableCount(); ++i) {
        TTlmRefField *owner = FTable->SubTables(i);
        auto *sub = static_cast<TTlmTable *>(owner->Table());
        // A sub-table that is not active is passed over, so false means only that no active
        // sub-table refers to the record.
        if (!sub || !sub->Active())
            continue;
        TTableReference reference(sub);
        bool found = false;
        // The lambda assigns found for each record it visits, so a later record of another owner
        // would overwrite a match. The loop therefore has to end at the first match, and found is
        // also handed over as its last argument.
        sub->ForEachRead([&] { found = owner->Value() == id; }, feoNoSetWaitCursor, found);
        if (found)
            return true;
    }
    return false;
}

void TGridCore::AddCopyRecords()
{
    // Pending edits are posted before the selection is read, so the copies are made from the
    // stored values.
    Post();
    if (OnAdding) {
        bool handled = false;
        OnAdding(this, true, handled);
        if (handled) {
            if (FView)
                FView->FocusGrid();
            return;
        }
    }
    const TIDs ids = SelectedIDs();
    const TAddFormExecute &add = FTable->AddFormExecute();
    if (add && ids.size() == 1) {
        const auto &open = GridLinkOpeners().OpenRecord;
        if (FTable->EditFormExecute() && open) {
            // The inner block ends the read lock before the question is shown and before the
            // update lock is taken.
            bool subRecords = false;
            {
                TTableReadLock read(FTable);
                // Locate comes first because CurrentHasSubRecords looks at the current record; a
                // record that is gone counts as having no sub-records.
                subRecords = FTable->Locate(ids.first()) && CurrentHasSubRecords();
            }
            if (subRecords) {
                // Yes makes the full copy and returns. No leaves the switch and goes on to the add
                // window below. Cancel, or any other result, ends the command with nothing
                // changed.
                switch (ShowMessageBox(LoadLocalizedString(sGridRecFullCopy),
                                       LoadLocalizedString(sGridRecQuestion),
                                       MB_YESNOCANCEL | MB_ICONQUESTION)) {
                case IDYES: {
                    // Declared outside the block so that the new record is opened only after the
                    // update lock is released.
                    TID copy;
                    {
                        TTableUpdateLock lock(FTable, false);
                        FTable->Locate(ids.first(), etloRaiseException);
                        copy = FTable->DuplicateCurrentAndSubRecords();
                    }
                    open(FTable, copy);
                    return;
                }
                case IDNO:
                    break;
                default:
                    return;
                }
            }
        }
        // Reached with exactly one selected record, either without a question or after the answer
        // No. Nothing is stored here: the add window gets the ID of the source record and the
        // initial values.
        TAddFormParams params(FTable);
        params.CopyBasedOn = ids.first();
        params.InitialValuesFields = AddingCopyInitialValuesFields;
        params.InitialValues = AddingCopyInitialValues;
        add(params);
        return;
    }
    if (ids.isEmpty())
        return;
    // Reached with several records, or with one when the table has no add window. All are
    // duplicated with their sub-records under a single update lock, and the new IDs keep the order
    // of the sources.
    TIDs copies;
    {
        TWaitCursor wait;
        TTableUpdateLock lock(FTable, false);
        for (const TID &id : ids) {
            FTable->Locate(id, etloRaiseException);
            copies.append(FTable->DuplicateCurrentAndSubRecords());
        }
    }
    SetSelectedIDs(copies);
    if (FView)
        FView->FocusGrid();
    // Without an add window the copies can only be completed in the grid itself, so in-place
    // editing starts on them.
    if (!add)
        EditInPlace();
}

void TGridCore::EditInPlace()
{
    // Only switches the mode on and leaves it alone when it is already on, unlike ToggleEditing,
    // so it can be called in either state.
    if (!FActions[gaEditing].Checked) {
        FActions[gaEditing].Checked = true;
        UpdateEditingMode();
        UpdateCommands();
    }
    if (FView)
        FView->FocusGrid();
    // The column is focused before ShowEditor, so that editing begins in the first visible column.
    if (TGridColumn *first = FirstVisibleColumn(); first && OnFocusColumn)
        OnFocusColumn(first);
    if (FView)
        FView->ShowEditor();
}

// ---- edit

void TGridCore::EditRecord()
{
    Post();
    if (OnEditing) {
        bool handled = false;
        OnEditing(this, handled);
        if (handled) {
            if (FView)
                FView->FocusGrid();
            return;
        }
    }
    const TIDs ids = SelectedIDs();
    if (ids.isEmpty() || !GridLinkOpeners().OpenRecord)
        return;
    // With several records selected only the first one is opened; SelectedIDs lists the selected
    // nodes in grid order, so that is the topmost of them.
    GridLinkOpeners().OpenRecord(FTable, ids.first());
}

void TGridCore::ToggleEditing()
{
    if (FActions[gaEditing].Checked) {
        // If Post itself left the editing mode, the flip below would switch it on again; the lock
        // is held to keep the mode as it is meanwhile.
        TGridCounterLock lock(FLockExitEditingMode);
        Post();
    }
    // Comes after Post, so an edit that cannot be posted throws before the flag changes and the
    // mode stays on.
    FActions[gaEditing].Checked = !FActions[gaEditing].Checked;
    UpdateEditingMode();
    UpdateCommands();
    // Tests the mode that UpdateEditingMode has arrived at, not the flag just flipped, so no
    // editor is opened when the mode did not come on.
    if (!FEditingMode)
        return;
    if (FView)
        FView->FocusGrid();
    if (FView)
        FView->ShowEditor();
}

// ---- minor fields

void TGridCore::ToggleMinorFields()
{
    Post();
    // The selection is remembered as record IDs, which stay meaningful while the columns are
    // updated, and is set again afterwards.
    const TIDs selected = SelectedIDs();
    FActions[gaShowMinorFields].Checked = !FActions[gaShowMinorFields].Checked;
    UpdateColumns(false);
    SetSelectedIDs(selected);
    if (FView)
        FView->ColumnsChanged();
}

// ---- unite

void TGridCore::UniteSelectedRecords()
{
    Post();
    TIDs ids = SelectedIDs();
    const auto &pick = GridLinkOpeners().PickRecord;
    if (ids.isEmpty() || !pick)
        return;
    // The first selected record goes into the picker as the starting target; an empty target on
    // return counts as a refusal.
    TID target = ids.first();
    if (!pick(FTable, LoadLocalizedString(sGridRecUnitePick), ids, target) || target.isEmpty())
        return;
    SetSelectedIDs(ids);
    TIDs sources = ids;
    // A record must not be united into itself. With A, B and C selected and B as the target, the
    // sources are A and C; with a target outside the selection all three are sources.
    sources.removeAll(target);
    {
        // All sources are checked before the question and before the first change, so a refusal
        // for the last one cannot leave the others already united.
        TTableReadLock read(FTable);
        for (const TID &id : std::as_const(sources)) {
            FTable->Locate(id, etloRaiseException);
            CurrentCheckDeleteAccess(FTable, true);
        }
    }
    // The files of all sources are gathered first and a single one is enough to stop the command.
    // The files of the target are not looked at.
    if (FTable->HasOption(etoAttachedFiles))
        if (auto *db = dynamic_cast<TTlmDataBase *>(GridRecDataBase(FTable))) {
            QStringList files;
            for (const TID &id : std::as_const(sources))
                db->GetServerAttachedFiles(FTable, id, files);
            if (!files.isEmpty())
                throw Exception(LoadLocalizedString(sGridRecCloudFiles));
        }
    if (ShowMessageBox(FormatLocalizedString(sGridRecUniteAsk, {IntToGroupedStr(ids.size())}),
                       LoadLocalizedString(sGridRecWarning),
                       MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return;
    ITlmUserSession *session = TableUserSession();
    // Without a user session the archives are included; with one it depends on the access item.
    const bool archives =
        !session || session->HasReadAccessItem(QStringLiteral("All.LoadArchives"));
    bool cancelled = false;
    {
        // The order of these declarations matters, as they are undone in reverse: first the update
        // lock is released, then the logging is unlocked, then the transaction ends, and the
        // progress closes last. The log unlock thus still runs inside the transaction.
        TProgressSession progress(LoadLocalizedString(sGridRecUniting), poAllowCancel);
        GridRecTransaction transaction(FTable, etpNormal);
        FTable->LockLogging();
        // A guard, so that the logging is unlocked also after a cancel or an exception.
        auto logging = qScopeGuard([&] {
            FTable->UnlockLogging(GridRecUniteAction, target, LoadLocalizedString(sGridRecUniting));
        });
        TTableUpdateLock lock(FTable, true);
        for (const TID &id : std::as_const(sources)) {
            FTable->UniteRecords(id, target, archives);
            // Cancelling takes effect between two records. The scope is then left in the same way
            // as after a full run, and records already united are not taken back here.
            if (!TProgress::Ping()) {
                cancelled = true;
                break;
            }
        }
    }
    SetSelectedIDs({target});
    if (!cancelled)
        MessageBoxHint(LoadLocalizedString(sGridRecDone));
}

// ---- delete

void TGridCore::DeleteRecords()
{
    // For a record still being inserted, deleting means dropping the insertion; no stored record
    // is touched.
    if (FTable->IsInserting()) {
        Cancel();
        return;
    }
    // Changes in progress are discarded, not posted, and the deletion goes on.
    if (FTable->IsEditing())
        Cancel();
    TIDs ids = SelectedIDs();
    // With nothing selected the command falls back to the table's current record.
    if (ids.isEmpty()) {
        TTableReadLock read(FTable);
        if (!FTable->Cur().isEmpty())
            ids.append(FTable->Cur());
    }
    if (OnBeforeDeleting)
        OnBeforeDeleting(this, ids);
    // Tested after the handler has run, so it also stops the command when the handler leaves the
    // list empty.
    if (ids.isEmpty())
        return;
    const bool progress = ids.size() >= DeleteProgressCount;
    {
        // Every record may be deleted before anything is.
        if (progress) {
            TProgress::Show({}, poAllowCancel, GridRecImages(), GridRecProgressImage);
            TProgress::SetProgress(LoadLocalizedString(sGridRecPrepare));
        }
        // Hides the progress on each way out: the end of the check, a cancel, or an exception from
        // the access check.
        auto hide = qScopeGuard([&] {
            if (progress)
                TProgress::Hide();
        });
        TTableReadLock read(FTable);
        for (const TID &id : std::as_const(ids)) {
            // A record that can no longer be found is skipped and does not stop the rest.
            if (!FTable->Locate(id))
                continue;
            CurrentCheckDeleteAccess(FTable, true);
            // Cancelling here leaves the whole command, with nothing deleted yet.
            if (progress && !TProgress::Ping())
                return;
        }
    }
    const bool withoutConfirm = FOptions.Contains(gfoDeleteWithoutConfirm);
    // Without an ActualFrom field there is no choice between deleting and marking, so a plain
    // confirmation is enough. With gfoDeleteWithoutConfirm the records are really deleted and
    // never just marked, even when the table has that field.
    if (!FTable->ActualFrom() || withoutConfirm) {
        if (!withoutConfirm && !ConfirmDeleteRecords(FTable, ids))
            return;
        // Opened only after the user has answered, so no transaction waits on a question.
        // OnDeleting runs inside it and can replace the deletion by setting handled.
        GridRecTransaction transaction(FTable, FTable->TransactionsPriority());
        bool handled = false;
        if (OnDeleting)
            OnDeleting(this, ids, handled);
        if (!handled)
            DeleteRecordsReal(ids);
        return;
    }
    // The form changes these two: deleteReal chooses between deleting and marking, and lastActual
    // is the date written when marking.
    bool deleteReal = true;
    TDateTime lastActual = 0;
    const TGridDeleteRecordForm &form = GridDeleteRecordForm();
    if (!form || !form(FTable, ids, deleteReal, lastActual))
        return;
    // Kept outside the block so that the refill below runs after the transaction has ended.
    bool marked = false;
    {
        GridRecTransaction transaction(FTable, FTable->TransactionsPriority());
        bool handled = false;
        if (OnDeleting)
            OnDeleting(this, ids, handled);
        if (handled)
            return;
        if (deleteReal) {
            DeleteRecordsReal(ids);
        } else {
            LogInfo(FTable->TableName() + QStringLiteral(".DeleteLinkedRecords ") +
                    IDsToCommaText(ids));
            for (const TID &id : std::as_const(ids)) {
                if (!FTable->Locate(id))
                    continue;
                // Each record is edited and posted on its own; only its ActualTo is changed, and
                // the record stays in the table.
                FTable->Edit();
                FTable->ActualTo()->SetValue(lastActual);
                FTable->Post();
            }
            marked = true;
        }
    }
    // Marked records have to disappear from a grid that hides inactual ones; when they are shown,
    // no refill is asked for here.
    if (marked && !FShowInactualRecords)
        Fill(false);
}

TID TGridCore::RecordKeptAfterDeletion(const TIDs &AIDs)
{
    // Finds the record to stand on after the deletion: the nearest one after the focused node that
    // is not deleted, otherwise the nearest before it. With rows A to E and the focus on C,
    // deleting C and D gives E, and deleting C, D and E gives B. An empty ID means that there is
    // no focus or nothing is left.
    TGridNode *focused = FocusedNode();
    if (!focused)
        return {};
    const QList<TGridNode *> nodes = FModel->NodesInOrder();
    const int at = int(nodes.indexOf(focused));
    const QSet<TID> deleted(AIDs.begin(), AIDs.end());
    TTableReadLock read(FTable);
    const qint32 count = FTable->RecordCount();
    // Moves the table's current record as it looks, so it needs the read lock above. A node whose
    // index is outside the table's records yields an empty ID and is passed over.
    auto kept = [&](int AIndex) -> TID {
        const TGridNode *n = nodes[AIndex];
        if (n->RecordIndex < 0 || n->RecordIndex >= count)
            return {};
        FTable->SetCurrentRecordIndex(n->RecordIndex);
        const TID id = FTable->Cur();
        return deleted.contains(id) ? TID() : id;
    };
    for (int i = at + 1; i < nodes.size(); ++i)
        if (const TID id = kept(i); !id.isEmpty())
            return id;
    for (int i = at - 1; i >= 0; --i)
        if (const TID id = kept(i); !id.isEmpty())
            return id;
    return {};
}

void TGridCore::DeleteRecordsReal(const TIDs &AIDs)
{
    // Neither asks nor checks access and opens no transaction: DeleteRecords has done all that
    // before it calls this.
    LogInfo(FTable->TableName() + QStringLiteral(".DeleteRecordsReal ") + IDsToCommaText(AIDs));
    const bool progress = AIDs.size() >= DeleteProgressCount;
    if (progress) {
        // Shown without poAllowCancel, unlike the progress of the preparation.
        TProgress::Show({}, {}, GridRecImages(), GridRecProgressImage);
        TProgress::SetProgress(LoadLocalizedString(sGridRecDeleting));
    }
    {
        auto hide = qScopeGuard([&] {
            if (progress)
                TProgress::Hide();
        });
        // Has to come before the selection is cleared, since it starts from the focused node.
        const TID next = RecordKeptAfterDeletion(AIDs);
        {
            // The table stays where it is while the selection goes.
            TGridCounterLock lock(FSelectLockCount);
            FSelection->clear();
        }
        // One refill after all of them, from the released notices.
        FTable->LockNotifies();
        {
            // The guard releases the notices even if the deletion throws. It runs at the end of
            // this block, after Locate, so the refill already finds the table on the kept record.
            auto release = qScopeGuard([&] { FTable->UnlockNotifies(); });
            FTable->DeleteRecords(AIDs, feoProgressPing);
            if (!next.isEmpty())
                FTable->Locate(next);
        }
    }
    // Called once the notices are released and the progress is hidden, but still inside the
    // transaction of DeleteRecords. An exception from the deletion skips it.
    if (OnDeleted)
        OnDeleted(this, AIDs);
}

// ---- price cells

void TGridCore::EditPricesField(TTlmPricesField *AField)
{
    {
        // Posting the row must not end in-place editing, because the cell's editor gets the new
        // text at the end.
        TGridCounterLock lock(FLockExitEditingMode);
        Post();
    }
    // The ID is kept because the table may stand on another record by the time the prices form
    // closes; the record is located again by it below.
    TID id;
    {
        TTableReadLock read(FTable);
        id = FTable->Cur();
    }
    if (id.isEmpty())
        return;
    LogInfo(QStringLiteral("GridSubForm.") + FTable->TableName() +
            QStringLiteral(".EditPricesField ") + AField->FieldName());
    // The missing view is tested last, so the form is run even without one and only the update of
    // the editor is skipped.
    if (!PricesFormExecuteForField(AField->Caption(), FTable, AField, FReadOnly, AField->Options(),
                                   AField->Mode(), id) ||
        !FView)
        return;
    QString text;
    {
        TTableReadLock read(FTable);
        // If the record is gone by now, the editor gets an empty text.
        if (FTable->Locate(id))
            text = AField->ValueStr();
    }
    FView->SetEditorText(text);
}
