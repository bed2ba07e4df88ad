#pragma once
// Adding a database account from the login sheet: a name and where the
// database lives (only on this computer, or on the customer's own store);
// the new account then goes through the set-up wizard, takes the caption as
// its display name and gets the first transaction of its database.
#include "controls/layout/baWrappedForm.h"
#include "engine/storage/unTlmTableStorage.h"
#include "shell/unDataBaseAccounts.h"

class TRadioButtonsWrap;

class TAttachDataBaseForm : public TWrappedForm
{
public:
    TAttachDataBaseForm();
    TEditWrap *NameEdit() const { return FName; }
    TRadioButtonsWrap *Kind() const { return FKind; }
    // The account made by OK, nullptr before.
    TDataBaseAccount *Account() const { return FAccount; }

protected:
    void DoOK() override;

private:
    TEditWrap *FName = nullptr;
    TRadioButtonsWrap *FKind = nullptr;
    TDataBaseAccount *FAccount = nullptr;
};

// The dialog; true when it ended with OK (the account was added). A new
// account then runs the wizard: on finish the account takes the database
// caption and its first transaction is written.
bool AttachDataBaseFormExecute();
// The wizard's part for an added account: its display name and first
// transaction from the values.
void ApplyNewDataBaseValues(TDataBaseAccount *AAccount, const TTlmTableInitialValues &AValues);

// Installs the dialog for the login sheet and registers the administration
// section (database settings, modules, self-check, the plan progress).
void RegisterSetupForms();
