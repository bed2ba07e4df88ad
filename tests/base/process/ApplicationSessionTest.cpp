/*
 * Checks the clock and flags a new session starts with, and the reading and writing of the global
 * settings in the Settings section of an ini file. GlobalSettings() gives one object shared by the
 * whole process: ReadGlobalSettings fills it, WriteGlobalSettings stores it and
 * ScaleByPrintFontSize takes its factor from it. Tests that change it therefore put a
 * SettingsScope on the stack first, and keep their ini file in a TestFolder. The reading rules
 * covered are defaults, clamping to a range, and keys that leave the present value alone.
 */
#include "TestFolder.h"
#include "base/files/cuIniFile.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"

#include <gtest/gtest.h>

namespace {

// Restores the display settings of the run after a test.
struct SettingsScope {
    // Copied when the scope is constructed, so the scope has to be declared before the first
    // change to the settings.
    TGlobalSettings Saved = GlobalSettings();
    ~SettingsScope() { GlobalSettings() = Saved; }
};

} // namespace

TEST(ApplicationSession, CreatedWithTheCorrectedClock)
{
    // The correction counts in days and sits in a singleton, so it is set back to 0 before the
    // first check. The session must have taken its time while being constructed: made at noon on
    // the 5th, it starts at noon on the 7th.
    TDateTimeObject::Instance().SetInaccuracy(2.0);
    TApplicationSession session;
    TDateTimeObject::Instance().SetInaccuracy(0);
    // A day has 1440 minutes, so the tolerance is one minute.
    EXPECT_NEAR(session.StartDateTime(), MachineLocalDateTime() + 2.0, 1.0 / 1440);
    EXPECT_TRUE(session.ShowWebLinks());
    EXPECT_TRUE(session.ShowLoginWebLinks());
    EXPECT_FALSE(session.ShowCurrencyCents());
    EXPECT_FALSE(session.Silent());
    EXPECT_TRUE(session.MachineID().isEmpty());
}

TEST(ApplicationSession, MissingSectionGivesDefaultsAndWritingGivesAllKeys)
{
    SettingsScope scope;
    // Absent keys can keep the value already in memory, so the defaults show up only when reading
    // starts from a fresh object.
    GlobalSettings() = TGlobalSettings();
    TestFolder folder;
    TIniFile ini(folder.file("Tellomar.ini"));
    ReadGlobalSettings(ini);
    const TGlobalSettings &s = GlobalSettings();
    EXPECT_EQ(s.Style, 0);
    EXPECT_TRUE(s.FormImage);
    EXPECT_TRUE(s.GridDarkSort);
    EXPECT_EQ(s.PrintFontSize, 1);
    EXPECT_EQ(s.ReadOnlyColor, 0xADADAD);
    EXPECT_EQ(s.ImportantColor, 0x724FFF);
    EXPECT_EQ(s.BackColor, 0x00FFFF);
    EXPECT_EQ(s.OrderColorRed, 0x00C1CDFF);
    EXPECT_EQ(s.OrderColorUnexecuted, 0x006E00FF);
    EXPECT_EQ(s.OrderSelectionColor, 0x00FF9900);
    EXPECT_EQ(s.OrderSelectionStyle, 3);
    WriteGlobalSettings(ini);
    QStringList keys;
    // A second object opened on the same path reads the keys while the first is still alive, so
    // the written values must have reached the file by then.
    TIniFile(folder.file("Tellomar.ini")).ReadSection("Settings", keys);
    // Lists compare by order too: a new setting has to be entered here at the position where it is
    // written.
    EXPECT_EQ(keys, QStringList({"Style",
                                 "FormImage",
                                 "ExitConfirm",
                                 "ShowDeletedRecords",
                                 "GridDarkSort",
                                 "GridHorzGroupedLines",
                                 "SettingsGridDateWeeks",
                                 "GridTheme",
                                 "GridFiltersResetConfirm",
                                 "PrintEngine",
                                 "PrintExcelFastMode",
                                 "PrintView",
                                 "PrintConfirm",
                                 "ReadOnlyColor",
                                 "ImportantColor",
                                 "BackColor",
                                 "PrintFontName",
                                 "PrintFontSize",
                                 "PrintCurrencyMode",
                                 "LastWantBackups",
                                 "LastWantLogs",
                                 "PrintInvoicePriceMode",
                                 "PrintInvoiceItemsDetailed",
                                 "PrintInvoiceCents",
                                 "FilesFromScanner",
                                 "OrderColorGreen",
                                 "OrderColorYellow",
                                 "OrderColorBrown",
                                 "OrderColorRed",
                                 "OrderColorGray",
                                 "OrderColorUnexecuted",
                                 "OrderSelectionColor",
                                 "OrderSelectionStyle",
                                 "MatrixTreeMode",
                                 "MatrixTheme",
                                 "OrderLayerUnexecutedFull",
                                 "MatrixHeadTotals",
                                 "NoLimitClientNames",
                                 "KeepClientNames",
                                 "MiddleVertLines",
                                 "OrderFormSelectItemsButton",
                                 "OrderFormFastStartButton",
                                 "OrderFormFastFinishButton"}));
    EXPECT_EQ(TIniFile(folder.file("Tellomar.ini")).ReadString("Settings", "FormImage", ""), "1");
}

TEST(ApplicationSession, RangedValuesAreClamped)
{
    SettingsScope scope;
    TestFolder folder;
    TIniFile ini(folder.file("Tellomar.ini"));
    struct Case {
        const char *key;
        int stored;
        // A pointer to member lets one table reach different settings, as long as they are of type
        // int.
        int TGlobalSettings::*field;
        int read;
    };
    // A value outside the range goes to the nearer end: GridTheme 5 is read as 1 and -3 as 0.
    // Style 9 and PrintInvoicePriceMode 4 come back as stored.
    const Case cases[] = {
        {"GridTheme", 5, &TGlobalSettings::GridTheme, 1},
        {"GridTheme", -3, &TGlobalSettings::GridTheme, 0},
        {"PrintFontSize", 7, &TGlobalSettings::PrintFontSize, 2},
        {"PrintEngine", -1, &TGlobalSettings::PrintEngine, 0},
        {"PrintCurrencyMode", 3, &TGlobalSettings::PrintCurrencyMode, 2},
        {"Style", 9, &TGlobalSettings::Style, 9},
        {"PrintInvoicePriceMode", 4, &TGlobalSettings::PrintInvoicePriceMode, 4},
        {"OrderSelectionStyle", 7, &TGlobalSettings::OrderSelectionStyle, 5},
        {"OrderSelectionStyle", -1, &TGlobalSettings::OrderSelectionStyle, 0},
        {"MatrixTheme", 3, &TGlobalSettings::MatrixTheme, 2},
        {"MatrixHeadTotals", -2, &TGlobalSettings::MatrixHeadTotals, 0},
        {"OrderFormSelectItemsButton", 9, &TGlobalSettings::OrderFormSelectItemsButton, 3},
    };
    for (const Case &c : cases) {
        // The ini is shared by the rows, so a later row replaces the key of an earlier one: -3
        // overwrites the 5 of GridTheme before the next read.
        ini.WriteInteger("Settings", c.key, c.stored);
        ReadGlobalSettings(ini);
        EXPECT_EQ(GlobalSettings().*c.field, c.read) << c.key;
    }
}

TEST(ApplicationSession, MissingKeysKeepPresentValuesExceptThreeThatDefaultToZero)
{
    SettingsScope scope;
    TestFolder folder;
    TIniFile ini(folder.file("Tellomar.ini"));
    TGlobalSettings &s = GlobalSettings();
    // The values differ from the defaults, otherwise a kept value could not be told from a reset
    // one.
    s.Style = 2;
    s.PrintView = 1;
    s.PrintConfirm = 1;
    s.GridTheme = 1;
    s.ExitConfirm = true;
    s.ReadOnlyColor = 0x123456;
    s.PrintFontName = "Arial";
    ReadGlobalSettings(ini);
    // These three fall back to 0 when their key is absent; the ones checked after them keep what
    // was in memory.
    EXPECT_EQ(s.Style, 0);
    EXPECT_EQ(s.PrintView, 0);
    EXPECT_EQ(s.PrintConfirm, 0);
    EXPECT_EQ(s.GridTheme, 1);
    EXPECT_TRUE(s.ExitConfirm);
    EXPECT_EQ(s.ReadOnlyColor, 0x123456);
    EXPECT_EQ(s.PrintFontName, "Arial");
}

TEST(ApplicationSession, ScaleByPrintFontSize)
{
    SettingsScope scope;
    struct Case {
        int fontSize, size, scaled;
    };
    // The rows fit a step of size / 5 in integer division, taken off at font size 0 and added at
    // 2. For 9 the step is 1, giving 8 and 10, where rounding 7.2 and 10.8 would give 7 and 11.
    // Division truncates toward zero, so -9 mirrors 9.
    const Case cases[] = {{0, 10, 8}, {1, 10, 10}, {2, 10, 12}, {0, 9, 8}, {2, 9, 10}, {0, -9, -8}};
    for (const Case &c : cases) {
        GlobalSettings().PrintFontSize = c.fontSize;
        EXPECT_EQ(ScaleByPrintFontSize(c.size), c.scaled);
    }
}
