#pragma once
// The geometry and timing rules of the grid's mouse handling and drawing, as
// plain functions the widgets call and tests check without a display: the
// header's button strip, the link area of a cell, the double click that may
// open a linked record, and the fields whose equal values the grouped sort
// separates by lines.
#include <QString>
#include <QStringList>

// The width of one button in a header's button strip.
constexpr int GridHeaderButtonWidth = 22;
// The pause after a selection change below which a double click opens the
// selected record rather than the linked one.
constexpr int GridLinkDoubleClickPause = 299;

// What a press on a column header hits.
enum TGridHeaderHit {
    ghhNone,         // outside the section
    ghhSort,         // the header itself: a sort click
    ghhFilterButton, // the filter button: the column filter pop-up
    ghhResetButton,  // the reset button: the column's user filter goes
};

// The width of the button strip at the header's right edge: the reset button
// (rightmost) while the column's field has a user filter, the filter button
// left of it while it is offered.
int GridHeaderStripWidth(bool AHasResetButton, bool AHasFilterButton);
// The hit of a press at AX in a section spanning [ALeft, ALeft + AWidth).
TGridHeaderHit GridHeaderHitTest(int ALeft, int AWidth, int AX, bool AHasResetButton,
                                 bool AHasFilterButton);

// Whether AX lies in the link area of a cell whose left edge is ACellLeft
// (2 to 15 pixels inside the cell).
bool GridInLinkArea(int ACellLeft, int AX);
// Whether a double click AMsSinceSelectionChange milliseconds after the
// selection last moved may open the linked record of the cell.
bool GridDoubleClickMayOpenLink(qint64 AMsSinceSelectionChange);

// Whether a field of a kind the grouped sort separates (string, Boolean,
// date, table name) is a grouping field, by its caption and name: not when
// its caption holds "БСО", its name holds "Name" or "Address", or it is
// "Birthday" or "Email"; and, when the table has exactly one key field
// (AKeyFieldNames) other than this one, not when its name followed by "ID"
// or "IDs" names that key field.
bool GridIsGroupingFieldName(const QString &ACaption, const QString &AName,
                             const QStringList &AKeyFieldNames);
