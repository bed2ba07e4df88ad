// The main menu's about, what's-new and connection commands show once their
// pages and dialog are installed, and open them.
#include "../common/TestFolder.h"
#include "FolderStoreAccount.h"
#include "MainFormFixture.h"
#include "base/files/cuIniFile.h"
#include "base/process/cuApplicationSession.h"
#include "engine/storage/unDBServerProcessor.h"
#include "engine/tables/unTemplates.h"
#include "forms/files/unFilesSubForm.h"
#include "forms/files/unFilesView.h"
#include "forms/grid/unGridCore.h"
#include "forms/sheets/unAboutSheetSubForm.h"
#include "forms/sheets/unFilesSheetSubForm.h"
#include "forms/sheets/unSheetForms.h"
#include "shell/chrome/unMainCommands.h"
#include "shell/dialogs/unConnectionSettingsForm.h"
#include "shell/main/unAccountOpening.h"
#include "shell/unDBServerView.h"
#include "sync/unDBServerThread.h"
#include "sync/unMainThreadCalls.h"
#include "sync/unServerAccount.h"
#include "sync/workers/unFolderServerWorker.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace
{

// A real main window is logged in or put into login mode, a command is triggered, and the tab that
// becomes active is checked by its kind, form and caption. The files test goes on to move a folder
// tree and a file panel against each other. The last test needs a server thread: it puts an
// installer into a store folder, starts the thread through its view and shows an about page, which
// should raise the new-version check. The about folder, the processor finder and the found version
// are set outside the window, so they are emptied afterwards.
class PageCommands : public ::testing::Test, public MainFormFixture
{
protected:
    // The window member is built before this body runs, so the pages and the dialog are registered
    // with the window already there. The tests look at the commands only after LogIn or
    // SetLoginMode.
    PageCommands()
    {
        RegisterSheetForms();
        RegisterConnectionSettingsForm();
        SetAboutProgramFolder(folder().path());
    }
    ~PageCommands() override
    {
        Window.close();
        SetAboutProgramFolder({});
    }
    TMainForm Window;
};

TEST_F(PageCommands, AboutAndWhatsNewOpenTheirPagesInNewTabs)
{
    LogIn(Window, QStringLiteral("Pages"), {1000, 700});
    TMainCommands *commands = Window.Commands();
    ASSERT_TRUE(commands->acAbout->isVisible());
    ASSERT_TRUE(commands->acWhatsNew->isVisible());
    commands->acAbout->trigger();
    Pump(10);
    ASSERT_NE(Window.ActiveTabForm(), nullptr);
    EXPECT_EQ(Window.ActiveTabForm()->Kind(), fpkAbout);
    auto *about = dynamic_cast<TAboutSheetSubForm *>(Window.ActiveTabForm()->Form());
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->GetFormShowing());
    EXPECT_TRUE(Window.ActiveTabForm()->Caption().startsWith("О программе "));

    commands->acWhatsNew->trigger();
    Pump(10);
    EXPECT_EQ(Window.ActiveTabForm()->Kind(), fpkWhatsNew);
    EXPECT_EQ(Window.ActiveTabForm()->Caption(), "Что нового");
}

TEST_F(PageCommands, TheConnectionCommandShowsAtLoginWithItsDialog)
{
    Window.SetLoginMode();
    EXPECT_TRUE(ConnectionSettingsFormInstalled());
    EXPECT_TRUE(Window.Commands()->acConnectionSettings->isVisible());
}

TEST_F(PageCommands, TheFilesCommandOpensTheSheetAndATemplateGroupItsMacroList)
{
    RegisterFilesView();
    // The group has two names used apart below: the key PagesTest is its folder in the paths,
    // while the title is what the tree and the macro tab's caption show.
    TTemplateGroup *group = Templates().NeedGroup(QStringLiteral("PagesTest"),
                                                  QStringLiteral("Проверочные"));
    group->AddTemplate(QStringLiteral("Проверка.docx"));
    LogIn(Window, QStringLiteral("Pages"), {1000, 700});
    EXPECT_TRUE(FilesSheetPanelInstalled());
    EXPECT_TRUE(bool(GridMoreHooks().FilesSheet)); // the grids' "Файлы"

    // The administration cell's "Файлы" opens the sheet with the panel.
    TViewItem *item = Window.ViewsContainer()->FindItem(QStringLiteral("Файлы"));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(bool(item->Proc()));
    item->Proc()(true, false);
    Pump(10);
    ASSERT_NE(Window.ActiveTabForm(), nullptr);
    EXPECT_EQ(Window.ActiveTabForm()->Kind(), fpkFiles);
    auto *sheet = dynamic_cast<TFilesSheetSubForm *>(Window.ActiveTabForm()->Form());
    ASSERT_NE(sheet, nullptr);
    auto *panel = sheet->findChild<TFilesSubForm *>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->GetFormShowing());
    // The tree names the templates folder as the panel does, and the two
    // follow each other.
    QTreeWidgetItem *root = sheet->Tree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), "Файлы");
    QTreeWidgetItem *templates = nullptr;
    // The folder is found by its caption, so its position among the root's other children does not
    // matter.
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == "Шаблоны")
            templates = root->child(i);
    ASSERT_NE(templates, nullptr);
    sheet->Tree()->setCurrentItem(templates);
    EXPECT_EQ(panel->Panel().Path(), "Templates\\");
    panel->SetPath(QStringLiteral("Templates\\PagesTest\\"));
    EXPECT_EQ(sheet->Path(), "Templates/PagesTest/");
    EXPECT_EQ(sheet->Tree()->currentItem()->text(0), "Проверочные");
    ASSERT_TRUE(sheet->CanGoBack());
    // The sheet's history also holds moves made in the panel: the last one was the panel's own
    // step into the group, and going back takes the panel to the folder above.
    sheet->GoBack();
    EXPECT_EQ(panel->Panel().Path(), "Templates\\");
    // Without the template commands the macro list stays hidden.
    panel->SetPath(QStringLiteral("Templates\\PagesTest\\"));
    // GoBack had left the group's folder, so it is entered again first. The command then stays
    // hidden for want of the sheet's option and not because of the place.
    panel->ExecuteCommand(fcMacroList);
    EXPECT_FALSE(panel->Action(fcMacroList)->isVisible());

    // A templates sheet offers it in a group's folder.
    Window.AddTabSheet(true, true)->NavigateFiles(
        QStringLiteral("Шаблоны"), 163, ffoShowTemplateCommands, QString(),
        QStringLiteral("Шаблоны"), QStringLiteral("Templates\\"));
    Pump(10);
    auto *templatesSheet = dynamic_cast<TFilesSheetSubForm *>(Window.ActiveTabForm()->Form());
    ASSERT_NE(templatesSheet, nullptr);
    auto *templatesPanel = templatesSheet->findChild<TFilesSubForm *>();
    ASSERT_NE(templatesPanel, nullptr);
    // This time the sheet is moved and the panel has to follow, the reverse of the SetPath on the
    // panel above.
    templatesSheet->SetPath(QStringLiteral("Templates/PagesTest/"));
    EXPECT_EQ(templatesPanel->Panel().Path(), "Templates\\PagesTest\\");
    templatesPanel->ExecuteCommand(fcMacroList);
    Pump(10);
    EXPECT_TRUE(templatesPanel->Action(fcMacroList)->isVisible());
    ASSERT_NE(Window.ActiveTabForm(), nullptr);
    EXPECT_EQ(Window.ActiveTabForm()->Kind(), fpkMacroList);
    EXPECT_EQ(Window.ActiveTabForm()->Caption(), "Макросы для Проверочные");
}

TEST_F(PageCommands, TheAboutPageAsksTheRunningSynchronisationForANewVersion)
{
    LogIn(Window, QStringLiteral("Pages"), {1000, 700});
    TestFolder storeFolder;
    const QString store = storeFolder.path() + QStringLiteral("/Store/");
    QDir().mkpath(store);
    // The file stays empty, so the 99.1 expected later can come only from its name.
    QFile installer(store + QStringLiteral("TellomarSetup99.1.exe"));
    ASSERT_TRUE(installer.open(QIODevice::WriteOnly));
    installer.close();
    ApplicationSession()->SetNewVersionFound({});
    // No synchronisation running: the page asks nobody.
    {
        TAboutSheetSubForm page;
        page.SetFormShowing(true);
    }
    // The page above was shown with no thread to ask, and the call still reports that there is
    // none. The argument 0 carries no check bit.
    EXPECT_FALSE(DBServerAddChecks(0));

    FolderStoreAccount account(store);
    RegisterDBServerView(); // the finder of the running thread's processor
    {
        TDBServerView view;
        view.CreateNodes();
        ASSERT_NE(view.Thread(), nullptr);
        // After the first pass the thread waits its interval; nothing has
        // asked for a version yet.
        ASSERT_TRUE(
            WaitRunningMainThread([] { return CheckDataBaseUpdatesSynchronized(false); }, 20000));
        // Only this bit is tested, as the thread may have other checks pending. It has to be clear
        // here, or the wait further down would pass without the page having asked.
        EXPECT_EQ(view.Thread()->ChecksNeeded() & dbstcnAppNewVersion, 0);
        EXPECT_TRUE(ApplicationSession()->NewVersionFound().isEmpty());

        TAboutSheetSubForm page;
        page.SetFormShowing(true);
        // The request waits for the next round, or that round found the
        // store's installer already.
        EXPECT_TRUE(WaitRunningMainThread(
            [&] {
                return (view.Thread()->ChecksNeeded() & dbstcnAppNewVersion) != 0 ||
                       ApplicationSession()->NewVersionFound() == "99.1";
            },
            20000));
        view.Terminate();
    }
    // Emptied once the view and its thread are finished with, so that the finder does not carry
    // over into a later test.
    SetDBServerProcessorFinder({});
    ApplicationSession()->SetNewVersionFound({});
}

} // namespace
