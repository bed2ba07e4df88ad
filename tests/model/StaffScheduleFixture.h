#pragma once
// A database of the staff and their work schedule for the schedule's tests:
// the settings, the employees and the schedule, with the schedule module on,
// active for the windows. Today is fixed by the caller's clock.
#include "SettingsFixture.h"

#include "base/net/cuDateTimeObject.h"
#include "engine/fields/unLookupFields.h"
#include "model/persons/unEmployeesTables.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"

class StaffScheduleDataBase : public ModelDataBase
{
public:
    TEmployeesTable *persons = nullptr;
    TEmployeeWorkScheduleTable *schedule = nullptr;
    explicit StaffScheduleDataBase(TDateTime (*AClock)())
    {
        TDateTimeObject::Instance().SetMachineClock(AClock);
        RegisterGeneralSettingsTables();
        RegisterEmployeesTables();
        Make({&GeneralValuesTable, &GenTable, &PersonsTable, &EmployeeWorkScheduleTable},
             {ModuleEmployeeWorkSchedule});
        SetActiveDataBase(this);
        persons = Employees();
        schedule = EmployeeWorkSchedule();
    }
    ~StaffScheduleDataBase() override
    {
        SetActiveDataBase(nullptr);
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
    }
    template <class F> TID In(TTlmTable *ATable, F &&ASet)
    {
        BeginTransaction(etpNormal);
        const TID id = AddRecord(ATable, ASet);
        EndTransaction();
        return id;
    }
    TID AddEmployee(const QString &AName, bool AHidden = false, const TIDs &AMarks = {})
    {
        return In(persons, [&] {
            persons->NameField()->SetValue(AName);
            persons->HideInEmployeeWorkSchedule()->SetValue(AHidden);
            persons->Marks()->SetValue(AMarks);
        });
    }
};
