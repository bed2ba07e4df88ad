// The main menu's about, what's-new and connection commands show once their
// pages and dialog are installed, and open them.
#include "MainFormFixture.h"
#include "forms/sheets/unAboutSheetSubForm.h"
#include "forms/sheets/unSheetForms.h"
#include "shell/chrome/unMainCommands.h"
#include "shell/dialogs/unConnectionSettingsForm.h"
#include "shell/main/unAccountOpening.h"

#include <gtest/gtest.h>

namespace
{

class PageCommands : public ::testing::Test, public MainFormFixture
{
protected:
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

} // namespace
