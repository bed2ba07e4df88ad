#pragma once
// The agreements section and the agreement dialog: number and date, the
// contractor (a client, or a partner when the agreement is a partner's), the
// state, printing by the agreements' templates, and the orders, invoices and
// acts of the agreement.
#include "forms/edit/unEditForm.h"
#include "shell/unViews.h"

class TRadioButtonsWrap;

class TAgreementForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    using TSimpleEditForm::TSimpleEditForm;
    void Build(TTlmTable *ATable, bool AContractorIsPartner);
    bool ContractorIsPartner() const { return FContractorIsPartner; }
    TCustomWrap *Contractor() const { return FContractor; }
    // The sub-table tabs by caption (nullptr when not offered).
    TEditFormTabObject *TabByCaption(const QString &ACaption) const;

protected:
    void DoNewRecord() override;
    void DoShowValues(bool AIsRecordCopy) override;

private:
    void UpdateIcon();

    TCustomWrap *FNumber = nullptr;
    TCustomWrap *FDate = nullptr;
    TRadioButtonsWrap *FState = nullptr;
    bool FContractorIsPartner = false;
    TCustomWrap *FContractor = nullptr;
};

// The agreement dialog as the executors open it, and whether the contractor
// row is the partner's.
bool AgreementContractorIsPartner(const TAddFormParams &AParams);
bool AgreementContractorIsPartner(const TEditFormParams &AParams);
bool AgreementFormExecuteAdd(TAddFormParams &AParams);
bool AgreementFormExecuteEdit(TEditFormParams &AParams);

class TAgreementsView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
};

void RegisterAgreementsView();
