#pragma once
// Two bases of the staff tables:
// - TOverEmployeeTable: a table whose every record stands for one employee
//   (the maids of the cleaning module). References to such a table keep the
//   employees' identifiers, so its records are found by their person.
// (The staff units declare the same two bases with the same members; this
// unit gives the least of them the cleaning and web-booking tables need.)
// - TCustomPersonRolesTable: a table whose records are roles of a person (an
//   online account, an agent, a program user): each points to an employee, a
//   client or a partner and is named after whichever it points to.
#include "engine/unTlmTable.h"

class TTlmLookupField;
class TTlmRefField;
class TTlmStringField;

class TOverEmployeeTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TOverEmployeeTable"); }

    // The employee of the record; nullptr while the database has no employees
    // table, when only the plain reference "PersonID" is kept.
    TTlmLookupField *Person() const { return FPerson; }
    TTlmRefField *PersonID() const { return FPersonID; }
    TTlmFieldHostTable *OverEmployeePersonsTable() const override { return FPersonsTable; }

    // Every record's display name with the record's person (not the record's
    // own identifier), sorted by name; the date is not used.
    void FillNames(TTlmRecordNames &AList, bool AReadAccess, TDateTime AActualOn = 0) override;
    // The first record of the person; empty for an empty or unknown person.
    TID GetIDByPersonID(const TID &APerson);
    // The same per element, same length and order, under one read lock.
    TIDs GetIDsByPersonIDs(const TIDs &APersons);
    // The person of the record; empty when the record is missing.
    TID GetPersonIDByID(const TID &AID);
    TIDs GetPersonIDsByIDs(const TIDs &AIDs);

protected:
    // "Person"; named and sorted by the person.
    void CreateFields() override;

    TTlmLookupField *FPerson = nullptr;

private:
    TTlmRefField *FPersonID = nullptr;
    TTlmFieldHostTable *FPersonsTable = nullptr;
};

class TCustomPersonRolesTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCustomPersonRolesTable"); }

    TTlmRefField *EmployeeID() const { return FEmployeeID; }
    TTlmRefField *ClientID() const { return FClientID; }
    TTlmRefField *PartnerID() const { return FPartnerID; }
    // The name of the first filled of the three.
    TTlmStringField *Name() const { return FName; }

    // The role's caption ("Личный кабинет на сайте").
    virtual QString RoleCaption() = 0;
    // Whether the role applies to the records of the persons table.
    virtual bool IsRoleAccessibleForTable(TTlmTable *APersons) = 0;

protected:
    // The standard fields, the person references, then the name over them,
    // which is the display name and the default sort.
    void CreateFields() override;
    virtual void CreatePersonFields();
    // The three references and the name fields of their tables (nullptr where
    // a table is missing), in the same order.
    virtual void GetPersonFields(QList<TTlmRefField *> &ARefFields,
                                 QList<TTlmField *> &ANameFields);
    // Not while loading, duplicating or importing: a new record with a client
    // was posted, or such a record is being deleted. Empty here.
    virtual void ClientRoleAdded() {}
    virtual void ClientRoleDeleting() {}
    void AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex) override;
    void BeforeDelete() override;
    // The first filled reference names the event's persons.
    void CurrentFillTriggerParams(TTriggerEventParams &AParams) override;

    TTlmRefField *FEmployeeID = nullptr;
    TTlmRefField *FClientID = nullptr;
    TTlmRefField *FPartnerID = nullptr;
    TTlmStringField *FName = nullptr;

private:
    // Not while loading, duplicating or importing, and with a client.
    bool ConsidersClientRole() const;
};
