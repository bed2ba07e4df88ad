/*
 * Carries values between fields and three larger editors: ShowValue fills the control, ApplyValue
 * writes back, and CheckValue turns to CheckRequired when the control holds nothing. In the check
 * list, Fill builds the nodes from the referenced table and SetChecked then ticks them. A node
 * stores an index into FObjects, so nodes and objects have to be rebuilt together. The two
 * reference binds raise FValueSetting while they set their control, so that its callbacks do not
 * count as an edit by the user.
 */
#include "forms/binds/unPanelBinds.h"

#include "base/values/cuTextUtils.h"
#include "controls/widgets/baTreeViewEx.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/binds/unImageSubForm.h"
#include "forms/binds/unRefsSubForm.h"
#include "shell/unGlobal.h"

#include <QEvent>
#include <QHeaderView>

#include <algorithm>

namespace {
// The item data role under which a node keeps its index into FObjects.
constexpr int PanelBindsObjectRole = Qt::UserRole + 0x200;
}

// ---- TRefsInCheckListBoxBind

TRefsInCheckListBoxBind::TRefsInCheckListBoxBind(TTlmRefsField *AField, TCustomWrap *AWrap,
                                                 TTreeViewEx *AControl, TBindOptions AOptions,
                                                 TDateTime AActualOnDate)
    : TBindOf(AField, AWrap, AControl, AOptions), FActualOnDate(AActualOnDate)
{
    AControl->SetCheckboxes(true);
    AControl->setRootIsDecorated(false);
    AControl->setHeaderHidden(true);
    AControl->setSelectionMode(QAbstractItemView::ExtendedSelection);
    AControl->SetOptionsEx(AControl->OptionsEx() | tvoSetCheckedToAllSelected);
    AControl->setEnabled(!ReadOnly());
    // No value is known yet, so no ended record is exempted here; SetChecked fills again when the
    // value names a record that is not listed.
    Fill({});
    AControl->OnClickCheck = [this](TTreeViewEx *, QTreeWidgetItem *) {
        if (FValueSetting == 0)
            DoControlChange();
    };
    KeepEventFilter(AControl, [AControl](QEvent *AEvent) {
        // Leaving the list clears its selection.
        if (AEvent->type() == QEvent::FocusOut)
            AControl->clearSelection();
        // The event still goes on to the control.
        return false;
    });
}

TRefsInCheckListBoxBind::~TRefsInCheckListBoxBind()
{
    // The handler captured this bind, so it must not stay on a control that may live longer.
    Control()->OnClickCheck = nullptr;
}

TTlmTable *TRefsInCheckListBoxBind::RefTable() const
{
    return dynamic_cast<TTlmTable *>(Field()->RefTo());
}

// Reads the table's current record, so the caller must have moved the table to AID first. The
// object goes into FObjects, while the node is returned without being put into the tree.
QTreeWidgetItem *TRefsInCheckListBoxBind::AddNode(TTlmTable *ATable, const TID &AID)
{
    auto object = std::make_unique<TCheckRefIDObject>(AID);
    if (ATable->ActualFrom())
        object->ActualPeriod.Start = ATable->ActualFrom()->Value();
    if (ATable->ActualTo())
        object->ActualPeriod.Finish = ATable->ActualTo()->Value();
    object->MarksStyle = CurrentMarksStyle(ATable);
    object->UserHasWriteAccess = CurrentCheckWriteAccess(ATable, false);
    const bool actual = ATable->CurrentIsActualOnDate(false, FActualOnDate);

    auto *node = new QTreeWidgetItem(QStringList{ATable->CurrentDisplayName()});
    // The size before the push_back below is the index the object will get: the first node stores
    // 0 and its object lands in FObjects[0]. Nothing may be added to FObjects in between.
    node->setData(0, PanelBindsObjectRole, qulonglong(FObjects.size()));
    QFont font = Control()->font();
    if (object->MarksStyle.SetBold && object->MarksStyle.BoldValue)
        font.setBold(true);
    if (object->MarksStyle.SetItalic && object->MarksStyle.ItalicValue)
        font.setItalic(true);
    if (!actual) {
        // Not valid on the day: the colour of deleted records, struck out.
        font.setStrikeOut(true);
        TGlobal *global = Global();
        node->setForeground(0, ToQColor(global ? global->StyleForDeleted.TextColor : clGrayText));
    } else if (object->MarksStyle.SetColor && object->MarksStyle.ColorValue != MarkNoColor) {
        // A mark's colour gives way to the colour for records not valid on the day, while its bold
        // and italic above apply in both cases.
        node->setForeground(0, ToQColor(TColor(object->MarksStyle.ColorValue)));
    }
    node->setFont(0, font);
    FObjects.push_back(std::move(object));
    return node;
}

// Rebuilds the whole list with every box unchecked, so ticks have to be set afterwards. Node and
// object pointers obtained earlier are dead after this call.
void TRefsInCheckListBoxBind::Fill(const TIDs &AAlso)
{
    ++FValueSetting;
    Control()->clear();
    FObjects.clear();
    TTlmTable *table = RefTable();
    if (!table) {
        --FValueSetting;
        return;
    }
    auto *marks = dynamic_cast<TMarksTable *>(table);
    QList<QTreeWidgetItem *> nodes;
    {
        TTableReadLock lock(table);
        for (qint32 row = 0; row < table->RecordCount(); ++row) {
            table->SetCurrentRecordIndex(row);
            const TID id = table->Cur();
            // An empty end date means the record has not ended. The comparison is strict: for the
            // day 45000 an end of 44999 counts as ended, an end of 45000 does not.
            const bool ended = table->ActualTo() && !table->ActualTo()->IsNull() &&
                               table->ActualTo()->Value() < FActualOnDate;
            if (ended && !AAlso.contains(id))
                continue;
            if (marks && marks->Kind()->Value() == TMarksTable::mkAutomatic)
                continue;
            QTreeWidgetItem *node = AddNode(table, id);
            // FObjects.back() is the object that AddNode has just stored for this node.
            if (marks && !FObjects.back()->UserHasWriteAccess)
                Control()->SetNodeEnabled(node, false);
            nodes << node;
        }
    }
    // Sorting before insertion is harmless to the stored indexes, as they travel with the nodes
    // and do not depend on the row. Equal names keep the table's order.
    std::stable_sort(nodes.begin(), nodes.end(), [](QTreeWidgetItem *A, QTreeWidgetItem *B) {
        return CompareTextNumeric(A->text(0), B->text(0)) < 0;
    });
    Control()->addTopLevelItems(nodes);
    for (QTreeWidgetItem *node : std::as_const(nodes)) {
        // The enabled state is saved and put back around SetNodeState, so that marks without write
        // access stay disabled whatever that call does to it.
        const bool enabled = Control()->GetNodeEnabled(node);
        Control()->SetNodeState(node, cbsUnchecked);
        Control()->SetNodeEnabled(node, enabled);
    }
    --FValueSetting;
}

// Gives nullptr for no node, for a node without an index and for an index past the end. The
// pointer holds until the next Fill.
const TCheckRefIDObject *TRefsInCheckListBoxBind::NodeData(const QTreeWidgetItem *ANode) const
{
    const QVariant index = ANode ? ANode->data(0, PanelBindsObjectRole) : QVariant();
    if (!index.isValid() || index.toULongLong() >= FObjects.size())
        return nullptr;
    return FObjects[size_t(index.toULongLong())].get();
}

QTreeWidgetItem *TRefsInCheckListBoxBind::NodeOf(const TID &AID) const
{
    for (int i = 0; i < Control()->topLevelItemCount(); ++i) {
        QTreeWidgetItem *node = Control()->topLevelItem(i);
        if (const TCheckRefIDObject *data = NodeData(node); data && data->ID() == AID)
            return node;
    }
    return nullptr;
}

// The IDs come in the order of the list, which is sorted by name, and not in the order the field
// had them.
TIDs TRefsInCheckListBoxBind::CheckedRecords() const
{
    TIDs ids;
    for (int i = 0; i < Control()->topLevelItemCount(); ++i) {
        QTreeWidgetItem *node = Control()->topLevelItem(i);
        if (Control()->GetNodeChecked(node))
            if (const TCheckRefIDObject *data = NodeData(node))
                ids << data->ID();
    }
    return ids;
}

void TRefsInCheckListBoxBind::SetChecked(const TIDs &AIDs)
{
    // A referenced record no longer valid still shows while the value holds it.
    for (const TID &id : AIDs)
        if (!NodeOf(id)) {
            // One refill exempts all of AIDs from the validity test, so the search can stop at the
            // first record missing.
            Fill(AIDs);
            break;
        }
    ++FValueSetting;
    for (int i = 0; i < Control()->topLevelItemCount(); ++i) {
        QTreeWidgetItem *node = Control()->topLevelItem(i);
        const TCheckRefIDObject *data = NodeData(node);
        // Unlisted nodes are set to unchecked too, which removes the ticks of the previous value.
        Control()->SetNodeChecked(node, data && AIDs.contains(data->ID()));
    }
    --FValueSetting;
}

void TRefsInCheckListBoxBind::ShowValue(bool)
{
    SetChecked(Field()->Value());
}

TVariant TRefsInCheckListBoxBind::GetAsVariant()
{
    const TIDs ids = CheckedRecords();
    // No ticks give an empty variant, not an empty list.
    return ids.isEmpty() ? TVariant() : TVariant(QStringList(ids));
}

void TRefsInCheckListBoxBind::SetAsVariantValue(const TVariant &AValue)
{
    SetChecked(VarToIDs(AValue));
}

void TRefsInCheckListBoxBind::CheckValue()
{
    if (CheckedRecords().isEmpty())
        CheckRequired();
}

void TRefsInCheckListBoxBind::ApplyValue()
{
    Field()->SetValue(CheckedRecords());
}

// ---- TRefsInRefSubFormBind

TRefsInRefSubFormBind::TRefsInRefSubFormBind(TTlmRefsField *AField, TCustomWrap *AWrap,
                                             TRefsSubForm *AControl, TBindOptions AOptions)
    : TBindOf(AField, AWrap, AControl, AOptions)
{
    AControl->SetReadOnly(ReadOnly());
    AControl->OnChanged = [this](TRefsSubForm *) {
        if (FValueSetting == 0)
            DoControlChange();
    };
}

TRefsInRefSubFormBind::~TRefsInRefSubFormBind()
{
    Control()->OnChanged = nullptr;
}

void TRefsInRefSubFormBind::ShowValue(bool)
{
    // Goes through SetAsVariantValue so that the muting of OnChanged is kept in one place.
    SetAsVariantValue(TVariant(QStringList(Field()->Value())));
}

TVariant TRefsInRefSubFormBind::GetAsVariant()
{
    const TIDs ids = Control()->Value();
    return ids.isEmpty() ? TVariant() : TVariant(QStringList(ids));
}

void TRefsInRefSubFormBind::SetAsVariantValue(const TVariant &AValue)
{
    // The panel's SetValue calls OnChanged even when it loads a value, and the counter keeps that
    // from reaching DoControlChange.
    ++FValueSetting;
    try {
        Control()->SetValue(VarToIDs(AValue));
    } catch (...) {
        // Without this a failed load would leave the counter raised, and later edits by the user
        // would go unreported.
        --FValueSetting;
        throw;
    }
    --FValueSetting;
}

void TRefsInRefSubFormBind::CheckValue()
{
    if (Control()->Count() == 0)
        CheckRequired();
}

void TRefsInRefSubFormBind::ApplyValue()
{
    Field()->SetValue(Control()->Value());
}

// ---- TImageInImageSubFormBind

TImageInImageSubFormBind::TImageInImageSubFormBind(TTlmImageField *AField, TCustomWrap *AWrap,
                                                   TImageSubForm *AControl, TBindOptions AOptions)
    : TBindOf(AField, AWrap, AControl, AOptions)
{
    AControl->SetReadOnly(ReadOnly());
    // There is no counter here: each OnChange from the panel is passed on as a change.
    AControl->OnChange = [this](TImageSubForm *) { DoControlChange(); };
}

TImageInImageSubFormBind::~TImageInImageSubFormBind()
{
    Control()->OnChange = nullptr;
}

void TImageInImageSubFormBind::ShowValue(bool)
{
    // The panel is given the field itself, which is why this bind's variant methods are left
    // empty.
    Control()->ShowValues(Field());
}

void TImageInImageSubFormBind::CheckValue()
{
    if (!Control()->HasValue())
        CheckRequired();
}

void TImageInImageSubFormBind::ApplyValue()
{
    Control()->ApplyValues(Field());
}
