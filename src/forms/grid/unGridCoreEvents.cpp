// TGridCore: what the grid does with double clicks and keys the widgets pass
// on (opening the selected or the linked record, the shortcuts, Escape).
#include "forms/grid/unGridCore.h"

#include "base/process/cuLog.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/tables/unTlmTable.h"
#include "forms/grid/unGridHitTest.h"
#include "forms/grid/unGridKeys.h"

#include <QDateTime>

// Openers shared by all grids and empty until another unit sets them. Without OpenRecord, CellLink
// reports no links; without PickRecord, a link to several records opens nothing.
TGridLinkOpeners &GridLinkOpeners()
{
    static TGridLinkOpeners openers;
    return openers;
}

namespace {

// A table whose records the grid may open: it has an edit window and the
// user may read it.
bool GridEvtOpenable(TTlmFieldHostTable *ATable)
{
    // Null, or a host table of another class, fails the cast and counts as not openable.
    auto *table = dynamic_cast<TTlmCustomTable *>(ATable);
    return table && table->UserHasReadAccess() &&
           (table->EditFormExecute() || table->HasOption(etoEditByUniForm));
}

} // namespace

// Gives the linked table and fills AIDs, or returns null with AIDs empty; callers never get one
// without the other.
TTlmFieldHostTable *TGridCore::CellLink(TGridNode *ANode, TGridColumn *AColumn, TIDs &AIDs) const
{
    AIDs.clear();
    if (!GridLinkOpeners().OpenRecord || !AColumn || !AColumn->Data.Field ||
        !FModel->IsValidNode(ANode))
        return nullptr;
    TTlmField *field = AColumn->Data.Field;
    TTlmFieldHostTable *refTo = nullptr;
    QString text;
    // The link and the text are read for the node's own record, which need not be the table's
    // current one.
    FModel->WithRecord(ANode->RecordIndex, [&] {
        field->GetLink(refTo, AIDs);
        text = field->AsDisplayText();
    });
    // A reference whose text says the record was not found is no link, even if it holds an
    // identifier.
    if (!refTo || AIDs.isEmpty() || text == RecordNotFoundText() || !GridEvtOpenable(refTo)) {
        AIDs.clear();
        return nullptr;
    }
    return refTo;
}

bool TGridCore::EditByDoubleClick() const
{
    // Enabled comes from UpdateCommands and needs exactly one selected record, so a double click
    // with several selected opens no edit form.
    const TGridActionState &edit = FActions[gaEdit];
    return (edit.Visible || FOptions.Contains(gfoForceEditFormByDblClick)) &&
           !FOptions.Contains(gfoNoEditFormByDblClick) && edit.Enabled && !FLowLevelMode;
}

// Tries in turn the linked record, the edit form, the prices editor and the host's handler; the
// first that applies ends the search, and the result names it.
TGridDoubleClick TGridCore::CellDoubleClick(TGridNode *ANode, TGridColumn *AColumn,
                                            bool AInLinkArea)
{
    if (!FTable || !AColumn)
        return gdcNone;
    const qint64 sinceSelection = QDateTime::currentMSecsSinceEpoch() - FSelectionChangeTime;
    TIDs ids;
    TTlmFieldHostTable *linked = nullptr;
    if (AInLinkArea && GridDoubleClickMayOpenLink(sinceSelection))
        linked = CellLink(ANode, AColumn, ids);
    if (linked) {
        // The first identifier is the default; with several, PickRecord gets them all and the
        // choice comes back in id. If it declines, the double click ends there and does not fall
        // through to editing.
        TID id = ids.first();
        if (ids.size() > 1) {
            const auto &pick = GridLinkOpeners().PickRecord;
            auto *table = dynamic_cast<TTlmCustomTable *>(linked);
            if (!pick || !pick(linked, table ? table->TableCaption() : QString(), ids, id))
                return gdcNone;
        }
        LogInfo(QStringLiteral("GridSubForm.") + FTable->TableName() +
                QStringLiteral(".OpenLinkedRecord"));
        GridLinkOpeners().OpenRecord(linked, id);
        return gdcLinkOpened;
    }
    if (EditByDoubleClick()) {
        ExecuteAction(gaEdit);
        return gdcEdit;
    }
    if (auto *prices = dynamic_cast<TTlmPricesField *>(AColumn->Data.Field);
        prices && FEditingMode && FModel->IsValidNode(ANode)) {
        // The editor works on the current record, so the clicked one is made current first, with
        // FSelectLockCount held as in FocusCurrentRecord.
        if (FTable->CurrentRecordIndex() != ANode->RecordIndex) {
            TGridCounterLock lock(FSelectLockCount);
            FTable->SetCurrentRecordIndex(ANode->RecordIndex);
        }
        EditPricesField(prices);
        return gdcPrices;
    }
    if (OnCellDblClick)
        OnCellDblClick(this, AColumn->Data.Field);
    return gdcCellDblClick;
}

// True means the key is used up, even when its action or command is hidden, disabled or absent, so
// the caller should not pass it on.
bool TGridCore::ShortcutKey(int AKey, Qt::KeyboardModifiers AModifiers)
{
    const TGridShortcut s =
        GridShortcut(AKey, AModifiers, FOptions.Contains(gfoHideMoreCommandsButton));
    if (s.Action >= 0) {
        const TGridActionState &a = FActions[size_t(s.Action)];
        if (a.Visible && a.Enabled)
            ExecuteAction(TGridAction(s.Action));
        return true;
    }
    if (s.BarCommand < 0)
        return false;
    // The command bar holds the added commands that are no menu items.
    int position = -1;
    // Menu items do not advance position. With a bar command, a menu item and another bar command,
    // BarCommand 1 skips the second and runs index 2. A hidden bar command still keeps its
    // position.
    for (int i = 0; i < int(FCommands.size()); ++i) {
        if (FCommands[size_t(i)].Place == cpMenuItem || ++position != s.BarCommand)
            continue;
        if (i < int(FCommandStates.size()) && FCommandStates[size_t(i)].Visible &&
            FCommandStates[size_t(i)].Enabled)
            CommandClick(i, FCommands[size_t(i)].Control);
        break;
    }
    return true;
}

// False means nothing was being edited or inserted, leaving Escape free for the caller.
bool TGridCore::EscapeKey()
{
    if (!FTable || !(FTable->IsInserting() || FTable->IsEditing()))
        return false;
    Cancel();
    return true;
}
