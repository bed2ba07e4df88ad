#pragma once
// The basic settings of the fiscal register on this computer: the register
// kind (program-wide settings) and the receipt options (the account's
// "State.ini"). Closing it otherwise than by OK after a change of the kind or
// of a check box asks whether to save; edits of the texts and the tax rate
// alone are dropped without a question.
#include "controls/layout/baWrappedForm.h"
#include "money/unCashRegister.h"

#include <functional>

class TCashRegisterSettingsForm : public TWrappedForm
{
public:
    TCashRegisterSettingsForm();

    TComboBoxFixedWrap *KindBox() const { return FKind; }
    TCheckBoxWrap *PrintUserBox() const { return FPrintUser; }
    TEditWrap *PrefixEdit() const { return FPrefix; }
    TEditWrap *SuffixEdit() const { return FSuffix; }
    TCheckBoxWrap *PrintContactBox() const { return FPrintContact; }
    TCheckBoxWrap *PrintINNBox() const { return FPrintINN; }
    TCheckBoxWrap *PrintOrderKeyBox() const { return FPrintOrderKey; }
    TCheckBoxWrap *InvoiceAsCardBox() const { return FInvoiceAsCard; }
    TComboBoxFixedWrap *TaxTypeBox() const { return FTaxType; }
    // Where the virtual register keeps its journal, shown while it is chosen.
    TLabelWrap *JournalLabel() const { return FJournal; }
    bool Changed() const { return FChanged; }
    bool Applyed() const { return FApplyed; }

    // Stores the kind through the bridge and the receipt options.
    void Save();
    // The question before leaving changed values (tests answer it).
    std::function<int(const QString &AMessage)> PromptSaveOnExit;

protected:
    void DoShow() override;
    void DoOK() override;
    void DoCloseQuery(bool &ACanClose) override;

private:
    void ShowValues();

    void UpdateJournal();

    TComboBoxFixedWrap *FKind = nullptr;
    TLabelWrap *FJournal = nullptr;
    TCheckBoxWrap *FPrintUser = nullptr;
    TEditWrap *FPrefix = nullptr;
    TEditWrap *FSuffix = nullptr;
    TCheckBoxWrap *FPrintContact = nullptr;
    TCheckBoxWrap *FPrintINN = nullptr;
    TCheckBoxWrap *FPrintOrderKey = nullptr;
    TCheckBoxWrap *FInvoiceAsCard = nullptr;
    TComboBoxFixedWrap *FTaxType = nullptr;
    bool FChanged = false;
    bool FApplyed = false;
    bool FShowing = false;
};

// The register kinds as the dialog lists them, by their number.
QStringList CashRegisterKindCaptions();

// Shows the dialog; true when its values were saved.
bool CashRegisterSettingsFormExecute();
