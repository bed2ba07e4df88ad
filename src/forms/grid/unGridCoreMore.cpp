// TGridCore: the further commands (selection and filter helpers, the default
// sort), the column header menu, the archive commands and the saved view's
// listener.
#include "forms/grid/unGridCore.h"

#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmArchive.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/settings/unTunedTables.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QSet>

namespace {

// Carries out the grid's further commands on the selection, filters, columns and archive, and
// keeps the grid in step with its saved view. Selection commands turn nodes into record ids and
// back, and hiding is done by adding id filters to FGridFilters. Several header commands depend on
// the callbacks in GridMoreHooks, which may be unset, so HeaderMenuState and the commands
// themselves both test them. Archive marking first collects the ids that need a change and then
// hands them over in one call, inside a transaction with a progress display. TunedTablesChanged
// rebuilds the columns and refills the grid when the view's table reports a relevant change.
constexpr TLocalizedString sGridMoreToArchive{u"Putting records into archive...",
                                              u"Помещение записей в архив..."};
constexpr TLocalizedString sGridMoreFromArchive{u"Extracting records from archive...",
                                                u"Извлечение записей из архива..."};
constexpr TLocalizedString sGridMoreToArchiveLog{u"Putting records into archive",
                                                 u"Помещение записей в архив"};
constexpr TLocalizedString sGridMoreFromArchiveLog{u"Extracting records from archive",
                                                   u"Извлечение записей из архива"};
constexpr TLocalizedString sGridMoreLoadArchives{
    u"Load the archived records?\r\nIt can take a long time",
    u"Действительно загрузить записи, находящиеся в архиве?\r\nЭто может занять "
    u"продолжительное время"};
constexpr TLocalizedString sGridMoreConfirmation{u"Confirmation", u"Подтверждение"};
constexpr TLocalizedString sGridMoreLoadingArchives{u"Loading archived records...",
                                                    u"Загрузка архивных записей..."};
// The action of the log's summary entry of an archive marking.
constexpr int GridMoreArchiveLogAction = 5;
// The progress moves one step per this many nodes.
constexpr int GridMoreArchiveStep = 50;

} // namespace

// ---- selection and filter helpers

void TGridCore::SelectNodes(const QList<TGridNode *> &ANodes)
{
    QItemSelection selection;
    // A grid without columns would give -1 here; 0 keeps the column index from going negative.
    const int lastColumn = std::max(0, FModel->ColumnCount() - 1);
    TGridNode *first = nullptr;
    TGridNode *last = nullptr;
    // Closes the current run of nodes as one range across all columns. It does nothing before the
    // first node, which also covers an empty list.
    auto flush = [&] {
        if (first)
            selection.append(
                QItemSelectionRange(FModel->IndexOf(first, 0), FModel->IndexOf(last, lastColumn)));
    };
    for (TGridNode *n : ANodes) {
        // Neighbouring rows under one parent grow a single range, which keeps the selection small.
        // Rows 2, 3, 4 and 7 give two ranges, 2 to 4 and 7 alone. Nodes out of grid order are
        // still selected, but in more ranges.
        if (last && n->Parent == last->Parent && n->Row == last->Row + 1) {
            last = n;
            continue;
        }
        flush();
        first = last = n;
    }
    flush();
    // ClearAndSelect replaces the old selection, so an empty list leaves nothing selected.
    FSelection->select(selection, QItemSelectionModel::ClearAndSelect);
}

void TGridCore::InvertSelection()
{
    Post();
    {
        // The lock covers both reading the old selection and setting the new one. The two calls
        // after the block run once it is released.
        TGridCounterLock lock(FSelectLockCount);
        TGridReadLock read(FTable);
        // Both lists are in grid order: one walk sets them apart.
        const QList<TGridNode *> selected = SelectedNodes();
        const QList<TGridNode *> nodes = FModel->NodesInOrder();
        QList<TGridNode *> unselected;
        unselected.reserve(nodes.size() - selected.size());
        qsizetype next = 0;
        // With nodes A, B, C, D and B, D selected, the walk steps past B and D and collects A and
        // C. If the orders differed, selected nodes would slip into the result.
        for (TGridNode *n : nodes) {
            if (next < selected.size() && selected[next] == n)
                ++next;
            else
                unselected.append(n);
        }
        SelectNodes(unselected);
    }
    MakeCurrentVisible();
    SelectionChanged();
}

void TGridCore::HideSelected()
{
    Post();
    // Hiding the selected records is expressed as including the ids of the others.
    FGridFilters->AddIDs(GetUnselectedIDs(), gfkUser, agfmInclude, false);
}

void TGridCore::HideUnselected()
{
    Post();
    // The ids are taken before the filter changes and set again afterwards, so the records kept in
    // view are also the ones selected.
    const TIDs selected = SelectedIDs();
    FGridFilters->AddIDs(selected, gfkUser, agfmInclude, false);
    SetSelectedIDs(selected);
}

void TGridCore::InvertFilter()
{
    Post();
    FGridFilters->InvertUserFilters();
}

void TGridCore::SortByDefault()
{
    Post();
    SetSortFields(FTable->SortFieldsByDefault());
    if (FView)
        FView->ColumnsChanged();
}

// ---- the column header menu

TIDs TGridCore::FillByValueIDs()
{
    TIDs result = SelectedIDs();
    TGridNode *focused = FocusedNode();
    if (!focused || !FModel->IsValidNode(focused))
        return result;
    TID current;
    FModel->WithRecord(focused->RecordIndex, [&] { current = FTable->Cur(); });
    // The focused record goes last, once, whether or not it was selected. Selected ids 5, 7, 9
    // with the focus on 7 give 5, 9, 7.
    result.removeAll(current);
    result.append(current);
    return result;
}

QString TGridCore::FieldMacroText(TGridColumn *AColumn)
{
    TTlmField *field = ColumnDataField(AColumn);
    if (!field || field->Macro().isEmpty())
        return {};
    // A field whose macro is Price gives {Price}.
    return u'{' + field->Macro() + u'}';
}

// Visible tells whether a command exists here at all, judged by the hooks and the presence of a
// saved view. Enabled tells whether it can run now, judged by the column, the user's rights and
// the selection. A column without a data field gets the state just as constructed.
TGridHeaderMenuState TGridCore::HeaderMenuState(TGridColumn *AColumn)
{
    TGridHeaderMenuState s;
    TTlmField *field = ColumnDataField(AColumn);
    if (!field)
        return s;
    const TGridMoreHooks &hooks = GridMoreHooks();
    const int selected = SelectedCount();
    s.CopyFieldMacro.Visible = true;
    s.CopyFieldMacro.Enabled = !field->Macro().isEmpty();
    s.EditTunedField.Visible = !FTunedTable.isEmpty() && bool(hooks.EditTunedField);
    s.EditTunedField.Enabled = FTunedTableEditable && !AColumn->Data.TunedField.isEmpty();
    s.HideTunedField.Visible = !FTunedTable.isEmpty();
    s.HideTunedField.Enabled = FTunedTableEditable;
    s.FillByValue.Visible = bool(hooks.FillByValue);
    s.FillByValue.Enabled = !FReadOnly && field->IsDataField() && !field->ReadOnly() &&
                            field->UserHasWriteAccess() && MultiSelect() && selected > 0;
    // Both hooks are required because CanShowTable is called below to decide on Enabled.
    s.ShowInTable.Visible = hooks.ShowTable && hooks.CanShowTable;
    if (s.ShowInTable.Visible && selected > 0)
        if (auto *ref = dynamic_cast<TTlmCustomRefField *>(field))
            if (auto *to = dynamic_cast<TTlmCustomTable *>(ref->RefTo()))
                s.ShowInTable.Enabled = to->UserHasReadAccess() && hooks.CanShowTable(to);
    return s;
}

void TGridCore::CopyFieldMacro(TGridColumn *AColumn)
{
    const QString text = FieldMacroText(AColumn);
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void TGridCore::EditTunedField(TGridColumn *AColumn)
{
    Post();
    if (AColumn && !AColumn->Data.TunedField.isEmpty() && GridMoreHooks().EditTunedField)
        GridMoreHooks().EditTunedField(AColumn->Data.TunedField);
}

void TGridCore::HideTunedField(TGridColumn *AColumn)
{
    Post();
    if (!AColumn || !AColumn->Visible)
        return;
    // Only the flag changes here; nothing is written to the view. The next SaveTunedTableLayout
    // leaves the column out, since LayoutText skips hidden ones.
    AColumn->Visible = false;
    FModel->ColumnsChanged();
    if (FView)
        FView->ColumnsChanged();
}

bool TGridCore::FillByValue(TGridColumn *AColumn)
{
    Post();
    TTlmField *field = ColumnDataField(AColumn);
    const auto &dialog = GridMoreHooks().FillByValue;
    if (!field || !dialog)
        return false;
    LogInfo(QStringLiteral("GridSubForm.FillByValue"));
    const TIDs ids = FillByValueIDs();
    // A dialog that returns false leaves the selection as it was. After a true result the ids
    // passed to it are selected, including the focused record even if it was not selected before.
    if (!dialog(QStringLiteral("Изменение значений в ") + field->Caption(), field, ids))
        return false;
    SetSelectedIDs(ids);
    return true;
}

TIDs TGridCore::ReferencedIDs(TGridColumn *AColumn)
{
    TIDs result;
    auto *ref = dynamic_cast<TTlmCustomRefField *>(ColumnDataField(AColumn));
    if (!ref)
        return result;
    QSet<TID> seen;
    // The loop moves the table's current record from node to node, because GetIDs reads from the
    // current one, so it runs under a read lock.
    TGridReadLock lock(FTable);
    const qint32 count = FTable->RecordCount();
    for (TGridNode *n : SelectedNodes()) {
        if (n->RecordIndex < 0 || n->RecordIndex >= count)
            continue;
        FTable->SetCurrentRecordIndex(n->RecordIndex);
        // Ids are kept in the order they are first met, without empties or repeats: records
        // pointing to 4, 6 and 4 give 4, 6.
        for (const TID &id : ref->GetIDs())
            if (!id.isEmpty() && !seen.contains(id)) {
                seen.insert(id);
                result.append(id);
            }
    }
    return result;
}

void TGridCore::ShowInTable(TGridColumn *AColumn)
{
    Post();
    auto *ref = dynamic_cast<TTlmCustomRefField *>(ColumnDataField(AColumn));
    const TGridMoreHooks &hooks = GridMoreHooks();
    if (!ref || !hooks.ShowTable)
        return;
    LogInfo(QStringLiteral("GridSubForm.ShowInTable"));
    // ReferencedIDs moves through the records of the table, so the selection is remembered before
    // it and set again before the other table is shown.
    const TIDs selected = SelectedIDs();
    const TIDs ids = ReferencedIDs(AColumn);
    SetSelectedIDs(selected);
    hooks.ShowTable(ref->RefTo(), ids);
}

// ---- saved view

bool TGridCore::CheckTunedTableEditable() const
{
    auto *views = static_cast<TTunedTablesTable *>(TunedTablesTable);
    if (FTunedTable.isEmpty() || !views)
        return false;
    TTableReadLock lock(views);
    // Locate moves the current record of the views table, which is why the read lock is taken
    // first. A view no longer found there counts as not editable.
    return views->Locate(FTunedTable) && views->CheckCurrentEditable(false);
}

void TGridCore::TunedTablesChanged(TItfObject *, NativeInt ANotify, NativeInt AParam1, NativeInt)
{
    // Notices during the grid's own save are ignored, as is everything while no saved view is set.
    // Any one of the three change flags is enough to go on.
    if (ANotify != TlmTableNotifyChanges || FTunedTableSaving > 0 || FTunedTable.isEmpty() ||
        !(TTlmTableChanges::fromInt(quint32(AParam1)) &
          (etcRecordCount | etcCurrentRecordData | etcData)))
        return;
    auto *views = static_cast<TTunedTablesTable *>(TunedTablesTable);
    if (!views)
        return;
    QString info;
    {
        TTableReadLock lock(views);
        // If the view is not found, the text stays empty and the grid's info is cleared below.
        if (views->Locate(FTunedTable))
            info = views->Description()->AsDisplayText();
    }
    FTunedTableEditable = CheckTunedTableEditable();
    if (info != FInfo) {
        FInfo = info;
        if (FView)
            FView->InfoChanged();
    }
    // The columns are brought up to date before the grid is filled, so the rows are built for the
    // new set.
    UpdateColumns(true);
    Fill(false);
}

void TGridCore::SetInfo(const QString &AInfo)
{
    if (AInfo == FInfo)
        return;
    FInfo = AInfo;
    if (FView)
        FView->InfoChanged();
}

// ---- archive

int TGridCore::MarkShownRecordsToArchive(bool AToArchive)
{
    const QString status =
        LoadLocalizedString(AToArchive ? sGridMoreToArchive : sGridMoreFromArchive);
    const int target = AToArchive ? 1 : 0;
    TTlmIntegerField *archive = FTable->InArchive();
    TTlmCustomDataBase *db = FTable->DataBase();
    TIDs marked;
    TProgress::Show();
    try {
        const int steps = FTable->RecordCount() / GridMoreArchiveStep;
        TProgress::SetProgress(status, 0, steps);
        if (db)
            db->BeginTransaction(FTable->TransactionsPriority());
        FTable->SetNoCancelOnEdit(true);
        FTable->LockLogging();
        bool locked = false;
        // Undoes the set-up on both the normal and the failing path. The locked flag keeps
        // EndUpdate from running when BeginUpdate itself threw. A summary log entry is written
        // only if at least one id was collected.
        auto finish = [&] {
            if (locked)
                FTable->EndUpdate();
            TProgress::Ping();
            if (marked.isEmpty())
                FTable->UnlockLogging();
            else
                FTable->UnlockLogging(GridMoreArchiveLogAction, {},
                                      LoadLocalizedString(AToArchive ? sGridMoreToArchiveLog
                                                                     : sGridMoreFromArchiveLog));
            FTable->SetNoCancelOnEdit(false);
            if (db)
                db->EndTransaction();
        };
        try {
            FTable->BeginUpdate();
            locked = true;
            // Only records with a node in the grid are considered, so those filtered out of it are
            // not touched.
            const QList<TGridNode *> nodes = FModel->NodesInOrder();
            const qint32 count = FTable->RecordCount();
            if (archive)
                archive->PrepareWholePass();
            for (int i = 0; i < nodes.size(); ++i) {
                if (i % GridMoreArchiveStep == 0)
                    TProgress::SetProgress(status, i / GridMoreArchiveStep + 1, steps);
                else
                    TProgress::Ping();
                const qint32 row = nodes[i]->RecordIndex;
                // A node whose index lies outside the table's records has no record to mark.
                if (row < 0 || row >= count)
                    continue;
                // A missing field or value counts as 0. With target 1, a record without a value is
                // marked and one holding 1 is passed over; with target 0 it is the other way
                // round.
                const int value = archive && archive->HasValueAt(row) ? archive->ValueAt(row) : 0;
                if (value != target)
                    marked.append(FTable->ID()->IDAt(row));
            }
            TProgress::SetProgress(status);
            // Marking waits until the walk is over, so the row indices are all read before any
            // record changes.
            if (!marked.isEmpty())
                MarkRecordsToArchive(FTable, marked, target);
        } catch (...) {
            finish();
            throw;
        }
        finish();
    } catch (...) {
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
    // The result counts the records that needed a change, not all those shown.
    return int(marked.size());
}

void TGridCore::LoadArchives()
{
    Post();
    if (ShowMessageBox(LoadLocalizedString(sGridMoreLoadArchives),
                       LoadLocalizedString(sGridMoreConfirmation),
                       MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    {
        // The progress session ends with this block, before the command's state is worked out
        // again.
        TProgressSession progress;
        TProgress::SetProgress(LoadLocalizedString(sGridMoreLoadingArchives));
        NeedArchivesLoaded(FTable);
    }
    UpdateLoadArchivesCommand();
    if (FView)
        FView->CommandsChanged();
}

void TGridCore::UpdateLoadArchivesCommand()
{
    TGridActionState &s = FActions[gaLoadArchives];
    // Once ArchivedRecordsLeftOut reports nothing more to load, the command disappears.
    s.Visible = FFormShowing && FTable && !FOptions.Contains(gfoHideLoadArchivesButton) &&
                ActionHasBody(gaLoadArchives) && ArchivedRecordsLeftOut(FTable);
    ITlmUserSession *session = TableUserSession();
    // Without a user session there are no rights to test, so a visible command is enabled.
    s.Enabled =
        s.Visible && (!session || session->HasReadAccessItem(QStringLiteral("All.LoadArchives")));
}
