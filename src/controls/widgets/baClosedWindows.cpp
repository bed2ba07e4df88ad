/*
 * Keeps a set of windows that count as closed and answers for a widget or an owned object whether
 * its window is in it. ClosedWindowsNotify wraps the dispatch of events and updates the set: an
 * accepted close adds a window, a hide during its own close adds it early, and a show removes it.
 * Objects that are not widgets are tied to a window by BelongsToWindow, and
 * ClosedWindowsHolderClosed brings both kinds together as the test for held listeners.
 */
#include "controls/widgets/baClosedWindows.h"

#include "base/knots/cuNode.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <vector>

namespace
{

// Main thread only: windows are.
QSet<const QObject *> &ClosedWindowsSet()
{
    static QSet<const QObject *> windows;
    return windows;
}

// The objects that belong to a window, by object.
QHash<const QObject *, QPointer<QWidget>> &ClosedWindowsOwned()
{
    static QHash<const QObject *, QPointer<QWidget>> owned;
    return owned;
}

// The windows whose close is being handled, innermost last.
std::vector<QPointer<QWidget>> &ClosedWindowsClosing()
{
    static std::vector<QPointer<QWidget>> closing;
    return closing;
}

QWidget *ClosedWindowsWindowOf(QObject *AReceiver)
{
    if (!AReceiver->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(AReceiver);
    return widget->isWindow() ? widget : nullptr;
}

// A widget is judged by the window it stands in now, another object by the window recorded for it;
// an object never recorded does not count as closed.
bool ClosedWindowsHolderClosed(const QObject *AHolder)
{
    if (AHolder->isWidgetType())
        return WidgetWindowClosed(static_cast<const QWidget *>(AHolder));
    const auto &owned = ClosedWindowsOwned();
    if (owned.isEmpty())
        return false;
    const auto it = owned.constFind(AHolder);
    // A null pointer here means that the recorded window no longer exists, which counts as closed.
    return it != owned.constEnd() && (!it.value() || WidgetWindowClosed(it.value()));
}

} // namespace

void MarkWindowClosed(QWidget *AWindow)
{
    if (!AWindow)
        return;
    auto &windows = ClosedWindowsSet();
    if (windows.contains(AWindow))
        return;
    windows.insert(AWindow);
    // The set holds plain addresses, so an entry must go with its window; otherwise a new window
    // created at the same address would count as closed.
    QObject::connect(AWindow, &QObject::destroyed, QCoreApplication::instance(),
                     [](QObject *AGone) { ClosedWindowsSet().remove(AGone); });
}

bool WindowClosed(const QWidget *AWindow)
{
    const auto &windows = ClosedWindowsSet();
    return !windows.isEmpty() && windows.contains(AWindow);
}

bool WidgetWindowClosed(const QWidget *AWidget)
{
    return AWidget && WindowClosed(AWidget->window());
}

void BelongsToWindow(QObject *AObject, QWidget *AWindow)
{
    if (!AObject)
        return;
    auto &owned = ClosedWindowsOwned();
    // The connection is made once for each recorded object; a later call for the same object only
    // replaces its window.
    if (!owned.contains(AObject))
        QObject::connect(AObject, &QObject::destroyed, QCoreApplication::instance(),
                         [](QObject *AGone) { ClosedWindowsOwned().remove(AGone); });
    owned.insert(AObject, AWindow);
}

void InstallClosedWindowsListenerTest()
{
    SetItfHolderClosedTest(&ClosedWindowsHolderClosed);
}

bool ClosedWindowsNotify(QObject *AReceiver, QEvent *AEvent,
                         const std::function<bool()> &ADispatch)
{
    switch (AEvent->type()) {
    case QEvent::Close:
        break;
    case QEvent::Hide: {
        // A window that hides while its close is handled has closed: what
        // the close does next (a dialog object freed, events handled) finds
        // it closed.
        QWidget *window = ClosedWindowsWindowOf(AReceiver);
        if (window)
            for (const QPointer<QWidget> &closing : ClosedWindowsClosing())
                if (closing == window)
                    MarkWindowClosed(window);
        return ADispatch();
    }
    case QEvent::Show:
        if (QWidget *window = ClosedWindowsWindowOf(AReceiver))
            ClosedWindowsSet().remove(window);
        return ADispatch();
    default:
        return ADispatch();
    }
    QWidget *window = ClosedWindowsWindowOf(AReceiver);
    if (!window)
        return ADispatch();
    auto &closing = ClosedWindowsClosing();
    // Recorded before the dispatch so that a hide inside the close handler finds it; closes may
    // nest, and TPop removes the entry even if the dispatch throws.
    closing.emplace_back(window);
    const QPointer<QWidget> guard(window);
    struct TPop {
        std::vector<QPointer<QWidget>> &List;
        ~TPop() { List.pop_back(); }
    } pop{closing};
    const bool result = ADispatch();
    // The handler may delete the window or refuse the close; neither case marks it.
    if (guard && AEvent->isAccepted())
        MarkWindowClosed(guard);
    return result;
}
