#include "forms/pickers/unSelectClient.h"

#include "forms/pickers/unGridForm.h"
#include "model/persons/unClientsTable.h"

bool SelectClient(TID &AID)
{
    if (!ClientsTable)
        return false;
    return SelectRecordFormExecute(QStringLiteral("Выберите клиента"), ClientsTable, AID, nullptr);
}
