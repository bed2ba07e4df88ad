#pragma once
// The thin layer between the toolkit's controls and Qt: the few notions of the
// original window system that the controls keep (alignment, modal results,
// hint information, cursors), the application's exception handler and the one
// place where a pop-up menu is shown.
#include <QPoint>
#include <QRect>
#include <QString>

#include <exception>
#include <functional>

class QMenu;
class QWidget;

// How a control sits in its container.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

// What a modal dialog answers; a button's non-zero modal result closes the
// dialog it stands on with that result.
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrClose = 8;

// Gives a form a modal result: a dialog closes with a non-zero one.
void SetFormModalResult(QWidget *AForm, TModalResult AResult);

using TCursor = Qt::CursorShape;
constexpr TCursor crDefault = Qt::ArrowCursor;

// A hint about to be shown: its text, the rectangle within which the pointer
// keeps the same hint (control coordinates), and the widest line in pixels
// (0: no limit).
struct THintInfo {
    QString HintStr;
    QRect CursorRect;
    QPoint CursorPos;
    int HintMaxWidth = 0;
};

// Handles the exception being caught (call it inside a catch block): EAbort is
// swallowed, everything else goes to the installed handler, which by default
// writes it to the log. The shell installs the handler that shows the error.
void ApplicationHandleException();
// Runs AWork; an exception it raises is handled as above (event handlers
// and deferred calls, which nothing above would catch).
void RunHandlingExceptions(const std::function<void()> &AWork);
using TApplicationExceptionHandler = std::function<void(const std::exception_ptr &)>;
// Installs a handler (empty: the default one) and answers the previous one.
TApplicationExceptionHandler SetApplicationExceptionHandler(TApplicationExceptionHandler AHandler);

// Places a top-level window of its final size on its screen: centred over
// its owner's window when that is visible (else over the screen), then moved
// into the screen's available area, the title bar first.
void PlaceWindowOnScreen(QWidget *AWindow);

// Shows a pop-up menu at a screen point and returns when it has closed. Tests
// install a handler that records the call instead of running the menu.
void ShowPopupMenu(QMenu *AMenu, const QPoint &AScreenPos);
using TPopupMenuHandler = std::function<void(QMenu *, const QPoint &)>;
TPopupMenuHandler SetPopupMenuHandler(TPopupMenuHandler AHandler);

// Delphi's Round: to the nearest integer, a tie going to the even one.
int RoundHalfEven(double AValue);
