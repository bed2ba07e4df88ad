// The cash-register section in the main window on the demo database: the
// page under its caption with the receipts and the registers below it, its
// buttons reaching the bridge, and its screenshot.
#include "MainFormFixture.h"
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

    // The kind of a fresh computer is Shtrih-M, whose library is not installed.
    Boxes.Texts.clear();
    form->Button(QStringLiteral("Открыть смену"))->Click();
    ASSERT_EQ(Boxes.Texts.size(), 1);
    EXPECT_TRUE(Boxes.Texts[0].startsWith(
        QStringLiteral("Не удается загрузить библиотеку libtellomar-kkm0.so")));
    window.close();
}

} // namespace
