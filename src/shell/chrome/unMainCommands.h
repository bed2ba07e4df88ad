#pragma once
// The commands of the main window and its two menus: the main menu behind
// the main button (a new tab, settings, styles, plug-ins, the service
// commands, help, restart and exit) and the user menu behind the user button
// (profile, change of user, the logins of the database). What a command does
// in the window itself (sheets, sessions) the window installs as hooks; a
// command whose hook is missing stays hidden. The tab commands are the
// window's own; it lends its new-tab command to the menu.
#include "controls/widgets/baActions.h"

#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>

#include <array>
#include <functional>

class TPluginCommand;

struct TMainCommandHooks {
    // The connection dialog of the account selected on the login sheet;
    // AccountSelected tells whether one is.
    std::function<void()> ConnectionSettings;
    std::function<bool()> AccountSelected;
    // The open database's folder, and the folder of the account selected on
    // the login sheet; empty for none.
    std::function<QString()> DataBaseFolder, SelectedAccountFolder;
    // The sheets of the what's-new page, the about page and the profile.
    std::function<void()> WhatsNew, About, UserProfile;
    // Ends the user's session (false: it was refused) and shows the login
    // sheet with a login.
    std::function<bool(bool AExitConfirm)> CloseUserSession;
    std::function<void(const QString &ALogin)> SetLoginMode;
    std::function<void()> Restart, Exit;
    // After a style was applied (the window's colours, the sheets, the
    // session's windows); after the low-level mode changed (its bar).
    std::function<void()> StyleChanged;
    std::function<void(bool AOn)> LowLevelChanged;
};

class TMainCommands : public QObject
{
    Q_OBJECT
public:
    explicit TMainCommands(QObject *AOwner = nullptr);
    ~TMainCommands() override;

    TMainCommandHooks &Hooks() { return FHooks; }
    // The commands' captions and visibility follow the hooks installed.
    void HooksChanged();

    // The folder of the plug-ins (the work folder's "Plugins/").
    const QString &PluginsPath() const { return FPluginsPath; }
    void SetPluginsPath(const QString &AValue) { FPluginsPath = AValue; }

    TCustomAction *acConnectionSettings, *acSettings, *acShowInactualRecords, *acPluginsPath,
        *acLowLevel, *acDataPath, *acLog, *acUpdgradeDataBase, *acHelp, *acWhatsNew,
        *acProgramPage, *acAbout, *acUserProfile, *acChangeUser, *acRestart, *acExit;
    std::array<TCustomAction *, 4> acStyles; // light, silver, blue, dark
    // Every command, for the window's short cuts.
    QList<QAction *> Actions() const;
    // The window's new-tab command, first in the main menu (the window keeps
    // its visibility).
    void SetNewTabAction(QAction *AAction);

    QMenu *MainMenu() const { return FMainMenu.get(); }
    QMenu *UserMenu() const { return FUserMenu.get(); }
    QMenu *ToolsMenu() const { return FToolsMenu; }
    QMenu *HelpMenu() const { return FHelpMenu; }
    QMenu *StyleMenu() const { return FStyleMenu; }
    // The items of the plug-ins' commands, in order.
    const QList<QAction *> &PluginItems() const { return FPluginItems; }

    // The login mode hides the commands that need a user (inactual records,
    // settings, change of user, the plug-ins' database commands),
    // disables the low-level mode and shows the connection settings; the
    // working mode does the opposite.
    void SetLoginMode(bool ALogin);
    bool LoginMode() const { return FLoginMode; }

    // pmMainPopup: at the first opening of the run the plug-ins are loaded
    // and get their items before "Служебные".
    void MainMenuAboutToShow();
    // pmUserPopup: the logins of the database, sorted, after the separator.
    void UserMenuAboutToShow();
    // Switches a checked low-level mode off (a session's end, a style).
    void SwitchOffLowLevel();

private:
    TCustomAction *NewAction(const char *AName, const QString &ACaption,
                             const QKeySequence &AShortcut = {}, int AImageIndex = -1);
    void CreateActions();
    void CreateMainMenu();
    void CreateUserMenu();
    void AddPluginItems();
    void UpdateVisibility();
    void StyleClick(int AStyle);
    void LowLevelExecute();
    void DataPathExecute();
    void PluginsPathExecute();
    void ShowInactualRecordsExecute();
    void ChangeUser(const QString &ALogin, const char *ALogKey);
    void UpgradeDataBaseExecute();
    static void Guarded(const std::function<void()> &AWork);

    TMainCommandHooks FHooks;
    QString FPluginsPath;
    bool FLoginMode = true;
    std::unique_ptr<QMenu> FMainMenu;
    std::unique_ptr<QMenu> FUserMenu;
    QMenu *FStyleMenu = nullptr;
    QMenu *FToolsMenu = nullptr;
    QMenu *FHelpMenu = nullptr;
    QAction *miPluginsFirst = nullptr;
    QAction *miUsersFirst = nullptr;
    QList<QAction *> FPluginItems;
    QList<QAction *> FPluginDataBaseItems;
    QList<QAction *> FUserItems;
};

// The application's message filter: the mouse wheel over a closed combo box
// is dropped, so turning it never changes the box's value.
class TClosedComboWheelFilter : public QObject
{
    Q_OBJECT
public:
    explicit TClosedComboWheelFilter(QObject *AOwner = nullptr) : QObject(AOwner) {}

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;
};
