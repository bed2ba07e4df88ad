// The order dialog's data: guests, places and the agent.
#include "orders/form/unOrderFormModel.h"

#include "base/net/cuDateTimeObject.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unPromoutersTable.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unRoomsTables.h"
#include "base/values/cuMoneyText.h"
#include "base/process/cuSystemUtils.h"

#include <cmath>

namespace
{

// Looks up what the order dialog needs to know about its guests, rooms and agent, mostly by
// walking shared tables under a read lock. Locate, First and Next move a table's current record,
// and the field reads that follow depend on that position, so both happen while the lock is held.
// Guest data goes into the client objects in Clients, and a guest without a discount of their own
// may get one worked out from the hours of past stays. The agent is kept as separate employee,
// partner, client and campaign ids, which SelectAgent fills from a table record and AgentRecord
// turns back into one.
int OfmcGeneralInt(const char *AKey)
{
    TGeneralValuesTable *values = GeneralValues();
    if (!values)
        return 0;
    return TextToIntDef(values->GetValues(QString::fromLatin1(AKey)), 0);
}

} // namespace

// Leaves AClient untouched when the table or the record is missing. Otherwise copies the stored
// flags and, when the stored discount is 0, works one out from finished stays.
void TOrderFormModel::FillClient(TOrderClientIDObject &AClient)
{
    TClientsTable *clients = ::Clients();
    if (!clients)
        return;
    {
        // The inner block releases the clients table before the orders table is locked further
        // down.
        TTableReadLock lock(clients);
        if (!clients->Locate(AClient.ID()))
            return;
        AClient.Discount = clients->Discount()->IsNull() ? 0 : clients->Discount()->Value();
        AClient.IsCompany = clients->IsCompany()->Value();
        AClient.BlackList = clients->BlackList()->Value();
        AClient.PersonalDataAgreement = clients->PersonalDataAgreement()->Value();
    }
    // A stored discount other than 0 wins, and the stay history is not looked at.
    if (AClient.Discount != 0)
        return;
    const int v61 = OfmcGeneralInt("61"), v62 = OfmcGeneralInt("62");
    const int v63 = OfmcGeneralInt("63"), v64 = OfmcGeneralInt("64");
    // The settings work in pairs, and at least one pair must have both values nonzero. Otherwise
    // the walk over the orders is skipped and the discount stays 0.
    if (!((v61 && v62) || (v63 && v64)))
        return;
    qint64 hours = 0;
    if (TOrdersTable *orders = Orders()) {
        TTableReadLock lock(orders);
        for (orders->First(); !orders->Eof(); orders->Next()) {
            if (orders->State()->Value() != osDeparted || orders->Locations()->Value().isEmpty())
                continue;
            const TIDs guests = orders->Clients()->Value();
            // Hours go to the first guest of an order; the others listed in it get nothing from
            // that stay.
            if (guests.isEmpty() || guests.first() != AClient.ID())
                continue;
            const TDateTimePeriod p = orders->CurrentPeriod();
            // The period is a day fraction, so it is rounded to whole minutes first to keep
            // floating-point noise from costing an hour, then cut down to full hours. Each order
            // is cut on its own: two stays of 90 minutes add 1 + 1 = 2 hours, not 3.
            hours += qint64(std::floor(std::llround((p.Finish - p.Start) * 24 * 60) / 60.0));
        }
    }
    AClient.Discount = OrderClientDiscount(0, hours, v61, v62, v63, v64);
}

// Companies are left out because they take no place; CheckValues compares this count with
// Places().
int TOrderFormModel::PersonClientCount() const
{
    int count = 0;
    for (const auto &client : Clients)
        if (!client->IsCompany)
            ++count;
    return count;
}

// Blank or unreadable text counts as 0 here instead of raising an error.
int TOrderFormModel::Places() const
{
    return TextToIntDef(PlacesText, 0);
}

// Keeps the order of Clients and any repeats; callers that need distinct ids must filter them.
TIDs TOrderFormModel::ClientIDs() const
{
    TIDs ids;
    for (const auto &client : Clients)
        ids << client->ID();
    return ids;
}

// The texts run parallel to Clients, so a guest without links still adds an entry to keep the
// positions matched. If no guest has links, the whole list is returned empty.
QStringList TOrderFormModel::ClientsAssocsTexts() const
{
    QStringList texts;
    bool any = false;
    for (const auto &client : Clients) {
        texts << client->ClientToItemsAssocs.ToText();
        any = any || !client->ClientToItemsAssocs.Assocs.isEmpty();
    }
    return any ? texts : QStringList();
}

bool TOrderFormModel::ItemPricePerClient(const TID &AItem) const
{
    TRoomsTable *rooms = Rooms();
    if (!rooms)
        return false;
    TTableReadLock lock(rooms);
    // Locate must come first: the price flag is read from the record it makes current.
    return rooms->Locate(AItem) && rooms->CurrentPricePerClient();
}

bool TOrderFormModel::ItemsPricedPerClient() const
{
    for (const TID &item : Items)
        if (ItemPricePerClient(item))
            return true;
    return false;
}

QList<TOrderFormMessage> TOrderFormModel::ClientAddedMessages(const TID &AClient) const
{
    QList<TOrderFormMessage> messages;
    TClientsTable *clients = ::Clients();
    if (!clients)
        return messages;
    // The agreement starts as true and the birthday as 0, so a value that is not read raises no
    // warning by itself.
    bool blackList = false, agreement = true;
    TDateTime birthday = 0;
    {
        TTableReadLock lock(clients);
        if (!clients->Locate(AClient))
            return messages;
        blackList = clients->BlackList()->Value();
        agreement = clients->PersonalDataAgreement()->Value();
        // The field pointer is tested as well as its value, because the table may come without a
        // birthday field.
        if (clients->Birthday() && clients->Birthday()->HasValue())
            birthday = clients->Birthday()->Value();
    }
    if (blackList)
        messages << TOrderFormMessage{
            QStringLiteral("Внимание! Добавленный клиент находится в черном списке"),
            MB_ICONWARNING};
    bool active = false, unpaid = false;
    if (TOrdersTable *orders = Orders()) {
        TTableReadLock lock(orders);
        for (orders->First(); !orders->Eof(); orders->Next()) {
            // The order being edited must not be reported as another order. A new one has no id
            // yet, so nothing is skipped.
            if (!OrderID.isEmpty() && orders->Cur() == OrderID)
                continue;
            const int state = orders->State()->Value();
            if (state != osLiving && state != osDeparted)
                continue;
            // Any position in the guest list counts here, unlike the hours in FillClient.
            if (!orders->Clients()->Value().contains(AClient))
                continue;
            // Flags are collected instead of messages, so a guest with five unpaid orders still
            // gets one message.
            if (state == osLiving)
                active = true;
            else if (!orders->FullPriceReceived()->Value())
                unpaid = true;
        }
    }
    if (active)
        messages << TOrderFormMessage{
            QStringLiteral("У клиента есть другие незавершенные заказы"), MB_ICONINFORMATION};
    if (unpaid)
        messages << TOrderFormMessage{
            QStringLiteral("У клиента есть другие завершенные, но неоплаченные заказы"),
            MB_ICONINFORMATION};
    if (!agreement && OrderGenFlag(&TGenTable::ClientsWarnPersonalDataAgreement))
        messages << TOrderFormMessage{
            QStringLiteral("Требуется согласие клиента на обработку персональных данных"),
            MB_ICONWARNING};
    if (OrderBirthdayAnnounced(birthday, LocalDateToday()))
        messages << TOrderFormMessage{OrderBirthdayMessage(birthday), MB_ICONINFORMATION};
    return messages;
}

// ---- agent

bool TOrderFormModel::SelectAgent(const TID &APromouter, std::optional<int> &APriceNumber)
{
    // Reset up front, so an empty or unknown agent leaves the caller with no price number.
    APriceNumber.reset();
    // These stay empty when no record is found, so choosing an empty or unknown agent clears the
    // stored one below.
    TID employee, partner, client, campaign;
    bool salaryOnSale = false;
    int discount = 0;
    TPromoutersTable *agents = Promouters();
    if (agents && !APromouter.isEmpty()) {
        TTableReadLock lock(agents);
        if (agents->Locate(APromouter)) {
            employee = agents->EmployeeID()->Value();
            partner = agents->PartnerID()->Value();
            client = agents->ClientID()->Value();
            campaign = agents->AdvertisingCampaignID()->Value();
            salaryOnSale = agents->SalaryOnSale()->Value();
            // A null price number stays unset, which the caller can tell apart from a stored 0.
            if (!agents->OrdersPriceNumber()->IsNull())
                APriceNumber = agents->OrdersPriceNumber()->Value();
            // The discount is taken as it stood on the day the order starts, not as of today.
            discount = VarToIntOrZero(
                agents->OrdersDiscount()->GetAsValueOnDate(DateOf(PeriodOrDefault().Start)));
        }
    }
    const bool changed = employee != PromoEmployee || partner != PromoPartner ||
                         client != PromoClient || campaign != PromoAdvertisingCampaign ||
                         salaryOnSale != PromoSalaryOnSale;
    if (changed) {
        PromoEmployee = employee;
        PromoPartner = partner;
        PromoClient = client;
        PromoAdvertisingCampaign = campaign;
        PromoSalaryOnSale = salaryOnSale;
        PromouterDiscount = discount;
    }
    Changed();
    return changed;
}

// The reverse of SelectAgent: finds the agent record from the stored ids, or returns an empty id.
TID TOrderFormModel::AgentRecord() const
{
    TPromoutersTable *agents = Promouters();
    if (!agents)
        return {};
    TTableReadLock lock(agents);
    const std::pair<TTlmRefField *, TID> keys[] = {{agents->EmployeeID(), PromoEmployee},
                                                   {agents->PartnerID(), PromoPartner},
                                                   {agents->ClientID(), PromoClient},
                                                   {agents->AdvertisingCampaignID(),
                                                    PromoAdvertisingCampaign}};
    // Ids are tried in the order employee, partner, client, campaign, and the first match wins.
    // Empty ids are skipped so that they can't match a record whose field is empty too.
    for (const auto &[field, id] : keys)
        if (!id.isEmpty() && agents->Locate1(field, TVariant(id)))
            return agents->Cur();
    return {};
}
