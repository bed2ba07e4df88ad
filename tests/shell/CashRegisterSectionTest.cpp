// The cash-register section in the main window on the demo database: the
// page under its caption with the receipts and the registers below it, its
// buttons reaching the bridge, and its screenshot.
#include "MainFormFixture.h"
#include "TestFolder.h"
#include "TestPaths.h"
#include "ScreenshotSaver.h"
#include "controls/widgets/baPlatform.h"
#include "forms/money/unCashRegisterView.h"
#include "forms/pickers/unGridForm.h"
#include "model/money/unCashRegisterTables.h"
#include "money/unCashRegister.h"
#include "shell/main/unDemoDataBase.h"
#include "shell/unFieldRows.h"
#include "shell/main/unMainForm.h"
#include "shell/unViews.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace
{

class CashRegisterSection : public ::testing::Test, public MainFormFixture
{
protected:
    CashRegisterSection()
    {
        RegisterGridForms();
        RegisterCashRegisterForms();
    }
    ~CashRegisterSection() override { TCashRegister::Finalize(); }
    ScreenshotSaver Saver;
};

TEST_F(CashRegisterSection, ScreenshotOfTheDemoSection)
{
    TMainForm window;
    window.resize(1280, 800);
    window.SetLoginMode();
    window.show();
    OpenDemoDataBase(window);
    ASSERT_EQ(window.AppMode(), amWorking);
    TViewsContainer *views = window.ViewsContainer();
    ASSERT_NE(views, nullptr);
    TViewItem *page = views->FindItem(QStringLiteral("Кассовый аппарат"));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->HasReadAccess());
    EXPECT_NE(views->FindItem(CashRegisterReceiptsTable), nullptr);
    EXPECT_NE(views->FindItem(CashRegisterDevicesTable), nullptr);

    window.NavigateToItem(true, false, {}, {}, page, false);
    QApplication::processEvents();
    TCashRegisterSubForm *form = window.findChild<TCashRegisterSubForm *>();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->GetFormShowing());
    Saver.Save(&window, QStringLiteral("main-cash-register-section"));

    // The demo prints on a register kind of its own, the virtual register,
    // whatever the computer's kind (a fresh computer's, Shtrih-M, has no
    // library here): its buttons work out of the box.
    EXPECT_EQ(TCashRegister::GetKKMType(), kkmtTest);
    EXPECT_FALSE(global().IniFile().ValueExists(QStringLiteral("CashRegisterSettings"),
                                                QStringLiteral("KKMType")));
    TestFolder receipts;
    const QString receiptFile = receipts.path() + QStringLiteral("/receipts.txt");
    qputenv("TELLOMAR_KKM_TEST_SETTINGS", (QStringLiteral("File=") + receiptFile).toUtf8());
    TCashRegister::SetLibraryFolder(QFileInfo(BuiltFile(TELLOMAR_BINARY)).absolutePath());
    Boxes.Texts.clear();
    form->Button(QStringLiteral("Открыть смену"))->Click();
    // Done, and said so: no word of a missing library.
    EXPECT_EQ(Boxes.Texts, QStringList{QStringLiteral("Смена открыта.")});
    QFile file(receiptFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("OpenSession")));
    TCashRegister::Finalize();
    TCashRegister::SetLibraryFolder(QString());
    qunsetenv("TELLOMAR_KKM_TEST_SETTINGS");
    window.close();
}

} // namespace
