#pragma once
// The order dialog's discount question: a fixed amount, or a percent set on
// or added to the line discounts, for the main positions or for all.
#include "base/values/cuMoney.h"
#include "controls/layout/baWrappedForm.h"

// What the dialog asks and answers.
struct TApplyDiscountValues {
    bool Fixed = true;
    TMoney Summ;
    int Percent = 0;
    int Mode = 0;  // 0 set the discount, 1 add it to the existing ones
    int Scope = 0; // 0 main positions only, 1 all positions
};

// The texts the two edits start with: the amount unless 0, the percent unless 0.
QString ApplyDiscountSummText(TMoney ASumm);
QString ApplyDiscountPercentText(int APercent);
// Reads the chosen edit into AValues (the fixed amount, or the percent with
// mode and scope); the conversion's EConvertError when the text does not read.
void ApplyDiscountRead(bool AFixed, const QString &ASummText, const QString &APercentText,
                       int AMode, int AScope, TApplyDiscountValues &AValues);

class TApplyDiscountForm : public TWrappedForm
{
public:
    explicit TApplyDiscountForm(const TApplyDiscountValues &AValues);
    const TApplyDiscountValues &Values() const { return FValues; }
    TRadioButtonWrap *FixedButton() const { return FRb1; }
    TRadioButtonWrap *PercentButton() const { return FRb2; }
    TEditWrap *SummEdit() const { return FEd1; }
    TEditWrap *PercentEdit() const { return FEd2; }
    TRadioButtonsWrap *ModeGroup() const { return FRg1; }
    TRadioButtonsWrap *ScopeGroup() const { return FRg2; }

protected:
    void DoOK() override;

private:
    TApplyDiscountValues FValues;
    TRadioButtonWrap *FRb1;
    TRadioButtonWrap *FRb2;
    TEditWrap *FEd1;
    TEditWrap *FEd2;
    TRadioButtonsWrap *FRg1;
    TRadioButtonsWrap *FRg2;
};

// True on OK: AFixed, and ASumm or APercent with AMode and AScope, take the
// answer; the mode and scope change only for a percent. Cancel changes nothing.
bool ApplyDiscountFormExecute(bool &AFixed, TMoney &ASumm, int &APercent, int &AScope,
                              int &AMode);
