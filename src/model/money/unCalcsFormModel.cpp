/*
 * Holds the state and rules of the form that edits an accrual, an advance or a salary for several
 * workers, and the functions that pay such a record. NewRecord or ShowValues fills the model; the
 * works are edited in FWorks, a separate dialog table whose changes recompute the total. Saving
 * runs CheckValues, then ApplyValues on the open record, then AfterApply with the saved ID. An
 * advance used in an accrual is a second record of kind ckPrepay with negative money, tied to the
 * accrual by RelatedPrepayID. Sums are held as text and parsed when needed.
 */
#include "model/money/unCalcsFormModel.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/money/unCalcsWorksFiller.h"
#include "model/money/unCustomCashboxTable.h"
#include "model/money/unMoneyTransaction.h"

namespace
{

constexpr TLocalizedString sCfmContinue{u"Continue?", u"Продолжить?"};
constexpr TLocalizedString sCfmAttention{u"Attention", u"Внимание"};

// Empty text counts as zero, as does text that cannot be read, so the totals can be worked out
// while a field is half typed.
TMoney CfmMoneyOrZero(const QString &AText)
{
    return TextToCurrDef(AText.trimmed(), TMoney());
}

QString CfmMoneyText(TMoney AValue)
{
    return CurrToDisplayStr(AValue, false, true);
}

TID CfmUserEmployee()
{
    ITlmUserSession *session = TableUserSession();
    // Without a user session the employee stays empty.
    return session ? session->UserEmployee() : TID();
}

} // namespace

QString CalcsUsedPrepayText()
{
    return QStringLiteral("Использование аванса в начислении");
}

// Returns a reference to one shared function, so a caller can replace the question, for instance
// to answer it without a message box. The default box has No preselected.
std::function<bool(const QString &AMessage)> &CalcsFormConfirm()
{
    static std::function<bool(const QString &)> confirm = [](const QString &AMessage) {
        return ShowMessageBox(AMessage, LoadLocalizedString(sCfmAttention),
                              MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
    };
    return confirm;
}

TCalcsFormModel::TCalcsFormModel(TCustomCalcsTable *ACalcs, TCustomCalcsDetailsTable *ADetails,
                                 TCalcsFormMode AMode, const TIDs &AWorkers, bool AFullyPaid,
                                 bool AUsedPrepay)
    : FCalcs(ACalcs), FDetails(ADetails), FMode(AMode), FWorkers(AWorkers),
      FFullyPaid(AFullyPaid), FUsedPrepay(AUsedPrepay)
{
    // An advance has no works, so FWorks stays null in that mode or when there is no details
    // table. The methods below test for it.
    if (FMode != cfmPrepay && FDetails) {
        FWorks = CreateCalcsWorksTable(
            FDetails, FMode == cfmMultiSalary ? cdtmDialogMulti : cdtmDialogSingle);
        FWorks->SetOnDataChanged([this] { RecomputeTotal(); });
    }
}

TCalcsFormModel::~TCalcsFormModel()
{
    // The handler captures this. It is removed first so that a change notice sent while FWorks is
    // being destroyed cannot reach a half-destroyed model.
    if (FWorks)
        FWorks->SetOnDataChanged({});
}

bool TCalcsFormModel::ReadOnly() const
{
    return FFullyPaid || FUsedPrepay || FMode == cfmMultiSalary;
}

bool TCalcsFormModel::WorkCommandsShown(bool AMayWriteCalcs) const
{
    // Also false for an advance, which has no FWorks.
    return FWorks && AMayWriteCalcs && !FFullyPaid && FMode != cfmMultiSalary;
}

bool TCalcsFormModel::PaymentsTabShown() const
{
    return FMode != cfmMultiSalary && !FUsedPrepay;
}

QList<TCalcsPrintLine> TCalcsFormModel::PrintLinesAfterTitle(const QString &AWorkerNames,
                                                              const QString &APurpose) const
{
    QList<TCalcsPrintLine> lines{{26, AWorkerNames, {}}, {12, {}, {}}};
    // A blank purpose adds neither its line nor the empty line after it.
    if (!APurpose.trimmed().isEmpty()) {
        lines.append({0, QStringLiteral("Назначение: "), APurpose.trimmed()});
        lines.append(TCalcsPrintLine{});
    }
    return lines;
}

QList<TCalcsPrintLine> TCalcsFormModel::PrintLinesAfterTable() const
{
    // Parses the form's texts again and formats them with other options than the form uses; an
    // empty text is printed as a zero sum.
    const auto money = [](const QString &AText) {
        return CurrToDisplayStr(CfmMoneyOrZero(AText), true, true);
    };
    return {{},
            {0, QStringLiteral("Итого: "), money(TotalText)},
            {0, QStringLiteral("Имеющийся аванс: "), money(CurrentPrepayText)},
            {0, QStringLiteral("Использовать аванс: "), money(UsePrepayText)},
            {0, QStringLiteral("К выдаче: "), money(ToPayText())}};
}

QString TCalcsFormModel::ToPayText() const
{
    // With a total of 10000 and 3000 of the advance used, 7000 is left to pay.
    return CfmMoneyText(CfmMoneyOrZero(TotalText) - CfmMoneyOrZero(UsePrepayText));
}

void TCalcsFormModel::RecomputeTotal()
{
    // For an advance TotalText does not come from works and must not be overwritten.
    if (!FWorks)
        return;
    // Kopecks are whole already; the sum is rounded to them as money is.
    TotalText = CfmMoneyText(CalcsWorksTotal(FWorks.get()).RoundToCents());
    if (OnTotalChanged)
        OnTotalChanged();
}

// Adds up the workers' ckPrepay records. Bookings of used advances are of the same kind with
// negative money, so they reduce the result: an advance of 5000 and a booking of -2000 leave 3000.
void TCalcsFormModel::NewRecord(QString *APurpose)
{
    FRecord.clear();
    FAvailablePrepay = TMoney();
    {
        TTableReadLock lock(FCalcs);
        for (FCalcs->First(); !FCalcs->Eof(); FCalcs->Next())
            if (FCalcs->Kind()->Value() == ckPrepay && FWorkers.contains(FCalcs->Worker()->Value()))
                FAvailablePrepay = FAvailablePrepay + FCalcs->Money()->Value();
    }
    // A zero balance is shown as an empty field.
    CurrentPrepayText = FAvailablePrepay == TMoney() ? QString() : CfmMoneyText(FAvailablePrepay);
    if (FMode == cfmPrepay && APurpose)
        *APurpose = QStringLiteral("Аванс");
}

// Reverses what saving did. An accrual stores only the amount to pay, so the advance used is read
// from the linked booking and added back: 7000 stored and a booking of -3000 give a use of 3000
// and a total of 10000.
void TCalcsFormModel::ShowValues(const TID &ARecord)
{
    FRecord = ARecord;
    TTableReadLock lock(FCalcs);
    // FRecord is already set when the record is missing, but the texts and works keep their former
    // values.
    if (!FCalcs->Locate(ARecord))
        return;
    FWorkers = {FCalcs->Worker()->Value()};
    // These values are read before the cursor moves on to the linked booking below.
    const TMoney money = FCalcs->Money()->Value();
    FMoneySent = FCalcs->MoneySent()->Value();
    const TID related = FCalcs->RelatedPrepayID()->Value();
    if (FMode == cfmPrepay) {
        TotalText = CfmMoneyText(money);
        return;
    }
    TMoney use;
    // If the linked booking no longer exists, the use stays zero and the total equals the stored
    // money.
    if (!related.isEmpty() && FCalcs->Locate(related))
        use = TMoney() - FCalcs->Money()->Value();
    UsePrepayText = use == TMoney() ? QString() : CfmMoneyText(use);
    TotalText = CfmMoneyText(use + money);
    if (!FWorks)
        return;
    TTableUpdateLock update(FWorks.get(), false);
    // The dialog table is refilled from the stored details of this record only, so rows of an
    // earlier record must go first.
    FWorks->Clear();
    TTableReadLock details(FDetails);
    for (FDetails->First(); !FDetails->Eof(); FDetails->Next()) {
        if (FDetails->Calc()->Value() != ARecord)
            continue;
        FWorks->Append();
        FWorks->CopyCurrentFrom(FDetails);
        if (FWorks->Worker() && FDetails->Worker())
            FWorks->Worker()->SetValue(FDetails->Worker()->Value());
        FWorks->Post();
    }
}

void TCalcsFormModel::CheckValues(bool AAppending)
{
    TextToCurr(ToPayText());
    if (UsePrepayText.trimmed().isEmpty())
        return;
    // Parsed without the fallback to zero that CfmMoneyOrZero has.
    const TMoney use = TextToCurr(UsePrepayText.trimmed());
    if (use < TMoney())
        throw Exception(QStringLiteral("Значение не должно быть отрицательным"));
    // FAvailablePrepay is worked out in NewRecord only, so the limit is tested just for new
    // records. With 3000 available, 3000 passes silently and 3500 asks; refusing aborts the save.
    if (AAppending && use > FAvailablePrepay &&
        !CalcsFormConfirm()(QStringLiteral("Превышено использование аванса.\n\n") +
                            LoadLocalizedString(sCfmContinue)))
        Abort();
}

// Writes into the current record of FCalcs without opening or posting it; that is up to the
// caller.
void TCalcsFormModel::ApplyValues(bool AAppending)
{
    // Kind, employee and worker are fixed when the record is created; a later edit changes only
    // the money.
    if (AAppending) {
        FCalcs->Kind()->SetValue(FMode == cfmPrepay ? ckPrepay : ckAccrual);
        FCalcs->Employee()->SetValue(CfmUserEmployee());
        FCalcs->Worker()->SetValue(FWorkers.isEmpty() ? TID() : FWorkers.first());
    }
    if (FMode == cfmPrepay)
        FCalcs->Money()->SetValue(CfmMoneyOrZero(TotalText));
    else
        FCalcs->Money()->SetValue(CfmMoneyOrZero(ToPayText()));
}

// Runs after the record is saved, since the details and the advance booking refer to its ID.
void TCalcsFormModel::AfterApply(const TID &ARecord, bool AAppending)
{
    FRecord = ARecord;
    const TID worker = FWorkers.isEmpty() ? TID() : FWorkers.first();
    if (FMode != cfmPrepay && FWorks) {
        // The IDs are collected first and deleted afterwards, so the walk over the table is not
        // disturbed by its own deletions.
        TIDs old;
        {
            TTableReadLock lock(FDetails);
            for (FDetails->First(); !FDetails->Eof(); FDetails->Next())
                if (FDetails->Calc()->Value() == ARecord)
                    old.append(FDetails->Cur());
        }
        TTableUpdateLock update(FDetails, false);
        // The stored works are replaced as a whole, not merged, so the details become new records
        // at each save.
        if (!old.isEmpty())
            FDetails->DeleteRecords(old);
        TTableReadLock works(FWorks.get());
        for (FWorks->First(); !FWorks->Eof(); FWorks->Next()) {
            FDetails->Append();
            FDetails->Calc()->SetValue(ARecord);
            if (FDetails->Worker())
                FDetails->Worker()->SetValue(worker);
            FDetails->CopyCurrentFrom(FWorks.get());
            FDetails->Post();
        }
    }
    {
        TTableUpdateLock update(FCalcs, false);
        if (!FCalcs->Locate(ARecord))
            throw Exception(QStringLiteral("Record not found"));
        // Read while the cursor is still on the accrual; the steps below may move it to the
        // booking.
        const TID related = FCalcs->RelatedPrepayID()->Value();
        const TMoney use =
            FMode == cfmPrepay ? TMoney() : CfmMoneyOrZero(UsePrepayText);
        if (use != TMoney()) {
            // An existing booking is edited in place. A new one is made when there is no link or
            // when the linked record is gone.
            if (!related.isEmpty() && FCalcs->Locate(related)) {
                FCalcs->Edit();
            } else {
                FCalcs->Append();
                FCalcs->IsUsedPrepay()->SetValue(true);
                FCalcs->Kind()->SetValue(ckPrepay);
            }
            FCalcs->Employee()->SetValue(CfmUserEmployee());
            FCalcs->Worker()->SetValue(worker);
            FCalcs->Text()->SetValue(CalcsUsedPrepayText());
            // Negative, so that NewRecord's sum of advances goes down by the amount used.
            FCalcs->Money()->SetValue(TMoney() - use);
            FCalcs->Post();
            const TID booking = FCalcs->Cur();
            // Only a new booking needs the link stored, which means going back to the accrual
            // first. A reused booking is already linked.
            if (booking != related) {
                FCalcs->Locate(ARecord);
                FCalcs->Edit();
                FCalcs->RelatedPrepayID()->SetValue(booking);
                FCalcs->Post();
            }
        } else if (!related.isEmpty()) {
            // No advance is used any more. The cursor is still on the accrual, so its link is
            // cleared first and the booking deleted afterwards, which leaves no link to a deleted
            // record.
            FCalcs->Edit();
            FCalcs->RelatedPrepayID()->SetValue(TID());
            FCalcs->Post();
            if (FCalcs->Locate(related))
                FCalcs->Delete();
        }
    }
    // Fired for new records only, after the works and the booking are in place. The type of the
    // table decides which of the two triggers is called.
    if (AAppending)
        FCalcs->CallTriggerFor(ARecord, dynamic_cast<TSalaryTable *>(FCalcs)
                                            ? TriggerSalaryCreated
                                            : TriggerPartnerCalcCreated);
}

// Has two uses: refilling the list for the form's workers, or recalculating the current row alone.
// AClear matters only for the first.
void TCalcsFormModel::FillWorks(bool AClear, bool ARefreshCurrent)
{
    if (!FWorks)
        return;
    TCustomCalcsDetailsTable *works = FWorks.get();
    TTableUpdateLock update(works, !ARefreshCurrent);
    int kind = 0;
    TTlmFieldDynArray fields;
    QList<TVariant> values;
    if (ARefreshCurrent) {
        if (works->Cur().isEmpty())
            return;
        // The current row is described to the filler by its kind and its non-empty work fields,
        // passed as parallel lists of fields and values.
        kind = works->Kind()->Value();
        for (TTlmField *field : works->WorkValueFields())
            if (!field->IsNull()) {
                fields.append(field);
                values.append(field->AsVariant());
            }
    } else {
        TIDs drop;
        // Works entered by hand cannot be calculated again, so they survive a refill unless AClear
        // is set.
        for (works->First(); !works->Eof(); works->Next())
            if (AClear || works->Kind()->Value() != cdkCustom)
                drop.append(works->Cur());
        if (!drop.isEmpty())
            works->DeleteRecords(drop);
    }
    // The progress window is shown and hidden here only when it was not already visible, so a
    // caller's own window stays open.
    const bool ownProgress = !TProgress::Visible();
    if (ownProgress)
        TProgress::Show(QStringLiteral("Расчет..."));
    try {
        for (const TID &worker : FWorkers) {
            // Cancelling stops before the next worker; works already added for earlier ones remain
            // in the list.
            if (TProgress::Cancelled())
                break;
            auto filler = CreateCalcsWorksFiller(FRecord, works, FDetails, worker, TDatePeriod(),
                                                 false);
            if (ARefreshCurrent)
                filler->SetUpdatingWork(kind, fields, values);
            filler->Execute();
        }
    } catch (...) {
        // The window must be closed on an error too, before the exception goes on to the caller.
        if (ownProgress)
            TProgress::Hide();
        throw;
    }
    if (ownProgress)
        TProgress::Hide();
    if (!ARefreshCurrent)
        works->Last();
}

// Adds a row dated today with a zero sum, of the kind whose text and money CanEditCell lets the
// user change. With several workers it goes to the first.
void TCalcsFormModel::AddCustomWork()
{
    if (!FWorks)
        return;
    FWorks->Append();
    FWorks->Kind()->SetValue(cdkCustom);
    FWorks->DateTime()->Date()->SetValue(LocalDateToday());
    FWorks->Money()->SetValue(TMoney());
    FWorks->CustomWork()->SetValue(QStringLiteral("Премия/-Штраф"));
    if (FWorks->Worker() && !FWorkers.isEmpty())
        FWorks->Worker()->SetValue(FWorkers.first());
    FWorks->Post();
}

void TCalcsFormModel::DeleteWorks(const TIDs &AWorks)
{
    // Removes rows from the dialog table only; the stored details follow when AfterApply rewrites
    // them.
    if (FWorks && !AWorks.isEmpty())
        FWorks->DeleteRecords(AWorks);
}

bool TCalcsFormModel::CanEditCell(TTlmField *AField)
{
    // Depends on the current row of FWorks: calculated works are closed to editing, custom ones
    // open in the three fields below.
    if (!FWorks || FWorks->Cur().isEmpty() || FWorks->Kind()->Value() != cdkCustom)
        return false;
    return AField == FWorks->Work() || AField == FWorks->CustomWork() || AField == FWorks->Money();
}

// ---------------------------------------------------------------- paying

TMoney CalcOwedMoney(TCustomCalcsTable *ACalcs, const TID &ACalc)
{
    // The result is negative while money is still to be paid out: 7000 accrued and nothing sent
    // gives -7000, and 0 means settled.
    TTableReadLock lock(ACalcs);
    if (!ACalcs->Locate(ACalc))
        throw Exception(QStringLiteral("Record not found"));
    // A booking of a used advance only mirrors its accrual, so paying it separately is refused.
    if (ACalcs->IsUsedPrepay()->Value())
        throw Exception(QStringLiteral("Нельзя изменить запись об использовании аванса"));
    return ACalcs->MoneySent()->Value() - ACalcs->Money()->Value();
}

TID PayCalc(TCustomCalcsTable *ACalcs, const TID &ACalc, TCustomCashboxTable *AFund,
            TTlmRefField *ACalcField, const TMoneyTransaction &ATransaction)
{
    // Called for its checks, not its result: a missing record or an advance booking throws before
    // anything is written.
    CalcOwedMoney(ACalcs, ACalc);
    TID payment;
    // The payment and the new MoneySent belong together; a failure in either step must not leave
    // the other one saved.
    RunAtomicTransaction(ACalcs->DataBase(), etpNormal, [&] {
        {
            TTableUpdateLock update(AFund, false);
            payment = AFund->AddPayment(ATransaction);
            // The new payment is located again so that the link to the calculation goes into the
            // right record. ACalcField has to be a field of AFund.
            if (!AFund->Locate(payment))
                throw Exception(QStringLiteral("Record not found"));
            AFund->Edit();
            ACalcField->SetValue(ACalc);
            AFund->Post();
        }
        TTableUpdateLock update(ACalcs, false);
        if (!ACalcs->Locate(ACalc))
            throw Exception(QStringLiteral("Record not found"));
        ACalcs->Edit();
        // Money leaving the fund is negative, so subtracting it raises the sum sent: 0 - (-7000)
        // gives 7000, after which CalcOwedMoney returns 0 for an accrual of 7000.
        ACalcs->MoneySent()->SetValue(ACalcs->MoneySent()->Value() - ATransaction.Money);
        ACalcs->Post();
    });
    return payment;
}

TIDs CalcsWithTheirPrepayBookings(TCustomCalcsTable *ACalcs, const TIDs &AIDs)
{
    // The loop runs over AIDs while new IDs go into this copy, so added bookings are not searched
    // in turn.
    TIDs result = AIDs;
    TTableReadLock lock(ACalcs);
    for (const TID &id : AIDs) {
        // An ID without a record stays in the result; it just has no booking to add.
        if (!ACalcs->Locate(id))
            continue;
        const TID related = ACalcs->RelatedPrepayID()->Value();
        // A booking that was passed in itself, or is already added, is not listed twice.
        if (!related.isEmpty() && !result.contains(related))
            result.append(related);
    }
    return result;
}
