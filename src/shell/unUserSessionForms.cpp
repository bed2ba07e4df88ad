/*
 * Keeps one list of the session's open windows and closes or notifies them together. Registration
 * appends an entry and ties it to the window's destroyed() signal, so the list shrinks by itself.
 * Because a window's end changes the list, the loops that call into windows walk it backward by
 * index or over a copy.
 */
#include "shell/unUserSessionForms.h"

#include "base/process/cuLog.h"

#include <QCoreApplication>

#include <algorithm>
#include <vector>

namespace
{

std::vector<TUserSessionForm> &Forms()
{
    static std::vector<TUserSessionForm> forms;
    return forms;
}

int IndexOfForm(const QWidget *AForm)
{
    const auto &forms = Forms();
    for (size_t i = 0; i < forms.size(); ++i)
        if (forms[i].Address == AForm)
            return int(i);
    return -1;
}

// Duplicates are not checked: a window registered twice has two entries and two connections, and
// each connection removes one entry. After an earlier unregistration the handler finds nothing and
// does nothing.
void Append(const TEditFormParams &AParams, QWidget *AForm)
{
    Forms().push_back({AParams, AForm, AForm});
    // QPointer is already null when destroyed() runs: the address finds it.
    QObject::connect(AForm, &QObject::destroyed, [](QObject *AObject) {
        auto &forms = Forms();
        for (size_t i = 0; i < forms.size(); ++i)
            if (forms[i].Address == AObject) {
                forms.erase(forms.begin() + qsizetype(i));
                return;
            }
    });
}

} // namespace

void RegisterUserSessionForm(QWidget *AForm)
{
    Append(TEditFormParams(), AForm);
}

void RegisterUserSessionEditForm(const TEditFormParams &AParams, QWidget *AForm)
{
    Append(AParams, AForm);
}

QWidget *FindUserSessionEditForm(const TEditFormParams &AParams)
{
    for (const TUserSessionForm &entry : Forms())
        if (entry.Query.Table == AParams.Table && entry.Query.RecordID == AParams.RecordID &&
            entry.Form)
            return entry.Form;
    return nullptr;
}

void UnregisterUserSessionForm(QWidget *AForm)
{
    const int i = IndexOfForm(AForm);
    if (i >= 0)
        Forms().erase(Forms().begin() + i);
}

int UserSessionFormCount()
{
    return int(Forms().size());
}

bool CloseUserSessionForms(bool AForceClose)
{
    LogInfo(QStringLiteral("CloseUserSessionForms %1").arg(Forms().size()));
    bool result = true;
    QList<QPointer<QWidget>> closed;
    // Closing one window may erase several entries. With three, i = 2 may remove entries 2 and 1;
    // i = 1 is then past the end and skipped, and i = 0 comes next.
    for (int i = int(Forms().size()) - 1; i >= 0; --i) {
        if (i >= int(Forms().size()))
            continue; // a closing window took others with it
        QPointer<QWidget> form = Forms()[size_t(i)].Form;
        if (!form) {
            Forms().erase(Forms().begin() + i);
            continue;
        }
        // Closing clears the attribute and only schedules the deletion.
        const bool deleteOnClose = form->testAttribute(Qt::WA_DeleteOnClose);
        // close() may already have freed the window, so the pointer is tested again before the
        // delete.
        if (form->close() && form && deleteOnClose)
            delete form.data();
        // The list decides, not close()'s answer: a window that closed but is still alive and
        // registered counts as staying.
        if (form && IndexOfForm(form) >= 0) {
            result = false;
            if (!AForceClose)
                break;
        } else if (form) {
            closed << form;
        }
    }
    // A closed window may only have scheduled its deletion, or that of the
    // object it goes with (which then schedules the window's). What the
    // session opened goes before its database does: those deletions run now.
    auto alive = [&closed] {
        return std::any_of(closed.cbegin(), closed.cend(),
                           [](const QPointer<QWidget> &AForm) { return !AForm.isNull(); });
    };
    // Deleting one object may schedule another, hence up to four rounds; the null receiver covers
    // this thread's other objects too.
    for (int round = 0; round < 4 && alive(); ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}

QEvent::Type UserSessionStyleChangedEvent()
{
    // Registered once: each registerEventType() call gives a new number, and receivers must
    // compare with the same one.
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void UpdateUserSessionFormsByStyleChange()
{
    LogInfo(QStringLiteral("UpdateUserSessionFormsByStyleChange %1").arg(Forms().size()));
    // A copy, since a hidden window handles the event at once and may change the list; the copy's
    // QPointer turns null if a window dies meanwhile.
    for (const TUserSessionForm &entry : std::vector<TUserSessionForm>(Forms())) {
        if (!entry.Form)
            continue;
        if (entry.Form->isVisible()) {
            QCoreApplication::postEvent(entry.Form, new QEvent(UserSessionStyleChangedEvent()));
        } else {
            QEvent event(UserSessionStyleChangedEvent());
            QCoreApplication::sendEvent(entry.Form, &event);
        }
    }
}
