#pragma once
// The main window: the program's only top-level window. It is always in one
// of four modes: the login sheet is shown, an account is being opened, a user
// works in an open database, or the program is ending. It owns the open
// database, the lock of its account folder, the views of the user session
// and the tabs (see unFacadeSheets.h); the user session's timers run here.
//
// Units: unMainForm.cpp (creation, modes, the opening and closing of a
// session), unMainFormTabs.cpp (tabs and pages), unMainFormTimers.cpp
// (timers, watches, restart and shutdown), unMainFormChrome.cpp (title bar,
// bars, status bar, commands, menus and styles). The steps that need no window
// (opening the database, finding the user, the rules of the timers) live in
// unAccountOpening and unMainFormRules.
#include "base/knots/cuNode.h"
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"
#include "engine/fields/unTlmTypes.h"
#include "shell/main/unFacadeSheets.h"
#include "shell/main/unMainFormRules.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QToolButton;
class TAccountLock;
class TButtonsControl;
class TDataBaseAccount;
class TItfObject;
class TDemoPanel;
class TMainBar;
class TMainCommands;
class TMainStatusBar;
class TMainTabBar;
class TNewVersionCheck;
class TNotifyItems;
class TTitleBar;
class TTlmDataBase;
class TTlmTable;
class TViewsContainer;
class ITabFormMatrix;

enum TAppMode { amLogin, amLoading, amWorking, amTerminating };
enum TNeedRestartReason { nrrNone, nrrUserPasswordOrRightsChanged };

class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    // FormCreate: the widgets, commands and timers; the mode is decided by
    // Start (the batch compaction never makes the window).
    explicit TMainForm(QWidget *AParent = nullptr);
    // FormDestroy.
    ~TMainForm() override;

    // The login mode at start: the window takes the screen and shows the
    // login sheet.
    void Start();

    TAppMode AppMode() const { return FAppMode; }
    const QString &ApplicationTitle() const { return FApplicationTitle; }
    TTlmDataBase *DataBase() const { return FDataBase.get(); }
    TViewsContainer *ViewsContainer() const { return FViewsContainer.get(); }
    TNotifyItems *NotifyItems() const { return FNotifyItems.get(); }
    // The strip at the right edge of the pages; views add their boxes to its
    // horizontal layout.
    QWidget *RightEdge() const { return FRightEdge; }
    TDataBaseAccount *Account() const { return FAccount; }
    const TID &OwnedByUser() const { return FOwnedByUser; }
    TNeedRestartReason NeedRestartReason() const { return FNeedRestartReason; }
    bool ForceClose() const { return FForceClose; }
    bool SkipExitConfirm() const { return FSkipExitConfirm; }
    TDateTime ApplicationStartWorkDateTime() const { return FApplicationStartWorkDateTime; }

    // ---- modes
    // The login sheet, with ALogin preselected when given.
    void SetLoginMode(const QString &ALogin = {});
    // Opens the account and starts work for the user (by login and password,
    // or by identifier); raises on failure, leaving the login mode.
    void TrySetWorkingMode(TDataBaseAccount *AAccount, const QString &ALogin,
                           const QString &APassword, const TID &AUser = {},
                           const TID &AOwnedByUser = {});
    void SetWorkingModeForCurrentUser(bool AGodMode, bool AGodModeUseUserRights,
                                      const TID &AOwnedByUser);
    // Ends the current user's session; false when a page, a view or the user
    // refused.
    bool CloseUserSession(bool AExitConfirm);
    void SetTerminatingMode();
    // Closes the session and shows the login sheet.
    void ReLogin(bool AExitConfirm);
    // The database caption and image into the account's settings and folder.
    void SaveDataBaseSymbolsLocal();

    // ---- tabs and pages (unMainFormTabs.cpp)
    TFacadeSheet *AddTabSheet(bool AActivate, bool ACheckTabsVisibility);
    TFacadeSheet *NeedTabSheet(bool ANewTab, bool ABkTab);
    TFacadeSheet *ActiveSheet() const { return FActiveSheet; }
    TFacadeForm *ActiveTabForm() const { return FActiveTabForm; }
    void SetActiveSheet(TFacadeSheet *ASheet);
    void SetActiveTabForm(TFacadeForm *AForm);
    int GetSheetCount() const;
    TFacadeSheet *GetSheets(int AIndex) const;
    void ClearTabsAndForms(bool AKeepWhatsNew);
    // What the start-page sheets call when the user picks a section.
    void NavigateToItem(bool ANewTab, bool AAllowEditFormExecute, const TID &AID,
                        const TID &ATunedTable, TViewItem *AItem, bool ABkTab);
    // A new tab with the table's section grid, AID selected when given;
    // raises when the table has no section or the user may not read it.
    QWidget *ShowTable(TTlmTable *ATable, const TID &AID, const QString &ACaption = {},
                       const TViewFieldToShowProc &AFieldToShow = {});
    // A new tab with the table's section grid limited to the records AIDs.
    QWidget *ShowTableFiltered(TTlmTable *ATable, const TIDs &AIDs, const QString &ACaption = {},
                               const TViewFieldToShowProc &AFieldToShow = {});
    // The table's section item; raises as ShowTable does.
    TViewItem *ShowTableItem(TTlmTable *ATable) const;
    bool ShowInMatrix(TTlmTable *ATable, const TID &AID, const TID &AItem, bool ANewTab,
                      bool ABkTab, bool AAllowEditFormExecute);
    ITabFormMatrix *ShowMatrix(bool ANewTab, bool ABkTab);
    void UpdateNavigationButtons();
    void UpdateStatusText();
    // Ctrl+Tab and Ctrl+Shift+Tab: the next or previous tab, wrapping.
    void ActivateNextTab(bool AForward);
    // The tab commands.
    void NewTab();
    void CloseActiveTab();
    void CloseTabs(bool AOnlyRight);
    // A sheet is being freed: its tab leaves the strip.
    void SheetDestroying(TFacadeSheet *ASheet);
    // The sheet's page or caption changed: its tab follows; an active sheet
    // shows the page.
    void SheetFormApplied(TFacadeSheet *ASheet);
    // The area the pages take.
    QWidget *PageArea() const { return FPageArea; }
    TMainTabBar *Tabs() const { return FTabs; }
    QToolButton *AddTabButton() const { return FAddTabButton; }
    // The reused pages (made on first use, kept by the window).
    QWidget *UserSheet();

    // ---- timers, restart and shutdown (unMainFormTimers.cpp)
    QTimer &FirstTimer() { return FTmFirst; }
    QTimer &OftenTimer() { return FTmOften; }
    QTimer &SeldomTimer() { return FTmSeldom; }
    void tmFirstTimer();
    void tmOftenTimer();
    void tmSeldomTimer();
    // Starts the version check of a local account in the background; the
    // answer comes back to NewVersionChecked. Returns at once.
    void CheckNewVersion();
    bool NewVersionCheckRunning() const;
    void Restart(bool ASkipExitConfirm, const QString &AParams);
    void lbModulesChangedClick();
    void lbNewVersionFoundClick();
    void lbResetOwnedByUserClick();
    void NewVersionChecked(bool AFound, const QString &AVersion);
    // The text of the modules-changed and new-version bars (empty: hidden).
    QString ModulesChangedText() const;
    QString NewVersionFoundText() const;
    // Whether the sheet is changing the user's own password (the user watch
    // then lets the change pass).
    void SetPasswordChanging(bool AValue) { FPasswordChanging = AValue; }

    // ---- chrome (unMainFormChrome.cpp): the title bar, the bars, the status
    // bar, the commands and menus, the styles
    TTitleBar *TitleBar() const;
    TMainStatusBar *MainStatusBar() const;
    TMainCommands *Commands() const;
    TDemoPanel *DemoPanel() const;
    // The main button: its menu under it while the button stays hot.
    void btMainClick();
    void btDemoAddOwnDatabaseClick();
    // After the settings changed: the style-dependent colours and the active
    // page's own settings change.
    void SettingsChange();
    // After the style changed: the title bar, the navigation pictures, the
    // style-dependent colours and the session's windows.
    void StyleChanged();
    // The title bar's colours for the style and the activity, the maximise
    // picture and the window's frame.
    void UpdateFormTitleAttribs();
    void UpdateUserButton();
    void UpdateTitle();

    // The commands.
    QAction *acNewTab = nullptr;
    QAction *acCloseTab = nullptr;
    QAction *acCloseOtherTabs = nullptr;
    QAction *acCloseRightTabs = nullptr;
    QAction *acPrevForm = nullptr;
    QAction *acNextForm = nullptr;
    // The pictures of the back and forward commands in the 16-pixel list.
    static constexpr int NavigationBackImage = 159;
    static constexpr int NavigationForwardImage = 160;
    QAction *acNextTab = nullptr;
    QAction *acPrevTab = nullptr;
    QMenu *pmTabs = nullptr;

Q_SIGNALS:
    // The mode changed (title bar and menus follow).
    void AppModeChanged();

protected:
    void changeEvent(QEvent *AEvent) override;
    void paintEvent(QPaintEvent *AEvent) override;
    void closeEvent(QCloseEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void CreateCommands();
    // The account selected on the active login sheet; nullptr when none.
    TDataBaseAccount *LoginSelectedAccount() const;
    // The commands of the about and what's-new pages and of the connection
    // dialog follow whether their units are installed.
    void InstallPageCommandHooks();
    void CreateWidgets();
    void UpdateCommandsForMode();
    void CreateChrome();
    void DestroyChrome();
    void UpdateChromeForMode();
    void PersonsTableNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1,
                            NativeInt AParam2);
    void LayoutPages();
    void ShowTabForm(QWidget *AForm);
    void HideTabForm(QWidget *AForm);
    void TabChanged(int AIndex);
    void TabCloseRequested(int AIndex);
    void TabsContextMenu(const QPoint &APos);
    void UpdateTabsPopup();
    void ShowBars();
    void ReleaseDataBase();
    void ListenToTables(bool AListen);
    void UsersTableNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1,
                          NativeInt AParam2);
    void ModulesTableNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1,
                            NativeInt AParam2);
    void TunedTablesNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1,
                           NativeInt AParam2);
    void TakeUserSnapshot();
    void PostActivePage(bool &AResult);
    // The blurred picture of the window between two sessions of a user.
    void ShowFormImage();
    void RaiseFormImage();
    void FreeFormImage();
    void SaveFormImage();

    TAppMode FAppMode = amLogin;
    // The product's name, or the re-branding folder's title.
    QString FApplicationTitle;
    TDateTime FApplicationStartWorkDateTime = 0;
    TID FOwnedByUser;
    TDateTime FToday = 0;
    int FMinutes = -1;
    TDataBaseAccount *FAccount = nullptr;
    std::unique_ptr<TTlmDataBase> FDataBase;
    std::unique_ptr<TAccountLock> FDataBaseLock;
    std::unique_ptr<TNotifyItems> FNotifyItems;
    std::unique_ptr<TViewsContainer> FViewsContainer;
    std::unique_ptr<TNewVersionCheck> FVersionCheck;
    bool FDownloadUpdatesExecuted = false;
    TNeedRestartReason FNeedRestartReason = nrrNone;
    bool FForceClose = false;
    bool FSkipExitConfirm = false;
    // The session is being opened again for the user of the one before (the
    // modules changed): what a login asks (a cash count) is not asked.
    bool FSessionReopening = false;
    bool FPasswordChanging = false;
    bool FListening = false;
    // The user's record at the start of work, compared by the user watch.
    TUserDataSnapshot FUserData;
    QString FGeneralValueEnabledModules;
    QString FModulesChangedText;
    QString FNewVersionFoundText;

    // tabs
    TFacadeSheet *FActiveSheet = nullptr;
    TFacadeForm *FActiveTabForm = nullptr;
    int FTabChangeLockCount = 0;
    std::unique_ptr<TNode> FSheets; // owns the sheets
    QPointer<QWidget> FUserSheetSubForm;

    // widgets
    QWidget *FTabsPanel = nullptr;
    QWidget *FRightEdge = nullptr;
    TMainTabBar *FTabs = nullptr;
    QToolButton *FAddTabButton = nullptr;
    QWidget *FPageArea = nullptr;
    TButtonsControl *FNavigation = nullptr;
    QLabel *FBar = nullptr; // the modules-changed, new-version and owned-by-user bar
    TTitleBar *FTitleBar = nullptr;
    TMainStatusBar *FStatusBar = nullptr;
    TMainCommands *FCommands = nullptr;
    TDemoPanel *FDemoPanel = nullptr;
    TMainBar *FLowLevelBar = nullptr;
    QObject *FWheelFilter = nullptr;
    QPointer<QLabel> FFormImagePanel;

    std::function<void(const std::exception_ptr &)> FOldExceptionHandler;
    QTimer FTmFirst;
    QTimer FTmOften;
    QTimer FTmSeldom;
};

// The main window of the run; nullptr before it is made and after it is freed.
TMainForm *MainForm();
