/*
 * Answers the grid's mouse and grouped-sort questions from plain numbers and strings, keeping no
 * state. Header hits are measured leftwards from the section's right edge in steps of one button
 * width, so they match the strip's width only when both functions get the same two flags.
 */
#include "forms/grid/unGridHitTest.h"

int GridHeaderStripWidth(bool AHasResetButton, bool AHasFilterButton)
{
    return (AHasResetButton ? GridHeaderButtonWidth : 0) +
           (AHasFilterButton ? GridHeaderButtonWidth : 0);
}

TGridHeaderHit GridHeaderHitTest(int ALeft, int AWidth, int AX, bool AHasResetButton,
                                 bool AHasFilterButton)
{
    const int right = ALeft + AWidth;
    if (AWidth <= 0 || AX < ALeft || AX >= right)
        return ghhNone;
    // With both buttons, a section at 0 and 100 wide gives 78 to 99 to the reset button, 56 to 77
    // to the filter button and the rest to sorting.
    int x = right;
    if (AHasResetButton) {
        x -= GridHeaderButtonWidth;
        if (AX >= x)
            return ghhResetButton;
    }
    if (AHasFilterButton) {
        x -= GridHeaderButtonWidth;
        if (AX >= x)
            return ghhFilterButton;
    }
    return ghhSort;
}

bool GridInLinkArea(int ACellLeft, int AX)
{
    return AX >= ACellLeft + 2 && AX <= ACellLeft + 15;
}

bool GridDoubleClickMayOpenLink(qint64 AMsSinceSelectionChange)
{
    return AMsSinceSelectionChange > GridLinkDoubleClickPause;
}

bool GridIsGroupingFieldName(const QString &ACaption, const QString &AName,
                             const QStringList &AKeyFieldNames)
{
    // These matches are case-sensitive: "Surname" does not contain "Name" and passes.
    if (ACaption.contains(QStringLiteral("БСО")) || AName.contains(QStringLiteral("Name")) ||
        AName.contains(QStringLiteral("Address")) || AName == QStringLiteral("Birthday") ||
        AName == QStringLiteral("Email"))
        return false;
    if (AKeyFieldNames.size() == 1 && AKeyFieldNames.first() != AName &&
        (AName + QStringLiteral("ID") == AKeyFieldNames.first() ||
         AName + QStringLiteral("IDs") == AKeyFieldNames.first()))
        return false;
    return true;
}
