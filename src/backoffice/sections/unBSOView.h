#pragma once
// Two small money sections: the strict-report forms, kept for old databases
// (adding a numbered set, writing a form off by hand and taking that back),
// and the acquiring terminals' slips with their devices and the slip dialog.
#include "base/values/cuID.h"
#include "forms/edit/unEditForm.h"
#include "shell/unViews.h"

class TBSOTable;
class TPaymentsSubForm;

// Writes the form off: the user's employee, now, no money.
void CancelBSO(TBSOTable *ABSOs, const TID &AForm);
// Takes the write-off back: the employee, the mark, the time and the money
// cleared.
void RestoreBSO(TBSOTable *ABSOs, const TID &AForm);
// The command: a form used in an order is only warned about; otherwise the
// user is asked, and the form written off or taken back.
void ToggleBSOCancelled(TBSOTable *ABSOs, const TID &AForm);

class TBSOView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
};

class TCPOSCheckForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    using TSimpleEditForm::TSimpleEditForm;
    void Build(TTlmTable *ATable);
    TEditFormTabObject *PaymentsTab() const { return FPaymentsTab; }
    TPaymentsSubForm *PaymentsSubForm() const { return FPaymentsSubForm; }

private:
    void PaymentsTabShow();

    TEditFormTabObject *FPaymentsTab = nullptr;
    TPaymentsSubForm *FPaymentsSubForm = nullptr; // a child of the tab's panel
};

bool CPOSCheckFormExecuteAddEx(TAddFormParams &AParams);
bool CPOSCheckFormExecuteEdit(TEditFormParams &AParams);

class TCPOSView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
};

void RegisterBSOViews();
