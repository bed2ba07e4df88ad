// The main window's chrome: its own title bar (the main button and its menu,
// the title, the tab strip, the user button, the window buttons), the bars
// under it, the status bar, the commands, the styles and the message filter
// of the mouse wheel.
#include "shell/main/unMainForm.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"
#include "controls/images/baImageList.h"
#include "controls/images/umLayerImages.h"
#include "controls/paint/baColors.h"
#include "controls/widgets/baButtonsControl.h"
#include "controls/widgets/baPlatform.h"
#include "controls/widgets/baUserButtons.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unBuildingsTables.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unPartnersTable.h"
#include "model/rights/unUserSession.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "shell/chrome/unMainBars.h"
#include "shell/chrome/unMainButton.h"
#include "shell/chrome/unMainCommands.h"
#include "shell/chrome/unMainStatusBar.h"
#include "shell/chrome/unMainStyles.h"
#include "shell/chrome/unMainTitleRules.h"
#include "shell/chrome/unTitleBar.h"
#include "shell/dialogs/unNewDataBase.h"
#include "shell/main/unAccountOpening.h"
#include "shell/main/unMainTabBar.h"
#include "shell/plugins/unPlugins.h"
#include "shell/settings/unSettingsForm.h"
#include "shell/sheets/unLoginSheetSubForm.h"
#include "shell/unDataBaseAccounts.h"
#include "shell/unGlobal.h"
#include "shell/unNotifyItems.h"
#include "shell/unTabFormInterfaces.h"
#include "shell/unUserSessionForms.h"
#include "shell/unViews.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// The name a table's record goes by, empty without table or record.
QString ChromeDisplayName(TTlmTable *ATable, const TID &AID)
{
    // A missing table or an empty identifier gives an empty name, so callers need no checks of
    // their own: a session user without a partner simply yields an empty partner name.
    if (!ATable || AID.isEmpty())
        return QString();
    return ATable->DisplayNameByID(AID);
}

} // namespace

// Checks the page kind before the cast. The result is nullptr when no page is active, when the
// active page is not the login sheet, or when the sheet has no account selected, so callers must
// test it.
TDataBaseAccount *TMainForm::LoginSelectedAccount() const
{
    auto *login = FActiveTabForm && FActiveTabForm->Kind() == fpkLogin
                      ? qobject_cast<TLoginSheetSubForm *>(FActiveTabForm->Form())
                      : nullptr;
    return login ? login->SelectedDataBaseAccount() : nullptr;
}

void TMainForm::InstallPageCommandHooks()
{
    // The pages and the dialog come from later units, installed at start:
    // their commands show once they are.
    TMainCommandHooks &hooks = FCommands->Hooks();
    const bool about = FacadePageInstalled(fpkAbout);
    const bool whatsNew = FacadePageInstalled(fpkWhatsNew);
    const bool connection = ConnectionSettingsFormInstalled();
    // Whether a hook is set serves as the record of the previous call, so repeated calls with
    // nothing newly installed end here and HooksChanged is not raised again. AccountSelected needs
    // no test because it is set and cleared together with ConnectionSettings.
    if (bool(hooks.About) == about && bool(hooks.WhatsNew) == whatsNew &&
        bool(hooks.ConnectionSettings) == connection)
        return;
    // All four are cleared first, so a hook whose page or dialog is not installed stays empty
    // instead of keeping an earlier handler.
    hooks.About = nullptr;
    hooks.WhatsNew = nullptr;
    hooks.ConnectionSettings = nullptr;
    hooks.AccountSelected = nullptr;
    if (about)
        hooks.About = [this] { AddTabSheet(true, true)->NavigateAbout(); };
    if (whatsNew)
        hooks.WhatsNew = [this] { AddTabSheet(true, true)->NavigateWhatsNew(); };
    if (connection) {
        // The account is looked up when the hook runs, not when it is set, because the active page
        // and the selection on it change in between.
        hooks.AccountSelected = [this] { return LoginSelectedAccount() != nullptr; };
        hooks.ConnectionSettings = [this] {
            if (TDataBaseAccount *account = LoginSelectedAccount())
                RunConnectionSettingsForm(account);
        };
    }
    FCommands->HooksChanged();
}

// Needs the tab panel, the navigation buttons, the tab and page actions, the notify items and the
// central layout with FBar in it to exist already. The closing calls to StyleChanged and
// UpdateChromeForMode touch nearly everything made here, so they must stay last.
void TMainForm::CreateChrome()
{
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowIcon(ProgramIcon());
    new TFramelessFrame(this);

    FTitleBar = new TTitleBar(this);
    FTitleBar->SetTabStrip(FTabsPanel);
    // The menu area of QMainWindow lies above the central widget, so the title bar stays on top
    // without being part of the pages' layout.
    setMenuWidget(FTitleBar);
    FCommands = new TMainCommands(this);
    FCommands->SetNewTabAction(acNewTab);
    // Adding the actions to the window keeps their shortcuts working while no menu is open; the
    // window context limits them to this window.
    for (QAction *action : FCommands->Actions()) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    TMainCommandHooks &hooks = FCommands->Hooks();
    // The hooks capture only the window and read its members on each call, so they follow a
    // database that is opened or closed later. Without one the folder is empty.
    hooks.DataBaseFolder = [this] { return FDataBase ? FDataBase->Path() : QString(); };
    hooks.SelectedAccountFolder = [this]() -> QString {
        TDataBaseAccount *account = LoginSelectedAccount();
        return account ? account->Path() : QString();
    };
    hooks.UserProfile = [this] { AddTabSheet(true, true)->NavigateUser(); };
    hooks.CloseUserSession = [this](bool AExitConfirm) { return CloseUserSession(AExitConfirm); };
    hooks.SetLoginMode = [this](const QString &ALogin) { SetLoginMode(ALogin); };
    hooks.Restart = [this] { Restart(false, {}); };
    hooks.Exit = [this] { close(); };
    hooks.StyleChanged = [this] { StyleChanged(); };
    // FLowLevelBar is created further down; the lambda reads the member when it runs, so it must
    // not be called before that.
    hooks.LowLevelChanged = [this](bool AOn) {
        FLowLevelBar->setVisible(AOn);
        FTitleBar->UpdateLayout();
    };
    FCommands->HooksChanged();
    // This handler lives outside the window and captures it, so DestroyChrome has to clear it
    // before the window goes.
    SetSettingsChangeHandler([this] { SettingsChange(); });

    TMainButton *button = FTitleBar->MainButton();
    button->SetOnClick([this] { btMainClick(); });
    FTitleBar->SetUserMenu(FCommands->UserMenu());
    connect(FTitleBar->MinimizeButton(), &QAbstractButton::clicked, this, [this] { showMinimized(); });
    auto toggle = [this] { isMaximized() ? showNormal() : showMaximized(); };
    connect(FTitleBar->MaximizeButton(), &QAbstractButton::clicked, this, toggle);
    connect(FTitleBar, &TTitleBar::DoubleClicked, this, toggle);
    connect(FTitleBar->CloseButton(), &QAbstractButton::clicked, this, [this] { close(); });
    connect(this, &TMainForm::AppModeChanged, this, [this] { UpdateChromeForMode(); });

    // The bars: the demo panel above the window's own bar, the service mode's
    // below it.
    auto *layout = static_cast<QVBoxLayout *>(centralWidget()->layout());
    FDemoPanel = new TDemoPanel(centralWidget());
    FDemoPanel->setVisible(false);
    FDemoPanel->SetOnAddOwnDataBase([this] { btDemoAddOwnDatabaseClick(); });
    // Inserting at FBar's index pushes FBar down by one, and the second insertion looks the index
    // up again. With FBar at 1, the demo panel takes 1, FBar moves to 2 and the service mode's bar
    // goes in at 3.
    layout->insertWidget(layout->indexOf(FBar), FDemoPanel);
    FLowLevelBar = new TMainBar(Global() ? Global()->OrangeBarPainter : nullptr, centralWidget());
    FLowLevelBar->setObjectName(QStringLiteral("lbResetLowLevelMode"));
    FLowLevelBar->SetText(LowLevelBarText());
    FLowLevelBar->setVisible(false);
    // A click triggers the command instead of hiding the bar directly, so the command's state and
    // the bar change together through LowLevelChanged.
    FLowLevelBar->OnClick = [this](QObject *) { FCommands->acLowLevel->trigger(); };
    layout->insertWidget(layout->indexOf(FBar) + 1, FLowLevelBar);

    FStatusBar = new TMainStatusBar(centralWidget());
    FStatusBar->setObjectName(QStringLiteral("sbr1"));
    FStatusBar->setVisible(false);
    layout->addWidget(FStatusBar);
    FNotifyItems->SetOnItemsChange([this](TNotifyItems *) { FStatusBar->NotifyItemsChanged(); });
    FNotifyItems->SetOnNotify([this](TNotifyItems *AItems) {
        // While the program ends its progress window carries the news.
        if (FAppMode == amTerminating && TProgress::Visible())
            TProgress::SetProgress(AItems->NotifyText());
        else
            FStatusBar->SetNotifyText(AItems->NotifyText());
    });
    // The status bar gets a plain pointer; the window's unique_ptr remains the owner.
    FStatusBar->SetNotifyItems(FNotifyItems.get());

    FWheelFilter = new TClosedComboWheelFilter(this);
    // Installed on the application, the filter sees events before the widgets they are meant for,
    // in other windows too. DestroyChrome removes it.
    qApp->installEventFilter(FWheelFilter);
    // The style is applied before StyleChanged, which reads the edge colour from the resulting
    // palette.
    ApplyStyle(GlobalSettings().Style);
    StyleChanged();
    // The mode signal reports only changes, so the chrome is brought to the current mode once by
    // hand.
    UpdateChromeForMode();
}

// Undoes what reaches beyond the window: the settings handler, the application's event filter and
// the loaded plugins. The widgets themselves are children of the window and are freed by Qt.
void TMainForm::DestroyChrome()
{
    SetSettingsChangeHandler({});
    if (FWheelFilter)
        qApp->removeEventFilter(FWheelFilter);
    if (Plugins().Loaded())
        Plugins().UnloadPlugins();
}

TTitleBar *TMainForm::TitleBar() const
{
    return FTitleBar;
}

TMainStatusBar *TMainForm::MainStatusBar() const
{
    return FStatusBar;
}

TMainCommands *TMainForm::Commands() const
{
    return FCommands;
}

TDemoPanel *TMainForm::DemoPanel() const
{
    return FDemoPanel;
}

// The menu position is given in the button's own coordinates, so the button's x is subtracted to
// measure from the bar's left edge. With x = 10 and a height of 40 the point is (-4, 33), which is
// 6 pixels into the bar.
void TMainForm::btMainClick()
{
    TMainButton *button = FTitleBar->MainButton();
    button->SetMenuDroppedDown(true);
    // 6 pixels from the bar's left, 7 above the button's bottom.
    const QPoint at = button->mapToGlobal(QPoint(6 - button->x(), button->height() - 7));
    ShowPopupMenu(FCommands->MainMenu(), at);
    button->SetMenuDroppedDown(false);
}

// Runs on AppModeChanged. Loading counts as working, so the status bar and user button already
// show while an account opens; the terminating mode is neither login nor working, so both are
// hidden.
void TMainForm::UpdateChromeForMode()
{
    const bool login = FAppMode == amLogin;
    const bool working = FAppMode == amWorking || FAppMode == amLoading;
    FCommands->SetLoginMode(login);
    FStatusBar->setVisible(working);
    FStatusBar->SetViewsExist(FViewsContainer != nullptr);
    UpdateUserButton();
    UpdateTitle();
}

void TMainForm::btDemoAddOwnDatabaseClick()
{
    // The argument only drops the exit question; a page or a view can still refuse, and then the
    // session stays open and nothing else happens.
    if (!CloseUserSession(false))
        return;
    SetLoginMode();
    if (AttachDataBaseFormInstalled())
        RunAttachDataBaseForm();
}

// Rebuilds the caption from the session and the tables. Called on a mode change and when the
// persons table reports changed records.
void TMainForm::UpdateUserButton()
{
    const bool working = FAppMode == amWorking || FAppMode == amLoading;
    TUserWinButton *button = FTitleBar->UserButton();
    // Outside work the session is not read at all; the layout is updated so that the title bar can
    // reuse the button's room.
    if (!working) {
        button->setVisible(false);
        FTitleBar->UpdateLayout();
        return;
    }
    const TUserSession &session = Global()->UserSession();
    TUserButtonFacts facts;
    facts.GodMode = session.GodMode();
    facts.GodModeUseUserRights = session.GodModeUseUserRights();
    // A failed lookup is logged and the caption is still built: if the partner's name fails, the
    // employee's name is kept and the company's is not read.
    try {
        facts.EmployeeName = ChromeDisplayName(PersonsTable, session.UserEmployee());
        facts.PartnerName = ChromeDisplayName(PartnersTable, session.UserPartner());
        facts.OwnCompanyName = ChromeDisplayName(OwnCompaniesTable, session.UserOwnCompany());
    } catch (const std::exception &E) {
        LogException(E);
    }
    button->setVisible(true);
    FTitleBar->SetUserCaption(UserButtonCaption(facts));
}

void TMainForm::UpdateTitle()
{
    TMainTitleFacts facts;
    facts.AppTitle = ProductName;
    facts.LoginMode = FAppMode == amLogin;
    facts.DataBaseOpen = FDataBase != nullptr;
    // Without an open database the title rests on the product name and the mode alone, and neither
    // the session nor the tables are touched.
    if (FDataBase) {
        facts.Demo = FAccount && FAccount->IsDemo();
        facts.AccountName = FDataBase->Account();
        facts.GodMode = Global()->UserSession().GodMode();
        try {
            if (TGenTable *gen = Gen()) {
                // The lock covers only the reading of the caption and is released before the
                // general values are read.
                TTableReadLock lock(gen);
                facts.DataBaseCaption = gen->DataBaseCaption()->Value();
            }
            if (TGeneralValuesTable *values = GeneralValues())
                facts.GeneralValue1 = values->GetValues(QStringLiteral("1"));
        } catch (const std::exception &E) {
            LogException(E);
        }
    }
    const QString title = MainFormTitle(facts);
    setWindowTitle(title);
    // The window title is set even when the title bar does not exist yet.
    if (FTitleBar)
        FTitleBar->SetTitle(title);
}

void TMainForm::UpdateFormTitleAttribs()
{
    LogInfo(QStringLiteral("MainForm.UpdateFormTitleAttribs"));
    // Window events can arrive before CreateChrome has made the title bar.
    if (!FTitleBar)
        return;
    // activeWindow() is null when no window of the program is active, so the bar takes its
    // inactive look only while another window of the program is the active one.
    const bool active = isActiveWindow() || !QApplication::activeWindow();
    // The stored style is limited to 0 to 3: a value of 7 is taken as 3 and -1 as 0.
    FTitleBar->UpdateAttribs(qBound(0, GlobalSettings().Style, 3), active, isMaximized());
    // A normal window shows a thin frame of the title's colours; a maximised
    // one fills the screen edge to edge.
    const bool framed = !isMaximized() && !isFullScreen();
    // These margins are the strips paintEvent fills, so the two must agree on when the window is
    // framed.
    setContentsMargins(framed ? QMargins(TFramelessFrame::Border, 2, TFramelessFrame::Border,
                                         TFramelessFrame::Border)
                              : QMargins());
    update();
}

// Needs the chrome to exist. The edge colour is set before UpdateFormTitleAttribs, and the closing
// repaint draws the window's frame with it.
void TMainForm::StyleChanged()
{
    const int style = qBound(0, GlobalSettings().Style, 3);
    // The bottom edge of the title bar follows the tab strip's line.
    FTitleBar->SetEdgeColor(style == msLight ? TTitleBar::DefaultEdgeColor
                                             : FromQColor(palette().color(QPalette::Dark)));
    if (TGlobal *global = Global()) {
        TImageList *images = global->iml16();
        // The returned indexes, not the constants, are the ones to use for the current style, both
        // for the command icons and for the navigation buttons.
        const int back = LayerImages16().AddStyleDependent(NavigationBackImage);
        const int forward = LayerImages16().AddStyleDependent(NavigationForwardImage);
        acPrevForm->setIcon(QIcon(QPixmap::fromImage(images->Image(back))));
        acNextForm->setIcon(QIcon(QPixmap::fromImage(images->Image(forward))));
        // Item 0 is back and item 1 forward; the pictures are set only when exactly these two
        // buttons are present.
        if (FNavigation->Buttons().Count() == 2) {
            FNavigation->Buttons().Items(0)->SetImageIndex(back);
            FNavigation->Buttons().Items(1)->SetImageIndex(forward);
        }
        global->UpdateStyleDependent();
    }
    UpdateFormTitleAttribs();
    UpdateUserSessionFormsByStyleChange();
    update();
}

void TMainForm::SettingsChange()
{
    if (TGlobal *global = Global())
        global->UpdateStyleDependent();
    // Only the active page is told, and only if it implements ITabFormSettings; other pages are
    // passed over.
    if (FActiveTabForm)
        if (auto *settings = TabFormInterface<ITabFormSettings>(FActiveTabForm->Form()))
            settings->SettingsChange();
}

void TMainForm::PersonsTableNotify(TItfObject *, NativeInt ANotify, NativeInt AParam1, NativeInt)
{
    // AParam1 carries a set of change flags. One of the three is enough to rebuild the caption,
    // since the user's employee may have been renamed, added or removed.
    if (ANotify == TlmTableNotifyChanges &&
        (TTlmTableChanges::fromInt(quint32(AParam1)) &
         (etcRecordCount | etcCurrentRecordData | etcData)))
        UpdateUserButton();
}

void TMainForm::changeEvent(QEvent *AEvent)
{
    QMainWindow::changeEvent(AEvent);
    // Both the colours and the margins depend on activity and on the maximised state, so either
    // event recomputes them.
    if (AEvent->type() == QEvent::ActivationChange || AEvent->type() == QEvent::WindowStateChange)
        UpdateFormTitleAttribs();
}

void TMainForm::paintEvent(QPaintEvent *AEvent)
{
    QMainWindow::paintEvent(AEvent);
    if (isMaximized() || isFullScreen() || !FTitleBar)
        return;
    // FormPaint: a frame in the title bar's edge colour, the rest of the
    // border in its fill.
    QPainter painter(this);
    const QRect frame = rect();
    const QMargins margins = contentsMargins();
    const QColor fill = ToQColor(FTitleBar->FillColor());
    // The four strips overlap in the corners, which does no harm as they share one colour. In a
    // window 800 wide with a right margin of 4, the right strip starts at 796.
    painter.fillRect(QRect(0, 0, frame.width(), margins.top()), fill);
    painter.fillRect(QRect(0, 0, margins.left(), frame.height()), fill);
    painter.fillRect(QRect(frame.width() - margins.right(), 0, margins.right(), frame.height()), fill);
    painter.fillRect(QRect(0, frame.height() - margins.bottom(), frame.width(), margins.bottom()), fill);
    painter.setPen(ToQColor(FTitleBar->EdgeColor()));
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so it is shrunk
    // by one: for 800 by 600 the lines fall on columns 0 and 799 and rows 0 and 599, inside the
    // window.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
}
