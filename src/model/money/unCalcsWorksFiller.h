#pragma once
// The accrual filler: for one worker (an employee or a partner) it finds the
// works no stored settlement has paid yet and writes them, with their money,
// into a works table of the settlement dialog: monthly pay, work shifts and,
// in the orders' filler above, orders made, orders brought as an agent and
// the services and rooms a partner provided. The expected salary of the
// user is the sum of such works.
#include "base/formulas/cuVariant.h"
#include "base/values/cuMoney.h"
#include "base/values/cuPeriods.h"
#include "model/money/unSalaryTables.h"

#include <functional>
#include <memory>

class TTlmTable;

class TCalcsWorksFiller
{
public:
    // AEditingAccrue: the stored settlement being edited (empty for a new
    // one); its works count as not paid yet. The tables are not owned.
    TCalcsWorksFiller(const TID &AEditingAccrue, TCustomCalcsDetailsTable *AWorks,
                      TCustomCalcsDetailsTable *ACalcsDetailsTable, const TID &AWorker,
                      const TDatePeriod &APeriod, bool AExpectedSalary);
    virtual ~TCalcsWorksFiller() = default;
    TCalcsWorksFiller(const TCalcsWorksFiller &) = delete;
    TCalcsWorksFiller &operator=(const TCalcsWorksFiller &) = delete;

    void Execute() { DoExecute(); }
    // The next Execute refreshes only the work of that kind and those values
    // (fields of the works table), which is the works table's current record.
    void SetUpdatingWork(int AKind, const TTlmFieldDynArray &AWorkValueFields,
                         const QList<TVariant> &AWorkValues);
    // True when no work is refreshed, otherwise only for the refreshed one.
    bool CanAddWork(int AKind, const TTlmFieldDynArray &AWorkValueFields,
                    const QList<TVariant> &AWorkValues) const;
    bool InPeriod(TDateTime ADate) const;
    // Appends a work (or edits the refreshed one) and posts it. ATime < 0:
    // no time; an empty ACount: no count.
    void AddWork(int AKind, TDateTime ADate, const TVariant &AMoney, const QString &ADetails,
                 const TVariant &ACount, const QList<TVariant> &AWorkValues,
                 const TTlmFieldDynArray &AWorkValueFields, TDateTime ATime = -1);

    const TID &Worker() const { return FWorker; }
    const TDatePeriod &Period() const { return FPeriod; }
    bool ExpectedSalary() const { return FExpectedSalary; }
    TCustomCalcsDetailsTable *Works() const { return FWorks; }
    TCustomCalcsDetailsTable *CalcsDetailsTable() const { return FCalcsDetailsTable; }
    const TID &EditingAccrue() const { return FEditingAccrue; }

protected:
    virtual void DoExecute();
    // Orders made out by the worker; the orders' filler fills them.
    virtual void FillFromOrders() {}
    // A stored work of that kind and values (fields of the stored table) in
    // a settlement other than the edited one; with AByWorker, of the worker.
    bool SettledElsewhere(int AKind, const TTlmFieldDynArray &AStoredFields,
                          const QList<TVariant> &AValues, bool AByWorker) const;
    // The worker's marks (his employee record's), read at the start.
    const TIDs &WorkerMarks() const { return FWorkerMarks; }
    // True once the user cancelled in the progress window.
    static bool Cancelled();

private:
    void FillFromFixed();
    void FillFromShifts();
    TDateTime LastMonthlyDate() const;

    TID FEditingAccrue;
    TCustomCalcsDetailsTable *FCalcsDetailsTable = nullptr;
    TID FWorker;
    TDatePeriod FPeriod;
    bool FExpectedSalary = false;
    TCustomCalcsDetailsTable *FWorks = nullptr;
    bool FUpdatingWork = false;
    int FUpdatingWorkKind = 0;
    TTlmFieldDynArray FUpdatingWorkValueFields;
    QList<TVariant> FUpdatingWorkValues;
    TIDs FWorkerMarks;
};

// Makes the fillers of the program; the orders' unit installs the one that
// also knows orders and rooms (the base class without it).
using TCalcsWorksFillerClass = std::function<std::unique_ptr<TCalcsWorksFiller>(
    const TID &AEditingAccrue, TCustomCalcsDetailsTable *AWorks,
    TCustomCalcsDetailsTable *ACalcsDetailsTable, const TID &AWorker, const TDatePeriod &APeriod,
    bool AExpectedSalary)>;
TCalcsWorksFillerClass &CalcsWorksFillerClass();
std::unique_ptr<TCalcsWorksFiller> CreateCalcsWorksFiller(
    const TID &AEditingAccrue, TCustomCalcsDetailsTable *AWorks,
    TCustomCalcsDetailsTable *ACalcsDetailsTable, const TID &AWorker, const TDatePeriod &APeriod,
    bool AExpectedSalary);

// A works table of the details table's class, outside the database, in a
// dialog mode.
std::unique_ptr<TCustomCalcsDetailsTable> CreateCalcsWorksTable(TCustomCalcsDetailsTable *ADetails,
                                                                TCalcsDetailsTableMode AMode);

// The expected salary of the current user (his employee): the works of the
// period the Gen setting "EmployeeExpectedSalaryPeriod" names, with one
// monthly pay. Zero without a salary details table or an employee.
TMoney CalcUserExpectedSalary();
// The sum of the works' Money.
TMoney CalcsWorksTotal(TCustomCalcsDetailsTable *AWorks);
