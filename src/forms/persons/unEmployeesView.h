#pragma once
// The employees section: the employees, the work schedule as a page and as a
// table (with its sick-leave, vacation and period-fill commands), and the
// three pay-rate tables, with the rights of the group.
#include "shell/unViews.h"

class TGridCore;

class TEmployeesView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
};

// The page class of "График работы"; the schedule page sets it when it is
// registered (no page without it).
TFormClass &EmployeeWorkSchedulePageClass();

// "Добавить больничный" (kind 1) and "Добавить отпуск" (kind 2): a new record
// of the grid's schedule table with the grid's initial values (the employee
// the grid is filtered by, for one) and the kind.
void EmployeeWorkScheduleAddOfKind(TGridCore &AGrid, int AKind);
// "Добавить множество": shifts over a period by week days for one employee
// (the grid's, else one picked), then the records written are selected.
void EmployeeWorkScheduleAddForPeriod(TGridCore &AGrid);

// Registers the view (once).
void RegisterEmployeesView();
