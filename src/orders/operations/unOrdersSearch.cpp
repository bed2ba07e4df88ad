/*
 * Turns the typed text into four search forms, runs them through the clients table when that is
 * open and then through the orders themselves, and gathers both results into one list of order
 * IDs.
 */
#include "orders/operations/unOrdersSearch.h"

#include "base/values/cuPhoneText.h"
#include "engine/services/unSearchText.h"
#include "engine/tables/unTlmTableFacade.h"
#include "model/persons/unClientsTable.h"
#include "orders/tables/unOrdersTable.h"

TIDs SearchOrdersByText(TOrdersTable *AOrders, const QString &ATyped)
{
    TIDs ids;
    if (!AOrders || ATyped.isEmpty())
        return ids;
    TFacadeSearchTexts texts;
    texts.TextLower = LocaleLower(ATyped);
    texts.TextLatinLower = LocaleLower(TSearchText::TextToLatinKeyboardLayout(ATyped));
    texts.TextCyrLower = LocaleLower(TSearchText::TextToCyrKeyboardLayout(ATyped));
    texts.TextPhone = PhoneToDigits(ATyped);
    TFacadeSearchResultItems items;
    if (ClientsTable && ClientsTable->Active()) {
        TFacadeSearchResultItems clients;
        ClientsTable->FacadeSearch(texts, clients);
        AOrders->FacadeSubSearch(ClientsTable, clients, items);
    }
    AOrders->FacadeSearch(texts, items);
    // An order can be found through its client and by itself, so AddUniqueID keeps it in the list
    // once.
    for (const auto &item : items)
        AddUniqueID(ids, item->ID());
    return ids;
}
