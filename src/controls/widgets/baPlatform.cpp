/*
 * Gives the controls shared services on top of Qt: exception handling, window placement, pop-up
 * menus, modal results and rounding. Exceptions and menus each go through a replaceable handler
 * kept in a function-local static, with a built-in default when it is empty. The setters return
 * the previous handler, so a caller can put it back later.
 */
#include "controls/widgets/baPlatform.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"

#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace
{

TApplicationExceptionHandler &ExceptionHandler()
{
    static TApplicationExceptionHandler handler;
    return handler;
}

TPopupMenuHandler &PopupMenuHandler()
{
    static TPopupMenuHandler handler;
    return handler;
}

// Rethrowing is the way to reach the type behind the pointer, which must not be null.
void LogExceptionPtr(const std::exception_ptr &AException)
{
    try {
        std::rethrow_exception(AException);
    } catch (const std::exception &E) {
        LogException(E);
    } catch (...) {
        LogError(QStringLiteral("Unknown exception"));
    }
}

} // namespace

void ApplicationHandleException()
{
    const std::exception_ptr current = std::current_exception();
    // Outside a catch block there is no current exception, and the call does nothing.
    if (!current)
        return;
    try {
        std::rethrow_exception(current);
    } catch (const EAbort &) {
        return;
    } catch (...) {
    }
    if (ExceptionHandler())
        ExceptionHandler()(current);
    else
        LogExceptionPtr(current);
}

void RunHandlingExceptions(const std::function<void()> &AWork)
{
    try {
        AWork();
    } catch (...) {
        ApplicationHandleException();
    }
}

TApplicationExceptionHandler SetApplicationExceptionHandler(TApplicationExceptionHandler AHandler)
{
    TApplicationExceptionHandler old = std::move(ExceptionHandler());
    ExceptionHandler() = std::move(AHandler);
    return old;
}

void PlaceWindowOnScreen(QWidget *AWindow)
{
    if (!AWindow)
        return;
    const QScreen *screen = AWindow->screen() ? AWindow->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QWidget *owner = AWindow->parentWidget() ? AWindow->parentWidget()->window() : nullptr;
    const QPoint centre =
        owner && owner->isVisible() ? owner->frameGeometry().center() : area.center();
    QRect frame = AWindow->frameGeometry();
    frame.moveCenter(centre);
    // QRect::right() is the last pixel inside, hence the + 1: in an area of 0 to 1919, a 400 wide
    // window gets a left edge of at most 1520. The outer qMax wins for a window wider than the
    // area, keeping its left edge in view.
    frame.moveLeft(qMax(area.left(), qMin(frame.left(), area.right() + 1 - frame.width())));
    frame.moveTop(qMax(area.top(), qMin(frame.top(), area.bottom() + 1 - frame.height())));
    AWindow->move(frame.topLeft());
}

void ShowPopupMenu(QMenu *AMenu, const QPoint &AScreenPos)
{
    if (!AMenu)
        return;
    if (PopupMenuHandler())
        PopupMenuHandler()(AMenu, AScreenPos);
    else
        AMenu->exec(AScreenPos);
}

TPopupMenuHandler SetPopupMenuHandler(TPopupMenuHandler AHandler)
{
    TPopupMenuHandler old = std::move(PopupMenuHandler());
    PopupMenuHandler() = std::move(AHandler);
    return old;
}

void SetFormModalResult(QWidget *AForm, TModalResult AResult)
{
    // Forms that are not a QDialog, null and mrNone are all ignored.
    if (auto *dialog = qobject_cast<QDialog *>(AForm); dialog && AResult != mrNone)
        dialog->done(AResult);
}

int RoundHalfEven(double AValue)
{
    // nearbyint follows the current rounding mode, by default ties to even: 2.5 gives 2 and 3.5
    // gives 4. The result must fit an int.
    return int(std::nearbyint(AValue));
}
