#pragma once
// The modeless windows opened during a user session (record edit windows and
// other dialogs), closed when the session ends. A registered window leaves
// the list by itself when it is destroyed.
#include "engine/tables/unAddFormParams.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

struct TUserSessionForm {
    // The table and record of an edit window; empty for other windows.
    TEditFormParams Query;
    QPointer<QWidget> Form;
    // The window's address, to find the entry while the window is destroyed.
    const QObject *Address = nullptr;
};

void RegisterUserSessionForm(QWidget *AForm);
void RegisterUserSessionEditForm(const TEditFormParams &AParams, QWidget *AForm);
// The window of the first entry with the same table and record, or nullptr.
QWidget *FindUserSessionEditForm(const TEditFormParams &AParams);
// Removes the first entry of the window; nothing when it has none.
void UnregisterUserSessionForm(QWidget *AForm);
int UserSessionFormCount();
// Asks the windows to close, the last registered first. A closed window is
// freed before this returns, also one that only scheduled its deletion (or
// that of the object it goes with), so none outlives the session's database. Without AForceClose it stops at the
// first window still registered after its close was asked and answers false;
// with it every window is asked. True when nothing stayed.
bool CloseUserSessionForms(bool AForceClose);
// The event a window receives after the visual style changed: posted to a
// visible window, sent to a hidden one.
QEvent::Type UserSessionStyleChangedEvent();
void UpdateUserSessionFormsByStyleChange();
