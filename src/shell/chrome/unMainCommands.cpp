/*
 * Builds the commands of the main window as actions, arranges them in the main and user menus, and
 * carries out what they trigger. The constructor creates the actions first, then the menus that
 * show them, and ends in login mode with no hooks installed yet. A triggered command either calls
 * a hook of the window, looked up at that moment, or one of the handlers here. UpdateVisibility
 * derives what is shown from the login mode and the installed hooks, so it has to run again after
 * either changes. Plug-in items join the main menu at its first opening, while login items are
 * rebuilt at every opening of the user menu.
 */
#include "unMainCommands.h"

#include "base/files/cuAtomicFile.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "controls/images/baImageList.h"
#include "controls/widgets/baActions.h"
#include "controls/widgets/baPlatform.h"
#include "controls/widgets/baShellUtils.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableReference.h"
#include "model/rights/unUsersTable.h"
#include "shell/plugins/unPlugins.h"
#include "shell/settings/unSettingsForm.h"
#include "shell/unGlobal.h"
#include "shell/unUserSessionForms.h"
#include "shell/unWebLinks.h"
#include "unMainStyles.h"
#include "unMainTitleRules.h"

#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QPixmap>
#include <QWheelEvent>

namespace {

// The captions, English and Russian.
constexpr TLocalizedString sConnectionSettings{u"Connection Settings...",
                                               u"Параметры подключения..."};
// An ampersand in a caption marks the letter that picks the item from the keyboard and is not
// shown itself.
constexpr TLocalizedString sSettings{u"Se&ttings...", u"&Настройки..."};
constexpr TLocalizedString sShowInactual{u"Show Inactual Records",
                                         u"Показывать неактуальные записи"};
constexpr TLocalizedString sPluginsPath{u"Open Plugins Path", u"Открыть папку с плагинами"};
constexpr TLocalizedString sLowLevel{u"Service Mode", u"Служебный режим"};
constexpr TLocalizedString sDataPath{u"Open Data Path", u"Открыть папку с данными"};
constexpr TLocalizedString sLog{u"Program Log", u"Журнал работы программы"};
constexpr TLocalizedString sHelp{u"Contents", u"Справка"};
constexpr TLocalizedString sWhatsNew{u"What's New", u"Что нового"};
constexpr TLocalizedString sProgramPage{u"Program Page", u"Страница программы в интернете"};
constexpr TLocalizedString sAbout{u"About", u"&О программе"};
constexpr TLocalizedString sProfile{u"Profile", u"Профиль"};
constexpr TLocalizedString sChangeUser{u"Change User", u"Сменить пользователя"};
constexpr TLocalizedString sRestart{u"Restart", u"Перезапустить программу"};
constexpr TLocalizedString sExit{u"Exit", u"В&ыход"};
constexpr TLocalizedString sTools{u"Tools", u"Служебные"};
constexpr TLocalizedString sHelpMenu{u"&Help", u"&Справка"};

// Gives an empty icon for a missing list or an index outside it, so the default index -1 of
// NewAction simply means no picture.
QIcon ListIcon(TImageList *AList, int AIndex)
{
    if (!AList || AIndex < 0 || AIndex >= AList->Count())
        return QIcon();
    return QIcon(QPixmap::fromImage(AList->Image(AIndex)));
}

} // namespace

TMainCommands::TMainCommands(QObject *AOwner) : QObject(AOwner)
{
    // The path is joined without a separator, so WorkPath has to end with one. With no global
    // object the path stays empty and PluginsPathExecute does nothing until SetPluginsPath is
    // called.
    if (TGlobal *global = Global())
        FPluginsPath = global->WorkPath() + QStringLiteral("Plugins/");
    CreateActions();
    CreateMainMenu();
    CreateUserMenu();
    // Comes last because it sets the visibility of actions that have to exist by then. FHooks is
    // still empty here, so commands that depend on a hook stay hidden until the window calls
    // HooksChanged.
    SetLoginMode(true);
}

// The menus are members and go first, taking the plug-in and login items they own with them. The
// commands are children of this object and are deleted afterwards by QObject; a menu does not
// delete actions it merely shows.
TMainCommands::~TMainCommands() = default;

// Makes an action owned by this object. The object name is the command's own identifier,
// independent of the language of the caption.
TCustomAction *TMainCommands::NewAction(const char *AName, const QString &ACaption,
                                        const QKeySequence &AShortcut, int AImageIndex)
{
    auto *action = new TCustomAction(ACaption, this);
    action->setObjectName(QString::fromLatin1(AName));
    action->setShortcut(AShortcut);
    // The short cut works whichever window of the application is active, provided the action has
    // been added to some widget; the window takes the list for that from Actions.
    action->setShortcutContext(Qt::ApplicationShortcut);
    action->SetImageIndex(AImageIndex);
    if (TGlobal *global = Global())
        action->setIcon(ListIcon(global->iml40(), AImageIndex));
    return action;
}

void TMainCommands::CreateActions()
{
    auto text = [](const TLocalizedString &A) { return LoadLocalizedString(A); };
    acConnectionSettings =
        NewAction("acConnectionSettings", text(sConnectionSettings), {}, 18);
    acSettings = NewAction("acSettings", text(sSettings), {}, 18);
    acShowInactualRecords = NewAction("acShowInactualRecords", text(sShowInactual));
    acShowInactualRecords->setCheckable(true);
    // setChecked does not emit triggered, so taking over the saved setting does not run
    // ShowInactualRecordsExecute.
    acShowInactualRecords->setChecked(GlobalSettings().ShowDeletedRecords);
    acPluginsPath = NewAction("acPluginsPath", text(sPluginsPath), {}, 38);
    acLowLevel = NewAction("acLowLevel", text(sLowLevel),
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
    acLowLevel->setCheckable(true);
    acDataPath = NewAction("acDataPath", text(sDataPath),
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), 38);
    acLog = NewAction("acLog", text(sLog), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), 16);
    acUpdgradeDataBase = NewAction("acUpdgradeDataBase", QStringLiteral("Updgrade DataBase"),
                                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q));
    acHelp = NewAction("acHelp", text(sHelp), QKeySequence(Qt::Key_F1), 50);
    acWhatsNew = NewAction("acWhatsNew", text(sWhatsNew));
    acProgramPage = NewAction("acProgramPage", text(sProgramPage), {}, 50);
    acAbout = NewAction("acAbout", text(sAbout));
    acUserProfile = NewAction("acUserProfile", text(sProfile));
    acChangeUser = NewAction("acChangeUser", text(sChangeUser), {}, 20);
    acRestart = NewAction("acRestart", text(sRestart), {}, 9);
    acExit = NewAction("acExit", text(sExit));
    // The user menu shows the small pictures.
    if (TGlobal *global = Global()) {
        // Replaces the picture NewAction took from iml40 with one from iml16.
        acUserProfile->setIcon(ListIcon(global->iml16(), 3));
        acChangeUser->setIcon(ListIcon(global->iml16(), 20));
    }

    // An action group is exclusive by default: checking one style unchecks the other three, which
    // StyleClick relies on.
    auto *styles = new QActionGroup(this);
    const char *const names[4] = {"acStyleClassic", "acStyleSilver", "acStyleGray", "acStyleDark"};
    for (int i = 0; i < 4; ++i) {
        // The index gives both the key and the picture: i = 2 is Ctrl+Alt+3 with image 89. The
        // same index is the value stored in GlobalSettings().Style, so the order of the names must
        // not change.
        acStyles[size_t(i)] = NewAction(names[i], MainStyleCaption(i),
                                        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key(Qt::Key_1 + i)),
                                        87 + i);
        acStyles[size_t(i)]->setIcon(MainStyleIcon(i));
        acStyles[size_t(i)]->setCheckable(true);
        styles->addAction(acStyles[size_t(i)]);
        connect(acStyles[size_t(i)], &QAction::triggered, this, [this, i] { StyleClick(i); });
    }
    // A stored style outside the range is brought to the nearest end, for example 7 to 3 and -1 to
    // 0, so the array access below stays in bounds.
    const int style = qBound(0, GlobalSettings().Style, 3);
    acStyles[size_t(style)]->setChecked(true);

    // Connects a command to a hook given as a pointer to a member of TMainCommandHooks. The hook
    // is read when the command is triggered, not now, so the window may install or replace it
    // later without connecting again. ALog is kept as a bare pointer and must therefore be a
    // string literal; null logs nothing.
    auto hook = [this](QAction *AAction, const char *ALog, std::function<void()> TMainCommandHooks::*AHook) {
        connect(AAction, &QAction::triggered, this, [this, ALog, AHook] {
            if (ALog)
                LogInfo(QString::fromLatin1(ALog));
            if (FHooks.*AHook)
                Guarded(FHooks.*AHook);
        });
    };
    hook(acConnectionSettings, nullptr, &TMainCommandHooks::ConnectionSettings);
    hook(acWhatsNew, "MainForm.WhatsNewExecute", &TMainCommandHooks::WhatsNew);
    hook(acAbout, "MainForm.AboutExecute", &TMainCommandHooks::About);
    hook(acUserProfile, nullptr, &TMainCommandHooks::UserProfile);
    hook(acRestart, "MainForm.RestartExecute", &TMainCommandHooks::Restart);
    hook(acExit, "MainForm.ExitExecute", &TMainCommandHooks::Exit);

    connect(acSettings, &QAction::triggered, this,
            [] { Guarded([] { SettingsFormExecuteEx(false); }); });
    connect(acShowInactualRecords, &QAction::triggered, this,
            &TMainCommands::ShowInactualRecordsExecute);
    connect(acPluginsPath, &QAction::triggered, this, &TMainCommands::PluginsPathExecute);
    connect(acLowLevel, &QAction::triggered, this, &TMainCommands::LowLevelExecute);
    connect(acDataPath, &QAction::triggered, this, &TMainCommands::DataPathExecute);
    connect(acLog, &QAction::triggered, this, [] {
        LogInfo(QStringLiteral("MainForm.LogExecute"));
        if (TGlobal *global = Global())
            Guarded([global] { OpenDocument(global->LogFileName()); });
    });
    connect(acUpdgradeDataBase, &QAction::triggered, this, &TMainCommands::UpgradeDataBaseExecute);
    connect(acHelp, &QAction::triggered, this, [] {
        LogInfo(QStringLiteral("MainForm.HelpExecute"));
        Guarded([] { OpenWebLink(GetHelpURL(QString())); });
    });
    connect(acProgramPage, &QAction::triggered, this, [] {
        LogInfo(QStringLiteral("MainForm.ProgramPageExecute"));
        Guarded([] { OpenWebLink(MakerServiceSettings().ProductURL); });
    });
    // The empty login means no particular user was chosen; the items built in UserMenuAboutToShow
    // pass theirs.
    connect(acChangeUser, &QAction::triggered, this,
            [this] { ChangeUser(QString(), "MainForm.ChangeUserExecute"); });
}

// Lists the fixed commands and the styles. Plug-in items, login items and the window's new-tab
// command are not included.
QList<QAction *> TMainCommands::Actions() const
{
    QList<QAction *> actions = {acConnectionSettings, acSettings, acShowInactualRecords,
                                acPluginsPath,        acLowLevel, acDataPath,
                                acLog,                acUpdgradeDataBase, acHelp,
                                acWhatsNew,           acProgramPage, acAbout,
                                acUserProfile,        acChangeUser, acRestart,
                                acExit};
    for (TCustomAction *style : acStyles)
        actions.append(style);
    return actions;
}

void TMainCommands::CreateMainMenu()
{
    // The menu has no parent widget, so the unique pointer is its only owner.
    FMainMenu = std::make_unique<QMenu>();
    FMainMenu->setObjectName(QStringLiteral("pmMain"));
    QMenu *menu = FMainMenu.get();
    // This separator is the first entry until SetNewTabAction puts the new-tab command above it.
    // QMenu by default hides leading, trailing and doubled separators, so hidden commands leave no
    // stray lines here or further down.
    menu->addSeparator();
    menu->addAction(acConnectionSettings);
    menu->addSeparator();
    menu->addAction(acSettings);
    FStyleMenu = menu->addMenu(QStringLiteral("Стиль"));
    FStyleMenu->setObjectName(QStringLiteral("miStyle"));
    for (TCustomAction *style : acStyles)
        FStyleMenu->addAction(style);
    menu->addAction(acShowInactualRecords);
    miPluginsFirst = menu->addSeparator();
    miPluginsFirst->setObjectName(QStringLiteral("miPluginsFirst"));
    menu->addSeparator();
    FToolsMenu = menu->addMenu(LoadLocalizedString(sTools));
    FToolsMenu->setObjectName(QStringLiteral("miTools"));
    FToolsMenu->addAction(acLowLevel);
    FToolsMenu->addSeparator();
    FToolsMenu->addAction(acDataPath);
    FToolsMenu->addAction(acPluginsPath);
    FToolsMenu->addSeparator();
    FToolsMenu->addAction(acLog);
    FToolsMenu->addAction(acUpdgradeDataBase);
    menu->addSeparator();
    FHelpMenu = menu->addMenu(LoadLocalizedString(sHelpMenu));
    FHelpMenu->setObjectName(QStringLiteral("miHelp"));
    FHelpMenu->addAction(acProgramPage);
    FHelpMenu->addAction(acHelp);
    FHelpMenu->addAction(acWhatsNew);
    FHelpMenu->addAction(acAbout);
    menu->addSeparator();
    menu->addAction(acRestart);
    menu->addAction(acExit);
    connect(menu, &QMenu::aboutToShow, this, &TMainCommands::MainMenuAboutToShow);
}

void TMainCommands::CreateUserMenu()
{
    FUserMenu = std::make_unique<QMenu>();
    FUserMenu->setObjectName(QStringLiteral("pmUser"));
    FUserMenu->addAction(acUserProfile);
    FUserMenu->addSeparator();
    FUserMenu->addAction(acChangeUser);
    // Login items are appended at the end of the menu, which places them below this separator.
    miUsersFirst = FUserMenu->addSeparator();
    miUsersFirst->setObjectName(QStringLiteral("miUsersFirst"));
    connect(FUserMenu.get(), &QMenu::aboutToShow, this, &TMainCommands::UserMenuAboutToShow);
}

void TMainCommands::SetNewTabAction(QAction *AAction)
{
    // Inserting before a null action appends, which covers an empty menu. The menu does not take
    // ownership, so the caller has to keep the action alive.
    QList<QAction *> items = FMainMenu->actions();
    FMainMenu->insertAction(items.isEmpty() ? nullptr : items.first(), AAction);
}

void TMainCommands::HooksChanged()
{
    UpdateVisibility();
}

// The mode is stored before the service mode is switched off, so whatever LowLevelExecute sets off
// already sees the new mode. The visibility is worked out last, from the final state.
void TMainCommands::SetLoginMode(bool ALogin)
{
    FLoginMode = ALogin;
    if (ALogin)
        SwitchOffLowLevel();
    UpdateVisibility();
}

void TMainCommands::UpdateVisibility()
{
    const bool working = !FLoginMode;
    acConnectionSettings->setVisible(FLoginMode && FHooks.ConnectionSettings);
    // Without an AccountSelected hook there is nothing to ask, and the command counts as enabled.
    acConnectionSettings->setEnabled(!FHooks.AccountSelected || FHooks.AccountSelected());
    acShowInactualRecords->setVisible(working);
    acSettings->setVisible(working);
    // Both hooks are required because ChangeUser returns without effect if either is missing.
    acChangeUser->setVisible(working && FHooks.CloseUserSession && FHooks.SetLoginMode);
    acUserProfile->setVisible(bool(FHooks.UserProfile));
    // Disabled rather than hidden in login mode; a disabled action does not answer its short cut
    // either.
    acLowLevel->setEnabled(working);
    acUpdgradeDataBase->setVisible(false);
    acWhatsNew->setVisible(bool(FHooks.WhatsNew));
    acAbout->setVisible(bool(FHooks.About));
    acRestart->setVisible(bool(FHooks.Restart));
    acExit->setVisible(bool(FHooks.Exit));
    const bool webLinks = ApplicationSession()->ShowWebLinks();
    acHelp->setVisible(webLinks);
    acProgramPage->setVisible(webLinks);
    // Only the plug-in items that need a database follow the mode; the other plug-in items stay
    // visible in login mode too.
    for (QAction *item : FPluginDataBaseItems)
        item->setVisible(working);
}

void TMainCommands::MainMenuAboutToShow()
{
    // The login sheet's selection may have changed since.
    acConnectionSettings->setEnabled(!FHooks.AccountSelected || FHooks.AccountSelected());
    if (Plugins().Loaded())
        return;
    {
        // The inner block ends the wait cursor as soon as loading is done, before the items are
        // added.
        TWaitCursor wait;
        Plugins().LoadPlugins(FPluginsPath);
    }
    AddPluginItems();
    // The new items are created visible. If the menu is first opened in login mode, this call
    // hides the database ones before they are seen.
    UpdateVisibility();
}

void TMainCommands::AddPluginItems()
{
    // Every item is inserted before the same action, the Tools submenu, so the items keep their
    // order: a plug-in with commands A and B followed by one with C gives A, B, C, Tools.
    QAction *before = FToolsMenu->menuAction();
    for (int p = 0; p < Plugins().PluginCount(); ++p) {
        TPlugin *plugin = Plugins().Plugins(p);
        for (int c = 0; c < plugin->CommandCount(); ++c) {
            TPluginCommand *command = plugin->Commands(c);
            auto *item = new QAction(command->Caption(), FMainMenu.get());
            // The handler keeps a plain pointer to the command, so the plug-in's commands must
            // live as long as the menu items.
            connect(item, &QAction::triggered, this, [command] {
                LogInfo(QStringLiteral("MainForm.PluginClick"));
                Guarded([command] { command->Execute(); });
            });
            FMainMenu->insertAction(before, item);
            FPluginItems.append(item);
            // Such an item is in both lists: FPluginItems holds all in order, FPluginDataBaseItems
            // only those UpdateVisibility switches. The menu owns the actions, not the lists.
            if (command->IsDataBaseCommand())
                FPluginDataBaseItems.append(item);
        }
    }
}

void TMainCommands::UserMenuAboutToShow()
{
    // Deleting an action also removes it from the menu, so no separate removal is needed. The list
    // is cleared right after, as it would otherwise hold dangling pointers.
    for (QAction *item : FUserItems)
        delete item;
    FUserItems.clear();
    QStringList logins;
    // When UsersTable is null or of another type the cast gives null, and the menu shows just its
    // fixed items.
    if (auto *users = dynamic_cast<TUsersTable *>(UsersTable)) {
        TTableReference reference(users);
        users->ForEachRead([&] { logins.append(users->Login()->Value()); },
                           TTlmTableForEachOptions(feoNoSetWaitCursor));
    }
    for (const QString &login : SortedLogins(logins)) {
        // The caption is escaped because QAction would take an ampersand in a login as a mnemonic
        // mark. The handler captures its own copy of the unescaped login, which is the one
        // ChangeUser needs.
        auto *item = new QAction(EscapeMnemonics(login), FUserMenu.get());
        connect(item, &QAction::triggered, this,
                [this, login] { ChangeUser(login, "MainForm.ChangeUserSp"); });
        FUserMenu->addAction(item);
        FUserItems.append(item);
    }
}

void TMainCommands::ChangeUser(const QString &ALogin, const char *ALogKey)
{
    LogInfo(QString::fromLatin1(ALogKey));
    if (!FHooks.CloseUserSession || !FHooks.SetLoginMode)
        return;
    // Capturing by reference is fine because Guarded runs the work before it returns. The login
    // sheet is shown only if the session really closed; a refusal leaves the user where they were.
    Guarded([&] {
        if (FHooks.CloseUserSession(false))
            FHooks.SetLoginMode(ALogin);
    });
}

void TMainCommands::StyleClick(int AStyle)
{
    // An edit window that refuses to close keeps the style as it is.
    if (!CloseUserSessionForms(false)) {
        // The group has already checked the clicked style by the time triggered arrives, so the
        // mark has to be moved back to the style in force. setChecked emits no triggered, hence no
        // second call of this method.
        acStyles[size_t(qBound(0, GlobalSettings().Style, 3))]->setChecked(true);
        return;
    }
    TWaitCursor wait;
    // Comes after the edit windows have agreed to close, so a refused style change leaves the
    // service mode alone.
    SwitchOffLowLevel();
    GlobalSettings().Style = AStyle;
    ApplyStyle(AStyle);
    acStyles[size_t(AStyle)]->setChecked(true);
    // An installed hook replaces the default refresh entirely: the window then has to update the
    // style-dependent images and the session's windows itself.
    if (FHooks.StyleChanged) {
        Guarded(FHooks.StyleChanged);
    } else {
        if (TGlobal *global = Global())
            global->UpdateStyleDependent();
        UpdateUserSessionFormsByStyleChange();
    }
}

void TMainCommands::SwitchOffLowLevel()
{
    // setChecked alone would only move the check mark, since triggered comes from a user's action.
    // The handler is therefore called directly, and it reads the mark that was just cleared.
    if (acLowLevel && acLowLevel->isChecked()) {
        acLowLevel->setChecked(false);
        LowLevelExecute();
    }
}

void TMainCommands::LowLevelExecute()
{
    // The log gets the mode before the change, so switching on writes 0;
    // ShowInactualRecordsExecute logs the new value instead.
    const bool before = ApplicationSession()->LowLevelMode();
    LogInfo(QStringLiteral("MainForm.LowLevel ") + (before ? u'1' : u'0'));
    TWaitCursor wait;
    // Qt toggles the check mark before triggered, so it already holds the wanted mode. The session
    // is updated first, so that the hook and the settings change after it find the new mode in
    // place.
    ApplicationSession()->SetLowLevelMode(acLowLevel->isChecked());
    if (FHooks.LowLevelChanged)
        FHooks.LowLevelChanged(acLowLevel->isChecked());
    RunSettingsChange();
}

void TMainCommands::ShowInactualRecordsExecute()
{
    const bool on = acShowInactualRecords->isChecked();
    LogInfo(QStringLiteral("MainForm.ShowInactualRecords ") + (on ? u'1' : u'0'));
    GlobalSettings().ShowDeletedRecords = on;
    RunSettingsChange();
}

void TMainCommands::DataPathExecute()
{
    LogInfo(QStringLiteral("MainForm.DataPathExecute"));
    // In login mode no database is open, so the folder comes from the account selected on the
    // login sheet. A missing hook and an empty answer are treated alike: nothing opens.
    const std::function<QString()> &folder =
        FLoginMode ? FHooks.SelectedAccountFolder : FHooks.DataBaseFolder;
    const QString path = folder ? folder() : QString();
    if (!path.isEmpty())
        Guarded([&] { OpenDocument(path); });
}

void TMainCommands::PluginsPathExecute()
{
    LogInfo(QStringLiteral("MainForm.PluginsPath"));
    if (FPluginsPath.isEmpty())
        return;
    Guarded([this] {
        MakeSharedPath(FPluginsPath);
        OpenDocument(FPluginsPath);
    });
}

void TMainCommands::UpgradeDataBaseExecute()
{
    auto *db = dynamic_cast<TTlmDataBase *>(ActiveDataBase());
    if (!db)
        return;
    Guarded([db] {
        TWaitCursor wait;
        db->BeginTransaction(etpNormal);
        db->LockLogging();
        db->UnlockLogging();
        db->EndTransaction();
    });
}

// Runs the work at once and keeps its exceptions from leaving a slot, which Qt's event loop does
// not support. The handler is called inside the catch block, while the exception is still the
// current one. An empty function would itself throw here, which is why callers test a hook first.
void TMainCommands::Guarded(const std::function<void()> &AWork)
{
    try {
        AWork();
    } catch (...) {
        ApplicationHandleException();
    }
}

// ---------------------------------------------------------------- wheel

bool TClosedComboWheelFilter::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // The check for a widget comes before the cast, since an application-wide filter also sees
    // events of plain objects. Returning true ends the event here; everything else goes on to its
    // receiver.
    if (AEvent->type() == QEvent::Wheel && AWatched->isWidgetType() &&
        IsClosedComboBox(static_cast<QWidget *>(AWatched)))
        return true;
    return QObject::eventFilter(AWatched, AEvent);
}
