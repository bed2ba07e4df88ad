/*
 * Runs the main window through its login, loading, working and terminating modes and holds what a
 * user session owns: the account, its lock, the database, the views container and the tabs. A
 * login goes through TrySetWorkingMode, which locks and opens the account, and on to
 * SetWorkingModeForCurrentUser, which sets up the user, modules, views and timers.
 * CloseUserSession takes the same things down while the database can still be written, and ReLogin
 * follows it with SetLoginMode. The order of steps matters throughout: table listeners go before
 * the database, and the database before its lock. FForceClose is the shared switch that keeps a
 * close from being stopped by questions or failed edits.
 */
#include "shell/main/unMainForm.h"
#include "shell/unWebLinks.h"

#include "base/process/cuApplicationSession.h"
#include "base/net/cuDateTimeObject.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "controls/images/baImageList.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baButtonsControl.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmBlobFields.h"
#include "base/values/cuFormatSettings.h"
#include "base/files/cuAtomicFile.h"
#include "engine/services/unTriggerEvents.h"
#include "engine/storage/unTlmCompound.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/storage/unTlmTableStorage.h"
#include "engine/tables/unTemplates.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"
#include "model/rights/unUserSession.h"
#include "model/rights/unUsersTable.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unModuleDescriptors.h"
#include "model/persons/unEmployeesTables.h"
#include "model/settings/unTunedTables.h"
#include "shell/chrome/unMainBars.h"
#include "shell/chrome/unMainCommands.h"
#include "shell/main/unAccountLock.h"
#include "shell/main/unAccountOpening.h"
#include "shell/main/unMainFormHooks.h"
#include "shell/main/unMainFormRules.h"
#include "shell/main/unMainTabBar.h"
#include "shell/unDataBaseAccounts.h"
#include "shell/unGlobal.h"
#include "shell/unNotifyItems.h"
#include "shell/unTabFormInterfaces.h"
#include "shell/unUserSessionForms.h"
#include "shell/unViews.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// Set at the start of the constructor, so MainForm() answers while the commands and widgets are
// still being built. The destructor clears it only if it still points to the window being
// destroyed.
TMainForm *gMainForm = nullptr;

constexpr TLocalizedString sAlreadyOpened{
    u"This data base is already opened in another instance of the program on this computer.\r\n"
    u"If error repeat restart the computer.",
    u"Вход в эту базу данных уже выполнен в другой копии запущенной программы на этом "
    u"компьютере.\r\nЕсли ошибка повторяется, завершите процесс через Диспетчер задач либо "
    u"перезагрузите компьютер."};
constexpr TLocalizedString sExitQuestion{u"Exit?", u"Действительно выйти из программы?"};
constexpr TLocalizedString sConfirmation{u"Confirmation", u"Подтверждение"};
constexpr TLocalizedString sOwnedByUser{
    u"%1, you logged in to check the access rights of the user %2. Click here to return to "
    u"your account.",
    u"%1, вы вошли для проверки прав доступа пользователя %2. Нажмите здесь, чтобы вернуться "
    u"в свою учетную запись."};

// The action log's entries of a session.
constexpr int kActionLogin = 1;
constexpr int kActionLogout = 10;
// The cash-box reconciliation module.
constexpr int kModuleCashboxExam = 18;

// The cast is unchecked: UsersTable must really be a TUsersTable, and it gives null while the
// table pointer is null.
TUsersTable *MainUsers()
{
    return static_cast<TUsersTable *>(UsersTable);
}

} // namespace

TMainForm *MainForm()
{
    return gMainForm;
}

// ------------------------------------------------------------------ creation

TMainForm::TMainForm(QWidget *AParent) : QMainWindow(AParent), FSheets(std::make_unique<TNode>())
{
    gMainForm = this;
    setObjectName(QStringLiteral("MainForm"));
    setProperty("TellomarMainWindow", true);
    FApplicationTitle =
        ApplyRebranding(QCoreApplication::applicationDirPath() + QStringLiteral("/Vantor"),
                        ProductName);
    setWindowTitle(FApplicationTitle);
    // The commands come before the widgets, because CreateWidgets reads the text of acNewTab and
    // puts acPrevForm and acNextForm on the navigation buttons.
    CreateCommands();
    CreateWidgets();
    FToday = LocalDateToday();
    FNotifyItems = std::make_unique<TNotifyItems>();
    CreateChrome();

    // One second, six seconds and five minutes. The timers are only set up here;
    // SetWorkingModeForCurrentUser starts them, and SetLoginMode and CloseUserSession stop them.
    FTmFirst.setInterval(1000);
    FTmOften.setInterval(6000);
    FTmSeldom.setInterval(300000);
    connect(&FTmFirst, &QTimer::timeout, this, [this] { tmFirstTimer(); });
    connect(&FTmOften, &QTimer::timeout, this, [this] { tmOftenTimer(); });
    connect(&FTmSeldom, &QTimer::timeout, this, [this] { tmSeldomTimer(); });
    UpdateTitle();
    UpdateNavigationButtons();
    // Errors are logged and, unless the program is ending, shown.
    FOldExceptionHandler =
        SetApplicationExceptionHandler([this](const std::exception_ptr &AError) {
            QString text;
            try {
                std::rethrow_exception(AError);
            } catch (const std::exception &e) {
                LogException(e);
                text = ExceptionText(e);
            } catch (...) {
                LogError(QStringLiteral("Unknown exception"));
                text = QStringLiteral("Неизвестная ошибка");
            }
            // The mode is read when the error happens, not when the handler is installed. In
            // amTerminating the error stays in the log, so no message box holds up the end of the
            // program.
            if (FAppMode != amTerminating)
                ShowMessageBox(text, FApplicationTitle, MB_OK | MB_ICONERROR);
        });
}

// Takes down whatever is still there. After a normal close most steps find nothing left:
// ListenToTables returns at once when not listening, and resetting an empty pointer does nothing.
TMainForm::~TMainForm()
{
    LogInfo(QStringLiteral("MainForm.Destroy"));
    // A version check on its way is cancelled and its thread waited for.
    FVersionCheck.reset();
    // CloseUserSession needs the database, the views container and the command objects, so it runs
    // before they are released. FForceClose keeps a failed post or a question from ending it
    // early, as nobody could act on its false result here.
    if (FAppMode == amWorking) {
        // The window went without a close (a test, the end of the loop).
        FForceClose = true;
        CloseUserSession(false);
    }
    ClearTabsAndForms(false);
    ListenToTables(false);
    FViewsContainer.reset();
    FNotifyItems.reset();
    ReleaseDataBase();
    // The user sheet is reused and survives being replaced in a tab, so clearing the tabs does not
    // free it. Deleting null is harmless if it was not made.
    delete FUserSheetSubForm.data();
    DestroyChrome();
    // The installed handler captures this window, so the previous one has to be back before the
    // window is gone; otherwise a later error would call into a destroyed object.
    SetApplicationExceptionHandler(std::move(FOldExceptionHandler));
    if (gMainForm == this)
        gMainForm = nullptr;
}

void TMainForm::CreateWidgets()
{
    auto *client = new QWidget(this);
    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FTabsPanel = new QWidget(client);
    auto *tabsLayout = new QHBoxLayout(FTabsPanel);
    tabsLayout->setContentsMargins(4, 4, 4, 0);
    tabsLayout->setSpacing(2);
    FTabs = new TMainTabBar(FTabsPanel);
    tabsLayout->addWidget(FTabs, 0, Qt::AlignBottom);
    FAddTabButton = new QToolButton(FTabsPanel);
    FAddTabButton->setObjectName(QStringLiteral("btAddTab"));
    FAddTabButton->setText(QStringLiteral("+"));
    FAddTabButton->setAutoRaise(true);
    FAddTabButton->setToolTip(acNewTab->text());
    FAddTabButton->setVisible(false);
    connect(FAddTabButton, &QToolButton::clicked, this, [this] { NewTab(); });
    tabsLayout->addWidget(FAddTabButton, 0, Qt::AlignVCenter);
    tabsLayout->addStretch(1);
    layout->addWidget(FTabsPanel);
    FTabsPanel->setVisible(false);

    FBar = new QLabel(client);
    FBar->setObjectName(QStringLiteral("lbBar"));
    FBar->setWordWrap(true);
    FBar->setMargin(6);
    FBar->setAutoFillBackground(true);
    QPalette palette = FBar->palette();
    palette.setColor(QPalette::Window, QColor(0xD8, 0xF0, 0xD0));
    FBar->setPalette(palette);
    FBar->setCursor(Qt::PointingHandCursor);
    FBar->setVisible(false);
    // A QLabel has no click signal, so the mouse release is caught in eventFilter, which picks the
    // action that belongs to the text shown.
    FBar->installEventFilter(this);
    layout->addWidget(FBar);

    // The pages, and beside them at the right edge what views place there
    // (the chat).
    auto *pagesRow = new QHBoxLayout;
    pagesRow->setContentsMargins(0, 0, 0, 0);
    pagesRow->setSpacing(0);
    FPageArea = new QWidget(client);
    FPageArea->setObjectName(QStringLiteral("pnPages"));
    FPageArea->installEventFilter(this);
    // The stretch of 1 gives the page area all the width that the right edge does not ask for.
    // With nothing placed in it, the right edge takes no width.
    pagesRow->addWidget(FPageArea, 1);
    FRightEdge = new QWidget(client);
    FRightEdge->setObjectName(QStringLiteral("pnRightEdge"));
    auto *rightLayout = new QHBoxLayout(FRightEdge);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    pagesRow->addWidget(FRightEdge);
    layout->addLayout(pagesRow, 1);

    FNavigation = new TButtonsControl(FPageArea);
    FNavigation->setObjectName(QStringLiteral("bcNavigation"));
    FNavigation->SetOptions(bcoAutoWidth | bcoAutoHeight);
    // Without a painter the buttons would take no room and draw nothing.
    FNavigation->SetPainter(Global()->SmallButtonPainter);
    FNavigation->Buttons().AddAction(acPrevForm)->SetImageIndex(NavigationBackImage);
    FNavigation->Buttons().AddAction(acNextForm)->SetImageIndex(NavigationForwardImage);
    // The navigation buttons are a child of the page area but belong to no layout. They keep this
    // fixed place over the pages and are not moved when the area is resized.
    FNavigation->move(4, 4);
    FNavigation->setVisible(false);

    setCentralWidget(client);

    connect(FTabs, &QTabBar::currentChanged, this, [this](int AIndex) { TabChanged(AIndex); });
    connect(FTabs, &QTabBar::tabCloseRequested, this,
            [this](int AIndex) { TabCloseRequested(AIndex); });
    connect(FTabs, &TMainTabBar::TabContextMenuRequested, this,
            [this](const QPoint &APos) { TabsContextMenu(APos); });
}

void TMainForm::CreateCommands()
{
    // Builds one command owned by the window. The handler is copied into the slot's lambda, and
    // errors are caught there because an exception must not pass through Qt's signal delivery and
    // event loop.
    auto action = [this](const QString &AName, const QString &AText, const QKeySequence &AKey,
                         std::function<void()> AHandler) {
        auto *a = new QAction(AText, this);
        a->setObjectName(AName);
        if (!AKey.isEmpty()) {
            a->setShortcut(AKey);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        connect(a, &QAction::triggered, this, [AHandler] {
            try {
                AHandler();
            } catch (...) {
                ApplicationHandleException();
            }
        });
        // A shortcut works only while its action belongs to a widget. Adding it to the window
        // makes Ctrl+T or Alt+Left work although the command may be in no visible menu.
        addAction(a);
        return a;
    };
    acNewTab = action(QStringLiteral("acNewTab"), QStringLiteral("Новая вкладка"),
                      QKeySequence(Qt::CTRL | Qt::Key_T), [this] { NewTab(); });
    acCloseTab = action(QStringLiteral("acCloseTab"), QStringLiteral("Закрыть вкладку"),
                        QKeySequence(Qt::CTRL | Qt::Key_F4), [this] { CloseActiveTab(); });
    acCloseOtherTabs =
        action(QStringLiteral("acCloseOtherTabs"), QStringLiteral("Закрыть другие вкладки"), {},
               [this] { CloseTabs(false); });
    acCloseRightTabs =
        action(QStringLiteral("acCloseRightTabs"), QStringLiteral("Закрыть вкладки справа"), {},
               [this] { CloseTabs(true); });
    acPrevForm = action(QStringLiteral("acPrevForm"), QStringLiteral("Назад"),
                        QKeySequence(Qt::ALT | Qt::Key_Left), [this] {
                            if (FActiveSheet)
                                FActiveSheet->PrevForm();
                            // A step through the page's history can change whether another step
                            // back or forward is possible, so the buttons are refreshed after it.
                            UpdateNavigationButtons();
                        });
    acNextForm = action(QStringLiteral("acNextForm"), QStringLiteral("Вперед"),
                        QKeySequence(Qt::ALT | Qt::Key_Right), [this] {
                            if (FActiveSheet)
                                FActiveSheet->NextForm();
                            UpdateNavigationButtons();
                        });
    acPrevForm->setIcon(QIcon(QPixmap::fromImage(Global()->iml16()->Image(NavigationBackImage))));
    acNextForm->setIcon(
        QIcon(QPixmap::fromImage(Global()->iml16()->Image(NavigationForwardImage))));
    acNextTab = action(QStringLiteral("acNextTab"), QStringLiteral("Следующая вкладка"),
                       QKeySequence(Qt::CTRL | Qt::Key_Tab), [this] { ActivateNextTab(true); });
    // Qt reports Tab pressed with Shift as Key_Backtab, so a sequence with Key_Tab would not be
    // the usual match for Ctrl+Shift+Tab.
    acPrevTab = action(QStringLiteral("acPrevTab"), QStringLiteral("Предыдущая вкладка"),
                       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                       [this] { ActivateNextTab(false); });
    pmTabs = new QMenu(this);
    pmTabs->setObjectName(QStringLiteral("pmTabs"));
    pmTabs->addAction(acCloseTab);
    pmTabs->addAction(acCloseRightTabs);
    pmTabs->addAction(acCloseOtherTabs);
    connect(pmTabs, &QMenu::aboutToShow, this, [this] { UpdateTabsPopup(); });
}

void TMainForm::Start()
{
    // The available geometry leaves out the space taken by task bars and docks. Without a primary
    // screen the window keeps its default size.
    if (QScreen *screen = QApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    SetLoginMode();
}

void TMainForm::UpdateCommandsForMode()
{
    // Loading counts as working because SetWorkingModeForCurrentUser calls this while still in
    // amLoading and does not call it again after the change to amWorking; it only emits
    // AppModeChanged then.
    const bool working = FAppMode == amWorking || FAppMode == amLoading;
    // A new tab shows the sections sheet; without it there is no new tab.
    const bool newTab = working && FacadePageInstalled(fpkViews);
    acNewTab->setVisible(newTab);
    acNewTab->setEnabled(newTab);
    FAddTabButton->setVisible(newTab);
    FTabsPanel->setVisible(working);
    InstallPageCommandHooks();
    Q_EMIT AppModeChanged();
}

void TMainForm::resizeEvent(QResizeEvent *AEvent)
{
    QMainWindow::resizeEvent(AEvent);
    LayoutPages();
}

bool TMainForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // The page area can change its size while the window does not, for example when the bar above
    // it appears or the right edge grows, so resizeEvent alone is not enough.
    if (AWatched == FPageArea && AEvent->type() == QEvent::Resize)
        LayoutPages();
    // The bar shows one text at a time, and the click is matched to it by testing the same fields
    // in the same order as ShowBars. A change of priority has to be made in both places. Returning
    // true ends the handling of the release here.
    if (AWatched == FBar && AEvent->type() == QEvent::MouseButtonRelease) {
        try {
            if (!FModulesChangedText.isEmpty())
                lbModulesChangedClick();
            else if (!FOwnedByUser.isEmpty())
                lbResetOwnedByUserClick();
            else if (!FNewVersionFoundText.isEmpty())
                lbNewVersionFoundClick();
        } catch (...) {
            ApplicationHandleException();
        }
        return true;
    }
    return QMainWindow::eventFilter(AWatched, AEvent);
}

void TMainForm::ShowBars()
{
    // One label serves three messages: changed modules come first, then the return to the owner's
    // account, then a new version. A lower message is not lost; it shows at the next call once the
    // higher one is empty. With no text the bar is hidden.
    QString text = FModulesChangedText;
    if (text.isEmpty() && !FOwnedByUser.isEmpty() && FAppMode != amLogin)
        text = FBar->property("OwnedByUserText").toString();
    if (text.isEmpty())
        text = FNewVersionFoundText;
    FBar->setText(text);
    FBar->setVisible(!text.isEmpty());
}

QString TMainForm::ModulesChangedText() const
{
    return FModulesChangedText;
}

QString TMainForm::NewVersionFoundText() const
{
    return FNewVersionFoundText;
}

// ---------------------------------------------------------------- the modes

void TMainForm::SetLoginMode(const QString &ALogin)
{
    TWaitCursor wait;
    LogInfo(QStringLiteral("SetLoginMode"));
    FAppMode = amLogin;
    // The timers belong to a working session. They are stopped here too, so that the login page
    // runs without them whatever path led to it.
    FTmFirst.stop();
    FTmOften.stop();
    FTmSeldom.stop();
    UpdateCommandsForMode();
    UpdateTitle();
    TFacadeSheet *sheet = AddTabSheet(true, false);
    sheet->SetPinned(true);
    sheet->NavigateLogin(ALogin);
    // Both flags apply to one close only. A failed start of work sets FForceClose before it comes
    // here; if it stayed set, the next session would close without its exit question.
    FForceClose = false;
    FSkipExitConfirm = false;
}

void TMainForm::TrySetWorkingMode(TDataBaseAccount *AAccount, const QString &ALogin,
                                  const QString &APassword, const TID &AUser,
                                  const TID &AOwnedByUser)
{
    TDataBaseAccounts &accounts = Global()->DataBaseAccounts();
    accounts.SetActiveAccount(AAccount);
    LogInfo(QStringLiteral("Login ") + AAccount->KeyInfo().DataBaseName);
    // The name is stored before the account is opened, so it is kept even when opening fails.
    AAccount->IniFile().WriteString(QStringLiteral("Login"), QStringLiteral("UserName"), ALogin);

    // The lock is held in a local first. If opening the database throws, leaving the function
    // releases it; it moves to FDataBaseLock only once the database is open.
    std::unique_ptr<TAccountLock> lock = TAccountLock::TryLock(AAccount->Path());
    if (!lock) {
        ShowMessageBox(LoadLocalizedString(sAlreadyOpened), FApplicationTitle,
                       MB_OK | MB_ICONWARNING);
        Abort();
    }
    bool god = false, godUseRights = false;
    try {
        const QString dataSub = Global()->CommandLine().ExtractKey(QStringLiteral("NoDataSubPath"))
                                    ? QString()
                                    : QStringLiteral("Data");
        // The account is set before the database is opened and put back to null on failure, so
        // that FAccount and FDataBase are left either both set or both empty.
        FAccount = AAccount;
        FDataBase = OpenAccountDataBase(AAccount, dataSub, ALogin, APassword, AUser,
                                        FDownloadUpdatesExecuted, god, godUseRights);
    } catch (...) {
        FDataBase.reset();
        FAccount = nullptr;
        throw;
    }
    FDataBaseLock = std::move(lock);
    try {
        SetWorkingModeForCurrentUser(god, godUseRights, AOwnedByUser);
    } catch (...) {
        // A failed start of work leaves nothing open: back to the login.
        const std::exception_ptr error = std::current_exception();
        // With the force flag CloseUserSession cancels a failed edit instead of stopping and asks
        // no exit question. The half-started session is then taken down, the login comes back with
        // the same name, and the first error is passed on to the caller.
        FForceClose = true;
        CloseUserSession(false);
        SetLoginMode(ALogin);
        std::rethrow_exception(error);
    }
}

// Turns an opened database into a working session; FAccount and FDataBase must be set. The order
// carries dependencies: the user comes before rights and views, the modules before what asks for
// them, the views container before the tree page. An exception on the way is left to
// TrySetWorkingMode, which closes everything again.
void TMainForm::SetWorkingModeForCurrentUser(bool AGodMode, bool AGodModeUseUserRights,
                                             const TID &AOwnedByUser)
{
    LogInfo(QStringLiteral("SetWorkingModeForCurrentUser.Begin"));
    FAppMode = amLoading;
    TWaitCursor wait;
    FDemoPanel->setVisible(FAccount && FAccount->IsDemo());
    TUsersTable *users = MainUsers();
    {
        TTableReference reference(users);
        Global()->UserSession().InitByCurrentUser(users, AGodMode, AGodModeUseUserRights);
        Global()->UserSession().SetLogUserActions(DataBaseLogsUserActions(FDataBase.get()));
        FDataBase->UserDefined();
        TakeUserSnapshot();
        const TUserSession &session = Global()->UserSession();
        LogInfo(QStringLiteral("User ") + session.User());
        LogInfo(QStringLiteral("UserEmployee ") + session.UserEmployee());
        LogInfo(QStringLiteral("UserPartner ") + session.UserPartner());
    }
    FOwnedByUser = AOwnedByUser;
    // The owner is the one who logged in, the current user the one whose rights are checked. With
    // owner Anna and user Boris the text starts "Anna, you logged in to check the access rights of
    // the user Boris". It is kept on the bar for ShowBars, which shows it only when no changed
    // modules are reported.
    if (!FOwnedByUser.isEmpty()) {
        const QString owner = users->DisplayNameByID(FOwnedByUser);
        const QString current = users->DisplayNameByID(Global()->UserSession().User());
        FBar->setProperty("OwnedByUserText",
                          FormatLocalizedString(sOwnedByUser, {owner, current}));
    }
    ShowFormImage();
    // Paints at once instead of waiting for the event loop, which does not run while the steps
    // below hold this thread.
    repaint();
    LogInfo(QStringLiteral("Initializing"));
    // The listeners are in place before the enabled modules are read, so a change that comes after
    // the read is still reported to ModulesTableNotify.
    ListenToTables(true);
    FGeneralValueEnabledModules = GeneralValues()->GetValues(GeneralValueModules);
    SaveDataBaseSymbolsLocal();
    // The stored list is turned into codes once and handed to the database, the triggers and the
    // templates, so all three work from the same set. The ModuleEnabled question further down
    // relies on this step.
    const TIntegerDynArray modules = CommaTextToModuleCodes(FGeneralValueEnabledModules);
    FDataBase->SetEnabledModules(modules);
    TriggerEvents().ModulesDefined(modules);
    Templates().ModulesDefined(modules);
    if (TakeAccountDataBaseNew(FAccount))
        Templates().CopyShippedTemplates();
    {
        TGenTable *gen = Gen();
        // The read lock covers the block, so the currency text and the setting for cents are taken
        // from the same state of the table. Without a custom currency text the one from the format
        // settings is used.
        TTableReadLock lock(gen);
        ApplicationSession()->SetCurrencyString(gen->UseCustomCurrencyString()->Value()
                                                    ? gen->CustomCurrencyString()->Value()
                                                    : FormatSettings().CurrencyString);
        ApplicationSession()->SetShowCurrencyCents(!gen->HideCurrencyCents()->Value());
    }
    if (FAccount->KeyInfo().Server.Host == rhLocal)
        users->SendChangesOnExit()->SetCustomActive(false);
    ClearTabsAndForms(true);

    LogInfo(QStringLiteral("ViewsContainer"));
    FViewsContainer = std::make_unique<TViewsContainer>(this, FNotifyItems.get());
    FViewsContainer->CreateViewsAndForms();
    // The tree page shows the sections of the views container, so the container must already be
    // filled.
    TFacadeSheet *tree = AddTabSheet(true, false);
    tree->SetPinned(true);
    tree->NavigateTree();
    RaiseFormImage();

    LogInfo(QStringLiteral("InitActions"));
    FAppMode = amLoading;
    UpdateCommandsForMode();
    // A session without a user gets no login entry. CloseUserSession makes the same test, so it
    // writes no logout entry for it either.
    if (!Global()->UserSession().User().isEmpty())
        FDataBase->LogUserAction(kActionLogin, nullptr, {}, {});
    FApplicationStartWorkDateTime = LocalDateTimeNow();
    FToday = LocalDateToday();
    FMinutes = -1;
    FTmSeldom.setInterval(300000);
    FTmSeldom.start();
    FTmFirst.start();
    FTmOften.start();
    LayoutPages();
    // Only from here on does the destructor treat the session as one it has to close itself.
    FAppMode = amWorking;
    UpdateTitle();
    FreeFormImage();
    ShowBars();
    Q_EMIT AppModeChanged();

    if (!AGodMode) {
        TTableReadLock lock(users);
        if (!users->Cur().isEmpty())
            users->CallTriggerForCurrent(TriggerUserEntered, tepkAutomatic);
    }
    // Skipped in a silent run and when a session is being reopened, where the user has not started
    // work anew. The call with false in CloseUserSession is the counterpart at the end of work.
    if (!AGodMode && !ApplicationSession()->Silent() && !FSessionReopening &&
        FDataBase->ModuleEnabled(kModuleCashboxExam))
        RunCashboxExam(true);
    if (!AGodMode)
        RunDocumentsSession(true);
    if (!FAccount->IsDemo()) {
        const TDateTime lastCheck = FAccount->IniFile().ReadFloat(
            QStringLiteral("Settings"), QStringLiteral("LastSelfCheck"), 0);
        // A missing LastSelfCheck entry reads as 0. The test for an installed maker matters
        // because NavigateSelfCheck does nothing without one, and the new tab would stay empty.
        if (SelfCheckDueAtLogin(FAccount->IsDemo(), AGodMode, FDataBase->TransactionCount(),
                                lastCheck, LocalDateTimeNow()) &&
            FacadePageInstalled(fpkSelfCheck))
            AddTabSheet(false, true)->NavigateSelfCheck();
    }
    LogInfo(QStringLiteral("SetWorkingModeForCurrentUser.End"));
}

void TMainForm::TakeUserSnapshot()
{
    FUserData = UserDataSnapshot(Global()->UserSession().User());
}

// Copies the database's caption and image to places that can be read without its tables. An empty
// image removes the old file, so a deleted picture does not linger. Standard exceptions are logged
// and dropped: a failed copy must not stop the login.
void TMainForm::SaveDataBaseSymbolsLocal()
{
    LogInfo(QStringLiteral("SaveDataBaseSymbolsLocal"));
    if (!FDataBase || !FAccount)
        return;
    try {
        TGenTable *gen = Gen();
        TTableReadLock lock(gen);
        if (TIniFile *ini = FDataBase->IniFile())
            ini->WriteString(QStringLiteral("Settings"), QStringLiteral("DisplayName"),
                             gen->DataBaseCaption()->Value());
        const QByteArray image = gen->DataBaseImage()->AsStream();
        const QString fileName = FAccount->Path() + QStringLiteral("Image");
        if (image.isEmpty())
            QFile::remove(fileName);
        else
            ReplaceFileAtomically(fileName, image);
    } catch (const std::exception &e) {
        LogException(e);
    }
}

// Returns false, with the session still open, when an edit cannot be posted, the views refuse or
// the user says no. These tests come first; after the exit question nothing returns false, and the
// session is taken down to the end.
bool TMainForm::CloseUserSession(bool AExitConfirm)
{
    LogInfo(QStringLiteral("CloseUserSession.Begin"));
    bool result = true;
    PostActivePage(result);
    if (!result)
        return false;
    LogInfo(QStringLiteral("CloseUserSession.ViewsContainer"));
    if (FViewsContainer && !FViewsContainer->CanClose(FForceClose))
        return false;
    const bool silent = ApplicationSession()->Silent();
    if (AExitConfirm && !FForceClose && !FSkipExitConfirm && !silent &&
        ShowMessageBox(LoadLocalizedString(sExitQuestion), LoadLocalizedString(sConfirmation),
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    const bool god = Global()->UserSession().GodMode();
    if (!FForceClose && !FSkipExitConfirm && !god && !silent && FDataBase &&
        FDataBase->ModuleEnabled(kModuleCashboxExam))
        RunCashboxExam(false);
    // The closing work on documents, the logout entry and the compound step all need the open
    // database, so they stand before the reset below.
    RunDocumentsSession(false);
    LogInfo(QStringLiteral("CloseUserSession.User"));
    if (FDataBase && !Global()->UserSession().User().isEmpty())
        FDataBase->LogUserAction(kActionLogout, nullptr, {}, {});
    FCommands->SwitchOffLowLevel();
    ApplicationSession()->SetLowLevelMode(false);
    FOwnedByUser.clear();
    if (FDataBase && FAccount &&
        CompoundDueAtClose(FForceClose, FAccount->KeyInfo().Server.Host == rhLocal,
                           FAccount->IsInside(), FDataBase->TransactionCount()))
        Compound(FDataBase.get(), false, false, 0);
    {
        TWaitCursor wait;
        FNeedRestartReason = nrrNone;
        FTmFirst.stop();
        FTmOften.stop();
        FTmSeldom.stop();
        SaveFormImage();
        // The container is told to terminate first, then the tabs and their forms go, and only
        // then is it freed, so it still exists while the pages are being destroyed.
        if (FViewsContainer)
            FViewsContainer->Terminate();
        if (FDataBase && FAccount && FAccount->KeyInfo().Server.Host != rhLocal)
            FDataBase->WriteTableVersionsToIniFile();
        ClearTabsAndForms(false);
    }
    LogInfo(QStringLiteral("CloseUserSession.FreeViewsContainer"));
    FViewsContainer.reset();
    // Unregistering reaches into the tables, so it must come before the database is freed.
    ListenToTables(false);
    LogInfo(QStringLiteral("CloseUserSession.FreeDataBase"));
    FDataBase.reset();
    Global()->UserSession().Clear();
    FModulesChangedText.clear();
    FDemoPanel->setVisible(false);
    FUserData = {};
    FGeneralValueEnabledModules.clear();
    LogInfo(QStringLiteral("ClearTabsAndForms.ReleaseMutex"));
    // The database is already gone here, so what this adds is the release of the account's lock.
    // FAccount is cleared after it, since the steps above still read the account.
    ReleaseDataBase();
    FAccount = nullptr;
    ShowBars();
    LayoutPages();
    LogInfo(QStringLiteral("CloseUserSession.End"));
    return true;
}

// Saves what is being edited on the active page. AResult is only ever set to false here, so the
// caller has to start it as true; a page without the editing interface leaves it as it is.
void TMainForm::PostActivePage(bool &AResult)
{
    auto *editing = FActiveTabForm ? TabFormInterface<ITabFormEditing>(FActiveTabForm->Form())
                                   : nullptr;
    if (!editing)
        return;
    try {
        editing->Post();
    } catch (...) {
        if (!FForceClose) {
            ApplicationHandleException();
            AResult = false;
            return;
        }
        // In a forced close the unsaved changes are given up so that the page can go. The error is
        // still reported, and AResult stays true to let the close go on.
        editing->Cancel();
        ApplicationHandleException();
    }
}

void TMainForm::ReleaseDataBase()
{
    // The database goes first. If the lock were released earlier, another instance could take it
    // and open the same files while this one still has them open. Calling this again does nothing.
    FDataBase.reset();
    FDataBaseLock.reset();
}

void TMainForm::SetTerminatingMode()
{
    LogInfo(QStringLiteral("SetTerminatingMode"));
    // The mode is set before quit, so errors on the way out are logged without a message box. The
    // destructor closes a session only in amWorking, so an open one must be closed before this
    // call.
    FAppMode = amTerminating;
    QApplication::quit();
}

void TMainForm::ReLogin(bool AExitConfirm)
{
    // If the close is refused, the session simply goes on and no login page is opened.
    if (CloseUserSession(AExitConfirm))
        SetLoginMode();
}

// ------------------------------------------------------------ table watches

void TMainForm::ListenToTables(bool AListen)
{
    // A repeated call with the same value does nothing. This keeps the use counts balanced, as
    // CloseUserSession and the destructor both switch listening off.
    if (AListen == FListening)
        return;
    FListening = AListen;
    // The handlers are built anew on every call that gets this far, so unregistering depends on a
    // handler made from the same object and method being recognised as the one registered.
    auto users = TItfNotifyEvent::Method(this, &TMainForm::UsersTableNotify);
    auto modules = TItfNotifyEvent::Method(this, &TMainForm::ModulesTableNotify);
    auto tuned = TItfNotifyEvent::Method(this, &TMainForm::TunedTablesNotify);
    auto persons = TItfNotifyEvent::Method(this, &TMainForm::PersonsTableNotify);
    // The watched tables are held in use, so that the transactions of other
    // workstations reach them (and their listeners) while the session lasts.
    if (AListen) {
        // Just these two tables get a use count, and the same two are released below; a table
        // added here needs its DecRefCount there. Apart from PersonsTable, the tables must exist
        // when listening starts, as their pointers are not tested.
        for (TTlmTable *table : {UsersTable, GenTable})
            table->IncRefCount();
        if (PersonsTable)
            PersonsTable->RegisterListener(persons);
        UsersTable->RegisterListener(users);
        GeneralValuesTable->RegisterListener(modules);
        // General values and GenTable share one handler, so a change in either reaches
        // ModulesTableNotify.
        GenTable->RegisterListener(modules);
        TunedTablesTable->RegisterListener(tuned);
    } else {
        if (PersonsTable)
            PersonsTable->UnregisterListener(persons);
        if (UsersTable) {
            UsersTable->UnregisterListener(users);
            UsersTable->DecRefCount();
        }
        if (GeneralValuesTable)
            GeneralValuesTable->UnregisterListener(modules);
        if (GenTable) {
            GenTable->UnregisterListener(modules);
            GenTable->DecRefCount();
        }
        if (TunedTablesTable)
            TunedTablesTable->UnregisterListener(tuned);
    }
}
