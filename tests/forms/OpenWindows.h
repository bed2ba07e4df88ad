#pragma once
// The top-level windows a test opened: the newest visible one of a class,
// and freeing or closing every record window left open.
#include "forms/edit/unEditForm.h"

#include <QApplication>
#include <QPointer>

template <class T> T *NewestVisibleWindow()
{
    T *found = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<T *>(w); form && form->isVisible())
            found = form;
    return found;
}

inline void FreeRecordWindows()
{
    QList<QPointer<TEditForm>> forms;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TEditForm *>(w))
            forms << form;
    for (const QPointer<TEditForm> &form : std::as_const(forms))
        delete form.data();
}

// Closes every record window as the user would and lets the closing run
// (the window and its database may go after).
inline void CloseRecordWindows()
{
    // Closing a window frees its own top-level widgets: gather first.
    QList<QPointer<TEditForm>> forms;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TEditForm *>(w))
            forms << form;
    for (const QPointer<TEditForm> &form : std::as_const(forms))
        if (form)
            form->ForceClose();
    for (int round = 0; round < 3; ++round) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
