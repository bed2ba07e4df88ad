#pragma once
// The SMTP accounts of the e-mail channel: the wizard that makes an account
// from a login (the server and port preset by the login's domain) and the
// account window (the password set through its own dialog and shown only as
// asterisks).
//
//   if (EmailAccountWizardFormExecute(login, password, from, port, host, name, tls))
//       AppendAccount(...);
//   accounts->SetAddFormExecute(&EmailAccountFormExecuteAdd);
#include "forms/edit/unEditForm.h"
#include "messaging/unEmailThread.h"

#include <QDialog>

#include <functional>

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
    // server; a port that is no integer is refused. Then the settings are
    // tried on the server (connection, its security, the login); when that
    // fails the user reads why and chooses whether to go on with them
    // (No stays on the page).
    void LeaveServerPage();
    // A preset server sets its port (another leaves it) and the security
    // its port needs; the Google hint shows only for its server.
    void HostChosen(const QString &AHost);
    // The security a port needs while the user has not chosen one: 465 the
    // implicit one (TLS from the start), any other the explicit one
    // (STARTTLS).
    void PortChanged();
    // The account's "TLS" value chosen (0 to 3, as the accounts' field).
    int TLSValue() const;
    void SetTLSValue(int AValue);
    // The account the wizard's values make.
    TEmailAccount Account() const;

    // The try of the settings (EmailConnectionError unless a test stands in;
    // empty restores it).
    static void SetConnectionTest(std::function<QString(const TEmailAccount &)> ATest);

    TWizard *Wizard() const { return FWizard; }
    TWizardPage *Pages(int AIndex) const { return FPages[AIndex]; }
    QLineEdit *edLogin = nullptr;
    TComEdit *edPassword = nullptr;
    QLineEdit *edFromName = nullptr;
    QLineEdit *edFromEmail = nullptr;
    QComboBox *cbHost = nullptr;
    QLineEdit *edPort = nullptr;
    QComboBox *cbTLS = nullptr;
    QLabel *lbGoogleHint = nullptr;

private:
    TWizard *FWizard = nullptr;
    TWizardPage *FPages[4] = {};
    // The user chose the security himself: ports no longer change it.
    bool FTLSChosen = false;
};

// Shows the wizard with the values (the port as text, ATLS the accounts'
// "TLS" value); true when it was finished, the values then the user's.
bool EmailAccountWizardFormExecute(QString &ALogin, QString &APassword, QString &AFromEmail,
                                   int &APort, QString &AHost, QString &AFromName, int &ATLS);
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
