/*
 * Asks for a discount, either a fixed amount or a percent with its mode and scope. The starting
 * values come in as one struct from which the constructor fills the controls; on OK the form
 * passes the raw texts and choices through ApplyDiscountRead into its own copy. The execute
 * function then hands back to the caller only the fields that belong to the chosen kind.
 */
#include "forms/prices/unApplyDiscountForm.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/values/cuFormatSettings.h"
#include "base/values/cuMoneyText.h"
#include "controls/widgets/baComEdit.h"
#include "shell/unGlobal.h"

#include <QRadioButton>

QString ApplyDiscountSummText(TMoney ASumm)
{
    return ASumm == TMoney() ? QString() : CurrToDisplayStr(ASumm, false, false);
}

QString ApplyDiscountPercentText(int APercent)
{
    return APercent == 0 ? QString() : QString::number(APercent);
}

void ApplyDiscountRead(bool AFixed, const QString &ASummText, const QString &APercentText,
                       int AMode, int AScope, TApplyDiscountValues &AValues)
{
    if (AFixed) {
        // The text is converted before any field is written, so a conversion that throws leaves
        // AValues as it was. The percent branch keeps the same order.
        const TMoney summ = TextToCurr(ASummText);
        AValues.Fixed = true;
        AValues.Summ = summ;
        // Percent, Mode and Scope keep their earlier values for a fixed amount, just as Summ does
        // for a percent.
        return;
    }
    const int percent = TextToInt(APercentText);
    AValues.Fixed = false;
    AValues.Percent = percent;
    AValues.Mode = AMode;
    AValues.Scope = AScope;
}

TApplyDiscountForm::TApplyDiscountForm(const TApplyDiscountValues &AValues)
    : TWrappedForm(QStringLiteral("Применение скидки"), 420, 440), FValues(AValues)
{
    if (Global())
        SetCaptionImage(Global()->iml16(), 140);
    // The session's currency text goes first; the one from the format settings stands in when it
    // is empty.
    const QString &sessionCurrency = ApplicationSession()->CurrencyString();
    const QString currency =
        sessionCurrency.isEmpty() ? FormatSettings().CurrencyString : sessionCurrency;
    FRb1 = Wrapper()->AddRadioButton(QStringLiteral("Фиксированная"));
    FEd1 = Wrapper()->AddEdit(QString(), {}, currency);
    FEd1->Edit()->setAlignment(Qt::AlignRight);
    FEd1->SetWidth(120);
    // The edit follows its radio button, so only the chosen kind can be typed. The percent edit,
    // both groups and their labels follow FRb2 in the same way.
    FEd1->SetEnabledDependent(FRb1, true);
    FRb2 = Wrapper()->AddRadioButton(QStringLiteral("Скидка-процент"));
    FEd2 = Wrapper()->AddEdit(QString(), {}, QStringLiteral("%"));
    FEd2->Edit()->setAlignment(Qt::AlignRight);
    FEd2->SetWidth(120);
    FEd2->SetEnabledDependent(FRb2, true);
    TLabelWrap *modeLabel = Wrapper()->AddLabel(QStringLiteral("Способ применения"));
    modeLabel->SetEnabledDependent(FRb2, true);
    FRg1 = Wrapper()->AddRadioButtons({QStringLiteral("Выставить указанную скидку"),
                                       QStringLiteral("Прибавить к существующим скидкам")},
                                      {0, 1}, 1);
    FRg1->SetEnabledDependent(FRb2, true);
    TLabelWrap *scopeLabel = Wrapper()->AddLabel(QStringLiteral("Область применения"));
    scopeLabel->SetEnabledDependent(FRb2, true);
    FRg2 = Wrapper()->AddRadioButtons(
        {QStringLiteral("Только для основных позиций"), QStringLiteral("Для всех позиций")},
        {0, 1}, 1);
    FRg2->SetEnabledDependent(FRb2, true);
    FRg1->SetSelectedValue(0);
    FRg2->SetSelectedValue(0);
    AddFooterWithOKCancelButtons();

    // Only the edit of the incoming kind is filled. With Fixed false and Percent 10 the percent
    // edit starts with "10" and the amount edit stays empty.
    if (AValues.Fixed) {
        FRb1->SetChecked(true);
        FEd1->SetValue(ApplyDiscountSummText(AValues.Summ));
        SetInitialControl(FEd1);
    } else {
        FRb2->SetChecked(true);
        FEd2->SetValue(ApplyDiscountPercentText(AValues.Percent));
        SetInitialControl(FEd2);
    }
}

void TApplyDiscountForm::DoOK()
{
    ApplyDiscountRead(FRb1->Checked(), FEd1->Value(), FEd2->Value(), FRg1->SelectedValue(),
                      FRg2->SelectedValue(), FValues);
}

bool ApplyDiscountFormExecute(bool &AFixed, TMoney &ASumm, int &APercent, int &AScope,
                              int &AMode)
{
    LogInfo(QStringLiteral("ApplyDiscountFormExecute"));
    // The struct has Mode before Scope, while the parameters come as AScope, AMode. Both are int,
    // so swapping them here would compile without a word.
    TApplyDiscountValues values{AFixed, ASumm, APercent, AMode, AScope};
    TApplyDiscountForm form(values);
    if (form.ShowModal() != mrOk)
        return false;
    const TApplyDiscountValues &result = form.Values();
    AFixed = result.Fixed;
    // Opened with a percent of 5 and answered with a fixed 100, the caller gets AFixed true and
    // ASumm 100 while APercent stays 5.
    if (result.Fixed) {
        ASumm = result.Summ;
    } else {
        APercent = result.Percent;
        AMode = result.Mode;
        AScope = result.Scope;
    }
    return true;
}
