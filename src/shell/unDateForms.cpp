/*
 * Builds and runs two modal dialogs, one for a single date and one for a date or a period. The
 * constructors fill the edits from the caller's values, DoOK parses them into result fields, and
 * the Execute functions copy those results out once ShowModal returns mrOk. The forms are locals
 * there, so the results must be copied before the function returns.
 */
#include "unDateForms.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/values/cuFormatSettings.h"
#include "base/values/cuLocalization.h"
#include "controls/widgets/baComEdit.h"
#include "unFieldRows.h"

const QString PeriodFinishBeforeStartMessage =
    QStringLiteral("Дата окончания периода должна быть позже или равна дате начала");

namespace {

constexpr TLocalizedString sOnDate{u"On date", u"На дату"};
constexpr TLocalizedString sOnPeriod{u"On period", u"За период"};

QString DateText(TDateTime ADate)
{
    // Zero stands for "no date", so the edit starts empty instead of showing day zero.
    return ADate == 0 ? QString() : DateToText(ADate);
}

} // namespace

TDateForm::TDateForm(const QString &ACaption, const QString &APrompt, TDateTime ADate)
    : TWrappedForm(ACaption, 370, 320, wfoLargePaddings)
{
    Wrapper()->AddLabel(APrompt, woWidthFull);
    FDate = AddDateEdit(Wrapper(), {});
    FDate->SetValue(DateText(ADate));
    SetInitialControl(FDate);
    AddFooterWithOKCancelButtons();
}

void TDateForm::DoOK()
{
    FResult = TextToDate(FDate->Value());
}

TDatePeriodForm::TDatePeriodForm(const QString &ACaption, const TDatePeriod &APeriod)
    : TWrappedForm(ACaption, 370, 320, wfoLargePaddings)
{
    FMode = Wrapper()->AddRadioButtons(
        {LoadLocalizedString(sOnDate), LoadLocalizedString(sOnPeriod)}, {0, 1}, 1);
    // The dialog opens in date mode even when APeriod spans several days; the finish is still
    // filled in below, ready for mode 1.
    FMode->SetSelectedValue(0);
    FFrom = AddDateEdit(Wrapper(), {});
    FFrom->SetValue(DateText(APeriod.Start));
    TLabelWrap *dash = Wrapper()->AddLabel(QStringLiteral("–"), woContinuesRow);
    dash->SetVisibleDependent(FMode, 1);
    FTo = AddDateEdit(Wrapper(), {}, woContinuesRow);
    FTo->SetValue(DateText(APeriod.Finish));
    FTo->SetVisibleDependent(FMode, 1);
    SetInitialControl(FFrom);
    AddFooterWithOKCancelButtons();
}

void TDatePeriodForm::DoOK()
{
    const bool isPeriod = FMode->SelectedValue() == 1;
    const TDateTime start = TextToDate(FFrom->Value());
    TDateTime finish = start;
    if (isPeriod) {
        finish = TextToDate(FTo->Value());
        // Checked before the fields are assigned, so a refusal keeps the previous result. 5 May to
        // 3 May throws; equal dates pass as a one-day period.
        if (start > finish)
            throw Exception(PeriodFinishBeforeStartMessage);
    }
    FIsPeriod = isPeriod;
    FResult = {start, finish};
}

bool DateFormExecute(const QString &ACaption, const QString &APrompt, TDateTime &ADate)
{
    LogInfo(QStringLiteral("DateFormExecute.Begin"));
    TDateForm form(ACaption, APrompt, ADate);
    const bool result = form.ShowModal() == mrOk;
    if (result)
        ADate = form.Date();
    LogInfo(QStringLiteral("DateFormExecute.End %1 %2").arg(result ? 1 : 0).arg(DateToStr(ADate)));
    return result;
}

bool DatePeriodFormExecute(const QString &ACaption, bool &AIsPeriod, TDatePeriod &APeriod)
{
    LogInfo(QStringLiteral("DatePeriodFormExecute"));
    TDatePeriodForm form(ACaption, APeriod);
    if (form.ShowModal() != mrOk)
        return false;
    AIsPeriod = form.IsPeriod();
    APeriod = form.Period();
    return true;
}

bool DatePeriodFormExecute(const QString &ACaption, TDatePeriod &APeriod)
{
    bool isPeriod = false;
    // The chosen mode is dropped: a single date comes back with Start equal to Finish.
    return DatePeriodFormExecute(ACaption, isPeriod, APeriod);
}
