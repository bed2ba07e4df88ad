// TGridCore: filling the nodes from the table, following its changes, and the
// filters' change handling.
#include "forms/grid/unGridCore.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "engine/fields/unTlmField.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTable.h"

#include <QItemSelectionModel>
#include <QSet>
#include <QTimer>

bool TGridCore::TableHasActuality() const
{
    return !FShowInactualRecords && FTable->ActualFrom();
}

// The record test of the table's current record (the record being added is
// always shown). AInternalOnly: the read right, actuality and the internal
// filters only (the tree pass asks the user filters itself).
// AClassCheckOnly: the read right comes to the class's own check for every
// record (ReadAccessIsClassCheckOnly, asked once by a pass over many).
bool TGridCore::RecordAccepted(bool AActuality, TDateTime AToday, bool AInternalOnly,
                               bool AClassCheckOnly)
{
    if (FTable->InsertingIndex() >= 0 && FTable->CurrentRecordIndex() == FTable->InsertingIndex())
        return true;
    if (AClassCheckOnly ? !FTable->CurrentCheckReadAccessEx()
                        : !CurrentCheckReadAccess(FTable, false))
        return false;
    if (AActuality && !FTable->CurrentIsActualOnDate(true, AToday))
        return false;
    return AInternalOnly ? FGridFilters->CurrentAcceptedInternalFilters()
                         : FGridFilters->CurrentAccepted();
}

// Fields calculated by an event that fills a whole column at once do it
// before the nodes are read: those of visible columns and the hidden sort
// fields.
void TGridCore::CalcWholeColumns()
{
    for (int i = 0; i < FModel->ColumnCount(); ++i) {
        TGridColumn *c = FModel->Columns(i);
        TTlmFieldCalcByEvent *calc = c->Data.Field->CalcByEvent();
        if ((c->Visible || FFillHiddenFields.contains(c->Data.Field)) && calc &&
            calc->HasWholeColumnProc())
            calc->CalcWholeColumn();
    }
}

// Whether RecordAccepted passes every record without reading any: the read
// right comes to the class's own check and the class has none of its own
// (the base check passes every record), no actuality is asked and no filter
// holds a value. The record being added passes anyway.
bool TGridCore::EveryRecordAccepted(bool AActuality) const
{
    return !AActuality && !FGridFilters->HasFilterValues() &&
           !FTable->ClassReadCheckReadsRecord() && ReadAccessIsClassCheckOnly(FTable);
}

std::unique_ptr<TGridNode> TGridCore::BuildFlat(bool AActuality, TDateTime AToday)
{
    auto root = std::make_unique<TGridNode>();
    const qint32 count = FTable->RecordCount();
    if (EveryRecordAccepted(AActuality)) {
        root->AddChildrenForRecords(0, count);
        return root;
    }
    // The records shown first, then their nodes in one go.
    std::vector<qint32> shown;
    shown.reserve(size_t(count));
    {
        TGridReadLock read(FTable);
        const bool classCheckOnly = ReadAccessIsClassCheckOnly(FTable);
        for (qint32 i = 0; i < count; ++i) {
            FTable->SetCurrentRecordIndex(i);
            if (RecordAccepted(AActuality, AToday, false, classCheckOnly))
                shown.push_back(i);
        }
    }
    root->AddChildren(shown);
    return root;
}

std::unique_ptr<TGridNode> TGridCore::BuildNarrowed()
{
    // Only the nodes the filters still accept stay; nothing is re-tested.
    auto root = std::make_unique<TGridNode>();
    const QList<TGridNode *> nodes = FModel->NodesInOrder();
    root->OwnChildren().reserve(size_t(nodes.size()));
    root->ReserveNodes(size_t(nodes.size()));
    TGridReadLock read(FTable);
    for (TGridNode *n : nodes) {
        if (!FModel->IsValidNode(n))
            continue;
        FTable->SetCurrentRecordIndex(n->RecordIndex);
        if (n->RecordIndex == FTable->InsertingIndex() || FGridFilters->CurrentAccepted())
            root->AddChild(n->RecordIndex);
    }
    return root;
}

std::unique_ptr<TGridNode> TGridCore::BuildTree(bool AActuality, TDateTime AToday)
{
    TTlmRefField *parentField = FTable->TreeParentField();
    TTlmIDField *idField = FTable->ID();
    // The identifiers of collapsed nodes stay collapsed.
    QSet<TID> collapsed;
    TGridReadLock read(FTable);
    if (FOptions.Contains(gfoKeepExpandCollapse)) {
        for (TGridNode *n : FModel->NodesInOrder())
            if (FModel->IsValidNode(n) && n->HasChildren() && !n->Expanded) {
                FTable->SetCurrentRecordIndex(n->RecordIndex);
                collapsed.insert(idField->Value());
            }
    }
    const qint32 count = FTable->RecordCount();
    // The distinct parents, and each record's parent and identifier.
    QList<TID> parentOf(count), idOf(count);
    QList<TID> parents;
    QSet<TID> parentSet;
    for (qint32 i = 0; i < count; ++i) {
        FTable->SetCurrentRecordIndex(i);
        idOf[i] = idField->Value();
        parentOf[i] = parentField->Value();
        if (!parentOf[i].isEmpty() && !parentSet.contains(parentOf[i])) {
            parentSet.insert(parentOf[i]);
            parents.append(parentOf[i]);
        }
    }
    for (int i = parents.size() - 1; i >= 0; --i) {
        bool keep = FTable->Locate(parents[i]);
        if (keep)
            keep = RecordAccepted(AActuality, AToday, true);
        if (!keep) {
            parentSet.remove(parents[i]);
            parents.removeAt(i);
        }
    }
    // The records of each level in table order.
    QHash<TID, QList<qint32>> levels;
    for (qint32 i = 0; i < count; ++i) {
        const TID &p = parentOf[i];
        levels[!p.isEmpty() && parentSet.contains(p) ? p : TID()].append(i);
    }
    auto root = std::make_unique<TGridNode>();
    const bool classCheckOnly = ReadAccessIsClassCheckOnly(FTable);
    std::function<int(TGridNode *, const TID &)> build = [&](TGridNode *AParent, const TID &AID) {
        int kept = 0;
        const QList<qint32> level = levels.value(AID);
        for (qint32 row : level) {
            FTable->SetCurrentRecordIndex(row);
            const bool adding = row == FTable->InsertingIndex();
            if (!adding && !RecordAccepted(AActuality, AToday, true, classCheckOnly))
                continue;
            TGridNode *node = AParent->AddChild(row);
            const TID id = idOf[row];
            if (parentSet.contains(id) && build(node, id) > 0) {
                node->Expanded = !collapsed.contains(id);
                ++kept;
                continue;
            }
            FTable->SetCurrentRecordIndex(row);
            if (adding || FGridFilters->CurrentAcceptedUserFilters()) {
                node->Branch.reset();
                ++kept;
            } else {
                AParent->OwnChildren().pop_back();
            }
        }
        return kept;
    };
    build(root.get(), TID());
    return root;
}

void TGridCore::Fill(bool AMoreStrictFilterCondition)
{
    if (!FFormShowing) {
        FFilledVersion = -1;
        return;
    }
    LogInfo(FTable->TableName() + QStringLiteral(".Fill"));
    ++FFillCount;
    FResetFilterShown = FGridFilters->HasUserFilters();
    const bool actuality = TableHasActuality();
    const TDateTime today = LocalDateToday();
    if (FView)
        FView->SetResetFilterVisible(FGridFilters->HasUserFilters());
    qint32 topIndex = -1;
    if (FView)
        topIndex = FModel->NodeOf(FView->TopIndex()) ? FModel->NodeOf(FView->TopIndex())->RecordIndex
                                                     : -1;
    {
        TGridCounterLock selectLock(FSelectLockCount);
        const TIDs keep = FOptions.Contains(gfoKeepHiddenSelected) ? SelectedIDs() : TIDs();
        FSelection->clear();
        AttachFiltersToTable();
        try {
            const bool tree = FTable->TreeParentField() && FTable->TreeParentField()->Active();
            std::unique_ptr<TGridNode> root;
            if (!AMoreStrictFilterCondition || tree)
                CalcWholeColumns();
            if (tree)
                root = BuildTree(actuality, today);
            else if (AMoreStrictFilterCondition)
                root = BuildNarrowed();
            else
                root = BuildFlat(actuality, today);
            FModel->ResetNodes(std::move(root));
            if (tree && FView)
                FView->ApplyExpanded();
        } catch (...) {
            DetachFiltersFromTable();
            throw;
        }
        DetachFiltersFromTable();
        RestoreSelection(keep);
        if (topIndex >= 0 && FView)
            if (TGridNode *top = FindNodeByRecordIndex(topIndex))
                FView->SetTopIndex(FModel->IndexOf(top));
    }
    FilledInStep();
    if (OnRecordCountChange)
        OnRecordCountChange(this);
    if (OnFormStatusChange)
        OnFormStatusChange(this);
}

void TGridCore::RestoreSelection(const TIDs &AKeep)
{
    TGridCounterLock visibleLock(FLockMakeCurrentVisible);
    if (FOptions.Contains(gfoKeepHiddenSelected))
        SetSelectedIDs(AKeep);
    else
        FocusCurrentRecord();
}

void TGridCore::FilledInStep()
{
    FFilledVersion = FTable->TableVersion();
    FFilledRecordCount = FTable->RecordCount();
    UpdateCommands();
    DoSelect();
}

TGridNode *TGridCore::FindNodeByRecordIndex(qint32 AIndex) const
{
    if (AIndex < 0)
        return nullptr;
    TGridNode *focused = FocusedNode();
    if (focused && focused->RecordIndex == AIndex)
        return focused;
    // The first node in grid order that shows it: a record has one node.
    return FModel->NodeByRecord(AIndex);
}

void TGridCore::MakeCurrentVisible()
{
    if (FLockMakeCurrentVisible > 0 || !FView)
        return;
    if (TGridNode *n = FocusedNode())
        FView->ScrollTo(FModel->IndexOf(n));
}

void TGridCore::FocusCurrentRecord()
{
    {
        TGridCounterLock lock(FSelectLockCount);
        SetFocusSilently(FindNodeByRecordIndex(FTable->CurrentRecordIndex()));
    }
    MakeCurrentVisible();
    UpdateCommands();
    DoSelect();
}

void TGridCore::DoSelect()
{
    if (OnSelect)
        OnSelect(this);
    if (OnFormStatusChange)
        OnFormStatusChange(this);
}

void TGridCore::AttachFiltersToTable()
{
    FTable->SetGridFilters(FGridFilters.get(), FPeriodGridFilter);
}

void TGridCore::DetachFiltersFromTable()
{
    FTable->SetGridFilters(nullptr, nullptr);
}

void TGridCore::GridFiltersChange(bool AMoreStrictCondition)
{
    if (FTableTunedFieldsUpdating > 0 || !FTable)
        return;
    SyncFastFilterItems();
    // Fields that depend on the filters are computed again.
    FTable->LockNotifies();
    try {
        // No field made on first need depends on the filters (see
        // MadeFieldCount).
        for (int i = 0; i < FTable->MadeFieldCount(); ++i)
            if (FTable->MadeFields(i)->Options().Contains(foDependentOnFilter))
                FTable->MadeFields(i)->ResetAllValuesCalculated();
    } catch (...) {
        FTable->UnlockNotifies(false);
        throw;
    }
    FTable->UnlockNotifies(false);
    if (AMoreStrictCondition && FModel->NodeCount() == 0)
        return;
    if (FDelayedFilterApplying > 0) {
        if (!AMoreStrictCondition)
            FMoreStrictFilterCondition = false;
        FFilterTimer->start();
        return;
    }
    Fill(AMoreStrictCondition);
}

bool TGridCore::FilterTimerActive() const
{
    return FFilterTimer->isActive();
}

void TGridCore::FilterTimerFired()
{
    FFilterTimer->stop();
    Fill(FMoreStrictFilterCondition);
}

// ---- the table's notifications

void TGridCore::TableChanged(TItfObject *, NativeInt ANotify, NativeInt AParam1, NativeInt AParam2)
{
    switch (ANotify) {
    case TlmTableNotifyFieldsChanging:
        ++FTableTunedFieldsUpdating;
        return;
    case TlmTableNotifyFieldsChanged:
        --FTableTunedFieldsUpdating;
        return;
    case TlmTableNotifyFieldDestroying:
        FreeColumnOfField(reinterpret_cast<TTlmField *>(AParam1));
        return;
    case TlmTableNotifyChanges:
        if (FTableChangesLockCount > 0)
            return;
        TableChanges(TTlmTableChanges::fromInt(quint32(AParam1)),
                     reinterpret_cast<const TTlmTableTouchedRecords *>(AParam2));
        return;
    default:
        return;
    }
}

void TGridCore::TableChanges(TTlmTableChanges AChanges, const TTlmTableTouchedRecords *ATouched)
{
    if (AChanges & (etcLayout | etcFieldAttribs)) {
        UpdateColumns(true);
        return;
    }
    const bool tree = FTable->TreeParentField() && FTable->TreeParentField()->Active();
    const bool currentData = AChanges.testFlag(etcCurrentRecordData);
    if (!(AChanges & (etcRecordCount | etcData)) &&
        !(FOptions.Contains(gfoRefillByChanges) && currentData) && !(tree && currentData)) {
        if (currentData) {
            if (TGridNode *n = FindNodeByRecordIndex(FTable->CurrentRecordIndex()))
                FModel->NodeChanged(n);
            FilledInStep();
        }
        if (AChanges & (etcCurrentIndex | etcCurrentRecordData))
            FocusCurrentRecord();
        return;
    }
    // The records the change touched, when the grid was in step before it:
    // records added one transaction after another (a batch of orders saved,
    // another workstation's changes) each take their place in the sort
    // instead of a full pass over the table.
    const bool countChanged = AChanges.testFlag(etcRecordCount);
    if (!tree && ATouched && !ATouched->Many && FFormShowing && FFilledVersion >= 0 &&
        FFilledVersion == FTable->TableVersion() - 1 &&
        (!countChanged || OnlyTouchedRowsAdded(*ATouched)) && UpdateTouched(*ATouched)) {
        MakeCurrentVisible();
        if (countChanged && OnRecordCountChange)
            OnRecordCountChange(this);
        return;
    }
    Fill(false);
    MakeCurrentVisible();
}

bool TGridCore::OnlyTouchedRowsAdded(const TTlmTableTouchedRecords &ATouched) const
{
    const qint32 count = FTable->RecordCount();
    if (ATouched.RowsRemoved || FFilledRecordCount < 0 || count < FFilledRecordCount)
        return false;
    for (qint32 row = FFilledRecordCount; row < count; ++row)
        if (!ATouched.Rows.contains(row))
            return false;
    return true;
}

// Re-tests only the touched records: a node is rewritten and moved to its
// place in the sort, removed when the record is no longer shown, or added.
// Gives what a full refill gives.
bool TGridCore::UpdateTouched(const TTlmTableTouchedRecords &ATouched)
{
    const bool actuality = TableHasActuality();
    const TDateTime today = LocalDateToday();
    const qint32 count = FTable->RecordCount();
    const TIDs keep = FOptions.Contains(gfoKeepHiddenSelected) ? SelectedIDs() : TIDs();
    TGridCounterLock selectLock(FSelectLockCount);
    AttachFiltersToTable();
    try {
        for (qint32 row : ATouched.Rows) {
            if (row < 0 || row >= count)
                continue;
            bool accepted;
            {
                TGridReadLock read(FTable);
                FTable->SetCurrentRecordIndex(row);
                accepted = RecordAccepted(actuality, today, false);
            }
            TGridNode *node = FindNodeByRecordIndex(row);
            if (node && accepted) {
                FModel->NodeChanged(node);
                FModel->RepositionNode(node);
            } else if (node) {
                FModel->RemoveNode(node);
            } else if (accepted) {
                FModel->InsertRecord(row);
            }
        }
    } catch (...) {
        DetachFiltersFromTable();
        throw;
    }
    DetachFiltersFromTable();
    RestoreSelection(keep);
    FilledInStep();
    return true;
}
