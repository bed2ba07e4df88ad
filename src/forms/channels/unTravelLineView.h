#pragma once
// The channel-manager section (module 2048, order 9500): the sheet
// "Канал-менеджер" with the TravelLine account, the full resynchronisation and
// this workstation's switch of the automatic sync, and under it the grids of
// the room-type and service mapping. The view owns the synchroniser, feeds it
// the account (general values "32", "33", "34"), runs the import on the first
// timer and every five minutes on the workstations listed in value "31"
// (never while one runs or a modal window is open), shows a blinking icon in
// the status bar while an exchange runs, and shows the sync's errors in one
// window that does not block: a later error updates it and brings it up.
//
//   RegisterTravelLineView();   // once, at start
#include "shell/unTabFormInterfaces.h"
#include "shell/unViews.h"

#include <QWidget>

#include <memory>

#include <QPointer>

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class TMemoForm;
class TNotifyItem;
class TTravelLineSync;

class TTravelLineView : public TView
{
public:
    ~TTravelLineView() override;

    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
    void FirstTimer() override;
    void SeldomTimer() override;
    // An exchange under way is broken off.
    void Terminate() override;

    TTravelLineSync *Sync() const { return FSync.get(); }
    // The account of the general values into the synchroniser.
    void ApplySyncSettings();
    // Starts the import and returns at once (the network waits off the main
    // thread); nothing when an exchange runs already. An exception is logged
    // and shown.
    void ChannelManagerSync();
    // Whether this workstation is in the list of value "31".
    static bool MachineSyncEnabled();
    // The error window, while it is open.
    QDialog *ErrorWindow() const;

    // The view of the running session, nullptr without one (or without the
    // module).
    static TTravelLineView *Running();

private:
    // Whether a timer may start a run now: none runs, no modal window or
    // progress window is open.
    bool AutomaticRunAllowed() const;
    void SyncErrors(const QStringList &AErrors, bool AIsConnectionError);
    void SyncProgress(const QString &AStatus);

    std::unique_ptr<TTravelLineSync> FSync;
    TMemoForm *FErrorForm = nullptr; // valid while FErrorDialog lives
    QPointer<QDialog> FErrorDialog;
    TNotifyItem *FNotifyItem = nullptr;
};

class TTravelLineSubForm : public QWidget, public ITabForm
{
    Q_OBJECT
public:
    explicit TTravelLineSubForm(QWidget *AParent = nullptr);
    ~TTravelLineSubForm() override;

    bool GetFormShowing() override { return FFormShowing; }
    void SetFormShowing(bool AValue) override;

    QComboBox *cbService = nullptr;
    QLineEdit *edHotelCode = nullptr;
    QLineEdit *edUserName = nullptr;
    QLineEdit *edPassword = nullptr;
    QPushButton *btSetPassword = nullptr;
    QPushButton *btResync = nullptr;
    QCheckBox *cbRoomTypePrices = nullptr;
    QCheckBox *cbServicePrices = nullptr;
    QCheckBox *cbLivingParts = nullptr;
    QCheckBox *cbEnabled = nullptr;
    QLabel *im1 = nullptr;

    bool ReadOnly() const { return FReadOnly; }
    void ShowValues();
    void edHotelCodeExit();
    void edUserNameExit();
    void btSetPasswordClick();
    void cbEnabledClick();
    void cbResyncOptionClick();
    void btResyncClick();

private:
    void StoreValue(const QString &AKey, const QString &AValue);
    void Listen(bool AOn);

    bool FFormShowing = false;
    bool FReadOnly = false;
    int FLockCount = 0;
    bool FListening = false;
};

// The channel manager's public web site (the sheet's picture opens it).
QString TravelLineSiteURL();

// Registers the view (order 9500) and the chessboard's channel-manager
// command.
void RegisterTravelLineView();
