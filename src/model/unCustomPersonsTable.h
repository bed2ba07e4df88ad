#pragma once
// The bases of every table whose records are people or companies (clients,
// employees, partners, own companies). The business tables derive from them,
// so they live here, below the persons sections. So far they declare the
// fields the business tables read of a person: the validity period, the name
// and the gender; the remaining person fields take their places between the
// gender and the main-fields hook as the person cards arrive.
#include "engine/unTlmPeriodTables.h"

class TTlmEnumField;
class TTlmBooleanField;

// Values of Gender.
enum : int { GenderMale = 1, GenderFemale = 2 };

class TCustomPersonsTable : public TTlmTable
{
public:
    TCustomPersonsTable();
    QString ClassName() const override { return QStringLiteral("TCustomPersonsTable"); }

    // 1 male, 2 female; empty when unknown.
    TTlmEnumField *Gender() const { return FGender; }
    // Whether the current record is a company; false here.
    virtual bool CurrentIsCompany() { return false; }

protected:
    // The validity dates, the name, the person fields, CreateMainFields, the
    // notes; sorted by name.
    void CreateFields() override;
    // Where derived tables add their own fields; empty here.
    virtual void CreateMainFields() {}
    void BeforeAddMarksField(QString &AName, QString &ACaption,
                             TTlmFieldOptions &AOptions) override;
    void BeforeAddNameField(QString &ACaption, TTlmFieldOptions &AOptions) override;

private:
    TTlmEnumField *FGender = nullptr;
};

// Persons that may be companies.
class TCustomExtPersonsTable : public TCustomPersonsTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCustomExtPersonsTable"); }

    TTlmBooleanField *IsCompany() const { return FIsCompany; }
    bool CurrentIsCompany() override;
    // The own-company tables set it in their constructors, before their
    // fields are made: their company fields then need no module.
    void SetIsOwnCompany(bool AValue) { FIsOwnCompany = AValue; }

protected:
    void CreateMainFields() override;

private:
    TTlmBooleanField *FIsCompany = nullptr;
    bool FIsOwnCompany = false;
};
