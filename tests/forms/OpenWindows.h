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

// Every record window, gathered first: freeing or closing one frees its own
// top-level widgets.
inline QList<QPointer<TEditForm>> RecordWindows()
{
    QList<QPointer<TEditForm>> forms;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TEditForm *>(w))
            forms << form;
    return forms;
}

inline void FreeRecordWindows()
{
    for (const QPointer<TEditForm> &form : RecordWindows())
        delete form.data();
}

// Closes every record window as the user would and lets the closing run
// (the window and its database may go after).
inline void CloseRecordWindows()
{
    for (const QPointer<TEditForm> &form : RecordWindows())
        if (form)
            form->ForceClose();
    for (int round = 0; round < 3; ++round) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
