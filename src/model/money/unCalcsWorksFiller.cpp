/*
 * Turns the pay a worker has not yet been settled for into rows of a works table: monthly pay
 * first, then worked shifts, then orders. Each source finds its candidates, drops those outside
 * the period or already settled, asks a rate table for the sum and hands the result to AddWork,
 * which appends a row or, once SetUpdatingWork has been called, rewrites the works table's current
 * one. The free functions at the end make the filler and its works table, add up the result, and
 * combine all of this to estimate the signed-in user's expected salary without storing anything.
 */
#include "model/money/unCalcsWorksFiller.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/values/cuDateTime.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/money/unCalcsDetailsTables.h"
#include "model/persons/unEmployeesTables.h"
#include "model/settings/unGenTable.h"

#include <QDate>

namespace
{

bool CwfActive(TTlmTable *ATable)
{
    return ATable && ATable->Active();
}

// Null and empty values are equal; numbers by value; the rest by text.
bool CwfSameValue(const TVariant &A, const TVariant &B)
{
    // An empty value equals only another empty one, so null and 0 count as different.
    if (A.IsEmpty() || B.IsEmpty())
        return A.IsEmpty() && B.IsEmpty();
    // A number against a text falls through to the text comparison.
    if (A.IsNumeric() && B.IsNumeric())
        return A.ToFloat() == B.ToFloat();
    return A.ToText() == B.ToText();
}

TDateTime CwfFirstOfMonth(TDateTime ADate)
{
    const QDate date = QDateFromDate(ADate);
    return EncodeDate(date.year(), date.month(), 1);
}

} // namespace

// The two table pointers are kept but not owned, so both tables must outlive the filler.
TCalcsWorksFiller::TCalcsWorksFiller(const TID &AEditingAccrue, TCustomCalcsDetailsTable *AWorks,
                                     TCustomCalcsDetailsTable *ACalcsDetailsTable,
                                     const TID &AWorker, const TDatePeriod &APeriod,
                                     bool AExpectedSalary)
    : FEditingAccrue(AEditingAccrue), FCalcsDetailsTable(ACalcsDetailsTable), FWorker(AWorker),
      FPeriod(APeriod), FExpectedSalary(AExpectedSalary), FWorks(AWorks)
{
}

// Switches the filler from listing works to recomputing one. The works table must already stand on
// that work, because AddWork then edits the current row instead of appending.
void TCalcsWorksFiller::SetUpdatingWork(int AKind, const TTlmFieldDynArray &AWorkValueFields,
                                        const QList<TVariant> &AWorkValues)
{
    FUpdatingWork = true;
    FUpdatingWorkKind = AKind;
    FUpdatingWorkValueFields = AWorkValueFields;
    FUpdatingWorkValues = AWorkValues;
}

// Lets everything through in a normal fill; in refresh mode only the work named in SetUpdatingWork
// passes. With shift A being refreshed, shift B is refused here, so its pay cannot overwrite A's
// row.
bool TCalcsWorksFiller::CanAddWork(int AKind, const TTlmFieldDynArray &AWorkValueFields,
                                   const QList<TVariant> &AWorkValues) const
{
    if (!FUpdatingWork)
        return true;
    if (AKind != FUpdatingWorkKind || AWorkValueFields.size() != FUpdatingWorkValueFields.size() ||
        AWorkValues.size() != FUpdatingWorkValues.size())
        return false;
    // Fields are compared as pointers, so callers must pass the fields of the works table itself,
    // not the same-named ones of the stored table. Fields and values pair up by index.
    for (qsizetype i = 0; i < AWorkValueFields.size(); ++i)
        if (AWorkValueFields[i] != FUpdatingWorkValueFields[i] ||
            !CwfSameValue(AWorkValues[i], FUpdatingWorkValues[i]))
            return false;
    return true;
}

bool TCalcsWorksFiller::InPeriod(TDateTime ADate) const
{
    // The time is cut off first, so a shift starting at 18:00 is tested as its calendar day.
    return FPeriod.Contains(DateOf(ADate));
}

void TCalcsWorksFiller::AddWork(int AKind, TDateTime ADate, const TVariant &AMoney,
                                const QString &ADetails, const TVariant &ACount,
                                const QList<TVariant> &AWorkValues,
                                const TTlmFieldDynArray &AWorkValueFields, TDateTime ATime)
{
    TCustomCalcsDetailsTable *works = FWorks;
    if (FUpdatingWork)
        works->Edit();
    else
        works->Append();
    try {
        works->Kind()->SetValue(AKind);
        works->DateTime()->Date()->SetAsVariant(TVariant(DateOf(ADate)));
        // A negative time means no time is known and clears the field; 0 is a real midnight and is
        // written.
        if (ATime >= 0)
            works->DateTime()->Time()->SetAsVariant(TVariant(TimeOf(ATime)));
        else
            works->DateTime()->Time()->SetAsVariant(TVariant());
        // Not every works table has a worker field, hence the null test.
        if (works->Worker())
            works->Worker()->SetValue(FWorker);
        for (qsizetype i = 0; i < AWorkValueFields.size() && i < AWorkValues.size(); ++i)
            AWorkValueFields[i]->SetAsVariant(AWorkValues[i]);
        works->Count()->SetAsVariant(ACount);
        works->Details()->SetValue(ADetails);
        works->Money()->SetAsVariant(AMoney);
        works->Post();
    } catch (...) {
        // Leaves the edit cycle before passing the error on; otherwise the table would stay in
        // edit mode with a half-filled row.
        works->Cancel();
        throw;
    }
}

// Looks for the same work in the stored table, leaving out the settlement being edited so that its
// own works can be listed again. Without AByWorker an empty worker is passed in place of this
// filler's worker.
bool TCalcsWorksFiller::SettledElsewhere(int AKind, const TTlmFieldDynArray &AStoredFields,
                                         const QList<TVariant> &AValues, bool AByWorker) const
{
    return !FCalcsDetailsTable
                ->GetAccrueExcept(AKind, AStoredFields, AValues, AByWorker ? FWorker : TID(),
                                  FEditingAccrue)
                .isEmpty();
}

bool TCalcsWorksFiller::Cancelled()
{
    return TProgress::Cancelled();
}

// Loads the worker's marks, which the rate lookups need, before any source runs; a worker who is
// not an employee gets an empty list. Cancelling skips the sources still to come, but rows already
// added stay in the works table.
void TCalcsWorksFiller::DoExecute()
{
    LogInfo(QStringLiteral("CalcsWorksFiller.Execute.Begin"));
    FWorkerMarks.clear();
    TEmployeesTable *employees = CwfActive(PersonsTable) ? Employees() : nullptr;
    bool isEmployee = false;
    if (employees && !FWorker.isEmpty()) {
        TTableReadLock lock(employees);
        if (employees->Locate(FWorker)) {
            isEmployee = true;
            if (employees->Marks())
                FWorkerMarks = employees->Marks()->Value();
        }
    }
    QStringList marks;
    for (const TID &mark : FWorkerMarks)
        marks.append(mark);
    LogInfo(QStringLiteral("Marks ") + marks.join(QLatin1Char(',')));
    const bool salaryDetails = dynamic_cast<TSalaryDetailsTable *>(FCalcsDetailsTable) != nullptr;
    // Monthly pay is left out of a refresh: FillFromFixed never asks CanAddWork, so it would write
    // over whichever work is current.
    if (!FUpdatingWork && salaryDetails && isEmployee && CwfActive(SalaryTaxTable))
        FillFromFixed();
    if (!Cancelled() && CwfActive(SalaryShiftTaxTable) && CwfActive(EmployeeWorkScheduleTable))
        FillFromShifts();
    if (!Cancelled())
        FillFromOrders();
    LogInfo(QStringLiteral("CalcsWorksFiller.Execute.End"));
}

// Finds the latest day for which this worker's monthly pay is already stored, or -1 when there is
// none. The whole table is read and the maximum kept, so row order does not matter.
TDateTime TCalcsWorksFiller::LastMonthlyDate() const
{
    // The works of the settlement being edited do not count: they are listed
    // again, as every other kind of work.
    TCustomCalcsDetailsTable *stored = FCalcsDetailsTable;
    TDateTime last = -1;
    TTableReadLock lock(stored);
    for (stored->First(); !stored->Eof(); stored->Next()) {
        if (stored->Kind()->Value() != cdkMonthly)
            continue;
        if (stored->Worker() && stored->Worker()->Value() != FWorker)
            continue;
        if (!FEditingAccrue.isEmpty() && stored->Calc() && stored->Calc()->Value() == FEditingAccrue)
            continue;
        if (stored->DateTime()->Date()->IsNull())
            continue;
        last = qMax(last, DateOf(stored->DateTime()->Date()->Value()));
    }
    return last;
}

void TCalcsWorksFiller::FillFromFixed()
{
    LogInfo(QStringLiteral("FillFromFixed.Begin"));
    TProgress::SetProgress(QStringLiteral("Расчет фиксированной оплаты..."));
    const TDateTime today = LocalDateToday();
    TDateTime last = LastMonthlyDate();
    // With no monthly pay stored, the search reaches back a year: on 20 May 2024 it starts from 20
    // May 2023, so the first day tried is 1 June 2023.
    if (last < 0)
        last = IncMonths(today, -12);
    LogInfo(QStringLiteral("LastDate ") + QDateFromDate(last).toString(Qt::ISODate));
    // Starting in the month after the last payment keeps a month from being paid twice. A payment
    // on 10 April gives 1 May; one on 10 May gives 1 June, so on 20 May an ordinary fill has no
    // days to try.
    const TDateTime first = IncMonths(CwfFirstOfMonth(last), 1);
    LogInfo(QStringLiteral("Date ") + QDateFromDate(first).toString(Qt::ISODate));
    // An estimate looks ahead to the first day of next month, while an ordinary fill stops at
    // today.
    const TDateTime maxDate = FExpectedSalary ? IncMonths(CwfFirstOfMonth(today), 1) : today;
    LogInfo(QStringLiteral("MaxDate ") + QDateFromDate(maxDate).toString(Qt::ISODate));
    auto *rates = static_cast<TSalaryTaxTable *>(SalaryTaxTable);
    TEmployeesTable *employees = Employees();
    TTableReadLock ratesLock(rates);
    TTableReadLock employeesLock(employees);
    // The rate calls below are not given the worker, so the employees table has to stand on this
    // record throughout the loop.
    if (!employees->Locate(FWorker))
        return;
    for (TDateTime day = first; day <= maxDate; day += 1) {
        // An estimate ignores the period here, since the next monthly payment may lie outside it.
        if (!FExpectedSalary && !InPeriod(day))
            continue;
        if (!rates->LocateTaxForCurrentEmployee(FWorkerMarks, day))
            continue;
        QString details;
        const TVariant pay = rates->CalcSalaryForCurrentEmployee(&details);
        if (pay.IsEmpty())
            continue;
        const QString text = QStringLiteral("Ежемесячная оплата");
        AddWork(cdkMonthly, day, pay, details, TVariant(), {TVariant(text)},
                {FWorks->CustomWork()});
        // An estimate counts just the nearest monthly payment.
        if (FExpectedSalary)
            break;
    }
    LogInfo(QStringLiteral("FillFromFixed.End"));
}

// Walks the whole work schedule and adds a work for each of the worker's shifts that has started
// by today, lies in the period, is not settled elsewhere and has a rate. Unlike monthly pay,
// shifts obey the period in an estimate too, and future ones are left out.
void TCalcsWorksFiller::FillFromShifts()
{
    LogInfo(QStringLiteral("FillFromShift.Begin"));
    const QString status = QStringLiteral("Расчет оплаты за рабочие смены...");
    TProgress::SetProgress(status);
    const TDateTime today = LocalDateToday();
    auto *rates = static_cast<TSalaryShiftTaxTable *>(SalaryShiftTaxTable);
    TEmployeeWorkScheduleTable *schedule = EmployeeWorkSchedule();
    TTableReadLock ratesLock(rates);
    TTableReadLock scheduleLock(schedule);
    TTlmField *employee = schedule->Employee()->ID();
    const int count = schedule->RecordCount();
    int position = 0;
    for (schedule->First(); !schedule->Eof(); schedule->Next(), ++position) {
        // Progress and cancelling are handled on rows 0, 256, 512 and so on, to keep their cost
        // out of most passes.
        if ((position & 255) == 0) {
            TProgress::SetProgress(status, position, count);
            if (!TProgress::Ping())
                break;
        }
        if (employee->AsVariant().ToText() != FWorker || schedule->Kind()->Value() != ewkWorkShift)
            continue;
        if (schedule->Start()->Date()->IsNull())
            continue;
        const TDateTime start = DateOf(schedule->Start()->Date()->Value());
        if (!InPeriod(start) || start > today)
            continue;
        const TID shift = schedule->Cur();
        // This test uses the works table's shift field, as AddWork does below, while the settled
        // test searches by the stored table's field; the two are not interchangeable.
        if (!CanAddWork(cdkShift, {FWorks->Shift()}, {IDToVar(shift)}))
            continue;
        // The worker is left out of the search, so a shift found in another settlement is skipped
        // whoever that settlement's work names.
        if (SettledElsewhere(cdkShift, {FCalcsDetailsTable->Shift()}, {IDToVar(shift)}, false))
            continue;
        // Only the marks are passed, so the rate is chosen for the schedule's current row; the
        // schedule must not be moved before the pay is calculated.
        if (!rates->LocateTaxForCurrentEmployeeWorkSchedule(FWorkerMarks))
            continue;
        QString details;
        const TVariant pay = rates->CalcSalaryForCurrentEmployeeWorkSchedule(&details);
        if (pay.IsEmpty())
            continue;
        const TDateTime time =
            schedule->Start()->Time()->IsNull() ? -1 : schedule->Start()->Time()->Value();
        AddWork(cdkShift, start, pay, details, TVariant(1), {IDToVar(shift)}, {FWorks->Shift()},
                time);
    }
    LogInfo(QStringLiteral("FillFromShift.End"));
}

// ---------------------------------------------------------------- making

TCalcsWorksFillerClass &CalcsWorksFillerClass()
{
    // One shared maker, returned by reference so that assigning to it replaces the filler made
    // everywhere; while it is empty the standard filler is used.
    static TCalcsWorksFillerClass maker;
    return maker;
}

std::unique_ptr<TCalcsWorksFiller> CreateCalcsWorksFiller(
    const TID &AEditingAccrue, TCustomCalcsDetailsTable *AWorks,
    TCustomCalcsDetailsTable *ACalcsDetailsTable, const TID &AWorker, const TDatePeriod &APeriod,
    bool AExpectedSalary)
{
    if (const TCalcsWorksFillerClass &maker = CalcsWorksFillerClass())
        return maker(AEditingAccrue, AWorks, ACalcsDetailsTable, AWorker, APeriod, AExpectedSalary);
    return std::make_unique<TCalcsWorksFiller>(AEditingAccrue, AWorks, ACalcsDetailsTable,
                                               AWorker, APeriod, AExpectedSalary);
}

// Makes an empty works table of the same family as the stored one, with salary as the default,
// also for a null ADetails. The caller owns the result.
std::unique_ptr<TCustomCalcsDetailsTable> CreateCalcsWorksTable(TCustomCalcsDetailsTable *ADetails,
                                                                TCalcsDetailsTableMode AMode)
{
    std::unique_ptr<TCustomCalcsDetailsTable> works;
    if (dynamic_cast<TPartnerCalcsDetailsTable *>(ADetails))
        works = std::make_unique<TPartnerCalcsDetailsTable>();
    else
        works = std::make_unique<TSalaryDetailsTable>();
    // A table outside the database finds the tables its works name (shifts,
    // orders, rooms) through the active database: the stored works' one
    // while it is made, whatever database is active.
    TTlmCustomDataBase *active = ActiveDataBase();
    TTlmCustomDataBase *own = ADetails ? ADetails->DataBase() : nullptr;
    if (own)
        SetActiveDataBase(own);
    try {
        works->CreateIndependentEx(AMode);
    } catch (...) {
        // The active database is global state, so it is put back on failure as well as on success.
        if (own)
            SetActiveDataBase(active);
        throw;
    }
    if (own)
        SetActiveDataBase(active);
    return works;
}

// Moves the table's cursor through all rows; a table without rows gives the initial, empty sum.
TMoney CalcsWorksTotal(TCustomCalcsDetailsTable *AWorks)
{
    TMoney total;
    TTableReadLock lock(AWorks);
    for (AWorks->First(); !AWorks->Eof(); AWorks->Next())
        total = total + AWorks->Money()->Value();
    return total;
}

// Fills a temporary works table for the session's employee and returns its total. No settlement is
// being edited, so everything already stored counts as settled. Without an active salary table or
// a known employee the result is an empty sum.
TMoney CalcUserExpectedSalary()
{
    LogInfo(QStringLiteral("CalcUserExpectedSalary.Begin"));
    auto *details = dynamic_cast<TSalaryDetailsTable *>(ActiveTableOfVar(&SalaryDetailsTable));
    ITlmUserSession *session = TableUserSession();
    const TID employee = session ? session->UserEmployee() : TID();
    if (!CwfActive(details) || employee.isEmpty())
        return TMoney();
    const TDateTime today = LocalDateToday();
    TDatePeriod period;
    int kind = 1;
    if (CwfActive(GenTable) && Gen()->EmployeeExpectedSalaryPeriod()) {
        TTableReadLock lock(Gen());
        if (!Gen()->IsEmpty()) {
            Gen()->First();
            kind = Gen()->EmployeeExpectedSalaryPeriod()->Value();
        }
    }
    // Kind 0 is the whole current month, such as 1 to 29 February 2024, and kind 2 is today alone.
    // Any other value, including the 1 used when there is no setting, leaves the period as
    // constructed.
    if (kind == 0)
        period = {CwfFirstOfMonth(today), IncMonths(CwfFirstOfMonth(today), 1) - 1};
    else if (kind == 2)
        period = {today, today};
    // Declared before the filler, which keeps a plain pointer to it, so the table is destroyed
    // after the filler.
    const std::unique_ptr<TCustomCalcsDetailsTable> works =
        CreateCalcsWorksTable(details, cdtmDialogSingle);
    const std::unique_ptr<TCalcsWorksFiller> filler =
        CreateCalcsWorksFiller(TID(), works.get(), details, employee, period, true);
    filler->Execute();
    const TMoney result = CalcsWorksTotal(works.get());
    LogInfo(QStringLiteral("CalcUserExpectedSalary.End"));
    return result;
}
