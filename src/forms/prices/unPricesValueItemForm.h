#pragma once
// The condition dialog: one special condition of a tariff, its captions
// following the unit of the priced field.
#include "controls/layout/baWrappedForm.h"
#include "forms/prices/unPricesValueItemRules.h"

#include <array>

class TPricesValueItemForm : public TWrappedForm
{
public:
    // Shows AItem's values; AItem changes only on OK.
    TPricesValueItemForm(const QString &ACaption, TPriceFieldMode AMode,
                         TPricesTableValueItem *AItem);

    // What the controls hold now.
    TPricesValueItemInput Input() const;
    void SetInput(const TPricesValueItemInput &AInput);
    const TPricesValueItemPanels &Panels() const { return FPanels; }
    TEditWrap *FormulaEdit() const { return FFormula; }
    // Opens the formula editor on the formula edit's text.
    void EditFormula();

protected:
    void DoOK() override;

private:
    TCustomWrap *ControlOf(TPricesValueItemControl AControl) const;

    TPriceFieldMode FMode;
    TPricesTableValueItem *FItem;
    TPricesValueItemPanels FPanels;
    std::array<TCheckBoxWrap *, 8> FWeekIgnored{};
    std::array<TCheckBoxWrap *, 8> FWeekUsed{};
    TEditWrap *FPieceFrom = nullptr;
    TEditWrap *FPieceTo = nullptr;
    TComboBoxEditableWrap *FFromHour = nullptr;
    TComboBoxEditableWrap *FToHour = nullptr;
    TEditWrap *FMoreThanPieces = nullptr;
    TEditWrap *FThPiece = nullptr;
    TLabelWrap *FFormulaLabel = nullptr;
    TEditWrap *FFormula = nullptr;
    TEditWrap *FValue = nullptr;
    TComboBoxFixedWrap *FValueMode = nullptr;
    TRadioButtonWrap *FAllPieces = nullptr;
    TRadioButtonWrap *FNextPieces = nullptr;
    TComboBoxFixedWrap *FApplyMode = nullptr;
    TComboBoxFixedWrap *FNext = nullptr;
};

// Edits one condition; true when the dialog closed with OK.
bool PricesValueItemFormExecute(const QString &ACaption, TPriceFieldMode AMode,
                                TPricesTableValueItem *AItem);
