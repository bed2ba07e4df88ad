#pragma once
// The record dialogs a window test leaves open: the last visible one of a
// class, and closing them all before the window and its database go.
#include "forms/edit/unEditForm.h"

#include <QApplication>
#include <QList>
#include <QPointer>

template <class TForm> TForm *OpenForm()
{
    TForm *found = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TForm *>(widget); form && form->isVisible())
            found = form;
    return found;
}

inline void CloseOpenDialogs()
{
    // Closing a dialog frees its own top-level widgets: gather first.
    QList<QPointer<TEditForm>> forms;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TEditForm *>(widget))
            forms << form;
    for (const QPointer<TEditForm> &form : std::as_const(forms))
        if (form)
            form->ForceClose();
    for (int round = 0; round < 3; ++round) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
