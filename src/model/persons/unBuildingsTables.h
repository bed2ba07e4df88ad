#pragma once
// Two small registries: the buildings ("Buildings", shown as zones), which
// group the rooms by location, with their item count, price sums and sums of
// the rooms' and orders' macro fields; and the establishment's own companies
// ("OwnCompanies"), a person table in company form.
#include "engine/tables/unTlmRecordAccess.h"
#include "model/persons/unCustomPersonsTable.h"

#include <array>
#include <memory>

class TTlmCurrencyField;
class TTlmFloatField;
class TTlmIntegerField;
class TTlmLookupField;
class TTlmAddressFields;
class TBuildingsFigures;

constexpr int ModuleOwnCompanies = 40;
constexpr int ModuleBuildings = 128;

class TOwnCompaniesTable : public TCustomExtPersonsTable
{
public:
    TOwnCompaniesTable();
    QString ClassName() const override { return QStringLiteral("TOwnCompaniesTable"); }

    // The person fields an own company does not use.
    static const QStringList &SwitchedOffPersonFields();

protected:
    void Create() override;
    void CreateMainFields() override;
};

class TFilialsTable : public TTlmTable, public TTlmRecordAccessHooks
{
public:
    TFilialsTable();
    ~TFilialsTable() override;
    QString ClassName() const override { return QStringLiteral("TFilialsTable"); }

    static constexpr int MacroFieldCount = 8;

    TTlmLookupField *OwnCompany() const { return FOwnCompany; }
    TTlmAddressFields *Address() const { return FAddress; }
    TTlmIntegerField *ItemCount() const { return FItemCount; }
    // Price list 0, 2, 3, 4 or 5.
    TTlmCurrencyField *ItemsPricePerDaySumm(int APriceNumber) const;
    // i from 1 to 8.
    TTlmFloatField *ItemValuesByMACRO(int i) const { return FItemValuesByMACRO[i - 1]; }
    TTlmFloatField *OrderValuesByMACRO1() const { return FOrderValuesByMACRO1; }

    // The buildings go by the rights of the rooms: a user whose right on
    // the rooms is limited to own records neither sees nor changes them.
    bool CurrentCheckReadAccessEx() override;
    bool CurrentCheckWriteAccessEx(bool ARaise) override;

protected:
    void Create() override;
    void CreateFields() override;

private:
    TBuildingsFigures &Figures();
    // The rooms' right (read or write) covers own records only.
    bool RoomsOwnerOnly(bool AWrite) const;

    TTlmLookupField *FOwnCompany = nullptr;
    TTlmAddressFields *FAddress = nullptr;
    TTlmIntegerField *FItemCount = nullptr;
    std::array<TTlmCurrencyField *, 5> FItemsPricePerDaySumm{};
    std::array<TTlmFloatField *, MacroFieldCount> FItemValuesByMACRO{};
    TTlmFloatField *FOrderValuesByMACRO1 = nullptr;
    std::unique_ptr<TBuildingsFigures> FFigures;
};

extern TTlmTable *OwnCompaniesTable;
extern TTlmTable *BuildingsTable;
inline TFilialsTable *Buildings()
{
    return static_cast<TFilialsTable *>(BuildingsTable);
}

// Registers "OwnCompanies", "Buildings" and modules 40 and 128 (once).
void RegisterBuildingsTables();
