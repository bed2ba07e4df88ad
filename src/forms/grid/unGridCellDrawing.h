#pragma once
// The rules of drawing a data cell, as plain functions the delegate calls and
// tests check without a display: the darker sorted column, the lines between
// groups of equal values under a grouped sort, the weekday after dates, the
// place of the notes and the link mark.
#include <QColor>
#include <QDate>
#include <QLine>
#include <QRect>
#include <QStringList>

class TTlmField;

// A colour darkened by ADelta per channel (not below zero).
QColor GridDarker(const QColor &AColor, int ADelta);
// How much darker the sorted column is drawn, and the separator lines are
// than the window.
constexpr int GridDarkSortDelta = 8;
constexpr int GridSeparatorDelta = 30;
// Whether the sorted column is drawn darker: the column is sorted, the
// setting is on and the grid shows more than one column.
bool GridDarkSortApplies(bool AColumnSorted, bool ASettingOn, int AVisibleColumns);

// Whether the first sort column's field is of a kind whose groups the grid
// separates (string, Boolean, date, table name) and is a grouping field.
bool GridIsGroupedSortField(TTlmField *AField);
// Whether lines separate the groups: the grid allows them, the setting is on
// and the grid is sorted with a grouping first sort field (nullptr: none).
bool GridGroupedLinesApply(bool AGridAllows, bool ASettingOn, TTlmField *AFirstSortField);
// Whether a cell in a required date column that is the first sort column is
// left blank: its value equals the one above and it is not the top row.
bool GridBlankRepeatedValue(bool ARequiredDateFirstSort, bool ATopRow, const QString &AValue,
                            const QString &APreviousValue);

// The weekday drawn after a date: its short name, 8 pixels after the width of
// "30.10.2000", silver on working days and $8959DB on the weekend.
QString GridWeekdayText(const QDate &ADate);
QColor GridWeekdayColor(const QDate &ADate);
constexpr int GridWeekdayGap = 8;
// The text's distance from the left of the style's text rectangle.
constexpr int GridDelegateTextMargin = 3;
// The left edge of the weekday in a cell whose text starts at ATextLeft,
// given the width of "30.10.2000".
inline int GridWeekdayLeft(int ATextLeft, int ASampleDateWidth)
{
    return ATextLeft + ASampleDateWidth + GridWeekdayGap;
}

// The cell's notes start 18 pixels after the end of its text.
constexpr int GridNotesGap = 18;
inline int GridNotesLeft(int ATextLeft, int ATextWidth)
{
    return ATextLeft + ATextWidth + GridNotesGap;
}

// The link mark: an underline from 3 to 14 pixels inside the cell's left edge
// at the text's baseline.
QLine GridLinkUnderline(const QRect &ACell, int ABaselineY);
