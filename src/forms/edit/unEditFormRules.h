#pragma once
// The record window's rules that need no window: its size and the places of
// its parts, switching tabs with Ctrl+Tab, the order of the user-defined
// field tabs and how an initial value shows in a bound control.
#include "base/formulas/cuVariant.h"

#include <QList>
#include <QRect>
#include <QString>

class TBind;

// The spacing unit of the window: the gap between OK and Cancel.
constexpr int EditFormSpacingUnit = 7;
// The tab area asked for at first (530 high on screens at most 799 high;
// 380 with efoHeightSmall); a window of field pages is then made as large
// as its pages need.
constexpr int EditFormInitialTabWidth = 609;
constexpr int EditFormInitialTabHeight = 570;
constexpr int EditFormInitialTabHeightLowScreen = 530;
constexpr int EditFormSmallTabHeight = 380;
// The least tab area of a window sized to its pages.
constexpr int EditFormLeastTabHeight = 200;

// The client size for a tab area: width + 4 units; height + OK's height + 2
// units, and with the strip its height + 5 units.
QSize EditFormClientSize(QSize ATabArea, int AUnit, bool AStripVisible, int AStripHeight,
                         int AOKHeight);

struct TEditFormLayout {
    QRect Content; // where every tab's panel goes
    QRect Strip;
    QRect Bottom;  // the optional panel between the tabs and the buttons
    QRect OK, Cancel, More;
};
// The places of the window's parts in a client area of ASize.
TEditFormLayout EditFormLayout(QSize AClient, int AUnit, bool AStripVisible, int AStripHeight,
                               int ABottomHeight, QSize AOK, QSize ACancel, QSize AMore);

// The visible tab after (or before) ACurrent, wrapping round; -1 when none.
int EditFormNextVisibleTab(const QList<bool> &AVisible, int ACurrent, bool AForward);

// The key the user-defined field tabs are sorted by: the weight (an integer,
// 0 when it is none) as 12 digits, a negative one as "!" and 11 digits of the
// weight + 2147483647, then the caption.
QString UserDataTabSortKey(const QString &AWeight, const QString &ACaption);

// Shows an initial value of a new record in a bind's control by the bind's
// kind; false for kinds that show none (the value is then dropped too).
bool ShowInitialValue(TBind *ABind, const TVariant &AValue);
