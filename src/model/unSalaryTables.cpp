/*
 * Defines the accrual tables for employees and for partners over one common base. Each subclass
 * sets its modules and captions and then calls the base Create, while the base CreateFields lays
 * out the shared fields and asks the subclass for its worker reference through CreateWorkerField.
 * Both tables are registered together with their global variables.
 */
#include "model/unSalaryTables.h"

#include "engine/unTlmDateFields.h"
#include "engine/unTlmRefFields.h"
#include "model/unTableLinks.h"

TTlmTable *SalaryTable = nullptr;
TTlmTable *PartnerCalcsTable = nullptr;

namespace
{

// Returns a reference field whether or not the worker table exists. With it, the key of a lookup
// field is returned; without it, a hidden plain reference is made, so "WorkerEmployee" becomes the
// field "WorkerEmployeeID" and callers still get a field to work with.
TTlmRefField *AddWorkerLookup(TTlmTable *ATable, const QString &AName, const QString &ACaption,
                              const QString &ATableName)
{
    TTlmTable *workers = LinkedTable(ATable, ATableName);
    TTlmRefField *key =
        workers
            ? ATable->AddLookupField(AName, ACaption, {foReadOnly, foRequired, foFilter}, workers)
                  ->ID()
            : ATable->AddRefField(AName + QStringLiteral("ID"), ACaption, nullptr, {foHidden});
    // Set after both branches, so the macro is there in either case.
    key->SetMacro(QStringLiteral("WORKER"));
    return key;
}

} // namespace

void TCustomCalcsTable::Create()
{
    SetImageIndex(69);
    SetImageIndex40(26);
    SetSelectRecordOnFirstShowing(srfsLastAdded);
    TTlmTable::Create();
}

void TCustomCalcsTable::CreateFields()
{
    FDateTime = AddDateTimeFields(QString(), QStringLiteral("Дата начисления"),
                                  QStringLiteral("Время начисления"), {foRequired, foFillNewByNow},
                                  {foFilter});
    FDateTime->Date()->SetMacro(QStringLiteral("DATE"));
    FDateTime->Time()->SetMacro(QStringLiteral("TIME"));
    // The subclass decides here which table the worker comes from; the call sits between the date
    // and the name and so fixes the order of creation.
    FWorker = CreateWorkerField();
    FFullName = AddStringField(QStringLiteral("FullName"), QString(), {foHidden, foWidthLong});
    SetDisplayNameField(FFullName);
    AddNotesField();
    // Sorts by date first, and by time within one date.
    SetSortFieldsByDefault({FDateTime->Date(), FDateTime->Time()});
}

void TSalaryTable::Create()
{
    NeedModule(ModuleSalary);
    SetTableCaption(QStringLiteral("Зарплата"));
    SetTableDescription(
        QStringLiteral("Таблица содержит данные о начислениях и авансах сотрудникам."));
    TCustomCalcsTable::Create();
}

TTlmRefField *TSalaryTable::CreateWorkerField()
{
    return AddWorkerLookup(this, QStringLiteral("WorkerEmployee"), QStringLiteral("Сотрудник"),
                           QStringLiteral("Persons"));
}

void TPartnerCalcsTable::Create()
{
    // Partner settlements declare two modules, the partners and their settlements, where salary
    // declares one.
    NeedModule(ModulePartners);
    NeedModule(ModulePartnerCalcs);
    SetTableCaption(QStringLiteral("Расчеты с партнерами"));
    SetTableDescription(QStringLiteral("Таблица содержит данные о начислениях партнерам."));
    TCustomCalcsTable::Create();
}

TTlmRefField *TPartnerCalcsTable::CreateWorkerField()
{
    return AddWorkerLookup(this, QStringLiteral("WorkerPartner"), QStringLiteral("Партнер"),
                           QStringLiteral("Partners"));
}

void RegisterSalaryTables()
{
    // Guards both registrations at once, so a second call adds neither table again.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    TableDescriptors().Add(&SalaryTable, TableCreatorOf<TSalaryTable>(), etoAllowTune,
                           QStringLiteral("Salary"), QStringLiteral("C5"));
    TableDescriptors().Add(&PartnerCalcsTable, TableCreatorOf<TPartnerCalcsTable>(), etoAllowTune,
                           QStringLiteral("PartnerCalcs"), QStringLiteral("P6"));
}
