#pragma once
// The staff: the employees ("Persons"), the base of the role tables that
// stand over one employee each, the work schedule (shifts, sick leave,
// vacation) with its bulk fill over a period by week days, and the two
// salary rate tables (monthly fixed pay by day of month, pay per shift) with
// the rule that picks the rate for an employee.
#include "base/values/cuPeriods.h"
#include "model/persons/unCustomPersonsTable.h"

#include <array>
#include <functional>
#include <memory>

class TTlmCurrencyField;
class TTlmDateTimeFields;
class TTlmFloatField;
class TTlmIntegerField;
class TTlmLookupField;
class TTlmLookupArrField;
class TTlmPeriodOrderStatsFields;
class TEmployeesFigures;

constexpr int ModuleEmployeeWorkSchedule = 640;

// The values of Kind of a shift.
enum TEmployeeWorkScheduleKind : int {
    ewkWorkShift = 0,
    ewkSickLeave = 1,
    ewkVacation = 2,
};

class TEmployeesTable : public TCustomPersonsTable
{
public:
    TEmployeesTable();
    ~TEmployeesTable() override;
    QString ClassName() const override { return QStringLiteral("TEmployeesTable"); }

    static constexpr int MacroFieldCount = 8;

    TTlmStringField *MedicineNumber() const { return FMedicineNumber; }
    TTlmDateField *MedicineFrom() const { return FMedicineFrom; }
    TTlmDateField *MedicineTo() const { return FMedicineTo; }
    TTlmBooleanField *HideInEmployeeWorkSchedule() const { return FHideInEmployeeWorkSchedule; }
    // i from 1 to 8.
    TTlmFloatField *AllOrderValuesByMACRO(int i) const { return FAllOrderValuesByMACRO[i - 1]; }
    TTlmFloatField *CreatedOrderValuesByMACRO(int i) const
    {
        return FCreatedOrderValuesByMACRO[i - 1];
    }
    TTlmFloatField *TaskValuesByMACRO(int i) const { return FTaskValuesByMACRO[i - 1]; }
    TTlmPeriodOrderStatsFields *CreatedOrders() const { return FCreatedOrders; }
    TTlmPeriodOrderStatsFields *CreatedOrdersCancelled() const { return FCreatedOrdersCancelled; }

    // Marks stale what the employees sum over the orders (the orders call it
    // after every change of theirs).
    void ResetOrderFiguresCalculated();
    // The same for the sums over the tasks (the tasks call it after every
    // change of theirs).
    void ResetTaskFiguresCalculated();
    void FillInitialRecords() override;

protected:
    void Create() override;
    void CreateMainFields() override;
    // "EmployeeGroups", char name "P1".
    TTlmTable *CreateMarksTable() override;

private:
    TEmployeesFigures &Figures();

    TTlmStringField *FMedicineNumber = nullptr;
    TTlmDateField *FMedicineFrom = nullptr;
    TTlmDateField *FMedicineTo = nullptr;
    TTlmBooleanField *FHideInEmployeeWorkSchedule = nullptr;
    std::array<TTlmFloatField *, MacroFieldCount> FAllOrderValuesByMACRO{};
    std::array<TTlmFloatField *, MacroFieldCount> FCreatedOrderValuesByMACRO{};
    std::array<TTlmFloatField *, MacroFieldCount> FTaskValuesByMACRO{};
    TTlmPeriodOrderStatsFields *FCreatedOrders = nullptr;
    TTlmPeriodOrderStatsFields *FCreatedOrdersCancelled = nullptr;
    std::unique_ptr<TEmployeesFigures> FFigures;
};

// The base of the tables whose every record stands for one employee.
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

class TEmployeeWorkScheduleTable : public TTlmTable
{
public:
    TEmployeeWorkScheduleTable();
    QString ClassName() const override { return QStringLiteral("TEmployeeWorkScheduleTable"); }

    TTlmLookupField *Employee() const { return FEmployee; }
    TTlmLookupArrField *EmployeeMarks() const { return FEmployeeMarks; }
    TTlmEnumField *Kind() const { return FKind; }
    TTlmDateTimeFields *Start() const { return FStart; }
    TTlmDateTimeFields *Finish() const { return FFinish; }
    TTlmStringField *KindAndPeriodName() const { return FKindAndPeriodName; }
    TTlmStringField *FullName() const { return FFullName; }
    TTlmFloatField *Hours() const { return FHours; }

    // The start and the end of the current shift: a missing start time is
    // midnight, a missing finish time the end of the finish day.
    TDateTimePeriod CurrentPeriod();
    static int GetImageIndexEx(int AKind);
    int CurrentImageIndex() override;

    // One shift per employee on the date, in the employees' order; a finish
    // time earlier than the start time ends on the next day (a night shift).
    TIDs SetValuesForDate(const TIDs &AEmployees, TDateTime ADate, TDateTime AStart,
                          TDateTime AFinish);
    // SetValuesForDate for every day of the period whose week day is chosen.
    TIDs SetValuesForPeriod(const TIDs &AEmployees, const TDatePeriod &APeriod,
                            const TWeekDays &AWeekDays, TDateTime AStart, TDateTime AFinish);

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmLookupField *FEmployee = nullptr;
    TTlmLookupArrField *FEmployeeMarks = nullptr;
    TTlmEnumField *FKind = nullptr;
    TTlmDateTimeFields *FStart = nullptr;
    TTlmDateTimeFields *FFinish = nullptr;
    TTlmStringField *FKindAndPeriodName = nullptr;
    TTlmStringField *FFullName = nullptr;
    TTlmFloatField *FHours = nullptr;
};

class TCustomSalaryTaxTable : public TCustomTaxTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCustomSalaryTaxTable"); }

    // A group (mark) of employees the rate is for.
    TTlmLookupField *EmployeeGroup() const { return FEmployeeGroup; }

protected:
    void Create() override;
    void CreateConditionFields() override;
    // Moves to the rate that applies on the date to an employee with the
    // marks, with the links table on the employee or shift; ADayCondition
    // adds the monthly day test, AFits (when given) a further test of the
    // current rate made before its condition formula. A rate for one of the
    // marks weighs 10 more, a met condition its value plus 1; of equal
    // weights the first in table order wins. False when none applies.
    bool LocateTax(const TIDs &AEmployeeMarks, TDateTime AOnDate, TTlmFieldHostTable *ALinksTable,
                   TTlmIntegerField *ADay, const std::function<bool()> &AFits = {});
    // The result formula's value for the linked record, else the fixed
    // amount (with its money text added to ADetails).
    TVariant CalcSalary(TTlmTable *ALinksTable, TTlmCurrencyField *AFixed, QString *ADetails);

    TTlmLookupField *FEmployeeGroup = nullptr;
};

// Monthly fixed pay.
class TSalaryTaxTable : public TCustomSalaryTaxTable
{
public:
    QString ClassName() const override { return QStringLiteral("TSalaryTaxTable"); }

    TTlmIntegerField *Day() const { return FDay; }
    TTlmCurrencyField *SalaryNew() const { return FSalaryNew; }

    // The rate that applies on the date to the employee on whom the Persons
    // table stands.
    bool LocateTaxForCurrentEmployee(const TIDs &AEmployeeMarks, TDateTime AOnDate);
    TVariant CalcSalaryForCurrentEmployee(QString *ADetails);

protected:
    void Create() override;
    void CreateConditionFields() override;
    void CreateResultFields() override;

private:
    TTlmIntegerField *FDay = nullptr;
    TTlmCurrencyField *FSalaryNew = nullptr;
};

// Pay per shift.
class TSalaryShiftTaxTable : public TCustomSalaryTaxTable
{
public:
    QString ClassName() const override { return QStringLiteral("TSalaryShiftTaxTable"); }

    TTlmCurrencyField *ShiftSalary() const { return FShiftSalary; }

    // The rate for the shift on which the EmployeeWorkSchedule table stands,
    // on its start date.
    bool LocateTaxForCurrentEmployeeWorkSchedule(const TIDs &AEmployeeMarks);
    TVariant CalcSalaryForCurrentEmployeeWorkSchedule(QString *ADetails);

protected:
    void Create() override;
    void CreateConditionFields() override;
    void CreateResultFields() override;

private:
    TTlmCurrencyField *FShiftSalary = nullptr;
};

extern TTlmTable *PersonsTable;
extern TTlmTable *EmployeeWorkScheduleTable;
extern TTlmTable *SalaryTaxTable;
extern TTlmTable *SalaryShiftTaxTable;
inline TEmployeesTable *Employees()
{
    return static_cast<TEmployeesTable *>(PersonsTable);
}
inline TEmployeeWorkScheduleTable *EmployeeWorkSchedule()
{
    return static_cast<TEmployeeWorkScheduleTable *>(EmployeeWorkScheduleTable);
}

// Registers "Persons", "EmployeeWorkSchedule", "SalaryTax", "SalaryShiftTax"
// and module 640 (once).
void RegisterEmployeesTables();
