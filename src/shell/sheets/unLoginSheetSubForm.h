#pragma once
// The login sheet: the page of the main window while nobody is logged in.
// The user picks a database account from the menu of accounts, types login
// and password and presses "Войти"; the sheet hands the three values to the
// main window through OnLogin, which opens the account and finds the user.
#include "base/knots/cuNode.h"
#include "shell/unTabFormInterfaces.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class TComEdit;
class TDataBaseAccount;
class TDataBaseAccounts;
class TIniFile;

using TLoginSheetSubFormLoginEvent =
    std::function<void(QObject *ASender, TDataBaseAccount *ADataBaseAccount,
                       const QString &ALogin, const QString &APassword)>;

// The accounts in the order of the menu: the list's order, the first (the
// built-in demo account) moved to the end when there are two or more.
QList<TDataBaseAccount *> LoginMenuAccounts(const TDataBaseAccounts &AAccounts);
// A remembered menu position outside the accounts becomes 0.
int LoginMenuPosition(int ARemembered, int ACount);
// The boxes for an account whose "UserName" is ARemembered: that login and an
// empty password, or, for no login or the default login of a new database,
// the default login and password.
void LoginBoxesForAccount(const QString &ARemembered, QString &ALogin, QString &APassword);
// The comma text of logins split strictly at commas.
QStringList SplitLoginList(const QString &AText);

class TLoginSheetSubForm : public QWidget, public ITabForm
{
    Q_OBJECT
public:
    explicit TLoginSheetSubForm(QWidget *AParent = nullptr);
    ~TLoginSheetSubForm() override;

    // With a login: it goes into the login box and the password box empties.
    void Initialize(const QString &ALogin);
    TDataBaseAccount *SelectedDataBaseAccount() const { return FSelected; }
    void SelectAccount(TDataBaseAccount *AAccount, bool ARemember);
    TLoginSheetSubFormLoginEvent OnLogin;
    // Focuses the password box once the sheet shows (errors ignored).
    void FocusPassword();

    // ITabForm
    bool GetFormShowing() override { return FFormShowing; }
    void SetFormShowing(bool AValue) override;

    // The controls (for tests and screenshots).
    QToolButton *DataBaseButton() const { return FDataBaseButton; }
    QMenu *DataBasesMenu() const { return FDataBasesMenu; }
    QLabel *AttachDataBaseLink() const { return FAttachDataBase; }
    TComEdit *LoginBox() const { return FLogin; }
    TComEdit *PasswordBox() const { return FPassword; }
    QPushButton *LoginButton() const { return FOK; }
    // The accounts of the menu, in order.
    QList<TDataBaseAccount *> MenuAccounts() const { return FMenuAccounts; }

    // Posts the login; it runs once the key handling is over.
    void PostLogin();
    // The login itself: the checks, then OnLogin with the button disabled.
    void Login();

protected:
    void resizeEvent(QResizeEvent *AEvent) override;
    void paintEvent(QPaintEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;
    void changeEvent(QEvent *AEvent) override;

private:
    void CreateControls();
    void ApplyStyleColors();
    void FillMenu(TDataBaseAccount *AChanged);
    void ShowSelected();
    void LayoutControls();
    void AccountsNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1,
                        NativeInt AParam2);
    void AttachDataBase();

    bool FFormShowing = false;
    bool FLoginPosted = false;
    TDataBaseAccount *FSelected = nullptr;
    QList<TDataBaseAccount *> FMenuAccounts;
    QWidget *FPanel = nullptr;
    QLabel *FLogo = nullptr;
    QToolButton *FDataBaseButton = nullptr;
    QMenu *FDataBasesMenu = nullptr;
    QAction *FAttachAction = nullptr;
    QLabel *FAttachDataBase = nullptr;
    TComEdit *FLogin = nullptr;
    TComEdit *FPassword = nullptr;
    QPushButton *FOK = nullptr;
    QLabel *FForgotPassword = nullptr;
    QLabel *FNoLogin = nullptr;
    QLabel *FHelp = nullptr;
    QLabel *FDemoLabel1 = nullptr;
    QLabel *FDemoLabel2 = nullptr;
    QLabel *FDemoImage1 = nullptr;
    QLabel *FDemoImage2 = nullptr;
    QLabel *FDemoHelp = nullptr;
};
