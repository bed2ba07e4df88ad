// TGridCore: the focused node, the selection, navigation and the status text.
#include "forms/grid/unGridCore.h"

#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "engine/tables/unTlmTable.h"

#include <QDateTime>
#include <QItemSelectionModel>
#include <QSet>

#include <algorithm>

namespace {

constexpr TLocalizedString sGridSelRecords{u"Records", u"Записей"};
constexpr TLocalizedString sGridSelSelected{u"%1 selected from %2", u"Выделено: %1 из %2"};

} // namespace

TGridNode *TGridCore::FocusedNode() const
{
    // The focus is the current index of the selection model and is independent of the selection,
    // so the focused node may be unselected.
    return FModel->NodeOf(FSelection->currentIndex());
}

void TGridCore::SetFocusSilently(TGridNode *ANode)
{
    if (!ANode) {
        // Clears the current index as well as the selection, so no node has the focus afterwards.
        FSelection->clear();
        return;
    }
    // The node already focused keeps the selection around it.
    if (FModel->NodeOf(FSelection->currentIndex()) == ANode)
        return;
    const QModelIndex index = FModel->IndexOf(ANode);
    FSelection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                           QItemSelectionModel::Rows);
}

void TGridCore::SetFocusedNode(TGridNode *ANode, bool AClearSelection)
{
    if (!ANode) {
        FSelection->clear();
        return;
    }
    const QModelIndex index = FModel->IndexOf(ANode);
    // The row is added to the existing selection only in a multi-select grid and when the caller
    // asks to keep it; otherwise it replaces the selection.
    FSelection->setCurrentIndex(index, (AClearSelection || !MultiSelect()
                                            ? QItemSelectionModel::ClearAndSelect
                                            : QItemSelectionModel::Select) |
                                           QItemSelectionModel::Rows);
}

QList<TGridNode *> TGridCore::SelectedNodes() const
{
    const QItemSelection selection = FSelection->selection();
    // Only top-level rows selected (every flat grid): their order is the
    // order of the rows, without a walk over all nodes.
    bool topLevel = true;
    for (const QItemSelectionRange &r : selection)
        topLevel = topLevel && !r.parent().isValid();
    if (topLevel) {
        QList<QPair<int, int>> spans;
        spans.reserve(selection.size());
        for (const QItemSelectionRange &r : selection)
            spans.append({r.top(), r.bottom()});
        // The ranges come in the order in which they were selected; sorted by their top row they
        // follow the grid.
        std::sort(spans.begin(), spans.end());
        QList<TGridNode *> result;
        int next = 0; // the first row not taken yet: overlapping spans count once
        for (const auto &span : std::as_const(spans)) {
            for (int row = std::max(span.first, next); row <= span.second; ++row)
                if (TGridNode *n = FModel->NodeOf(FModel->index(row, 0)))
                    result.append(n);
            // For spans 2 to 5 and 4 to 7 the first gives rows 2 to 5 and sets next to 6, so the
            // second adds only 6 and 7. The maximum keeps next from going back when a span lies
            // inside an earlier one.
            next = std::max(next, span.second + 1);
        }
        return result;
    }
    // Rows of child nodes are numbered within their parent, so they cannot be sorted as above. The
    // nodes are collected in a set, which also drops duplicates.
    QSet<TGridNode *> nodes;
    for (const QItemSelectionRange &r : selection)
        for (int row = r.top(); row <= r.bottom(); ++row)
            if (TGridNode *n = FModel->NodeOf(FModel->index(row, 0, r.parent())))
                nodes.insert(n);
    // In grid order.
    QList<TGridNode *> result;
    // No order to establish for one node or none, which saves the walk over the grid.
    if (nodes.size() <= 1)
        return QList<TGridNode *>(nodes.begin(), nodes.end());
    for (TGridNode *n : FModel->NodesInOrder())
        if (nodes.contains(n))
            result.append(n);
    return result;
}

int TGridCore::SelectedCount() const
{
    const QList<TGridNode *> selected = SelectedNodes();
    int count = int(selected.size());
    // One selected node while another, unselected one has the focus.
    TGridNode *focused = FocusedNode();
    if (count == 1 && focused && !selected.contains(focused))
        count = 0;
    // Hidden selected records are counted without having a node, so the count can exceed the
    // number of selected rows.
    if (FOptions.Contains(gfoKeepHiddenSelected))
        count += int(FHiddenSelected.size());
    return count;
}

TIDs TGridCore::SelectedIDs()
{
    TIDs result;
    const QList<TGridNode *> selected = SelectedNodes();
    if (!selected.isEmpty()) {
        // Reading the IDs moves the table's current record, so it is done between BeginRead and
        // EndRead, which the catch keeps paired.
        FTable->BeginRead();
        try {
            const qint32 count = FTable->RecordCount();
            // Nodes whose index is outside the table's records are left out.
            for (TGridNode *n : selected)
                if (n->RecordIndex >= 0 && n->RecordIndex < count) {
                    FTable->SetCurrentRecordIndex(n->RecordIndex);
                    result.append(FTable->Cur());
                }
        } catch (...) {
            FTable->EndRead();
            throw;
        }
        FTable->EndRead();
        TGridNode *focused = FocusedNode();
        // The same rule as in SelectedCount: a single selected row with the focus on another node
        // does not count as a selection.
        if (result.size() == 1 && focused && !selected.contains(focused))
            result.clear();
    }
    // The hidden ones follow the visible ones, so the first ID belongs to a visible record
    // whenever one is selected.
    if (FOptions.Contains(gfoKeepHiddenSelected))
        result += FHiddenSelected;
    return result;
}

void TGridCore::SetSelectedIDs(const TIDs &AValue)
{
    const bool keepHidden = FOptions.Contains(gfoKeepHiddenSelected);
    // Every ID starts out as hidden and is taken off the list when its node is found below. With
    // A, B and C wanted and only B in the grid, A and C remain.
    if (keepHidden)
        FHiddenSelected = AValue;
    QList<TGridNode *> collected;
    {
        // Keeps SelectionChanged from reacting to the steps in between, which would move the
        // table; it is called once at the end, after the lock is gone.
        TGridCounterLock lock(FSelectLockCount);
        const QSet<TID> wanted(AValue.begin(), AValue.end());
        const TID last = AValue.isEmpty() ? TID() : AValue.last();
        FTable->BeginRead();
        try {
            for (TGridNode *n : FModel->NodesInOrder()) {
                if (!FModel->IsValidNode(n))
                    continue;
                FTable->SetCurrentRecordIndex(n->RecordIndex);
                const TID id = FTable->Cur();
                if (!wanted.contains(id))
                    continue;
                if (keepHidden)
                    FHiddenSelected.removeAll(id);
                // The node of the last ID is put first because the first collected node becomes
                // the current one. For the IDs A, B, C in that grid order, the list is C, A, B and
                // C gets the focus.
                if (id == last)
                    collected.prepend(n);
                else
                    collected.append(n);
            }
        } catch (...) {
            FTable->EndRead();
            throw;
        }
        FTable->EndRead();
        FSelection->clear();
        if (!collected.isEmpty()) {
            QItemSelection selection;
            for (TGridNode *n : collected)
                selection.select(FModel->IndexOf(n, 0),
                                 FModel->IndexOf(n, std::max(0, FModel->ColumnCount() - 1)));
            // NoUpdate moves only the focus; the whole selection is then set in a single step.
            FSelection->setCurrentIndex(FModel->IndexOf(collected.first()),
                                        QItemSelectionModel::NoUpdate);
            FSelection->select(selection, QItemSelectionModel::ClearAndSelect);
        }
    }
    MakeCurrentVisible();
    SelectionChanged();
}

TIDs TGridCore::VisibleIDs()
{
    TIDs result;
    FTable->BeginRead();
    try {
        for (TGridNode *n : FModel->NodesInOrder())
            if (FModel->IsValidNode(n)) {
                // Reads the ID through the table's current record, as the nodes hold just an
                // index.
                FTable->SetCurrentRecordIndex(n->RecordIndex);
                result.append(FTable->Cur());
            }
    } catch (...) {
        FTable->EndRead();
        throw;
    }
    FTable->EndRead();
    return result;
}

TIDs TGridCore::GetUnselectedIDs()
{
    const QList<TGridNode *> selectedList = SelectedNodes();
    // Compared by node, through a set, so that each test in the walk is cheap.
    const QSet<TGridNode *> selected(selectedList.begin(), selectedList.end());
    TIDs result;
    FTable->BeginRead();
    try {
        for (TGridNode *n : FModel->NodesInOrder())
            if (FModel->IsValidNode(n) && !selected.contains(n)) {
                FTable->SetCurrentRecordIndex(n->RecordIndex);
                result.append(FTable->Cur());
            }
    } catch (...) {
        FTable->EndRead();
        throw;
    }
    FTable->EndRead();
    return result;
}

void TGridCore::ClearHiddenSelected()
{
    if (FHiddenSelected.isEmpty())
        return;
    FHiddenSelected.clear();
    // The rows selected in the grid do not change, so the selection model reports nothing and the
    // commands and DoSelect have to be called here.
    UpdateCommands();
    DoSelect();
}

void TGridCore::SelectAll()
{
    LogInfo(QStringLiteral("GridSubForm.") + FTable->TableName() + QStringLiteral(".SelectAll"));
    Post();
    QItemSelection selection;
    for (TGridNode *n : FModel->NodesInOrder())
        selection.select(FModel->IndexOf(n, 0),
                         FModel->IndexOf(n, std::max(0, FModel->ColumnCount() - 1)));
    // All rows go in as one selection, so the model reports one change and not one for each row.
    // The current index is left where it is.
    FSelection->select(selection, QItemSelectionModel::Select);
}

void TGridCore::SelectFirstRecord()
{
    TGridNode *root = FModel->Root();
    // An empty grid passes nullptr, which clears the selection and the focus.
    SetFocusedNode(root->HasChildren() ? root->Children().front().get() : nullptr);
    MakeCurrentVisible();
}

void TGridCore::SelectLastRecord()
{
    TGridNode *root = FModel->Root();
    // The last top-level record, not the last of its children.
    SetFocusedNode(root->HasChildren() ? root->Children().back().get() : nullptr);
    MakeCurrentVisible();
}

void TGridCore::SelectNextRecord()
{
    SelectStep(true);
}

void TGridCore::SelectPrevRecord()
{
    SelectStep(false);
}

// Next: the next node in grid order, children included; previous: the
// previous sibling. Without a focus, the first or the last record.
void TGridCore::SelectStep(bool ANext)
{
    TGridNode *focused = FocusedNode();
    if (!focused) {
        if (FModel->NodeCount() > 0) {
            // Rows may still be selected without a focus; they are dropped before the first or
            // last record is taken.
            if (MultiSelect())
                FSelection->clearSelection();
            ANext ? SelectFirstRecord() : SelectLastRecord();
        }
        return;
    }
    TGridNode *target = nullptr;
    // The two directions do not mirror each other. With P, its children C1 and C2, and then Q,
    // next goes P, C1, C2, Q, but previous from Q goes to P, and from C1 there is no step back.
    if (ANext) {
        const QList<TGridNode *> nodes = FModel->NodesInOrder();
        const int at = int(nodes.indexOf(focused));
        // On the last node there is no target, so focus and selection stay as they are.
        if (at >= 0 && at + 1 < nodes.size())
            target = nodes[at + 1];
    } else if (focused->Row > 0) {
        target = focused->Parent->Children()[size_t(focused->Row - 1)].get();
    }
    if (target) {
        SetFocusedNode(target);
        MakeCurrentVisible();
    }
}

void TGridCore::FullExpand()
{
    // The flags are set on all nodes first and the view applies them in one go; without a view
    // they are just kept in the nodes.
    for (TGridNode *n : FModel->NodesInOrder())
        if (n->HasChildren())
            n->Expanded = true;
    if (FView)
        FView->ApplyExpanded();
}

void TGridCore::FullCollapse()
{
    for (TGridNode *n : FModel->NodesInOrder())
        if (n->HasChildren())
            n->Expanded = false;
    if (FView)
        FView->ApplyExpanded();
}

void TGridCore::FullAutoExpandCollpace()
{
    // One expanded node is enough to collapse them all; everything is expanded only when none is.
    for (TGridNode *n : FModel->NodesInOrder())
        if (n->HasChildren() && n->Expanded) {
            FullCollapse();
            return;
        }
    FullExpand();
}

QString TGridCore::FormStatus() const
{
    const int selected = SelectedCount();
    const int count = FModel->NodeCount();
    // A single selected record is not worth mentioning: with 10 nodes, one selected shows
    // "Records: 10", three show "3 selected from 10".
    if (selected < 2)
        return LoadLocalizedString(sGridSelRecords) +
               QStringLiteral(": %1").arg(IntToGroupedStr(count));
    return FormatLocalizedString(sGridSelSelected,
                                 {IntToGroupedStr(selected), IntToGroupedStr(count)});
}

void TGridCore::SelectionChanged()
{
    // A hidden grid is detached from its table.
    if (FSelectLockCount > 0 || !FTable || !FFormShowing)
        return;
    FSelectionChangeTime = QDateTime::currentMSecsSinceEpoch();
    TGridNode *focused = FocusedNode();
    const qint32 index = focused ? focused->RecordIndex : -1;
    // While the focus stays on the same record, a change of the selection around it does not post
    // the edit in progress.
    if (index != FTable->CurrentRecordIndex()) {
        {
            // Going to another row posts the old one, but must not end in-place editing.
            TGridCounterLock lock(FLockExitEditingMode);
            try {
                Post();
            } catch (...) {
                // The table has not moved yet, so the focus goes back to the record whose edit
                // could not be posted, and the error goes on to the caller.
                FocusCurrentRecord();
                throw;
            }
        }
        // The count is read after Post, which may have changed it; an index beyond the end is
        // ignored. Without a focus the index is -1, which passes this test and is set.
        if (index < FTable->RecordCount())
            FTable->SetCurrentRecordIndex(index);
    }
    // Done even when the current record is the same, since the commands also depend on what is
    // selected.
    UpdateCommands();
    DoSelect();
}
