#pragma once
// The e-mail channel's processor: e-mail tasks and rules on the messaging
// core, each send through one of the SMTP accounts actual today (those with
// the task's account mark), picked at random so that the letters of a task
// spread over them. Bodies go as plain text, HTML code (wrapped into a page
// when it is no whole page), RTF converted to HTML, or prepared HTML.
//
//   RegisterTriggerProcessor<TEmailProcessor>();
//   processor->ExecuteForCurrentTask(false);   // on the view's timer
#include "base/values/cuID.h"
#include "messaging/unMessagingSenderProcessor.h"

#include <QStringList>

#include <functional>

class TEmailThread;
class TMacros;

// What a rule outside background mode hands to the e-mail task dialog.
using TEmailTaskDialogParams = TMessagingTaskDialogParams;
// The task dialog of the e-mail channel, installed by its windows; without
// it such a rule is logged and makes nothing.
using TEmailTaskDialog = std::function<void(const TEmailTaskDialogParams &AParams)>;
void SetEmailTaskDialog(TEmailTaskDialog ADialog);

class TEmailProcessor : public TMessagingSenderProcessor
{
    Q_OBJECT
public:
    TEmailProcessor();
    QString ClassName() const override { return QStringLiteral("TEmailProcessor"); }

    TMessagingSenderThread *CreateSenderThread() override;
    // "Необходимо задать хотя бы один почтовый аккаунт в разделе Рассылка
    // E-mail - Аккаунты" without an account actual today.
    QString CheckParams() override;

    // The random pick among the matching accounts: a number below the count
    // (tests make it predictable).
    void SetRandom(std::function<int(int ACount)> ARandom) { FRandom = std::move(ARandom); }

protected:
    void AddTaskByEventInDialog(TTriggerEvent *AEvent, TTriggerEventParams &AParams,
                                const TID &ATemplate, bool AAttachFiles, const TIDs &APersons,
                                bool AContact, bool AAgent) override;
    // The subject and the body in their kind; an RTF body is filled in the
    // word processor and stays RTF.
    void ApplyMacrosForCurrentTask(TMacros *AMacros) override;
    // A template with prepared HTML gives the task that HTML as HTML code.
    void ApplyTemplateForCurrentTask() override;
    void SetRecipientContactFromPerson(TTlmTable *APersonsTable) override;
    void SetRecipientContact(const QString &AEmail, const QString &APhone) override;
    void InitThreadByCurrentTask(TMessagingSenderThread *AThread) override;
    // One account actual today (with the mark when given), at random; none
    // leaves the thread without settings.
    void InitThreadParams(TMessagingSenderThread *AThread, const QString &AAccountMark) override;

private:
    std::function<int(int)> FRandom;
};
