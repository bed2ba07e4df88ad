/*
 * Builds the fields of two kinds of staff tables and translates between their records and persons.
 * The first kind takes its name and sort order from one employee reference and looks records up in
 * both directions under a read lock. The second creates employee, client and partner references
 * and lets the first filled one, in that order, supply the record's name and the persons of a
 * trigger event. Its post and delete handlers call the client hooks after the same check of the
 * record's state.
 */
#include "model/unOverEmployeeTable.h"

#include "base/cuLocalization.h"
#include "base/cuTextUtils.h"
#include "engine/unTlmRefFields.h"
#include "engine/unTlmStringFields.h"
#include "engine/unTlmTableLocks.h"
#include "model/unLookupFields.h"
#include "model/unTableLinks.h"

#include <algorithm>

namespace
{

constexpr TLocalizedString sName{u"Name", u"Наименование"};
constexpr int kClients = 16777216;
constexpr int kPartners = 32;

} // namespace

// ---------------------------------------------------------------- over employee

void TOverEmployeeTable::CreateFields()
{
    FPersonsTable = LinkedTable(this, QStringLiteral("Persons"));
    const TLookupOrRef person =
        AddLookupOrRef(this, QStringLiteral("Person"), QStringLiteral("Сотрудник"),
                       {foRequired, foKey, foFixed, foShowInSelectForm}, FPersonsTable);
    FPersonID = person.ID;
    FPerson = person.Lookup;
    // Without a lookup there is no person field to show, so the display name and the default sort
    // are left unset here.
    if (person.Lookup) {
        SetDisplayNameField(person.Lookup->Name());
        SetSortFieldsByDefault({person.Lookup->Name()});
    }
}

void TOverEmployeeTable::FillNames(TTlmRecordNames &AList, bool AReadAccess, TDateTime)
{
    ForEachRead(
        [&] {
            // With AReadAccess false the access check is skipped and the record is listed
            // regardless.
            if (!AReadAccess || CurrentCheckReadAccessEx())
                AList.append({CurrentDisplayName(), FPersonID->Value()});
        },
        feoNoSetWaitCursor);
    // Names that compare equal keep the order in which the records were read.
    std::stable_sort(AList.begin(), AList.end(),
                     [](const TTlmRecordName &A, const TTlmRecordName &B) {
                         return CompareTextNumeric(A.Name, B.Name) < 0;
                     });
}

TID TOverEmployeeTable::GetIDByPersonID(const TID &APerson)
{
    // The list call returns one element for one person, so value(0) is that element, empty when
    // nothing was found.
    return GetIDsByPersonIDs({APerson}).value(0);
}

TIDs TOverEmployeeTable::GetIDsByPersonIDs(const TIDs &APersons)
{
    TIDs result;
    TTableReadLock lock(this);
    // An empty person skips the search but still adds an empty identifier, which keeps positions
    // aligned: a known person, an empty one and an unknown one give the record found, empty,
    // empty. Cur() is read right after Locate1 because the next search moves the position.
    for (const TID &person : APersons)
        result.append(!person.isEmpty() && Locate1(FPersonID, TVariant(person)) ? Cur() : TID());
    return result;
}

TID TOverEmployeeTable::GetPersonIDByID(const TID &AID)
{
    return GetPersonIDsByIDs({AID}).value(0);
}

TIDs TOverEmployeeTable::GetPersonIDsByIDs(const TIDs &AIDs)
{
    TIDs result;
    TTableReadLock lock(this);
    // Locate must succeed before FPersonID is read, since the value comes from the record it
    // stopped on.
    for (const TID &id : AIDs)
        result.append(!id.isEmpty() && Locate(id) ? FPersonID->Value() : TID());
    return result;
}

// ---------------------------------------------------------------- person roles

void TCustomPersonRolesTable::CreateFields()
{
    // The references must exist before GetPersonFields collects them, and they become the sources
    // of the calculated name.
    CreatePersonFields();
    QList<TTlmRefField *> refs;
    QList<TTlmField *> names;
    GetPersonFields(refs, names);
    FName = AddStringField(QStringLiteral("Name"), LoadLocalizedString(sName),
                               {foReadOnly, foFixed, foShowInSelectForm});
    FName->SetMacro(QStringLiteral("NAME"));
    TTlmFieldDynArray sources;
    for (TTlmRefField *ref : refs)
        sources.append(ref);
    // The list is captured by value because the event runs after this method's locals are gone.
    // With the employee empty and both client and partner filled, the client's name is taken and
    // the partner is not looked at. With none filled, no value is set.
    FName->InitCalcByEvent(sources, [this, refs] {
        for (TTlmRefField *ref : refs) {
            const TID id = ref->Value();
            if (id.isEmpty())
                continue;
            auto *table = dynamic_cast<TTlmTable *>(ref->RefTo());
            if (table)
                FName->SetValue(table->DisplayNameByID(id));
            // Stops at the first filled reference even if its table could not be resolved; a later
            // reference does not stand in for it.
            return;
        }
    });
    SetDisplayNameField(FName);
    SetSortFieldsByDefault({FName});
}

void TCustomPersonRolesTable::CreatePersonFields()
{
    const TTlmFieldOptions options{foHideByDefault, foKey, foLinkToOwnerTable,
                                   foLinkToOwnerTableForceFillMacros,
                                   foLinkToOwnerTableNoArchiveByOwner};
    const auto add = [&](const QString &AName, const char *ACaption, const char *AMacro,
                         const QString &ATable) {
        TTlmRefField *ref = AddRefField(AName, QString::fromUtf8(ACaption),
                                        LinkedTable(this, ATable), options);
        ref->SetMacro(QString::fromLatin1(AMacro));
        return ref;
    };
    // The table "Users" stores this reference under another field name; FEmployeeID points to it
    // in both cases, so the rest of the code needs no distinction.
    const QString employee = TableName() == QLatin1String("Users") ? QStringLiteral("EmployeeID")
                                                                    : QStringLiteral("PersonID");
    FEmployeeID = add(employee, "Сотрудник", "EMPLOYEE", QStringLiteral("Persons"));
    FClientID = add(QStringLiteral("ClientID"), "Клиент", "CLIENT", QStringLiteral("Clients"));
    FClientID->NeedModule(kClients);
    FPartnerID = add(QStringLiteral("PartnerID"), "Партнер", "PARTNER", QStringLiteral("Partners"));
    FPartnerID->NeedModule(kPartners);
}

void TCustomPersonRolesTable::GetPersonFields(QList<TTlmRefField *> &ARefFields,
                                              QList<TTlmField *> &ANameFields)
{
    // This order decides which reference wins in the calculated name.
    ARefFields = {FEmployeeID, FClientID, FPartnerID};
    ANameFields.clear();
    for (TTlmRefField *ref : ARefFields) {
        auto *table = dynamic_cast<TTlmTable *>(ref->RefTo());
        // A missing table gets a nullptr placeholder, so that index i means the same reference in
        // both lists.
        ANameFields.append(table ? table->NameField() : nullptr);
    }
}

bool TCustomPersonRolesTable::ConsidersClientRole() const
{
    return !Loading() && !Duplicating() && !Importing() && !FClientID->IsNull();
}

void TCustomPersonRolesTable::AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex)
{
    TTlmTable::AfterPost(AInsertingIndex, AEditingIndex);
    // An inserting index of 0 or more marks a new record; other posts do not reach the hook.
    if (AInsertingIndex >= 0 && ConsidersClientRole())
        ClientRoleAdded();
}

void TCustomPersonRolesTable::BeforeDelete()
{
    TTlmTable::BeforeDelete();
    // Runs before the deletion, while the record's client can still be read.
    if (ConsidersClientRole())
        ClientRoleDeleting();
}

void TCustomPersonRolesTable::CurrentFillTriggerParams(TTriggerEventParams &AParams)
{
    TTlmTable::CurrentFillTriggerParams(AParams);
    // The same priority as for the name: a record with a client and a partner but no employee
    // reports the client's table and that single identifier. When all three are empty, the
    // parameters stay as the base filled them.
    for (TTlmRefField *ref : {FEmployeeID, FClientID, FPartnerID}) {
        const TID id = ref->Value();
        if (id.isEmpty())
            continue;
        AParams.FPersonsTable = dynamic_cast<TTlmTable *>(ref->RefTo());
        AParams.FPersons = {id};
        return;
    }
}
