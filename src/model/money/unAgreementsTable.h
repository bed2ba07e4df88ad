#pragma once
// Agreements (contracts) with a client or a partner: their state, date and
// number; invoices and orders refer to them. New numbers come from the
// general settings' mask.
#include "engine/tables/unTlmTable.h"

class TTlmBooleanField;
class TTlmDateField;
class TTlmEnumField;
class TTlmRefField;
class TTlmStringField;

constexpr int ModuleAgreements = 16386;

// Values of State.
enum TAgreementState : int { asDraft = 0, asActive = 1, asClosed = 2 };

class TAgreementsTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TAgreementsTable"); }

    TTlmEnumField *State() const { return FState; }
    TTlmDateField *Date() const { return FDate; }
    TTlmStringField *Number() const { return FNumber; }
    TTlmRefField *ClientID() const { return FClientID; }
    TTlmRefField *PartnerID() const { return FPartnerID; }
    TTlmBooleanField *IsClient() const { return FIsClient; }
    TTlmStringField *Contractor() const { return FContractor; }

    QString GenerateNextAgreementNumber();
    // The image of a state: the agreement's image, with a mark for a draft
    // or a closed one.
    static int GetImageIndexEx(int AState);

    int CurrentImageIndex() override;
    QString CurrentDisplayName() override;
    TDateTime CurrentDataFileDate() override;
    void CurrentFillMacros(TMacros *AMacros) override;

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmEnumField *FState = nullptr;
    TTlmDateField *FDate = nullptr;
    TTlmStringField *FNumber = nullptr;
    TTlmRefField *FClientID = nullptr;
    TTlmRefField *FPartnerID = nullptr;
    TTlmBooleanField *FIsClient = nullptr;
    TTlmStringField *FContractor = nullptr;
};

extern TTlmTable *AgreementsTable;
inline TAgreementsTable *Agreements()
{
    return static_cast<TAgreementsTable *>(AgreementsTable);
}
void RegisterAgreementsTable();
