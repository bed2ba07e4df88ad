/*
 * Puts the own companies into the administration cell, with the person dialogs under captions of
 * their own, and offers a picker for them. Registration also hands that picker to the office
 * writer, which can then ask for a company through a hook.
 */
#include "forms/persons/unOwnCompaniesView.h"

#include "base/process/cuLog.h"
#include "documents/unOfficeWriter.h"
#include "forms/persons/unPersonForm.h"
#include "forms/pickers/unGridForm.h"
#include "forms/pickers/unGridFormRules.h"
#include "model/persons/unBuildingsTables.h"
#include "model/rights/unAccessItems.h"

namespace
{

constexpr int OcvOrder = 1710;

} // namespace

bool OwnCompanyFormExecuteAdd(TAddFormParams &AParams)
{
    LogInfo(QStringLiteral("OwnCompanyFormExecuteAdd"));
    return PersonFormExecuteAddEx(AParams, QStringLiteral("Добавление собственной организации"),
                                  true, QString(), QString(), QString());
}

bool OwnCompanyFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("OwnCompanyFormExecuteEdit"));
    return PersonFormExecuteEdit(AParams, QStringLiteral("Собственная организация"));
}

bool SelectOwnCompany(TID &AID)
{
    // An absent or inactive table counts as a cancelled choice: the result is false and the ID is
    // left alone.
    if (!OwnCompaniesTable || !OwnCompaniesTable->Active())
        return false;
    // The list is for choosing only, so creating records from it is switched off.
    const TGridFormData data =
        TGridFormData::CreateForSelectForm(false, {gfoSelectFormWithoutCreateRecords});
    return SelectRecordFormExecute(QStringLiteral("Выберите собственную организацию"),
                                   OwnCompaniesTable, AID, &data);
}

void TOwnCompaniesView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    if (OwnCompaniesTable)
        AItems.Add(OwnCompaniesTable);
}

void TOwnCompaniesView::CreateNodes()
{
    TView::CreateNodes();
    TTlmTable *table = OwnCompaniesTable;
    if (!table)
        return;
    // The dialogs are set before the table is added to the cell.
    table->SetAddFormExecute(&OwnCompanyFormExecuteAdd);
    table->SetEditFormExecute(&OwnCompanyFormExecuteEdit);
    Container()->AdminCell()->Add(table);
}

void RegisterOwnCompaniesView()
{
    // Later calls return early, so the view is registered once and a hook replaced in the meantime
    // is not overwritten.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterView(OcvOrder, ViewClassOf<TOwnCompaniesView>());
    OfficeWriterHooks().SelectOwnCompany = &SelectOwnCompany;
}
