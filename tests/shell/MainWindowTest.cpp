// The main window with its chrome: a local database account opened with the
// first user, the commands in the login and the working mode, the plug-in
// items, and screenshots in the four styles and with the main menu open.
#include "ScreenshotSaver.h"
#include "ShellFixture.h"
#include "TestPaths.h"
#include "controls/widgets/baPlatform.h"
#include "controls/widgets/baShellUtils.h"
#include "controls/widgets/baUserButtons.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/storage/unTlmTableStorage.h"
#include "shell/chrome/unMainButton.h"
#include "shell/chrome/unMainCommands.h"
#include "shell/chrome/unMainStatusBar.h"
#include "shell/chrome/unMainStyles.h"
#include "shell/chrome/unTitleBar.h"
#include "shell/dialogs/unNewDataBase.h"
#include "shell/main/unBusinessTables.h"
#include "shell/main/unMainForm.h"
#include "shell/main/unMainFormHooks.h"
#include "shell/plugins/unPlugins.h"
#include "shell/unNotifyItems.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Each test gets its own global state, a new local account and a window that is built but not
// started. The tests call Start() and Login() themselves, so they can look at the window before
// and after each step.
class MainWindow : public ::testing::Test
{
protected:
    MainWindow()
    {
        RegisterBusinessTables();
        TGlobal &global = m_global.global();
        m_account = AddDataBaseAccount(global.DataBaseAccounts(), global.DataBasesPath(),
                                       QStringLiteral("Сосны"), rhLocal);
        TTlmTableInitialValues values;
        // The caption differs from the account's name on purpose of the title check: after the
        // login the window title must carry this text, not the shorter account name.
        values.DataBaseCaption = QStringLiteral("Гостевой дом «Сосны»");
        WriteFirstTransaction(m_account->Path(), values);
        m_window = std::make_unique<TMainForm>();
        m_window->resize(1180, 720);
    }
    ~MainWindow() override
    {
        // The window goes before the style is put back, so ApplyStyle does not restyle a window
        // about to be destroyed. m_global is still alive here, as members are destroyed after this
        // body.
        m_window.reset();
        GlobalSettings().Style = m_style;
        ApplyStyle(m_style);
    }
    // The result is not looked at here; tests that depend on the login check AppMode() afterwards.
    void Login() { m_window->TrySetWorkingMode(m_account, QStringLiteral("1"), QStringLiteral("1")); }

    // Members are initialised in the order of declaration, so the style is read before m_global
    // and the window exist.
    int m_style = GlobalSettings().Style;
    GlobalFixture m_global;
    TDataBaseAccount *m_account = nullptr;
    std::unique_ptr<TMainForm> m_window;
};

} // namespace

TEST_F(MainWindow, TheLoginModeHidesTheCommandsOfAUser)
{
    // QFile::copy does not create folders, so the folder is made first, and the plug-in is in
    // place before Start().
    QDir(m_global.global().WorkPath()).mkpath(QStringLiteral("Plugins"));
    ASSERT_TRUE(QFile::copy(BuiltFile(TELLOMAR_TEST_PLUGIN),
                            m_global.global().WorkPath() + QStringLiteral("Plugins/tools.so")));
    m_window->Start();
    TMainCommands *commands = m_window->Commands();
    // The handler is called directly, without opening the menu; the plug-in items are read after
    // it. The size is asserted next because the item at index 2 is used.
    commands->MainMenuAboutToShow();
    ASSERT_EQ(commands->PluginItems().size(), 3);
    QAction *database = commands->PluginItems()[2];
    const QList<QAction *> userCommands = {commands->acSettings, commands->acShowInactualRecords,
                                           commands->acChangeUser, database};
    // Reads the visibility anew at each call, in the order of userCommands, so the same four
    // commands can be compared before the login, after it and after the session ends.
    auto visible = [&] {
        QList<bool> shown;
        for (QAction *action : userCommands)
            shown << action->isVisible();
        return shown;
    };
    EXPECT_EQ(visible(), QList<bool>({false, false, false, false}));
    EXPECT_FALSE(commands->acLowLevel->isEnabled());
    // isVisibleTo leaves aside whether the window itself is shown, so this tests the button's own
    // state.
    EXPECT_FALSE(m_window->TitleBar()->UserButton()->isVisibleTo(m_window.get()));
    EXPECT_FALSE(m_window->MainStatusBar()->isVisibleTo(m_window.get()));
    EXPECT_EQ(m_window->windowTitle(), "Tellomar");
    // The data-folder command opens the folder of the account the login
    // sheet has selected.
    QStringList opened;
    // The replacement records the path and starts nothing. It holds a reference to the local list,
    // so it is taken out again below, before the list goes out of scope.
    SetShellExecute([&](const QString &AFile, const QString &, const QString &) {
        opened << AFile;
        return 42;
    });
    commands->acDataPath->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(QDir(opened[0]).exists()) << opened[0].toStdString();

    Login();
    commands->acDataPath->trigger();
    EXPECT_EQ(opened.last(), m_window->DataBase()->Path());
    SetShellExecute({});
    EXPECT_EQ(m_window->AppMode(), amWorking);
    EXPECT_EQ(visible(), QList<bool>({true, true, true, true}));
    EXPECT_TRUE(commands->acLowLevel->isEnabled());
    EXPECT_TRUE(m_window->TitleBar()->UserButton()->isVisibleTo(m_window.get()));
    EXPECT_TRUE(m_window->MainStatusBar()->isVisibleTo(m_window.get()));
    EXPECT_EQ(m_window->windowTitle(), "Гостевой дом «Сосны» – Tellomar");
    EXPECT_EQ(m_window->TitleBar()->Title(), m_window->windowTitle());

    // The service mode and its bar end with the session.
    commands->acLowLevel->trigger();
    // The mode is confirmed as on first; otherwise the check after the session ends would pass
    // even if nothing had been reset.
    EXPECT_TRUE(ApplicationSession()->LowLevelMode());
    ASSERT_TRUE(m_window->CloseUserSession(false));
    m_window->SetLoginMode();
    EXPECT_FALSE(ApplicationSession()->LowLevelMode());
    EXPECT_EQ(visible(), QList<bool>({false, false, false, false}));
    EXPECT_EQ(m_window->windowTitle(), "Tellomar");
}

// The documents of a session are readied as the work begins and let go as
// the session ends (the program keeps the office suite ready between).
TEST_F(MainWindow, TheDocumentsSessionBeginsWithTheWorkAndEndsWithTheSession)
{
    QList<bool> calls;
    // Each call is recorded by its argument: the list is empty after Start(), {true} after the
    // login and {true, false} after the session is closed. The procedure refers to this local list
    // and is therefore cleared at the end.
    SetDocumentsSessionProc([&](bool AStart) { calls << AStart; });
    m_window->Start();
    EXPECT_TRUE(calls.isEmpty());
    Login();
    ASSERT_EQ(m_window->AppMode(), amWorking);
    EXPECT_EQ(calls, QList<bool>{true});
    ASSERT_TRUE(m_window->CloseUserSession(false));
    // The parentheses keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(calls, (QList<bool>{true, false}));
    SetDocumentsSessionProc({});
}

TEST_F(MainWindow, TheUserButtonNamesTheUsersEmployee)
{
    m_window->Start();
    Login();
    TUserWinButton *user = m_window->TitleBar()->UserButton();
    EXPECT_EQ(user->Caption(), "Директоров А.А.");
}

TEST(MainWindowScreenshots, FourStylesAndTheMainMenu)
{
    // This test does without the fixture, so it keeps the style itself. The inner block destroys
    // the window and the global state before the style is restored.
    int style = GlobalSettings().Style;
    {
        RegisterBusinessTables();
        GlobalFixture global;
        ScreenshotSaver saver;
        TDataBaseAccount *account =
            AddDataBaseAccount(global.global().DataBaseAccounts(), global.global().DataBasesPath(),
                               QStringLiteral("Сосны"), rhLocal);
        TTlmTableInitialValues values;
        values.DataBaseCaption = QStringLiteral("Гостевой дом «Сосны»");
        WriteFirstTransaction(account->Path(), values);
        TMainForm window;
        window.Start();
        window.showNormal();
        window.resize(1180, 720);
        saver.Save(&window, QStringLiteral("main-window-login"));
        window.TrySetWorkingMode(account, QStringLiteral("1"), QStringLiteral("1"));
        // Two notices in the status bar, one with a count.
        TNotifyItem *tasks = window.NotifyItems()->Add();
        tasks->SetImageIndex(12);
        tasks->SetCount(3);
        TNotifyItem *messages = window.NotifyItems()->Add();
        messages->SetImageIndex(5);
        messages->SetCount(25);
        window.NotifyItems()->Notify(QStringLiteral("Новое бронирование: номер 12, 3 ночи"));
        for (int i = 0; i < MainStyleCount; ++i) {
            // Triggering the command switches the style as the menu entry would, and the picture
            // is taken after each switch under the style's number.
            window.Commands()->acStyles[size_t(i)]->trigger();
            saver.Save(&window, QStringLiteral("main-window-style-%1").arg(i));
        }
        window.Commands()->acStyles[msLight]->trigger();
        // The main menu as the main button opens it, drawn over the window.
        QMenu *menu = window.Commands()->MainMenu();
        QPixmap shot;
        // The handler stands in for the usual showing of the menu and uses popup(), which returns
        // at once, so the picture can be taken while the menu is open.
        TPopupMenuHandler previous = SetPopupMenuHandler([&](QMenu *AMenu, const QPoint &APos) {
            AMenu->popup(APos);
            QApplication::processEvents();
            shot = window.grab();
            QPainter painter(&shot);
            // Grabbing the window does not include the menu, which is a window of its own, so it
            // is painted on top at its screen position converted to window coordinates.
            painter.drawPixmap(window.mapFromGlobal(AMenu->pos()), AMenu->grab());
            AMenu->hide();
        });
        window.btMainClick();
        SetPopupMenuHandler(previous);
        // The handler has hidden the menu by the time btMainClick() returns, so the button must no
        // longer count its menu as open.
        EXPECT_FALSE(window.TitleBar()->MainButton()->MenuDroppedDown());
        EXPECT_TRUE(menu->actions().size() > 10);
        saver.SavePixmap(shot, QStringLiteral("main-window-menu"));
        window.CloseUserSession(false);
    }
    GlobalSettings().Style = style;
    ApplyStyle(style);
}
