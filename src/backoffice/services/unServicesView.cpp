/*
 * Puts the services and goods section into the back office. CreateNodes gives the tables their add
 * and edit dialogs, then adds the catalogue, the rules of goods and the warehouse page to the
 * view's cell and tree. FillAccessItems offers the matching rights. Beyond what the base class
 * does, both stop at once while the services table is not active.
 */
#include "backoffice/services/unServicesView.h"

#include "backoffice/services/unDepotAct.h"
#include "backoffice/services/unDepotSubForm.h"
#include "backoffice/services/unServiceForm.h"
#include "base/process/cuLog.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/pickers/unGridForm.h"
#include "model/rights/unAccessItems.h"
#include "orders/tables/unServicesTables.h"

namespace
{

bool SvActive(TTlmTable *ATable)
{
    return ATable && ATable->Active();
}

// Without a user session nothing is restricted and the answer is true.
bool SvMayRead(TTlmTable *ATable)
{
    ITlmUserSession *session = TableUserSession();
    return !session || session->HasReadAccess(ATable);
}

bool SvModuleOn(int AModule)
{
    TTlmCustomDataBase *db = ServicesTable ? ServicesTable->DataBase() : nullptr;
    return db && db->EnabledModules().contains(AModule);
}

} // namespace

// Checks the fields strictly between the good and the notes, passing over names that start with
// "Service". With the good at 3 and the notes at 6, fields 4 and 5 are looked at. Without notes
// the walk runs to the last field.
bool ServiceRulesHaveOwnFields(TServiceRulesTable *ARules)
{
    if (!ARules || !ARules->Service())
        return false;
    // The notes are made with the table's own fields, before any field made
    // on first need (see MadeFieldCount): the walk up to them makes none.
    const int from = ARules->FieldIndex(ARules->Service());
    const int to = ARules->Notes() ? ARules->FieldIndex(ARules->Notes()) : ARules->FieldCount();
    for (int i = from + 1; i < to; ++i) {
        TTlmField *field = ARules->MadeFields(i);
        if (field && !field->FieldName().startsWith(QStringLiteral("Service")))
            return true;
    }
    return false;
}

// The lock is taken only after the good is picked, so the table is not held while the user
// chooses. Cancelling, or picking nothing, returns false and appends nothing.
bool ServiceRuleAdd(TAddFormParams &AParams)
{
    auto *rules = dynamic_cast<TServiceRulesTable *>(ServiceRulesTable);
    if (!rules || !ServicesTable)
        return false;
    TID good;
    if (!SelectRecordFormExecute(QStringLiteral("Выберите товар"), ServicesTable, good, nullptr) ||
        good.isEmpty())
        return false;
    LogInfo(QStringLiteral("ServiceRuleAdd ") + good);
    TTableUpdateLock lock(rules, false);
    rules->Append();
    rules->Service()->SetValue(good);
    rules->Post();
    return true;
}

void TServicesView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    if (!SvActive(ServicesTable))
        return;
    AItems.Add(ServicesTable, nullptr, nullptr, aioCanRestrictByMark);
    // The warehouse right is a named item, not a table's, so it is offered by the module alone,
    // even when DepotInstsTable is missing; 45 is then its image.
    if (SvModuleOn(ModuleDepot))
        AItems.Add(QStringLiteral("Depot"), QStringLiteral("Склад"), DepotInstsTable
                                                                         ? DepotInstsTable->ImageIndex()
                                                                         : 45);
}

void TServicesView::CreateNodes()
{
    TView::CreateNodes();
    if (!SvActive(ServicesTable))
        return;
    ServicesTable->SetAddFormExecute(&ServiceFormExecuteAdd);
    ServicesTable->SetEditFormExecute(&ServiceFormExecuteEdit);
    TViewCell *cell = Container()->Columns(2)->AddCell();
    TViewItem *services = cell->Add(ServicesTable);
    TViewNode *servicesNode = AddNode(services);
    auto *rules = dynamic_cast<TServiceRulesTable *>(ServiceRulesTable);
    if (SvActive(rules) && ServiceRulesHaveOwnFields(rules)) {
        TViewItem *item = cell->Add(rules, {gfoHideAddCopyButton});
        item->OnAdding = [](QObject *, bool AIsDuplicate, bool &AHandled) {
            // Set before anything else, so that the grid's own adding does not follow. A request
            // to duplicate therefore ends here with no record made.
            AHandled = true;
            if (AIsDuplicate)
                return;
            RunHandlingExceptions([] {
                TAddFormParams params(ServiceRulesTable);
                ServiceRuleAdd(params);
            });
        };
        // The rules' node hangs under the catalogue's node, not beside it.
        AddNode(item, servicesNode);
    }
    // Only the table's existence is tested here; the module and the read right are handed over
    // with the item.
    if (DepotInstsTable) {
        RegisterDepotTemplates();
        DepotInstsTable->SetAddFormExecute(&DepotInstFormExecuteAdd);
        DepotInstsTable->SetEditFormExecute(&DepotInstFormExecuteEdit);
        TViewItem *depot = cell->Add(FormClassOf<TDepotSubForm>(), QStringLiteral("Склад"),
                                     DepotInstsTable->ImageIndex(), -1, SvMayRead(DepotInstsTable));
        depot->ModuleDepending().NeedModule(ModuleDepot);
        AddNode(depot);
    }
}

void RegisterServicesView()
{
    RegisterView(800, ViewClassOf<TServicesView>());
}
