#pragma once
// The agents ("Promouters"): the employees, clients or partners who bring
// clients. An agent's record carries the price list and the discount that the
// orders it brings get.
#include "model/persons/unCustomPersonsTable.h"

class TTlmEnumField;
class TTlmPricesField;

constexpr int ModulePromouters = 8388607;

// Trigger events of the agents.
constexpr int TriggerClientPromouterAdded = 716;
constexpr int TriggerClientPromouterDeleted = 717;

class TPromoutersTable : public TCustomPersonRolesTable
{
public:
    TPromoutersTable();
    QString ClassName() const override { return QStringLiteral("TPromoutersTable"); }

    TTlmRefField *AdvertisingCampaignID() const { return FAdvertisingCampaignID; }
    TTlmEnumField *OrdersPriceNumber() const { return FOrdersPriceNumber; }
    TTlmPricesField *OrdersDiscount() const { return FOrdersDiscount; }
    TTlmBooleanField *SalaryOnSale() const { return FSalaryOnSale; }

    QString RoleCaption() override;
    // The employees ("Persons"), partners and clients.
    bool IsRoleAccessibleForTable(TTlmTable *APersons) override;
    // The price lists of the orders again.
    void UpdateUserDataFieldsMeta() override;

protected:
    void Create() override;
    void CreateFields() override;
    void CreatePersonFields() override;
    void GetPersonFields(QList<TTlmRefField *> &ARefFields,
                         QList<TTlmField *> &ANameFields) override;
    // The agent's pay fields: SalaryOnSale here.
    virtual void CreatePayFields();
    void ClientRoleAdded() override;
    void ClientRoleDeleting() override;

    TTlmRefField *FAdvertisingCampaignID = nullptr;
    TTlmEnumField *FOrdersPriceNumber = nullptr;
    TTlmPricesField *FOrdersDiscount = nullptr;
    TTlmBooleanField *FSalaryOnSale = nullptr;

private:
    void CopyOrdersPriceNumbers();
};

extern TTlmTable *PromoutersTable;
inline TPromoutersTable *Promouters()
{
    return static_cast<TPromoutersTable *>(PromoutersTable);
}

// Registers "Promouters", module 8388607 and trigger events 716 and 717
// (once).
void RegisterPromoutersTable();
