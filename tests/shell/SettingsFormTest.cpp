// The program settings: reading the keys, the theme rules, the lists whose
// items carry other values, the print font and the print-only form; and
// screenshots of every page.
#include "ScreenshotSaver.h"
#include "ShellFixture.h"
#include "base/files/cuIniFile.h"
#include "shell/settings/unSettingsControls.h"
#include "shell/settings/unSettingsCtrlsForm.h"
#include "shell/settings/unSettingsForm.h"

#include <QComboBox>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

// The display settings are put back after each test.
class SettingsForm : public ::testing::Test
{
protected:
    // The settings are one shared object, so they are copied in the initializer list and only then
    // reset. Each test starts from the default values, and several expected numbers below are
    // those defaults.
    SettingsForm() : m_saved(GlobalSettings()) { GlobalSettings() = TGlobalSettings(); }
    ~SettingsForm() override { GlobalSettings() = m_saved; }

    static void Choose(QComboBox *ACombo, const QString &AText)
    {
        // Picks an item by its text, so the tests do not depend on the order of the list. A
        // missing text fails the test, but the assertion leaves only this helper: the test goes on
        // with the old choice.
        const int index = ACombo->findText(AText);
        ASSERT_GE(index, 0) << AText.toStdString();
        ACombo->setCurrentIndex(index);
    }

    TGlobalSettings m_saved;
};

} // namespace

TEST_F(SettingsForm, RangedKeysAreClampedWhenRead)
{
    TestFolder folder;
    TIniFile ini(folder.file(QStringLiteral("Tellomar.ini")));
    // One key lies above its range and one below it: 5 must be read as 1, and -1 as 0.
    ini.WriteInteger(QStringLiteral("Settings"), QStringLiteral("GridTheme"), 5);
    ini.WriteInteger(QStringLiteral("Settings"), QStringLiteral("PrintFontSize"), -1);
    ReadGlobalSettings(ini);
    EXPECT_EQ(GlobalSettings().GridTheme, 1);
    EXPECT_EQ(GlobalSettings().PrintFontSize, 0);
}

TEST_F(SettingsForm, ThemesSetTheirColoursAndAChangedColourMakesTheThemeCustom)
{
    TSettingsFormModel model;
    model.Load(GlobalSettings());
    // Gives every colour its own grey, 0x010101, 0x020202 and so on, so that a colour left over
    // from here would show up after the theme is set.
    for (int c = 0; c < mcMatrixColorCount; ++c)
        model.SetMatrixColor(TMatrixColor(c), 0x010101 * (c + 1));
    EXPECT_EQ(MatrixThemeCaptions()[model.MatrixTheme()], "Особый");
    model.SetMatrixTheme(0);
    const auto standard = MatrixThemeColors(0);
    for (int c = 0; c < mcMatrixColorCount; ++c)
        EXPECT_EQ(model.MatrixColor(TMatrixColor(c)), standard[size_t(c)]) << c;
    // These two are compared with written-out numbers, so the theme table itself is checked and
    // not only the copying from it.
    EXPECT_EQ(model.Values().OrderColorRed, 0xC1CDFF);
    EXPECT_EQ(model.Values().OrderSelectionColor, 0xFF9900);
    // One changed colour turns the theme into the custom one, number 2, while the others keep
    // their standard values.
    model.SetMatrixColor(mcRepair, 0x123456);
    EXPECT_EQ(model.MatrixTheme(), 2);
    EXPECT_EQ(model.Values().OrderColorGray, 0x123456);
    EXPECT_EQ(model.Values().OrderColorGreen, 0xC8FFC1);
    // The custom theme leaves the colours alone.
    model.SetMatrixTheme(2);
    EXPECT_EQ(model.Values().OrderColorGray, 0x123456);

    model.SetGridColor(gcImportant, 0x00FF00);
    // The grid has just two themes, so its custom one is number 1, where the chessboard's is 2.
    EXPECT_EQ(model.GridTheme(), 1);
    model.SetGridTheme(0);
    EXPECT_EQ(model.Values().ImportantColor, 0x724FFF);
}

TEST_F(SettingsForm, TheWindowFollowsTheThemeRules)
{
    TSettingsForm form(false);
    TSettingsCtrlsForm *ctrls = form.Ctrls();
    ASSERT_NE(ctrls, nullptr);
    // ChooseColor stands for the user's choice, and the theme box must follow it. Choosing a theme
    // works the other way and recolours the buttons.
    ctrls->ColorButton(mcCompleted)->ChooseColor(0x0000FF);
    EXPECT_EQ(ctrls->ThemeBox()->currentText(), "Особый");
    Choose(ctrls->ThemeBox(), QStringLiteral("Яркий"));
    EXPECT_EQ(ctrls->ColorButton(mcCompleted)->Color(), 0xE48B5A);
    Choose(ctrls->ThemeBox(), QStringLiteral("Стандартный"));
    const auto standard = MatrixThemeColors(0);
    for (int c = 0; c < mcMatrixColorCount; ++c)
        EXPECT_EQ(ctrls->ColorButton(TMatrixColor(c))->Color(), standard[size_t(c)]) << c;
    EXPECT_EQ(ctrls->ThemeBox()->currentText(), "Стандартный");
    ctrls->ColorButton(mcSelection)->ChooseColor(0x00FF00);
    EXPECT_EQ(ctrls->ThemeBox()->currentText(), "Особый");
    // The choices reach the shared settings only here. The changed selection colour is stored
    // together with the standard ones around it.
    form.ApplyValues();
    EXPECT_EQ(GlobalSettings().MatrixTheme, 2);
    EXPECT_EQ(GlobalSettings().OrderSelectionColor, 0x00FF00);
    EXPECT_EQ(GlobalSettings().OrderColorBrown, 0xF0FBFF);

    form.GridColorButton(gcBack)->ChooseColor(0x0000FF);
    EXPECT_EQ(form.GridThemeBox()->currentText(), "Особый");
    Choose(form.GridThemeBox(), QStringLiteral("Стандартный"));
    EXPECT_EQ(form.GridColorButton(gcBack)->Color(), 0xFFFF);
}

TEST_F(SettingsForm, TheUnpaidStripStoresTheValuesItsItemsCarry)
{
    TSettingsForm form(false);
    QComboBox *strip = form.Ctrls()->UnexecutedBox();
    // The stored number is not the item's place in the list, so each caption is paired with the
    // value it must store. Only the item that hides the strip, stored as 3, disables the colour
    // button.
    const struct {
        const char *Item;
        int Stored;
        bool ColorEnabled;
    } cases[] = {
        {"Заполнять полностью", 1, true},
        {"Неоплаченное время", 2, true},
        {"Не показывать", 3, false},
        {"Неоплаченная доля", 0, true},
    };
    for (const auto &c : cases) {
        Choose(strip, QString::fromUtf8(c.Item));
        form.ApplyValues();
        EXPECT_EQ(GlobalSettings().OrderLayerUnexecutedFull, c.Stored) << c.Item;
        EXPECT_EQ(form.Ctrls()->ColorButton(mcUnpaidLine)->isEnabled(), c.ColorEnabled) << c.Item;
    }
    // The opposite direction: a form built after the value is set must select the item that
    // carries 2.
    GlobalSettings().OrderLayerUnexecutedFull = 2;
    TSettingsForm again(false);
    EXPECT_EQ(again.Ctrls()->UnexecutedBox()->currentText(), "Неоплаченное время");
}

TEST_F(SettingsForm, ThePrintOnlyFormShowsThePrintPageAloneAndStoresNoChessboardValue)
{
    TSettingsForm full(false);
    EXPECT_EQ(full.VisiblePageCaptions(),
              QStringList({"Основное", "Таблицы", "Печать", "Счета", "Файлы", "Сводка",
                           "Дополнительно"}));
    TSettingsForm form(true);
    EXPECT_EQ(form.VisiblePageCaptions(), QStringList({"Печать"}));
    EXPECT_EQ(form.Ctrls(), nullptr);
    // The values are changed in the model directly, as this form has no controls for the
    // chessboard. Applying must store PrintEngine but leave both chessboard settings at the
    // defaults set by the fixture.
    form.Model().Values().MatrixTheme = 1;
    form.Model().Values().OrderColorGreen = 0x123456;
    form.Model().Values().PrintEngine = 2;
    form.ApplyValues();
    EXPECT_EQ(GlobalSettings().MatrixTheme, 0);
    EXPECT_EQ(GlobalSettings().OrderColorGreen, 0xC8FFC1);
    EXPECT_EQ(GlobalSettings().PrintEngine, 2);
}

TEST_F(SettingsForm, TheFontChoice)
{
    // The font is set before the form is built, because the form takes its first state from the
    // settings.
    GlobalSettings().PrintFontName = QStringLiteral("Liberation Serif");
    TSettingsForm form(true);
    EXPECT_TRUE(form.SpecifiedFontButton()->isChecked());
    EXPECT_TRUE(form.FontList()->isEnabled());
    EXPECT_EQ(form.FontList()->currentText(), "Liberation Serif");
    // An empty name with "Указанный" chosen is the default font.
    form.FontList()->setEditText(QString());
    form.ApplyValues();
    EXPECT_EQ(GlobalSettings().PrintFontName, QString());
    form.FontList()->setEditText(QStringLiteral("DejaVu Sans"));
    form.ApplyValues();
    EXPECT_EQ(GlobalSettings().PrintFontName, "DejaVu Sans");
    // Going back to the default font must clear the stored name, although "DejaVu Sans" was
    // applied a moment ago.
    form.DefaultFontButton()->setChecked(true);
    EXPECT_FALSE(form.FontList()->isEnabled());
    form.ApplyValues();
    EXPECT_EQ(GlobalSettings().PrintFontName, QString());

    GlobalSettings().PrintFontName.clear();
    TSettingsForm fresh(true);
    EXPECT_TRUE(fresh.DefaultFontButton()->isChecked());
    // With no name stored the list still shows a font, but the default button is the one checked.
    EXPECT_EQ(fresh.FontList()->currentText(), "Times New Roman");
}

TEST_F(SettingsForm, CancelKeepsWhatWasAppliedBefore)
{
    TSettingsForm form(false);
    form.Model().Values().ExitConfirm = true;
    form.ApplyValues();
    // This change comes after the last ApplyValues, so reject must drop it and FormImage keeps its
    // default of true. ExitConfirm was applied earlier and stays.
    form.Model().Values().FormImage = false;
    form.reject();
    EXPECT_TRUE(GlobalSettings().ExitConfirm);
    EXPECT_TRUE(GlobalSettings().FormImage);
}

// This test does not use the fixture above, so the pictures show whatever settings are in force.
// The global fixture is created before the forms and outlives them.
TEST(SettingsPictures, EveryPage)
{
    GlobalFixture global;
    ScreenshotSaver saver;
    TSettingsForm form(false);
    form.show();
    for (int i = 0; i < form.Pages()->count(); ++i) {
        // A page has to be made current before it is saved, as the picture is of the whole form.
        // File numbers start at 1.
        form.Pages()->setCurrentIndex(i);
        saver.Save(&form, QStringLiteral("settings-%1").arg(i + 1));
    }
    form.close();
    TSettingsForm print(true);
    print.show();
    saver.Save(&print, QStringLiteral("settings-print-only"));
}
