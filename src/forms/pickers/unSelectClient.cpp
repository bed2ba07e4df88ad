/*
 * Opens the record pickers for persons, each tying a caption to one global table and passing the
 * caller's identifiers on by reference. A table that does not exist yet gives false, with the
 * identifiers untouched, so callers need not test for it.
 */
#include "forms/pickers/unSelectClient.h"

#include "forms/pickers/unGridForm.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unPartnersTable.h"

bool SelectClient(TID &AID)
{
    if (!ClientsTable)
        return false;
    return SelectRecordFormExecute(QStringLiteral("Выберите клиента"), ClientsTable, AID, nullptr);
}

bool SelectEmployee(TID &AID)
{
    if (!PersonsTable)
        return false;
    return SelectRecordFormExecute(QStringLiteral("Выберите сотрудника"), PersonsTable, AID,
                                   nullptr);
}

bool SelectPartner(TID &AID)
{
    if (!PartnersTable)
        return false;
    return SelectRecordFormExecute(QStringLiteral("Выберите партнера"), PartnersTable, AID,
                                   nullptr);
}

// Uses the same table as SelectEmployee, but takes and returns a list.
bool SelectEmployees(TIDs &AIDs)
{
    if (!PersonsTable)
        return false;
    return SelectRecordsFormExecute(QStringLiteral("Выберите сотрудников"), PersonsTable, AIDs,
                                    false, nullptr);
}
