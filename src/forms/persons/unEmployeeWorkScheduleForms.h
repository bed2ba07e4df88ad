#pragma once
// The work schedule's dialogs: the record window of a shift, a sick leave or
// a vacation (its add and edit executors are installed on the schedule table
// by the employees section), and the dialog that fills many shifts over a
// period by week days.
#include "base/values/cuPeriods.h"
#include "engine/tables/unAddFormParams.h"
#include "forms/edit/unEditForm.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TEmployeeWorkScheduleTable;

// The captions of the record window by kind.
QString EmployeeWorkScheduleAddCaption(int AKind);
QString EmployeeWorkScheduleEditCaption(int AKind);

// The database-wide default times of a shift; Null when not set.
struct TEmployeeWorkScheduleTimes {
    TVariant Start;
    TVariant Finish;
    // The day's working hours: the defaults, else 09:00 and 18:00, swapped
    // when the start is later than the finish.
    TDateTime WorkStart() const;
    TDateTime WorkFinish() const;
    static TEmployeeWorkScheduleTimes Load();
};

// The record window, laid out for one kind.
class TEmployeeWorkScheduleForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    explicit TEmployeeWorkScheduleForm(QWidget *AParent = nullptr) : TSimpleEditForm(AParent) {}
    void Build(TEmployeeWorkScheduleTable *ATable, int AKind);
    int Kind() const { return FKind; }

private:
    int FKind = 0;
};

// The employee picker the add executor asks when no employee is given
// (SelectEmployee unless a test stands in for it).
std::function<bool(TID &AID)> &EmployeeWorkScheduleEmployeePicker();

// The schedule table's executors. The add executor takes the kind from the
// initial value of Kind, asks for an employee when none is given (a cancel
// adds nothing) and proposes the default times.
bool EmployeeWorkScheduleFormExecuteAdd(TAddFormParams &AParams);
bool EmployeeWorkScheduleFormExecuteEdit(TEditFormParams &AParams);

// What the period fill proposes and returns.
struct TEmployeeWorkScheduleFill {
    TDatePeriod Period;
    TWeekDays WeekDays;
    TDateTime StartTime = 0;
    TDateTime FinishTime = 0;
    // Tomorrow to tomorrow, every week day, the default times or 09:00 and
    // 18:00.
    static TEmployeeWorkScheduleFill Defaults(TDateTime AToday,
                                              const TEmployeeWorkScheduleTimes &ATimes);
};

class TFillEmployeeWorkScheduleForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TFillEmployeeWorkScheduleForm(QWidget *AParent = nullptr);
    void SetValues(const TEmployeeWorkScheduleFill &AValues);
    // Raises with the message when the texts are not a valid period and
    // times.
    TEmployeeWorkScheduleFill Values() const;
    // Checks all seven days, or clears them when all are checked.
    void ToggleWeekDays();

    QLineEdit *ce1 = nullptr;
    QLineEdit *ce2 = nullptr;
    QCheckBox *cbW[7] = {};
    QPushButton *bcWeekDays = nullptr;
    QComboBox *ceTimeFrom = nullptr;
    QComboBox *ceTimeTo = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btCancel = nullptr;

private:
    void OKClick();
};

// The period-fill dialog; true on OK with the values written back.
bool FillEmployeeWorkScheduleFormExecute(const QString &ACaption, TEmployeeWorkScheduleFill &AValues);
