#pragma once
// The business partners (counterparties) of the establishment: "Partners".
#include "model/persons/unCustomPersonsTable.h"

class TPartnersTable : public TCustomExtPersonsTable
{
public:
    QString ClassName() const override { return QStringLiteral("TPartnersTable"); }

    // 88 for a company, 29 for a person.
    static int GetImageIndexEx(bool AIsCompany);
    int CurrentImageIndex() override;

protected:
    void Create() override;
    void CreateMainFields() override;
    // "PartnerGroups", char name "N1".
    TTlmTable *CreateMarksTable() override;
};

extern TTlmTable *PartnersTable;
inline TPartnersTable *Partners()
{
    return static_cast<TPartnersTable *>(PartnersTable);
}

// Registers "Partners" and module 32 (once).
void RegisterPartnersTable();
