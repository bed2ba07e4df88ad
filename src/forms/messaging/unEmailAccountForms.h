#pragma once
// The SMTP accounts of the e-mail channel: the wizard that makes an account
// from a login (the server and port preset by the login's domain) and the
// account window (the password set through its own dialog and shown only as
// asterisks).
//
//   if (EmailAccountWizardFormExecute(login, password, from, port, host, name))
//       AppendAccount(...);
//   accounts->SetAddFormExecute(&EmailAccountFormExecuteAdd);
#include "forms/edit/unEditForm.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class TComEdit;
class TEditWrap;
class TEmailAccountsTable;
class TWizard;
class TWizardPage;

class TEmailAccountWizardForm : public QDialog
{
    Q_OBJECT
public:
    explicit TEmailAccountWizardForm(QWidget *AParent = nullptr);

    // Leaving the first page: "Нужно указать логин" without a login; a login
    // with an at sign becomes the sender address and its domain may preset
    // the server and port; an empty sender address receives the login.
    void LeaveLoginPage();
    // Leaving the server page: "Нужно указать почтовый сервер SMTP" without a
    // server; a port that is no integer is refused.
    void LeaveServerPage();
    // A preset server sets its port (another leaves it); the Google hint
    // shows only for its server.
    void HostChosen(const QString &AHost);

    TWizard *Wizard() const { return FWizard; }
    TWizardPage *Pages(int AIndex) const { return FPages[AIndex]; }
    QLineEdit *edLogin = nullptr;
    TComEdit *edPassword = nullptr;
    QLineEdit *edFromName = nullptr;
    QLineEdit *edFromEmail = nullptr;
    QComboBox *cbHost = nullptr;
    QLineEdit *edPort = nullptr;
    QLabel *lbGoogleHint = nullptr;

private:
    TWizard *FWizard = nullptr;
    TWizardPage *FPages[4] = {};
};

// Shows the wizard with the values (the port as text); true when it was
// finished, the values then the user's.
bool EmailAccountWizardFormExecute(QString &ALogin, QString &APassword, QString &AFromEmail,
                                   int &APort, QString &AHost, QString &AFromName);
// Tests answer in place of the window: the function gets the filled wizard
// and returns whether it is finished.
void SetEmailAccountWizardAnswer(std::function<bool(TEmailAccountWizardForm &AForm)> AAnswer);

class TEmailAccountForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    using TSimpleEditForm::TSimpleEditForm;
    void Build(TEmailAccountsTable *ATable);

    // The stored password the window holds; setting it redraws the
    // asterisks and marks the window changed.
    const QString &PasswordString() const { return FPasswordString; }
    void SetPasswordString(const QString &AValue);
    TEditWrap *PasswordEdit() const { return FPassword; }
    // "Установить пароль...".
    void SetPasswordClick();

protected:
    void DoShowValues(bool AIsRecordCopy) override;
    void DoApplyValues() override;

private:
    void ShowAsterisks();

    TEmailAccountsTable *FTable = nullptr;
    TEditWrap *FPassword = nullptr;
    QString FPasswordString;
};

bool EmailAccountFormExecuteAdd(TAddFormParams &AParams);
bool EmailAccountFormExecuteEdit(TEditFormParams &AParams);
