#pragma once
// The settings of an account's own store as a panel of controls: the kind of
// store ("Протокол": ETP, FTP, Yandex.Disk, a folder of the local network or
// the command scripts on a web server), the settings of the kind chosen and
// "Проверить подключение". The connection settings dialog and the dialog that
// adds a database account show it.
//
//   auto *panel = new TClientConnectionPanel(parent);
//   panel->SetSettings(settings);
//   …
//   const TClientConnectionSettings chosen = panel->Settings(false);
#include "sync/unClientConnection.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TClientConnectionPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TClientConnectionPanel(QWidget *AParent = nullptr);

    // The controls show the settings (the kind chosen, every group filled).
    void SetSettings(const TClientConnectionSettings &ASettings);
    // The settings the controls hold. AForTest: an ETP or FTP port that is
    // not a whole number raises (otherwise it reads as the default port).
    TClientConnectionSettings Settings(bool AForTest) const;
    TClientConnectionKind Kind() const;
    // The visible panel is filled enough to reach a store (texts as typed).
    bool Filled() const;
    // Connects to the store of the visible panel, stores and deletes a test
    // file and counts the data and transaction files, in the progress
    // window "Проверка подключения". The worker's failures pass on.
    TStoreConnectionCounts TestConnection() const;

    QComboBox *ServiceBox() const { return FService; }
    QWidget *ServicePanel(int AIndex) const { return FPanels[AIndex]; }
    QLineEdit *ETPURL() const { return FETPURL; }
    QLineEdit *ETPPort() const { return FETPPort; }
    QLineEdit *ETPAccount() const { return FETPAccount; }
    QLineEdit *ETPPassword() const { return FETPPassword; }
    QLineEdit *FTPHost() const { return FFTPHost; }
    QLineEdit *FTPPort() const { return FFTPPort; }
    QLineEdit *FTPDir() const { return FFTPDir; }
    QLineEdit *FTPAccount() const { return FFTPAccount; }
    QLineEdit *FTPPassword() const { return FFTPPassword; }
    QLineEdit *YDToken() const { return FYDToken; }
    QToolButton *YDTokenButton() const { return FYDTokenButton; }
    QLabel *YDNote() const { return FYDNote; }
    QLineEdit *YDPath() const { return FYDPath; }
    QLineEdit *FolderPath() const { return FFolderPath; }
    QLineEdit *HTTPLink() const { return FHTTPLink; }
    QLineEdit *HTTPDir() const { return FHTTPDir; }
    QPushButton *TestButton() const { return FTest; }

    // The items of the kind box, in their order.
    static constexpr int ServiceCount = 5;

Q_SIGNALS:
    // A kind was chosen or a text of the panels changed.
    void Changed();
    // "Проверить подключение" was pressed.
    void TestClicked();

private:
    void ServiceChanged();
    void TokenButtonClick();
    void FolderButtonClick();

    QComboBox *FService = nullptr;
    QWidget *FPanels[ServiceCount] = {};
    QLineEdit *FETPURL = nullptr, *FETPPort = nullptr, *FETPAccount = nullptr,
              *FETPPassword = nullptr;
    QLineEdit *FFTPHost = nullptr, *FFTPPort = nullptr, *FFTPDir = nullptr,
              *FFTPAccount = nullptr, *FFTPPassword = nullptr;
    QLineEdit *FYDToken = nullptr, *FYDPath = nullptr;
    QToolButton *FYDTokenButton = nullptr;
    QLabel *FYDNote = nullptr;
    QLineEdit *FFolderPath = nullptr;
    QLineEdit *FHTTPLink = nullptr, *FHTTPDir = nullptr;
    QPushButton *FTest = nullptr;
};
