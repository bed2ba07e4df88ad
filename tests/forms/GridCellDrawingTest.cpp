// The rules of drawing grid cells.
#include "../engine/FieldTestTable.h"
#include "base/values/cuPeriods.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/grid/unGridCellDrawing.h"

#include <gtest/gtest.h>

// Checks the drawing rules of grid cells as plain functions: colours, conditions for lines and
// blank values, and positions in pixels. Each test passes in what a painter would know, such as
// the sort field or the cell's rectangle, so no grid is created. Only the test of grouped lines
// needs a table, because its rule looks at real fields.
TEST(GridCellDrawing, DarkerColoursStopAtBlack)
{
    // The sort delta takes 8 from each channel: 255 - 8 = 247.
    EXPECT_EQ(GridDarker(QColor(255, 255, 255), GridDarkSortDelta), QColor(247, 247, 247));
    // The separator delta is 30. Red 20 and green 5 would fall below zero and stop at 0, while
    // blue becomes 40 - 30 = 10.
    EXPECT_EQ(GridDarker(QColor(20, 5, 40), GridSeparatorDelta), QColor(0, 0, 10));
}

TEST(GridCellDrawing, DarkSortNeedsASortedColumnTheSettingAndTwoColumns)
{
    EXPECT_TRUE(GridDarkSortApplies(true, true, 2));
    // All the conditions must hold together; each of these calls breaks just one of them.
    EXPECT_FALSE(GridDarkSortApplies(true, true, 1));
    EXPECT_FALSE(GridDarkSortApplies(false, true, 5));
    EXPECT_FALSE(GridDarkSortApplies(true, false, 5));
}

TEST(GridCellDrawing, GroupedLinesUnderADateSortNoneForName)
{
    FieldTestTable t;
    TTlmDateField *date = t.AddDateField(QStringLiteral("Arrival"), QStringLiteral("Заезд"));
    TTlmStringField *name = t.AddStringField(QStringLiteral("Name"), QStringLiteral("Название"));
    TTlmStringField *city = t.AddStringField(QStringLiteral("City"), QStringLiteral("Город"));
    TTlmBooleanField *flag = t.AddBooleanField(QStringLiteral("Paid"), QStringLiteral("Оплачено"));
    TTlmIntegerField *number = t.AddIntegerField(QStringLiteral("Number"), QStringLiteral("Номер"),
                                                 {}, 0, 100);
    EXPECT_TRUE(GridGroupedLinesApply(true, true, date));
    EXPECT_TRUE(GridGroupedLinesApply(true, true, city));
    EXPECT_TRUE(GridGroupedLinesApply(true, true, flag));
    // The name is a string field just like the city, which does get lines, so the field type alone
    // does not decide.
    EXPECT_FALSE(GridGroupedLinesApply(true, true, name));
    EXPECT_FALSE(GridGroupedLinesApply(true, true, number)) << "numbers are not grouped";
    EXPECT_FALSE(GridGroupedLinesApply(true, true, nullptr)) << "an unsorted grid";
    EXPECT_FALSE(GridGroupedLinesApply(false, true, date));
    EXPECT_FALSE(GridGroupedLinesApply(true, false, date));
}

TEST(GridCellDrawing, RepeatedDatesAreBlankBelowTheTopRow)
{
    const QString d = QStringLiteral("12.12.2026");
    // A value is blanked only if the rule is on, the row is not the top one and the text equals
    // the one it is compared with.
    EXPECT_TRUE(GridBlankRepeatedValue(true, false, d, d));
    EXPECT_FALSE(GridBlankRepeatedValue(true, true, d, d)) << "the top row shows its date";
    EXPECT_FALSE(GridBlankRepeatedValue(true, false, d, QStringLiteral("11.12.2026")));
    EXPECT_FALSE(GridBlankRepeatedValue(false, false, d, d));
}

TEST(GridCellDrawing, WeekdaysInSilverAndTheWeekendColour)
{
    // Three days in a row, so that the change from working day to weekend is covered.
    const QDate friday(2026, 12, 11), saturday(2026, 12, 12), sunday(2026, 12, 13);
    EXPECT_EQ(GridWeekdayColor(friday), QColor(0xC0, 0xC0, 0xC0));
    // $8959DB: blue $89, green $59, red $DB.
    EXPECT_EQ(GridWeekdayColor(saturday), QColor(0xDB, 0x59, 0x89));
    EXPECT_EQ(GridWeekdayColor(sunday), QColor(0xDB, 0x59, 0x89));
    // The day names start with Monday at index 0, which puts Friday at 4 and Sunday at 6.
    EXPECT_EQ(GridWeekdayText(friday), ShortDayNames().at(4));
    EXPECT_EQ(GridWeekdayText(sunday), ShortDayNames().at(6));
    // The weekday starts 8 pixels after the text: 4 + 60 + 8 = 72.
    EXPECT_EQ(GridWeekdayLeft(4, 60), 72);
}

TEST(GridCellDrawing, NotesAndLinkMarkPlaces)
{
    // The gap before the notes is wider, 18 pixels: 4 + 50 + 18 = 72.
    EXPECT_EQ(GridNotesLeft(4, 50), 72);
    // The line runs from 3 to 14 pixels right of the cell's left edge, at the height passed in.
    EXPECT_EQ(GridLinkUnderline(QRect(100, 20, 80, 24), 38), QLine(103, 38, 114, 38));
}
