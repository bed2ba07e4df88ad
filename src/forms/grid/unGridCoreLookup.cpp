// TGridCore: the list of a lookup column (its entries and the written choice).
#include "forms/grid/unGridCore.h"

#include "base/process/cuLog.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTable.h"

#include <QCollator>

#include <algorithm>

namespace {

// Supplies the list of a lookup column and writes the chosen entry back to the record.
// LookupListItems picks the source of the entries and finds the one the record holds now;
// ApplyLookupChoice takes the id of an entry and stores it in the key field behind the lookup.
// Both go through the lookup's OwnKeyField, so a column without one gets an empty list and accepts
// no choice.
QList<TGridLookupItem> GridLkpFromNames(const TTlmRecordNames &ANames)
{
    QList<TGridLookupItem> result;
    result.reserve(ANames.size());
    for (const TTlmRecordName &n : ANames)
        result.append({n.Name, n.ID});
    return result;
}

} // namespace

QList<TGridLookupItem> TGridCore::LookupListItems(TGridNode *ANode, TGridColumn *AColumn,
                                                  int &ASelected) const
{
    ASelected = -1;
    TTlmFieldLookup *lookup = AColumn && AColumn->Data.Field ? AColumn->Data.Field->Lookup() : nullptr;
    TTlmCustomRefField *key = lookup ? lookup->OwnKeyField() : nullptr;
    if (!key)
        return {};
    QList<TGridLookupItem> items;
    auto *employees = dynamic_cast<TTlmTable *>(key->OverEmployeeTable());
    auto *refTo = dynamic_cast<TTlmTable *>(lookup->RefTo());
    if (employees) {
        items = GridLkpFromNames(employees->NamesAll());
    } else if (refTo && lookup->RefToValueField() == refTo->DisplayNameField()) {
        items = GridLkpFromNames(refTo->NamesAll());
    } else if (refTo) {
        // The value field shows the text of the table's current record, so each entry is read
        // while ForEachRead stands on its row.
        TTlmField *value = lookup->RefToValueField();
        refTo->ForEachRead(std::function<void()>([&] {
                               items.append({value->AsDisplayText(), refTo->Cur()});
                           }),
                           {});
        QCollator collator;
        // The sort follows the rules of the locale, and entries with equal text keep the order in
        // which they were read.
        std::stable_sort(items.begin(), items.end(),
                         [&](const TGridLookupItem &A, const TGridLookupItem &B) {
                             return collator.compare(A.Text, B.Text) < 0;
                         });
    }
    TID current;
    if (FModel->IsValidNode(ANode))
        FModel->WithRecord(ANode->RecordIndex, [&] { current = key->GetFirstID(); });
    if (!current.isEmpty()) {
        const auto it = std::find_if(items.begin(), items.end(),
                                     [&](const TGridLookupItem &I) { return I.ID == current; });
        // For entries with ids 4, 6 and 9, a record holding 9 selects index 2, and one holding an
        // id not in the list selects 0. A record without an id, or an empty list, leaves -1.
        ASelected = it != items.end() ? int(it - items.begin()) : (items.isEmpty() ? -1 : 0);
    }
    return items;
}

bool TGridCore::ApplyLookupChoice(TGridNode *ANode, TGridColumn *AColumn, const TID *AChoice)
{
    TTlmFieldLookup *lookup = AColumn && AColumn->Data.Field ? AColumn->Data.Field->Lookup() : nullptr;
    TTlmCustomRefField *key = lookup ? lookup->OwnKeyField() : nullptr;
    if (!AChoice || !key || !FModel->IsValidNode(ANode)) {
        Cancel();
        return false;
    }
    if (FTable->CurrentRecordIndex() != ANode->RecordIndex) {
        // The selection lock is held only while the table moves to the node's record.
        TGridCounterLock lock(FSelectLockCount);
        FTable->SetCurrentRecordIndex(ANode->RecordIndex);
    }
    // An edit already open is reused, and the method does not post, so the choice joins the
    // record's other pending changes.
    if (!FTable->IsInserting() && !FTable->IsEditing())
        FTable->Edit();
    if (auto *refs = dynamic_cast<TTlmRefsField *>(key))
        refs->SetValue(IDToIDs(*AChoice));
    else if (auto *ref = dynamic_cast<TTlmRefField *>(key))
        ref->SetValue(*AChoice);
    LogInfo(QStringLiteral("GridSubForm.") + FTable->TableName() + QStringLiteral(".LookupChoice"));
    if (FView)
        FView->CloseEditor();
    return true;
}
