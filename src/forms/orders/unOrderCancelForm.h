#pragma once
// The question asked when an order is cancelled in the order dialog: whether
// a penalty is withheld (and how much), whether the order's strict-report
// forms are cancelled with it, and which form is issued for the penalty.
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"
#include "controls/layout/baWrappedForm.h"
#include "orders/form/unOrderFormRules.h"

struct TOrderCancelParams {
    TIDs FreeBSOs;       // the forms that may be issued for the penalty
    TID RecommendedBSO;  // proposed first
    TMoney Price;        // the order's price
    TMoney Received;     // paid, before and in the dialog
    TMoney Penalty;      // the proposed penalty
};

class TOrderCancelForm : public TWrappedForm
{
public:
    explicit TOrderCancelForm(const TOrderCancelParams &AParams);

    TCheckBoxWrap *PenaltyBox() const { return FPenalty; }
    TEditWrap *PenaltyEdit() const { return FPenaltyEdit; }
    TLabelWrap *PenaltyHint() const { return FHint; }
    TCheckBoxWrap *BackBSOBox() const { return FBackBSO; }
    TCheckBoxWrap *AddPenaltyBSOBox() const { return FAddPenaltyBSO; }
    TEditWrap *BSOEdit() const { return FBSOEdit; }
    TLabelWrap *PriceLabel() const { return FPrice; }
    TLabelWrap *ReceivedLabel() const { return FReceived; }
    const TOrderCancelResult &Result() const { return FResult; }
    const TID &BSO() const { return FBSO; }
    // The ellipsis of the form edit: the picker of the free forms.
    void SelectBSO();

protected:
    void DoOK() override;
    void DoShow() override;

private:
    TOrderCancelInput Input() const;
    void UpdateEnabled();
    void ShowBSO();

    TOrderCancelParams FParams;
    TID FBSO;
    bool FBSOModule = false;
    TOrderCancelResult FResult;
    TLabelWrap *FPrice = nullptr;
    TLabelWrap *FReceived = nullptr;
    TCheckBoxWrap *FPenalty = nullptr;
    TEditWrap *FPenaltyEdit = nullptr;
    TLabelWrap *FHint = nullptr;
    TCheckBoxWrap *FBackBSO = nullptr;
    TCheckBoxWrap *FAddPenaltyBSO = nullptr;
    TEditWrap *FBSOEdit = nullptr;
};

// True when confirmed, with the answer in AResult; a dialog closed otherwise
// leaves AResult as it was.
bool OrderCancelFormExecute(const TOrderCancelParams &AParams, TOrderCancelResult &AResult);
