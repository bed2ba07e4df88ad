// The main window at work: logging in and out of a local account under its
// lock, the tabs, the timers' restarts and clean-up, and the order of the
// shutdown. Lock tests hold the lock in a real second process.
#include "../base/TestLog.h"
#include "MainFormFixture.h"
#include "ScreenshotSaver.h"
#include "TestFolder.h"
#include "TestPaths.h"
#include "engine/fields/unTlmNumberFields.h"
#include "forms/pickers/unGridForm.h"
#include "forms/persons/unPersonForms.h"
#include "model/persons/unClientsTable.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/storage/unTlmTransaction.h"
#include "base/knots/cuKnot.h"
#include "engine/tables/unTemplates.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/rights/unUserSession.h"
#include "model/rights/unUsersTable.h"
#include "model/money/unInvoicesTable.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unModuleDescriptors.h"
#include "shell/dialogs/unNewDataBase.h"
#include "shell/main/unAccountLock.h"
#include "shell/main/unAccountOpening.h"
#include "shell/main/unFacadeSheets.h"
#include "shell/main/unMainForm.h"
#include "shell/main/unMainFormHooks.h"
#include "shell/main/unMainTabBar.h"
#include "shell/unWebLinks.h"
#include "controls/widgets/baActions.h"
#include "controls/widgets/baShellUtils.h"
#include "shell/sheets/unUserSheetSubForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace
{

// Gives each test a shown window at its login sheet. Message boxes, the clock and the starting of
// processes are replaced, so a restart only adds a line to Started and time moves on by
// Clock.Advance, plus the real time that passes. The base class is built before the window, so the
// tables are registered by then.
class MainFormTest : public ::testing::Test, public MainFormFixture
{
protected:
    // The clock starts at half past a minute, which leaves 30 real seconds before the minute
    // changes by itself; tests that expect a tick in the same minute rely on that. The starter is
    // replaced before the window exists and reports success, so the window goes on as if a new
    // copy were running.
    MainFormTest() : Clock(EncodeDate(2025, 6, 10) + EncodeTime(9, 0, 30))
    {
        SetProcessStarter([this](const QString &AProgram, const QStringList &AArguments) {
            Started << AProgram + QStringLiteral(" ") + AArguments.join(u' ');
            return true;
        });
        Window = std::make_unique<TMainForm>();
        Window->resize(1000, 700);
        Window->show();
        Window->SetLoginMode();
    }
    ~MainFormTest() override
    {
        // The window goes first, while the replaced starter, the clock and the recorded boxes are
        // still there for its shutdown. The starter must then be removed because its lambda holds
        // this fixture's address.
        Window.reset();
        SetProcessStarter({});
        SetOldFilesDraw({});
    }
    // Hides the base class's LogIn, which takes a window. A failed ASSERT leaves only this helper,
    // not the calling test, so a test goes on to its next line after a failed login.
    void LogIn(TDataBaseAccount *AAccount)
    {
        Window->TrySetWorkingMode(AAccount, "1", "1");
        ASSERT_EQ(Window->AppMode(), amWorking);
    }
    TUsersTable *Users() const { return static_cast<TUsersTable *>(UsersTable); }
    // Writes a field of the user's record as another workstation would.
    void EditUser(const std::function<void(TUsersTable *)> &AEdit)
    {
        // Held to the end of the method, so the search, the edit and the post all happen under one
        // lock, and a failed Locate gives it up as well.
        TTableUpdateLock lock(Users(), true);
        ASSERT_TRUE(Users()->Locate(Global()->UserSession().User()));
        Users()->Edit();
        AEdit(Users());
        Users()->Post();
    }

    // Members are destroyed in reverse order, so Log and Clock, declared before Window, are there
    // for the window's whole life.
    TestLog Log;
    TestClock Clock;
    QStringList Started;
    std::unique_ptr<TMainForm> Window;
};

TEST_F(MainFormTest, ALocalAccountOpensWithItsSectionTreeAndClosesInOrder)
{
    EXPECT_EQ(Window->AppMode(), amLogin);
    ASSERT_EQ(Window->GetSheetCount(), 1);
    EXPECT_EQ(Window->ActiveTabForm()->Kind(), fpkLogin);
    EXPECT_FALSE(Window->Tabs()->isVisible());

    TDataBaseAccount *account = AddLocalAccount("Hotel");
    LogIn(account);
    EXPECT_NE(Window->DataBase(), nullptr);
    EXPECT_FALSE(Global()->UserSession().User().isEmpty());
    // Still one sheet: the pinned section tree has taken the place of the login sheet.
    ASSERT_EQ(Window->GetSheetCount(), 1);
    EXPECT_EQ(Window->ActiveTabForm()->Kind(), fpkTree);
    EXPECT_TRUE(Window->GetSheets(0)->Pinned());
    EXPECT_TRUE(Window->Tabs()->isVisible());
    EXPECT_TRUE(Window->FirstTimer().isActive());
    EXPECT_TRUE(Window->OftenTimer().isActive());
    EXPECT_EQ(Window->SeldomTimer().interval(), 300000);
    EXPECT_TRUE(QFile::exists(TAccountLock::LockFileName(account->Path())));

    Window->close();
    EXPECT_EQ(Window->AppMode(), amTerminating) << Log.Text().right(3000).toStdString();
    EXPECT_EQ(Window->DataBase(), nullptr);
    EXPECT_TRUE(Global()->UserSession().User().isEmpty());
    EXPECT_FALSE(Window->OftenTimer().isActive());
    // The lock is free again.
    EXPECT_NE(TAccountLock::TryLock(account->Path()), nullptr);
    const QString log = Log.Text();
    // Each step is searched for from where the last one was found, which checks the order and not
    // just the presence. A missing step leaves the position alone, so the steps after it are still
    // checked. "LogUserAction 1" also matches the later "LogUserAction 10", but then the next
    // step, logged before that, would not be found.
    qsizetype at = 0;
    for (const char *step :
         {"SetWorkingModeForCurrentUser.Begin", "ViewsContainer.CreateEx", "LogUserAction 1",
          "SetWorkingModeForCurrentUser.End", "MainForm.CloseQuery", "CloseUserSession.Begin",
          "CloseUserSession.ViewsContainer", "CloseUserSession.User", "LogUserAction 10",
          "ViewsContainer.Terminate", "ClearTabsAndForms.Begin",
          "CloseUserSession.FreeViewsContainer", "CloseUserSession.FreeDataBase",
          "ClearTabsAndForms.ReleaseMutex", "CloseUserSession.End"}) {
        const qsizetype next = log.indexOf(QString::fromLatin1(step), at);
        EXPECT_GE(next, 0) << step << " after position " << at;
        if (next >= 0)
            at = next;
    }
}

TEST_F(MainFormTest, TabsWrapAndCloseCommandsKeepTheActiveAndPinnedTabs)
{
    LogIn(AddLocalAccount("Tabs"));
    // With the pinned tree at 0 the new tabs are 1 to 3 and the last is active, so one step
    // forward wraps to 0 and one step back returns to 3.
    for (int i = 0; i < 3; ++i)
        Window->AddTabSheet(true, true);
    ASSERT_EQ(Window->GetSheetCount(), 4);
    TMainTabBar *tabs = Window->Tabs();
    EXPECT_EQ(tabs->currentIndex(), 3);
    Window->ActivateNextTab(true);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(Window->ActiveSheet(), Window->GetSheets(0));
    Window->ActivateNextTab(false);
    EXPECT_EQ(tabs->currentIndex(), 3);

    // To the right of the last tab there is nothing to close.
    Window->CloseTabs(true);
    EXPECT_EQ(Window->GetSheetCount(), 4);
    tabs->setCurrentIndex(2);
    // Kept as a pointer because the index changes: with tab 2 active, 3 and 1 are closed, 0 stays
    // as pinned, and the former tab 2 becomes tab 1.
    TFacadeSheet *active = Window->ActiveSheet();
    Window->CloseTabs(false);
    ASSERT_EQ(Window->GetSheetCount(), 2);
    EXPECT_TRUE(Window->GetSheets(0)->Pinned());
    EXPECT_EQ(Window->GetSheets(1), active);
    EXPECT_EQ(Window->ActiveSheet(), active);
    // The pinned tab cannot be closed.
    tabs->setCurrentIndex(0);
    Window->CloseActiveTab();
    EXPECT_EQ(Window->GetSheetCount(), 2);
}

// A tab named with "&" (a record's name in its window's caption) shows the
// name as it is and takes no shortcut letter from it.
TEST_F(MainFormTest, TabNamesWithAmpersandsShowAsTheyAreScreenshot)
{
    TMainTabBar bar;
    // One name without an ampersand, one with a space after it, and one with a letter right after
    // it. Qt would read the last, if passed on unchanged, as the shortcut Alt+К and hide the
    // ampersand.
    const QStringList names = {QStringLiteral("Клиенты"), QStringLiteral("Иванов & Ко"),
                               QStringLiteral("Счет &Ко")};
    for (const QString &name : names)
        bar.AddSheetTab(nullptr, name);
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        // The bar's own text may differ from the name, since Qt needs a literal ampersand doubled;
        // what counts is the text as shown.
        EXPECT_EQ(CaptionShownText(bar.tabText(i)), names[i]);
        EXPECT_TRUE(QKeySequence::mnemonic(bar.tabText(i)).isEmpty());
    }
    bar.resize(bar.sizeHint().width() + 40, bar.sizeHint().height());
    ScreenshotSaver saver;
    saver.SaveShown(&bar, QStringLiteral("main-tabs-ampersands"));
}

TEST_F(MainFormTest, ASecondProcessOnTheSameAccountLeavesTheLoginSheet)
{
    TDataBaseAccount *account = AddLocalAccount("Busy");
    QProcess holder;
    // The child takes the lock and then prints "locked". Waiting for that line matters: without it
    // the login below could get to the lock first.
    holder.start(BuiltFile(TELLOMAR_SHELL_CHILD), {"lock", account->Path()});
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    ASSERT_EQ(holder.readLine().trimmed(), "locked");

    // The refusal shows one box and then leaves by EAbort, with no database open and the login
    // sheet still in place, so the user can try again.
    EXPECT_THROW(Window->TrySetWorkingMode(account, "1", "1"), EAbort);
    EXPECT_EQ(Window->AppMode(), amLogin);
    EXPECT_EQ(Window->DataBase(), nullptr);
    ASSERT_EQ(Boxes.Texts.size(), 1);
    EXPECT_TRUE(Boxes.Texts[0].startsWith(
        "Вход в эту базу данных уже выполнен в другой копии запущенной программы"));
    EXPECT_EQ(Window->ActiveTabForm()->Kind(), fpkLogin);

    // A holder that dies leaves a lock that is taken over.
    holder.kill();
    // Waits until the killed process is really gone. It had no chance to release anything itself,
    // so the login that follows has to cope with what it left behind.
    holder.waitForFinished();
    LogIn(account);
}

TEST_F(MainFormTest, FoldersWhoseNamesDifferOnlyInTheSeparatorLockApart)
{
    const QString base = Global()->DataBasesPath();
    QList<QProcess *> holders;
    // Without their separators both paths end in "abc", so a lock name made by just dropping them
    // would be the same for both. The first holder is still running when the second starts, so
    // such a clash would show as a missing "locked".
    for (const QString &folder : QStringList{base + "a/bc", base + "ab/c"}) {
        auto *holder = new QProcess;
        holders << holder;
        holder->start(BuiltFile(TELLOMAR_SHELL_CHILD), {"lock", folder});
        ASSERT_TRUE(holder->waitForReadyRead(30000));
        EXPECT_EQ(holder->readLine().trimmed(), "locked") << folder.toStdString();
    }
    for (QProcess *holder : holders) {
        // Ends the child's input and gives it time to finish by itself; deleting a QProcess that
        // still runs would kill it.
        holder->closeWriteChannel();
        holder->waitForFinished();
        delete holder;
    }
}

TEST_F(MainFormTest, ChangedRightsRestartAtTheNextMinuteTheUsersOwnPasswordDoesNot)
{
    LogIn(AddLocalAccount("Rights"));
    Window->OftenTimer().start(); // ticks are driven by the test
    // This first tick comes at 9:00:30 and uses up that minute, so the later tick without an
    // advance finds no new minute and must not restart.
    Window->tmOftenTimer();

    auto *sheet = static_cast<TUserSheetSubForm *>(Window->UserSheet());
    sheet->StorePassword("новый");
    EXPECT_EQ(Window->NeedRestartReason(), nrrNone);

    // Another workstation takes the user's rights away; its transaction
    // arrives through the data folder.
    TTlmTransaction other(Window->DataBase()->DataBaseID(), TransactionAppName,
                          TransactionAppVersion);
    // Built as a separate transaction and saved as a file in the data folder, so the change
    // reaches the window only through Reload, as foreign data, and not through the session's own
    // edit path.
    other.WriteActionEdit("Users", Global()->UserSession().User())->WriteStr("WriteTables", "Orders");
    other.AddTableCharNameUsed("U");
    const QString name = FormatTransactionFileName(GMTDateTimeNow(), "U", "FFF");
    other.SaveToFile(Window->DataBase()->DataPath() + name);
    Window->DataBase()->Reload(false, {name});
    EXPECT_EQ(Window->NeedRestartReason(), nrrUserPasswordOrRightsChanged);
    Window->tmOftenTimer(); // the same minute
    EXPECT_TRUE(Started.isEmpty());
    // 9:00:30 becomes 9:01:30, a new minute, and the restart reason already recorded is now acted
    // on.
    Clock.Advance(1);
    Window->tmOftenTimer();
    ASSERT_EQ(Started.size(), 1);
    EXPECT_TRUE(Started[0].contains(QStringLiteral("WaitForProcess=%1")
                                        .arg(QCoreApplication::applicationPid())));
    EXPECT_TRUE(Boxes.Texts.contains("Обнаружено изменение пароля или прав доступа для текущей "
                                     "учетной записи. Программа будет перезапущена."))
        << Boxes.Texts.join('|').toStdString();
    // The restart closes the window without asking.
    EXPECT_EQ(Window->AppMode(), amTerminating);
}

// Modules switched on: the bar's click starts the session again for the
// same user on the same database, with the new modules, without logging the
// user out to the login sheet.
TEST_F(MainFormTest, SwitchingAModuleOnKeepsTheUserLoggedIn)
{
    // The clients' section, to open in a tab.
    RegisterGridForms();
    RegisterPersonForms();
    TDataBaseAccount *account = AddLocalAccount("Modules");
    LogIn(account);
    const TID user = Global()->UserSession().User();
    // The module has to be off at first, or adding it below would change nothing and the bar would
    // have no text.
    ASSERT_FALSE(Window->DataBase()->ModuleEnabled(ModuleInvoices));
    // A section open in a tab of its own.
    ASSERT_NE(Window->ShowTable(ClientsTable, {}), nullptr);
    // Only the caption is kept, not the form: the session starts again below, so the reopened
    // section is recognised by its caption and kind.
    const QString section = Window->ActiveSheet()->Form()->Caption();
    // Starts from the modules already enabled, because the stored value is the whole list and
    // writing the new code alone would switch the others off.
    TIntegerDynArray modules = Window->DataBase()->EnabledModules();
    modules << ModuleInvoices;
    Window->DataBase()->BeginTransaction(etpNormal);
    GeneralValues()->SetValues(GeneralValueModules, ModuleCodesToCommaText(modules));
    Window->DataBase()->EndTransaction();
    ASSERT_FALSE(Window->ModulesChangedText().isEmpty());

    // The whole restart runs inside this call, so the new session can be checked right after it,
    // without running the event loop.
    Window->lbModulesChangedClick();
    ASSERT_EQ(Window->AppMode(), amWorking) << Log.Text().right(3000).toStdString();
    EXPECT_EQ(Window->Account(), account);
    EXPECT_EQ(Global()->UserSession().User(), user);
    ASSERT_NE(Window->DataBase(), nullptr);
    EXPECT_TRUE(Window->DataBase()->ModuleEnabled(ModuleInvoices));
    EXPECT_TRUE(Window->ModulesChangedText().isEmpty());
    // The section's tab is open again, and active.
    ASSERT_NE(Window->ActiveSheet(), nullptr);
    ASSERT_NE(Window->ActiveSheet()->Form(), nullptr);
    EXPECT_EQ(Window->ActiveSheet()->Form()->Kind(), fpkSection);
    EXPECT_EQ(Window->ActiveSheet()->Form()->Caption(), section);
    EXPECT_EQ(Window->GetSheets(0)->Form()->Kind(), fpkTree);
}

// A database just made lists each group's shipped template from its first
// start, so the order's "Печать" offers one; the copy is made once (a
// template the user removes later does not come back).
TEST_F(MainFormTest, ANewDataBaseListsTheShippedTemplates)
{
    TestFolder shipped;
    {
        // The inner block closes the file, which puts its text on disk before anything copies it.
        QFile order(shipped.file(QStringLiteral("Order.doc")));
        ASSERT_TRUE(order.open(QIODevice::WriteOnly));
        order.write("order template");
    }
    SetTemplatesSourcePath(shipped.path());
    TDataBaseAccount *account = AddLocalAccount("Fresh");
    TTlmTableInitialValues values;
    values.DataBaseCaption = QStringLiteral("Гостиница у моря");
    // Must come before the login: the new database's first opening is what copies the templates
    // from the source path, which is therefore reset only after LogIn.
    StartNewDataBase(global().DataBaseAccounts(), account, values);
    LogIn(account);
    SetTemplatesSourcePath({});
    TTemplateGroup *group = Templates().GroupByName(QStringLiteral("Order"));
    ASSERT_NE(group, nullptr);
    const QList<TUserTemplateFile> files = group->GetUserTemplateFiles();
    ASSERT_EQ(files.size(), 1);
    // A path inside the account's folder shows that the database has its own copy and does not
    // list the shipped file itself.
    EXPECT_TRUE(files[0].FileName.startsWith(account->Path())) << files[0].FileName.toStdString();
    QFile copy(files[0].FileName);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "order template");
    // The account no longer counts as new once it has been opened, which keeps a later login from
    // copying again.
    EXPECT_FALSE(TakeAccountDataBaseNew(account));
}

TEST_F(MainFormTest, ARestartRefusedAtTheExitQuestionStartsNoSecondProgram)
{
    LogIn(AddLocalAccount("Restart"));
    const bool confirm = GlobalSettings().ExitConfirm;
    // The setting is global, so the old value is saved and put back, before the ASSERT that could
    // end the test early.
    GlobalSettings().ExitConfirm = true;
    Boxes.Answers = {IDNO};
    Window->Restart(false, {});
    EXPECT_EQ(Boxes.Texts.size(), 1);
    EXPECT_EQ(Window->AppMode(), amWorking);
    EXPECT_TRUE(Started.isEmpty()) << "a replacement waiting for a program that goes on";
    // The yes has to be queued, because RecordedBoxes answers a question with IDNO when its queue
    // is empty.
    Boxes.Answers = {IDYES};
    Window->Restart(false, {});
    GlobalSettings().ExitConfirm = confirm;
    EXPECT_EQ(Window->AppMode(), amTerminating);
    ASSERT_EQ(Started.size(), 1);
    EXPECT_TRUE(Started[0].contains(
        QStringLiteral("WaitForProcess=%1").arg(QCoreApplication::applicationPid())));
}

TEST_F(MainFormTest, ASessionLimitOf30MinutesRestarts)
{
    TDataBaseAccount *account = AddLocalAccount("Limit");
    LogIn(account);
    EditUser([](TUsersTable *AUsers) { AUsers->SessionLimitMinutes()->SetValue(30); });
    // Only the next session takes the limit.
    Window->ReLogin(false);
    LogIn(account);
    Window->OftenTimer().start();
    // The session began at 9:00:30, so this tick sees 29.5 minutes and has half a minute to spare
    // for real time passing. The next advance makes it 31, past the limit of 30.
    Clock.Advance(29.5);
    Window->tmOftenTimer();
    EXPECT_TRUE(Started.isEmpty());
    Clock.Advance(1.5);
    Window->tmOftenTimer();
    EXPECT_EQ(Started.size(), 1);
    EXPECT_TRUE(Boxes.Texts.contains("Время пользовательской сессии истекло. Для продолжения "
                                     "работы необходимо войти в базу данных снова."));
}

TEST_F(MainFormTest, TheFirstTickCleansOldLogsOnTheDraw)
{
    LogIn(AddLocalAccount("Logs"));
    const QString logs = Global()->LogsPath();
    QDir().mkpath(logs);
    for (int i = 0; i < 1001; ++i) {
        QFile file(logs + QStringLiteral("2020%1.txt").arg(i, 5, 10, QLatin1Char('0')));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Counted and not taken as 1001, since the folder may also hold logs of the running program.
    const qsizetype before = QDir(logs).entryList({"*.txt"}, QDir::Files).size();
    // The draw decides whether a first tick cleans up: 1 leaves the files alone, 0 deletes down to
    // 1000. Fixing it makes both outcomes repeatable.
    SetOldFilesDraw([] { return 1; });
    Window->FirstTimer().start();
    Window->tmFirstTimer();
    EXPECT_EQ(QDir(logs).entryList({"*.txt"}, QDir::Files).size(), before);
    EXPECT_FALSE(Window->FirstTimer().isActive());
    SetOldFilesDraw([] { return 0; });
    Window->FirstTimer().start();
    Window->tmFirstTimer();
    EXPECT_EQ(QDir(logs).entryList({"*.txt"}, QDir::Files).size(), 1000);
    EXPECT_FALSE(QFile::exists(logs + "202000000.txt"));
}

TEST_F(MainFormTest, TheSelfCheckOpensInABackgroundTabFrom200TransactionsAndAnOldCheck)
{
    // An empty widget stands in for the real page, so the tab opens without a check being run.
    SetFacadePageCreator(fpkSelfCheck, [](TMainForm *) { return new QWidget; });
    TDataBaseAccount *account = AddLocalAccount("Checked");
    LogIn(account);
    // The number written differs each time, so each of the 200 transactions carries a real change.
    for (int i = 0; i < 200; ++i) {
        Window->DataBase()->BeginTransaction(etpNormal);
        GeneralValues()->SetValues("81", QString::number(i));
        Window->DataBase()->EndTransaction();
    }
    account->IniFile().WriteFloat("Settings", "LastSelfCheck", LocalDateTimeNow() - 181);
    // Whether a check is due is decided at login, so the count and the old date take effect only
    // in a new session.
    Window->ReLogin(false);
    LogIn(account);
    SetFacadePageCreator(fpkSelfCheck, {});
    ASSERT_EQ(Window->GetSheetCount(), 2);
    EXPECT_EQ(Window->GetSheets(1)->Form()->Kind(), fpkSelfCheck);
    EXPECT_EQ(Window->ActiveTabForm()->Kind(), fpkTree);
}

} // namespace

// The version check of a local account does not hold the window: against a
// server that never answers it returns at once and ends within its bound;
// the new-version bar opens the product's page.
TEST_F(MainFormTest, TheVersionCheckLeavesTheWindowUsableAndTheBarOpensTheProductPage)
{
    const TMakerServiceSettings saved = MakerServiceSettings();
    QTcpServer silent; // listens, never accepts, never answers
    // Port 0 lets the system pick a free one. The connection is made, but the secure handshake
    // gets no reply, so only the check's own time limit can end it.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const QString url = QStringLiteral("https://127.0.0.1:%1/").arg(silent.serverPort());
    MakerServiceSettings().ServiceURLs = {url, url};
    MakerServiceSettings().VersionCheckMSecs = 1500;
    LogIn(AddLocalAccount(QStringLiteral("Версии")));
    QElapsedTimer elapsed;
    elapsed.start();
    Window->CheckNewVersion();
    // Well below the 1500 ms limit, so a check that waited for the server inside the call would
    // fail here.
    EXPECT_LT(elapsed.elapsed(), 500);
    EXPECT_TRUE(Window->NewVersionCheckRunning());
    // The check ends through the event loop, so events have to be processed. The bound of 10
    // seconds turns a check that never ends into a failure and not a hang.
    while (Window->NewVersionCheckRunning() && elapsed.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(Window->NewVersionCheckRunning());
    EXPECT_LT(elapsed.elapsed(), 6000);
    EXPECT_TRUE(Boxes.Texts.isEmpty()) << Boxes.Texts.join(u'\n').toStdString();

    QStringList opened;
    // Records the address and opens no browser; 42 counts as success, since ShellExecute reports
    // errors as 32 or less. The lambda refers to a local list, so it is removed right after the
    // click.
    SetShellExecute([&](const QString &AFile, const QString &, const QString &) {
        opened << AFile;
        return 42;
    });
    Window->lbNewVersionFoundClick();
    SetShellExecute({});
    EXPECT_EQ(opened, QStringList{MakerServiceSettings().ProductURL});
    // Logged out while a check runs: the window goes at once.
    Window->CheckNewVersion();
    elapsed.restart();
    // Destroys the window in the middle of a check, which must neither crash nor wait long; the
    // fixture's own reset then finds nothing left to do.
    Window.reset();
    EXPECT_LT(elapsed.elapsed(), 5000);
    MakerServiceSettings() = saved;
}
