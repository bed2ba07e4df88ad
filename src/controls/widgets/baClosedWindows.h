#pragma once
// Windows that have closed. A window counts as closed from the moment its
// close is accepted (or it hides while its close is being handled) until it
// is shown again; a record window whose dialog object went first counts as
// closed at once. The listeners held by a closed window's controls are told
// of no change (cuNode's held listeners): whatever closes a window (OK,
// Cancel, its close button, Escape, a deletion, a failed save followed by a
// close), nothing of it is called back while its deletion, or its dialog's,
// waits for the event loop (an import's next slice, a synchronisation's next
// reload come first).
//
// TApplication follows every window's close and showing (ClosedWindowsNotify)
// and installs the listeners' test at its start.
#include <functional>

class QEvent;
class QObject;
class QWidget;

void MarkWindowClosed(QWidget *AWindow);
bool WindowClosed(const QWidget *AWindow);
// Whether the window that holds AWidget (AWidget itself for a window) has
// closed.
bool WidgetWindowClosed(const QWidget *AWidget);
// AObject, no widget, belongs to AWindow (a record window's dialog object):
// its held listeners are silent while the window is closed.
void BelongsToWindow(QObject *AObject, QWidget *AWindow);
// Makes the held listeners of controls silent while their window is closed.
void InstallClosedWindowsListenerTest();
// Dispatches AEvent to AReceiver through ADispatch, following the closes and
// showings of windows on the way.
bool ClosedWindowsNotify(QObject *AReceiver, QEvent *AEvent,
                         const std::function<bool()> &ADispatch);
