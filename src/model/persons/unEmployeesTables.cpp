/*
 * Builds the staff table, the shift schedule and two salary rate tables, plus the shared code for
 * tables whose records each refer to a person, and registers the concrete ones once. Calculated
 * sums of an employee are pulled on demand: a field's event asks the figures object, which runs
 * over orders or tasks again when its last pass is stale. Salary is found in two steps that share
 * the rate table's current record: a locate method picks the best fitting rate and stands on it,
 * then a calculation method reads the amount from there. The person or shift being paid must be
 * current in its own table during both steps.
 */
#include "model/persons/unEmployeesTables.h"

#include "base/values/cuDateTime.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/values/cuMoneyText.h"
#include "base/values/cuTextUtils.h"
#include "engine/tables/unTemplates.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/storage/unTlmTableStorage.h"
#include "model/settings/unGeneralValues.h"
#include "engine/fields/unLookupFields.h"
#include "model/settings/unModuleDescriptors.h"
#include "model/persons/unOrderFigures.h"
#include "engine/tables/unTableLinks.h"
#include "model/persons/unTlmOrderStatsFields.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>

#include <cmath>

// These start as null. RegisterEmployeesTables passes their addresses to the descriptors, and no
// other code below assigns them, so a reader must expect null before the tables exist.
TTlmTable *PersonsTable = nullptr;
TTlmTable *EmployeeWorkScheduleTable = nullptr;
TTlmTable *SalaryTaxTable = nullptr;
TTlmTable *SalaryShiftTaxTable = nullptr;

namespace
{

constexpr TLocalizedString sEmployeesName{u"Name", u"Наименование"};
constexpr TLocalizedString sEmployeesHours{u"h.", u"ч."};
constexpr qint32 kEmployeesMinInt = std::numeric_limits<qint32>::min();
constexpr qint32 kEmployeesMaxInt = std::numeric_limits<qint32>::max();
constexpr int kTasks = 630;

QString EmployeesNum(int i)
{
    return QString::number(i);
}

} // namespace

// ---------------------------------------------------------------- figures

// What the employees sum over the orders and the tasks: one pass over each,
// kept until that table changes.
class TEmployeesFigures
{
public:
    using TSums = std::array<TNullableSum, TEmployeesTable::MacroFieldCount>;

    // The sums of all orders, and of the orders each employee created.
    const TSums &AllOrders(TTlmTable *AOrders)
    {
        // One pass fills both the overall and the per-creator sums, so whichever getter comes
        // first pays for both. The reference returned points at the member that the next stale
        // pass clears and refills: read it at once or copy it.
        Orders(AOrders);
        return FAllOrders;
    }
    // Returns a copy. For an employee who created no order, value() gives a default array without
    // adding an entry to the hash, and the sums in it stay null.
    TSums CreatedOrders(TTlmTable *AOrders, const TID &AEmployee)
    {
        Orders(AOrders);
        return FCreatedOrders.value(AEmployee);
    }
    TSums Tasks(TTlmTable *ATasks, const TID &AEmployee)
    {
        // The old sums are cleared before the pass, since the loop adds to what the hash holds;
        // without that a second pass would count each task twice.
        if (FTasksPass.Stale(ATasks)) {
            FTasks.clear();
            const QList<TTlmField *> fields = MacroFields(ATasks);
            auto *executor = dynamic_cast<TTlmCustomRefField *>(
                ATasks->FieldByName(QStringLiteral("Executor")));
            // The executor may stand under either of two field names; the second is tried when the
            // first is missing or is not a reference field.
            if (!executor)
                executor = dynamic_cast<TTlmCustomRefField *>(
                    ATasks->FieldByName(QStringLiteral("ExecutorID")));
            // With neither field the hash stays empty, yet the pass is still marked done, so the
            // search for the field is not repeated for each employee while the task table stays
            // unchanged.
            if (executor) {
                TTableReadLock lock(ATasks);
                ATasks->ForEachRead(
                    [&] {
                        const TID id = executor->GetFirstID();
                        // This return leaves the lambda, so it skips one task without an executor
                        // and the pass goes on with the next.
                        if (id.isEmpty())
                            return;
                        TSums &sums = FTasks[id];
                        for (int i = 0; i < fields.size(); ++i)
                            if (fields[i])
                                sums[i].Add(fields[i]->AsVariant());
                    },
                    {});
            }
            FTasksPass.Done(ATasks);
        }
        return FTasks.value(AEmployee);
    }

private:
    // Entry i holds the field with the macro number i + 1, the same position the sum has in TSums.
    // A macro without a field must keep its null entry: dropping it would shift the later fields
    // onto the wrong sums. Both passes therefore test each entry before reading it.
    static QList<TTlmField *> MacroFields(TTlmTable *ATable)
    {
        QList<TTlmField *> fields;
        for (int i = 1; i <= TEmployeesTable::MacroFieldCount; ++i)
            fields.append(FieldByMacro(ATable, QStringLiteral("MACRO") + EmployeesNum(i)));
        return fields;
    }

    // Refreshes both order sums in a single pass. Two orders with 100 and 50 under MACRO1, the
    // first created by employee A and the second without a creator, give 150 in FAllOrders[0] and
    // 100 in A's entry.
    void Orders(TTlmTable *AOrders)
    {
        if (!FOrdersPass.Stale(AOrders))
            return;
        // Both results are emptied together because the loop adds to them; leaving one filled
        // would add the new pass on top of the old one.
        FAllOrders = {};
        FCreatedOrders.clear();
        const QList<TTlmField *> fields = MacroFields(AOrders);
        const TOrderFigureFields f(AOrders);
        TTableReadLock lock(AOrders);
        AOrders->ForEachRead(
            [&] {
                const TID creator = f.SaleEmployee ? f.SaleEmployee->Value() : TID();
                // Points into the hash, and inserting another key may move its entries. The
                // pointer is therefore taken anew for each order and used before the next one can
                // insert. An order without a creator gets null and counts in the overall sums
                // alone.
                TSums *created = creator.isEmpty() ? nullptr : &FCreatedOrders[creator];
                for (int i = 0; i < fields.size(); ++i) {
                    if (!fields[i])
                        continue;
                    const TVariant value = fields[i]->AsVariant();
                    FAllOrders[i].Add(value);
                    if (created)
                        (*created)[i].Add(value);
                }
            },
            {});
        FOrdersPass.Done(AOrders);
    }

    // Orders and tasks have separate pass markers, so a change in one table does not force a new
    // run over the other.
    TSourcePass FOrdersPass;
    TSums FAllOrders;
    // Keyed by the order's SaleEmployee. An employee without such orders has no entry, which the
    // getter turns into null sums.
    QHash<TID, TSums> FCreatedOrders;
    TSourcePass FTasksPass;
    QHash<TID, TSums> FTasks;
};

// ---------------------------------------------------------------- employees

TEmployeesTable::TEmployeesTable() = default;
// Defined after TEmployeesFigures because std::unique_ptr needs the complete type to delete its
// object; an inline destructor in the header could not see it.
TEmployeesTable::~TEmployeesTable() = default;

// The object is made at first use and then kept for the life of this table, so the fields for all
// orders, created orders and tasks share the same passes.
TEmployeesFigures &TEmployeesTable::Figures()
{
    if (!FFigures)
        FFigures = std::make_unique<TEmployeesFigures>();
    return *FFigures;
}

void TEmployeesTable::Create()
{
    SetImageIndex(2);
    SetImageIndex40(58);
    SetTableCaption(QStringLiteral("Персонал"));
    SetTableDescription(QStringLiteral(
        "Таблица содержит данные обо всех сотрудниках организации. На основе этой таблицы "
        "формируются другие таблицы сотрудников (например, таблица пользователей)."));
    SetTableUserAccessItemName(QStringLiteral("Persons"));
    // The template needs a database. It is added only when the group has none of that name, so
    // creating the table again does not add a second one.
    if (DataBase()) {
        TTemplateGroup *group = InitTemplateGroup(QStringLiteral("Employee"));
        if (!group->TemplateByName(QStringLiteral("Employee.doc")))
            group->AddTemplate(QStringLiteral("Employee.doc"));
    }
    TCustomPersonsTable::Create();
}

TTlmTable *TEmployeesTable::CreateMarksTable()
{
    return CreateGroupsTable(QStringLiteral("EmployeeGroups"), QStringLiteral("P1"));
}

void TEmployeesTable::CreateMainFields()
{
    TCustomPersonsTable::CreateMainFields();
    const QString medicine = QStringLiteral("Медицинская справка");
    FMedicineNumber = AddStringField(QStringLiteral("MedicineNumber"),
                                     QStringLiteral("Серия и номер медсправки"),
                                     {foMinor, foTrimLeft, foTrimRight, foRemoveDoubleSpaces});
    FMedicineNumber->SetMacro(QStringLiteral("MEDNUMBER"));
    FMedicineNumber->SetControlCaption(QStringLiteral("Серия и номер"));
    FMedicineNumber->SetDescription(QStringLiteral(
        "Серия и номер медицинской справки. Номер отделяется от серии пробелом."));
    FMedicineNumber->SetCustomMacroDescriptionsPath(medicine);
    FMedicineFrom = AddDateField(QStringLiteral("MedicineFrom"),
                                 QStringLiteral("Дата выдачи медсправки"), {foMinor}, true);
    FMedicineFrom->SetMacro(QStringLiteral("MEDFROM"));
    FMedicineFrom->SetControlCaption(QStringLiteral("Дата выдачи"));
    FMedicineFrom->SetDescription(QStringLiteral("Дата выдачи медицинской справки."));
    FMedicineFrom->SetCustomMacroDescriptionsPath(medicine);
    FMedicineTo = AddDateField(QStringLiteral("MedicineTo"),
                               QStringLiteral("Срок действия медсправки"), {foMinor}, true);
    FMedicineTo->SetMacro(QStringLiteral("MEDTO"));
    FMedicineTo->SetControlCaption(QStringLiteral("Срок действия"));
    FMedicineTo->SetDescription(
        QStringLiteral("Срок действия медицинской справки, если имеется."));
    FMedicineTo->SetCustomMacroDescriptionsPath(medicine);
    FHideInEmployeeWorkSchedule =
        AddBooleanField(QStringLiteral("HideInEmployeeWorkSchedule"),
                        QStringLiteral("Не показывать в графике работы персонала"),
                        {foHideByDefault});
    FHideInEmployeeWorkSchedule->NeedModule(ModuleEmployeeWorkSchedule);

    const TTlmFieldOptions sums{foHideByDefault, foFooterSummary};
    // Makes one calculated field per macro number. The number is 1-based in names and macros but
    // 0-based in the array and in ACalc: for i = 2 and the first family the field is
    // AllOrderValuesByMACRO2, its macro ALLORDERVALUESMACRO2, and it lands in slot 1 and reads sum
    // 1.
    const auto family = [&](std::array<TTlmFloatField *, MacroFieldCount> &AFields,
                            const QString &AName, const QString &ACaption, const QString &AMacro,
                            const QString &ADescriptionEnd,
                            const std::function<void(int, TTlmFloatField *)> &ACalc) {
        for (int i = 1; i <= MacroFieldCount; ++i) {
            const QString macro = QStringLiteral("{MACRO") + EmployeesNum(i) + QLatin1Char('}');
            TTlmFloatField *field = AddFloatField(AName + EmployeesNum(i), ACaption + macro, sums);
            field->SetMacro(AMacro + EmployeesNum(i));
            field->SetDescription(QStringLiteral("Суммарное значение по числовому полю с макросом ") +
                                  macro + ADescriptionEnd);
            // ACalc is captured by value because the event runs after this method has returned,
            // when the reference parameter is gone. The source list is empty as the sums come from
            // other tables, not from fields of this record; the two Reset methods below are what
            // marks these values for a new calculation.
            field->InitCalcByEvent({}, [ACalc, i, field] { ACalc(i - 1, field); });
            AFields[size_t(i - 1)] = field;
        }
    };
    // A null sum leaves the field without a value, so an employee with nothing to add up is told
    // apart from one whose values add up to 0.
    const auto setSum = [](TTlmFloatField *AField, const TNullableSum &ASum) {
        if (!ASum.Value.IsNull())
            AField->SetAsVariant(ASum.Value);
    };
    const QString inOrders = QStringLiteral(" в таблице \"Заказы\". По всем заказам");
    family(FAllOrderValuesByMACRO, QStringLiteral("AllOrderValuesByMACRO"),
           QStringLiteral("Сумма значений в заказах по макросу "),
           QStringLiteral("ALLORDERVALUESMACRO"), inOrders + QLatin1Char('.'),
           [this, setSum](int i, TTlmFloatField *AField) {
               // The sum does not depend on the current employee, so each record shows the same
               // total. Without an orders table the field is left unset.
               if (TTlmTable *orders = LinkedTable(this, QStringLiteral("Orders")))
                   setSum(AField, Figures().AllOrders(orders)[size_t(i)]);
           });
    family(FCreatedOrderValuesByMACRO, QStringLiteral("CreatedOrderValuesByMACRO"),
           QStringLiteral("Сумма значений в заказах по макросу "),
           QStringLiteral("CREATEDORDERVALUESMACRO"),
           inOrders + QStringLiteral(", которые созданы этим сотрудником."),
           [this, setSum](int i, TTlmFloatField *AField) {
               // Cur() is the employee whose record is being calculated; it selects the entry of
               // the per-creator sums.
               if (TTlmTable *orders = LinkedTable(this, QStringLiteral("Orders")))
                   setSum(AField, Figures().CreatedOrders(orders, Cur())[size_t(i)]);
           });
    family(FTaskValuesByMACRO, QStringLiteral("TaskValuesByMACRO"),
           QStringLiteral("Сумма значений в заданиях по макросу "),
           QStringLiteral("TASKVALUESMACRO"),
           QStringLiteral(" в таблице \"Задания\". По всем заданиям, связанных с этим сотрудником."),
           [this, setSum](int i, TTlmFloatField *AField) {
               // The task table must exist and be active before its records are read; otherwise
               // the field stays unset.
               TTlmTable *tasks = LinkedTable(this, QStringLiteral("Tasks"));
               if (tasks && tasks->Active())
                   setSum(AField, Figures().Tasks(tasks, Cur())[size_t(i)]);
           });

    // The orders this employee created: the first parts of moved orders only,
    // repairs aside.
    const auto createdBy = [this](bool ACancelled) {
        // Tests the current order against the current employee of this table, so both tables must
        // stand on the right records when it is called. An orders table without the SaleEmployee
        // field yields no match.
        return [this, ACancelled]() {
            const TOrderFigureFields f(ExistingTable(this, QStringLiteral("Orders")));
            if (!f.SaleEmployee || f.SaleEmployee->Value() != Cur())
                return false;
            // The part check applies only where the field exists; without it each order counts as
            // whole.
            if (f.IsFirstPart && !f.IsFirstPart->Value())
                return false;
            // A missing or null state becomes -1, which matches neither 2 nor 3: such an order
            // counts as created but not as cancelled. An order in state 3 passes both filters, so
            // the created figures include the cancelled ones, while state 2 passes neither.
            const int state = f.State && !f.State->IsNull() ? f.State->Value() : -1;
            return ACancelled ? state == 3 : state != 2;
        };
    };
    FCreatedOrders = new TTlmPeriodOrderStatsFields(
        this, createdBy(false), {foHideByDefault}, QStringLiteral("CREATED."),
        QStringLiteral("Оформленные заказы: "), QStringLiteral("CreatedOrders"));
    FCreatedOrdersCancelled = new TTlmPeriodOrderStatsFields(
        this, createdBy(true), {foHideByDefault}, QStringLiteral("CREATEDCANCELLED."),
        QStringLiteral("Аннулированные заказы: "), QStringLiteral("CreatedOrdersCancelled"));
    AddUserDataFields(QStringLiteral("92"));
}

// Marks the values for recalculation without touching the sums kept in TEmployeesFigures; those
// are renewed by the stale check when a field is next calculated. The period statistics are reset
// here as well, since they count the same orders. The fields are used unchecked, so
// CreateMainFields must have run.
void TEmployeesTable::ResetOrderFiguresCalculated()
{
    LockNotifies();
    for (int i = 0; i < MacroFieldCount; ++i) {
        FAllOrderValuesByMACRO[size_t(i)]->ResetAllValuesCalculated();
        FCreatedOrderValuesByMACRO[size_t(i)]->ResetAllValuesCalculated();
    }
    FCreatedOrders->ResetAllValuesCalculated();
    FCreatedOrdersCancelled->ResetAllValuesCalculated();
    UnlockNotifies();
}

// The counterpart for tasks: order figures keep their values, so a change in a task does not make
// the order sums and period statistics calculate again.
void TEmployeesTable::ResetTaskFiguresCalculated()
{
    LockNotifies();
    for (TTlmFloatField *field : FTaskValuesByMACRO)
        field->ResetAllValuesCalculated();
    UnlockNotifies();
}

// Adds the one starting employee under the ID given by the initial values, so that other initial
// data can refer to it. The record is valid from 22 January 2015 with no end date.
void TEmployeesTable::FillInitialRecords()
{
    const TTlmTableInitialValues &values = InitialRecordValues();
    TTableUpdateLock lock(this, true);
    AppendWithID(values.EmployeeID);
    try {
        ActualFrom()->SetValue(EncodeDate(2015, 1, 22));
        ActualTo()->Clear();
        // Looked up by name and cleared only if present, so a table built without one of these
        // fields still gets its first record.
        for (const char *name : {"Phone", "Email", "PassportKind", "Birthday"})
            if (TTlmField *field = FieldByName(QString::fromLatin1(name)))
                field->Clear();
        Gender()->Clear();
        Notes()->Clear();
        NameField()->SetValue(values.EmployeeName);
        Post();
    } catch (...) {
        // Drops the half-filled record before the error is passed on; otherwise the table would be
        // left in the middle of an append.
        Cancel();
        throw;
    }
}

// ---------------------------------------------------------------- over employee

void TOverEmployeeTable::CreateFields()
{
    // AddLookupOrRef may give no lookup field. Then no display name and no default sorting are set
    // here, while FPersonID is still the field that the ID conversions below search and read.
    FPersonsTable = LinkedTable(this, QStringLiteral("Persons"));
    const TLookupOrRef person =
        AddLookupOrRef(this, QStringLiteral("Person"), QStringLiteral("Сотрудник"),
                       {foRequired, foKey, foFixed, foShowInSelectForm}, FPersonsTable);
    FPersonID = person.ID;
    FPerson = person.Lookup;
    if (person.Lookup) {
        SetDisplayNameField(person.Lookup->Name());
        SetSortFieldsByDefault({person.Lookup->Name()});
    }
}

// Collects names paired with the person's ID, not with the ID of this table's own record. The
// access check is made only when the caller asks for it.
void TOverEmployeeTable::FillNames(TTlmRecordNames &AList, bool AReadAccess, TDateTime)
{
    ForEachRead(
        [&] {
            if (!AReadAccess || CurrentCheckReadAccessEx())
                AList.append({CurrentDisplayName(), FPersonID->Value()});
        },
        feoNoSetWaitCursor);
    // Sorts the whole list, including entries the caller had put in before. The sort is stable, so
    // people with equal names keep the order in which they were read.
    std::stable_sort(AList.begin(), AList.end(),
                     [](const TTlmRecordName &A, const TTlmRecordName &B) {
                         return CompareTextNumeric(A.Name, B.Name) < 0;
                     });
}

// The list version returns one entry for one person, so value(0) is that entry, empty when the
// person has no record here.
TID TOverEmployeeTable::GetIDByPersonID(const TID &APerson)
{
    return GetIDsByPersonIDs({APerson}).value(0);
}

// The result runs parallel to the input: one entry per person in the same order, with an empty ID
// for an empty or unknown person. For {A, empty, B} with B unknown it is {record of A, empty,
// empty}. Callers may pair the lists by index, so no entry may be left out.
TIDs TOverEmployeeTable::GetIDsByPersonIDs(const TIDs &APersons)
{
    TIDs result;
    TTableReadLock lock(this);
    for (const TID &person : APersons)
        result.append(!person.isEmpty() && Locate1(FPersonID, TVariant(person)) ? Cur() : TID());
    return result;
}

TID TOverEmployeeTable::GetPersonIDByID(const TID &AID)
{
    return GetPersonIDsByIDs({AID}).value(0);
}

// The reverse direction with the same rule: one person ID per record ID, in order, and an empty
// one where the record is empty or not found.
TIDs TOverEmployeeTable::GetPersonIDsByIDs(const TIDs &AIDs)
{
    TIDs result;
    TTableReadLock lock(this);
    for (const TID &id : AIDs)
        result.append(!id.isEmpty() && Locate(id) ? FPersonID->Value() : TID());
    return result;
}

// ---------------------------------------------------------------- work schedule

TEmployeeWorkScheduleTable::TEmployeeWorkScheduleTable()
{
    SetImageIndex(62);
    SetTableCaption(QStringLiteral("График работы персонала"));
    SetTableDescription(QStringLiteral("Таблица содержит список отработанных и запланированных смен."));
    SetViewNodeCaption(QStringLiteral("Смены"));
    SetSelectRecordOnFirstShowing(srfsLast);
}

void TEmployeeWorkScheduleTable::Create()
{
    NeedModule(ModuleEmployeeWorkSchedule);
    SetTableUserAccessItemName(QStringLiteral("EmployeeWorkSchedule"));
    TTlmTable::Create();
}

void TEmployeeWorkScheduleTable::CreateFields()
{
    TTlmTable::CreateFields();
    TTlmTable *persons = LinkedTable(this, QStringLiteral("Persons"));
    FEmployee = AddLookupFieldByResultField(QStringLiteral("Employee"), QStringLiteral("Сотрудник"),
                                            {foRequired, foLinkToOwnerTable, foFilter},
                                            persons->NameField());
    FEmployee->ID()->SetMacro(QStringLiteral("EMPLOYEE"));
    // The marks field exists only when the persons table has both a marks table and a marks field,
    // so FEmployeeMarks needs a null check before use.
    if (TTlmTable *groups = persons->MarksTable(); groups && persons->Marks()) {
        FEmployeeMarks = AddLookupArrField(QStringLiteral("EmployeeMarks"),
                                           QStringLiteral("Метки сотрудников"),
                                           {foMinor, foReadOnly, foFilter}, groups);
        // The marks are looked up through the employee chosen in the shift, hence the read-only
        // option: they are changed at the employee, not here.
        FEmployeeMarks->IDs()->InitLookup(FEmployee->ID(), persons->Marks());
    }
    FKind = AddEnumField(QStringLiteral("Kind"), QStringLiteral("Тип"),
                         {foHideByDefault, foRequired, foFilter});
    FKind->SetMacro(QStringLiteral("KIND"));
    // The numbers 205, 208 and 206 are repeated in GetImageIndexEx; change both places together or
    // the list and the records show different images for one kind.
    FKind->Enum().Add(ewkWorkShift, 205, QStringLiteral("Рабочая смена"));
    FKind->Enum().Add(ewkSickLeave, 208, QStringLiteral("Больничный"));
    FKind->Enum().Add(ewkVacation, 206, QStringLiteral("Отпуск"));
    FStart = AddDateTimeFields(QStringLiteral("Start"), QStringLiteral("Дата начала"),
                               QStringLiteral("Время начала"), {},
                               {foRequired, foFilter, foDateFuture}, {foMinor});
    FStart->Date()->SetMacro(QStringLiteral("STARTDATE"));
    FStart->Time()->SetMacro(QStringLiteral("STARTTIME"));
    FFinish = AddDateTimeFields(QStringLiteral("Finish"), QStringLiteral("Дата завершения"),
                                QStringLiteral("Время завершения"), {foMinor},
                                {foRequired, foDateFuture}, {});
    FFinish->Date()->SetMacro(QStringLiteral("FINISHDATE"));
    FFinish->Time()->SetMacro(QStringLiteral("FINISHTIME"));

    FKindAndPeriodName = AddStringField(QStringLiteral("KindAndPeriodName"),
                                        QStringLiteral("Тип и период"), {foHideByDefault});
    FKindAndPeriodName->SetMacro(QStringLiteral("KINDANDPERIODNAME"));
    // Built from the kind and the start date, the two fields listed as sources. A kind outside the
    // three cases sets no value.
    FKindAndPeriodName->InitCalcByEvent({FKind, FStart->Date()}, [this] {
        const QString date = FStart->Date()->AsDisplayText();
        switch (FKind->Value()) {
        case ewkWorkShift:
            FKindAndPeriodName->SetValue(QStringLiteral("Рабочая смена ") + date);
            break;
        case ewkSickLeave:
            FKindAndPeriodName->SetValue(QStringLiteral("Больничный ") + date);
            break;
        case ewkVacation:
            FKindAndPeriodName->SetValue(QStringLiteral("Отпуск с ") + date);
            break;
        default:
            break;
        }
    });
    FFullName = AddStringField(QStringLiteral("FullName"), LoadLocalizedString(sEmployeesName),
                               {foHideByDefault});
    FFullName->SetMacro(QStringLiteral("NAME"));
    // Names FKindAndPeriodName as a source instead of the kind and the date, so a change in either
    // reaches the full name through that field.
    FFullName->InitCalcByEvent({FKindAndPeriodName, FEmployee->Name()}, [this] {
        FFullName->SetValue(FKindAndPeriodName->Value() + QLatin1Char(' ') +
                            FEmployee->Name()->Value());
    });
    SetDisplayNameField(FFullName);
    FHours = AddFloatField(QStringLiteral("Hours"), QStringLiteral("Продолжительность"),
                           {foMinor, foFooterSummary});
    FHours->SetMacro(QStringLiteral("HOURS"));
    FHours->SetMeasure(LoadLocalizedString(sEmployeesHours));
    // The five sources are the kind and the four fields CurrentPeriod reads; one missing from the
    // list would leave old hours after an edit. Sick leave and vacation return before a value is
    // set, so they add nothing to the footer total.
    FHours->InitCalcByEvent({FKind, FStart->Date(), FStart->Time(), FFinish->Date(),
                             FFinish->Time()},
                            [this] {
                                // A shift without a kind is a work shift.
                                if (FKind->Value() != ewkWorkShift)
                                    return;
                                const TDateTimePeriod period = CurrentPeriod();
                                // Dates are fractions of a day, so the difference is rounded to
                                // whole minutes to remove floating-point residue. From 9:00 to
                                // 17:30 the difference is about 0.354167, which gives 510 minutes
                                // and then exactly 8.5 hours.
                                const double minutes =
                                    std::round((period.Finish - period.Start) * 24 * 60);
                                FHours->SetValue(minutes / 60);
                            });
    AddNotesField();
    SetSortFieldsByDefault({FStart->Date(), FStart->Time(), FEmployee->Name()});
}

// Turns the date and time fields into one span. A missing start time means the beginning of the
// start day, and a missing finish time means the end of the finish day, hence the added 1.0. From
// 3 to 4 March without times the span runs from 3 March 0:00 to 5 March 0:00, which is 48 hours.
TDateTimePeriod TEmployeeWorkScheduleTable::CurrentPeriod()
{
    TDateTimePeriod period;
    period.Start = FStart->Date()->Value();
    if (FStart->Time()->HasValue())
        period.Start += FStart->Time()->Value();
    period.Finish = FFinish->Date()->Value();
    period.Finish += FFinish->Time()->HasValue() ? FFinish->Time()->Value() : 1.0;
    return period;
}

// A kind other than vacation and sick leave, an unknown value included, gets the image of a work
// shift.
int TEmployeeWorkScheduleTable::GetImageIndexEx(int AKind)
{
    return AKind == ewkVacation ? 206 : AKind == ewkSickLeave ? 208 : 205;
}

int TEmployeeWorkScheduleTable::CurrentImageIndex()
{
    return GetImageIndexEx(FKind->Value());
}

// Adds one new shift per employee and returns the new IDs in the order of AEmployees. It does not
// look for shifts already there, so calling it twice adds them twice. For 22:00 to 6:00 the finish
// (0.25) is less than the start (about 0.917), so the finish date becomes ADate + 1; equal times
// stay on the same day and give a length of zero.
TIDs TEmployeeWorkScheduleTable::SetValuesForDate(const TIDs &AEmployees, TDateTime ADate,
                                                  TDateTime AStart, TDateTime AFinish)
{
    // A finish before the start is the next morning of a night shift.
    const TDateTime finishDate = AFinish < AStart ? ADate + 1 : ADate;
    TIDs result;
    TTableUpdateLock lock(this, true);
    for (const TID &employee : AEmployees) {
        Append();
        try {
            FEmployee->ID()->SetValue(employee);
            FStart->Date()->SetValue(ADate);
            FStart->Time()->SetValue(AStart);
            FFinish->Date()->SetValue(finishDate);
            FFinish->Time()->SetValue(AFinish);
            Post();
        } catch (...) {
            // The unfinished record is cancelled before the error goes on to the caller; the
            // employees after the failing one get no shift.
            Cancel();
            throw;
        }
        result.append(Cur());
    }
    return result;
}

// Goes through the days with both ends included and adds shifts on the chosen weekdays. Two
// employees over one full week with Monday and Wednesday chosen give four records, ordered by day
// and then by employee. A period whose start lies after its finish gives an empty list.
TIDs TEmployeeWorkScheduleTable::SetValuesForPeriod(const TIDs &AEmployees,
                                                    const TDatePeriod &APeriod,
                                                    const TWeekDays &AWeekDays, TDateTime AStart,
                                                    TDateTime AFinish)
{
    TIDs result;
    // Held over the whole period, while SetValuesForDate takes its own lock on the same table
    // inside it; the lock has to allow this nesting.
    TTableUpdateLock lock(this, true);
    for (TDateTime day = APeriod.Start; day <= APeriod.Finish; day += 1) {
        const int weekDay = QDateFromDate(day).dayOfWeek(); // 1 is Monday
        // dayOfWeek() runs from 1 to 7, so AWeekDays is indexed by these numbers directly: Sunday
        // is at 7, and index 0 is not read.
        if (AWeekDays[weekDay])
            result += SetValuesForDate(AEmployees, day, AStart, AFinish);
    }
    return result;
}

// ---------------------------------------------------------------- salary rates

void TCustomSalaryTaxTable::Create()
{
    SetTableUserAccessItemName(QStringLiteral("Tax"));
    TCustomTaxTable::Create();
}

void TCustomSalaryTaxTable::CreateConditionFields()
{
    TCustomTaxTable::CreateConditionFields();
    // The group field is made only when the marks table and its name field are available.
    // FEmployeeGroup can thus be null, and the code that filters or sorts by it checks first.
    TTlmTable *persons = LinkedTable(this, QStringLiteral("Persons"));
    TTlmTable *groups = persons ? persons->MarksTable() : nullptr;
    if (groups && groups->NameField())
        FEmployeeGroup = AddLookupFieldByResultField(QStringLiteral("EmployeeGroup"),
                                                     QStringLiteral("Метка сотрудников"),
                                                     {foFilter}, groups->NameField());
}

// Reads through the rates, scores those that fit and makes the best one current; CalcSalary then
// works on that record, so nothing may move the table in between. A null ADay turns the day check
// off, and an empty AFits adds no further condition. Each bare return in the lambda rejects one
// rate and lets the pass go on.
bool TCustomSalaryTaxTable::LocateTax(const TIDs &AEmployeeMarks, TDateTime AOnDate,
                                      TTlmFieldHostTable *ALinksTable, TTlmIntegerField *ADay,
                                      const std::function<bool()> &AFits)
{
    const QDate date = QDateFromDate(AOnDate);
    const int dayNo = date.day();
    const int monthDays = date.daysInMonth();
    TID chosen;
    int chosenScore = -1;
    {
        TTableReadLock lock(this);
        ForEachRead(
            [&] {
                if (!CurrentIsActualOnDate(false, AOnDate))
                    return;
                // A rate without a group applies to everyone; one with a group needs that group
                // among the employee's marks.
                const TID group = FEmployeeGroup ? FEmployeeGroup->ID()->Value() : TID();
                if (!group.isEmpty() && !AEmployeeMarks.contains(group))
                    return;
                if (ADay) {
                    const int day = ADay->Value();
                    // A rate fits on its own day, and on the last day of the month also when its
                    // day is that day or later. On 28 February of a 28-day month, rates for 28,
                    // 29, 30 and 31 fit; on 30 January a rate for 31 does not, because the month
                    // has 31 days.
                    if (day != dayNo && !(dayNo == monthDays && day >= monthDays))
                        return;
                }
                if (AFits && !AFits())
                    return;
                // The score prefers the more specific rate: 0 for a plain one, the condition's
                // value plus 1 when its formula is met, and 10 more for a matching group. With a
                // condition value of 1 that makes 2 for the condition alone, 10 for the group
                // alone and 12 for both. A group outweighs a condition alone while the condition's
                // value is below 9.
                int score = 0;
                if (ConditionFormula() && !ConditionFormula()->IsNull()) {
                    const int value = CurrentConditionMet(ALinksTable);
                    // A value of zero or less means the condition is not met, and the rate is
                    // dropped rather than given a low score.
                    if (value <= 0)
                        return;
                    score = value + 1;
                }
                if (!group.isEmpty())
                    score += 10;
                // The comparison is strict, so among rates with equal scores the first one read
                // stays chosen.
                if (chosen.isEmpty() || score > chosenScore) {
                    chosen = Cur();
                    chosenScore = score;
                }
            },
            {});
    }
    // The pass itself moves through the records, so it only remembers the ID, and the table is
    // placed on the chosen rate afterwards. False means that no rate fitted or that the record
    // could not be located.
    return !chosen.isEmpty() && Locate(chosen);
}

// Calculates from the rate that is current, so LocateTax must have succeeded before. A filled
// result formula takes precedence over the fixed amount, provided the linked table has a current
// record, and its result is returned even if it is null. A null answer from the fixed branch means
// that no amount is set, which differs from an amount of 0. ADetails may be null when no
// explanation is wanted.
TVariant TCustomSalaryTaxTable::CalcSalary(TTlmTable *ALinksTable, TTlmCurrencyField *AFixed,
                                           QString *ADetails)
{
    if (ResultFormula() && !ResultFormula()->IsNull() && ALinksTable &&
        !ALinksTable->Cur().isEmpty()) {
        TVariant result;
        CurrentCalcResult(ALinksTable, result, ADetails);
        return result;
    }
    if (AFixed->IsNull())
        return TVariant();
    if (ADetails)
        AppendWithPlus(*ADetails, CurrToDisplayStr(AFixed->Value(), false, true));
    return TVariant(AFixed->Value());
}

void TSalaryTaxTable::Create()
{
    SetTableCaption(QStringLiteral("Тарифы ежемесячных оплат"));
    SetTableDescription(QStringLiteral(
        "Таблица содержит тарифы фиксированных ежемесячных оплат сотрудникам."));
    TCustomSalaryTaxTable::Create();
    // Set after the base Create because the list needs FDay and, if present, FEmployeeGroup. The
    // lambda is called on the spot, so the sorting is fixed from then on.
    SetSortFieldsByDefault([this] {
        TTlmFieldDynArray fields{ActualFrom()};
        if (FEmployeeGroup)
            fields.append(FEmployeeGroup->Name());
        fields.append(FDay);
        return fields;
    }());
}

void TSalaryTaxTable::CreateConditionFields()
{
    TCustomSalaryTaxTable::CreateConditionFields();
    // The bounds are the whole qint32 range, so the field itself accepts days outside 1 to 31.
    // LocateTax settles what they mean: 40 acts like 31 and fits on the last day of a month, while
    // 0 or a negative day fits on no date.
    FDay = AddIntegerField(QStringLiteral("Day"), QStringLiteral("День начисления оплаты"),
                           {foRequired}, kEmployeesMinInt, kEmployeesMaxInt);
    FDay->SetNewRecordDefaultValue(TVariant(1));
    FDay->SetDescription(QStringLiteral(
        "Укажите номер дня в месяце (от 1 до 31), когда начисляется оплата. Если оплата всегда "
        "начисляется в последний день месяца, то просто укажите 31. Если при расчете число дней "
        "в расчетном месяце меньше, чем указанное здесь значение (например, в месяце 28 дней, а "
        "указано 31), то это понимается как последний день месяца."));
    // The condition formula is tied to the persons table, which is also the table
    // LocateTaxForCurrentEmployee passes on for evaluating it; the two must stay the same.
    AddConditionFormulaField(LinkedTable(this, QStringLiteral("Persons")));
}

void TSalaryTaxTable::CreateResultFields()
{
    // FSalaryNew is the fixed amount that CalcSalary falls back on when the rate has no result
    // formula or no employee is current.
    TCustomSalaryTaxTable::CreateResultFields();
    FSalaryNew = AddCurrencyField(QStringLiteral("SalaryNew"), QStringLiteral("Ежемесячный тариф"));
    FSalaryNew->SetDescription(QStringLiteral("Фиксированный ежемесячный тариф."));
    FSalaryNew->SetMacro(QStringLiteral("SALARYFIXED"));
    AddResultFormulaFields(LinkedTable(this, QStringLiteral("Persons")), true);
}

// The persons table must already stand on the employee, as the condition formula is evaluated
// against its current record. The marks come separately in AEmployeeMarks and must belong to the
// same employee.
bool TSalaryTaxTable::LocateTaxForCurrentEmployee(const TIDs &AEmployeeMarks, TDateTime AOnDate)
{
    return LocateTax(AEmployeeMarks, AOnDate, LinkedTable(this, QStringLiteral("Persons")), FDay);
}

// Call it after LocateTaxForCurrentEmployee has returned true and with the same employee still
// current: the rate comes from this table's position, the formula's values from that of the
// persons table.
TVariant TSalaryTaxTable::CalcSalaryForCurrentEmployee(QString *ADetails)
{
    return CalcSalary(LinkedTable(this, QStringLiteral("Persons")), FSalaryNew, ADetails);
}

void TSalaryShiftTaxTable::Create()
{
    NeedModule(ModuleEmployeeWorkSchedule);
    SetTableCaption(QStringLiteral("Тарифы оплат за смены"));
    SetTableDescription(
        QStringLiteral("Таблица содержит тарифы оплат сотрудникам за рабочие смены."));
    TCustomSalaryTaxTable::Create();
    // Sorted as the monthly rates are but without a day, which a shift rate does not have. The
    // group is left out when its field was not made.
    TTlmFieldDynArray fields{ActualFrom()};
    if (FEmployeeGroup)
        fields.append(FEmployeeGroup->Name());
    SetSortFieldsByDefault(fields);
}

void TSalaryShiftTaxTable::CreateConditionFields()
{
    TCustomSalaryTaxTable::CreateConditionFields();
    // Here the formulas work on the work schedule, so conditions and results can use a shift's own
    // fields, such as its hours, where the monthly rates use the employee's.
    AddConditionFormulaField(LinkedTable(this, QStringLiteral("EmployeeWorkSchedule")));
}

void TSalaryShiftTaxTable::CreateResultFields()
{
    TCustomSalaryTaxTable::CreateResultFields();
    FShiftSalary = AddCurrencyField(QStringLiteral("ShiftSalary"), QStringLiteral("Тариф за смену"));
    FShiftSalary->SetDescription(QStringLiteral("Фиксированный тариф за рабочую смену."));
    FShiftSalary->SetMacro(QStringLiteral("SHIFTSALARY"));
    AddResultFormulaFields(LinkedTable(this, QStringLiteral("EmployeeWorkSchedule")), true);
}

// Needs a current shift and returns false without one. The rate is chosen by the shift's start
// date, so a night shift from 31 March to 1 April is paid by the rate valid on 31 March. The null
// argument switches the day check off.
bool TSalaryShiftTaxTable::LocateTaxForCurrentEmployeeWorkSchedule(const TIDs &AEmployeeMarks)
{
    auto *schedule = dynamic_cast<TEmployeeWorkScheduleTable *>(
        LinkedTable(this, QStringLiteral("EmployeeWorkSchedule")));
    if (!schedule || schedule->Cur().isEmpty())
        return false;
    return LocateTax(AEmployeeMarks, schedule->Start()->Date()->Value(), schedule, nullptr);
}

// The shift used for the locate step must still be current in the schedule, since the result
// formula reads it; without a formula the fixed FShiftSalary is returned.
TVariant TSalaryShiftTaxTable::CalcSalaryForCurrentEmployeeWorkSchedule(QString *ADetails)
{
    return CalcSalary(LinkedTable(this, QStringLiteral("EmployeeWorkSchedule")), FShiftSalary,
                      ADetails);
}

// ---------------------------------------------------------------- registration

void RegisterEmployeesTables()
{
    // Makes a second call do nothing, so modules and tables are not entered twice. The flag is set
    // before the registrations, so a call that comes back here while they run returns at once as
    // well.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterCustomPersonsModules();
    ModuleDescriptors().Add(0, ModuleEmployeeWorkSchedule, 725, 62,
                            QStringLiteral("График работы персонала"),
                            QStringLiteral("Ведение расписания работы персонала (учет смен "
                                           "сотрудников)."),
                            QStringLiteral("employeeworkschedule"), {},
                            &EmployeeWorkScheduleTable);
    // Each entry ties a table's global pointer to its creator, options and name. The names must
    // match those passed to LinkedTable above, such as Persons and EmployeeWorkSchedule, or the
    // links between the tables would not be found.
    TTlmTableDescriptors &descriptors = TableDescriptors();
    descriptors.Add(&PersonsTable, TableCreatorOf<TEmployeesTable>(),
                    TTlmTableOptions(etoAllowTune) | etoUseMarksTable | etoAllowImport |
                        etoAttachedFiles | etoUseInFacadeSearch | etoSmallDictionary,
                    QStringLiteral("Persons"), QStringLiteral("P"));
    descriptors.Add(&EmployeeWorkScheduleTable, TableCreatorOf<TEmployeeWorkScheduleTable>(),
                    etoUseMarksTable, QStringLiteral("EmployeeWorkSchedule"),
                    QStringLiteral("P1"));
    descriptors.Add(&SalaryTaxTable, TableCreatorOf<TSalaryTaxTable>(), etoAllowImport,
                    QStringLiteral("SalaryTax"), QStringLiteral("C4"));
    descriptors.Add(&SalaryShiftTaxTable, TableCreatorOf<TSalaryShiftTaxTable>(), etoAllowImport,
                    QStringLiteral("SalaryShiftTax"), QStringLiteral("C4"));
}
