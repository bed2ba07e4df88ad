// The main window's chrome without the window: the title and user button
// rules, the status bar's rules and panels, the commands and menus in the
// two modes, the plug-in items, the styles, the wheel filter and the borders
// of the frameless window.
#include "../model/UsersFixture.h"
#include "PluginTestDataBase.h"
#include "TestPaths.h"
#include "controls/paint/baColors.h"
#include "controls/widgets/baShellUtils.h"
#include "shell/chrome/unMainButton.h"
#include "shell/chrome/unMainCommands.h"
#include "shell/chrome/unMainStatusBar.h"
#include "shell/chrome/unMainStyles.h"
#include "shell/chrome/unMainTitleRules.h"
#include "shell/chrome/unTitleBar.h"
#include "shell/plugins/unPlugins.h"
#include "shell/unNotifyItems.h"
#include "shell/unUserSessionForms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QWheelEvent>

#include <gtest/gtest.h>

TEST(MainChrome, Title)
{
    TMainTitleFacts base;
    base.AppTitle = QStringLiteral("Tellomar");
    base.DataBaseOpen = true;
    base.AccountName = QStringLiteral("hotel");
    // Each case changes a few facts of the base, which by itself gives "hotel – Tellomar" because
    // the account name is the last resort. Login mode and a closed database leave only the
    // program's title, and the demo text replaces even a given caption. A caption equal to the
    // title is not repeated.
    struct Case {
        const char *Name;
        std::function<void(TMainTitleFacts &)> Set;
        QString Expected;
    } cases[] = {
        {"login", [](TMainTitleFacts &F) { F.LoginMode = true; F.DataBaseCaption = "Отель"; },
         "Tellomar"},
        {"no database", [](TMainTitleFacts &F) { F.DataBaseOpen = false; }, "Tellomar"},
        {"caption", [](TMainTitleFacts &F) { F.DataBaseCaption = "Отель"; }, "Отель – Tellomar"},
        {"caption equal to the title", [](TMainTitleFacts &F) { F.DataBaseCaption = "Tellomar"; },
         "Tellomar"},
        {"god mode", [](TMainTitleFacts &F) { F.DataBaseCaption = "Отель"; F.GodMode = true; },
         "Отель [hotel] – Tellomar"},
        {"general value", [](TMainTitleFacts &F) { F.GeneralValue1 = "Мини-отель"; },
         "Мини-отель – Tellomar"},
        {"account", [](TMainTitleFacts &) {}, "hotel – Tellomar"},
        {"demo", [](TMainTitleFacts &F) { F.Demo = true; F.DataBaseCaption = "Отель"; },
         "Демонстрационная база данных – Tellomar"},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case, so that flags set by one do not leak into the next.
        TMainTitleFacts facts = base;
        c.Set(facts);
        EXPECT_EQ(MainFormTitle(facts), c.Expected) << c.Name;
    }
}

TEST(MainChrome, UserButtonCaption)
{
    // The same facts are carried through all steps, so each expectation depends on the values set
    // before it.
    TUserButtonFacts facts;
    facts.EmployeeName = QStringLiteral("Иванова");
    facts.PartnerName = QStringLiteral("Агент");
    EXPECT_EQ(UserButtonCaption(facts), "Иванова");
    // The employee's name hid the partner's until now. With it cleared, the partner's name is
    // used, followed by the company.
    facts.EmployeeName.clear();
    facts.OwnCompanyName = QStringLiteral("ООО Отель");
    EXPECT_EQ(UserButtonCaption(facts), "Агент, ООО Отель");
    // God mode replaces only the name and keeps the company. Using the user's rights as well
    // brings the partner's name back.
    facts.GodMode = true;
    EXPECT_EQ(UserButtonCaption(facts), "[SUPPORT], ООО Отель");
    facts.GodModeUseUserRights = true;
    EXPECT_EQ(UserButtonCaption(facts), "Агент, ООО Отель");
}

TEST(MainChrome, NotificationIconsAndBadges)
{
    // The index is the count less one, held at the last of the 11 badges: 10 gives 9, while 11 and
    // 25 both give 10.
    EXPECT_EQ(NotifyBadgeIndex(25, 11), 10);
    EXPECT_EQ(NotifyBadgeIndex(11, 11), 10);
    EXPECT_EQ(NotifyBadgeIndex(10, 11), 9);
    EXPECT_EQ(NotifyBadgeIndex(1, 11), 0);
    EXPECT_EQ(NotifyItemPositions(3), QList<int>({8, 44, 80}));
    // The items are 36 apart and their hit areas begin 10 to the left of their positions. Item 0
    // covers -2 to 33, item 1 starts at 34 without a gap, and item 2 ends at 105. The pairs test
    // both sides of these limits.
    const std::pair<int, int> hits[] = {{-2, 0}, {-3, -1}, {33, 0}, {34, 1}, {105, 2}, {106, -1}};
    for (const auto &[x, item] : hits)
        EXPECT_EQ(NotifyItemAt(x, 3), item) << x;
}

TEST(MainChrome, PlanTexts)
{
    // The thousands are separated by a no-break space, which looks like a plain one in a failure
    // message but does not compare equal to it.
    const QString nb = QString(QChar(0x00A0));
    // The second argument picks the format: 0 gives two decimals, 1 a whole number, 2 the value
    // without grouping and 3 a percentage. The unknown 9 ends up as a percentage too. The half in
    // 1234.5 is rounded up to 1235, not to the even 1234.
    EXPECT_EQ(PlanValueText(1234.5, 0), "1" + nb + "234,50");
    EXPECT_EQ(PlanValueText(1234.5, 1), "1" + nb + "235");
    EXPECT_EQ(PlanValueText(-1234567, 1), "-1" + nb + "234" + nb + "567");
    EXPECT_EQ(PlanValueText(1234.5, 2), "1234,5");
    EXPECT_EQ(PlanValueText(12.3456, 3), "12,35%");
    EXPECT_EQ(PlanValueText(7, 9), "7%");

    TPlanProgress plan;
    plan.Position = 150;
    plan.NextLimit = 200;
    plan.Limits[0] = 100;
    plan.Limits[1] = 200;
    plan.DataType = 1;
    // Progress is measured from zero to the next limit, 150 / 200 = 75%, and not from the limit
    // already passed, which would give 50%.
    EXPECT_EQ(PlanProgressDoneWidth(100, plan), 75);
    EXPECT_EQ(PlanProgressHint(plan), "Выполнение плана: 75%...");
    EXPECT_EQ(PlanProgressMessage(plan),
              "150 из 200\nПервый порог (100) пройден!\n"
              "Значение может быть неточным, если не все данные получены.");
    plan.Description = QStringLiteral("План месяца");
    EXPECT_TRUE(PlanProgressMessage(plan).startsWith("План месяца\n\n150 из 200"));
    EXPECT_TRUE(PlanProgressHint(plan).startsWith("План месяца\n\nВыполнение плана"));
    // The bar keeps at least 1 pixel at no progress, and 900 of 200 is cut to the full width of
    // 100.
    plan.Position = 0;
    EXPECT_EQ(PlanProgressDoneWidth(100, plan), 1);
    plan.Position = 900;
    EXPECT_EQ(PlanProgressDoneWidth(100, plan), 100);
}

TEST(MainChrome, SalaryAndPlanPanelsShowOnlyWithTheirSources)
{
    TMainStatusBar bar;
    bar.resize(1400, 24);
    bar.SetViewsExist(true);
    // The points are taken before any source is set and used throughout, so the panels' places
    // must not depend on whether they show anything.
    const QPoint salary = bar.PanelRect(2).center(), plan = bar.PanelRect(3).center();
    EXPECT_EQ(bar.HintAt(salary), QString());
    EXPECT_EQ(bar.HintAt(plan), QString());
    SetExpectedSalarySource({[] { return true; }, [] { return TMoney::FromInt(1000); }});
    TPlanProgress progress;
    progress.Position = 50;
    // The function refers to the local progress, so the new limit set below reaches the bar
    // without setting the source again. For the same reason the source has to be cleared before
    // the test ends.
    SetPlanProgressSource([&](bool) { return std::optional<TPlanProgress>(progress); });
    EXPECT_EQ(bar.HintAt(salary), "Ожидаемая зарплата на текущий момент...");
    // A limit of 0 hides the plan.
    EXPECT_EQ(bar.HintAt(plan), QString());
    progress.NextLimit = 200;
    // 50 of 200 gives the 25%.
    EXPECT_EQ(bar.HintAt(plan), "Выполнение плана: 25%...");
    // The source still returns a valid plan; the missing views alone are enough to hide it.
    bar.SetViewsExist(false);
    EXPECT_EQ(bar.HintAt(plan), QString());
    // The sources are shared by the whole program and do not belong to this bar, so leaving them
    // set would affect later tests.
    SetExpectedSalarySource({});
    SetPlanProgressSource({});
}

TEST(MainChrome, ADoubleClickRunsTheNotificationItemsClick)
{
    TNotifyItems items;
    TNotifyItem *hidden = items.Add();
    // A hidden item takes up no place, so the two visible ones stand at 8 and 44.
    hidden->SetVisible(false);
    TNotifyItem *first = items.Add();
    TNotifyItem *second = items.Add();
    second->SetHint(QStringLiteral("Новые сообщения"));
    int clicks = 0;
    second->SetOnExecute([&](TNotifyItem *) { ++clicks; });
    // Adds 100, so that a click reaching the wrong item cannot be mistaken for the single expected
    // one.
    first->SetOnExecute([&](TNotifyItem *) { clicks += 100; });
    TMainStatusBar bar;
    bar.resize(1400, 24);
    bar.SetNotifyItems(&items);
    const int left = bar.PanelRect(1).left();
    // 44 is where the second visible item begins. Were the hidden item counted, this point would
    // hit the first item and give 100.
    bar.DoubleClickAt(QPoint(left + 44, 10));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(bar.HintAt(QPoint(left + 50, 10)), "Новые сообщения");
}

TEST(MainChrome, TheMainButtonAnimatesToItsEndsAndStops)
{
    TMainButtonAnimation animation;
    int ticks = 0;
    while (animation.Tick(true))
        ++ticks;
    EXPECT_EQ(animation.Frame(), TMainButtonAnimation::FrameCount - 1);
    // Tick returns false on the step that reaches the end, so that step is not counted. With 5
    // frames, going from 0 to 4 takes four steps, of which three return true.
    EXPECT_EQ(ticks, TMainButtonAnimation::FrameCount - 2);
    EXPECT_FALSE(animation.Tick(true));
    // Turning round at the last frame starts a new run, so the first step back reports that more
    // are to follow.
    EXPECT_TRUE(animation.Tick(false));
    while (animation.Tick(false)) {
    }
    EXPECT_EQ(animation.Frame(), 0);
}

TEST(MainChrome, FramelessBorders)
{
    // The border is 6 wide, so y = 5 still hits the top edge and y = 6 no longer does. Corners
    // reach further along the edge: x = 10 and x = 389, both 10 away from the outermost pixel of a
    // 400 wide window, count as corners.
    const QSize size(400, 300);
    const struct {
        QPoint Point;
        Qt::Edges Edges;
    } cases[] = {
        {{200, 2}, Qt::TopEdge},
        {{10, 2}, Qt::TopEdge | Qt::LeftEdge},
        {{389, 5}, Qt::TopEdge | Qt::RightEdge},
        {{2, 150}, Qt::LeftEdge},
        {{398, 150}, Qt::RightEdge},
        {{200, 297}, Qt::BottomEdge},
        {{2, 297}, Qt::BottomEdge | Qt::LeftEdge},
        {{200, 150}, {}},
        {{200, 6}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FramelessHitEdges(size, c.Point, 6), c.Edges) << c.Point.x() << "," << c.Point.y();
}

TEST(MainChrome, TheWheelOverAClosedComboBoxChangesNothing)
{
    QComboBox combo;
    combo.addItems({"a", "b", "c"});
    // The middle entry leaves room to move either way, so a turn of the wheel cannot go unnoticed
    // at an end of the list.
    combo.setCurrentIndex(1);
    auto turn = [&combo] {
        QWheelEvent wheel(QPointF(5, 5), combo.mapToGlobal(QPointF(5, 5)), QPoint(0, 0),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&combo, &wheel);
    };
    turn();
    // A control run without the filter. If the box ignored the wheel anyway, the check below would
    // pass without proving anything.
    ASSERT_NE(combo.currentIndex(), 1) << "the box takes the wheel by itself";
    combo.setCurrentIndex(1);
    TClosedComboWheelFilter filter;
    // Installed on the application, the filter sees the event before the box does.
    qApp->installEventFilter(&filter);
    turn();
    EXPECT_EQ(combo.currentIndex(), 1);
    qApp->removeEventFilter(&filter);
}

TEST(MainChrome, Styles)
{
    const int saved = GlobalSettings().Style;
    // Taken before the first ApplyStyle, because going back to the light style has to restore this
    // very colour.
    const QColor desktop = QApplication::palette().color(QPalette::Window);
    ApplyStyle(msDark);
    EXPECT_EQ(ActiveMainStyle(), msDark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              MainStylePalette(msDark).color(QPalette::Window));
    EXPECT_EQ(MainStyleName(msDark), "StyleDark");
    EXPECT_NE(TitleTextColor(msDark, TitleFillColor(msDark, true)), clBlack);
    // 7 is no known style and falls back to the light one.
    ApplyStyle(7);
    EXPECT_EQ(ActiveMainStyle(), msLight);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), desktop);
    EXPECT_EQ(TitleFillColor(msLight, true), TColor(0xEFDAC9));
    EXPECT_EQ(TitleFillColor(msLight, false), TColor(0xF0F0F0));
    // Silver keeps black text even over a black fill, so its text colour does not follow from
    // contrast with the fill.
    EXPECT_EQ(TitleTextColor(msSilver, clBlack), clBlack);
    EXPECT_EQ(TitleTextColor(msLight, 0xEFDAC9), clBlack);
    GlobalSettings().Style = saved;
}

namespace {

// A window of the session that refuses to close.
class StubbornWindow : public QWidget
{
protected:
    // Ignoring the event makes QWidget::close() return false and leaves the window open.
    void closeEvent(QCloseEvent *AEvent) override { AEvent->ignore(); }
};

class MainCommands : public ::testing::Test
{
protected:
    MainCommands() : m_style(GlobalSettings().Style) {}
    ~MainCommands() override
    {
        // The plug-ins outlive a TMainCommands object, so they are unloaded here; otherwise the
        // next test would find them already loaded and never read its own folder.
        if (Plugins().Loaded())
            Plugins().UnloadPlugins();
        GlobalSettings().Style = m_style;
        // Setting the stored value does not replace applying it: both the setting and the active
        // style are put back.
        ApplyStyle(m_style);
        SetShellExecute({});
    }
    int m_style;
};

} // namespace

TEST_F(MainCommands, TheLoginModeHidesTheCommandsOfAUser)
{
    TMainCommands commands;
    commands.Hooks().ConnectionSettings = [] {};
    commands.Hooks().CloseUserSession = [](bool) { return true; };
    commands.Hooks().SetLoginMode = [](const QString &) {};
    // Called once the hooks are in place, so that the commands are judged by the dialogs they now
    // have.
    commands.HooksChanged();
    struct Expect {
        QAction *Action;
        bool LoginVisible, WorkingVisible;
    } expects[] = {
        {commands.acShowInactualRecords, false, true},
        {commands.acSettings, false, true},     {commands.acChangeUser, false, true},
        {commands.acConnectionSettings, true, false}, {commands.acUpdgradeDataBase, false, false},
        {commands.acLog, true, true},
    };
    // Login mode comes twice, so the return from working mode is checked as well as the way into
    // it.
    for (bool login : {true, false, true}) {
        commands.SetLoginMode(login);
        for (const Expect &e : expects)
            EXPECT_EQ(e.Action->isVisible(), login ? e.LoginVisible : e.WorkingVisible)
                << e.Action->objectName().toStdString() << " login " << login;
        // This command is disabled in login mode, unlike the others, which are hidden.
        EXPECT_EQ(commands.acLowLevel->isEnabled(), !login);
    }
    // Without its dialog the connection command stays hidden.
    TMainCommands bare;
    EXPECT_FALSE(bare.acConnectionSettings->isVisible());
    EXPECT_FALSE(bare.acAbout->isVisible());
}

TEST_F(MainCommands, PluginItemsStandBeforeTheToolsAndTheDataBaseOneNeedsAUser)
{
    TestFolder work;
    QDir(work.path()).mkpath(QStringLiteral("Plugins"));
    // The plug-in has to be in the folder before the menu first opens, since that is when the
    // folder is read.
    ASSERT_TRUE(QFile::copy(BuiltFile(TELLOMAR_TEST_PLUGIN), work.file("Plugins/tools.so")));
    TMainCommands commands;
    commands.SetPluginsPath(work.file(QStringLiteral("Plugins/")));
    commands.MainMenuAboutToShow();
    ASSERT_EQ(commands.PluginItems().size(), 3);
    const QList<QAction *> items = commands.MainMenu()->actions();
    const qsizetype tools = items.indexOf(commands.ToolsMenu()->menuAction());
    // The three actions directly before the tools menu must be the plug-in items in their own
    // order.
    EXPECT_EQ(items.mid(tools - 3, 3), commands.PluginItems());
    QAction *database = commands.PluginItems()[2];
    EXPECT_EQ(database->text(), "Добавить номер");
    // A new TMainCommands starts in login mode, so the database item is hidden without a call to
    // SetLoginMode.
    EXPECT_FALSE(database->isVisible());
    commands.SetLoginMode(false);
    EXPECT_TRUE(database->isVisible());
    EXPECT_TRUE(commands.PluginItems()[0]->isVisible());
    commands.SetLoginMode(true);
    EXPECT_FALSE(database->isVisible());
    // Loaded once: a second opening adds nothing.
    commands.MainMenuAboutToShow();
    EXPECT_EQ(commands.PluginItems().size(), 3);
}

TEST_F(MainCommands, AMissingPluginsFolderIsNotTriedAgain)
{
    TestFolder work;
    TMainCommands commands;
    commands.SetPluginsPath(work.file(QStringLiteral("Plugins/")));
    commands.MainMenuAboutToShow();
    // A missing folder still counts as loaded, and this is what keeps the next opening from trying
    // again.
    EXPECT_TRUE(Plugins().Loaded());
    EXPECT_TRUE(commands.PluginItems().isEmpty());
    // A plug-in put there later waits for the next run.
    QDir(work.path()).mkpath(QStringLiteral("Plugins"));
    ASSERT_TRUE(QFile::copy(BuiltFile(TELLOMAR_TEST_PLUGIN), work.file("Plugins/late.so")));
    commands.MainMenuAboutToShow();
    EXPECT_TRUE(commands.PluginItems().isEmpty());
    EXPECT_EQ(Plugins().PluginCount(), 0);
}

TEST_F(MainCommands, TheDataFolderCommand)
{
    QStringList opened;
    SetShellExecute([&](const QString &AFile, const QString &, const QString &) {
        opened << AFile;
        return 42;
    });
    TMainCommands commands;
    // The hook refers to this variable, so assigning it later changes what the command sees. While
    // it is empty, nothing is opened.
    QString selected;
    commands.Hooks().SelectedAccountFolder = [&] { return selected; };
    commands.Hooks().DataBaseFolder = [] { return QStringLiteral("/data/open/"); };
    commands.acDataPath->trigger();
    EXPECT_TRUE(opened.isEmpty());
    selected = QStringLiteral("/data/accounts/hotel/");
    commands.acDataPath->trigger();
    EXPECT_EQ(opened, QStringList({"/data/accounts/hotel/"}));
    // The selected account's folder is still set, but in working mode the folder of the open
    // database takes its place.
    commands.SetLoginMode(false);
    commands.acDataPath->trigger();
    EXPECT_EQ(opened.last(), "/data/open/");
}

TEST_F(MainCommands, StylesWaitForTheSessionWindowsToClose)
{
    TMainCommands commands;
    int changed = 0;
    commands.Hooks().StyleChanged = [&] { ++changed; };
    GlobalSettings().Style = msLight;
    ApplyStyle(msLight);
    {
        StubbornWindow window;
        RegisterUserSessionForm(&window);
        // The style is changed only after the session's windows have closed. This one refuses, so
        // the setting, the active style and the hook all stay untouched.
        commands.acStyles[msDark]->trigger();
        EXPECT_EQ(GlobalSettings().Style, msLight);
        EXPECT_EQ(ActiveMainStyle(), msLight);
        EXPECT_EQ(changed, 0);
        // Triggering a checkable action moves its mark, so the refused command has to put the mark
        // back on the light style.
        EXPECT_TRUE(commands.acStyles[msLight]->isChecked());
        // Taken off the list while the window still exists, so that no later command tries to
        // close a destroyed one.
        UnregisterUserSessionForm(&window);
    }
    // The service mode command is disabled in login mode, and triggering a disabled action does
    // nothing.
    commands.SetLoginMode(false);
    commands.acLowLevel->trigger();
    EXPECT_TRUE(ApplicationSession()->LowLevelMode());
    commands.acStyles[msDark]->trigger();
    EXPECT_EQ(GlobalSettings().Style, msDark);
    EXPECT_EQ(ActiveMainStyle(), msDark);
    EXPECT_EQ(changed, 1);
    // A style switches the service mode off.
    EXPECT_FALSE(ApplicationSession()->LowLevelMode());
    EXPECT_FALSE(commands.acLowLevel->isChecked());
}

TEST_F(MainCommands, TheUserMenuListsTheLoginsSorted)
{
    UsersDataBase db;
    // Mixed case in no useful order: a case-sensitive sort would give Anna, Zoya, boris, petrov,
    // not the expected order.
    for (const char *login : {"petrov", "Anna", "boris", "Zoya"})
        db.AddUser(QString::fromUtf8(login), QStringLiteral("1"));
    TMainCommands commands;
    commands.UserMenuAboutToShow();
    // The second opening must replace the logins of the first; otherwise each would be listed
    // twice.
    commands.UserMenuAboutToShow();
    QStringList logins;
    const QList<QAction *> items = commands.UserMenu()->actions();
    // The logins are everything after the miUsersFirst action. If it were not found, indexOf would
    // give -1 and the loop would start at 0, taking in the whole menu.
    for (qsizetype i = items.indexOf(commands.UserMenu()->findChild<QAction *>("miUsersFirst")) + 1;
         i < items.size(); ++i)
        logins << items[i]->text();
    EXPECT_EQ(logins, QStringList({"Anna", "boris", "petrov", "Zoya"}));
}
