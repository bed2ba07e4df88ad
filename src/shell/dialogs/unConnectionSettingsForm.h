#pragma once
// The connection of a shared account to its store, "Параметры подключения к
// …": on the maker's store the protocol; on the customer's own store the
// kind of store (ETP, FTP, Yandex.Disk, a folder of the local network) with
// its settings and a connection test; and the interval of the check for
// other users' changes. Everything goes to the account's "State.ini".
//
//   if (ConnectionSettingsFormExecute(account))
//       …   // the account's connection was set
#include "controls/widgets/baPlatform.h"
#include "sync/unClientConnection.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class TDataBaseAccount;

class TConnectionSettingsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TConnectionSettingsForm(TDataBaseAccount *AAccount, QWidget *AParent = nullptr);

    // Reads the account's settings into the controls (what showing does).
    void LoadSettings();
    // "Проверить подключение": a worker from the visible panel tested; the
    // report in an information box. Failures pass on.
    void TestConnection();
    // OK: the interval must be a whole number; everything is written.
    void ApplySettings();
    // The own-store settings the controls hold; AForTest: a port that is not
    // a number raises (on OK it reads as 51502).
    TClientConnectionSettings ClientSettings(bool AForTest) const;

    QTabWidget *Pages() const { return FPages; }
    QWidget *BrinmoorPage() const { return FBrinmoorPage; }
    QWidget *ClientPage() const { return FClientPage; }
    QRadioButton *ProtocolButton(int AIndex) const { return FProtocol[AIndex]; }
    QComboBox *ServiceBox() const { return FService; }
    QLineEdit *ETPURL() const { return FETPURL; }
    QLineEdit *ETPPort() const { return FETPPort; }
    QLineEdit *ETPAccount() const { return FETPAccount; }
    QLineEdit *ETPPassword() const { return FETPPassword; }
    QLineEdit *FTPHost() const { return FFTPHost; }
    QLineEdit *FTPAccount() const { return FFTPAccount; }
    QLineEdit *FTPPassword() const { return FFTPPassword; }
    QLineEdit *YDToken() const { return FYDToken; }
    QLineEdit *YDPath() const { return FYDPath; }
    QLineEdit *FolderPath() const { return FFolderPath; }
    QLineEdit *Interval() const { return FInterval; }
    QPushButton *OKButton() const { return FOK; }
    QPushButton *TestButton() const { return FTest; }
    QWidget *ServicePanel(int AIndex) const { return FPanels[AIndex]; }

private:
    void ServiceChanged();
    void EditChanged();
    void TokenButtonClick();
    void FolderButtonClick();

    TDataBaseAccount *FAccount;
    QTabWidget *FPages = nullptr;
    QWidget *FBrinmoorPage = nullptr;
    QWidget *FClientPage = nullptr;
    QRadioButton *FProtocol[4] = {};
    QComboBox *FService = nullptr;
    QWidget *FPanels[4] = {};
    QLineEdit *FETPURL = nullptr, *FETPPort = nullptr, *FETPAccount = nullptr,
              *FETPPassword = nullptr;
    QLineEdit *FFTPHost = nullptr, *FFTPPort = nullptr, *FFTPAccount = nullptr,
              *FFTPPassword = nullptr;
    QLineEdit *FYDToken = nullptr, *FYDPath = nullptr;
    QLineEdit *FFolderPath = nullptr;
    QLineEdit *FInterval = nullptr;
    QPushButton *FTest = nullptr;
    QPushButton *FOK = nullptr;
};

// Refuses a local account with "Параметры подключения можно настроить только
// для сетевого ключа. Данный ключ является локальным"; otherwise the dialog,
// true on OK. Logs "ConnectionSettingsFormExecute".
bool ConnectionSettingsFormExecute(TDataBaseAccount *AAccount);
// Installs the dialog as the main window's connection dialog (at start).
void RegisterConnectionSettingsForm();
