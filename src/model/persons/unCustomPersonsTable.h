#pragma once
// The bases of every table whose records are people or companies (clients,
// employees, partners, own companies). The business tables derive from them,
// so they live here, below the persons sections. So far they declare the
// fields the business tables read of a person: the validity period, the name,
// the gender, the birthday, the actual and the birth address, the identity
// document and the documents of a foreign visitor; the remaining person
// fields take their places among them as the person cards arrive.
#include "engine/tables/unTlmPeriodTables.h"

class TTlmAddressFields;
class TTlmEnumField;
class TTlmBooleanField;
class TTlmDateField;
class TTlmStringField;

// Values of Gender.
enum : int { GenderMale = 1, GenderFemale = 2 };

class TCustomPersonsTable : public TTlmTable
{
public:
    TCustomPersonsTable();
    QString ClassName() const override { return QStringLiteral("TCustomPersonsTable"); }

    // 1 male, 2 female; empty when unknown.
    TTlmEnumField *Gender() const { return FGender; }
    TTlmDateField *Birthday() const { return FBirthday; }
    // The actual address (its fields carry no name prefix: "Country",
    // "Region", "City", "Address", ...).
    TTlmAddressFields *LAddr() const { return FLAddr; }
    TTlmStringField *Nationality() const { return FNationality; }
    // The identity document: its kind, "series number", the issuing office
    // and its code, the dates.
    TTlmStringField *PassportKind() const { return FPassportKind; }
    TTlmStringField *PassportNumber() const { return FPassportNumber; }
    TTlmStringField *PassportGivenBy() const { return FPassportGivenBy; }
    TTlmStringField *PassportGivenByCode() const { return FPassportGivenByCode; }
    TTlmDateField *PassportFrom() const { return FPassportFrom; }
    TTlmDateField *PassportTo() const { return FPassportTo; }
    // The place of birth: country, region and city ("BirthCountry", ...).
    TTlmAddressFields *BirthAddr() const { return FBirthAddr; }
    // The field or address group of that name ("BirthAddr"); nullptr when none.
    TTlmCustomDataCell *PersonCellByName(const QString &AName);
    // A foreign visitor (module "foreign"): the purpose of the visit, the
    // dates of entry and of the permitted stay, the migration card ("series
    // number") and the border checkpoint of entry.
    TTlmBooleanField *IsForeign() const { return FIsForeign; }
    TTlmStringField *VisitTarget() const { return FVisitTarget; }
    TTlmDateField *VisitFrom() const { return FVisitFrom; }
    TTlmDateField *VisitTo() const { return FVisitTo; }
    TTlmStringField *MigCard() const { return FMigCard; }
    TTlmStringField *VisitKPPName() const { return FVisitKPPName; }
    // Whether the current record is a company; false here.
    virtual bool CurrentIsCompany() { return false; }

    // A full name split at blanks: the last name, the first name and the
    // patronymic; further words are left out.
    static void ExtractFIO(const QString &AName, QString &ALastName, QString &AFirstName,
                           QString &AMiddleName);
    // A document number split at its last blank into series and number;
    // without a blank the series is empty.
    static void ExtractPassportNumber(const QString &AText, QString &ASeries, QString &ANumber);

protected:
    // The validity dates, the name, the person fields, CreateMainFields, the
    // notes; sorted by name.
    void CreateFields() override;
    // Where derived tables add their own fields; empty here.
    virtual void CreateMainFields() {}
    void BeforeAddMarksField(QString &AName, QString &ACaption,
                             TTlmFieldOptions &AOptions) override;
    void BeforeAddNameField(QString &ACaption, TTlmFieldOptions &AOptions) override;
    // The person groups: a marks table of the given name and char name
    // (options etoAllowImport, etoSmallDictionary); nullptr outside a
    // database.
    TTlmTable *CreateGroupsTable(const QString &ATableName, const QString &ACharName);
    // Switches the named fields off (custom-inactive: neither shown nor
    // used); the name of an address group ("BirthAddr", "LAddr") switches
    // off the group with its member fields. Names the table does not have
    // are skipped.
    void SwitchOffFields(const QStringList &ANames);

private:
    void CreatePersonFields();

    TTlmEnumField *FGender = nullptr;
    TTlmDateField *FBirthday = nullptr;
    TTlmAddressFields *FLAddr = nullptr;
    TTlmStringField *FNationality = nullptr;
    TTlmStringField *FPassportKind = nullptr;
    TTlmStringField *FPassportNumber = nullptr;
    TTlmStringField *FPassportGivenBy = nullptr;
    TTlmStringField *FPassportGivenByCode = nullptr;
    TTlmDateField *FPassportFrom = nullptr;
    TTlmDateField *FPassportTo = nullptr;
    TTlmAddressFields *FBirthAddr = nullptr;
    TTlmBooleanField *FIsForeign = nullptr;
    TTlmStringField *FVisitTarget = nullptr;
    TTlmDateField *FVisitFrom = nullptr;
    TTlmDateField *FVisitTo = nullptr;
    TTlmStringField *FMigCard = nullptr;
    TTlmStringField *FVisitKPPName = nullptr;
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

class TTlmRefField;

// The base of the tables whose records are roles of one person (an agent, an
// online account, a user): each record points to an employee, a client or a
// partner, and shows the name of whichever it points to.
class TCustomPersonRolesTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCustomPersonRolesTable"); }

    // Stored as "EmployeeID" in "Users", as "PersonID" in every other role
    // table.
    TTlmRefField *EmployeeID() const { return FEmployeeID; }
    TTlmRefField *ClientID() const { return FClientID; }
    TTlmRefField *PartnerID() const { return FPartnerID; }
    // The name of the first filled of the references.
    TTlmStringField *Name() const { return FName; }

    // The caption of the role ("Агент").
    virtual QString RoleCaption() = 0;
    // Whether the role applies to the records of the person table.
    virtual bool IsRoleAccessibleForTable(TTlmTable *APersons) = 0;

protected:
    void CreateFields() override;
    void AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex) override;
    void BeforeDelete() override;
    void CurrentFillTriggerParams(TTriggerEventParams &AParams) override;

    // After a new record with a client was posted (not while loading,
    // duplicating or importing); empty here.
    virtual void ClientRoleAdded() {}
    // Before such a record is deleted; empty here.
    virtual void ClientRoleDeleting() {}
    // The three references.
    virtual void CreatePersonFields();
    // The reference fields and the name fields of their tables, in pairs
    // (a reference whose table is missing has no name field: nullptr).
    virtual void GetPersonFields(QList<TTlmRefField *> &ARefFields,
                                 QList<TTlmField *> &ANameFields);

    TTlmRefField *FEmployeeID = nullptr;
    TTlmRefField *FClientID = nullptr;
    TTlmRefField *FPartnerID = nullptr;
    TTlmStringField *FName = nullptr;

private:
    bool ConsidersClientRole() const;
};
