// The module check list and the new-database wizard: owners and descendants
// follow a click, the count, the deprecated module, and the wizard's values.
#include "../shell/ShellFixture.h"
#include "Screenshots.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "controls/layout/baWizard.h"
#include "forms/setup/unAttachDataBaseForm.h"
#include "forms/setup/unInitDataBaseForm.h"
#include "forms/setup/unModulesForm.h"
#include "forms/setup/unModulesFormTable.h"
#include "model/settings/unModuleDescriptors.h"
#include "shell/dialogs/unNewDataBase.h"
#include "shell/dialogs/unPasswordForms.h"

#include "controls/layout/baWrapEdits.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace
{

// Gives the code as text, the form in which ToggleModule and Locate are called below. A caption
// that matches no module gives a null string instead of indexing the descriptors with -1.
QString ModuleCode(const char *ACaption)
{
    const int index = ModuleDescriptors().IndexOfModuleByCaption(QString::fromUtf8(ACaption));
    return index < 0 ? QString() : QString::number(ModuleDescriptors().Items(index)->Code);
}

// Checking Бюджет (15) pulls in its owner Касса (16), so one click gives two checked modules.
// Unchecking runs the other way: Касса owns all four modules checked by then, directly or through
// another, so one click on it leaves none.
TEST(ModulesFormTest, CheckingAModuleChecksItsOwnersUncheckingUnchecksItsDescendants)
{
    TModulesFormTable table;
    table.Initialize({}, false);
    // An empty selection still lists all modules, only unchecked. The 54 here and in the count
    // texts below is the number of module descriptors, so adding or removing a module changes them
    // together.
    EXPECT_EQ(table.RecordCount(), 54);
    table.ToggleModule(ModuleCode("Бюджет"));
    // The array is compared in order: the owner 16 stands before 15, although 15 was the one
    // clicked.
    EXPECT_EQ(table.SelectedModules(), TIntegerDynArray({16, 15}));
    table.ToggleModule(ModuleCode("Сверка"));
    table.ToggleModule(ModuleCode("Импорт реестра платежей из банка"));
    // Two more clicks add exactly two modules, because the owners they need are already checked or
    // are among the clicked ones. An owner is not counted twice.
    EXPECT_EQ(table.CheckedCount(), 4);
    table.ToggleModule(ModuleCode("Касса"));
    EXPECT_EQ(table.CheckedCount(), 0);

    table.SetAllChecked(true);
    EXPECT_EQ(table.CountText(), "Включено: 54 из 54");
    table.SetAllChecked(false);
    EXPECT_EQ(table.CountText(), "Включено: 0 из 54");
}

TEST(ModulesFormTest, TheDeprecatedModuleIsDrawnDeletedWithItsWarning)
{
    TModulesFormTable table;
    table.Initialize({}, false);
    // Held over the whole test, because CurrentColoring and CurrentDescriptor read the record that
    // the last Locate stopped at.
    TTableReadLock lock(&table);
    // An ASSERT, since without a located record the checks after it would say nothing about this
    // module.
    ASSERT_TRUE(table.Locate(ModuleCode("БСО")));
    EXPECT_EQ(table.CurrentColoring(table.NameField()), tclDeleted);
    // Only the end is compared, so the module's own description may change freely. The blank line
    // before the warning is part of what is required.
    EXPECT_TRUE(ModuleDescriptionText(table.CurrentDescriptor())
                    .endsWith("\n\nВнимание! Этот модуль устарел и оставлен только для обратной "
                              "совместимости."));
    ASSERT_TRUE(table.Locate(ModuleCode("Касса")));
    EXPECT_EQ(table.CurrentColoring(table.NameField()), tclNone);
    // Needed modules are listed by caption.
    ASSERT_TRUE(table.Locate(ModuleCode("Акт сверки")));
    EXPECT_TRUE(ModuleDescriptionText(table.CurrentDescriptor())
                    .endsWith("Требуемые модули:\nКасса\nСчета"));
}

// Starts with the owner 16 already checked, so checking Бюджет adds only 15 and the label goes
// from 1 to 2. The label has to follow both Initialize and each toggle without a separate refresh
// call.
TEST(ModulesFormTest, ThePanelCountsWhatItsClicksCheck)
{
    TModulesSubForm panel;
    panel.Initialize({16});
    EXPECT_EQ(panel.CountLabel()->text(), "Включено: 1 из 54");
    panel.ToggleModule(ModuleCode("Бюджет"));
    EXPECT_EQ(panel.CountLabel()->text(), "Включено: 2 из 54");
    EXPECT_EQ(panel.SelectedModules(), TIntegerDynArray({16, 15}));
}

// Covers the wizard's plain functions first, which need no window or global state, and then the
// form that feeds them. Surrounding spaces are cut from every typed value, and the module codes
// are joined with commas in the order given.
TEST(InitDataBaseFormTest, TheWizardsValuesAreTrimmedAndItsLoginRequired)
{
    const TTlmTableInitialValues values =
        InitDataBaseValues("  Гостиница  ", {16, 15}, " Иванов Иван ", " admin ", " 42 ");
    EXPECT_EQ(values.DataBaseCaption, "Гостиница");
    EXPECT_EQ(values.Modules, "16,15");
    EXPECT_EQ(values.EmployeeName, "Иванов Иван");
    EXPECT_EQ(values.Login, "admin");
    EXPECT_EQ(values.Password, "42");
    // No argument carries these identifiers: the first employee and the first user of a new
    // database both get 1.
    EXPECT_EQ(values.EmployeeID, "1");
    EXPECT_EQ(values.UserID, "1");
    // No modules must give an empty text, not a zero or a lone comma.
    EXPECT_EQ(InitDataBaseValues("a", {}, "b", "c", "d").Modules, "");
    EXPECT_EQ(InitDataBaseUserPageSubCaption("  Иванов  "),
              "Придумайте логин и пароль для пользователя Иванов.");
    // A login of spaces counts as empty. The exception is caught by hand because its message is
    // checked too, which EXPECT_THROW would not do.
    try {
        CheckInitDataBaseLogin("   ");
        ADD_FAILURE() << "an empty login passed";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "Укажите логин");
    }

    GlobalFixture global;
    TInitDataBaseForm form;
    form.SetRandomPassword("0042");
    // The leading zeros must survive, so the password has to stay text all the way: as a number
    // 0042 would come back as 42.
    EXPECT_EQ(form.Values().Password, "0042");
    // The word is expanded to codes and joined again, so the test follows the recommended list
    // when that changes. It also shows that the form gives out codes and not the word itself.
    EXPECT_EQ(form.Values().Modules,
              ModuleCodesToCommaText(CommaTextToModuleCodes("Recommended")));
}

// Follows one account from its creation through the wizard's values to the stored list, then adds
// a second one through the dialog. The second count builds on the first, so the order of the two
// halves matters.
TEST(InitDataBaseFormTest, AnAddedAccountTakesTheCaptionAndItsFirstTransaction)
{
    GlobalFixture global;
    TDataBaseAccounts &accounts = global.global().DataBaseAccounts();
    TDataBaseAccount *account = AddDataBaseAccount(accounts, global.global().DataBasesPath(),
                                                   " Мой отель ", rhClient);
    // The outer spaces are cut and the inner one becomes an underscore, so " Мой отель " gives
    // Мой_отель. The caption shown to the user is a separate value, set from the wizard's values
    // below.
    EXPECT_EQ(account->KeyInfo().DataBaseName, "Мой_отель");
    EXPECT_EQ(account->KeyInfo().Server.Host, rhClient);
    TTlmTableInitialValues values = InitDataBaseValues("Отель у моря", {}, "Иванов", "1", "1");
    ApplyNewDataBaseValues(account, values);
    EXPECT_EQ(account->DisplayName(), "Отель у моря");
    // The two patterns together must match exactly two files in the account's Data folder, which
    // shows that applying the values wrote there.
    EXPECT_EQ(QDir(account->Path() + "Data").entryList({"*{GPU}*.ts", "*{GPU}*.upload"}).size(), 2);
    // The list file keeps the account for the next start.
    accounts.LoadUserKeys();
    EXPECT_EQ(accounts.UserKeyCount(), 1);

    // The dialog adds a local account; the wizard then names it (the name
    // is asked once, there).
    TAttachDataBaseForm form;
    EXPECT_TRUE(form.LocalButton()->isChecked());
    EXPECT_TRUE(form.OKButton()->isEnabled());
    form.ApplyOK();
    ASSERT_NE(form.Account(), nullptr);
    EXPECT_TRUE(form.CreatesDataBase());
    EXPECT_EQ(form.Account()->KeyInfo().Server.Host, rhLocal);
    EXPECT_EQ(form.Account()->DisplayName(), "Моя база данных");
    EXPECT_EQ(accounts.UserKeyCount(), 2);
    accounts.DeleteUserKeys();
}

// The wizard ends on a page that says what it made, as the pages before
// set it.
TEST(InitDataBaseFormTest, TheLastPageSaysWhatWasMade)
{
    GlobalFixture global;
    TInitDataBaseForm wizard;
    // Five clicks lead from the first page to the last one. A page added to the wizard changes
    // this number and the click counts in the picture test below.
    for (int page = 0; page < 5; ++page)
        wizard.Wizard()->NextButtonClick();
    QStringList made;
    for (int row = 0; row < 4; ++row) {
        // The labels are found by object name, Made0 to Made3, so renaming them in the form breaks
        // this lookup and not the build.
        auto *label = wizard.findChild<QLabel *>(QStringLiteral("Made%1").arg(row));
        ASSERT_NE(label, nullptr) << row;
        made << label->text();
    }
    const qsizetype modules = CommaTextToModuleCodes("Recommended").size();
    // Nothing was typed, so these are the wizard's defaults. The module count takes the Russian
    // plural form for its number: 1 модуль включён, 2 модуля включены, 5 модулей включено.
    EXPECT_EQ(made, (QStringList{"Моя база данных",
                                 PluralCountText(modules, "модуль включён", "модуля включены",
                                                 "модулей включено"),
                                 "Иванов Иван Иванович", "1"}));
}

// Has no expectations of its own: it drives the windows to the states worth a picture. The modules
// page comes after two clicks, the user page after four and the last page after five.
TEST(SetupPictures, WizardModulesDialogAndPasswordDialog)
{
    GlobalFixture global;
    TestFolder temp;
    TInitDataBaseForm wizard;
    wizard.Wizard()->NextButtonClick();
    wizard.Wizard()->NextButtonClick();
    SaveScreenshot(&wizard, "setup-wizard-modules", temp.path());
    wizard.Wizard()->NextButtonClick();
    wizard.Wizard()->NextButtonClick();
    SaveScreenshot(&wizard, "setup-wizard-user", temp.path());
    wizard.Wizard()->NextButtonClick();
    SaveScreenshot(&wizard, "setup-wizard-done", temp.path());

    TModulesForm modules;
    modules.SubForm()->Initialize(CommaTextToModuleCodes("Recommended"));
    SaveScreenshot(&modules, "setup-modules-dialog", temp.path());

    TSetNewPasswordForm password("Смена пароля пользователя", true, "1");
    SaveScreenshot(password.Form(), "setup-new-password", temp.path());
}

} // namespace
