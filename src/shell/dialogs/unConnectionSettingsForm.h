#pragma once
// The connection of a shared account to its store, "Параметры подключения к
// …": on the maker's store the protocol; on the customer's own store the
// kind of store (ETP, FTP, Yandex.Disk, a folder of the local network, the
// command scripts on a web server) with its settings and a connection test
// (TClientConnectionPanel); and the interval of the check for other users'
// changes. Everything goes to the account's "State.ini".
//
//   if (ConnectionSettingsFormExecute(account))
//       …   // the account's connection was set
#include "controls/widgets/baPlatform.h"
#include "sync/unClientConnection.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TClientConnectionPanel;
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
    // a number raises (on OK it reads as the kind's default port).
    TClientConnectionSettings ClientSettings(bool AForTest) const;

    QTabWidget *Pages() const { return FPages; }
    QWidget *BrinmoorPage() const { return FBrinmoorPage; }
    QWidget *ClientPage() const { return FClientPage; }
    TClientConnectionPanel *ClientPanel() const { return FClient; }
    QRadioButton *ProtocolButton(int AIndex) const { return FProtocol[AIndex]; }
    QComboBox *ServiceBox() const;
    QLineEdit *ETPURL() const;
    QLineEdit *ETPPort() const;
    QLineEdit *ETPAccount() const;
    QLineEdit *ETPPassword() const;
    QLineEdit *FTPHost() const;
    QLineEdit *FTPAccount() const;
    QLineEdit *FTPPassword() const;
    QLineEdit *YDToken() const;
    QLineEdit *YDPath() const;
    QLineEdit *FolderPath() const;
    QLineEdit *Interval() const { return FInterval; }
    QPushButton *OKButton() const { return FOK; }
    QPushButton *TestButton() const;
    QWidget *ServicePanel(int AIndex) const;

private:
    void EditChanged();

    TDataBaseAccount *FAccount;
    QTabWidget *FPages = nullptr;
    QWidget *FBrinmoorPage = nullptr;
    QWidget *FClientPage = nullptr;
    QRadioButton *FProtocol[4] = {};
    TClientConnectionPanel *FClient = nullptr;
    QLineEdit *FInterval = nullptr;
    QPushButton *FOK = nullptr;
};

// Refuses a local account with "Параметры подключения можно настроить только
// для сетевого ключа. Данный ключ является локальным"; otherwise the dialog,
// true on OK. Logs "ConnectionSettingsFormExecute".
bool ConnectionSettingsFormExecute(TDataBaseAccount *AAccount);
// Installs the dialog as the main window's connection dialog (at start).
void RegisterConnectionSettingsForm();
