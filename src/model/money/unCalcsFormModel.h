#pragma once
// The settlement dialog without its window: an accrual for one worker, an
// advance, or a read-only general settlement of several workers. It keeps
// the works the settlement pays (filled by the accrual filler), their total,
// the worker's available advance, how much of it to use and the sum to pay;
// it checks the values and, inside the record window's saving, writes the
// stored works and the booking of the advance use. Paying a settlement from
// the cash box or the budget is PayCalc.
#include "base/values/cuMoney.h"
#include "model/money/unSalaryTables.h"

#include <functional>
#include <memory>

class TCustomCashboxTable;
struct TMoneyTransaction;

enum TCalcsFormMode { cfmSalary = 0, cfmPrepay = 1, cfmMultiSalary = 2 };

// The text of the booking that records the use of an advance.
QString CalcsUsedPrepayText();

// Asks "Превышено использование аванса." with "Продолжить?"; true on Yes. A
// message box by default; tests stand in for it.
std::function<bool(const QString &AMessage)> &CalcsFormConfirm();

// One line of a printed settlement: a plain label, then a bold value, at
// the nominal print size (0: the size in effect). An empty line has neither.
struct TCalcsPrintLine {
    int Size = 0;
    QString Label;
    QString Value;
    bool operator==(const TCalcsPrintLine &) const = default;
};

class TCalcsFormModel
{
public:
    TCalcsFormModel(TCustomCalcsTable *ACalcs, TCustomCalcsDetailsTable *ADetails,
                    TCalcsFormMode AMode, const TIDs &AWorkers, bool AFullyPaid = false,
                    bool AUsedPrepay = false);
    ~TCalcsFormModel();
    TCalcsFormModel(const TCalcsFormModel &) = delete;
    TCalcsFormModel &operator=(const TCalcsFormModel &) = delete;

    TCalcsFormMode Mode() const { return FMode; }
    const TIDs &Workers() const { return FWorkers; }
    TCustomCalcsTable *Calcs() const { return FCalcs; }
    TCustomCalcsDetailsTable *Details() const { return FDetails; }
    // The works shown; none for an advance.
    TCustomCalcsDetailsTable *Works() const { return FWorks.get(); }
    // The record cannot be changed: fully paid, a use of an advance, or a
    // general settlement.
    bool ReadOnly() const;
    // "Особое", "Обновить запись", "Обновить все", "Удалить скрытые записи".
    bool WorkCommandsShown(bool AMayWriteCalcs) const;
    bool PaymentsTabShown() const;
    // The settlement shown (empty for a new one).
    const TID &Record() const { return FRecord; }

    // The texts of the edits: "Итого" (typed for an advance),
    // "Имеющийся аванс" and "Использовать аванс".
    QString TotalText;
    QString CurrentPrepayText;
    QString UsePrepayText;
    // "К выдаче": the total less the advance use (0 for empty or bad text).
    QString ToPayText() const;
    TMoney MoneySent() const { return FMoneySent; }
    TMoney AvailablePrepay() const { return FAvailablePrepay; }
    // Called whenever the total changes (the works table changed).
    std::function<void()> OnTotalChanged;

    // A new settlement: the workers' available advance; for an advance the
    // purpose "Аванс" in APurpose. The works are filled by FillWorks(true).
    void NewRecord(QString *APurpose = nullptr);
    // An existing settlement (the calcs table need not stand on it).
    void ShowValues(const TID &ARecord);
    // Raises on a bad sum or a negative use; EAbort when the user declines
    // a use above the available advance.
    void CheckValues(bool AAppending);
    // Kind, Employee and Worker of a new record, Money always; the calcs
    // table is in its edit cycle on the record.
    void ApplyValues(bool AAppending);
    // The record is posted: the stored works, the booking of the advance
    // use and, for a new record, its event.
    void AfterApply(const TID &ARecord, bool AAppending);

    // Refills the works: AClear drops all (else the hand-made ones stay);
    // ARefreshCurrent only recomputes the works table's current work.
    void FillWorks(bool AClear, bool ARefreshCurrent = false);
    // "Особое": a hand-made work dated today with the text "Премия/-Штраф".
    void AddCustomWork();
    // Deletes the works, then recomputes the total.
    void DeleteWorks(const TIDs &AWorks);
    // Only the work name and Money of hand-made works are edited.
    bool CanEditCell(TTlmField *AField);
    void RecomputeTotal();

    // What a printed settlement adds under the works list's title: the
    // workers' names, then the purpose when there is one.
    QList<TCalcsPrintLine> PrintLinesAfterTitle(const QString &AWorkerNames,
                                                const QString &APurpose) const;
    // What it adds under the works: the total, the available advance, its
    // use and the sum to pay, each with its currency.
    QList<TCalcsPrintLine> PrintLinesAfterTable() const;

private:
    TCustomCalcsTable *FCalcs = nullptr;
    TCustomCalcsDetailsTable *FDetails = nullptr;
    TCalcsFormMode FMode = cfmSalary;
    TIDs FWorkers;
    bool FFullyPaid = false;
    bool FUsedPrepay = false;
    std::unique_ptr<TCustomCalcsDetailsTable> FWorks;
    TID FRecord;
    TMoney FMoneySent;
    TMoney FAvailablePrepay;
};

// Pays a settlement in one atomic transaction: the money record from the
// transaction in the fund table, tied to the settlement by ACalcField, and
// the settlement's MoneySent lowered by the record's Money (an expense of
// -3,000 raises it by 3,000). A failing step leaves neither. Refuses the
// booking of an advance use ("Нельзя изменить запись об использовании
// аванса"). Returns the money record.
TID PayCalc(TCustomCalcsTable *ACalcs, const TID &ACalc, TCustomCashboxTable *AFund,
            TTlmRefField *ACalcField, const TMoneyTransaction &ATransaction);
// What is still owed as a transaction's Money: MoneySent − Money (negative
// while something is owed). Raises the refusal for an advance-use booking.
TMoney CalcOwedMoney(TCustomCalcsTable *ACalcs, const TID &ACalc);
// The identifiers to delete with the settlements: each one's advance-use
// booking joins the list (once).
TIDs CalcsWithTheirPrepayBookings(TCustomCalcsTable *ACalcs, const TIDs &AIDs);
